#include "app/Vorexa4App.h"
#include "app/MainMenuBar.h"
#include "app/EditLockOverlay.h"
#include "assets/library/AssetSections.h"
#include "core/util/ClusterLink.h"
#include "platform_app/KeyCodes.h"
#include "app/qa/QaOverlay.h"
#include "app/remote/RemoteRegistration.h"
#include "remote/lcd/FrontPanelLcd.h"
#include "app/FrontPanelFacts.h"
#include "core/util/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/TransformGizmo.h"
#include "ui/workspace/WorkspaceManager.h"
#include "app/project/ProjectSettings.h"
#include "app/project/ProjectManager.h"
#include "app/project/RecoveryCopy.h"
#include "app/AutosaveRecovery.h"
#include "app/PerformanceMonitor.h"
#include "app/DefaultFixture.h"
#include "app/FileDrop.h"
#include "app/PerformanceClusterView.h"
#include "app/PerformanceWindow.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"
#include "app/RunDataPublisher.h"
#include "app/SystemInformation.h"
#include "devices/DevicesRegistration.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/AppHooks.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "ui/WindowRegistry.h"

#include "app/MainWindowImGui.h"
#include "core/object/MasterObjectList.h"
#include "core/util/ProjectPath.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/VocabularyTables.h"
#include "core/util/ConsolePrint.h"
#include "core/util/FileDialogService.h"
#include "core/util/FileWatcher.h"
#include "core/util/FrameBudget.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/LutFileReaders.h"
#include "core/util/LutFiles.h"
#include "core/util/PlatformLogBridge.h"
#include "core/util/Preferences.h"
#include "core/util/VXConsole.h"
#include "app/CrashReporter.h"
#include "core/wiring/Registrar.h"
#include "catalogue/AddNodeMenu.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/pins/StageReferencePins.h"
#include "core/wiring/Subsystems.h"
#include "core/wiring/WiringCheck.h"
#include "app/SubsystemRegistrations.h"
#include "platform/AppFolders.h"
#include "platform_app/AppWindow.h"
#include "platform_app/ColourDepthCheck.h"
#include "platform_audio/AudioContext.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/ProjectionStudy.h"
#include "platform_app/LaunchKeyState.h"
#include "stage/SceneRoot.h"
#include "stage/StageQueries.h"
#include "stage/ViewportSettings.h"
#include "ui/StatsOverlay.h"
#include "timeline/editor/TimelineEditorRegistration.h"
#include "ui/KeyboardState.h"
#include "panels/TopStatusBar.h"
#include "ui/NumericFields.h"
#include "ui/TreeContextMenus.h"
#include "ui/UiRegistration.h"
#include "ui/UiStyle.h"
#include "ui/ToolWindowsPass.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "ui/dock/DockLayer.h"
#include "app/panels/PanelsRegistration.h"
#include "panels/settings/PreferencesWindow.h"
#include "ui/windows/VScrollableNodesWindow.h"
#include "ui/workspace/FloatingWindowArrangement.h"
#include "core/util/GlFbo.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <limits>
#include <random>
#include <thread>
#include <string_view>

namespace
{
Vorexa4App* gApp = nullptr;
// Runs one row of a fixed order through the recorder; a row with no body is recorded as a
// placeholder named with what it waits for.
template <typename Row>
void RunRow(StepRecorder& s, const Registrar& registrar, Row row)
{
    const StepRowInfo& info = RowInfo(row);
    const Registrar::RowBinding& binding = registrar.Binding(row);
    if (binding.bodies.empty())
    {
        s.Placeholder(info.name, binding.awaiting.empty() ? SubsystemName(info.owner) : binding.awaiting.c_str());
        return;
    }
    s.Run(info.name, [&] { registrar.Run(row); });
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
    // A dialog still open (or finished after the last update) is ended and its worker joined;
    // nothing is handed on any more.
    CancelFileDialog();
    SetRegistryWindowDrawer(Window_Performance, nullptr);
    SetRegistryWindowFlags(Window_Performance, 0);
    // The process-wide switches and hooks go back to their defaults with the application
    // (tests build more than one).
    ApplyProcessSwitches(LaunchOptions{});
    GetAppHooks().systemSummary = nullptr;
    GetAppHooks().applicationFrameNumber = nullptr;
    GetAppHooks().applicationElapsedSeconds = nullptr;
    // The project's objects go while the subsystems they call into still exist: left listed,
    // the next start-up in this process (a restarted shell, a test) would find the old global
    // object holding its fixed id and prune its own one away, and a project clear would reach
    // objects whose controllers are gone.
    if (vxapp::AppWindow* window = getWindow()) window->MakeContextCurrent();
    ReleaseAllObjects();
    // The subsystems unbind their seams and release their controllers, in reverse order of
    // registration.
    mRegistrar.reset();
    // GL resources shared by every drawing piece go in the main window's context, which made
    // them (without a window none were made).
    IconAtlasTexture = GrayRampTexture = WideMarkTexture = nullptr;
    if (vxapp::AppWindow* window = getWindow())
    {
        window->MakeContextCurrent();
        ReleaseDefaultTextures();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
    // The layout file carries the dock layer's part only while the dock layer exists.
    if (mImGui) mImGui->SaveLayoutFile();
    mDock.reset();
    if (GetLogger() == mLogger.get()) SetLogger(nullptr);
    ObjectModelHooks& hooks = GetObjectModelHooks();
    hooks.setApplicationFrameRate = nullptr;
    hooks.setVerticalSyncMode = nullptr;
    hooks.setFrameRateLimiting = nullptr;
    if (GetProjectManager() == mProjectManager.get())
    {
        SetProjectManager(nullptr);
        // The open project goes with the application: the next start-up in this process
        // begins without one, its log file in the program data folder.
        SetCurrentProjectPath(std::filesystem::path());
    }
    if (GetProjectSettings() == mProjectSettings.get()) SetProjectSettings(nullptr);
    if (GetAutosaveRecord() == mAutosave.get()) SetAutosaveRecord(nullptr);
    // The device update rate the preferences gave goes back to its default with them.
    DeviceUpdateRate() = 0;
    if (gApp == this) gApp = nullptr;
}

void Vorexa4App::setup()
{
    SetProgramVersion(ProgramBuildText());
    mConsole = std::make_unique<VXConsole>();
    OpenConsoleLog(*mConsole, ConsoleTitleText(ProgramVersion()));
    // No priority class, foreground permission or timer resolution to take on Linux: the
    // run loop's pacing already sleeps with sub-millisecond precision.
    gApp = this;
    SetupApplication();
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
    const bool stored = StoredWindowPosition(geometry, x, y) && x != -1;
    // The -window option's position replaces the stored one; its size replaces the full-screen
    // rule. A part the option left empty ("300 " gives the left edge alone) is not given: that
    // edge or side stays the stored or the window's own, never the "not given" mark itself,
    // which put the window off the screen or one pixel high.
    constexpr int kNotGiven = -32768;
    const LaunchOptions& o = mLaunch;
    if (mMainWindow && !isHeadless())
    {
        const bool optionPlaces = o.windowX != kNotGiven || o.windowY != kNotGiven;
        if (stored || optionPlaces)
        {
            if (!stored)
            {
                x = mMainWindow->GetPosX();
                y = mMainWindow->GetPosY();
            }
            if (o.windowX != kNotGiven) x = o.windowX;
            if (o.windowY != kNotGiven) y = o.windowY;
            mMainWindow->SetPos(x, y);
        }
        if (o.windowWidth != kNotGiven || o.windowHeight != kNotGiven)
            mMainWindow->SetSize(o.windowWidth != kNotGiven ? o.windowWidth : mMainWindow->GetWidth(),
                                 o.windowHeight != kNotGiven ? o.windowHeight : mMainWindow->GetHeight());
        else
            SetMainWindowFullScreen(fullScreen);
    }
    CheckColourDepth();
    if (GetUndoController() && !InTransaction()) GetUndoController()->TakeObjectCountSnapshot();
    // The program checks its own wiring: a seam or step whose owner is built but that nothing
    // binds is logged (nothing is logged when all are bound).
    LogWiringFaults(CheckWiring(*mRegistrar, ProgramSeams()));
}

void Vorexa4App::ComputeProjectionStudyLimit()
{
    mProjectionStudyLimit = 16;
    if (!getWindow()) return;
    DrainGlErrors();
    GLint vertexOutputs = 0, fragmentInputs = 0, textureUnits = 0;
    GLfloat vertexUniforms = 0.0f;
    glGetIntegerv(GL_MAX_VERTEX_OUTPUT_COMPONENTS, &vertexOutputs);
    if (glGetError() != GL_NO_ERROR) return;
    glGetIntegerv(GL_MAX_FRAGMENT_INPUT_COMPONENTS, &fragmentInputs);
    if (glGetError() != GL_NO_ERROR) return;
    glGetFloatv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &vertexUniforms);
    if (glGetError() != GL_NO_ERROR) return;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &textureUnits);
    if (glGetError() != GL_NO_ERROR) return;
    mProjectionStudyLimit =
        ProjectionStudyLimit(vertexOutputs, fragmentInputs, static_cast<int>(vertexUniforms), textureUnits);
    // The study program's arrays are sized by it before the program is first built.
    SetStudyProjectorLimit(mProjectionStudyLimit);
}

bool StoredWindowPosition(const std::string& text, int& x, int& y)
{
    if (text == "DESKTOP") return false;
    const std::size_t semi = text.find(';');
    if (semi == std::string::npos || text.find(';', semi + 1) != std::string::npos) return false;
    const std::string_view position = std::string_view(text).substr(0, semi);
    const std::size_t comma = position.find(',');
    if (comma == std::string_view::npos || position.find(',', comma + 1) != std::string_view::npos) return false;
    // Each a whole number of the screen's coordinates, nothing else: a number too large for one
    // (a hand-edited value) or a word would put the window nowhere anyone can see it.
    const auto number = [](std::string_view piece, int& out) {
        while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
        int value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (piece.empty() || error != std::errc() || end != piece.data() + piece.size()) return false;
        if (value < -kLargestScreenCoordinate || value > kLargestScreenCoordinate) return false;
        out = value;
        return true;
    };
    int px = 0, py = 0;
    if (!number(position.substr(0, comma), px) || !number(position.substr(comma + 1), py)) return false;
    x = px;
    y = py;
    return true;
}

int ProjectionStudyLimit(int vertexOutputComponents, int fragmentInputComponents, int vertexUniformComponents,
                         int fragmentTextureUnits)
{
    const int a = std::min(vertexOutputComponents, fragmentInputComponents) - 24;
    const int b = (vertexUniformComponents - 96) / 32;
    // The fragment stage samples two textures a projector (its shadow map and its content):
    // more projectors than half the units and the study program does not link.
    return std::min({b, a / 4, fragmentTextureUnits / 2});
}

unsigned FreeSpaceMiB(std::uintmax_t availableBytes)
{
    const std::uintmax_t mib = availableBytes >> 20;
    return mib > std::numeric_limits<unsigned>::max() ? std::numeric_limits<unsigned>::max()
                                                      : static_cast<unsigned>(mib);
}

void Vorexa4App::CheckFreeDiskSpace()
{
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(std::filesystem::current_path(error), error);
    if (error) return;
    const unsigned freeMiB = FreeSpaceMiB(space.available);
    if (mLaunch.remoteSupport) LogMessage("Disc space", LogLevel_Info, "Free: %uMB", freeMiB);
    if (freeMiB >= kLowDiskSpaceMiB) return;
    LogMessage("Disc space", LogLevel_Warning, "It is recommended to increase free space to ensure normal performance.");
    // The dialog waits for the user only on a start without a project to open (the one that
    // shows the welcome window); a start-up project (command line, QA run, -secondary,
    // -most_recent) goes ahead unasked.
    if (mProjectManager && mStartsWithoutProject) mProjectManager->diskSpaceWarning = true;
}

void Vorexa4App::CheckColourDepth()
{
    // The process-wide depths drop to 8 with the log line; the next start asks for 8 bits.
    vxapp::AppWindow* window = getWindow();
    if (window && !vxapp::CheckColourDepth(*window)) SetPreferenceBool("HdrMode", false);
}

void Vorexa4App::SetupApplication()
{
    StepRecorder& s = mStartupSteps;
    s.Run("seed and default textures", [this] {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        // The textures need the main window's GL context; without a window there is none.
        if (!getWindow()) return;
        CreateDefaultTextures();
        // The user interface draws these three by texture id.
        const auto id = [](const GlTextureRef& texture) {
            return texture ? reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture->GetId())) : nullptr;
        };
        const DefaultTextureSet& textures = DefaultTextures();
        IconAtlasTexture = id(textures.IconAtlasTexture);
        GrayRampTexture = id(textures.GrayRampTexture);
        WideMarkTexture = id(textures.WideMarkTexture);
    });
    s.Run("preferences store and UI scale", [this] {
        PreferencesStore& store = GetPreferencesStore();
        store.Open();
        std::string scale = "1.0";
        store.ReadValue("DPIScale", scale);
        store.Close();
        // A hand-edited value is held to the range the preferences window offers; one that is
        // no positive number ("nan" among them) is the default, as a font of no size cannot be built.
        const double stored = std::strtod(scale.c_str(), nullptr);
        mUiScale = stored > 0.0 ? static_cast<float>(std::clamp(stored, 0.5, 3.0)) : 1.0f;
    });
    s.Run("Dear ImGui", [this] {
        mImGui = std::make_unique<MainWindowImGui>();
        mDock = std::make_unique<DockLayer>(mImGui->Context());
        if (vxapp::AppWindow* window = getWindow())
        {
            mImGui->Attach(*window);
            // The icons' pixels never change after the upload: where they show is drawn again
            // only when the icons move.
            if (IconAtlasTexture) mImGui->AddStillTexture(IconAtlasTexture);
            GLint maxTextureSize = 0;
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
            SetMaxTextureSize(maxTextureSize);
            // A LUT grid is a 3D texture: larger ones are refused when their file is read.
            GLint max3dTextureSize = 0;
            glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3dTextureSize);
            if (max3dTextureSize > 0)
                SetMaxLutSize(static_cast<unsigned>(std::min<GLint>(max3dTextureSize, kCubeLutMaxSize)));
        }
    });
    s.Run("statistics overlay context", [this] {
        // A second context on the editor's font atlas, drawn through the editor's back end.
        if (!mImGui) return;
        CreateStatsOverlayContext(ImGui::GetIO().Fonts);
        MainWindowImGui* editor = mImGui.get();
        SetStatsOverlayRenderer([editor](ImDrawData* data) { editor->RenderSharedAtlasDrawData(data); });
    });
    s.Run("vocabulary, window registry, logger, QA", [this] {
        BuildVocabularyTables();
        BuildWindowRegistry();
        // The log header carries the machine summary: gathered once, with this context's
        // renderer, by the first log file's header.
        SystemSummarySources sources;
        if (getWindow()) sources.glRenderer = GlString(GL_RENDERER);
        SetSystemSummarySources(sources);
        GetAppHooks().systemSummary = [] { return ToLogHeaderSummary(GetSystemSummary()); };
        GetAppHooks().applicationFrameNumber = [this] { return static_cast<int64_t>(getFrameNumber()); };
        GetAppHooks().applicationElapsedSeconds = [this] { return getElapsedSeconds(); };
        mLogger = std::make_unique<Logger>();
        SetLogger(mLogger.get());
        // From here the platform layer's lines (preferences, child processes, outside JSON)
        // are log lines like any other.
        ConnectPlatformLog();
        if (mImGui && mImGui->ShowsParts())
            LogMessage("Application", LogLevel_Info, "The main window puts only the parts a frame changed on screen");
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
        if (mImGui && getWindow() && !mLaunch.frameMarkFile.empty()) mImGui->WriteFrameMarkTo(mLaunch.frameMarkFile);
    });
    s.Run("options file", [this] {
        // Its options come after the command line's, so a value given in both ends with its.
        mProjectFlags = ReadOptionsFile(mLaunch, OptionsFolder());
        mUiScale = mLaunch.uiScale;
        ApplyProcessSwitches(mLaunch);
        // The interface takes its scale once both are read: "-dpi_scale" when the command line
        // or the file gave one, else the stored "DPIScale". Its sizes, metrics and fonts alike;
        // the fonts it loads are uploaded by the first NewFrame.
        ImGui::GetStyle().ScaleAllSizes(mUiScale);
        InitUiStyle(mUiScale);
    });
    s.Run("omitted devices", [this] {
        if (mLaunch.omittedDeviceFamilies != 0)
            LogMessage("Arguments", LogLevel_Info, "Ignoring devices: %d", static_cast<int>(mLaunch.omittedDeviceFamilies));
    });
    s.Run("audio context", [this] {
        // PortAudio is the only device layer here, so "-ASIO" and the default both try it; with
        // no output device a clocked null output keeps sources playing (and draining) in time.
        std::string why;
        std::shared_ptr<vxaudio::Context> context = vxaudio::CreateProcessContext(mLaunch.asioAudio, &why);
        if (context->Kind() == vxaudio::OutputKind::Device)
            LogMessage("Arguments", LogLevel_Info, "Audio context: PortAudio");
        else
            LogMessage("Arguments", LogLevel_Info, "Audio context: null output (no output device: %s)", why.c_str());
        LogMessage("Audio", LogLevel_Info, "Audio output: %s", context->Describe().c_str());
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
    s.Run("forget window geometry", [this] {
        // Ctrl or Shift held at launch: the next placement forgets the stored main-window
        // geometry and opens on the desktop's default.
        const vxapp::HeldModifierKeys held = HeldKeysAtLaunch();
        if (held.control || held.shift) SetPreferenceString("WorkspaceWindow", "DESKTOP");
    });
    s.Run("window title", [this] { UpdateWindowTitle(); });
    s.Run("front-panel display holder", [this] {
        // An empty holder: a display comes into it only after the preferences are read. Its
        // hardware page reads the performance monitor's samples, its overview what the main
        // thread copies between frames.
        CloseFrontPanelLcd(GetFrontPanelLcd());
        GetLcdPageSources().overview = [](LcdOverviewFacts& facts) { return ReadFrontPanelFacts(facts); };
        GetLcdPageSources().hardware = [this](std::vector<LcdSample>& cpus, std::vector<LcdSample>& gpus,
                                              std::vector<LcdSample>& ram) {
            if (!mPerformance) return;
            PerformanceMonitor::Meter cpu, gpu, memory;
            mPerformance->CopyMeters(cpu, gpu, memory);
            for (const LoadMeter& m : cpu) cpus.push_back({m.temperature, m.load, m.capacity});
            for (const LoadMeter& m : gpu) gpus.push_back({m.temperature, m.load, m.capacity});
            for (const LoadMeter& m : memory) ram.push_back({m.temperature, m.load, m.capacity});
        };
    });
    s.Run("run-data publisher", [this] {
        // The thread reads only the run loop's atomic frame number and the snapshot it is handed.
        mRunData = std::make_unique<RunDataPublisher>([this] { return static_cast<int64_t>(getFrameNumber()); },
                                                      mRunDataBlockName);
        mRunData->CreateBlock();
    });
    s.Run("node catalogue", [this] {
        // The -zelk project flag un-hides its node type inside the build, so the "project
        // flags" step below has nothing left to do.
        CatalogueBuildOptions options;
        options.earlyAccess = mLaunch.earlyAccess;
        options.omittedDeviceFamilies = mLaunch.omittedDeviceFamilies;
        options.projectFlags = mProjectFlags;
        BuildNodeCatalogue(options);
    });
    s.Run("add-node menu state", [] { CreateNodeMenuState(); });
    s.Run("project flags", [] {});
    s.Run("default fixture file", [] { CreateDefaultFixtureFile(); });
    s.Run("static tables", [] { InitStageStaticTables(); });
    s.Run("controllers", [this] { CreateControllers(); });
    // The process-wide parser of typed numbers in editor fields (each Expression node has
    // its own).
    s.Run("expression parser", [] { InitExpressionParser(); });
    // -no_bugsplat leaves the reporter off until the web service confirms the user's contact.
    s.Run("crash reporter", [this] {
        if (!mLaunch.crashReporter) return;
        InitCrashReporter();
        UpdateCrashDumpZipPath();
    });
    s.Run("preferences", [this] {
        StartupPreferenceContext context;
        context.clusterFlag = mLaunch.cluster;
        context.remoteSupport = mLaunch.remoteSupport;
        LoadPreferences(mPreferences, context);
        // What was read reaches the editors that keep copies of their own (they were made with
        // the defaults), vertex snapping, and the start project's snapshots and render pixel
        // epsilon, without undo records.
        ApplyEditorPreferences(mPreferences);
        SetVertexSnap(mPreferences.vertexSnap);
        if (mProjectSettings)
        {
            mProjectSettings->snapshots.SetSilently(mPreferences.incremental);
            mProjectSettings->pixelEpsilon.SetSilently(mPreferences.pixelEpsilon);
        }
        // The QA menu's two machine settings stay as they were last switched.
        SetNoVornetEntry(mPreferences.noVornetEntry);
        SetNoAssetRepository(mPreferences.noAssetRepository);
        // The stored heartbeat choice becomes the project setting, without an undo record. The
        // device update rate is another setting: it starts at every frame and a project read
        // later brings its own.
        if (mProjectSettings) mProjectSettings->heartbeatInterval.SetSilently(mPreferences.realtimeFrequency);
        // The viewport's floor, grid and background as the user last left them.
        if (StageViewport* viewport = GetStageViewport())
            ApplyViewportPreferences(*viewport, mPreferences.viewport, mPreferences.helpSphereRadius);
        // The side of the projection study's shadow maps ("PSSMS"), kept to what GL can make.
        ProjectionStudyShadowMapSize() = std::clamp(mPreferences.projectionStudyMapSize, 16, 8192);
        // The gizmo's rotation step ("Rotating"; 0 turns snapping off).
        GetGizmoSettings().rotationIncrement = std::abs(std::clamp(mPreferences.rotating, -360, 360));
        // The grid under texture thumbnails as the user left it.
        if (const auto& grid = GetPreferencesWindowLinks().setTransparencyGrid) grid(mPreferences.transparencyGrid);
    });
    s.Run("front-panel display", [this] {
        // The machine's preferences name the display's device; without one (and without the
        // second model asked for) this machine has no front panel and nothing is opened.
        FrontPanelStart start;
        PreferencesStore& store = GetPreferencesStore();
        const bool opened = !store.IsOpen() && store.Open();
        store.ReadValue("FrontPanelDevice", start.device, false);
        if (opened) store.Close();
        start.model = mLaunch.frontPanelModel;
        start.modelAsked = mLaunch.frontPanelModel == 2;
        start.brightness = mPreferences.logoBrightness;
        if (StartFrontPanelDisplay(start)) PushMachineColourToDisplay();
    });
    s.Run("launch modes", [this] {
        if (mLaunch.remoteSupport) LogMessage("Mode", LogLevel_Info, "Launched with \"%s\"", "Remote support mode");
        if (mLaunch.earlyAccess) LogMessage("Mode", LogLevel_Info, "Launched with \"%s\"", "Early Access features");
        // Older projector-based shows: projectors as mapping targets and their legacy sources.
        if (mLaunch.legacyMode) LegacyProjectorMode() = true;
    });
    s.Run("cache on Shift", [this] {
        if (!HeldKeysAtLaunch().shift) return;
        LogMessage("Cache", LogLevel_Info, "Shift detected at Launch...");
        if (mProjectManager) mProjectManager->ClearCache();
    });
    // The QA recordings' author is the user, once the preferences name them.
    s.Run("QA author", [this] { ApplyQaAuthor(mPreferences.firstName, mPreferences.lastName); });
    s.Run("start project", [this] { mProjectManager->OpenStartProject(); });
    s.Run("stage viewport camera", [] {
        // The view the start shows: the home position, a perspective of the viewport's field of
        // view over its own aspect.
        StageViewport* viewport = GetStageViewport();
        if (!viewport) return;
        viewport->ResetView();
        UpdateViewportProjection();
    });
    s.Run("admin settings", [] {
        if (NoVornetEntry()) LogMessage("Admin", LogLevel_Success, "no_vornet_entry: ON");
        if (NoAssetRepository()) LogMessage("Admin", LogLevel_Success, "no_asset_repository: ON");
    });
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
            // No project settings yet: 60/1, limited, the main window synchronised (mode 0).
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
        mConnections.emplace_back(mMainWindow->GetSignalCaptionPress().connect([this] { OnMainWindowCaptionPress(); }));
        mConnections.emplace_back(mMainWindow->GetSignalCaptionRelease().connect([this] { OnMainWindowCaptionRelease(); }));
        mConnections.emplace_back(mMainWindow->GetSignalVSync().connect([this](int v) { OnVSyncChanged(v); }));
        // A display plugged in or taken out renumbers the list under a window that did not move.
        mConnections.emplace_back(getSignalDisplaysChanged().connect([this] { OnMainWindowMoved(); }));
        // The display under the window is known from the start, not only after a first move.
        OnMainWindowMoved();
    });
    bool startupProject = false;
    s.Run("start-up project", [&] {
        if (mLaunch.projectFile.empty()) return;
        mProjectManager->startupProjectPath = mLaunch.projectFile;
        mProjectManager->openedFromCommandLine = true;
        mProjectManager->transferFolderLaunch = mLaunch.transferFolderRequest;
        // Launched as a Secondary, the machine stays one through the open of its project.
        mProjectManager->keepRoleMark = mLaunch.secondary && mLaunch.cluster;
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
        mStartsWithoutProject = !startupProject;
        if (!mStartsWithoutProject) return;
        // Project files left in the last project's "Autosave" folder are shown first; the
        // welcome window waits until that dialog is answered.
        const std::vector<RecentProject>& recent = mProjectManager->RecentProjects();
        if (mAutosave && !recent.empty()) CheckAutosaveAtStartup(*mAutosave, recent.front().path);
        mProjectManager->OpenWelcomeWindow();
    });
}

void Vorexa4App::CreateControllers()
{
    StepRecorder& s = mStartupSteps;
    // Every built subsystem declares what it plugs in; then the controllers are created in
    // their fixed order, each row by the bodies its owner bound.
    mRegistrar = std::make_unique<Registrar>();
    RegisterSubsystems(*mRegistrar, *this);
    for (std::size_t i = 0; i < RowCount<ControllerRow>(); ++i)
        RunRow(s, *mRegistrar, static_cast<ControllerRow>(i));
    // The declared sections, load-stage work, reset steps and window bodies reach the
    // machines that run them.
    if (mProjectManager) mProjectManager->AdoptRegistrations(*mRegistrar);
    for (const Registrar::WindowEntry& entry : mRegistrar->WindowBodies()) SetRegistryWindowDrawer(entry.window, entry.draw);
}

vxapp::HeldModifierKeys Vorexa4App::HeldKeysAtLaunch() const
{
    if (mLaunchKeys) return mLaunchKeys();
    return getSettings().headless ? vxapp::HeldModifierKeys{} : vxapp::QueryHeldModifierKeys();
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
    // The frame budget times every row while anyone reads it; the update starts its frame.
    if (mFrameBudget)
    {
        mFrameBudget->SetReader(FrameBudget::Reader_PerformanceWindow, timing);
        mFrameBudget->BeginFrame();
    }
    FrameBudget* budget = mFrameBudget && mFrameBudget->IsOn() ? mFrameBudget.get() : nullptr;

    // The device frame counter counts every frame; beyond the rate it starts again and the
    // frame is a device frame.
    // A rate outside the settings window's five choices (a damaged or hand-edited show) counts
    // as the nearest of them, as the window shows it.
    mDeviceFrame = ++mDeviceFrameCounter > std::clamp(DeviceUpdateRate(), 0, 4);
    if (mDeviceFrame) mDeviceFrameCounter = 0;

    for (std::size_t i = 0; i < RowCount<UpdateRow>(); ++i)
    {
        const UpdateRow row = static_cast<UpdateRow>(i);
        const StepRowInfo& info = RowInfo(row);
        if ((info.flags & Step_DeviceFrame) && !mDeviceFrame) continue;
        const bool timed = timing && info.profilerSlot >= 0 && !(info.flags & Step_Untimed);
        const Clock::time_point start = timed || budget ? Clock::now() : Clock::time_point{};
        RunRow(s, *mRegistrar, row);
        if (!timed && !budget) continue;
        const Clock::duration took = Clock::now() - start;
        if (timed) spent[static_cast<std::size_t>(info.profilerSlot)] += took;
        if (budget && !mRegistrar->Binding(row).bodies.empty()) budget->AddRowTime(static_cast<int>(i), info.name, took);
    }

    if (timing)
        for (int slot = PerformanceMonitor::Slot_OutputMaps; slot <= PerformanceMonitor::Slot_KeyInput; ++slot)
            mPerformance->AddSlotTime(slot, spent[slot]);

    // A headless stop that came during a read goes on once the read has ended, before this
    // frame draws a question nobody can answer.
    if (mStopAfterLoad && !mShutDown)
        if (ProjectManager* pm = mProjectManager.get(); pm && !pm->IsLoading()) KeepChangesAndClose(*pm);
}

void Vorexa4App::draw(int windowIndex)
{
    if (mFrameBudget) mFrameBudget->SetDrawingWindow(windowIndex);
    if (windowIndex != 0)
    {
        // Output windows: drawn by their outputs.
        if (const auto& drawOutput = GetOutputsAppSeams().drawWindow; drawOutput && !mShutDown) drawOutput(windowIndex);
        if (mFrameBudget) mFrameBudget->SetDrawingWindow(0);
        return;
    }
    if (!mMainWindow) return;
    const double now = getElapsedSeconds();
    const float delta = mLastFrameTime > 0.0 ? static_cast<float>(now - mLastFrameTime) : 1.0f / 60.0f;
    mLastFrameTime = now;
    glBindFramebuffer(GL_FRAMEBUFFER, mMainWindow->GetDefaultFramebuffer());
    glViewport(0, 0, mMainWindow->GetWidth(), mMainWindow->GetHeight());
    // The interface clears only what it draws again (the dock space's host draws no
    // full-window background; the ground is the clear colour); without it the window is
    // cleared whole.
    if (!mImGui || mShutDown)
    {
        glClearColor(0.08f, 0.08f, 0.09f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The pass's first timestamp goes in after the window's target is bound: one marked
    // before would land in the target bound before, and a software renderer then renders
    // that target once more (loads and stores every tile) for the timestamp alone.
    FrameBudgetPass pass(mMainWindow->GetWidth(), mMainWindow->GetHeight(), "Main window");
    if (!mImGui || mShutDown || !mImGui->NewFrame(delta)) return;
    DrawMainWindow();
    mImGui->SetBusy(mProjectManager && (mProjectManager->IsLoading() || mProjectManager->IsBusy()));
    mImGui->SetApplicationFrame(static_cast<uint64_t>(getFrameNumber()));
    const MachineEntry* local = GetLocalMachine();
    mImGui->SetClusterRole(!GetClusterLink().IsEnabled() ? -1 : local ? local->NodeRole() : MachineRole_Primary);
    mImGui->Render();
    // The user interface draws through Dear ImGui's own back end: its draw commands are the
    // window's draw calls, once for each rectangle drawn again (none when the picture stays).
    if (const ImDrawData* data = ImGui::GetDrawData(); data && mFrameBudget && mFrameBudget->IsOn())
    {
        pass.SetDrawnPixels(static_cast<double>(mImGui->LastDrawnPixels()));
        for (int list = 0; list < data->CmdListsCount && mImGui->LastDrawnPixels() > 0; ++list)
            CountFrameBudgetDraw(data->CmdLists[list]->CmdBuffer.Size * mImGui->LastDrawnRects());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mMainWindow->GetDefaultFramebuffer());
    if (mShutDown) mImGui->Shutdown();
}

void Vorexa4App::DrawMainWindow()
{
    if (!mImGui || !mImGui->InFrame()) return;
    // "Lock cursor to app": a pointer that left the window is put back inside it, short of the
    // right and bottom edges by 16 pixels.
    if (LockCursorToApp() && mMainWindow) mMainWindow->KeepPointerInside(16.0f);
    // One keyboard snapshot for the frame, before any window reads it.
    UpdateKeyboardState();
    // The tool windows' draw time is measured only while the Performance window shows it.
    const WindowRegistryEntry* performance = RegistryEntry(Window_Performance);
    const bool timed = mPerformance && performance && performance->window && performance->window->open;
    // The stage picture renders inside the Viewport window's body: its time is the viewport's
    // own figure and is left out of the windows' one.
    const StageViewport* stage = GetStageViewport();
    const uint64_t picturesBefore = stage ? stage->framesDrawn : 0;
    const auto start = std::chrono::steady_clock::now();
    DrawMainDockSpace();
    if (timed)
    {
        auto windows = std::chrono::steady_clock::now() - start;
        stage = GetStageViewport();
        if (stage && stage->framesDrawn != picturesBefore)
        {
            mPerformance->AddSlotTime(PerformanceMonitor::Slot_DrawViewport, stage->lastDrawTime);
            windows -= std::min(windows, stage->lastDrawTime);
        }
        mPerformance->AddSlotTime(PerformanceMonitor::Slot_DrawWindows, windows);
    }
    // Over the tool windows: the menu bar's dialogs, the project manager's notification box,
    // busy popup and dialogs.
    DrawMainMenuDialogs();
    // The recovery of autosaved files comes before every start-up dialog.
    if (mAutosave)
        DrawAutosaveRecoveryDialog(*mAutosave, [this] {
            if (mProjectManager) mProjectManager->OpenWelcomeWindow();
        });
    if (mProjectManager) mProjectManager->DrawDialogs();
    // The canvas-tree and object-tree menus, over everything the windows drew.
    if (const auto& treeMenus = GetTreeMenuAppSeams().drawTreeMenus) treeMenus();
    // Last and over everything: the program's own file dialog while a dialog waits for it.
    if (const auto& fileDialog = GetUiAppSeams().drawFileDialog) fileDialog();
    // A dialog asks over everything: output windows kept on top step behind the main window
    // while one is open.
    const bool dialog = ImGui::GetTopMostPopupModal() != nullptr;
    if (dialog != mDialogShown)
    {
        mDialogShown = dialog;
        if (const auto& outputs = GetOutputsAppSeams().mainWindowDialog) outputs(dialog);
    }
    // A machine whose editing is disabled says so over everything.
    if (LocalEditingDisabled()) DrawEditLockOverlay(*ImGui::GetForegroundDrawList(), ImGui::GetIO().DisplaySize);
    // A recording or a replay shows over everything: its frame, its text and the click marker.
    DrawQaMainWindowOverlay();
    // A rubber band ends with the frame in which the left button is up.
    ReleaseSelectionDragWhenButtonUp();
    if (mQuitRequested && !mShutDown) Shutdown();
}

void Vorexa4App::DrawMainDockSpace()
{
    ServeWindowFocusRequest();
    DrawMainMenuBar();
    mDock->MainDockSpace();
    // The "Viewport" window with its toolbar, overlays and mouse handling.
    if (const auto& viewport = GetPanelsAppSeams().drawViewportPanel) viewport();
    // The "Assets" window with its tables and the asset tree menu.
    if (const auto& assets = GetPanelsAppSeams().drawAssetsWindow) assets();
    // Every open tool window, docked where the workspace put it, in the pass's fixed order: the
    // layers' node windows, the stage objects' editors, the output layouts and the rest each at
    // their step; the windows of subsystems that have no body yet open empty under their title.
    DrawToolWindows();
    // Last: the tooltip naming what is being dragged, over everything else.
    if (const auto& tooltip = GetPanelsAppSeams().drawDragTooltip) tooltip();
}

void Vorexa4App::DrawMainMenuBar()
{
    // F11 (full screen) is one of the global keys (app/panels/GlobalShortcuts.cpp).
    MainMenuBarHost host;
    host.isFullScreen = [this] { return IsMainWindowFullScreen(); };
    host.setFullScreen = [this](bool on) { SetMainWindowFullScreen(on); };
    host.qaMenu = mLaunch.qaMenu;
    host.transferFolderLaunch = mLaunch.transferFolderRequest;
    ::DrawMainMenuBar(host);
    if (mProjectManager && mProjectManager->exitRequest == 1) RequestQuit();
}

void Vorexa4App::UpdateWindowTitle()
{
    vxapp::AppWindow* window = getWindow();
    if (!window) return;
    window->SetName("Main");
    window->SetTitle(WindowTitleText(ProgramVersion()));
    window->SetInterceptClose(true);
    mConnections.emplace_back(window->GetSignalCloseRequest().connect([this] { OnMainWindowCloseRequest(); }));
    mConnections.emplace_back(window->GetSignalPostDraw().connect([this] { FrameHousekeeping(); }));
}

void Vorexa4App::postDraw()
{
    if (const auto& send = GetAppHooks().afterFrameDrawn; send && !mShutDown) send();
}

void Vorexa4App::resize()
{
    vxapp::AppWindow* window = getWindow();
    if (!window) return;
    // Which display holds the most of the window changes with its size as with its place.
    if (window == mMainWindow) OnMainWindowMoved();
    for (const vxapp::DisplayInfo& display : getDisplays())
    {
        if (display.x == window->GetPosX() && display.y == window->GetPosY() &&
            display.width == window->GetWidth() && display.height == window->GetHeight())
        {
            if (!IsMainWindowFullScreen()) SetMainWindowFullScreen(true);
            break;
        }
    }
}

void Vorexa4App::fileDrop(const vxapp::FileDropEvent& event)
{
    if (!mProjectManager) return;
    // The drop point is relative to the stage viewport, which starts at the window's origin
    // until the viewport places itself. It is kept before the import runs, which places
    // "Import & place" models under it.
    mDropPointX = static_cast<float>(event.x);
    mDropPointY = static_cast<float>(event.y);
    RouteFileDrop(*mProjectManager, event.files, std::array<float, 2>{mDropPointX, mDropPointY});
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

// The Vorsync control frames of a caption drag, as the sync receivers read them: busy (7)
// when it begins, ready (6) when it ends.
void Vorexa4App::OnMainWindowCaptionPress()
{
    if (const auto& send = GetAppHooks().sendSyncControlFrame) send(7);
}

void Vorexa4App::OnMainWindowCaptionRelease()
{
    if (const auto& send = GetAppHooks().sendSyncControlFrame) send(6);
}

// The display under the main window is the one holding the most of it, as the window system
// reports a window's display: a window dragged partly off the left of its screen is still on it.
void Vorexa4App::OnMainWindowMoved()
{
    mMainWindowDisplayIndex = mMainWindow ? getDisplayIndexOf(*mMainWindow) : -1;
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

void Vorexa4App::startFailed(const std::string& reason)
{
    if (!mLogger)
    {
        mLogger = std::make_unique<Logger>();
        SetLogger(mLogger.get());
    }
    LogMessage("Application", LogLevel_Error, "%s", reason.c_str());
    mLogger->FlushToFile();
}

void Vorexa4App::stopSignal(int signalNumber)
{
    const char* name = signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM"
                       : signalNumber == SIGHUP ? "SIGHUP" : "signal";
    LogMessage("Vorexa", LogLevel_Info, "%s received: closing the program", name);
    if (mShutDown) return;
    ProjectManager* pm = mProjectManager.get();
    if (!pm)
    {
        RequestQuit();
        return;
    }
    OnMainWindowCloseRequest();
    // A signal is the stop itself: only unsaved changes are asked about, never "Quit?".
    pm->askSaveNamed = false;
    // On a screen the question is asked as for a closed window; a second signal ends the
    // process without waiting for it.
    if (!pm->askSaveChanges || !isHeadless()) return;
    // A project still being read is only partly in memory: a copy of it now would hold the
    // sections read so far and the defaults of the others. The copy waits for the read's end
    // (the next updates finish it); a second signal still ends the process at once.
    if (pm->IsLoading())
    {
        LogMessage("Vorexa", LogLevel_Info, "The project is still loading: closing once it has loaded");
        mStopAfterLoad = true;
        return;
    }
    KeepChangesAndClose(*pm);
}

void Vorexa4App::KeepChangesAndClose(ProjectManager& pm)
{
    mStopAfterLoad = false;
    // The close asked before the read's end is still the one to finish; a change made since
    // the signal counts as well.
    if (pm.HasUnsavedChanges())
    {
        // Nobody can answer: the changes are kept in a copy, then the program closes as after
        // "Don't save". A copy that cannot be written is reported; the close goes on, since
        // nothing else could save the project in this run either.
        WriteRecoveryCopy(pm, RecoveryFolder());
    }
    pm.askSaveChanges = false;
    pm.askSaveNamed = false;
    pm.closeRequested = false;
    pm.exitRequest = 1;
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
    mRunData->Poll(CaptureRunStatus(ProjectManager::CurrentPath().string(), GetClusterLink().IsEnabled(),
                                    std::move(displays)));
}

PerformanceWindowInputs Vorexa4App::PerformanceInputs()
{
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
    if (const auto& count = GetOutputsAppSeams().outputCount) inputs.outputs = count();
    if (TimelineManager* timelines = GetTimelineManager())
        for (VXTimeline* timeline : timelines->AllTimelines())
        {
            if (!timeline) continue;
            ++inputs.timelines;
            inputs.layers += static_cast<int>(timeline->Layers.Size());
        }
    inputs.summary = GetSystemSummary();
    inputs.budget = mFrameBudget.get();
    inputs.cluster = CollectPerformanceClusterView();
    return inputs;
}

void Vorexa4App::RegisterPerformanceWindow()
{
    // The graphs region fills the window below the pause button and scrolls by itself.
    SetRegistryWindowFlags(Window_Performance, ImGuiWindowFlags_NoScrollbar);
    SetRegistryWindowDrawer(Window_Performance, [this] {
        if (!mPerformance) return;
        DrawPerformanceWindowContents(*mPerformance, PerformanceInputs());
    });
}

void Vorexa4App::FrameHousekeeping()
{
    if (mShutDown) return;
    // The outputs marked for deletion go first, so that nothing below serves one of them.
    if (const auto& outputs = GetOutputsAppSeams().removeMarkedOutputs) outputs();
    // Between frames: a workspace switch loads its layout before the next frame begins.
    GetWorkspaceManager().FrameStep();
    // The nodes of the active layers forget that they ran this frame.
    ResetNodeFrameFlags();
    // Every device's frame start: trackers trim their latency lists, text queues age.
    if (const auto& devices = GetDevicesAppSeams().frameHousekeeping) devices();
    // A WebUI request waiting on the server's thread is answered between two frames.
    if (const auto& webUi = GetRemoteAppSeams().webUiHousekeeping) webUi();
    // The front panel's overview, copied when its page feed asked for it.
    if (const auto& panel = GetRemoteAppSeams().frontPanelHousekeeping) panel();
    ArrangeFloatingWindows(GetWindowController(), mDock.get());
    // Last, every output's one-shot requests: release the source frame, close, open, top-most.
    if (const auto& outputs = GetOutputsAppSeams().frameHousekeeping) outputs();
}

void Vorexa4App::cleanup()
{
    // The GL resources shared by every drawing piece go here, in the main window's context
    // that made them: once run() returns the windows and their context are gone, and a later
    // application in the same process would be handed names of a context that no longer
    // exists.
    if (vxapp::AppWindow* window = getWindow())
    {
        window->MakeContextCurrent();
        // A run that ends without a last frame (a frame count, a stop signal) has not shut the
        // user interface's back end down yet: its GL objects and its own record go here.
        if (mImGui) mImGui->Shutdown();
        if (mFrameBudget) mFrameBudget->ReleaseGl();
        ReleaseDefaultTextures();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
}

void Vorexa4App::shutdown()
{
    if (!mShutDown) Shutdown();
}

void Vorexa4App::SaveMainWindowGeometry()
{
    // A headless run's offscreen window is not the user's window: its place is not kept.
    if (!mMainWindow || isHeadless()) return;
    MainWindowGeometry g;
    g.x = mMainWindow->GetPosX();
    g.y = mMainWindow->GetPosY();
    g.w = mMainWindow->GetWidth();
    g.h = mMainWindow->GetHeight();
    g.framed = !IsMainWindowFullScreen();
    FillDesktopRectangle(g, getDisplays());
    GetWorkspaceManager().SaveMainWindowGeometry(g);
}

void FillDesktopRectangle(MainWindowGeometry& g, const std::vector<vxapp::DisplayInfo>& displays)
{
    // The desktop is the primary display, listed first. Judged by the display the window
    // stands on, a window filling a second display was "DESKTOP", and the next start opened it
    // on the primary display.
    if (displays.empty()) return;
    const vxapp::DisplayInfo& d = displays.front();
    g.desktopLeft = d.x;
    g.desktopTop = d.y;
    g.desktopRight = d.x + d.width;
    g.desktopBottom = d.y + d.height;
}

void Vorexa4App::SetMainWindowFullScreen(bool fullScreen)
{
    if (const auto& outputs = GetOutputsAppSeams().setMainWindowFullScreen) outputs(fullScreen);
    else if (mMainWindow) mMainWindow->SetFullScreen(fullScreen);
}

bool Vorexa4App::IsMainWindowFullScreen() const
{
    if (const auto& outputs = GetOutputsAppSeams().mainWindowFullScreen) return outputs();
    return mMainWindow && mMainWindow->IsFullScreen();
}

bool Vorexa4App::ExitUnderWay() const
{
    return mQuitRequested || (mProjectManager && mProjectManager->exitRequest == 1);
}

void Vorexa4App::Shutdown()
{
    if (mShutDown) return;
    mShutDown = true;
    // The screenshot folder also receives the content pictures, while everything still lives.
    if (!mLaunch.screenshotFolder.empty() && GetAppHooks().writeContentScreenshots)
        GetAppHooks().writeContentScreenshots(mLaunch.screenshotFolder);
    if (!mLaunch.screenshotFolder.empty() && GetAppHooks().writeViewportScreenshot)
        GetAppHooks().writeViewportScreenshot(mLaunch.screenshotFolder);
    for (std::size_t i = 0; i < RowCount<ShutdownRow>(); ++i)
        RunRow(mShutdownSteps, *mRegistrar, static_cast<ShutdownRow>(i));
    // The audio output stops last: its thread or device callback ends here, not at exit.
    vxaudio::SetProcessContext(nullptr);
}
