#include "core/util/Paths.h"

#include "LogCapture.h"
#include "core/util/AppHooks.h"
#include "core/util/Preferences.h"
#include "core/util/ProjectPath.h"
#include "core/util/StageQueries.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
class PathsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetCurrentProjectPath({});
        GetAppHooks() = AppHooks{};
    }
    vxtest::ScopedAppFolders folders;
};
}

TEST_F(PathsTest, ProgramDataFolderIsNotCreated)
{
    EXPECT_EQ(GetProgramDataPath(), folders.DataDir());
    EXPECT_FALSE(GetExecutableFolder().empty());
}

TEST_F(PathsTest, ProjectSubfolder)
{
    fs::path out = "unchanged";
    EXPECT_FALSE(GetProjectSubfolder(out, "Logs", true));  // no project, even with create
    fs::path project = folders.Folder() / "show" / "show.vx";
    fs::create_directories(project.parent_path());
    SetCurrentProjectPath(project);
    EXPECT_FALSE(GetProjectSubfolder(out, "Exports", false));
    EXPECT_EQ(out, project.parent_path() / "Exports");
    EXPECT_TRUE(GetProjectSubfolder(out, "Exports", true));
    EXPECT_TRUE(fs::is_directory(out));
    vxtest::WriteFile(project.parent_path() / "Plain", "a file is no folder");
    EXPECT_FALSE(GetProjectSubfolder(out, "Plain", false));
}

TEST_F(PathsTest, AFileInTheFolderPlaceIsReportedNotHandedBack)
{
    vxtest::LogCapture log;
    fs::path project = folders.Folder() / "show" / "show.vx";
    fs::create_directories(project.parent_path());
    SetCurrentProjectPath(project);
    vxtest::WriteFile(project.parent_path() / "Logs", "a stray file named like the folder");
    fs::path out;
    EXPECT_FALSE(GetProjectSubfolder(out, "Logs", true));
    EXPECT_TRUE(log.Contains("[error][Filesystem] Failed to create directory")) << log.Text();
    // The file is left as it was.
    EXPECT_TRUE(fs::is_regular_file(project.parent_path() / "Logs"));
}

TEST_F(PathsTest, ProjectSubfolderThatCannotBeMadeIsLogged)
{
    vxtest::LogCapture log;
    vxtest::WriteFile(folders.Folder() / "blocker", "x");
    SetCurrentProjectPath(folders.Folder() / "blocker" / "show.vx");
    fs::path out;
    EXPECT_FALSE(GetProjectSubfolder(out, "Logs", true));
    EXPECT_TRUE(log.Contains("[error][Filesystem] Failed to create directory"));
}

TEST(MapPathUnderRootTest, PlacesPathsBelowTheRootOnly)
{
    struct Case { const char* path; const char* expected; };
    const Case cases[] = {
        {"C:\\media\\a.mp4", "/share/C/media/a.mp4"},
        {"C://a", "/share/C/a"},
        {"/home/show/a.mp4", "/share/home/show/a.mp4"},
        {"../../etc/passwd", "/share/etc/passwd"},
        {"C:\\..\\..\\x", "/share/C/x"},
        {"a/./b/../c", "/share/a/b/c"},
        {"", "/share"},
    };
    for (const Case& c : cases)
    {
        fs::path path = c.path;
        EXPECT_TRUE(MapPathUnderRoot("/share", path));
        EXPECT_EQ(path, fs::path(c.expected)) << c.path;
    }
}

TEST_F(PathsTest, MapUnderProjectsFolderUsesTheClusterProjectsPreference)
{
    SetCurrentProjectPath("/shows/tour.vx");
    fs::path path = "C:\\media\\a.mp4";
    EXPECT_FALSE(MapPathUnderProjectsFolder(path, "Assets"));  // the preference is not set
    EXPECT_EQ(path, "C:\\media\\a.mp4");
    const fs::path projects = folders.Folder() / "projects";
    ASSERT_TRUE(SetPreferenceString("VornetProjectsPath", projects.string()));
    EXPECT_FALSE(MapPathUnderProjectsFolder(path, "Assets"));  // the folder does not exist
    EXPECT_EQ(path, "C:\\media\\a.mp4");
    fs::create_directories(projects);
    EXPECT_TRUE(MapPathUnderProjectsFolder(path, "Assets"));
    EXPECT_EQ(path, projects / "tour" / "Assets" / "C" / "media" / "a.mp4");
    // A change of the preference counts from the next call on.
    const fs::path other = folders.Folder() / "other";
    fs::create_directories(other);
    ASSERT_TRUE(SetPreferenceString("VornetProjectsPath", other.string()));
    path = "/home/show/b.mov";
    EXPECT_TRUE(MapPathUnderProjectsFolder(path, "_Fixtures"));
    EXPECT_EQ(path, other / "tour" / "_Fixtures" / "home" / "show" / "b.mov");
    ASSERT_TRUE(SetPreferenceString("VornetProjectsPath", ""));
    path = "/home/show/b.mov";
    EXPECT_FALSE(MapPathUnderProjectsFolder(path, "_Fixtures"));
}

TEST_F(PathsTest, LocalFolderIsAFixedDrive)
{
    EXPECT_EQ(GetDriveKind(folders.Folder().Path()), 1);
    EXPECT_EQ(GetDriveKind(folders.Folder() / "not" / "there"), 1);
}

