// What the assets controller keeps while files dropped on the window or picked in the import
// dialog become assets: the queue of pending files (worked off one per frame), the request of
// the image-sequence and 3D-model option dialogs, the settings of the current batch, and the
// indexes that keep the searches for existing assets and folders linear.
#pragma once

#include "assets/library/AssetIndex.h"
#include "assets/library/ImportProbes.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

class VBatchAsset;
class VXAssetCollection;

struct ImportQueueEntry
{
    std::filesystem::path path;
    uint32_t collectionId = kNullObjectRef;  // the folder to receive the asset; null: top level
    uint64_t batchId = 0;  // the drop it came with (0: the batch in hand)
};

// The file that waits for an option dialog (empty path: none). The folder to receive it and
// the model to reuse are held by id, as the queue holds its folders: either can be removed
// while the dialog waits (an undo, a peer's record, "Remove missing"), and is then none.
struct ImportDialogRequest
{
    std::filesystem::path path;
    uint32_t reuseModelId = kNullObjectRef;
    uint32_t collectionId = kNullObjectRef;
    VBatchAsset* ReuseModel() const;
    VXAssetCollection* Collection() const;
    void SetReuseModel(VBatchAsset* model);
    void SetCollection(VXAssetCollection* collection);
    void Clear() { *this = ImportDialogRequest{}; }
};

// The two option dialogs' states. 2 to 5 are the dialog's own progress (probe running,
// probed, probe failed, shown).
enum ImportDialogState : int32_t
{
    ImportDialog_Idle = 0,
    ImportDialog_Ask = 1,
    ImportDialog_FirstAnswer = 6,   // sequence: as an image sequence; model: import and place
    ImportDialog_SecondAnswer = 7,  // sequence: as a single image; model: import only
    ImportDialog_Cancel = 8,
};

struct ImportBatchSettings
{
    uint64_t modelCount = 0;
    float modelScale = 1.0f;
    std::array<float, 4> modelOrientation{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    bool offerApplyToAllModels = false;
    bool applyToAllModels = false;
    int32_t rememberedModelAnswer = 0;
    // The window point the batch was dropped at (when it was), and the stage point under it
    // where "Import & place" puts the models ("Place position [m]").
    std::optional<std::array<float, 2>> dropWindowPoint;
    std::array<float, 3> dropPoint{0.0f, 0.0f, 0.0f};
    int32_t sequenceCount = 0;
    int32_t sequenceNumerator = 30;
    int32_t sequenceDenominator = 1;
    bool customFrameRate = false;
    bool offerApplyToAllSequences = false;
    bool applyToAllSequences = false;
    int32_t rememberedSequenceAnswer = 0;
};

// The progress of a dialog's file between the request and the dialog: 2 the probe runs, 3 it is
// done, 4 it failed (the model could not be loaded), 5 the dialog is shown.
constexpr int32_t ImportDialog_Probing = 2;
constexpr int32_t ImportDialog_Probed = kImportProbeDone;
constexpr int32_t ImportDialog_ProbeFailed = kImportProbeFailed;
constexpr int32_t ImportDialog_Shown = 5;

struct AssetImportState
{
    AssetImportState() = default;
    AssetImportState(const AssetImportState&) = delete;
    AssetImportState& operator=(const AssetImportState&) = delete;
    // A probe still running when the assets controller goes is waited for.
    ~AssetImportState() { JoinProbe(); }
    void JoinProbe()
    {
        if (probeWorker.joinable()) probeWorker.join();
    }

    std::deque<ImportQueueEntry> pending;
    ImportDialogRequest request;
    int32_t sequenceDialogState = ImportDialog_Idle;
    int32_t modelDialogState = ImportDialog_Idle;
    // The settings of the batch whose files are being worked off and asked about. A drop made
    // while files of that batch still wait keeps its own settings in `laterBatches` until its
    // first file comes up, so one drop's answers never reach another drop's files.
    ImportBatchSettings batch;
    uint64_t lastBatchId = 0;
    std::map<uint64_t, ImportBatchSettings> laterBatches;
    // What the probe of the dialog's file found (the frame count, or a model's size in its own
    // units); read only after the worker has ended.
    ImportProbeResult probe;
    std::thread probeWorker;
    // The model dialog's choices, kept from one batch to the next.
    int32_t modelImportUnit = 3;  // Meters
    std::array<float, 3> modelPlaceRotation{0.0f, 0.0f, 0.0f};  // degrees
    // Over the scene root's project asset list and project folder list.
    AssetListIndex assets;
    CollectionListIndex collections;
};

// An image sequence for counting: its folder and its file-name pattern.
struct ImageSequenceKey
{
    std::filesystem::path folder;
    std::string pattern;
};

// Recursive counting of a batch (folders one level at a time, in listing order). The model
// names are the base names of the 3D-model files; the sequences distinct (folder, pattern).
void CollectModelBaseNames(const std::filesystem::path& path, std::vector<std::string>& names);
void CollectImageSequences(const std::filesystem::path& path, std::vector<ImageSequenceKey>& sequences);

// "\"name\"suffix" at info level in "Asset"; a long name is cut so that the line stays within
// 520 characters.
void LogAssetImported(const std::filesystem::path& path, const std::string& suffix);
// The text LogAssetImported logs.
std::string AssetImportedText(const std::filesystem::path& path, const std::string& suffix);

// Ends both option dialogs where they stand (a project reset): the busy message a running or
// just-finished probe put up is taken away, the request and the states go back to idle. The
// probe itself, if still running, is joined by the next probe or by the controller's end.
void EndImportDialogs(AssetImportState& state);

// The step of the option dialogs after "Yes" on an image sequence: the queued frames of the
// same sequence as the dialog's file, and of every further sequence, but the first frame of
// each, leave the queue (a sequence is one asset).
void PruneQueuedSequenceFrames(AssetImportState& state);
