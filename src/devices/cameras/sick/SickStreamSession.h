// The stream session of a SICK Visionary camera, run on the device's own thread: it opens the
// camera's control connection, stops acquisition, logs in at the service level, points the
// depth stream at TCP on the device's port, starts acquisition, hands every frame to the
// device until the device stops it or the camera falls silent, then stops and closes.
#pragma once

#include "platform/sdk/sick/SickKit.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

enum SickSessionState : int32_t
{
    SickSession_Idle = 0,
    SickSession_Running = 1,
    SickSession_Ended = 2,
    SickSession_Failed = 3,
    SickSession_Reported = 4,  // the failure was logged and shown
};

// Frame rate and frame time over one-second windows. Written by the session thread; the
// inspector reads the two results.
struct SickFrameTiming
{
    void Start(int64_t nowNs);
    void Add(int64_t nowNs);

    int64_t lastFrameNs = 0;
    int64_t windowStartNs = 0;
    int64_t frameTimeSumMs = 0;
    int32_t framesInWindow = 0;
    std::atomic<int32_t> frameRate{0};
    std::atomic<float> frameTimeMs{0.0f};
};

// What the session needs of its device.
class SickSessionHost
{
public:
    virtual ~SickSessionHost() = default;
    // The device's running flag: the session keeps receiving while it is set.
    virtual bool SessionKeepsRunning() const = 0;
    // Turns one frame into the device's picture (session thread).
    virtual void ConsumeDepthFrame(const sick::DepthFrame& frame) = 0;
    // The session is over: drop what the conversion kept between frames.
    virtual void ReleaseConversion() {}
    virtual uint16_t BlobPort() const { return 2114; }
    virtual std::string BlobTransport() const { return "TCP"; }
    // The service-level password; it goes to the camera only as a challenge answer.
    virtual std::string ServicePassword() const = 0;

    std::atomic<int32_t> sessionState{SickSession_Idle};
    SickFrameTiming timing;
    // Frames handed to ConsumeDepthFrame in this session.
    std::atomic<int64_t> framesReceived{0};
};

// The session body. Returns once the session has ended, the state 2 or 3.
void RunSickStreamSession(SickSessionHost& host, const std::string& hostText, int typeCode);

// Blob-stream variables. False (and the failure on stderr) when the camera refuses.
bool SetBlobTransportProtocol(const std::shared_ptr<sick::VisionaryControl>& control, const std::string& protocol);
bool SetBlobTcpPort(const std::shared_ptr<sick::VisionaryControl>& control, uint16_t port);
