#include "texnodes/cv/CvBackgroundSubtractionNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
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
constexpr int32_t kDefaultHistory = 200;
constexpr float kDefaultLearnRate = 0.001f;
constexpr float kDefaultVariance = 8.0f;
constexpr bool kDefaultShadows = true;

void SmallGap() { ImGui::Dummy(ImVec2(0.0f, 4.0f)); }
} // namespace

// ---- the worker's side ----------------------------------------------------------------------

void CvMog2Job::MakeModel()
{
    subtractor = cv::createBackgroundSubtractorMOG2(history, varianceThreshold, detectShadows);
    modelHistory.store(history);
    modelsMade.fetch_add(1);
}

void CvMog2Job::OnThreadStart(const cv::Mat& input)
{
    (void)input;
    MakeModel();
}

bool CvMog2Job::Prepare(const cv::Mat& input, cv::Mat& work)
{
    if (!subtractor || subtractor->empty()) return false;
    return MakeGreyImage(input, work);
}

void CvMog2Job::Run(const cv::Mat& grey)
{
    if (resetRequested.load())
    {
        subtractor.release();
        MakeModel();
        paramsChanged.store(false);
        resetRequested.store(false);
    }
    else if (paramsChanged.exchange(false))
    {
        // Applied to the model as it is: what it learnt stays.
        subtractor->setHistory(history);
        subtractor->setVarThreshold(varianceThreshold);
        subtractor->setDetectShadows(detectShadows);
    }
    failed = false;
    try
    {
        cv::Mat mask, learnt;
        // The learn rate goes with every frame, so changing it never touches the model.
        subtractor->apply(grey, mask, learnRate);
        subtractor->getBackgroundImage(learnt);
        if (learnt.channels() == 3) cv::cvtColor(learnt, learnt, cv::COLOR_BGR2GRAY);
        else if (learnt.channels() == 4) cv::cvtColor(learnt, learnt, cv::COLOR_BGRA2GRAY);
        foreground = mask;
        background = learnt;
        failureReported = false;
    }
    // On this thread an exception would end the program: a picture whose model does not fit
    // in memory (or one OpenCV refuses) gives no result instead.
    catch (const cv::Exception& error)
    {
        Refuse(error.err);
    }
    catch (const std::bad_alloc&)
    {
        Refuse("not enough memory");
    }
}

void CvMog2Job::Refuse(const std::string& reason)
{
    failed = true;
    // What the model held may be half written: the next frame meets a fresh one.
    subtractor.release();
    MakeModel();
    if (failureReported) return;
    failure = reason;
    failurePending = true;
    failureReported = true;
}

void CvMog2Job::ReleaseResults()
{
    foreground.release();
    background.release();
}

// ---- the node -------------------------------------------------------------------------------

VCVBackgroundSubtractionMOG2Node::VCVBackgroundSubtractionMOG2Node(uint32_t id, const glm::vec2& position)
    : VCVWorkerNode(id, kCvBackgroundSubtractionNodeType, position, [] { return std::make_unique<CvMog2Job>(); })
{
    inputPin = static_cast<VCVMatInput*>(AddInput(PinDataType_OpenCV, "Input"));
    historyPin = AddIntegerParameter(*this, "History [frames]", kDefaultHistory, 1, 1000000, 1);
    // A negative rate lets OpenCV choose it from the history.
    learnRatePin = AddFloatParameter(*this, "Learn rate", kDefaultLearnRate, -1.0f, 1.0f, kDragRate001x);
    variancePin = AddFloatParameter(*this, "Threshold variance", kDefaultVariance, 1.0f, 1e6f, 1);
    shadowsPin = AddBooleanParameter(*this, "Detect shadows", kDefaultShadows);
    outputPin = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    backgroundPin = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Background"));
}

void VCVBackgroundSubtractionMOG2Node::ReadParameters()
{
    CvMog2Job& j = mog2Job();
    bool changed = false;
    auto take = [&changed](auto& copy, auto value) {
        if (copy == value) return;
        copy = value;
        changed = true;
    };
    // Connected values are not held to the pin ranges: the model gets values it accepts.
    take(j.history, std::max(ReadIntegerInput(historyPin), 1));
    take(j.learnRate, std::min(ReadFiniteFloatParameter(learnRatePin), 1.0f));
    take(j.varianceThreshold, std::max(ReadFiniteFloatParameter(variancePin), 1.0f));
    take(j.detectShadows, shadowsPin->GetValue());
    if (changed) j.paramsChanged.store(true);
    if (resetRequest)
    {
        j.paramsChanged.store(true);
        j.resetRequested.store(true);
        resetRequest = false;
        changed = true;
    }
    if (changed) dirty = true;
}

void VCVBackgroundSubtractionMOG2Node::TakeResult()
{
    CvMog2Job& j = mog2Job();
    if (j.failurePending)
    {
        LogMessage("Background subtraction not computed for this picture (%s); the outputs keep their last pictures",
                   j.failure.c_str());
        j.failurePending = false;
    }
    if (j.failed) return;
    StoreImageClone(*outputPin, mog2Job().foreground);
    StoreImageClone(*backgroundPin, mog2Job().background);
}

void VCVBackgroundSubtractionMOG2Node::OnPassthrough()
{
    int32_t counter = -1;
    const std::shared_ptr<cv::Mat> image = inputPin->GetValue(&counter);
    AssignOutputImage(*backgroundPin, image, counter);
    // After the bypass the model starts afresh.
    resetRequest = true;
}

void VCVBackgroundSubtractionMOG2Node::ResetParameters()
{
    // One undo step of its own, or part of the step already open.
    ScopedUndoStep step("");
    historyPin->value.Set(kDefaultHistory);
    learnRatePin->value.Set(kDefaultLearnRate);
    variancePin->value.Set(kDefaultVariance);
    shadowsPin->value.Set(kDefaultShadows);
}

void VCVBackgroundSubtractionMOG2Node::DrawNodeUi()
{
    if (NodeButton("Reset")) ResetParameters();
    if (IsRemoteSupportMode())
    {
        SmallGap();
        if (NodeButton("Reset background image")) RequestModelReset();
    }
    SmallGap();
}

VLayerNode* MakeCvBackgroundSubtractionNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VCVBackgroundSubtractionMOG2Node>(requestedId, position);
}
