// OSC messages made and read by liblo, matched against a real timeline's transport bindings and
// the cue addresses of its sections and markers; one set of messages travels over UDP on
// 127.0.0.1.
#include "CueTestKit.h"

#include "timeline/OscBinding.h"
#include "timeline/OscCues.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"

#include <lo/lo.h>
#include <lo/lo_lowlevel.h>

#include <string>
#include <vector>

using cuetest::CueTest;

namespace
{
// Gives each test a timeline named "Show" with id 1001, the number that appears in the transport
// addresses below, and helpers that add cues to it.
class OscCueTest : public CueTest
{
protected:
    void SetUp() override
    {
        CueTest::SetUp();
        timeline = CreateObject<VXTimeline>(1001, true);
        timeline->Name.SetText("Show");
    }
    VXSection* AddSection(float start, int x, int y, int z)
    {
        VXSection* section = CreateObject<VXSection>(AllocateObjectId(), timeline, start, 10.0f);
        section->Name.SetText("Act");
        section->CueX.SetSilently(x);
        section->CueY.SetSilently(y);
        section->CueZ.SetSilently(z);
        // The label is built from the cue numbers, so it is refreshed after all three are set.
        // With 1, -1, 3 it becomes "1.3", the tail of the section's cue address.
        section->RefreshCueLabel();
        timeline->Sections.Items().push_back(section);
        timeline->SortSections();
        return section;
    }
    VMarker* AddMarker(float time, int z)
    {
        VMarker* marker = CreateObject<VMarker>(AllocateObjectId(), timeline, time);
        marker->Name.SetText("Go");
        // A marker answers to its cue address only while this flag is on; a test below switches it
        // off to get a marker that stays silent.
        marker->Cue.SetSilently(true);
        marker->CueZ.SetSilently(z);
        marker->RefreshCueLabel();
        timeline->Markers.Items().push_back(marker);
        timeline->SortMarkers();
        return marker;
    }

    // The address of a message as liblo writes it and reads it back.
    static std::string RoundTrip(const std::string& address)
    {
        lo_message message = lo_message_new();
        lo_message_add_int32(message, 1);
        size_t size = 0;
        // Given no buffer, liblo allocates one of the right size, which the caller has to free.
        void* bytes = lo_message_serialise(message, address.c_str(), nullptr, &size);
        int result = 0;
        lo_message decoded = lo_message_deserialise(bytes, size, &result);
        EXPECT_EQ(result, 0);
        // The path points into the serialised bytes, so it is copied into a string before they are
        // freed. A message that fails to decode gives an empty path.
        std::string path = decoded ? lo_get_path(bytes, static_cast<ssize_t>(size)) : "";
        if (decoded)
        {
            EXPECT_EQ(lo_message_get_argc(decoded), 1);
            lo_message_free(decoded);
        }
        free(bytes);
        lo_message_free(message);
        return path;
    }

    VXTimeline* timeline = nullptr;
};

int CollectPath(const char* path, const char*, lo_arg**, int, lo_message, void* user)
{
    // The path belongs to liblo and is copied here. Returning 0 tells liblo the message is
    // handled.
    static_cast<std::vector<std::string>*>(user)->push_back(path);
    return 0;
}
} // namespace

TEST_F(OscCueTest, TheSevenTransportAddressesAreFoundByTheirPosition)
{
    // The order is part of the check: a word's place in this list is the index the lookup must
    // return, so "stop" is 4.
    const char* words[] = {"play", "playloop", "playpause", "pause", "stop", "jumpnext", "jumpprev"};
    ASSERT_EQ(timeline->OscBindings.size(), 7u);
    for (int i = 0; i < 7; ++i)
    {
        const std::string address = RoundTrip(std::string("/vx/playctrl/timeline/1001/") + words[i]);
        EXPECT_EQ(FindTransportBinding(*timeline, address), i) << address;
    }
    // Another timeline's id, a different letter case, a missing word and a cue address must each
    // find nothing.
    for (const char* other : {"/vx/playctrl/timeline/1002/play", "/vx/playctrl/timeline/1001/Play",
                              "/vx/playctrl/timeline/1001/", "/vx/playctrl/cue/-1.-1.-1"})
        EXPECT_EQ(FindTransportBinding(*timeline, RoundTrip(other)), -1) << other;
    EXPECT_EQ(FindTransportBinding(*timeline, ""), -1);
}

TEST_F(OscCueTest, CueAddressesCarryTheCueLabelUnlessTheBindingIsLegacy)
{
    VXSection* section = AddSection(0.0f, 1, -1, 3);
    VMarker* marker = AddMarker(20.0f, 7);
    EXPECT_EQ(RoundTrip("/vx/playctrl/cue/1.3"), section->CueAddress());
    EXPECT_EQ(RoundTrip("/vx/playctrl/cue/7"), marker->CueAddress());
    // The spelled-out -1 is not accepted as another form of the same label.
    EXPECT_NE(RoundTrip("/vx/playctrl/cue/1.-1.3"), section->CueAddress());

    // Reading "OSC.Bind" replaces the section's address. The "Address" key holds a whole address,
    // so the label "1.3" is not appended.
    rapidjson::Document doc = Parse(R"({"OSC.Bind": {"VXId": 5000, "Address": "/show/intro"}})");
    section->ReadJson(doc);
    EXPECT_EQ(RoundTrip("/show/intro"), section->CueAddress());
}

TEST_F(OscCueTest, MessagesSentOverUdpTriggerTheCuesTheyName)
{
    AddSection(0.0f, 1, -1, 3);
    VMarker* marker = AddMarker(20.0f, 7);
    VMarker* notACue = AddMarker(25.0f, 8);
    notACue->Cue.SetSilently(false);

    // Without a port given, liblo picks a free one, which is asked for below so that the sender
    // can reach it.
    lo_server server = lo_server_new_with_proto(nullptr, LO_UDP, nullptr);
    ASSERT_NE(server, nullptr);
    std::vector<std::string> received;
    // Null path and null types make the handler match every message.
    lo_server_add_method(server, nullptr, nullptr, CollectPath, &received);
    const std::string port = std::to_string(lo_server_get_port(server));
    lo_address target = lo_address_new("127.0.0.1", port.c_str());
    // In order: a marker that is a cue, a marker whose cue flag is off, a number no element has,
    // and a transport command.
    const std::vector<std::string> sent = {"/vx/playctrl/cue/7", "/vx/playctrl/cue/8", "/vx/playctrl/cue/9",
                                           "/vx/playctrl/timeline/1001/stop"};
    for (const std::string& address : sent) ASSERT_GT(lo_send(target, address.c_str(), "i", 1), 0) << address;
    // Each wait ends as soon as a datagram is there; the bound only stops a lost one hanging the test.
    while (received.size() < sent.size() && lo_server_recv_noblock(server, 2000) > 0)
    {
    }
    // Freed before the assertion, which would leave the test early on a mismatch.
    lo_address_free(target);
    lo_server_free(server);
    ASSERT_EQ(received, sent);

    log.Reset();
    std::vector<int> triggered;
    std::vector<int> transport;
    for (const std::string& address : received)
    {
        triggered.push_back(TriggerOscCues(*timeline, address));
        transport.push_back(FindTransportBinding(*timeline, address));
    }
    // Only the first message triggers a cue. The last is no cue but is found as transport binding
    // 4, so the two lookups do not answer for each other.
    EXPECT_EQ(triggered, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(transport, (std::vector<int>{-1, -1, -1, 4}));
    // The count starts at -1, so 0 means triggered once and -1 not at all.
    EXPECT_EQ(marker->TriggerCount, 0);
    EXPECT_EQ(notACue->TriggerCount, -1);
    EXPECT_TRUE(log.Contains("Triggering \"Go\" Cue 7 on \"Show\" by OSC")) << log.Text();
}

// A section cue lands a tenth of a millisecond past its section's start however late in the show
// the section starts: the offset must not round away once a float's step passes it (2048 s on).
TEST_F(OscCueTest, ASectionCueLandsJustPastItsStartLateInTheShowToo)
{
    // Far enough apart that each pair of touching sections has the time to itself.
    const float starts[] = {10.0f, 2030.0f, 2050.0f, 2100.5f, 4096.0f, 30000.0f, 100000.5f};
    int z = 1;
    for (float start : starts)
    {
        SCOPED_TRACE(start);
        // This section ends exactly where the next one starts, so a playhead left on the boundary
        // or before it could pick the wrong one. Its label starts with 2, so the address below
        // names only the second section.
        VXSection* before = AddSection(start - 10.0f, 2, -1, z);
        VXSection* section = AddSection(start, 1, -1, z);
        const std::string address = "/vx/playctrl/cue/1." + std::to_string(z++);
        // Each row starts from the beginning of the show, not from where the previous cue landed.
        timeline->JumpTo(0.0f, false);
        ASSERT_EQ(TriggerOscCues(*timeline, address), 1);
        EXPECT_GT(timeline->Playhead, static_cast<double>(start));
        // Checked in double. At 2050 s floats lie about 0.00024 apart, so 0.0001 added in float
        // would round back to the start; at 2030 s it would round to about 0.00012 and miss this
        // tolerance.
        EXPECT_NEAR(timeline->Playhead - static_cast<double>(start), 0.0001, 0.00001);
        EXPECT_EQ(timeline->GetCurrentSection(), section);
        EXPECT_FALSE(before->Active);
        EXPECT_TRUE(section->Active);
    }
}
