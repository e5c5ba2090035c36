#include "AssetUpkeepTestKit.h"
#include "assets/library/AssetSelection.h"
#include "assets/AssetFactory.h"
#include "assets/VAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/util/ObjectHousekeeping.h"

#include <fstream>

namespace fs = std::filesystem;

namespace
{
VXAssetCollection* AssetSelectionMakeCollection(const std::string& name, VXAssetCollection* parent = nullptr)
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

void PutInto(VAsset* asset, VXAssetCollection* c)
{
    asset->Parent.SetSilently(c);
    c->Children.Items().push_back(asset);
}
}

class AssetSelectionTest : public AssetUpkeepTest
{
protected:
    // Assets of every kind the unused test knows (files need not exist for it).
    VAsset* Make(const std::string& file)
    {
        fs::path p = folder / file;
        std::ofstream(p) << "x";
        return AddProjectAsset(p);
    }
    // A project asset holding two versions of the test clip, "<stem>_v1.mp4" and
    // "<stem>_v2.mp4"; null clip when it could not be made so.
    struct TwoVersions
    {
        VAsset* clip = nullptr;
        fs::path v1, v2;
    };
    TwoVersions TwoVersionClip(const std::string& stem)
    {
        TwoVersions made{nullptr, folder / (stem + "_v1.mp4"), folder / (stem + "_v2.mp4")};
        fs::copy_file(upkeeptest::GetMedia().clip, made.v1);
        fs::copy_file(upkeeptest::GetMedia().clip, made.v2);
        VAsset* clip = AddProjectAsset(made.v1);
        if (clip && clip->AddFile(made.v2) && clip->Versions.Size() == 2u) made.clip = clip;
        return made;
    }
};

TEST_F(AssetSelectionTest, SelectUnusedTestsEveryKindAndKeepsUsedAudio)
{
    VAsset* usedClip = Make("used.mp4");
    VAsset* spareClip = Make("spare.mp4");
    VAsset* usedTone = Make("used.wav");     // held by an asset input of a layer
    VAsset* varTone = Make("var.wav");       // held by a global asset variable
    VAsset* spareTone = Make("spare.wav");
    VAsset* model = Make("model.obj");
    VAsset* spareModel = Make("spare.obj");
    VAsset* engine = Make("game.uproject");
    VAsset* spareBlock = Make("block.dfxdll");
    ASSERT_NE(spareBlock, nullptr);
    VAsset* notAsset = Make("text.lua");    // script: tested through variables
    GetAssetContentHooks().globalVariables = [&] {
        return std::vector<AssetVariableGroupUse>{{{"Tone", kAssetVariableType, varTone}, {"Number", 3, spareClip}}};
    };
    GetAssetContentHooks().timelines = [&] {
        TimelineAssetUse t{"Main", {}};
        t.layers.push_back(LayerAssetUse{"Layer 1", {{{"Clip", kAssetVariableType, usedClip}}}, {usedTone}});
        return std::vector<TimelineAssetUse>{t};
    };
    GetAssetContentHooks().modelObjectAssets = [&] { return std::vector<VAsset*>{model}; };
    GetAssetContentHooks().unrealProjectAsset = [&] { return engine; };
    // A kind without a usage test is never offered.
    VAsset* other = Make("other.mp4");
    other->Type = AssetKind_Other;

    am->selectedAssets = {usedClip};
    SelectUnusedAssets();
    std::vector<VAsset*> expected = {spareClip, spareTone, spareModel, spareBlock, notAsset};
    EXPECT_EQ(am->selectedAssets, expected);
}

TEST_F(AssetSelectionTest, SelectUnusedNeverOffersAKindWhoseTestIsNotBound)
{
    // One asset of every tested kind, none used by anything.
    VAsset* clip = Make("clip.mp4");
    VAsset* tone = Make("tone.wav");
    VAsset* script = Make("run.lua");
    VAsset* block = Make("block.dfxdll");
    VAsset* tox = Make("comp.tox");
    VAsset* model = Make("model.obj");
    VAsset* cloud = Make("cloud.ply");
    if (cloud) cloud->Type = AssetKind_PointCloud;  // no file extension makes one
    VAsset* engine = Make("game.uproject");
    const std::vector<VAsset*> variableKinds = {clip, tone, script, block, tox};
    for (VAsset* a : variableKinds) ASSERT_NE(a, nullptr);
    ASSERT_TRUE(model && cloud && engine);
    auto noGroups = [] { return std::vector<AssetVariableGroupUse>{}; };
    auto noTimelines = [] { return std::vector<TimelineAssetUse>{}; };
    auto noModels = [] { return std::vector<VAsset*>{}; };
    struct Case
    {
        const char* bound;
        bool globals, timelines, models, unreal;
        std::vector<VAsset*> offered;
    };
    std::vector<VAsset*> everything = variableKinds;
    everything.insert(everything.end(), {model, cloud, engine});
    const Case cases[] = {
        {"nothing (the program today)", false, false, false, false, {}},
        {"only the global variables", true, false, false, false, {}},
        {"timelines and global variables", true, true, false, false, variableKinds},
        {"the model objects", false, false, true, false, {model, cloud}},
        {"the Unreal link", false, false, false, true, {engine}},
        {"every test", true, true, true, true, everything},
    };
    for (const Case& c : cases)
    {
        AssetContentHooks& content = GetAssetContentHooks();
        content = AssetContentHooks{};
        if (c.globals) content.globalVariables = noGroups;
        if (c.timelines) content.timelines = noTimelines;
        if (c.models) content.modelObjectAssets = noModels;
        if (c.unreal) content.unrealProjectAsset = [] { return static_cast<VAsset*>(nullptr); };
        SelectUnusedAssets();
        EXPECT_EQ(am->selectedAssets, c.offered) << c.bound;
    }
}

TEST_F(AssetSelectionTest, SelectMissingClearsEveryEditorSelectionFirst)
{
    std::vector<std::string> cleared;
    SetSelectionClearer(SelectionSet_Objects, [&] { cleared.push_back("objects"); });
    SetSelectionClearer(SelectionSet_CanvasMaps, [&] { cleared.push_back("canvas maps"); });
    VAsset* present = Make("here.mp4");
    VAsset* gone = AddProjectAsset(folder / "gone.mp4");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->fileFound, 0);
    VXAssetCollection* c = AssetSelectionMakeCollection("Clips");
    am->selectedCollections = {c};
    am->selectedAssets = {present};
    SelectMissingAssets();
    EXPECT_EQ(cleared, (std::vector<std::string>{"objects", "canvas maps"}));
    EXPECT_TRUE(am->selectedCollections.empty());
    EXPECT_EQ(am->selectedAssets, std::vector<VAsset*>{gone});

    fs::remove(folder / "gone.mp4");
    gone->fileFound = 1;
    SelectMissingAssets();
    EXPECT_TRUE(am->selectedAssets.empty());
    SetSelectionClearer(SelectionSet_Objects, {});
    SetSelectionClearer(SelectionSet_CanvasMaps, {});
}

TEST_F(AssetSelectionTest, SelectCollectionWithContentsSelectsEachOnce)
{
    VXAssetCollection* top = AssetSelectionMakeCollection("Top");
    VXAssetCollection* inner = AssetSelectionMakeCollection("Inner", top);
    VAsset* a = Make("a.mp4");
    VAsset* b = Make("b.mp4");
    PutInto(a, top);
    PutInto(b, inner);
    bool yes = true;
    am->assetCursor.rowCounter = 7;
    am->SelectCollection(top, &yes, &yes);
    am->SelectCollection(top, &yes, &yes);
    EXPECT_EQ(am->selectedCollections, (std::vector<VXAssetCollection*>{top, inner}));
    EXPECT_EQ(am->selectedAssets, (std::vector<VAsset*>{b, a}));
    EXPECT_EQ(am->assetCursor.anchorRow, 7);

    am->selectedCollections.clear();
    am->selectedAssets.clear();
    am->SelectCollection(top, nullptr, nullptr);
    EXPECT_EQ(am->selectedCollections, std::vector<VXAssetCollection*>{top});
    EXPECT_TRUE(am->selectedAssets.empty());
}

// Collections whose lists hold each other (a peer's records can leave such a ring while their
// parent links differ) are each selected once with their assets, without walking the ring.
TEST_F(AssetSelectionTest, CollectionsThatHoldEachOtherAreSelectedOnceEach)
{
    VXAssetCollection* top = AssetSelectionMakeCollection("Top");
    VXAssetCollection* left = AssetSelectionMakeCollection("Left", top);
    VXAssetCollection* right = AssetSelectionMakeCollection("Right", top);
    left->Collections.Items().push_back(right);
    right->Collections.Items().push_back(left);
    VAsset* a = Make("a.mp4");
    VAsset* b = Make("b.mp4");
    PutInto(a, left);
    PutInto(b, right);
    bool yes = true;
    am->SelectCollection(left, &yes, &yes);
    EXPECT_EQ(am->selectedCollections, (std::vector<VXAssetCollection*>{left, right}));
    EXPECT_EQ(am->selectedAssets, (std::vector<VAsset*>{b, a}));
    left->Collections.Items().clear();
    right->Collections.Items().clear();
}

TEST_F(AssetSelectionTest, SearchMatchesEveryWordAndShowsTheParentChain)
{
    VXAssetCollection* top = AssetSelectionMakeCollection("Footage");
    VXAssetCollection* inner = AssetSelectionMakeCollection("Night", top);
    sceneRoot->DispersedAssetCollections.Items() = {top, inner};
    VAsset* match = Make("my_bar_FOOTAGE.mp4");
    VAsset* other = Make("foo_only.mp4");
    PutInto(match, inner);
    struct Case
    {
        const char* text;
        bool match, other, top, inner;
    };
    const Case cases[] = {
        {"", true, true, true, true},
        {"Foo bar", true, false, true, true},   // both words, case ignored; parents shown
        {"foo", true, true, true, true},        // Night is shown as the parent of a match
        {"zzz", false, false, false, false},
        {"foo  only", false, true, false, false},  // the empty word between two spaces matches all
    };
    for (const Case& c : cases)
    {
        am->assetSearchText = c.text;
        bool reset = true;
        am->assetCursor.anchorRow = 5;
        ApplyAssetSearchFilter(&reset);
        EXPECT_EQ(match->searchMatch, c.match) << c.text;
        EXPECT_EQ(other->searchMatch, c.other) << c.text;
        EXPECT_EQ(top->searchMatch, c.top) << c.text;
        EXPECT_EQ(inner->searchMatch, c.inner) << c.text;
        EXPECT_EQ(am->assetCursor.anchorRow, std::string(c.text).empty() ? 5 : 0) << c.text;
    }
}

TEST_F(AssetSelectionTest, SearchIgnoresTheCaseOfLettersBeyondAscii)
{
    // Names typed in the operator's own language: the case of accented, Greek and Cyrillic
    // letters must not matter either way round.
    VAsset* summer = Make("\u00c9t\u00e9_Stra\u00dfe.mp4");       // Été_Straße
    VAsset* moscow = Make("\u041c\u043e\u0441\u043a\u0432\u0430_night.mp4");  // Москва_night
    VAsset* greek = Make("\u03b1\u03b8\u03ae\u03bd\u03b1.mp4");  // αθήνα
    struct Case
    {
        const char* text;
        bool summer, moscow, greek;
    };
    const Case cases[] = {
        {"\u00c9T\u00c9", true, false, false},                      // ÉTÉ
        {"\u00e9t\u00e9 STRA\u00dfE", true, false, false},         // été STRAßE
        {"\u041c\u041e\u0421\u041a\u0412\u0410", false, true, false},  // МОСКВА
        {"\u043c\u043e\u0441\u043a\u0432\u0430 NIGHT", false, true, false},
        {"\u0391\u0398\u0389\u039d\u0391", false, false, true},  // ΑΘΉΝΑ
        {"ete", false, false, false},                                  // accents still count
    };
    for (const Case& c : cases)
    {
        am->assetSearchText = c.text;
        bool reset = false;
        ApplyAssetSearchFilter(&reset);
        EXPECT_EQ(summer->searchMatch, c.summer) << c.text;
        EXPECT_EQ(moscow->searchMatch, c.moscow) << c.text;
        EXPECT_EQ(greek->searchMatch, c.greek) << c.text;
    }
}

TEST_F(AssetSelectionTest, RemoveMissingDropsMissingVersionsAndWhollyMissingAssets)
{
    // A repository asset with two versions on disk, the current one then deleted; one whose
    // only file is gone; one project asset whose file is gone.
    fs::create_directories(folder / "repo");
    const fs::path v1 = folder / "repo" / "clip_v1.mp4";
    const fs::path v2 = folder / "repo" / "clip_v2.mp4";
    fs::copy_file(upkeeptest::GetMedia().clip, v1);
    fs::copy_file(upkeeptest::GetMedia().clip, v2);
    VAsset* clip = CreateAssetForFile(v1);
    ASSERT_TRUE(clip->AddFile(v2));
    clip->Repo = true;
    ASSERT_EQ(clip->Versions.Size(), 2u);
    clip->SelectVersion(0);  // v2, the newest
    ASSERT_EQ(clip->CurrentVersion()->Version.Value(), "v2");
    fs::remove(v2);
    const fs::path lone = folder / "repo" / "lone.mp4";
    fs::copy_file(upkeeptest::GetMedia().clip, lone);
    VAsset* gone = CreateAssetForFile(lone);
    gone->Repo = true;
    fs::remove(lone);
    sceneRoot->RepositoryAssets.Items() = {clip, gone};
    VAsset* projectGone = AddProjectAsset(folder / "never.mp4");
    VXAssetCollection* missingFolder = AssetSelectionMakeCollection("Videos/Old");
    missingFolder->RepositoryPath = "Videos/Old";
    missingFolder->Missing = true;
    VXAssetCollection* fine = AssetSelectionMakeCollection("Videos/New");
    fine->RepositoryPath = "Videos/New";
    sceneRoot->RepositoryAssetCollections.Items() = {missingFolder, fine};
    const uint32_t goneId = gone->VXId();

    undo->BeginTransaction("");
    am->RemoveMissingAssets({}, {});
    undo->EndTransaction(true);

    EXPECT_EQ(sceneRoot->RepositoryAssets.Items(), std::vector<VAsset*>{clip});
    EXPECT_EQ(FindObjectById(goneId), nullptr);
    EXPECT_TRUE(sceneRoot->DispersedAssets.Empty());
    (void)projectGone;
    ASSERT_EQ(clip->Versions.Size(), 1u);
    EXPECT_EQ(clip->Versions.Items()[0]->Version.Value(), "v1");
    EXPECT_EQ(clip->VIndex.Value(), 0);
    EXPECT_TRUE(am->assetReloadQueue.Contains(clip));
    EXPECT_EQ(sceneRoot->RepositoryAssetCollections.Items(), std::vector<VXAssetCollection*>{fine});

    // One undo step brings the removed objects back.
    Undo();
    EXPECT_EQ(sceneRoot->RepositoryAssets.Size(), 2u);
    EXPECT_EQ(sceneRoot->DispersedAssets.Size(), 1u);
    EXPECT_EQ(clip->Versions.Size(), 2u);
}

TEST_F(AssetSelectionTest, ProjectResetEmptiesTheSelectionsAndTheSearchText)
{
    VAsset* clip = Make("clip.mp4");
    am->selectedAssets = {clip};
    am->selectedCollections = {AssetSelectionMakeCollection("Clips")};
    am->assetSearchText = "cli";
    RunResets();
    EXPECT_TRUE(am->selectedAssets.empty());
    EXPECT_TRUE(am->selectedCollections.empty());
    EXPECT_TRUE(am->assetSearchText.empty());
}

// "Remove missing" drops only the versions whose files are gone: a project asset whose current
// version was deleted keeps the older version still on disk and selects it, as a repository
// asset does; a project asset with nothing left on disk goes.
TEST_F(AssetSelectionTest, RemoveMissingKeepsAProjectAssetThatStillHasAVersionOnDisk)
{
    const TwoVersions made = TwoVersionClip("show");
    VAsset* clip = made.clip;
    ASSERT_NE(clip, nullptr);
    const fs::path& v2 = made.v2;
    clip->SelectVersion(0);  // v2, the newest
    ASSERT_EQ(clip->CurrentVersion()->Version.Value(), "v2");
    fs::remove(v2);
    clip->RefreshPresence();
    ASSERT_EQ(clip->fileFound, 0);
    VAsset* gone = AddProjectAsset(folder / "never.mp4");
    const uint32_t goneId = gone->VXId();

    undo->BeginTransaction("");
    am->RemoveMissingAssets({}, {});
    undo->EndTransaction(true);

    EXPECT_EQ(sceneRoot->DispersedAssets.Items(), std::vector<VAsset*>{clip});
    EXPECT_EQ(FindObjectById(goneId), nullptr);
    ASSERT_EQ(clip->Versions.Size(), 1u);
    EXPECT_EQ(clip->Versions.Items()[0]->Version.Value(), "v1");
    EXPECT_EQ(clip->VIndex.Value(), 0);
    EXPECT_TRUE(am->assetReloadQueue.Contains(clip));

    Undo();
    EXPECT_EQ(sceneRoot->DispersedAssets.Size(), 2u);
    EXPECT_EQ(clip->Versions.Size(), 2u);
}

// "Remove missing" from the asset tree's menu works on the one selected asset: it goes when no
// file of it is found, a project asset as well as a repository one, and nothing else goes.
TEST_F(AssetSelectionTest, RemoveMissingOfASelectedAssetRemovesItWhenNoFileOfItIsFound)
{
    const fs::path kept = folder / "kept.mp4";
    fs::copy_file(upkeeptest::GetMedia().clip, kept);
    VAsset* present = AddProjectAsset(kept);
    VAsset* projectGone = AddProjectAsset(folder / "never.mp4");
    fs::create_directories(folder / "repo");
    const fs::path lone = folder / "repo" / "lone.mp4";
    fs::copy_file(upkeeptest::GetMedia().clip, lone);
    VAsset* repoGone = CreateAssetForFile(lone);
    ASSERT_TRUE(present && projectGone && repoGone);
    repoGone->Repo = true;
    sceneRoot->RepositoryAssets.Items() = {repoGone};
    fs::remove(lone);
    repoGone->RefreshPresence();
    projectGone->RefreshPresence();
    ASSERT_EQ(projectGone->fileFound, 0);
    ASSERT_EQ(repoGone->fileFound, 0);

    const struct
    {
        const char* what;
        VAsset* asset;
        bool removed;
    } rows[] = {
        {"present project asset", present, false},
        {"missing project asset", projectGone, true},
        {"missing repository asset", repoGone, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const uint32_t id = row.asset->VXId();
        undo->BeginTransaction("");
        am->RemoveMissingAssets({}, {row.asset});
        undo->EndTransaction(true);
        EXPECT_EQ(FindObjectById(id) == nullptr, row.removed);
    }
    EXPECT_EQ(sceneRoot->DispersedAssets.Items(), std::vector<VAsset*>{present});
    EXPECT_TRUE(sceneRoot->RepositoryAssets.Empty());
}

// "Remove missing" that drops a newer version moves the index onto the remembered version;
// undo brings the dropped version back with the index that chose the same one, redo drops it
// again.
TEST_F(AssetSelectionTest, UndoAndRedoOfADroppedVersionKeepTheChosenVersion)
{
    const TwoVersions made = TwoVersionClip("take");
    VAsset* clip = made.clip;
    ASSERT_NE(clip, nullptr);
    const fs::path& v2 = made.v2;
    // The older take is the one the show plays; the newer one's file goes.
    clip->SelectVersion(1);
    ASSERT_EQ(clip->CurrentVersion()->Version.Value(), "v1");
    ASSERT_EQ(clip->VIndex.Value(), 1);
    fs::remove(v2);
    undo->ClearHistory();

    undo->BeginTransaction("");
    am->RemoveMissingAssets({}, {clip});
    undo->EndTransaction(true);
    ASSERT_EQ(clip->Versions.Size(), 1u);
    EXPECT_EQ(clip->VIndex.Value(), 0);
    EXPECT_EQ(clip->CurrentVersion()->Version.Value(), "v1");

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(clip->Versions.Size(), 2u);
    EXPECT_EQ(clip->VIndex.Value(), 1);
    ASSERT_NE(clip->CurrentVersion(), nullptr);
    EXPECT_EQ(clip->CurrentVersion()->Version.Value(), "v1");

    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(clip->Versions.Size(), 1u);
    EXPECT_EQ(clip->VIndex.Value(), 0);
    EXPECT_EQ(clip->CurrentVersion()->Version.Value(), "v1");
}

// A version list that names one version twice (a peer's record rebuilds a list from the ids it
// carries, repeats included): the version whose file is gone is taken out and deleted once, the
// one still on disk stays, and a list whose every entry is missing takes its asset along.
TEST_F(AssetSelectionTest, AVersionListedTwiceIsDroppedOnce)
{
    const TwoVersions made = TwoVersionClip("twice");
    VAsset* clip = made.clip;
    ASSERT_NE(clip, nullptr);
    const fs::path& v2 = made.v2;
    clip->SelectVersion(1);
    VXAssetVersion* kept = clip->CurrentVersion();
    ASSERT_EQ(kept->Version.Value(), "v1");
    VXAssetVersion* goneVersion = clip->Versions.Items()[0];
    const uint32_t goneVersionId = goneVersion->VXId();
    clip->Versions.Items() = {goneVersion, kept, goneVersion};
    fs::remove(v2);

    const fs::path lone = folder / "twice_lone.mp4";
    fs::copy_file(upkeeptest::GetMedia().clip, lone);
    VAsset* doubled = AddProjectAsset(lone);
    ASSERT_NE(doubled, nullptr);
    VXAssetVersion* only = doubled->Versions.Items()[0];
    doubled->Versions.Items() = {only, only};
    fs::remove(lone);
    const uint32_t doubledId = doubled->VXId();

    am->assetsToRecheck = {clip, doubled};
    RunAssetFrame();

    EXPECT_EQ(FindObjectById(goneVersionId), nullptr);
    ASSERT_EQ(clip->Versions.Items(), std::vector<VXAssetVersion*>{kept});
    EXPECT_EQ(clip->CurrentVersion(), kept);
    EXPECT_EQ(FindObjectById(doubledId), nullptr);
    EXPECT_EQ(sceneRoot->DispersedAssets.Items(), std::vector<VAsset*>{clip});
}

// Two versions of one asset under one label (a file renamed by hand, a peer's record): when a
// third version's file goes, the version that was chosen stays chosen, not the other of the
// same label.
TEST_F(AssetSelectionTest, RemoveMissingKeepsTheChosenVersionOfTwoWithOneLabel)
{
    const TwoVersions made = TwoVersionClip("same");
    VAsset* clip = made.clip;
    ASSERT_NE(clip, nullptr);
    const fs::path v3 = folder / "same_v3.mp4";
    fs::copy_file(upkeeptest::GetMedia().clip, v3);
    ASSERT_TRUE(clip->AddFile(v3));
    ASSERT_EQ(clip->Versions.Size(), 3u);
    VXAssetVersion* chosen = nullptr;
    VXAssetVersion* other = nullptr;
    for (VXAssetVersion* version : clip->Versions.Items())
    {
        if (version->Version.Value() == "v2") chosen = version;
        if (version->Version.Value() == "v1") other = version;
    }
    ASSERT_TRUE(chosen && other);
    other->Version.Set("v2");
    const auto& items = clip->Versions.Items();
    clip->SelectVersion(static_cast<int>(std::find(items.begin(), items.end(), chosen) - items.begin()));
    ASSERT_EQ(clip->CurrentVersion(), chosen);
    ASSERT_LT(std::find(items.begin(), items.end(), chosen), std::find(items.begin(), items.end(), other));
    fs::remove(v3);

    undo->BeginTransaction("");
    am->RemoveMissingAssets({}, {clip});
    undo->EndTransaction(true);
    ASSERT_EQ(clip->Versions.Size(), 2u);
    EXPECT_EQ(clip->CurrentVersion(), chosen);
}
