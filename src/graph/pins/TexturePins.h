// Pins that pass large shared resources between nodes without copying them on each read: GL
// textures, OpenCV images and audio buffers, each held by shared pointer. Textures and images
// carry a change counter (0..255, -1 before the first store) that tells a consumer whether the
// content is new, so that a node re-renders only when its source did. These pins have no value
// widget and no saved data.
#pragma once

#include "core/util/NodeTexture.h"
#include "graph/pins/VNodeInputOutput.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace cv
{
class Mat;
}

inline constexpr int32_t PinDataType_Texture = 7;
inline constexpr int32_t PinDataType_OpenCV = 8;
inline constexpr int32_t PinDataType_Audio = 15;

// Interleaved float samples.
struct AudioSampleBuffer
{
    int frames = 0;
    int channels = 0;
    std::vector<float> samples;
};
using AudioSampleBufferRef = std::shared_ptr<AudioSampleBuffer>;

// 0..255, then 0 again; -1 (nothing stored) steps to 0.
int32_t AdvanceTextureCounter(int32_t counter);

// The folder the last texture or image export wrote into; the next export dialog starts there.
// The process's working directory is never changed by an export.
const std::filesystem::path& LastTextureExportFolder();

class VTextureOutput;

class VTextureInput : public VNodeInput
{
public:
    VTextureInput(const std::string& name, VLayerNode* owner);
    explicit VTextureInput(PinOwnerVariable* owner);  // a variable's "Value"

    bool IsUnconnected() const override { return false; }
    void DrawValueWidget(ImDrawList*, const ImVec2&, int) override {}
    // The output at the first connection, or null.
    VTextureOutput* Source() const;
    // The texture of the output at the first connection, whose counter becomes the input's;
    // the input's own texture (what a variable stored) when there is no connection.
    NodeTextureRef ReadTexture();
    // Stores a texture and advances the change and set counters, whatever the texture.
    void SetTexture(NodeTextureRef value);

    NodeTextureRef texture;
    int32_t changeCounter = -1;
    int32_t setCounter = -1;
    // Every SetTexture, never wrapping: the 8-bit counters above come round to where they stood
    // after 256 writes, which must still count as writes.
    uint64_t writes = 0;

private:
    // The output the last read came from: a wire moved to another output counts as a change.
    const VTextureOutput* lastSource = nullptr;
    // Reading one past the output's number, kept while the wire stays, so that the move shows
    // as one change and the next read does not show a second.
    bool shifted = false;
};

class VTextureOutput : public VNodeOutput
{
public:
    VTextureOutput(const std::string& name, VLayerNode* owner);

    // Stores the texture; the counter advances unless the held and the new one are both empty.
    void SetValue(NodeTextureRef value);
    // Stores the texture with the counter of its origin (pass-through and converters). When a
    // different picture or a new counter comes with the number this output already shows, the
    // counter advances instead: the nodes after it tell a new picture by the number alone.
    void SetValueWithCounter(NodeTextureRef value, int32_t counter);
    std::string WatchText() const override;
    void DrawContextMenuItems() override;
    // The "Export" item: writes the texture as PNG into the project's exports folder, named by
    // the owner node's type. Nothing without a texture; false when nothing was written.
    bool Export(std::filesystem::path* written = nullptr);

    NodeTextureRef texture;
    int32_t changeCounter = -1;

private:
    // The counter last handed to SetValueWithCounter; none after SetValue.
    static constexpr int32_t kNoHandedCounter = INT32_MIN;
    int32_t handedCounter = -1;
};

class VCVMatOutput;

class VCVMatInput : public VNodeInput
{
public:
    VCVMatInput(const std::string& name, VLayerNode* owner);
    explicit VCVMatInput(PinOwnerVariable* owner);
    ~VCVMatInput() override;

    bool IsUnconnected() const override { return false; }
    void DrawValueWidget(ImDrawList*, const ImVec2&, int) override {}
    // The image and counter of the output at the first connection, else the own ones; shared.
    std::shared_ptr<cv::Mat> GetValue(int32_t* counter = nullptr) const;

    std::shared_ptr<cv::Mat> image;  // never null
    int32_t changeCounter = -1;
};

class VCVMatOutput : public VNodeOutput
{
public:
    VCVMatOutput(const std::string& name, VLayerNode* owner);
    ~VCVMatOutput() override;

    // Copies the pixels into the output's own matrix (holders of it see the new content) and
    // takes the counter; the producer decides when it advances.
    void SetMat(const cv::Mat& source, int32_t counter);
    std::string WatchText() const override;

    std::shared_ptr<cv::Mat> image;  // never null
    int32_t changeCounter = -1;
};

class VAudioBufferInput : public VNodeInput
{
public:
    VAudioBufferInput(const std::string& name, VLayerNode* owner);
    explicit VAudioBufferInput(PinOwnerVariable* owner);

    bool IsUnconnected() const override { return false; }
    void DrawValueWidget(ImDrawList*, const ImVec2&, int) override {}
    // The buffer of the output at the first connection, else the own one.
    AudioSampleBufferRef GetValue() const;

    AudioSampleBufferRef buffer;
};

class VAudioBufferOutput : public VNodeOutput
{
public:
    VAudioBufferOutput(const std::string& name, VLayerNode* owner);
    // Shares the buffer of an audio input; any other pin changes nothing.
    void AdoptValue(VNodeInputOutput* other) override;
    std::string WatchText() const override;

    AudioSampleBufferRef buffer;
};
