#include "AssetTestKit.h"
#include "assets/library/AssetImport.h"
#include "assets/library/AssetSections.h"
#include "assets/VAsset.h"
#include "core/object/VXItemCollection.h"
#include "core/util/JsonWriter.h"

#include <rapidjson/document.h>

#include <algorithm>

namespace fs = std::filesystem;
using assetkit::CopyMedia;
using assetkit::GetMedia;

namespace
{
rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    return doc;
}
}

class AssetSectionsTest : public AssetProjectTest
{
protected:
    void TearDown() override
    {
        SetNoAssetRepository(false);
        AssetProjectTest::TearDown();
    }
    std::string Sections()
    {
        std::string text;
        JsonWriter w(text, JsonWriter::Style{});
        w.StartObject();
        WriteAssetSections(w, false);
        w.EndObject();
        return text;
    }
};

TEST_F(AssetSectionsTest, OlderFormsGiveTheSameTree)
{
    // Folders after their members, the older "Data" form, an asset marked as a repository
    // asset in the project section, and "Assets" taking precedence over "DAssets".
    auto doc = Parse(R"({
        "Assets": [
          {"VXId": 11, "VXType": 12, "Type": 2, "Path": "/m/a.mov"},
          {"VXId": 12, "VXType": 12, "Type": 8, "Path": "/m/b.wav", "Repo": true},
          {"VXId": 13, "VXType": 12, "Type": 2, "Path": "/m/c.mov"},
          {"VXId": 2, "VXType": 23, "Type": 256, "Name": "Inner", "Collection": 1},
          {"VXId": 1, "VXType": 23, "Type": 256, "Name": "Outer", "Data": {"Children": [2, 11, 999, 1]}},
          {"VXId": 3, "VXType": 23, "Type": 256, "Name": "New", "Parent": 1, "Children": [13, 2]},
          {"Type": 256, "Name": "No reference"},
          {"Type": 2, "Path": "/m/noref.mov"}
        ],
        "DAssets": [{"VXId": 50, "VXType": 12, "Type": 2, "Path": "/m/ignored.mov"}],
        "RAssets": [
          {"VXId": 21, "VXType": 12, "Type": 2, "Path": "r.mov"},
          {"VXId": 20, "VXType": 23, "Type": 256, "Name": "Videos\\Clips", "Repository": "Videos\\Clips",
           "Children": [21]}
        ]})");
    ASSERT_FALSE(doc.HasParseError());
    ReadAssetSections(doc);
    EXPECT_EQ(FindObjectById(50), nullptr);
    ASSERT_EQ(scene->DispersedAssets.Size(), 2u);
    ASSERT_EQ(scene->RepositoryAssets.Size(), 2u);
    EXPECT_EQ(scene->RepositoryAssets.Items()[0]->VXId(), 12u);
    EXPECT_TRUE(scene->RepositoryAssets.Items()[1]->Repo);
    ASSERT_EQ(scene->DispersedAssetCollections.Size(), 3u);
    auto* outer = dynamic_cast<VXAssetCollection*>(FindObjectById(1));
    auto* inner = dynamic_cast<VXAssetCollection*>(FindObjectById(2));
    auto* fresh = dynamic_cast<VXAssetCollection*>(FindObjectById(3));
    ASSERT_TRUE(outer && inner && fresh);
    EXPECT_EQ(inner->Parent.Value(), outer);
    EXPECT_EQ(fresh->Parent.Value(), outer);
    // A folder that lists itself (or an ancestor) as its child is not made its own parent.
    EXPECT_EQ(outer->Parent.Value(), nullptr);
    // "New" names Outer as its parent without Outer listing it: it joins Outer's list, so the
    // link goes both ways.
    EXPECT_EQ(outer->Collections.Items(), (std::vector<VXAssetCollection*>{inner, fresh}));
    ASSERT_EQ(outer->Children.Size(), 1u);
    EXPECT_EQ(outer->Children.Items()[0]->VXId(), 11u);
    ASSERT_EQ(fresh->Children.Size(), 1u);  // 2 is a folder, not an asset
    EXPECT_EQ(fresh->Children.Items()[0]->VXId(), 13u);
    EXPECT_EQ(outer->Label, "Collection (3 items)");
    ASSERT_EQ(scene->RepositoryAssetCollections.Size(), 1u);
    VXAssetCollection* repo = scene->RepositoryAssetCollections.Items()[0];
    EXPECT_EQ(repo->DisplayName, "Clips");
    EXPECT_EQ(repo->Children.Size(), 1u);
}

// Older files keep their asset folders in a section of their own, "Collections", beside
// "Assets": the folders are read into the same tree (a folder named in both is read once), and
// the next save writes them into "DAssets", which takes that section's place in the file.
TEST_F(AssetSectionsTest, TheOlderFoldersSectionIsReadIntoTheTreeAndSavedWithTheAssets)
{
    auto doc = Parse(R"({
        "Assets": [
          {"VXId": 11, "VXType": 12, "Type": 2, "Path": "/m/a.mov"},
          {"VXId": 12, "VXType": 12, "Type": 8, "Path": "/m/b.wav"},
          {"VXId": 3, "VXType": 23, "Type": 256, "Name": "Listed twice", "Children": [12]}
        ],
        "Collections": [
          {"VXId": 1, "VXType": 23, "Type": 256, "Name": "Show", "Collections": [2]},
          {"VXId": 2, "VXType": 23, "Type": 256, "Name": "Clips", "Parent": 1, "Children": [11]},
          {"VXId": 3, "VXType": 23, "Type": 256, "Name": "Listed twice", "Children": [12]},
          {"Type": 256, "Name": "No reference"},
          {"VXId": 90, "VXType": 24, "Name": "A folder of stage objects"}
        ]})");
    ASSERT_FALSE(doc.HasParseError());
    ReadAssetSections(doc);
    auto* show = dynamic_cast<VXAssetCollection*>(FindObjectById(1));
    auto* clips = dynamic_cast<VXAssetCollection*>(FindObjectById(2));
    auto* twice = dynamic_cast<VXAssetCollection*>(FindObjectById(3));
    ASSERT_TRUE(show && clips && twice);
    EXPECT_EQ(scene->DispersedAssetCollections.Size(), 3u);
    EXPECT_EQ(FindObjectById(90), nullptr);
    EXPECT_EQ(show->Collections.Items(), std::vector<VXAssetCollection*>{clips});
    EXPECT_EQ(clips->Parent.Value(), show);
    ASSERT_EQ(clips->Children.Size(), 1u);
    EXPECT_EQ(clips->Children.Items()[0]->VXId(), 11u);
    ASSERT_EQ(twice->Children.Size(), 1u);
    EXPECT_EQ(twice->Children.Items()[0]->VXId(), 12u);

    // Saved: every folder in "DAssets", once.
    auto saved = Parse(Sections());
    ASSERT_TRUE(saved.HasMember("DAssets")) << Sections();
    std::vector<unsigned> folders;
    for (const auto& e : saved["DAssets"].GetArray())
        if (e.HasMember("Type") && e["Type"].GetInt() == 256) folders.push_back(e["VXId"].GetUint());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<unsigned>{1, 2, 3})) << Sections();
}

TEST_F(AssetSectionsTest, NoAssetRepositoryWritesAnEmptyRepositorySection)
{
    auto doc = Parse(R"({"RAssets": [
        {"VXId": 21, "VXType": 12, "Type": 2, "Path": "r.mov"},
        {"VXId": 20, "VXType": 23, "Type": 256, "Name": "R", "Repository": "R", "Children": [21]}]})");
    ReadAssetSections(doc);
    std::string with = Sections();
    EXPECT_NE(with.find("\"RAssets\": [{\"VXId\": 20"), std::string::npos) << with;
    SetNoAssetRepository(true);
    EXPECT_NE(Sections().find("\"RAssets\": []"), std::string::npos);
}

TEST_F(AssetSectionsTest, AResetEmptiesTheListsAndTheQueue)
{
    CopyMedia(GetMedia().wav, folder / "t.wav");
    am->ImportPaths({folder / "t.wav", folder / "t.wav"});
    am->WorkImportQueue(true);
    ASSERT_EQ(scene->DispersedAssets.Size(), 1u);
    RunResets();
    EXPECT_TRUE(scene->DispersedAssets.Empty());
    EXPECT_TRUE(am->ImportState().pending.empty());
    EXPECT_EQ(Sections(), "{\"DAssets\": [],\"RAssets\": []}");
    // The registered writers give the same sections.
    EXPECT_EQ(WriteSections(), "{\"DAssets\": [],\"RAssets\": []}");
}

// A damaged file that names one asset in two folders (and twice in one), one folder in two
// folders' lists, and a folder under a parent that does not list it: every object ends in one
// folder's list, and every parent link names the folder whose list holds the object, so that
// removing any of them leaves nothing pointing at it.
TEST_F(AssetSectionsTest, AnObjectNamedInTwoFoldersEndsInOneAndItsParentListsIt)
{
    auto doc = Parse(R"({"DAssets": [
          {"VXId": 11, "VXType": 12, "Type": 2, "Path": "/m/a.mov"},
          {"VXId": 1, "VXType": 23, "Type": 256, "Name": "One", "Children": [11, 11], "Collections": [3]},
          {"VXId": 2, "VXType": 23, "Type": 256, "Name": "Two", "Children": [11], "Collections": [3]},
          {"VXId": 3, "VXType": 23, "Type": 256, "Name": "Inner", "Parent": 2},
          {"VXId": 4, "VXType": 23, "Type": 256, "Name": "Stray", "Parent": 2}
        ]})");
    ASSERT_FALSE(doc.HasParseError());
    ReadAssetSections(doc);
    auto* one = dynamic_cast<VXAssetCollection*>(FindObjectById(1));
    auto* two = dynamic_cast<VXAssetCollection*>(FindObjectById(2));
    auto* inner = dynamic_cast<VXAssetCollection*>(FindObjectById(3));
    auto* stray = dynamic_cast<VXAssetCollection*>(FindObjectById(4));
    VAsset* clip = dynamic_cast<VAsset*>(FindObjectById(11));
    ASSERT_TRUE(one && two && inner && stray && clip);

    EXPECT_EQ(one->Children.Items(), std::vector<VAsset*>{clip});
    EXPECT_TRUE(two->Children.Empty());
    EXPECT_EQ(clip->Parent.Value(), one);
    EXPECT_EQ(one->Collections.Items(), std::vector<VXAssetCollection*>{inner});
    EXPECT_EQ(inner->Parent.Value(), one);
    EXPECT_EQ(two->Collections.Items(), std::vector<VXAssetCollection*>{stray});
    EXPECT_EQ(stray->Parent.Value(), two);

    // Both ways, for every folder: its members name it, and a folder with a parent is listed
    // there once.
    for (VXAssetCollection* c : scene->DispersedAssetCollections)
    {
        for (VAsset* a : c->Children) EXPECT_EQ(a->Parent.Value(), c) << c->Name.Text();
        for (VXAssetCollection* sub : c->Collections) EXPECT_EQ(sub->Parent.Value(), c) << c->Name.Text();
        if (VXAssetCollection* parent = c->Parent.Value())
        {
            const auto& list = parent->Collections.Items();
            EXPECT_EQ(std::count(list.begin(), list.end(), c), 1) << c->Name.Text();
        }
    }
}

// A damaged or hand-edited file whose folders name themselves, or each other, as parents (by
// "Parent", by the older "Collection", or through their own lists): every folder still hangs
// from the top of the tree, so the assets window, which draws the tree from its top, shows
// every folder and every asset in them.
TEST_F(AssetSectionsTest, FoldersNamingThemselvesOrEachOtherAsParentsStayReachableFromTheTop)
{
    auto doc = Parse(R"({"DAssets": [
          {"VXId": 11, "VXType": 12, "Type": 2, "Path": "/m/a.mov"},
          {"VXId": 12, "VXType": 12, "Type": 2, "Path": "/m/b.mov"},
          {"VXId": 13, "VXType": 12, "Type": 2, "Path": "/m/c.mov"},
          {"VXId": 14, "VXType": 12, "Type": 2, "Path": "/m/d.mov"},
          {"VXId": 1, "VXType": 23, "Type": 256, "Name": "Self", "Parent": 1, "Children": [11]},
          {"VXId": 2, "VXType": 23, "Type": 256, "Name": "A", "Parent": 3, "Children": [12]},
          {"VXId": 3, "VXType": 23, "Type": 256, "Name": "B", "Parent": 2},
          {"VXId": 4, "VXType": 23, "Type": 256, "Name": "Lists itself", "Collections": [4], "Children": [13]},
          {"VXId": 5, "VXType": 23, "Type": 256, "Name": "Old self", "Collection": 5, "Data": {"Children": [14]}}
        ]})");
    ASSERT_FALSE(doc.HasParseError());
    ReadAssetSections(doc);

    std::vector<VXAssetCollection*> reached;
    std::vector<VXAssetCollection*> open;
    for (VXAssetCollection* c : scene->DispersedAssetCollections)
        if (!c->Parent.Value()) open.push_back(c);
    while (!open.empty() && reached.size() < 100)
    {
        VXAssetCollection* c = open.back();
        open.pop_back();
        reached.push_back(c);
        for (VXAssetCollection* sub : c->Collections) open.push_back(sub);
    }
    for (VXAssetCollection* c : scene->DispersedAssetCollections)
    {
        EXPECT_NE(c->Parent.Value(), c) << c->Name.Text();
        EXPECT_EQ(std::count(reached.begin(), reached.end(), c), 1) << c->Name.Text();
    }
    for (uint32_t id : {11u, 12u, 13u, 14u})
    {
        VAsset* a = dynamic_cast<VAsset*>(FindObjectById(id));
        ASSERT_TRUE(a) << id;
        ASSERT_TRUE(a->Parent.Value()) << id;
        EXPECT_EQ(std::count(reached.begin(), reached.end(), a->Parent.Value()), 1) << id;
    }
}

// A repository folder stored without its path (an older or hand-edited file) is still one of
// the repository's folders. The delete action takes it for a project folder; removed, it
// leaves the repository's folder list, so that the next save, the assets window and a reset
// meet no folder that is gone, and undo puts it back in that list.
TEST_F(AssetSectionsTest, ARepositoryFolderStoredWithoutItsPathLeavesTheRepositoryListWhenRemoved)
{
    auto doc = Parse(R"({"DAssets": [], "RAssets": [
        {"VXId": 31, "VXType": 12, "Type": 2, "Path": "r.mov"},
        {"VXId": 30, "VXType": 23, "Type": 256, "Name": "Old folder", "Children": [31]}]})");
    ASSERT_FALSE(doc.HasParseError());
    ReadAssetSections(doc);
    ASSERT_EQ(scene->RepositoryAssetCollections.Size(), 1u);
    VXAssetCollection* old = scene->RepositoryAssetCollections.Items()[0];
    ASSERT_EQ(old->VXId(), 30u);
    ASSERT_TRUE(old->RepositoryPath.empty());

    am->selectedCollections = {old};
    am->RemoveSelectedAssets();
    EXPECT_EQ(FindObjectById(30), nullptr);
    EXPECT_TRUE(scene->RepositoryAssetCollections.Empty());
    ASSERT_EQ(scene->RepositoryAssets.Size(), 1u);
    EXPECT_EQ(scene->RepositoryAssets.Items()[0]->Parent.Value(), nullptr);
    EXPECT_EQ(Sections().find("\"VXId\": 30"), std::string::npos);

    ASSERT_TRUE(undo->Undo());
    auto* back = dynamic_cast<VXAssetCollection*>(FindObjectById(30));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(scene->RepositoryAssetCollections.Items(), std::vector<VXAssetCollection*>{back});
    EXPECT_TRUE(scene->DispersedAssetCollections.Empty());
}
