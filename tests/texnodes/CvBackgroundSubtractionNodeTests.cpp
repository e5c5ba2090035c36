// The MOG2 background subtraction node on real OpenCV and its real worker thread, fed by a
// test-made camera stream, with its node body drawn in real ImGui frames.
#include "texnodes/cv/CvBackgroundSubtractionNode.h"

#include "CvStreamTestKit.h"
#include "core/util/LogCapture.h"
#include "core/util/LogMessage.h"
#include "graph/pins/PinConversion.h"

#include <imgui.h>
#include <opencv2/video/background_segm.hpp>

using namespace cvstreamtest;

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

// A camera whose picture changes size or grey / colour layout mid-stream: each picture goes to
// the one model as its grey version, unchanged, so the outputs are what a bare subtractor fed
// the same grey pictures gives, at the size of the newest picture.
TEST_F(CvStreamNodeTest, Mog2TakesAPictureOfANewSizeOrLayoutIntoTheSameModel)
{
    auto* node = MakeFed<VCVBackgroundSubtractionMOG2Node>(kCvBackgroundSubtractionNodeType);
    ASSERT_NE(node, nullptr);
    node->historyPin->value.SetSilently(50);
    node->learnRatePin->value.SetSilently(0.05f);
    cv::Ptr<cv::BackgroundSubtractorMOG2> bare = cv::createBackgroundSubtractorMOG2(50, 8.0, true);
    struct Stretch
    {
        cv::Size size;
        int code;  // how the camera's picture is made from a BGR frame; -1 keeps it BGR
        int frames;
    } stream[] = {
        {{96, 72}, -1, 6},
        {{40, 30}, -1, 4},
        {{40, 30}, cv::COLOR_BGR2GRAY, 3},
        {{50, 20}, cv::COLOR_BGR2BGRA, 3},
    };
    cv::Mat mask, background, grey;
    int frame = 0, handed = 0;
    for (const Stretch& s : stream)
        for (int i = 0; i < s.frames; ++i, ++frame, ++handed)
        {
            cv::Mat picture = DiscFrame(frame, 2, false, s.size);
            if (s.code >= 0) cv::cvtColor(picture, picture, s.code);
            camera->Show(picture);
            Frame(node);
            ASSERT_TRUE(MakeGreyImage(picture, grey));
            bare->apply(grey, mask, 0.05);
            bare->getBackgroundImage(background);
        }
    Run(node);  // takes the last result
    EXPECT_EQ(node->HandOverCount(), handed);
    EXPECT_EQ(node->outputPin->image->size(), cv::Size(50, 20));
    EXPECT_TRUE(SameImage(*node->outputPin->image, mask));
    EXPECT_TRUE(SameImage(*node->backgroundPin->image, background));
    EXPECT_EQ(node->ModelsMade(), 1) << "a new size is no reset";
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

// A wired "Learn rate" or "Threshold variance" that is no number (0 / 0 upstream) counts as
// the pin's default: it never equals the copy the model has, so taken as it is, a frozen
// picture was handed again at every idle moment and learnt over and over, and a variance
// threshold of no number made the model call everything one thing.
TEST_F(CvStreamNodeTest, Mog2AWiredParameterThatIsNoNumberCountsAsItsDefault)
{
    auto* wired = MakeFed<VCVBackgroundSubtractionMOG2Node>(kCvBackgroundSubtractionNodeType);
    ASSERT_NE(wired, nullptr);
    CameraNode* wiredCamera = camera;
    auto* plain = MakeFed<VCVBackgroundSubtractionMOG2Node>(kCvBackgroundSubtractionNodeType);
    ASSERT_NE(plain, nullptr);
    auto* driver = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    auto* rate = static_cast<VXFloatOutput*>(driver->AddOutput(PinDataType_Float, "Rate"));
    auto* variance = static_cast<VXFloatOutput*>(driver->AddOutput(PinDataType_Float, "Variance"));
    rate->value = std::nanf("");
    variance->value = std::nanf("");
    Wire(rate, wired->learnRatePin);
    Wire(variance, wired->variancePin);
    for (int frame = 0; frame < 6; ++frame)
    {
        wiredCamera->Show(DiscFrame(frame, 2));
        camera->Show(DiscFrame(frame, 2));
        Frame(wired);
        Frame(plain);
    }
    Run(wired);
    Run(plain);
    ASSERT_FALSE(plain->outputPin->image->empty());
    EXPECT_TRUE(SameImage(*wired->outputPin->image, *plain->outputPin->image)) << "the defaults' mask";
    const int32_t handed = wired->HandOverCount();
    for (int i = 0; i < 4; ++i) Frame(wired);
    EXPECT_EQ(wired->HandOverCount(), handed) << "a frozen picture is not handed again";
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

// A picture the subtractor cannot take (its model would not fit in memory: OpenCV throws) ends
// no program: that frame gives no result, the outputs keep their last pictures, one log line
// says why, and the next ordinary frame is learnt by a fresh model.
TEST_F(CvStreamNodeTest, Mog2APictureTooLargeForTheModelLeavesTheOutputsAndTheProgramRunning)
{
    vxtest::LogCapture log;
    auto* node = MakeFed<VCVBackgroundSubtractionMOG2Node>(kCvBackgroundSubtractionNodeType);
    ASSERT_NE(node, nullptr);
    camera->Show(DiscFrame(0, 2));
    Frame(node);
    Run(node);
    const cv::Mat mask = node->outputPin->image->clone();
    const cv::Mat background = node->backgroundPin->image->clone();
    const int32_t maskCounter = node->outputPin->changeCounter;
    ASSERT_FALSE(mask.empty());

    // 12000 x 12000 grey: five Gaussians of three floats per pixel are more than OpenCV can
    // address in one matrix.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        camera->Show(cv::Mat(12000, 12000, CV_8UC1, cv::Scalar(attempt ? 90 : 60)));
        Frame(node);
        Run(node);
        EXPECT_TRUE(SameImage(*node->outputPin->image, mask));
        EXPECT_TRUE(SameImage(*node->backgroundPin->image, background));
        EXPECT_EQ(node->outputPin->changeCounter, maskCounter);
    }
    const std::string text = log.Text();
    const size_t first = text.find("Background subtraction not computed for this picture");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("Background subtraction not computed", first + 1), std::string::npos) << "logged once";

    camera->Show(DiscFrame(1, 2));
    Frame(node);
    Run(node);
    EXPECT_EQ(node->outputPin->image->size(), cv::Size(96, 72));
    EXPECT_EQ(cv::countNonZero(*node->outputPin->image), 96 * 72) << "a fresh model calls its first frame foreground";
}
