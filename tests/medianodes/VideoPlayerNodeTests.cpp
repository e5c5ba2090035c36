// The Play video node on real ffmpeg-made clips in a layer of a small timeline, headless: its
// pins and data, the status sequence of a load, the frame it shows for the layer's time and for
// looped times, sources that are missing, of the wrong kind or broken (and fixed again), the
// purge of reloading assets, the pre-buffering hold and the after-tick parking of a node that
// nothing pulls.
#include "MediaNodeTestKit.h"

#include "assets/AssetKinds.h"
#include "assets/AssetsRegistration.h"
#include "medianodes/VideoNodeIndex.h"
#include "assets/library/AssetContentHooks.h"
#include "core/util/JsonWriter.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "assets/playback/decoding/VideoDecoder.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentAreaWindowEditor.h"
#include "stage/outputs/OutputsRegistration.h"
#include "support/TestMedia.h"
#include "texnodes/ChannelMixerNodes.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditor.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/PanelTestKit.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"

#include <rapidjson/document.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <thread>

using namespace mediatest;
namespace fs = std::filesystem;

namespace
{
// 64 x 48 testsrc2 at 10 frames per second for 10 seconds.
vxtest::H264ClipOptions SmallClip()
{
    vxtest::H264ClipOptions options;
    options.width = 64;
    options.height = 48;
    options.fps = 10;
    options.frames = 100;
    options.keyInterval = 10;
    return options;
}

int32_t Status(const VVideoPlayerNode& node) { return node.statusPin ? node.statusPin->value : -1; }

void SetPath(VVideoPlayerNode& node, const fs::path& path) { node.pathPin->value.SetSilently(path.string()); }

// Runs frames, a few milliseconds apart as a show's frames are, until the node shows the frame
// of the wanted time (the decoder thread works beside the test); false after ten seconds.
template <class FrameFn>
bool FramesUntilReady(VVideoPlayerNode& node, FrameFn frame)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        // The frame that opens the content has not worked out the wanted time yet.
        const bool wasOpen = node.Player().IsOpen;
        frame();
        if (wasOpen && Status(node) == VideoStatus_Ready && node.texturePin->texture &&
            node.Player().IsNearTime(node.wantedTime))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
}
}  // namespace

TEST_F(MediaNodeTest, ANewPlayVideoNodeHasItsPinsFlagsAndProperty)
{
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 10.0f);
    auto* node = AddNode<VVideoPlayerNode>(layer, kPlayVideoNodeType);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->legacyBuild);
    EXPECT_EQ(node->nodeFlags & (NodeFlag_BypassIcon | NodeFlag_PreviewIcon), NodeFlag_BypassIcon | NodeFlag_PreviewIcon);

    const std::pair<const char*, int32_t> inputs[] = {
        {"Asset", PinDataType_Asset},         {"Path", PinDataType_String},        {"Begin at", PinDataType_Float},
        {"End at", PinDataType_Float},        {"Loop", PinDataType_Boolean},       {"Loop in", PinDataType_Float},
        {"Loop out", PinDataType_Float},      {"Volume", PinDataType_Float},       {"Play mode", PinDataType_Integer},
        {"Timecode", PinDataType_Float},      {"Speed multiplier", PinDataType_Float},
        {"Hold last frame", PinDataType_Boolean}, {"Frame blending", PinDataType_Boolean},
        {"Audio output", PinDataType_Device},
    };
    ASSERT_EQ(node->inputs.size(), std::size(inputs));
    for (size_t i = 0; i < std::size(inputs); ++i)
    {
        EXPECT_EQ(node->inputs[i]->name, inputs[i].first);
        EXPECT_EQ(node->inputs[i]->DataTypeId(), inputs[i].second) << inputs[i].first;
    }
    const std::pair<const char*, int32_t> outputs[] = {
        {"Texture", PinDataType_Texture}, {"Duration", PinDataType_Timecode}, {"Time", PinDataType_Timecode},
        {"Frame nr", PinDataType_Integer}, {"Status", PinDataType_Integer},    {"Buffer", PinDataType_Integer},
        {"Missed", PinDataType_Integer},
    };
    ASSERT_EQ(node->outputs.size(), std::size(outputs));
    for (size_t i = 0; i < std::size(outputs); ++i)
    {
        EXPECT_EQ(node->outputs[i]->name, outputs[i].first);
        EXPECT_EQ(node->outputs[i]->DataTypeId(), outputs[i].second) << outputs[i].first;
    }

    // Values and settings of the inputs.
    EXPECT_EQ(node->assetPin->filter, 2);
    EXPECT_FLOAT_EQ(*node->beginAtPin->value.ValuePtr(), -1.0f);
    EXPECT_TRUE(node->loopPin->GetValue());
    EXPECT_FLOAT_EQ(*node->volumePin->value.ValuePtr(), 0.5f);
    EXPECT_FLOAT_EQ(node->volumePin->minimum.Value(), 0.01f);
    EXPECT_FLOAT_EQ(node->volumePin->maximum.Value(), 1.0f);
    EXPECT_EQ(node->playModePin->Enumerator(), 13);
    EXPECT_STREQ(node->playModePin->LabelOf(2), "Free run & restart");
    EXPECT_FLOAT_EQ(node->speedPin->maximum.Value(), 10.0f);
    EXPECT_FALSE(node->holdLastFramePin->GetValue());
    EXPECT_EQ(node->audioOutputPin->acceptedDeviceTypes, std::vector<int32_t>{kAudioSenderDeviceType});
    EXPECT_EQ(node->statusPin->enumerator, 14);
    EXPECT_EQ(node->frameNrPin->value, -1);
    EXPECT_NE(std::find(node->Properties.begin(), node->Properties.end(), &node->RenderOverlay), node->Properties.end());
    EXPECT_EQ(node->RenderOverlay.PropertyId, static_cast<uint32_t>(kRenderOverlayPropertyId));
}

TEST_F(MediaNodeTest, DataCarriesTheOverlayFlagAndOlderKeys)
{
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 10.0f);
    auto* node = AddNode<VVideoPlayerNode>(layer, kPlayVideoNodeType);
    auto* other = AddNode<VVideoPlayerNode>(layer, kPlayVideoNodeType);
    ASSERT_TRUE(node && other);
    node->RenderOverlay.SetSilently(true);
    std::string text;
    {
        JsonWriter w(text, JsonWriter::CompactStyle());
        node->WriteData(w);
    }
    EXPECT_EQ(text, R"({"RenderOverlay":true})");

    // "Parent" of older projects names the audio device (another node here: a pin for devices
    // does not take it); "FrameBlending" sets the input.
    rapidjson::Document data;
    const std::string older = R"({"RenderOverlay": true, "Parent": )" + std::to_string(other->VXId()) +
                              R"(, "FrameBlending": true})";
    data.Parse(older.c_str());
    auto* fresh = AddNode<VVideoPlayerNode>(layer, kPlayVideoNodeType);
    fresh->ReadData(data);
    EXPECT_TRUE(fresh->RenderOverlay.Value());
    EXPECT_EQ(fresh->audioOutputPin->reference.Value(), nullptr);
    EXPECT_TRUE(fresh->frameBlendingPin->GetValue());
    EXPECT_TRUE(*fresh->frameBlendingPin->defaultValue.ValuePtr());
}

TEST_F(MediaNodeTest, AClipLoadsAndShowsTheFrameForTheLayerTime)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    SetPath(*node, clip);
    timeline->playhead = 2.5;

    FrameWithAfterTick({layer});
    EXPECT_EQ(Status(*node), VideoStatus_NotLoaded);  // the source just showed up
    EXPECT_FALSE(node->Player().IsOpen);
    FrameWithAfterTick({layer});
    ASSERT_TRUE(node->Player().IsOpen) << log.Text();
    EXPECT_TRUE(log.Contains("Loading content")) << log.Text();
    EXPECT_TRUE(log.Contains("Content loaded")) << log.Text();
    EXPECT_EQ(node->contentName.rfind("clip.mp4 (64x48@10FPS", 0), 0u) << node->contentName;
    EXPECT_EQ(node->durationPin->value.seconds, 10);

    ASSERT_TRUE(FramesUntilReady(*node, [&] { FrameWithAfterTick({layer}); }))
        << "status " << Status(*node) << " wanted " << node->wantedTime << " frame " << node->Player().FrameTimeUs
        << " play " << node->Player().PlayState << " should " << node->shouldPlay << " tex " << (node->texturePin->texture != nullptr) << "\n" << log.Text();
    EXPECT_TRUE(log.Contains("Frame ready"));
    EXPECT_NEAR(node->wantedTime, 2.5, 1e-6);
    EXPECT_EQ(node->frameNrPin->value, 25);
    EXPECT_EQ(node->timePin->value.seconds, 2);

    const std::vector<uint8_t> reference = vxtest::ReferenceFrameRgb24(clip, 25, 64, 48);
    // The picture follows the frame's time within a second (a loaded machine may draw a frame
    // later than the decoder hands its time over).
    texturetest::Picture shown = texturetest::ReadBack(*node->texturePin->texture);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (MeanDifference(shown, reference, 64, 48) >= 8.0 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        FrameWithAfterTick({layer});
        shown = texturetest::ReadBack(*node->texturePin->texture);
    }
    EXPECT_LT(MeanDifference(shown, reference, 64, 48), 8.0) << "frame " << node->Player().FrameTimeUs;
    // A neighbouring frame differs clearly, so the comparison tells frames apart.
    const std::vector<uint8_t> other = vxtest::ReferenceFrameRgb24(clip, 40, 64, 48);
    EXPECT_GT(MeanDifference(shown, other, 64, 48), MeanDifference(shown, reference, 64, 48));
}

// A blend framebuffer the GPU refused (slot 0 here, its partner made) leaves frame blending on
// with each frame drawn straight into the output; the node does not switch blending off and on
// again every frame, making both framebuffers anew each time.
TEST_F(MediaNodeTest, ARefusedBlendSlotKeepsTheBlendStateFromFrameToFrame)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    SetPath(*node, clip);
    node->frameBlendingPin->value.SetSilently(true);
    timeline->playhead = 2.5;
    ASSERT_TRUE(FramesUntilReady(*node, [&] { FrameWithAfterTick({layer}); })) << log.Text();
    VideoPlayer& player = node->Player();
    ASSERT_TRUE(player.BlendEnabled);
    ASSERT_TRUE(player.BlendSlots[0].fbo && player.BlendSlots[1].fbo);

    player.BlendSlots[0].fbo.reset();  // as a refused framebuffer leaves its slot
    for (int i = 0; i < 3; ++i)
    {
        timeline->playhead += 0.1;
        FrameWithAfterTick({layer});
        EXPECT_TRUE(player.BlendEnabled) << i;
        EXPECT_FALSE(player.BlendSlots[0].fbo) << i;  // not asked for again
        EXPECT_TRUE(player.BlendSlots[1].fbo) << i;
    }
    ASSERT_NE(node->texturePin->texture, nullptr);

    // Switching blending off and on again asks the GPU anew.
    node->frameBlendingPin->value.SetSilently(false);
    FrameWithAfterTick({layer});
    EXPECT_FALSE(player.BlendEnabled);
    node->frameBlendingPin->value.SetSilently(true);
    FrameWithAfterTick({layer});
    EXPECT_TRUE(player.BlendEnabled);
    EXPECT_TRUE(player.BlendSlots[0].fbo && player.BlendSlots[1].fbo);
}

TEST_F(MediaNodeTest, LoopPointsFoldTheLayerTimeBackIntoTheLoop)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 30.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    SetPath(*node, clip);
    node->loopInPin->value.SetSilently(2.0f);
    node->loopOutPin->value.SetSilently(8.0f);
    timeline->playhead = 9.0;
    ASSERT_TRUE(FramesUntilReady(*node, [&] { FrameWithAfterTick({layer}); })) << log.Text();
    EXPECT_FLOAT_EQ(node->range.playStart, 2.0f);
    EXPECT_FLOAT_EQ(node->range.playEnd, 8.0f);
    EXPECT_NEAR(node->wantedTime, 3.0, 1e-6);
    EXPECT_EQ(node->frameNrPin->value, 30);

    // Begin at past the end of the file falls back to the whole file.
    node->beginAtPin->value.SetSilently(12.0f);
    node->loopPin->value.SetSilently(false);
    FrameWithAfterTick({layer});
    EXPECT_FLOAT_EQ(node->range.begin, 0.0f);
    EXPECT_FLOAT_EQ(node->range.end, 10.0f);
    // Loop off past the end (the media time goes on from the last loop's anchor, 3 s at 9 s):
    // ended, and without Hold last frame the picture goes.
    timeline->playhead = 17.0;
    for (int i = 0; i < 3; ++i) FrameWithAfterTick({layer});
    EXPECT_TRUE(node->ended);
    EXPECT_EQ(node->texturePin->texture, nullptr);
    node->holdLastFramePin->value.SetSilently(true);
    FrameWithAfterTick({layer});
    EXPECT_NE(node->texturePin->texture, nullptr);
}

// A still image has no length, so every layer time lies at or past its end: with Loop off, or
// looping, it stays on show for the whole layer, as it does with Hold last frame.
TEST_F(MediaNodeTest, AStillImageStaysOnShowWithLoopOff)
{
    const fs::path still = clips.Path() / "still.png";
    vxtest::MakeTestStill(still);
    ASSERT_TRUE(fs::exists(still));
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    SetPath(*node, still);
    for (const bool loop : {true, false})
    {
        node->loopPin->value.SetSilently(loop);
        for (const double playhead : {0.0, 0.5, 7.0})
        {
            timeline->playhead = playhead;
            for (int i = 0; i < 3; ++i) FrameWithAfterTick({layer});
            ASSERT_TRUE(node->Player().IsOpen) << log.Text();
            EXPECT_FALSE(node->ended) << "loop " << loop << " at " << playhead;
            ASSERT_NE(node->texturePin->texture, nullptr) << "loop " << loop << " at " << playhead;
            const texturetest::Picture shown = texturetest::ReadBack(*node->texturePin->texture);
            EXPECT_EQ(shown.width, 64);
            EXPECT_GT(shown.At(2, 2)[3], 0.99) << "loop " << loop << " at " << playhead;
        }
    }
}

// A file whose container gives a start time but no length (an MPEG-4 elementary stream under a
// video's name) cannot be sought, as no time lies inside a length of 0: it is refused at open
// with the reason, not opened with its loop points at 0 and dropped after the load's wait for a
// first frame as failed without one. An MPEG-1 elementary stream gives a length guessed from the
// bitrate in its header, which for a variable rate is the largest one, so a clip of seconds
// claims a few milliseconds: it is refused alike, not played as a clip that ends after its first
// picture.
TEST_F(MediaNodeTest, AFileOfUnknownLengthIsRefusedAtOpenWithTheReason)
{
    const struct
    {
        const char* name;
        std::vector<std::string> encoding;
    } cases[] = {
        {"mpeg4.mp4", {"-c:v", "mpeg4", "-g", "10", "-f", "m4v"}},
        {"mpeg1.mp4", {"-c:v", "mpeg1video", "-g", "10", "-f", "mpeg1video"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path clip = clips.Path() / c.name;
        std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=duration=4:size=64x48:rate=25"};
        args.insert(args.end(), c.encoding.begin(), c.encoding.end());
        args.push_back(clip.string());
        ASSERT_TRUE(vxtest::RunFfmpeg(args));
        layertest::TestTimeline* timeline = MakeTimeline();
        VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f);
        ASSERT_NE(node, nullptr);
        VLayer* layer = layers.back();
        SetPath(*node, clip);
        timeline->playhead = 1.5;
        for (int i = 0; i < 3; ++i) FrameWithAfterTick({layer});
        EXPECT_TRUE(log.Contains("\"" + clip.string() + "\" has no frame times or duration")) << log.Text();
        EXPECT_FALSE(log.Contains("Content loaded")) << log.Text();
        EXPECT_FALSE(node->Player().IsOpen) << "open with a length of " << node->Player().DurationUs << " us";
        EXPECT_EQ(Status(*node), VideoStatus_FailedToLoad);
        EXPECT_EQ(node->texturePin->texture, nullptr);
    }
}

TEST_F(MediaNodeTest, ThePerformanceTableCountsThePassesThroughTheLoop)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 60.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    SetPath(*node, clip);
    node->loopInPin->value.SetSilently(2.0f);
    node->loopOutPin->value.SetSilently(8.0f);
    auto loops = [&] {
        VideoPlaybackStats stats;
        node->GetPlaybackStats(stats);
        return stats.loopCount;
    };
    // Starting at 9 s the 2..8 s loop has folded the time back once.
    timeline->playhead = 9.0;
    ASSERT_TRUE(FramesUntilReady(*node, [&] { FrameWithAfterTick({layer}); })) << log.Text();
    EXPECT_EQ(loops(), 1);
    // Playing on to 16 s passes loop out once more; to 29 s twice more (the media time stays
    // inside the loop all along).
    timeline->playhead = 16.0;
    FrameWithAfterTick({layer});
    EXPECT_EQ(loops(), 2);
    EXPECT_NEAR(node->wantedTime, 4.0, 1e-6);
    timeline->playhead = 29.0;
    FrameWithAfterTick({layer});
    EXPECT_EQ(loops(), 4);
    EXPECT_NEAR(node->wantedTime, 5.0, 1e-6);
}

TEST_F(MediaNodeTest, MissingFilesAndWrongKindsStayNotLoaded)
{
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();

    SetPath(*node, clips.Path() / "missing.mp4");
    for (int i = 0; i < 3; ++i) Frame({layer});
    EXPECT_EQ(Status(*node), VideoStatus_NotLoaded);
    EXPECT_FALSE(node->Player().IsOpen);
    EXPECT_FALSE(log.Contains("Loading content"));

    // A folder is not a file; the status ends the frame at "Not loaded" too.
    SetPath(*node, clips.Path());
    for (int i = 0; i < 3; ++i) Frame({layer});
    EXPECT_EQ(Status(*node), VideoStatus_NotLoaded);

    // Extensions are compared as written: capitals are not a video.
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    fs::copy_file(clip, clips.Path() / "clip.MOV");
    SetPath(*node, clips.Path() / "clip.MOV");
    for (int i = 0; i < 3; ++i) Frame({layer});
    EXPECT_TRUE(node->statusBits & NodeStatus_IncompatibleDataType);
    EXPECT_EQ(Status(*node), VideoStatus_NotLoaded);
    EXPECT_FALSE(node->Player().IsOpen);
}

TEST_F(MediaNodeTest, ABrokenFileFailsOnceAndAFixedSourceLoads)
{
    const fs::path broken = clips.Path() / "broken.mp4";
    {
        std::ofstream out(broken, std::ios::binary);
        for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919) & 0xff));
    }
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    SetPath(*node, broken);
    for (int i = 0; i < 6; ++i) FrameWithAfterTick({layer});
    EXPECT_EQ(Status(*node), VideoStatus_FailedToLoad);
    EXPECT_TRUE(node->statusBits & NodeStatus_ContentsLoadFailed);
    EXPECT_FALSE(node->Player().IsOpen);
    // No new open is tried while the source stays the same.
    EXPECT_EQ(CountOf(log.Text(), "Loading content"), 1) << log.Text();
    EXPECT_EQ(CountOf(log.Text(), ": Failed to load content"), 1) << log.Text();
    EXPECT_EQ(CountOf(log.Text(), "LastErrorCode"), 1) << log.Text();

    // A changed source is tried again.
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    SetPath(*node, clip);
    Frame({layer});
    EXPECT_FALSE(node->statusBits & NodeStatus_ContentsLoadFailed);
    EXPECT_EQ(Status(*node), VideoStatus_NotLoaded);
    ASSERT_TRUE(FramesUntilReady(*node, [&] { FrameWithAfterTick({layer}); })) << log.Text();
    EXPECT_TRUE(node->Player().IsOpen);
}

// An image-sequence asset plays as a sequence at the asset's rate: ten pictures at 10 fps last
// a second and the frame for half a second is the fifth. A rate chosen in the asset's details
// closes the sequence in that frame and opens it again at the new rate in the next one.
TEST_F(MediaNodeTest, AnImageSequenceAssetPlaysAtItsRateAndReopensWhenTheRateChanges)
{
    vxtest::MakeTestSequence(clips.Path() / "seq", "seq", 10, 10);
    auto* sequence = CreateObject<VXGraphicsAsset>(7011, clips.Path() / "seq" / "seq_0000.png", 10, 1);
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->GetSequenceFormat(), "seq_%04d.png");
    sequence->state = AssetState_Loaded;
    sequence->fileFound = 1;
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    node->assetPin->reference.SetSilently(sequence);
    timeline->playhead = 0.5;
    ASSERT_TRUE(FramesUntilReady(*node, [&] { FrameWithAfterTick({layer}); })) << log.Text();
    EXPECT_EQ(node->Player().Kind, PlayerContent_ImageSequence);
    EXPECT_EQ(node->durationPin->value.seconds, 1);
    EXPECT_EQ(node->frameNrPin->value, 5);

    sequence->ChooseFrameRatePreset(1);  // the second preset row
    const auto [num, den] = sequence->GetSequenceFrameRate();
    ASSERT_NE(std::make_pair(num, den), std::make_pair(10, 1));
    Frame({layer});
    EXPECT_FALSE(node->Player().IsOpen);  // closed in the frame of the change
    EXPECT_EQ(Status(*node), VideoStatus_NotLoaded);
    ASSERT_TRUE(FramesUntilReady(*node, [&] { FrameWithAfterTick({layer}); })) << log.Text();
    const double seconds = 10.0 * den / num;
    const timecodeHMSF& d = node->durationPin->value;
    const float rate = GetProjectTimecodeRate();
    EXPECT_NEAR(d.hours * 3600.0 + d.minutes * 60.0 + d.seconds + d.frames / rate, seconds, 1.5 / rate);
    EXPECT_EQ(node->frameNrPin->value, static_cast<int32_t>(std::floor(0.5 * num / den + 0.0001)));
}

// Content opened again while its layer plays, at a time that holds (the playhead stays at the
// start): the load already shows the frame for that time, and the next frame is not due, so
// the status says "Frame ready" from the frame that starts playback, not once time moves on.
TEST_F(MediaNodeTest, ContentReopenedWhileTheLayerPlaysIsReadyAtATimeThatHolds)
{
    const fs::path clipA = vxtest::MakeH264Clip(clips.Path(), "a", SmallClip());
    const fs::path clipB = vxtest::MakeH264Clip(clips.Path(), "b", SmallClip());
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    timeline->playhead = 0.0;
    for (const fs::path& clip : {clipA, clipB})
    {
        SetPath(*node, clip);
        Frame({layer});
        ASSERT_TRUE(FramesUntilReady(*node, [&] { FrameWithAfterTick({layer}); })) << clip << log.Text();
        EXPECT_EQ(node->frameNrPin->value, 0) << clip;
    }
    EXPECT_EQ(CountOf(log.Text(), "Content loaded"), 2) << log.Text();
}

TEST_F(MediaNodeTest, AReloadingAssetPurgesOnlyTheNodesThatPlayIt)
{
    const fs::path clipA = vxtest::MakeH264Clip(clips.Path(), "a", SmallClip());
    const fs::path clipB = vxtest::MakeH264Clip(clips.Path(), "b", SmallClip());
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* nodeA = MakePlayingLayer(timeline, 0.0f, 20.0f, 100);
    VVideoPlayerNode* nodeB = MakePlayingLayer(timeline, 0.0f, 20.0f, 200);
    ASSERT_TRUE(nodeA && nodeB);
    VXGraphicsAsset* assetA = LoadedVideoAsset(7001, clipA);
    VXGraphicsAsset* assetB = LoadedVideoAsset(7002, clipB);
    nodeA->assetPin->reference.SetSilently(assetA);
    nodeB->assetPin->reference.SetSilently(assetB);
    for (int i = 0; i < 3; ++i) Frame(layers);
    ASSERT_TRUE(nodeA->Player().IsOpen && nodeB->Player().IsOpen) << log.Text();

    log.Reset();
    auto& purge = GetAssetContentHooks().purgeReloadingContent;
    ASSERT_TRUE(purge);
    assetA->reloading = true;
    purge(*assetA);
    assetA->reloading = false;
    EXPECT_FALSE(nodeA->Player().IsOpen);
    EXPECT_TRUE(nodeB->Player().IsOpen);
    EXPECT_EQ(CountOf(log.Text(), "Content purged"), 1);
    EXPECT_EQ(nodeA->contentName, "(empty)");

    // Without the reload notice only a forced purge lets go.
    nodeB->PurgeContent(false);
    EXPECT_TRUE(nodeB->Player().IsOpen);
    nodeB->PurgeContent(true);
    EXPECT_FALSE(nodeB->Player().IsOpen);

    // The purged node opens its asset again in the following frames.
    for (int i = 0; i < 3; ++i) Frame(layers);
    EXPECT_TRUE(nodeA->Player().IsOpen);
    for (VLayer* layer : layers) RemoveObject(layer);
    layers.clear();
    RemoveObject(assetA);
    RemoveObject(assetB);
}

// The removal of the asset a node plays, with the asset pins bound as the start-up binds them
// (the pin hears of it first and lets go of the asset), is the node's own: it answers so and
// leaves the asset's index of playing nodes; another asset's removal is not its own.
TEST_F(MediaNodeTest, TheRemovalOfTheAssetANodePlaysIsAnsweredAsItsOwn)
{
    registrar->Register(Subsystem_Assets, RegisterAssets, UnregisterAssets);
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "own", SmallClip());
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f, 100);
    ASSERT_NE(node, nullptr);
    VXGraphicsAsset* own = LoadedVideoAsset(7011, clip);
    VXGraphicsAsset* other = LoadedVideoAsset(7012, clip);
    node->assetPin->reference.SetSilently(own);
    for (int i = 0; i < 3; ++i) Frame(layers);
    ASSERT_TRUE(node->Player().IsOpen) << log.Text();

    EXPECT_FALSE(node->NotifyObjectRemoved(RemovalPayload(static_cast<VAsset*>(other))));
    EXPECT_EQ(node->assetPin->GetObject(), own);
    EXPECT_TRUE(node->NotifyObjectRemoved(RemovalPayload(static_cast<VAsset*>(own))));
    EXPECT_EQ(node->assetPin->GetObject(), nullptr);
    EXPECT_TRUE(GetVideoNodeIndex().NodesOf(own).empty());
    for (VLayer* layer : layers) RemoveObject(layer);
    layers.clear();
    RemoveObject(own);
    RemoveObject(other);
}

TEST_F(MediaNodeTest, AWaitingLayerHoldsTheDecoderOutsideThePreBufferingWindow)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    layertest::TestTimeline* timeline = MakeTimeline();
    timeline->playState = TimelinePlay_Stop;
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 60.0f, 20.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    SetPath(*node, clip);
    // Without timeline settings: by time, 5 seconds ahead.
    const struct
    {
        double playhead;
        bool hold;
    } steps[] = {{0.0, true}, {55.0, true}, {55.5, false}, {70.0, false}, {80.0, false}, {80.5, true}};
    for (const auto& step : steps)
    {
        timeline->playhead = step.playhead;
        for (int i = 0; i < 3; ++i) FrameWithAfterTick({layer});
        ASSERT_TRUE(node->Player().IsOpen) << log.Text();
        EXPECT_EQ(node->Player().Hold, step.hold) << "playhead " << step.playhead;
    }
}

TEST_F(MediaNodeTest, ANodeNothingPullsParksAndCuesItsStartFrame)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    layertest::TestTimeline* timeline = MakeTimeline();
    VLayer* layer = MakeLayer(timeline, 0.0f, 20.0f);
    auto* node = AddNode<VVideoPlayerNode>(layer, kPlayVideoNodeType);
    ASSERT_NE(node, nullptr);
    SetPath(*node, clip);
    timeline->playhead = 4.0;
    bool cued = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cued && std::chrono::steady_clock::now() < deadline)
    {
        FrameWithAfterTick({layer});
        cued = node->Player().IsOpen && Status(*node) == VideoStatus_Ready && node->Player().IsNearTime(0.0);
        if (!cued) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    EXPECT_TRUE(cued) << "status " << Status(*node) << "\n" << log.Text();
    EXPECT_NE(node->Player().PlayState, PlayerPlay_Playing);
    EXPECT_EQ(node->texturePin->texture, nullptr);
    EXPECT_EQ(node->frameNrPin->value, 0);
    EXPECT_EQ(node->missedTotal, 0);
}

// An output area's layout runs the nodes' after-frame step as a timeline does its layers':
// a Play video node there that nothing pulls is parked on its start frame, and its Buffer
// output tells the decoded frames waiting, where both stayed as they were.
TEST_F(MediaNodeTest, APlayVideoNodeOfAnAreaLayoutThatNothingPullsIsParkedAndTellsItsBuffer)
{
    RegisterOutputClasses();
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
    area->CreateLayout();
    auto* layout = dynamic_cast<ContentAreaWindowEditor*>(area->Layout);
    ASSERT_NE(layout, nullptr);
    auto* node = dynamic_cast<VVideoPlayerNode*>(CreateNodeOfType(kPlayVideoNodeType, layout, glm::vec2(0.0f)));
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(layout->AddNode(node));
    SetPath(*node, clip);
    node->timePin->value = {1, 2, 3, 4};
    const NodeTextureRef picture = NodeTexture::Create(16, 16, GL_RGBA8);
    bool parked = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!parked && std::chrono::steady_clock::now() < deadline)
    {
        layout->Evaluate(picture);
        parked = node->Player().IsOpen && node->Player().IsNearTime(0.0) && node->bufferPin->value > 0 &&
                 node->timePin->value.hours == 0;
        if (!parked) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    EXPECT_TRUE(parked) << "buffer " << node->bufferPin->value << ", time hours " << node->timePin->value.hours << "\n"
                        << log.Text();
    EXPECT_FALSE(node->ranThisFrame);
    EXPECT_NE(node->Player().PlayState, PlayerPlay_Playing);
    EXPECT_EQ(node->missedPin->value, 0);
    RemoveObject(area);
    UnregisterOutputClasses();
}

TEST_F(MediaNodeTest, TheTimelinesVideoSettingsSizeTheRingAndThePreBufferingWindow)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    // A real timeline with the video settings an older project's buffer size and preload give.
    auto* timeline = CreateObject<VXTimeline>(901, true);
    timeline->Video_Size.SetSilently(8);
    timeline->Video_Mode.SetSilently(0);
    timeline->Video_Time.SetSilently(2.0f);
    timeline->PlayState = PlayheadMode_Stop;
    VLayer* layer = CreateObject<VLayer>(300, timeline, 30.0f, 10.0f, 0.0f);
    layers.push_back(layer);
    auto* node = AddNode<VVideoPlayerNode>(layer, kPlayVideoNodeType);
    ASSERT_NE(node, nullptr);
    SetPath(*node, clip);
    timeline->Playhead = 27.5;
    for (int i = 0; i < 3; ++i) FrameWithAfterTick({layer});
    ASSERT_TRUE(node->Player().IsOpen) << log.Text();
    ASSERT_NE(node->Player().Decoder, nullptr);
    EXPECT_EQ(node->Player().Decoder->Capacity(), 8);
    EXPECT_TRUE(node->Player().Hold);
    timeline->Playhead = 28.5;
    FrameWithAfterTick({layer});
    EXPECT_FALSE(node->Player().Hold);
}

// A stopped layer whose decoder is held shows the frame of the playhead stepped back a frame:
// the frame after the one on show waits in the held ring, not yet due for the earlier time, and
// the cue's seek is carried out all the same.
TEST_F(MediaNodeTest, AHeldClipSteppedBackAFrameShowsThatFrame)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    // By section, with no section before the layer: the decoder is held while the layer waits.
    auto* timeline = CreateObject<VXTimeline>(901, true);
    timeline->Video_Mode.SetSilently(1);
    timeline->PlayState = PlayheadMode_Stop;
    VLayer* layer = CreateObject<VLayer>(300, timeline, 0.0f, 20.0f, 0.0f);
    layers.push_back(layer);
    VLayerNode* tick = AddNode(layer, kOnTickNodeType);
    auto* render = AddNode<VRenderToCanvasOrObjectNode>(layer, kRenderTextureNodeType);
    auto* node = AddNode<VVideoPlayerNode>(layer, kPlayVideoNodeType);
    ASSERT_TRUE(tick && render && node);
    render->target = &target;
    Wire(layer, tick->outputs[0], render->InLife);
    Wire(layer, node->texturePin, render->texturePin);
    SetPath(*node, clip);
    for (const double playhead : {4.0, 3.9, 3.8})
    {
        SCOPED_TRACE(playhead);
        timeline->Playhead = playhead;
        const int64_t wantedUs = std::llround(playhead * 1e6);
        bool shown = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!shown && std::chrono::steady_clock::now() < deadline)
        {
            FrameWithAfterTick({layer});
            shown = node->Player().IsOpen && node->Player().FrameTimeUs == wantedUs;
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        EXPECT_TRUE(shown) << "frame " << node->Player().FrameTimeUs << " status " << Status(*node) << "\n" << log.Text();
        EXPECT_TRUE(node->Player().Hold);
        EXPECT_NE(node->Player().PlayState, PlayerPlay_Playing);
    }
}

// A wired Speed multiplier or Timecode that is no number or endless (a 0 / 0 upstream) counts
// as the pin's default: taken as it is, it made the media time no number, so the clip stood
// on the frame it had and the times went out as zeros.
TEST_F(MediaNodeTest, ASpeedOrTimecodeThatIsNoNumberPlaysAsThePinsDefault)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    const float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        int32_t mode;
        float speed;
        float timecode;
        double wanted;  // at layer time 3.0
    };
    const Case cases[] = {
        {"speed no number", VideoPlayMode_Normal, kNaN, 0.0f, 3.0},
        {"speed endless", VideoPlayMode_Normal, kInf, 0.0f, 3.0},
        {"timecode no number", VideoPlayMode_Timecode, 1.0f, kNaN, 0.0},
        {"timecode endless", VideoPlayMode_Timecode, 1.0f, -kInf, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        layertest::TestTimeline* timeline = MakeTimeline();
        VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 30.0f);
        ASSERT_NE(node, nullptr);
        VLayer* layer = layers.back();
        SetPath(*node, clip);
        timeline->playhead = 3.0;
        node->playModePin->value.SetSilently(c.mode);
        node->speedPin->value.SetSilently(c.speed);
        node->timecodePin->value.SetSilently(c.timecode);
        for (int i = 0; i < 3; ++i) FrameWithAfterTick({layer});
        ASSERT_TRUE(node->Player().IsOpen) << log.Text();
        for (int i = 0; i < 3; ++i) FrameWithAfterTick({layer});
        EXPECT_NEAR(node->wantedTime, c.wanted, 1e-6);
        EXPECT_TRUE(std::isfinite(node->Player().Speed));
        EXPECT_TRUE(std::isfinite(node->anchorMediaTime) && std::isfinite(node->anchorLayerTime));
        RemoveObject(node);
    }
}

// A wire can carry any float: a Speed multiplier or Timecode far beyond any clip's length puts
// the media time past the largest count of loops, and the Loop nr output of an older layout
// shows the largest count rather than what an out-of-range conversion gives. (A new speed
// applies from the next frame, a timecode in its own; the loop then folds the time back.)
TEST_F(MediaNodeTest, AHugeSpeedOrTimecodeCountsTheLargestNumberOfLoops)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    const float kLargest = std::numeric_limits<float>::max();
    struct Case
    {
        const char* what;
        int32_t mode;
        float speed;
        float timecode;
        int frames;
    };
    const Case cases[] = {
        {"largest speed", VideoPlayMode_Normal, kLargest, 0.0f, 2},
        {"speed past 2^31 loops", VideoPlayMode_Normal, 1e12f, 0.0f, 2},
        {"largest timecode", VideoPlayMode_Timecode, 1.0f, kLargest, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        layertest::TestTimeline* timeline = MakeTimeline();
        VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 30.0f);
        ASSERT_NE(node, nullptr);
        // The output an older stored layout brings.
        node->AddOutput(PinDataType_Integer, "Loop nr");
        node->OnPropertyChanged(999);
        ASSERT_NE(node->loopNrPin, nullptr);
        VLayer* layer = layers.back();
        SetPath(*node, clip);
        timeline->playhead = 3.0;
        for (int i = 0; i < 3; ++i) FrameWithAfterTick({layer});
        ASSERT_TRUE(node->Player().IsOpen) << log.Text();
        node->playModePin->value.SetSilently(c.mode);
        node->speedPin->value.SetSilently(c.speed);
        node->timecodePin->value.SetSilently(c.timecode);
        for (int i = 0; i < c.frames; ++i)
        {
            timeline->playhead = 3.0 + i;
            FrameWithAfterTick({layer});
        }
        EXPECT_EQ(node->loopNrPin->value, INT32_MAX);
        EXPECT_GE(node->wantedTime, 0.0);
        EXPECT_LE(node->wantedTime, 10.0);
        RemoveObject(node);
    }
}

// However far past the loop a wired speed or timecode puts the media time, the loop folds it
// back between loop in and loop out: the remainder is taken exactly, where the division's
// rounding at such magnitudes left a time far outside the clip.
TEST_F(MediaNodeTest, AHugeSpeedOrTimecodeFoldsBackIntoTheLoop)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    const float kLargest = std::numeric_limits<float>::max();
    struct Case
    {
        const char* what;
        int32_t mode;
        float speed;
        float timecode;
        float loopOut;
    };
    const Case cases[] = {
        {"largest timecode", VideoPlayMode_Timecode, 1.0f, kLargest, 7.3f},
        {"largest speed", VideoPlayMode_Normal, kLargest, 0.0f, 7.3f},
        {"timecode past 2^63 microseconds", VideoPlayMode_Timecode, 1.0f, 1e19f, 7.3f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        layertest::TestTimeline* timeline = MakeTimeline();
        VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 30.0f);
        ASSERT_NE(node, nullptr);
        VLayer* layer = layers.back();
        SetPath(*node, clip);
        node->loopOutPin->value.SetSilently(c.loopOut);
        timeline->playhead = 3.0;
        for (int i = 0; i < 3; ++i) FrameWithAfterTick({layer});
        ASSERT_TRUE(node->Player().IsOpen) << log.Text();
        node->playModePin->value.SetSilently(c.mode);
        node->speedPin->value.SetSilently(c.speed);
        node->timecodePin->value.SetSilently(c.timecode);
        for (int i = 0; i < 3; ++i)
        {
            timeline->playhead = 3.0 + i;
            FrameWithAfterTick({layer});
            EXPECT_GE(node->wantedTime, 0.0) << "frame " << i;
            EXPECT_LE(node->wantedTime, c.loopOut) << "frame " << i;
        }
        RemoveObject(node);
    }
}

TEST_F(MediaNodeTest, SpeedChangesAndPlayModesMoveTheMediaTimeWithoutJumps)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 30.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    SetPath(*node, clip);
    node->loopPin->value.SetSilently(false);
    timeline->playhead = 5.0;
    ASSERT_TRUE(FramesUntilReady(*node, [&] { FrameWithAfterTick({layer}); })) << log.Text();
    EXPECT_NEAR(node->wantedTime, 5.0, 1e-6);

    // Double speed from media time 5: the media time goes on from 5 at twice the layer's pace.
    node->speedPin->value.SetSilently(2.0f);
    FrameWithAfterTick({layer});
    EXPECT_NEAR(node->wantedTime, 5.0, 1e-6);
    EXPECT_FLOAT_EQ(node->Player().Speed, 2.0f);
    timeline->playhead = 6.0;
    FrameWithAfterTick({layer});
    EXPECT_NEAR(node->wantedTime, 7.0, 1e-6);
    node->speedPin->value.SetSilently(1.0f);
    FrameWithAfterTick({layer});

    // Timecode mode: a timecode that stands still keeps playing for five frames more.
    node->playModePin->value.SetSilently(VideoPlayMode_Timecode);
    node->timecodePin->value.SetSilently(4.0f);
    std::vector<bool> playing;
    for (int i = 0; i < 8; ++i)
    {
        FrameWithAfterTick({layer});
        playing.push_back(node->shouldPlay);
    }
    EXPECT_EQ(playing, (std::vector<bool>{true, true, true, true, true, true, false, false}));
    node->timecodePin->value.SetSilently(4.5f);
    FrameWithAfterTick({layer});
    EXPECT_TRUE(node->shouldPlay);
    EXPECT_TRUE(node->IsPlaybackActive() == false);

    // The free-run modes run on their own clock from the frame on show and count as playback
    // the cluster follows; "Free run & restart" starts over at begin while the layer is out.
    node->playModePin->value.SetSilently(VideoPlayMode_FreeRunRestart);
    const double onShow = node->Player().FrameTimeUs / 1e6;
    FrameWithAfterTick({layer});
    EXPECT_TRUE(node->IsPlaybackActive());
    EXPECT_TRUE(node->shouldPlay);
    EXPECT_NEAR(node->wantedTime, onShow, 0.5);
    timeline->playhead = 40.0;
    for (int i = 0; i < 2; ++i) FrameWithAfterTick({layer});
    EXPECT_FALSE(node->inRange);
    EXPECT_LT(node->wantedTime, 1.0);
}

TEST_F(MediaNodeTest, ALayersMachinesReachTheAssetItsNodePlays)
{
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 10.0f);
    auto* node = AddNode<VVideoPlayerNode>(layer, kPlayVideoNodeType);
    ASSERT_NE(node, nullptr);
    auto* asset = CreateObject<VXGraphicsAsset>(7003, clips.Path() / "clip.mp4");
    asset->Type = AssetKind_Video;
    auto& hand = GetLayerHooks().handMachinesToAsset;
    ASSERT_TRUE(hand);
    hand(node, {"A", "B"});  // no asset yet: nothing to hand to
    EXPECT_TRUE(asset->autoWorkOn.empty());
    node->assetPin->reference.SetSilently(asset);
    hand(node, {"A", "B"});
    hand(node, {"B", "C"});
    EXPECT_EQ(asset->autoWorkOn, (std::vector<std::string>{"A", "B", "C"}));
    for (VLayer* l : layers) RemoveObject(l);
    layers.clear();
    RemoveObject(asset);
}

// The layer menu offers "Adjust duration to video" for the clip a layer's Play video node plays,
// at the length the probe found; a clip whose file is gone since is not offered, however long
// it was when it was there.
TEST_F(MediaNodeTest, ALayerIsAdjustedOnlyToAVideoWhoseFileIsThere)
{
    const auto& lengthOf = GetTimelineEditorHooks().videoLengthOf;
    ASSERT_TRUE(lengthOf);
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 10.0f);
    auto* node = AddNode<VVideoPlayerNode>(layer, kPlayVideoNodeType);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(lengthOf(*layer), -1.0) << "no asset";
    VXGraphicsAsset* asset = LoadedVideoAsset(7004, clip);
    asset->info.width = 64;
    asset->info.duration = 4.0f;
    node->assetPin->reference.SetSilently(asset);
    EXPECT_DOUBLE_EQ(lengthOf(*layer), 4.0);
    fs::remove(clip);
    EXPECT_FALSE(asset->RefreshPresence());
    EXPECT_EQ(lengthOf(*layer), -1.0) << "the file is missing";
    for (VLayer* l : layers) RemoveObject(l);
    layers.clear();
    RemoveObject(asset);
}

// Each redistribution hands an asset the machines of the layers that play it as they are now:
// a machine its layer no longer runs on is taken off it, so the asset is neither sent nor
// decoded there any more; what a stage object drawn from it gave it stays.
TEST_F(MediaNodeTest, ARedistributionLeavesAnAssetOnlyTheMachinesItIsNeededOnNow)
{
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 10.0f);
    auto* node = AddNode<VVideoPlayerNode>(layer, kPlayVideoNodeType);
    ASSERT_NE(node, nullptr);
    auto* asset = CreateObject<VXGraphicsAsset>(7003, clips.Path() / "clip.mp4");
    asset->Type = AssetKind_Video;
    node->assetPin->reference.SetSilently(asset);
    layer->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    layer->WorkOn.SetSilently({"10.0.0.1"});
    RedistributeLayerMachines({layer}, {});
    EXPECT_EQ(asset->autoWorkOn, (std::vector<std::string>{"10.0.0.1"}));

    layer->WorkOn.SetSilently({"10.0.0.2"});
    RedistributeLayerMachines({layer}, {});
    EXPECT_EQ(asset->autoWorkOn, (std::vector<std::string>{"10.0.0.2"}));

    // The asset is shown on 10.0.0.3 by a stage object; the node plays nothing any more.
    asset->stageMachines = {"10.0.0.3"};
    node->assetPin->reference.SetSilently(nullptr);
    RedistributeLayerMachines({layer}, {});
    EXPECT_EQ(asset->autoWorkOn, (std::vector<std::string>{"10.0.0.3"}));
    for (VLayer* l : layers) RemoveObject(l);
    layers.clear();
    RemoveObject(asset);
}

// The Passthrough switch in the node's header: the playing clip pauses, the picture goes and
// Duration, Time and Frame nr read zero; switched off again, the clip shows the layer's frame.
TEST_F(MediaNodeTest, PassthroughPausesTheClipAndEmptiesItsOutputsUntilItIsOff)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    layertest::TestTimeline* timeline = MakeTimeline();
    VVideoPlayerNode* node = MakePlayingLayer(timeline, 0.0f, 20.0f);
    ASSERT_NE(node, nullptr);
    VLayer* layer = layers.back();
    SetPath(*node, clip);
    timeline->playhead = 2.0;
    ASSERT_TRUE(FramesUntilReady(*node, [&] { FrameWithAfterTick({layer}); })) << log.Text();
    ASSERT_EQ(node->Player().PlayState, PlayerPlay_Playing);
    EXPECT_EQ(node->timePin->value.seconds, 2);

    node->Passthrough.SetSilently(true);
    FrameWithAfterTick({layer});
    EXPECT_NE(node->Player().PlayState, PlayerPlay_Playing);
    EXPECT_EQ(node->texturePin->texture, nullptr);
    EXPECT_TRUE(node->durationPin->value == timecodeHMSF{});
    EXPECT_TRUE(node->timePin->value == timecodeHMSF{});
    EXPECT_EQ(node->frameNrPin->value, 0);
    // It stays so while the layer plays on.
    timeline->playhead = 3.0;
    FrameWithAfterTick({layer});
    EXPECT_EQ(node->texturePin->texture, nullptr);
    EXPECT_NE(node->Player().PlayState, PlayerPlay_Playing);

    node->Passthrough.SetSilently(false);
    timeline->playhead = 4.0;
    ASSERT_TRUE(FramesUntilReady(*node, [&] { FrameWithAfterTick({layer}); })) << log.Text();
    EXPECT_EQ(node->frameNrPin->value, 40);
    EXPECT_EQ(node->timePin->value.seconds, 4);
}

// A node downstream redraws when its input's change counter moves: each new frame the player
// draws into its one output framebuffer must move the Texture output's counter, or a shader node
// behind the player keeps the first frame it drew from.
TEST_F(MediaNodeTest, ANewFrameMovesTheTextureCounterSoANodeDownstreamFollowsThePicture)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "clip", SmallClip());
    layertest::TestTimeline* timeline = MakeTimeline();
    VLayer* layer = MakeLayer(timeline, 0.0f, 20.0f, 100);
    VLayerNode* tick = AddNode(layer, kOnTickNodeType);
    auto* render = AddNode<VRenderToCanvasOrObjectNode>(layer, kRenderTextureNodeType);
    auto* mixer = AddNode<VXTextureChannelMixerNode>(layer, kTextureChannelMixerNodeType);
    auto* node = AddNode<VVideoPlayerNode>(layer, kPlayVideoNodeType);
    ASSERT_TRUE(tick && render && mixer && node);
    render->target = &target;
    Wire(layer, tick->outputs[0], render->InLife);
    Wire(layer, mixer->outputPin, render->texturePin);
    // The mixer's default sources copy its first input unchanged.
    Wire(layer, node->texturePin, mixer->input1Pin);
    Wire(layer, node->texturePin, mixer->input2Pin);
    SetPath(*node, clip);

    for (const double time : {2.5, 5.0, 7.5})
    {
        SCOPED_TRACE(time);
        timeline->playhead = time;
        const int frame = static_cast<int>(time * 10.0);
        const std::vector<uint8_t> reference = vxtest::ReferenceFrameRgb24(clip, frame, 64, 48);
        ASSERT_TRUE(FramesUntilReady(*node, [&] { FrameWithAfterTick({layer}); })) << log.Text();
        texturetest::Picture shown = texturetest::ReadBack(*node->texturePin->texture);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (MeanDifference(shown, reference, 64, 48) >= 8.0 && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            FrameWithAfterTick({layer});
            shown = texturetest::ReadBack(*node->texturePin->texture);
        }
        ASSERT_LT(MeanDifference(shown, reference, 64, 48), 8.0);
        // One more frame: the mixer runs before the player in no order the test relies on.
        FrameWithAfterTick({layer});
        ASSERT_NE(mixer->outputPin->texture, nullptr);
        EXPECT_LT(MeanDifference(texturetest::ReadBack(*mixer->outputPin->texture), reference, 64, 48), 8.0)
            << "the node behind the player shows another frame than the player";
    }
}

namespace
{
// The timeline properties panel beside the media nodes: its button that reloads every video.
class TimelinePanelVideoTest : public uitest::PanelHarness<MediaNodeTest>
{
protected:
    void SetUp() override
    {
        MediaNodeTest::SetUp();
        CreateHeadlessUiContext();
        UiScale = 1.0f;
        ImGui::GetIO().DisplaySize = ImVec2(1280, 2400);
        manager = CreateTimelineManager();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        // The layers belong to the kit's timeline; the panel's timelines only list them.
        for (VXTimelineGroup* group : manager->Groups.Items())
            for (VXTimeline* timeline : group->Timelines.Items()) timeline->Layers.items.clear();
        manager->RemoveAllGroups();
        DestroyTimelineManager();
        MediaNodeTest::TearDown();
    }
    // A group of the manager with one timeline that lists the layer.
    VXTimeline* TimelineListing(VLayer* layer)
    {
        VXTimelineGroup* group = manager->MakeGroup(std::string());
        VXTimeline* timeline = CreateTimelineObject(AllocateObjectId(), nullptr, true);
        timeline->Layers.items.push_back(layer);
        group->Timelines.items.push_back(timeline);
        manager->Groups.items.push_back(group);
        return timeline;
    }
    void Redraw() override
    {
        PanelFrame(ImVec2(500, 2300), [this] { shown->DrawProperties(nullptr); });
    }

    TimelineManager* manager = nullptr;
    VXTimeline* shown = nullptr;
};
} // namespace

TEST_F(TimelinePanelVideoTest, ReloadAllVideoPlayersDropsTheOpenVideoOfEveryTimelinesPlayVideoNodes)
{
    const fs::path clip = vxtest::MakeH264Clip(clips.Path(), "a", SmallClip());
    layertest::TestTimeline* kit = MakeTimeline();
    VVideoPlayerNode* first = MakePlayingLayer(kit, 0.0f, 20.0f, 100);
    VVideoPlayerNode* second = MakePlayingLayer(kit, 0.0f, 20.0f, 200);
    ASSERT_TRUE(first && second);
    VXGraphicsAsset* asset = LoadedVideoAsset(7001, clip);
    first->assetPin->reference.SetSilently(asset);
    second->assetPin->reference.SetSilently(asset);
    // Each layer on a timeline of its own group: the button of one timeline reaches both.
    shown = TimelineListing(layers[0]);
    TimelineListing(layers[1]);
    for (int i = 0; i < 3; ++i) Frame(layers);
    ASSERT_TRUE(first->Player().IsOpen && second->Player().IsOpen) << log.Text();

    Redraw();
    const float button = FindItemUnder(shown, "Reload all video players", 150.0f, 2300.0f);
    ASSERT_GT(button, 0.0f);
    Click(150.0f, button);
    EXPECT_FALSE(first->Player().IsOpen);
    EXPECT_FALSE(second->Player().IsOpen);

    // They open their video again in the frames that follow.
    for (int i = 0; i < 3; ++i) Frame(layers);
    EXPECT_TRUE(first->Player().IsOpen && second->Player().IsOpen) << log.Text();
    for (VLayer* layer : layers) RemoveObject(layer);
    layers.clear();
    RemoveObject(asset);
}
