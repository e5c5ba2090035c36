// The Play audio node on a real audio output device (the null output of an offline audio
// context): the gain it plays at (volume, fades, the device's volume), where it starts in a
// looped or ended sound, when steady playback repositions (drift over 0.1 s), pausing with the
// timeline, an empty buffer played as silence, and the pins its source type gives it.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/UpwardClasses.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "devices/audio/AudioDevicesRegistration.h"
#include "devices/audio/AudioReceiverDeviceNode.h"
#include "devices/audio/AudioSenderDeviceNode.h"
#include "devices/audio/TestAudioLayer.h"
#include "devices/ndi/NDIReceiverDeviceNode.h"
#include "platform/sdk/ndi/NdiTestBus.h"
#include "DeviceNodeParts.h"
#include "graph/GraphLinks.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "medianodes/MediaNodeHooks.h"
#include "medianodes/VPlayAudioNode.h"
#include "layers/VLayer.h"
#include "timeline/VXTimeline.h"
#include "medianodes/VVideoPlayerNode.h"
#include "graph/pins/ObjectReferencePins.h"
#include "platform_audio/AudioContext.h"
#include "platform_app/EglHeadlessContext.h"
#include "support/MediaClipKit.h"
#include "support/TestFolders.h"
#include "platform_audio/AudioDevices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <rapidjson/document.h>

#include "support/ObjectRecordText.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"

namespace
{
constexpr int kRate = 48000;

class TestLayer : public LayerState
{
public:
    bool IsActive() const override { return active; }
    bool IsPlaying() const override { return playing; }
    float LayerFade() const override { return fade; }
    bool active = true;
    bool playing = true;
    float fade = 1.0f;
};

// The node in a layer whose time, play state and clock the test sets.
class LayerPlayAudioNode : public VPlayAudioNode
{
public:
    LayerPlayAudioNode(uint32_t id, const glm::vec2& position) : VPlayAudioNode(id, position) {}
    LayerState* OwningLayer() override { return &layer; }
    double LayerSeconds() override { return seconds; }
    bool TimelinePlaying() override { return layer.playing; }
    bool TimelineStopped() override { return stopped; }
    int64_t NowNs() override { return now; }
    TestLayer layer;
    double seconds = 0.0;
    int64_t now = 0;
    bool stopped = false;
};

// A stereo buffer of `seconds` of the constant value.
AudioSampleBufferRef Constant(double seconds, float value)
{
    auto b = std::make_shared<AudioSampleBuffer>();
    b->channels = 2;
    b->frames = int(seconds * kRate);
    b->samples.assign(size_t(b->frames) * 2, value);
    return b;
}

float Peak(const vxaudio::Buffer& b)
{
    float p = 0.0f;
    for (std::size_t i = 0; i < b.Size(); ++i) p = std::max(p, std::fabs(b.Data()[i]));
    return p;
}

class PlayAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        SetUndoController(&undo);
        CreateGlobalObject();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        context = vxaudio::Context::MakeOffline(vxaudio::ContextSettings{kRate, 512, 2});
        previous = vxaudio::SetProcessContext(context);
        RegisterAudioDevices();
        GetStagePinLinks().deviceType = [](VDeviceNode* d) { return d ? d->DeviceType() : -1; };
        // A device pin's object, as the device framework's start-up binds it.
        UpwardCast<VDeviceNode>::toObject = [](VDeviceNode* d) -> VXObject* { return d; };
        sender = CreateObjectWithNewId<AudioSenderDeviceNode>(glm::vec2(0.0f));
        sender->Running.SetSilently(true);
        sender->EnabledState = true;
        const std::vector<vxaudio::DeviceInfo> outputs = vxaudio::GetAudioDeviceLayer().OutputDevices();
        ASSERT_FALSE(outputs.empty());
        ASSERT_TRUE(sender->OpenSource(outputs[0].name + "~" + outputs[0].key));
        ASSERT_EQ(sender->OutputNode(), context->Output());
        ASSERT_EQ(MediaAudioOutputOf(sender), sender);
    }
    void TearDown() override
    {
        sender->Disable();
        ReleaseAllObjects();
        GetStagePinLinks() = {};
        UpwardCast<VDeviceNode>::toObject = nullptr;
        UnregisterAudioDevices();
        vxaudio::SetProcessContext(previous);
        FreeNodeCatalogue();
        SetUndoController(nullptr);
    }
    LayerPlayAudioNode* Node(const AudioSampleBufferRef& sound)
    {
        auto* node = CreateObjectWithNewId<LayerPlayAudioNode>(glm::vec2(0.0f));
        EXPECT_TRUE(node->RebuildPins(PinDataType_Audio, -1));
        static_cast<VAudioBufferInput*>(node->inputs[0])->buffer = sound;
        static_cast<VDeviceInput*>(node->inputs[1])->reference.SetSilently(sender);
        return node;
    }
    static void SetFloat(VLayerNode* node, const char* name, float v)
    {
        static_cast<VXFloatInput*>(node->inputs.at(node->FindInput(name)))->value.SetSilently(v);
    }
    static void SetBool(VLayerNode* node, const char* name, bool v)
    {
        static_cast<VBooleanInput*>(node->inputs.at(node->FindInput(name)))->value.SetSilently(v);
    }
    // One frame of the node: its status step, then its timed update.
    static void Frame(VLayerNode* node)
    {
        node->RefreshStatus();
        node->Update(nullptr);
    }

    UndoController undo;
    std::shared_ptr<vxaudio::Context> context, previous;
    AudioSenderDeviceNode* sender = nullptr;
};
}  // namespace

TEST_F(PlayAudioTest, TheGainIsVolumeByFadeByTheDevicesVolumeHeldToOne)
{
    struct Case
    {
        float volume, fade, deviceVolume, played;
        bool active;
    };
    const Case cases[] = {
        {0.8f, 0.5f, 0.5f, 0.2f, true},
        {3.0f, 1.0f, 1.0f, 1.0f, true},
        {0.5f, 1.0f, 1.0f, 0.5f, true},
        {1.0f, 1.0f, 1.0f, 0.0f, false},  // an inactive layer's fade is 0
    };
    for (const Case& c : cases)
    {
        LayerPlayAudioNode* node = Node(Constant(2.0, 1.0f));
        SetFloat(node, "Volume", c.volume);
        node->layer.fade = c.fade;
        node->layer.active = c.active;
        sender->Vol.Set(c.deviceVolume);
        Frame(node);
        EXPECT_NEAR(node->Gain()->Value(), c.played, 1e-6f) << c.volume << " " << c.fade << " " << c.deviceVolume;
        if (c.active)
        {
            ASSERT_TRUE(node->ChainBuilt());
            const vxaudio::Buffer out = context->RenderOffline(2);
            EXPECT_NEAR(Peak(out), c.played, 1e-4f) << c.volume;
        }
        else
            EXPECT_FALSE(node->Player());
        node->Passthrough.SetSilently(true);
        node->RefreshStatus();  // bypassed: the chain goes
        EXPECT_FALSE(node->ChainBuilt());
    }
}

TEST_F(PlayAudioTest, LoopWrapsTheLayerTimeAndEndsWithoutIt)
{
    struct Case
    {
        bool loop;
        double layerSeconds;
        bool plays;
        float position;
    };
    const Case cases[] = {
        {true, 12.0, true, 2.0f},
        {false, 12.0, false, 0.0f},
        {true, 25.5, true, 5.5f},
        {false, 4.0, true, 4.0f},
    };
    for (const Case& c : cases)
    {
        LayerPlayAudioNode* node = Node(Constant(10.0, 0.5f));
        SetBool(node, "Loop", c.loop);
        node->seconds = c.layerSeconds;
        Frame(node);
        ASSERT_TRUE(node->Player());
        EXPECT_FLOAT_EQ(node->Player()->length.load(), 10.0f);
        const vxaudio::Buffer out = context->RenderOffline(1);
        if (c.plays)
        {
            EXPECT_EQ(node->Player()->state.load(), AudioBufferPlayer::kPlaying) << c.layerSeconds;
            // The player starts on the block boundary at or before the position asked for.
            EXPECT_NEAR(node->Player()->position.load(), c.position, 512.0f / kRate) << c.layerSeconds;
            EXPECT_GT(Peak(out), 0.2f);
        }
        else
        {
            EXPECT_NE(node->Player()->state.load(), AudioBufferPlayer::kPlaying);
            EXPECT_EQ(Peak(out), 0.0f);
        }
        const auto* length = dynamic_cast<VXFloatOutput*>(node->outputs.at(0));
        ASSERT_NE(length, nullptr);
        EXPECT_FLOAT_EQ(length->value, 10.0f);
        node->Passthrough.SetSilently(true);
        node->RefreshStatus();
    }
}

TEST_F(PlayAudioTest, SteadyPlaybackRepositionsOnlyForADriftOverATenthOfASecond)
{
    LayerPlayAudioNode* node = Node(Constant(20.0, 0.5f));
    node->seconds = 5.0;
    Frame(node);
    ASSERT_EQ(node->Repositions(), 1);
    const struct
    {
        double layerSeconds;
        int repositions;
    } steps[] = {{5.09, 1}, {4.91, 1}, {5.11, 2}, {5.11 + 0.09, 2}, {5.11 - 0.11, 3}};
    for (const auto& s : steps)
    {
        node->seconds = s.layerSeconds;
        Frame(node);
        EXPECT_EQ(node->Repositions(), s.repositions) << s.layerSeconds;
    }
}

TEST_F(PlayAudioTest, AStoppedTimelinePausesAndRestartingRepositionsToTheLayerTime)
{
    LayerPlayAudioNode* node = Node(Constant(20.0, 0.5f));
    node->seconds = 3.0;
    Frame(node);
    ASSERT_EQ(node->Player()->state.load(), AudioBufferPlayer::kPlaying);
    node->layer.playing = false;
    Frame(node);
    EXPECT_EQ(node->Player()->state.load(), AudioBufferPlayer::kPaused);
    EXPECT_EQ(Peak(context->RenderOffline(1)), 0.0f);
    node->layer.playing = true;
    node->seconds = 7.0;
    Frame(node);
    EXPECT_EQ(node->Player()->state.load(), AudioBufferPlayer::kPlaying);
    EXPECT_FLOAT_EQ(node->Player()->position.load(), 7.0f);
    EXPECT_GT(Peak(context->RenderOffline(1)), 0.2f);

    // Free run & restart starts from the beginning whenever it (re)starts.
    static_cast<VIntegerInput*>(node->inputs.at(node->FindInput("Play mode")))->value.SetSilently(2);
    SetBool(node, "Play", false);
    Frame(node);
    SetBool(node, "Play", true);
    Frame(node);
    EXPECT_FLOAT_EQ(node->Player()->position.load(), 0.0f);
}

TEST_F(PlayAudioTest, FreeRunRestartsFromWhereItsOwnClockGot)
{
    LayerPlayAudioNode* node = Node(Constant(20.0, 0.5f));
    node->seconds = 3.0;
    node->now = 1'000'000'000;
    Frame(node);
    static_cast<VIntegerInput*>(node->inputs.at(node->FindInput("Play mode")))->value.SetSilently(1);
    Frame(node);  // free run begins at layer time 3 s
    SetBool(node, "Play", false);
    Frame(node);
    node->now += 2'500'000'000;
    node->seconds = 9.0;  // the layer's time no longer counts
    SetBool(node, "Play", true);
    Frame(node);
    EXPECT_FLOAT_EQ(node->Player()->position.load(), 5.5f);
}

TEST_F(PlayAudioTest, AnEmptyBufferPlaysSilence)
{
    auto empty = std::make_shared<AudioSampleBuffer>();
    empty->channels = 2;
    LayerPlayAudioNode* node = Node(empty);
    node->seconds = 4.0;
    Frame(node);
    ASSERT_TRUE(node->Player());
    EXPECT_EQ(node->Player()->length.load(), 0.0f);
    EXPECT_EQ(Peak(context->RenderOffline(3)), 0.0f);
    Frame(node);
    const auto* position = dynamic_cast<VXFloatOutput*>(node->outputs.at(1));
    ASSERT_NE(position, nullptr);
    EXPECT_TRUE(std::isfinite(position->value));
}

TEST_F(PlayAudioTest, TheSourceTypeGivesThePinsAndWrongDevicesAreFlagged)
{
    auto* node = CreateObjectWithNewId<LayerPlayAudioNode>(glm::vec2(0.0f));
    ASSERT_EQ(node->inputs.size(), 7u);
    EXPECT_EQ(node->inputs[0]->name, "Audio");
    EXPECT_FALSE(node->RebuildPins(PinDataType_String, -1));
    ASSERT_TRUE(node->RebuildPins(PinDataType_Asset, -1));
    EXPECT_EQ(static_cast<VAssetInput*>(node->inputs[0])->filter, 8);
    EXPECT_EQ(static_cast<VAssetInput*>(node->inputs[0])->kind, 8) << "the input stands for sound files";
    ASSERT_EQ(node->outputs.size(), 2u);
    EXPECT_EQ(node->outputs[0]->name, "Length [s]");
    ASSERT_TRUE(node->RebuildPins(PinDataType_Audio, -1));
    EXPECT_EQ(node->outputs.size(), 2u);  // not added twice
    ASSERT_TRUE(node->RebuildPins(PinDataType_Device, -1));
    EXPECT_TRUE(node->outputs.empty());
    EXPECT_EQ(static_cast<VDeviceInput*>(node->inputs[0])->acceptedDeviceTypes, (std::vector<int32_t>{10005, 10000}));
    EXPECT_EQ(node->inputs.size(), 7u);

    // The audio output as the source: an incompatible device.
    static_cast<VDeviceInput*>(node->inputs[0])->reference.SetSilently(sender);
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDevice));
    EXPECT_FALSE(node->ChainBuilt());
}

TEST_F(PlayAudioTest, ATestToneOnTheDeviceTakesTheNodeOffUntilItStops)
{
    LayerPlayAudioNode* node = Node(Constant(2.0, 1.0f));
    Frame(node);
    ASSERT_TRUE(node->ChainBuilt());
    sender->Sine.Set(true);
    sender->RefreshStatus();
    Frame(node);
    EXPECT_FALSE(node->ChainBuilt());
    EXPECT_FALSE(node->Player());
    sender->Sine.Set(false);
    sender->RefreshStatus();
    Frame(node);
    EXPECT_TRUE(node->ChainBuilt());
}

// Taking the output device off the node (its wire or its choice gone) silences it: the sound
// it played has nowhere of the operator's choosing to go. Given again, it plays again.
TEST_F(PlayAudioTest, AnOutputDeviceTakenOffTheNodeSilencesIt)
{
    LayerPlayAudioNode* node = Node(Constant(2.0, 1.0f));
    Frame(node);
    ASSERT_TRUE(node->ChainBuilt());
    EXPECT_NEAR(Peak(context->RenderOffline(2)), 0.5f, 1e-4f);
    auto* output = static_cast<VDeviceInput*>(node->inputs[1]);
    output->reference.SetSilently(nullptr);
    Frame(node);
    EXPECT_FALSE(node->ChainBuilt());
    EXPECT_FALSE(node->Player());
    EXPECT_EQ(Peak(context->RenderOffline(2)), 0.0f);
    output->reference.SetSilently(sender);
    Frame(node);
    EXPECT_TRUE(node->ChainBuilt());
    EXPECT_NEAR(Peak(context->RenderOffline(2)), 0.5f, 1e-4f);
}

// The live sound of an NDI receiver with its audio on plays in step with where the receiver
// writes it; switched off, the node lets go of it.
TEST_F(PlayAudioTest, AnNdiReceiversSoundPlaysInStepWithTheStream)
{
    devicenodetest::TestMachine machine;
    MachineEntryList().insert(MachineEntryList().begin(), &machine);
    vxndi::NdiTestBus bus;
    bus.AddSource("STUDIO (Mic)");
    // As the video devices' start-up binds it.
    GetMediaNodeHooks().liveSound = [](VXObject* device, MediaLiveSound& out) {
        auto* receiver = dynamic_cast<NDIReceiverDeviceNode*>(device);
        return receiver && receiver->Running.Value() && receiver->Audio.Value() &&
               receiver->PlanarAudio(out.buffer, out.framePosition);
    };
    auto* receiver = CreateObjectWithNewId<NDIReceiverDeviceNode>(glm::vec2(0.0f));
    receiver->Sender.SetText("STUDIO (Mic)");
    receiver->Audio.SetSilently(true);
    receiver->Running.SetSilently(true);
    receiver->EnabledState = true;
    receiver->RefreshStatus();
    ASSERT_TRUE(receiver->HasReceiver());
    vxndi::NdiAudioFrame sound;
    sound.channels = 2;
    sound.samples = 1024;
    sound.planar.assign(2048, 0.25f);
    bus.PublishAudio("STUDIO (Mic)", sound);
    receiver->Update(nullptr);

    auto* node = CreateObjectWithNewId<LayerPlayAudioNode>(glm::vec2(0.0f));
    ASSERT_TRUE(node->RebuildPins(PinDataType_Device, -1));
    static_cast<VDeviceInput*>(node->inputs[0])->reference.SetSilently(receiver);
    static_cast<VDeviceInput*>(node->inputs[1])->reference.SetSilently(sender);
    Frame(node);
    EXPECT_EQ(node->statusBits, 0u);
    ASSERT_TRUE(node->Player());
    EXPECT_EQ(node->Player()->mode, AudioBufferPlayer::kSynchronisedMode);
    EXPECT_EQ(node->Repositions(), 1);
    const vxaudio::Buffer out = context->RenderOffline(1);
    EXPECT_NEAR(Peak(out), 0.25f * 0.5f, 1e-4f);
    // Steady: the next frame does not re-align.
    Frame(node);
    EXPECT_EQ(node->Repositions(), 1);

    receiver->Audio.SetSilently(false);
    Frame(node);
    EXPECT_FALSE(node->Player());
    EXPECT_FALSE(node->ChainBuilt());
    receiver->Disable();
    GetMediaNodeHooks().liveSound = nullptr;
    auto& machines = MachineEntryList();
    machines.erase(std::remove(machines.begin(), machines.end(), &machine), machines.end());
}

// An audio input's live sound, which its device takes in through a context of its own, plays
// on the output at the node's volume once the chain is built (a frame after the first
// connection); closed, the input gives the node nothing and the chain goes.
TEST_F(PlayAudioTest, AnAudioInputsLiveSoundPlaysOnTheOutput)
{
    audiotest::ScopedTestAudioLayer layer;
    auto sound = std::make_shared<vxaudio::Buffer>(48000, 1);
    std::fill(sound->Data(), sound->Data() + sound->Size(), 0.4f);
    layer->AddInput("Line In", sound);
    auto* receiver = CreateObjectWithNewId<AudioReceiverDeviceNode>(glm::vec2(0.0f));
    receiver->Running.SetSilently(true);
    receiver->EnabledState = true;
    ASSERT_TRUE(receiver->OpenSource("Line In~test:Line In"));
    ASSERT_TRUE(receiver->LiveSoundNode());

    auto* node = CreateObjectWithNewId<LayerPlayAudioNode>(glm::vec2(0.0f));
    ASSERT_TRUE(node->RebuildPins(PinDataType_Device, -1));
    static_cast<VDeviceInput*>(node->inputs[0])->reference.SetSilently(receiver);
    static_cast<VDeviceInput*>(node->inputs[1])->reference.SetSilently(sender);
    Frame(node);
    EXPECT_EQ(node->statusBits, 0u);
    EXPECT_FALSE(node->ChainBuilt()) << "the first chain is built again on the next frame";
    Frame(node);
    ASSERT_TRUE(node->ChainBuilt());
    EXPECT_FALSE(node->Player()) << "live input sound needs no player";
    // The input context takes in a block, the output plays it.
    receiver->PrivateContext()->RenderOffline(1);
    const vxaudio::Buffer out = context->RenderOffline(1);
    EXPECT_NEAR(Peak(out), 0.4f * 0.5f, 1e-4f);
    // Nothing more taken in: the output falls silent rather than repeating.
    context->RenderOffline(3);
    EXPECT_EQ(Peak(context->RenderOffline(1)), 0.0f);

    receiver->Disable();
    Frame(node);
    EXPECT_FALSE(node->ChainBuilt());
}

// A stopped timeline pauses the player whatever the play mode, and it stays paused: nothing
// starts it again at the layer time on the next frame.
TEST_F(PlayAudioTest, AStoppedTimelineLeavesThePlayerPausedInEveryMode)
{
    for (int32_t mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        LayerPlayAudioNode* node = Node(Constant(20.0, 0.5f));
        static_cast<VIntegerInput*>(node->inputs.at(node->FindInput("Play mode")))->value.SetSilently(mode);
        node->seconds = 3.0;
        Frame(node);
        Frame(node);
        ASSERT_EQ(node->Player()->state.load(), AudioBufferPlayer::kPlaying);
        const int started = node->Repositions();
        node->layer.playing = false;
        node->stopped = true;
        for (int frame = 0; frame < 3; ++frame)
        {
            Frame(node);
            EXPECT_NE(node->Player()->state.load(), AudioBufferPlayer::kPlaying) << frame;
        }
        EXPECT_EQ(node->Repositions(), started);
        EXPECT_EQ(Peak(context->RenderOffline(1)), 0.0f);
        node->Passthrough.SetSilently(true);
        node->RefreshStatus();
    }
}

// The node in a real layer of a real timeline: a Stop with a cool-down fades the timeline out
// over the cool-down, and the sound goes on under that fade until it ends, as the layer's
// pictures do; only then the player pauses. A Stop without one pauses it at once.
TEST_F(PlayAudioTest, TheSoundPlaysOnThroughATimelinesCoolDownAndPausesAfterIt)
{
    class TimelineLayerNode : public VPlayAudioNode
    {
    public:
        TimelineLayerNode(uint32_t id, const glm::vec2& position) : VPlayAudioNode(id, position) {}
        LayerState* OwningLayer() override { return layer; }
        VLayer* layer = nullptr;
    };
    for (const float coolDown : {2.0f, 0.0f})
    {
        SCOPED_TRACE(coolDown);
        auto* timeline = CreateObjectWithNewId<VXTimeline>(true);
        timeline->StopCooldown.SetSilently(coolDown);
        timeline->PlayState = PlayheadMode_Play;
        auto* layer = CreateObjectWithNewId<VLayer>(timeline, 0.0f, 30.0f, 0.0f);
        layer->localTime = layer->quantisedLocalTime = 3.0;
        auto* node = CreateObjectWithNewId<TimelineLayerNode>(glm::vec2(0.0f));
        node->layer = layer;
        ASSERT_TRUE(node->RebuildPins(PinDataType_Audio, -1));
        static_cast<VAudioBufferInput*>(node->inputs[0])->buffer = Constant(20.0, 0.5f);
        static_cast<VDeviceInput*>(node->inputs[1])->reference.SetSilently(sender);
        Frame(node);
        ASSERT_NE(node->Player(), nullptr);
        ASSERT_EQ(node->Player()->state.load(), AudioBufferPlayer::kPlaying);
        const int started = node->Repositions();

        timeline->Stop(false, false);
        ASSERT_EQ(timeline->IsRunning(), coolDown > 0.0f);
        for (int frame = 0; frame < 3; ++frame)
        {
            Frame(node);
            EXPECT_EQ(node->Player()->state.load() == AudioBufferPlayer::kPlaying, coolDown > 0.0f) << frame;
        }
        // Held or paused, the sound is never started again at each frame.
        EXPECT_EQ(node->Repositions(), started);
        if (coolDown > 0.0f)
        {
            EXPECT_GT(Peak(context->RenderOffline(1)), 0.0f);
            timeline->Stop(false, false);  // a second Stop ends the cool-down at once
            ASSERT_FALSE(timeline->IsRunning());
            Frame(node);
            EXPECT_EQ(node->Player()->state.load(), AudioBufferPlayer::kPaused);
        }
        EXPECT_EQ(Peak(context->RenderOffline(1)), 0.0f);
        node->Passthrough.SetSilently(true);
        node->RefreshStatus();
        RemoveObject(node);
        RemoveObject(layer);
        RemoveObject(timeline);
    }
}

// The play mode is one of three; a node stored with the fourth value of older versions
// ("Timecode", a mode that follows the timeline) reads as Normal.
TEST_F(PlayAudioTest, ThePlayModeOffersThreeModesAndAStoredTimecodeReadsAsNormal)
{
    LayerPlayAudioNode* node = Node(Constant(2.0, 0.5f));
    auto* mode = static_cast<VIntegerInput*>(node->inputs.at(node->FindInput("Play mode")));
    EXPECT_STREQ(mode->LabelOf(0), "Normal");
    EXPECT_STREQ(mode->LabelOf(1), "Freerun");
    EXPECT_STREQ(mode->LabelOf(2), "Freerun & restart");
    EXPECT_EQ(mode->LabelOf(3), nullptr);
    EXPECT_EQ(mode->maximum.Value(), 2);

    mode->value.SetSilently(3);
    const std::string record = vxtest::ObjectRecordText(*node);
    rapidjson::Document doc;
    doc.Parse(record.c_str());
    ASSERT_TRUE(doc.IsObject());
    auto* read = CreateObjectWithNewId<LayerPlayAudioNode>(glm::vec2(0.0f));
    read->ReadJson(doc);
    auto* readMode = static_cast<VIntegerInput*>(read->inputs.at(read->FindInput("Play mode")));
    EXPECT_EQ(readMode->GetValue(), 0);
    EXPECT_STREQ(readMode->LabelOf(1), "Freerun");
    // Read back as Normal, it stops with its timeline.
    auto* sound = dynamic_cast<VAudioBufferInput*>(read->inputs.at(0));
    auto* device = dynamic_cast<VDeviceInput*>(read->inputs.at(1));
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(device, nullptr);
    sound->buffer = Constant(2.0, 0.5f);
    device->reference.SetSilently(sender);
    read->seconds = 1.0;
    Frame(read);
    ASSERT_EQ(read->Player()->state.load(), AudioBufferPlayer::kPlaying);
    read->layer.playing = false;
    read->stopped = true;
    Frame(read);
    Frame(read);
    EXPECT_NE(read->Player()->state.load(), AudioBufferPlayer::kPlaying);
}

// The Play video node's embedded sound goes to the audio output its "Audio output" pin names:
// the node finds the device (its own reference here) and the device's output and monitor nodes
// that the video player is opened with.
TEST_F(PlayAudioTest, PlayVideoFindsTheAudioOutputItsPinNames)
{
    auto* video = CreateObjectWithNewId<VVideoPlayerNode>(glm::vec2(0.0f));
    ASSERT_NE(video->audioOutputPin, nullptr);
    video->audioOutputPin->reference.SetSilently(sender);
    video->RefreshStatus();
    EXPECT_EQ(video->audioDevice, sender);
    const MediaAudioNodes nodes = MediaAudioNodesOf(video->audioDevice);
    EXPECT_EQ(nodes.output, sender->OutputNode());
    EXPECT_TRUE(nodes.monitor);
}

// Another device on Play video's "Audio output" closes the open clip at once and opens it again
// in the next frame with that device's sound chain; taking the device away does the same and
// the clip plays on without sound.
TEST_F(PlayAudioTest, ChangingPlayVideosAudioOutputReopensTheClipOnTheNewDevice)
{
    vxapp::EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
    vxtest::TempFolder clips;
    vxtest::H264ClipOptions options;
    options.width = 64;
    options.height = 48;
    options.frames = 25;
    options.audioRate = static_cast<int>(kRate);
    const auto clip = vxtest::MakeH264Clip(clips.Path(), "clip", options);
    auto* video = CreateObjectWithNewId<VVideoPlayerNode>(glm::vec2(0.0f));
    video->pathPin->value.SetSilently(clip.string());
    auto refreshUntilOpen = [&] {
        for (int i = 0; i < 10 && !video->Player().IsOpen; ++i) video->RefreshStatus();
        return video->Player().IsOpen;
    };
    ASSERT_TRUE(refreshUntilOpen());
    EXPECT_FALSE(video->Player().AudioOutput);

    struct Step
    {
        VDeviceNode* device;
        std::shared_ptr<vxaudio::Node> output;
    };
    for (const Step& step : {Step{sender, sender->OutputNode()}, Step{nullptr, nullptr}})
    {
        video->audioOutputPin->reference.SetSilently(step.device);
        video->RefreshStatus();
        EXPECT_FALSE(video->Player().IsOpen);  // purged in the frame of the change
        EXPECT_EQ(video->StoredStatus(), VideoStatus_NotLoaded);
        video->RefreshStatus();
        ASSERT_TRUE(video->Player().IsOpen);  // opened again in the next one
        EXPECT_EQ(video->Player().AudioOutput, step.output);
    }
    RemoveObject(video);  // its player goes with this GL context
}

// A node read from a project was typed when it was saved: "Recreate node" and the wire-drop
// typing treat it as typed, so its Audio pin and the two outputs come back as they were.
TEST_F(PlayAudioTest, ANodeReadFromAProjectIsTypedAlready)
{
    const int32_t kinds[] = {PinDataType_Asset, PinDataType_Audio, PinDataType_Device};
    for (int32_t kind : kinds)
    {
        SCOPED_TRACE(kind);
        auto* typed = CreateObjectWithNewId<LayerPlayAudioNode>(glm::vec2(0.0f));
        ASSERT_TRUE(typed->RebuildPins(kind, -1));
        EXPECT_EQ(typed->nodeFlags & NodeFlag_AdaptivePins, 0u);
        rapidjson::Document doc;
        doc.Parse(vxtest::ObjectRecordText(*typed).c_str());
        ASSERT_FALSE(doc.HasParseError());
        auto* read = CreateObjectWithNewId<LayerPlayAudioNode>(glm::vec2(0.0f));
        read->ReadJson(doc);
        ASSERT_FALSE(read->inputs.empty());
        EXPECT_EQ(read->inputs[0]->DataTypeId(), kind);
        EXPECT_EQ(read->outputs.size(), typed->outputs.size());
        EXPECT_EQ(read->nodeFlags & NodeFlag_AdaptivePins, 0u);
    }
    // A placeholder node saved before it was typed stays open to typing.
    auto* untyped = CreateObjectWithNewId<LayerPlayAudioNode>(glm::vec2(0.0f));
    rapidjson::Document doc;
    doc.Parse(vxtest::ObjectRecordText(*untyped).c_str());
    auto* read = CreateObjectWithNewId<LayerPlayAudioNode>(glm::vec2(0.0f));
    read->ReadJson(doc);
    EXPECT_NE(read->nodeFlags & NodeFlag_AdaptivePins, 0u);
}

// "Recreate node" on a node read from a project makes it again with its source type: the
// Audio pin keeps its type and the Length and Position outputs come back.
TEST_F(PlayAudioTest, RecreatingANodeReadFromAProjectKeepsItsSourceType)
{
    RegisterLayerNodeMaker(kPlayAudioNodeType, &MakePlayAudioNode);
    auto window = std::make_unique<VLayerWindow>();
    VLayerNode* typed = CreateNodeOfType(kPlayAudioNodeType, window.get(), glm::vec2(0.0f));
    ASSERT_NE(typed, nullptr);
    ASSERT_TRUE(typed->RebuildPins(PinDataType_Asset, -1));
    rapidjson::Document doc;
    doc.Parse(vxtest::ObjectRecordText(*typed).c_str());
    RemoveObject(typed);
    VLayerNode* read = CreateNodeOfType(kPlayAudioNodeType, window.get(), glm::vec2(0.0f));
    ASSERT_NE(read, nullptr);
    read->ReadJson(doc);
    ASSERT_TRUE(window->AddNode(read));
    undo.BeginTransaction("");
    window->RecreateNodes({read});
    undo.EndTransaction(true);
    window->ApplyPendingEdits();
    VLayerNode* made = nullptr;
    for (VLayerNode* n : window->nodes)
        if (n->TypeId() == kPlayAudioNodeType && !n->markedForRemoval) made = n;
    ASSERT_NE(made, nullptr);
    ASSERT_FALSE(made->inputs.empty());
    EXPECT_EQ(made->inputs[0]->DataTypeId(), PinDataType_Asset);
    EXPECT_EQ(made->outputs.size(), 2u);
    window.reset();
}

// What a typed Audio input offers is not part of its record: a node read back from a project or
// pasted offers what its typing did: the two receiver kinds on a Device input (an empty list
// would offer every device) and sound files on an Asset input; its output still offers the
// audio outputs only.
TEST_F(PlayAudioTest, AReadBackOrPastedNodeOffersTheSourcesItsTypingOffered)
{
    RegisterLayerNodeMaker(kPlayAudioNodeType, &MakePlayAudioNode);
    auto window = std::make_unique<VLayerWindow>();
    auto offers = [](const VLayerNode* node) {
        if (!node || node->inputs.empty()) ADD_FAILURE() << "no Audio input";
        else if (auto* device = dynamic_cast<VDeviceInput*>(node->inputs[0]))
            EXPECT_EQ(device->acceptedDeviceTypes, (std::vector<int32_t>{10005, 10000}));
        else if (auto* asset = dynamic_cast<VAssetInput*>(node->inputs[0]))
            EXPECT_EQ(asset->filter, 8);
        else
            ADD_FAILURE() << "input of type " << node->inputs[0]->DataTypeId();
        auto* output = node && node->inputs.size() > 1 ? dynamic_cast<VDeviceInput*>(node->inputs[1]) : nullptr;
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->acceptedDeviceTypes, std::vector<int32_t>{10004}) << "the output takes audio outputs";
    };
    for (const int32_t kind : {PinDataType_Device, PinDataType_Asset})
    {
        SCOPED_TRACE(kind);
        VLayerNode* typed = CreateNodeOfType(kPlayAudioNodeType, window.get(), glm::vec2(0.0f));
        ASSERT_NE(typed, nullptr);
        ASSERT_TRUE(typed->RebuildPins(kind, -1));
        ASSERT_TRUE(window->AddNode(typed));

        // Saved and read back.
        rapidjson::Document doc;
        doc.Parse(vxtest::ObjectRecordText(*typed).c_str());
        ASSERT_FALSE(doc.HasParseError());
        VLayerNode* read = CreateNodeWithId(AllocateObjectId(), doc, kPlayAudioNodeType, window.get(), glm::vec2(0.0f));
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->inputs[0]->DataTypeId(), kind);
        offers(read);
        RemoveObject(read);

        // Copied and pasted.
        window->ClearSelection();
        SetElementSelected(*typed, true);
        window->WriteSelectionToClipboard(false);
        window->ClearSelection();
        window->PasteClipboard();
        window->ApplyPendingEdits();
        VLayerNode* pasted = nullptr;
        for (VLayerNode* n : window->nodes)
            if (n != typed && n->TypeId() == kPlayAudioNodeType && !n->markedForRemoval) pasted = n;
        ASSERT_NE(pasted, nullptr);
        ASSERT_EQ(pasted->inputs[0]->DataTypeId(), kind);
        offers(pasted);
        window->ClearSelection();
        SetElementSelected(*typed, true);
        SetElementSelected(*pasted, true);
        window->DeleteSelection();
        window->ApplyPendingEdits();
    }
    window.reset();
}

// The play settings are the user's: a node read back from a project keeps its Pan, Play, Loop,
// Volume and Play mode as they were saved, and keeps them when its Audio pin is retyped.
TEST_F(PlayAudioTest, ANodeReadFromAProjectKeepsItsPlaySettings)
{
    auto* saved = Node(Constant(1.0, 0.5f));
    SetFloat(saved, "Pan", 0.2f);
    SetFloat(saved, "Volume", 0.3f);
    SetBool(saved, "Play", false);
    SetBool(saved, "Loop", false);
    static_cast<VIntegerInput*>(saved->inputs.at(saved->FindInput("Play mode")))->value.SetSilently(1);
    Frame(saved);
    rapidjson::Document doc;
    doc.Parse(vxtest::ObjectRecordText(*saved).c_str());
    ASSERT_FALSE(doc.HasParseError());
    auto* read = CreateObjectWithNewId<LayerPlayAudioNode>(glm::vec2(0.0f));
    read->ReadJson(doc);
    auto floatOf = [read](const char* name) {
        return static_cast<VXFloatInput*>(read->inputs.at(read->FindInput(name)))->GetValue();
    };
    auto boolOf = [read](const char* name) {
        return static_cast<VBooleanInput*>(read->inputs.at(read->FindInput(name)))->GetValue();
    };
    EXPECT_FLOAT_EQ(floatOf("Pan"), 0.2f);
    EXPECT_FLOAT_EQ(floatOf("Volume"), 0.3f);
    EXPECT_FALSE(boolOf("Play"));
    EXPECT_FALSE(boolOf("Loop"));
    EXPECT_EQ(static_cast<VIntegerInput*>(read->inputs.at(read->FindInput("Play mode")))->GetValue(), 1);
    // Retyped to another source, the settings stay too.
    ASSERT_TRUE(read->RebuildPins(PinDataType_Asset, -1));
    EXPECT_FLOAT_EQ(floatOf("Pan"), 0.2f);
    EXPECT_FALSE(boolOf("Play"));
    EXPECT_FALSE(boolOf("Loop"));
}
