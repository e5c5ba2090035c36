// The latency tool in the desktop program on the test boards, driven by real X input. The
// project holds a 1920 x 1080 video screen, a layer that hands the screen's picture to a
// Deltacast sender with Set texture, and a Deltacast receiver, the genlock of the frames, on
// the input that the boards' cable (VOREXA_DELTACAST=test:loop=K) feeds from the sender's output
// K frames late. The "XR" window has no menu entry: a first (headless) start leaves the
// project's "Basic" workspace file, which then gets the window among its open ones, and the
// desktop start shows it. The receiver and the screen are chosen in the window's two combos,
// "Measure" counts the frames, and FILE > Save keeps the count in the project's "XR" section.
#include "e2e/DesktopDriver.h"
#include "e2e/ProjectText.h"
#include "e2e/SavedSectionKit.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <regex>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace latencydesktop
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

constexpr int kCableFrames = 3;

std::string Project()
{
    const std::string devices =
        R"j({"Nodes": [)j" +
        vxtest::DeviceRecord(9003, 10032, "Board out", true,
                             R"j({"Reader": {"Model": "DELTA-hc-elp-d 2c (test)", "Serial": "0x000000000000000000000202",
        "Label": "TX0=HDMI", "Index": 0}, "Latency": 0, "UseAlpha": false, "TX": 9})j") +
        "," +
        vxtest::DeviceRecord(9002, 10022, "Board in", false,
                             R"j({"Reader": {"Model": "DELTA-hc-elp-d 2c (test)", "Serial": "0x000000000000000000000202",
        "Label": "RX0=HDMI", "Index": 0}, "Latency": 0, "Encoding": 1, "EnableIDOverride": false,
        "OverrideRes": [960, 540], "FreeRun": true})j") +
        R"j(], "Comments": [], "DeltaGenlocker": 9002})j";
    const std::string getScreen = vxtest::WithData(
        Node(2, 20, "Get texture", 240.0f, "", Pin(2, "GetScreenAaaaaaa", 16, "Input", false, R"({"Parent": 7102})"),
             Pin(2, "GetScreenResultA", 7, "Result", true)),
        R"({"Converter": 1})");
    const std::string set = Node(4, 23, "Set texture", 420.0f,
                                 R"(, "InLife": )" + Pin(4, "SetInLifeAaaaaaa", 9, "", false) + R"(, "OutLife": )" +
                                     Pin(4, "SetOutLifeAaaaaa", 9, "", true),
                                 Pin(4, "SetInputAaaaaaaa", 18, "Input", false, R"({"Parent": 9003})") + "," +
                                     Pin(4, "SetTextureAaaaaa", 7, "Texture", false),
                                 "");
    const std::string nodes = vxtest::TickNode() + "," + getScreen + "," + set;
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "SetInLifeAaaaaaa") + "," + Wire(11, "GetScreenResultA", "SetTextureAaaaaa");
    return std::string(R"({
  "Version": "4.0.0-dev",
  "Devices": )") + devices + R"(,
  "Viewport": {
   "ViewAngle": 30,
   "Objects": [
    {"VXId": 7102, "VXType": 0, "Type": 1, "Name": "Wall", "Pos": [0, 1, 0], "Size": [2, 1.125, 0.01],
     "Data": {"Resolution": [1920, 1080]}}]},
  "Groups": [
    {"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
      {"VXId": 5020, "VXType": 19, "Name": "Latency show", "Duration": 3600.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 1,
       "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
       "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Out layer", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 3600.0,
         "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" + nodes + R"(], "Connections": [)" + wires +
           R"(], "Comments": []}}],
       "Sections": [{"VXId": 5023, "VXType": 31, "Name": "All", "Timeline": 5020, "Pos": [0.0, 60.0, 0.0], "Color": [0.2, 0.5, 0.9]}]}]}
  ],
  "Focused": 5020
})";
}

// The first workspace file named Basic.xml under the folder.
fs::path FindBasicWorkspace(const fs::path& folder)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!ec && it->path().filename() == "Basic.xml") return it->path();
    return {};
}

// The workspace with the "XR" window (row 31) open, floating on the right.
std::string WithLatencyWindow(std::string xml)
{
    const std::string window =
        "<window><title>XR</title><pos>1180,120</pos><size>700,820</size><collapsed>0</collapsed><nodeid></nodeid></window>";
    const size_t windows = xml.find("<windows>");
    if (windows == std::string::npos) return {};
    xml.insert(windows + std::string("<windows>").size(), window);
    const size_t opened = xml.find("<opened>");
    if (opened != std::string::npos) xml.insert(opened + std::string("<opened>").size(), "<index>31</index>");
    else if (const size_t empty = xml.find("<opened/>"); empty != std::string::npos)
        xml.replace(empty, std::string("<opened/>").size(), "<opened><index>31</index></opened>");
    else
        return {};
    return xml;
}
// Opens the combo left of its label and clicks the item in the list that opens under it. The
// label is looked for again before each try: the window's first click can move it (it shows
// first where the workspace file put it).
bool ChooseInCombo(vxtest::DesktopDriver& desktop, const std::string& label, const std::string& item)
{
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        vxtest::TextMatch at;
        if (!desktop.WaitForText(label, {}, 10s, &at)) return false;
        const vxtest::ScreenPoint combo{at.box.x - 100, at.box.Centre().y};
        if (!desktop.Click(combo)) return false;
        desktop.WaitFrames(5);
        const vxtest::ScreenBox list{combo.x - 500, combo.y, 700, 240};
        if (desktop.WaitForText(item, list, 3s)) return desktop.ClickText(item, list) && desktop.WaitFrames(5);
    }
    return false;
}
}  // namespace latencydesktop

TEST(LatencyDesktopRun, MeasureCountsTheFramesThroughTheSenderAndTheCableAndSaveKeepsThem)
{
    using namespace latencydesktop;
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    const std::string env = "VOREXA_DELTACAST=test:loop=" + std::to_string(kCableFrames);
    fs::path project;
    fs::path runFolder;
    const fs::path kept = fs::temp_directory_path() / ("vx-latency-desktop-" + std::to_string(::getpid()));
    std::string workspace;
    {
        // The workspace file is copied into the project's folder as the project opens: a few
        // headless frames leave it.
        vxtest::ProgramRun first;
        first.SetEnv(env);
        runFolder = first.Folder().Path();
        const fs::path folder = runFolder / "Latency";
        fs::create_directories(folder);
        project = folder / "Latency.vx";
        vxtest::WriteFile(project, Project());
        ASSERT_TRUE(first.Run({"-headless", "-frames", "10", "-project", project.string()}, 60s)) << first.Err();
        ASSERT_EQ(first.ExitCode(), 0) << first.Err();
        const fs::path basic = FindBasicWorkspace(runFolder);
        ASSERT_FALSE(basic.empty()) << "no Basic.xml under " << runFolder;
        workspace = WithLatencyWindow(vxtest::ReadFile(basic));
        ASSERT_FALSE(workspace.empty()) << vxtest::ReadFile(basic).substr(0, 2000);
        vxtest::WriteFile(basic, workspace);
        // The second run starts from what the first one left (its folder goes with it).
        fs::remove_all(kept);
        fs::copy(runFolder, kept, fs::copy_options::recursive);
    }
    vxtest::DesktopDriver desktop;
    desktop.Program().SetEnv(env);
    fs::copy(kept, desktop.Program().Folder().Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove_all(kept);
    project = desktop.Program().Folder().Path() / "Latency" / "Latency.vx";
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    // The window's two combos, each left of its label, show "None" until chosen.
    ASSERT_TRUE(ChooseInCombo(desktop, "Deltacast receiver", "Board in")) << desktop.Error();
    ASSERT_TRUE(ChooseInCombo(desktop, "Video screen", "Wall")) << desktop.Error();
    vxtest::TextMatch receiverLabel;
    ASSERT_TRUE(desktop.WaitForText("Deltacast receiver", {}, 10s, &receiverLabel)) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(desktop.Program().Folder().Path() / "chosen.png");

    vxtest::TextMatch measure;
    // Under the receiver's picture, which the window shows once the receiver is chosen.
    ASSERT_TRUE(desktop.WaitForText("Measure", {receiverLabel.box.x - 500, receiverLabel.box.y, 700, 700}, 10s, &measure))
        << desktop.Error();
    ASSERT_TRUE(desktop.Click(measure.box.Centre())) << desktop.Error();
    // The warm-up, then the frames until the receiver sees the screen turn white.
    vxtest::TextMatch result;
    ASSERT_TRUE(desktop.WaitForText("Measured latency", {}, 90s, &result)) << desktop.Error();
    desktop.WaitFrames(5);
    const fs::path shot = fs::current_path() / "latency-desktop-measured.png";
    desktop.Screenshot(shot);
    std::printf("latency window: %s\n", shot.string().c_str());

    // FILE > Save (its shortcut: the window's "Save measurement" would read as the menu item).
    ASSERT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string xr;
    for (int i = 0; i < 500; ++i)
    {
        xr = vxtest::MemberValueText(vxtest::ReadFile(project), "XR");
        if (xr.find("LatencyMeasurementResult") != std::string::npos) break;
        desktop.WaitFrames(2);
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(xr, m, std::regex("\"LatencyMeasurementResult\": *(-?[0-9]+)"))) << xr;
    const int measured = std::stoi(m[1].str());
    std::printf("measured %d frames over a cable of %d\n", measured, kCableFrames);
    // The boards' frames come on the clock at 60 Hz. In card frames the count is the cable's K,
    // one for the sender's output frame (a picture handed over in one frame goes out in the
    // card's next) and one more when the output's frame falls after the input's (the two
    // streams tick on their own). The genlock holds each program frame for a new input frame,
    // so a program frame spans at least one card frame: counted in program frames it is at
    // least one (the output's frame) and at most K + 2. The in-process proof, whose card frames
    // are handed out one per program frame, gives K + 1 exactly.
    EXPECT_GE(measured, 1) << xr;
    EXPECT_LE(measured, kCableFrames + 2) << xr;
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    if (desktop.WaitForText("Don't save", {}, 3s)) desktop.ClickText("Don't save");
    ASSERT_TRUE(desktop.WaitForExit(60s));
}
