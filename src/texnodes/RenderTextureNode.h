// Where a layer's picture leaves the node program: the "Render texture" node places its texture
// into a target object's render target (position, anchor, rotation, scale, fitting, opacity) and
// hands itself to that object, which composites it over what earlier nodes gave it this frame
// with the node's blend mode and strength.
#pragma once

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "graph/nodes/VLayerNode.h"

#include <functional>
#include <glm/vec2.hpp>

class VBooleanInput;
class VIntegerInput;
class VTextureInput;
class VXFloatInput;
class VRenderToCanvasOrObjectNode;

inline constexpr int kRenderTextureNodeType = 5;
inline constexpr int kBlendModeCount = 21;  // 0 "Normal" .. 20 "HSV Saturation"

enum ClipMode : int32_t
{
    ClipMode_PixelPerfect = 0,
    ClipMode_Fit = 1,
    ClipMode_Crop = 2,
    ClipMode_Stretch = 3,
};

// How a picture is placed in a target; kept between frames and read by the target object.
struct RenderPlacement
{
    int32_t x = 0;
    int32_t y = 0;
    float opacity = 1.0f;
    float angle = 0.0f;  // degrees, clockwise on the output
    bool anchorCenter = false;
    int32_t clipMode = ClipMode_PixelPerfect;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    int32_t blendMode = 0;  // -1: none (a plain copy)
    float blendStrength = 1.0f;
};

// The size a content of textureSize takes in a target of targetSize by the clip mode, before
// the record's scale: "Fit" inside, "Crop" covering, "Stretch" the target, anything else the
// texture's own size times the factors and |multiplier|. Zero for an empty texture or target.
glm::vec2 FittedContentSize(int32_t clipMode, glm::ivec2 textureSize, glm::ivec2 targetSize, glm::vec2 factors,
                            float multiplier);

// True when DrawTextureFitted would leave a target of targetSize and targetFormat holding
// exactly the content's pixels: the content is the target's size and format (or RGB into
// RGBA), placed at the corner unturned, unscaled and unflipped, at full opacity, without a
// blend. Whoever would draw such a copy may hand the content on instead.
bool FittedDrawIsPlainCopy(const NodeTexture& content, glm::ivec2 targetSize, unsigned targetFormat, glm::vec2 flip,
                           float multiplier, glm::vec2 factors, const RenderPlacement& record,
                           float texelPrecision = 0.0f);

// Draws the content through the fitting and blending program into the whole target: placement,
// rotation and opacity from the record, the blend mode against the background texture (none:
// transparent). Nothing without content or with a target or content of no pixels; false then,
// or when the program cannot be built. texelPrecision keeps sampling that far off the edges.
bool DrawTextureFitted(const NodeTexture* content, unsigned backgroundTexture, const GlFbo& target,
                       glm::vec2 flip, float multiplier, glm::vec2 factors, const RenderPlacement& record,
                       float texelPrecision = 0.0f);

// What the node needs of the object it renders into (a canvas, a screen, a projector's content).
class RenderTextureTarget
{
public:
    virtual ~RenderTextureTarget() = default;
    // The target's resolution; (-1, -1) when it has none.
    virtual glm::ivec2 GetResolution() = 0;
    // Takes the node for this frame; the object draws its picture into its content
    // (DrawActorContentTexture).
    virtual void RenderSourceToContent(VRenderToCanvasOrObjectNode& node) = 0;
    // Takes a finished picture as its content for this frame (what a "Set texture" node hands).
    virtual void RenderTextureToContent(std::shared_ptr<NodeTexture> texture) { (void)texture; }
    // How far the node's own pass keeps its sampling off the picture's edges: the margin the
    // object draws its content with (the project's pixel epsilon for stage objects).
    virtual float TexelPrecision() { return 0.0f; }
};

// Finds the object a node renders into from its first input; the stage installs it. Null
// without one, or when it finds none.
using RenderTextureTargetResolver = std::function<RenderTextureTarget*(VLayerNode&)>;
void SetRenderTextureTargetResolver(RenderTextureTargetResolver resolver);
// The resolver's answer for the node; null while none is installed.
RenderTextureTarget* ResolveRenderTextureTarget(VLayerNode& node);

class VRenderToCanvasOrObjectNode : public VLayerNode
{
public:
    VRenderToCanvasOrObjectNode(uint32_t id, const glm::vec2& position, bool addDefaultPins = true);
    ~VRenderToCanvasOrObjectNode() override;

    // Finds and caches the inputs by name (after a pin rebuild too); missing ones mark the node
    // as an older build.
    void BindPins();
    void OnPropertyChanged(int propertyId) override;
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void UpdateVramUsage() override;
    void DrawNodeUi() override;
    void OnFrameEnd() override;
    NodeTextureRef GetPreviewTexture() const;
    NodeTextureRef GetLayerOutputPreview() const override { return GetPreviewTexture(); }

    // The node's picture: its render target's colour texture, or the input texture itself when
    // the node would only have copied it (then the node holds no target); null before a pass.
    NodeTextureRef GetOutputTexture() const { return targetTexture; }
    // Whether this frame's picture is the input handed on rather than drawn.
    bool HandsInputOn() const { return targetTexture && !renderTarget; }
    void ReleaseTarget();

    // The object rendered into when no resolver names one (an object of the caller's own).
    RenderTextureTarget* target = nullptr;

    NodeTextureRef heldTexture;
    GlFboRef renderTarget;
    NodeTextureRef targetTexture;
    RenderPlacement placement;
    int32_t renderCount = 0;  // node passes drawn so far

    // What the node pass last drew: the same unchanged picture placed the same way into the
    // same, untouched target is already there.
    struct PassKey
    {
        unsigned texture = 0;
        uint64_t generation = 0, target = 0;
        int32_t x = 0, y = 0, clipMode = 0;
        float opacity = 0.0f, angle = 0.0f, scaleX = 0.0f, scaleY = 0.0f;
        bool anchorCenter = false;
        float margin = 0.0f;
        bool operator==(const PassKey&) const = default;
    };
    PassKey lastPass;

    VTextureInput* texturePin = nullptr;
    VXFloatInput *opacityPin = nullptr, *anglePin = nullptr, *blendStrengthPin = nullptr;
    VXFloatInput *scalePin = nullptr, *scaleXPin = nullptr, *scaleYPin = nullptr;
    VIntegerInput *xPin = nullptr, *yPin = nullptr, *clipModePin = nullptr, *blendModePin = nullptr;
    VBooleanInput* anchorPin = nullptr;

private:
    RenderTextureTarget* FindTarget();
    // Makes or keeps the render target at the resolution; false when GL gave none.
    bool EnsureTarget(glm::ivec2 resolution);
};

VLayerNode* MakeRenderTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
