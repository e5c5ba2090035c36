// Virtual mode: the calibration runs on renders of the stage. The session switches the surfaces
// its projectors observe to calibration rendering, where a surface shows only the projectors'
// light, drawn anew every frame, and gives them back their own picture when it stops; the
// calibration start keeps cameras and projectors that no device or output could serve.
#if __has_include("calibration/okul/OkulTestKit.h")

#include "calibration/okul/OkulTestKit.h"
#include "calibration/okul/OkulCapture.h"
#include "core/object/MasterObjectList.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/VVideoScreen.h"
#include "support/StepUntil.h"

#include <epoxy/gl.h>
#include <opencv2/imgcodecs.hpp>
#include <gtest/gtest.h>

#include <functional>

namespace
{
// A texture, top row first, grey.
cv::Mat ReadGrey(const NodeTexture& texture)
{
    cv::Mat rgba(texture.GetHeight(), texture.GetWidth(), CV_8UC4);
    glBindTexture(GL_TEXTURE_2D, texture.GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
    glBindTexture(GL_TEXTURE_2D, 0);
    cv::Mat grey;
    cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
    cv::flip(grey, grey, 0);
    return grey;
}

class OkulVirtualTest : public okultest::OkulTest
{
protected:
    // A 2 x 1.125 m screen at the origin facing +z, lit by a projector 3 m in front of it.
    void BuildStage()
    {
        projector = AddMappedProjector("P1", {64, 36});
        projector->Position.SetSilently({0.0f, 0.0f, 3.0f});
        projector->HFov.SetSilently(30.0f);
        projector->OnOwnPropertyChanged(PropId_HFov);
        projector->UpdateWorldMatrix();
        // What a surface receives of a projector is what its program puts out.
        projector->BuildDefaultNodeProgram();
        screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(64, 36));
        screen->Size.SetSilently({2.0f, 1.125f, 0.01f});
        root->AddActor(screen);
        screen->UpdateWorldMatrix();
        ASSERT_TRUE(projector->TryAddObservedObjects({screen}));
        screen->SetContentOverrideMode(ContentOverride_White);
        camera = AddCamera("C1", projector);
    }
    // A run of the one group, P1 seen by C1, with the stage's objects collected, made the current
    // session; its clients not yet started.
    void OpenSession(std::shared_ptr<OkulCalibrateActor>& session, bool isVirtual)
    {
        session = std::make_shared<OkulCalibrateActor>(1, isVirtual);
        ASSERT_TRUE(session->AddGroup(projector, {camera}));
        ASSERT_TRUE(session->CollectViewportObjects());
        OkulSession() = session;
    }
    void StageFrame()
    {
        Frame();
        screen->ResetFrameContent();
        screen->UpdateFrame();
    }
    // The middle of the screen's content after the projector showed pattern `index` and the
    // run asked the surfaces to draw it, as a run does before each capture.
    int MiddleAfter(int index)
    {
        OkulSession()->SelectGroup(0);
        EXPECT_EQ(OkulSession()->ShowPattern(index), 0);
        for (int i = 0; i < 4; ++i) StageFrame();
        EXPECT_TRUE(vxtest::StepUntil(OkulSession()->RefreshViewportObjects(), [&] { StageFrame(); }));
        const std::shared_ptr<NodeTexture> content = screen->GetContentTexture();
        if (!content) return -1;
        const cv::Mat grey = ReadGrey(*content);
        return grey.at<uint8_t>(grey.rows / 2, grey.cols / 2);
    }

    VProjector* projector = nullptr;
    VVideoScreen* screen = nullptr;
    okultest::TestOkulCamera* camera = nullptr;
};
}  // namespace

TEST_F(OkulVirtualTest, AVirtualSessionShowsOnlyTheProjectorsLightOnItsSurfacesWhenAskedAndGivesThemBack)
{
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    for (bool isVirtual : {false, true})
    {
        SCOPED_TRACE(isVirtual ? "virtual" : "real");
        std::shared_ptr<OkulCalibrateActor> session;
        ASSERT_NO_FATAL_FAILURE(OpenSession(session, isVirtual));
        session->StartClients();
        EXPECT_EQ(screen->CalibrationRendering, isVirtual);
        EXPECT_EQ(screen->Override.current, isVirtual ? ContentOverride_None : ContentOverride_White);
        EXPECT_EQ(session->renderingIds, isVirtual ? std::vector<uint32_t>{screen->VXId()} : std::vector<uint32_t>{});
        if (isVirtual)
        {
            session->groups[0]->projector->RequestGrayCodes();
            ASSERT_TRUE(vxtest::StepUntil([&] { return session->groups[0]->projector->IsReady(); }, [&] { StageFrame(); }));
            // The list ends with white and black: each new picture reaches the screen when the
            // run asks for it, again and again.
            const int count = GrayCodePatternCount(64, 36);
            for (int round = 0; round < 2; ++round)
            {
                EXPECT_GT(MiddleAfter(count - 2), 200) << "white, round " << round;
                EXPECT_LT(MiddleAfter(count - 1), 30) << "black, round " << round;
            }
            // An asked redraw is reported once.
            const std::function<bool()> drawn = session->RefreshViewportObjects();
            EXPECT_TRUE(vxtest::StepUntil(drawn, [&] { StageFrame(); }));
        }
        session->StopClients();
        RunOkulMainThreadCalls();
        EXPECT_FALSE(screen->CalibrationRendering);
        EXPECT_EQ(screen->Override.current, ContentOverride_White) << "the screen's own picture is back";
        EXPECT_TRUE(session->renderingIds.empty());
        OkulSession().reset();
        for (int i = 0; i < 3; ++i) StageFrame();
    }
}

// An override the operator picks on a surface while a virtual run holds its own back does not
// stall the run's wait for the surfaces: the surface goes on drawing the projector's light when
// asked and reports it, and the override picked shows once the run gives the surface back.
TEST_F(OkulVirtualTest, AnOverridePickedDuringAVirtualRunLeavesTheSurfacesAnsweringTheRun)
{
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    std::shared_ptr<OkulCalibrateActor> session;
    ASSERT_NO_FATAL_FAILURE(OpenSession(session, true));
    session->StartClients();
    session->groups[0]->projector->RequestGrayCodes();
    ASSERT_TRUE(vxtest::StepUntil([&] { return session->groups[0]->projector->IsReady(); }, [&] { StageFrame(); }));
    const int count = GrayCodePatternCount(64, 36);
    for (const int32_t picked : {ContentOverride_Black, ContentOverride_EditColor})
    {
        SCOPED_TRACE(testing::Message() << "picked " << picked);
        screen->SetContentOverrideMode(picked);
        session->SelectGroup(0);
        ASSERT_EQ(session->ShowPattern(count - 2), 0);
        for (int i = 0; i < 4; ++i) StageFrame();
        // The run's own wait: the request, then a poll each frame; a surface answers within a
        // few content steps.
        const std::function<bool()> drawn = session->RefreshViewportObjects();
        bool answered = false;
        for (int i = 0; i < 20 && !answered; ++i)
        {
            StageFrame();
            answered = drawn();
        }
        EXPECT_TRUE(answered) << "the surface never reported its redraw";
        const std::shared_ptr<NodeTexture> content = screen->GetContentTexture();
        ASSERT_TRUE(content);
        const cv::Mat grey = ReadGrey(*content);
        EXPECT_GT(grey.at<uint8_t>(grey.rows / 2, grey.cols / 2), 200) << "the projector's white, not the override";
    }
    session->StopClients();
    RunOkulMainThreadCalls();
    EXPECT_EQ(screen->Override.current, ContentOverride_EditColor) << "the override picked last is the screen's";
    OkulSession().reset();
    for (int i = 0; i < 3; ++i) StageFrame();
}

TEST_F(OkulVirtualTest, APrimitiveShowsTheProjectorsLightOnBlackAndReportsItsRedraw)
{
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    auto* box = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, 0.5f), PrimitiveType_Cube);
    box->Size.SetSilently({1.0f, 0.6f, 0.2f});
    box->Color.SetSilently({0.2f, 0.9f, 0.2f});
    root->AddActor(box);
    box->UpdateWorldMatrix();
    box->UpdateFrame();
    ASSERT_TRUE(projector->TryAddObservedObjects({box}));
    std::shared_ptr<OkulCalibrateActor> session;
    ASSERT_NO_FATAL_FAILURE(OpenSession(session, true));
    session->StartClients();
    ASSERT_TRUE(box->CalibrationRendering);
    EXPECT_EQ(session->renderingIds.size(), 2u) << "the screen and the box";
    session->groups[0]->projector->RequestGrayCodes();
    ASSERT_TRUE(vxtest::StepUntil([&] { return session->groups[0]->projector->IsReady(); }, [&] { StageFrame(); }));
    const int count = GrayCodePatternCount(64, 36);
    // The brightest texel of the box's baked light after each picture.
    auto brightest = [&](int index) {
        session->SelectGroup(0);
        EXPECT_EQ(session->ShowPattern(index), 0);
        const auto frame = [&] {
            StageFrame();
            box->ResetFrameContent();
            box->UpdateFrame();
        };
        for (int i = 0; i < 4; ++i) frame();
        EXPECT_TRUE(vxtest::StepUntil(session->RefreshViewportObjects(), [&] {
            frame();
            box->GetContentTexture();  // the box's draw, which bakes an asked-for picture
        }));
        const std::shared_ptr<NodeTexture> content = box->GetContentTexture();
        if (!content) return -1.0;
        double high = 0.0;
        cv::minMaxLoc(ReadGrey(*content), nullptr, &high);
        return high;
    };
    EXPECT_GT(brightest(count - 2), 200.0) << "white";
    EXPECT_LT(brightest(count - 1), 30.0) << "black: the box's own green is not shown";
    const std::function<bool()> drawn = session->RefreshViewportObjects();
    EXPECT_TRUE(vxtest::StepUntil(drawn, [&] {
        StageFrame();
        box->UpdateFrame();
    }));
    session->StopClients();
    EXPECT_FALSE(box->CalibrationRendering);
    OkulSession().reset();
}

TEST_F(OkulVirtualTest, AScreenRemovedDuringARunIsSkippedWhenTheRunEnds)
{
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    std::shared_ptr<OkulCalibrateActor> session;
    ASSERT_NO_FATAL_FAILURE(OpenSession(session, true));
    session->StartClients();
    ASSERT_TRUE(screen->CalibrationRendering);
    const std::function<bool()> drawn = session->RefreshViewportObjects();
    // Out of the object list (as a deletion takes it) before its next frame step.
    projector->TryRemoveObservedObjects({screen});
    RemoveObject(screen);
    // Gone before it drew: it counts as drawn, and the stop passes it by.
    EXPECT_TRUE(vxtest::StepUntil(drawn, [&] { Frame(); }));
    session->StopClients();
    OkulSession().reset();
}

// A Virtual capture of a projector that this machine renders at half its size (it runs on
// another machine): the projector shows the patterns the capture counts and decodes, those of
// its own resolution, drawn over its smaller picture; each photo holds pattern i, every pixel
// being one of the four pattern pixels it covers, and the list still ends white, then black.
TEST_F(OkulVirtualTest, AVirtualCaptureOfADownsampledProjectorShowsThePatternsOfItsResolution)
{
    objectstest::DownsamplingMachine machine;
    ASSERT_NO_FATAL_FAILURE(BuildStage());
    objectstest::DownsamplingMachine::ShowElsewhere(*projector);
    projector->UpdateFrame();
    ASSERT_EQ(projector->OutputSize(), glm::ivec2(32, 18));
    // The camera's render is the projector's picture, taken on this thread when asked for.
    GetOkulCameraLinks().takeVirtualRender = [](ViewportActor& a, cv::Mat& out) {
        auto* c = okultest::AsTestCamera(a);
        if (!c) return false;
        std::lock_guard<std::mutex> lock(c->frameMutex);
        out = c->lastFrame.clone();
        c->lastFrame.release();
        return !out.empty();
    };
    const auto frame = [&] {
        StageFrame();
        if (camera->capture.load() != OkulCamera_RenderRequested) return;
        {
            std::lock_guard<std::mutex> lock(camera->frameMutex);
            cv::cvtColor(okultest::Picture(*projector), camera->lastFrame, cv::COLOR_RGBA2GRAY);
        }
        camera->capture = OkulCamera_Ready;
    };
    okul->Virtual.SetSilently(true);
    okul->GrabState = OkulGrab_Requested;
    ASSERT_TRUE(vxtest::StepUntil([&] { return okul->GrabState.load() == OkulGrab_Idle; }, frame)) << okul->LogText();
    const std::string log = okul->LogText();
    EXPECT_NE(log.find("Images grabbed!"), std::string::npos) << log;

    std::vector<cv::Mat> patterns;
    ASSERT_TRUE(MakeGrayCodePatternList(64, 36, patterns));
    const std::filesystem::path images = okul->WorkingFolder() / "Stage1_CameraImages";
    for (size_t i = 0; i < patterns.size(); ++i)
    {
        SCOPED_TRACE(i);
        char name[64];
        std::snprintf(name, sizeof name, "C%u_P%u_IMG%03d.png", camera->VXId(), projector->VXId(), static_cast<int>(i));
        const cv::Mat read = cv::imread((images / name).string(), cv::IMREAD_GRAYSCALE);
        ASSERT_EQ(read.size(), cv::Size(32, 18));
        int strays = 0;
        for (int y = 0; y < read.rows; ++y)
            for (int x = 0; x < read.cols; ++x)
            {
                const uint8_t v = read.at<uint8_t>(y, x);
                const cv::Mat block = patterns[i](cv::Rect(2 * x, 2 * y, 2, 2));
                if (cv::countNonZero(block == v) == 0) ++strays;
            }
        EXPECT_EQ(strays, 0) << "camera image i holds pattern i";
    }
    GetOkulCameraLinks().takeVirtualRender = [](ViewportActor&, cv::Mat&) { return false; };
}

TEST_F(OkulVirtualTest, InVirtualModeACalibrationNeedsNoStreamingCameraNorAMappedProjector)
{
    // A camera without a device and a projector no output shows: a real calibration refuses
    // both, a Virtual one starts.
    VProjector* loose = AddPlainProjector();
    loose->Name.SetText("Loose");
    VVideoScreen* wall = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(64, 36));
    root->AddActor(wall);
    ASSERT_TRUE(loose->TryAddObservedObjects({wall}));
    AddCamera("C1", loose)->device = OkulDevice_None;
    okul->calibrationWorker = nullptr;
    for (bool isVirtual : {false, true})
    {
        SCOPED_TRACE(isVirtual ? "virtual" : "real");
        okul->Virtual.SetSilently(isVirtual);
        EXPECT_EQ(okul->StartCalibrationWorker(false), isVirtual) << okul->ErrorText;
        if (!isVirtual)
        {
            EXPECT_EQ(okul->ErrorText, "Nothing to calibrate");
            okul->Update();
            continue;
        }
        ASSERT_NE(OkulSession(), nullptr);
        EXPECT_TRUE(wall->CalibrationRendering);
        vxtest::StepUntil([&] { return okul->CalibrationStage.load() == 0; }, [&] { Frame(); });
        EXPECT_EQ(OkulSession(), nullptr);
        EXPECT_FALSE(wall->CalibrationRendering) << "the run's end gives the screen back";
    }
}

#endif
