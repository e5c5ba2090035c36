#include "AssetTestKit.h"
#include "assets/library/AssetCreation.h"
#include "assets/library/AssetDragDrop.h"
#include "assets/library/AssetImport.h"
#include "assets/VBatchAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/object/VXItemCollection.h"
#include "core/util/LogCapture.h"
#include "core/util/Logger.h"
#include "support/TestFolders.h"

namespace fs = std::filesystem;
using assetkit::CopyMedia;

namespace
{
}

class AssetImportTest : public AssetProjectTest
{
protected:
    // Works the queue off the way the per-frame step does, one file per frame.
    int Drain(bool shift = true)
    {
        int frames = 0;
        while (!am->ImportState().pending.empty() && am->ImportState().request.path.empty() && frames < 10000)
        {
            am->WorkImportQueue(shift);
            ++frames;
        }
        return frames;
    }
    VXAssetCollection* Collection(const std::string& name, VXAssetCollection* parent = nullptr)
    {
        for (VXAssetCollection* c : scene->DispersedAssetCollections)
            if (name == c->Name.Text() && c->Parent.Value() == parent) return c;
        return nullptr;
    }
    VAsset* AssetNamed(const std::string& name)
    {
        for (VAsset* a : scene->DispersedAssets)
            if (name == a->Name.Text()) return a;
        return nullptr;
    }
};

TEST_F(AssetImportTest, AFolderTreeBecomesFoldersAndAssets)
{
    const auto& m = assetkit::GetMedia();
    fs::path shots = folder / "drop" / "Shots";
    CopyMedia(m.clip, shots / "clip.mp4");
    CopyMedia(m.wav, shots / "tone.wav");
    CopyMedia(m.obj, shots / "tri.obj");
    CopyMedia(m.still, shots / "Stills" / "still.png");
    vxtest::WriteFile(shots / "notes.txt", "not media");

    am->ImportPaths({shots});
    VXAssetCollection* top = Collection("Shots");
    ASSERT_NE(top, nullptr);
    VXAssetCollection* stills = Collection("Stills", top);
    ASSERT_NE(stills, nullptr);
    EXPECT_EQ(top->Collections.Items(), std::vector<VXAssetCollection*>{stills});
    EXPECT_EQ(scene->DispersedAssetCollections.Size(), 2u);
    EXPECT_EQ(am->ImportState().pending.size(), 5u);
    EXPECT_EQ(am->ImportState().batch.modelCount, 1u);
    EXPECT_FALSE(am->ImportState().batch.offerApplyToAllModels);

    EXPECT_EQ(Drain(), 5);
    ASSERT_EQ(scene->DispersedAssets.Size(), 4u);  // the text file is not an asset
    VAsset* clip = AssetNamed("clip");
    VAsset* still = AssetNamed("still");
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(still, nullptr);
    EXPECT_NE(dynamic_cast<VBatchAsset*>(AssetNamed("tri")), nullptr);  // Shift: no dialog
    EXPECT_EQ(clip->Parent.Value(), top);
    EXPECT_EQ(still->Parent.Value(), stills);
    EXPECT_EQ(clip->fileFound, 1);
    EXPECT_EQ(top->Children.Size(), 3u);
    EXPECT_EQ(top->Label, "Collection (4 items)");
    EXPECT_EQ(stills->Label, "Collection (1 item)");
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.front(), "Importing assets ...");

    // A second drop of the same folder reuses the folders and adds no assets.
    am->ImportPaths({shots});
    EXPECT_EQ(scene->DispersedAssetCollections.Size(), 2u);
    EXPECT_EQ(am->ImportState().pending.size(), 5u);
    Drain();
    EXPECT_EQ(scene->DispersedAssets.Size(), 4u);
    EXPECT_EQ(top->Children.Size(), 3u);

    // One imported file is one undo step.
    CopyMedia(m.wav, folder / "extra.wav");
    ASSERT_NE(am->ImportFile(folder / "extra.wav", top), nullptr);
    EXPECT_EQ(top->Children.Size(), 4u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(scene->DispersedAssets.Size(), 4u);
    EXPECT_EQ(top->Children.Size(), 3u);
    EXPECT_EQ(clip->Versions.Size(), 1u);
}

TEST_F(AssetImportTest, SameFolderNameUnderTwoParentsGivesTwoFolders)
{
    fs::path a = folder / "A" / "Media";
    fs::path b = folder / "B" / "Media";
    fs::create_directories(a);
    fs::create_directories(b);
    am->ImportPaths({folder / "A", folder / "B"});
    VXAssetCollection* pa = Collection("A");
    VXAssetCollection* pb = Collection("B");
    ASSERT_TRUE(pa && pb);
    VXAssetCollection* ma = Collection("Media", pa);
    VXAssetCollection* mb = Collection("Media", pb);
    ASSERT_TRUE(ma && mb);
    EXPECT_NE(ma, mb);
    EXPECT_EQ(scene->DispersedAssetCollections.Size(), 4u);
    EXPECT_EQ(ma->Label, "Collection (Empty)");

    // Each new folder is one undo step; redo brings it back under its parent.
    uint32_t id = mb->VXId();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(scene->DispersedAssetCollections.Size(), 3u);
    EXPECT_TRUE(pb->Collections.Empty());
    ASSERT_TRUE(undo->Redo());
    auto* again = dynamic_cast<VXAssetCollection*>(FindObjectById(id));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Parent.Value(), pb);
    EXPECT_EQ(pb->Collections.Items(), std::vector<VXAssetCollection*>{again});
    EXPECT_EQ(scene->DispersedAssetCollections.Size(), 4u);
}

TEST_F(AssetImportTest, VersionsOfOneClipBecomeOneAsset)
{
    const auto& m = assetkit::GetMedia();
    CopyMedia(m.clip, folder / "clip_v1.mp4");
    CopyMedia(m.clip, folder / "clip_v2.mp4");
    CopyMedia(m.clip, folder / "clip_v2_prx2.mp4");
    am->ImportPaths({folder / "clip_v1.mp4"});
    Drain(false);
    ASSERT_EQ(scene->DispersedAssets.Size(), 1u);
    VAsset* clip = scene->DispersedAssets.Items()[0];
    am->ImportPaths({folder / "clip_v2.mp4", folder / "clip_v2_prx2.mp4", folder / "clip_v1.mp4"});
    Drain(false);
    ASSERT_EQ(scene->DispersedAssets.Size(), 1u);
    ASSERT_EQ(clip->Versions.Size(), 2u);
    size_t files = 0;
    for (VXAssetVersion* v : clip->Versions) files += v->ProxyList.Size();
    EXPECT_EQ(files, 3u);
    // A video is no dialog case: nothing waits.
    EXPECT_TRUE(am->ImportState().request.path.empty());
}

TEST_F(AssetImportTest, SequencesAskTheirDialogAndApplyToAllHolds)
{
    const auto& m = assetkit::GetMedia();
    for (const char* f : {"one", "two"})
        for (int i = 0; i < 3; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "shot_%04d.png", i);
            CopyMedia(m.seqFolder / name, folder / f / name);
        }
    am->ImportPaths({folder / "one"});
    EXPECT_EQ(am->ImportState().batch.sequenceCount, 1);
    EXPECT_FALSE(am->ImportState().batch.offerApplyToAllSequences);
    AssetImportState& state = am->ImportState();
    state.pending.clear();

    am->ImportPaths({folder / "one", folder / "two"});
    EXPECT_EQ(state.batch.sequenceCount, 2);
    EXPECT_TRUE(state.batch.offerApplyToAllSequences);
    state.pending.clear();
    am->ImportPaths({folder / "one" / "shot_0000.png"});
    am->WorkImportQueue(false);
    EXPECT_EQ(state.request.path, folder / "one" / "shot_0000.png");
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_Ask);
    EXPECT_TRUE(scene->DispersedAssets.Empty());

    // The dialog's answer with apply-to-all: later frames of the batch take it directly.
    state.request.Clear();
    state.sequenceDialogState = ImportDialog_Idle;
    state.batch.applyToAllSequences = true;
    state.batch.rememberedSequenceAnswer = ImportDialog_SecondAnswer;
    state.pending.push_back({folder / "two" / "shot_0001.png", kNullObjectRef});
    am->WorkImportQueue(false);
    EXPECT_EQ(state.sequenceDialogState, ImportDialog_SecondAnswer);

    // Shift held: a frame becomes a single still.
    state.request.Clear();
    state.pending.push_back({folder / "two" / "shot_0002.png", kNullObjectRef});
    am->WorkImportQueue(true);
    ASSERT_EQ(scene->DispersedAssets.Size(), 1u);
    auto* still = dynamic_cast<VXGraphicsAsset*>(scene->DispersedAssets.Items()[0]);
    ASSERT_NE(still, nullptr);
    EXPECT_FALSE(still->IsImageSequence());
}

TEST_F(AssetImportTest, SequenceDetectionMakesASequenceAtTheProjectRate)
{
    frameRate = {25, 1};
    const fs::path shot = assetkit::GetMedia().seqFolder / "shot_0003.png";
    auto* seq = dynamic_cast<VXGraphicsAsset*>(am->CreateAssetForFile(shot, true));
    ASSERT_NE(seq, nullptr);
    EXPECT_TRUE(seq->IsImageSequence());
    EXPECT_EQ(seq->GetSequenceFrameRate(), std::make_pair(25, 1));
    auto* single = dynamic_cast<VXGraphicsAsset*>(am->CreateAssetForFile(shot, false));
    ASSERT_NE(single, nullptr);
    EXPECT_FALSE(single->IsImageSequence());
}

TEST_F(AssetImportTest, ModelsAskUnlessShiftAndAreCountedByBaseName)
{
    const auto& m = assetkit::GetMedia();
    CopyMedia(m.obj, folder / "in" / "chair_v1.obj");
    CopyMedia(m.obj, folder / "in" / "chair_v2.obj");
    CopyMedia(m.obj, folder / "in" / "table.obj");
    am->ImportPaths({folder / "in"});
    AssetImportState& state = am->ImportState();
    EXPECT_EQ(state.batch.modelCount, 2u);
    EXPECT_TRUE(state.batch.offerApplyToAllModels);
    am->WorkImportQueue(false);
    EXPECT_FALSE(state.request.path.empty());
    EXPECT_EQ(state.modelDialogState, ImportDialog_Ask);
    EXPECT_EQ(state.request.ReuseModel(), nullptr);
    EXPECT_EQ(state.request.Collection(), Collection("in"));
    // While the request waits, the queue stands still.
    size_t waiting = state.pending.size();
    am->WorkImportQueue(false);
    EXPECT_EQ(state.pending.size(), waiting);

    // An existing model dropped again asks again, with the asset to reuse.
    state.request.Clear();
    state.modelDialogState = ImportDialog_Idle;
    VAsset* table = am->ImportFile(folder / "in" / "table.obj", nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(am->ImportOrAddVersion(folder / "in" / "table.obj", nullptr, true), nullptr);
    EXPECT_EQ(state.request.ReuseModel(), table);
    EXPECT_EQ(state.modelDialogState, ImportDialog_Ask);
}

TEST_F(AssetImportTest, ProjectFilesTemplatesAndUnknownFiles)
{
    fs::path project = folder / "show.vx";
    vxtest::WriteFile(project, "{}");
    fs::path layer = folder / "fade.lay";
    vxtest::WriteFile(layer, "{}");
    CopyMedia(assetkit::GetMedia().wav, folder / "tone.wav");

    // A project file alone is opened; templates go to the project manager's template folder.
    am->ImportPaths({project, layer});
    EXPECT_EQ(copiedTemplates, std::vector<fs::path>{layer});
    ASSERT_EQ(am->ImportState().pending.size(), 1u);
    am->WorkImportQueue(false);
    EXPECT_EQ(openedProjects, std::vector<fs::path>{project});

    // The project extension is matched with its case: "SHOW.VX" is no project to open but a
    // file for the import, which knows no such format.
    const fs::path upper = folder / "SHOW.VX";
    vxtest::WriteFile(upper, "{}");
    am->ImportPaths({upper});
    ASSERT_EQ(am->ImportState().pending.size(), 1u);
    am->WorkImportQueue(false);
    EXPECT_EQ(openedProjects, std::vector<fs::path>{project});
    EXPECT_TRUE(am->ImportState().pending.empty());
    EXPECT_EQ(scene->DispersedAssets.Size(), 0u);

    // Beside other files it is skipped.
    am->ImportPaths({project, folder / "tone.wav"});
    ASSERT_EQ(am->ImportState().pending.size(), 1u);
    EXPECT_EQ(am->ImportState().pending.front().path, folder / "tone.wav");
    settingBools["GetDataAutomatically"] = true;
    am->WorkImportQueue(false);
    EXPECT_EQ(scene->DispersedAssets.Size(), 1u);
    EXPECT_EQ(am->assetReloadQueue.Size(), 1u);

    am->ImportPaths({folder / "gone.mov"});
    Logger logger;
    SetLogger(&logger);
    am->WorkImportQueue(false);
    vxtest::WriteFile(folder / "notes.txt", "x");
    EXPECT_EQ(am->ImportFile(folder / "notes.txt", nullptr), nullptr);
    std::string text = logger.WindowText();
    SetLogger(nullptr);
    EXPECT_EQ(vxtest::CountOf(text, "\"gone.mov\" not found"), 1u);
    EXPECT_EQ(vxtest::CountOf(text, "\"notes.txt\" - format not supported"), 1u);
    EXPECT_EQ(vxtest::CountOf(text, "\"notes.txt\" could not be added"), 1u);
}

TEST(AssetImportLog, LongNamesAreCutToTheLineLimit)
{
    const std::string suffix = " imported";
    struct Case
    {
        size_t nameLength;
        size_t shownName;
    } cases[] = {{10, 10}, {520 - suffix.size(), 520 - suffix.size()}, {521 - suffix.size(), 519 - suffix.size()},
                 {600, 519 - suffix.size()}};
    for (const Case& c : cases)
    {
        std::string name(c.nameLength - 4, 'n');
        std::string text = AssetImportedText(fs::path("/media") / (name + ".mov"), suffix);
        EXPECT_EQ(text.size(), c.shownName + 2 + suffix.size()) << c.nameLength;
        EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    }
}

TEST_F(AssetImportTest, LookupsKeepTheFirstInListAndFollowEdits)
{
    AssetListIndex index;
    VAsset* a = NewGraphicsAsset(folder / "x.mov");
    VAsset* b = NewGraphicsAsset(folder / "sub" / "x.mov");  // same base name
    scene->DispersedAssets.Items() = {a, b};
    EXPECT_EQ(index.FindByBaseName(scene->DispersedAssets, AssetKind_Image, "x"), a);
    EXPECT_EQ(index.FindByPath(scene->DispersedAssets, AssetKind_Video, folder / "sub" / "x.mov"), b);
    EXPECT_EQ(index.FindByBaseName(scene->DispersedAssets, AssetKind_Audio, "x"), nullptr);
    size_t rebuilds = index.RebuildCount();
    VAsset* c = NewGraphicsAsset(folder / "y.mov");
    scene->DispersedAssets.Items().push_back(c);  // appended: no rebuild
    EXPECT_EQ(index.FindByBaseName(scene->DispersedAssets, 0, "y"), c);
    EXPECT_EQ(index.RebuildCount(), rebuilds);
    scene->DispersedAssets.Items().erase(scene->DispersedAssets.Items().begin());  // a goes
    EXPECT_EQ(index.FindByBaseName(scene->DispersedAssets, 0, "x"), b);
    b->baseName = "renamed";
    EXPECT_EQ(index.FindByBaseName(scene->DispersedAssets, 0, "x"), nullptr);

    CollectionListIndex folders;
    VXAssetCollection* p = NewAssetCollection("P");
    VXAssetCollection* c1 = NewAssetCollection("Media");
    VXAssetCollection* c2 = NewAssetCollection("Media");
    c2->Parent.SetSilently(p);
    scene->DispersedAssetCollections.Items() = {p, c1, c2};
    EXPECT_EQ(folders.Find(scene->DispersedAssetCollections, "Media", nullptr), c1);
    EXPECT_EQ(folders.Find(scene->DispersedAssetCollections, "Media", p), c2);
    c1->Name.SetText("Other");
    EXPECT_EQ(folders.Find(scene->DispersedAssetCollections, "Media", nullptr), nullptr);
    EXPECT_EQ(folders.Find(scene->DispersedAssetCollections, "Other", nullptr), c1);
}

// A folder the operator dragged into another one, and back again by undo, is where the next
// drop of a folder of its name looks for it: its files join it there instead of a second
// folder of the same name appearing beside it.
TEST_F(AssetImportTest, AFolderMovedIntoAnotherIsFoundThereByTheNextDrop)
{
    const auto& m = assetkit::GetMedia();
    const fs::path drop = folder / "drop";
    fs::create_directories(drop / "Show");
    CopyMedia(m.still, drop / "Shots" / "still.png");
    am->ImportPaths({drop / "Show", drop / "Shots"});
    Drain();
    VXAssetCollection* show = Collection("Show");
    VXAssetCollection* shots = Collection("Shots");
    ASSERT_TRUE(show && shots);
    am->ImportPaths({drop / "Shots"});  // found at the top level
    Drain();
    ASSERT_EQ(scene->DispersedAssetCollections.Size(), 2u);

    undo->BeginTransaction("");
    MoveIntoAssetCollection(shots, *show);
    undo->EndTransaction(true);
    ASSERT_EQ(shots->Parent.Value(), show);
    CopyMedia(m.wav, drop / "Show" / "Shots" / "tone.wav");
    am->ImportPaths({drop / "Show"});
    Drain();
    EXPECT_EQ(scene->DispersedAssetCollections.Size(), 2u);
    EXPECT_EQ(show->Collections.Items(), std::vector<VXAssetCollection*>{shots});
    VAsset* tone = AssetNamed("tone");
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->Parent.Value(), shots);

    // The move undone: the folder is at the top level again, and found there.
    ASSERT_TRUE(undo->Undo());  // the tone's import
    ASSERT_TRUE(undo->Undo());  // the move
    ASSERT_EQ(shots->Parent.Value(), nullptr);
    CopyMedia(m.wav, drop / "Shots" / "tone.wav");
    am->ImportPaths({drop / "Shots"});
    Drain();
    EXPECT_EQ(scene->DispersedAssetCollections.Size(), 2u);
    tone = AssetNamed("tone");
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->Parent.Value(), shots);
}

// A folder's name longer than the 127 bytes a folder keeps is cut before a character, never
// inside one, and dropping the folder again finds the folder of the first drop.
TEST_F(AssetImportTest, ALongFolderNameIsCutBeforeACharacterAndFoundAgain)
{
    const std::string e = "\xc3\xa9";  // é, two bytes: byte 127 of the name falls inside one
    std::string name = "ab";
    for (int i = 0; i < 70; ++i) name += e;
    const fs::path dropped = folder / "drop" / name;
    CopyMedia(assetkit::GetMedia().still, dropped / "still.png");
    for (int drop = 0; drop < 2; ++drop)
    {
        am->ImportPaths({dropped});
        Drain();
    }
    ASSERT_EQ(scene->DispersedAssetCollections.Size(), 1u);
    VXAssetCollection* made = scene->DispersedAssetCollections.Items()[0];
    std::string kept = "ab";
    for (int i = 0; i < 62; ++i) kept += e;
    EXPECT_EQ(std::string(made->Name.Text()), kept);
    EXPECT_EQ(made->Children.Size(), 1u);
    EXPECT_EQ(scene->DispersedAssets.Size(), 1u);
}

// The import line's name is cut before a character too: where the cut falls inside a two-byte
// letter the line keeps one byte less, and stays UTF-8.
TEST(AssetImportLog, ANameCutInsideALetterIsCutBeforeIt)
{
    const std::string suffix = " imported";
    std::string name = "x";
    for (int i = 0; i < 300; ++i) name += "\xc3\xa9";
    const std::string text = AssetImportedText(fs::path("/media") / (name + ".mov"), suffix);
    // Quotes and suffix aside, 519 - 9 bytes would end inside the 255th letter.
    EXPECT_EQ(text.size() - 2 - suffix.size(), 519 - suffix.size() - 1);
    EXPECT_EQ(text.substr(text.size() - suffix.size() - 3), "\xc3\xa9\"" + suffix);
}

// File names are bytes: names with letters outside ASCII, and one that is
// not UTF-8 at all (from an older system's disk), are imported, warned about and logged like
// any other, with the option dialogs asked for; none of them ends the program.
TEST_F(AssetImportTest, NamesOutsideAsciiAreImportedAndReported)
{
    const auto& m = assetkit::GetMedia();
    const fs::path drop = folder / "drop" / "F\xc3\xaates";
    CopyMedia(m.still, drop / "F\xc3\xaate.png");
    CopyMedia(m.still, drop / "Gala\xe9.png");
    vxtest::WriteFile(drop / "Pr\xc3\xa9sentation.xyz", "not media");
    vxtest::LogCapture log;
    am->ImportPaths({drop});
    ASSERT_NO_THROW(Drain(false));
    EXPECT_EQ(scene->DispersedAssets.Size(), 2u);
    ASSERT_NE(Collection("F\xc3\xaates"), nullptr);
    EXPECT_TRUE(log.Contains("\"Pr\xc3\xa9sentation.xyz\" - format not supported")) << log.Text();
}


// The folder a waiting option dialog would put its file into, or the model it would reuse,
// can go while the dialog waits for its probe or its answer (an undo of the folder's import,
// a peer's record, "Remove missing"): the dialog then names no folder, and its answer puts the
// file at the top level or makes a new model instead of reaching the removed object.
TEST_F(AssetImportTest, AFolderOrModelRemovedWhileItsDialogWaitsIsNoLongerUsed)
{
    const auto& m = assetkit::GetMedia();
    CopyMedia(m.obj, folder / "in" / "table.obj");
    undo->ClearHistory();
    am->ImportPaths({folder / "in"});
    AssetImportState& state = am->ImportState();
    am->WorkImportQueue(false);
    ASSERT_EQ(state.modelDialogState, ImportDialog_Ask);
    ASSERT_NE(Collection("in"), nullptr);
    ASSERT_TRUE(undo->Undo());  // the folder's import
    ASSERT_EQ(Collection("in"), nullptr);
    EXPECT_EQ(state.request.Collection(), nullptr);
    state.modelDialogState = ImportDialog_SecondAnswer;
    am->StepImportDialogs();
    VAsset* table = AssetNamed("table");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Parent.Value(), nullptr);
    EXPECT_EQ(state.modelDialogState, ImportDialog_Idle);

    // The model to reuse goes: the answer makes a model of its own.
    EXPECT_EQ(am->ImportOrAddVersion(folder / "in" / "table.obj", nullptr, true), nullptr);
    ASSERT_EQ(state.request.ReuseModel(), table);
    scene->DispersedAssets.Items().erase(
        std::find(scene->DispersedAssets.Items().begin(), scene->DispersedAssets.Items().end(), table));
    RemoveObject(table);
    EXPECT_EQ(state.request.ReuseModel(), nullptr);
    state.modelDialogState = ImportDialog_SecondAnswer;
    am->StepImportDialogs();
    VAsset* again = AssetNamed("table");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(IsObjectListed(again));
}

// A dropped folder may hold a link back to itself or to a folder above it (a "current" link
// to "..", a link to "."). Such a folder is entered once: the drop gives one folder per real
// folder and queues each file once, as the repository's scan does, instead of nesting copies
// of the tree into the project until the system refuses to follow the links (or, with two
// such links, for ever).
TEST_F(AssetImportTest, AFolderLinkedBackToItselfOrAboveIsEnteredOnce)
{
    const auto& m = assetkit::GetMedia();
    const fs::path drop = folder / "drop";
    const fs::path shots = drop / "Shots";
    CopyMedia(m.clip, shots / "clip.mp4");
    CopyMedia(m.obj, shots / "tri.obj");
    CopyMedia(m.still, shots / "Stills" / "shot_0000.png");
    CopyMedia(m.still, drop / "Other" / "shot_0000.png");
    fs::create_directory_symlink(".", shots / "here");
    fs::create_directory_symlink("..", shots / "Stills" / "up");
    // A link to a folder outside the dropped tree is a folder like any other.
    fs::create_directory_symlink("../Other", shots / "Elsewhere");
    vxtest::LogCapture log;
    am->ImportPaths({shots});
    AssetImportState& state = am->ImportState();
    EXPECT_EQ(state.batch.modelCount, 1u);
    EXPECT_EQ(state.batch.sequenceCount, 2) << "Stills and Elsewhere, each once";
    VXAssetCollection* top = Collection("Shots");
    ASSERT_NE(top, nullptr);
    ASSERT_NE(Collection("Stills", top), nullptr);
    ASSERT_NE(Collection("Elsewhere", top), nullptr);
    EXPECT_EQ(Collection("here", top), nullptr);
    EXPECT_EQ(scene->DispersedAssetCollections.Size(), 3u);
    EXPECT_EQ(state.pending.size(), 4u) << "clip, model and the two frames, each once";
    EXPECT_TRUE(log.Contains("\"here\" leads back to a folder being imported and is skipped")) << log.Text();
    EXPECT_TRUE(log.Contains("\"up\" leads back to a folder being imported and is skipped")) << log.Text();
}

// An imported file is one undo step, and the undo takes the asset out of every list that
// waits on it: the queued metadata load, the selection, the thumbnails. Ctrl+Z right after a
// drop (before the queue reached the file) leaves nothing that reaches the removed asset.
TEST_F(AssetImportTest, UndoingAnImportTakesTheAssetOffTheLoadQueueAndTheSelection)
{
    const auto& m = assetkit::GetMedia();
    CopyMedia(m.clip, folder / "first.mp4");
    CopyMedia(m.clip, folder / "second.mp4");
    undo->ClearHistory();
    am->ImportPaths({folder / "first.mp4", folder / "second.mp4"});
    Drain();
    VAsset* first = AssetNamed("first");
    VAsset* second = AssetNamed("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(am->assetReloadQueue.Contains(second)) << "the load waits in the queue";
    am->selectedAssets = {first, second};
    ASSERT_TRUE(undo->Undo());  // the second file's import
    ASSERT_FALSE(IsObjectListed(second));
    EXPECT_FALSE(am->assetReloadQueue.Contains(second));
    EXPECT_EQ(am->selectedAssets, std::vector<VAsset*>{first});
    for (int frame = 0; frame < 10; ++frame) RunAssetFrame();
    EXPECT_NE(first->state, AssetState_MetadataQueued);
    EXPECT_EQ(scene->DispersedAssets.Items(), std::vector<VAsset*>{first});
}

// An asset that an undo or a redo makes again is loaded again, as a read project's assets are:
// otherwise it would come back in the list with no media behind it.
TEST_F(AssetImportTest, AnAssetBroughtBackByUndoOrRedoIsLoadedAgain)
{
    const auto& m = assetkit::GetMedia();
    CopyMedia(m.clip, folder / "first.mp4");
    undo->ClearHistory();
    am->ImportPaths({folder / "first.mp4"});
    Drain();
    VAsset* imported = AssetNamed("first");
    ASSERT_NE(imported, nullptr);
    const uint32_t id = imported->VXId();
    am->selectedAssets = {imported};
    am->RemoveSelectedAssets();
    ASSERT_EQ(FindObjectById(id), nullptr);

    struct Step
    {
        const char* what;
        bool (UndoController::*apply)();
    };
    const Step steps[] = {{"the removal undone", &UndoController::Undo},
                          {"the removal redone", &UndoController::Redo},
                          {"the removal undone again", &UndoController::Undo},
                          {"the import undone", &UndoController::Undo},
                          {"the import redone", &UndoController::Redo}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(((*undo).*step.apply)());
        auto* asset = dynamic_cast<VAsset*>(FindObjectById(id));
        if (!asset)
        {
            EXPECT_TRUE(scene->DispersedAssets.Empty());
            continue;
        }
        EXPECT_EQ(scene->DispersedAssets.Items(), std::vector<VAsset*>{asset});
        EXPECT_TRUE(am->assetReloadQueue.Contains(asset));
        RunAssetFrame();
        EXPECT_NE(asset->state, AssetState_Created);
    }
}
