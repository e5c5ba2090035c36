// Placing a 3D-model asset on the stage before its model has been read, in the real program run
// headless: the placement creates nothing and waits in the asset; once the asset manager's frame
// step has loaded the file, the model objects appear at the remembered place in one undo step.
// The placement is the one the viewport's add menu and a drop of a model asset make.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "assets/AssetKinds.h"
#include "assets/VBatchAsset.h"
#include "assets/library/AssetManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/Logger.h"
#include "panels/ModelPlacing.h"
#include "stage/SceneRoot.h"
#include "stage/objects/VBatch.h"
#include "support/RunDataBlockName.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// What one stage object looked like when the placement had been carried out.
struct PlacedObject
{
    std::string name;
    int type = -1;
    int subMesh = -2;
    std::string parent;
    glm::vec3 position{0.0f};
    glm::ivec2 resolution{0};
    bool fromAsset = false;
};

// In its first update the program places the asset of `modelFile` twice before it has loaded
// (the second placement replaces the first); then it watches the stage until the model objects
// are there, records them, undoes once and records what is left.
class DeferredPlacementApp : public Vorexa4App
{
public:
    explicit DeferredPlacementApp(fs::path file) : modelFile(std::move(file)) {}

    void update() override
    {
        Vorexa4App::update();
        SceneRoot* root = GetSceneRoot();
        if (!root) return;
        ++updates;
        if (updates == 1)
        {
            before = root->ActorCollection.items.size();
            asset = CreateObjectWithNewId<VBatchAsset>(modelFile);
            asset->Name.SetText("A model asset whose name is forty chars");
            root->DispersedAssets.PushBack(asset);
            loadedAtPlacement = !asset->model.parts.empty();
            placedFirst = PlaceModelAsset(asset, glm::vec3(9.0f, 9.0f, 9.0f), glm::ivec2(1920, 1080));
            placedSecond = PlaceModelAsset(asset, glm::vec3(1.0f, 2.0f, 3.0f), glm::ivec2(640, 360));
            createdAtOnce = root->ActorCollection.items.size() - before;
            pendingAfterPlacement = asset->pendingPlacementIds[0];
            return;
        }
        if (!placed.empty() || updates > 1100) return;
        std::vector<ViewportActor*> made(root->ActorCollection.items.begin() + static_cast<long>(before),
                                         root->ActorCollection.items.end());
        if (made.empty()) return;
        framesToAppear = updates;
        pendingAfterLoad = asset->pendingPlacementIds[0];
        for (ViewportActor* a : made)
        {
            PlacedObject p;
            p.name = a->Name.Text();
            p.type = a->Type;
            if (auto* model = dynamic_cast<VBatch*>(a))
            {
                p.subMesh = model->SubBatchIndex;
                p.resolution = model->Resolution.current;
                p.fromAsset = model->Asset.current == asset;
            }
            p.parent = a->Parent.current ? a->Parent.current->Name.Text() : "";
            a->UpdateWorldMatrix();
            p.position = a->GetWorldPosition();
            placed.push_back(p);
        }
        undone = GetUndoController()->Undo();
        leftAfterUndo = root->ActorCollection.items.size() - before;
        quit();
    }

    fs::path modelFile;
    VBatchAsset* asset = nullptr;
    size_t before = 0;
    int updates = 0;
    bool loadedAtPlacement = true;
    bool placedFirst = false, placedSecond = false;
    size_t createdAtOnce = 99;
    int pendingAfterPlacement = -1;
    int pendingAfterLoad = 0;
    int framesToAppear = -1;
    std::vector<PlacedObject> placed;
    bool undone = false;
    size_t leftAfterUndo = 99;
};

// In its first update the program places the asset of `modelFile` before it has loaded; then it
// steps on until the asset has left the load queue and 60 frames more (a placement queued again
// would be loading again by then), and records what the placement left.
class MeshlessPlacementApp : public Vorexa4App
{
public:
    explicit MeshlessPlacementApp(fs::path file) : modelFile(std::move(file)) {}

    void update() override
    {
        Vorexa4App::update();
        SceneRoot* root = GetSceneRoot();
        AssetManager* assets = GetAssetManager();
        if (!root || !assets) return;
        ++updates;
        if (updates == 1)
        {
            before = root->ActorCollection.items.size();
            asset = CreateObjectWithNewId<VBatchAsset>(modelFile);
            asset->Name.SetText("Empty scene");
            root->DispersedAssets.PushBack(asset);
            placed = PlaceModelAsset(asset, glm::vec3(1.0f, 2.0f, 3.0f), glm::ivec2(640, 360));
            pendingAfterPlacement = asset->pendingPlacementIds[0];
            logStart = GetLogger() ? GetLogger()->WindowText().size() : 0;
            return;
        }
        if (updates > 1100)
        {
            quit();
            return;
        }
        if (assets->assetReloadQueue.Contains(asset) || asset->LoadRunning())
        {
            settledAt = -1;
            return;
        }
        if (settledAt < 0) settledAt = updates;
        if (updates < settledAt + 60) return;
        created = root->ActorCollection.items.size() - before;
        models = 0;
        for (VXObject* o : AllObjects())
            if (auto* model = dynamic_cast<VBatch*>(o); model && model->Asset.current == asset) ++models;
        pendingAfterLoad = asset->pendingPlacementIds[0];
        state = asset->state;
        if (Logger* logger = GetLogger()) log = logger->WindowText().substr(logStart);
        finished = true;
        quit();
    }

    fs::path modelFile;
    VBatchAsset* asset = nullptr;
    size_t before = 0;
    size_t logStart = 0;
    int updates = 0;
    int settledAt = -1;
    bool placed = false;
    int pendingAfterPlacement = -1;
    bool finished = false;
    size_t created = 99;
    size_t models = 99;
    int pendingAfterLoad = 0;
    int state = -1;
    std::string log;
};
}  // namespace

TEST(DeferredModelPlacement, AnUnloadedAssetIsPlacedOnceItsFileHasLoadedAsOneUndoStep)
{
    vxtest::ScopedAppFolders folders;
    const fs::path three = folders.Folder() / "models" / "three.obj";
    fs::create_directories(three.parent_path());
    {
        std::ofstream out(three);
        out << "o Alpha\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
               "o Beta\nv 2 0 0\nv 3 0 0\nv 2 1 0\nf 4 5 6\n"
               "o Gamma\nv 4 0 0\nv 5 0 0\nv 4 1 0\nf 7 8 9\n";
    }
    struct Case
    {
        fs::path file;
        std::vector<std::string> names;  // the null object first when there is one
    };
    const std::string cut = std::string("A model asset whose name is forty chars").substr(0, 31);
    const Case cases[] = {
        {three, {cut, "Alpha", "Beta", "Gamma"}},
        {"/usr/share/assimp/models/OBJ/box.obj", {cut}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file.string());
        ReleaseAllObjects();
        DeferredPlacementApp app(c.file);
        ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("DeferredModel"),
                                      1200), 0);

        // The placement made nothing at once and waited in the asset, the later one in place
        // of the earlier.
        EXPECT_FALSE(app.loadedAtPlacement);
        EXPECT_TRUE(app.placedFirst);
        EXPECT_TRUE(app.placedSecond);
        EXPECT_EQ(app.createdAtOnce, 0u);
        EXPECT_EQ(app.pendingAfterPlacement, 640);

        // Once loaded, the objects stand at the second place with its resolution.
        ASSERT_EQ(app.placed.size(), c.names.size()) << "frames: " << app.framesToAppear;
        EXPECT_EQ(app.pendingAfterLoad, -1);
        const bool several = c.names.size() > 1;
        for (size_t i = 0; i < app.placed.size(); ++i)
        {
            const PlacedObject& p = app.placed[i];
            SCOPED_TRACE(p.name);
            EXPECT_EQ(p.name, c.names[i]);
            EXPECT_NEAR(p.position.x, 1.0f, 1e-5f);
            EXPECT_NEAR(p.position.y, 2.0f, 1e-5f);
            EXPECT_NEAR(p.position.z, 3.0f, 1e-5f);
            if (several && i == 0)
            {
                EXPECT_EQ(p.type, ViewportActorType_NullObject);
                EXPECT_EQ(p.parent, "");
                continue;
            }
            EXPECT_EQ(p.type, ViewportActorType_Model3D);
            EXPECT_TRUE(p.fromAsset);
            EXPECT_EQ(p.subMesh, several ? static_cast<int>(i) - 1 : -1);
            EXPECT_EQ(p.parent, several ? cut : "");
            EXPECT_EQ(p.resolution, glm::ivec2(640, 360));
        }
        // One undo takes every object of the placement away.
        EXPECT_TRUE(app.undone);
        EXPECT_EQ(app.leftAfterUndo, 0u);
    }
}

// A model file that reads without a single mesh has nothing to place: the placement that waited
// for it stops waiting, makes no object, is not loaded again and again, and the operator is
// told why nothing appeared rather than only that the file was read.
TEST(DeferredModelPlacement, AModelThatLoadsWithoutAMeshPlacesNothingAndSaysSo)
{
    vxtest::ScopedAppFolders folders;
    const fs::path gltf = folders.Folder() / "models" / "empty.gltf";
    vxtest::WriteFile(gltf, R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"Lonely"}]})");
    const fs::path obj = folders.Folder() / "models" / "points.obj";
    vxtest::WriteFile(obj, "# vertices and no face\nv 0 0 0\nv 1 0 0\nv 0 1 0\n");
    for (const fs::path& file : {gltf, obj})
    {
        SCOPED_TRACE(file.filename().string());
        ReleaseAllObjects();
        MeshlessPlacementApp app(file);
        ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("MeshlessModel"),
                                      1200), 0);
        ASSERT_TRUE(app.placed);
        EXPECT_EQ(app.pendingAfterPlacement, 640);
        ASSERT_TRUE(app.finished) << "the asset never left the load queue";
        EXPECT_EQ(app.created, 0u);
        EXPECT_EQ(app.models, 0u) << "a model object of the asset without a mesh to show";
        EXPECT_EQ(app.pendingAfterLoad, -1) << "the placement still waits";
        EXPECT_NE(app.log.find("Nothing placed for \"Empty scene\""), std::string::npos) << app.log;
    }
}
