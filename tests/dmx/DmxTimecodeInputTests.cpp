// The Art-Net timecode inputs: ArtTimeCode packets received on a real loopback socket feed the
// input that names their sender (the packet's time plus the input's offset) or the list of
// recent senders; recent senders age out; an input is current for its grace period; the panel's
// edits are undone; the "Timecodes" member reads and writes them; a group chases one.
#include "dmx/DmxShowTestKit.h"
#include "dmx/DmxTestKit.h"

#include "core/util/JsonWriter.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>

#include <atomic>
#include <chrono>
#include <thread>

using dmxshowtest::DmxShowTest;
using vxdmx::DMXTimecodeContainer;
using vxdmx::DmxTimecodeInputs;

namespace
{
std::vector<uint8_t> ArtTimeCode(int hours, int minutes, int seconds, int frames, int type)
{
    std::vector<uint8_t> p(19, 0);
    const char id[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
    std::copy(id, id + 8, p.begin());
    p[8] = 0x00;  // OpTimeCode 0x9700, low byte first
    p[9] = 0x97;
    p[11] = 14;
    p[14] = uint8_t(frames);
    p[15] = uint8_t(seconds);
    p[16] = uint8_t(minutes);
    p[17] = uint8_t(hours);
    p[18] = uint8_t(type);
    return p;
}

class DmxTimecodeInputTest : public DmxShowTest
{
protected:
    DmxTimecodeInputs& Inputs() { return dmx->TimecodeInputs(); }
    DMXTimecodeContainer* AddInput(const std::string& address, const std::string& name = "In")
    {
        DMXTimecodeContainer* input = vxdmx::CreateDMXTimecodeContainer(AllocateObjectId(nullptr));
        input->Address = address;
        input->Name.SetText(name);
        Inputs().Timecodes.Items().push_back(input);
        return input;
    }
    void Packet(const std::string& sender, int h, int m, int s, int f, int type, int64_t nowNs = 0)
    {
        const std::vector<uint8_t> p = ArtTimeCode(h, m, s, f, type);
        Inputs().OnArtTimeCode(p.data(), p.size(), sender, nowNs);
    }
    static std::string Hmsf(const DMXTimecodeContainer& input)
    {
        const vxdmx::DmxReceivedTimecode r = input.Received();
        char text[32];
        std::snprintf(text, sizeof text, "%s%02d:%02d:%02d:%02d", r.negative ? "-" : "", r.time.hours, r.time.minutes,
                      r.time.seconds, r.time.frames);
        return text;
    }
};
}  // namespace

// Through the engine's real receive thread: the first packet of an unknown sender lists it with
// a zero time, the next fills its time; once an input names it, its packets go to the input.
TEST_F(DmxTimecodeInputTest, ReceivedPacketsFeedTheRecentSendersThenTheInput)
{
    const uint16_t port = dmxtest::FreeUdpPort();
    dmx->Engine().SetEndpoints(port, dmxtest::FreeUdpPort(), "127.0.0.1");
    dmx->Network().receiverIp = "127.0.0.1";
    dmx->Engine().ReadDMX = true;
    dmx->Update();
    dmxtest::UdpPeer desk;
    auto recent = [&] {
        std::lock_guard<std::mutex> lock(Inputs().Lock());
        return Inputs().recent;
    };
    desk.Send(ArtTimeCode(1, 2, 3, 4, 1), port);
    ASSERT_TRUE(dmxtest::WaitFor([&] { return recent().size() == 1; }));
    EXPECT_EQ(recent()[0].address, "127.0.0.1");
    EXPECT_EQ(recent()[0].hours, 0);
    EXPECT_EQ(vxdmx::TimecodeTypeLabel(recent()[0].type), std::string("Film (24FPS)"));
    desk.Send(ArtTimeCode(1, 2, 3, 5, 1), port);
    ASSERT_TRUE(dmxtest::WaitFor([&] { return recent()[0].frames == 5; }));
    EXPECT_EQ(recent()[0].type, 1);

    DMXTimecodeContainer* input = Inputs().CreateReference(0);
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->Name.Text(), "127.0.0.1 (Art-Net TC)");
    EXPECT_TRUE(recent().empty());
    EXPECT_FALSE(input->HasReceived());
    frame = 40;
    dmx->Update();
    desk.Send(ArtTimeCode(10, 20, 30, 12, 3), port);
    ASSERT_TRUE(dmxtest::WaitFor([&] { return input->HasReceived(); }));
    EXPECT_EQ(Hmsf(*input), "10:20:30:12");
    EXPECT_EQ(input->TimecodeType(), 3);
    EXPECT_EQ(input->LastPacketFrame(), 40);
    EXPECT_TRUE(recent().empty());
    dmx->Engine().ReadDMX = false;
    dmx->Update();
}

// The received time is the packet's plus the offset at the type's whole rate; the sign goes to
// the negative flag.
TEST_F(DmxTimecodeInputTest, TheOffsetIsAddedAtTheTypesRate)
{
    struct Case
    {
        timecodeHMSF offset;
        bool negative;
        int h, m, s, f, type;
        const char* expect;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, true, 1, 2, 3, 4, 3, "01:02:03:04"},  // a zero offset leaves no sign
        {{0, 0, 10, 0}, true, 0, 0, 5, 0, 1, "-00:00:05:00"},
        {{0, 0, 0, 20}, false, 1, 0, 59, 20, 0, "01:01:00:16"},
        {{0, 0, 0, 5}, false, 0, 0, 0, 28, 2, "00:00:01:03"},   // drop frame counts 30
        {{0, 0, 0, 5}, false, 0, 0, 0, 20, 9, "00:00:01:01"},   // an unknown type at 24
    };
    DMXTimecodeContainer* input = AddInput("10.0.0.5");
    for (const Case& c : cases)
    {
        input->Offset.SetSilently(c.offset);
        input->OffsetNegative.SetSilently(c.negative);
        Packet("10.0.0.5", c.h, c.m, c.s, c.f, c.type);
        EXPECT_EQ(Hmsf(*input), c.expect) << c.expect;
        EXPECT_EQ(input->LastTimecode().negative, c.expect[0] == '-');
    }
    EXPECT_STREQ(vxdmx::TimecodeTypeLabel(9), "UNKNOWN");
}

// Only the first input with exactly the sender's text takes its packets; a leading zero never
// matches.
TEST_F(DmxTimecodeInputTest, TheFirstInputWithTheExactAddressTakesThePacket)
{
    DMXTimecodeContainer* zero = AddInput("010.0.0.5", "Zero");
    DMXTimecodeContainer* first = AddInput("10.0.0.5", "First");
    DMXTimecodeContainer* second = AddInput("10.0.0.5", "Second");
    Packet("10.0.0.5", 0, 0, 1, 0, 1);
    EXPECT_TRUE(first->HasReceived());
    EXPECT_FALSE(second->HasReceived());
    EXPECT_FALSE(zero->HasReceived());
    std::lock_guard<std::mutex> lock(Inputs().Lock());
    EXPECT_TRUE(Inputs().recent.empty());
}

// An input is current for OldThreshold frames after its packet; a recent sender stays while
// its last packet is under four whole seconds old.
TEST_F(DmxTimecodeInputTest, InputsGoStaleAndRecentSendersAgeOut)
{
    DMXTimecodeContainer* input = AddInput("10.0.0.5");
    EXPECT_FALSE(DMXTimecodeContainer::IsCurrent(input->Received(), 0, 10));
    frame = 100;
    Packet("10.0.0.5", 0, 0, 1, 0, 1);
    for (const auto& [at, threshold, current] : std::vector<std::tuple<uint32_t, int, bool>>{
             {100, 0, true}, {101, 0, false}, {110, 10, true}, {111, 10, false}})
        EXPECT_EQ(DMXTimecodeContainer::IsCurrent(input->Received(), at, threshold), current) << at << " " << threshold;

    const int64_t second = 1000000000;
    Packet("10.0.0.9", 0, 0, 0, 0, 0, 1 * second);
    Inputs().PruneRecentSenders(1 * second + 3900000000);
    {
        std::lock_guard<std::mutex> lock(Inputs().Lock());
        EXPECT_EQ(Inputs().recent.size(), 1u);
    }
    Inputs().PruneRecentSenders(5 * second);
    std::lock_guard<std::mutex> lock(Inputs().Lock());
    EXPECT_TRUE(Inputs().recent.empty());
}

// The panel's removal tells the group chasing the input, and undo brings the input back into
// the list; undoing a created reference removes it again.
TEST_F(DmxTimecodeInputTest, RemovalAndCreationAreUndone)
{
    DMXTimecodeContainer* input = AddInput("10.0.0.5", "Desk");
    input->OldThreshold.SetSilently(33);
    const uint32_t id = input->VXId();
    VXTimelineGroup* group = AddGroup("Chase");
    group->TCArtNet.SetSilently(input);
    group->TCProvider.SetSilently(TimecodeProvider_ArtNet);

    Inputs().RemoveInput(input);
    EXPECT_TRUE(Inputs().Timecodes.Empty());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(group->TCArtNet.current, nullptr);
    ASSERT_TRUE(Undo());
    ASSERT_EQ(Inputs().Timecodes.Size(), 1u);
    DMXTimecodeContainer* back = Inputs().Timecodes.Items()[0];
    EXPECT_EQ(back->VXId(), id);
    EXPECT_STREQ(back->Name.Text(), "Desk");
    EXPECT_EQ(back->OldThreshold.current, 33);

    Packet("10.0.0.7", 0, 0, 0, 0, 2);
    Packet("10.0.0.7", 0, 0, 0, 1, 2);
    DMXTimecodeContainer* made = Inputs().CreateReference(0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->TimecodeType(), 2);
    EXPECT_EQ(Inputs().Timecodes.Size(), 2u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Inputs().Timecodes.Size(), 1u);
}

// Undo and redo replace the list of inputs that the receive thread walks for every ArtTimeCode
// packet: they do it under the timecode-sender lock, so while the thread holds it the list
// stays as it is, and undoing and redoing while packets flow leaves an input that receives.
TEST_F(DmxTimecodeInputTest, UndoReplacesTheInputsUnderTheTimecodeSenderLockWhilePacketsArrive)
{
    const uint16_t port = dmxtest::FreeUdpPort();
    dmx->Engine().SetEndpoints(port, dmxtest::FreeUdpPort(), "127.0.0.1");
    dmx->Network().receiverIp = "127.0.0.1";
    dmx->Engine().ReadDMX = true;
    dmx->Update();
    std::atomic<bool> sending{true};
    std::thread desk([&] {
        dmxtest::UdpPeer peer;
        for (int f = 0; sending; f = (f + 1) % 30)
        {
            peer.Send(ArtTimeCode(1, 0, 0, f, 3), port);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    ASSERT_TRUE(dmxtest::WaitFor([&] {
        std::lock_guard<std::mutex> lock(Inputs().Lock());
        return !Inputs().recent.empty();
    }));
    ASSERT_NE(Inputs().CreateReference(0), nullptr);

    // The undo waits for the lock another thread holds.
    std::atomic<bool> held{false};
    std::size_t whileHeld = 0, afterWaiting = 0;
    std::thread holder([&] {
        std::lock_guard<std::mutex> lock(Inputs().Lock());
        whileHeld = Inputs().Timecodes.Size();
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        afterWaiting = Inputs().Timecodes.Size();
    });
    ASSERT_TRUE(dmxtest::WaitFor([&] { return held.load(); }));
    EXPECT_TRUE(Undo());
    holder.join();
    EXPECT_EQ(whileHeld, 1u);
    EXPECT_EQ(afterWaiting, 1u) << "the undo replaced the list while the receive thread's lock was held";
    EXPECT_TRUE(Inputs().Timecodes.Empty());

    for (int i = 0; i < 300; ++i)
    {
        ASSERT_TRUE(undo->Redo()) << i;
        ASSERT_TRUE(Undo()) << i;
    }
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(Inputs().Timecodes.Size(), 1u);
    const DMXTimecodeContainer* input = Inputs().Timecodes.Items()[0];
    EXPECT_TRUE(dmxtest::WaitFor([&] { return input->HasReceived(); }));
    EXPECT_EQ(input->TimecodeType(), 3);
    sending = false;
    desk.join();
    dmx->Engine().ReadDMX = false;
    dmx->Update();
}

// The receive thread adds an input's offset to each packet under the timecode-sender lock:
// an undo of an offset edit (and a peer's record, which takes the same way) waits for that
// lock, so a packet never meets an offset half put in place.
TEST_F(DmxTimecodeInputTest, AnUndoneOffsetIsPutInPlaceUnderTheTimecodeSenderLock)
{
    DMXTimecodeContainer* input = AddInput("10.0.0.5", "Desk");
    input->Offset.Store(timecodeHMSF{1, 2, 3, 4});
    input->OffsetNegative.Store(true);
    input->Offset.Commit(PropFlag_Edit);
    ASSERT_EQ(input->Offset.current, (timecodeHMSF{1, 2, 3, 4}));

    std::atomic<bool> held{false};
    timecodeHMSF whileHeld{}, afterWaiting{};
    bool signWhileHeld = false, signAfterWaiting = false;
    std::thread receiver([&] {
        std::lock_guard<std::mutex> lock(Inputs().Lock());
        whileHeld = input->Offset.current;
        signWhileHeld = input->OffsetNegative.current;
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        afterWaiting = input->Offset.current;
        signAfterWaiting = input->OffsetNegative.current;
    });
    ASSERT_TRUE(dmxtest::WaitFor([&] { return held.load(); }));
    EXPECT_TRUE(Undo());
    receiver.join();
    EXPECT_EQ(whileHeld, (timecodeHMSF{1, 2, 3, 4}));
    EXPECT_EQ(afterWaiting, whileHeld) << "the undo changed the offset while the receive thread's lock was held";
    EXPECT_EQ(signAfterWaiting, signWhileHeld);
    EXPECT_EQ(input->Offset.current, (timecodeHMSF{}));
    EXPECT_FALSE(input->OffsetNegative.current);
}

// The offset and its sign travel together: ticking the sign is one record of the Offset
// (269) whose sides are [h, m, s, f, negative]; undo restores both; a record without the sign
// (four elements) leaves the sign as it is.
TEST_F(DmxTimecodeInputTest, TheOffsetsRecordCarriesItsSign)
{
    DMXTimecodeContainer* input = AddInput("10.0.0.5", "Desk");
    input->Offset.SetSilently(timecodeHMSF{0, 0, 10, 0});
    const std::size_t entries = undo->History().size();
    input->OffsetNegative.Store(true);
    input->OffsetNegative.Commit(PropFlag_Edit);
    ASSERT_EQ(undo->History().size(), entries + 1);
    const std::string& record = undo->History().back().record;
    EXPECT_NE(record.find("\"PropId\": 269,"), std::string::npos) << record;
    EXPECT_NE(record.find("\"Prev\": [0, 0, 10, 0, false],\"Current\": [0, 0, 10, 0, true]"), std::string::npos) << record;
    EXPECT_EQ(input->FindProperty(270), nullptr) << "the sign has no record of its own";
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(input->OffsetNegative.current);
    ASSERT_TRUE(undo->Redo());
    EXPECT_TRUE(input->OffsetNegative.current);

    rapidjson::Document old;
    old.Parse(R"({"Prev":[0,0,10,0],"Current":[0,0,5,0]})");
    ASSERT_TRUE(input->Offset.DeserializeChange(old, false));
    EXPECT_EQ(input->Offset.current, (timecodeHMSF{0, 0, 5, 0}));
    EXPECT_TRUE(input->OffsetNegative.current);
    rapidjson::Document bad;
    bad.Parse(R"({"Prev":[0,0,10],"Current":[0,0,"5",0,true]})");
    EXPECT_FALSE(input->Offset.DeserializeChange(bad, false));
    EXPECT_EQ(input->Offset.current, (timecodeHMSF{0, 0, 5, 0}));
}

// The "Timecodes" member: four keys after the identity; a wrong-typed member is logged and
// leaves its default; an element without a reference is dropped.
TEST_F(DmxTimecodeInputTest, TheTimecodesMemberRoundTripsAndRejectsWrongTypes)
{
    const std::string text =
        "[{\"VXId\":77,\"VXType\":44,\"Address\":\"10.0.0.5\",\"Name\":\"Desk\",\"Offset\":[0,0,10,0,true],"
        "\"OldThreshold\":12}]";
    rapidjson::Document doc;
    ASSERT_TRUE(vxplatform::ParseOutsideJson(doc, text));
    Inputs().Read(doc);
    std::string written;
    {
        JsonWriter w(written, JsonWriter::CompactStyle());
        Inputs().Write(w);
    }
    EXPECT_EQ(written, text);
    ASSERT_NE(FindObjectById(77), nullptr);

    Inputs().Clear();
    rapidjson::Document bad;
    ASSERT_TRUE(vxplatform::ParseOutsideJson(
        bad, "[{\"VXId\":78,\"VXType\":44,\"Offset\":[1,2,3],\"OldThreshold\":\"x\",\"Name\":5}, 7, {\"Name\":\"no id\"}]"));
    Inputs().Read(bad);
    ASSERT_EQ(Inputs().Timecodes.Size(), 1u);
    const DMXTimecodeContainer* input = Inputs().Timecodes.Items()[0];
    EXPECT_EQ(input->Offset.current, timecodeHMSF{});
    EXPECT_EQ(input->OldThreshold.current, 10);
    EXPECT_TRUE(log.Contains("\"Offset\" of an Art-Net timecode input has the wrong type"));
    EXPECT_TRUE(log.Contains("\"OldThreshold\" of an Art-Net timecode input has the wrong type"));
}

// A group whose source is the input takes its time while the input is current, and gives the
// input's time and rate.
TEST_F(DmxTimecodeInputTest, AGroupChasesTheInput)
{
    DMXTimecodeContainer* input = AddInput("10.0.0.5");
    VXTimelineGroup* group = AddGroup("Chase");
    group->TCArtNet.SetSilently(input);
    group->TCProvider.SetSilently(TimecodeProvider_ArtNet);
    group->Engaged.SetSilently(true);
    AddTimeline(group, "Show");
    frame = 50;
    Packet("10.0.0.5", 0, 0, 4, 10, 1);
    group->UpdateTimecode();
    EXPECT_EQ(group->timecode.seconds, 4);
    EXPECT_EQ(group->timecode.frames, 10);
    EXPECT_EQ(group->timecode.rateNumerator, 25);
    EXPECT_TRUE(group->HasTimecode());
    EXPECT_EQ(group->timecode.negative, 0);

    // A negative offset that takes the time below zero reaches the group with its sign.
    input->Offset.SetSilently(timecodeHMSF{0, 0, 10, 0});
    input->OffsetNegative.SetSilently(true);
    Packet("10.0.0.5", 0, 0, 4, 12, 1);
    group->UpdateTimecode();
    EXPECT_EQ(group->timecode.negative, 1);
    EXPECT_EQ(group->timecode.seconds, 5);
    EXPECT_EQ(group->timecode.frames, 13);
}

// In the program's own order: a frame's timecode step (where the group reads its input) runs
// before its DMX step. A packet taken early in a frame belongs to that frame: the group takes
// it in the same frame with a grace period of 0, and still in the next frame with 1.
TEST_F(DmxTimecodeInputTest, APacketCountsFromTheFrameItArrivedIn)
{
    DMXTimecodeContainer* input = AddInput("10.0.0.5");
    VXTimelineGroup* group = AddGroup("Chase");
    group->TCArtNet.SetSilently(input);
    group->TCProvider.SetSilently(TimecodeProvider_ArtNet);
    AddTimeline(group, "Show");
    struct Case
    {
        int32_t threshold;
        int framesLater;  // the frame after the packet's own in which the group reads
        bool taken;
    };
    for (const Case& c : {Case{0, 0, true}, Case{0, 1, false}, Case{1, 1, true}, Case{1, 2, false}})
    {
        input->OldThreshold.SetSilently(c.threshold);
        // A frame runs its steps; then, in the next frame, the packet comes before its steps.
        ++frame;
        group->UpdateTimecode();
        dmx->Update();
        ++frame;
        Packet("10.0.0.5", 0, 0, 4, 10, 1);
        for (int later = 0; later < c.framesLater; ++later)
        {
            group->UpdateTimecode();
            dmx->Update();
            ++frame;
        }
        const uint32_t before = group->timecode.receiveCounter;
        group->UpdateTimecode();
        dmx->Update();
        EXPECT_EQ(group->timecode.receiveCounter != before, c.taken)
            << "grace period " << c.threshold << ", " << c.framesLater << " frame(s) after the packet";
    }
}

// Any host on the lighting network can send ArtTimeCode from as many addresses as it likes: the
// recent senders a panel lists stay a short list, the first senders keep their places and are
// still refreshed, and a named input still takes its packets. Through the real receive thread,
// from senders bound to distinct loopback addresses.
TEST_F(DmxTimecodeInputTest, AFloodOfSendersKeepsTheRecentListShort)
{
    // Named before the receive thread runs.
    DMXTimecodeContainer* desk = AddInput("127.0.0.1", "Desk");
    const uint16_t port = dmxtest::FreeUdpPort();
    dmx->Engine().SetEndpoints(port, dmxtest::FreeUdpPort(), "127.0.0.1");
    dmx->Network().receiverIp = "127.0.0.1";
    dmx->Engine().ReadDMX = true;
    dmx->Update();
    const auto sendFrom = [port](const std::string& from, const std::vector<uint8_t>& bytes) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &a.sin_addr);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (bound) ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ::close(fd);
        return bound;
    };
    const int senders = 600;
    for (int i = 0; i < senders; ++i)
    {
        const std::string from = "127.0." + std::to_string(10 + i / 250) + "." + std::to_string(1 + i % 250);
        ASSERT_TRUE(sendFrom(from, ArtTimeCode(0, 0, 0, 1, 1))) << from;
        // Paced a little, so that the receive buffer holds them all.
        if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The first sender again, then the input's own packet: one receive thread reads them in
    // order, so once the input has its packet every packet before it has been taken in.
    ASSERT_TRUE(sendFrom("127.0.10.1", ArtTimeCode(0, 0, 0, 7, 1)));
    ASSERT_TRUE(sendFrom("127.0.0.1", ArtTimeCode(1, 0, 0, 0, 1)));
    ASSERT_TRUE(dmxtest::WaitFor([&] { return desk->HasReceived(); }));
    EXPECT_EQ(Hmsf(*desk), "01:00:00:00");
    std::vector<vxdmx::DmxRecentTimecodeSender> recent;
    {
        std::lock_guard<std::mutex> lock(Inputs().Lock());
        recent = Inputs().recent;
    }
    EXPECT_LE(recent.size(), vxdmx::kMaxRecentTimecodeSenders);
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent[0].address, "127.0.10.1");
    EXPECT_EQ(recent[0].frames, 7) << "a listed sender is still refreshed";
    dmx->Engine().ReadDMX = false;
    dmx->Update();
}
