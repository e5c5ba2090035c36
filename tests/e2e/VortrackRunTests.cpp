// The people tracker in the built program, headless: a project holds a sensor 3 m up looking
// down, a running Vortrack system simulating from the people props on the floor, and two
// props under the sensor. The log shows "Vortrack started", and "Viewport.png" shows a person
// box in the sensor's colour standing on each prop's floor point, and none between them.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr float kViewAngle = 30.0f;

std::string Project(const glm::vec3& eye, const glm::quat& q)
{
    char camera[256];
    std::snprintf(camera, sizeof camera, R"("Camera.pos": [%.6f, %.6f, %.6f], "Camera.rot": [%.6f, %.6f, %.6f, %.6f])",
                  eye.x, eye.y, eye.z, q.x, q.y, q.z, q.w);
    return std::string(R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {)") + camera + R"(},
  "DAssets": [],
  "RAssets": [],
  "Viewport": {
   "ViewAngle": 30,
   "Objects": [
    {"VXId": 7301, "VXType": 0, "Type": 17, "Name": "Sensor", "Pos": [0, 3, 0],
     "Color": [1, 0, 0], "Data": {"Resolution": [0, 0]}},
    {"VXId": 7302, "VXType": 0, "Type": 18, "Name": "Tracker", "Pos": [0, 0, 4], "Color": [0, 0, 1],
     "Data": {"Running": true, "Sensors": [7301], "simulatorMode": true, "forceScale": true, "showOpacity": 0.0}},
    {"VXId": 7303, "VXType": 0, "Type": 15, "Name": "Left", "Pos": [-1.5, 0, 0], "Data": {}},
    {"VXId": 7304, "VXType": 0, "Type": 15, "Name": "Right", "Pos": [1.5, 0, 0], "Data": {}}]}
})";
}

int Red(const unsigned char* p) { return p[0] - std::max(p[1], p[2]); }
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
