// The crash package of the running program names the project file as soon as the project has
// one: after a first Save As (the file dialog's answer, as the menu asks for it) and after a new
// project made at a path, a crash would pack the file just written. The start project beside
// the program opens as an untitled project: a crash packs neither it nor writes beside it.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "core/util/CrashPackage.h"
#include "core/util/FileDialogService.h"
#include "core/util/Paths.h"
#include "core/util/ProjectPath.h"
#include "platform_app/AppWindow.h"
#include "support/RunDataBlockName.h"
#include "support/SmallFileSystem.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
enum class FirstWrite
{
    SaveAs,
    NewProject,
};

// From its third frame on: asks for the first write of an untitled project, then, once the
// file is on disk and the project is named after it, reads what a crash would pack and quits.
class FirstWriteApp : public Vorexa4App
{
public:
    FirstWriteApp(FirstWrite how, fs::path chosen, ScriptedFileDialogService& dialogs)
        : mHow(how), mChosen(std::move(chosen)), mDialogs(dialogs)
    {
    }
    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        if (++updates == 3 && pm)
        {
            untitledBefore = CurrentProjectPath().empty();
            packageBefore = ArmedCrashFiles();
            if (mHow == FirstWrite::SaveAs)
            {
                mDialogs.PushAnswer({mChosen});
                asked = pm->ShowSaveAsProjectDialog();
            }
            else
            {
                pm->RequestNewProject(mChosen, mChosen.filename().string());
                asked = true;
            }
            return;
        }
        if (updates <= 3 || written) return;
        const fs::path current = CurrentProjectPath();
        std::error_code ec;
        if (current.empty() || !fs::is_regular_file(current, ec)) return;
        written = true;
        project = current;
        package = ArmedCrashFiles();
        archive = ArmedCrashArchive();
        RequestQuit();
    }

    int updates = 0;
    bool untitledBefore = false, asked = false, written = false;
    fs::path project, archive;
    std::vector<fs::path> packageBefore, package;

private:
    FirstWrite mHow;
    fs::path mChosen;
    ScriptedFileDialogService& mDialogs;
};

// Runs the application headless for up to 600 frames with no project named, its options in
// `programFolder` and a run-data block of its own; the application's exit code.
int RunUntitled(Vorexa4App& app, const fs::path& programFolder)
{
    return vxtest::RunHeadless(app, programFolder, vxtest::RunDataBlockName("CrashProject"), 600);
}

bool Holds(const std::vector<fs::path>& files, const fs::path& file)
{
    return std::find(files.begin(), files.end(), file) != files.end();
}
}  // namespace

TEST(CrashPackageProject, TheFirstWriteOfAProjectPutsItIntoTheCrashPackage)
{
    struct Case
    {
        const char* name;
        FirstWrite how;
        const char* chosen;  // under the test's folder
        const char* written;
    };
    const Case cases[] = {
        {"first Save As", FirstWrite::SaveAs, "shows/Gala.vx", "shows/Gala/Gala.vx"},
        {"new project", FirstWrite::NewProject, "shows/Opening/Opening.vx", "shows/Opening/Opening.vx"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vxtest::ScopedAppFolders folders;
        ScriptedFileDialogService dialogs;
        SetFileDialogService(&dialogs);
        const fs::path chosen = folders.Folder() / c.chosen;
        fs::create_directories(chosen.parent_path());
        FirstWriteApp app(c.how, chosen, dialogs);
        EXPECT_EQ(RunUntitled(app, folders.Folder() / "program"), 0);
        dialogs.Close();
        SetFileDialogService(nullptr);
        ProjectManager::SetCurrentPath({});  // process-wide: the next run starts untitled

        EXPECT_TRUE(app.untitledBefore);
        EXPECT_TRUE(app.asked);
        ASSERT_TRUE(app.written) << "the project was not written within " << app.updates << " frames";
        const fs::path project = folders.Folder() / c.written;
        EXPECT_EQ(app.project, project);
        // Before the write the package had a log to take but no project file.
        EXPECT_FALSE(app.packageBefore.empty());
        EXPECT_FALSE(Holds(app.packageBefore, project));
        EXPECT_TRUE(Holds(app.package, project)) << testing::PrintToString(app.package);
        EXPECT_EQ(app.archive.parent_path(), project.parent_path() / "crashDumps");
        DisarmCrashPackage();
    }
}

namespace
{
// Runs until the start project has been read (its load over), then reads what a crash would
// pack and quits.
class StartProjectCrashApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        ++updates;
        if (!pm || done) return;
        if (pm->IsLoading())
        {
            sawLoad = true;
            return;
        }
        if (!sawLoad && updates < 5) return;
        done = true;
        untitled = CurrentProjectPath().empty();
        package = ArmedCrashFiles();
        archive = ArmedCrashArchive();
        RequestQuit();
    }

    int updates = 0;
    bool sawLoad = false, done = false, untitled = false;
    std::vector<fs::path> package;
    fs::path archive;
};
}  // namespace

TEST(CrashPackageProject, TheStartProjectIsNeitherPackedNorGivenTheCrashReports)
{
    vxtest::ScopedAppFolders folders;
    const fs::path program = folders.Folder() / "program";
    fs::create_directories(program);
    const fs::path start = program / "startProject.vx";
    std::ofstream(start) << "{\"Version\": \"4.5.2-0-g0000000\"}";
    StartProjectCrashApp app;
    EXPECT_EQ(RunUntitled(app, program), 0);
    ProjectManager::SetCurrentPath({});
    const std::string log = vxtest::ReadLogFilesBelow(folders.Folder().Path());

    ASSERT_NE(log.find("Creating default start project..."), std::string::npos) << log;
    ASSERT_TRUE(app.done) << "the start project did not load within " << app.updates << " frames";
    EXPECT_TRUE(app.untitled);
    // The log is packed, the start project's file is not, and the reports stay with the
    // program's data.
    EXPECT_FALSE(app.package.empty());
    EXPECT_FALSE(Holds(app.package, start)) << testing::PrintToString(app.package);
    EXPECT_EQ(app.archive.parent_path(), GetProgramDataPath() / "crashDumps");
    EXPECT_FALSE(fs::exists(program / "crashDumps"));
    DisarmCrashPackage();
}

namespace
{
// Asks for a first Save As onto a full disk in its third frame; once the failed save has been
// told, reads what a crash would pack and quits.
class FailedFirstSaveApp : public Vorexa4App
{
public:
    FailedFirstSaveApp(fs::path chosen, ScriptedFileDialogService& dialogs, vxtest::SmallFileSystem& disk)
        : mChosen(std::move(chosen)), mDialogs(dialogs), mDisk(disk)
    {
    }
    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        ++updates;
        if (!pm || done) return;
        if (updates == 3)
        {
            filled = mDisk.Fill();
            mDialogs.PushAnswer({mChosen});
            asked = pm->ShowSaveAsProjectDialog();
            return;
        }
        if (updates < 4) return;
        for (const Notification& n : pm->Notifications())
            if (n.text.rfind("Failed to save project", 0) == 0) told = true;
        if (!told) return;
        done = true;
        untitled = CurrentProjectPath().empty();
        archive = ArmedCrashArchive();
        RequestQuit();
    }

    int updates = 0;
    bool filled = false, asked = false, told = false, done = false, untitled = false;
    fs::path archive;

private:
    fs::path mChosen;
    ScriptedFileDialogService& mDialogs;
    vxtest::SmallFileSystem& mDisk;
};
}  // namespace

TEST(CrashPackageProject, AFirstSaveThatFailsHandsTheCrashReportsBackToTheProgramsData)
{
    vxtest::SmallFileSystem disk(8u << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    vxtest::ScopedAppFolders folders;
    ScriptedFileDialogService dialogs;
    SetFileDialogService(&dialogs);
    fs::create_directories(disk / "shows");
    FailedFirstSaveApp app(disk / "shows" / "Gala.vx", dialogs, disk);
    EXPECT_EQ(RunUntitled(app, folders.Folder() / "program"), 0);
    dialogs.Close();
    SetFileDialogService(nullptr);
    ProjectManager::SetCurrentPath({});

    EXPECT_TRUE(app.filled);
    EXPECT_TRUE(app.asked);
    ASSERT_TRUE(app.done) << "no failed save was told within " << app.updates << " frames";
    EXPECT_TRUE(app.untitled);
    EXPECT_FALSE(fs::exists(disk / "shows" / "Gala" / "Gala.vx"));
    EXPECT_EQ(app.archive.parent_path(), GetProgramDataPath() / "crashDumps");
    DisarmCrashPackage();
}
