// The calibration's registration: the Okul calibration (cameras, pose setups, the Okul run,
// the lens calibrator) and the Okul v2 calibration with the autoblend. Each declares on the
// registrar what it adds; what is not there yet is declared awaiting by name.
#pragma once

#include <functional>

#include "stage/objects/ProjectorCalibrationLink.h"

class Registrar;
class VpCaptureDevice;

class CalibrationProjectorLink : public ProjectorCalibrationLink
{
public:
    // A pose setup's members are held by the pose setup model.
    std::unique_ptr<PoseSetupContent> MakePoseSetupContent() override;
    // The autoblend's mask of the projector and its mute switch.
    std::shared_ptr<NodeTexture> AutoblendMap(VProjector& projector) override;
    bool MuteAllAutoblendNodes() override;
    // The virtual points' world positions.
    bool PosePointPositions(PoseEstimationSetup& setup, std::vector<glm::vec3>& positions) override;
    // The two-half pose editor over the "3DCal" canvas, and the point lists beside it.
    void DrawPoseCanvas(PoseEstimationSetup& setup, VProjector& projector, const PoseCanvasLayout& layout,
                        bool hovered) override;
    void DrawPosePanel(PoseEstimationSetup& setup, VProjector& projector) override;
    void DrawPoseHelpers(PoseEstimationSetup& setup, VProjector& projector) override;
    void AppendPoseHelperKey(PoseEstimationSetup& setup, std::vector<float>& key) override;
    // The Okul controller's helper spheres of the cameras' captured points.
    void DrawOkulPointSets() override;
    // The circles of the projected points and the crosshair, in the projector's colours.
    bool DrawPoseCalibrationPicture(PoseEstimationSetup& setup, VProjector& projector, GlFbo& target) override;
    // The circles of the projected points as last drawn, without the crosshair.
    std::shared_ptr<NodeTexture> PoseCalibrationTexture(PoseEstimationSetup& setup) override;
    // A projector's report reaches the running Okul session; its "Empty frames" setting.
    bool SetProjectorPattern(uint32_t projectorId, int32_t state) override;
    int32_t EmptyProjectorFrames() override;
    // The Okul v2 controller's DotBoxSize copy (48 without the controller).
    int DotBoxSize() override;
    // The Okul v2 dot grid and the ArUco board with its gray codes.
    bool MakeDotPatterns(glm::ivec2 size, int dotBoxSize, std::vector<cv::Mat>& patterns) override;
    bool MakeMarkerPatterns(glm::ivec2 size, std::vector<cv::Mat>& patterns) override;
};

// The pose setup's editor over any owner's two images (its picture of the stage and its own
// image) and its panel; the projector's editor reaches them through the link above, other
// owners' editors call them.
// refreshDeviceTexture, when given, is offered in the view's menu as "Refresh device texture".
void DrawPoseCanvasFor(PoseEstimationSetup& setup, VpCaptureDevice& owner, const PoseCanvasLayout& layout,
                       bool hovered, std::function<void()> refreshDeviceTexture = nullptr);
void DrawPosePanelFor(PoseEstimationSetup& setup, VpCaptureDevice& owner);
class VOkulCamera;
// An Okul camera's editor canvas, as the registration binds it: the pose editor view, whose menu
// also refreshes the texture of the camera's source device (when it has one).
void DrawOkulCameraPoseCanvas(PoseEstimationSetup& setup, VOkulCamera& camera, const PoseCanvasLayout& layout,
                              bool hovered);

// The Okul calibration: installs the link above as the projector calibration link and has a
// new helper sphere radius rebuild the pose setups' spheres; the unregistration puts the
// default link back.
void RegisterCalibration(Registrar& registrar);
void UnregisterCalibration();

// The Okul v2 calibration and the autoblend.
void RegisterCalibrationV2(Registrar& registrar);
void UnregisterCalibrationV2();
