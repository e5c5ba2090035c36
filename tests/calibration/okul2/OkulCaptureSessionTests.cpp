// The Okul v2 capture as the program runs it: real projectors with their calibration output on
// the headless GL context make and show their dot patterns, a test camera photographs the
// picture the projector of the current group holds, the capture worker writes the patterns and
// pictures into the project's "Okul" folder, and the image loading reads them back and finds
// the dots. A camera that never answers and an abort fail the run; modes 10 and 11 show the dot
// and marker patterns.
#include "calibration/okul/OkulTestKit.h"

#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/OkulLensData.h"
#include "calibration/cameras/OkulReader.h"
#include "calibration/okul/OkulCameraBinding.h"
#include "calibration/okul/OkulDetachedStep.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "stage/ObjectsWindow.h"
#include "stage/objects/ProjectorCalibrationOutput.h"

#include "calibration/okul2/CaptureExport.h"
#include "calibration/okul/OkulRegistration.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "calibration/okul2/PointCloudResolver.h"
#include "calibration/okul2/VXArucoPatternGenerator.h"
#include "calibration/okul2/VorexaDotPattern.h"
#include "core/util/Paths.h"
#include "core/util/ProjectPath.h"
#include "core/wiring/Registrar.h"
#include "ui/CapturedLog.h"
#include "ui/HeadlessImGui.h"
#include "ui/ToolWindowsPass.h"
#include "panels/UiLock.h"
#include "ui/UiTestKit.h"
#include "ui/UiStyle.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include "support/StepUntil.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using namespace okultest;

namespace
{
class OkulV2CaptureTest : public OkulTest
{
protected:
    // An Okul camera "Cam" on the stage, its source a running device that reads from `reader`
    // and undistorts with the 18 mm lens.
    struct UndistortingCamera
    {
        OkulCameraDeviceNode* device;
        VOkulCamera* camera;
    };
    UndistortingCamera AddUndistortingCamera(std::shared_ptr<OkulReader> reader)
    {
        auto* device = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
        device->SetReader(std::move(reader));
        device->Undistort.SetSilently(true);
        device->Lens.SetSilently(OkulLenseType_Slimx12018mm);
        device->Running.SetSilently(true);
        VOkulCamera* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
        camera->Name.SetText("Cam");
        root->AddActor(camera);
        camera->SetSourceDevice(device);
        return {device, camera};
    }
    // An Okul system on the stage (named `name` when one is given) that observes `objects` with
    // 20-pixel dot boxes, made the controller's system.
    void AddCaptureSystem(const std::vector<ViewportActor*>& objects, const char* name = nullptr)
    {
        auto* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
        if (name) system->Name.SetText(name);
        root->AddActor(system);
        ASSERT_TRUE(system->TryAddObservedObjects(objects));
        system->DotBoxSize.SetSilently(20);
        v2->ParentSystem.Set(system);
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OkulTest::SetUp());
        CreateOkulControllerV2();
        v2 = GetOkulControllerV2();
        v2->dotBoxSize = 20;
        v2->waitLimitMs = 20000;
        project = folders.DataDir() / "show" / "show.vxp";
        fs::create_directories(project.parent_path());
        SetCurrentProjectPath(project);
    }
    void TearDown() override
    {
        if (worker.joinable())
        {
            v2->abort = true;
            while (!Finished()) Frame();
            worker.join();
        }
        OkulSession().reset();
        RunOkulMainThreadCalls();
        DestroyOkulControllerV2();
        SetCurrentProjectPath({});
        OkulTest::TearDown();
    }

    // The session of the run: one group per projector, each with every camera.
    void MakeSession(const std::vector<VProjector*>& projectors, const std::vector<ViewportActor*>& cameras)
    {
        OkulSession() = std::make_shared<OkulCalibrateActor>(3, false);
        for (VProjector* p : projectors) ASSERT_TRUE(OkulSession()->AddGroup(p, cameras));
        OkulSession()->StartClients();
    }
    bool Finished() const
    {
        const int s = v2->CaptureState();
        return s == OkulFlow_Failed || s == OkulFlow_Done;
    }
    // The frame step while the worker runs: the cameras look at the projector of the current
    // group (the one that shows its pattern).
    void Frame()
    {
        if (const auto& session = OkulSession())
            if (VOkulProjectorClient* current = session->currentProjector)
                for (TestOkulCamera* c : cameras) c->watched = current->projector;
        OkulTest::Frame();
        if (onFrame) onFrame();
    }
    // Frames until the condition holds; false when it never did (the bound only keeps a broken
    // run from hanging the test).
    template <class Condition>
    bool FramesUntil(Condition done)
    {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > bound) return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void Capture()
    {
        v2->stepIndex = 0;
        worker = std::thread([this] { v2->RunCaptureSession(project); });
        ASSERT_TRUE(FramesUntil([this] { return Finished(); })) << v2->LogText();
        worker.join();
    }
    fs::path Okul() const { return project.parent_path() / "Okul"; }
    // The Okul 2.0 controller as its registration makes it (`r` runs its rows); unregistered, and
    // the fixture's pointer to it cleared, at the end of the scope.
    struct RegisteredV2
    {
        explicit RegisteredV2(OKULControllerV2*& controller) : v2(controller) { RegisterOkulV2(r); }
        ~RegisteredV2()
        {
            UnregisterOkulV2();
            v2 = nullptr;
        }
        Registrar r;
        OKULControllerV2*& v2;
    };

    OKULControllerV2* v2 = nullptr;
    fs::path project;
    std::vector<TestOkulCamera*> cameras;
    std::thread worker;
    // Looks at the stage after each frame step.
    std::function<void()> onFrame;
};

}  // namespace

// A projector makes its dots on its pattern worker with the cell size the controller held when
// the request began: a change made meanwhile (or the controller going) does not reach the
// worker, whose dots would otherwise differ from those the capture decodes.
TEST_F(OkulV2CaptureTest, AProjectorsDotsKeepTheCellSizeOfTheirRequest)
{
    VProjector* p = AddPlainProjector();
    p->Resolution.SetSilently({120, 80});
    p->UpdateFrame();
    std::function<void()> held;
    struct Restore
    {
        ~Restore()
        {
            ProjectorCalibrationOutput::StartWorker() = [](std::function<void()> body) {
                return std::make_shared<std::thread>(std::move(body));
            };
        }
    } restore;
    // The worker waits until the test runs it.
    ProjectorCalibrationOutput::StartWorker() = [&](std::function<void()> body) {
        held = std::move(body);
        return std::make_shared<std::thread>([] {});
    };
    v2->dotBoxSize = 20;
    p->SetCalibrationOutputMode(10);
    p->UpdateFrame();
    ASSERT_TRUE(held) << "no pattern worker";
    v2->dotBoxSize = 40;
    held();
    ASSERT_TRUE(vxtest::StepUntil([&] { return !p->CalibrationOutput().WorkerRunning(); }, [&] { p->UpdateFrame(); }));

    std::vector<cv::Mat> expected, other;
    ASSERT_TRUE(MakeDotPattern(120, 80, 20)->Generate(expected));
    ASSERT_TRUE(MakeDotPattern(120, 80, 40)->Generate(other));
    const std::vector<cv::Mat>& made = p->CalibrationOutput().Patterns();
    ASSERT_EQ(made.size(), expected.size()) << "cells of 40 make " << other.size();
    for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(cv::norm(made[i], expected[i], cv::NORM_INF), 0.0) << i;
}

TEST_F(OkulV2CaptureTest, EveryPatternOfEveryProjectorIsPhotographedWrittenAndReadBack)
{
    VProjector* a = AddMappedProjector("P1", {320, 180});
    VProjector* b = AddMappedProjector("P2", {200, 120});
    cameras = {AddCamera("C1", a, {320, 180}), AddCamera("C2", a, {320, 180})};
    fs::create_directories(Okul() / "Stage1_CameraImages");
    std::ofstream(Okul() / "Stage1_CameraImages" / "C1_P9_IMG000.png") << "an earlier run";
    MakeSession({a, b}, {cameras[0], cameras[1]});
    // The open project changes under the run (a "Save as" while it works): its pictures still
    // go beside the project it was started in.
    SetCurrentProjectPath(folders.DataDir() / "elsewhere" / "show.vxp");
    ASSERT_NO_FATAL_FAILURE(Capture());
    EXPECT_FALSE(fs::exists(folders.DataDir() / "elsewhere" / "Okul"));
    ASSERT_EQ(v2->CaptureState(), OkulFlow_Done) << v2->LogText();
    EXPECT_FALSE(OkulV2CaptureInProgress().load());
    EXPECT_FALSE(fs::exists(Okul() / "Stage1_CameraImages" / "C1_P9_IMG000.png"));

    std::vector<ResolverUnitInput> groups;
    for (VProjector* p : {a, b})
    {
        const auto pattern = MakeDotPattern(p->Resolution.current.x, p->Resolution.current.y, 20);
        ASSERT_TRUE(pattern);
        std::vector<cv::Mat> expected;
        ASSERT_TRUE(pattern->Generate(expected));
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE(std::string(p->Name.Text()) + " pattern " + std::to_string(i));
            const cv::Mat written = cv::imread(
                (Okul() / "Stage0_ProjectorPatterns" /
                 ProjectorPatternFileName(pattern->width, pattern->height, static_cast<int>(i)))
                    .string(),
                cv::IMREAD_GRAYSCALE);
            ASSERT_FALSE(written.empty());
            EXPECT_EQ(cv::countNonZero(written != expected[i]), 0);
            for (TestOkulCamera* c : cameras)
            {
                const cv::Mat seen = cv::imread(
                    (Okul() / "Stage1_CameraImages" / CameraCaptureFileName(c->VXId(), p->VXId(), static_cast<int>(i)))
                        .string(),
                    cv::IMREAD_GRAYSCALE);
                ASSERT_FALSE(seen.empty());
                ASSERT_EQ(seen.size(), expected[i].size());
                EXPECT_EQ(cv::countNonZero(seen != expected[i]), 0) << "the camera saw what the projector showed";
            }
        }
        ResolverUnitInput g;
        g.projectorId = p->VXId();
        g.projectorName = p->Name.Text();
        g.width = p->Resolution.current.x;
        g.height = p->Resolution.current.y;
        for (TestOkulCamera* c : cameras) g.cameras.push_back({c->VXId(), c->Name.Text(), {}, {}});
        groups.push_back(g);
    }

    // The reconstruction's loading finds every image and the dots in the pictures.
    PointCloudResolver resolver;
    ASSERT_TRUE(LoadPatternImages(Okul(), 20, groups, resolver));
    ASSERT_EQ(resolver.units.size(), 2u);
    BlobDetectorSettings detector;
    detector.minArea = 10;
    for (ResolverUnit& unit : resolver.units)
        for (ResolverCamera& camera : unit.cameras)
        {
            const CameraDetection found = DetectCameraDots(camera, unit.projectorId, *unit.pattern, detector,
                                                           DetectionUse::Preview);
            EXPECT_EQ(static_cast<int>(found.dots.size()), unit.dotColumns * unit.dotRows)
                << unit.projectorName << " " << camera.name;
        }

    // The projectors keep their calibration output until the flow restores them.
    OkulSession()->StopClients();
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(a->CalibrationMode(), 0);
}

// A projector whose patterns were all photographed goes dark: the next group's cameras see the
// wall lit by their own projector only, and when the capture ends no projector is left showing
// a pattern (the dot list ends with a bit plane, not with black).
TEST_F(OkulV2CaptureTest, AProjectorIsBlackOnceItsGroupIsCapturedAndWhileTheNextOneIs)
{
    VProjector* a = AddMappedProjector("P1", {320, 180});
    VProjector* b = AddMappedProjector("P2", {320, 180});
    cameras = {AddCamera("C1", a, {320, 180})};
    MakeSession({a, b}, {cameras[0]});
    const auto lit = [](VProjector& p) {
        cv::Mat grey;
        cv::cvtColor(Picture(p), grey, cv::COLOR_RGBA2GRAY);
        return cv::countNonZero(grey);
    };
    int framesOfB = 0, litFramesOfA = 0;
    onFrame = [&] {
        const auto& session = OkulSession();
        VOkulProjectorClient* current = session ? session->currentProjector.load() : nullptr;
        if (!current || current->projector != b || !b->CalibrationOutput().PatternIndex()) return;
        ++framesOfB;
        if (lit(*a) > 0) ++litFramesOfA;
    };
    ASSERT_NO_FATAL_FAILURE(Capture());
    onFrame = nullptr;
    ASSERT_EQ(v2->CaptureState(), OkulFlow_Done) << v2->LogText();
    EXPECT_GT(framesOfB, 0);
    EXPECT_EQ(litFramesOfA, 0) << "P1 still showed its last pattern while P2 was photographed";
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(lit(*a), 0);
    EXPECT_EQ(lit(*b), 0) << "the last group's projector is dark too";
    OkulSession()->StopClients();
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(b->CalibrationMode(), 0);
}

TEST_F(OkulV2CaptureTest, ACameraThatNeverAnswersEndsTheRunWithItsTimeOut)
{
    VProjector* p = AddMappedProjector("P1", {320, 180});
    cameras = {AddCamera("C1", p, {320, 180})};
    cameras[0]->answers = false;
    // Long enough for the projector to answer on a busy machine: only the camera may time out.
    v2->waitLimitMs = 3000;
    MakeSession({p}, {cameras[0]});
    ASSERT_NO_FATAL_FAILURE(Capture());
    EXPECT_EQ(v2->CaptureState(), OkulFlow_Failed);
    const std::string log = v2->LogText();
    EXPECT_NE(log.find("Timeout reached: getting camera image ..."), std::string::npos) << log;
    EXPECT_FALSE(OkulV2CaptureInProgress().load()) << "cleared with the failure";
    EXPECT_EQ(vxtest::CountEntriesIn(Okul() / "Stage1_CameraImages"), 0);
}

// Whatever a camera hands over, the capture keeps one grey channel of it.
TEST_F(OkulV2CaptureTest, ColourFramesAreKeptAsOneGreyChannel)
{
    VProjector* p = AddMappedProjector("P1", {200, 120});
    const int channels[] = {1, 3, 4};
    for (int c : channels)
    {
        cameras.push_back(AddCamera(("C" + std::to_string(c)).c_str(), p, {200, 120}));
        cameras.back()->delivers = c;
    }
    MakeSession({p}, std::vector<ViewportActor*>(cameras.begin(), cameras.end()));
    ASSERT_NO_FATAL_FAILURE(Capture());
    ASSERT_EQ(v2->CaptureState(), OkulFlow_Done) << v2->LogText();
    std::vector<cv::Mat> expected;
    ASSERT_TRUE(MakeDotPattern(200, 120, 20)->Generate(expected));
    for (TestOkulCamera* camera : cameras)
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE(std::string(camera->Name.Text()) + " image " + std::to_string(i));
            const cv::Mat seen = cv::imread(
                (Okul() / "Stage1_CameraImages" / CameraCaptureFileName(camera->VXId(), p->VXId(), int(i))).string(),
                cv::IMREAD_UNCHANGED);
            ASSERT_EQ(seen.type(), CV_8UC1);
            EXPECT_EQ(cv::countNonZero(seen != expected[i]), 0);
        }
}

// A camera that answers without a picture ends the run: its pairs could not be loaded.
TEST_F(OkulV2CaptureTest, ACameraThatHandsOverNoPictureEndsTheRun)
{
    VProjector* p = AddMappedProjector("P1", {200, 120});
    cameras = {AddCamera("C1", p, {200, 120})};
    cameras[0]->delivers = 0;
    MakeSession({p}, {cameras[0]});
    ASSERT_NO_FATAL_FAILURE(Capture());
    EXPECT_EQ(v2->CaptureState(), OkulFlow_Failed);
    EXPECT_NE(v2->LogText().find("Could not write"), std::string::npos) << v2->LogText();
    EXPECT_FALSE(OkulV2CaptureInProgress().load());
    EXPECT_EQ(vxtest::CountEntriesIn(Okul() / "Stage1_CameraImages"), 0);
}

TEST_F(OkulV2CaptureTest, AnAbortDuringThePatternsEndsTheRunWithoutCameraImages)
{
    VProjector* p = AddMappedProjector("P1", {320, 180});
    cameras = {AddCamera("C1", p, {320, 180})};
    MakeSession({p}, {cameras[0]});
    v2->stepIndex = 0;
    worker = std::thread([this] { v2->RunCaptureSession(project); });
    ASSERT_TRUE(FramesUntil([this] {
        if (cameras[0]->framesTaken >= 2) v2->abort = true;
        return Finished();
    })) << v2->LogText();
    worker.join();
    EXPECT_GE(cameras[0]->framesTaken, 2);
    EXPECT_LT(cameras[0]->framesTaken, MakeDotPattern(320, 180, 20)->DotImageCount());
    EXPECT_EQ(v2->CaptureState(), OkulFlow_Failed);
    EXPECT_FALSE(OkulV2CaptureInProgress().load());
    EXPECT_EQ(vxtest::CountEntriesIn(Okul() / "Stage1_CameraImages"), 0);
    EXPECT_GT(vxtest::CountEntriesIn(Okul() / "Stage0_ProjectorPatterns"), 0);
}

// The Okul camera object registered and its links bound, with a lens table of one 18 mm lens
// (300 px focal length, centre (160, 90), no distortion); all undone when the test ends.
class OkulCameraWithLens
{
public:
    explicit OkulCameraWithLens(Registrar& registrar)
    {
        RegisterOkulCameraObject(registrar);
        BindOkulCameraLinks();
        LensRecord lens;
        lens.LensId = OkulLenseType_Slimx12018mm;
        lens.CameraMatrix = (cv::Mat_<double>(3, 3) << 300, 0, 160, 0, 300, 90, 0, 0, 1);
        lens.Distortion = cv::Mat::zeros(1, 5, CV_64F);
        OkulCameraLibrary::Get().SetLensTable({lens});
    }
    ~OkulCameraWithLens()
    {
        OkulCameraLibrary::Get().SetLensTable({});
        UnbindOkulCameraLinks();
        UnregisterOkulCameraObject();
    }
    OkulCameraWithLens(const OkulCameraWithLens&) = delete;
    OkulCameraWithLens& operator=(const OkulCameraWithLens&) = delete;
};

namespace
{
// A live camera on the projector: while it streams, every frame step stores the picture the
// projector shows now as the camera's newest frame.
class ProjectorWatchingReader : public OkulReader
{
public:
    ProjectorWatchingReader(VProjector& watched, glm::ivec2 size) : watched(watched), size(size) {}
    glm::ivec2 GetResolution() override { return size; }
    bool StartStream() override
    {
        Streaming = true;
        return true;
    }
    bool StopStream() override
    {
        Streaming = false;
        return true;
    }
    void Step()
    {
        if (!Streaming) return;
        const cv::Mat picture = Picture(watched);
        if (picture.empty()) return;
        cv::Mat grey;
        cv::cvtColor(picture, grey, cv::COLOR_RGBA2GRAY);
        StoreFrame(grey);
    }
    VProjector& watched;
    glm::ivec2 size;
};
}  // namespace

// The capture as the window starts it, over an Okul camera with a streaming, undistorting
// device: the camera removed while the worker waits for its picture stops the run at once (the
// removal does not wait out the camera's time limit on the main thread), the window says why
// and names no time-out, and the run winds down without previews.
TEST_F(OkulV2CaptureTest, RemovingTheCameraDuringACaptureStopsItAtOnceAndSaysWhy)
{
    const OkulCameraWithLens cameraObject(*registrar);

    VProjector* p = AddMappedProjector("P1", {320, 180});
    auto reader = std::make_shared<ProjectorWatchingReader>(*p, glm::ivec2(320, 180));
    auto [device, camera] = AddUndistortingCamera(reader);
    ASSERT_NO_FATAL_FAILURE(AddCaptureSystem({camera, p}, "Rig"));
    auto step = [&] {
        v2->Update();
        Frame();
        reader->Step();
        device->RefreshStatus();
        if (camera) camera->UpdateFrame();
    };
    for (int i = 0; i < 3; ++i) step();
    ASSERT_TRUE(device->IsStreaming());

    // Until a few patterns are in and the worker waits for the camera's next picture, which the
    // main thread would have to deliver.
    v2->StartCapture();
    ASSERT_TRUE(FramesUntil([&] {
        step();
        const int state = v2->CaptureState();
        if (state == OkulFlow_Running)
            return v2->itemIndex.load() >= 2 && camera->CaptureState.load() == OkulCapture_Waiting;
        return state == OkulFlow_Idle || state >= OkulFlow_Failed;  // over before it got there
    })) << v2->LogText();
    ASSERT_EQ(v2->CaptureState(), OkulFlow_Running) << v2->LogText();

    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(camera, false, false);
    DeleteSelectionAsUndoStep();
    camera = nullptr;
    // The removal came back with the worker ended, on the stop and not on a time-out.
    EXPECT_EQ(v2->CaptureState(), OkulFlow_Failed) << v2->LogText();
    const std::string stopped = v2->LogText();
    EXPECT_NE(stopped.find("Run stopped: camera \"Cam\" was removed from \"Rig\"."), std::string::npos) << stopped;
    EXPECT_EQ(stopped.find("Timeout reached"), std::string::npos) << stopped;

    ASSERT_TRUE(FramesUntil([&] {
        step();
        return v2->AllFlowsIdle();
    })) << v2->LogText();
    const std::string log = v2->LogText();
    EXPECT_NE(log.find("Capturing aborted ..."), std::string::npos) << log;
    EXPECT_EQ(log.find("Timeout reached"), std::string::npos) << log;
    EXPECT_EQ(OkulSession(), nullptr) << "an aborted capture starts no previews";
    EXPECT_FALSE(OkulV2CaptureInProgress().load());
    for (int i = 0; i < 4; ++i) step();
    EXPECT_EQ(p->CalibrationMode(), 0);
}

// The capture's modal dialog as the window host draws it every frame: open while the capture
// runs, under its own title, with the step in progress; its "Abort" stops the run, which ends as
// aborted without previews, and the dialog closes. The group build says that the camera is in
// its pose-estimation preset and goes on.
TEST_F(OkulV2CaptureTest, TheProgressDialogsAbortStopsTheCaptureAndTheDialogCloses)
{
    const OkulCameraWithLens cameraObject(*registrar);

    VProjector* p = AddMappedProjector("P1", {320, 180});
    auto reader = std::make_shared<ProjectorWatchingReader>(*p, glm::ivec2(320, 180));
    reader->PresetIndex = 0;  // the "3DCal" preset
    auto [device, camera] = AddUndistortingCamera(reader);
    ASSERT_NO_FATAL_FAILURE(AddCaptureSystem({camera, p}));

    HeadlessImGui ui;
    ImGuiWindow* dialog = nullptr;
    auto step = [&] {
        v2->Update();
        Frame();
        reader->Step();
        device->RefreshStatus();
        camera->UpdateFrame();
        ui.Frame([&] { v2->DrawCaptureProgress(); });
        dialog = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name) == "Grabbing images ...##okul2") dialog = w;
    };
    for (int i = 0; i < 3; ++i) step();
    ASSERT_TRUE(device->IsStreaming());
    EXPECT_EQ(dialog, nullptr) << "no dialog before the capture";

    CapturedLog log;
    v2->StartCapture();
    ASSERT_TRUE(FramesUntil([&] {
        step();
        const int state = v2->CaptureState();
        // Some pictures in: the step after the patterns' export and the projector's enabling.
        if (state == OkulFlow_Running) return v2->stepIndex.load() == 4 && v2->itemIndex.load() >= 1;
        return state == OkulFlow_Idle || state >= OkulFlow_Failed;
    })) << v2->LogText();
    ASSERT_EQ(v2->CaptureState(), OkulFlow_Running) << v2->LogText();
    EXPECT_TRUE(log.Has("Okul", "!\"Cam\" is in 3DCal mode.")) << v2->LogText();
    ASSERT_NE(dialog, nullptr) << "the dialog is open while the capture runs";
    EXPECT_EQ(v2->stepNames.at(size_t(v2->stepIndex.load())), "Capturing images");
    // Its padding grows with the UI scale: 8 units.
    {
        const float savedScale = UiScale;
        UiScale = 1.5f;
        step();
        UiScale = savedScale;
        ASSERT_NE(dialog, nullptr);
        EXPECT_FLOAT_EQ(dialog->WindowPadding.x, 12.0f);
        EXPECT_FLOAT_EQ(dialog->WindowPadding.y, 12.0f);
        step();
    }

    // "Abort" as the operator clicks it.
    const ImGuiID abortButton = dialog->GetID("Abort");
    bool clicked = false;
    for (float y = dialog->Pos.y + 1.0f; !clicked && y < dialog->Pos.y + dialog->Size.y; y += 2.0f)
    {
        ImGui::GetIO().MousePos = ImVec2(dialog->Pos.x + dialog->Size.x * 0.5f, y);
        step();
        if (GImGui->HoveredId != abortButton) continue;
        ImGui::GetIO().MouseDown[0] = true;
        step();
        ImGui::GetIO().MouseDown[0] = false;
        step();
        clicked = true;
    }
    ASSERT_TRUE(clicked) << "the dialog has its Abort button";
    ASSERT_TRUE(FramesUntil([&] {
        step();
        return v2->AllFlowsIdle();
    })) << v2->LogText();
    step();
    EXPECT_NE(v2->LogText().find("Capturing aborted ..."), std::string::npos) << v2->LogText();
    EXPECT_EQ(v2->LogText().find("Timeout reached"), std::string::npos) << v2->LogText();
    EXPECT_EQ(OkulSession(), nullptr) << "an aborted capture starts no previews";
    EXPECT_EQ(dialog, nullptr) << "the dialog closed with the capture";
}

// A capture that ends with an error, not by an abort, still hands over to the previews: the
// camera stops delivering while the run waits for its picture, the run times out, says "Done
// with error ...", and the previews flow runs on what was captured and lets its session go.
// While the UI is locked, or "Lock the UI" asks for the password, the lock's dialog is the one
// on screen: the capture's dialog, drawn as the registration binds it into the tool windows
// pass, waits (a capture locked while it runs, and one started behind the lock), so that it
// neither takes the lock dialog's place nor offers its "Abort" behind the lock. The capture goes
// on, and its dialog comes back with the unlock.
TEST_F(OkulV2CaptureTest, WhileTheUiIsLockedTheProgressDialogWaitsAndTheCaptureGoesOn)
{
    const OkulCameraWithLens cameraObject(*registrar);
    RegisteredV2 registered(v2);
    Registrar& r = registered.r;
    ASSERT_TRUE(r.Run(ControllerRow::OkulV2Controller));
    ASSERT_EQ(GetOkulControllerV2(), v2);
    // The lock goes before the controller does.
    struct ResetLock
    {
        ~ResetLock() { ResetUiLock(); }
    } resetLock;

    VProjector* p = AddMappedProjector("P1", {320, 180});
    auto reader = std::make_shared<ProjectorWatchingReader>(*p, glm::ivec2(320, 180));
    auto [device, camera] = AddUndistortingCamera(reader);
    ASSERT_NO_FATAL_FAILURE(AddCaptureSystem({camera, p}));
    v2->waitLimitMs = 120000;
    const char* dialog = "Grabbing images ...##okul2";

    // A context with the keys the lock's dialogs read.
    struct UiContext
    {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGuiContext* context = CreateHeadlessUiContext();
        ~UiContext()
        {
            ImGui::DestroyContext(context);
            ImGui::SetCurrentContext(previous);
        }
    } ui;
    bool delivering = true;
    // The main window's order: the menu bar with the lock's dialogs, then the tool windows.
    auto step = [&] {
        r.Run(UpdateRow::OkulV2);
        Frame();
        if (delivering) reader->Step();
        device->RefreshStatus();
        camera->UpdateFrame();
        ImGui::NewFrame();
        DrawUiLock();
        DrawToolWindows();
        ImGui::Render();
    };
    auto shown = [](const char* name) {
        for (const ImGuiPopupData& popup : GImGui->OpenPopupStack)
            if (popup.Window && std::string(popup.Window->Name) == name) return true;
        return false;
    };
    ImGuiIO& io = ImGui::GetIO();
    auto press = [&](int key) {
        io.KeysDown[key] = true;
        step();
        io.KeysDown[key] = false;
        step();
    };
    auto type = [&](const char* text) {
        step();
        io.AddInputCharactersUTF8(text);
        step();
    };
    // Locked as the status bar's "Lock UI" and the dialog's Lock do it.
    auto lock = [&] {
        RequestUiLock();
        step();
        step();
        ASSERT_TRUE(shown("Lock the UI"));
        type("secret1");
        press(UiKey_Enter);
        ASSERT_TRUE(IsUiLocked());
    };
    // Frames until the capture takes pictures: then the camera stops delivering, so that it
    // waits for its next picture as long as the test needs.
    auto capturing = [&](bool dialogUp) {
        delivering = true;
        v2->StartCapture();
        ASSERT_TRUE(FramesUntil([&] {
            step();
            const int state = v2->CaptureState();
            if (state == OkulFlow_Running) return v2->stepIndex.load() == 4 && (!dialogUp || shown(dialog));
            return state == OkulFlow_Idle || state >= OkulFlow_Failed;
        })) << v2->LogText();
        ASSERT_EQ(v2->CaptureState(), OkulFlow_Running) << v2->LogText();
        delivering = false;
    };
    for (int i = 0; i < 3; ++i) step();
    ASSERT_TRUE(device->IsStreaming());
    for (const bool lockedFirst : {false, true})
    {
        SCOPED_TRACE(lockedFirst ? "locked before the capture" : "locked while it runs");
        v2->abort = false;
        if (lockedFirst)
        {
            ASSERT_NO_FATAL_FAILURE(lock());
        }
        ASSERT_NO_FATAL_FAILURE(capturing(!lockedFirst));
        if (!lockedFirst)
        {
            ASSERT_NO_FATAL_FAILURE(lock());
        }
        for (int i = 0; i < 4; ++i)
        {
            step();
            EXPECT_TRUE(shown("UI is locked")) << "frame " << i;
            EXPECT_FALSE(shown(dialog)) << "frame " << i << ": the capture's dialog stands in for the lock";
        }
        // Down the middle of where the dialog stood: no "Abort" (full width) behind the lock.
        const ImGuiWindow* stood = ImGui::FindWindowByName(dialog);
        ASSERT_NE(stood, nullptr);
        const ImGuiID abortId = ImHashStr("Abort", 0, stood->ID);
        for (float y = stood->Pos.y + 1.0f; y < stood->Pos.y + stood->Size.y; y += 3.0f)
        {
            io.MousePos = ImVec2(stood->Pos.x + stood->Size.x * 0.5f, y);
            step();
            if (GImGui->HoveredId != abortId) continue;
            io.MouseDown[0] = true;
            step();
            io.MouseDown[0] = false;
            step();
        }
        EXPECT_FALSE(v2->abort.load()) << "aborted behind the lock";
        EXPECT_EQ(v2->CaptureState(), OkulFlow_Running) << "the capture goes on: " << v2->LogText();

        type("secret1");
        FinishUiUnlockCheck();
        step();
        step();
        EXPECT_FALSE(IsUiLocked()) << "the password could not be typed";
        EXPECT_TRUE(shown(dialog)) << "the dialog comes back with the unlock";

        v2->abort = true;
        ASSERT_TRUE(FramesUntil([&] {
            step();
            return v2->AllFlowsIdle();
        })) << v2->LogText();
        step();
        EXPECT_FALSE(shown(dialog));
    }
}

TEST_F(OkulV2CaptureTest, ACaptureEndingWithAnErrorStillStartsThePreviews)
{
    const OkulCameraWithLens cameraObject(*registrar);

    VProjector* p = AddMappedProjector("P1", {320, 180});
    auto reader = std::make_shared<ProjectorWatchingReader>(*p, glm::ivec2(320, 180));
    auto [device, camera] = AddUndistortingCamera(reader);
    ASSERT_NO_FATAL_FAILURE(AddCaptureSystem({camera, p}));
    // Long enough for the projector to answer on a busy machine: only the camera may time out.
    v2->waitLimitMs = 3000;

    bool delivering = true, previewsRan = false;
    auto step = [&] {
        v2->Update();
        Frame();
        if (delivering) reader->Step();
        device->RefreshStatus();
        camera->UpdateFrame();
        previewsRan = previewsRan || v2->PreviewsState() != OkulFlow_Idle;
    };
    for (int i = 0; i < 3; ++i) step();
    ASSERT_TRUE(device->IsStreaming());

    CapturedLog log;
    v2->StartCapture();
    ASSERT_TRUE(FramesUntil([&] {
        step();
        const int state = v2->CaptureState();
        if (state == OkulFlow_Running) return v2->stepIndex.load() == 4;
        return state == OkulFlow_Idle || state >= OkulFlow_Failed;
    })) << v2->LogText();
    ASSERT_EQ(v2->CaptureState(), OkulFlow_Running) << v2->LogText();
    delivering = false;
    ASSERT_TRUE(FramesUntil([&] {
        step();
        return v2->CaptureState() == OkulFlow_Idle && v2->AllFlowsIdle();
    })) << v2->LogText();
    EXPECT_TRUE(log.Has("Okul", "Timeout reached: getting camera image ..."));
    EXPECT_TRUE(log.Has("Okul", "Done with error ..."));
    EXPECT_FALSE(log.Has("Okul", "Capturing aborted ..."));
    EXPECT_TRUE(previewsRan) << "the previews follow a capture that was not aborted";
    EXPECT_NE(v2->LogText().find("Loading camera images ..."), std::string::npos)
        << "the window's log is the previews' own: " << v2->LogText();
    EXPECT_EQ(OkulSession(), nullptr) << "the previews let the session go";
}

// The progress dialog names the step the capture is at: projectors that share a resolution share
// its patterns, so only a change of resolution lists the pattern steps, and the run ends on
// "Finishing" with the bar full.
TEST_F(OkulV2CaptureTest, TheProgressStepsFollowTheCaptureWhenProjectorsShareAResolution)
{
    const OkulCameraWithLens cameraObject(*registrar);

    VProjector* p1 = AddMappedProjector("P1", {320, 180});
    VProjector* p2 = AddMappedProjector("P2", {320, 180});
    VProjector* p3 = AddMappedProjector("P3", {200, 120});
    auto reader = std::make_shared<ProjectorWatchingReader>(*p1, glm::ivec2(320, 180));
    auto [device, camera] = AddUndistortingCamera(reader);
    ASSERT_NO_FATAL_FAILURE(AddCaptureSystem({camera, p1, p2, p3}));

    auto step = [&] {
        v2->Update();
        Frame();
        reader->Step();
        device->RefreshStatus();
        camera->UpdateFrame();
    };
    for (int i = 0; i < 3; ++i) step();
    ASSERT_TRUE(device->IsStreaming());

    v2->StartCapture();
    // The worker's last word stands only until the next frame step takes it up: a word set
    // between a look at the state and that step is gone by the next look. The step's own log
    // line of it stays until the previews that follow begin their log, a step later.
    int ended = OkulFlow_Idle;
    ASSERT_TRUE(FramesUntil([&] {
        step();
        const std::string log = v2->LogText();
        if (log.find("Done with error ...") != std::string::npos) ended = OkulFlow_Failed;
        else if (log.find("Done ...") != std::string::npos) ended = OkulFlow_Done;
        return ended != OkulFlow_Idle;
    })) << v2->LogText();
    ASSERT_EQ(ended, OkulFlow_Done) << v2->LogText();
    const std::vector<std::string> expected{"Outputs disable",  "Generating patterns", "Exporting patterns",
                                            "Enabling P1",      "Capturing images",    "Exporting images",
                                            "Enabling P2",      "Capturing images",    "Exporting images",
                                            "Generating patterns", "Exporting patterns", "Enabling P3",
                                            "Capturing images", "Exporting images",    "Finishing"};
    EXPECT_EQ(v2->stepNames, expected);
    EXPECT_EQ(v2->stepCount.load(), static_cast<int>(v2->stepNames.size()));
    ASSERT_EQ(v2->stepIndex.load(), v2->stepCount.load() - 1) << "the bar is full at the end";
    EXPECT_EQ(v2->stepNames.at(size_t(v2->stepIndex.load())), "Finishing");
    ASSERT_TRUE(FramesUntil([&] {
        step();
        return v2->AllFlowsIdle();
    })) << v2->LogText();
}

// The machine has one calibration session: while a run of the Okul window holds it (a grab or a
// calibration), the Okul v2 flows that drive projectors and cameras through it do not start, and
// they neither replace nor release it under that run.
TEST_F(OkulV2CaptureTest, AFlowDoesNotTakeTheSessionOfARunInProgress)
{
    auto* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
    root->AddActor(system);
    VProjector* p = AddMappedProjector("P1", {320, 180});
    ASSERT_TRUE(system->TryAddObservedObjects({p}));
    v2->ParentSystem.Set(system);
    const struct
    {
        const char* flow;
        std::function<void()> start;
    } starters[] = {
        {"capture", [this] { v2->StartCapture(); }},
        {"previews", [this] { v2->StartPreviews(false); }},
        {"blob previews", [this] { v2->StartPreviews(true); }},
        {"reconstruction", [this] { v2->StartReconstruction(); }},
    };
    for (const auto& s : starters)
    {
        SCOPED_TRACE(s.flow);
        const auto held = std::make_shared<OkulCalibrateActor>(1, false);
        OkulSession() = held;
        CapturedLog log;
        s.start();
        ASSERT_TRUE(FramesUntil([&] {
            v2->Update();
            Frame();
            return v2->AllFlowsIdle();
        })) << v2->LogText();
        EXPECT_EQ(OkulSession(), held) << "the run's session stays its own";
        EXPECT_TRUE(held->groups.empty()) << "no group was added to it";
        EXPECT_TRUE(log.Has("Okul", "A calibration run is in progress.")) << v2->LogText();
        OkulSession().reset();
    }
}

TEST_F(OkulV2CaptureTest, ModesTenAndElevenShowTheDotAndMarkerPatterns)
{
    CapturedLog log;
    VProjector* p = AddMappedProjector("P1", {320, 180});
    auto waitDone = [&] { return FramesUntil([&] { return p->CalibrationMode() == 6; }); };
    struct Case
    {
        int mode;
        std::vector<cv::Mat> expected;
    };
    std::vector<Case> cases(2);
    cases[0].mode = 10;
    ASSERT_TRUE(MakeDotPattern(320, 180, 20)->Generate(cases[0].expected));
    cases[1].mode = 11;
    ASSERT_TRUE(VXArucoPatternGenerator(320, 180).Generate(cases[1].expected));
    p->SetCalibrationOutputMode(2);
    ASSERT_TRUE(waitDone());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        p->SetCalibrationOutputMode(c.mode);
        ASSERT_TRUE(waitDone());
        for (int index : {0, 2})
        {
            p->ShowCalibrationPattern(index);
            ASSERT_TRUE(waitDone());
            const cv::Mat picture = Picture(*p);
            ASSERT_FALSE(picture.empty());
            cv::Mat grey;
            cv::cvtColor(picture, grey, cv::COLOR_RGBA2GRAY);
            EXPECT_EQ(cv::countNonZero(grey != c.expected[static_cast<size_t>(index)]), 0) << "pattern " << index;
        }
    }
    EXPECT_FALSE(log.Has("Projector", "patterns not available"));
}

// The projectors' check of the capture: exactly one enabled video output shows each; a projector
// that passes is bound to that output's machine and gets its group in the session.
TEST_F(OkulV2CaptureTest, AProjectorMustBeShownByExactlyOneEnabledOutput)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    camera->Name.SetText("Left");
    root->AddActor(camera);
    struct Case
    {
        const char* name;
        int outputs;
        bool bound;
        const char* line;  // empty: passes
    };
    const Case cases[] = {
        {"Once", 1, true, ""},
        {"Twice", 2, true, "\"Twice\" is mapped to 2 outputs. Aborting ..."},
        {"Nowhere", 0, true, "\"Nowhere\" is not mapped. Aborting ..."},
        {"Off", 1, false, "is mapped, but \""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VProjector* p = AddPlainProjector();
        p->Name.SetText(c.name);
        p->Resolution.SetSilently(glm::ivec2(320, 180));
        sources.push_back(std::make_unique<ContentSource>(p));
        for (int i = 0; i < c.outputs; ++i)
        {
            VideoOutput* output = outputs->AddVideoOutput(320, 180);
            std::vector<InputContentArea*> inputs{sources.back()->DefaultArea};
            output->AddBlocks(inputs, glm::vec2(0.0f), false);
            output->Bound.SetSilently(c.bound);
        }
        auto* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
        root->AddActor(system);
        system->TryAddObservedObjects({camera, p});
        v2->ParentSystem.Set(system);
        ClearOkulProjectorBindings();
        OkulSession() = std::make_shared<OkulCalibrateActor>(3, false);
        v2->ClearLog();
        const bool passed = v2->BuildGroups(OkulCheck_ProjectorsMappedOnce);
        EXPECT_EQ(passed, std::string(c.line).empty()) << v2->LogText();
        if (passed)
        {
            ASSERT_EQ(OkulSession()->groups.size(), 1u);
            EXPECT_EQ(OkulSession()->groups[0]->projector->projector, p);
            EXPECT_EQ(OkulSession()->groups[0]->cameras.size(), 1u);
            EXPECT_FALSE(OkulProjectorBinding(p->VXId()).empty());
        }
        else
        {
            EXPECT_NE(v2->LogText().find(c.line), std::string::npos) << v2->LogText();
            EXPECT_TRUE(v2->Groups().empty());
        }
    }
}

// A projector that shows a content override would hide the patterns from the cameras: the
// capture's group build refuses it (its line names the projector), the builds of the previews
// and the reconstruction, which show no pattern, take it.
TEST_F(OkulV2CaptureTest, AProjectorShowingAContentOverrideIsRefusedByTheCapture)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    camera->Name.SetText("Left");
    root->AddActor(camera);
    struct Case
    {
        const char* name;
        int32_t override;
        int flags;
        bool passes;
    };
    const Case cases[] = {
        {"Plain", ContentOverride_None, OkulCheck_ProjectorsNoOverride | OkulCheck_ProjectorsMappedOnce, true},
        {"White", ContentOverride_White, OkulCheck_ProjectorsNoOverride | OkulCheck_ProjectorsMappedOnce, false},
        {"Dots", ContentOverride_DotPattern, OkulCheck_ProjectorsNoOverride, false},
        {"Previewed", ContentOverride_White, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VProjector* p = AddMappedProjector(c.name, {320, 180});
        p->SetContentOverrideMode(c.override);
        auto* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
        root->AddActor(system);
        system->TryAddObservedObjects({camera, p});
        v2->ParentSystem.Set(system);
        OkulSession() = std::make_shared<OkulCalibrateActor>(3, false);
        v2->ClearLog();
        EXPECT_EQ(v2->BuildGroups(c.flags), c.passes) << v2->LogText();
        const bool refused = v2->LogText().find(std::string(c.name) + " has active override. Aborting ...") != std::string::npos;
        EXPECT_EQ(refused, !c.passes) << v2->LogText();
        EXPECT_EQ(v2->Groups().size(), c.passes ? 1u : 0u);
    }
}

// The previews work on what the flow took as it started: the preview projector chosen then,
// also when the choice is undone (or the projector deleted) while the worker runs, which reads
// no object of the main thread.
TEST_F(OkulV2CaptureTest, ThePreviewsKeepThePreviewProjectorTheyStartedWith)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    camera->Name.SetText("Left");
    root->AddActor(camera);
    VProjector* p = AddMappedProjector("P1", {320, 180});
    auto* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
    root->AddActor(system);
    system->TryAddObservedObjects({camera, p});
    v2->ParentSystem.Set(system);
    v2->BlobProjector.Set(p);
    fs::create_directories(Okul());
    CapturedLog log;
    v2->StartPreviews(false);
    v2->Update();  // configure
    ASSERT_EQ(v2->PreviewsState(), OkulFlow_WarmUp) << v2->LogText();
    v2->Update();  // the worker starts
    v2->BlobProjector.Set(nullptr);
    ASSERT_TRUE(FramesUntil([&] {
        v2->Update();
        return v2->AllFlowsIdle();
    })) << v2->LogText();
    EXPECT_FALSE(log.Has("Okul", "No Projector selected. Cancelling loading of camera images ...")) << v2->LogText();
    EXPECT_TRUE(log.Has("Okul", "Failed to load images from directory. Canceling.")) << "it went on to load P1's images";
}

// A new project lets go of what a capture left (the Okul v2 capture keeps its session for the
// previews): the project reset's steps of both calibrations, as their registrations plug them
// in and in the reset's order, leave no session, the projector on its usual picture and the
// Okul v2 window's log empty.
TEST_F(OkulV2CaptureTest, TheProjectResetAfterACaptureReleasesItsSessionAndEmptiesTheLog)
{
    VProjector* a = AddMappedProjector("P1", {320, 180});
    cameras = {AddCamera("C1", a, {320, 180})};
    MakeSession({a}, {cameras[0]});
    ASSERT_NO_FATAL_FAILURE(Capture());
    ASSERT_EQ(v2->CaptureState(), OkulFlow_Done) << v2->LogText();
    ASSERT_NE(OkulSession(), nullptr);
    ASSERT_NE(a->CalibrationMode(), 0);
    ASSERT_FALSE(v2->LogText().empty());

    Registrar r;
    RegisterOkulController(r);
    RegisterOkulV2(r);
    std::vector<Registrar::ResetEntry> steps = r.Resets();
    std::stable_sort(steps.begin(), steps.end(), [](const auto& x, const auto& y) { return x.step < y.step; });
    for (const Registrar::ResetEntry& step : steps) step.work();

    EXPECT_EQ(OkulSession(), nullptr);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(a->CalibrationMode(), 0);
    EXPECT_TRUE(v2->LogText().empty()) << v2->LogText();
    // The unregistration takes the controller with it: nothing reads it after this.
    UnregisterOkulV2();
    UnregisterOkulController();
    v2 = nullptr;
}

// The previews flow over what a capture left: it makes its own session of the system's groups,
// detects the dots of the chosen projector's cameras, lists the blob pictures it wrote and lets
// the session go; a system without projectors is refused before any session work.
TEST_F(OkulV2CaptureTest, ThePreviewsFlowDetectsTheBlobsOfACaptureAndReleasesItsSession)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    camera->Name.SetText("Left");
    root->AddActor(camera);
    auto* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
    root->AddActor(system);
    system->TryAddObservedObjects({camera});
    v2->ParentSystem.Set(system);
    auto runPreviews = [&] {
        v2->StartPreviews(true);
        for (int i = 0; i < 100 && v2->PreviewsState() != OkulFlow_Idle; ++i)
        {
            ASSERT_TRUE(FramesUntil([&] {
                v2->Update();
                const int s = v2->PreviewsState();
                return s != OkulFlow_Running;
            })) << v2->LogText();
        }
        ASSERT_EQ(v2->PreviewsState(), OkulFlow_Idle) << v2->LogText();
    };
    const fs::path okul = Okul();
    for (const std::string& name : v2->stageFolders) fs::create_directories(okul / name);
    ASSERT_NO_FATAL_FAILURE(runPreviews());
    EXPECT_NE(v2->LogText().find("No suitable groups. Canceling."), std::string::npos) << v2->LogText();
    EXPECT_EQ(OkulSession(), nullptr);

    // What a capture of one projector and the camera leaves: the camera saw the patterns as shown.
    VProjector* p = AddMappedProjector("P1", {320, 180});
    system->TryAddObservedObjects({p});
    v2->BlobProjector.Set(p);
    v2->PreviewIndex = 3;
    v2->dotBoxSize = 20;
    system->DotBoxSize.SetSilently(20);
    system->Blob_MinArea.SetSilently(10);
    {
        OkulCaptureExport run(*v2, okul);
        run.BeginRun();
        const std::vector<cv::Mat>* patterns = nullptr;
        ASSERT_TRUE(run.PatternsFor(320, 180, 20, patterns));
        ASSERT_TRUE(run.WriteCameraImages(p->VXId(), {camera->VXId()}, {*patterns}));
    }
    ASSERT_NO_FATAL_FAILURE(runPreviews());
    const std::string log = v2->LogText();
    EXPECT_NE(log.find("Loading 1 blob detection previews ..."), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(okul / "Stage3_PointClouds" / BlobPreviewFileName(camera->VXId(), p->VXId())));
    EXPECT_TRUE(v2->previewList.empty()) << "applied and emptied";
    EXPECT_EQ(OkulSession(), nullptr);
}

// A capture whose camera has no streaming device is refused at its configure step: no worker,
// no session left behind, the projectors untouched.
TEST_F(OkulV2CaptureTest, ACaptureWithACameraThatDoesNotStreamIsRefusedAndLeavesNoSession)
{
    auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    camera->Name.SetText("Left");
    root->AddActor(camera);
    VProjector* p = AddMappedProjector("P1", {320, 180});
    auto* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
    root->AddActor(system);
    system->TryAddObservedObjects({camera, p});
    v2->ParentSystem.Set(system);
    v2->StartCapture();
    CapturedLog log;
    ASSERT_TRUE(FramesUntil([&] {
        v2->Update();
        return v2->CaptureState() == OkulFlow_Idle && v2->PreviewsState() == OkulFlow_Idle;
    }));
    EXPECT_TRUE(log.Has("Okul", "\"Left\" is not enabled. Aborting ..."));
    EXPECT_FALSE(log.Has("Okul", "Capturing ...")) << "no worker";
    EXPECT_EQ(OkulSession(), nullptr);
    EXPECT_EQ(p->CalibrationMode(), 0);
    EXPECT_TRUE(v2->closeProgress);
}

// A projector waits the Okul system's "Empty frames" while the Okul v2 capture runs, the Okul
// 1.0 controller's otherwise.
TEST_F(OkulV2CaptureTest, ProjectorsWaitTheEmptyFramesOfTheRunningCapture)
{
    okul->ProjectorLoop.SetSilently(2);
    v2->emptyProjectorFrames = 5;
    EXPECT_EQ(GetProjectorCalibrationLink().EmptyProjectorFrames(), 2);
    v2->StartCapture();
    EXPECT_EQ(GetProjectorCalibrationLink().EmptyProjectorFrames(), 5);
    ASSERT_TRUE(FramesUntil([&] {
        v2->Update();
        return v2->CaptureState() == OkulFlow_Idle && v2->PreviewsState() == OkulFlow_Idle;
    }));
    EXPECT_EQ(GetProjectorCalibrationLink().EmptyProjectorFrames(), 2);
}

// A camera asked for a frame waits the Okul 1.0 controller's "Empty camera frames", and the
// Okul system's own "Empty camera frames" once the Okul v2 controller has a system: the frames
// a capture of that system waits for each camera picture.
TEST_F(OkulV2CaptureTest, CamerasWaitTheEmptyCameraFramesOfTheControllersOkulSystem)
{
    const OkulCameraWithLens cameraObject(*registrar);
    VProjector* p = AddMappedProjector("P1", {320, 180});
    auto reader = std::make_shared<ProjectorWatchingReader>(*p, glm::ivec2(320, 180));
    VOkulCamera* camera = AddUndistortingCamera(reader).camera;
    okul->CameraLoop.SetSilently(2);
    auto framesToWait = [camera] {
        camera->CaptureState = OkulCapture_FrameRequested;
        camera->UpdateFrame();
        camera->CaptureState = OkulCapture_Idle;
        return camera->FramesToWait;
    };
    EXPECT_EQ(framesToWait(), 2) << "no Okul system: the Okul 1.0 setting";
    ASSERT_NO_FATAL_FAILURE(AddCaptureSystem({camera, p}, "Rig"));
    auto* system = dynamic_cast<VXOkulSystem*>(v2->ParentSystem.current);
    ASSERT_NE(system, nullptr);
    system->EmptyCameraFrames.SetSilently(5);
    EXPECT_EQ(framesToWait(), 5) << "the Okul system's setting";
    v2->ParentSystem.Set(nullptr);
    EXPECT_EQ(framesToWait(), 2);
}

// The previews as the program runs them (the controller its registration makes, stepped by its
// update row): the first camera's blob picture is held while it is written, and that camera is
// removed. The removal's stop comes back while the picture is still held, without the second
// camera's detection, and the previews end; the run's stop is not the next run's, so previews
// started afterwards over the camera that is left run to their end.
TEST_F(OkulV2CaptureTest, RemovingACameraWhileThePreviewsRunStopsThemWithoutWaitingForThePictureInFlight)
{
    RegisteredV2 registered(v2);
    Registrar& r = registered.r;
    ASSERT_TRUE(r.Run(ControllerRow::OkulV2Controller));
    ASSERT_EQ(GetOkulControllerV2(), v2);
    auto step = [&] {
        r.Run(UpdateRow::OkulV2);
        Frame();
    };

    VProjector* p = AddMappedProjector("P1", {320, 180});
    VOkulCamera* left = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    left->Name.SetText("Left");
    root->AddActor(left);
    VOkulCamera* right = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
    right->Name.SetText("Right");
    root->AddActor(right);
    auto* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
    system->Name.SetText("Rig");
    root->AddActor(system);
    ASSERT_TRUE(system->TryAddObservedObjects({left, right, p}));
    system->DotBoxSize.SetSilently(20);
    system->Blob_MinArea.SetSilently(10);
    v2->ParentSystem.Set(system);
    v2->BlobProjector.Set(p);
    v2->PreviewIndex = 3;
    const uint32_t leftId = left->VXId(), rightId = right->VXId();
    const fs::path okul = Okul();
    for (const std::string& name : v2->stageFolders) fs::create_directories(okul / name);
    {
        // What a capture leaves: both cameras saw the patterns as shown.
        OkulCaptureExport run(*v2, okul);
        run.BeginRun();
        const std::vector<cv::Mat>* patterns = nullptr;
        ASSERT_TRUE(run.PatternsFor(320, 180, 20, patterns));
        ASSERT_TRUE(run.WriteCameraImages(p->VXId(), {leftId, rightId}, {*patterns, *patterns}));
    }
    const fs::path leftBlobs = okul / kPointCloudsFolder / BlobPreviewFileName(leftId, p->VXId());
    const fs::path rightBlobs = okul / kPointCloudsFolder / BlobPreviewFileName(rightId, p->VXId());
    auto held = std::make_unique<HeldPicture>(leftBlobs);
    ASSERT_TRUE(held->Ready());

    v2->StartPreviews(true);
    ASSERT_TRUE(FramesUntil([&] {
        step();
        return held->Held() || v2->PreviewsState() == OkulFlow_Idle;
    })) << v2->LogText();
    ASSERT_TRUE(held->Held()) << "the previews ended before the first blob picture was written\n" << v2->LogText();

    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(left, false, false);
    DeleteSelectionAsUndoStep();
    left = nullptr;
    EXPECT_FALSE(held->HoldEnded()) << "the removal waited for the blob picture in flight";
    const std::string stopped = v2->LogText();
    EXPECT_NE(stopped.find("Run stopped: camera \"Left\" was removed from \"Rig\"."), std::string::npos) << stopped;
    EXPECT_NE(stopped.find("Previews stopped."), std::string::npos) << stopped;
    EXPECT_EQ(stopped.find("Right: Detected"), std::string::npos) << "the second camera was detected\n" << stopped;
    held->ReleaseAndWait();
    held.reset();
    ASSERT_TRUE(FramesUntil([&] {
        step();
        return v2->AllFlowsIdle();
    })) << v2->LogText();
    EXPECT_FALSE(fs::exists(rightBlobs)) << "a blob picture was written after the stop";
    EXPECT_EQ(OkulSession(), nullptr);

    // The next previews are a run of their own: the stop of the one before does not end them.
    v2->StartPreviews(true);
    ASSERT_TRUE(FramesUntil([&] {
        step();
        return v2->PreviewsState() == OkulFlow_Idle;
    })) << v2->LogText();
    const std::string after = v2->LogText();
    EXPECT_EQ(after.find("Previews stopped."), std::string::npos) << after;
    EXPECT_NE(after.find("Loading 1 blob detection previews ..."), std::string::npos) << after;
    EXPECT_TRUE(fs::exists(rightBlobs));
    EXPECT_TRUE(vxtest::StepUntil([] { return OkulDetachedStepsRunning() == 0; },
                                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }))
        << "a step the stop left behind never ended";
}
