// The DepthAI calls the OAK camera client makes: the attached devices by MXID, and on one opened
// device either the colour preview stream or the stereo depth stream with its calibration. The
// default library reports DepthAI absent (no devices; an open fails). The test library
// (VOREXA_DEPTHAI=test) has one camera whose streams give synthetic frames, so the client's
// logic runs in tests and in the built program without a camera.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxdepthai
{
inline constexpr const char* kDepthAiNotAvailable = "DepthAI library not available";
inline constexpr const char* kDepthAiVariable = "VOREXA_DEPTHAI";

struct DeviceInfo
{
    std::string mxId;   // "14442C10D13EABCE00"
    std::string name;   // "OAK-D"
};

// What a stream is built with (the library's enumerator values).
struct StreamConfig
{
    bool color = false;
    // colour preview
    int previewWidth = 640, previewHeight = 400;
    int colorResolution = 0, colorOrder = 0;
    bool interleaved = true;
    // stereo depth
    int monoResolution = 2, preset = 0, median = 3;
    int minRangeMm = 500, maxRangeMm = 15000;
    bool leftRightCheck = false, extendedDisparity = false, subpixel = false;
    float laserDotMa = 765.0f, floodLightMa = 1250.0f;
};

// One frame as the library hands it over: rows top first, tightly packed.
struct Frame
{
    int width = 0, height = 0;
    int channels = 1;     // 1 (disparity) or 3 (colour)
    int bytesPerValue = 1; // 1, or 2 for subpixel disparity
    std::vector<uint8_t> data;
};

class Device
{
public:
    virtual ~Device() = default;
    // The next frame of the open stream without waiting; false when none is queued.
    virtual bool TryNextFrame(Frame& out) = 0;
    // Stereo: the largest raw disparity value, the baseline (cm) and the left focal length (px).
    virtual float MaxDisparity() const = 0;
    virtual float BaselineCm() const = 0;
    virtual float FocalPx() const = 0;
    // Raw disparity units per pixel of disparity: 8 for a subpixel stream, whose values carry
    // the library's default three fractional bits; 1 otherwise.
    virtual float DisparityStepsPerPixel() const { return 1.0f; }
};

class Library
{
public:
    virtual ~Library() = default;
    virtual bool Available() const { return false; }
    virtual std::vector<DeviceInfo> Devices() const { return {}; }
    virtual bool FindDevice(const std::string& mxId, DeviceInfo& out) const
    {
        (void)mxId, (void)out;
        return false;
    }
    // Opens the device with the stream; null with the reason when it cannot.
    virtual std::unique_ptr<Device> Open(const std::string& mxId, const StreamConfig& config, std::string& error)
    {
        (void)mxId, (void)config;
        error = kDepthAiNotAvailable;
        return nullptr;
    }
};

// The library in use: the test library when VOREXA_DEPTHAI is "test", else the absent one;
// SetLibrary replaces it (null: back to the choice by the variable).
Library& GetLibrary();
std::shared_ptr<Library> ShareLibrary();
void SetLibrary(std::shared_ptr<Library> library);

// The test camera: "OAK-D (TESTMXID0001)", whose disparity frames are a left-to-right ramp of
// disparity 0 .. maxDisparity pixels with a near disc moving across (a subpixel stream in
// 16-bit eighths of a pixel, as the library hands it), and whose colour frames are the same
// picture in three channels. frameBudget limits how many frames it gives (< 0: no
// limit), so a test can make the stream fall silent.
class TestLibrary : public Library
{
public:
    static constexpr const char* kMxId = "TESTMXID0001";
    bool Available() const override { return true; }
    std::vector<DeviceInfo> Devices() const override;
    bool FindDevice(const std::string& mxId, DeviceInfo& out) const override;
    std::unique_ptr<Device> Open(const std::string& mxId, const StreamConfig& config, std::string& error) override;

    int frameBudget = -1;
    bool failOpen = false;        // Open fails as a camera that cannot be opened
    float maxDisparity = 95.0f;   // pixels
    float baselineCm = 7.5f;
    float focalPx = 440.0f;
    StreamConfig lastConfig;      // what the last Open was asked for
    // A camera that takes long to boot: while set, Open waits until ReleaseOpens, at most 3 s
    // (the camera's own time-out). opensThatTimedOut counts the opens that waited that long, so
    // that a test that waits for an open sees it instead of hanging in it.
    std::atomic<bool> holdOpens{false};
    std::atomic<int> opensWaiting{0};
    std::atomic<int> opensThatTimedOut{0};
    void ReleaseOpens();

private:
    std::mutex openMutex;
    std::condition_variable openGo;
};
}  // namespace vxdepthai
