// The Unreal texture-share receiver: follows an nDisplay viewport (share "nDisplay") or a named
// share of Unreal Engine, through the texture-share client of the project's engine version,
// draws the received picture into its own framebuffer (gamma, upright) and hands that to the
// nodes; it reports the frame number and timecode the picture carried and how far they lag
// the program's own frame count and the Unreal link's timecode. Main thread throughout.
#pragma once

#include "core/util/Timecode.h"

#include "core/util/GlFbo.h"
#include "devices/VDeviceNode.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ContentOverride;
namespace vxts
{
class CinderUETextureShare;
}

// What the receivers need of the Unreal Engine link and the project; each answer falls back to
// "no link" while its owner is not there.
struct TextureShareReceiverHooks
{
    // The project's Unreal Engine version: 0 "4.27", 1 to 5 the 5.x versions.
    std::function<int()> unrealEngineVersion;
    // The link's "Wait For UE Texture" and "UE Wait time (ms)" (5 without a link), and the
    // steady-clock nanoseconds of its last timestep write.
    std::function<bool()> waitForTexture;
    std::function<int()> waitDelayMs;
    std::function<int64_t()> lastTimestepWriteNs;
    // The link shares its memory with Unreal Engine (the timestep exchange runs).
    std::function<bool()> linkActive;
    // Frames from the given timecode bytes (hours, minutes, seconds, frames in the engine
    // version's order) to the link's current timecode; false while the link has no timecode.
    std::function<bool(const uint8_t bytes[4], int32_t& frames)> timecodeLatencyFrames;
    // This machine follows a Vorsync session (cluster on, not the Primary, a session held).
    std::function<bool()> isVorsyncFollower;
    // The steady clock and the main thread's sleep of the frame step (tests step their own).
    std::function<int64_t()> nowNs;
    std::function<void(int64_t deadlineNs)> sleepUntilNs;
};
TextureShareReceiverHooks& GetTextureShareReceiverHooks();
// Frames from the timecode bytes a share carries to `now`, at the project frame rate: hours,
// minutes, seconds and frames as bytes 0, 1, 2, 3 from Unreal Engine 5, as bytes 0, 3, 2, 1
// from Unreal Engine 4 (version 0). False while no timecode goes to Unreal (`active`).
bool TextureShareTimecodeLatency(const timecodeHMSF& now, bool active, int engineVersion, const uint8_t bytes[4],
                                 int32_t& frames);
int CurrentUnrealEngineVersion();

// Status values; 2 is read elsewhere to find receivers that deliver frames.
enum TextureShareStatus : int32_t
{
    TextureShareStatus_Idle = 0,
    TextureShareStatus_Opening = 1,
    TextureShareStatus_Receiving = 2,
    TextureShareStatus_Failed = 3,
};

// The lowest gamma a picture is drawn with: the shader raises colours to 1/gamma.
inline constexpr float kTextureShareMinimumGamma = 0.01f;

class TextureShareReceiverDeviceNode : public VDeviceNode
{
public:
    TextureShareReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~TextureShareReceiverDeviceNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void PostUpdate() override;
    void UpdateVramUsage() override;
    void DrawSettings() override;
    bool IsRunning() override { return static_cast<bool>(framebuffer); }
    void DrawReceiveToggle() override;
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override;
    // "TextureShare not available" while the SDK is absent.
    std::string GetInfoText() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    // The frame and texture sync values of the last update against the program's frame count.
    void RefreshSyncState();

    int32_t Status() const { return status; }
    bool IsOpen() const { return open; }
    vxts::CinderUETextureShare* Client() const { return client.get(); }
    const GlFboRef& Framebuffer() const { return framebuffer; }
    // The share name the client is made for: "nDisplay" in mode 0, else the handle.
    std::string ShareName() const;
    float DrawnGamma() const;

    // The frame marker of the picture and the data marker beside it, with their latencies.
    struct Marker
    {
        uint8_t timecode[4] = {0, 0, 0, 0};
        int32_t frame = 0;
    };
    Marker frameMarker;
    Marker objectMarker;
    bool frameDataValid = false;
    int32_t frameLatency = 0;
    bool frameTimecodeValid = false;
    int32_t frameTimecodeLatency = 0;
    bool objectDataValid = false;
    bool objectTimecodeValid = false;
    int32_t objectFrameLatency = 0;
    int32_t objectTimecodeLatency = 0;
    // The program's frame count at the last update and the sync lag it showed.
    int64_t syncFrame = 0;
    int32_t frameSyncLag = 0;
    int32_t textureSyncLag = 0;

    VXSizedStringProperty<32> TextureName;   // 187 "Name": texture (Custom) or viewport (nDisplay)
    VXProperty<int32_t> SyncFrame;           // 188
    VXProperty<int32_t> SyncTexture;         // 189
    VXProperty<int32_t> SyncGpu;             // 190, stored only
    VXSizedStringProperty<32> Handle;        // 199
    VXProperty<int32_t> Mode;                // 200: 0 nDisplay, 1 Custom
    VXProperty<float> Gamma;                 // 201
    VXProperty<bool> EnableIDOverride;       // 220
    VXProperty<glm::ivec2> OverrideRes;      // 221

private:
    bool Open();
    bool CreateClient();
    void RenderShare();
    // The share names of the stage's projectors and throwers, each a choice of viewport name.
    void DrawViewportSuggestions();
    void ReleaseFramebuffer();
    void DrawLatencyTable(const char* title, const char* tableId, const Marker& marker, int32_t latency,
                          bool timecodeValid, int32_t timecodeLatency);

    std::string sourceName;
    std::shared_ptr<ContentOverride> contentOverride;
    int32_t status = TextureShareStatus_Idle;
    bool open = false;
    std::shared_ptr<vxts::CinderUETextureShare> client;
    GlFboRef framebuffer;
};

// The names of the sync policies, as the settings show them.
const char* TextureShareFrameSyncName(int32_t value);
const char* TextureShareTextureSyncName(int32_t value);
// The nDisplay share names of the stage's projectors and throwers, in stage order.
std::vector<std::string> TextureShareViewportSuggestions();
// The frame number as the latency table shows it: all 32 bits, unsigned.
std::string TextureShareFrameNumberText(int32_t frame);
// The timecode bytes in display order (hours, minutes, seconds, frames) for an engine version.
void TextureShareTimecodeInDisplayOrder(const uint8_t bytes[4], int engineVersion, int out[4]);
