// The real start-up of a Secondary: its Primary's OpenProject finds the show in the projects
// folder, the project manager opens it for the cluster, and the end of the load clears the
// cluster's mark and asks to tell the Primary, also when the request comes while another load
// runs. And the real start-up of a Primary reopening a show saved while its cluster ran.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "cluster/MachineList.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetController.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ProjectPath.h"
#include "devices/DeviceSourceList.h"
#include "platform_app/AppSettings.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class OpenForClusterProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        VornetController* controller = GetVornetController();
        ProjectManager* pm = GetProjectManager();
        if (!controller || !pm) return;
        if (updates == 2)
        {
            VorexaDeviceNode& primary = vxtest::BecomeSecondaryOfStageA();
            controller->OnProjectsFolderChosen({projects});
            handled = controller->HandlePrimaryCommand("OpenProject|{\"Data\":{\"Name\":\"Show.vx\"}}\n|", primary);
        }
        else if (updates > 2 && pm->IsLoading())
            markWhileLoading = markWhileLoading || controller->openedForCluster;
        if (updates > 2 && !finished && !pm->IsLoading() && pm->pendingOpenPath.empty() && !CurrentProjectPath().empty())
        {
            finished = true;
            opened = CurrentProjectPath();
            enabledAfter = controller->enabled;
            markAfter = controller->openedForCluster;
            notice = controller->projectLoadedNotice;
        }
    }
    fs::path projects;
    int updates = 0;
    bool handled = false, markWhileLoading = false, finished = false;
    bool enabledAfter = false, markAfter = true, notice = false;
    fs::path opened;
};
}  // namespace

TEST(ClusterOpenProjectRun, TheShowThePrimaryNamesIsOpenedForTheCluster)
{
    if (VornetController::CommandIndex("OpenProject") != VornetCommand_OpenProject)
        GTEST_SKIP() << "the command table is not in this build";
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    const fs::path projects = folders.Folder() / "Projects";
    fs::create_directories(projects / "Show");
    // Its own section says off: only the cluster's request turns the cluster on.
    std::ofstream(projects / "Show" / "Show.vx") << R"({"Vornet": {"Enabled": false}})";
    OpenForClusterProbe app;
    app.projects = projects;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataClusterOpen_" + std::to_string(getpid()), 300, {"-secondary"}), 0);
    GetMachineList().ClearPeers();
    GetMachineList().SetLocalRole(MachineRole_Primary);

    EXPECT_TRUE(app.handled);
    EXPECT_TRUE(app.markWhileLoading);
    ASSERT_TRUE(app.finished) << "the show was never opened";
    EXPECT_EQ(app.opened, projects / "Show" / "Show.vx");
    EXPECT_TRUE(app.enabledAfter);
    EXPECT_FALSE(app.markAfter);
    EXPECT_TRUE(app.notice);
}

namespace
{
// Records the local role once the start-up project has opened.
class StartupRoleProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        if (finished || !pm || pm->IsLoading() || !pm->pendingOpenPath.empty() || CurrentProjectPath().empty()) return;
        finished = true;
        role = GetMachineList().Local().info.role;
        markAfter = pm->keepRoleMark;
    }
    bool finished = false, markAfter = true;
    int32_t role = -1;
};
}  // namespace

// A machine launched as a Secondary stays one through the open of the project on its command
// line; launched with the cluster alone, that open leaves it the Primary.
TEST(ClusterOpenProjectRun, TheStartupProjectKeepsTheRoleOfTheLaunch)
{
    struct Case
    {
        const char* option;
        int32_t role;
    };
    const Case cases[] = {{"-secondary", MachineRole_Secondary}, {"-vornet", MachineRole_Primary}};
    for (const Case& c : cases)
    {
        vxtest::ScopedAppFolders folders;
        vxtest::WriteOwnClusterChannels(folders.ConfigDir());
        const fs::path show = folders.Folder() / "Show.vx";
        std::ofstream(show) << R"({"Vornet": {"Enabled": true}})";
        StartupRoleProbe app;
        ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                      "VXRunShDataStartupRole_" + std::to_string(getpid()), 200,
                                      {c.option, "-project", show.string()}), 0) << c.option;
        GetMachineList().ClearPeers();
        GetMachineList().SetLocalRole(MachineRole_Primary);
        ASSERT_TRUE(app.finished) << c.option << ": the project was never opened";
        EXPECT_EQ(app.role, c.role) << c.option;
        EXPECT_FALSE(app.markAfter) << c.option;
    }
}

namespace
{
// Watches the end of the start-up project's load and the frames after it.
class SavedShowProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        VornetController* controller = GetVornetController();
        ProjectManager* pm = GetProjectManager();
        const ProjectSettings* settings = GetProjectSettings();
        if (!controller || !pm || !settings) return;
        if (!loaded)
        {
            if (pm->IsLoading() || !pm->pendingOpenPath.empty() || CurrentProjectPath().empty()) return;
            loaded = true;
            optionAfterRead = settings->transferPending.current;
        }
        if (pm->finalizeAfterLoad) return;
        ++framesAfterFinish;
        assignmentStarted = assignmentStarted || controller->assignmentState != 0 || controller->assignmentAttempts > 0 ||
                            controller->waitingForRoleAssignment;
        if (const VorexaDeviceNode* follower = GetMachineList().FindByDataAddr("127.0.0.52"))
            followerWanted = followerWanted || follower->WantConnected();
        enabled = controller->enabled;
    }
    bool loaded = false, optionAfterRead = true, assignmentStarted = false, followerWanted = false, enabled = false;
    int framesAfterFinish = 0;
};
}  // namespace

// A show saved while its cluster ran comes back through its stored entries: the Primary
// connects the follower stored connected. Reading it leaves the cluster start option off, and
// no role assignment starts after the load.
TEST(ClusterOpenProjectRun, ASavedRunningShowComesBackWithoutARoleAssignment)
{
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    const fs::path show = folders.Folder() / "Show" / "Show.vx";
    fs::create_directories(show.parent_path());
    const std::string host = GetComputerNameText();
    std::ofstream(show) << R"({"Vornet": {"Enabled": true}, "Devices": {"Nodes": [], "VornetNodes": [
      {"VXType": 11, "Type": 10021, "Name": "node-a", "MachineName": ")" + host +
                               R"(", "GroupName": "Group1", "DataAddr": "127.0.0.1", "SyncAddr": "127.0.0.1", "NodeRole": 0,
       "PortData": -1, "PortSync": -1, "Connected": {"Data": false}},
      {"VXType": 11, "Type": 10021, "Name": "node-b", "MachineName": "vxb", "GroupName": ")" + host +
                               R"(", "DataAddr": "127.0.0.52", "SyncAddr": "127.0.0.52", "NodeRole": 1,
       "PortData": 47252, "PortSync": 47262, "Connected": {"Data": true}}]}})";
    SavedShowProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", "VXRunShDataSavedShow_" + std::to_string(getpid()),
                                  200, {"-vornet", "-project", show.string()}), 0);
    GetMachineList().ClearPeers();
    GetMachineList().SetLocalRole(MachineRole_Primary);
    ASSERT_TRUE(app.loaded) << "the show was never opened";
    ASSERT_GT(app.framesAfterFinish, 20) << "the run ended before the load's finish had frames after it";
    EXPECT_TRUE(app.enabled);
    EXPECT_FALSE(app.optionAfterRead) << "the cluster start option is off after every read";
    EXPECT_FALSE(app.assignmentStarted) << "a role assignment started after the load";
    EXPECT_TRUE(app.followerWanted) << "the follower stored connected is connected from its entry";
}

namespace
{
// Once the start-up is done, opens a template file that cannot be read: refused before its load,
// or, were it let through, after the reset switched the cluster off, its load ending through its
// final stage without the show's cluster stage. Watches the switch once the open is over.
class FailedLoadProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        const VornetController* controller = GetVornetController();
        ProjectManager* pm = GetProjectManager();
        if (!controller || !pm) return;
        ++frames;
        if (!requested && frames > 20 && !pm->IsLoading())
        {
            requested = true;
            enabledBefore = controller->enabled;
            pm->RequestOpenSample(sample);
            return;
        }
        if (!requested) return;
        ++framesSinceRequest;
        if (pm->IsLoading()) started = true;
        // A file that is no JSON is refused before the load begins; one refused later ends its load.
        else if (!ended && (started || framesSinceRequest > 10))
        {
            ended = true;
            enabledAfter = controller->enabled;
        }
    }
    fs::path sample;
    int frames = 0, framesSinceRequest = 0;
    bool requested = false, started = false, ended = false, enabledBefore = false, enabledAfter = false;
};
}  // namespace

// The reset switches the cluster off until the show's own cluster stage; a show that cannot be
// read never comes to that stage, and the machine keeps the cluster it was launched with, where
// its Primary can still reach it.
TEST(ClusterOpenProjectRun, AShowThatCannotBeReadLeavesTheClusterAsItWas)
{
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    FailedLoadProbe app;
    app.sample = folders.Folder() / "Templates" / "Broken.vx";
    fs::create_directories(app.sample.parent_path());
    std::ofstream(app.sample) << "{ \"Vornet\": {\"Enabled\": false}, ";
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataFailedLoad_" + std::to_string(getpid()), 200,
                                  {"-vornet", "-secondary"}), 0);
    GetMachineList().ClearPeers();
    GetMachineList().SetLocalRole(MachineRole_Primary);
    ASSERT_TRUE(app.enabledBefore) << "the launch did not switch the cluster on";
    ASSERT_TRUE(app.ended) << "the failed load never ended";
    EXPECT_TRUE(app.enabledAfter) << "the failed load left the cluster switched off";
}

namespace
{
// A Secondary whose start-up project still loads when its Primary asks it to open the show.
class OpenDuringLoadProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        VornetController* controller = GetVornetController();
        ProjectManager* pm = GetProjectManager();
        if (!controller || !pm) return;
        if (!asked)
        {
            if (!pm->IsLoading() || ++loadingFrames < 8) return;
            VorexaDeviceNode& primary = vxtest::BecomeSecondaryOfStageA();
            controller->OnProjectsFolderChosen({projects});
            handled = controller->HandlePrimaryCommand("OpenProject|{\"Data\":{\"Name\":\"Show.vx\"}}\n|", primary);
            asked = true;
            return;
        }
        // Each "project opened" notice, with the project it went out for (nothing sends it here:
        // no Primary is connected).
        if (controller->projectLoadedNotice)
        {
            noticesFor.push_back(CurrentProjectPath());
            controller->projectLoadedNotice = false;
        }
        if (!finished && !pm->IsLoading() && pm->pendingOpenPath.empty() && CurrentProjectPath().filename() == "Show.vx" &&
            !pm->finalizeAfterLoad)
        {
            finished = true;
            role = GetMachineList().Local().info.role;
            enabledAfter = controller->enabled;
            markAfter = controller->openedForCluster;
        }
    }
    fs::path projects;
    int loadingFrames = 0;
    bool asked = false, handled = false, finished = false, enabledAfter = false, markAfter = true;
    int32_t role = -1;
    std::vector<fs::path> noticesFor;
};
}  // namespace

// The Primary's open request comes while the start-up project loads: it waits for that load,
// whose end is the machine's own (no notice, the cluster's mark untouched); the show then opens
// as the cluster's, keeps the Secondary's role, and its end alone is reported.
TEST(ClusterOpenProjectRun, AnOpenAskedForDuringALoadIsTheClustersOnceItStarts)
{
    if (VornetController::CommandIndex("OpenProject") != VornetCommand_OpenProject)
        GTEST_SKIP() << "the command table is not in this build";
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    const fs::path projects = folders.Folder() / "Projects";
    fs::create_directories(projects / "Show");
    std::ofstream(projects / "Show" / "Show.vx") << R"({"Vornet": {"Enabled": false}})";
    const fs::path start = folders.Folder() / "Start" / "Start.vx";
    fs::create_directories(start.parent_path());
    std::ofstream(start) << R"({"Vornet": {"Enabled": true}})";
    OpenDuringLoadProbe app;
    app.projects = projects;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataOpenDuringLoad_" + std::to_string(getpid()), 400,
                                  {"-secondary", "-project", start.string()}), 0);
    GetMachineList().ClearPeers();
    GetMachineList().SetLocalRole(MachineRole_Primary);

    ASSERT_TRUE(app.asked) << "the start-up project's load was never seen";
    EXPECT_TRUE(app.handled);
    ASSERT_TRUE(app.finished) << "the show was never opened";
    ASSERT_EQ(app.noticesFor.size(), 1u) << (app.noticesFor.empty() ? std::string("none") : app.noticesFor.front().string());
    EXPECT_EQ(app.noticesFor.front(), projects / "Show" / "Show.vx");
    EXPECT_EQ(app.role, MachineRole_Secondary) << "the show's open made this machine the Primary";
    EXPECT_TRUE(app.enabledAfter) << "the cluster's open turns the cluster on";
    EXPECT_FALSE(app.markAfter);
}
