// The MIDI nodes in a real node window, reading a MIDI receiver and sending through a MIDI
// sender that run on the in-process test ports.
#include "devices/midi/MidiDeviceTestKit.h"

#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/MachineEntry.h"
#include "core/util/JsonWriter.h"
#include "core/util/Timecode.h"
#include "core/object/MasterObjectList.h"
#include "devices/DeviceTypes.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/TimecodePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/wires/VConnection.h"
#include "devicenodes/midi/MidiNodes.h"
#include "devicenodes/midi/MidiNodesRegistration.h"
#include "ui/UiStyle.h"

#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

using miditest::MidiDeviceFixture;

namespace
{
// Counts the runs its in-life gets.
class FireProbe : public VLayerNode
{
public:
    explicit FireProbe(uint32_t id) : VLayerNode(id, 71, glm::vec2(0.0f)) { CreateInLife(); }
    void Update(VLayerNode*) override { ++runs; }
    int runs = 0;
};

class MidiNodesTest : public MidiDeviceFixture
{
protected:
    void SetUp() override
    {
        MidiDeviceFixture::SetUp();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        RegisterMidiDeviceNodes();
        window = std::make_unique<VLayerWindow>();
        receiver = OpenReceiver();
    }
    void TearDown() override
    {
        window.reset();
        MidiDeviceFixture::TearDown();
        SetUndoController(nullptr);
        undo.reset();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
        SetProjectTimecodeRate(60.0f);
    }

    // A node of the type through its maker, in the window, reading `device`, with a probe on
    // its "New message" output.
    VLayerNode* Make(int32_t type, VDeviceNode* device, FireProbe** probe = nullptr)
    {
        VLayerNode* node = CreateNodeOfType(type, window.get(), glm::vec2(0.0f));
        EXPECT_NE(node, nullptr);
        if (!node) return nullptr;
        EXPECT_TRUE(window->AddNode(node));
        static_cast<VDeviceInput*>(node->inputs[0])->reference.SetSilently(device);
        if (probe)
        {
            *probe = CreateObjectWithNewId<FireProbe>();
            window->AddNode(*probe);
            window->AddConnection(CreateObjectWithNewId<VConnection>(node->outputs[0], (*probe)->InLife));
        }
        return node;
    }

    // One application frame: the receiver's frame step with this frame's messages, then the
    // window's status pass and evaluation (the self-running read nodes).
    void Frame(const std::vector<std::vector<uint8_t>>& messages = {})
    {
        DeviceFrame(*receiver, messages);
        for (VLayerNode* n : window->nodes)
        {
            n->ranThisFrame = false;
            n->ResetFrameFlags();
        }
        window->ApplyPendingEdits();
        window->UpdateNodeStatus();
        window->EvaluateNodes();
    }

    static int32_t IntOut(VLayerNode* node, size_t i) { return static_cast<VIntegerOutput*>(node->outputs[i])->value; }
    static float FloatOut(VLayerNode* node, size_t i) { return static_cast<VXFloatOutput*>(node->outputs[i])->value; }
    static void SetInt(VLayerNode* node, size_t i, int32_t v)
    {
        static_cast<VIntegerInput*>(node->inputs[i])->value.SetSilently(v);
    }
    static void SetFloat(VLayerNode* node, size_t i, float v)
    {
        static_cast<VXFloatInput*>(node->inputs[i])->value.SetSilently(v);
    }

    // A Send MTC node on a new 24 fps sender, in a 25 fps project, asked to send 00:00:01:24
    // (the project's last frame of that second).
    VSendMTCNode* MakeSendMtcOf1s24At24Fps(MIDISenderDeviceNode*& sender)
    {
        SetProjectTimecodeRate(25.0f);
        sender = MakeSender();
        sender->Rate.SetSilently(0);  // 24 fps
        auto* node = static_cast<VSendMTCNode*>(Make(kSendMtcNodeType, sender));
        node->timePin->value.SetSilently(timecodeHMSF{0, 0, 1, 24});
        node->RefreshStatus();
        return node;
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<VLayerWindow> window;
    MIDIReceiverDeviceNode* receiver = nullptr;
};
}

TEST_F(MidiNodesTest, MakersBuildThePinsInOrder)
{
    struct Case
    {
        int32_t type;
        std::vector<std::string> inputs, outputs;
    } cases[] = {
        {kReadMidiNodeType,
         {"Device"},
         {"New message", "Status", "Pitch", "Velocity", "Control", "Value", "Channel", "Hours", "Minutes", "Seconds",
          "Frame", "Rate", "Message counter"}},
        {kReadMidiCcNodeType, {"Device", "Channel", "Control", "Scale"}, {"New message", "Value", "Velocity"}},
        {kReadMidiNoteNodeType, {"Device", "Octave", "Note", "Scale"}, {"New message", "Value", "Velocity"}},
        {kSendMtcNodeType, {"Device", "Timecode"}, {}},
    };
    for (const Case& c : cases)
    {
        VLayerNode* node = CreateNodeOfType(c.type, window.get(), glm::vec2(0.0f));
        ASSERT_NE(node, nullptr) << c.type;
        std::vector<std::string> inputs, outputs;
        for (VNodeInput* pin : node->inputs) inputs.push_back(pin->name);
        for (VNodeOutput* pin : node->outputs) outputs.push_back(pin->name);
        EXPECT_EQ(inputs, c.inputs) << c.type;
        EXPECT_EQ(outputs, c.outputs) << c.type;
        EXPECT_EQ(node->nodeFlags & NodeFlag_BypassIcon, NodeFlag_BypassIcon);
        EXPECT_EQ(node->HasInLife(), c.type == kSendMtcNodeType);
        auto* device = static_cast<VDeviceInput*>(node->inputs[0]);
        EXPECT_EQ(device->acceptedDeviceTypes,
                  std::vector<int32_t>{c.type == kSendMtcNodeType ? DeviceType_MidiSender : DeviceType_MidiReceiver});
        EXPECT_EQ(IsSelfRunningNodeType(c.type), c.type != kSendMtcNodeType);
    }
    VLayerNode* cc = CreateNodeOfType(kReadMidiCcNodeType, window.get(), glm::vec2(0.0f));
    EXPECT_FLOAT_EQ(static_cast<VXFloatInput*>(cc->inputs[3])->defaultValue.Value(), 1.0f);
    VLayerNode* note = CreateNodeOfType(kReadMidiNoteNodeType, window.get(), glm::vec2(0.0f));
    auto* notePin = static_cast<VIntegerInput*>(note->inputs[2]);
    EXPECT_EQ(static_cast<VIntegerInput*>(note->inputs[1])->defaultValue.Value(), 4);
    EXPECT_STREQ(notePin->LabelOf(1), "C#");
    EXPECT_STREQ(notePin->LabelOf(11), "B");
}

TEST_F(MidiNodesTest, ReadMidiFiresWhileTheLastMessageIsYoungerThanTheThreshold)
{
    FireProbe* probe = nullptr;
    VLayerNode* node = Make(kReadMidiNodeType, receiver, &probe);
    Frame();
    EXPECT_EQ(probe->runs, 0);  // nothing received yet
    EXPECT_EQ(IntOut(node, 12), 0);
    Frame({{0xB3, 7, 100}, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0x1E, 0x3B, 0x17, 0xF7}});
    EXPECT_EQ(probe->runs, 1);
    const std::vector<int32_t> expected = {0xF0, 0, 0, 0, 0, 0, 1, 30, 59, 23, 3, 2};
    std::vector<int32_t> got;
    for (size_t i = 1; i <= 12; ++i) got.push_back(IntOut(node, i));
    // The full frame is the last message: status 0xF0, the channel fields of the control change
    // stay as the control change left them.
    EXPECT_EQ(got[0], expected[0]);
    EXPECT_EQ(std::vector<int32_t>(got.begin() + 6, got.end()), std::vector<int32_t>(expected.begin() + 6, expected.end()));
    EXPECT_EQ(got[3], 7);
    EXPECT_EQ(got[4], 100);
    EXPECT_EQ(got[5], 4);
    for (int i = 0; i < 10; ++i) Frame();  // up to 10 frames old it still fires
    EXPECT_EQ(probe->runs, 11);
    Frame();  // 11 frames old
    Frame();
    EXPECT_EQ(probe->runs, 11);
}

// A receiver that has received nothing yet gives its readers nothing, however young the program
// or long the threshold: the age of "no message" is no age of a message.
TEST_F(MidiNodesTest, ReadMidiStaysSilentUntilTheFirstMessageWhateverTheThreshold)
{
    struct Case
    {
        int64_t applicationFrame;  // frames since the program started
        int32_t threshold;
    } cases[] = {{3, 10}, {100, 1000}};
    for (const Case& c : cases)
    {
        frame = c.applicationFrame;
        receiver->OldThreshold.SetSilently(c.threshold);
        FireProbe* probe = nullptr;
        VLayerNode* node = Make(kReadMidiNodeType, receiver, &probe);
        Frame();
        Frame();
        EXPECT_EQ(probe->runs, 0) << "frame " << c.applicationFrame << ", threshold " << c.threshold;
        EXPECT_EQ(IntOut(node, 12), 0);
    }
    // The first message is then read and counted as it comes.
    FireProbe* probe = nullptr;
    VLayerNode* node = Make(kReadMidiNodeType, receiver, &probe);
    Frame({{0xB0, 7, 100}});
    EXPECT_EQ(probe->runs, 1);
    EXPECT_EQ(IntOut(node, 4), 7);
    EXPECT_EQ(IntOut(node, 12), 1);
}

// A receiver switched off and on again reads its first message as a new receiver does: a
// timecode alone leaves the channel fields at 0 and a channel message alone leaves the timecode
// at 0, never at the -1 that stood for "closed" while it was off.
TEST_F(MidiNodesTest, AReceiverSwitchedOffAndOnReadsItsFirstMessageAsANewOne)
{
    const std::vector<std::vector<std::vector<uint8_t>>> firsts = {
        {miditest::FullFrame(1, 30, 59, 23, 3)}, {{0xF1, 0x00}}, {{0x93, 60, 90}}};
    for (const auto& first : firsts)
    {
        SCOPED_TRACE(testing::Message() << "status " << static_cast<int>(first[0][0]));
        // What a receiver that has received nothing yet gives for the message.
        receiver->Disable();
        receiver = OpenReceiver();
        VLayerNode* read = Make(kReadMidiNodeType, receiver);
        Frame(first);
        std::vector<int32_t> fresh;
        for (size_t i = 1; i <= 11; ++i) fresh.push_back(IntOut(read, i));
        // A receiver that had a message, then was switched off and on.
        receiver->Disable();
        receiver = OpenReceiver();
        read = Make(kReadMidiNodeType, receiver);
        Frame({{0xB3, 7, 100}});
        receiver->Disable();
        ASSERT_EQ(receiver->Snapshot().messageCount, -1);
        ASSERT_TRUE(receiver->OpenPortNamed("Test In"));
        receiver->EnabledState = true;
        Frame(first);
        std::vector<int32_t> reopened;
        for (size_t i = 1; i <= 11; ++i) reopened.push_back(IntOut(read, i));
        // Status to Rate: the same on both routes; a timecode leaves the channel fields at 0.
        EXPECT_EQ(reopened, fresh);
        for (size_t i = 0; i + 1 < reopened.size(); ++i) EXPECT_GE(reopened[i], 0) << "output " << i + 1;
        if (first[0][0] >= 0xF0)
        {
            EXPECT_EQ(std::vector<int32_t>(reopened.begin() + 1, reopened.begin() + 6), std::vector<int32_t>(5, 0));
        }
        EXPECT_EQ(IntOut(read, 12), 2);
    }
}

TEST_F(MidiNodesTest, ReadMidiCcFiresOncePerMatchingMessage)
{
    FireProbe* probe = nullptr;
    VLayerNode* node = Make(kReadMidiCcNodeType, receiver, &probe);
    SetInt(node, 1, 1);  // channel
    SetInt(node, 2, 7);  // control
    SetFloat(node, 3, 0.5f);
    Frame({{0xB0, 7, 100}});
    EXPECT_EQ(probe->runs, 1);
    EXPECT_FLOAT_EQ(FloatOut(node, 1), 50.0f);
    Frame();
    EXPECT_EQ(probe->runs, 1);  // the same message does not fire again
    Frame({{0xB0, 8, 90}});     // another control
    Frame({{0xB1, 7, 90}});     // another channel
    EXPECT_EQ(probe->runs, 1);
    Frame({{0xB0, 7, 20}});
    EXPECT_EQ(probe->runs, 2);
    EXPECT_FLOAT_EQ(FloatOut(node, 1), 10.0f);
    // Channels count from 1: a node left at channel 0 never fires.
    FireProbe* zeroProbe = nullptr;
    Make(kReadMidiCcNodeType, receiver, &zeroProbe);
    Frame({{0xB0, 0, 5}});
    EXPECT_EQ(zeroProbe->runs, 0);
}

TEST_F(MidiNodesTest, ReadMidiCcScaleTakesTheSecondsOfAWiredTimecode)
{
    // A timeline's time wired straight into Scale: the control's value is scaled by its seconds.
    FireProbe* probe = nullptr;
    VLayerNode* node = Make(kReadMidiCcNodeType, receiver, &probe);
    SetInt(node, 1, 1);  // channel
    SetInt(node, 2, 7);  // control
    SetFloat(node, 3, 0.5f);
    FireProbe* clock = CreateObjectWithNewId<FireProbe>();
    window->AddNode(clock);
    auto* time = static_cast<VXTimeCodeOutput*>(clock->AddOutput(PinDataType_Timecode, "Time"));
    ASSERT_NE(time, nullptr);
    time->value.seconds = 2;
    window->AddConnection(CreateObjectWithNewId<VConnection>(time, node->inputs[3]));
    Frame({{0xB0, 7, 100}});
    EXPECT_EQ(probe->runs, 1);
    EXPECT_FLOAT_EQ(FloatOut(node, 1), 200.0f);
}

TEST_F(MidiNodesTest, ReadMidiNoteFiresForItsNoteOnAndOctave)
{
    FireProbe* probe = nullptr;
    VLayerNode* node = Make(kReadMidiNoteNodeType, receiver, &probe);  // octave 4, "C": note 60
    struct Row
    {
        std::vector<uint8_t> message;
        bool fires;
    } rows[] = {
        {{0x95, 60, 100}, true},  // any channel
        {{0x80, 60, 100}, false}, // note off
        {{0x90, 61, 100}, false},
        {{0x92, 60, 70}, true},
        {{0x90, 60, 0}, false},   // a note on of velocity 0 is the note's release
    };
    for (const Row& row : rows)
    {
        const int before = probe->runs;
        Frame({row.message});
        EXPECT_EQ(probe->runs > before, row.fires) << int(row.message[0]) << " " << int(row.message[1]);
    }
    EXPECT_FLOAT_EQ(FloatOut(node, 2), 70.0f);  // velocity of the last note struck
    EXPECT_FLOAT_EQ(FloatOut(node, 1), 70.0f);
    // Released, the note no longer fires in the frames that follow, as after a note off.
    const int released = probe->runs;
    Frame();
    EXPECT_EQ(probe->runs, released);
    // A note's Value is its velocity times Scale; Velocity stays unscaled.
    struct Strike
    {
        uint8_t velocity;
        float scale;
        float value;
    } strikes[] = {{64, 1.0f, 64.0f}, {127, 1.0f / 127.0f, 1.0f}, {100, 0.5f, 50.0f}};
    for (const Strike& strike : strikes)
    {
        SetFloat(node, 3, strike.scale);
        Frame({{0x93, 60, strike.velocity}});
        EXPECT_FLOAT_EQ(FloatOut(node, 1), strike.value) << int(strike.velocity) << " x " << strike.scale;
        EXPECT_FLOAT_EQ(FloatOut(node, 2), static_cast<float>(strike.velocity));
    }
    const int before = probe->runs;
    Frame();
    EXPECT_EQ(probe->runs, before + 1);  // no memory: fires while the last message matches
    SetInt(node, 1, 10);
    Frame();
    EXPECT_EQ(probe->runs, before + 1);
}

TEST_F(MidiNodesTest, NoDeviceIsSilentAndAnotherTypeIsIncompatible)
{
    FireProbe* none = nullptr;
    VLayerNode* silent = Make(kReadMidiNodeType, nullptr, &none);
    MIDISenderDeviceNode* sender = MakeSender();
    FireProbe* wrong = nullptr;
    VLayerNode* incompatible = Make(kReadMidiNodeType, sender, &wrong);
    Frame({{0xB0, 1, 1}});
    EXPECT_EQ(none->runs, 0);
    EXPECT_EQ(silent->statusBits, 0u);
    EXPECT_EQ(wrong->runs, 0);
    EXPECT_EQ(incompatible->statusBits & NodeStatus_IncompatibleDevice, NodeStatus_IncompatibleDevice);
    static_cast<VDeviceInput*>(incompatible->inputs[0])->reference.SetSilently(receiver);
    Frame();
    EXPECT_EQ(incompatible->statusBits, 0u);
    EXPECT_EQ(wrong->runs, 1);
}

TEST_F(MidiNodesTest, SendMtcConvertsFramesToTheSendersRate)
{
    MIDISenderDeviceNode* sender = nullptr;
    VSendMTCNode* node = MakeSendMtcOf1s24At24Fps(sender);
    node->Update(nullptr);
    EXPECT_EQ(sender->sendTime.Load().frames, 0);  // closed port: nothing written
    EXPECT_EQ(sender->DataLog()->Text(), "");
    sender->Running.SetSilently(true);
    ASSERT_TRUE(sender->OpenPortNamed("Test Out"));
    node->Update(nullptr);
    EXPECT_EQ(sender->sendTime.Load().seconds, 1);
    EXPECT_EQ(sender->sendTime.Load().frames, 23);
    EXPECT_EQ(sender->DataLog()->Text(), "Sending: 00:00:01:23\n");
    sender->Disable();
    EXPECT_EQ(ConvertFramesToMtcRate(10, 0.0f, 3), 0);
    // (frames, project rate, MTC rate index) -> frames sent. A project at the MTC's own rate
    // sends its frames unchanged, 30000/1001 against 29.97 included.
    const struct
    {
        int32_t frames;
        float projectRate;
        int32_t rateIndex;
        int32_t sent;
    } cases[] = {
        {29, 30.0f, 2, 28},
        {24, 25.0f, 0, 23},
        {10, 30000.0f / 1001.0f, 2, 10},
        {29, 30000.0f / 1001.0f, 2, 29},
        {1, 30000.0f / 1001.0f, 2, 1},
        {23, 24000.0f / 1001.0f, 0, 23},
        {59, 60.0f, 3, 29},
        {0, 25.0f, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertFramesToMtcRate(c.frames, c.projectRate, c.rateIndex), c.sent)
            << c.frames << " frames at " << c.projectRate << " fps, MTC rate " << c.rateIndex;
}

// The sender thread keeps the rate it read when its port opened; a Rate changed while it
// sends (an undo, a peer's edit) waits for the next open, and the node converts its frames
// at the rate the thread sends until then.
TEST_F(MidiNodesTest, SendMtcConvertsAtTheRateTheSenderThreadSends)
{
    MIDISenderDeviceNode* sender = nullptr;
    VSendMTCNode* node = MakeSendMtcOf1s24At24Fps(sender);
    sender->Running.SetSilently(true);
    ASSERT_TRUE(sender->OpenPortNamed("Test Out"));
    sender->Rate.Set(3);  // 30 fps, while sending
    node->Update(nullptr);
    EXPECT_EQ(sender->sendTime.Load().frames, 23) << "24 of 25 frames at the thread's 24 fps";
    sender->Disable();
    sender->Running.SetSilently(true);
    ASSERT_TRUE(sender->OpenPortNamed("Test Out"));
    node->Update(nullptr);
    EXPECT_EQ(sender->sendTime.Load().frames, 28) << "the next open sends at 30 fps";
    sender->Disable();
}

// A stored Send MTC keeps the timecode its input holds, whether the record names the input
// "Timecode" or, as this program's older projects do, "Time".
TEST_F(MidiNodesTest, AStoredSendMtcKeepsItsTimecodeUnderEitherName)
{
    auto* stored = static_cast<VSendMTCNode*>(Make(kSendMtcNodeType, MakeSender()));
    stored->timePin->value.SetSilently(timecodeHMSF{1, 2, 3, 4});
    std::string text;
    {
        JsonWriter writer(text);
        writer.StartObject();
        stored->WriteJson(writer);
        writer.EndObject();
    }
    for (const char* name : {"Timecode", "Time"})
    {
        SCOPED_TRACE(name);
        rapidjson::Document record;
        record.Parse(text.c_str());
        ASSERT_FALSE(record.HasParseError()) << text;
        ASSERT_TRUE(record.HasMember("Inputs") && record["Inputs"].IsArray());
        rapidjson::Value& input = record["Inputs"][1];
        input["Description"].SetString(name, record.GetAllocator());
        auto* read = static_cast<VSendMTCNode*>(
            CreateNodeWithId(AllocateObjectId(nullptr), record, kSendMtcNodeType, window.get(), glm::vec2(0.0f)));
        ASSERT_NE(read, nullptr);
        ASSERT_NE(read->timePin, nullptr);
        EXPECT_EQ(read->timePin->name, "Timecode");
        const SignedTimecode value = read->timePin->GetValue();
        EXPECT_EQ(value.time.hours, 1);
        EXPECT_EQ(value.time.minutes, 2);
        EXPECT_EQ(value.time.seconds, 3);
        EXPECT_EQ(value.time.frames, 4);
        window->AddNode(read);
    }
}

// On a Backup machine the sender drops the time the node hands it: nothing is written and
// nothing is logged as sending.
TEST_F(MidiNodesTest, SendMtcOnABackupHandsNothingOver)
{
    miditest::RoleMachine backup;
    backup.role = MachineRole_Backup;
    backup.name = "backup";
    const std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&backup};
    SetProjectTimecodeRate(25.0f);
    MIDISenderDeviceNode* sender = MakeSender();
    sender->Rate.SetSilently(1);
    auto* node = static_cast<VSendMTCNode*>(Make(kSendMtcNodeType, sender));
    node->timePin->value.SetSilently(timecodeHMSF{1, 2, 3, 4});
    sender->Running.SetSilently(true);
    ASSERT_TRUE(sender->OpenPortNamed("Test Out"));
    node->RefreshStatus();
    node->Update(nullptr);
    EXPECT_EQ(sender->sendTime.Load().hours, 0);
    EXPECT_EQ(sender->sendTime.Load().frames, 0);
    EXPECT_EQ(sender->DataLog()->Text(), "");
    MachineEntryList() = saved;
    node->Update(nullptr);
    EXPECT_EQ(sender->sendTime.Load().hours, 1);
    EXPECT_EQ(sender->sendTime.Load().frames, 4);
    EXPECT_EQ(sender->DataLog()->Text(), "Sending: 01:02:03:04\n");
    sender->Disable();
}

// Send MTC through a sender, its quarter frames back into the receiver, Read MIDI shows them.
TEST_F(MidiNodesTest, SendMtcReachesReadMidiThroughThePorts)
{
    SetProjectTimecodeRate(30.0f);
    MIDISenderDeviceNode* sender = MakeSender();
    sender->Rate.SetSilently(3);
    sender->Running.SetSilently(true);
    ASSERT_TRUE(sender->OpenPortNamed("Test Out"));
    auto* send = static_cast<VSendMTCNode*>(Make(kSendMtcNodeType, sender));
    send->timePin->value.SetSilently(timecodeHMSF{10, 20, 30, 15});
    send->RefreshStatus();
    send->Execute(nullptr);
    // The cycle that carries the new time: the first whose piece 0 holds frames 15.
    std::vector<std::vector<uint8_t>> burst;
    for (size_t n = 8; burst.empty(); n += 8)
    {
        ASSERT_TRUE(ports.WaitForSent("Test Out", n));
        const auto sent = ports.Sent("Test Out");
        for (size_t i = 0; i + 8 <= n; i += 8)
            if (sent[i].bytes[1] == 0x0F)
            {
                for (size_t k = 0; k < 8; ++k) burst.push_back(sent[i + k].bytes);
                break;
            }
    }
    sender->Disable();
    for (const auto& message : burst) ASSERT_EQ(message.size(), 2u);
    FireProbe* probe = nullptr;
    VLayerNode* read = Make(kReadMidiNodeType, receiver, &probe);
    Frame(burst);
    ASSERT_EQ(probe->runs, 1);
    // Read two frames on, the frame in which the cycle's eighth piece arrives.
    EXPECT_EQ((std::vector<int32_t>{IntOut(read, 7), IntOut(read, 8), IntOut(read, 9), IntOut(read, 10), IntOut(read, 11)}),
              (std::vector<int32_t>{10, 20, 30, 17, 3}));
}

// Read MIDI Note's Note shows the note's name in a widget 60 wide: a new node, one read back
// from its own record and one read from a record that kept the names as its own labels.
TEST_F(MidiNodesTest, ReadMidiNoteShowsItsNoteByNameSixtyWide)
{
    VLayerNode* made = Make(kReadMidiNoteNodeType, receiver);
    std::string text;
    {
        JsonWriter writer(text);
        writer.StartObject();
        made->WriteJson(writer);
        writer.EndObject();
    }
    const auto readBack = [&](bool ownLabels) {
        rapidjson::Document record;
        record.Parse(text.c_str());
        EXPECT_FALSE(record.HasParseError()) << text;
        if (ownLabels)
        {
            rapidjson::Value& data = record["Inputs"][2]["Data"];
            data["Enumerator"].SetInt(0);
            data["Mode"].SetInt(1);
            rapidjson::Value names(rapidjson::kArrayType);
            for (const char* name : {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"})
                names.PushBack(rapidjson::StringRef(name), record.GetAllocator());
            data["Labels"] = names;
        }
        auto* node = CreateNodeWithId(AllocateObjectId(nullptr), record, kReadMidiNoteNodeType, window.get(),
                                      glm::vec2(0.0f));
        if (node) window->AddNode(node);
        return node;
    };
    const struct
    {
        const char* source;
        VLayerNode* node;
    } cases[] = {{"new", made}, {"read back", readBack(false)}, {"own labels", readBack(true)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        ASSERT_NE(c.node, nullptr);
        auto* note = dynamic_cast<VIntegerInput*>(c.node->inputs[2]);
        ASSERT_NE(note, nullptr);
        EXPECT_FLOAT_EQ(note->GetWidgetWidth(), 60.0f);
        EXPECT_STREQ(note->LabelOf(0), "C");
        EXPECT_STREQ(note->LabelOf(6), "F#");
        EXPECT_STREQ(note->LabelOf(11), "B");
    }
}

// Read MIDI CC answers control changes only, once each: the timecode's quarter frames, which
// leave the last control's fields in the receiver, and the note, program and pressure messages
// of its channel, whose control field reads 0, fire neither a node on that control nor one on
// control 0; and a control change that quarter frames follow within its frame is still seen.
TEST_F(MidiNodesTest, ReadMidiCcFiresForControlChangesOnly)
{
    FireProbe* seven = nullptr;
    VLayerNode* onSeven = Make(kReadMidiCcNodeType, receiver, &seven);
    SetInt(onSeven, 1, 1);
    SetInt(onSeven, 2, 7);
    FireProbe* zero = nullptr;
    VLayerNode* onZero = Make(kReadMidiCcNodeType, receiver, &zero);
    SetInt(onZero, 1, 1);
    SetInt(onZero, 2, 0);
    Frame({{0xB0, 7, 100}});
    ASSERT_EQ(seven->runs, 1);
    ASSERT_EQ(zero->runs, 0);
    const struct
    {
        const char* what;
        std::vector<uint8_t> message;
    } others[] = {
        {"quarter frame", {0xF1, 0x00}}, {"quarter frame", {0xF1, 0x12}}, {"note on", {0x90, 60, 100}},
        {"note off", {0x80, 60, 0}},     {"program change", {0xC0, 5}},   {"channel pressure", {0xD0, 40}},
        {"pitch bend", {0xE0, 0, 64}},   {"poly pressure", {0xA0, 60, 30}},
    };
    for (const auto& other : others)
    {
        SCOPED_TRACE(other.what);
        Frame({other.message});
        EXPECT_EQ(seven->runs, 1);
        EXPECT_EQ(zero->runs, 0);
    }
    EXPECT_FLOAT_EQ(FloatOut(onSeven, 1), 100.0f);
    Frame({{0xB0, 0, 9}});
    EXPECT_EQ(zero->runs, 1);
    EXPECT_FLOAT_EQ(FloatOut(onZero, 1), 9.0f);
    EXPECT_EQ(seven->runs, 1);

    Frame({{0xB0, 7, 55}, {0xF1, 0x20}, {0xF1, 0x30}});
    EXPECT_EQ(seven->runs, 2);
    EXPECT_FLOAT_EQ(FloatOut(onSeven, 1), 55.0f);
    EXPECT_FLOAT_EQ(FloatOut(onSeven, 2), 0.0f);  // a control change has no velocity
    Frame({{0xF1, 0x40}, {0x90, 60, 100}});
    EXPECT_EQ(seven->runs, 2);
    EXPECT_EQ(zero->runs, 1);
}

// Read MIDI Note follows the receiver's last note message: the timecode's quarter frames and a
// control change between a note on and its release neither hide the note nor end it.
TEST_F(MidiNodesTest, ReadMidiNoteHoldsItsNoteThroughTimecodeAndControlChanges)
{
    FireProbe* probe = nullptr;
    VLayerNode* node = Make(kReadMidiNoteNodeType, receiver, &probe);  // octave 4, "C": note 60
    const struct
    {
        const char* what;
        std::vector<std::vector<uint8_t>> messages;
        bool fires;
    } frames[] = {
        {"struck, then a quarter frame", {{0x90, 60, 90}, {0xF1, 0x10}}, true},
        {"held through quarter frames", {{0xF1, 0x20}, {0xF1, 0x30}}, true},
        {"held through a control change", {{0xB0, 1, 64}}, true},
        {"released, then a quarter frame", {{0x80, 60, 0}, {0xF1, 0x40}}, false},
        {"quarter frames after the release", {{0xF1, 0x50}}, false},
        {"another note struck", {{0x90, 62, 90}, {0xF1, 0x60}}, false},
    };
    for (const auto& frame : frames)
    {
        SCOPED_TRACE(frame.what);
        const int before = probe->runs;
        Frame(frame.messages);
        EXPECT_EQ(probe->runs > before, frame.fires);
    }
    EXPECT_FLOAT_EQ(FloatOut(node, 2), 90.0f);
}
