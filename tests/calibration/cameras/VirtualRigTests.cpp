// The virtual rig through an Okul camera device: Gray-code patterns thrown by a projector of
// known pose through the stage's projection shading onto a plane and a curved screen, seen by
// a distorting camera of known pose; the frames the device takes decode (OpenCV's structured
// light) to the projector pixels the geometry says, within a pixel.
#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "render/RenderTestKit.h"
#include "support/rig/VirtualRig.h"

#include <opencv2/structured_light.hpp>

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
class VirtualRigTest : public vxtest::GlTest
{
protected:
    void SetUp() override
    {
        vxtest::GlTest::SetUp();
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        vxtest::GlTest::TearDown();
    }
};

struct DecodeCase
{
    const char* name;
    bool curved;
    bool distorted;
    double noise;
};

TEST_F(VirtualRigTest, GrayCodeFramesFromTheDeviceDecodeToTheProjectorPixelsTheGeometrySays)
{
    const DecodeCase cases[] = {
        {"plane, pinhole", false, false, 0.0},
        {"curved screen, distorted lens, noise", true, true, 2.0},
    };
    const glm::ivec2 projectorSize(640, 400);
    cv::structured_light::GrayCodePattern::Params params;
    params.width = projectorSize.x;
    params.height = projectorSize.y;
    cv::Ptr<cv::structured_light::GrayCodePattern> gray = cv::structured_light::GrayCodePattern::create(params);
    std::vector<cv::Mat> patterns;
    ASSERT_TRUE(gray->generate(patterns));
    cv::Mat black, white;
    gray->getImagesForShadowMasks(black, white);

    for (const DecodeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto rig = std::make_shared<vxtest::VirtualRig>();
        vxtest::RigSurface surface;
        if (c.curved)
        {
            surface.mesh = vxtest::MakeRigCylinder(3.0f, 50.0f, 1.8f);
            surface.position = glm::vec3(0.0f, 0.0f, 3.0f);  // the arc passes through the origin
        }
        else
            surface.mesh = vxtest::MakeRigPlane(2.4f, 1.8f);
        rig->surfaces.push_back(surface);
        const cv::Mat* shown = &white;
        vxtest::RigProjector projector;
        projector.view = vxtest::RigPinhole::LookAt(glm::vec3(0.15f, 0.05f, 2.6f), glm::vec3(0.0f), projectorSize, 40.0);
        projector.image = [&shown] { return *shown; };
        rig->projectors.push_back(projector);

        vxtest::RigPinhole camera = vxtest::RigPinhole::LookAt(glm::vec3(-0.45f, 0.25f, 2.3f), glm::vec3(0.0f),
                                                               glm::ivec2(960, 720), 48.0);
        if (c.distorted) camera.D = (cv::Mat_<double>(1, 5) << -0.12, 0.03, 0.0005, -0.0004, 0.0);

        auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
        auto reader = std::make_shared<vxtest::VirtualRigReader>(rig, camera);
        reader->noise = c.noise;
        node->SetReader(reader);
        node->Running.Set(true);
        node->RefreshStatus();  // takes the wish
        node->RefreshStatus();  // starts the stream and asks for a first frame
        ASSERT_TRUE(node->IsStreaming());
        EXPECT_EQ(node->GetResolution(), glm::ivec2(960, 720));

        // One frame per pattern, taken the way the calibration takes them: request, then wait
        // for the device's frame counter to move.
        auto grab = [&](const cv::Mat& pattern) {
            shown = &pattern;
            const int before = node->GetFrameCounter();
            node->RequestFrame();
            for (int i = 0; i < 4 && node->GetFrameCounter() == before; ++i) node->RefreshStatus();
            EXPECT_NE(node->GetFrameCounter(), before);
            return node->Frame.clone();
        };
        std::vector<cv::Mat> captured;
        for (const cv::Mat& pattern : patterns) captured.push_back(grab(pattern));
        const cv::Mat lit = grab(white), dark = grab(black);
        ASSERT_EQ(lit.size(), cv::Size(960, 720));
        ASSERT_EQ(lit.type(), CV_8UC1);

        int decoded = 0, within = 0, sampled = 0;
        double worst = 0.0;
        for (int y = 40; y < 720; y += 24)
            for (int x = 40; x < 960; x += 24)
            {
                const auto seen = rig->SeenPoint(camera, cv::Point2d(x, y));
                cv::Point2d truth;
                if (!seen || !rig->ProjectorPixel(0, *seen, truth)) continue;
                // Keep away from the projector's border, where half-lit pixels decide nothing.
                if (truth.x < 2 || truth.y < 2 || truth.x > projectorSize.x - 3 || truth.y > projectorSize.y - 3) continue;
                if (lit.at<uchar>(y, x) < dark.at<uchar>(y, x) + 40) continue;
                ++sampled;
                cv::Point pixel;
                if (gray->getProjPixel(captured, x, y, pixel)) continue;  // true: not decodable
                ++decoded;
                const double error = std::max(std::abs(pixel.x - truth.x), std::abs(pixel.y - truth.y));
                worst = std::max(worst, error);
                if (error <= 1.0) ++within;
            }
        ASSERT_GT(sampled, 200);
        EXPECT_GE(decoded, sampled * 95 / 100);
        // A camera pixel straddling a projector pixel's edge may decode to either neighbour.
        EXPECT_GE(within, decoded * 98 / 100) << "worst " << worst;
        std::printf("[ rig      ] %s: %d of %d sampled pixels decoded, %d within a pixel, worst %.2f\n", c.name,
                    decoded, sampled, within, worst);
        node->Running.Set(false);
        node->RefreshStatus();  // takes the wish
        node->RefreshStatus();  // stops the stream
        EXPECT_FALSE(node->IsStreaming());
        RemoveObject(node);
    }
}
}  // namespace
