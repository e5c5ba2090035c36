// A NotchLC clip on a canvas in a headless run of the built program: a Play Video node plays a
// clip of the tests' encoder by path into a Render texture node on the canvas "Pattern"; the
// canvas picture the run leaves is ffmpeg's decode of the same frames within 2 levels, and no
// frame was dropped.
#include "e2e/LinkedShowText.h"
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/NotchLcClip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

std::string NotchLcCanvasShow(const fs::path& clip)
{
    const std::string video = vxtest::PlayVideoByPathNode(3, clip);
    const std::string nodes = vxtest::TickNode() + "," + vxtest::RenderTextureNode(2, "Render", "7001") + "," + video;
    const std::string wires =
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "VideoTextureOutA", "RenderTextureAaa");
    return vxtest::CanvasOnOutputShow(320, 180, nodes, wires);
}
}  // namespace

TEST(NotchLcCanvasRun, TheCanvasShowsTheClipAsFfmpegDecodesIt)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "NotchLc";
    fs::create_directories(folder);
    // Every frame the same opaque picture: whichever frame the last one shows, it is this.
    const int w = 320, h = 180;
    vxtest::NotchLcEncodeOptions options;
    options.flatChroma = true;
    const std::vector<uint8_t> picture = vxtest::NotchLcTestPicture(w, h, 1);
    const std::vector<uint8_t> packet =
        vxtest::NotchLcLz4Packet(vxtest::EncodeNotchLcPayload(picture.data(), w, h, options));
    const fs::path clip = folder / "notchlc.mov";
    ASSERT_TRUE(vxtest::WriteNotchLcMovFile(clip, std::vector<std::vector<uint8_t>>(50, packet), w, h, 25));
    const fs::path project = folder / "NotchLc.vx";
    vxtest::WriteFile(project, NotchLcCanvasShow(clip));
    const fs::path shots = run.Folder().Path() / "shots";

    ASSERT_TRUE(run.Run({"-headless", "-frames", "300", "-project", project.string(), "-screenshot", shots.string()}, 300s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(folder / "Logs");
    EXPECT_NE(log.find("Content loaded"), std::string::npos) << log;
    EXPECT_EQ(log.find("NotchLC frame dropped"), std::string::npos) << log;

    vxtest::FfmpegNotchLc ffmpeg;
    const std::vector<uint8_t> reference = ffmpeg.DecodeRgba(packet);
    ASSERT_EQ(reference.size(), size_t(w) * h * 4);
    const vxtest::PngImage canvas = vxtest::LoadPng(shots / "Pattern.png");
    ASSERT_TRUE(canvas.pixels) << log;
    ASSERT_EQ(canvas.width, w);
    ASSERT_EQ(canvas.height, h);
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const int d = std::abs(int(canvas.At(x, y)[c]) - int(reference[(size_t(y) * w + x) * 4 + c]));
                if (d > worst) worst = d, worstX = x, worstY = y;
            }
    EXPECT_LE(worst, 2) << "at " << worstX << "," << worstY;
}
