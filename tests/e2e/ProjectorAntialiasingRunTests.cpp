// Anti-aliasing of a projector's picture in the running program: two projectors at the same
// pose look at a white plane turned about their axis, one with "Antialiasing" ("FXAA") on and
// one with it off. Run headless with a screenshot folder, the two pictures are the same
// wherever the unfiltered one is flat; along the plane's slanted edges the filtered one holds
// intermediate values, and the log says the pass got ready.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixtures live in a namespace of this file's own, so a unity batch can hold any neighbour.
namespace projector_antialiasing_run
{
namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

constexpr int kProjectorAntialiasingW = 480, kProjectorAntialiasingH = 270;

// A projector's own program: its picture goes from the input-texture node to the output-texture
// node, run by the Tick node every frame. suffix keeps the pin keys of the two apart.
std::string ProjectorSetup(int projector, char suffix)
{
    auto key = [suffix](const char* base) { return std::string(base) + suffix; };
    const std::string tick = Node(20, 1, "Tick", 24.0f, "", "", Pin(20, key("ProjTickRunOutA").c_str(), 9, "Run", true), projector);
    const std::string input = Node(21, 53, "Input texture", 24.0f, "", "",
                                   Pin(21, key("ProjInputTextur").c_str(), 7, "Texture", true), projector);
    const std::string output = Node(22, 54, "Output texture", 480.0f,
                                    R"(, "InLife": )" + Pin(22, key("ProjOutputInLif").c_str(), 9, "", false),
                                    Pin(22, key("ProjOutputTextu").c_str(), 7, "Texture", false), "", projector);
    return R"({"VXId": )" + std::to_string(projector) + R"(, "Variables": [], "Nodes": [)" + tick + "," + input + "," +
           output + R"(], "Connections": [)" +
           Wire(23, key("ProjTickRunOutA").c_str(), key("ProjOutputInLif").c_str(), projector) + "," +
           Wire(24, key("ProjInputTextur").c_str(), key("ProjOutputTextu").c_str(), projector) +
           R"(], "Comments": []})";
}

std::string Projector(int id, const char* name, bool antialiasing, char suffix)
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 0, "Type": 4, "Name": ")" + name +
           R"(", "Pos": [0, 0, 3], "Data": {"Resolution": [)" + std::to_string(kProjectorAntialiasingW) + ", " + std::to_string(kProjectorAntialiasingH) +
           R"(], "FXAA": )" + (antialiasing ? "true" : "false") + R"(, "Viewport": true, "Sources": [7102], "Setup": )" +
           ProjectorSetup(id, suffix) +
           R"(, "Capture": {"VFov": 40.0, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0}}})";
}

// The plane stands facing the projectors (90 degrees about x), then turns 20 degrees about
// their axis, so that its edges run slanted through the pictures.
std::string ProjectorAntialiasingProject()
{
    return std::string(R"({
  "Version": "4.0.0-dev",
  "Viewport": {"Objects": [
    {"VXId": 7102, "VXType": 0, "Type": 11, "Name": "Plane", "Pos": [0, 0, 0],
     "Rot": [0.69636424, 0.12278780, 0.12278780, 0.69636424], "Size": [1.6, 0.8, 1], "RenderMode": 1,
     "Color": [1, 1, 1],
     "Data": {"Type": 0, "Autoblend": false, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5}}},
    )") + Projector(7103, "Smoothed", true, 'a') + ",\n    " + Projector(7104, "Plain", false, 'b') + R"(]}
})";
}
}  // namespace

TEST(ProgramProjectorAntialiasing, TheFilteredPictureDiffersFromThePlainOneOnlyAlongEdges)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Antialiasing";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Antialiasing.vx", ProjectorAntialiasingProject());

    // The pictures come from the last frame; the show's time plays no part in them.
    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (project / "Antialiasing.vx").string(), "-screenshot",
                         shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    EXPECT_NE(log.find("[SMAA] Ready!"), std::string::npos) << log;

    const vxtest::PngImage smoothed = vxtest::LoadPng(shots / "Smoothed.png");
    const vxtest::PngImage plain = vxtest::LoadPng(shots / "Plain.png");
    ASSERT_EQ(smoothed.width, kProjectorAntialiasingW) << "no filtered picture\n" << log;
    ASSERT_EQ(plain.width, kProjectorAntialiasingW) << "no plain picture\n" << log;
    ASSERT_EQ(smoothed.height, kProjectorAntialiasingH);
    ASSERT_EQ(plain.height, kProjectorAntialiasingH);

    auto same = [](const unsigned char* a, const unsigned char* b) { return std::equal(a, a + 4, b); };
    int lit = 0, alongEdges = 0, intermediate = 0;
    for (int y = 0; y < kProjectorAntialiasingH; ++y)
        for (int x = 0; x < kProjectorAntialiasingW; ++x)
        {
            const unsigned char* p = plain.At(x, y);
            if (p[0] > 127) ++lit;
            bool flat = true;
            for (int dy = -1; dy <= 1 && flat; ++dy)
                for (int dx = -1; dx <= 1 && flat; ++dx)
                    flat = same(plain.At(std::clamp(x + dx, 0, kProjectorAntialiasingW - 1), std::clamp(y + dy, 0, kProjectorAntialiasingH - 1)), p);
            const unsigned char* s = smoothed.At(x, y);
            if (flat)
            {
                ASSERT_TRUE(same(s, p)) << "changed away from an edge at " << x << "," << y;
                continue;
            }
            ++alongEdges;
            if (!same(s, p) && s[0] > 8 && s[0] < 247) ++intermediate;
        }
    EXPECT_GT(lit, kProjectorAntialiasingW * kProjectorAntialiasingH / 10) << "the plane is not in the picture";
    EXPECT_GT(alongEdges, 200);
    // Most edge pixels of the slanted sides gain a value between the plane and the background.
    EXPECT_GT(intermediate, alongEdges / 4) << intermediate << " of " << alongEdges;
}
}  // namespace projector_antialiasing_run
