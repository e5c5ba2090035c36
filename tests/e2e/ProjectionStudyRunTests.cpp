// The projection study in the running program: a hand-written project with a wall, a cube in
// front of it and a projector, whose "ProjectionStudy" section has the study on in shadow
// analysis. After a headless run "Viewport.png" shows, where the stored camera projects them,
// the wall white where the projector reaches it and black in the cube's shadow.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr float kProjectionStudyViewAngle = 30.0f;
// The projector at (-2, 0, 10) is 8 m wide on the wall (640 x 360, 4.5 m high); the cube halfway
// casts its shadow round the wall's centre.
const double kProjectionStudyProjectorVFov = 2.0 * std::atan(0.4 * 360.0 / 640.0) * 180.0 / 3.14159265358979323846;

std::string ProjectionStudyProject(const glm::vec3& eye, const glm::quat& q)
{
    char camera[256];
    std::snprintf(camera, sizeof camera, R"("Camera.pos": [%.6f, %.6f, %.6f], "Camera.rot": [%.6f, %.6f, %.6f, %.6f])",
                  eye.x, eye.y, eye.z, q.x, q.y, q.z, q.w);
    return std::string(R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {)") + camera + R"(},
  "Viewport": {
   "ViewAngle": 30,
   "Objects": [
    {"VXId": 7101, "VXType": 0, "Type": 11, "Name": "Wall", "Pos": [0, 0, 0], "Rot": [0.70710678, 0, 0, 0.70710678],
     "Size": [20, 1, 20], "Data": {"Type": 0}},
    {"VXId": 7102, "VXType": 0, "Type": 11, "Name": "Cube", "Pos": [-1, 0, 5], "Size": [0.5, 0.5, 0.5],
     "Data": {"Type": 1}},
    {"VXId": 7103, "VXType": 0, "Type": 4, "Name": "Projector", "Pos": [-2, 0, 10],
     "Data": {"Resolution": [640, 360], "Capture": {"VFov": )" + std::to_string(kProjectionStudyProjectorVFov) +
           R"(, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0}}}]},
  "ProjectionStudy": {"Enabled": true, "StudyMode": 1, "IgnoreNormals": false, "Projectors": ["ID", 7103],
    "Batches": ["ID", 7101, "ID", 7102], "showGround": false}
})";
}

int Best(const vxtest::PngImage& image, glm::vec2 at, int (*score)(const unsigned char*))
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
int Darkness(const unsigned char* p) { return 255 - std::max({p[0], p[1], p[2]}); }
int Whiteness(const unsigned char* p) { return std::min({p[0], p[1], p[2]}); }
}  // namespace

TEST(ProgramProjectionStudy, ShadowAnalysisShowsTheCubesShadowBlackOnTheLitWall)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Study";
    fs::create_directories(project);
    const glm::vec3 eye(0.0f, 1.0f, 20.0f);
    const glm::quat q = glm::quatLookAt(glm::normalize(glm::vec3(0.0f) - eye), glm::vec3(0, 1, 0));
    vxtest::WriteFile(project / "Study.vx", ProjectionStudyProject(eye, q));
    const fs::path shots = run.Folder().Path() / "shots";

    run.UnpaceFrames();
    ASSERT_TRUE(run.Run({"-headless", "-frames", "300", "-project", (project / "Study.vx").string(), "-screenshot",
                         shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    EXPECT_EQ(log.find("Wiring"), std::string::npos) << log;
    EXPECT_EQ(log.find("[Projection study]"), std::string::npos) << "nothing refused\n" << log;
    const vxtest::PngImage image = vxtest::LoadPng(shots / "Viewport.png");
    ASSERT_GT(image.width, 0) << log;
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(q));
    const glm::mat4 projection = glm::perspective(glm::radians(kProjectionStudyViewAngle), w / h, 0.01f, 1000.0f);
    auto pixel = [&](glm::vec3 p) {
        const glm::vec4 c = projection * view * glm::vec4(p, 1.0f);
        return glm::vec2((c.x / c.w * 0.5f + 0.5f) * w, (0.5f - c.y / c.w * 0.5f) * h);
    };
    // The cube's shadow: the wall's centre, about 1.1 m across.
    for (glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(0.3f, 0.3f, 0), glm::vec3(-0.3f, -0.3f, 0)})
        EXPECT_GT(Best(image, pixel(p), Darkness), 250) << "shadow at " << p.x << ", " << p.y;
    // The lit wall round it, and the cube's own front face; beyond the projector's image the
    // wall is black too.
    for (glm::vec3 p : {glm::vec3(-4, 1.5f, 0), glm::vec3(1.5f, -1.5f, 0), glm::vec3(-3.5f, 0, 0), glm::vec3(-1, 0, 5.25f)})
        EXPECT_GT(Best(image, pixel(p), Whiteness), 250) << "lit at " << p.x << ", " << p.y << ", " << p.z;
    EXPECT_GT(Best(image, pixel({4, 0, 0}), Darkness), 250) << "beyond the image";
}
