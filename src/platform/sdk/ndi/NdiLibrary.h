// The NDI operations the NDI devices call: discovery (a finder restricted by groups and extra
// addresses), a receiver that connects to one source and hands over one video, audio or
// metadata frame per call without waiting, and a sender that publishes video frames
// asynchronously. The default library reports NDI as absent; tests
// install the in-process bus (NdiTestBus.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxndi
{
struct NdiSource
{
    std::string name;     // full NDI name: "MACHINE (Stream)"
    std::string address;  // "ip:port"
};

// A picture in 8-bit BGRA, rows from the top.
struct NdiVideoFrame
{
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    std::vector<uint8_t> bgra;
};

// Planar float samples: one block of `samples` values per channel.
struct NdiAudioFrame
{
    int sampleRate = 48000;
    int channels = 0;
    int samples = 0;
    std::vector<float> planar;
};

enum class NdiCapture
{
    None,   // nothing waiting
    Video,
    Audio,
    Metadata,
    Error,
};

// NDI's four-letter pixel codes, the first letter in the lowest byte.
constexpr uint32_t NdiFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) | (uint32_t(uint8_t(d)) << 24);
}
inline constexpr uint32_t kNdiFourCC_UYVY = NdiFourCC('U', 'Y', 'V', 'Y');
inline constexpr uint32_t kNdiFourCC_RGBA = NdiFourCC('R', 'G', 'B', 'A');
inline constexpr uint32_t kNdiFourCC_RGBX = NdiFourCC('R', 'G', 'B', 'X');
inline constexpr uint32_t kNdiFourCC_BGRA = NdiFourCC('B', 'G', 'R', 'A');
inline constexpr uint32_t kNdiFourCC_BGRX = NdiFourCC('B', 'G', 'R', 'X');
inline constexpr int32_t kNdiFrameFormatProgressive = 1;
// The timecode by which NDI is asked to make the timecode up itself.
inline constexpr int64_t kNdiTimecodeSynthesize = INT64_MAX;

// The video frame a sender sends: it points at the caller's pixels, nothing is copied.
struct NdiVideoFrameV2
{
    int32_t xres = 0;
    int32_t yres = 0;
    uint32_t fourCC = kNdiFourCC_UYVY;
    int32_t frameRateN = 30000;
    int32_t frameRateD = 1001;
    float pictureAspectRatio = 0.0f;
    int32_t frameFormatType = kNdiFrameFormatProgressive;
    int64_t timecode = kNdiTimecodeSynthesize;
    const uint8_t* data = nullptr;
    int32_t lineStride = 0;
    const char* metadata = nullptr;
    int64_t timestamp = 0;
};

struct NdiSendSettings
{
    std::string name;
    std::string groups;
    bool clockVideo = false;
    bool clockAudio = true;
};

class NdiSender
{
public:
    virtual ~NdiSender() = default;
    virtual void AddConnectionMetadata(const std::string& xml) = 0;
    // Receivers connected now (waits up to timeoutMs for one).
    virtual int ConnectionCount(int timeoutMs) = 0;
    // Queues frame and returns at once; the library may read its pixels until the next call
    // on this sender. Null queues nothing and waits until the previous frame is released.
    virtual void SendVideoAsync(const NdiVideoFrameV2* frame) = 0;
};

class NdiFinder
{
public:
    virtual ~NdiFinder() = default;
    // The sources seen so far; never waits, so it may be empty right after creation.
    virtual std::vector<NdiSource> CurrentSources() = 0;
};

class NdiReceiver
{
public:
    virtual ~NdiReceiver() = default;
    // Connects to `source`; null disconnects.
    virtual void Connect(const NdiSource* source) = 0;
    virtual void AddConnectionMetadata(const std::string& xml) = 0;
    // Number of live connections to the source (0 when the stream stopped).
    virtual int ConnectionCount() = 0;
    virtual NdiCapture CaptureVideo(NdiVideoFrame& out) = 0;
    virtual NdiCapture CaptureAudio(NdiAudioFrame& out) = 0;
    virtual NdiCapture CaptureMetadata(std::string& out) = 0;
};

class NdiLibrary
{
public:
    virtual ~NdiLibrary() = default;
    virtual bool Available() const = 0;
    // Null when the library cannot make one (always, when NDI is absent).
    virtual std::unique_ptr<NdiFinder> CreateFinder(bool showLocalSources, const std::string& groups,
                                                    const std::string& extraIps) = 0;
    virtual std::unique_ptr<NdiReceiver> CreateReceiver() = 0;
    // Null when no sender can be made under these settings (always, when NDI is absent).
    virtual std::unique_ptr<NdiSender> CreateSender(const NdiSendSettings& settings)
    {
        (void)settings;
        return nullptr;
    }
    // Called after the last sender of a device went: the library may unload.
    virtual void Release() {}
};

// The library the devices use: the absent one unless another was installed.
NdiLibrary& GetNdiLibrary();
// Installs `library` (not owned; null restores the absent one). Tests install the bus.
void SetNdiLibrary(NdiLibrary* library);
// The status text of a device whose NDI library is absent.
constexpr const char* kNdiNotAvailable = "NDI not available";
}  // namespace vxndi
