// Files and folders become assets of the project: folders become asset folders nested like
// the folders, files are queued and worked off one per frame, a file of an existing asset
// becomes a further version of it, and image-sequence frames and 3D models ask their option
// dialog first.
#include "assets/library/AssetImport.h"

#include "assets/AssetFileLocation.h"
#include "assets/AssetHooks.h"
#include "assets/AssetKinds.h"
#include "assets/VBatchAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "assets/library/AssetContentHooks.h"
#include "assets/library/AssetCreation.h"
#include "assets/library/AssetLists.h"
#include "assets/library/AssetManager.h"
#include "assets/library/AssetReload.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/FileNameMarkers.h"
#include "core/util/LogMessage.h"
#include "core/util/ProjectFileProbe.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"

#include <algorithm>
#include <unordered_set>

namespace fs = std::filesystem;

// The folders being walked, from the dropped one down, as the system resolves them. A folder
// reached again through a link to itself or to one above it is not entered a second time:
// each real folder is walked once per path down, however the links lead back.
class FolderChain
{
public:
    // True when the folder may be walked; it then stays on the chain until Leave.
    bool Enter(const fs::path& folder)
    {
        std::error_code ec;
        fs::path resolved = fs::canonical(folder, ec);
        if (ec) resolved = folder.lexically_normal();
        if (std::find(mChain.begin(), mChain.end(), resolved) != mChain.end()) return false;
        mChain.push_back(std::move(resolved));
        return true;
    }
    void Leave()
    {
        if (!mChain.empty()) mChain.pop_back();
    }

private:
    std::vector<fs::path> mChain;
};

namespace
{
constexpr size_t kImportLogLimit = 520;

std::string FileNameText(const fs::path& path) { return PathToUtf8(path.filename()); }

// File-system questions about dropped paths never throw: a path whose status cannot be read
// counts as absent, a folder that cannot be listed (or stops listing) is logged and gives what
// was read.
bool IsRegularFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool IsFolder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::vector<fs::path> ListFolder(const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
    {
        LogMessage("Filesystem", LogLevel_Error, "Failed to list folder \"%s\". Error message: \"%s\".",
                   PathToUtf8(folder).c_str(), ec.message().c_str());
        return entries;
    }
    for (fs::directory_iterator end; it != end; it.increment(ec))
    {
        entries.push_back(it->path());
        if (ec) break;
    }
    if (ec)
        LogMessage("Filesystem", LogLevel_Error, "Failed to list folder \"%s\". Error message: \"%s\".",
                   PathToUtf8(folder).c_str(), ec.message().c_str());
    return entries;
}

bool HasProjectExtension(const fs::path& path) { return path.extension() == kProjectExtension; }


void LogFolderLoop(const fs::path& folder)
{
    LogMessage("Asset", LogLevel_Warning, "\"%s\" leads back to a folder being imported and is skipped",
               PathToUtf8(folder.filename()).c_str());
}

struct SequenceKeyHash
{
    size_t operator()(const std::string& s) const { return std::hash<std::string>()(s); }
};

std::string SequenceKeyText(const ImageSequenceKey& key) { return key.folder.string() + '\n' + key.pattern; }

void CollectSequences(const fs::path& path, std::vector<ImageSequenceKey>& sequences,
                      std::unordered_set<std::string, SequenceKeyHash>& seen, FolderChain& chain)
{
    if (IsRegularFile(path))
    {
        std::string pattern;
        if (AssetKindFromPath(path) != AssetKind_Image || !MakeImageSequencePattern(path, pattern)) return;
        ImageSequenceKey key{path.parent_path(), pattern};
        if (seen.insert(SequenceKeyText(key)).second) sequences.push_back(std::move(key));
        return;
    }
    if (!IsFolder(path) || !chain.Enter(path)) return;
    for (const fs::path& entry : ListFolder(path)) CollectSequences(entry, sequences, seen, chain);
    chain.Leave();
}

void CollectModelBaseNamesBelow(const fs::path& path, std::vector<std::string>& names, FolderChain& chain)
{
    if (IsRegularFile(path))
    {
        if (AssetKindFromPath(path) == AssetKind_Batch) names.push_back(ParseVersionAndProxy(path).baseName);
        return;
    }
    if (!IsFolder(path) || !chain.Enter(path)) return;
    for (const fs::path& entry : ListFolder(path)) CollectModelBaseNamesBelow(entry, names, chain);
    chain.Leave();
}

// The folder's name below its parent: the parent's path and the separator are cut off (a
// root's path already ends in its separator).
std::string FolderCollectionName(const fs::path& folder)
{
    fs::path trimmed = folder;
    if (!trimmed.has_filename() && trimmed.has_parent_path() && trimmed != trimmed.root_path())
        trimmed = trimmed.parent_path();  // "a/b/" names b
    std::string full = trimmed.native();
    std::string parent = trimmed.parent_path().native();
    if (parent.empty() || full.size() <= parent.size()) return PathToUtf8(trimmed.filename());
    size_t cut = parent.size();
    if (parent.back() != '/') ++cut;
    return full.substr(std::min(cut, full.size()));
}

VXAssetCollection* CollectionById(uint32_t id)
{
    return id == kNullObjectRef ? nullptr : dynamic_cast<VXAssetCollection*>(FindObjectById(id));
}

uint32_t IdOf(const VXObject* object) { return object ? object->VXId() : kNullObjectRef; }

// An undo transaction around one step, unless the caller already opened one.
class StepTransaction
{
public:
    StepTransaction()
    {
        mUndo = GetUndoController();
        if (mUndo && !InTransaction())
        {
            mUndo->BeginTransaction("");
            mOpened = true;
        }
    }
    ~StepTransaction()
    {
        if (mOpened) mUndo->EndTransaction(true);
    }
    UndoController* Undo() const { return mUndo && InTransaction() ? mUndo : nullptr; }

private:
    UndoController* mUndo = nullptr;
    bool mOpened = false;
};

// A new asset joins the project's assets and its folder as one undo step.
void AddImportedAsset(VAsset* asset, VXAssetCollection* collection)
{
    StepTransaction step;
    if (UndoController* undo = step.Undo()) undo->RecordObjectCreated(*asset);
    if (AssetLists* root = GetAssetLists()) root->DispersedAssets.PushBack(asset);
    if (collection)
    {
        asset->Parent.Set(collection);
        AddToCollectionSorted(asset, collection);
        collection->UpdateLabel();
    }
}

// What every freshly made asset goes through before it is registered.
void PrepareNewAsset(VAsset* asset)
{
    if (const auto& notify = GetAssetHooks().notify) notify(LogLevel_Info, "Importing assets ...");
    // Selects the current version, rebuilds the file information and resolves the file;
    // found: the info text follows, not found: the media are let go.
    asset->RefreshPresence();
}
}

VBatchAsset* ImportDialogRequest::ReuseModel() const
{
    return reuseModelId == kNullObjectRef ? nullptr : dynamic_cast<VBatchAsset*>(FindObjectById(reuseModelId));
}

VXAssetCollection* ImportDialogRequest::Collection() const { return CollectionById(collectionId); }
void ImportDialogRequest::SetReuseModel(VBatchAsset* model) { reuseModelId = IdOf(model); }
void ImportDialogRequest::SetCollection(VXAssetCollection* collection) { collectionId = IdOf(collection); }

// ---- counting --------------------------------------------------------------------------------

void CollectModelBaseNames(const fs::path& path, std::vector<std::string>& names)
{
    FolderChain chain;
    CollectModelBaseNamesBelow(path, names, chain);
}

void CollectImageSequences(const fs::path& path, std::vector<ImageSequenceKey>& sequences)
{
    std::unordered_set<std::string, SequenceKeyHash> seen;
    for (const ImageSequenceKey& key : sequences) seen.insert(SequenceKeyText(key));
    FolderChain chain;
    CollectSequences(path, sequences, seen, chain);
}

// ---- log line --------------------------------------------------------------------------------

std::string AssetImportedText(const fs::path& path, const std::string& suffix)
{
    std::string name = FileNameText(path);
    if (name.size() + suffix.size() > kImportLogLimit)
        name = CutTextAtCharacter(name, suffix.size() < kImportLogLimit - 1 ? kImportLogLimit - 1 - suffix.size() : 0);
    return "\"" + name + "\"" + suffix;
}

void LogAssetImported(const fs::path& path, const std::string& suffix)
{
    LogMessage("Asset", LogLevel_Info, "%s", AssetImportedText(path, suffix).c_str());
}

// ---- entry ---------------------------------------------------------------------------------

void AssetManager::ImportPaths(const std::vector<fs::path>& input, const std::array<float, 2>* dropPoint)
{
    std::vector<fs::path> paths;
    std::vector<fs::path> templates;
    for (const fs::path& path : input)
    {
        if (IsRegularFile(path) && path.extension() == ".lay") templates.push_back(path);
        else paths.push_back(path);
    }
    if (!templates.empty())
        if (const auto& copy = GetAssetHooks().copyLayerTemplates) copy(templates);

    // A drop of templates only imports nothing and leaves the batch in hand alone.
    if (paths.empty()) return;

    AssetImportState& state = *mImport;
    ImportBatchSettings batch;
    std::vector<std::string> models;
    std::vector<ImageSequenceKey> sequences;
    for (const fs::path& path : paths) CollectModelBaseNames(path, models);
    std::sort(models.begin(), models.end());
    models.erase(std::unique(models.begin(), models.end()), models.end());
    for (const fs::path& path : paths) CollectImageSequences(path, sequences);
    batch.modelCount = models.size();
    batch.sequenceCount = static_cast<int32_t>(sequences.size());
    // "Import & place" puts the batch's models at the stage point under the drop; a batch that
    // was not dropped (or a program without a stage viewport) places them at the origin.
    if (dropPoint)
    {
        batch.dropWindowPoint = *dropPoint;
        if (const auto& stagePoint = GetAssetContentHooks().stageDropPoint)
            batch.dropPoint = stagePoint((*dropPoint)[0], (*dropPoint)[1]);
    }
    batch.offerApplyToAllModels = batch.modelCount >= 2;
    batch.offerApplyToAllSequences = batch.sequenceCount >= 2;

    // While a question of the batch in hand waits, or files of it are still queued, the new
    // batch waits beside it and takes over when its first file comes up.
    const uint64_t id = ++state.lastBatchId;
    const bool inHandBusy = !state.request.path.empty() || !state.pending.empty();
    if (inHandBusy) state.laterBatches[id] = batch;
    else
    {
        state.batch = batch;
        state.laterBatches.clear();
    }
    const size_t firstNew = state.pending.size();
    if (paths.size() == 1 && IsRegularFile(paths.front()) && HasProjectExtension(paths.front()))
    {
        state.pending.push_back({paths.front(), kNullObjectRef, id});
        return;
    }
    FolderChain chain;
    for (const fs::path& path : paths) ImportPathIntoCollection(path, nullptr, chain);
    for (size_t i = firstNew; i < state.pending.size(); ++i) state.pending[i].batchId = id;
    if (inHandBusy && state.pending.size() == firstNew) state.laterBatches.erase(id);
    if (AssetLists* root = GetAssetLists())
        for (VXAssetCollection* collection : root->DispersedAssetCollections) collection->UpdateLabel();
}

void AssetManager::ImportPathIntoCollection(const fs::path& path, VXAssetCollection* parent, FolderChain& chain)
{
    const bool folder = IsFolder(path);
    if (!folder)
    {
        if (IsRegularFile(path) && HasProjectExtension(path)) return;
        mImport->pending.push_back({path, parent ? parent->VXId() : kNullObjectRef});
        return;
    }
    AssetLists* root = GetAssetLists();
    if (!root) return;
    if (!chain.Enter(path))
    {
        LogFolderLoop(path);
        return;
    }
    // Looked up in the form the folder keeps its name in, so a long name finds its folder again.
    const std::string name = AssetCollectionName(FolderCollectionName(path));
    VXAssetCollection* collection = mImport->collections.Find(root->DispersedAssetCollections, name, parent);
    if (!collection)
    {
        collection = NewAssetCollection(name);
        UndoController* undo = GetUndoController();
        if (undo) undo->BeginTransaction("");
        if (undo) undo->RecordObjectCreated(*collection);
        if (parent)
        {
            collection->Parent.Set(parent);
            AddChildCollectionSorted(collection, parent);
            parent->UpdateLabel();
        }
        root->DispersedAssetCollections.PushBack(collection);
        if (undo) undo->EndTransaction(true);
    }
    for (const fs::path& entry : ListFolder(path)) ImportPathIntoCollection(entry, collection, chain);
    chain.Leave();
}

// ---- one file ------------------------------------------------------------------------------

VAsset* AssetManager::ImportOrAddVersion(const fs::path& path, VXAssetCollection* collection, bool ask)
{
    fs::path resolved = path;
    if (ResolveAssetPath(nullptr, resolved) == 0)
    {
        LogMessage("Asset", LogLevel_Warning, "\"%s\" not found", FileNameText(path).c_str());
        return nullptr;
    }
    int kind = AssetKindFromPath(path);
    if (kind == AssetKind_Unknown)
    {
        LogMessage("Asset", LogLevel_Warning, "\"%s\" - format not supported", FileNameText(path).c_str());
        return nullptr;
    }
    kind = AssetSearchKind(kind);

    AssetLists* root = GetAssetLists();
    VAsset* candidate = nullptr;
    if (root)
    {
        candidate = mImport->assets.FindByPath(root->DispersedAssets, kind, path);
        if (!candidate)
            candidate = mImport->assets.FindByBaseName(root->DispersedAssets, kind, ParseVersionAndProxy(path).baseName);
    }

    AssetImportState& state = *mImport;
    auto askModel = [&](VBatchAsset* reuse) {
        state.request.path = path;
        state.request.SetReuseModel(reuse);
        state.request.SetCollection(collection);
        state.modelDialogState = state.batch.applyToAllModels ? state.batch.rememberedModelAnswer : ImportDialog_Ask;
    };

    if (!candidate)
    {
        std::string pattern;
        if (!ask) return ImportFile(path, collection);
        if (kind == AssetKind_Video && MakeImageSequencePattern(path, pattern))
        {
            state.request.path = path;
            state.request.SetReuseModel(nullptr);
            state.request.SetCollection(collection);
            state.sequenceDialogState =
                state.batch.applyToAllSequences ? state.batch.rememberedSequenceAnswer : ImportDialog_Ask;
            return nullptr;
        }
        if (kind == AssetKind_Batch)
        {
            askModel(nullptr);
            return nullptr;
        }
        return ImportFile(path, collection);
    }

    bool changed = false;
    {
        StepTransaction step;
        changed = candidate->AddFile(path);
    }
    if (auto* model = dynamic_cast<VBatchAsset*>(candidate); model && !changed && ask) askModel(model);
    return nullptr;
}

VAsset* AssetManager::ImportFile(const fs::path& path, VXAssetCollection* collection)
{
    VAsset* asset = CreateAssetForFile(path, false);
    if (!asset)
    {
        LogMessage("Asset", LogLevel_Warning, "\"%s\" could not be added", FileNameText(path).c_str());
        return nullptr;
    }
    AddImportedAsset(asset, collection);
    return asset;
}

VAsset* AssetManager::CreateAssetForFile(const fs::path& path, bool detectSequences)
{
    const int kind = AssetKindFromPath(path);
    VAsset* asset = nullptr;
    switch (kind)
    {
    case AssetKind_Unknown:
        LogMessage("Asset", LogLevel_Warning, "\"%s\" - format not supported", FileNameText(path).c_str());
        return nullptr;
    case AssetKind_Image:
    case AssetKind_Video:
    case AssetKind_Script:
    case AssetKind_PointCloud:
    {
        std::string pattern;
        if (detectSequences && MakeImageSequencePattern(path, pattern))
        {
            const auto& rate = GetAssetHooks().projectFrameRate;
            const std::pair<int, int> fps = rate ? rate() : std::make_pair(30, 1);
            asset = NewImageSequenceAsset(path, fps.first, fps.second);
        }
        if (!asset) asset = NewGraphicsAsset(path);
        break;
    }
    case AssetKind_Batch: asset = NewBatchAsset(path); break;
    default: asset = NewAssetOfKind(kind, path); break;
    }
    if (!asset) return nullptr;
    PrepareNewAsset(asset);
    return asset;
}

// ---- per frame -------------------------------------------------------------------------------

namespace
{
// The first file of a later drop brings its batch settings into hand; the batches before it
// have no files left (the queue is worked off in drop order) and go.
void TakeUpBatchOf(AssetImportState& state, const ImportQueueEntry& entry)
{
    auto found = state.laterBatches.find(entry.batchId);
    if (found == state.laterBatches.end()) return;
    state.batch = found->second;
    state.laterBatches.erase(state.laterBatches.begin(), std::next(found));
}
}

void AssetManager::WorkImportQueue(bool shiftHeld)
{
    AssetImportState& state = *mImport;
    if (!state.request.path.empty() || state.pending.empty()) return;
    ImportQueueEntry entry = std::move(state.pending.front());
    state.pending.pop_front();
    TakeUpBatchOf(state, entry);
    if (HasProjectExtension(entry.path))
    {
        if (const auto& open = GetAssetHooks().openProjectFile) open(entry.path);
        return;
    }
    VAsset* asset = ImportOrAddVersion(entry.path, CollectionById(entry.collectionId), !shiftHeld);
    if (asset && AssetProjectSetting("GetDataAutomatically")) QueueAssetReload(this, asset, 0);
}

// ---- the option dialogs' answers ---------------------------------------------------------------

namespace
{
bool GetDataAutomatically() { return AssetProjectSetting("GetDataAutomatically"); }

void PushBusy(const std::string& text)
{
    if (const auto& push = GetAssetHooks().pushBusyMessage) push(text);
}

void PopBusy()
{
    if (const auto& pop = GetAssetHooks().popBusyMessage) pop();
}

// The probe of the dialog's file runs on the import worker; the busy message stands meanwhile.
void StartImportProbe(AssetImportState& state, int32_t& dialogState, bool model)
{
    PushBusy("Extracting info for " + FileNameText(state.request.path));
    dialogState = ImportDialog_Probing;
    state.JoinProbe();
    state.probe.state.store(0, std::memory_order_relaxed);
    for (float& value : state.probe.info) value = 0.0f;
    ImportProbeResult* result = &state.probe;
    fs::path file = state.request.path;
    state.probeWorker = std::thread([result, file, model] {
        if (model) ProbeModelImport(file, *result);
        else ProbeImageSequence(file, *result);
    });
}

// States 1 to 4, common to both dialogs. True when the state was one of them.
bool StepImportProbe(AssetImportState& state, int32_t& dialogState, bool model)
{
    switch (dialogState)
    {
    case ImportDialog_Ask: StartImportProbe(state, dialogState, model); return true;
    case ImportDialog_Probing:
    {
        const int32_t outcome = state.probe.state.load(std::memory_order_acquire);
        if (outcome == kImportProbeDone || outcome == kImportProbeFailed) dialogState = outcome;
        return true;
    }
    case ImportDialog_Probed:
        PopBusy();
        state.JoinProbe();
        dialogState = ImportDialog_Shown;
        return true;
    case ImportDialog_ProbeFailed:
        PopBusy();
        state.JoinProbe();
        dialogState = ImportDialog_Cancel;
        return true;
    default: return false;
    }
}

// The end of an answer that made an asset: the log line, the load, the dialog's job cleared.
void FinishImportedAsset(VAsset* asset, const fs::path& path)
{
    if (!asset) return;
    LogAssetImported(path, " imported");
    if (GetDataAutomatically()) QueueAssetReload(asset, AssetState_MetadataQueued);
}

bool SequenceFolderTaken(const fs::path& file)
{
    AssetLists* root = GetAssetLists();
    if (!root) return false;
    const fs::path folder = file.parent_path();
    for (VAsset* asset : root->DispersedAssets)
        if (asset && asset->IsImageSequence() && asset->GetPath().parent_path() == folder) return true;
    return false;
}
}

void AssetManager::StepImportDialogs()
{
    AssetImportState& state = *mImport;
    ImportBatchSettings& batch = state.batch;

    int32_t& sequence = state.sequenceDialogState;
    if (!StepImportProbe(state, sequence, false))
    {
        const fs::path path = state.request.path;
        VXAssetCollection* collection = state.request.Collection();
        if (sequence == ImportDialog_FirstAnswer)
        {
            // Two sequences in one folder could not be told apart.
            if (SequenceFolderTaken(path))
                LogMessage("Asset", LogLevel_Warning, "Image sequence does not have a unique parent path.");
            else
            {
                VXGraphicsAsset* asset = NewImageSequenceAsset(path, batch.sequenceNumerator, batch.sequenceDenominator);
                if (asset)
                {
                    asset->Custom.SetSilently(batch.customFrameRate);
                    PrepareNewAsset(asset);
                    AddImportedAsset(asset, collection);
                    FinishImportedAsset(asset, path);
                }
            }
        }
        else if (sequence == ImportDialog_SecondAnswer)
            FinishImportedAsset(ImportFile(path, collection), path);
        else if (sequence == ImportDialog_Cancel)
        {
            if (const auto& clear = GetAssetContentHooks().clearBatchesAwaitingModel) clear();
            state.pending.clear();
            state.laterBatches.clear();
        }
        if (sequence == ImportDialog_FirstAnswer || sequence == ImportDialog_SecondAnswer ||
            sequence == ImportDialog_Cancel)
        {
            state.request.Clear();
            sequence = ImportDialog_Idle;
        }
    }

    int32_t& model = state.modelDialogState;
    if (StepImportProbe(state, model, true)) return;
    if (model == ImportDialog_FirstAnswer || model == ImportDialog_SecondAnswer)
    {
        const fs::path path = state.request.path;
        VBatchAsset* asset = state.request.ReuseModel();
        const bool reused = asset != nullptr;
        if (!asset)
        {
            asset = NewBatchAsset(path);
            if (asset) PrepareNewAsset(asset);
        }
        if (asset)
        {
            asset->Size = batch.modelScale;
            for (int i = 0; i < 4; ++i) asset->Rotation[i] = batch.modelOrientation[i];
            if (reused) LogAssetImported(path, " imported (reused)");
            else
            {
                AddImportedAsset(asset, state.request.Collection());
                FinishImportedAsset(asset, path);
            }
            // The stage objects of "Import & place" at the drop point, in full-HD content size.
            const auto& place = GetAssetContentHooks().createModelObjectsForAsset;
            if (model == ImportDialog_FirstAnswer && place)
            {
                StepTransaction step;
                place(*asset, batch.dropPoint, 1920, 1080);
            }
        }
        else
            LogMessage("Asset", LogLevel_Warning, "\"%s\" could not be added", FileNameText(path).c_str());
    }
    else if (model == ImportDialog_Cancel)
    {
        if (const auto& clear = GetAssetContentHooks().clearBatchesAwaitingModel) clear();
        std::erase_if(state.pending,
                      [](const ImportQueueEntry& entry) { return AssetKindFromPath(entry.path) == AssetKind_Batch; });
    }
    else
        return;
    state.request.Clear();
    model = ImportDialog_Idle;
}

void EndImportDialogs(AssetImportState& state)
{
    auto holdsBusyMessage = [](int32_t dialogState) {
        return dialogState == ImportDialog_Probing || dialogState == ImportDialog_Probed ||
               dialogState == ImportDialog_ProbeFailed;
    };
    // One dialog at a time waits for a probe: one message at most.
    if (holdsBusyMessage(state.sequenceDialogState) || holdsBusyMessage(state.modelDialogState)) PopBusy();
    state.request.Clear();
    state.sequenceDialogState = ImportDialog_Idle;
    state.modelDialogState = ImportDialog_Idle;
}

void PruneQueuedSequenceFrames(AssetImportState& state)
{
    std::unordered_set<std::string, SequenceKeyHash> known;
    std::string pattern;
    if (MakeImageSequencePattern(state.request.path, pattern))
        known.insert(SequenceKeyText({state.request.path.parent_path(), pattern}));
    std::erase_if(state.pending, [&](const ImportQueueEntry& entry) {
        std::string queued;
        if (AssetKindFromPath(entry.path) != AssetKind_Image || !MakeImageSequencePattern(entry.path, queued))
            return false;
        // A first frame of a further sequence stays and makes the sequence known.
        return !known.insert(SequenceKeyText({entry.path.parent_path(), queued})).second;
    });
}
