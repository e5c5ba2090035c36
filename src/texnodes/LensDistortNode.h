// "Lens distort": a camera lens model applied to a texture. Each output pixel takes the input
// colour where the model moves it: OpenCV's normalised intrinsics (principal point and focal
// lengths in units of the image's width and height) with the radial-tangential model, or the
// fisheye (equidistant) one. Inputs whose sample falls outside the picture become opaque black.
#pragma once

#include "texnodes/SimpleShaderNodes.h"

#include <filesystem>
#include <memory>

class FileDialogRequester;

inline constexpr int kLensDistortNodeType = 213;

class VXLensDistortNode : public VBuiltinShaderNode
{
public:
    // The eleven parameters in pin order: K1, K2, K3, K4, P1, P2, then CX_N, CY_N, FX_N, FY_N
    // (Fisheye is held apart).
    enum Parameter
    {
        Param_K1,
        Param_K2,
        Param_K3,
        Param_K4,
        Param_P1,
        Param_P2,
        Param_CX,
        Param_CY,
        Param_FX,
        Param_FY,
        kParameterCount
    };

    VXLensDistortNode(uint32_t id, const glm::vec2& position);
    // Without an input picture the framebuffer goes at once, bypassed or not, not only when the
    // layer stops.
    void Update(VLayerNode* loopSource) override;
    bool ParametersChanged() override;
    unsigned ApplyUniforms() override;
    // With no coefficients and the principal point in the middle every pixel reads itself.
    bool SamplesPixelCentres() const override;

    // Takes the intrinsics and distortion of an OpenCV camera calibration file ("width",
    // "height", "camera_matrix", "distortion_coefficients" in the order k1, k2, p1, p2, k3) into
    // the unconnected parameter pins, values and defaults; Fisheye goes off. The file counts rows
    // from the top of the picture: CY_N is the principal point's height from the bottom and P1
    // has its sign turned, so that the node gives the lens the file describes. A file that does
    // not open or lacks those entries changes nothing and says so in the log; false then.
    bool ImportCalibration(const std::filesystem::path& path);
    // Opens the file dialog for a calibration file ("Load calibration" in the node body); the
    // chosen file is imported when the dialog's result is collected, and dropped when the node
    // has gone by then. False while another dialog is open.
    bool RequestCalibrationFile();
    // The preview and the "Load calibration" button.
    void DrawNodeUi() override;

    VXFloatInput* parameterPins[kParameterCount];
    VBooleanInput* fisheyePin;
    float parameters[kParameterCount] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f};
    bool fisheye = false;

private:
    // Held here alone: the dialog keeps it weakly, so a result for a removed node is dropped.
    std::shared_ptr<FileDialogRequester> m_calibrationRequester;
};

VLayerNode* MakeLensDistortNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
