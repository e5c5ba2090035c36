#include "core/util/ObjectHousekeeping.h"
#include "core/util/LogMessage.h"
#include "core/util/Preferences.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{
struct SplitCase
{
    const char* name;
    const char* base;
    bool found;
    int32_t number;
};

TEST(ObjectHousekeeping, SplitTrailingNumberCases)
{
    const SplitCase cases[] = {
        {"Screen 2", "Screen", true, 2},
        {"Screen", "Screen", false, 77},
        {"My Screen", "My Screen", false, 77},
        {"Screen -3", "Screen", true, -3},
        {"Screen ", "Screen ", false, 77},
        {"Big  Screen 5", "Big  Screen", true, 5},
        {"Screen 99999999999", "Screen", true, INT32_MAX},
    };
    for (const SplitCase& c : cases)
    {
        std::string base;
        int32_t number = 77;
        EXPECT_EQ(SplitTrailingNumber(c.name, base, number), c.found) << c.name;
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
    }
}

// Names come from project files, pasted text and fixture files, with no bound on their length:
// a trailing number of two hundred thousand digits is read like a short one, and a new object
// beside such a sibling still gets its name.
TEST(ObjectHousekeeping, VeryLongTrailingNumbersAreRead)
{
    const std::string digits(200000, '7');
    struct Case
    {
        std::string name;
        std::string base;
        bool found;
        int32_t number;
    };
    const Case cases[] = {
        {"Screen " + digits, "Screen", true, INT32_MAX},
        {"Screen -" + digits, "Screen", true, INT32_MIN},
        {"Screen " + digits + "x", "Screen " + digits + "x", false, 77},
        {"Screen -", "Screen -", false, 77},
    };
    for (const Case& c : cases)
    {
        std::string base;
        int32_t number = 77;
        EXPECT_EQ(SplitTrailingNumber(c.name, base, number), c.found) << c.name.substr(0, 12);
        EXPECT_EQ(base, c.base) << c.name.substr(0, 12);
        EXPECT_EQ(number, c.number) << c.name.substr(0, 12);
    }
    std::vector<std::string> names = {"Screen " + digits};
    SetObjectNameSource(0, [&] { return names; });
    EXPECT_EQ(MakeUniqueObjectName("Screen", 0), "Screen 2147483648");
    SetObjectNameSource(0, nullptr);
}

// Siblings whose numbers are past 32 bits all read as the largest 32-bit number, so the count
// alone would hand out a name that a sibling already has.
TEST(ObjectHousekeeping, MakeUniqueObjectNameNeverRepeatsASiblingPastThirtyTwoBits)
{
    const std::string digits(200000, '7');
    struct Case
    {
        std::vector<std::string> siblings;
        std::string expected;
    };
    const Case cases[] = {
        {{"Screen 2147483647"}, "Screen 2147483648"},
        {{"Screen 2147483647", "Screen 2147483648"}, "Screen 2147483649"},
        {{"Screen 2147483648"}, "Screen 2147483649"},
        {{"Screen " + digits, "Screen 2147483648", "Screen 2147483649"}, "Screen 2147483650"},
        {{"Screen 99999999999", "Screen 2147483648"}, "Screen 2147483649"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> names = c.siblings;
        SetObjectNameSource(0, [&] { return names; });
        const std::string made = MakeUniqueObjectName("Screen", 0);
        EXPECT_EQ(made, c.expected) << c.siblings.back().substr(0, 20);
        EXPECT_EQ(std::count(names.begin(), names.end(), made), 0) << made;
        SetObjectNameSource(0, nullptr);
    }
}

TEST(ObjectHousekeeping, MakeUniqueObjectNameCountsPastTheHighestSibling)
{
    std::vector<std::string> names;
    SetObjectNameSource(0, [&] { return names; });
    EXPECT_EQ(MakeUniqueObjectName("Screen", 0), "Screen");
    names = {"Screen"};
    EXPECT_EQ(MakeUniqueObjectName("Screen", 0), "Screen 1");
    names = {"Screen 1", "Screen 4", "screen 9", "Projector 12"};
    EXPECT_EQ(MakeUniqueObjectName("Screen", 0), "Screen 5");
    EXPECT_EQ(MakeUniqueObjectName("Screen 2", 0), "Screen 5");
    // Kinds without a name list keep the name.
    EXPECT_EQ(MakeUniqueObjectName("Screen", 5), "Screen");
    SetObjectNameSource(0, nullptr);
    EXPECT_EQ(MakeUniqueObjectName("Screen", 0), "Screen");
}

TEST(ObjectHousekeeping, ConcatEllipsizedCutsAtThirtyTwo)
{
    EXPECT_EQ(ConcatEllipsized(std::string(25, 'a'), ".copy"), std::string(25, 'a') + ".copy");
    EXPECT_EQ(ConcatEllipsized(std::string(27, 'a'), ".copy"), std::string(27, 'a') + "....");
    EXPECT_EQ(ConcatEllipsized(std::string(27, 'a'), ".copy").size(), 31u);
    // A two-byte character across the cut is dropped whole, never split.
    std::string name = std::string(27, 'a') + "\xC3\xA9" + "bcdef";
    EXPECT_EQ(ConcatEllipsized(name, ""), std::string(27, 'a') + "...");
}

TEST(ObjectHousekeeping, BroadcastRunsListenersInStepOrder)
{
    std::vector<int> order;
    SetRemovalListener(RemovalStep::VideoOutputs, [&](const RemovalPayload&) { order.push_back(14); });
    SetRemovalListener(RemovalStep::OscController, [&](const RemovalPayload& p) {
        if (std::any_cast<int*>(&p)) order.push_back(0);
    });
    SetRemovalListener(RemovalStep::DmxController, [&](const RemovalPayload&) { order.push_back(3); });
    int object = 0;
    NotifyObjectRemoved(RemovalPayload(&object));
    EXPECT_EQ(order, (std::vector<int>{0, 3, 14}));
    for (int i = 0; i < static_cast<int>(RemovalStep::Count); ++i) SetRemovalListener(static_cast<RemovalStep>(i), nullptr);
}

TEST(ObjectHousekeeping, ClearSelectionsByBits)
{
    std::vector<int> cleared;
    for (int i = 0; i < 6; ++i) SetSelectionClearer(1u << i, [&cleared, i] { cleared.push_back(i); });
    ClearSelections(0);
    EXPECT_TRUE(cleared.empty());
    ClearSelections(0x3F);
    EXPECT_EQ(cleared, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    cleared.clear();
    ClearSelections(0x44);
    EXPECT_EQ(cleared, (std::vector<int>{2}));
    for (int i = 0; i < 6; ++i) SetSelectionClearer(1u << i, nullptr);
}

TEST(ObjectHousekeeping, ClipboardReachesTheSystemOnlyInRemoteSupport)
{
    std::string system;
    SetSystemClipboardHook([&](const std::string& t) { system = t; });
    SetClipboardText("{\"a\":1}");
    EXPECT_EQ(GetClipboardText(), "{\"a\":1}");
    EXPECT_TRUE(system.empty());
    SetRemoteSupportMode(true);
    SetClipboardText("second");
    EXPECT_EQ(system, "second");
    SetRemoteSupportMode(false);
    SetSystemClipboardHook(nullptr);
}

TEST(ObjectHousekeeping, VertexSnapIsStored)
{
    SetVertexSnap(true);
    bool stored = false;
    ASSERT_TRUE(ReadBoolPreference("VertexSnap", stored));
    EXPECT_TRUE(stored);
    SetVertexSnap(false);
}
}
