// Video screens, a marker and a null object in the running program: a hand-written project whose
// timeline plays a red-and-green pattern into a thrower 3 m in front of a flat screen (left) and
// a curved screen (right). The headless run's "Viewport.png" shows, where the stored camera puts
// them, the red half on the flat screen and the green half on the curved one, and a yellow
// marker parented to a null object at its place; the log has no wiring warning and no object
// kind reported missing.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

const glm::vec3 kFlat(-1.2f, 1.0f, 0.0f);
const glm::vec3 kCurved(1.2f, 1.0f, 0.0f);
const glm::vec3 kThrower(0.0f, 1.0f, 3.0f);
const glm::vec3 kMarker(0.0f, 0.0f, 1.5f);
constexpr float kStageScreensViewAngle = 30.0f;

std::string Vec(const glm::vec3& v)
{
    char text[96];
    std::snprintf(text, sizeof text, "[%.6f, %.6f, %.6f]", v.x, v.y, v.z);
    return text;
}

std::string Project(const glm::vec3& eye, const glm::quat& q)
{
    char camera[256];
    std::snprintf(camera, sizeof camera, R"("Camera.pos": [%.6f, %.6f, %.6f], "Camera.rot": [%.6f, %.6f, %.6f, %.6f])",
                  eye.x, eye.y, eye.z, q.x, q.y, q.z, q.w);
    const std::string checker = Node(
        2, 182, "Checkerboard", 240.0f, "",
        Pin(2, "CheckerResolutio", 21, "Resolution", false, R"({"Value": [320, 180], "Default": [320, 180]})") + "," +
            Pin(2, "CheckerColumnsAa", 2, "Columns", false, R"({"Value": 2})") + "," +
            Pin(2, "CheckerRowsAaaaa", 2, "Rows", false, R"({"Value": 1})") + "," +
            Pin(2, "CheckerColorOneA", 6, "Color 1", false, R"({"Value": [1, 0, 0, 1], "Default": [1, 0, 0, 1]})") +
            "," + Pin(2, "CheckerColorTwoA", 6, "Color 2", false, R"({"Value": [0, 1, 0, 1], "Default": [0, 1, 0, 1]})"),
        Pin(2, "CheckerOutputAaa", 7, "Output", true));
    const std::string nodes = vxtest::TickNode() + "," + checker + "," + vxtest::RenderTextureNode(3, "ToThro", "7101");
    const std::string wires = Wire(10, "TickRunOutputAaa", "ToThroInLifeAaaa") + "," +
                              Wire(11, "CheckerOutputAaa", "ToThroTextureAaa");
    // 50 degrees high: the image is 2.8 m high and 5 m wide where the screens stand.
    const std::string capture = R"({"VFov": 50.0, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0})";
    return std::string(R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {)") + camera + R"(},
  "Viewport": {
   "ViewAngle": 30,
   "Objects": [
    {"VXId": 7101, "VXType": 0, "Type": 3, "Name": "Thrower", "Pos": )" + Vec(kThrower) + R"(,
     "Data": {"Resolution": [320, 180], "Type": 0, "Flip": false, "Capture": )" + capture + R"(}},
    {"VXId": 7102, "VXType": 0, "Type": 1, "Name": "Flat", "Pos": )" + Vec(kFlat) + R"(, "Size": [2, 1.125, 0.01],
     "Data": {"Resolution": [640, 360], "Throwers": [7101]}},
    {"VXId": 7103, "VXType": 0, "Type": 1, "Name": "Curved", "Pos": )" + Vec(kCurved) + R"(, "Size": [2, 1, 0.5],
     "Data": {"Resolution": [640, 320], "Throwers": [7101],
              "Curved": {"shapeType": 1, "depth": 1.0, "angle": 360.0, "segmentsLat": 16, "segmentsLong": 12, "normalInside": true}}},
    {"VXId": 7104, "VXType": 0, "Type": 9, "Name": "Rig", "Pos": )" + Vec(kMarker) + R"(, "Data": {}},
    {"VXId": 7105, "VXType": 0, "Type": 13, "Name": "Spot", "Pos": )" + Vec(kMarker) + R"(, "Parent": 7104,
     "Color": [1, 1, 0], "Data": {}}]},
  "Groups": [
    {"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
      {"VXId": 5020, "VXType": 19, "Name": "Pattern show", "Duration": 3600.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 1,
       "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
       "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Pattern layer", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 3600.0,
         "Setup": {"VXId": 5022, "Variables": [], "Nodes": [)" + nodes + R"(], "Connections": [)" + wires +
           R"(], "Comments": []}}],
       "Sections": [{"VXId": 5023, "VXType": 31, "Name": "All", "Timeline": 5020, "Pos": [0.0, 60.0, 0.0], "Color": [0.2, 0.5, 0.9]}]}]}
  ],
  "Focused": 5020
})";
}

int Best(const vxtest::PngImage& image, glm::vec2 at, const std::function<int(const unsigned char*)>& score)
{
    int best = -1000;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
        {
            const int x = static_cast<int>(at.x) + dx, y = static_cast<int>(at.y) + dy;
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
            best = std::max(best, score(image.At(x, y)));
        }
    return best;
}
int StageScreensRed(const unsigned char* p) { return p[0] - std::max(p[1], p[2]); }
int StageScreensGreen(const unsigned char* p) { return p[1] - std::max(p[0], p[2]); }
int Yellow(const unsigned char* p) { return std::min(p[0], p[1]) - p[2]; }
}  // namespace

TEST(ProgramStageScreens, ThrownPatternLandsOnAFlatAndACurvedScreenBesideAMarkerUnderANull)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Screens";
    fs::create_directories(project);
    const glm::vec3 eye(0.0f, 1.5f, 6.5f);
    const glm::quat q = glm::quatLookAt(glm::normalize(glm::vec3(0.0f, 0.8f, 0.0f) - eye), glm::vec3(0, 1, 0));
    vxtest::WriteFile(project / "Screens.vx", Project(eye, q));
    const fs::path shots = run.Folder().Path() / "shots";

    // The pictures come from the last frame; the show's time plays no part in them.
    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (project / "Screens.vx").string(), "-screenshot",
                         shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    const vxtest::PngImage image = vxtest::LoadPng(shots / "Viewport.png");
    ASSERT_GT(image.width, 0) << log;
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(q));
    const glm::mat4 projection = glm::perspective(glm::radians(kStageScreensViewAngle), w / h, 0.01f, 1000.0f);
    auto pixel = [&](glm::vec3 p) {
        const glm::vec4 c = projection * view * glm::vec4(p, 1.0f);
        return glm::vec2((c.x / c.w * 0.5f + 0.5f) * w, (0.5f - c.y / c.w * 0.5f) * h);
    };

    // The thrower's image is red left of its axis and green right of it.
    EXPECT_GT(Best(image, pixel(kFlat), StageScreensRed), 150) << "flat screen, middle";
    EXPECT_GT(Best(image, pixel(kFlat + glm::vec3(-0.6f, 0.3f, 0.0f)), StageScreensRed), 150) << "flat screen, upper left";
    // The curved screen's middle column lies 0.5 m behind its ends.
    EXPECT_GT(Best(image, pixel(kCurved + glm::vec3(0.0f, 0.0f, -0.5f)), StageScreensGreen), 150) << "curved screen, middle";
    EXPECT_GT(Best(image, pixel(kCurved + glm::vec3(0.7f, 0.2f, -0.2f)), StageScreensGreen), 100) << "curved screen, right";
    // The marker in its colour, 0.4 m high on its tip, where its null parent holds it.
    EXPECT_GT(Best(image, pixel(kMarker + glm::vec3(0.0f, 0.2f, 0.0f)), Yellow), 100) << "marker";

    EXPECT_EQ(log.find("Wiring"), std::string::npos) << log;
    // The devices' back ends and the TouchDesigner component runtime say which vendor libraries
    // this machine lacks ("NDI not available", the VR runtime, Antilatency); only the stage's own
    // "not available" counts.
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("NDI not available") == std::string::npos && line.find("][Devices]") == std::string::npos &&
            line.find("] TouchEngine: ") == std::string::npos)
        {
            EXPECT_EQ(line.find("not available"), std::string::npos) << line;
        }
    EXPECT_EQ(log.find("Could not load model"), std::string::npos) << log;
}
