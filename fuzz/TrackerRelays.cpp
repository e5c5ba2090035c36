// Feeds arbitrary text to the relay readers of the tracker receivers, which a Secondary runs on
// whatever its Primary (or anyone on the cluster network) sends. Nothing may crash; a text that
// reads as a relay must, written again, read back.
#include "devices/tracking/antilatency/AntilatencyReceiverDeviceNode.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        FreeDPacket packet;
        FreeDPacket back;
        if (FreeDReceiverDeviceNode::ParseRelayJson(text, packet) &&
            !FreeDReceiverDeviceNode::ParseRelayJson(FreeDReceiverDeviceNode::BuildRelayJson(packet), back))
            std::abort();
    }
    {
        StypeFrame frame;
        StypeFrame back;
        if (StypeReceiverDeviceNode::ParseRelayJson(text, frame) &&
            !StypeReceiverDeviceNode::ParseRelayJson(StypeReceiverDeviceNode::BuildRelayJson(frame), back))
            std::abort();
    }
    {
        MoSysFrameRecord record;
        MoSysFrameRecord back;
        if (MoSysReceiverDeviceNode::ParseRelayJson(text, record) &&
            !MoSysReceiverDeviceNode::ParseRelayJson(MoSysReceiverDeviceNode::BuildRelayJson(record), back))
            std::abort();
    }
    {
        PSNFrameRecord record;
        PSNFrameRecord back;
        if (PSNReceiverDeviceNode::ParseRelayJson(text, record) &&
            !PSNReceiverDeviceNode::ParseRelayJson(PSNReceiverDeviceNode::WriteRelayJson(record), back))
            std::abort();
    }
    {
        RTTrPPacketRecord packet;
        RTTrPPacketRecord back;
        std::string again;
        if (RTTrPReceiverDeviceNode::ParseRelayJson(text, packet) &&
            RTTrPReceiverDeviceNode::WriteRelayJson(packet, true, again) &&
            !RTTrPReceiverDeviceNode::ParseRelayJson(again, back))
            std::abort();
    }
    {
        std::vector<std::string> names;
        AntilatencyFrame frame;
        std::vector<std::string> namesBack;
        AntilatencyFrame back;
        if (AntilatencyReceiverDeviceNode::ParseRelayJson(text, names, frame) &&
            !AntilatencyReceiverDeviceNode::ParseRelayJson(AntilatencyReceiverDeviceNode::WriteRelayJson(frame),
                                                           namesBack, back))
            std::abort();
    }
    return 0;
}
