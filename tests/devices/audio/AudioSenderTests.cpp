// The audio output device: on this machine's PortAudio layer it opens the process context's
// output (no sound card: the null output, here the offline context the tests render), Play
// video's player plays into its monitor, its test tone and frequency bounds, the timeline it
// keeps and its settings JSON.
#include "TestAudioLayer.h"
#include "core/util/LogCapture.h"
#include "devices/audio/AudioDeviceSources.h"

#include "assets/playback/VideoPlayer.h"
#include "assets/playback/decoding/FfmpegAudio.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/audio/AudioDevicesRegistration.h"
#include "devices/audio/AudioSenderDeviceNode.h"
#include "medianodes/MediaNodeHooks.h"
#include "platform_audio/SpectrumMonitorNode.h"
#include "render/RenderTestKit.h"
#include "support/MediaClipKit.h"
#include "stage/SceneRoot.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"

#include <imgui.h>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
class AudioSenderTest : public vxtest::GlTest
{
protected:
    void SetUp() override
    {
        vxtest::GlTest::SetUp();
        ReleaseAllObjects();
        context = vxaudio::Context::MakeOffline(vxaudio::ContextSettings{44100, 512, 2});
        previous = vxaudio::SetProcessContext(context);
        RegisterAudioDevices();
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        UnregisterAudioDevices();
        vxaudio::SetProcessContext(previous);
        vxtest::GlTest::TearDown();
    }
    AudioSenderDeviceNode* MakeSender() { return CreateObjectWithNewId<AudioSenderDeviceNode>(glm::vec2(0, 0)); }
    void Run(AudioSenderDeviceNode& sender)
    {
        sender.Running.SetSilently(true);
        sender.EnabledState = true;
    }

    vxtest::TempFolder folder;
    std::shared_ptr<vxaudio::Context> context, previous;
};

float Peak(const vxaudio::Buffer& b)
{
    float p = 0.0f;
    for (std::size_t i = 0; i < b.Size(); ++i) p = std::max(p, std::fabs(b.Data()[i]));
    return p;
}
}

TEST_F(AudioSenderTest, PlayVideoPlaysIntoTheNullOutputThroughTheSendersMonitor)
{
    ASSERT_EQ(vxaudio::GetAudioDeviceLayer().Name(), "PortAudio");
    const std::vector<vxaudio::DeviceInfo> outputs = vxaudio::GetAudioDeviceLayer().OutputDevices();
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs[0].key, vxaudio::kNullOutputKey);
    AudioSenderDeviceNode* sender = MakeSender();
    EXPECT_EQ(sender->NameText(), "Audio Output 0");
    EXPECT_TRUE(sender->IsSender);
    Run(*sender);
    ASSERT_TRUE(sender->OpenSource(outputs[0].name + "~" + outputs[0].key));
    ASSERT_EQ(sender->OutputNode(), context->Output());
    ASSERT_TRUE(sender->Monitor());
    // Nothing is connected at open.
    EXPECT_FALSE(sender->Monitor()->IsConnectedTo(context->Output()));

    // What the video-player node asks of the device through its hooks.
    ASSERT_EQ(MediaAudioOutputOf(sender), sender);
    const MediaAudioNodes nodes = MediaAudioNodesOf(sender);
    sender->Vol.Set(0.5f);
    EXPECT_FLOAT_EQ(MediaAudioOutputVolume(sender), 0.5f);

    const auto clip = vxtest::MakeTimeRampClip(folder.Path(), "ramp", 3.0, 48000);
    VideoPlayer player;
    player.Volume = 1.0f;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nodes.output, nodes.monitor, 1), 0);
    player.AudioSource->m_loopIn.store(0.0f);
    player.AudioSource->m_loopOut.store(3.0f);
    ASSERT_TRUE(player.ScrollTo(1.0, 5000) || player.RenderFrame(1.0));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end && player.AudioSource->QueuedFrames() < 40)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const vxaudio::Buffer out = context->RenderOffline(8);
    EXPECT_GT(Peak(out), 0.05f);  // the ramp's samples are its time / 10
    EXPECT_GT(sender->Monitor()->Peak(), 0.05f);
    EXPECT_TRUE(sender->NodePlaying());

    // The device reserved for LTC, or playing its test tone, takes no node.
    sender->LTC.Set(true);
    EXPECT_EQ(MediaAudioOutputOf(sender), nullptr);
    sender->LTC.Set(false);
    sender->Sine.Set(true);
    EXPECT_EQ(MediaAudioOutputOf(sender), nullptr);
    player.Close();
    sender->Disable();
    // Closing takes only the device's own nodes off the shared output.
    EXPECT_FALSE(nodes.monitor->IsConnectedTo(context->Output()));
    EXPECT_TRUE(context->IsEnabled());
}

TEST_F(AudioSenderTest, TheTestToneFrequencyIsHeldBetween20And20000Hz)
{
    audiotest::ScopedTestAudioLayer layer;
    layer->framesPerBlock = 480;
    struct Case
    {
        float asked, played;
    };
    const Case cases[] = {{5.0f, 20.0f}, {30000.0f, 20000.0f}, {440.0f, 440.0f}};
    AudioSenderDeviceNode* sender = MakeSender();
    Run(*sender);
    ASSERT_TRUE(sender->OpenSource("Test output~test:out"));
    sender->Sine.Set(true);
    sender->RefreshStatus();
    ASSERT_TRUE(sender->TonePlaying());
    ASSERT_TRUE(sender->ToneNode());
    EXPECT_FALSE(sender->NodePlaying());
    for (const Case& c : cases)
    {
        sender->Frequency.Set(c.asked);
        sender->OnPropertyChanged(kAudioSenderFrequencyId);
        EXPECT_FLOAT_EQ(sender->ToneNode()->Frequency(), c.played) << c.asked;
    }
    sender->Vol.Set(0.25f);
    sender->OnPropertyChanged(kAudioSenderVolId);
    const vxaudio::Buffer out = layer->outputContext->RenderOffline(4);
    EXPECT_NEAR(Peak(out), 0.25f, 0.01f);
    sender->Sine.Set(false);
    sender->RefreshStatus();
    EXPECT_FALSE(sender->TonePlaying());
    EXPECT_FALSE(sender->Monitor()->IsConnectedTo(sender->OutputNode()));
    sender->Disable();
}

// The output's two unplug paths: a device the layer already reports as gone is refused at the
// open, and one unplugged while the device plays (its test tone sounding) is released after the
// grace, Running goes off without an undo record and the next step closes the device.
TEST_F(AudioSenderTest, AnUnpluggedOutputIsRefusedAtOpenOrReleasedAfterItsGrace)
{
    vxtest::LogCapture log;
    struct Case
    {
        const char* name;
        bool disconnected;
        const char* openError;
        const char* logged;
    };
    const Case cases[] = {
        {"a device marked disconnected", true, "", "Failed to initialise device: Refresh device list."},
        {"a device layer error", false, "device busy", "Failed to connected to: \"Test output (device busy)\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        audiotest::ScopedTestAudioLayer layer;
        layer->openError = c.openError;
        if (c.disconnected) layer->StatusOf(layer->outputs[0])->MarkDisconnected();
        AudioSenderDeviceNode* sender = MakeSender();
        Run(*sender);
        EXPECT_FALSE(sender->OpenSource("Test output~test:out"));
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        EXPECT_EQ(sender->OutputNode(), nullptr);
        EXPECT_FALSE(sender->IsOpen());
        log.Reset();
    }

    audiotest::ScopedTestAudioLayer layer;
    std::vector<std::pair<int32_t, std::string>> released;
    AudioDeviceReleaseHook() = [&](int32_t type, const std::string& key) { released.emplace_back(type, key); };
    AudioSenderDeviceNode* sender = MakeSender();
    Run(*sender);
    ASSERT_TRUE(sender->OpenSource("Test output~test:out"));
    sender->Sine.Set(true);
    sender->RefreshStatus();
    ASSERT_TRUE(sender->TonePlaying());
    UndoController undo;
    SetUndoController(&undo);
    DefaultClusterLink().sent.clear();
    layer->StatusOf(layer->outputs[0])->MarkDisconnected();  // the layer's notice
    sender->RefreshStatus();
    EXPECT_TRUE(sender->Running.Value());  // within the grace
    EXPECT_TRUE(released.empty());
    std::this_thread::sleep_for(std::chrono::nanoseconds(kAudioDisconnectGraceNs + 50'000'000));
    sender->RefreshStatus();
    EXPECT_TRUE(log.Contains("\"Test output\" - Device Disconnected.")) << log.Text();
    EXPECT_FALSE(sender->Running.Value());
    // Switched off as an edit: the undo history and the cluster's copies see it off too.
    EXPECT_EQ(undo.History().size(), 1u);
    ASSERT_EQ(DefaultClusterLink().sent.size(), 1u);
    EXPECT_NE(DefaultClusterLink().sent.back().payload.find("\"Current\": false"), std::string::npos)
        << DefaultClusterLink().sent.back().payload;
    SetUndoController(nullptr);
    DefaultClusterLink().sent.clear();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0], (std::pair<int32_t, std::string>{DeviceType_AudioSender, "test:out"}));
    sender->RefreshStatus();  // closes
    EXPECT_FALSE(sender->IsOpen());
    EXPECT_EQ(sender->OutputNode(), nullptr);
    EXPECT_EQ(sender->Monitor(), nullptr);
    EXPECT_FALSE(sender->TonePlaying() && sender->ToneNode());
    AudioDeviceReleaseHook() = nullptr;
}

// An unplugged output's grace belongs to the opening it started in: closed within the grace,
// the gone output is released at once, and the sender reopened on another output keeps
// running when the old grace would have ended.
TEST_F(AudioSenderTest, AGraceEndsWithTheOpeningItWasStartedFor)
{
    vxtest::LogCapture log;
    audiotest::ScopedTestAudioLayer layer;
    layer->outputs.push_back(vxaudio::DeviceInfo{"Second output", "test:out2", 2, 0, 48000.0});
    std::vector<std::pair<int32_t, std::string>> released;
    AudioDeviceReleaseHook() = [&](int32_t type, const std::string& key) { released.emplace_back(type, key); };
    AudioSenderDeviceNode* sender = MakeSender();
    Run(*sender);
    ASSERT_TRUE(sender->OpenSource("Test output~test:out"));
    layer->StatusOf(layer->outputs[0])->MarkDisconnected();  // the layer's notice
    sender->RefreshStatus();
    ASSERT_TRUE(sender->Running.Value());  // within the grace
    sender->Disable();
    Run(*sender);
    ASSERT_TRUE(sender->OpenSource("Second output~test:out2"));
    std::this_thread::sleep_for(std::chrono::nanoseconds(kAudioDisconnectGraceNs + 50'000'000));
    sender->RefreshStatus();
    EXPECT_TRUE(sender->Running.Value());
    EXPECT_TRUE(sender->IsOpen());
    EXPECT_NE(sender->OutputNode(), nullptr);
    // Only the unplugged device was released, when its opening closed.
    const std::vector<std::pair<int32_t, std::string>> only{{DeviceType_AudioSender, "test:out"}};
    EXPECT_EQ(released, only);
    EXPECT_FALSE(log.Contains("\"Second output\" - Device Disconnected.")) << log.Text();
    sender->Disable();
    AudioDeviceReleaseHook() = nullptr;
}

TEST_F(AudioSenderTest, TheKeptTimelineIsClearedWhenRemovedAndOnlyAVXIdResolves)
{
    AudioSenderDeviceNode* sender = MakeSender();
    VXTimeline* timeline = CreateTimelineObject(AllocateObjectId(), nullptr, true);
    sender->Timeline.Set(timeline);
    std::string text;
    {
        JsonWriter writer(text);
        sender->WriteDeviceJson(writer);
    }
    EXPECT_NE(text.find("\"Timeline\": " + std::to_string(timeline->VXId())), std::string::npos) << text;

    struct Case
    {
        std::string json;
        bool resolves;
    };
    const Case cases[] = {{text, true}, {R"({"Timeline":"ABCDEFGHIJKLMNOP"})", false}, {R"({"Vol":0.5})", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        AudioSenderDeviceNode* copy = MakeSender();
        rapidjson::Document doc;
        doc.Parse(c.json.c_str());
        copy->ReadDeviceJson(doc);
        copy->RefreshStatus();
        EXPECT_EQ(copy->Timeline.Value(), c.resolves ? timeline : nullptr);
    }

    EXPECT_FALSE(sender->OnObjectRemoved(std::any(static_cast<VXTimeline*>(nullptr))));
    EXPECT_TRUE(sender->OnObjectRemoved(std::any(timeline)));
    EXPECT_EQ(sender->Timeline.Value(), nullptr);
    std::string after;
    {
        JsonWriter writer(after);
        sender->WriteDeviceJson(writer);
    }
    EXPECT_EQ(after.find("Timeline"), std::string::npos);
}

// The box's "Play audio test" checkbox, clicked in real Dear ImGui frames: it plays the test tone
// while the device plays, is drawn only then, and is locked while a node plays through the
// device; a tone asked for by other means (an undo, a peer's edit) takes the device from the
// node all the same.
TEST_F(AudioSenderTest, ThePlayAudioTestBoxStartsTheToneUnlessANodePlaysThroughTheDevice)
{
    audiotest::ScopedTestAudioLayer layer;
    HeadlessImGui ui;
    AudioSenderDeviceNode* sender = MakeSender();
    auto frame = [&] {
        std::string text;
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("Devices", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::SetCursorScreenPos(ImVec2(20, 20));
            text = TextDrawnBy([&] { sender->DrawNodeControls(); });
            ImGui::End();
        });
        return text;
    };
    // The second checkbox of the box, under "Play".
    auto clickTestBox = [&] {
        const float h = ImGui::GetFrameHeight();
        const ImVec2 at(20 + h / 2, 20 + h + ImGui::GetStyle().ItemSpacing.y + h / 2);
        ui.Mouse(at, false);
        frame();
        ui.Mouse(at, true);
        frame();
        ui.Mouse(at, false);
        frame();
    };
    EXPECT_EQ(frame().find("Play audio test"), std::string::npos) << "offered only while the device plays";

    Run(*sender);
    ASSERT_TRUE(sender->OpenSource("Test output~test:out"));
    EXPECT_NE(frame().find("Play audio test"), std::string::npos);

    struct Case
    {
        const char* what;
        bool nodePlays;
        bool toneAfterClick;
    };
    const Case cases[] = {{"no node plays", false, true}, {"a node plays through the device", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        sender->Sine.SetSilently(false);
        sender->RefreshStatus();
        ASSERT_FALSE(sender->TonePlaying());
        // What a video player node does: its sound goes through the device's monitor.
        if (c.nodePlays) sender->Monitor()->Connect(sender->OutputNode());
        ASSERT_EQ(sender->NodePlaying(), c.nodePlays);
        clickTestBox();
        EXPECT_EQ(sender->Sine.Value(), c.toneAfterClick);
        sender->RefreshStatus();
        EXPECT_EQ(sender->TonePlaying(), c.toneAfterClick);
        if (c.nodePlays)
        {
            // Set by other means, the tone takes the device: nodes may no longer play into it.
            sender->Sine.Set(true);
            sender->RefreshStatus();
            EXPECT_TRUE(sender->TonePlaying());
            EXPECT_FALSE(sender->AcceptsNodes());
            EXPECT_FALSE(sender->NodePlaying());
        }
        sender->Sine.SetSilently(false);
        sender->RefreshStatus();
        if (sender->Monitor()->IsConnectedTo(sender->OutputNode())) sender->Monitor()->Disconnect(sender->OutputNode());
    }
    sender->Disable();
}

namespace
{
// The sender's "Stream" section in real Dear ImGui frames.
class AudioSenderSettingsTest : public uitest::PanelHarness<AudioSenderTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(kSize, [this] {
            if (sender) sender->DrawSettings();
        });
    }
    std::string Text()
    {
        std::string text;
        PanelFrame(kSize, [&] { text = TextDrawnBy([this] { sender->DrawSettings(); }); });
        return text;
    }
    // How far down the section reaches.
    float Height()
    {
        float height = 0.0f;
        PanelFrame(kSize, [&] {
            sender->DrawSettings();
            height = ImGui::GetCursorPosY();
        });
        return height;
    }

    const ImVec2 kSize{420.0f, 600.0f};
    HeadlessImGui imgui;
    AudioSenderDeviceNode* sender = nullptr;
};
}  // namespace

// Stopped, the section offers the volume, "Run on" and "Refresh", which asks source discovery
// for the audio outputs; running, it names the device, and the frequency and the spectrum come
// with the test tone.
TEST_F(AudioSenderSettingsTest, TheStreamSectionFollowsTheDeviceAndItsTone)
{
    audiotest::ScopedTestAudioLayer layer;
    std::vector<int> refreshed;
    AudioSourceRefreshHook() = [&refreshed](int family) { refreshed.push_back(family); };
    sender = MakeSender();

    std::string text = Text();
    for (const char* shown : {"Volume", "Refresh"}) EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    EXPECT_EQ(text.find("Device"), std::string::npos) << text;
    const float refresh = FindItem("Refresh", kSize, 40.0f, 560.0f);
    ASSERT_GE(refresh, 0.0f);
    Click(40.0f, refresh + 1.0f);
    EXPECT_EQ(refreshed, std::vector<int>{DeviceFamily_AudioOut});

    Run(*sender);
    ASSERT_TRUE(sender->OpenSource("Test output~test:out"));
    struct Case
    {
        bool tone;
        std::vector<const char*> shown, hidden;
    };
    const Case cases[] = {
        {false, {"Volume", "Device Test output"}, {"Refresh", "Sine Frequency"}},
        {true, {"Volume", "Device Test output", "Sine Frequency"}, {"Refresh"}},
    };
    float silentHeight = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tone ? "tone playing" : "silent");
        sender->Sine.SetSilently(c.tone);
        sender->RefreshStatus();
        ASSERT_EQ(sender->TonePlaying(), c.tone);
        text = Text();
        for (const char* shown : c.shown) EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
        for (const char* hidden : c.hidden) EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << "\n" << text;
        // The spectrum (100 units high) comes with the tone; the frequency field alone is one row.
        if (!c.tone)
            silentHeight = Height();
        else
            EXPECT_GE(Height() - silentHeight, 100.0f);
    }
    sender->Sine.SetSilently(false);
    sender->RefreshStatus();
    sender->Disable();
    AudioSourceRefreshHook() = nullptr;
}

// The device's own "Volume" field, dragged in real frames with the test tone playing: each step
// of the drag reaches the tone as it is shown, not only the drag's end, as the "Device volumes"
// list does.
TEST_F(AudioSenderSettingsTest, DraggingTheVolumeFieldSetsTheTonesGainAsItGoes)
{
    audiotest::ScopedTestAudioLayer layer;
    layer->framesPerBlock = 480;
    sender = MakeSender();
    Run(*sender);
    ASSERT_TRUE(sender->OpenSource("Test output~test:out"));
    sender->Sine.Set(true);
    sender->RefreshStatus();
    ASSERT_TRUE(sender->ToneNode());
    ASSERT_NEAR(Peak(layer->outputContext->RenderOffline(4)), 1.0f, 0.01f);

    const float y = FindItem("Volume", kSize, 200.0f, 560.0f);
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
    const float dragged = sender->Vol.Value();
    ASSERT_LT(dragged, 0.8f) << "the drag moved the volume";
    EXPECT_NEAR(Peak(layer->outputContext->RenderOffline(4)), dragged, 0.01f) << "while the drag goes on";
    Mouse(200.0f - 60.0f, y + 1.0f, false);
    Redraw();
    EXPECT_NEAR(Peak(layer->outputContext->RenderOffline(4)), sender->Vol.Value(), 0.01f);
    EXPECT_FLOAT_EQ(sender->Vol.committed, sender->Vol.Value());
    sender->Sine.SetSilently(false);
    sender->RefreshStatus();
    sender->Disable();
}

// The test box stays ticked while the device is switched off; switched on again, the device
// plays the tone it shows ticked, where it stayed silent until the box was unticked and ticked.
TEST_F(AudioSenderTest, ATestToneTickedWhileTheDeviceWasOffPlaysWhenItOpensAgain)
{
    audiotest::ScopedTestAudioLayer layer;
    layer->framesPerBlock = 480;
    AudioSenderDeviceNode* sender = MakeSender();
    Run(*sender);
    ASSERT_TRUE(sender->OpenSource("Test output~test:out"));
    sender->Sine.Set(true);
    sender->RefreshStatus();
    ASSERT_TRUE(sender->ToneNode());

    sender->Running.Set(false);
    sender->RefreshStatus();  // takes the wish
    sender->RefreshStatus();  // closes
    ASSERT_FALSE(sender->IsOpen());
    sender->RefreshStatus();  // a device frame while closed, the box still ticked
    EXPECT_FALSE(sender->TonePlaying()) << "no tone chain exists while the device is closed";
    EXPECT_EQ(sender->ToneNode(), nullptr);

    Run(*sender);
    ASSERT_TRUE(sender->OpenSource("Test output~test:out"));
    sender->RefreshStatus();
    ASSERT_TRUE(sender->Sine.Value());
    EXPECT_TRUE(sender->TonePlaying());
    ASSERT_TRUE(sender->ToneNode());
    EXPECT_TRUE(sender->Monitor()->IsConnectedTo(sender->OutputNode()));
    EXPECT_NEAR(Peak(layer->outputContext->RenderOffline(4)), 1.0f, 0.01f);
    sender->Sine.SetSilently(false);
    sender->RefreshStatus();
    sender->Disable();
}

// The top status bar's "Device volumes" list edits each audio output's Vol as any edit does
// (a drag's steps, then its commit; an undo, a peer's edit): the test tone's gain follows each.
TEST_F(AudioSenderTest, TheDeviceVolumesListSetsTheTestTonesGain)
{
    audiotest::ScopedTestAudioLayer layer;
    layer->framesPerBlock = 480;
    AudioSenderDeviceNode* sender = MakeSender();
    Run(*sender);
    ASSERT_TRUE(sender->OpenSource("Test output~test:out"));
    sender->Sine.Set(true);
    sender->RefreshStatus();
    ASSERT_TRUE(sender->ToneNode());
    CreateGlobalObject();
    SceneRoot root;
    SetSceneRoot(&root);
    root.DeviceNodeCollection.Items().push_back(sender);
    const auto volumes = AudioOutputVolumes();
    SetSceneRoot(nullptr);
    root.DeviceNodeCollection.Items().clear();
    ASSERT_EQ(volumes.size(), 1u);
    ASSERT_EQ(volumes[0].second, &sender->Vol);
    VXCallbackProperty<float>& vol = *volumes[0].second;

    struct Case
    {
        const char* what;
        std::function<void()> edit;
        float peak;
    };
    const Case cases[] = {
        {"a drag's step", [&] { vol.Store(0.5f); vol.InvokeCallback(true); }, 0.5f},
        {"the drag's commit", [&] { vol.Store(0.25f); vol.Commit(); }, 0.25f},
        {"a set", [&] { vol.Set(0.75f); }, 0.75f},
        {"a value above 1", [&] { vol.Set(3.0f); }, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.edit();
        EXPECT_NEAR(Peak(layer->outputContext->RenderOffline(4)), c.peak, 0.01f);
    }
    sender->Sine.SetSilently(false);
    sender->RefreshStatus();
    sender->Disable();
}
