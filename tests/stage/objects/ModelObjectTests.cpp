// 3D models: loading real model files through their assets and as override files, the PLY
// reader, the placeholder, the loader thread's hand-over and end, the placement of an asset as
// one model or a null object with one model per sub-mesh, and the project JSON.
#include "stage/objects/ObjectsTestKit.h"
#include "stage/objects/ObjectsWindowFrames.h"

#include "assets/AssetKinds.h"
#include "assets/AssetsRegistration.h"
#include "assets/VBatchAsset.h"
#include "assets/library/AssetContentHooks.h"
#include "core/util/LogCapture.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/GlFbo.h"
#include "core/util/OutsideFile.h"
#include "core/util/TextConversion.h"
#include "render/shaders/GlDraw.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageHierarchy.h"
#include "stage/ViewportSettings.h"
#include "stage/objects/ModelObjects.h"
#include "stage/objects/PrimitiveMeshes.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VThrower.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutputController.h"
#include "core/wiring/Registrar.h"
#include "support/TestFolders.h"
#include "platform_app/KeyCodes.h"
#include "ui/UiTestKit.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <fstream>
#include <thread>

using namespace objectstest;
namespace fs = std::filesystem;

namespace
{
const fs::path kModels = "/usr/share/assimp/models";

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Two named objects of one triangle each; the second has no texture coordinates.
const char* kTwoObjects =
    "o Left\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 0 0\nvt 0 0\nf 1/1 2/2 3/3\n"
    "o Right\nv 2 0 0\nv 3 0 0\nv 2 1 0\nf 4 5 6\n";

class ModelTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        RegisterModelKind();
        UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };
    }
    void TearDown() override
    {
        UnregisterModelKind();
        UpwardCast<VAsset>::fn = nullptr;
        ObjectsTest::TearDown();
    }

    // An asset of the file, read as the asset manager reads it (on its thread, waited for).
    VBatchAsset* LoadedAsset(const fs::path& path)
    {
        VBatchAsset* asset = CreateObjectWithNewId<VBatchAsset>(path);
        asset->Name.SetText(path.stem().string().c_str());
        asset->Load(AssetState_MetadataQueued);
        for (int i = 0; i < 6000 && !asset->loadDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        asset->PollLoad();
        return asset;
    }
    // Frames of the model until its load has ended (the loader thread is waited for).
    static void RunUntilLoaded(VBatch& model, int frames = 6000)
    {
        if (!model.MeshBuilt) model.LoadPending = true;
        for (int i = 0; i < frames; ++i)
        {
            model.UpdateFrame();
            if (model.LoadStateNow() == ModelLoadState_Idle && !model.LoadPending && !model.ReloadRequested) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // A model of the given size whose asset's file (not there yet) is missing.
    static VBatch* ModelOfAMissingFile(const fs::path& file, glm::vec3 size, VBatchAsset*& asset)
    {
        asset = CreateObjectWithNewId<VBatchAsset>(file);
        asset->RefreshFileInfo();
        asset->state = AssetState_Missing;
        auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
        model->Size.SetSilently(size);
        return model;
    }
    // The missing file of a placeholder model's asset arrives (one triangle) and the asset
    // loads it; the model's frames then take the mesh.
    static void TheFileArrives(const fs::path& file, VBatchAsset& asset, VBatch& model)
    {
        WriteText(file, "o Only\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        asset.RefreshFileInfo();
        asset.loadDone = 0;
        asset.Load(AssetState_MetadataQueued);
        for (int i = 0; i < 6000 && !asset.loadDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        asset.PollLoad();
        ASSERT_EQ(asset.state, AssetState_Loaded);
        for (int i = 0; i < 3; ++i) model.UpdateFrame();
    }
    static void RunPendingLoads(int frames = 20)
    {
        for (int i = 0; i < frames; ++i)
        {
            StepPendingModelLoads();
            for (VBatch* m : std::vector<VBatch*>(PendingModelLoads())) m->UpdateFrame();
        }
    }

    vxtest::TempFolder folder;
};
}  // namespace

TEST_F(ModelTest, RealFilesGiveTheirSubMeshesThroughTheAsset)
{
    struct Case
    {
        const char* file;
        size_t parts;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"FBX/cubes_with_names.fbx", 4, "Cube2", "Куб1"},
        {"OBJ/spider.obj", 19, "HLeib01", "OK"},
        {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 34, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        VBatchAsset* asset = LoadedAsset(kModels / c.file);
        ASSERT_EQ(asset->state, AssetState_Loaded);
        const auto& parts = asset->model.parts;
        std::string names;
        for (const ModelPart& p : parts) names += p.name + ";";
        ASSERT_EQ(parts.size(), c.parts) << names;
        if (c.first)
        {
            EXPECT_EQ(parts[0].name, c.first);
        }
        if (c.second)
        {
            EXPECT_EQ(parts[1].name, c.second);
        }

        // The second sub-mesh alone, then all of them merged (-1 and an index past the end).
        for (int index : {1, -1, static_cast<int>(c.parts)})
        {
            auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, index);
            RunUntilLoaded(*model);
            ASSERT_TRUE(model->MeshBuilt);
            ASSERT_TRUE(model->Mesh);
            size_t expected = 0;
            if (index == 1)
                expected = parts[1].mesh->GetNumVertices();
            else
                for (const ModelPart& p : parts) expected += p.mesh->GetNumVertices();
            EXPECT_EQ(model->Mesh->VertexCount(), expected) << "index " << index;
            EXPECT_FALSE(model->Placeholder);
            RemoveObject(model);
        }
        RemoveObject(asset);
    }
}

TEST_F(ModelTest, PlyPointCountsAndColumns)
{
    const std::string header3 = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<glm::vec3> points;
    };
    const Case cases[] = {
        {"three points", header3 + "end_header\n1 2 3\n4 5 6\n7 8 9\n", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}},
        {"a colour column: only lines of four", header3 + "property uchar red\nend_header\n1 2 3\n1 2 3 255\n", {{1, 2, 3}}},
        {"z, y, x order",
         "ply\nformat ascii 1.0\nproperty float z\nproperty float y\nproperty float x\nend_header\n1 2 3\n",
         {{3, 2, 1}}},
        {"no end of header", header3 + "1 2 3\n", {}},
        {"a bad line is skipped", header3 + "end_header\n1 2 3\nx y z\n4 5 6\r\n", {{1, 2, 3}, {4, 5, 6}}},
        // Too small for a float is as good as nothing; too large for one is no coordinate.
        {"tiny and huge numbers", header3 + "end_header\n1e-50 2 -1e-60\n1e39 2 3\n4 -1e400 6\n", {{0, 2, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.Path() / "cloud.ply";
        WriteText(file, c.text);
        std::vector<glm::vec3> points;
        EXPECT_TRUE(ReadPlyPoints(file, points));
        EXPECT_EQ(points, c.points);
    }
    std::vector<glm::vec3> points;
    EXPECT_FALSE(ReadPlyPoints(folder.Path() / "none.ply", points));
    // Past the outside-file bound (a sparse file: nothing written) the points are not read.
    const fs::path large = folder.Path() / "large.ply";
    WriteText(large, header3 + "end_header\n1 2 3\n");
    fs::resize_file(large, kOutsideFileLimit + 1);
    EXPECT_FALSE(ReadPlyPoints(large, points));
    EXPECT_TRUE(points.empty());
    fs::remove(large);

    // The real files: an ASCII cloud of four points with nine columns, and a binary one that is
    // not read (with a line saying so).
    EXPECT_TRUE(ReadPlyPoints(kModels / "PLY/points.ply", points));
    EXPECT_EQ(points.size(), 4u);
    vxtest::LogCapture log;
    points.clear();
    EXPECT_TRUE(ReadPlyPoints(kModels / "PLY/pond.0.ply", points));
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(log.Contains("binary PLY")) << log.Text();
}

// Point clouds as exporters write them: a face element (often empty) after the vertices, the
// PLY type names float32 and double, comments. The points are the vertex element's lines,
// their coordinates in the columns the vertex element names x, y and z.
TEST_F(ModelTest, StandardAsciiPlyFilesGiveTheirVertexLines)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<glm::vec3> points;
    };
    const std::string start = "ply\nformat ascii 1.0\ncomment made by hand, one property per line\n";
    const Case cases[] = {
        {"float32 and double type names",
         start + "element vertex 2\nproperty float32 x\nproperty double y\nproperty float64 z\nend_header\n1 2 3\n4 5 6\n",
         {{1, 2, 3}, {4, 5, 6}}},
        {"an empty face element after the vertices",
         start + "element vertex 2\nproperty float x\nproperty float y\nproperty float z\nelement face 0\n"
                 "property list uchar int vertex_indices\nend_header\n1 2 3\n4 5 6\n",
         {{1, 2, 3}, {4, 5, 6}}},
        {"face lines are no points",
         start + "element vertex 3\nproperty float x\nproperty float y\nproperty float z\nproperty float s\n"
                 "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                 "0 0 0 0\n1 0 0 1\n0 1 0 1\n3 0 1 2\n",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"an element before the vertices",
         start + "element camera 1\nproperty float x\nproperty float y\nproperty float z\n"
                 "element vertex 1\nproperty float z\nproperty float y\nproperty float x\nend_header\n"
                 "9 9 9\n1 2 3\n",
         {{3, 2, 1}}},
        {"a count that falls short with nothing after the vertices",
         start + "element vertex 1\nproperty float x\nproperty float y\nproperty float z\nend_header\n1 2 3\n4 5 6\n",
         {{1, 2, 3}, {4, 5, 6}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path file = folder.Path() / "exported.ply";
        WriteText(file, c.text);
        std::vector<glm::vec3> points;
        EXPECT_TRUE(ReadPlyPoints(file, points));
        EXPECT_EQ(points, c.points);
    }
    // The ASCII cube of the model library: eight corners, padded header lines, six faces.
    std::vector<glm::vec3> points;
    EXPECT_TRUE(ReadPlyPoints(kModels / "PLY/cube.ply", points));
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(points[1], glm::vec3(0, 0, 1));
    EXPECT_EQ(points[6], glm::vec3(1, 1, 1));
}

TEST_F(ModelTest, AnOverridePlyBecomesAPointCloudAndABinaryOneKeepsIt)
{
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    model->SetOverrideModelPath(kModels / "PLY/points.ply");
    RunUntilLoaded(*model);
    EXPECT_TRUE(model->MeshBuilt);
    EXPECT_TRUE(model->IsPointCloud());
    EXPECT_EQ(model->PlyPoints.size(), 4u);
    EXPECT_FALSE(model->HasLoaderThread());

    vxtest::LogCapture log;
    model->SetOverrideModelPath(kModels / "PLY/pond.0.ply");
    RunUntilLoaded(*model);
    EXPECT_TRUE(log.Contains("Error loading object")) << log.Text();
    EXPECT_EQ(model->PlyPoints.size(), 4u);
    EXPECT_TRUE(model->IsPointCloud());
    RemoveObject(model);
}

// A stage-wide finishing pass (after a load, or when the helper sphere radius changes) makes a
// point cloud's spheres again, but leaves a load that is under way to the frame step: the
// loader thread still writes its results, and the frame step takes them once it has ended.
TEST_F(ModelTest, TheFinishingPassLeavesALoadUnderWayToTheFrameStep)
{
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    model->SetOverrideModelPath(kModels / "PLY/points.ply");
    RunUntilLoaded(*model);
    ASSERT_EQ(model->PlyPoints.size(), 4u);
    const fs::path three = folder.Path() / "three.ply";
    WriteText(three, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                     "end_header\n1 2 3\n4 5 6\n7 8 9\n");
    model->SetOverrideModelPath(three);
    model->UpdateFrame();
    ASSERT_TRUE(model->HasLoaderThread());
    // The thread has ended and its points wait for the frame step.
    for (int i = 0; i < 6000 && model->LoadStateNow() != ModelLoadState_Loaded; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(model->LoadStateNow(), ModelLoadState_Loaded);
    const std::shared_ptr<TriangleMesh> shown = model->Mesh;
    model->FinalizeAfterLoad();
    EXPECT_EQ(model->Mesh, shown);
    EXPECT_EQ(model->PlyPoints.size(), 4u);
    EXPECT_EQ(model->LoadStateNow(), ModelLoadState_Loaded);

    vxtest::LogCapture log;
    model->UpdateFrame();
    EXPECT_TRUE(log.Contains("override loaded")) << log.Text();
    EXPECT_EQ(model->PlyPoints.size(), 3u);
    EXPECT_TRUE(model->IsPointCloud());
    EXPECT_FALSE(model->HasLoaderThread());
    // With no load under way the pass makes the cloud again from its points.
    model->FinalizeAfterLoad();
    EXPECT_NE(model->Mesh, nullptr);
    EXPECT_TRUE(model->IsPointCloud());
    EXPECT_EQ(model->PlyPoints.size(), 3u);
    RemoveObject(model);
}

// A point cloud is what its override file gave: once the model goes back to an asset (the
// override given up, or another asset chosen), it shows that asset's mesh, not the old points.
TEST_F(ModelTest, AModelLeavingAPointCloudForAnAssetShowsTheAssetsMesh)
{
    const fs::path three = folder.Path() / "three.obj";
    WriteText(three, "o Only\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const fs::path four = folder.Path() / "four.obj";
    WriteText(four, "o Only\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n");
    VBatchAsset* first = LoadedAsset(three);
    VBatchAsset* second = LoadedAsset(four);
    struct Case
    {
        const char* name;
        std::function<void(VBatch&)> leave;
        size_t vertices;
    };
    const Case cases[] = {
        {"override path given up", [](VBatch& m) { m.SetOverrideModelPath("/nonexistent/points.ply"); }, 3u},
        {"another asset chosen",
         [&](VBatch& m) {
             m.OverrideModelPath.clear();
             m.Asset.Set(second);
         },
         4u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), first, -1);
        RunUntilLoaded(*model);
        ASSERT_TRUE(model->Mesh);
        ASSERT_EQ(model->Mesh->VertexCount(), 3u);
        model->SetOverrideModelPath(kModels / "PLY/points.ply");
        RunUntilLoaded(*model);
        ASSERT_TRUE(model->IsPointCloud());

        c.leave(*model);
        RunUntilLoaded(*model);
        EXPECT_FALSE(model->IsPointCloud());
        EXPECT_TRUE(model->PlyPoints.empty());
        ASSERT_TRUE(model->Mesh);
        EXPECT_EQ(model->Mesh->VertexCount(), c.vertices);
        RemoveObject(model);
    }
}

// A point cloud is drawn as one helper sphere in its colour at each of its points.
TEST_F(ModelTest, APointCloudDrawsASphereAtEachPoint)
{
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    model->SetOverrideModelPath(kModels / "PLY/points.ply");
    RunUntilLoaded(*model);
    ASSERT_TRUE(model->IsPointCloud());
    ASSERT_EQ(model->PlyPoints.size(), 4u);
    model->Color.SetSilently({0.0f, 1.0f, 0.0f});
    // Spheres of 8 cm: a few pixels across in the view below.
    const int radius = HelperSphereRadius();
    HelperSphereRadius() = 80;
    GetObjectsWindow().BuildHelperSphere();
    HelperSphereRadius() = radius;
    const GlFboRef target = GlFbo::Create(64, 64, GlFbo::Format{0x8058, 0, true});
    ASSERT_NE(target, nullptr);
    target->Bind();
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    {
        // Looking down -Z at the plane x = 0..1, y = 0..1 over the whole target.
        glmat::ScopedMatrices scope;
        glmat::SetProjection(glm::ortho(-0.5f, 1.5f, -0.5f, 1.5f, -10.0f, 10.0f));
        glmat::SetModelView(glm::mat4(1.0f));
        model->DrawInViewport(false);
    }
    std::vector<unsigned char> rgba(64 * 64 * 4);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The points stand at (0, 0) and (0, 1) seen along Z: pixel (16, 16) and (16, 48).
    const auto green = [&](int x, int y) {
        const unsigned char* p = &rgba[static_cast<size_t>(y * 64 + x) * 4];
        return p[1] > 60 && p[0] < 40;
    };
    EXPECT_TRUE(green(16, 16));
    EXPECT_TRUE(green(16, 48));
    EXPECT_FALSE(green(48, 16));
    EXPECT_FALSE(green(48, 48));
    GetObjectsWindow().BuildHelperSphere();
    RemoveObject(model);
}

TEST_F(ModelTest, TextureCoordinatesThatAreAllZeroShowTheCentre)
{
    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);
    VBatchAsset* asset = LoadedAsset(file);
    ASSERT_EQ(asset->model.parts.size(), 2u);
    auto* left = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, 0);
    RunUntilLoaded(*left);
    ASSERT_TRUE(left->Mesh);
    ASSERT_EQ(left->Mesh->texCoords.size(), 3u);
    for (const glm::vec2& t : left->Mesh->texCoords) EXPECT_EQ(t, glm::vec2(0.5f));
    EXPECT_TRUE(left->HasTexCoords);
    // Merged with a part that has none, every vertex still has one.
    auto* both = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
    RunUntilLoaded(*both);
    ASSERT_TRUE(both->Mesh);
    EXPECT_EQ(both->Mesh->VertexCount(), 6u);
    EXPECT_EQ(both->Mesh->texCoords.size(), 6u);
    EXPECT_EQ(both->Mesh->TriangleCount(), 2u);
}

// "Reload 3D model" with nothing to read again says why and keeps the mesh the model shows.
TEST_F(ModelTest, AReloadWithoutAFileToReadWarnsAndKeepsTheMesh)
{
    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);
    struct Case
    {
        const char* what;
        bool withAsset;
        std::string warning;
    };
    const Case cases[] = {{"no asset", false, "Asset file not set"},
                          {"the asset's file gone", true, "Asset file \"" + PathToUtf8(file) + "\" does not exist"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteText(file, kTwoObjects);
        VBatchAsset* asset = LoadedAsset(file);
        ASSERT_EQ(asset->state, AssetState_Loaded);
        auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), c.withAsset ? asset : nullptr, -1);
        if (c.withAsset)
            RunUntilLoaded(*model);
        else
            model->SetMesh(MakeCubeMesh(1, 1, 1));  // as a pasted model takes its source's mesh
        ASSERT_TRUE(model->MeshBuilt);
        const std::shared_ptr<TriangleMesh> shown = model->Mesh;
        if (c.withAsset) fs::remove(file);
        vxtest::LogCapture log;
        model->ReloadFromAsset();
        EXPECT_TRUE(log.Contains(c.warning)) << log.Text();
        model->UpdateFrame();
        EXPECT_TRUE(model->MeshBuilt);
        EXPECT_EQ(model->Mesh, shown);
        EXPECT_FALSE(model->LoadPending);
        RemoveObject(model);
        RemoveObject(asset);
    }
}

TEST_F(ModelTest, ADeletedAssetLeavesThePlaceholder)
{
    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);
    VBatchAsset* asset = LoadedAsset(file);
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
    ASSERT_TRUE(AddStageObject(model));
    RunUntilLoaded(*model);
    ASSERT_FALSE(model->Placeholder);
    model->Size.SetSilently(glm::vec3(2.0f));
    model->HandleObjectRemoved(RemovalPayload(static_cast<VXObject*>(asset)));
    RemoveObject(asset);
    EXPECT_EQ(model->Asset.current, nullptr);
    EXPECT_TRUE(model->Placeholder);
    EXPECT_TRUE(model->MeshBuilt);
    EXPECT_EQ(model->Size.current, glm::vec3(1.0f));
    EXPECT_EQ(model->BoundsHalfExtents, glm::vec3(0.5f));
}

// The record of a change of the model's asset names the assets by their ids, as the asset
// classes' start-up binding lets it, so that undo and redo (and the cluster's copies of the
// record) give the model the asset each side had.
TEST_F(ModelTest, AChangeOfTheModelsAssetIsUndoneAndRedoneWithTheAssetsItNames)
{
    RegisterAssetClasses();
    auto* first = CreateObjectWithNewId<VBatchAsset>(folder.Path() / "first.obj");
    auto* second = CreateObjectWithNewId<VBatchAsset>(folder.Path() / "second.obj");
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), first, -1);
    ASSERT_TRUE(AddStageObject(model));
    undo->ClearHistory();

    model->Asset.Set(second);
    ASSERT_FALSE(undo->History().empty());
    const std::string& record = undo->History().back().record;
    EXPECT_NE(record.find("\"Prev\": " + std::to_string(first->VXId())), std::string::npos) << record;
    EXPECT_NE(record.find("\"Current\": " + std::to_string(second->VXId())), std::string::npos) << record;
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(model->Asset.current, first);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(model->Asset.current, second);

    RemoveObject(model);
    RemoveObject(first);
    RemoveObject(second);
    UnregisterAssetClasses();
}

// The placeholder cube stands at 1 m whatever the model's scale was; taking the asset's
// deletion back gives the model its asset, its mesh and the scale it had.
TEST_F(ModelTest, UndoingTheDeletionOfItsAssetGivesTheModelBackItsMeshAndItsSize)
{
    RegisterAssetClasses();
    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);
    VBatchAsset* asset = LoadedAsset(file);
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
    ASSERT_TRUE(AddStageObject(model));
    RunUntilLoaded(*model);
    ASSERT_FALSE(model->Placeholder);
    model->Size.Set(glm::vec3(2.0f, 3.0f, 4.0f));
    undo->ClearHistory();

    undo->BeginTransaction("");
    model->HandleObjectRemoved(RemovalPayload(static_cast<VXObject*>(asset)));
    undo->EndTransaction(true);
    ASSERT_TRUE(model->Placeholder);
    EXPECT_EQ(model->Size.current, glm::vec3(1.0f));

    ASSERT_TRUE(undo->Undo());
    RunUntilLoaded(*model);
    EXPECT_EQ(model->Asset.current, asset);
    EXPECT_FALSE(model->Placeholder);
    EXPECT_EQ(model->Size.current.x, 2.0f);
    EXPECT_EQ(model->Size.current.y, 3.0f);
    EXPECT_EQ(model->Size.current.z, 4.0f);
    RemoveObject(model);
    RemoveObject(asset);
    UnregisterAssetClasses();
}

// A model standing as a placeholder because its asset's file was missing takes the asset's
// mesh once the file is back and the asset has been read again.
TEST_F(ModelTest, APlaceholderTakesTheMeshOfItsAssetReadAgainOnceItsFileIsBack)
{
    const fs::path file = folder.Path() / "later.obj";
    auto* asset = CreateObjectWithNewId<VBatchAsset>(file);
    asset->RefreshFileInfo();
    asset->state = AssetState_Missing;
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
    ASSERT_TRUE(AddStageObject(model));
    RunUntilLoaded(*model);
    ASSERT_TRUE(model->Placeholder);

    WriteText(file, "o Only\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    asset->RefreshFileInfo();
    asset->loadDone = 0;
    asset->Load(AssetState_MetadataQueued);
    for (int i = 0; i < 6000 && !asset->loadDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    asset->PollLoad();
    ASSERT_EQ(asset->state, AssetState_Loaded);
    for (int i = 0; i < 3; ++i) model->UpdateFrame();
    EXPECT_FALSE(model->Placeholder);
    ASSERT_TRUE(model->MeshBuilt);
    EXPECT_EQ(model->Mesh->VertexCount(), 3u) << "the asset's mesh, not the placeholder cube";
}

TEST_F(ModelTest, TheMissingModelWarningIsLoggedOncePerAssetOrPath)
{
    vxtest::LogCapture log;
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    ASSERT_TRUE(AddStageObject(model));
    model->LoadPending = true;
    for (int i = 0; i < 30; ++i)
    {
        model->LoadPending = true;
        model->UpdateFrame();
    }
    EXPECT_TRUE(model->Placeholder);
    EXPECT_FALSE(model->LoadPending);
    const std::string text = log.Text();
    const std::string warning = "Parent asset missing for 3D model";
    size_t count = 0;
    for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << text;
}

TEST_F(ModelTest, ATruncatedGlbKeepsTheOldMesh)
{
    const fs::path good = kModels / "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    model->SetOverrideModelPath(good);
    RunUntilLoaded(*model);
    ASSERT_TRUE(model->Mesh);
    const size_t vertices = model->Mesh->VertexCount();
    EXPECT_GT(vertices, 1000u);

    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path cut = folder.Path() / "cut.glb";
    WriteText(cut, bytes.substr(0, bytes.size() / 3));
    vxtest::LogCapture log;
    model->SetOverrideModelPath(cut);
    RunUntilLoaded(*model);
    EXPECT_TRUE(log.Contains("Error loading object")) << log.Text();
    ASSERT_TRUE(model->Mesh);
    EXPECT_EQ(model->Mesh->VertexCount(), vertices);
    EXPECT_TRUE(model->MeshBuilt);
    EXPECT_EQ(model->LoadStateNow(), ModelLoadState_Idle);
    RemoveObject(model);
}

TEST_F(ModelTest, NoSecondLoadStartsWhileOneRunsAndDeletingAModelMidLoadJoinsItsThread)
{
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    model->OverrideModelPath = kModels / "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
    ASSERT_TRUE(model->StartModelLoad());
    ASSERT_TRUE(model->HasLoaderThread());
    const std::thread::id first = [&] { return model->LoaderThread->get_id(); }();
    // A second request before the first is assembled starts nothing.
    EXPECT_FALSE(model->StartModelLoad());
    if (model->LoaderThread)
    {
        EXPECT_EQ(model->LoaderThread->get_id(), first);
    }
    QueueModelLoad(model);
    // Gone while its thread may still read: the removal waits for the thread and takes the
    // model off the waiting list.
    RemoveObject(model);
    EXPECT_TRUE(PendingModelLoads().empty());
}

TEST_F(ModelTest, TheWaitingListStartsOneLoadAFrameAndEmptiesWhenAllHaveMeshes)
{
    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);
    VBatchAsset* asset = LoadedAsset(file);
    auto* a = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, 0);
    auto* b = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, 1);
    QueueModelLoad(a);
    QueueModelLoad(b);
    QueueModelLoad(a);
    ASSERT_EQ(PendingModelLoads().size(), 2u);
    EXPECT_TRUE(ModelLoadsOutstanding());
    StepPendingModelLoads();
    EXPECT_EQ(a->LoadStateNow(), ModelLoadState_Loaded);
    EXPECT_EQ(b->LoadStateNow(), ModelLoadState_Idle);
    a->UpdateFrame();
    EXPECT_TRUE(a->MeshBuilt);
    StepPendingModelLoads();
    EXPECT_EQ(b->LoadStateNow(), ModelLoadState_Loaded);
    b->UpdateFrame();
    EXPECT_FALSE(ModelLoadsOutstanding());
    StepPendingModelLoads();
    EXPECT_TRUE(PendingModelLoads().empty());
}

// A listed model whose asset nobody loads (kept in the repository, never queued) does not hold
// up the models after it: they load in turn, one start a frame.
TEST_F(ModelTest, AModelWaitingForAnAssetNobodyLoadsHoldsUpNoOtherModel)
{
    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);
    VBatchAsset* loaded = LoadedAsset(file);
    VBatchAsset* idle = CreateObjectWithNewId<VBatchAsset>(file);
    idle->fileFound = true;
    idle->state = AssetState_Repository;
    auto* waiting = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), idle, -1);
    auto* a = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), loaded, 0);
    auto* b = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), loaded, 1);
    for (VBatch* m : {waiting, a, b}) QueueModelLoad(m);
    StepPendingModelLoads();
    EXPECT_EQ(a->LoadStateNow(), ModelLoadState_Loaded) << "the first model that can load starts";
    EXPECT_EQ(b->LoadStateNow(), ModelLoadState_Idle) << "one start a frame";
    RunPendingLoads();
    EXPECT_TRUE(a->MeshBuilt);
    EXPECT_TRUE(b->MeshBuilt);
    EXPECT_FALSE(waiting->MeshBuilt);
    EXPECT_FALSE(ModelLoadsOutstanding());
    // Once its asset has loaded, the waiting model takes its mesh too.
    idle->state = AssetState_Loaded;
    idle->model = loaded->model;
    RunPendingLoads();
    EXPECT_TRUE(waiting->MeshBuilt);
    EXPECT_TRUE(PendingModelLoads().empty());
}

// A listed model still waiting for its asset that a node points at a damaged file: the file is
// tried once, the model stays without a mesh, and the waiting list and the end of a project
// load no longer wait for it, where every frame started a new loader thread with its log lines
// and the load never finished. Another file is tried again.
TEST_F(ModelTest, AnOverrideFileThatFailsIsTriedOnceAndHoldsNothingUp)
{
    const fs::path broken = folder.Path() / "broken.obj";
    WriteText(broken, "v 0 0 0\nf 1 2 3\n");  // a face naming vertices the file does not hold
    auto* asset = CreateObjectWithNewId<VBatchAsset>(folder.Path() / "later.obj");
    asset->state = AssetState_Loading;  // read in the background, not yet usable
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
    QueueModelLoad(model);
    model->SetOverrideModelPath(broken);

    vxtest::LogCapture log;
    auto starts = [&] {
        size_t count = 0;
        const std::string text = log.Text();
        for (size_t at = text.find("Loading override 3D model"); at != std::string::npos;
             at = text.find("Loading override 3D model", at + 1))
            ++count;
        return count;
    };
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i)
        {
            StepPendingModelLoads();
            model->UpdateFrame();
            // The loader thread ends by itself: its result is taken at a later frame.
            for (int wait = 0; wait < 2000 && model->LoadStateNow() == ModelLoadState_ThreadRunning; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    frames(12);
    EXPECT_EQ(starts(), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("Error loading object")) << log.Text();
    EXPECT_FALSE(model->MeshBuilt);
    EXPECT_FALSE(ModelLoadsOutstanding()) << "the end of a project load does not wait for it";

    // Once the asset has loaded the model still stands on its override, which failed.
    asset->state = AssetState_Loaded;
    frames(4);
    EXPECT_EQ(starts(), 1u);
    EXPECT_FALSE(ModelLoadsOutstanding());

    // A file that is read gives the model its mesh.
    const fs::path good = folder.Path() / "good.obj";
    WriteText(good, kTwoObjects);
    model->SetOverrideModelPath(good);
    frames(6);
    EXPECT_EQ(starts(), 2u);
    EXPECT_TRUE(model->MeshBuilt);
    RemoveObject(model);
}

// A node that points the model at another file while the first is still being read: the first
// one's failure belongs to it, and the file the model now names is read.
TEST_F(ModelTest, AFileNamedWhileAnotherIsReadIsLoadedEvenWhenTheFirstFails)
{
    // Many vertices before the face that names one past them: the read takes long enough to be
    // under way when the frame that started it ends, however loaded the machine.
    const fs::path broken = folder.Path() / "broken.obj";
    constexpr int kVertices = 400000;
    std::string text;
    text.reserve(static_cast<size_t>(kVertices) * 8 + 32);
    for (int i = 0; i < kVertices; ++i) text += "v 0 0 0\n";
    text += "f 1 2 " + std::to_string(kVertices + 1) + "\n";
    WriteText(broken, text);
    const fs::path good = folder.Path() / "good.obj";
    WriteText(good, kTwoObjects);
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    vxtest::LogCapture log;
    model->SetOverrideModelPath(broken);
    model->UpdateFrame();
    ASSERT_NE(model->LoadStateNow(), ModelLoadState_Idle) << "the first file is being read";
    model->SetOverrideModelPath(good);
    RunUntilLoaded(*model);
    EXPECT_TRUE(log.Contains("Error loading object")) << log.Text();
    ASSERT_TRUE(model->MeshBuilt) << log.Text();
    ASSERT_TRUE(model->Mesh);
    EXPECT_EQ(model->Mesh->VertexCount(), 6u);
    EXPECT_FALSE(model->OverrideFailed());
    RemoveObject(model);
}

// An override file takes its asset's scale and turn; a turn stored as no rotation at all (a
// damaged file's zero quaternion) or at another length turns it as the unit quaternion would.
TEST_F(ModelTest, AnOverrideFileTakesItsAssetsScaleAndTurn)
{
    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);  // x from 0 to 3, y from 0 to 1, z 0
    const float half = std::sqrt(0.5f);
    struct Case
    {
        const char* what;
        float size;
        float rotation[4];  // x, y, z, w
        glm::vec3 centre, halfExtents;
    };
    const Case cases[] = {
        {"unturned", 1.0f, {0, 0, 0, 1}, {1.5f, 0.5f, 0.0f}, {1.5f, 0.5f, 0.0f}},
        {"twice the size", 2.0f, {0, 0, 0, 1}, {3.0f, 1.0f, 0.0f}, {3.0f, 1.0f, 0.0f}},
        {"a quarter turn about z", 1.0f, {0, 0, half, half}, {-0.5f, 1.5f, 0.0f}, {0.5f, 1.5f, 0.0f}},
        {"a quaternion of length 2", 1.0f, {0, 0, 0, 2}, {1.5f, 0.5f, 0.0f}, {1.5f, 0.5f, 0.0f}},
        {"the zero quaternion", 1.0f, {0, 0, 0, 0}, {1.5f, 0.5f, 0.0f}, {1.5f, 0.5f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* asset = CreateObjectWithNewId<VBatchAsset>(folder.Path() / "asset.obj");
        asset->state = AssetState_Loaded;
        asset->Size = c.size;
        std::copy(std::begin(c.rotation), std::end(c.rotation), std::begin(asset->Rotation));
        auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
        model->SetOverrideModelPath(file);
        RunUntilLoaded(*model);
        ASSERT_TRUE(model->MeshBuilt);
        ASSERT_TRUE(model->Mesh);
        ASSERT_EQ(model->Mesh->VertexCount(), 6u);
        for (const glm::vec3& p : model->Mesh->positions)
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(model->BoundsCentre[a], c.centre[a], 1e-5f) << a;
            EXPECT_NEAR(model->BoundsHalfExtents[a], c.halfExtents[a], 1e-5f) << a;
        }
        RemoveObject(model);
        RemoveObject(asset);
    }
}

TEST_F(ModelTest, AMultiMeshAssetBecomesANullWithOneModelPerSubMeshInOneUndoStep)
{
    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);
    VBatchAsset* asset = LoadedAsset(file);
    asset->Name.SetText("A very long model asset name of forty chars");
    const size_t before = root->ActorCollection.items.size();

    undo->BeginTransaction("");
    const std::vector<VBatch*> models = CreateModelObjectsForAsset(glm::vec3(1, 2, 3), *asset, glm::ivec2(640, 360));
    undo->EndTransaction(true);
    ASSERT_EQ(models.size(), 2u);
    ASSERT_EQ(root->ActorCollection.items.size(), before + 3);
    ViewportActor* null = models[0]->Parent.current;
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->Type, ViewportActorType_NullObject);
    EXPECT_EQ(std::string(null->Name.Text()), std::string("A very long model asset name of forty chars").substr(0, 31));
    EXPECT_EQ(null->Position.current, glm::vec3(1, 2, 3));
    EXPECT_EQ(null->Children.items, (std::vector<ViewportActor*>{models[0], models[1]}));
    EXPECT_STREQ(models[0]->Name.Text(), "Left");
    EXPECT_STREQ(models[1]->Name.Text(), "Right");
    EXPECT_EQ(models[0]->SubBatchIndex, 0);
    EXPECT_EQ(models[1]->SubBatchIndex, 1);
    EXPECT_EQ(models[1]->Resolution.current, glm::ivec2(640, 360));
    EXPECT_EQ(PendingModelLoads().size(), 2u);
    RunPendingLoads();
    EXPECT_TRUE(models[0]->MeshBuilt);
    EXPECT_TRUE(models[1]->MeshBuilt);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(root->ActorCollection.items.size(), before);
    EXPECT_TRUE(PendingModelLoads().empty());

    // Redo brings the null back with its parts under it, each showing its own sub-mesh again.
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(root->ActorCollection.items.size(), before + 3);
    std::vector<VBatch*> back;
    for (ViewportActor* a : root->ActorCollection.items)
        if (auto* m = dynamic_cast<VBatch*>(a)) back.push_back(m);
    ASSERT_EQ(back.size(), 2u);
    ASSERT_NE(back[0]->Parent.current, nullptr);
    EXPECT_EQ(back[0]->Parent.current->Type, ViewportActorType_NullObject);
    EXPECT_EQ(back[0]->Parent.current->Children.items, (std::vector<ViewportActor*>{back[0], back[1]}));
    EXPECT_EQ(back[0]->SubBatchIndex, 0);
    EXPECT_EQ(back[1]->SubBatchIndex, 1);
    RunPendingLoads();
    for (VBatch* m : back)
    {
        ASSERT_TRUE(m->MeshBuilt) << m->Name.Text();
        EXPECT_EQ(m->Mesh->VertexCount(), 3u) << m->Name.Text() << " shows its own part, not the merged model";
    }
}

// Placed while the Objects window searches: the part that matches is listed, and so is the
// null above it, which it is drawn under; the other part is not.
TEST_F(ModelTest, APlacementWhileSearchingListsTheMatchingPartUnderItsNull)
{
    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);
    VBatchAsset* asset = LoadedAsset(file);
    asset->Name.SetText("Truss");
    ObjectsWindow& objects = GetObjectsWindow();
    const int slot = SearchMatchSlot(ObjectsView_Objects);
    objects.SearchText = "left";
    objects.ApplySearchFilter(ObjectsView_Objects);
    undo->BeginTransaction("");
    const std::vector<VBatch*> models = CreateModelObjectsForAsset(glm::vec3(0.0f), *asset, glm::ivec2(64, 64));
    undo->EndTransaction(true);
    objects.SearchText.clear();
    ASSERT_EQ(models.size(), 2u);
    ASSERT_NE(models[0]->Parent.current, nullptr);
    EXPECT_EQ(models[0]->Parent.current->SearchMatch[slot], 1);
    EXPECT_EQ(models[0]->SearchMatch[slot], 1);
    EXPECT_EQ(models[1]->SearchMatch[slot], 0);
    objects.ApplySearchFilter(ObjectsView_Objects);
}

TEST_F(ModelTest, AOneMeshAssetIsOneModelAndAnUnloadedOneWaits)
{
    const fs::path file = folder.Path() / "one.obj";
    WriteText(file, "o Only\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    VBatchAsset* asset = LoadedAsset(file);
    asset->Name.SetText("Chair");
    undo->BeginTransaction("");
    std::vector<VBatch*> models = CreateModelObjectsForAsset(glm::vec3(0, 1, 0), *asset, glm::ivec2(1920, 1080));
    undo->EndTransaction(true);
    ASSERT_EQ(models.size(), 1u);
    EXPECT_STREQ(models[0]->Name.Text(), "Chair");
    EXPECT_EQ(models[0]->SubBatchIndex, -1);
    EXPECT_EQ(models[0]->Parent.current, nullptr);

    VBatchAsset* later = CreateObjectWithNewId<VBatchAsset>(file);
    models = CreateModelObjectsForAsset(glm::vec3(4, 5, 6), *later, glm::ivec2(800, 600));
    EXPECT_TRUE(models.empty());
    EXPECT_EQ(later->pendingPlacement[0], 4.0f);
    EXPECT_EQ(later->pendingPlacementIds[0], 800);
    EXPECT_EQ(later->pendingPlacementIds[1], 600);
}

// A model placed from its asset, by the placement the add menu, a drop and the deferred
// placement call, is a content source of the output maps, each part of a many-part model too:
// its mapped picture can go onto an output. The null above the parts offers no content. Undo
// takes the sources away with the models, redo brings them back.
TEST_F(ModelTest, AModelPlacedFromItsAssetIsAContentSourceOfTheOutputMaps)
{
    registrar->Register(Subsystem_Outputs, [](Registrar& r) { RegisterOutputs(r, nullptr); }, UnregisterOutputs);
    ASSERT_TRUE(registrar->Run(ControllerRow::VideoOutputController));
    VideoOutputController* maps = GetVideoOutputController();
    ASSERT_NE(maps, nullptr);
    auto sourcesOf = [&](const ViewportActor* a) {
        return std::count_if(maps->ContentSources.begin(), maps->ContentSources.end(),
                             [&](const ContentSource* s) { return s && s->Object == a; });
    };
    const auto& place = GetAssetContentHooks().createModelObjectsForAsset;
    ASSERT_TRUE(place) << "the stage objects' registration binds the placement";

    const fs::path one = folder.Path() / "one.obj";
    WriteText(one, "o Only\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const fs::path two = folder.Path() / "two.obj";
    WriteText(two, kTwoObjects);
    for (const fs::path& file : {one, two})
    {
        SCOPED_TRACE(file.filename().string());
        VBatchAsset* asset = LoadedAsset(file);
        const size_t sourcesBefore = maps->ContentSources.size();
        undo->BeginTransaction("");
        place(*asset, {0.0f, 1.0f, 0.0f}, 1920, 1080);
        undo->EndTransaction(true);
        std::vector<VBatch*> models;
        for (ViewportActor* a : root->ActorCollection.items)
            if (auto* m = dynamic_cast<VBatch*>(a); m && m->Asset.current == asset) models.push_back(m);
        ASSERT_EQ(models.size(), file == one ? 1u : 2u);
        for (VBatch* m : models)
        {
            EXPECT_EQ(sourcesOf(m), 1) << m->Name.Text();
            EXPECT_NE(m->SourceEntry, nullptr) << m->Name.Text();
        }
        if (ViewportActor* null = models[0]->Parent.current)
        {
            EXPECT_EQ(sourcesOf(null), 0);
        }
        EXPECT_EQ(maps->ContentSources.size(), sourcesBefore + models.size());

        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(maps->ContentSources.size(), sourcesBefore) << "the sources went with the models";
        ASSERT_TRUE(undo->Redo());
        std::vector<VBatch*> back;
        for (ViewportActor* a : root->ActorCollection.items)
            if (auto* m = dynamic_cast<VBatch*>(a); m && m->Asset.current == asset) back.push_back(m);
        ASSERT_EQ(back.size(), models.size());
        for (VBatch* m : back) EXPECT_EQ(sourcesOf(m), 1) << m->Name.Text() << " after the redo";
        EXPECT_EQ(maps->ContentSources.size(), sourcesBefore + back.size());
    }
}

// A model pasted or duplicated is a content source of the output maps, as the model it was
// copied from is, each part of a many-part model too; the null above the parts offers none.
// Ctrl+C and Ctrl+V go through the Objects window's real frames; the duplicate is the one of
// Ctrl+W and the thumbnails' menu. Undo takes the copies' sources away, redo brings them back.
TEST_F(ModelTest, APastedOrDuplicatedModelIsAContentSourceOfTheOutputMaps)
{
    registrar->Register(Subsystem_Outputs, [](Registrar& r) { RegisterOutputs(r, nullptr); }, UnregisterOutputs);
    ASSERT_TRUE(registrar->Run(ControllerRow::VideoOutputController));
    VideoOutputController* maps = GetVideoOutputController();
    ASSERT_NE(maps, nullptr);
    CreateHeadlessUiContext();
    GetObjectsWindow() = ObjectsWindow{};
    struct UiGone
    {
        ~UiGone()
        {
            GetObjectsWindow() = ObjectsWindow{};
            ImGui::DestroyContext();
        }
    } uiGone;
    auto ctrlKey = [](char letter) { objectstest::PressInObjectsWindow(KeyCode_A + (letter - 'a'), true); };
    auto sourcesOf = [&](const ViewportActor* a) {
        return std::count_if(maps->ContentSources.begin(), maps->ContentSources.end(),
                             [&](const ContentSource* s) { return s && s->Object == a; });
    };
    auto modelsOf = [&](const VBatchAsset* asset) {
        std::vector<VBatch*> models;
        for (ViewportActor* a : root->ActorCollection.items)
            if (auto* m = dynamic_cast<VBatch*>(a); m && m->Asset.current == asset) models.push_back(m);
        return models;
    };
    const auto& place = GetAssetContentHooks().createModelObjectsForAsset;
    ASSERT_TRUE(place);
    const fs::path one = folder.Path() / "one.obj";
    WriteText(one, "o Only\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const fs::path two = folder.Path() / "two.obj";
    WriteText(two, kTwoObjects);

    struct Case
    {
        const char* how;
        std::function<void()> copyAndPaste;
    };
    const Case cases[] = {
        {"Ctrl+C, Ctrl+V", [&] { ctrlKey('c'); ctrlKey('v'); }},
        {"Duplicate", [] { GetObjectsWindow().DuplicateSelection(true); }},
    };
    for (const fs::path& file : {one, two})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(file.filename().string() + ", " + c.how);
            VBatchAsset* asset = LoadedAsset(file);
            undo->BeginTransaction("");
            place(*asset, {0.0f, 1.0f, 0.0f}, 1920, 1080);
            undo->EndTransaction(true);
            const std::vector<VBatch*> placed = modelsOf(asset);
            ASSERT_EQ(placed.size(), file == one ? 1u : 2u);
            RunPendingLoads();
            ViewportActor* null = placed[0]->Parent.current;
            ObjectsWindow& w = GetObjectsWindow();
            w.ClearSelection();
            w.SelectActor(null ? null : placed[0], true, false);
            objectstest::ObjectsWindowFrame();
            const size_t sourcesBefore = maps->ContentSources.size();

            c.copyAndPaste();
            std::vector<VBatch*> copies;
            for (VBatch* m : modelsOf(asset))
                if (std::find(placed.begin(), placed.end(), m) == placed.end()) copies.push_back(m);
            ASSERT_EQ(copies.size(), placed.size());
            for (VBatch* m : copies)
            {
                EXPECT_EQ(sourcesOf(m), 1) << m->Name.Text();
                EXPECT_NE(m->SourceEntry, nullptr) << m->Name.Text();
            }
            if (ViewportActor* copiedNull = copies[0]->Parent.current)
            {
                EXPECT_NE(copiedNull, null);
                EXPECT_EQ(sourcesOf(copiedNull), 0);
            }
            EXPECT_EQ(maps->ContentSources.size(), sourcesBefore + copies.size());

            ASSERT_TRUE(undo->Undo());
            EXPECT_EQ(maps->ContentSources.size(), sourcesBefore) << "the sources went with the copies";
            ASSERT_TRUE(undo->Redo());
            const std::vector<VBatch*> back = modelsOf(asset);
            ASSERT_EQ(back.size(), 2 * placed.size());
            for (VBatch* m : back) EXPECT_EQ(sourcesOf(m), 1) << m->Name.Text() << " after the redo";
            EXPECT_EQ(maps->ContentSources.size(), sourcesBefore + copies.size());
        }
}

TEST_F(ModelTest, TheProjectJsonKeepsTheModelAndItsAsset)
{
    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);
    VBatchAsset* asset = LoadedAsset(file);
    auto* first = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    EXPECT_STREQ(first->Name.Text(), "3D model 0");
    EXPECT_EQ(first->RenderMode.current, ObjectRenderMode_Unshaded);
    EXPECT_EQ(first->CapabilityFlags, 0x1B);
    EXPECT_FLOAT_EQ(first->GetAspectRatio(), 1920.0f / 1080.0f);
    std::string text = Write(*first);
    EXPECT_EQ(text.find("\"Throwers\""), std::string::npos);
    EXPECT_EQ(text.find("\"Asset\""), std::string::npos);
    RemoveObject(first);

    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(1, 2, 3), asset, 1);
    model->BaseMatColor.SetSilently(glm::vec3(0.25f, 0.5f, 0.75f));
    model->Resolution.SetSilently(glm::ivec2(1024, 512));
    model->UEActorID = "Mesh_7";
    text = Write(*model);
    RemoveObject(model);

    vxtest::LogCapture log;
    ViewportActor* read = Make(text);
    ASSERT_NE(read, nullptr);
    auto* copy = dynamic_cast<VBatch*>(read);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Asset.current, asset);
    EXPECT_EQ(copy->SubBatchIndex, 1);
    EXPECT_EQ(copy->BaseMatColor.current, glm::vec3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(copy->Resolution.current, glm::ivec2(1024, 512));
    EXPECT_EQ(copy->UEActorID, "Mesh_7");
    EXPECT_FALSE(log.Contains("legacy")) << log.Text();
    // Made from JSON, it waits for its load.
    EXPECT_EQ(PendingModelLoads(), (std::vector<VBatch*>{copy}));
    EXPECT_EQ(Write(*copy), text);

    // An older file without "SubBatchIndex" says so and shows every sub-mesh.
    rapidjson::Document d = Parse(text);
    d["Data"].RemoveMember("SubBatchIndex");
    d["VXId"].SetUint(9000);
    std::string older;
    {
        JsonWriter w(older);
        WriteJsonValue(w, d);
    }
    auto* legacy = dynamic_cast<VBatch*>(Make(older));
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->SubBatchIndex, -1);
    EXPECT_TRUE(log.Contains("Using legacy Batch implementation"));
}

// A base colour component a float cannot hold keeps the one the model had; the others are read.
TEST_F(ModelTest, ABaseColourBeyondTheRangeOfAFloatKeepsThatComponent)
{
    const glm::vec3 initial = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1)->BaseMatColor.current;
    const struct
    {
        const char* colour;
        glm::vec3 expected;
    } cases[] = {
        {"[0.5, 1e39, 0.25]", {0.5f, initial.y, 0.25f}},
        {"[-1e300, 0.5, 0.5]", {initial.x, 0.5f, 0.5f}},
        {"[0.1, 0.2, 0.3]", {0.1f, 0.2f, 0.3f}},
    };
    uint32_t id = 9100;
    for (const auto& c : cases)
    {
        const std::string json = "{\"VXId\": " + std::to_string(id++) +
                                 ", \"Type\": 12, \"Data\": {\"SubBatchIndex\": -1, \"BaseMatColor\": " + c.colour + "}}";
        auto* model = dynamic_cast<VBatch*>(Make(json));
        ASSERT_NE(model, nullptr) << json;
        EXPECT_EQ(model->BaseMatColor.current, c.expected) << json;
    }
}

TEST_F(ModelTest, ExportingWithoutContentWritesNothingAndKeepsTheWorkingFolder)
{
    const fs::path before = fs::current_path();
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    model->Name.SetText("../../escape");
    EXPECT_FALSE(model->ExportContentAsPng(false));
    EXPECT_EQ(fs::current_path(), before);
    RemoveObject(model);
}

TEST_F(ModelTest, APastedModelTakesItsSourcesMeshOrLoadsFromItsAssetWhenTheSourceIsGone)
{
    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);
    VBatchAsset* asset = LoadedAsset(file);
    auto* source = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, 1);
    ASSERT_TRUE(AddStageObject(source));
    RunUntilLoaded(*source);
    ASSERT_TRUE(source->MeshBuilt);
    PendingModelLoads().clear();
    const std::string json = Write(*source);
    const std::string clip = R"({"Source": "Viewport", "Data": {"OldObjects": [)" + std::to_string(source->VXId()) +
                             R"(], "Objects": [)" + json + "]}}";
    ObjectsWindow& w = GetObjectsWindow();

    // With its source on the stage, the copy shares what the source shows at once.
    SetClipboardText(clip);
    {
        ScopedUndoStep step("");
        w.PasteFromClipboard();
    }
    auto* copy = dynamic_cast<VBatch*>(root->ActorCollection.items.back());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, source);
    EXPECT_TRUE(copy->MeshBuilt);
    EXPECT_EQ(copy->Mesh->VertexCount(), 3u);
    EXPECT_TRUE(PendingModelLoads().empty());

    // The source gone (another project's paste): the copy loads its mesh from its asset.
    RemoveObject(source);
    RemoveObject(copy);
    SetClipboardText(clip);
    {
        ScopedUndoStep step("");
        w.PasteFromClipboard();
    }
    auto* loaded = dynamic_cast<VBatch*>(root->ActorCollection.items.back());
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->MeshBuilt);
    EXPECT_EQ(PendingModelLoads(), (std::vector<VBatch*>{loaded}));
    RunPendingLoads();
    ASSERT_TRUE(loaded->MeshBuilt);
    EXPECT_EQ(loaded->Mesh->VertexCount(), 3u);
    EXPECT_EQ(loaded->SubBatchIndex, 1);
}

// The clipboard outlives the project: in the next show the copied model's old id may name an
// unrelated model of another asset. The copy then shows its own asset's mesh, never that one's.
TEST_F(ModelTest, APastedModelWhoseOldIdNamesAnotherModelLoadsItsOwnAsset)
{
    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);
    const fs::path squareFile = folder.Path() / "square.obj";
    WriteText(squareFile, "o Square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
    VBatchAsset* asset = LoadedAsset(file);
    VBatchAsset* squareAsset = LoadedAsset(squareFile);
    auto* copied = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, 1);
    ASSERT_TRUE(AddStageObject(copied));
    auto* other = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), squareAsset, -1);
    ASSERT_TRUE(AddStageObject(other));
    RunUntilLoaded(*other);
    ASSERT_TRUE(other->MeshBuilt);
    ASSERT_NE(other->Mesh->VertexCount(), 3u);
    // As the next show finds the text: the copied model's id is the other model's.
    const std::string json = Write(*copied);
    RemoveObject(copied);
    PendingModelLoads().clear();
    SetClipboardText(R"({"Source": "Viewport", "Data": {"OldObjects": [)" + std::to_string(other->VXId()) +
                     R"(], "Objects": [)" + json + "]}}");
    {
        ScopedUndoStep step("");
        GetObjectsWindow().PasteFromClipboard();
    }
    auto* copy = dynamic_cast<VBatch*>(root->ActorCollection.items.back());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, other);
    EXPECT_EQ(copy->Asset.current, asset);
    EXPECT_EQ(PendingModelLoads(), (std::vector<VBatch*>{copy})) << "the copy took the other model's mesh";
    RunPendingLoads();
    ASSERT_TRUE(copy->MeshBuilt);
    EXPECT_EQ(copy->Mesh->VertexCount(), 3u);
    EXPECT_EQ(copy->SubBatchIndex, 1);
}

TEST_F(ModelTest, AnAssetReadAgainGivesItsModelsTheNewMeshAndTheOldOneShowsMeanwhile)
{
    const fs::path file = folder.Path() / "one.obj";
    WriteText(file, "o Only\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    VBatchAsset* asset = LoadedAsset(file);
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
    RunUntilLoaded(*model);
    ASSERT_EQ(model->Mesh->VertexCount(), 3u);

    // The file changes and the asset reads it again on its thread.
    WriteText(file, "o Only\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n");
    asset->loadDone = 0;
    asset->Load(AssetState_MetadataQueued);
    model->UpdateFrame();
    EXPECT_EQ(model->Mesh->VertexCount(), 3u) << "the old mesh while the asset loads";
    for (int i = 0; i < 6000 && !asset->loadDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    asset->PollLoad();
    ASSERT_EQ(asset->state, AssetState_Loaded);
    for (int i = 0; i < 3; ++i) model->UpdateFrame();
    ASSERT_TRUE(model->Mesh);
    EXPECT_EQ(model->Mesh->VertexCount(), 4u);
}

// A model made without an asset is numbered after the 3D models already on the stage; other
// kinds of object do not count, and a model made with an asset takes the asset's name.
TEST_F(ModelTest, AModelWithoutAssetIsNumberedAfterTheModelsOnTheStage)
{
    RegisterThrowerKind();
    ASSERT_TRUE(AddStageObject(CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 2)));
    auto* first = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    EXPECT_STREQ(first->Name.Text(), "3D model 0");
    ASSERT_TRUE(AddStageObject(first));
    auto* second = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    ASSERT_TRUE(AddStageObject(second));
    auto* third = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    EXPECT_STREQ(third->Name.Text(), "3D model 2");

    const fs::path file = folder.Path() / "two.obj";
    WriteText(file, kTwoObjects);
    VBatchAsset* asset = LoadedAsset(file);
    auto* named = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
    EXPECT_STREQ(named->Name.Text(), asset->GetDragLabel().c_str());
    RemoveObject(named);
    RemoveObject(third);
    UnregisterThrowerKind();
}

// The clipboard outlives the project, and ids start again in the next one: the asset id a
// copied model carries may name an unrelated asset there. The paste takes the asset of that id
// only when it is the copied model's file; otherwise the project's own asset of that file, or
// none, never another model's.
TEST_F(ModelTest, AModelPastedIntoAnotherProjectNeverTakesAnUnrelatedAsset)
{
    struct Case
    {
        const char* name;
        bool squareTakesTheOldId;  // the next project's asset of the copied asset's id is a square
        bool nextHasItsOwnFile;    // the next project imported a two.obj of its own
        const char* expectedFile;  // the pasted model's asset file, "" for none
    };
    const Case cases[] = {
        {"the old id names a square", true, false, ""},
        {"the old id names a square, a two.obj is there too", true, true, "two.obj"},
        {"the old id names nothing, a two.obj is there", false, true, "two.obj"},
    };
    ObjectsWindow& window = GetObjectsWindow();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first project: a model of two.obj, copied as Ctrl+C copies it.
        const fs::path file = folder.Path() / "two.obj";
        WriteText(file, kTwoObjects);
        VBatchAsset* asset = LoadedAsset(file);
        const uint32_t assetId = asset->VXId();
        auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, 1);
        ASSERT_TRUE(AddStageObject(model));
        window.ClearSelection();
        window.SelectActor(model, false, false);
        window.CopySelectionToClipboard(false);
        window.ClearSelection();
        RemoveObject(model);
        RemoveObject(asset);
        PendingModelLoads().clear();

        // The next project.
        VBatchAsset* square = nullptr;
        VBatchAsset* own = nullptr;
        if (c.squareTakesTheOldId)
        {
            const fs::path squareFile = folder.Path() / "square.obj";
            WriteText(squareFile, "o Square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
            square = LoadedAsset(squareFile);
            AssignObjectId(square, assetId);
            root->DispersedAssets.Items().push_back(square);
        }
        if (c.nextHasItsOwnFile)
        {
            fs::create_directories(folder.Path() / "next");
            WriteText(folder.Path() / "next" / "two.obj", kTwoObjects);
            own = LoadedAsset(folder.Path() / "next" / "two.obj");
            ASSERT_NE(own->VXId(), assetId);
            root->DispersedAssets.Items().push_back(own);
        }
        {
            ScopedUndoStep step("");
            window.PasteFromClipboard();
        }
        ASSERT_FALSE(window.SelectedObjects.empty());
        auto* pasted = dynamic_cast<VBatch*>(window.SelectedObjects.back());
        ASSERT_NE(pasted, nullptr);
        const std::string taken = pasted->Asset.current ? PathToUtf8(pasted->Asset.current->GetPath().filename()) : "";
        EXPECT_EQ(taken, c.expectedFile);
        if (c.nextHasItsOwnFile)
        {
            EXPECT_EQ(pasted->Asset.current, own);
        }
        window.ClearSelection();
        RemoveObject(pasted);
        PendingModelLoads().clear();
        root->DispersedAssets.Items().clear();
        if (square) RemoveObject(square);
        if (own) RemoveObject(own);
    }
}

namespace
{
glm::vec3 SizeInJson(const std::string& text)
{
    rapidjson::Document d;
    d.Parse(text.c_str());
    const JsonValue* found = d.IsObject() ? FindJsonMember("Size", d) : nullptr;
    if (!found || !found->IsArray() || found->Size() < 3) return glm::vec3(-1.0f);
    return glm::vec3((*found)[0].GetFloat(), (*found)[1].GetFloat(), (*found)[2].GetFloat());
}
}  // namespace

// A model whose asset's file is missing stands as a 1 m cube, but the project keeps the scale
// the operator gave it: saved while the file is missing and opened again, it still has that
// scale, and it stands at it once the file is back.
TEST_F(ModelTest, AModelSavedWhileItsFileIsMissingKeepsItsScale)
{
    const fs::path file = folder.Path() / "later.obj";
    VBatchAsset* asset = nullptr;
    auto* made = ModelOfAMissingFile(file, glm::vec3(2.0f, 3.0f, 4.0f), asset);
    std::string text = Write(*made);
    RemoveObject(made);
    ASSERT_EQ(SizeInJson(text), glm::vec3(2.0f, 3.0f, 4.0f)) << text;

    VBatch* model = nullptr;
    for (int open = 0; open < 2; ++open)
    {
        SCOPED_TRACE(open);
        if (model) RemoveObject(model);
        model = dynamic_cast<VBatch*>(Make(text));
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(AddStageObject(model));
        RunPendingLoads();
        RunUntilLoaded(*model);
        ASSERT_TRUE(model->Placeholder);
        EXPECT_EQ(model->Size.current, glm::vec3(1.0f)) << "the placeholder stands at 1 m";
        text = Write(*model);
        EXPECT_EQ(SizeInJson(text), glm::vec3(2.0f, 3.0f, 4.0f)) << text;
    }

    ASSERT_NO_FATAL_FAILURE(TheFileArrives(file, *asset, *model));
    EXPECT_FALSE(model->Placeholder);
    EXPECT_EQ(model->Size.current, glm::vec3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(SizeInJson(Write(*model)), glm::vec3(2.0f, 3.0f, 4.0f));
    RemoveObject(model);
}

// A size set while the placeholder stands in (an inspector edit, an undo, a peer's record) is
// the model's from then on: the file keeps it, and the model stands at it once its mesh comes.
TEST_F(ModelTest, ASizeSetWhileTheModelIsAPlaceholderIsTheOneItKeeps)
{
    const fs::path file = folder.Path() / "later.obj";
    VBatchAsset* asset = nullptr;
    auto* model = ModelOfAMissingFile(file, glm::vec3(2.0f, 3.0f, 4.0f), asset);
    ASSERT_TRUE(AddStageObject(model));
    RunPendingLoads();
    RunUntilLoaded(*model);
    ASSERT_TRUE(model->Placeholder);

    model->Size.Set(glm::vec3(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(SizeInJson(Write(*model)), glm::vec3(5.0f, 6.0f, 7.0f));
    ASSERT_NO_FATAL_FAILURE(TheFileArrives(file, *asset, *model));
    EXPECT_FALSE(model->Placeholder);
    EXPECT_EQ(model->Size.current, glm::vec3(5.0f, 6.0f, 7.0f));
    RemoveObject(model);
}

// A point cloud keeps the scale it was given each time its points are assembled, so opening
// the project again and pointing the model at its file again leaves the scale as it was.
TEST_F(ModelTest, APointCloudKeepsItsScaleAtEveryAssembly)
{
    auto* made = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), nullptr, -1);
    made->Size.SetSilently(glm::vec3(2.0f, 3.0f, 4.0f));
    std::string text = Write(*made);
    RemoveObject(made);

    VBatch* model = nullptr;
    for (int open = 0; open < 2; ++open)
    {
        SCOPED_TRACE(open);
        if (model) RemoveObject(model);
        model = dynamic_cast<VBatch*>(Make(text));
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(AddStageObject(model));
        model->SetOverrideModelPath(kModels / "PLY/points.ply");
        RunUntilLoaded(*model);
        ASSERT_TRUE(model->IsPointCloud());
        EXPECT_EQ(model->Size.current, glm::vec3(2.0f, 3.0f, 4.0f));
        text = Write(*model);
        EXPECT_EQ(SizeInJson(text), glm::vec3(2.0f, 3.0f, 4.0f)) << text;
    }
    RemoveObject(model);
}
