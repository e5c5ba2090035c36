#include "assets/library/PropsLibrary.h"
#include "core/util/LogCapture.h"
#include "support/TestFolders.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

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
}
