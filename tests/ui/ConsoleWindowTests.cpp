// Console entries, the debugger view and the statistics overlay in real frames.
#include "UiTestKit.h"

#include "ui/ConsoleWindow.h"
#include "ui/DebuggerLog.h"
#include "ui/StatsOverlay.h"

namespace
{
using ConsoleWindowTest = UiFrameTest;

TEST_F(ConsoleWindowTest, KeepsThreeHundredAndDropsExpired)
{
    ConsoleWindow console;
    int64_t now = 1000;
    console.clock = [&] { return now; };
    for (int i = 0; i < 301; ++i) console.AddLine("line " + std::to_string(i), ImVec4(1, 1, 1, 1), 10.0f);
    EXPECT_EQ(console.Entries().size(), 300u);
    EXPECT_EQ(console.Entries().front().text, "line 1");
    console.AddLine("%d gone", ImVec4(1, 0, 0, 1), 0.0f);
    now += 1;
    Frame([&] { console.Draw(); });
    EXPECT_EQ(console.Entries().size(), 299u);
    EXPECT_EQ(console.Entries().back().text, "line 300");
}

TEST_F(ConsoleWindowTest, DebuggerFilterAndClear)
{
    DebuggerLogRecord record;
    record.Append("alpha\nbeta\ngamma\n");
    EXPECT_EQ(record.lineStarts.size(), 4u);
    std::snprintf(record.filter.InputBuf, sizeof(record.filter.InputBuf), "beta");
    record.filter.Build();
    Frame([&] { DrawDebuggerWindow(record); });
    record.Clear();
    EXPECT_EQ(record.buffer.size(), 0);
    EXPECT_EQ(record.lineStarts, std::vector<int>{0});
}

TEST_F(ConsoleWindowTest, OverlaySeparatorsAndConsumedLines)
{
    CreateStatsOverlayContext(ImGui::GetIO().Fonts);
    ImGuiContext* editor = ImGui::GetCurrentContext();
    struct Case
    {
        std::vector<std::string> lines;
        int separators;
    } cases[] = {{{"one %d"}, 0}, {{"a", "b", "c"}, 2}};
    for (Case& c : cases)
    {
        EXPECT_EQ(DrawStatsOverlay(640, 360, 10, 10, c.lines), c.separators);
        EXPECT_TRUE(c.lines.empty());
        EXPECT_EQ(ImGui::GetCurrentContext(), editor);
    }
    DestroyStatsOverlayContext();
}
}  // namespace
