// The variables table in real Dear ImGui frames with synthetic mouse and keyboard input, as the
// "Global variables" window draws it through the body the variables' registration gives the
// window registry: its columns by width, the search, the arrow keys' range selection, an
// input-source toggle applied to the whole selection, and the Delete key.
#include "variables/VariablesTestKit.h"

#include "core/util/DragDropState.h"
#include "core/util/NodeTexture.h"
#include "core/util/Timecode.h"
#include "graph/pins/TimecodePins.h"
#include "ui/PopupInputKit.h"
#include "ui/UiTestKit.h"
#include "ui/UiStyle.h"
#include "ui/WindowRegistry.h"
#include "core/wiring/Subsystems.h"
#include "stage/StageRegistration.h"
#include "stage/ViewportActor.h"
#include "variables/ObjectReferenceVariables.h"
#include "variables/VColorVariable.h"
#include "variables/VFloatVariable.h"
#include "variables/VVectorVariables.h"
#include "variables/VXTimecodeVariable.h"
#include "variables/VXTransformVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VTextureVariables.h"
#include "variables/VVariableSubList.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

#include <sstream>
#include <string>
#include <vector>

namespace varpaneltest
{
constexpr const char* kPanelWindowName = "GLOBAL VARIABLES";
constexpr int kKeyDeleteCode = 127;

// A stage object of one type, as the stage window lets it be dragged.
class DraggedActor : public ViewportActor
{
public:
    DraggedActor(uint32_t id, int32_t type) : ViewportActor(id, glm::vec3(0.0f), glm::vec3(1.0f))
    {
        Type = static_cast<decltype(Type)>(type);
    }
};

class VariableListPanelTest : public vartest::VariablesTest, protected vxtest::PopupInput
{
protected:
    void SetUp() override
    {
        VariablesTest::SetUp();
        context = CreateHeadlessUiContext();
        BuildWindowRegistry();
        for (const Registrar::WindowEntry& entry : registrar->WindowBodies()) SetRegistryWindowDrawer(entry.window, entry.draw);
        ASSERT_TRUE(HasRegistryWindowDrawer(Window_GlobalVariables));
        group = Custom();
        ASSERT_NE(group, nullptr);
    }
    void TearDown() override
    {
        for (int i = 0; i < kWindowCount; ++i) SetRegistryWindowDrawer(i, nullptr);
        ClearDragPayload();
        ImGui::DestroyContext(context);
        VariablesTest::TearDown();
    }

    void Frame() override
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 500));
        ImGui::Begin(kPanelWindowName, nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                         ImGuiWindowFlags_NoSavedSettings);
        if (capture) ImGui::LogToBuffer();
        DrawRegistryWindowBody(Window_GlobalVariables);
        if (capture)
        {
            drawnText = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        }
        ImGui::End();
        // A second table of the same list, as a layer's properties panel draws it beside its
        // node window's: private groups hidden.
        if (secondTable)
        {
            ImGui::SetNextWindowPos(ImVec2(width + 20.0f, 0));
            ImGui::SetNextWindowSize(ImVec2(width, 500));
            ImGui::Begin("SECOND TABLE", nullptr,
                         ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoSavedSettings);
            global->DrawWindow(nullptr, true);
            ImGui::End();
        }
        // As the main window ends its frame: a drag ends with the button's release.
        EndDragFrame(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
        ImGui::Render();
    }
    void PressKey(int key)
    {
        ImGui::GetIO().KeysDown[key] = true;
        Frame();
        ImGui::GetIO().KeysDown[key] = false;
        Frame();
    }
    void HoldShift(bool on)
    {
        ImGui::GetIO().KeyShift = on;
    }

    // The ids the table gives what it draws: the list's scope, the table inside it, a row's
    // scope inside the table.
    ImGuiID ListSeed()
    {
        const void* list = global;
        ImGuiWindow* window = ImGui::FindWindowByName(kPanelWindowName);
        return window ? ImHashData(&list, sizeof list, window->ID) : 0;
    }
    ImGuiID TableId() { return ImHashStr("variablesList+Variables", 0, ListSeed()); }
    ImGuiID RowSeed(VVariable* v)
    {
        const void* row = v;
        return ImHashData(&row, sizeof row, TableId());
    }
    ImGuiID IconId(VVariable* v) { return ImHashStr("#image", 0, ImHashStr("variable_icon", 0, RowSeed(v))); }
    ImGuiID SearchId()
    {
        char id[32];
        std::snprintf(id, sizeof id, "##varSearch%u", global->VXId());
        return ImHashStr(id, 0, ListSeed());
    }
    ImGuiTable* Table() { return ImGui::TableFindByID(TableId()); }
    float ColumnX(int column)
    {
        ImGuiTable* table = Table();
        return table ? (table->Columns[column].MinX + table->Columns[column].MaxX) * 0.5f : -1.0f;
    }
    // Where the pointer, moved down the window at x, first finds the item; -1 when it never does.
    float FindY(float x, ImGuiID id)
    {
        Frame();
        for (float y = 2.0f; y < 500.0f; y += 2.0f)
        {
            Mouse(ImVec2(x, y));
            Frame();
            if (GImGui->HoveredId == id) return y;
        }
        return -1.0f;
    }
    float RowY(VVariable* v)
    {
        Frame();
        return FindY(ColumnX(0), IconId(v));
    }
    // Where the pointer, moved down a dropdown's label list, is over the label of that row (the
    // list draws each label in the id scope of its row).
    bool FindLabelRow(ImGuiWindow* items, int row, const std::string& label, ImVec2& at)
    {
        const ImGuiID id = ImHashStr(label.c_str(), 0, ImHashData(&row, sizeof row, items->ID));
        for (float py = items->Rect().Min.y + 1.0f; py < items->Rect().Max.y; py += 2.0f)
        {
            at = ImVec2(items->Rect().Min.x + 24.0f, py);
            Mouse(at);
            Frame();
            if (GImGui->HoveredId == id) return true;
        }
        return false;
    }
    // A right click on the variable's icon, which opens its settings popup.
    bool OpenSettings(VVariable* v)
    {
        const float y = RowY(v);
        if (y < 0.0f) return false;
        Click(ImVec2(ColumnX(0), y), 1);
        return PopupOpen("Variable settings");
    }
    // A Float "Level" ranged 0 to 10 whose curve's keys stand at half of it.
    void AddLevelWithKeys(VFloatVariable*& level)
    {
        level = dynamic_cast<VFloatVariable*>(Add(VariableType_Float, "Level"));
        ASSERT_NE(level, nullptr);
        level->SetRange({0.0f, 10.0f}, -1);
        if (!level->CurveAt(0)) level->CreateCurves();
        ASSERT_NE(level->CurveAt(0), nullptr);
        level->CurveAt(0)->SetAllValues(0.5f);
    }
    // The variable's settings opened and the pointer over `field` of their "Min and max" rows,
    // which are unfolded first when they are closed; `at` is where it rests, `id` the field's id.
    // `component` names a field of a multi-number widget by its index; `treeName` another tree.
    // `inner` names a field a widget draws inside its own id scope (a colour's "##X").
    void HoverRangeField(VVariable* v, const char* field, ImVec2& at, ImGuiID* id = nullptr,
                         const char* treeName = "Min and max", int component = -1, const char* inner = nullptr)
    {
        ASSERT_TRUE(OpenSettings(v));
        ImGuiWindow* menu = TopPopup();
        ASSERT_NE(menu, nullptr);
        const int scope = static_cast<int>(v->VXId());
        const ImGuiID tree = ImHashStr(treeName, 0, ImHashData(&scope, sizeof scope, menu->ID));
        ImGuiID fieldId = ImHashStr(field, 0, tree);
        if (component >= 0) fieldId = ImHashStr("", 0, ImHashData(&component, sizeof component, fieldId));
        if (inner) fieldId = ImHashStr(inner, 0, fieldId);
        if (!HoverInTopPopup(fieldId, at))
        {
            ASSERT_TRUE(ChooseInTopPopup(tree, true));
            ASSERT_TRUE(HoverInTopPopup(fieldId, at));
        }
        if (id) *id = fieldId;
    }
    // `text` typed into that field, opened by a double click, and Enter pressed; `treeName` and
    // `component` as for the hover.
    void TypeInRangeField(VVariable* v, const char* field, const char* text, const char* treeName = "Min and max",
                          int component = -1)
    {
        ImVec2 at;
        ASSERT_NO_FATAL_FAILURE(HoverRangeField(v, field, at, nullptr, treeName, component));
        DoubleClick(at);
        Frame();
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Frame();
        PressKey(UiKey_Enter);
    }
    // Where the pointer, moved along the row at y between the column's edges, finds the item.
    float FindX(int column, float y, ImGuiID id)
    {
        ImGuiTable* table = Table();
        if (!table) return -1.0f;
        for (float x = table->Columns[column].MinX; x < table->Columns[column].MaxX; x += 2.0f)
        {
            Mouse(ImVec2(x, y));
            Frame();
            if (GImGui->HoveredId == id) return x;
        }
        return -1.0f;
    }
    // The header icon of a group.
    ImGuiID GroupIconId(VVariableSubList* g)
    {
        const void* row = g;
        return ImHashStr("#image", 0, ImHashStr("variable_icon", 0, ImHashData(&row, sizeof row, TableId())));
    }
    float GroupY(VVariableSubList* g)
    {
        Frame();
        return FindY(ColumnX(0), GroupIconId(g));
    }
    // Press at `from`, move to `to` in steps with the button held, release there.
    void Drag(ImVec2 from, ImVec2 to)
    {
        Mouse(from);
        Frame();
        Mouse(from, 0, true);
        Frame();
        for (int i = 1; i <= 8; ++i)
        {
            const float k = static_cast<float>(i) / 8.0f;
            Mouse(ImVec2(from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k), 0, true);
            Frame();
        }
        Mouse(to, 0, false);
        Frame();
        Frame();
    }
    VVariable* Add(int32_t type, const char* name, VVariableSubList* into = nullptr)
    {
        VVariableSubList* g = into ? into : group;
        VVariable* v = g->CreateVariable(type);
        EXPECT_NE(v, nullptr);
        if (!v) return nullptr;
        v->Name.SetText(name);
        g->Vars.items.push_back(v);
        return v;
    }
    std::vector<bool> Selection(const std::vector<VVariable*>& vars)
    {
        std::vector<bool> out;
        for (VVariable* v : vars) out.push_back(v->Selected);
        return out;
    }

    // The words the panel drew in one frame.
    std::vector<std::string> DrawnWords()
    {
        capture = true;
        Frame();
        capture = false;
        std::istringstream in(drawnText);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        return words;
    }
    static bool HoldsRun(const std::vector<std::string>& words, const std::vector<std::string>& run)
    {
        return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
    }

    ImGuiContext* context = nullptr;
    VVariableSubList* group = nullptr;
    float width = 700.0f;
    bool capture = false;
    bool secondTable = false;
    std::string drawnText;
};

// The input-source toggles need more than 490 pixels, the delete column more than 370.
TEST_F(VariableListPanelTest, TheTableShowsTheColumnsItsWidthHasRoomFor)
{
    Add(VariableType_Float, "Level");
    const struct
    {
        float width;
        int columns;
    } cases[] = {{700.0f, 5}, {400.0f, 4}, {300.0f, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        width = c.width;
        Frame();
        Frame();
        ImGuiTable* table = Table();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->ColumnsCount, c.columns);
    }
}

// Typing two words shows the variables whose name and group hold both, with their group's header,
// and selects the first one shown; clearing the search shows everything again.
TEST_F(VariableListPanelTest, TheSearchShowsWhatHoldsEveryWord)
{
    Add(VariableType_Float, "Level");
    VVariableSubList* camera = global->CreateSubList("Camera");
    undo->ClearHistory();
    VVariable* position = Add(VariableType_Float, "Position", camera);
    VVariable* zoom = Add(VariableType_Float, "Zoom", camera);
    Frame();
    Frame();
    const float y = FindY(100.0f, SearchId());
    ASSERT_GE(y, 0.0f);
    Click(ImVec2(100.0f, y), 0);
    ImGui::GetIO().AddInputCharactersUTF8("pos cam");
    Frame();
    Frame();
    EXPECT_TRUE(position->visibleInWindow);
    EXPECT_FALSE(zoom->visibleInWindow);
    EXPECT_TRUE(camera->visibleInWindow);
    EXPECT_FALSE(group->visibleInWindow) << "a group without a match is hidden";
    EXPECT_EQ(global->rowIndex, 1) << "one row drawn";
    EXPECT_TRUE(position->Selected) << "the first variable shown is selected";
    for (int i = 0; i < 7; ++i) PressKey(8);
    Frame();
    EXPECT_TRUE(zoom->visibleInWindow);
    EXPECT_TRUE(group->visibleInWindow);
    EXPECT_EQ(global->rowIndex, 3);
}

// A search makes the first variable it shows the only selected one: a variable selected before
// and hidden by the search is selected no more, so that a Delete takes only what is shown.
TEST_F(VariableListPanelTest, ASearchLeavesNoHiddenVariableSelected)
{
    VVariable* position = Add(VariableType_Float, "Position");
    VVariable* zoom = Add(VariableType_Float, "Zoom");
    zoom->Selected = true;
    undo->ClearHistory();
    Frame();
    const float y = FindY(100.0f, SearchId());
    ASSERT_GE(y, 0.0f);
    Click(ImVec2(100.0f, y), 0);
    ImGui::GetIO().AddInputCharactersUTF8("pos");
    Frame();
    Frame();
    ASSERT_TRUE(position->visibleInWindow);
    ASSERT_FALSE(zoom->visibleInWindow);
    EXPECT_TRUE(position->Selected);
    EXPECT_FALSE(zoom->Selected) << "a hidden variable stayed selected";
    // The selection's actions (Delete, the toggles) take every selected variable, shown or
    // not: only the one shown is among them.
    EXPECT_EQ(Selection({position, zoom}), (std::vector<bool>{true, false}));
}
// After a click on the second row, Shift+Down twice selects rows two to four; a plain Down then
// selects only the third row.
TEST_F(VariableListPanelTest, ArrowKeysMoveAndExtendTheSelection)
{
    std::vector<VVariable*> rows;
    for (const char* name : {"One", "Two", "Three", "Four", "Five"}) rows.push_back(Add(VariableType_Float, name));
    const float y = RowY(rows[1]);
    ASSERT_GE(y, 0.0f);
    Click(ImVec2(ColumnX(0), y), 0);
    EXPECT_EQ(Selection(rows), (std::vector<bool>{false, true, false, false, false}));
    HoldShift(true);
    PressKey(UiKey_Down);
    PressKey(UiKey_Down);
    HoldShift(false);
    Frame();
    EXPECT_EQ(Selection(rows), (std::vector<bool>{false, true, true, true, false}));
    PressKey(UiKey_Down);
    Frame();
    EXPECT_EQ(Selection(rows), (std::vector<bool>{false, false, true, false, false}));
}

// A plain click in an empty part of a row selects that row alone, also when a row above it was
// selected before (its rows are drawn before the click is seen); a Shift+click there extends
// the selection up to it; a Delete then takes what is selected.
TEST_F(VariableListPanelTest, AClickInARowSelectsItAloneAndAShiftClickExtendsUpToIt)
{
    std::vector<VVariable*> rows;
    for (const char* name : {"One", "Two", "Three", "Four", "Five"}) rows.push_back(Add(VariableType_Float, name));
    undo->ClearHistory();
    const float first = RowY(rows[0]);
    ASSERT_GE(first, 0.0f);
    Click(ImVec2(ColumnX(0), first), 0);
    ASSERT_EQ(Selection(rows), (std::vector<bool>{true, false, false, false, false}));
    // The toggles' column ends in the gap an Event's cue toggle would take: no item there.
    ImGuiTable* table = Table();
    ASSERT_NE(table, nullptr);
    auto emptyPlace = [&](float y) {
        for (float px = table->Columns[3].MaxX - 3.0f; px > table->Columns[3].MinX; px -= 2.0f)
        {
            Mouse(ImVec2(px, y));
            Frame();
            if (GImGui->HoveredId == 0) return px;
        }
        return -1.0f;
    };
    const float y = RowY(rows[3]);
    const float x = emptyPlace(y);
    ASSERT_GE(x, 0.0f) << "the row has a place without an item";
    Click(ImVec2(x, y), 0);
    Frame();
    EXPECT_EQ(Selection(rows), (std::vector<bool>{false, false, false, true, false}));

    const float upper = RowY(rows[1]);
    HoldShift(true);
    Click(ImVec2(x, upper), 0);
    HoldShift(false);
    Frame();
    EXPECT_EQ(Selection(rows), (std::vector<bool>{false, true, true, true, false}));
    Mouse(ImVec2(x, upper));
    PressKey(kKeyDeleteCode);
    Frame();
    EXPECT_EQ(group->Variables(), (std::vector<VVariable*>{rows[0], rows[4]}));
}

// A Texture variable shows its texture in its row in the texture's proportions, at most one
// icon high and three icons wide: a wide picture is shown lower rather than wider.
TEST_F(VariableListPanelTest, ATexturesThumbnailKeepsItsProportionsWithinThreeIconsByOne)
{
    auto* picture = dynamic_cast<VTextureVariable*>(Add(VariableType_Texture, "Picture"));
    ASSERT_NE(picture, nullptr);
    Frame();
    const float icon = ImGui::GetFrameHeight() - ImGui::GetStyle().FramePadding.y * 2.0f;
    ASSERT_GT(icon, 0.0f);
    const struct
    {
        int width, height;
        float shownWidth, shownHeight;
    } cases[] = {
        {1920, 1080, icon * 1920.0f / 1080.0f, icon},
        {3840, 1080, icon * 3.0f, icon * 3.0f * 1080.0f / 3840.0f},
        {1080, 1920, icon * 1080.0f / 1920.0f, icon},
    };
    unsigned id = 9001;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        // A texture name no GL call reads: the table only hands it to the draw list.
        picture->SetTexture(NodeTexture::Wrap(++id, c.width, c.height, 0x8058));
        Frame();
        Frame();
        ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
        const ImDrawData* data = ImGui::GetDrawData();
        ASSERT_NE(data, nullptr);
        for (int l = 0; l < data->CmdListsCount; ++l)
        {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawCmd& cmd : list->CmdBuffer)
            {
                if (cmd.TextureId != reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id))) continue;
                for (unsigned i = 0; i < cmd.ElemCount; ++i)
                {
                    const ImVec2 p = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset].pos;
                    lo = ImVec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
                    hi = ImVec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
                }
            }
        }
        ASSERT_LT(lo.x, hi.x) << "the texture was drawn";
        EXPECT_NEAR(hi.x - lo.x, c.shownWidth, 0.5f);
        EXPECT_NEAR(hi.y - lo.y, c.shownHeight, 0.5f);
    }
    picture->SetTexture(nullptr);
}

// The arrow keys move the selection of the table they were pressed over: another table of the
// same list, drawn in the same frame with a private group shown, does not select by the same row
// numbers (its second row is a private variable the first table hides, which a Delete there
// would take unseen).
TEST_F(VariableListPanelTest, ArrowKeysSelectByTheRowsOfTheirOwnTable)
{
    VVariableSubList* hidden = global->CreateSubList("Hidden");
    ASSERT_NE(hidden, nullptr);
    hidden->IsPrivate.SetSilently(true);
    // The private group first, so that its rows come before the others where it is shown.
    auto& groups = global->Groups.items;
    groups.erase(std::find(groups.begin(), groups.end(), hidden));
    groups.insert(groups.begin(), hidden);
    VVariable* p1 = Add(VariableType_Float, "P1", hidden);
    VVariable* p2 = Add(VariableType_Float, "P2", hidden);
    VVariable* a = Add(VariableType_Float, "A");
    VVariable* b = Add(VariableType_Float, "B");
    VVariable* c = Add(VariableType_Float, "C");
    secondTable = true;
    a->Selected = true;
    global->selectionAnchor = global->selectionCursor = 0;
    Mouse(ImVec2(width + 20.0f + width * 0.5f, 480.0f));
    Frame();
    Frame();
    PressKey(UiKey_Down);
    Frame();
    Frame();
    EXPECT_EQ(Selection({p1, p2, a, b, c}), (std::vector<bool>{false, false, false, true, false}));
    secondTable = false;
}

// A row's icon is tinted in its data type's colour (the colour its pin has in the node editor),
// and a selected row's value editor is framed in it.
TEST_F(VariableListPanelTest, ARowsIconAndSelectedValueShowItsTypesColour)
{
    VVariable* level = Add(VariableType_Float, "Level");
    VVariable* count = Add(VariableType_Integer, "Count");
    ASSERT_TRUE(level->GetInput() && count->GetInput());
    auto colourOf = [](VVariable* v) { return ImGui::ColorConvertFloat4ToU32(UiPalette.floats[v->GetInput()->displayType]); };
    ASSERT_NE(colourOf(level), colourOf(count)) << "the two types are told apart";
    // The icons are drawn from the atlas only when there is one: a name no GL call reads.
    const ImTextureID atlas = IconAtlasTexture;
    IconAtlasTexture = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(9100));
    // Whether some vertex of the frame in that column, near that height, has the colour.
    auto drawnIn = [&](int column, float y, ImU32 colour) {
        ImGuiTable* table = Table();
        const ImDrawData* data = ImGui::GetDrawData();
        if (!table || !data) return false;
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& vert : data->CmdLists[l]->VtxBuffer)
                if (vert.col == colour && vert.pos.x >= table->Columns[column].MinX && vert.pos.x <= table->Columns[column].MaxX &&
                    std::fabs(vert.pos.y - y) <= 12.0f)
                    return true;
        return false;
    };
    for (VVariable* v : {level, count})
    {
        SCOPED_TRACE(v->Name.Text());
        for (VVariable* other : {level, count}) other->Selected = other == v;
        const float y = RowY(v);
        ASSERT_GE(y, 0.0f);
        Mouse(ImVec2(width - 2.0f, 490.0f));
        Frame();
        EXPECT_TRUE(drawnIn(0, y, colourOf(v))) << "icon";
        EXPECT_TRUE(drawnIn(2, y, colourOf(v))) << "value frame";
        VVariable* unselected = v == level ? count : level;
        EXPECT_FALSE(drawnIn(2, RowY(unselected), colourOf(unselected))) << "an unselected row has no frame";
    }
    IconAtlasTexture = atlas;
}

// Clicking the DMX toggle of one of three selected Float variables turns DMX on for all three in
// one undo step; a Texture variable in the selection has no DMX and is left alone.
TEST_F(VariableListPanelTest, AToggleActsOnTheWholeSelectionInOneUndoStep)
{
    std::vector<VVariable*> floats;
    for (const char* name : {"A", "B", "C"}) floats.push_back(Add(VariableType_Float, name));
    VVariable* texture = Add(VariableType_Texture, "Picture");
    for (VVariable* v : floats) v->Selected = true;
    texture->Selected = true;
    undo->ClearHistory();
    const float y = RowY(floats[1]);
    ASSERT_GE(y, 0.0f);
    const float x = FindX(3, y, ImHashStr("##labelDmx", 0, RowSeed(floats[1])));
    ASSERT_GE(x, 0.0f) << "the DMX toggle is in the toggles' column";
    Click(ImVec2(x, y), 0);
    Frame();
    for (VVariable* v : floats) EXPECT_EQ(v->InputSource.Value() & InputSource_Dmx, InputSource_Dmx) << v->Name.Text();
    EXPECT_EQ(texture->InputSource.Value(), 0);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    for (VVariable* v : floats) EXPECT_EQ(v->InputSource.Value() & InputSource_Dmx, 0) << v->Name.Text();
}

// The Delete key removes the selection in one undo step, but not while a name is being typed.
TEST_F(VariableListPanelTest, DeleteRemovesTheSelectionButNotWhileANameIsTyped)
{
    VVariable* first = Add(VariableType_Float, "First");
    VVariable* second = Add(VariableType_Float, "Second");
    VVariable* third = Add(VariableType_Float, "Third");
    first->Selected = third->Selected = true;
    undo->ClearHistory();
    const float y = RowY(second);
    ASSERT_GE(y, 0.0f);
    const float x = FindX(1, y, ImHashStr("###name", 0, RowSeed(second)));
    ASSERT_GE(x, 0.0f);
    Click(ImVec2(x, y), 0);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the name field has the keys";
    PressKey(kKeyDeleteCode);
    EXPECT_EQ(group->Variables().size(), 3u) << "typing: Delete deletes nothing";
    PressKey(UiKey_Escape);
    Frame();
    ASSERT_FALSE(ImGui::GetIO().WantTextInput);
    PressKey(kKeyDeleteCode);
    Frame();
    ASSERT_EQ(group->Variables().size(), 1u);
    EXPECT_EQ(group->Variables()[0], second);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(group->Variables().size(), 3u);
}
// The row's "Restore" button gives the selection their defaults in one undo step, each as its
// own face limits it: a dropdown whose default was typed beyond its three labels selects the
// last label, a Float takes its default.
TEST_F(VariableListPanelTest, RestoreGivesTheSelectionTheirDefaultsInOneUndoStep)
{
    auto* choice = dynamic_cast<VIntegerVariable*>(Add(VariableType_Integer, "Choice"));
    auto* level = dynamic_cast<VFloatVariable*>(Add(VariableType_Float, "Level"));
    ASSERT_TRUE(choice && level);
    choice->Pin()->mode.SetSilently(1);
    choice->Pin()->labels.SetSilently({"A", "B", "C"});
    choice->SetValue(0, true);
    choice->Pin()->defaultValue.SetSilently(7);
    level->SetValue(4.0f, true);
    level->Pin()->defaultValue.SetSilently(2.5f);
    choice->Selected = level->Selected = true;
    undo->ClearHistory();
    const float y = RowY(choice);
    ASSERT_GE(y, 0.0f);
    const float x = FindX(4, y, ImHashStr("#image", 0, ImHashStr("##labelREV", 0, RowSeed(choice))));
    ASSERT_GE(x, 0.0f) << "the Restore button is in the last column";
    Click(ImVec2(x, y), 0);
    Frame();
    EXPECT_EQ(choice->Value(), 2);
    EXPECT_FLOAT_EQ(level->Pin()->value.Value(), 2.5f);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(choice->Value(), 0);
    EXPECT_FLOAT_EQ(level->Pin()->value.Value(), 4.0f);
}
// A built-in time ("Start" of a group the user cannot edit, shown as time) is edited as hours,
// minutes, seconds and frames at the project rate while the "UseHMSF" preference is on, and as
// seconds while it is off.
TEST_F(VariableListPanelTest, ABuiltInTimeIsEditedAsTimecodeUnderUseHmsf)
{
    VVariableSubList* general = global->CreateSubList("General");
    general->Editable = false;
    auto* start = dynamic_cast<VFloatVariable*>(Add(VariableType_Float, "Start", general));
    ASSERT_NE(start, nullptr);
    start->Pin()->mode.SetSilently(1);
    start->SetValue(3662.48f, true);
    SetProjectTimecodeRate(25.0f);
    const bool preference = gTimecodePinsUseHmsf;
    const struct
    {
        bool hmsf;
        std::vector<std::string> shown;
    } cases[] = {{true, {"1", "1", "2", "12"}}, {false, {"3662.480"}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hmsf);
        gTimecodePinsUseHmsf = c.hmsf;
        Frame();
        EXPECT_TRUE(HoldsRun(DrawnWords(), c.shown)) << drawnText;
    }
    gTimecodePinsUseHmsf = preference;
    SetProjectTimecodeRate(60.0f);
}
// A right click on a variable's icon selects that variable alone and opens its settings, whose
// "Delete" removes the selection in one undo step; a variable of a group the user cannot edit
// offers no "Delete" there.
TEST_F(VariableListPanelTest, TheSettingsMenuDeletesTheSelection)
{
    VVariable* keep = Add(VariableType_Float, "Keep");
    VVariable* gone = Add(VariableType_Float, "Gone");
    keep->Selected = true;
    undo->ClearHistory();
    ASSERT_TRUE(OpenSettings(gone));
    EXPECT_TRUE(gone->Selected);
    EXPECT_FALSE(keep->Selected) << "a right click on a row not selected selects it alone";
    ASSERT_TRUE(ChooseInTopPopup("Delete"));
    Frame();
    ASSERT_EQ(group->Variables().size(), 1u);
    EXPECT_EQ(group->Variables()[0], keep);
    EXPECT_EQ(undo->History().size(), 1u);

    VVariableSubList* fixed = global->CreateSubList("Fixed");
    fixed->Editable = false;
    VVariable* locked = Add(VariableType_Float, "Locked", fixed);
    ASSERT_TRUE(OpenSettings(locked));
    ImGuiWindow* menu = TopPopup();
    ASSERT_NE(menu, nullptr);
    ImVec2 at;
    EXPECT_FALSE(HoverInTopPopup(ImHashStr("Delete", 0, menu->ID), at));
    EXPECT_EQ(fixed->Variables().size(), 1u);
}

// An Integer variable's settings turn it into a dropdown and edit its labels: "As dropdown"
// without labels holds -1; "Add" with a typed label selects the first label; "Remove last" moves
// a selection that is gone to the first label, and to -1 when no label is left; each one undo
// step.
TEST_F(VariableListPanelTest, AnIntegersSettingsEditItsDropdownLabels)
{
    auto* choice = dynamic_cast<VIntegerVariable*>(Add(VariableType_Integer, "Choice"));
    ASSERT_NE(choice, nullptr);
    choice->SetValue(5, true);
    undo->ClearHistory();
    ASSERT_TRUE(OpenSettings(choice));
    ImGuiWindow* menu = TopPopup();
    ASSERT_NE(menu, nullptr);
    const int scope = static_cast<int>(choice->VXId());
    const ImGuiID inMenu = ImHashData(&scope, sizeof scope, menu->ID);
    auto steps = [&] { return static_cast<size_t>(std::max(0, undo->Position())); };

    // "Appearance": "As dropdown".
    ASSERT_TRUE(ChooseInTopPopup(ImHashStr("Appearance", 0, inMenu), true));
    ImGuiWindow* faces = TopPopup();
    ASSERT_NE(faces, nullptr);
    ASSERT_NE(faces, menu) << "the appearance combo opens";
    const int dropdown = 1;
    ASSERT_TRUE(ChooseInTopPopup(ImHashStr("As dropdown", 0, ImHashData(&dropdown, sizeof dropdown, faces->ID)), true));
    Frame();
    EXPECT_EQ(choice->Appearance(), 1);
    EXPECT_EQ(choice->Value(), -1) << "a dropdown without labels holds -1";
    EXPECT_EQ(steps(), 1u);

    // A typed label, then Enter: the first label is selected.
    Frame();
    ImGui::GetIO().AddInputCharactersUTF8("Red");
    Frame();
    ImGui::GetIO().KeysDown[UiKey_Enter] = true;
    Frame();
    ImGui::GetIO().KeysDown[UiKey_Enter] = false;
    Frame();
    ASSERT_EQ(choice->GetLabels(), (std::vector<std::string>{"Red"}));
    EXPECT_EQ(choice->Value(), 0);
    EXPECT_EQ(steps(), 2u);

    // "Add" with the proposed text, then "Remove last" twice.
    ASSERT_TRUE(ChooseInTopPopup(ImHashStr("Add", 0, inMenu), true));
    ASSERT_EQ(choice->GetLabels(), (std::vector<std::string>{"Red", "Item 1"}));
    EXPECT_EQ(steps(), 3u);
    choice->SetValue(1, true);
    ASSERT_TRUE(ChooseInTopPopup(ImHashStr("Remove last", 0, inMenu), true));
    EXPECT_EQ(choice->GetLabels(), (std::vector<std::string>{"Red"}));
    EXPECT_EQ(choice->Value(), 0) << "the removed label was selected";
    EXPECT_EQ(steps(), 4u);
    ASSERT_TRUE(ChooseInTopPopup(ImHashStr("Remove last", 0, inMenu), true));
    EXPECT_TRUE(choice->GetLabels().empty());
    EXPECT_EQ(choice->Value(), -1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(choice->GetLabels(), (std::vector<std::string>{"Red"}));
    EXPECT_EQ(choice->Value(), 0);
}

// A dropdown switched back to "As Integer" starts at 0 as its range holds it: 0 itself in the
// starting -100..100, the minimum of a range that starts above 0; one undo step either way.
TEST_F(VariableListPanelTest, ADropdownSwitchedBackToAsIntegerStartsInsideItsRange)
{
    const struct
    {
        int32_t minimum, maximum, expected;
    } cases[] = {{-100, 100, 0}, {5, 10, 5}, {-10, -2, -2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.minimum);
        auto* choice = dynamic_cast<VIntegerVariable*>(Add(VariableType_Integer, "Choice"));
        ASSERT_NE(choice, nullptr);
        choice->Pin()->minimum.SetSilently(c.minimum);
        choice->Pin()->maximum.SetSilently(c.maximum);
        choice->Pin()->mode.SetSilently(1);
        choice->Pin()->labels.SetSilently({"A", "B", "C"});
        choice->SetValue(1, true);
        for (VVariable* v : group->Variables()) v->Selected = false;
        undo->ClearHistory();
        ASSERT_TRUE(OpenSettings(choice));
        ImGuiWindow* menu = TopPopup();
        ASSERT_NE(menu, nullptr);
        const int scope = static_cast<int>(choice->VXId());
        ASSERT_TRUE(ChooseInTopPopup(ImHashStr("Appearance", 0, ImHashData(&scope, sizeof scope, menu->ID)), true));
        ImGuiWindow* faces = TopPopup();
        ASSERT_NE(faces, menu) << "the appearance combo opens";
        const int plain = 0;
        ASSERT_TRUE(ChooseInTopPopup(ImHashStr("As Integer", 0, ImHashData(&plain, sizeof plain, faces->ID)), true));
        Frame();
        EXPECT_EQ(choice->Appearance(), 0);
        EXPECT_EQ(choice->Value(), c.expected);
        EXPECT_EQ(undo->Position(), 1);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(choice->Appearance(), 1);
        EXPECT_EQ(choice->Value(), 1);
        Click(ImVec2(2.0f, 2.0f), 0);
        for (int i = 0; i < 4; ++i) Frame();
    }
}

// A Float's bound typed past what a float holds ("1e39", "inf") or no number ("nan") in its
// settings is refused: the range and its curve's keys stay, and nothing enters the history.
TEST_F(VariableListPanelTest, AFloatsSettingsRefuseABoundBeyondAFloat)
{
    VFloatVariable* level = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddLevelWithKeys(level));
    undo->ClearHistory();
    for (const char* text : {"1e39", "inf", "nan", "-inf", "20"})
    {
        SCOPED_TRACE(text);
        const bool taken = std::string(text) == "20";
        ASSERT_NO_FATAL_FAILURE(TypeInRangeField(level, "X##minmax1", text));
        EXPECT_FLOAT_EQ(level->GetRange(0).first, 0.0f);
        EXPECT_FLOAT_EQ(level->GetRange(0).second, taken ? 20.0f : 10.0f);
        // A typed 20 keeps the key at 5: half of 0..10 is a quarter of 0..20.
        EXPECT_NEAR(level->CurveAt(0)->KeyAt(0).value, taken ? 0.25 : 0.5, 1e-6);
        EXPECT_TRUE(std::isfinite(level->Value()));
        EXPECT_EQ(undo->History().empty(), !taken);
        // Away from the popup, which closes.
        Click(ImVec2(2.0f, 2.0f), 0);
        for (int i = 0; i < 40; ++i) Frame();
    }
}

// A default typed past what a float holds ("1e39", "inf") or no number ("nan") is refused for a
// vector or a transform as for a bound: a save would write it as 1, and a reset would jump to the
// range's edge. Each case types into the y component of one "Default value" field.
TEST_F(VariableListPanelTest, AVectorsOrTransformsDefaultRefusesANumberBeyondAFloat)
{
    auto* place = dynamic_cast<VVec3Variable*>(Add(VariableType_Vec3, "Place"));
    auto* pose = dynamic_cast<VXTransformVariable*>(Add(VariableType_Transform, "Pose"));
    ASSERT_NE(place, nullptr);
    ASSERT_NE(pose, nullptr);
    auto* placePin = dynamic_cast<VVec3Input*>(place->GetInput());
    auto* posePin = dynamic_cast<VXTransformInput*>(pose->GetInput());
    ASSERT_NE(placePin, nullptr);
    ASSERT_NE(posePin, nullptr);
    placePin->defaultValue.SetSilently(glm::vec3(1.0f, 2.0f, 3.0f));
    transform3d start = transform3d::Identity();
    start.position = glm::vec3(1.0f, 2.0f, 3.0f);
    start.rotation = glm::vec3(10.0f, 20.0f, 30.0f);
    posePin->defaultValue.SetSilently(start);
    const struct
    {
        VVariable* variable;
        const char* field;
        std::function<glm::vec3()> read;
    } fields[] = {
        {place, "##defaultValue", [&] { return placePin->defaultValue.Value(); }},
        {pose, "Pos##defaultValue0", [&] { return posePin->defaultValue.Value().position; }},
        {pose, "Rot##defaultValue0", [&] { return posePin->defaultValue.Value().rotation; }},
        {pose, "Scale##defaultValue0", [&] { return posePin->defaultValue.Value().scale; }},
    };
    for (const auto& f : fields)
        for (const char* text : {"1e39", "-inf", "nan", "7"})
        {
            SCOPED_TRACE(std::string(f.field) + " " + text);
            const bool taken = std::string(text) == "7";
            const glm::vec3 before = f.read();
            ASSERT_NO_FATAL_FAILURE(TypeInRangeField(f.variable, f.field, text, "Default value", 1));
            for (int i = 0; i < 4; ++i) Frame();
            EXPECT_EQ(f.read(), glm::vec3(before.x, taken ? 7.0f : before.y, before.z));
            Click(ImVec2(2.0f, 2.0f), 0);
            for (int i = 0; i < 40; ++i) Frame();
        }
}

// A Float's default typed past what a float holds ("1e39", "inf") or no number ("nan") is refused
// as a vector's is: a save would write it as 1, and a reset would jump to the range's edge.
TEST_F(VariableListPanelTest, AFloatsDefaultRefusesANumberBeyondAFloat)
{
    auto* level = dynamic_cast<VFloatVariable*>(Add(VariableType_Float, "Level"));
    ASSERT_NE(level, nullptr);
    auto* pin = dynamic_cast<VXFloatInput*>(level->GetInput());
    ASSERT_NE(pin, nullptr);
    pin->defaultValue.SetSilently(2.0f);
    for (const char* text : {"1e39", "-inf", "nan", "7"})
    {
        SCOPED_TRACE(text);
        const bool taken = std::string(text) == "7";
        ASSERT_NO_FATAL_FAILURE(TypeInRangeField(level, "##defaultValue", text, "Default value", 0));
        for (int i = 0; i < 4; ++i) Frame();
        EXPECT_FLOAT_EQ(pin->defaultValue.Value(), taken ? 7.0f : 2.0f);
        Click(ImVec2(2.0f, 2.0f), 0);
        for (int i = 0; i < 40; ++i) Frame();
    }
}

// A menu may close while its "Default value" field is being dragged (the program closes it):
// the field is drawn no more and never sees its edit end. The dragged default is still one
// undo step and settles there, for a Float, a vector, a transform's rotation and a colour.
TEST_F(VariableListPanelTest, ADefaultDraggedInSettingsThatCloseIsStillOneUndoStep)
{
    auto* level = dynamic_cast<VFloatVariable*>(Add(VariableType_Float, "Level"));
    auto* place = dynamic_cast<VVec3Variable*>(Add(VariableType_Vec3, "Place"));
    auto* pose = dynamic_cast<VXTransformVariable*>(Add(VariableType_Transform, "Pose"));
    VVariable* tint = Add(VariableType_Color, "Tint");
    ASSERT_TRUE(level && place && pose && tint);
    auto* levelPin = dynamic_cast<VXFloatInput*>(level->GetInput());
    auto* placePin = dynamic_cast<VVec3Input*>(place->GetInput());
    auto* posePin = dynamic_cast<VXTransformInput*>(pose->GetInput());
    auto* tintPin = dynamic_cast<VColorInput*>(tint->GetInput());
    ASSERT_TRUE(levelPin && placePin && posePin && tintPin);
    levelPin->defaultValue.SetSilently(2.0f);
    placePin->defaultValue.SetSilently(glm::vec3(1.0f, 2.0f, 3.0f));
    posePin->defaultValue.SetSilently(transform3d::Identity());
    tintPin->defaultValue.SetSilently(PinColor(0.2f, 0.3f, 0.4f, 1.0f));
    // Whether the default moved from where it started, and whether it settled there.
    auto probe = [](auto& property) {
        const auto start = property.Value();
        return std::pair<std::function<bool()>, std::function<bool()>>{
            [&property, start] { return !(property.Value() == start); },
            [&property] { return property.previous == property.current; }};
    };
    const struct
    {
        VVariable* variable;
        const char* field;
        int component;
        const char* inner;
        std::pair<std::function<bool()>, std::function<bool()>> watch;
    } cases[] = {
        {level, "##defaultValue", 0, nullptr, probe(levelPin->defaultValue)},
        {place, "##defaultValue", 0, nullptr, probe(placePin->defaultValue)},
        {pose, "Rot##defaultValue0", 0, nullptr, probe(posePin->defaultValue)},
        {tint, "##defaultValue", -1, "##X", probe(tintPin->defaultValue)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.variable->Name.Text());
        undo->ClearHistory();
        ImVec2 at;
        ASSERT_NO_FATAL_FAILURE(HoverRangeField(c.variable, c.field, at, nullptr, "Default value", c.component, c.inner));
        // Past the double-click time: the press starts a drag, not a typed edit.
        for (int i = 0; i < 30; ++i) Frame();
        Mouse(at, 0, true);
        Frame();
        for (int step = 1; step <= 3; ++step)
        {
            Mouse(ImVec2(at.x + step * 10.0f, at.y), 0, true);
            Frame();
        }
        ASSERT_TRUE(c.watch.first());
        ASSERT_TRUE(undo->History().empty());
        // The program closes the settings with the button still held.
        ImGui::ClosePopupToLevel(0, false);
        for (int i = 0; i < 3; ++i) Frame();
        Mouse(ImVec2(at.x + 30.0f, at.y), 0, false);
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_EQ(TopPopup(), nullptr);
        EXPECT_TRUE(c.watch.first());
        EXPECT_TRUE(c.watch.second()) << "the edit was never settled";
        EXPECT_EQ(undo->History().size(), 1u);
        EXPECT_TRUE(!undo->History().empty() && undo->Undo());
        EXPECT_FALSE(c.watch.first()) << "the undo step puts the default back";
        for (int i = 0; i < 40; ++i) Frame();
    }
}

// A bound typed in the settings clamps only its own component of the value, as one undo step.
TEST_F(VariableListPanelTest, AVectorsNewBoundClampsOnlyItsOwnComponent)
{
    auto* place = dynamic_cast<VVec2Variable*>(Add(VariableType_Vec2, "Place"));
    ASSERT_NE(place, nullptr);
    place->SetValue({50.0f, 5.0f}, true);
    undo->ClearHistory();
    ASSERT_NO_FATAL_FAILURE(TypeInRangeField(place, "Y##comp1", "2"));
    EXPECT_EQ(place->GetRange(1), (std::pair<float, float>{-100.0f, 2.0f}));
    EXPECT_EQ(place->GetRange(0), (std::pair<float, float>{-100.0f, 100.0f}));
    EXPECT_EQ(place->Value(), glm::vec2(50.0f, 2.0f));
    EXPECT_FALSE(undo->History().empty());
    Click(ImVec2(2.0f, 2.0f), 0);
    for (int i = 0; i < 40; ++i) Frame();
}

// A bound typed in the "Min and max" rows of a timecode or a transform clamps only the component
// of its row, and a minimum typed above the maximum leaves that component at the maximum; each
// edit is one undo step.
TEST_F(VariableListPanelTest, ATimecodeOrTransformBoundClampsOnlyItsRowsComponent)
{
    auto* clock = dynamic_cast<VXTimecodeVariable*>(Add(VariableType_Timecode, "Clock"));
    auto* pose = dynamic_cast<VXTransformVariable*>(Add(VariableType_Transform, "Pose"));
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(pose, nullptr);
    SignedTimecode t;
    t.time.minutes = 45;
    t.time.seconds = 30;
    clock->SetValue(t, true);
    transform3d p = transform3d::Identity();
    p.position = glm::vec3(50.0f, 60.0f, 70.0f);
    pose->SetValue(p, true);
    const struct
    {
        VVariable* variable;
        const char* field;
        const char* text;
    } edits[] = {
        {clock, "M##comp1", "20"},           // max minutes 20 while the value shows 45
        {pose, "##transformMin0", "80"},     // min position x 80 while the value is 50
        {pose, "Pos.Y##transformMax1", "-150"},  // max y below its min -100: y rests at the max
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE(edit.field);
        undo->ClearHistory();
        ASSERT_NO_FATAL_FAILURE(TypeInRangeField(edit.variable, edit.field, edit.text));
        EXPECT_FALSE(undo->History().empty());
        Click(ImVec2(2.0f, 2.0f), 0);
        for (int i = 0; i < 40; ++i) Frame();
    }
    EXPECT_EQ(clock->GetRange(1), (std::pair<float, float>{0.0f, 20.0f}));
    EXPECT_EQ(clock->Value().time.minutes, 20);
    EXPECT_EQ(clock->Value().time.seconds, 30) << "the other components keep their values";
    EXPECT_EQ(pose->GetRange(0), (std::pair<float, float>{80.0f, 100.0f}));
    EXPECT_EQ(pose->GetRange(1), (std::pair<float, float>{-100.0f, -150.0f}));
    const transform3d v = pose->Value();
    EXPECT_FLOAT_EQ(v.position.x, 80.0f);
    EXPECT_FLOAT_EQ(v.position.y, -150.0f) << "the maximum wins when the bounds cross";
    EXPECT_FLOAT_EQ(v.position.z, 70.0f);
    EXPECT_FLOAT_EQ(v.scale.x, 1.0f);
}

// The Vec2 settings' "Min and max" rows take no bound beyond a float either: remapped through,
// it would turn every input into an infinity, and a save writes it as 1.
TEST_F(VariableListPanelTest, AVectorsSettingsRefuseABoundBeyondAFloat)
{
    auto* place = dynamic_cast<VVec2Variable*>(Add(VariableType_Vec2, "Place"));
    ASSERT_NE(place, nullptr);
    place->SetRange({0.0f, 10.0f}, 0);
    undo->ClearHistory();
    for (const char* text : {"1e39", "inf", "nan", "-inf", "20"})
    {
        SCOPED_TRACE(text);
        const bool taken = std::string(text) == "20";
        ASSERT_NO_FATAL_FAILURE(TypeInRangeField(place, "X##comp0", text));
        EXPECT_FLOAT_EQ(place->GetRange(0).first, 0.0f);
        EXPECT_FLOAT_EQ(place->GetRange(0).second, taken ? 20.0f : 10.0f);
        EXPECT_TRUE(std::isfinite(place->Maximum().x));
        Click(ImVec2(2.0f, 2.0f), 0);
        for (int i = 0; i < 40; ++i) Frame();
    }
}

// A variable dragged onto another group's icon moves into that group in one undo step; dropped
// onto a group the user cannot edit it stays where it was.
TEST_F(VariableListPanelTest, AVariableDraggedOntoAGroupMovesIntoIt)
{
    VVariable* moved = Add(VariableType_Float, "Moved");
    Add(VariableType_Float, "Stays");
    VVariableSubList* other = global->CreateSubList("Other");
    VVariableSubList* fixed = global->CreateSubList("Fixed");
    fixed->Editable = false;
    Add(VariableType_Float, "Locked", fixed);
    undo->ClearHistory();

    float from = RowY(moved);
    float to = GroupY(fixed);
    ASSERT_GE(from, 0.0f);
    ASSERT_GE(to, 0.0f);
    Drag(ImVec2(ColumnX(0), from), ImVec2(ColumnX(0), to));
    EXPECT_EQ(moved->Group(), group) << "a group the user cannot edit takes nothing";
    EXPECT_EQ(fixed->Variables().size(), 1u);

    from = RowY(moved);
    to = GroupY(other);
    ASSERT_GE(from, 0.0f);
    ASSERT_GE(to, 0.0f);
    Drag(ImVec2(ColumnX(0), from), ImVec2(ColumnX(0), to));
    EXPECT_EQ(moved->Group(), other);
    ASSERT_EQ(other->Variables().size(), 1u);
    EXPECT_EQ(other->Variables()[0], moved);
    EXPECT_EQ(group->Variables().size(), 1u);
    EXPECT_EQ(undo->Position(), 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(moved->Group(), group);
    EXPECT_EQ(group->Variables().size(), 2u);
    EXPECT_TRUE(other->Variables().empty());
}

// Dragged onto another row's icon a variable takes that row's place, and a group dragged onto
// another group's icon takes that group's place, each in one undo step.
TEST_F(VariableListPanelTest, DraggedOntoAnIconAVariableOrAGroupTakesItsPlace)
{
    VVariable* one = Add(VariableType_Float, "One");
    VVariable* two = Add(VariableType_Float, "Two");
    VVariable* three = Add(VariableType_Float, "Three");
    undo->ClearHistory();
    const float from = RowY(three);
    const float to = RowY(one);
    ASSERT_GE(from, 0.0f);
    ASSERT_GE(to, 0.0f);
    Drag(ImVec2(ColumnX(0), from), ImVec2(ColumnX(0), to));
    EXPECT_EQ(group->Variables(), (std::vector<VVariable*>{three, one, two}));
    EXPECT_EQ(undo->Position(), 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(group->Variables(), (std::vector<VVariable*>{one, two, three}));

    VVariableSubList* second = global->CreateSubList("Second");
    ASSERT_NE(second, nullptr);
    undo->ClearHistory();
    const std::vector<VVariableSubList*> before = global->GroupList();
    ASSERT_EQ(before.back(), second);
    const float groupFrom = GroupY(second);
    const float groupTo = GroupY(group);
    ASSERT_GE(groupFrom, 0.0f);
    ASSERT_GE(groupTo, 0.0f);
    Drag(ImVec2(ColumnX(0), groupFrom), ImVec2(ColumnX(0), groupTo));
    const std::vector<VVariableSubList*>& after = global->GroupList();
    const auto at = [&](VVariableSubList* g) { return std::find(after.begin(), after.end(), g) - after.begin(); };
    EXPECT_LT(at(second), at(group)) << "the dragged group stands before the one it was dropped on";
    EXPECT_EQ(undo->Position(), 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(global->GroupList(), before);
}

// A stage object dragged in from another window over a reference variable's icon: a Mapping
// variable shows the green drop mark for a projector and, dropped, holds it in one undo step; a
// prop is refused with the red mark; a Canvas variable, which holds canvases, refuses both.
TEST_F(VariableListPanelTest, AStageObjectIsDroppedOnlyOnAVariableThatCanHoldIt)
{
    // The stage's registration tells the table what kind of object a dragged actor is.
    registrar->Register(Subsystem_Stage, RegisterStage, UnregisterStage);
    auto* mapping = dynamic_cast<VXMappingVariable*>(Add(VariableType_Mapping, "Surface"));
    auto* canvas = dynamic_cast<VCanvasVariable*>(Add(VariableType_Canvas, "Target"));
    ASSERT_TRUE(mapping && canvas);
    auto* projector = CreateObject<DraggedActor>(7200u, ViewportActorType_Projector);
    auto* prop = CreateObject<DraggedActor>(7201u, ViewportActorType_Prop);
    undo->ClearHistory();
    const struct
    {
        const char* name;
        VVariable* target;
        DraggedActor* actor;
        int mark;
        VXObject* stored;
        int steps;
    } cases[] = {
        {"prop on Mapping", mapping, prop, 2, nullptr, 0},
        {"projector on Canvas", canvas, projector, 2, nullptr, 0},
        {"prop on Canvas", canvas, prop, 2, nullptr, 0},
        {"projector on Mapping", mapping, projector, 0, projector, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float y = RowY(c.target);
        ASSERT_GE(y, 0.0f);
        const ImVec2 icon(ColumnX(0), y);
        // Dragged from the stage: the button is held from elsewhere, the pointer comes over the icon.
        Mouse(ImVec2(icon.x, 480.0f), 0, true);
        Frame();
        SetDragPayload(c.actor, -1);
        Mouse(icon, 0, true);
        Frame();
        Frame();
        EXPECT_EQ(c.target->dropMarker, c.mark);
        Mouse(icon, 0, false);
        Frame();
        Frame();
        auto* reference = dynamic_cast<VObjectReferenceInputBase*>(c.target->GetInput());
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->ReferencedObject(), c.stored);
        EXPECT_EQ(std::max(0, undo->Position()), c.steps);
    }
}

// A double click on a dropdown label opens its rename field holding the label, cut before a
// character that does not fit the field whole.
TEST_F(VariableListPanelTest, ALongDropdownLabelOpensForRenameOnAWholeCharacter)
{
    auto* choice = dynamic_cast<VIntegerVariable*>(Add(VariableType_Integer, "Choice"));
    ASSERT_NE(choice, nullptr);
    const std::string thirty(30, 'a');
    choice->Pin()->mode.SetSilently(1);
    choice->Pin()->labels.SetSilently({thirty + "\xC3\xA9"});
    choice->SetValue(0, true);
    ASSERT_TRUE(OpenSettings(choice));
    ImGuiWindow* menu = TopPopup();
    ASSERT_NE(menu, nullptr);
    Frame();
    // The label list is a child of the settings popup; its first row sits in the id scope of 0.
    ImGuiWindow* items = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow == menu && (w->Flags & ImGuiWindowFlags_ChildWindow)) items = w;
    ASSERT_NE(items, nullptr) << "the dropdown's label list is drawn";
    ImVec2 at;
    ASSERT_TRUE(FindLabelRow(items, 0, thirty + "\xC3\xA9", at)) << "the label's row is under the pointer";
    DoubleClick(at);
    Frame();
    EXPECT_TRUE(PopupOpen("custom_label_item_edit"));
    EXPECT_EQ(choice->editText, thirty);
}

// The rename field that a double click on a dropdown label opens is drawn, and Enter there puts
// the typed text in place of that label as one undo step, with the add field proposing the next
// item's name.
TEST_F(VariableListPanelTest, ARenamedDropdownLabelReplacesTheOneDoubleClicked)
{
    auto* choice = dynamic_cast<VIntegerVariable*>(Add(VariableType_Integer, "Choice"));
    ASSERT_NE(choice, nullptr);
    choice->Pin()->mode.SetSilently(1);
    choice->Pin()->labels.SetSilently({"Red", "Green"});
    choice->SetValue(0, true);
    undo->ClearHistory();
    ASSERT_TRUE(OpenSettings(choice));
    ImGuiWindow* menu = TopPopup();
    ASSERT_NE(menu, nullptr);
    Frame();
    ImGuiWindow* items = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->ParentWindow == menu && (w->Flags & ImGuiWindowFlags_ChildWindow)) items = w;
    ASSERT_NE(items, nullptr) << "the dropdown's label list is drawn";
    ImVec2 at;
    ASSERT_TRUE(FindLabelRow(items, 1, "Green", at)) << "the second label's row is under the pointer";
    DoubleClick(at);
    Frame();
    Frame();
    ImGuiWindow* rename = TopPopup();
    ASSERT_NE(rename, nullptr);
    ASSERT_NE(rename, menu) << "the rename popup is drawn over the settings";
    const ImGuiID field = ImHashStr("Label##rename", 0, rename->ID);
    ASSERT_TRUE(ChooseInTopPopup(field, true)) << "the rename field is in the popup";
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown['A'] = true;
    Frame();
    io.KeysDown['A'] = false;
    io.KeyCtrl = false;
    Frame();
    io.AddInputCharactersUTF8("Blue");
    Frame();
    io.KeysDown[UiKey_Enter] = true;
    Frame();
    io.KeysDown[UiKey_Enter] = false;
    Frame();
    EXPECT_EQ(choice->GetLabels(), (std::vector<std::string>{"Red", "Blue"}));
    EXPECT_EQ(choice->editText, "Item 2");
    EXPECT_FALSE(PopupOpen("custom_label_item_edit"));
    EXPECT_EQ(undo->Position(), 1);
}

} // namespace varpaneltest

namespace varpaneltest
{
// The group's "Add" button with a type's shortcut key held adds that variable at once (a digit
// also from the keypad); with no key held, or with Ctrl, it opens the "Add variable:" menu.
TEST_F(VariableListPanelTest, AddWithAShortcutKeyHeldSkipsTheMenu)
{
    const float y = GroupY(group);
    ASSERT_GE(y, 0.0f);
    const void* row = group;
    const ImGuiID addId = ImHashStr("Add", 0, ImHashData(&row, sizeof row, TableId()));
    const float x = FindX(2, y, addId);
    ASSERT_GE(x, 0.0f);
    ImGuiIO& io = ImGui::GetIO();
    constexpr const char* kMenu = "local_variables_context_menu";

    struct Case
    {
        int key;        // 0: none
        bool ctrl;
        int32_t added;  // 0: the menu opens instead
    };
    const Case cases[] = {
        {'f', false, VariableType_Float},   {'3', false, VariableType_Vec3}, {256 + 4, false, VariableType_Vec2Array},
        {'m', false, VariableType_Mapping}, {0, false, 0},                   {'f', true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        const size_t before = group->Variables().size();
        if (c.key) io.KeysDown[c.key] = true;
        io.KeyCtrl = c.ctrl;
        Click(ImVec2(x, y), 0);
        if (c.key) io.KeysDown[c.key] = false;
        io.KeyCtrl = false;
        Frame();
        if (c.added)
        {
            ASSERT_EQ(group->Variables().size(), before + 1);
            EXPECT_EQ(group->Variables().back()->dataType, c.added);
            EXPECT_FALSE(PopupOpen(kMenu));
        }
        else
        {
            EXPECT_EQ(group->Variables().size(), before);
            EXPECT_TRUE(PopupOpen(kMenu));
            PressKey(UiKey_Escape);
            EXPECT_FALSE(PopupOpen(kMenu));
        }
    }
}

// A group's header row by kind: an editable group is renamed and given variables in its row; a
// group that a node made shows its label as text and has no "Add" (its variables are the node's
// inputs, renamed through its menu); a built-in group has neither.
TEST_F(VariableListPanelTest, AGroupsHeaderOffersRenameAndAddOnlyForItsUsersOwnGroups)
{
    struct Case
    {
        const char* label;
        uint32_t ownerNode;
        bool editable;
        bool nameField;
        bool addButton;
    };
    const Case cases[] = {
        {"Own", 0, true, true, true},
        {"Made by a node", 4242, true, false, false},
        {"Built in", 0, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        for (VVariableSubList* g : global->GroupList()) g->Open = false;
        VVariableSubList* g = global->CreateSubList(c.label);
        ASSERT_NE(g, nullptr);
        g->OwnerNodeId.SetSilently(c.ownerNode);
        g->Editable = c.editable;
        const float y = GroupY(g);
        ASSERT_GE(y, 0.0f);
        const void* row = g;
        const ImGuiID seed = ImHashData(&row, sizeof row, TableId());
        EXPECT_EQ(FindX(1, y, ImHashStr("###Name", 0, seed)) >= 0.0f, c.nameField);
        EXPECT_EQ(FindX(2, y, ImHashStr("Add", 0, seed)) >= 0.0f, c.addButton);
        // The label is drawn whichever way it is shown.
        const std::vector<std::string> words = DrawnWords();
        EXPECT_NE(std::find(words.begin(), words.end(), std::string(c.label).substr(0, std::string(c.label).find(' '))),
                  words.end());
    }
}


// A group's label holds 31 characters; both name fields (the row's and the group menu's) take
// all of them, so that editing a label of that length keeps the characters not edited.
TEST_F(VariableListPanelTest, AGroupsNameFieldsKeepAWholeThirtyOneCharacterLabel)
{
    const std::string label = "abcdefghijklmnopqrstuvwxyz01234";
    ASSERT_EQ(label.size(), kGroupLabelMaxLength);
    for (const bool inMenu : {false, true})
    {
        SCOPED_TRACE(inMenu ? "group menu" : "row");
        for (VVariableSubList* g : global->GroupList()) g->Open = false;
        VVariableSubList* g = global->CreateSubList(inMenu ? "Menu" : "Row");
        ASSERT_NE(g, nullptr);
        g->Label.SetText(label);
        ASSERT_STREQ(g->Label.Text(), label.c_str());
        const float y = GroupY(g);
        ASSERT_GE(y, 0.0f);
        if (inMenu)
        {
            Click(ImVec2(ColumnX(0), y), 1);
            ASSERT_TRUE(PopupOpen("local_variables_rename_group_menu"));
            ImGuiWindow* menu = TopPopup();
            ASSERT_NE(menu, nullptr);
            ImVec2 at;
            ASSERT_TRUE(HoverInTopPopup(ImHashStr("Group name##rename", 0, menu->ID), at));
            Click(at, 0);
        }
        else
        {
            const void* row = g;
            const float x = FindX(1, y, ImHashStr("###Name", 0, ImHashData(&row, sizeof row, TableId())));
            ASSERT_GE(x, 0.0f);
            Click(ImVec2(x, y), 0);
        }
        // To the start, one character on, and that character taken out.
        for (int i = 0; i < 3; ++i) PressKey(UiKey_Left);
        PressKey(UiKey_Right);
        PressKey(8);
        EXPECT_EQ(std::string(g->Label.Text()), label.substr(1));
        PressKey(UiKey_Escape);
        Click(ImVec2(width - 4.0f, 490.0f), 0);
    }
}

// The "Min and max" fields of the settings are 90 pixels at the user-interface scale for every
// ranged kind, so that at 200 % they are as wide as their numbers.
TEST_F(VariableListPanelTest, TheRangeFieldsFollowTheUserInterfaceScale)
{
    struct Case
    {
        int32_t type;
        const char* maxField;
    };
    const Case cases[] = {
        {VariableType_Float, "X##minmax1"},
        {VariableType_Integer, "X##minmax1"},
        {VariableType_Vec2, "X##comp0"},
        {VariableType_Resolution, "W##resolutionMax0"},
        {VariableType_Timecode, "H##comp0"},
    };
    UiScale = 2.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxField);
        VVariable* v = Add(c.type, "Ranged");
        ASSERT_NE(v, nullptr);
        ImVec2 at;
        ImGuiID field = 0;
        ASSERT_NO_FATAL_FAILURE(HoverRangeField(v, c.maxField, at, &field));
        // The field's frame: where the pointer, moved along its row, is over it.
        ImGuiWindow* popup = TopPopup();
        ASSERT_NE(popup, nullptr);
        float first = -1.0f, last = -1.0f;
        for (float x = popup->Pos.x; x < popup->Pos.x + popup->Size.x; x += 1.0f)
        {
            Mouse(ImVec2(x, at.y));
            Frame();
            if (GImGui->HoveredId != field) continue;
            if (first < 0.0f) first = x;
            last = x;
        }
        ASSERT_GE(first, 0.0f);
        EXPECT_NEAR(last - first + 1.0f, 180.0f, 2.0f);
        Click(ImVec2(2.0f, 2.0f), 0);
        for (int i = 0; i < 40; ++i) Frame();
        global->RemoveItem(RemovalPayload(v));
    }
    UiScale = 1.0f;
}


// The "Appearance" combo of the settings is 128 pixels at the user-interface scale, for the
// Float and for the Integer.
TEST_F(VariableListPanelTest, TheAppearanceComboFollowsTheUserInterfaceScale)
{
    UiScale = 2.0f;
    for (int32_t type : {VariableType_Float, VariableType_Integer})
    {
        SCOPED_TRACE(type);
        VVariable* v = Add(type, "Shaped");
        ASSERT_NE(v, nullptr);
        // A Float offers the choice once it has an appearance, as when taken from a node input.
        if (auto* f = dynamic_cast<VXFloatInput*>(v->GetInput())) f->mode.SetSilently(0);
        ASSERT_TRUE(OpenSettings(v));
        ImGuiWindow* popup = TopPopup();
        ASSERT_NE(popup, nullptr);
        const int scope = static_cast<int>(v->VXId());
        const ImGuiID combo = ImHashStr("Appearance", 0, ImHashData(&scope, sizeof scope, popup->ID));
        ImVec2 at;
        ASSERT_TRUE(HoverInTopPopup(combo, at));
        float first = -1.0f, last = -1.0f;
        for (float x = popup->Pos.x; x < popup->Pos.x + popup->Size.x; x += 1.0f)
        {
            Mouse(ImVec2(x, at.y));
            Frame();
            if (GImGui->HoveredId != combo) continue;
            if (first < 0.0f) first = x;
            last = x;
        }
        ASSERT_GE(first, 0.0f);
        EXPECT_NEAR(last - first + 1.0f, 256.0f, 2.0f);
        Click(ImVec2(2.0f, 2.0f), 0);
        for (int i = 0; i < 40; ++i) Frame();
        global->RemoveItem(RemovalPayload(v));
    }
    UiScale = 1.0f;
}

// A Float's settings, as an operator uses them: "Set current as default", "Remap value", the
// "Appearance" and "Drag rate" combos; each is one undo step, and undo takes each back.
TEST_F(VariableListPanelTest, AFloatsSettingsSetDefaultRemapAppearanceAndDragRate)
{
    auto* level = dynamic_cast<VFloatVariable*>(Add(VariableType_Float, "Level"));
    ASSERT_NE(level, nullptr);
    auto* pin = dynamic_cast<VXFloatInput*>(level->GetInput());
    ASSERT_NE(pin, nullptr);
    pin->mode.SetSilently(0);  // as when taken from a node input: the appearance is offered
    level->SetValue(3.0f, true);
    pin->defaultValue.SetSilently(1.0f);
    level->Normalize.SetSilently(true);
    undo->ClearHistory();
    const int scope = static_cast<int>(level->VXId());
    auto inMenu = [&] { return ImHashData(&scope, sizeof scope, TopPopup()->ID); };
    auto closeMenu = [&] {
        Click(ImVec2(2.0f, 2.0f), 0);
        for (int i = 0; i < 40; ++i) Frame();
    };
    // Picks entry `index` of a combo of the settings.
    auto pick = [&](const char* combo, int index, const char* entry) {
        if (!OpenSettings(level)) return false;
        if (!ChooseInTopPopup(ImHashStr(combo, 0, inMenu()), true)) return false;
        ImGuiWindow* list = TopPopup();
        if (!list) return false;
        const bool chosen = ChooseInTopPopup(ImHashStr(entry, 0, ImHashData(&index, sizeof index, list->ID)), true);
        Frame();
        closeMenu();
        return chosen;
    };

    ASSERT_TRUE(OpenSettings(level));
    ASSERT_TRUE(ChooseInTopPopup(ImHashStr("Set current as default", 0, inMenu()), true));
    closeMenu();
    EXPECT_FLOAT_EQ(pin->defaultValue.Value(), 3.0f);
    std::string text;
    ASSERT_TRUE(level->DefaultValueAsText(text));
    EXPECT_EQ(text, "3.000");
    EXPECT_EQ(undo->Position(), 1);

    ASSERT_TRUE(OpenSettings(level));
    ASSERT_TRUE(ChooseInTopPopup(ImHashStr("Remap value", 0, inMenu()), true));
    closeMenu();
    EXPECT_FALSE(level->Normalize.Value());
    EXPECT_EQ(undo->Position(), 2);

    ASSERT_TRUE(pick("Appearance", 1, "As Time"));
    EXPECT_EQ(level->Appearance(), 1);
    EXPECT_EQ(level->GetTypeName(), "Float as time");
    EXPECT_EQ(undo->Position(), 3);

    ASSERT_TRUE(pick("Drag rate", 4, "0.1x"));
    EXPECT_EQ(pin->dragRate.Value(), 4);
    EXPECT_EQ(undo->Position(), 4);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(pin->dragRate.Value(), 7);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(level->Appearance(), 0);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(level->Normalize.Value());
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(pin->defaultValue.Value(), 1.0f);
    EXPECT_FLOAT_EQ(level->Value(), 3.0f);
}

// A maximum typed below the value in a Float's settings brings the value down to it; the new
// range, the curve's keys and the value go back together with one undo.
TEST_F(VariableListPanelTest, AFloatsMaximumTypedBelowItsValueIsUndoneWithTheValueAndTheKeys)
{
    VFloatVariable* level = nullptr;
    ASSERT_NO_FATAL_FAILURE(AddLevelWithKeys(level));
    level->SetValue(8.0f, true);
    undo->ClearHistory();
    ASSERT_NO_FATAL_FAILURE(TypeInRangeField(level, "X##minmax1", "4"));
    EXPECT_FLOAT_EQ(level->GetRange(0).second, 4.0f);
    EXPECT_FLOAT_EQ(level->Value(), 4.0f);
    EXPECT_NEAR(level->CurveAt(0)->KeyAt(0).value, 1.0, 1e-6);
    EXPECT_EQ(undo->History().size(), 1u);
    Click(ImVec2(2.0f, 2.0f), 0);
    for (int i = 0; i < 40; ++i) Frame();
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(level->GetRange(0).second, 10.0f);
    EXPECT_FLOAT_EQ(level->Value(), 8.0f);
    EXPECT_NEAR(level->CurveAt(0)->KeyAt(0).value, 0.5, 1e-6);
    ASSERT_TRUE(undo->Redo());
    EXPECT_FLOAT_EQ(level->GetRange(0).second, 4.0f);
    EXPECT_FLOAT_EQ(level->Value(), 4.0f);
    EXPECT_NEAR(level->CurveAt(0)->KeyAt(0).value, 1.0, 1e-6);
}

// An Integer's maximum typed below its value brings the value down to it in one undo step; an
// Integer's curve keys stay where they are (only a Float's follow its range).
TEST_F(VariableListPanelTest, AnIntegersMaximumTypedBelowItsValueIsOneUndoStepThatLeavesItsKeys)
{
    auto* count = dynamic_cast<VIntegerVariable*>(Add(VariableType_Integer, "Count"));
    ASSERT_NE(count, nullptr);
    count->SetRange({0.0f, 10.0f}, -1);
    if (!count->CurveAt(0)) count->CreateCurves();
    ASSERT_NE(count->CurveAt(0), nullptr);
    count->CurveAt(0)->SetAllValues(0.5f);
    count->SetValue(8, true);
    undo->ClearHistory();
    ASSERT_NO_FATAL_FAILURE(TypeInRangeField(count, "X##minmax1", "4"));
    EXPECT_EQ(count->Maximum(), 4);
    EXPECT_EQ(count->Value(), 4);
    EXPECT_NEAR(count->CurveAt(0)->KeyAt(0).value, 0.5, 1e-6);
    EXPECT_EQ(undo->History().size(), 1u);
    Click(ImVec2(2.0f, 2.0f), 0);
    for (int i = 0; i < 40; ++i) Frame();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(count->Maximum(), 10);
    EXPECT_EQ(count->Value(), 8);
}

}  // namespace varpaneltest
