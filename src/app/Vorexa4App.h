// The application: start-up, the per-frame update, the main window's draw with its menu bar
// and dock space, the event handlers and the orderly shut-down. Each of the three orders
// (start-up, update, shut-down) is written out in one function and runs its steps through a
// StepRecorder, so the orders can be read back.
#pragma once

#include "platform_app/LaunchKeyState.h"

#include <functional>

#include "app/VersionTitles.h"
#include "app/LaunchOptions.h"
#include "app/StartupPreferences.h"
#include "app/StepRecorder.h"
#include "platform_app/AppBase.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class PerformanceMonitor;
struct PerformanceWindowInputs;
class AutosaveRecord;
class FrameBudget;
class ProjectManager;
class ProjectSettings;
class DockLayer;
struct ImGuiContext;
class Logger;
class MainWindowImGui;
class Registrar;
class RunDataPublisher;
class SceneRoot;
class VXConsole;

class Vorexa4App : public vxapp::AppBase
{
public:
    Vorexa4App();
    ~Vorexa4App() override;

    void setup() override;
    void update() override;
    void draw(int windowIndex) override;
    void postDraw() override;
    void resize() override;
    void fileDrop(const vxapp::FileDropEvent& event) override;
    // The run loop's end (the -frames count, the last window closed): the same orderly
    // shut-down as a quit request, run once.
    void shutdown() override;
    void cleanup() override;
    // SIGINT, SIGTERM or SIGHUP: the same close request as closing the main window. Without a
    // screen nobody can answer "Save changes?": unsaved changes go into a recovery copy and
    // the program closes without the question. A project still being read is copied once the
    // read has ended: what memory holds before that is only part of the file.
    void stopSignal(int signalNumber) override;
    // No window could be made: the reason goes into a log file of its own (the log starts
    // with the windows, which never came), so that a program started without a terminal
    // still tells why it ended.
    void startFailed(const std::string& reason) override;

    void SetupApplication();
    void CreateControllers();
    void Shutdown();
    void DrawMainWindow();
    void DrawMainDockSpace();
    void UpdateWindowTitle();

    // Before run: where options.ini is read (default: the executable's folder) and the name of
    // the shared run-data block (default "VXRunShData"). Tests give each run its own.
    void SetOptionsFolder(const std::filesystem::path& folder) { mOptionsFolder = folder; }
    void SetRunDataBlockName(const std::string& name) { mRunDataBlockName = name; }
    // The modifier keys held at launch; by default the window system's, none on the headless
    // back end. Tests hand in their own.
    void SetLaunchKeySource(std::function<vxapp::HeldModifierKeys()> source) { mLaunchKeys = std::move(source); }
    std::filesystem::path OptionsFolder() const;

    // Set by the quit dialogs, QA or a cluster command; carried out in the main window's draw.
    void RequestQuit() { mQuitRequested = true; }
    bool QuitRequested() const { return mQuitRequested; }
    // The exit is under way: asked for here, or carried out by the project manager in this
    // frame (the quit is made in its draw). The layers' last update runs while it is true, so
    // that their On shutdown nodes fire before the shut-down.
    bool ExitUnderWay() const;
    bool IsShutDown() const { return mShutDown; }

    // What the subsystems declared (null before the controllers are created).
    const Registrar* Registrations() const { return mRegistrar.get(); }
    const StepRecorder& StartupSteps() const { return mStartupSteps; }
    const StepRecorder& UpdateSteps() const { return mUpdateSteps; }
    const StepRecorder& ShutdownSteps() const { return mShutdownSteps; }
    const VersionInfo& Version() const { return ProgramVersion(); }
    const StartupPreferences& Preferences() const { return mPreferences; }
    const LaunchOptions& Launch() const { return mLaunch; }
    // The project-flag ids of options.ini, in file order.
    const std::vector<int32_t>& ProjectFlags() const { return mProjectFlags; }
    RunDataPublisher* RunData() const { return mRunData.get(); }
    PerformanceMonitor* Performance() const { return mPerformance.get(); }
    // What the Performance window shows of the program and its project this frame.
    PerformanceWindowInputs PerformanceInputs();
    FrameBudget* Budget() const { return mFrameBudget.get(); }
    // Where the last file drop landed, relative to the stage viewport's origin.
    float DropPointX() const { return mDropPointX; }
    float DropPointY() const { return mDropPointY; }
    int MainWindowDisplayIndex() const { return mMainWindowDisplayIndex; }
    const std::string& VSyncText() const { return mVSyncText; }
    bool IsDeviceFrame() const { return mDeviceFrame; }
    // The main window's Dear ImGui context and its dock layer (null before start-up).
    ImGuiContext* UiContext() const;
    const DockLayer* Dock() const { return mDock.get(); }
    // How many projectors one projection-study pass handles (16 until the GL limits are read).
    int GetProjectionStudyLimit() const { return mProjectionStudyLimit; }

private:
    void OnMainWindowFocus(bool focused);
    void OnVSyncChanged(int state);
    void OnMainWindowMoved();
    // The main window's caption pressed and released (a drag of the window by its frame).
    void OnMainWindowCaptionPress();
    void OnMainWindowCaptionRelease();
    void OnMainWindowCloseRequest();
    void RecordFrameTimings();
    void PollRunData();
    void RegisterPerformanceWindow();
    void FrameHousekeeping();
    // The headless stop's end: unsaved changes into a recovery copy, then the close as after
    // "Don't save".
    void KeepChangesAndClose(ProjectManager& pm);
    // The menu bar with its dialogs (MainMenuBar.h), then the quit the project manager asked for.
    void DrawMainMenuBar();
    // The top status bar's links to the performance figures, the VSync label and the project.
    void BindTopStatusBar();
    // The application shell's own registration (ShellRegistration.cpp).
    friend void RegisterShell(Registrar& registrar, Vorexa4App& app);
    friend void RegisterCluster(Registrar& registrar, Vorexa4App& app);
    void ComputeProjectionStudyLimit();
    void CheckFreeDiskSpace();
    void CheckColourDepth();
    void SaveMainWindowGeometry();
    // The main window's full-screen mode: the output maps' rule once the outputs are
    // registered, else the window's own.
    void SetMainWindowFullScreen(bool fullScreen);
    bool IsMainWindowFullScreen() const;

    StartupPreferences mPreferences;
    LaunchOptions mLaunch;
    std::vector<int32_t> mProjectFlags;
    std::filesystem::path mOptionsFolder;
    std::string mRunDataBlockName = "VXRunShData";
    std::function<vxapp::HeldModifierKeys()> mLaunchKeys;
    vxapp::HeldModifierKeys HeldKeysAtLaunch() const;
    float mDropPointX = 0.0f, mDropPointY = 0.0f;
    StepRecorder mStartupSteps, mUpdateSteps, mShutdownSteps;
    vxapp::AppWindow* mMainWindow = nullptr;
    std::string mVSyncText = " VSync=ON ";
    float mVSyncTextWidth = -1.0f;
    int mDeviceFrameCounter = 0;
    bool mDeviceFrame = false;
    int mMainWindowDisplayIndex = -1;
    float mUiScale = 1.0f;
    int mProjectionStudyLimit = 16;
    bool mQuitRequested = false;
    // A modal dialog of the main window was open at the end of the last frame.
    bool mDialogShown = false;
    bool mShutDown = false;
    // A headless stop signal came while the project was being read: its recovery copy and
    // close wait for the read's end.
    bool mStopAfterLoad = false;
    // No project to open at start-up (the start that shows the welcome window).
    bool mStartsWithoutProject = false;
    double mLastFrameTime = 0.0;
    std::vector<ScopedConnection> mConnections;

    std::unique_ptr<VXConsole> mConsole;
    std::unique_ptr<MainWindowImGui> mImGui;
    std::unique_ptr<DockLayer> mDock;
    std::unique_ptr<Logger> mLogger;
    std::unique_ptr<SceneRoot> mSceneRoot;
    std::unique_ptr<RunDataPublisher> mRunData;
    std::unique_ptr<ProjectSettings> mProjectSettings;
    std::unique_ptr<ProjectManager> mProjectManager;
    std::unique_ptr<FrameBudget> mFrameBudget;
    std::unique_ptr<PerformanceMonitor> mPerformance;
    std::unique_ptr<AutosaveRecord> mAutosave;
    // What every built subsystem declared at start-up; released first at the end.
    std::unique_ptr<Registrar> mRegistrar;
};

// min((uniforms - 96) / 32, (min(outputs, inputs) - 24) / 4, units / 2), divisions truncated;
// units are the fragment stage's texture image units, two a projector.
int ProjectionStudyLimit(int vertexOutputComponents, int fragmentInputComponents, int vertexUniformComponents,
                         int fragmentTextureUnits);
// Free space of a volume in whole MiB, as the start-up's low-disk check reads it: the bytes
// shifted right by 20, held at the largest count the check's number takes, so that a volume
// with more free space than that never reads as nearly full.
unsigned FreeSpaceMiB(std::uintmax_t availableBytes);
// Below this many free MiB the start-up warns about the disk.
constexpr unsigned kLowDiskSpaceMiB = 1000;
// The main window's place kept in the "WorkspaceWindow" preference ("x,y;w,h" or
// "x,y;SHOWMAXIMIZED", "DESKTOP" for none): true, with x and y, when the text holds one. Two
// whole numbers within the reach of any desktop (a million pixels either way), or no place.
constexpr int kLargestScreenCoordinate = 1000000;
bool StoredWindowPosition(const std::string& text, int& x, int& y);
// The desktop rectangle the main window's stored place is judged by.
struct MainWindowGeometry;
void FillDesktopRectangle(MainWindowGeometry& geometry, const std::vector<vxapp::DisplayInfo>& displays);

// The one application object, set at the start of setup.
Vorexa4App* GetApp();
