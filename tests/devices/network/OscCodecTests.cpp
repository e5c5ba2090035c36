// OSC datagrams from liblo read back through our framing and decoder; the log text and the relay
// JSON of the OSC devices.
#include "devices/network/OscCodec.h"
#include "devices/network/OscPacket.h"

#include "OscTestDatagrams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

using namespace osctest;

namespace
{
// Hands back the message even when decoding failed, so a test that expects refusal must pass ok
// and check it. Tests that leave ok out depend on their checks of the address or arguments to
// notice a failure.
OscMessage Decoded(const Bytes& bytes, bool* ok = nullptr)
{
    OscMessage m;
    const bool decoded = DecodeOscDatagram(bytes.data(), bytes.size(), m);
    if (ok) *ok = decoded;
    return m;
}

OscMessage Make(const std::string& address, std::vector<OscArgument> args)
{
    OscMessage m;
    m.address = address;
    m.arguments = std::move(args);
    return m;
}
// These three set the type tag together with the one field that the tag selects: integer for 'i',
// number for 'f', text for 's'. A mismatched pair would make the encoder and formatter tests
// exercise the wrong field.
OscArgument Int(int32_t v) { OscArgument a; a.type = 'i'; a.integer = v; return a; }
OscArgument Flt(float v) { OscArgument a; a.type = 'f'; a.number = v; return a; }
OscArgument Str(std::string v) { OscArgument a; a.type = 's'; a.text = std::move(v); return a; }
}

TEST(OscCodec, MessageDecodesWithTypedArguments)
{
    bool ok = false;
    const OscMessage m = Decoded(Message("/vorexa/0", {I(7), F(2.5f), S("go"), {'d'}, {'T'}}), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(m.address, "/vorexa/0");
    // ASSERT rather than EXPECT, because the lines below index the vector and would read past its
    // end if an argument were missing.
    ASSERT_EQ(m.arguments.size(), 5u);
    EXPECT_EQ(m.arguments[0].type, 'i');
    EXPECT_EQ(m.arguments[0].integer, 7);
    EXPECT_EQ(m.arguments[1].type, 'f');
    EXPECT_DOUBLE_EQ(m.arguments[1].number, 2.5);
    EXPECT_EQ(m.arguments[2].text, "go");
    EXPECT_EQ(m.arguments[3].type, 'd');
    EXPECT_DOUBLE_EQ(m.arguments[3].number, 1.5);
    EXPECT_EQ(m.arguments[4].type, 'T');
    // A 'T' argument has no data bytes in OSC; the tag alone carries the value, so the decoder has
    // to supply the 1 itself.
    EXPECT_EQ(m.arguments[4].integer, 1);
}

TEST(OscCodec, BundleGivesItsFirstMessageOnlyDepthFirst)
{
    const Bytes three = Bundle({Message("/a", {I(1)}), Message("/b", {I(2)}), Message("/c", {I(3)})});
    EXPECT_EQ(Decoded(three).address, "/a");
    // The empty inner bundle yields no message and must not end the search. The decoder moves on
    // to the second element and descends into it, so /inner is found before /after.
    const Bytes nested = Bundle({Bundle({}), Bundle({Message("/inner", {F(1.0f)})}), Message("/after")});
    EXPECT_EQ(Decoded(nested).address, "/inner");
}

// The receive buffer keeps the first 4,096 bytes of a longer datagram: a bundle whose first
// message fits still delivers it, a single message cut short delivers nothing.
TEST(OscCodec, DatagramCutToTheReceiveBuffer)
{
    // /first ends at byte 36: 16 of bundle header, 4 of element size, 16 of message. The cut
    // therefore falls inside /big, whose size field claims 4964 bytes while 4056 remain.
    const Bytes bundle = Bundle({Message("/first", {I(5)}), Message("/big", {S(std::string(4950, 'x'))})});
    ASSERT_GT(bundle.size(), 4096u);
    bool ok = false;
    EXPECT_EQ(Decoded(Bytes(bundle.begin(), bundle.begin() + 4096), &ok).address, "/first");
    EXPECT_TRUE(ok);

    // 4096 is a multiple of four, so the length rule does not refuse this one. The string argument
    // has lost its terminator.
    const Bytes single = Message("/big", {S(std::string(4990, 'x'))});
    ASSERT_GT(single.size(), 4096u);
    Decoded(Bytes(single.begin(), single.begin() + 4096), &ok);
    EXPECT_FALSE(ok);
}

TEST(OscCodec, MalformedFramingIsRefused)
{
    const Bytes good = Message("/a", {I(1)});
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    Bytes lyingSize = Bundle({good});
    // Byte 19 is the low byte of the first element's big-endian size, after the 8 bytes of
    // "#bundle" and the 8 of the time tag. The true size is 12; 0xF0 claims 240.
    lyingSize[19] = 0xF0;  // element size larger than the rest
    Bytes oddSize = Bundle({good});
    oddSize[19] = 6;
    Bytes zeroSize = Bundle({good});
    zeroSize[19] = 0;
    Bytes deep = good;
    // The innermost message is valid and each wrapper is well formed, so depth is the sole reason
    // for refusal.
    for (int i = 0; i < kOscBundleDepthLimit + 1; ++i) deep = Bundle({deep});
    const Case cases[] = {
        {"empty", {}},
        {"not a multiple of four", Bytes(good.begin(), good.end() - 1)},
        {"bundle header only", Bundle({})},
        {"element size past the end", lyingSize},
        {"element size not a multiple of four", oddSize},
        {"element size zero", zeroSize},
        {"nested past the limit", deep},
        {"no address", Bytes{',', 'i', 0, 0, 0, 0, 0, 1}},
        {"empty address", Bytes{0, 0, 0, 0, ',', 'i', 0, 0, 0, 0, 0, 1}},
        {"address without slash", Message("vorexa", {I(1)})},
        {"type tags without comma", Bytes{'/', 'a', 0, 0, 'i', 0, 0, 0, 0, 0, 0, 1}},
        {"argument past the end", Bytes{'/', 'a', 0, 0, ',', 'i', 'i', 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        bool ok = true;
        Decoded(c.bytes, &ok);
        EXPECT_FALSE(ok) << c.what;
    }
}

TEST(OscCodec, EncodedMessageReadsBackThroughLiblo)
{
    const OscMessage sent = Make("/out", {Int(-3), Flt(0.25f), Str("text")});
    const Bytes bytes = EncodeOscMessage(sent);
    ASSERT_FALSE(bytes.empty());
    int result = 0;
    // liblo takes a non-const pointer, hence the cast. It returns null for bytes it cannot read,
    // which the next check turns into a failure before m is used.
    lo_message m = lo_message_deserialise(const_cast<uint8_t*>(bytes.data()), bytes.size(), &result);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(lo_message_get_types(m), "ifs");
    EXPECT_STREQ(lo_get_path(const_cast<uint8_t*>(bytes.data()), static_cast<ssize_t>(bytes.size())), "/out");
    // The test owns the deserialised message. The type string belongs to it, so the free has to
    // come after that check.
    lo_message_free(m);
    const OscMessage back = Decoded(bytes);
    EXPECT_EQ(back.arguments[2].text, "text");
    // An address-only message has no arguments.
    EXPECT_TRUE(Decoded(EncodeOscMessage(Make("/only", {}))).arguments.empty());
}

TEST(OscCodec, LogTextOfMessages)
{
    // The message in the middle has no address and adds nothing to the log, not even an empty
    // line.
    const std::vector<OscMessage> frame = {Make("/x", {Int(5), Flt(0.5f)}), OscMessage{}, Make("/s", {Str("hi")})};
    EXPECT_EQ(FormatOscMessages(frame), "/x\n\tInteger: 5\n\tFloat: 0.500000\n/s\n\tString: hi\n");
    EXPECT_EQ(FormatOscMessages({OscMessage{}}), "");
}

// The log lines read as printf's "\t%s: %d\n" and "\t%s: %f\n" write them.
TEST(OscCodec, LogLinesMatchPrintf)
{
    // Covers the spots where a hand-written formatter would differ from %f: the sign of -0.0, 1e-7
    // shown as 0.000000, large values without an exponent, and infinities.
    for (float v : {0.0f, -0.0f, 0.5f, -1.25f, 1e10f, 3.4028235e38f, -3.4028235e38f, 1e-7f, 123.4567891f,
                    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
    {
        char expected[512];
        std::snprintf(expected, sizeof expected, "/f\n\t%s: %f\n", "Float", static_cast<double>(v));
        EXPECT_EQ(FormatOscMessages({Make("/f", {Flt(v)})}), expected) << v;
    }
    // The lowest int32 is written as a subtraction because 2147483648 does not fit an int; the
    // wider literal would give the braced list mixed types.
    for (int32_t v : {0, -1, 2147483647, -2147483647 - 1})
    {
        char expected[64];
        std::snprintf(expected, sizeof expected, "/i\n\t%s: %d\n", "Integer", v);
        EXPECT_EQ(FormatOscMessages({Make("/i", {Int(v)})}), expected) << v;
    }
}

TEST(OscCodec, RelayJsonOneEntryPerArgumentAndBack)
{
    const std::vector<OscMessage> frame = {Make("/x", {Int(5), Flt(0.5f)}), Make("/t", {Str("a\"b")})};
    const std::string text = SerializeOscRelay(frame);
    EXPECT_EQ(text, R"({"Data": [["/x", 2, 5], ["/x", 1, 0.5], ["/t", 4, "a\"b"]]})");
    std::vector<OscMessage> back;
    ASSERT_TRUE(ParseOscRelay(text, back));
    // Two messages went out and three come back: the relay holds one entry per argument, so the
    // two arguments of /x return as separate messages with the same address.
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].address, "/x");
    ASSERT_EQ(back[0].arguments.size(), 1u);
    EXPECT_EQ(back[0].arguments[0].integer, 5);
    EXPECT_FLOAT_EQ(back[1].arguments[0].number, 0.5f);
    EXPECT_EQ(back[2].arguments[0].text, "a\"b");
    // Five decimals at most, the rest cut off; a frame whose messages carry no argument is not
    // relayed.
    EXPECT_EQ(SerializeOscRelay({Make("/p", {Flt(0.1234567f)})}), R"({"Data": [["/p", 1, 0.12345]]})");
    EXPECT_EQ(SerializeOscRelay({Make("/none", {}), OscMessage{}}), "");
}

TEST(OscCodec, RelayTextsThatAreRefusedOrPartlySkipped)
{
    std::vector<OscMessage> out;
    for (const char* refused : {"[]", "{}", "{\"x\": 1}", "not json", "", "{\"Data\": [1,"})
    {
        EXPECT_FALSE(ParseOscRelay(refused, out)) << refused;
        EXPECT_TRUE(out.empty()) << refused;
    }
    // With a "Data" key present the text counts as parsed, even though its value is not an array;
    // there are just no messages in it.
    ASSERT_TRUE(ParseOscRelay(R"({"Data": 5})", out));
    EXPECT_TRUE(out.empty());
    // A bad entry is dropped alone and the rest still read. In order: not an array, too short,
    // address not text, code given as text, and text where code 2 needs an integer. That leaves /d
    // and /e.
    ASSERT_TRUE(ParseOscRelay(
        R"({"Data": [7, ["/a"], [1, 2, 3], ["/b", "2", 1], ["/c", 2, "x"], ["/d", 9, 0], ["/e", 1, 2]]})", out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].address, "/d");  // unknown code: a message without argument
    EXPECT_TRUE(out[0].arguments.empty());
    EXPECT_EQ(out[1].address, "/e");
    // Code 1 means float, so the JSON integer 2 has to arrive in number as 2.0.
    EXPECT_FLOAT_EQ(out[1].arguments[0].number, 2.0f);
}
