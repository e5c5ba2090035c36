// The variables table of a layer's list in real Dear ImGui frames with synthetic input and the
// real undo controller: the search over names and group labels, range selection by keys, one
// input-source toggle applied to the whole selection, a variable dragged into another layer's
// group, Delete while a name is typed, the "Add group" buttons and their help, and "Select
// related nodes" by a double click or the settings menu.
#include "layers/LayerTestKit.h"

#include "core/util/DragDropState.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/SmallDataHelpers.h"
#include "catalogue/CatalogueRegistration.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "logic/VReferenceNode.h"
#include "ui/PanelTestKit.h"
#include "ui/TooltipText.h"
#include "ui/Tooltips.h"
#include "ui/UiRegistration.h"
#include "ui/UiTestKit.h"
#include "core/object/vocabulary/ProjectArgumentTables.h"
#include "core/object/vocabulary/TooltipTexts.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <set>

using namespace layertest;

namespace
{
constexpr float kVariablesTableWidth = 640.0f;
constexpr float kVariablesTableHeight = 700.0f;
constexpr float kVariablesTableIconX = 14.0f;

class VariablesTableTest : public uitest::PanelHarness<LayerTest>
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 1000);
        timeline = MakeTimeline();
        layer = MakeLayer(timeline, 0.0f, 100.0f, 100);
        list = CreateObject<VVariableList>(AllocateObjectId(nullptr), VariableListOwner{layer, nullptr, nullptr}, false);
        camera = list->CreateSubList("Camera");
        other = list->CreateSubList("Lights");
        position = Add(camera, "Position");
        Add(camera, "Zoom");
        Add(other, "Position offset");
        Add(other, "Dimmer");
        Add(other, "Speed");
    }
    void TearDown() override
    {
        ClearDragPayload();
        ImGui::DestroyContext();
        if (IsObjectListed(list)) RemoveObject(list);
        LayerTest::TearDown();
    }
    // Another layer's list with a group "Target", and a reference node of this layer on
    // `position`. The timeline layers forget a variable that moved into another layer's list;
    // this test's timeline is no real one, so the layers' cleaner is this one's stand-in for that
    // step.
    void MakeAnotherLayersTarget(VVariableSubList*& target, VReferenceNode*& reference)
    {
        VLayer* otherLayer = MakeLayer(timeline, 0.0f, 100.0f, 200);
        second = CreateObject<VVariableList>(AllocateObjectId(nullptr), VariableListOwner{otherLayer, nullptr, nullptr}, false);
        target = second->CreateSubList("Target");
        reference = static_cast<VReferenceNode*>(CreateReferenceNode(glm::vec2(0.0f), layer, position, true));
        ASSERT_TRUE(reference && layer->AddNode(reference));
        ASSERT_EQ(reference->Variable(), position);
        SetVariableReferenceCleaner(VariableCleaner_TimelineLayers, [this](VXObject& v, VXObject&) {
            for (VLayerNode* n : layer->nodes)
                if (auto* r = dynamic_cast<VReferenceNode*>(n); r && r->Variable() == &v) r->ReferencedVariable.Set(nullptr);
        });
    }
    VVariable* Add(VVariableSubList* group, const char* name, VVariableList* into = nullptr)
    {
        VVariable* v = (into ? into : list)->AddVariableOfType(group, VariableType_Float);
        EXPECT_NE(v, nullptr);
        v->Name.SetText(name);
        return v;
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(kVariablesTableWidth, kVariablesTableHeight), [this] {
            list->DrawWindow(layer, false);
            if (second) second->DrawWindow(nullptr, false);
        });
    }
    // The y of every item of the icon column from the top: the search box, then one per
    // header and variable row in drawing order.
    std::vector<float> Rows()
    {
        std::vector<float> ys;
        for (const auto& [id, y] : ItemsDown(kVariablesTableIconX, 0.0f, kVariablesTableHeight - 20.0f)) ys.push_back(y + 3.0f);
        return ys;
    }
    // The items of one row from left to right, with their x.
    std::vector<float> ItemsAcross(float y)
    {
        return uitest::PanelHarness<LayerTest>::ItemsAcross(y, kVariablesTableWidth, 2.0f);
    }
    // The table of a list's panel as its last frame laid it out.
    const ImGuiTable* TableOf(VVariableList* of)
    {
        ImGuiWindow* window = ImGui::FindWindowByName(uitest::kPanelWindow);
        if (!window) return nullptr;
        return ImGui::TableFindByID(ImHashStr("variablesList+Variables", 0, window->GetID(static_cast<const void*>(of))));
    }
    // The id of an item of a variable's row: the row's scope inside the table's own.
    static ImGuiID RowItemId(const ImGuiTable& table, const VVariable* v, const char* label)
    {
        const ImGuiID row = ImHashData(&v, sizeof(v), table.ID);
        return ImHashStr(label, 0, row);
    }
    // Where the pointer, moved along the row at y from x0 to x1 one pixel at a time, finds the
    // item: its first and last pixel; {-1, -1} where it is never found.
    std::pair<float, float> PointedSpan(ImGuiID id, float y, float x0, float x1)
    {
        std::pair<float, float> span{-1.0f, -1.0f};
        for (float x = std::floor(x0); x < x1; x += 1.0f)
        {
            Mouse(x, y, false);
            Redraw();
            Redraw();
            if (GImGui->HoveredId != id) continue;
            if (span.first < 0.0f) span.first = x;
            span.second = x;
        }
        return span;
    }
    void Press(int key, bool shift = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyShift = shift;
        io.KeysDown[key] = true;
        Redraw();
        io.KeysDown[key] = false;
        Redraw();
        io.KeyShift = false;
    }
    std::vector<std::string> Selected(VVariableList* of = nullptr)
    {
        std::vector<std::string> names;
        for (VVariableSubList* g : (of ? of : list)->GroupList())
            for (VVariable* v : g->Variables())
                if (v->Selected) names.emplace_back(v->Name.Text());
        return names;
    }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> names;
        for (VVariableSubList* g : list->GroupList())
        {
            if (!g->visibleInWindow) continue;
            names.push_back(std::string("[") + g->Label.Text() + "]");
            for (VVariable* v : g->Variables())
                if (v->visibleInWindow) names.emplace_back(v->Name.Text());
        }
        return names;
    }

    TestTimeline* timeline = nullptr;
    VLayer* layer = nullptr;
    VVariableList* list = nullptr;
    VVariableList* second = nullptr;
    VVariableSubList* camera = nullptr;
    VVariableSubList* other = nullptr;
    VVariable* position = nullptr;
};
} // namespace

TEST_F(VariablesTableTest, SearchingForTwoWordsShowsTheMatchingVariableWithItsGroupAndSelectsIt)
{
    Redraw();
    const std::vector<float> rows = Rows();
    ASSERT_GE(rows.size(), 1u);
    Click(200.0f, rows[0]);
    ImGui::GetIO().AddInputCharactersUTF8("pos cam");
    Redraw();
    Redraw();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"[Camera]", "Position"}));
    EXPECT_EQ(Selected(), std::vector<std::string>{"Position"});

    // Cleared, everything shows again.
    for (int i = 0; i < 7; ++i)
    {
        ImGui::GetIO().KeysDown[8] = true;
        Redraw();
        ImGui::GetIO().KeysDown[8] = false;
        Redraw();
    }
    EXPECT_EQ(Shown().size(), 7u);
}

TEST_F(VariablesTableTest, ShiftDownExtendsTheRangeAndAPlainDownMovesOneRow)
{
    Redraw();
    const std::vector<float> rows = Rows();
    // Search, [Camera], Position, Zoom, [Lights], Position offset, Dimmer, Speed.
    ASSERT_EQ(rows.size(), 8u);
    // Row 2 of the variable rows (index 1 counts from 0: Position 0, Zoom 1, ...).
    Click(kVariablesTableIconX, rows[5]);
    Redraw();
    EXPECT_EQ(Selected(), std::vector<std::string>{"Position offset"});
    Mouse(300.0f, rows[5], false);
    Press(UiKey_Down, true);
    Press(UiKey_Down, true);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"Position offset", "Dimmer", "Speed"}));
    Press(UiKey_Down);
    EXPECT_EQ(Selected(), std::vector<std::string>{"Dimmer"});
}

TEST_F(VariablesTableTest, OneDmxToggleTurnsDmxOnForTheWholeSelectionInOneUndoStep)
{
    std::vector<VVariable*> lights = other->Variables();
    ASSERT_EQ(lights.size(), 3u);
    for (VVariable* v : lights) v->Selected = true;
    Redraw();
    const std::vector<float> rows = Rows();
    ASSERT_EQ(rows.size(), 8u);
    std::vector<float> xs = ItemsAcross(rows[6]);
    // Icon, name, value, then the input-source toggles, DMX first.
    ASSERT_GE(xs.size(), 4u);
    const float dmx = xs[3];
    const size_t history = undo->History().size();
    Click(dmx, rows[6]);
    for (VVariable* v : lights) EXPECT_TRUE(v->InputSource.Value() & InputSource_Dmx) << v->Name.Text();
    EXPECT_FALSE(position->InputSource.Value() & InputSource_Dmx);
    EXPECT_EQ(undo->History().size(), history + 1);
    ASSERT_TRUE(undo->Undo());
    for (VVariable* v : lights) EXPECT_FALSE(v->InputSource.Value() & InputSource_Dmx) << v->Name.Text();
}

// A toggle of the input-source column is a frame-height square, wider than the icons of the
// other columns. The column holds five with their spacing, so that in the program's face the
// last toggle of a row ends inside it: Curve in a layer's list (after DMX, OSC and MIDI), Cue
// for an Event variable of the global list (after DMX, OSC, MIDI and Exposed). The fixture's
// context has the program's style and faces.
TEST_F(VariablesTableTest, TheLastInputSourceToggleOfARowEndsInsideTheToggleColumn)
{
    second = CreateGlobalVariableList();
    VVariableSubList* cues = second->CreateSubList("Cues");
    VVariable* go = second->AddVariableOfType(cues, VariableType_Event);
    ASSERT_NE(go, nullptr);
    go->Name.SetText("Go");
    Redraw();
    const std::vector<float> rows = Rows();
    // The layer's list: search, [Camera], Position, ...; the global list after it ends with Go.
    ASSERT_GE(rows.size(), 11u);
    struct Case
    {
        VVariableList* list;
        VVariable* variable;
        float row;
        const char* toggle;
    } cases[] = {{list, position, rows[2], "##labelCurve"}, {second, go, rows.back(), "##labelCue"}};
    for (const Case& c : cases)
    {
        Redraw();
        const ImGuiTable* table = TableOf(c.list);
        ASSERT_NE(table, nullptr) << c.toggle;
        ASSERT_EQ(table->ColumnsCount, 5) << c.toggle;
        const ImGuiTableColumn& column = table->Columns[3];
        const ImGuiID toggleId = RowItemId(*table, c.variable, c.toggle);
        const auto [left, last] = PointedSpan(toggleId, c.row, column.MinX, column.MaxX + 40.0f);
        ASSERT_GE(left, column.MinX) << c.toggle << " is nowhere in the column";
        // The toggle's right edge, one frame height from its left one.
        const float right = left + ImGui::GetFrameHeight();
        EXPECT_LE(right, column.ClipRect.Max.x)
            << c.toggle << " runs " << right - column.ClipRect.Max.x << " px past the column";
        EXPECT_EQ(last + 1.0f, right) << c.toggle << " is cut after " << last + 1.0f - left << " px";
    }
}

TEST_F(VariablesTableTest, DeleteWhileANameIsTypedDeletesNothing)
{
    Redraw();
    const std::vector<float> rows = Rows();
    ASSERT_EQ(rows.size(), 8u);
    position->Selected = true;
    // The name field of the Position row.
    Click(120.0f, rows[2]);
    ImGui::GetIO().AddInputCharactersUTF8("X");
    Redraw();
    Press(127);
    EXPECT_EQ(camera->Variables().size(), 2u);
    EXPECT_TRUE(IsObjectListed(position));
}

TEST_F(VariablesTableTest, AVariableDraggedIntoAnotherLayersGroupLeavesTheReferenceNodesThatLoseIt)
{
    // A reference node of this layer uses the variable.
    VVariableSubList* target = nullptr;
    VReferenceNode* reference = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeAnotherLayersTarget(target, reference));

    Redraw();
    const std::vector<float> rows = Rows();
    // Search, [Camera], Position, Zoom, [Lights], 3 rows, then the second table: search, [Target].
    ASSERT_EQ(rows.size(), 10u);
    Mouse(kVariablesTableIconX, rows[2], false);
    Redraw();
    Mouse(kVariablesTableIconX, rows[2], true);
    Redraw();
    Mouse(kVariablesTableIconX, rows[2] + 30.0f, true);
    Redraw();
    Mouse(kVariablesTableIconX, rows[9], true);
    Redraw();
    Redraw();
    const size_t history = undo->History().size();
    Mouse(kVariablesTableIconX, rows[9], false);
    Redraw();
    Redraw();
    ASSERT_EQ(target->Variables().size(), 1u);
    EXPECT_EQ(target->Variables()[0], position);
    EXPECT_EQ(reference->Variable(), nullptr);
    EXPECT_EQ(undo->History().size(), history + 1);
    SetVariableReferenceCleaner(VariableCleaner_TimelineLayers, nullptr);
    RemoveObject(second);
    second = nullptr;
}

TEST_F(VariablesTableTest, AddGroupInTheGlobalPanelIsOneUndoStep)
{
    VVariableList* global = CreateGlobalVariableList();
    const size_t groups = global->GroupList().size();
    auto draw = [] { PanelFrame(ImVec2(kVariablesTableWidth, kVariablesTableHeight), [] { DrawGlobalVariableGroupMenu(nullptr, false); }); };
    draw();
    const size_t history = undo->History().size();
    // Press the button, then Enter in the popup with no widget active.
    ImGuiWindow* window = ImGui::FindWindowByName(uitest::kPanelWindow);
    ASSERT_NE(window, nullptr);
    const ImGuiID id = window->GetID("Add group##global");
    float y = -1.0f;
    for (float probe = 0.0f; probe < 300.0f; probe += 2.0f)
    {
        Mouse(200.0f, probe, false);
        draw();
        draw();
        if (GImGui->HoveredId == id)
        {
            y = probe;
            break;
        }
    }
    ASSERT_GT(y, 0.0f);
    Mouse(200.0f, y, true);
    draw();
    Mouse(200.0f, y, false);
    draw();
    draw();
    ImGui::GetIO().KeysDown[UiKey_Enter] = true;
    draw();
    ImGui::GetIO().KeysDown[UiKey_Enter] = false;
    draw();
    ASSERT_EQ(global->GroupList().size(), groups + 1);
    EXPECT_STREQ(global->GroupList().back()->Label.Text(), "Custom");
    EXPECT_EQ(undo->History().size(), history + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(global->GroupList().size(), groups);
}

// The "Add group" buttons, of the global panel and of a node window's side panel, show the
// built-in add-group help from the start-up's tooltip table once the pointer rests on them.
TEST_F(VariablesTableTest, TheAddGroupButtonsShowTheBuiltInHelpAfterTheDelay)
{
    auto ui = std::make_unique<Registrar>();
    ui->Register(Subsystem_UserInterface, RegisterUserInterface, UnregisterUserInterface);
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    CreateGlobalVariableList();
    struct Case
    {
        const char* button;
        std::function<void()> body;
    };
    const Case cases[] = {
        {"Add group##global", [] { DrawGlobalVariableGroupMenu(nullptr, false); }},
        {"Add group##local", [this] { layer->DrawSidePanel(0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.button);
        const auto draw = [&c] { PanelFrame(ImVec2(kVariablesTableWidth, kVariablesTableHeight), c.body); };
        draw();
        // The button's id in whichever window of the panel draws it.
        const auto isButton = [&c](ImGuiID id) {
            for (ImGuiWindow* w : GImGui->Windows)
                if (id != 0 && w->GetID(c.button) == id) return true;
            return false;
        };
        float y = -1.0f;
        for (float probe = 0.0f; probe < kVariablesTableHeight && y < 0.0f; probe += 2.0f)
        {
            Mouse(200.0f, probe, false);
            draw();
            draw();
            if (isButton(GImGui->HoveredId)) y = probe;
        }
        ASSERT_GT(y, 0.0f);
        EXPECT_EQ(LastTooltipText(), "") << "shown at once";
        now += kTooltipDelayNs;
        draw();
        draw();
        EXPECT_EQ(LastTooltipText(), "Click to add a new group of variables.");
        Mouse(5.0f, kVariablesTableHeight + 50.0f, false);
        draw();
    }
    SetTooltipClock(nullptr);
    ui.reset();
}

// A group's "Add" button, a variable's name and its input-source toggles show their help from
// the start-up's tooltip table once the pointer rests on them.
TEST_F(VariablesTableTest, TheRowsShowTheirHelpFromTheTooltipTable)
{
    auto ui = std::make_unique<Registrar>();
    ui->Register(Subsystem_UserInterface, RegisterUserInterface, UnregisterUserInterface);
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    Redraw();
    const std::vector<float> rows = Rows();
    ASSERT_GE(rows.size(), 3u);
    std::set<std::string> shown;
    for (const float y : {rows[1], rows[2]})  // the "Camera" header and its "Position" row
        for (const float x : ItemsAcross(y))
        {
            Mouse(x, y, false);
            Redraw();
            Redraw();
            now += kTooltipDelayNs;
            Redraw();
            Redraw();
            shown.insert(LastTooltipText());
            Mouse(x, kVariablesTableHeight + 50.0f, false);
            Redraw();
        }
    // Read back from the glyphs, an empty line of a text is no line.
    const auto asDrawn = [](std::string text) {
        for (size_t at; (at = text.find("\n\n")) != std::string::npos;) text.erase(at, 1);
        return text;
    };
    for (const int index : {3, 5, 8, 9, 11, 12})
        EXPECT_EQ(shown.count(asDrawn(TooltipText(index))), 1u) << "text " << index << " of the table";
    SetTooltipClock(nullptr);
    ui.reset();
}

// A row's icons explain themselves from the start-up's action table: the delete icon, whose
// record has no text, names itself at once; the restore icon shows its title and text once the
// pointer has rested on it.
TEST_F(VariablesTableTest, ARowsDeleteIconNamesItselfAtOnceAndItsRestoreIconAfterTheDelay)
{
    BuildActionTable();
    auto ui = std::make_unique<Registrar>();
    ui->Register(Subsystem_UserInterface, RegisterUserInterface, UnregisterUserInterface);
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    Redraw();
    const std::vector<float> rows = Rows();
    ASSERT_EQ(rows.size(), 8u);
    // The Position row's last items: restore, then delete.
    const std::vector<float> xs = ItemsAcross(rows[2]);
    ASSERT_GE(xs.size(), 2u);
    struct Case
    {
        const char* icon;
        float x;
        const char* atOnce;      // the tooltip before any time has passed
        const char* afterDelay;  // a line of the tooltip once the delay is over
    };
    const Case cases[] = {
        {"delete", xs.back(), "Delete", "Delete"},
        {"restore", xs[xs.size() - 2], "", "Restore to default"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.icon);
        Mouse(c.x, rows[2], false);
        Redraw();
        Redraw();
        EXPECT_EQ(LastTooltipText(), c.atOnce);
        now += kTooltipDelayNs;
        Redraw();
        Redraw();
        EXPECT_NE(LastTooltipText().find(c.afterDelay), std::string::npos) << LastTooltipText();
        Mouse(5.0f, kVariablesTableHeight + 50.0f, false);
        Redraw();
    }
    SetTooltipClock(nullptr);
    ui.reset();
    ActionTable.clear();
}

// Restore gives defaults back only to variables that offer one: a built-in such as a layer's
// Start, which has lost that capability, keeps its value even when the selection takes it in.
TEST_F(VariablesTableTest, RestoreOverASelectionLeavesVariablesWithoutADefaultAlone)
{
    VVariable* start = camera->Variables()[1];
    start->editCapabilities &= ~EditCapability_Default;
    auto value = [](VVariable* v) { return static_cast<VXFloatInput*>(v->GetInput())->value.Value(); };
    static_cast<VXFloatInput*>(start->GetInput())->value.SetSilently(5.0f);
    static_cast<VXFloatInput*>(position->GetInput())->value.SetSilently(7.0f);
    position->Selected = start->Selected = true;
    Redraw();
    const std::vector<float> rows = Rows();
    ASSERT_EQ(rows.size(), 8u);
    // The Position row's last items: restore, then delete.
    const std::vector<float> xs = ItemsAcross(rows[2]);
    ASSERT_GE(xs.size(), 2u);
    Click(xs[xs.size() - 2], rows[2]);
    EXPECT_EQ(value(position), 0.0f);
    EXPECT_EQ(value(start), 5.0f);
    EXPECT_TRUE(IsObjectListed(position));
}

// A group moved from the global list into a layer's list: reference nodes of other layers
// forget its variables, as they do when one variable moves; undone in one step.
TEST_F(VariablesTableTest, AGroupMovedIntoALayersListDetachesTheReferencesOutsideIt)
{
    VVariableList* global = CreateGlobalVariableList();
    VVariableSubList* shared = global->CreateSubList("Shared");
    VVariable* level = Add(shared, "Level", global);
    VLayer* otherLayer = MakeLayer(timeline, 0.0f, 100.0f, 200);
    auto* reference = static_cast<VReferenceNode*>(CreateReferenceNode(glm::vec2(0.0f), otherLayer, level, true));
    ASSERT_TRUE(reference && otherLayer->AddNode(reference));
    // The timeline layers' cleaner, standing in for the timelines this test has not.
    SetVariableReferenceCleaner(VariableCleaner_TimelineLayers, [otherLayer](VXObject& v, VXObject&) {
        for (VLayerNode* n : otherLayer->nodes)
            if (auto* r = dynamic_cast<VReferenceNode*>(n); r && r->Variable() == &v) r->ReferencedVariable.Set(nullptr);
    });
    const size_t history = undo->History().size();
    ASSERT_TRUE(global->MoveGroupToList(shared, list));
    EXPECT_EQ(list->GroupList().back(), shared);
    EXPECT_EQ(shared->list, list);
    EXPECT_EQ(reference->Variable(), nullptr);
    EXPECT_EQ(undo->History().size(), history + 1);
    SetVariableReferenceCleaner(VariableCleaner_TimelineLayers, nullptr);
}

// A variable deleted while it is being dragged out of the table is no longer the payload.
TEST_F(VariablesTableTest, AVariableDeletedWhileDraggedLeavesTheDrag)
{
    SetDragPayload(position, -1);
    list->AnnounceRemoval(position);
    EXPECT_EQ(DragDropState().payload, nullptr);
    SetDragPayload(other->Variables()[0], -1);
    list->DeleteGroup(other, true);
    EXPECT_EQ(DragDropState().payload, nullptr);
}

// A group of a layer's own list comes and goes with undo and redo in that list (its record
// names the layer), and a removed group comes back with its variables.
TEST_F(VariablesTableTest, ALayersGroupIsAddedAndRemovedWithUndoAndRedoInItsOwnList)
{
    const size_t groups = list->GroupList().size();
    {
        ScopedUndoStep step("Add group");
        VVariableSubList* added = list->CreateSubList("Effects");
        ASSERT_NE(added, nullptr);
    }
    ASSERT_EQ(list->GroupList().size(), groups + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(list->GroupList().size(), groups);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(list->GroupList().size(), groups + 1);
    EXPECT_STREQ(list->GroupList().back()->Label.Text(), "Effects");

    const uint32_t cameraId = camera->VXId();
    {
        ScopedUndoStep step("Remove group");
        list->DeleteGroup(camera, true);
    }
    EXPECT_EQ(FindObjectById(cameraId), nullptr);
    EXPECT_EQ(list->GroupList().size(), groups);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(list->GroupList().size(), groups + 1);
    auto* back = dynamic_cast<VVariableSubList*>(FindObjectById(cameraId));
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->Label.Text(), "Camera");
    EXPECT_EQ(back->Variables().size(), 2u);
    EXPECT_EQ(list->GroupList().front(), back) << "back at its place";
}

// A double click on a variable's icon, and "Select related nodes" in its settings menu, select
// the layer's reference nodes of that variable and nothing else: not the references of another
// variable, not a reference that holds none, and no longer what was selected before.
TEST_F(VariablesTableTest, SelectRelatedNodesSelectsTheReferenceNodesOfTheVariableOnly)
{
    VVariable* zoom = camera->Variables()[1];
    auto reference = [&](VVariable* v, bool getter) {
        VLayerNode* node = CreateReferenceNode(glm::vec2(0.0f), layer, v, getter);
        EXPECT_TRUE(node && layer->AddNode(node));
        return node;
    };
    VLayerNode* getter = reference(position, true);
    VLayerNode* setter = reference(position, false);
    VLayerNode* ofZoom = reference(zoom, true);
    VLayerNode* empty = reference(zoom, true);
    ASSERT_TRUE(getter && setter && ofZoom && empty);
    static_cast<VReferenceNode*>(empty)->ReferencedVariable.Set(nullptr);
    const std::vector<VLayerNode*> all{getter, setter, ofZoom, empty};
    auto selected = [&] {
        std::vector<bool> marks;
        for (VLayerNode* n : all) marks.push_back(IsElementSelected(*n));
        return marks;
    };

    Redraw();
    const std::vector<float> rows = Rows();
    ASSERT_GE(rows.size(), 4u);  // search, [Camera], Position, Zoom, ...
    ImGuiIO& io = ImGui::GetIO();
    for (bool menu : {false, true})
    {
        SCOPED_TRACE(menu ? "settings menu" : "double click");
        for (VLayerNode* n : all) SetElementSelected(*n, false);
        SetElementSelected(*ofZoom, true);
        if (!menu)
        {
            Click(kVariablesTableIconX, rows[2]);
            Click(kVariablesTableIconX, rows[2]);
        }
        else
        {
            Mouse(kVariablesTableIconX, rows[2], false);
            Redraw();
            io.MouseDown[1] = true;
            Redraw();
            io.MouseDown[1] = false;
            Redraw();
            Redraw();
            float at = -1.0f;
            for (const auto& [id, y] : PopupEntriesDown(kVariablesTableIconX + 20.0f, rows[2], rows[2] + 300.0f))
                if (id == GImGui->HoveredWindow->GetID("Select related nodes") && at < 0.0f) at = y + 3.0f;
            ASSERT_GE(at, 0.0f) << "the settings menu offers \"Select related nodes\"";
            Click(kVariablesTableIconX + 20.0f, at);
        }
        Redraw();
        EXPECT_EQ(selected(), (std::vector<bool>{true, true, false, false}));
    }
}

// The menu of a group that a node made, in the layer's own table: "Select node" selects the
// node, "Break connection to node" makes the group the user's own, and "Rebuild dynamic
// variable group" makes the group's variables again with a getter wired to each input the old
// getters fed; each edit is one undo step.
TEST_F(VariablesTableTest, ANodesGroupMenuSelectsBreaksAndRebuilds)
{
    layer->CreateNewLayerVariables();
    VVariableList* kept = list;
    list = layer->variables;
    struct Restore
    {
        VVariableList*& list;
        VVariableList* kept;
        ~Restore()
        {
            list = kept;
            SetRemovalListener(RemovalStep::TimelineGroups, nullptr);
        }
    } restore{list, kept};
    SetRemovalListener(RemovalStep::TimelineGroups, [this](const RemovalPayload& p) { layer->OnObjectRemoved(p); });
    for (VVariableSubList* g : list->GroupList()) g->Open = false;
    VLayerNode* node = AddNode(layer, kValuesNodeType, {480.0f, 96.0f});
    ASSERT_NE(node, nullptr);
    undo->BeginTransaction("");
    ASSERT_TRUE(layer->CreateNodeVariableGroup(node, true));
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    VVariableSubList* group = list->GroupList().back();
    ASSERT_EQ(group->OwnerNodeId.Value(), node->VXId());
    group->Open = false;
    SetElementSelected(*node, false);
    undo->ClearHistory();

    // Right click on the group's icon, then the entry of its menu.
    auto choose = [&](const char* entry) {
        Redraw();
        const ImGuiTable* table = TableOf(list);
        if (!table) return false;
        const void* row = group;
        const ImGuiID icon = ImHashStr("#image", 0, ImHashStr("variable_icon", 0, ImHashData(&row, sizeof row, table->ID)));
        float y = -1.0f;
        for (const auto& [id, at] : ItemsDown(kVariablesTableIconX, 0.0f, kVariablesTableHeight - 20.0f))
            if (id == icon) y = at + 3.0f;
        if (y < 0.0f) return false;
        ImGuiIO& io = ImGui::GetIO();
        Mouse(kVariablesTableIconX, y, false);
        Redraw();
        io.MouseDown[1] = true;
        Redraw();
        io.MouseDown[1] = false;
        Redraw();
        Redraw();
        if (GImGui->OpenPopupStack.empty() || !GImGui->OpenPopupStack.back().Window) return false;
        const ImGuiID wanted = GImGui->OpenPopupStack.back().Window->GetID(entry);
        float at = -1.0f;
        for (const auto& [id, entryY] : PopupEntriesDown(kVariablesTableIconX + 40.0f, y, y + 300.0f))
            if (id == wanted && at < 0.0f) at = entryY + 3.0f;
        if (at < 0.0f) return false;
        Click(kVariablesTableIconX + 40.0f, at);
        Redraw();
        return true;
    };

    ASSERT_TRUE(choose("Select node"));
    EXPECT_TRUE(IsElementSelected(*node));

    ASSERT_TRUE(choose("Rebuild dynamic variable group"));
    layer->ApplyPendingEdits();
    layer->ApplyPendingEdits();
    EXPECT_EQ(group->Variables().size(), node->inputs.size());
    for (VNodeInput* in : node->inputs)
    {
        ASSERT_EQ(in->connections.size(), 1u) << in->name;
        auto* getter = dynamic_cast<VReferenceNode*>(in->connections.front()->ownerNode);
        ASSERT_NE(getter, nullptr) << in->name;
        ASSERT_NE(getter->Variable(), nullptr) << in->name;
        EXPECT_EQ(getter->Variable()->Group(), group) << in->name;
    }
    EXPECT_EQ(undo->Position(), 1);

    ASSERT_TRUE(choose("Break connection to node"));
    EXPECT_EQ(group->OwnerNodeId.Value(), 0u);
    EXPECT_EQ(undo->Position(), 2);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(group->OwnerNodeId.Value(), node->VXId());
}

// A move the list refuses at its last step (the variable is not among its group's variables,
// as a record from a damaged file or a peer can leave it) leaves the other graphs' reference
// nodes on the variable that stayed.
TEST_F(VariablesTableTest, ARefusedMoveIntoAnotherLayersGroupLeavesTheReferenceNodesOnTheVariable)
{
    VVariableSubList* target = nullptr;
    VReferenceNode* reference = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeAnotherLayersTarget(target, reference));
    // The variable names a group of its list that does not hold it.
    VVariable* stray = position;
    auto& held = camera->Vars.items;
    held.erase(std::remove(held.begin(), held.end(), stray), held.end());

    EXPECT_FALSE(list->MoveVariableToGroup(stray, target));
    EXPECT_EQ(stray->Group(), camera);
    EXPECT_TRUE(target->Variables().empty());
    EXPECT_EQ(reference->Variable(), stray);

    held.push_back(stray);
    SetVariableReferenceCleaner(VariableCleaner_TimelineLayers, nullptr);
    RemoveObject(second);
    second = nullptr;
}
