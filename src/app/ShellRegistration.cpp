// What the application shell plugs into the program: the performance monitor, the project
// settings and the project manager with their frame steps, the run-data publisher, the
// local machine entry, the random seed, and its own steps of the shut-down. Its seams into
// the object model and the assets are bound here.
#include "app/CrashReporter.h"
#include "app/MainMenuBar.h"
#include "app/AutosaveRecovery.h"
#include "app/project/TemplateProjects.h"
#include "app/project/WelcomeWindow.h"
#include "core/util/ProjectPath.h"
#include "render/shaders/DefaultTextures.h"
#include "app/PerformanceClusterView.h"
#include "app/PerformanceMonitor.h"
#include "app/RunDataPublisher.h"
#include "app/SystemInformation.h"
#include "app/PreferencesWindowLinks.h"
#include "app/Vorexa4App.h"
#include "ui/windows/VScrollableNodesWindow.h"
#include "core/util/FileSystemHelpers.h"
#include "ui/DrawingHelpers.h"
#include "app/project/ProjectManager.h"
#include "app/panels/settings/ProjectSettingsWindow.h"
#include "remote_services/WebServices.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/VideoOutputController.h"
#include "app/project/ProjectSettings.h"
#include "app/project/LayerTemplates.h"
#include "app/project/TemplateHeader.h"
#include "assets/VAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/VXItemCollection.h"
#include "assets/AssetHooks.h"
#include "cluster/VornetController.h"
#include "variables/V1Curve.h"
#include "timeline/TimelineAdding.h"
#include "catalogue/LayerWindowSetup.h"
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/VLayerWindow.h"
#include "mapping/VWarpAndBlendWindow.h"
#include "mapping/warping/WarpGl.h"
#include "medianodes/MediaNodeHooks.h"
#include "logicdata/LogicAppLinks.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/wires/VConnection.h"
#include "layers/LayerHooks.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoController.h"
#include "core/util/AppHooks.h"
#include "core/util/FrameBudget.h"
#include "core/util/LogMessage.h"
#include "core/util/DragDropState.h"
#include "core/util/FileDialogService.h"
#include "core/util/FileWatcher.h"
#include "core/util/Logger.h"
#include "core/util/MachineEntry.h"
#include "core/util/Preferences.h"
#include "core/util/RandomFloat.h"
#include "core/util/SharePath.h"
#include "core/util/VXConsole.h"
#include "ui/workspace/NewWorkspacePopup.h"
#include "ui/workspace/WorkspaceManager.h"
#include "core/wiring/Registrar.h"
#include "platform_app/AppNetworkContext.h"
#include "graph/GraphLinks.h"
#include "stage/ContentDrawing.h"
#include "timeline/ElementSettings.h"
#include "timeline/VXTimeline.h"
#include "ui/workspace/WorkspaceManager.h"
#include "timeline/editor/TimelineEditorPreferences.h"
#include "timeline/editor/TimelineManager.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <cstdint>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <thread>

namespace
{
// A value 0..5 from the system random device, without modulo bias.
uint32_t DrawSeed()
{
    std::random_device device;
    uint32_t value = 0;
    do value = device();
    while (value >= 4294967292u);
    return value % 6;
}

// The welcome window tells the web service of a chosen template beside the frame: the request
// can take up to the service's time limit. The reports still running are joined when the shell goes.
TemplateChoiceReports gTemplateReports;

void JoinTemplateTracker() { gTemplateReports.JoinAll(); }

WelcomeWindowSources WelcomeSources(Vorexa4App& app)
{
    WelcomeWindowSources sources;
    sources.downloadState = [] {
        const WebServices* services = GetWebServices();
        return services ? WelcomeDownloadState(services->SamplesState.load()) : 0;
    };
    sources.servicesOffText = [] {
        const WebServices* services = GetWebServices();
        if (!services) return std::string("No web services in this run.");
        return services->Enabled() ? std::string() : services->Status();
    };
    if (const GlTextureRef& logo = DefaultTextures().SmallMarkTexture)
    {
        sources.logo = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(logo->GetId()));
        if (logo->GetHeight() > 0) sources.logoAspect = float(logo->GetWidth()) / float(logo->GetHeight());
    }
    sources.developerMode = app.Launch().remoteSupport;
    sources.earlyAccess = app.Launch().earlyAccess;
    sources.trackTemplate = [](const std::string& name, int32_t id) {
        WebServices* services = GetWebServices();
        if (!services || !services->Enabled()) return;
        gTemplateReports.Start([services, name, id] { services->TrackSampleProject(name, id); });
    };
    return sources;
}

void BindShellSeams(Vorexa4App& app)
{
    // A failed file operation of a writer (any thread) waits for the access dialog.
    GetAppHooks().reportAccessPermissionIssue = [](int kind, const std::filesystem::path& path, const std::string& reason) {
        if (ProjectManager* pm = GetProjectManager()) pm->ReportAccessIssue(kind, path, reason);
    };
    // The shared helpers' notices to the operator (an open button that opened nothing).
    GetAppHooks().notifyOperator = [](int level, const std::string& text) {
        if (ProjectManager* pm = GetProjectManager()) pm->AddNotification(level, "%s", text.c_str());
    };
    // The samples job's cached answer fills the welcome window's template and sample lists.
    GetWebServicesHooks().loadTemplateProjectsCache = [] {
        ProjectManager* pm = GetProjectManager();
        if (!pm || !LoadTemplateProjectsCache(pm->templateProjects, pm->sampleProjects)) return false;
        LogMessage("Samples", LogLevel_Info, "Welcome lists: %zu template projects, %zu sample projects",
                   pm->templateProjects.size(), pm->sampleProjects.size());
        return true;
    };
    // The project settings window's snapshot list and remote repository section.
    ProjectSettingsWindowHooks& settingsWindow = GetProjectSettingsWindowHooks();
    settingsWindow.drawSnapshotsPanel = [] {
        if (ProjectManager* pm = GetProjectManager()) pm->DrawSnapshotsPanel();
    };
    settingsWindow.drawRemoteRepositorySettings = [] {
        if (ProjectManager* pm = GetProjectManager()) pm->DrawRemoteRepositorySettings();
    };
    // Contact details the web service confirmed go into the next crash report.
    GetWebServicesHooks().initCrashReporter = [] { InitCrashReporter(); };
    ObjectModelHooks& om = GetObjectModelHooks();
    // Undo and redo are refused while the project manager shows a busy message.
    om.isProjectBusy = [] {
        const ProjectManager* pm = GetProjectManager();
        return pm && (pm->busyCount > 0 || pm->busyMessageFading);
    };

    AssetHooks& assets = GetAssetHooks();
    assets.isRemoteSupportMode = [&app] { return app.Launch().remoteSupport; };

    // Node readers shift the pin types of older files only while such a file (a project or a
    // layer template) is being read; undo records and the clipboard are always in the running
    // build's numbering.
    GetLoadingProjectVersionSource() = [] {
        const ProjectManager* pm = GetProjectManager();
        return pm ? pm->LoadingVersionNumber() : 0;
    };

    // Layers read the project's crossfade default, the version stamp of the file being read, the
    // time display preference and whether the application is quitting.
    LayerHooks& layers = GetLayerHooks();
    layers.defaultCrossfadeTime = [] {
        const ProjectSettings* settings = GetProjectSettings();
        return settings ? settings->defaultCrossFade.Value() : 0.0f;
    };
    layers.loadedProjectVersion = [] {
        const ProjectManager* pm = GetProjectManager();
        return pm ? pm->ReadingVersionTag() : int64_t{-1};
    };
    layers.useHmsf = [&app] { return app.Preferences().useHmsf; };
    layers.isQuitting = [&app] { return app.ExitUnderWay(); };

    // New sections and markers take their defaults from the preferences and the project
    // settings.
    TimelineElementHooks& elements = GetTimelineElementHooks();
    elements.defaultSectionDuration = [&app] { return app.Preferences().defaultSectionDuration; };
    elements.defaultMarkerAsCue = [&app] { return app.Preferences().defaultMarkerAsCue; };
    // A node window without an owning layer spans the same default, read at each use so that
    // an edit in the Preferences window takes effect at once.
    GetLayerWindowVariableHooks().defaultDuration = [&app] { return app.Preferences().defaultSectionDuration; };
    elements.defaultSectionCrossfade = [] {
        const ProjectSettings* settings = GetProjectSettings();
        return settings ? settings->defaultSectionFade.Value() : 0.0f;
    };

    // Deleting elements of a node program leaves the project with unsaved changes.
    GetProjectModifiedSink() = [] {
        if (ProjectManager* pm = GetProjectManager()) pm->MarkModified();
    };
    // The editors' own copies start at the preferences' defaults; the start-up hands them the
    // stored values once it has read them.
    ApplyEditorPreferences(app.Preferences());
    // Areas dragged in the output and canvas maps snap within the same distance, read at each
    // drag so that a change in the preferences window holds at once.
    GetContentAreaHooks().snappingPixels = [&app] { return app.Preferences().snapping; };
    // Stage content: objects this machine does not show are drawn at the project's downsampling
    // power, and sampling keeps off the textures' edges by the project's pixel epsilon.
    ContentDrawingHooks& drawing = GetContentDrawingHooks();
    drawing.downsamplePower = [] {
        const ProjectSettings* settings = GetProjectSettings();
        return settings ? settings->previewDownsampling.Value() : 1;
    };
    drawing.texelPrecision = [] {
        const ProjectSettings* settings = GetProjectSettings();
        return settings ? settings->pixelEpsilon.Value() : 0.0f;
    };
    // A video node's first scroll after an open waits at most this long.
    GetMediaNodeHooks().scrollTimeoutMs = [&app] { return app.Preferences().decompressorLoad; };
    GetMediaNodeHooks().notchDownsamplingLevel = [] {
        const ProjectSettings* settings = GetProjectSettings();
        return settings && settings->notchDownsampling.Value() ? settings->previewDownsampling.Value() : 0;
    };
    // New timeline elements: markers snap to frames by the preference; a dropped asset names
    // its layer by its kind.
    TimelineAddingHooks& adding = GetTimelineAddingHooks();
    adding.snapToFrame = [&app] { return app.Preferences().snapToFrame; };
    adding.assetKindOf = [](VDragDropItem* item) {
        const auto* asset = dynamic_cast<VAsset*>(item);
        return asset ? asset->GetType() : -1;
    };
    // A clip dropped on the timeline editor's lanes gives a layer of its length.
    adding.assetLengthOf = [](VDragDropItem* item) {
        auto* asset = dynamic_cast<VAsset*>(item);
        return asset ? static_cast<double>(asset->GetDuration()) : -1.0;
    };
    // A still image dropped there is offered the image templates too.
    adding.assetFormatOf = [](VDragDropItem* item) {
        const auto* picture = dynamic_cast<VXGraphicsAsset*>(item);
        return picture ? static_cast<int>(picture->Mode.Value()) : -1;
    };
    // Curves of older files keep their keys in older forms, and warp & blend editors of older
    // files kept their object's keys in the window's own JSON. The tag is the file's only while
    // it is being read: a paste or an undo afterwards holds this build's layout.
    GetCurveProjectVersionSource() = [] {
        const ProjectManager* pm = GetProjectManager();
        return pm ? pm->ReadingVersionTag() : int64_t{-1};
    };
    GetWarpAndBlendFileVersionSource() = [] {
        const ProjectManager* pm = GetProjectManager();
        return pm ? pm->ReadingVersionTag() : int64_t{-1};
    };
    // A program read from a template knows whether that template was updated since.
    GetTemplateVersionCheck() = CompareTemplateVersion;
    BindLayerTemplateHooks();

    // Node programs open project files (on the project manager's next frame, never inside the
    // evaluation that asked), save copies, read the launch arguments and the frame figures.
    LogicAppLinks& logic = GetLogicAppLinks();
    logic.requestOpenProject = [](const std::filesystem::path& path) {
        if (ProjectManager* pm = GetProjectManager()) pm->SetPendingOpenPath(path);
    };
    logic.saveProjectCopy = [](const std::filesystem::path& path) {
        ProjectManager* pm = GetProjectManager();
        return pm && pm->SaveCopyTo(path);
    };
    logic.launchArguments = [&app] { return app.Launch().launchParameters; };
    logic.performance = [&app] {
        LogicPerformanceFigures figures;
        const PerformanceMonitor* monitor = app.Performance();
        if (!monitor) return figures;
        figures.framesPerSecond = monitor->GetSeries(PerformanceMonitor::Series_FrameRate).WindowAverage();
        for (int slot = 0; slot < 4; ++slot) figures.frameMs += monitor->GetSlot(slot).stats.WindowAverage();
        return figures;
    };
    // The "Performance data" kind of the Get data node reads the monitor's current figures.
    logic.frameFigures = [&app] {
        LogicFrameFigures figures;
        const PerformanceMonitor* monitor = app.Performance();
        if (!monitor) return figures;
        const float fps = monitor->CurrentFps();
        figures.framesPerSecond = fps > 0.0f && fps < 1.0e6f ? static_cast<int32_t>(fps + 0.5f) : 0;
        for (int slot = PerformanceMonitor::Slot_Update; slot <= PerformanceMonitor::Slot_Wait; ++slot)
            figures.drawMs += monitor->GetSlot(slot).stats.Current();
        figures.vramMB = monitor->GetSeries(PerformanceMonitor::Series_GpuMemoryLoad).Current();
        return figures;
    };
}

void UnbindShellSeams()
{
    GetAppHooks().reportAccessPermissionIssue = nullptr;
    GetAppHooks().notifyOperator = nullptr;
    JoinTemplateTracker();
    GetWebServicesHooks().loadTemplateProjectsCache = nullptr;
    GetProjectSettingsWindowHooks().drawSnapshotsPanel = nullptr;
    GetProjectSettingsWindowHooks().drawRemoteRepositorySettings = nullptr;
    GetMediaNodeHooks().scrollTimeoutMs = nullptr;
    GetMediaNodeHooks().notchDownsamplingLevel = nullptr;
    ObjectModelHooks& om = GetObjectModelHooks();
    om.isProjectBusy = nullptr;
    AssetHooks& assets = GetAssetHooks();
    assets.isRemoteSupportMode = nullptr;
    LayerHooks& layers = GetLayerHooks();
    layers.defaultCrossfadeTime = nullptr;
    layers.loadedProjectVersion = nullptr;
    layers.useHmsf = nullptr;
    layers.isQuitting = nullptr;
    GetTimelineElementHooks() = TimelineElementHooks{};
    GetLayerWindowVariableHooks().defaultDuration = nullptr;
    GetContentAreaHooks().snappingPixels = nullptr;
    GetProjectModifiedSink() = nullptr;
    TimelineAddingHooks& adding = GetTimelineAddingHooks();
    adding.snapToFrame = nullptr;
    adding.assetKindOf = nullptr;
    adding.assetLengthOf = nullptr;
    adding.assetFormatOf = nullptr;
    GetCurveProjectVersionSource() = nullptr;
    GetTemplateVersionCheck() = nullptr;
    GetLoadingProjectVersionSource() = nullptr;
    GetWarpAndBlendFileVersionSource() = nullptr;
    GetLayerTemplateHooks() = LayerTemplateHooks{};
    LogicAppLinks& logic = GetLogicAppLinks();
    logic.requestOpenProject = nullptr;
    logic.saveProjectCopy = nullptr;
    logic.launchArguments = nullptr;
    logic.performance = nullptr;
    logic.frameFigures = nullptr;
    // The editors' copies go back to the defaults with the shell that gave them.
    ApplyEditorPreferences(StartupPreferences{});
}
}

namespace
{
// The clock the timelines had before the first application registered, given back when the
// last one goes. More than one application can exist at a time (one built after another ran
// is alive while the first still is), and they need not go in the reverse order.
std::function<double()> gTimelineSecondsBefore;
int gShellRegistrations = 0;

// The running application's clock; none running (one ended, the next not started), the
// clock the timelines had before.
double ShellElapsedSeconds()
{
    if (Vorexa4App* app = GetApp()) return app->getElapsedSeconds();
    return gTimelineSecondsBefore ? gTimelineSecondsBefore() : 0.0;
}
} // namespace

void UnbindTopStatusBar();

void RegisterShell(Registrar& r, Vorexa4App& app)
{
    BindShellSeams(app);
    // The Preferences window edits the shell's settings record in place.
    BindPreferencesWindowLinks(app.mPreferences);
    app.BindTopStatusBar();
    // The menu bar draws the workspace manager's new-workspace popup after TOOLS.
    GetMainMenuBarSeams().drawNewWorkspacePopup = [] { DrawNewWorkspacePopup(GetWorkspaceManager()); };
    // A thumbnail's "Export": the texture as a PNG in the project's "Exports" folder, which then
    // opens in the desktop's file browser.
    SetThumbnailServices(
        [](const ThumbnailTexture& texture, const std::string& name, std::string& writtenPath) {
            std::filesystem::path written;
            const GlTextureView view{static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(texture.id)), texture.width,
                                     texture.height};
            if (!ExportTextureAsPng(view, name, written)) return false;
            writtenPath = written.string();
            return true;
        },
        [](const std::string& folder) { ShellOpenPathOrNotify(folder); });
    // Node canvases scroll at their edges by the window system's cursor, which it reports also
    // outside the main window; a minimised window's cursor counts as the corner.
    DesktopCursorReader = [&app] {
        vxapp::AppWindow* window = app.getWindow();
        float x = 0.0f, y = 0.0f;
        if (window && window->IsMinimised()) return glm::vec2(0.0f);
        if (window && window->GetPointerPosition(x, y)) return glm::vec2(x, y);
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        return glm::vec2(mouse.x, mouse.y);
    };
    // A desktop run's main window draws the program's own file dialog, so dialogs are shown;
    // a headless run has nobody to answer them, and they are cancelled at once.
    SetFileDialogDesktop(app.getWindow() && !app.isHeadless());
    // Free-running playheads move with the application's own clock, the one its frames are
    // paced on.
    // The clocks follow whichever application runs rather than holding this one, so none
    // outlives the application it read.
    if (gShellRegistrations++ == 0) gTimelineSecondsBefore = GetTimelineClocks().elapsedSeconds;
    GetTimelineClocks().elapsedSeconds = ShellElapsedSeconds;
    // The warps' marker pulse runs on the same clock; their window size stays the viewport of
    // the window being drawn, which is what an output window's warp needs.
    warpgl::GetWarpHost().elapsedSeconds = ShellElapsedSeconds;

    // ---- controllers, at their places in the creation order ---------------------------------
    r.Controller(ControllerRow::PerformanceMonitor, [&app] {
        PerformanceMonitorSources sources;
        if (app.getWindow())
        {
            sources.glContext = true;
            sources.glVendor = GlString(GL_VENDOR);
            sources.glVersion = GlString(GL_VERSION);
        }
        app.mPerformance = std::make_unique<PerformanceMonitor>(sources);
        app.mPerformance->clusterStep = [&app] { FeedClusterPerformance(app.getFrameNumber()); };
        // The frame budget beside it: read by the Performance window while it is open, by the
        // log once a second with -LogFrameBudget, and summed up at the end of a headless run
        // of a set number of frames.
        app.mFrameBudget = std::make_unique<FrameBudget>();
        SetFrameBudget(app.mFrameBudget.get());
        app.mFrameBudget->SetReader(FrameBudget::Reader_Log, app.Launch().logFrameBudget);
        app.mFrameBudget->SetReader(FrameBudget::Reader_RunSummary,
                                    app.isHeadless() && app.getSettings().exitAfterFrames > 0);
        if (app.Launch().logFrameBudget) LogMessage("Frame budget", LogLevel_Info, "Written to the log once a second");
        app.RegisterPerformanceWindow();
        // The output maps' step marks each frame whose display refresh rate changed.
        GetVideoOutputControllerHooks().displaySyncSample = [&app](float value) {
            if (app.mPerformance) app.mPerformance->AddSeriesSample(PerformanceMonitor::Series_DisplaySyncChange, value);
        };
        // The physical outputs mark the display that shows the main window.
        GetVideoOutputControllerHooks().guiDisplayIndex = [&app] { return static_cast<int32_t>(app.MainWindowDisplayIndex()); };
    });
    r.Controller(ControllerRow::ProjectSettings, [&app] {
        app.mProjectSettings = std::make_unique<ProjectSettings>();
        SetProjectSettings(app.mProjectSettings.get());
    });
    r.Controller(ControllerRow::ProjectManager, [&app] {
        app.mProjectManager = std::make_unique<ProjectManager>();
        SetProjectManager(app.mProjectManager.get());
        // Carried out once by the project manager's start-up.
        app.mProjectManager->clearCacheOption = app.Launch().clearCacheRequest;
        app.mProjectManager->mostRecentOption = app.Launch().mostRecentRequest;
        app.mProjectManager->earlyAccessOption = app.Launch().earlyAccess;
        // An untitled project's first save asks for its file in the system's save dialog.
        app.mProjectManager->hooks.showSaveAsDialog = [pm = app.mProjectManager.get()] { return pm->ShowSaveAsProjectDialog(); };
        // The crash package follows the project folder and its log file.
        app.mProjectManager->hooks.updateCrashDumpPath = [] { UpdateCrashDumpZipPath(); };
        // "VornetOnStartup" of the start project switches the cluster; one started by its own
        // launch options stays on.
        // Every save empties what the recovery listed of that project's "Autosave" folder.
        app.mProjectManager->hooks.clearAutosave = [](const std::filesystem::path& project) {
            if (AutosaveRecord* record = GetAutosaveRecord()) record->Clear(project);
        };
        app.mProjectManager->hooks.autosaveRecoveryOpen = [] {
            const AutosaveRecord* record = GetAutosaveRecord();
            return record && record->dialogOpen;
        };
        // The default textures (the logo) exist by now: the sources are gathered once.
        app.mProjectManager->hooks.drawWelcomeWindow = [pm = app.mProjectManager.get(), sources = WelcomeSources(app)] {
            DrawWelcomeWindow(*pm, sources);
        };
        app.mProjectManager->hooks.setClusterEnabled = [&app](bool on) {
            on = on || app.mLaunch.cluster;
            if (VornetController* cluster = GetVornetController()) cluster->enabled = on;
            else app.mPreferences.clusterEnabled = on;
        };
    });
    // The project manager's start-up binds the watcher and its sections, so it runs once the
    // watcher of this row exists.
    r.Controller(ControllerRow::FileWatcher, [&app] { app.mProjectManager->Startup(); });
    r.Controller(ControllerRow::AutosaveRecord, [&app] {
        app.mAutosave = std::make_unique<AutosaveRecord>();
        SetAutosaveRecord(app.mAutosave.get());
    });
    // Reserved slots, never filled or read.
    r.Controller(ControllerRow::SharedObjectSlots, [] {});
    r.Controller(ControllerRow::RandomSeed, [] {
        // The C library's generator and the program's Mersenne Twister (random values,
        // colours, placements) both start from it.
        const uint32_t seed = DrawSeed();
        std::srand(seed);
        SeedRandomFloat(seed);
    });

    // ---- the frame -------------------------------------------------------------------------
    // First of the frame: the handlers of the sockets on the network context (OSC, TUIO) run
    // here, on the main thread, before anything reads what they received.
    r.Update(UpdateRow::NetworkPoll, [] { PollAppNetworkContext(); });
    r.Update(UpdateRow::PerformanceMonitor, [&app] {
        if (app.mPerformance) app.mPerformance->Update(ImGui::GetIO().Framerate);
    });
    r.Update(UpdateRow::ProjectManager, [&app] {
        app.mProjectManager->Update();
        app.mProjectManager->ProcessOpenRequests();
    });
    r.Update(UpdateRow::RunDataPublisher, [&app] { app.PollRunData(); });
    // The program writes no automatic backups (nothing ever writes into "Autosave"): the step
    // keeps its place in the frame's order and does nothing.
    r.Update(UpdateRow::AutomaticBackup, [] {});

    // ---- the shut-down ---------------------------------------------------------------------
    r.Shutdown(ShutdownRow::PerformanceMonitor, [&app] {
        // The sampler thread is woken and joined.
        if (app.mPerformance) app.mPerformance->Stop();
        // The run's summary goes to the console (the operator's or the test's) and the log.
        if (app.mFrameBudget && app.mFrameBudget->HasReader(FrameBudget::Reader_RunSummary))
        {
            for (const std::string& line : app.mFrameBudget->RunSummaryLines())
            {
                std::printf("%s\n", line.c_str());
                LogMessage("Frame budget", LogLevel_Info, "%s", line.c_str());
            }
            std::fflush(stdout);
        }
    });
    r.Shutdown(ShutdownRow::RunDataPublisher, [&app] {
        // Woken from its wait and joined; the block keeps the last record until the process ends.
        if (app.mRunData) app.mRunData->Stop();
    });
    // What the recovery listed of the open project's "Autosave" folder goes at a normal exit.
    r.Shutdown(ShutdownRow::AutosaveFolder, [&app] {
        if (app.mAutosave) app.mAutosave->Clear(CurrentProjectPath());
        // A template choice still being told to the web service ends before the client goes.
        JoinTemplateTracker();
    });
    r.Shutdown(ShutdownRow::MainWindowGeometry, [&app] { app.SaveMainWindowGeometry(); });
    // The pause before the sockets go lasts as long as their last completions take to run, at
    // most 100 ms, instead of always 100 ms: nothing else is left to wait for at this point.
    r.Shutdown(ShutdownRow::Pause, [] { SettleAppNetworkContext(std::chrono::milliseconds(100)); });
    // No socket library to release on this system; the completions of the sockets the devices
    // closed run once more, so that what they hold goes before the context does.
    r.Shutdown(ShutdownRow::Sockets, [] { PollAppNetworkContext(); });
    r.Shutdown(ShutdownRow::TimerResolution, [] {});
    // The console belongs to the application, which opened it first of all.
    r.Shutdown(ShutdownRow::ConsoleStop, [&app] {
        if (!app.mConsole) return;
        app.mConsole->Stop();
        app.mConsole.reset();
    });
    r.Shutdown(ShutdownRow::Quit, [&app] { app.quit(); });
}

void UnregisterShell()
{
    UnbindShellSeams();
    UnbindPreferencesWindowLinks();
    UnbindTopStatusBar();
    GetMainMenuBarSeams().drawNewWorkspacePopup = nullptr;
    DesktopCursorReader = nullptr;
    SetThumbnailServices(nullptr, nullptr);
    SetFileDialogDesktop(false);
    if (gShellRegistrations > 0 && --gShellRegistrations > 0) return;
    warpgl::GetWarpHost().elapsedSeconds = nullptr;
    if (gTimelineSecondsBefore) GetTimelineClocks().elapsedSeconds = std::move(gTimelineSecondsBefore);
    gTimelineSecondsBefore = nullptr;
}

void ApplyEditorPreferences(const StartupPreferences& prefs)
{
    // Wires are drawn with the curvature the preferences hold.
    SetNodeConnectionCurvature(prefs.connectionCurvature);
    // New variables take their ranges from the preferences; timecode pins show times as the
    // time display preference says.
    gDefaultIntegerRange[0] = prefs.integerRange[0];
    gDefaultIntegerRange[1] = prefs.integerRange[1];
    gDefaultFloatRange[0] = prefs.floatRange[0];
    gDefaultFloatRange[1] = prefs.floatRange[1];
    gDefaultResolutionRange[0] = prefs.resolutionRange[0];
    gDefaultResolutionRange[1] = prefs.resolutionRange[1];
    gTimecodePinsUseHmsf = prefs.useHmsf;
    // The timeline windows snap dragged times to frames and to points within this distance.
    TimelineEditorPreferences& timeline = GetTimelineEditorPreferences();
    timeline.snapToFrame = prefs.snapToFrame;
    timeline.snappingPixels = prefs.snapping;
    timeline.defaultLayerDuration = prefs.defaultLayerDuration;
    // The editor keeps the playhead in view while it runs by the one process-wide flag that the
    // project file and the editor's settings menu change as well.
    TimelineScrollDuringPlay() = prefs.visiblePlayhead;
    TimelinePlayheadLock() = prefs.lockPlayhead;
    SetTimeSnappingPixels(prefs.snapping);
    // Keyframe curves: the kinds of new keys and the spline samples.
    CurvePreferences& curves = GetCurvePreferences();
    curves.defaultFloatInterpolate = prefs.floatInterpolate;
    curves.defaultIntegerInterpolate = prefs.integerInterpolate;
    curves.segments = prefs.segments;
}
