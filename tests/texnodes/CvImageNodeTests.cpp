// The OpenCV image nodes on real OpenCV and real worker threads. Waiting for a worker is a
// wait for its idle flag, never a timed wait: the test only orders frames around it.
#include "texnodes/cv/CvImageNodes.h"

#include "texnodes/cv/CvBackgroundSubtractionNode.h"
#include "texnodes/cv/CvFindBlobsNode.h"
#include "graph/pins/ArrayPins.h"

#include "TextureTestKit.h"
#include "WorkerGate.h"
#include "core/util/LogCapture.h"
#include "support/TestFolders.h"
#include "graph/GraphLinks.h"
#include "graph/pins/PinConversion.h"
#include "logic/VConverterNode.h"
#include "logicdata/LogicRegistration.h"

#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

using namespace texturetest;

namespace
{
struct CvImageTestLayer : LayerState
{
    bool IsActive() const override { return active; }
    bool IsPlaying() const override { return active; }
    bool active = true;
};

struct CvImageTestWindow : LayerNodeWindow
{
    LayerState* OwnerLayer() override { return &layer; }
    void RemoveConnectionOfPin(VNodeInputOutput*) override {}
    CvImageTestLayer layer;
};

// A node with one OpenCV image output that the test fills.
class CvImageSourceNode : public VLayerNode
{
public:
    CvImageSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    }
    void Show(const cv::Mat& image) { StoreImageClone(*output, image); }
    VCVMatOutput* output;
};

bool SameCvImage(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0);
}

class CvImageNodeTest : public TextureNodeTest
{
protected:
    template <class T>
    T* MakeInWindow(int type)
    {
        T* node = Make<T>(type);
        if (node) node->window = &window;
        return node;
    }
    CvImageSourceNode* ImageSource(const cv::Mat& image, VCVMatInput* into)
    {
        auto* node = CreateObjectWithNewId<CvImageSourceNode>(glm::vec2(0.0f));
        node->Show(image);
        Wire(node->output, into);
        return node;
    }
    static void WaitForWorker(VCVWorkerNode* node)
    {
        while (node->IsWorkerRunning() && !node->IsWorkerIdle()) std::this_thread::yield();
    }
    // One frame, then the worker's answer to it, then the frame that takes the answer.
    static void RunToResult(VCVWorkerNode* node)
    {
        Run(node);
        WaitForWorker(node);
        Run(node);
    }
    CvImageTestWindow window;
};

cv::Mat GreyRow(std::initializer_list<uint8_t> values)
{
    cv::Mat m(1, static_cast<int>(values.size()), CV_8UC1);
    int i = 0;
    for (uint8_t v : values) m.at<uint8_t>(0, i++) = v;
    return m;
}

class GatedJob : public CvWorkerJob
{
public:
    explicit GatedJob(std::shared_ptr<Gate> gate) : gate(std::move(gate)) {}
    void Run(const cv::Mat& grey) override
    {
        PassThroughGate(*gate, [&] { output = grey.clone(); });
    }
    void ReleaseResults() override { output.release(); }
    cv::Mat output;
    std::shared_ptr<Gate> gate;
};

class GatedNode : public VCVWorkerNode
{
public:
    GatedNode(uint32_t id, const glm::vec2& position, std::shared_ptr<Gate> gate)
        : VCVWorkerNode(id, kCvThresholdNodeType, position, [gate] { return std::make_unique<GatedJob>(gate); })
    {
        inputPin = static_cast<VCVMatInput*>(AddInput(PinDataType_OpenCV, "Input"));
        outputPin = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    }

protected:
    void ReadParameters() override {}
    void TakeResult() override { StoreImageClone(*outputPin, static_cast<GatedJob&>(Job()).output); }
};

// An operation OpenCV refuses for some pictures (here: those whose first pixel is 13), as a
// picture too large for a model is refused: it throws on the worker's thread.
class RefusingJob : public CvWorkerJob
{
public:
    void Run(const cv::Mat& grey) override
    {
        if (grey.at<uint8_t>(0, 0) == 13) CV_Error(cv::Error::StsNoMem, "the picture does not fit");
        output = grey.clone();
    }
    void ReleaseResults() override { output.release(); }
    cv::Mat output;
};

class RefusingNode : public VCVWorkerNode
{
public:
    RefusingNode(uint32_t id, const glm::vec2& position)
        : VCVWorkerNode(id, kCvThresholdNodeType, position, [] { return std::make_unique<RefusingJob>(); })
    {
        inputPin = static_cast<VCVMatInput*>(AddInput(PinDataType_OpenCV, "Input"));
        outputPin = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    }

protected:
    void ReadParameters() override {}
    void TakeResult() override { StoreImageClone(*outputPin, static_cast<RefusingJob&>(Job()).output); }
};

cv::Mat NoiseImage(int type, int w, int h)
{
    cv::Mat m(h, w, type);
    cv::RNG rng(7);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}
} // namespace

TEST_F(CvImageNodeTest, ThresholdResultArrivesOnALaterFrameAndCountersAdvanceOnlyOnNewWork)
{
    auto* node = MakeInWindow<VCVThresholdNode>(kCvThresholdNodeType);
    ASSERT_NE(node, nullptr);
    ImageSource(GreyRow({0, 127, 128, 255}), node->inputPin);

    Run(node);  // starts the worker with the image; nothing to show yet
    EXPECT_TRUE(node->outputPin->image->empty());
    EXPECT_TRUE(node->HasWorkerThread());
    WaitForWorker(node);
    Run(node);
    ASSERT_FALSE(node->outputPin->image->empty());
    EXPECT_TRUE(SameCvImage(*node->outputPin->image, GreyRow({0, 0, 255, 255})));
    const int32_t counter = node->outputPin->changeCounter;
    EXPECT_EQ(node->HandOverCount(), 1);

    for (int frame = 0; frame < 3; ++frame) RunToResult(node);
    EXPECT_EQ(node->outputPin->changeCounter, counter) << "the same input and parameters are not worked again";
    EXPECT_EQ(node->HandOverCount(), 1);

    node->thresholdPin->value.SetSilently(254);  // a parameter change on a frozen input
    RunToResult(node);
    EXPECT_EQ(node->HandOverCount(), 2);
    EXPECT_TRUE(SameCvImage(*node->outputPin->image, GreyRow({0, 0, 0, 255})));
    EXPECT_EQ(node->outputPin->changeCounter, AdvanceTextureCounter(counter));
}

TEST_F(CvImageNodeTest, AnOutputCounterAt255AdvancesTo0)
{
    auto* node = MakeInWindow<VCVThresholdNode>(kCvThresholdNodeType);
    ASSERT_NE(node, nullptr);
    CvImageSourceNode* source = ImageSource(GreyRow({0, 200}), node->inputPin);
    RunToResult(node);
    ASSERT_FALSE(node->outputPin->image->empty());
    // A new result and a vanished input both advance the counter by one, 255 to 0.
    node->outputPin->changeCounter = 255;
    node->thresholdPin->value.SetSilently(250);
    RunToResult(node);
    EXPECT_EQ(node->outputPin->changeCounter, 0);
    node->outputPin->changeCounter = 255;
    source->Show(cv::Mat());
    Run(node);
    EXPECT_TRUE(node->outputPin->image->empty());
    EXPECT_EQ(node->outputPin->changeCounter, 0);
}

TEST_F(CvImageNodeTest, ThresholdConvertsColourWithTheLuminanceWeightsFirst)
{
    auto* node = MakeInWindow<VCVThresholdNode>(kCvThresholdNodeType);
    ASSERT_NE(node, nullptr);
    const cv::Mat bgra = NoiseImage(CV_8UC4, 17, 9);
    ImageSource(bgra, node->inputPin);
    RunToResult(node);
    cv::Mat grey, expected;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    cv::threshold(grey, expected, 127, 255, cv::THRESH_BINARY);
    EXPECT_TRUE(SameCvImage(*node->outputPin->image, expected));
}

TEST_F(CvImageNodeTest, ErodeAndDilateMatchOpenCvWithClampedParameters)
{
    struct Case
    {
        int type;
        int32_t kernel, iterations;    // as the pins hold them
        int expectedKernel, expectedRuns;
    } cases[] = {
        {kCvErodeNodeType, 5, 2, 5, 2},   {kCvDilateNodeType, 5, 2, 5, 2},
        {kCvErodeNodeType, 1, 0, 3, 1},   {kCvDilateNodeType, 200, 50, 128, 10},
        {kCvDilateNodeType, 20, 1, 20, 1},
    };
    const cv::Mat image = NoiseImage(CV_8UC3, 40, 30);
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    for (const Case& c : cases)
    {
        auto* node = MakeInWindow<VCVMorphologyNode>(c.type);
        ASSERT_NE(node, nullptr);
        ImageSource(image, node->inputPin);
        node->kernelSizePin->value.SetSilently(c.kernel);
        node->iterationsPin->value.SetSilently(c.iterations);
        RunToResult(node);
        const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(c.expectedKernel, c.expectedKernel));
        cv::Mat expected;
        if (c.type == kCvErodeNodeType)
            cv::erode(grey, expected, kernel, cv::Point(-1, -1), c.expectedRuns, cv::BORDER_REPLICATE);
        else
            cv::dilate(grey, expected, kernel, cv::Point(-1, -1), c.expectedRuns, cv::BORDER_REPLICATE);
        EXPECT_TRUE(SameCvImage(*node->outputPin->image, expected)) << c.type << " " << c.kernel << " " << c.iterations;
        node->StopWorker();
    }
}

TEST_F(CvImageNodeTest, AnInactiveLayerJoinsTheWorkerAndTheOutputKeepsItsImage)
{
    auto* node = MakeInWindow<VCVThresholdNode>(kCvThresholdNodeType);
    ASSERT_NE(node, nullptr);
    CvImageSourceNode* source = ImageSource(GreyRow({10, 200}), node->inputPin);
    RunToResult(node);
    const cv::Mat first = node->outputPin->image->clone();
    ASSERT_TRUE(SameCvImage(first, GreyRow({0, 255})));

    // A new input is handed and worked, but its result not yet taken, when the layer stops.
    source->Show(GreyRow({200, 10}));
    Run(node);
    WaitForWorker(node);
    window.layer.active = false;
    node->RefreshStatus();
    EXPECT_FALSE(node->IsWorkerRunning());
    EXPECT_FALSE(node->HasWorkerThread());
    Run(node);  // not live: nothing happens
    EXPECT_TRUE(SameCvImage(*node->outputPin->image, first));

    // Active again: a new thread; the dropped result does not publish released images, and the
    // still input it came from is worked again, not left showing the picture before it.
    window.layer.active = true;
    const int32_t counter = node->outputPin->changeCounter;
    Run(node);
    EXPECT_TRUE(node->HasWorkerThread());
    EXPECT_TRUE(SameCvImage(*node->outputPin->image, first));
    EXPECT_EQ(node->outputPin->changeCounter, counter);
    WaitForWorker(node);
    Run(node);
    EXPECT_TRUE(SameCvImage(*node->outputPin->image, GreyRow({255, 0})));
    const int32_t handed = node->HandOverCount();
    RunToResult(node);
    EXPECT_EQ(node->HandOverCount(), handed) << "worked once, then left alone while the input stays";

    source->Show(GreyRow({255, 255, 0}));
    RunToResult(node);
    EXPECT_TRUE(SameCvImage(*node->outputPin->image, GreyRow({255, 255, 0})));
}

// A worker deep in one operation is let go when its layer stops or its node is deleted: the main
// thread goes on at once, the worker ends by itself with its own record, and the node works again
// with a fresh one.
TEST_F(CvImageNodeTest, AStopOrADeleteNeverWaitsForAWorkerInsideItsOperation)
{
    auto gate = std::make_shared<Gate>();
    auto* node = CreateObjectWithNewId<GatedNode>(glm::vec2(0.0f), gate);
    node->window = &window;
    CvImageSourceNode* source = ImageSource(GreyRow({10, 200}), node->inputPin);
    gate->Open();
    RunToResult(node);
    ASSERT_TRUE(SameCvImage(*node->outputPin->image, GreyRow({10, 200})));

    gate->Close();
    source->Show(GreyRow({30, 40}));
    Run(node);
    WaitFor(gate->entered, 2);
    {
        GateOpener opener(gate);
        window.layer.active = false;
        node->RefreshStatus();
        EXPECT_EQ(gate->left.load(), 1) << "the layer's stop waited for the operation";
    }
    EXPECT_FALSE(node->IsWorkerRunning());
    EXPECT_TRUE(SameCvImage(*node->outputPin->image, GreyRow({10, 200}))) << "the output keeps its picture";
    gate->Open();
    WaitFor(gate->left, 2);

    // Active again, the node works with a fresh record: the let-go result never lands.
    window.layer.active = true;
    source->Show(GreyRow({50, 60}));
    RunToResult(node);
    EXPECT_TRUE(SameCvImage(*node->outputPin->image, GreyRow({50, 60})));

    gate->Close();
    source->Show(GreyRow({70, 80}));
    Run(node);
    WaitFor(gate->entered, 4);
    {
        GateOpener opener(gate);
        RemoveObject(node);
        EXPECT_EQ(gate->left.load(), 3) << "deleting the node waited for the operation";
    }
    gate->Open();
    WaitFor(gate->left, 4);
}

// A picture the operation refuses leaves the program running: that frame gives no result, the
// output keeps its picture, one line says so (not one a frame), and the next picture is worked.
TEST_F(CvImageNodeTest, APictureTheOperationRefusesGivesNoResultAndTheWorkerGoesOn)
{
    auto* node = CreateObjectWithNewId<RefusingNode>(glm::vec2(0.0f));
    node->window = &window;
    CvImageSourceNode* source = ImageSource(GreyRow({10, 200}), node->inputPin);
    RunToResult(node);
    ASSERT_TRUE(SameCvImage(*node->outputPin->image, GreyRow({10, 200})));

    vxtest::LogCapture log;
    for (uint8_t second : {20, 21, 22})
    {
        source->Show(GreyRow({13, second}));
        RunToResult(node);
        EXPECT_TRUE(SameCvImage(*node->outputPin->image, GreyRow({10, 200}))) << "the output keeps its picture";
    }
    EXPECT_EQ(vxtest::CountOf(log.Text(), "the picture does not fit"), 1u) << log.Text();
    EXPECT_TRUE(node->IsWorkerRunning());

    source->Show(GreyRow({30, 40}));
    RunToResult(node);
    EXPECT_TRUE(SameCvImage(*node->outputPin->image, GreyRow({30, 40})));
}

TEST_F(CvImageNodeTest, ARefusedThreadLeavesTheNodeIdleUntilALaterFrameStartsIt)
{
    int attempts = 0;
    auto* node = MakeInWindow<VCVThresholdNode>(kCvThresholdNodeType);
    ASSERT_NE(node, nullptr);
    node->threadStarter = [&](std::function<void()>) -> std::shared_ptr<std::thread> {
        ++attempts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    ImageSource(GreyRow({1, 250}), node->inputPin);
    Run(node);
    Run(node);
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(node->IsWorkerRunning());
    EXPECT_FALSE(node->HasWorkerThread());
    EXPECT_TRUE(node->outputPin->image->empty());

    node->threadStarter = nullptr;
    Run(node);  // the handed image waits in the record; the thread now takes it
    WaitForWorker(node);
    Run(node);
    EXPECT_TRUE(SameCvImage(*node->outputPin->image, GreyRow({0, 255})));
}

// A picture the worker nodes cannot take (16-bit, two channels) counts as no input, for every
// kind of them: the output empties once, nothing is handed to the worker for it however often
// it comes, Find blobs reports no blobs, and the next 8-bit picture is worked again. The output
// never shows the result of an earlier picture as this one's.
TEST_F(CvImageNodeTest, APictureTheWorkerCannotTakeEmptiesTheOutputsAndIsNotHanded)
{
    for (int type : {kCvThresholdNodeType, kCvErodeNodeType, kCvDilateNodeType, kCvBackgroundSubtractionNodeType,
                     kCvFindBlobsNodeType})
    {
        SCOPED_TRACE(type);
        auto* node = MakeInWindow<VCVWorkerNode>(type);
        ASSERT_NE(node, nullptr);
        auto* blobs = dynamic_cast<VCVFindBlobsNode*>(node);
        if (blobs) blobs->blobsPin->value = {glm::vec3(1.0f)};
        CvImageSourceNode* source = ImageSource(NoiseImage(CV_8UC1, 32, 24), node->inputPin);
        RunToResult(node);
        ASSERT_FALSE(node->outputPin->image->empty());
        int32_t counter = node->outputPin->changeCounter;
        for (const cv::Mat& refused : {cv::Mat(24, 32, CV_16UC1, cv::Scalar(60000)), NoiseImage(CV_8UC2, 32, 24)})
        {
            // Emptied once: the counter steps only when there was a picture to take away.
            const int32_t expected = node->outputPin->image->empty() ? counter : AdvanceTextureCounter(counter);
            source->Show(refused);
            const int32_t handed = node->HandOverCount();
            if (blobs) blobs->blobsPin->value = {glm::vec3(1.0f)};
            for (int frame = 0; frame < 3; ++frame)
            {
                SCOPED_TRACE(frame);
                RunToResult(node);
                EXPECT_TRUE(node->outputPin->image->empty());
                EXPECT_EQ(node->HandOverCount(), handed);
                if (blobs)
                {
                    EXPECT_TRUE(blobs->blobsPin->value.empty());
                }
            }
            EXPECT_EQ(node->outputPin->changeCounter, expected);
            counter = expected;
        }
        source->Show(NoiseImage(CV_8UC3, 32, 24));
        RunToResult(node);
        EXPECT_FALSE(node->outputPin->image->empty());
        node->StopWorker();
    }
}

TEST_F(CvImageNodeTest, AVanishedInputEmptiesTheOutputOnce)
{
    auto* node = MakeInWindow<VCVThresholdNode>(kCvThresholdNodeType);
    ASSERT_NE(node, nullptr);
    CvImageSourceNode* source = ImageSource(GreyRow({0, 200}), node->inputPin);
    RunToResult(node);
    int32_t counter = node->outputPin->changeCounter;
    source->Show(cv::Mat());
    Run(node);
    EXPECT_TRUE(node->outputPin->image->empty());
    EXPECT_EQ(node->outputPin->changeCounter, counter = AdvanceTextureCounter(counter));
    Run(node);
    EXPECT_EQ(node->outputPin->changeCounter, counter);
}

TEST_F(CvImageNodeTest, ColourConversionByInputTypeAndTarget)
{
    struct Case
    {
        int inputType;
        int32_t target;
        int outputType;  // -1: no output
        bool copy;
    } cases[] = {
        {CV_8UC4, CvConvert_ToRgb, CV_8UC3, false},  {CV_8UC4, CvConvert_ToRgba, CV_8UC4, true},
        {CV_8UC4, CvConvert_ToGray, CV_8UC1, false}, {CV_8UC3, CvConvert_ToRgb, CV_8UC3, true},
        {CV_8UC3, CvConvert_ToRgba, CV_8UC4, false}, {CV_8UC3, CvConvert_ToGray, CV_8UC1, false},
        {CV_8UC1, CvConvert_ToRgb, CV_8UC3, false},  {CV_8UC1, CvConvert_ToRgba, CV_8UC4, false},
        {CV_8UC1, CvConvert_ToGray, CV_8UC1, true},  {CV_8UC3, 7, CV_8UC3, true},
        {CV_16UC3, CvConvert_ToGray, CV_16UC4, false}, {CV_32FC4, CvConvert_ToRgb, CV_32FC4, false},
        // images the conversion cannot take: an empty output and a status, never an exception
        {CV_8UC2, CvConvert_ToGray, -1, false},      {CV_16UC1, CvConvert_ToRgb, -1, false},
        {CV_8SC3, CvConvert_ToRgba, -1, false},
    };
    for (const Case& c : cases)
    {
        auto* node = MakeInWindow<VCVColorConvertNode>(kCvColorConvertNodeType);
        ASSERT_NE(node, nullptr);
        cv::Mat image(6, 5, c.inputType, cv::Scalar(10, 20, 30, 40));
        CvImageSourceNode* source = ImageSource(image, node->inputPin);
        node->typePin->value.SetSilently(c.target);
        const int32_t before = node->outputPin->changeCounter;
        ASSERT_NO_THROW(Run(node));
        if (c.outputType < 0)
        {
            EXPECT_TRUE(node->outputPin->image->empty()) << c.inputType;
            EXPECT_NE(node->statusBits & (1u << 2), 0u) << c.inputType;
            continue;
        }
        EXPECT_EQ(node->statusBits & (1u << 2), 0u);
        EXPECT_EQ(node->outputPin->image->type(), c.outputType) << c.inputType << " " << c.target;
        EXPECT_NE(node->outputPin->changeCounter, before);
        if (c.copy)
        {
            EXPECT_TRUE(SameCvImage(*node->outputPin->image, *source->output->image));
            EXPECT_NE(node->outputPin->image->data, source->output->image->data) << "a deep copy";
        }
    }
}

TEST_F(CvImageNodeTest, ColourConversionRecomputesOnATypeChangeAndReadsItsStoredType)
{
    auto* node = MakeInWindow<VCVColorConvertNode>(kCvColorConvertNodeType);
    ASSERT_NE(node, nullptr);
    ImageSource(NoiseImage(CV_8UC3, 8, 8), node->inputPin);
    Run(node);
    const int32_t counter = node->outputPin->changeCounter;
    Run(node);
    EXPECT_EQ(node->outputPin->changeCounter, counter);
    node->typePin->value.SetSilently(CvConvert_ToGray);
    Run(node);
    EXPECT_EQ(node->outputPin->image->type(), CV_8UC1);
    EXPECT_EQ(node->outputPin->changeCounter, AdvanceTextureCounter(counter));

    rapidjson::Document data;
    data.Parse(R"({"ConvertType": 2})");
    auto* read = Make<VCVColorConvertNode>(kCvColorConvertNodeType);
    read->ReadData(data);
    EXPECT_EQ(read->typePin->value.Value(), CvConvert_ToGray);
    EXPECT_EQ(read->typePin->defaultValue.Value(), CvConvert_ToGray);
}

namespace
{
// The Convert node's two pins for one crossing.
class CrossingNode : public VLayerNode
{
public:
    CrossingNode(uint32_t id, const glm::vec2& position, int32_t from, int32_t to) : VLayerNode(id, 10, position)
    {
        in = AddInput(from, "Input");
        out = AddOutput(to, "Output");
    }
    VNodeInput* in;
    VNodeOutput* out;
};
} // namespace

TEST_F(CvImageNodeTest, TexturesCrossIntoImagesAndBackThroughTheConverterKinds)
{
    ASSERT_TRUE(IsPinConversionCarriedOut(PinConversion_TextureToOpenCV));
    ASSERT_TRUE(IsPinConversionCarriedOut(PinConversion_OpenCVToTexture));
    const Picture picture = TestPicture();
    PictureNode* source = Source(picture);
    auto* toImage = CreateObjectWithNewId<CrossingNode>(glm::vec2(0.0f), PinDataType_Texture, PinDataType_OpenCV);
    auto* toTexture = CreateObjectWithNewId<CrossingNode>(glm::vec2(0.0f), PinDataType_OpenCV, PinDataType_Texture);
    auto* image = static_cast<VCVMatOutput*>(toImage->out);
    auto* texture = static_cast<VTextureOutput*>(toTexture->out);

    // Unconnected: nothing to hand on, and an empty image stays as it is.
    EXPECT_FALSE(ConvertPinValue(toImage->in, image, PinConversion_TextureToOpenCV));
    EXPECT_EQ(image->changeCounter, -1);

    Wire(source->output, toImage->in);
    ASSERT_TRUE(ConvertPinValue(toImage->in, image, PinConversion_TextureToOpenCV));
    ASSERT_EQ(image->image->type(), CV_8UC4);
    ASSERT_EQ(image->image->cols, picture.width);
    ASSERT_EQ(image->image->rows, picture.height);
    // Row 0 is the texture's first row as GL keeps it: the picture's bottom row; BGRA order.
    const cv::Vec4b first = image->image->at<cv::Vec4b>(0, 31);
    const Rgba expected = picture.At(31, picture.height - 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(first[c], expected[2 - c] * 255.0f, 1.0f) << c;
    EXPECT_NEAR(first[3], expected[3] * 255.0f, 1.0f);
    const int32_t counter = image->changeCounter;

    Wire(image, toTexture->in);
    ASSERT_TRUE(ConvertPinValue(toTexture->in, texture, PinConversion_OpenCVToTexture));
    ASSERT_TRUE(texture->texture);
    EXPECT_LE(MaxDifference(ReadBack(*texture->texture), picture), 1.0f / 255.0f + 1e-4f);

    // A grey image goes up as luminance, opaque.
    StoreImageClone(*image, GreyRow({0, 128, 255}));
    ASSERT_TRUE(ConvertPinValue(toTexture->in, texture, PinConversion_OpenCVToTexture));
    const Picture grey = ReadBack(*texture->texture);
    EXPECT_NEAR(grey.At(1, 0)[0], 128 / 255.0f, 1e-3f);
    EXPECT_NEAR(grey.At(1, 0)[2], 128 / 255.0f, 1e-3f);
    EXPECT_NEAR(grey.At(1, 0)[3], 1.0f, 1e-3f);

    // The source goes away: the image is released once.
    toImage->in->Disconnect(source->output);
    source->output->Disconnect(toImage->in);
    EXPECT_FALSE(ConvertPinValue(toImage->in, image, PinConversion_TextureToOpenCV));
    EXPECT_TRUE(image->image->empty());
    EXPECT_NE(image->changeCounter, counter);
}

TEST_F(CvImageNodeTest, AConvertNodeReadsATextureBackOnlyWhenItChangedAndFeedsAWorker)
{
    PictureNode* source = Source(TestPicture());
    auto* convert = CreateObjectWithNewId<VConverterNode>(glm::vec2(0.0f));
    ASSERT_TRUE(convert->RebuildPins(PinDataType_Texture, PinDataType_OpenCV));
    Wire(source->output, convert->inputs[0]);
    auto* image = static_cast<VCVMatOutput*>(convert->outputs[0]);
    auto* threshold = MakeInWindow<VCVThresholdNode>(kCvThresholdNodeType);
    ASSERT_NE(threshold, nullptr);
    Wire(image, threshold->inputPin);

    for (int frame = 0; frame < 3; ++frame)
    {
        Run(convert);
        RunToResult(threshold);
    }
    EXPECT_FALSE(threshold->outputPin->image->empty());
    EXPECT_EQ(image->changeCounter, 0) << "one read-back for an unchanged texture";
    EXPECT_EQ(threshold->HandOverCount(), 1);

    source->output->SetValue(source->output->texture);  // re-rendered in place
    Run(convert);
    RunToResult(threshold);
    EXPECT_EQ(image->changeCounter, 1);
    EXPECT_EQ(threshold->HandOverCount(), 2);
}

// A Convert node uploads an image when its counter or its pixels changed, not its matrix
// object: new pixels in the output's own matrix under an unchanged counter go up, and a new
// matrix over the same pixels under an unchanged counter does not.
TEST_F(CvImageNodeTest, AConvertNodeUploadsAnImageWhenItsPixelsChangedNotItsMatrix)
{
    registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
    struct Case
    {
        const char* what;
        void (*change)(VCVMatOutput&, cv::Mat& kept);
        cv::Size shown;
        bool uploaded;
    };
    const Case cases[] = {
        {"new pixels in the same matrix",
         [](VCVMatOutput& out, cv::Mat& kept) {
             // The old pixels stay held, so that the new ones cannot take their place.
             kept = *out.image;
             out.SetMat(NoiseImage(CV_8UC4, 12, 2), out.changeCounter);
         },
         cv::Size(12, 2), true},
        {"a new matrix over the same pixels",
         [](VCVMatOutput& out, cv::Mat&) { out.image = std::make_shared<cv::Mat>(*out.image); }, cv::Size(6, 4),
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* convert = Make<VConverterNode>(kConverterNodeType);
        ASSERT_NE(convert, nullptr);
        ASSERT_TRUE(convert->RebuildPins(PinDataType_OpenCV, PinDataType_Texture));
        CvImageSourceNode* source = ImageSource(NoiseImage(CV_8UC3, 6, 4), static_cast<VCVMatInput*>(convert->inputs[0]));
        auto* texture = static_cast<VTextureOutput*>(convert->outputs[0]);
        Run(convert);
        ASSERT_TRUE(texture->texture);
        ASSERT_EQ(texture->texture->GetWidth(), 6);
        const int32_t counter = texture->changeCounter;

        cv::Mat kept;
        c.change(*source->output, kept);
        Run(convert);
        ASSERT_TRUE(texture->texture);
        EXPECT_EQ(texture->texture->GetWidth(), c.shown.width);
        EXPECT_EQ(texture->texture->GetHeight(), c.shown.height);
        EXPECT_EQ(texture->changeCounter != counter, c.uploaded);
    }
}

TEST_F(CvImageNodeTest, PassthroughSharesTheInputAndTurningItOffRecomputes)
{
    auto* node = MakeInWindow<VCVMorphologyNode>(kCvDilateNodeType);
    ASSERT_NE(node, nullptr);
    CvImageSourceNode* source = ImageSource(NoiseImage(CV_8UC1, 30, 20), node->inputPin);
    RunToResult(node);
    const int32_t handed = node->HandOverCount();

    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->outputPin->image, source->output->image) << "the input's own pixels";
    EXPECT_EQ(node->outputPin->changeCounter, source->output->changeCounter);

    node->Passthrough.SetSilently(false);
    RunToResult(node);
    EXPECT_EQ(node->HandOverCount(), handed + 1);
    EXPECT_NE(node->outputPin->image, source->output->image);
    cv::Mat expected;
    cv::dilate(*source->output->image, expected, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(20, 20)),
               cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    EXPECT_TRUE(SameCvImage(*node->outputPin->image, expected));
}

// A picture that changes its size or its grey / colour layout from one frame to the next is
// worked at its own size: the grey result follows each picture, whatever came before it.
TEST_F(CvImageNodeTest, AnInputThatChangesSizeOrLayoutIsWorkedAtItsNewSize)
{
    const cv::Mat pictures[] = {NoiseImage(CV_8UC3, 6, 4), NoiseImage(CV_8UC1, 3, 9), NoiseImage(CV_8UC4, 12, 2),
                                NoiseImage(CV_8UC1, 12, 2)};
    for (const int type : {kCvThresholdNodeType, kCvErodeNodeType, kCvDilateNodeType})
    {
        SCOPED_TRACE(type);
        VCVWorkerNode* node = type == kCvThresholdNodeType
                                  ? static_cast<VCVWorkerNode*>(MakeInWindow<VCVThresholdNode>(type))
                                  : static_cast<VCVWorkerNode*>(MakeInWindow<VCVMorphologyNode>(type));
        ASSERT_NE(node, nullptr);
        CvImageSourceNode* source = ImageSource(pictures[0], node->inputPin);
        for (const cv::Mat& picture : pictures)
        {
            source->Show(picture);
            const int32_t before = node->outputPin->changeCounter;
            RunToResult(node);
            const cv::Mat& out = *node->outputPin->image;
            EXPECT_EQ(out.size(), picture.size());
            EXPECT_EQ(out.type(), CV_8UC1);
            EXPECT_EQ(node->outputPin->changeCounter, AdvanceTextureCounter(before));
        }
    }
}
