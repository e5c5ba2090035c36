// OSC address patterns against our addresses: each wildcard and set by the OSC rules, parts
// matched one by one, and patterns that are broken or long matched by their own text only.
#include "devices/network/OscAddressPattern.h"

#include <gtest/gtest.h>

#include <string>

TEST(OscAddressPattern, PatternsMatchPartByPart)
{
    struct Case
    {
        const char* pattern;
        const char* address;
        bool matches;
    };
    const Case cases[] = {
        {"/vx/gv/a", "/vx/gv/a", true},
        {"/vx/gv/a", "/vx/gv/b", false},
        {"/vx/gv/?", "/vx/gv/a", true},
        {"/vx/gv/?", "/vx/gv/ab", false},
        {"/vx/gv/?", "/vx/gv/", false},
        {"/vx/gv/*", "/vx/gv/", true},
        {"/vx/gv/*", "/vx/gv/anything", true},
        {"/vx/*", "/vx/gv/a", false},
        {"/*/gv/a", "/vx/gv/a", true},
        {"/vx/gv/a*b*c", "/vx/gv/aXbYc", true},
        {"/vx/gv/a*b*c", "/vx/gv/aXbY", false},
        {"/vx/gv/**a", "/vx/gv/a", true},
        {"/vx/gv/[abc]", "/vx/gv/b", true},
        {"/vx/gv/[abc]", "/vx/gv/d", false},
        {"/vx/gv/[a-c]x", "/vx/gv/bx", true},
        {"/vx/gv/[c-a]x", "/vx/gv/bx", true},
        {"/vx/gv/[!a-c]x", "/vx/gv/bx", false},
        {"/vx/gv/[!a-c]x", "/vx/gv/dx", true},
        {"/vx/gv/[a-]", "/vx/gv/-", true},
        {"/vx/gv/[-a]", "/vx/gv/-", true},
        {"/vx/gv/[a!]", "/vx/gv/!", true},
        {"/vx/gv/[]", "/vx/gv/a", false},
        {"/vx/gv/{fade,volume}", "/vx/gv/volume", true},
        {"/vx/gv/{fade,volume}", "/vx/gv/vol", false},
        {"/vx/gv/{a,}b", "/vx/gv/b", true},
        {"/vx/gv/{a,ab}c", "/vx/gv/abc", true},
        {"/vx/{gv,lv}/*", "/vx/lv/x", true},
        // A broken pattern matches its own text and nothing else.
        {"/vx/gv/[a", "/vx/gv/a", false},
        {"/vx/gv/[a", "/vx/gv/[a", true},
        {"/vx/gv/{a,b", "/vx/gv/a", false},
        {"/odd[1]", "/odd[1]", true},
        {"/odd[1]", "/odd1", true},
        // Parts are never crossed.
        {"/a?b", "/a/b", false},
        {"/[/]", "//", false},
        {"", "", true},
        {"*", "", true},
        {"/*", "/a/b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(OscAddressMatches(c.pattern, c.address), c.matches) << c.pattern << " " << c.address;
    EXPECT_TRUE(IsOscAddressPattern("/a/*"));
    EXPECT_TRUE(IsOscAddressPattern("/a/{b}"));
    EXPECT_FALSE(IsOscAddressPattern("/a/b]}"));
}

// A pattern of many stars against a long part is decided in one pass (no backtracking), and a
// part longer than the limit is compared as text only.
TEST(OscAddressPattern, HardPatternsAndLongPartsEnd)
{
    std::string stars = "/";
    for (int i = 0; i < 60; ++i) stars += "*a";
    stars += "*b";
    const std::string address = "/" + std::string(kOscPatternPartLimit, 'a');
    EXPECT_FALSE(OscAddressMatches(stars, address));
    EXPECT_TRUE(OscAddressMatches(stars, address.substr(0, 200) + "b"));
    const std::string longPart = "/" + std::string(kOscPatternPartLimit, 'a') + "?";
    EXPECT_FALSE(OscAddressMatches(longPart, longPart.substr(0, longPart.size() - 1) + "a"));
    EXPECT_TRUE(OscAddressMatches(longPart, longPart));
}
