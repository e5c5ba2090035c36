// A capture layer of our own for tests and for runs without a camera: one device ("Vorexa test
// capture" unless the test names others) whose pictures are a pattern of the test's choosing,
// a new one on every poll, and switches for the failures the device must survive.
#pragma once

#include "platform/sdk/directshow/VideoCapture.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vxcapture
{
inline constexpr const char* kTestCaptureDeviceName = "Vorexa test capture";

// The test pattern: the left half red, the right half green, a white bar 1/8 of the height at
// the top; what the tests read back.
CaptureSurface TestCapturePattern(int width, int height, uint32_t frameNumber);

class VideoCaptureTestLayer final : public VideoCaptureLayer
{
public:
    // Installs itself; the destructor restores the default layer.
    VideoCaptureTestLayer();
    ~VideoCaptureTestLayer() override;
    VideoCaptureTestLayer(const VideoCaptureTestLayer&) = delete;
    VideoCaptureTestLayer& operator=(const VideoCaptureTestLayer&) = delete;

    std::vector<CaptureDeviceInfo> Devices(bool forceRefresh) override;
    std::unique_ptr<CaptureStream> Create(int width, int height, const CaptureDeviceInfo& device,
                                          std::string& error) override;
    std::string Description() override;

    // ---- the test's controls ----
    std::vector<std::string> deviceNames{kTestCaptureDeviceName};
    bool failStart = false;     // Start refuses
    bool failCreate = false;    // Create refuses
    bool framesFlow = true;     // false: the device delivers nothing
    // The picture of a frame number at the size the capture runs; the pattern by default.
    std::function<CaptureSurface(int width, int height, uint32_t frame)> painter;
    // The size the capture gives whatever is requested (0: the requested size).
    int nativeWidth = 0;
    int nativeHeight = 0;
    // A camera that stops delivering: while set when a capture starts, the capture reads on a
    // thread of its own and that read waits, as a driver's read waits for its time-out, until
    // EndWaitingReads. A Stop that has to wait for such a read counts in stopsThatWaited and then
    // ends the read itself, as the time-out would have later, so that a test sees the wait
    // instead of hanging in it.
    std::atomic<bool> readsWait{false};
    void EndWaitingReads();

    // What was asked of it.
    std::atomic<int> created{0};
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::atomic<int> stopsThatWaited{0};
    std::atomic<int> readersEnded{0};
    std::atomic<int> streamsAlive{0};
    int lastRequestedWidth = 0;
    int lastRequestedHeight = 0;

    // For the streams' readers.
    std::mutex readMutex;
    std::condition_variable readEnded;
    bool readsEnd = false;
};
}  // namespace vxcapture
