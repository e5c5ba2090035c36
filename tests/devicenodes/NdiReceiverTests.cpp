// The NDI receiver on the in-process NDI bus, in a real headless GL context: the stream's
// pixels through a Get texture node, gamma, held frames, the identification card, finding a
// source by its stream name, the reconnection after a project load, audio frames of changing
// length, and what a Get data node reads of it.
#include "DeviceNodeParts.h"
#include "DeviceSettingsFrames.h"
#include "texnodes/TextureTestKit.h"

#include "core/object/VXDummyObject.h"
#include "core/util/LogCapture.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "support/StandInMachineEntry.h"
#include "devices/ndi/NDIReceiverDeviceNode.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "devicenodes/DeviceNodesRegistration.h"
#include "logicdata/VGetObjectDataNode.h"
#include "texnodes/TextureBridgeNodes.h"
#include "platform/sdk/ndi/NdiTestBus.h"

#include "platform_audio/AudioContext.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"

#include <imgui_internal.h>

#include <rapidjson/document.h>

using namespace texturetest;

namespace
{
constexpr const char* kSource = "STUDIO (Cam 1)";
int64_t gNow = 0;
int64_t TestClock() { return gNow; }

// A w x h BGRA frame: top half (r, g, b), bottom half blue.
vxndi::NdiVideoFrame Frame(int w, int h, uint8_t r, uint8_t g, uint8_t b, int padding = 8)
{
    vxndi::NdiVideoFrame f;
    f.width = w;
    f.height = h;
    f.rowBytes = w * 4 + padding;  // padded rows, as NDI hands them out
    f.bgra.assign(size_t(f.rowBytes) * size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &f.bgra[size_t(y) * size_t(f.rowBytes) + size_t(x) * 4];
            const bool top = y < h / 2;
            p[0] = top ? b : 255;
            p[1] = top ? g : 0;
            p[2] = top ? r : 0;
            p[3] = 255;
        }
    return f;
}

class NdiReceiverTest : public TextureNodeTest
{
protected:
    void SetUp() override
    {
        TextureNodeTest::SetUp();
        MachineEntryList().insert(MachineEntryList().begin(), &machine);
        gNow = 1'000'000'000;
        GetStagePinLinks().deviceTexture = [](VDeviceNode* d) { return d ? d->GetTexture() : nullptr; };
        bus.AddSource(kSource);
    }
    void TearDown() override
    {
        GetStagePinLinks() = {};
        auto& machines = MachineEntryList();
        machines.erase(std::remove(machines.begin(), machines.end(), &machine), machines.end());
        TextureNodeTest::TearDown();
    }
    NDIReceiverDeviceNode* Device()
    {
        auto* d = CreateObjectWithNewId<NDIReceiverDeviceNode>(glm::vec2(0.0f));
        d->Clock = &TestClock;
        d->ScanSources(true);  // the retry clock starts on the test's clock
        return d;
    }
    static void Switch(NDIReceiverDeviceNode* d, bool on)
    {
        d->Running.SetSilently(on);
        d->EnabledState = on;
        d->RefreshStatus();
    }
    // A Get texture node reading the device.
    VGetTextureNode* Reader(NDIReceiverDeviceNode* d)
    {
        auto* node = Make<VGetTextureNode>(kGetTextureNodeType);
        EXPECT_TRUE(node->RebuildPins(PinDataType_Device, PinDataType_Texture));
        auto* source = CreateObjectWithNewId<devicenodetest::DeviceSourceNode>(glm::vec2(0.0f));
        source->output->object = d;
        Wire(source->output, node->inputs.at(0));
        return node;
    }
    static NodeTextureRef Result(VLayerNode* n) { return static_cast<VTextureOutput*>(n->outputs.at(0))->texture; }

    devicenodetest::TestMachine machine;
    vxndi::NdiTestBus bus;
    vxtest::LogCapture log;
};
}  // namespace

TEST_F(NdiReceiverTest, StreamPixelsReachAGetTextureNodeUprightWithGamma)
{
    NDIReceiverDeviceNode* d = Device();
    d->Sender.SetText(kSource);
    Switch(d, true);
    ASSERT_TRUE(d->HasReceiver());
    EXPECT_EQ(bus.ConnectionMetadata(), std::vector<std::string>{"<connection_metadata/>"});
    VGetTextureNode* node = Reader(d);

    bus.PublishVideo(kSource, Frame(8, 4, 255, 64, 0));
    d->Update(nullptr);
    Run(node);
    ASSERT_TRUE(Result(node));
    Picture p = ReadBack(*Result(node));
    ASSERT_EQ(p.width, 8);
    ASSERT_EQ(p.height, 4);
    EXPECT_NEAR(p.At(3, 0)[0], 1.0f, 0.01f);  // the top row is the frame's first row
    EXPECT_NEAR(p.At(3, 0)[1], 64 / 255.0f, 0.01f);
    EXPECT_NEAR(p.At(3, 3)[2], 1.0f, 0.01f);
    EXPECT_NEAR(p.At(3, 3)[0], 0.0f, 0.01f);

    // Gamma 2 raises every colour to the power 1/2; a gamma at or below 0 is kept above it.
    d->Gamma.SetSilently(2.0f);
    bus.PublishVideo(kSource, Frame(8, 4, 255, 64, 0));
    d->Update(nullptr);
    Run(node);
    p = ReadBack(*Result(node));
    EXPECT_NEAR(p.At(0, 0)[1], std::sqrt(64 / 255.0f), 0.02f);
    rapidjson::Document j;
    j.Parse(R"({"Gamma": -3})");
    d->ReadDeviceJson(j);
    EXPECT_GT(d->Gamma.Value(), 0.0f);
    bus.PublishVideo(kSource, Frame(8, 4, 255, 64, 0));
    d->Update(nullptr);
    Run(node);
    p = ReadBack(*Result(node));
    EXPECT_FALSE(std::isnan(p.At(0, 0)[0]));
}

// The line stride is the sender's choice and need not be a whole number of pixels: every row
// still starts at its own stride.
TEST_F(NdiReceiverTest, RowsOfAnyStrideKeepTheirPixels)
{
    NDIReceiverDeviceNode* d = Device();
    d->Sender.SetText(kSource);
    Switch(d, true);
    ASSERT_TRUE(d->HasReceiver());
    VGetTextureNode* node = Reader(d);
    for (int padding : {0, 2, 5, 8})
    {
        bus.PublishVideo(kSource, Frame(6, 4, 255, 64, 0, padding));
        d->Update(nullptr);
        Run(node);
        ASSERT_TRUE(Result(node)) << padding;
        Picture p = ReadBack(*Result(node));
        ASSERT_EQ(p.width, 6);
        for (int x : {0, 5})
        {
            EXPECT_NEAR(p.At(x, 1)[0], 1.0f, 0.01f) << padding << " x " << x;
            EXPECT_NEAR(p.At(x, 1)[1], 64 / 255.0f, 0.01f) << padding << " x " << x;
            EXPECT_NEAR(p.At(x, 3)[0], 0.0f, 0.01f) << padding << " x " << x;
            EXPECT_NEAR(p.At(x, 3)[2], 1.0f, 0.01f) << padding << " x " << x;
        }
    }
}

// A Backup machine leaves the pictures to the Primary: its receiver draws nothing, the card
// included, and draws again once the machine is no longer a Backup.
TEST_F(NdiReceiverTest, OnABackupMachineTheDeviceDrawsNothing)
{
    NDIReceiverDeviceNode* d = Device();
    d->EnableIDOverride.SetSilently(true);
    const struct
    {
        int32_t role;
        bool flagged, drawn;
    } cases[] = {{MachineRole_Backup, true, false}, {MachineRole_Primary, false, true}};
    for (const auto& c : cases)
    {
        machine.role = c.role;
        d->RefreshStatus();
        EXPECT_EQ((d->nodeFlags & DeviceFlag_OnBackup) != 0, c.flagged) << c.role;
        d->Update(nullptr);
        EXPECT_EQ(d->GetTexture() != nullptr, c.drawn) << c.role;
    }
}

TEST_F(NdiReceiverTest, AnInterruptedStreamKeepsItsPictureOnlyWithHoldFrame)
{
    for (bool hold : {false, true})
    {
        NDIReceiverDeviceNode* d = Device();
        d->Sender.SetText(kSource);
        d->HoldFrame.SetSilently(hold);
        Switch(d, true);
        bus.SetStreaming(kSource, true);
        bus.PublishVideo(kSource, Frame(4, 4, 10, 20, 30));
        d->Update(nullptr);
        ASSERT_TRUE(d->GetTexture());
        const float withPicture = d->vramMB;
        EXPECT_GT(withPicture, 0.0f);
        bus.SetStreaming(kSource, false);
        d->Update(nullptr);
        EXPECT_EQ(static_cast<bool>(d->GetTexture()), hold) << hold;
        // A released framebuffer no longer counts; a held one still does.
        if (hold) EXPECT_EQ(d->vramMB, withPicture);
        else EXPECT_LT(d->vramMB, withPicture);
        Switch(d, false);
    }
}

TEST_F(NdiReceiverTest, TheIdentificationCardIsOfferedWithoutAnySource)
{
    NDIReceiverDeviceNode* d = Device();
    d->EnableIDOverride.SetSilently(true);
    d->Update(nullptr);
    NodeTextureRef card = d->GetTexture();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->GetWidth(), 960);
    EXPECT_EQ(card->GetHeight(), 540);
}

TEST_F(NdiReceiverTest, FindsSourcesByTheirStreamNameAndOpensOnlyOnTheFullName)
{
    NDIReceiverDeviceNode* d = Device();
    d->ScanSources(false);
    EXPECT_EQ(d->FindSourceIndex("Cam 1"), 0);
    EXPECT_EQ(d->FindSourceIndex(kSource), 0);
    EXPECT_EQ(d->FindSourceIndex("Cam"), -1);
    d->Sender.SetText("Cam 1");
    Switch(d, true);
    EXPECT_FALSE(d->HasReceiver());
    EXPECT_FALSE(d->Running.Value());
    EXPECT_TRUE(log.Contains("Failed to initialize device: Source not found."));
}

// The finder looks in the device's groups whichever way they change: typed in the panel, or
// given back by an undo (a peer's record takes the same way in).
TEST_F(NdiReceiverTest, AGroupGivenBackByUndoIsTheGroupTheFinderLooksIn)
{
    constexpr const char* kStageSource = "STAGE (Cam 2)";
    bus.AddSource(kStageSource, "stage");
    NDIReceiverDeviceNode* d = Device();
    d->ScanSources(false);
    ASSERT_EQ(d->FindSourceIndex(kSource), 0);
    ASSERT_EQ(d->FindSourceIndex(kStageSource), -1);

    // As the panel's "Group" field does: typed, then committed when the edit ends.
    std::snprintf(d->Group.Buffer(), 32, "%s", "stage");
    d->RequestRescan();
    d->Group.Commit();
    d->RefreshStatus();
    ASSERT_EQ(d->FindSourceIndex(kStageSource), 0);
    ASSERT_EQ(d->FindSourceIndex(kSource), -1);

    ASSERT_TRUE(undo->Undo());
    ASSERT_STREQ(d->Group.Text(), "");
    d->RefreshStatus();
    EXPECT_EQ(d->FindSourceIndex(kSource), 0) << "the finder still looks in the undone group";
    EXPECT_EQ(d->FindSourceIndex(kStageSource), -1);

    ASSERT_TRUE(undo->Redo());
    d->RefreshStatus();
    EXPECT_EQ(d->FindSourceIndex(kStageSource), 0);
}

TEST_F(NdiReceiverTest, ALoadedRunningDeviceKeepsItsSourceThroughEmptyScansAndConnectsAtTheSecondRetry)
{
    bus.RemoveSource(kSource);
    bus.SetEmptyFirstScans(1);
    NDIReceiverDeviceNode* d = Device();
    d->Running.SetSilently(true);
    rapidjson::Document j;
    j.Parse(R"J({"Sender": "STUDIO (Cam 1)", "Audio": false})J");
    d->ReadDeviceJson(j);
    EXPECT_EQ(d->AttemptsLeft, 5);

    d->RefreshStatus();  // the finder answers with nothing yet
    EXPECT_STREQ(d->Sender.Text(), kSource);  // kept, shown as not found
    EXPECT_NE(d->GetInfoText().find("not found"), std::string::npos);
    gNow += 2'001'000'000;
    d->RefreshStatus();  // first retry: still no source
    EXPECT_FALSE(d->HasReceiver());
    EXPECT_EQ(d->AttemptsLeft, 4);
    EXPECT_STREQ(d->Sender.Text(), kSource);

    gNow += 1'000'000'000;
    bus.AddSource(kSource);  // visible 3 s after loading
    d->RefreshStatus();
    EXPECT_FALSE(d->HasReceiver());
    gNow += 1'001'000'000;
    d->RefreshStatus();  // second retry
    EXPECT_TRUE(d->HasReceiver());
    EXPECT_TRUE(d->Running.Value());
    EXPECT_EQ(d->AttemptsLeft, 0);
}

// A saved source name longer than the field is cut before the letter that does not fit whole.
TEST_F(NdiReceiverTest, ALoadedSourceNameIsCutBeforeALetterNotAcrossIt)
{
    NDIReceiverDeviceNode* d = Device();
    rapidjson::Document j;
    j.Parse(("{\"Sender\": \"" + std::string(258, 'n') + "\xE2\x82\xAC\"}").c_str());
    d->ReadDeviceJson(j);
    EXPECT_EQ(std::string(d->Sender.Text()), std::string(258, 'n'));
}

TEST_F(NdiReceiverTest, AudioAndMetadataOfTheStreamAreTaken)
{
    NDIReceiverDeviceNode* d = Device();
    d->Sender.SetText(kSource);
    d->Audio.SetSilently(true);
    d->MetaData = true;
    Switch(d, true);
    vxndi::NdiAudioFrame a;
    a.channels = 2;
    a.samples = 4;
    a.planar = {1, 2, 3, 4, -1, -2, -3, -4};
    bus.PublishAudio(kSource, a);
    bus.PublishMetadata(kSource, "<ptz/>");
    d->Update(nullptr);
    ASSERT_TRUE(d->AudioBuffer());
    EXPECT_EQ(d->AudioBuffer()->channels, 2);
    EXPECT_EQ(d->AudioBuffer()->samples[0], 1.0f);
    EXPECT_EQ(d->AudioBuffer()->samples[1], -1.0f);
    EXPECT_EQ(d->AudioBuffer()->samples[7], -4.0f);
    EXPECT_EQ(d->Metadata(), "<ptz/>");
}

// The audio buffer holds as many of the audio output's blocks as an eighth of a frame's
// samples, and each frame's blocks go through one ring a channel into it, in order, wrapping.
TEST_F(NdiReceiverTest, TheAudioBufferIsSizedByTheOutputsBlockAndFilledThroughTheChannelRings)
{
    vxaudio::ContextSettings settings;
    settings.framesPerBlock = 48;
    const std::shared_ptr<vxaudio::Context> previous = vxaudio::SetProcessContext(vxaudio::Context::MakeOffline(settings));
    NDIReceiverDeviceNode* d = Device();
    d->Sender.SetText(kSource);
    d->Audio.SetSilently(true);
    Switch(d, true);
    // Frames of 64 samples: capacity = 48 × (64 / 8) = 384 frames.
    const auto publish = [&](float base) {
        vxndi::NdiAudioFrame a;
        a.channels = 2;
        a.samples = 64;
        a.planar.resize(128);
        for (int s = 0; s < 64; ++s) a.planar[size_t(s)] = base + float(s), a.planar[size_t(64 + s)] = -(base + float(s));
        bus.PublishAudio(kSource, a);
        d->Update(nullptr);
    };
    for (int n = 0; n < 7; ++n) publish(1000.0f * float(n));
    const AudioSampleBufferRef buffer = d->AudioBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frames, 384);
    ASSERT_EQ(buffer->samples.size(), 384u * 2);
    // Six frames fill the buffer; the seventh starts it again from the front.
    EXPECT_EQ(buffer->samples[0], 6000.0f);
    EXPECT_EQ(buffer->samples[1], -6000.0f);
    EXPECT_EQ(buffer->samples[(64 + 5) * 2], 1005.0f);
    EXPECT_EQ(buffer->samples[(383) * 2 + 1], -5063.0f);
    vxaudio::SetProcessContext(previous);
}

// A source whose later frames are longer than its first still plays them: the channel rings
// take the longer block (and a buffer too short for it is made anew at its length), so the
// Play audio node hears the second block where it was written.
TEST_F(NdiReceiverTest, LaterFramesLongerThanTheFirstStillReachTheBuffer)
{
    vxaudio::ContextSettings settings;
    settings.framesPerBlock = 48;
    const std::shared_ptr<vxaudio::Context> previous = vxaudio::SetProcessContext(vxaudio::Context::MakeOffline(settings));
    struct Row
    {
        const char* what;
        int channels, first, second;
        int secondAt;       // where the second block starts in the buffer
        int capacity;       // the buffer's frames after the second block
    };
    const Row rows[] = {
        {"mono, the second frame longer", 1, 64, 96, 64, 384},
        {"stereo, the second frame more than twice as long", 2, 64, 200, 64, 384},
        // 48 x (4 / 8) is less than a frame: the buffer holds the first frame only.
        {"mono, the second frame longer than the buffer", 1, 4, 64, 0, 384},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        NDIReceiverDeviceNode* d = Device();
        d->Sender.SetText(kSource);
        d->Audio.SetSilently(true);
        Switch(d, true);
        const auto publish = [&](int samples, float base) {
            vxndi::NdiAudioFrame a;
            a.channels = r.channels;
            a.samples = samples;
            a.planar.resize(size_t(r.channels) * size_t(samples));
            for (int c = 0; c < r.channels; ++c)
                for (int s = 0; s < samples; ++s)
                    a.planar[size_t(c) * size_t(samples) + size_t(s)] = (c == 0 ? 1.0f : -1.0f) * (base + float(s));
            bus.PublishAudio(kSource, a);
            d->Update(nullptr);
        };
        publish(r.first, 100.0f);
        publish(r.second, 1000.0f);
        std::shared_ptr<const vxaudio::Buffer> planar;
        int64_t position = 0;
        ASSERT_TRUE(d->PlanarAudio(planar, position));
        ASSERT_EQ(int(planar->Frames()), r.capacity);
        ASSERT_EQ(int(planar->Channels()), r.channels);
        EXPECT_EQ(position, (r.secondAt + r.second) % r.capacity);
        int wrong = 0;
        for (int c = 0; c < r.channels; ++c)
            for (int s = 0; s < r.second; ++s)
                wrong += planar->Channel(size_t(c))[(r.secondAt + s) % r.capacity] != (c == 0 ? 1.0f : -1.0f) * (1000.0f + float(s));
        EXPECT_EQ(wrong, 0) << "samples of the second block not in the buffer";
        EXPECT_FALSE(log.Contains("dropped"));
        Switch(d, false);
    }
    vxaudio::SetProcessContext(previous);
}

// A source's channel count and block length are its own: the receiver holds its audio in
// proportion to one frame (a few blocks a channel) and a buffer of at most 2^24 samples, so
// a stream of many channels or long blocks neither exhausts the memory nor stops playing.
TEST_F(NdiReceiverTest, AStreamOfManyChannelsOrLongBlocksIsHeldInProportionToItsFrames)
{
    struct Row
    {
        const char* what;
        int channels, samples, framesPerBlock;
        int capacity;  // the buffer's frames
    };
    const Row rows[] = {
        {"128 channels: the buffer as the output's block asks", 128, 1024, 512, 512 * 128},
        {"a long block for a long output block: the buffer at its bound", 8, 8192, 4096, (1 << 24) / 8},
    };
    for (const Row& r : rows)
    {
        vxaudio::ContextSettings settings;
        settings.framesPerBlock = r.framesPerBlock;
        const std::shared_ptr<vxaudio::Context> previous =
            vxaudio::SetProcessContext(vxaudio::Context::MakeOffline(settings));
        NDIReceiverDeviceNode* d = Device();
        d->Sender.SetText(kSource);
        d->Audio.SetSilently(true);
        Switch(d, true);
        vxndi::NdiAudioFrame a;
        a.channels = r.channels;
        a.samples = r.samples;
        a.planar.resize(size_t(r.channels) * size_t(r.samples));
        for (int c = 0; c < r.channels; ++c)
            std::fill_n(a.planar.begin() + ptrdiff_t(c) * r.samples, r.samples, float(c + 1));
        bus.PublishAudio(kSource, a);
        d->Update(nullptr);
        ASSERT_TRUE(d->Receiver() && d->AudioBuffer()) << r.what;
        EXPECT_EQ(d->AudioBuffer()->frames, r.capacity) << r.what;
        const size_t frame = size_t(r.channels) * size_t(r.samples);
        EXPECT_LE(d->Receiver()->HeldAudioSamples(), size_t(r.capacity) * size_t(r.channels) + 4 * frame) << r.what;
        std::shared_ptr<const vxaudio::Buffer> planar;
        int64_t position = 0;
        ASSERT_TRUE(d->PlanarAudio(planar, position)) << r.what;
        EXPECT_EQ(position, r.samples) << r.what;
        EXPECT_EQ(planar->Channel(size_t(r.channels - 1))[size_t(r.samples - 1)], float(r.channels)) << r.what;
        Switch(d, false);
        vxaudio::SetProcessContext(previous);
    }
}

// A block longer than the rings are ever made for is dropped and the log says so; the frames
// after it play on.
TEST_F(NdiReceiverTest, AnAudioBlockBeyondTheRingsBoundIsDroppedAndLogged)
{
    vxaudio::ContextSettings settings;
    settings.framesPerBlock = 48;
    const std::shared_ptr<vxaudio::Context> previous = vxaudio::SetProcessContext(vxaudio::Context::MakeOffline(settings));
    NDIReceiverDeviceNode* d = Device();
    d->Sender.SetText(kSource);
    d->Audio.SetSilently(true);
    Switch(d, true);
    const auto publish = [&](int samples, float value) {
        vxndi::NdiAudioFrame a;
        a.channels = 1;
        a.samples = samples;
        a.planar.assign(size_t(samples), value);
        bus.PublishAudio(kSource, a);
        d->Update(nullptr);
    };
    publish(64, 0.5f);
    publish(kNdiMaxAudioBlock + 1, 0.75f);
    EXPECT_TRUE(log.Contains("dropped 1 audio block")) << log.Text();
    publish(64, 0.25f);
    std::shared_ptr<const vxaudio::Buffer> planar;
    int64_t position = 0;
    ASSERT_TRUE(d->PlanarAudio(planar, position));
    EXPECT_EQ(position, 128);
    EXPECT_EQ(planar->Channel(0)[63], 0.5f);
    EXPECT_EQ(planar->Channel(0)[64], 0.25f);
    EXPECT_EQ(planar->Channel(0)[127], 0.25f);
    vxaudio::SetProcessContext(previous);
}

TEST(NdiAbsent, WithoutTheLibraryADeviceSaysSoAndNeverOpens)
{
    ReleaseAllObjects();
    CreateGlobalObject();
    StandInMachineEntry local;  // the device is to receive on this machine
    MachineEntryList() = {&local};
    auto* d = CreateObjectWithNewId<NDIReceiverDeviceNode>(glm::vec2(0.0f));
    EXPECT_EQ(d->GetInfoText(), "NDI not available");
    vxtest::LogCapture log;
    d->Sender.SetText(kSource);
    d->Running.SetSilently(true);
    d->EnabledState = true;
    d->RefreshStatus();
    EXPECT_FALSE(d->HasReceiver());
    EXPECT_FALSE(d->Running.Value());
    EXPECT_TRUE(log.Contains("Failed to initialize device: NDI not available"));
    ReleaseAllObjects();
    MachineEntryList().clear();
}

// A machine without the NDI library that is not the one the device runs on leaves the device
// alone: it is enabled on the machine its "Run on" names, and "Receive" stays ticked for the
// whole cluster instead of being switched off by a machine that was never to receive.
TEST(NdiAbsent, AMachineWithoutTheLibraryLeavesADeviceThatRunsElsewhereRunning)
{
    ReleaseAllObjects();
    CreateGlobalObject();
    StandInMachineEntry local;
    local.SetAddress("10.0.0.1", "");
    local.SetRole(MachineRole_Editor);
    StandInMachineEntry primary;
    primary.SetAddress("10.0.0.9", "");
    primary.SetRole(MachineRole_Primary);
    MachineEntryList() = {&local, &primary};
    DefaultClusterLink().enabled = true;
    auto* d = CreateObjectWithNewId<NDIReceiverDeviceNode>(glm::vec2(0.0f));
    vxtest::LogCapture log;
    d->Sender.SetText(kSource);
    d->WorkOn.AppendSilently("10.0.0.9");
    d->Running.SetSilently(true);
    d->EnabledState = true;
    d->RefreshStatus();
    d->RefreshStatus();
    EXPECT_TRUE(d->Running.Value());
    EXPECT_FALSE(d->HasReceiver());
    EXPECT_FALSE(log.Contains("Failed to initialize device")) << log.Text();
    d->Running.SetSilently(false);
    d->RefreshStatus();
    d->RefreshStatus();
    ReleaseAllObjects();
    DefaultClusterLink().enabled = false;
    MachineEntryList().clear();
}

// The Device kind of Get data through the device nodes' registration: switched on but without a
// picture yet the receiver reads enabled and not active; with a frame it is active and its
// picture is the node's texture; switched off it no longer reads enabled.
TEST_F(NdiReceiverTest, GetDataTellsTheReceiversWishFromWhetherItRuns)
{
    registrar->Register(Subsystem_MediaNodes, RegisterDeviceNodes, UnregisterDeviceNodes);
    NDIReceiverDeviceNode* d = Device();
    d->Name.SetSilently("Stage camera");
    d->Sender.SetText(kSource);
    auto* node = static_cast<VGetObjectDataNode*>(MakeGetObjectDataNode(AllocateObjectId(), glm::vec2(0.0f), true));
    ASSERT_TRUE(node->RebuildPins(PinDataType_Device, 18));
    ASSERT_EQ(node->outputs.size(), 4u);
    auto* source = CreateObjectWithNewId<devicenodetest::DeviceSourceNode>(glm::vec2(0.0f));
    source->output->object = d;
    Wire(source->output, node->inputs.at(0));
    auto flag = [&](size_t i) { return static_cast<VBooleanOutput*>(node->outputs[i])->value; };

    Switch(d, true);
    Run(node);
    EXPECT_EQ(static_cast<VStringOutput*>(node->outputs[0])->value, "Stage camera");
    EXPECT_TRUE(flag(2));   // Enabled
    EXPECT_FALSE(flag(3));  // Active: no picture yet

    bus.SetStreaming(kSource, true);
    bus.PublishVideo(kSource, Frame(4, 4, 10, 20, 30));
    d->Update(nullptr);
    Run(node);
    EXPECT_TRUE(flag(2));
    EXPECT_TRUE(flag(3));
    const NodeTextureRef picture = static_cast<VTextureOutput*>(node->outputs[1])->texture;
    ASSERT_TRUE(picture && d->GetTexture());
    EXPECT_EQ(picture->GetId(), d->GetTexture()->GetId());

    Switch(d, false);
    Run(node);
    EXPECT_FALSE(flag(2));
}

// ---- the inspector in real Dear ImGui frames ------------------------------------------------

namespace
{
class NdiReceiverSettingsFrames : public NdiReceiverTest
{
protected:
    void SetUp() override
    {
        NdiReceiverTest::SetUp();
        CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        NdiReceiverTest::TearDown();
    }
    void Frame(NDIReceiverDeviceNode& d) { devicesettings::Frame(d); }
    bool Click(NDIReceiverDeviceNode& d, const char* label) { return devicesettings::Click(d, label); }
    // The radio button of the suggestion at this place in the list (a name row: the place's
    // id scope, then "##name").
    static bool ClickSuggestion(NDIReceiverDeviceNode& d, std::size_t i)
    {
        const auto id = [i](ImGuiID window) {
            const int index = static_cast<int>(i);
            return ImHashStr("##name", 0, ImHashData(&index, sizeof index, window));
        };
        return devicesettings::ClickId(d, id, ImGui::GetStyle().WindowPadding.x + ImGui::GetFrameHeight() * 0.5f);
    }
};
}  // namespace

TEST_F(NdiReceiverSettingsFrames, ASuggestionPicksTheSourceOnlyWhileTheStreamIsFreeToEdit)
{
    constexpr const char* kSecond = "STUDIO (Cam 2)";
    bus.AddSource(kSecond);
    struct Case
    {
        const char* name;
        bool running, editedFromLayouts;
        const char* senderAfter;
    };
    const Case cases[] = {
        {"stopped: the suggestion is taken", false, false, kSecond},
        {"edited from a layer layout: listed, not offered", false, true, "None"},
        {"running: no suggestions", true, false, "None"},
    };
    for (const Case& c : cases)
    {
        NDIReceiverDeviceNode* d = Device();
        d->ScanSources(false);
        ASSERT_EQ(d->FindSourceIndex(kSecond), 1) << c.name;
        d->Running.SetSilently(c.running);
        if (c.editedFromLayouts)
        {
            ++d->EditCount;
            d->RefreshStatus();
        }
        const bool clicked = ClickSuggestion(*d, 1);
        EXPECT_EQ(clicked, !c.running && !c.editedFromLayouts) << c.name;
        EXPECT_STREQ(d->Sender.Text(), c.senderAfter) << c.name;
        if (clicked)
        {
            EXPECT_STREQ(d->Sender.committed.data(), kSecond) << c.name;
        }
    }
}

// Source names come from the network: each suggestion shows its whole name, "#" and all (an
// ImGui label would hide what follows "##" and give two names ending in the same "###..." one
// row), and a click on a row takes that row's source.
TEST_F(NdiReceiverSettingsFrames, EverySuggestionShowsItsWholeNameAndPicksItsOwnSource)
{
    const std::vector<std::string> names = {"CAMS (Left##wide)", "CAMS (Back###x)", "CAMS (Front###x)"};
    for (const std::string& name : names) bus.AddSource(name);
    NDIReceiverDeviceNode* d = Device();
    d->ScanSources(false);
    ASSERT_EQ(d->SourceNames().size(), names.size() + 1);
    std::string text;
    ImGui::NewFrame();
    ImGui::SetNextWindowSize(ImVec2(500, 700));
    ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration);
    text = TextDrawnBy([&] { d->DrawSettings(); });
    ImGui::End();
    ImGui::Render();
    for (const std::string& name : names) EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
    for (std::size_t i = 0; i < d->SourceNames().size(); ++i)
    {
        const std::string& name = d->SourceNames()[i];
        ASSERT_TRUE(ClickSuggestion(*d, i)) << name;
        EXPECT_EQ(std::string(d->Sender.Text()), name);
        EXPECT_EQ(std::string(d->Sender.committed.data()), name);
    }
}

TEST_F(NdiReceiverSettingsFrames, TheIdentificationCardCheckboxShowsTheCardAtItsResolution)
{
    NDIReceiverDeviceNode* d = Device();
    d->Update(nullptr);
    EXPECT_FALSE(d->GetTexture());
    ASSERT_TRUE(Click(*d, "Enable ID override"));
    EXPECT_TRUE(d->EnableIDOverride.Value());
    d->Update(nullptr);
    ASSERT_TRUE(d->GetTexture());
    EXPECT_EQ(d->GetTexture()->GetWidth(), 960);
    EXPECT_EQ(d->GetTexture()->GetHeight(), 540);
}

// The box says whether the device receives in the palette's colour of an active state (3) or
// of an inactive one (6), as every device's box does.
TEST_F(NdiReceiverSettingsFrames, TheBoxSaysWhetherItReceivesInThePalettesColours)
{
    InitUiStyle(1.0f);  // the palette, as the start-up sets it
    NDIReceiverDeviceNode* d = Device();
    devicesettings::BoxText box = devicesettings::DrawBox(*d);
    EXPECT_NE(box.text.find("Inactive"), std::string::npos) << box.text;
    EXPECT_TRUE(box.colours.count(PaletteColorU32(6))) << "Inactive in palette colour 6";
    d->Sender.SetText(kSource);
    Switch(d, true);
    ASSERT_TRUE(d->HasReceiver());
    box = devicesettings::DrawBox(*d);
    EXPECT_NE(box.text.find("Receiving"), std::string::npos) << box.text;
    EXPECT_TRUE(box.colours.count(PaletteColorU32(3))) << "Receiving in palette colour 3";
}

// While a layer layout's "Set ndi stream" node drives the stream, the panel says so in the
// palette's warning colour (13).
TEST_F(NdiReceiverSettingsFrames, ALayerLayoutsHoldOnTheStreamIsToldInThePalettesWarningColour)
{
    InitUiStyle(1.0f);
    devicesettings::EnsureFontsBuilt();
    NDIReceiverDeviceNode* d = Device();
    ++d->EditCount;
    d->RefreshStatus();
    Frame(*d);
    Frame(*d);
    const std::string letters = LettersDrawnInWindow(ImGui::FindWindowByName("Settings"));
    EXPECT_NE(letters.find("Streampropertieseditedfromlayerlayouts"), std::string::npos) << letters;
    EXPECT_TRUE(LetterColoursInWindow(ImGui::FindWindowByName("Settings")).count(PaletteColorU32(13)));
}
