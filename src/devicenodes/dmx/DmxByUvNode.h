// DMX by UV: a CSV pixel map lists texture positions with a DMX universe and start channel; the
// node samples its input texture at every listed pixel on the GPU whenever the texture or a
// setting changed, and the DMX step has it write each pixel's colour as one to sixteen bytes
// (RGB, RGBW, BGR, BGRW, W or the user's own letters) into the DMX output buffer.
#pragma once

#include "core/object/VXProperty.h"
#include "core/object/vocabulary/DeviceLabelTables.h"  // DMXPixelCalcMethod_, the W byte of RGBW, BGRW and W
#include "graph/nodes/VLayerNode.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

class FileDialogRequester;
class UvPixelMapSampler;
class VBooleanInput;
class VIntegerInput;
class VStringInput;
class VTextureInput;

inline constexpr int32_t kDmxByUvNodeType = 178;
inline constexpr int kDmxByUvCustomBytesPropertyId = 220;
inline constexpr int kDmxByUvPixelTypePropertyId = 221;
inline constexpr int kDmxByUvPixelMethodPropertyId = 222;
inline constexpr int kDmxByUvMaxCustomBytes = 16;

enum DmxPixelType : int32_t
{
    DmxPixel_RGB = 0,
    DmxPixel_RGBW = 1,
    DmxPixel_BGR = 2,
    DmxPixel_BGRW = 3,
    DmxPixel_W = 4,
    DmxPixel_Custom = 5,
};

// The bytes of one pixel in a layout, from its colour (each component 0..1). The letters of
// the custom layout come from `custom`; a letter that names no component writes nothing (-1)
// but keeps its place.
std::vector<int> DmxPixelBytes(float r, float g, float b, int32_t pixelType, int32_t method, const std::string& custom);

class VDMXByUVNode : public VLayerNode
{
public:
    VDMXByUVNode(uint32_t id, const glm::vec2& position, bool addDefaultPins);
    ~VDMXByUVNode() override;

    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    void DrawNodeUi() override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;
    std::vector<std::string> GetReferencedFiles() override;

    // The DMX step: the pixels into `buffer` (the whole DMX output buffer, 65,536 universes of
    // 512 bytes), faded by `masterFade`; the universes it wrote or vacated go to `touched`, in
    // ascending order. Pixels outside the buffer are cut at its end.
    void WriteDmx(std::span<uint8_t> buffer, float masterFade, std::vector<int32_t>& touched);

    // "Channels" of the custom layout: the letters cut to, or filled with "R" up to, `count`.
    void SetCustomByteCount(int count);
    // The file dialog's answer: the first path becomes the CSV Path.
    void OnFileChosen(const std::vector<std::filesystem::path>& paths);

    UvPixelMapSampler* Sampler() const { return mSampler.get(); }
    // How often the CSV was read, for the ones who watch the reload rules.
    int loadCount = 0;

    VXProperty<std::string> customPixelBytes;  // 220
    VXProperty<int32_t> pixelType;             // 221
    VXProperty<int32_t> pixelMethod;           // 222

    VTextureInput* inputPin = nullptr;
    VStringInput* csvPathPin = nullptr;
    VIntegerInput* delimiterPin = nullptr;
    VIntegerInput* channelOffsetPin = nullptr;
    VBooleanInput* adaptResolutionPin = nullptr;

private:
    void BindPins();
    std::string CsvPath() const;

    std::unique_ptr<UvPixelMapSampler> mSampler;
    std::shared_ptr<FileDialogRequester> mDialogRequester;
    int mEditedByteCount = -1;  // "Channels" while its edit runs; -1 otherwise
};

void RegisterDmxByUvNodeMaker();
void UnregisterDmxByUvNodeMaker();
