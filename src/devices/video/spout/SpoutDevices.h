// The Spout devices: a receiver that takes the texture of one Spout sender chosen in its
// "Run on" selection (family 2) and offers it to layer nodes, or shows the identification card
// instead; and a sender that shares, under its name, each texture a layer node hands it
// (Set texture), once per texture. Main thread, in the GL context.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "devices/VDeviceNode.h"
#include "platform/sdk/spout/SpoutLibrary.h"

#include <glm/vec2.hpp>
#include <memory>
#include <vector>

class ContentOverride;
struct SpoutSenderRecord;

// The Spout senders of this machine as the source scan lists them (family 2): the names the
// names block holds, each with the size and format of its shared texture; a sender whose
// record cannot be read is left out.
std::vector<SpoutSenderRecord> ListSpoutSenders();

struct SpoutReceiverRecord
{
    std::unique_ptr<vxspout::SpoutReceiver> receiver;
    NodeTextureRef texture;  // the texture received into; follows the sender's size
    void Destroy();
};

class SpoutReceiverDeviceNode : public VDeviceNode
{
public:
    SpoutReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~SpoutReceiverDeviceNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    void DrawSettings() override;
    void DrawReceiveToggle() override;
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    bool Open();
    bool HasReceiver() const { return static_cast<bool>(record); }
    const std::string& SourceName() const { return enabledSourceName; }

    char CustomName[32] = {};
    VXProperty<bool> EnableIDOverride;   // 220
    VXProperty<glm::ivec2> OverrideRes;  // 221

private:
    std::string enabledSourceName;
    std::unique_ptr<SpoutReceiverRecord> record;
    bool open = false;
    GlFboRef cardFramebuffer;
    NodeTextureRef currentTexture;
    std::shared_ptr<ContentOverride> contentOverride;
};

class SpoutSenderDeviceNode : public VDeviceNode
{
public:
    SpoutSenderDeviceNode(uint32_t id, const glm::vec2& position);
    ~SpoutSenderDeviceNode() override;

    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    bool IsRunning() override { return static_cast<bool>(framebuffer); }
    void DrawReceiveToggle() override;
    void SetFrame(std::shared_ptr<NodeTexture> frame) override;
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override { return framebuffer ? NodeTexture::OfFramebuffer(framebuffer) : nullptr; }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    bool HasSender() const { return static_cast<bool>(sender); }
    bool HoldsTexture() const { return static_cast<bool>(heldTexture); }

    VXSizedStringProperty<32> SenderName;  // 220

private:
    void RenderFrame();

    std::unique_ptr<vxspout::SpoutSender> sender;
    GlFboRef framebuffer;
    NodeTextureRef heldTexture;
    bool open = false;
    std::string enabledSourceName;
};
