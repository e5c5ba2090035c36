// Console entries, the debugger view and the statistics overlay in real frames.
#include "UiTestKit.h"

#include "ui/ConsoleWindow.h"
#include "core/util/Logger.h"
#include "core/util/LogMessage.h"
#include "core/util/UniqueId.h"
#include "support/TestFolders.h"
#include "ui/DebuggerLog.h"
#include "ui/StatsOverlay.h"
#include "ui/UiRegistration.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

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

// Each console scopes its contents by its own unique id, held while it lives.
TEST_F(ConsoleWindowTest, EachConsoleHoldsItsOwnUniqueId)
{
    std::string first;
    {
        ConsoleWindow a, b;
        EXPECT_EQ(a.id.size(), 16u);
        EXPECT_NE(a.id, b.id);
        EXPECT_TRUE(IsUniqueIdInUse(a.id.c_str()));
        first = a.id;
    }
    EXPECT_FALSE(IsUniqueIdInUse(first.c_str()));
}

// A node may pass any float as the duration: one longer than any clock holds stays, one that
// is not a number or lies before now goes at the next draw, and an ordinary one lasts its
// whole milliseconds.
TEST_F(ConsoleWindowTest, DurationsOfEveryFloatExpireWhereTheyShould)
{
    ConsoleWindow console;
    int64_t now = 5'000'000'000;
    console.clock = [&] { return now; };
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* text;
        float seconds;
    } cases[] = {
        {"forever", inf}, {"huge", 1e30f}, {"max", std::numeric_limits<float>::max()},
        {"nan", std::nanf("")}, {"minus forever", -inf}, {"minus huge", -1e30f},
    };
    for (const auto& c : cases) console.AddLine(c.text, ImVec4(1, 1, 1, 1), c.seconds);
    console.AddLine("two seconds", ImVec4(1, 1, 1, 1), 2.0009f);
    auto texts = [&] {
        std::vector<std::string> out;
        for (const ConsoleEntry& e : console.Entries()) out.push_back(e.text);
        return out;
    };
    now += 1;
    Frame([&] { console.Draw(); });
    EXPECT_EQ(texts(), (std::vector<std::string>{"forever", "huge", "max", "two seconds"}));
    now += 2'000'000'000;  // two whole seconds, less the nanosecond already gone
    Frame([&] { console.Draw(); });
    EXPECT_EQ(texts(), (std::vector<std::string>{"forever", "huge", "max"}));
    now += int64_t{86'400} * 1'000'000'000;
    Frame([&] { console.Draw(); });
    EXPECT_EQ(texts(), (std::vector<std::string>{"forever", "huge", "max"}));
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

// The Debugger window as the start-up makes it: its text record is created by its controller row
// and the registry draws the window's clear button and filter over it.
TEST_F(ConsoleWindowTest, TheStartUpGivesTheDebuggerWindowItsText)
{
    auto ui = std::make_unique<Registrar>();
    ui->Register(Subsystem_UserInterface, RegisterUserInterface, UnregisterUserInterface);
    ui->Run(ControllerRow::DebuggerText);
    for (const Registrar::WindowEntry& entry : ui->WindowBodies()) SetRegistryWindowDrawer(entry.window, entry.draw);
    ASSERT_NE(DebuggerLog(), nullptr) << "no debugger text after start-up";
    DebuggerLog()->Clear();
    DebuggerLog()->Append("first line\nsecond line\n");
    const std::string text = DrawnWindowText("Debugger", ImVec2(400, 300), [] { DrawRegistryWindowBody(Window_Debugger); });
    ui.reset();
    EXPECT_NE(text.find("Clear"), std::string::npos) << text;
    EXPECT_NE(text.find("second line"), std::string::npos) << text;
}

// The Console window as the start-up binds it: a hint while nothing was printed; then a table of
// time and message, each message as it was printed (a "%d" stays "%d") with its local time
// ("05:12:33 PM"), and an expired message gone from the window and the list at the draw.
TEST_F(ConsoleWindowTest, TheStartUpsConsoleWindowShowsTheHintThenTimeAndMessageAsPrinted)
{
    auto ui = std::make_unique<Registrar>();
    ui->Register(Subsystem_UserInterface, RegisterUserInterface, UnregisterUserInterface);
    ui->Run(ControllerRow::ConsoleWindowList);
    for (const Registrar::WindowEntry& entry : ui->WindowBodies()) SetRegistryWindowDrawer(entry.window, entry.draw);
    ConsoleWindow& console = GetConsoleWindow();
    int64_t now = 1'000'000'000'000;
    console.clock = [&] { return now; };
    // Whatever an earlier test printed has run out.
    DrawnWindowText("Console", ImVec2(500, 300), [] { DrawRegistryWindowBody(Window_Console); });
    ASSERT_TRUE(console.Entries().empty());
    const auto draw = [] { return DrawnWindowText("Console", ImVec2(500, 300), [] { DrawRegistryWindowBody(Window_Console); }); };

    std::string text = draw();
    EXPECT_NE(text.find("Use \"Print to console\" node to print here"), std::string::npos) << text;

    console.AddLine("disk %d%% at %s", ImVec4(1, 0, 0, 1), 5.0f);
    console.AddLine("short-lived", ImVec4(0, 1, 0, 1), 1.0f);
    text = draw();
    EXPECT_EQ(text.find("Use \"Print to console\""), std::string::npos) << text;
    for (const char* shown : {" Time", "Message", "disk %d%% at %s", "short-lived"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    const std::string& time = console.Entries().front().timeText;
    ASSERT_EQ(time.size(), 11u) << time;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(time[0])) && time[2] == ':' && time[5] == ':' &&
                (time.substr(9) == "AM" || time.substr(9) == "PM"))
        << time;
    EXPECT_NE(text.find(time), std::string::npos) << text;

    now += 2'000'000'000;  // two seconds: the one-second message has run out
    text = draw();
    EXPECT_EQ(text.find("short-lived"), std::string::npos) << text;
    EXPECT_NE(text.find("disk %d%% at %s"), std::string::npos) << text;
    EXPECT_EQ(console.Entries().size(), 1u);

    now += 10'000'000'000;
    draw();
    console.clock = [] { return std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count(); };
    ui.reset();
}

// The Logs window as the start-up binds it: in a frame after the window used the arrow keys
// itself, the log's scrolling region takes no keyboard navigation and no navigation focus, so
// the arrows stay with the window; otherwise the region is navigable as any other.
TEST_F(ConsoleWindowTest, TheStartUpsLogsWindowLeavesTheArrowKeysToTheWindowThatUsedThem)
{
    vxtest::ScopedAppFolders folders;
    Logger logger;
    SetLogger(&logger);
    LogMessage("Test", LogLevel_Info, "a line in the log");
    auto ui = std::make_unique<Registrar>();
    ui->Register(Subsystem_UserInterface, RegisterUserInterface, UnregisterUserInterface);
    for (const Registrar::WindowEntry& entry : ui->WindowBodies()) SetRegistryWindowDrawer(entry.window, entry.draw);
    if (!WindowRegistry) BuildWindowRegistry();
    VWindowBase* window = RegistryEntry(Window_Logs)->window;
    ASSERT_NE(window, nullptr);
    const bool wasOpen = window->open;
    window->open = true;
    // The flags the log's scrolling region was last begun with.
    const auto regionFlags = [] {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string(w->Name).find("/scrolling_logger_") != std::string::npos) return w->Flags;
        return ImGuiWindowFlags(-1);
    };
    constexpr ImGuiWindowFlags kNoNav = ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    for (bool usedArrows : {true, false})
    {
        SCOPED_TRACE(usedArrows);
        window->arrowKeysUsedThisFrame = usedArrows;  // what the frame before did
        RawFrame([] { DrawRegistryWindow(Window_Logs); });
        const ImGuiWindowFlags flags = regionFlags();
        ASSERT_NE(flags, ImGuiWindowFlags(-1)) << "the log's scrolling region was not drawn";
        EXPECT_EQ(flags & kNoNav, usedArrows ? kNoNav : 0);
    }
    window->open = wasOpen;
    ui.reset();
    SetLogger(nullptr);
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

// The overlay's dark box is drawn whole from the target's corner: no part of it is clipped by
// the padding of the overlay's own window.
TEST_F(ConsoleWindowTest, TheOverlaysBoxIsDrawnWholeFromTheCorner)
{
    CreateStatsOverlayContext(ImGui::GetIO().Fonts);
    ImVec4 boxClip(-1.0f, -1.0f, -1.0f, -1.0f);
    ImVec2 boxMin(-1.0f, -1.0f);
    SetStatsOverlayRenderer([&](ImDrawData* data) {
        if (!data || data->CmdListsCount < 1) return;
        // The box is the one shape that starts at the corner: its command's clip rectangle is
        // the one that matters.
        for (int l = 0; l < data->CmdListsCount; ++l)
        {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawCmd& cmd : list->CmdBuffer)
                for (unsigned i = 0; i < cmd.ElemCount; ++i)
                {
                    const ImDrawVert& v = list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset];
                    if (v.pos.x == 0.0f && v.pos.y == 0.0f && boxMin.x < 0.0f)
                    {
                        boxMin = v.pos;
                        boxClip = cmd.ClipRect;
                    }
                }
        }
    });
    std::vector<std::string> lines = {"FPS 60", "Frame 16.6 ms"};
    DrawStatsOverlay(640, 360, 0, 0, lines);
    SetStatsOverlayRenderer(nullptr);
    DestroyStatsOverlayContext();
    EXPECT_EQ(boxMin.x, 0.0f);
    EXPECT_EQ(boxMin.y, 0.0f);
    EXPECT_LE(boxClip.x, 0.0f) << "the box's left edge is clipped";
    EXPECT_LE(boxClip.y, 0.0f) << "the box's top edge is clipped";
}
}  // namespace
