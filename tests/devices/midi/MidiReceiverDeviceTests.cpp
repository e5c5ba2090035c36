// The MIDI receiver on the in-process test ports: messages arrive on the port's input thread,
// the device's frame step copies them into its snapshot, timeline groups read its timecode.
#include "MidiDeviceTestKit.h"

#include "core/util/JsonWriter.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "devices/TimecodeReceivers.h"
#include "devices/midi/MidiDevicesRegistration.h"
#include "stage/SceneRoot.h"

#include <rapidjson/document.h>

using miditest::FullFrame;
using miditest::MidiDeviceFixture;

namespace
{
using ReceiverTest = MidiDeviceFixture;

std::string DeviceJson(VDeviceNode& device)
{
    std::string out;
    JsonWriter writer(out);
    device.WriteDeviceJson(writer);
    return out;
}
}

TEST_F(ReceiverTest, EightQuarterFramesGiveTheTimecodeTwoFramesOnAfterTheEighth)
{
    MIDIReceiverDeviceNode* receiver = OpenReceiver();
    EXPECT_EQ(ports.OpenedInputName("Test In"), "RtMidi Input");
    // 01:02:03:04 at 25 fps: pieces 4, 0, 3, 0, 2, 0, 1, 2, sent over two frames from 01:02:03:04
    Deliver({{0xF1, 0x04}, {0xF1, 0x10}, {0xF1, 0x23}, {0xF1, 0x30}, {0xF1, 0x42}, {0xF1, 0x50}, {0xF1, 0x61}});
    DeviceFrame(*receiver);
    TimecodeReading tc;
    EXPECT_FALSE(receiver->GetTimecode(tc));  // no rate until piece 7
    Deliver({{0xF1, 0x72}});
    DeviceFrame(*receiver);
    ASSERT_TRUE(receiver->GetTimecode(tc));
    EXPECT_EQ((std::vector<int>{tc.hours, tc.minutes, tc.seconds, tc.frames}), (std::vector<int>{1, 2, 3, 6}));
    EXPECT_EQ(tc.rateNumerator, 25000);
    EXPECT_EQ(tc.rateDenominator, 1000);
    EXPECT_FALSE(tc.negative);
    const MidiMessageFields& s = receiver->Snapshot();
    EXPECT_EQ(s.status, 0xF1);
    EXPECT_EQ(s.rateCode, 1);
    EXPECT_EQ(s.messageCount, 8);
}

// A receiver switched on while a sender runs joins a cycle part way: the chase gets no time
// until the first whole cycle, rather than the half-new, half-zero time of the first eighth.
TEST_F(ReceiverTest, AReceiverThatJoinsACyclePartWayGivesNoTimeUntilAWholeOne)
{
    MIDIReceiverDeviceNode* receiver = OpenReceiver();
    // The second half of 01:02:03:04 at 25 fps, then the whole cycle of 01:02:03:06.
    Deliver({{0xF1, 0x42}, {0xF1, 0x50}, {0xF1, 0x61}, {0xF1, 0x72}});
    DeviceFrame(*receiver);
    TimecodeReading tc;
    EXPECT_FALSE(receiver->GetTimecode(tc)) << tc.hours << ":" << tc.minutes << ":" << tc.seconds << ":" << tc.frames;
    Deliver({{0xF1, 0x06}, {0xF1, 0x10}, {0xF1, 0x23}, {0xF1, 0x30}, {0xF1, 0x42}, {0xF1, 0x50}, {0xF1, 0x61},
             {0xF1, 0x72}});
    DeviceFrame(*receiver);
    ASSERT_TRUE(receiver->GetTimecode(tc));
    EXPECT_EQ((std::vector<int>{tc.hours, tc.minutes, tc.seconds, tc.frames}), (std::vector<int>{1, 2, 3, 8}));
}

// A receiver switched off part way through a cycle and on again joins the sender's cycle anew:
// the pieces it had before are no part of the time sent since.
TEST_F(ReceiverTest, AReceiverSwitchedOffPartWayThroughACycleStartsTheNextOneAfresh)
{
    MIDIReceiverDeviceNode* receiver = OpenReceiver();
    // The first half of 01:02:03:04 at 25 fps.
    Deliver({{0xF1, 0x04}, {0xF1, 0x10}, {0xF1, 0x23}, {0xF1, 0x30}});
    DeviceFrame(*receiver);
    receiver->Running.SetSilently(false);
    DeviceFrame(*receiver);
    DeviceFrame(*receiver);
    ASSERT_FALSE(receiver->IsOpen());
    receiver->Running.SetSilently(true);
    ASSERT_TRUE(receiver->OpenPortNamed("Test In")) << receiver->DataLog()->Text();
    receiver->EnabledState = true;
    // The second half of 05:06:07:08 at 25 fps.
    Deliver({{0xF1, 0x46}, {0xF1, 0x50}, {0xF1, 0x65}, {0xF1, 0x72}});
    DeviceFrame(*receiver);
    TimecodeReading tc;
    EXPECT_FALSE(receiver->GetTimecode(tc)) << tc.hours << ":" << tc.minutes << ":" << tc.seconds << ":" << tc.frames;
}

TEST_F(ReceiverTest, FullFrameSetsTimecodeAndOtherSystemExclusiveLeavesIt)
{
    MIDIReceiverDeviceNode* receiver = OpenReceiver();
    Deliver({{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0x1E, 0x3B, 0x17, 0xF7}});
    DeviceFrame(*receiver);
    TimecodeReading tc;
    ASSERT_TRUE(receiver->GetTimecode(tc));
    EXPECT_EQ((std::vector<int>{tc.hours, tc.minutes, tc.seconds, tc.frames}), (std::vector<int>{1, 30, 59, 23}));
    EXPECT_EQ(tc.rateNumerator, 30000);
    EXPECT_EQ(tc.rateDenominator, 1000);
    // An identity reply is no timecode: it counts as a message and changes nothing else.
    Deliver({{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x41, 0xF7}});
    DeviceFrame(*receiver);
    ASSERT_TRUE(receiver->GetTimecode(tc));
    EXPECT_EQ((std::vector<int>{tc.hours, tc.minutes, tc.seconds, tc.frames}), (std::vector<int>{1, 30, 59, 23}));
    EXPECT_EQ(receiver->Snapshot().rateCode, 3);
    EXPECT_EQ(receiver->Snapshot().messageCount, 2);
}

TEST_F(ReceiverTest, TimecodeGoesStaleAfterTheThresholdAndWaitsForAFullTimecode)
{
    MIDIReceiverDeviceNode* receiver = OpenReceiver();
    ASSERT_EQ(receiver->OldThreshold.Value(), 10);
    DeviceFrame(*receiver, {FullFrame(0, 0, 10, 0, 1)});
    TimecodeReading tc;
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_TRUE(receiver->GetTimecode(tc)) << i;
        DeviceFrame(*receiver);
    }
    EXPECT_TRUE(receiver->GetTimecode(tc));  // 10 frames after the message
    DeviceFrame(*receiver);
    EXPECT_FALSE(receiver->GetTimecode(tc));  // 11 frames
    // A control change is fresh but carries no rate: still no timecode.
    DeviceFrame(*receiver, {{0xB0, 7, 1}});
    EXPECT_FALSE(receiver->GetTimecode(tc));
    DeviceFrame(*receiver, {FullFrame(0, 0, 11, 0, 1)});
    ASSERT_TRUE(receiver->GetTimecode(tc));
    EXPECT_EQ(tc.seconds, 11);
}

// A control change that timecode quarter frames follow within its frame is taken for its
// control, once; the quarter frames of the frames after it change no control.
TEST_F(ReceiverTest, AControlChangeThatTimecodeFollowsInItsFrameIsTaken)
{
    MIDIReceiverDeviceNode* receiver = OpenReceiver();
    Deliver({{0xB0, 7, 100}, {0xF1, 0x10}, {0xF1, 0x20}});
    DeviceFrame(*receiver);
    EXPECT_EQ(receiver->ControlValue(7), 100);
    EXPECT_TRUE(receiver->ControlChangedThisFrame(7));
    Deliver({{0xF1, 0x30}});
    DeviceFrame(*receiver);
    EXPECT_FALSE(receiver->ControlChangedThisFrame(7));
    EXPECT_EQ(receiver->ControlValue(7), 100);
}

TEST_F(ReceiverTest, TwoControlChangesInOneFrameShowTheSecond)
{
    MIDIReceiverDeviceNode* receiver = OpenReceiver();
    EXPECT_EQ(receiver->ControlValue(7), -1);
    Deliver({{0xB0, 7, 100}, {0xB2, 8, 55}});
    DeviceFrame(*receiver);
    const MidiMessageFields& s = receiver->Snapshot();
    EXPECT_EQ(s.status, 0xB0);
    EXPECT_EQ(s.channel, 3);
    EXPECT_EQ(s.control, 8);
    EXPECT_EQ(s.value, 55);
    EXPECT_EQ(s.messageCount, 2);
    EXPECT_EQ(receiver->ControlValue(7), -1);  // never seen by a frame
    EXPECT_EQ(receiver->ControlValue(8), 55);
    EXPECT_TRUE(receiver->ControlChangedThisFrame(8));
    EXPECT_EQ(receiver->ControlValue(200), -1);
    DeviceFrame(*receiver);  // nothing new
    EXPECT_FALSE(receiver->ControlChangedThisFrame(8));
    EXPECT_EQ(receiver->ControlValue(8), 55);
    Deliver({{0x90, 60, 99}});
    DeviceFrame(*receiver);
    EXPECT_EQ(receiver->Snapshot().pitch, 60);
    EXPECT_EQ(receiver->Snapshot().velocity, 99);
    EXPECT_EQ(receiver->Snapshot().control, 0);
    EXPECT_FALSE(receiver->ControlChangedThisFrame(0));
    EXPECT_EQ(receiver->ControlValue(8), 55);
}

TEST_F(ReceiverTest, OffsetIsAddedAtTheRatesFrameNumbers)
{
    struct Case
    {
        int code, f;
        timecodeHMSF offset;
        bool offsetNegative;
        timecodeHMSF expected;
        bool negative;
    } cases[] = {
        {1, 10, {0, 0, 1, 0}, true, {0, 0, 0, 15}, true},
        {1, 10, {0, 0, 0, 20}, false, {0, 0, 1, 5}, false},
        {2, 29, {0, 0, 0, 1}, false, {0, 0, 1, 0}, false},  // drop frame counts 30 frame numbers
        {0, 23, {0, 0, 0, 1}, false, {0, 0, 1, 0}, false},
    };
    for (const Case& c : cases)
    {
        MIDIReceiverDeviceNode* receiver = OpenReceiver();
        receiver->OffsetV2.SetSilently(c.offset);
        receiver->OffsetNegative.SetSilently(c.offsetNegative);
        Deliver({FullFrame(0, 0, 0, c.f, c.code)});
        DeviceFrame(*receiver);
        TimecodeReading tc;
        ASSERT_TRUE(receiver->GetTimecode(tc));
        EXPECT_EQ((timecodeHMSF{tc.hours, tc.minutes, tc.seconds, tc.frames}), c.expected) << c.code << " " << c.f;
        EXPECT_EQ(tc.negative, c.negative);
        receiver->Disable();
    }
}

TEST_F(ReceiverTest, OffsetKeepsTheTimecodesRateWhenOtherMessagesFollowIt)
{
    // A control change or a note between timecodes carries no rate of its own: the offset is
    // still added at the rate the last timecode gave.
    struct Case
    {
        int code, f;
        std::vector<uint8_t> between;
        timecodeHMSF expected;
    } cases[] = {
        {1, 20, {0xB0, 7, 100}, {0, 0, 0, 24}},
        {1, 20, {0x90, 60, 99}, {0, 0, 0, 24}},
        {3, 25, {0xB0, 7, 1}, {0, 0, 0, 29}},
        {0, 20, {0xB0, 7, 1}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        MIDIReceiverDeviceNode* receiver = OpenReceiver();
        receiver->OffsetV2.SetSilently(timecodeHMSF{0, 0, 0, 4});
        receiver->OffsetNegative.SetSilently(false);
        Deliver({FullFrame(0, 0, 0, c.f, c.code), c.between});
        DeviceFrame(*receiver);
        TimecodeReading tc;
        ASSERT_TRUE(receiver->GetTimecode(tc));
        EXPECT_EQ((timecodeHMSF{tc.hours, tc.minutes, tc.seconds, tc.frames}), c.expected) << c.code << " " << c.f;
        EXPECT_FALSE(tc.negative);
        receiver->Disable();
    }
}

// Every reader (the read nodes, the MIDI bindings) tells "nothing received" by a negative
// message count: a receiver that has received nothing since it was made shows it in each of its
// frames, and the first message counts 1.
TEST_F(ReceiverTest, ANewReceiverShowsNoMessageUntilTheFirstComes)
{
    MIDIReceiverDeviceNode* receiver = OpenReceiver();
    for (int i = 0; i < 3; ++i)
    {
        DeviceFrame(*receiver);
        EXPECT_EQ(receiver->Snapshot().messageCount, -1) << "frame " << i;
    }
    DeviceFrame(*receiver, {{0xB0, 0, 64}});
    EXPECT_EQ(receiver->Snapshot().messageCount, 1);
    EXPECT_EQ(receiver->Snapshot().control, 0);
    EXPECT_EQ(receiver->Snapshot().value, 64);
}

TEST_F(ReceiverTest, DisableClosesThePortAndReadersSeeNoMessage)
{
    MIDIReceiverDeviceNode* receiver = OpenReceiver();
    Deliver({{0xB0, 7, 1}});
    DeviceFrame(*receiver);
    receiver->Running.SetSilently(false);
    DeviceFrame(*receiver);  // the enable step takes the wish in
    EXPECT_TRUE(receiver->IsOpen());
    DeviceFrame(*receiver);  // and closes on the next device frame
    EXPECT_FALSE(receiver->IsOpen());
    EXPECT_FALSE(ports.InputIsOpen("Test In"));
    EXPECT_FALSE(ports.Deliver("Test In", {0xB0, 7, 2}));
    EXPECT_EQ(receiver->Snapshot().messageCount, -1);
    EXPECT_EQ(receiver->LiveFields().status, -1);
    TimecodeReading tc;
    EXPECT_FALSE(receiver->GetTimecode(tc));
    EXPECT_TRUE(logs.Contains("\"MIDI Receiver 0\" disabled"));
}

TEST_F(ReceiverTest, OpenFailuresLeaveTheDeviceClosedWithRunningOff)
{
    struct Case
    {
        const char* what;
        const char* logLine;
        const char* errorLine;
    } cases[] = {
        // With no port chosen the enable step itself refuses: nothing reaches the data log.
        {"no port selected", "", "Source not selected"},
        {"chosen port not listed", "Error: None selected.\n", "Error: None selected"},
        {"port listed but held", "Error: Failed to open MIDI port.\n", "Error: Failed to open MIDI port"},
        {"port taken", "Error: Port taken.\n", "Error: Port taken"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MIDIReceiverDeviceNode* receiver = MakeReceiver();
        const std::string what = c.what;
        if (what == "port taken")
            GetMidiDeviceHooks().isPortUsedElsewhere = [](const VDeviceNode&, const std::string& port) {
                return port == "Test In";
            };
        bool opened = false;
        if (what == "no port selected")
        {
            // The enable step names no port here: no source is chosen.
            receiver->Running.SetSilently(true);
            receiver->EnabledState = true;
            receiver->RefreshStatus();
        }
        else if (what == "chosen port not listed")
            opened = receiver->OpenPortNamed("Other In");
        else if (what == "port listed but held")
        {
            // Another program holds the port: the layer lists it but refuses to open it.
            std::unique_ptr<vxplatform::MidiInputPort> holder = ports.MakeInput("Holder");
            std::string error;
            ASSERT_TRUE(holder->OpenPort(0, "Holder", [](const vxplatform::MidiMessage&) {}, error)) << error;
            opened = receiver->OpenPortNamed("Test In");
            holder->ClosePort();
        }
        else
            opened = receiver->OpenPortNamed("Test In");
        EXPECT_FALSE(opened);
        EXPECT_FALSE(receiver->IsOpen());
        EXPECT_FALSE(ports.InputIsOpen("Test In"));
        EXPECT_EQ(receiver->DataLog()->Text(), c.logLine);
        EXPECT_TRUE(logs.Contains(c.errorLine));
        if (what == "no port selected")
        {
            EXPECT_FALSE(receiver->Running.Value());
        }
        GetMidiDeviceHooks().isPortUsedElsewhere = nullptr;
    }
}

// The ports are taken as the MIDI layer lists them when the device opens, not when it was
// made: a port plugged in since then opens, and one unplugged since then does not move the
// others' places.
TEST_F(ReceiverTest, ThePortsAreThoseListedWhenTheDeviceOpens)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> before, after;  // the layer's inputs when made and when opened
        const char* port;
    } cases[] = {
        {"plugged in since", {"Test In"}, {"Test In", "Desk In"}, "Desk In"},
        {"another unplugged since", {"Test In", "Desk In"}, {"Desk In"}, "Desk In"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* name : {"Test In", "Desk In"}) ports.RemoveInputPort(name);
        for (const std::string& name : c.before) ports.AddInputPort(name);
        MIDIReceiverDeviceNode* receiver = MakeReceiver();
        for (const std::string& name : c.before) ports.RemoveInputPort(name);
        for (const std::string& name : c.after) ports.AddInputPort(name);
        ASSERT_TRUE(receiver->OpenPortNamed(c.port)) << receiver->DataLog()->Text();
        EXPECT_TRUE(ports.InputIsOpen(c.port));
        receiver->Disable();
        EXPECT_FALSE(ports.InputIsOpen(c.port));
    }
}

TEST_F(ReceiverTest, RtMidiLayerWithoutSequencerFailsTheOpenCleanly)
{
    vxplatform::SetMidiPortLayer(nullptr);
    if (vxplatform::GetMidiPortLayer().UnavailableReason().empty()) GTEST_SKIP() << "this machine has MIDI ports";
    MIDIReceiverDeviceNode* receiver = MakeReceiver();
    EXPECT_FALSE(receiver->OpenPortNamed("Any port"));
    EXPECT_EQ(receiver->DataLog()->Text(), "Error: None selected.\n");
}

TEST_F(ReceiverTest, JsonKeepsPortOffsetAndThresholdAndReadsTheOlderOffset)
{
    MIDIReceiverDeviceNode* receiver = OpenReceiver();
    receiver->OffsetV2.SetSilently({1, 2, 3, 4});
    receiver->OffsetNegative.SetSilently(true);
    receiver->OldThreshold.SetSilently(25);
    const std::string text = DeviceJson(*receiver);
    EXPECT_EQ(text, R"({"Selected port": "Test In","OffsetV2": [1, 2, 3, 4, true],"OldThreshold": 25})");

    struct Case
    {
        const char* json;
        timecodeHMSF offset;
        bool negative;
        int threshold;
    } cases[] = {
        {R"({"Selected port":"Test In","OffsetV2":[1,2,3,4,true],"OldThreshold":25})", {1, 2, 3, 4}, true, 25},
        {R"({"Offset":[0,0,5,6],"Offset.Negative":true})", {0, 0, 5, 6}, true, 10},
        {R"({"OldThreshold":3})", {0, 0, 0, 0}, false, 3},
        {R"({"OffsetV2":"bad","Offset":[1,"x",2]})", {0, 0, 0, 0}, false, 10},
    };
    for (const Case& c : cases)
    {
        MIDIReceiverDeviceNode* copy = MakeReceiver();
        copy->OffsetV2.SetSilently({9, 9, 9, 9});
        rapidjson::Document doc;
        doc.Parse(c.json);
        copy->ReadDeviceJson(doc);
        EXPECT_EQ(copy->OffsetV2.Value(), c.offset) << c.json;
        EXPECT_EQ(copy->OffsetNegative.Value(), c.negative) << c.json;
        EXPECT_EQ(copy->OldThreshold.Value(), c.threshold) << c.json;
    }
    MIDIReceiverDeviceNode* copy = MakeReceiver();
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    copy->ReadDeviceJson(doc);
    EXPECT_EQ(DeviceJson(*copy), text);
}

TEST_F(ReceiverTest, TimecodeDirectoryListsTheReceiversOfTheDeviceCollection)
{
    SceneRoot root;
    SetSceneRoot(&root);
    MIDIReceiverDeviceNode* receiver = MakeReceiver();
    MIDISenderDeviceNode* sender = MakeSender();
    root.DeviceNodeCollection.Items().push_back(sender);
    root.DeviceNodeCollection.Items().push_back(receiver);
    const std::vector<TimecodeDeviceSource*> listed = ListTimecodeReceiverDevices();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], static_cast<TimecodeDeviceSource*>(receiver));
    EXPECT_EQ(listed[0]->TimecodeDeviceType(), kMidiTimecodeReceiverType);
    EXPECT_EQ(listed[0]->TimecodeSourceName(), "MIDI Receiver 0");
    root.DeviceNodeCollection.Items().clear();
    SetSceneRoot(nullptr);
}

TEST_F(ReceiverTest, RegistrationMakesBothDevicesAndListsTheReceivers)
{
    ClearDeviceMakers();
    GetTimecodeSourceDirectory().receiverDevices = nullptr;
    RegisterMidiDevices();
    VDeviceNode* receiver = CreateDeviceNodeOfType(DeviceType_MidiReceiver, {10, 20});
    VDeviceNode* sender = CreateDeviceNodeOfType(DeviceType_MidiSender, {10, 60});
    ASSERT_NE(dynamic_cast<MIDIReceiverDeviceNode*>(receiver), nullptr);
    ASSERT_NE(dynamic_cast<MIDISenderDeviceNode*>(sender), nullptr);
    EXPECT_FALSE(receiver->IsSender);
    EXPECT_TRUE(sender->IsSender);
    EXPECT_EQ(sender->NameText(), "MIDI Sender 0");
    EXPECT_EQ(receiver->nodeFlags & 0xF0u, static_cast<uint32_t>(DeviceFlag_CanRunOnMachines));
    EXPECT_EQ(receiver->GetDisplayType(), 58);
    ASSERT_TRUE(static_cast<bool>(GetTimecodeSourceDirectory().receiverDevices));
    EXPECT_TRUE(GetTimecodeSourceDirectory().receiverDevices().empty());  // no scene root here
    ClearDeviceMakers();
    GetTimecodeSourceDirectory().receiverDevices = nullptr;
}
