// The front panel's two status documents: the overview of this machine, its project and its
// timelines, and the hardware figures, as exact one-line JSON texts.
#include "core/util/LcdStatusPages.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace
{
// The base facts that the tests start from, each changing only the fields it is about. The groups
// and the cluster fields keep their defaults, and with those the page shows the machine as
// Primary.
LcdOverviewFacts Machine()
{
    LcdOverviewFacts f;
    f.hasLocalMachine = true;
    f.machineName = "stage-left";
    f.dataAddress = "10.0.0.7";
    f.colour = {1.0f, 0.5f, 0.0f};
    f.projectName = "Show";
    return f;
}

// EXPECT_TRUE does not end the test, so a refused write hands back an empty text and the caller's
// own comparison fails as well.
std::string Overview(const LcdOverviewFacts& f)
{
    std::string text;
    EXPECT_TRUE(WriteLcdOverviewPage(f, text));
    return text;
}
}  // namespace

TEST(LcdStatusPages, OverviewTextWithTimelinesListedFromTheLastGroupsLastTimeline)
{
    LcdOverviewFacts f = Machine();
    // The outer braces are groups, the inner ones timelines: name, playback, own synced flag, then
    // hours, minutes and seconds, so 1, 2, 3 reads "01:02:03". Both levels are listed backwards:
    // Encore from the last group, then Main before Intro.
    f.groups = {{{"Intro", 1, false, 1, 2, 3}, {"Main", 0, true, 0, 0, 9}}, {{"Encore", 2, false, 10, 0, 0}}};
    // The whole text is compared, which also pins the spacing: a bare comma between an object's
    // members, but a comma and a space between array elements. The colour's 0.5 gives 127.5 of
    // 255, cut to 127, hence 7f.
    EXPECT_EQ(Overview(f),
              "{\"Source\": \"Overview\",\"Data\": {\"Name\": \"stage-left\",\"IP\": \"10.0.0.7\",\"Color\": \"#ff7f00\","
              "\"Project\": \"Show\",\"Primary\": true,\"Timelines\": ["
              "{\"Name\": \"Encore\",\"Playback\": 2,\"Synced\": false,\"Timestamp\": \"10:00:00\"}, "
              "{\"Name\": \"Main\",\"Playback\": 0,\"Synced\": true,\"Timestamp\": \"00:00:09\"}, "
              "{\"Name\": \"Intro\",\"Playback\": 1,\"Synced\": false,\"Timestamp\": \"01:02:03\"}]}}");
}

// A colour read from a project file or a peer can hold anything a float can: each component
// is kept to 0..1 before it becomes two hex digits, so a huge red is full red, not black.
TEST(LcdStatusPages, ColourComponentsOutsideTheirRangeAreKeptToIt)
{
    // Keeping to the range needs an answer for NaN too, which compares false with both ends: it is
    // expected as 00. In the table 0.25 gives 63.75, cut to 3f.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        std::array<float, 3> colour;
        const char* text;
    } cases[] = {
        {{1.0f, 0.5f, 0.0f}, "#ff7f00"},
        {{2.0f, -1.0f, 0.25f}, "#ff003f"},
        {{1e10f, -1e10f, 0.0f}, "#ff0000"},
        {{inf, -inf, 1.0f}, "#ff00ff"},
        {{nan, 1.0f, nan}, "#00ff00"},
    };
    for (const auto& c : cases)
    {
        LcdOverviewFacts f = Machine();
        f.colour = {c.colour[0], c.colour[1], c.colour[2]};
        const std::string text = Overview(f);
        EXPECT_NE(text.find(std::string("\"Color\": \"") + c.text + "\""), std::string::npos)
            << c.colour[0] << " " << c.colour[1] << " " << c.colour[2] << ": " << text;
    }
}

TEST(LcdStatusPages, NoMachineEntryLeavesTheTextAlone)
{
    // A refused write must leave the caller's string as it was, so the text starts with a value
    // that would show a clearing or a partial write.
    std::string text = "before";
    EXPECT_FALSE(WriteLcdOverviewPage(LcdOverviewFacts{}, text));
    EXPECT_EQ(text, "before");
}

TEST(LcdStatusPages, ProjectNamesAreShortenedAtCharacterBoundaries)
{
    // The limit is 16 bytes, not characters, and the three dots come on top of it. Sixteen bytes
    // stay whole; a seventeenth brings the cut. In the two-byte case 15 bytes precede the
    // character, which would end on byte 17, so the cut falls back to 15.
    struct Case
    {
        const char* name;
        const char* shown;
    } cases[] = {
        {"", "Untitled"},
        {"0123456789abcdef", "0123456789abcdef"},
        {"0123456789abcdefg", "0123456789abcdef..."},
        // A two-byte character across the 16th byte is left out whole, not split.
        {"0123456789abcde\xc3\xa9xyz", "0123456789abcde..."},
        // A three-byte character ending on byte 16 stays.
        {"0123456789abc\xe2\x82\xacxyz", "0123456789abc\xe2\x82\xac..."},
        {"0123456789ab\xf0\x9f\x8e\xb5\xf0\x9f\x8e\xb5", "0123456789ab\xf0\x9f\x8e\xb5..."},
    };
    for (const Case& c : cases)
    {
        LcdOverviewFacts f = Machine();
        f.projectName = c.name;
        // The same name goes in as a timeline's, since both are shortened by the same rule.
        f.groups = {{{c.name, 0, false, 0, 0, 0}}};
        const std::string text = Overview(f);
        EXPECT_NE(text.find(std::string("\"Project\": \"") + c.shown + "\""), std::string::npos) << c.name << "\n" << text;
        // "Untitled" is checked for the project only; an empty timeline name is not looked at.
        if (*c.name)
        {
            EXPECT_NE(text.find(std::string("{\"Name\": \"") + c.shown + "\""), std::string::npos) << text;
        }
    }
}

TEST(LcdStatusPages, PrimaryAndSyncedFollowTheClusterAndTheSession)
{
    struct Case
    {
        bool clusterEnabled;
        int role;
        bool session;
        bool ownSynced;
        bool primary;
        bool synced;
    } cases[] = {
        {false, 1, false, false, true, false},  // a disabled cluster: Primary whatever the role
        {true, 0, true, false, true, false},    // the Primary shows its own flag
        {true, 1, false, true, false, true},
        {true, 1, true, false, false, true},    // a Secondary in a session: synced
        {false, 2, true, false, true, true},    // the role, not the cluster, decides "Synced"
    };
    for (const Case& c : cases)
    {
        LcdOverviewFacts f = Machine();
        f.clusterEnabled = c.clusterEnabled;
        f.localRole = c.role;
        f.syncSessionActive = c.session;
        // A single timeline, so the one "Synced" in the text is the one being checked. The rows
        // expect it true when the timeline's own flag is set, or when the role is not 0 and a
        // session is active.
        f.groups = {{{"T", 1, c.ownSynced, 0, 0, 0}}};
        const std::string text = Overview(f);
        EXPECT_NE(text.find(std::string("\"Primary\": ") + (c.primary ? "true" : "false")), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("\"Synced\": ") + (c.synced ? "true" : "false")), std::string::npos) << text;
    }
}

TEST(LcdStatusPages, NamesAreEscapedAndAnEmptyProjectHasNoTimelines)
{
    LcdOverviewFacts f = Machine();
    // The quote and the backslash must each gain a backslash in the JSON text.
    f.machineName = "a\"b\\c";
    const std::string text = Overview(f);
    EXPECT_NE(text.find("\"Name\": \"a\\\"b\\\\c\""), std::string::npos) << text;
    // The closing braces are part of the search, so the empty list has to be the last member of
    // the page.
    EXPECT_NE(text.find("\"Timelines\": []}}"), std::string::npos) << text;
}

TEST(LcdStatusPages, HardwarePageSkipsUnmeasuredSamples)
{
    // A sample is temperature, load and memory, in that order. Those left out all have a load of
    // -1, while a missing temperature alone is written as -1. A list with nothing left loses its
    // key. Of the RAM samples only the first measured one appears, without a temperature: 55 is
    // written, 60 is not.
    struct Case
    {
        std::vector<LcdSample> cpus, gpus, ram;
        const char* text;
    } cases[] = {
        {{}, {}, {}, "{\"Source\": \"Hardware\",\"Data\": {}}"},
        {{{-1, -1, 8}}, {{0, -1, 0}}, {{0, -1, 0}}, "{\"Source\": \"Hardware\",\"Data\": {}}"},
        {{{-1, 37, 8}, {-1, -1, 0}},
         {{64, 12, 8}, {70, 90, 24}},
         {{0, -1, 0}, {0, 55, 32000}, {0, 60, 16000}},
         "{\"Source\": \"Hardware\",\"Data\": {\"CPUs\": [{\"Temp\": -1,\"Load\": 37,\"Vram\": 8}],"
         "\"GPUs\": [{\"Temp\": 64,\"Load\": 12,\"Vram\": 8}, {\"Temp\": 70,\"Load\": 90,\"Vram\": 24}],"
         "\"RAM\": [{\"Load\": 55,\"Vram\": 32000}]}}"},
    };
    for (const Case& c : cases)
    {
        std::string text;
        EXPECT_TRUE(WriteLcdHardwarePage(c.cpus, c.gpus, c.ram, text));
        EXPECT_EQ(text, c.text);
    }
}

TEST(LcdStatusPages, ProcessWideWritersUseTheirSources)
{
    // The sources are shared by the whole process, so they are put back at the end. The checks
    // between are EXPECTs because a failing ASSERT would return before that and leave this test's
    // sources to later ones.
    LcdPageSources saved = GetLcdPageSources();
    GetLcdPageSources() = LcdPageSources{};
    std::string text = "kept";
    EXPECT_FALSE(WriteLcdOverviewPage(text));
    EXPECT_EQ(text, "kept");
    // With no sources the hardware page still succeeds, with empty data, and replaces the old text
    // rather than adding to it; the overview above is refused instead.
    EXPECT_TRUE(WriteLcdHardwarePage(text));
    EXPECT_EQ(text, "{\"Source\": \"Hardware\",\"Data\": {}}");
    GetLcdPageSources().overview = [](LcdOverviewFacts& f) {
        f = Machine();
        return true;
    };
    EXPECT_TRUE(WriteLcdOverviewPage(text));
    EXPECT_NE(text.find("\"stage-left\""), std::string::npos);
    GetLcdPageSources() = saved;
}
