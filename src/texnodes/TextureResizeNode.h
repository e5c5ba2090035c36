// "Texture resize": scales a texture, or an OpenCV image, to a given resolution. Made from the
// catalogue it has one texture "Input" and adapts once to the type of the first wire dropped on
// it (Texture or OpenCV image), then keeps "Input", "Resolution" and "Output" of that type. A
// texture is stretched through the copy program into a framebuffer of the resolution; an image
// goes through cv::resize (bilinear), or is cloned when it already has the size.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>

namespace cv
{
class Mat;
}

class VCVMatInput;
class VCVMatOutput;
class VTextureInput;
class VTextureOutput;
class VXResolutionInput;

inline constexpr int kTextureResizeNodeType = 79;

class VTextureResizeNode : public VLayerNode
{
public:
    VTextureResizeNode(uint32_t id, const glm::vec2& position, bool startingPins);
    ~VTextureResizeNode() override;

    // Texture to Texture or OpenCV image to OpenCV image; anything else is refused.
    bool RebuildPins(int32_t fromType, int32_t toType) override;
    // After the loader made the inputs (998) or the outputs (999): binds the pins again.
    void OnPropertyChanged(int propertyId) override;
    void ReadData(const JsonValue& value) override;
    void Update(VLayerNode* loopSource) override;
    void UpdateVramUsage() override;
    void DrawNodeUi() override;
    void OnFrameEnd() override;
    void Release();

    VTextureInput* textureIn = nullptr;
    VCVMatInput* imageIn = nullptr;
    VXResolutionInput* resolutionPin = nullptr;
    VTextureOutput* textureOut = nullptr;
    VCVMatOutput* imageOut = nullptr;
    GlFboRef renderTarget;
    NodeTextureRef targetTexture;
    glm::ivec2 storedSize{960, 540};
    int32_t lastCounter = -1;
    const void* lastData = nullptr;
    bool imageChanged = true;
    bool imagePending = false;
    int32_t renderCount = 0;

    // The largest resized image the node makes; a wired resolution asking for more is refused.
    static constexpr uint64_t kMaxResizedImageBytes = uint64_t(1) << 30;
    static bool ResizedImageFits(glm::ivec2 size, size_t bytesPerPixel);

private:
    bool ResizeInto(const cv::Mat& input, glm::ivec2 size);
    void ShowSizeRefused(bool refused);
    void BindInputs();
    void BindOutputs();
    void UpdateTexture();
    void UpdateImage();
};

VLayerNode* MakeTextureResizeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
