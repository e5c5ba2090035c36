// "Combine": warps any number of OpenCV images, each by the perspective transform onto its own
// placement quad in an output of the chosen resolution, and merges them ("None" layers them
// with image 0 on top, "Sum" adds with saturation, "Max" and "Min" per channel). The quads and
// the operation live in the node's combiner, edited in "Combine CV images". The warping runs
// on a worker thread of the node; only inputs whose image or quad changed are warped again.
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <opencv2/core/mat.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <mutex>
#include <rapidjson/fwd.h>
#include <thread>
#include <vector>

class CVCombiner;
class VCVCombineWindow;
class VCVMatInput;
class VCVMatOutput;
class VXResolutionInput;
using JsonValue = rapidjson::Value;

inline constexpr int kCvCombineNodeType = 150;

// What the node hands its worker and what the worker makes. While `idle` is clear only the
// worker touches the images and copies; while it is set only the main thread does.
struct CombineWorkerState
{
    std::vector<cv::Mat> inputs;  // 3-channel BGR copies of the taken images
    std::vector<bool> inputChanged, transformDirty;
    std::vector<std::array<glm::vec2, 4>> quads;
    std::vector<bool> enabled, flipX, flipY;
    std::vector<cv::Mat> transforms, warped, masks;
    cv::Mat coverage;
    cv::Mat resultPlanes[3], inputPlanes[3];
    cv::Mat output;
    int width = 1920, height = 1080;
    int mode = 0;
    std::vector<int32_t> lastCounter;
    std::vector<const void*> lastData;
    std::atomic<bool> resultReady{false};
    std::atomic<bool> running{false};
    std::atomic<bool> idle{true};
    std::shared_ptr<std::thread> thread;
    std::mutex wakeMutex;
    std::condition_variable wake;
    std::atomic<int> passes{0};  // worker passes run, for tests
};

// One pass over the state on the calling thread: new transforms and warps where marked, then
// the combination into `output`. The worker loop runs it; tests may too.
void RunCombinePass(CombineWorkerState& state);

class VCVCombineNode : public VLayerNode
{
public:
    // Pins "Resolution", Input 0, Input 1 (when the combiner holds no quads yet) and "Output".
    VCVCombineNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VCVCombineWindow> editor,
                   bool startingPins = true);
    ~VCVCombineNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawEditor() override;
    bool IsEditorOpen() override;
    bool ReadInnerObjectJson(const JsonValue& value) override;
    bool ReadInnerObjectRef(const JsonValue& value) override;
    void DrawNodeUi() override;
    void StopWorker() override;
    void OpenEditor() override;
    // {"Setup": {"EditCol", "Labels", "Base": the combiner}}.
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    // "Add input": a new image input with its quad, one undo step.
    void AddImageInput();
    // "Remove input": the last image input and its quad, while more than two remain and the
    // last one is unconnected; one undo step. False when refused.
    bool RemoveImageInput();

    bool IsLive();
    CVCombiner* Combiner() const;
    VXResolutionInput* ResolutionPin() const;
    size_t ImageInputCount() const { return inputs.empty() ? 0 : inputs.size() - 1; }
    VCVMatInput* ImageInput(size_t i) const;
    bool IsWorkerRunning() const { return worker->running.load(); }
    bool IsWorkerIdle() const { return worker->idle.load(); }
    int WorkerPasses() const { return worker->passes.load(); }

    // What the worker's thread runs for one pass; empty for `RunCombinePass`. A thread takes it
    // when it starts.
    std::function<void(CombineWorkerState&)> passRunner;

    std::unique_ptr<VCVCombineWindow> editor;
    VCVMatOutput* output = nullptr;
    bool bypassReset = false;

private:
    glm::ivec2 Resolution() const;
    // A node made under the pending id gets its real one later: its quads follow it, so that
    // undo and redo find the node that adds and removes them.
    void KeepQuadsOwned();
    void HandOver(glm::ivec2 resolution);
    void StartThread();
    // One log line per size whose images no memory holds.
    void LogRefusedSize();

    // Held with the thread: a worker let go inside its pass keeps its record, and the node
    // takes a fresh one.
    std::shared_ptr<CombineWorkerState> worker = std::make_shared<CombineWorkerState>();
    bool startFailureLogged = false;
    bool refusedSizeLogged = false;
};

VLayerNode* MakeCvCombineNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
// A saved node: the combiner under "Data" / "Setup" / "Base" is made with its stored id, the
// window around it reads "Setup", then the node; the caller reads the record into the node.
// Null when a member of that path is missing.
VLayerNode* CreateCvCombineNodeFromJson(uint32_t requestedId, const JsonValue& json, const glm::vec2& position);
