// A projector's calibration output driven as a calibration run drives it: the requests, the
// reports of state 6, the wait for a presented frame and "Empty frames", gray-code patterns made
// on the worker and read back from the projector's output, decoded by OpenCV; and the requests
// that come at a bad time or with bad values.
#include "stage/objects/ProjectorTestKit.h"

#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/ProjectorCalibrationOutput.h"
#include "ui/CapturedLog.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/structured_light.hpp>

#include <new>
#include <system_error>
#include <thread>
#include "support/StepUntil.h"

using namespace projectortest;

namespace
{
class ProjectorCalibrationOutputTest : public ProjectorFixture
{
protected:
    void SetUp() override
    {
        ProjectorFixture::SetUp();
        p = AddProjector();
        p->Resolution.SetSilently({64, 32});
        p->UpdateFrame();  // the output framebuffers
        ASSERT_TRUE(p->HasOutput());
    }
    void TearDown() override
    {
        ProjectorCalibrationOutput::StartWorker() = [](std::function<void()> body) {
            return std::make_shared<std::thread>(std::move(body));
        };
        DestroyVideoOutputController();
        source.reset();
        ProjectorFixture::TearDown();
    }

    size_t Reports() const { return link->reports.size(); }
    // Frame steps until the worker has been joined (the worker's own pace decides how many).
    void StepUntilWorkerJoined()
    {
        ASSERT_TRUE(p->CalibrationOutput().WorkerRunning());
        ASSERT_TRUE(vxtest::StepUntil([&] { return !p->CalibrationOutput().WorkerRunning(); },
                                      [&] { p->UpdateFrame(); }));
    }
    void MakeGrayCode()
    {
        p->SetCalibrationOutputMode(9);
        p->UpdateFrame();
        StepUntilWorkerJoined();
        ASSERT_EQ(p->CalibrationMode(), 6);
    }
    // One output showing the projector's content.
    VideoOutput* BindOutput()
    {
        VideoOutputController* controller = CreateVideoOutputController(nullptr);
        VideoOutput* output = controller->AddVideoOutput(64, 32);
        source = std::make_unique<ContentSource>(p);
        std::vector<InputContentArea*> inputs{source->DefaultArea};
        output->AddBlocks(inputs, glm::vec2(0.0f), false);
        return output;
    }

    VProjector* p = nullptr;
    std::unique_ptr<ContentSource> source;
};
}  // namespace

TEST_F(ProjectorCalibrationOutputTest, ConfirmAtOnceReportsAtTheStepAfterThePatternIsDrawn)
{
    p->SetCalibrationOutputMode(1);
    ASSERT_EQ(Reports(), 1u);
    EXPECT_EQ(link->reports[0], std::make_pair(p->VXId(), 6));
    EXPECT_TRUE(p->CalibrationOutput().ConfirmAtOnce());
    // The request blacks out both output framebuffers.
    cv::Mat black = ReadPicture(*p);
    EXPECT_EQ(cv::countNonZero(black.reshape(1) != cv::Scalar(0)), black.rows * black.cols) << "alpha is 255";

    MakeGrayCode();
    ASSERT_EQ(Reports(), 2u) << "the worker's end is reported";
    p->ShowCalibrationPattern(0);
    EXPECT_EQ(p->CalibrationMode(), 8);
    p->UpdateFrame();
    EXPECT_EQ(p->CalibrationMode(), 7) << "drawn, waiting";
    EXPECT_EQ(Reports(), 2u);
    p->UpdateFrame();
    EXPECT_EQ(p->CalibrationMode(), 6);
    ASSERT_EQ(Reports(), 3u);
    EXPECT_EQ(link->reports[2].second, 6);

    p->SetCalibrationOutputMode(3);
    EXPECT_EQ(p->CalibrationMode(), 0);
}

TEST_F(ProjectorCalibrationOutputTest, ConfirmAfterPresentWaitsForTheOutputAndTheEmptyFrames)
{
    struct Case
    {
        const char* what;
        bool withOutput;
        int emptyFrames;
    };
    const Case cases[] = {{"bound output, 2 empty frames", true, 2},
                          {"bound output, no empty frames", true, 0},
                          {"no output: the countdown alone", false, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VideoOutput* output = c.withOutput ? BindOutput() : nullptr;
        link->emptyFrames = c.emptyFrames;
        link->reports.clear();
        p->SetCalibrationOutputMode(2);
        EXPECT_FALSE(p->CalibrationOutput().ConfirmAtOnce());
        EXPECT_EQ(p->CalibrationOutput().BoundOutputId(), output ? output->VXId() : 0u);
        if (p->CalibrationOutput().Patterns().empty()) MakeGrayCode();
        link->reports.clear();
        p->ShowCalibrationPattern(1);
        p->UpdateFrame();
        ASSERT_EQ(p->CalibrationMode(), 7);
        if (output)
        {
            for (int i = 0; i < 5; ++i) p->UpdateFrame();
            EXPECT_TRUE(link->reports.empty()) << "nothing is confirmed before the output presents a frame";
            output->NotePresentedFrame();
        }
        // The presented frame, then the empty frames: one step for each and one more.
        for (int i = 0; i < c.emptyFrames; ++i)
        {
            p->UpdateFrame();
            EXPECT_TRUE(link->reports.empty()) << "step " << i;
        }
        p->UpdateFrame();
        ASSERT_EQ(link->reports.size(), 1u);
        EXPECT_EQ(p->CalibrationMode(), 6);
        p->SetCalibrationOutputMode(3);
        EXPECT_EQ(p->CalibrationOutput().BoundOutputId(), 0u);
        DestroyVideoOutputController();
        source.reset();
    }
}

TEST_F(ProjectorCalibrationOutputTest, GrayCodeFramesReadBackDecodeToEachPixelsColumnAndRow)
{
    p->SetCalibrationOutputMode(1);
    MakeGrayCode();
    cv::structured_light::GrayCodePattern::Params params;
    params.width = 64;
    params.height = 32;
    cv::Ptr<cv::structured_light::GrayCodePattern> gray = cv::structured_light::GrayCodePattern::create(params);
    const size_t count = gray->getNumberOfPatternImages();
    ASSERT_EQ(p->CalibrationOutput().Patterns().size(), count + 2) << "the patterns, then white and black";

    std::vector<cv::Mat> captured;
    for (size_t i = 0; i < count + 2; ++i)
    {
        p->ShowCalibrationPattern(static_cast<int32_t>(i));
        p->UpdateFrame();
        ASSERT_EQ(p->CalibrationMode(), 7);
        cv::Mat picture = ReadPicture(*p);
        ASSERT_EQ(picture.size(), cv::Size(64, 32));
        cv::Mat grey;
        cv::cvtColor(picture, grey, cv::COLOR_RGBA2GRAY);
        captured.push_back(grey);
        p->UpdateFrame();
        ASSERT_EQ(p->CalibrationMode(), 6);
    }
    EXPECT_EQ(cv::countNonZero(captured[count] == 255), 64 * 32) << "white";
    EXPECT_EQ(cv::countNonZero(captured[count + 1]), 0) << "black";
    captured.resize(count);
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            cv::Point decoded;
            const bool error = gray->getProjPixel(captured, x, y, decoded);
            if (error || decoded != cv::Point(x, y)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ProjectorCalibrationOutputTest, TheListIsKeptForTheSameSizeAndMadeAgainForANewOne)
{
    MakeGrayCode();
    const uchar* first = p->CalibrationOutput().Patterns()[0].data;
    link->reports.clear();
    MakeGrayCode();
    EXPECT_EQ(p->CalibrationOutput().Patterns()[0].data, first) << "reused";
    EXPECT_EQ(link->reports.size(), 1u) << "the second worker is reported all the same";

    p->Resolution.Set({32, 16});
    p->UpdateFrame();
    MakeGrayCode();
    EXPECT_EQ(p->CalibrationOutput().Patterns()[0].size(), cv::Size(32, 16));
}

TEST_F(ProjectorCalibrationOutputTest, RequestsDuringAWorkerWaitForItsJoin)
{
    p->SetCalibrationOutputMode(9);
    p->UpdateFrame();
    ASSERT_TRUE(p->CalibrationOutput().WorkerRunning());
    // From a peer, in the middle of the generation: neither drops the thread nor reads the list.
    p->ShowCalibrationPattern(2);
    p->SetCalibrationOutputMode(4);
    EXPECT_EQ(p->CalibrationOutput().DeferredRequests(), 2u);
    EXPECT_EQ(p->CalibrationMode(), 7);
    link->reports.clear();
    StepUntilWorkerJoined();
    // The worker's report, then request 4's; the pattern request was taken in between.
    EXPECT_EQ(link->reports.size(), 2u);
    EXPECT_EQ(p->CalibrationOutput().PatternIndex(), 2);
    EXPECT_EQ(p->CalibrationOutput().DeferredRequests(), 0u);
    EXPECT_EQ(p->CalibrationMode(), 6);
}

// A run asks for one thing at a time and waits for its report: a flood of requests while the
// patterns are made (a peer's, say) is held to a few, the rest dropped with one log line, and
// what was kept is carried out after the join.
TEST_F(ProjectorCalibrationOutputTest, RequestsDuringAWorkerAreHeldToAFewAndTheRestDroppedWithALogLine)
{
    CapturedLog log;
    p->SetCalibrationOutputMode(9);
    p->UpdateFrame();
    ASSERT_TRUE(p->CalibrationOutput().WorkerRunning());
    for (int i = 0; i < 10000; ++i) p->ShowCalibrationPattern(i % 3);
    EXPECT_LE(p->CalibrationOutput().DeferredRequests(), ProjectorCalibrationOutput::kMaxDeferredRequests);
    EXPECT_GE(p->CalibrationOutput().DeferredRequests(), 1u);
    const std::string text = log.Text();
    const std::string line = "requests wait for its pattern worker";
    size_t lines = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++lines;
    EXPECT_TRUE(log.Has("Projector", line)) << text;
    EXPECT_EQ(lines, 1u) << text;
    StepUntilWorkerJoined();
    EXPECT_EQ(p->CalibrationOutput().DeferredRequests(), 0u);
}

TEST_F(ProjectorCalibrationOutputTest, APatternPastTheListIsNeverConfirmedAndAFailedStartEndsTheRequest)
{
    CapturedLog log;
    MakeGrayCode();
    link->reports.clear();
    p->ShowCalibrationPattern(-5);
    EXPECT_EQ(p->CalibrationOutput().PatternIndex(), 0);
    EXPECT_EQ(p->CalibrationMode(), 8);

    // A pattern the list does not hold is never confirmed as shown: the run's cameras would
    // photograph the last picture, and the run would go on as if the pattern were there.
    ASSERT_TRUE(vxtest::StepUntil([&] { return p->CalibrationMode() == 6; }, [&] { p->UpdateFrame(); }));
    link->reports.clear();
    const int past = static_cast<int>(p->CalibrationOutput().Patterns().size());
    p->ShowCalibrationPattern(past);
    for (int frame = 0; frame < 4; ++frame) p->UpdateFrame();
    EXPECT_EQ(p->CalibrationOutput().PatternIndex(), 0) << "refused";
    EXPECT_EQ(link->reports.size(), 0u) << "a pattern past the list was reported as shown";
    EXPECT_TRUE(log.Has("Projector", "does not exist"));

    ProjectorCalibrationOutput::StartWorker() = [](std::function<void()>) -> std::shared_ptr<std::thread> {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    link->reports.clear();
    p->SetCalibrationOutputMode(9);
    p->UpdateFrame();
    EXPECT_FALSE(p->CalibrationOutput().WorkerRunning());
    EXPECT_EQ(p->CalibrationMode(), 6);
    EXPECT_EQ(link->reports.size(), 1u);
    EXPECT_TRUE(log.Has("Projector", "Could not start the pattern worker"));
}

TEST_F(ProjectorCalibrationOutputTest, DotAndMarkerPatternsComeFromTheCalibrationOrAreNotAvailable)
{
    p->Resolution.Set({48, 24});
    p->SetCalibrationOutputMode(10);
    p->UpdateFrame();
    StepUntilWorkerJoined();
    ASSERT_EQ(p->CalibrationOutput().Patterns().size(), 3u);
    EXPECT_EQ(p->CalibrationOutput().Patterns()[0].size(), cv::Size(48, 24)) << "dots are made at the resolution";

    CapturedLog log;
    SetProjectorCalibrationLink(nullptr);
    link = nullptr;
    // A list of the output's size would be kept: another size makes it empty first.
    p->Resolution.Set({40, 20});
    p->UpdateFrame();
    p->SetCalibrationOutputMode(11);
    p->UpdateFrame();
    StepUntilWorkerJoined();
    EXPECT_EQ(p->CalibrationMode(), 6);
    EXPECT_TRUE(log.Has("Projector", "Marker patterns not available"));
}

// A pattern maker that fails on the worker (out of memory for a huge picture) ends the request
// with a log line and no patterns, as one that has none to give; the program goes on.
TEST_F(ProjectorCalibrationOutputTest, AWorkerWhoseMakerFailsEndsTheRequestWithoutPatterns)
{
    class FailingLink : public RecordingCalibrationLink
    {
    public:
        bool MakeDotPatterns(glm::ivec2 size, int, std::vector<cv::Mat>& patterns) override
        {
            patterns.emplace_back(size.y, size.x, CV_8UC1, cv::Scalar(1));
            throw std::bad_alloc();
        }
    };
    auto failing = std::make_unique<FailingLink>();
    link = failing.get();
    SetProjectorCalibrationLink(std::move(failing));
    CapturedLog log;
    p->SetCalibrationOutputMode(10);
    p->UpdateFrame();
    StepUntilWorkerJoined();
    EXPECT_EQ(p->CalibrationMode(), 6);
    EXPECT_EQ(Reports(), 1u);
    EXPECT_TRUE(p->CalibrationOutput().Patterns().empty()) << "no half-made list is kept";
    EXPECT_TRUE(log.Has("Projector", "Dot patterns not available")) << log.Text();
}

TEST_F(ProjectorCalibrationOutputTest, NodesDoNotDrawOverAPatternAndTheEndReleasesTheOverride)
{
    p->SetCalibrationOutputMode(1);
    EXPECT_EQ(p->CalibrationMode(), 6);
    p->RenderViewport.SetSilently(false);
    p->RenderTextureToContent(objectstest::SolidTexture(8, 8, glm::vec4(1, 0, 0, 1)));
    cv::Mat picture = ReadPicture(*p);
    EXPECT_EQ(picture.at<cv::Vec4b>(16, 32), cv::Vec4b(0, 0, 0, 255)) << "still black";

    p->Color.SetSilently({1, 0, 0});
    p->Override.SetSilently(ContentOverride_EditColor);
    p->SetCalibrationOutputMode(3);
    EXPECT_EQ(p->CalibrationMode(), 0);
    p->UpdateFrame();
    picture = ReadPicture(*p);
    EXPECT_EQ(picture.at<cv::Vec4b>(16, 32)[0], 255) << "the override is drawn again";
}

TEST_F(ProjectorCalibrationOutputTest, GrayCodeResetsTheLastReprojectionError)
{
    p->PoseSetup->LastReprojectionError = 2.5f;
    p->SetCalibrationOutputMode(9);
    EXPECT_FLOAT_EQ(p->PoseSetup->LastReprojectionError, -1.0f);
    p->UpdateFrame();
    StepUntilWorkerJoined();
}

TEST_F(ProjectorCalibrationOutputTest, OkulDebugLogsEachConfirmedPattern)
{
    CapturedLog log;
    SetProjectorOkulDebug(true);
    p->SetCalibrationOutputMode(2);
    MakeGrayCode();
    p->ShowCalibrationPattern(0);
    p->UpdateFrame();
    p->UpdateFrame();
    SetProjectorOkulDebug(false);
    EXPECT_TRUE(log.Has("OkulDebug", std::string(p->Name.Text()) + " done = "));
}
