/*
 * Runs one frame of all texture-share receivers in the scene: it ticks the SDK, may sleep to give
 * Unreal Engine time to deliver, then updates each receiver and its sync values. For Unreal Engine
 * 5 the updates run between a lock and an unlock of the shared farm clients. Clock, sleep and
 * settings come through the hooks, with defaults for those that are unset.
 */
#include "devices/unreal/TextureShareReceiverStep.h"

#include "devices/DeviceTypes.h"
#include "devices/unreal/TextureShareReceiverDeviceNode.h"
#include "devices/window/VDevicesWindow.h"
#include "platform/sdk/textureshare/TextureShareSdk.h"
#include "render/textureshare/TextureShareFarm.h"

#include <chrono>
#include <limits>
#include <thread>

namespace
{
int64_t ShareStepNowNs(const TextureShareReceiverHooks& hooks)
{
    if (hooks.nowNs) return hooks.nowNs();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The deadline is in nanoseconds on the clock of ShareStepNowNs, so a replaced clock needs a
// matching replaced sleep.
void ShareStepSleepUntil(const TextureShareReceiverHooks& hooks, int64_t deadlineNs)
{
    if (hooks.sleepUntilNs)
    {
        hooks.sleepUntilNs(deadlineNs);
        return;
    }
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs)));
}

// An unset hook counts as false: not a follower, and no wait.
bool ShareStepIsFollower(const TextureShareReceiverHooks& hooks) { return hooks.isVorsyncFollower && hooks.isVorsyncFollower(); }
bool ShareStepWaitOn(const TextureShareReceiverHooks& hooks) { return hooks.waitForTexture && hooks.waitForTexture(); }

// Must hold before a device is cast to the receiver type; null entries and senders fail it.
bool IsTextureShareReceiver(const VDeviceNode* device)
{
    return device && !device->IsSender && device->DeviceType() == DeviceType_TextureShareReceiver;
}
}  // namespace

void UpdateTextureShareReceivers()
{
    const TextureShareReceiverHooks& hooks = GetTextureShareReceiverHooks();
    const std::vector<VDeviceNode*> devices = DevicesOfScene();
    // An engine that runs inside this process publishes before anyone reads.
    vxts::GetTextureShareSdk().FrameTick();

    // The wait counts from the link's last timestep write, so time the frame already took is
    // not waited again; one wait a frame, for the first connected receiver only.
    if (!ShareStepIsFollower(hooks) && ShareStepWaitOn(hooks))
        for (VDeviceNode* device : devices)
        {
            // This is the status before this frame's updates, which run further down.
            if (!IsTextureShareReceiver(device) ||
                static_cast<TextureShareReceiverDeviceNode*>(device)->Status() != TextureShareStatus_Receiving)
                continue;
            if (ShareStepWaitOn(hooks) && !ShareStepIsFollower(hooks))
            {
                const int64_t last = hooks.lastTimestepWriteNs ? hooks.lastTimestepWriteNs() : 0;
                // Whole milliseconds, rounded down: with a delay of 5 and a write 3.4 ms ago,
                // elapsed is 3 and the sleep lasts 2 ms from now.
                const int64_t elapsedMs = (ShareStepNowNs(hooks) - last) / 1'000'000;
                const int64_t delayMs = hooks.waitDelayMs ? hooks.waitDelayMs() : 5;
                const int64_t remaining = delayMs - elapsedMs;
                if (remaining >= 1)
                {
                    const int64_t now = ShareStepNowNs(hooks);
                    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
                    // Both the product and the sum are capped at the largest int64, so a huge
                    // delay cannot overflow.
                    const int64_t step = remaining > kMax / 1'000'000 ? kMax : remaining * 1'000'000;
                    ShareStepSleepUntil(hooks, now > kMax - step ? kMax : now + step);
                }
            }
            break;
        }

    // Read once, so the lock and unlock loops take the same branch.
    const bool ue5 = CurrentUnrealEngineVersion() >= 1;
    if (ue5)
        for (int i = 0; i < 2; ++i)
            if (vxts::TextureShareFarm* farm = vxts::GetTextureShareFarm(i); farm && farm->Client())
            {
                farm->Client()->UpdateFrame();
                farm->Client()->LockAll();
            }
    for (VDeviceNode* device : devices)
    {
        if (!IsTextureShareReceiver(device)) continue;
        device->RunTimedUpdate(nullptr);
        static_cast<TextureShareReceiverDeviceNode*>(device)->RefreshSyncState();
    }
    // Unlocking waits until every receiver has updated.
    if (ue5)
        for (int i = 0; i < 2; ++i)
            if (vxts::TextureShareFarm* farm = vxts::GetTextureShareFarm(i); farm && farm->Client())
                farm->Client()->UnlockAll();
}
