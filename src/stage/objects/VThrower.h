// A thrower: a virtual projector that casts content onto the stage's surfaces. It is a
// capture device with a pose and a frustum and at the same time a content target: layers
// render into it through nodes or its content areas, and the surfaces that observe it map
// its content onto themselves through its view and projection and its shape.
#pragma once

#include "core/util/FramebufferHelpers.h"
#include "stage/VpCaptureDevice.h"

#include <filesystem>
#include <glm/mat4x4.hpp>
#include <string>

enum ThrowerShape_ : int32_t
{
    ThrowerShape_Perspective = 0,
    ThrowerShape_Cubic = 1,
    ThrowerShape_Spherical = 2,
    ThrowerShape_CubicUnmapped = 3,  // drawn like a cubic thrower; surfaces map no content
    ThrowerShape_Ortho = 4,
    ThrowerShape_Cylindrical = 5,
};

enum ThrowerPropertyId : uint32_t
{
    PropId_Flip = 103,
    PropId_ShareName = 187,
    PropId_FrameSync = 188,
    PropId_SurfaceSync = 189,
    PropId_GpuIndex = 190,
    PropId_NDisplayEnabled = 191,
};

class VThrower : public VpCaptureDevice
{
public:
    // Resolution presets of the add menus: 0 3840 x 2160, 1 1920 x 1200, 2 1920 x 1080,
    // 3 1280 x 720; any other value keeps 1920 x 1080.
    VThrower(uint32_t id, const glm::vec3& position, int32_t shape = ThrowerShape_Perspective, int32_t preset = 2);
    ~VThrower() override;

    // Made by "Type" 3 from a stage object's JSON: shape 0, preset 2, then the JSON is read.
    static ViewportActor* CreateFromJson(uint32_t requestedId, const JsonValue& json);

    // The shape's model file under the resources ("models/thrower.obj" ...).
    static const char* ModelPath(int32_t shape);
    // Loads the shape's model (and the cube-map mesh for shape 1).
    void BuildModel();
    // Settles the content of this frame (override, nodes, areas or nothing).
    void UpdateContent();
    // The view and projection through which surfaces receive this thrower's content.
    void GetThrowerProjection(glm::mat4& view, glm::mat4& projection, glm::vec3& eye, int32_t& shape,
                              bool& flip) const;
    // True when the content target exists (it is made on the first frame with a GL context).
    bool HasContentTarget() const { return ContentTarget != nullptr; }
    // The framebuffer that this frame draws into; null without a target.
    GlFboRef CurrentFramebuffer() const;

    // ---- stage object operations ------------------------------------------------------------
    void WriteJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue& data) override;
    glm::ivec2 GetResolution() override { return Resolution.current; }
    void RenderTextureToContent(std::shared_ptr<NodeTexture> texture) override;
    void RenderSourceToContent(VRenderToCanvasOrObjectNode& source) override;
    void RenderTexturesToContentAreas(const std::vector<std::shared_ptr<NodeTexture>>& textures) override;
    void OnOwnPropertyChanged(int propertyId) override;
    bool CreateContentSources(const std::vector<InputContentArea*>& areas, const glm::vec2* point,
                              bool recordUndo) override;
    void OnPositionEdited() override { UpdateCamera(false); }
    void OnRotationEdited() override { UpdateCamera(false); }
    void ConstrainSize() override;
    void UpdateFrame() override;
    void ResetFrameContent() override { FrameRenderCount = 0; }
    std::shared_ptr<NodeTexture> GetContentTexture() override;
    // The shape's model as outlines in the object's colour; the enclosing shapes show their
    // content on the model; in the 3D view (decorated) the frustum of the flat shapes.
    void DrawInViewport(bool decorated) override;
    // Drawn with its model matrix (the groups' sizes included), and picked so.
    glm::mat4 GetPickModelMatrix() override { return GetModelMatrix(); }
    // Writes the content as PNG into the project's exports under the object's name (made safe
    // as a file name) and opens the folder; false when there is no content or it failed.
    void ExportContentTexture() override { ExportContent(true); }
    bool ExportContent(bool openFolder, std::filesystem::path* written = nullptr);
    bool ApplyPose(const CapturePose& pose, uint32_t flags) override;

    // ---- inspector sections and content menu (ThrowerInspector.cpp) --------------------------
    // "Frustum" (closed at first), for the perspective shape only.
    void DrawTypeSection() override;
    void DrawContentSectionHook() override;
    // "Resolution", "Never downsample" and "Horizontal flip".
    void DrawContentSettings() override;
    // The resolution editor; the lens follows each step, the content areas the committed size.
    void DrawResolutionField(const char* label) override;
    // "Sources": the canvases' areas it takes content from.
    void DrawSourcesSection() override;
    // "Look at target", the content override and "Export texture".
    void DrawContentContextMenu() override;
    void DrawNDisplaySection() override;

    // ---- properties, in the order the property list holds them --------------------------------
    VXProperty<bool> Flip;                       // 103
    VXSizedStringProperty<32> ShareName;         // 187: at most 31 characters
    VXProperty<int32_t> FrameSync;               // 188
    VXProperty<int32_t> SurfaceSync;             // 189
    VXProperty<int32_t> GpuIndex;                // 190
    VXProperty<bool> NDisplayEnabled;            // 191

    // ---- plain fields ----------------------------------------------------------------------------
    int32_t Shape = ThrowerShape_Perspective;
    DoubleFramebufferRef ContentTarget;
    // Shape 1: the model with the texture coordinates of a horizontal cube cross.
    std::shared_ptr<TriangleMesh> CubeMapMesh;
    std::shared_ptr<StageBatch> CubeMapBatch;

private:
    // Makes or resizes the content target to the Resolution as this machine keeps it; true
    // when it was (re)made.
    bool ResizeContentTarget();
    // Swaps the pair and clears both on the first draw of the frame.
    bool BeginContentDraw();
};

// The 24 texture coordinates of the cube-map mesh, four per face in vertex order.
extern const glm::vec2 kThrowerCubeMapTexCoords[24];


// The thrower kind: its maker for "Type" 3.
void RegisterThrowerKind();
void UnregisterThrowerKind();
