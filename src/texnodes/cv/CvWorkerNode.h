// The image-analysis nodes that run their OpenCV work on a thread of their own, so that a slow
// operation never holds up the frame. Each node owns one worker thread and one job record. On
// the main thread, Update takes the worker's newest result into the output pins and hands the
// worker the newest input image and parameters, but only while the worker is idle; frames that
// arrive while it is busy are not processed. Nothing is locked around the images: two atomic
// flags carry their ownership (while `idle` is clear the worker alone touches the record's
// images and parameter copies, while it is set only the main thread does).
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class VCVMatInput;
class VCVMatOutput;
class VXFloatInput;

// Whether the worker nodes can work on the picture: 8-bit with one, three or four channels.
bool IsWorkableImage(const cv::Mat& image);
// 8-bit grey from an image IsWorkableImage takes (one channel shares its pixels); false for
// any other type.
bool MakeGreyImage(const cv::Mat& input, cv::Mat& grey);

// What a node's worker does with one handed image. Runs on the worker thread, except where
// noted; the parameter copies a job holds are written by the main thread only while the worker
// is idle or absent.
class CvWorkerJob
{
public:
    virtual ~CvWorkerJob() = default;
    // Once per thread, before its first job and after its last (stateful OpenCV objects).
    virtual void OnThreadStart(const cv::Mat& input) { (void)input; }
    virtual void OnThreadEnd() {}
    // The picture the operation works on, made from the handed input: 8-bit grey by default
    // (MakeGreyImage). False drops the input without a result.
    virtual bool Prepare(const cv::Mat& input, cv::Mat& work) { return MakeGreyImage(input, work); }
    // The operation on the picture Prepare made.
    virtual void Run(const cv::Mat& grey) = 0;
    // Releases the result images (main thread, worker stopped).
    virtual void ReleaseResults() = 0;
};

// The shared record of one node and its worker.
struct CvWorkerState
{
    cv::Mat input;  // deep copy of the handed image
    cv::Mat work;   // its 8-bit grey version
    std::atomic<bool> resultReady{false};
    std::atomic<bool> running{false};
    std::atomic<bool> idle{false};
    std::shared_ptr<std::thread> thread;
    // The idle worker sleeps on this until it is handed work or stopped.
    std::mutex wakeMutex;
    std::condition_variable wake;
};

// A node's record and job, shared with its worker thread. A worker stopped inside an operation
// that cannot be interrupted (OpenCV runs it to its end, however long the parameters make it)
// keeps them and ends by itself, while the node goes on with a fresh pair: neither a stopped
// layer nor a deleted node waits for it on the main thread.
struct CvWorker
{
    CvWorkerState state;
    std::unique_ptr<CvWorkerJob> job;
};

// Makes a node's job: once at first, and again whenever a busy worker is let go.
using CvJobMaker = std::function<std::unique_ptr<CvWorkerJob>()>;

// Makes a worker thread running the body.
using CvThreadStarter = std::function<std::shared_ptr<std::thread>(std::function<void()>)>;


// A float parameter pin's value (its wire's, else its own), or its default when that is no
// finite number (0 / 0 upstream): a NaN never equals the copy the worker holds, so it would
// count as a change at every hand-over, and the OpenCV objects take it as no setting at all.
float ReadFiniteFloatParameter(const VXFloatInput* pin);

// The output operations the nodes share; counters step 0..255 and wrap.
// A deep copy of the image; the counter advances unless the old and new image are both empty.
void StoreImageClone(VCVMatOutput& output, const cv::Mat& image);
// Releases the image; the counter advances when it was not empty.
void ReleaseOutputImage(VCVMatOutput& output);
// Shares the input's pixels and counter (a pass-through shows no change).
void AssignOutputImage(VCVMatOutput& output, const std::shared_ptr<cv::Mat>& image, int32_t counter);

class VCVWorkerNode : public VLayerNode
{
public:
    ~VCVWorkerNode() override;

    void Update(VLayerNode* loopSource) override;
    // Stops the worker once the node's layer is no longer active.
    void RefreshStatus() override;
    // Joins an idle worker and releases the record's images, or lets a busy one finish on its
    // own with its record and job while the node takes fresh ones; the output pins keep their
    // images either way.
    void StopWorker() override;

    // Whether the node runs this frame: its window belongs to a projector or content area, or
    // its layer is active.
    bool IsLive();
    bool IsWorkerRunning() const { return worker->state.running.load(); }
    bool IsWorkerIdle() const { return worker->state.idle.load(); }
    bool HasWorkerThread() const { return worker->state.thread != nullptr; }
    // How many images were handed to the worker.
    int32_t HandOverCount() const { return handOvers; }

    VCVMatInput* inputPin = nullptr;
    VCVMatOutput* outputPin = nullptr;
    int32_t lastInputCounter = -1;
    const void* lastInputData = nullptr;
    // Recompute although the input did not change (parameters, pass-through, no input).
    bool dirty = false;
    // Empty: a plain std::thread. Replaceable so that a refused thread can be tested.
    CvThreadStarter threadStarter;

protected:
    VCVWorkerNode(uint32_t id, int32_t typeId, const glm::vec2& position, CvJobMaker makeJob);
    // Main thread, worker idle or absent: compares the parameter pins with the job's copies,
    // stores changed values and sets dirty.
    virtual void ReadParameters() = 0;
    // Main thread, worker idle: copies the job's results into the outputs.
    virtual void TakeResult() = 0;
    // The extra outputs of pass-through and of a vanished input.
    virtual void OnPassthrough() {}
    virtual void OnInputGone() {}

    // The current job: after a busy worker was let go, a fresh one (never keep a reference).
    CvWorkerJob& Job() { return *worker->job; }

    // For nodes that hand their work over in their own way (main thread, worker idle or absent).
    // The record's input image, which the worker prepares and works on.
    cv::Mat& RecordInput() { return worker->state.input; }
    // Whether the worker finished a result since the last call; clears the flag.
    bool TakeResultFlag();
    // Gives the record to the worker: it works the record's input next.
    void HandRecordToWorker();
    // Sets `running` and starts the thread; a refused thread leaves `running` clear, logged once.
    void StartThread();

private:
    void HandOver(bool newInput, const std::shared_ptr<cv::Mat>& image, int32_t counter);
    static void WorkerLoop(CvWorker& w);
    std::shared_ptr<CvWorker> FreshWorker() const;

    CvJobMaker makeJob;
    std::shared_ptr<CvWorker> worker;
    int32_t handOvers = 0;
    bool startFailureLogged = false;
};
