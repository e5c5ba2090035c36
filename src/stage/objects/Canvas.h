// The canvas: the flat render target that layers draw into. It has no place in the 3D scene
// (position and size stay zero), lives in the scene root's canvas list and offers its content
// to the output maps through its own content-source entry. Its content is a pair of
// framebuffers used in turn, so that every draw of a frame composites over what the frame has
// drawn so far.
#pragma once

#include "core/util/FramebufferHelpers.h"
#include "stage/ViewportActor.h"

#include <glm/vec2.hpp>
#include <memory>
#include <vector>

class ContentSource;

constexpr uint32_t PropId_CanvasResolution = 100;

class VCanvas : public ViewportActor
{
public:
    static constexpr glm::ivec2 kDefaultResolution{1920, 1080};

    VCanvas(uint32_t id, glm::ivec2 resolution = kDefaultResolution);
    ~VCanvas() override;

    void WriteJson(JsonWriter& writer) override;
    glm::ivec2 GetResolution() override { return Resolution.Value(); }
    void ResetFrameContent() override;
    void RenderTextureToContent(std::shared_ptr<NodeTexture> texture) override;
    void RenderSourceToContent(VRenderToCanvasOrObjectNode& node) override;
    void OnOwnPropertyChanged(int propertyId) override;
    void DrawInspector() override;
    void DrawTypeSection() override;
    void DrawContentSettings() override;
    void DrawResolutionField(const char* label) override;
    void DrawContentContextMenu() override;
    void ExportContentTexture() override;
    void UpdateFrame() override;
    std::shared_ptr<NodeTexture> GetContentTexture() override;
    void ReadDataJson(const JsonValue& data) override;

    // The framebuffer the last draw went into; null before the first one is made. While the
    // canvas hands a node's picture on (HandedPicture), the picture shown is that one.
    GlFboRef CurrentFramebuffer() const;
    // The picture of a node whose composite would only have copied it: the canvas shows it
    // as it is, without drawing. Null while the canvas shows its own framebuffer.
    const NodeTextureRef& HandedPicture() const { return mHanded; }
    // True when the canvas, its folder or the folder chain is disabled.
    bool IsEffectivelyDisabled() const;

    VXProperty<glm::ivec2> Resolution;  // 100 "Data"."Res"

    DoubleFramebufferRef Framebuffers;
    std::vector<VRenderToCanvasOrObjectNode*> FrameNodes;
    bool ClearedWhileDisabled = false;
    // Both framebuffers hold opaque black and nothing has drawn into them since.
    bool BlackSinceLastDraw = false;

private:
    // Both framebuffers at the resolution; true when they were made again.
    bool EnsureFramebuffers(glm::ivec2 size);
    // Both framebuffers at the size the resolution has on this machine; a resolution they
    // cannot take gives way to the last one they took. True when they were made again.
    bool FitFramebuffers();
    // The first two steps of every composite: nothing when disabled or overridden; else the
    // double buffer turns and the frame's first draw starts from transparent black. Returns the
    // framebuffer drawn so far (null at the first draw) through previous.
    bool BeginComposite(GlFboRef& previous, bool nodePresent);
    void ReleaseOverrideFrame();
    // The picture handed on earlier this frame, which a further composite draws over; null at
    // the frame's first composite.
    NodeTextureRef HandedSoFar() const;
    // The content size over the resolution (below 1 for a downsampled canvas).
    float ContentRatio() const;
    // After a node's picture is in the content (drawn, or kept from the frame before): the
    // areas are cut again and the node counts for this frame's content state.
    void NoteHandedNode(VRenderToCanvasOrObjectNode& node);

    std::unique_ptr<ContentSource> mSourceEntry;
    // The last resolution the framebuffers took: what a refused one gives way to.
    glm::ivec2 mTakenResolution;

    // A frame's first composite, and how many the last frame had. When the last frame held one
    // composite only and this frame's first is the same unchanged picture handed the same way
    // into the untouched framebuffer that shows it, that framebuffer already holds the result.
    struct CompositeKey
    {
        const void* node = nullptr;
        unsigned texture = 0;
        uint64_t generation = 0, target = 0;
        int32_t clipMode = 0;
        float blendStrength = 0.0f, ratio = 0.0f;
        bool operator==(const CompositeKey&) const = default;
    };
    CompositeKey mFirstComposite;
    // Set by a frame's first composite when it is a plain copy of the node's picture; kept
    // until a composite draws or the frame's step finds nothing drew.
    NodeTextureRef mHanded;
    int mCompositesThisFrame = 0, mCompositesLastFrame = 0;
};

// True when the JSON's "Data" is an object or an array.
bool HasCanvasData(const JsonValue& json);

// The maker of canvases from their stage-object JSON; null when "Data" is neither an object
// nor an array.
VCanvas* CreateCanvasFromJson(uint32_t requestedId, const JsonValue& json);

// The canvas behind an object pointer (null for anything else).
VCanvas* AsCanvas(VXObject* object);
