// The tool-window table and the window begin rules that depend on it.
#include "UiTestKit.h"

#include "ui/KeyboardState.h"
#include "ui/ToolWindowsPass.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <imgui_internal.h>

#include <memory>
#include <set>
#include <string>

namespace
{
class WindowRegistryTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        if (!WindowRegistry) BuildWindowRegistry();
        CloseAllWindows();
    }
};

TEST_F(WindowRegistryTest, FortyFiveWindowsWithTheirTitles)
{
    ASSERT_NE(WindowRegistry, nullptr);
    struct Case
    {
        int index;
        const char* title;
        const char* display;
    } cases[] = {{0, "CANVAS MAPS", "Canvas maps"},  {7, "LOGS", "Logs"},
                 {8, "CONSOLE", "Console"},          {9, "DEBUGGER", "Debugger"},
                 {19, "TIMELINE EDITOR", "Timeline editor"}, {20, "VIEWPORT", "Viewport"},
                 {26, "OKUL 2.0 (BETA)", "Okul 2.0 (Beta)"}, {31, "XR", "XR"},
                 {38, "PJLINK", "PJLink"},           {44, "CANVASES", "Canvases"}};
    for (const Case& c : cases)
    {
        const WindowRegistryEntry* e = RegistryEntry(c.index);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->title, c.title);
        EXPECT_EQ(e->displayName, c.display);
    }
    std::set<std::string> titles;
    for (int i = 0; i < kWindowCount; ++i) titles.insert(RegistryEntry(i)->title);
    EXPECT_EQ(titles.size(), 45u);
    EXPECT_EQ(RegistryEntry(45), nullptr);
    EXPECT_EQ(RegistryEntry(-1), nullptr);
    EXPECT_EQ(WindowStateSlot(45), nullptr);
}

TEST_F(WindowRegistryTest, CloseAllReachesReplacedWindowStates)
{
    VWindowBase controllerWindow;
    VWindowBase** slot = WindowStateSlot(2);
    VWindowBase* saved = *slot;
    *slot = &controllerWindow;
    for (int i = 0; i < kWindowCount; ++i) (*WindowStateSlot(i))->open = true;
    CloseAllWindows();
    for (int i = 0; i < kWindowCount; ++i) EXPECT_FALSE((*WindowStateSlot(i))->open) << i;
    *slot = saved;
}

TEST_F(WindowRegistryTest, UnbuiltWindowOpensEmptyWithItsTitle)
{
    RegistryEntry(Window_Viewport)->window->open = true;
    RawFrame([] { DrawToolWindows(); });
    RawFrame([] { DrawToolWindows(); });
    ImGuiWindow* w = ImGui::FindWindowByName("VIEWPORT");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Active);
    EXPECT_EQ(ImGui::FindWindowByName("LOGS"), nullptr);
}

TEST_F(WindowRegistryTest, FirstUseSizeIsThreeQuartersOfTheViewport)
{
    VWindowBase win;
    win.open = true;
    auto draw = [&] {
        if (win.Begin("FIRST", 0, 1)) ImGui::End();
    };
    RawFrame(draw);
    RawFrame(draw);
    ImGuiWindow* w = ImGui::FindWindowByName("FIRST");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 1280 * 0.75f);
    EXPECT_FLOAT_EQ(w->Size.y, 720 * 0.75f);
    EXPECT_EQ(win.name, "FIRST");
    win.open = false;
    bool drawn = true;
    RawFrame([&] { drawn = win.Begin("FIRST"); });
    EXPECT_FALSE(drawn);
}
}  // namespace

namespace
{
class WindowBeginTest : public UiFrameTest
{
};

TEST_F(WindowBeginTest, RightClickCollapsesToNarrowBarAndBack)
{
    VWindowBase win;
    win.open = true;
    bool drawn = false;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_FirstUseEver);
        drawn = win.Begin("COLLAPSING");
        if (drawn) ImGui::End();
    };
    MouseTo(200, 105);  // on the title bar
    RawFrame(draw);
    RawFrame(draw);
    EXPECT_TRUE(drawn);
    MouseDown(true, 1);
    RawFrame(draw);
    MouseDown(false, 1);
    RawFrame(draw);
    RawFrame(draw);
    ImGuiWindow* w = ImGui::FindWindowByName("COLLAPSING");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Collapsed);
    EXPECT_FALSE(drawn);
    EXPECT_FLOAT_EQ(w->Size.x, 128.0f);
    MouseDown(true, 1);
    RawFrame(draw);
    MouseDown(false, 1);
    RawFrame(draw);
    RawFrame(draw);
    EXPECT_FALSE(w->Collapsed);
    EXPECT_TRUE(drawn);
    EXPECT_FLOAT_EQ(w->Size.x, 400.0f);
    EXPECT_FLOAT_EQ(w->Pos.x, 100.0f);
}

TEST_F(WindowBeginTest, AWindowGoneIsNoLongerTheCurrentWindow)
{
    // The arrow keys' nudge marks the current window; once the window begun last has gone it
    // finds none rather than the freed one. A window that is not current leaves it alone.
    VWindowBase stays;
    stays.open = true;
    auto goes = std::make_unique<VWindowBase>();
    goes->open = true;
    RawFrame([&] {
        if (goes->Begin("GOING")) ImGui::End();
    });
    ASSERT_EQ(CurrentWindow, goes.get());
    goes.reset();
    EXPECT_EQ(CurrentWindow, nullptr);
    ImVec2 nudge;
    RawFrame([&] { EXPECT_FALSE(GetArrowKeyNudge(nudge)); });

    RawFrame([&] {
        if (stays.Begin("STAYING")) ImGui::End();
    });
    VWindowBase{};
    EXPECT_EQ(CurrentWindow, &stays);
}
}  // namespace
