// Assets and asset collections dragged into asset collections, and what the drop targets make
// of dragged assets.
#include "AssetUpkeepTestKit.h"

#include "assets/AssetKinds.h"
#include "assets/VAsset.h"
#include "assets/library/AssetDragDrop.h"
#include "core/object/UndoController.h"
#include "stage/StageDragDrop.h"

#include <fstream>

namespace fs = std::filesystem;

namespace
{
VXAssetCollection* MakeCollection(const std::string& name, VXAssetCollection* parent = nullptr)
{
    auto* c = CreateObjectWithNewId<VXAssetCollection>();
    c->Name.SetText(name);
    if (parent)
    {
        c->Parent.SetSilently(parent);
        parent->Collections.Items().push_back(c);
    }
    return c;
}

std::vector<std::string> Names(const std::vector<VXAssetCollection*>& list)
{
    std::vector<std::string> names;
    for (VXAssetCollection* c : list) names.push_back(c->Name.Text());
    return names;
}
}  // namespace

class AssetDragDropTest : public AssetUpkeepTest
{
protected:
    void TearDown() override
    {
        ClearDragPayload();
        AssetUpkeepTest::TearDown();
    }
    VAsset* Make(const std::string& file)
    {
        fs::path p = folder / file;
        std::ofstream(p) << "x";
        return AddProjectAsset(p);
    }
};

TEST_F(AssetDragDropTest, SubCollectionsKeepNaturalOrderAndNeverMoveBelowThemselves)
{
    VXAssetCollection* target = MakeCollection("Shows");
    for (const char* name : {"a", "Take 10"}) AddSubCollectionSorted(*MakeCollection(name), *target);
    VXAssetCollection* elsewhere = MakeCollection("Elsewhere");
    VXAssetCollection* take2 = MakeCollection("Take 2", elsewhere);
    VXAssetCollection* b = MakeCollection("B");
    MoveIntoAssetCollection(take2, *target);
    MoveIntoAssetCollection(b, *target);
    EXPECT_EQ(Names(target->Collections.Items()), (std::vector<std::string>{"B", "Take 2", "Take 10", "a"}));
    EXPECT_EQ(take2->Parent.current, target);
    EXPECT_TRUE(elsewhere->Collections.Empty());
    EXPECT_EQ(elsewhere->Label, "Collection (Empty)");

    VXAssetCollection* below = MakeCollection("Below", take2);
    MoveIntoAssetCollection(target, *below);
    MoveIntoAssetCollection(target, *target);
    EXPECT_EQ(target->Parent.current, nullptr) << "into itself or its own sub-collection: nothing";
    EXPECT_TRUE(IsAssetCollectionAncestorOf(*target, below));
    EXPECT_FALSE(IsAssetCollectionAncestorOf(*below, target));

    VXAssetCollection* repositoryFolder = MakeCollection("Repo");
    repositoryFolder->RepositoryPath = "/tmp/somewhere";
    MoveIntoAssetCollection(b, *repositoryFolder);
    EXPECT_EQ(b->Parent.current, target) << "repository folders take nothing";
}

TEST_F(AssetDragDropTest, AnAssetMovesOnceAndADropOnItsOwnCollectionOnlyRefreshesTheLabel)
{
    VAsset* clip = Make("clip.mp4");
    VAsset* other = Make("other.mp4");
    VXAssetCollection* from = MakeCollection("From");
    VXAssetCollection* to = MakeCollection("To");
    MoveIntoAssetCollection(clip, *from);
    EXPECT_EQ(clip->Parent.current, from);
    undo->ClearHistory();
    undo->BeginTransaction("Move");
    VDragDropItemCollection several({other, clip});
    MoveIntoAssetCollection(&several, *to);
    undo->EndTransaction(true);
    EXPECT_EQ(clip->Parent.current, to);
    EXPECT_EQ(to->Children.Items(), (std::vector<VAsset*>{clip, other})) << "sorted by name";
    EXPECT_TRUE(from->Children.Empty());
    EXPECT_EQ(to->Label, "Collection (2 items)");
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(clip->Parent.current, from) << "inside a transaction the move is one undo step";
    // Both folders' counts follow the undo and the redo of their member lists.
    EXPECT_EQ(from->Label, "Collection (1 item)");
    EXPECT_EQ(to->Label, "Collection (Empty)");
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(from->Label, "Collection (Empty)");
    EXPECT_EQ(to->Label, "Collection (2 items)");
    ASSERT_TRUE(undo->Undo());

    to->Label.clear();
    MoveIntoAssetCollection(other, *to);
    to->Label.clear();
    const auto before = to->Children.Items();
    MoveIntoAssetCollection(other, *to);
    EXPECT_EQ(to->Children.Items(), before);
    EXPECT_FALSE(to->Label.empty());
}

// A collection selected with what it holds and dragged into another moves whole: its
// sub-collection and its assets stay inside it rather than landing beside it.
TEST_F(AssetDragDropTest, ACollectionDraggedWithWhatItHoldsKeepsItInside)
{
    VXAssetCollection* show = MakeCollection("Show");
    VXAssetCollection* cues = MakeCollection("Cues", show);
    VAsset* clip = Make("clip.mp4");
    VAsset* loose = Make("loose.mp4");
    MoveIntoAssetCollection(clip, *show);
    VXAssetCollection* archive = MakeCollection("Archive");
    AssetManager* manager = GetAssetManager();
    ASSERT_NE(manager, nullptr);
    manager->selectedCollections = {show, cues};
    manager->selectedAssets = {clip, loose};
    StartSelectionDrag(nullptr, SelectionDrag_Assets);
    MoveIntoAssetCollection(DragDropState().payload, *archive);
    manager->selectedCollections.clear();
    manager->selectedAssets.clear();
    EXPECT_EQ(show->Parent.current, archive);
    EXPECT_EQ(Names(archive->Collections.Items()), std::vector<std::string>{"Show"});
    EXPECT_EQ(cues->Parent.current, show);
    EXPECT_EQ(show->Collections.Items(), std::vector<VXAssetCollection*>{cues});
    EXPECT_EQ(clip->Parent.current, show);
    EXPECT_EQ(archive->Children.Items(), std::vector<VAsset*>{loose}) << "a selected asset of no dragged collection moves in";
}

TEST_F(AssetDragDropTest, TargetsAcceptAssetsByKind)
{
    VAsset* model = Make("model.obj");
    VAsset* clip = Make("clip.mp4");
    VAsset* picture = Make("still.mp4");
    picture->Type = AssetKind_Image;  // a still: not for timelines
    struct Case
    {
        VAsset* asset;
        bool timeline, viewport, nodes;
    };
    const Case cases[] = {{model, false, true, false}, {clip, true, false, true}, {picture, false, false, true}};
    for (const Case& c : cases)
    {
        bool accepted = false;
        EXPECT_TRUE(CanDropItemOn(c.asset, DropTarget_Timeline, accepted));
        EXPECT_EQ(accepted, c.timeline) << c.asset->Name.Text();
        EXPECT_TRUE(CanDropItemOn(c.asset, DropTarget_Viewport, accepted));
        EXPECT_EQ(accepted, c.viewport) << c.asset->Name.Text();
        EXPECT_TRUE(CanDropItemOn(c.asset, DropTarget_NodeWindow, accepted));
        EXPECT_EQ(accepted, c.nodes) << c.asset->Name.Text();
    }
    // One accepting item is enough for a collection.
    SetDragPayload(new VDragDropItemCollection({model, clip}));
    bool accepted = false;
    EXPECT_TRUE(CanDropPayloadOn(DropTarget_Timeline, accepted));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(CanDropPayloadOn(DropTarget_Viewport, accepted));
    EXPECT_TRUE(accepted);
    ClearDragPayload();
}

// An asset or folder held by a drag can go while the button is still down (Ctrl+Z undoes its
// import, a project reset or a peer's record removes it): the drag lets go of it at once, so
// the drag's tooltip and the drop never reach a removed object.
TEST_F(AssetDragDropTest, ADraggedAssetOrFolderThatIsRemovedLeavesTheDrag)
{
    std::ofstream(folder / "gone.mp4") << "x";
    std::ofstream(folder / "kept.mp4") << "x";
    undo->ClearHistory();
    VAsset* gone = am->ImportFile(folder / "gone.mp4", nullptr);
    ASSERT_NE(gone, nullptr);
    VAsset* kept = am->ImportFile(folder / "kept.mp4", nullptr);
    ASSERT_NE(kept, nullptr);

    // One dragged asset: undoing the import that made it ends the drag.
    SetDragPayload(kept);
    ASSERT_TRUE(undo->Undo());
    ASSERT_FALSE(IsObjectListed(kept));
    EXPECT_EQ(DragDropState().payload, nullptr);
    EXPECT_EQ(GetFirstDragItem(), nullptr);

    // Several: the removed one leaves the payload, the others stay in their order.
    VXAssetCollection* folderA = MakeCollection("A");
    VXAssetCollection* folderB = MakeCollection("B");
    SetDragPayload(new VDragDropItemCollection({folderA, gone, folderB}));
    ASSERT_TRUE(undo->Undo());
    ASSERT_FALSE(IsObjectListed(gone));
    RemoveObject(folderA);
    auto* several = dynamic_cast<VDragDropItemCollection*>(DragDropState().payload);
    ASSERT_NE(several, nullptr);
    EXPECT_EQ(several->items, (std::vector<VDragDropItem*>{folderB}));
    EXPECT_EQ(GetFirstDragItem(), folderB);
    EXPECT_EQ(several->GetDragLabel(), "1 items");

    // The record's own payload going (replaced or cleared) still works as before.
    SetDragPayload(folderB);
    EXPECT_EQ(DragDropState().payload, folderB);
    ClearDragPayload();
    EXPECT_EQ(DragDropState().payload, nullptr);
}
