// The optical flow node on real OpenCV and its real worker thread, fed by test-made camera
// streams of a disc moving 2 px a frame.
#include "texnodes/cv/CvOpticalFlowNode.h"

#include "CvStreamTestKit.h"
#include "core/util/LogCapture.h"
#include "graph/pins/ValuePins.h"

using namespace cvstreamtest;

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

// A wired parameter that is no number counts as the pin's default: taken as it is, it never
// equalled the worker's copy, so every frame handed the algorithm its parameters again.
TEST_F(CvStreamNodeTest, OpticalFlowAWiredParameterThatIsNoNumberCountsAsItsDefault)
{
    auto* node = MakeFed<VCVOpticalFlowNode>(kCvOpticalFlowNodeType);
    ASSERT_NE(node, nullptr);
    auto* driver = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    auto* nan = static_cast<VXFloatOutput*>(driver->AddOutput(PinDataType_Float, "Value"));
    nan->value = std::nanf("");
    for (VXFloatInput* pin : {node->tauPin, node->lambdaPin, node->scaleStepPin, node->normalizeMagnitudePin})
        Wire(nan, pin);
    camera->Show(FlowFrame(0, 2));
    for (int frame = 0; frame < 2; ++frame)
    {
        Run(node);
        WaitForWorker(node);
    }
    const int32_t handed = node->HandOverCount();
    for (int frame = 0; frame < 4; ++frame)
    {
        Run(node);
        WaitForWorker(node);
    }
    EXPECT_EQ(node->HandOverCount(), handed) << "a frozen picture hands nothing new";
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
        if (c.red == 0)
        {
            EXPECT_EQ(cv::countNonZero(node->outputPin->image->reshape(1)), 0);
        }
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

// "Scales number" comes from a pin and may be any int: each level of the algorithm's pyramid is a
// set of images, and a count in the millions or billions asked for more memory than any machine
// has before the first level was made (an exception no catch on the worker took, ending the
// process). A pyramid stops where a level falls below 16 pixels, so a count past what the frame
// can hold computes the same flow as the largest useful count; a scale step of 1 repeats the
// frame's size at every level (held to 64 levels), and a step above 1 grows the levels until
// memory runs out and is refused like the other parameters the algorithm cannot use.
TEST_F(CvStreamNodeTest, OpticalFlowTakesAnyScaleCountAPinCanCarryWithoutEndingTheProcess)
{
    struct Case
    {
        int32_t scales;
        float step;
        bool computed;
    } cases[] = {
        {64, 0.8f, true}, {2147483647, 0.8f, true}, {100000000, 0.8f, true},
        {65, 0.5f, true}, {1000000, 1.0f, true}, {5, 1.5f, false}, {5, -0.5f, false},
    };
    cv::Mat reference;  // the flow picture of 64 scales, which the pyramid cuts itself
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.scales) + " scales, step " + std::to_string(c.step));
        vxtest::LogCapture log;
        auto* node = MakeFed<VCVOpticalFlowNode>(kCvOpticalFlowNodeType);
        ASSERT_NE(node, nullptr);
        node->scalesPin->value.SetSilently(c.scales);
        node->scaleStepPin->value.SetSilently(c.step);
        Stream(camera, node, 0, kFirstComputedFrame + 2, 2);
        Run(node);
        EXPECT_EQ(node->Computations() > 0, c.computed);
        EXPECT_EQ(node->outputPin->image->empty(), !c.computed);
        EXPECT_EQ(log.Text().find("Optical flow not computed with these parameters") == std::string::npos, c.computed)
            << log.Text();
        if (c.computed && c.step == 0.8f)
        {
            if (reference.empty()) node->outputPin->image->copyTo(reference);
            else EXPECT_EQ(cv::norm(*node->outputPin->image, reference, cv::NORM_INF), 0.0) << "the same flow";
        }
        node->StopWorker();
    }
}

// A camera whose frames the flow cannot take (16-bit here) leaves the node idle for as long as
// they come, frozen or new: the worker stays stopped, the output is empty and the largest
// motion 0. An 8-bit frame starts the worker again.
TEST_F(CvStreamNodeTest, OpticalFlowStaysStoppedWhileItsInputIsAnImageItCannotTake)
{
    auto* node = MakeFed<VCVOpticalFlowNode>(kCvOpticalFlowNodeType);
    ASSERT_NE(node, nullptr);
    Stream(camera, node, 0, kFirstComputedFrame + 1, 2);
    Run(node);
    ASSERT_FALSE(node->outputPin->image->empty());
    ASSERT_TRUE(node->IsWorkerRunning());

    const struct
    {
        const char* what;
        bool newFrame;
    } frames[] = {{"the first 16-bit frame", true}, {"the same frame", false}, {"the same frame again", false},
                  {"a new 16-bit frame", true}, {"that frame once more", false}};
    int value = 1000;
    for (const auto& f : frames)
    {
        SCOPED_TRACE(f.what);
        if (f.newFrame) camera->Show(cv::Mat(kFlowSize, CV_16UC1, cv::Scalar(value++)));
        Run(node);
        node->RefreshStatus();
        EXPECT_FALSE(node->IsWorkerRunning());
        EXPECT_FALSE(node->HasWorkerThread());
        EXPECT_TRUE(node->outputPin->image->empty());
        EXPECT_EQ(node->maxMagnitudePin->value, 0.0f);
        WaitForWorker(node);
    }
    Stream(camera, node, 0, 1, 2);
    EXPECT_TRUE(node->IsWorkerRunning());
}
