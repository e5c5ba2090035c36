// The cluster's "Save" as the real start-up plugs it in, received by the Primary from a machine
// of its group: the Primary saves its own project when asked, and never leaves it for another.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "core/util/Logger.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// This machine as the Primary of a running cluster takes `message` from a Secondary of its
// group, then goes back to being alone.
void SecondarySends(const std::string& message)
{
    VornetController* controller = GetVornetController();
    if (!controller) return;
    MachineList& list = GetMachineList();
    const int32_t role = list.Local().info.role;
    const bool wasEnabled = controller->enabled;
    list.SetLocalRole(MachineRole_Primary);
    controller->enabled = true;
    VorexaDeviceNode& secondary = list.Append();
    secondary.info.role = MachineRole_Secondary;
    secondary.info.DataAddr = "10.0.0.2";
    secondary.SetGroupName(list.Local().GroupName());
    controller->HandleMachineCommand(message, secondary);
    controller->enabled = wasEnabled;
    list.ClearPeers();
    list.SetLocalRole(role);
}

std::string LogWindow()
{
    Logger* logger = GetLogger();
    return logger ? logger->WindowText() : std::string();
}
}  // namespace

TEST(ClusterSaveCommandRegistration, APrimarySavesItsOwnProjectForItsGroupAndLeavesItForNoOther)
{
    vxtest::ScopedAppFolders folders;
    vxtest::TempFolder projects;
    const fs::path project = projects / "Show" / "Show.vx";
    const std::string written = R"({"Version": "4.5.2-0-g0000000"})";
    vxtest::WriteFile(project, written);
    const fs::path transfer = projects / "transfer";
    fs::create_directories(transfer);

    struct Case
    {
        const char* message;
        bool saved;  // the project's own file written again
    };
    const Case cases[] = {
        {"Save|Other.vx|", false},
        {"Save|Other.vx;Take 1.vx|", false},
        {"Save|Show.vx|", true},
    };
    struct Seen
    {
        std::string afterText;
        fs::path current;
        bool otherMade = false;
        std::string log;
    };
    std::vector<Seen> seen(std::size(cases));

    vxtest::ScriptedApp app;
    app.steps.push_back([&] { GetVornetController()->OnProjectsFolderChosen({transfer}); });
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        app.steps.push_back([&, i] {
            vxtest::WriteFile(project, written);
            SecondarySends(cases[i].message);
        });
        app.steps.push_back([] {});  // the project manager's step, which makes a project asked for
        app.steps.push_back([&, i] {
            std::error_code ec;
            seen[i].afterText = vxtest::ReadFile(project);
            seen[i].current = CurrentProjectPath();
            seen[i].otherMade = fs::exists(transfer / "Other" / "Other.vx", ec);
            seen[i].log = LogWindow();
        });
    }
    EXPECT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", project, "VXRunShDataClusterSave"), 0);
    ASSERT_TRUE(app.ended) << "the project did not open";
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(seen[i].current, project) << c.message << ": the Primary left its project";
        EXPECT_FALSE(seen[i].otherMade) << c.message << ": the Primary made the named project in its transfer folder";
        EXPECT_EQ(seen[i].afterText != written, c.saved) << c.message;
    }
    EXPECT_NE(seen[0].log.find("Ignored a Save of \"Other.vx\" from a machine of the group"), std::string::npos)
        << seen[0].log;
    // A Save refused is no save that failed: the group does not hear of it and the log does not
    // call it one.
    EXPECT_EQ(seen[1].log.find("Couldn't save project file"), std::string::npos) << seen[1].log;
}
