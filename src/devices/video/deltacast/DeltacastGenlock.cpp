#include "devices/video/deltacast/DeltacastGenlock.h"

#include "core/util/LogMessage.h"
#include "core/util/SteadyClock.h"
#include "devices/DeviceController.h"
#include "devices/VDeviceNode.h"
#include "devices/video/deltacast/DeltacastController.h"
#include "devices/window/VDevicesWindow.h"

#include <thread>

namespace deltacast
{
GenlockResult WaitForCounter(const std::function<uint32_t()>& counter, uint32_t& lastFrame, const SteadyClock& clock,
                             int maxMs)
{
    uint32_t now = counter();
    GenlockResult result = GenlockResult::NewFrame;
    if (now == lastFrame)
    {
        const int64_t start = clock.NowNs();
        for (;;)
        {
            now = counter();
            if (now != lastFrame) break;
            // Keeps waiting while the whole milliseconds elapsed are at most the bound.
            if ((clock.NowNs() - start) / 1'000'000 > maxMs)
            {
                result = GenlockResult::TimedOut;
                break;
            }
            std::this_thread::yield();
        }
    }
    lastFrame = now;
    return result;
}

GenlockWait::GenlockWait(const SteadyClock* clock) : mClock(clock ? clock : &SteadyClock::Real()) {}

const DeltacastController* GenlockWait::RunningSourceOf(VDeviceNode* device)
{
    if (!device || !device->Running.Value()) return nullptr;
    const auto* source = dynamic_cast<const GenlockSource*>(device);
    const DeltacastController* controller = source ? source->GenlockController() : nullptr;
    return controller && controller->IsRunning() ? controller : nullptr;
}

GenlockResult GenlockWait::Step(const DeviceController* devices)
{
    if (!devices || devices->genlockDeviceId == 0)
    {
        mFollowing = 0;
        return GenlockResult::NotWaited;
    }
    VDeviceNode* device = FindDeviceNodeById(devices->genlockDeviceId);
    const DeltacastController* controller = RunningSourceOf(device);
    if (!controller) return GenlockResult::NotWaited;
    const std::string name = device->NameText();
    if (mFollowing != devices->genlockDeviceId)
    {
        mFollowing = devices->genlockDeviceId;
        mLost = false;
        lastFrame = controller->FrameCounter();
        LogMessage("Genlock", LogLevel_Info, "Frames follow \"%s\"", name.c_str());
    }
    const GenlockResult result = WaitForCounter([controller] { return controller->FrameCounter(); }, lastFrame, *mClock);
    if (result == GenlockResult::NewFrame)
    {
        ++released;
        if (mLost) LogMessage("Genlock", LogLevel_Info, "Frames from \"%s\" again", name.c_str());
        mLost = false;
    }
    else
    {
        ++timedOut;
        if (!mLost)
            LogMessage("Genlock", LogLevel_Warning, "No frame from \"%s\" within %d ms; frames run on", name.c_str(),
                       kGenlockWaitMs);
        mLost = true;
    }
    return result;
}

GenlockWait& ProgramGenlockWait()
{
    static GenlockWait wait;
    return wait;
}
}  // namespace deltacast
