#include "app/project/LayerTemplates.h"
#include "app/project/TemplateFolders.h"
#include "app/project/TemplateTestFiles.h"
#include "app/project/ProjectTestKit.h"
#include "core/util/LogCapture.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
class TemplateFoldersTest : public ProjectTest
{
protected:
    // Fresh program-data folders per test (made before the base's SetUp starts the manager).
    vxtest::ScopedAppFolders apps;
    vxtest::TempFolder drops;
};

TEST_F(TemplateFoldersTest, FoldersLieUnderTheProgramData)
{
    EXPECT_EQ(TemplatesFolder(), apps.DataDir() / "templates");
    EXPECT_EQ(StockTemplatesFolder(), apps.DataDir() / "templates" / "stock");
    EXPECT_EQ(UserTemplatesFolder(), apps.DataDir() / "templates" / "user");
    // The manager's start-up loaded the templates, which made both folders.
    EXPECT_TRUE(fs::is_directory(UserTemplatesFolder()));
}

TEST_F(TemplateFoldersTest, DropOfTwoWithOneExistingReplacesItCopiesBothAndReloadsOnce)
{
    vxtest::WriteTemplate(UserTemplatesFolder() / "A.lay", R"({"Old":1})");
    vxtest::WriteTemplate(drops / "A.lay", R"({"New":1})");
    vxtest::WriteTemplate(drops / "B.lay", R"({"New":2})");
    vxtest::LogCapture log;

    EXPECT_EQ(CopyTemplatesToUserFolder({drops / "A.lay", drops / "B.lay"}, pm.get()), 2);

    EXPECT_EQ(vxtest::CountOf(log.Text(), "Replacing A.lay\""), 1u);
    EXPECT_EQ(vxtest::CountOf(log.Text(), "Replacing"), 1u);
    EXPECT_TRUE(log.Contains("2 new template/s"));
    EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / "A.lay"), R"({"New":1})");
    EXPECT_TRUE(fs::exists(UserTemplatesFolder() / "B.lay"));
    ASSERT_EQ(pm->Notifications().size(), 1u);
    EXPECT_EQ(pm->Notifications()[0].level, 3);
    EXPECT_EQ(pm->Notifications()[0].text, "2 new template/s");
    EXPECT_EQ(vxtest::CountOf(log.Text(), "Starting to load layer templates..."), 1u);
    EXPECT_EQ(GetLayerTemplates().size(), 2u);
}

TEST_F(TemplateFoldersTest, MissingUserFolderIgnoresTheDropSilently)
{
    fs::remove_all(UserTemplatesFolder());
    vxtest::WriteTemplate(drops / "A.lay", "{}");
    vxtest::LogCapture log;
    EXPECT_EQ(CopyTemplatesToUserFolder({drops / "A.lay"}, pm.get()), 0);
    EXPECT_FALSE(fs::exists(UserTemplatesFolder()));
    EXPECT_EQ(log.Text(), "");
    EXPECT_TRUE(pm->Notifications().empty());
}

TEST_F(TemplateFoldersTest, DropOfATemplateFromTheUserFolderItselfKeepsIt)
{
    vxtest::WriteTemplate(UserTemplatesFolder() / "A.lay", R"({"Mine":1})");
    vxtest::LogCapture log;
    EXPECT_EQ(CopyTemplatesToUserFolder({UserTemplatesFolder() / "A.lay"}, pm.get()), 0);
    EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / "A.lay"), R"({"Mine":1})");
    EXPECT_FALSE(log.Contains("Replacing"));
}

TEST_F(TemplateFoldersTest, ReplacementWhoseOldCopyCannotBeRemovedIsNotCopied)
{
    vxtest::WriteTemplate(UserTemplatesFolder() / "A.lay", R"({"Old":1})");
    vxtest::WriteTemplate(drops / "A.lay", R"({"New":1})");
    vxtest::UndeletableFile locked(UserTemplatesFolder() / "A.lay");
    if (!locked.Active()) GTEST_SKIP() << "this file system cannot keep a file from being deleted";
    vxtest::LogCapture log;
    EXPECT_EQ(CopyTemplatesToUserFolder({drops / "A.lay"}, pm.get()), 0);
    EXPECT_TRUE(log.Contains("Replacing A.lay\""));
    EXPECT_TRUE(log.Contains("Failed to delete file"));
    EXPECT_FALSE(log.Contains("new template/s"));
    EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / "A.lay"), R"({"Old":1})");
    EXPECT_TRUE(pm->Notifications().empty());
}

struct LegacyCase
{
    const char* file;
    const char* json;
    bool staysInTemplates;
    bool endsInUser;
};

TEST_F(TemplateFoldersTest, LegacyFilesMoveOrGoOrStay)
{
    const LegacyCase cases[] = {
        {"UserOne.lay", R"({"Stock":false,"Nodes":[]})", false, true},
        {"Other.lay", R"({"Stock":"yes"})", false, true},
        {"StockOne.lay", R"({"Stock":true})", false, false},
        {"NoFlag.lay", R"({"Nodes":[]})", false, false},
        {"Broken.lay", R"({"Stock":false)", true, false},
        {"Array.lay", R"([1,2])", true, false},
        {"Upper.LAY", R"({"Stock":false})", true, false},
        {"readme.txt", R"({"Stock":false})", true, false},
    };
    for (const LegacyCase& c : cases) vxtest::WriteTemplate(TemplatesFolder() / c.file, c.json);
    vxtest::LogCapture log;

    pm->LoadLayerTemplates();

    for (const LegacyCase& c : cases)
    {
        EXPECT_EQ(fs::exists(TemplatesFolder() / c.file), c.staysInTemplates) << c.file;
        EXPECT_EQ(fs::exists(UserTemplatesFolder() / c.file), c.endsInUser) << c.file;
    }
    EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / "UserOne.lay"), R"({"Stock":false,"Nodes":[]})");
    EXPECT_TRUE(log.Contains("Transfered template \"UserOne.lay\" to user folder."));
    EXPECT_TRUE(log.Contains("Failed to parse template file \"" + (TemplatesFolder() / "Broken.lay").string() + "\"."));
    EXPECT_TRUE(log.Contains("Failed to parse template file \"" + (TemplatesFolder() / "Array.lay").string() + "\"."));
    EXPECT_FALSE(log.Contains("Failed to delete old templates"));
    // The moved ones are loaded from the user folder right away.
    EXPECT_EQ(GetLayerTemplates().size(), 2u);

    // Files left alone are examined again at the next load.
    log.Reset();
    pm->LoadLayerTemplates();
    EXPECT_TRUE(log.Contains("Broken.lay"));
    EXPECT_FALSE(log.Contains("Transfered"));
}

TEST_F(TemplateFoldersTest, LegacyUserTemplateReplacesTheUserCopy)
{
    vxtest::WriteTemplate(UserTemplatesFolder() / "A.lay", R"({"Stock":false,"Old":1})");
    vxtest::WriteTemplate(TemplatesFolder() / "A.lay", R"({"Stock":false,"New":1})");
    pm->LoadLayerTemplates();
    EXPECT_FALSE(fs::exists(TemplatesFolder() / "A.lay"));
    EXPECT_EQ(vxtest::ReadFile(UserTemplatesFolder() / "A.lay"), R"({"Stock":false,"New":1})");
}

TEST_F(TemplateFoldersTest, FailedMoveKeepsTheFileForTheNextLoad)
{
    fs::remove_all(UserTemplatesFolder());
    // The user folder's name is taken by a file: the move cannot succeed.
    vxtest::WriteFile(UserTemplatesFolder(), "not a folder");
    vxtest::WriteTemplate(TemplatesFolder() / "A.lay", R"({"Stock":false})");
    vxtest::LogCapture log;
    pm->LoadLayerTemplates();
    EXPECT_TRUE(log.Contains("Template \"A.lay\" could not be transfered. "));
    EXPECT_TRUE(fs::exists(TemplatesFolder() / "A.lay"));
}

TEST_F(TemplateFoldersTest, FailedRemovalIsReportedOnceWithTheReasonAndTheFlagCleared)
{
    vxtest::WriteTemplate(TemplatesFolder() / "Old.lay", R"({"Stock":true})");
    vxtest::WriteTemplate(TemplatesFolder() / "Gone.lay", R"({})");
    vxtest::UndeletableFile locked(TemplatesFolder() / "Old.lay");
    if (!locked.Active()) GTEST_SKIP() << "this file system cannot keep a file from being deleted";
    vxtest::LogCapture log;

    pm->LoadLayerTemplates();

    EXPECT_TRUE(fs::exists(TemplatesFolder() / "Old.lay"));
    EXPECT_FALSE(fs::exists(TemplatesFolder() / "Gone.lay"));  // processing went on
    const std::string reason = std::error_code(EPERM, std::generic_category()).message();
    const std::string readOnly = std::error_code(EACCES, std::generic_category()).message();
    EXPECT_TRUE(log.Contains("Failed to delete old templates. Error message: \"" + reason + "\".") ||
                log.Contains("Failed to delete old templates. Error message: \"" + readOnly + "\"."))
        << log.Text();
    EXPECT_EQ(vxtest::CountOf(log.Text(), "Failed to delete old templates"), 1u);
    EXPECT_FALSE(pm->oldTemplateDeleteFailed);
    EXPECT_TRUE(pm->oldTemplateDeleteError.empty());
    EXPECT_TRUE(log.Contains("Starting to load layer templates..."));
}
}
