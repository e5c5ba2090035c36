// The DMX send rate and the ArtTimeCode frames of a real project file, opened by the real project
// manager with the DMX and timeline subsystems as the start-up registers them, and heard on
// loopback sockets: a "Framerate" is held to what a lighting network takes and paced to the
// fraction of a millisecond, and ArtTimeCode keeps its fields within the range of its Type at
// every project rate, with 29.97 numbered as SMPTE drop-frame (checked against libltc).
#include "app/project/ProjectTestKit.h"

#include "app/dmx/DmxRegistration.h"
#include "app/project/ProjectTimelines.h"
#include "catalogue/NodeCatalogue.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "dmx/DmxController.h"
#include "dmx/DmxTestKit.h"
#include "DmxStartupKit.h"
#include "timeline/TimelineRegistration.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineEditorRegistration.h"
#include "ui/CapturedLog.h"

#include <ltc.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vxdmx;

namespace
{
constexpr int kTimelineId = 301;
constexpr int kNodeId = 4101;

class DmxTimingTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
        registrar->Register(Subsystem_Dmx, RegisterDmx, UnregisterDmx);
        ASSERT_TRUE(registrar->Run(ControllerRow::TimelineManager));
        ASSERT_TRUE(registrar->Run(ControllerRow::DmxController));
        pm->AdoptRegistrations(*registrar);
        BindTimelinesToProject(*pm);
        dmx = GetDmxController();
        ASSERT_NE(dmx, nullptr);
        // Everything stays on the loopback: the node's ArtDmx and the broadcasts.
        dmxstartup::KeepOnLoopback(*dmx, nodePort, broadcastPort);
        ASSERT_TRUE(node.bound);
        ASSERT_TRUE(broadcast.bound);
    }
    void TearDown() override
    {
        UnbindTimelinesFromProject(*pm);
        registrar.reset();  // the controller and its threads go
        FreeNodeCatalogue();
        ProjectTest::TearDown();
        SetProjectTimecodeRate(60.0f);
    }

    // Two groups, "Main" (300) with "Show" (301) and "Encore" (302), and "Spare" (310) with
    // "Rehearsal" (311); "Encore" is the ArtTimeCode source.
    void OpenTwoGroupShow()
    {
        const std::string text =
            "{\"Version\": \"4.5.2-0-g0000000\", \"VersionTag\": 202205301300,"
            "\"Timestamp\": \"15. Mar 26, 12:00:00\","
            "\"TimelineGroups\": [{\"VXId\": 300, \"Name\": \"Main\", \"Timelines\": ["
            "{\"VXId\": 301, \"Name\": \"Show\"}, {\"VXId\": 302, \"Name\": \"Encore\"}]},"
            "{\"VXId\": 310, \"Name\": \"Spare\", \"Timelines\": [{\"VXId\": 311, \"Name\": \"Rehearsal\"}]}],"
            "\"DMX\": {\"Out\": {\"SendDMX\": false, \"SendArtNetTC\": true}, \"Timeline\": 302}}";
        const fs::path path = folder / "show.vx";
        WriteFile(path, text);
        pm->RequestOpenProjectFile(path);
        RunUntilIdle();
        for (int i = 0; i < 4; ++i) pm->Update();
        ASSERT_NE(GetTimelineManager(), nullptr);
        ASSERT_EQ(dmx->TimelineId(), 302u);
    }

    // A show at the application rate num/den, with one timeline as the ArtTimeCode source and
    // one Art-Net node on the loopback, sending DMX (and timecode) at `framerate`.
    void Open(int framerate, int num, int den, bool timecode)
    {
        const std::string text =
            "{\"Version\": \"4.5.2-0-g0000000\", \"VersionTag\": 202205301300,"
            "\"Timestamp\": \"15. Mar 26, 12:00:00\","
            "\"ProjectSettings\": {\"ApplicationFramerate\": [" + std::to_string(num) + ", " + std::to_string(den) +
            "]},"
            "\"Timelines\": [{\"VXId\": " + std::to_string(kTimelineId) + ", \"Name\": \"Show\"}],"
            "\"DMX\": {\"Framerate\": " + std::to_string(framerate) + ", \"Out\": {\"SendDMX\": true, "
            "\"SendArtNetTC\": " + (timecode ? "true" : "false") + ", \"Nodes\": [{\"VXId\": " +
            std::to_string(kNodeId) + ", \"VXType\": 9, \"WorkOn\": [], \"Protocol\": 0, \"Name\": \"Node\", "
            "\"Ip\": \"127.0.0.1\", \"PortUniverses\": [" + (timecode ? "" : "7") + "], \"Enabled\": true}]}, "
            "\"Timeline\": " + std::to_string(kTimelineId) + "}}";
        const fs::path path = folder / "show.vx";
        WriteFile(path, text);
        pm->RequestOpenProjectFile(path);
        RunUntilIdle();
        for (int i = 0; i < 4; ++i) pm->Update();
    }
    // One application frame of the DMX subsystem, as the program's update runs it.
    void Frame() { registrar->Run(UpdateRow::Dmx); }

    // Send passes a second, from the ArtDmx the node hears over at least `seconds`: the passes
    // between the first and the last datagram over the time between them.
    double ArtDmxRate(double seconds)
    {
        using Clock = std::chrono::steady_clock;
        while (!node.Receive(0).empty()) {}
        long count = 0;
        Clock::time_point first{}, last{};
        while (count < 2 || last - first < std::chrono::duration<double>(seconds))
        {
            Frame();
            const std::vector<uint8_t> d = node.Receive(1000);
            if (d.empty()) return 0.0;  // nothing sent for a second
            if (ReadArtNet(d.data(), d.size()).kind != ReceivedKind::ArtDmx) continue;
            last = Clock::now();
            if (count++ == 0) first = last;
        }
        return double(count - 1) / std::chrono::duration<double>(last - first).count();
    }

    // The ArtTimeCode the program sends once its DMX step has seen the timeline's playhead at
    // `tc`: the last one heard after a whole send pass began after that frame.
    std::vector<uint8_t> SentFor(const timecodeHMSF& tc)
    {
        VXTimeline* timeline = dynamic_cast<VXTimeline*>(FindObjectById(kTimelineId));
        if (!timeline) return {};
        timeline->PlayheadTimecode = tc;
        Frame();
        // A pass that sends ArtTimeCode moves the counter by two: after six, a pass that began
        // after the frame has sent its datagram.
        const uint32_t start = dmx->Engine().SequenceCounter();
        if (!dmxtest::WaitFor([&] { return ((dmx->Engine().SequenceCounter() - start) & 0xFF) >= 6; })) return {};
        std::vector<uint8_t> last;
        for (std::vector<uint8_t> d = broadcast.Receive(0); !d.empty(); d = broadcast.Receive(0))
            if (ReadArtNet(d.data(), d.size()).kind == ReceivedKind::ArtTimeCode) last = d;
        return last;
    }

    std::unique_ptr<Registrar> registrar;
    DMXController* dmx = nullptr;
    uint16_t nodePort = dmxtest::FreeUdpPort();
    uint16_t broadcastPort = dmxtest::FreeUdpPort();
    dmxtest::UdpPeer node{nodePort};
    dmxtest::UdpPeer broadcast{broadcastPort};
};

int CountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// A project that asks for 5000 send passes a second gets the most a lighting network takes (60),
// said once however long it sends; 44 a second are 44, paced to the fraction of a millisecond
// (whole milliseconds, 22 apart, would be 45.45); a stored 60 sends as it was saved, unlogged.
TEST_F(DmxTimingTest, AProjectsFramerateIsHeldToWhatALightingNetworkTakes)
{
    struct Case
    {
        int framerate;
        double least, most;  // send passes a second heard
    };
    const Case cases[] = {{5000, 57.0, 60.6}, {44, 43.0, 44.6}, {60, 57.0, 60.6}};
    for (const Case& c : cases)
    {
        CapturedLog log;
        Open(c.framerate, 60, 1, false);
        Frame();
        ASSERT_TRUE(dmx->Engine().IsSending()) << c.framerate;
        const double rate = ArtDmxRate(2.0);
        EXPECT_GE(rate, c.least) << "Framerate " << c.framerate;
        EXPECT_LE(rate, c.most) << "Framerate " << c.framerate;
        const std::string lines = log.Text();
        const int logged = CountOf(lines, "[DMX] DMX Framerate " + std::to_string(c.framerate) + " is outside 1..60");
        EXPECT_EQ(logged, c.framerate > 60 ? 1 : 0) << "Framerate " << c.framerate << ":\n" << lines;
    }
    // Below 1 (a hand-edited file): one pass a second, said once.
    for (int framerate : {0, -7})
    {
        CapturedLog log;
        Open(framerate, 60, 1, false);
        Frame();
        EXPECT_EQ(dmx->Network().framerate.load(), 1) << framerate;
        EXPECT_EQ(CountOf(log.Text(),
                          "[DMX] DMX Framerate " + std::to_string(framerate) + " is outside 1..60: sending 1 times"),
                  1)
            << framerate;
    }
}

// ArtTimeCode at each project rate: the Type of the rate and every field within its range, the
// frames the timeline's by their fraction of the second; at 29.97 (and 59.94, counted in pairs)
// the label is SMPTE drop-frame's, as libltc counts it, for the frames the show has played when the
// timeline shows its playhead's time, across the minutes that drop labels and the tenth minutes
// that do not, up to an hour in (where counting 30 labels a second would be 3.6 s ahead).
TEST_F(DmxTimingTest, ArtTimeCodeFramesStayWithinTheirTypeAtEveryProjectRate)
{
    struct Case
    {
        int num, den;
        int type;
        int whole;  // the frames a second the timeline counts
    };
    const Case cases[] = {{24, 1, 0, 24},       {25, 1, 1, 25},  {30000, 1001, 2, 30}, {30, 1, 3, 30},
                          {50, 1, 1, 50},       {60, 1, 3, 60},  {48, 1, 0, 48},       {60000, 1001, 2, 60}};
    const int64_t counts[] = {0,     1,     29,    30,    1798,  1799,  1800,  1801,   1802,   3597,
                              3598,  3599,  17981, 17982, 17983, 17984, 19781, 19782,  35964,  107891,
                              107892, 107893};
    for (const Case& c : cases)
    {
        Open(60, c.num, c.den, true);
        const std::string rate = std::to_string(c.num) + "/" + std::to_string(c.den);
        ASSERT_FLOAT_EQ(GetProjectTimecodeRate(), float(c.num) / float(c.den)) << rate;
        const int typeFrames = c.type == 0 ? 24 : c.type == 1 ? 25 : 30;
        if (c.type != 2)
        {
            // The last frame of a second, one in its middle and the first of the next.
            for (const timecodeHMSF& tc : {timecodeHMSF{1, 2, 3, c.whole - 1}, timecodeHMSF{0, 59, 59, c.whole / 2},
                                          timecodeHMSF{2, 0, 0, 0}})
            {
                const std::vector<uint8_t> d = SentFor(tc);
                ASSERT_EQ(d.size(), kArtTimeCodeSize) << rate;
                EXPECT_EQ(int(d[18]), c.type) << rate;
                EXPECT_LT(int(d[14]), typeFrames) << rate << " frame " << tc.frames;
                EXPECT_EQ((std::vector<int>{d[17], d[16], d[15], d[14]}),
                          (std::vector<int>{tc.hours, tc.minutes, tc.seconds, tc.frames * typeFrames / c.whole}))
                    << rate;
            }
            continue;
        }
        LTCFrame frame;
        ltc_frame_reset(&frame);
        frame.dfbit = 1;
        int64_t at = 0;
        for (int64_t n : counts)
        {
            for (; at < n; ++at) ltc_frame_increment(&frame, 30, LTC_TV_525_60, 0);
            SMPTETimecode expected{};
            ltc_frame_to_time(&expected, &frame, 0);
            // The timeline's label after the show played frame n of 29.97 (59.94 plays two for
            // each of them: both carry its label): the playhead's time at the rounded rate.
            for (int64_t count = n * c.whole / 30; count < (n + 1) * c.whole / 30; ++count)
            {
                timecodeHMSF shown{};
                SecondsToTimecode(double(count) * c.den / c.num, c.num / double(c.den), shown);
                const std::vector<uint8_t> d = SentFor(shown);
                ASSERT_EQ(d.size(), kArtTimeCodeSize) << rate;
                EXPECT_EQ(int(d[18]), 2) << rate;
                EXPECT_LT(int(d[14]), 30) << rate;
                EXPECT_EQ((std::vector<int>{d[17], d[16], d[15], d[14]}),
                          (std::vector<int>{expected.hours, expected.mins, expected.secs, expected.frame}))
                    << rate << ", frame " << n << " of 29.97 (the timeline's " << count << ")";
            }
        }
    }
}

// The ArtTimeCode source is the timeline the operator chose in the DMX out window. Removing
// another timeline leaves it alone; removing the source itself leaves the source at "None", so
// no timecode follows a timeline that is gone and no desk jumps to another timeline's time.
TEST_F(DmxTimingTest, RemovingTheArtTimeCodeSourceTimelineLeavesTheSourceAtNone)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwoGroupShow());
    TimelineManager* timelines = GetTimelineManager();

    auto* show = dynamic_cast<VXTimeline*>(FindObjectById(301));
    ASSERT_NE(show, nullptr);
    timelines->RemoveTimeline(show);
    ASSERT_EQ(FindObjectById(301), nullptr);
    EXPECT_EQ(dmx->TimelineId(), 302u) << "a timeline that is not the source was removed";

    // The source's whole group goes, with the spare group's timeline still in the show.
    auto* main = dynamic_cast<VXTimelineGroup*>(FindObjectById(300));
    ASSERT_NE(main, nullptr);
    timelines->RemoveGroup(main);
    ASSERT_EQ(FindObjectById(302), nullptr);
    ASSERT_NE(FindObjectById(311), nullptr);
    EXPECT_EQ(dmx->TimelineId(), 0u);
}

// Letting go of the ArtTimeCode source is part of the removal's own undo step: undoing the
// removal of the source timeline (or of its whole group) makes it the source again, and redoing
// it leaves the source at "None".
TEST_F(DmxTimingTest, UndoingTheRemovalOfTheArtTimeCodeSourceTimelineMakesItTheSourceAgain)
{
    ASSERT_NO_FATAL_FAILURE(OpenTwoGroupShow());
    TimelineManager* timelines = GetTimelineManager();

    struct Case
    {
        const char* what;
        void (*remove)(TimelineManager&);
    };
    const Case cases[] = {
        {"the timeline", [](TimelineManager& m) { m.RemoveTimeline(dynamic_cast<VXTimeline*>(FindObjectById(302))); }},
        {"its group", [](TimelineManager& m) { m.RemoveGroup(dynamic_cast<VXTimelineGroup*>(FindObjectById(300))); }},
    };
    for (const Case& c : cases)
    {
        undo->BeginTransaction("Remove");
        c.remove(*timelines);
        undo->EndTransaction(true);
        ASSERT_EQ(FindObjectById(302), nullptr) << c.what;
        EXPECT_EQ(dmx->TimelineId(), 0u) << c.what;
        ASSERT_TRUE(undo->Undo()) << c.what;
        ASSERT_NE(FindObjectById(302), nullptr) << c.what;
        EXPECT_EQ(dmx->TimelineId(), 302u) << c.what;
        ASSERT_TRUE(undo->Redo()) << c.what;
        EXPECT_EQ(dmx->TimelineId(), 0u) << c.what;
        ASSERT_TRUE(undo->Undo()) << c.what;
        EXPECT_EQ(dmx->TimelineId(), 302u) << c.what;
    }
}
