// The MIDI and NDI devices in headless runs of the built program, on the program's own test back
// ends (VOREXA_MIDI_PORTS=loopback, VOREXA_NDI=testbus), and the same projects without them.
// - MIDI: a MIDI sender and a MIDI receiver on the loopback port; a layer's Send MTC node sends
//   00:02:03:00, a Read MIDI node on the receiver saves a copy of the project when a message
//   comes in and hands the received minutes to a checkerboard's column count on the canvas.
// - NDI: an NDI receiver on the test bus's source; a Get texture node puts its picture on the
//   canvas, whose screenshot shows the source's four bars.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::LifePins;
using vxtest::Node;
using vxtest::Pin;
using vxtest::StringValue;
using vxtest::Value;
using vxtest::Wire;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

std::string Envelope(const std::string& workOn)
{
    return R"("Notes": "", "Notes.show": false, "Thumbnail": false, "Running": true, "LogMessages": true, "WorkOn": [)" +
           workOn + R"(], "ForwardData": false, "DMXIndex": -1)";
}

std::string MidiNdiDevicesWithDevices(std::string project, const std::string& nodes)
{
    project.insert(project.find('{') + 1, R"("Devices": {"Nodes": [)" + nodes + R"(], "Comments": []}, )");
    return project;
}

// A MIDI receiver (9001) and a MIDI sender (9002) both on the loopback port of this computer.
std::string MidiDevices()
{
    const std::string envelope = Envelope(R"("VorexaLoopback~127.0.0.1")");
    return R"({"VXId": 9001, "VXType": 3, "Type": 10020, "_name": "MIDIReceiver", "Pos": [40.0, 40.0], "Name": "MIDI Receiver 0", "IsSender": false, )" +
           envelope +
           R"(, "Data": {"Selected port": "VorexaLoopback", "OffsetV2": [0, 0, 0, 0, false], "OldThreshold": 10}}, )"
           R"({"VXId": 9002, "VXType": 3, "Type": 10031, "_name": "MIDISender", "Pos": [240.0, 40.0], "Name": "MIDI Sender 0", "IsSender": true, )" +
           envelope + R"(, "Data": {"Port": "VorexaLoopback", "Rate": 1}})";
}

std::string MidiShow(const fs::path& copy)
{
    const std::string sendMtc =
        Node(2, 131, "Send MTC", 240.0f, LifePins(2, "Sndmtc"),
             Pin(2, "SndmtcDeviceAaaa", 18, "Device", false, R"({"Parent": 9002})") + "," +
                 Pin(2, "SndmtcTimeAaaaaa", 10, "Time", false, R"({"ValueV2": [0, 2, 3, 0, false], "Format": 0})"),
             "");
    std::string readOutputs = Pin(3, "ReadmidiMessageA", 9, "New message", true);
    const char* fields[] = {"Status",  "Pitch",   "Velocity", "Control", "Value", "Channel",
                            "Hours",   "Minutes", "Seconds",  "Frame",   "Rate",  "Message counter"};
    for (int i = 0; i < 12; ++i)
        readOutputs += "," + Pin(3, ("ReadmidiField" + std::string(1, char('a' + i)) + "Aa").c_str(), 2, fields[i], true);
    const std::string readMidi =
        Node(3, 40, "Read MIDI", 240.0f, "", Pin(3, "ReadmidiDeviceAa", 18, "Device", false, R"({"Parent": 9001})"),
             readOutputs);
    const std::string save = Node(4, 159, "Save project file", 480.0f, LifePins(4, "Saveaa"),
                                  Pin(4, "SaveaaPathAaaaaa", 4, "File path", false, StringValue(copy.string())), "");
    // One row of cells, as many columns as the received minutes (one before anything came).
    const std::string size = "[" + std::to_string(kWidth) + ", " + std::to_string(kHeight) + "]";
    const std::string checker = Node(
        5, 182, "Checkerboard", 480.0f, "",
        Pin(5, "CheckerResolutio", 21, "Resolution", false, R"({"Value": )" + size + R"(, "Default": )" + size + "}") +
            "," + Pin(5, "CheckerColumnsAa", 2, "Columns", false, R"({"Value": 1})") + "," +
            Pin(5, "CheckerRowsAaaaa", 2, "Rows", false, R"({"Value": 1})") + "," +
            Pin(5, "CheckerColorOneA", 6, "Color 1", false, R"({"Value": [0, 0, 0, 1], "Default": [0, 0, 0, 1]})") +
            "," + Pin(5, "CheckerColorTwoA", 6, "Color 2", false, R"({"Value": [1, 1, 1, 1], "Default": [1, 1, 1, 1]})"),
        Pin(5, "CheckerOutputAaa", 7, "Output", true));
    const std::string nodes = vxtest::TickNode() + "," + sendMtc + "," + readMidi + "," + save + "," + checker + "," +
                              vxtest::RenderTextureNode(6, "Render", "7001");
    const std::string wires = Wire(10, "TickRunOutputAaa", "SndmtcInLifeAaaa") + "," +
                              Wire(11, "SndmtcOutLifeAaa", "RenderInLifeAaaa") + "," +
                              Wire(12, "ReadmidiMessageA", "SaveaaInLifeAaaa") + "," +
                              Wire(13, "ReadmidiFieldhAa", "CheckerColumnsAa") + "," +
                              Wire(14, "CheckerOutputAaa", "RenderTextureAaa");
    return MidiNdiDevicesWithDevices(vxtest::CanvasOnOutputShow(kWidth, kHeight, nodes, wires), MidiDevices());
}

// An NDI receiver (9003) on the test bus's source, its picture drawn whole into the canvas.
std::string NdiShow()
{
    const std::string receiver =
        R"({"VXId": 9003, "VXType": 3, "Type": 10000, "_name": "NDIReceiver", "Pos": [40.0, 40.0], "Name": "NDI Receiver 0", "IsSender": false, )" +
        Envelope("") +
        R"json(, "Data": {"Sender": "VOREXA (Test Pattern)", "Group": "", "ExtraIPs": "", "HoldFrame": false, "Audio": false, "Gamma": 1.0}})json";
    const std::string getTexture = vxtest::WithData(
        Node(2, 20, "Get texture", 240.0f, "", Pin(2, "GettexDeviceAaaa", 18, "Input", false, R"({"Parent": 9003})"),
             Pin(2, "GettexResultAaaa", 7, "Result", true)),
        R"({"Converter": 3})");
    const std::string nodes = vxtest::TickNode() + "," + getTexture + "," + vxtest::RenderTextureNode(3, "Render", "7001");
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "GettexResultAaaa", "RenderTextureAaa");
    return MidiNdiDevicesWithDevices(vxtest::CanvasOnOutputShow(kWidth, kHeight, nodes, wires), receiver);
}

struct Outcome
{
    std::string log;
    vxtest::PngImage canvas;
};

// Runs the project for 150 frames with a screenshot, on the test back ends when asked.
Outcome RunShow(vxtest::ProgramRun& run, const fs::path& project, const std::string& show, bool testBackEnds)
{
    fs::create_directories(project.parent_path());
    vxtest::WriteFile(project, show);
    if (testBackEnds)
    {
        run.SetEnv("VOREXA_MIDI_PORTS=loopback");
        run.SetEnv("VOREXA_NDI=testbus");
    }
    const fs::path shots = run.Folder().Path() / "shots";
    Outcome out;
    const bool ended =
        run.Run({"-headless", "-frames", "150", "-project", project.string(), "-screenshot", shots.string()}, 240s);
    out.log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
              vxtest::ProgramRun::AllLogsIn(project.parent_path() / "Logs");
    EXPECT_TRUE(ended) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    out.canvas = vxtest::LoadPng(shots / "Pattern.png");
    return out;
}

bool Has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

// The red value of the canvas at the middle row of column x.
int RedAt(const vxtest::PngImage& image, int x) { return image.At(x, kHeight / 2)[0]; }
}  // namespace

TEST(MidiNdiDevicesRun, MtcSentToTheLoopbackPortReachesTheReceiver)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Midi" / "Midi.vx";
    const fs::path copy = project.parent_path() / "copy.vx";
    const Outcome out = RunShow(run, project, MidiShow(copy), true);
    EXPECT_TRUE(Has(out.log, "MIDI ports: loopback test ports (\"VorexaLoopback\")")) << out.log;
    EXPECT_TRUE(Has(out.log, "\"MIDI Receiver 0\" enabled (local)")) << out.log;
    EXPECT_TRUE(Has(out.log, "\"MIDI Sender 0\" enabled (local)")) << out.log;
    EXPECT_FALSE(Has(out.log, "Port taken")) << out.log;
    // The Read MIDI node fired on a received message: its lifeline saved the copy.
    EXPECT_TRUE(fs::exists(copy)) << out.log;
    // The received minutes (2) made two columns: black on the left, white on the right.
    ASSERT_TRUE(out.canvas.pixels) << out.log;
    ASSERT_EQ(out.canvas.width, kWidth);
    EXPECT_LE(RedAt(out.canvas, 40), 5);
    EXPECT_GE(RedAt(out.canvas, 280), 250);
}

TEST(MidiNdiDevicesRun, NdiTestSourcePictureReachesTheCanvas)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Ndi" / "Ndi.vx";
    const Outcome out = RunShow(run, project, NdiShow(), true);
    EXPECT_TRUE(Has(out.log, "NDI: in-process test bus (\"VOREXA (Test Pattern)\")")) << out.log;
    EXPECT_TRUE(Has(out.log, "\"NDI Receiver 0\" enabled (local)")) << out.log;
    EXPECT_TRUE(Has(out.log, "NDI sources scan complete. Found 1 source.")) << out.log;
    ASSERT_TRUE(out.canvas.pixels) << out.log;
    ASSERT_EQ(out.canvas.width, kWidth);
    ASSERT_EQ(out.canvas.height, kHeight);
    // Four bars, left to right: red, green, blue, white.
    struct Bar
    {
        int x;
        unsigned char rgb[3];
    } bars[] = {{40, {255, 0, 0}}, {120, {0, 255, 0}}, {200, {0, 0, 255}}, {280, {255, 255, 255}}};
    for (const Bar& bar : bars)
        for (int y : {10, kHeight / 2, kHeight - 10})
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(out.canvas.At(bar.x, y)[c], bar.rgb[c], 3) << "x " << bar.x << " y " << y << " channel " << c;
}

// Without the switches the same projects load and run: the MIDI devices find no port and the
// NDI receiver no library, each saying so, and nothing else goes wrong.
TEST(MidiNdiDevicesRun, WithoutTheTestBackEndsTheDevicesReportTheirAbsence)
{
    {
        vxtest::ProgramRun run;
        const fs::path project = run.Folder().Path() / "Midi" / "Midi.vx";
        const fs::path copy = project.parent_path() / "copy.vx";
        const Outcome out = RunShow(run, project, MidiShow(copy), false);
        EXPECT_TRUE(Has(out.log, "MIDI ports: RtMidi")) << out.log;
        EXPECT_FALSE(Has(out.log, "loopback")) << out.log;
        EXPECT_TRUE(Has(out.log, "0 MIDI sources found ...")) << out.log;
        EXPECT_TRUE(Has(out.log, "Failed to enable \"MIDI Receiver 0\"")) << out.log;
        EXPECT_TRUE(Has(out.log, "Failed to enable \"MIDI Sender 0\"")) << out.log;
        EXPECT_TRUE(Has(out.log, "\"Pattern show\" entered Play state")) << out.log;
        EXPECT_FALSE(fs::exists(copy));
        // Nothing received: one column, black all over.
        ASSERT_TRUE(out.canvas.pixels) << out.log;
        EXPECT_LE(RedAt(out.canvas, 40), 5);
        EXPECT_LE(RedAt(out.canvas, 280), 5);
    }
    {
        vxtest::ProgramRun run;
        const fs::path project = run.Folder().Path() / "Ndi" / "Ndi.vx";
        const Outcome out = RunShow(run, project, NdiShow(), false);
        EXPECT_TRUE(Has(out.log, "NDI: NDI not available")) << out.log;
        EXPECT_TRUE(Has(out.log, "Failed to initialize device: NDI not available")) << out.log;
        EXPECT_TRUE(Has(out.log, "\"Pattern show\" entered Play state")) << out.log;
        // No picture: the canvas stays black.
        ASSERT_TRUE(out.canvas.pixels) << out.log;
        for (int x : {40, 120, 200, 280}) EXPECT_LE(RedAt(out.canvas, x), 5) << x;
    }
}
