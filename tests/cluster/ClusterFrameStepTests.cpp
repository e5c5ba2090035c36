// The cluster's frame step as the real start-up plugs it in: a Secondary with no Primary shows
// under "Vornet:" in the viewport's warnings that it is not connected, the Primary shows
// nothing while it has no group, and the shut-down leaves the cluster.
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
    app.SetOptionsFolder(folders.Folder() / "program");
    app.SetRunDataBlockName("VXRunShDataFrameStepTest_" + std::to_string(getpid()));
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-frames", "3"};
    settings.arguments.insert(settings.arguments.end(), extra.begin(), extra.end());
    vxapp::ReadAppLayerOptions(settings);
    EXPECT_EQ(app.run(settings), 0);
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
