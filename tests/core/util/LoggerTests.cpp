#include "core/util/Logger.h"

#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/FrontPanelDisplay.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/Paths.h"
#include "core/util/ProjectPath.h"
#include "core/util/SteadyClock.h"
#include "core/util/VXConsole.h"
#include "support/ScopedDisplay.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <condition_variable>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
class RecordingDisplay : public FrontPanelDisplay
{
public:
    void SetLed(int code) override { leds.push_back(code); }
    bool HasLogScreen() const override { return true; }
    void ShowLogLine(const std::string& time, int level, const std::string& message) override
    {
        lines.push_back({time, level, message});
    }
    void SetColour(float, float, float) override {}

    struct Line
    {
        std::string time;
        int level;
        std::string message;
    };
    std::vector<int> leds;
    std::vector<Line> lines;
};

class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logger = std::make_unique<Logger>(&clock);
        SetLogger(logger.get());
    }
    void TearDown() override
    {
        SetLogger(nullptr);
        SetLogMuted(false);
        SetFrontPanelDisplay(nullptr);
        SetCurrentProjectPath({});
        GetAppHooks() = AppHooks{};
    }
    std::string FileText() { return vxtest::ReadFile(logger->FilePath()); }
    std::vector<std::string> WindowLines()
    {
        std::vector<std::string> lines;
        std::string text = logger->WindowText();
        size_t start = 0, end;
        while ((end = text.find('\n', start)) != std::string::npos)
        {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    vxtest::ScopedAppFolders folders;
    SteppedClock clock;
    std::unique_ptr<Logger> logger;
};

const std::regex kLinePattern(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[([a-z]+)\]\[([^\]]*)\] (.*)\n$)");
}

TEST_F(LoggerTest, FreshMachineGetsLogsFolderAndHeaderFirst)
{
    fs::path path = logger->FilePath();
    EXPECT_EQ(path.parent_path(), folders.DataDir() / "logs");
    EXPECT_EQ(path.filename().string(), "log_" + logger->FileStamp() + ".log");
    std::string text = FileText();
    EXPECT_EQ(text.rfind("###Vorexa 4###\n#Build:\t", 0), 0u) << text;
    EXPECT_NE(text.find("\n#Current time:\t"), std::string::npos);
    EXPECT_NE(text.find("\n\n#Graphic cards:\n#Drives:\n\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("#CPU"), std::string::npos);
    EXPECT_EQ(text.find("#RAM"), std::string::npos);
}

TEST_F(LoggerTest, ShutDownFlushesAndAppendsTheClosingLine)
{
    LogMessage("Cat", 0, "last");
    logger->WriteClosingLine();
    std::string text = FileText();
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\] last\n\n\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\]\[info\]\[Exit------------\] Application closing\n$)")))
        << text;
}

TEST_F(LoggerTest, HeaderListsTheSystemSummary)
{
    GetAppHooks().systemSummary = [] {
        SystemSummary s;
        s.processor = "Test CPU";
        s.graphicsCards = {"llvmpipe"};
        s.ramText = "16";
        s.drives = {{"/", " 100 GB"}};
        return s;
    };
    logger->WriteHeader();
    std::string text = FileText();
    EXPECT_NE(text.find("\n\n#CPU: Test CPU\n#Graphic cards:\n# - llvmpipe\n#RAM: 16 GB\n#Drives:\n# - / 100 GB\n\n"),
              std::string::npos)
        << text;
}

TEST_F(LoggerTest, WindowAndFileLinesHaveTheExactFormat)
{
    LogMessage("Filesystem", LogLevel_Warning, "disk %d is %s", 2, "full");
    auto lines = WindowLines();
    ASSERT_EQ(lines.size(), 1u);
    std::smatch m;
    std::string line = lines[0] + "\n";
    ASSERT_TRUE(std::regex_match(line, m, kLinePattern)) << line;
    EXPECT_EQ(m[1], "warning");
    EXPECT_EQ(m[2], "Filesystem");
    EXPECT_EQ(m[3], "disk 2 is full");
    EXPECT_EQ(line[26], 'w');
    ASSERT_EQ(logger->PendingLines().size(), 1u);
    EXPECT_EQ(logger->PendingLines()[0], line);
    EXPECT_EQ(logger->LineStarts(), (std::vector<int>{0, static_cast<int>(line.size())}));
    EXPECT_EQ(logger->LineCount(), 1);
}

TEST_F(LoggerTest, LevelWordsAndStatusColours)
{
    struct Case { int level; const char* word; int colour; };
    const Case cases[] = {{1, "warning", 13}, {2, "error", 14}, {3, "success", 3}, {4, "user", 1}, {0, "info", 1}, {9, "info", 1}};
    for (const Case& c : cases)
    {
        logger->SetStatusColour(1);
        LogMessage("Cat", c.level, "m");
        std::string last = WindowLines().back() + "\n";
        std::smatch m;
        ASSERT_TRUE(std::regex_match(last, m, kLinePattern));
        EXPECT_EQ(m[1], c.word) << c.level;
        EXPECT_EQ(logger->StatusColour(), c.colour) << c.level;
    }
}

TEST_F(LoggerTest, WindowCutsAt128CharactersFileKeepsAll)
{
    for (size_t length : {128u, 129u})
    {
        logger->Clear();
        std::string message(length, 'x');
        LogMessage("Cut", 0, "%s", message.c_str());
        std::string shown = length > 128 ? std::string(128, 'x') + "..." : message;
        std::smatch m;
        std::string line = WindowLines().back() + "\n";
        ASSERT_TRUE(std::regex_match(line, m, kLinePattern));
        EXPECT_EQ(m[3], shown);
        EXPECT_EQ(logger->StatusText(), shown);
        std::string fileLine = logger->PendingLines().back();
        ASSERT_TRUE(std::regex_match(fileLine, m, kLinePattern));
        EXPECT_EQ(m[3], message);
    }
}

// Names in other scripts are cut before a character, never inside one, wherever a message is
// cut: the window and status line at 128 bytes, the display at 24, the 520 bytes of the
// forwarding and console front ends, and the room of a file line, which keeps its line end so
// that the next message stays a line of its own.
TEST_F(LoggerTest, CutsEndOnAWholeCharacterAndAFileLineKeepsItsEnd)
{
    RecordingDisplay display;
    SetFrontPanelDisplay(&display);
    const std::string eAcute = "\xC3\xA9", euro = "\xE2\x82\xAC";
    const struct
    {
        std::string message, window, shown;
    } cases[] = {
        {std::string(127, 'x') + eAcute, std::string(127, 'x') + "...", std::string(24, 'x') + "..."},
        {std::string(126, 'x') + euro, std::string(126, 'x') + "...", std::string(24, 'x') + "..."},
        {std::string(126, 'x') + eAcute, std::string(126, 'x') + eAcute, std::string(24, 'x') + "..."},
        {std::string(23, 'd') + euro, std::string(23, 'd') + euro, std::string(23, 'd') + "..."},
        {std::string(22, 'd') + euro, std::string(22, 'd') + euro, std::string(22, 'd') + "..."},
        {std::string(21, 'd') + euro, std::string(21, 'd') + euro, std::string(21, 'd') + euro},
    };
    for (const auto& c : cases)
    {
        LogMessage("Cut", 0, "%s", c.message.c_str());
        std::smatch m;
        const std::string line = WindowLines().back() + "\n";
        ASSERT_TRUE(std::regex_match(line, m, kLinePattern)) << line;
        EXPECT_EQ(m[3], c.window);
        EXPECT_EQ(logger->StatusText(), c.window);
        EXPECT_EQ(display.lines.back().message, c.shown);
        const std::string fileLine = logger->PendingLines().back();
        ASSERT_TRUE(std::regex_match(fileLine, m, kLinePattern));
        EXPECT_EQ(m[3], c.message);
    }

    // The 520 bytes of a forwarded message: the euro sign at bytes 518 to 520 does not fit.
    LogAndForward("Cut", 0, "%s", (std::string(517, 'x') + euro).c_str());
    {
        std::smatch m;
        const std::string fileLine = logger->PendingLines().back();
        ASSERT_TRUE(std::regex_match(fileLine, m, kLinePattern));
        EXPECT_EQ(m[3], std::string(517, 'x'));
    }

    // A message longer than a file line's room: the line is cut on a whole euro sign and ends
    // with its line break; the next message follows on its own line.
    std::string many;
    for (int i = 0; i < 2000; ++i) many += euro;
    LogMessage("Cut", 0, "%s", many.c_str());
    LogMessage("Cut", 0, "next");
    logger->FlushToFile();
    const std::string file = FileText();
    const size_t first = file.find("[Cut] " + euro);
    ASSERT_NE(first, std::string::npos);
    const size_t end = file.find('\n', first);
    ASSERT_NE(end, std::string::npos);
    const std::string kept = file.substr(first + 6, end - first - 6);
    EXPECT_EQ(kept.size() % 3, 0u) << kept.size();
    EXPECT_EQ(kept, many.substr(0, kept.size()));
    EXPECT_LT(end - file.rfind('\n', first) - 1, 5120u);
    EXPECT_EQ(file.compare(end + 1, 1, "["), 0);
    EXPECT_NE(file.find("[Cut] next\n", end), std::string::npos);
}

// A show that logs every frame for weeks keeps the newest lines of its window within the bound,
// whole and in order, and the line count still counts every line.
TEST_F(LoggerTest, TheWindowKeepsTheNewestLinesWithinItsBound)
{
    const size_t kLimit = Logger::kWindowTextLimit;
    const std::string filler = std::string(4095, 'f') + "\n";
    const size_t lines = kLimit / filler.size() + 10;
    for (size_t i = 0; i < lines; ++i) logger->AppendToWindow(filler);
    LogMessage("Last", 0, "the newest");
    const std::string text = logger->WindowText();
    EXPECT_LE(text.size(), kLimit);
    EXPECT_GE(text.size(), kLimit / 4);
    EXPECT_EQ(logger->LineCount(), static_cast<int>(lines + 1));
    const std::vector<int> starts = logger->LineStarts();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.front(), 0);
    EXPECT_EQ(static_cast<size_t>(starts.back()), text.size());
    for (size_t i = 1; i < starts.size(); ++i)
        ASSERT_EQ(text[static_cast<size_t>(starts[i] - 1)], '\n') << i;
    EXPECT_EQ(text.compare(0, filler.size(), filler), 0);
    const std::vector<std::string> shown = WindowLines();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().find("[Last] the newest"), std::string::npos);
    logger->Clear();
}

TEST_F(LoggerTest, PercentSignsAreWrittenLiterally)
{
    LogMessage("Cat", 0, "%s", "50% off %s %d");
    LogAndForward("Cat", 0, "%s", "a %s b");
    LogWithConsole("Cat", 0, "%s", "c %d d");
    auto lines = WindowLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("] 50% off %s %d"));
    EXPECT_TRUE(lines[1].ends_with("] a %s b"));
    EXPECT_TRUE(lines[2].ends_with("] c %d d"));
}

TEST_F(LoggerTest, MutedLeavesNoTraceAnywhere)
{
    RecordingDisplay display;
    SetFrontPanelDisplay(&display);
    SetLogMuted(true);
    LogMessage("Cat", LogLevel_Error, "hidden");
    LogAndForward("Cat", LogLevel_Error, "hidden");
    EXPECT_EQ(logger->WindowText(), "");
    EXPECT_TRUE(logger->PendingLines().empty());
    EXPECT_TRUE(logger->Categories().empty());
    EXPECT_EQ(logger->StatusText(), "");
    EXPECT_EQ(logger->StatusColour(), 1);
    EXPECT_TRUE(display.leds.empty());
    EXPECT_TRUE(display.lines.empty());
    SetLogMuted(false);
    LogMessage("Cat", 0, "shown");
    EXPECT_FALSE(logger->WindowText().empty());
}

TEST_F(LoggerTest, CategoriesAreUniqueAndCaseSensitive)
{
    LogMessage("Filesystem", 0, "a");
    LogMessage("Filesystem", 0, "b");
    LogMessage("filesystem", 0, "c");
    EXPECT_EQ(logger->Categories(), (std::vector<std::string>{"Filesystem", "filesystem"}));
    logger->Clear();
    EXPECT_TRUE(logger->Categories().empty());
    EXPECT_EQ(logger->WindowText(), "");
    EXPECT_EQ(logger->LineStarts(), std::vector<int>{0});
    EXPECT_EQ(logger->LineCount(), 3);  // only the project close resets it
}

// A "Write to log" node whose header is wired to changing text (an OSC string) makes a new
// category with every line: the buttons of the log window stop at a bound, so that neither each
// line's look-up nor each drawing of the window grows with the run, while every line is logged.
TEST_F(LoggerTest, CategoriesStopAtTheirBoundWhileEveryLineIsLogged)
{
    LogMessage("Filesystem", 0, "first");
    const int lines = static_cast<int>(Logger::kCategoryLimit) + 100;
    for (int i = 0; i < lines; ++i) LogMessage(("Header " + std::to_string(i)).c_str(), 0, "x");
    LogMessage("Filesystem", 0, "again");
    const std::vector<std::string> categories = logger->Categories();
    ASSERT_EQ(categories.size(), Logger::kCategoryLimit);
    EXPECT_EQ(categories.front(), "Filesystem");
    EXPECT_EQ(categories.back(), "Header " + std::to_string(Logger::kCategoryLimit - 2));
    EXPECT_EQ(logger->LineCount(), lines + 2);
    EXPECT_NE(logger->WindowText().find("[Header " + std::to_string(lines - 1) + "] x"), std::string::npos);
    logger->Clear();
    LogMessage("Vornet", 0, "after a clear");
    EXPECT_EQ(logger->Categories(), std::vector<std::string>{"Vornet"});
}

TEST_F(LoggerTest, PendingLinesFlushSixSecondsAfterTheLastFlush)
{
    std::string before = FileText();
    LogMessage("Cat", 0, "pending");
    clock.Advance(5999ms);
    logger->Tick();
    EXPECT_EQ(FileText(), before);
    clock.Advance(1ms);
    logger->Tick();
    EXPECT_TRUE(logger->PendingLines().empty());
    EXPECT_NE(FileText().find("[info][Cat] pending\n"), std::string::npos);
}

TEST_F(LoggerTest, TheTestSettingFlushesPendingLinesInTheNextFrame)
{
    // Only "each-frame" switches it on; any other value leaves the 6 s.
    for (const char* value : {"each-frame", "yes"})
    {
        SCOPED_TRACE(value);
        setenv("VOREXA_TEST_LOG", value, 1);
        Logger watched(&clock);
        unsetenv("VOREXA_TEST_LOG");
        SetLogger(&watched);
        LogMessage("Cat", 0, "seen at once with %s", value);
        clock.Advance(16ms);
        watched.Tick();
        const bool written = vxtest::ReadFile(watched.FilePath()).find("[Cat] seen at once with " + std::string(value) + "\n") !=
                             std::string::npos;
        EXPECT_EQ(written, std::string_view(value) == "each-frame");
        SetLogger(logger.get());
        clock.Advance(1s);
    }
}

TEST_F(LoggerTest, TimedStatusColourExpiresAndInfoRestartsIt)
{
    RecordingDisplay display;
    SetFrontPanelDisplay(&display);
    LogMessage("Cat", LogLevel_Warning, "careful");
    EXPECT_EQ(logger->StatusColour(), 13);
    EXPECT_TRUE(logger->IsTimedStatus());
    clock.Advance(4s);
    LogMessage("Cat", LogLevel_Info, "later");  // keeps the colour, restarts the expiry
    EXPECT_EQ(logger->StatusColour(), 13);
    clock.Advance(5s);
    logger->Tick();
    EXPECT_EQ(logger->StatusColour(), 13);  // expiry reached but not passed by 1 ms
    clock.Advance(1ms);
    logger->Tick();
    EXPECT_EQ(logger->StatusColour(), 1);
    EXPECT_FALSE(logger->IsTimedStatus());
    EXPECT_EQ(display.leds, (std::vector<int>{4, 3}));
}

TEST_F(LoggerTest, UserHighlightFadesOverOneSecond)
{
    LogMessage("Cat", LogLevel_User, "look");
    EXPECT_TRUE(logger->IsUserHighlight());
    clock.Advance(250ms);
    EXPECT_FLOAT_EQ(logger->UserHighlightAlpha(), 0.75f);
    clock.Advance(751ms);
    logger->Tick();
    EXPECT_FALSE(logger->IsUserHighlight());
}

TEST_F(LoggerTest, BlinkTimeZeroKeepsTheColour)
{
    logger->SetBlinkSeconds(0);
    LogMessage("Cat", LogLevel_Error, "stays");
    clock.Advance(60s);
    logger->Tick();
    EXPECT_EQ(logger->StatusColour(), 14);
    EXPECT_FALSE(logger->IsTimedStatus());
}

TEST_F(LoggerTest, DisplayGetsLedsAndShortLogLines)
{
    RecordingDisplay display;
    SetFrontPanelDisplay(&display);
    LogMessage("Cat", LogLevel_Error, "%s", std::string(30, 'e').c_str());
    LogMessage("Cat", LogLevel_User, "short");
    LogMessage("Cat", LogLevel_Success, "ok");
    EXPECT_EQ(display.leds, (std::vector<int>{5, 6}));
    ASSERT_EQ(display.lines.size(), 3u);
    EXPECT_EQ(display.lines[0].message, std::string(24, 'e') + "...");
    EXPECT_TRUE(std::regex_match(display.lines[0].time, std::regex(R"(\d\d:\d\d:\d\d)")));
    EXPECT_EQ(display.lines[1].message, "short");
    EXPECT_EQ(display.lines[1].level, LogLevel_User);
}

// A display whose log line throws: the message fails, and the logger can still be swapped out
// afterwards (as shut-down does) rather than waiting for the failed call to end.
TEST_F(LoggerTest, AMessageThatThrowsStillLetsTheLoggerBeSwappedOut)
{
    class ThrowingDisplay : public RecordingDisplay
    {
    public:
        void ShowLogLine(const std::string&, int, const std::string&) override { throw std::runtime_error("display gone"); }
    } display;
    SetFrontPanelDisplay(&display);
    EXPECT_THROW(LogMessage("Cat", LogLevel_Info, "to the display"), std::runtime_error);
    SetFrontPanelDisplay(nullptr);
    SetLogger(nullptr);  // returns only once no call is counted as inside the logger
    EXPECT_EQ(GetLogger(), nullptr);
    SetLogger(logger.get());
    LogMessage("Cat", LogLevel_Info, "after");
    EXPECT_NE(logger->WindowText().find("after"), std::string::npos);
}

TEST_F(LoggerTest, OldLogFilesAreDeletedFromSevenDaysAndOneSecond)
{
    fs::path folder = logger->FilePath().parent_path();
    auto now = fs::file_time_type::clock::now();
    struct Case { const char* name; std::chrono::seconds age; bool kept; };
    const Case cases[] = {
        {"log_a.log", 604800s, true},
        {"log_b.log", 604801s, false},
        {"log_c.LOG", 2000000s, true},
        {"notes.txt", 2000000s, true},
    };
    for (const Case& c : cases)
    {
        vxtest::WriteFile(folder / c.name, "x");
        fs::last_write_time(folder / c.name, now - c.age);
    }
    logger->DeleteOldLogFiles();
    for (const Case& c : cases) EXPECT_EQ(fs::exists(folder / c.name), c.kept) << c.name;
    EXPECT_TRUE(fs::exists(logger->FilePath()));
}

TEST_F(LoggerTest, OpeningAProjectMovesTheLogIntoItsLogsFolder)
{
    VXConsole console;
    OpenConsoleLog(console, "Vorexa 4.0.0-test");
    LogMessage("Cat", 0, "before");
    logger->FlushToFile();
    fs::path programDataFile = logger->FilePath();
    fs::path project = folders.Folder() / "show" / "show.vx";
    fs::create_directories(project.parent_path());
    SetCurrentProjectPath(project);
    logger->OpenLogFile();
    EXPECT_EQ(logger->FilePath(), project.parent_path() / "Logs" / programDataFile.filename());
    EXPECT_TRUE(fs::exists(programDataFile));
    LogMessage("Cat", 0, "after");
    logger->FlushToFile();
    std::string text = FileText();
    EXPECT_NE(text.find("] before\n"), std::string::npos);
    EXPECT_NE(text.find("] after\n"), std::string::npos);
    EXPECT_EQ(vxtest::ReadFile(programDataFile).find("] after\n"), std::string::npos);
    console.Stop();
    EXPECT_NE(vxtest::ReadFile(console.Path()).find("log file in from ProgramData into Project folder"),
              std::string::npos);
}

// Saving under a new name beside the old one, or applying the same folder again, finds the log
// already in that Logs folder: it stays there, with no copy and no error for the operator.
TEST_F(LoggerTest, ALogAlreadyInTheProjectsLogsFolderStaysWithoutAnError)
{
    fs::path folder = folders.Folder() / "show";
    fs::create_directories(folder);
    SetCurrentProjectPath(folder / "show.vx");
    logger->OpenLogFile();
    const fs::path inProject = logger->FilePath();
    ASSERT_EQ(inProject.parent_path(), folder / "Logs");
    LogMessage("Cat", 0, "first name");
    logger->FlushToFile();

    for (const char* name : {"show_v2.vx", "show_v2.vx"})
    {
        SetCurrentProjectPath(folder / name);
        logger->OpenLogFile();
        EXPECT_EQ(logger->FilePath(), inProject) << name;
    }
    LogMessage("Cat", 0, "second name");
    logger->FlushToFile();
    EXPECT_EQ(logger->WindowText().find("[error]"), std::string::npos) << logger->WindowText();
    const std::string text = FileText();
    EXPECT_NE(text.find("] first name\n"), std::string::npos);
    EXPECT_NE(text.find("] second name\n"), std::string::npos);
}

// A show saved into a folder, elsewhere and back (Save As to another folder and back again):
// the folder it comes back to holds an earlier copy of this very log, which takes up the lines
// written since. The copy left in the other folder stays, and every line is in the open show's
// log once.
TEST_F(LoggerTest, ALogSavedBackIntoAFolderTakesUpItsEarlierCopyThere)
{
    const fs::path name = logger->FilePath().filename();
    const fs::path first = folders.Folder() / "a", second = folders.Folder() / "c";
    fs::create_directories(first);
    fs::create_directories(second);
    struct Step
    {
        const char* line;
        fs::path folder;
    } steps[] = {{"in a", first}, {"in c", second}, {"in a again", first}, {"in c again", second}};
    for (const Step& step : steps)
    {
        SetCurrentProjectPath(step.folder / "show.vx");
        logger->OpenLogFile();
        EXPECT_EQ(logger->FilePath(), step.folder / "Logs" / name) << step.line;
        LogMessage("Cat", 0, "%s", step.line);
        logger->FlushToFile();
    }
    EXPECT_EQ(logger->WindowText().find("[error]"), std::string::npos) << logger->WindowText();
    const std::string text = FileText();
    for (const Step& step : steps)
    {
        const std::string line = std::string("] ") + step.line + "\n";
        const size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << step.line;
        EXPECT_EQ(text.find(line, at + 1), std::string::npos) << step.line << " is in the log twice";
    }
    // The copy in a, left when the show went back to c, holds everything up to then.
    const std::string left = vxtest::ReadFile(first / "Logs" / name);
    for (const char* line : {"in a", "in c", "in a again"})
        EXPECT_NE(left.find(std::string("] ") + line + "\n"), std::string::npos) << line;
}

// A file of the log's name that is another log (the project's log of a session begun in the
// same second) is kept as it is; this log goes beside it under the next free name, whole, and
// stays there when the folder is applied again.
TEST_F(LoggerTest, AnotherLogOfTheSameNameStaysAndTheLogGoesBesideIt)
{
    const fs::path name = logger->FilePath().filename();
    const fs::path folder = folders.Folder() / "show";
    fs::create_directories(folder / "Logs");
    const std::string other = "[2027-01-01 22:00:00.000][info][Cat] the other session\n";
    vxtest::WriteFile(folder / "Logs" / name, other);
    LogMessage("Cat", 0, "this session");
    logger->FlushToFile();

    SetCurrentProjectPath(folder / "show.vx");
    logger->OpenLogFile();
    const fs::path moved = logger->FilePath();
    EXPECT_EQ(moved.parent_path(), folder / "Logs");
    EXPECT_EQ(moved.filename().string(), name.stem().string() + "-2.log");
    LogMessage("Cat", 0, "after the move");
    logger->FlushToFile();
    logger->OpenLogFile();
    EXPECT_EQ(logger->FilePath(), moved);

    EXPECT_EQ(vxtest::ReadFile(folder / "Logs" / name), other);
    const std::string text = FileText();
    EXPECT_NE(text.find("] this session\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] after the move\n"), std::string::npos) << text;
    EXPECT_EQ(logger->WindowText().find("[error]"), std::string::npos) << logger->WindowText();
}

TEST_F(LoggerTest, ProjectFolderWithoutRoomForLogsKeepsProgramDataFile)
{
    fs::path blocker = folders.Folder() / "blocker";
    vxtest::WriteFile(blocker, "not a folder");
    SetCurrentProjectPath(blocker / "show.vx");
    fs::path before = logger->FilePath();
    logger->OpenLogFile();
    EXPECT_EQ(logger->FilePath(), before);
    EXPECT_NE(logger->WindowText().find("Failed to create directory"), std::string::npos);
}

TEST_F(LoggerTest, ClosingAProjectStartsANewProgramDataFile)
{
    LogMessage("Cat", 0, "pending across");
    SetCurrentProjectPath({});
    logger->OpenLogFile();
    std::string text = FileText();
    size_t header = text.find("###Vorexa 4###");
    size_t line = text.find("] pending across\n");
    EXPECT_EQ(header, 0u);
    EXPECT_NE(line, std::string::npos);
    EXPECT_LT(header, line);
}

namespace
{
class ForwardingEntry : public MachineEntry
{
public:
    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return name; }
    std::string GroupName() const override { return "g"; }
    std::string Name() const override { return name; }
    const std::string& DataAddr() const override { return name; }
    int32_t DataConnectionState() const override { return connection; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
    int32_t role = MachineRole_Secondary;
    int32_t connection = kDataConnectionConnected;
    std::string name = "render1";
};
}

TEST_F(LoggerTest, LogAndForwardLeavesTheMessageForThePrimary)
{
    ForwardingEntry local;
    MachineEntryList() = {&local};
    DefaultClusterLink().enabled = true;
    LogAndForward("Media", LogLevel_Error, "clip %s missing", "a.mp4");
    std::string message = TakePendingClusterMessage();
    EXPECT_NE(message.find("\"type\":2"), std::string::npos) << message;
    EXPECT_NE(message.find("\"text\":\"Media > clip a.mp4 missing\""), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with("}\n"));
    EXPECT_EQ(TakePendingClusterMessage(), "");

    local.role = MachineRole_Primary;
    LogAndForward("Media", 0, "on the primary");
    EXPECT_EQ(TakePendingClusterMessage(), "");
    local.role = MachineRole_Secondary;
    local.connection = 0;
    LogAndForward("Media", 0, "not connected");
    EXPECT_EQ(TakePendingClusterMessage(), "");
    MachineEntryList().clear();
    DefaultClusterLink().enabled = false;
}

// A device thread's message is handed to the Primary as a main-thread one is. The device
// thread reads what the main thread published for the frame, never the machine list the main
// thread edits.
TEST_F(LoggerTest, ADeviceThreadsMessageIsForwardedAsTheMainThreadPublishedIt)
{
    ForwardingEntry local;
    MachineEntryList() = {&local};
    DefaultClusterLink().enabled = true;
    const struct
    {
        int32_t role;
        int32_t connection;
        bool forwarded;
    } rows[] = {
        {MachineRole_Secondary, kDataConnectionConnected, true},
        {MachineRole_Primary, kDataConnectionConnected, false},
        {MachineRole_Secondary, 0, false},
        {MachineRole_Secondary, kDataConnectionConnected, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.role * 10 + row.connection);
        local.role = row.role;
        local.connection = row.connection;
        PublishForwardToPrimary();
        // The list changes after the publication: the device thread goes by the published answer.
        local.role = row.forwarded ? MachineRole_Primary : MachineRole_Secondary;
        local.connection = row.forwarded ? 0 : kDataConnectionConnected;
        std::thread device([] { LogAndForward("Device", LogLevel_Warning, "from the device thread"); });
        device.join();
        const std::string message = TakePendingClusterMessage();
        EXPECT_EQ(message.find("Device > from the device thread") != std::string::npos, row.forwarded) << message;
    }
    MachineEntryList().clear();
    DefaultClusterLink().enabled = false;
    PublishForwardToPrimary();
}

// Until the first frame has published its answer, a device thread's message stays here: the
// device thread never works the answer out from the machine list the main thread is editing,
// and an answer published before the logger was installed (an earlier run) is not this run's.
// The main thread, which installed the logger, still works its answer out.
TEST_F(LoggerTest, ADeviceThreadsMessageBeforeTheFirstPublicationStaysHere)
{
    ForwardingEntry local;
    MachineEntryList() = {&local};
    DefaultClusterLink().enabled = true;
    PublishForwardToPrimary();  // the last frame of an earlier run forwarded
    Logger fresh(&clock);
    SetLogger(&fresh);
    std::thread device([] { LogAndForward("Device", LogLevel_Warning, "from the device thread"); });
    device.join();
    EXPECT_EQ(TakePendingClusterMessage(), "") << "a device thread forwarded before this run published";
    LogAndForward("Media", LogLevel_Error, "from the main thread");
    EXPECT_NE(TakePendingClusterMessage().find("Media > from the main thread"), std::string::npos);
    PublishForwardToPrimary();
    std::thread published([] { LogAndForward("Device", LogLevel_Warning, "after the publication"); });
    published.join();
    EXPECT_NE(TakePendingClusterMessage().find("Device > after the publication"), std::string::npos);
    SetLogger(logger.get());
    MachineEntryList().clear();
    DefaultClusterLink().enabled = false;
    PublishForwardToPrimary();
}

TEST_F(LoggerTest, LogDebugOnlyInRemoteSupportMode)
{
    LogDebug("hidden %d", 1);
    EXPECT_EQ(logger->WindowText(), "");
    SetRemoteSupportMode(true);
    LogDebug("shown %d", 2);
    SetRemoteSupportMode(false);
    EXPECT_NE(logger->WindowText().find("[user][Debug] shown 2\n"), std::string::npos);
}

// ---- The log window, drawn in a real Dear ImGui context without a renderer -------------------

namespace
{
class ImGuiFrames
{
public:
    ImGuiFrames()
    {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        unsigned char* pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~ImGuiFrames() { ImGui::DestroyContext(); }

    // One frame with the mouse at pos; returns whether the item with the given id was hovered.
    ImGuiID Frame(Logger& logger, ImVec2 mouse, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("Logs");
        logger.DrawLogWindow();
        ImGui::End();
        ImGuiID hovered = ImGui::GetHoveredID();
        ImGui::Render();
        return hovered;
    }
};

// The id a button gets inside the log window's id scope (window, Logger id, category index).
ImGuiID CategoryButtonId(const Logger& logger, int index, const char* label)
{
    ImGuiID window = ImHashStr("Logs");
    ImGuiID scope = ImHashStr(logger.Id(), 0, window);
    ImGuiID indexed = ImHashData(&index, sizeof(index), scope);
    return ImHashStr(label, 0, indexed);
}
}

TEST_F(LoggerTest, LogWindowCategoryButtonSetsTheFilter)
{
    LogMessage("Filesystem", LogLevel_Error, "one");
    LogMessage("Workspace", LogLevel_Warning, "two");
    for (int i = 0; i < 500; ++i) LogMessage("Filesystem", LogLevel_Info, "line %d", i);
    ImGuiFrames frames;
    ImGuiID target = CategoryButtonId(*logger, 1, "Workspace");
    frames.Frame(*logger, ImVec2(-1, -1), false);
    // Find the button by moving the mouse over the window until it is hovered.
    ImVec2 found(-1, -1);
    for (float y = 0; y < 200 && found.x < 0; y += 3)
        for (float x = 0; x < 400 && found.x < 0; x += 6)
            if (frames.Frame(*logger, ImVec2(x, y), false) == target) found = ImVec2(x, y);
    ASSERT_GE(found.x, 0) << "category button not found";
    frames.Frame(*logger, found, true);
    frames.Frame(*logger, found, false);
    EXPECT_EQ(logger->FilterText(), "Workspace");
    // With the filter active every passing line is drawn; without it only the visible ones.
    frames.Frame(*logger, ImVec2(-1, -1), false);
    logger->SetFilterText("");
    frames.Frame(*logger, ImVec2(-1, -1), false);
}

TEST_F(LoggerTest, ClearLogButtonEmptiesTheWindow)
{
    LogMessage("Cat", 0, "x");
    ImGuiFrames frames;
    ImGuiID window = ImHashStr("Logs");
    ImGuiID target = ImHashStr("Clear log", 0, ImHashStr(logger->Id(), 0, window));
    ImVec2 found(-1, -1);
    for (float y = 0; y < 200 && found.x < 0; y += 3)
        if (frames.Frame(*logger, ImVec2(100, y), false) == target) found = ImVec2(100, y);
    ASSERT_GE(found.x, 0);
    frames.Frame(*logger, found, true);
    frames.Frame(*logger, found, false);
    EXPECT_EQ(logger->WindowText(), "");
    EXPECT_TRUE(logger->Categories().empty());
}

// The two buttons above the log open the current log file and its folder with the desktop's
// opener (here a script that writes down what it was given).
TEST_F(LoggerTest, LogWindowButtonsOpenTheLogFileAndItsFolder)
{
    vxtest::ScopedDisplay display(":99");
    vxtest::TempFolder temp;
    const fs::path marker = temp / "opened";
    const fs::path script = temp / "opener.sh";
    vxtest::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    SetShellOpenProgram(script.string());
    LogMessage("Cat", 0, "x");
    logger->FlushToFile();

    ImGuiFrames frames;
    const ImGuiID scope = ImHashStr(logger->Id(), 0, ImHashStr("Logs"));
    const ImGuiID table = ImHashStr("logheader", 0, scope);
    struct Case
    {
        const char* label;
        fs::path opened;
    } cases[] = {{"Open log file", logger->FilePath()}, {"Open log folder", logger->FilePath().parent_path()}};
    for (const Case& c : cases)
    {
        const ImGuiID target = ImHashStr(c.label, 0, table);
        ImVec2 found(-1, -1);
        for (float y = 0; y < 120 && found.x < 0; y += 2)
            for (float x = 4; x < 800 && found.x < 0; x += 40)
                if (frames.Frame(*logger, ImVec2(x, y), false) == target) found = ImVec2(x, y);
        ASSERT_GE(found.x, 0) << c.label << " not found";
        fs::remove(marker);
        frames.Frame(*logger, found, true);
        frames.Frame(*logger, found, false);
        while (ReapShellOpenChildren() > 0) std::this_thread::yield();
        EXPECT_EQ(vxtest::ReadFile(marker), c.opened.string()) << c.label;
    }
    SetShellOpenProgram("xdg-open");
}

namespace
{
// A log screen that holds the line it is shown until the test lets it go, and tells whether the
// logger it came from went away in the meantime.
class HoldingDisplay : public FrontPanelDisplay
{
public:
    void SetLed(int) override {}
    bool HasLogScreen() const override { return true; }
    void ShowLogLine(const std::string&, int, const std::string&) override
    {
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        // Bounded: a logger that waits for this call never goes while the line is held.
        changed.wait_for(lock, 300ms, [this] { return loggerGone; });
        goneWhileInside = loggerGone;
    }
    void SetColour(float, float, float) override {}

    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool loggerGone = false;
    bool goneWhileInside = false;
};
}

// A thread that logs while the logger is swapped out (a connection ending beside a test's own
// logger, the program's threads at shut-down): the logger may go only once the call is done.
TEST(LoggerLifetime, ALoggerGoesOnlyAfterTheLogCallsThatHoldItAreDone)
{
    vxtest::ScopedAppFolders folders;
    SteppedClock clock;
    auto owned = std::make_unique<Logger>(&clock);
    SetLogger(owned.get());
    HoldingDisplay display;
    SetFrontPanelDisplay(&display);
    std::thread logging([] { LogMessage("Test", LogLevel_Info, "a line as the logger goes"); });
    {
        std::unique_lock lock(display.mutex);
        ASSERT_TRUE(display.changed.wait_for(lock, 10s, [&] { return display.inside; }));
    }
    std::thread ending([&] {
        SetLogger(nullptr);
        owned.reset();
        std::lock_guard lock(display.mutex);
        display.loggerGone = true;
        display.changed.notify_all();
    });
    logging.join();
    ending.join();
    SetFrontPanelDisplay(nullptr);
    EXPECT_FALSE(display.goneWhileInside) << "the logger was freed while a log call was still inside it";
    EXPECT_EQ(GetLogger(), nullptr);
}
