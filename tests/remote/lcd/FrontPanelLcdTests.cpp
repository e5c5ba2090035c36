// The front-panel display link over a real pseudo-terminal pair (socat): the program's side is
// the configured device, the test holds the display's side, reads what is sent and sends what
// a display sends (the model-1 request bytes, model-2 touch reports, noise).
#include "remote/lcd/FrontPanelLcd.h"

#include "core/util/LcdStatusPages.h"
#include "core/util/Logger.h"
#include "support/PtyPair.h"
#include "support/TestFolders.h"

#include <optional>
#include <thread>
#include <gtest/gtest.h>

#include <limits>

using namespace std::chrono_literals;

namespace
{
struct DeviceScope
{
    explicit DeviceScope(const std::string& device) { SetLcdDevicePath(device); }
    ~DeviceScope() { SetLcdDevicePath(std::string()); }
};

// A model-1 display asks for each message with one byte.
std::string RequestMessages(vxtest::DisplayEnd& end, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const size_t before = end.received.size();
        end.Send("?");
        for (int wait = 0; wait < 100 && end.received.size() == before; ++wait) end.Pump(50);
    }
    return end.received;
}

// A model-2 display on a pseudo-terminal pair, started and past its first drawing of the
// Overview page.
class ModelTwoOnALink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
        ASSERT_TRUE(pair.Start());
        scope.emplace(pair.ProgramSide().string());
        ASSERT_TRUE(end.Open(pair.DeviceSide()));
        display.emplace();
        ASSERT_TRUE(display->Start());
        ASSERT_TRUE(end.WaitFor("txtfc 'Timelines' 20 126 14 #e3e8f2 #000000 \r\n", 20s)) << end.received;
    }

    vxtest::TempFolder folder;
    vxtest::PtyPair pair{folder / "panel", folder / "display"};
    std::optional<DeviceScope> scope;
    vxtest::DisplayEnd end;
    std::optional<LCDV2> display;
};

// A model-1 display on a pseudo-terminal pair, started; it sends nothing until the display end
// asks for it.
class ModelOneOnALink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
        ASSERT_TRUE(pair.Start());
        scope.emplace(pair.ProgramSide().string());
        ASSERT_TRUE(end.Open(pair.DeviceSide()));
        display.emplace();
        ASSERT_TRUE(display->Start());
    }

    vxtest::TempFolder folder;
    vxtest::PtyPair pair{folder / "panel", folder / "display"};
    std::optional<DeviceScope> scope;
    vxtest::DisplayEnd end;
    std::optional<LCDV1> display;
};
}  // namespace

TEST(FrontPanelLcd, WithoutAConfiguredDeviceNothingOpens)
{
    DeviceScope scope("");
    EXPECT_EQ(FindLcdPort(), "");
    FrontPanelLcd holder;
    EXPECT_FALSE(CreateLcdDisplay(holder, 2));
    EXPECT_TRUE(CloseFrontPanelLcd(holder));
    EXPECT_FALSE(CreateLcdDisplay(holder, 3));
    FrontPanelStart start;
    EXPECT_FALSE(StartFrontPanelDisplay(start));
    EXPECT_EQ(GetFrontPanelDisplay(), nullptr);
}

TEST_F(ModelOneOnALink, ModelOneSendsOneMessagePerRequestByteAndItsLinesAgainAfterAReplug)
{
    EXPECT_TRUE(display->IsConnected());
    display->SetLine(0, "Vorexa");
    display->SetLine(1, "Show");
    display->SetLine(2, "ignored");
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7}) display->SetStatus(code);
    // Nothing is sent before the display asks.
    end.Pump(200);
    EXPECT_EQ(end.received, "");
    const std::string expected = std::string("\n1Vorexa\0", 9) + std::string("\n2Show\0", 7) +
                                 "\n4s\n4p\n4p\n3g\n3y\n3r\n3w";
    EXPECT_EQ(RequestMessages(end, 9), expected);
    EXPECT_EQ(display->QueuedCount(), 0u);

    // The display comes back on another device behind the same name: both lines again.
    end.Close();
    pair.Stop();
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(end.Open(pair.DeviceSide()));
    end.received.clear();
    EXPECT_EQ(RequestMessages(end, 2), std::string("\n1Vorexa\0", 9) + std::string("\n2Show\0", 7));
    EXPECT_TRUE(display->IsConnected());
}

// A model-1 message is framed by a line feed and ends at a NUL: a name holding either (a
// project file named on Linux can) would end its line early or reach the display as a command
// of its own, such as the red status light.
TEST_F(ModelOneOnALink, ModelOneLinesCarryNoFramingOfTheirOwn)
{
    struct Case
    {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"Show\n3r", "Show 3r"},
        {std::string("A\0B", 3), "A B"},
        {"Tab\there\r", "Tab here "},
        {"Del\x7f", "Del "},
        {"Caf\xc3\xa9 'x' \\", "Caf\xc3\xa9 'x' \\"},
    };
    std::string expected;
    for (const Case& c : cases)
    {
        display->SetLine(0, c.text);
        expected += "\n1" + c.shown + std::string(1, '\0');
    }
    EXPECT_EQ(RequestMessages(end, static_cast<int>(std::size(cases))), expected);
    EXPECT_EQ(display->QueuedCount(), 0u);

    // What a reconnection sends again is the line as it was shown.
    end.Close();
    pair.Stop();
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(end.Open(pair.DeviceSide()));
    end.received.clear();
    EXPECT_EQ(RequestMessages(end, 2), expected.substr(expected.rfind("\n1")) + std::string("\n2\0", 3));
}

// At 9600 baud a report comes a byte a millisecond: the display thread wakes at its first
// byte, and a report it read then in pieces would be no report at all.
TEST_F(ModelTwoOnALink, AReportThatArrivesInPiecesIsOneTouch)
{
    const size_t from = end.received.size();
    for (const char* piece : {"TS x:16", "0 y:12", "0 z:30 t", "=1\r\n"})
    {
        end.Send(piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(end.WaitFor("txtfc 'Hardware' 20 10 22 #e3e8f2 #000000 \r\n", 20s, from)) << end.received.substr(from);
    EXPECT_EQ(display->GetCurrentPage(), 1);
}

// A report whose two halves come in two reads (the display paused in the middle of it) is
// still one touch: the first half waits for the rest rather than being taken as noise.
TEST_F(ModelTwoOnALink, AReportSplitAcrossTwoReadsIsOneTouch)
{
    const size_t from = end.received.size();
    end.Send("TS x:160 y:1");
    // Longer than a read waits for a following byte: the first half is a read of its own.
    end.Pump(400);
    end.Send("20 z:30 t=1\r\n");
    ASSERT_TRUE(end.WaitFor("txtfc 'Hardware' 20 10 22 #e3e8f2 #000000 \r\n", 20s, from)) << end.received.substr(from);
    EXPECT_EQ(display->GetCurrentPage(), 1);
}

TEST(FrontPanelLcd, ModelTwoGreetsDrawsItsPageAndTouchesSwitchPages)
{
    if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
    vxtest::TempFolder folder;
    vxtest::PtyPair pair(folder / "panel", folder / "display");
    ASSERT_TRUE(pair.Start());
    DeviceScope scope(pair.ProgramSide().string());
    vxtest::DisplayEnd end;
    ASSERT_TRUE(end.Open(pair.DeviceSide()));

    LCDV2 display;
    ASSERT_TRUE(display.Start());
    ASSERT_TRUE(end.WaitFor("setping 1\r\n", 20s)) << end.received;
    EXPECT_EQ(end.received.rfind("clr\r\nlogo 98 32 2\r\ntxtfc 'Hello...' 132 170 14 #e3e8f2 #000000\r\n\r\n"
                                 "\r\nsetping 1\r\n\r\n",
                                 0),
              0u)
        << end.received;
    // Then the first full drawing of the Overview page.
    ASSERT_TRUE(end.WaitFor("txtfc 'Timelines' 20 126 14 #e3e8f2 #000000 \r\n", 20s)) << end.received;

    display.SetPageData(R"({"Source": "Overview", "Data": {"Name": "stage-left", "IP": "10.0.0.7",
        "Color": "#ff7f00", "Project": "Show", "Primary": true, "Timelines": [{"Name": "Main", "Playback": 1,
        "Synced": false, "Timestamp": "00:01:00"}]}})",
                        0);
    ASSERT_TRUE(end.WaitFor("txtfc '00:01:00' 240 156 12 #e3e8f2 #000000\r\n", 20s)) << end.received;
    EXPECT_NE(end.received.find("txtfc 'stage-left' 20 10 22 #ff7f00 #000000\r\n"), std::string::npos);

    // Noise and a report cut short: a log line, and the link goes on.
    const int linesBefore = GetLogger() ? GetLogger()->LineCount() : 0;
    end.Send("\x01\x02 garbage \xff");
    end.Send("TS x:3 y:");
    end.Pump(200);
    // A touch in the middle: the whole screen again, on the Hardware page.
    size_t from = end.received.size();
    end.Send("TS x:160 y:120 z:30 t=1\r\n");
    ASSERT_TRUE(end.WaitFor("txtfc 'Hardware' 20 10 22 #e3e8f2 #000000 \r\n", 20s, from)) << end.received.substr(from);
    EXPECT_NE(end.received.find("clr\r\n", from), std::string::npos);
    EXPECT_EQ(display.GetCurrentPage(), 1);
    if (GetLogger())
    {
        EXPECT_GT(GetLogger()->LineCount(), linesBefore);
    }

    // The top of the screen at offset 0 sends nothing new but the keep-alive.
    end.Pump(100);
    from = end.received.size();
    end.Send("TS x:160 y:10 z:30 t=1\r\n");
    end.Pump(500);
    EXPECT_EQ(end.received.substr(from).find("txtfc"), std::string::npos) << end.received.substr(from);

    // Two more touches: Logs, then the Overview from its top with its rows drawn whole.
    display.AddLogLine("12:00:00", 2, "Disk full");
    end.Send("TS x:160 y:100 z:30 t=1\r\n");
    ASSERT_TRUE(end.WaitFor("txtfc '12:00:00 Disk full' 20 46 12 #ed1c23 #000000\r\n", 20s, from)) << end.received;
    EXPECT_EQ(display.GetCurrentPage(), 2);
    from = end.received.size();
    end.Send("TS x:160 y:150 z:30 t=1\r\n");
    ASSERT_TRUE(end.WaitFor("txtfc 'Main' 20 156 12 #e3e8f2 #000000 \r\n", 20s, from)) << end.received.substr(from);
    EXPECT_EQ(display.GetCurrentPage(), 0);

    // The keep-alive arrives while nothing else is sent.
    from = end.received.size();
    EXPECT_TRUE(end.WaitFor("ping\r\n", 20s, from));

    // The LED ring follows status, colour and brightness.
    display.SetColour(0.0f, 1.0f, 0.0f);
    display.SetStatus(1);
    display.SetStatus(5);
    display.SetStatus(6);
    ASSERT_TRUE(end.WaitFor("ledringlen #ff0000 25 25 6 0\r\n\r\nledringlen #ff0000 25 25 6 0\r\n", 20s, from))
        << end.received.substr(from);
    EXPECT_NE(end.received.find("ledringlen #00ff00 40 25 1 1\r\n", from), std::string::npos);
    EXPECT_NE(end.received.find("ledringlen #00ff00 25 25 6 0\r\n", from), std::string::npos);

    // Plugged in again behind the same name: the whole current page once more.
    end.Close();
    pair.Stop();
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(end.Open(pair.DeviceSide()));
    end.received.clear();
    ASSERT_TRUE(end.WaitFor("txtfc 'Main' 20 156 12 #e3e8f2 #000000 \r\n", 20s)) << end.received;
    EXPECT_NE(end.received.find("clr\r\n"), std::string::npos);
    EXPECT_NE(end.received.find("txtfc 'stage-left' 20 10 22 #ff7f00 #000000\r\n"), std::string::npos);
    EXPECT_TRUE(display.IsConnected());
    EXPECT_TRUE(display.Stop());
    EXPECT_FALSE(display.IsRunning());
}

TEST(FrontPanelLcd, LedColourKeepsTheBrightnessToItsRange)
{
    struct Case
    {
        float brightness;
        int status;
        const char* text;
    } cases[] = {{1.0f, 3, "#ffffff"}, {1.5f, 3, "#ffffff"}, {-0.2f, 3, "#000000"},
                 {0.5f, 3, "#7f7f7f"}, {1.0f, 4, "#ffff00"}, {1.0f, 5, "#ff0000"}};
    for (const Case& c : cases)
    {
        LCDV2 display;  // not started: the settings only
        display.SetBrightness(c.brightness);
        display.SetStatus(c.status);
        EXPECT_EQ(display.LedColourText(), c.text) << c.brightness << " " << c.status;
        // Not open: the second change's ring command took the place of the first one's.
        EXPECT_EQ(display.QueuedCount(), 1u);
    }
}

// The machine's colour comes from the project or a peer: a component beyond the range of an
// int is full (or none), never wrapped, and a NaN is none.
TEST(FrontPanelLcd, LedColourKeepsEveryComponentToItsRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float r, g, b;
        const char* text;
    } cases[] = {{1.0f, 0.5f, 0.0f, "#ff7f00"}, {1e10f, -1e10f, 0.0f, "#ff0000"}, {inf, nan, -inf, "#ff0000"},
                 {nan, 3.0f, 1.0f, "#00ffff"}};
    for (const auto& c : cases)
    {
        LCDV2 display;  // not started: the settings only
        display.SetBrightness(1.0f);
        display.SetStatus(3);
        display.SetColour(c.r, c.g, c.b);
        EXPECT_EQ(display.LedColourText(), c.text) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(FrontPanelLcd, TheHolderFeedsTheCurrentPageAndShutsTheDisplayDown)
{
    if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
    vxtest::TempFolder folder;
    vxtest::PtyPair pair(folder / "panel", folder / "display");
    ASSERT_TRUE(pair.Start());
    vxtest::DisplayEnd end;
    ASSERT_TRUE(end.Open(pair.DeviceSide()));
    LcdPageSources saved = GetLcdPageSources();
    GetLcdPageSources().overview = [](LcdOverviewFacts& facts) {
        facts.hasLocalMachine = true;
        facts.machineName = "feed-machine";
        facts.groups = {{{"Feed timeline", 1, false, 0, 0, 5}}};
        return true;
    };

    FrontPanelStart start;
    start.device = pair.ProgramSide().string();
    start.model = 2;
    start.modelAsked = true;
    ASSERT_TRUE(StartFrontPanelDisplay(start));
    EXPECT_EQ(GetFrontPanelDisplay(), &GetFrontPanelLcd());
    EXPECT_TRUE(GetFrontPanelDisplay()->HasLogScreen());
    ASSERT_TRUE(end.WaitFor("txtfc 'Feed timeline' 20 156 12", 30s)) << end.received;
    EXPECT_NE(end.received.find("txtfc 'feed-machine' 20 10 22"), std::string::npos);
    // The play indicator is the ring's mode.
    GetFrontPanelDisplay()->SetPlayIndicator(0);
    ASSERT_TRUE(end.WaitFor("leds #ffffff\r\n", 20s)) << end.received;

    const size_t from = end.received.size();
    ShutFrontPanelDisplay();
    EXPECT_EQ(GetFrontPanelDisplay(), nullptr);
    EXPECT_EQ(GetFrontPanelLcd().Display(), nullptr);
    // The normal state went out before the port closed.
    end.Pump(200);
    EXPECT_NE(end.received.find("leds #ffffff\r\n", from), std::string::npos) << end.received.substr(from);
    GetLcdPageSources() = saved;
}

TEST_F(ModelTwoOnALink, AResetProjectsTimelineRowsLeaveTheScreen)
{
    display->SetPageData(R"({"Source": "Overview", "Data": {"Name": "m", "Timelines": [
        {"Name": "First", "Playback": 0, "Synced": false, "Timestamp": "00:00:01"},
        {"Name": "Second", "Playback": 0, "Synced": false, "Timestamp": "00:00:02"},
        {"Name": "Third", "Playback": 0, "Synced": false, "Timestamp": "00:00:03"}]}})",
                        0);
    ASSERT_TRUE(end.WaitFor("txtfc 'Third' 20 196 12 #e3e8f2 #000000 \r\n", 20s)) << end.received;

    // The next project has one timeline: the old project's second and third rows must not stay
    // on the screen (the whole screen is cleared, or each of their rows).
    const size_t from = end.received.size();
    ASSERT_TRUE(display->ResetPages());
    display->SetPageData(R"({"Source": "Overview", "Data": {"Name": "m", "Timelines": [
        {"Name": "Solo", "Playback": 1, "Synced": true, "Timestamp": "00:00:09"}]}})",
                        0);
    ASSERT_TRUE(end.WaitFor("txtfc 'Solo' 20 156 12 #e3e8f2 #000000 \r\n", 20s, from)) << end.received.substr(from);
    const std::string after = end.received.substr(from);
    const bool wholeScreen = after.find("clr\r\n") != std::string::npos;
    const bool eachRow = after.find("clrr 0 176 320 20\r\n") != std::string::npos &&
                         after.find("clrr 0 196 320 20\r\n") != std::string::npos;
    EXPECT_TRUE(wholeScreen || eachRow) << after;
    EXPECT_TRUE(display->Stop());
}

TEST_F(ModelTwoOnALink, HardwareRowsThatArriveMoveTheLinesDrawnWithoutThem)
{
    // The Hardware page is drawn before its first samples: its lines sit where no rows are.
    end.Send("TS x:160 y:120 z:30 t=1\r\n");
    ASSERT_TRUE(end.WaitFor("txtfc 'RAM:'20 96 12 #e3e8f2 #000000 \r\n", 20s)) << end.received;
    ASSERT_NE(end.received.find("line 20 66 300 66 #e3e8f2\r\n"), std::string::npos) << end.received;

    const size_t from = end.received.size();
    display->SetPageData(R"({"Source": "Hardware", "Data": {"CPUs": [{"Temp": 50, "Load": 10, "Vram": 8}],
        "GPUs": [{"Temp": 60, "Load": 20, "Vram": 8}], "RAM": [{"Load": 30, "Vram": 16384}]}})",
                        1);
    ASSERT_TRUE(end.WaitFor("txtfc 'RAM:'20 136 12 #e3e8f2 #000000 \r\n", 20s, from)) << end.received.substr(from);
    // The line drawn at 66 runs through the new processor row (56 to 76): the screen is
    // cleared before the page is drawn again on its new rows.
    const std::string after = end.received.substr(from);
    EXPECT_NE(after.find("clr\r\n"), std::string::npos) << after;
    EXPECT_LT(after.find("clr\r\n"), after.find("txtfc 'CPU 0:'")) << after;
    EXPECT_TRUE(display->Stop());
}

// The holder's close ends the display's thread and frees its port for either model, also while
// another thread still holds the display (a thread logging a warning does, for the moment it
// sets the status light): otherwise the display would run on after the shut-down until that
// thread let go, and would end on its own thread if it let go last.
TEST(FrontPanelLcd, ACloseEndsTheDisplayEvenWhileAnotherThreadHoldsIt)
{
    if (!vxtest::HaveSocat()) GTEST_SKIP() << "socat missing (scripts/setup installs it)";
    for (int model : {1, 2})
    {
        SCOPED_TRACE(model);
        vxtest::TempFolder folder;
        vxtest::PtyPair pair(folder / "panel", folder / "display");
        ASSERT_TRUE(pair.Start());
        DeviceScope scope(pair.ProgramSide().string());
        vxtest::DisplayEnd end;
        ASSERT_TRUE(end.Open(pair.DeviceSide()));

        FrontPanelLcd holder;
        ASSERT_TRUE(CreateLcdDisplay(holder, model));
        std::shared_ptr<LCDVX> held = holder.Display();
        ASSERT_NE(held, nullptr);
        ASSERT_TRUE(held->IsRunning());

        EXPECT_TRUE(CloseFrontPanelLcd(holder));
        EXPECT_EQ(holder.Display(), nullptr);
        EXPECT_FALSE(held->IsRunning());
        EXPECT_FALSE(held->IsConnected());
        // What the holder of the last reference still asks of a closed display goes nowhere.
        held->SetStatus(5);
        held.reset();
    }
}

// While the display is away (unplugged, or not open yet) nothing takes from the queue: a warning
// now and then over a long show would pile up status messages without end, and a display
// plugged in again would first work through all of them, the current page and lines after. Of
// what only shows a state (the LED ring, a status light, a text line) the queue keeps the
// latest of each kind.
TEST(FrontPanelLcd, WhileTheDisplayIsAwayOnlyTheLatestStateOfEachKindWaits)
{
    struct Case
    {
        std::shared_ptr<LCDVX> display;
        size_t kinds;  // the kinds of state messages the model has
    };
    const Case cases[] = {{std::make_shared<LCDV1>(), 4u}, {std::make_shared<LCDV2>(), 1u}};
    for (const Case& c : cases)
    {
        ASSERT_FALSE(c.display->IsConnected());
        for (int i = 0; i < 100; ++i)
        {
            c.display->SetStatus(4);
            c.display->SetStatus(i % 3);
            c.display->SetColour(0.0f, 1.0f, 0.0f);
            c.display->SetBrightness(0.5f);
            c.display->SetLine(0, "Vorexa " + std::to_string(i));
            c.display->SetLine(1, "Show");
        }
        EXPECT_EQ(c.display->QueuedCount(), c.kinds) << "model " << c.display->GetModel();
    }
}

// A model-1 display whose port stays open but which has stopped asking for messages takes
// nothing either: a long show's warnings must not pile up without end, and once it asks again
// it gets the current state.
TEST_F(ModelOneOnALink, AModelOneDisplayThatStopsAskingKeepsABoundedQueue)
{
    ASSERT_TRUE(display->IsConnected());
    for (int i = 0; i < 500; ++i)
    {
        display->SetStatus(i % 2 ? 4 : 3);  // each warning sets the light
        display->SetLine(0, "Warning " + std::to_string(i));
    }
    EXPECT_TRUE(display->IsConnected());
    const size_t waiting = display->QueuedCount();
    EXPECT_LE(waiting, 4 * LCDVX::kMaxWaitingOfAKind);
    const std::string received = RequestMessages(end, static_cast<int>(waiting));
    EXPECT_EQ(display->QueuedCount(), 0u);
    EXPECT_EQ(received.substr(received.rfind("\n3"), 3), "\n3y") << received;
    EXPECT_EQ(received.substr(received.rfind("\n1"), 14), std::string("\n1Warning 499\0", 14)) << received;
}

// Once a full backlog of one kind waits, the next state of that kind replaces all of them: the
// display that asks again gets the current status light, not the ones it missed before it.
TEST_F(ModelOneOnALink, AFullBacklogOfAKindGivesWayToTheNewestStateAlone)
{
    ASSERT_TRUE(display->IsConnected());
    for (size_t i = 0; i < LCDVX::kMaxWaitingOfAKind; ++i) display->SetStatus(3);
    EXPECT_EQ(display->QueuedCount(), LCDVX::kMaxWaitingOfAKind);
    display->SetStatus(5);
    EXPECT_EQ(display->QueuedCount(), 1u);
    EXPECT_EQ(RequestMessages(end, 1), "\n3r");
}

// A model-2 display unplugged during a burst of warnings gets, once it is back, the ring's
// last state once, not every state it missed.
TEST_F(ModelTwoOnALink, ADisplayPluggedInAgainGetsTheRingsLastStateOnce)
{
    end.Close();
    pair.Stop();
    for (int wait = 0; wait < 2000 && display->IsConnected(); ++wait) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(display->IsConnected());
    for (int i = 0; i < 200; ++i)
    {
        display->SetStatus(4);
        display->SetStatus(5);
    }
    display->SetStatus(1);
    EXPECT_LE(display->QueuedCount(), 1u);

    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(end.Open(pair.DeviceSide()));
    end.received.clear();
    ASSERT_TRUE(end.WaitFor("txtfc 'Timelines' 20 126 14 #e3e8f2 #000000 \r\n", 20s)) << end.received;
    size_t rings = 0;
    for (size_t at = end.received.find("ledringlen "); at != std::string::npos; at = end.received.find("ledringlen ", at + 1))
        ++rings;
    EXPECT_EQ(rings, 1u) << end.received.substr(0, 400);
    EXPECT_NE(end.received.find("ledringlen #ff0000 25 25 6 0\r\n"), std::string::npos) << end.received.substr(0, 400);
}
