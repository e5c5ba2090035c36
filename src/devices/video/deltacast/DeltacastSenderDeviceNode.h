// The Deltacast sender: plays the show out on one transmit channel of a Deltacast board
// through its own controller. Frames come from the Set texture nodes (SetFrame), are converted
// on the GPU while the frame goes on and go to the card late in the same frame (FinishFrame); the card repeats the last one until the next. The device's own texture is a
// preview of what was last sent, optionally some frames late through a ring of frames. Main
// thread only; the card work is the controller's.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/VDeviceNode.h"
#include "devices/video/deltacast/DeltacastController.h"
#include "devices/video/deltacast/DeltacastFrameRing.h"

#include <glm/vec2.hpp>
#include <memory>

class DeltacastSenderDeviceNode : public VDeviceNode
{
public:
    DeltacastSenderDeviceNode(uint32_t id, const glm::vec2& position);
    ~DeltacastSenderDeviceNode() override;

    void RefreshStatus() override;
    void UpdateVramUsage() override;
    void DrawSettings() override;
    bool IsRunning() override { return controller->IsRunning(); }
    void DrawReceiveToggle() override;
    void SetFrame(std::shared_ptr<NodeTexture> frame) override { controller->SendFrame(frame); }
    void FinishFrame() override { controller->FinishSend(); }
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override;
    bool GetTimecode(TimecodeReading& out) override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }

    bool OpenStream();
    void StepStream();
    void RebuildLatencyRing(int width, int height);
    void PushLatencyFrame();
    int RingSize() const { return ring.Size(); }
    int RingWidth() const { return ring.Width(); }
    int RingHeight() const { return ring.Height(); }
    bool RingRebuildPending() const { return ringRebuildPending; }

    const std::shared_ptr<deltacast::DeltacastController> controller;
    VXProperty<bool> UseAlpha;  // 220: offered as the RGB_32 / RGB_24 packing
    int latency = 0;            // 0..512 frames of preview delay
    uint32_t transmitStandard = 9;
    deltacast::HeldTimecode timecode;

private:
    ScrollingLog dataLog;
    bool ringRebuildPending = false;
    deltacast::FrameRing ring;
};

inline constexpr int kDeltacastSenderMaxLatency = 512;

// The Devices window's maker of type 10032.
VDeviceNode* MakeDeltacastSender(uint32_t id, const glm::vec2& position);
