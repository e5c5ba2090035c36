// The Play video node's playback statistics: the three histories and the player's frame
// difference, the miss level over its second, the overlay header from the asset's probe, the
// "Stats" settings drawn in real Dear ImGui frames (the overlay box as one undo step) and the
// counters the performance table resets.
#include "MediaNodeTestKit.h"

#include "core/object/UndoController.h"
#include "core/util/Timecode.h"
#include "timeline/editor/TimelineToolWindows.h"
#include "ui/DrawingHelpers.h"
#include "ui/UiStyle.h"
#include "ui/StatsOverlay.h"
#include "ui/UiTestKit.h"

#include <backends/imgui_impl_opengl3.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

using namespace mediatest;
namespace fs = std::filesystem;

namespace
{
constexpr int64_t kStatsMs = 1000000;  // nanoseconds

class VideoNodeStatsTest : public MediaNodeTest
{
protected:
    void SetUp() override
    {
        MediaNodeTest::SetUp();
        SetProjectTimecodeRate(25.0f);
    }
    void TearDown() override
    {
        SetProjectTimecodeRate(60.0f);
        MediaNodeTest::TearDown();
    }
    VVideoPlayerNode* Node()
    {
        layertest::TestTimeline* timeline = MakeTimeline();
        return MakePlayingLayer(timeline, 0.0f, 20.0f);
    }
};
}  // namespace

TEST_F(VideoNodeStatsTest, AMissLightsTheLevelWhichFallsToZeroOverOneSecond)
{
    VVideoPlayerNode* node = Node();
    ASSERT_NE(node, nullptr);
    const int64_t t0 = 5000 * kStatsMs;
    node->RecordPlayedFrame(0, t0 - 100 * kStatsMs);
    node->UpdateMissIndicator(t0 - 100 * kStatsMs);
    EXPECT_EQ(node->missLevel, 0.0f);
    node->RecordPlayedFrame(3, t0);
    EXPECT_EQ(node->missedHistory, (std::vector<float>{0.0f, 3.0f}));
    const struct
    {
        int64_t afterMs;
        float level;
        bool flash;
    } steps[] = {{0, 1.0f, true}, {400, 0.6f, true}, {999, 0.001f, true}, {1000, 0.0f, false}, {1600, 0.0f, false}};
    for (const auto& s : steps)
    {
        node->UpdateMissIndicator(t0 + s.afterMs * kStatsMs);
        EXPECT_NEAR(node->missLevel, s.level, 1e-5) << s.afterMs << " ms";
        EXPECT_EQ(node->missFlash, s.flash) << s.afterMs << " ms";
    }
    // The performance table shows the level, not a count of its own draws.
    node->RecordPlayedFrame(1, t0 + 2000 * kStatsMs);
    node->UpdateMissIndicator(t0 + 2250 * kStatsMs);
    node->Player().IsOpen = true;
    VideoPlaybackStats stats;
    node->GetPlaybackStats(stats);
    node->GetPlaybackStats(stats);
    EXPECT_NEAR(stats.missHighlight, 0.75f, 1e-5);
    node->Player().IsOpen = false;
}

TEST_F(VideoNodeStatsTest, FrameDiffIsHowLongThePreviousPictureStayedOnShow)
{
    VVideoPlayerNode* node = Node();
    ASSERT_NE(node, nullptr);
    VideoPlayer& player = node->Player();
    player.FrameTimeUs = 0;
    // 25/1: a new picture on the third played frame after the last, then on the next one.
    const int64_t times[] = {0, 0, 40000, 80000, 80000};
    for (int64_t t : times)
    {
        player.FrameTimeUs = t;
        node->RecordPlayedFrame(0, 0);
    }
    EXPECT_EQ(node->newFrameTimeHistory, (std::vector<float>{0.0f, 0.0f, 120.0f, 40.0f, 40.0f}));
    EXPECT_FLOAT_EQ(player.FrameDiffMs, 40.0f);
    EXPECT_EQ(node->framesSinceNew, 1);

    // Each history keeps its last 120 samples.
    for (int i = 0; i < 130; ++i) node->RecordPlayedFrame(i % 4, 0);
    ASSERT_EQ(node->missedHistory.size(), 120u);
    EXPECT_EQ(node->missedHistory.front(), 2.0f);  // sample 10 of the 130
    EXPECT_EQ(node->missedHistory.back(), 1.0f);
    EXPECT_EQ(node->newFrameTimeHistory.size(), 120u);
}

TEST_F(VideoNodeStatsTest, TheAlphaHistoryRecordsOnlyWhileBlendingMovingContent)
{
    VVideoPlayerNode* node = Node();
    ASSERT_NE(node, nullptr);
    VideoPlayer& player = node->Player();
    const struct
    {
        bool blending;
        int kind;
        float factor;
        size_t samples;
        float last;
    } steps[] = {
        {false, PlayerContent_Video, 0.5f, 0, 0.0f},        {true, PlayerContent_Video, 0.5f, 1, 0.5f},
        {true, PlayerContent_Video, 0.0004f, 2, 0.0f},      {true, PlayerContent_Video, -1.0f, 2, 0.0f},
        {true, PlayerContent_StillImage, 0.7f, 2, 0.0f},    {true, PlayerContent_ImageSequence, 0.25f, 3, 0.25f},
    };
    for (const auto& s : steps)
    {
        node->frameBlendingFlag = s.blending;
        player.Kind = s.kind;
        player.BlendFactor = s.factor;
        node->RecordPlayedFrame(0, 0);
        ASSERT_EQ(node->alphaHistory.size(), s.samples) << s.factor;
        if (s.samples)
        {
            EXPECT_FLOAT_EQ(node->alphaHistory.back(), s.last);
        }
    }
    player.Kind = PlayerContent_Video;
}

TEST_F(VideoNodeStatsTest, TheOverlayHeaderNamesTheAssetAndAPathKeepsIt)
{
    vxtest::H264ClipOptions options;
    options.width = 64;
    options.height = 48;
    options.frames = 20;
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", options);
    const fs::path other = vxtest::MakeH264Clip(clips.Path(), "other", options);
    VVideoPlayerNode* node = Node();
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    VXGraphicsAsset* asset = LoadedVideoAsset(7101, clip);
    asset->info.fileName = "clip.mp4";
    asset->info.codec = "h264";
    asset->info.frameRate = 25.0f;
    asset->info.width = 64;
    asset->info.height = 48;
    node->assetPin->reference.SetSilently(asset);
    for (int i = 0; i < 3 && !node->Player().IsOpen; ++i) Frame({layer});
    ASSERT_TRUE(node->Player().IsOpen) << log.Text();
    const std::string header = "Asset: clip.mp4\nCodec: h264@25.00FPS\nResolution: 64 x 48px";
    EXPECT_EQ(node->Player().OverlayHeader, header);
    EXPECT_EQ(node->Player().StatusOverlayTexts().first.rfind(header, 0), 0u);

    // Content from the Path input keeps the header of the asset before it.
    node->assetPin->reference.SetSilently(nullptr);
    node->pathPin->value.SetSilently(other.string());
    for (int i = 0; i < 6 && node->Player().Input == nullptr; ++i) Frame({layer});
    for (int i = 0; i < 4; ++i) Frame({layer});
    ASSERT_TRUE(node->Player().IsOpen) << log.Text();
    EXPECT_NE(node->contentName.find("other.mp4"), std::string::npos) << node->contentName;
    EXPECT_EQ(node->Player().OverlayHeader, header);
    for (VLayer* l : layers) RemoveObject(l);
    layers.clear();
    RemoveObject(asset);
}

TEST_F(VideoNodeStatsTest, ResetCountersClearsTheTotalThePlayerIsGivenEachFrame)
{
    VVideoPlayerNode* node = Node();
    ASSERT_NE(node, nullptr);
    node->missedTotal = 9;
    node->missLevel = 0.8f;
    node->missFlash = true;
    node->OnFrameEnd();
    EXPECT_EQ(node->Player().Missed, 9);
    node->ResetPlaybackCounters();
    node->OnFrameEnd();
    EXPECT_EQ(node->Player().Missed, 0);
    EXPECT_EQ(node->missedPin->value, 0);
    node->UpdateMissIndicator(VVideoPlayerNode::MonotonicNowNs());
    EXPECT_EQ(node->missLevel, 0.0f);
}

namespace
{
class VideoNodeSettingsTest : public VideoNodeStatsTest
{
protected:
    void SetUp() override
    {
        VideoNodeStatsTest::SetUp();
        imgui = CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    }
    void TearDown() override
    {
        ImGui::DestroyContext(imgui);
        VideoNodeStatsTest::TearDown();
    }
    // One frame of the settings panel; the text it drew.
    std::string Draw(VVideoPlayerNode& node, ImVec2 mouse = ImVec2(-100, -100), bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        return DrawnWindowText("Settings", ImVec2(400, 600), [&] { node.DrawSettings(); });
    }
    // Where the overlay box sits: under the section title, as the panel lays it out.
    ImVec2 CheckboxCentre()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 600));
        ImGui::Begin("Settings");
        SeparatorWithText("Stats");
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::End();
        ImGui::Render();
        const float box = ImGui::GetFrameHeight();
        return ImVec2(at.x + box / 2, at.y + box / 2);
    }
    ImGuiContext* imgui = nullptr;
};
}  // namespace

TEST_F(VideoNodeSettingsTest, StatsShowTheOverlayBoxAndThePlotRangesAndTheBoxIsOneUndoStep)
{
    VVideoPlayerNode* node = Node();
    ASSERT_NE(node, nullptr);
    std::string text = Draw(*node);
    EXPECT_NE(text.find("Render overlay"), std::string::npos) << text;
    EXPECT_NE(text.find("Frames (0 - 28):"), std::string::npos) << text;  // the ring of 20, and 8
    EXPECT_NE(text.find("Times (0 - 160):"), std::string::npos) << text;  // four frames at 25/1
    EXPECT_NE(text.find("New frame time"), std::string::npos) << text;
    EXPECT_EQ(text.find("Derivatives"), std::string::npos) << text;
    node->frameBlendingFlag = true;
    for (int i = 0; i < 5; ++i) node->RecordPlayedFrame(0, 0);
    text = Draw(*node);
    EXPECT_NE(text.find("Derivatives (0.0 - 1.0)"), std::string::npos) << text;
    EXPECT_NE(text.find("Frameblending"), std::string::npos) << text;
    SetProjectTimecodeRate(60.0f);
    EXPECT_NE(Draw(*node).find("Times (0 - 66):"), std::string::npos);
    SetProjectTimecodeRate(25.0f);

    ASSERT_FALSE(node->RenderOverlay.Value());
    const size_t before = undo->History().size();
    const ImVec2 box = CheckboxCentre();
    Draw(*node, box, false);
    Draw(*node, box, true);
    Draw(*node, box, false);
    Draw(*node, box, false);
    EXPECT_TRUE(node->RenderOverlay.Value());
    EXPECT_EQ(undo->History().size(), before + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(node->RenderOverlay.Value());
}

TEST_F(VideoNodeStatsTest, PlayingAClipRecordsOneSampleOfEachHistoryPerPlayedFrame)
{
    vxtest::H264ClipOptions options;
    options.width = 64;
    options.height = 48;
    options.fps = 25;
    options.frames = 100;
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", options);
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    node->pathPin->value.SetSilently(clip.string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    double t = 0.0;
    // Until ten frames played and a new picture came after the first.
    while ((node->newFrameTimeHistory.size() < 10 || !(node->Player().FrameDiffMs > 0.0f)) &&
           std::chrono::steady_clock::now() < deadline)
    {
        timeline->playhead = t;
        FrameWithAfterTick({layer});
        t += 0.04;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(node->newFrameTimeHistory.size(), 10u) << log.Text();
    EXPECT_EQ(node->missedHistory.size(), node->newFrameTimeHistory.size());
    EXPECT_TRUE(node->alphaHistory.empty());
    // The last sample is the player's frame difference: whole frames at 25/1 (40 ms each).
    EXPECT_NEAR(std::remainder(node->Player().FrameDiffMs, 40.0f), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(node->Player().FrameDiffMs, node->newFrameTimeHistory.back());
    EXPECT_GT(node->Player().FrameDiffMs, 0.0f);
}

namespace
{
// Frames of the layers until each node shows its clip's picture for the wanted time.
bool FramesUntilAllShown(const std::vector<VVideoPlayerNode*>& nodes, const std::vector<VLayer*>& these,
                         const std::function<void(const std::vector<VLayer*>&)>& frame)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        std::vector<bool> wasOpen;
        for (VVideoPlayerNode* node : nodes) wasOpen.push_back(node->Player().IsOpen);
        frame(these);
        bool all = true;
        for (size_t i = 0; i < nodes.size(); ++i)
            all = all && wasOpen[i] && nodes[i]->StoredStatus() == VideoStatus_Ready && nodes[i]->texturePin->texture &&
                  nodes[i]->Player().IsNearTime(nodes[i]->wantedTime);
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
}

float ColourDistance(const texturetest::Rgba& a, const texturetest::Rgba& b)
{
    float d = 0.0f;
    for (int c = 0; c < 4; ++c) d = std::max(d, std::fabs(a[c] - b[c]));
    return d;
}
}  // namespace

// "Render overlay" lays the player's two status blocks over the top-left corner of the picture
// the Texture output hands on, with frame blending off and on; the rest of the picture is the
// clip's. Drawn by Dear ImGui's own GL back end through the overlay's second context, as the
// program draws it.
TEST_F(VideoNodeStatsTest, RenderOverlayLaysTheStatusBlocksOverThePicturesTopLeftCorner)
{
    // The editor's context with the GL back end, and the overlay's context on its fonts, drawn
    // through the editor's back end as the program's start-up binds it; all gone at the end.
    struct OverlayUi
    {
        ImGuiContext* editor = CreateHeadlessUiContext();
        bool started = ImGui_ImplOpenGL3_Init("#version 150");
        OverlayUi()
        {
            if (!started) return;
            ImGui_ImplOpenGL3_NewFrame();  // its programs and font texture, as the editor's first frame makes them
            CreateStatsOverlayContext(ImGui::GetIO().Fonts);
            SetStatsOverlayRenderer([context = editor](ImDrawData* data) {
                ImGuiContext* current = ImGui::GetCurrentContext();
                ImGui::SetCurrentContext(context);
                ImGui_ImplOpenGL3_RenderDrawData(data);
                ImGui::SetCurrentContext(current);
            });
        }
        ~OverlayUi()
        {
            SetStatsOverlayRenderer(nullptr);
            DestroyStatsOverlayContext();
            ImGui::SetCurrentContext(editor);
            if (started) ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext(editor);
        }
    } ui;
    ASSERT_TRUE(ui.started);

    vxtest::H264ClipOptions options;
    options.width = 480;
    options.height = 360;
    options.fps = 10;
    options.frames = 40;
    options.keyInterval = 10;
    options.pattern = "smptebars";  // the same picture in every frame
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "bars", options);
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* plain = MakePlayingLayer(timeline, 0.0f, 20.0f, 100);
    VVideoPlayerNode* shown = MakePlayingLayer(timeline, 0.0f, 20.0f, 101);
    ASSERT_TRUE(plain && shown);
    plain->pathPin->value.SetSilently(clip.string());
    shown->pathPin->value.SetSilently(clip.string());
    shown->RenderOverlay.SetSilently(true);
    const std::vector<VLayer*> these(layers.end() - 2, layers.end());
    auto frame = [this](const std::vector<VLayer*>& l) { FrameWithAfterTick(l); };

    for (bool blending : {false, true})
    {
        SCOPED_TRACE(blending ? "frame blending" : "no frame blending");
        shown->frameBlendingPin->value.SetSilently(blending);
        plain->frameBlendingPin->value.SetSilently(blending);
        timeline->playhead = blending ? 2.05 : 1.0;
        ASSERT_TRUE(FramesUntilAllShown({plain, shown}, these, frame)) << log.Text();
        if (blending)
        {
            // The blend pass draws the output anew: the overlay comes after it.
            timeline->playhead = 2.35;
            ASSERT_TRUE(FramesUntilAllShown({plain, shown}, these, frame)) << log.Text();
            ASSERT_TRUE(shown->Player().BlendEnabled);
        }
        const texturetest::Picture a = texturetest::ReadBack(*plain->texturePin->texture);
        const texturetest::Picture b = texturetest::ReadBack(*shown->texturePin->texture);
        ASSERT_EQ(a.width, 480);
        ASSERT_EQ(b.width, 480);
        ASSERT_EQ(b.height, 360);
        // The blocks' box covers the corner, opaque; beyond it the picture is the clip's.
        EXPECT_GT(ColourDistance(a.At(10, 10), b.At(10, 10)), 0.05f);
        EXPECT_NEAR(b.At(10, 10)[3], 1.0f, 1e-3f);
        EXPECT_LT(ColourDistance(a.At(470, 350), b.At(470, 350)), 0.02f);
        EXPECT_LT(ColourDistance(a.At(460, 60), b.At(460, 60)), 0.02f);
        // Text in the box: pixels stand out from the box's own colour.
        int text = 0;
        for (int y = 10; y < 120; ++y)
            for (int x = 10; x < 200; ++x)
                if (ColourDistance(b.At(x, y), b.At(10, 10)) > 0.3f) ++text;
        EXPECT_GT(text, 50);
        // The plain node's picture has no such box: its corner is the clip's first bar.
        EXPECT_LT(ColourDistance(a.At(10, 10), a.At(10, 120)), 0.02f);
    }
}
