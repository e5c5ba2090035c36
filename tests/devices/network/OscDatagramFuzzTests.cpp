// Hostile input for the OSC readers, run with every test run: random bytes up to 5,000 long,
// every truncation of real messages and bundles, byte flips of them, and mangled relay texts,
// through the datagram decoder, the address pattern match, the receiver's receive path and the
// relay reader. Seeded, so a
// failure repeats. For address and undefined-behaviour checks, build the tests with
// -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" (see fuzz/OscDatagrams.cpp
// for the libFuzzer target of the same readers).
#include "OscTestDatagrams.h"

#include "core/util/LogMessage.h"
#include "devices/network/OscAddressPattern.h"
#include "devices/network/OscCodec.h"
#include "devices/network/vxReceiverUDP.h"

#include <gtest/gtest.h>

#include <random>

using namespace osctest;

namespace
{
// The readers' promises on any input: a decoded message has an address starting with '/' and
// at most as many arguments as bytes; nothing reads outside the buffer (the sanitizers see it).
void CheckDecode(const uint8_t* data, std::size_t size)
{
    OscMessage m;
    if (!DecodeOscDatagram(data, size, m)) return;
    ASSERT_FALSE(m.address.empty());
    EXPECT_EQ(m.address[0], '/');
    EXPECT_LE(m.arguments.size(), size);
    // Read as an address pattern, it names itself, and matching it against ours ends.
    EXPECT_TRUE(OscAddressMatches(m.address, m.address));
    OscAddressMatches(m.address, "/vx/playctrl/master/fade");
}

std::vector<Bytes> Seeds()
{
    std::vector<Bytes> seeds = {
        Message("/vorexa/0", {I(1), F(2.5f), S("three")}),
        Message("/vx/playctrl/cue/1/2/3"),
        Message("/vx/{gv,lv}/[!a-c]*?/{x,y", {F(0.5f)}),
        Message("/d", {{'d'}, {'T'}, S(std::string(200, 'z'))}),
        Bundle({Message("/a", {I(1)}), Message("/b", {S("bee")})}),
        Bundle({Bundle({Message("/nested", {F(1.0f)})}), Message("/after")}),
        Bundle({Message("/first", {I(5)}), Message("/big", {S(std::string(4950, 'x'))})}),
    };
    return seeds;
}
}

TEST(OscDatagramFuzz, RandomBytesUpTo5000)
{
    std::mt19937 random(35);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 5000);
    for (int round = 0; round < 3000; ++round)
    {
        Bytes bytes(static_cast<std::size_t>(length(random)));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
        // Every third buffer starts like a message or a bundle so the decoder goes deeper.
        if (round % 3 == 1 && bytes.size() >= 4) bytes[0] = '/';
        if (round % 3 == 2 && bytes.size() >= 16) std::memcpy(bytes.data(), "#bundle", 8);
        CheckDecode(bytes.data(), bytes.size());
    }
}

TEST(OscDatagramFuzz, EveryTruncationOfRealPackets)
{
    for (const Bytes& seed : Seeds())
        for (std::size_t cut = 0; cut <= seed.size(); ++cut)
        {
            // A copy of exactly the cut length: reading past it is a heap overflow.
            const Bytes part(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(cut));
            CheckDecode(part.data(), part.size());
        }
}

TEST(OscDatagramFuzz, ByteFlipsOfRealPackets)
{
    std::mt19937 random(1935);
    const std::vector<Bytes> seeds = Seeds();
    for (int round = 0; round < 20000; ++round)
    {
        Bytes bytes = seeds[static_cast<std::size_t>(round) % seeds.size()];
        const int flips = 1 + round % 4;
        for (int f = 0; f < flips; ++f)
        {
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random);
            // Sizes, type tags and terminators are where readers go wrong: favour extremes.
            const uint8_t values[] = {0x00, 0xFF, 0x7F, 0x80, ',', 'i', 's', 'b', 'h', 'd', '/'};
            bytes[at] = round % 2 ? values[random() % sizeof values] : static_cast<uint8_t>(random());
        }
        CheckDecode(bytes.data(), bytes.size());
    }
}

// The same bytes through the receiver's receive path: nothing but readable messages reaches a
// frame, and the frame closes as usual.
TEST(OscDatagramFuzz, ReceivePathKeepsOnlyReadableMessages)
{
    SetLogMuted(true);
    auto receiver = std::make_shared<vxReceiverUDP>(0);
    std::mt19937 random(7);
    std::size_t readable = 0;
    for (int round = 0; round < 2000; ++round)
    {
        Bytes bytes = Seeds()[static_cast<std::size_t>(round) % Seeds().size()];
        bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        if (bytes.size() > vxReceiverUDP::kReceiveBufferSize) bytes.resize(vxReceiverUDP::kReceiveBufferSize);
        OscMessage probe;
        if (DecodeOscDatagram(bytes.data(), bytes.size(), probe)) ++readable;
        receiver->DecodeDatagram(bytes.data(), bytes.size(), {});
    }
    receiver->AdvanceFrame();
    SetLogMuted(false);
    const std::vector<OscMessage> frame = receiver->DeliveredFrame();
    if (readable == 0)
        EXPECT_EQ(frame.size(), 1u);
    else
        EXPECT_EQ(frame.size(), readable);
    for (const OscMessage& m : frame)
        if (readable)
        {
            EXPECT_EQ(m.address[0], '/');
        }
}

TEST(OscDatagramFuzz, MangledRelayTexts)
{
    const std::string seed = R"({"Data": [["/x", 2, 5], ["/x", 1, 0.5], ["/t", 4, "text"], ["/u", 9, null]]})";
    std::mt19937 random(19120);
    const char pieces[] = "[]{}\",:0123456789-.eE\\u\x01 ";
    for (int round = 0; round < 20000; ++round)
    {
        std::string text = seed;
        const int edits = 1 + round % 5;
        for (int e = 0; e < edits; ++e)
        {
            const std::size_t at = random() % (text.size() + 1);
            switch (random() % 3)
            {
            case 0: if (at < text.size()) text.erase(at, 1); break;
            case 1: text.insert(at, 1, pieces[random() % (sizeof pieces - 1)]); break;
            default: if (at < text.size()) text[at] = pieces[random() % (sizeof pieces - 1)]; break;
            }
        }
        std::vector<OscMessage> out;
        const bool parsed = ParseOscRelay(text, out);
        if (!parsed)
        {
            EXPECT_TRUE(out.empty());
        }
        for (const OscMessage& m : out) EXPECT_LE(m.arguments.size(), 1u);
    }
    // Deep nesting is refused by the outside-JSON reader, not by the stack.
    std::vector<OscMessage> out;
    EXPECT_FALSE(ParseOscRelay(std::string(100000, '['), out));
}
