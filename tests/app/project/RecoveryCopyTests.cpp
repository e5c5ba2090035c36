// Recovery copies: the name each copy gets and the write, which leaves the project, its own
// file and its saved state alone.
#include "app/project/RecoveryCopy.h"

#include "app/project/ProjectTestKit.h"
#include "core/util/LogCapture.h"

#include <rapidjson/document.h>

namespace fs = std::filesystem;

namespace
{
constexpr std::time_t kWhen = 1773576000;

std::string Stamp(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%y%m%d-%H%M%S", &local));
}

struct NameCase
{
    const char* label;
    std::string displayName;
    std::vector<std::string> existing;  // files already in the folder
    std::string avoid;                  // a name the copy must not take (the project's file)
    std::string expected;
};
}

TEST(RecoveryCopy, EachCopyGetsANameOfItsOwn)
{
    const std::string s = Stamp(kWhen);
    const NameCase cases[] = {
        {"named project", "show.vx", {}, "", "show_" + s + ".vx"},
        {"untitled project", "Untitled", {}, "", "Untitled_" + s + ".vx"},
        {"empty name", "", {}, "", "Untitled_" + s + ".vx"},
        {"earlier copy in the same second", "show.vx", {"show_" + s + ".vx"}, "", "show_" + s + "-2.vx"},
        {"two earlier copies", "show.vx", {"show_" + s + ".vx", "show_" + s + "-2.vx"}, "", "show_" + s + "-3.vx"},
        {"the project's own file", "show.vx", {}, "show_" + s + ".vx", "show_" + s + "-2.vx"},
        {"separator in the name", "a/b.vx", {}, "", "a_b_" + s + ".vx"},
        {"name without extension", "show", {}, "", "show_" + s + ".vx"},
    };
    for (const NameCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        vxtest::TempFolder folder;
        for (const std::string& name : c.existing) vxtest::WriteFile(folder.Path() / name, "{}");
        const fs::path avoid = c.avoid.empty() ? fs::path() : folder.Path() / c.avoid;
        EXPECT_EQ(RecoveryCopyPath(folder.Path(), c.displayName, kWhen, avoid), folder.Path() / c.expected);
    }
}

TEST(RecoveryCopy, FolderIsBesideTheLogsInTheProgramDataFolder)
{
    vxtest::ScopedAppFolders folders;
    EXPECT_EQ(RecoveryFolder(), folders.DataDir() / "recovery");
}

TEST_F(ProjectTest, RecoveryCopyHoldsTheProjectAndLeavesItsFileAndStateAlone)
{
    vxtest::LogCapture log;
    const fs::path project = folder.Path() / "show" / "show.vx";
    const std::string original = "{\"Version\": \"4.5.2-0-g0\", \"ProjectSettings\": {\"VSyncMode\": 1}}";
    fs::create_directories(project.parent_path());
    WriteFile(project, original);
    pm->RequestOpenProjectFile(project);
    RunUntilIdle();
    ASSERT_EQ(CurrentProjectPath(), project);
    // An unsaved change.
    settings->vsyncMode.SetSilently(2);
    pm->savedEditCounter = undo->EditCounter() - 1;
    const int32_t saved = pm->savedEditCounter;
    const int64_t stamp = pm->lastSaveNanos;

    const fs::path recovery = folder.Path() / "data" / "recovery";
    const fs::path copy = WriteRecoveryCopy(*pm, recovery);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(copy.parent_path(), recovery);
    EXPECT_EQ(copy.filename(), "show_" + Stamp(kWhen) + ".vx");
    const std::string text = ReadFile(copy);
    EXPECT_EQ(text, pm->BuildProjectText(false));
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_EQ(doc["ProjectSettings"]["VSyncMode"].GetInt(), 2);  // the change is in the copy
    EXPECT_TRUE(log.Contains("written to recovery copy \"" + copy.string() + "\"")) << log.Text();

    // The project is still the user's file, unsaved, and that file is as it was.
    EXPECT_EQ(ReadFile(project), original);
    EXPECT_EQ(CurrentProjectPath(), project);
    EXPECT_EQ(pm->projectName, "show.vx");
    EXPECT_EQ(pm->savedEditCounter, saved);
    EXPECT_EQ(pm->lastSaveNanos, stamp);

    // A second copy in the same second does not replace the first.
    const fs::path second = WriteRecoveryCopy(*pm, recovery);
    EXPECT_NE(second, copy);
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_TRUE(fs::exists(second));
}

TEST_F(ProjectTest, RecoveryCopyThatCannotBeWrittenIsReported)
{
    vxtest::LogCapture log;
    // A file where the folder should be: the folder cannot be made.
    const fs::path blocked = folder.Path() / "recovery";
    WriteFile(blocked, "not a folder");
    EXPECT_TRUE(WriteRecoveryCopy(*pm, blocked).empty());
    EXPECT_TRUE(log.Contains("Failed to write a recovery copy of project \"Untitled\"")) << log.Text();
    EXPECT_EQ(ReadFile(blocked), "not a folder");
}
