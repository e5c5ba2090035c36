// What the project manager keeps while files dropped on the window or picked in the import
// dialog become assets: the queue of pending files (worked off one per frame), the request of
// the image-sequence and 3D-model option dialogs, the settings of the current batch, and the
// indexes that keep the searches for existing assets and folders linear.
#pragma once

#include "app/project/AssetIndex.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>

class VBatchAsset;
class VXAssetCollection;

struct ImportQueueEntry
{
    std::filesystem::path path;
    uint32_t collectionId = kNullObjectRef;  // the folder to receive the asset; null: top level
};

// The file that waits for an option dialog (empty path: none).
struct ImportDialogRequest
{
    std::filesystem::path path;
    VBatchAsset* reuseModel = nullptr;
    VXAssetCollection* collection = nullptr;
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
    std::array<float, 3> dropPoint{0.0f, 0.0f, 0.0f};
    int32_t sequenceCount = 0;
    int32_t sequenceNumerator = 30;
    int32_t sequenceDenominator = 1;
    bool customFrameRate = false;
    bool offerApplyToAllSequences = false;
    bool applyToAllSequences = false;
    int32_t rememberedSequenceAnswer = 0;
};

struct AssetImportState
{
    std::deque<ImportQueueEntry> pending;
    ImportDialogRequest request;
    int32_t sequenceDialogState = ImportDialog_Idle;
    int32_t modelDialogState = ImportDialog_Idle;
    ImportBatchSettings batch;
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
