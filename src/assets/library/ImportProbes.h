// The bodies of the import worker thread for the import dialogs: counting the frames of an
// image sequence and loading a 3D model to learn its size. Each writes its result and then
// its state (release order); the main thread reads the state each frame (acquire) and the
// result only after the state changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

struct ImportProbeResult
{
    // A model's size (x, y, z) in its own units; for an image sequence the first is the frame count.
    float info[3] = {0.0f, 0.0f, 0.0f};
    // 3 probed, 4 the model could not be loaded (the sequence probe cannot fail).
    std::atomic<int32_t> state{0};
};

constexpr int32_t kImportProbeDone = 3;
constexpr int32_t kImportProbeFailed = 4;

// The frames of the import file's own sequence: the files beside it (folders not counted) whose
// sequence pattern equals its own.
void ProbeImageSequence(const std::filesystem::path& importFile, ImportProbeResult& result);
// Loads the model; on failure the warning "Failed to load 3D model from file ..." (category
// "Asset"). The busy message of the import is popped by the main thread when it sees state 4.
void ProbeModelImport(const std::filesystem::path& importFile, ImportProbeResult& result);
