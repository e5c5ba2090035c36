// The NDI sender: publishes the texture a layer node hands it (Set texture) as one NDI stream.
// Each sending frame the texture is drawn into one of two framebuffers, the picture drawn into
// that framebuffer two sends earlier is read back through a pixel buffer into one of two CPU
// surfaces, and that surface is sent asynchronously while a receiver is connected. The two
// surfaces alternate with the framebuffers: NDI may read a sent surface until the next send
// call, and the next readback writes the other one. Main thread only.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "devices/VDeviceNode.h"
#include "platform/sdk/ndi/NdiLibrary.h"
#include "render/ndi/NdiVideoFrame.h"

#include <array>
#include <memory>

// One entry of the sender's frame-rate choice.
struct NdiFrameRateEntry
{
    int numerator;
    int denominator;
    const char* label;
};
// The choices in menu order; the last is "Custom".
const std::vector<NdiFrameRateEntry>& NdiFrameRateTable();
// The entry shown for a rate: the last ("Custom") when custom is set or no entry has the rate.
int NdiFrameRateEntryOf(int numerator, int denominator, bool custom);

class NDISenderDeviceNode : public VDeviceNode
{
public:
    NDISenderDeviceNode(uint32_t id, const glm::vec2& position);
    ~NDISenderDeviceNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    bool IsRunning() override { return static_cast<bool>(GetTexture()); }
    void DrawReceiveToggle() override;
    void SetFrame(std::shared_ptr<NodeTexture> frame) override;
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    // Opens the NDI sender under Name; false when open already, when another running NDI
    // sender device has the name, or when the library makes no sender.
    bool Open();
    void Close();
    bool HasSender() const { return static_cast<bool>(sender); }
    bool IsOpen() const { return open; }
    const NdiFrameSettings& FrameSettings() const { return frameSettings; }
    // Chooses entry `index` of the frame-rate table as one undoable step.
    void ChooseFrameRate(int index);

    VXSizedStringProperty<32> StreamName;  // 220: the NDI sender name ("Sender" in the project)
    VXSizedStringProperty<32> Group;       // 221
    VXProperty<int> Numerator;             // 28
    VXProperty<int> Denominator;           // 29
    VXProperty<bool> Custom;               // 30
    bool ClockVideo = false;
    bool MetaData = false;                 // kept and saved; frames carry no metadata
    int TextureRefreshFrame = 0;           // 0: every frame; n (1..5): every (n + 1)-th frame
    int SeenEditCount = 0;
    int EditCount = 0;                     // advanced by the "Set ndi stream" node

private:
    void AllocateReadback(int width, int height);
    void ReleaseReadback();
    // Reads what framebuffer `framebuffer` held into surface `surface`, then draws the held
    // texture into that framebuffer.
    void RenderAndReadBack(int framebuffer, int surface);

    std::unique_ptr<vxndi::NdiSender> sender;
    NodeTextureRef heldTexture;
    std::array<GlFboRef, 2> framebuffers;
    std::array<unsigned, 2> pixelBuffers{0, 0};
    std::array<Surface8u, 2> surfaces;
    bool haveSurfaces = false;
    // The framebuffers take turns every drawn frame, so that each picture leaves in the order
    // it was drawn; the surface NDI was last handed (-1: none) is never written until the
    // next send, whatever the frames in between did.
    int framebufferIndex = 0;
    int heldSurface = -1;
    int frameCounter = 0;
    NdiFrameSettings frameSettings;
    bool open = false;
    std::string enabledSourceName;
    bool editedFromLayouts = false;
};
