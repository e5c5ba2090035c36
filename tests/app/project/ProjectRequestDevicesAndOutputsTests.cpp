// The project manager's request machine and load end inside the real application, run
// headless: a new-project request stops the depth cameras first and waits for them, and the
// outputs a file enables open their windows once the whole load has ended.
#include "app/Vorexa4App.h"
#include "app/ProjectOpenRun.h"
#include "app/project/ProjectManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/Logger.h"
#include "devices/cameras/oak/DepthAICameraReceiverDeviceNode.h"
#include "devices/cameras/sick/SickVisionaryCameraReceiverDeviceNode.h"
#include "devices/cameras/sick/SickVisionaryDiscovery.h"
#include "core/util/MachineSelection.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceController.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/window/VDevicesWindow.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "support/FakeSickCamera.h"
#include "support/RunDataBlockName.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
int RunRequestTestApp(Vorexa4App& app, const vxtest::ScopedAppFolders& folders, std::vector<std::string> extra)
{
    ReleaseAllObjects();
    return vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("RequestTest"), 400, extra);
}

// Adds an OAK camera, a SICK Visionary camera and an OSC receiver, then asks for a new project
// as the FILE menu does, and notes each frame what the request machine and the device
// controller hold.
class NewProjectApp : public Vorexa4App
{
public:
    struct FrameNote
    {
        int state = 0;
        size_t stopping = 0;
        bool cleared = false;  // the devices of the old project are gone
    };
    std::vector<FrameNote> notes;
    std::vector<int32_t> queuedTypes;
    std::vector<std::string> busyTexts;
    size_t undoEntriesBefore = 0, undoEntriesAtReset = 0;
    bool newProjectMade = false;

    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        DeviceController* devices = GetDeviceController();
        if (!pm || !devices) return;
        ++mFrames;
        if (mFrames == 5)
        {
            for (int32_t type : {int32_t(DeviceType_DepthAiReceiver), int32_t(DeviceType_OscReceiver),
                                 int32_t(DeviceType_SickVisionaryReceiver)})
            {
                VDeviceNode* device = VDevicesWindow::NewDevice(type, glm::vec2(static_cast<float>(24 * (type % 10)), 24.0f));
                if (device && GetDevicesWindow() && GetDevicesWindow()->AddDevice(device)) mDevices.push_back(device->VXId());
            }
            if (UndoController* undo = GetUndoController()) undoEntriesBefore = undo->History().size();
            pm->exitImportState = 1;
            mAsked = true;
            return;
        }
        if (!mAsked || newProjectMade) return;
        FrameNote note;
        note.state = pm->exitImportState;
        // The cameras still stopping: a stopped one waits on the list, released, for the reset.
        const auto& pending = devices->PendingRemovals();
        note.stopping = static_cast<size_t>(std::count_if(pending.begin(), pending.end(),
                                                          [](const DeviceController::PendingRemoval& p) { return p.stage < 2; }));
        for (const DeviceController::PendingRemoval& p : devices->PendingRemovals())
            if (std::find(queuedTypes.begin(), queuedTypes.end(), p.device->DeviceType()) == queuedTypes.end())
                queuedTypes.push_back(p.device->DeviceType());
        if (pm->busyCount > 0 &&
            std::find(busyTexts.begin(), busyTexts.end(), pm->busyMessageText) == busyTexts.end())
            busyTexts.push_back(pm->busyMessageText);
        note.cleared = std::none_of(mDevices.begin(), mDevices.end(), [](uint32_t id) { return FindObjectById(id); });
        notes.push_back(note);
        if (note.cleared)
        {
            newProjectMade = true;
            if (UndoController* undo = GetUndoController()) undoEntriesAtReset = undo->History().size();
            quit();
        }
    }

private:
    int mFrames = 0;
    bool mAsked = false;
    std::vector<uint32_t> mDevices;
};

TEST(ProjectRequestMachine, ANewProjectStopsTheDepthCamerasFirstAndWaitsForThem)
{
    vxtest::ScopedAppFolders folders;
    NewProjectApp app;
    ASSERT_EQ(RunRequestTestApp(app, folders, {}), 0);
    ASSERT_TRUE(app.newProjectMade);
    ASSERT_FALSE(app.notes.empty());
    // The frame after the request: both cameras, and only they, wait on the stop list.
    EXPECT_EQ(app.notes.front().state, 2);
    EXPECT_EQ(app.notes.front().stopping, 2u);
    std::sort(app.queuedTypes.begin(), app.queuedTypes.end());
    EXPECT_EQ(app.queuedTypes, (std::vector<int32_t>{DeviceType_DepthAiReceiver, DeviceType_SickVisionaryReceiver}));
    // The machine stays in state 2 while the list holds a camera, and goes on once it is empty.
    bool sawWaiting = false;
    for (size_t i = 0; i < app.notes.size(); ++i)
    {
        const NewProjectApp::FrameNote& n = app.notes[i];
        if (n.state == 3 || (n.state == 0 && n.cleared))
        {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(app.notes[i - 1].stopping, 0u) << "frame " << i << " went on with cameras still stopping";
        }
        if (n.state == 2 && n.stopping > 0) sawWaiting = true;
    }
    EXPECT_TRUE(sawWaiting);
    EXPECT_NE(std::find(app.busyTexts.begin(), app.busyTexts.end(), "Clearing resources. Please wait..."),
              app.busyTexts.end());
    // The cameras go with the project, not as removals of their own.
    EXPECT_LE(app.undoEntriesAtReset, app.undoEntriesBefore);
}

// A project whose one output is enabled ("Bound"): the window may open only once the load
// has ended, never while the stages still read the project.
const char* kEnabledOutputProject = R"({
  "Version": "4.0.0-dev",
  "Video.Output": {"Outputs": [
      {"VXId": 7201, "VXType": 5, "Name": "Main", "Bound": true, "Mapped": true, "HostAddr": "127.0.0.1",
       "PosSize": [0, 0, 64, 36], "Hash": "MainOutputAbcdef", "Blocks": []}]}
})";

class OutputLoadApp : public Vorexa4App
{
public:
    bool askedWhileLoading = false, windowWhileLoading = false;
    bool loadEnded = false, windowAfterLoad = false;
    int framesAfterLoad = 0;

    void update() override
    {
        Vorexa4App::update();
        const ProjectManager* pm = GetProjectManager();
        const VideoOutputController* maps = GetVideoOutputController();
        if (!pm || !maps) return;
        const bool loading = pm->IsLoading() || pm->finalizeAfterLoad;
        if (loading) mLoadSeen = true;
        for (const VideoOutput* output : maps->Outputs)
        {
            if (loading && output->RequestOpenWindow) askedWhileLoading = true;
            if (loading && output->HasWindow()) windowWhileLoading = true;
            if (!loading && mLoadSeen && output->HasWindow()) windowAfterLoad = true;
        }
        if (!loading && mLoadSeen)
        {
            loadEnded = true;
            if (windowAfterLoad || ++framesAfterLoad > 10) quit();
        }
    }

private:
    bool mLoadSeen = false;
};

TEST(ProjectLoadEnd, EnabledOutputsOpenTheirWindowsOnceTheLoadHasEnded)
{
    vxtest::ScopedAppFolders folders;
    const fs::path project = folders.Folder() / "Show" / "Show.vx";
    fs::create_directories(project.parent_path());
    vxtest::WriteFile(project, kEnabledOutputProject);
    OutputLoadApp app;
    ASSERT_EQ(RunRequestTestApp(app, folders, {"-project", project.string()}), 0);
    ASSERT_TRUE(app.loadEnded);
    EXPECT_FALSE(app.askedWhileLoading);
    EXPECT_FALSE(app.windowWhileLoading);
    EXPECT_TRUE(app.windowAfterLoad);
}
}  // namespace

namespace
{
// An output deleted in the same frame in which it asked for its window: the frame's
// housekeeping removes it before any request is served, so it never opens a window.
class DeletedOutputApp : public Vorexa4App
{
public:
    size_t historyBefore = 0, historyAfter = 0;
    size_t windowsBefore = 0, windowsAfter = 0;
    bool outputGone = false;
    int windowSignals = 0;

    void update() override
    {
        Vorexa4App::update();
        VideoOutputController* maps = GetVideoOutputController();
        UndoController* undo = GetUndoController();
        if (!maps || !undo) return;
        ++mFrames;
        if (mFrames == 5)
        {
            VideoOutput* output = maps->AddVideoOutput(64, 36);
            if (!output) return;
            historyBefore = undo->History().size();
            windowsBefore = getNumWindows();
            output->RequestOpenWindow = true;
            output->DeleteRequested = true;
            return;
        }
        if (mFrames == 6)
        {
            historyAfter = undo->History().size();
            windowsAfter = getNumWindows();
            outputGone = maps->Outputs.empty();
            quit();
        }
    }

private:
    int mFrames = 0;
};
}  // namespace

TEST(FrameHousekeeping, AnOutputMarkedForRemovalGoesBeforeItsWindowRequestIsServed)
{
    vxtest::ScopedAppFolders folders;
    DeletedOutputApp app;
    ASSERT_EQ(RunRequestTestApp(app, folders, {}), 0);
    ASSERT_TRUE(app.outputGone);
    EXPECT_EQ(app.windowsAfter, app.windowsBefore);
    // One undo step: the removal; no change of "Bound" from a window that opened first.
    EXPECT_EQ(app.historyAfter, app.historyBefore + 1);
}

namespace
{
// An OAK camera whose library never reports it stopped.
class NeverStoppingCamera : public DepthAICameraReceiverDeviceNode
{
public:
    using DepthAICameraReceiverDeviceNode::DepthAICameraReceiverDeviceNode;
    bool IsReleased() override { return false; }
};

// Adds such a camera through the Devices window, then asks to quit or for a new project as the
// menus do, on a clock that moves a quarter of a second a frame; notes when the request ran and
// whether the camera was named in the log.
class NeverStoppingCameraApp : public Vorexa4App
{
public:
    explicit NeverStoppingCameraApp(bool quitting) : mQuitting(quitting) {}
    bool requestRan = false, warned = false;
    int64_t waitedNs = -1;

    void update() override
    {
        now += 250000000LL;
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        if (!pm || requestRan) return;
        ++mFrames;
        if (mFrames == 5)
        {
            pm->hooks.steadyNanos = [this] { return now; };
            auto* camera = CreateObjectWithNewId<NeverStoppingCamera>(glm::vec2(24.0f, 24.0f));
            camera->Name.SetSilently("Stuck OAK");
            if (!GetDevicesWindow() || !GetDevicesWindow()->AddDevice(camera)) return;
            mCamera = camera->VXId();
            pm->exitRequested = mQuitting;
            pm->exitImportState = 1;
            mAskedAt = now;
            return;
        }
        if (!mCamera) return;
        if (const Logger* logger = GetLogger();
            logger && logger->WindowText().find("\"Stuck OAK\" did not stop") != std::string::npos)
            warned = true;
        const bool ran = mQuitting ? pm->exitRequest == 1 : !FindObjectById(mCamera);
        if (!ran) return;
        requestRan = true;
        waitedNs = now - mAskedAt;
        if (!mQuitting) quit();
    }

private:
    bool mQuitting;
    int64_t now = 0, mAskedAt = 0;
    int mFrames = 0;
    uint32_t mCamera = 0;
};
}  // namespace

TEST(ProjectRequestMachine, ACameraThatNeverStopsHoldsQuitOrANewProjectOnlyAFewSeconds)
{
    for (const bool quitting : {true, false})
    {
        SCOPED_TRACE(quitting ? "quit" : "new project");
        vxtest::ScopedAppFolders folders;
        NeverStoppingCameraApp app(quitting);
        ASSERT_EQ(RunRequestTestApp(app, folders, {}), 0);
        EXPECT_TRUE(app.requestRan) << "the request still waited for the camera after 400 frames";
        EXPECT_TRUE(app.warned) << "the log does not name the camera that was not waited for";
        // It waited for the camera a few seconds first.
        EXPECT_GE(app.waitedNs, 4000000000LL);
        EXPECT_LE(app.waitedNs, 10000000000LL);
    }
}

namespace
{
// A SICK camera on the python camera of 127.0.0.1, chosen and switched on as the user does once
// the scan its creation started is over; then a new project is asked for as the FILE menu does,
// and an open of a file that does not parse takes its place while the camera's stop still runs:
// the request replaces nothing. Notes what the camera does before the request and after it.
class OvertakenRequestSickApp : public Vorexa4App
{
public:
    OvertakenRequestSickApp(fs::path refusedFile, bool cameraFails) : mRefused(std::move(refusedFile)), mFails(cameraFails) {}
    bool requestOvertaken = false, stillStoppingWhenOvertaken = false, requestOver = false;
    bool keptInProject = false, runningAfter = false, streamedAgain = false, reportedAfter = false;
    bool reportedBefore = false;
    size_t historyBefore = 0, historyAfter = 0;

    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        DeviceController* devices = GetDeviceController();
        UndoController* undo = GetUndoController();
        if (!pm || !devices || !undo || mDone) return;
        ++mFrames;
        if (mFrames == 5)
        {
            VDeviceNode* made = VDevicesWindow::NewDevice(DeviceType_SickVisionaryReceiver, glm::vec2(24.0f, 24.0f));
            mDevice = dynamic_cast<SickVisionaryCameraReceiverDeviceNode*>(made);
            if (!mDevice || !GetDevicesWindow() || !GetDevicesWindow()->AddDevice(mDevice)) return Finish();
            mId = mDevice->VXId();
            return;
        }
        if (!mDevice) return;
        if (!mChosen)
        {
            if (SickScanRunning() || !GetLocalMachine()) return;
            std::vector<DeviceSource>& list = *devices->sources.GetFamilyList(DeviceFamily_SickVisionary);
            list.push_back(DeviceSource{"127.0.0.1", "Visionary-T Mini", "00:06:77:aa:bb:01"});
            mDevice->WorkOn.AppendSilently(
                RunOnKey(list.back(), DeviceFamily_SickVisionary, GetLocalMachine()->DataAddr()));
            mDevice->Circular.Store(false);
            mDevice->Running.Set(true);
            mChosen = true;
            return;
        }
        if (!mAsked)
        {
            const bool ready = mFails ? mDevice->sessionState.load() == SickSession_Reported
                                      : mDevice->IsRunning() && mDevice->framesReceived >= 1;
            if (!ready) return;
            reportedBefore = (mDevice->statusBits & NodeStatus_NoDeviceConnection) != 0;
            historyBefore = undo->History().size();
            pm->exitImportState = 1;  // a new project
            mAsked = true;
            return;
        }
        if (!requestOvertaken)
        {
            if (pm->exitImportState != 2) return;
            // The cameras' stop has begun; another request takes this one's place.
            stillStoppingWhenOvertaken = devices->ReleasesUnderWay();
            pm->RequestOpenProject(mRefused);
            requestOvertaken = true;
            return;
        }
        if (!requestOver)
        {
            if (pm->exitImportState != 0) return;
            requestOver = true;
        }
        if (FindObjectById(mId) != mDevice) return Finish();
        keptInProject = true;
        if (!devices->PendingRemovals().empty() || mDevice->IsClosing()) return;
        // The camera is back as it was: streaming again, or (failed before the request) still
        // switched on and showing that the camera does not answer.
        ++mSettledFrames;
        runningAfter = mDevice->Running.Value();
        reportedAfter = (mDevice->statusBits & NodeStatus_NoDeviceConnection) != 0;
        if (!mFails && mDevice->IsRunning() && mDevice->framesReceived >= 1) streamedAgain = true;
        if (streamedAgain || (mFails && mSettledFrames >= 30)) Finish();
    }

private:
    void Finish()
    {
        mDone = true;
        if (UndoController* undo = GetUndoController()) historyAfter = undo->History().size();
        if (mDevice && FindObjectById(mId) == mDevice) mDevice->Running.SetSilently(false);
        quit();
    }

    fs::path mRefused;
    bool mFails;
    SickVisionaryCameraReceiverDeviceNode* mDevice = nullptr;
    uint32_t mId = 0;
    int mFrames = 0, mSettledFrames = 0;
    bool mChosen = false, mAsked = false, mDone = false;
};
}  // namespace

// A project request stops the depth cameras before its reset takes them. A request that then
// replaces nothing (another took its place, and that one's file does not parse) leaves the SICK
// camera in the project as it was: still switched on, with no undo step of its own; streaming
// again once its stop is over, or, when its camera had stopped answering before the request,
// still showing so on its node until the user switches it off.
TEST(ProjectRequestMachine, ASickCameraStoppedForARequestThatReplacedNothingIsAsItWas)
{
    struct Case
    {
        const char* what;
        const char* cameraOptions;
        bool fails;
    } cases[] = {
        {"a streaming camera", "--width 10 --height 4", false},
        {"a camera that stopped answering", "--width 10 --height 4 --silent-after 1", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vxtest::ScopedAppFolders folders;
        vxtest::FakeSickCamera camera(c.cameraOptions);
        ASSERT_GT(camera.controlPort, 0);
        setenv("VOREXA_SICK_CONTROL_PORT", std::to_string(camera.controlPort).c_str(), 1);
        // The creation's scan stays on this computer, where nothing answers it.
        setenv("VOREXA_SICK_SCAN_ADDRESS", "127.0.0.1", 1);
        const fs::path refused = folders.Folder() / "refused.vx";
        vxtest::WriteFile(refused, "{\"Version\": ");
        OvertakenRequestSickApp app(refused, c.fails);
        ReleaseAllObjects();
        const int code = vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("RequestTest"), 3000);
        unsetenv("VOREXA_SICK_CONTROL_PORT");
        unsetenv("VOREXA_SICK_SCAN_ADDRESS");
        ASSERT_EQ(code, 0);
        ASSERT_TRUE(app.requestOvertaken);
        EXPECT_TRUE(app.stillStoppingWhenOvertaken) << "the request was overtaken after the stop";
        ASSERT_TRUE(app.requestOver);
        ASSERT_TRUE(app.keptInProject) << "the camera was taken out of the project that stays open";
        EXPECT_TRUE(app.runningAfter) << "the camera was switched off";
        EXPECT_EQ(app.historyAfter, app.historyBefore);
        if (c.fails)
        {
            EXPECT_TRUE(app.reportedBefore);
            EXPECT_TRUE(app.reportedAfter) << "the node no longer says that the camera does not answer";
        }
        else
            EXPECT_TRUE(app.streamedAgain) << "the camera did not stream again";
    }
}
