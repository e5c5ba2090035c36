// Dropped files routed through a real project manager: media files are taken out with the
// timed message, everything else goes to the import hook.
#include "app/FileDrop.h"

#include "app/project/ProjectManager.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
struct DropFixture : ::testing::Test
{
    vxtest::ScopedAppFolders folders;
    ProjectManager manager;
    std::vector<std::vector<fs::path>> imports;
    int64_t now = 5'000'000'000;

    DropFixture()
    {
        manager.hooks.importFiles = [this](const std::vector<fs::path>& paths) { imports.push_back(paths); };
        manager.hooks.steadyNanos = [this] { return now; };
    }
    std::string LastNotification() const
    {
        return manager.Notifications().empty() ? std::string() : manager.Notifications().back().text;
    }
};

const char* kRemovedText = "Dispersed assets functionality has been removed.\nPlease use Asset repository instead.";
}

TEST_F(DropFixture, MediaFilesAreTakenOutAndTheRestIsImported)
{
    const fs::path folder = folders.Folder() / "Show templates";
    fs::create_directories(folder);
    const FileDropResult r = RouteFileDrop(manager, {folders.Folder() / "clip.mp4", folder, "/x/Gala.vx"});
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.mediaFilesRemoved, 1);
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0], (std::vector<fs::path>{folder, "/x/Gala.vx"}));  // drop order kept
    EXPECT_EQ(manager.busyMessageText, kRemovedText);
    EXPECT_TRUE(manager.busyMessageFading);
    EXPECT_EQ(manager.busyMessageEndTime, now + 1'000'000'000);  // about two seconds in all
    EXPECT_EQ(manager.busyCount, 0);                            // a timed message counts no step
}

TEST_F(DropFixture, OnlyMediaFilesGiveNothingToImport)
{
    const FileDropResult r = RouteFileDrop(manager, {"/media/a.mov", "/media/b.PNG"});
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.mediaFilesRemoved, 2);
    EXPECT_TRUE(imports.empty());
    EXPECT_EQ(LastNotification(), "Nothing to import.");
    EXPECT_EQ(manager.busyMessageText, kRemovedText);
}

TEST_F(DropFixture, NonMediaOnlyShowsNoTimedMessage)
{
    RouteFileDrop(manager, {"/x/notes"});
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_TRUE(manager.busyMessageText.empty());
    EXPECT_FALSE(manager.busyMessageFading);
}

TEST_F(DropFixture, WelcomeWindowClosesEvenWhenALoadRefusesTheDrop)
{
    manager.startupDialogState = 1;
    manager.loadStage = 3;  // a project is loading
    const FileDropResult r = RouteFileDrop(manager, {"/x/notes"});
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(manager.startupDialogState, 2);
    EXPECT_EQ(LastNotification(), "Still loading project ...");
    EXPECT_TRUE(imports.empty());
    manager.loadStage = 0;
}

TEST_F(DropFixture, WithoutAnImportHookTheDropIsStillHandled)
{
    manager.hooks.importFiles = nullptr;
    const FileDropResult r = RouteFileDrop(manager, {"/x/notes"});
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.imported.size(), 1u);
}
