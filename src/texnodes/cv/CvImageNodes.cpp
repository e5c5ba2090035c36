#include "texnodes/cv/CvImageNodes.h"

#include "core/object/MasterObjectList.h"
#include "graph/GraphLinks.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/TexturePinHelpers.h"

#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

#include <algorithm>

namespace
{
VCVMatInput* AddImageInput(VLayerNode& node) { return static_cast<VCVMatInput*>(node.AddInput(PinDataType_OpenCV, "Input")); }
VCVMatOutput* AddImageOutput(VLayerNode& node) { return static_cast<VCVMatOutput*>(node.AddOutput(PinDataType_OpenCV, "Output")); }

cv::Mat SquareKernel(int32_t size)
{
    const int s = std::clamp(size, 3, 128);
    return cv::getStructuringElement(cv::MORPH_RECT, cv::Size(s, s), cv::Point(-1, -1));
}
} // namespace

// ---- Threshold ------------------------------------------------------------------------------

void CvThresholdJob::Run(const cv::Mat& grey)
{
    cv::threshold(grey, output, threshold, 255, cv::THRESH_BINARY);
}

VCVThresholdNode::VCVThresholdNode(uint32_t id, const glm::vec2& position)
    : VCVWorkerNode(id, kCvThresholdNodeType, position, [] { return std::make_unique<CvThresholdJob>(); })
{
    inputPin = AddImageInput(*this);
    thresholdPin = AddIntegerParameter(*this, "Threshold", 127, 0, 255, 1);
    outputPin = AddImageOutput(*this);
}

void VCVThresholdNode::ReadParameters()
{
    const int32_t threshold = ReadIntegerInput(thresholdPin);
    if (threshold == job().threshold) return;
    job().threshold = threshold;
    dirty = true;
}

void VCVThresholdNode::TakeResult() { StoreImageClone(*outputPin, job().output); }

// ---- Erode and Dilate -----------------------------------------------------------------------

CvMorphologyJob::CvMorphologyJob(bool erodeImage) : erode(erodeImage), kernel(SquareKernel(20)) {}

void CvMorphologyJob::Run(const cv::Mat& grey)
{
    if (paramsChanged.exchange(false)) kernel = SquareKernel(kernelSize);
    const int runs = std::clamp(iterations, 1, 10);
    if (erode)
        cv::erode(grey, output, kernel, cv::Point(-1, -1), runs, cv::BORDER_REPLICATE,
                  cv::morphologyDefaultBorderValue());
    else
        cv::dilate(grey, output, kernel, cv::Point(-1, -1), runs, cv::BORDER_REPLICATE,
                   cv::morphologyDefaultBorderValue());
}

VCVMorphologyNode::VCVMorphologyNode(uint32_t id, const glm::vec2& position, int32_t typeId)
    : VCVWorkerNode(id, typeId, position, [erode = typeId == kCvErodeNodeType] { return std::make_unique<CvMorphologyJob>(erode); })
{
    inputPin = AddImageInput(*this);
    kernelSizePin = AddIntegerParameter(*this, "Kernel size [px]", 20, 3, 128, 1);
    iterationsPin = AddIntegerParameter(*this, "Iterations", 1, 1, 10, 1);
    outputPin = AddImageOutput(*this);
}

void VCVMorphologyNode::ReadParameters()
{
    const int32_t size = ReadIntegerInput(kernelSizePin);
    const int32_t runs = ReadIntegerInput(iterationsPin);
    if (size != job().kernelSize || runs != job().iterations)
    {
        job().kernelSize = size;
        job().iterations = runs;
        job().paramsChanged.store(true);
        dirty = true;
    }
}

void VCVMorphologyNode::TakeResult() { StoreImageClone(*outputPin, job().output); }

// ---- Convert CV color -----------------------------------------------------------------------

int CvColorConvertCode(int matType, int32_t convertType)
{
    constexpr int kCopy = -1, kUnsupported = -2;
    switch (matType)
    {
    case CV_8UC4:
        return convertType == CvConvert_ToRgb ? cv::COLOR_BGRA2BGR
             : convertType == CvConvert_ToGray ? cv::COLOR_BGRA2GRAY : kCopy;
    case CV_8UC3:
        return convertType == CvConvert_ToRgba ? cv::COLOR_BGR2BGRA
             : convertType == CvConvert_ToGray ? cv::COLOR_BGR2GRAY : kCopy;
    case CV_8UC1:
        return convertType == CvConvert_ToRgb ? cv::COLOR_GRAY2BGR
             : convertType == CvConvert_ToRgba ? cv::COLOR_GRAY2BGRA : kCopy;
    // Deep colour images always gain an alpha channel, whatever was asked.
    case CV_16UC3:
    case CV_16UC4:
    case CV_32FC3:
    case CV_32FC4: return cv::COLOR_BGR2BGRA;
    default: return kUnsupported;
    }
}

VCVColorConvertNode::VCVColorConvertNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kCvColorConvertNodeType, position)
{
    inputPin = AddImageInput(*this);
    typePin = AddIntegerParameter(*this, "Type", 0);
    typePin->labels.SetSilently({"To RGB", "To RGBA", "To Gray"});
    typePin->mode.SetSilently(1);
    outputPin = AddImageOutput(*this);
    nodeFlags = NodeFlag_BypassIcon;
}

bool VCVColorConvertNode::IsLive()
{
    if (!window) return false;
    LayerState* layer = OwningLayer();
    return !layer || layer->IsActive();
}

void VCVColorConvertNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!IsLive()) return;
    int32_t counter = -1;
    const std::shared_ptr<cv::Mat> image = inputPin->GetValue(&counter);
    if (Passthrough.Value())
    {
        AssignOutputImage(*outputPin, image, counter);
        dirty = true;
        return;
    }
    const bool noInput = inputPin->connections.empty() || image->empty();
    const bool changed = counter != lastInputCounter || image->data != lastInputData;
    if (noInput)
    {
        dirty = true;
        if (changed)
        {
            ReleaseOutputImage(*outputPin);
            lastInputCounter = counter;
            lastInputData = image->data;
        }
        return;
    }
    const int32_t type = ReadIntegerInput(typePin);
    if (!changed && !dirty && type == convertType) return;
    convertType = type;
    lastInputCounter = counter;
    lastInputData = image->data;
    dirty = false;

    const int code = CvColorConvertCode(image->type(), type);
    constexpr uint32_t kIncompatibleType = 1u << 2;  // "Incompatible data type"
    if (code == -2)
    {
        // An image the conversion cannot take: no output rather than a wrong one.
        ReleaseOutputImage(*outputPin);
        SetStatusBits(kIncompatibleType);
        if (!unsupportedLogged)
            LogMessage("Cannot convert an image of %d channels and depth %d; the output stays empty",
                       image->channels(), image->depth());
        unsupportedLogged = true;
        return;
    }
    ClearStatusBits(kIncompatibleType);
    unsupportedLogged = false;
    if (code == -1)
    {
        StoreImageClone(*outputPin, *image);
        return;
    }
    try
    {
        cv::Mat converted;
        cv::cvtColor(*image, converted, code);
        StoreImageClone(*outputPin, converted);
    }
    catch (const cv::Exception& error)
    {
        ReleaseOutputImage(*outputPin);
        SetStatusBits(kIncompatibleType);
        LogMessage("Image conversion failed: %s", error.what());
    }
}

void VCVColorConvertNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject() || !value.HasMember("ConvertType") || !value["ConvertType"].IsInt()) return;
    convertType = value["ConvertType"].GetInt();
    typePin->value.SetSilently(convertType);
    typePin->defaultValue.SetSilently(convertType);
}

// ---- makers ---------------------------------------------------------------------------------

VLayerNode* MakeCvThresholdNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VCVThresholdNode>(requestedId, position);
}

VLayerNode* MakeCvErodeNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VCVMorphologyNode>(requestedId, position, kCvErodeNodeType);
}

VLayerNode* MakeCvDilateNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VCVMorphologyNode>(requestedId, position, kCvDilateNodeType);
}

VLayerNode* MakeCvColorConvertNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VCVColorConvertNode>(requestedId, position);
}
