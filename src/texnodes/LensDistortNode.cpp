#include "texnodes/LensDistortNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FileDialogService.h"
#include "core/util/FileSystemHelpers.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/TexturePinHelpers.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"

#include <opencv2/core.hpp>
#include <opencv2/core/persistence.hpp>

#include <cmath>
#include <limits>

VXLensDistortNode::VXLensDistortNode(uint32_t id, const glm::vec2& position)
    : VBuiltinShaderNode(id, position, kLensDistortNodeType),
      m_calibrationRequester(std::make_shared<FileDialogRequester>())
{
    m_calibrationRequester->Connect([this](const FileDialogPaths& paths) {
        if (!paths.empty() && !paths.front().empty()) ImportCalibration(paths.front());
    });
    outputPin->name = "Texture";
    parameterPins[Param_K1] = AddFloatParameter(*this, "K1", 0.0f, -1.0f, 1.0f, kDragRate001x);
    parameterPins[Param_K2] = AddFloatParameter(*this, "K2", 0.0f, -1.0f, 1.0f, kDragRate001x);
    parameterPins[Param_K3] = AddFloatParameter(*this, "K3", 0.0f, -1.0f, 1.0f, kDragRate001x);
    parameterPins[Param_K4] = AddFloatParameter(*this, "K4", 0.0f, -1.0f, 1.0f, kDragRate001x);
    parameterPins[Param_P1] = AddFloatParameter(*this, "P1", 0.0f, -0.05f, 0.05f, kDragRate001x);
    parameterPins[Param_P2] = AddFloatParameter(*this, "P2", 0.0f, -0.05f, 0.05f, kDragRate001x);
    fisheyePin = AddBooleanParameter(*this, "Fisheye", false);
    parameterPins[Param_CX] = AddFloatParameter(*this, "CX_N", 0.5f, 0.0f, 1.0f, kDragRate001x);
    parameterPins[Param_CY] = AddFloatParameter(*this, "CY_N", 0.5f, 0.0f, 1.0f, kDragRate001x);
    parameterPins[Param_FX] = AddFloatParameter(*this, "FX_N", 0.5f, 0.2f, 3.0f, kDragRate001x);
    parameterPins[Param_FY] = AddFloatParameter(*this, "FY_N", 0.5f, 0.2f, 3.0f, kDragRate001x);
}

void VXLensDistortNode::Update(VLayerNode* loopSource)
{
    // Bypassed or not: a bypass with a picture lets the framebuffer go too, one without none.
    if (inputPin)
    {
        const NodeTextureRef texture = inputPin->ReadTexture();
        if (!texture || texture->GetWidth() < 1 || texture->GetHeight() < 1) ReleaseRenderTarget();
    }
    VBuiltinShaderNode::Update(loopSource);
}

namespace
{
// The pins' defaults in parameter order: no distortion, the principal point in the middle.
constexpr float kParameterDefaults[VXLensDistortNode::kParameterCount] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                                          0.0f, 0.5f, 0.5f, 0.5f, 0.5f};
}  // namespace

bool VXLensDistortNode::ParametersChanged()
{
    bool changed = false;
    for (int i = 0; i < kParameterCount; ++i)
        changed |= CacheChanged(parameters[i], DrawableFloat(*parameterPins[i], kParameterDefaults[i]));
    changed |= CacheChanged(fisheye, fisheyePin->GetValue());
    return changed;
}

unsigned VXLensDistortNode::ApplyUniforms()
{
    GlProgram* p = Program(Shader_LensDistort);
    if (!p) return 0;
    p->Uniform("tex0", 0);
    p->Uniform("k1", parameters[Param_K1]);
    p->Uniform("k2", parameters[Param_K2]);
    p->Uniform("k3", parameters[Param_K3]);
    p->Uniform("k4", parameters[Param_K4]);
    p->Uniform("p1", parameters[Param_P1]);
    p->Uniform("p2", parameters[Param_P2]);
    p->Uniform("uFisheye", fisheye);
    p->Uniform("fx_n", parameters[Param_FX]);
    p->Uniform("fy_n", parameters[Param_FY]);
    p->Uniform("cx_n", parameters[Param_CX]);
    p->Uniform("cy_n", parameters[Param_CY]);
    return p->GetId();
}

bool VXLensDistortNode::SamplesPixelCentres() const
{
    for (int i : {Param_K1, Param_K2, Param_K3, Param_P1, Param_P2})
        if (parameters[i] != 0.0f) return false;
    // The fisheye model bends the picture even without coefficients (theta = atan r): its
    // samples fall between texels and need the texture's filter.
    if (fisheye) return false;
    return parameters[Param_CX] == 0.5f && parameters[Param_CY] == 0.5f;
}

bool VXLensDistortNode::ImportCalibration(const std::filesystem::path& path)
{
    cv::Mat camera, coefficients;
    int width = 0, height = 0;
    try
    {
        // Read as bounded text, never unpacked (OpenCalibrationStorage says why).
        cv::FileStorage file;
        if (!OpenCalibrationStorage(path, file))
        {
            LogMessage("Could not open camera calibration \"%s\"", path.string().c_str());
            return false;
        }
        file["width"] >> width;
        file["height"] >> height;
        file["camera_matrix"] >> camera;
        file["distortion_coefficients"] >> coefficients;
    }
    catch (const cv::Exception& e)
    {
        LogMessage("Could not read camera calibration \"%s\": %s", path.string().c_str(), e.what());
        return false;
    }
    if (width <= 0 || height <= 0 || camera.rows != 3 || camera.cols != 3 || coefficients.total() < 5)
    {
        LogMessage("Camera calibration \"%s\" needs a width, a height, a 3 x 3 camera matrix and five "
                   "distortion coefficients",
                   path.string().c_str());
        return false;
    }
    camera.convertTo(camera, CV_64F);
    coefficients.convertTo(coefficients, CV_64F);
    const double* d = coefficients.ptr<double>();
    // A calibration counts its rows from the top of the picture, the node's texture coordinates
    // from the bottom: the principal point's height is taken from the bottom, and P1, the one
    // term that turns with the vertical direction, changes its sign. The same lens results.
    // A number the lens model cannot draw with (not finite, or beyond a float once divided by
    // the picture's size) would reach the pins as such and the saved project as something else.
    const double exact[kParameterCount] = {d[0], d[1], d[4], 0.0, -d[2], d[3],
                                     camera.at<double>(0, 2) / width, 1.0 - camera.at<double>(1, 2) / height,
                                     camera.at<double>(0, 0) / width, camera.at<double>(1, 1) / height};
    for (double v : exact)
        if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        {
            LogMessage("Camera calibration \"%s\" holds numbers out of range", path.string().c_str());
            return false;
        }
    const float values[kParameterCount] = {
        static_cast<float>(exact[0]), static_cast<float>(exact[1]), static_cast<float>(exact[2]), 0.0f,
        static_cast<float>(exact[4]), static_cast<float>(exact[5]), static_cast<float>(exact[6]),
        static_cast<float>(exact[7]), static_cast<float>(exact[8]), static_cast<float>(exact[9])};
    // One edit: undone in one step, and the project counts as changed until it is saved.
    ScopedUndoStep step("");
    for (int i = 0; i < kParameterCount; ++i)
    {
        VXFloatInput* pin = parameterPins[i];
        if (pin->IsConnected()) continue;
        pin->value.Set(values[i]);
        pin->defaultValue.Set(values[i]);
    }
    fisheyePin->value.Set(false);
    return true;
}

bool VXLensDistortNode::RequestCalibrationFile()
{
    return ShowFileDialogAsync(FileDialog_OpenFile, m_calibrationRequester, {"yml", "yaml", "xml", "json"}, {});
}

void VXLensDistortNode::DrawNodeUi()
{
    VBuiltinShaderNode::DrawNodeUi();
    // Offered whether or not the layer runs: a calibration is set up before the show.
    if (NodeButton("Load calibration##lensdistort")) RequestCalibrationFile();
}

VLayerNode* MakeLensDistortNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VXLensDistortNode>(requestedId, position);
}
