// The NDI operations the NDI devices call: discovery (a finder restricted by groups and extra
// addresses) and a receiver that connects to one source and hands over one video, audio or
// metadata frame per call without waiting. The default library reports NDI as absent; tests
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
};

// The library the devices use: the absent one unless another was installed.
NdiLibrary& GetNdiLibrary();
// Installs `library` (not owned; null restores the absent one). Tests install the bus.
void SetNdiLibrary(NdiLibrary* library);
// The status text of a device whose NDI library is absent.
constexpr const char* kNdiNotAvailable = "NDI not available";
}  // namespace vxndi
