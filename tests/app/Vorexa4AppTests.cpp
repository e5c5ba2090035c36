// The real application object, run headless for a few frames in temporary folders.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "platform_app/HeadlessBackend.h"
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/NodeCatalogue.h"
#include "cluster/VornetPayloads.h"
#include "ui/workspace/WorkspaceManager.h"

#include "app/PerformanceMonitor.h"
#include "app/RunDataPublisher.h"
#include "app/project/ProjectManager.h"
#include "assets/library/AssetImport.h"
#include "assets/library/AssetManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FileWatcher.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "core/util/FileDialogService.h"
#include "graph/pins/StageReferencePins.h"
#include "core/util/MachineEntry.h"
#include "core/util/Preferences.h"
#include "core/util/RandomFloat.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform_app/KeyCodes.h"
#include "platform/SharedMemory.h"
#include "platform_app/AppWindow.h"
#include "render/shaders/DefaultTextures.h"
#include "support/RunDataBlockName.h"
#include "support/TestFolders.h"
#include "ui/VWindowBase.h"
#include "platform_app/Clock.h"
#include "timeline/VXTimeline.h"
#include "logic/ValueNodes.h"
#include "layers/VLayer.h"
#include "graph/nodes/NodeFactories.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/ToolWindowsPass.h"
#include "panels/TopStatusBar.h"
#include "app/project/ProjectSettings.h"
#include "core/object/VXDummyObject.h"
#include "panels/settings/PreferencesWindow.h"
#include "ui/WindowRegistry.h"
#include "ui/dock/DockLayer.h"
#include "ui/workspace/BuiltinLayouts.h"
#include "ui/workspace/WorkspaceLayout.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using Steps = std::vector<std::string>;

namespace
{
// The label a row of a fixed order leaves in the recorder: its name, or for a placeholder its
// name with what it waits for.
template <typename Row>
std::string RowLabel(const Registrar& registrar, Row row)
{
    const StepRowInfo& info = RowInfo(row);
    const Registrar::RowBinding& binding = registrar.Binding(row);
    if (!binding.bodies.empty()) return info.name;
    return std::string(info.name) + " [awaiting " +
           (binding.awaiting.empty() ? std::string(SubsystemName(info.owner)) : binding.awaiting) + "]";
}

template <typename Row>
Steps Labels(const Registrar& registrar)
{
    Steps labels;
    for (std::size_t i = 0; i < RowCount<Row>(); ++i) labels.push_back(RowLabel(registrar, static_cast<Row>(i)));
    return labels;
}

struct RunResult
{
    int exitCode = -1;
    Steps startup, update, shutdown;
    bool shutDown = false;
    std::string title, windowName;
    int studyLimit = 0;
    int textureUnits = 0;  // GL_MAX_TEXTURE_IMAGE_UNITS of the run's context
    fs::path dataDir;
    std::unique_ptr<vxtest::ScopedAppFolders> folders;
    LaunchOptions launch;
    bool legacyProjectorMode = false;
    std::vector<int32_t> projectFlags;
    std::string record;         // the run-data block, read through a mapping of our own
    bool blockRemoved = false;  // the name was gone once the application ended
    bool performanceBodyDrawn = false;
    bool performanceWithoutScrollbar = false;
    size_t featureSamples = 0, updateSamples = 0;
    std::string statusBarStats;
    double reportedDrawRate = -1.0, reportedLoopRate = -1.0, monitorFrameRate = -2.0, monitorLoopPeriod = -2.0;
    size_t machinesDuring = 0, machinesAfter = 0;
    bool zelkOffered = false;
    int welcomeStateAfterSetup = -1;
    bool closeRequested = false;
    bool closeLeftTheWindowOpen = false;
    int updates = 0;
    std::vector<fs::path> dropImported;
    float dropX = 0, dropY = 0;
    bool undoDuring = false, watcherDuring = false;
    int defaultTexturesAtSetup = 0;
    bool iconAtlasPublished = false;
    bool grayRampPublished = false;
    bool wideMarkPublished = false;
    // The label of each row of the three orders, taken while the declarations existed.
    Steps controllerLabels, updateLabels, shutdownLabels;
};

// Reads the run-data block in its second update and draws the registry's Performance window
// in a Dear ImGui context of its own in the third; records what the last update saw.
class ObservedApp : public Vorexa4App
{
public:
    explicit ObservedApp(std::string blockName) : mBlockName(std::move(blockName)) { SetRunDataBlockName(mBlockName); }

    void setup() override
    {
        Vorexa4App::setup();
        welcomeStateAfterSetup = GetProjectManager()->startupDialogState;
        if (const vxapp::AppWindow* main = getWindow())
        {
            windowTitle = main->GetTitle();
            windowName = main->GetName();
        }
        const DefaultTextureSet& t = DefaultTextures();
        for (const GlTextureRef* ref : {&t.BlackTexture, &t.GreyTexture, &t.WhiteTexture, &t.TransparentTexture,
                                        &t.StripeTexture, &t.TransparencyGridTexture, &t.SmallMarkTexture,
                                        &t.WideMarkTexture, &t.IconAtlasTexture, &t.GrayRampTexture,
                                        &t.NumberLabelsTexture})
            if (*ref) ++defaultTextures;
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &textureUnits);
        // The user interface draws from three of them by their texture ids.
        const auto published = [](ImTextureID id, const GlTextureRef& texture) {
            return id != nullptr && texture && reinterpret_cast<std::intptr_t>(id) == static_cast<std::intptr_t>(texture->GetId());
        };
        iconAtlasPublished = published(IconAtlasTexture, t.IconAtlasTexture);
        grayRampPublished = published(GrayRampTexture, t.GrayRampTexture);
        wideMarkPublished = published(WideMarkTexture, t.WideMarkTexture);
    }

    void update() override
    {
        Vorexa4App::update();
        ++updates;
        if (updates == 1)
        {
            // The window system's close of the main window only asks the project manager:
            // the window stays open and the run goes on.
            getWindow()->DeliverCloseRequest();
            closeLeftTheWindowOpen = getWindow() && !getWindow()->IsClosed();
            closeRequested = GetProjectManager()->closeRequested;
            GetProjectManager()->closeRequested = false;  // taken back: the run goes on
            vxapp::FileDropEvent drop;
            drop.window = getWindow();
            drop.files = {"/media/clip.mp4", "/shows/notes"};
            drop.x = 40;
            drop.y = 25;
            fileDrop(drop);
            // What reached the assets' import waits in its queue for the next frame.
            if (AssetManager* assets = GetAssetManager())
                for (const ImportQueueEntry& entry : assets->ImportState().pending) dropImported.push_back(entry.path);
        }
        if (updates == 2)
        {
            undoDuring = GetUndoController() != nullptr;
            watcherDuring = GetFileWatcher() != nullptr;
            RunData()->WaitForPublishCount(1, std::chrono::seconds(20));
            auto reader = vxplatform::SharedMemory::OpenOrCreate(mBlockName, RunDataPublisher::kBlockSize);
            if (reader) record = reader->ReadText();
            machines = MachineEntryList().size();
            // The options file's "-zelk" offers the ZELK pin table in the add-node menu.
            if (const NodeCatalogueEntry* zelk = FindNodeCatalogueEntry(183))
                zelkOffered = !zelk->Has(NodeCatalogueFlags_Hidden);
        }
        if (updates == 3) DrawPerformanceWindowThroughTheRegistry();
        if (updates == 4)
        {
            featureSamples = Performance()->GetSlot(PerformanceMonitor::Slot_Features).stats.CopyWindow().size();
            updateSamples = Performance()->GetSlot(PerformanceMonitor::Slot_Update).stats.CopyWindow().size();
            ReadStatusBarOverUnevenFrames();
        }
    }

    // Frames alternating between 70 and 50 FPS, loop phases between 3 and 1 ms and loop periods
    // 2 ms either side of a 60 FPS frame, the last frame a slow one: the status bar and the
    // real-time report read the monitor's averages, not the last frame.
    void ReadStatusBarOverUnevenFrames()
    {
        PerformanceMonitor& monitor = *Performance();
        for (int i = 0; i < 210; ++i)
        {
            monitor.AddSeriesSample(PerformanceMonitor::Series_FrameRate, i % 2 ? 50.0f : 70.0f);
            monitor.AddSeriesSample(PerformanceMonitor::Series_LoopPeriod, 1000.0f / 60.0f + (i % 2 ? 2.0f : -2.0f));
            for (int slot = PerformanceMonitor::Slot_Update; slot <= PerformanceMonitor::Slot_Wait; ++slot)
                monitor.AddSlotTime(slot, std::chrono::microseconds(i % 2 ? 1000 : 3000));
        }
        statusBarStats = CurrentTopStatusBarLabels().stats;
        // What this machine's real-time report to the Primary carries, beside the monitor's
        // own figures that the Primary plots for itself.
        const VornetReplyFacts& facts = GetVornetReplyFacts();
        if (facts.drawRate) reportedDrawRate = facts.drawRate();
        if (facts.loopRate) reportedLoopRate = facts.loopRate();
        monitorFrameRate = monitor.GetSeries(PerformanceMonitor::Series_FrameRate).WindowAverage();
        monitorLoopPeriod = monitor.GetSeries(PerformanceMonitor::Series_LoopPeriod).WindowAverage();
    }

    void DrawPerformanceWindowThroughTheRegistry()
    {
        WindowRegistryEntry* entry = RegistryEntry(Window_Performance);
        if (!entry || !entry->window) return;
        entry->window->open = true;  // stays open: the next update times its step groups
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGuiContext* context = ImGui::CreateContext();
        ImGui::SetCurrentContext(context);  // creation keeps the application's context current
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1024, 900);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        // A window seen for the first time is measured in a hidden frame; the second draws it.
        for (int frame = 0; frame < 2; ++frame)
        {
            ImGui::NewFrame();
            DrawToolWindows();
            ImGui::Render();
        }
        for (ImGuiWindow* window : context->Windows)
            if (std::string(window->Name).find("performance_graphs_and_stats") != std::string::npos)
                performanceBodyDrawn = true;
        if (ImGuiWindow* window = ImGui::FindWindowByName("PERFORMANCE"))
            performanceWithoutScrollbar = (window->Flags & ImGuiWindowFlags_NoScrollbar) != 0;
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous);
    }

    int updates = 0;
    bool undoDuring = false, watcherDuring = false;
    int welcomeStateAfterSetup = -1;
    std::string windowTitle, windowName;  // the main window's, as set up
    int defaultTextures = 0;
    GLint textureUnits = 0;
    bool iconAtlasPublished = false;
    bool grayRampPublished = false;
    bool wideMarkPublished = false;
    bool closeRequested = false;
    bool closeLeftTheWindowOpen = false;
    std::vector<fs::path> dropImported;
    std::string record;
    size_t machines = 0;
    bool zelkOffered = false;
    bool performanceBodyDrawn = false;
    bool performanceWithoutScrollbar = false;
    size_t featureSamples = 0, updateSamples = 0;
    std::string statusBarStats;
    double reportedDrawRate = -1.0, reportedLoopRate = -1.0, monitorFrameRate = -2.0, monitorLoopPeriod = -2.0;

private:
    std::string mBlockName;
};

RunResult& HeadlessRun()
{
    static RunResult result = [] {
        RunResult r;
        r.folders = std::make_unique<vxtest::ScopedAppFolders>();
        r.dataDir = r.folders->DataDir();
        const fs::path optionsFolder = r.folders->Folder() / "program";
        fs::create_directories(optionsFolder);
        vxtest::WriteFile(optionsFolder / "options.ini",
                          "{\n\t\"launch arguments\": \"-dpi_scale 1.5 -qa speed 5\",\n\t\"project flags\": "
                          "\"-zelk zelk -osmer\"\n}");
        const std::string blockName = vxtest::RunDataBlockName("AppTest");
        {
            ObservedApp app(blockName);
            app.SetOptionsFolder(optionsFolder);
            vxapp::AppSettings settings;
            settings.arguments = {"vorexa", "-headless", "-frames", "4", "-support", "-dpi_scale", "2", "-omit", "33", "14", "-legacy"};
            vxapp::ReadAppLayerOptions(settings);
            r.exitCode = app.run(settings);
            r.startup = app.StartupSteps().Steps();
            r.update = app.UpdateSteps().Steps();
            r.shutdown = app.ShutdownSteps().Steps();
            r.controllerLabels = Labels<ControllerRow>(*app.Registrations());
            r.updateLabels = Labels<UpdateRow>(*app.Registrations());
            r.shutdownLabels = Labels<ShutdownRow>(*app.Registrations());
            r.undoDuring = app.undoDuring;
            r.watcherDuring = app.watcherDuring;
            r.shutDown = app.IsShutDown();
            r.title = app.windowTitle;
            r.windowName = app.windowName;
            r.studyLimit = app.GetProjectionStudyLimit();
            r.textureUnits = app.textureUnits;
            r.launch = app.Launch();
            r.legacyProjectorMode = LegacyProjectorMode();
            LegacyProjectorMode() = false;
            r.projectFlags = app.ProjectFlags();
            r.record = app.record;
            r.machinesDuring = app.machines;
            r.zelkOffered = app.zelkOffered;
            r.performanceBodyDrawn = app.performanceBodyDrawn;
            r.performanceWithoutScrollbar = app.performanceWithoutScrollbar;
            r.featureSamples = app.featureSamples;
            r.updateSamples = app.updateSamples;
            r.statusBarStats = app.statusBarStats;
            r.reportedDrawRate = app.reportedDrawRate;
            r.reportedLoopRate = app.reportedLoopRate;
            r.monitorFrameRate = app.monitorFrameRate;
            r.monitorLoopPeriod = app.monitorLoopPeriod;
            r.welcomeStateAfterSetup = app.welcomeStateAfterSetup;
            r.defaultTexturesAtSetup = app.defaultTextures;
            r.iconAtlasPublished = app.iconAtlasPublished;
            r.grayRampPublished = app.grayRampPublished;
            r.wideMarkPublished = app.wideMarkPublished;
            r.closeRequested = app.closeRequested;
            r.closeLeftTheWindowOpen = app.closeLeftTheWindowOpen;
            r.updates = app.updates;
            r.dropImported = app.dropImported;
            r.dropX = app.DropPointX();
            r.dropY = app.DropPointY();
            if (WindowRegistryEntry* entry = RegistryEntry(Window_Performance)) entry->window->open = false;
        }
        r.machinesAfter = MachineEntryList().size();
        // The publisher created the block, so its name went with the application.
        auto probe = vxplatform::SharedMemory::OpenOrCreate(blockName, RunDataPublisher::kBlockSize);
        r.blockRemoved = probe && probe->CreatedHere();
        return r;
    }();
    return result;
}

// The steps of one frame: the recorder keeps consecutive frames, each starting with the
// update's first row.
std::vector<Steps> Frames(const Steps& all)
{
    const std::string first = RowInfo(static_cast<UpdateRow>(0)).name;
    std::vector<Steps> frames;
    for (const std::string& step : all)
    {
        if (step.rfind(first, 0) == 0) frames.emplace_back();
        if (!frames.empty()) frames.back().push_back(step);
    }
    return frames;
}
}

TEST(Vorexa4App, HeadlessRunEndsCleanly)
{
    const RunResult& r = HeadlessRun();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.shutDown);
}

// The set-up makes the shared textures before the first frame and hands the icon sheet to the
// user interface.
TEST(Vorexa4App, DefaultTexturesExistFromStartUp)
{
    const RunResult& r = HeadlessRun();
    EXPECT_EQ(r.defaultTexturesAtSetup, 11);
    EXPECT_TRUE(r.iconAtlasPublished);
    EXPECT_TRUE(r.grayRampPublished);
    EXPECT_TRUE(r.wideMarkPublished);
}

// Ctrl or Shift held at launch forgets the stored main-window geometry; Shift also empties the
// cache. Nothing is held in the other runs.
namespace
{
// The stored main-window geometry as the placement after the start-up body found it (the
// shut-down writes the geometry of this run).
class GeometryProbe : public Vorexa4App
{
public:
    void setup() override
    {
        Vorexa4App::setup();
        GetPreferenceString("WorkspaceWindow", geometry, false);
    }
    std::string geometry;
};
}

// The start-up seeds the program's random sequences (the C library's and the Mersenne Twister
// that random values, colours and placements draw from) with one of six seeds, 0 to 5: the
// values drawn after the set-up continue the sequence of one of those seeds.
namespace
{
class RandomProbe : public Vorexa4App
{
public:
    void setup() override
    {
        Vorexa4App::setup();
        for (float& v : twister) v = RandomFloat();
        for (int& v : library) v = std::rand();
    }
    std::array<float, 3> twister{};
    std::array<int, 3> library{};
};

// Whether the sequence of the seed holds the values one after the other within its first
// `within` draws.
template <typename T, typename Draw>
bool Continues(const std::array<T, 3>& values, uint32_t seed, int within, Draw draw)
{
    const std::vector<T> sequence = draw(seed, within + 3);
    for (int at = 0; at + 3 <= static_cast<int>(sequence.size()); ++at)
        if (std::equal(values.begin(), values.end(), sequence.begin() + at)) return true;
    return false;
}
}  // namespace

TEST(Vorexa4App, RandomSequencesStartFromOneOfSixSeeds)
{
    vxtest::ScopedAppFolders folders;
    RandomProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataRandomSeed_" + std::to_string(getpid()), 1), 0);
    const auto twister = [](uint32_t seed, int count) {
        SeedRandomFloat(seed);
        std::vector<float> out;
        for (int i = 0; i < count; ++i) out.push_back(RandomFloat());
        return out;
    };
    const auto library = [](uint32_t seed, int count) {
        std::srand(seed);
        std::vector<int> out;
        for (int i = 0; i < count; ++i) out.push_back(std::rand());
        return out;
    };
    int seed = -1;
    for (uint32_t s = 0; s < 6 && seed < 0; ++s)
        if (Continues(app.twister, s, 2000, twister)) seed = static_cast<int>(s);
    ASSERT_GE(seed, 0) << "the random values do not continue any of the six seeds' sequences";
    EXPECT_TRUE(Continues(app.library, static_cast<uint32_t>(seed), 2000, library)) << "one seed for both, " << seed;
}

namespace
{
// What a node window without an owning layer spans once the start-up has run, and after the
// Preferences window's "Default section duration [s]" field changed its value.
class SectionDurationProbe : public Vorexa4App
{
public:
    void setup() override
    {
        Vorexa4App::setup();
        const auto& span = GetLayerWindowVariableHooks().defaultDuration;
        if (!span) return;
        atStart = span();
        *GetPreferencesWindowLinks().values.defaultSectionDuration = 45.0f;
        afterEdit = span();
    }
    float atStart = -1.0f, afterEdit = -1.0f;
};
}  // namespace

TEST(Vorexa4App, ANodeWindowWithoutALayerSpansTheDefaultSectionDurationOfThePreferences)
{
    vxtest::ScopedAppFolders folders;
    vxtest::WriteFile(folders.ConfigDir() / "preferences.json", R"({"DefaultSectionDuration": "90.00"})");
    SectionDurationProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataSectionDuration_" + std::to_string(getpid()), 1), 0);
    EXPECT_FLOAT_EQ(app.atStart, 90.0f);
    EXPECT_FLOAT_EQ(app.afterEdit, 45.0f);
}

TEST(Vorexa4App, KeysHeldAtLaunchForgetTheGeometryAndShiftEmptiesTheCache)
{
    struct Case
    {
        bool shift, control;
        bool forgets, clears;
    } cases[] = {{false, false, false, false}, {false, true, true, false}, {true, false, true, true}};
    for (const Case& c : cases)
    {
        vxtest::ScopedAppFolders folders;
        ASSERT_TRUE(SetPreferenceString("WorkspaceWindow", "10,20;800,600"));
        const std::filesystem::path cached = ProjectManager::CacheFolder() / "kept.bin";
        std::filesystem::create_directories(cached.parent_path());
        vxtest::WriteFile(cached, "x");
        std::string geometry;
        {
            GeometryProbe app;
            app.SetLaunchKeySource([&c] {
                vxapp::HeldModifierKeys held;
                held.shift = c.shift;
                held.control = c.control;
                return held;
            });
            ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                          "VXRunShDataLaunchKeys_" + std::to_string(getpid()), 1), 0);
            geometry = app.geometry;
        }
        EXPECT_EQ(geometry == "DESKTOP", c.forgets) << geometry;
        EXPECT_EQ(std::filesystem::exists(cached), !c.clears);
    }
}

TEST(Vorexa4App, StartupOrder)
{
    const RunResult& r = HeadlessRun();
    Steps expected = {
        "seed and default textures", "preferences store and UI scale", "Dear ImGui",
        "statistics overlay context", "vocabulary, window registry, logger, QA",
        "launch arguments", "options file", "omitted devices", "audio context", "global object", "scene root",
        "forget window geometry", "window title",
        "front-panel display holder", "run-data publisher",
        "node catalogue", "add-node menu state", "project flags", "default fixture file", "static tables",
        "controllers"};
    // The controllers, in their fixed creation order, each by its owner or as its placeholder.
    expected.insert(expected.end(), r.controllerLabels.begin(), r.controllerLabels.end());
    for (const char* step : {"expression parser", "crash reporter",
                             "preferences", "front-panel display", "launch modes",
                             "cache on Shift", "QA author",
                             "start project", "stage viewport camera",
                             "admin settings", "workspace restore", "frame-sync mode",
                             "project frame rate and vertical sync", "main window", "main window handlers",
                             "start-up project", "QA test run", "QA macro", "secondary or most recent",
                             "welcome window"})
        expected.push_back(step);
    EXPECT_EQ(r.startup, expected);
    // The rows of the built subsystems are bound by them; the others wait for their owners.
    auto label = [&](ControllerRow row) { return r.controllerLabels[static_cast<std::size_t>(row)]; };
    EXPECT_EQ(label(ControllerRow::UndoController), "UndoController");
    EXPECT_EQ(label(ControllerRow::FileWatcher), "FileWatcher");
    EXPECT_EQ(label(ControllerRow::TimelineManager), "TimelineManager");
    EXPECT_EQ(label(ControllerRow::AutosaveRecord), "autosave record");
    // What the rows made exists while the program runs.
    EXPECT_TRUE(r.undoDuring);
    EXPECT_TRUE(r.watcherDuring);
    EXPECT_EQ(r.machinesDuring, 1u);
}

TEST(Vorexa4App, UpdateOrderWithDeviceStepsOnDeviceFramesOnly)
{
    const RunResult& r = HeadlessRun();
    Steps everyFrame, deviceFrame;
    for (std::size_t i = 0; i < RowCount<UpdateRow>(); ++i)
    {
        const UpdateRow row = static_cast<UpdateRow>(i);
        deviceFrame.push_back(r.updateLabels[i]);
        if (!(RowInfo(row).flags & Step_DeviceFrame)) everyFrame.push_back(r.updateLabels[i]);
    }
    // The device update rate starts at every frame (the stored heartbeat choice is no part of it).
    const std::vector<Steps> frames = Frames(r.update);
    ASSERT_EQ(frames.size(), 4u);
    for (const Steps& frame : frames) EXPECT_EQ(frame, deviceFrame);
    EXPECT_EQ(everyFrame.size() + 3, deviceFrame.size());
    EXPECT_EQ(frames[2][static_cast<std::size_t>(UpdateRow::ProjectManager)], "project manager");
    EXPECT_EQ(frames[2][static_cast<std::size_t>(UpdateRow::FileWatcher)], "file watcher");
}

TEST(Vorexa4App, ShutdownOrderRunsOnce)
{
    const RunResult& r = HeadlessRun();
    EXPECT_EQ(r.shutdown, r.shutdownLabels);
    EXPECT_EQ(r.shutdown.back(), "quit");
    // The steps had their effects: one closing line in the log, the console's closing line,
    // the run-data block gone with the application.
    const fs::path logs = r.dataDir / "logs";
    size_t closingLines = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(logs))
    {
        if (entry.path().extension() != ".log" || entry.path().filename() == "Console.log") continue;
        const std::string text = vxtest::ReadFile(entry.path());
        for (size_t at = text.find("Application closing"); at != std::string::npos;
             at = text.find("Application closing", at + 1))
            ++closingLines;
    }
    EXPECT_EQ(closingLines, 1u);
    EXPECT_NE(vxtest::ReadFile(logs / "Console.log").find("Closing application"), std::string::npos);
}

TEST(Vorexa4App, WritesTheLogFileWithItsClosingLineAndTheConsoleLog)
{
    const RunResult& r = HeadlessRun();
    const fs::path logs = r.dataDir / "logs";
    ASSERT_TRUE(fs::is_directory(logs));
    bool closing = false;
    for (const fs::directory_entry& entry : fs::directory_iterator(logs))
        if (entry.path().extension() == ".log" && entry.path().filename() != "Console.log")
            closing = closing || vxtest::ReadFile(entry.path()).find("Application closing") != std::string::npos;
    EXPECT_TRUE(closing);
    const std::string console = vxtest::ReadFile(logs / "Console.log");
    EXPECT_NE(console.find("Closing application"), std::string::npos);
}

// The main window the start-up set up carries the title made from the build text and the name
// "Main" that output windows and peers know it by.
TEST(Vorexa4App, WindowTitleComesFromTheBuildText)
{
    const VersionInfo version = ParseVersionInfo(ProgramBuildText());
    EXPECT_EQ(HeadlessRun().title, WindowTitleText(version));
    EXPECT_EQ(HeadlessRun().title.rfind("Vorexa ", 0), 0u);
    EXPECT_EQ(HeadlessRun().windowName, "Main");
}

TEST(Vorexa4App, ProjectionStudyLimitFromTheGlLimits)
{
    struct Case
    {
        int outputs, inputs, uniforms, units, limit;
        const char* why;
    };
    for (const Case& c : {Case{64, 64, 1024, 64, 10, "(64 - 24) / 4"},
                          Case{128, 64, 1024, 64, 10, "the smaller varying limit counts"},
                          Case{128, 128, 1024, 64, 26, "(128 - 24) / 4"},
                          Case{128, 128, 500, 64, 12, "(500 - 96) / 32"},
                          Case{128, 128, 1024, 32, 16, "two texture units a projector"},
                          Case{128, 128, 1024, 16, 8, "a GPU of sixteen units"},
                          Case{128, 128, 1024, 17, 8, "half a unit is none"}})
        EXPECT_EQ(ProjectionStudyLimit(c.outputs, c.inputs, c.uniforms, c.units), c.limit) << c.why;
    // The real context of the run gave its own limit, within the texture units the study
    // program's fragment stage may sample (two a projector).
    EXPECT_GT(HeadlessRun().studyLimit, 0);
    EXPECT_GT(HeadlessRun().textureUnits, 0);
    EXPECT_LE(HeadlessRun().studyLimit, HeadlessRun().textureUnits / 2);
}

// The start-up's low-disk check reads the free space in whole MiB: a volume with far more free
// than the check's number holds (2^52 bytes is 2^32 MiB) is a roomy one, never a nearly full one.
TEST(Vorexa4App, FreeDiskSpaceIsReadInWholeMiBAndAHugeVolumeIsNotLow)
{
    constexpr std::uintmax_t MiB = std::uintmax_t{1} << 20;
    constexpr unsigned most = std::numeric_limits<unsigned>::max();
    struct Case
    {
        std::uintmax_t bytes;
        unsigned mib;
        bool low;
        const char* why;
    };
    for (const Case& c : {Case{0, 0, true, "a full volume"},
                          Case{999 * MiB + MiB - 1, 999, true, "a part MiB does not count"},
                          Case{1000 * MiB, 1000, false, "1000 MiB is enough"},
                          Case{std::uintmax_t{most} * MiB, most, false, "the largest count the check holds"},
                          Case{std::uintmax_t{1} << 52, most, false, "2^32 MiB"},
                          Case{(std::uintmax_t{1} << 52) * 3 + 5 * MiB, most, false, "a multiple of 2^32 MiB and 5"},
                          Case{std::numeric_limits<std::uintmax_t>::max(), most, false, "the largest byte count"}})
    {
        EXPECT_EQ(FreeSpaceMiB(c.bytes), c.mib) << c.why;
        EXPECT_EQ(FreeSpaceMiB(c.bytes) < kLowDiskSpaceMiB, c.low) << c.why;
    }
}

// The main window's place as the shut-down kept it: "DESKTOP" and texts that do not hold two
// whole numbers before the ";" give none (the window stays where the desktop puts it); the
// part after the ";" is a size or SHOWMAXIMIZED and places nothing. A number no screen reaches,
// as a hand edit may leave, gives none either, rather than a window nobody can see.
TEST(Vorexa4App, TheStoredMainWindowPlaceIsTwoWholeNumbersOrNone)
{
    struct Case
    {
        const char* text;
        bool found;
        int x, y;
    } cases[] = {{"100,200;SHOWMAXIMIZED", true, 100, 200},
                 {"-1920,0;1920,1080", true, -1920, 0},
                 {"10,20;800,600", true, 10, 20},
                 {"DESKTOP", false, 7, 7},
                 {"", false, 7, 7},
                 {"100,200", false, 7, 7},
                 {"100,200;1;2", false, 7, 7},
                 {"1,2,3;SHOWMAXIMIZED", false, 7, 7},
                 {"left,top;SHOWMAXIMIZED", false, 7, 7},
                 {"100x,200;SHOWMAXIMIZED", false, 7, 7},
                 {",200;SHOWMAXIMIZED", false, 7, 7},
                 {"99999999999,5;SHOWMAXIMIZED", false, 7, 7},
                 {"5,-4294967296;800,600", false, 7, 7},
                 {"2000000,0;800,600", false, 7, 7}};
    for (const Case& c : cases)
    {
        int x = 7, y = 7;
        EXPECT_EQ(StoredWindowPosition(c.text, x, y), c.found) << c.text;
        EXPECT_EQ(x, c.x) << c.text;
        EXPECT_EQ(y, c.y) << c.text;
    }
}

// The main window's stored place is judged against the desktop, the primary display (the
// first listed): a borderless window filling a second display lies outside it and keeps its
// place with "SHOWMAXIMIZED", so the next start opens it on that display again, where "DESKTOP"
// opened it on the primary one.
TEST(Vorexa4App, TheStoredWindowPlaceIsJudgedAgainstThePrimaryDisplay)
{
    const std::vector<vxapp::DisplayInfo> displays = {{"primary", 0, 0, 1920, 1080}, {"side", 1920, 0, 1280, 1024}};
    struct Case
    {
        int x, y, w, h;
        const char* stored;  // what the workspace manager then keeps
    } cases[] = {{0, 0, 1920, 1080, "DESKTOP"},
                 {1920, 0, 1280, 1024, "1920,0;SHOWMAXIMIZED"},
                 {1900, 0, 1920, 1080, "1900,0;SHOWMAXIMIZED"}};
    for (const Case& c : cases)
    {
        MainWindowGeometry g;
        g.x = c.x;
        g.y = c.y;
        g.w = c.w;
        g.h = c.h;
        g.framed = false;
        FillDesktopRectangle(g, displays);
        EXPECT_EQ(g.desktopLeft, 0) << c.stored;
        EXPECT_EQ(g.desktopTop, 0) << c.stored;
        EXPECT_EQ(g.desktopRight, 1920) << c.stored;
        EXPECT_EQ(g.desktopBottom, 1080) << c.stored;
    }
}

namespace
{
// Asks to quit in its second update, as the quit dialogs do.
class QuittingApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (++updates == 2) RequestQuit();
    }
    int updates = 0;
};
}

TEST(Vorexa4App, QuitRequestIsCarriedOutInTheMainWindowDrawOnce)
{
    HeadlessRun(); // the shared run first, so that its folders are its own
    vxtest::ScopedAppFolders folders;
    const fs::path optionsFolder = folders.Folder() / "program";  // no options.ini yet
    QuittingApp app;
    EXPECT_EQ(vxtest::RunHeadless(app, optionsFolder, vxtest::RunDataBlockName("AppTest"), 50), 0);
    EXPECT_EQ(app.updates, 2);  // the loop ended after the frame of the quit
    EXPECT_TRUE(app.IsShutDown());
    // The loop's own shut-down call did nothing: every row ran once.
    EXPECT_EQ(std::count(app.ShutdownSteps().Steps().begin(), app.ShutdownSteps().Steps().end(), "quit"), 1);
    EXPECT_EQ(app.ShutdownSteps().Steps().back(), "quit");

    // A start without an options file writes the default one and reads nothing from it.
    EXPECT_EQ(vxtest::ReadFile(optionsFolder / "options.ini"),
              "{\n\t\"launch arguments\": \"\",\n\t\"project flags\": \"\"\n}");
    EXPECT_TRUE(app.ProjectFlags().empty());
    EXPECT_FLOAT_EQ(app.Launch().uiScale, 1.0f);
}

namespace
{
// Closes its main window in its second update, with or without unsaved changes.
class ClosingApp : public Vorexa4App
{
public:
    explicit ClosingApp(bool unsaved) : mUnsaved(unsaved) {}
    void update() override
    {
        Vorexa4App::update();
        if (++updates != 2) return;
        GetProjectManager()->startupDialogState = 0;  // the welcome window was closed
        if (mUnsaved) GetProjectManager()->savedEditCounter = GetUndoController()->EditCounter() - 1;
        getWindow()->GetSignalCloseRequest()();
    }
    void draw(int windowIndex) override
    {
        Vorexa4App::draw(windowIndex);
        // Between frames: the question is the one popup the run can have open.
        if (ImGuiContext* ui = UiContext(); ui && ui->OpenPopupStack.Size > 0)
            saveQuestionOpen = saveQuestionOpen || GetProjectManager()->askSaveChanges;
    }
    int updates = 0;
    bool saveQuestionOpen = false;

private:
    bool mUnsaved;
};

int RunClosingApp(ClosingApp& app)
{
    vxtest::ScopedAppFolders folders;
    return vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("AppTest"), 120);
}
}

TEST(Vorexa4App, ClosingWithoutChangesQuitsAndWithChangesAsksFirst)
{
    HeadlessRun();
    ClosingApp clean(false);
    EXPECT_EQ(RunClosingApp(clean), 0);
    EXPECT_TRUE(clean.IsShutDown());
    EXPECT_LT(clean.updates, 120);  // the exit flow ended the run, not the frame limit
    EXPECT_FALSE(clean.saveQuestionOpen);

    ClosingApp changed(true);
    EXPECT_EQ(RunClosingApp(changed), 0);
    EXPECT_EQ(changed.updates, 120);  // nothing is lost: the question waits for an answer
    EXPECT_TRUE(changed.saveQuestionOpen);
}

namespace
{
// What the project is doing when the stop signal comes.
enum class SignalMoment
{
    Saved,    // a named project open, no unsaved changes
    Unsaved,  // a named project open with unsaved changes
    Loading,  // a named project still being read, with a change made during the read
};

// Gets a stop signal (as the run loop hands it on) with a named project open that has unsaved
// changes or none (in its second update), or while that project is still being read.
class SignalledApp : public Vorexa4App
{
public:
    SignalledApp(fs::path project, SignalMoment moment) : mProject(std::move(project)), mMoment(moment) {}
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        ProjectManager* pm = GetProjectManager();
        if (updates == 2)
        {
            pm->startupDialogState = 0;  // the welcome window was closed
            if (mMoment == SignalMoment::Loading)
            {
                pm->RequestOpenProjectFile(mProject);
                return;
            }
            ProjectManager::SetCurrentPath(mProject);
            pm->projectName = mProject.filename().string();
            if (mMoment == SignalMoment::Unsaved) pm->savedEditCounter = GetUndoController()->EditCounter() - 1;
            stopSignal(SIGTERM);
            return;
        }
        // The signal comes in the first stages of the read, before the global variables.
        if (mMoment == SignalMoment::Loading && stageAtSignal == 0 && pm->IsLoading() && pm->loadStage < 5)
        {
            stageAtSignal = pm->loadStage;
            pm->MarkModified();
            stopSignal(SIGTERM);
        }
    }
    void draw(int windowIndex) override
    {
        Vorexa4App::draw(windowIndex);
        // Between frames; the exit flow's busy popup may be open, the question must not be.
        if (ImGuiContext* ui = UiContext())
            for (const ImGuiPopupData& popup : ui->OpenPopupStack)
                if (popup.Window && std::string(popup.Window->Name) == "Save changes?") questionOpen = true;
    }
    int updates = 0;
    int stageAtSignal = 0;
    bool questionOpen = false;

private:
    fs::path mProject;
    SignalMoment mMoment;
};

std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) files.push_back(e.path());
    return files;
}
}

// Without a screen nobody answers "Save changes?": unsaved changes go into a recovery copy
// first, and either way the program closes without the question. A project still being read
// is copied once the read has ended, never half-read.
TEST(Vorexa4App, StopSignalWithoutScreenClosesAndKeepsUnsavedChangesInARecoveryCopy)
{
    HeadlessRun();
    const std::string variables = vxtest::ReadFile(fs::path(VX_TEST_DATA_DIR) / "graph/variables/GlobalCurrent.json");
    ASSERT_FALSE(variables.empty());
    const struct
    {
        const char* label;
        SignalMoment moment;
        std::string original;
    } cases[] = {
        {"unsaved changes", SignalMoment::Unsaved, "{\"Version\": \"4.5.2-0-g0\"}"},
        {"no changes", SignalMoment::Saved, "{\"Version\": \"4.5.2-0-g0\"}"},
        {"still loading", SignalMoment::Loading, "{\"Version\": \"4.5.2-0-g0\",\"Global.Variables\": " + variables + "}"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        vxtest::ScopedAppFolders folders;
        const fs::path project = folders.Folder() / "show" / "show.vx";
        vxtest::WriteFile(project, c.original);
        SignalledApp app(project, c.moment);
        EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("AppTest"), 120), 0);
        ProjectManager::SetCurrentPath({});  // process-wide: the next run starts untitled
        EXPECT_TRUE(app.IsShutDown());
        EXPECT_LT(app.updates, 120);  // the close ended the run, not the frame limit
        EXPECT_FALSE(app.questionOpen);
        EXPECT_EQ(vxtest::ReadFile(project), c.original);
        if (c.moment == SignalMoment::Loading)
        {
            EXPECT_GT(app.stageAtSignal, 0);  // the signal came mid-read
        }

        const fs::path recovery = folders.DataDir() / "recovery";
        // An opened project takes the log into its own folder.
        std::string log;
        for (const fs::path& logs : {folders.DataDir() / "logs", project.parent_path() / "Logs"})
            for (const fs::path& file : FilesIn(logs))
                if (file.filename().string().rfind("log_", 0) == 0) log += vxtest::ReadFile(file);
        EXPECT_NE(log.find("SIGTERM received: closing the program"), std::string::npos) << log;
        EXPECT_NE(log.find("Application closing"), std::string::npos);
        if (c.moment == SignalMoment::Saved)
        {
            EXPECT_FALSE(fs::exists(recovery));
            continue;
        }
        // The copy survived the shut-down, and the log says where it is.
        const std::vector<fs::path> copies = FilesIn(recovery);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].filename().string().rfind("show_", 0), 0u);
        EXPECT_EQ(copies[0].extension(), ".vx");
        EXPECT_NE(log.find("written to recovery copy \"" + copies[0].string() + "\""), std::string::npos) << log;
        const std::string text = vxtest::ReadFile(copies[0]);
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        ASSERT_FALSE(doc.HasParseError());
        EXPECT_TRUE(doc.HasMember("Version"));
        // The whole project is in the copy, the sections read after the signal too.
        if (c.moment == SignalMoment::Loading)
        {
            EXPECT_NE(text.find("\"Master level\""), std::string::npos) << text;
        }
    }
}

namespace
{
// Opens the save-as dialog in its second update and quits while it is still open.
class DialogQuitApp : public Vorexa4App
{
public:
    explicit DialogQuitApp(ScriptedFileDialogService& service) : mService(service) {}
    void update() override
    {
        Vorexa4App::update();
        if (++updates != 2) return;
        opened = GetProjectManager()->ShowSaveAsProjectDialog();
        dialogShown = mService.WaitForCalls(1, std::chrono::seconds(20));
        RequestQuit();
    }
    int updates = 0;
    bool opened = false, dialogShown = false;

private:
    ScriptedFileDialogService& mService;
};
}

TEST(Vorexa4App, QuitWhileAFileDialogIsOpenCancelsItAndJoinsItsWorker)
{
    HeadlessRun();
    vxtest::ScopedAppFolders folders;
    ScriptedFileDialogService service;  // answers nothing: the dialog stays open
    SetFileDialogService(&service);
    {
        DialogQuitApp app(service);
        EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("AppTest"), 50), 0);
        EXPECT_TRUE(app.opened);
        EXPECT_TRUE(app.dialogShown);
        EXPECT_EQ(app.updates, 2);
        const Steps steps = app.ShutdownSteps().Steps();
        EXPECT_NE(std::find(steps.begin(), steps.end(), "file dialog"), steps.end());
        // Joined by the shut-down, not left for the process's end (where it would terminate).
        EXPECT_EQ(GetAsyncFileDialog().worker, nullptr);
        EXPECT_EQ(GetAsyncFileDialog().state.load(), 0);
    }
    EXPECT_EQ(service.Calls().size(), 1u);
    std::string log;
    for (const fs::path& file : FilesIn(folders.DataDir() / "logs"))
        if (file.filename().string().rfind("log_", 0) == 0) log += vxtest::ReadFile(file);
    EXPECT_NE(log.find("File dialog cancelled: the program is closing"), std::string::npos) << log;
    SetFileDialogService(nullptr);
}

TEST(Vorexa4App, CommandLineThenOptionsFileTakeEffect)
{
    const RunResult& r = HeadlessRun();
    EXPECT_TRUE(r.launch.remoteSupport);                 // -support from the command line
    EXPECT_TRUE(r.legacyProjectorMode);                  // -legacy: projectors as mapping targets
    EXPECT_EQ(r.launch.omittedDeviceFamilies, (1u << 1) | (1u << 14));  // -omit 33 14
    EXPECT_TRUE(r.launch.qaMenu);                        // -qa from options.ini
    EXPECT_FLOAT_EQ(r.launch.uiScale, 1.5f);             // the file's value comes last
    EXPECT_EQ(FindLaunchParameter(r.launch, "speed"), "5");
    EXPECT_EQ(r.projectFlags, (std::vector<int32_t>{0, 3}));  // "zelk" without the dash is no flag
    EXPECT_TRUE(r.zelkOffered);  // "-zelk" unhides node type 183
    EXPECT_TRUE(r.launch.headless);
}

TEST(Vorexa4App, RunDataRecordIsReadBackThroughTheSharedBlock)
{
    const RunResult& r = HeadlessRun();
    ASSERT_FALSE(r.record.empty());
    rapidjson::Document doc;
    doc.Parse(r.record.c_str());
    ASSERT_FALSE(doc.HasParseError()) << r.record;
    EXPECT_GE(doc["tick"].GetInt64(), 0);
    EXPECT_TRUE(doc["playing"].GetBool());
    EXPECT_STREQ(doc["file"].GetString(), "Untitled");
    EXPECT_STREQ(doc["seq"].GetString(), "Unknown");
    EXPECT_EQ(doc["role"].GetInt(), 0);  // the local entry: a lone Primary
    EXPECT_FALSE(doc["vornet"].GetBool());
    ASSERT_TRUE(doc["displays"].IsArray());
    EXPECT_EQ(r.record.find("\"displays\": ["), r.record.find("\"displays\""));
    // The local machine entry lives as long as the application.
    EXPECT_EQ(r.machinesDuring, r.machinesAfter + 1);
    EXPECT_TRUE(r.blockRemoved);
}

TEST(Vorexa4App, PerformanceWindowDrawsThroughTheRegistryAndTimesTheUpdate)
{
    const RunResult& r = HeadlessRun();
    EXPECT_TRUE(r.performanceBodyDrawn);
    EXPECT_TRUE(r.performanceWithoutScrollbar);  // its graphs region scrolls, not the window
    EXPECT_GE(r.featureSamples, 1u);  // the update after the window opened was timed
    EXPECT_GE(r.updateSamples, 3u);   // every frame's end fed the loop's own times
}

TEST(Vorexa4App, TheStatusBarShowsTheAveragedFrameRateAndLoopTime)
{
    const RunResult& r = HeadlessRun();
    EXPECT_EQ(r.statusBarStats, "60 FPS @ 8.00 ms###stats");
}

// The real-time report gives the Primary this machine's drawing rate and loop period as the
// frame profiler measures them, averaged over its window: the Primary plots the loop period in
// milliseconds beside its own, so a frame rate in its place stood far off the scale, and one
// slow last frame must not stand for the machine's rate.
TEST(Vorexa4App, TheRealTimeReportCarriesTheProfilersFrameRateAndLoopPeriod)
{
    const RunResult& r = HeadlessRun();
    ASSERT_GT(r.monitorLoopPeriod, 0.0);
    EXPECT_NEAR(r.monitorLoopPeriod, 1000.0 / 60.0, 0.05);
    EXPECT_NEAR(r.monitorFrameRate, 60.0, 0.5);
    EXPECT_DOUBLE_EQ(r.reportedLoopRate, r.monitorLoopPeriod);
    EXPECT_DOUBLE_EQ(r.reportedDrawRate, r.monitorFrameRate);
}

TEST(Vorexa4App, WelcomeWindowCloseRequestAndFileDropGoToTheProjectManager)
{
    const RunResult& r = HeadlessRun();
    EXPECT_EQ(r.welcomeStateAfterSetup, 1);  // no start-up project: the welcome window shows
    EXPECT_TRUE(r.closeRequested);
    EXPECT_TRUE(r.closeLeftTheWindowOpen);
    EXPECT_EQ(r.updates, 4);                 // the close did not end the run
    EXPECT_EQ(r.dropImported, (std::vector<fs::path>{"/shows/notes"}));  // the video was taken out
    EXPECT_FLOAT_EQ(r.dropX, 40.0f);
    EXPECT_FLOAT_EQ(r.dropY, 25.0f);
}

namespace
{
struct LayoutRun
{
    const char* name;
    std::string (*text)();
    std::vector<int> open;
};

// Node and tab order of every window stored with a dock id in a workspace text.
std::map<std::string, std::pair<ImGuiID, int>> StoredDockIds(const std::string& xml)
{
    std::string ini;
    std::vector<int> openIndices;
    int columns = 3;
    WorkspaceUiState scratch;
    EXPECT_TRUE(ParseWorkspaceXml(xml, ini, openIndices, columns, scratch));
    std::vector<LayoutWindowRecord> windows;
    DockSpaceRecord dockSpace;
    ParseLayoutIniText(ini, {}, windows, dockSpace);
    std::map<std::string, std::pair<ImGuiID, int>> ids;
    for (const LayoutWindowRecord& w : windows)
    {
        unsigned id = 0;
        int order = -1;
        if (std::sscanf(w.dockId.c_str(), "0x%X,%d", &id, &order) >= 1) ids[w.name] = {id, order};
    }
    return ids;
}
}

// The program started on each built-in workspace (its file and the "Workspace" preference):
// every open tool window is drawn docked in the node the layout gives it.
TEST(Vorexa4App, EachBuiltinWorkspaceDocksItsToolWindows)
{
    HeadlessRun(); // the shared run first, so that its folders are its own
    const LayoutRun layouts[] = {
        {"Basic", BuiltinLayoutBasic, {19, 20, 21, 22, 23, 24, 30, 44}},
        {"Playback", BuiltinLayoutPlayback, {8, 13, 18, 19, 20, 21, 30}},
        {"Mapping", BuiltinLayoutMapping, {0, 1, 19, 20, 21, 22, 23, 24, 30, 44}},
    };
    for (const LayoutRun& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        vxtest::ScopedAppFolders folders;
        vxtest::WriteFile(folders.DataDir() / "workspaces" / (std::string(layout.name) + ".xml"), layout.text());
        SetPreferenceString("Workspace", layout.name);
        auto app = std::make_unique<Vorexa4App>();
        vxapp::AppSettings settings;
        settings.arguments = {"vorexa", "-headless", "-frames", "6"};
        vxapp::ReadAppLayerOptions(settings);
        ASSERT_EQ(app->run(settings), 0);

        ImGui::SetCurrentContext(app->UiContext());
        const DockLayer* dock = app->Dock();
        ASSERT_NE(dock, nullptr);
        const auto stored = StoredDockIds(layout.text());
        for (int index : layout.open)
        {
            const std::string title = RegistryEntry(index)->title;
            SCOPED_TRACE(title);
            ASSERT_TRUE(RegistryEntry(index)->window->open);
            ASSERT_TRUE(stored.count(title));
            const DockNode* leaf = dock->DockedLeaf(ImHashStr(title.c_str()));
            ASSERT_NE(leaf, nullptr) << "the window floats";
            EXPECT_EQ(leaf->id, stored.at(title).first);
            EXPECT_EQ(dock->WindowDockOrder(title.c_str()), stored.at(title).second);
            ImGuiWindow* window = ImGui::FindWindowByName(title.c_str());
            if (leaf->selectedTabId == DockLayer::TabId(ImHashStr(title.c_str())))
            {
                ASSERT_NE(window, nullptr);
                EXPECT_TRUE(window->Active);
                EXPECT_EQ(window->Pos.x, leaf->pos.x);
                EXPECT_EQ(window->Pos.y, leaf->pos.y);
                EXPECT_EQ(window->Size.x, leaf->size.x);
                EXPECT_EQ(window->Size.y, leaf->size.y);
            }
            else
            {
                EXPECT_TRUE(window == nullptr || !window->Active);
            }
        }
        // The dock space fills the main window below the menu bar, which holds the status bar.
        const DockNode* root = dock->FindNode(0xE3F0A7A5);
        ASSERT_NE(root, nullptr);
        ImGuiWindow* menuBar = ImGui::FindWindowByName("##MainMenuBar");
        ASSERT_NE(menuBar, nullptr);
        EXPECT_TRUE(menuBar->Active);
        EXPECT_EQ(ImGui::FindWindowByName("##StatusLine"), nullptr);
        EXPECT_EQ(root->pos.y, menuBar->Pos.y + menuBar->Size.y);
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        EXPECT_EQ(root->pos.y + root->size.y, viewport->Pos.y + viewport->Size.y);
        // The layout file written at the end keeps the docking part.
        app.reset();
        const std::string ini = vxtest::ReadFile(folders.ConfigDir() / "imgui.ini");
        EXPECT_NE(ini.find("[Docking][Data]\nDockSpace ID=0xE3F0A7A5 Window=0x5A92E297"), std::string::npos);
        EXPECT_NE(ini.find("DockId=0x00000002,0"), std::string::npos);
    }
}

namespace
{
// Starts the blank project's timeline in its second update and notes where its playhead is
// then and after the run.
class PlayingApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        TimelineManager* manager = GetTimelineManager();
        if (!manager || manager->AllTimelines().empty()) return;
        VXTimeline* timeline = manager->AllTimelines().front();
        if (updates == 2)
        {
            timeline->EnterPlayState(PlayheadMode_Play);
            startedAt = timeline->Playhead;
        }
        lastPlayhead = timeline->Playhead;
    }
    int updates = 0;
    double startedAt = -1.0, lastPlayhead = -1.0;
};
}

// Free-running playheads move with the application's clock: on a stepped clock paced at the
// project rate, 60 frames of play move the playhead by about one second whatever the real time.
TEST(Vorexa4App, APlayingTimelineMovesWithTheApplicationsClock)
{
    HeadlessRun();
    vxtest::ScopedAppFolders folders;
    PlayingApp app;
    vxapp::ManualClock clock;
    vxapp::AppSettings settings;
    settings.clock = &clock;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("AppTest"), 62, {},
                                  settings), 0);
    ASSERT_GE(app.startedAt, 0.0) << "the blank project has no timeline";
    EXPECT_NEAR(app.lastPlayhead - app.startedAt, 1.0, 2.5 / 60.0);
}

namespace
{
// Plays a layer under the playhead for a few frames, then stops its timeline with the playhead
// still inside the layer: the layer stays active but its program no longer runs. At the start of
// every update (after the last frame's housekeeping) it notes the layer's update time and
// whether its node is marked as run.
class StoppedLayerApp : public Vorexa4App
{
public:
    void update() override
    {
        if (layer && node)
        {
            FrameStart seen{layer->tickMilliseconds, node->ranThisFrame, layer->IsActive(), stopped};
            frames.push_back(seen);
        }
        Vorexa4App::update();
        ++updates;
        if (updates == 2) AddLayer();
        if (layer && node && !stopped) ranWhilePlaying = ranWhilePlaying || node->ranThisFrame;
        if (updates == 8 && timeline)
        {
            timeline->Stop(false, true);
            stopped = true;
        }
    }
    void AddLayer()
    {
        TimelineManager* manager = GetTimelineManager();
        if (!manager) return;
        if (!manager->GetFocusedTimeline()) manager->CreateDefaultContent();
        timeline = manager->GetFocusedTimeline();
        if (!timeline) return;
        layer = timeline->CreateLayerAt(nullptr, 0.0f, 100.0f, 0);
        if (!layer) return;
        node = CreateNodeOfType(kColorConstructorNodeType, layer, glm::vec2(0.0f));
        if (!node || !layer->AddNode(node))
        {
            node = nullptr;
            return;
        }
        // Run by the layer's own step every frame, pulled or not.
        node->EvaluateLast.SetSilently(true);
        timeline->EnterPlayState(PlayheadMode_Play);
    }
    struct FrameStart
    {
        float updateMs;
        bool ran;
        bool active;
        bool stopped;
    };
    int updates = 0;
    bool stopped = false;
    bool ranWhilePlaying = false;
    VXTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
    VLayerNode* node = nullptr;
    std::vector<FrameStart> frames;
};
}  // namespace

// After each frame the nodes of the active layers forget that they ran, and each active layer's
// update time goes back to 0: a layer whose timeline was stopped over it shows no time left over
// from its last played frame in its node window and the timeline's properties.
TEST(Vorexa4App, AfterEachFrameTheActiveLayersForgetTheirRunAndTheirUpdateTime)
{
    HeadlessRun();
    vxtest::ScopedAppFolders folders;
    StoppedLayerApp app;
    vxapp::ManualClock clock;
    vxapp::AppSettings settings;
    settings.clock = &clock;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("AppTest"), 14, {},
                                  settings), 0);
    ASSERT_TRUE(app.layer && app.node) << "no layer could be added to the blank project";
    EXPECT_TRUE(app.ranWhilePlaying);
    int stoppedFrames = 0;
    for (std::size_t i = 0; i < app.frames.size(); ++i)
    {
        const StoppedLayerApp::FrameStart& f = app.frames[i];
        SCOPED_TRACE("frame start " + std::to_string(i) + (f.stopped ? " (stopped)" : " (playing)"));
        EXPECT_TRUE(f.active);
        EXPECT_FALSE(f.ran);
        EXPECT_EQ(f.updateMs, 0.0f);
        if (f.stopped) ++stoppedFrames;
    }
    EXPECT_GE(stoppedFrames, 3);
}

namespace
{
// Closes the welcome window with Escape once it stands, presses F11 in the main window once it
// has gone and releases it in the next update, and notes the window's frame style once the
// full-screen state has changed. Each step waits on what the step before it did, not on a
// frame number: a start-up that takes a frame more (a loaded machine) only shifts the steps.
class FullScreenKeyApp : public Vorexa4App
{
public:
    enum Step
    {
        AwaitWelcome,
        EscapeDown,
        AwaitWelcomeGone,
        F11Down,
        AwaitFullScreenChange,
        Done,
    };
    void update() override
    {
        Vorexa4App::update();
        vxapp::AppWindow* window = getWindow();
        const ProjectManager* pm = GetProjectManager();
        if (!window || !pm) return;
        if (!placed)
        {
            window->SetPos(40, 30);
            placed = true;
            return;
        }
        switch (step)
        {
        case AwaitWelcome:
        {
            // A fresh start shows the welcome window, which holds the global keys; it takes no
            // key in the frame it comes up in.
            const ImGuiWindow* welcome = ImGui::FindWindowByName(kWelcomeWindowTitle);
            if (pm->startupDialogState != 1 || !welcome || !welcome->WasActive) break;
            window->DeliverKey(KeyCode_Escape, 0, true, false);
            step = EscapeDown;
            break;
        }
        case EscapeDown:
            window->DeliverKey(KeyCode_Escape, 0, false, false);
            step = AwaitWelcomeGone;
            break;
        case AwaitWelcomeGone:
        {
            const ImGuiWindow* welcome = ImGui::FindWindowByName(kWelcomeWindowTitle);
            if (pm->startupDialogState == 1 || (welcome && welcome->WasActive)) break;
            window->DeliverKey(KeyCode_F1 + 10, 0, true, false);
            step = F11Down;
            break;
        }
        case F11Down:
            window->DeliverKey(KeyCode_F1 + 10, 0, false, false);
            step = AwaitFullScreenChange;
            break;
        case AwaitFullScreenChange:
            if (::IsMainWindowFullScreen() == before) break;
            borderless = window->IsBorderless();
            geometry = {window->GetPosX(), window->GetPosY(), window->GetWidth(), window->GetHeight()};
            step = Done;
            quit();
            break;
        case Done:
            break;
        }
    }
    bool before = false;
    bool placed = false;
    Step step = AwaitWelcome;
    bool borderless = false;
    std::array<int, 4> geometry{};
};
}

// The main window's F11 goes through the output maps' full-screen rule: borderless over the
// display under the window (the headless display list's one full-HD display), logged.
TEST(Vorexa4App, F11TakesTheMainWindowFullScreenOnTheDisplayUnderIt)
{
    vxtest::ScopedAppFolders folders;
    FullScreenKeyApp app;
    // The frame count only ends a run that went wrong.
    const bool before = IsMainWindowFullScreen();
    app.before = before;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("AppTest"), 3000), 0);
    ASSERT_EQ(app.step, FullScreenKeyApp::Done) << "the run ended at step " << app.step;
    EXPECT_NE(IsMainWindowFullScreen(), before);
    if (!before)
    {
        EXPECT_TRUE(app.borderless);
        EXPECT_EQ(app.geometry, (std::array<int, 4>{0, 0, 1920, 1080}));
    }
    std::string log;
    for (const fs::directory_entry& entry : fs::directory_iterator(folders.DataDir() / "logs"))
        if (entry.path().extension() == ".log" && entry.path().filename() != "Console.log")
            log += vxtest::ReadFile(entry.path());
    EXPECT_NE(log.find(before ? "Exited full screen mode" : "Entered full screen mode"), std::string::npos) << log;
}

namespace
{
// Resizes the main window in its second update, step by step, and notes after each step whether
// it is full screen.
class ResizeRuleApp : public Vorexa4App
{
public:
    struct Step
    {
        int x, y, width, height;
    };
    void update() override
    {
        Vorexa4App::update();
        if (++updates != 2) return;
        vxapp::AppWindow* window = getWindow();
        if (!window) return;
        for (const Step& step : steps)
        {
            window->SetPos(step.x, step.y);
            window->SetSize(step.width, step.height);
            fullScreen.push_back(::IsMainWindowFullScreen());
        }
    }
    std::vector<Step> steps;
    std::vector<bool> fullScreen;
    int updates = 0;
};

// The run of the resize steps; 0 when the window was framed at the start and the steps gave
// framed, framed, framed, full screen (what it saw goes to the standard error).
int RunResizeRule()
{
    vxtest::ScopedAppFolders folders;
    ResizeRuleApp app;
    // The headless display: one 1920 x 1080 screen at the origin.
    app.steps = {{0, 0, 1919, 1080}, {1, 0, 1920, 1080}, {0, 0, 1000, 600}, {0, 0, 1920, 1080}};
    const bool framedAtStart = !IsMainWindowFullScreen();
    const int code = vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("AppTest"), 4);
    std::string seen;
    for (const bool on : app.fullScreen) seen += on ? "full " : "framed ";
    std::fprintf(stderr, "seen: %s\n", seen.c_str());
    return code == 0 && framedAtStart && seen == "framed framed framed full " ? 0 : 1;
}
}  // namespace

// A main window resized so that it covers its display exactly goes full screen; one pixel short,
// or one pixel off the display's corner, it stays framed. Run in a process of its own, since the
// full-screen state is the process's.
TEST(Vorexa4AppDeathTest, AMainWindowResizedOverItsWholeDisplayGoesFullScreen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RunResizeRule()), ::testing::ExitedWithCode(0), "seen: framed framed framed full");
}

namespace
{
// Closes the welcome window, then presses F11 (each press released in the next update) until the
// main window has gone full screen and then framed again, and notes a few updates later whether
// it stayed framed.
class FullScreenAndBackApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        vxapp::AppWindow* window = getWindow();
        const ProjectManager* pm = GetProjectManager();
        if (!window || !pm) return;
        if (keyDown)
        {
            window->DeliverKey(keyDown, 0, false, false);
            keyDown = 0;
            return;
        }
        const ImGuiWindow* welcome = ImGui::FindWindowByName(kWelcomeWindowTitle);
        switch (step)
        {
        case 0:  // the welcome window stands: Escape closes it
            if (pm->startupDialogState != 1 || !welcome || !welcome->WasActive) break;
            Press(*window, KeyCode_Escape);
            step = 1;
            break;
        case 1:  // it has gone: F11
            if (pm->startupDialogState == 1 || (welcome && welcome->WasActive)) break;
            Press(*window, KeyCode_F1 + 10);
            step = 2;
            break;
        case 2:  // full screen: F11 again
            if (!::IsMainWindowFullScreen()) break;
            entered = true;
            Press(*window, KeyCode_F1 + 10);
            step = 3;
            break;
        case 3:  // framed: a few updates on, still framed?
            if (::IsMainWindowFullScreen()) break;
            if (++after < 4) break;
            left = !::IsMainWindowFullScreen();
            framed = !window->IsBorderless();
            step = 4;
            quit();
            break;
        default: break;
        }
    }
    void Press(vxapp::AppWindow& window, int key)
    {
        window.DeliverKey(key, 0, true, false);
        keyDown = key;
    }
    int step = 0;
    int keyDown = 0;
    int after = 0;
    bool entered = false, left = false, framed = false;
};

int RunFullScreenAndBack()
{
    vxtest::ScopedAppFolders folders;
    FullScreenAndBackApp app;
    // The frame count only ends a run that went wrong.
    const int code = vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("AppTest"), 3000);
    std::fprintf(stderr, "entered %d left %d framed %d step %d\n", app.entered, app.left, app.framed, app.step);
    return code == 0 && app.entered && app.left && app.framed ? 0 : 1;
}
}  // namespace

// Out of full screen the main window is framed over its display, maximised, and stays so: the
// resize that leaving makes is not taken for a window that covers its display to go full
// screen again. Run in a process of its own, since the full-screen state is the process's.
TEST(Vorexa4AppDeathTest, LeavingFullScreenStaysLeftOnADisplayTheWindowCovers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RunFullScreenAndBack()), ::testing::ExitedWithCode(0), "entered 1 left 1 framed 1");
}

namespace
{
// Moves the main window in its second update and notes the index of the display under it after
// each move.
class MoveApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        if (updates == 3) vsyncAfter = StatusBarVSyncText();
        if (updates != 2) return;
        vsyncAtStart = StatusBarVSyncText();
        // The project's vertical sync turned off, as the settings window's choice does it.
        if (ProjectSettings* settings = GetProjectSettings())
        {
            settings->vsyncMode.Set(2, PropFlag_Edit);
            if (VXDummyObject* global = GlobalObject()) global->OnPropertyChanged(19);
        }
        vxapp::AppWindow* window = getWindow();
        if (!window) return;
        atStart = MainWindowDisplayIndex();
        for (const std::array<int, 2>& at : moves)
        {
            window->SetPos(at[0], at[1]);
            seen.push_back(MainWindowDisplayIndex());
        }
        window->DeliverFocus(false);
        window->DeliverFocus(true);
    }
    static std::string StatusBarVSyncText()
    {
        const auto& text = GetTopStatusBarLinks().vsyncText;
        return text ? text() : std::string("(unbound)");
    }
    std::vector<std::array<int, 2>> moves;
    std::vector<int> seen;
    int atStart = -2;
    int updates = 0;
    std::string vsyncAtStart, vsyncAfter;
};
}  // namespace

// The display under the main window is the one peers and the output maps are told it is on
// ("GUI"): a window moved onto the display's area takes its index, also when its top-left
// corner has been dragged off the display's left edge, one moved off every display takes -1,
// and one moved back takes the index again. The top status bar's VSync text follows the
// swap interval the run loop gives the main window: on with the default mode (the main window
// alone is the window that waits), off once the project's vertical sync is turned off.
TEST(Vorexa4App, TheMainWindowsDisplayFollowsItsMovesItsFocusIsLoggedAndItsVSyncTextFollowsTheMode)
{
    vxtest::ScopedAppFolders folders;
    MoveApp app;
    // The headless display: one 1920 x 1080 screen at the origin.
    app.moves = {{100, 200}, {1919, 1079}, {1920, 0}, {-5, 10}, {5000, 5000}, {0, 0}};
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("AppTest"), 4), 0);
    EXPECT_EQ(app.atStart, 0);
    EXPECT_EQ(app.seen, (std::vector<int>{0, 0, -1, 0, -1, 0}));
    EXPECT_EQ(app.vsyncAtStart, " VSync=ON ");
    EXPECT_EQ(app.vsyncAfter, " VSync=OFF ");
    // The main window's focus leaving and coming back is logged, in that order.
    std::string log;
    for (const fs::directory_entry& entry : fs::directory_iterator(folders.DataDir() / "logs"))
        if (entry.path().extension() == ".log" && entry.path().filename() != "Console.log")
            log += vxtest::ReadFile(entry.path());
    const size_t lost = log.find("Focus lost (GUI)");
    const size_t gained = log.find("Focus gained (GUI)", lost == std::string::npos ? 0 : lost);
    EXPECT_NE(lost, std::string::npos) << log;
    EXPECT_NE(gained, std::string::npos) << log;
}

namespace
{
// In its second update a display is plugged in left of the one under the main window, which
// moves the main window's display to the second place of the list; the window itself stays.
class DisplayPluggedApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        if (updates == 2)
        {
            auto* backend = dynamic_cast<vxapp::HeadlessBackend*>(getBackend());
            if (!backend) return;
            before = MainWindowDisplayIndex();
            backend->SetDisplays({{"Left", -1920, 0, 1920, 1080, 60.0f}, {"Main", 0, 0, 1920, 1080, 60.0f}});
            markDisplaysChanged();
        }
        else if (updates == 3)
            after = MainWindowDisplayIndex();
    }
    int updates = 0;
    int before = -2;
    int after = -2;
};
}  // namespace

// A rescan of the displays that reorders them gives the main window's display its new index,
// so that "GUI" names the display the window is on.
TEST(Vorexa4App, ARescanThatReordersTheDisplaysGivesTheMainWindowsDisplayItsNewIndex)
{
    vxtest::ScopedAppFolders folders;
    DisplayPluggedApp app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("AppTest"), 4), 0);
    EXPECT_EQ(app.before, 0);
    EXPECT_EQ(app.after, 1);
}

namespace
{
// Puts the pointer outside the main window, with "Lock cursor to app" on and then off, and
// notes where the window and its interface see it two frames later.
class PointerApp : public Vorexa4App
{
public:
    struct Step
    {
        bool lock;
        float x, y;  // where the user put the pointer (negative width/height: from the far edge)
        bool minimised = false;  // the window is minimised for this step
        float heldX = 0, heldY = 0, seenX = 0, seenY = 0;
    };
    void update() override
    {
        Vorexa4App::update();
        const int step = updates++ / 3 - 1;
        vxapp::AppWindow* window = getWindow();
        if (step < 0 || step >= static_cast<int>(steps.size()) || !window) return;
        Step& s = steps[static_cast<std::size_t>(step)];
        if (updates % 3 == 1)
        {
            LockCursorToApp() = s.lock;
            if (s.minimised) window->Minimise();
            else if (window->IsMinimised()) window->BringToFront();
            vxapp::MouseEvent move;
            move.kind = vxapp::MouseEvent_Move;
            move.x = s.x < -1000 ? window->GetWidth() - s.x - 2000 : s.x;
            move.y = s.y < -1000 ? window->GetHeight() - s.y - 2000 : s.y;
            window->DeliverMouse(move);
        }
        else if (updates % 3 == 0)
        {
            window->GetPointerPosition(s.heldX, s.heldY);
            s.seenX = ImGui::GetIO().MousePos.x;
            s.seenY = ImGui::GetIO().MousePos.y;
            width = window->GetWidth();
            height = window->GetHeight();
        }
    }
    std::vector<Step> steps;
    int updates = 0;
    float width = 0, height = 0;
};
}

// While "Lock cursor to app" is on, a pointer that leaves the main window is put back at the
// nearest point inside it, 16 pixels short of the right and bottom edges, and the interface
// sees it there; off, or while the window is minimised, the pointer goes where it was put.
TEST(Vorexa4App, LockCursorToAppHoldsThePointerInsideTheMainWindow)
{
    HeadlessRun();
    vxtest::ScopedAppFolders folders;
    PointerApp app;
    // -2000 - d stands for d pixels beyond the far edge.
    app.steps = {{true, -40, -30}, {true, -2300, -2100}, {true, 200, 150}, {false, -40, -2100}, {true, -40, -30, true},
                 {true, -2300, -2100}};
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("AppTest"), 26), 0);
    LockCursorToApp() = false;
    ASSERT_GT(app.width, 100.0f);
    const float right = app.width - 16, bottom = app.height - 16;
    const float expected[6][2] = {{0, 0}, {right, bottom}, {200, 150}, {-40, app.height + 100}, {-40, -30}, {right, bottom}};
    for (std::size_t i = 0; i < app.steps.size(); ++i)
    {
        const PointerApp::Step& s = app.steps[i];
        EXPECT_EQ(s.heldX, expected[i][0]) << i;
        EXPECT_EQ(s.heldY, expected[i][1]) << i;
        if (s.lock && !s.minimised)
        {
            EXPECT_EQ(s.seenX, expected[i][0]) << i;
            EXPECT_EQ(s.seenY, expected[i][1]) << i;
        }
    }
}

TEST(Vorexa4App, ThePerformanceMonitorReadsTheVersionOfTheContextItIsMadeIn)
{
    const RunResult& r = HeadlessRun();
    const std::string console = vxtest::ReadFile(r.dataDir / "logs" / "Console.log");
    EXPECT_NE(console.find("OpenGL Version: "), std::string::npos) << console;
    EXPECT_EQ(console.find("Failed to get device context."), std::string::npos);
    EXPECT_EQ(console.find("Failed to retrieve OpenGL version."), std::string::npos);
}

namespace
{
// In its second update it opens every registry window and closes them all again, noting which
// entries hold a controller's own window state and which windows stayed open.
class RegistryCloseApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (++updates != 2) return;
        for (int i = 0; i < kWindowCount; ++i)
        {
            WindowRegistryEntry* entry = RegistryEntry(i);
            if (!entry || !entry->window) continue;
            ++entries;
            if (entry->window != entry->ownWindow.get()) adopted.insert(i);
            entry->window->open = true;
        }
        CloseAllWindows();
        for (int i = 0; i < kWindowCount; ++i)
            if (const WindowRegistryEntry* entry = RegistryEntry(i); entry && entry->window && entry->window->open)
                stillOpen.insert(i);
    }
    int updates = 0;
    int entries = 0;
    std::set<int> adopted, stillOpen;
};
}  // namespace

// Devices, Fixture editor, Autoblend, Okul 1.0, Okul 2.0 (Beta) and Lens calibrate are their
// controllers' own windows once the program runs (Canvas maps and Projection study keep their
// entries' state), and closing every window closes those too.
TEST(Vorexa4App, CloseAllWindowsClosesTheControllersOwnWindowsToo)
{
    vxtest::ScopedAppFolders folders;
    RegistryCloseApp app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("AppTest"), 3), 0);
    EXPECT_EQ(app.entries, kWindowCount);
    EXPECT_EQ(app.adopted, (std::set<int>{2, 4, 14, 15, 26, 33}));
    EXPECT_TRUE(app.stillOpen.empty()) << *app.stillOpen.begin();
}
