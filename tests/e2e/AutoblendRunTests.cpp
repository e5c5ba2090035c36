// The blend on open in the running program: a hand-written project with four projectors in a
// row, each overlapping its neighbours by half its image on one wall, and "BlendOnOpen" set.
// Each projector's program hands its AutoBlend node's mask straight to its output, so the
// pictures the headless run leaves are the masks: full where one projector lights the wall,
// shared where two do, adding up to full.
#include "e2e/ProgramRun.h"
#include "e2e/PngImage.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

constexpr int kW = 320, kH = 180;
// 8 m of image at 10 m: neighbours 4 m apart share half their images (160 columns).
constexpr int kShift = 160;

// A 16-letter key: the prefix, then "a" up to the length.
std::string RunKey(int projector, const char* name)
{
    std::string key = "P" + std::to_string(projector) + name;
    key.resize(16, 'a');
    return key;
}

// Tick runs the output node; the AutoBlend node's mask is the output.
std::string RunMaskProgram(int projector, int index)
{
    const int base = 9000 + 10 * index;
    const std::string run = RunKey(index, "TickRun"), inLife = RunKey(index, "OutInLife"), mask = RunKey(index, "BlendMask"),
                      texture = RunKey(index, "OutTexture");
    const std::string tick = Node(base + 1, 1, "Tick", 24.0f, "", "", Pin(base + 1, run.c_str(), 9, "Run", true), projector);
    const std::string blend =
        Node(base + 2, 95, "AutoBlend", 24.0f, "", "", Pin(base + 2, mask.c_str(), 7, "Blend mask", true), projector);
    const std::string output = Node(base + 3, 54, "Output texture", 480.0f,
                                    R"(, "InLife": )" + Pin(base + 3, inLife.c_str(), 9, "", false),
                                    Pin(base + 3, texture.c_str(), 7, "Texture", false), "", projector);
    return R"({"VXId": )" + std::to_string(base) + R"(, "Variables": [], "Nodes": [)" + tick + "," + blend + "," + output +
           R"(], "Connections": [)" + Wire(base + 4, run.c_str(), inLife.c_str(), projector) + "," +
           Wire(base + 5, mask.c_str(), texture.c_str(), projector) + R"(], "Comments": []})";
}

std::string FourProjectorProject()
{
    const double vfov = 2.0 * std::atan(0.4 * kH / kW) * 180.0 / 3.14159265358979323846;
    std::string objects = R"(
    {"VXId": 7100, "VXType": 0, "Type": 11, "Name": "Wall", "Pos": [6, 0, 0], "Rot": [0.70710678, 0, 0, 0.70710678],
     "Size": [30, 1, 12], "RenderMode": 1,
     "Data": {"Type": 0, "Autoblend": true, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5}}})";
    for (int i = 0; i < 4; ++i)
    {
        const int id = 7110 + i;
        objects += R"(,
    {"VXId": )" + std::to_string(id) + R"(, "VXType": 0, "Type": 4, "Name": "Projector )" + std::to_string(i + 1) +
                   R"(", "Pos": [)" + std::to_string(4 * i) + R"(, 0, 10],
     "Data": {"Resolution": [320, 180], "Lumens": 5000, "Viewport": true, "Sources": [7100], "Setup": )" +
                   RunMaskProgram(id, i) + R"(, "Capture": {"VFov": )" + std::to_string(vfov) +
                   R"(, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0}}})";
    }
    return R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [)" +
           objects + R"(]},
  "Autoblend": {"Ramp": 0.0, "BlendWithDistance": false, "BlendOnOpen": true}
})";
}

int RunRed(const vxtest::PngImage& image, int x, int y) { return image.At(x, y)[0]; }
}  // namespace

TEST(ProgramAutoblend, BlendOnOpenLeavesMasksThatShareTheOverlapsAndAddUp)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Blend";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Blend.vx", FourProjectorProject());

    ASSERT_TRUE(run.Run({"-headless", "-frames", "300", "-project", (project / "Blend.vx").string(), "-screenshot",
                         shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");

    vxtest::PngImage masks[4];
    for (int i = 0; i < 4; ++i)
    {
        const fs::path file = shots / ("Projector " + std::to_string(i + 1) + ".png");
        masks[i] = vxtest::LoadPng(file);
        ASSERT_EQ(masks[i].width, kW) << file << "\n" << log;
        ASSERT_EQ(masks[i].height, kH);
        // Kept beside the test's working folder to be looked at.
        const fs::path kept = fs::current_path() / ("autoblend-on-open-" + std::to_string(i + 1) + ".png");
        fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
        std::printf("mask: %s\n", kept.string().c_str());
    }
    const int y = kH / 2;
    // The outer halves of the first and the last projector are theirs alone.
    EXPECT_GE(RunRed(masks[0], 40, y), 253);
    EXPECT_GE(RunRed(masks[3], kW - 40, y), 253);
    // Every wall point two neighbours light: half each, adding up to full.
    for (int i = 0; i + 1 < 4; ++i)
        for (int x = kShift + 8; x < kW - 8; x += 16)
        {
            const int a = RunRed(masks[i], x, y), b = RunRed(masks[i + 1], x - kShift, y);
            EXPECT_NEAR(a, 128, 3) << "projector " << i + 1 << " column " << x;
            EXPECT_NEAR(a + b, 255, 3) << "projectors " << i + 1 << " and " << i + 2 << " at column " << x;
        }
    EXPECT_EQ(log.find("Assets missing"), std::string::npos) << log;
}

