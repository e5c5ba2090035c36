// The Blackmagic receiver in headless runs of the built program. On the test card
// (VOREXA_DECKLINK=test) the device is found by the card scan, opens with format detection,
// follows the card's HD720p50 signal and a Get texture node draws its picture into the canvas,
// upright. Without the card library the same show runs, the device stays off and its saved
// settings come back as they were read.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/SavedSectionKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace blackmagicrun
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kDeviceId = 9201;
// "hp50" and "2vuy" as the card's 32-bit codes; the show asks for 4K first and lets the card's
// detection find the signal.
const std::string kData = R"({"Reader": {"AutoFormat": true, "DeviceIdx": -1, "DisplayMode": 879441456, "PixelFormat": 846624121}, )"
                          R"("EnableIDOverride": false, "OverrideRes": [960, 540]})";

std::string DeviceText()
{
    return R"({"VXId": )" + std::to_string(kDeviceId) +
           R"(, "VXType": 3, "Type": 10027, "_name": "BlackmagicReceiverDeviceNode", "Pos": [40.0, 40.0], )"
           R"("Name": "Blackmagic 0", "IsSender": false, "Notes": "", "Notes.show": false, "Thumbnail": false, )"
           R"("Running": true, "LogMessages": true, "WorkOn": ["DeckLink Test Card~127.0.0.1"], "ForwardData": false, )"
           R"("DMXIndex": -1, "Data": )" + kData + "}";
}

std::string Show()
{
    const std::string getTexture = vxtest::WithData(
        Node(2, 20, "Get texture", 240.0f, "",
             Pin(2, "GettexDeviceAaaa", 18, "Input", false, R"({"Parent": )" + std::to_string(kDeviceId) + "}"),
             Pin(2, "GettexResultAaaa", 7, "Result", true)),
        R"({"Converter": 3})");
    const std::string nodes = vxtest::TickNode() + "," + getTexture + "," + vxtest::RenderTextureNode(3, "Render", "7001");
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "GettexResultAaaa", "RenderTextureAaa");
    std::string project = vxtest::CanvasOnOutputShow(kWidth, kHeight, nodes, wires);
    project.insert(project.find('{') + 1, R"("Devices": {"Nodes": [)" + DeviceText() + R"(], "Comments": []}, )");
    return project;
}

struct Outcome
{
    std::string log;
    vxtest::PngImage canvas;
};

Outcome RunShow(bool testCard)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Capture" / "Capture.vx";
    fs::create_directories(project.parent_path());
    vxtest::WriteFile(project, Show());
    if (testCard) run.SetEnv("VOREXA_DECKLINK=test");
    const fs::path shots = run.Folder().Path() / "shots";
    const bool ended =
        run.Run({"-headless", "-frames", "150", "-project", project.string(), "-screenshot", shots.string()}, 240s);
    Outcome out;
    out.log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
              vxtest::ProgramRun::AllLogsIn(project.parent_path() / "Logs");
    EXPECT_TRUE(ended) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    out.canvas = vxtest::LoadPng(shots / "Pattern.png");
    return out;
}

bool Has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

TEST(BlackmagicReceiverRun, TheTestCardsPictureReachesTheCanvasUpright)
{
    const Outcome out = RunShow(true);
    for (const char* line : {"DeckLink: test library", "1 BLACKMAGIC sources found ...", "\"Blackmagic 0\" enabled (local)"})
        EXPECT_TRUE(Has(out.log, line)) << line << "\n" << out.log.substr(0, 6000);
    for (const char* line : {"Failed to initialise device", "Stopping video capture", "Error occurred while reading video data"})
        EXPECT_FALSE(Has(out.log, line)) << line;
    ASSERT_TRUE(out.canvas.pixels) << out.log.substr(0, 4000);
    ASSERT_EQ(out.canvas.width, kWidth);
    ASSERT_EQ(out.canvas.height, kHeight);
    // The 1280 x 720 picture from the canvas's top left: the card's white bar is its top 90
    // rows, red below it on the left half.
    struct Probe
    {
        int x, y;
        int rgb[3];
    } probes[] = {{160, 10, {255, 255, 255}}, {300, 80, {255, 255, 255}}, {10, 100, {255, 0, 0}}, {160, 170, {255, 0, 0}}};
    for (const Probe& p : probes)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out.canvas.At(p.x, p.y)[c], p.rgb[c], 3) << p.x << "," << p.y << " channel " << c;
}

TEST(BlackmagicReceiverRun, WithoutTheCardLibraryTheShowRunsAndTheDeviceKeepsItsSettings)
{
    const Outcome out = RunShow(false);
    for (const char* line : {"DeckLink: DeckLink driver not available", "0 BLACKMAGIC sources found ...",
                             "\"Pattern show\" entered Play state"})
        EXPECT_TRUE(Has(out.log, line)) << line << "\n" << out.log.substr(0, 6000);
    EXPECT_FALSE(Has(out.log, "\"Blackmagic 0\" enabled"));
    ASSERT_TRUE(out.canvas.pixels);
    EXPECT_NEAR(out.canvas.At(160, 90)[0], 0, 3);

    vxtest::ProgramRun run;
    const std::string devices = R"({"Nodes": [)" + DeviceText() + R"(], "Comments": []})";
    const vxtest::CopySavingRun saved = vxtest::RunCopySavingShow(run, devices);
    ASSERT_FALSE(saved.saved.empty()) << saved.log.substr(0, 4000);
    const size_t at = saved.saved.find("\"VXId\": " + std::to_string(kDeviceId));
    ASSERT_NE(at, std::string::npos);
    const auto compact = [](std::string text) {
        for (size_t i = text.find(", "); i != std::string::npos; i = text.find(", ", i)) text.erase(i + 1, 1);
        return text;
    };
    EXPECT_EQ(compact(vxtest::MemberValueText(saved.saved.substr(at), "Data")), compact(kData));
}
}  // namespace blackmagicrun
