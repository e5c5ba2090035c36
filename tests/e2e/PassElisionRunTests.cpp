// Passes that would only copy a picture are not drawn: a still pattern, or a clip played by a
// Play video node, placed whole by a Render texture node into a canvas of its size that an
// output shows whole. Such a run leaves the same pictures, pixel for pixel, as a run that draws
// every pass ("VX_REDRAW_ALL"), its frame budget lists neither the node's pass nor the
// canvas's, and the output draws no pixel. The clips show the same picture in every frame (lossless colour bars), so that
// whichever frame a run ends on, the pictures compare.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/MediaClipKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

constexpr int kPassElisionWidth = 320, kPassElisionHeight = 180;

std::string Show(const std::string& source)
{
    return vxtest::CanvasOnOutputShow(
        kPassElisionWidth, kPassElisionHeight, vxtest::TickNode() + "," + source + "," + vxtest::RenderTextureNode(3, "Render", "7001"),
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "SourceOutputAaaa", "RenderTextureAaa"));
}

std::string VideoSource(const fs::path& clip)
{
    return Node(2, 60, "Play Video", 240.0f, "",
                Pin(2, "VideoPathInputAa", 4, "Path", false, R"({"Value": ")" + clip.string() + R"(", "Default": ""})"),
                Pin(2, "SourceOutputAaaa", 7, "Texture", true));
}

struct ShowRun
{
    std::map<std::string, vxtest::PngImage> pictures;
    std::string out;
};

ShowRun RunShow(vxtest::ProgramRun& run, const std::string& show, bool drawEveryPass)
{
    ShowRun result;
    if (drawEveryPass) run.SetEnv("VX_REDRAW_ALL=1");
    const fs::path folder = run.Folder().Path() / "Show";
    fs::create_directories(folder);
    vxtest::WriteFile(folder / "Show.vx", show);
    const fs::path shots = run.Folder().Path() / "shots";
    EXPECT_TRUE(run.Run({"-headless", "-frames", "90", "-LogFrameBudget", "-project", (folder / "Show.vx").string(),
                         "-screenshot", shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    result.out = run.Out() + run.Err();
    if (fs::exists(shots))
        for (const auto& entry : fs::directory_iterator(shots))
            result.pictures[entry.path().filename().string()] = vxtest::LoadPng(entry.path());
    return result;
}

bool HasPass(const std::string& out, const std::string& name)
{
    return out.find("Frame budget pass: " + name) != std::string::npos;
}

// The pixels a frame of the named pass drew on average over the run ("| N pixels |"); -1
// without the pass.
double PassPixels(const std::string& out, const std::string& name)
{
    const size_t at = out.find("Frame budget pass: " + name + " |");
    if (at == std::string::npos) return -1.0;
    const size_t end = out.find(" pixels", at);
    const size_t start = out.rfind("| ", end);
    return std::atof(out.c_str() + start + 2);
}
}  // namespace

TEST(PassElisionRun, AHandedOnPictureIsThePictureEveryPassDraws)
{
    vxtest::ProgramRun clips;
    vxtest::H264ClipOptions h264;
    h264.width = kPassElisionWidth;
    h264.height = kPassElisionHeight;
    h264.fps = 60;
    h264.frames = 120;
    h264.pattern = "smptebars";
    h264.lossless = true;
    vxtest::HapClipOptions hap;
    hap.width = kPassElisionWidth;
    hap.height = kPassElisionHeight;
    hap.fps = 60;
    hap.frames = 120;
    hap.pattern = "smptebars";
    struct Case
    {
        const char* what;
        std::string show;
    };
    const Case cases[] = {
        {"still pattern", Show(vxtest::CheckerboardNode(2, kPassElisionWidth, kPassElisionHeight, 4, 3, "SourceOutputAaaa"))},
        {"H.264 clip", Show(VideoSource(vxtest::MakeH264Clip(clips.Folder().Path(), "bars", h264)))},
        {"HAP clip", Show(VideoSource(vxtest::MakeHapClip(clips.Folder().Path(), "bars", hap)))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vxtest::ProgramRun elided, drawn;
        const ShowRun kept = RunShow(elided, c.show, false);
        const ShowRun whole = RunShow(drawn, c.show, true);
        // Drawn every pass, both passes run; handed on, neither does.
        EXPECT_TRUE(HasPass(whole.out, "Render texture node 3")) << whole.out;
        EXPECT_TRUE(HasPass(whole.out, "Canvas \"Pattern\"")) << whole.out;
        EXPECT_FALSE(HasPass(kept.out, "Render texture node 3")) << kept.out;
        EXPECT_FALSE(HasPass(kept.out, "Canvas \"Pattern\"")) << kept.out;
        // The output shows the opaque picture whole at its own size: it draws no pixel of it.
        EXPECT_GT(PassPixels(whole.out, "Output \"Main\""), 0.0) << whole.out;
        EXPECT_EQ(PassPixels(kept.out, "Output \"Main\""), 0.0) << kept.out;

        // The canvas and the output window, the same pixel for pixel. (The main window shows
        // the playing timeline's time, which differs between any two runs.)
        ASSERT_EQ(kept.pictures.size(), whole.pictures.size());
        ASSERT_TRUE(kept.pictures.count("Pattern.png")) << "no picture of the canvas";
        ASSERT_GE(kept.pictures.size(), 3u);  // the main window, the output window, the canvas
        for (const auto& [name, picture] : kept.pictures)
        {
            if (name == "window_0.png") continue;
            SCOPED_TRACE(name);
            ASSERT_TRUE(whole.pictures.count(name));
            const vxtest::PngImage& other = whole.pictures.at(name);
            ASSERT_TRUE(picture.pixels && other.pixels);
            ASSERT_EQ(picture.width, other.width);
            ASSERT_EQ(picture.height, other.height);
            int differing = 0, lit = 0;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x)
                {
                    differing += std::memcmp(picture.At(x, y), other.At(x, y), 4) != 0;
                    lit += picture.At(x, y)[0] + picture.At(x, y)[1] + picture.At(x, y)[2] > 60;
                }
            EXPECT_EQ(differing, 0);
            // Not a black picture compared with another: the pattern or the bars show.
            EXPECT_GT(lit, picture.width * picture.height / 4);
        }
    }
}
