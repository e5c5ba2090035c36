// Finds groups of connected bright pixels (blobs) with OpenCV's simple blob detector on the
// node's worker thread: an image with every kept blob drawn as a filled white disc, and the
// blobs as (x, y, area) relative to the image (y grows upwards, area as a share of the image).
#pragma once

#include "texnodes/cv/CvWorkerNode.h"

#include <opencv2/features2d.hpp>

#include <glm/vec3.hpp>

#include <atomic>
#include <vector>

class VBooleanInput;
class VIntegerInput;
class VXFloatInput;
class VXVec3ArrayOutput;

inline constexpr int kCvFindBlobsNodeType = 141;

struct CvFindBlobsJob : CvWorkerJob
{
    void OnThreadStart(const cv::Mat& input) override;
    void OnThreadEnd() override { detector.release(); }
    // 8-bit grey is used as it is; colour is made grey and binarised at 127.
    bool Prepare(const cv::Mat& input, cv::Mat& binary) override;
    void Run(const cv::Mat& binary) override;
    void ReleaseResults() override;

    cv::Mat grey, drawing;
    std::vector<glm::vec3> blobs;
    // Parameter copies.
    bool filterByIntensity = true;
    float minThreshold = 0.0f, maxThreshold = 255.0f;
    bool filterByArea = true;
    float minAreaPercent = 1.0f, maxAreaPercent = 25.0f;
    float minDistance = 15.0f;
    int32_t maxTrackCount = 5;
    std::atomic<bool> paramsChanged{false};
    float lastWidth = 0.0f, lastHeight = 0.0f;
    // What the detector was last made with (worker thread, or the main thread while it idles).
    const cv::SimpleBlobDetector::Params& DetectorParams() const { return params; }

private:
    void Reconfigure(int width, int height);
    cv::Ptr<cv::SimpleBlobDetector> detector;
    cv::SimpleBlobDetector::Params params;
    std::vector<cv::KeyPoint> keypoints;
};

class VCVFindBlobsNode final : public VCVWorkerNode
{
public:
    VCVFindBlobsNode(uint32_t id, const glm::vec2& position);
    // "Reset": the unconnected parameters back to their defaults in one undo step.
    void DrawNodeUi() override;
    void ResetParameters();

    VBooleanInput* intensityPin;
    VXFloatInput *minThresholdPin, *maxThresholdPin;
    VBooleanInput* areaPin;
    VXFloatInput *minAreaPin, *maxAreaPin, *minDistancePin;
    VIntegerInput* maxTrackPin;
    VXVec3ArrayOutput* blobsPin;

protected:
    void ReadParameters() override;
    void TakeResult() override;
    void OnPassthrough() override;
    void OnInputGone() override;

private:
    CvFindBlobsJob& job() { return static_cast<CvFindBlobsJob&>(Job()); }
};

VLayerNode* MakeCvFindBlobsNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
