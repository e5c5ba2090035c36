// A start without a project on the desktop back end, answered with real X input: the recovery
// dialog of the last project's autosaved files comes first, its Discard deletes those project
// files and nothing else of the folder, then the welcome window lists the recent projects and a
// click on one opens it.
#include "e2e/DesktopDriver.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
fs::path MakeProject(const fs::path& root, const std::string& name)
{
    const fs::path path = root / name / (name + ".vx");
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "{}";
    return path;
}
}  // namespace

TEST(WelcomeWindowDesktopRun, RecoveryFirstThenAClickOnARecentProjectOpensIt)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    vxtest::ProgramRun& run = desktop.Program();
    const fs::path projects = run.Folder().Path() / "projects";
    const fs::path gala = MakeProject(projects, "Gala");
    const fs::path rehearsal = MakeProject(projects, "Rehearsal");
    fs::create_directories(run.ConfigDir());
    std::ofstream(run.ConfigDir() / "preferences.json", std::ios::binary)
        << "{\"Recent\": \"" << gala.string() << ";" << rehearsal.string() << "\"}";
    const fs::path autosave = gala.parent_path() / "Autosave";
    fs::create_directories(autosave);
    for (const char* name : {"Gala.vx", "notes.txt"}) std::ofstream(autosave / name) << "{}";

    desktop.KeepStartupDialogs();
    ASSERT_TRUE(desktop.Start()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Autosave recovery", {}, 30s)) << desktop.Error();
    // On the virtual display's software rasteriser every frame shows only what it changed,
    // and what the screen shows is what the steps below read.
    EXPECT_TRUE(run.WaitForLog("The main window puts only the parts a frame changed on screen", 5s));
    EXPECT_TRUE(desktop.FindText("Open project ...").empty());
    desktop.Screenshot(run.Folder().Path() / "recovery.png");
    ASSERT_TRUE(desktop.ClickText("Discard")) << desktop.Error();

    // The welcome window follows; the listed project file went, the other file stayed.
    ASSERT_TRUE(desktop.WaitForText("Open project ...", {}, 20s)) << desktop.Error();
    EXPECT_FALSE(fs::exists(autosave / "Gala.vx"));
    EXPECT_TRUE(fs::exists(autosave / "notes.txt"));
    desktop.Screenshot(run.Folder().Path() / "welcome.png");
    ASSERT_TRUE(desktop.ClickText("Rehearsal.vx")) << desktop.Error();
    // The open moves the log into the project's own "Logs" folder.
    ASSERT_TRUE(run.WaitForLog("Loading project file: \"" + rehearsal.string() + "\"", 60s,
                               rehearsal.parent_path() / "Logs"))
        << run.AllLogsIn(rehearsal.parent_path() / "Logs");
    // Saved, the opened project's file holds the whole project.
    // The staged load takes about a hundred frames, behind its "Please wait" popup.
    ASSERT_TRUE(desktop.WaitUntilLoaded()) << desktop.Error();
    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    std::string saved;
    for (int i = 0; i < 200 && saved.find("\"Version\"") == std::string::npos; ++i)
    {
        desktop.WaitFrames(2);
        std::ifstream in(rehearsal, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(saved.find("\"Version\""), std::string::npos) << saved;
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
}
