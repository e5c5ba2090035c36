// The device data log: its limit, pause, partial lines, filter and a writer thread racing the
// "Clear" button, in real Dear ImGui frames.
#include "devices/ScrollingLog.h"

#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Draws the log with its controls in a window at (0, 0) and gives the screen centres of the
// "Clear" and "Pause"/"Resume" buttons and of the filter field, which lead the window.
struct LogWindow
{
    HeadlessImGui ui;
    ImVec2 clear, toggle, filter;

    std::string Frame(ScrollingLog& log)
    {
        std::string drawn;
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 400));
            ImGui::Begin("Device log", nullptr, ImGuiWindowFlags_NoDecoration);
            const ImGuiStyle& style = ImGui::GetStyle();
            const ImVec2 start = ImGui::GetCursorScreenPos();
            const float h = ImGui::GetFrameHeight();
            auto width = [&](const char* label) { return ImGui::CalcTextSize(label).x + style.FramePadding.x * 2; };
            const float clearW = width("Clear");
            const float toggleW = width(log.Running ? "Pause" : "Resume");
            clear = ImVec2(start.x + clearW / 2, start.y + h / 2);
            toggle = ImVec2(start.x + clearW + style.ItemSpacing.x + toggleW / 2, start.y + h / 2);
            filter = ImVec2(toggle.x + toggleW / 2 + style.ItemSpacing.x + 20, start.y + h / 2);
            drawn = TextDrawnBy([&] { log.Draw(true); });
            ImGui::End();
        });
        return drawn;
    }
    void Click(ScrollingLog& log, ImVec2 at)
    {
        ui.Mouse(at, false);
        Frame(log);
        ui.Mouse(at, true);
        Frame(log);
        ui.Mouse(at, false);
        Frame(log);
    }
};

TEST(ScrollingLog, AnAppendPastTheLimitEmptiesTheLogFirst)
{
    struct Case
    {
        size_t held;
        bool kept;
    };
    for (const Case c : {Case{256, true}, Case{257, false}, Case{300, false}})
    {
        ScrollingLog log;
        log.AppendLine("%s\n", std::string(c.held - 1, 'a').c_str());
        log.AppendLine("new\n");
        std::string text;
        std::vector<int> starts;
        log.Snapshot(text, starts);
        if (c.kept)
        {
            EXPECT_EQ(text.size(), c.held + 4) << c.held;
            EXPECT_EQ(starts, (std::vector<int>{0, static_cast<int>(c.held), static_cast<int>(c.held) + 4}));
        }
        else
        {
            EXPECT_EQ(text, "new\n") << c.held;
            EXPECT_EQ(starts, (std::vector<int>{0, 4}));
        }
    }
}

TEST(ScrollingLog, ATextWithoutLineBreakJoinsTheNextAppend)
{
    ScrollingLog log;
    log.AppendLine("received \"%s\"", "/a");
    log.AppendLine(" from %s:%d\n", "127.0.0.1", 9000);
    log.AppendLine("two\nthree\n");
    std::string text;
    std::vector<int> starts;
    log.Snapshot(text, starts);
    EXPECT_EQ(text, "received \"/a\" from 127.0.0.1:9000\ntwo\nthree\n");
    EXPECT_EQ(starts, (std::vector<int>{0, 34, 38, 44}));
}

TEST(ScrollingLog, PauseKeepsTheTextAndResumeShowsItUnchanged)
{
    LogWindow window;
    ScrollingLog log;
    log.AppendLine("first\n");
    EXPECT_NE(window.Frame(log).find("first"), std::string::npos);

    window.Click(log, window.toggle);
    ASSERT_FALSE(log.Running);
    log.AppendLine("while paused\n");
    EXPECT_EQ(log.Text(), "first\n");

    window.Click(log, window.toggle);
    ASSERT_TRUE(log.Running);
    const std::string drawn = window.Frame(log);
    EXPECT_NE(drawn.find("first"), std::string::npos);
    EXPECT_EQ(drawn.find("while paused"), std::string::npos);

    window.Click(log, window.clear);
    EXPECT_EQ(log.Text(), "");
}

TEST(ScrollingLog, TheFilterShowsOnlyTheLinesThatPass)
{
    LogWindow window;
    ScrollingLog log;
    log.AppendLine("alpha\nbeta\ngamma\n");
    window.Frame(log);
    window.Click(log, window.filter);
    ImGui::GetIO().AddInputCharacter('e');
    window.Frame(log);
    ImGui::GetIO().AddInputCharacter('t');
    const std::string drawn = window.Frame(log);
    EXPECT_NE(drawn.find("beta"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("alpha"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("gamma"), std::string::npos) << drawn;
}

TEST(ScrollingLog, ClearingWhileAThreadAppendsKeepsEveryLineStartInsideTheText)
{
    ScrollingLog log;
    log.Limit = 4096;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) log.AppendLine("line %d\n", i);
    });
    for (int i = 0; i < 2000; ++i)
    {
        if (i % 3 == 0) log.Clear();
        std::string text;
        std::vector<int> starts;
        log.Snapshot(text, starts);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.front(), 0);
        for (int start : starts) ASSERT_LE(start, static_cast<int>(text.size()));
    }
    stop = true;
    writer.join();
}
}  // namespace

namespace
{
// The log's child window of the last frame (its scroll position and range).
const ImGuiWindow* LogChild()
{
    for (const ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("scrolling_log") != std::string::npos) return w;
    return nullptr;
}
}  // namespace

TEST(ScrollingLog, NewLinesStayInViewUnlessTheUserScrolledUp)
{
    // The child is 196 px high; a hundred lines are far more than it shows.
    struct Case
    {
        bool scrolledUp;
        bool atBottomAfter;
    };
    for (const Case c : {Case{false, true}, Case{true, false}})
    {
        LogWindow window;
        ScrollingLog log;
        log.Limit = 1 << 20;
        for (int i = 0; i < 100; ++i) log.AppendLine("line %d\n", i);
        for (int f = 0; f < 4; ++f) window.Frame(log);
        const ImGuiWindow* child = LogChild();
        ASSERT_NE(child, nullptr);
        ASSERT_GT(child->ScrollMax.y, 0.0f);
        ASSERT_EQ(child->Scroll.y, child->ScrollMax.y);
        float readingAt = child->Scroll.y;
        if (c.scrolledUp)
        {
            // The wheel over the log, as an operator reading back.
            window.ui.Mouse(ImVec2(300, 200), false);
            ImGui::GetIO().MouseWheel = 5.0f;
            for (int f = 0; f < 3; ++f) window.Frame(log);
            ASSERT_LT(child->Scroll.y, child->ScrollMax.y);
            readingAt = child->Scroll.y;
        }
        const float maxBefore = child->ScrollMax.y;
        for (int i = 100; i < 110; ++i) log.AppendLine("line %d\n", i);
        for (int f = 0; f < 3; ++f) window.Frame(log);
        ASSERT_GT(child->ScrollMax.y, maxBefore);
        if (c.atBottomAfter)
            EXPECT_EQ(child->Scroll.y, child->ScrollMax.y);
        else
            EXPECT_EQ(child->Scroll.y, readingAt);
    }
}
