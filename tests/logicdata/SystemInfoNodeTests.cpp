// Time and date nodes on an injected calendar clock, read in the time zones the tests set, and
// the harmless answers of the shell-fed nodes while nothing feeds them.
#include "logic/LogicTestKit.h"

#include "core/util/Timecode.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "logicdata/LogicAppLinks.h"
#include "logicdata/SystemInfoNodes.h"
#include "platform_app/Clock.h"

#include <cstdlib>
#include <ctime>

namespace
{
class SystemInfoNodesTest : public logictest::LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        const char* tz = std::getenv("TZ");
        hadTz = tz != nullptr;
        if (tz) savedTz = tz;
        savedRate = GetProjectTimecodeRate();
        vxapp::SetWallClock(&wall);
    }
    void TearDown() override
    {
        vxapp::SetWallClock(nullptr);
        SetProjectTimecodeRate(savedRate);
        if (hadTz)
            setenv("TZ", savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        LogicNodesTest::TearDown();
    }
    static void SetZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    static int32_t IntOut(VLayerNode* node, size_t i) { return static_cast<VIntegerOutput*>(node->outputs.at(i))->value; }
    static void Run(VLayerNode* node)
    {
        node->ranThisFrame = false;
        node->Execute(nullptr);
    }

    vxapp::FixedWallClock wall;
    std::string savedTz;
    bool hadTz = false;
    float savedRate = 25.0f;
};

// 2025-03-14 13:05:09.500 UTC, a Friday.
constexpr int64_t kFridayAfternoonUtcMs = 1741957509500;

TEST_F(SystemInfoNodesTest, SystemTimeIsLocalTimeWithFramesAtTheProjectRate)
{
    VLayerNode* node = Make(kGetSystemTimeNodeType);
    ASSERT_TRUE(NodeCatalogueEntryOffered(*FindNodeCatalogueEntry(kGetSystemTimeNodeType), 1));
    wall.Set(kFridayAfternoonUtcMs);
    struct Case
    {
        const char* zone;
        float rate;
        timecodeHMSF expected;
    } cases[] = {
        {"CET-1", 25.0f, {14, 5, 9, 12}},       // the worked example: 14:05:09.500 at 25 fps
        {"UTC0", 25.0f, {13, 5, 9, 12}},
        {"<+0530>-5:30", 30.0f, {18, 35, 9, 15}},
        {"EST5", 29.97f, {8, 5, 9, 14}},       // 29.97 x 0.5 = 14.985, truncated
    };
    for (const Case& c : cases)
    {
        SetZone(c.zone);
        SetProjectTimecodeRate(c.rate);
        Run(node);
        const auto* out = static_cast<VXTimeCodeOutput*>(node->outputs.at(0));
        EXPECT_EQ(out->value, c.expected) << c.zone;
        EXPECT_FALSE(out->negative);
    }
}

TEST_F(SystemInfoNodesTest, SystemDateFollowsTheZoneAcrossMidnight)
{
    VLayerNode* node = Make(kGetSystemDateNodeType);
    ASSERT_EQ(node->outputs.size(), 4u);
    // 2024-12-31 23:30:00 UTC (Tuesday): still Tuesday in London, Wednesday New Year in Tokyo,
    // and a negative time before 1970 reads as a plain date.
    struct Case
    {
        int64_t ms;
        const char* zone;
        int32_t year, month, day, weekday;
    } cases[] = {
        {1735687800000, "UTC0", 2024, 12, 31, 2},
        {1735687800000, "JST-9", 2025, 1, 1, 3},
        {-86400000, "UTC0", 1969, 12, 31, 3},
    };
    for (const Case& c : cases)
    {
        wall.Set(c.ms);
        SetZone(c.zone);
        Run(node);
        EXPECT_EQ(IntOut(node, 0), c.year) << c.zone;
        EXPECT_EQ(IntOut(node, 1), c.month) << c.zone;
        EXPECT_EQ(IntOut(node, 2), c.day) << c.zone;
        EXPECT_EQ(IntOut(node, 3), c.weekday) << c.zone;
    }
}

TEST_F(SystemInfoNodesTest, LaunchArgumentIsLookedUpOnlyWhenTheKeyChanges)
{
    std::vector<std::pair<std::string, std::string>> arguments = {{"-venue", "HallA"}, {"-venue", "HallB"}};
    GetLogicAppLinks().launchArguments = [&arguments] { return arguments; };
    VLayerNode* node = Make(kGetLaunchArgumentNodeType);
    auto* key = static_cast<VStringInput*>(node->inputs[0]);
    auto value = [&] {
        Run(node);
        return static_cast<VStringOutput*>(node->outputs[0])->value;
    };
    key->value.SetSilently("-venue");
    EXPECT_EQ(value(), "HallA");  // the first pair wins
    arguments = {{"-venue", "Arena"}};
    EXPECT_EQ(value(), "HallA");  // same key: kept
    key->value.SetSilently("venue");
    EXPECT_EQ(value(), "");       // byte comparison: the dash matters
    key->value.SetSilently("-venue");
    EXPECT_EQ(value(), "Arena");
    GetLogicAppLinks().launchArguments = nullptr;
}

TEST_F(SystemInfoNodesTest, ShellFedNodesAnswerEmptyWhileNothingFeedsThem)
{
    VLayerNode* argument = Make(kGetLaunchArgumentNodeType);
    static_cast<VStringInput*>(argument->inputs[0])->value.SetSilently("-venue");
    Run(argument);
    EXPECT_EQ(static_cast<VStringOutput*>(argument->outputs[0])->value, "");
    VLayerNode* performance = Make(kGetPerformanceNodeType);
    Run(performance);
    EXPECT_EQ(IntOut(performance, 0), 0);
}
} // namespace
