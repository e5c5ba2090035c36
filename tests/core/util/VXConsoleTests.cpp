#include "core/util/VXConsole.h"

#include "LogCapture.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ConsolePrint.h"
#include "core/util/LogMessage.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const std::regex kStamped(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] (.*)$)");

std::string TextOf(const std::string& line)
{
    std::smatch m;
    return std::regex_match(line, m, kStamped) ? std::string(m[1]) : "<unstamped: " + line + ">";
}

class ConsoleTest : public ::testing::Test
{
protected:
    void TearDown() override { SetCurrentProjectPath({}); }
    vxtest::ScopedAppFolders folders;
};
}

TEST_F(ConsoleTest, FreshProgramDataConsoleHasItsHeader)
{
    fs::path path = folders.DataDir() / "logs" / "Console.log";
    fs::create_directories(path.parent_path());
    vxtest::WriteFile(path, "old run\n");
    VXConsole console;
    OpenConsoleLog(console, "Vorexa 4.0.0-test");
    ConsolePrint("hello %d", 7);
    console.Stop();
    EXPECT_EQ(console.Path(), path);
    auto lines = Lines(vxtest::ReadFile(path));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "###Vorexa 4 Console File###");
    EXPECT_EQ(lines[1], "#Build: Vorexa 4.0.0-test");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(#Current time: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(TextOf(lines[3]), "hello 7");
}

TEST_F(ConsoleTest, ConsolePrintCutsAt127AndTracesAreLiteral)
{
    VXConsole console;
    OpenConsoleLog(console, "v");
    ConsolePrint("%s", std::string(200, 'a').c_str());
    console.OnTrace("vxob\t%d %s {x (1) Added}");
    console.Printf("%s", std::string(300, 'b').c_str());
    console.Printf("%s", "");
    // 64 two-byte characters: the cut at 127 bytes would split the last one, so it goes whole.
    std::string accents;
    for (int i = 0; i < 64; ++i) accents += "\xC3\xA9";
    ConsolePrint("%s", accents.c_str());
    console.Stop();
    auto lines = Lines(vxtest::ReadFile(console.Path()));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(TextOf(lines[3]), std::string(127, 'a'));
    EXPECT_EQ(TextOf(lines[4]), "vxob\t%d %s {x (1) Added}");
    EXPECT_EQ(lines[5].size(), 255u);  // the whole line before its break
    EXPECT_EQ(TextOf(lines[6]), accents.substr(0, 126));
}

// The creation trace of every object, the global object's first, lands in the active console
// once, however many consoles exist; a console that has gone hears no more traces.
TEST_F(ConsoleTest, ObjectCreationTracesReachTheConsoleLog)
{
    ReleaseAllObjects();
    auto idle = std::make_unique<VXConsole>();  // never started
    VXConsole console;
    OpenConsoleLog(console, "v");
    CreateGlobalObject();
    idle.reset();
    RemoveObject(GlobalObject());  // refused, with its own line
    {
        VXConsole gone;
    }
    EmitObjectTrace("%s", "vxob\tafter a console went");
    console.Stop();
    ReleaseAllObjects();
    EmitObjectTrace("%s", "vxob\tstopped: dropped");

    auto lines = Lines(vxtest::ReadFile(console.Path()));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(TextOf(lines[3]), "vxob\tCreateObject {GlobalObject (20000000) Added}");
    EXPECT_EQ(TextOf(lines[4]), "vxob\tRemoveObject {Cannot delete global objects}");
    EXPECT_EQ(TextOf(lines[5]), "vxob\tafter a console went");
}

TEST_F(ConsoleTest, LinesAcrossTheRingEndComeOutWhole)
{
    vxtest::TempFolder temp;
    VXConsole console(1000);
    console.SetPath(temp / "Console.log");
    ASSERT_TRUE(console.Start());
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i)
    {
        // Keep the writers less than a ring ahead of the file, so that nothing is overwritten.
        while (console.WriteCounter() - console.ReadCounter() > 500) std::this_thread::yield();
        expected.push_back("line " + std::to_string(i) + " " + std::string(i % 50, 'x'));
        console.PrintText(expected.back().c_str());
    }
    console.Stop();
    EXPECT_GT(console.WriteCounter(), 10 * console.RingSize());
    auto lines = Lines(vxtest::ReadFile(console.Path()));
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(TextOf(lines[i]), expected[i]);
}

TEST_F(ConsoleTest, ManyThreadsLoseNoLineAcrossStop)
{
    vxtest::TempFolder temp;
    VXConsole console;
    console.SetPath(temp / "Console.log");
    ASSERT_TRUE(console.Start());
    constexpr int kThreads = 8, kLines = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) ConsolePrint("thread %d line %d", t, i);
        });
    for (auto& th : threads) th.join();
    console.Stop();
    EXPECT_EQ(console.ReadCounter(), console.WriteCounter());
    std::set<std::string> seen;
    for (const std::string& line : Lines(vxtest::ReadFile(console.Path()))) seen.insert(TextOf(line));
    EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; i += 500)
            EXPECT_TRUE(seen.count("thread " + std::to_string(t) + " line " + std::to_string(i)));
}

TEST_F(ConsoleTest, StoppedConsoleDropsLinesAndRestartContinuesTheFile)
{
    vxtest::TempFolder temp;
    VXConsole console;
    console.SetPath(temp / "Console.log");
    ConsolePrint("before start");
    ASSERT_TRUE(console.Start());
    console.PrintText("one");
    console.Stop();
    console.PrintText("while stopped");
    ASSERT_TRUE(console.Start());
    console.PrintText("two");
    console.Stop();
    auto lines = Lines(vxtest::ReadFile(console.Path()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(TextOf(lines[0]), "one");
    EXPECT_EQ(TextOf(lines[1]), "two");
}

TEST_F(ConsoleTest, LogWithConsoleWritesTheConsoleLineEvenWhileMuted)
{
    vxtest::LogCapture log;
    VXConsole console;
    OpenConsoleLog(console, "v");
    SetLogMuted(true);
    LogWithConsole("Cat", LogLevel_Warning, "%s", "muted 100%");
    SetLogMuted(false);
    LogWithConsole("Cat", LogLevel_Warning, "%s", "loud");
    console.Stop();
    std::string text = vxtest::ReadFile(console.Path());
    EXPECT_NE(text.find("] muted 100%\n"), std::string::npos);
    EXPECT_NE(text.find("] loud\n"), std::string::npos);
    EXPECT_EQ(log.Text().find("muted"), std::string::npos);
    EXPECT_NE(log.Text().find("[warning][Cat] loud\n"), std::string::npos);
}

TEST_F(ConsoleTest, UnopenableFileLeavesTheConsoleStopped)
{
    vxtest::TempFolder temp;
    VXConsole console;
    EXPECT_FALSE(console.Start());
    console.SetPath(temp / "missing" / "Console.log");
    EXPECT_FALSE(console.Start());
    EXPECT_FALSE(console.IsRunning());
}

// A file the disk has no room for: each failed write leaves its bytes pending, and the writer
// tries again when a line arrives (or its wait runs out), never at once in a loop of its own.
TEST_F(ConsoleTest, AFullDiskIsRetriedOnTheNextLineNotInALoop)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // A wait far longer than the test: only lines and the stop wake the writer.
    VXConsole console(VXConsole::kRingSize, std::chrono::hours(1));
    console.SetPath("/dev/full");
    ASSERT_TRUE(console.Start());
    auto failedAtLeast = [&](uint64_t n) {
        for (int i = 0; i < 200000 && console.FailedWrites() < n; ++i) std::this_thread::yield();
        return console.FailedWrites() >= n;
    };
    console.PrintText("first line for a full disk");
    ASSERT_TRUE(failedAtLeast(1));
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    console.PrintText("second line");
    ASSERT_TRUE(failedAtLeast(2));
    console.Stop();
    // One try per line and one more while stopping.
    EXPECT_LE(console.FailedWrites(), 3u);
    EXPECT_EQ(console.ReadCounter(), 0u);
}

TEST_F(ConsoleTest, OpeningAProjectReplacesItsConsoleLogWithACopy)
{
    vxtest::LogCapture log;
    VXConsole console;
    OpenConsoleLog(console, "v");
    ConsolePrint("program data line");
    fs::path project = folders.Folder() / "show" / "show.vx";
    fs::create_directories(project.parent_path() / "Logs");
    vxtest::WriteFile(project.parent_path() / "Logs" / "Console.log", "older project console\n");
    SetCurrentProjectPath(project);
    OpenConsoleLog(console, "v");
    ConsolePrint("project line");
    OpenConsoleLog(console, "v");  // the same project again keeps its file
    ConsolePrint("still here");
    console.Stop();
    EXPECT_EQ(console.Path(), project.parent_path() / "Logs" / "Console.log");
    std::string text = vxtest::ReadFile(console.Path());
    EXPECT_EQ(text.find("older project console"), std::string::npos);
    EXPECT_NE(text.find("] program data line\n"), std::string::npos);
    EXPECT_NE(text.find("] project line\n"), std::string::npos);
    EXPECT_NE(text.find("] still here\n"), std::string::npos);
    EXPECT_EQ(vxtest::ReadFile(folders.DataDir() / "logs" / "Console.log").find("project line"), std::string::npos);
}

// The project opened again by another spelling of its path (through a linked folder, or with
// a "." in it) names the file the console already writes: it carries on in it with every line.
TEST_F(ConsoleTest, TheSameProjectByAnotherPathKeepsItsConsoleLines)
{
    const fs::path show = folders.Folder() / "show";
    fs::create_directories(show);
    fs::create_directory_symlink(show, folders.Folder() / "linked");
    const fs::path spellings[] = {folders.Folder() / "linked" / "show.vx", show / "." / "show.vx"};
    for (const fs::path& again : spellings)
    {
        vxtest::LogCapture log;
        VXConsole console;
        SetCurrentProjectPath({});
        OpenConsoleLog(console, "v");
        SetCurrentProjectPath(show / "show.vx");
        OpenConsoleLog(console, "v");
        ConsolePrint("written in the project");
        SetCurrentProjectPath(again);
        OpenConsoleLog(console, "v");
        ConsolePrint("after opening it again");
        console.Stop();
        const std::string text = vxtest::ReadFile(show / "Logs" / "Console.log");
        EXPECT_NE(text.find("] written in the project\n"), std::string::npos) << again << ":\n" << text;
        EXPECT_NE(text.find("] after opening it again\n"), std::string::npos) << again << ":\n" << text;
        EXPECT_EQ(log.Text(), "") << again;
        SetCurrentProjectPath({});
    }
}

// A project whose Logs folder cannot be made, or whose older console file cannot be removed,
// does not take the console: it carries on in its current file with every line, and what
// stands in the project's way is left as it is.
TEST_F(ConsoleTest, AProjectThatCannotTakeTheConsoleLeavesItInItsFile)
{
    struct Case
    {
        const char* what;
        fs::path project;          // below the test folder
        fs::path inTheWay;         // made before the open; kept after it
    } cases[] = {
        {"no Logs folder to be had", "not-a-folder/show.vx", "not-a-folder"},
        {"the older console file cannot be removed", "show/show.vx", "show/Logs/Console.log/kept"},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        VXConsole console;
        SetCurrentProjectPath({});
        OpenConsoleLog(console, "v");
        const fs::path before = console.Path();
        ConsolePrint("before the project");
        const fs::path inTheWay = folders.Folder() / c.inTheWay;
        fs::create_directories(inTheWay.parent_path());
        vxtest::WriteFile(inTheWay, "someone's file\n");
        SetCurrentProjectPath(folders.Folder() / c.project);
        OpenConsoleLog(console, "v");
        ConsolePrint("after the project");
        EXPECT_TRUE(console.IsRunning()) << c.what;
        console.Stop();
        EXPECT_EQ(console.Path(), before) << c.what;
        const std::string text = vxtest::ReadFile(before);
        EXPECT_NE(text.find("] before the project\n"), std::string::npos) << c.what;
        EXPECT_NE(text.find("] after the project\n"), std::string::npos) << c.what;
        EXPECT_EQ(vxtest::ReadFile(inTheWay), "someone's file\n") << c.what;
        SetCurrentProjectPath({});
    }
}

TEST_F(ConsoleTest, FatalSignalLeavesTheCriticalIssueLine)
{
    // The default ("fast") style forks at the statement, so the child writes where we read.
    vxtest::TempFolder temp;
    fs::path path = temp / "Console.log";
    EXPECT_DEATH(
        {
            VXConsole console;
            console.SetPath(path);
            console.Start();
            console.PrintText("last words");
            std::raise(SIGSEGV);
        },
        "");
    std::string text = vxtest::ReadFile(path);
    EXPECT_NE(text.find("] last words\n"), std::string::npos) << text;
    auto lines = Lines(text);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "");  // the line ends with a break of its own
    EXPECT_TRUE(TextOf(lines[lines.size() - 2]).starts_with(
        "Vorexa encountered a critical issue (see previous entry). Please send this file to "))
        << text;
    EXPECT_TRUE(text.ends_with(".\n\n")) << text;
}

// The crash line's stamp is made without the C library's time functions; it reads as the
// stamps of every other line do.
TEST(ConsoleStamp, MatchesTheLocalTimeFormatting)
{
    struct Case { const char* what; int64_t ms; long offset; const char* text; };
    const Case cases[] = {
        {"the epoch", 0, 0, "[1970-01-01 00:00:00.000] "},
        {"a leap day", 951782400123, 0, "[2000-02-29 00:00:00.123] "},
        {"the last millisecond of a year", 1704067199999, 0, "[2023-12-31 23:59:59.999] "},
        {"an offset ahead into the next day", 1704067199999, 3600, "[2024-01-01 00:59:59.999] "},
        {"an offset behind into the day before", 1704067200000, -5 * 3600, "[2023-12-31 19:00:00.000] "},
        {"2100 is no leap year", 4107542400000, 0, "[2100-03-01 00:00:00.000] "},
    };
    for (const Case& c : cases)
    {
        char buffer[32] = {};
        const size_t n = FormatConsoleStamp(buffer, c.ms, c.offset);
        EXPECT_EQ(std::string(buffer, n), c.text) << c.what;
    }
    // Against the library for now, at this machine's offset.
    const std::time_t seconds = std::time(nullptr);
    std::tm t{};
    localtime_r(&seconds, &t);
    char expected[64];
    std::snprintf(expected, sizeof expected, "[%04d-%02d-%02d %02d:%02d:%02d.042] ", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    char buffer[32] = {};
    const size_t n = FormatConsoleStamp(buffer, static_cast<int64_t>(seconds) * 1000 + 42, t.tm_gmtoff);
    EXPECT_EQ(std::string(buffer, n), expected);
}

namespace
{
// An object that tells when it is destroyed.
class Watched : public VXObject
{
public:
    Watched(uint32_t id, bool* destroyed) : VXObject(id, VXType_Asset), mDestroyed(destroyed) {}
    ~Watched() override
    {
        if (mDestroyed) *mDestroyed = true;
    }
    void WriteJson(JsonWriter&) override {}

private:
    bool* mDestroyed;
};
}  // namespace

// Every removal leaves its line in the console log: a listed object by its kind and id, an
// object the list does not hold by its kind only (it is destroyed all the same), and the
// global object's refusal; the list keeps what it should.
TEST_F(ConsoleTest, RemovalsLeaveTheirLinesAndUnlistedObjectsStillGo)
{
    ReleaseAllObjects();
    VXConsole console;
    OpenConsoleLog(console, "v");
    CreateGlobalObject();
    bool listedGone = false, strayGone = false;
    Watched* listed = CreateObject<Watched>(4321, &listedGone);
    Watched* stray = new Watched(99, &strayGone);
    const size_t before = MasterObjectCount();

    struct Case
    {
        const char* name;
        VXObject* object;
        const char* line;
        bool* destroyed;
        size_t countAfter;
    } cases[] = {
        {"listed", listed, "vxob\tRemoveObject {Asset (4321) Removed}", &listedGone, before - 1},
        {"not listed", stray, "vxob\tRemoveObject {Asset Object not found on the master list}", &strayGone, before - 1},
        {"global", GlobalObject(), "vxob\tRemoveObject {Cannot delete global objects}", nullptr, before - 1},
    };
    for (const Case& c : cases)
    {
        RemoveObject(c.object);
        if (c.destroyed)
        {
            EXPECT_TRUE(*c.destroyed) << c.name;
        }
        EXPECT_EQ(MasterObjectCount(), c.countAfter) << c.name;
    }
    EXPECT_NE(GlobalObject(), nullptr);
    EXPECT_EQ(FindObjectById(4321), nullptr);
    console.Stop();
    ReleaseAllObjects();

    const auto lines = Lines(vxtest::ReadFile(console.Path()));
    std::vector<std::string> removals;
    for (const std::string& line : lines)
        if (TextOf(line).rfind("vxob\tRemoveObject", 0) == 0) removals.push_back(TextOf(line));
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.line);
    EXPECT_EQ(removals, expected);
}
