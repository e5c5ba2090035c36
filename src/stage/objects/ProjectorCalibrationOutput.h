// A projector's calibration output: the requests of a camera-based calibration run (black
// output, pattern generation on a worker, showing one pattern, back to normal), the step that
// carries them out each frame and reports back when a pattern is really on the wall, and the
// drawing of a pattern into the projector's output framebuffer.
//
// Modes: 0 normal output; 6 held, the last request done; 7 waiting (for the worker, or for the
// pattern to be presented); 8 draw the pattern now; 9 / 10 / 11 start the gray-code / dot /
// marker-and-gray-code worker. Requests 1 and 2 (start, confirm at once or after the output
// presented the pattern), 3 (end), 4 and 5 (just report) are never kept as modes.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

class VideoOutput;
class VProjector;

class ProjectorCalibrationOutput
{
public:
    explicit ProjectorCalibrationOutput(VProjector& owner);
    // Waits for a worker still running (its work is bounded) before the lists go.
    ~ProjectorCalibrationOutput();
    ProjectorCalibrationOutput(const ProjectorCalibrationOutput&) = delete;
    ProjectorCalibrationOutput& operator=(const ProjectorCalibrationOutput&) = delete;

    // A request arriving while a worker runs (they also come from cluster peers) waits until
    // the worker is joined, so no running thread is dropped and no list is read while filled.
    void SetMode(int32_t request);
    void ShowPattern(int32_t index);
    // Request 10 with the dots' cell size of the run that asks: a run on another machine counts
    // and decodes its pictures by its own cell size. 0: this machine's own.
    void RequestDotPatterns(int32_t dotBoxSize);
    // While the calibration output is on, both output framebuffers become opaque black and stay
    // so until the next pattern is drawn; nothing is reported.
    void Blank();
    // The per-frame step; mode 0 draws the projector's normal picture.
    void Step();
    // The pattern at the pattern index into the projector's output framebuffer; false without
    // a framebuffer or such a pattern.
    bool DrawImageToOutput();

    int32_t Mode() const { return m_mode; }
    int32_t PatternIndex() const { return m_patternIndex; }
    bool ConfirmAtOnce() const { return m_confirmAtOnce; }
    bool WorkerRunning() const { return m_worker != nullptr; }
    size_t DeferredRequests() const { return m_deferred.size(); }
    // Requests held while a worker runs. A calibration run asks for one thing at a time and
    // waits for its report, so more than a few come from no run; those are dropped.
    static constexpr size_t kMaxDeferredRequests = 16;
    uint32_t BoundOutputId() const { return m_boundOutput; }
    // The list, read only while no worker runs.
    const std::vector<cv::Mat>& Patterns() const { return m_patterns; }

    // Starts a worker thread; tests replace it to see a failed start. May throw
    // std::system_error like std::thread's constructor.
    using WorkerStarter = std::function<std::shared_ptr<std::thread>(std::function<void()>)>;
    static WorkerStarter& StartWorker();

private:
    struct Request
    {
        bool pattern = false;  // ShowPattern, else SetMode
        int32_t value = 0;
    };
    void ApplyMode(int32_t request);
    void ApplyShowPattern(int32_t index);
    void ApplyDeferred();
    // Holds a request until the worker is joined, or drops it (one log line a worker) when the
    // held ones are already at their bound.
    void Defer(bool pattern, int32_t value);
    // Mode 6 and the progress report to the running calibration.
    void EnterDone();
    void StartWorkerForMode(int32_t mode);
    void JoinWorker();
    VideoOutput* BoundOutput() const;
    uint64_t BoundOutputCounter() const;
    // The workers' bodies (they touch only the lists and, last, the ready flag).
    void MakeGrayCodePatterns(int width, int height);
    void MakeDotPatterns(int width, int height, int dotBoxSize);
    void MakeMarkerPatterns(int width, int height);
    // A list of another kind (the mode that made it) or of another size than width x height is
    // emptied with the two extra images. Dot patterns are always made anew: their cell size is a
    // setting of the calibration that may have changed since.
    void DropPatternsOfOtherSize(int mode, int width, int height);

    VProjector& m_owner;
    int32_t m_mode = 0;
    int32_t m_patternIndex = 0;
    bool m_confirmAtOnce = false;
    uint32_t m_boundOutput = 0;  // VXId; 0: none
    uint64_t m_savedCounter = 0;
    int32_t m_countdown = 0;
    std::vector<cv::Mat> m_patterns;
    int32_t m_patternsMode = 0;  // the mode whose worker made the list
    cv::Mat m_extra[2];
    std::atomic<bool> m_ready{false};
    // Set by a dot or marker worker that had no generator to use, or by any worker whose
    // maker failed.
    std::atomic<bool> m_unavailable{false};
    int32_t m_workerMode = 0;
    // The cell size the last dot request named (0: none named).
    int32_t m_dotBoxSize = 0;
    std::shared_ptr<std::thread> m_worker;
    std::deque<Request> m_deferred;
    bool m_reportedDrop = false;  // a drop was logged while this worker runs
};
