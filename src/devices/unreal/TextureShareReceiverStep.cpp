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
int64_t NowNs(const TextureShareReceiverHooks& hooks)
{
    if (hooks.nowNs) return hooks.nowNs();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepUntil(const TextureShareReceiverHooks& hooks, int64_t deadlineNs)
{
    if (hooks.sleepUntilNs)
    {
        hooks.sleepUntilNs(deadlineNs);
        return;
    }
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadlineNs)));
}

bool IsFollower(const TextureShareReceiverHooks& hooks) { return hooks.isVorsyncFollower && hooks.isVorsyncFollower(); }
bool WaitOn(const TextureShareReceiverHooks& hooks) { return hooks.waitForTexture && hooks.waitForTexture(); }

bool IsReceiver(const VDeviceNode* device)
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
    if (!IsFollower(hooks) && WaitOn(hooks))
        for (VDeviceNode* device : devices)
        {
            if (!IsReceiver(device) ||
                static_cast<TextureShareReceiverDeviceNode*>(device)->Status() != TextureShareStatus_Receiving)
                continue;
            if (WaitOn(hooks) && !IsFollower(hooks))
            {
                const int64_t last = hooks.lastTimestepWriteNs ? hooks.lastTimestepWriteNs() : 0;
                const int64_t elapsedMs = (NowNs(hooks) - last) / 1'000'000;
                const int64_t delayMs = hooks.waitDelayMs ? hooks.waitDelayMs() : 5;
                const int64_t remaining = delayMs - elapsedMs;
                if (remaining >= 1)
                {
                    const int64_t now = NowNs(hooks);
                    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
                    const int64_t step = remaining > kMax / 1'000'000 ? kMax : remaining * 1'000'000;
                    SleepUntil(hooks, now > kMax - step ? kMax : now + step);
                }
            }
            break;
        }

    const bool ue5 = UnrealEngineVersion() >= 1;
    if (ue5)
        for (int i = 0; i < 2; ++i)
            if (vxts::TextureShareFarm* farm = vxts::GetTextureShareFarm(i); farm && farm->Client())
            {
                farm->Client()->UpdateFrame();
                farm->Client()->LockAll();
            }
    for (VDeviceNode* device : devices)
    {
        if (!IsReceiver(device)) continue;
        device->RunTimedUpdate(nullptr);
        static_cast<TextureShareReceiverDeviceNode*>(device)->RefreshSyncState();
    }
    if (ue5)
        for (int i = 0; i < 2; ++i)
            if (vxts::TextureShareFarm* farm = vxts::GetTextureShareFarm(i); farm && farm->Client())
                farm->Client()->UnlockAll();
}
