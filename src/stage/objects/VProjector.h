// A projector: the stage object that stands for one physical projector. It is a capture device
// with a pose and a lens; each frame it renders the stage objects it observes through its
// world camera into its own output framebuffer (or shows its content override). A small node
// program of its own then turns that picture into what leaves the projector: the program's
// input-texture node is handed the picture, and what reaches its output-texture node is the
// projector's content. A projector whose program has no output-texture node shows nothing.
#pragma once

#include "core/util/FramebufferHelpers.h"
#include "catalogue/NodeWindowOwner.h"
#include "stage/VpCaptureDevice.h"

#include <glm/mat4x4.hpp>
#include <memory>
#include <string>
#include <vector>

class PoseEstimationSetup;
class SMAA;
class ProjectorCalibrationOutput;
class VLayerNode;
class VLayerWindow;
class VProjectorInputNode;
class VProjectorNodeWindow;
class VProjectorOutputNode;
struct ImDrawList;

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

// The light output a projector may have: what the "Lumens" field takes, and what a stored
// value is held to. The blends weigh projectors by it, so it is never negative.
constexpr int32_t kProjectorMaxLumens = 98301;

class VProjector : public VpCaptureDevice, public NodeWindowOwner
{
public:
    // Resolution presets: 0 3840 x 2160, 1 1920 x 1200, 2 1920 x 1080, 3 1280 x 720, any
    // other 640 x 360.
    // Without a pose-setup object a new one is made; the projector owns it either way.
    VProjector(uint32_t id, const glm::vec3& position, int32_t preset = 2, PoseEstimationSetup* poseSetup = nullptr);
    ~VProjector() override;

    static glm::ivec2 PresetResolution(int32_t preset);
    // Made by "Type" 4 from a stage object's JSON: the pose-setup object from "PoseSetup" (or
    // an older "Data"/"3DCal"), the projector with preset 2, then the JSON is read.
    static ViewportActor* CreateFromJson(uint32_t requestedId, const JsonValue& json);
    // The pose-setup object a projector's JSON asks for, read; the pending id without one.
    static PoseEstimationSetup* CreatePoseSetupFromJson(const JsonValue& json);

    // ---- camera ------------------------------------------------------------------------------
    // The camera of the world pose (parents included; scale dropped) with the aspect of the
    // output framebuffer.
    PerspectiveCamera GetWorldCamera() const;
    // The world camera too: whatever sees the stage through the projector (the calibration's
    // preview on its surfaces) sees it from where the projector is, parents included.
    const PerspectiveCamera* GetCamera() override;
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
    // The projector in a view of the stage: its model, and in the 3D view (decorated) its
    // bounding box while selected and its frustum.
    void DrawInViewport(bool decorated) override;
    bool AppendViewportPictureKey(std::vector<float>& key) override;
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
    // The mask list is looked up at the next frame step, when the paste's remap is gone: a
    // mask pasted with the projector is named by its copy's id while the remap still knows it.
    void RemapPastedReferences() override;
    void OnPositionEdited() override { UpdateCamera(false); }
    void OnRotationEdited() override { UpdateCamera(false); }
    bool CanObserve(const ViewportActor& object) const override { return IsObservableSurface(object); }
    bool TryAddObservedObjects(const std::vector<ViewportActor*>& objects) override;
    // Only in a project with legacy canvas sources: the areas become the projector's content
    // areas (lettered from "A") and the projector turns to them; false otherwise.
    bool CreateContentSources(const std::vector<InputContentArea*>& areas, const glm::vec2* point,
                              bool recordUndo) override;
    bool TryRemoveObservedObjects(const std::vector<ViewportActor*>& objects) override;
    bool GetOwnContentState(int32_t& state) override;
    bool CollectWarnings(std::vector<int32_t>& codes) override;
    void UpdateFrame() override;
    void ResetFrameContent() override
    {
        FrameRenderCount = 0;
        mHanded.reset();
    }
    // The picture a layer handed over whole this frame, or null.
    const NodeTextureRef& HandedPicture() const { return mHanded; }
    // The projector's picture this frame, what its program starts from: the picture a layer
    // handed over whole when it only had to be copied in, else the output framebuffer's.
    NodeTextureRef Picture() const;
    void FinalizeAfterLoad() override;
    // The pose setup's last reprojection error (-1 when there is none) and its pair count.
    bool GetReprojectionError(float& error, int& count) override;
    void ExportContentTexture() override { ExportContentAsPng(true); }
    // What reached the output-texture node in this frame's run of the program; empty without
    // that node, while it is bypassed or unconnected, or before the program ran this frame.
    std::shared_ptr<NodeTexture> GetContentTexture() override;
    // The pose setup's calibration picture (its circles, without what the outputs draw over
    // them); empty until the setup has drawn one.
    std::shared_ptr<NodeTexture> GetCaptureTexture() override;

    // ---- calibration output (the camera-based calibration drives it) ---------------------------
    void SetCalibrationOutputMode(int32_t request);
    void ShowCalibrationPattern(int32_t index);
    void RequestCalibrationDots(int32_t dotBoxSize);
    void BlankCalibrationOutput();
    ProjectorCalibrationOutput& CalibrationOutput() { return *m_calibration; }
    int32_t CalibrationMode() const;
    void DrawCalibrationOutputSection() override;

    // ---- inspector sections ----------------------------------------------------------------------
    void DrawTypeSection() override;
    void DrawContentSectionHook() override;
    void DrawSourcesSection() override;
    void DrawMaskSection() override;
    void DrawContentSettings() override;
    // The resolution editor (Ctrl keeps the aspect); HFov and the throw ratio stay, VFov
    // follows the new aspect.
    void DrawResolutionField(const char* label) override;
    void DrawContentContextMenu() override;
    void DrawNDisplaySection() override;

    // ---- editor window and pose --------------------------------------------------------------------
    // "Projector editor": tab 0 the node program ("Layouts"), tab 1 the calibration canvas
    // ("3DCal").
    void DrawEditorWindow() override;
    void OpenEditor() override;
    bool EditorOpen() const;
    int32_t EditorTab = 0;
    // Flagged parts of the pose, set silently; a flagged aspect is taken only when it is a
    // finite number above 0.
    bool ApplyPose(const CapturePose& pose, uint32_t flags) override;
    // A world pose and lens from a calibration: stored relative to the parent; undoable, each
    // record holds the committed value as "Prev".
    bool ApplyCalibratedPose(const glm::vec3& worldPosition, const glm::quat& worldOrientation, float vfovDegrees,
                             float hShift, float vShift, bool undoable) override;
    // The pose setup's points as world positions, while it is active; false otherwise.
    bool CollectPosePoints(std::vector<glm::vec3>& positions);
    // The "3DCal" canvas and side panel (the editor window's alternative mode).
    void DrawCalibrationCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList);
    void DrawPoseUi();

    // ---- the node program ----------------------------------------------------------------------
    VLayerWindow& NodeProgram();
    VLayerWindow* OwnedNodeWindow() override;
    // The program of a projector made in the user interface: Tick, the input-texture and the
    // output-texture node and the nodes between them that the node set has, wired in a chain
    // from input to output; the window's variable list is made with it.
    void BuildDefaultNodeProgram();
    // The first input-texture and output-texture node of the program (null when it has none).
    void TakeNodeReferences();
    void ForgetNodeReferences();
    // Adds the automatic-blend, projected-points and depth-image nodes the program lacks (a
    // program stored before the projector fed them), each logged.
    void AddMissingFedNodes();
    // Feeds the input-texture node and runs the program the way a layer runs its program.
    void RunNodeProgram();
    VProjectorInputNode* InputNode = nullptr;    // not owned; also in the program
    VProjectorOutputNode* OutputNode = nullptr;  // not owned; also in the program
    // The other three nodes the projector feeds before its program runs: its blend mask, the
    // projected points' picture and its depth mask (the first of each type in the program).
    VLayerNode* AutoblendNode = nullptr;
    VLayerNode* ProjectedPointsNode = nullptr;
    VLayerNode* DepthImageNode = nullptr;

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
    // Owned (listed in the master list, removed with the projector).
    PoseEstimationSetup* PoseSetup = nullptr;
    PoseEstimationSetup* GetPoseSetup() const override { return PoseSetup; }
    // While "Antialiasing" is on and the stage was drawn: the anti-aliasing pass and the
    // framebuffer the stage is drawn into before it, of the output's size.
    std::shared_ptr<SMAA> AntiAliasing;
    GlFboRef AntiAliasingSource;
    // The automatic blend's results at the output size: the mask and the depth image, each
    // with a version that advances (0 after 255) whenever a new picture is drawn into it. They
    // outlive the calculation that drew them.
    GlFboRef blendMask;
    uint32_t blendVersion = 0;
    GlFboRef depthImage;
    uint32_t depthVersion = 0;

private:
    // The first picture of the frame when it would have been copied unchanged into the output
    // framebuffer: shown as it is, no pass drawn (a played clip costs no copy here).
    NodeTextureRef mHanded;
    friend class ProjectorCalibrationOutput;
    // Makes or resizes the output pair to the resolution; true when both were (re)made.
    bool ResizeOutput();
    // The last resolution the output pair took (at its size for this machine): what a
    // resolution the framebuffers refuse gives way to.
    glm::ivec2 mTakenResolution{1920, 1080};
    // Turns the output pair for a draw by nodes (both cleared at the frame's first); false when
    // the projector takes no such draws now.
    bool BeginContentDraw();
    // Whether draws by nodes reach the projector now (its own view, an override or a
    // calibration's patterns keep them out).
    bool TakesContent() const;
    void ResolvePendingMasks();
    // The textures the objects are drawn with (null: in their colour), asked for before drawing.
    static std::vector<std::shared_ptr<NodeTexture>> SurfaceTextures(const std::vector<ViewportActor*>& objects);
    // Draws one object's mesh through the view and projection, textured or (null) in its colour.
    void DrawObject(ViewportActor& object, const glm::mat4& viewProjection, const std::shared_ptr<NodeTexture>& texture);
    // The object, then (with `marker`) its surface-pick marker.
    void DrawWithMarker(ViewportActor& object, const glm::mat4& viewProjection,
                        const std::shared_ptr<NodeTexture>& texture, bool marker);
    void RenderObserved();
    void DrawObservedInto(GlFbo& target, bool ownContent);
    // The picture of calibration mode 0: the override, the observed objects or the canvas
    // sources, with its content state.
    void DrawNormalPicture();
    // The observed objects' edges over the calibration picture ("Render wireframe").
    void DrawWireframeOverlay(GlFbo& target);
    // Variables and groups that go: the program's reference nodes let go of them and the
    // program's list forgets them.
    void ForgetRemovedVariable(const RemovalPayload& payload);
    PerspectiveCamera m_worldCamera;  // what GetCamera last gave
    std::unique_ptr<VProjectorNodeWindow> m_window;
    std::unique_ptr<ProjectorCalibrationOutput> m_calibration;
    // The view of the editor tab not shown: the two tabs keep a view each, and the calibration
    // canvas starts at its reset view.
    glm::vec2 m_otherTabPan{-512.0f, -256.0f};
    float m_otherTabZoom = 1.0f;
};

// A projector made in the user interface: the default node program, then onto the stage (its
// creation recorded for undo while a transaction is open, and logged). Null when the stage
// takes no projector.
VProjector* SetUpNewProjector(const glm::vec3& position, int32_t preset = 2);

// Every projector on the stage, in collection order.
std::vector<VProjector*> StageProjectors();

// Process-wide: canvas content sources were asked for by a project or the launch options.
bool LegacySourcesEnabled();
void SetLegacySourcesEnabled(bool on);

// The projector kind: its maker for "Type" 4 and the seams that count and list projectors.
void RegisterProjectorKind();
void UnregisterProjectorKind();
