// The end of a staged load (the clean-up stages) through the real project manager with real
// project files: the order of its steps, the watches of the asset files, the legacy-settings
// line, and a load that fails part-way, which must never be saved over its file.
#include "ProjectTestKit.h"
#include "app/SubsystemRegistrations.h"
#include "app/video/VideoDevicesRegistration.h"
#include "assets/AssetHooks.h"
#include "assets/AssetsRegistration.h"
#include "cluster/MachineEntry.h"
#include "devices/DeviceTestKit.h"
#include "devices/DeviceTypes.h"
#include "devices/DevicesRegistration.h"
#include "core/util/AppHooks.h"
#include "core/util/FileWatcher.h"
#include "core/util/FrontPanelDisplay.h"
#include "core/util/LegacySettingsFlag.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/SteadyClock.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "core/wiring/WiringCheck.h"
#include "stage/SceneRoot.h"

#include <algorithm>
#include <stdexcept>

namespace fs = std::filesystem;

namespace
{
// The front-panel display as the display driver installs it; keeps the colours it is given.
class ColourDisplay : public FrontPanelDisplay
{
public:
    explicit ColourDisplay(std::vector<std::string>& order) : mOrder(order) {}
    void SetLed(int) override {}
    bool HasLogScreen() const override { return false; }
    void ShowLogLine(const std::string&, int, const std::string&) override {}
    void SetColour(float r, float g, float b) override
    {
        colours.push_back({r, g, b});
        mOrder.push_back("colour");
    }
    std::vector<std::array<float, 3>> colours;

private:
    std::vector<std::string>& mOrder;
};

// A project with a scene root (so the asset sections are read), a real logger writing its file
// and a real file watcher, which this test starts each frame as the application does.
class LoadEndTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        RegisterAssetClasses();
        GetAssetHooks() = AssetHooks{};
        logger = std::make_unique<Logger>(&clock);
        SetLogger(logger.get());
        SetFileWatcher(&watcher);
        watcher.period = std::chrono::hours(1);  // no scan runs during a test
        pm.reset();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        pm = std::make_unique<ProjectManager>();
        SetProjectManager(pm.get());
        pm->Startup();
        pm->hooks.wallClock = [] { return std::time_t(1773576000); };
        ClearLegacySettingsFlag();
    }
    void TearDown() override
    {
        watcher.Stop();
        SetFileWatcher(nullptr);
        SetFrontPanelDisplay(nullptr);
        GetAppHooks() = AppHooks{};
        SetProjectManager(nullptr);
        pm.reset();
        SetSceneRoot(nullptr);
        scene.reset();
        ProjectTest::TearDown();
        SetLogger(nullptr);
        GetAssetHooks() = AssetHooks{};
        UnregisterAssetClasses();
        ClearLegacySettingsFlag();
    }
    // Frames of the request machine and the load, with the watcher started as the
    // application's update starts it on the Primary.
    int Frames(int limit = 1000)
    {
        int frames = 0;
        do
        {
            pm->Update();
            pm->ProcessOpenRequests();
            if (!watcher.IsRunning()) watcher.Start();
            ++frames;
        } while ((pm->IsLoading() || pm->exitImportState != 0 || !pm->pendingOpenPath.empty()) && frames < limit);
        return frames;
    }
    std::string LogText()
    {
        logger->FlushToFile();
        return ReadFile(logger->FilePath());
    }
    // A project with its settings (they give the watcher its root), two assets, one stored
    // relative to the "Assets" folder and one absolute, and a section the test may make fail.
    fs::path WriteShow()
    {
        fs::path project = folder / "Show";
        fs::create_directories(project / "Assets" / "Videos");
        WriteFile(project / "Assets" / "Videos" / "intro.mp4", "not really a clip");
        fs::create_directories(folder / "media");
        WriteFile(folder / "media" / "loose.png", "not really a still");
        fs::path path = project / "show.vx";
        WriteFile(path, "{\"Version\": \"4.5.2-0-g0000000\", \"VersionTag\": 202205301300,"
                        "\"Timestamp\": \"15. Mar 26, 12:00:00\", \"ProjectSettings\": {\"VSyncMode\": 1},"
                        "\"DAssets\": [{\"VXId\": 40, \"Name\": \"intro\", \"Path\": \"Assets/Videos/intro.mp4\"},"
                        "{\"VXId\": 41, \"Name\": \"loose\", \"Path\": \"" +
                            (folder / "media" / "loose.png").string() +
                            "\"}], \"RAssets\": [],"
                            "\"Video.Output\": {\"Outputs\": [1, 2]}, \"PJLink\": {\"Projectors\": []}}");
        return path;
    }

    SteppedClock clock;
    std::unique_ptr<Logger> logger;
    FileWatcher watcher;
    std::unique_ptr<SceneRoot> scene;
};
}

TEST_F(LoadEndTest, TheCleanUpRunsItsStepsInOrder)
{
    std::vector<std::string> order;
    ColourDisplay display(order);
    SetFrontPanelDisplay(&display);
    GetAppHooks().localMachineColour = [] { return std::optional<std::array<float, 3>>({0.25f, 0.5f, 1.0f}); };
    pm->hooks.resetViewportView = [&] { order.push_back("viewport"); };
    pm->hooks.setClusterAfterLoad = [&] { order.push_back("cluster after load"); };
    pm->hooks.convertLegacyMachineLists = [&] { order.push_back("legacy machine lists"); };

    // A file: the cluster is told, the colour goes to the display, the lists are converted.
    fs::path path = WriteShow();
    pm->notifyVornetAfterLoad = true;
    pm->RequestOpenProjectFile(path);
    Frames();
    ASSERT_FALSE(pm->IsLoading());
    EXPECT_EQ(order, (std::vector<std::string>{"cluster after load", "colour", "legacy machine lists"}));
    ASSERT_EQ(display.colours.size(), 1u);
    EXPECT_EQ(display.colours[0], (std::array<float, 3>{0.25f, 0.5f, 1.0f}));
    EXPECT_FALSE(pm->notifyVornetAfterLoad);
    EXPECT_FALSE(pm->legacyCleanupPending);
    EXPECT_TRUE(pm->finalizeAfterLoad);
    EXPECT_EQ(CurrentProjectPath(), path);
    ASSERT_FALSE(pm->RecentProjects().empty());
    EXPECT_EQ(pm->RecentProjects().front().path, path);
    EXPECT_FALSE(undo->HistorySuspended());
    EXPECT_TRUE(pm->busyMessageFading);

    // A chosen template, opened from its text, becomes an untitled project: the view state is
    // reset first.
    order.clear();
    const fs::path chosen = folder / "template.vx";
    WriteFile(chosen, "{\"Version\": \"4.5.2-0-g0000000\", \"ProjectSettings\": {}}");
    pm->SetChosenTemplateLink(chosen.string());
    Frames();
    EXPECT_TRUE(pm->chosenTemplateLink.empty());
    EXPECT_EQ(order, (std::vector<std::string>{"viewport", "colour", "legacy machine lists"}));
    EXPECT_TRUE(CurrentProjectPath().empty());
    EXPECT_TRUE(pm->projectName.empty());
}

// The finish after a load tells the cluster's group its roles only when the project setting
// for it is on; reading the project turns that setting off.
TEST_F(LoadEndTest, TheGroupIsToldItsRolesOnlyWhenTheSettingAsks)
{
    int assignments = 0;
    pm->hooks.assignClusterRoles = [&] { ++assignments; };
    const fs::path path = folder / "Plain" / "plain.vx";
    fs::create_directories(path.parent_path());
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0000000\", \"ProjectSettings\": {\"VSyncMode\": 1}}");
    for (bool on : {false, true})
    {
        settings->transferPending.SetSilently(true);
        pm->RequestOpenProjectFile(path);
        Frames();
        ASSERT_FALSE(pm->IsLoading());
        EXPECT_FALSE(settings->transferPending.current) << "off after the read";
        ASSERT_TRUE(pm->finalizeAfterLoad);
        settings->transferPending.SetSilently(on);
        // The finish after the load comes in a frame of its own.
        for (int k = 0; k < 10 && pm->finalizeAfterLoad; ++k) pm->Update();
        EXPECT_FALSE(pm->finalizeAfterLoad);
        EXPECT_EQ(assignments, on ? 1 : 0) << on;
    }
}

TEST_F(LoadEndTest, EveryAssetFileIsWatchedOnceTheLoadEnds)
{
    fs::path path = WriteShow();
    pm->RequestOpenProjectFile(path);
    Frames();
    ASSERT_FALSE(pm->IsLoading());
    ASSERT_TRUE(watcher.IsRunning());
    ASSERT_EQ(scene->DispersedAssets.Size(), 2u);
    EXPECT_EQ(watcher.Root(), path.parent_path() / "Assets");
    std::vector<fs::path> watched;
    for (const WatchEntry& e : watcher.Entries()) watched.push_back(e.path);
    // The relative entry below the watcher's root, the absolute one as it stands.
    const fs::path relative = path.parent_path() / "Assets" / "Videos" / "intro.mp4";
    const fs::path absolute = folder / "media" / "loose.png";
    EXPECT_EQ(std::count(watched.begin(), watched.end(), relative), 1) << LogText();
    EXPECT_EQ(std::count(watched.begin(), watched.end(), absolute), 1);
    for (const WatchEntry& e : watcher.Entries())
    {
        if (e.path == relative || e.path == absolute) { EXPECT_EQ(e.state, WatchState_Unchanged); }
    }
}

TEST_F(LoadEndTest, LegacySettingsAreReportedForTheLoadThatMetThem)
{
    fs::path path = WriteShow();
    // A pin reader of the project meets settings of the older layout.
    pm->RegisterSectionReader("Video.Output", [](const JsonValue&) { RaiseLegacySettingsFlag(); });
    pm->RequestOpenProjectFile(path);
    Frames();
    // The log window holds the lines since the reset in front of this load.
    EXPECT_NE(logger->WindowText().find("Legacy settings detected"), std::string::npos) << logger->WindowText();

    // A load that does not meet them has no line, also when the flag was up before it began.
    pm->RegisterSectionReader("Video.Output", [](const JsonValue&) {});
    RaiseLegacySettingsFlag();
    pm->RequestOpenProjectFile(path);
    Frames();
    ASSERT_EQ(CurrentProjectPath(), path);
    EXPECT_EQ(logger->WindowText().find("Legacy settings detected"), std::string::npos) << logger->WindowText();
}

TEST_F(LoadEndTest, AFailedLoadIsNeverSavedOverItsFile)
{
    fs::path path = WriteShow();
    const std::string original = ReadFile(path);
    // A later section's reader fails part-way through the load.
    pm->RegisterSectionReader("Video.Output", [](const JsonValue&) { throw std::runtime_error("bad output list"); });
    bool pjlinkRead = false;
    pm->RegisterSectionReader("PJLink", [&](const JsonValue&) { pjlinkRead = true; });
    int dialogs = 0;
    pm->hooks.showSaveAsDialog = [&] { return ++dialogs > 0; };
    pm->RequestOpenProjectFile(path);
    EXPECT_LT(Frames(), 100);
    ASSERT_FALSE(pm->IsLoading());
    EXPECT_FALSE(pjlinkRead);
    EXPECT_TRUE(settings->vsyncMode.current == 1);  // what was read before the failure stays

    // The project no longer belongs to the file: the save asks for a new one.
    EXPECT_TRUE(CurrentProjectPath().empty());
    EXPECT_TRUE(pm->projectName.empty());
    EXPECT_FALSE(pm->SaveProject(false));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(ReadFile(path), original);
    // The peers' save of the open project cannot reach the file either.
    EXPECT_FALSE(pm->HandleClusterCommand(6, "show.vx", true));
    EXPECT_EQ(ReadFile(path), original);
    std::vector<std::string> texts;
    for (const Notification& n : pm->Notifications()) texts.push_back(n.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Unable to open project"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Project loaded partly: save it under a new name"), texts.end());
    EXPECT_NE(logger->WindowText().find("was not loaded completely"), std::string::npos);

    // Saved under a new name, the original file is still untouched; the new one is whole JSON.
    pm->saveAsDialogDone.Emit({folder / "Rescued"});
    EXPECT_TRUE(fs::exists(folder / "Rescued" / "Rescued.vx"));
    EXPECT_EQ(ReadFile(path), original);

    // The same file read whole afterwards belongs to its file again.
    pm->RegisterSectionReader("Video.Output", [](const JsonValue&) {});
    pm->RequestOpenProjectFile(path);
    Frames();
    EXPECT_EQ(CurrentProjectPath(), path);
    EXPECT_FALSE(pm->loadFailed);
}

namespace
{
size_t UnboundLoadEndSeams(const WiringReport& report)
{
    return std::count_if(report.unbound.begin(), report.unbound.end(), [](const std::string& line) {
        return line.rfind("seam ProjectManagerHooks.", 0) == 0;
    });
}
}

TEST_F(LoadEndTest, TheSeamsOfTheLoadEndWaitForTheirSubsystems)
{
    Registrar registrar;
    WiringReport report = CheckWiring(registrar, ProgramSeams());
    const char* const cluster[] = {"seam ProjectManagerHooks.setClusterAfterLoad: awaiting per-frame Vornet step",
                                   "seam ProjectManagerHooks.convertLegacyMachineLists: awaiting run-on assignment"};
    for (const char* line : {"seam ProjectManagerHooks.resetViewportView: awaiting stage viewport", cluster[0], cluster[1]})
        EXPECT_NE(std::find(report.awaiting.begin(), report.awaiting.end(), line), report.awaiting.end()) << line;
    // The built cluster still names the parts that bind them; bound, they wait no more.
    registrar.Register(Subsystem_Cluster, [](Registrar&) {});
    report = CheckWiring(registrar, ProgramSeams());
    EXPECT_EQ(UnboundLoadEndSeams(report), 0u);
    for (const char* line : cluster)
        EXPECT_NE(std::find(report.awaiting.begin(), report.awaiting.end(), line), report.awaiting.end()) << line;
    pm->hooks.setClusterAfterLoad = [] {};
    pm->hooks.convertLegacyMachineLists = [] {};
    report = CheckWiring(registrar, ProgramSeams());
    for (const char* line : cluster)
        EXPECT_EQ(std::find(report.awaiting.begin(), report.awaiting.end(), line), report.awaiting.end()) << line;
}

TEST_F(LoadEndTest, AFailingCleanUpAlsoLeavesTheFileAlone)
{
    fs::path path = WriteShow();
    const std::string original = ReadFile(path);
    pm->RegisterStageWork(25, [](const JsonValue&) { throw std::runtime_error("finish failed"); });
    pm->RequestOpenProjectFile(path);
    EXPECT_LT(Frames(), 200);
    ASSERT_FALSE(pm->IsLoading());
    EXPECT_FALSE(undo->HistorySuspended());
    EXPECT_TRUE(CurrentProjectPath().empty());
    pm->hooks.showSaveAsDialog = [] { return true; };
    EXPECT_FALSE(pm->SaveProject(false));
    EXPECT_EQ(ReadFile(path), original);
}

// The project's "Devices" section read by a device controller of the test's, with the test
// device makers and this machine's adapter 10.0.0.5; all of it undone when it goes.
namespace
{
struct LoadedDevices
{
    explicit LoadedDevices(ProjectManager& pm)
    {
        MachineEntryList() = {&local};
        SetDeviceController(&devices);
        SetDeviceSources(&devices.sources);
        devices.sources.GetFamilyList(DeviceFamily_Network)->push_back(DeviceSource{"", "eth0", "10.0.0.5"});
        ClearDeviceMakers();
        devtest::RegisterTestMakers();
        pm.RegisterSectionReader("Devices", [this](const JsonValue& section) { devices.ReadDevicesSection(section); });
    }
    ~LoadedDevices()
    {
        devices.Clear();
        ClearDeviceMakers();
        SetDeviceSources(nullptr);
        SetDeviceController(nullptr);
        MachineEntryList().clear();
    }
    VorexaDeviceNode local{0, true, 0};
    DeviceController devices;
};
}  // namespace

TEST_F(LoadEndTest, RunOnEntriesOfSourcesNoMachineOffersGoAtTheEndOfTheLoad)
{
    // This machine's adapters offer 10.0.0.5; nobody offers 10.0.0.7.
    LoadedDevices loaded(*pm);
    const fs::path path = folder / "runon.vx";
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0000000\", \"VersionTag\": 202205301300, \"ProjectSettings\": {},"
                    "\"Devices\": {\"Nodes\": [{\"VXId\": 9, \"VXType\": 3, \"Type\": 10010, \"WorkOn\":"
                    " [\"OSC~10.0.0.7\", \"10.0.0.2\", \"eth0~10.0.0.5\", \"OSC~10.0.0.7~x\"]}]}}");
    pm->RequestOpenProjectFile(path);
    Frames();
    ASSERT_FALSE(pm->IsLoading());
    ASSERT_EQ(scene->DeviceNodeCollection.Size(), 1u) << LogText();
    EXPECT_EQ(scene->DeviceNodeCollection.Items()[0]->WorkOn.Items(),
              (std::vector<std::string>{"10.0.0.2", "eth0~10.0.0.5"}));
}

// The devices as the program's start-up registers them (the device subsystem and the video
// devices, whose Deltacast boards give the genlock): their controller, the "Devices" reader,
// the reset steps and the load's last-stage work, adopted by the project manager.
namespace
{
struct RegisteredDevices
{
    explicit RegisteredDevices(ProjectManager& pm)
    {
        registrar.Register(Subsystem_Devices, [](Registrar& r) { RegisterDevices(r); }, UnregisterDevices);
        registrar.Register(Subsystem_VideoDevices, RegisterVideoDevices, UnregisterVideoDevices);
        registrar.Run(ControllerRow::DeviceController);
        pm.AdoptRegistrations(registrar);
    }
    ~RegisteredDevices() { MachineEntryList().clear(); }
    Registrar registrar;
};
}  // namespace

// A device whose stored id is taken (the file names it twice, or another object holds it) or
// means "none" is given a new id, but only once every stored id of the file is held: a device
// read after it keeps the id it was stored under, which the references of the file name. The
// ids the first load hands out are stored by devices of the second file. The genlock device
// ("DeltaGenlocker") names the device the file stored under that id, one that waited for its
// new id too; a stored "none" names none.
TEST_F(LoadEndTest, ADeviceGivenANewIdLeavesEveryStoredIdToItsDevice)
{
    RegisteredDevices registered(*pm);
    ASSERT_NE(GetDeviceController(), nullptr);
    auto device = [](const std::string& id, const char* name, int type = DeviceType_OscReceiver) {
        return "{\"VXId\": " + id + ", \"VXType\": 3, \"Type\": " + std::to_string(type) + ", \"Name\": \"" + name +
               "\"}";
    };
    auto load = [&](const std::string& nodes, const std::string& genlock) {
        const fs::path path = folder / "devices.vx";
        WriteFile(path, "{\"Version\": \"4.5.2-0-g0000000\", \"VersionTag\": 202205301300, \"ProjectSettings\": {},"
                        "\"Devices\": {\"Nodes\": [" + nodes + "], \"Comments\": []" +
                            (genlock.empty() ? "" : ", \"DeltaGenlocker\": " + genlock) + "}}");
        pm->RequestOpenProjectFile(path);
        Frames();
        ASSERT_FALSE(pm->IsLoading());
    };
    auto idOf = [&](const char* name) {
        for (VDeviceNode* d : scene->DeviceNodeCollection.Items())
            if (d->NameText() == name) return d->VXId();
        return kPendingObjectId;
    };
    // "Board" is stored under the global object's id, which it cannot take.
    const std::string board = device(std::to_string(kGlobalObjectId), "Board", DeviceType_DeltacastReceiver);
    const std::string taken =
        device("9", "First") + "," + device("9", "Copy") + "," + device("4294967295", "None") + "," + board;
    ASSERT_NO_FATAL_FAILURE(load(taken, ""));
    const uint32_t copyId = idOf("Copy"), noneId = idOf("None");
    ASSERT_NE(copyId, kPendingObjectId) << LogText();
    ASSERT_NE(noneId, kPendingObjectId) << LogText();

    const std::string later = device(std::to_string(copyId), "Later") + "," + device(std::to_string(noneId), "Last");
    const struct
    {
        std::string genlock;  // as stored
        const char* named;    // the device it names; null for none
    } genlocks[] = {
        {"9", "First"},
        {std::to_string(kGlobalObjectId), "Board"},
        {"4294967295", nullptr},
    };
    for (const auto& g : genlocks)
    {
        SCOPED_TRACE("genlock " + g.genlock);
        ASSERT_NO_FATAL_FAILURE(load(taken + "," + later, g.genlock));
        ASSERT_EQ(scene->DeviceNodeCollection.Size(), 6u) << LogText();
        const struct
        {
            uint32_t stored;
            const char* name;
        } kept[] = {{9, "First"}, {copyId, "Later"}, {noneId, "Last"}};
        for (const auto& k : kept)
        {
            const auto* found = dynamic_cast<const VDeviceNode*>(FindObjectById(k.stored));
            ASSERT_NE(found, nullptr) << k.name;
            EXPECT_EQ(found->NameText(), k.name) << "id " << k.stored;
        }
        for (const char* renumbered : {"Copy", "None", "Board"})
        {
            const uint32_t id = idOf(renumbered);
            EXPECT_NE(id, kPendingObjectId) << renumbered;
            EXPECT_NE(id, kGlobalObjectId) << renumbered;
            for (const auto& k : kept) EXPECT_NE(id, k.stored) << renumbered;
        }
        EXPECT_NE(idOf("Copy"), idOf("None"));
        EXPECT_NE(idOf("Copy"), idOf("Board"));
        EXPECT_NE(idOf("None"), idOf("Board"));
        EXPECT_EQ(GetDeviceController()->genlockDeviceId, g.named ? idOf(g.named) : 0u);
    }
}

// The last stage's work (the end-of-load look-ups of the subsystems) belongs to every load: a
// whole load ends with stage 25, which does that work too, and a sample that is no JSON jumps
// to it. Either way it runs once, after the clean-up stage's own work.
TEST_F(LoadEndTest, TheLastStagesWorkRunsAtTheEndOfEveryLoad)
{
    std::vector<std::string> order;
    Registrar registrar;
    registrar.LoadStage(25, [&](const JsonValue&) { order.push_back("clean-up"); });
    registrar.LoadStage(ProjectManager::kStageCount, [&](const JsonValue&) { order.push_back("end of load"); });
    pm->AdoptRegistrations(registrar);
    struct Case
    {
        const char* what;
        bool readable;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a whole load", true, {"clean-up", "end of load"}},
        {"a sample that is no JSON", false, {"end of load"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        order.clear();
        // The open requests themselves, as the open-request step hands them over.
        if (c.readable) pm->RequestOpenProject(WriteShow());
        else pm->RequestOpenProjectText("{\"Version\": ");
        Frames();
        ASSERT_FALSE(pm->IsLoading());
        EXPECT_EQ(order, c.expected);
    }
}
