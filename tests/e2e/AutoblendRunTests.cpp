// The blend on open in the running program: a hand-written project with four projectors in a
// row, each overlapping its neighbours by half its image on one wall, and "BlendOnOpen" set.
// Each projector's program hands its AutoBlend node's mask straight to its output, so the
// pictures the headless run leaves are the masks: full where one projector lights the wall,
// shared where two do, adding up to full.
#include "e2e/ProgramRun.h"
#include "e2e/PngImage.h"
#include "e2e/BlendWallShow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr int kW = 320, kH = 180;
// 8 m of image at 10 m: neighbours 4 m apart share half their images (160 columns).
constexpr int kShift = 160;

std::string FourProjectorProject()
{
    vxtest::BlendWallShow show;
    show.projectors = 4;
    show.width = kW;
    show.height = kH;
    show.wallId = 7100;
    show.wallX = 6;
    show.wallWidth = 30;
    show.keyLetter = 'P';
    show.programBase = 9000;
    show.projectorData = R"("Lumens": 5000, )";
    show.autoblend = R"({"Ramp": 0.0, "BlendWithDistance": false, "BlendOnOpen": true})";
    return vxtest::BlendWallProject(show);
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

    run.UnpaceFrames();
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

