#include "app/Vorexa4App.h"
#include "ui/workspace/WorkspaceManager.h"
#include "assets/AssetsRegistration.h"
#include "app/project/ProjectSettings.h"
#include "app/project/ProjectManager.h"
#include "app/PerformanceMonitor.h"
#include "app/DefaultFixture.h"
#include "app/FileDrop.h"
#include "app/PerformanceWindow.h"
#include "app/RunDataPublisher.h"
#include "app/SystemInformation.h"
#include "cluster/LocalMachineEntry.h"
#include "core/util/AppHooks.h"
#include "core/util/MachineEntry.h"
#include "ui/WindowRegistry.h"

#include "app/MainWindowImGui.h"
#include "calibration/BlendController.h"
#include "calibration/LensCalibrator.h"
#include "calibration/OKULControllerV2.h"
#include "calibration/OkulController.h"
#include "cluster/VornetController.h"
#include "cluster/VorsyncController.h"
#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/VocabularyTables.h"
#include "core/util/ConsolePrint.h"
#include "core/util/FileDialogService.h"
#include "core/util/FileWatcher.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/Preferences.h"
#include "core/util/VXConsole.h"
#include "devices/DeviceController.h"
#include "devices/MIDIController.h"
#include "devices/OSCController.h"
#include "devices/cameras/CameraDiscovery.h"
#include "dmx/DMXController.h"
#include "graph/variables/VVariableList.h"
#include "mapping/CanvasController.h"
#include "outputs/VideoOutputController.h"
#include "platform/AppFolders.h"
#include "platform/app/AppWindow.h"
#include "qa/QARecorder.h"
#include "qa/QATestRunner.h"
#include "remote/LCDDisplayController.h"
#include "remote/PJLinkController.h"
#include "remote/RestController.h"
#include "remote/WebServices.h"
#include "render/NotchHost.h"
#include "render/UnrealEngineBridge.h"
#include "stage/ObjectsWindow.h"
#include "stage/ProjectionStudyController.h"
#include "stage/SceneRoot.h"
#include "stage/TransformGizmo.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/ConsoleWindow.h"
#include "ui/DebuggerLog.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/WindowRegistry.h"
#include "ui/dock/DockLayer.h"
#include "ui/panels/ViewportMode.h"
#include "ui/workspace/FloatingWindowArrangement.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <random>
#include <thread>

namespace
{
Vorexa4App* gApp = nullptr;
std::mt19937 gRandom;

// A value 0..5 from the system random device, without modulo bias.
uint32_t DrawSeed()
{
    std::random_device device;
    uint32_t value = 0;
    do value = device();
    while (value >= 4294967292u);
    return value % 6;
}

std::string GlString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

// The logger's status colour is a palette index; 1 (neutral) is the ordinary text colour.
ImVec4 StatusLineColour(int code)
{
    if (code <= 1 || code >= kPaletteSize) return ImGui::GetStyleColorVec4(ImGuiCol_Text);
    return UiPalette.floats[static_cast<size_t>(code)];
}
}  // namespace

Vorexa4App* GetApp() { return gApp; }

ImGuiContext* Vorexa4App::UiContext() const { return mImGui ? mImGui->Context() : nullptr; }
std::filesystem::path Vorexa4App::OptionsFolder() const
{
    return mOptionsFolder.empty() ? vxplatform::ExecutableFolder() : mOptionsFolder;
}

Vorexa4App::Vorexa4App() = default;

Vorexa4App::~Vorexa4App()
{
    // The publisher's thread ends before anything it was handed goes away.
    if (mRunData) mRunData->Stop();
    // A dialog that finished after the last update is collected, so its worker is joined.
    CollectFileDialogResult();
    SetRegistryWindowDrawer(Window_Performance, nullptr);
    // The process-wide switches and hooks go back to their defaults with the application
    // (tests build more than one).
    ApplyProcessSwitches(LaunchOptions{});
    GetAppHooks().systemSummary = nullptr;
    if (mLocalMachine)
    {
        std::vector<MachineEntry*>& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), mLocalMachine.get()), machines.end());
    }
    // The layout file carries the dock layer's part only while the dock layer exists.
    if (mImGui) mImGui->SaveLayoutFile();
    mDock.reset();
    for (int index : {Window_Logs, Window_Console, Window_Debugger}) SetRegistryWindowDrawer(index, nullptr);
    if (GetLogger() == mLogger.get()) SetLogger(nullptr);
    if (GetUndoController() == mUndo.get()) SetUndoController(nullptr);
    ObjectModelHooks& hooks = GetObjectModelHooks();
    hooks.setApplicationFrameRate = nullptr;
    hooks.setVerticalSyncMode = nullptr;
    hooks.setFrameRateLimiting = nullptr;
    if (GetFileWatcher() == mFileWatcher.get()) SetFileWatcher(nullptr);
    if (GetProjectManager() == mProjectManager.get()) SetProjectManager(nullptr);
    if (GetProjectSettings() == mProjectSettings.get()) SetProjectSettings(nullptr);
    if (gApp == this) gApp = nullptr;
}

void Vorexa4App::setup()
{
    mVersion = ParseBuildDescription(BuildDescription());
    mConsole = std::make_unique<VXConsole>();
    OpenConsoleLog(*mConsole, ConsoleTitleText(mVersion));
    // No priority class, foreground permission or timer resolution to take on Linux: the
    // run loop's pacing already sleeps with sub-millisecond precision.
    gApp = this;
    SetupApplication();
    mRestController = std::make_unique<RestController>();
    ComputeProjectionStudyLimit();
    CheckFreeDiskSpace();

    // Window placement from the stored geometry, then the full-screen rule.
    PreferencesStore& store = GetPreferencesStore();
    store.Open();
    std::string geometry;
    bool fullScreen = true, collapseUndocked = true;
    store.ReadValue("WorkspaceWindow", geometry);
    store.ReadBool("FullScreen", fullScreen);
    store.ReadBool("CollapseUndocked", collapseUndocked);
    store.Close();
    int x = -1, y = -1;
    if (geometry != "DESKTOP")
    {
        const std::size_t semi = geometry.find(';');
        if (semi != std::string::npos && geometry.find(';', semi + 1) == std::string::npos)
        {
            const std::string position = geometry.substr(0, semi);
            const std::size_t comma = position.find(',');
            if (comma != std::string::npos && position.find(',', comma + 1) == std::string::npos)
            {
                x = std::atoi(position.substr(0, comma).c_str());
                y = std::atoi(position.substr(comma + 1).c_str());
            }
        }
    }
    // The -window option's position replaces the stored one; its size replaces the full-screen rule.
    if (mLaunch.windowX != -32768)
    {
        x = mLaunch.windowX;
        y = mLaunch.windowY;
    }
    if (mMainWindow && !isHeadless())
    {
        if (x != -1) mMainWindow->SetPos(x, y);
        if (mLaunch.windowWidth != -32768)
            mMainWindow->SetSize(mLaunch.windowWidth, mLaunch.windowHeight);
        else
            mMainWindow->SetFullScreen(fullScreen);
    }
    CheckColourDepth();
    if (GetUndoController() && !InTransaction()) GetUndoController()->TakeObjectCountSnapshot();
}

void Vorexa4App::ComputeProjectionStudyLimit()
{
    mProjectionStudyLimit = 16;
    if (!getWindow()) return;
    while (glGetError() != GL_NO_ERROR) {}
    GLint vertexOutputs = 0, fragmentInputs = 0;
    GLfloat vertexUniforms = 0.0f;
    glGetIntegerv(GL_MAX_VERTEX_OUTPUT_COMPONENTS, &vertexOutputs);
    if (glGetError() != GL_NO_ERROR) return;
    glGetIntegerv(GL_MAX_FRAGMENT_INPUT_COMPONENTS, &fragmentInputs);
    if (glGetError() != GL_NO_ERROR) return;
    glGetFloatv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &vertexUniforms);
    if (glGetError() != GL_NO_ERROR) return;
    mProjectionStudyLimit = ProjectionStudyLimit(vertexOutputs, fragmentInputs, static_cast<int>(vertexUniforms));
}

int ProjectionStudyLimit(int vertexOutputComponents, int fragmentInputComponents, int vertexUniformComponents)
{
    const int a = std::min(vertexOutputComponents, fragmentInputComponents) - 24;
    const int b = (vertexUniformComponents - 96) / 32;
    return std::min(b, a / 4);
}

void Vorexa4App::CheckFreeDiskSpace()
{
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(std::filesystem::current_path(error), error);
    if (error) return;
    const unsigned freeMiB = static_cast<unsigned>(space.available >> 20);
    if (mLaunch.remoteSupport) LogMessage("Disc space", LogLevel_Info, "Free: %uMB", freeMiB);
    if (freeMiB >= 1000) return;
    LogMessage("Disc space", LogLevel_Warning, "It is recommended to increase free space to ensure normal performance.");
    // The dialog waits for the user only when the start shows the welcome window; a start-up
    // project (command line, QA run, -secondary, -most_recent) goes ahead unasked.
    if (mProjectManager && mProjectManager->startupDialogState == 1) mProjectManager->diskSpaceWarning = true;
}

void Vorexa4App::CheckColourDepth()
{
    vxapp::AppWindow* window = getWindow();
    if (!window || getSettings().renderer.colourBitsPerChannel != 10) return;
    if (window->GetDefaultFramebufferRedBits() == 10) return;
    SetPreferenceBool("HdrMode", false);
    LogMessage("10Bit", LogLevel_Warning, "10Bit not supported. Fallback to 8Bit.");
}

void Vorexa4App::SetupApplication()
{
    StepRecorder& s = mStartupSteps;
    s.Run("seed and default textures", [] { std::srand(static_cast<unsigned>(std::time(nullptr))); });
    s.Run("preferences store and UI scale", [this] {
        PreferencesStore& store = GetPreferencesStore();
        store.Open();
        std::string scale = "1.0";
        store.ReadValue("DPIScale", scale);
        store.Close();
        mUiScale = static_cast<float>(std::strtod(scale.c_str(), nullptr));
        if (mUiScale <= 0.0f) mUiScale = 1.0f;
    });
    s.Run("Dear ImGui", [this] {
        mImGui = std::make_unique<MainWindowImGui>();
        mDock = std::make_unique<DockLayer>(mImGui->Context());
        ImGui::GetStyle().ScaleAllSizes(mUiScale);
        if (vxapp::AppWindow* window = getWindow())
        {
            mImGui->Attach(*window);
            GLint maxTextureSize = 0;
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
            SetMaxTextureSize(maxTextureSize);
        }
        // Before the first frame: the fonts it loads are uploaded by the first NewFrame.
        InitUiStyle(mUiScale);
    });
    s.Mark("statistics overlay context");
    s.Run("vocabulary, window registry, logger, QA", [this] {
        BuildVocabularyTables();
        BuildWindowRegistry();
        RegisterWindowBodies();
        // The log header carries the machine summary: gathered once, with this context's
        // renderer, by the first log file's header.
        SystemSummarySources sources;
        if (getWindow()) sources.glRenderer = GlString(GL_RENDERER);
        SetSystemSummarySources(sources);
        GetAppHooks().systemSummary = [] { return ToLogHeaderSummary(GetSystemSummary()); };
        mLogger = std::make_unique<Logger>();
        SetLogger(mLogger.get());
        mQaRecorder = std::make_unique<QARecorder>();
        mQaTestRunner = std::make_unique<QATestRunner>();
    });
    s.Run("launch arguments", [this] {
        const std::vector<std::string>& args = getSettings().arguments;
        LogMessage("Application", LogLevel_Info, "Launched from: \"%s\"", vxplatform::ExecutableFolder().string().c_str());
        if (args.size() > 1)
        {
            std::string joined;
            for (std::size_t i = 1; i < args.size(); ++i) joined += (i > 1 ? " " : "") + args[i];
            LogMessage("Arguments", LogLevel_Info, "Command line launch arguments: \"%s\"", joined.c_str());
        }
        mLaunch.uiScale = mUiScale;
        if (args.size() > 1) ParseLaunchArguments(mLaunch, std::vector<std::string>(args.begin() + 1, args.end()));
        mUiScale = mLaunch.uiScale;
    });
    s.Run("options file", [this] {
        // Its options come after the command line's, so a value given in both ends with its.
        mProjectFlags = ReadOptionsFile(mLaunch, OptionsFolder());
        mUiScale = mLaunch.uiScale;
        ApplyProcessSwitches(mLaunch);
    });
    s.Run("omitted devices", [this] {
        if (mLaunch.omittedDeviceFamilies != 0)
            LogMessage("Arguments", LogLevel_Info, "Ignoring devices: %d", static_cast<int>(mLaunch.omittedDeviceFamilies));
    });
    s.Run("audio context", [this] {
        LogMessage("Arguments", LogLevel_Info, mLaunch.asioAudio ? "Audio context: PortAudio" : "Audio context: PulseAudio");
    });
    s.Run("global object", [this] {
        CreateGlobalObject();
        ObjectModelHooks& hooks = GetObjectModelHooks();
        hooks.setApplicationFrameRate = [this](float fps) { setFrameRate(fps); };
        hooks.setVerticalSyncMode = [this](int mode) { setVSyncMode(mode); };
        hooks.setFrameRateLimiting = [this](bool on) { on ? enableFrameRateLimit() : disableFrameRateLimit(); };
    });
    s.Run("scene root", [this] {
        mSceneRoot = std::make_unique<SceneRoot>();
        SetSceneRoot(mSceneRoot.get());
    });
    s.Mark("forget window geometry");
    s.Run("window title", [this] { UpdateWindowTitle(); });
    s.Run("front-panel display holder", [this] { mLcdDisplay = std::make_unique<LCDDisplayController>(); });
    s.Run("run-data publisher", [this] {
        // The thread reads only the run loop's atomic frame number and the snapshot it is handed.
        mRunData = std::make_unique<RunDataPublisher>([this] { return static_cast<int64_t>(getFrameNumber()); },
                                                      mRunDataBlockName);
        mRunData->CreateBlock();
    });
    s.Mark("node catalogue");
    s.Mark("add-node menu state");
    s.Mark("project flags");
    s.Run("default fixture file", [] { CreateDefaultFixtureFile(vxplatform::ProgramDataFolder()); });
    s.Mark("static tables");
    s.Run("controllers", [this] { CreateControllers(); });
    s.Mark("expression parser");
    s.Mark("crash reporter");
    s.Run("preferences", [this] {
        StartupPreferenceContext context;
        context.clusterFlag = mLaunch.cluster;
        context.remoteSupport = mLaunch.remoteSupport;
        LoadPreferences(mPreferences, context);
        mDeviceUpdateRate = mPreferences.realtimeFrequency;
    });
    s.Mark("front-panel display");
    s.Run("launch modes", [this] {
        if (mLaunch.remoteSupport) LogMessage("Mode", LogLevel_Info, "Launched with \"%s\"", "Remote support mode");
        if (mLaunch.earlyAccess) LogMessage("Mode", LogLevel_Info, "Launched with \"%s\"", "Early Access features");
    });
    s.Mark("cache on Shift");
    s.Mark("QA author");
    s.Run("start project", [this] { mProjectManager->OpenStartProject(); });
    s.Mark("stage viewport camera");
    s.Mark("admin settings");
    s.Run("workspace restore", [] { GetWorkspaceManager().RestoreAtStartup(); });
    s.Run("frame-sync mode", [this] { setFrameSyncMode(0); });
    s.Run("project frame rate and vertical sync", [this] {
        VXDummyObject* global = GlobalObject();
        if (global && global->FindProperty(19) && global->FindProperty(20))
        {
            global->OnPropertyChanged(19);
            global->OnPropertyChanged(20);
        }
        else
        {
            // No project settings yet: the project defaults, 60/1 limited, vertical sync off.
            setFrameRate(60.0f);
            enableFrameRateLimit();
            setVSyncMode(0);
        }
    });
    s.Run("main window", [this] { mMainWindow = getWindow(); });
    s.Run("main window handlers", [this] {
        mConnections.emplace_back(getSignalFrameEnd().connect([this] { RecordFrameTimings(); }));
        if (!mMainWindow) return;
        mConnections.emplace_back(mMainWindow->GetSignalFocus().connect([this](bool f) { OnMainWindowFocus(f); }));
        mConnections.emplace_back(mMainWindow->GetSignalMove().connect([this] { OnMainWindowMoved(); }));
        mConnections.emplace_back(mMainWindow->GetSignalVSync().connect([this](int v) { OnVSyncChanged(v); }));
    });
    bool startupProject = false;
    s.Run("start-up project", [&] {
        if (mLaunch.projectFile.empty()) return;
        mProjectManager->startupProjectPath = mLaunch.projectFile;
        mProjectManager->openedFromCommandLine = true;
        startupProject = true;
    });
    // A named QA file that is missing is reported and forgotten; the start goes on.
    auto checkQaFile = [&](std::string& file) {
        if (file.empty()) return;
        std::error_code error;
        if (std::filesystem::exists(file, error))
            startupProject = true;
        else
        {
            LogMessage("QA", LogLevel_Error, "\"%s\" does not exist", file.c_str());
            file.clear();
        }
    };
    s.Run("QA test run", [&] { checkQaFile(mLaunch.testRunFile); });
    s.Run("QA macro", [&] { checkQaFile(mLaunch.macroFile); });
    s.Run("secondary or most recent", [&] {
        if (mLaunch.secondary || mLaunch.mostRecentRequest) startupProject = true;
    });
    s.Run("welcome window", [&] {
        if (!startupProject) mProjectManager->startupDialogState = 1;
    });
}

void Vorexa4App::CreateControllers()
{
    StepRecorder& s = mStartupSteps;
    s.Mark("clipboard text");
    s.Mark("debugger text buffer");
    s.Mark("console window list");
    s.Mark("file-dialog record");
    s.Run("UndoController", [this] {
        mUndo = std::make_unique<UndoController>();
        SetUndoController(mUndo.get());
    });
    s.Run("TimelineManager", [this] { mTimelines = std::make_unique<TimelineManager>(); });
    s.Run("NotchHost", [this] { mNotch = std::make_unique<NotchHost>(); });
    s.Mark("latency measurement record");
    s.Run("VVariableList", [this] { mVariables = std::make_unique<VVariableList>(); });
    s.Run("DeviceController", [this] {
        mDevices = std::make_unique<DeviceController>();
        mLocalMachine = std::make_unique<LocalMachineEntry>();
        std::vector<MachineEntry*>& machines = MachineEntryList();
        machines.insert(machines.begin(), mLocalMachine.get());
    });
    s.Run("VorsyncController", [this] { mVorsync = std::make_unique<VorsyncController>(); });
    s.Run("VideoOutputController", [this] { mOutputs = std::make_unique<VideoOutputController>(); });
    s.Run("VornetController", [this] {
        mVornet = std::make_unique<VornetController>();
        // Only -secondary sets both flags: the machine starts as a follower, not announced.
        mLocalMachine->SetRole(mLaunch.secondary && mLaunch.cluster ? MachineRole_Secondary : MachineRole_Primary);
    });
    s.Run("Prime camera discovery", [this] { mPrimeDiscovery = std::make_unique<CameraDiscovery>(); });
    s.Run("SICK camera discovery", [this] { mSickDiscovery = std::make_unique<CameraDiscovery>(); });
    s.Mark("device-source refresh");
    s.Run("PerformanceMonitor", [this] {
        PerformanceMonitorSources sources;
        if (getWindow())
        {
            sources.glVendor = GlString(GL_VENDOR);
            sources.glVersion = GlString(GL_VERSION);
        }
        mPerformance = std::make_unique<PerformanceMonitor>(sources);
        RegisterPerformanceWindow();
    });
    s.Run("ProjectSettings", [this] {
        mProjectSettings = std::make_unique<ProjectSettings>();
        SetProjectSettings(mProjectSettings.get());
    });
    s.Run("ProjectManager", [this] {
        mProjectManager = std::make_unique<ProjectManager>();
        SetProjectManager(mProjectManager.get());
        // Carried out once by the project manager's start-up.
        mProjectManager->clearCacheOption = mLaunch.clearCacheRequest;
        mProjectManager->mostRecentOption = mLaunch.mostRecentRequest;
        // An untitled project's first save asks for its file in the system's save dialog.
        mProjectManager->hooks.showSaveAsDialog = [pm = mProjectManager.get()] { return pm->ShowSaveAsProjectDialog(); };
    });
    s.Run("FileWatcher", [this] {
        mFileWatcher = std::make_unique<FileWatcher>();
        SetFileWatcher(mFileWatcher.get());
        // The project manager binds the watcher and its sections once both exist.
        RegisterAssetClasses();
        mProjectManager->Startup();
    });
    s.Mark("autosave record");
    s.Run("WorkspaceManager", [] { GetWorkspaceManager().SetFolderToProgramData(); });
    s.Run("TransformGizmo", [this] { mGizmo = std::make_unique<TransformGizmo>(); });
    s.Run("WebServices", [this] { mWebServices = std::make_unique<WebServices>(); });
    s.Run("ObjectsWindow", [this] { mObjectsWindow = std::make_unique<ObjectsWindow>(); });
    s.Mark("drag state");
    s.Mark("drag-and-drop payload");
    s.Run("ProjectionStudyController", [this] { mProjectionStudy = std::make_unique<ProjectionStudyController>(); });
    s.Mark("viewport pick mode");
    s.Run("OkulController", [this] { mOkul = std::make_unique<OkulController>(); });
    s.Run("OKULControllerV2", [this] { mOkulV2 = std::make_unique<OKULControllerV2>(); });
    s.Run("LensCalibrator", [this] { mLensCalibrator = std::make_unique<LensCalibrator>(); });
    s.Run("DMXController", [this] { mDmx = std::make_unique<DMXController>(); });
    s.Mark("layer connections table");
    s.Run("BlendController", [this] { mBlend = std::make_unique<BlendController>(); });
    s.Run("CanvasController", [this] { mCanvases = std::make_unique<CanvasController>(); });
    s.Mark("keyboard state");
    s.Mark("help and quick-tips state");
    s.Run("OSCController", [this] { mOsc = std::make_unique<OSCController>(); });
    s.Run("MIDIController", [this] { mMidi = std::make_unique<MIDIController>(); });
    s.Run("PJLinkController", [this] { mPjLink = std::make_unique<PJLinkController>(); });
    s.Mark("NvAPI flag");
    s.Run("UnrealEngineBridge", [this] { mUnreal = std::make_unique<UnrealEngineBridge>(); });
    s.Run("random seed", [] {
        const uint32_t seed = DrawSeed();
        std::srand(seed);
        gRandom.seed(seed);
    });
    s.Run("floating-window request", [this] {
        mViewportMode = std::make_unique<ViewportMode>();
        ConnectWindowArrangement(GetWindowController());
    });
}

void Vorexa4App::update()
{
    StepRecorder& s = mUpdateSteps;
    // The orders of the first frames are kept for inspection; later frames run the same steps.
    s.SetRecording(getElapsedFrames() < 8);

    // While the Performance window is open, groups of steps are timed into profiler slots.
    using Clock = PerformanceMonitor::Clock;
    const WindowRegistryEntry* performanceEntry = RegistryEntry(Window_Performance);
    const bool timing = mPerformance && performanceEntry && performanceEntry->window && performanceEntry->window->open;
    std::array<Clock::duration, PerformanceMonitor::SlotCount> spent{};
    auto step = [&](const char* name, int slot, auto&& body) {
        if (!timing)
        {
            s.Run(name, body);
            return;
        }
        const Clock::time_point start = Clock::now();
        s.Run(name, body);
        spent[slot] += Clock::now() - start;
    };
    constexpr int features = PerformanceMonitor::Slot_Features;
    constexpr int devices = PerformanceMonitor::Slot_Devices;

    s.Run("Vorsync frame", [this] { mVorsync->TakeFrame(); });
    s.Run("WebUI switch", [this] { mRestController->UpdateWebUiSwitch(); });
    step("WebUI stopped server", features, [this] { mRestController->JoinStoppedServer(); });
    step("timelines", features, [this] { mTimelines->Update(); });
    step("Unreal timecode", features, [this] { mUnreal->WriteTimecodeAndTimestep(); });
    step("genlock wait", features, [this] { mDevices->GenlockWait(); });
    step("finished file dialog", features, [] { CollectFileDialogResult(); });
    step("stage frame start", features, [this] { mSceneRoot->BeginFrame(); });
    step("performance monitor", features, [this] { mPerformance->Update(ImGui::GetIO().Framerate); });
    mDeviceFrame = ++mDeviceFrameCounter > mDeviceUpdateRate;
    if (mDeviceFrame) mDeviceFrameCounter = 0;
    if (mDeviceFrame)
        step("device frame", devices, [this] {
            mVornet->UpdateMachineConnections();
            mDevices->UpdateDeviceFrame();
        });
    step("Unreal link", features, [this] { mUnreal->Update(); });
    step("stage name list", features, [] {});
    step("device removals and health", features, [this] { mDevices->DeferredRemovals(); });
    step("cluster takeover", features, [this] { mVornet->CheckTakeover(); });
    step("Vorsync invite", features, [this] { mVorsync->InviteMembers(); });
    step("projection study", features, [this] { mProjectionStudy->Update(); });
    step("project manager", features, [this] {
        mProjectManager->Update();
        mProjectManager->ProcessOpenRequests();
    });
    step("Okul", features, [this] { mOkul->Update(); });
    step("Okul 2.0", features, [this] { mOkulV2->Update(); });
    step("camera discovery", features, [this] {
        mPrimeDiscovery->CollectFinished();
        mSickDiscovery->CollectFinished();
    });
    step("web services", features, [this] { mWebServices->Update(); });
    step("collection references", features, [this] { mSceneRoot->ResolveCollectionReferences(); });
    step("context menu flags", features, [] {});
    step("3D model loads", features, [] {});
    step("transform gizmo", features, [this] { mGizmo->Update(); });
    step("PJLink", features, [this] { mPjLink->Update(); });
    if (mDeviceFrame) step("device updates", devices, [this] { mDevices->UpdateDevices(); });
    step("OSC and bindings", features, [this] { mOsc->Update(); });
    step("variables and layers", PerformanceMonitor::Slot_Timeline, [this] { mVariables->Update(); });
    step("canvases and stage transforms", PerformanceMonitor::Slot_Viewport, [this] {
        mCanvases->Update(true);
        mCanvases->Update(false);
        mSceneRoot->UpdateTransforms();
    });
    step("DMX", PerformanceMonitor::Slot_Dmx, [this] { mDmx->Update(); });
    step("autoblend", features, [this] { mBlend->Update(); });
    if (mDeviceFrame) step("late device updates", devices, [this] { mDevices->UpdateLateDevices(); });
    step("device removals in progress", devices, [this] { mDevices->ProcessRemovals(); });
    step("output windows", PerformanceMonitor::Slot_OutputMaps, [this] { mOutputs->UpdateOutputWindows(); });
    step("logger tick", features, [this] { mLogger->Tick(); });
    step("run-data publisher", features, [this] { PollRunData(); });
    step("live edits", features, [this] { mUndo->SendLiveEdits(); });
    step("Unreal stop request", features, [this] { mUnreal->StopIfRequested(); });
    step("latency measurement", features, [] {});
    step("playback statistics", features, [this] { mTimelines->UpdatePlaybackStatistics(); });
    step("lens calibration", features, [this] { mLensCalibrator->Update(); });
    step("automatic backup", features, [] {});
    step("viewport mode", PerformanceMonitor::Slot_KeyInput, [this] { mViewportMode->Update(); });
    s.Mark("file watcher");           // unless a follower or paused
    s.Run("QA", [this] { mQaTestRunner->Update(); });

    if (timing)
        for (int slot = PerformanceMonitor::Slot_OutputMaps; slot <= PerformanceMonitor::Slot_KeyInput; ++slot)
            mPerformance->AddSlotTime(slot, spent[slot]);
}

void Vorexa4App::draw(int windowIndex)
{
    if (windowIndex != 0 || !mMainWindow) return; // output windows: drawn by their outputs
    const double now = getElapsedSeconds();
    const float delta = mLastFrameTime > 0.0 ? static_cast<float>(now - mLastFrameTime) : 1.0f / 60.0f;
    mLastFrameTime = now;
    glBindFramebuffer(GL_FRAMEBUFFER, mMainWindow->GetDefaultFramebuffer());
    glViewport(0, 0, mMainWindow->GetWidth(), mMainWindow->GetHeight());
    glClearColor(0.08f, 0.08f, 0.09f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!mImGui || mShutDown || !mImGui->NewFrame(delta)) return;
    DrawMainWindow();
    mImGui->Render();
    glBindFramebuffer(GL_FRAMEBUFFER, mMainWindow->GetDefaultFramebuffer());
    if (mShutDown) mImGui->Shutdown();
}

void Vorexa4App::DrawMainWindow()
{
    if (!mImGui || !mImGui->InFrame()) return;
    // One keyboard snapshot for the frame, before any window reads it.
    UpdateKeyboardState();
    // The tool windows' draw time is measured only while the Performance window shows it.
    const WindowRegistryEntry* performance = RegistryEntry(Window_Performance);
    const bool timed = mPerformance && performance && performance->window && performance->window->open;
    const auto start = std::chrono::steady_clock::now();
    DrawMainDockSpace();
    if (timed) mPerformance->AddSlotTime(PerformanceMonitor::Slot_DrawWindows, std::chrono::steady_clock::now() - start);
    // Over the tool windows: the project manager's notification box, busy popup and dialogs.
    if (mProjectManager) mProjectManager->DrawDialogs();
    if (mQuitRequested && !mShutDown) Shutdown();
}

void Vorexa4App::DrawMainDockSpace()
{
    ServeWindowFocusRequest();
    DrawMainMenuBar();
    mDock->MainDockSpace();
    // Every open tool window, docked where the workspace put it; the windows of subsystems that
    // have no body yet open empty under their title.
    DrawRegistryWindows();
    DrawStatusLine();
}

void Vorexa4App::DrawMainMenuBar()
{
    if (ImGui::BeginMainMenuBar())
    {
        if (ImGui::BeginMenu("File"))
        {
            ProjectManager* pm = mProjectManager.get();
            if (ImGui::MenuItem("Open project...", nullptr, false, pm && !pm->IsLoading())) pm->ShowOpenProjectDialog();
            if (ImGui::MenuItem("Save project", nullptr, false, pm && !pm->IsLoading())) pm->SaveProject(true);
            ImGui::Separator();
            // Quitting asks the project manager first, like closing the main window.
            if (ImGui::MenuItem("Quit")) pm ? pm->RequestClose() : RequestQuit();
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("Window"))
        {
            for (int i = 0; i < kWindowCount; ++i)
            {
                WindowRegistryEntry* entry = RegistryEntry(i);
                if (!entry || !entry->window) continue;
                // A window opened here comes to the front, also as a tab behind others.
                if (ImGui::MenuItem(entry->displayName.c_str(), nullptr, &entry->window->open) && entry->window->open)
                    RequestWindowFocus(entry->title);
            }
            ImGui::EndMenu();
        }
        ImGui::EndMainMenuBar();
    }
    DrawClosingQuestions();
}

void Vorexa4App::DrawClosingQuestions()
{
    ProjectManager* pm = mProjectManager.get();
    if (!pm) return;
    // Unsaved changes are asked about; without any the close goes straight to the exit flow,
    // which ends in the quit once the project manager has let go of the project.
    pm->DrawSaveChangesPopup();
    if (pm->closeRequested && !pm->askSaveChanges)
    {
        pm->closeRequested = false;
        pm->RequestExit();
    }
    if (pm->exitRequest == 1) RequestQuit();
}

void Vorexa4App::RegisterWindowBodies()
{
    SetRegistryWindowDrawer(Window_Logs, [this] {
        if (mLogger) mLogger->DrawLogWindow();
    });
    SetRegistryWindowDrawer(Window_Console, [] { GetConsoleWindow().Draw(); });
    SetRegistryWindowDrawer(Window_Debugger, [] {
        if (DebuggerLogRecord* log = DebuggerLog()) DrawDebuggerWindow(*log);
    });
}

void Vorexa4App::DrawStatusLine()
{
    const float height = ImGui::GetFrameHeight();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_MenuBar;
    if (ImGui::BeginViewportSideBar("##StatusLine", ImGui::GetMainViewport(), ImGuiDir_Down, height, flags))
    {
        if (ImGui::BeginMenuBar())
        {
            const std::string text = mLogger ? mLogger->StatusText() : std::string();
            ImGui::PushStyleColor(ImGuiCol_Text, StatusLineColour(mLogger ? mLogger->StatusColour() : 1));
            ImGui::TextUnformatted(text.empty() ? "Ready" : text.c_str());
            ImGui::PopStyleColor();
            if (mVSyncTextWidth < 0.0f) mVSyncTextWidth = ImGui::CalcTextSize(mVSyncText.c_str()).x;
            ImGui::SameLine(ImGui::GetWindowWidth() - mVSyncTextWidth - ImGui::GetStyle().WindowPadding.x);
            ImGui::TextUnformatted(mVSyncText.c_str());
            ImGui::EndMenuBar();
        }
    }
    ImGui::End();
}

void Vorexa4App::UpdateWindowTitle()
{
    vxapp::AppWindow* window = getWindow();
    if (!window) return;
    window->SetName("Main");
    window->SetTitle(WindowTitleText(mVersion));
    window->SetInterceptClose(true);
    mConnections.emplace_back(window->GetSignalCloseRequest().connect([this] { OnMainWindowCloseRequest(); }));
    mConnections.emplace_back(window->GetSignalPostDraw().connect([this] { FrameHousekeeping(); }));
}

void Vorexa4App::postDraw()
{
    if (mVorsync && !mShutDown) mVorsync->SendFrame();
}

void Vorexa4App::resize()
{
    vxapp::AppWindow* window = getWindow();
    if (!window) return;
    for (const vxapp::DisplayInfo& display : getDisplays())
    {
        if (display.x == window->GetPosX() && display.y == window->GetPosY() &&
            display.width == window->GetWidth() && display.height == window->GetHeight())
        {
            if (!window->IsFullScreen()) window->SetFullScreen(true);
            break;
        }
    }
}

void Vorexa4App::fileDrop(const vxapp::FileDropEvent& event)
{
    if (!mProjectManager) return;
    // The drop point is relative to the stage viewport, which starts at the window's origin
    // until the viewport places itself.
    const FileDropResult result = RouteFileDrop(*mProjectManager, event.files);
    if (result.accepted)
    {
        mDropPointX = static_cast<float>(event.x);
        mDropPointY = static_cast<float>(event.y);
    }
}

void Vorexa4App::OnMainWindowFocus(bool focused)
{
    LogMessage("Vorexa", LogLevel_Info, focused ? "Focus gained (GUI)" : "Focus lost (GUI)");
}

void Vorexa4App::OnVSyncChanged(int state)
{
    mVSyncText = state ? " VSync=ON " : " VSync=OFF ";
    mVSyncTextWidth = -1.0f; // measured in the current font at the next draw
}

void Vorexa4App::OnMainWindowMoved()
{
    mMainWindowDisplayIndex = -1;
    if (!mMainWindow) return;
    const std::vector<vxapp::DisplayInfo> displays = getDisplays();
    for (std::size_t i = 0; i < displays.size(); ++i)
    {
        const vxapp::DisplayInfo& d = displays[i];
        if (mMainWindow->GetPosX() >= d.x && mMainWindow->GetPosX() < d.x + d.width &&
            mMainWindow->GetPosY() >= d.y && mMainWindow->GetPosY() < d.y + d.height)
        {
            mMainWindowDisplayIndex = static_cast<int>(i);
            return;
        }
    }
}

void Vorexa4App::OnMainWindowCloseRequest()
{
    // The project manager decides: it flushes the log and closes the welcome window or raises
    // its closing questions. The window stays open; only the quit request ends the process.
    if (mProjectManager)
        mProjectManager->RequestClose();
    else if (mLogger)
        mLogger->FlushToFile();
}

void Vorexa4App::RecordFrameTimings()
{
    if (!mPerformance) return;
    const vxapp::LoopTimes times = getLoopTimes();
    using us = std::chrono::microseconds;
    mPerformance->RecordFrameTimings(us(times.updateUs), us(times.drawUs), us(times.sleepUs), us(times.budgetUs),
                                     getFrameRate());
}

void Vorexa4App::PollRunData()
{
    if (!mRunData) return;
    std::vector<RunStatusDisplay> displays;
    for (const vxapp::DisplayInfo& d : getDisplays())
        displays.push_back({d.x, d.y, d.x + d.width, d.y + d.height});
    mRunData->Poll(CaptureRunStatus(ProjectManager::CurrentPath().string(), mPreferences.clusterEnabled,
                                    std::move(displays)));
}

void Vorexa4App::RegisterPerformanceWindow()
{
    SetRegistryWindowDrawer(Window_Performance, [this] {
        if (!mPerformance) return;
        PerformanceWindowInputs inputs;
        if (mProjectSettings)
        {
            inputs.frameRateNumerator = mProjectSettings->frameRateNum.current;
            inputs.frameRateDenominator = mProjectSettings->frameRateDen.current;
        }
        if (mSceneRoot)
        {
            inputs.assets = static_cast<int>(mSceneRoot->DispersedAssets.Size() + mSceneRoot->RepositoryAssets.Size());
            inputs.viewportObjects = static_cast<int>(mSceneRoot->ActorCollection.Size());
            inputs.deviceNodes = static_cast<int>(mSceneRoot->DeviceNodeCollection.Size());
        }
        inputs.summary = GetSystemSummary();
        DrawPerformanceWindowContents(*mPerformance, inputs);
    });
}

void Vorexa4App::FrameHousekeeping()
{
    if (mOutputs && !mShutDown && !InTransaction()) mOutputs->RemoveMarkedOutputs();
    if (mShutDown) return;
    // Between frames: a workspace switch loads its layout before the next frame begins.
    GetWorkspaceManager().FrameStep();
    ArrangeFloatingWindows(GetWindowController(), mDock.get());
}

void Vorexa4App::shutdown()
{
    if (!mShutDown) Shutdown();
}

void Vorexa4App::Shutdown()
{
    if (mShutDown) return;
    mShutDown = true;
    StepRecorder& s = mShutdownSteps;
    s.Run("front-panel display", [this] { mLcdDisplay->Close(); });
    s.Run("performance monitor", [this] {
        // The sampler thread is woken and joined.
        if (mPerformance) mPerformance->Stop();
    });
    s.Run("run-data publisher", [this] {
        // Woken from its wait and joined; the block keeps the last record until the process ends.
        if (mRunData) mRunData->Stop();
    });
    s.Run("DMX reset", [this] { mDmx->Reset(false); });
    s.Mark("autosave folder");
    s.Run("Vornet stop", [this] { mVornet->Stop(); });
    s.Run("Vorsync stop", [this] { mVorsync->Stop(); });
    s.Run("projection study", [this] { mProjectionStudy->Clear(); });
    s.Mark("calibration cameras");
    s.Run("devices off", [this] { mDevices->DisableAll(); });
    s.Run("cluster connections", [this] { mVornet->DisconnectAll(); });
    s.Run("remove devices", [this] { mDevices->RemoveAllDevices(); });
    s.Run("WebUI stop", [this] { mRestController->StopWebUi(); });
    s.Run("camera discovery", [this] {
        mPrimeDiscovery->Clear();
        mSickDiscovery->Clear();
    });
    s.Run("video outputs", [this] { mOutputs->RemoveAllOutputs(); });
    s.Run("Unreal process", [this] { mUnreal->KillProcess(); });
    s.Run("workspace", [] { GetWorkspaceManager().SaveCurrentWorkspace(); });
    s.Run("main window geometry", [this] {
        // A headless run's offscreen window is not the user's window: its place is not kept.
        if (!mMainWindow || isHeadless()) return;
        MainWindowGeometry g;
        g.x = mMainWindow->GetPosX();
        g.y = mMainWindow->GetPosY();
        g.w = mMainWindow->GetWidth();
        g.h = mMainWindow->GetHeight();
        g.framed = !mMainWindow->IsFullScreen();
        const std::vector<vxapp::DisplayInfo> displays = getDisplays();
        for (const vxapp::DisplayInfo& d : displays)
        {
            if (g.x >= d.x && g.x < d.x + d.width && g.y >= d.y && g.y < d.y + d.height)
            {
                g.desktopLeft = d.x;
                g.desktopTop = d.y;
                g.desktopRight = d.x + d.width;
                g.desktopBottom = d.y + d.height;
                break;
            }
        }
        GetWorkspaceManager().SaveMainWindowGeometry(g);
    });
    s.Run("log flush", [this] { mLogger->FlushToFile(); });
    s.Run("closing line", [this] { mLogger->WriteClosingLine(); });
    s.Run("file watcher", [this] {
        // Wakes the watcher's thread from its wait and joins it; the watch list is emptied.
        if (mFileWatcher) mFileWatcher->Stop();
    });
    s.Mark("NvAPI");
    s.Run("pause", [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    s.Mark("sockets");
    s.Mark("start-up tables");
    s.Run("console closing line", [] { ConsolePrint("Closing application\n"); });
    s.Run("console stop", [this] {
        mConsole->Stop();
        mConsole.reset();
    });
    s.Mark("timer resolution");
    s.Run("quit", [this] { quit(); });
}
