// The framing of Vornet messages: the pieces a send makes, and the cutter fed streams the way
// reads hand them over (whole, byte by byte, cut inside markers).
#include "cluster/VornetFraming.h"

#include <gtest/gtest.h>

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
        // An unfinished message cut off before a new one starts must not be glued to it.
        {"the last begin marker opens the message", kBeg + "stale" + Framed("fresh"), {"fresh"}},
        {"several stale starts, then two whole messages", kBeg + "a" + kBeg + "b" + Framed("c") + Framed("d"), {"c", "d"}},
        {"an empty message gives nothing and spoils nothing", kBeg + kEnd + Framed("x"), {"x"}},
        {"a begin marker behind the end marker waits for its own end", Framed("p") + kBeg + "q" + kEnd, {"p", "q"}},
    };
    for (const Case& c : cases)
        for (const size_t readSize : {c.stream.size(), size_t{1}, size_t{7}, size_t{19}, size_t{20}, size_t{21}, size_t{1024}})
            EXPECT_EQ(CutStream(c.stream, readSize), c.messages) << c.what << ", reads of " << readSize;
}

// A peer that never ends its message gets no more memory than the limit; a whole message of
// the limit's size still passes.
TEST(VornetFraming, HeldBytesAreCapped)
{
    vornet::MessageCutter cutter(4096);
    std::vector<std::string> messages;
    const std::string fits(4096 - kBeg.size() - kEnd.size(), 'f');
    EXPECT_EQ(cutter.Feed(Framed(fits).data(), Framed(fits).size(), messages), vornet::MessageCutter::Result::Ok);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], fits);

    messages.clear();
    const std::string endless = kBeg + std::string(4000, 'x');
    EXPECT_EQ(cutter.Feed(endless.data(), endless.size(), messages), vornet::MessageCutter::Result::Ok);
    EXPECT_EQ(cutter.Feed(endless.data(), endless.size(), messages), vornet::MessageCutter::Result::Overlong);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(cutter.Buffered(), 0u);
}
