// A start of the built program without a project to open: with recent projects in the
// preferences and a cached template answer in the program-data cache (the web services' base
// address empty, so nothing is downloaded), the welcome window shows them at the centre of the
// main window; with project files left in the last project's "Autosave" folder the recovery
// dialog shows in its place, and a normal end of the run deletes none of those files.
#include "e2e/ProgramRun.h"
#include "e2e/ScreenText.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kTemplates = R"([{"template-projects": {
  "a": {"name": "LED wall", "VXVersion": "4.5.2", "notes": "One wall", "project": "https://example.invalid/led.zip"}}},
  {"sample_projects": [{"Mapping demo": {"url": "https://example.invalid/mapping", "notes": "A car"}}]}])";

fs::path MakeProject(const fs::path& root, const std::string& name)
{
    const fs::path path = root / name / (name + ".vx");
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "{}";
    return path;
}

// The run's preferences: these recent projects, most recent first.
void WriteRecent(const vxtest::ProgramRun& run, const std::vector<fs::path>& recent)
{
    std::string list;
    for (const fs::path& p : recent) list += (list.empty() ? "" : ";") + p.string();
    fs::create_directories(run.ConfigDir());
    std::ofstream(run.ConfigDir() / "preferences.json", std::ios::binary) << "{\"Recent\": \"" << list << "\"}";
}

vxtest::ScreenBox Centre(const vxtest::PngImage& picture)
{
    return {picture.width / 4, picture.height / 4, picture.width / 2, picture.height / 2};
}
}  // namespace

TEST(WelcomeWindowRun, AStartWithoutAProjectShowsTheRecentProjectsAndTheCachedTemplates)
{
    vxtest::ProgramRun run;
    const fs::path projects = run.Folder().Path() / "projects";
    WriteRecent(run, {MakeProject(projects, "Gala"), MakeProject(projects, "Rehearsal")});
    fs::create_directories(run.DataDir() / "cache");
    std::ofstream(run.DataDir() / "cache" / "templateProjects.data", std::ios::binary) << kTemplates;
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "60", "-screenshot", shots.string()}, 180s)) << run.Err();
    ASSERT_EQ(run.ExitCode(), 0) << run.Err();

    const vxtest::PngImage picture = vxtest::LoadPng(shots / "window_0.png");
    ASSERT_TRUE(picture.pixels);
    const vxtest::ScreenBox centre = Centre(picture);
    for (const char* label : {"Gala.vx", "Rehearsal.vx", "Recent", "Templates", "Samples", "Open project ..."})
        EXPECT_FALSE(vxtest::FindText(picture, label, centre).empty()) << label << " in " << shots / "window_0.png";
    EXPECT_TRUE(vxtest::FindText(picture, "Autosave recovery").empty());
    // The cached answer was read though the web services are off.
    const std::string log = run.LatestLog();
    EXPECT_NE(log.find("Samples loaded"), std::string::npos) << log;
    EXPECT_EQ(log.find("Downloading samples"), std::string::npos) << log;
}

TEST(WelcomeWindowRun, ProjectFilesInTheLastProjectsAutosaveFolderAreShownFirst)
{
    vxtest::ProgramRun run;
    const fs::path projects = run.Folder().Path() / "projects";
    const fs::path gala = MakeProject(projects, "Gala");
    WriteRecent(run, {gala, MakeProject(projects, "Rehearsal")});
    const fs::path autosave = gala.parent_path() / "Autosave";
    fs::create_directories(autosave);
    for (const char* name : {"Gala.vx", "Gala_1.vx", "notes.txt"}) std::ofstream(autosave / name) << "{}";
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "60", "-screenshot", shots.string()}, 180s)) << run.Err();
    ASSERT_EQ(run.ExitCode(), 0) << run.Err();

    const vxtest::PngImage picture = vxtest::LoadPng(shots / "window_0.png");
    ASSERT_TRUE(picture.pixels);
    for (const char* label : {"Autosave recovery", "Gala.vx", "Gala_1.vx", "How to recover", "Discard"})
        EXPECT_FALSE(vxtest::FindText(picture, label).empty()) << label << " in " << shots / "window_0.png";
    EXPECT_TRUE(vxtest::FindText(picture, "notes.txt").empty());
    // The welcome window waits for the answer.
    EXPECT_TRUE(vxtest::FindText(picture, "Open project ...").empty());
    // Unanswered, nothing is deleted: the run's end clears only what an open project listed.
    for (const char* name : {"Gala.vx", "Gala_1.vx", "notes.txt"}) EXPECT_TRUE(fs::exists(autosave / name)) << name;
}
