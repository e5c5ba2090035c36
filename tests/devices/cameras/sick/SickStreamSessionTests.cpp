// The stream session against the python camera: what it writes to the camera, how it ends
// (stopped, refused, silent camera, no camera) and the frames it hands over.
#include "devices/cameras/sick/SickDepthImage.h"
#include "devices/cameras/sick/SickStreamSession.h"
#include "core/util/LogCapture.h"
#include "support/FakeSickCamera.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
// The session's device side: converts each frame as the camera device does (no correction).
class PictureHost : public SickSessionHost
{
public:
    bool SessionKeepsRunning() const override { return running; }
    void ConsumeDepthFrame(const sick::DepthFrame& frame) override
    {
        cv::Mat raw(frame.height, frame.width, CV_16UC1, const_cast<uint16_t*>(frame.distance.data()));
        SickDepthSettings s;
        s.circular = false;
        cv::Mat picture = SickDepthToGrey(raw, s, correction);
        std::lock_guard<std::mutex> lock(mutex);
        last = picture.clone();
    }
    std::string ServicePassword() const override { return "MOLA_TRIX"; }
    cv::Mat Last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return last.clone();
    }

    std::atomic<bool> running{true};
    cv::Mat correction;
    std::mutex mutex;
    cv::Mat last;
};

class SickStreamSessionTest : public ::testing::Test
{
protected:
    void TearDown() override { unsetenv("VOREXA_SICK_CONTROL_PORT"); }
    void Use(int port) { setenv("VOREXA_SICK_CONTROL_PORT", std::to_string(port).c_str(), 1); }
    int Count(const vxtest::FakeSickCamera& camera, const std::string& piece)
    {
        int n = 0;
        for (const std::string& line : camera.Recorded()) n += line.find(piece) != std::string::npos;
        return n;
    }
};
}  // namespace

TEST_F(SickStreamSessionTest, StoppingTheDeviceEndsTheSessionWithPlayStopAndFramesArrived)
{
    vxtest::FakeSickCamera camera("--width 10 --height 4 --pattern halves");
    Use(camera.controlPort);
    PictureHost host;
    std::thread session([&] { RunSickStreamSession(host, "127.0.0.1", sick::kTypeVisionaryTMini); });
    ASSERT_TRUE(vxtest::WaitUntil([&] { return host.framesReceived >= 3; }));
    EXPECT_EQ(host.sessionState.load(), SickSession_Running);
    host.running = false;
    session.join();
    EXPECT_EQ(host.sessionState.load(), SickSession_Ended);

    const cv::Mat picture = host.Last();
    ASSERT_EQ(picture.size(), cv::Size(10, 4));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 10; ++j) EXPECT_EQ(int(picture.at<uint8_t>(i, j)), j < 5 ? 128 : 255) << i << "," << j;

    // Stop, log in, point the stream at TCP 2114, start; stop again at the end.
    EXPECT_EQ(Count(camera, "\"name\": \"PLAYSTOP\""), 2);
    EXPECT_TRUE(camera.RecordedContains("\"login\": true"));
    EXPECT_TRUE(camera.RecordedContains("\"name\": \"BlobTransportProtocolAPI\", \"value\": \"00\""));
    EXPECT_TRUE(camera.RecordedContains("\"name\": \"BlobTcpPortAPI\", \"value\": \"0842\""));
    EXPECT_TRUE(camera.RecordedContains("\"name\": \"PLAYSTART\""));
    EXPECT_TRUE(vxtest::WaitUntil([&] { return camera.RecordedContains("\"close\": true"); }));
}

TEST_F(SickStreamSessionTest, ASilentCameraTimesTheSessionOutWithALogLineAndNoPlayStop)
{
    vxtest::FakeSickCamera camera("--silent-after 2");
    Use(camera.controlPort);
    vxtest::LogCapture log;
    PictureHost host;
    RunSickStreamSession(host, "127.0.0.1", sick::kTypeVisionaryTMini);  // returns by itself
    EXPECT_EQ(host.sessionState.load(), SickSession_Failed);
    EXPECT_EQ(host.framesReceived.load(), 2);
    EXPECT_TRUE(log.Contains("No depth frame from 127.0.0.1 for 1000 ms")) << log.Text();
    EXPECT_EQ(Count(camera, "\"name\": \"PLAYSTOP\""), 1);
    EXPECT_FALSE(host.Last().empty());
}

TEST_F(SickStreamSessionTest, ARefusedStartFailsAfterTheStreamWasConfigured)
{
    vxtest::FakeSickCamera camera("--refuse-playstart");
    Use(camera.controlPort);
    PictureHost host;
    RunSickStreamSession(host, "127.0.0.1", sick::kTypeVisionaryTMini);
    EXPECT_EQ(host.sessionState.load(), SickSession_Failed);
    EXPECT_TRUE(camera.RecordedContains("\"name\": \"BlobTcpPortAPI\", \"value\": \"0842\""));
    EXPECT_EQ(host.framesReceived.load(), 0);
}

TEST_F(SickStreamSessionTest, NoCameraFailsTheOpenAndWritesNothing)
{
    vxtest::FakeSickCamera camera;
    Use(camera.scanPort);  // a UDP port: nothing accepts TCP there
    PictureHost host;
    RunSickStreamSession(host, "127.0.0.1", sick::kTypeVisionaryTMini);
    EXPECT_EQ(host.sessionState.load(), SickSession_Failed);
    EXPECT_TRUE(camera.Recorded().empty());
}

TEST_F(SickStreamSessionTest, TheStreamPortMustBeAbove1024)
{
    vxtest::FakeSickCamera camera;
    Use(camera.controlPort);
    auto control = std::make_shared<sick::VisionaryControl>(sick::kTypeVisionaryTMini);
    ASSERT_TRUE(control->Open("127.0.0.1", 5, 1, 5000));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(SetBlobTcpPort(control, 1024));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR: the tcp control port must be a value between 1025 and 65535!"),
              std::string::npos);
    EXPECT_TRUE(SetBlobTcpPort(control, 1025));
    EXPECT_TRUE(SetBlobTransportProtocol(control, "UDP"));
    control->Close();
    EXPECT_EQ(Count(camera, "BlobTcpPortAPI"), 1);
    EXPECT_TRUE(camera.RecordedContains("\"name\": \"BlobTcpPortAPI\", \"value\": \"0401\""));
    EXPECT_TRUE(camera.RecordedContains("\"name\": \"BlobTransportProtocolAPI\", \"value\": \"01\""));
}

// A device let go while its session opened (deleted, or stopped): the session closes at once,
// logging in with no password and starting the camera for nobody.
TEST_F(SickStreamSessionTest, ASessionWhoseDeviceWentDuringTheOpenStopsBeforeTheLogin)
{
    vxtest::FakeSickCamera camera;
    Use(camera.controlPort);
    PictureHost host;
    host.running = false;
    RunSickStreamSession(host, "127.0.0.1", sick::kTypeVisionaryTMini);
    EXPECT_EQ(host.sessionState.load(), SickSession_Ended);
    EXPECT_FALSE(camera.RecordedContains("\"login\": true"));
    EXPECT_FALSE(camera.RecordedContains("BlobTcpPortAPI"));
    EXPECT_FALSE(camera.RecordedContains("\"name\": \"PLAYSTART\""));
    EXPECT_EQ(host.framesReceived.load(), 0);
    EXPECT_TRUE(vxtest::WaitUntil([&] { return camera.RecordedContains("\"close\": true"); }));
}

namespace
{
// A device let go while the session logs in: its blob settings are read after the login, and
// from then on the device is gone.
class LetGoDuringLoginHost : public PictureHost
{
public:
    std::string BlobTransport() const override
    {
        const_cast<LetGoDuringLoginHost*>(this)->running = false;
        return PictureHost::BlobTransport();
    }
};
}  // namespace

TEST_F(SickStreamSessionTest, ADeviceLetGoDuringTheLoginNeverStartsTheCamera)
{
    vxtest::FakeSickCamera camera;
    Use(camera.controlPort);
    LetGoDuringLoginHost host;
    RunSickStreamSession(host, "127.0.0.1", sick::kTypeVisionaryTMini);
    EXPECT_EQ(host.sessionState.load(), SickSession_Ended);
    EXPECT_TRUE(camera.RecordedContains("\"login\": true"));
    EXPECT_FALSE(camera.RecordedContains("\"name\": \"PLAYSTART\""));
    EXPECT_EQ(host.framesReceived.load(), 0);
    EXPECT_TRUE(vxtest::WaitUntil([&] { return camera.RecordedContains("\"close\": true"); }));
}
