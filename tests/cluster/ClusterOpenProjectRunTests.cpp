// The real start-up of a Secondary: its Primary's OpenProject finds the show in the projects
// folder, the project manager opens it for the cluster, and the end of the load clears the
// cluster's mark and asks to tell the Primary.
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "cluster/MachineList.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetController.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ProjectPath.h"
#include "platform/app/AppSettings.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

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
            markWhileLoading = controller->openedForCluster;
        }
        else if (updates > 2 && !finished && !pm->IsLoading() && pm->pendingOpenPath.empty() && !CurrentProjectPath().empty())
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
    app.SetOptionsFolder(folders.Folder() / "program");
    app.SetRunDataBlockName("VXRunShDataClusterOpen_" + std::to_string(getpid()));
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-secondary", "-frames", "300"};
    vxapp::ReadAppLayerOptions(settings);
    ASSERT_EQ(app.run(settings), 0);
    GetMachineList().ClearPeers();
    GetMachineList().Local().info.role = MachineRole_Primary;

    EXPECT_TRUE(app.handled);
    EXPECT_TRUE(app.markWhileLoading);
    ASSERT_TRUE(app.finished) << "the show was never opened";
    EXPECT_EQ(app.opened, projects / "Show" / "Show.vx");
    EXPECT_TRUE(app.enabledAfter);
    EXPECT_FALSE(app.markAfter);
    EXPECT_TRUE(app.notice);
}
