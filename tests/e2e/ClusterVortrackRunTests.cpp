// Two built programs as a cluster, each in a network namespace of its own joined by a veth pair
// (the Primary on 10.77.0.1, a machine started with -secondary on 10.77.0.2), each with its own
// folders and its own copy of one project: an OAK receiver in debug mode that runs on the
// Secondary's adapter (its simulator's disc wanders over the picture; the Primary's copy has it
// off), a sensor 3 m up looking down that reads it, and a running Vortrack system that lists
// the sensor. Only the Secondary has the camera, so only its tracker sees the disc; it sends its points to the Primary, whose
// tracker places a person there. From outside: a raw socket in the Primary's namespace reads a
// "VTS-<id>@<json>" datagram from the Secondary as the tracker's JSON, the Primary's log names
// the Secondary as the source of its points, and the Primary's viewport shows the person in the
// system's own colour (no sensor of the Primary saw it) on the floor under the sensor.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/TwoMachineNetwork.h"
#include "support/CommandOutput.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <algorithm>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr float kViewAngle = 30.0f;

// The project of both machines; on the Primary the OAK receiver is off (the camera is plugged
// into the Secondary, and a simulating receiver would simulate wherever it is on).
std::string TwoMachineTracking(const glm::vec3& eye, const glm::quat& q, bool cameraOn)
{
    char camera[256];
    std::snprintf(camera, sizeof camera, R"("Camera.pos": [%.6f, %.6f, %.6f], "Camera.rot": [%.6f, %.6f, %.6f, %.6f])",
                  eye.x, eye.y, eye.z, q.x, q.y, q.z, q.w);
    std::string device = vxtest::DeviceRecord(
        6001, 10036, "OAK receiver", false,
        R"({"invert": false, "useRGBStream": false, "debug": true, "depthRange": [500, 4000], "useMask": false,
            "invertMask": false, "maskNodes": [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 1.0]]})",
        cameraOn);
    // The camera is plugged into the Secondary.
    device.replace(device.find("localhost~127.0.0.1"), 19, "vb~10.77.0.2");
    const std::string name = vxtest::TwoMachineComputerName();
    return std::string(R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {)") + camera + R"(},
  "DAssets": [],
  "RAssets": [],
  "Devices": {"Nodes": [)" + device + R"(], "Comments": [], "VornetNodes": [
      {"DataAddr": "10.77.0.1", "SyncAddr": "10.77.0.1", "Name": "Main", "MachineName": ")" + name + R"(",
       "NodeRole": 0, "NIC0": [{"Addr": "10.77.0.1", "Name": "va", "Details": "02-00-00-00-00-01"}]},
      {"DataAddr": "10.77.0.2", "SyncAddr": "10.77.0.2", "Name": "Floor", "MachineName": "floor",
       "GroupName": ")" + name + R"(", "NodeRole": 1, "Connected": {"Data": true}}]},
  "Viewport": {
   "ViewAngle": 30,
   "Objects": [
    {"VXId": 7301, "VXType": 0, "Type": 17, "Name": "Sensor", "Pos": [0, 3, 0],
     "Color": [1, 0, 0], "Data": {"Resolution": [0, 0], "Device": 6001}},
    {"VXId": 7302, "VXType": 0, "Type": 18, "Name": "Tracker", "Pos": [0, 0, 4], "Color": [0, 0, 1],
     "Data": {"Running": true, "Sensors": [7301], "simulatorMode": false, "forceScale": true, "showOpacity": 0.0}}]}
})";
}

int Blue(const unsigned char* p) { return p[2] - std::max(p[0], p[1]); }
}  // namespace

TEST(ClusterVortrackRun, ThePrimaryTracksThePeopleTheSecondarysSensorSees)
{
    if (!vxtest::CanMakeTwoMachineNetwork()) GTEST_SKIP() << "no user and network namespaces with veth pairs here";
    const glm::vec3 eye(0.0f, 4.0f, 9.0f);
    const glm::quat q = glm::quatLookAt(glm::normalize(glm::vec3(0.0f, 0.5f, 0.0f) - eye), glm::vec3(0, 1, 0));
    vxtest::TwoMachines machines;
    const fs::path shots = machines.primary.Folder().Path() / "shots";
    {
        const std::string failed = machines.Start(TwoMachineTracking(eye, q, false), {"-screenshot", shots.string()}, {},
                                                  TwoMachineTracking(eye, q, true));
        ASSERT_EQ(failed, "");
    }
    const auto lines = [](const std::vector<fs::path>& folders) {
        return vxtest::LogLinesTagged(folders, {"][Vornet]", "][Device]", "][Vortrack]", "][OAK", "][Project]"});
    };
    const auto both = [&] {
        return "Secondary:\n" + lines(machines.secondaryLogs) + "\nPrimary:\n" + lines(machines.primaryLogs);
    };
    ASSERT_TRUE(vxtest::WaitForTextInLogs(machines.secondaryLogs, "Connected to \"Primary (data)\"", 120s,
                                          machines.secondary))
        << both();

    // The watcher reads what reaches the Primary from the Secondary on the tracker's port.
    const std::string script = std::string(VX_TEST_DATA_DIR) + "/tracking/vts_capture.py";
    FILE* capture = ::popen(
        machines.InPrimary("/usr/bin/timeout 200 /usr/bin/python3 " + script + " 10.77.0.2 24443 120 2>&1").c_str(),
        "r");
    ASSERT_NE(capture, nullptr);
    char line[1024] = {};
    ASSERT_NE(::fgets(line, sizeof line, capture), nullptr);
    ASSERT_STREQ(line, "ready\n");
    const bool got = ::fgets(line, sizeof line, capture) != nullptr;
    ::pclose(capture);
    const std::string datagram = got ? line : "";
    ASSERT_EQ(datagram.rfind("VTS-", 0), 0u) << datagram << both();

    // Both trackers run (the Secondary's from the project's Running, as the Primary's); the
    // camera runs on the Secondary alone.
    EXPECT_TRUE(vxtest::WaitForTextInLogs(machines.secondaryLogs, "Vortrack started", 60s, machines.secondary));
    EXPECT_TRUE(vxtest::WaitForTextInLogs(machines.primaryLogs, "Vortrack started", 60s, machines.primary));
    EXPECT_TRUE(vxtest::WaitForTextInLogs(machines.primaryLogs, "Vortrack receives points from 10.77.0.2", 90s,
                                          machines.primary))
        << both();
    const std::string primaryLog = lines(machines.primaryLogs);
    // The Primary ends first: its viewport is saved while the Secondary still sends.
    machines.primary.Signal(SIGTERM);
    EXPECT_TRUE(machines.primary.Wait(60s));
    machines.secondary.Signal(SIGTERM);
    EXPECT_TRUE(machines.secondary.Wait(60s));

    // The datagram: the Secondary's system, its address, the shared sensor and the disc's point
    // on the floor the sensor sees (5.6 m x 3.5 m from 3 m up), written as the tracker writes.
    EXPECT_EQ(datagram.rfind("VTS-7302 ip=10.77.0.2 sensor=7301 points=", 0), 0u) << datagram;
    EXPECT_NE(datagram.find(" form=ok machine=Floor"), std::string::npos) << datagram;
    float x = 99.0f, z = 99.0f;
    const std::size_t at = datagram.find(" x=");
    ASSERT_NE(at, std::string::npos) << datagram;
    ASSERT_EQ(std::sscanf(datagram.c_str() + at, " x=%f z=%f", &x, &z), 2) << datagram;
    EXPECT_LT(std::abs(x), 2.9f) << datagram;
    EXPECT_LT(std::abs(z), 1.9f) << datagram;
    // The Primary's copy of the camera is off; the Secondary's simulates.
    EXPECT_EQ(primaryLog.find("Starting simulator."), std::string::npos) << primaryLog;
    EXPECT_NE(lines(machines.secondaryLogs).find("Starting simulator."), std::string::npos);

    // The person stands on the floor under the sensor in the system's blue, not the sensor's red:
    // it came from the Secondary's points.
    const vxtest::PngImage image = vxtest::LoadPng(shots / "Viewport.png");
    ASSERT_GT(image.width, 0) << both();
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(q));
    const glm::mat4 projection = glm::perspective(glm::radians(kViewAngle), w / h, 0.01f, 1000.0f);
    auto onScreen = [&](glm::vec3 p) {
        const glm::vec4 c = projection * view * glm::vec4(p, 1.0f);
        return glm::vec2((c.x / c.w * 0.5f + 0.5f) * w, (0.5f - c.y / c.w * 0.5f) * h);
    };
    glm::vec2 lo(w, h), hi(0.0f);
    for (float px : {-2.9f, 2.9f})
        for (float py : {0.1f, 1.1f})
            for (float pz : {-1.9f, 1.9f})
            {
                const glm::vec2 s = onScreen({px, py, pz});
                lo = glm::min(lo, s);
                hi = glm::max(hi, s);
            }
    int blue = 0;
    for (int py = std::max(0, int(lo.y)); py <= std::min(image.height - 1, int(hi.y)); ++py)
        for (int px = std::max(0, int(lo.x)); px <= std::min(image.width - 1, int(hi.x)); ++px)
            if (Blue(image.At(px, py)) >= 100) ++blue;
    EXPECT_GT(blue, 300) << "the person's box\n" << both();
}
