#include "devices/cameras/sick/SickStreamSession.h"

#include "core/util/LogMessage.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

namespace
{
constexpr int kSessionTimeoutS = 5;
constexpr int kOpenAttempts = 1;
constexpr int kReplyTimeoutMs = 5000;
constexpr int kFrameWaitMs = 1000;

int64_t SessionClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void SickFrameTiming::Start(int64_t nowNs)
{
    lastFrameNs = nowNs;
    windowStartNs = nowNs;
    frameTimeSumMs = 0;
    framesInWindow = 0;
}

void SickFrameTiming::Add(int64_t nowNs)
{
    frameTimeSumMs += (nowNs - lastFrameNs) / 1000000;
    lastFrameNs = nowNs;
    ++framesInWindow;
    if (nowNs - windowStartNs >= 1000000000LL)
    {
        frameRate = framesInWindow;
        frameTimeMs = static_cast<float>(frameTimeSumMs) / static_cast<float>(framesInWindow);
        framesInWindow = 0;
        frameTimeSumMs = 0;
        windowStartNs = nowNs;
    }
}

bool SetBlobTransportProtocol(const std::shared_ptr<sick::VisionaryControl>& control, const std::string& protocol)
{
    const uint8_t value = protocol == "UDP" ? 1 : 0;
    const sick::CoLaResponse r = control->Send(sick::WriteVariableCommand("BlobTransportProtocolAPI", {value}));
    if (r.errorCode != 0)
    {
        std::fprintf(stderr, "Failure writing BlobTransportProtocolAPI: %d\n", r.errorCode);
        return false;
    }
    return true;
}

bool SetBlobTcpPort(const std::shared_ptr<sick::VisionaryControl>& control, uint16_t port)
{
    if (port < 1025)
    {
        std::printf("ERROR: the tcp control port must be a value between 1025 and 65535!\n");
        return false;
    }
    const sick::CoLaResponse r =
        control->Send(sick::WriteVariableCommand("BlobTcpPortAPI", {uint8_t(port >> 8), uint8_t(port & 0xff)}));
    if (r.errorCode != 0)
    {
        std::fprintf(stderr, "Failure writing BlobTcpPortAPI: %d\n", r.errorCode);
        return false;
    }
    return true;
}

void RunSickStreamSession(SickSessionHost& host, const std::string& hostText, int typeCode)
{
    auto control = std::make_shared<sick::VisionaryControl>(typeCode);
    host.sessionState = SickSession_Running;
    host.framesReceived = 0;
    if (!control->Open(hostText, kSessionTimeoutS, kOpenAttempts, kReplyTimeoutMs))
    {
        host.sessionState = SickSession_Failed;
        return;
    }
    if (!control->StopAcquisition())
    {
        control->Close();
        host.sessionState = SickSession_Failed;
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // A device stopped or let go while the control opened: nobody reads this camera, and a
    // let-go device has no password to log in with.
    if (!host.SessionKeepsRunning())
    {
        control->Close();
        host.sessionState = SickSession_Ended;
        return;
    }
    const std::string password = host.ServicePassword();
    if (!control->Login(sick::kUserLevelService, password))
        LogMessage("Sick", 1, "The camera at %s refused the service login", hostText.c_str());
    SetBlobTransportProtocol(control, host.BlobTransport());
    SetBlobTcpPort(control, host.BlobPort());
    control->Logout();

    // A device deleted or stopped during the login: the camera is not started for nobody.
    if (!host.SessionKeepsRunning())
    {
        control->Close();
        host.sessionState = SickSession_Ended;
        return;
    }
    if (control->Send(sick::MethodCommand("PLAYSTART")).errorCode != 0)
    {
        control->Close();
        host.sessionState = SickSession_Failed;
        return;
    }

    std::unique_ptr<sick::SickStreamKeeper> grabber;
    try
    {
        grabber = std::make_unique<sick::SickStreamKeeper>(control, hostText, control->ReadBlobPort(),
                                                           control->SessionTimeoutS() * 1000);
    }
    catch (const std::exception&)
    {
        control->Close();
        host.sessionState = SickSession_Failed;
        return;
    }

    host.timing.Start(SessionClockNs());
    bool timedOut = false;
    bool failed = false;
    std::shared_ptr<sick::DepthFrame> frame;
    while (host.SessionKeepsRunning())
    {
        try
        {
            if (!grabber->GetNextFrame(frame, kFrameWaitMs))
            {
                timedOut = true;
                LogMessage("Sick", 1, "No depth frame from %s for %d ms", hostText.c_str(), kFrameWaitMs);
                break;
            }
            host.ConsumeDepthFrame(*frame);
            if (++host.framesReceived == 1)
                LogMessage("Sick", 0, "Receiving depth frames from %s (%d x %d)", hostText.c_str(), frame->width,
                           frame->height);
            host.timing.Add(SessionClockNs());
        }
        catch (const std::exception& e)
        {
            LogMessage("Sick", 2, "The stream of %s failed: %s", hostText.c_str(), e.what());
            failed = true;
            break;
        }
    }

    host.ReleaseConversion();
    if (!timedOut && !control->StopAcquisition()) failed = true;
    grabber.reset();
    control->Close();
    LogMessage("Sick", 0, "The stream of %s ended after %lld frames", hostText.c_str(),
               static_cast<long long>(host.framesReceived.load()));
    host.sessionState = timedOut || failed ? SickSession_Failed : SickSession_Ended;
}
