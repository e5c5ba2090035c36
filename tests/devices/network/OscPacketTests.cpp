// The walk over every message of an OSC packet that the OSC codec (its first message) and the
// TUIO decoder (all of them) share: order through nested bundles, early stop, and the parts of
// hostile packets that cannot be framed.
#include "devices/network/OscPacket.h"

#include "OscTestDatagrams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace osctest;

namespace
{
struct Walked
{
    std::vector<std::string> addresses;  // the address pattern at the start of each message
    int unframed = 0;
};

Walked WalkAll(const Bytes& bytes)
{
    Walked walked;
    walked.unframed = ForEachOscMessage(bytes.data(), bytes.size(), [&](const OscSpan& span) {
        const char* text = reinterpret_cast<const char*>(span.data);
        walked.addresses.emplace_back(text, strnlen(text, span.size));
        return true;
    });
    return walked;
}

Bytes WithTrailing(Bytes bytes, size_t extra)
{
    bytes.insert(bytes.end(), extra, 0);
    return bytes;
}
}  // namespace

TEST(OscPacket, EveryMessageInOrderAndWhatCannotBeFramed)
{
    const Bytes a = Message("/a", {I(1)});
    const Bytes b = Message("/b", {S("x")});
    const Bytes c = Message("/c");
    Bytes lyingSize = Bundle({a, b});
    lyingSize[19] = 0xF0;  // the first element claims more than there is: nothing of it is framed
    Bytes cutSecond = Bundle({a, b});
    cutSecond.resize(cutSecond.size() - 4);  // the second element runs past the end
    Bytes deep = c;
    for (int i = 0; i < kOscBundleDepthLimit + 1; ++i) deep = Bundle({deep});
    Bytes deepest = c;
    for (int i = 0; i < kOscBundleDepthLimit; ++i) deepest = Bundle({deepest});
    const struct
    {
        const char* what;
        Bytes bytes;
        std::vector<std::string> addresses;
        int unframed;
    } cases[] = {
        {"a lone message", a, {"/a"}, 0},
        {"a bundle", Bundle({a, b, c}), {"/a", "/b", "/c"}, 0},
        {"nested bundles depth first", Bundle({a, Bundle({b, Bundle({c})}), a}), {"/a", "/b", "/c", "/a"}, 0},
        {"an empty bundle", Bundle({}), {}, 0},
        {"empty", {}, {}, 0},
        {"a message not a whole number of words", Bytes(a.begin(), a.end() - 1), {}, 1},
        {"a bundle shorter than its header", Bytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0}, {}, 1},
        {"an element size past the end", lyingSize, {}, 1},
        {"a later element cut off", cutSecond, {"/a"}, 1},
        {"bytes after the last element", WithTrailing(Bundle({a}), 2), {"/a"}, 1},
        {"a broken inner bundle, its neighbours kept", Bundle({a, lyingSize, c}), {"/a", "/c"}, 1},
        {"nested as deep as allowed", deepest, {"/c"}, 0},
        {"nested past the limit", deep, {}, 1},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        const Walked walked = WalkAll(test.bytes);
        EXPECT_EQ(walked.addresses, test.addresses);
        EXPECT_EQ(walked.unframed, test.unframed);
        // The codec's first message is the walk's first, for packets of whole words.
        OscSpan first;
        const bool found = FindFirstOscMessage(test.bytes.data(), test.bytes.size(), first);
        if (test.bytes.size() % 4 == 0)
        {
            ASSERT_EQ(found, !test.addresses.empty());
            if (found)
            {
                EXPECT_STREQ(reinterpret_cast<const char*>(first.data), test.addresses[0].c_str());
            }
        }
        else
            EXPECT_FALSE(found);
    }
}

TEST(OscPacket, TheWalkStopsWhenAsked)
{
    const Bytes packet = Bundle({Message("/a"), Bundle({Message("/b"), Message("/c")}), Message("/d")});
    std::vector<std::string> seen;
    ForEachOscMessage(packet.data(), packet.size(), [&](const OscSpan& span) {
        seen.emplace_back(reinterpret_cast<const char*>(span.data));
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(ForEachOscMessage(nullptr, 8, [](const OscSpan&) { return true; }), 0);
    EXPECT_EQ(ForEachOscMessage(packet.data(), 0, [](const OscSpan&) { return true; }), 0);
}
