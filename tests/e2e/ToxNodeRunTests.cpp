// A TouchDesigner component in a headless run of the built program on the test component
// runtime: a layer's Play TouchDesigner component node runs the project's component asset and
// its picture, the colour its Colour input sends in, reaches the canvas; without the runtime
// the node says it cannot load and the program runs on.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

// The stored node of other.tox's interface, its Colour input green; pins match the component,
// so the load keeps them and their wire to the render.
std::string ToxProject(const fs::path& component)
{
    const std::string tox = Node(
        3, 196, "Play TouchDesigner component (Beta)", 240.0f, "",
        Pin(3, "ToxAssetInputAaa", 19, "Asset", false, R"({"Parent": 6100, "Filter": 1024})") + "," +
            Pin(3, "ToxRenderInputAa", 2, "Render", false, R"({"Value": 0})") + "," +
            Pin(3, "ToxControlsAaaaa", 22, "Controls", false) + "," + Pin(3, "ToxGainAaaaaaaaa", 1, "Gain", false) + "," +
            Pin(3, "ToxColourAaaaaaa", 6, "Colour", false, R"({"Value": [0.0, 1.0, 0.0, 1.0], "Default": [0.0, 1.0, 0.0, 1.0]})"),
        Pin(3, "ToxOutGroupAaaaa", 22, "Out", true) + "," + Pin(3, "ToxPictureOutAaa", 7, "Picture", true));
    const std::string nodes = vxtest::TickNode() + "," + vxtest::RenderTextureNode(2, "Render", "7001") + "," + tox;
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "ToxPictureOutAaa", "RenderTextureAaa");
    std::string text = vxtest::CanvasOnOutputShow(160, 90, nodes, wires);
    const std::string asset = R"("DAssets": [{"VXId": 6100, "VXType": 12, "Type": 1024, "Name": "Other", "Path": ")" +
                              component.string() + R"("}], "RAssets": [],)";
    const size_t version = text.find("\"Version\"");
    text.insert(text.find('\n', version) + 1, asset + "\n");
    return text;
}
}  // namespace

TEST(ToxNodeRun, AComponentsPictureReachesTheCanvas)
{
    vxtest::ProgramRun run;
    run.SetEnv("VOREXA_TOUCHENGINE=test");
    const fs::path folder = run.Folder().Path() / "Tox";
    fs::create_directories(folder / "Assets");
    fs::copy_file(fs::path(VX_TEST_DATA_DIR) / "touchengine" / "other.tox", folder / "Assets" / "other.tox");
    const fs::path project = folder / "Tox.vx";
    vxtest::WriteFile(project, ToxProject(folder / "Assets" / "other.tox"));
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "150", "-project", project.string(), "-screenshot", shots.string()},
                        240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.Out() + run.Err() + run.LatestLog() + vxtest::ProgramRun::LatestLogIn(folder / "Logs");
    EXPECT_NE(log.find("other.tox\" loaded."), std::string::npos) << log;
    // The stored pins are the component's: nothing is rebuilt.
    EXPECT_EQ(log.find("UI update complete."), std::string::npos) << log;

    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels);
    // The component's 16 x 16 picture, placed at its own size in the canvas's corner.
    for (int at : {1, 8, 14})
    {
        const unsigned char* px = canvas.At(at, at);
        EXPECT_LE(px[0], 5) << at;
        EXPECT_GE(px[1], 250) << at;
        EXPECT_LE(px[2], 5) << at;
    }
    EXPECT_LE(canvas.At(80, 45)[1], 5);
    if (HasFailure()) ADD_FAILURE() << log;
}

TEST(ToxNodeRun, WithoutTheRuntimeTheComponentCannotLoadAndTheProgramRunsOn)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Tox";
    fs::create_directories(folder / "Assets");
    fs::copy_file(fs::path(VX_TEST_DATA_DIR) / "touchengine" / "other.tox", folder / "Assets" / "other.tox");
    const fs::path project = folder / "Tox.vx";
    vxtest::WriteFile(project, ToxProject(folder / "Assets" / "other.tox"));
    ASSERT_TRUE(run.Run({"-headless", "-frames", "150", "-project", project.string()}, 240s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.Out() + run.Err() + run.LatestLog() + vxtest::ProgramRun::LatestLogIn(folder / "Logs");
    EXPECT_NE(log.find("Error: Couldn't load TouchDesigner component file"), std::string::npos) << log;
}
