// Separates moving foreground from a learnt background in a stream of images (typically a
// camera) with OpenCV's Gaussian-mixture background subtractor, on the node's worker thread.
// The model is learnt frame by frame from the handed images and lives only as long as the
// thread: a layer that stops and starts again relearns from scratch.
#pragma once

#include "texnodes/cv/CvWorkerNode.h"

#include <opencv2/video/background_segm.hpp>

#include <atomic>
#include <string>

class VBooleanInput;
class VIntegerInput;
class VXFloatInput;

inline constexpr int kCvBackgroundSubtractionNodeType = 140;

struct CvMog2Job : CvWorkerJob
{
    void OnThreadStart(const cv::Mat& input) override;
    void OnThreadEnd() override { subtractor.release(); }
    // A subtractor that reports itself empty takes no frame.
    bool Prepare(const cv::Mat& input, cv::Mat& work) override;
    void Run(const cv::Mat& grey) override;
    void ReleaseResults() override;

    cv::Mat foreground, background;
    // Parameter copies.
    int32_t history = 200;
    float learnRate = 0.001f;
    float varianceThreshold = 8.0f;
    bool detectShadows = true;
    std::atomic<bool> paramsChanged{false};
    // Recreate the model before the next frame (the reset button, after a pass-through).
    std::atomic<bool> resetRequested{false};
    // How many models this node made, and with which history, for the node's status and tests.
    std::atomic<int32_t> modelsMade{0};
    std::atomic<int32_t> modelHistory{0};
    // The last frame gave no result (OpenCV refused the picture, or memory ran out): the
    // outputs keep their pictures. Written by the worker before it publishes the result.
    bool failed = false;
    // A refusal for the node to log, once until a frame succeeds again.
    bool failurePending = false;
    std::string failure;

private:
    void MakeModel();
    void Refuse(const std::string& reason);
    bool failureReported = false;
    cv::Ptr<cv::BackgroundSubtractorMOG2> subtractor;
};

class VCVBackgroundSubtractionMOG2Node final : public VCVWorkerNode
{
public:
    VCVBackgroundSubtractionMOG2Node(uint32_t id, const glm::vec2& position);
    // "Reset", and in remote-support mode "Reset background image".
    void DrawNodeUi() override;
    // Every parameter back to its default in one undo step, connected or not: a connected
    // value still wins.
    void ResetParameters();
    // The model is made afresh before the next handed frame.
    void RequestModelReset() { resetRequest = true; }
    int32_t ModelsMade() { return mog2Job().modelsMade.load(); }
    int32_t ModelHistory() { return mog2Job().modelHistory.load(); }

    VIntegerInput* historyPin;
    VXFloatInput* learnRatePin;
    VXFloatInput* variancePin;
    VBooleanInput* shadowsPin;
    VCVMatOutput* backgroundPin;

protected:
    void ReadParameters() override;
    void TakeResult() override;
    void OnPassthrough() override;

private:
    CvMog2Job& mog2Job() { return static_cast<CvMog2Job&>(Job()); }
    bool resetRequest = false;
};

VLayerNode* MakeCvBackgroundSubtractionNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
