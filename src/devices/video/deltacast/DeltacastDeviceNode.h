// The Deltacast receiver: captures one receive channel of a Deltacast board through its own
// controller, offers the picture (optionally some frames late, through a ring of frames) as
// its texture and the SDI timecode to the timeline groups, can wait for each card frame, and
// can be the genlock that paces the program's frames. The ID override shows a card with the
// device's name instead of the picture. Main thread only; the card work is the controller's.
#pragma once

#include "core/util/GlFbo.h"
#include "devices/ScrollingLog.h"
#include "devices/VDeviceNode.h"
#include "devices/video/deltacast/DeltacastController.h"
#include "devices/video/deltacast/DeltacastFrameRing.h"
#include "devices/video/deltacast/DeltacastGenlock.h"

#include <glm/vec2.hpp>
#include <memory>
#include <vector>

class ContentOverride;

class DeltacastDeviceNode : public VDeviceNode, public deltacast::GenlockSource
{
public:
    DeltacastDeviceNode(uint32_t id, const glm::vec2& position);
    ~DeltacastDeviceNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    void DrawSettings() override;
    bool IsRunning() override { return controller->IsRunning(); }
    void DrawReceiveToggle() override;
    void SetFrame(std::shared_ptr<NodeTexture> frame) override;
    void FinishFrame() override { controller->FinishSend(); }
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override { return CurrentTexture(); }
    bool GetTimecode(TimecodeReading& out) override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &dataLog; }
    const deltacast::DeltacastController* GenlockController() const override { return controller.get(); }

    // The picture handed on: the override card, else the delayed frame.
    std::shared_ptr<NodeTexture> CurrentTexture();
    bool OpenStream();
    void ClearLatencyRing();
    bool RebuildLatencyRing(int count, int width, int height);
    void PushLatencyFrame();
    int RingSize() const { return ring.Size(); }
    int WriteIndex() const { return ring.WriteIndex(); }
    bool StreamAlive() const { return streamAlive; }

    const std::shared_ptr<deltacast::DeltacastController> controller;
    VXProperty<bool> ForceDviD;           // 220
    VXProperty<int> Latency;              // 221, 0..16
    VXProperty<int> Encoding;             // 222, 0 YUV 4:2:2, 1 RGB
    VXProperty<bool> EnableIDOverride;    // 223
    VXProperty<glm::ivec2> OverrideRes;   // 224
    VXProperty<bool> FreeRun;             // 225
    uint32_t transmitStandard = 3;
    deltacast::HeldTimecode timecode;

private:
    ScrollingLog dataLog;
    bool vramRecountPending = true;
    bool ringRebuildPending = false;
    GlFboRef overrideFramebuffer;
    deltacast::FrameRing ring;
    bool streamAlive = true;
    std::shared_ptr<ContentOverride> contentOverride;
};

// The Devices window's maker of type 10022.
VDeviceNode* MakeDeltacastReceiver(uint32_t id, const glm::vec2& position);
