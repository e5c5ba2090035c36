// Subtract's image form on its worker thread: pictures from real GL textures read back into
// images, colour minus grey, stretched subtrahends, the absolute value, the pass-through, a
// vanished input, a layer that stops and starts again, and work OpenCV refuses (the node shows
// the failure and keeps its last result; the process goes on). Waiting for the worker is a wait
// for its idle flag, never a timed wait.
#include "CvStreamTestKit.h"
#include "graph/pins/ImageTextureConversion.h"
#include "logic/ArithmeticNodes.h"

#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

#include <system_error>
#include <thread>

namespace
{
using namespace cvstreamtest;

// A texture read back into an image, as the Convert node does it.
class TextureToImageNode : public VLayerNode
{
public:
    TextureToImageNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        input = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "Input"));
        output = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    }
    VTextureInput* input;
    VCVMatOutput* output;
};

// An image uploaded into a texture, as the Convert node does it.
class ImageToTextureNode : public VLayerNode
{
public:
    ImageToTextureNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        input = static_cast<VCVMatInput*>(AddInput(PinDataType_OpenCV, "Input"));
        output = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Output"));
    }
    VCVMatInput* input;
    VTextureOutput* output;
};

class SubtractImageTest : public CvStreamNodeTest
{
protected:
    VSubtractNode* MakeSubtract()
    {
        auto* node = CreateObjectWithNewId<VSubtractNode>(glm::vec2(0.0f), true);
        EXPECT_TRUE(node->RebuildPins(PinDataType_OpenCV, PinDataType_OpenCV));
        node->window = &window;
        return node;
    }
    CameraNode* Camera(const cv::Mat& image)
    {
        auto* node = CreateObjectWithNewId<CameraNode>(glm::vec2(0.0f));
        node->Show(image);
        return node;
    }
    static void Unwire(VNodeOutput* out, VNodeInput* in)
    {
        in->Disconnect(out);
        out->Disconnect(in);
    }
    static VCVMatOutput* Result(VSubtractNode* node) { return static_cast<VCVMatOutput*>(node->outputs[0]); }
    static void SetAbsolute(VSubtractNode* node, bool on)
    {
        static_cast<VBooleanInput*>(node->inputs[2])->value.SetSilently(on);
    }
    // One frame: status, then the image path; then the worker finishes what it was handed.
    static void Step(VSubtractNode* node)
    {
        node->RefreshStatus();
        node->ranThisFrame = true;
        node->Update(nullptr);
        while (node->IsWorkerRunning() && !node->IsWorkerIdle()) std::this_thread::yield();
    }
    // Frames until the result shows what was handed (hand-over, work, pick-up).
    static void Settle(VSubtractNode* node)
    {
        for (int i = 0; i < 4; ++i) Step(node);
    }
};

TEST_F(SubtractImageTest, TheImageFormHasItsPinsAndKeepsTheBypassSwitch)
{
    VSubtractNode* node = MakeSubtract();
    ASSERT_EQ(node->inputs.size(), 3u);
    EXPECT_EQ(node->inputs[0]->name, "Input");
    EXPECT_EQ(node->inputs[1]->name, "Subtrahend");
    EXPECT_EQ(node->inputs[2]->name, "Absolute value");
    EXPECT_EQ(node->inputs[2]->DataTypeId(), PinDataType_Boolean);
    EXPECT_EQ(node->inputs[2]->tooltip, "Output absolute value");
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->outputs[0]->name, "Result");
    EXPECT_EQ(node->outputs[0]->DataTypeId(), PinDataType_OpenCV);
    EXPECT_TRUE(node->nodeFlags & NodeFlag_BypassIcon);
}

// A grey camera frame is kept in the red channel of its texture and drawn grey through the
// texture's swizzle: read back into an image it is the grey picture that was shown.
TEST_F(SubtractImageTest, AGreyTextureDrawnThroughItsSwizzleIsReadBackGrey)
{
    const int w = 8, h = 4;
    NodeTextureRef grey = NodeTexture::Create(w, h, GL_RGBA8);
    std::vector<uint8_t> levels(static_cast<size_t>(w * h));
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<uint8_t>(20 + 25 * (i % w));
    glBindTexture(GL_TEXTURE_2D, grey->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RED, GL_UNSIGNED_BYTE, levels.data());
    const GLint shownGrey[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, shownGrey);
    glBindTexture(GL_TEXTURE_2D, 0);
    auto* source = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
    source->output->SetValue(grey);
    auto* to = CreateObjectWithNewId<TextureToImageNode>(glm::vec2(0.0f));
    Wire(source->output, to->input);
    ASSERT_TRUE(ConvertTextureToMat(*to->input, *to->output));
    const cv::Mat image = *to->output->image;
    ASSERT_EQ(image.type(), CV_8UC4);
    ASSERT_EQ(image.size(), cv::Size(w, h));
    // The rows stay in the texture's own order: row r of the image is row r uploaded.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int level = levels[static_cast<size_t>(y * w + x)];
            EXPECT_EQ(image.at<cv::Vec4b>(y, x), cv::Vec4b(level, level, level, 255)) << x << "," << y;
        }
}

// Two real textures read back into BGRA images: the difference per channel, alpha opaque; with
// the absolute value the other order's difference, recomputed without new images.
TEST_F(SubtractImageTest, TexturesReadBackAreSubtractedPixelByPixel)
{
    const Picture bright = MakePicture(24, 16, [](int x, int) { return Rgba{0.8f, 0.2f + x / 60.0f, 0.5f, 1.0f}; });
    const Picture dark = MakePicture(24, 16, [](int, int y) { return Rgba{0.3f, 0.6f, y / 20.0f, 0.4f}; });
    auto* toA = CreateObjectWithNewId<TextureToImageNode>(glm::vec2(0.0f));
    auto* toB = CreateObjectWithNewId<TextureToImageNode>(glm::vec2(0.0f));
    Wire(Source(bright)->output, toA->input);
    Wire(Source(dark)->output, toB->input);
    ASSERT_TRUE(ConvertTextureToMat(*toA->input, *toA->output));
    ASSERT_TRUE(ConvertTextureToMat(*toB->input, *toB->output));
    const cv::Mat a = *toA->output->image, b = *toB->output->image;
    ASSERT_EQ(a.type(), CV_8UC4);

    VSubtractNode* node = MakeSubtract();
    Wire(toA->output, node->inputs[0]);
    Wire(toB->output, node->inputs[1]);
    Settle(node);
    const cv::Mat& result = *Result(node)->image;
    ASSERT_EQ(result.type(), CV_8UC4);
    ASSERT_EQ(result.size(), a.size());
    cv::Mat expected;
    cv::subtract(a, b, expected);  // saturates at 0
    std::vector<cv::Mat> planes;
    cv::split(expected, planes);
    planes[3].setTo(255);
    cv::merge(planes, expected);
    EXPECT_TRUE(SameImage(result, expected));
    EXPECT_GT(cv::norm(expected, cv::NORM_INF), 0.0);

    // The other order with the absolute value: |dark - bright| equals bright - dark where bright
    // is larger, instead of black.
    Unwire(toA->output, node->inputs[0]);
    Unwire(toB->output, node->inputs[1]);
    Wire(toB->output, node->inputs[0]);
    Wire(toA->output, node->inputs[1]);
    Settle(node);
    const cv::Mat black = Result(node)->image->clone();
    const int handed = node->HandOverCount();
    SetAbsolute(node, true);
    Settle(node);
    EXPECT_GT(node->HandOverCount(), handed);  // the flag alone recomputes
    cv::Mat absolute;
    cv::absdiff(b, a, absolute);
    cv::split(absolute, planes);
    planes[3].setTo(255);
    cv::merge(planes, absolute);
    EXPECT_TRUE(SameImage(*Result(node)->image, absolute));
    EXPECT_FALSE(SameImage(black, absolute));
}

TEST_F(SubtractImageTest, ColourMinusGreyIsGreyAndASmallerSubtrahendIsStretched)
{
    struct Case
    {
        const char* what;
        cv::Mat input, subtrahend;
    };
    cv::Mat colour(40, 60, CV_8UC3);
    cv::randu(colour, 0, 256);
    cv::Mat mask(40, 60, CV_8UC1, cv::Scalar(0));
    cv::rectangle(mask, cv::Rect(10, 5, 30, 20), cv::Scalar(90), cv::FILLED);
    cv::Mat small(10, 15, CV_8UC1);
    cv::randu(small, 0, 120);
    cv::Mat grey(40, 60, CV_8UC1);
    cv::randu(grey, 0, 256);
    const Case cases[] = {{"colour minus grey mask", colour, mask}, {"smaller subtrahend", grey, small}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VSubtractNode* node = MakeSubtract();
        Wire(Camera(c.input)->output, node->inputs[0]);
        Wire(Camera(c.subtrahend)->output, node->inputs[1]);
        Settle(node);
        cv::Mat a = c.input, b = c.subtrahend;
        if (a.channels() == 3) cv::cvtColor(a, a, cv::COLOR_BGR2GRAY);
        cv::Mat a16, b16;
        a.convertTo(a16, CV_16SC1);
        b.convertTo(b16, CV_16SC1);
        if (b16.size() != a16.size()) cv::resize(b16, b16, a16.size(), 0, 0, cv::INTER_LINEAR);
        cv::Mat expected;
        cv::subtract(a16, b16, expected);
        expected.convertTo(expected, CV_8UC1);
        ASSERT_EQ(Result(node)->image->type(), CV_8UC1);
        EXPECT_TRUE(SameImage(*Result(node)->image, expected));
    }
}

TEST_F(SubtractImageTest, AMissingSubtrahendPassesTheInputAndAMissingInputEmptiesTheResult)
{
    cv::Mat input(20, 30, CV_8UC3, cv::Scalar(40, 80, 120));
    CameraNode* source = Camera(input);
    CameraNode* subtrahend = Camera(cv::Mat(20, 30, CV_8UC3, cv::Scalar(10, 10, 10)));
    VSubtractNode* node = MakeSubtract();
    Wire(source->output, node->inputs[0]);
    // No subtrahend: the input at once, without the worker.
    Step(node);
    EXPECT_EQ(Result(node)->image, source->output->image);
    EXPECT_EQ(Result(node)->changeCounter, source->output->changeCounter);
    EXPECT_EQ(node->HandOverCount(), 0);
    // An empty subtrahend as well.
    subtrahend->Show(cv::Mat());
    Wire(subtrahend->output, node->inputs[1]);
    Step(node);
    EXPECT_EQ(Result(node)->image, source->output->image);
    subtrahend->Show(cv::Mat(20, 30, CV_8UC3, cv::Scalar(10, 10, 10)));
    Settle(node);
    EXPECT_TRUE(SameImage(*Result(node)->image, cv::Mat(20, 30, CV_8UC3, cv::Scalar(30, 70, 110))));
    // The input goes: the result is emptied once, its counter one further.
    const int32_t counter = Result(node)->changeCounter;
    Unwire(source->output, node->inputs[0]);
    Step(node);
    EXPECT_TRUE(Result(node)->image->empty());
    EXPECT_EQ(Result(node)->changeCounter, (counter + 1) % 256);
    Step(node);
    EXPECT_EQ(Result(node)->changeCounter, (counter + 1) % 256);
}

TEST_F(SubtractImageTest, AnInactiveLayerStopsTheWorkerAndAnActiveOneStartsItAgain)
{
    CameraNode* source = Camera(cv::Mat(12, 12, CV_8UC1, cv::Scalar(100)));
    VSubtractNode* node = MakeSubtract();
    Wire(source->output, node->inputs[0]);
    Wire(Camera(cv::Mat(12, 12, CV_8UC1, cv::Scalar(30)))->output, node->inputs[1]);
    Settle(node);
    EXPECT_TRUE(node->HasWorkerThread());
    EXPECT_EQ(Result(node)->image->at<uint8_t>(0, 0), 70);
    window.layer.active = false;
    Step(node);
    EXPECT_FALSE(node->IsWorkerRunning());
    EXPECT_FALSE(node->HasWorkerThread());
    window.layer.active = true;
    source->Show(cv::Mat(12, 12, CV_8UC1, cv::Scalar(200)));
    Settle(node);
    EXPECT_TRUE(node->IsWorkerRunning());
    EXPECT_EQ(Result(node)->image->at<uint8_t>(0, 0), 170);
}

// Images OpenCV cannot subtract (two channels against two channels reach no 8-bit form; a
// two-channel image against a four-channel one is a type mismatch): the worker's error is caught,
// the node shows "Failed to set up node contents" and keeps its last result, and good images
// afterwards clear it.
TEST_F(SubtractImageTest, WorkOpenCVRefusesIsShownOnTheNodeAndTheLastResultStays)
{
    CameraNode* source = Camera(cv::Mat(16, 16, CV_8UC4, cv::Scalar(50, 60, 70, 255)));
    CameraNode* subtrahend = Camera(cv::Mat(16, 16, CV_8UC4, cv::Scalar(10, 10, 10, 255)));
    VSubtractNode* node = MakeSubtract();
    Wire(source->output, node->inputs[0]);
    Wire(subtrahend->output, node->inputs[1]);
    Settle(node);
    const cv::Mat good = Result(node)->image->clone();
    ASSERT_FALSE(good.empty());
    EXPECT_FALSE(node->statusBits & 0x4000u);
    for (const cv::Mat& bad : {cv::Mat(16, 16, CV_8UC2, cv::Scalar(1, 2)), cv::Mat(16, 16, CV_32FC2, cv::Scalar(1, 2))})
    {
        source->Show(bad);
        Settle(node);
        EXPECT_TRUE(node->statusBits & 0x4000u);
        EXPECT_TRUE(SameImage(*Result(node)->image, good));
    }
    source->Show(cv::Mat(16, 16, CV_8UC4, cv::Scalar(90, 60, 70, 255)));
    Settle(node);
    EXPECT_FALSE(node->statusBits & 0x4000u);
    EXPECT_EQ(Result(node)->image->at<cv::Vec4b>(0, 0), cv::Vec4b(80, 50, 60, 255));
}

// A thread the system refuses: no crash; the node shows the failure, and a later frame starts
// the worker once threads are available again.
TEST_F(SubtractImageTest, ARefusedWorkerThreadIsShownAndTriedAgain)
{
    VSubtractNode* node = MakeSubtract();
    bool refuse = true;
    node->threadStarter = [&refuse](std::function<void()> body) -> std::shared_ptr<std::thread> {
        if (refuse) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::make_shared<std::thread>(std::move(body));
    };
    Wire(Camera(cv::Mat(8, 8, CV_8UC1, cv::Scalar(9)))->output, node->inputs[0]);
    Wire(Camera(cv::Mat(8, 8, CV_8UC1, cv::Scalar(4)))->output, node->inputs[1]);
    Step(node);
    EXPECT_FALSE(node->IsWorkerRunning());
    EXPECT_TRUE(node->statusBits & 0x4000u);
    refuse = false;
    Settle(node);
    EXPECT_TRUE(node->IsWorkerRunning());
    EXPECT_FALSE(node->statusBits & 0x4000u);
    EXPECT_EQ(Result(node)->image->at<uint8_t>(0, 0), 5);
}

// Nodes stored before the absolute value existed gain the input when read.
TEST_F(SubtractImageTest, AnOlderImageNodeGainsTheAbsoluteValueInput)
{
    VSubtractNode* node = MakeSubtract();
    // The form of older files: two image inputs.
    delete node->inputs.back();
    node->inputs.pop_back();
    rapidjson::Document data;
    data.Parse(R"({"OutputABSvalue": true})");
    node->ReadData(data);
    ASSERT_EQ(node->inputs.size(), 3u);
    EXPECT_EQ(node->inputs[2]->name, "Absolute value");
    node->ReadData(data);
    EXPECT_EQ(node->inputs.size(), 3u);
}
}  // namespace

// The header's Bypass switch passes the Input through at once while both images are wired;
// switched off again, the difference comes back without new images.
TEST_F(SubtractImageTest, TheBypassSwitchPassesTheInputAndOffAgainSubtractsWithoutNewImages)
{
    CameraNode* source = Camera(cv::Mat(12, 16, CV_8UC1, cv::Scalar(90)));
    CameraNode* subtrahend = Camera(cv::Mat(12, 16, CV_8UC1, cv::Scalar(30)));
    VSubtractNode* node = MakeSubtract();
    Wire(source->output, node->inputs[0]);
    Wire(subtrahend->output, node->inputs[1]);
    Settle(node);
    ASSERT_TRUE(SameImage(*Result(node)->image, cv::Mat(12, 16, CV_8UC1, cv::Scalar(60))));
    const int handed = node->HandOverCount();

    node->Passthrough.SetSilently(true);
    Step(node);
    EXPECT_EQ(Result(node)->image, source->output->image);
    EXPECT_EQ(Result(node)->changeCounter, source->output->changeCounter);
    Step(node);
    EXPECT_EQ(node->HandOverCount(), handed);

    node->Passthrough.SetSilently(false);
    Settle(node);
    EXPECT_GT(node->HandOverCount(), handed);
    EXPECT_TRUE(SameImage(*Result(node)->image, cv::Mat(12, 16, CV_8UC1, cv::Scalar(60))));
    EXPECT_NE(Result(node)->image, source->output->image);
}

// Converting between images and textures packs rows tightly for itself; the pack and unpack
// alignments every other transfer counts on are left at what they were.
TEST_F(SubtractImageTest, ConversionsLeaveThePixelAlignmentsAsTheyFoundThem)
{
    const Picture picture = MakePicture(6, 3, [](int x, int) { return Rgba{x / 6.0f, 0.5f, 0.25f, 1.0f}; });
    auto* to = CreateObjectWithNewId<TextureToImageNode>(glm::vec2(0.0f));
    Wire(Source(picture)->output, to->input);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    ASSERT_TRUE(ConvertTextureToMat(*to->input, *to->output));
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);

    auto* back = CreateObjectWithNewId<ImageToTextureNode>(glm::vec2(0.0f));
    Wire(to->output, back->input);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    ASSERT_TRUE(ConvertMatToTexture(*back->input, *back->output));
    ASSERT_TRUE(back->output->texture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

// A conversion can run while the node asking for it has its own texture bound for a draw: the
// texture bound before either conversion is the one bound after it.
TEST_F(SubtractImageTest, ConversionsLeaveTheBoundTextureAsTheyFoundIt)
{
    const Picture picture = MakePicture(6, 3, [](int x, int) { return Rgba{x / 6.0f, 0.5f, 0.25f, 1.0f}; });
    NodeTextureRef held = NodeTexture::Create(4, 4, GL_RGBA8);
    ASSERT_TRUE(held);
    auto* to = CreateObjectWithNewId<TextureToImageNode>(glm::vec2(0.0f));
    Wire(Source(picture)->output, to->input);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, held->GetId());
    ASSERT_TRUE(ConvertTextureToMat(*to->input, *to->output));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), held->GetId()) << "image from a texture";

    auto* back = CreateObjectWithNewId<ImageToTextureNode>(glm::vec2(0.0f));
    Wire(to->output, back->input);
    glBindTexture(GL_TEXTURE_2D, held->GetId());
    ASSERT_TRUE(ConvertMatToTexture(*back->input, *back->output));
    ASSERT_TRUE(back->output->texture);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), held->GetId()) << "texture from an image";
    glBindTexture(GL_TEXTURE_2D, 0);
}
