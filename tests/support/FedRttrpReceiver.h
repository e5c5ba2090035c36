// A BlackTrax receiver of the test's object world fed packets in process, without a socket:
// it takes LEDs as well, runs on the test's clock, and the device upward cast (which the
// stage's device references use) is bound while it lives and given back after.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UpwardClasses.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "support/RttrpPacketWriter.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>

namespace vxtest
{
// The receiver as open on this machine: the test hands it the datagrams its socket would read.
class FedRttrpDevice : public RTTrPReceiverDeviceNode
{
public:
    using RTTrPReceiverDeviceNode::RTTrPReceiverDeviceNode;
    void MarkOpen(bool on) { opened = on; }
};

class FedRttrpReceiver
{
public:
    // `nowMs` is the test's clock in milliseconds.
    explicit FedRttrpReceiver(std::function<int64_t()> nowMs) : clock(std::move(nowMs))
    {
        savedFn = UpwardCast<VDeviceNode>::fn;
        savedToObject = UpwardCast<VDeviceNode>::toObject;
        UpwardCast<VDeviceNode>::fn = [](VXObject* o) { return dynamic_cast<VDeviceNode*>(o); };
        UpwardCast<VDeviceNode>::toObject = [](VDeviceNode* d) { return static_cast<VXObject*>(d); };
        auto* fed = CreateObjectWithNewId<FedRttrpDevice>(glm::vec2(0.0f));
        fed->MarkOpen(true);
        device = fed;
        device->TakeLeds.SetSilently(true);
        rapidjson::Document none;
        none.Parse("{}");
        device->ReadDeviceJson(none);  // the receive side takes the data types as set
        device->clock = [this] { return clock() * kNsPerMs; };
        device->Running.SetSilently(true);
    }
    // After the object world is gone: only the cast is given back.
    ~FedRttrpReceiver()
    {
        UpwardCast<VDeviceNode>::fn = savedFn;
        UpwardCast<VDeviceNode>::toObject = savedToObject;
    }
    FedRttrpReceiver(const FedRttrpReceiver&) = delete;
    FedRttrpReceiver& operator=(const FedRttrpReceiver&) = delete;

    // One device step at the test's clock with this packet just received; false when the
    // receiver did not take it.
    bool Receive(const RttrpPacket& p)
    {
        const int64_t now = clock() * kNsPerMs;
        if (!device->ParseDatagram(p.bytes.data(), p.bytes.size(), now)) return false;
        device->CollectPackets();
        device->SelectCurrentPacket(now);
        return true;
    }

    RTTrPReceiverDeviceNode* device = nullptr;

private:
    static constexpr int64_t kNsPerMs = 1000 * 1000;
    std::function<int64_t()> clock;
    VDeviceNode* (*savedFn)(VXObject*) = nullptr;
    VXObject* (*savedToObject)(VDeviceNode*) = nullptr;
};
}  // namespace vxtest
