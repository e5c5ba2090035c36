// The audio receiver device: on this machine's PortAudio layer (no input device: the receiver
// says so and opens without audio), and on the tests' device layer, whose inputs play LTC WAV
// files into offline contexts rendered one application frame at a time, with a timeline group
// chasing what the receiver decodes.
#include "TestAudioLayer.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "support/StandInMachineEntry.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/audio/AudioDeviceSources.h"
#include "devices/audio/AudioDevicesRegistration.h"
#include "devices/audio/AudioReceiverDeviceNode.h"
#include "devices/audio/LTCDecoderNode.h"
#include "timeline/TimelineGroupTestKit.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"

#include "platform_app/Clock.h"
#include "timeline/TimelinePlayback.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <cmath>
#include <thread>

namespace
{
std::string DataJson(AudioReceiverDeviceNode& device)
{
    std::string out;
    JsonWriter writer(out);
    device.WriteDeviceJson(writer);
    return out;
}

class AudioReceiverTest : public grouptest::GroupFixture
{
protected:
    void SetUp() override
    {
        GroupFixture::SetUp();
        savedClocks = GetTimelineClocks();
        GetTimelineClocks().elapsedSeconds = [this] { return clock.Now(); };
        GetTimelineClocks().nanoseconds = [this] { return static_cast<int64_t>(std::llround(clock.Now() * 1e9)); };
    }
    void TearDown() override
    {
        GetTimelineClocks() = savedClocks;
        GroupFixture::TearDown();
    }

    AudioReceiverDeviceNode* MakeReceiver() { return CreateObjectWithNewId<AudioReceiverDeviceNode>(glm::vec2(0, 0)); }

    // Opens the receiver on a test input as its enable step does once the source is chosen.
    void OpenOn(AudioReceiverDeviceNode& device, const std::string& name)
    {
        device.Running.SetSilently(true);
        device.EnabledState = true;
        ASSERT_TRUE(device.OpenSource(name + "~test:" + name));
        ASSERT_NE(device.InputNode(), nullptr);
    }

    // One application frame of the device steps: the input renders a frame's samples, then
    // the enable step and the update run.
    void DeviceFrame(AudioReceiverDeviceNode& device)
    {
        if (device.PrivateContext()) device.PrivateContext()->RenderOffline(1);
        device.RefreshStatus();
        device.Update(nullptr);
    }

    // The loudest sample of the device's audio block after two frames of its steps.
    float BlockPeak(AudioReceiverDeviceNode& device)
    {
        DeviceFrame(device);
        DeviceFrame(device);
        float p = 0.0f;
        for (float x : device.NodeAudioBlock()->samples) p = std::max(p, std::fabs(x));
        return p;
    }

    vxapp::ManualClock clock{500.0};
    TimelineClocks savedClocks;
};
}

TEST_F(AudioReceiverTest, WithoutAnInputDeviceTheReceiverSaysSoAndOpensWithoutAudio)
{
    // PortAudio's layer on this machine: no sound system, so no input device is listed.
    ASSERT_EQ(vxaudio::GetAudioDeviceLayer().Name(), "PortAudio");
    // Source discovery lists this machine's audio inputs: only "None".
    RegisterAudioDevices();
    auto local = std::make_unique<StandInMachineEntry>();
    MachineEntryList().insert(MachineEntryList().begin(), local.get());
    DeviceController controller;
    SetDeviceController(&controller);
    DeviceSourceList& sources = controller.sources;
    SetDeviceSources(&sources);
    sources.adapterSource = [] { return std::vector<vxplatform::NetworkAdapterInfo>{}; };
    sources.Refresh(DeviceFamily_Network);
    controller.CreateLocalMachineEntry();
    sources.Refresh(DeviceFamily_AudioIn);
    ASSERT_EQ(sources.GetFamilyList(DeviceFamily_AudioIn)->size(), 1u);
    EXPECT_EQ(sources.GetFamilyList(DeviceFamily_AudioIn)->front().Name, "None");

    AudioReceiverDeviceNode* device = MakeReceiver();
    EXPECT_EQ(device->NameText(), "Audio Input 0");
    EXPECT_FALSE(device->IsSender);
    device->WorkOn.AppendSilently("None");
    device->Running.Set(true);
    device->RefreshStatus();  // the enable step takes the wish
    device->RefreshStatus();  // and opens
    EXPECT_TRUE(device->IsOpen());
    EXPECT_TRUE(device->Running.Value());
    EXPECT_EQ(LogCount("Source set to 'None'"), 1);

    // A source chosen on a machine that had the device: still not here.
    device->Disable();
    EXPECT_TRUE(device->OpenSource("Line In~ALSA:Line In"));
    EXPECT_EQ(LogCount("Source set to 'None'"), 2);
    EXPECT_TRUE(device->IsOpen());
    EXPECT_EQ(device->InputNode(), nullptr);
    EXPECT_EQ(device->NodeAudioBlock(), nullptr);
    device->ParseLTC.Set(true);
    for (int i = 0; i < 3; ++i) DeviceFrame(*device);
    TimecodeReading reading;
    EXPECT_FALSE(device->GetTimecode(reading));
    device->Disable();
    controller.Clear();
    SetDeviceSources(nullptr);
    SetDeviceController(nullptr);
    auto& machines = MachineEntryList();
    machines.erase(std::remove(machines.begin(), machines.end(), local.get()), machines.end());
    UnregisterAudioDevices();
}

// Two interfaces of one model carry one name: the one ticked in "Run on" (its key) opens, and
// its LTC is what the receiver decodes.
TEST_F(AudioReceiverTest, OfTwoInputsOfOneNameTheTickedOneOpens)
{
    audiotest::ScopedTestAudioLayer layer;
    // The keys carry the device's name, '#' and all, as the host interface reports it.
    int n = 0;
    for (const auto& [key, start] : {std::pair<const char*, const char*>{"ALSA:Deck #2 (hw:1)", "00:00:00:00"},
                                     {"ALSA:Deck #2 (hw:2)", "01:00:00:00"}})
    {
        const std::filesystem::path wav = audiotest::MakeLtcWav(folder.Path(), "25", start, 2.0);
        const std::filesystem::path kept = folder.Path() / ("ltc_" + std::to_string(++n) + ".wav");
        std::filesystem::rename(wav, kept);
        layer->inputs.push_back({vxaudio::DeviceInfo{"Deck #2", key, 0, 1, 48000.0}, audiotest::LoadSound(kept)});
    }
    RegisterAudioDevices();
    auto local = std::make_unique<StandInMachineEntry>();
    MachineEntryList().insert(MachineEntryList().begin(), local.get());
    DeviceController controller;
    SetDeviceController(&controller);
    DeviceSourceList& sources = controller.sources;
    SetDeviceSources(&sources);
    sources.Refresh(DeviceFamily_AudioIn);
    const std::vector<DeviceSource>& inputs = *sources.GetFamilyList(DeviceFamily_AudioIn);
    ASSERT_EQ(inputs.size(), 3u);  // "None" and the two
    EXPECT_EQ(inputs[1].Name, inputs[2].Name);

    for (size_t pick : {size_t(2), size_t(1)})
    {
        SCOPED_TRACE(inputs[pick].Details);
        AudioReceiverDeviceNode* device = MakeReceiver();
        // The key a tick writes, in its older form without machine part, which every machine
        // matches.
        device->WorkOn.AppendSilently(inputs[pick].Name + "#" + inputs[pick].Details);
        device->ParseLTC.Set(true);
        device->Running.Set(true);
        device->RefreshStatus();  // the enable step takes the wish
        device->RefreshStatus();  // and opens
        ASSERT_NE(device->InputNode(), nullptr);
        EXPECT_EQ(device->InputNode()->Device().key, inputs[pick].Details);
        TimecodeReading r;
        bool decoded = false;
        for (int f = 0; f < 25 && !decoded; ++f)
        {
            DeviceFrame(*device);
            decoded = device->GetTimecode(r);
        }
        ASSERT_TRUE(decoded);
        EXPECT_EQ(r.hours, pick == 2 ? 1 : 0);
        device->Disable();
    }
    controller.Clear();
    SetDeviceSources(nullptr);
    SetDeviceController(nullptr);
    auto& machines = MachineEntryList();
    machines.erase(std::remove(machines.begin(), machines.end(), local.get()), machines.end());
    UnregisterAudioDevices();
}

// The source a device opens is the device's name, "~" and its key; either may hold a '~' or a
// '#' of its own (a key carries the device's name), and the device is still the one ticked.
TEST(AudioDeviceSources, ASourceFindsItsDeviceWhateverItsNameAndKeyHold)
{
    const std::vector<vxaudio::DeviceInfo> devices = {
        {"USB Audio", "usb:1", 0, 1, 48000.0},
        {"USB Audio", "usb:2", 0, 1, 48000.0},
        {"Deck~A", "ALSA:Deck~A", 0, 1, 48000.0},
        {"Desk #2", "ALSA:Desk #2", 0, 1, 48000.0},
    };
    struct Case
    {
        const char* source;
        int index;
    } cases[] = {
        {"USB Audio~usb:2", 1},
        {"USB Audio~usb:9", 0},  // the key is gone: the first of that name
        {"Deck~A~ALSA:Deck~A", 2},
        {"Desk #2~ALSA:Desk #2", 3},
        {"None~-1", -1},
        {"Gone~ALSA:Gone", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindAudioDeviceIndex(devices, c.source), c.index) << c.source;
}

TEST_F(AudioReceiverTest, LtcAtEveryRateIsChasedByATimelineGroup)
{
    struct Rate
    {
        const char* fps;
        int32_t numerator;
        double seconds;  // the timecode's seconds per LTC frame at its nominal rate
    };
    const Rate rates[] = {{"24", 24, 1.0 / 24}, {"25", 25, 1.0 / 25}, {"29.97", 30, 1.0 / 30}, {"30", 30, 1.0 / 30}};
    for (const Rate& rate : rates)
    {
        SCOPED_TRACE(std::string(rate.fps) + " fps");
        audiotest::ScopedTestAudioLayer layer;
        layer->AddInput("LTC", audiotest::LoadSound(audiotest::MakeLtcWav(folder.Path(), rate.fps, "00:00:09:00", 4.0,
                                                                          "gain -10", "0.05")));
        AudioReceiverDeviceNode* device = MakeReceiver();
        device->ParseLTC.Set(true);
        OpenOn(*device, "LTC");

        VXTimelineGroup* group = MakeGroup("Stage");
        group->Engaged.SetSilently(true);
        group->SetDeviceSource(device);
        VXTimeline* show = CreateTimelineObject(AllocateObjectId(), nullptr, true);
        show->Duration.SetSilently(600.0f);
        show->AutoDuration.SetSilently(false);
        show->Engaged.SetSilently(true);
        show->Stop(true, true);
        auto* section = CreateObject<VXSection>(AllocateObjectId(), show, 5.0f, 10.0f);
        section->Mode.SetSilently(TimecodeOffset_Custom);
        section->OffsetStart.SetSilently(8.0f);
        show->Sections.Items().push_back(section);
        show->SortSections();
        group->Timelines.items.push_back(show);

        // Three seconds of application frames at 25 fps, one frame of samples each.
        for (int i = 0; i < 75; ++i)
        {
            clock.Advance(1.0 / 25.0);
            DeviceFrame(*device);
            StepWithTimelines(*group);
        }
        TimecodeReading r;
        ASSERT_TRUE(device->GetTimecode(r));
        EXPECT_EQ(r.rateNumerator, rate.numerator);
        EXPECT_EQ(r.rateDenominator, 1);
        EXPECT_FALSE(r.negative);
        // Three seconds in from 00:00:09:00: 00:00:12, within the frame or two libltc holds.
        const double received = r.hours * 3600 + r.minutes * 60 + r.seconds + r.frames * rate.seconds;
        EXPECT_NEAR(received, 12.0, 0.1);
        EXPECT_TRUE(show->IsChasingTimecode());
        EXPECT_EQ(group->tcState, TimecodeState_Chasing);
        // The section's timecode starts at 8 s: the playhead runs 8 s behind the timecode.
        EXPECT_NEAR(show->GetPlayhead(true), received - 3.0, 0.2);

        // The input ends: after ten frames without a decoded frame there is no timecode.
        const std::size_t stop = 75 + 25 + 12;
        for (std::size_t i = 75; i < stop; ++i)
        {
            clock.Advance(1.0 / 25.0);
            DeviceFrame(*device);
            ++frame;
        }
        EXPECT_FALSE(device->GetTimecode(r));
        EXPECT_EQ(r.rateNumerator, 0);
        device->Disable();
        ReleaseAllObjects();
    }
}

TEST_F(AudioReceiverTest, OffsetParseSwitchAndAudioBlock)
{
    audiotest::ScopedTestAudioLayer layer;
    layer->AddInput("LTC", audiotest::LoadSound(audiotest::MakeLtcWav(folder.Path(), "25", "00:00:00:00", 2.0)));
    AudioReceiverDeviceNode* device = MakeReceiver();
    OpenOn(*device, "LTC");
    ASSERT_NE(device->NodeAudioBlock(), nullptr);
    EXPECT_EQ(device->NodeAudioBlock()->frames, 480);
    EXPECT_EQ(device->NodeAudioBlock()->channels, 1);
    DeviceFrame(*device);
    DeviceFrame(*device);
    // The block carries the input signal (LTC at -3 dBFS).
    float peak = 0.0f;
    for (float x : device->NodeAudioBlock()->samples) peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.5f);

    // ParseLTC off: no timecode, whatever the decoder sees.
    TimecodeReading r;
    EXPECT_FALSE(device->GetTimecode(r));

    // An offset of 00:00:00:02, negative, on 00:00:00:01 at 25 fps: 00:00:00:01 below zero.
    device->ParseLTC.Set(true);
    device->Offset.Set(timecodeHMSF{0, 0, 0, 2});
    device->OffsetNegative.Set(true);
    LTCDecoderNode& decoder = *device->Decoder();
    for (int f = 0; f < 25; ++f) decoder.AcceptDecoded(0, 0, 5, f);
    decoder.AcceptDecoded(0, 0, 0, 1);
    device->Update(nullptr);
    ASSERT_TRUE(device->GetTimecode(r));
    EXPECT_EQ((std::vector<int>{r.hours, r.minutes, r.seconds, r.frames}), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_TRUE(r.negative);
    EXPECT_EQ(r.rateNumerator, 25);
    // Parse LTC switched off other than by its checkbox (undo, a peer): no timecode either.
    device->ParseLTC.SetSilently(false);
    device->Update(nullptr);
    EXPECT_FALSE(device->GetTimecode(r));
    device->Disable();
}

TEST_F(AudioReceiverTest, OpenFailuresSwitchRunningOff)
{
    struct Case
    {
        const char* name;
        bool disconnected;
        const char* openError;
        const char* logged;
    };
    const Case cases[] = {
        {"a device marked disconnected", true, "", "Failed to initialise device: Refresh device list."},
        {"a device layer error", false, "device busy", "Failed to connected to: \"LTC (device busy)\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        audiotest::ScopedTestAudioLayer layer;
        layer->AddInput("LTC", nullptr);
        layer->openError = c.openError;
        if (c.disconnected) layer->StatusOf(layer->inputs[0].info)->MarkDisconnected();
        AudioReceiverDeviceNode* device = MakeReceiver();
        device->Running.SetSilently(true);
        device->EnabledState = true;
        EXPECT_FALSE(device->OpenSource("LTC~test:LTC"));
        EXPECT_EQ(LogCount(c.logged), 1) << log.Text();
        EXPECT_EQ(device->InputNode(), nullptr);
        EXPECT_EQ(device->PrivateContext(), nullptr);
    }
}

TEST_F(AudioReceiverTest, AnUnpluggedDeviceIsReleasedAfterItsGraceAndRunningSwitchesOff)
{
    audiotest::ScopedTestAudioLayer layer;
    layer->AddInput("LTC", audiotest::LoadSound(audiotest::MakeLtcWav(folder.Path(), "25", "00:00:00:00", 1.0)));
    std::vector<std::pair<int32_t, std::string>> released;
    AudioDeviceReleaseHook() = [&](int32_t type, const std::string& key) { released.emplace_back(type, key); };
    AudioReceiverDeviceNode* device = MakeReceiver();
    OpenOn(*device, "LTC");
    UndoController undo;
    SetUndoController(&undo);
    DefaultClusterLink().sent.clear();
    layer->StatusOf(layer->inputs[0].info)->MarkDisconnected();  // the layer's notice
    DeviceFrame(*device);
    EXPECT_TRUE(device->Running.Value());  // within the grace
    std::this_thread::sleep_for(std::chrono::nanoseconds(kAudioDisconnectGraceNs + 50'000'000));
    device->RefreshStatus();
    EXPECT_EQ(LogCount("\"LTC\" - Device Disconnected."), 1);
    EXPECT_FALSE(device->Running.Value());
    // Switched off as an edit: the undo history and the cluster's copies see it off too.
    EXPECT_EQ(undo.History().size(), 1u);
    ASSERT_EQ(DefaultClusterLink().sent.size(), 1u);
    EXPECT_NE(DefaultClusterLink().sent.back().payload.find("\"Current\": false"), std::string::npos)
        << DefaultClusterLink().sent.back().payload;
    SetUndoController(nullptr);
    DefaultClusterLink().sent.clear();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], (std::pair<int32_t, std::string>{DeviceType_AudioReceiver, "test:LTC"}));
    device->RefreshStatus();  // closes
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(device->InputNode(), nullptr);
    AudioDeviceReleaseHook() = nullptr;
}

// An unplugged device's grace belongs to the opening it started in: closed within the grace,
// the gone device is released at once, and the device reopened on another input keeps running
// when the old grace would have ended.
TEST_F(AudioReceiverTest, AGraceEndsWithTheOpeningItWasStartedFor)
{
    audiotest::ScopedTestAudioLayer layer;
    const auto sound = audiotest::LoadSound(audiotest::MakeLtcWav(folder.Path(), "25", "00:00:00:00", 1.0));
    layer->AddInput("LTC", sound);
    layer->AddInput("LTC B", sound);
    std::vector<std::pair<int32_t, std::string>> released;
    AudioDeviceReleaseHook() = [&](int32_t type, const std::string& key) { released.emplace_back(type, key); };
    AudioReceiverDeviceNode* device = MakeReceiver();
    OpenOn(*device, "LTC");
    layer->StatusOf(layer->inputs[0].info)->MarkDisconnected();  // the layer's notice
    DeviceFrame(*device);
    ASSERT_TRUE(device->Running.Value());  // within the grace
    device->Disable();
    OpenOn(*device, "LTC B");
    std::this_thread::sleep_for(std::chrono::nanoseconds(kAudioDisconnectGraceNs + 50'000'000));
    DeviceFrame(*device);
    EXPECT_TRUE(device->Running.Value());
    EXPECT_TRUE(device->IsOpen());
    ASSERT_NE(device->InputNode(), nullptr);
    EXPECT_EQ(device->InputNode()->Device().key, "test:LTC B");
    // Only the unplugged device was released, when its opening closed.
    const std::vector<std::pair<int32_t, std::string>> only{{DeviceType_AudioReceiver, "test:LTC"}};
    EXPECT_EQ(released, only);
    EXPECT_EQ(LogCount("\"LTC B\" - Device Disconnected."), 0) << log.Text();
    device->Disable();
    AudioDeviceReleaseHook() = nullptr;
}

TEST_F(AudioReceiverTest, SettingsReadBackAndOlderOffsetsAreRead)
{
    AudioReceiverDeviceNode* device = MakeReceiver();
    device->ParseLTC.SetSilently(true);
    device->Offset.SetSilently(timecodeHMSF{1, 2, 3, 4});
    device->OffsetNegative.SetSilently(true);
    device->Volume.SetSilently(std::numeric_limits<float>::infinity());
    device->SignalGrace.SetSilently(5);
    const std::string text = DataJson(*device);
    EXPECT_EQ(text, R"({"Receiver": "","ParseLTC": true,"OffsetV2": [1, 2, 3, 4, true],"Volume": 1.0,"signalGrace": 5})");

    struct Case
    {
        const char* json;
        timecodeHMSF offset;
        bool negative;
        bool parse;
    };
    const Case cases[] = {
        {R"({"OffsetV2":[0,0,1,2,false],"ParseLTC":1})", {0, 0, 1, 2}, false, false},
        {R"({"Offset":[0,1,0,3],"Offset.Negative":true,"ParseLTC":true})", {0, 1, 0, 3}, true, true},
        {R"({"Receiver":"Line In~ALSA:Line In"})", {0, 0, 0, 0}, false, false},
        {R"({"OffsetV2":[1,2],"Offset":"bad"})", {0, 0, 0, 0}, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        AudioReceiverDeviceNode* copy = MakeReceiver();
        copy->Offset.SetSilently(timecodeHMSF{9, 9, 9, 9});
        rapidjson::Document doc;
        doc.Parse(c.json);
        copy->ReadDeviceJson(doc);
        EXPECT_TRUE(copy->Offset.Value() == c.offset);
        EXPECT_EQ(copy->OffsetNegative.Value(), c.negative);
        EXPECT_EQ(copy->ParseLTC.Value(), c.parse);
    }
}

namespace
{
// The receiver's "Stream" section in real Dear ImGui frames.
class AudioReceiverSettingsTest : public uitest::PanelHarness<AudioReceiverTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(kSize, [this] {
            if (device) device->DrawSettings();
        });
    }
    std::string Text()
    {
        std::string text;
        PanelFrame(kSize, [&] { text = TextDrawnBy([this] { device->DrawSettings(); }); });
        return text;
    }
    float Find(const char* label) { return FindItem(label, kSize, 40.0f, 560.0f); }

    const ImVec2 kSize{420.0f, 600.0f};
    HeadlessImGui imgui;
    AudioReceiverDeviceNode* device = nullptr;
};
}  // namespace

// Closed, the section offers "Run on" and "Refresh", which asks source discovery for the audio
// inputs; open on a device it names the device, and "Parse LTC" (one undo step) brings the
// offset editor and the decoded timecode with its rate.
TEST_F(AudioReceiverSettingsTest, TheStreamSectionFollowsTheDeviceAndParseLtc)
{
    audiotest::ScopedTestAudioLayer layer;
    layer->AddInput("LTC", audiotest::LoadSound(audiotest::MakeLtcWav(folder.Path(), "25", "00:00:20:00", 2.0)));
    RegisterAudioDevices();
    std::vector<int> refreshed;
    AudioSourceRefreshHook() = [&refreshed](int family) { refreshed.push_back(family); };
    device = MakeReceiver();
    undo->ClearHistory();

    std::string text = Text();
    EXPECT_NE(text.find("Min consecutive frames"), std::string::npos) << text;
    EXPECT_EQ(text.find("Parse LTC"), std::string::npos) << text;
    const float refresh = Find("Refresh");
    ASSERT_GE(refresh, 0.0f);
    Click(40.0f, refresh + 1.0f);
    EXPECT_EQ(refreshed, std::vector<int>{DeviceFamily_AudioIn});

    OpenOn(*device, "LTC");
    DeviceFrame(*device);
    text = Text();
    EXPECT_NE(text.find("Device LTC"), std::string::npos) << text;
    EXPECT_EQ(text.find("Refresh"), std::string::npos) << text;
    EXPECT_EQ(text.find("Timecode offset:"), std::string::npos) << text;

    const float parse = Find("Parse LTC");
    ASSERT_GE(parse, 0.0f);
    LetASecondPass();
    Click(20.0f, parse + 1.0f);
    EXPECT_TRUE(device->ParseLTC.Value());
    EXPECT_EQ(undo->History().size(), 1u);
    TimecodeReading r;
    bool decoded = false;
    for (int f = 0; f < 25 && !decoded; ++f)
    {
        DeviceFrame(*device);
        decoded = device->GetTimecode(r);
    }
    ASSERT_TRUE(decoded);
    text = Text();
    EXPECT_NE(text.find("Timecode offset:"), std::string::npos) << text;
    char shown[64];
    std::snprintf(shown, sizeof shown, "Timecode + Offset: [%02d:%02d:%02d:%02d]", r.hours, r.minutes, r.seconds, r.frames);
    EXPECT_NE(text.find(shown), std::string::npos) << text;
    std::snprintf(shown, sizeof shown, "Rate: %.2fFPS", static_cast<double>(r.rateNumerator) / r.rateDenominator);
    EXPECT_NE(text.find(shown), std::string::npos) << text;
    EXPECT_EQ(r.seconds, 20);

    // Switched off again: the record goes with it.
    const float again = Find("Parse LTC");
    ASSERT_GE(again, 0.0f);
    LetASecondPass();
    Click(20.0f, again + 1.0f);
    EXPECT_FALSE(device->ParseLTC.Value());
    EXPECT_FALSE(device->GetTimecode(r));
    EXPECT_EQ(undo->History().size(), 2u);
    device->Disable();
    AudioSourceRefreshHook() = nullptr;
    UnregisterAudioDevices();
}


// The device's own "Volume" field, dragged in real frames on an open input: each step of the
// drag reaches the input gain as it is shown, not only the drag's end, and the drag is one
// undo step.
TEST_F(AudioReceiverSettingsTest, DraggingTheVolumeFieldSetsTheInputGainAsItGoes)
{
    audiotest::ScopedTestAudioLayer layer;
    layer->AddInput("LTC", audiotest::LoadSound(audiotest::MakeLtcWav(folder.Path(), "25", "00:00:00:00", 2.0)));
    device = MakeReceiver();
    OpenOn(*device, "LTC");
    const float full = BlockPeak(*device);
    ASSERT_GT(full, 0.5f);
    undo->ClearHistory();

    const float y = Find("Volume");
    ASSERT_GE(y, 0.0f);
    Mouse(200.0f, y + 1.0f, false);
    Redraw();
    Mouse(200.0f, y + 1.0f, true);
    Redraw();
    for (int step = 1; step <= 6; ++step)
    {
        Mouse(200.0f - 10.0f * static_cast<float>(step), y + 1.0f, true);
        Redraw();
    }
    const float dragged = device->Volume.Value();
    ASSERT_LT(dragged, 0.8f) << "the drag moved the volume";
    EXPECT_NEAR(BlockPeak(*device), full * dragged, 0.02f) << "while the drag goes on";
    Mouse(200.0f - 60.0f, y + 1.0f, false);
    Redraw();
    Redraw();
    EXPECT_NEAR(BlockPeak(*device), full * device->Volume.Value(), 0.02f);
    EXPECT_FLOAT_EQ(device->Volume.committed, device->Volume.Value());
    EXPECT_EQ(undo->History().size(), 1u);
    device->Disable();
}

// The input volume is edited by the device's field (committed at the drag's end), by an undo
// or redo of that edit and by a peer's copy of it; each reaches the input gain, whose output
// is what the device's audio block carries.
TEST_F(AudioReceiverTest, EveryEditOfTheVolumeReachesTheInputGain)
{
    audiotest::ScopedTestAudioLayer layer;
    layer->AddInput("LTC", audiotest::LoadSound(audiotest::MakeLtcWav(folder.Path(), "25", "00:00:00:00", 2.0)));
    AudioReceiverDeviceNode* device = MakeReceiver();
    OpenOn(*device, "LTC");
    const float full = BlockPeak(*device);
    ASSERT_GT(full, 0.5f);

    UndoController undo;
    SetUndoController(&undo);
    // The field's commit at the end of a drag, as its panel makes it.
    device->Volume.Store(0.25f);
    device->Volume.Commit();
    device->OnPropertyChanged(kAudioReceiverVolumeId);
    EXPECT_NEAR(BlockPeak(*device), full * 0.25f, 0.02f);
    ASSERT_TRUE(undo.Undo());
    EXPECT_FLOAT_EQ(device->Volume.Value(), 1.0f);
    EXPECT_NEAR(BlockPeak(*device), full, 0.02f) << "an undo brings the gain back";
    ASSERT_TRUE(undo.Redo());
    EXPECT_NEAR(BlockPeak(*device), full * 0.25f, 0.02f) << "a redo sets it again";
    SetUndoController(nullptr);
    device->Disable();
}
