// The ZovAdaru system in the built program, headless, in a network namespace of the test's own:
// a Python RTTrP source plays to the project's BlackTrax receiver on 127.0.0.1, and the system
// that follows the source's "Hat" trackable draws its pyramid where the trackable is, moved by
// the system's own place: the run's "Viewport.png" shows the system's green at the tracker's
// stage position and nothing at the system's origin, where the tracker stands before data.
#include "e2e/OwnNetwork.h"
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr int kZovAdaruPort = 24002;
constexpr float kZovAdaruViewAngle = 30.0f;
// The sender's "Hat" stands at (-1, -2, -3); the system at (1, 3, 3) puts it 1 m above the
// origin, clear of the floor whichever way the trackable turns it.
const glm::vec3 kSystemAt(1.0f, 3.0f, 3.0f);
const glm::vec3 kTrackerAt(0.0f, 1.0f, 0.0f);

std::string ZovAdaruShow(const glm::vec3& eye, const glm::quat& q)
{
    char camera[256];
    std::snprintf(camera, sizeof camera, R"("Camera.pos": [%.6f, %.6f, %.6f], "Camera.rot": [%.6f, %.6f, %.6f, %.6f])",
                  eye.x, eye.y, eye.z, q.x, q.y, q.z, q.w);
    const std::string receiver =
        std::string(R"({"Address": "", "Local Port": )") + std::to_string(kZovAdaruPort) +
        R"(, "Data types": [{"Position": true}, {"Orientation": true}, {"Acceleration": true}, )"
        R"({"Velocity": true}, {"LEDs": true}], "Interpolate": false, "Delay": 5000, "Multicast": false})";
    std::string project = vxtest::CanvasOnOutputShow(64, 64, vxtest::TickNode(3), "");
    const std::string devices = R"("Devices": {"Nodes": [)" +
                                vxtest::DeviceRecord(9101, 10015, "BlackTrax receiver 0", false, receiver) +
                                R"(], "Comments": []})";
    const std::string settings = std::string(R"("ProjectSettings": {)") + camera + "}";
    const std::string system =
        R"({"VXId": 7300, "VXType": 0, "Type": 16, "Name": "Tracking",)"
        R"( "Pos": [1, 3, 3], "Color": [0, 1, 0], "Data": {"Device": 9101, "HelperSphere": true,)"
        R"( "BeaconCollection": [{"VXId": 7301, "VXType": 28, "Parent": 7300, "Names": "Hat", "Visible": true}],)"
        R"( "BeaconMultiplier": 1.0, "RenderScale": 6.0}}, )";
    // The show's own viewport section (its canvas) takes the system and the view angle.
    const std::string objects = R"("Viewport": {"Objects": [)";
    const std::size_t at = project.find(objects);
    if (at == std::string::npos) return std::string();
    project.insert(at + objects.size(), system);
    project.insert(at + std::string(R"("Viewport": {)").size(), R"("ViewAngle": 30, )");
    project.insert(project.find('{') + 1, devices + ", " + settings + ", ");
    return project;
}

std::string InNamespace(pid_t pid, const std::string& command)
{
    return "/usr/bin/nsenter -t " + std::to_string(pid) + " -U -n --preserve-credentials " + command;
}

// How many pixels within `radius` of a point are the system's green.
int GreenPixelsNear(const vxtest::PngImage& image, glm::vec2 at, int radius)
{
    int count = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const int x = static_cast<int>(at.x) + dx, y = static_cast<int>(at.y) + dy;
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
            const unsigned char* p = image.At(x, y);
            if (int(p[1]) - std::max(int(p[0]), int(p[2])) > 20) ++count;
        }
    return count;
}
}  // namespace

TEST(ProgramZovAdaruRun, ATrackerOfAPlayingSourceIsDrawnWhereTheSourcePutsIt)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Tracking";
    fs::create_directories(project);
    const glm::vec3 eye(0.0f, 1.5f, 4.5f);
    const glm::quat q = glm::quatLookAt(glm::normalize(kTrackerAt - eye), glm::vec3(0, 1, 0));
    const std::string show = ZovAdaruShow(eye, q);
    ASSERT_FALSE(show.empty());
    vxtest::WriteFile(project / "Tracking.vx", show);
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.StartWrapped(vxtest::OwnMulticastNetworkWrapper(),
                                 {"-headless", "-frames", "100000", "-project", (project / "Tracking.vx").string(),
                                  "-screenshot", shots.string()}));
    ASSERT_TRUE(run.WaitForLog("\"BlackTrax receiver 0\" enabled (local)", 90s, project / "Logs"))
        << vxtest::ProgramRun::AllLogsIn(project / "Logs") << run.Err().substr(0, 2000);

    const std::string sender = InNamespace(run.Pid(), "/usr/bin/timeout 120 /usr/bin/python3 " + std::string(VX_TEST_DATA_DIR) +
                                                          "/rttrp/rttrp_sender.py 127.0.0.1 " +
                                                          std::to_string(kZovAdaruPort) + " 12000 big 10");
    const std::string pid = vxtest::CommandOutput("{ " + sender + " >/dev/null 2>&1 & echo $!; }");
    const bool heard = run.WaitForLog("BlackTrax receiver 0\" received \"", 90s, project / "Logs");
    // The frames after the first batch follow the trackable (the line comes once a second).
    std::this_thread::sleep_for(1500ms);
    const bool ranThrough = run.Running();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.Wait(60s));
    vxtest::CommandOutput("kill " + pid + " 2>/dev/null");
    const std::string logs = vxtest::ProgramRun::AllLogsIn(project / "Logs") + run.LatestLog();
    ASSERT_TRUE(ranThrough) << run.Err().substr(0, 4000);
    ASSERT_TRUE(heard) << logs.substr(0, 6000);

    const vxtest::PngImage image = vxtest::LoadPng(shots / "Viewport.png");
    ASSERT_GT(image.width, 0) << logs.substr(0, 4000);
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(q));
    const glm::mat4 projection = glm::perspective(glm::radians(kZovAdaruViewAngle), w / h, 0.01f, 1000.0f);
    auto pixel = [&](glm::vec3 p) {
        const glm::vec4 c = projection * view * glm::vec4(p, 1.0f);
        return glm::vec2((c.x / c.w * 0.5f + 0.5f) * w, (0.5f - c.y / c.w * 0.5f) * h);
    };
    // The pyramid (apex at the tracker, base 1.05 m behind it and 0.63 m wide): its faces meet
    // at the tracker's place; the system's own origin, where the tracker stood before data,
    // stays empty.
    EXPECT_GT(GreenPixelsNear(image, pixel(kTrackerAt), 20), 30) << "the tracker";
    EXPECT_EQ(GreenPixelsNear(image, pixel(kSystemAt), 20), 0) << "the system's origin";
    EXPECT_EQ(logs.find("Wiring"), std::string::npos) << logs.substr(0, 4000);
}
