// "Print to console" into the real Console window and "Write to log" into a real logger,
// driven by a Tick node through the real node window.
#include "logic/LogicTestKit.h"

#include "graph/pins/StringPins.h"
#include "graph/pins/TimecodePins.h"
#include "logic/EventNodes.h"
#include "logicdata/ConsoleLogNodes.h"
#include "logicdata/SystemInfoNodes.h"
#include "ui/ConsoleWindow.h"
#include "ui/HeadlessImGui.h"
#include "ui/WindowRegistry.h"

#include <limits>

namespace
{
class ConsoleLogNodesTest : public logictest::LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        ConsoleWindow& console = GetConsoleWindow();
        savedClock = console.clock;
        console.clock = [this] { return consoleNowNs; };
        // Drop whatever an earlier test left in the process-wide window.
        consoleNowNs = int64_t{1} << 60;
        imgui.Frame([&] { console.Draw(); });
        consoleNowNs = 1'000'000'000;
    }
    void TearDown() override
    {
        GetConsoleWindow().clock = savedClock;
        LogicNodesTest::TearDown();
    }
    // The node fired by a Tick each frame, its out-life into a probe.
    VLayerNode* Ticked(int32_t type)
    {
        VLayerNode* node = Make(type);
        if (!tick) tick = Make(kOnTickNodeType);
        Wire(tick->outputs[0], node->InLife);
        Wire(node->OutLife, Probe("after")->InLife);
        return node;
    }
    static void SetText(VLayerNode* node, size_t i, const std::string& text)
    {
        static_cast<VStringInput*>(node->inputs.at(i))->value.SetSilently(text);
    }

    VLayerNode* tick = nullptr;
    HeadlessImGui imgui;
    std::function<int64_t()> savedClock;
    int64_t consoleNowNs = 0;
};

TEST_F(ConsoleLogNodesTest, PrintWithItsDefaultsShowsEnterTextInWhiteForTwoSeconds)
{
    ASSERT_TRUE(NodeCatalogueEntryOffered(*FindNodeCatalogueEntry(kPrintToConsoleNodeType), 1));
    VLayerNode* node = Ticked(kPrintToConsoleNodeType);
    EXPECT_TRUE(node->nodeFlags & NodeFlag_BypassIcon);
    Frame();
    const auto& entries = GetConsoleWindow().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.back().text, "Enter text");
    EXPECT_EQ(entries.back().colour.x, 1.0f);
    EXPECT_EQ(entries.back().colour.w, 1.0f);
    EXPECT_EQ(entries.back().expiryNs, consoleNowNs + 2'000'000'000);
    EXPECT_EQ(log, std::vector<std::string>{"after:0"});
}

TEST_F(ConsoleLogNodesTest, ZeroDurationLineGoesAtTheNextDraw)
{
    VLayerNode* node = Ticked(kPrintToConsoleNodeType);
    static_cast<VXTimeCodeInput*>(node->inputs[2])->value.SetSilently(timecodeHMSF{});
    Frame();
    ASSERT_EQ(GetConsoleWindow().Entries().size(), 1u);
    consoleNowNs += 1;
    imgui.Frame([] { GetConsoleWindow().Draw(); });
    EXPECT_TRUE(GetConsoleWindow().Entries().empty());
}

TEST_F(ConsoleLogNodesTest, AWiredDurationOfAnyValueGivesALineThatExpires)
{
    VLayerNode* print = Ticked(kPrintToConsoleNodeType);
    // Any Float output will do as the source: the frame-time output of a performance node.
    VLayerNode* source = Make(kGetPerformanceNodeType);
    Wire(source->outputs[1], print->inputs[2]);
    auto* seconds = static_cast<VXFloatOutput*>(source->outputs[1]);
    struct Case
    {
        float value;
        int64_t lifetimeNs;
    } cases[] = {
        {1.5f, 1'500'000'000},
        {std::numeric_limits<float>::infinity(), int64_t{10'000'000'000} * 1'000'000},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-3.0f, 0},
    };
    for (const Case& c : cases)
    {
        seconds->value = c.value;
        print->ranThisFrame = false;
        print->Update(nullptr);
        EXPECT_EQ(GetConsoleWindow().Entries().back().expiryNs - consoleNowNs, c.lifetimeNs) << c.value;
    }
}

TEST_F(ConsoleLogNodesTest, BypassedOrEmptyNodesSayNothingAndStillPassTheLifelineOn)
{
    VLayerNode* print = Ticked(kPrintToConsoleNodeType);
    print->Passthrough.SetSilently(true);
    Frame();
    EXPECT_TRUE(GetConsoleWindow().Entries().empty());
    EXPECT_EQ(log.size(), 1u);

    VLayerNode* write = Make(kWriteToLogNodeType);
    Wire(write->OutLife, Probe("write")->InLife);
    SetText(write, 0, "");
    write->Execute(nullptr);
    EXPECT_FALSE(logCapture.Contains("Log node"));
    write->Passthrough.SetSilently(true);
    SetText(write, 0, "bypassed");
    Frame();
    write->Execute(nullptr);
    EXPECT_FALSE(logCapture.Contains("bypassed"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "write:0"), 2);
}

TEST_F(ConsoleLogNodesTest, WriteToLogUsesTheLevelWordAndHeaderAndKeepsPercentSigns)
{
    ASSERT_TRUE(NodeCatalogueEntryOffered(*FindNodeCatalogueEntry(kWriteToLogNodeType), 1));
    VLayerNode* node = Ticked(kWriteToLogNodeType);
    struct Case
    {
        int32_t level;
        const char* text;
        const char* expected;
    } cases[] = {
        {2, "disk %s at %d%%", "[error][Show control] disk %s at %d%%"},
        {1, "cue late", "[warning][Show control] cue late"},
        {3, "ready", "[success][Show control] ready"},
        {9, "odd level", "[info][Show control] odd level"},
        {-1, "negative level", "[info][Show control] negative level"},
    };
    SetText(node, 1, "Show control");
    for (const Case& c : cases)
    {
        SetInt(node, 2, c.level);
        SetText(node, 0, c.text);
        Frame();
        EXPECT_TRUE(logCapture.Contains(c.expected)) << c.expected << "\n" << logCapture.Text();
    }
}

TEST_F(ConsoleLogNodesTest, OpenConsoleWindowOpensTheRegistryEntry)
{
    ASSERT_NE(BuildWindowRegistry(), nullptr);
    WindowRegistryEntry* entry = RegistryEntry(Window_Console);
    ASSERT_NE(entry, nullptr);
    entry->window->open = false;
    OpenConsoleWindow();
    EXPECT_TRUE(entry->window->open);
}
} // namespace
