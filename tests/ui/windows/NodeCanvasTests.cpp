// The node canvas window in real Dear ImGui frames: zoom, pan, rubber band, expand tab, keys,
// grids and axes.
#include "ui/UiTestKit.h"

#include "core/object/UndoController.h"
#include "core/util/UniqueId.h"
#include "ui/KeyboardState.h"
#include "ui/TooltipText.h"
#include "ui/VWindowBase.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace
{
struct RecordingCanvas : VScrollableNodesWindow
{
    void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* dl) override
    {
        ++canvasDraws;
        // What a node window draws while an element is moved: the fine grid and the axes.
        if (movingElements)
        {
            DrawSnapGrid(dl);
            DrawOriginAxes(origin, size, dl);
        }
    }
    void DrawCanvasNoGrid(const glm::vec2&, const glm::vec2&, ImDrawList*) override { ++noGridDraws; }
    void AddComment(const glm::vec2& p) override
    {
        comments.push_back(p);
        UndoController* undo = GetUndoController();
        commentInTransaction = undo && undo->InTransaction();
    }
    void SelectRect(const glm::vec2& a, const glm::vec2& b) override { rects.push_back({a, b}); }
    void SelectRectAdd(const glm::vec2& a, const glm::vec2& b) override { addRects.push_back({a, b}); }
    void ClearSelection() override { ++clears; }
    const char* GetName() override { return "Node canvas"; }

    int canvasDraws = 0, noGridDraws = 0, clears = 0;
    bool commentInTransaction = false;
    bool movingElements = false;
    std::vector<glm::vec2> comments;
    std::vector<std::pair<glm::vec2, glm::vec2>> rects, addRects;
};

class NodeCanvasTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        canvas.open = true;
        SetUndoController(&undo);
        MouseTo(400, 300);
        Step();
        Step();
    }
    void TearDown() override
    {
        SetUndoController(nullptr);
        GetSelectionDrag() = SelectionDrag{};
        CurrentWindow = nullptr;
        IsControlDown = IsShiftDown = IsAltDown = false;
        UiFrameTest::TearDown();
    }
    // One frame of the application: keyboard snapshot, the window, the end-of-frame release.
    void Step()
    {
        ImGuiIO& io = ImGui::GetIO();
        ImGui::NewFrame();
        UpdateKeyboardState();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(1000, 640), ImGuiCond_Always);
        if (drawn && drawn->Begin("Canvas", ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
        {
            drawn->DrawBody(options);
            ImGui::End();
        }
        ReleaseSelectionDragWhenButtonUp();
        ImGui::Render();
        io.MouseWheel = 0.0f;
        for (int i = 0; i < 5; ++i) io.MouseDown[i] = mouseHeld[i];
    }
    void Modifiers(bool ctrl, bool shift)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl;
        io.KeyShift = shift;
    }
    void Wheel(float notches)
    {
        ImGui::GetIO().MouseWheel = notches;
        Step();
    }
    void Drag(glm::vec2 from, glm::vec2 to, int button = 0)
    {
        MouseTo(from.x, from.y);
        Step();
        MouseDown(true, button);
        Step();
        for (int i = 1; i <= 6; ++i)
        {
            const glm::vec2 p = from + (to - from) * (float(i) / 6.0f);
            MouseTo(p.x, p.y);
            Step();
        }
        MouseDown(false, button);
        Step();
        Step();
    }
    void PressKey(int code)
    {
        Key(code, true);
        Step();
        Key(code, false);
        Step();
    }
    glm::vec2 Mouse() const { return glm::vec2(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y); }
    glm::vec2 TabCentre() const
    {
        const float x = canvas.canvasOrigin.x + canvas.canvasSize.x - 12.0f -
                        (canvas.splitRatio == 1.0f ? ImGui::GetStyle().ItemSpacing.x : 0.0f);
        return glm::vec2(x, canvas.canvasOrigin.y + canvas.canvasSize.y * 0.5f);
    }

    UndoController undo;
    RecordingCanvas canvas;
    // The window the frames draw: the fixture's own unless a test draws another.
    VScrollableNodesWindow* drawn = &canvas;
    unsigned options = 0;
};

TEST(WindowBaseRecord, NewWindowHasItsIdViewAndSplit)
{
    char first[kUniqueIdLength + 1];
    {
        VWindowBase w;
        std::copy(w.uniqueId, w.uniqueId + kUniqueIdLength + 1, first);
        EXPECT_EQ(std::string(w.uniqueId).size(), kUniqueIdLength);
        EXPECT_TRUE(IsUniqueIdInUse(w.uniqueId));
        EXPECT_EQ(w.GetTitle(), std::string(w.uniqueId));
        EXPECT_EQ(w.GetName(), nullptr);
        EXPECT_EQ(w.Self(), &w);
        EXPECT_FLOAT_EQ(w.splitRatio, 0.75f);
        EXPECT_FLOAT_EQ(w.rememberedSplit, 0.75f);
        EXPECT_EQ(w.nodeKindMask, 0);
        ASSERT_NE(w.view, nullptr);
        EXPECT_EQ(w.view->pan, glm::vec2(-4.0f * UiUnit(), -12.0f * UiUnit()));
        EXPECT_EQ(w.view->secondPan, w.view->pan);
        EXPECT_FLOAT_EQ(w.view->zoomLevel, 8.0f);
        EXPECT_FLOAT_EQ(w.view->paneSplit, 0.5f);
        w.view->pan = glm::vec2(5, 5);
        w.view->zoomLevel = 20.0f;
        w.UpdateDpiMetrics();
        EXPECT_EQ(w.view->pan, glm::vec2(-4.0f * UiUnit(), -12.0f * UiUnit()));
        EXPECT_FLOAT_EQ(w.view->zoomLevel, 8.0f);
    }
    EXPECT_FALSE(IsUniqueIdInUse(first));  // given back with the window
}

// Zoom limits and the content point under the mouse staying put.
TEST_F(NodeCanvasTest, WheelZoomsAboutTheMouseWithinLevelsOneToTwentyFour)
{
    struct Case
    {
        float level, notch, expected;
    };
    for (const Case c : {Case{23, 1, 24}, Case{24, 1, 24}, Case{2, -1, 1}, Case{1, -1, 1}, Case{8, 1, 9}})
    {
        canvas.view->zoomLevel = c.level;
        canvas.view->pan = glm::vec2(-96, -288);
        MouseTo(420, 333);
        Step();
        const glm::vec2 before = canvas.ScreenToContent(Mouse(), canvas.canvasOrigin);
        const glm::vec2 panBefore = canvas.view->pan;
        Wheel(c.notch);
        EXPECT_FLOAT_EQ(canvas.view->zoomLevel, c.expected) << c.level << " " << c.notch;
        const glm::vec2 after = canvas.ScreenToContent(Mouse(), canvas.canvasOrigin);
        EXPECT_NEAR(after.x, before.x, 1e-3f);
        EXPECT_NEAR(after.y, before.y, 1e-3f);
        if (c.level == c.expected)
        {
            EXPECT_EQ(canvas.view->pan, panBefore);
        }
    }
}

// A touch pad reports a notch in parts: they add up to whole levels instead of each taking one.
TEST_F(NodeCanvasTest, PartsOfAWheelNotchAddUpToOneLevel)
{
    canvas.view->zoomLevel = 8;
    MouseTo(420, 333);
    Step();
    struct Turn
    {
        float wheel, level;
    };
    int frame = 0;
    for (const Turn t : {Turn{0.25f, 8}, Turn{0.25f, 8}, Turn{0.25f, 8}, Turn{0.25f, 9}, Turn{-0.5f, 9}, Turn{-0.5f, 8}})
    {
        Wheel(t.wheel);
        EXPECT_FLOAT_EQ(canvas.view->zoomLevel, t.level) << "turn " << frame++;
    }
}

TEST_F(NodeCanvasTest, CtrlWheelZoomsAboutTheCanvasCentre)
{
    canvas.view->zoomLevel = 12;
    MouseTo(300, 200);
    Step();
    Modifiers(true, false);
    Step();
    const glm::vec2 centre = canvas.canvasOrigin + canvas.canvasSize * 0.5f;
    const glm::vec2 before = canvas.ScreenToContent(centre, canvas.canvasOrigin);
    const glm::vec2 underMouse = canvas.ScreenToContent(Mouse(), canvas.canvasOrigin);
    Wheel(2);
    EXPECT_FLOAT_EQ(canvas.view->zoomLevel, 14);
    const glm::vec2 after = canvas.ScreenToContent(centre, canvas.canvasOrigin);
    EXPECT_NEAR(after.x, before.x, 1e-3f);
    EXPECT_NEAR(after.y, before.y, 1e-3f);
    EXPECT_GT(glm::length(canvas.ScreenToContent(Mouse(), canvas.canvasOrigin) - underMouse), 1.0f);
}

TEST_F(NodeCanvasTest, MiddleDragPansUnlessNoGridWithCtrl)
{
    struct Case
    {
        unsigned options;
        bool ctrl;
        bool pans;
    };
    for (const Case c : {Case{0, false, true}, Case{0, true, true}, Case{2, false, true}, Case{2, true, false}})
    {
        options = c.options;
        Modifiers(c.ctrl, false);
        canvas.view->zoomLevel = 12;
        canvas.view->pan = glm::vec2(0, 0);
        Drag(glm::vec2(300, 300), glm::vec2(360, 330), 2);
        if (c.pans)
        {
            EXPECT_EQ(canvas.view->pan, glm::vec2(-60, -30)) << c.options << c.ctrl;
        }
        else
        {
            EXPECT_EQ(canvas.view->pan, glm::vec2(0, 0));
        }
        Wheel(1);
        EXPECT_FLOAT_EQ(canvas.view->zoomLevel, c.pans ? 13.0f : 12.0f);
    }
    EXPECT_GT(canvas.noGridDraws, 0);
    EXPECT_GT(canvas.canvasDraws, 0);
}

TEST_F(NodeCanvasTest, RubberBandOverTenPixelsSelects)
{
    Drag(glm::vec2(200, 200), glm::vec2(206, 206));  // 8.5 px: nothing
    EXPECT_TRUE(canvas.rects.empty());
    EXPECT_EQ(canvas.clears, 1);  // the click's own clearing
    Drag(glm::vec2(200, 200), glm::vec2(290, 260));
    ASSERT_EQ(canvas.rects.size(), 1u);
    EXPECT_EQ(canvas.rects[0].first, glm::vec2(200, 200));
    EXPECT_EQ(canvas.rects[0].second, glm::vec2(290, 260));
    EXPECT_EQ(GetSelectionDrag().owner, nullptr);  // freed once the button is up

    // Shift keeps the selection and still draws a band; Ctrl hands it to the adding form.
    const int clears = canvas.clears;
    Modifiers(false, true);
    Drag(glm::vec2(200, 200), glm::vec2(250, 250));
    EXPECT_EQ(canvas.clears, clears);
    EXPECT_EQ(canvas.rects.size(), 2u);
    Modifiers(true, false);
    Drag(glm::vec2(200, 200), glm::vec2(250, 250));
    EXPECT_EQ(canvas.clears, clears);
    EXPECT_EQ(canvas.rects.size(), 2u);
    EXPECT_EQ(canvas.addRects.size(), 1u);
}

TEST_F(NodeCanvasTest, ExpandTabTogglesTheSidePanelAndKeepsADraggedSplit)
{
    auto clickTab = [&] {
        const glm::vec2 p = TabCentre();
        Drag(p, p);
    };
    clickTab();
    EXPECT_FLOAT_EQ(canvas.splitRatio, 1.0f);
    EXPECT_TRUE(canvas.rects.empty());  // a click on the tab starts no band
    clickTab();
    EXPECT_FLOAT_EQ(canvas.splitRatio, 0.75f);

    // Drag the splitter bar 100 px to the left.
    const float bar = canvas.canvasOrigin.x + canvas.canvasSize.x + ImGui::GetStyle().ItemSpacing.y + 2.0f;
    const float y = canvas.canvasOrigin.y + 100.0f;
    Drag(glm::vec2(bar, y), glm::vec2(bar - 100.0f, y));
    const float width = canvas.windowMaximum.x - canvas.windowPosition.x;
    EXPECT_NEAR(canvas.splitRatio, 0.75f - 100.0f / width, 1e-3f);
    EXPECT_FLOAT_EQ(canvas.rememberedSplit, canvas.splitRatio);
    const float dragged = canvas.splitRatio;
    clickTab();
    EXPECT_FLOAT_EQ(canvas.splitRatio, 1.0f);
    clickTab();
    EXPECT_FLOAT_EQ(canvas.splitRatio, dragged);
}

TEST_F(NodeCanvasTest, PeriodAddsACommentInOneTransactionOnlyWithoutCtrl)
{
    canvas.view->zoomLevel = 12;
    canvas.view->pan = glm::vec2(0, 0);
    MouseTo(500, 400);
    Step();
    PressKey(46);
    ASSERT_EQ(canvas.comments.size(), 1u);
    EXPECT_EQ(canvas.comments[0], glm::vec2(500, 400) - canvas.canvasOrigin);
    EXPECT_TRUE(canvas.commentInTransaction);
    EXPECT_FALSE(undo.InTransaction());

    Modifiers(true, false);
    Step();
    PressKey(46);
    EXPECT_EQ(canvas.comments.size(), 1u);
}

TEST_F(NodeCanvasTest, EscapeClearsAndShiftARemembersTheMenuPosition)
{
    int builtWith = -1;
    NodeMenuBuilder = [&](VScrollableNodesWindow&, int mask) { builtWith = mask; };
    canvas.nodeKindMask = 1;
    canvas.view->zoomLevel = 24;
    canvas.view->pan = glm::vec2(10, 20);
    MouseTo(600, 300);
    Step();
    PressKey(UiKey_Escape);
    EXPECT_EQ(canvas.clears, 1);
    Modifiers(false, true);
    Step();
    PressKey(97);
    NodeMenuBuilder = nullptr;
    EXPECT_EQ(builtWith, 1);
    EXPECT_EQ(canvas.menuPosition, (glm::vec2(600, 300) - canvas.canvasOrigin + glm::vec2(10, 20)) / 2.0f);
}

// The alternative canvas stands in for the window's elements: a click, a drag, Escape, '.'
// and Shift+A over it reach none of the window's selection, comment and menu operations,
// while the wheel still zooms.
TEST_F(NodeCanvasTest, TheAlternativeCanvasLeavesTheSelectionCommentsAndMenuAlone)
{
    int menus = 0;
    NodeMenuBuilder = [&](VScrollableNodesWindow&, int) { ++menus; };
    options = NodeCanvas_NoGrid;
    canvas.view->zoomLevel = 12;
    Drag(glm::vec2(200, 200), glm::vec2(290, 260));
    EXPECT_EQ(GetSelectionDrag().owner, nullptr);
    MouseTo(500, 400);
    Step();
    PressKey(UiKey_Escape);
    PressKey(46);
    Modifiers(false, true);
    Step();
    PressKey(97);
    Modifiers(false, false);
    Wheel(1);
    NodeMenuBuilder = nullptr;
    EXPECT_EQ(canvas.clears, 0);
    EXPECT_TRUE(canvas.rects.empty());
    EXPECT_TRUE(canvas.comments.empty());
    EXPECT_EQ(menus, 0);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup));
    EXPECT_FLOAT_EQ(canvas.view->zoomLevel, 13.0f);
    EXPECT_GT(canvas.noGridDraws, 0);
}

TEST_F(NodeCanvasTest, EdgeScrollNearTheEdgesInContentUnits)
{
    canvas.view->zoomLevel = 24;  // one snap step = 48 px on screen, 24 content units
    canvas.view->pan = glm::vec2(0, 0);
    struct Case
    {
        glm::vec2 cursor, scroll;
    };
    const float right = canvas.windowMaximum.x - 0.25f * (canvas.windowMaximum.x - canvas.windowPosition.x);
    for (const Case c : {Case{{500, 300}, {0, 0}}, Case{{10, 300}, {-24, 0}}, Case{{right - 10, 639}, {24, 24}},
                         Case{{500, 5}, {0, -24}}})
    {
        DesktopCursorReader = [&] { return c.cursor; };
        const glm::vec2 pan = canvas.view->pan;
        EXPECT_EQ(canvas.EdgeScroll(), c.scroll);
        EXPECT_EQ(canvas.view->pan - pan, c.scroll * 2.0f);
    }
    DesktopCursorReader = nullptr;
}

// The straight lines of one colour the canvas child drew in the last frame, by where they run:
// vertical ones by their x, horizontal ones by their y, each with its thickness. Lines drawn
// without anti-aliasing are quads of four corners of their colour.
struct CanvasLine
{
    bool vertical;
    float at, thickness;
};
std::vector<CanvasLine> CanvasLinesOfColour(ImU32 colour)
{
    std::vector<CanvasLine> lines;
    const ImGuiWindow* child = nullptr;
    for (const ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, "scrollableNodesArea12")) child = w;
    if (!child) return lines;
    const ImVector<ImDrawVert>& v = child->DrawList->VtxBuffer;
    for (int i = 0; i + 3 < v.Size; ++i)
    {
        if (v[i].col != colour || v[i + 1].col != colour || v[i + 2].col != colour || v[i + 3].col != colour) continue;
        ImVec2 lo = v[i].pos, hi = v[i].pos;
        for (int k = 1; k < 4; ++k)
        {
            lo = ImMin(lo, v[i + k].pos);
            hi = ImMax(hi, v[i + k].pos);
        }
        const bool vertical = hi.y - lo.y > hi.x - lo.x;
        // A line of thickness t drawn at p lies from p + 0.5 - t / 2 to p + 0.5 + t / 2.
        lines.push_back(vertical ? CanvasLine{true, (lo.x + hi.x) * 0.5f - 0.5f, hi.x - lo.x}
                                 : CanvasLine{false, (lo.y + hi.y) * 0.5f - 0.5f, hi.y - lo.y});
        i += 3;
    }
    return lines;
}

// Where every `step` pixels a grid anchored at `anchor - pan` has its lines, below `end`.
std::vector<float> GridPlaces(float anchor, float pan, float step, float end)
{
    std::vector<float> at;
    for (float p = std::fmod(anchor - pan, step); p < end; p += step) at.push_back(p);
    return at;
}

std::vector<float> Places(const std::vector<CanvasLine>& lines, bool vertical, float thickness)
{
    std::vector<float> at;
    for (const CanvasLine& l : lines)
        if (l.vertical == vertical && std::fabs(l.thickness - thickness) < 0.01f) at.push_back(l.at);
    return at;
}

// The coarse grid every fourth snap step, anchored to the window rather than the canvas, moves
// with the pan and spreads with the zoom, and the alternative canvas has none; while elements
// are moved the fine grid is one snap step and the axes cross at content position 0.
TEST_F(NodeCanvasTest, TheGridsFollowPanAndZoomFromTheWindowCornerAndTheAxesCrossAtTheOrigin)
{
    ImGui::GetStyle().AntiAliasedLines = false;
    const ImU32 coarse = UiPalette.packed[25], fine = UiPalette.packed[27];
    struct Case
    {
        float zoom;
        glm::vec2 pan;
        unsigned options;
    };
    for (const Case c : {Case{12, {10, 20}, 0}, Case{24, {-30, 45}, 0}, Case{6, {0, 0}, 0}, Case{12, {10, 20}, 2}})
    {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " options " << c.options);
        canvas.view->zoomLevel = c.zoom;
        canvas.view->pan = c.pan;
        options = c.options;
        Step();
        const std::vector<CanvasLine> lines = CanvasLinesOfColour(coarse);
        if (c.options & NodeCanvas_NoGrid)
        {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        const float step = UiUnit() * 4.0f * c.zoom / 12.0f;
        const glm::vec2 corner = canvas.windowPosition, far = canvas.windowMaximum;
        const std::vector<float> xs = Places(lines, true, 1.0f), ys = Places(lines, false, 1.0f);
        const std::vector<float> wantX = GridPlaces(corner.x, c.pan.x, step, far.x);
        const std::vector<float> wantY = GridPlaces(corner.y, c.pan.y, step, far.y);
        ASSERT_EQ(xs.size(), wantX.size());
        ASSERT_EQ(ys.size(), wantY.size());
        for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], wantX[i], 0.01f) << i;
        for (size_t i = 0; i < ys.size(); ++i) EXPECT_NEAR(ys[i], wantY[i], 0.01f) << i;
    }

    options = 0;
    canvas.movingElements = true;
    canvas.view->zoomLevel = 12;
    canvas.view->pan = glm::vec2(10, 20);
    Step();
    const std::vector<CanvasLine> fineLines = CanvasLinesOfColour(fine);
    const std::vector<float> fineX = Places(fineLines, true, 1.0f);
    const std::vector<float> wantFine = GridPlaces(canvas.windowPosition.x, 10.0f, UiUnit(), canvas.windowMaximum.x);
    ASSERT_EQ(fineX.size(), wantFine.size());
    for (size_t i = 0; i < fineX.size(); ++i) EXPECT_NEAR(fineX[i], wantFine[i], 0.01f) << i;
    const std::vector<CanvasLine> coarseLines = CanvasLinesOfColour(coarse);
    const std::vector<float> axisX = Places(coarseLines, true, 3.0f), axisY = Places(coarseLines, false, 3.0f);
    ASSERT_EQ(axisX.size(), 1u);
    ASSERT_EQ(axisY.size(), 1u);
    EXPECT_NEAR(axisX[0], canvas.canvasOrigin.x - 10.0f, 0.01f);
    EXPECT_NEAR(axisY[0], canvas.canvasOrigin.y - 20.0f, 0.01f);
}
}  // namespace

// The info button in the canvas's top right corner says what it does and opens the quick tips of
// the window's topic; a window without the button opens nothing there, and the click does not
// start a rubber band.
TEST_F(NodeCanvasTest, TheInfoButtonOpensTheWindowsQuickTips)
{
    std::vector<std::string> opened;
    QuickTipsOpener = [&](const char* topic) { opened.emplace_back(topic ? topic : "(none)"); };
    const float s = UiScale;
    const glm::vec2 button = canvas.canvasOrigin + glm::vec2(canvas.canvasSize.x - 23.0f * s + 9.0f * s, 14.0f * s);
    for (bool shown : {false, true})
    {
        canvas.quickTipsButton = shown;
        Step();
        MouseTo(button.x, button.y);
        Step();
        // The button's tooltip shows at once, without the usual hover delay.
        const std::string tip = LastTooltipText();
        EXPECT_EQ(tip.find("Info") != std::string::npos && tip.find("Click for quick tips") != std::string::npos, shown)
            << tip;
        MouseDown(true);
        Step();
        MouseDown(false);
        Step();
        Step();
    }
    QuickTipsOpener = nullptr;
    EXPECT_EQ(opened, (std::vector<std::string>{"Node canvas"}));
    EXPECT_TRUE(canvas.rects.empty());
}

// A window that goes while its rubber band is being drawn (its layer deleted by a peer or by
// undo) lets go of the band: no window made afterwards, even one at the same address, takes
// the band over and selects with it when the button comes up.
TEST_F(NodeCanvasTest, AWindowThatGoesMidBandLetsGoOfIt)
{
    std::optional<RecordingCanvas> going;
    going.emplace();
    going->open = true;
    drawn = &*going;
    Step();
    Step();
    MouseTo(200, 200);
    Step();
    MouseDown(true, 0);
    Step();
    MouseTo(300, 280);
    Step();
    ASSERT_EQ(GetSelectionDrag().owner, &*going) << "the band is the window's";
    drawn = nullptr;
    going.reset();
    EXPECT_EQ(GetSelectionDrag().owner, nullptr) << "the band goes with its window";
    going.emplace();  // the same storage
    going->open = true;
    drawn = &*going;
    Step();
    MouseDown(false, 0);
    Step();
    Step();
    EXPECT_TRUE(going->rects.empty()) << "the new window selects nothing with a band it did not start";
    drawn = &canvas;
}
