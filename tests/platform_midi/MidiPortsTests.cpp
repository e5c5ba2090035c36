// The MIDI port layer: message fields, the in-process test ports, and RtMidi's layer on this
// machine (which has no ALSA sequencer, so it must list nothing and say why).
#include "platform_midi/MidiMessage.h"
#include "platform_midi/MidiPorts.h"
#include "platform_midi/RtMidiPorts.h"
#include "platform_midi/TestMidiPorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace vxplatform;

namespace
{
struct DecodeCase
{
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t status, channel, pitch, velocity, control, value;
};

const DecodeCase kDecodeCases[] = {
    {"note on", {0x93, 60, 100}, 0x90, 4, 60, 100, 0, 0},
    {"note off", {0x80, 61, 5}, 0x80, 1, 61, 5, 0, 0},
    {"polyphonic pressure", {0xA2, 40, 77}, 0xA0, 3, 40, 0, 0, 77},
    {"control change", {0xBF, 7, 100}, 0xB0, 16, 0, 0, 7, 100},
    {"program change", {0xC0, 12}, 0xC0, 1, 0, 0, 0, 12},
    {"channel pressure", {0xD5, 99}, 0xD0, 6, 0, 0, 0, 99},
    {"pitch bend", {0xE0, 0x01, 0x40}, 0xE0, 1, 0, 0, 0, 0x40 * 128 + 1},
    {"short control change", {0xB0}, 0xB0, 1, 0, 0, 0, 0},
    {"timing clock", {0xF8}, 0xF8, 0, 0, 0, 0, 0},
};
}

TEST(MidiMessageDecode, ChannelAndSystemMessagesFillTheirFields)
{
    for (const DecodeCase& c : kDecodeCases)
    {
        SCOPED_TRACE(c.what);
        MidiMessage m;
        ASSERT_TRUE(DecodeMidiMessage(c.bytes.data(), c.bytes.size(), m));
        EXPECT_EQ(m.status, c.status);
        EXPECT_EQ(m.channel, c.channel);
        EXPECT_EQ(m.pitch, c.pitch);
        EXPECT_EQ(m.velocity, c.velocity);
        EXPECT_EQ(m.control, c.control);
        EXPECT_EQ(m.value, c.value);
        EXPECT_FALSE(m.fullFrame);
        EXPECT_EQ(m.bytes, c.bytes);
    }
}

TEST(MidiMessageDecode, QuarterFrameKeepsItsDataByte)
{
    const uint8_t bytes[] = {0xF1, 0x76};
    MidiMessage m;
    ASSERT_TRUE(DecodeMidiMessage(bytes, 2, m));
    EXPECT_EQ(m.status, 0xF1);
    EXPECT_EQ(m.channel, 0);
    EXPECT_EQ(m.byteOne, 0x76);
}

TEST(MidiMessageDecode, FullFrameGivesTimecodeAndRateCode)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        bool fullFrame;
        int32_t h, m, s, f, code;
    } cases[] = {
        {{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0x1E, 0x3B, 0x17, 0xF7}, true, 1, 30, 59, 23, 3},
        {{0xF0, 0x7F, 0x00, 0x01, 0x01, 0x2A, 0x14, 0x1E, 0x0F, 0xF7}, true, 10, 20, 30, 15, 1},
        {{0xF0, 0x7F, 0x00, 0x01, 0x01, 0x17, 0x00, 0x00, 0x00, 0xF7}, true, 23, 0, 0, 0, 0},
        {{0xF0, 0x7F, 0x00, 0x01, 0x01, 0x45, 0x00, 0x00, 0x00, 0xF7}, true, 5, 0, 0, 0, 2},
        // not a full frame: other sub-ids, cut short, a data byte with the top bit set
        {{0xF0, 0x7F, 0x00, 0x06, 0x01, 0xF7}, false, 0, 0, 0, 0, 0},
        {{0xF0, 0x7F, 0x00, 0x01, 0x01, 0x61}, false, 0, 0, 0, 0, 0},
        {{0xF0, 0x7F, 0x00, 0x01, 0x01, 0x81, 0x00, 0x00, 0x00, 0xF7}, false, 0, 0, 0, 0, 0},
        // not a full frame either: the same sub-ids under another header. A sample dump header
        // (non-real-time 7E, sub-id 01, sample number 1) and a maker's own message must not
        // move the timecode.
        {{0xF0, 0x7E, 0x00, 0x01, 0x01, 0x00, 0x10, 0x00, 0x7D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0xF7},
         false, 0, 0, 0, 0, 0},
        {{0xF0, 0x43, 0x10, 0x01, 0x01, 0x20, 0x05, 0x06, 0x07, 0xF7}, false, 0, 0, 0, 0, 0},
        // a full frame's header with more data than a full frame holds
        {{0xF0, 0x7F, 0x00, 0x01, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7}, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        MidiMessage m;
        ASSERT_TRUE(DecodeMidiMessage(c.bytes.data(), c.bytes.size(), m));
        EXPECT_EQ(m.status, 0xF0);
        EXPECT_EQ(m.fullFrame, c.fullFrame);
        EXPECT_EQ(m.hours, c.h);
        EXPECT_EQ(m.minutes, c.m);
        EXPECT_EQ(m.seconds, c.s);
        EXPECT_EQ(m.frames, c.f);
        EXPECT_EQ(m.rateCode, c.code);
    }
}

TEST(MidiMessageDecode, EmptyAndRunningStatusAreRefused)
{
    const uint8_t dataOnly[] = {0x40, 0x7F};
    MidiMessage m;
    EXPECT_FALSE(DecodeMidiMessage(dataOnly, 0, m));
    EXPECT_FALSE(DecodeMidiMessage(nullptr, 3, m));
    EXPECT_FALSE(DecodeMidiMessage(dataOnly, 2, m));
}

TEST(TestMidiPorts, InputDeliversOnItsOwnThreadInOrder)
{
    TestMidiPortLayer layer;
    layer.AddInputPort("Keys");
    layer.AddInputPort("Pads");
    std::unique_ptr<MidiInputPort> input = layer.MakeInput("client");
    ASSERT_EQ(input->PortNames(), (std::vector<std::string>{"Keys", "Pads"}));

    std::mutex mutex;
    std::vector<MidiMessage> got;
    std::thread::id deliveringThread;
    std::string error;
    ASSERT_TRUE(input->OpenPort(1, "RtMidi Input", [&](const MidiMessage& m) {
        std::lock_guard lock(mutex);
        got.push_back(m);
        deliveringThread = std::this_thread::get_id();
    }, error)) << error;
    EXPECT_TRUE(layer.InputIsOpen("Pads"));
    EXPECT_EQ(layer.OpenedInputName("Pads"), "RtMidi Input");
    EXPECT_FALSE(layer.Deliver("Keys", {0x90, 60, 1}));  // nobody has it open

    ASSERT_TRUE(layer.Deliver("Pads", {0xB0, 7, 1}));
    ASSERT_TRUE(layer.Deliver("Pads", {0x40}));  // not a message: never reaches the callback
    ASSERT_TRUE(layer.Deliver("Pads", {0xB0, 7, 2}));
    ASSERT_TRUE(layer.WaitUntilDelivered("Pads"));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].value, 1);
        EXPECT_EQ(got[1].value, 2);
        EXPECT_NE(deliveringThread, std::this_thread::get_id());
    }
    input->ClosePort();
    EXPECT_FALSE(layer.InputIsOpen("Pads"));
    EXPECT_FALSE(layer.Deliver("Pads", {0xB0, 7, 3}));
}

TEST(TestMidiPorts, PortListIsTakenWhenTheObjectIsMade)
{
    TestMidiPortLayer layer;
    layer.AddInputPort("A");
    std::unique_ptr<MidiInputPort> before = layer.MakeInput("c");
    layer.AddInputPort("B");
    EXPECT_EQ(before->PortNames().size(), 1u);
    std::string error;
    EXPECT_FALSE(before->OpenPort(1, "x", [](const MidiMessage&) {}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(layer.MakeInput("c")->PortNames().size(), 2u);

    // A port removed after the list was taken cannot open.
    layer.RemoveInputPort("A");
    EXPECT_FALSE(before->OpenPort(0, "x", [](const MidiMessage&) {}, error));
}

TEST(TestMidiPorts, OutputKeepsMessagesWithTheirTimes)
{
    double now = 5.0;
    TestMidiPortLayer layer([&] { return now; });
    layer.AddOutputPort("Out");
    std::unique_ptr<MidiOutputPort> output = layer.MakeOutput("Sender");
    std::string error;
    const uint8_t message[] = {0xF1, 0x0F, 0x00};
    EXPECT_FALSE(output->Send(message, 3, error));  // not open yet
    EXPECT_EQ(output->PortName(0), "Out");
    EXPECT_EQ(output->PortName(3), "");
    EXPECT_FALSE(output->OpenPort(2, "x", error));
    ASSERT_TRUE(output->OpenPort(0, "SenderOutput 0", error)) << error;
    EXPECT_EQ(layer.OpenedOutputName("Out"), "SenderOutput 0");
    ASSERT_TRUE(output->Send(message, 3, error));
    now = 5.5;
    ASSERT_TRUE(output->Send(message, 2, error));
    const auto sent = layer.Sent("Out");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{0xF1, 0x0F, 0x00}));
    EXPECT_DOUBLE_EQ(sent[0].time, 5.0);
    EXPECT_DOUBLE_EQ(sent[1].time, 5.5);
    output->ClosePort();
    EXPECT_FALSE(layer.OutputIsOpen("Out"));
}

TEST(TestMidiPorts, LoopbackPortHandsWhatIsSentToItsOpenInput)
{
    TestMidiPortLayer layer;
    layer.AddLoopbackPort("Loop");
    layer.AddOutputPort("Plain");
    std::unique_ptr<MidiOutputPort> output = layer.MakeOutput("Sender");
    std::unique_ptr<MidiOutputPort> plain = layer.MakeOutput("Sender");
    std::unique_ptr<MidiInputPort> input = layer.MakeInput("Receiver");
    ASSERT_EQ(input->PortNames(), (std::vector<std::string>{"Loop"}));
    ASSERT_EQ(output->PortNames(), (std::vector<std::string>{"Loop", "Plain"}));
    std::string error;
    ASSERT_TRUE(output->OpenPort(0, "SenderOutput 0", error)) << error;
    ASSERT_TRUE(plain->OpenPort(1, "SenderOutput 1", error)) << error;
    const uint8_t quarter[] = {0xF1, 0x23};
    // Sent while no input has it open: recorded, delivered to nobody.
    ASSERT_TRUE(output->Send(quarter, 2, error));

    std::mutex mutex;
    std::vector<MidiMessage> got;
    ASSERT_TRUE(input->OpenPort(0, "RtMidi Input", [&](const MidiMessage& m) {
        std::lock_guard lock(mutex);
        got.push_back(m);
    }, error)) << error;
    const uint8_t control[] = {0xB2, 7, 99};
    ASSERT_TRUE(output->Send(control, 3, error));
    ASSERT_TRUE(plain->Send(control, 3, error));  // another port: never looped
    ASSERT_TRUE(output->Send(quarter, 2, error));
    ASSERT_TRUE(layer.WaitUntilDelivered("Loop"));
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].status, 0xB0);
        EXPECT_EQ(got[0].channel, 3);
        EXPECT_EQ(got[0].value, 99);
        EXPECT_EQ(got[1].bytes, (std::vector<uint8_t>{0xF1, 0x23}));
    }
    EXPECT_EQ(layer.Sent("Loop").size(), 3u);
    EXPECT_EQ(layer.Sent("Plain").size(), 1u);
    input->ClosePort();
    ASSERT_TRUE(output->Send(control, 3, error));  // the input closed: dropped
    EXPECT_EQ(layer.Sent("Loop").size(), 4u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(got.size(), 2u);
}

// The start-up switch, read from this process's environment.
TEST(MidiPortLayerChoice, EnvironmentSwitchInstallsTheLoopbackPorts)
{
    struct Case
    {
        const char* value;  // null: unset
        const char* line;
        bool loopback;
    };
    const std::string rtMidi = "MIDI ports: " + GetMidiPortLayer().LayerName();
    for (const Case& c : {Case{nullptr, "", false}, Case{"", "", false}, Case{"loop", "not known", false},
                          Case{"loopback", "MIDI ports: loopback test ports (\"VorexaLoopback\")", true}})
    {
        SCOPED_TRACE(c.value ? c.value : "unset");
        SetMidiPortLayer(nullptr);
        if (c.value) setenv(kMidiPortsVariable, c.value, 1);
        else unsetenv(kMidiPortsVariable);
        const std::string line = SelectMidiPortLayerFromEnvironment();
        if (c.loopback)
        {
            EXPECT_EQ(line, c.line);
            EXPECT_EQ(GetMidiPortLayer().LayerName(), "test ports");
            EXPECT_EQ(ListMidiPortNames(MidiPortKind::Input), (std::vector<std::string>{"VorexaLoopback"}));
            EXPECT_EQ(ListMidiPortNames(MidiPortKind::Output), (std::vector<std::string>{"VorexaLoopback"}));
        }
        else
        {
            EXPECT_EQ(line.rfind(rtMidi, 0), 0u) << line;
            EXPECT_NE(line.find(c.line), std::string::npos) << line;
            EXPECT_EQ(GetMidiPortLayer().LayerName(), "RtMidi");
        }
    }
    // A layer a test installed stays when the switch is not set.
    TestMidiPortLayer own;
    SetMidiPortLayer(&own);
    unsetenv(kMidiPortsVariable);
    EXPECT_EQ(SelectMidiPortLayerFromEnvironment(), "MIDI ports: test ports");
    EXPECT_EQ(&GetMidiPortLayer(), &own);
    SetMidiPortLayer(nullptr);
}

TEST(MidiPortLayerChoice, InstalledLayerServesTheScan)
{
    TestMidiPortLayer layer;
    layer.AddInputPort("In 1");
    layer.AddOutputPort("Out 1");
    layer.AddOutputPort("Out 2");
    SetMidiPortLayer(&layer);
    EXPECT_EQ(GetMidiPortLayer().LayerName(), "test ports");
    EXPECT_EQ(ListMidiPortNames(MidiPortKind::Input), (std::vector<std::string>{"In 1"}));
    EXPECT_EQ(ListMidiPortNames(MidiPortKind::Output), (std::vector<std::string>{"Out 1", "Out 2"}));
    SetMidiPortLayer(nullptr);
    EXPECT_EQ(GetMidiPortLayer().LayerName(), "RtMidi");
}

// Without /dev/snd/seq (as on these machines) RtMidi's layer lists no ports, opens nothing and
// names the missing sequencer; it does not ask RtMidi at all.
TEST(RtMidiPorts, WithoutSequencerListsNothingAndSaysWhy)
{
    if (access("/dev/snd/seq", R_OK | W_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
    RtMidiPortLayer layer;
    EXPECT_NE(layer.UnavailableReason().find("ALSA sequencer"), std::string::npos);
    std::unique_ptr<MidiInputPort> input = layer.MakeInput("RtMidi Input Client");
    std::unique_ptr<MidiOutputPort> output = layer.MakeOutput("MIDI Sender 0");
    EXPECT_TRUE(input->PortNames().empty());
    EXPECT_TRUE(output->PortNames().empty());
    std::string error;
    EXPECT_FALSE(input->OpenPort(0, "RtMidi Input", [](const MidiMessage&) {}, error));
    EXPECT_NE(error.find("ALSA sequencer"), std::string::npos);
    error.clear();
    EXPECT_FALSE(output->OpenPort(0, "x", error));
    EXPECT_NE(error.find("ALSA sequencer"), std::string::npos);
    const uint8_t message[] = {0xF1, 0x00, 0x00};
    EXPECT_FALSE(output->Send(message, 3, error));
    SetMidiPortLayer(nullptr);
    EXPECT_TRUE(ListMidiPortNames(MidiPortKind::Input).empty());
}
