// A depth-camera library of our own for tests and for runs without a camera: cameras of the
// test's choosing, each streaming a colour picture (the top half red, the bottom half blue)
// and a depth ramp (near at the left, far at the right) at the requested sizes, a new frame set
// on every wait, and switches for the failures the reader and the device must survive.
#pragma once

#include "platform/sdk/realsense/RealSenseSdk.h"

#include <atomic>
#include <mutex>

namespace vxrs
{
inline constexpr const char* kTestCameraName = "Intel RealSense D435";
inline constexpr const char* kTestCameraSerial = "VXRS0001";

// The test frames of a frame number at a size.
VideoFrame TestColorFrame(int width, int height, uint32_t frameNumber);
// Depth from 500 mm at the left edge to 4500 mm at the right (units 1 mm); "no depth" (0) in
// the column x = 0 and in the top quarter of the rows.
VideoFrame TestDepthFrame(int width, int height, uint32_t frameNumber);

class RealSenseTestSdk final : public RealSenseSdk
{
public:
    // Installs itself; the destructor restores the absent library. Its pipelines call back into
    // it, so it outlives every capture on them, those a device controller keeps after a camera's
    // switch-off included (they end at the latest with the controller).
    RealSenseTestSdk();
    ~RealSenseTestSdk() override;
    RealSenseTestSdk(const RealSenseTestSdk&) = delete;
    RealSenseTestSdk& operator=(const RealSenseTestSdk&) = delete;

    bool QueryDevices(std::vector<CameraInfo>& out, std::string& error) override;
    std::unique_ptr<Pipeline> CreatePipeline() override;
    std::unique_ptr<Colorizer> CreateColorizer() override;
    std::string Description() override;

    // ---- the test's controls (set before the pipeline runs) ----
    std::vector<CameraInfo> cameras{{kTestCameraName, kTestCameraSerial, true}};
    bool failQuery = false;       // the camera list cannot be had (after listing the first camera)
    bool failStart = false;       // every Start is refused
    std::atomic<bool> timeOut{false};   // waits time out (at once, not after the time-out)
    std::atomic<bool> noColor{false};   // frame sets lack their colour frame
    // The colour picture comes as an infrared frame of this format (a camera whose colour
    // sensor is its infrared one); 0: as a colour frame.
    std::atomic<int> colorAsInfrared{0};
    std::atomic<bool> notComposite{false};  // a wait hands back single frames, not a set
    int frameIntervalMs = 0;      // how long a wait takes for a frame (0: no wait)
    // While set, a wait gets no frame set until it is cleared again, or until the wait's own
    // time-out (15 s in the reader) has passed: a camera that stopped delivering.
    std::atomic<bool> holdFrames{false};
    // Rows and columns the colorizers made from here on leave off their pictures' bottom and
    // right (0: a picture of the depth frame's size).
    int colorizedShrink = 0;

    // What was asked of it.
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> waits{0};
    // Stops that came while another thread was inside a wait on the same pipeline: a stop
    // that tears the pipeline down under its waiting user.
    std::atomic<int> stopsDuringWait{0};
    // Waits that are going on now.
    std::atomic<int> waitsInProgress{0};
    std::string lastSerial;
    StreamRequest lastDepth;
    StreamRequest lastColour;
    std::mutex mutex;  // guards the last-request fields
};
}  // namespace vxrs
