#include "ProjectTestKit.h"
#include "app/project/SceneObjectList.h"
#include "assets/AssetFactory.h"
#include "assets/VAsset.h"
#include "stage/SceneRoot.h"
#include "stage/StageQueries.h"
#include "stage/ViewportCameras.h"

class SceneObjectListTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        root = std::make_unique<SceneRoot>();
        SetSceneRoot(root.get());
    }
    void TearDown() override
    {
        SetSceneRoot(nullptr);
        root.reset();
        ProjectTest::TearDown();
    }
    VAsset* Add(bool repository, int kind, uint32_t id, const char* file)
    {
        VAsset* asset = CreateAssetOfKind(kind, id, folder / file);
        EXPECT_NE(asset, nullptr);
        (repository ? root->RepositoryAssets : root->DispersedAssets).Items().push_back(asset);
        return asset;
    }
    std::unique_ptr<SceneRoot> root;
};

TEST_F(SceneObjectListTest, AllKindsListsRepositoryThenOutsideAssets)
{
    VAsset* outside = Add(false, AssetKind_Video, 101, "b.mov");
    VAsset* image = Add(true, AssetKind_Image, 102, "a.png");
    VAsset* audio = Add(true, AssetKind_Audio, 103, "c.wav");
    std::vector<VAsset*> list = {audio};  // replaced, not appended to
    EXPECT_EQ(CollectSceneObjects(list, kAllAssetKinds), 3);
    EXPECT_EQ(list, (std::vector<VAsset*>{image, audio, outside}));
}

TEST_F(SceneObjectListTest, OneKindIsAppendedExactly)
{
    VAsset* video = Add(true, AssetKind_Video, 101, "a.mov");
    Add(true, AssetKind_Audio, 102, "a.wav");
    VAsset* outsideVideo = Add(false, AssetKind_Video, 103, "b.mp4");
    std::vector<VAsset*> list = {nullptr};
    EXPECT_EQ(CollectSceneObjects(list, AssetKind_Video), 3);
    EXPECT_EQ(list, (std::vector<VAsset*>{nullptr, video, outsideVideo}));
    // A combination of kinds is no kind of its own.
    list.clear();
    EXPECT_EQ(CollectSceneObjects(list, AssetKind_Video | AssetKind_Audio), 0);
}

TEST_F(SceneObjectListTest, NoSceneGivesTheListAsItIs)
{
    SetSceneRoot(nullptr);
    std::vector<VAsset*> list;
    EXPECT_EQ(CollectSceneObjects(list, kAllAssetKinds), 0);
}

TEST_F(SceneObjectListTest, AnAssetOutsideTheRepositoryWarnsOncePerRun)
{
    Add(true, AssetKind_Video, 101, "in.mov")->Name.SetText("in");
    Add(false, AssetKind_Video, 102, "out.mov")->Name.SetText("out");
    for (int run = 0; run < 2; ++run)
    {
        StageWarnings().clear();
        CollectSceneAssetWarnings();
        ASSERT_EQ(StageWarnings().size(), 1u);
        EXPECT_EQ(StageWarnings()[0].code, ViewportWarning_OutsideRepository);
        EXPECT_EQ(StageWarnings()[0].objectName, "out");
    }
    StageWarnings().clear();
}
