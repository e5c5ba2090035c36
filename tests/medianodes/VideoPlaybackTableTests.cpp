// The "Video playback" table of the Performance window over a real Play video node playing an
// ffmpeg-made clip on a layer, in a real Dear ImGui frame: the node's row with its status, size
// and timecode, the summary line, and "Reset counters"; and the node body's picture.
#include "medianodes/MediaNodeTestKit.h"

#include "timeline/editor/TimelineToolWindows.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace mediatest;
namespace fs = std::filesystem;

namespace
{
class VideoPlaybackTableTest : public MediaNodeTest
{
protected:
    void SetUp() override
    {
        MediaNodeTest::SetUp();
        imgui = CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1600, 600);
    }
    void TearDown() override
    {
        ImGui::DestroyContext(imgui);
        MediaNodeTest::TearDown();
    }
    // Frames until the node shows its clip's picture at the wanted time (10 s at the most).
    bool FramesUntilShown(VVideoPlayerNode& node, VLayer* layer)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            const bool wasOpen = node.Player().IsOpen;
            FrameWithAfterTick({layer});
            if (wasOpen && node.StoredStatus() == VideoStatus_Ready && node.texturePin->texture &&
                node.Player().IsNearTime(node.wantedTime))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return false;
    }
    // A clip of 10 frames a second with a key frame every second.
    fs::path Clip(const std::string& name, int width, int height, int frames)
    {
        vxtest::H264ClipOptions options;
        options.width = width;
        options.height = height;
        options.fps = 10;
        options.frames = frames;
        options.keyInterval = 10;
        return vxtest::MakeH264Clip(clips.Path(), name, options);
    }
    // A layer of 20 s that plays the clip (the newest of `layers`), the playhead at `at`.
    VVideoPlayerNode* PlayClip(layertest::TestTimeline* timeline, const fs::path& clip, double at,
                               uint32_t layerId = 100)
    {
        VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f, layerId);
        if (!node) return nullptr;
        node->pathPin->value.SetSilently(clip.string());
        timeline->playhead = at;
        return node;
    }
    // The table over the layers, and the text it drew; `click` presses "Reset counters".
    std::string Table(const std::vector<VideoPlaybackLayer>& layers, bool click = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        std::string text;
        for (int pass = 0; pass < (click ? 3 : 1); ++pass)
        {
            io.MouseDown[0] = click && pass == 1;
            io.MousePos = click ? buttonCentre : ImVec2(-100, -100);
            text = DrawnWindowText("Performance", ImVec2(1600, 600), [&] { DrawVideoPlaybackTable(layers); });
        }
        return text;
    }

    ImGuiContext* imgui = nullptr;
    // "Reset counters" sits under the summary line at the top of the window.
    ImVec2 buttonCentre{400, 56};
};

TEST_F(VideoPlaybackTableTest, APlayingClipHasItsRowAndTheSummaryCountsIt)
{
    const fs::path clip = Clip("clip", 64, 48, 50);
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = PlayClip(timeline, clip, 1.0);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    layer->Name.SetText("Intro video");

    // Before anything loaded the row shows names and update time only.
    std::string text = Table({{"Main", layer}});
    EXPECT_NE(text.find("Video playback nodes: 1, playing: 0"), std::string::npos) << text;
    EXPECT_NE(text.find("Main"), std::string::npos) << text;
    EXPECT_NE(text.find("Intro video"), std::string::npos) << text;
    EXPECT_EQ(text.find("64 x 48"), std::string::npos) << text;

    ASSERT_TRUE(FramesUntilShown(*node, layer)) << log.Text();
    ASSERT_TRUE(node->Player().IsOpen) << log.Text();
    text = Table({{"Main", layer}});
    EXPECT_NE(text.find("64 x 48"), std::string::npos) << text;
    EXPECT_NE(text.find("clip.mp4"), std::string::npos) << text;
    EXPECT_NE(text.find("(resolution: 0.00 x 4K)"), std::string::npos) << text;  // 64 x 48 is a tiny share of 4K
    // The playhead at 1 s shows frame 10 of the 10 fps clip.
    EXPECT_NE(text.find("00:00:01:00 (0010)"), std::string::npos) << text;

    // Missed frames show until "Reset counters" clears them in the same frame.
    node->Player().Missed = 7;
    text = Table({{"Main", layer}});
    EXPECT_NE(text.find("| 7 |"), std::string::npos) << text;
    Table({{"Main", layer}}, true);
    EXPECT_EQ(node->Player().Missed, 0);
}

// The summary's share of 4K counts the pictures of playing nodes only: a loaded clip whose
// timeline stopped is still listed with its size but adds no pixels.
TEST_F(VideoPlaybackTableTest, TheShareOfFourKCountsOnlyPlayingNodes)
{
    const fs::path clip = Clip("quarter", 960, 540, 30);
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = PlayClip(timeline, clip, 1.0);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    ASSERT_TRUE(FramesUntilShown(*node, layer)) << log.Text();

    std::string text = Table({{"Main", layer}});
    EXPECT_NE(text.find("960 x 540"), std::string::npos) << text;
    EXPECT_NE(text.find("Video playback nodes: 1, playing: 1 (resolution: 0.06 x 4K)"), std::string::npos) << text;

    // Stopped: still listed with its picture, no longer in the share.
    timeline->playState = TimelinePlay_Stop;
    FrameWithAfterTick({layer});
    text = Table({{"Main", layer}});
    EXPECT_NE(text.find("960 x 540"), std::string::npos) << text;
    EXPECT_NE(text.find("Video playback nodes: 1, playing: 0 (resolution: 0.00 x 4K)"), std::string::npos) << text;
}
} // namespace

namespace
{
// Zeroes the second half of the payload of every top-level "mdat" box: the clip opens and its
// first pictures play, but none decodes from its later part.
void BlankLaterMediaData(const fs::path& clip)
{
    std::fstream file(clip, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = static_cast<int64_t>(fs::file_size(clip));
    int64_t at = 0;
    while (at + 8 <= size)
    {
        unsigned char head[8];
        file.seekg(at);
        file.read(reinterpret_cast<char*>(head), 8);
        const int64_t boxSize = (int64_t(head[0]) << 24) | (int64_t(head[1]) << 16) | (int64_t(head[2]) << 8) | head[3];
        if (boxSize < 8) break;
        if (std::string(reinterpret_cast<char*>(head) + 4, 4) == "mdat")
        {
            const int64_t half = (boxSize - 8) / 2;
            const std::string zeros(static_cast<size_t>(boxSize - 8 - half), '\0');
            file.seekp(at + 8 + half);
            file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        }
        at += boxSize;
    }
}
} // namespace

// The row tells what the node's outputs tell: its Status output (a clip that gives no picture
// reads "No frames", not the "Loaded" of its opening), and as playing only a node whose player
// plays (one nothing pulls is parked, and neither counts nor adds to the share of 4K).
TEST_F(VideoPlaybackTableTest, TheRowShowsTheStatusOutputAndCountsOnlyPlayersThatPlay)
{
    const fs::path clip = Clip("clip", 64, 48, 30);
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = PlayClip(timeline, clip, 1.0);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    ASSERT_TRUE(FramesUntilShown(*node, layer)) << log.Text();
    std::string text = Table({{"Main", layer}});
    EXPECT_NE(text.find("Video playback nodes: 1, playing: 1"), std::string::npos) << text;

    // A frame in which nothing pulled the node: its player is parked.
    node->ranThisFrame = false;
    node->OnFrameEnd();
    ASSERT_NE(node->Player().PlayState, PlayerPlay_Playing);
    text = Table({{"Main", layer}});
    EXPECT_NE(text.find("Video playback nodes: 1, playing: 0 (resolution: 0.00 x 4K)"), std::string::npos) << text;

    // A clip whose later part holds no decodable picture: played there, its ring runs dry.
    const fs::path broken = Clip("broken", 64, 48, 30);
    BlankLaterMediaData(broken);
    VVideoPlayerNode* starved = PlayClip(timeline, broken, 0.2, 101);
    ASSERT_NE(starved, nullptr);
    VLayer* starvedLayer = layers.back();
    ASSERT_TRUE(FramesUntilShown(*starved, starvedLayer)) << log.Text();
    timeline->playhead = 2.5;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline && starved->statusPin->value != VideoStatus_NoFrames)
    {
        FrameWithAfterTick({starvedLayer});
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    ASSERT_TRUE(starved->Player().IsOpen) << log.Text();
    ASSERT_EQ(starved->statusPin->value, VideoStatus_NoFrames) << log.Text();
    ASSERT_NE(starved->StoredStatus(), VideoStatus_NoFrames);
    text = Table({{"Main", starvedLayer}});
    EXPECT_NE(text.find("No frames"), std::string::npos) << text;
}

namespace
{
// Whether drawing the node's body in a real Dear ImGui frame drew its Texture output's picture.
bool BodyShowsPicture(VVideoPlayerNode& node)
{
    const NodeTextureRef picture = node.texturePin->texture ? node.texturePin->texture : node.GetPreviewTexture();
    if (!picture) return false;
    const auto id = (ImTextureID)(uintptr_t)picture->GetId();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 400));
    ImGui::Begin("Node body");
    node.contentWidth = 200.0f;
    node.DrawNodeUi();
    ImGui::End();
    ImGui::Render();
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer)
            if (!cmd.UserCallback && cmd.TextureId == id) return true;
    return false;
}
} // namespace

// The body's picture is the Texture output's: shown while the node ran this frame with its
// preview on and its Texture output wired, and not for a parked node whose output is empty.
TEST_F(VideoPlaybackTableTest, TheNodeBodyShowsThePictureOfARunNodeWithAWiredTextureOutput)
{
    const fs::path clip = Clip("clip", 64, 48, 30);
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = PlayClip(timeline, clip, 1.0);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    ASSERT_TRUE(FramesUntilShown(*node, layer)) << log.Text();

    node->preview = true;
    EXPECT_TRUE(BodyShowsPicture(*node));
    node->preview = false;
    EXPECT_FALSE(BodyShowsPicture(*node)) << "preview off";
    node->preview = true;

    // A frame in which nothing pulled the node: the output is empty and the body shows nothing.
    node->ranThisFrame = false;
    node->OnFrameEnd();
    ASSERT_EQ(node->texturePin->texture, nullptr);
    EXPECT_FALSE(BodyShowsPicture(*node)) << "parked";

    // Pulled again, but with the Texture output unwired.
    FrameWithAfterTick({layer});
    ASSERT_TRUE(FramesUntilShown(*node, layer)) << log.Text();
    EXPECT_TRUE(BodyShowsPicture(*node));
    node->RemoveConnectionOfPin(node->texturePin);
    ASSERT_FALSE(node->texturePin->IsConnected());
    EXPECT_FALSE(BodyShowsPicture(*node)) << "unwired";
}
