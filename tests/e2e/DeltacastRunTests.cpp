// The Deltacast boards in headless runs of the built program: with VOREXA_DELTACAST=test the
// program says under "Devices" that it runs on the test boards, without it that the library is
// not there. The frame's genlock wait runs every frame: a Deltacast receiver on the test HDMI
// board chosen as the genlock paces the frames (its lines say so), while a genlock naming a
// device that is no board receiver keeps that choice and runs the frames free.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/SavedSectionKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

namespace
{
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The whole log line holding `part` ("" when none).
std::string LineWith(const std::string& text, const std::string& part)
{
    const size_t at = text.find(part);
    if (at == std::string::npos) return {};
    const size_t begin = text.rfind('\n', at);
    const size_t end = text.find('\n', at);
    return text.substr(begin == std::string::npos ? 0 : begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
}

// An OSC receiver, switched off, chosen as the genlock.
const std::string kDevices =
    R"({"Nodes": [{"VXId": 9001, "VXType": 3, "Type": 10010, "_name": "OSCReceiver", "Pos": [40.0, 40.0],
        "Name": "OSC Receiver 0", "IsSender": false, "Notes": "", "Notes.show": false, "Thumbnail": false, "Running": false,
        "LogMessages": false, "WorkOn": ["localhost~127.0.0.1"], "ForwardData": false, "DMXIndex": -1,
        "Data": {"Address": "", "Local Port": 47811, "Latency": 0}}], "Comments": [], "DeltaGenlocker": 9001})";

TEST(DeltacastRun, TheTestBoardsAreNamedAndAGenlockOnAnotherDeviceRunsFree)
{
    vxtest::ProgramRun run;
    run.SetEnv("VOREXA_DELTACAST=test");
    const vxtest::CopySavingRun out = vxtest::RunCopySavingShow(run, kDevices);
    const std::string line = LineWith(out.log, "Deltacast: Deltacast test library (3 boards: SDI, HDMI, DisplayPort)");
    ASSERT_FALSE(line.empty()) << out.log.substr(0, 4000);
    EXPECT_TRUE(Has(line, "][Devices]")) << line;
    EXPECT_FALSE(Has(out.log, "Frames follow")) << "no board receiver to follow";
    ASSERT_FALSE(out.saved.empty()) << out.log.substr(0, 4000);
    EXPECT_TRUE(Has(out.saved, "\"DeltaGenlocker\": 9001")) << vxtest::MemberValueText(out.saved, "Devices");
}

// A Deltacast receiver (9002) on the HDMI board's input, running, chosen as the genlock.
const std::string kReceiverDevices =
    R"j({"Nodes": [{"VXId": 9002, "VXType": 3, "Type": 10022, "_name": "DeltacastReceiver", "Pos": [40.0, 40.0],
        "Name": "Board in", "IsSender": false, "Notes": "", "Notes.show": false, "Thumbnail": false, "Running": true,
        "LogMessages": true, "WorkOn": [], "ForwardData": false, "DMXIndex": -1,
        "Data": {"Reader": {"Model": "DELTA-hc-elp-d 2c (test)", "Serial": "0x000000000000000000000202",
        "Label": "RX0=HDMI", "Index": 0}, "Latency": 2, "Encoding": 1, "EnableIDOverride": false,
        "OverrideRes": [960, 540], "FreeRun": true}}], "Comments": [], "DeltaGenlocker": 9002})j";

TEST(DeltacastRun, AReceiverOnATestBoardPacesTheFramesAsTheGenlock)
{
    vxtest::ProgramRun run;
    run.SetEnv("VOREXA_DELTACAST=test");
    const vxtest::CopySavingRun out = vxtest::RunCopySavingShow(run, kReceiverDevices);
    EXPECT_TRUE(Has(out.log, "Frames follow \"Board in\"")) << out.log.substr(0, 6000);
    EXPECT_FALSE(Has(out.log, "Failed to initialise device")) << out.log.substr(0, 6000);
    EXPECT_FALSE(Has(out.log, "No frame from \"Board in\"")) << out.log.substr(0, 6000);
    ASSERT_FALSE(out.saved.empty()) << out.log.substr(0, 4000);
    EXPECT_TRUE(Has(out.saved, "\"DeltaGenlocker\": 9002")) << vxtest::MemberValueText(out.saved, "Devices");
    EXPECT_TRUE(Has(out.saved, "\"Label\": \"RX0=HDMI\"")) << vxtest::MemberValueText(out.saved, "Devices");
    EXPECT_TRUE(Has(out.saved, "\"Latency\": 2")) << vxtest::MemberValueText(out.saved, "Devices");
}

// What a headless run drew into its canvas, and its logs.
struct CanvasRun
{
    vxtest::PngImage canvas;
    std::string log;
};

// A show named `name` with the devices given, whose 320 x 180 canvas on its output is filled by a
// Get texture node reading the receiver 9002 every frame, run for `frames` frames; the canvas's
// last picture and the logs of the program and the show.
CanvasRun RunReceiverOnCanvas(vxtest::ProgramRun& run, const std::string& name, const std::string& devices, int frames)
{
    using vxtest::Node;
    using vxtest::Pin;
    using vxtest::Wire;
    const std::filesystem::path project = run.Folder().Path() / name / (name + ".vx");
    std::filesystem::create_directories(project.parent_path());
    const std::string getTexture = vxtest::WithData(
        Node(2, 20, "Get texture", 240.0f, "", Pin(2, "GettexDeviceAaaa", 18, "Input", false, R"({"Parent": 9002})"),
             Pin(2, "GettexResultAaaa", 7, "Result", true)),
        R"({"Converter": 3})");
    const std::string nodes = vxtest::TickNode() + "," + getTexture + "," + vxtest::RenderTextureNode(3, "Render", "7001");
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "GettexResultAaaa", "RenderTextureAaa");
    std::string show = vxtest::CanvasOnOutputShow(320, 180, nodes, wires);
    show.insert(show.find('{') + 1, "\n    \"Devices\": " + devices + ",");
    vxtest::WriteFile(project, show);
    const std::filesystem::path shots = run.Folder().Path() / "shots";
    EXPECT_TRUE(run.Run({"-headless", "-frames", std::to_string(frames), "-project", project.string(), "-screenshot",
                         shots.string()},
                        std::chrono::seconds(240)))
        << run.Err();
    return {vxtest::LoadPng(shots / "Pattern.png"), vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
                                                         vxtest::ProgramRun::AllLogsIn(project.parent_path() / "Logs")};
}

// The receiver's picture drawn whole into a 320 x 180 canvas by a Get texture node: the HDMI
// test input's grey ramp.
TEST(DeltacastRun, TheReceiversPictureReachesTheCanvas)
{
    constexpr int kWidth = 320, kHeight = 180;
    vxtest::ProgramRun run;
    run.SetEnv("VOREXA_DELTACAST=test");
    const CanvasRun out = RunReceiverOnCanvas(run, "Board", kReceiverDevices, 120);
    const std::string& log = out.log;
    const vxtest::PngImage& canvas = out.canvas;
    ASSERT_TRUE(canvas.pixels) << log.substr(0, 6000);
    ASSERT_EQ(canvas.width, kWidth);
    // Below the band: grey everywhere (red, green and blue alike), within the ramp's limited range, and not
    // one flat colour (the ramp moves one column a frame, so where it wraps is not fixed).
    int lowest = 255, highest = 0;
    for (int x = 4; x < kWidth; x += 16)
    {
        const auto p = canvas.At(x, kHeight / 2);
        EXPECT_NEAR(p[0], p[1], 2) << x;
        EXPECT_NEAR(p[1], p[2], 2) << x;
        EXPECT_GE(p[0], 14) << x;
        EXPECT_LE(p[0], 237) << x;
        lowest = std::min(lowest, int(p[0]));
        highest = std::max(highest, int(p[0]));
    }
    EXPECT_GT(highest - lowest, 100) << log.substr(0, 4000);
    // The input's white band on top: the picture is upright.
    for (int x : {40, 160, 280}) EXPECT_NEAR(canvas.At(x, 8)[0], 235, 3) << x;
}

// The same receiver with "Enable ID override" on and a card of the canvas's size: the canvas
// shows the card in place of the board's picture, whether the stream runs or not, framed in
// magenta around dark magenta with the device's name in magenta letters in its middle.
TEST(DeltacastRun, TheIdOverrideCardReachesTheCanvasInPlaceOfThePicture)
{
    constexpr int kWidth = 320, kHeight = 180;
    for (const bool running : {true, false})
    {
        SCOPED_TRACE(running ? "running" : "stopped");
        vxtest::ProgramRun run;
        run.SetEnv("VOREXA_DELTACAST=test");
        std::string devices = kReceiverDevices;
        const auto replace = [&devices](const std::string& from, const std::string& to) {
            const size_t at = devices.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            devices.replace(at, from.size(), to);
        };
        replace(R"("EnableIDOverride": false)", R"("EnableIDOverride": true)");
        replace(R"("OverrideRes": [960, 540])", R"("OverrideRes": [320, 180])");
        if (!running) replace(R"("Running": true)", R"("Running": false)");
        const CanvasRun out = RunReceiverOnCanvas(run, "Card", devices, 60);
        const std::string& log = out.log;
        const vxtest::PngImage& canvas = out.canvas;
        ASSERT_TRUE(canvas.pixels) << log.substr(0, 6000);
        ASSERT_EQ(canvas.width, kWidth);
        const auto near = [](const auto& p, int r, int g, int b) {
            return std::abs(int(p[0]) - r) <= 3 && std::abs(int(p[1]) - g) <= 3 && std::abs(int(p[2]) - b) <= 3;
        };
        // The frame: 180 / 32 = 5 pixels of full magenta along every edge.
        for (const auto& [x, y] : {std::pair{0, 0}, {2, 90}, {160, 2}, {317, 90}, {160, 177}, {319, 179}})
            EXPECT_TRUE(near(canvas.At(x, y), 255, 0, 255)) << x << ", " << y;
        // Inside it, magenta at half brightness; the name's letters in full magenta about the
        // middle, and none of the board's grey.
        EXPECT_TRUE(near(canvas.At(12, 12), 128, 0, 128));
        EXPECT_TRUE(near(canvas.At(307, 167), 128, 0, 128));
        int ink = 0, other = 0;
        for (int y = 6; y < kHeight - 6; ++y)
            for (int x = 6; x < kWidth - 6; ++x)
            {
                const auto p = canvas.At(x, y);
                if (near(p, 255, 0, 255)) ++ink;
                // Anti-aliased edges of letters lie between the two magentas; nothing else.
                if (p[1] > 3 || std::abs(int(p[0]) - int(p[2])) > 3) ++other;
            }
        EXPECT_GT(ink, 200) << log.substr(0, 4000);
        EXPECT_EQ(other, 0);
    }
}

TEST(DeltacastRun, WithoutTheTestBoardsTheLibraryIsNotThere)
{
    vxtest::ProgramRun run;
    const vxtest::CopySavingRun out = vxtest::RunCopySavingShow(run, kDevices);
    EXPECT_TRUE(Has(out.log, "Deltacast: Deltacast library not available")) << out.log.substr(0, 4000);
    EXPECT_FALSE(Has(out.log, "Deltacast test library"));
}
}  // namespace
