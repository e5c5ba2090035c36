// The main window's Dear ImGui context fed by the real window on the headless back end: key
// events stamped as X11 stamps them leave no modifier held once its key is up, keys released
// while the window had no focus do not stay down, and a click made while the program starts
// reaches the interface once its windows have come up.
#include "app/MainWindowImGui.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/app/KeyCodes.h"
#include "support/TestFolders.h"
#include "ui/KeyboardState.h"
#include "ui/dock/DockLayer.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>

namespace
{
constexpr int kKeyV = KeyCode_A + ('v' - 'a');

class MainWindowImGuiInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.Initialise(vxapp::RendererOptions{}));
        vxapp::WindowFormat format;
        format.width = 320;
        format.height = 200;
        window = backend.CreateAppWindow(format, 0);
        ASSERT_NE(window, nullptr);
        imgui = std::make_unique<MainWindowImGui>();
        ASSERT_TRUE(imgui->Attach(*window));
    }
    void TearDown() override
    {
        if (!imgui) return;
        window->MakeContextCurrent();
        imgui->Shutdown();
        imgui.reset();
    }
    // One frame of the window's context, with the keyboard snapshot the editors read.
    void Frame()
    {
        ASSERT_TRUE(imgui->NewFrame(1.0f / 60.0f));
        UpdateKeyboardState();
        imgui->Render();
    }
    void Key(int code, unsigned stamped, bool down)
    {
        window->DeliverKey(code, stamped, down, false);
        Frame();
    }

    vxtest::ScopedAppFolders folders;  // the layout file goes there
    vxapp::HeadlessBackend backend;
    std::unique_ptr<vxapp::AppWindow> window;
    std::unique_ptr<MainWindowImGui> imgui;
};
}  // namespace

TEST_F(MainWindowImGuiInput, CtrlVInTheX11OrderLeavesCtrlUpOnceItIsReleased)
{
    Key(KeyCode_LeftControl, 0, true);
    Key(kKeyV, KeyModifier_Control, true);
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    EXPECT_TRUE(IsControlDown);
    EXPECT_TRUE(ImGui::IsKeyDown(kKeyV));
    Key(kKeyV, KeyModifier_Control, false);
    EXPECT_TRUE(IsControlDown);
    // X11 stamps Ctrl's own release with Ctrl, the state before it.
    Key(KeyCode_LeftControl, KeyModifier_Control, false);
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
    EXPECT_EQ(ImGui::GetIO().KeyMods, ImGuiKeyModFlags_None);
    EXPECT_FALSE(IsControlDown);

    // A Shift tapped alone is not left held either.
    Key(KeyCode_LeftShift, 0, true);
    EXPECT_TRUE(IsShiftDown);
    Key(KeyCode_LeftShift, KeyModifier_Shift, false);
    EXPECT_FALSE(ImGui::GetIO().KeyShift);
    EXPECT_FALSE(IsShiftDown);
}

TEST_F(MainWindowImGuiInput, FocusLossLetsGoOfEveryKeyWithoutAReleaseOfItsOwn)
{
    Key(KeyCode_LeftAlt, 0, true);
    Key(KeyCode_LeftControl, KeyModifier_Alt, true);
    Key(kKeyV, KeyModifier_Control | KeyModifier_Alt, true);
    ASSERT_TRUE(IsControlDown && IsAltDown);
    window->DeliverFocus(false);
    Frame();
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_FALSE(io.KeyCtrl || io.KeyAlt);
    EXPECT_FALSE(IsControlDown || IsAltDown);
    for (int code : {kKeyV, static_cast<int>(KeyCode_LeftControl), static_cast<int>(KeyCode_LeftAlt)})
    {
        EXPECT_FALSE(ImGui::IsKeyDown(code)) << code;
        EXPECT_FALSE(ImGui::IsKeyReleased(code)) << code;  // let go of, not released here
    }
    // Back in focus, a key pressed with no modifier stamped finds none held.
    window->DeliverFocus(true);
    Key(kKeyV, 0, true);
    EXPECT_FALSE(io.KeyCtrl || io.KeyAlt);
    EXPECT_TRUE(ImGui::IsKeyPressed(kKeyV, false));
}

TEST_F(MainWindowImGuiInput, ButtonChangesShorterThanAFrameReachTheInterfaceOnePerFrame)
{
    vxtest::TempFolder folder;
    ASSERT_TRUE(imgui->WriteFrameMarkTo(folder.Path() / "mark"));
    vxplatform::FrameMarkReader mark;
    ASSERT_TRUE(mark.Open(folder.Path() / "mark"));
    auto deliver = [&](vxapp::MouseEventKind kind) {
        vxapp::MouseEvent e;
        e.kind = kind;
        e.button = 0;
        e.x = 40.0f;
        e.y = 30.0f;
        window->DeliverMouse(e);
    };
    Frame();
    // A whole double-click arrives between two frames, as a tap does while frames are slow.
    for (auto kind : {vxapp::MouseEvent_Down, vxapp::MouseEvent_Up, vxapp::MouseEvent_Down, vxapp::MouseEvent_Up})
        deliver(kind);
    const ImGuiIO& io = ImGui::GetIO();
    struct Seen
    {
        bool down, clicked, released, doubleClicked;
    };
    const Seen expected[] = {{true, true, false, false}, {false, false, true, false}, {true, true, false, true},
                             {false, false, true, false}, {false, false, false, false}};
    for (size_t frame = 0; frame < std::size(expected); ++frame)
    {
        ASSERT_TRUE(imgui->NewFrame(1.0f / 60.0f));
        EXPECT_EQ(io.MouseDown[0], expected[frame].down) << frame;
        EXPECT_EQ(ImGui::IsMouseClicked(0), expected[frame].clicked) << frame;
        EXPECT_EQ(ImGui::IsMouseReleased(0), expected[frame].released) << frame;
        EXPECT_EQ(ImGui::IsMouseDoubleClicked(0), expected[frame].doubleClicked) << frame;
        imgui->Render();
    }
    // The frame mark counts the changes as the interface took them in.
    vxplatform::FrameMarkRecord record;
    ASSERT_TRUE(mark.Read(record));
    EXPECT_EQ(record.frame, 6u);
    EXPECT_EQ(record.mouseDowns, 2u);
    EXPECT_EQ(record.mouseUps, 2u);
    EXPECT_EQ(record.doubleClicks, 1u);
    EXPECT_NEAR(record.lastPressGap, 2.0f / 60.0f, 1e-4f);
    EXPECT_EQ(record.mouseX, 40.0f);
}

namespace
{
// Two docked windows side by side under a menu bar, as a stored workspace lays them out; each
// leaf's selection names its window.
std::string TwoLeafLayout()
{
    char text[1024];
    std::snprintf(text, sizeof text,
                  "[Window][LEFT]\nPos=0,19\nSize=100,181\nCollapsed=0\nDockId=0x00000001,0\n\n"
                  "[Window][RIGHT]\nPos=102,19\nSize=218,181\nCollapsed=0\nDockId=0x00000002,0\n\n"
                  "[Docking][Data]\n"
                  "DockSpace ID=0xE3F0A7A5 Window=0x5A92E297 Pos=0,19 Size=320,181 Split=X\n"
                  "DockNode ID=0x00000001 Parent=0xE3F0A7A5 SizeRef=100,181 Selected=0x%08X\n"
                  "DockNode ID=0x00000002 Parent=0xE3F0A7A5 SizeRef=218,181 CentralNode=1 Selected=0x%08X\n\n",
                  DockLayer::TabId(ImHashStr("LEFT")), DockLayer::TabId(ImHashStr("RIGHT")));
    return text;
}
}  // namespace

TEST_F(MainWindowImGuiInput, AClickMadeWhileTheProgramStartsOpensTheMenuUnderIt)
{
    DockLayer dock(ImGui::GetCurrentContext());
    const std::string layout = TwoLeafLayout();
    ImGui::LoadIniSettingsFromMemory(layout.c_str(), layout.size());
    // The window shows before the interface has drawn into it: the click waits in the queue.
    for (auto kind : {vxapp::MouseEvent_Move, vxapp::MouseEvent_Down, vxapp::MouseEvent_Up})
    {
        vxapp::MouseEvent e;
        e.kind = kind;
        e.x = 12.0f;
        e.y = 8.0f;
        window->DeliverMouse(e);
    }
    bool open = false;
    for (int frame = 0; frame < 8; ++frame)
    {
        ASSERT_TRUE(imgui->NewFrame(1.0f / 60.0f));
        open = false;
        if (ImGui::BeginMainMenuBar())
        {
            if (ImGui::BeginMenu("FILE"))
            {
                open = true;
                ImGui::MenuItem("Save");
                ImGui::EndMenu();
            }
            ImGui::EndMainMenuBar();
        }
        dock.MainDockSpace();
        for (const char* name : {"LEFT", "RIGHT"})
        {
            if (dock.Begin(name)) ImGui::TextUnformatted(name);
            dock.End();
        }
        imgui->Render();
    }
    EXPECT_TRUE(open) << "the start-up click did not leave the menu open";
}
