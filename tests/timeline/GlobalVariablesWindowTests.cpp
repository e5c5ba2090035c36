// The "Global variables" window in real Dear ImGui frames with synthetic mouse input, drawn by
// the body the variables' registration hands to the window registry, over the real timeline
// manager and layers: a group that a node made, found in the global list, goes back to its
// node's layer through the group menu's "Move to local variables", as one undo step.
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/DragDropState.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "layers/VLayer.h"
#include "logic/SessionEventNodes.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/ManagerTestKit.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PopupInputKit.h"
#include "ui/UiTestKit.h"
#include "ui/WindowRegistry.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

namespace globalvarswindowtest
{
constexpr const char* kGlobalWindowName = "GLOBAL VARIABLES";

class GlobalVariablesWindowTest : public ::testing::Test, protected vxtest::PopupInput
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        CreateGlobalObject();
        context = CreateHeadlessUiContext();
        BuildWindowRegistry();
        SetProjectTimecodeRate(25.0f);
        registrar = managertest::RunTimelineRegistrations();
        manager = GetTimelineManager();
        ASSERT_NE(manager, nullptr);
        for (const Registrar::WindowEntry& entry : registrar->WindowBodies()) SetRegistryWindowDrawer(entry.window, entry.draw);
        ASSERT_TRUE(HasRegistryWindowDrawer(Window_GlobalVariables));
        // The global list is made in its own controller row, after the timeline manager's.
        registrar->Run(ControllerRow::GlobalVariables);
        global = GetGlobalVariableList();
        ASSERT_NE(global, nullptr);
        group = manager->MakeGroup("Group");
        show = group->CreateTimeline("Show");
        group->Timelines.PushBack(show);
        manager->Groups.PushBack(group);
        a = show->CreateLayerAt(nullptr, 0.0f, 10.0f, 0);
        a->Name.SetText("A");
        b = show->CreateLayerAt(nullptr, 0.0f, 10.0f, 1);
        b->Name.SetText("B");
        show->ClearSelection();
        undo.ClearHistory();
    }
    void TearDown() override
    {
        ClearDragPayload();
        for (int i = 0; i < kWindowCount; ++i) SetRegistryWindowDrawer(i, nullptr);
        DestroyGlobalVariableList();
        registrar.reset();
        ReleaseAllObjects();
        FreeNodeCatalogue();
        ImGui::DestroyContext(context);
        SetUndoController(nullptr);
        SetProjectTimecodeRate(60.0f);
    }

    void Frame() override
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 500));
        ImGui::Begin(kGlobalWindowName, nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_NoSavedSettings);
        // The layer's own table, as its properties panel draws it, or the global window's body.
        if (drawnLayer) drawnLayer->variables->DrawWindow(drawnLayer, false);
        else if (globalShownIn) global->DrawWindow(globalShownIn, false);
        else DrawRegistryWindowBody(Window_GlobalVariables);
        ImGui::End();
        EndDragFrame(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
        ImGui::Render();
    }
    // A "Join" group in the global list, made by a session-join node of layer A.
    void MakeNodesGroup(VVariableSubList*& made)
    {
        VLayerNode* node = CreateNodeOfType(kOnSyncSessionJoinNodeType, a, glm::vec2(0.0f));
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(a->AddNode(node));
        made = global->CreateSubList("Join");
        made->OwnerNodeId.SetSilently(node->VXId());
    }
    // The header icon of a group: the list's scope, its table, the group's row.
    ImGuiID GroupIconId(VVariableSubList* g)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(kGlobalWindowName);
        if (!window) return 0;
        const void* list = drawnLayer ? drawnLayer->variables : global;
        const ImGuiID table = ImHashStr("variablesList+Variables", 0, ImHashData(&list, sizeof list, window->ID));
        const void* row = g;
        return ImHashStr("#image", 0, ImHashStr("variable_icon", 0, ImHashData(&row, sizeof row, table)));
    }
    // Where the pointer, moved down the icon column, finds the group's icon.
    float GroupY(VVariableSubList* g)
    {
        Frame();
        const ImGuiID id = GroupIconId(g);
        for (float y = 2.0f; y < 500.0f; y += 2.0f)
        {
            Mouse(ImVec2(14.0f, y));
            Frame();
            if (GImGui->HoveredId == id) return y;
        }
        return -1.0f;
    }
    // Moves the pointer down the menu until the item is under it, and clicks it.
    bool ChooseInMenu(ImGuiWindow* menu, ImGuiID id)
    {
        for (float y = menu->Pos.y + 1.0f; y < menu->Pos.y + menu->Size.y; y += 2.0f)
        {
            const ImVec2 at(menu->Pos.x + 30.0f, y);
            Mouse(at);
            Frame();
            if (GImGui->HoveredId != id) continue;
            Mouse(at, 0, true);
            Frame();
            Mouse(at, 0, false);
            Frame();
            return true;
        }
        return false;
    }
    // A layer's entry in the layers menu: a name row (ui/Buttons.h NameMenuItem) under its id.
    static ImGuiID LayerItemId(ImGuiWindow* menu, VLayer* layer)
    {
        return NameRowId(menu, static_cast<int>(layer->LayerObject()->VXId()));
    }

    UndoController undo;
    ImGuiContext* context = nullptr;
    std::unique_ptr<Registrar> registrar;
    TimelineManager* manager = nullptr;
    VVariableList* global = nullptr;
    VXTimelineGroup* group = nullptr;
    VXTimeline* show = nullptr;
    VLayer* a = nullptr;
    VLayer* b = nullptr;
    VLayer* drawnLayer = nullptr;  // set: the frame draws this layer's table instead
    VLayer* globalShownIn = nullptr;  // set: the global table as this layer's node window shows it
};

// The group menu of a node's group in the global list offers only its node's layer under "Move to
// local variables"; choosing it moves the group into that layer's list in one undo step, and undo
// puts it back.
TEST_F(GlobalVariablesWindowTest, ANodesGroupMovesBackToItsNodesLayer)
{
    VVariableSubList* made = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeNodesGroup(made));
    undo.ClearHistory();

    const float y = GroupY(made);
    ASSERT_GE(y, 0.0f);
    Click(ImVec2(14.0f, y), 1);
    ASSERT_TRUE(PopupOpen("local_variables_rename_group_menu"));
    ASSERT_TRUE(ChooseInTopPopup("Move to local variables", false)) << "the submenu opens on hover";
    ImGuiWindow* layers = TopPopup();
    ASSERT_NE(layers, nullptr);
    ASSERT_TRUE(ChooseInMenu(layers, LayerItemId(layers, a)));
    Frame();
    EXPECT_EQ(made->list, a->variables);
    const auto& local = a->variables->GroupList();
    EXPECT_NE(std::find(local.begin(), local.end(), made), local.end());
    const auto& globals = global->GroupList();
    EXPECT_EQ(std::find(globals.begin(), globals.end(), made), globals.end());
    EXPECT_EQ(undo.Position(), 1);

    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(made->list, global);
    EXPECT_NE(std::find(global->GroupList().begin(), global->GroupList().end(), made), global->GroupList().end());
}

// Layer names are the operator's: under "Move to local variables" one holding "##" is listed
// whole, and two that agree up to it are two entries, each moving the group into its own layer.
TEST_F(GlobalVariablesWindowTest, LayerNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    a->Name.SetText("Layer##left");
    b->Name.SetText("Layer##right");
    VVariableSubList* made = global->CreateSubList("Cues");
    ASSERT_NE(made, nullptr);
    undo.ClearHistory();

    const float y = GroupY(made);
    ASSERT_GE(y, 0.0f);
    Click(ImVec2(14.0f, y), 1);
    ASSERT_TRUE(PopupOpen("local_variables_rename_group_menu"));
    ASSERT_TRUE(ChooseInTopPopup("Move to local variables", false)) << "the submenu opens on hover";
    ImGuiWindow* layers = TopPopup();
    ASSERT_NE(layers, nullptr);
    Frame();  // the menu as it stands once fitted to its rows
    const std::string listed = LettersDrawnInWindow(layers);
    EXPECT_NE(listed.find("Layer##left"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Layer##right"), std::string::npos) << listed;
    ASSERT_TRUE(ChooseInMenu(layers, LayerItemId(layers, b))) << "the entry of the second layer was not found";
    Frame();
    EXPECT_EQ(made->list, b->variables);
}

// A layer's own group goes to the global variables through its menu's "Move to global
// variables", with its variables, as one undo step; undo gives it back to the layer. A group
// that a node made is not offered the move.
TEST_F(GlobalVariablesWindowTest, ALayersGroupMovesToTheGlobalVariablesAndUndoGivesItBack)
{
    VVariableSubList* cues = a->variables->CreateSubList("Cues");
    ASSERT_NE(cues, nullptr);
    VVariable* level = cues->CreateVariable(VariableType_Float);
    ASSERT_NE(level, nullptr);
    cues->Vars.items.push_back(level);
    // The layer's own groups closed, so that the new group's header is near the top.
    for (VVariableSubList* g : a->variables->GroupList())
        if (g != cues) g->Open = false;
    undo.ClearHistory();
    drawnLayer = a;

    const float y = GroupY(cues);
    ASSERT_GE(y, 0.0f);
    Click(ImVec2(14.0f, y), 1);
    ASSERT_TRUE(PopupOpen("local_variables_rename_group_menu"));
    ASSERT_TRUE(ChooseInTopPopup("Move to global variables"));
    Frame();
    EXPECT_EQ(cues->list, global);
    const auto& globals = global->GroupList();
    EXPECT_NE(std::find(globals.begin(), globals.end(), cues), globals.end());
    const auto& local = a->variables->GroupList();
    EXPECT_EQ(std::find(local.begin(), local.end(), cues), local.end());
    EXPECT_EQ(level->List(), global);
    EXPECT_EQ(undo.Position(), 1);

    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(cues->list, a->variables);
    EXPECT_NE(std::find(local.begin(), local.end(), cues), local.end());
    EXPECT_EQ(std::find(globals.begin(), globals.end(), cues), globals.end());
    EXPECT_EQ(level->List(), a->variables);
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ(cues->list, global);
    EXPECT_NE(std::find(globals.begin(), globals.end(), cues), globals.end());
    EXPECT_EQ(std::find(local.begin(), local.end(), cues), local.end());
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(cues->list, a->variables);

    // A node's group in the layer's list: its menu has no such entry.
    VLayerNode* node = CreateNodeOfType(kOnSyncSessionJoinNodeType, a, glm::vec2(0.0f));
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(a->AddNode(node));
    VVariableSubList* made = a->variables->CreateSubList("Join");
    made->OwnerNodeId.SetSilently(node->VXId());
    cues->Open = false;
    Frame();
    const float madeY = GroupY(made);
    ASSERT_GE(madeY, 0.0f);
    Click(ImVec2(14.0f, madeY), 1);
    ASSERT_TRUE(PopupOpen("local_variables_rename_group_menu"));
    EXPECT_FALSE(ChooseInTopPopup("Move to global variables"));
    EXPECT_EQ(made->list, a->variables);
}

// The node's group cannot be moved into another layer's list.
TEST_F(GlobalVariablesWindowTest, ANodesGroupGoesIntoNoOtherLayer)
{
    VVariableSubList* made = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeNodesGroup(made));
    EXPECT_FALSE(global->MoveGroupToList(made, b->variables));
    EXPECT_EQ(made->list, global);
}
// A node's group in the global list, shown in a node window: "Rebuild dynamic variable group"
// rebuilds the group from the node in the node's own window only. In another layer's window the
// item is not offered, and that layer's list gets no group for a node it does not hold. In the
// node's window the group is remade where it is, in the global list: the node's layer gets no
// second group of its own beside it.
TEST_F(GlobalVariablesWindowTest, ANodesGroupIsRebuiltOnlyInItsNodesWindow)
{
    VVariableSubList* made = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeNodesGroup(made));
    const uint32_t nodeId = made->OwnerNodeId.Value();
    auto groupsOfNode = [nodeId](VVariableList* list) {
        size_t n = 0;
        for (VVariableSubList* g : list->GroupList())
            if (g->OwnerNodeId.Value() == nodeId) ++n;
        return n;
    };
    const struct
    {
        VLayer* shownIn;
        bool offered;
    } cases[] = {{b, false}, {a, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shownIn->Name.Text());
        globalShownIn = c.shownIn;
        const size_t before = b->variables->GroupList().size();
        const float y = GroupY(made);
        ASSERT_GE(y, 0.0f);
        Click(ImVec2(14.0f, y), 1);
        ASSERT_TRUE(PopupOpen("local_variables_rename_group_menu"));
        EXPECT_EQ(ChooseInTopPopup("Rebuild dynamic variable group"), c.offered);
        Frame();
        EXPECT_EQ(b->variables->GroupList().size(), before);
        EXPECT_EQ(groupsOfNode(a->variables), 0u) << "a second group for the node in its layer's list";
        EXPECT_EQ(groupsOfNode(global), 1u);
        EXPECT_EQ(made->list, global);
        EXPECT_EQ(made->OwnerNodeId.Value(), nodeId);
        Click(ImVec2(690.0f, 490.0f), 0);
        Frame();
    }
}
} // namespace globalvarswindowtest
