// The cluster's frame step as the real start-up plugs it in: a Secondary with no Primary shows
// under "Vornet:" in the viewport's warnings that it is not connected, the Primary shows
// nothing while it has no group, and the shut-down leaves the cluster.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "cluster/VornetController.h"
#include "core/util/MachineEntry.h"
#include "stage/StageQueries.h"
#include "stage/ViewportCameras.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace
{
class FrameStepProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (++updates != 2) return;
        for (const StageWarning& w : StageWarnings())
            lines.push_back(std::string(ViewportWarningHeading(w.code)) + " " + FormatViewportWarning(w.code, w.objectName));
        if (!MachineEntryList().empty()) name = MachineEntryList().front()->MachineName();
        controller = GetVornetController();
    }
    int updates = 0;
    std::vector<std::string> lines;
    std::string name;
    VornetController* controller = nullptr;
};

std::vector<std::string> WarningsWith(const std::vector<std::string>& extra, std::string& name)
{
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    FrameStepProbe app;
    EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataFrameStepTest_" + std::to_string(getpid()), 3, extra), 0);
    name = app.name;
    return app.lines;
}
}  // namespace

TEST(ClusterFrameStep, TheViewportWarnsOfAFollowerWithoutItsPrimary)
{
    std::string name;
    const std::vector<std::string> secondary = WarningsWith({"-secondary"}, name);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(secondary, (std::vector<std::string>{"Vornet: No active Vorsync", "Vornet: \"" + name + " (S)\" not connected"}));
    // A Primary alone has nobody to miss; only the missing Vorsync session is shown.
    EXPECT_EQ(WarningsWith({"-vornet"}, name), (std::vector<std::string>{"Vornet: No active Vorsync"}));
    EXPECT_TRUE(WarningsWith({}, name).empty());
}

// ---- the local machine's settings in real Dear ImGui frames ----------------------------------

#include "cluster/MachineList.h"
#include "ui/PanelTestKit.h"
#include "ui/UiTestKit.h"

namespace
{
class MachineSettingsTest : public uitest::PanelHarness<::testing::Test>
{
protected:
    void SetUp() override
    {
        CreateHeadlessUiContext();
        GetMachineList().ResetForStart();
        SetVornetController(&controller);
    }
    void TearDown() override
    {
        GetMachineList().ResetForStart();
        SetVornetController(nullptr);
        ImGui::DestroyContext();
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(320, 300), [this] { controller.DrawMachineSettings(); });
    }
    VornetController controller;
};
}  // namespace

// The role combo lists the four roles in order; the one picked becomes this machine's role.
TEST_F(MachineSettingsTest, TheRoleComboSetsTheLocalRole)
{
    const auto closed = ItemsDown(40.0f, 0.0f, 80.0f);
    ASSERT_GE(closed.size(), 1u);
    const float comboY = closed.front().second + 2.0f;
    Click(40.0f, comboY);
    // The open list below the combo: one item per role.
    const auto items = ItemsDown(40.0f, comboY + 12.0f, 200.0f);
    ASSERT_EQ(items.size(), 4u);
    Click(40.0f, items[2].second + 2.0f);
    EXPECT_EQ(GetMachineList().Local().info.role, MachineRole_Backup);
}

#include "cluster/VorsyncController.h"
#include "core/util/LogCapture.h"
#include "devices/DeviceController.h"
#include "support/StepUntil.h"

class MachineRoleChoiceTest : public MachineSettingsTest
{
public:
    // Clicks the combo and the role's line in its list; false when no list of four opened.
    bool Pick(int32_t role)
    {
        const auto closed = ItemsDown(40.0f, 0.0f, 80.0f);
        if (closed.empty()) return false;
        const float comboY = closed.front().second + 2.0f;
        Click(40.0f, comboY);
        const auto items = ItemsDown(40.0f, comboY + 12.0f, 200.0f);
        if (items.size() != 4u) return false;
        Click(40.0f, items[static_cast<size_t>(role)].second + 2.0f);
        return true;
    }
};

// Every role chosen, the one held too, lets the genlock source go; it is said to be released
// unless the machine moves between two different follower roles, which keep following the same
// house sync.
TEST_F(MachineRoleChoiceTest, EveryRoleChosenLetsTheGenlockGoAndSaysSoUnlessBetweenTwoFollowerRoles)
{
    DeviceController devices;
    SetDeviceController(&devices);
    struct Case
    {
        int32_t from, to;
        bool saidReleased;
    };
    const Case cases[] = {
        {MachineRole_Primary, MachineRole_Primary, true},     {MachineRole_Primary, MachineRole_Secondary, true},
        {MachineRole_Secondary, MachineRole_Secondary, true}, {MachineRole_Secondary, MachineRole_Backup, false},
        {MachineRole_Backup, MachineRole_Editor, false},      {MachineRole_Editor, MachineRole_Primary, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        vxtest::LogCapture log;
        GetMachineList().SetLocalRole(c.from);
        devices.genlockDeviceId = 41;
        ASSERT_TRUE(Pick(c.to));
        EXPECT_EQ(GetMachineList().Local().info.role, c.to);
        EXPECT_EQ(devices.genlockDeviceId, 0u);
        EXPECT_EQ(log.Contains("DeltaGenlock released"), c.saidReleased) << log.Text();
    }
    // Without a genlock source nothing is said to be released.
    vxtest::LogCapture log;
    GetMachineList().SetLocalRole(MachineRole_Secondary);
    devices.genlockDeviceId = 0;
    ASSERT_TRUE(Pick(MachineRole_Primary));
    EXPECT_FALSE(log.Contains("DeltaGenlock released")) << log.Text();
    SetDeviceController(nullptr);
}

// While the machine runs a Vorsync session its role stays as it is: the combo takes no choice.
TEST_F(MachineRoleChoiceTest, TheRoleCannotBeChosenDuringAVorsyncSession)
{
    VorsyncController vorsync;
    SetVorsyncController(&vorsync);
    ASSERT_TRUE(vorsync.Start(false));
    ASSERT_TRUE(vorsync.HasSession());
    EXPECT_FALSE(Pick(MachineRole_Backup)) << "the list opened";
    EXPECT_EQ(GetMachineList().Local().info.role, MachineRole_Primary);
    vorsync.EndSession();
    EXPECT_TRUE(vxtest::StepUntil([&] { return !vorsync.HasSession(); }, [&] { vorsync.InviteMembers(); }));
    SetVorsyncController(nullptr);
}
