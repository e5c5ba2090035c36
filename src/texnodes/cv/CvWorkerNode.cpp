#include "texnodes/cv/CvWorkerNode.h"

#include "graph/GraphLinks.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <exception>
#include <string>
#include <system_error>
#include <utility>

bool IsWorkableImage(const cv::Mat& image)
{
    return image.depth() == CV_8U && (image.channels() == 1 || image.channels() == 3 || image.channels() == 4);
}

bool MakeGreyImage(const cv::Mat& input, cv::Mat& grey)
{
    if (!IsWorkableImage(input)) return false;
    switch (input.channels())
    {
    case 4: cv::cvtColor(input, grey, cv::COLOR_BGRA2GRAY); return true;
    case 3: cv::cvtColor(input, grey, cv::COLOR_BGR2GRAY); return true;
    case 1: grey = input; return true;
    default: return false;
    }
}

float ReadFiniteFloatParameter(const VXFloatInput* pin)
{
    if (!pin) return 0.0f;
    const float value = ReadFloatInput(pin);
    return std::isfinite(value) ? value : pin->defaultValue.Value();
}

void StoreImageClone(VCVMatOutput& output, const cv::Mat& image)
{
    const bool advance = !output.image->empty() || !image.empty();
    // A new matrix: whoever still holds the previous one keeps an unchanged picture.
    output.image = std::make_shared<cv::Mat>(image.clone());
    if (advance) output.changeCounter = AdvanceTextureCounter(output.changeCounter);
}

void ReleaseOutputImage(VCVMatOutput& output)
{
    if (output.image->empty()) return;
    output.image = std::make_shared<cv::Mat>();
    output.changeCounter = AdvanceTextureCounter(output.changeCounter);
}

void AssignOutputImage(VCVMatOutput& output, const std::shared_ptr<cv::Mat>& image, int32_t counter)
{
    output.image = image ? image : std::make_shared<cv::Mat>();
    output.changeCounter = counter;
}

VCVWorkerNode::VCVWorkerNode(uint32_t id, int32_t typeId, const glm::vec2& position, CvJobMaker makeJob)
    : VLayerNode(id, typeId, position), makeJob(std::move(makeJob)), worker(FreshWorker())
{
    nodeFlags = NodeFlag_BypassIcon;
}

std::shared_ptr<CvWorker> VCVWorkerNode::FreshWorker() const
{
    auto fresh = std::make_shared<CvWorker>();
    fresh->job = makeJob();
    return fresh;
}

VCVWorkerNode::~VCVWorkerNode() { StopWorker(); }

bool VCVWorkerNode::IsLive()
{
    if (!window) return false;
    LayerState* layer = OwningLayer();
    return !layer || layer->IsActive();
}

void VCVWorkerNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!IsLive() || !inputPin || !outputPin) return;
    int32_t counter = -1;
    const std::shared_ptr<cv::Mat> image = inputPin->GetValue(&counter);
    if (Passthrough.Value())
    {
        AssignOutputImage(*outputPin, image, counter);
        OnPassthrough();
        dirty = true;
        return;
    }
    // A picture the operation cannot take (16-bit, two channels) counts as no input: the
    // outputs empty instead of showing the result of an earlier picture as this one's, and
    // nothing is handed to the worker for it.
    const bool noInput = inputPin->connections.empty() || image->empty() || !IsWorkableImage(*image);
    const bool changed = counter != lastInputCounter || image->data != lastInputData;
    if (noInput)
    {
        dirty = true;
        if (changed)
        {
            ReleaseOutputImage(*outputPin);
            OnInputGone();
            lastInputCounter = counter;
            lastInputData = image->data;
        }
        return;  // a running worker stays: the input may come back next frame
    }
    if (!worker->state.running.load())
    {
        HandOver(changed, image, counter);
        if (!worker->state.running.load()) StartThread();
    }
    else if (worker->state.idle.load())
        HandOver(changed, image, counter);
    // Otherwise the worker is busy: this frame's input is skipped, the outputs keep the last result.
}

void VCVWorkerNode::HandOver(bool newInput, const std::shared_ptr<cv::Mat>& image, int32_t counter)
{
    ReadParameters();
    if (TakeResultFlag()) TakeResult();
    if (!newInput && !dirty) return;
    lastInputCounter = counter;
    lastInputData = image->data;
    image->copyTo(worker->state.input);
    dirty = false;
    HandRecordToWorker();
}

bool VCVWorkerNode::TakeResultFlag()
{
    if (!worker->state.resultReady.load(std::memory_order_acquire)) return false;
    worker->state.resultReady.store(false);
    return true;
}

void VCVWorkerNode::HandRecordToWorker()
{
    ++handOvers;
    {
        std::lock_guard<std::mutex> lock(worker->state.wakeMutex);
        worker->state.idle.exchange(false);
    }
    worker->state.wake.notify_one();
}

void VCVWorkerNode::StartThread()
{
    if (worker->state.running.exchange(true)) return;
    if (worker->state.thread) return;
    try
    {
        // The thread holds the record itself: a worker let go outlives the node.
        std::function<void()> body = [record = worker] { WorkerLoop(*record); };
        if (threadStarter) worker->state.thread = threadStarter(std::move(body));
        else worker->state.thread = std::make_shared<std::thread>(std::move(body));
        if (!worker->state.thread) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    catch (const std::system_error& error)
    {
        // The node idles; a later frame tries again. One line, not one per frame.
        worker->state.running.store(false);
        worker->state.thread.reset();
        if (!startFailureLogged) LogMessage("Could not start the image worker thread: %s", error.what());
        startFailureLogged = true;
    }
}

void VCVWorkerNode::WorkerLoop(CvWorker& w)
{
    CvWorkerState& state = w.state;
    CvWorkerJob* const job = w.job.get();
    // The job's per-thread set-up waits for the first handed image: only then does this thread
    // own the record (a thread started with nothing to do would race the next hand-over).
    bool started = false;
    bool failureSaid = false;
    while (state.running.load())
    {
        {
            std::unique_lock<std::mutex> lock(state.wakeMutex);
            state.wake.wait(lock, [&state] { return !state.idle.load() || !state.running.load(); });
        }
        if (!state.running.load()) break;
        if (!started) job->OnThreadStart(state.input);
        started = true;
        // An exception would end the program on this thread: a picture OpenCV refuses, or one
        // too large for memory, gives no result instead (the outputs keep theirs), said once
        // until an operation succeeds again.
        std::string failure;
        bool done = false;
        try
        {
            if (!state.input.empty() && job->Prepare(state.input, state.work))
            {
                job->Run(state.work);
                done = true;
            }
        }
        catch (const cv::Exception& error)
        {
            failure = error.err;
        }
        catch (const std::exception& error)
        {
            failure = error.what();
        }
        if (done)
        {
            failureSaid = false;
            state.resultReady.store(true, std::memory_order_release);
        }
        else if (!failure.empty() && !failureSaid)
        {
            failureSaid = true;
            ::LogMessage("Node", LogLevel_Warning,
                         "Image operation not computed for this picture (%s); the outputs keep their last pictures",
                         failure.c_str());
        }
        state.idle.exchange(true);
    }
    if (started) job->OnThreadEnd();
}

void VCVWorkerNode::RefreshStatus()
{
    if (!IsLive() && worker->state.running.load()) StopWorker();
}

void VCVWorkerNode::StopWorker()
{
    CvWorkerState& state = worker->state;
    if (!state.running.load()) return;
    bool busy = false;
    {
        std::lock_guard<std::mutex> lock(state.wakeMutex);
        state.running.exchange(false);
        busy = !state.idle.exchange(true);
    }
    state.wake.notify_one();
    if (busy && state.thread && state.thread->joinable())
    {
        // It may be deep in one operation: it ends by itself with its record, and the node
        // starts afresh (the next hand-over recomputes with a new job).
        state.thread->detach();
        worker = FreshWorker();
        dirty = true;
        return;
    }
    if (state.thread)
    {
        if (state.thread->joinable()) state.thread->join();
        state.thread.reset();
    }
    state.input.release();
    state.work.release();
    worker->job->ReleaseResults();
    // The results were just released: a result left flagged would publish empty images at the
    // next start, although the outputs keep their last pictures. The input it was worked from
    // is worked again at the next start, or a still input would keep the result of the
    // picture before it.
    if (state.resultReady.exchange(false)) dirty = true;
}
