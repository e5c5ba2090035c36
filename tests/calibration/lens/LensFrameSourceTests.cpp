// The lens calibrator's frame sources and its live path: a Vimba camera served by a camera
// library of the test's own (frames handed over on a thread of their own, as the library's
// frame thread does), and an Okul camera device whose reader is given pictures; grabbed frames
// of a ChArUco board become samples, frames without it do not.
#include "calibration/cameras/CameraDeviceOwner.h"
#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/OkulLensData.h"
#include "calibration/cameras/OkulReader.h"
#include "calibration/cameras/PrimeDeviceOwner.h"
#include "calibration/lens/LensCalibrator.h"

#include "LensViews.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/LogCapture.h"
#include "core/util/SteadyClock.h"
#include "render/RenderTestKit.h"
#include "render/shaders/GlTexture.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <epoxy/gl.h>

#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// A camera library with one camera: acquisition keeps the queued buffers; Deliver fills the
// first one and hands it to the observer on a thread of its own.
class TestVimbaSystem : public vxvimba::VimbaSystem
{
public:
    bool Available() const override { return true; }
    int Startup() override
    {
        ++startups;
        return vxvimba::Vimba_Success;
    }
    void Shutdown() override { ++shutdowns; }
    int GetCameras(std::vector<vxvimba::CameraInfo>& out) override
    {
        out = {{"DEV_000F31", "Mako G-131B", "Mako", "F31"}};
        return vxvimba::Vimba_Success;
    }
    int OpenCamera(const std::string& id) override
    {
        if (refuseOpen || id != "DEV_000F31") return vxvimba::Vimba_NotFound;
        open = true;
        return vxvimba::Vimba_Success;
    }
    int CloseCamera(const std::string&) override
    {
        open = false;
        return vxvimba::Vimba_Success;
    }
    int StartContinuousImageAcquisition(const std::string& id, int bufferCount,
                                        const std::shared_ptr<vxvimba::IFrameObserver>& frameObserver) override
    {
        if (!open || id != "DEV_000F31" || refuseStart) return vxvimba::Vimba_DeviceNotOpen;
        std::lock_guard<std::mutex> lock(mutex);
        observer = frameObserver;
        queue.clear();
        for (int i = 0; i < bufferCount; ++i) queue.push_back(std::make_shared<vxvimba::Frame>());
        buffers = bufferCount;
        return vxvimba::Vimba_Success;
    }
    int StopContinuousImageAcquisition(const std::string&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        observer.reset();
        queue.clear();
        return vxvimba::Vimba_Success;
    }
    int QueueFrame(const std::string&, const vxvimba::FramePtr& frame) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(frame);
        ++requeued;
        return vxvimba::Vimba_Success;
    }
    // False when no buffer is queued (acquisition stopped or the last one not handed back).
    bool Deliver(int status, const cv::Mat& grey)
    {
        vxvimba::FramePtr frame;
        std::shared_ptr<vxvimba::IFrameObserver> to;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!observer || queue.empty()) return false;
            frame = queue.front();
            queue.pop_front();
            to = observer;
        }
        frame->receiveStatus = status;
        frame->width = static_cast<uint32_t>(grey.cols);
        frame->height = static_cast<uint32_t>(grey.rows);
        frame->buffer.assign(grey.datastart, grey.dataend);
        std::thread library([&] { to->FrameReceived(frame); });
        library.join();
        return true;
    }
    int Queued()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(queue.size());
    }

    std::mutex mutex;
    std::shared_ptr<vxvimba::IFrameObserver> observer;
    std::deque<vxvimba::FramePtr> queue;
    int buffers = 0, requeued = 0, startups = 0, shutdowns = 0;
    bool open = false, refuseOpen = false, refuseStart = false;
};

// A camera reader that streams when asked and keeps the pictures the test gives it.
class PictureReader : public OkulReader
{
public:
    bool StartStream() override
    {
        Streaming = true;
        return true;
    }
    bool StopStream() override
    {
        Streaming = false;
        return true;
    }
};

cv::Mat Grey(int width, int height, int seed)
{
    cv::Mat grey(height, width, CV_8UC1);
    cv::randu(grey, seed, 256);
    return grey;
}

class LensFrameSourceTest : public vxtest::GlTest
{
protected:
    void SetUp() override
    {
        vxtest::GlTest::SetUp();
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        auto owned = std::make_unique<TestVimbaSystem>();
        vimba = owned.get();
        vxvimba::SetVimbaSystem(std::move(owned));
    }
    void TearDown() override
    {
        vxvimba::SetVimbaSystem(nullptr);
        ReleaseAllObjects();
        vxtest::GlTest::TearDown();
    }
    TestVimbaSystem* vimba = nullptr;
    vxtest::LogCapture log;
};

TEST_F(LensFrameSourceTest, VimbaFramesArriveAsBgraInOneBufferAndIncompleteOnesAreOnlyRequeued)
{
    auto owner = std::make_shared<VimbaDeviceOwner>("DEV_000F31", "Mako G-131B");
    ASSERT_EQ(vimba->OpenCamera(owner->id), vxvimba::Vimba_Success);
    ASSERT_TRUE(owner->Start());
    EXPECT_EQ(vimba->buffers, 1);

    // Incomplete: no frame, no flag; the buffer goes back so that acquisition goes on.
    ASSERT_TRUE(vimba->Deliver(vxvimba::VimbaFrame_Incomplete, Grey(640, 480, 3)));
    EXPECT_FALSE(owner->newFrame);
    EXPECT_TRUE(owner->frame.empty());
    EXPECT_EQ(vimba->Queued(), 1);

    const cv::Mat first = Grey(640, 480, 5);
    ASSERT_TRUE(vimba->Deliver(vxvimba::VimbaFrame_Complete, first));
    {
        std::lock_guard<std::mutex> lock(owner->mutex);
        ASSERT_TRUE(owner->newFrame);
        ASSERT_EQ(owner->frame.type(), CV_8UC4);
        ASSERT_EQ(owner->frame.size(), cv::Size(640, 480));
        std::vector<cv::Mat> planes;
        cv::split(owner->frame, planes);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(cv::norm(planes[c], first, cv::NORM_INF), 0.0) << c;
        EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0);
        owner->newFrame = false;
    }
    EXPECT_EQ(vimba->Queued(), 1);
    // The next frame of the size lands in the same storage; another size gets new storage.
    const uint8_t* storage = owner->frameBuffer.data();
    ASSERT_TRUE(vimba->Deliver(vxvimba::VimbaFrame_Complete, Grey(640, 480, 9)));
    EXPECT_EQ(owner->frameBuffer.data(), storage);
    EXPECT_EQ(owner->frame.data, storage);
    ASSERT_TRUE(vimba->Deliver(vxvimba::VimbaFrame_Complete, Grey(320, 200, 1)));
    EXPECT_EQ(owner->frame.size(), cv::Size(320, 200));
    EXPECT_EQ(owner->frameBuffer.size(), 320u * 200u * 4u);

    EXPECT_TRUE(owner->Stop());
    EXPECT_FALSE(vimba->Deliver(vxvimba::VimbaFrame_Complete, Grey(640, 480, 2)));
}

TEST_F(LensFrameSourceTest, ACameraNodeLendsEachNewFrameOnceAndOnlyAfterTheLastWasTaken)
{
    auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    auto reader = std::make_shared<PictureReader>();
    node->SetReader(reader);
    auto source = MakePrimeDeviceOwner(node);
    ASSERT_TRUE(source);
    auto* owner = static_cast<PrimeDeviceOwner*>(source.get());
    EXPECT_EQ(owner->id, node->Name.Value());
    ASSERT_TRUE(owner->Start());
    EXPECT_TRUE(node->Running.Value());
    node->RefreshStatus();
    node->RefreshStatus();
    ASSERT_TRUE(node->IsStreaming());

    // No frame yet: nothing.
    LensFrameSignal()();
    EXPECT_FALSE(owner->newFrame);

    const cv::Mat grey = Grey(640, 480, 7);
    reader->StoreFrame(grey);
    node->RefreshStatus();
    LensFrameSignal()();
    ASSERT_TRUE(owner->newFrame);
    ASSERT_EQ(owner->frame.type(), CV_8UC4);
    std::vector<cv::Mat> planes;
    cv::split(owner->frame, planes);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(cv::norm(planes[c], grey, cv::NORM_INF), 0.0) << c;
    EXPECT_EQ(cv::countNonZero(planes[3] != 255), 0);

    // While the frame is not taken, later node frames are skipped, not queued.
    reader->StoreFrame(Grey(640, 480, 11));
    node->RefreshStatus();
    LensFrameSignal()();
    EXPECT_EQ(cv::norm(planes[0], grey, cv::NORM_INF), 0.0);
    std::vector<cv::Mat> still;
    cv::split(owner->frame, still);
    EXPECT_EQ(cv::norm(still[0], grey, cv::NORM_INF), 0.0);
    // Taken: the same node frame is not lent twice; a newer one is.
    owner->newFrame = false;
    const int counter = node->GetFrameCounter();
    owner->lastFrameCounter = counter;
    LensFrameSignal()();
    EXPECT_FALSE(owner->newFrame);
    reader->StoreFrame(Grey(640, 480, 13));
    node->RefreshStatus();
    LensFrameSignal()();
    EXPECT_TRUE(owner->newFrame);

    // Stopped: no more frames, the counter forgotten.
    EXPECT_TRUE(owner->Stop());
    EXPECT_EQ(owner->lastFrameCounter, -1);
    owner->newFrame = false;
    reader->StoreFrame(Grey(640, 480, 17));
    node->RefreshStatus();
    LensFrameSignal()();
    EXPECT_FALSE(owner->newFrame);
}

TEST_F(LensFrameSourceTest, ANodeSwitchedLessThanASecondAgoCannotStartAStream)
{
    auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    node->SetReader(std::make_shared<PictureReader>());
    node->LastRunningChange = SteadyClock::Real().NowNs();
    auto source = MakePrimeDeviceOwner(node);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->Start());
    EXPECT_FALSE(node->Running.Value());
    EXPECT_FALSE(MakePrimeDeviceOwner(nullptr));
}

// The live path through the Vimba camera: "ScanStreams()" lists it, "Start stream" opens and
// starts it, a shown frame is uploaded and taken, "Grab current frame" makes a sample of a frame
// that shows the pattern (a ChArUco board, a circles grid) and none of one that does not; "Stop
// stream" closes the camera and shuts the library down.
TEST_F(LensFrameSourceTest, GrabbedCameraFramesOfThePatternBecomeSamples)
{
    const lenstest::LensCamera camera = lenstest::DefaultCamera();
    for (bool charuco : {true, false})
    {
        SCOPED_TRACE(charuco ? "ChArUco" : "circles");
        double metresPerPixel = 0.0;
        const cv::Mat target =
            charuco ? lenstest::CharucoTarget(metresPerPixel) : lenstest::CirclesTarget(4, 11, 0.02, 0.015, metresPerPixel);
        const lenstest::TargetViews views(target, metresPerPixel, camera);
        cv::Vec3d rvec, tvec;
        lenstest::TargetViews::Pose(2, charuco ? 0.42 : 0.62, rvec, tvec, charuco ? 1.0 : 0.45);
        const cv::Mat view = views.View(rvec, tvec);

        LensCalibrator calibrator;
        calibrator.SetCharuco(charuco);
        calibrator.ScanCameras();
        ASSERT_EQ(calibrator.vimbaCameras.size(), 1u);
        EXPECT_EQ(calibrator.vimbaCameras[0].name, "Mako G-131B");
        calibrator.chosenVimba = &calibrator.vimbaCameras[0];
        calibrator.StartStream();
        ASSERT_EQ(calibrator.streamState, 1);
        EXPECT_TRUE(vimba->open);

        ASSERT_TRUE(vimba->Deliver(vxvimba::VimbaFrame_Complete, view));
        calibrator.Update();
        ASSERT_TRUE(calibrator.preview);
        EXPECT_EQ(calibrator.preview->GetWidth(), 1280);
        EXPECT_FALSE(calibrator.source->newFrame);

        calibrator.stage = LensStage_Preparing;  // "Begin"
        calibrator.Update();
        EXPECT_EQ(calibrator.stage, LensStage_Grabbing);
        struct Grab
        {
            cv::Mat frame;
            bool found;
        };
        const Grab grabs[] = {{view, true}, {cv::Mat(960, 1280, CV_8UC1, cv::Scalar(128)), false}, {view, true}};
        int expected = 0;
        for (const Grab& g : grabs)
        {
            calibrator.stage = LensStage_Processing;  // "Grab current frame"
            ASSERT_TRUE(vimba->Deliver(vxvimba::VimbaFrame_Complete, g.frame));
            calibrator.Update();
            EXPECT_EQ(calibrator.stage, LensStage_Grabbing);
            EXPECT_EQ(calibrator.lastResult, g.found);
            EXPECT_FLOAT_EQ(calibrator.flash, 1.0f);
            expected += g.found ? 1 : 0;
            EXPECT_EQ(calibrator.SampleCount(), expected);
            // The grabbed frame stays new and is shown by the next step.
            EXPECT_TRUE(calibrator.source->newFrame);
            calibrator.Update();
            EXPECT_FALSE(calibrator.source->newFrame);
        }
        if (charuco)
        {
            ASSERT_EQ(calibrator.charucoSamples.size(), 2u);
            EXPECT_EQ(calibrator.charucoSamples[0].image.type(), CV_8UC3);
            EXPECT_GE(calibrator.charucoSamples[0].corners.size(), 10u);
        }
        else
        {
            ASSERT_EQ(calibrator.circleSamples.size(), 2u);
            EXPECT_EQ(calibrator.circleSamples[0].image.type(), CV_8UC3);
            EXPECT_EQ(calibrator.circleSamples[0].centres.size(), 44u);
        }

        const int shutdowns = vimba->shutdowns;
        calibrator.StopStream();
        EXPECT_EQ(calibrator.streamState, 0);
        EXPECT_FALSE(calibrator.source);
        EXPECT_FALSE(vimba->open);
        EXPECT_EQ(vimba->shutdowns, shutdowns + 1);
    }
}

// What the preview texture holds, as BGRA rows from the top.
cv::Mat PreviewPixels(const GlTexture& texture)
{
    cv::Mat pixels(texture.GetHeight(), texture.GetWidth(), CV_8UC4);
    glBindTexture(GL_TEXTURE_2D, texture.GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data);
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

// "Apply" with a results file shows the live frames undistorted through it, at any frame size,
// and switched off shows them as taken.
TEST_F(LensFrameSourceTest, AppliedResultsUndistortTheLiveFrames)
{
    const vxtest::TempFolder folder;
    const cv::Matx33d K(900, 0, 640, 0, 900, 480, 0, 0, 1);
    const cv::Matx<double, 1, 5> D(-0.3, 0.1, 0, 0, 0);
    const fs::path xml = folder / "calibration_results.xml";
    {
        cv::FileStorage storage(xml.string(), cv::FileStorage::WRITE);
        storage << "reprojectionError" << 0.2 << "width" << 1280 << "height" << 960;
        storage << "camera_matrix" << cv::Mat(K) << "distortion_coefficients" << cv::Mat(D);
    }
    LensCalibrator calibrator;
    calibrator.ScanCameras();
    ASSERT_EQ(calibrator.vimbaCameras.size(), 1u);
    calibrator.chosenVimba = &calibrator.vimbaCameras[0];
    calibrator.StartStream();
    ASSERT_EQ(calibrator.streamState, 1);
    calibrator.xmlPath = xml.string();
    calibrator.apply = true;
    ASSERT_TRUE(calibrator.ReadResults());

    for (const cv::Size size : {cv::Size(1280, 960), cv::Size(640, 480), cv::Size(1280, 960)})
    {
        SCOPED_TRACE(size);
        const cv::Mat grey = Grey(size.width, size.height, 7);
        ASSERT_TRUE(vimba->Deliver(vxvimba::VimbaFrame_Complete, grey));
        calibrator.Update();
        ASSERT_TRUE(calibrator.preview);
        const cv::Mat shown = PreviewPixels(*calibrator.preview);
        ASSERT_EQ(shown.size(), size);
        cv::Mat map1, map2, expected;
        cv::initUndistortRectifyMap(K, D, cv::Mat(), K, size, CV_16SC2, map1, map2);
        cv::remap(grey, expected, map1, map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
        cv::Mat plane;
        cv::extractChannel(shown, plane, 0);
        EXPECT_EQ(cv::countNonZero(plane != expected), 0) << "the frame undistorted through the file";
        EXPECT_GT(cv::countNonZero(plane != grey), size.area() / 2) << "and not as taken";
    }

    calibrator.apply = false;
    ASSERT_TRUE(calibrator.ReadResults());
    const cv::Mat grey = Grey(1280, 960, 8);
    ASSERT_TRUE(vimba->Deliver(vxvimba::VimbaFrame_Complete, grey));
    calibrator.Update();
    cv::Mat plane;
    cv::extractChannel(PreviewPixels(*calibrator.preview), plane, 0);
    EXPECT_EQ(cv::countNonZero(plane != grey), 0) << "switched off, the frame as taken";
    calibrator.StopStream();
}

// A camera stream left running while the input is switched to a folder: "Begin" processes the
// folder's views and exports, since no grab of the stream can add to a folder's samples.
TEST_F(LensFrameSourceTest, AFolderRunWhileACameraStreamsIsProcessedAndExported)
{
    const vxtest::TempFolder folder;
    const fs::path input = folder / "views";
    fs::create_directories(input);
    const lenstest::LensCamera camera = lenstest::DefaultCamera();
    double metresPerPixel = 0.0;
    const cv::Mat target = lenstest::CharucoTarget(metresPerPixel);
    const lenstest::TargetViews views(target, metresPerPixel, camera);
    for (int i = 0; i < 4; ++i)
    {
        cv::Vec3d rvec, tvec;
        lenstest::TargetViews::Pose(i, 0.42, rvec, tvec);
        ASSERT_TRUE(cv::imwrite((input / ("view" + std::to_string(i) + ".png")).string(), views.View(rvec, tvec)));
    }

    LensCalibrator calibrator;
    calibrator.workingFolder = (folder / "runs").string();
    calibrator.minSamples = 4;
    calibrator.ScanCameras();
    ASSERT_EQ(calibrator.vimbaCameras.size(), 1u);
    calibrator.chosenVimba = &calibrator.vimbaCameras[0];
    calibrator.StartStream();
    ASSERT_EQ(calibrator.streamState, 1);

    // "From folder", with the stream still on.
    calibrator.fromStream = false;
    calibrator.inputFolder = input.string();
    calibrator.ClearSamples();
    calibrator.LoadFolderImages(calibrator.inputFolder);
    ASSERT_EQ(calibrator.SampleCount(), 4);
    calibrator.stage = LensStage_Preparing;  // "Begin"
    for (int step = 0; step < 8 && calibrator.stage != LensStage_Idle; ++step) calibrator.Update();
    EXPECT_EQ(calibrator.stage, LensStage_Idle);
    EXPECT_GE(calibrator.charucoSamples[0].corners.size(), 10u);
    EXPECT_TRUE(log.Contains("Result exported!")) << log.Text();
    EXPECT_TRUE(fs::is_regular_file(calibrator.lastExport));
    EXPECT_EQ(calibrator.streamState, 1);
    calibrator.StopStream();
}

// Camera device nodes that use the library keep it started: the calibrator neither starts it
// again under them nor shuts it down when its stream stops.
TEST_F(LensFrameSourceTest, StoppingAStreamLeavesTheLibraryToTheCameraNodesThatUseIt)
{
    for (int liveNodes : {0, 1})
    {
        SCOPED_TRACE(liveNodes);
        OkulCameraLibrary::Get().LiveCameraNodes = liveNodes;
        OkulCameraLibrary::Get().LibrariesStarted = liveNodes > 0;
        const int startups = vimba->startups;
        LensCalibrator calibrator;
        calibrator.ScanCameras();
        ASSERT_EQ(calibrator.vimbaCameras.size(), 1u);
        calibrator.chosenVimba = &calibrator.vimbaCameras[0];
        calibrator.StartStream();
        ASSERT_EQ(calibrator.streamState, 1);
        const int shutdowns = vimba->shutdowns;
        calibrator.StopStream();
        EXPECT_FALSE(vimba->open);
        EXPECT_EQ(vimba->shutdowns, shutdowns + (liveNodes == 0 ? 1 : 0));
        // Started by the nodes: not started again.
        if (liveNodes > 0) { EXPECT_EQ(vimba->startups, startups); }
    }
    OkulCameraLibrary::Get().LiveCameraNodes = 0;
    OkulCameraLibrary::Get().LibrariesStarted = false;
}

TEST_F(LensFrameSourceTest, ACameraThatCannotBeOpenedOrStartedLeavesTheStreamStopped)
{
    struct Case
    {
        const char* what;
        bool refuseOpen, refuseStart;
        const char* logged;
    };
    for (const Case& c : {Case{"open refused", true, false, "Could not open camera DEV_000F31"},
                          Case{"start refused", false, true, "Could not start camera DEV_000F31"}})
    {
        SCOPED_TRACE(c.what);
        log.Reset();
        vimba->refuseOpen = c.refuseOpen;
        vimba->refuseStart = c.refuseStart;
        LensCalibrator calibrator;
        calibrator.ScanCameras();
        ASSERT_EQ(calibrator.vimbaCameras.size(), 1u);
        calibrator.chosenVimba = &calibrator.vimbaCameras[0];
        calibrator.StartStream();
        EXPECT_EQ(calibrator.streamState, 0);
        EXPECT_FALSE(calibrator.source);
        EXPECT_FALSE(vimba->open);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
    // Without the library on the machine nothing is listed and nothing starts.
    vxvimba::SetVimbaSystem(nullptr);
    vimba = nullptr;
    LensCalibrator calibrator;
    calibrator.ScanCameras();
    EXPECT_TRUE(calibrator.vimbaCameras.empty());
    calibrator.StartStream();
    EXPECT_EQ(calibrator.streamState, 0);
}

// A camera node removed from the project while it streams: the stream ends and the node is
// forgotten before its frames would be read.
TEST_F(LensFrameSourceTest, ARemovedCameraNodeEndsItsStream)
{
    LensCalibrator calibrator;
    auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    node->SetReader(std::make_shared<PictureReader>());
    calibrator.primeNodes = {node};
    calibrator.chosenPrime = node;
    calibrator.StartStream();
    ASSERT_EQ(calibrator.streamState, 1);
    // The project holds no such node (no device controller lists it).
    calibrator.Update();
    EXPECT_EQ(calibrator.streamState, 0);
    EXPECT_EQ(calibrator.chosenPrime, nullptr);
    EXPECT_TRUE(calibrator.primeNodes.empty());
}

// The device choice may change while a node streams (the combo stays live): the stream still
// belongs to the node it was started on, and ends when that node leaves the project.
TEST_F(LensFrameSourceTest, AStreamEndsWithItsNodeAfterTheChoiceChanged)
{
    LensCalibrator calibrator;
    auto* node = CreateObjectWithNewId<OkulCameraDeviceNode>(glm::vec2(0.0f));
    node->SetReader(std::make_shared<PictureReader>());
    calibrator.primeNodes = {node};
    calibrator.chosenPrime = node;
    calibrator.StartStream();
    ASSERT_EQ(calibrator.streamState, 1);
    calibrator.chosenPrime = nullptr;  // "None" chosen in the combo
    // The project holds no such node (no device controller lists it): the streamed one must
    // not be read after this step.
    calibrator.Update();
    EXPECT_EQ(calibrator.streamState, 0);
    EXPECT_FALSE(calibrator.source);
    EXPECT_TRUE(calibrator.primeNodes.empty());
}
}  // namespace
