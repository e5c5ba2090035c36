// Small OpenCV image nodes: Threshold, Erode and Dilate turn an image into 8-bit grey and apply
// one operation on the node's worker thread; Convert CV color changes an image's channel layout
// (grey, three or four channels) synchronously inside Update.
#pragma once

#include "texnodes/cv/CvWorkerNode.h"

#include <atomic>

class VIntegerInput;

inline constexpr int kCvThresholdNodeType = 144;
inline constexpr int kCvErodeNodeType = 145;
inline constexpr int kCvDilateNodeType = 146;
inline constexpr int kCvColorConvertNodeType = 149;

struct CvThresholdJob : CvWorkerJob
{
    void Run(const cv::Mat& grey) override;
    void ReleaseResults() override { output.release(); }
    cv::Mat output;
    int32_t threshold = 127;
};

struct CvMorphologyJob : CvWorkerJob
{
    explicit CvMorphologyJob(bool erode);
    void Run(const cv::Mat& grey) override;
    void ReleaseResults() override { output.release(); }  // the kernel stays
    bool erode;
    cv::Mat kernel;
    cv::Mat output;
    int32_t kernelSize = 20;
    int32_t iterations = 1;
    std::atomic<bool> paramsChanged{false};
};

class VCVThresholdNode final : public VCVWorkerNode
{
public:
    VCVThresholdNode(uint32_t id, const glm::vec2& position);
    VIntegerInput* thresholdPin;

protected:
    void ReadParameters() override;
    void TakeResult() override;

private:
    CvThresholdJob& job() { return static_cast<CvThresholdJob&>(Job()); }
};

// Erode (type 145) or Dilate (146) by a square kernel.
class VCVMorphologyNode final : public VCVWorkerNode
{
public:
    VCVMorphologyNode(uint32_t id, const glm::vec2& position, int32_t typeId);
    VIntegerInput* kernelSizePin;
    VIntegerInput* iterationsPin;

protected:
    void ReadParameters() override;
    void TakeResult() override;

private:
    CvMorphologyJob& job() { return static_cast<CvMorphologyJob&>(Job()); }
};

enum CvConvertType : int32_t
{
    CvConvert_ToRgb = 0,
    CvConvert_ToRgba = 1,
    CvConvert_ToGray = 2,
};

class VCVColorConvertNode final : public VLayerNode
{
public:
    VCVColorConvertNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    // "ConvertType" becomes the conversion type and the "Type" pin's value and default.
    void ReadData(const JsonValue& value) override;
    bool IsLive();

    VCVMatInput* inputPin;
    VIntegerInput* typePin;
    VCVMatOutput* outputPin;
    int32_t convertType = CvConvert_ToRgb;
    bool dirty = false;
    int32_t lastInputCounter = -1;
    const void* lastInputData = nullptr;
    bool unsupportedLogged = false;
};

// The cvtColor code for an input of the element type and "Type": -1 copies the input, -2 for
// an input the conversion cannot take.
int CvColorConvertCode(int matType, int32_t convertType);

VLayerNode* MakeCvThresholdNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeCvErodeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeCvDilateNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeCvColorConvertNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
