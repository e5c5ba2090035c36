// The primitive: a simple parametric shape (plane, cube, sphere or cone) standing on the stage
// like any other stage object. It carries no content of its own; it is drawn in its colour, or,
// when it observes throwers, with their images baked into its texture space (projection
// shading), which is what projectors that look at it see. Its mesh is built from the shape's
// counts and radii whenever they change, at the next frame step.
#pragma once

#include "stage/ViewportActor.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class SurfaceShading;

enum PrimitiveType_ : int32_t
{
    PrimitiveType_Plane = 0,
    PrimitiveType_Cube = 1,
    PrimitiveType_Sphere = 2,
    PrimitiveType_Cone = 3,
};

enum PrimitivePropertyId : uint32_t
{
    PropId_Autoblend = 169,
    PropId_Sub0 = 170,
    PropId_Sub1 = 171,
    PropId_Sub2 = 172,
    PropId_Sub3 = 173,
    PropId_Rad0 = 174,
    PropId_Rad1 = 175,
};

class VPrimitive : public ViewportActor
{
public:
    VPrimitive(uint32_t id, const glm::vec3& position, int32_t primitiveType = PrimitiveType_Plane);
    ~VPrimitive() override;

    void WriteJson(JsonWriter& writer) override;
    void OnOwnPropertyChanged(int propertyId) override;
    void UpdateFrame() override;
    void ReadDataJson(const JsonValue& data) override;
    std::shared_ptr<TriangleMesh> BuildWorldMesh() override;
    // While in calibration rendering a request asks for the projectors' light drawn anew (the
    // content is baked every frame), reported done by PollMeshRebuilt two frame steps later.
    void RequestMeshRebuild() override;
    bool PollMeshRebuilt() override;
    bool SetCalibrationRendering(bool on) override;
    // Throwers only: the sources whose images land on the surface.
    bool CanObserve(const ViewportActor& object) const override;
    bool TryAddObservedObjects(const std::vector<ViewportActor*>& objects) override;
    bool TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects) override;
    void ResetFrameContent() override { ShadedThisFrame = false; }
    // With observed throwers: their images baked in list order into the surface's texture
    // space, made once a frame at the first request and shared by every projector that draws
    // the surface; null without throwers or when none of them has content.
    std::shared_ptr<NodeTexture> GetContentTexture() override;
    // The surface in its colour (shaded, flat or as outlines by its render mode) with its
    // throwers' images over it; in the 3D view (decorated) its bounding box while selected.
    void DrawInViewport(bool decorated) override;
    bool AppendViewportPictureKey(std::vector<float>& key) override;
    void ReleaseOwnResources() override;
    // The render-mode combo (also the content menu) and the "Mesh" section with the shape's
    // parameters; every change rebuilds the mesh at the next frame.
    void DrawRenderModeSection() override;
    void DrawContentContextMenu() override { DrawRenderModeSection(); }
    void DrawTypeSection() override;
    // The size of the baked content: the largest resolution among the observed throwers.
    glm::ivec2 ShadingSize() const;

    // Makes Mesh from the shape and its parameters, with its bounds.
    void BuildMesh();
    // The 1 x 1 texel of the cached colour (made into a texture by the drawing code).
    void RebuildColorTexture();

    VXProperty<bool> Autoblend;  // 169
    VXProperty<int32_t> Sub0;    // 170
    VXProperty<int32_t> Sub1;    // 171
    VXProperty<int32_t> Sub2;    // 172
    VXProperty<int32_t> Sub3;    // 173
    VXProperty<float> Rad0;      // 174
    VXProperty<float> Rad1;      // 175

    int32_t PrimitiveType = PrimitiveType_Plane;
    glm::vec3 CachedColor{0.0f};
    std::array<uint8_t, 3> ColorTexel{0, 0, 0};
    // Counts the colour texel's changes, so the drawing code knows when to upload it again.
    uint32_t ColorTextureVersion = 0;
    bool RebuildWanted = false;
    std::unique_ptr<SurfaceShading> Shading;
    bool ShadedThisFrame = false;
    // A Virtual calibration run: the surface shows the light of the projectors that observe it
    // on black, instead of its colour and throwers.
    bool CalibrationRendering = false;
    std::atomic<int32_t> RedrawRequest{0};  // 1 asked, 2 drawn, 3 done; a run's thread asks and polls

private:
    void ApplyStartValues();
};

// The maker of primitives from their stage-object JSON.
VPrimitive* CreatePrimitiveFromJson(uint32_t requestedId, const JsonValue& json);
