// The title-bar gestures of a floating tool window, its pin and its first expansion, driven
// through real frames of the window begin every tool window goes through.
#include "UiTestKit.h"

#include "ui/KeyboardState.h"
#include "ui/VWindowBase.h"

#include <imgui_internal.h>

#include <algorithm>
#include <vector>

namespace
{
class WindowTitleBarTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        win.open = true;
    }

    void Draw()
    {
        RawFrame([&] {
            ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_FirstUseEver);
            drawn = win.Begin("TITLE BAR");
            if (drawn) ImGui::End();
        });
        if (ImGuiWindow* w = ImGui::FindWindowByName("TITLE BAR")) everFolded |= w->Collapsed;
    }
    // A press and a release of `button` at (x, y), one frame each, after a frame that rests
    // there.
    void Click(float x, float y, int button = 0)
    {
        MouseTo(x, y);
        Draw();
        MouseDown(true, button);
        Draw();
        MouseDown(false, button);
        Draw();
    }
    void DoubleClick(float x, float y)
    {
        // Long enough after any earlier click that the first of these two is a single click.
        ImGui::GetIO().DeltaTime = 1.0f;
        MouseTo(x, y);
        Draw();
        ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
        for (int i = 0; i < 2; ++i)
        {
            MouseDown(true);
            Draw();
            MouseDown(false);
            Draw();
        }
        Draw();
    }
    ImGuiWindow* Window() { return ImGui::FindWindowByName("TITLE BAR"); }

    void TearDown() override
    {
        WindowArrangementSignal = nullptr;
        UiFrameTest::TearDown();
    }

    VWindowBase win;
    bool drawn = false;
    bool everFolded = false;
};

TEST_F(WindowTitleBarTest, ADoubleClickOnTheTitleBarMaximisesAndASecondBringsItBackAtThreeQuarters)
{
    MouseTo(600, 600);
    Draw();
    Draw();
    ASSERT_NE(Window(), nullptr);
    // What the window arrangement is told: 1 is "a window was just folded", which folds every
    // other floating window.
    std::vector<unsigned int> told;
    WindowArrangementSignal = [&](unsigned int id) { told.push_back(id); };

    DoubleClick(200, 105);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    EXPECT_TRUE(win.maximised);
    EXPECT_FALSE(everFolded) << "the double click maximises; it does not fold the window, even for a frame";
    EXPECT_EQ(std::count(told.begin(), told.end(), 1u), 0);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(Window()->Pos.x, vp->WorkPos.x);
    EXPECT_EQ(Window()->Pos.y, vp->WorkPos.y);
    EXPECT_EQ(Window()->Size.x, vp->WorkSize.x);
    EXPECT_EQ(Window()->Size.y, vp->WorkSize.y);

    DoubleClick(200, vp->WorkPos.y + 5);
    EXPECT_FALSE(win.maximised);
    EXPECT_FALSE(everFolded);
    EXPECT_EQ(std::count(told.begin(), told.end(), 1u), 0);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(Window()->Pos.x, 60.0f);
    EXPECT_EQ(Window()->Pos.y, 60.0f);
    EXPECT_EQ(Window()->Size.x, vp->Size.x * 0.75f);
    EXPECT_EQ(Window()->Size.y, vp->Size.y * 0.75f);
}

TEST_F(WindowTitleBarTest, ARightClickOnAMaximisedWindowFoldsItAndItComesBackAtThreeQuartersAtSixtySixty)
{
    MouseTo(600, 600);
    Draw();
    Draw();
    DoubleClick(200, 105);
    ASSERT_TRUE(win.maximised);

    Click(200, 5, 1);
    Draw();
    EXPECT_FALSE(win.maximised);
    EXPECT_TRUE(Window()->Collapsed);
    EXPECT_FALSE(drawn);

    Click(80, 65, 1);
    Draw();
    EXPECT_FALSE(Window()->Collapsed);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(Window()->Pos.x, 60.0f);
    EXPECT_EQ(Window()->Pos.y, 60.0f);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    EXPECT_EQ(Window()->Size.x, vp->Size.x * 0.75f);
    EXPECT_EQ(Window()->Size.y, vp->Size.y * 0.75f);
}

TEST_F(WindowTitleBarTest, ThePinButtonInTheTitleBarTogglesThePinThatTheWindowKeeps)
{
    MouseTo(600, 600);
    Draw();
    Draw();
    ImGuiWindow* w = Window();
    ASSERT_NE(w, nullptr);
    const ImGuiID pinKey = ImHashStr("##is_pinned", 0, w->ID);
    const float h = ImGui::GetFrameHeight();
    // Slot 1: the square left of the rightmost one.
    const ImVec2 pin(w->Pos.x + w->Size.x - 1.5f * h, w->Pos.y + 0.5f * h);
    for (const bool expected : {true, false})
    {
        Click(pin.x, pin.y);
        EXPECT_EQ(w->StateStorage.GetBool(pinKey, false), expected);
        EXPECT_FALSE(w->Collapsed);
        EXPECT_EQ(w->Pos.x, 100.0f) << "pressing the pin does not move the window";
    }
}

TEST_F(WindowTitleBarTest, AWindowFirstSeenFoldedOpensAtThreeQuartersOfTheViewport)
{
    RawFrame([&] {
        ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowCollapsed(true, ImGuiCond_FirstUseEver);
        drawn = win.Begin("TITLE BAR");
        if (drawn) ImGui::End();
    });
    Draw();
    ASSERT_TRUE(Window()->Collapsed);
    EXPECT_EQ(Window()->Size.x, 128.0f);

    Click(150, 105, 1);
    Draw();
    EXPECT_FALSE(Window()->Collapsed);
    EXPECT_TRUE(drawn);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    EXPECT_EQ(Window()->Size.x, vp->Size.x * 0.75f);
    EXPECT_EQ(Window()->Size.y, vp->Size.y * 0.75f);
}
TEST_F(WindowTitleBarTest, DraggingAMaximisedWindowByItsTitleBarBringsItBackAtThreeQuartersUnderThePointer)
{
    MouseTo(600, 600);
    Draw();
    Draw();
    DoubleClick(200, 105);
    ASSERT_TRUE(win.maximised);
    const ImGuiViewport* vp = ImGui::GetMainViewport();

    // Each case grabs the title bar at x and drags it to (x + dx, 200).
    struct Case
    {
        const char* what;
        float x, dx;
    } cases[] = {
        {"grabbed near the left edge", 40.0f, 60.0f},
        {"grabbed near the right edge, left of its buttons", vp->WorkSize.x - 70.0f, -60.0f},
        {"grabbed in the middle", vp->WorkSize.x * 0.5f, 30.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (!win.maximised) DoubleClick(Window()->Pos.x + 50, Window()->Pos.y + 5);
        ASSERT_TRUE(win.maximised);
        const float y = vp->WorkPos.y + 5;
        MouseTo(c.x, y);
        Draw();
        MouseDown(true);
        Draw();
        ImVec2 at(c.x, y);
        for (int i = 1; i <= 6; ++i)
        {
            at = ImVec2(c.x + c.dx * i / 6.0f, y + (200.0f - y) * i / 6.0f);
            MouseTo(at.x, at.y);
            Draw();
        }
        MouseDown(false);
        Draw();
        Draw();
        EXPECT_FALSE(win.maximised);
        EXPECT_FALSE(everFolded);
        EXPECT_EQ(Window()->Size.x, vp->Size.x * 0.75f);
        EXPECT_EQ(Window()->Size.y, vp->Size.y * 0.75f);
        // The pointer still holds the window by its title bar.
        EXPECT_GE(at.x, Window()->Pos.x);
        EXPECT_LE(at.x, Window()->Pos.x + Window()->Size.x);
        EXPECT_GE(at.y, Window()->Pos.y);
        EXPECT_LE(at.y, Window()->Pos.y + ImGui::GetFrameHeight());
    }
}

TEST_F(WindowTitleBarTest, AFoldedWindowMovedAsideComesBackWhereItWasFoldedAtItsOldSize)
{
    MouseTo(600, 600);
    Draw();
    Draw();
    std::vector<unsigned int> told;
    WindowArrangementSignal = [&](unsigned int id) { told.push_back(id); };
    Click(200, 105, 1);
    Draw();
    ASSERT_TRUE(Window()->Collapsed);
    EXPECT_EQ(Window()->Size.x, 128.0f);
    EXPECT_EQ(std::count(told.begin(), told.end(), 1u), 1) << "the arrangement hears of the fold once";

    // The arrangement stacks folded windows aside.
    ImGui::SetWindowPos(Window(), ImVec2(700, 400));
    Draw();
    told.clear();
    Click(720, 405, 1);
    Draw();
    EXPECT_FALSE(Window()->Collapsed);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(Window()->Pos.x, 100.0f);
    EXPECT_EQ(Window()->Pos.y, 100.0f);
    EXPECT_EQ(Window()->Size.x, 400.0f);
    EXPECT_EQ(Window()->Size.y, 300.0f);
    EXPECT_NE(std::find(told.begin(), told.end(), Window()->ID), told.end()) << "the expansion is told by the window's id";
}

// Where a window comes up and how large, each time it is opened: the first-use size of options
// 1 and 2 holds only the first time, and while a layout reset is under way (a recorded QA run)
// every window that appears comes up at one fixed spot, (72 x s + 128, 16 x s).
TEST_F(WindowTitleBarTest, AWindowComesUpAtItsFirstUseSizeOnceAndAtTheResetSpotDuringALayoutReset)
{
    const float keptScale = UiScale;
    UiScale = 1.5f;
    const ImVec2 resetSpot(72.0f * 1.5f + 128.0f, 16.0f * 1.5f);
    struct Case
    {
        const char* what;
        int options;
        bool resetting;
    };
    const Case cases[] = {
        {"plain", 0, false},
        {"first-use size", 1, false},
        {"first-use size, option 2", 2, false},
        {"layout reset", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VWindowBase window;
        window.open = true;
        LayoutResetStamp = c.resetting ? "20270103120000" : "";
        const std::string title = std::string("OPENED ") + c.what;
        auto frame = [&] {
            RawFrame([&] {
                ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_FirstUseEver);
                if (!c.options) ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_FirstUseEver);
                if (window.Begin(title.c_str(), 0, c.options)) ImGui::End();
            });
        };
        frame();
        frame();
        ImGuiWindow* w = ImGui::FindWindowByName(title.c_str());
        ASSERT_NE(w, nullptr);
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        const ImVec2 firstSize = c.options ? vp->Size * 0.75f : ImVec2(400, 300);
        EXPECT_EQ(w->Size.x, firstSize.x);
        EXPECT_EQ(w->Size.y, firstSize.y);
        if (c.resetting)
        {
            EXPECT_EQ(w->Pos.x, resetSpot.x);
            EXPECT_EQ(w->Pos.y, resetSpot.y);
        }
        // Moved and resized by the operator, closed and opened again.
        ImGui::SetWindowPos(w, ImVec2(150, 140));
        ImGui::SetWindowSize(w, ImVec2(320, 200));
        frame();
        window.open = false;
        frame();
        frame();
        window.open = true;
        frame();
        frame();
        EXPECT_EQ(w->Size.x, 320.0f) << "the window keeps its own size";
        EXPECT_EQ(w->Size.y, 200.0f);
        const ImVec2 back = c.resetting ? resetSpot : ImVec2(150, 140);
        EXPECT_EQ(w->Pos.x, back.x);
        EXPECT_EQ(w->Pos.y, back.y);
    }
    LayoutResetStamp.clear();
    UiScale = keptScale;
}

TEST_F(WindowTitleBarTest, AWindowThatReadTheArrowKeysKeepsKeyboardNavigationOutForTheNextFrame)
{
    bool readsArrows = false;
    auto frame = [&] {
        RawFrame([&] {
            ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_FirstUseEver);
            if (win.Begin("TITLE BAR"))
            {
                ImVec2 nudge;
                if (readsArrows) GetArrowKeyNudge(nudge);
                ImGui::End();
            }
        });
    };
    constexpr ImGuiWindowFlags kNoNav = ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    frame();
    frame();
    EXPECT_EQ(Window()->Flags & kNoNav, 0) << "a window that does not read the arrows navigates";
    readsArrows = true;
    frame();
    EXPECT_EQ(Window()->Flags & kNoNav, 0) << "the frame that reads them is begun before it does";
    frame();
    EXPECT_EQ(Window()->Flags & kNoNav, kNoNav);
    readsArrows = false;
    frame();
    EXPECT_EQ(Window()->Flags & kNoNav, kNoNav) << "it read them in the frame before";
    frame();
    EXPECT_EQ(Window()->Flags & kNoNav, 0);
}
}  // namespace
