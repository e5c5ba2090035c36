// The .aqa recording text as both sides read and write it, the key translation table, the QA
// commands' JSON form and the absolute pointer-move record of the replay.
#include "platform_app/InputInjector.h"
#include "app/qa/AqaFormat.h"
#include "app/qa/QATestRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(AqaFormat, ReadsHeaderCommentsAndEveryEventType)
{
    const std::string text =
        "#Create a box\r\n#Ann Lee\r\n#Core\r\n#Adds one box\r\n#/shows/a.vx\r\n#Time: 2024-05-01 14:03:22\r\n"
        "0.01600|3|10|20\r\n"
        "0.50000|0|100|200|0\r\n"
        "0.60000|1|100|200|1\r\n"
        "\r\n"
        "0.70000|2|5|6|-1.00000\r\n"
        "0.80000|4|258\r\n"
        "0.90000|5|97\r\n"
        "1.00000|9|1|2\r\n"
        "#Time: 2024-05-01 14:03:25\r\n";
    const AqaRecording r = ParseAqaText(text);
    ASSERT_TRUE(r.name && r.author && r.category && r.description);
    EXPECT_EQ(*r.name, "Create a box");
    EXPECT_EQ(*r.author, "Ann Lee");
    EXPECT_EQ(*r.category, "Core");
    EXPECT_EQ(*r.description, "Adds one box");
    ASSERT_EQ(r.events.size(), 7u);
    EXPECT_EQ(r.skippedLines, 0);
    struct Want
    {
        float time;
        int type;
        double x, y;
        int button;
        double increment;
        int key;
    };
    const Want want[] = {
        {0.016f, 3, 10, 20, 0, 0, 0},   {0.5f, 0, 100, 200, 0, 0, 0}, {0.6f, 1, 100, 200, 1, 0, 0},
        {0.7f, 2, 5, 6, 0, -1.0, 0},    {0.8f, 4, 0, 0, 0, 0, 258},   {0.9f, 5, 0, 0, 0, 0, 97},
        {1.0f, 9, 0, 0, 0, 0, 0},  // an unknown type keeps only time and type
    };
    for (size_t i = 0; i < r.events.size(); ++i)
    {
        const AqaEventLine& e = r.events[i];
        EXPECT_FLOAT_EQ(e.time, want[i].time) << i;
        EXPECT_EQ(e.type, want[i].type) << i;
        EXPECT_EQ(e.x, want[i].x) << i;
        EXPECT_EQ(e.y, want[i].y) << i;
        EXPECT_EQ(e.button, want[i].button) << i;
        EXPECT_EQ(e.increment, want[i].increment) << i;
        EXPECT_EQ(e.keyCode, want[i].key) << i;
    }
}

// Outside input: short files, truncated lines, noise; each gives what it holds and no more.
TEST(AqaFormat, BadInputGivesWhatItHolds)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool hasName, hasAuthor, hasCategory;
        size_t events;
        int skipped;
    };
    const Case cases[] = {
        {"two lines: name and author only", "#N\n#A\n", true, true, false, 0, 0},
        {"empty", "", false, false, false, 0, 0},
        {"a header line without #", "Name\n#A\n#C\n", false, true, true, 0, 1},
        {"truncated event: missing fields read as 0", "#N\n#A\n#C\n#D\n1.5|0|12", true, true, true, 1, 0},
        {"lenient numbers", "#N\n#A\n#C\n#D\n1.5abc|4x|97zz\n", true, true, true, 1, 0},
        {"noise without a bar", "#N\n#A\n#C\n#D\n\x01\x02garbage\nmore\n", true, true, true, 0, 2},
        {"bars only", "#N\n#A\n#C\n#D\n||||||\n", true, true, true, 1, 0},
        {"no line end at all", "#N", true, false, false, 0, 0},
        {"huge number", "#N\n#A\n#C\n#D\n1e999|99999999999999|1\n", true, true, true, 1, 0},
    };
    for (const Case& c : cases)
    {
        const AqaRecording r = ParseAqaText(c.text.data(), c.text.size());
        EXPECT_EQ(r.name.has_value(), c.hasName) << c.what;
        EXPECT_EQ(r.author.has_value(), c.hasAuthor) << c.what;
        EXPECT_EQ(r.category.has_value(), c.hasCategory) << c.what;
        EXPECT_EQ(r.events.size(), c.events) << c.what;
        EXPECT_EQ(r.skippedLines, c.skipped) << c.what;
    }
    const AqaRecording truncated = ParseAqaText(std::string("#N\n#A\n#C\n#D\n1.5|0|12"));
    ASSERT_EQ(truncated.events.size(), 1u);
    EXPECT_EQ(truncated.events[0].x, 12);
    EXPECT_EQ(truncated.events[0].y, 0);
    const AqaRecording lenient = ParseAqaText(std::string("#N\n#A\n#C\n#D\n1.5abc|4x|97zz\n"));
    ASSERT_EQ(lenient.events.size(), 1u);
    EXPECT_EQ(lenient.events[0].type, 4);
    EXPECT_EQ(lenient.events[0].keyCode, 97);
    EXPECT_EQ(ParseAqaText(nullptr, 5).events.size(), 0u);
}

// What the recorder writes reads back as the same events.
TEST(AqaFormat, WrittenLinesReadBack)
{
    EXPECT_EQ(FormatAqaNumber(12.345), "12.34500");
    EXPECT_EQ(FormatAqaNumber(-1.0), "-1.00000");
    // Whole milliseconds, truncated: 12.3456789 s is written 12.34500.
    EXPECT_EQ(FormatAqaNumber(AqaTimeFromNanoseconds(12'345'678'900)), "12.34500");
    EXPECT_EQ(FormatAqaMouseLine(0.5f, AqaEvent_MouseDown, 10, -4, 2), "0.50000|0|10|-4|2");
    EXPECT_EQ(FormatAqaWheelLine(0.25f, 1, 2, -1.0f), "0.25000|2|1|2|-1.00000");
    EXPECT_EQ(FormatAqaPointerLine(1.0f, 3, 4), "1.00000|3|3|4");
    EXPECT_EQ(FormatAqaKeyLine(2.0f, AqaEvent_KeyUp, 258), "2.00000|5|258");
    // A multi-line description stays on its header line.
    const std::string header = FormatAqaHeader("N", "A", "", "two\nlines", "/p/s.vx");
    EXPECT_EQ(header, "#N\n#A\n#\n#two lines\n#/p/s.vx\n");
    const AqaRecording r = ParseAqaText(header + FormatAqaTimeLine() + "\n" + FormatAqaKeyLine(2.0f, 4, 97) + "\n");
    ASSERT_TRUE(r.description.has_value());
    EXPECT_EQ(*r.description, "two lines");
    EXPECT_EQ(*r.category, "");
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].keyCode, 97);
}

TEST(AqaFormat, KeyTranslationTable)
{
    const int pairs[][2] = {
        {8, 8},    {13, 13},   {27, 27},   {32, 32},   {48, 48},   {57, 57},   {43, 187},  {47, 191},
        {97, 65},  {122, 90},  {256, 96},  {265, 105}, {282, 112}, {296, 126}, {33, 49},   {39, 222},
        {127, 46}, {271, 13},  {273, 38},  {276, 37},  {304, 160}, {306, 162}, {322, 0},   {64, 0},
        // codes the table does not hold
        {1, 0},    {65, 0},    {323, 0},   {-5, 0},    {100000, 0},
    };
    for (const auto& p : pairs) EXPECT_EQ(MapKeyCodeToVirtualKey(p[0]), p[1]) << p[0];
    // Back from a virtual key: the main Enter, not the keypad's; the lower-case letter.
    EXPECT_EQ(MapVirtualKeyToKeyCode(13), 13);
    EXPECT_EQ(MapVirtualKeyToKeyCode(65), 97);
    EXPECT_EQ(MapVirtualKeyToKeyCode(98), 258);
    EXPECT_EQ(MapVirtualKeyToKeyCode(0), 0);
    EXPECT_EQ(MapVirtualKeyToKeyCode(250), 0);
}

TEST(AqaFormat, QaCommandJsonIsOneLineInTheHarnessForm)
{
    std::string out;
    EXPECT_TRUE(BuildQaCommandJson(out, 3, -1));
    EXPECT_EQ(out, "{\"Command\": 3,\"Args\": -1}");
    EXPECT_EQ(QaSingleLineJson("{\"a\":[1,2,{\"b\":\"x,y: [z]\"}],\"c\":\"q\\\"]:,\"}"),
              "{\"a\": [1, 2, {\"b\": \"x,y: [z]\"}],\"c\": \"q\\\"]:,\"}");
}

TEST(AqaFormat, AbsolutePointerMoveRecord)
{
    const vxapp::DesktopRect desktop{0, 0, 1920, 1080};
    const vxapp::InputRecord origin = vxapp::MakeAbsoluteMouseMove(0, 0, desktop);
    EXPECT_EQ(origin.type, vxapp::InputRecord_Mouse);
    EXPECT_EQ(origin.flags, 0xC001u);
    EXPECT_EQ(origin.dx, 0);
    EXPECT_EQ(origin.dy, 0);
    EXPECT_EQ(origin.mouseData, 0);
    const vxapp::InputRecord corner = vxapp::MakeAbsoluteMouseMove(1919, 1079, desktop);
    EXPECT_EQ(corner.dx, 65535);
    EXPECT_EQ(corner.dy, 65535);
    // A desktop whose left display lies left of the origin.
    const vxapp::DesktopRect wide{-1920, 0, 3840, 1080};
    EXPECT_EQ(vxapp::MakeAbsoluteMouseMove(-1920, 0, wide).dx, 0);
    // Every pixel survives the trip to the normalised form and back.
    for (const vxapp::DesktopRect& d : {desktop, wide})
        for (int x = d.left; x < d.left + d.width; x += 7)
        {
            const vxapp::InputRecord r = vxapp::MakeAbsoluteMouseMove(x, 540, d);
            int bx = 0, by = 0;
            vxapp::AbsoluteToDesktop(r.dx, r.dy, d, bx, by);
            ASSERT_EQ(bx, x);
            ASSERT_EQ(by, 540);
        }
}

// A recording is a file anyone may edit, and its points are held only at the integer range: one
// far beyond the desktop still moves the pointer towards its own side, held at that range too.
TEST(AqaFormat, APointFarBeyondTheDesktopKeepsItsSide)
{
    struct Case
    {
        vxapp::DesktopRect desktop;
        int x, y;
        bool rightOfDesktop, belowDesktop;
    };
    const Case cases[] = {
        {{-1920, 0, 3840, 1080}, INT32_MAX, INT32_MIN, true, false},
        {{1920, 1080, 1920, 1080}, INT32_MIN, INT32_MAX, false, true},
        {{-1920, -1080, 3840, 2160}, INT32_MAX, INT32_MAX, true, true},
        {{0, 0, 1920, 1080}, 1000000000, -1000000000, true, false},
    };
    for (const Case& c : cases)
    {
        const vxapp::InputRecord r = vxapp::MakeAbsoluteMouseMove(c.x, c.y, c.desktop);
        if (c.rightOfDesktop)
            EXPECT_GT(r.dx, 65535) << c.x;
        else
            EXPECT_LT(r.dx, 0) << c.x;
        if (c.belowDesktop)
            EXPECT_GT(r.dy, 65535) << c.y;
        else
            EXPECT_LT(r.dy, 0) << c.y;
    }
}

// The replay's events: re-based on the window, keys translated, out-of-range values held.
TEST(AqaFormat, RecordingsReadAsReplayEvents)
{
    const AqaRecording r = ParseAqaText(std::string("#N\n#A\n#C\n#D\n"
                                                    "0.1|0|10.7|20.2|1\n"
                                                    "0.2|2|-5|6|-1.00000\n"
                                                    "0.3|3|1e300|-1e300\n"
                                                    "0.4|4|271\n"
                                                    "0.5|5|999999\n"));
    const std::list<ReplayEvent> events = ReplayEventsOf(r, 100, 50);
    ASSERT_EQ(events.size(), 5u);
    auto it = events.begin();
    EXPECT_EQ(it->type, 0);
    EXPECT_EQ(it->x, 110);
    EXPECT_EQ(it->y, 70);
    EXPECT_EQ(it->button, 1);
    ++it;
    EXPECT_EQ(it->x, 95);
    EXPECT_FLOAT_EQ(it->wheelDelta, -1.0f);
    ++it;
    EXPECT_EQ(it->x, 2147483647);
    EXPECT_EQ(it->y, -2147483647 - 1);
    ++it;
    EXPECT_EQ(it->keyCode, 271);
    EXPECT_EQ(it->virtualKey, 13);
    ++it;
    EXPECT_EQ(it->virtualKey, 0) << "a code the table does not hold translates to 0";

    // Times and wheel steps beyond a float stay finite; one that is not a number stays so (the
    // replay drops its event).
    const std::list<ReplayEvent> far = ReplayEventsOf(ParseAqaText(std::string("1e300|2|0|0|-1e300\nnan|3|0|0\n")), 0, 0);
    ASSERT_EQ(far.size(), 2u);
    EXPECT_TRUE(std::isfinite(far.front().time));
    EXPECT_GT(far.front().time, 1e38f);
    EXPECT_TRUE(std::isfinite(far.front().wheelDelta));
    EXPECT_TRUE(std::isnan(far.back().time));
}
