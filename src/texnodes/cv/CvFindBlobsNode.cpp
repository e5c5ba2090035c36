#include "texnodes/cv/CvFindBlobsNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "texnodes/TexturePinHelpers.h"

#include <imgui.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPi = 3.1415927f;

float ClampAreaPercent(float value) { return std::clamp(value, 0.01f, 100.0f); }
} // namespace

// ---- the worker's side ----------------------------------------------------------------------

void CvFindBlobsJob::OnThreadStart(const cv::Mat& input)
{
    // The start parameters: the record's values as they are, without the reconfiguration's limits,
    // except that the thresholds stay in the pins' 0..255. The detector steps from one to the
    // other ten at a time, and a worker started again (its layer stopped and started) on values
    // wired in from far outside that range would step for ever on its first image.
    params = cv::SimpleBlobDetector::Params();
    params.minThreshold = filterByIntensity ? std::clamp(minThreshold, 0.0f, 255.0f) : 0.0f;
    params.maxThreshold = filterByIntensity ? std::clamp(maxThreshold, 0.0f, 255.0f) : 255.0f;
    params.minRepeatability = 1;
    params.minDistBetweenBlobs = minDistance;
    params.filterByColor = false;
    params.filterByCircularity = false;
    params.filterByInertia = false;
    params.filterByConvexity = false;
    params.filterByArea = filterByArea;
    const float pixels = static_cast<float>(input.cols) * static_cast<float>(input.rows);
    params.minArea = input.empty() ? 0.0f : static_cast<float>(static_cast<int>(minAreaPercent * 0.01f * pixels));
    params.maxArea = input.empty() ? 0.0f : static_cast<float>(static_cast<int>(maxAreaPercent * 0.01f * pixels));
    lastWidth = static_cast<float>(input.cols);
    lastHeight = static_cast<float>(input.rows);
    detector = cv::SimpleBlobDetector::create(params);
}

void CvFindBlobsJob::Reconfigure(int width, int height)
{
    const float a = filterByIntensity ? maxThreshold : 255.0f;
    const float b = filterByIntensity ? minThreshold : 0.0f;
    params.minThreshold = std::max(std::min(a, b), 1.0f);
    params.maxThreshold = std::min(std::max(a, b), 255.0f);
    params.filterByArea = filterByArea;
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    const double t = minAreaPercent * 0.01 * pixels;
    const double v = maxAreaPercent * 0.01 * pixels;
    params.minArea = static_cast<float>(std::max(std::min(t, v), 0.01));
    params.maxArea = static_cast<float>(std::min(std::max(t, v), pixels));
    params.minDistBetweenBlobs = minDistance > 1.0f ? minDistance : 1.0f;
    detector = cv::SimpleBlobDetector::create(params);
    lastWidth = static_cast<float>(width);
    lastHeight = static_cast<float>(height);
}

bool CvFindBlobsJob::Prepare(const cv::Mat& input, cv::Mat& binary)
{
    if (input.depth() != CV_8U) return false;
    switch (input.channels())
    {
    case 1: binary = input; return true;  // used as it is, not thresholded
    case 3: cv::cvtColor(input, grey, cv::COLOR_BGR2GRAY); break;
    case 4: cv::cvtColor(input, grey, cv::COLOR_BGRA2GRAY); break;
    default: return false;
    }
    cv::threshold(grey, binary, 127, 255, cv::THRESH_BINARY);
    return true;
}

void CvFindBlobsJob::Run(const cv::Mat& binary)
{
    // A camera that switched resolution: the area limits follow the new size.
    if (static_cast<float>(binary.cols) != lastWidth || static_cast<float>(binary.rows) != lastHeight)
        paramsChanged.store(true);
    if (paramsChanged.exchange(false) || !detector) Reconfigure(binary.cols, binary.rows);

    drawing = cv::Mat::zeros(binary.rows, binary.cols, CV_8UC1);
    keypoints.clear();
    detector->detect(binary, keypoints);
    const size_t keep = static_cast<size_t>(std::max(maxTrackCount, 0));
    if (keypoints.size() > keep)
    {
        std::stable_sort(keypoints.begin(), keypoints.end(),
                         [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.size > b.size; });
        keypoints.resize(keep);
    }
    blobs.clear();
    const float w = static_cast<float>(binary.cols), h = static_cast<float>(binary.rows);
    for (const cv::KeyPoint& k : keypoints)
    {
        cv::circle(drawing, cv::Point(static_cast<int>(std::lround(k.pt.x)), static_cast<int>(std::lround(k.pt.y))),
                   static_cast<int>(k.size * 0.5f), cv::Scalar(255), -1, cv::LINE_8);
        blobs.push_back({k.pt.x / w, 1.0f - k.pt.y / h, k.size * k.size * kPi / (w * h)});
    }
}

void CvFindBlobsJob::ReleaseResults()
{
    grey.release();
    drawing.release();
    blobs.clear();
}

// ---- the node -------------------------------------------------------------------------------

VCVFindBlobsNode::VCVFindBlobsNode(uint32_t id, const glm::vec2& position)
    : VCVWorkerNode(id, kCvFindBlobsNodeType, position, [] { return std::make_unique<CvFindBlobsJob>(); })
{
    inputPin = static_cast<VCVMatInput*>(AddInput(PinDataType_OpenCV, "Input"));
    intensityPin = AddBooleanParameter(*this, "Filter by intensity threshold", true);
    minThresholdPin = AddFloatParameter(*this, "Min threshold", 0.0f, 0.0f, 255.0f, 1);
    maxThresholdPin = AddFloatParameter(*this, "Max threshold", 255.0f, 0.0f, 255.0f, 1);
    areaPin = AddBooleanParameter(*this, "Filter by area", true);
    minAreaPin = AddFloatParameter(*this, "Min area [percentage]", 1.0f, 0.01f, 100.0f, 1);
    maxAreaPin = AddFloatParameter(*this, "Max area [percentage]", 25.0f, 0.01f, 100.0f, 1);
    minDistancePin = AddFloatParameter(*this, "Min distance [px]", 15.0f, 0.0f, 1e6f, 1);
    maxTrackPin = AddIntegerParameter(*this, "Max track count", 5, 0, 1000000, 1);
    outputPin = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    blobsPin = static_cast<VXVec3ArrayOutput*>(AddOutput(PinDataType_Vec3Array, "Relative X, Y, area"));
}

void VCVFindBlobsNode::ReadParameters()
{
    CvFindBlobsJob& j = job();
    bool changed = false;
    auto take = [&changed](auto& copy, auto value) {
        if (copy == value) return;
        copy = value;
        changed = true;
    };
    take(j.filterByIntensity, intensityPin->GetValue());
    take(j.minThreshold, ReadFiniteFloatParameter(minThresholdPin));
    take(j.maxThreshold, ReadFiniteFloatParameter(maxThresholdPin));
    take(j.filterByArea, areaPin->GetValue());
    take(j.minAreaPercent, ClampAreaPercent(ReadFiniteFloatParameter(minAreaPin)));
    take(j.maxAreaPercent, ClampAreaPercent(ReadFiniteFloatParameter(maxAreaPin)));
    take(j.minDistance, ReadFiniteFloatParameter(minDistancePin));
    take(j.maxTrackCount, ReadIntegerInput(maxTrackPin));
    if (!changed) return;
    j.paramsChanged.store(true);
    dirty = true;
}

void VCVFindBlobsNode::TakeResult()
{
    StoreImageClone(*outputPin, job().drawing);
    blobsPin->value = job().blobs;
}

// After a bypassed frame or one without input, the next detection builds its detector afresh
// (with the reconfiguration's limits), whatever input comes next.
void VCVFindBlobsNode::OnPassthrough()
{
    blobsPin->value.clear();
    job().paramsChanged.store(true);
}

void VCVFindBlobsNode::OnInputGone()
{
    blobsPin->value.clear();
    job().paramsChanged.store(true);
}

void VCVFindBlobsNode::ResetParameters()
{
    // One undo step of its own, or part of the step already open.
    ScopedUndoStep step("");
    for (VBooleanInput* pin : {intensityPin, areaPin})
        if (!pin->IsConnected()) pin->value.Set(pin->defaultValue.Value());
    for (VXFloatInput* pin : {minThresholdPin, maxThresholdPin, minAreaPin, maxAreaPin, minDistancePin})
        if (!pin->IsConnected()) pin->value.Set(pin->defaultValue.Value());
    if (!maxTrackPin->IsConnected()) maxTrackPin->value.Set(maxTrackPin->defaultValue.Value());
}

void VCVFindBlobsNode::DrawNodeUi()
{
    if (NodeButton("Reset")) ResetParameters();
    ImGui::Dummy(ImVec2(0.0f, 4.0f));  // the same gap below the button as the other image nodes
}

VLayerNode* MakeCvFindBlobsNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VCVFindBlobsNode>(requestedId, position);
}
