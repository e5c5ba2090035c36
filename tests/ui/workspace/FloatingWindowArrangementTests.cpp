#include "ui/workspace/FloatingWindowArrangement.h"

#include "ui/HeadlessImGui.h"
#include "ui/ToolWindowsPass.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "ui/workspace/BuiltinLayouts.h"
#include "ui/workspace/WorkspaceLayout.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>

namespace {

// The viewport registry window shown for the length of a test, as the program shows it: the
// arrangement reads its open flag. The flag it had before comes back afterwards.
struct ShownViewportWindow
{
    ShownViewportWindow()
    {
        if (!WindowRegistry) BuildWindowRegistry();
        state = RegistryEntry(Window_Viewport)->window;
        kept = state->open;
        state->open = true;
    }
    ~ShownViewportWindow() { state->open = kept; }
    VWindowBase* state = nullptr;
    bool kept = false;
};

struct Tool
{
    std::string name;
    ImVec2 firstPos;
    VWindowBase state;
    int collapse = -1;  // -1 leaves it, 0 expands, 1 collapses in the next frame
};

class FloatingWindowArrangementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UiScale = 1.0f;
        ConnectWindowArrangement(controller);
        controller.collapseUndocked = false;  // the first frames place the windows
        for (const char* n : {"A", "B", "C"})
            AddTool(n);
        Frame();
        Frame();
        controller.collapseUndocked = true;
    }
    void TearDown() override
    {
        WindowArrangementSignal = nullptr;
        CurrentWindow = nullptr;
    }
    void AddTool(const char* name)
    {
        const float x = 950.0f + 120.0f * float(tools.size());
        tools[name].name = name;
        tools[name].firstPos = ImVec2(x, 300.0f + 40.0f * float(tools.size()));
        tools[name].state.open = true;
    }
    void Frame()
    {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(100, 50), ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(ImVec2(800, 600), ImGuiCond_FirstUseEver);
            if (viewportCollapse >= 0)
                ImGui::SetNextWindowCollapsed(viewportCollapse == 1);
            viewportCollapse = -1;
            viewport.state->open = viewportOpen;
            if (viewportOpen)
            {
                ImGui::Begin("VIEWPORT");
                ImGui::End();
            }
            if (statusLine)
            {
                if (ImGui::BeginViewportSideBar("##StatusLine", ImGui::GetMainViewport(), ImGuiDir_Down,
                                                ImGui::GetFrameHeight(), ImGuiWindowFlags_NoSavedSettings))
                    ImGui::TextUnformatted("Ready");
                ImGui::End();
            }
            for (auto& [name, t] : tools)
            {
                ImGui::SetNextWindowPos(t.firstPos, ImGuiCond_FirstUseEver);
                ImGui::SetNextWindowSize(ImVec2(200, 150), ImGuiCond_FirstUseEver);
                if (t.collapse >= 0)
                    ImGui::SetNextWindowCollapsed(t.collapse == 1);
                t.collapse = -1;
                if (t.state.Begin(name.c_str()))
                    ImGui::End();
            }
        });
        ArrangeFloatingWindows(controller, ui.dock.get());
    }
    ImGuiWindow* W(const char* name) { return ImGui::FindWindowByName(name); }
    ImVec2 Remembered(const char* name)
    {
        ImGuiWindow* w = W(name);
        return ImVec2(w->StateStorage.GetFloat(ImHashStr("##winposx", 0, w->ID)),
                      w->StateStorage.GetFloat(ImHashStr("##winposy", 0, w->ID)));
    }
    std::vector<float> StackedY(std::initializer_list<const char*> names)
    {
        std::vector<float> ys;
        for (const char* n : names)
        {
            EXPECT_TRUE(W(n)->Collapsed) << n;
            EXPECT_FLOAT_EQ(W(n)->Pos.x, 100.0f + 64.0f) << n;
            ys.push_back(W(n)->Pos.y);
        }
        std::sort(ys.begin(), ys.end());
        return ys;
    }
    float Step() const { return ImGui::GetFrameHeight() + 8.0f; }

    HeadlessImGui ui;
    ShownViewportWindow viewport;
    VXWindowController controller;
    std::map<std::string, Tool> tools;
    int viewportCollapse = -1;
    bool viewportOpen = true;
    bool statusLine = false;
};

TEST_F(FloatingWindowArrangementTest, CollapsingOneStacksAllBesideTheViewport)
{
    const ImVec2 bPos = W("B")->Pos, cPos = W("C")->Pos;
    tools["A"].collapse = 1;
    Frame();
    EXPECT_EQ(StackedY({"A", "B", "C"}), (std::vector<float>{66.0f, 66.0f + Step(), 66.0f + 2 * Step()}));
    EXPECT_EQ(Remembered("B").x, bPos.x);
    EXPECT_EQ(Remembered("B").y, bPos.y);
    EXPECT_EQ(Remembered("C").x, cPos.x);
    EXPECT_FALSE(controller.pending);

    // Expanding one brings it back where it stood; the others stay stacked.
    tools["B"].collapse = 0;
    Frame();
    Frame();
    EXPECT_FALSE(W("B")->Collapsed);
    EXPECT_EQ(W("B")->Pos.x, bPos.x);
    EXPECT_EQ(W("B")->Pos.y, bPos.y);
    EXPECT_TRUE(W("A")->Collapsed);
    EXPECT_TRUE(W("C")->Collapsed);
}

TEST_F(FloatingWindowArrangementTest, BarsAlongTheMainWindowStayInPlace)
{
    statusLine = true;
    Frame();
    const ImVec2 barPos = W("##StatusLine")->Pos;
    tools["A"].collapse = 1;
    Frame();
    EXPECT_EQ(StackedY({"A", "B", "C"}).size(), 3u);
    EXPECT_FALSE(W("##StatusLine")->Collapsed);
    EXPECT_EQ(W("##StatusLine")->Pos.y, barPos.y);
}

TEST_F(FloatingWindowArrangementTest, AWindowNeverPlacedOpensBesideTheViewport)
{
    AddTool("D");
    Frame();
    EXPECT_EQ(W("D")->Pos.x, 100.0f + 72.0f + 128.0f);
    EXPECT_EQ(W("D")->Pos.y, 50.0f + 16.0f);
    EXPECT_EQ(Remembered("D").x, 300.0f);
    EXPECT_FALSE(W("D")->Collapsed);
    EXPECT_EQ(StackedY({"A", "B", "C"}).size(), 3u);
}

TEST_F(FloatingWindowArrangementTest, NothingMovesWhenTheOptionIsOff)
{
    controller.collapseUndocked = false;
    const ImVec2 bPos = W("B")->Pos;
    tools["A"].collapse = 1;
    Frame();
    EXPECT_FALSE(W("B")->Collapsed);
    EXPECT_FALSE(W("C")->Collapsed);
    EXPECT_EQ(W("B")->Pos.x, bPos.x);
    EXPECT_EQ(W("B")->Pos.y, bPos.y);
}

TEST_F(FloatingWindowArrangementTest, PinnedWindowsStayPut)
{
    ImGuiWindow* c = W("C");
    c->StateStorage.SetBool(ImHashStr("##is_pinned", 0, c->ID), true);
    const ImVec2 cPos = c->Pos;
    tools["A"].collapse = 1;
    Frame();
    EXPECT_FALSE(W("C")->Collapsed);
    EXPECT_EQ(W("C")->Pos.x, cPos.x);
    EXPECT_EQ(StackedY({"A", "B"}), (std::vector<float>{66.0f, 66.0f + Step()}));
}

// The viewport window folded, or closed (Dear ImGui still knows the window, but it is not
// shown): the stack would stand beside a viewport that is not there, so requests are dropped.
TEST_F(FloatingWindowArrangementTest, RequestsAreDroppedWhileTheViewportIsCollapsedOrClosed)
{
    for (const bool closed : {false, true})
    {
        SCOPED_TRACE(closed ? "closed" : "collapsed");
        viewportCollapse = closed ? 0 : 1;
        Frame();
        viewportOpen = !closed;
        Frame();
        Frame();
        ASSERT_EQ(W("VIEWPORT")->Collapsed, !closed);
        const ImVec2 bPos = W("B")->Pos;
        tools["A"].collapse = 1;
        Frame();
        EXPECT_FALSE(controller.pending);
        EXPECT_FALSE(W("B")->Collapsed);
        EXPECT_EQ(W("B")->Pos.x, bPos.x);
        tools["A"].collapse = 0;
        Frame();
        Frame();
    }
}

TEST(FloatingWindowArrangement, DockedWindowsNeverMove)
{
    UiScale = 1.0f;
    HeadlessImGui ui;
    ShownViewportWindow viewport;
    VXWindowController controller;
    VWindowBase floating;
    floating.open = true;
    ImGuiID root = 0;
    auto frame = [&] {
        ui.Frame([&] {
            root = ui.dock->MainDockSpace();
            for (const char* n : {"VIEWPORT", "T1", "T2"})
            {
                if (ui.dock->Begin(n))
                    ImGui::TextUnformatted(n);
                ui.dock->End();
            }
            ImGui::SetNextWindowPos(ImVec2(1200, 500), ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(ImVec2(200, 150), ImGuiCond_FirstUseEver);
            if (floating.Begin("F"))
                ImGui::End();
        });
        ArrangeFloatingWindows(controller, ui.dock.get());
    };
    frame();
    ASSERT_TRUE(ui.dock->DockWindow("VIEWPORT", root));
    ASSERT_TRUE(ui.dock->DockWindow("T1", ui.dock->WindowDockId("VIEWPORT"), ImGuiDir_Right));
    ASSERT_TRUE(ui.dock->DockWindow("T2", ui.dock->WindowDockId("T1")));
    frame();
    frame();
    ImGuiWindow* t2 = ImGui::FindWindowByName("T2");
    ImGuiWindow* f = ImGui::FindWindowByName("F");
    ASSERT_NE(t2, nullptr);
    ASSERT_NE(f, nullptr);
    const ImVec2 t2Pos = t2->Pos;

    // Bringing up a docked window changes nothing.
    controller.RequestArrange(t2->ID);
    frame();
    EXPECT_FALSE(f->Collapsed);

    // A collapse elsewhere stacks the floating window, never the tabbed ones.
    controller.RequestArrange(1);
    frame();
    ImGuiWindow* anchor = ImGui::FindWindowByName("VIEWPORT");
    EXPECT_TRUE(f->Collapsed);
    EXPECT_FLOAT_EQ(f->Pos.x, anchor->Pos.x + 64.0f);
    EXPECT_FLOAT_EQ(f->Pos.y, anchor->Pos.y + 16.0f + ImGui::GetFrameHeight());  // below the tab bar
    EXPECT_FALSE(t2->Collapsed);
    EXPECT_EQ(t2->Pos.x, t2Pos.x);
    EXPECT_EQ(t2->Pos.y, t2Pos.y);
    EXPECT_FALSE(ImGui::FindWindowByName("Main dock space")->Collapsed);
    CurrentWindow = nullptr;
}

// The first placement of a floating tool window (here "GLOBAL VARIABLES", opened as the WINDOW
// menu opens it) in frames laid out as the main window draws them: its menu bar, the Basic
// workspace's dock space and the tool windows pass. Beside the viewport at three quarters of the
// main window where that fits; always wholly inside the main window and below its menu bar.
struct FirstPlacementCase
{
    const char* what;
    ImVec2 mainWindow;
    // Run after the layout is loaded: moves the viewport elsewhere (or leaves it).
    std::function<void(DockLayer&)> arrange;
    bool besideTheViewport;  // the window fits at the spot: placed there at its first-use size
};
void PrintTo(const FirstPlacementCase& c, std::ostream* out) { *out << c.what; }

class FirstPlacement : public ::testing::TestWithParam<FirstPlacementCase>
{
protected:
    void SetUp() override
    {
        UiScale = 1.0f;
        if (!WindowRegistry) BuildWindowRegistry();
        CloseAllWindows();
        ConnectWindowArrangement(controller);
        controller.collapseUndocked = true;
        std::string ini;
        std::vector<int> opened;
        int columns = 0;
        WorkspaceUiState state;
        ASSERT_TRUE(ParseWorkspaceXml(BuiltinLayoutBasic(), ini, opened, columns, state));
        ui.LoadIni(ini);
        RegistryEntry(Window_Viewport)->window->open = true;
    }
    void TearDown() override
    {
        CloseAllWindows();
        WindowArrangementSignal = nullptr;
        CurrentWindow = nullptr;
    }
    void Frame()
    {
        ui.Frame([&] {
            if (ImGui::BeginMainMenuBar())
            {
                ImGui::MenuItem("FILE");
                ImGui::EndMainMenuBar();
            }
            ui.dock->MainDockSpace();
            DrawToolWindows();
        });
        ArrangeFloatingWindows(controller, ui.dock.get());
    }

    HeadlessImGui ui{GetParam().mainWindow};
    VXWindowController controller;
};

TEST_P(FirstPlacement, AToolWindowFirstOpensInsideTheMainWindowBelowItsMenuBar)
{
    const FirstPlacementCase& c = GetParam();
    for (int i = 0; i < 3; ++i) Frame();
    if (c.arrange) c.arrange(*ui.dock);
    for (int i = 0; i < 3; ++i) Frame();
    const char* title = RegistryEntry(Window_GlobalVariables)->title.c_str();
    ASSERT_EQ(ImGui::FindWindowByName(title), nullptr);
    RegistryEntry(Window_GlobalVariables)->window->open = true;
    for (int i = 0; i < 4; ++i) Frame();

    ImGuiWindow* window = ImGui::FindWindowByName(title);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(ui.dock->IsDocked(window->ID));
    EXPECT_FALSE(window->Collapsed);
    const ImGuiViewport* main = ImGui::GetMainViewport();
    EXPECT_GE(window->Pos.x, main->WorkPos.x);
    EXPECT_GE(window->Pos.y, main->WorkPos.y);  // not over the menu bar
    EXPECT_LE(window->Pos.x + window->Size.x, main->WorkPos.x + main->WorkSize.x);
    EXPECT_LE(window->Pos.y + window->Size.y, main->WorkPos.y + main->WorkSize.y);
    if (c.besideTheViewport)
    {
        const ImGuiWindow* viewport = ImGui::FindWindowByName(RegistryEntry(Window_Viewport)->title.c_str());
        ASSERT_NE(viewport, nullptr);
        EXPECT_EQ(window->Pos.x, viewport->Pos.x + 72.0f + 128.0f);
        EXPECT_EQ(window->Pos.y, viewport->Pos.y + 16.0f);
        EXPECT_EQ(window->Size.x, main->Size.x * 0.75f);
        EXPECT_EQ(window->Size.y, main->Size.y * 0.75f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MainWindows, FirstPlacement,
    ::testing::Values(FirstPlacementCase{"Basic1920x1080", ImVec2(1920, 1080), nullptr, true},
                      FirstPlacementCase{"Basic1280x720", ImVec2(1280, 720), nullptr, true},
                      FirstPlacementCase{"Basic640x480", ImVec2(640, 480), nullptr, false},
                      // The viewport as a tab of the right-hand column, beside Assets.
                      FirstPlacementCase{"ViewportOnTheRight", ImVec2(1920, 1080),
                                         [](DockLayer& dock) {
                                             ASSERT_TRUE(dock.DockWindow(RegistryEntry(Window_Viewport)->title.c_str(),
                                                                         dock.WindowDockId("ASSETS")));
                                         },
                                         false}),
    [](const ::testing::TestParamInfo<FirstPlacementCase>& info) { return std::string(info.param.what); });

}  // namespace
