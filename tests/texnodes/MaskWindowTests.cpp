// "Mask setup" in real Dear ImGui frames with synthetic mouse and keys over the node's real
// mask: a point added by double click and removed with Delete, point drags (Shift keeps to an
// axis), the move and gradient handles, nudges, picking a polygon by clicking it, and the
// guards: Delete while an item is active does nothing, selected indices past the point count
// are dropped, and a polygon never goes below three points. The side panel's polygon list, its
// right-click menu and the buttons, the chosen polygon's inspector (switches, gradient type,
// opacity, name, its own mask), the image's right-click menu, the reference helper's
// opacity, and the gestures that overlap a run of nudges or a press of the quick-tips button.
#include "EditorWindowTestKit.h"

#include "texnodes/PolygonMask.h"
#include "texnodes/PolygonObjects.h"
#include "texnodes/TextureMaskNode.h"
#include "texnodes/VMaskWindow.h"
#include "support/ObjectRecordText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace texturetest;

namespace
{
class MaskWindowTest : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        node = Make<VTextureMaskNode>(kTextureMaskNodeType);
        ASSERT_NE(node, nullptr);
        node->resolutionPin->value.SetSilently({400, 300});
        window = node->window.get();
        window->AddPolygon();
        polygon = node->Mask()->polygons.front();
        OpenEditor(node, *window);
        undo->ClearHistory();
    }
    void Frame() { EditorWindowTest::Frame(node); }
    glm::vec2 Screen(glm::vec2 normalised) const { return window->ToScreen(normalised); }
    glm::vec2 Point(size_t i) const { return polygon->Nodes.items[i]; }
    void DoubleClick(glm::vec2 at)
    {
        MouseTo(at);
        Frame();
        for (int i = 0; i < 2; ++i)
        {
            Button(true);
            Frame();
            Button(false);
            Frame();
        }
    }
    void SetPoints(std::vector<glm::vec2> points)
    {
        polygon->Nodes.items = std::move(points);
        polygon->meshDirty = true;
        Frame();
    }

    // The window of the editor whose name holds `part` (a child or a popup of it).
    ImGuiWindow* EditorPart(const char* part) const
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::strstr(w->Name, part) && std::strstr(w->RootWindow->Name, window->uniqueId)) return w;
        return nullptr;
    }
    // Moves the pointer down `w` (at `across` of its width) until ImGui reports `id` hovered.
    bool HoverItem(ImGuiWindow* w, ImGuiID id, float across = 0.5f)
    {
        if (!w) return false;
        for (float y = w->Pos.y + 2.0f; y < w->Pos.y + w->Size.y; y += 3.0f)
        {
            MouseTo({w->Pos.x + w->Size.x * across, y});
            Frame();
            if (GImGui->HoveredId == id) return true;
        }
        return false;
    }
    bool PressItem(ImGuiWindow* w, ImGuiID id, int button = 0)
    {
        if (!HoverItem(w, id)) return false;
        Button(true, button);
        Frame();
        Button(false, button);
        Frame();
        return true;
    }
    // The side panel's widgets live under the window's id.
    ImGuiID PanelId(const char* label) const
    {
        ImGuiWindow* panel = EditorPart("/settingsArea");
        return ImHashStr(label, 0, ImHashStr(window->uniqueId, 0, panel ? panel->ID : 0));
    }
    // A row of the "Polygons" list: under the polygon's address inside the list's own child.
    ImGuiID RowId(ImGuiWindow* list, VPolygon* p) const
    {
        const void* key = p;
        return ImHashStr(p->Name.Text(), 0, ImHashData(&key, sizeof key, list->ID));
    }

    VTextureMaskNode* node = nullptr;
    VMaskWindow* window = nullptr;
    VPolygon* polygon = nullptr;
};
}  // namespace

TEST_F(MaskWindowTest, APointAddedByDoubleClickAndDeletedWithDeleteIsOneUndoStepEach)
{
    EXPECT_EQ(window->SelectedPolygon(), polygon) << "a new polygon is the selected one";
    EXPECT_EQ(window->ImageSize(), glm::vec2(400.0f, 300.0f));
    DoubleClick(Screen({0.5f, 0.3f}));
    ASSERT_EQ(polygon->Nodes.Size(), 5u);
    EXPECT_NEAR(Point(1).x, 0.5f, 1e-5) << "into the nearest edge, between points 0 and 1";
    EXPECT_NEAR(Point(1).y, 0.3f, 1e-5);
    EXPECT_EQ(Point(2), glm::vec2(0.75f, 0.25f));
    ASSERT_EQ(undo->History().size(), 1u);

    Click(node, Screen(Point(1)));
    EXPECT_EQ(window->selection.ids, std::vector<int32_t>{1});
    Tap(node, kKeyDelete);
    ASSERT_EQ(polygon->Nodes.Size(), 4u);
    EXPECT_EQ(Point(1), glm::vec2(0.75f, 0.25f));
    EXPECT_TRUE(window->selection.Empty());
    ASSERT_EQ(undo->History().size(), 2u);

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(polygon->Nodes.Size(), 5u);
    EXPECT_NEAR(Point(1).x, 0.5f, 1e-5);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(polygon->Nodes.Size(), 4u);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(polygon->Nodes.Size(), 5u);
}

TEST_F(MaskWindowTest, APointDragIsOneUndoStepAndShiftKeepsItToTheMainAxis)
{
    Drag(node, Screen(Point(2)), Screen(Point(2)) + glm::vec2(40.0f, 30.0f), 2);
    EXPECT_NEAR(Point(2).x, 0.75f + 40.0f / 400.0f, 1e-5);
    EXPECT_NEAR(Point(2).y, 0.75f + 30.0f / 300.0f, 1e-5);
    EXPECT_EQ(Point(1), glm::vec2(0.75f, 0.25f)) << "only the pressed point";
    ASSERT_EQ(undo->History().size(), 1u);

    // Mostly sideways with Shift: only horizontally.
    Shift(true);
    const glm::vec2 before = Point(3);
    Drag(node, Screen(before), Screen(before) + glm::vec2(-40.0f, 14.0f), 2);
    Shift(false);
    EXPECT_NEAR(Point(3).x, before.x - 40.0f / 400.0f, 1e-5);
    EXPECT_EQ(Point(3).y, before.y);
    ASSERT_EQ(undo->History().size(), 2u);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Point(3), before);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Point(2), glm::vec2(0.75f, 0.75f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_NEAR(Point(2).x, 0.85f, 1e-5);

    // The node's mask follows the moved outline.
    Frame();
    EXPECT_FALSE(polygon->meshDirty);
}

TEST_F(MaskWindowTest, DeleteIsIgnoredWhileAnItemIsActiveAndNeverLeavesFewerThanThreePoints)
{
    window->selection.ids = {2};
    MouseTo(Screen(Point(2)));
    Frame();
    Button(true);
    Frame();  // the point's handle is now the active item
    Tap(node, kKeyDelete);
    EXPECT_EQ(polygon->Nodes.Size(), 4u) << "Delete during a press belongs to the pressed item";
    Button(false);
    Frame();
    Tap(node, kKeyDelete);
    EXPECT_EQ(polygon->Nodes.Size(), 3u);
    EXPECT_EQ(undo->History().size(), 1u);

    // Three points stay three, under Delete and under a right click on a point.
    window->selection.ids = {0, 1};
    Tap(node, kKeyDelete);
    EXPECT_EQ(polygon->Nodes.Size(), 3u);
    EXPECT_TRUE(window->selection.Empty()) << "the selection is cleared anyway";
    Click(node, Screen(Point(0)), 1);
    EXPECT_EQ(polygon->Nodes.Size(), 3u);
    EXPECT_TRUE(GImGui->OpenPopupStack.empty()) << "the point keeps the hover: the image's menu stays shut";
    EXPECT_EQ(undo->History().size(), 1u);

    // With four points a right click on a point removes it.
    SetPoints({{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}});
    Click(node, Screen(Point(1)), 1);
    ASSERT_EQ(polygon->Nodes.Size(), 3u);
    EXPECT_EQ(Point(1), glm::vec2(0.8f, 0.8f));
    EXPECT_EQ(undo->History().size(), 2u);
}

TEST_F(MaskWindowTest, SelectedIndicesPastThePointCountAreDropped)
{
    SetPoints({{0.1f, 0.1f}, {0.5f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}});
    // Points 1 and 3 of five, named in any order, go in one step.
    window->selection.ids = {3, 1};
    MouseTo(Screen({0.5f, 0.5f}));
    Tap(node, kKeyDelete);
    const std::vector<glm::vec2> kept = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.1f, 0.9f}};
    EXPECT_EQ(polygon->Nodes.items, kept);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(polygon->Nodes.Size(), 5u);

    // Stale indices (say from before an undo that shrank the list) never reach the list.
    window->selection.ids = {0, 9, -1};
    Frame();
    EXPECT_EQ(window->selection.ids, std::vector<int32_t>{0});
    window->selection.ids = {4, 7};
    Tap(node, kKeyDelete);
    EXPECT_EQ(polygon->Nodes.Size(), 4u) << "only the existing point went";
    EXPECT_EQ(polygon->Nodes.items.back(), glm::vec2(0.9f, 0.9f));

    // An undo that takes a point away leaves no index behind for the nudge.
    DoubleClick(Screen({0.5f, 0.95f}));
    ASSERT_EQ(polygon->Nodes.Size(), 5u);
    window->selection.ids = {4, 3};
    ASSERT_TRUE(undo->Undo());
    Frame();
    EXPECT_EQ(window->selection.ids, std::vector<int32_t>{3});
    Key(UiKey_Right, true);
    Frame();
    Key(UiKey_Right, false);
    Frame();
    EXPECT_EQ(polygon->Nodes.Size(), 4u);
    EXPECT_NEAR(polygon->Nodes.items[3].x, 0.9f + 1.0f / 400.0f, 1e-5);
}

// With "Labels" on, every point of the chosen polygon carries its number from 01; off, none.
TEST_F(MaskWindowTest, LabelsNumberThePointsFromOneWithTwoDigits)
{
    std::vector<glm::vec2> ring;
    for (int i = 0; i < 12; ++i)
    {
        const float a = 6.2831853f * static_cast<float>(i) / 12.0f;
        ring.push_back({0.5f + 0.4f * std::cos(a), 0.5f + 0.4f * std::sin(a)});
    }
    SetPoints(ring);
    EXPECT_TRUE(window->labels) << "on for a new editor";
    const auto words = [&] {
        std::istringstream in(EditorGlyphText(window->uniqueId));
        std::set<std::string> found;
        for (std::string w; in >> w;) found.insert(w);
        return found;
    };
    std::set<std::string> shown = words();
    for (int i = 1; i <= 12; ++i)
    {
        char label[4];
        std::snprintf(label, sizeof label, "%02d", i);
        EXPECT_EQ(shown.count(label), 1u) << label;
    }
    EXPECT_EQ(shown.count("13"), 0u);
    EXPECT_EQ(shown.count("00"), 0u);

    window->labels = false;
    Frame();
    shown = words();
    for (const char* label : {"01", "09", "12"}) EXPECT_EQ(shown.count(label), 0u) << label;
}

TEST_F(MaskWindowTest, TheMoveAndGradientHandlesAndTheKeysEachMakeOneStep)
{
    // The move handle: a square up and left of the first point; it takes the gradient along.
    const glm::vec2 grip = Screen(Point(0)) - glm::vec2(24.0f) + glm::vec2(10.0f);
    Drag(node, grip, grip + glm::vec2(20.0f, 30.0f), 2);
    EXPECT_NEAR(Point(0).x, 0.25f + 0.05f, 1e-5);
    EXPECT_NEAR(Point(2).y, 0.75f + 0.1f, 1e-5);
    EXPECT_NEAR(polygon->GradientStart.Value().x, 0.333f + 0.05f, 1e-5);
    EXPECT_NEAR(polygon->GradientEnd.Value().y, 0.5f + 0.1f, 1e-5);
    ASSERT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Point(0), glm::vec2(0.25f));
    EXPECT_EQ(polygon->GradientStart.Value(), glm::vec2(0.333f, 0.5f));
    undo->ClearHistory();

    // The gradient's end handle alone.
    const glm::vec2 end = Screen(polygon->GradientEnd.Value());
    Drag(node, end, end + glm::vec2(40.0f, 0.0f), 2);
    EXPECT_NEAR(polygon->GradientEnd.Value().x, 0.666f + 0.1f, 1e-5);
    EXPECT_TRUE(window->gradientEndSelected);
    EXPECT_FALSE(window->gradientStartSelected);
    EXPECT_EQ(undo->History().size(), 1u);

    // A held arrow key nudges the selected gradient handle; releasing commits one step.
    MouseTo(Screen({0.9f, 0.1f}));
    Key(UiKey_Down, true);
    for (int i = 0; i < 3; ++i) Frame();
    Key(UiKey_Down, false);
    Frame();
    EXPECT_NEAR(polygon->GradientEnd.Value().y, 0.5f + 1.0f / 300.0f, 1e-5);
    EXPECT_EQ(undo->History().size(), 2u);

    // Ctrl with an arrow walks the point selection round the outline.
    window->selection.ids = {3};
    Ctrl(true);
    Tap(node, UiKey_Up);
    EXPECT_EQ(window->selection.ids, std::vector<int32_t>{0});
    Tap(node, UiKey_Left);
    EXPECT_EQ(window->selection.ids, std::vector<int32_t>{3});
    Ctrl(false);
    EXPECT_EQ(polygon->Nodes.items[3], glm::vec2(0.25f, 0.75f)) << "Ctrl never moves a point";

    // S swaps black and white as one step.
    Tap(node, 's');
    EXPECT_TRUE(polygon->Swap.Value());
    EXPECT_EQ(undo->History().size(), 3u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(polygon->Swap.Value());
}

TEST_F(MaskWindowTest, AClickPicksThePolygonUnderItAndAClickBesideTheImagePicksNone)
{
    window->AddPolygon();
    VPolygon* right = node->Mask()->polygons[1];
    right->Nodes.items = {{0.8f, 0.1f}, {0.95f, 0.1f}, {0.95f, 0.4f}, {0.8f, 0.4f}};
    right->meshDirty = true;
    window->SelectPolygon(nullptr);
    Frame();
    Click(node, Screen({0.5f, 0.5f}));
    EXPECT_EQ(window->SelectedPolygon(), polygon);
    // With a polygon selected a click on the image belongs to the image; one beside it picks
    // what lies at the nearest edge: nothing here.
    Click(node, Screen({0.5f, 1.2f}));
    EXPECT_EQ(window->SelectedPolygon(), nullptr);
    Click(node, Screen({0.9f, 0.2f}));
    EXPECT_EQ(window->SelectedPolygon(), right);
    EXPECT_TRUE(window->selection.Empty());
    EXPECT_EQ(undo->History().size(), 1u) << "only the added polygon: picking records nothing";
}

TEST_F(MaskWindowTest, TheSetupButtonOpensTheEditorAndANodeWithoutAMaskShowsOnlyTheMessage)
{
    VTextureMaskNode* other = Make<VTextureMaskNode>(kTextureMaskNodeType);
    ImVec2 setupMin, setupMax;
    auto body = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("node body", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        other->DrawNodeUi();
        setupMin = ImGui::GetItemRectMin();
        setupMax = ImGui::GetItemRectMax();
        ImGui::End();
    };
    other->Passthrough.SetSilently(true);  // no mask rendered: the canvas has nothing to show
    EditorWindowTest::Frame(other, body);
    MouseTo({(setupMin.x + setupMax.x) * 0.5f, (setupMin.y + setupMax.y) * 0.5f});
    EditorWindowTest::Frame(other, body);
    Button(true);
    EditorWindowTest::Frame(other, body);
    Button(false);
    EditorWindowTest::Frame(other, body);
    ASSERT_TRUE(other->IsEditorOpen()) << "\"Setup\" opens the editor";
    EditorWindowTest::Frame(other);
    EXPECT_NE(ImGui::FindWindowByName(other->window->GetTitle().c_str()), nullptr);
    EXPECT_EQ(other->window->ImageSize(), glm::vec2(0.0f));
    // Two editors of the kind share the visible title and keep their own windows.
    EXPECT_NE(other->window->GetTitle(), window->GetTitle());
    EXPECT_EQ(other->window->GetTitle().substr(0, 13), window->GetTitle().substr(0, 13));
}

TEST_F(MaskWindowTest, CtrlArrowsPressedOffTheEditorLeaveThePointSelection)
{
    window->selection.ids = {1};
    // On the screen but off the editor (it fills 1200 x 700 at the top left), as while typing
    // in a field of another window, where Ctrl with an arrow jumps by words.
    MouseTo({1240.0f, 710.0f});
    Frame();
    Ctrl(true);
    for (int key : {UiKey_Up, UiKey_Down, UiKey_Left, UiKey_Right})
    {
        Tap(node, key);
        EXPECT_EQ(window->selection.ids, std::vector<int32_t>{1}) << "key " << key;
    }
    // Over the canvas the same key walks the selection.
    MouseTo(Screen({0.9f, 0.1f}));
    Frame();
    Tap(node, UiKey_Up);
    Ctrl(false);
    EXPECT_EQ(window->selection.ids, std::vector<int32_t>{2});
}

TEST_F(MaskWindowTest, APointPressedWhileAnArrowIsHeldKeepsTheNudgeInTheUndoHistory)
{
    Click(node, Screen(Point(0)));
    ASSERT_EQ(window->selection.ids, std::vector<int32_t>{0});
    ASSERT_TRUE(undo->History().empty());
    // The pointer rests on point 1 while Right nudges point 0 by one pixel.
    MouseTo(Screen(Point(1)));
    Frame();
    Key(UiKey_Right, true);
    Frame();
    ASSERT_NEAR(Point(0).x, 0.25f + 1.0f / 400.0f, 1e-6);
    // Point 1 is pressed and let go with the key still held, then the key goes up.
    Button(true);
    Frame();
    Button(false);
    Frame();
    Key(UiKey_Right, false);
    Frame();
    EXPECT_NEAR(Point(0).x, 0.25f + 1.0f / 400.0f, 1e-6);
    ASSERT_EQ(undo->History().size(), 1u) << "the nudge is one undo step";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Point(0), glm::vec2(0.25f));
}

TEST_F(MaskWindowTest, PressingTheQuickTipsButtonLeavesTheChosenPolygonChosen)
{
    ASSERT_EQ(window->SelectedPolygon(), polygon);
    ImGuiWindow* canvas = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::strstr(w->Name, "/scrollableNodesArea12") && std::strstr(w->RootWindow->Name, window->uniqueId))
            canvas = w;
    ASSERT_NE(canvas, nullptr);
    // The info button: 18 x 18 at (width - 23, 5) of the canvas, beside the image.
    const glm::vec2 info(canvas->Pos.x + canvas->Size.x - 23.0f + 9.0f, canvas->Pos.y + 5.0f + 9.0f);
    ASSERT_GT(info.x, Screen({1.0f, 0.0f}).x);
    const ImGuiID button = ImHashStr("#image", 0, ImHashStr("vp_info", 0, ImHashStr(window->uniqueId, 0, canvas->ID)));
    MouseTo(info);
    Frame();
    Button(true);
    Frame();
    EXPECT_EQ(GImGui->ActiveId, button) << "the press went to the info button";
    Button(false);
    Frame();
    EXPECT_EQ(window->SelectedPolygon(), polygon);

    // A click beside the image that no item takes still picks the polygon under it: none.
    Click(node, Screen({1.0f, 0.5f}) + glm::vec2(40.0f, 0.0f));
    EXPECT_EQ(window->SelectedPolygon(), nullptr);
}

TEST_F(MaskWindowTest, ThePanelAddsChoosesRenamesAndDeletesPolygonsEachChangeOneUndoStep)
{
    ImGuiWindow* panel = EditorPart("/settingsArea");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(PressItem(panel, PanelId("Add polygon")));
    ASSERT_EQ(node->Mask()->polygons.size(), 2u);
    VPolygon* added = node->Mask()->polygons[1];
    EXPECT_EQ(window->SelectedPolygon(), added) << "the new polygon is the one edited";
    const size_t afterAdd = undo->History().size();
    EXPECT_GE(afterAdd, 1u);

    // A left click on a row chooses that polygon and drops the point selection.
    // The list box is a child named by its id.
    char listName[16];
    snprintf(listName, sizeof listName, "/%08X", PanelId("Polygons"));
    ImGuiWindow* list = EditorPart(listName);
    ASSERT_NE(list, nullptr);
    window->selection.ids = {1};
    ASSERT_TRUE(PressItem(list, RowId(list, polygon)));
    EXPECT_EQ(window->SelectedPolygon(), polygon);
    EXPECT_TRUE(window->selection.Empty());

    // A right click chooses the row and opens its menu, whose "Delete" removes it.
    ASSERT_TRUE(PressItem(list, RowId(list, added), 1));
    EXPECT_EQ(window->SelectedPolygon(), added);
    ImGuiWindow* menu = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(menu, nullptr) << "maskPolygon_menu is open";
    // Its "Name" renames the polygon when the field is left, as one step.
    const std::string name = added->Name.Text();
    ASSERT_TRUE(PressItem(menu, ImHashStr("Name", 0, menu->ID)));
    ImGui::GetIO().AddInputCharacter('b');
    Frame();
    Tap(node, UiKey_Enter);
    EXPECT_EQ(std::string(added->Name.Text()), name + "b");
    EXPECT_EQ(undo->History().size(), afterAdd + 1);
    ASSERT_TRUE(PressItem(menu, ImHashStr("Delete", 0, menu->ID)));
    ASSERT_EQ(node->Mask()->polygons.size(), 1u);
    EXPECT_EQ(window->SelectedPolygon(), polygon) << "the first polygon is chosen next";
    EXPECT_EQ(undo->History().size(), afterAdd + 2);

    // The panel's "Delete" removes the chosen one; with none left it is disabled. Its id is
    // read while it stands: the undo below brings back a polygon of that id.
    const uint32_t polygonId = polygon->VXId();
    ASSERT_TRUE(PressItem(panel, PanelId("Delete")));
    EXPECT_TRUE(node->Mask()->polygons.empty());
    EXPECT_EQ(window->SelectedPolygon(), nullptr);
    EXPECT_EQ(undo->History().size(), afterAdd + 3);
    PressItem(panel, PanelId("Delete"));
    EXPECT_EQ(undo->History().size(), afterAdd + 3) << "a disabled Delete does nothing";

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(node->Mask()->polygons.size(), 1u);
    EXPECT_EQ(node->Mask()->polygons[0]->VXId(), polygonId);
}

TEST_F(MaskWindowTest, ARightClickOnTheImageOffersAddPointHereAndFitToFull)
{
    // The pointer's image position is where "Add point here" puts the point.
    auto openMenu = [&](glm::vec2 at) -> ImGuiWindow* {
        MouseTo(Screen(at));
        Frame();
        Button(true, 1);
        Frame();
        Button(false, 1);
        Frame();
        return GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    };
    ImGuiWindow* menu = openMenu({0.5f, 0.1f});
    ASSERT_NE(menu, nullptr) << "polygon_menu is open";
    EXPECT_NEAR(window->lastClick.x, 0.5f, 1e-3f);
    EXPECT_NEAR(window->lastClick.y, 0.1f, 1e-3f);
    ASSERT_TRUE(PressItem(menu, ImHashStr("Add point here", 0, menu->ID)));
    ASSERT_EQ(polygon->Nodes.Size(), 5u);
    EXPECT_NE(std::find(polygon->Nodes.items.begin(), polygon->Nodes.items.end(), window->lastClick),
              polygon->Nodes.items.end());
    EXPECT_EQ(undo->History().size(), 1u);
    Frame();
    EXPECT_TRUE(GImGui->OpenPopupStack.empty()) << "the menu closes";

    menu = openMenu({0.6f, 0.6f});
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(PressItem(menu, ImHashStr("Fit to full", 0, menu->ID)));
    const std::vector<glm::vec2> square = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    EXPECT_EQ(polygon->Nodes.items, square);
}

TEST_F(MaskWindowTest, ANudgeRunningWhenThePolygonIsLeftIsOneUndoStepOfThatPolygon)
{
    Click(node, Screen(Point(0)));
    MouseTo(Screen({0.9f, 0.1f}));
    Frame();
    Key(UiKey_Right, true);
    Frame();
    ASSERT_NEAR(Point(0).x, 0.25f + 1.0f / 400.0f, 1e-6);
    // With the key still held, a click beside the image leaves the polygon.
    Click(node, Screen({1.0f, 0.5f}) + glm::vec2(40.0f, 0.0f));
    ASSERT_EQ(window->SelectedPolygon(), nullptr);
    Key(UiKey_Right, false);
    Frame();
    EXPECT_FALSE(window->nudge.open);
    ASSERT_EQ(undo->History().size(), 1u) << "the nudge of the polygon left is one step";
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Point(0), glm::vec2(0.25f));
}

TEST_F(MaskWindowTest, TheReferenceHelperShowsAtItsOpacityAndTypedOpacitiesKeepWithinZeroToHundred)
{
    PictureNode* helper = Source(MakePicture(40, 30, [](int, int) { return Rgba{1, 0, 0, 1}; }));
    Wire(helper->output, node->helperPin);
    Frame();
    ASSERT_EQ(node->Mask()->helperTexture, helper->output->texture);
    // The draw commands of the last frame that show the helper.
    auto helperDraws = [&] {
        int n = 0;
        const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(helper->output->texture->GetId()));
        ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data && l < data->CmdListsCount; ++l)
            for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
                if (cmd.TextureId == id && cmd.ElemCount > 0) ++n;
        return n;
    };
    EXPECT_GT(helperDraws(), 0) << "at 100 % the helper lies over the image";
    window->overlay = 0.0f;
    Frame();
    EXPECT_EQ(helperDraws(), 0) << "0 % hides it";

    // "Opacity [%]" under the "UI" header, typed into after a Ctrl+click.
    ImGuiWindow* panel = EditorPart("/settingsArea");
    ASSERT_TRUE(PressItem(panel, PanelId("UI")));
    const struct
    {
        const char* typed;
        float stored;
    } cases[] = {{"150", 100.0f}, {"-5", 0.0f}, {"42", 42.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(HoverItem(panel, PanelId("Opacity [%]"), 0.2f));
        Ctrl(true);
        Button(true);
        Frame();
        Button(false);
        Ctrl(false);
        Frame();
        ImGuiIO& io = ImGui::GetIO();
        // The field's text is all selected: the typed text replaces it.
        for (const char* k = c.typed; *k; ++k) io.AddInputCharacter(static_cast<unsigned>(*k));
        Frame();
        Tap(node, UiKey_Enter);
        EXPECT_EQ(window->overlay, c.stored);
    }
    Frame();
    EXPECT_GT(helperDraws(), 0);
}

// The "Edit" section under the polygon list: the chosen polygon's inspector. Each of its edits
// is one undo step and the mask is drawn again with it.
class MaskPolygonPanelTest : public MaskWindowTest
{
protected:
    // The inspector's widgets live under the polygon's address inside the side panel.
    ImGuiID PolygonId(const char* label) const
    {
        ImGuiWindow* panel = EditorPart("/settingsArea");
        const void* key = polygon;
        return ImHashStr(label, 0, ImHashData(&key, sizeof key, ImHashStr(window->uniqueId, 0, panel ? panel->ID : 0)));
    }
    ImGuiWindow* Panel() const { return EditorPart("/settingsArea"); }
    // The mask's grey at a pixel of the 400 x 300 output, y from the top.
    float MaskAt(int x, int y) const { return ReadBack(*node->outputPin->texture).At(x, y)[1]; }
    // A double click turns a drag field into a text field; `text` replaces its value.
    void TypeInto(ImGuiID id, const char* text)
    {
        ASSERT_TRUE(HoverItem(Panel(), id, 0.2f));
        for (int i = 0; i < 2; ++i)
        {
            Button(true);
            Frame();
            Button(false);
            Frame();
        }
        for (const char* k = text; *k; ++k) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*k));
        Frame();
        Tap(node, UiKey_Enter);
    }
};

TEST_F(MaskPolygonPanelTest, EnabledAndSwapAreOneStepEachAndTheMaskFollows)
{
    // The default polygon at 400 x 300 covers x 100..300 and y 75..225 and ramps from white
    // before x = 133 to black after x = 266.
    ASSERT_NEAR(MaskAt(110, 150), 1.0f, 0.02f);
    ASSERT_NEAR(MaskAt(290, 150), 0.0f, 0.02f);
    const struct
    {
        const char* label;
        bool enabled, swap;
        float left, right;  // the mask at (110, 150) and (290, 150) afterwards
    } cases[] = {
        {"Swap black & white", true, true, 0.0f, 1.0f},
        {"Swap black & white", true, false, 1.0f, 0.0f},
        {"Enabled", false, false, 1.0f, 1.0f},
        {"Enabled", true, false, 1.0f, 0.0f},
    };
    size_t steps = undo->History().size();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.label) + (c.enabled ? " enabled" : " disabled") + (c.swap ? " swapped" : ""));
        // The box is at the row's left; a checkbox answers on its box and label only.
        ASSERT_TRUE(HoverItem(Panel(), PolygonId(c.label), 0.05f));
        Button(true);
        Frame();
        Button(false);
        Frame();
        Frame();
        EXPECT_EQ(polygon->Enabled.Value(), c.enabled);
        EXPECT_EQ(polygon->Swap.Value(), c.swap);
        EXPECT_EQ(undo->History().size(), ++steps);
        EXPECT_NEAR(MaskAt(110, 150), c.left, 0.02f);
        EXPECT_NEAR(MaskAt(290, 150), c.right, 0.02f);
        EXPECT_NEAR(MaskAt(20, 20), 1.0f, 0.02f) << "outside the polygon the mask stays white";
    }
    // Undo takes the last switch back and the mask follows it.
    ASSERT_TRUE(undo->Undo());
    Frame();
    EXPECT_FALSE(polygon->Enabled.Value());
    EXPECT_NEAR(MaskAt(290, 150), 1.0f, 0.02f);
}

TEST_F(MaskPolygonPanelTest, TheTypeComboMakesTheRampUniformAndOpacityIsTypedOrDraggedAsOneStep)
{
    size_t steps = undo->History().size();
    ASSERT_TRUE(PressItem(Panel(), PolygonId("Type##gradient")));
    ImGuiWindow* combo = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(combo, nullptr) << "the combo lists the gradient types";
    ASSERT_TRUE(PressItem(combo, ImHashStr("Uniform", 0, combo->ID)));
    Frame();
    EXPECT_EQ(polygon->Type.Value(), GradientType_Uniform);
    EXPECT_EQ(undo->History().size(), ++steps);
    EXPECT_NEAR(MaskAt(110, 150), 0.5f, 0.02f) << "a uniform polygon is its opacity throughout";
    EXPECT_NEAR(MaskAt(290, 150), 0.5f, 0.02f);
    EXPECT_FALSE(HoverItem(Panel(), PolygonId("Swap black & white"))) << "a uniform polygon has nothing to swap";

    // Typed opacities are held to 0..1; each is one step.
    const struct
    {
        const char* typed;
        float stored;
    } cases[] = {{"0.25", 0.25f}, {"1.7", 1.0f}, {"-3", 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        TypeInto(PolygonId("Opacity"), c.typed);
        Frame();
        EXPECT_FLOAT_EQ(polygon->Opacity.Value(), c.stored);
        EXPECT_EQ(undo->History().size(), ++steps);
        EXPECT_NEAR(MaskAt(200, 150), c.stored, 0.02f);
    }

    // A drag changes the value as it goes and is recorded once, when it ends.
    ASSERT_TRUE(HoverItem(Panel(), PolygonId("Opacity"), 0.2f));
    const glm::vec2 from(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y);
    Button(true);
    Frame();
    for (int i = 1; i <= 4; ++i)
    {
        MouseTo(from + glm::vec2(10.0f * static_cast<float>(i), 0.0f));
        Frame();
    }
    const float dragged = polygon->Opacity.Value();
    EXPECT_GT(dragged, 0.0f);
    EXPECT_LE(dragged, 1.0f);
    EXPECT_EQ(undo->History().size(), steps) << "nothing is recorded while the drag goes on";
    Button(false);
    Frame();
    Frame();
    EXPECT_EQ(undo->History().size(), ++steps);
    EXPECT_NEAR(MaskAt(200, 150), dragged, 0.02f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(polygon->Opacity.Value(), 0.0f) << "undo goes back to before the drag";

    // Back to a ramp through the same combo.
    ASSERT_TRUE(PressItem(Panel(), PolygonId("Type##gradient")));
    combo = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(PressItem(combo, ImHashStr("Radial", 0, combo->ID)));
    Frame();
    EXPECT_EQ(polygon->Type.Value(), GradientType_Radial);
    EXPECT_FALSE(HoverItem(Panel(), PolygonId("Opacity"))) << "only a uniform polygon shows its opacity";
}

TEST_F(MaskPolygonPanelTest, TheNameIsCommittedWhenTheFieldIsLeftAndTheTextureShowsThePolygonsMask)
{
    const size_t steps = undo->History().size();
    const std::string name = polygon->Name.Text();
    ASSERT_TRUE(PressItem(Panel(), PolygonId("Name")));
    ImGui::GetIO().AddInputCharacter('z');
    Frame();
    EXPECT_EQ(undo->History().size(), steps) << "nothing is recorded while the name is typed";
    Tap(node, UiKey_Enter);
    EXPECT_EQ(std::string(polygon->Name.Text()), name + "z");
    EXPECT_EQ(undo->History().size(), steps + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(std::string(polygon->Name.Text()), name);

    // The "Texture" section shows the polygon's own mask.
    ASSERT_NE(polygon->maskFbo, nullptr);
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(polygon->maskFbo->GetColourTexture()));
    Frame();
    int draws = 0;
    ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer)
            if (cmd.TextureId == id && cmd.ElemCount > 0) ++draws;
    EXPECT_GT(draws, 0);
}

// An edit of the selected polygon under way when the mask goes (the node bypassed) still ends
// as its own undo step: a run of arrow steps, a point drag, a drag of the whole polygon and a
// drag of a gradient handle. Nothing is left open for a later edit to take into its own step.
TEST_F(MaskWindowTest, AnEditCutShortByTheMaskGoingIsStillItsOwnUndoStep)
{
    enum Cut { MidRun, MidPointDrag, MidMoveDrag, MidGradientDrag };
    for (Cut cut : {MidRun, MidPointDrag, MidMoveDrag, MidGradientDrag})
    {
        SCOPED_TRACE(cut);
        node->Passthrough.SetSilently(false);
        Frame();
        Frame();
        ASSERT_GT(window->ImageSize().x, 0.0f);
        Click(node, Screen(Point(0)));
        ASSERT_EQ(window->selection.ids, std::vector<int32_t>{0});
        undo->ClearHistory();
        const std::vector<glm::vec2> points = polygon->Nodes.items;
        const glm::vec2 start = polygon->GradientStart.Value(), end = polygon->GradientEnd.Value();
        if (cut == MidRun)
        {
            MouseTo(Screen({0.9f, 0.1f}));
            Frame();
            Key(UiKey_Right, true);
            Frame();
            ASSERT_TRUE(window->nudge.open);
        }
        else
        {
            const glm::vec2 from = cut == MidPointDrag  ? Screen(Point(0))
                                   : cut == MidMoveDrag ? Screen(Point(0)) - glm::vec2(24.0f) + glm::vec2(10.0f)
                                                        : Screen(end);
            MouseTo(from);
            Frame();
            Button(true);
            Frame();
            MouseTo(from + glm::vec2(20.0f, 12.0f));
            Frame();
            Frame();
        }
        ASSERT_TRUE(polygon->Nodes.items != points || polygon->GradientEnd.Value() != end);
        node->Passthrough.SetSilently(true);
        node->RefreshStatus();
        Frame();
        ASSERT_EQ(window->ImageSize(), glm::vec2(0.0f));
        Key(UiKey_Right, false);
        Button(false);
        Frame();
        Frame();
        EXPECT_FALSE(window->nudge.open) << "the run ends";
        EXPECT_FALSE(polygon->Nodes.HasOpenBatch()) << "no batch is left open";
        EXPECT_EQ(undo->History().size(), 1u) << "what was moved is one undo step";
        const std::vector<glm::vec2> moved = polygon->Nodes.items;
        const glm::vec2 movedStart = polygon->GradientStart.Value(), movedEnd = polygon->GradientEnd.Value();
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(polygon->Nodes.items, points) << "and undo takes it back";
        EXPECT_EQ(polygon->GradientStart.Value(), start);
        EXPECT_EQ(polygon->GradientEnd.Value(), end);
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(polygon->Nodes.items, moved);
        EXPECT_EQ(polygon->GradientStart.Value(), movedStart);
        EXPECT_EQ(polygon->GradientEnd.Value(), movedEnd);
        ASSERT_TRUE(undo->Undo());
    }
}

TEST_F(MaskWindowTest, AnUndoneDeletionPutsThePolygonBackAtItsPlace)
{
    // Two polygons over the middle, a third aside: the later of the two lies on top.
    window->AddPolygon();
    window->AddPolygon();
    MaskBase& mask = *node->Mask();
    ASSERT_EQ(mask.polygons.size(), 3u);
    const std::vector<glm::vec2> square = {{0.3f, 0.3f}, {0.7f, 0.3f}, {0.7f, 0.7f}, {0.3f, 0.7f}};
    mask.polygons[0]->Nodes.items = square;
    mask.polygons[1]->Nodes.items = square;
    mask.polygons[2]->Nodes.items = {{0.8f, 0.8f}, {0.95f, 0.8f}, {0.95f, 0.95f}, {0.8f, 0.95f}};
    for (VPolygon* p : mask.polygons) p->meshDirty = true;
    std::vector<uint32_t> ids;
    for (VPolygon* p : mask.polygons) ids.push_back(p->VXId());
    undo->ClearHistory();

    // The panel's "Delete" takes the first away; its undo brings it back.
    window->SelectPolygon(mask.polygons[0]);
    Frame();
    ImGuiWindow* panel = EditorPart("/settingsArea");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(PressItem(panel, PanelId("Delete")));
    ASSERT_EQ(mask.polygons.size(), 2u);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(mask.polygons.size(), 3u);
    std::vector<uint32_t> after;
    for (VPolygon* p : mask.polygons) after.push_back(p->VXId());
    EXPECT_EQ(after, ids) << "the polygon is back at its place in the list";

    // The save keeps that order.
    const std::string json = vxtest::ObjectRecordText(*node);
    size_t at = 0;
    for (uint32_t id : ids)
    {
        const size_t found = json.find("\"VXId\": " + std::to_string(id) + ",", at);
        ASSERT_NE(found, std::string::npos) << "polygon " << id << " after the one before it: " << json;
        at = found;
    }

    // A click where the two overlap still picks the one on top.
    window->SelectPolygon(nullptr);
    Frame();
    Click(node, Screen({0.5f, 0.5f}));
    ASSERT_NE(window->SelectedPolygon(), nullptr);
    EXPECT_EQ(window->SelectedPolygon()->VXId(), ids[1]);
}
