// The TUIO 2-D cursor decoder on tracker frames encoded by liblo, its handling of malformed and
// hostile datagrams, and the relay JSON of cursors and removals.
#include "devices/network/TextRelay.h"
#include "devices/network/TuioCursorDecoder.h"
#include "devices/network/TuioTestDatagrams.h"

#include <gtest/gtest.h>

using tuiotest::Cursor;
using tuiotest::Frame;

namespace
{
struct Events
{
    std::vector<std::string> lines;
    void Attach(TuioCursorDecoder& decoder)
    {
        decoder.onChanged = [this](const TuioCursorRecord& c, bool added) {
            lines.push_back(std::string(added ? "added " : "updated ") + std::to_string(c.sessionId) + " [" + c.source + "]");
        };
        decoder.onRemoved = [this](const TuioCursorRecord& c) {
            lines.push_back("removed " + std::to_string(c.sessionId) + " [" + c.source + "]");
        };
    }
};

TuioCursorDecoder::Result Feed(TuioCursorDecoder& decoder, const std::vector<uint8_t>& datagram)
{
    return decoder.DecodeDatagram(datagram.data(), datagram.size());
}
}  // namespace

TEST(TuioCursorDecoder, FramesAddUpdateAndRemoveCursorsInOrder)
{
    TuioCursorDecoder decoder;
    Events events;
    events.Attach(decoder);
    Feed(decoder, Frame({1, 2, 3}, {{1, 0.1f, 0.2f}, {2, 0.3f, 0.4f}, {3, 0.5f, 0.6f, 0.01f, 0.02f, 0.5f}}, 10));
    Feed(decoder, Frame({1, 3}, {{3, 0.55f, 0.65f}}, 11));
    const std::vector<std::string> expected = {"added 1 []", "added 2 []", "added 3 []", "removed 2 []", "updated 3 []"};
    EXPECT_EQ(expected, events.lines);
    const auto cursors = decoder.CursorsOf("");
    ASSERT_EQ(2u, cursors.size());
    EXPECT_EQ(1, cursors[0].sessionId);
    EXPECT_EQ(3, cursors[1].sessionId);
    EXPECT_FLOAT_EQ(0.55f, cursors[1].x);
    EXPECT_FLOAT_EQ(0.65f, cursors[1].y);
}

TEST(TuioCursorDecoder, AnnouncedSourcesKeepTheirCursorsApart)
{
    TuioCursorDecoder decoder;
    Events events;
    events.Attach(decoder);
    Feed(decoder, Frame({7}, {{7, 0.5f, 0.5f, 0, 0, 0.25f}}, 1, "left@127.0.0.1"));
    Feed(decoder, Frame({7}, {{7, 0.1f, 0.1f}}, 1, "right@127.0.0.1"));
    Feed(decoder, Frame({}, {}, 2, "left@127.0.0.1"));
    const std::vector<std::string> expected = {"added 7 [left@127.0.0.1]", "added 7 [right@127.0.0.1]",
                                               "removed 7 [left@127.0.0.1]"};
    EXPECT_EQ(expected, events.lines);
    EXPECT_TRUE(decoder.CursorsOf("left@127.0.0.1").empty());
    ASSERT_EQ(1u, decoder.CursorsOf("right@127.0.0.1").size());
}

TEST(TuioCursorDecoder, LateFramesAreDroppedAndUnorderedOnesTaken)
{
    TuioCursorDecoder decoder;
    Events events;
    events.Attach(decoder);
    Feed(decoder, Frame({1}, {{1, 0.1f, 0.1f}}, 500));
    Feed(decoder, Frame({1}, {{1, 0.9f, 0.9f}}, 499));  // late: ignored
    ASSERT_EQ(1u, decoder.CursorsOf("").size());
    EXPECT_FLOAT_EQ(0.1f, decoder.CursorsOf("")[0].x);
    Feed(decoder, Frame({1}, {{1, 0.7f, 0.7f}}, -1));  // no order: taken
    EXPECT_FLOAT_EQ(0.7f, decoder.CursorsOf("")[0].x);
    Feed(decoder, Frame({1}, {{1, 0.3f, 0.3f}}, 1));   // more than 100 behind: a restarted tracker
    EXPECT_FLOAT_EQ(0.3f, decoder.CursorsOf("")[0].x);
}

TEST(TuioCursorDecoder, ACursorWithoutAccelerationIsReportedAndIgnored)
{
    TuioCursorDecoder decoder;
    Events events;
    events.Attach(decoder);
    Cursor short1{4, 0.5f, 0.5f};
    short1.withAcceleration = false;
    const auto result = Feed(decoder, Frame({4, 5}, {short1, {5, 0.2f, 0.2f}}, 3));
    EXPECT_EQ(1, result.rejected);
    EXPECT_NE(std::string::npos, result.firstProblem.find("\"Acc\"")) << result.firstProblem;
    const std::vector<std::string> expected = {"added 5 []"};
    EXPECT_EQ(expected, events.lines);
}

TEST(TuioCursorDecoder, MalformedDatagramsAreCountedNeverRead)
{
    const std::vector<uint8_t> good = Frame({1}, {{1, 0.1f, 0.2f}}, 1);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"bundle header only", std::vector<uint8_t>(good.begin(), good.begin() + 16)});
    cases.push_back({"cut inside an element", std::vector<uint8_t>(good.begin(), good.begin() + good.size() - 3)});
    {
        std::vector<uint8_t> lying = good;
        lying[16] = 0x7f;  // the first element claims two gigabytes
        cases.push_back({"element longer than the datagram", lying});
    }
    {
        std::vector<uint8_t> odd = good;
        odd[19] = static_cast<uint8_t>(odd[19] + 1);  // not a multiple of four
        cases.push_back({"element size not a multiple of four", odd});
    }
    {
        // Bundles nested 40 deep around nothing.
        std::vector<uint8_t> nested;
        for (int i = 0; i < 40; ++i)
        {
            std::vector<uint8_t> outer = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
            const uint32_t n = static_cast<uint32_t>(nested.size());
            if (n > 0)
            {
                outer.push_back(uint8_t(n >> 24));
                outer.push_back(uint8_t(n >> 16));
                outer.push_back(uint8_t(n >> 8));
                outer.push_back(uint8_t(n));
                outer.insert(outer.end(), nested.begin(), nested.end());
            }
            nested = outer;
        }
        cases.push_back({"nested too deep", nested});
    }
    cases.push_back({"not OSC", std::vector<uint8_t>(64, 0xff)});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TuioCursorDecoder decoder;
        Events events;
        events.Attach(decoder);
        const auto result = decoder.DecodeDatagram(c.bytes.data(), c.bytes.size());
        // What stood before a fault may be taken; the frame never completes without its fseq.
        EXPECT_TRUE(events.lines.empty());
        if (c.bytes.size() > 16) { EXPECT_GE(result.rejected, 1); }  // an empty bundle is well formed
        EXPECT_TRUE(decoder.CursorsOf("").empty());
    }
}

TEST(TuioCursorDecoder, OnlyTheBoundNumberOfCursorsIsKept)
{
    TuioCursorDecoder decoder;
    std::vector<int32_t> alive;
    std::vector<Cursor> sets;
    for (int32_t id = 0; id < 400; ++id)
    {
        alive.push_back(id);
        sets.push_back({id, 0.5f, 0.5f});
    }
    Feed(decoder, Frame(alive, sets, 1));
    EXPECT_EQ(TuioCursorDecoder::kMaxCursorsPerSource, decoder.CursorsOf("").size());
}

TEST(TuioRelay, CursorsAndRemovalsRoundTripWithoutFramingCharacters)
{
    TuioCursorRecord cursor;
    cursor.sessionId = 12;
    cursor.x = 0.123456f;
    cursor.y = 0.5f;
    cursor.velocityX = -0.25f;
    cursor.velocityY = 1.0f;
    cursor.acceleration = 2.5f;
    const std::string name = "TUIO Receiver 0|DDD|\n7";
    // As it travels in the cluster frame.
    const std::string json = RelayFrameText(WriteTuioCursorRelay(cursor, name));
    EXPECT_EQ(std::string::npos, json.find('|')) << json;
    EXPECT_EQ(std::string::npos, json.find('\n')) << json;
    EXPECT_NE(std::string::npos, json.find("0.12345")) << json;  // five decimals at most, cut

    const TuioRelayReading reading = ReadTuioRelay(json);
    ASSERT_EQ(TuioRelayReading::Cursor, reading.kind) << reading.problem;
    EXPECT_EQ(name, reading.cursor.source);
    EXPECT_EQ(12, reading.cursor.sessionId);
    EXPECT_NEAR(0.12345f, reading.cursor.x, 1e-6f);
    EXPECT_FLOAT_EQ(-0.25f, reading.cursor.velocityX);
    EXPECT_FLOAT_EQ(2.5f, reading.cursor.acceleration);

    const TuioRelayReading removal = ReadTuioRelay(RelayFrameText(WriteTuioRemovalRelay(name)));
    ASSERT_EQ(TuioRelayReading::Removal, removal.kind);
    EXPECT_EQ(name, removal.removedSource);
}

TEST(TuioRelay, IncompleteOrWrongRelaysAreRejected)
{
    const struct
    {
        const char* text;
        TuioRelayReading::Kind kind;
    } cases[] = {
        {"", TuioRelayReading::Unreadable},
        {"[1, 2]", TuioRelayReading::Unreadable},
        {"{\"SrcName\": \"a\", \"SesID\": 1", TuioRelayReading::Unreadable},
        {"{\"SrcName\": \"a\", \"SesID\": 1, \"Pos\": [0, 0], \"Vel\": [0, 0]}", TuioRelayReading::Incomplete},
        {"{\"SrcName\": \"a\", \"SesID\": 1, \"Pos\": [0], \"Vel\": [0, 0], \"Acc\": 0}", TuioRelayReading::Incomplete},
        {"{\"SrcName\": \"a\", \"SesID\": 1, \"Pos\": \"0,0\", \"Vel\": [0, 0], \"Acc\": 0}", TuioRelayReading::Incomplete},
        {"{\"SrcName\": \"a\", \"SesID\": 1.5, \"Pos\": [0, 0], \"Vel\": [0, 0], \"Acc\": 0}", TuioRelayReading::Incomplete},
        {"{\"SrcName\": \"a\", \"SesID\": 1, \"Pos\": [0, 0], \"Vel\": [0, 0], \"Acc\": 1e300}", TuioRelayReading::Incomplete},
        {"{\"SrcName\": 5, \"SesID\": 1, \"Pos\": [0, 0], \"Vel\": [0, 0], \"Acc\": 0}", TuioRelayReading::Incomplete},
        {"{\"SrcRem\": 5}", TuioRelayReading::Incomplete},
        {"{\"SrcName\": \"a\", \"SesID\": 1, \"Pos\": [0, 0], \"Vel\": [0, 0], \"Acc\": 0}", TuioRelayReading::Cursor},
        {"{\"SrcRem\": \"a\"}", TuioRelayReading::Removal},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.kind, ReadTuioRelay(c.text).kind);
    }
}
