// The cluster as the real start-up plugs it in: one switch, set by the launch options, read by
// the send seam, the video outputs and the Preferences window, and written into the project.
#include "app/MainMenuBar.h"
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "assets/PresenceAssets.h"
#include "assets/library/AssetLists.h"
#include "core/object/MasterObjectList.h"
#include "cluster/VornetController.h"
#include "core/object/UndoApplier.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "core/util/Preferences.h"
#include "stage/outputs/VideoOutputController.h"
#include "support/TestFolders.h"
#include "panels/settings/PreferencesWindow.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>

#include <unistd.h>

namespace
{
// Starts the app headless with chosen launch arguments and, if asked, a project file, and checks
// that every reader of the cluster switch agrees. RunWith prepares the folders and arguments and
// runs a ClusterProbe, whose update() records its readings in a Seen. RunWith returns that record
// by value, so the tests judge it after the app is gone. Without a project the readings are taken
// once, on the second update, and some of them change the program's state, so their order matters.
// With a project only the switch and the load state are read, again on each update, and the last
// reading stands.
struct Seen
{
    bool linkEnabled = false, outputsEnabled = false, preferencesEnabled = false;
    // Stays -1 when the machine list is empty at the reading.
    int32_t localRole = -1;
    std::string projectText;
    // The same project written while the QA option "No Vornet Entry" is on.
    std::string projectTextNoEntry;
    // Starts true so that a run that never reaches the controller fails the test's check for
    // false.
    bool linkEnabledAfterSwitchOff = true;
    // At the run's last frame, with no load under way.
    bool enabledAtEnd = false, loadedAtEnd = false;
    // A record of a machine entry made, redone and undone.
    bool entryRedone = false, entryUndone = false;
    // The ids of the announcement's "AssetList" and of the assets in the order it should
    // name them: the repository's, then the project's own.
    std::vector<uint32_t> announcedAssets, sceneAssets;
};

// The "Id"s of a machine's announcement's "AssetList", in order.
std::vector<uint32_t> AnnouncedAssetIds(const std::string& announcement)
{
    rapidjson::Document doc;
    doc.Parse(announcement.c_str());
    std::vector<uint32_t> ids;
    // IsObject has to come before HasMember, which rapidjson allows only on an object. Text that
    // does not parse or has no such array gives an empty list, which the test tells apart by first
    // requiring two scene assets.
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("AssetList") || !doc["AssetList"].IsArray()) return ids;
    // An entry without an unsigned "Id" is skipped, so it shows up as a shorter list in the
    // comparison.
    for (const rapidjson::Value& a : doc["AssetList"].GetArray())
        if (a.IsObject() && a.HasMember("Id") && a["Id"].IsUint()) ids.push_back(a["Id"].GetUint());
    return ids;
}

bool MachineListed(const std::string& address)
{
    for (const MachineEntry* entry : MachineEntryList())
        if (entry && entry->DataAddr() == address) return true;
    return false;
}

// The app with readings added to its own update, so they see the program as start-up wired it.
class ClusterProbe : public Vorexa4App
{
public:
    void update() override
    {
        // The app's own step runs first, so the readings see the state it leaves.
        Vorexa4App::update();
        ++updates;
        // Overwriting the two values on each update leaves those of the last one, by which time
        // the project should be open. The early return keeps the readings below, which switch the
        // cluster off at their end, out of a project run.
        if (probeSwitch)
        {
            const ProjectManager* pm = GetProjectManager();
            seen.enabledAtEnd = GetClusterLink().IsEnabled();
            // No load under way is not enough, as that also holds before one begins; a current
            // path shows that a project was opened.
            seen.loadedAtEnd = pm && !pm->IsLoading() && !ProjectManager::CurrentPath().empty();
            return;
        }
        if (updates != 2) return;
        seen.linkEnabled = GetClusterLink().IsEnabled();
        // The hook is tested before it is called, so one that was never plugged in reads as off.
        if (const VideoOutputController* outputs = GetVideoOutputController())
            seen.outputsEnabled = outputs->Environment.clusterEnabled && outputs->Environment.clusterEnabled();
        const PreferencesWindowLinks& links = GetPreferencesWindowLinks();
        seen.preferencesEnabled = links.clusterEnabled && links.clusterEnabled();
        if (!MachineEntryList().empty()) seen.localRole = MachineEntryList().front()->NodeRole();
        if (ProjectManager* pm = GetProjectManager())
        {
            seen.projectText = pm->BuildProjectText(false);
            // The option outlives this call, so it is on for the second text alone and put back at
            // once.
            SetNoVornetEntry(true);
            seen.projectTextNoEntry = pm->BuildProjectText(false);
            SetNoVornetEntry(false);
        }
        const std::string made =
            R"({"UndoRedo": [{"Stage": 8, "Event": 7, "Data": {"VXType": 11, "DataAddr": "10.9.9.9", "Name": "Far"}}]})";
        // The same record is applied forwards and then backwards; the undo needs the entry that
        // the redo made. The list is searched after each step, so a step that reports success
        // without changing it still fails.
        seen.entryRedone = ApplyUndoRecord(made, false) && MachineListed("10.9.9.9");
        seen.entryUndone = ApplyUndoRecord(made, true) && !MachineListed("10.9.9.9");
        // The announcement lists the assets as the machine's DataInfo does.
        AssetLists* lists = GetAssetLists();
        VornetController* announcer = GetVornetController();
        if (lists && announcer)
        {
            // The loose asset is made first although the repository's is expected first, so an
            // announcement in order of creation would give the wrong order.
            auto* loose = CreateObjectWithNewId<VFileOnlyAsset>(std::filesystem::path("/media/loose.mov"), 0);
            auto* mirrored = CreateObjectWithNewId<VFileOnlyAsset>(std::filesystem::path("/media/mirrored.mov"), 0);
            lists->DispersedAssets.Items().push_back(loose);
            lists->RepositoryAssets.Items().push_back(mirrored);
            for (auto* list : {&lists->RepositoryAssets, &lists->DispersedAssets})
                for (const VAsset* asset : list->Items()) seen.sceneAssets.push_back(asset->VXId());
            seen.announcedAssets = AnnouncedAssetIds(announcer->WriteAnnouncement());
            // The lists hold plain pointers, so both assets leave them before the objects are
            // removed.
            std::erase(lists->DispersedAssets.Items(), loose);
            std::erase(lists->RepositoryAssets.Items(), mirrored);
            RemoveObject(loose);
            RemoveObject(mirrored);
        }
        // The cluster window's switch is the same one.
        if (VornetController* controller = GetVornetController())
        {
            // Comes last because the readings above need the switch as the launch options left it.
            // It is written on the controller and read through the link, which shows that the two
            // share it.
            controller->enabled = false;
            seen.linkEnabledAfterSwitchOff = GetClusterLink().IsEnabled();
        }
    }
    int updates = 0;
    // Set before the run to choose the project readings.
    bool probeSwitch = false;
    Seen seen;
};

// A project of the given "Vornet" member (none when empty).
std::string ShowWithVornet(const std::string& vornet)
{
    std::string text = R"({"Version": "4.5.2-0-g0000000", "VersionTag": 202205301300)";
    // The member is inserted as raw JSON, so a case can give a value that is no section: "true"
    // becomes "Vornet": true.
    if (!vornet.empty()) text += ", \"Vornet\": " + vornet;
    return text + ", \"Viewport\": {}}";
}

// A null `vornet` runs without a project, while an empty string opens a project that lacks the
// section.
Seen RunWith(const std::vector<std::string>& extra, const std::string* vornet = nullptr, bool onStartup = false)
{
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    if (onStartup)
    {
        EXPECT_TRUE(SetPreferenceBool("VornetOnStartup", true));
    }
    // Made after the folders and the preference, so start-up finds both, and destroyed before the
    // folders go.
    ClusterProbe app;
    std::vector<std::string> project;
    if (vornet)
    {
        const std::filesystem::path path = folders.Folder() / "Cluster show.vx";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the app opens it.
        std::ofstream(path) << ShowWithVornet(*vornet);
        project = {"-project", path.string()};
        app.probeSwitch = true;
    }
    std::vector<std::string> arguments = extra;
    arguments.insert(arguments.end(), project.begin(), project.end());
    // The process id in the name keeps test processes running side by side apart.
    EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", "VXRunShDataClusterTest_" + std::to_string(getpid()),
                                  vornet ? 120 : 3, arguments),
              0);
    return app.seen;
}
}  // namespace

TEST(ClusterRegistration, TheLaunchOptionsSetTheOneClusterSwitch)
{
    struct Case
    {
        std::vector<std::string> arguments;
        bool onStartup;
        bool enabled;
        int32_t role;
    };
    const Case cases[] = {
        {{}, false, false, MachineRole_Primary},
        {{"-vornet"}, false, true, MachineRole_Primary},
        {{"-secondary"}, false, true, MachineRole_Secondary},
        // "Enable on new project".
        {{}, true, true, MachineRole_Primary},
    };
    for (const Case& c : cases)
    {
        const std::string name = (c.arguments.empty() ? "no option" : c.arguments.front()) + (c.onStartup ? " on start-up" : "");
        const Seen seen = RunWith(c.arguments, nullptr, c.onStartup);
        EXPECT_EQ(seen.linkEnabled, c.enabled) << name;
        EXPECT_EQ(seen.outputsEnabled, c.enabled) << name;
        EXPECT_EQ(seen.preferencesEnabled, c.enabled) << name;
        EXPECT_EQ(seen.localRole, c.role) << name;
        rapidjson::Document doc;
        doc.Parse(seen.projectText.c_str());
        ASSERT_FALSE(doc.HasParseError()) << name;
        ASSERT_TRUE(doc.HasMember("Vornet") && doc["Vornet"].IsObject()) << name;
        // Each member is required before it is read, since rapidjson does not allow reading a
        // missing one.
        ASSERT_TRUE(doc["Vornet"].HasMember("Enabled")) << name;
        EXPECT_EQ(doc["Vornet"]["Enabled"].GetBool(), c.enabled) << name;
        // A QA run without a machine entry of its own saves its projects with the cluster off.
        rapidjson::Document noEntry;
        noEntry.Parse(seen.projectTextNoEntry.c_str());
        ASSERT_FALSE(noEntry.HasParseError()) << name;
        ASSERT_TRUE(noEntry.HasMember("Vornet") && noEntry["Vornet"].IsObject()) << name;
        ASSERT_TRUE(noEntry["Vornet"].HasMember("Enabled") && noEntry["Vornet"]["Enabled"].IsBool()) << name;
        EXPECT_FALSE(noEntry["Vornet"]["Enabled"].GetBool()) << name;
        EXPECT_FALSE(seen.linkEnabledAfterSwitchOff) << name;
        EXPECT_TRUE(seen.entryRedone) << name;
        EXPECT_TRUE(seen.entryUndone) << name;
        // Without this, two empty lists would compare equal and pass.
        ASSERT_EQ(seen.sceneAssets.size(), 2u) << name;
        EXPECT_EQ(seen.announcedAssets, seen.sceneAssets) << name;
    }
    // Gone with the start-up that made it: the recording link answers again.
    EXPECT_EQ(GetVornetController(), nullptr);
    EXPECT_EQ(&GetClusterLink(), &DefaultClusterLink());
}

TEST(ClusterRegistration, AnOpenedProjectReplacesTheSwitchOnlyWhenItHasAVornetSection)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string vornet;
        bool enabled;
    };
    // All but the first case start with the switch on, so a final true there means it was kept. A
    // section whose "Enabled" is the number 1 still replaces the switch, and turns it off.
    const Case cases[] = {
        {{}, R"({"Enabled": true})", true},
        {{"-vornet"}, "", true},  // no section: the switch keeps its value
        {{"-vornet"}, R"({"Enabled": false})", false},
        {{"-vornet"}, R"({"Enabled": 1})", false},
        {{"-vornet"}, "true", true},  // not a section
    };
    for (const Case& c : cases)
    {
        const std::string name = (c.arguments.empty() ? "" : c.arguments.front()) + " " + c.vornet;
        const Seen seen = RunWith(c.arguments, &c.vornet);
        // A project that never opened would also leave the switch on, so the load is checked as
        // well.
        EXPECT_TRUE(seen.loadedAtEnd) << name;
        EXPECT_EQ(seen.enabledAtEnd, c.enabled) << name;
    }
}
