// A QA replay in the built program: a small show with one screen, a recording whose keypad-1
// marker exports the stage's textures and whose click opens the FILE menu, replayed with
// -start-aqa_macro through the headless back end's input queue. The first run has no
// reference and leaves the exports; with those as the reference the next run passes; with one
// texel of the reference changed the run after it reports "Textures not equal". A test run
// file with -start-aqa_testrun opens each entry's project itself, and its entries that name
// missing files are left out.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ScreenText.h"
#include "platform/ProcessLauncher.h"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const QaRunShow = R"({
  "Version": "4.0.0-dev",
  "Viewport": {
   "Objects": [
    {"VXId": 7102, "VXType": 0, "Type": 1, "Name": "Flat", "Pos": [0, 1, 0], "Size": [2, 1.125, 0.01],
     "Data": {"Resolution": [64, 36]}}]}
})";

// A pointer line, keypad 1 down and up (one texture export), then a click on the FILE menu,
// which the replay puts into the main window's input once the layout the replay starts from
// has settled.
const char* const QaRunRecording = "#Flat screen export\n#QA Author\n#Core\n#One export\n#Show.vx\n"
                                   "#Time: 2026-12-29 03:00:00\n"
                                   "0.00000|3|40|40\n0.10000|4|257\n0.20000|5|257\n"
                                   "0.50000|3|28|11\n1.00000|0|28|11|0\n1.10000|1|28|11|0\n1.50000|3|28|12\n"
                                   "#Time: 2026-12-29 03:00:01\n";

// The run's "Testrun-..." folders beside the recording, oldest name first.
std::vector<fs::path> QaRunTestRunFolders(const fs::path& qa)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(qa))
        if (entry.is_directory() && entry.path().filename().string().rfind("Testrun-", 0) == 0)
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<fs::path> QaRunReports(const fs::path& qa)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(qa))
    {
        const std::string name = entry.path().filename().string();
        if (name.size() > 19 && name.compare(name.size() - 19, 19, "-aqaTestResults.xml") == 0) found.push_back(entry.path());
    }
    return found;
}

struct QaRunReplay
{
    std::string log, report;
    fs::path testRun, shot;
};

// One headless run of the show with the recording; what it left.
QaRunReplay QaRunRunReplay(const fs::path& show, const fs::path& aqa, bool ownLoadPace = false)
{
    QaRunReplay result;
    const std::vector<fs::path> before = QaRunTestRunFolders(aqa.parent_path());
    for (const fs::path& report : QaRunReports(aqa.parent_path())) fs::remove(report);
    vxtest::ProgramRun run;
    // The project loads as a user's does, its busy message fading for a second after it.
    if (ownLoadPace) run.SetEnv("VOREXA_TEST_LOAD=paced");
    const fs::path shots = run.Folder().Path() / "shots";
    EXPECT_TRUE(run.Run({"-headless", "-qa", "-frames", "360", "-project", show.string(), "-start-aqa_macro", aqa.string(),
                         "-screenshot", shots.string()},
                        240s))
        << run.Err();
    result.shot = fs::temp_directory_path() / ("vx_qa_replay_" + std::to_string(getpid()) + ".png");
    std::error_code ec;
    fs::copy_file(shots / "window_0.png", result.shot, fs::copy_options::overwrite_existing, ec);
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    result.log = run.LatestLog() + vxtest::ProgramRun::AllLogsIn(show.parent_path() / "Logs");
    const std::vector<fs::path> after = QaRunTestRunFolders(aqa.parent_path());
    for (const fs::path& folder : after)
        if (std::find(before.begin(), before.end(), folder) == before.end()) result.testRun = folder;
    const std::vector<fs::path> reports = QaRunReports(aqa.parent_path());
    if (reports.size() == 1)
    {
        result.report = vxtest::ReadFile(reports.front());
        // The report is well-formed XML for any JUnit reader.
        const vxplatform::ProcessResult lint =
            vxplatform::ProcessLauncher::Run({"xmllint", "--noout", reports.front().string()}, 30s);
        EXPECT_TRUE(lint.Succeeded()) << lint.err << result.report;
    }
    return result;
}
}  // namespace

TEST(ProgramQaReplay, AReplayComparesItsExportsWithTheReference)
{
    vxtest::TempFolder folder;
    const fs::path show = folder / "Show" / "Show.vx";
    const fs::path aqa = folder / "Show" / "QA" / "Reference.aqa";
    fs::create_directories(aqa.parent_path());
    vxtest::WriteFile(show, QaRunShow);
    vxtest::WriteFile(aqa, QaRunRecording);

    // Without a reference: the exports are left, the comparison misses its root.
    const QaRunReplay first = QaRunRunReplay(show, aqa);
    EXPECT_NE(first.log.find("Loaded 7 events"), std::string::npos) << first.log;
    EXPECT_NE(first.log.find("Exporting textures"), std::string::npos) << first.log;
    ASSERT_FALSE(first.testRun.empty()) << first.log;
    const fs::path exported = first.testRun / "TEX0" / "Flat.png";
    ASSERT_TRUE(fs::exists(exported)) << first.log;
    EXPECT_TRUE(fs::is_directory(first.testRun / "TEX0"));
    // The replayed click opened the FILE menu: its QA group shows on the last frame.
    const vxtest::PngImage shot = vxtest::LoadPng(first.shot);
    ASSERT_GT(shot.width, 0) << first.log;
    EXPECT_FALSE(vxtest::FindText(shot, "Create test case").empty()) << first.shot;
    std::error_code ec;
    fs::remove(first.shot, ec);
    EXPECT_NE(first.report.find("Root folder missing"), std::string::npos) << first.report << first.log;

    // The first run's exports become the reference: the replay passes.
    const fs::path reference = aqa.parent_path() / "Reference" / "TEX0";
    fs::create_directories(reference);
    fs::copy_file(exported, reference / "Flat.png");
    const QaRunReplay second = QaRunRunReplay(show, aqa);
    ASSERT_FALSE(second.report.empty()) << second.log;
    EXPECT_NE(second.report.find("Textures equal"), std::string::npos) << second.report;
    EXPECT_NE(second.report.find("Test passed"), std::string::npos) << second.report;
    EXPECT_EQ(second.report.find("<failure"), std::string::npos) << second.report;

    // One channel of one texel of the reference changed: the textures differ.
    vxtest::PngImage image = vxtest::LoadPng(reference / "Flat.png");
    ASSERT_GT(image.width, 0);
    unsigned char* texel = image.pixels.get() + (static_cast<size_t>(20) * image.width + 30) * 4u;
    texel[1] = static_cast<unsigned char>(texel[1] ^ 0x40);
    ASSERT_TRUE(stbi_write_png((reference / "Flat.png").c_str(), image.width, image.height, 4, image.pixels.get(),
                               image.width * 4));
    const QaRunReplay third = QaRunRunReplay(show, aqa);
    ASSERT_FALSE(third.report.empty()) << third.log;
    EXPECT_NE(third.report.find("Textures not equal"), std::string::npos) << third.report;
    EXPECT_NE(third.report.find("TextureMatchFail"), std::string::npos) << third.report;
    EXPECT_NE(third.report.find("Some steps failed"), std::string::npos) << third.report;
}

// A click that is the recording's first event is replayed on the first frames of playback,
// while the project the run opened (at a user's pace) still shows its fading busy message: it
// still reaches the FILE menu.
TEST(ProgramQaReplay, AClickInTheFirstFramesOfAReplayReachesItsControl)
{
    vxtest::TempFolder folder;
    const fs::path show = folder / "Show" / "Show.vx";
    const fs::path aqa = folder / "Show" / "QA" / "Early.aqa";
    fs::create_directories(aqa.parent_path());
    vxtest::WriteFile(show, QaRunShow);
    vxtest::WriteFile(aqa, "#Early click\n#QA Author\n#Core\n#Click first\n#Show.vx\n#Time: 2026-12-29 03:00:00\n"
                           "0.00000|0|28|11|0\n0.05000|1|28|11|0\n1.00000|3|28|12\n#Time: 2026-12-29 03:00:01\n");
    const QaRunReplay replay = QaRunRunReplay(show, aqa, true);
    EXPECT_NE(replay.log.find("Loaded 3 events"), std::string::npos) << replay.log;
    const vxtest::PngImage shot = vxtest::LoadPng(replay.shot);
    ASSERT_GT(shot.width, 0) << replay.log;
    EXPECT_FALSE(vxtest::FindText(shot, "Create test case").empty()) << replay.shot;
    std::error_code ec;
    fs::remove(replay.shot, ec);
}

TEST(ProgramQaReplay, ATestRunOpensItsProjectAndReportsEachEntry)
{
    vxtest::TempFolder folder;
    // Without a "Version" the open asks no question.
    std::string show = QaRunShow;
    show.replace(show.find("\"Version\": \"4.0.0-dev\",\n"), std::string("\"Version\": \"4.0.0-dev\",\n").size(), "");
    const fs::path project = folder / "Show" / "Show.vx";
    const fs::path aqa = folder / "Show" / "QA" / "Reference.aqa";
    fs::create_directories(aqa.parent_path());
    vxtest::WriteFile(project, show);
    vxtest::WriteFile(aqa, QaRunRecording);
    const fs::path runFile = folder / "run.json";
    vxtest::WriteFile(runFile, "{\"Date\": \"20261229_030000\",\"Entries\": [{\"project\": \"" + project.string() +
                                   "\",\"aqa\": \"" + aqa.string() + "\"}, {\"project\": \"" + project.string() +
                                   "\",\"aqa\": \"" + (folder / "gone.aqa").string() + "\"}]}");

    vxtest::ProgramRun run;
    // The entry's replay runs on its recording's clock; the report is written once, after the
    // last entry: the run ends once it is there.
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-start-aqa_testrun", runFile.string()}));
    for (int i = 0; i < 6000 && run.Running() && QaRunReports(folder.Path()).empty(); ++i)
        std::this_thread::sleep_for(50ms);
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(300s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::AllLogsIn(project.parent_path() / "Logs");
    EXPECT_NE(log.find("Loading project file"), std::string::npos) << log;
    EXPECT_NE(log.find("Project loaded, checking connections ..."), std::string::npos) << log;
    const std::vector<fs::path> reports = QaRunReports(folder.Path());
    ASSERT_EQ(reports.size(), 1u) << log;
    const std::string report = vxtest::ReadFile(reports.front());
    // One test case: the missing recording's entry was never queued.
    size_t cases = 0;
    for (size_t at = report.find("<testcase"); at != std::string::npos; at = report.find("<testcase", at + 1)) ++cases;
    EXPECT_EQ(cases, 1u) << report;
    EXPECT_NE(report.find("name=\"Flat screen export\""), std::string::npos) << report;
    EXPECT_NE(report.find("Root folder missing"), std::string::npos) << report;
    EXPECT_EQ(QaRunTestRunFolders(aqa.parent_path()).size(), 1u);
}

// An entry whose project is no project file never loads: the run records it as failed and goes
// on with the next entry, and the report holds both. Waiting for a load that never comes would
// hold the run (and its report) for ever, Escape being no help before a replay starts.
TEST(ProgramQaReplay, AnEntryWhoseProjectDoesNotOpenFailsAndTheRunGoesOn)
{
    vxtest::TempFolder folder;
    std::string show = QaRunShow;
    show.replace(show.find("\"Version\": \"4.0.0-dev\",\n"), std::string("\"Version\": \"4.0.0-dev\",\n").size(), "");
    const fs::path broken = folder / "Broken" / "Broken.vx";
    const fs::path brokenAqa = folder / "Broken" / "QA" / "Reference.aqa";
    const fs::path project = folder / "Show" / "Show.vx";
    const fs::path aqa = folder / "Show" / "QA" / "Reference.aqa";
    fs::create_directories(brokenAqa.parent_path());
    fs::create_directories(aqa.parent_path());
    vxtest::WriteFile(broken, "this is no project file");
    vxtest::WriteFile(brokenAqa, QaRunRecording);
    vxtest::WriteFile(project, show);
    vxtest::WriteFile(aqa, QaRunRecording);
    const fs::path runFile = folder / "run.json";
    vxtest::WriteFile(runFile, "{\"Date\": \"20261229_030000\",\"Entries\": [{\"project\": \"" + broken.string() +
                                   "\",\"aqa\": \"" + brokenAqa.string() + "\"}, {\"project\": \"" + project.string() +
                                   "\",\"aqa\": \"" + aqa.string() + "\"}]}");

    vxtest::ProgramRun run;
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-start-aqa_testrun", runFile.string()}));
    for (int i = 0; i < 2400 && run.Running() && QaRunReports(folder.Path()).empty(); ++i)
        std::this_thread::sleep_for(50ms);
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(300s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::AllLogsIn(project.parent_path() / "Logs");
    const std::vector<fs::path> reports = QaRunReports(folder.Path());
    ASSERT_EQ(reports.size(), 1u) << log;
    const std::string report = vxtest::ReadFile(reports.front());
    size_t cases = 0;
    for (size_t at = report.find("<testcase"); at != std::string::npos; at = report.find("<testcase", at + 1)) ++cases;
    EXPECT_EQ(cases, 2u) << report;
    // The first entry failed before its replay; the second was replayed in its own project.
    const size_t failure = report.find("did not open: the test did not start");
    ASSERT_NE(failure, std::string::npos) << report << log;
    EXPECT_NE(report.find("Project not opened"), std::string::npos) << report;
    EXPECT_LT(failure, report.rfind("<testcase")) << report;
    EXPECT_NE(log.find("Project loaded, checking connections ..."), std::string::npos) << log;
    EXPECT_EQ(QaRunTestRunFolders(aqa.parent_path()).size(), 1u);
}
