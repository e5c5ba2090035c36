// The Mo-Sys tracking calls the Mo-Sys receiver makes: a worker that listens on an address
// and port, connects, and reads one tracking frame at a time, with the frame's timecode and
// rate. This system's worker speaks F4 over UDP (F4Codec.h) on the socket records.
#pragma once

#include "devices/tracking/mosys/F4Codec.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class Reader;

namespace vxmosys
{
class FrameRate
{
public:
    FrameRate() = default;
    FrameRate(int32_t numerator, int32_t denominator) : mNumerator(numerator), mDenominator(denominator) {}
    int32_t GetNumerator() const { return mNumerator; }
    int32_t GetDenominator() const { return mDenominator; }

private:
    int32_t mNumerator = 0;
    int32_t mDenominator = 1;
};

struct Timecode
{
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    FrameRate rate;

    // "HH:MM:SS:FF".
    std::string AsString() const;
    // Hours, minutes, seconds and frames packed a byte each, hours in the top byte.
    uint32_t ToF4Compact() const;
    FrameRate GetRate() const { return rate; }
};

struct TrackingFrame
{
    int32_t cameraId = 0;
    float tilt = 0.0f;
    float pan = 0.0f;
    float roll = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint16_t frameCounter = 0;
    uint16_t focus = 0;
    uint16_t zoom = 0;
    float k1 = 0.0f;
    Timecode timecode;
};

// The worker's modes; the receiver asks for network communication of F4 in unicast.
enum CommunicationMode : int32_t { CommunicationMode_Serial = 1, CommunicationMode_Network = 2 };
enum Protocol : int32_t { Protocol_F4 = 0 };
enum NetworkMode : int32_t { NetworkMode_Unicast = 0 };

class Worker
{
public:
    // The worker for the modes; null for a combination this system does not speak.
    static std::unique_ptr<Worker> CreateWorker(int32_t communicationMode, int32_t protocol, int32_t networkMode);
    virtual ~Worker() = default;
    // Listens on the address and the port (decimal text); false with the reason kept for
    // GetLastErrorMessage.
    virtual bool Initialise(const std::string& port, const std::string& address) = 0;
    // True once the worker can read.
    virtual bool Connect() = 0;
    // False once stopped or closed: the reader's loop ends.
    virtual bool IsReady() = 0;
    // Blocks for the next frame. False on a socket error, after Stop, or for a datagram that
    // is not a good F4 frame (then LastReadRefusedData is true and the worker can go on).
    virtual bool ReadFrame(TrackingFrame& frame) = 0;
    virtual bool LastReadRefusedData() const = 0;
    // The reason of the last failure, zero-ended, cut to the buffer's size.
    virtual void GetLastErrorMessage(char* buffer, unsigned size) = 0;
    // Ends a pending read and makes IsReady false; any thread. The next Initialise listens anew.
    virtual void Stop() = 0;
    // Releases the socket once no read is pending (after Stop and the reader's join).
    virtual void Close() = 0;
    // The port the worker listens on (the one picked for port 0); 0 when not listening.
    virtual int32_t BoundPort() const = 0;
    // What the last Initialise could not add of the adapter's broadcasts; empty when nothing
    // is missing.
    virtual std::string MissingBroadcasts() const { return {}; }
};

// F4 datagrams on a bound UDP socket.
class F4UdpWorker : public Worker
{
public:
    F4UdpWorker();
    ~F4UdpWorker() override;
    bool Initialise(const std::string& port, const std::string& address) override;
    bool Connect() override;
    bool IsReady() override;
    bool ReadFrame(TrackingFrame& frame) override;
    bool LastReadRefusedData() const override { return mRefused; }
    void GetLastErrorMessage(char* buffer, unsigned size) override;
    void Stop() override;
    void Close() override;
    int32_t BoundPort() const override;
    std::string MissingBroadcasts() const override { return mMissingBroadcasts; }

private:
    void SetError(const std::string& text);

    std::shared_ptr<Reader> mReader;
    std::atomic<bool> mStopped{true};
    bool mRefused = false;
    mutable std::mutex mErrorLock;
    std::string mError;
    std::string mMissingBroadcasts;
};
}  // namespace vxmosys
