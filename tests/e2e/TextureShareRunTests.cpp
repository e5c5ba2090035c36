// The Unreal texture-share receiver in headless runs of the built program on its in-process test
// engine (VOREXA_TEXTURESHARE=test), which publishes a picture of four bars into every share a
// receiver asks for: a Get texture node puts the receiver's picture on the canvas, whose
// screenshot shows the bars, for an nDisplay viewport of Unreal Engine 4 and a named share of
// Unreal Engine 5; and the same project without the switch, where the receiver says it cannot
// make its share.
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
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

// The width also fixes the sample columns of ExpectShareBars: four bars across 320 pixels are 80
// wide each.
constexpr int kShareCanvasWidth = 320;
constexpr int kShareCanvasHeight = 180;

// A running receiver (9004) of the given mode and texture name, its picture drawn whole into the
// canvas; the project's Unreal Engine version as given.
std::string TextureShareShow(int mode, const std::string& textureName, int engineVersion)
{
    // The texture name goes into the JSON unescaped, so it must hold no quotes or backslashes. The
    // log checks in the tests depend on the Name and Handle written here.
    const std::string receiver =
        R"({"VXId": 9004, "VXType": 3, "Type": 10014, "_name": "TextureShareReceiver", "Pos": [40.0, 40.0], "Name": "Texture Share 0", "IsSender": false, )"
        R"("Notes": "", "Notes.show": false, "Thumbnail": false, "Running": true, "LogMessages": true, "WorkOn": [], "ForwardData": false, "DMXIndex": -1, )"
        R"("Data": {"Name": ")" + textureName + R"(", "Handle": "Vorexa", "Mode": )" + std::to_string(mode) +
        R"(, "Sync.Frame": 1, "Sync.Texture": 0, "Sync.GPU": -1, "Gamma": 1.0, "EnableIDOverride": false, "OverrideRes": [960, 540]}})";
    // No wire leads to the receiver: the Input pin names it by parent id 9004, which must match
    // the receiver's VXId.
    const std::string getTexture = vxtest::WithData(
        Node(2, 20, "Get texture", 240.0f, "", Pin(2, "GettexDeviceAaaa", 18, "Input", false, R"({"Parent": 9004})"),
             Pin(2, "GettexResultAaaa", 7, "Result", true)),
        R"({"Converter": 3})");
    const std::string nodes = vxtest::TickNode() + "," + getTexture + "," + vxtest::RenderTextureNode(3, "Render", "7001");
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "GettexResultAaaa", "RenderTextureAaa");
    std::string project = vxtest::CanvasOnOutputShow(kShareCanvasWidth, kShareCanvasHeight, nodes, wires);
    // The text goes in right behind the first brace, so Devices and ProjectSettings become the
    // first members of the root object. Its closing comma joins them to the members already there.
    // An engine version of 1 gives "UEEngine": 1.
    project.insert(project.find('{') + 1, R"("Devices": {"Nodes": [)" + receiver + R"(], "Comments": []}, )" +
                                              R"("ProjectSettings": {"UEEngine": )" + std::to_string(engineVersion) +
                                              "}, ");
    return project;
}

struct ShareOutcome
{
    // Several logs joined into one text. The tests only ask whether a line occurs, so the order of
    // the sources does not matter.
    std::string log;
    vxtest::PngImage canvas;
};

// The name serves as both folder and file, as in Share4/Share4.vx. Failures are noted with EXPECT,
// since gtest's ASSERT macros need a function that returns void; the caller thus gets its outcome
// even after a failed run.
ShareOutcome RunShareShow(vxtest::ProgramRun& run, const std::string& name, const std::string& show, bool testEngine)
{
    const fs::path project = run.Folder().Path() / name / (name + ".vx");
    fs::create_directories(project.parent_path());
    vxtest::WriteFile(project, show);
    // The switch has to be set before Run, which starts the program. Without it the variable is
    // left alone, not set to another value.
    if (testEngine) run.SetEnv("VOREXA_TEXTURESHARE=test");
    const fs::path shots = run.Folder().Path() / "shots";
    ShareOutcome out;
    // The result is kept and checked further down, so the logs are gathered even when the run did
    // not end in time.
    const bool ended =
        run.Run({"-headless", "-frames", "120", "-project", project.string(), "-screenshot", shots.string()}, 240s);
    out.log = vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs") +
              vxtest::ProgramRun::AllLogsIn(project.parent_path() / "Logs") + run.ConsoleLog() +
              vxtest::ReadFile(project.parent_path() / "Logs" / "Console.log");
    EXPECT_TRUE(ended) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    out.canvas = vxtest::LoadPng(shots / "Pattern.png");
    return out;
}

// Plain, case-sensitive substring search: part of a log line is enough, for the lines that must be
// there and for those that must not.
bool ShareLogHas(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

// A failed ASSERT leaves only this function, not the calling test, so the tests call it last.
void ExpectShareBars(const vxtest::PngImage& canvas)
{
    ASSERT_TRUE(canvas.pixels);
    ASSERT_EQ(canvas.width, kShareCanvasWidth);
    ASSERT_EQ(canvas.height, kShareCanvasHeight);
    struct Bar
    {
        // The middle of a bar: 80 pixels wide each, they have their centres at 40, 120, 200 and
        // 280, 40 pixels from the nearest edge. A picture mirrored left to right would fail, with
        // white at 40 where red is due.
        int x;
        unsigned char rgb[3];
    } bars[] = {{40, {255, 0, 0}}, {120, {0, 255, 0}}, {200, {0, 0, 255}}, {280, {255, 255, 255}}};
    for (const Bar& bar : bars)
        for (int y : {10, kShareCanvasHeight / 2, kShareCanvasHeight - 10})
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(canvas.At(bar.x, y)[c], bar.rgb[c], 3) << "x " << bar.x << " y " << y << " channel " << c;
}
}  // namespace

TEST(TextureShareRun, UnrealEngine4ViewportPictureReachesTheCanvas)
{
    vxtest::ProgramRun run;
    const ShareOutcome out = RunShareShow(run, "Share4", TextureShareShow(0, "VP_0", 0), true);
    // Shows that the picture comes from the in-process engine, so the bars expected below are the
    // ones it publishes.
    EXPECT_TRUE(ShareLogHas(out.log, "Unreal texture share: in-process test engine")) << out.log;
    EXPECT_TRUE(ShareLogHas(out.log, "\"Texture Share 0\" enabled (local)")) << out.log;
    EXPECT_FALSE(ShareLogHas(out.log, "Couldn't create Texture share handle")) << out.log;
    // This line belongs to the Unreal Engine 5 path, which the next test expects; version 0 must
    // not take it.
    EXPECT_FALSE(ShareLogHas(out.log, "Adding UE5.")) << "the project's engine version is 4.27";
    ExpectShareBars(out.canvas);
}

TEST(TextureShareRun, UnrealEngine5NamedSharePictureReachesTheCanvas)
{
    vxtest::ProgramRun run;
    // Mode and engine version both change to 1 against the test above, and the texture is a named
    // one instead of a viewport.
    const ShareOutcome out = RunShareShow(run, "Share5", TextureShareShow(1, "Texture1", 1), true);
    EXPECT_TRUE(ShareLogHas(out.log, "\"Texture Share 0\" enabled (local)")) << out.log;
    // The name at the end is the Handle from the receiver's data, so this also shows that the
    // setting reaches the share.
    EXPECT_TRUE(ShareLogHas(out.log, "Adding UE5.TextureShareHandleName=Vorexa")) << out.log;
    EXPECT_TRUE(ShareLogHas(out.log, "Creating TextureShare farm")) << out.log;
    EXPECT_FALSE(ShareLogHas(out.log, "Couldn't create Texture share handle")) << out.log;
    ExpectShareBars(out.canvas);
}

TEST(TextureShareRun, WithoutTheTestEngineTheReceiverReportsItCannotShare)
{
    vxtest::ProgramRun run;
    // The same show as in the Unreal Engine 4 test, with only the switch left out. RunShareShow
    // still expects exit code 0: a receiver without its share must not bring the program down. The
    // canvas is not looked at here.
    const ShareOutcome out = RunShareShow(run, "NoShare", TextureShareShow(0, "VP_0", 0), false);
    EXPECT_TRUE(ShareLogHas(out.log, "Unreal texture share: TextureShare not available")) << out.log;
    EXPECT_TRUE(ShareLogHas(out.log, "Couldn't create Texture share handle for \"Texture Share 0\"")) << out.log;
}
