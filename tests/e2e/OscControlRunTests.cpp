// Control by OSC in the built program, headless, in a network namespace of the test's own:
// oscsend plays and pauses a timeline through its transport addresses, triggers a marker's cue,
// sets the master fade and a global variable bound to an OSC address. The log shows the
// transport and the cue; the copy that a second timeline's Save project file node writes every
// second shows the fade (also set by an address pattern) and the variable; the output window's screenshot, taken with the master
// fade at 0.5, shows half of the layer's colour that the canvas holds.
#include "e2e/OwnNetwork.h"
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr int kReceiverPort = 9126;
constexpr int kShowSize = 32;
// The layer's colour, (192, 128, 192): at a master fade of 0.5 the output shows (96, 64, 96).
const char* const kLayerColour = "[0.752941, 0.501961, 0.752941, 1]";

// One OSC receiver on kReceiverPort, running on this computer's "localhost" adapter.
std::string DevicesSection()
{
    return R"("Devices": {"Nodes": [{"VXId": 9001, "VXType": 3, "Type": 10010, "_name": "OSCReceiver", "Pos": [40.0, 40.0],
        "Name": "OSC Receiver 0", "IsSender": false, "Notes": "", "Notes.show": false, "Thumbnail": false, "Running": true,
        "LogMessages": false, "WorkOn": ["localhost~127.0.0.1"], "ForwardData": false, "DMXIndex": -1,
        "Data": {"Address": "", "Local Port": )" +
           std::to_string(kReceiverPort) + R"(, "Latency": 0}}], "Comments": []})";
}

// Control by OSC on; the global Float variable "level" (0..10, at 5, not normalized) bound to
// "/vx/gv/level".
std::string OscAndVariables()
{
    return R"("OSC": {"Table": [{"VXId": 9101, "VXType": 10, "Address.root": "/vx/gv/level", "Label": "", "Variable": 9201,
        "Component": 0, "Regenerate": false}], "Control.Enable": true},
      "Global.Variables": {"VXId": 1000000006, "VXType": 36, "Variables": [{"VXId": 1000000003, "VXType": 15, "Open": true,
        "Globals": true, "_private": false, "Label": "Custom", "Editable": true, "Vars": [{"VXId": 9201, "VXType": 6,
        "Name": "level", "Globals": true, "Sublist": 1000000003, "Exposed": 1, "AsCue": 0, "Normalize": false,
        "IncludeInDMX": false, "InputSource": 4, "Removable": true, "Type": 1, "VariableCurve": {"Curves": []},
        "Var.size": 0, "Var.offset": 0, "Data": {"Selected": false, "SrcData": {"Value": 5.0, "Min": [0.0],
        "Max": [10.0], "Scroll": 4, "Mode": -1, "Default": 1.0}}}]}]})";
}

// The controlled timeline "Cued" (7002), stopped on open, in a group of its own (playing it
// stops only its own group's timelines), with the marker "Doors" used as cue 5.
std::string CuedGroup()
{
    return R"({"VXId": 7001, "VXType": 38, "Name": "Control", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Cued", "Duration": 600.0, "AutoDuration": false,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}],
       "Markers": [{"VXId": 7030, "VXType": 30, "Name": "Doors", "Timeline": 7002, "Pos": 30.0, "State": 5, "Cue": true,
                    "DMX.CueX": -1, "DMX.CueY": -1, "DMX.CueZ": 5}]}]}, )";
}

// A layer of the playing timeline saves a copy of the project (at most once a second).
std::string Show(const fs::path& copy)
{
    using namespace vxtest;
    const std::string lives = R"(, "InLife": )" + Pin(30, "SaveaaInLifeAaaa", 9, "", false, "{}") + R"(, "OutLife": )" +
                              Pin(30, "SaveaaOutLifeAaa", 9, "", true, "{}");
    // A checkerboard of one colour in both cells fills the canvas with the layer's colour.
    std::string colour = CheckerboardNode(2, kShowSize, kShowSize, 1, 1);
    for (const char* cell : {"[0, 0, 0, 1]", "[1, 1, 1, 1]"})
        for (size_t at = colour.find(cell); at != std::string::npos; at = colour.find(cell))
            colour.replace(at, std::string(cell).size(), kLayerColour);
    const std::string nodes = TickNode() + "," +
                              Node(30, 159, "Save project file", 200.0f, lives,
                                   Pin(30, "SaveaaPathAaaaaa", 4, "File path", false, StringValue(copy.string())), "") +
                              "," + colour + "," + RenderTextureNode(3, "Render", "7001");
    // A lifeline output runs one wire: the render follows the save on the same line.
    const std::string wires = Wire(40, "TickRunOutputAaa", "SaveaaInLifeAaaa") + "," +
                              Wire(41, "SaveaaOutLifeAaa", "RenderInLifeAaaa") + "," +
                              Wire(42, "CheckerOutputAaa", "RenderTextureAaa");
    std::string project = CanvasOnOutputShow(kShowSize, kShowSize, nodes, wires);
    project.insert(project.find('{') + 1, DevicesSection() + ", " + OscAndVariables() + ", ");
    const std::string groups = "\"Groups\": [";
    project.insert(project.find(groups) + groups.size(), CuedGroup());
    return project;
}

std::string InNamespace(pid_t pid, const std::string& command)
{
    return "/usr/bin/nsenter -t " + std::to_string(pid) + " -U -n --preserve-credentials " + command;
}

class ProgramOscControlRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!vxtest::CanMakeOwnNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
        project = run.Folder().Path() / "Show";
        copy = project / "Saved copy.vx";
        fs::create_directories(project);
        vxtest::WriteFile(project / "Show.vx", Show(copy));
        shots = run.Folder().Path() / "shots";
        ASSERT_TRUE(run.StartWrapped(vxtest::OwnNetworkWrapper(), {"-headless", "-frames", "1000000", "-project",
                                                                   (project / "Show.vx").string(), "-screenshot",
                                                                   shots.string()}));
    }
    void TearDown() override
    {
        if (!run.Running()) return;
        run.Signal(SIGTERM);
        if (!run.Wait(60s)) run.Kill();
    }
    std::string Logs() const { return vxtest::ProgramRun::AllLogsIn(project / "Logs") + run.LatestLog(); }
    bool Logged(const std::string& text) const { return Logs().find(text) != std::string::npos; }
    // Sends the message again and again (a receiver only delivers what arrives while it is
    // open) until done() holds; false when 90 s passed or the program ended.
    bool SendUntil(const std::string& addressAndArgs, const std::function<bool()>& done)
    {
        for (auto end = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < end && run.Running();)
        {
            vxtest::CommandOutput(InNamespace(run.Pid(), "/usr/bin/oscsend 127.0.0.1 " + std::to_string(kReceiverPort) +
                                                             " " + addressAndArgs + " 2>&1"));
            for (int i = 0; i < 10; ++i)
            {
                if (done()) return true;
                std::this_thread::sleep_for(100ms);
            }
        }
        return done();
    }
    std::string Saved(const std::string& filter) const
    {
        return fs::exists(copy) ? vxtest::Jq(filter, copy) : std::string();
    }

    // The output window's screenshot: a window's picture of the show's size (the main
    // window is window 0).
    vxtest::PngImage OutputShot() const
    {
        for (const auto& entry : fs::directory_iterator(shots))
        {
            const std::string name = entry.path().filename().string();
            if (name.rfind("window_", 0) != 0 || name == "window_0.png") continue;
            vxtest::PngImage image = vxtest::LoadPng(entry.path());
            if (image.pixels && image.width == kShowSize && image.height == kShowSize) return image;
        }
        return {};
    }

    vxtest::ProgramRun run;
    fs::path project;
    fs::path copy;
    fs::path shots;
};

const char* const kFade = "[.. | objects | select(has(\"Master.Opacity\")) | .[\"Master.Opacity\"]] | first";
const char* const kLevel =
    "[.[\"Global.Variables\"].Variables[].Vars[] | select(.Name == \"level\") | .Data.SrcData.Value] | first";
}  // namespace

TEST_F(ProgramOscControlRun, OscsendPlaysPausesCuesAndSetsTheMasterFadeAndABoundVariable)
{
    ASSERT_TRUE(run.WaitForLog("\"OSC Receiver 0\" enabled (local)", 120s, project / "Logs")) << Logs();

    EXPECT_TRUE(SendUntil("/vx/playctrl/timeline/7002/play", [&] { return Logged("\"Cued\" entered Play state"); }))
        << Logs();
    EXPECT_TRUE(SendUntil("/vx/playctrl/timeline/7002/pause", [&] { return Logged("\"Cued\" entered Pause state"); }))
        << Logs();
    EXPECT_TRUE(SendUntil("/vx/playctrl/cue/5", [&] { return Logged("Triggering \"Doors\" Cue 5 on \"Cued\" by OSC"); }))
        << Logs();
    // Floats out of 0..1 are clamped, for the fade and for the variable alike.
    EXPECT_TRUE(SendUntil("/vx/playctrl/master/fade f 0.25", [&] { return Saved(kFade) == "0.25"; }))
        << Saved(kFade) << Logs();
    EXPECT_TRUE(SendUntil("/vx/playctrl/master/fade f 1.5", [&] { return Saved(kFade) == "1"; })) << Saved(kFade);
    EXPECT_TRUE(SendUntil("/vx/gv/level f 7.5", [&] { return Saved(kLevel) == "1"; })) << Saved(kLevel) << Logs();
    EXPECT_TRUE(SendUntil("/vx/gv/level f 0.75", [&] { return Saved(kLevel) == "0.75"; })) << Saved(kLevel);
    // A desk may name the address by a pattern.
    EXPECT_TRUE(SendUntil("'/vx/playctrl/master/{fade,volume}' f 0.375", [&] { return Saved(kFade) == "0.375"; }))
        << Saved(kFade);
    EXPECT_TRUE(SendUntil("/vx/playctrl/master/fade f 0.5", [&] { return Saved(kFade) == "0.5"; })) << Saved(kFade);

    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(120s));
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    // The last copy keeps what OSC set, and the section that switched control on.
    EXPECT_EQ(Saved(kFade), "0.5");
    EXPECT_EQ(Saved(kLevel), "0.75");
    // The canvas holds the layer's colour; the output window shows half of it, on every
    // channel, at the master fade of 0.5.
    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_EQ(canvas.width, kShowSize) << "no canvas picture" << Logs();
    const vxtest::PngImage output = OutputShot();
    ASSERT_EQ(output.width, kShowSize) << "no output window picture";
    const std::array<int, 3> full{192, 128, 192}, half{96, 64, 96};
    for (size_t c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(canvas.At(16, 16)[c], full[c], 1) << "canvas channel " << c << (c == 0 ? Logs() : "");
        EXPECT_NEAR(output.At(16, 16)[c], half[c], 1) << "output channel " << c;
    }
    EXPECT_EQ(Saved(".OSC[\"Control.Enable\"]"), "true");
    EXPECT_EQ(Saved(".OSC.Table[0].Address // .OSC.Table[0][\"Address.root\"]"), "\"/vx/gv/level\"");
}
