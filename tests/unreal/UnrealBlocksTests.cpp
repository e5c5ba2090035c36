// The byte records shared with the engine's plugin and the LiveLink datagram, built and parsed
// over plain bytes.
#include "unreal/UnrealBlocks.h"

#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
float F32(const uint8_t* p)
{
    const uint32_t v = U32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

std::vector<uint8_t> Block(const std::string& text, size_t size = kRuntimeBlockSize)
{
    std::vector<uint8_t> b(size, 0);
    std::memcpy(b.data(), text.data(), std::min(text.size(), size));
    return b;
}
}  // namespace

TEST(UnrealBlocks, TimecodeAndRealtimeRecordsAreLittleEndianWithTheirLayout)
{
    const auto tc = BuildTimecodeRecord(1, 2, 3, 4, 30000, 1001);
    EXPECT_EQ(tc[0], 1);
    EXPECT_EQ(tc[1], 2);
    EXPECT_EQ(tc[2], 3);
    EXPECT_EQ(tc[3], 4);
    EXPECT_EQ(U32(&tc[4]), 30000u);
    EXPECT_EQ(U32(&tc[8]), 1001u);
    EXPECT_EQ(U32(&tc[12]), 0u);
    // Each field keeps its low byte.
    EXPECT_EQ(BuildTimecodeRecord(257, 0, 0, 0, 0, 0)[0], 1);

    const auto rt = BuildRealtimeRecord(0xA1B2C3D4u, 3599999000u);
    EXPECT_EQ(U32(&rt[0]), 0xA1B2C3D4u);
    EXPECT_EQ(U32(&rt[4]), 3599999000u);
    EXPECT_EQ(U32(BuildTimestepRecord(77).data()), 77u);
}

TEST(UnrealBlocks, MicrosecondsSinceTheHourReachTheUnsignedRange)
{
    EXPECT_EQ(MicrosecondsInHour(0, 0, 0), 0u);
    EXPECT_EQ(MicrosecondsInHour(1, 2, 3), 62003000u);
    EXPECT_EQ(MicrosecondsInHour(59, 59, 999), 3599999000u);
}

TEST(UnrealBlocks, RealtimeRecordOfThePluginIsReadFromItsFirstSixteenBytes)
{
    uint8_t bytes[kUeRealtimeBlockSize] = {};
    const uint8_t head[16] = {0x10, 0x27, 0, 0, 10, 20, 30, 12, 60, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(bytes, head, 16);
    UnrealRealtimeRecord r;
    ASSERT_TRUE(ParseRealtimeRecord(bytes, sizeof bytes, r));
    EXPECT_EQ(r.tick, 10000u);
    EXPECT_EQ(r.hours, 10);
    EXPECT_EQ(r.minutes, 20);
    EXPECT_EQ(r.seconds, 30);
    EXPECT_EQ(r.frames, 12);
    EXPECT_EQ(r.rateNumerator, 60);
    EXPECT_EQ(r.rateDenominator, 1);
    EXPECT_FALSE(ParseRealtimeRecord(bytes, 15, r));
}

TEST(UnrealBlocks, RuntimeTextFillsTheRecordAndComparesTheVersion)
{
    struct Case
    {
        const char* text;
        std::array<int, 3> published;
        RuntimeParse result;
        bool updateAvailable;
    };
    const Case cases[] = {
        {R"({"ver":"2.0.0"})", {1, 5, 0}, RuntimeParse::Valid, false},
        {R"({"ver":"2.0.9"})", {2, 1, 0}, RuntimeParse::Valid, true},
        {R"({"ver":"2.0.9"})", {2, 0, 9}, RuntimeParse::Valid, false},
        {R"({"ver":"1"})", {1, 0, 1}, RuntimeParse::Valid, true},
        {R"({"proj":"P"})", {0, 0, 0}, RuntimeParse::Valid, true},  // no version: ask for an update
        {R"({"ver":"2.x.1"})", {0, 0, 0}, RuntimeParse::Invalid, false},
        {R"({"ver":"2..1"})", {0, 0, 0}, RuntimeParse::Invalid, false},
        {R"({"ver":)", {0, 0, 0}, RuntimeParse::Unparsed, false},
        {R"(["ver"])", {0, 0, 0}, RuntimeParse::Unparsed, false},
    };
    for (const Case& c : cases)
    {
        UnrealRuntimeInfo info;
        const auto block = Block(c.text);
        EXPECT_EQ(ParseRuntimeInfo(block.data(), block.size(), c.published, info), c.result) << c.text;
        EXPECT_EQ(info.updateAvailable, c.updateAvailable) << c.text;
        EXPECT_EQ(info.valid, c.result == RuntimeParse::Valid) << c.text;
    }

    UnrealRuntimeInfo info;
    const auto block = Block(R"({"ver":"2.1.0","proj":"Stage","lvl":"Main","tcp":"VX","pid":"4242"})");
    ASSERT_EQ(ParseRuntimeInfo(block.data(), block.size(), {2, 1, 0}, info), RuntimeParse::Valid);
    EXPECT_EQ(info.project, "Stage");
    EXPECT_EQ(info.level, "Main");
    EXPECT_EQ(info.timecodeProvider, "VX");
    EXPECT_TRUE(info.timecodeProviderReported);
    EXPECT_FALSE(info.timestepProviderReported);
    EXPECT_EQ(info.processId, "4242");
    // Text that does not parse leaves what was read before.
    const auto broken = Block(R"({"proj":"Other")");
    EXPECT_EQ(ParseRuntimeInfo(broken.data(), broken.size(), {2, 1, 0}, info), RuntimeParse::Unparsed);
    EXPECT_EQ(info.project, "Stage");
    EXPECT_TRUE(info.valid);
}

TEST(UnrealBlocks, RuntimeTextMustEndWithinTheFirstKilobyte)
{
    // A block filled to the end with no NUL is not read at all, however long the buffer given.
    std::vector<uint8_t> full(kRuntimeBlockSize, ' ');
    const std::string json = R"({"proj":"X"})";
    std::memcpy(full.data(), json.data(), json.size());
    UnrealRuntimeInfo info;
    EXPECT_EQ(ParseRuntimeInfo(full.data(), full.size(), {0, 0, 0}, info), RuntimeParse::Unparsed);
    std::vector<uint8_t> longer = full;
    longer.push_back(0);
    EXPECT_EQ(ParseRuntimeInfo(longer.data(), longer.size(), {0, 0, 0}, info), RuntimeParse::Unparsed);
    // A shorter buffer than the block is bounded by its own length.
    const auto block = Block(json);
    EXPECT_EQ(ParseRuntimeInfo(block.data(), json.size(), {0, 0, 0}, info), RuntimeParse::Unparsed);
    EXPECT_EQ(ParseRuntimeInfo(block.data(), json.size() + 1, {0, 0, 0}, info), RuntimeParse::Valid);
    EXPECT_EQ(ParseRuntimeInfo(nullptr, 10, {0, 0, 0}, info), RuntimeParse::Unparsed);
}

// The start-up's leftover-process check reads the id from the run-time text by the rules the
// bridge reads the rest of it with: a record that does not end within the block gives no id.
TEST(UnrealBlocks, TheProcessIdIsReadFromTheRuntimeTextByItsOwnRules)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* pid;
    };
    std::vector<uint8_t> unterminated(kRuntimeBlockSize, ' ');
    const std::string json = R"({"pid":"4242"})";
    std::memcpy(unterminated.data(), json.data(), json.size());
    const Case cases[] = {
        {"a full record", Block(R"({"ver":"2.1.0","proj":"Show","pid":"4242"})"), "4242"},
        {"a version that is no number", Block(R"({"ver":"two","pid":"4242"})"), "4242"},
        {"no id", Block(R"({"proj":"Show"})"), ""},
        {"an id that is no text", Block(R"({"pid":4242})"), ""},
        {"no JSON object", Block(R"(["pid","4242"])"), ""},
        {"no NUL within the block", unterminated, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RuntimeProcessId(c.bytes.data(), c.bytes.size()), c.pid);
    }
    EXPECT_EQ(RuntimeProcessId(nullptr, 10), "");
}

TEST(UnrealBlocks, RandomRuntimeBlocksNeverReadPastTheirBytes)
{
    std::mt19937 random(58);
    for (int round = 0; round < 2000; ++round)
    {
        const size_t n = random() % 1100;
        std::vector<uint8_t> bytes(n);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>("{}\":,.0123456789abcdefghijklmnopqrstuvwxyz \\"[random() % 45]);
        if (n > 0 && random() % 2) bytes[random() % n] = 0;
        UnrealRuntimeInfo info;
        ParseRuntimeInfo(bytes.data(), bytes.size(), {1, 2, 3}, info);
    }
}

TEST(UnrealBlocks, LiveLinkPacketCarriesTheSubjectInItsLayout)
{
    LiveLinkSubjectData s;
    s.subjectId = 101;
    s.hours = 1;
    s.minutes = 2;
    s.seconds = 3;
    s.frames = 4;
    s.rateNumerator = 0x12345;  // only the low 16 bits travel
    s.rateDenominator = 1001;
    s.transform = LiveLinkTransform(glm::vec3(1.0f, 2.0f, 3.0f), glm::quat(1, 0, 0, 0));
    s.width = 1920;
    s.height = 1080;
    s.hfovDegrees = 45.0f;
    s.hShiftPercent = 25.0f;
    s.vShiftPercent = -50.0f;
    const auto p = BuildLiveLinkPacket(s);
    EXPECT_EQ(U32(&p[0]), 120u);
    EXPECT_EQ(U32(&p[4]), 0x8003u);
    EXPECT_EQ(p[8] | p[9] << 8, 1);
    EXPECT_EQ(p[10] | p[11] << 8, 0);
    EXPECT_EQ(U32(&p[12]), 101u);
    EXPECT_EQ(U32(&p[16]), 1u);
    EXPECT_EQ(U32(&p[28]), 4u);
    EXPECT_EQ(p[32] | p[33] << 8, 0x2345);
    EXPECT_EQ(p[34] | p[35] << 8, 1001);
    // Translation in centimetres with y and z swapped, in the fourth column.
    EXPECT_FLOAT_EQ(F32(&p[36 + 48]), 100.0f);
    EXPECT_FLOAT_EQ(F32(&p[36 + 52]), 300.0f);
    EXPECT_FLOAT_EQ(F32(&p[36 + 56]), 200.0f);
    EXPECT_FLOAT_EQ(F32(&p[36 + 60]), 1.0f);
    EXPECT_EQ(U32(&p[100]), 1920u);
    EXPECT_EQ(U32(&p[104]), 1080u);
    EXPECT_FLOAT_EQ(F32(&p[108]), 45.0f);
    EXPECT_FLOAT_EQ(F32(&p[112]), 0.25f);
    EXPECT_FLOAT_EQ(F32(&p[116]), -0.5f);
}

TEST(UnrealBlocks, AnObjectAtTheOriginIsTurnedMinusNinetyDegreesAboutTheThirdAxis)
{
    const glm::mat4 m = LiveLinkTransform(glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    const glm::mat4 expected(glm::vec4(0, -1, 0, 0), glm::vec4(1, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(m[c][r], expected[c][r], 1e-6f) << c << "," << r;
}

TEST(UnrealBlocks, OnlyDottedQuadsAreIpv4Addresses)
{
    for (const char* good : {"127.0.0.1", "0.0.0.0", "255.255.255.255", "10.1.2.3"}) EXPECT_TRUE(IsIpv4Address(good)) << good;
    for (const char* bad : {"", "localhost", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "1.2.3.4 ", " 1.2.3.4",
                            "1.2.3.-4", "01234.1.1.1", "1.2.3.4a", "0.00.0.12", "010.1.1.1", "1.2.3.04"})
        EXPECT_FALSE(IsIpv4Address(bad)) << bad;
}

// A bridge shares its blocks under the names the plugin opens.
TEST(UnrealBlocks, ABridgeOpensTheBlocksUnderThePluginsNames)
{
    const UnrealEngineBridge::BlockNames names;
    EXPECT_EQ(names.timestep, kTimestepBlockName);
    EXPECT_EQ(names.vxRealtime, kVxRealtimeBlockName);
    EXPECT_EQ(names.timecode, kTimecodeBlockName);
    EXPECT_EQ(names.ueRealtime, kUeRealtimeBlockName);
    EXPECT_EQ(names.runtime, kRuntimeBlockName);
}
