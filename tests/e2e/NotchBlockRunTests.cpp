// The Notch host in the running program: a block file that is no block library is checked when
// it becomes an asset, refused with one line, and the program runs on.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramNotchBlock, AFileThatIsNoBlockLibraryIsRefusedAndTheProgramRunsOn)
{
    vxtest::ProgramRun run;
    run.UseOwnSharedMemory();
    const fs::path project = run.Folder().Path() / "Show";
    fs::create_directories(project / "Assets");
    vxtest::WriteFile(project / "Show.vx", R"({"Version":"4.0.0-dev","ProjectSettings":{"EnableFileWatcher":true}})");

    ASSERT_TRUE(run.Start({"-headless", "-frames", "6000", "-project", (project / "Show.vx").string()}));
    for (int i = 0; i < 600 && !fs::is_directory(project / "Assets" / "Notch"); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(fs::is_directory(project / "Assets" / "Notch")) << run.LatestLog();
    vxtest::WriteFile(project / "Assets" / "Notch" / "Intro.dfxdll", "not a block library\n");

    ASSERT_TRUE(run.WaitForLog("Error: Couldn't setup Notch", 60s, project / "Logs")) << run.LatestLogIn(project / "Logs");
    // Still running, frames later.
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(run.Running());
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    EXPECT_EQ(run.ExitCode(), 0);
    const std::string log = vxtest::ProgramRun::LatestLogIn(project / "Logs");
    std::size_t count = 0;
    for (std::size_t at = log.find("Error: Couldn't setup Notch"); at != std::string::npos;
         at = log.find("Error: Couldn't setup Notch", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << log;
    EXPECT_NE(log.find("Intro.dfxdll"), std::string::npos) << log;
}

namespace
{
// A stored pin of a block property: its property's id as attribute.
std::string PropertyPin(int parent, const char* id, int type, const char* name, bool output, const char* property,
                        const std::string& data = "{}")
{
    std::string pin = vxtest::Pin(parent, id, type, name, output, data);
    pin.replace(pin.rfind("\"Data\": "), 8, std::string("\"Attribute\": \"") + property + "\", \"Data\": ");
    return pin;
}

// A canvas show whose layer plays the test block through a Play Notch block node into the
// canvas; the block is the project's Notch asset 6100.
// With tint given, the node is stored with the pins of the block's small set (no layers), its
// Tint input holding that colour.
std::string NotchBlockShow(const fs::path& block, const std::string& tint = {})
{
    using vxtest::Node;
    using vxtest::Pin;
    using vxtest::Wire;
    std::string inputs =
        Pin(3, "NotchAssetInputA", 19, "Asset", false, R"({"Parent": 6100, "Filter": 32})") + "," +
        Pin(3, "NotchResolutionA", 21, "Resolution", false, R"({"Value": [320, 180]})") + "," +
        Pin(3, "NotchLayerInputA", 2, "Layer", false, R"({"Value": 0, "Mode": 1, "Labels": ["Default"]})") + "," +
        Pin(3, "NotchRenderInput", 2, "Render", false) + "," +
        Pin(3, "NotchPlayModeInp", 2, "Play mode", false, R"({"Value": 0, "Enumerator": 13})") + "," +
        Pin(3, "NotchTimecodeInp", 1, "Timecode", false);
    std::string outputs = Pin(3, "NotchTextureOutA", 7, "Texture", true);
    if (!tint.empty())
    {
        inputs += "," + PropertyPin(3, "NotchLookGroupAa", 22, "Look", false, "tint") + "," +
                  PropertyPin(3, "NotchTintInputAa", 6, "Tint", false, "tint",
                              R"({"Value": )" + tint + R"(, "Default": )" + tint + "}") +
                  "," + PropertyPin(3, "NotchMotionGroup", 22, "Motion", false, "speed") + "," +
                  PropertyPin(3, "NotchSpeedInputA", 1, "Speed", false, "speed", R"({"Value": 0.5})");
        outputs += "," + PropertyPin(3, "NotchLevelOutput", 1, "Lights > Level", true, "level");
    }
    const std::string notch = vxtest::WithData(Node(3, 61, "Play Notch block", 240.0f, "", inputs, outputs),
                                               R"({"UI.ver": 2, "AutoPurge": false})");
    const std::string nodes = vxtest::TickNode() + "," + vxtest::RenderTextureNode(2, "Render", "7001") + "," + notch;
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "NotchTextureOutA", "RenderTextureAaa");
    std::string show = vxtest::CanvasOnOutputShow(320, 180, nodes, wires);
    const std::string version = R"("Version": "4.0.0-dev",)";
    show.replace(show.find(version), version.size(),
                 version + R"( "DAssets": [{"VXId": 6100, "VXType": 12, "Type": 32, "Name": "Block", "Path": ")" +
                     block.string() + R"("}], "RAssets": [],)");
    return show;
}

// Runs NotchBlockShow(block, tint) as the project `name` for 180 frames with screenshots; the
// block file, the run's logs and the canvas picture (no pixels when the run failed).
void RunBlockShow(vxtest::ProgramRun& run, const char* name, const std::string& tint, fs::path& block,
                  std::string& log, vxtest::PngImage& canvas)
{
    const fs::path project = run.Folder().Path() / name;
    fs::create_directories(project / "Assets" / "Notch");
    block = project / "Assets" / "Notch" / "Block.dfxdll";
    fs::copy_file(VX_TEST_BLOCK_LIBRARY, block);
    const fs::path show = project / (std::string(name) + ".vx");
    vxtest::WriteFile(show, NotchBlockShow(block, tint));
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "180", "-project", show.string(), "-screenshot", shots.string()}, 240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    canvas = vxtest::LoadPng(shots / "Pattern.png");
}

// The canvas is one colour: its corners and its middle.
void ExpectCanvasColour(const vxtest::PngImage& canvas, int red, int green, int blue)
{
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{160, 90}, std::pair{314, 174}})
    {
        const unsigned char* px = canvas.At(x, y);
        EXPECT_NEAR(px[0], red, 3) << x << ", " << y;
        EXPECT_NEAR(px[1], green, 3) << x << ", " << y;
        EXPECT_NEAR(px[2], blue, 3) << x << ", " << y;
    }
}
}  // namespace

TEST(ProgramNotchBlock, APlayNotchBlockLayerShowsTheBlocksPictureOnItsCanvas)
{
    vxtest::ProgramRun run;
    run.UseOwnSharedMemory();
    fs::path block;
    std::string log;
    vxtest::PngImage canvas;
    RunBlockShow(run, "Blocks", {}, block, log, canvas);
    EXPECT_NE(log.find("Block \"" + block.string() + "\" loaded."), std::string::npos) << log;
    EXPECT_EQ(log.find("Error: Couldn't"), std::string::npos) << log;

    // The test block fills its picture with its Tint, (0.2, 0.4, 0.6).
    ASSERT_TRUE(canvas.pixels);
    ASSERT_EQ(canvas.width, 320);
    ASSERT_EQ(canvas.height, 180);
    ExpectCanvasColour(canvas, 51, 102, 153);
}

TEST(ProgramNotchBlock, AStoredInputValueReachesTheBlockInTheRunningProgram)
{
    vxtest::ProgramRun run;
    run.UseOwnSharedMemory();
    run.SetEnv("VX_TEST_BLOCK_SET=1");
    fs::path block;
    std::string log;
    vxtest::PngImage canvas;
    RunBlockShow(run, "Tinted", "[1.0, 0.5, 0.0, 1.0]", block, log, canvas);
    // The stored pins fit the block: loaded without a rebuild.
    EXPECT_NE(log.find("Block \"" + block.string() + "\" loaded."), std::string::npos) << log;
    EXPECT_EQ(log.find("Rebuild node interface"), std::string::npos) << log;
    ASSERT_TRUE(canvas.pixels);
    ExpectCanvasColour(canvas, 255, 128, 0);
}
