// A projector: the stage object that stands for one physical projector. It is a capture device
// with a pose and a lens; each frame it renders the stage objects it observes through its
// world camera into its own output framebuffer (or shows its content override), and that
// picture is its content.
#pragma once

#include "core/util/FramebufferHelpers.h"
#include "stage/VpCaptureDevice.h"

#include <glm/mat4x4.hpp>
#include <string>
#include <vector>

enum ProjectorPropertyId : uint32_t
{
    PropId_MaskObjects = 66,
    PropId_RenderViewport = 73,
    PropId_Okul = 92,
    PropId_Antialiasing = 104,
    PropId_RenderCalibrationPoints = 220,
    PropId_Lumens = 221,
    PropId_CalibrationBackground = 222,
    PropId_CalibrationCircleColor = 223,
    PropId_CalibrationCircleRadius = 224,
    PropId_CalibrationLineThickness = 225,
    PropId_RenderWireframe = 226,
    PropId_WireframeLineThickness = 227,
};

class VProjector : public VpCaptureDevice
{
public:
    // Resolution presets: 0 3840 x 2160, 1 1920 x 1200, 2 1920 x 1080, 3 1280 x 720, any
    // other 640 x 360.
    VProjector(uint32_t id, const glm::vec3& position, int32_t preset = 2);
    ~VProjector() override;

    static glm::ivec2 PresetResolution(int32_t preset);
    // Made by "Type" 4 from a stage object's JSON: preset 2, then the JSON is read.
    static ViewportActor* CreateFromJson(uint32_t requestedId, const JsonValue& json);

    // ---- camera ------------------------------------------------------------------------------
    // The camera of the world pose (parents included; scale dropped) with the aspect of the
    // output framebuffer.
    PerspectiveCamera GetWorldCamera() const;
    void ComputeViewProjection(glm::mat4& projection, glm::mat4& view, glm::vec3& eye) const;
    // Pixels of the output framebuffer (origin bottom left); true inside the image.
    bool ProjectPoint(const glm::vec3& worldPoint, glm::vec2& pixel) override;
    bool GetCameraWithResolution(PerspectiveCamera& camera, glm::ivec2& resolution) override;
    // The size the output framebuffers have (the resolution before the first frame).
    glm::ivec2 OutputSize() const;

    // ---- rendering -----------------------------------------------------------------------------
    // Draws the observed objects that are not hidden through the world camera into the target,
    // cleared to opaque black first.
    void RenderView(std::shared_ptr<GlFbo> target) override;
    // Layers and nodes drawing into the projector (while it does not render the stage and
    // shows no override): each draw goes over what the frame has drawn so far.
    void RenderTextureToContent(std::shared_ptr<NodeTexture> texture) override;
    void RenderSourceToContent(VRenderToCanvasOrObjectNode& source) override;
    // The framebuffer holding this frame's picture; null before the first frame.
    GlFboRef CurrentFramebuffer() const;
    bool HasOutput() const { return Output != nullptr; }

    // ---- stage object operations ---------------------------------------------------------------
    void WriteJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue& data) override;
    void WriteUndoState(JsonWriter& writer, bool previous) override;
    bool ReadUndoState(const JsonValue& json, bool previous) override;
    void OnOwnPropertyChanged(int propertyId) override;
    void OnObjectRemoved(const RemovalPayload& payload) override;
    void OnPositionEdited() override { UpdateCamera(false); }
    void OnRotationEdited() override { UpdateCamera(false); }
    bool TryAddObservedObjects(const std::vector<ViewportActor*>& objects) override;
    bool TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects) override;
    bool GetOwnContentState(int32_t& state) override;
    bool CollectWarnings(std::vector<int32_t>& codes) override;
    void UpdateFrame() override;
    void ResetFrameContent() override { FrameRenderCount = 0; }
    std::shared_ptr<NodeTexture> GetContentTexture() override;
    float GetAspectRatio() override;

    // ---- properties, in the order the property list holds them --------------------------------
    VXProperty<bool> Antialiasing;                   // 104
    VXProperty<bool> RenderCalibrationPoints;        // 220
    VXProperty<glm::vec3> CalibrationBackground;     // 222
    VXProperty<glm::vec3> CalibrationCircleColor;    // 223
    VXProperty<float> CalibrationCircleRadius;       // 224
    VXProperty<float> CalibrationLineThickness;      // 225
    VXProperty<bool> RenderWireframe;                // 226
    VXProperty<float> WireframeLineThickness;        // 227
    VXProperty<int32_t> Lumens;                      // 221
    VXSizedStringProperty<32> ShareName;             // 187: at most 31 characters
    VXProperty<int32_t> FrameSync;                   // 188
    VXProperty<int32_t> SurfaceSync;                 // 189
    VXProperty<int32_t> GpuIndex;                    // 190
    VXProperty<bool> NDisplayEnabled;                // 191
    VXProperty<bool> RenderViewport;                 // 73
    VXProperty<bool> Okul;                           // 92
    VXObjectCollectionProperty<ViewportActor> MaskObjects;  // 66

    // ---- plain fields ----------------------------------------------------------------------------
    // The output pair; each framebuffer has a depth buffer for the stage drawing.
    DoubleFramebufferRef Output;
    // Mask references read from a file, resolved at the next frame.
    std::vector<PendingObjectRef> PendingMasks;
    // The pose-setup object and the node program are kept as read and written back unchanged.
    std::string KeptPoseSetup;
    std::string KeptSetup;

private:
    // Makes or resizes the output pair to the resolution; true when both were (re)made.
    bool ResizeOutput();
    // Turns the output pair for a draw by nodes (both cleared at the frame's first); false when
    // the projector takes no such draws now.
    bool BeginContentDraw();
    void ResolvePendingMasks();
    // The textures the objects are drawn with (null: in their colour), asked for before drawing.
    static std::vector<std::shared_ptr<NodeTexture>> SurfaceTextures(const std::vector<ViewportActor*>& objects);
    // Draws one object's mesh through the view and projection, textured or (null) in its colour.
    void DrawObject(ViewportActor& object, const glm::mat4& viewProjection, const std::shared_ptr<NodeTexture>& texture);
    void RenderObserved();
    unsigned m_vao = 0;
    unsigned m_buffers[3] = {0, 0, 0};
};

// Every projector on the stage, in collection order.
std::vector<VProjector*> StageProjectors();

// Process-wide: canvas content sources were asked for by a project or the launch options.
bool LegacySourcesEnabled();
void SetLegacySourcesEnabled(bool on);

// The projector kind: its maker for "Type" 4 and the seams that count and list projectors.
void RegisterProjectorKind();
void UnregisterProjectorKind();
