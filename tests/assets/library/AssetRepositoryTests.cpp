#include "AssetUpkeepTestKit.h"
#include "assets/library/AssetRepository.h"
#include "assets/VAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "assets/library/AssetSections.h"
#include "core/util/LogCapture.h"
#include "core/util/PlatformLogBridge.h"
#include "platform/PlatformLog.h"
#include <rapidjson/document.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>

namespace fs = std::filesystem;
using upkeeptest::TestMachine;

class AssetRepositoryTest : public AssetUpkeepTest
{
protected:
    void Copy(const fs::path& from, const fs::path& to)
    {
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }
    // The forwarded records that hold the text.
    int SentRecordsWith(const std::string& text) const
    {
        int n = 0;
        for (const SentClusterMessage& m : cluster.sent)
            if (m.command == 10 && m.payload.find(text) != std::string::npos) ++n;
        return n;
    }
    std::vector<std::string> VersionLabels(VAsset* a) const
    {
        std::vector<std::string> labels;
        for (VXAssetVersion* v : a->Versions) labels.push_back(v->Version.Value());
        return labels;
    }
    VXAssetVersion* VersionLabelled(VAsset* a, const std::string& label) const
    {
        for (VXAssetVersion* v : a->Versions)
            if (v->Version.Value() == label) return v;
        return nullptr;
    }
};

TEST_F(AssetRepositoryTest, ANewFolderAndFileAreMirroredInOnePassAndVersionsFollow)
{
    TestMachine local{"host", MachineRole_Primary, "", "10.0.0.1"};
    TestMachine sameHost{"host-b", MachineRole_Secondary, "host", "10.0.0.1"};
    TestMachine elsewhere{"render", MachineRole_Secondary, "host", "10.0.0.5"};
    MachineEntryList() = {&local, &sameHost, &elsewhere};
    std::vector<std::string> updated;
    GetAssetContentHooks().markAssetUpdate = [&](MachineEntry& m) { updated.push_back(m.MachineName()); };

    Copy(upkeeptest::GetMedia().clip, repository / "Videos" / "Clips" / "clip_v1.mov");
    std::ofstream(repository / "loose.mp4") << "files in the root are not mirrored";
    OpenProjectWithWatcher();
    ASSERT_TRUE(PumpUntil([&] { return RepositoryAssetNamed("clip") != nullptr; }));

    VAsset* clip = RepositoryAssetNamed("clip");
    VXAssetCollection* clips = RepositoryCollectionNamed("Videos/Clips");
    VXAssetCollection* videos = RepositoryCollectionNamed("Videos");
    ASSERT_NE(clips, nullptr);
    ASSERT_NE(videos, nullptr);
    EXPECT_TRUE(clip->Repo);
    EXPECT_EQ(clip->Parent.Value(), clips);
    EXPECT_EQ(clips->Children.Items(), std::vector<VAsset*>{clip});
    EXPECT_EQ(clips->Parent.Value(), videos);
    EXPECT_EQ(clips->DisplayName, "Clips");
    EXPECT_EQ(clips->RepositoryPath, fs::path("Videos/Clips"));
    EXPECT_EQ(videos->Collections.Items(), std::vector<VXAssetCollection*>{clips});
    EXPECT_EQ(sceneRoot->RepositoryAssets.Size(), 1u);
    EXPECT_TRUE(sceneRoot->DispersedAssets.Empty());
    // Every base folder is a collection, in natural order of the names.
    std::vector<std::string> names;
    for (VXAssetCollection* c : sceneRoot->RepositoryAssetCollections) names.push_back(c->Name.Text());
    EXPECT_EQ(names, (std::vector<std::string>{"3DModels", "Audio", "Notch", "Props", "TouchDesigner", "UnrealEngine",
                                               "Videos", "Videos/Clips"}));
    // The collection and the asset reach the peers in one record, which is not undoable here.
    const std::string clipId = "\"VXId\": " + std::to_string(clip->VXId());
    const std::string clipsId = "\"VXId\": " + std::to_string(clips->VXId());
    int together = 0;
    for (const SentClusterMessage& m : cluster.sent)
        if (m.payload.find(clipId) != std::string::npos && m.payload.find(clipsId) != std::string::npos) ++together;
    EXPECT_EQ(together, 1);
    EXPECT_TRUE(undo->History().empty());
    EXPECT_EQ(updated, std::vector<std::string>{"host-b"});

    // A second version beside the first.
    Copy(upkeeptest::GetMedia().clip, repository / "Videos" / "Clips" / "clip_v2.mov");
    ASSERT_TRUE(PumpUntil([&] { return clip->Versions.Size() == 2; }));
    EXPECT_EQ(VersionLabels(clip), (std::vector<std::string>{"v2", "v1"}));
    EXPECT_EQ(sceneRoot->RepositoryAssets.Size(), 1u);

    // Renaming v2 to v3: v2's only file has gone (the asset is marked for the peers), v3 arrives.
    cluster.sent.clear();
    fs::rename(repository / "Videos" / "Clips" / "clip_v2.mov", repository / "Videos" / "Clips" / "clip_v3.mov");
    ASSERT_TRUE(PumpUntil([&] { return VersionLabelled(clip, "v3") != nullptr && SentRecordsWith("\"Event\": 13") > 0; }));
    EXPECT_EQ(sceneRoot->RepositoryAssets.Size(), 1u);
    EXPECT_GE(SentRecordsWith("\"Stage\": 2,\"Event\": 13,\"Data\": {" + clipId), 1);
    FinishLoads();
}

TEST_F(AssetRepositoryTest, VanishedFoldersAndFilesAreMarkedAndComeBack)
{
    const fs::path clipsFolder = repository / "Videos" / "Clips";
    Copy(upkeeptest::GetMedia().clip, clipsFolder / "clip_v1.mov");
    Copy(upkeeptest::GetMedia().clip, clipsFolder / "clip_v1_proxy2.mov");
    Copy(upkeeptest::GetMedia().wav, repository / "Audio" / "Tones" / "tone.wav");
    // The numbered-folder table as the timeline manager keeps it: entered and left by name.
    std::vector<std::pair<std::string, bool>> numbered;
    GetAssetContentHooks().registerNumberedCollection = [&](VXAssetCollection& c, bool enter) {
        numbered.emplace_back(c.Name.Text(), enter);
    };
    auto numberedCalls = [&](const std::string& name, bool enter) {
        return std::count(numbered.begin(), numbered.end(), std::make_pair(name, enter));
    };
    OpenProjectWithWatcher();
    ASSERT_TRUE(PumpUntil([&] { return RepositoryAssetNamed("clip") && RepositoryAssetNamed("tone"); }));
    EXPECT_EQ(numberedCalls("Audio/Tones", true), 1);
    VAsset* clip = RepositoryAssetNamed("clip");
    ASSERT_EQ(clip->Versions.Size(), 1u);
    ASSERT_EQ(clip->Versions.Items()[0]->ProxyList.Size(), 2u);

    // One of two files of a version goes: the file object is dropped and the metadata reread;
    // the peers hear of the dropped file object in the pass's record, and the asset stays
    // unmarked (no vanished-asset event).
    VXProxyFile* dropped = nullptr;
    for (VXProxyFile* f : clip->Versions.Items()[0]->ProxyList)
        if (f->Path.Value().filename() == "clip_v1_proxy2.mov") dropped = f;
    ASSERT_NE(dropped, nullptr);
    const uint32_t droppedId = dropped->VXId();
    cluster.sent.clear();
    fs::remove(clipsFolder / "clip_v1_proxy2.mov");
    ASSERT_TRUE(PumpUntil([&] { return clip->Versions.Items()[0]->ProxyList.Size() == 1; }));
    EXPECT_EQ(clip->Versions.Items()[0]->ProxyList.Items()[0]->Path.Value(), clipsFolder / "clip_v1.mov");
    EXPECT_EQ(FindObjectById(droppedId), nullptr);
    EXPECT_EQ(SentRecordsWith("\"Stage\": 8,\"Event\": 8,\"Data\": {\"VXId\": " + std::to_string(droppedId)), 1);
    EXPECT_EQ(SentRecordsWith("\"Event\": 13"), 0);
    EXPECT_NE(clip->fileFound, 0);

    // The folder goes: its collection is marked missing and leaves the selection; nothing is deleted.
    VXAssetCollection* tones = RepositoryCollectionNamed("Audio/Tones");
    VAsset* tone = RepositoryAssetNamed("tone");
    ASSERT_NE(tones, nullptr);
    am->selectedCollections = {tones};
    am->selectedAssets = {tone};
    fs::remove_all(repository / "Audio" / "Tones");
    ASSERT_TRUE(PumpUntil([&] { return tones->Missing && tone->fileFound == 0; }));
    EXPECT_TRUE(am->selectedCollections.empty());
    EXPECT_TRUE(am->selectedAssets.empty());
    EXPECT_EQ(RepositoryAssetNamed("tone"), tone);
    EXPECT_EQ(numberedCalls("Audio/Tones", false), 1);

    // It comes back: the mark is cleared, the folder takes its numbered slot again and the
    // asset finds its file again.
    Copy(upkeeptest::GetMedia().wav, repository / "Audio" / "Tones" / "tone.wav");
    ASSERT_TRUE(PumpUntil([&] { return !tones->Missing && tone->fileFound != 0; }));
    EXPECT_EQ(numberedCalls("Audio/Tones", true), 2);
    EXPECT_EQ(numberedCalls("Audio/Tones", false), 1);
    EXPECT_EQ(sceneRoot->RepositoryAssets.Size(), 2u);
    FinishLoads();

    // "Remove missing" after the clip's only file has gone deletes the asset.
    fs::remove(clipsFolder / "clip_v1.mov");
    ASSERT_TRUE(PumpUntil([&] { return clip->fileFound == 0; }));
    FinishLoads();
    undo->BeginTransaction("");
    am->RemoveMissingAssets({}, {});
    undo->EndTransaction(true);
    EXPECT_EQ(RepositoryAssetNamed("clip"), nullptr);
    EXPECT_NE(RepositoryAssetNamed("tone"), nullptr);
}

TEST_F(AssetRepositoryTest, SequenceFramesMakeOneAssetAndFilesBeingWrittenWait)
{
    for (const auto& frame : fs::directory_iterator(upkeeptest::GetMedia().sequence))
        Copy(frame.path(), repository / "Videos" / "Shot" / frame.path().filename());
    Copy(upkeeptest::GetMedia().clip, repository / "Videos" / "growing.mp4");
    std::atomic<bool> writing{false};
    // Runs on the watcher's thread between its two reads of a changed file.
    watcher->duringSettle = [&] {
        if (writing) std::ofstream(repository / "Videos" / "growing.mp4", std::ios::app) << "more";
    };
    OpenProjectWithWatcher();
    ASSERT_TRUE(PumpUntil([&] {
        VXAssetCollection* c = RepositoryCollectionNamed("Videos/Shot");
        return c && !c->Children.Empty() && RepositoryAssetNamed("growing");
    }));
    VXAssetCollection* shotFolder = RepositoryCollectionNamed("Videos/Shot");
    ASSERT_EQ(shotFolder->Children.Size(), 1u);
    auto* shot = dynamic_cast<VXGraphicsAsset*>(shotFolder->Children.Items()[0]);
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(shot->IsImageSequence());
    EXPECT_EQ(shot->GetSequenceFormat(), "shot_%04d.png");
    EXPECT_EQ(sceneRoot->RepositoryAssets.Size(), 2u);
    FinishLoads();

    // More frames of the sequence create nothing.
    Copy(upkeeptest::GetMedia().sequence / "shot_0001.png", repository / "Videos" / "Shot" / "shot_0005.png");
    am->SyncAssetRepository();
    EXPECT_EQ(sceneRoot->RepositoryAssets.Size(), 2u);
    EXPECT_EQ(shotFolder->Children.Size(), 1u);

    // A file written over several polls is reported as being written, then reloaded.
    VAsset* growing = RepositoryAssetNamed("growing");
    writing = true;
    std::ofstream(repository / "Videos" / "growing.mp4", std::ios::app) << "start";
    ASSERT_TRUE(PumpUntil([&] { return growing->state == AssetState_Repository; }));
    // The writer stops after one last write: the next poll finds the file settled.
    writing = false;
    std::ofstream(repository / "Videos" / "growing.mp4", std::ios::app) << "end";
    ASSERT_TRUE(PumpUntil([&] { return growing->state != AssetState_Repository; }));
    FinishLoads();
}

TEST_F(AssetRepositoryTest, ResetRemovesEveryAssetAndCollection)
{
    Copy(upkeeptest::GetMedia().clip, repository / "Videos" / "a.mp4");
    Copy(upkeeptest::GetMedia().clip, repository / "Videos" / "001_Intro" / "b.mp4");
    // The numbered-folder table, by name: what the reset leaves in it is what the next project
    // would find there.
    std::map<std::string, int> entered;
    GetAssetContentHooks().registerNumberedCollection = [&](VXAssetCollection& c, bool enter) {
        entered[c.Name.Text()] += enter ? 1 : -1;
    };
    OpenProjectWithWatcher();
    ASSERT_TRUE(PumpUntil([&] { return RepositoryAssetNamed("a") != nullptr && RepositoryAssetNamed("b") != nullptr; }));
    EXPECT_EQ(entered["Videos/001_Intro"], 1);
    VAsset* own = AddProjectAsset(upkeeptest::GetMedia().wav);
    auto* folderObject = CreateObjectWithNewId<VXAssetCollection>();
    sceneRoot->DispersedAssetCollections.Items().push_back(folderObject);
    am->selectedAssets = {own};
    const uint32_t ownId = own->VXId(), folderId = folderObject->VXId();
    int rebuild = 0;
    GetAssetContentHooks().requestTimelineRebuild = [&](int v) { rebuild = v; };
    FinishLoads();
    RemoveAllAssets();
    // Every repository folder has left the table.
    for (const auto& [name, count] : entered) EXPECT_EQ(count, 0) << name;
    EXPECT_TRUE(sceneRoot->DispersedAssets.Empty());
    EXPECT_TRUE(sceneRoot->RepositoryAssets.Empty());
    EXPECT_TRUE(sceneRoot->DispersedAssetCollections.Empty());
    EXPECT_TRUE(sceneRoot->RepositoryAssetCollections.Empty());
    EXPECT_EQ(FindObjectById(ownId), nullptr);
    EXPECT_EQ(FindObjectById(folderId), nullptr);
    EXPECT_TRUE(am->selectedAssets.empty());
    EXPECT_EQ(rebuild, 2);
}

// Closing a project whose media are still being probed does not wait the probes out on the
// main thread: probes held up by their files (a share that stalls; here FIFOs whose writers
// send nothing) are stopped, all of them, and the reset goes on at once.
TEST_F(AssetRepositoryTest, ResetStopsProbesHeldUpByTheirFilesInsteadOfWaitingThemOut)
{
    vxtest::LogCapture log;
    ConnectPlatformLog();  // the launcher's lines reach the log, as at start-up
    std::vector<int> writers;
    std::vector<uint32_t> ids;
    for (const char* name : {"stalled_a.mov", "stalled_b.mov", "stalled.wav"})
    {
        const fs::path fifo = projectFolder / name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << name;
        VAsset* asset = AddProjectAsset(fifo);
        ASSERT_NE(asset, nullptr) << name;
        asset->Load(AssetState_MetadataQueued);
        ASSERT_EQ(asset->state, AssetState_Loading) << name;
        // Opening the writing end waits for ffprobe to open the file; it then waits for data.
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0) << name;
        writers.push_back(writer);
        ids.push_back(asset->VXId());
    }
    RemoveAllAssets();
    for (int writer : writers) ::close(writer);
    vxplatform::SetPlatformLogSink(nullptr);
    EXPECT_FALSE(log.Contains("did not end within")) << log.Text();
    EXPECT_TRUE(sceneRoot->DispersedAssets.Empty());
    for (uint32_t id : ids) EXPECT_EQ(FindObjectById(id), nullptr);
}

TEST_F(AssetRepositoryTest, AMissingRootOnlyAcknowledgesTheWatcher)
{
    OpenProjectWithWatcher();
    fs::remove_all(repository);
    am->SyncAssetRepository();
    EXPECT_TRUE(sceneRoot->RepositoryAssetCollections.Empty());
    EXPECT_TRUE(cluster.sent.empty());
}

// The record that an asset's file has gone names that file, relative to the repository: a peer
// deletes its copy of it, not the asset's current file, which may be another version's.
TEST_F(AssetRepositoryTest, TheVanishedRecordNamesTheFileThatWent)
{
    Copy(upkeeptest::GetMedia().clip, repository / "Videos" / "Clips" / "clip_v1.mov");
    Copy(upkeeptest::GetMedia().clip, repository / "Videos" / "Clips" / "clip_v2.mov");
    OpenProjectWithWatcher();
    ASSERT_TRUE(PumpUntil([&] {
        VAsset* a = RepositoryAssetNamed("clip");
        return a && a->Versions.Size() == 2;
    }));
    VAsset* clip = RepositoryAssetNamed("clip");
    FinishLoads();
    cluster.sent.clear();
    fs::remove(repository / "Videos" / "Clips" / "clip_v1.mov");
    ASSERT_TRUE(PumpUntil([&] { return SentRecordsWith("\"Event\": 13") > 0; }));
    EXPECT_EQ(SentRecordsWith("\"VanishedFile\": \"Videos/Clips/clip_v1.mov\""), 1);
    EXPECT_EQ(SentRecordsWith("\"VanishedFile\": \"Videos/Clips/clip_v2.mov\""), 0) << "the file that stays is not named as gone";
    EXPECT_EQ(RepositoryAssetNamed("clip"), clip);
    FinishLoads();
}

// A folder is its path below the repository, however long: two folders of one parent whose
// paths agree for longer than a folder's name holds (127 bytes) are still two folders, each
// with its own files, rather than one folder taking the other's files.
TEST_F(AssetRepositoryTest, TwoDeepFoldersWhosePathsAgreeBeyondANamesLengthStayApart)
{
    const std::string show(115, 's');
    const fs::path parent = repository / "Videos" / show;
    Copy(upkeeptest::GetMedia().clip, parent / "Take_Wide" / "wide.mp4");
    Copy(upkeeptest::GetMedia().clip, parent / "Take_Tight" / "tight.mp4");
    OpenProjectWithWatcher();
    ASSERT_TRUE(PumpUntil([&] { return RepositoryAssetNamed("wide") && RepositoryAssetNamed("tight"); }));
    VAsset* wide = RepositoryAssetNamed("wide");
    VAsset* tight = RepositoryAssetNamed("tight");
    VXAssetCollection* wideFolder = wide->Parent.Value();
    VXAssetCollection* tightFolder = tight->Parent.Value();
    ASSERT_NE(wideFolder, nullptr);
    ASSERT_NE(tightFolder, nullptr);
    EXPECT_NE(wideFolder, tightFolder) << "one collection took the files of both folders";
    EXPECT_EQ(wideFolder->RepositoryPath, fs::path("Videos") / show / "Take_Wide");
    EXPECT_EQ(tightFolder->RepositoryPath, fs::path("Videos") / show / "Take_Tight");
    EXPECT_EQ(wideFolder->Children.Items(), std::vector<VAsset*>{wide});
    EXPECT_EQ(tightFolder->Children.Items(), std::vector<VAsset*>{tight});

    // The second pass finds each folder again by its own path.
    const size_t folders = sceneRoot->RepositoryAssetCollections.Size();
    am->SyncAssetRepository();
    EXPECT_EQ(sceneRoot->RepositoryAssetCollections.Size(), folders);
    EXPECT_EQ(sceneRoot->RepositoryAssets.Size(), 2u) << "a file was mirrored a second time";
    EXPECT_EQ(wideFolder->Children.Items(), std::vector<VAsset*>{wide});
    EXPECT_EQ(tightFolder->Children.Items(), std::vector<VAsset*>{tight});
    FinishLoads();
}

// A show saved on Windows names its repository folders with backslashes. The folder it names is
// the one on disk: the pass finds the stored collection and fills it, where it took the text for
// one folder name, made a second "Videos/Clips" collection beside it and left the stored one
// empty (with whatever referred to it).
TEST_F(AssetRepositoryTest, AFolderStoredWithBackslashesIsTheFolderOnDisk)
{
    Copy(upkeeptest::GetMedia().clip, repository / "Videos" / "Clips" / "clip_v1.mov");
    rapidjson::Document doc;
    doc.Parse(R"({"RAssets": [
        {"VXId": 900, "VXType": 23, "Type": 256, "Name": "Videos", "Repository": "\\Assets\\Videos", "Collections": [901]},
        {"VXId": 901, "VXType": 23, "Type": 256, "Name": "Videos\\Clips", "Repository": "\\Assets\\Videos\\Clips",
         "Parent": 900}]})");
    ASSERT_FALSE(doc.HasParseError());
    ReadAssetSections(doc);
    OpenProjectWithWatcher();
    ASSERT_TRUE(PumpUntil([&] { return RepositoryAssetNamed("clip") != nullptr; }));

    auto* clips = dynamic_cast<VXAssetCollection*>(FindObjectById(901));
    ASSERT_NE(clips, nullptr);
    EXPECT_EQ(clips->RepositoryPath, fs::path("Videos/Clips"));
    EXPECT_EQ(RepositoryAssetNamed("clip")->Parent.Value(), clips);
    EXPECT_FALSE(clips->Missing);
    int foldersOfClips = 0;
    for (VXAssetCollection* c : sceneRoot->RepositoryAssetCollections)
        if (c->RepositoryPath.generic_string() == "Videos/Clips") ++foldersOfClips;
    EXPECT_EQ(foldersOfClips, 1);
    EXPECT_EQ(sceneRoot->RepositoryAssetCollections.Size(), 8u) << "the six base folders, Videos and its Clips";
    FinishLoads();
}

// A folder stored with a closing separator (as a Windows show writes "\Assets\Videos\", or a
// hand-edited "Videos/Clips/") is the folder the scan finds, not a second collection beside it.
TEST_F(AssetRepositoryTest, AFolderStoredWithAClosingSeparatorIsTheFolderOnDisk)
{
    Copy(upkeeptest::GetMedia().clip, repository / "Videos" / "Clips" / "clip_v1.mov");
    rapidjson::Document doc;
    doc.Parse(R"({"RAssets": [
        {"VXId": 910, "VXType": 23, "Type": 256, "Name": "Videos", "Repository": "\\Assets\\Videos\\", "Collections": [911]},
        {"VXId": 911, "VXType": 23, "Type": 256, "Name": "Videos/Clips", "Repository": "Videos/Clips//",
         "Parent": 910}]})");
    ASSERT_FALSE(doc.HasParseError());
    ReadAssetSections(doc);
    OpenProjectWithWatcher();
    ASSERT_TRUE(PumpUntil([&] { return RepositoryAssetNamed("clip") != nullptr; }));

    auto* videos = dynamic_cast<VXAssetCollection*>(FindObjectById(910));
    auto* clips = dynamic_cast<VXAssetCollection*>(FindObjectById(911));
    ASSERT_NE(videos, nullptr);
    ASSERT_NE(clips, nullptr);
    EXPECT_EQ(RepositoryAssetNamed("clip")->Parent.Value(), clips);
    EXPECT_FALSE(videos->Missing);
    EXPECT_FALSE(clips->Missing);
    std::vector<std::string> names;
    for (VXAssetCollection* c : sceneRoot->RepositoryAssetCollections) names.push_back(c->Name.Text());
    EXPECT_EQ(names, (std::vector<std::string>{"3DModels", "Audio", "Notch", "Props", "TouchDesigner", "UnrealEngine",
                                               "Videos", "Videos/Clips"}));
    FinishLoads();
}

// A folder of the repository that is itself named "Assets" is that folder, not the repository
// it sits in: the stored collections are the ones the scan fills, and a file that comes into
// the inner one later is found there.
TEST_F(AssetRepositoryTest, AFolderNamedAssetsInsideTheRepositoryIsThatFolder)
{
    Copy(upkeeptest::GetMedia().clip, repository / "Videos" / "Assets" / "clip_v1.mov");
    fs::create_directories(repository / "Videos" / "Assets" / "Takes");
    rapidjson::Document doc;
    doc.Parse(R"({"RAssets": [
        {"VXId": 920, "VXType": 23, "Type": 256, "Name": "Videos", "Repository": "\\Assets\\Videos", "Collections": [921]},
        {"VXId": 921, "VXType": 23, "Type": 256, "Name": "Videos/Assets", "Repository": "\\Assets\\Videos\\Assets",
         "Parent": 920, "Collections": [922]},
        {"VXId": 922, "VXType": 23, "Type": 256, "Name": "Videos/Assets/Takes", "Repository": "Videos/Assets/Takes/",
         "Parent": 921}]})");
    ASSERT_FALSE(doc.HasParseError());
    ReadAssetSections(doc);
    OpenProjectWithWatcher();
    ASSERT_TRUE(PumpUntil([&] { return RepositoryAssetNamed("clip") != nullptr; }));

    auto* inner = dynamic_cast<VXAssetCollection*>(FindObjectById(921));
    auto* takes = dynamic_cast<VXAssetCollection*>(FindObjectById(922));
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(takes, nullptr);
    EXPECT_EQ(inner->RepositoryPath, fs::path("Videos/Assets"));
    EXPECT_EQ(RepositoryAssetNamed("clip")->Parent.Value(), inner);
    EXPECT_FALSE(inner->Missing);
    EXPECT_FALSE(takes->Missing);
    std::vector<std::string> names;
    for (VXAssetCollection* c : sceneRoot->RepositoryAssetCollections) names.push_back(c->Name.Text());
    EXPECT_EQ(names, (std::vector<std::string>{"3DModels", "Audio", "Notch", "Props", "TouchDesigner", "UnrealEngine",
                                               "Videos", "Videos/Assets", "Videos/Assets/Takes"}));
    FinishLoads();

    Copy(upkeeptest::GetMedia().clip, repository / "Videos" / "Assets" / "Takes" / "take.mov");
    ASSERT_TRUE(PumpUntil([&] { return RepositoryAssetNamed("take") != nullptr; }));
    EXPECT_EQ(RepositoryAssetNamed("take")->Parent.Value(), takes);
    FinishLoads();
}

// A folder is known by what it is on disk, not by its name: a show's "Act.2" folder that goes
// has its collection marked missing like any other folder, and it comes back the same way.
TEST_F(AssetRepositoryTest, AVanishedFolderWithADotInItsNameIsMarkedMissing)
{
    Copy(upkeeptest::GetMedia().wav, repository / "Audio" / "Act.2" / "tone.wav");
    OpenProjectWithWatcher();
    ASSERT_TRUE(PumpUntil([&] { return RepositoryAssetNamed("tone") != nullptr; }));
    VXAssetCollection* act = RepositoryCollectionNamed("Audio/Act.2");
    ASSERT_NE(act, nullptr);
    VAsset* tone = RepositoryAssetNamed("tone");
    am->selectedCollections = {act};
    FinishLoads();

    fs::remove_all(repository / "Audio" / "Act.2");
    ASSERT_TRUE(PumpUntil([&] { return tone->fileFound == 0; }));
    FinishLoads();
    EXPECT_TRUE(act->Missing) << "the vanished folder's collection was not marked missing";
    EXPECT_TRUE(am->selectedCollections.empty());

    Copy(upkeeptest::GetMedia().wav, repository / "Audio" / "Act.2" / "tone.wav");
    ASSERT_TRUE(PumpUntil([&] { return !act->Missing && tone->fileFound != 0; }));
    FinishLoads();
}

// A file that arrives in a folder with a dot in its name is mirrored into that folder's
// collection like any other.
TEST_F(AssetRepositoryTest, AFileAddedBelowAFolderWithADotInItsNameIsMirrored)
{
    Copy(upkeeptest::GetMedia().wav, repository / "Audio" / "Act.2" / "tone.wav");
    OpenProjectWithWatcher();
    ASSERT_TRUE(PumpUntil([&] { return RepositoryAssetNamed("tone") != nullptr; }));
    VXAssetCollection* act = RepositoryCollectionNamed("Audio/Act.2");
    ASSERT_NE(act, nullptr);
    FinishLoads();

    Copy(upkeeptest::GetMedia().wav, repository / "Audio" / "Act.2" / "chime.wav");
    ASSERT_TRUE(PumpUntil([&] { return RepositoryAssetNamed("chime") != nullptr; }));
    EXPECT_EQ(RepositoryAssetNamed("chime")->Parent.Value(), act);
    FinishLoads();
}

// A repository folder stored without its path is taken for the folder of its name on disk, and
// from then on it is that folder: it keeps the path (saved with it, spared by the delete
// action), and when the folder goes it is marked missing like any other.
TEST_F(AssetRepositoryTest, AFolderStoredWithoutItsPathTakesThePathOfTheFolderItStandsFor)
{
    Copy(upkeeptest::GetMedia().wav, repository / "Audio" / "tone.wav");
    rapidjson::Document doc;
    doc.Parse(R"({"RAssets": [{"VXId": 900, "VXType": 23, "Type": 256, "Name": "Audio"}]})");
    ASSERT_FALSE(doc.HasParseError());
    ReadAssetSections(doc);
    OpenProjectWithWatcher();
    ASSERT_TRUE(PumpUntil([&] { return RepositoryAssetNamed("tone") != nullptr; }));
    auto* audio = dynamic_cast<VXAssetCollection*>(FindObjectById(900));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(RepositoryAssetNamed("tone")->Parent.Value(), audio);
    EXPECT_EQ(audio->RepositoryPath, fs::path("Audio"));
    FinishLoads();

    fs::remove_all(repository / "Audio");
    VAsset* tone = RepositoryAssetNamed("tone");
    ASSERT_TRUE(PumpUntil([&] { return tone->fileFound == 0; }));
    FinishLoads();
    EXPECT_TRUE(audio->Missing) << "the vanished folder's collection was not marked missing";
}
