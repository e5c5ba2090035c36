// The framing of Vornet messages: the pieces a send makes, and the cutter fed streams the way
// reads hand them over (whole, byte by byte, cut inside markers).
#include "cluster/VornetFraming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
const std::string kBeg(vornet::kBeginMarker);
const std::string kEnd(vornet::kEndMarker);

std::string Framed(const std::string& text) { return kBeg + text + kEnd; }

// Feeds the stream in reads of the given size and collects what the cutter gives.
std::vector<std::string> CutStream(const std::string& stream, size_t readSize)
{
    vornet::MessageCutter cutter;
    std::vector<std::string> messages;
    for (size_t at = 0; at < stream.size(); at += readSize)
        EXPECT_EQ(cutter.Feed(stream.data() + at, std::min(readSize, stream.size() - at), messages),
                  vornet::MessageCutter::Result::Ok);
    return messages;
}
}  // namespace

TEST(VornetFraming, PiecesOfASend)
{
    struct Case
    {
        size_t length;
        std::vector<size_t> pieces;
    };
    const Case cases[] = {
        {1, {20, 1, 20}},
        {1024, {20, 1024, 20}},
        {1025, {20, 1024, 1, 20}},
        {2500, {20, 1024, 1024, 452, 20}},
    };
    for (const Case& c : cases)
    {
        const std::string text(c.length, 'a');
        const auto pieces = vornet::FramePieces(text);
        std::vector<size_t> sizes;
        std::string joined;
        for (const auto piece : pieces)
        {
            sizes.push_back(piece.size());
            joined += piece;
        }
        EXPECT_EQ(sizes, c.pieces) << c.length;
        EXPECT_EQ(joined, Framed(text));
    }
    EXPECT_TRUE(vornet::FramePieces("").empty());
    // Only the text up to a zero byte is sent.
    EXPECT_EQ(vornet::SendableText(std::string("ab\0cd", 5)), "ab");
    EXPECT_TRUE(vornet::SendableText(std::string("\0cd", 3)).empty());
}

TEST(VornetFraming, StreamsCutIntoMessages)
{
    struct Case
    {
        const char* what;
        std::string stream;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"two in one read, in order", Framed("Update|a|") + Framed("Message|b|"), {"Update|a|", "Message|b|"}},
        {"format characters unchanged", Framed("100% %s %n"), {"100% %s %n"}},
        {"a stray end marker first", kEnd + Framed("only"), {"only"}},
        {"bytes in front of a begin marker dropped", "junk" + Framed("m"), {"m"}},
        {"the end marker not yet complete", kBeg + "waiting" + kEnd.substr(0, 11), {}},
        {"bytes after an end marker start the next", Framed("one") + kBeg + "tw", {"one"}},
        // A message runs from the first begin marker to the first end marker after it.
        {"the first begin marker opens the message", kBeg + "a" + Framed("b"), {"a" + kBeg + "b"}},
        {"several begin markers, then two ends", kBeg + "a" + kBeg + "b" + Framed("c") + Framed("d"),
         {"a" + kBeg + "b" + kBeg + "c", "d"}},
        {"an empty message gives nothing and spoils nothing", kBeg + kEnd + Framed("x"), {"x"}},
        {"a begin marker behind the end marker waits for its own end", Framed("p") + kBeg + "q" + kEnd, {"p", "q"}},
    };
    for (const Case& c : cases)
        for (const size_t readSize : {c.stream.size(), size_t{1}, size_t{7}, size_t{19}, size_t{20}, size_t{21}, size_t{1024}})
            EXPECT_EQ(CutStream(c.stream, readSize), c.messages) << c.what << ", reads of " << readSize;
}

// A message longer than the limit is dropped, up to its own end marker, holding no more than
// a marker's length meanwhile; a message of exactly the limit passes, and so does the one after
// the dropped one.
TEST(VornetFraming, AMessageAboveTheLimitIsDropped)
{
    vornet::MessageCutter cutter(4096);
    std::vector<std::string> messages;
    const std::string fits(4096, 'f');
    EXPECT_EQ(cutter.Feed(Framed(fits).data(), Framed(fits).size(), messages), vornet::MessageCutter::Result::Ok);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], fits);

    for (const size_t readSize : {size_t{1}, size_t{7}, size_t{1000}, size_t{100000}})
    {
        messages.clear();
        const std::string stream = Framed(std::string(4097 + 5000, 'x')) + Framed("next");
        int dropped = 0;
        size_t mostHeld = 0;
        for (size_t at = 0; at < stream.size(); at += readSize)
        {
            if (cutter.Feed(stream.data() + at, std::min(readSize, stream.size() - at), messages) ==
                vornet::MessageCutter::Result::Dropped)
                ++dropped;
            if (at > 4096 + 2 * kBeg.size() + readSize) mostHeld = std::max(mostHeld, cutter.Buffered());
        }
        EXPECT_EQ(dropped, 1) << readSize;
        EXPECT_EQ(messages, std::vector<std::string>{"next"}) << readSize;
        EXPECT_LT(mostHeld, 4096u) << readSize;
    }
}

// Any stream of marker fragments, cut into reads anywhere, gives what the plain rule gives on
// the whole buffered stream: search from its start for the first begin and the first end
// marker; a begin first yields the text between them, and everything up to the end marker goes.
TEST(VornetFraming, AnyCutOfAnyStreamGivesWhatTheWholeBufferSearchGives)
{
    auto byTheRule = [](std::string& buffer, std::vector<std::string>& out) {
        for (;;)
        {
            const size_t begin = buffer.find(kBeg), end = buffer.find(kEnd);
            if (begin == std::string::npos || end == std::string::npos) return;
            if (begin < end && end > begin + kBeg.size()) out.push_back(buffer.substr(begin + kBeg.size(), end - begin - kBeg.size()));
            buffer.erase(0, end + kEnd.size());
        }
    };
    const std::string fragments[] = {kBeg, kEnd, "Batch", "DataTransfer", "Beg", "End", "x", "yz", "B",
                                     kBeg.substr(0, 19), kEnd.substr(1)};
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (int round = 0; round < 20000; ++round)
    {
        std::string stream;
        for (uint32_t n = next() % 12; n > 0; --n) stream += fragments[next() % std::size(fragments)];
        vornet::MessageCutter cutter;
        std::vector<std::string> cut, expected;
        std::string buffer;
        for (size_t at = 0; at < stream.size();)
        {
            const size_t read = 1 + next() % (stream.size() - at);
            cutter.Feed(stream.data() + at, read, cut);
            buffer.append(stream, at, read);
            byTheRule(buffer, expected);
            at += read;
        }
        ASSERT_EQ(cut, expected) << "stream: " << stream;
    }
}
