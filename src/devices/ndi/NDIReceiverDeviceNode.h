// The NDI receiver: finds NDI sources (by group and extra addresses), connects to the chosen one
// when switched on, reconnects after a project load, and offers the stream's latest picture as
// a texture, its audio to the audio nodes and its metadata as text. Everything runs on the main
// thread; each capture takes at most one frame and never waits.
#pragma once

#include "core/util/GlFbo.h"
#include "devices/VDeviceNode.h"
#include "graph/pins/TexturePins.h"
#include "platform_audio/AudioBuffer.h"
#include "platform/sdk/ndi/NdiLibrary.h"
#include "render/shaders/GlTexture.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class ContentOverride;

// The receiver of one connection and what it took from it.
struct NdiReceiverRecord
{
    std::unique_ptr<vxndi::NdiReceiver> handle;
    GlTextureRef texture;     // BGRA frames as RGBA texels
    std::vector<uint8_t> packedRows;  // a frame whose stride is no whole number of pixels, packed
    std::string metadata;     // the last metadata text
    AudioSampleBufferRef audio;  // interleaved, `capacity` frames, written round
    int capacity = 0;
    int writePosition = 0;
    int captures = 0;  // audio frames taken into the ring
    int droppedBlocks = 0;  // audio blocks that did not go through the rings
    int droppedLogged = 0;  // of those, told in the log so far

    // A float ring of one channel: a block is written only when all of it fits, and read only
    // when all of it is there (one slot stays free, so full and empty differ).
    struct SampleRing
    {
        explicit SampleRing(size_t size = 0) : data(size, 0.0f) {}
        bool Write(const float* samples, size_t count);
        bool Read(float* samples, size_t count);
        size_t Available() const;
        size_t Free() const { return data.empty() ? 0 : data.size() - 1 - Available(); }
        // Makes the ring `size` floats long, keeping what it holds.
        void Grow(size_t size);
        std::vector<float> data;
        size_t head = 0, tail = 0;
    };
    std::vector<SampleRing> rings;  // one per channel
    std::vector<float> blockScratch;

    // One video frame into the texture (made or resized as needed); false when none waited.
    bool CaptureVideo();
    // One audio frame through the channel rings into the buffer; its capacity is sized from
    // the audio output's frames per block. The rings grow for a block longer than they take,
    // the buffer is made anew for one longer than it holds; a block of more than
    // kNdiMaxAudioBlock samples is dropped and counted. False when no audio frame waited.
    bool CaptureAudio(int framesPerBlock);
    // The samples the audio path holds: the buffer, the channel rings and the block scratch.
    size_t HeldAudioSamples() const;
};

class NDIReceiverDeviceNode : public VDeviceNode
{
public:
    NDIReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~NDIReceiverDeviceNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    bool IsRunning() override { return static_cast<bool>(framebuffer); }
    void DrawReceiveToggle() override;
    void Disable() override;
    std::shared_ptr<NodeTexture> GetTexture() override;
    // The framebuffer's memory and the received texture's RGBA texels, in MiB.
    void UpdateVramUsage() override;
    std::string GetInfoText() override { return statusText; }
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;

    // Refreshes the source list from the finder (re-made first when its settings changed);
    // clockOnly only stamps the retry clock.
    void ScanSources(bool clockOnly);
    // The first source named `name`, or whose stream part (inside the parentheses) is `name`.
    int FindSourceIndex(const std::string& name);
    bool HasReceiver() const { return static_cast<bool>(receiver); }
    const NdiReceiverRecord* Receiver() const { return receiver.get(); }
    const std::vector<std::string>& SourceNames() const { return sourceNames; }
    const std::string& Metadata() const;
    AudioSampleBufferRef AudioBuffer() const { return receiver ? receiver->audio : nullptr; }
    // The audio ring in planar form (made again only after a capture) and the ring's frame
    // written next; false while there is no audio.
    bool PlanarAudio(std::shared_ptr<const vxaudio::Buffer>& out, int64_t& framePosition);
    // The steady clock in nanoseconds; tests step their own.
    int64_t (*Clock)() = nullptr;
    void RequestRescan() { rescanRequested = true; finderSettingsChanged = true; }

    int AttemptsLeft = 0;
    VXSizedStringProperty<260> Sender;  // 220: full NDI name, "None" = no source
    VXSizedStringProperty<32> Group;    // 221
    VXProperty<bool> HoldFrame;         // 222
    VXProperty<bool> EnableIDOverride;  // 223
    VXProperty<glm::ivec2> OverrideRes; // 224
    VXProperty<bool> Audio;             // 225
    VXProperty<float> Gamma;            // 226, kept above 0
    bool MetaData = false;
    std::string ExtraIPs;               // at most 63 characters
    std::string statusText;

private:
    bool Open();
    // The finder's sources become the list, their names the suggestions.
    void TakeSources(std::vector<vxndi::NdiSource> found);
    void ReleaseFramebuffer();
    // The framebuffer's picture, captioned, at a width.
    void DrawFramebufferThumbnail(const std::string& caption, float width);
    void DrawPicture();
    int64_t Now() const;

    std::shared_ptr<ContentOverride> contentOverride;
    bool open = false;
    std::vector<std::string> sourceNames;
    std::vector<vxndi::NdiSource> sources;
    bool rescanRequested = true;
    std::unique_ptr<NdiReceiverRecord> receiver;
    int64_t retryClock = 0;
    std::unique_ptr<vxndi::NdiFinder> finder;
    bool finderSettingsChanged = true;
    std::shared_ptr<const vxaudio::Buffer> planarAudio;
    int planarCaptures = -1;
    GlFboRef framebuffer;
    std::string enabledSourceName;
    bool editedFromLayouts = false;

public:
    int SeenEditCount = 0;
    int EditCount = 0;
};

// The lowest gamma a picture is drawn with: the shader raises colours to 1/gamma.
inline constexpr float kNdiMinimumGamma = 0.01f;
// The longest audio block a channel takes, in samples: over a second at 48 kHz, where a source
// sends one video frame's worth; the rings and the buffer are never made larger for one.
inline constexpr int kNdiMaxAudioBlock = 65536;
// The most samples (of all channels) the audio buffer is made for beyond one frame: 64 MiB.
inline constexpr int64_t kNdiMaxAudioBufferSamples = int64_t(1) << 24;
