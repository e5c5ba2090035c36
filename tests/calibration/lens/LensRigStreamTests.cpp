// The lens calibrator's live path over the rig: an Allied Vision rig camera looking at the
// calibrator's printed ChArUco board streams through continuous acquisition (frames handed
// over on the camera's own frame thread, pictures rendered on the main thread), each "Grab
// current frame" of the board makes a sample, and "Stop stream" ends the frame thread and
// closes the camera.
#include "calibration/cameras/OkulLensData.h"
#include "calibration/lens/LensCalibrator.h"

#include "LensViews.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "render/RenderTestKit.h"
#include "support/StepUntil.h"
#include "support/rig/VirtualRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class LensRigStreamTest : public vxtest::GlTest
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
        vxvimba::SetVimbaSystem(nullptr);
        ReleaseAllObjects();
        vxtest::GlTest::TearDown();
    }
};

TEST_F(LensRigStreamTest, BoardFramesFromARigCameraStreamBecomeSamples)
{
    double metresPerPixel = 0.0;
    const cv::Mat target = lenstest::CharucoTarget(metresPerPixel);
    auto rig = std::make_shared<vxtest::VirtualRig>();
    vxtest::RigSurface sheet;
    sheet.mesh = vxtest::MakeRigPlane(static_cast<float>(target.cols * metresPerPixel),
                                      static_cast<float>(target.rows * metresPerPixel), 1);
    sheet.printed = target;
    rig->surfaces.push_back(sheet);
    auto library = std::make_unique<vxtest::RigVimbaCameras>(rig);
    vxtest::RigVimbaCameras* cameras = library.get();
    cameras->Add("DEV_RIG", "Mako G-131B",
                 vxtest::RigPinhole::LookAt(glm::vec3(0.04f, 0.03f, 0.45f), glm::vec3(0.0f), glm::ivec2(1280, 960), 50.0));
    vxvimba::SetVimbaSystem(std::move(library));
    std::shared_ptr<vxvimba::VimbaSystem> kept = vxvimba::ShareVimbaSystem();

    LensCalibrator calibrator;
    calibrator.SetCharuco(true);
    calibrator.ScanCameras();
    ASSERT_EQ(calibrator.vimbaCameras.size(), 1u);
    calibrator.chosenVimba = &calibrator.vimbaCameras[0];
    calibrator.StartStream();
    ASSERT_EQ(calibrator.streamState, 1);
    EXPECT_TRUE(cameras->cameras[0].open);

    auto step = [&] {
        cameras->ServePictures();
        calibrator.Update();
    };
    ASSERT_TRUE(vxtest::StepUntil([&] { return calibrator.preview != nullptr; }, step));
    EXPECT_EQ(calibrator.preview->GetWidth(), 1280);

    calibrator.stage = LensStage_Preparing;  // "Begin"
    calibrator.Update();
    ASSERT_EQ(calibrator.stage, LensStage_Grabbing);
    for (int grab = 1; grab <= 3; ++grab)
    {
        SCOPED_TRACE(grab);
        calibrator.stage = LensStage_Processing;  // "Grab current frame"
        ASSERT_TRUE(vxtest::StepUntil([&] { return calibrator.stage == LensStage_Grabbing; }, step));
        EXPECT_TRUE(calibrator.lastResult);
        EXPECT_EQ(calibrator.SampleCount(), grab);
    }
    ASSERT_EQ(calibrator.charucoSamples.size(), 3u);
    EXPECT_GE(calibrator.charucoSamples[0].corners.size(), 16u);

    calibrator.StopStream();
    EXPECT_EQ(calibrator.streamState, 0);
    EXPECT_FALSE(cameras->cameras[0].open);
    // The frame thread has ended: serving pictures hands no more frames over.
    const int streamed = cameras->streamedFrames.load();
    EXPECT_GE(streamed, 3);
    cameras->ServePictures();
    EXPECT_EQ(cameras->streamedFrames.load(), streamed);
    EXPECT_EQ(cameras->requestsFromMainThread.load(), 0);
}
}  // namespace
