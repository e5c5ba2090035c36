// The video capture layer the capture device uses: the list of capture devices by name, and a
// capture of one device at a requested size that hands out its latest picture when asked. On
// this platform the default layer is Video4Linux (the /dev/video* nodes, read through OpenCV);
// a machine without capture hardware lists nothing. Tests and runs without a camera install
// the test layer (VideoCaptureTestLayer.h), whose device paints a known pattern.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxcapture
{
struct CaptureDeviceInfo
{
    std::string name;  // as listed and as chosen
    std::string path;  // what the layer opens it by
};

// One picture: 8-bit RGB, three bytes per pixel, rows top first, no padding.
struct CaptureSurface
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

class CaptureStream
{
public:
    virtual ~CaptureStream() = default;
    // Starts delivering pictures; false with the reason when the device refuses.
    virtual bool Start(std::string& error) = 0;
    // Stops and waits until nothing of the stream runs any more.
    virtual void Stop() = 0;
    // Asks the stream to stop and returns at once: a read in progress (a camera that stopped
    // delivering holds its driver's read until the driver gives up) ends by itself.
    virtual void BeginStop() = 0;
    // True once nothing of the stream runs any more: Stop and the destructor return at once.
    virtual bool Ended() const = 0;
    // Whether a picture arrived since the last TakeSurface.
    virtual bool CheckNewFrame() = 0;
    // The latest picture; false when there is none.
    virtual bool TakeSurface(CaptureSurface& out) = 0;
};

class VideoCaptureLayer
{
public:
    virtual ~VideoCaptureLayer() = default;
    // forceRefresh: look again instead of answering the list of the last look.
    virtual std::vector<CaptureDeviceInfo> Devices(bool forceRefresh) = 0;
    // A capture of the device trying to hit width x height; null with the reason when it
    // cannot be made.
    virtual std::unique_ptr<CaptureStream> Create(int width, int height, const CaptureDeviceInfo& device,
                                                  std::string& error) = 0;
    // What the layer is, for the start-up line.
    virtual std::string Description() = 0;
};

// The capture nodes under a Video4Linux class folder (/sys/class/video4linux), each named as
// its driver names it (the node's own name when the driver gives none), in the order of their
// numbers: /dev/video2 before /dev/video10.
std::vector<CaptureDeviceInfo> ListVideo4LinuxDevices(const std::string& classFolder);

// The layer in use: Video4Linux unless another was installed.
VideoCaptureLayer& GetVideoCaptureLayer();
// Installs `layer` (not owned; null restores Video4Linux).
void SetVideoCaptureLayer(VideoCaptureLayer* layer);

// The start-up switch: VOREXA_DIRECTSHOW=test installs the test layer with its one device.
// Returns the line the program logs.
inline constexpr const char* kVideoCaptureVariable = "VOREXA_DIRECTSHOW";
std::string SelectVideoCaptureLayerFromEnvironment();
}  // namespace vxcapture
