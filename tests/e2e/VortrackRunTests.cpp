// The people tracker in the built program, headless: a project holds a sensor 3 m up looking
// down, a running Vortrack system simulating from the people props on the floor, and two
// props under the sensor. The log shows "Vortrack started", and "Viewport.png" shows a person
// box in the sensor's colour standing on each prop's floor point, and none between them. As a
// cluster's Primary with a connected machine on 127.0.0.2 (a pair of bare listening sockets),
// the same program sends its points there, and a python listener reads them as VTS JSON. And
// with an OAK receiver in debug mode as the sensor's source, its simulated disc becomes a
// person standing under the sensor.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/TestFolders.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr float kViewAngle = 30.0f;

std::string Project(const glm::vec3& eye, const glm::quat& q, const std::string& machines = "", int castPort = 24443,
                    bool simulate = true)
{
    char camera[256];
    std::snprintf(camera, sizeof camera, R"("Camera.pos": [%.6f, %.6f, %.6f], "Camera.rot": [%.6f, %.6f, %.6f, %.6f])",
                  eye.x, eye.y, eye.z, q.x, q.y, q.z, q.w);
    return std::string(R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {)") + camera + R"(},
  "DAssets": [],
  "RAssets": [],)" + machines + R"(
  "Viewport": {
   "ViewAngle": 30,
   "Objects": [
    {"VXId": 7301, "VXType": 0, "Type": 17, "Name": "Sensor", "Pos": [0, 3, 0],
     "Color": [1, 0, 0], "Data": {"Resolution": [0, 0]}},
    {"VXId": 7302, "VXType": 0, "Type": 18, "Name": "Tracker", "Pos": [0, 0, 4], "Color": [0, 0, 1],
     "Data": {"Running": true, "Sensors": [7301], "simulatorMode": )" + std::string(simulate ? "true" : "false") + R"(, "forceScale": true, "showOpacity": 0.0,
              "castPort": )" + std::to_string(castPort) + R"(}},
    {"VXId": 7303, "VXType": 0, "Type": 15, "Name": "Left", "Pos": [-1.5, 0, 0], "Data": {}},
    {"VXId": 7304, "VXType": 0, "Type": 15, "Name": "Right", "Pos": [1.5, 0, 0], "Data": {}}]}
})";
}

// A socket on `address` at a port the system picks: TCP listening, or UDP (found free and
// closed again).
int BoundSocket(const char* address, int type, int& port)
{
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (type == SOCK_STREAM && ::listen(fd, 4) != 0))
    {
        ::close(fd);
        return -1;
    }
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
    return fd;
}

int Red(const unsigned char* p) { return p[0] - std::max(p[1], p[2]); }
int Blue(const unsigned char* p) { return p[2] - std::max(p[0], p[1]); }

// The cluster's machine on 127.0.0.2 that the Primary connects to, with its two ports.
std::string MachineOn127002(int dataPort, int syncPort)
{
    return R"(
  "Devices": {"Nodes": [], "Comments": [], "VornetNodes": [
      {"DataAddr": "127.0.0.2", "SyncAddr": "127.0.0.2", "Name": "Right wall", "MachineName": "right",
       "NodeRole": 1, "PortData": )" + std::to_string(dataPort) + R"(, "PortSync": )" + std::to_string(syncPort) +
           R"(, "Connected": {"Data": true}}]},)";
}
}  // namespace

TEST(VortrackRun, ASimulatingSystemShowsPeopleAtThePropsUnderItsSensor)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "People";
    fs::create_directories(project);
    const glm::vec3 eye(0.0f, 4.0f, 9.0f);
    const glm::quat q = glm::quatLookAt(glm::normalize(glm::vec3(0.0f, 0.5f, 0.0f) - eye), glm::vec3(0, 1, 0));
    vxtest::WriteFile(project / "People.vx", Project(eye, q));
    const fs::path shots = run.Folder().Path() / "shots";

    ASSERT_TRUE(run.Run({"-headless", "-frames", "240", "-project", (project / "People.vx").string(), "-screenshot",
                         shots.string()},
                        240s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    EXPECT_NE(log.find("Vortrack started"), std::string::npos) << log;
    EXPECT_EQ(log.find("Wiring"), std::string::npos) << log;

    const vxtest::PngImage image = vxtest::LoadPng(shots / "Viewport.png");
    ASSERT_GT(image.width, 0) << log;
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(q));
    const glm::mat4 projection = glm::perspective(glm::radians(kViewAngle), w / h, 0.01f, 1000.0f);
    auto at = [&](glm::vec3 p) {
        const glm::vec4 c = projection * view * glm::vec4(p, 1.0f);
        return image.At(static_cast<int>((c.x / c.w * 0.5f + 0.5f) * w), static_cast<int>((0.5f - c.y / c.w * 0.5f) * h));
    };
    // A 1 m box stands on each prop's floor point (from 0.1 m up), in the sensor's red.
    EXPECT_GT(Red(at({-1.5f, 0.6f, 0.0f})), 60) << log;
    EXPECT_GT(Red(at({1.5f, 0.6f, 0.0f})), 60) << log;
    EXPECT_LT(Red(at({0.0f, 0.6f, 0.0f})), 30);
}

TEST(VortrackRun, APrimarySendsItsPointsToItsConnectedMachineAsVtsDatagrams)
{
    int dataPort = 0, syncPort = 0, castPort = 0;
    const int data = BoundSocket("127.0.0.2", SOCK_STREAM, dataPort);
    const int sync = BoundSocket("127.0.0.2", SOCK_STREAM, syncPort);
    ASSERT_GE(data, 0) << "127.0.0.2 cannot be bound here";
    ASSERT_GE(sync, 0);
    const int udp = BoundSocket("127.0.0.2", SOCK_DGRAM, castPort);
    ASSERT_GE(udp, 0);
    ::close(udp);

    // The listener takes the machine's place on the tracker's port.
    const std::string script = std::string(VX_TEST_DATA_DIR) + "/tracking/vts_listener.py";
    FILE* listener = ::popen(("/usr/bin/timeout 200 /usr/bin/python3 " + script + " 127.0.0.2 " +
                              std::to_string(castPort) + " 150")
                                 .c_str(),
                             "r");
    ASSERT_NE(listener, nullptr);
    char line[1024] = {};
    ASSERT_NE(::fgets(line, sizeof line, listener), nullptr);
    ASSERT_STREQ(line, "ready\n");

    const std::string machines = MachineOn127002(dataPort, syncPort);
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "People";
    fs::create_directories(project);
    const glm::vec3 eye(0.0f, 4.0f, 9.0f);
    const glm::quat q = glm::quatLookAt(glm::normalize(glm::vec3(0.0f, 0.5f, 0.0f) - eye), glm::vec3(0, 1, 0));
    vxtest::WriteFile(project / "People.vx", Project(eye, q, machines, castPort));
    vxtest::WriteOwnClusterChannels(run.ConfigDir());
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-vornet", "-project", (project / "People.vx").string()}));

    pollfd waiting{data, POLLIN, 0};
    ASSERT_GT(::poll(&waiting, 1, 120000), 0) << "the Primary connects to its machine\n" << run.Err().substr(0, 2000);
    const int link = ::accept(data, nullptr, nullptr);
    ASSERT_GE(link, 0);

    // The first datagram with points names the system and the sensor, with a point at each prop.
    const bool got = ::fgets(line, sizeof line, listener) != nullptr;
    ::pclose(listener);
    EXPECT_TRUE(run.WaitForLog("Vortrack started", 60s, project / "Logs"));
    const std::string logs = vxtest::ProgramRun::AllLogsIn(project / "Logs");
    ::close(link);
    run.Signal(SIGTERM);
    EXPECT_TRUE(run.Wait(60s));
    ::close(data);
    ::close(sync);
    ASSERT_TRUE(got) << logs.substr(0, 4000);
    const std::string text = line;
    EXPECT_EQ(text.rfind("VTS-7302 ", 0), 0u) << text;
    EXPECT_NE(text.find(" 7301 -1.50,0.00 1.50,0.00"), std::string::npos) << text;
}

TEST(VortrackRun, APrimaryTracksThePeopleItsConnectedMachineSees)
{
    int dataPort = 0, syncPort = 0, castPort = 0;
    const int data = BoundSocket("127.0.0.2", SOCK_STREAM, dataPort);
    const int sync = BoundSocket("127.0.0.2", SOCK_STREAM, syncPort);
    ASSERT_GE(data, 0) << "127.0.0.2 cannot be bound here";
    ASSERT_GE(sync, 0);
    const int udp = BoundSocket("127.0.0.2", SOCK_DGRAM, castPort);
    ASSERT_GE(udp, 0);
    ::close(udp);

    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "People";
    fs::create_directories(project);
    // The machine's tracker: its sensor sees one person at (-1.5, 0) of the shared sensor 7301,
    // which has no camera on the Primary.
    const std::string pidFile = (run.Folder().Path() / "peer.pid").string();
    const std::string script = std::string(VX_TEST_DATA_DIR) + "/tracking/vts_peer.py";
    FILE* peer = ::popen(("sh -c 'echo $$ > " + pidFile + "; exec /usr/bin/timeout 200 /usr/bin/python3 " + script +
                          " 127.0.0.2 " + std::to_string(castPort) + " 7301 -1.5 0 150'")
                             .c_str(),
                         "r");
    ASSERT_NE(peer, nullptr);
    struct PeerStop
    {
        FILE* peer;
        std::string pidFile;
        ~PeerStop()
        {
            std::string pid = vxtest::ReadFile(pidFile);
            while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
            if (!pid.empty()) ::kill(std::stoi(pid), SIGTERM);
            ::pclose(peer);
        }
    } stopPeer{peer, pidFile};
    char line[512] = {};
    ASSERT_NE(::fgets(line, sizeof line, peer), nullptr);
    ASSERT_STREQ(line, "ready\n");

    const glm::vec3 eye(0.0f, 4.0f, 9.0f);
    const glm::quat q = glm::quatLookAt(glm::normalize(glm::vec3(0.0f, 0.5f, 0.0f) - eye), glm::vec3(0, 1, 0));
    vxtest::WriteFile(project / "People.vx", Project(eye, q, MachineOn127002(dataPort, syncPort), castPort, false));
    vxtest::WriteOwnClusterChannels(run.ConfigDir());
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-vornet", "-project", (project / "People.vx").string(),
                           "-screenshot", shots.string()}));
    pollfd waiting{data, POLLIN, 0};
    ASSERT_GT(::poll(&waiting, 1, 120000), 0) << "the Primary connects to its machine\n" << run.Err().substr(0, 2000);
    const int link = ::accept(data, nullptr, nullptr);
    ASSERT_GE(link, 0);
    // The machine heard the Primary's (empty) cycle and answers with its points.
    ASSERT_NE(::fgets(line, sizeof line, peer), nullptr);
    EXPECT_EQ(std::string(line).rfind("sending to ", 0), 0u) << line;
    EXPECT_TRUE(run.WaitForLog("Vortrack receives points from 127.0.0.2", 90s, project / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(project / "Logs").substr(0, 4000);
    run.Signal(SIGTERM);
    EXPECT_TRUE(run.Wait(60s));
    ::close(link);
    ::close(data);
    ::close(sync);

    // The person stands where the machine saw it, in the system's own blue (no sensor here saw it).
    const vxtest::PngImage image = vxtest::LoadPng(shots / "Viewport.png");
    ASSERT_GT(image.width, 0);
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(q));
    const glm::mat4 projection = glm::perspective(glm::radians(kViewAngle), w / h, 0.01f, 1000.0f);
    auto at = [&](glm::vec3 p) {
        const glm::vec4 c = projection * view * glm::vec4(p, 1.0f);
        return image.At(static_cast<int>((c.x / c.w * 0.5f + 0.5f) * w), static_cast<int>((0.5f - c.y / c.w * 0.5f) * h));
    };
    EXPECT_GT(Blue(at({-1.5f, 0.6f, 0.0f})), 60);
    EXPECT_LT(Blue(at({1.5f, 0.6f, 0.0f})), 30);
}

TEST(VortrackRun, AnOakSimulatorsDiscBecomesAPersonUnderItsSensor)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Oak";
    fs::create_directories(project);
    const glm::vec3 eye(0.0f, 4.0f, 9.0f);
    const glm::quat q = glm::quatLookAt(glm::normalize(glm::vec3(0.0f, 0.5f, 0.0f) - eye), glm::vec3(0, 1, 0));
    // The debug OAK receiver simulates one steady disc in the middle of its 640 x 400 picture.
    const std::string device = vxtest::DeviceRecord(
        6001, 10036, "OAK receiver", false,
        R"({"invert": false, "useRGBStream": false, "debug": true, "depthRange": [500, 4000], "useMask": false,
            "invertMask": false, "maskNodes": [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 1.0]]})");
    std::string text = Project(eye, q, "\n  \"Devices\": {\"Nodes\": [" + device + "], \"Comments\": []},", 24443, false);
    // The sensor reads the device; no props stand on the floor.
    const std::string sensorData = R"("Data": {"Resolution": [0, 0]}})";
    text.replace(text.find(sensorData), sensorData.size(), R"("Data": {"Resolution": [0, 0], "Device": 6001}})");
    for (const char* prop : {"Left", "Right"})
    {
        const std::size_t at = text.find(std::string(",\n    {\"VXId\": ") + (prop[0] == 'L' ? "7303" : "7304"));
        ASSERT_NE(at, std::string::npos);
        // Up to the prop's own closing brace, behind its empty "Data".
        const std::size_t dataClose = text.find('}', text.find("\"Data\"", at));
        text.erase(at, text.find('}', dataClose + 1) + 1 - at);
    }
    vxtest::WriteFile(project / "Oak.vx", text);
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Start({"-headless", "-frames", "100000", "-project", (project / "Oak.vx").string(), "-screenshot",
                           shots.string()}));
    ASSERT_TRUE(run.WaitForLog("Vortrack started", 90s, project / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(project / "Logs").substr(0, 4000);
    ASSERT_TRUE(run.WaitForLog("Simulator started.", 90s, project / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(project / "Logs").substr(0, 4000);
    // The tracker's first cycles on the simulator's frames follow within frames; reading the
    // log once more lets some pass.
    ASSERT_TRUE(run.WaitForLog("Simulator started.", 10s, project / "Logs"));
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    const std::string logs = vxtest::ProgramRun::AllLogsIn(project / "Logs") +
                             vxtest::ProgramRun::AllLogsIn(run.DataDir() / "logs");
    EXPECT_EQ(logs.find("could not read a depth frame"), std::string::npos) << logs.substr(0, 4000);

    const vxtest::PngImage image = vxtest::LoadPng(shots / "Viewport.png");
    ASSERT_GT(image.width, 0) << logs.substr(0, 4000);
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(q));
    const glm::mat4 projection = glm::perspective(glm::radians(kViewAngle), w / h, 0.01f, 1000.0f);
    // The simulator's disc wanders, so the person's box (1 m, from 0.1 m up, in the sensor's
    // red) stands somewhere on the floor the sensor sees: 5.6 m x 3.5 m from 3 m up with its
    // 86-degree angle over a 640 x 400 picture. Red is counted over that volume's screen
    // rectangle (the sensor's own body, 3 m up, lies above it).
    auto onScreen = [&](glm::vec3 p) {
        const glm::vec4 c = projection * view * glm::vec4(p, 1.0f);
        return glm::vec2((c.x / c.w * 0.5f + 0.5f) * w, (0.5f - c.y / c.w * 0.5f) * h);
    };
    glm::vec2 lo(w, h), hi(0.0f);
    for (float x : {-2.9f, 2.9f})
        for (float y : {0.1f, 1.1f})
            for (float z : {-1.9f, 1.9f})
            {
                const glm::vec2 s = onScreen({x, y, z});
                lo = glm::min(lo, s);
                hi = glm::max(hi, s);
            }
    ASSERT_GT(onScreen({0.0f, 3.0f, 0.0f}).y + 4.0f, 0.0f);
    ASSERT_LT(onScreen({0.0f, 3.0f, 0.0f}).y, lo.y) << "the sensor's body above the counted rectangle";
    int red = 0, outside = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            if (Red(image.At(x, y)) < 100) continue;
            const bool inside = x >= int(lo.x) && x <= int(hi.x) && y >= int(lo.y) && y <= int(hi.y);
            ++(inside ? red : outside);
        }
    EXPECT_GT(red, 300) << "the person's box";
    // Outside it, only the small sensor body is red.
    EXPECT_LT(outside, red / 2);
}
