// Dropped files routed through a real project manager and a real assets controller: media
// files are taken out with the timed message, everything else reaches the assets' import
// together with the drop point.
#include "app/FileDrop.h"

#include "app/project/ProjectManager.h"
#include "assets/AssetsRegistration.h"
#include "assets/library/AssetContentHooks.h"
#include "assets/library/AssetImport.h"
#include "assets/library/AssetManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/VXItemCollection.h"
#include "stage/SceneRoot.h"
#include "support/TestFolders.h"

#include "support/TestMedia.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
struct DropFixture : ::testing::Test
{
    vxtest::ScopedAppFolders folders;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<SceneRoot> scene;
    std::unique_ptr<AssetManager> assets;
    ProjectManager manager;
    int64_t now = 5'000'000'000;

    DropFixture()
    {
        ReleaseAllObjects();
        RegisterAssetClasses();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        assets = std::make_unique<AssetManager>();
        SetAssetManager(assets.get());
        manager.hooks.steadyNanos = [this] { return now; };
    }
    ~DropFixture() override
    {
        GetAssetContentHooks() = AssetContentHooks{};
        SetAssetManager(nullptr);
        assets.reset();
        SetSceneRoot(nullptr);
        scene.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        UnregisterAssetClasses();
    }
    std::string LastNotification() const
    {
        return manager.Notifications().empty() ? std::string() : manager.Notifications().back().text;
    }
    // What the drop left for the import: the folders made and the files queued.
    std::vector<std::string> Collections() const
    {
        std::vector<std::string> names;
        for (VXAssetCollection* c : scene->DispersedAssetCollections) names.push_back(c->Name.Text());
        return names;
    }
    std::vector<fs::path> Pending() const
    {
        std::vector<fs::path> paths;
        for (const ImportQueueEntry& entry : assets->ImportState().pending) paths.push_back(entry.path);
        return paths;
    }
};

const char* kRemovedText = "Dispersed assets functionality has been removed.\nPlease use Asset repository instead.";

// A box of 2 x 1 x 0.5 units.
}

TEST_F(DropFixture, MediaFilesAreTakenOutAndTheRestIsImported)
{
    const fs::path folder = folders.Folder() / "Show templates";
    fs::create_directories(folder);
    const FileDropResult r = RouteFileDrop(manager, {folders.Folder() / "clip.mp4", folder, "/x/Gala.vx"});
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.mediaFilesRemoved, 1);
    EXPECT_EQ(r.imported, (std::vector<fs::path>{folder, "/x/Gala.vx"}));  // drop order kept
    EXPECT_EQ(Collections(), std::vector<std::string>{"Show templates"});
    EXPECT_EQ(Pending(), std::vector<fs::path>{"/x/Gala.vx"});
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
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(LastNotification(), "Nothing to import.");
    EXPECT_EQ(manager.busyMessageText, kRemovedText);
}

TEST_F(DropFixture, NonMediaOnlyShowsNoTimedMessage)
{
    RouteFileDrop(manager, {"/x/notes"});
    EXPECT_EQ(Pending(), std::vector<fs::path>{"/x/notes"});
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
    EXPECT_TRUE(Pending().empty());
    manager.loadStage = 0;
}

TEST_F(DropFixture, WithoutAnAssetsControllerTheDropIsStillHandled)
{
    SetAssetManager(nullptr);
    const FileDropResult r = RouteFileDrop(manager, {"/x/notes"});
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.imported.size(), 1u);
    EXPECT_TRUE(Pending().empty());
    SetAssetManager(assets.get());
}

TEST_F(DropFixture, ImportAndPlacePutsDroppedModelsUnderTheDropPoint)
{
    // The stage turns the window point into a stage point; "Import & place" puts the model there.
    std::vector<std::array<float, 2>> asked;
    GetAssetContentHooks().stageDropPoint = [&](float x, float y) {
        asked.push_back({x, y});
        return std::array<float, 3>{x / 10.0f, 0.0f, y / 10.0f};
    };
    std::vector<std::array<float, 3>> placed;
    GetAssetContentHooks().createModelObjectsForAsset = [&](VAsset&, const std::array<float, 3>& at, int, int) {
        placed.push_back(at);
    };
    vxtest::MakeTestBoxObj(folders.Folder() / "Props" / "box.obj");
    ASSERT_TRUE(RouteFileDrop(manager, {folders.Folder() / "Props"}, std::array<float, 2>{40.0f, 25.0f}).accepted);
    // The point was taken before the import ran.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::array<float, 2>{40.0f, 25.0f}));
    AssetImportState& state = assets->ImportState();
    ASSERT_TRUE(state.batch.dropWindowPoint.has_value());
    EXPECT_EQ(state.batch.dropPoint, (std::array<float, 3>{4.0f, 0.0f, 2.5f}));

    // The model asks its question; the answer "Import & place" places it at that point.
    assets->WorkImportQueue(false);
    ASSERT_EQ(state.modelDialogState, ImportDialog_Ask);
    state.modelDialogState = ImportDialog_FirstAnswer;
    assets->StepImportDialogs();
    EXPECT_EQ(placed, (std::vector<std::array<float, 3>>{{4.0f, 0.0f, 2.5f}}));

    // A drop without a point (or files chosen in the import dialog) places at the origin.
    placed.clear();
    vxtest::MakeTestBoxObj(folders.Folder() / "More" / "crate.obj");
    RouteFileDrop(manager, {folders.Folder() / "More"});
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(state.batch.dropWindowPoint.has_value());
    assets->WorkImportQueue(false);
    ASSERT_EQ(state.modelDialogState, ImportDialog_Ask);
    state.modelDialogState = ImportDialog_FirstAnswer;
    assets->StepImportDialogs();
    EXPECT_EQ(placed, (std::vector<std::array<float, 3>>{{0.0f, 0.0f, 0.0f}}));
}
