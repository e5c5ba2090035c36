// The cluster frame's text of relayed JSON, and a seeded fuzz run of every network reader
// that takes outside bytes (relay JSON, TUIO datagrams) inside the normal test run: mutated
// seeds must never crash, hang or break the readers' bounds. The same readers have libFuzzer
// targets in fuzz/ for longer runs under ASan and UBSan.
#include "devices/network/TextRelay.h"
#include "devices/network/TuioCursorDecoder.h"
#include "devices/network/TuioTestDatagrams.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <random>

// The frame's escape leaves JSON meaning alone wherever a "|" or a line break stands.
TEST(TextRelay, TheFrameTextReadsAsTheSameJson)
{
    const std::string json = "{\"SrcName\": \"TUIO|0\",\n\"Pos\": [1,\r\n2]}";
    const std::string framed = RelayFrameText(json);
    EXPECT_EQ(std::string::npos, framed.find_first_of("|\r\n"));
    rapidjson::Document a, b;
    a.Parse(json.c_str());
    b.Parse(framed.c_str());
    ASSERT_FALSE(a.HasParseError());
    ASSERT_FALSE(b.HasParseError()) << framed;
    EXPECT_TRUE(a == b);
    EXPECT_STREQ("TUIO|0", b["SrcName"].GetString());
}

namespace
{
// One mutation of a seed: flipped bytes, a cut, an inserted run or a duplicated slice.
std::string Mutate(const std::string& seed, std::mt19937& random)
{
    std::string out = seed;
    const int steps = 1 + static_cast<int>(random() % 4);
    for (int s = 0; s < steps; ++s)
    {
        const size_t at = out.empty() ? 0 : random() % (out.size() + 1);
        switch (random() % 4)
        {
        case 0:
            if (!out.empty()) out[at % out.size()] = static_cast<char>(random());
            break;
        case 1: out.resize(at); break;
        case 2: out.insert(at, std::string(1 + random() % 8, static_cast<char>(random()))); break;
        default:
            if (!out.empty())
            {
                const size_t from = random() % out.size();
                out.insert(at, out.substr(from, 1 + random() % 16));
            }
        }
    }
    return out;
}
}  // namespace

TEST(NetworkReaderFuzz, MutatedRelaysAndDatagramsAreReadSafely)
{
    std::mt19937 random(35);
    TuioCursorRecord cursor;
    cursor.sessionId = 3;
    cursor.x = 0.25f;
    const std::vector<std::string> relaySeeds = {
        "{\"Text\": \"hello|world\\n\"}", WriteTuioCursorRelay(cursor, "TUIO Receiver 0"),
        WriteTuioRemovalRelay("TUIO Receiver 0"), "{\"Text\": \"\\u0000\\ud800\"}",
    };
    for (int i = 0; i < 20000; ++i)
    {
        const std::string text = Mutate(relaySeeds[i % relaySeeds.size()], random);
        EXPECT_EQ(std::string::npos, RelayFrameText(text).find_first_of("|\r\n"));
        const TuioRelayReading reading = ReadTuioRelay(text);
        if (reading.kind == TuioRelayReading::Cursor)
        {
            EXPECT_TRUE(std::isfinite(reading.cursor.x) && std::isfinite(reading.cursor.acceleration));
        }
    }

    std::vector<std::string> datagramSeeds;
    for (const auto& bytes : {tuiotest::Frame({1, 2}, {{1, 0.1f, 0.2f}, {2, 0.3f, 0.4f}}, 5, "t@127.0.0.1"),
                              tuiotest::Frame({}, {}, 6), tuiotest::Frame({9}, {{9, 1, 1, 1, 1, 1}}, -1)})
        datagramSeeds.emplace_back(bytes.begin(), bytes.end());
    TuioCursorDecoder decoder;
    size_t events = 0;
    decoder.onChanged = [&](const TuioCursorRecord&, bool) { ++events; };
    decoder.onRemoved = [&](const TuioCursorRecord&) { ++events; };
    for (int i = 0; i < 20000; ++i)
    {
        const std::string bytes = Mutate(datagramSeeds[i % datagramSeeds.size()], random);
        decoder.DecodeDatagram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        for (const std::string& source : {std::string(), std::string("t@127.0.0.1")})
            ASSERT_LE(decoder.CursorsOf(source).size(), TuioCursorDecoder::kMaxCursorsPerSource);
    }
    EXPECT_GT(events, 0u);  // the mutations left many frames readable
}
