// options.ini beside the executable: default file, empty and malformed files, both members.
#include "app/LaunchOptions.h"

#include "core/util/AppHooks.h"
#include "core/util/LogCapture.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace
{
const char kDefault[] = "{\n\t\"launch arguments\": \"\",\n\t\"project flags\": \"\"\n}";

TEST(OptionsFile, MissingFileIsCreatedAndNotRead)
{
    vxtest::TempFolder folder;
    LaunchOptions o;
    EXPECT_TRUE(ReadOptionsFile(o, folder.Path()).empty());
    EXPECT_EQ(vxtest::ReadFile(folder / "options.ini"), kDefault);
}

TEST(OptionsFile, DefaultWriterCreatesMissingFolders)
{
    vxtest::TempFolder folder;
    EXPECT_TRUE(WriteDefaultOptionsFile(folder.Path() / "a" / "b" / "options.ini"));
    EXPECT_EQ(vxtest::ReadFile(folder.Path() / "a" / "b" / "options.ini"), kDefault);
}

TEST(OptionsFile, UnwritablePlaceFailsWithFalse)
{
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "file", "x");
    std::vector<int> kinds;
    auto saved = GetAppHooks().reportAccessPermissionIssue;
    GetAppHooks().reportAccessPermissionIssue = [&](int kind, const std::filesystem::path&, const std::string&) {
        kinds.push_back(kind);
    };
    // A path below a regular file cannot be created.
    EXPECT_FALSE(WriteDefaultOptionsFile(folder.Path() / "file" / "options.ini"));
    GetAppHooks().reportAccessPermissionIssue = saved;
    EXPECT_EQ(kinds, (std::vector<int>{2}));
}

TEST(OptionsFile, EmptyFileStartsWithDefaults)
{
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "options.ini", "");
    LaunchOptions o;
    EXPECT_TRUE(ReadOptionsFile(o, folder.Path()).empty());
    EXPECT_EQ(vxtest::ReadFile(folder / "options.ini"), kDefault);
    EXPECT_FALSE(std::filesystem::exists(folder / "options.ini.bak"));
}

TEST(OptionsFile, MalformedFileIsKeptAsBackup)
{
    vxtest::TempFolder folder;
    const std::string broken = "{\"launch arguments\": \"-qa\",";
    vxtest::WriteFile(folder / "options.ini", broken);
    LaunchOptions o;
    EXPECT_TRUE(ReadOptionsFile(o, folder.Path()).empty());
    EXPECT_FALSE(o.qaMenu);
    EXPECT_EQ(vxtest::ReadFile(folder / "options.ini.bak"), broken);
    EXPECT_EQ(vxtest::ReadFile(folder / "options.ini"), kDefault);
}

TEST(OptionsFile, ASecondMalformedFileKeepsTheFirstBackup)
{
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "options.ini.bak", "older copy");
    vxtest::WriteFile(folder / "options.ini", "not json");
    LaunchOptions o;
    EXPECT_TRUE(ReadOptionsFile(o, folder.Path()).empty());
    EXPECT_EQ(vxtest::ReadFile(folder / "options.ini.bak"), "older copy");
    EXPECT_EQ(vxtest::ReadFile(folder / "options.ini.bak2"), "not json");
    EXPECT_EQ(vxtest::ReadFile(folder / "options.ini"), kDefault);
}

// A folder so deep that "options.ini" still has a path the system takes but "options.ini.bak" has
// none: the search for a free backup name ends, the broken file stays as it is and the start
// goes on with the default options.
TEST(OptionsFile, AMalformedFileWithNoRoomForABackupNameIsLeftAsItIs)
{
    vxtest::TempFolder folder;
    std::filesystem::path deep = folder.Path();
    // The longest path the system takes is PATH_MAX - 1 characters.
    const std::size_t longest = PATH_MAX - 1;
    const std::size_t wanted = longest - std::string("/options.ini").size() - 1;
    while (deep.native().size() < wanted)
        deep /= std::string(std::min<std::size_t>(200, wanted - deep.native().size() - 1), 'd');
    ASSERT_LE((deep / "options.ini").native().size(), longest);
    ASSERT_GT((deep / "options.ini.bak").native().size(), longest);
    std::filesystem::create_directories(deep);
    vxtest::WriteFile(deep / "options.ini", "not json");
    vxtest::LogCapture log;
    LaunchOptions o;
    EXPECT_TRUE(ReadOptionsFile(o, deep).empty());
    EXPECT_EQ(vxtest::ReadFile(deep / "options.ini"), "not json");
    EXPECT_TRUE(log.Contains("could not be kept")) << log.Text();
}

TEST(OptionsFile, LaunchArgumentsAreAppliedAfterTheCommandLine)
{
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "options.ini",
                      "{\"launch arguments\": \"-project b.vx -qa speed 5\", \"project flags\": \"\"}");
    LaunchOptions o;
    ParseLaunchArguments(o, {"-project", "a.vx"});
    EXPECT_TRUE(ReadOptionsFile(o, folder.Path()).empty());
    EXPECT_EQ(o.projectFile, "b.vx");
    EXPECT_TRUE(o.qaMenu);
    EXPECT_EQ(FindLaunchParameter(o, "speed"), "5");
}

TEST(OptionsFile, TheLoggingDiagnosticsAreLaunchArguments)
{
    const std::pair<const char*, bool LaunchOptions::*> cases[] = {
        {"-LogFrameBudget", &LaunchOptions::logFrameBudget},
        {"-LogOutputPictures", &LaunchOptions::logOutputPictures},
    };
    for (const auto& [option, flag] : cases)
    {
        vxtest::TempFolder folder;
        vxtest::WriteFile(folder / "options.ini",
                          std::string("{\"launch arguments\": \"") + option + "\", \"project flags\": \"\"}");
        LaunchOptions o;
        EXPECT_FALSE(o.*flag) << option;
        ReadOptionsFile(o, folder.Path());
        EXPECT_TRUE(o.*flag) << option;
        EXPECT_TRUE(o.launchParameters.empty()) << option;
    }
}

TEST(OptionsFile, ProjectFlagsGiveTheirIds)
{
    const std::pair<const char*, std::vector<int32_t>> cases[] = {
        {"-zelk -osmer", {0, 3}},
        {"zelk", {}},
        {"-tavrin unknown -kelvo", {1, 2}},
        {"", {}},
    };
    for (const auto& [flags, ids] : cases)
    {
        vxtest::TempFolder folder;
        vxtest::WriteFile(folder / "options.ini",
                          std::string("{\"launch arguments\": \"\", \"project flags\": \"") + flags + "\"}");
        LaunchOptions o;
        EXPECT_EQ(ReadOptionsFile(o, folder.Path()), ids) << flags;
    }
}

TEST(OptionsFile, MembersThatAreNotTextAreSkipped)
{
    vxtest::TempFolder folder;
    const std::string text = "{\"launch arguments\": 5, \"project flags\": \"-zelk\"}";
    vxtest::WriteFile(folder / "options.ini", text);
    LaunchOptions o;
    EXPECT_EQ(ReadOptionsFile(o, folder.Path()), (std::vector<int32_t>{0}));
    EXPECT_EQ(vxtest::ReadFile(folder / "options.ini"), text);  // a valid file is never rewritten
}
}
