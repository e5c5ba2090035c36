#include "app/dmx/DmxNodeRegistration.h"

#include "core/wiring/Registrar.h"
#include "dmx/DmxController.h"
#include "layers/VLayer.h"
#include "devicenodes/dmx/DmxByUvNode.h"
#include "devicenodes/dmx/DmxNodeLinks.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <algorithm>
#include <span>

namespace
{
std::atomic<bool>* ReceiverFlag(DmxReceiver receiver)
{
    vxdmx::DMXController* dmx = vxdmx::GetDmxController();
    if (!dmx) return nullptr;
    return receiver == DmxReceiver::ArtNet ? &dmx->Engine().ReadDMX : &dmx->Engine().ReadSAcn;
}

// The DMX by UV nodes of every active layer of every timeline that is not stopped (or still
// warms up or cools down) write their pixels; each universe they wrote or left is reported.
void FillFromDmxByUvNodes(vxdmx::DmxUniverses& universes, std::vector<vxdmx::DmxWrittenSpan>& written)
{
    uint8_t* base = universes.Out(0);
    TimelineManager* manager = GetTimelineManager();
    vxdmx::DMXController* dmx = vxdmx::GetDmxController();
    if (!base || !manager || !dmx) return;
    const std::span<uint8_t> buffer(base, std::size_t(vxdmx::kUniverseCount) * vxdmx::kUniverseSize);
    const auto& fade = dmx->Engine().masterFade;
    const float masterFade = std::clamp(fade ? fade() : 1.0f, 0.0f, 1.0f);
    std::vector<int32_t> touched;
    for (VXTimeline* timeline : manager->AllTimelines())
    {
        if (!timeline || (timeline->CurrentPlayState() == TimelinePlay_Stop && !timeline->IsRunning())) continue;
        for (VLayer* layer : timeline->Layers.Items())
        {
            if (!layer || !layer->IsActive()) continue;
            for (VLayerNode* node : layer->nodes)
                if (node && node->TypeId() == kDmxByUvNodeType)
                    if (auto* byUv = dynamic_cast<VDMXByUVNode*>(node)) byUv->WriteDmx(buffer, masterFade, touched);
        }
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (int32_t u : touched) written.push_back({u, 0, vxdmx::kUniverseSize});
}
}  // namespace

void RegisterDmxNodeLinks(Registrar& r)
{
    DmxNodeLinks& links = GetDmxNodeLinks();
    links.readInput = [](int32_t universe, int32_t channelIndex) -> uint8_t {
        vxdmx::DMXController* dmx = vxdmx::GetDmxController();
        return dmx ? dmx->Universes().In(universe, channelIndex) : 0;
    };
    links.queueWrite = [](int32_t universe, int32_t channelIndex, int32_t value) {
        if (vxdmx::DMXController* dmx = vxdmx::GetDmxController()) dmx->QueueWrite(universe, channelIndex, value);
    };
    links.receiverEnabled = [](DmxReceiver receiver) {
        const std::atomic<bool>* flag = ReceiverFlag(receiver);
        return flag && flag->load();
    };
    links.setReceiverEnabled = [](DmxReceiver receiver, bool enabled) {
        if (std::atomic<bool>* flag = ReceiverFlag(receiver)) flag->store(enabled);
    };
    // After the controller is made (the DMX registration binds the row first).
    r.Controller(ControllerRow::DmxController, [] {
        if (vxdmx::DMXController* dmx = vxdmx::GetDmxController()) dmx->Engine().AddFillSource(&FillFromDmxByUvNodes);
    });
}

void UnregisterDmxNodeLinks() { GetDmxNodeLinks() = DmxNodeLinks(); }
