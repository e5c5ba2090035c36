// The stream nodes among the OpenCV image nodes, MOG2 background subtraction and optical flow,
// on real OpenCV and their real worker threads, fed by a test-made camera stream. Waiting for a
// worker is a wait for its idle flag, never a timed wait.
#include "nodes/texture/cv/CvBackgroundSubtractionNode.h"
#include "nodes/texture/cv/CvOpticalFlowNode.h"

#include "TextureTestKit.h"
#include "graph/GraphLinks.h"
#include "core/util/LogCapture.h"
#include "core/util/LogMessage.h"
#include "graph/pins/PinConversion.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/background_segm.hpp>

#include <thread>

using namespace texturetest;

namespace
{
struct SwitchableLayer : LayerState
{
    bool IsActive() const override { return active; }
    bool IsPlaying() const override { return active; }
    bool active = true;
};

struct StreamWindow : LayerNodeWindow
{
    LayerState* OwnerLayer() override { return &layer; }
    void RemoveConnectionOfPin(VNodeInputOutput*) override {}
    SwitchableLayer layer;
};

// A camera: one OpenCV image output, a new picture (and counter) whenever the test shows one.
class CameraNode : public VLayerNode
{
public:
    CameraNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    }
    void Show(const cv::Mat& image) { StoreImageClone(*output, image); }
    VCVMatOutput* output;
};

// Frame `frame` of a stream: a bright, shaded disc on a dark textured ground, moving `step`
// pixels a frame to the right (or down), BGR.
cv::Mat DiscFrame(int frame, int step, bool down = false, cv::Size size = {96, 72})
{
    cv::Mat image(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(20 + (x * 7 + y * 3) % 11), 25, 30);
    const int cx = size.width / 3 + (down ? 0 : frame * step);
    const int cy = size.height / 2 + (down ? frame * step : 0);
    for (int r = 12; r > 0; --r)
        cv::circle(image, {cx, cy}, r, cv::Scalar(120 + 10 * r, 140 + 8 * r, 160 + 6 * r), -1, cv::LINE_AA);
    return image;
}

bool SameImage(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0);
}

class CvStreamNodeTest : public TextureNodeTest
{
protected:
    template <class T>
    T* MakeFed(int type)
    {
        T* node = Make<T>(type);
        if (!node) return nullptr;
        node->window = &window;
        camera = CreateObjectWithNewId<CameraNode>(glm::vec2(0.0f));
        Wire(camera->output, node->inputPin);
        return node;
    }
    static void WaitForWorker(VCVWorkerNode* node)
    {
        while (node->IsWorkerRunning() && !node->IsWorkerIdle()) std::this_thread::yield();
    }
    // A frame in which the worker finishes what it was handed.
    static void Frame(VCVWorkerNode* node)
    {
        Run(node);
        WaitForWorker(node);
    }
    StreamWindow window;
    CameraNode* camera = nullptr;
};
} // namespace

// ---- MOG2 background subtraction -------------------------------------------------------------

TEST_F(CvStreamNodeTest, Mog2MatchesABareSubtractorFedTheSameStream)
{
    auto* node = MakeFed<VCVBackgroundSubtractionMOG2Node>(kCvBackgroundSubtractionNodeType);
    ASSERT_NE(node, nullptr);
    node->historyPin->value.SetSilently(50);
    node->learnRatePin->value.SetSilently(0.05f);
    cv::Ptr<cv::BackgroundSubtractorMOG2> bare = cv::createBackgroundSubtractorMOG2(50, 8.0, true);
    cv::Mat mask, background, grey;
    for (int frame = 0; frame < 30; ++frame)
    {
        const cv::Mat image = DiscFrame(frame, 2);
        camera->Show(image);
        Frame(node);
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        bare->apply(grey, mask, 0.05);
        bare->getBackgroundImage(background);
    }
    Run(node);  // takes the last result
    ASSERT_EQ(node->HandOverCount(), 30);
    EXPECT_TRUE(SameImage(*node->outputPin->image, mask));
    EXPECT_TRUE(SameImage(*node->backgroundPin->image, background));
    ASSERT_EQ(node->outputPin->image->type(), CV_8UC1);
    // Foreground (and shadow) only around the moving disc, now at x = 90; the rest is learnt.
    const cv::Rect found = cv::boundingRect(*node->outputPin->image > 0);
    EXPECT_GT(cv::countNonZero(*node->outputPin->image == 255), 40);
    EXPECT_TRUE((cv::Rect(90 - 15, 36 - 15, 30, 30) & found) == found) << found;
    EXPECT_EQ(node->ModelsMade(), 1);
}

TEST_F(CvStreamNodeTest, Mog2ParameterChangesReachTheModelAndOnlyAResetRecreatesIt)
{
    auto* node = MakeFed<VCVBackgroundSubtractionMOG2Node>(kCvBackgroundSubtractionNodeType);
    ASSERT_NE(node, nullptr);
    camera->Show(DiscFrame(0, 2));
    Frame(node);
    Frame(node);
    ASSERT_EQ(node->HandOverCount(), 1);
    const int32_t counter = node->outputPin->changeCounter;
    Frame(node);
    EXPECT_EQ(node->HandOverCount(), 1) << "nothing new, nothing handed";
    EXPECT_EQ(node->outputPin->changeCounter, counter);

    // "Detect shadows" while running: the frozen input is handed again, the model kept.
    node->shadowsPin->value.SetSilently(false);
    Frame(node);
    EXPECT_EQ(node->HandOverCount(), 2);
    EXPECT_EQ(node->ModelsMade(), 1);
    node->historyPin->value.SetSilently(75);
    Frame(node);
    EXPECT_EQ(node->ModelsMade(), 1);

    // "Reset background image": a new model with the current settings before the next frame.
    node->RequestModelReset();
    Frame(node);
    EXPECT_EQ(node->HandOverCount(), 4);
    EXPECT_EQ(node->ModelsMade(), 2);
    EXPECT_EQ(node->ModelHistory(), 75);
    Run(node);
    // A fresh model that saw one frame calls the whole frame foreground.
    EXPECT_EQ(cv::countNonZero(*node->outputPin->image), 96 * 72);
}

TEST_F(CvStreamNodeTest, Mog2PassthroughShowsTheInputTwiceAndTheModelIsRelearnt)
{
    auto* node = MakeFed<VCVBackgroundSubtractionMOG2Node>(kCvBackgroundSubtractionNodeType);
    ASSERT_NE(node, nullptr);
    for (int frame = 0; frame < 5; ++frame)
    {
        camera->Show(DiscFrame(frame, 2));
        Frame(node);
    }
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->outputPin->image, camera->output->image);
    EXPECT_EQ(node->backgroundPin->image, camera->output->image);
    EXPECT_EQ(node->backgroundPin->changeCounter, camera->output->changeCounter);

    node->Passthrough.SetSilently(false);
    Frame(node);
    Run(node);
    EXPECT_EQ(node->ModelsMade(), 2);
    EXPECT_EQ(cv::countNonZero(*node->outputPin->image), 96 * 72) << "learnt from the first frame again";
}

TEST_F(CvStreamNodeTest, Mog2VanishedInputEmptiesTheMaskAndKeepsTheBackground)
{
    auto* node = MakeFed<VCVBackgroundSubtractionMOG2Node>(kCvBackgroundSubtractionNodeType);
    ASSERT_NE(node, nullptr);
    camera->Show(DiscFrame(0, 2));
    Frame(node);
    Run(node);
    const cv::Mat background = node->backgroundPin->image->clone();
    ASSERT_FALSE(background.empty());
    camera->Show(cv::Mat());
    Run(node);
    EXPECT_TRUE(node->outputPin->image->empty());
    EXPECT_TRUE(SameImage(*node->backgroundPin->image, background));

    // A 16-bit camera image is no input it can learn from: no result, the outputs stay.
    camera->Show(cv::Mat(8, 8, CV_16UC1, cv::Scalar(4000)));
    Frame(node);
    Run(node);
    EXPECT_TRUE(node->outputPin->image->empty());
    EXPECT_TRUE(SameImage(*node->backgroundPin->image, background));
}

TEST_F(CvStreamNodeTest, Mog2ResetSetsEveryPinInOneUndoStepAndAConnectedValueStillWins)
{
    auto* node = MakeFed<VCVBackgroundSubtractionMOG2Node>(kCvBackgroundSubtractionNodeType);
    ASSERT_NE(node, nullptr);
    node->historyPin->value.SetSilently(20);
    node->learnRatePin->value.SetSilently(0.5f);
    node->variancePin->value.SetSilently(30.0f);
    node->shadowsPin->value.SetSilently(false);
    auto* driver = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    auto* rate = static_cast<VXFloatOutput*>(driver->AddOutput(PinDataType_Float, "Value"));
    rate->value = 0.25f;
    Wire(rate, node->learnRatePin);

    node->ResetParameters();
    EXPECT_EQ(node->historyPin->value.Value(), 200);
    EXPECT_FLOAT_EQ(node->learnRatePin->value.Value(), 0.001f);
    EXPECT_FLOAT_EQ(node->variancePin->value.Value(), 8.0f);
    EXPECT_TRUE(node->shadowsPin->value.Value());
    EXPECT_FLOAT_EQ(ReadFloatInput(node->learnRatePin), 0.25f);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->historyPin->value.Value(), 20);
    EXPECT_FLOAT_EQ(node->learnRatePin->value.Value(), 0.5f);
    EXPECT_FLOAT_EQ(node->variancePin->value.Value(), 30.0f);
    EXPECT_FALSE(node->shadowsPin->value.Value());
}

namespace
{
// Draws the node's body in a real ImGui frame with the mouse at `mouse`, held or not; gives
// where the body began and the top of its last item.
struct BodyFrame
{
    ImVec2 start, lastItemTop;
};
BodyFrame DrawBody(VLayerNode* node, ImVec2 mouse, bool held)
{
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = mouse;
    io.MouseDown[0] = held;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("Node body", nullptr, ImGuiWindowFlags_NoDecoration);
    BodyFrame frame{ImGui::GetCursorScreenPos(), {}};
    node->contentWidth = 200.0f;
    node->DrawNodeUi();
    frame.lastItemTop = ImGui::GetItemRectMin();
    ImGui::End();
    ImGui::Render();
    return frame;
}

// A click: the mouse moves there, goes down, comes up.
BodyFrame Click(VLayerNode* node, ImVec2 at)
{
    DrawBody(node, at, false);
    DrawBody(node, at, true);
    return DrawBody(node, at, false);
}
} // namespace

TEST_F(CvStreamNodeTest, Mog2ButtonsInTheNodeBodyResetThePinsAndInRemoteSupportTheModel)
{
    auto* node = MakeFed<VCVBackgroundSubtractionMOG2Node>(kCvBackgroundSubtractionNodeType);
    ASSERT_NE(node, nullptr);
    camera->Show(DiscFrame(0, 2));
    Frame(node);
    node->historyPin->value.SetSilently(30);
    node->shadowsPin->value.SetSilently(false);

    ImGuiContext* imgui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    SetRemoteSupportMode(false);
    BodyFrame body = DrawBody(node, ImVec2(-1, -1), false);
    undo->ClearHistory();
    Click(node, ImVec2(body.start.x + 20, body.start.y + 5));  // "Reset"
    EXPECT_EQ(node->historyPin->value.Value(), 200);
    EXPECT_TRUE(node->shadowsPin->value.Value());
    EXPECT_EQ(undo->History().size(), 1u);

    // Only in remote-support mode: "Reset background image", just above the closing gap.
    SetRemoteSupportMode(true);
    body = DrawBody(node, ImVec2(-1, -1), false);
    const float below = body.lastItemTop.y - ImGui::GetStyle().ItemSpacing.y;
    Click(node, ImVec2(body.start.x + 20, below - 3));
    SetRemoteSupportMode(false);
    ImGui::DestroyContext(imgui);
    EXPECT_EQ(undo->History().size(), 1u) << "a model reset is no undo step";
    Frame(node);  // the same input is handed again with the fresh model
    EXPECT_EQ(node->ModelsMade(), 2);
}

// ---- optical flow ------------------------------------------------------------------------------

namespace
{
// Long side along the motion, so that the disc stays inside for the whole warm-up.
const cv::Size kFlowSize(256, 64);
constexpr int kFirstComputedFrame = 61;  // frames 0..60 warm up; the 62nd pair (frame 61) is the first computed

cv::Size FlowSize(bool down) { return down ? cv::Size(kFlowSize.height, kFlowSize.width) : kFlowSize; }

// Where the disc of FlowFrame is in frame `frame`.
cv::Point DiscCentre(int frame, int step, bool down)
{
    return down ? cv::Point(kFlowSize.height / 2, 25 + frame * step) : cv::Point(25 + frame * step, kFlowSize.height / 2);
}

// Frame `frame` of a camera stream: a bright shaded disc on a dark, finely textured ground,
// moving `step` pixels a frame to the right (or down); BGR.
cv::Mat FlowFrame(int frame, int step, bool down = false)
{
    const cv::Size size = FlowSize(down);
    cv::Mat image(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(20 + (x * 7 + y * 3) % 11), 25, 30);
    const cv::Point c = DiscCentre(frame, step, down);
    for (int r = 10; r > 0; --r)
        cv::circle(image, c, r, cv::Scalar(120 + 12 * r, 140 + 10 * r, 160 + 8 * r), -1, cv::LINE_AA);
    return image;
}

// Shows frames first..last-1, one frame each; the worker finishes each pair before the next.
void Stream(CameraNode* camera, VCVOpticalFlowNode* node, int first, int last, int step, bool down = false)
{
    for (int frame = first; frame < last; ++frame)
    {
        camera->Show(FlowFrame(frame, step, down));
        node->ranThisFrame = true;
        node->Update(nullptr);
        while (node->IsWorkerRunning() && !node->IsWorkerIdle()) std::this_thread::yield();
    }
}
} // namespace

TEST_F(CvStreamNodeTest, OpticalFlowWaitsOutTheWarmUpThenColoursTheDirection)
{
    struct Case
    {
        bool down;
        cv::Vec3b colour;  // B, G, R at the disc at full speed
    } cases[] = {
        {false, {0, 0, 255}},    // rightwards: hue 0, pure red
        {true, {0, 255, 128}},   // downwards: hue 90, yellow-green
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.down ? "down" : "right");
        auto* node = MakeFed<VCVOpticalFlowNode>(kCvOpticalFlowNodeType);
        ASSERT_NE(node, nullptr);
        Stream(camera, node, 0, kFirstComputedFrame, 2, c.down);
        EXPECT_EQ(node->Computations(), 0);
        Run(node);
        EXPECT_TRUE(node->outputPin->image->empty());
        EXPECT_EQ(node->maxMagnitudePin->value, 0.0f);

        Stream(camera, node, kFirstComputedFrame, kFirstComputedFrame + 1, 2, c.down);
        EXPECT_EQ(node->Computations(), 1);
        Run(node);
        const cv::Mat& picture = *node->outputPin->image;
        ASSERT_EQ(picture.type(), CV_8UC3);
        ASSERT_EQ(picture.size(), FlowSize(c.down));
        // About 2: the largest of the field, whose edges overshoot a little.
        EXPECT_NEAR(node->maxMagnitudePin->value, 2.0f, 0.8f);
        const cv::Vec3b at = picture.at<cv::Vec3b>(DiscCentre(kFirstComputedFrame, 2, c.down));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(at[k], c.colour[k], 70) << k;
        EXPECT_LT(cv::norm(picture.at<cv::Vec3b>(2, 2)), 40.0) << "the still ground stays dark";
        node->StopWorker();
    }
}

TEST_F(CvStreamNodeTest, OpticalFlowComputesAFrozenPairOnceAndNothingWithoutANewCounter)
{
    auto* node = MakeFed<VCVOpticalFlowNode>(kCvOpticalFlowNodeType);
    ASSERT_NE(node, nullptr);
    Stream(camera, node, 0, kFirstComputedFrame + 1, 2);
    ASSERT_EQ(node->Computations(), 1);

    // The same input, same counter: nothing is handed, the output counter stands.
    Run(node);
    const int32_t handed = node->HandOverCount();
    const int32_t counter = node->outputPin->changeCounter;
    for (int frame = 0; frame < 3; ++frame) Run(node);
    EXPECT_EQ(node->HandOverCount(), handed);
    EXPECT_EQ(node->outputPin->changeCounter, counter);

    // A frozen camera whose counter advances: one more pair is computed from identical frames,
    // then the picture stays without computing, though it is published again.
    const cv::Mat frozen = FlowFrame(kFirstComputedFrame, 2);
    for (int frame = 0; frame < 4; ++frame)
    {
        camera->Show(frozen);
        Run(node);
        WaitForWorker(node);
    }
    EXPECT_EQ(node->Computations(), 2);
    Run(node);
    EXPECT_NE(node->outputPin->changeCounter, counter);
}

TEST_F(CvStreamNodeTest, OpticalFlowNormalisesByTheFixedMagnitudeAndBlanksSlowMotion)
{
    struct Case
    {
        bool dynamic;
        float normalize, threshold;
        int red;  // at the disc, moving 2 px a frame
    } cases[] = {
        {false, 4.0f, 0.1f, 128},  // 2 / 4: half brightness
        {false, 1.0f, 0.1f, 255},  // 2 / 1 saturates
        {true, 1.0f, 5.0f, 0},     // below the threshold: black, the magnitude still reported
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.normalize);
        auto* node = MakeFed<VCVOpticalFlowNode>(kCvOpticalFlowNodeType);
        ASSERT_NE(node, nullptr);
        node->dynamicMagnitudePin->value.SetSilently(c.dynamic);
        node->normalizeMagnitudePin->value.SetSilently(c.normalize);
        node->thresholdMagnitudePin->value.SetSilently(c.threshold);
        Stream(camera, node, 0, kFirstComputedFrame + 1, 2);
        Run(node);
        ASSERT_FALSE(node->outputPin->image->empty());
        EXPECT_NEAR(node->maxMagnitudePin->value, 2.0f, 0.5f);
        const cv::Vec3b at = node->outputPin->image->at<cv::Vec3b>(DiscCentre(kFirstComputedFrame, 2, false));
        EXPECT_NEAR(at[2], c.red, 40);
        if (c.red == 0) EXPECT_EQ(cv::countNonZero(node->outputPin->image->reshape(1)), 0);
        node->StopWorker();
    }
}

TEST_F(CvStreamNodeTest, OpticalFlowRestartsItsWarmUpOnANewSizeAndStopsOnAnInactiveLayer)
{
    auto* node = MakeFed<VCVOpticalFlowNode>(kCvOpticalFlowNodeType);
    ASSERT_NE(node, nullptr);
    Stream(camera, node, 0, kFirstComputedFrame + 1, 2);
    ASSERT_EQ(node->Computations(), 1);
    Run(node);
    ASSERT_FALSE(node->outputPin->image->empty());

    // Another camera size: the output empties and 61 pairs pass before the next flow.
    cv::Mat large;
    for (int frame = 0; frame < kFirstComputedFrame; ++frame)
    {
        cv::resize(FlowFrame(frame, 2), large, cv::Size(320, 80));
        camera->Show(large);
        Run(node);
        WaitForWorker(node);
    }
    EXPECT_EQ(node->Computations(), 1);
    Run(node);
    EXPECT_TRUE(node->outputPin->image->empty());

    // The layer stops: the thread is joined, the output keeps its picture.
    window.layer.active = false;
    node->RefreshStatus();
    EXPECT_FALSE(node->IsWorkerRunning());
    EXPECT_FALSE(node->HasWorkerThread());
    window.layer.active = true;
    Stream(camera, node, 0, 1, 2);
    EXPECT_TRUE(node->HasWorkerThread()) << "active again: a new thread";
    EXPECT_EQ(node->Computations(), 0);

    // An image the flow cannot take makes the node inactive, and its worker stops.
    camera->Show(cv::Mat(kFlowSize, CV_16UC1, cv::Scalar(1000)));
    Run(node);
    node->RefreshStatus();
    EXPECT_FALSE(node->IsWorkerRunning());
}

TEST_F(CvStreamNodeTest, OpticalFlowPassthroughShowsTheInputAndRestartsTheWorker)
{
    auto* node = MakeFed<VCVOpticalFlowNode>(kCvOpticalFlowNodeType);
    ASSERT_NE(node, nullptr);
    Stream(camera, node, 0, kFirstComputedFrame + 1, 2);
    Run(node);
    ASSERT_GT(node->maxMagnitudePin->value, 0.0f);
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->outputPin->image, camera->output->image);
    EXPECT_EQ(node->maxMagnitudePin->value, 0.0f);
    node->Passthrough.SetSilently(false);
    Stream(camera, node, 0, kFirstComputedFrame, 2);
    EXPECT_EQ(node->Computations(), 0) << "a fresh worker warms up again";
    Stream(camera, node, kFirstComputedFrame, kFirstComputedFrame + 1, 2);
    EXPECT_EQ(node->Computations(), 1);
}

TEST_F(CvStreamNodeTest, OpticalFlowResetLeavesAConnectedPinAloneInOneUndoStep)
{
    auto* node = MakeFed<VCVOpticalFlowNode>(kCvOpticalFlowNodeType);
    ASSERT_NE(node, nullptr);
    node->tauPin->value.SetSilently(0.5f);
    node->lambdaPin->value.SetSilently(0.9f);
    node->innerPin->value.SetSilently(3);
    node->dynamicFlowPin->value.SetSilently(true);
    auto* driver = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    Wire(driver->AddOutput(PinDataType_Float, "Value"), node->lambdaPin);
    node->ResetParameters();
    EXPECT_FLOAT_EQ(node->tauPin->value.Value(), 0.25f);
    EXPECT_FLOAT_EQ(node->lambdaPin->value.Value(), 0.9f);
    EXPECT_EQ(node->innerPin->value.Value(), 30);
    EXPECT_FALSE(node->dynamicFlowPin->value.Value());
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(node->tauPin->value.Value(), 0.5f);
    EXPECT_EQ(node->innerPin->value.Value(), 3);
    EXPECT_TRUE(node->dynamicFlowPin->value.Value());
}

TEST_F(CvStreamNodeTest, OpticalFlowParametersTheAlgorithmRefusesAreLoggedOnceAndNeverEndTheProcess)
{
    struct Case
    {
        int32_t scales, median;
        float step;
    } cases[] = {{0, 5, 0.8f}, {5, 4, 0.8f}, {5, 5, 2.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scales * 100 + c.median);
        vxtest::LogCapture log;
        auto* node = MakeFed<VCVOpticalFlowNode>(kCvOpticalFlowNodeType);
        ASSERT_NE(node, nullptr);
        node->scalesPin->value.SetSilently(c.scales);
        node->medianPin->value.SetSilently(c.median);
        node->scaleStepPin->value.SetSilently(c.step);
        Stream(camera, node, 0, kFirstComputedFrame + 3, 2);
        Run(node);
        EXPECT_EQ(node->Computations(), 0);
        EXPECT_TRUE(node->outputPin->image->empty());
        const std::string text = log.Text();
        const size_t first = text.find("Optical flow not computed with these parameters");
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find("Optical flow not computed", first + 1), std::string::npos) << "logged once";

        // Sound parameters again: the next pair is computed.
        node->scalesPin->value.SetSilently(5);
        node->medianPin->value.SetSilently(5);
        node->scaleStepPin->value.SetSilently(0.8f);
        Stream(camera, node, kFirstComputedFrame + 3, kFirstComputedFrame + 4, 2);
        EXPECT_EQ(node->Computations(), 1);
        node->StopWorker();
    }
}
