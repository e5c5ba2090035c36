#include "medianodes/MediaNodeHooks.h"

#include <algorithm>

#include "assets/AssetHooks.h"
#include "core/util/SteadyClock.h"
#include "graph/pins/ObjectReferencePins.h"

namespace
{
const SteadyClock* gMediaNodeClock = nullptr;
}

const SteadyClock& MediaNodeClock() { return gMediaNodeClock ? *gMediaNodeClock : SteadyClock::Real(); }

void SetMediaNodeClock(const SteadyClock* clock) { gMediaNodeClock = clock; }

VXObject* DeviceInputObject(const VNodeInput* pin)
{
    if (!pin) return nullptr;
    if (pin->connections.empty())
    {
        const auto* own = dynamic_cast<const VObjectReferenceInputBase*>(pin);
        return own ? own->ReferencedObject() : nullptr;
    }
    const auto* held = dynamic_cast<const VObjectReferenceOutputBase*>(pin->connections.front());
    return held ? held->HeldObject() : nullptr;
}

MediaNodeHooks& GetMediaNodeHooks()
{
    static MediaNodeHooks hooks;
    return hooks;
}

int MediaScrollTimeoutMs()
{
    auto& hook = GetMediaNodeHooks().scrollTimeoutMs;
    return hook ? hook() : 2000;
}

int MediaNotchDownsamplingLevel()
{
    auto& hook = GetMediaNodeHooks().notchDownsamplingLevel;
    return hook ? std::clamp(hook(), 0, 4) : 0;
}

bool MediaRemoteSupportMode()
{
    auto& hook = GetAssetHooks().isRemoteSupportMode;
    return hook && hook();
}

VXObject* MediaAudioOutputOf(VXObject* device)
{
    auto& hook = GetMediaNodeHooks().audioOutputDevice;
    return device && hook ? hook(device) : nullptr;
}

MediaAudioNodes MediaAudioNodesOf(VXObject* device)
{
    auto& hook = GetMediaNodeHooks().audioNodes;
    return device && hook ? hook(device) : MediaAudioNodes{};
}

float MediaAudioOutputVolume(VXObject* device)
{
    auto& hook = GetMediaNodeHooks().audioVolume;
    return device && hook ? hook(device) : 1.0f;
}

std::shared_ptr<vxaudio::Node> MediaLiveInputNodeOf(VXObject* device)
{
    auto& hook = GetMediaNodeHooks().liveInputNode;
    return device && hook ? hook(device) : nullptr;
}

bool MediaLiveSoundOf(VXObject* device, MediaLiveSound& out)
{
    auto& hook = GetMediaNodeHooks().liveSound;
    return device && hook && hook(device, out);
}

bool MediaFreeRunLeads()
{
    auto& hook = GetMediaNodeHooks().freeRunLeads;
    return hook && hook();
}

void MediaAttachFreeRun(VLayerNode& node)
{
    if (auto& hook = GetMediaNodeHooks().attachFreeRun) hook(node);
}

void MediaDetachFreeRun(VLayerNode& node)
{
    if (auto& hook = GetMediaNodeHooks().detachFreeRun) hook(node);
}

bool MediaFreeRunTime(uint32_t objectId, float& seconds)
{
    auto& hook = GetMediaNodeHooks().freeRunTime;
    return hook && hook(objectId, seconds);
}

void MediaSendSyncControlFrame(uint8_t type)
{
    if (const auto& hook = GetMediaNodeHooks().sendSyncControlFrame) hook(type);
}
