// The Blackmagic receiver: captures video from a DeckLink card of this machine (or runs on
// another machine of the cluster) and offers its latest picture as a texture; instead of the
// picture it can offer the identification card at a resolution of its own. The capture itself
// is the device's BlackmagicController; every slot runs on the main thread.
#pragma once

#include "core/util/GlFbo.h"
#include "devices/VDeviceNode.h"
#include "devices/video/blackmagic/BlackmagicController.h"

#include <glm/vec2.hpp>
#include <memory>
#include <string>

class ContentOverride;

class BlackmagicReceiverDeviceNode : public VDeviceNode
{
public:
    BlackmagicReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~BlackmagicReceiverDeviceNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    void DrawSettings() override;
    bool IsRunning() override { return static_cast<bool>(controller->OutputFramebuffer()); }
    void DrawReceiveToggle() override;
    void DrawNodeControls() override { DrawReceiveToggle(); }
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    BlackmagicController& Controller() { return *controller; }
    bool Capturing() const { return capturing; }
    const std::string& LastProbedSource() const { return lastProbedSource; }

    VXProperty<bool> EnableIDOverride;   // 220
    VXProperty<glm::ivec2> OverrideRes;  // 221

private:
    void Start();
    void DrawThumbnail(const std::shared_ptr<NodeTexture>& texture, const std::string& caption, float width);

    std::shared_ptr<BlackmagicController> controller;
    GlFboRef overrideFramebuffer;
    bool capturing = false;
    std::string lastProbedSource;
    std::shared_ptr<ContentOverride> contentOverride;
};

// The colour texture of the controller's output framebuffer; null while it has none.
std::shared_ptr<NodeTexture> BlackmagicCurrentTexture(const BlackmagicController& controller);
