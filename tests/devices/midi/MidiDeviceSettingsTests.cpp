// The MIDI devices' settings panels drawn in real Dear ImGui frames: what they show of a
// running device, and the data log lines of the receiver.
#include "MidiDeviceTestKit.h"

#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/midi/MidiDevicesRegistration.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PopupInputKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

using miditest::FullFrame;
using miditest::MidiDeviceFixture;

namespace
{
using SettingsTest = MidiDeviceFixture;

// Draws the device's panel in a single frame and returns the text that frame put out. Each call
// draws afresh, so a caller that changes the device has to call again to see the change.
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
    // The four numbers run hours, minutes, seconds, frames, so this is one frame forward. The full
    // frame sent below says 00:00:10:00, and the panel must therefore show 00:00:10:01.
    receiver->OffsetV2.SetSilently({0, 0, 0, 1});
    // Status 0xB1 is a control change whose low four bits are 1, which the log counts from one as
    // channel 2. The full frame packs the rate into the hour byte: 0 + 32 * 1 = 32, hour 0 at rate
    // code 1, shown as 25 FPS.
    DeviceFrame(*receiver, {{0xB1, 7, 99}, FullFrame(0, 0, 10, 0, 1)});
    const std::string text = DrawnSettings(ui, *receiver);
    EXPECT_NE(text.find("MIDI port"), std::string::npos) << text;
    EXPECT_NE(text.find("Test In"), std::string::npos) << text;
    EXPECT_NE(text.find("Timecode + Offset: [00:00:10:01]"), std::string::npos) << text;
    EXPECT_NE(text.find("Rate: 25.00FPS"), std::string::npos) << text;
    // The log keeps the timecode as it arrived, F:00, without the offset that the panel's line
    // adds. Pitch and velocity stay 0 because no note message came in.
    EXPECT_EQ(receiver->DataLog()->Text(),
              "Channel: 2\nControl: 7\nValue: 99\nPitch: 0\nVelocity: 0\nH:00, M:00, S:10, F:00, R:25\n");
}

TEST_F(SettingsTest, SenderShowsItsRateWhileRunningAndTheChoiceWhileStopped)
{
    HeadlessImGui ui;
    MIDISenderDeviceNode* sender = MakeSender();
    // A new sender starts at rate code 3, so "30D fps" can only appear if the panel reads the
    // changed value.
    sender->Rate.SetSilently(2);
    std::string text = DrawnSettings(ui, *sender);
    EXPECT_NE(text.find("Timecode rate"), std::string::npos) << text;
    EXPECT_NE(text.find("30D fps"), std::string::npos) << text;
    EXPECT_NE(text.find("Refresh"), std::string::npos) << text;
    // The running state is put together by hand, flag first and then the port, without going
    // through an enable step.
    sender->Running.SetSilently(true);
    ASSERT_TRUE(sender->OpenPortNamed("Test Out"));
    text = DrawnSettings(ui, *sender);
    EXPECT_NE(text.find("Test Out"), std::string::npos) << text;
    EXPECT_NE(text.find("30D fps"), std::string::npos) << text;
    // The rate text is there in both states, so the missing button is what tells the running panel
    // from the stopped one.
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

namespace
{
// A family without a list counts as not listed, so the null pointer is never dereferenced.
bool Listed(const DeviceSourceList& list, int family, const std::string& name)
{
    const std::vector<DeviceSource>* sources = list.GetFamilyList(family);
    return sources && std::any_of(sources->begin(), sources->end(), [&](const DeviceSource& s) { return s.Name == name; });
}
}

// A port plugged in after the last scan: a MIDI device made afterwards offers it at once, and the
// "Refresh" button of a stopped device's panel scans the ports again for its run-on selector.
TEST_F(SettingsTest, RefreshScansThePortsAgainForTheRunOnSelector)
{
    RegisterMidiDevices();  // the start-up's: the source scan lists the MIDI layer's ports
    DeviceSourceList sources;
    // The registered pointer refers to a local object, so it has to be taken back before the test
    // returns.
    SetDeviceSources(&sources);
    // Both families are scanned before a late port exists, which gives the checks below a list
    // that is known to lack it.
    sources.Refresh(DeviceFamily_MidiIn);
    sources.Refresh(DeviceFamily_MidiOut);
    struct Case
    {
        int family;
        const char* latePort;
        bool sender;
    };
    for (const Case c : {Case{DeviceFamily_MidiIn, "Late In", false}, Case{DeviceFamily_MidiOut, "Late Out", true}})
    {
        SCOPED_TRACE(c.latePort);
        HeadlessImGui ui;
        // The two branches yield unrelated pointer types; casting one to the base class lets the
        // conditional convert the other.
        VDeviceNode* device = c.sender ? static_cast<VDeviceNode*>(MakeSender()) : MakeReceiver();
        // The port is added after the device is made, because making a device scans too. In the
        // other order the port would already be listed and the click would prove nothing.
        if (c.sender) ports.AddOutputPort(c.latePort);
        else ports.AddInputPort(c.latePort);
        ASSERT_FALSE(Listed(sources, c.family, c.latePort));

        // Down the panel until the pointer is over the button, then a click there.
        auto frame = [&] {
            ui.Frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(400, 900));
                ImGui::Begin("Properties", nullptr, ImGuiWindowFlags_NoDecoration);
                device->DrawSettings();
                ImGui::End();
            });
        };
        ImGuiID button = 0;
        ui.Frame([&] {
            ImGui::Begin("Properties", nullptr, ImGuiWindowFlags_NoDecoration);
            // An ImGui id is a hash of the label seeded by the enclosing scopes, so the lookup
            // must repeat the panel's own. The sender's button sits inside a scope of its object
            // id, the receiver's directly in the window.
            if (c.sender) ImGui::PushID(static_cast<int>(device->VXId()));
            button = ImGui::GetID("Refresh");
            if (c.sender) ImGui::PopID();
            ImGui::End();
        });
        // A negative position means not found yet; the first hit ends the scan.
        ImVec2 at(-1, -1);
        for (float y = 2; y < 600 && at.y < 0; y += 3)
        {
            ui.Mouse(ImVec2(200, y), false);
            frame();
            // The hovered id is set while the widgets are drawn, so it is read only after the
            // frame for this pointer position.
            if (GImGui->HoveredId == button) at = ImVec2(200, y);
        }
        ASSERT_GE(at.y, 0.0f) << "no Refresh button in the stopped device's panel";
        // An ImGui button fires on release, so press and release each need a frame of their own.
        ui.Mouse(at, true);
        frame();
        ui.Mouse(at, false);
        frame();
        EXPECT_TRUE(Listed(sources, c.family, c.latePort)) << "after Refresh";

        // A device made now finds a port plugged in since.
        const std::string another = std::string(c.latePort) + " 2";
        // No click follows this port, so only the making of the next device can bring it into the
        // list.
        if (c.sender) ports.AddOutputPort(another);
        else ports.AddInputPort(another);
        if (c.sender) MakeSender();
        else MakeReceiver();
        EXPECT_TRUE(Listed(sources, c.family, another)) << "after making a device";
    }
    SetDeviceSources(nullptr);
    // The scanners are shared by the whole process; emptied here, they do not carry over into
    // later tests.
    GetDeviceSourceScanners().midiInputs = nullptr;
    GetDeviceSourceScanners().midiOutputs = nullptr;
}

// The stopped sender's "Timecode rate" combo, chosen from in real Dear ImGui frames: each label
// sets its rate code.
TEST_F(SettingsTest, TheTimecodeRateComboSetsTheSendersRate)
{
    struct Panel : vxtest::PopupInput
    {
        void Frame() override
        {
            ui.Frame([&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(400, 600));
                ImGui::Begin("Properties", nullptr, ImGuiWindowFlags_NoDecoration);
                device->DrawSettings();
                ImGui::End();
            });
        }
        HeadlessImGui ui;
        // Must be set before the first Frame call, which dereferences it.
        MIDISenderDeviceNode* device = nullptr;
    } panel;
    panel.device = MakeSender();
    ASSERT_EQ(panel.device->Rate.Value(), 3);
    ImGuiID combo = 0;
    panel.ui.Frame([&] {
        ImGui::Begin("Properties", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::PushID(static_cast<int>(panel.device->VXId()));
        // ImGui hides what follows the double hash but still hashes it into the id, so the full
        // string is needed here.
        combo = ImGui::GetID("Timecode rate##timecode");
        ImGui::PopID();
        ImGui::End();
    });
    ImVec2 at(-1, -1);
    for (float y = 2; y < 400 && at.y < 0; y += 3)
    {
        panel.Mouse(ImVec2(60, y));
        panel.Frame();
        if (GImGui->HoveredId == combo) at = ImVec2(60, y);
    }
    ASSERT_GE(at.y, 0.0f) << "no rate combo in the stopped sender's panel";
    // The index of each label is its rate code.
    const char* labels[] = {"24 fps", "25 fps", "30D fps", "30 fps"};
    // The sender starts at 3, so this order makes every choice a real change: 3 to 1, 0, 2 and
    // back to 3. Starting with 3 would pass even if the choice did nothing.
    for (int code : {1, 0, 2, 3})
    {
        SCOPED_TRACE(labels[code]);
        panel.Click(at, 0);
        ImGuiWindow* popup = vxtest::PopupInput::TopPopup();
        ASSERT_NE(popup, nullptr) << "the combo did not open";
        // The combo's items sit each in the scope of its index.
        const ImGuiID item = ImHashStr(labels[code], 0, ImHashData(&code, sizeof(code), popup->ID));
        ASSERT_TRUE(panel.ChooseInTopPopup(item, true));
        EXPECT_EQ(panel.device->Rate.Value(), code);
    }
}

// The offset's sign, ticked in the receiver's panel in real Dear ImGui frames, is an edit like
// the offset itself: one undo step each way, and a change told to the cluster's peers.
TEST_F(SettingsTest, TheReceiversOffsetSignIsAnEditUndoneAndToldToThePeers)
{
    HeadlessImGui ui;
    UndoController undo;
    SetUndoController(&undo);
    // The link outlives a single test, so messages left by earlier ones are dropped before the
    // check for new ones.
    DefaultClusterLink().sent.clear();
    MIDIReceiverDeviceNode* receiver = OpenReceiver();
    receiver->OffsetV2.SetSilently({0, 0, 0, 2});
    auto frame = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 900));
            ImGui::Begin("Properties", nullptr, ImGuiWindowFlags_NoDecoration);
            receiver->DrawSettings();
            ImGui::End();
        });
    };
    ImGuiID field = 0, sign = 0;
    ui.Frame([&] {
        ImGui::Begin("Properties", nullptr, ImGuiWindowFlags_NoDecoration);
        // The hours box, the first of the offset's four.
        ImGui::PushID("##Timecode offset");
        ImGui::PushID(0);
        field = ImGui::GetID("");
        ImGui::PopID();
        ImGui::PopID();
        // Taken after both scopes are popped, since the sign's box hangs directly under the
        // window.
        sign = ImGui::GetID("##time.neg");
        ImGui::End();
    });
    // Down the panel to the offset's row, then along it to the sign's box.
    float row = -1;
    for (float y = 2; y < 600 && row < 0; y += 3)
    {
        ui.Mouse(ImVec2(60, y), false);
        frame();
        if (GImGui->HoveredId == field) row = y;
    }
    ASSERT_GE(row, 0.0f) << "no offset field in the panel";
    ImVec2 at(-1, -1);
    // Starts at the column where the hours box was found and moves right in steps of four pixels.
    for (float x = 60; x < 600 && at.x < 0; x += 4)
    {
        ui.Mouse(ImVec2(x, row), false);
        frame();
        if (GImGui->HoveredId == sign) at = ImVec2(x, row);
    }
    ASSERT_GE(at.x, 0.0f) << "no sign box beside the offset";
    // Counted just before the click, so that only the steps made by the click are measured.
    const std::size_t steps = undo.History().size();
    ui.Mouse(at, true);
    frame();
    ui.Mouse(at, false);
    frame();
    ASSERT_TRUE(receiver->OffsetNegative.Value());
    // Exactly one step, although the click is spread over two frames.
    EXPECT_EQ(undo.History().size(), steps + 1);
    EXPECT_FALSE(DefaultClusterLink().sent.empty()) << "the peers are told";

    ASSERT_TRUE(undo.Undo());
    EXPECT_FALSE(receiver->OffsetNegative.Value());
    ASSERT_TRUE(undo.Redo());
    EXPECT_TRUE(receiver->OffsetNegative.Value());
    // The controller is a local object, so the global pointer to it is cleared before it goes
    // away.
    SetUndoController(nullptr);
    DefaultClusterLink().sent.clear();
}
