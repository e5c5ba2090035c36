// Measures the motion between consecutive images of a stream (typically a camera) with OpenCV's
// Dual TV-L1 dense optical flow, on the node's worker thread: a colour picture of the flow
// (hue = direction, brightness = speed) and the frame's largest motion in pixels.
//
// Unlike the other image workers, the pair it compares is always the newest frame and the one
// that arrived just before it, however long the worker was busy in between: Update keeps a copy
// of every frame after the hand-over. It also waits for the stream to be stable (more than 60
// pairs of one size) before it computes anything.
#pragma once

#include "texnodes/cv/CvWorkerNode.h"

#include <opencv2/optflow.hpp>

#include <atomic>
#include <string>

class VBooleanInput;
class VIntegerInput;
class VXFloatInput;
class VXFloatOutput;

inline constexpr int kCvOpticalFlowNodeType = 142;

// Frame pairs of one size handed before the worker computes its first flow.
inline constexpr float kOpticalFlowWarmUpPairs = 60.0f;

// The most pyramid levels one flow is computed on (a step of 1 keeps every level at the
// frame's size); see HeldScaleCount.
inline constexpr int32_t kOpticalFlowMaxScales = 64;

struct CvOpticalFlowJob : CvWorkerJob
{
    // "Scales number" as the algorithm gets it for a frame of the size: no more levels than the
    // pyramid can have before a level falls below 16 pixels (one more, as the algorithm stops
    // there itself), and never more than kOpticalFlowMaxScales. Each level is a set of images
    // made before the first is computed, so a count such as 2^31 - 1 from a pin would ask for
    // more memory than any machine has.
    static int32_t HeldScaleCount(int32_t scales, double scaleStep, int width, int height);

    void OnThreadStart(const cv::Mat& input) override;
    void OnThreadEnd() override { algorithm.release(); }
    // The handed input is already the current grey frame.
    bool Prepare(const cv::Mat& input, cv::Mat& work) override;
    void Run(const cv::Mat& currentGrey) override;
    void ReleaseResults() override;
    // Passes the parameter copies to the algorithm (worker thread).
    void ApplyFlowParameters();
    // The flow of the pair and its colour picture into `output`.
    void ComputeFlow(const cv::Mat& previous, const cv::Mat& current);
    // No flow for this pair; the reason is logged once until the parameters change.
    void RefusePair(const std::string& reason);

    cv::Mat previousGrey;
    cv::Mat flow, flowCopy, flowX, flowY, magnitude, angle, saturation, value, hsv, bgr, output;
    // Parameter copies.
    double tau = 0.25, lambda = 0.15, theta = 0.3, gamma = 0.0, scaleStep = 0.8, epsilon = 0.05;
    int32_t scales = 5, warps = 5, innerIterations = 30, outerIterations = 10, medianSize = 5;
    float thresholdMagnitude = 0.1f, normalizeMagnitude = 1.0f;
    bool dynamicMagnitude = true, dynamicFlow = false;
    // Results.
    float maxMagnitude = 0.0f;
    int32_t computations = 0;  // flows computed by this thread
    bool still = false;         // the last pass found the two frames identical
    float stabilityCount = 0.0f;
    float lastWidth = 0.0f, lastHeight = 0.0f;
    // Parameters the algorithm refuses (a scale step above 1, no scales, an even median size):
    // OpenCV's reason, taken and logged by the main thread once until the parameters change.
    std::string failure;
    bool failurePending = false;
    bool failureReported = false;
    // Set by Update while the worker may be busy: the input changed size or type.
    std::atomic<bool> reset{false};
    std::atomic<bool> paramsChanged{false};

private:
    cv::Ptr<cv::optflow::DualTVL1OpticalFlow> algorithm;
};

class VCVOpticalFlowNode final : public VCVWorkerNode
{
public:
    VCVOpticalFlowNode(uint32_t id, const glm::vec2& position);

    void Update(VLayerNode* loopSource) override;
    // Also stops the worker when the input becomes unusable.
    void RefreshStatus() override;
    void StopWorker() override;
    // "Reset": the unconnected parameters back to their defaults in one undo step.
    void DrawNodeUi() override;
    void ResetParameters();

    // Flows computed since the worker last started (read while the worker is idle).
    int32_t Computations() { return flowJob().computations; }

    VXFloatInput *tauPin, *lambdaPin, *thetaPin, *gammaPin;
    VIntegerInput* scalesPin;
    VXFloatInput* scaleStepPin;
    VIntegerInput* warpsPin;
    VXFloatInput* epsilonPin;
    VIntegerInput *innerPin, *outerPin, *medianPin;
    VXFloatInput* thresholdMagnitudePin;
    VBooleanInput* dynamicMagnitudePin;
    VXFloatInput* normalizeMagnitudePin;
    VBooleanInput* dynamicFlowPin;
    VXFloatOutput* maxMagnitudePin;

protected:
    void ReadParameters() override;
    void TakeResult() override;

private:
    void HandOverPair(const cv::Mat& image, int32_t counter);

    CvOpticalFlowJob& flowJob() { return static_cast<CvOpticalFlowJob&>(Job()); }
    bool bypassWasOn = false;
    bool active = false;
    bool copyPending = false;
    cv::Mat previousRaw;  // main thread only: the input of the previous frame
    int32_t copiedCounter = -1;
    const void* copiedData = nullptr;
};

VLayerNode* MakeCvOpticalFlowNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
