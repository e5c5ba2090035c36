#include "texnodes/cv/CvOpticalFlowNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "texnodes/TexturePinHelpers.h"

#include <imgui.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace
{
constexpr float kMinimumNormalizer = 0.00001f;

bool SameLayout(const cv::Mat& a, const cv::Mat& b)
{
    return a.cols == b.cols && a.rows == b.rows && a.type() == b.type();
}

// A deep grey copy of an image IsWorkableImage takes; false for any other type.
bool GreyCopy(const cv::Mat& input, cv::Mat& grey)
{
    if (input.type() == CV_8UC1)
    {
        input.copyTo(grey);
        return true;
    }
    return MakeGreyImage(input, grey);
}

// A float plane of the size, made only when it has another size or none.
void EnsurePlane(cv::Mat& plane, const cv::Size& size, float fill)
{
    if (plane.size() != size || plane.type() != CV_32FC1 || plane.empty()) plane = cv::Mat(size, CV_32FC1, cv::Scalar(fill));
    else plane.setTo(cv::Scalar(fill));
}
} // namespace

// ---- the worker's side ----------------------------------------------------------------------

int32_t CvOpticalFlowJob::HeldScaleCount(int32_t scales, double scaleStep, int width, int height)
{
    if (scales < 1) return scales;  // the algorithm refuses it itself
    // A step of 1 repeats the frame's own size at every level, so only the bound holds it.
    int32_t levels = scaleStep == 1.0 ? kOpticalFlowMaxScales : 1;
    if (scaleStep > 0.0 && scaleStep < 1.0)
        for (double side = std::min(width, height); levels < kOpticalFlowMaxScales && side >= 16.0; side *= scaleStep)
            ++levels;
    return std::min(scales, levels);
}

void CvOpticalFlowJob::OnThreadStart(const cv::Mat& input)
{
    (void)input;
    algorithm = cv::optflow::createOptFlow_DualTVL1();
    ApplyFlowParameters();
}

void CvOpticalFlowJob::ApplyFlowParameters()
{
    if (!algorithm) return;
    if (!dynamicFlow) algorithm->collectGarbage();
    algorithm->setTau(tau);
    algorithm->setLambda(lambda);
    algorithm->setTheta(theta);
    algorithm->setGamma(gamma);
    algorithm->setScalesNumber(scales);
    algorithm->setScaleStep(scaleStep);
    algorithm->setWarpingsNumber(warps);
    algorithm->setEpsilon(epsilon);
    algorithm->setInnerIterations(innerIterations);
    algorithm->setOuterIterations(outerIterations);
    algorithm->setMedianFiltering(medianSize);
    algorithm->setUseInitialFlow(dynamicFlow && !flow.empty());
    paramsChanged.store(false);
}

bool CvOpticalFlowJob::Prepare(const cv::Mat& input, cv::Mat& work)
{
    if (input.type() != CV_8UC1) return false;
    work = input;
    return true;
}

void CvOpticalFlowJob::Run(const cv::Mat& current)
{
    const bool motion = !previousGrey.empty() && SameLayout(previousGrey, current) &&
                        cv::norm(previousGrey, current, cv::NORM_L1) != 0.0;
    const bool skip = !motion && still;
    lastWidth = static_cast<float>(current.cols);
    lastHeight = static_cast<float>(current.rows);
    if (reset.exchange(false))
    {
        for (cv::Mat* m : {&flow, &flowCopy, &flowX, &flowY, &magnitude, &angle, &saturation, &value, &hsv, &bgr, &output})
            m->release();
    }
    if (paramsChanged.load()) failureReported = false;
    if (!skip && stabilityCount > kOpticalFlowWarmUpPairs && SameLayout(previousGrey, current))
    {
        try
        {
            // A step above 1 grows every level past the last, until memory runs out.
            if (scaleStep > 0.0 && scaleStep <= 1.0) ComputeFlow(previousGrey, current);
            else RefusePair("the scale step must lie above 0 and at most at 1");
        }
        catch (const cv::Exception& error)
        {
            RefusePair(error.err);
        }
        catch (const std::bad_alloc&)
        {
            // Whatever asked for it, the worker thread must not end the process.
            RefusePair("not enough memory");
        }
    }
    still = !motion;
}

void CvOpticalFlowJob::RefusePair(const std::string& reason)
{
    // No flow for this pair: the outputs keep their last picture and magnitude.
    flow.release();
    if (failureReported) return;
    failure = reason;
    failurePending = true;
    failureReported = true;
}

void CvOpticalFlowJob::ComputeFlow(const cv::Mat& previous, const cv::Mat& current)
{
    if (paramsChanged.load() || !dynamicFlow) ApplyFlowParameters();
    // A flow field of another size cannot seed this pair.
    if (!flow.empty() && flow.size() != current.size()) flow.release();
    algorithm->setUseInitialFlow(dynamicFlow && !flow.empty());
    algorithm->setScalesNumber(HeldScaleCount(scales, scaleStep, current.cols, current.rows));
    algorithm->calc(previous, current, flow);
    flow.copyTo(flowCopy);
    cv::Mat planes[2];
    cv::split(flowCopy, planes);
    flowX = planes[0];
    flowY = planes[1];
    cv::cartToPolar(flowX, flowY, magnitude, angle, true);
    double largest = 0.0;
    cv::minMaxLoc(magnitude, nullptr, &largest);
    maxMagnitude = static_cast<float>(largest);
    float n = maxMagnitude;
    if (!dynamicMagnitude) n = normalizeMagnitude > 0.0f ? normalizeMagnitude : maxMagnitude;
    if (n > 0.0f) magnitude *= 1.0 / n;
    // Hue is the direction in degrees, as HSV-to-BGR on float planes takes it.
    EnsurePlane(saturation, angle.size(), 1.0f);
    cv::Mat brightness = magnitude;
    if (maxMagnitude <= thresholdMagnitude)
    {
        EnsurePlane(value, angle.size(), 0.0f);
        brightness = value;
    }
    const cv::Mat channels[3] = {angle, saturation, brightness};
    cv::merge(channels, 3, hsv);
    cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
    bgr.convertTo(output, CV_8UC3, 255.0);
    ++computations;
}

void CvOpticalFlowJob::ReleaseResults()
{
    previousGrey.release();
    for (cv::Mat* m : {&flow, &flowCopy, &flowX, &flowY, &magnitude, &angle, &saturation, &value, &hsv, &bgr, &output})
        m->release();
}

// ---- the node -------------------------------------------------------------------------------

VCVOpticalFlowNode::VCVOpticalFlowNode(uint32_t id, const glm::vec2& position)
    : VCVWorkerNode(id, kCvOpticalFlowNodeType, position, [] { return std::make_unique<CvOpticalFlowJob>(); })
{
    inputPin = static_cast<VCVMatInput*>(AddInput(PinDataType_OpenCV, "Input"));
    tauPin = AddFloatParameter(*this, "Tau", 0.25f, kDragRate001x);
    lambdaPin = AddFloatParameter(*this, "Lambda", 0.15f, kDragRate001x);
    thetaPin = AddFloatParameter(*this, "Theta", 0.3f, kDragRate001x);
    gammaPin = AddFloatParameter(*this, "Gamma", 0.0f, kDragRate001x);
    scalesPin = AddIntegerParameter(*this, "Scales number", 5);
    scaleStepPin = AddFloatParameter(*this, "Scale step", 0.8f, kDragRate001x);
    warpsPin = AddIntegerParameter(*this, "Warpings number", 5);
    epsilonPin = AddFloatParameter(*this, "Epsilon", 0.05f, kDragRate001x);
    innerPin = AddIntegerParameter(*this, "Inner iterations", 30);
    outerPin = AddIntegerParameter(*this, "Outer iterations", 10);
    medianPin = AddIntegerParameter(*this, "Median filter size [px]", 5);
    thresholdMagnitudePin = AddFloatParameter(*this, "Threshold magnitude", 0.1f, 0.0f, 1e6f, kDragRate001x);
    dynamicMagnitudePin = AddBooleanParameter(*this, "Dynamic magnitude", true);
    normalizeMagnitudePin =
        AddFloatParameter(*this, "Normalize magnitude", 1.0f, kMinimumNormalizer, 1e6f, kDragRate001x);
    dynamicFlowPin = AddBooleanParameter(*this, "Dynamic flow", false);
    outputPin = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    maxMagnitudePin = static_cast<VXFloatOutput*>(AddOutput(PinDataType_Float, "Max magnitude"));
}

void VCVOpticalFlowNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!IsLive() || !inputPin || !outputPin) return;
    int32_t counter = -1;
    const std::shared_ptr<cv::Mat> image = inputPin->GetValue(&counter);
    if (Passthrough.Value())
    {
        AssignOutputImage(*outputPin, image, counter);
        maxMagnitudePin->value = 0.0f;
        bypassWasOn = true;
        return;
    }
    // An image the flow cannot take leaves the node inactive for as long as it comes, frozen
    // or not: the worker stays stopped instead of starting again for a picture it refuses.
    active = !inputPin->connections.empty() && !image->empty() && IsWorkableImage(*image);
    if (bypassWasOn)
    {
        // After a bypass the worker starts afresh: new algorithm, warm-up again.
        lastInputCounter = copiedCounter = -1;
        lastInputData = copiedData = nullptr;
        StopWorker();
    }
    const bool changed = counter != lastInputCounter || image->data != lastInputData;
    if (!active)
    {
        if (changed)
        {
            ReleaseOutputImage(*outputPin);
            lastInputCounter = counter;
            lastInputData = image->data;
            maxMagnitudePin->value = 0.0f;
        }
        return;
    }
    if (counter != copiedCounter || image->data != copiedData) copyPending = true;

    if (!IsWorkerRunning())
    {
        HandOverPair(*image, counter);
        if (active && !IsWorkerRunning())
        {
            flowJob().still = false;
            StartThread();
        }
    }
    else if (IsWorkerIdle())
        HandOverPair(*image, counter);

    // After the hand-over, so that the next pair's earlier frame is this one, however long the
    // worker stays busy.
    if (copyPending && active && IsWorkerRunning())
    {
        if (!SameLayout(*image, previousRaw)) flowJob().reset.store(true);
        image->copyTo(previousRaw);
        copiedCounter = counter;
        copiedData = image->data;
    }
}

void VCVOpticalFlowNode::HandOverPair(const cv::Mat& image, int32_t counter)
{
    CvOpticalFlowJob& j = flowJob();
    bool pairHanded = false;
    if (active && (counter != lastInputCounter || image.data != lastInputData))
    {
        cv::Mat& current = RecordInput();
        if (!GreyCopy(image, current))
        {
            // Not an image the flow can take: the node idles and its worker stops.
            active = false;
            current.release();
            j.lastWidth = j.lastHeight = 0.0f;
        }
        if (previousRaw.empty())
        {
            if (active) current.copyTo(j.previousGrey);
            j.output.release();
            copyPending = true;
        }
        else if (SameLayout(previousRaw, image) && active)
            GreyCopy(previousRaw, j.previousGrey);
        else
        {
            copyPending = true;
            j.output.release();
            if (active) current.copyTo(j.previousGrey);
            else j.previousGrey.release();
        }
        lastInputCounter = counter;
        lastInputData = image.data;
        if (static_cast<float>(image.cols) == j.lastWidth && static_cast<float>(image.rows) == j.lastHeight)
        {
            if (j.stabilityCount < 255.0f) j.stabilityCount += 1.0f;
        }
        else
            j.stabilityCount = 0.0f;
        pairHanded = active;
    }

    ReadParameters();
    bool parametersDue = j.paramsChanged.load() && active;
    if (bypassWasOn)
    {
        bypassWasOn = false;
        parametersDue = true;
    }
    if (parametersDue && !pairHanded) copyPending = false;
    if (!pairHanded && !parametersDue && !active) j.output.release();
    if (TakeResultFlag()) TakeResult();
    if (pairHanded || parametersDue) HandRecordToWorker();
}

void VCVOpticalFlowNode::ReadParameters()
{
    CvOpticalFlowJob& j = flowJob();
    bool changed = false;
    auto take = [&changed](auto& copy, auto value) {
        if (copy == value) return;
        copy = value;
        changed = true;
    };
    take(j.tau, static_cast<double>(ReadFiniteFloatParameter(tauPin)));
    take(j.lambda, static_cast<double>(ReadFiniteFloatParameter(lambdaPin)));
    take(j.theta, static_cast<double>(ReadFiniteFloatParameter(thetaPin)));
    take(j.gamma, static_cast<double>(ReadFiniteFloatParameter(gammaPin)));
    take(j.scales, ReadIntegerInput(scalesPin));
    take(j.scaleStep, static_cast<double>(ReadFiniteFloatParameter(scaleStepPin)));
    take(j.warps, ReadIntegerInput(warpsPin));
    take(j.epsilon, static_cast<double>(ReadFiniteFloatParameter(epsilonPin)));
    take(j.innerIterations, ReadIntegerInput(innerPin));
    take(j.outerIterations, ReadIntegerInput(outerPin));
    take(j.medianSize, ReadIntegerInput(medianPin));
    take(j.thresholdMagnitude, std::max(ReadFiniteFloatParameter(thresholdMagnitudePin), 0.0f));
    take(j.dynamicMagnitude, dynamicMagnitudePin->GetValue());
    take(j.normalizeMagnitude, std::max(ReadFiniteFloatParameter(normalizeMagnitudePin), kMinimumNormalizer));
    take(j.dynamicFlow, dynamicFlowPin->GetValue());
    if (changed) j.paramsChanged.store(true);
}

void VCVOpticalFlowNode::TakeResult()
{
    StoreImageClone(*outputPin, flowJob().output);
    maxMagnitudePin->value = flowJob().maxMagnitude;
    if (flowJob().failurePending)
    {
        LogMessage("Optical flow not computed with these parameters (%s); the output keeps its last picture",
                   flowJob().failure.c_str());
        flowJob().failurePending = false;
    }
}

void VCVOpticalFlowNode::RefreshStatus()
{
    if (IsWorkerRunning() && (!IsLive() || !active)) StopWorker();
}

void VCVOpticalFlowNode::StopWorker()
{
    if (!IsWorkerRunning()) return;
    VCVWorkerNode::StopWorker();
    flowJob().still = false;
    flowJob().computations = 0;
    previousRaw.release();
    copiedCounter = -1;
    copiedData = nullptr;
    flowJob().lastWidth = flowJob().lastHeight = 0.0f;
    flowJob().reset.store(false);
}

void VCVOpticalFlowNode::ResetParameters()
{
    // One undo step of its own, or part of the step already open.
    ScopedUndoStep step("");
    for (VXFloatInput* pin : {tauPin, lambdaPin, thetaPin, gammaPin, scaleStepPin, epsilonPin, thresholdMagnitudePin,
                              normalizeMagnitudePin})
        if (!pin->IsConnected()) pin->value.Set(pin->defaultValue.Value());
    for (VIntegerInput* pin : {scalesPin, warpsPin, innerPin, outerPin, medianPin})
        if (!pin->IsConnected()) pin->value.Set(pin->defaultValue.Value());
    for (VBooleanInput* pin : {dynamicMagnitudePin, dynamicFlowPin})
        if (!pin->IsConnected()) pin->value.Set(pin->defaultValue.Value());
}

void VCVOpticalFlowNode::DrawNodeUi()
{
    if (NodeButton("Reset")) ResetParameters();
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
}

VLayerNode* MakeCvOpticalFlowNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VCVOpticalFlowNode>(requestedId, position);
}
