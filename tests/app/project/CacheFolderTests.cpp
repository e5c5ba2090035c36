#include "app/project/ProjectManager.h"
#include "core/util/LogCapture.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
class CacheFolderTest : public ::testing::Test
{
protected:
    vxtest::ScopedAppFolders apps;
    ProjectManager pm;
};

TEST_F(CacheFolderTest, ClearEmptiesTheFolderWithItsSubFoldersAndKeepsIt)
{
    const fs::path cache = ProjectManager::CacheFolder();
    EXPECT_EQ(cache, apps.DataDir() / "cache");
    fs::create_directories(cache / "videoThumbs" / "deeper");
    vxtest::WriteFile(cache / "videoThumbs" / "a.jpg", "x");
    vxtest::WriteFile(cache / "other.bin", "y");
    vxtest::LogCapture log;

    EXPECT_TRUE(pm.ClearCache());

    EXPECT_TRUE(fs::is_directory(cache));
    EXPECT_TRUE(fs::is_empty(cache));
    const std::string text = log.Text();
    ASSERT_NE(text.find("Clearing cache folder..."), std::string::npos);
    EXPECT_GT(text.find("Cache cleared succesfully."), text.find("Clearing cache folder..."));
    EXPECT_EQ(text.find("An error occured"), std::string::npos);
}

TEST_F(CacheFolderTest, FailingClearIsReportedAfterTheFolderHelpersOwnLine)
{
    fs::remove_all(ProjectManager::CacheFolder());
    vxtest::LogCapture log;
    EXPECT_FALSE(pm.ClearCache());
    const std::string text = log.Text();
    const size_t own = text.find("Tried to access non existing folder");
    const size_t ours = text.find("An error occured while clearing the cache folder.");
    ASSERT_NE(own, std::string::npos);
    ASSERT_NE(ours, std::string::npos);
    EXPECT_LT(own, ours);
    EXPECT_EQ(text.find("Cache cleared succesfully."), std::string::npos);
}

TEST_F(CacheFolderTest, ClearOptionAtStartupUsesTheSameReport)
{
    fs::create_directories(ProjectManager::CacheFolder());
    vxtest::WriteFile(ProjectManager::CacheFolder() / "old.jpg", "x");
    vxtest::LogCapture log;
    pm.clearCacheOption = true;
    pm.Startup();
    EXPECT_TRUE(fs::is_empty(ProjectManager::CacheFolder()));
    EXPECT_TRUE(log.Contains("Cache cleared succesfully."));
}
}
