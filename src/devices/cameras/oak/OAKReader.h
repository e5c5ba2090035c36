// The OAK camera client: drives one OAK stereo camera through the DepthAI library, or a
// simulator of moving grey discs when no camera is at hand, on a worker thread of its own, and
// hands finished 8-bit images to its owner, the OAK camera device.
//
// Threads: the owner (main thread) writes the settings before Start, the mask settings at any
// time (SetMask, under a lock), requests frames and takes the finished image (TakeImage, under
// the lock the worker publishes it with). The worker's reports (start, failures) are queued;
// the owner drains them on its own thread (TakeReports), so nothing of the object model is
// touched by the worker.
#pragma once

#include "devices/cameras/CVDevice.h"

#include <glm/vec2.hpp>
#include <opencv2/core/mat.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// One row of an option table: the value handed to the library and the label shown.
struct OakOption
{
    int32_t value;
    const char* label;
};
const std::vector<OakOption>& OakColorResolutions();
const std::vector<OakOption>& OakMonoResolutions();
const std::vector<OakOption>& OakColorOrders();
const std::vector<OakOption>& OakStereoPresets();
const std::vector<OakOption>& OakMedianFilters();
const std::vector<OakOption>& OakColorMaps();  // value = OpenCV colour-map id 0..21
// The option's value, or the first row's for a row out of range.
int32_t OakOptionValue(const std::vector<OakOption>& table, int row);
// "640 x 400" → 640, 400; false when the label does not hold two numbers.
bool ParseOakResolution(const char* label, int& width, int& height);

// The reports the worker queues (the owner's codes).
enum OakReportCode : int
{
    OakReport_Status = 0,      // "RGB started.", "DEPTH started.", "Simulator started."
    OakReport_OpenFailed = 8,  // the camera could not be opened
    OakReport_StreamFailed = 16,  // pipeline, calibration or stream failure, "Stream interrupted."
};

struct SimulatedEntity
{
    float x = 320.0f, y = 200.0f;
    int radius = 30;
    int range = 128;
    float velocityX = 0.0f, velocityY = 0.0f;
    bool steadyPosition = false;
    bool steadyRadius = true;
    bool steadyRange = true;
};

// Draws the entity's filled disc of its grey into the 8-bit picture, clipped to it. Any
// position and radius the panel can hold draw at the cost of the picture's rows, never of the
// disc's size; a position that is not a number draws nothing.
void DrawSimulatedDisc(cv::Mat& picture, const SimulatedEntity& e);

// What the depth stream makes of one raw disparity frame (CV_8U or CV_16U raw units): pixels
// outside [dispAtMaxRange, dispAtMinRange] (raw units) become 0, the rest is stretched to
// 0..255, grey or colour-mapped (colorMap -1: grey), as 3-channel BGR.
cv::Mat ShapeDisparity(const cv::Mat& raw, float dispAtMinRange, float dispAtMaxRange, int colorMap);
// The disparity in pixels of a distance in millimetres; 0 for a distance of 0 or less.
float DisparityAtRange(float focalPx, float baselineCm, int rangeMm);
// The depth in cm of a disparity in pixels; 0 where there is none (disparity 0).
float DepthCmOfDisparity(float focalPx, float baselineCm, float disparity);

class OAKReader
{
public:
    static constexpr int kNoFrameSeen = 1024;
    static constexpr int kStreamTimeoutMs = 3000;

    OAKReader();
    ~OAKReader();
    OAKReader(const OAKReader&) = delete;
    OAKReader& operator=(const OAKReader&) = delete;

    // Looks the camera up and starts the colour or depth worker; false when no camera with that
    // MXID is attached (status stays -1).
    bool Start(const std::string& mxId);
    // Starts the simulator worker with one entity.
    void StartSimulator();
    // Clears the entities and the running flag; the worker ends soon after.
    bool Stop();
    // Joins a finished worker and drops the last image; once per frame from the owner.
    void Reap();
    bool HasWorker() const { return worker != nullptr; }

    // ---- frame hand-over ----
    // The newest image when it differs from the one last taken (its counter is remembered);
    // false otherwise. The matrix is the reader's own copy, never written again.
    bool TakeImage(cv::Mat& out);
    int FrameCounter() const;
    // ---- reports, drained by the owner on its thread ----
    std::vector<std::pair<int, std::string>> TakeReports();
    // ---- mask settings, any time ----
    void SetMask(bool enabled, bool inverted, const std::vector<glm::vec2>& polygon);

    // ---- simulator ----
    void AddEntity();
    std::vector<SimulatedEntity> Entities() const;
    // Replaces entity i; false when there is none.
    bool SetEntity(size_t index, const SimulatedEntity& entity);
    // The simulator panel of the device's settings.
    void DrawSimulatorSettings();

    // ---- state the owner shows ----
    std::string mxId;
    std::atomic<int> status{-1};  // -1 stopped, 1 starting, 0 streaming
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> frameRequested{true};
    std::atomic<int> frameRate{0};
    std::atomic<int> frameCount{0};
    std::atomic<float> probeDepthCm{0.0f};
    std::atomic<int> probeX{0}, probeY{0};

    // ---- settings, written by the owner before Start ----
    bool useColorStream = false;
    int previewSizeIndex = 2;
    int sensorResolutionIndex = 0;
    int colorOrderIndex = 0;
    bool interleaved = true;
    int monoResolutionIndex = 2;
    int presetIndex = 0;
    int medianIndex = 3;
    int minRangeMm = 500, maxRangeMm = 15000;
    bool leftRightCheck = false, extendedDisparity = false, subpixel = false;
    int colorMap = -1;
    float laserDotMa = 765.0f;
    float floodLightMa = 1250.0f;
    int simWidth = 640, simHeight = 400;
    int simFramePauseMs = 66;  // the simulator's pause after each frame

    // What the depth stream computed from the camera's calibration (raw disparity units).
    float baselineCm = 0.0f, focalPx = 0.0f;
    float dispAtMinRange = 0.0f, dispAtMaxRange = 0.0f;

private:
    void RunStream();
    void RunSimulator();
    void JoinWorker();
    // Drops the last published picture (under the image lock).
    void DropImage();
    void Report(int code, const std::string& text);
    void Publish(const cv::Mat& image);
    void MaskImage(cv::Mat& image, cv::Mat& mask);
    void FrameRateWindow(int64_t& windowStart);

    std::unique_ptr<std::thread> worker;
    mutable std::mutex imageLock;  // image and counters
    cv::Mat image;
    int frameCounter = 0;
    int lastSeenFrame = kNoFrameSeen;
    mutable std::mutex reportLock;
    std::vector<std::pair<int, std::string>> reports;
    mutable std::mutex maskLock;
    CvMaskSettings mask;
    mutable std::mutex entityLock;
    std::vector<SimulatedEntity> entities;
};
