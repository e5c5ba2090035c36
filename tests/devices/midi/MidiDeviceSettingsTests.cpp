// The MIDI devices' settings panels drawn in real Dear ImGui frames: what they show of a
// running device, and the data log lines of the receiver.
#include "MidiDeviceTestKit.h"

#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <imgui.h>

using miditest::FullFrame;
using miditest::MidiDeviceFixture;

namespace
{
using SettingsTest = MidiDeviceFixture;

std::string DrawnSettings(HeadlessImGui& ui, VDeviceNode& device)
{
    std::string text;
    ui.Frame([&] {
        ImGui::SetNextWindowSize(ImVec2(600, 900));
        ImGui::Begin("Properties");
        text = TextDrawnBy([&] { device.DrawSettings(); });
        ImGui::End();
    });
    return text;
}
}

TEST_F(SettingsTest, ReceiverShowsPortTimecodeWithOffsetRateAndTheLastMessage)
{
    HeadlessImGui ui;
    MIDIReceiverDeviceNode* receiver = OpenReceiver();
    receiver->OffsetV2.SetSilently({0, 0, 0, 1});
    DeviceFrame(*receiver, {{0xB1, 7, 99}, FullFrame(0, 0, 10, 0, 1)});
    const std::string text = DrawnSettings(ui, *receiver);
    EXPECT_NE(text.find("MIDI port"), std::string::npos) << text;
    EXPECT_NE(text.find("Test In"), std::string::npos) << text;
    EXPECT_NE(text.find("Timecode + Offset: [00:00:10:01]"), std::string::npos) << text;
    EXPECT_NE(text.find("Rate: 25.00FPS"), std::string::npos) << text;
    EXPECT_EQ(receiver->DataLog()->Text(),
              "Channel: 2\nControl: 7\nValue: 99\nPitch: 0\nVelocity: 0\nH:00, M:00, S:10, F:00, R:25\n");
}

TEST_F(SettingsTest, SenderShowsItsRateWhileRunningAndTheChoiceWhileStopped)
{
    HeadlessImGui ui;
    MIDISenderDeviceNode* sender = MakeSender();
    sender->Rate.SetSilently(2);
    std::string text = DrawnSettings(ui, *sender);
    EXPECT_NE(text.find("Timecode rate"), std::string::npos) << text;
    EXPECT_NE(text.find("30D fps"), std::string::npos) << text;
    EXPECT_NE(text.find("Refresh"), std::string::npos) << text;
    sender->Running.SetSilently(true);
    ASSERT_TRUE(sender->OpenPortNamed("Test Out"));
    text = DrawnSettings(ui, *sender);
    EXPECT_NE(text.find("Test Out"), std::string::npos) << text;
    EXPECT_NE(text.find("30D fps"), std::string::npos) << text;
    EXPECT_EQ(text.find("Refresh"), std::string::npos) << text;
    sender->Disable();
}

TEST_F(SettingsTest, BoxControlsShowTheRunningState)
{
    HeadlessImGui ui;
    MIDISenderDeviceNode* sender = MakeSender();
    MIDIReceiverDeviceNode* receiver = MakeReceiver();
    auto boxText = [&](VDeviceNode& device) {
        std::string text;
        ui.Frame([&] {
            ImGui::Begin("Devices");
            text = TextDrawnBy([&] { device.DrawNodeControls(); });
            ImGui::End();
        });
        return text;
    };
    EXPECT_NE(boxText(*sender).find("Inactive"), std::string::npos);
    EXPECT_NE(boxText(*receiver).find("Inactive"), std::string::npos);
    sender->Running.SetSilently(true);
    receiver->Running.SetSilently(true);
    const std::string sending = boxText(*sender);
    EXPECT_NE(sending.find("Send"), std::string::npos) << sending;
    EXPECT_NE(sending.find("Sending"), std::string::npos) << sending;
    EXPECT_NE(boxText(*receiver).find("Receiving"), std::string::npos);
}
