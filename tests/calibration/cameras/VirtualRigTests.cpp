// The virtual rig through an Okul camera device: Gray-code patterns thrown by a projector of
// known pose through the stage's projection shading onto a plane and a curved screen, seen by
// a distorting camera of known pose; the frames the device takes decode (OpenCV's structured
// light) to the projector pixels the geometry says, within a pixel; through a reader of its own
// on the main thread and through an Allied Vision camera's capture thread.
#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulCameraReaders.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "render/RenderTestKit.h"
#include "support/rig/VirtualRig.h"

#include <opencv2/aruco/charuco.hpp>
#include <opencv2/calib3d.hpp>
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
    bool captureThread;  // an Allied Vision rig camera, its frames taken on the reader's thread
};

TEST_F(VirtualRigTest, GrayCodeFramesFromTheDeviceDecodeToTheProjectorPixelsTheGeometrySays)
{
    const DecodeCase cases[] = {
        {"plane, pinhole", false, false, 0.0, false},
        {"curved screen, distorted lens, noise", true, true, 2.0, false},
        {"curved screen, distorted lens, Allied Vision capture thread", true, true, 0.0, true},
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
        // About two texels to a projector pixel across the surface: the finest stripes decode
        // as well as from a larger bake, at about half its pixels to draw each frame.
        surface.bakeSize = glm::ivec2(1536, 1536);
        rig->surfaces.push_back(surface);
        const cv::Mat* shown = &white;
        vxtest::RigProjector projector;
        projector.view = vxtest::RigPinhole::LookAt(glm::vec3(0.15f, 0.05f, 2.6f), glm::vec3(0.0f), projectorSize, 40.0);
        projector.image = [&shown] { return *shown; };
        rig->projectors.push_back(projector);

        vxtest::RigPinhole camera = vxtest::RigPinhole::LookAt(glm::vec3(-0.45f, 0.25f, 2.3f), glm::vec3(0.0f),
                                                               glm::ivec2(960, 720), 48.0);
        if (c.distorted) camera.D = (cv::Mat_<double>(1, 5) << -0.12, 0.03, 0.0005, -0.0004, 0.0);

        vxtest::RigVimbaCameras* cameras = nullptr;
        VimbaCameraRecord record;
        if (c.captureThread)
        {
            auto library = std::make_unique<vxtest::RigVimbaCameras>(rig);
            library->Add("DEV_RIG", "Rig camera", camera);
            cameras = library.get();
            vxvimba::SetVimbaSystem(std::move(library));
        }
        auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
        if (c.captureThread)
        {
            record.Family = OkulCameraKind_Vimba;
            record.Name = "Rig camera";
            record.Id = "DEV_RIG";
            auto reader = std::make_shared<VimbaReader>();
            reader->SelectCamera(&record);
            node->SetReader(reader);
        }
        else
        {
            auto reader = std::make_shared<vxtest::VirtualRigReader>(rig, camera);
            reader->noise = c.noise;
            node->SetReader(reader);
        }
        node->Running.Set(true);
        node->RefreshStatus();  // takes the wish
        node->RefreshStatus();  // starts the stream and asks for a first frame
        ASSERT_TRUE(node->IsStreaming());
        if (cameras) { ASSERT_TRUE(vxtest::StepRigDevice(*node, *cameras, [&] { return node->GetFrameCounter() == 1; })); }
        EXPECT_EQ(node->GetResolution(), glm::ivec2(960, 720));

        // One frame per pattern, taken the way the calibration takes them: request, then wait
        // for the device's frame counter to move.
        auto grab = [&](const cv::Mat& pattern) {
            shown = &pattern;
            const int before = node->GetFrameCounter();
            if (cameras)
                EXPECT_TRUE(vxtest::GrabRigFrame(*node, *cameras));
            else
            {
                node->RequestFrame();
                for (int i = 0; i < 4 && node->GetFrameCounter() == before; ++i) node->RefreshStatus();
            }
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
        if (cameras)
        {
            EXPECT_EQ(cameras->requestsFromMainThread.load(), 0);
            vxvimba::SetVimbaSystem(nullptr);
        }
    }
}

// A printed ChArUco board seen from twenty poses by a distorting camera: OpenCV's ChArUco
// calibration over the rig's pictures finds the camera's focal lengths within half a percent
// and its principal point within a few pixels.
TEST_F(VirtualRigTest, ChArUcoViewsOfAPrintedBoardCalibrateTheCameraItWas)
{
    cv::Ptr<cv::aruco::Dictionary> dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_5X5_100);
    cv::Ptr<cv::aruco::CharucoBoard> board = cv::aruco::CharucoBoard::create(8, 6, 0.1f, 0.075f, dictionary);
    cv::Mat printed;
    board->draw(cv::Size(1600, 1200), printed, 0, 1);
    auto rig = std::make_shared<vxtest::VirtualRig>();
    vxtest::RigSurface sheet;
    sheet.mesh = vxtest::MakeRigPlane(0.8f, 0.6f, 1);
    sheet.printed = printed;
    rig->surfaces.push_back(sheet);

    const glm::ivec2 size(1024, 768);
    vxtest::RigPinhole truth = vxtest::RigPinhole::LookAt(glm::vec3(0, 0, 1.2f), glm::vec3(0.0f), size, 55.0);
    truth.D = (cv::Mat_<double>(1, 5) << -0.15, 0.05, 0.0, 0.0, 0.0);
    std::vector<cv::Mat> cornersPerView, idsPerView;
    int views = 0;
    for (int k = 0; k < 20; ++k)
    {
        // Around the board, up to about 30 degrees off its axis, at 1.0 to 1.4 m.
        const float a = glm::radians(18.0f * static_cast<float>(k));
        const float tilt = 0.25f + 0.25f * static_cast<float>(k % 3);
        const float distance = 1.0f + 0.02f * static_cast<float>(k);
        const glm::vec3 eye(tilt * distance * std::cos(a), tilt * distance * std::sin(a), distance);
        vxtest::RigPinhole view = vxtest::RigPinhole::LookAt(eye, glm::vec3(0.02f * (k % 4), 0.0f, 0.0f), size, 55.0);
        view.K = truth.K;
        view.D = truth.D;
        const cv::Mat picture = rig->Render(view);
        ASSERT_EQ(picture.size(), cv::Size(size.x, size.y));
        std::vector<std::vector<cv::Point2f>> markers;
        std::vector<int> markerIds;
        cv::aruco::detectMarkers(picture, dictionary, markers, markerIds);
        if (markerIds.size() < 8) continue;
        cv::Mat corners, ids;
        cv::aruco::interpolateCornersCharuco(markers, markerIds, picture, board, corners, ids);
        if (ids.total() < 12) continue;
        cornersPerView.push_back(corners);
        idsPerView.push_back(ids);
        ++views;
    }
    ASSERT_GE(views, 15);
    cv::Mat K, D;
    std::vector<cv::Mat> rvecs, tvecs;
    const double rms = cv::aruco::calibrateCameraCharuco(cornersPerView, idsPerView, board, cv::Size(size.x, size.y),
                                                         K, D, rvecs, tvecs);
    const double fx = truth.K(0, 0);
    std::printf("[ rig      ] ChArUco: %d views, rms %.3f px, fx %.2f (truth %.2f), fy %.2f, cx %.2f, cy %.2f, k1 %.4f\n",
                views, rms, K.at<double>(0, 0), fx, K.at<double>(1, 1), K.at<double>(0, 2), K.at<double>(1, 2),
                D.at<double>(0, 0));
    EXPECT_LT(rms, 1.0);
    EXPECT_NEAR(K.at<double>(0, 0), fx, 0.005 * fx);
    EXPECT_NEAR(K.at<double>(1, 1), fx, 0.005 * fx);
    EXPECT_NEAR(K.at<double>(0, 2), truth.K(0, 2), 5.0);
    EXPECT_NEAR(K.at<double>(1, 2), truth.K(1, 2), 5.0);
}
}  // namespace
