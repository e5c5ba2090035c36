/*
 * Connects the projector, pose and Okul code of the stage to the calibration that does the work.
 * Registration installs a CalibrationProjectorLink, whose methods look up the pose setup's model,
 * the Okul session or a controller at each call and hold no state of their own. When that lookup
 * finds nothing, a call does nothing or returns false, null or a default number. The pose canvas
 * and panel share two display switches that exist both in the setup and in its model, and they
 * copy them in opposite directions. Unregistration takes the link, the drawers and the sphere hook
 * out again.
 */
#include "calibration/CalibrationRegistration.h"

#include "calibration/autoblend/AutoblendRegistration.h"
#include "calibration/cameras/OkulCamerasRegistration.h"
#include "calibration/lens/LensRegistration.h"
#include "calibration/okul/OkulController.h"
#include "calibration/okul/OkulRegistration.h"
#include "calibration/okul/OkulSession.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/Okul2Points.h"
#include "calibration/okul2/VXArucoPatternGenerator.h"
#include "calibration/okul2/VorexaDotPattern.h"
#include "calibration/okul2/OkulV2Registration.h"
#include "calibration/okulcamera/OkulCameraObjectRegistration.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "calibration/pose/PoseCalibrationPicture.h"
#include "calibration/pose/PoseEditorView.h"
#include "calibration/pose/PoseHelperSpheres.h"
#include "calibration/pose/PoseSetupEditing.h"
#include "calibration/pose/PoseSetupModel.h"
#include "core/wiring/Registrar.h"
#include "stage/ViewportSettings.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/VProjector.h"

#include <imgui.h>

std::unique_ptr<PoseSetupContent> CalibrationProjectorLink::MakePoseSetupContent()
{
    return std::make_unique<PoseSetupModel>();
}

std::shared_ptr<NodeTexture> CalibrationProjectorLink::AutoblendMap(VProjector& projector)
{
    return AutoblendMapOf(projector);
}

bool CalibrationProjectorLink::MuteAllAutoblendNodes() { return AutoblendNodesMuted(); }
// Appends to positions without clearing it, so a caller reusing the vector keeps its earlier
// entries. On false nothing has been added.
bool CalibrationProjectorLink::PosePointPositions(PoseEstimationSetup& setup, std::vector<glm::vec3>& positions)
{
    // The labels belong to the helper spheres: only while the spheres are drawn (there is a
    // virtual point) and "... with labels" is on.
    PoseSetupModel* model = PoseModelOf(setup);
    if (!model || !model->Helpers || !model->HelperLabels || model->VirtualPoints.empty()) return false;
    for (const auto& v : model->VirtualPoints) positions.push_back(v.World());
    return true;
}

// Without a model nothing is drawn and the setup's switches keep their values. The layout's
// picture rectangle becomes the virtual half of the view and its output rectangle the projected
// half.
void DrawPoseCanvasFor(PoseEstimationSetup& setup, VpCaptureDevice& owner, const PoseCanvasLayout& layout,
                       bool hovered, std::function<void()> refreshDeviceTexture)
{
    PoseSetupModel* model = PoseModelOf(setup);
    if (!model) return;
    PoseViewLayout view;
    view.virtualMin = layout.pictureMin;
    view.virtualMax = layout.pictureMax;
    view.projectedMin = layout.outputMin;
    view.projectedMax = layout.outputMax;
    view.resolution = layout.resolution;
    const ImVec2 at = ImGui::GetWindowPos();
    // Eight pixels in from the current window's top left corner: a window at (100, 50) puts the
    // text at (108, 58). This needs a current ImGui window.
    view.textAt = glm::vec2(at.x + 8.0f, at.y + 8.0f);
    view.refreshDeviceTexture = std::move(refreshDeviceTexture);
    DrawPoseEditorView(setup, owner, view, hovered);
    // "Show labels" beside the canvas and L over it are one switch.
    setup.ShowLabels = model->MarkerLabels;
    // Copied after the view is drawn, so a change the view makes to the model in this frame
    // reaches the setup at once.
    setup.ShowProjectedPointPopup = model->MarkerPopup;
}

void DrawOkulCameraPoseCanvas(PoseEstimationSetup& setup, VOkulCamera& camera, const PoseCanvasLayout& layout,
                              bool hovered)
{
    // The camera is captured by reference, so the function must not be kept beyond the camera's
    // life. Its device is looked up when the function runs, not here, and a camera without one is
    // left alone.
    DrawPoseCanvasFor(setup, camera, layout, hovered, [&camera] {
        const OkulCameraDeviceLink& link = GetOkulCameraDeviceLink();
        if (OkulDeviceItem* device = camera.Device(); device && link.refreshTexture) link.refreshTexture(*device);
    });
}

void DrawPosePanelFor(PoseEstimationSetup& setup, VpCaptureDevice& owner)
{
    PoseSetupModel* model = PoseModelOf(setup);
    if (!model) return;
    // The opposite direction to the canvas: the setup's switches overwrite the model's before the
    // sections are drawn. A switch changed only in the setup is lost if the canvas draws before
    // this copy is made.
    model->MarkerLabels = setup.ShowLabels;
    model->MarkerPopup = setup.ShowProjectedPointPopup;
    DrawPoseInspectorSections(setup, owner);
}

void CalibrationProjectorLink::DrawPoseCanvas(PoseEstimationSetup& setup, VProjector& projector,
                                              const PoseCanvasLayout& layout, bool hovered)
{
    DrawPoseCanvasFor(setup, projector, layout, hovered);
}

void CalibrationProjectorLink::DrawPosePanel(PoseEstimationSetup& setup, VProjector& projector)
{
    DrawPosePanelFor(setup, projector);
}

bool CalibrationProjectorLink::DrawPoseCalibrationPicture(PoseEstimationSetup& setup, VProjector& projector,
                                                          GlFbo& target)
{
    PoseSetupModel* model = PoseModelOf(setup);
    if (!model) return false;
    model->CursorPosition = setup.CursorPosition.current;
    // The request is a one-shot: it is handed to the model as a dirty mark and cleared, so one
    // request marks the picture once.
    if (setup.RedrawRequested)
    {
        model->CalibrationViewDirty = true;
        setup.RedrawRequested = false;
    }
    PoseCalibrationLook look;
    look.background = projector.CalibrationBackground.current;
    look.circle = projector.CalibrationCircleColor.current;
    look.radius = projector.CalibrationCircleRadius.current;
    look.thickness = projector.CalibrationLineThickness.current;
    // The maximum is taken per component, so a resolution of 0 x 1080 is rendered as 1 x 1080 and
    // no side is zero or negative.
    return RenderPoseCalibrationView(*model, glm::max(projector.Resolution.current, glm::ivec2(1)), look, target);
}

std::shared_ptr<NodeTexture> CalibrationProjectorLink::PoseCalibrationTexture(PoseEstimationSetup& setup)
{
    PoseSetupModel* model = PoseModelOf(setup);
    // Null until the model has a framebuffer for the calibration view, so callers must expect no
    // texture.
    return model && model->CalibrationViewFbo ? NodeTexture::OfFramebuffer(model->CalibrationViewFbo) : nullptr;
}

void CalibrationProjectorLink::DrawPoseHelpers(PoseEstimationSetup& setup, VProjector& projector)
{
    if (PoseSetupModel* model = PoseModelOf(setup)) DrawPoseHelperSpheres(*model, projector.Color.current);
}

void CalibrationProjectorLink::AppendPoseHelperKey(PoseEstimationSetup& setup, std::vector<float>& key)
{
    if (PoseSetupModel* model = PoseModelOf(setup)) AppendPoseHelperSphereKey(*model, key);
}

void CalibrationProjectorLink::DrawOkulPointSets()
{
    if (OkulController* okul = GetOkulController()) okul->DrawPointSets();
}

namespace
{
// A new helper sphere radius: every pose setup's spheres are made again.
void RebuildPoseHelperSpheres()
{
    // Only sets the dirty mark; no sphere is made here. Null projectors and those without a pose
    // setup are passed over.
    for (VProjector* projector : StageProjectors())
        if (projector && projector->PoseSetup)
            if (PoseSetupModel* model = PoseModelOf(*projector->PoseSetup)) model->HelpersDirty = true;
}
} // namespace

void RegisterCalibration(Registrar& registrar)
{
    SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
    RegisterOkulCameras(registrar);
    RegisterOkulCameraObject(registrar);
    GetViewportSettingsHooks().rebuildCalibrationSpheres = RebuildPoseHelperSpheres;
    // An Okul camera's editor draws its pose setup with the projectors' pose editor.
    SetOkulPoseDrawers(DrawOkulCameraPoseCanvas,
                       [](PoseEstimationSetup& s, VOkulCamera& c) { DrawPosePanelFor(s, c); });
    // A pose point's creation or removal is its own undo event.
    for (int32_t kind : kPosePointKinds) registrar.UndoHandlers(kind, CalibrationPointUndoHandlers(kind));
    RegisterLensCalibrator(registrar);
    RegisterOkulController(registrar);
}

void UnregisterCalibration()
{
    // The controller, registered last, goes first, and the cameras, registered first, go last,
    // after the drawers and the link that lead to them are gone.
    UnregisterOkulController();
    UnregisterLensCalibrator();
    UnregisterOkulCameraObject();
    SetOkulPoseDrawers(nullptr, nullptr);
    SetProjectorCalibrationLink(nullptr);
    GetViewportSettingsHooks().rebuildCalibrationSpheres = nullptr;
    UnregisterOkulCameras();
}

bool CalibrationProjectorLink::SetProjectorPattern(uint32_t projectorId, int32_t state)
{
    const std::shared_ptr<OkulCalibrateActor>& session = OkulSession();
    // False also when no session exists, so the result alone does not tell a refused report from a
    // missing session.
    return session && session->SetProjectorPattern(projectorId, state);
}

int32_t CalibrationProjectorLink::EmptyProjectorFrames()
{
    // While the Okul v2 capture runs its projectors wait the frames of its Okul system.
    if (const OKULControllerV2* v2 = GetOkulControllerV2(); v2 && v2->CaptureState() != OkulFlow_Idle)
        return v2->emptyProjectorFrames;
    // An idle v2 controller ends up here too, so its own frame count applies only during a
    // capture. With no Okul controller either, the answer is 0.
    const OkulController* okul = GetOkulController();
    return okul ? okul->ProjectorLoop.Value() : 0;
}

void RegisterCalibrationV2(Registrar& registrar)
{
    RegisterOkulV2(registrar);
    RegisterAutoblend(registrar);
}

void UnregisterCalibrationV2()
{
    // The reverse of the registration order: the autoblend was added after Okul v2 and is taken
    // out before it.
    UnregisterAutoblend();
    UnregisterOkulV2();
}

int CalibrationProjectorLink::DotBoxSize()
{
    const OKULControllerV2* controller = GetOkulControllerV2();
    return controller ? controller->dotBoxSize : 48;
}

bool CalibrationProjectorLink::MakeDotPatterns(glm::ivec2 size, int dotBoxSize, std::vector<cv::Mat>& patterns)
{
    const auto pattern = MakeDotPattern(size.x, size.y, dotBoxSize);
    // Generated into a local list first, so a failure leaves the caller's patterns untouched.
    // Success appends: 3 patterns already there and 5 made give 8. The copied cv::Mat headers
    // share their pixels with the made ones, so no image is duplicated.
    std::vector<cv::Mat> made;
    if (!pattern || !pattern->Generate(made)) return false;
    patterns.insert(patterns.end(), made.begin(), made.end());
    return true;
}

bool CalibrationProjectorLink::MakeMarkerPatterns(glm::ivec2 size, std::vector<cv::Mat>& patterns)
{
    std::vector<cv::Mat> made;
    // The same all-or-nothing append as for the dot patterns, with a generator that lives only for
    // this statement.
    if (!VXArucoPatternGenerator(size.x, size.y).Generate(made)) return false;
    patterns.insert(patterns.end(), made.begin(), made.end());
    return true;
}
