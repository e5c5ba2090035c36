// A 3D model file. Loading reads the model on a worker thread into triangle meshes, waiting
// while another program still writes the file.
#pragma once

#include "assets/VAsset.h"
#include "core/util/ModelLoading.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class VBatchAsset : public VAsset
{
public:
    VBatchAsset(uint32_t id, const std::filesystem::path& path);
    ~VBatchAsset() override;

    void UpdateInfoText() override;
    void PollLoad() override;
    bool Load(int kind) override;
    void WriteDataJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue& json) override;

    bool LoadRunning() const { return static_cast<bool>(loadThread); }

    // How long the loader waits for a file that is still being written: attempts, one pause
    // between each.
    static constexpr int kOpenAttempts = 60;
    std::chrono::milliseconds openRetryPause{1000};

    std::atomic<int> loadDone{0};
    std::shared_ptr<std::thread> loadThread;
    ModelLoadResult model;
    float Size = 1.0f;
    float Rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w

private:
    void LoadThreadBody(std::filesystem::path path);
    // Ends a wait for a busy file early: the asset going must not hold the main thread for the
    // rest of the retries.
    void StopLoadWait();
    std::mutex mLoadWaitMutex;
    std::condition_variable mLoadWaitWake;
    bool mLoadWaitStopped = false;
    // The load thread's record, handed to `model` whole once the main thread has joined it:
    // the interface reads `model` at any time.
    ModelLoadResult mLoaded;
    void OnLoadSignal(const std::string& text);
};

// Appends a whole mesh to another, its triangles re-indexed behind the target's vertices.
void AppendTriMesh(const TriMesh& source, TriMesh& target);
