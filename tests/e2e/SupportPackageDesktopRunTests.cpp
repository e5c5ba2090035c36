// FILE -> "Package for Support" on the desktop program with real X input: the request typed into
// the dialog, OK, and the zip the program leaves in the project folder, listed by 7-Zip, holding
// the project, its logs and the request but none of its media. Without 7-Zip on the program's
// PATH the program says so and keeps the request.
#include "e2e/DesktopDriver.h"
#include "support/ZipListing.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
fs::path MakeShow(const fs::path& root)
{
    const fs::path project = root / "show" / "show.vx";
    vxtest::WriteFile(project, "{\"Version\": \"4.0.0-0-g0\"}");
    vxtest::WriteFile(root / "show" / "Assets" / "clip.mp4", "media");
    vxtest::WriteFile(root / "show" / "temp" / "scratch.bin", "scratch");
    vxtest::WriteFile(root / "show" / "Notes" / "cues.txt", "cue 1");
    return project;
}

std::vector<fs::path> SupportZips(const fs::path& folder)
{
    std::vector<fs::path> zips;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().find("-SupportRequest.zip") != std::string::npos) zips.push_back(e.path());
    return zips;
}

std::vector<fs::path> Summaries(const fs::path& logs)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(logs, ec))
        if (e.path().filename().string().find("_supportRequestSummary.txt") != std::string::npos)
            found.push_back(e.path());
    return found;
}

// Opens the dialog, types the description and presses OK.
bool SendRequest(vxtest::DesktopDriver& desktop, const std::string& description)
{
    if (!desktop.ClickMenuItemRetrying("FILE", "Package for Support")) return false;
    vxtest::TextMatch label;
    if (!desktop.WaitForText("Description of the issue:", {}, 20s, &label)) return false;
    // The box lies right below its label.
    if (!desktop.Click({label.box.x + 40, label.box.y + label.box.h + 24})) return false;
    if (!desktop.Type(description)) return false;
    desktop.WaitFrames(3);
    desktop.Screenshot(desktop.Program().Folder().Path() / "support-request.png");
    const std::vector<vxtest::TextMatch> ok = desktop.FindWholeText("OK", {label.box.x - 20, label.box.y, 600, 400});
    if (ok.empty()) return false;
    return desktop.Click(ok.front().box.Centre());
}

// Polls a condition on what the program writes, bounded generously.
template <typename Done> bool Eventually(Done done, std::chrono::seconds limit = 120s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}
}

TEST(SupportPackageDesktopRun, TheRequestAndTheProjectFolderArePackedWithoutItsMedia)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path project = MakeShow(desktop.Program().Folder().Path());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    const fs::path logs = project.parent_path() / "Logs";
    ASSERT_TRUE(Eventually([&] {
        return vxtest::ProgramRun::AllLogsIn(logs).find("Loading project file") != std::string::npos;
    }));
    ASSERT_TRUE(SendRequest(desktop, "Outputs go black")) << desktop.Error();

    ASSERT_TRUE(Eventually([&] { return !SupportZips(project.parent_path()).empty(); }))
        << vxtest::ProgramRun::AllLogsIn(logs);
    // The request left "Logs" once it was packed.
    ASSERT_TRUE(Eventually([&] { return Summaries(logs).empty(); })) << vxtest::ProgramRun::AllLogsIn(logs);
    const std::vector<fs::path> zips = SupportZips(project.parent_path());
    ASSERT_EQ(zips.size(), 1u);
    const std::set<std::string> entries = vxtest::ZipEntries(zips.front());
    EXPECT_TRUE(entries.count("show.vx")) << testing::PrintToString(entries);
    EXPECT_TRUE(entries.count("Notes/cues.txt")) << testing::PrintToString(entries);
    bool summary = false, log = false;
    for (const std::string& e : entries)
    {
        EXPECT_NE(e.rfind("Assets", 0), 0u) << e;
        EXPECT_NE(e.rfind("temp", 0), 0u) << e;
        EXPECT_NE(e, "files.txt");
        summary = summary || (e.rfind("Logs/", 0) == 0 && e.find("_supportRequestSummary.txt") != std::string::npos);
        log = log || (e.rfind("Logs/log_", 0) == 0);
    }
    EXPECT_TRUE(summary) << testing::PrintToString(entries);
    EXPECT_TRUE(log) << testing::PrintToString(entries);
    EXPECT_FALSE(fs::exists(project.parent_path() / "files.txt"));
    EXPECT_TRUE(desktop.QuitProgram()) << desktop.Error();
}

TEST(SupportPackageDesktopRun, WithoutTheArchiverTheProgramSaysSoAndKeepsTheRequest)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path project = MakeShow(desktop.Program().Folder().Path());
    // The program runs with a PATH that holds no 7-Zip.
    const fs::path emptyBin = desktop.Program().Folder().Path() / "bin";
    fs::create_directories(emptyBin);
    desktop.SetProgramWrapper({"/usr/bin/env", "PATH=" + emptyBin.string()});
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    const fs::path logs = project.parent_path() / "Logs";
    ASSERT_TRUE(Eventually([&] {
        return vxtest::ProgramRun::AllLogsIn(logs).find("Loading project file") != std::string::npos;
    }));
    ASSERT_TRUE(SendRequest(desktop, "Outputs go black")) << desktop.Error();

    // The status bar and the notification show it in red (kept for a look; the text finder reads
    // the interface's light text only): the log tells.
    ASSERT_TRUE(Eventually([&] {
        return vxtest::ProgramRun::AllLogsIn(logs).find("Package interrupted: Couldn't find 7zip") != std::string::npos;
    })) << vxtest::ProgramRun::AllLogsIn(logs);
    desktop.Screenshot(desktop.Program().Folder().Path() / "support-failed.png");
    desktop.WaitFrames(10);
    const std::vector<fs::path> summaries = Summaries(logs);
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_NE(vxtest::ReadFile(summaries.front()).find("Description: Outputs go black"), std::string::npos);
    EXPECT_TRUE(SupportZips(project.parent_path()).empty());
    EXPECT_TRUE(desktop.QuitProgram()) << desktop.Error();
}

// HELP's support-mode crash ends the program by SIGABRT through the same handler: the crash zip
// of the project's log and file is left in "crashDumps".
TEST(SupportPackageDesktopRun, TheHelpMenusSoftwareCrashLeavesTheCrashZip)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path project = MakeShow(desktop.Program().Folder().Path());
    ASSERT_TRUE(desktop.Start({"-support", "-project", project.string()})) << desktop.Error();
    const fs::path logs = project.parent_path() / "Logs";
    ASSERT_TRUE(Eventually([&] {
        return vxtest::ProgramRun::AllLogsIn(logs).find("Loading project file") != std::string::npos;
    }));
    ASSERT_TRUE(desktop.OpenMenu("HELP")) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("BugSplat check")) << desktop.Error();
    // The program ends on the click's release, so the click itself never sees its frame.
    desktop.ClickText("Trigger software crash");
    ASSERT_TRUE(desktop.WaitForExit(120s)) << desktop.Error();
    // The virtual screen's wrapper hands the program's end on as a shell does (128 + signal).
    const vxtest::ProgramRun& run = desktop.Program();
    EXPECT_TRUE(run.TermSignal() == SIGABRT || run.ExitCode() == 128 + SIGABRT)
        << run.TermSignal() << " " << run.ExitCode();
    std::vector<fs::path> zips;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(project.parent_path() / "crashDumps", ec))
        if (e.path().extension() == ".zip") zips.push_back(e.path());
    ASSERT_EQ(zips.size(), 1u) << vxtest::ProgramRun::AllLogsIn(logs);
    const std::set<std::string> entries = vxtest::ZipEntries(zips.front());
    EXPECT_TRUE(entries.count("show.vx")) << testing::PrintToString(entries);
    const std::string stamp = zips.front().stem().string().substr(6);
    ASSERT_TRUE(entries.count("log_" + stamp + ".log")) << testing::PrintToString(entries);
    // The log file in the zip is the one on disk, which holds the menu's line.
    EXPECT_NE(vxtest::ReadFile(logs / ("log_" + stamp + ".log")).find("Software crash triggered from the HELP menu"),
              std::string::npos);
}
