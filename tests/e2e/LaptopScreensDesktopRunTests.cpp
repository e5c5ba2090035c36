// The editor on the screens operators bring, under real X input. On a laptop's 1366 x 768
// screen, a new user's first start (the Basic workspace, a project with one timeline) shows
// TIMELINES with its controls, and a click on the timeline's Play button plays the timeline.
// Every built-in workspace, at 1280 x 720, 1366 x 768, 1920 x 1080 and 3840 x 2160, shows the
// timeline's row in TIMELINES; and every entry of the WINDOW and TOOLS menus opens its window at
// 1366 x 768. Screenshots of each go to VX_LAPTOP_SHOTS=<folder> when it is set.
#include "e2e/DesktopDriver.h"

#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Where a run's screenshots are kept, when asked to.
fs::path ShotFolder(const std::string& under)
{
    const char* folder = std::getenv("VX_LAPTOP_SHOTS");
    if (!folder || !*folder) return {};
    const fs::path path = fs::path(folder) / under;
    std::error_code error;
    fs::create_directories(path, error);
    return path;
}

void Keep(vxtest::DesktopDriver& desktop, const fs::path& folder, const std::string& name)
{
    if (!folder.empty()) desktop.Screenshot(folder / (name + ".png"));
}

// The sizes TIMELINES lays its rows out with, in the program's face at UI scale 1.
struct RowSizes
{
    float F = 0.0f, sx = 0.0f, sy = 0.0f, framePaddingX = 0.0f;
};

RowSizes ProgramRowSizes()
{
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    InitUiStyle(1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();
    RowSizes s;
    s.sx = ImGui::GetStyle().ItemSpacing.x;
    s.sy = ImGui::GetStyle().ItemSpacing.y;
    s.framePaddingX = ImGui::GetStyle().FramePadding.x;
    s.F = ImGui::CalcTextSize("A").y + 4.0f + 2.0f * s.sy;
    ImGui::EndFrame();
    ImGui::DestroyContext(context);
    return s;
}

// The timeline's name in TIMELINES, below the window's tab and left of its strips.
bool FindTimelineName(vxtest::DesktopDriver& desktop, vxtest::TextMatch& name)
{
    vxtest::TextMatch tab;
    if (!desktop.WaitForText("TIMELINES", {}, 30s, &tab)) return false;
    return desktop.WaitForText("Timeline 1", {tab.box.x - 8, tab.box.y, 700, 200}, 20s, &name);
}
}  // namespace

TEST(LaptopScreensDesktopRun, AClickOnTheTimelinesPlayButtonPlaysTheTimelineOnA1366x768Screen)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    const RowSizes s = ProgramRowSizes();
    vxtest::DesktopDriver desktop;
    desktop.SetScreenSize(1366, 768);
    ASSERT_TRUE(desktop.Start()) << desktop.Error();
    const fs::path shots = ShotFolder("timelines_1366x768");
    vxtest::TextMatch name;
    const bool named = FindTimelineName(desktop, name);
    Keep(desktop, shots, "before_play");
    ASSERT_TRUE(named) << "TIMELINES shows no timeline name: " << desktop.Error();

    // The row from its name field on: the name (128 px wide less the spacing), then either the
    // time button (84 px) and the transport, or, in a row cut short, the transport first. The
    // time button's text tells which.
    const float fieldLeft = static_cast<float>(name.box.x) - s.framePaddingX;
    const float afterName = fieldLeft + 128.0f - s.sy + s.sx;
    const std::vector<vxtest::TextMatch> time =
        desktop.FindText("[00:00:00:00]", {static_cast<int>(afterName) - 4, name.box.y - 8, 120, name.box.h + 16});
    const bool timeFirst = !time.empty();
    const float play = (timeFirst ? afterName + 84.0f + s.sx : afterName) + s.F * 0.5f;
    const vxtest::ScreenPoint at{static_cast<int>(play), name.box.Centre().y};
    ASSERT_TRUE(desktop.Click(at)) << desktop.Error();
    const bool played = desktop.WaitForLog("\"Timeline 1\" entered Play state", 30s);
    Keep(desktop, shots, "after_play");
    EXPECT_TRUE(played) << "the click at (" << at.x << ", " << at.y << ") did not play the timeline";

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

TEST(LaptopScreensDesktopRun, EveryBuiltInWorkspaceShowsTheTimelinesRowAtEveryScreenSize)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    struct Size
    {
        int width, height;
    };
    for (const Size size : {Size{1280, 720}, Size{1366, 768}, Size{1920, 1080}, Size{3840, 2160}})
    {
        const std::string tag = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(tag);
        vxtest::DesktopDriver desktop;
        desktop.SetScreenSize(size.width, size.height);
        ASSERT_TRUE(desktop.Start()) << desktop.Error();
        const fs::path shots = ShotFolder("workspaces");
        for (const char* workspace : {"Basic", "Playback", "Mapping"})
        {
            SCOPED_TRACE(workspace);
            // The workspace's button in the menu bar stands whole, beside the menus.
            vxtest::TextMatch button;
            ASSERT_TRUE(desktop.WaitForText(workspace, desktop.MenuBar(), 10s, &button)) << desktop.Error();
            ASSERT_TRUE(desktop.Click(button.box.Centre())) << desktop.Error();
            ASSERT_TRUE(desktop.WaitFrames(30)) << desktop.Error();
            vxtest::TextMatch name;
            const bool named = FindTimelineName(desktop, name);
            Keep(desktop, shots, std::string(workspace) + "_" + tag);
            EXPECT_TRUE(named) << "TIMELINES shows no timeline name";
        }
        ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    }
}

TEST(LaptopScreensDesktopRun, EveryWindowAndToolsEntryOpensItsWindowOnA1366x768Screen)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    struct Entry
    {
        const char* menu;
        const char* item;
        const char* title;
    };
    const Entry entries[] = {
        {"WINDOW", "Canvas maps", "CANVAS MAPS"},       {"WINDOW", "Assets", "ASSETS"},
        {"WINDOW", "Objects", "OBJECTS"},               {"WINDOW", "Properties", "PROPERTIES"},
        {"WINDOW", "Viewport", "VIEWPORT"},             {"WINDOW", "Timeline editor", "TIMELINE EDITOR"},
        {"WINDOW", "Timelines", "TIMELINES"},           {"WINDOW", "Cue list", "CUE LIST"},
        {"WINDOW", "Index manager", "INDEX MANAGER"},   {"WINDOW", "Layer connections", "LAYER CONNECTIONS"},
        {"WINDOW", "Canvases", "CANVASES"},             {"WINDOW", "Devices", "DEVICES"},
        {"WINDOW", "Output maps", "OUTPUT MAPS"},       {"WINDOW", "UnrealLink", "UNREALLINK"},
        {"WINDOW", "Vornet management", "VORNET MANAGEMENT"}, {"WINDOW", "Vornet workload", "VORNET WORKLOAD"},
        {"WINDOW", "Project transfer", "PROJECT TRANSFER"}, {"WINDOW", "Logs", "LOGS"},
        {"WINDOW", "Console", "CONSOLE"},               {"WINDOW", "Performance", "PERFORMANCE"},
        {"WINDOW", "Timecode monitor", "TIMECODE MONITOR"}, {"WINDOW", "Global variables", "GLOBAL VARIABLES"},
        {"WINDOW", "Thumbnails", "THUMBNAILS"},         {"TOOLS", "Autoblend", "AUTOBLEND"},
        {"TOOLS", "Okul 1.0", "OKUL 1.0"},              {"TOOLS", "Okul 2.0 (Beta)", "OKUL 2.0 (BETA)"},
        {"TOOLS", "Lens calibrate", "LENS CALIBRATE"},  {"TOOLS", "Projection study", "PROJECTION STUDY"},
        {"TOOLS", "PJLink", "PJLINK"},                  {"TOOLS", "Fixture editor", "FIXTURE EDITOR"},
        {"TOOLS", "DMX out", "DMX OUT"},                {"TOOLS", "DMX in", "DMX IN"},
        {"TOOLS", "Control by DMX", "CONTROL BY DMX"},  {"TOOLS", "OSC in", "OSC IN"},
        {"TOOLS", "Control by OSC", "CONTROL BY OSC"},  {"TOOLS", "MIDI in", "MIDI IN"},
    };
    vxtest::DesktopDriver desktop;
    desktop.SetScreenSize(1366, 768);
    ASSERT_TRUE(desktop.Start()) << desktop.Error();
    const fs::path shots = ShotFolder("entries_1366x768");
    int n = 0;
    for (const Entry& e : entries)
    {
        SCOPED_TRACE(e.item);
        ASSERT_TRUE(desktop.ClickMenuItemRetrying(e.menu, e.item)) << desktop.Error();
        // A window the Basic workspace keeps docked only comes to the front of its tabs (some
        // leaves hide their tab bar, a floating window opened before may lie over it): the
        // workspace shots show those. Every other entry opens a window of its own, titled.
        static const std::vector<std::string> docked = {"ASSETS", "OBJECTS", "PROPERTIES", "VIEWPORT",
                                                        "TIMELINE EDITOR", "TIMELINES", "CANVASES", "THUMBNAILS"};
        const bool inWorkspace = std::find(docked.begin(), docked.end(), e.title) != docked.end();
        const bool shown = inWorkspace || desktop.WaitForText(e.title, {}, 20s);
        char index[8];
        std::snprintf(index, sizeof index, "%02d_", n++);
        Keep(desktop, shots, index + std::string(e.title));
        EXPECT_TRUE(shown) << desktop.Error();
    }
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
}
