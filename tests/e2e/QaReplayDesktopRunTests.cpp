// A QA test case recorded and replayed in the built desktop program with real X input: with -qa,
// FILE > "Create test case" and its "Start" begin a reference recording of a show with one
// screen and one timeline; the timeline is renamed (the edit), keypad 1 exports the stage's
// textures and Escape ends the recording. A test-run file naming the show and the recording,
// given to a second start with -start-aqa_testrun, replays the input through XTest, exports
// again and writes a report that xmllint reads. The run file names the recording twice, the
// second time from a copy whose reference export has one texel changed: the report holds two
// test cases, the first passed, the second "Textures not equal".
#include "e2e/DesktopDriver.h"
#include "e2e/PngImage.h"
#include "platform/ProcessLauncher.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const QaDeskShow = R"({
  "Viewport": {
   "Objects": [
    {"VXId": 7102, "VXType": 0, "Type": 1, "Name": "Flat", "Pos": [0, 1, 0], "Size": [2, 1.125, 0.01],
     "Data": {"Resolution": [64, 36]}}]},
  "Groups": [
    {"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
      {"VXId": 5020, "VXType": 19, "Name": "Pattern show", "Duration": 60.0, "AutoDuration": false,
       "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}], "Layers": [], "Sections": []}]}
  ],
  "Focused": 5020
})";

std::vector<fs::path> QaDeskWithSuffix(const fs::path& folder, const std::string& suffix, bool folders)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
    {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() == folders && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A desktop start that replays the test run; the report it wrote, once it is there.
std::string QaDeskReplayOnDesktop(const fs::path& runFile, const fs::path& reportFolder, std::string& error)
{
    for (const fs::path& old : QaDeskWithSuffix(reportFolder, "-aqaTestResults.xml", false)) fs::remove(old);
    vxtest::DesktopDriver desktop;
    if (!desktop.Start({"-qa", "-start-aqa_testrun", runFile.string()}))
    {
        error = desktop.Error();
        return {};
    }
    // The runner opens the project, waits for its machines, replays and compares: frames go by
    // until the report is written (bounded, so a replay that never ends fails the test). The
    // folder is looked at every other frame, and the report read two frames after it showed:
    // the frame that writes it has ended by then.
    std::vector<fs::path> reports;
    for (int i = 0; i < 3000 && reports.empty(); ++i)
    {
        if (!desktop.WaitFrames(2))
        {
            error = desktop.Error();
            return {};
        }
        reports = QaDeskWithSuffix(reportFolder, "-aqaTestResults.xml", false);
    }
    desktop.WaitFrames(2);
    desktop.Screenshot(desktop.Program().Folder().Path() / "replayed.png");
    if (reports.empty())
    {
        error = "no report; log:\n" + desktop.Program().LatestLog();
        return {};
    }
    const std::string report = vxtest::ReadFile(reports.front());
    const vxplatform::ProcessResult lint =
        vxplatform::ProcessLauncher::Run({"xmllint", "--noout", reports.front().string()}, 30s);
    if (!lint.Succeeded()) error = "xmllint: " + lint.err;
    if (!desktop.QuitProgram()) error += desktop.Error();
    return report;
}

size_t QaDeskCount(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
}  // namespace

TEST(QaReplayDesktopRun, ARecordedTestCaseReplaysPassesAndFailsOnAChangedTexel)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::TempFolder folder;
    const fs::path show = folder / "Show" / "Show.vx";
    vxtest::WriteFile(show, QaDeskShow);
    const fs::path qa = show.parent_path() / "QA";

    // ---- the recording ------------------------------------------------------------------------
    {
        vxtest::DesktopDriver desktop;
        // With a project open the program logs into the project's folder.
        const fs::path logs = show.parent_path() / "Logs";
        ASSERT_TRUE(desktop.Start({"-qa", "-project", show.string()})) << desktop.Error();
        ASSERT_TRUE(desktop.WaitForText("Pattern show", {}, 60s)) << desktop.Error();
        ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Create test case")) << desktop.Error();
        vxtest::TextMatch title;
        ASSERT_TRUE(desktop.WaitForText("Create a new test case", {}, 30s, &title)) << desktop.Error();
        const vxtest::ScreenBox window{title.box.x - 20, title.box.y, 540, 280};
        ASSERT_TRUE(desktop.ClickText("Start", window)) << desktop.Error();
        ASSERT_TRUE(desktop.Program().WaitForLog("Recording started", 30s, logs)) << desktop.Error();
        desktop.Screenshot(desktop.Program().Folder().Path() / "recording.png");

        // The edit: the timeline renamed in its name field.
        vxtest::TextMatch name;
        ASSERT_TRUE(desktop.WaitForText("Pattern show", {}, 30s, &name)) << desktop.Error();
        ASSERT_TRUE(desktop.Click(name.box.Centre())) << desktop.Error();
        ASSERT_TRUE(desktop.Key("ctrl+a")) << desktop.Error();
        ASSERT_TRUE(desktop.Type("Show A")) << desktop.Error();
        ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
        ASSERT_TRUE(desktop.WaitForText("Show A", {}, 10s)) << desktop.Error();
        // The export marker, then the end of the recording.
        ASSERT_TRUE(desktop.Key("KP_1")) << desktop.Error();
        ASSERT_TRUE(desktop.Program().WaitForLog("Exporting textures", 30s, logs)) << desktop.Error();
        ASSERT_TRUE(desktop.Key("Escape")) << desktop.Error();
        ASSERT_TRUE(desktop.Program().WaitForLog("Recording stopped", 30s, logs)) << desktop.Error();
        ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    }
    const std::vector<fs::path> recordings = QaDeskWithSuffix(qa, ".aqa", false);
    ASSERT_EQ(recordings.size(), 1u);
    const fs::path aqa = recordings.front();
    const std::string recorded = vxtest::ReadFile(aqa);
    EXPECT_NE(recorded.find("|4|257"), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find("|4|27\n"), std::string::npos) << "Escape is never written";
    const fs::path referencePng = qa / aqa.stem() / "TEX0" / "Flat.png";
    ASSERT_TRUE(fs::exists(referencePng)) << recorded;

    // The same recording once more in a folder of its own, its reference with one texel
    // changed: one start of the program replays both test cases, one after the other, each
    // with the project opened afresh, and reports both.
    const fs::path changedQa = show.parent_path() / "QA-changed";
    fs::create_directories(changedQa);
    const fs::path changedAqa = changedQa / aqa.filename();
    fs::copy_file(aqa, changedAqa);
    fs::copy(qa / aqa.stem(), changedQa / aqa.stem(), fs::copy_options::recursive);
    const fs::path changedPng = changedQa / aqa.stem() / "TEX0" / "Flat.png";
    vxtest::PngImage image = vxtest::LoadPng(changedPng);
    ASSERT_GT(image.width, 0);
    unsigned char* texel = image.pixels.get() + (static_cast<size_t>(image.height / 2) * image.width + 5) * 4u;
    texel[0] = static_cast<unsigned char>(texel[0] ^ 0x20);
    ASSERT_TRUE(stbi_write_png(changedPng.c_str(), image.width, image.height, 4, image.pixels.get(), image.width * 4));

    const fs::path runFile = folder / "run.json";
    vxtest::WriteFile(runFile, "{\"Date\": \"20261229_030000\",\"Entries\": [{\"project\": \"" + show.string() +
                                   "\",\"aqa\": \"" + aqa.string() + "\"}, {\"project\": \"" + show.string() +
                                   "\",\"aqa\": \"" + changedAqa.string() + "\"}]}");

    // ---- the replay: the first test case passes, the one with the changed texel fails -----------
    std::string error;
    const std::string report = QaDeskReplayOnDesktop(runFile, folder.Path(), error);
    ASSERT_FALSE(report.empty()) << error;
    EXPECT_TRUE(error.empty()) << error;
    ASSERT_EQ(QaDeskCount(report, "<testcase"), 2u) << report;
    const size_t second = report.find("<testcase", report.find("<testcase") + 1);
    const std::string passed = report.substr(0, second), failed = report.substr(second);
    EXPECT_NE(passed.find("Textures equal"), std::string::npos) << report;
    EXPECT_NE(passed.find("Test passed"), std::string::npos) << report;
    EXPECT_EQ(passed.find("<failure"), std::string::npos) << report;
    EXPECT_EQ(passed.find("Textures not equal"), std::string::npos) << report;
    EXPECT_NE(failed.find("Textures not equal"), std::string::npos) << report;
    EXPECT_NE(failed.find("Some steps failed"), std::string::npos) << report;
    EXPECT_EQ(failed.find("Test passed"), std::string::npos) << report;
}
