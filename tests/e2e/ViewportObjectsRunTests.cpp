// The stage objects in the viewport of the running program: a hand-written project whose
// timeline plays a black-and-white checkerboard into a thrower, which casts it onto a blue plane
// primitive that a magenta projector observes; a canvas and an object collection beside them,
// and a stored viewport camera. The headless run's "Viewport.png" shows, where that camera
// projects them, the grid's centre lines, the two halves of the pattern on the plane with the
// plane's own colour beside them, and the projector's frustum edges.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr double kViewportObjectsPi = 3.14159265358979323846;
// The thrower's image is 0.9 m high where it meets the plane, 2 m in front of it.
const double kViewportObjectsThrowerVFov = 2.0 * std::atan(0.45 / 2.0) * 180.0 / kViewportObjectsPi;
const glm::vec3 kPlane(-3.0f, 1.0f, -3.0f);
const glm::vec3 kViewportObjectsThrower(-3.0f, 1.0f, -1.0f);
const glm::vec3 kProjector(-3.0f, 1.0f, 0.0f);
constexpr double kViewportObjectsProjectorVFov = 40.0;
// The viewport's view angle, narrow so that the frustum is many pixels large.
constexpr float kViewportObjectsViewAngle = 30.0f;

std::string ViewportObjectsVec(const glm::vec3& v)
{
    char text[96];
    std::snprintf(text, sizeof text, "[%.6f, %.6f, %.6f]", v.x, v.y, v.z);
    return text;
}

std::string ViewportObjectsProject(const glm::vec3& eye, const glm::quat& q)
{
    char camera[256];
    std::snprintf(camera, sizeof camera, R"("Camera.pos": [%.6f, %.6f, %.6f], "Camera.rot": [%.6f, %.6f, %.6f, %.6f])",
                  eye.x, eye.y, eye.z, q.x, q.y, q.z, q.w);
    const std::string nodes = vxtest::TickNode() + "," + vxtest::CheckerboardNode(2, 320, 180, 2, 1) + "," +
                              vxtest::RenderTextureNode(3, "ToThro", "7101");
    const std::string wires = vxtest::Wire(10, "TickRunOutputAaa", "ToThroInLifeAaaa") + "," +
                              vxtest::Wire(11, "CheckerOutputAaa", "ToThroTextureAaa");
    const std::string throwerCapture =
        R"({"VFov": )" + std::to_string(kViewportObjectsThrowerVFov) + R"(, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0})";
    const std::string projectorCapture = R"({"VFov": )" + std::to_string(kViewportObjectsProjectorVFov) +
                                         R"(, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0, "Frustum": true})";
    return std::string(R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {)") + camera + R"(},
  "Viewport": {
   "ViewAngle": 30,
   "Collections": [{"VXId": 6000, "VXType": 24, "Name": "Rig"}],
   "Objects": [
    {"VXId": 7100, "VXType": 0, "Type": 0, "Name": "Canvas", "Data": {"Res": [320, 180]}},
    {"VXId": 7101, "VXType": 0, "Type": 3, "Name": "Thrower", "Pos": )" + ViewportObjectsVec(kViewportObjectsThrower) + R"(, "Collection": 6000,
     "Data": {"Resolution": [320, 180], "Type": 0, "Flip": false, "Capture": )" + throwerCapture + R"(}},
    {"VXId": 7102, "VXType": 0, "Type": 11, "Name": "Plane", "Pos": )" + ViewportObjectsVec(kPlane) + R"(,
     "Rot": [0.70710678, 0, 0, 0.70710678], "Size": [2, 1, 1], "RenderMode": 1, "Color": [0, 0, 1], "Collection": 6000,
     "Data": {"Type": 0, "Autoblend": false, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5},
              "Throwers": [7101]}},
    {"VXId": 7103, "VXType": 0, "Type": 4, "Name": "Projector", "Pos": )" + ViewportObjectsVec(kProjector) + R"(, "Color": [1, 0, 1],
     "Collection": 6000, "Data": {"Resolution": [640, 360], "Viewport": true, "Sources": [7102], "Capture": )" +
           projectorCapture + R"(}}]},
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

// The best value of a score over the pixels within two of a point.
int ViewportObjectsBest(const vxtest::PngImage& image, glm::vec2 at, const std::function<int(const unsigned char*)>& score)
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
int RedOverGreen(const unsigned char* p) { return p[0] - p[1]; }
int BlueOverGreen(const unsigned char* p) { return p[2] - p[1]; }
int Magenta(const unsigned char* p) { return std::min(p[0], p[2]) - p[1]; }
int ViewportObjectsDarkness(const unsigned char* p) { return 255 - std::max({p[0], p[1], p[2]}); }
int ViewportObjectsWhiteness(const unsigned char* p) { return std::min({p[0], p[1], p[2]}); }
int PlaneBlue(const unsigned char* p) { return p[2] - std::max(p[0], p[1]); }
}  // namespace

TEST(ProgramViewport, TheScreenshotShowsTheThrownPatternOnThePlaneAndTheProjectorsFrustum)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Rig";
    fs::create_directories(project);
    const glm::vec3 eye(0.0f, 2.0f, 3.0f);
    const glm::quat q = glm::quatLookAt(glm::normalize(glm::vec3(-2.2f, 0.5f, -1.2f) - eye), glm::vec3(0, 1, 0));
    vxtest::WriteFile(project / "Rig.vx", ViewportObjectsProject(eye, q));
    const fs::path shots = run.Folder().Path() / "shots";

    // The pictures come from the last frame; the show's time plays no part in them.
    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "120", "-project", (project / "Rig.vx").string(), "-screenshot",
                         shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    const vxtest::PngImage image = vxtest::LoadPng(shots / "Viewport.png");
    ASSERT_GT(image.width, 0) << log;
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(q));
    const glm::mat4 projection = glm::perspective(glm::radians(kViewportObjectsViewAngle), w / h, 0.01f, 1000.0f);
    auto pixel = [&](glm::vec3 p) {
        const glm::vec4 c = projection * view * glm::vec4(p, 1.0f);
        return glm::vec2((c.x / c.w * 0.5f + 0.5f) * w, (0.5f - c.y / c.w * 0.5f) * h);
    };

    // The grid's centre lines, away from the objects: dark red along x, dark blue along z.
    for (float t : {-1.5f, -2.0f})
    {
        EXPECT_GT(ViewportObjectsBest(image, pixel({t, 0, 0}), RedOverGreen), 20) << "x axis at " << t;
        EXPECT_GT(ViewportObjectsBest(image, pixel({0, 0, t}), BlueOverGreen), 20) << "z axis at " << t;
    }

    // The pattern where the thrower's image meets the plane (1.6 x 0.9 m about its centre):
    // black on the left half, white on the right; the plane's own blue outside the image.
    EXPECT_GT(ViewportObjectsBest(image, pixel(kPlane + glm::vec3(-0.4f, 0.0f, 0.0f)), ViewportObjectsDarkness), 200) << "left half";
    EXPECT_GT(ViewportObjectsBest(image, pixel(kPlane + glm::vec3(0.4f, 0.2f, 0.0f)), ViewportObjectsWhiteness), 200) << "right half";
    EXPECT_GT(ViewportObjectsBest(image, pixel(kPlane + glm::vec3(0.93f, 0.0f, 0.0f)), PlaneBlue), 150) << "unlit part";

    // The projector's frustum (0.25 m deep, looking down -z) is a dark pyramid with its edges
    // in the projector's colour. Seen from above and to the right, three of its side edges face
    // the camera; each is sampled 80 % of the way from the apex to its corner.
    const float top = 0.25f * static_cast<float>(std::tan(kViewportObjectsProjectorVFov / 2.0 * kViewportObjectsPi / 180.0));
    const float right = top * 640.0f / 360.0f;
    const glm::vec3 apex = kProjector;
    auto corner = [&](float sx, float sy) { return apex + glm::vec3(sx * right, sy * top, -0.25f); };
    for (const glm::vec2 c : {glm::vec2(-1, 1), glm::vec2(1, 1), glm::vec2(1, -1)})
        EXPECT_GT(ViewportObjectsBest(image, pixel(glm::mix(apex, corner(c.x, c.y), 0.8f)), Magenta), 60)
            << "frustum edge to " << c.x << ", " << c.y;
    // The middle of the top face is dark, not the edges' colour.
    const glm::vec3 faceMiddle = (apex + corner(-1, 1) + corner(1, 1)) / 3.0f;
    EXPECT_LT(ViewportObjectsBest(image, pixel(faceMiddle), Magenta), 60);

    EXPECT_EQ(log.find("Wiring"), std::string::npos) << log;
}
