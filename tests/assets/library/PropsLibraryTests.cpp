#include "AssetLibraryTestKit.h"

#include "assets/VBatchAsset.h"
#include "assets/library/PropsLibrary.h"
#include "core/util/LogCapture.h"
#include "support/TestFolders.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
// Stands in for the model assets: each file's presence check settles on the state given.
struct PropWorld
{
    std::map<std::string, int> finalState;  // by file name; absent: present
    std::vector<uint32_t> requested;
    std::vector<uint32_t> props;
    std::vector<uint32_t> discarded;
    std::map<uint32_t, std::string> files;
    uint32_t nextObject = 1;

    PropAssetHooks Hooks()
    {
        PropAssetHooks h;
        h.create = [this](const fs::path& file, uint32_t requestedId) {
            requested.push_back(requestedId);
            files[nextObject] = file.filename().string();
            return nextObject++;
        };
        h.poll = [this](uint32_t id) {
            auto it = finalState.find(files[id]);
            return it == finalState.end() ? kAssetStatePresent : it->second;
        };
        h.appendToProps = [this](uint32_t id) { props.push_back(id); };
        h.discard = [this](uint32_t id) { discarded.push_back(id); };
        h.pollInterval = std::chrono::milliseconds(1);
        h.presenceLimit = std::chrono::milliseconds(30);
        return h;
    }
};

void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(PropsLibrary, ModelFilesInNameOrderWithConsecutiveIds)
{
    vxtest::TempFolder folder;
    Touch(folder / "table.fbx");
    Touch(folder / "chair.OBJ");
    Touch(folder / "readme.txt");
    Touch(folder / "noextension");
    Touch(folder / "mixed.Obj");
    PropWorld world;
    EXPECT_EQ(LoadProps(world.Hooks(), folder.Path()), 2);
    EXPECT_EQ(world.requested, (std::vector<uint32_t>{kFirstPropId, kFirstPropId + 1}));
    ASSERT_EQ(world.props.size(), 2u);
    EXPECT_EQ(world.files[world.props[0]], "chair.OBJ");
    EXPECT_EQ(world.files[world.props[1]], "table.fbx");
}

TEST(PropsLibrary, MissingAndNeverSettlingPropsAreSkipped)
{
    vxtest::TempFolder folder;
    Touch(folder / "a.fbx");
    Touch(folder / "b.fbx");
    Touch(folder / "c.fbx");
    PropWorld world;
    world.finalState["a.fbx"] = kAssetStateMissing;
    world.finalState["b.fbx"] = 1;  // keeps loading
    vxtest::LogCapture log;
    EXPECT_EQ(LoadProps(world.Hooks(), folder.Path()), 1);
    EXPECT_EQ(world.discarded.size(), 2u);
    EXPECT_EQ(world.files[world.props.at(0)], "c.fbx");
    // The skipped ones do not use up ids.
    EXPECT_EQ(world.requested.back(), kFirstPropId);
    EXPECT_TRUE(log.Contains("skipped"));
    EXPECT_TRUE(log.Contains("(1) props loaded."));
}

TEST(PropsLibrary, MissingFolderIsReported)
{
    vxtest::TempFolder folder;
    PropWorld world;
    vxtest::LogCapture log;
    EXPECT_EQ(LoadProps(world.Hooks(), folder / "none"), 0);
    EXPECT_TRUE(log.Contains("Path doesn't exist."));
    EXPECT_TRUE(world.requested.empty());
}

// ---- the model assets of the running program ----------------------------------------------

const char* const kTriangleObj = "# one triangle\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

std::vector<VBatchAsset*> ListedModels()
{
    std::vector<VBatchAsset*> models;
    for (VXObject* object : AllObjects())
        if (auto* model = dynamic_cast<VBatchAsset*>(object)) models.push_back(model);
    return models;
}

TEST_F(AssetLibraryTest, ModelFileBecomesAListedPropOfTheSceneRoot)
{
    vxtest::TempFolder props;
    vxtest::WriteFile(props / "triangle.obj", kTriangleObj);
    vxtest::WriteFile(props / "notes.txt", "not a model");
    vxtest::LogCapture log;
    EXPECT_EQ(LoadPropsLibrary(props.Path()), 1);
    ASSERT_EQ(scene->PropModels.size(), 1u);
    VBatchAsset* prop = scene->PropModels[0];
    EXPECT_EQ(prop->VXId(), kFirstPropId);
    EXPECT_EQ(FindObjectById(kFirstPropId), prop);
    EXPECT_EQ(prop->state, kAssetStatePresent);
    EXPECT_TRUE(prop->model.loaded);
    EXPECT_EQ(prop->GetPath().filename(), "triangle.obj");
    EXPECT_EQ(prop->Name.Text(), std::string("triangle"));
    // The text file made no asset; a prop is not a project asset.
    EXPECT_EQ(ListedModels().size(), 1u);
    EXPECT_TRUE(scene->DispersedAssets.Empty());
    EXPECT_TRUE(log.Contains("(1) props loaded.")) << log.Text();
}

TEST_F(AssetLibraryTest, UnreadableModelsAreSkippedAndDiscarded)
{
    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"empty.obj", ""},
        {"faces past the vertices.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vxtest::TempFolder props;
        vxtest::WriteFile(props / c.name, c.text);
        vxtest::WriteFile(props / "triangle.obj", kTriangleObj);
        // A FIFO named like a model is no regular file: passed over, and nothing waits on it.
        ASSERT_EQ(::mkfifo((props / "x.obj").c_str(), 0600), 0);
        vxtest::LogCapture log;
        EXPECT_EQ(LoadPropsLibrary(props.Path()), 1);
        ASSERT_EQ(scene->PropModels.size(), 1u);
        VBatchAsset* prop = scene->PropModels[0];
        EXPECT_EQ(prop->GetPath().filename(), "triangle.obj");
        // The skipped file came first in name order and did not use up the first id.
        EXPECT_EQ(prop->VXId(), kFirstPropId);
        EXPECT_TRUE(log.Contains(std::string("Prop \"") + c.name + "\" could not be loaded; skipped.")) << log.Text();
        EXPECT_FALSE(log.Contains("\"x.obj\"")) << log.Text();
        EXPECT_TRUE(log.Contains("(1) props loaded.")) << log.Text();
        // Only the prop is left: the skipped asset went with its version and file.
        EXPECT_EQ(ListedModels().size(), 1u);
        size_t versions = 0, files = 0;
        for (VXObject* object : AllObjects())
        {
            versions += dynamic_cast<VXAssetVersion*>(object) != nullptr;
            files += dynamic_cast<VXProxyFile*>(object) != nullptr;
        }
        EXPECT_EQ(versions, 1u);
        EXPECT_EQ(files, 1u);
        RemoveObject(prop);
        scene->PropModels.clear();
    }
}
}
