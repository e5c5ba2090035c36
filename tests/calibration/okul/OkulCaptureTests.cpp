// Image captures run as the program runs them: "Grab images" sets the request, the frame step
// starts the session and the capture thread, the real projector shows every Gray-code pattern
// through its calibration output, the camera of the tests photographs the projector's picture,
// and the pictures land in the stage folder as PNG files. A camera that never answers and an
// abort fail the capture.
#include "calibration/okul/OkulTestKit.h"

#include "calibration/okul/OkulCapture.h"
#include "calibration/okul/OkulDetachedStep.h"
#include "calibration/okul/OkulRegistration.h"
#include "calibration/okul/OkulWorker.h"
#include "calibration/okul/OkulWorkerBinding.h"
#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "support/StandInMachineEntry.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include "support/StepUntil.h"
#include "support/TestFolders.h"

using namespace okultest;
namespace fs = std::filesystem;

namespace
{
std::string ImageName(uint32_t camera, uint32_t projector, int index)
{
    char name[64];
    std::snprintf(name, sizeof name, "C%u_P%u_IMG%03d.png", camera, projector, index);
    return name;
}

}  // namespace

TEST(OkulPatterns, CountIsTwiceTheBitsOfBothSidesAndTwo)
{
    EXPECT_EQ(GrayCodePatternCount(1920, 1080), 46);
    EXPECT_EQ(GrayCodePatternCount(1024, 768), 42);
    std::vector<cv::Mat> patterns;
    ASSERT_TRUE(MakeGrayCodePatternList(64, 32, patterns));
    ASSERT_EQ(static_cast<int>(patterns.size()), GrayCodePatternCount(64, 32));
    EXPECT_EQ(cv::countNonZero(patterns[patterns.size() - 2]), 64 * 32) << "white before black";
    EXPECT_EQ(cv::countNonZero(patterns.back()), 0);
    EXPECT_FALSE(MakeGrayCodePatternList(0, 32, patterns));
}

TEST_F(OkulTest, GrabImagesShowsEveryPatternAndWritesWhatTheCameraSaw)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    TestOkulCamera* c = AddCamera("C1", p);
    okul->GrabState = OkulGrab_Requested;
    ASSERT_TRUE(FramesUntilGrabIdle()) << okul->LogText();
    const std::string log = okul->LogText();
    EXPECT_NE(log.find("Images grabbed!"), std::string::npos) << log;
    EXPECT_NE(log.find("Images grabbed."), std::string::npos);
    EXPECT_EQ(log.find("Timeout"), std::string::npos) << log;

    std::vector<cv::Mat> patterns;
    ASSERT_TRUE(MakeGrayCodePatternList(64, 32, patterns));
    const fs::path images = okul->WorkingFolder() / "Stage1_CameraImages";
    EXPECT_EQ(vxtest::CountEntriesIn(images), static_cast<int>(patterns.size()));
    EXPECT_EQ(c->framesTaken, static_cast<int>(patterns.size()));
    for (size_t i = 0; i < patterns.size(); ++i)
    {
        SCOPED_TRACE(i);
        const cv::Mat read = cv::imread((images / ImageName(c->VXId(), p->VXId(), static_cast<int>(i))).string(),
                                        cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(read.empty());
        ASSERT_EQ(read.size(), patterns[i].size());
        EXPECT_EQ(cv::countNonZero(read != patterns[i]), 0) << "camera image i holds pattern i";
    }
    for (const char* folder : {"Stage0_Patterns", "Stage2_Viewport", "Stage3_ProjectorImages"})
    {
        EXPECT_TRUE(fs::is_directory(okul->WorkingFolder() / folder)) << folder;
        EXPECT_EQ(vxtest::CountEntriesIn(okul->WorkingFolder() / folder), 0) << "nothing outside remote-support mode";
    }
    EXPECT_EQ(OkulSession(), nullptr);
    EXPECT_EQ(okul->GrabThread, nullptr);
    EXPECT_EQ(p->CalibrationMode(), 0) << "calibration output off again";
    EXPECT_EQ(c->capture.load(), OkulCamera_Idle);

    // A second grab finds the folder full and asks first; "No" ends it untouched.
    okul->GrabState = OkulGrab_Requested;
    Frame();
    EXPECT_EQ(okul->GrabState.load(), OkulGrab_AskClear);
    okul->GrabState = OkulGrab_CleanUp;
    Frame();
    EXPECT_EQ(okul->GrabState.load(), OkulGrab_Idle);
    EXPECT_EQ(vxtest::CountEntriesIn(images), static_cast<int>(patterns.size()));
}

// A camera that answers a request without a picture (a dropped frame) leaves that pattern's
// image out: nothing is written for it, the images after it keep their pattern numbers, and
// the capture is still a grabbed one.
TEST_F(OkulTest, ADroppedCameraFrameLeavesItsImageOutAndTheOthersKeepTheirNumbers)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    TestOkulCamera* c = AddCamera("C1", p);
    c->blankFrames = {2, 3};
    okul->GrabState = OkulGrab_Requested;
    ASSERT_TRUE(FramesUntilGrabIdle()) << okul->LogText();
    const std::string log = okul->LogText();
    EXPECT_NE(log.find("Images grabbed!"), std::string::npos) << log;

    std::vector<cv::Mat> patterns;
    ASSERT_TRUE(MakeGrayCodePatternList(64, 32, patterns));
    const fs::path images = okul->WorkingFolder() / "Stage1_CameraImages";
    EXPECT_EQ(vxtest::CountEntriesIn(images), static_cast<int>(patterns.size()) - 2);
    for (size_t i = 0; i < patterns.size(); ++i)
    {
        SCOPED_TRACE(i);
        const fs::path file = images / ImageName(c->VXId(), p->VXId(), static_cast<int>(i));
        if (i == 2 || i == 3)
        {
            EXPECT_FALSE(fs::exists(file)) << "no file for a frame the camera dropped";
            continue;
        }
        const cv::Mat read = cv::imread(file.string(), cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(cv::countNonZero(read != patterns[i]), 0) << "camera image i holds pattern i";
    }
}

TEST_F(OkulTest, ACameraThatNeverAnswersFailsTheCapture)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    TestOkulCamera* c = AddCamera("C1", p);
    c->answers = false;
    // Long enough for the projector to answer on a busy machine: only the camera may time out.
    okul->waitLimitMs = 3000;
    okul->GrabState = OkulGrab_Requested;
    ASSERT_TRUE(FramesUntilGrabIdle()) << okul->LogText();
    const std::string log = okul->LogText();
    EXPECT_NE(log.find("Timeout reached (Camera frame)."), std::string::npos) << log;
    // The projector's blanking that follows ends at once on the aborted run: not a time-out.
    EXPECT_EQ(log.find("Timeout reached (Projector disable)."), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to grab images."), std::string::npos) << log;
    EXPECT_EQ(log.find("Images grabbed"), std::string::npos) << "a time-out is never reported as grabbed";
    EXPECT_EQ(OkulSession(), nullptr);
    EXPECT_EQ(p->CalibrationMode(), 0);
}

TEST_F(OkulTest, AbortDuringThePatternsEndsTheLoopKeepsWhatWasTakenAndFails)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    TestOkulCamera* c = AddCamera("C1", p);
    okul->GrabState = OkulGrab_Requested;
    bool pressed = false;
    vxtest::StepUntil([&] { return okul->GrabState.load() == OkulGrab_Idle; },
                      [&] {
                          Frame();
                          // The Abort button is pressed once three patterns are taken.
                          if (!pressed && okul->ProjectorStage.load() == 4 && okul->ProgressCurrent.load() >= 3)
                          {
                              okul->UserAbort = true;
                              pressed = true;
                          }
                      });
    ASSERT_TRUE(pressed);
    ASSERT_EQ(okul->GrabState.load(), OkulGrab_Idle);
    const std::string log = okul->LogText();
    // The projector's blanking wait ends at once on the abort, which the log names: no device
    // timed out.
    EXPECT_NE(log.find("Aborted by user (Projector disable)."), std::string::npos) << log;
    EXPECT_EQ(log.find("Timeout reached"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to grab images."), std::string::npos) << log;
    EXPECT_EQ(log.find("Images grabbed"), std::string::npos) << log;
    const int written = vxtest::CountEntriesIn(okul->WorkingFolder() / "Stage1_CameraImages");
    EXPECT_GE(written, 3) << "the pictures taken before the abort are exported";
    EXPECT_LT(written, GrayCodePatternCount(64, 32));
    EXPECT_TRUE(fs::exists(okul->WorkingFolder() / "Stage1_CameraImages" / ImageName(c->VXId(), p->VXId(), 0)));
}

TEST_F(OkulTest, StageFoldersAreMadeAndClearedButCameraImagesStay)
{
    const fs::path root = okul->WorkingFolder();
    ASSERT_TRUE(okul->PrepareStageFolders(root));
    std::ofstream(root / "Stage1_CameraImages" / "C1_P2_IMG000.png") << "x";
    std::ofstream(root / "Stage2_Viewport" / "Mask_C1_P2.png") << "x";
    ASSERT_TRUE(okul->PrepareStageFolders(root));
    EXPECT_TRUE(fs::exists(root / "Stage1_CameraImages" / "C1_P2_IMG000.png"));
    EXPECT_FALSE(fs::exists(root / "Stage2_Viewport" / "Mask_C1_P2.png"));
    // A file where a folder belongs aborts the run.
    fs::remove_all(root / "Stage3_ProjectorImages");
    std::ofstream(root / "Stage3_ProjectorImages") << "x";
    EXPECT_FALSE(okul->PrepareStageFolders(root));
    EXPECT_TRUE(okul->AppAbort.load());
    EXPECT_NE(okul->LogText().find("Stage3_ProjectorImages\" directory. Aborting..."), std::string::npos);
}

// "Calibrate" with the worker of the program: the missing pictures are captured through the
// session first, decoded, and the pairs file written; the run ends with its session released.
TEST_F(OkulTest, ACalibrationCapturesWhatIsMissingDecodesItAndReleasesTheSession)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    TestOkulCamera* c = AddCamera("C1", p);
    BindOkulWorker(*okul);
    okul->RegenerateAutoPoints(8);
    ASSERT_FALSE(c->automated.empty());
    const size_t candidates = c->automated.size();
    ASSERT_TRUE(okul->StartCalibrationWorker(true));
    // What the worker reads of the stage was taken when it started: an edit on the main thread
    // meanwhile does not reach it.
    c->automated.clear();
    vxtest::StepUntil([&] { return okul->CalibrationStage.load() == 0; }, [&] { Frame(); });
    ASSERT_EQ(okul->CalibrationStage.load(), 0) << okul->LogText();
    const std::string log = okul->LogText();
    EXPECT_EQ(log.find("Timeout"), std::string::npos) << log;
    EXPECT_GE(c->framesTaken, GrayCodePatternCount(64, 32)) << log;
    ASSERT_TRUE(fs::exists(PairsFilePath(okul->WorkingFolder()))) << log;
    EXPECT_NE(log.find("Thresholding " + std::to_string(candidates) + " possible points"), std::string::npos) << log;
    EXPECT_EQ(OkulSession(), nullptr);
    EXPECT_EQ(okul->WorkerThread, nullptr);
    EXPECT_EQ(p->CalibrationMode(), 0);
}

// A projector shown by another machine is asked through the cluster; a machine that never
// answers ends the capture at its first wait, reported as failed.
TEST_F(OkulTest, AProjectorElsewhereThatNeverAnswersFailsTheCapture)
{
    StandInMachineEntry local;
    MachineEntryList().push_back(&local);
    VProjector* p = AddMappedProjector("Far", {64, 32});
    p->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    p->WorkOn.SetSilently({"10.0.0.9"});
    AddCamera("C1", p);
    std::vector<std::string> sent;
    GetOkulClusterLinks().sendToMachine = [&sent](const MachineEntry&, const std::string& payload) {
        sent.push_back(payload);
        return true;
    };
    okul->waitLimitMs = 50;
    okul->GrabState = OkulGrab_Requested;
    const bool idle = FramesUntilGrabIdle();
    MachineEntryList().clear();
    GetOkulClusterLinks() = OkulClusterLinks{};
    ASSERT_TRUE(idle) << okul->LogText();
    const std::string log = okul->LogText();
    EXPECT_NE(log.find("Timeout reached (Initialize)."), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to grab images."), std::string::npos) << log;
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), BuildOkulRequest(p->VXId(), 2, -1) + "|") << "the start request";
    EXPECT_EQ(sent.back(), BuildOkulRequest(p->VXId(), 3, -1) + "|") << "and the stop at the end";
    EXPECT_EQ(p->CalibrationMode(), 0) << "this machine never drove it";
}

// The capture's pictures go to disk one at a time; one of them is held while it is written (a
// camera image, or in remote-support mode a pattern). File > New, through the project reset's
// steps as the Okul registration plugs them in, comes back while that picture is still held and
// nothing after it is stored; the Abort button ends the capture but keeps every picture taken.
TEST_F(OkulTest, AStopDuringTheCapturesExportComesBackAtOnceAndFileNewStoresNothingMore)
{
    Registrar registrar;
    RegisterOkulController(registrar);
    std::vector<Registrar::ResetEntry> resets = registrar.Resets();
    std::stable_sort(resets.begin(), resets.end(), [](const auto& x, const auto& y) { return x.step < y.step; });
    struct RemoteSupport
    {
        ~RemoteSupport() { SetRemoteSupportMode(false); }
    } remoteSupport;

    VProjector* p = AddMappedProjector("P1", {64, 32});
    TestOkulCamera* c = AddCamera("C1", p);
    const int count = GrayCodePatternCount(64, 32);
    const fs::path patterns = okul->WorkingFolder() / "Stage0_Patterns";
    const fs::path images = okul->WorkingFolder() / "Stage1_CameraImages";
    const auto patternName = [](int i) {
        char name[64];
        std::snprintf(name, sizeof name, "PATTERN_64x32_%03d.png", i);
        return std::string(name);
    };
    enum Held
    {
        CameraImage,
        Pattern,
    };
    const struct
    {
        const char* name;
        Held held;
        bool fileNew;  // else the Abort button
    } cases[] = {
        {"File > New while a camera image is written", CameraImage, true},
        {"Abort while a camera image is written", CameraImage, false},
        {"File > New while a pattern is written", Pattern, true},
    };
    constexpr int kHeldImage = 2, kHeldPattern = 10;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        std::error_code error;
        fs::remove_all(patterns, error);
        fs::remove_all(images, error);
        fs::create_directories(images);
        okul->ProjectorStage = 0;
        SetRemoteSupportMode(k.held == Pattern);
        std::unique_ptr<HeldPicture> held;
        // The camera images stay between runs. The patterns folder is made anew once the capture
        // begins, so its pipe is laid as soon as a frame has seen the folder there: the run then
        // still waits for the projector to confirm the Gray codes it asks for after making the
        // folder, which takes the frame that hands the request over and one more, while the
        // patterns themselves may all be written within a single frame.
        if (k.held == CameraImage) held = std::make_unique<HeldPicture>(images / ImageName(c->VXId(), p->VXId(), kHeldImage));
        okul->GrabState = OkulGrab_Requested;
        ASSERT_TRUE(vxtest::StepUntil([&] { return (held && held->Held()) || okul->GrabState.load() == OkulGrab_Idle; },
                                      [&] {
                                          Frame();
                                          // The popup's "Yes": old pictures may go.
                                          if (okul->GrabState.load() == OkulGrab_AskClear) okul->GrabState = OkulGrab_Start;
                                          if (!held && k.held == Pattern && fs::is_directory(patterns))
                                              held = std::make_unique<HeldPicture>(patterns / patternName(kHeldPattern));
                                      }));
        ASSERT_TRUE(held && held->Ready());
        ASSERT_TRUE(held->Held()) << "the capture ended before the picture was written\n" << okul->LogText();

        if (k.fileNew)
        {
            for (const Registrar::ResetEntry& step : resets) step.work();
            EXPECT_FALSE(held->HoldEnded()) << "File > New waited for the picture in flight";
            EXPECT_FALSE(okul->GrabRunning.load()) << "the capture thread was still running";
            held->ReleaseAndWait();
        }
        else
        {
            okul->UserAbort = true;
            held->Release();
        }
        ASSERT_TRUE(FramesUntilGrabIdle()) << okul->LogText();
        held->ReleaseAndWait();
        held.reset();
        const std::string log = okul->LogText();
        EXPECT_NE(log.find("Failed to grab images."), std::string::npos) << log;
        EXPECT_EQ(log.find("Timeout reached"), std::string::npos) << log;
        int storedAfter = 0, imagesStored = 0;
        for (int i = 0; i < count; ++i)
            if (fs::exists(images / ImageName(c->VXId(), p->VXId(), i)))
            {
                ++imagesStored;
                if (k.held == CameraImage && i > kHeldImage) ++storedAfter;
            }
        if (k.held == Pattern)
            for (int i = kHeldPattern + 1; i < count; ++i) storedAfter += fs::exists(patterns / patternName(i)) ? 1 : 0;
        if (k.fileNew)
        {
            EXPECT_EQ(storedAfter, 0) << "pictures were stored after File > New\n" << log;
            if (k.held == Pattern) EXPECT_EQ(imagesStored, 0) << log;
            else EXPECT_EQ(imagesStored, kHeldImage) << "the pictures stored before it stay";
        }
        else
            EXPECT_EQ(storedAfter, count - kHeldImage - 1) << "an Abort keeps every picture taken\n" << log;
        EXPECT_TRUE(vxtest::StepUntil([] { return OkulDetachedStepsRunning() == 0; },
                                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }));
    }
}

// In remote-support mode the patterns of each projector go to "Stage0_Patterns" under their
// resolution and index; they are made again only when a group's projector differs in size from
// the group's before it, and every pair's pictures stay side by side.
TEST_F(OkulTest, RemoteSupportExportsThePatternsOfEachResolutionMadeOncePerChange)
{
    SetRemoteSupportMode(true);
    VProjector* first = AddMappedProjector("P1", {64, 32});
    VProjector* second = AddMappedProjector("P2", {64, 32});
    VProjector* third = AddMappedProjector("P3", {32, 16});
    TestOkulCamera* c = AddCamera("C1", first);
    okul->GrabState = OkulGrab_Requested;
    const bool idle = FramesUntilGrabIdle();
    SetRemoteSupportMode(false);
    ASSERT_TRUE(idle) << okul->LogText();
    const std::string log = okul->LogText();
    EXPECT_NE(log.find("Images grabbed!"), std::string::npos) << log;
    auto count = [&](const std::string& text) {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Generating graycodes (64x32 px)."), 1) << log;
    EXPECT_EQ(count("Generating graycodes (32x16 px)."), 1) << log;
    EXPECT_EQ(count("Patterns exported."), 3) << log;

    const fs::path patterns = okul->WorkingFolder() / "Stage0_Patterns";
    const int wide = GrayCodePatternCount(64, 32), small = GrayCodePatternCount(32, 16);
    EXPECT_EQ(vxtest::CountEntriesIn(patterns), wide + small);
    std::vector<cv::Mat> made;
    ASSERT_TRUE(MakeGrayCodePatternList(32, 16, made));
    for (int i = 0; i < small; ++i)
    {
        SCOPED_TRACE(i);
        char name[64];
        std::snprintf(name, sizeof name, "PATTERN_32x16_%03d.png", i);
        const cv::Mat read = cv::imread((patterns / name).string(), cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(cv::countNonZero(read != made[static_cast<size_t>(i)]), 0);
    }
    EXPECT_TRUE(fs::exists(patterns / "PATTERN_64x32_000.png"));
    const fs::path images = okul->WorkingFolder() / "Stage1_CameraImages";
    EXPECT_EQ(vxtest::CountEntriesIn(images), 2 * wide + small);
    for (VProjector* p : {first, second, third})
        EXPECT_TRUE(fs::exists(images / ImageName(c->VXId(), p->VXId(), 0))) << p->Name.Text();
}
