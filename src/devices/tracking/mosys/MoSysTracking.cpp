#include "devices/tracking/mosys/MoSysTracking.h"

#include "remote_net/SocketRecords.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vxmosys
{
std::string Timecode::AsString() const
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", int(hours), int(minutes), int(seconds), int(frames));
    return text;
}

uint32_t Timecode::ToF4Compact() const
{
    return (uint32_t(hours & 0xFF) << 24) | (uint32_t(minutes & 0xFF) << 16) | (uint32_t(seconds & 0xFF) << 8) |
           uint32_t(frames & 0xFF);
}

std::unique_ptr<Worker> Worker::CreateWorker(int32_t communicationMode, int32_t protocol, int32_t networkMode)
{
    if (communicationMode != CommunicationMode_Network || protocol != Protocol_F4 || networkMode != NetworkMode_Unicast)
        return nullptr;
    return std::make_unique<F4UdpWorker>();
}

F4UdpWorker::F4UdpWorker() : mReader(MakeSharedReader()) {}

F4UdpWorker::~F4UdpWorker()
{
    Stop();
    if (!mReader->closed) mReader->Close();
}

void F4UdpWorker::SetError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mErrorLock);
    mError = text;
}

bool F4UdpWorker::Initialise(const std::string& portText, const std::string& address)
{
    if (!mReader->closed) mReader->Close();
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(portText.c_str(), &end, 10);
    if (portText.empty() || *end != '\0' || errno != 0 || port < 0 || port > 65535)
    {
        SetError("Invalid port \"" + portText + "\"");
        return false;
    }
    std::string error;
    bool opened = false;
    try
    {
        opened = mReader->Open(address, int32_t(port), SocketKind_Datagram, &error);
    }
    catch (const SocketAddressError& e)
    {
        error = e.what();
    }
    if (!opened)
    {
        if (!mReader->closed) mReader->Close();
        while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
        SetError(error);
        return false;
    }
    // A StarTracker may broadcast its frames onto the venue network: the adapter's broadcasts
    // come on sockets of their own beside the one on its address.
    mMissingBroadcasts = mReader->AddAdapterBroadcasts();
    mStopped = false;
    return true;
}

bool F4UdpWorker::Connect() { return !mStopped && !mReader->closed; }

bool F4UdpWorker::IsReady() { return !mStopped && !mReader->closed && !mReader->ShutDown(); }

bool F4UdpWorker::ReadFrame(TrackingFrame& frame)
{
    mRefused = false;
    uint8_t buffer[1024];
    for (;;)
    {
        if (mStopped)
        {
            SetError("Worker stopped");
            return false;
        }
        const std::ptrdiff_t n = mReader->ReceiveDatagram(reinterpret_cast<char*>(buffer), sizeof buffer);
        if (mStopped || mReader->ShutDown())
        {
            SetError("Worker stopped");
            return false;
        }
        if (n < 0)
        {
            SetError(std::string("Receive failed: ") + std::strerror(errno));
            return false;
        }
        if (n == 0) continue;  // an empty datagram carries no frame
        F4Frame f;
        // A datagram longer than the buffer is cut: its length decides, not the bytes kept.
        const F4Result result = size_t(n) > sizeof buffer ? F4Result_NotF4 : DecodeF4(buffer, size_t(n), f);
        if (result != F4Result_Ok)
        {
            mRefused = true;
            SetError(std::string("Refused a datagram of ") + std::to_string(n) + " bytes: " + DescribeF4Result(result));
            return false;
        }
        frame = TrackingFrame();
        frame.cameraId = f.cameraId;
        frame.pan = f.pan;
        frame.tilt = f.tilt;
        frame.roll = f.roll;
        frame.x = f.x;
        frame.y = f.y;
        frame.z = f.z;
        frame.frameCounter = f.frameCounter;
        frame.focus = f.focus;
        frame.zoom = f.zoom;
        frame.k1 = f.k1;
        frame.timecode.hours = f.hours;
        frame.timecode.minutes = f.minutes;
        frame.timecode.seconds = f.seconds;
        frame.timecode.frames = f.frames;
        // A packet without a timecode axis carries no current timecode: rate 0/0.
        int32_t num = 0, den = 0;
        if (f.hasTimecode) F4Rate(f.rateCode, num, den);
        frame.timecode.rate = FrameRate(num, den);
        return true;
    }
}

void F4UdpWorker::GetLastErrorMessage(char* buffer, unsigned size)
{
    if (!buffer || size == 0) return;
    std::lock_guard<std::mutex> lock(mErrorLock);
    std::snprintf(buffer, size, "%s", mError.c_str());
}

void F4UdpWorker::Stop()
{
    mStopped = true;
    if (!mReader->closed) mReader->Shutdown();
}

void F4UdpWorker::Close()
{
    mStopped = true;
    if (!mReader->closed) mReader->Close();
}

int32_t F4UdpWorker::BoundPort() const { return mReader->closed ? 0 : mReader->BoundPort(); }
}  // namespace vxmosys
