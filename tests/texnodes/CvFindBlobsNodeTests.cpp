// The Find blobs node on real OpenCV and its real worker thread: which blobs it keeps, in which
// order, and where it reports them.
#include "texnodes/cv/CvFindBlobsNode.h"

#include "TextureTestKit.h"
#include "graph/GraphLinks.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/ValuePins.h"

#include <opencv2/imgproc.hpp>

#include <chrono>
#include <thread>

using namespace texturetest;

namespace
{
struct ActiveLayer : LayerState
{
    bool IsActive() const override { return true; }
    bool IsPlaying() const override { return true; }
};

struct LayerWindow : LayerNodeWindow
{
    LayerState* OwnerLayer() override { return &layer; }
    void RemoveConnectionOfPin(VNodeInputOutput*) override {}
    ActiveLayer layer;
};

class MaskSourceNode : public VLayerNode
{
public:
    MaskSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    }
    VCVMatOutput* output;
};

class FloatSourceNode : public VLayerNode
{
public:
    FloatSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 5, position)
    {
        output = static_cast<VXFloatOutput*>(AddOutput(PinDataType_Float, "Value"));
    }
    VXFloatOutput* output;
};

struct Disc
{
    int x, y, radius;
};

cv::Mat MaskWith(const std::vector<Disc>& discs, int type = CV_8UC1)
{
    cv::Mat mask(480, 640, CV_8UC1, cv::Scalar(0));
    for (const Disc& d : discs) cv::circle(mask, {d.x, d.y}, d.radius, cv::Scalar(255), -1, cv::LINE_8);
    if (type == CV_8UC3) cv::cvtColor(mask, mask, cv::COLOR_GRAY2BGR);
    return mask;
}

// Seven discs, all within the default area limits (1 % to 25 % of 640 x 480).
const std::vector<Disc> kSeven = {{50, 120, 35},  {150, 120, 40}, {260, 120, 45}, {380, 120, 50},
                                  {80, 340, 55},  {230, 340, 60}, {400, 340, 65}};

class FindBlobsTest : public TextureNodeTest
{
protected:
    VCVFindBlobsNode* MakeWith(const cv::Mat& mask)
    {
        auto* node = Make<VCVFindBlobsNode>(kCvFindBlobsNodeType);
        if (!node) return nullptr;
        node->window = &window;
        source = CreateObjectWithNewId<MaskSourceNode>(glm::vec2(0.0f));
        StoreImageClone(*source->output, mask);
        Wire(source->output, node->inputPin);
        return node;
    }
    static void RunToResult(VCVFindBlobsNode* node)
    {
        Run(node);
        while (node->IsWorkerRunning() && !node->IsWorkerIdle()) std::this_thread::yield();
        Run(node);
    }
    LayerWindow window;
    MaskSourceNode* source = nullptr;
};
} // namespace

TEST_F(FindBlobsTest, SevenBlobsGiveTheFiveLargestLargestFirst)
{
    auto* node = MakeWith(MaskWith(kSeven));
    ASSERT_NE(node, nullptr);
    RunToResult(node);
    const std::vector<glm::vec3>& blobs = node->blobsPin->value;
    ASSERT_EQ(blobs.size(), 5u);
    const Disc expected[] = {kSeven[6], kSeven[5], kSeven[4], kSeven[3], kSeven[2]};
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const Disc& d = expected[i];
        EXPECT_NEAR(blobs[i].x * 640.0f, d.x, 1.0f);
        EXPECT_NEAR((1.0f - blobs[i].y) * 480.0f, d.y, 1.0f);  // y grows upwards
        const float diameter = std::sqrt(blobs[i].z * 640.0f * 480.0f / 3.1415927f);
        EXPECT_NEAR(diameter, 2.0f * d.radius, 3.0f);
    }
    // The drawing holds the five discs and not the two smallest.
    const cv::Mat& drawing = *node->outputPin->image;
    ASSERT_EQ(drawing.type(), CV_8UC1);
    EXPECT_EQ(drawing.at<uint8_t>(340, 400), 255);
    EXPECT_EQ(drawing.at<uint8_t>(120, 50), 0);
    EXPECT_EQ(drawing.at<uint8_t>(120, 150), 0);
}

TEST_F(FindBlobsTest, FewerBlobsThanTheCountAreAllKeptAndACountOfZeroKeepsNone)
{
    const std::vector<Disc> three = {kSeven[0], kSeven[6], kSeven[3]};
    auto* node = MakeWith(MaskWith(three, CV_8UC3));  // colour input: binarised first
    ASSERT_NE(node, nullptr);
    RunToResult(node);
    ASSERT_EQ(node->blobsPin->value.size(), 3u);

    node->maxTrackPin->value.SetSilently(0);
    RunToResult(node);
    EXPECT_TRUE(node->blobsPin->value.empty());
    EXPECT_EQ(cv::countNonZero(*node->outputPin->image), 0);
}

TEST_F(FindBlobsTest, AreaLimitsFollowThePercentagesAndTheInputSize)
{
    // Radius 25 (about 1,960 px) is below 1 % of 640 x 480; radius 40 (about 5,030 px) is above.
    auto* node = MakeWith(MaskWith({{100, 100, 25}, {400, 300, 40}}));
    ASSERT_NE(node, nullptr);
    RunToResult(node);
    ASSERT_EQ(node->blobsPin->value.size(), 1u);
    EXPECT_NEAR(node->blobsPin->value[0].x, 400.0f / 640.0f, 0.01f);

    // The same discs in a quarter-size picture: 1 % is now 768 px, both pass.
    cv::Mat small(240, 320, CV_8UC1, cv::Scalar(0));
    cv::circle(small, {60, 60}, 25, cv::Scalar(255), -1);
    cv::circle(small, {220, 150}, 40, cv::Scalar(255), -1);
    StoreImageClone(*source->output, small);
    RunToResult(node);
    EXPECT_EQ(node->blobsPin->value.size(), 2u);
}

TEST(FindBlobsDetectorTest, TheStartParametersTakeTheCopiesAsTheyAreAndAReconfigurationHoldsThemToTheirLimits)
{
    const cv::Mat vga(480, 640, CV_8UC1, cv::Scalar(0));
    const struct
    {
        const char* what;
        bool intensity;
        float minThreshold, maxThreshold, minArea, maxArea, minDistance;
        cv::Mat input;  // of the pass after the start
        bool changed;   // a parameter change before that pass
        // The detector's parameters at the start and after that pass.
        float startMinT, startMaxT, startMinArea, startMaxArea, startDistance;
        float minT, maxT, minArea2, maxArea2, distance;
    } cases[] = {
        {"intensity off, distance 0", false, 30, 200, 1, 25, 0, vga, true,  //
         0, 255, 3072, 76800, 0,                                             //
         1, 255, 3072, 76800, 1},
        {"swapped thresholds and areas", true, 200, 50, 25, 1, 15, vga, true,  //
         200, 50, 76800, 3072, 15,                                           //
         50, 200, 3072, 76800, 15},
        {"a new input size alone", true, 0, 255, 1, 25, 15, cv::Mat(240, 320, CV_8UC1, cv::Scalar(0)), false,  //
         0, 255, 3072, 76800, 15,                                                                       //
         1, 255, 768, 19200, 15},
        {"the whole picture at most", true, 0, 255, 100, 100, 15, vga, true,  //
         0, 255, 307200, 307200, 15,                                        //
         1, 255, 307200, 307200, 15},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CvFindBlobsJob job;
        job.filterByIntensity = c.intensity;
        job.minThreshold = c.minThreshold;
        job.maxThreshold = c.maxThreshold;
        job.minAreaPercent = c.minArea;
        job.maxAreaPercent = c.maxArea;
        job.minDistance = c.minDistance;
        job.OnThreadStart(vga);
        const cv::SimpleBlobDetector::Params& start = job.DetectorParams();
        EXPECT_EQ(start.minThreshold, c.startMinT);
        EXPECT_EQ(start.maxThreshold, c.startMaxT);
        EXPECT_EQ(start.minArea, c.startMinArea);
        EXPECT_EQ(start.maxArea, c.startMaxArea);
        EXPECT_EQ(start.minDistBetweenBlobs, c.startDistance);
        EXPECT_EQ(start.minRepeatability, 1u);
        EXPECT_FALSE(start.filterByColor || start.filterByCircularity || start.filterByInertia || start.filterByConvexity);

        if (c.changed) job.paramsChanged.store(true);
        job.Run(c.input);
        const cv::SimpleBlobDetector::Params& now = job.DetectorParams();
        EXPECT_EQ(now.minThreshold, c.minT);
        EXPECT_EQ(now.maxThreshold, c.maxT);
        EXPECT_FLOAT_EQ(now.minArea, c.minArea2);
        EXPECT_FLOAT_EQ(now.maxArea, c.maxArea2);
        EXPECT_EQ(now.minDistBetweenBlobs, c.distance);
        EXPECT_FALSE(job.paramsChanged.load());
        EXPECT_EQ(job.lastWidth, static_cast<float>(c.input.cols));
        job.OnThreadEnd();
    }
}

TEST_F(FindBlobsTest, ResetLeavesAConnectedPinAloneInOneUndoStep)
{
    auto* node = Make<VCVFindBlobsNode>(kCvFindBlobsNodeType);
    ASSERT_NE(node, nullptr);
    node->maxTrackPin->value.SetSilently(9);
    node->minDistancePin->value.SetSilently(3.0f);
    node->minThresholdPin->value.SetSilently(40.0f);
    auto* driver = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    Wire(driver->AddOutput(PinDataType_Float, "Value"), node->minThresholdPin);
    node->ResetParameters();
    EXPECT_EQ(node->maxTrackPin->value.Value(), 5);
    EXPECT_EQ(node->minDistancePin->value.Value(), 15.0f);
    EXPECT_EQ(node->minThresholdPin->value.Value(), 40.0f);
}

TEST_F(FindBlobsTest, PassthroughAndAVanishedInputEmptyTheBlobList)
{
    auto* node = MakeWith(MaskWith({kSeven[6]}));
    ASSERT_NE(node, nullptr);
    RunToResult(node);
    ASSERT_EQ(node->blobsPin->value.size(), 1u);

    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_TRUE(node->blobsPin->value.empty());
    EXPECT_EQ(node->outputPin->image, source->output->image);
    node->Passthrough.SetSilently(false);
    RunToResult(node);
    ASSERT_EQ(node->blobsPin->value.size(), 1u);

    StoreImageClone(*source->output, cv::Mat());
    Run(node);
    EXPECT_TRUE(node->blobsPin->value.empty());
    EXPECT_TRUE(node->outputPin->image->empty());
}

// The first detector takes the thresholds as they are (0 to 255); a bypassed frame or a frame
// without input makes the next detection reconfigure, which starts at 1: a disc of level 1 is
// found before and not after.
TEST_F(FindBlobsTest, PassthroughOrAVanishedInputMakesTheNextDetectionReconfigure)
{
    cv::Mat faint(480, 640, CV_8UC1, cv::Scalar(0));
    cv::circle(faint, {kSeven[6].x, kSeven[6].y}, kSeven[6].radius, cv::Scalar(1), -1, cv::LINE_8);
    for (const bool bypass : {true, false})
    {
        SCOPED_TRACE(bypass ? "passthrough" : "no input");
        auto* node = MakeWith(faint);
        ASSERT_NE(node, nullptr);
        RunToResult(node);
        ASSERT_EQ(node->blobsPin->value.size(), 1u);
        if (bypass)
        {
            node->Passthrough.SetSilently(true);
            Run(node);
            node->Passthrough.SetSilently(false);
        }
        else
        {
            StoreImageClone(*source->output, cv::Mat());
            Run(node);
            StoreImageClone(*source->output, faint);
        }
        RunToResult(node);
        EXPECT_TRUE(node->blobsPin->value.empty());
    }
}

TEST_F(FindBlobsTest, OnlyColourInputsAreBinarisedAndOtherImageTypesGiveNoResult)
{
    // Discs of level 100, below the binarising threshold of 127.
    cv::Mat dim(480, 640, CV_8UC1, cv::Scalar(0));
    for (const Disc& d : {kSeven[6], kSeven[3]}) cv::circle(dim, {d.x, d.y}, d.radius, cv::Scalar(100), -1, cv::LINE_8);
    cv::Mat dimColour, dimColourAlpha;
    cv::cvtColor(dim, dimColour, cv::COLOR_GRAY2BGR);
    cv::cvtColor(dim, dimColourAlpha, cv::COLOR_GRAY2BGRA);
    const struct
    {
        const char* what;
        cv::Mat image;
        size_t blobs;
    } cases[] = {
        {"grey reaches the detector as it is", dim, 2},
        {"colour is binarised at 127 first", dimColour, 0},
        {"colour with alpha is binarised at 127 first", dimColourAlpha, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* node = MakeWith(c.image);
        ASSERT_NE(node, nullptr);
        RunToResult(node);
        EXPECT_EQ(node->blobsPin->value.size(), c.blobs);
        ASSERT_NE(node->outputPin->image, nullptr);
        EXPECT_EQ(node->outputPin->image->type(), CV_8UC1);
    }

    // Images of another depth or channel count are no input: no blobs and an empty drawing,
    // not the last picture's, until an 8-bit picture comes again.
    auto* node = MakeWith(MaskWith({kSeven[6]}));
    ASSERT_NE(node, nullptr);
    RunToResult(node);
    ASSERT_EQ(node->blobsPin->value.size(), 1u);
    cv::Mat wide;
    MaskWith({kSeven[6], kSeven[5]}).convertTo(wide, CV_16UC1, 257.0);
    cv::Mat twoChannels(480, 640, CV_8UC2, cv::Scalar(255, 255));
    for (const cv::Mat& other : {wide, twoChannels})
    {
        StoreImageClone(*source->output, other);
        RunToResult(node);
        EXPECT_TRUE(node->blobsPin->value.empty());
        EXPECT_TRUE(node->outputPin->image->empty());
    }
    StoreImageClone(*source->output, MaskWith({kSeven[6]}));
    RunToResult(node);
    EXPECT_EQ(node->blobsPin->value.size(), 1u);
}

// A threshold wired in from beyond the pins' 0..255 is held to that range also when the worker
// starts again (the layer stopped and started) with the values it already holds: the detector
// steps through every threshold between the two, ten at a time, so a wired 1e20 kept it stepping
// for ever and the node never gave a result again.
TEST_F(FindBlobsTest, AWiredThresholdBeyondItsRangeStillGivesResultsAfterTheWorkerStartsAgain)
{
    for (const auto& [minimum, maximum] : {std::pair{0.0f, 1e20f}, std::pair{-1e20f, 255.0f}})
    {
        SCOPED_TRACE(maximum);
        auto* node = MakeWith(MaskWith({kSeven[6], kSeven[5]}));
        ASSERT_NE(node, nullptr);
        auto* values = CreateObjectWithNewId<FloatSourceNode>(glm::vec2(0.0f));
        auto* other = CreateObjectWithNewId<FloatSourceNode>(glm::vec2(0.0f));
        values->output->value = maximum;
        other->output->value = minimum;
        Wire(values->output, node->maxThresholdPin);
        Wire(other->output, node->minThresholdPin);
        RunToResult(node);
        EXPECT_EQ(node->blobsPin->value.size(), 2u);
        // The layer stops (the worker ends between two images) and starts again on a new image.
        node->StopWorker();
        ASSERT_FALSE(node->IsWorkerRunning());
        StoreImageClone(*source->output, MaskWith({kSeven[6], kSeven[5], kSeven[4]}));
        Run(node);
        ASSERT_TRUE(node->IsWorkerRunning());
        // A guard only: the detection of one VGA mask takes milliseconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!node->IsWorkerIdle() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        ASSERT_TRUE(node->IsWorkerIdle()) << "the first detection after the start did not end";
        Run(node);
        EXPECT_EQ(node->blobsPin->value.size(), 3u);
    }
}
