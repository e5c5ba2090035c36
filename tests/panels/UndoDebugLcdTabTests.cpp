// The undo debug window's front-panel tab in real frames with synthetic input: a typed command
// and the lines of a command file reach a touch display on a pseudo-terminal pair as they are;
// the tab is drawn offscreen and saved (tests/screenshots/undo-debug-lcd-tab.png).
#include "ui/UiTestKit.h"

#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "remote/lcd/FrontPanelLcd.h"
#include "support/ImGuiOffscreen.h"
#include "support/PtyPair.h"
#include "support/TestFolders.h"
#include "ui/UndoDebugWindow.h"

#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
std::filesystem::path LcdTabScreenshotFolder()
{
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::filesystem::path folder =
        (n > 0 ? std::filesystem::path(std::string(self, std::size_t(n))).parent_path() : std::filesystem::current_path()) /
        "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

class UndoDebugLcdTabTest : public UiFrameTest
{
protected:
    void Draw() { Frame([&] { DrawLcdCommandTab(tab); }); }
    void ClickAt(ImVec2 p)
    {
        MouseTo(p.x, p.y);
        Draw();
        MouseDown(true);
        Draw();
        MouseDown(false);
        Draw();
    }
    LcdCommandTab tab;
};
}  // namespace

TEST(LcdCommandFile, LinesWithTheirLineBreakSequences)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(LcdCommandFileLines(""), Lines{});
    EXPECT_EQ(LcdCommandFileLines("clr\nping"), (Lines{"clr", "ping"}));
    EXPECT_EQ(LcdCommandFileLines("clr\r\n\r\nping\r\n"), (Lines{"clr", "", "ping"}));
    EXPECT_EQ(LcdCommandFileLines("a\\nb\\\\n\\"), (Lines{"a\nb\\\n\\"}));
}

TEST_F(UndoDebugLcdTabTest, WithoutADisplayTheTabSaysSo)
{
    UndoDebugLcdLinks saved = GetUndoDebugLcdLinks();
    GetUndoDebugLcdLinks() = UndoDebugLcdLinks{};
    const std::string text = DrawnWindowText("t", ImVec2(400, 200), [&] { DrawLcdCommandTab(tab); });
    EXPECT_NE(text.find("No front-panel display"), std::string::npos) << text;
    GetUndoDebugLcdLinks() = saved;
}

TEST_F(UndoDebugLcdTabTest, TypedCommandsAndACommandFileReachTheDisplay)
{
    if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
    vxtest::TempFolder folder;
    vxtest::PtyPair pair(folder / "panel", folder / "display");
    ASSERT_TRUE(pair.Start());
    vxtest::DisplayEnd end;
    ASSERT_TRUE(end.Open(pair.DeviceSide()));
    SetLcdDevicePath(pair.ProgramSide().string());
    LCDV2 display;
    ASSERT_TRUE(display.Start());
    UndoDebugLcdLinks saved = GetUndoDebugLcdLinks();
    GetUndoDebugLcdLinks().attached = [] { return true; };
    GetUndoDebugLcdLinks().send = [&](const std::string& text) { display.SendCommand(text); };
    ASSERT_TRUE(end.WaitFor("setping 1\r\n", 20s));

    Draw();
    ClickAt(tab.commandAt);
    Type("line 1 2 3 4 #ff0000");
    Draw();
    ClickAt(tab.setCommandAt);
    ASSERT_TRUE(end.WaitFor("line 1 2 3 4 #ff0000\r\n", 20s)) << end.received;

    const std::filesystem::path file = folder / "commands.txt";
    std::ofstream(file) << "clrr 0 0 10 10\r\ntxtfc 'a' 1 2 12 #ffffff #000000\\n\n";
    ClickAt(tab.fileAt);
    Type(file.string().c_str());
    Draw();
    ClickAt(tab.sendFileAt);
    EXPECT_EQ(tab.status, "Sent 2 lines");
    ASSERT_TRUE(end.WaitFor("clrr 0 0 10 10\r\ntxtfc 'a' 1 2 12 #ffffff #000000\n\r\n", 20s)) << end.received;

    // A file that is not there: said in the tab, nothing sent.
    std::strcpy(tab.file, (folder / "missing.txt").string().c_str());
    ClickAt(tab.sendFileAt);
    EXPECT_EQ(tab.status.rfind("Could not read ", 0), 0u) << tab.status;

    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    const int w = 600, h = 400;
    ImGui::GetIO().DisplaySize = ImVec2(float(w), float(h));
    vxtest::ImGuiOffscreen target(w, h);
    ASSERT_TRUE(target.Ready());
    target.NewFrame();
    Draw();
    const std::filesystem::path png = LcdTabScreenshotFolder() / "undo-debug-lcd-tab.png";
    ASSERT_TRUE(vxapp::WriteWindowImagePng(png, target.Draw()));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);

    GetUndoDebugLcdLinks() = saved;
    display.Stop();
    SetLcdDevicePath(std::string());
}
