// The video screen: an LED wall or projection screen on the stage, flat or curved (curved
// panel, dome, cylinder). It carries a content picture at its own pixel resolution that layers
// and routes render into, that throwers project onto and that the output maps send out; the
// viewport shows it on the screen's shape, through an opacity mask when one is set (the content
// itself keeps its full picture). The tiles calculator derives size and resolution from LED
// panels.
//
// Contents: property ids; the class (construction, operations, properties, plain fields); the
// maker's registration. The shapes are in VideoScreenMeshes, the inspector sections in
// VideoScreenInspector.cpp.
#pragma once

#include "stage/ViewportActor.h"
#include "stage/objects/SurfaceContent.h"
#include "stage/objects/VideoScreenMeshes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class VAsset;
class VVariable;

enum VideoScreenPropertyId : uint32_t
{
    ScreenPropId_TranMask = 11,
    ScreenPropId_Resolution = 100,
    ScreenPropId_Blending = 101,
    ScreenPropId_TranMaskAsset = 125,
    ScreenPropId_Autoblend = 169,
    ScreenPropId_Depth = 221,
    ScreenPropId_NormalInside = 222,
    ScreenPropId_SegmentsLat = 223,
    ScreenPropId_SegmentsLong = 224,
    ScreenPropId_Angle = 225,
    ScreenPropId_TranChan = 226,
    ScreenPropId_TranMaskVar = 227,
};

// The LED panels a screen is built of ("TileCalc"); edited without undo.
struct ScreenTileCalculator
{
    float panelWidth = 960.0f;   // mm
    float panelHeight = 540.0f;  // mm
    glm::ivec2 panelResolution{960, 540};
    int32_t columns = 2;
    int32_t rows = 2;

    glm::vec3 ScreenSize() const;       // metres, depth 0.01
    glm::ivec2 ScreenResolution() const;
    // Every field at 1 or more (what the popup allows).
    void KeepAtLeastOne();
};

class VAsset;

// The assets an opacity mask can take its alpha from: the pictures, single images and image
// sequences as well as videos, whose thumbnail is the mask. In the order of the repository
// list, then the dispersed list.
bool IsOpacityMaskAsset(const VAsset* asset);
std::vector<VAsset*> OpacityMaskAssets();

class VVideoScreen : public ViewportActor
{
public:
    VVideoScreen(uint32_t id, const glm::vec3& position, glm::ivec2 resolution = {1920, 1080},
                 int32_t shape = VideoScreenShape_Flat);
    ~VVideoScreen() override;

    // ---- operations of every stage object ----
    void WriteJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue& data) override;
    glm::ivec2 GetResolution() override { return Resolution.current; }
    void RenderTextureToContent(std::shared_ptr<NodeTexture> texture) override;
    void RenderSourceToContent(VRenderToCanvasOrObjectNode& source) override;
    void RenderTextureToContentArea(const RenderPlacement& record, ViewportActor* thrower,
                                    std::shared_ptr<NodeTexture> texture) override;
    void RenderTexturesToContentAreas(const std::vector<std::shared_ptr<NodeTexture>>& textures) override;
    void OnOwnPropertyChanged(int propertyId) override;
    std::shared_ptr<TriangleMesh> BuildWorldMesh() override;
    void RequestMeshRebuild() override { PreviewRequest = 1; }
    bool PollMeshRebuilt() override;
    bool SetCalibrationRendering(bool on) override;
    bool CanObserve(const ViewportActor& object) const override;
    bool TryAddObservedObjects(const std::vector<ViewportActor*>& objects) override;
    bool TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects) override;
    bool CreateContentSources(const std::vector<InputContentArea*>& areas, const glm::vec2* point,
                              bool recordUndo) override;
    void DrawRenderModeSection() override;
    void DrawTypeSection() override;
    // The inspector's "Content" section: its resolution, settings and the throwers lighting it.
    void DrawContentSectionHook() override { DrawContentSection(); }
    void DrawSourcesSection() override { DrawSurfaceSourcesSection(*this); }
    void DrawContentSettings() override;
    void DrawResolutionField(const char* label) override;
    void DrawContentContextMenu() override;
    void ExportContentTexture() override { ExportContentAsPng(true); }
    void ConstrainSize() override;
    void UpdateFrame() override;
    void DrawInViewport(bool decorated) override;
    std::shared_ptr<NodeTexture> GetContentTexture() override { return Content.Texture(); }
    void OnObjectRemoved(const RemovalPayload& payload) override;
    void ReleaseOwnResources() override;
    // The end of a load: a mask variable the file names and the load did not make is let go of.
    void FinalizeAfterLoad() override { ResolvePendingMaskVariable(true); }

    // ---- the screen's own ----
    bool IsCurved() const { return Curved; }
    // The viewport mesh from the shape and its settings; the bake mesh follows at the next use.
    void RebuildMesh();
    // What fills the content this frame, then the mask pass.
    void UpdateContent();
    // The masked picture for the viewport, made from the content and the mask texture.
    void UpdateMask();
    // The mask's texture: the asset's thumbnail, else the variable's current texture; 0 for none.
    unsigned MaskTextureId() const;
    // The tiles calculator's size and resolution, in one undo step.
    void ApplyTileCalculator();
    // The projection placement of the content layer.
    SurfacePlacement Placement();

    // The screen a file's entry describes: resolution and shape from its "Data" first, since the
    // constructor needs them; CreateFromJson then reads the rest.
    static VVideoScreen* ConstructFromJson(uint32_t requestedId, const JsonValue& json);
    static VVideoScreen* CreateFromJson(uint32_t requestedId, const JsonValue& json);

    // ---- properties, in registration order ----
    VXProperty<glm::ivec2> Resolution;            // 100
    VXProperty<float> Depth;                      // 221 ("Curved")
    VXProperty<bool> NormalInside;                // 222 ("Curved")
    VXProperty<int32_t> SegmentsLat;              // 223 ("Curved")
    VXProperty<int32_t> SegmentsLong;             // 224 ("Curved")
    VXProperty<float> Angle;                      // 225 ("Curved"), degrees
    VXProperty<bool> Autoblend;                   // 169
    VXProperty<int32_t> Blending;                 // 101: stored, not used by the drawing
    VXProperty<bool> TranMask;                    // 11
    VXObjectRefProperty<VAsset> TranMaskAsset;    // 125
    VXProperty<int32_t> TranChan;                 // 226: 0 alpha, 1 red, 2 green, 3 blue
    VXObjectRefProperty<VVariable> TranMaskVar;   // 227

    // ---- plain fields ----
    int32_t Shape = VideoScreenShape_Flat;
    bool Curved = false;
    SurfaceContent Content;
    VideoScreenMesh Built;
    std::shared_ptr<TriangleMesh> BakeMesh;  // null: made again at the next projection
    ScreenTileCalculator Tiles;
    // The masked picture the viewport shows, at the resolution; made on demand.
    GlFboRef MaskTarget;
    bool MaskRefresh = false;
    bool MaskActive = false;
    // The projector preview of the calibration (while the override is held back): the request
    // runs 1 (asked), 2 (drawn), 3 (done). A run's thread asks and polls; the frame step draws.
    std::atomic<int32_t> PreviewRequest{0};
    // A Virtual calibration run: the preview is drawn every frame, so that each pattern a
    // projector shows reaches a camera's render of the stage.
    bool CalibrationRendering = false;
    // The mask variable as a file names it, found at the next frame step once it exists.
    PendingObjectRef PendingMaskVar;
    // Takes the pending mask variable when it exists; otherwise, when `giveUp`, lets it go
    // with a log line, else it waits (the global variables are read some load stages after
    // the stage).
    void ResolvePendingMaskVariable(bool giveUp);
};

void RegisterVideoScreenKind();
void UnregisterVideoScreenKind();
