// The depth-camera library calls the RealSense reader makes: the list of connected cameras, a
// pipeline started on one camera by serial with one depth and one colour stream, waiting for
// a frame set, and the colorizer that turns depth frames into colour pictures. The library's
// errors come back as false with a reason rather than as exceptions. The default library
// stands in on machines without librealsense: it lists no camera and starts none. Tests and
// runs without a camera install the test library (RealSenseTestSdk.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxrs
{
enum StreamKind : int
{
    Stream_Any = 0,
    Stream_Depth = 1,
    Stream_Color = 2,
    Stream_Infrared = 3,
};

enum PixelFormat : int
{
    Format_Any = 0,
    Format_Z16 = 1,  // 16-bit depth in depth units
    Format_RGB8 = 5,
    Format_BGR8 = 6,
};

struct CameraInfo
{
    std::string name;
    std::string serial;
    bool supportsSerial = true;  // a camera that cannot tell its serial is left out of scans
};

// One video frame; pixels rows top first, no padding.
struct VideoFrame
{
    int stream = Stream_Any;
    int format = Format_Any;
    int width = 0;
    int height = 0;
    bool isDepth = false;
    float depthUnits = 0.001f;  // metres per depth step
    std::vector<uint8_t> data;
};

// What one wait hands back. A set that is not composite counts as empty.
struct FrameSet
{
    bool composite = false;
    std::vector<VideoFrame> frames;
};

struct StreamRequest
{
    int width = 848;
    int height = 480;
    int fps = 30;
};

class Pipeline
{
public:
    virtual ~Pipeline() = default;
    // Opens the camera with that serial for the two streams; false with the library's reason.
    virtual bool Start(const std::string& serial, const StreamRequest& depth, const StreamRequest& colour,
                       std::string& error) = 0;
    virtual void Stop() = 0;
    // Waits up to timeoutMs for the next frame set; false with the reason on a time-out or
    // when the pipeline is not running.
    virtual bool WaitForFrames(FrameSet& out, int timeoutMs, std::string& error) = 0;
};

enum ColorizerOption : int
{
    Option_ColorScheme = 0,
    Option_HistogramEqualization = 1,
    Option_MinDistance = 2,
    Option_MaxDistance = 3,
};

// Depth frames to 8-bit RGB pictures: the distance range mapped onto the colour scheme.
class Colorizer
{
public:
    virtual ~Colorizer() = default;
    // False when the value is out of the option's range (the option keeps its value).
    virtual bool SetOption(int option, float value) = 0;
    virtual float GetOption(int option) const = 0;
    // A Z16 depth frame into an RGB8 frame of its size; false for a frame of another format.
    virtual bool Colorize(const VideoFrame& depth, VideoFrame& out) = 0;
};

class RealSenseSdk
{
public:
    virtual ~RealSenseSdk() = default;
    // The connected cameras; false with the reason when the list cannot be had.
    virtual bool QueryDevices(std::vector<CameraInfo>& out, std::string& error) = 0;
    virtual std::unique_ptr<Pipeline> CreatePipeline() = 0;
    virtual std::unique_ptr<Colorizer> CreateColorizer() = 0;
    virtual std::string Description() = 0;
};

// The library in use: the absent one unless another was installed.
RealSenseSdk& GetRealSenseSdk();
// Installs `sdk` (not owned; null restores the absent one).
void SetRealSenseSdk(RealSenseSdk* sdk);
inline constexpr const char* kRealSenseNotAvailable = "RealSense library not available";

// The colorizer this system ships for libraries that bring none (the absent one and the test
// one): colour scheme 9, equalisation off, 0.2 to 6 metres to start with.
std::unique_ptr<Colorizer> MakeBuiltinColorizer();

// The start-up switch: VOREXA_REALSENSE=test installs the test library with one camera.
// Returns the line the program logs.
inline constexpr const char* kRealSenseVariable = "VOREXA_REALSENSE";
std::string SelectRealSenseSdkFromEnvironment();
}  // namespace vxrs
