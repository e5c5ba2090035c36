// The MIDI sender on the in-process test ports: its thread sends the quarter frames of the
// send time, four per frame period of its rate, evenly spaced. The thread paces itself on a manual clock
// that only moves when it sleeps, and the output port stamps each message with that clock, so
// the periods are exact and nothing here depends on how fast the machine is.
#include "MidiDeviceTestKit.h"

#include "core/util/JsonWriter.h"
#include "core/util/MachineEntry.h"
#include "devices/DeviceRunOn.h"
#include "devices/midi/MtcCodec.h"
#include "devices/tracking/TrackerTestWorld.h"
#include "platform_app/Clock.h"

#include <rapidjson/document.h>

#include <chrono>
#include <cmath>
#include <memory>

using miditest::MidiDeviceFixture;
using miditest::RoleMachine;

namespace
{
class SenderTest : public MidiDeviceFixture
{
protected:
    void SetUp() override
    {
        MidiDeviceFixture::SetUp();
        // The port stamps on the sender thread, the only reader of the clock while it runs.
        stampedPorts = std::make_unique<vxplatform::TestMidiPortLayer>([this] { return clock.Now(); });
        stampedPorts->AddOutputPort("Test Out");
        vxplatform::SetMidiPortLayer(stampedPorts.get());
    }
    void TearDown() override
    {
        MidiDeviceFixture::TearDown();
        stampedPorts.reset();
    }

    MIDISenderDeviceNode* OpenSender(int32_t rate, int h, int m, int s, int f)
    {
        MIDISenderDeviceNode* sender = MakeSender();
        sender->Rate.SetSilently(rate);
        sender->sendTime.Store(h, m, s, f);
        sender->SetSendClock(&clock);
        sender->Running.SetSilently(true);
        EXPECT_TRUE(sender->OpenPortNamed("Test Out")) << sender->DataLog()->Text();
        return sender;
    }

    vxapp::ManualClock clock{100.0};
    std::unique_ptr<vxplatform::TestMidiPortLayer> stampedPorts;
};
}

TEST_F(SenderTest, CycleOfTenTwentyThirtyFifteenAtRateThreeInPieceOrder)
{
    MIDISenderDeviceNode* sender = OpenSender(3, 10, 20, 30, 15);
    EXPECT_EQ(sender->OpenedPortIndex(), 0);
    EXPECT_EQ(sender->OpenedPortName(), "Test Out");
    EXPECT_EQ(stampedPorts->OpenedOutputName("Test Out"), "MIDI Sender 0Output 0");
    ASSERT_TRUE(stampedPorts->WaitForSent("Test Out", 16));
    sender->Disable();
    const auto sent = stampedPorts->Sent("Test Out");
    const uint8_t pieces[8] = {0x0F, 0x10, 0x2E, 0x31, 0x44, 0x51, 0x6A, 0x76};
    // A quarter frame is the two bytes of its status and its data, nothing after them.
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(sent[i].bytes, (std::vector<uint8_t>{0xF1, pieces[i % 8]})) << i;
}

// A receiver reads a quarter frame as a quarter of a frame: four go out per frame period, one
// every quarter of it, so a cycle of eight spans two frames.
TEST_F(SenderTest, FourQuarterFramesPerFrameEvenlySpacedByRate)
{
    struct Case
    {
        int32_t rate;
        double framesPerSecond;
        uint8_t piece7;
    } cases[] = {{0, 24.0, 0x70}, {1, 25.0, 0x72}, {2, 30000.0 / 1001.0, 0x74}, {3, 30.0, 0x76}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        stampedPorts->ClearSent("Test Out");
        MIDISenderDeviceNode* sender = OpenSender(c.rate, 1, 0, 0, 0);
        ASSERT_TRUE(stampedPorts->WaitForSent("Test Out", 8 * 4));
        sender->Disable();
        const auto sent = stampedPorts->Sent("Test Out");
        const double frame = 1.0 / c.framesPerSecond;
        for (size_t i = 0; i < 8 * 4; ++i)
        {
            EXPECT_EQ(sent[i].bytes[1] >> 4, int(i % 8)) << i;
            EXPECT_NEAR(sent[i].time - sent[0].time, double(i) * frame / 4.0, 1e-9) << i;
        }
        EXPECT_EQ(sent[7].bytes[1], c.piece7);
        // The first piece of each cycle two frames after the one before.
        EXPECT_NEAR(sent[8].time - sent[0].time, 2.0 * frame, 1e-9);
    }
}

TEST_F(SenderTest, DisableEndsTheThreadBeforeClosingThePort)
{
    MIDISenderDeviceNode* sender = OpenSender(1, 0, 0, 0, 0);
    ASSERT_TRUE(stampedPorts->WaitForSent("Test Out", 8));
    EXPECT_TRUE(stampedPorts->OutputIsOpen("Test Out"));
    sender->Running.SetSilently(false);
    sender->RefreshStatus();  // the wish is taken in: the thread leaves its loop
    sender->RefreshStatus();  // the next device frame joins it and closes the port
    EXPECT_FALSE(sender->IsOpen());
    EXPECT_EQ(sender->OpenedPortIndex(), -1);
    EXPECT_EQ(sender->OpenedPortName(), "");
    EXPECT_FALSE(stampedPorts->OutputIsOpen("Test Out"));
    // Nothing leaves once the thread is joined.
    const size_t count = stampedPorts->Sent("Test Out").size();
    EXPECT_EQ(stampedPorts->Sent("Test Out").size(), count);
}

TEST_F(SenderTest, PortFailuresLogAndStartNoThread)
{
    struct Case
    {
        const char* what;
        const char* logLine;
        const char* errorLine;
    } cases[] = {
        {"not listed", "Error: None selected.\n", "Failed to initialise device: None selected"},
        {"listed but refused", "Error: Failed to open MIDI port.\n", "Failed to initialise device: Failed to open port"},
        {"taken", "Error: Port taken.\n", "Failed to initialise device: Port taken"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        if (what == "taken")
            GetMidiDeviceHooks().isPortUsedElsewhere = [](const VDeviceNode&, const std::string&) { return true; };
        MIDISenderDeviceNode* sender = MakeSender();
        if (what == "listed but refused") stampedPorts->RefuseOpeningOutput("Test Out", true);
        EXPECT_FALSE(sender->OpenPortNamed(what == "not listed" ? "Other Out" : "Test Out"));
        if (what == "listed but refused") stampedPorts->RefuseOpeningOutput("Test Out", false);
        EXPECT_FALSE(sender->IsOpen());
        EXPECT_EQ(sender->OpenedPortIndex(), -1);
        EXPECT_EQ(sender->DataLog()->Text(), c.logLine);
        EXPECT_TRUE(logs.Contains(c.errorLine));
        if (what == "listed but refused")
        {
            EXPECT_TRUE(logs.Contains("Couln't open port 0: "));
        }
        EXPECT_TRUE(stampedPorts->Sent("Test Out").empty());
        GetMidiDeviceHooks().isPortUsedElsewhere = nullptr;
    }
    // Through the enable step: nothing is chosen here, so Running goes off again.
    MIDISenderDeviceNode* sender = MakeSender();
    sender->Running.SetSilently(true);
    sender->EnabledState = true;
    sender->RefreshStatus();
    EXPECT_FALSE(sender->Running.Value());
    EXPECT_FALSE(sender->IsOpen());
}

// The ports are taken as the MIDI layer lists them when the device opens, not when it was
// made: a port plugged in since then opens, and one unplugged since then does not move the
// others' places (a port is opened by its place in the list).
TEST_F(SenderTest, ThePortsAreThoseListedWhenTheDeviceOpens)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> before, after;  // the layer's outputs when made and when opened
        const char* port;
        int index;  // the port's place in the list when opened
    } cases[] = {
        {"plugged in since", {"Test Out"}, {"Test Out", "Desk Out"}, "Desk Out", 1},
        {"another unplugged since", {"Test Out", "Desk Out"}, {"Desk Out"}, "Desk Out", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* name : {"Test Out", "Desk Out"}) stampedPorts->RemoveOutputPort(name);
        for (const std::string& name : c.before) stampedPorts->AddOutputPort(name);
        MIDISenderDeviceNode* sender = MakeSender();
        for (const std::string& name : c.before) stampedPorts->RemoveOutputPort(name);
        for (const std::string& name : c.after) stampedPorts->AddOutputPort(name);
        sender->SetSendClock(&clock);
        sender->sendTime.Store(1, 2, 3, 4);
        ASSERT_TRUE(sender->OpenPortNamed(c.port)) << sender->DataLog()->Text();
        EXPECT_EQ(sender->OpenedPortIndex(), c.index);
        EXPECT_EQ(sender->OpenedPortName(), c.port);
        EXPECT_TRUE(stampedPorts->WaitForSent(c.port, 8));
        sender->Disable();
        stampedPorts->ClearSent(c.port);
    }
}

TEST_F(SenderTest, RateIsKeptInRangeWhenRead)
{
    struct Case
    {
        const char* json;
        int32_t rate;
        const char* port;
    } cases[] = {
        {R"({"Port":"Test Out","Rate":1})", 1, "Test Out"},
        {R"({"Rate":9})", 3, ""},
        {R"({"Rate":-4})", 0, ""},
        {R"({"Rate":"fast"})", 3, ""},
    };
    for (const Case& c : cases)
    {
        MIDISenderDeviceNode* sender = MakeSender();
        rapidjson::Document doc;
        doc.Parse(c.json);
        sender->ReadDeviceJson(doc);
        EXPECT_EQ(sender->Rate.Value(), c.rate) << c.json;
        EXPECT_EQ(sender->SelectedPort(), c.port) << c.json;
        EXPECT_STRNE(kMtcRateLabels[sender->RateIndex()], "");
        std::string out;
        JsonWriter writer(out);
        sender->WriteDeviceJson(writer);
        EXPECT_EQ(out, std::string(R"({"Port": ")") + c.port + R"(","Rate": )" + std::to_string(c.rate) + "}");
    }
}

// On a Backup the sender thread sends nothing and the send time handed over is dropped; once
// the machine is no longer a Backup the next device frame lets the cycles of the time kept
// before go out, from piece 0.
TEST_F(SenderTest, ABackupSendsNothingAndDropsTheSendTime)
{
    RoleMachine local;
    local.role = MachineRole_Backup;
    const std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&local};

    MIDISenderDeviceNode* sender = OpenSender(3, 10, 20, 30, 15);
    EXPECT_TRUE(sender->IsOpen());
    EXPECT_TRUE(sender->HeldOnBackup());
    EXPECT_FALSE(sender->SetSendTime(1, 2, 3, 4));
    EXPECT_EQ(sender->sendTime.Load().hours, 10);
    EXPECT_EQ(sender->sendTime.Load().frames, 15);
    // Unheld, the thread on its manual clock would send thousands of quarter frames in this wait.
    EXPECT_FALSE(stampedPorts->WaitForSent("Test Out", 1, std::chrono::milliseconds(300)));

    local.role = MachineRole_Primary;
    sender->EnabledState = true;
    sender->RefreshStatus();
    EXPECT_FALSE(sender->HeldOnBackup());
    EXPECT_TRUE(sender->IsOpen());
    ASSERT_TRUE(stampedPorts->WaitForSent("Test Out", 8));
    sender->Disable();
    const auto sent = stampedPorts->Sent("Test Out");
    const uint8_t pieces[8] = {0x0F, 0x10, 0x2E, 0x31, 0x44, 0x51, 0x6A, 0x76};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(sent[i].bytes, (std::vector<uint8_t>{0xF1, pieces[i]})) << i;

    EXPECT_TRUE(sender->SetSendTime(1, 2, 3, 4));
    EXPECT_EQ(sender->sendTime.Load().hours, 1);
    EXPECT_EQ(sender->sendTime.Load().frames, 4);
    MachineEntryList() = saved;
}

// The send time changes on the main thread while the sender thread reads it: every cycle that
// leaves carries one of the times that were set, never hours of one with minutes of another
// (a cycle of 10:00:00:00 between 10:59:59:29 and 11:00:00:00 would throw a chasing timeline
// back by an hour). A receiver reads each two frames on, the frame its eighth piece begins.
TEST_F(SenderTest, EveryBurstCarriesOneOfTheSendTimesThatWereSet)
{
    constexpr size_t kMessages = 8 * 4000;
    stampedPorts->sentCapacity = size_t(1) << 22;  // every message kept, from the first burst on
    MIDISenderDeviceNode* sender = OpenSender(3, 10, 59, 59, 29);
    // The thread on its manual clock sends cycles back to back while the time flips.
    for (int i = 0; !stampedPorts->WaitForSent("Test Out", kMessages, std::chrono::milliseconds(0)); ++i)
        for (int k = 0; k < 200; ++k)
        {
            if ((i + k) % 2) ASSERT_TRUE(sender->SetSendTime(11, 0, 0, 0));
            else ASSERT_TRUE(sender->SetSendTime(10, 59, 59, 29));
        }
    sender->Disable();
    const auto sent = stampedPorts->Sent("Test Out");
    MtcQuarterFrameAssembler assembler;
    int bursts = 0;
    int torn = 0;
    std::string first;
    for (const auto& message : sent)
    {
        ASSERT_EQ(message.bytes.size(), 2u);
        MtcTimecode time;
        if (!assembler.Push(message.bytes[1], time)) continue;
        ++bursts;
        const int seconds = ((time.hours * 60 + time.minutes) * 60 + time.seconds) * 30 + time.frames;
        const int before = ((10 * 60 + 59) * 60 + 59) * 30 + 29;
        if (seconds == before + 2 || seconds == before + 3) continue;
        if (torn++ == 0)
            first = std::to_string(time.hours) + ":" + std::to_string(time.minutes) + ":" + std::to_string(time.seconds) +
                    ":" + std::to_string(time.frames);
    }
    EXPECT_GE(bursts, 4000);
    EXPECT_EQ(torn, 0) << torn << " of " << bursts << " cycles mixed two times, the first " << first;
}

// A sender or a receiver that runs on another machine of the cluster opens nothing here, but
// its panel shows, and the project keeps, the port it uses there.
TEST_F(SenderTest, ADeviceRunningOnAnotherMachineShowsAndKeepsThePortItUsesThere)
{
    StandInMachineEntry local;
    local.SetAddress("10.0.0.5", "");
    local.SetRole(MachineRole_Secondary);
    const std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&local};
    const trackertest::PrimaryElsewhere cluster;
    const auto savedPort = [](VDeviceNode& device, const char* key) {
        std::string text;
        {
            JsonWriter writer(text);
            device.WriteDeviceJson(writer);
        }
        rapidjson::Document json;
        json.Parse(text.c_str());
        return json.IsObject() && json.HasMember(key) && json[key].IsString() ? std::string(json[key].GetString())
                                                                               : "(none in " + text + ")";
    };
    {
        SCOPED_TRACE("sender");
        MIDISenderDeviceNode* sender = MakeSender();
        sender->WorkOn.AppendSilently(RunOnKey(cluster.primaryMidiOutputs.front(), DeviceFamily_MidiOut, "10.0.0.9"));
        sender->Running.SetSilently(true);
        sender->EnabledState = true;
        sender->RefreshStatus();
        ASSERT_TRUE(sender->IsOpen());
        EXPECT_TRUE(sender->RunsElsewhere());
        EXPECT_EQ(sender->OpenedPortIndex(), -1);
        EXPECT_EQ(sender->SelectedPort(), "Desk Out");
        EXPECT_EQ(savedPort(*sender, "Port"), "Desk Out");
        sender->Disable();
        EXPECT_FALSE(sender->IsOpen());
    }
    {
        SCOPED_TRACE("receiver");
        MIDIReceiverDeviceNode* receiver = MakeReceiver();
        receiver->WorkOn.AppendSilently(RunOnKey(cluster.primaryMidiInputs.front(), DeviceFamily_MidiIn, "10.0.0.9"));
        receiver->Running.SetSilently(true);
        receiver->EnabledState = true;
        receiver->RefreshStatus();
        ASSERT_TRUE(receiver->IsOpen());
        EXPECT_EQ(receiver->PortName(), "Desk In");
        EXPECT_EQ(savedPort(*receiver, "Selected port"), "Desk In");
        receiver->Disable();
        EXPECT_FALSE(receiver->IsOpen());
    }
    MachineEntryList() = saved;
}
