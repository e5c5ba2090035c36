// The camera kit against the python camera on 127.0.0.1: the command session, the login that
// never sends the password, the depth stream that keeps its last good frame, and the scan.
#include "platform/PlatformLog.h"
#include "platform/sdk/sick/SickKit.h"
#include "support/FakeSickCamera.h"
#include "support/OwnMulticastChild.h"
#include "support/PeerHost.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <thread>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

using namespace sick;

namespace
{
std::mutex gLinesMutex;
std::vector<std::string> gLines;
void Collect(const char* category, int, const char* text)
{
    std::lock_guard<std::mutex> lock(gLinesMutex);
    gLines.push_back(std::string(category) + ": " + text);
}
bool Logged(const std::string& piece)
{
    std::lock_guard<std::mutex> lock(gLinesMutex);
    for (const std::string& l : gLines)
        if (l.find(piece) != std::string::npos) return true;
    return false;
}

// A UDP socket on a free port of 127.0.0.1, standing in for a camera that the scan reaches;
// `own` gets its address.
void BindScanPeer(int& peer, sockaddr_in& own)
{
    peer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    own = sockaddr_in{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
    socklen_t ownSize = sizeof own;
    ASSERT_EQ(::getsockname(peer, reinterpret_cast<sockaddr*>(&own), &ownSize), 0);
}

// The scan's request, waited for up to 10 s at the peer: where it came from and its telegram
// id; false when none came or it is no scan request.
bool ReceiveScanRequest(int peer, sockaddr_in& scanner, socklen_t& scannerSize, uint32_t& teleId)
{
    uint8_t request[512];
    scannerSize = sizeof scanner;
    pollfd p{peer, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return false;
    const ssize_t n = ::recvfrom(peer, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&scanner), &scannerSize);
    return n > 0 && ParseScanRequest(request, size_t(n), teleId);
}

class SickKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gLines.clear();
        vxplatform::SetPlatformLogSink(&Collect);
    }
    void TearDown() override
    {
        vxplatform::SetPlatformLogSink(nullptr);
        unsetenv("VOREXA_SICK_CONTROL_PORT");
        // Back to the tests' own setting: scans stay on this computer.
        setenv("VOREXA_SICK_SCAN_ADDRESS", "127.0.0.1", 1);
    }
    void Use(const vxtest::FakeSickCamera& camera)
    {
        ASSERT_GT(camera.controlPort, 0);
        setenv("VOREXA_SICK_CONTROL_PORT", std::to_string(camera.controlPort).c_str(), 1);
    }
};
}  // namespace

TEST_F(SickKitTest, TheSessionLogsInByChallengeAndReadsTheStreamPort)
{
    vxtest::FakeSickCamera camera;
    Use(camera);
    auto control = std::make_shared<VisionaryControl>(kTypeVisionaryTMini);
    ASSERT_TRUE(control->Open("127.0.0.1", 5, 1, 5000));
    EXPECT_TRUE(control->StopAcquisition());
    EXPECT_FALSE(control->Login(kUserLevelService, "wrong"));
    EXPECT_TRUE(control->Login(kUserLevelService, "MOLA_TRIX"));
    EXPECT_EQ(control->ReadBlobPort(), camera.blobPort);
    EXPECT_NE(control->Send(CoLaCommand{"sRN", "NoSuchVariable", {}}).errorCode, 0);
    control->Close();
    EXPECT_TRUE(camera.RecordedContains("\"login\": true"));
    EXPECT_TRUE(camera.RecordedContains("\"login\": false"));
    // The password itself never reached the camera.
    const std::string hexPassword = "4d4f4c415f54524958";
    EXPECT_EQ(camera.RecordedText().find(hexPassword), std::string::npos);
    // The close is sent without waiting for its answer: the camera records it a moment later.
    EXPECT_TRUE(vxtest::WaitUntil([&] { return camera.RecordedContains("\"close\": true"); }));
}

TEST_F(SickKitTest, ACameraThatAnswersNothingFailsTheOpen)
{
    vxtest::FakeSickCamera camera("--mute");
    Use(camera);
    VisionaryControl control(kTypeVisionaryTMini);
    EXPECT_FALSE(control.Open("127.0.0.1", 5, 1, 300));
    EXPECT_TRUE(Logged("did not open a command session"));
}

TEST_F(SickKitTest, ACameraThatStopsReadingFailsTheCommandAndTheCloseDoesNotWait)
{
    // A peer on 127.0.0.1 that opens the session and then reads nothing more: its window fills
    // and a send that waited for room would wait for ever.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    const int small = 4096;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
    socklen_t ownSize = sizeof own;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&own), &ownSize), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    setenv("VOREXA_SICK_CONTROL_PORT", std::to_string(ntohs(own.sin_port)).c_str(), 1);
    int done[2] = {-1, -1};
    ASSERT_EQ(::pipe(done), 0);
    std::thread peer([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        uint8_t request[256];
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 10000) == 1 && ::recv(fd, request, sizeof request, 0) > 0)
        {
            ControlFrame answer;
            answer.sessionId = 7;
            answer.mode[0] = 'O';
            answer.mode[1] = 'A';
            const std::vector<uint8_t> bytes = EncodeControlFrame(answer);
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
        // Reads nothing more until the test is over.
        pollfd wait{done[0], POLLIN, 0};
        ::poll(&wait, 1, -1);
        ::close(fd);
    });

    VisionaryControl control(kTypeVisionaryTMini);
    ASSERT_TRUE(control.Open("127.0.0.1", 5, 1, 500));
    // More than any socket buffer holds.
    const CoLaResponse r = control.Send(WriteVariableCommand("Big", std::vector<uint8_t>(64u << 20, 0x55)));
    EXPECT_NE(r.errorCode, 0);
    EXPECT_TRUE(Logged("could not be sent")) << "the failure is reported";
    EXPECT_FALSE(control.IsOpen()) << "a frame cut short leaves no link to frame the next one on";
    control.Close();

    const ssize_t woke = ::write(done[1], "x", 1);
    EXPECT_EQ(woke, 1);
    peer.join();
    ::close(done[0]);
    ::close(done[1]);
    ::close(listener);
}

TEST_F(SickKitTest, TheStreamDropsLyingFramesAndKeepsTheLastGoodOne)
{
    vxtest::FakeSickCamera camera("--bad 1 --width 8 --height 6 --pattern ramp --interval 0.01");
    Use(camera);
    auto control = std::make_shared<VisionaryControl>(kTypeVisionaryTMini);
    ASSERT_TRUE(control->Open("127.0.0.1", 5, 1, 5000));
    ASSERT_EQ(control->Send(MethodCommand("PLAYSTART")).errorCode, 0);
    SickStreamKeeper keeper(control, "127.0.0.1", control->ReadBlobPort(), 5000);
    std::shared_ptr<DepthFrame> frame;
    uint32_t last = 0;
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(keeper.GetNextFrame(frame, 10000));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, 8);
        EXPECT_EQ(frame->height, 6);
        ASSERT_EQ(frame->distance.size(), 48u);
        EXPECT_EQ(frame->distance[3], 750);
        EXPECT_GT(frame->frameNumber, last);
        last = frame->frameNumber;
    }
    EXPECT_TRUE(vxtest::WaitUntil([&] { return keeper.RefusedBlobs() > 0; }));
    EXPECT_TRUE(Logged("Dropped a depth frame from 127.0.0.1: blob whose depth map length lies"));
}

TEST_F(SickKitTest, ASilentStreamTimesOutEachCallAndLeavesTheHandler)
{
    vxtest::FakeSickCamera camera("--silent-after 1");
    Use(camera);
    auto control = std::make_shared<VisionaryControl>(kTypeVisionaryTMini);
    ASSERT_TRUE(control->Open("127.0.0.1", 5, 1, 5000));
    ASSERT_EQ(control->Send(MethodCommand("PLAYSTART")).errorCode, 0);
    SickStreamKeeper keeper(control, "127.0.0.1", control->ReadBlobPort(), 5000);
    std::shared_ptr<DepthFrame> frame;
    ASSERT_TRUE(keeper.GetNextFrame(frame, 10000));
    DepthFrame* held = frame.get();
    EXPECT_FALSE(keeper.GetNextFrame(frame, 200));
    EXPECT_FALSE(keeper.GetNextFrame(frame, 200));
    EXPECT_EQ(frame.get(), held);
}

TEST_F(SickKitTest, NoStreamListeningThrowsFailedToConnect)
{
    auto control = std::make_shared<VisionaryControl>(kTypeVisionaryTMini);
    // A port that was free a moment ago: nothing listens there.
    vxtest::FakeSickCamera camera;
    const int closedPort = camera.scanPort;  // a UDP port: no TCP listener
    try
    {
        SickStreamKeeper keeper(control, "127.0.0.1", uint16_t(closedPort), 500);
        FAIL() << "connected to nothing";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Failed to connect");
    }
}

TEST_F(SickKitTest, TheScanGoesWhereTheEnvironmentSaysAndFindsTheCamera)
{
    vxtest::FakeSickCamera camera("--answers 2");
    setenv("VOREXA_SICK_SCAN_ADDRESS", "127.0.0.1", 1);
    const std::vector<DeviceDescription> found = AutoIpScan("127.0.0.1", 24, camera.scanPort, 500);
    ASSERT_EQ(found.size(), 2u);  // the camera answered twice; the discovery lists it once
    EXPECT_EQ(found[0].deviceType, "Visionary-T Mini");
    EXPECT_EQ(found[0].macAddress, "00:06:77:aa:bb:01");
    EXPECT_EQ(found[0].ipAddress, "127.0.0.1");
    // An address this computer does not have, or an IPv6 one, finds nothing.
    EXPECT_TRUE(AutoIpScan("fe80::1", 24, camera.scanPort, 200).empty());
}

// Without any setting the scan broadcasts out of the adapter it is given and finds a camera on
// another computer of that network.
TEST_F(SickKitTest, TheScanBroadcastsOnTheAdapterAndFindsACameraOnAnotherComputer)
{
    const int result = vxtest::RunInOwnNetwork([] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("vx_sick_peer_" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::filesystem::path ready = folder / "ready.json", record = folder / "record.jsonl";
        vxtest::PeerHost peer("sleep 300 | /usr/bin/python3 " + std::string(VX_TEST_DATA_DIR) +
                              "/sick/fake_camera.py --ip 10.77.0.2 --scan-port 30718 --ready " + ready.string() +
                              " --record " + record.string() + " > " + (folder / "camera.log").string() + " 2>&1");
        CHILD_CHECK(peer.Linked());
        CHILD_CHECK(peer.WaitUntilUp());
        for (int i = 0; i < 3000 && !std::filesystem::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        CHILD_CHECK(std::filesystem::exists(ready));
        unsetenv("VOREXA_SICK_SCAN_ADDRESS");
        CHILD_CHECK(ScanTarget() == "255.255.255.255");
        const std::vector<DeviceDescription> found = AutoIpScan(vxtest::PeerHost::kOwnAddress, 24, kScanPort, 1000);
        if (found.empty())
        {
            std::ifstream log(folder / "camera.log");
            std::stringstream text;
            text << log.rdbuf();
            std::fprintf(stderr, "camera: %s\n", text.str().c_str());
        }
        CHILD_CHECK(found.size() == 1);
        CHILD_CHECK(found[0].ipAddress == vxtest::PeerHost::kPeerAddress);
        CHILD_CHECK(found[0].deviceType == "Visionary-T Mini");
        std::filesystem::remove_all(folder);
        return 0;
    });
    EXPECT_CHILD_PASSED(result);
}

TEST_F(SickKitTest, ALostStreamIsReconnectedAndFramesGoOn)
{
    vxtest::FakeSickCamera camera("--drop-after 3 --interval 0.01");
    Use(camera);
    auto control = std::make_shared<VisionaryControl>(kTypeVisionaryTMini);
    ASSERT_TRUE(control->Open("127.0.0.1", 5, 1, 5000));
    ASSERT_EQ(control->Send(MethodCommand("PLAYSTART")).errorCode, 0);
    SickStreamKeeper keeper(control, "127.0.0.1", control->ReadBlobPort(), 5000);
    std::shared_ptr<DepthFrame> frame;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(keeper.GetNextFrame(frame, 10000)) << i;
    EXPECT_TRUE(Logged("Connection lost, reconnecting"));
}

// The reader closes and reopens its link while the stream drops; the descriptor numbers it
// lets go are handed to the next sockets the process opens. Ending the keeper stops its reader
// without touching those numbers: the sockets opened meanwhile go on carrying data.
TEST_F(SickKitTest, EndingAKeeperThatReconnectsLeavesOtherSocketsAlone)
{
    vxtest::FakeSickCamera camera("--drop-after 1 --interval 0.01");
    Use(camera);
    auto control = std::make_shared<VisionaryControl>(kTypeVisionaryTMini);
    ASSERT_TRUE(control->Open("127.0.0.1", 5, 1, 5000));
    ASSERT_EQ(control->Send(MethodCommand("PLAYSTART")).errorCode, 0);
    std::vector<std::array<int, 2>> pairs;
    {
        SickStreamKeeper keeper(control, "127.0.0.1", control->ReadBlobPort(), 5000);
        std::shared_ptr<DepthFrame> frame;
        for (int round = 0; round < 20; ++round)
        {
            ASSERT_TRUE(keeper.GetNextFrame(frame, 10000)) << round;
            std::array<int, 2> pair{-1, -1};
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()), 0);
            pairs.push_back(pair);
        }
        ASSERT_TRUE(vxtest::WaitUntil([] { return Logged("Connection lost, reconnecting"); }));
    }
    for (const auto& pair : pairs)
    {
        const char sent = 'x';
        char got = 0;
        EXPECT_EQ(::send(pair[0], &sent, 1, MSG_NOSIGNAL), 1);
        EXPECT_EQ(::recv(pair[1], &got, 1, 0), 1);
        EXPECT_EQ(got, 'x');
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

// A peer that answers the scan again and again (a camera stuck answering, or anything else
// that keeps sending to the scan's port) must not keep the scan open: the discovery would
// stay "under way" for good, its Refresh button disabled and a camera's first open waiting.
TEST_F(SickKitTest, APeerThatKeepsAnsweringDoesNotKeepTheScanOpen)
{
    int peer = -1;
    sockaddr_in own{};
    ASSERT_NO_FATAL_FAILURE(BindScanPeer(peer, own));

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread answering([&] {
        sockaddr_in scanner{};
        socklen_t scannerSize = 0;
        uint32_t teleId = 0;
        if (!ReceiveScanRequest(peer, scanner, scannerSize, teleId)) return;
        const std::vector<uint8_t> answer =
            EncodeScanAnswer(DeviceDescription{"Visionary-T Mini", "00:06:77:aa:bb:07", "127.0.0.1"}, teleId);
        // Well inside the scan's wait after each answer, for as long as the test lets it.
        while (!stop.load())
        {
            ::sendto(peer, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&scanner), scannerSize);
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });

    setenv("VOREXA_SICK_SCAN_ADDRESS", "127.0.0.1", 1);
    auto scan = std::async(std::launch::async, [&] { return AutoIpScan("127.0.0.1", 24, ntohs(own.sin_port), 200); });
    // Far past any sound scan of one adapter at a wait of 200 ms; the peer never stops by itself.
    const bool ended = scan.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    stop = true;
    const std::vector<DeviceDescription> found = scan.get();
    answering.join();
    ::close(peer);
    EXPECT_TRUE(ended) << "the scan was still taking answers after " << sent.load() << " of them";
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front().macAddress, "00:06:77:aa:bb:07");
}

// What reaches the scan's port before a camera's answer (an empty datagram from a port scan,
// bytes that are no answer) is passed over: the scan goes on waiting and still lists the camera
// that answers after it.
TEST_F(SickKitTest, AStrayDatagramBeforeTheAnswerDoesNotEndTheScan)
{
    const std::vector<std::vector<uint8_t>> strays = {{}, {0x02, 0x02, 0x02}};
    for (const std::vector<uint8_t>& stray : strays)
    {
        int peer = -1;
        sockaddr_in own{};
        ASSERT_NO_FATAL_FAILURE(BindScanPeer(peer, own));
        std::thread answering([&] {
            sockaddr_in scanner{};
            socklen_t scannerSize = 0;
            uint32_t teleId = 0;
            if (!ReceiveScanRequest(peer, scanner, scannerSize, teleId)) return;
            ::sendto(peer, stray.data(), stray.size(), 0, reinterpret_cast<sockaddr*>(&scanner), scannerSize);
            const std::vector<uint8_t> answer =
                EncodeScanAnswer(DeviceDescription{"Visionary-T Mini", "00:06:77:aa:bb:09", "127.0.0.1"}, teleId);
            ::sendto(peer, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&scanner), scannerSize);
        });
        setenv("VOREXA_SICK_SCAN_ADDRESS", "127.0.0.1", 1);
        const std::vector<DeviceDescription> found = AutoIpScan("127.0.0.1", 24, ntohs(own.sin_port), 1000);
        answering.join();
        ::close(peer);
        ASSERT_EQ(found.size(), 1u) << "a stray of " << stray.size() << " bytes";
        EXPECT_EQ(found[0].macAddress, "00:06:77:aa:bb:09");
    }
}
