// The Prime discovery and reader over the test camera library: discoveries keep the cameras
// they find again, drop and stop the ones gone, and touch readers only when the main thread
// collects them; a streaming reader hands over frames and, in object mode, the filtered
// markers; the settings reach the camera on the capture thread; the identify blink ends dark.
#include "calibration/cameras/prime/PrimeReader.h"

#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/prime/PrimeCamerasRegistration.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "core/util/LogCapture.h"
#include "devices/DeviceSourceList.h"
#include "platform/sdk/primecamera/PrimeCameraTestSdk.h"
#include "support/StepUntil.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <memory>

namespace
{
class PrimeReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = std::make_shared<vxprime::TestCameraManager>();
        first = manager->Add(12345, "Prime 13 #12345", 160, 128);
        second = manager->Add(23456, "Prime 41", 160, 128);
        vxprime::SetCameraManager(manager);
    }
    void TearDown() override
    {
        PrimeCameraSystem::Get().Shutdown();
        vxprime::SetCameraManager(nullptr);
    }
    // One discovery, run to its end and collected as the main thread's frame step does.
    void Discover()
    {
        sources.clear();
        ASSERT_TRUE(PrimeCameraSystem::Get().StartDiscovery(&sources));
        ASSERT_TRUE(vxtest::StepUntil([] { return !PrimeCameraSystem::Get().DiscoveryHeld(); },
                                      [] { PrimeCameraSystem::Get().Collect(); }));
    }
    PrimeCameraRecord* Entry(const char* serial) { return PrimeCameraSystem::Get().FindBySerial(serial); }
    // A reader streaming the camera, its first frame arrived.
    std::shared_ptr<PrimeReader> Stream(const char* serial, int videoType = 1)
    {
        auto reader = std::make_shared<PrimeReader>();
        reader->SelectCamera(Entry(serial));
        reader->SetVideoType(videoType);
        EXPECT_TRUE(reader->StartStream());
        EXPECT_TRUE(vxtest::StepUntil([&] { return reader->FrameCounter.load() > 0; }, [] {}));
        return reader;
    }

    std::shared_ptr<vxprime::TestCameraManager> manager;
    std::shared_ptr<vxprime::TestCamera> first, second;
    std::vector<DeviceSource> sources;
};

TEST_F(PrimeReaderTest, DiscoveryFilesCamerasBySerialAndKeepsTheirEntries)
{
    vxtest::LogCapture log;
    Discover();
    ASSERT_EQ(PrimeCameraSystem::Get().Cameras().size(), 2u);
    EXPECT_EQ(PrimeCameraSystem::Get().Status(), 0);
    ASSERT_EQ(sources.size(), 2u);
    // A name without "#serial" is listed with it: the device finds its camera by it.
    EXPECT_EQ(sources[0].Name, "Prime 13 #12345");
    EXPECT_EQ(sources[1].Name, "Prime 41 #23456");
    EXPECT_EQ(sources[0].Details, std::to_string(first->Revision()));
    EXPECT_EQ(sources[0].Addr, LocalDataAddress());
    EXPECT_TRUE(log.Contains("2 PrimeCamera sources found ...")) << log.Text();
    PrimeCameraRecord* kept = Entry("12345");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Id, "12345");

    Discover();
    EXPECT_EQ(Entry("12345"), kept);
    EXPECT_EQ(PrimeCameraSystem::Get().Cameras().size(), 2u);

    // "Error" alone: the cameras did not come up; nothing changes. Among other texts it is a serial.
    PrimeCameraSystem::Get().OnCameraList({"Error"});
    EXPECT_EQ(PrimeCameraSystem::Get().Status(), 2);
    EXPECT_EQ(PrimeCameraSystem::Get().Cameras().size(), 2u);
    manager->initialised = false;
    Discover();
    EXPECT_EQ(PrimeCameraSystem::Get().Status(), 2);
    EXPECT_EQ(Entry("12345"), kept);
    sources.clear();
    PrimeCameraSystem::Get().OnCameraList({"Error", "M12345", "", "Mnot-a-number"});
    EXPECT_EQ(PrimeCameraSystem::Get().Status(), 0);
    EXPECT_EQ(PrimeCameraSystem::Get().Cameras().size(), 1u);
    EXPECT_EQ(Entry("12345"), kept);
}

// A listed serial is read as a number by its leading digits: text after them does not hide the
// camera, which is filed under the serial as listed; a text without leading digits names none.
TEST_F(PrimeReaderTest, ASerialWithTrailingLettersFindsItsCameraByItsDigits)
{
    PrimeCameraSystem::Get().OnCameraList({"M23456b", "Mx23456"});
    EXPECT_EQ(PrimeCameraSystem::Get().Status(), 0);
    ASSERT_EQ(PrimeCameraSystem::Get().Cameras().size(), 1u);
    PrimeCameraRecord* entry = Entry("23456b");
    ASSERT_TRUE(entry) << "the serial with a trailing letter was skipped";
    EXPECT_EQ(entry->Camera, second);
    EXPECT_EQ(entry->Name, "Prime 41 #23456b");
}

// The camera library takes a 32-bit serial: a listed number past it names no camera, rather
// than the camera its low bits spell (2^32 + 12345 is not camera 12345, which would then be
// filed twice and streamed by two readers at once).
TEST_F(PrimeReaderTest, ASerialPastThirtyTwoBitsNamesNoCamera)
{
    PrimeCameraSystem::Get().OnCameraList({"M12345", "M4294979641", "M99999999999999999999999"});
    EXPECT_EQ(PrimeCameraSystem::Get().Status(), 0);
    EXPECT_EQ(Entry("4294979641"), nullptr);
    EXPECT_EQ(Entry("99999999999999999999999"), nullptr);
    ASSERT_EQ(PrimeCameraSystem::Get().Cameras().size(), 1u);
    ASSERT_TRUE(Entry("12345"));
    EXPECT_EQ(Entry("12345")->Camera, first);
}

// The discovery thread only lists: a camera gone stops its reader when the main thread collects
// the list, not while the thread runs.
TEST_F(PrimeReaderTest, AVanishedCameraStopsItsReaderOnTheMainThreadOnly)
{
    Discover();
    std::shared_ptr<PrimeReader> streaming = Stream("12345");
    auto idle = std::make_shared<PrimeReader>();
    idle->SelectCamera(Entry("12345"));
    std::shared_ptr<PrimeReader> other = Stream("23456");

    manager->Remove(12345);
    sources.clear();
    ASSERT_TRUE(PrimeCameraSystem::Get().StartDiscovery(&sources));
    EXPECT_FALSE(PrimeCameraSystem::Get().StartDiscovery(&sources));  // one at a time
    ASSERT_TRUE(vxtest::StepUntil([] { return PrimeCameraSystem::Get().DiscoveryEnded(); }, [] {}));
    EXPECT_TRUE(streaming->Streaming.load());
    EXPECT_TRUE(streaming->CaptureThreadRunning());
    EXPECT_NE(streaming->SelectedCamera, nullptr);

    vxtest::LogCapture log;
    PrimeCameraSystem::Get().Collect();
    EXPECT_FALSE(PrimeCameraSystem::Get().DiscoveryHeld());
    EXPECT_FALSE(streaming->Streaming.load());
    EXPECT_FALSE(streaming->CaptureThreadRunning());
    EXPECT_TRUE(streaming->ClosedByReader);
    EXPECT_EQ(streaming->SelectedCamera, nullptr);
    EXPECT_EQ(idle->SelectedCamera, nullptr);
    EXPECT_FALSE(idle->ClosedByReader);
    EXPECT_EQ(first->stops.load(), 1);
    EXPECT_EQ(Entry("12345"), nullptr);
    // The camera still there streams on.
    EXPECT_TRUE(other->Streaming.load());
    EXPECT_EQ(sources.size(), 1u);
    EXPECT_TRUE(log.Contains("1 PrimeCamera sources found ...")) << log.Text();

    manager->Remove(23456);
    Discover();
    EXPECT_FALSE(other->Streaming.load());
    EXPECT_TRUE(PrimeCameraSystem::Get().Cameras().empty());
}

TEST_F(PrimeReaderTest, AGreyStreamHandsOverTheCamerasPicture)
{
    first->SetMarkers({{40.0f, 32.0f, 5, 5.0f}});
    Discover();
    std::shared_ptr<PrimeReader> reader = Stream("12345");
    EXPECT_EQ(reader->GetResolution(), glm::ivec2(160, 128));
    EXPECT_EQ(first->videoType.load(), 1);
    EXPECT_EQ(first->starts.load(), 1);
    // Grey mode counts every polled frame.
    const int before = reader->FrameCounter.load();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader->FrameCounter.load() > before + 2; }, [] {}));
    cv::Mat frame;
    ASSERT_TRUE(reader->GetFrame(frame));
    ASSERT_EQ(frame.size(), cv::Size(160, 128));
    EXPECT_EQ(frame.at<uint8_t>(32, 40), 250);
    EXPECT_EQ(frame.at<uint8_t>(100, 120), 10);
    // No markers outside the object modes.
    EXPECT_EQ(reader->MarkerCount(), 0u);

    reader->StopStream();
    EXPECT_FALSE(reader->CaptureThreadRunning());
    EXPECT_FALSE(first->started.load());
    EXPECT_FALSE(reader->GetFrame(frame));
}

// Undistortion is on for every camera of an Okul v2 capture, which wants the frames as the
// camera took them: while it collects them a Prime camera's frames pass unchanged, as every
// other camera's do, and are undistorted again once it is over.
TEST_F(PrimeReaderTest, AnOkulV2CaptureTakesTheFramesAsTheCameraTookThem)
{
    first->SetMarkers({{40.0f, 32.0f, 5, 5.0f}});
    Discover();
    std::shared_ptr<PrimeReader> reader = Stream("12345");
    auto next = [&] {
        const int before = reader->FrameCounter.load();
        EXPECT_TRUE(vxtest::StepUntil([&] { return reader->FrameCounter.load() > before + 2; }, [] {}));
        cv::Mat frame;
        EXPECT_TRUE(reader->GetFrame(frame));
        return frame;
    };
    const cv::Mat raw = next();
    ASSERT_EQ(raw.size(), cv::Size(160, 128));
    ASSERT_EQ(raw.at<uint8_t>(0, 0), 10) << "the background reaches the corners";
    {
        // A strong barrel lens: the corners of the undistorted frame come from outside the picture.
        std::lock_guard<std::mutex> lens(reader->LensMutex);
        reader->LensId = 1;
        reader->CameraMatrix = (cv::Mat_<double>(3, 3) << 100.0, 0.0, 80.0, 0.0, 100.0, 64.0, 0.0, 0.0, 1.0);
        reader->Distortion = (cv::Mat_<double>(1, 5) << 0.6, 0.0, 0.0, 0.0, 0.0);
    }
    reader->Undistort = true;
    const cv::Mat undistorted = next();
    EXPECT_EQ(undistorted.at<uint8_t>(0, 0), 0) << "undistorted outside a capture";

    OkulV2CaptureInProgress() = true;
    next();  // a frame that may have been undistorted before the flag was seen
    const cv::Mat captured = next();
    OkulV2CaptureInProgress() = false;
    ASSERT_EQ(captured.size(), raw.size());
    EXPECT_EQ(cv::norm(captured, raw, cv::NORM_INF), 0.0) << "the frame as the camera took it";

    EXPECT_EQ(next().at<uint8_t>(0, 0), 0) << "undistorted again after the capture";
    reader->StopStream();
}

TEST_F(PrimeReaderTest, ObjectModeKeepsTheMarkersThatPassTheFilter)
{
    // Filter defaults: area 4 .. 1e6, aspect >= 0.9, roundness 0.6 .. 1.
    first->SetMarkers({{20.0f, 20.0f, 1, 4.0f},
                       {60.0f, 20.0f, 2, 4.0f, 0.5f},   // not round enough
                       {100.0f, 20.0f, 3, 4.0f, 1.0f, 4},  // flag 4
                       {20.0f, 80.0f, 0, 4.0f}});
    Discover();
    std::shared_ptr<PrimeReader> reader = Stream("12345", 2);
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader->MarkerCount() == 2; }, [] {}));
    const std::vector<PrimeMarker> markers = reader->CopyMarkers();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].label, 1);
    EXPECT_FLOAT_EQ(markers[0].x, 20.0f);
    EXPECT_EQ(markers[1].label, 0);
    EXPECT_FLOAT_EQ(markers[1].y, 80.0f);
    EXPECT_EQ(first->activeLabels.load(), 1);
    reader->StopStream();
    EXPECT_EQ(first->activeLabels.load(), 0);
}

// The markers are those of the stream as it runs now: a mode without objects and a stopped
// stream have none, so nothing reads the last object frame's markers as current.
TEST_F(PrimeReaderTest, MarkersLastOnlyWhileTheStreamFindsObjects)
{
    first->SetMarkers({{20.0f, 20.0f, 1, 4.0f}, {20.0f, 80.0f, 0, 4.0f}});
    Discover();
    std::shared_ptr<PrimeReader> reader = Stream("12345", 2);
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader->MarkerCount() == 2; }, [] {}));

    reader->SetVideoType(1);
    ASSERT_TRUE(vxtest::StepUntil([&] { return first->videoType.load() == 1; }, [] {}));
    const int before = reader->FrameCounter.load();
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader->FrameCounter.load() > before + 2; }, [] {}));
    EXPECT_EQ(reader->MarkerCount(), 0u) << "grey frames find no objects";

    reader->SetVideoType(4);
    ASSERT_TRUE(vxtest::StepUntil([&] { return reader->MarkerCount() == 2; }, [] {}));
    reader->StopStream();
    EXPECT_EQ(reader->MarkerCount(), 0u) << "a stopped stream finds none";
    EXPECT_TRUE(reader->CopyMarkers().empty());
}

TEST(PrimeObjectFilterTest, BoundsPassAndFlagFourNever)
{
    PrimeCameraSettings f;
    f.AreaMin = 10.0f;
    f.AreaMax = 20.0f;
    struct Case
    {
        float area, aspect, roundness;
        unsigned flags;
        bool passes;
    };
    const Case cases[] = {{10.0f, 1.0f, 1.0f, 0, true},  {20.0f, 1.0f, 1.0f, 0, true},   {9.9f, 1.0f, 1.0f, 0, false},
                          {20.1f, 1.0f, 1.0f, 0, false}, {15.0f, 0.89f, 1.0f, 0, false}, {15.0f, 0.9f, 0.6f, 0, true},
                          {15.0f, 1.0f, 0.59f, 0, false}, {15.0f, 1.0f, 1.0f, 4, false}, {15.0f, 1.0f, 1.0f, 2, true}};
    for (const Case& c : cases)
        EXPECT_EQ(PrimeObjectPasses(f, c.area, c.aspect, c.roundness, c.flags), c.passes)
            << c.area << " " << c.aspect << " " << c.roundness << " " << c.flags;
}

TEST(PrimeIdentifyTest, TwoLitPulsesThenDark)
{
    struct Case
    {
        float remaining;
        int phase;
    };
    const Case cases[] = {{1000.0f, 1}, {751.0f, 1}, {750.0f, 2}, {501.0f, 2}, {500.0f, 3},
                          {251.0f, 3},  {250.0f, 4}, {1.0f, 4},   {0.0f, 0},   {-5.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(PrimeIdentifyPhase(c.remaining, 1000.0f), c.phase) << c.remaining;
}

TEST_F(PrimeReaderTest, SettingsReachTheCameraOnTheCaptureThread)
{
    Discover();
    std::shared_ptr<PrimeReader> reader = Stream("12345");
    EXPECT_EQ(first->threshold.load(), 0);
    EXPECT_EQ(first->objectColour.load(), PackPrimeObjectColour(255, 255, 0));
    PrimeCameraSettings s = reader->Settings();
    s.Threshold = 200;
    s.Exposure = 1200;
    s.Red = 255;
    s.Green = 127;
    s.Blue = 0;
    reader->ChangeSettings(s, PrimeCameraSettings::Pending_Threshold | PrimeCameraSettings::Pending_ObjectColour);
    ASSERT_TRUE(vxtest::StepUntil([&] { return first->threshold.load() == 200; }, [] {}));
    EXPECT_EQ(first->objectColour.load(), 127 << 8 | 255);
    // Exposure was not marked pending: the camera keeps the value it had.
    EXPECT_EQ(first->exposure.load(), 250);

    reader->StartIdentify(50);
    EXPECT_TRUE(reader->Identifying());
    ASSERT_TRUE(vxtest::StepUntil([&] { return !reader->Identifying(); }, [] {}));
    EXPECT_EQ(reader->LedMode(), 0);
    EXPECT_EQ(first->statusIntensity.load(), 0);
    const std::vector<int> ring = first->RingColours();
    ASSERT_FALSE(ring.empty());
    EXPECT_EQ(ring.back(), 0);
}

TEST_F(PrimeReaderTest, MjpegHalvesTheImageFromFourThousandNinetySixPixels)
{
    manager->Add(9, "Wide", 4096, 3072);
    manager->Add(10, "Narrow", 4095, 3072);
    Discover();
    struct Case
    {
        const char* serial;
        int type;
        glm::ivec2 size;
    };
    const Case cases[] = {{"9", 6, {2048, 1536}}, {"9", 1, {4096, 3072}}, {"10", 6, {4095, 3072}}};
    for (const Case& c : cases)
    {
        PrimeReader reader;
        reader.SelectCamera(Entry(c.serial));
        reader.SetVideoType(c.type);
        EXPECT_EQ(reader.GetResolution(), c.size) << c.serial << " " << c.type;
    }
    // A reader that never started stops without a camera.
    PrimeReader never;
    EXPECT_TRUE(never.StopStream());
    EXPECT_FALSE(never.StartStream());
}
}  // namespace

namespace
{
// The scan slots serve the Prime family and hand every other camera family to what was bound
// there before (the SICK cameras share them).
TEST(PrimeScanSlots, ThePrimeFamilyScansHereAndOtherFamiliesWhereTheyDid)
{
    std::vector<int> started;
    GetDeviceSourceScanners().startCameraScan = [&](int family, std::vector<DeviceSource>&) { started.push_back(family); };
    GetDeviceSourceScanners().cameraScanRunning = [](int family) { return family == DeviceFamily_SickVisionary; };
    auto manager = std::make_shared<vxprime::TestCameraManager>();
    manager->Add(777, "Prime X");
    vxprime::SetCameraManager(manager);
    {
        Registrar registrar;
        registrar.Register(Subsystem_Cameras, RegisterPrimeCameras, UnregisterPrimeCameras);
        std::vector<DeviceSource> sick, prime;
        GetDeviceSourceScanners().startCameraScan(DeviceFamily_SickVisionary, sick);
        EXPECT_EQ(started, std::vector<int>{DeviceFamily_SickVisionary});
        EXPECT_TRUE(GetDeviceSourceScanners().cameraScanRunning(DeviceFamily_SickVisionary));
        GetDeviceSourceScanners().startCameraScan(DeviceFamily_Prime, prime);
        EXPECT_EQ(started.size(), 1u);
        EXPECT_TRUE(GetDeviceSourceScanners().cameraScanRunning(DeviceFamily_Prime));
        PrimeCameraSystem::Get().Finish();
        EXPECT_FALSE(GetDeviceSourceScanners().cameraScanRunning(DeviceFamily_Prime));
        ASSERT_EQ(prime.size(), 1u);
        EXPECT_EQ(prime[0].Name, "Prime X #777");
    }
    EXPECT_FALSE(GetDeviceSourceScanners().startCameraScan);
    EXPECT_TRUE(PrimeCameraSystem::Get().Cameras().empty());
}
}  // namespace
