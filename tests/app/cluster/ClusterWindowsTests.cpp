// The workload and project-transfer windows in real Dear ImGui frames: their tables' column
// counts by width, the notice while the cluster is off, and the transfer buttons.
#include "app/cluster/ClusterWindows.h"

#include "cluster/VornetController.h"
#include "stage/StageTestKit.h"
#include "ui/PanelTestKit.h"
#include "ui/UiTestKit.h"
#include "ui/WindowRegistry.h"

#include <gtest/gtest.h>

namespace
{
class TransferWindowTest : public uitest::PanelHarness<::testing::Test>
{
protected:
    void SetUp() override
    {
        if (!WindowRegistry) WindowRegistry = BuildWindowRegistry();
        CreateHeadlessUiContext();
        controller.enabled = true;
    }
    void TearDown() override
    {
        controller.transferQueue.clear();
        ImGui::DestroyContext();
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 500), [this] { DrawProjectTransferWindow(&controller); });
    }
    // The lowest item at the left half: the "Transfer" button; -1 when there is none.
    float TransferButtonY()
    {
        const auto items = ItemsDown(60.0f, 0.0f, 500.0f);
        return items.empty() ? -1.0f : items.back().second + 2.0f;
    }

    VornetController controller;
};
}  // namespace

TEST(WorkloadTables, ColumnsFollowTheAvailableWidth)
{
    struct Case
    {
        float width, scale;
        int plain, viewport;
    };
    // a = 128 * scale; plain: 2 above 2a, 3 above 3a; viewport (D = W - a, u = 1.5a): 2 above
    // u, 3 above u + a, 4 above u + 2a.
    const Case cases[] = {
        {256.0f, 1.0f, 1, 1}, {257.0f, 1.0f, 2, 1}, {321.0f, 1.0f, 2, 2}, {385.0f, 1.0f, 3, 2},
        {449.0f, 1.0f, 3, 3}, {577.0f, 1.0f, 3, 4}, {577.0f, 2.0f, 2, 1},
    };
    for (const Case& k : cases)
    {
        EXPECT_EQ(WorkloadPlainColumns(k.width, k.scale), k.plain) << k.width << " at " << k.scale;
        EXPECT_EQ(WorkloadViewportColumns(k.width, k.scale), k.viewport) << k.width << " at " << k.scale;
    }
}

TEST_F(TransferWindowTest, WithTheClusterOffOnlyTheWayToTheClusterWindowIsOffered)
{
    controller.enabled = false;
    const float open = FindItem("Open Vornet management window", ImVec2(400, 500), 60.0f, 500.0f);
    ASSERT_GT(open, 0.0f);
    EXPECT_EQ(ItemsDown(60.0f, 0.0f, 500.0f).size(), 1u);
    Click(60.0f, open + 2.0f);
    EXPECT_TRUE(RegistryEntry(kVornetManagementWindowRow)->window->open);
    EXPECT_TRUE(controller.transferLog.Text().empty());
}

TEST_F(TransferWindowTest, TransferOnAnUnsavedProjectOnlyWritesProjectNotSaved)
{
    controller.transferLog.AppendLine("earlier line\n");
    controller.transferFlagB = true;
    Redraw();
    const float y = TransferButtonY();
    ASSERT_GT(y, 0.0f);
    Click(60.0f, y);
    EXPECT_EQ(controller.transferLog.Text(), "Project not saved\n");
    EXPECT_TRUE(controller.transferFlagA);
    EXPECT_FALSE(controller.transferFlagB);
}

TEST_F(TransferWindowTest, DuringATransferTheButtonsAndEscapeDoNothing)
{
    // A queued copy job is a running transfer.
    controller.transferQueue.push_back(std::make_unique<TransferJob>("show.vx", "copy"));
    controller.projectsConsistent = false;
    WindowRegistryEntry* self = RegistryEntry(kProjectTransferWindowRow);
    self->window->open = true;
    Redraw();
    const float y = TransferButtonY();
    ASSERT_GT(y, 0.0f);
    Click(60.0f, y);
    Click(300.0f, y);
    ImGui::GetIO().KeysDown[UiKey_Escape] = true;
    Redraw();
    ImGui::GetIO().KeysDown[UiKey_Escape] = false;
    Redraw();
    EXPECT_TRUE(controller.transferLog.Text().empty());
    EXPECT_FALSE(controller.projectsConsistent);
    EXPECT_TRUE(self->window->open);

    // Once it is over, "Cancel" marks the projects as consistent and closes the window.
    controller.transferQueue.clear();
    Click(300.0f, y);
    EXPECT_TRUE(controller.projectsConsistent);
    EXPECT_FALSE(self->window->open);
}

namespace
{
class WorkloadRowsTest : public stagetest::StageTest
{
};

std::vector<std::string> Names(const std::vector<ViewportActor*>& objects)
{
    std::vector<std::string> names;
    for (const ViewportActor* object : objects) names.push_back(object->Name.Text());
    return names;
}
}  // namespace

TEST_F(WorkloadRowsTest, CanvasesAreListedOnlyAsCanvasesAndObjectsOnlyWhenTheyRunOnAssignedMachines)
{
    Add(ViewportActorType_Canvas, {0, 0, 0}, "Wall");
    Add(ViewportActorType_Projector, {0, 0, 0}, "Beamer");       // runs on assigned machines
    Add(ViewportActorType_Primitive, {0, 0, 0}, "Crate");        // does not
    Add(ViewportActorType_Projector, {1, 0, 0}, "Second beamer");
    EXPECT_EQ(Names(WorkloadCanvases()), (std::vector<std::string>{"Wall"}));
    EXPECT_EQ(Names(WorkloadViewportObjects()), (std::vector<std::string>{"Beamer", "Second beamer"}));
}
