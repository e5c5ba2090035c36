#include "AssetTestKit.h"
#include "assets/library/AssetCreation.h"
#include "assets/PresenceAssets.h"
#include "assets/VAudioAsset.h"
#include "assets/VBatchAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/VXItemCollection.h"

#include <rapidjson/document.h>

namespace fs = std::filesystem;

namespace
{
rapidjson::Document Parse(const char* text)
{
    rapidjson::Document doc;
    doc.Parse(text);
    return doc;
}

struct FreshIdScope
{
    FreshIdScope() { EnterFreshIdScope(); }
    ~FreshIdScope() { LeaveFreshIdScope(); }
};
}

TEST_F(AssetProjectTest, NewCollectionGetsAFreshIdAndItsDisplayText)
{
    struct Case
    {
        const char* name;
        const char* shown;
    } cases[] = {{"Clips.old", "Clips"}, {"Videos\\Clips", "Clips"}, {"Plain", "Plain"}, {"a/b.c/d.e", "d"}};
    for (const Case& c : cases)
    {
        VXAssetCollection* collection = NewAssetCollection(c.name);
        ASSERT_NE(collection, nullptr);
        EXPECT_NE(collection->VXId(), kPendingObjectId);
        EXPECT_EQ(FindObjectById(collection->VXId()), collection);
        EXPECT_STREQ(collection->Name.Text(), c.name);
        EXPECT_EQ(collection->DisplayName, c.shown) << c.name;
        EXPECT_EQ(collection->Label, "Collection (Empty)");
    }
    VXAssetCollection* longName = NewAssetCollection(std::string(300, 'x'));
    EXPECT_EQ(std::string(longName->Name.Text()), std::string(127, 'x'));
}

TEST_F(AssetProjectTest, CreatedDuringALoadTakesThePendingIdThenAFreshOne)
{
    uint32_t before = ObjectIdCounter();
    VXAssetCollection* collection = nullptr;
    VXGraphicsAsset* clip = nullptr;
    {
        FreshIdScope load;
        collection = NewAssetCollection("Loaded");
        clip = NewGraphicsAsset(folder / "a.mov");
        EXPECT_EQ(collection->VXId(), kPendingObjectId);
        EXPECT_EQ(clip->VXId(), kPendingObjectId);
    }
    ResolvePendingObjectIds();
    EXPECT_GT(collection->VXId(), before);
    EXPECT_NE(clip->VXId(), kPendingObjectId);
    EXPECT_NE(collection->VXId(), clip->VXId());
    EXPECT_EQ(FindObjectById(collection->VXId()), collection);
}

TEST_F(AssetProjectTest, AssetsOfEveryKind)
{
    EXPECT_EQ(NewGraphicsAsset(folder / "a.mov")->Type, AssetKind_Video);
    VXGraphicsAsset* seq = NewImageSequenceAsset(folder / "s_0000.png", 25, 1);
    EXPECT_TRUE(seq->IsImageSequence());
    EXPECT_EQ(seq->GetSequenceFrameRate(), std::make_pair(25, 1));
    EXPECT_NE(dynamic_cast<VBatchAsset*>(NewBatchAsset(folder / "m.obj")), nullptr);
    EXPECT_NE(dynamic_cast<VAudioAsset*>(NewAssetOfKind(AssetKind_Audio, folder / "t.wav")), nullptr);
    EXPECT_NE(dynamic_cast<VNotchAsset*>(NewAssetOfKind(AssetKind_Notch, folder / "b.dfxdll")), nullptr);
    EXPECT_NE(dynamic_cast<VUEAsset*>(NewAssetOfKind(AssetKind_Unreal, folder / "g.uproject")), nullptr);
    EXPECT_NE(dynamic_cast<VXTOXAsset*>(NewAssetOfKind(AssetKind_Tox, folder / "c.tox")), nullptr);
    EXPECT_EQ(NewAssetOfKind(AssetKind_Unknown, folder / "x.txt"), nullptr);
}

TEST_F(AssetProjectTest, CollectionFromJsonFollowsTheReaderIdRules)
{
    VXAssetCollection* holder = NewAssetCollection("holder");
    std::string taken = "{\"VXId\": " + std::to_string(holder->VXId()) + ", \"Name\": \"Taken\", \"Open\": false}";

    VXAssetCollection* byId = CreateAssetCollectionFromJson(Parse("{\"VXId\": 777, \"Name\": \"Shots.v2\"}"));
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->VXId(), 777u);
    EXPECT_EQ(byId->DisplayName, "Shots");

    VXAssetCollection* clash = CreateAssetCollectionFromJson(Parse(taken.c_str()));
    ASSERT_NE(clash, nullptr);
    // A taken id is replaced by a fresh one at once, never by the pending id.
    EXPECT_NE(clash->VXId(), kPendingObjectId);
    EXPECT_NE(clash->VXId(), holder->VXId());
    EXPECT_EQ(FindObjectById(clash->VXId()), clash);
    EXPECT_FALSE(clash->Open);

    VXAssetCollection* byKey = CreateAssetCollectionFromJson(Parse("{\"ID\": \"abcdefghijklmnop\"}"));
    ASSERT_NE(byKey, nullptr);
    EXPECT_EQ(byKey->VXId(), kPendingObjectId);
    EXPECT_STREQ(byKey->Key(), "abcdefghijklmnop");
    EXPECT_STREQ(byKey->Name.Text(), "Collection");

    EXPECT_EQ(CreateAssetCollectionFromJson(Parse("{\"Name\": \"None\"}")), nullptr);
    EXPECT_EQ(CreateAssetVersionFromJson(Parse("{\"Path\": \"/a.mov\"}")), nullptr);

    // Inside a paste every element gets a new id, with or without a reference.
    ScopedCreationScope paste;
    VXAssetCollection* pasted = CreateAssetCollectionFromJson(Parse("{\"VXId\": 777, \"Name\": \"Again\"}"));
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted->VXId(), 777u);
    EXPECT_NE(pasted->VXId(), kPendingObjectId);
    uint32_t mapped = 0;
    EXPECT_TRUE(RemappedId(777, mapped));
    EXPECT_EQ(mapped, pasted->VXId());
    EXPECT_NE(CreateAssetCollectionFromJson(Parse("{\"Name\": \"NoRef\"}")), nullptr);
}

TEST_F(AssetProjectTest, VersionFromJsonReadsItsFiles)
{
    VXAssetVersion* version = CreateAssetVersionFromJson(
        Parse("{\"VXId\": 900, \"Path\": \"/m/a_v2.mov\", \"Version\": \"v2\", \"ProxyList\": []}"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->VXId(), 900u);
    EXPECT_EQ(version->Version.Value(), "v2");
    EXPECT_EQ(version->Path.Value(), fs::path("/m/a_v2.mov"));
}

TEST_F(AssetProjectTest, NaturalOrder)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"shot2", "shot10", true}, {"shot10", "shot2", false}, {"a", "ab", true},   {"ab", "a", false},
        {"B", "a", true},          {"x007", "x7", false},      {"x7", "x007", true},  {"", "a", true},
        {"a", "a", false},         {"v9b", "v10a", true},      {"a10", "a010", true}, {"a010", "a10", false},
        {"a1", "a01b", true},      {"a01b", "a1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(NaturalNameLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST_F(AssetProjectTest, SortedInsertionsAreRecordedOnce)
{
    VXAssetCollection* parent = NewAssetCollection("Parent");
    const char* names[] = {"clip10", "clip2", "Alpha", "clip2"};
    std::vector<VAsset*> made;
    for (const char* n : names)
    {
        VAsset* asset = NewGraphicsAsset(folder / (std::string(n) + ".mov"));
        made.push_back(asset);
        size_t before = undo->History().size();
        AddToCollectionSorted(asset, parent);
        EXPECT_EQ(undo->History().size(), before + 1);
    }
    std::vector<VAsset*> expected = {made[2], made[1], made[3], made[0]};
    EXPECT_EQ(parent->Children.Items(), expected);

    VXAssetCollection* b = NewAssetCollection("b");
    VXAssetCollection* a = NewAssetCollection("a");
    AddChildCollectionSorted(b, parent);
    AddChildCollectionSorted(a, parent);
    EXPECT_EQ(parent->Collections.Items(), (std::vector<VXAssetCollection*>{a, b}));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(parent->Collections.Items(), (std::vector<VXAssetCollection*>{b}));
}
