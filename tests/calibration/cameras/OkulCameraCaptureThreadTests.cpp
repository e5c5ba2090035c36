// The Allied Vision reader's capture thread with the rig's cameras as the camera library: the
// stream starts and stops from every state with the thread joined and the camera closed, each
// requested image reaches the camera device whole and showing what was lit when it was asked
// for, a request made while an image is being taken is answered by a later image, a lens
// chosen on the main thread reaches the next frame the thread stores, and failed images are
// counted and logged. The rig renders on the main thread only (its library answers the
// thread's requests from ServePictures).
#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulCameraReaders.h"
#include "calibration/cameras/OkulCamerasRegistration.h"
#include "calibration/cameras/OkulLensData.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "support/GlObjectWorld.h"
#include "support/ImGuiOffscreen.h"
#include "support/StepUntil.h"
#include "support/rig/VirtualRig.h"
#include "ui/CapturedLog.h"
#include "ui/FrameDriverKit.h"
#include "ui/UiTestKit.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <filesystem>

#include <functional>
#include <map>
#include <memory>

namespace
{
class OkulCaptureThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(vxtest::OpenGlObjectWorld(gl));
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Okul, RegisterOkulCameras, [] {});
        // A wall lit by a projector showing stripes over a grey level: pictures of two levels
        // differ everywhere (a torn frame would show), and the stripes' edges show a lens.
        rig = vxtest::MakeLitWallRig(glm::ivec2(128, 128), glm::ivec2(32, 24), 50.0, [this] {
            cv::Mat image(24, 32, CV_8UC1);
            for (int x = 0; x < 32; ++x) image.col(x).setTo(cv::Scalar(std::min(255, shown + (x % 4 < 2 ? 0 : 40))));
            return image;
        });
        auto library = std::make_unique<vxtest::RigVimbaCameras>(rig);
        cameras = library.get();
        view = vxtest::RigPinhole::LookAt(glm::vec3(0, 0, 2.2f), glm::vec3(0.0f), glm::ivec2(80, 60), 40.0);
        cameras->Add("DEV_A", "Mako G-507B", view);
        vxvimba::SetVimbaSystem(std::move(library));
        // The test keeps the library alive until its own end, whatever is installed meanwhile.
        kept = vxvimba::ShareVimbaSystem();
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        vxvimba::SetVimbaSystem(nullptr);
        kept.reset();
        registrar.reset();
        ResetOkulCameraBackEnds();
        OkulCameraLibrary::Get().SetLensTable({});
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    // A camera device streaming the rig camera; its start's frame has arrived.
    OkulCameraDeviceNode* StreamingCamera()
    {
        auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
        EXPECT_TRUE(ChooseOkulCamera(node->Reader, 1));
        node->Running.Set(true);
        EXPECT_TRUE(vxtest::StepRigDevice(*node, *cameras, [&] { return node->GetFrameCounter() == 1; }));
        EXPECT_TRUE(node->IsStreaming());
        return node;
    }
    VimbaReader& Reader(OkulCameraDeviceNode& node) { return dynamic_cast<VimbaReader&>(*node.GetReader()); }
    // What the camera sees now, rendered here on the main thread.
    cv::Mat Seen() { return rig->Render(view); }

    vxapp::EglHeadlessContext gl;
    std::unique_ptr<Registrar> registrar;
    std::shared_ptr<vxtest::VirtualRig> rig;
    vxtest::RigVimbaCameras* cameras = nullptr;
    std::shared_ptr<vxvimba::VimbaSystem> kept;
    vxtest::RigPinhole view;
    int shown = 128;
};

// Every requested image reaches the device's frame whole: it is what the camera saw when it
// was asked for (a frame of another level would be stale, a mix of two torn), the counter
// moves by one per image and the device's resolution follows the frames.
TEST_F(OkulCaptureThreadTest, EachRequestedImageReachesTheDeviceWholeAndFresh)
{
    OkulCameraDeviceNode* node = StreamingCamera();
    VimbaReader& reader = Reader(*node);
    EXPECT_TRUE(reader.CaptureThreadRunning());
    EXPECT_TRUE(reader.CameraReady);
    EXPECT_EQ(node->GetResolution(), glm::ivec2(80, 60));
    EXPECT_EQ(cv::norm(node->Frame, Seen(), cv::NORM_INF), 0.0);

    const int levels[] = {20, 230, 0, 255, 90, 91};
    int expectedCounter = 1;
    for (int level : levels)
    {
        SCOPED_TRACE(level);
        shown = level;
        const cv::Mat seen = Seen();
        ASSERT_TRUE(vxtest::GrabRigFrame(*node, *cameras));
        ++expectedCounter;
        // A timed-out request asked again is the only way the counter may skip.
        EXPECT_GE(node->GetFrameCounter(), expectedCounter);
        expectedCounter = node->GetFrameCounter();
        ASSERT_EQ(node->Frame.size(), seen.size());
        EXPECT_EQ(cv::norm(node->Frame, seen, cv::NORM_INF), 0.0);
    }
    EXPECT_EQ(reader.ImagesTaken.load(), node->GetFrameCounter());
    EXPECT_EQ(reader.ImagesTaken.load(), cameras->images.load());
    EXPECT_EQ(cameras->requestsFromMainThread.load(), 0);
}

// With the live preview on, the device asks for a frame every step while the thread takes
// them and the picture changes every step: each frame the device takes over is one whole
// picture the camera was shown, its counter only grows, and every image is counted once.
TEST_F(OkulCaptureThreadTest, ALivePreviewStreamHandsOverWholePicturesOnly)
{
    OkulCameraDeviceNode* node = StreamingCamera();
    VimbaReader& reader = Reader(*node);
    node->LivePreview.Set(true);
    std::map<int, cv::Mat> shownPictures;  // by grey level
    int last = node->GetFrameCounter();
    int handedOver = 0, level = 0, unmatched = 0;
    ASSERT_TRUE(vxtest::StepUntil([&] { return handedOver >= 30; },
                                  [&] {
                                      level = (level + 37) % 200;
                                      shown = level;
                                      shownPictures[level] = Seen();
                                      cameras->ServePictures();
                                      node->Update(nullptr);
                                      node->RefreshStatus();
                                      const int counter = node->GetFrameCounter();
                                      if (counter == last) return;
                                      EXPECT_GT(counter, last);
                                      last = counter;
                                      ++handedOver;
                                      bool whole = false;
                                      for (const auto& [l, picture] : shownPictures)
                                          whole = whole || cv::norm(node->Frame, picture, cv::NORM_INF) == 0.0;
                                      if (!whole) ++unmatched;
                                  }));
    EXPECT_EQ(unmatched, 0);
    // Stopped, every image taken is counted once, and the preview follows the frames.
    node->LivePreview.Set(false);
    node->Running.Set(false);
    node->RefreshStatus();
    node->RefreshStatus();
    EXPECT_FALSE(reader.CaptureThreadRunning());
    EXPECT_EQ(reader.FrameCounter.load(), reader.ImagesTaken.load());
    EXPECT_EQ(reader.ImagesTaken.load(), cameras->images.load());
    EXPECT_GE(node->GetPreviewCount(), 30);
}

// A request made while the thread waits for an image is not swallowed by that image: the
// thread takes another one after it, showing what was lit after the request.
TEST_F(OkulCaptureThreadTest, ARequestMadeWhileAnImageIsTakenIsAnsweredByTheNextImage)
{
    OkulCameraDeviceNode* node = StreamingCamera();
    shown = 40;
    node->RequestFrame();
    ASSERT_TRUE(vxtest::StepUntil([&] { return cameras->WaitingRequests() == 1; }, [] {}));
    node->RequestFrame();  // during the first image
    ASSERT_EQ(cameras->ServePictures(), 1);
    ASSERT_TRUE(vxtest::StepUntil([&] { return cameras->WaitingRequests() == 1; }, [&] { node->RefreshStatus(); }));
    shown = 200;
    const cv::Mat later = Seen();
    ASSERT_EQ(cameras->ServePictures(), 1);
    ASSERT_TRUE(vxtest::StepUntil([&] { return node->GetFrameCounter() == 3; }, [&] { node->RefreshStatus(); }));
    EXPECT_EQ(cv::norm(node->Frame, later, cv::NORM_INF), 0.0);
    EXPECT_EQ(cameras->WaitingRequests(), 0);
}

// The stream stops from every state the thread can be in: the thread is joined, the camera
// closed, no request is left behind, and the device can start it again.
TEST_F(OkulCaptureThreadTest, TheStreamStopsFromEveryStateWithItsThreadJoinedAndItsCameraClosed)
{
    struct Case
    {
        const char* what;
        std::function<void(OkulCameraDeviceNode&)> before;  // brings the thread into its state
        std::function<void(OkulCameraDeviceNode*&)> stop;
        bool runningGoesOff;
    };
    auto runningOff = [](OkulCameraDeviceNode*& n) {
        n->Running.Set(false);
        n->RefreshStatus();
        n->RefreshStatus();
    };
    auto waitingForAnImage = [this](OkulCameraDeviceNode& n) {
        n.RequestFrame();
        ASSERT_TRUE(vxtest::StepUntil([&] { return cameras->WaitingRequests() == 1; }, [] {}));
    };
    const Case cases[] = {
        {"idle, Running off", [](OkulCameraDeviceNode&) {}, runningOff, true},
        {"waiting for an image, Running off", waitingForAnImage, runningOff, true},
        {"waiting for an image, the camera searched away",
         [&](OkulCameraDeviceNode& n) {
             waitingForAnImage(n);
             cameras->Plug("DEV_A", false);
         },
         [](OkulCameraDeviceNode*& n) {
             SearchOkulDevices();
             n->RefreshStatus();
             n->RefreshStatus();
         },
         true},
        {"waiting for an image, the device disabled", waitingForAnImage,
         [](OkulCameraDeviceNode*& n) { n->Disable(); }, false},
        {"waiting for an image, the device removed", waitingForAnImage,
         [](OkulCameraDeviceNode*& n) {
             RemoveObject(n);
             n = nullptr;
         },
         true},
        {"waiting for an image, another library installed",
         [&](OkulCameraDeviceNode& n) {
             waitingForAnImage(n);
             vxvimba::SetVimbaSystem(nullptr);
         },
         runningOff, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cameras->Plug("DEV_A", true);
        OkulCameraDeviceNode* node = StreamingCamera();
        ASSERT_NE(node, nullptr);
        std::shared_ptr<OkulReader> keptReader = node->GetReader();
        auto& reader = dynamic_cast<VimbaReader&>(*keptReader);
        c.before(*node);
        c.stop(node);
        EXPECT_FALSE(reader.Streaming);
        EXPECT_FALSE(reader.CaptureThreadRunning());
        EXPECT_FALSE(reader.CameraReady);
        EXPECT_FALSE(cameras->cameras[0].open);
        EXPECT_EQ(cameras->WaitingRequests(), 0);
        if (node)
        {
            EXPECT_FALSE(node->IsStreaming());
            EXPECT_EQ(node->Running.Value(), !c.runningGoesOff);
            RemoveObject(node);
        }
        keptReader.reset();
        // Put back for the next case.
        if (&vxvimba::GetVimbaSystem() != kept.get())
        {
            auto library = std::make_unique<vxtest::RigVimbaCameras>(rig);
            library->cameras = cameras->cameras;
            cameras = library.get();
            vxvimba::SetVimbaSystem(std::move(library));
            kept = vxvimba::ShareVimbaSystem();
            ResetOkulCameraBackEnds();
            InstallOkulCameraLibraryBackEnds();
            OkulCameraLibrary::Get().LibrariesStarted = false;
        }
    }

    // Stopped at once after the start, wherever the thread is in setting the camera up.
    cameras->Plug("DEV_A", true);
    OkulCameraDeviceNode* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    ASSERT_TRUE(ChooseOkulCamera(node->Reader, 1));
    for (int i = 0; i < 5; ++i)
    {
        node->Running.Set(true);
        node->RefreshStatus();
        node->RefreshStatus();
        ASSERT_TRUE(node->IsStreaming());
        runningOff(node);
        EXPECT_FALSE(Reader(*node).CaptureThreadRunning());
        EXPECT_FALSE(cameras->cameras[0].open);
    }
    RemoveObject(node);

    // Started again after a stop, the thread takes images again.
    node = StreamingCamera();
    runningOff(node);
    EXPECT_FALSE(Reader(*node).CaptureThreadRunning());
    node->Running.Set(true);
    ASSERT_TRUE(vxtest::StepRigDevice(*node, *cameras,
                                      [&] { return node->IsStreaming() && Reader(*node).ImagesTaken.load() >= 1; }));
    EXPECT_TRUE(Reader(*node).CaptureThreadRunning());
    shown = 7;
    const cv::Mat seen = Seen();
    ASSERT_TRUE(vxtest::GrabRigFrame(*node, *cameras));
    EXPECT_EQ(cv::norm(node->Frame, seen, cv::NORM_INF), 0.0);
    EXPECT_EQ(cameras->requestsFromMainThread.load(), 0);
}

// A request the camera cannot answer gives no frame and no counter change; it is counted,
// written to the reader's log and warned about once, and the next request tries again.
TEST_F(OkulCaptureThreadTest, AnImageThatIsNotTakenIsCountedAndLoggedAndTheNextRequestTriesAgain)
{
    OkulCameraDeviceNode* node = StreamingCamera();
    VimbaReader& reader = Reader(*node);
    CapturedLog log;
    // Nobody serves the pictures: every request times out.
    for (int i = 1; i <= 2; ++i)
    {
        node->RequestFrame();
        ASSERT_TRUE(vxtest::StepUntil([&] { return reader.ImagesFailed.load() >= i; }, [&] { node->RefreshStatus(); }));
    }
    node->RefreshStatus();
    EXPECT_EQ(node->GetFrameCounter(), 1);
    EXPECT_EQ(reader.ImagesTaken.load(), 1);
    EXPECT_EQ(reader.LastError.load(), vxvimba::Vimba_Timeout);
    EXPECT_NE(reader.Log.Text().find("No image taken: Timeout during wait"), std::string::npos) << reader.Log.Text();
    EXPECT_TRUE(log.Has("Okul", "Camera DEV_A took no image: Timeout during wait")) << log.Text();
    // Warned once for a run of failures, not once per request.
    const std::string text = log.Text();
    const std::string warning = "took no image";
    EXPECT_EQ(text.find(warning), text.rfind(warning)) << text;

    shown = 10;
    const cv::Mat seen = Seen();
    ASSERT_TRUE(vxtest::GrabRigFrame(*node, *cameras));
    EXPECT_EQ(cv::norm(node->Frame, seen, cv::NORM_INF), 0.0);
    EXPECT_EQ(reader.ImagesTaken.load(), 2);
}

// The lens chosen on the main thread while the thread streams reaches the next frame it
// stores: undistorted with that lens's own matrices (pinhole or fisheye), or as taken for no
// lens.
TEST_F(OkulCaptureThreadTest, LensChangesReachTheNextFrameTheCaptureThreadStores)
{
    LensRecord pinhole;
    pinhole.LensId = 2;
    pinhole.CameraMatrix = cv::Mat(view.K).clone();
    pinhole.Distortion = (cv::Mat_<double>(1, 5) << -0.2, 0.05, 0.0, 0.0, 0.0);
    LensRecord fisheye;
    fisheye.LensId = 4;
    fisheye.CameraMatrix = cv::Mat(view.K).clone();
    fisheye.Distortion = (cv::Mat_<double>(1, 4) << 0.1, -0.02, 0.0, 0.0);
    OkulCameraLibrary::Get().SetLensTable({pinhole, fisheye});

    OkulCameraDeviceNode* node = StreamingCamera();
    // The changes as the property handler gets them (from the inspector, an undo, a peer).
    node->Undistort.Set(true);
    node->OnPropertyChanged(OkulDeviceItem::Prop_Undistort);
    struct Case
    {
        int lens;
        bool remapped;
    };
    for (const Case& c : {Case{2, true}, Case{4, true}, Case{0, false}, Case{2, true}})
    {
        SCOPED_TRACE(c.lens);
        node->Lens.Set(static_cast<OkulLenseType_>(c.lens));
        node->OnPropertyChanged(OkulDeviceItem::Prop_Lens);
        shown = 60 + 30 * c.lens;
        cv::Mat expected, map1, map2, K, D;
        ASSERT_TRUE(FindLensIntrinsics(c.lens, K, D));
        EXPECT_EQ(UndistortFrame(Seen(), K, D, c.lens, expected, map1, map2), c.remapped);
        ASSERT_TRUE(vxtest::GrabRigFrame(*node, *cameras));
        EXPECT_EQ(cv::norm(node->Frame, expected, cv::NORM_INF), 0.0);
        // The lens makes a difference that the comparison sees.
        if (c.remapped) { EXPECT_GT(cv::norm(node->Frame, Seen(), cv::NORM_INF), 20.0); }
    }
    EXPECT_EQ(cameras->requestsFromMainThread.load(), 0);
}

// The camera's inspector in real Dear ImGui frames while the thread streams: the capture
// preset chosen in "Mode" reaches the camera's features, and the counters are shown. The
// picture is saved as screenshots/OkulCameraCaptureInspector.png beside the test program.
class OkulCaptureInspectorTest : public OkulCaptureThreadTest, public FrameDriver
{
protected:
    static constexpr int kWidth = 640, kHeight = 900;
    void SetUp() override
    {
        OkulCaptureThreadTest::SetUp();
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
        target = std::make_unique<vxtest::ImGuiOffscreen>(kWidth, kHeight);
        ASSERT_TRUE(target->Ready());
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        target.reset();
        if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
        OkulCaptureThreadTest::TearDown();
    }
    // The inspector as the Devices window's side panel draws it, then the device's step.
    void Frame() override
    {
        target->NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight), ImGuiCond_Always);
        ImGui::Begin("Inspector");
        if (node) node->DrawSettings();
        ImGui::End();
        ImGui::Render();
        cameras->ServePictures();
        if (node)
        {
            node->RefreshStatus();
            node->Update(nullptr);
        }
    }
    // The pointer swept down the window at a few columns until it hovers an item that passes
    // `wanted`; (-1, -1) when none does.
    ImVec2 Sweep(ImGuiWindow* window, const std::function<bool(ImGuiID)>& wanted)
    {
        for (float fx : {0.3f, 0.1f, 0.6f})
            for (float y = window->Pos.y + 2.0f; y < window->Pos.y + window->Size.y; y += 4.0f)
            {
                MouseTo(ImVec2(window->Pos.x + window->Size.x * fx, y));
                Frame();
                if (GImGui->HoveredId != 0 && wanted(GImGui->HoveredId)) return ImGui::GetIO().MousePos;
            }
        return ImVec2(-1, -1);
    }

    std::unique_ptr<vxtest::ImGuiOffscreen> target;
    OkulCameraDeviceNode* node = nullptr;
};

TEST_F(OkulCaptureInspectorTest, TheModeChosenInTheInspectorReachesTheStreamingCamera)
{
    node = StreamingCamera();
    // Live, so that the preview follows the stream in the picture.
    node->LivePreview.Set(true);
    Frames(4);
    ASSERT_TRUE(Reader(*node).CameraReady);
    ImGuiWindow* inspector = ImGui::FindWindowByName("Inspector");
    ASSERT_NE(inspector, nullptr);
    const ImGuiID mode = ImHashStr("Mode", 0, inspector->ID);
    const ImVec2 combo = Sweep(inspector, [&](ImGuiID id) { return id == mode; });
    ASSERT_GE(combo.x, 0.0f) << "no Mode combo drawn";
    Click(combo);
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    // The second entry of the list, "Projector calibration".
    ImGuiID first = 0;
    const ImVec2 second = Sweep(popup, [&](ImGuiID id) {
        if (first == 0) first = id;
        return id != first;
    });
    ASSERT_GE(second.x, 0.0f);
    Click(second);
    Frames(2);
    EXPECT_EQ(node->GetReader()->PresetIndex, 1);
    EXPECT_EQ(cameras->cameras[0].floats["ExposureTimeAbs"], 800.0);
    EXPECT_EQ(cameras->cameras[0].floats["Gain"], 8.0);

    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::filesystem::path folder =
        (n > 0 ? std::filesystem::path(std::string(self, std::size_t(n))).parent_path() : std::filesystem::current_path()) /
        "screenshots";
    std::filesystem::create_directories(folder);
    MouseTo(ImVec2(-100, -100));
    Frames(2);
    const vxapp::WindowImage image = target->Draw(0.1f);
    ASSERT_TRUE(vxapp::WriteWindowImagePng(folder / "OkulCameraCaptureInspector.png", image));
    // The stream goes on after the change; the capture thread's pace decides how many frames that takes.
    EXPECT_TRUE(vxtest::StepUntil([&] { return Reader(*node).ImagesTaken.load() > 4; }, [&] { Frames(1); }))
        << Reader(*node).ImagesTaken.load();
}
}  // namespace
