// The fixture editor driven with real Dear ImGui frames and synthetic mouse and key input: the
// grid and circle layouts, smart and manual connection with their exact orders, selecting,
// dragging, nudging, deleting and adding pixels, and "Save" writing a file that reads back as
// the edited model. One test renders the window offscreen and keeps the picture.
#include "dmx/FixtureEditor.h"
#include "dmx/FixtureFile.h"
#include "dmx/FixtureLibrary.h"

#include "core/util/LogCapture.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/KeyCodes.h"
#include "platform_app/WindowImagePng.h"
#include "support/CommandOutput.h"
#include "support/ImGuiOffscreen.h"
#include "support/TestFolders.h"
#include "ui/KeyboardState.h"
#include "ui/TooltipText.h"
#include "ui/TwoScreenWorkspace.h"
#include "ui/Tooltips.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"
#include "ui/windows/VScrollableNodesWindow.h"
#include "ui/workspace/WorkspaceManager.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>
#include <imgui_internal.h>

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace
{
class FixtureEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateHeadlessUiContext();
        // A tall display: the window opens at three quarters of it, so the whole side panel shows.
        ImGui::GetIO().DisplaySize = ImVec2(1600, 2000);
        editor = std::make_unique<FixtureEditor>();
        editor->open = true;
        IsControlDown = IsShiftDown = false;
    }
    void TearDown() override
    {
        editor.reset();
        ClearFixtureTemplates();
        ImGui::DestroyContext();
        IsControlDown = IsShiftDown = false;
    }

    void Frame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        editor->DrawWindow();
        // As the program's frame ends: a rubber band ends with the frame the button is up in.
        ReleaseSelectionDragWhenButtonUp();
        ImGui::Render();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    void MouseTo(glm::vec2 p)
    {
        ImGui::GetIO().MousePos = ImVec2(p.x, p.y);
        Frame();
    }
    void Button(int button, bool down)
    {
        ImGui::GetIO().MouseDown[button] = down;
        Frame();
    }
    void Click(glm::vec2 p, int button = 0)
    {
        MouseTo(p);
        Button(button, true);
        Button(button, false);
    }
    void Press(int key)
    {
        ImGui::GetIO().KeysDown[key] = true;
        Frame();
        ImGui::GetIO().KeysDown[key] = false;
        Frame();
    }
    // A drag in small steps, so that every frame sees part of the movement.
    void Drag(glm::vec2 from, glm::vec2 by, int steps = 8)
    {
        MouseTo(from);
        Button(0, true);
        for (int i = 1; i <= steps; ++i) MouseTo(from + by * (static_cast<float>(i) / steps));
        Button(0, false);
    }

    static ImGuiWindow* TopPopup()
    {
        ImGuiContext& g = *GImGui;
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }
    static ImGuiWindow* WindowNamed(const char* part)
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name).find(part) != std::string::npos) return w;
        return nullptr;
    }
    // Moves the pointer over the window until the item with this id is hovered.
    bool Hover(ImGuiWindow* window, ImGuiID id, glm::vec2& at)
    {
        if (!window) return false;
        const ImRect rect = window->Rect();
        for (float x = rect.Min.x + 24.0f; x < rect.Max.x; x += 48.0f)
            for (float y = rect.Min.y + 1.0f; y < rect.Max.y; y += 2.0f)
            {
                at = glm::vec2(x, y);
                MouseTo(at);
                if (GImGui->HoveredId == id) return true;
            }
        return false;
    }
    // A click on the settings panel's item of that label.
    void ClickSettingsItem(const char* label)
    {
        ImGuiWindow* panel = WindowNamed("settingsArea");
        ASSERT_NE(panel, nullptr);
        glm::vec2 at;
        ASSERT_TRUE(Hover(panel, ImHashStr(label, 0, panel->ID), at));
        Button(0, true);
        Button(0, false);
    }
    // The entry of the topmost popup with this label: hovered (a submenu opens so), clicked.
    bool Choose(const char* label, bool click = true)
    {
        Frames(2);  // a popup takes its size in the frames after it opens
        ImGuiWindow* popup = TopPopup();
        if (!popup) return false;
        glm::vec2 at;
        if (!Hover(popup, ImHashStr(label, 0, popup->ID), at)) return false;
        if (click)
        {
            Button(0, true);
            Button(0, false);
        }
        return true;
    }
    // A right click at p and then the menu path.
    bool FromMenu(glm::vec2 p, std::initializer_list<const char*> path)
    {
        Click(p, 1);
        std::size_t i = 0;
        for (const char* label : path)
            if (!Choose(label, ++i == path.size())) return false;
        return true;
    }
    // A button of the side panel, found full width down its middle.
    bool PanelButton(const char* label)
    {
        ImGuiWindow* panel = WindowNamed("settingsArea");
        if (!panel) return false;
        const ImGuiID id = ImHashStr(label, 0, panel->ID);
        const ImRect rect = panel->Rect();
        for (float y = rect.Min.y + 1.0f; y < rect.Max.y; y += 2.0f)
        {
            MouseTo(glm::vec2(rect.GetCenter().x, y));
            if (GImGui->HoveredId == id)
            {
                Button(0, true);
                Button(0, false);
                return true;
            }
        }
        return false;
    }

    // The model opened in the editor and taken out by the panel's "Delete" and the dialog's "Yes".
    void DeleteTemplate(FixtureModel* m)
    {
        editor->EditFixtureModel(m);
        Frames(2);
        ASSERT_TRUE(PanelButton("Delete##templates"));
        Frames(2);
        ImGuiWindow* dialog = WindowNamed("active_dialog");
        ASSERT_NE(dialog, nullptr);
        glm::vec2 at;
        ASSERT_TRUE(Hover(dialog, ImHashStr("Yes", 0, dialog->ID), at));
        Button(0, true);
        Button(0, false);
        Frames(2);
    }

    // Clicks the item with this id found along one line of the window.
    bool ClickAlongRow(ImGuiWindow* window, ImGuiID id, float y)
    {
        const ImRect rect = window->Rect();
        for (float x = rect.Min.x + 1.0f; x < rect.Max.x; x += 3.0f)
        {
            MouseTo(glm::vec2(x, y));
            if (GImGui->HoveredId == id)
            {
                Button(0, true);
                Button(0, false);
                return true;
            }
        }
        return false;
    }

    // A model of the editor's own for the test, opened in the editor.
    FixtureModel& Edit(FixtureShape shape, int rows, int columns)
    {
        model = std::make_unique<FixtureModel>();
        model->shape = shape;
        model->rows = rows;
        model->columns = columns;
        editor->EditFixtureModel(model.get());
        if (shape == FixtureShape_Grid) editor->RebuildFixtureGrid(rows, columns);
        if (shape == FixtureShape_Circle) editor->RebuildFixtureCircle(rows, columns);
        Frames(2);
        return *model;
    }
    FixtureModel& CustomModel(std::initializer_list<glm::vec2> positions, float width = 100.0f, float height = 100.0f)
    {
        FixtureModel& m = Edit(FixtureShape_Custom, 0, 0);
        m.width = width;
        m.height = height;
        for (glm::vec2 p : positions) editor->AddFixturePixel(p);
        Frames(2);
        return m;
    }
    glm::vec2 PanelCentre() const { return editor->PanelTopLeft() + editor->PanelSize() * 0.5f; }
    glm::vec2 Pixel(int i) const { return editor->PixelOnScreen(i); }
    static std::vector<int32_t> OrderIndices(const FixtureModel& m)
    {
        std::vector<int32_t> out;
        for (const FixturePixel& p : m.pixels) out.push_back(p.orderIndex);
        return out;
    }

    vxtest::ScopedAppFolders folders;
    vxtest::LogCapture log;
    std::unique_ptr<FixtureEditor> editor;
    std::unique_ptr<FixtureModel> model;
    std::vector<const FixtureModel*> marked;
};

using Order = std::vector<int32_t>;
}  // namespace

// The layouts "Rebuild grid" and "Rebuild circle" make: rows from the top, columns from the
// left; rings from the outside in, each from the top clockwise in whole degrees, the centre last.
TEST_F(FixtureEditorTest, GridAndCircleLayouts)
{
    FixtureModel& m = Edit(FixtureShape_Grid, 2, 3);
    ASSERT_EQ(m.pixels.size(), 6u);
    const float xs[] = {-1.0f / 3.0f, 0.0f, 1.0f / 3.0f};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(m.pixels[i].x, xs[i % 3], 1e-6f) << i;
        EXPECT_NEAR(m.pixels[i].y, i < 3 ? -0.25f : 0.25f, 1e-6f) << i;
        EXPECT_EQ(m.pixels[i].id, i);
        EXPECT_EQ(m.pixels[i].orderIndex, -1);
    }

    editor->RebuildFixtureCircle(2, 4);
    ASSERT_EQ(m.pixels.size(), 9u);
    const glm::vec2 ring0[] = {{0.0f, -0.45f}, {0.45f, 0.0f}, {0.0f, 0.45f}, {-0.45f, 0.0f}};
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_NEAR(m.pixels[j].x, ring0[j].x, 1e-6f) << j;
        EXPECT_NEAR(m.pixels[j].y, ring0[j].y, 1e-6f) << j;
        EXPECT_NEAR(std::hypot(m.pixels[4 + j].x, m.pixels[4 + j].y), 0.2f, 1e-6f) << j;
    }
    EXPECT_EQ(m.pixels[8].x, 0.0f);
    EXPECT_EQ(m.pixels[8].y, 0.0f);
    EXPECT_EQ(m.pixels[8].id, 8);

    // Seven to a ring: 0, 51, 102, 154, 205, 257 and 308 degrees.
    editor->RebuildFixtureCircle(1, 7);
    const int degrees[] = {0, 51, 102, 154, 205, 257, 308};
    for (int j = 0; j < 7; ++j)
    {
        const double a = degrees[j] * 3.14159265358979323846 / 180.0;
        EXPECT_NEAR(m.pixels[j].x, 0.45 * std::sin(a), 1e-6) << j;
        EXPECT_NEAR(m.pixels[j].y, -0.45 * std::cos(a), 1e-6) << j;
    }
    // Zero rings still give the centre; counts beyond 1024 pixels are cut.
    editor->RebuildFixtureCircle(0, 5);
    EXPECT_EQ(m.pixels.size(), 1u);
    editor->RebuildFixtureGrid(4000, 4000);
    EXPECT_LE(m.pixels.size(), 1024u);
}

// "Smart connect" from the context menu gives each entry's exact order, state 4 and a line
// point per pixel; the first pixel in DMX order is drawn as a square.
TEST_F(FixtureEditorTest, SmartConnectionsGiveTheirExactOrders)
{
    struct Case
    {
        FixtureShape shape;
        int rows, columns;
        const char* entry;
        Order order;
    };
    const Case cases[] = {
        {FixtureShape_Grid, 2, 3, "R->D->L->D", {0, 1, 2, 5, 4, 3}},
        {FixtureShape_Grid, 2, 3, "L->D->R->D", {2, 1, 0, 3, 4, 5}},
        {FixtureShape_Grid, 2, 3, "R->DL", {0, 1, 2, 3, 4, 5}},
        {FixtureShape_Grid, 2, 3, "L->DR", {2, 1, 0, 5, 4, 3}},
        {FixtureShape_Grid, 3, 2, "R->D->L->D", {0, 1, 3, 2, 4, 5}},
        {FixtureShape_Circle, 1, 4, "Counterclockwise", {0, 3, 2, 1, 4}},
        {FixtureShape_Circle, 2, 3, "Counterclockwise", {0, 2, 1, 3, 5, 4, 6}},
        {FixtureShape_Circle, 1, 4, "Clockwise", {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        FixtureModel& m = Edit(c.shape, c.rows, c.columns);
        ASSERT_TRUE(FromMenu(PanelCentre() + glm::vec2(3.0f, 7.0f), {"Smart connect", c.entry})) << c.entry;
        Frames(2);
        EXPECT_EQ(m.dmxOrder, c.order) << c.entry;
        EXPECT_EQ(m.connectState, FixtureConnect_All) << c.entry;
        EXPECT_EQ(editor->ConnectionLine().size(), c.order.size()) << c.entry;
        for (std::size_t k = 0; k < c.order.size(); ++k)
        {
            EXPECT_EQ(m.pixels[c.order[k]].orderIndex, static_cast<int32_t>(k)) << c.entry;
            EXPECT_TRUE(m.pixels[c.order[k]].connected);
            // The line runs through the pixels in DMX order.
            EXPECT_EQ(editor->ConnectionLine()[k], Pixel(c.order[k])) << c.entry << " " << k;
        }
    }
    // Snake order on 2 x 3: pixel 5 comes fourth; six RGB pixels take 18 channels.
    FixtureModel& m = Edit(FixtureShape_Grid, 2, 3);
    editor->SmartConnect(FixtureSmartOrder::SnakeFromLeft);
    EXPECT_EQ(m.pixels[5].orderIndex, 3);
    EXPECT_EQ(m.GetChannelCount(), 18);
    // A pixel list that is not the layout's gets no smart order.
    editor->AddFixturePixel(glm::vec2(0.1f, 0.1f));
    EXPECT_FALSE(editor->SmartConnect(FixtureSmartOrder::RowsFromLeft));
    EXPECT_EQ(m.connectState, FixtureConnect_Stopped);
}

// Manual connection: clicks on unconnected pixels append them, a rubber band follows the
// pointer, Escape stops, "Continue" goes on, the last pixel ends in state 4, Backspace takes
// pixels off again.
TEST_F(FixtureEditorTest, ManualConnectionFollowsItsStateMachine)
{
    FixtureModel& m = Edit(FixtureShape_Grid, 2, 2);
    ASSERT_TRUE(FromMenu(PanelCentre(), {"Manual connect", "Start"}));
    EXPECT_EQ(m.connectState, FixtureConnect_Connecting);
    Click(Pixel(3));
    Click(Pixel(1));
    Click(Pixel(1));  // already connected: nothing
    EXPECT_EQ(m.dmxOrder, (Order{3, 1}));
    EXPECT_EQ(OrderIndices(m), (Order{-1, 1, -1, 0}));
    const glm::vec2 away = glm::floor(PanelCentre() + glm::vec2(11.0f, 13.0f));  // the library floors the pointer
    MouseTo(away);
    ASSERT_EQ(editor->ConnectionLine().size(), 3u);
    EXPECT_EQ(editor->ConnectionLine()[0], Pixel(3));
    EXPECT_EQ(editor->ConnectionLine()[2], away);  // the rubber band's end

    Press(UiKey_Escape);
    EXPECT_EQ(m.connectState, FixtureConnect_Stopped);
    EXPECT_EQ(editor->ConnectionLine().size(), 2u);
    Press(KeyCode_Backspace);
    EXPECT_EQ(m.dmxOrder, (Order{3}));
    EXPECT_EQ(m.connectState, FixtureConnect_Stopped);

    ASSERT_TRUE(FromMenu(PanelCentre(), {"Manual connect", "Continue"}));
    EXPECT_EQ(m.connectState, FixtureConnect_Connecting);
    for (int p : {0, 2, 1}) Click(Pixel(p));
    EXPECT_EQ(m.dmxOrder, (Order{3, 0, 2, 1}));
    EXPECT_EQ(m.connectState, FixtureConnect_All);
    EXPECT_EQ(editor->ConnectionLine().size(), 4u);
    EXPECT_EQ(m.GetChannelCount(), 12);

    // From 4, Backspace leaves 1; emptied, 3.
    Press(KeyCode_Backspace);
    EXPECT_EQ(m.connectState, FixtureConnect_Stopped);
    for (int i = 0; i < 3; ++i) Press(KeyCode_Backspace);
    EXPECT_TRUE(m.dmxOrder.empty());
    EXPECT_EQ(m.connectState, FixtureConnect_Nothing);
    EXPECT_TRUE(editor->ConnectionLine().empty());

    // Backspace while connecting with one pixel connected: back to 3 with an empty line.
    ASSERT_TRUE(FromMenu(PanelCentre(), {"Manual connect", "Start"}));
    Click(Pixel(2));
    EXPECT_EQ(editor->ConnectionLine().size(), 2u);
    Press(KeyCode_Backspace);
    EXPECT_EQ(m.connectState, FixtureConnect_Nothing);
    EXPECT_TRUE(editor->ConnectionLine().empty());
    EXPECT_TRUE(m.dmxOrder.empty());
    EXPECT_FALSE(m.pixels[2].connected);

    // "Disconnect" clears whatever was connected.
    editor->SmartConnect(FixtureSmartOrder::RowsFromLeft);
    ASSERT_TRUE(FromMenu(PanelCentre(), {"Manual connect", "Disconnect"}));
    EXPECT_TRUE(m.dmxOrder.empty());
    EXPECT_EQ(m.connectState, FixtureConnect_Nothing);
}

// Changed counts wait for "Rebuild grid": the menu offers no connection until then; the button
// builds the new layout and clears the old connections.
TEST_F(FixtureEditorTest, RebuildGridFromThePanel)
{
    FixtureModel& m = Edit(FixtureShape_Grid, 4, 4);
    editor->SmartConnect(FixtureSmartOrder::RowsFromLeft);
    m.rows = 2;
    m.columns = 3;
    editor->needsRebuild = true;
    Click(PanelCentre(), 1);
    Frames(2);
    ASSERT_NE(TopPopup(), nullptr);
    glm::vec2 at;
    EXPECT_FALSE(Hover(TopPopup(), ImHashStr("Manual connect", 0, TopPopup()->ID), at));
    Press(UiKey_Escape);
    EXPECT_EQ(TopPopup(), nullptr);

    ASSERT_TRUE(PanelButton("Rebuild grid"));
    EXPECT_FALSE(editor->needsRebuild);
    EXPECT_EQ(m.pixels.size(), 6u);
    EXPECT_TRUE(m.dmxOrder.empty());
    EXPECT_EQ(m.connectState, FixtureConnect_Nothing);
    EXPECT_TRUE(editor->ConnectionLine().empty());
    ASSERT_TRUE(FromMenu(PanelCentre(), {"Smart connect", "R->D->L->D"}));
    EXPECT_EQ(m.dmxOrder, (Order{0, 1, 2, 5, 4, 3}));
}

// Rows or columns changed and not rebuilt yet: the context menu only says what to rebuild,
// "grid" for a grid and "circle" for a circle, and offers no connection until then.
TEST_F(FixtureEditorTest, TheMenuAsksForTheRebuildItsArrangementNeedsFirst)
{
    const struct
    {
        FixtureShape shape;
        const char* text;  // the letters drawn, without the blanks
    } cases[] = {{FixtureShape_Grid, "Pleaserebuildgridfirst"}, {FixtureShape_Circle, "Pleaserebuildcirclefirst"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        FixtureModel& m = Edit(c.shape, 2, 3);
        m.rows = 3;
        editor->needsRebuild = true;
        Click(PanelCentre(), 1);
        Frames(2);
        ASSERT_NE(TopPopup(), nullptr);
        const std::string letters = LettersOfTopPopup();
        EXPECT_NE(letters.find(c.text), std::string::npos) << letters;
        EXPECT_EQ(letters.find("Manualconnect"), std::string::npos) << letters;
        EXPECT_EQ(letters.find("Smartconnect"), std::string::npos) << letters;
        EXPECT_NE(letters.find("Returnhome"), std::string::npos) << letters;
        Press(UiKey_Escape);
        EXPECT_EQ(TopPopup(), nullptr);
    }
}

// Selecting, dragging and nudging on a custom arrangement: a click selects one pixel, Ctrl adds,
// a drag moves the selection by screen pixels over the panel's size, the panel's edge stops
// the whole selection, arrows move by 1, 10 with Ctrl and 100 with Shift.
TEST_F(FixtureEditorTest, DraggingAndNudgingMoveTheSelectionTogether)
{
    // Twice as wide as high: horizontal and vertical moves scale differently.
    FixtureModel& m = CustomModel({{-0.2f, 0.0f}, {0.1f, 0.0f}, {0.3f, 0.3f}}, 200.0f, 100.0f);
    const glm::vec2 size = editor->PanelSize();
    ASSERT_NEAR(size.x, 2.0f * size.y, 0.01f);

    Click(Pixel(0));
    EXPECT_EQ(editor->PixelSelection(), (Order{0}));
    IsControlDown = true;
    Click(Pixel(1));
    IsControlDown = false;
    EXPECT_EQ(editor->PixelSelection(), (Order{0, 1}));

    // A vertical drag of 20 screen pixels on a selected pixel moves both by 20 / panel height.
    Drag(Pixel(1), glm::vec2(0.0f, 20.0f));
    EXPECT_NEAR(m.pixels[0].y, 20.0f / size.y, 1e-4f);
    EXPECT_NEAR(m.pixels[1].y, 20.0f / size.y, 1e-4f);
    EXPECT_NEAR(m.pixels[0].x, -0.2f, 1e-4f);
    EXPECT_EQ(m.pixels[2].y, 0.3f);  // not selected

    // Dragged far to the right, the selection stops at the edge with its spacing kept.
    Drag(Pixel(0), glm::vec2(size.x, 0.0f));
    EXPECT_NEAR(m.pixels[1].x, 0.5f, 1e-5f);
    EXPECT_NEAR(m.pixels[1].x - m.pixels[0].x, 0.3f, 1e-4f);

    // Arrow keys while the pointer is over the canvas: 1, then 10 with Ctrl, then 100 with Shift.
    MouseTo(PanelCentre() + glm::vec2(0.0f, -size.y * 0.45f));
    const float y0 = m.pixels[0].y;
    Press(UiKey_Up);
    EXPECT_NEAR(m.pixels[0].y, y0 - 1.0f / size.y, 1e-5f);
    IsControlDown = true;
    Press(UiKey_Down);
    IsControlDown = false;
    EXPECT_NEAR(m.pixels[0].y, y0 + 9.0f / size.y, 1e-5f);
    IsShiftDown = true;
    Press(UiKey_Left);
    IsShiftDown = false;
    EXPECT_NEAR(m.pixels[1].x, 0.5f - 100.0f / size.x, 1e-4f);
    EXPECT_NEAR(m.pixels[1].x - m.pixels[0].x, 0.3f, 1e-4f);

    // A rubber band from empty canvas leaves the selected pixels where they are; the click that
    // starts it empties the selection, and the band selects what it encloses.
    const std::vector<FixturePixel> before = m.pixels;
    Drag(Pixel(2) + glm::vec2(-30.0f, -30.0f), glm::vec2(60.0f, 60.0f));
    EXPECT_EQ(editor->PixelSelection(), (Order{2}));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m.pixels[i].x, before[i].x) << i;
        EXPECT_EQ(m.pixels[i].y, before[i].y) << i;
    }
}

// A rubber band adds the pixels it encloses to the selection, one dragged with Ctrl takes them
// out again, and a click on empty canvas empties it; only a custom arrangement selects.
TEST_F(FixtureEditorTest, RubberBandsAddAndCtrlBandsRemoveOnlyInACustomArrangement)
{
    FixtureModel& m = CustomModel({{-0.3f, -0.3f}, {0.3f, -0.3f}, {0.0f, 0.3f}});
    const glm::vec2 size = editor->PanelSize();
    const glm::vec2 corner = editor->PanelTopLeft() + glm::vec2(2.0f, 2.0f);
    Drag(corner, size - glm::vec2(4.0f, 4.0f));
    Order all = editor->PixelSelection();
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (Order{0, 1, 2}));

    // Ctrl and a band round pixel 2 only.
    IsControlDown = true;
    Drag(Pixel(2) - glm::vec2(20.0f, 20.0f), glm::vec2(40.0f, 40.0f));
    IsControlDown = false;
    Order left = editor->PixelSelection();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (Order{0, 1}));

    // A click on empty canvas.
    Click(PanelCentre());
    EXPECT_TRUE(editor->PixelSelection().empty());

    // A grid selects nothing, by band or otherwise.
    m.shape = FixtureShape_Grid;
    Drag(corner, size - glm::vec2(4.0f, 4.0f));
    EXPECT_TRUE(editor->PixelSelection().empty());
}

// Delete removes the hovered pixel (or the selection); ids are renumbered and the DMX order
// keeps naming the same pixels.
TEST_F(FixtureEditorTest, DeletingPixelsRenumbersAndKeepsTheOrder)
{
    FixtureModel& m = CustomModel({{-0.3f, 0.0f}, {-0.1f, 0.0f}, {0.1f, 0.0f}, {0.3f, 0.0f}});
    ASSERT_TRUE(FromMenu(PanelCentre() + glm::vec2(0.0f, 30.0f), {"Manual connect", "Start"}));
    for (int p = 0; p < 4; ++p) Click(Pixel(p));
    ASSERT_EQ(m.connectState, FixtureConnect_All);
    editor->ClearPixelSelection();
    MouseTo(Pixel(2));
    Press(KeyCode_Delete);
    ASSERT_EQ(m.pixels.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.pixels[i].id, i);
    EXPECT_EQ(m.dmxOrder, (Order{0, 1, 2}));
    EXPECT_EQ(m.connectState, FixtureConnect_All);
    EXPECT_NEAR(m.pixels[2].x, 0.3f, 1e-6f);
    EXPECT_EQ(editor->ConnectionLine().size(), 3u);

    // A selection goes at once; the order renumbers to the remaining pixel.
    Click(Pixel(0));
    IsControlDown = true;
    Click(Pixel(2));
    IsControlDown = false;
    Press(KeyCode_Delete);
    ASSERT_EQ(m.pixels.size(), 1u);
    EXPECT_EQ(m.dmxOrder, (Order{0}));
    EXPECT_EQ(m.pixels[0].orderIndex, 0);
    EXPECT_NEAR(m.pixels[0].x, -0.1f, 1e-6f);
    EXPECT_TRUE(editor->PixelSelection().empty());

    // Deleting an unconnected pixel of a partly connected fixture keeps the others' order.
    FixtureModel& n = CustomModel({{-0.3f, 0.0f}, {-0.1f, 0.0f}, {0.1f, 0.0f}});
    n.dmxOrder = {2, 0};
    editor->EditFixtureModel(&n);
    Frames(2);
    EXPECT_EQ(n.connectState, FixtureConnect_Stopped);
    ASSERT_TRUE(FromMenu(Pixel(1), {"Delete pixel"}));
    EXPECT_EQ(n.dmxOrder, (Order{1, 0}));
    EXPECT_EQ(OrderIndices(n), (Order{1, 0}));
    EXPECT_EQ(n.connectState, FixtureConnect_All);

    // "Delete all pixels" empties everything.
    ASSERT_TRUE(FromMenu(PanelCentre() + glm::vec2(0.0f, 30.0f), {"Delete all pixels"}));
    EXPECT_TRUE(n.pixels.empty());
    EXPECT_TRUE(n.dmxOrder.empty());
    EXPECT_EQ(n.connectState, FixtureConnect_Nothing);
}

// A double click on the panel of a custom arrangement adds a pixel there; a model with every
// pixel connected is then only partly connected. Outside the panel nothing is added.
TEST_F(FixtureEditorTest, DoubleClickAddsAPixelWhereClicked)
{
    FixtureModel& m = CustomModel({{0.0f, 0.0f}});
    editor->SmartConnect(FixtureSmartOrder::Clockwise);  // not a circle: refused
    m.dmxOrder = {0};
    editor->EditFixtureModel(&m);
    ASSERT_EQ(m.connectState, FixtureConnect_All);
    Frames(2);
    const glm::vec2 at = editor->PanelTopLeft() + editor->PanelSize() * glm::vec2(0.25f, 0.75f);
    Click(at);
    Click(at);
    ASSERT_EQ(m.pixels.size(), 2u);
    EXPECT_NEAR(m.pixels[1].x, -0.25f, 0.01f);
    EXPECT_NEAR(m.pixels[1].y, 0.25f, 0.01f);
    EXPECT_EQ(m.pixels[1].id, 1);
    EXPECT_EQ(m.connectState, FixtureConnect_Stopped);
    const glm::vec2 outside = editor->PanelTopLeft() + editor->PanelSize() + glm::vec2(40.0f, 40.0f);
    Click(outside);
    Click(outside);
    EXPECT_EQ(m.pixels.size(), 2u);
}

// A fixture file holds at most 65,536 pixels: the editor adds none past that, by double click
// or from the menu, and says so, so that the model it saves is one that reads back.
TEST_F(FixtureEditorTest, NoPixelIsAddedPastWhatAFixtureFileHolds)
{
    // The program's OpenGL renderer draws lists past 65,536 vertices (it takes vertex offsets);
    // the headless context has no renderer, so it says so itself.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    FixtureModel& m = CustomModel({});
    for (std::size_t i = 0; i + 1 < kFixtureMaxPixels; ++i) editor->AddFixturePixel(glm::vec2(-0.5f, -0.5f));
    Frames(2);
    auto at = [&](float x) { return editor->PanelTopLeft() + editor->PanelSize() * glm::vec2(x, 0.75f); };
    Click(at(0.25f));
    Click(at(0.25f));
    ASSERT_EQ(m.pixels.size(), kFixtureMaxPixels) << "the last one a file holds is added";
    EXPECT_FALSE(log.Contains("no pixel added")) << log.Text();
    Click(at(0.5f));
    Click(at(0.5f));
    EXPECT_EQ(m.pixels.size(), kFixtureMaxPixels) << "by double click";
    ASSERT_TRUE(FromMenu(at(0.75f), {"Add pixel"}));
    Frames(2);
    EXPECT_EQ(m.pixels.size(), kFixtureMaxPixels) << "from the menu";
    EXPECT_TRUE(log.Contains("holds 65536 pixels, the most a fixture file takes; no pixel added")) << log.Text();
    vxtest::TempFolder folder;
    const auto file = folder / "full.xml";
    ASSERT_TRUE(SaveFixtureModelToFile(file, &m));
    FixtureModel read;
    EXPECT_TRUE(LoadFixtureModelFromFile(file, &read));
    EXPECT_EQ(read.pixels.size(), kFixtureMaxPixels);
}

// Keys typed into a field of the side panel are the field's: Delete there removes no pixel.
TEST_F(FixtureEditorTest, KeysInAFieldLeaveThePixelsAlone)
{
    FixtureModel& m = CustomModel({{0.0f, 0.0f}, {0.2f, 0.0f}});
    Click(Pixel(0));
    ASSERT_EQ(editor->PixelSelection(), (Order{0}));
    ASSERT_NO_FATAL_FAILURE(ClickSettingsItem("Model"));
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    Press(KeyCode_Delete);
    Press(UiKey_Left);
    EXPECT_EQ(m.pixels.size(), 2u);
    EXPECT_EQ(m.pixels[0].x, 0.0f);
}

// The properties: the pixel type, the custom byte count and its letters, the channel count.
// "Return home" in the context menu puts a panned and zoomed canvas back to the view a new
// window starts with, and closes the menu.
TEST_F(FixtureEditorTest, ReturnHomePutsTheViewBack)
{
    Edit(FixtureShape_Grid, 2, 2);
    editor->ReturnHome();
    const glm::vec2 homePan = editor->view->pan;
    const float homeZoom = editor->view->zoomLevel;
    const glm::vec2 inside = PanelCentre();
    editor->view->pan += glm::vec2(40.0f, 25.0f);
    editor->view->zoomLevel = 13.0f;
    Frames(2);
    ASSERT_TRUE(FromMenu(inside, {"Return home"}));
    EXPECT_EQ(editor->view->pan, homePan);
    EXPECT_EQ(editor->view->zoomLevel, homeZoom);
    Frames(2);
    EXPECT_EQ(TopPopup(), nullptr);
}

// The layout and panel fields keep what the operator drags into them in range: rows times
// columns (rings times pixels per ring) stays within 1024 and neither goes below 0, which asks
// for a rebuild; the panel's size stays within 1 .. 32767 cm and the stage fixtures rebuild.
TEST_F(FixtureEditorTest, DraggedLayoutAndPanelFieldsStayInRange)
{
    int marks = 0;
    GetFixtureEditorLinks().markFixturesUsingModel = [&marks](const FixtureModel&) { ++marks; };
    struct Case
    {
        FixtureShape shape;
        const char* field;
        float by;  // screen pixels dragged to the right
        std::function<float(const FixtureModel&)> value;
        float expected;
        bool rebuild;  // the pixels await a rebuild
        bool marked;   // the fixtures using the model were told
    };
    const Case cases[] = {
        {FixtureShape_Grid, "Columns", 900.0f, [](const FixtureModel& m) { return float(m.columns); }, 256.0f, true, false},
        {FixtureShape_Grid, "Rows", -300.0f, [](const FixtureModel& m) { return float(m.rows); }, 0.0f, true, false},
        {FixtureShape_Circle, "Pixels per ring", 900.0f, [](const FixtureModel& m) { return float(m.columns); }, 256.0f,
         true, false},
        {FixtureShape_Grid, "Width [cm]", -900.0f, [](const FixtureModel& m) { return m.width; }, 1.0f, false, true},
        {FixtureShape_Custom, "Height [cm]", -900.0f, [](const FixtureModel& m) { return m.height; }, 1.0f, false, true},
    };
    for (const Case& c : cases)
    {
        FixtureModel& m = Edit(c.shape, 4, 4);
        marks = 0;
        ImGuiWindow* panel = WindowNamed("settingsArea");
        ASSERT_NE(panel, nullptr) << c.field;
        glm::vec2 at;
        ASSERT_TRUE(Hover(panel, ImHashStr(c.field, 0, panel->ID), at)) << c.field;
        Drag(at, glm::vec2(c.by, 0.0f), 30);
        EXPECT_EQ(c.value(m), c.expected) << c.field;
        EXPECT_LE(m.rows * m.columns, 1024) << c.field;
        EXPECT_EQ(editor->needsRebuild, c.rebuild) << c.field;
        EXPECT_EQ(marks > 0, c.marked) << c.field;
    }
    GetFixtureEditorLinks().markFixturesUsingModel = nullptr;
}

TEST_F(FixtureEditorTest, PixelPropertiesSetChannels)
{
    FixtureModel& m = Edit(FixtureShape_Grid, 4, 4);
    std::vector<int32_t> twelve;
    for (int p = 0; p < 12; ++p) twelve.push_back(p);
    m.dmxOrder = twelve;
    m.pixelType = FixturePixelType_RGBW;
    editor->EditFixtureModel(&m);
    EXPECT_EQ(m.connectState, FixtureConnect_Stopped);
    EXPECT_EQ(m.GetChannelCount(), 48);
    Frames(2);
    ImGuiWindow* panel = WindowNamed("settingsArea");
    ASSERT_NE(panel, nullptr);
    glm::vec2 at;
    EXPECT_TRUE(Hover(panel, ImHashStr("Method", 0, panel->ID), at));

    m.pixelType = FixturePixelType_CUSTOM;
    Frames(2);
    panel = WindowNamed("settingsArea");
    // The stepper's "+" three times: 3 bytes become 6, the new letters are R.
    ASSERT_TRUE(Hover(panel, ImHashStr("Number of bytes", 0, panel->ID), at));
    const ImGuiID plus = ImHashStr("+", 0, ImHashStr("Number of bytes", 0, panel->ID));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ClickAlongRow(panel, plus, at.y));
    EXPECT_EQ(m.numberOfBytes, 6);
    EXPECT_EQ(m.customOrder, "RGBRRR");
    EXPECT_EQ(m.GetChannelCount(), 72);
    // A letter combo per byte; below one byte the order is empty.
    m.dmxOrder.clear();
    const ImGuiID minus = ImHashStr("-", 0, ImHashStr("Number of bytes", 0, panel->ID));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(ClickAlongRow(panel, minus, at.y));
    EXPECT_EQ(m.numberOfBytes, 0);
    EXPECT_TRUE(m.customOrder.empty());
}

// The white method's list: each entry shows its name, and resting on it brings, after the
// tooltip delay and not before, the name as the tooltip's title with the description below.
TEST_F(FixtureEditorTest, EachWhiteMethodIsListedByNameAndExplainedAfterTheDelay)
{
    int64_t now = 1000;
    SetTooltipClock([&now] { return now; });
    FixtureModel& m = Edit(FixtureShape_Grid, 2, 2);
    m.pixelType = FixturePixelType_RGBW;
    editor->EditFixtureModel(&m);
    Frames(2);
    ASSERT_NO_FATAL_FAILURE(ClickSettingsItem("Method"));
    for (const DMXPixelCalcMethodInfo& info : DMXPixelCalcMethodTable)
    {
        ASSERT_TRUE(Choose(info.name, false)) << info.name;
        EXPECT_EQ(LastTooltipText(), "") << info.name;
        now += kTooltipDelayNs;
        Frame();
        Frame();  // a tooltip takes its size in the frame after it opens
        EXPECT_EQ(LastTooltipText(), std::string(info.name) + "\n" + info.description);
    }
    ASSERT_TRUE(Choose("Maximum"));
    EXPECT_EQ(m.whiteMethod, DMXPixelCalcMethod_Maximum);
    SetTooltipClock(nullptr);
}

namespace
{
void ExpectSameModel(const FixtureModel& read, const FixtureModel& edited)
{
    EXPECT_EQ(read.productName, edited.productName);
    EXPECT_EQ(read.manufacturerName, edited.manufacturerName);
    EXPECT_EQ(read.notes, edited.notes);
    EXPECT_EQ(read.dateOfCreation, edited.dateOfCreation);
    EXPECT_EQ(read.shape, edited.shape);
    EXPECT_EQ(read.rows, edited.rows);
    EXPECT_EQ(read.columns, edited.columns);
    EXPECT_EQ(read.width, edited.width);
    EXPECT_EQ(read.height, edited.height);
    EXPECT_EQ(read.pixelType, edited.pixelType);
    EXPECT_EQ(read.whiteMethod, edited.whiteMethod);
    EXPECT_EQ(read.customOrder, edited.customOrder);
    EXPECT_EQ(read.dmxOrder, edited.dmxOrder);
    ASSERT_EQ(read.pixels.size(), edited.pixels.size());
    for (std::size_t i = 0; i < read.pixels.size(); ++i)
    {
        EXPECT_EQ(read.pixels[i].x, edited.pixels[i].x) << i;
        EXPECT_EQ(read.pixels[i].y, edited.pixels[i].y) << i;
        EXPECT_EQ(read.pixels[i].id, edited.pixels[i].id) << i;
        EXPECT_EQ(read.pixels[i].connected, edited.pixels[i].connected) << i;
        EXPECT_EQ(read.pixels[i].orderIndex, edited.pixels[i].orderIndex) << i;
    }
}

std::string Xmllint(const fs::path& file)
{
    return vxtest::CommandOutput("xmllint --noout '" + file.string() + "' 2>&1 && echo OK");
}
}  // namespace

// "Save" writes the edited template to its own file: the file is well-formed XML and reads back
// as the model the editor shows, positions moved by dragging included.
TEST_F(FixtureEditorTest, SaveWritesAFileThatReadsBackAsTheEditedModel)
{
    FixtureModel* ring = CreateFixtureTemplate("Ring");
    FixtureModel* loose = CreateFixtureTemplate("Loose");
    ASSERT_TRUE(ring && loose);
    editor->EditFirstFixtureTemplate();
    Frames(2);
    ASSERT_EQ(editor->Model(), ring);
    ring->productName = "Ring & <Co> \"16\"";
    ring->manufacturerName = "Maker's";
    ring->notes = "two\nlines";
    ring->pixelType = FixturePixelType_RGBW;
    ring->whiteMethod = DMXPixelCalcMethod_Minimum;
    ring->rows = 2;
    ring->columns = 5;
    editor->SwitchArrangement(FixtureShape_Circle);
    ring->width = 60.5f;
    Frames(2);
    ASSERT_TRUE(FromMenu(PanelCentre() + glm::vec2(2.0f, 9.0f), {"Smart connect", "Counterclockwise"}));
    ASSERT_TRUE(PanelButton("Save##templates"));
    const fs::path ringFile = FixturesFolder() / "Ring.xml";
    FixtureModel read;
    ASSERT_TRUE(LoadFixtureModelFromFile(ringFile, &read));
    ExpectSameModel(read, *ring);
    EXPECT_EQ(read.dmxOrder, (Order{0, 4, 3, 2, 1, 5, 9, 8, 7, 6, 10}));
    EXPECT_EQ(Xmllint(ringFile), "OK");
    EXPECT_TRUE(log.Contains("Fixture template \"Ring\" saved"));

    // A custom arrangement whose pixels were dragged: the moved positions come back exactly.
    editor->EditFixtureModel(loose);
    loose->shape = FixtureShape_Custom;
    loose->pixelType = FixturePixelType_CUSTOM;
    loose->customOrder = "RGBWA";
    loose->numberOfBytes = 5;
    Frames(2);
    Drag(Pixel(5), glm::vec2(13.0f, -7.0f));
    EXPECT_NE(loose->pixels[5].x, -0.125f);
    ASSERT_TRUE(PanelButton("Save##templates"));
    const fs::path looseFile = FixturesFolder() / "Loose.xml";
    FixtureModel again;
    ASSERT_TRUE(LoadFixtureModelFromFile(looseFile, &again));
    ExpectSameModel(again, *loose);
    EXPECT_EQ(Xmllint(looseFile), "OK");
}

// "Save" on the blank model the editor made for an empty library asks for a name, and "Create"
// then writes that model with its edits, rather than a fresh blank one in its place.
TEST_F(FixtureEditorTest, SavingTheUnnamedBlankModelKeepsItsEdits)
{
    editor->EditFirstFixtureTemplate();
    FixtureModel* blank = editor->Model();
    ASSERT_NE(blank, nullptr);
    blank->productName = "Edited";
    Frames(2);
    ASSERT_TRUE(FromMenu(PanelCentre() + glm::vec2(2.0f, 9.0f), {"Smart connect", "R->DL"}));
    ASSERT_TRUE(PanelButton("Save##templates"));
    Frames(2);
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    glm::vec2 at;
    ASSERT_TRUE(Hover(popup, ImHashStr("Name##templates", 0, popup->ID), at));
    Button(0, true);
    Button(0, false);
    ImGui::GetIO().AddInputCharactersUTF8("Panel");
    Frames(2);
    ASSERT_TRUE(Choose("Create"));
    Frames(2);
    ASSERT_EQ(GetFixtureTemplates().size(), 1u);
    EXPECT_EQ(GetFixtureTemplates().front().get(), editor->Model());
    EXPECT_EQ(editor->Model()->templateName, "Panel");
    FixtureModel read;
    ASSERT_TRUE(LoadFixtureModelFromFile(FixturesFolder() / "Panel.xml", &read));
    EXPECT_EQ(read.productName, "Edited");
    EXPECT_EQ(read.dmxOrder.size(), 16u);
    EXPECT_TRUE(log.Contains("Fixture template \"Panel\" created"));
}

// Deleting a template takes only that one out of the library: the other models stay the same
// objects (stage fixtures point at them) with their unsaved edits.
TEST_F(FixtureEditorTest, DeletingATemplateKeepsTheOtherModels)
{
    FixtureModel* gone = CreateFixtureTemplate("Gone");
    FixtureModel* kept = CreateFixtureTemplate("Kept");
    kept->productName = "not saved yet";
    ASSERT_NO_FATAL_FAILURE(DeleteTemplate(gone));
    EXPECT_FALSE(fs::exists(FixturesFolder() / "Gone.xml"));
    ASSERT_EQ(GetFixtureTemplates().size(), 1u);
    EXPECT_EQ(GetFixtureTemplates().front().get(), kept);
    EXPECT_EQ(kept->productName, "not saved yet");
    EXPECT_EQ(editor->Model(), kept);
    EXPECT_TRUE(log.Contains("Fixture template \"Gone\" deleted"));

    // A template a stage fixture uses is not deleted.
    GetFixtureEditorLinks().modelInUse = [kept](const FixtureModel& m) { return &m == kept; };
    ASSERT_TRUE(PanelButton("Delete##templates"));
    Frames(2);
    ASSERT_NE(TopPopup(), nullptr);
    Press(UiKey_Escape);
    GetFixtureEditorLinks().modelInUse = nullptr;
    EXPECT_EQ(GetFixtureTemplates().size(), 1u);
    EXPECT_TRUE(fs::exists(FixturesFolder() / "Kept.xml"));
}

// A project's own fixture folder may hold a template of the same name as one of the program's
// (both are loaded). "Delete" takes the template being edited, file and all, and leaves the
// other one, listed earlier under that name, and its file alone.
TEST_F(FixtureEditorTest, DeletingATemplateTakesTheEditedOneWhenAnotherHasItsName)
{
    vxtest::TempFolder project;
    FixtureModel* program = CreateFixtureTemplate("Ring");
    ASSERT_NE(program, nullptr);
    const fs::path own = project / "_Fixtures" / "Ring.xml";
    {
        std::unique_ptr<FixtureModel> made(CreateBlankFixtureModel());
        made->SetFilePath(own);
        ASSERT_TRUE(SaveFixtureModelToFile(own, made.get()));
        GetFixtureTemplates().push_back(std::move(made));
    }
    FixtureModel* projects = GetFixtureTemplates().back().get();
    ASSERT_NO_FATAL_FAILURE(DeleteTemplate(projects));
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(FixturesFolder() / "Ring.xml"));
    ASSERT_EQ(GetFixtureTemplates().size(), 1u);
    EXPECT_EQ(GetFixtureTemplates().front().get(), program);
    EXPECT_EQ(editor->Model(), program);
    EXPECT_TRUE(log.Contains("Fixture template \"Ring\" deleted"));
}

// The editor lets go of a model that left the library (a project reset released it), and
// tells the stage's fixtures of every layout change.
TEST_F(FixtureEditorTest, ALibraryModelThatWentIsLetGoAndChangesAreAnnounced)
{
    std::vector<const FixtureModel*> told;
    GetFixtureEditorLinks().markFixturesUsingModel = [&](const FixtureModel& m) { told.push_back(&m); };
    FixtureModel* wall = CreateFixtureTemplate("Wall");
    editor->EditFirstFixtureTemplate();
    Frames(2);
    editor->SmartConnect(FixtureSmartOrder::SnakeFromLeft);
    EXPECT_FALSE(told.empty());
    EXPECT_EQ(told.back(), wall);
    ClearFixtureTemplates();
    Frames(2);
    EXPECT_EQ(editor->Model(), nullptr);
    EXPECT_TRUE(editor->ConnectionLine().empty());
    GetFixtureEditorLinks().markFixturesUsingModel = nullptr;
}

// A project reset releases the models and the next project's are read before the editor draws
// again: a model made where the edited one lay is another model, and the editor lets go of the
// one it had rather than taking the newcomer for it with the old one's connection line.
TEST_F(FixtureEditorTest, AModelMadeWhereAReleasedOneLayIsNotTakenForIt)
{
    // A 4 x 6 library model in the editor with a whole connection line.
    auto editWall = [&] {
        FixtureModel* wall = CreateFixtureTemplate("Wall");
        if (!wall) return static_cast<FixtureModel*>(nullptr);
        wall->rows = 4;
        wall->columns = 6;
        editor->EditFirstFixtureTemplate();
        editor->RebuildFixtureGrid(4, 6);
        Frames(2);
        editor->SmartConnect(FixtureSmartOrder::SnakeFromLeft);
        Frames(1);
        return wall;
    };
    // The library emptied as a project reset empties it, its files gone with it (a file left
    // behind would keep its name from a new template).
    auto clearLibrary = [] {
        ClearFixtureTemplates();
        std::error_code ec;
        for (const char* name : {"Wall.xml", "Spot0.xml", "Spot1.xml", "Spot2.xml", "Spot3.xml"})
            fs::remove(FixturesFolder() / name, ec);
    };
    FixtureModel* wall = editWall();
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(editor->ConnectionLine().size(), 24u);
    const void* released = wall;

    // Several rounds: the allocator hands the released place to a new model in most of them.
    bool reused = false;
    for (int round = 0; round < 4; ++round)
    {
        clearLibrary();
        FixtureModel* spot = CreateFixtureTemplate("Spot" + std::to_string(round));
        ASSERT_NE(spot, nullptr);
        reused = reused || static_cast<const void*>(spot) == released;
        Frames(2);
        EXPECT_EQ(editor->Model(), nullptr) << "round " << round << (spot == released ? " (same place)" : "");
        EXPECT_TRUE(editor->ConnectionLine().empty()) << "round " << round;
        // Back on a library model for the next round, with a line of its own.
        clearLibrary();
        wall = editWall();
        ASSERT_NE(wall, nullptr);
        ASSERT_EQ(editor->ConnectionLine().size(), 24u);
        released = wall;
    }
    RecordProperty("released_place_reused", reused ? "yes" : "no");
}

// The window drawn offscreen through the GL back end; the picture is kept under the build
// folder for a look.
TEST_F(FixtureEditorTest, WindowPictureOffscreen)
{
    ImGui::GetIO().DisplaySize = ImVec2(1280, 900);
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    const int w = 1280, h = 900;
    vxtest::ImGuiOffscreen target(w, h);
    ASSERT_TRUE(target.Ready());

    FixtureModel* wall = CreateFixtureTemplate("LED wall");
    ASSERT_NE(wall, nullptr);
    wall->productName = "LED wall";
    wall->manufacturerName = "Vorexa";
    wall->width = 160.0f;
    wall->height = 90.0f;
    wall->rows = 4;
    wall->columns = 6;
    editor->EditFirstFixtureTemplate();
    editor->RebuildFixtureGrid(4, 6);
    Frames(2);
    editor->SmartConnect(FixtureSmartOrder::SnakeFromLeft);
    ImGui::GetIO().MousePos = ImVec2(1200, 880);
    Frames(2);

    target.NewFrame();
    Frame();
    const vxapp::WindowImage image = target.Draw();

    // Kept beside the test program in the build tree.
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "screenshots";
    fs::create_directories(folder);
    const fs::path png = folder / "fixture-editor.png";
    ASSERT_TRUE(vxapp::WriteWindowImagePng(png, image));
    EXPECT_GT(fs::file_size(png), 1000u);

    // The panel's background, and the first pixel in DMX order in the connected colour.
    auto pixel = [&](glm::vec2 p) {
        const uint8_t* px = &image.rgba[(static_cast<size_t>(p.y) * w + static_cast<size_t>(p.x)) * 4];
        return glm::vec3(px[0], px[1], px[2]) / 255.0f;
    };
    auto near = [](glm::vec3 a, ImVec4 b) {
        return std::abs(a.x - b.x) < 0.02f && std::abs(a.y - b.y) < 0.02f && std::abs(a.z - b.z) < 0.02f;
    };
    EXPECT_TRUE(near(pixel(editor->PanelTopLeft() + glm::vec2(3.0f, 3.0f)), UiPalette.floats[0]));
    EXPECT_TRUE(near(pixel(Pixel(0)), UiPalette.floats[3]));
}

// Opened on a 1280 x 720 or 1366 x 768 screen the window takes three quarters of it: the side
// panel's labels beside the fields of the model being edited ("Model", "Manufacturer") stand whole instead of
// running out of the panel, its scroll bar beside them.
TEST_F(FixtureEditorTest, ThePanelsLabelsStandWholeOnALaptopScreen)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1366, 768}})
    {
        SCOPED_TRACE(w);
        TearDown();
        SetUp();
        ImGui::GetIO().DisplaySize = ImVec2(float(w), float(h));
        vxtest::ImGuiOffscreen target(w, h);
        ASSERT_TRUE(target.Ready());
        std::error_code ec;
        fs::remove(FixturesFolder() / "LED wall.xml", ec);  // the last round's template, released by TearDown
        ASSERT_NE(CreateFixtureTemplate("LED wall"), nullptr);
        editor->EditFirstFixtureTemplate();
        ImGui::GetIO().MousePos = ImVec2(2.0f, float(h) - 2.0f);
        Frames(2);
        target.NewFrame();
        Frame();
        const vxapp::WindowImage image = target.Draw();
        // The panel itself, not the children inside it (the notes field's).
        ImGuiWindow* settings = nullptr;
        for (ImGuiWindow* window : GImGui->Windows)
            if (!settings && window && std::strstr(window->Name, "settingsArea")) settings = window;
        ASSERT_NE(settings, nullptr);
        const std::vector<int> cut =
            vxtest::RowsCutAtRightEdge(image, settings->InnerClipRect.Min, settings->InnerClipRect.Max);
        EXPECT_TRUE(cut.empty()) << cut.size() << " rows of text run out of the panel, the first at y "
                                 << (cut.empty() ? 0 : cut.front());
    }
}

namespace
{
class FixtureTemplateSectionTest : public FixtureEditorTest
{
protected:
    bool PopupOpen(const char* name)
    {
        ImGuiWindow* top = TopPopup();
        return top && std::string(top->Name).find(name) != std::string::npos;
    }
    // Clicks the name field of the topmost popup and types the text into it.
    bool TypeName(const char* text)
    {
        Frames(2);
        ImGuiWindow* popup = TopPopup();
        glm::vec2 at;
        if (!popup || !Hover(popup, ImHashStr("Name##templates", 0, popup->ID), at)) return false;
        Button(0, true);
        Button(0, false);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Frames(2);
        return true;
    }
    // The text one frame of the window draws, as Dear ImGui logs it: the log ends with the
    // first window that ends (an open list, else the editor) and goes to the clipboard, which
    // keeps it here.
    std::string DrawnText()
    {
        static std::string drawn;
        drawn.clear();
        ImGuiIO& io = ImGui::GetIO();
        auto* const clipboard = io.SetClipboardTextFn;
        io.SetClipboardTextFn = [](void*, const char* text) { drawn += text; };
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::LogToClipboard();
        editor->DrawWindow();
        ImGui::LogFinish();
        ReleaseSelectionDragWhenButtonUp();
        ImGui::Render();
        io.SetClipboardTextFn = clipboard;
        return drawn;
    }
    bool DialogAnswer(const char* label)
    {
        Frames(2);
        ImGuiWindow* dialog = WindowNamed("active_dialog");
        glm::vec2 at;
        if (!dialog || !Hover(dialog, ImHashStr(label, 0, dialog->ID), at)) return false;
        Button(0, true);
        Button(0, false);
        Frames(2);
        return true;
    }
};
}  // namespace

// With an empty library only "Create new", "Save" and "Discard" answer; "Create" stays disabled
// for an empty name and for a name the library has (exactly, case-sensitive).
TEST_F(FixtureTemplateSectionTest, CreateNeedsAFreeName)
{
    editor->EditFirstFixtureTemplate();
    Frames(2);
    for (const char* greyed : {"Duplicate##templates", "Delete##templates", "Rename##templates"})
    {
        PanelButton(greyed);
        Frames(2);
        EXPECT_EQ(TopPopup(), nullptr) << greyed;
        EXPECT_TRUE(GetFixtureTemplates().empty()) << greyed;
    }

    ASSERT_TRUE(PanelButton("Create new##templates"));
    Frames(2);
    ASSERT_TRUE(PopupOpen("blank_template_creation"));
    Choose("Create");  // greyed for the empty name: nothing happens
    EXPECT_TRUE(PopupOpen("blank_template_creation"));
    EXPECT_TRUE(GetFixtureTemplates().empty());
    ASSERT_TRUE(TypeName("Wall"));
    ASSERT_TRUE(Choose("Create"));
    Frames(2);
    ASSERT_EQ(GetFixtureTemplates().size(), 1u);
    EXPECT_EQ(editor->Model(), GetFixtureTemplates().front().get());
    EXPECT_TRUE(fs::exists(FixturesFolder() / "Wall.xml"));
    EXPECT_EQ(editor->Model()->pixels.size(), 16u);

    ASSERT_TRUE(PanelButton("Create new##templates"));
    ASSERT_TRUE(TypeName("Wall"));
    Choose("Create");  // taken: greyed
    EXPECT_TRUE(PopupOpen("blank_template_creation"));
    EXPECT_EQ(GetFixtureTemplates().size(), 1u);
    ASSERT_TRUE(TypeName("wall"));  // the field selects all on a click: the text is replaced
    ASSERT_TRUE(Choose("Create"));
    Frames(2);
    EXPECT_EQ(GetFixtureTemplates().size(), 2u);
    EXPECT_EQ(editor->Model()->templateName, "wall");
}

// The section's dialogs stand at the main window's centre like every other dialog; on a
// workspace over two screens that centre falls between them, and the dialog stands a quarter
// in, on the first screen.
TEST_F(FixtureTemplateSectionTest, DialogsStandOnOneScreenOfATwoScreenWorkspace)
{
    vxtest::ScopedWorkspaceEntry added("Two screens fixture test", 902);
    editor->EditFirstFixtureTemplate();
    Frames(2);
    for (bool twoScreens : {false, true})
    {
        added->twoScreens = twoScreens;
        ASSERT_TRUE(PanelButton("Create new##templates"));
        Frames(2);
        ASSERT_TRUE(PopupOpen("blank_template_creation")) << twoScreens;
        const ImGuiWindow* dialog = TopPopup();
        ASSERT_NE(dialog, nullptr);
        vxtest::ExpectDialogOnFirstScreen(*dialog, twoScreens);
        Press(UiKey_Escape);
        Frames(2);
        EXPECT_EQ(TopPopup(), nullptr);
    }
}

// "Duplicate" of a template whose name is 31 bytes long says the name is invalid and changes
// nothing; a shorter name gets a numbered copy that is saved and edited.
TEST_F(FixtureTemplateSectionTest, DuplicateNamesTheCopyOrRefuses)
{
    const std::string longName(31, 'L');
    FixtureModel* wall = CreateFixtureTemplate("Wall");
    ASSERT_NE(CreateFixtureTemplate(longName), nullptr);
    editor->EditFixtureModel(GetFixtureTemplates().back().get());
    Frames(2);
    ASSERT_TRUE(PanelButton("Duplicate##templates"));
    Frames(2);
    EXPECT_TRUE(PopupOpen("invalid_name"));
    EXPECT_EQ(GetFixtureTemplates().size(), 2u);
    Press(UiKey_Escape);
    EXPECT_EQ(TopPopup(), nullptr);

    editor->EditFixtureModel(wall);
    wall->productName = "copied";
    Frames(2);
    ASSERT_TRUE(PanelButton("Duplicate##templates"));
    ASSERT_EQ(GetFixtureTemplates().size(), 3u);
    FixtureModel* copy = GetFixtureTemplates().back().get();
    EXPECT_EQ(editor->Model(), copy);
    EXPECT_EQ(copy->productName, "copied");
    EXPECT_TRUE(fs::exists(copy->FilePath()));
    EXPECT_NE(copy->templateName, "Wall");
}

// "Rename" accepts the model's own name and renames the file to a new one; a template whose
// file is gone asks whether to save it, and Escape there discards the model.
TEST_F(FixtureTemplateSectionTest, RenameAndAMissingFile)
{
    FixtureModel* wall = CreateFixtureTemplate("Wall");
    FixtureModel* other = CreateFixtureTemplate("Other");
    editor->EditFixtureModel(wall);
    Frames(2);
    ASSERT_TRUE(PanelButton("Rename##templates"));
    Frames(2);
    ASSERT_TRUE(PopupOpen("rename_current_template"));
    ASSERT_TRUE(Choose("Rename"));  // its own name: accepted, nothing to do
    EXPECT_EQ(wall->templateName, "Wall");
    ASSERT_TRUE(PanelButton("Rename##templates"));
    Frames(2);
    ImGui::GetIO().KeysDown[8] = true;  // Backspace in the selected field empties it
    Frame();
    ImGui::GetIO().KeysDown[8] = false;
    ASSERT_TRUE(TypeName("Panel"));
    ASSERT_TRUE(Choose("Rename"));
    Frames(2);
    EXPECT_EQ(wall->templateName, "Panel");
    EXPECT_TRUE(fs::exists(FixturesFolder() / "Panel.xml"));
    EXPECT_FALSE(fs::exists(FixturesFolder() / "Wall.xml"));

    fs::remove(FixturesFolder() / "Panel.xml");
    ASSERT_TRUE(PanelButton("Discard##templates"));
    Frames(2);
    ASSERT_TRUE(PopupOpen("discard_file_if_not_exists"));
    MouseTo(PanelCentre());
    Press(UiKey_Escape);
    Frames(2);
    EXPECT_EQ(TopPopup(), nullptr);
    ASSERT_EQ(GetFixtureTemplates().size(), 1u);
    EXPECT_EQ(GetFixtureTemplates().front().get(), other);
    EXPECT_EQ(editor->Model(), other);
    EXPECT_TRUE(log.Contains("Changes were discarded"));
}

// A template named longer than the rename field holds (a file put in the fixtures folder) is
// offered cut before the letter that does not fit whole, so that renaming it keeps the name
// UTF-8 rather than half a letter.
TEST_F(FixtureTemplateSectionTest, RenamingALongNameCutsBeforeALetterThatDoesNotFit)
{
    const std::string kept(30, 'a');
    FixtureModel* wall = CreateFixtureTemplate("Wall");
    ASSERT_NE(wall, nullptr);
    // As if read from a file of that name: "é" on bytes 31 and 32.
    const fs::path longFile = FixturesFolder() / (kept + "\xC3\xA9" + "b.xml");
    fs::rename(wall->FilePath(), longFile);
    wall->SetFilePath(longFile);
    ASSERT_EQ(wall->templateName.size(), 33u);
    editor->EditFixtureModel(wall);
    Frames(2);
    ASSERT_TRUE(PanelButton("Rename##templates"));
    Frames(2);
    ASSERT_TRUE(PopupOpen("rename_current_template"));
    ASSERT_TRUE(Choose("Rename"));
    Frames(2);
    EXPECT_EQ(wall->templateName, kept);
    EXPECT_TRUE(fs::exists(FixturesFolder() / (kept + ".xml")));
}

// Another arrangement is asked for first: "No" keeps everything, "Yes" switches and rebuilds
// with nothing connected.
TEST_F(FixtureTemplateSectionTest, SwitchingTheArrangementAsksFirst)
{
    FixtureModel& m = Edit(FixtureShape_Grid, 2, 4);
    editor->SmartConnect(FixtureSmartOrder::RowsFromLeft);
    for (const char* answer : {"No", "Yes"})
    {
        ASSERT_NO_FATAL_FAILURE(ClickSettingsItem("Arrangement"));
        ASSERT_TRUE(Choose("Circle"));
        Frames(2);
        ASSERT_TRUE(PopupOpen("Your changes will be overwritten")) << (TopPopup() ? TopPopup()->Name : "none");
        ASSERT_TRUE(DialogAnswer(answer)) << answer;
    }
    EXPECT_EQ(m.shape, FixtureShape_Circle);
    EXPECT_EQ(m.pixels.size(), 9u);
    EXPECT_TRUE(m.dmxOrder.empty());
    EXPECT_EQ(m.connectState, FixtureConnect_Nothing);
    ASSERT_TRUE(FromMenu(PanelCentre() + glm::vec2(2.0f, 9.0f), {"Smart connect", "Counterclockwise"}));
    EXPECT_EQ(m.dmxOrder, (Order{0, 3, 2, 1, 4, 7, 6, 5, 8}));
}

// A fixture file may hold counts whose grid would pass 1024 pixels. Switching such a model to a
// grid or a circle keeps the counts to what the layout holds, as the rebuild button does, so the
// counts shown are those of the pixels made and a smart connection orders every pixel.
TEST_F(FixtureTemplateSectionTest, SwitchingTheArrangementKeepsStoredCountsToTheLayout)
{
    const struct
    {
        const char* choice;
        FixtureShape shape;
        const char* order;  // a smart connection of that arrangement
        int centre;         // the circle's centre pixel
    } cases[] = {{"Grid", FixtureShape_Grid, "R->DL", 0}, {"Circle", FixtureShape_Circle, "Clockwise", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.choice);
        FixtureModel stored;
        stored.shape = FixtureShape_Custom;
        stored.rows = 40;
        stored.columns = 40;
        stored.pixels.push_back(FixturePixel{});
        FixtureModel& m = Edit(FixtureShape_Custom, 0, 0);
        ASSERT_TRUE(ReadFixtureModelXml(WriteFixtureModelXml(stored), &m));
        ASSERT_EQ(m.rows, 40);
        editor->EditFixtureModel(&m);
        Frames(2);
        ASSERT_NO_FATAL_FAILURE(ClickSettingsItem("Arrangement"));
        ASSERT_TRUE(Choose(c.choice));
        Frames(2);
        ASSERT_TRUE(PopupOpen("Your changes will be overwritten"));
        ASSERT_TRUE(DialogAnswer("Yes"));
        EXPECT_EQ(m.shape, c.shape);
        EXPECT_LE(m.rows * m.columns, 1024);
        EXPECT_EQ(m.pixels.size(), static_cast<std::size_t>(m.rows * m.columns + c.centre));
        EXPECT_TRUE(FromMenu(PanelCentre(), {"Smart connect", c.order})) << c.order;
        EXPECT_EQ(m.dmxOrder.size(), m.pixels.size());
        EXPECT_EQ(m.connectState, FixtureConnect_All);
    }
}

// The templates list shows every name whole, one that holds "##" too (the name field takes
// it), and the line clicked is the template edited.
TEST_F(FixtureTemplateSectionTest, TheTemplatesListShowsEachNameWholeAndEditsTheOneChosen)
{
    editor->EditFirstFixtureTemplate();
    Frames(2);
    ASSERT_TRUE(PanelButton("Create new##templates"));
    ASSERT_TRUE(TypeName("Bar##2"));
    ASSERT_TRUE(Choose("Create"));
    Frames(2);
    ASSERT_NE(FindFixtureTemplate("Bar##2"), nullptr);
    FixtureModel* third = CreateFixtureTemplate("Bar##3");
    ASSERT_NE(third, nullptr);
    FixtureModel* plain = CreateFixtureTemplate("Plain");
    ASSERT_NE(plain, nullptr);
    editor->EditFirstFixtureTemplate();
    Frames(2);
    const std::string shown = DrawnText();
    EXPECT_NE(shown.find("Bar##2"), std::string::npos) << shown;  // the closed list shows the name edited

    ASSERT_NO_FATAL_FAILURE(ClickSettingsItem("Templates list##templates"));
    Frames(2);
    ImGuiWindow* list = TopPopup();
    ASSERT_NE(list, nullptr);

    const std::string drawn = DrawnText();
    for (const char* name : {"Bar##2", "Bar##3", "Plain"}) EXPECT_NE(drawn.find(name), std::string::npos) << name << " in " << drawn;

    // The lines of the list from the top: the second is "Bar##3".
    list = TopPopup();
    ASSERT_NE(list, nullptr);
    std::vector<ImGuiID> lines;
    std::vector<glm::vec2> places;
    const ImRect rect = list->Rect();
    for (float y = rect.Min.y + 1.0f; y < rect.Max.y && lines.size() < 3; y += 2.0f)
    {
        MouseTo(glm::vec2(rect.GetCenter().x, y));
        const ImGuiID hovered = GImGui->HoveredId;
        if (hovered != 0 && std::find(lines.begin(), lines.end(), hovered) == lines.end())
        {
            lines.push_back(hovered);
            places.emplace_back(rect.GetCenter().x, y);
        }
    }
    ASSERT_EQ(lines.size(), 3u);
    MouseTo(places[1]);
    Button(0, true);
    Button(0, false);
    Frames(2);
    EXPECT_EQ(editor->Model(), third);
    EXPECT_EQ(TopPopup(), nullptr);
}

// The pixels selected in one model are no selection of the model opened next: after "Discard"
// brings a template back from its file, and after "Create new" opens a fresh grid, Delete takes
// the pixel under the pointer and no pixel is drawn as selected.
TEST_F(FixtureTemplateSectionTest, AnotherModelOpensWithNothingSelected)
{
    FixtureModel* strip = CreateFixtureTemplate("Strip");
    ASSERT_NE(strip, nullptr);
    const auto deleteUnderPointer = [&](const char* step) {
        FixtureModel& m = *editor->Model();
        ASSERT_EQ(m.shape, FixtureShape_Grid) << step;
        ASSERT_EQ(m.pixels.size(), 16u) << step;
        EXPECT_TRUE(editor->PixelSelection().empty()) << step;
        const FixturePixel hovered = m.pixels[9], kept = m.pixels[2];
        MouseTo(Pixel(9));
        Press(KeyCode_Delete);
        ASSERT_EQ(m.pixels.size(), 15u) << step;
        const auto at = [&](const FixturePixel& p) {
            return std::any_of(m.pixels.begin(), m.pixels.end(),
                               [&](const FixturePixel& q) { return q.x == p.x && q.y == p.y; });
        };
        EXPECT_FALSE(at(hovered)) << step;
        EXPECT_TRUE(at(kept)) << step;
    };
    const auto selectPixelTwo = [&] {
        editor->SwitchArrangement(FixtureShape_Custom);
        Frames(2);
        Click(Pixel(2));
        ASSERT_EQ(editor->PixelSelection(), (Order{2}));
    };

    editor->EditFixtureModel(strip);
    Frames(2);
    selectPixelTwo();
    ASSERT_TRUE(PanelButton("Discard##templates"));
    Frames(2);
    ASSERT_EQ(editor->Model(), strip);
    deleteUnderPointer("discarded");

    selectPixelTwo();
    ASSERT_TRUE(PanelButton("Create new##templates"));
    ASSERT_TRUE(TypeName("Wall"));
    ASSERT_TRUE(Choose("Create"));
    Frames(2);
    ASSERT_NE(editor->Model(), strip);
    deleteUnderPointer("created");
}

// "Discard" reads the template back from its file, and the stage fixtures that use it are told
// to take the layout they show and send from it again, as after any other edit of the layout.
TEST_F(FixtureTemplateSectionTest, DiscardTellsTheFixturesUsingTheModel)
{
    std::vector<const FixtureModel*> told;
    GetFixtureEditorLinks().markFixturesUsingModel = [&told](const FixtureModel& m) { told.push_back(&m); };
    FixtureModel* strip = CreateFixtureTemplate("Strip");
    ASSERT_NE(strip, nullptr);
    editor->EditFixtureModel(strip);
    Frames(2);
    MouseTo(Pixel(5));
    Press(KeyCode_Delete);
    ASSERT_EQ(strip->pixels.size(), 15u);
    told.clear();
    const bool pressed = PanelButton("Discard##templates");
    Frames(2);
    GetFixtureEditorLinks().markFixturesUsingModel = nullptr;
    ASSERT_TRUE(pressed);
    EXPECT_EQ(strip->pixels.size(), 16u);
    EXPECT_NE(std::find(told.begin(), told.end(), strip), told.end());
}

// Delete pressed once while the context menu is open deletes what the menu offers and nothing
// more: with a selection, the selected pixels (and not the pixel under the right click as well);
// without one, the pixel the right click hit, once.
TEST_F(FixtureEditorTest, DeleteInTheContextMenuDeletesOnce)
{
    struct Case
    {
        const char* name;
        bool select;
        std::vector<float> left;  // x of the pixels left
    };
    const Case cases[] = {
        {"selected pixel", true, {-0.1f, 0.1f, 0.3f}},
        {"right-clicked pixel", false, {-0.3f, -0.1f, 0.3f}},
    };
    for (const Case& c : cases)
    {
        FixtureModel& m = CustomModel({{-0.3f, 0.0f}, {-0.1f, 0.0f}, {0.1f, 0.0f}, {0.3f, 0.0f}});
        if (c.select) Click(Pixel(0));
        ASSERT_EQ(editor->PixelSelection().size(), c.select ? 1u : 0u) << c.name;
        Click(Pixel(2), 1);
        Frames(2);
        ASSERT_NE(TopPopup(), nullptr) << c.name;
        Press(KeyCode_Delete);
        Frames(2);
        std::vector<float> left;
        for (const FixturePixel& p : m.pixels) left.push_back(p.x);
        ASSERT_EQ(left.size(), c.left.size()) << c.name;
        for (std::size_t i = 0; i < left.size(); ++i) EXPECT_NEAR(left[i], c.left[i], 1e-6f) << c.name << " " << i;
    }
}

// Behind the question of another arrangement the canvas keys wait for the answer: Delete leaves
// the selected pixel, the arrow keys its place and Backspace the connections.
TEST_F(FixtureEditorTest, KeysBehindADialogLeaveThePixels)
{
    FixtureModel& m = CustomModel({{-0.3f, 0.0f}, {0.3f, 0.0f}});
    m.dmxOrder = {1, 0};
    editor->EditFixtureModel(&m);
    Frames(2);
    Click(Pixel(0));
    ASSERT_EQ(editor->PixelSelection().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(ClickSettingsItem("Arrangement"));
    ASSERT_TRUE(Choose("Grid"));
    Frames(2);
    ASSERT_NE(TopPopup(), nullptr);
    Press(KeyCode_Delete);
    Press(UiKey_Right);
    IsShiftDown = true;
    Press(UiKey_Down);
    IsShiftDown = false;
    MouseTo(PanelCentre());
    Press(KeyCode_Backspace);
    ASSERT_EQ(m.pixels.size(), 2u);
    EXPECT_FLOAT_EQ(m.pixels[0].x, -0.3f);
    EXPECT_FLOAT_EQ(m.pixels[0].y, 0.0f);
    EXPECT_EQ(m.dmxOrder, (Order{1, 0}));
    EXPECT_EQ(m.shape, FixtureShape_Custom);
}

// Deleting the last template leaves the editor on a blank 4 x 4 model of its own, outside the
// library: the section says "No templates" and offers only what needs no template.
TEST_F(FixtureTemplateSectionTest, DeletingTheLastTemplateLeavesABlankModelAndNoTemplates)
{
    FixtureModel* only = CreateFixtureTemplate("Only");
    ASSERT_NE(only, nullptr);
    ASSERT_NO_FATAL_FAILURE(DeleteTemplate(only));
    EXPECT_TRUE(GetFixtureTemplates().empty());
    EXPECT_FALSE(fs::exists(FixturesFolder() / "Only.xml"));
    EXPECT_TRUE(log.Contains("Fixture template \"Only\" deleted"));
    const FixtureModel* blank = editor->Model();
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->rows, 4);
    EXPECT_EQ(blank->columns, 4);
    EXPECT_EQ(blank->pixels.size(), 16u);
    EXPECT_FALSE(blank->stored);
    const std::string text = DrawnText();
    EXPECT_NE(text.find("No templates"), std::string::npos) << text;
    EXPECT_EQ(text.find("Templates:"), std::string::npos) << text;
    for (const char* greyed : {"Duplicate##templates", "Delete##templates", "Rename##templates"})
    {
        PanelButton(greyed);
        Frames(2);
        EXPECT_EQ(TopPopup(), nullptr) << greyed;
    }
}

// "Show in Explorer" under the template buttons opens the program's fixtures folder, made first
// when no template has been written yet, with a template edited and with none.
TEST_F(FixtureTemplateSectionTest, ShowInExplorerOpensTheFixturesFolderAndMakesAMissingOne)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland)) GTEST_SKIP() << "it would open a folder on this desktop";
    const std::string opened = "No desktop to open \"" + FixturesFolder().string() + "\" on.";
    for (const bool withTemplate : {false, true})
    {
        SCOPED_TRACE(withTemplate ? "a template edited" : "no template");
        std::error_code ec;
        fs::remove_all(FixturesFolder(), ec);
        ClearFixtureTemplates();
        if (withTemplate)
        {
            ASSERT_NE(CreateFixtureTemplate("Wall"), nullptr);
        }
        editor->EditFirstFixtureTemplate();
        Frames(2);
        log.Reset();
        ASSERT_TRUE(PanelButton("Show in Explorer"));
        Frames(2);
        EXPECT_TRUE(fs::is_directory(FixturesFolder()));
        EXPECT_TRUE(log.Contains(opened)) << log.Text();
        EXPECT_EQ(fs::exists(FixturesFolder() / "Wall.xml"), withTemplate) << "the folder is opened, not written";
        EXPECT_EQ(TopPopup(), nullptr);
    }
}
