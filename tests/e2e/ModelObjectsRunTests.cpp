// 3D models in the running program: a hand-written project holds a 3D-model asset of two named
// objects (a left and a right square) and, under a null object, one model for each of them in
// a bright base colour. The headless run loads the asset, then the two models one after the
// other, and its "Viewport.png" shows both squares in their colour where the stored camera
// projects them.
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

// Two squares of 1 m standing in the x-y plane, 2 m apart, the second without texture
// coordinates.
const char* kTwoSquares =
    "o LeftSquare\nv -1.5 0 0\nv -0.5 0 0\nv -0.5 1 0\nv -1.5 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n"
    "o RightSquare\nv 0.5 0 0\nv 1.5 0 0\nv 1.5 1 0\nv 0.5 1 0\nf 5 6 7\nf 5 7 8\n";

std::string Project(const glm::vec3& eye, const glm::quat& q, const fs::path& model)
{
    char camera[256];
    std::snprintf(camera, sizeof camera, R"("Camera.pos": [%.6f, %.6f, %.6f], "Camera.rot": [%.6f, %.6f, %.6f, %.6f])",
                  eye.x, eye.y, eye.z, q.x, q.y, q.z, q.w);
    auto batch = [](int id, const char* name, int index, const char* colour) {
        return std::string(R"({"VXId": )") + std::to_string(id) + R"(, "VXType": 0, "Type": 12, "Name": ")" + name +
               R"(", "Pos": [0, 0, 0], "Parent": 7200, "RenderMode": 1, "Data": {"Resolution": [256, 256], "Asset": 6100,
               "SubBatchIndex": )" + std::to_string(index) + R"(, "Autoblend": false, "BaseMatColor": )" + colour + "}}";
    };
    return std::string(R"({
  "Version": "4.0.0-dev",
  "ProjectSettings": {)") + camera + R"(},
  "DAssets": [{"VXId": 6100, "VXType": 12, "Type": 4, "Name": "Squares", "Path": ")" + model.string() + R"("}],
  "RAssets": [],
  "Viewport": {
   "ViewAngle": 30,
   "Objects": [
    {"VXId": 7200, "VXType": 0, "Type": 9, "Name": "Squares", "Pos": [0, 0, 0], "Data": {}},
    )" + batch(7201, "LeftSquare", 0, "[1, 0, 0]") + R"(,
    )" + batch(7202, "RightSquare", 1, "[0, 1, 0]") + R"(]}
})";
}

int Red(const unsigned char* p) { return p[0] - std::max(p[1], p[2]); }
int Green(const unsigned char* p) { return p[1] - std::max(p[0], p[2]); }
}  // namespace

TEST(ProgramModels, TheTwoModelsOfAnAssetLoadAndShowInTheViewport)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Models";
    fs::create_directories(project / "Assets");
    const fs::path model = project / "Assets" / "squares.obj";
    vxtest::WriteFile(model, kTwoSquares);
    const glm::vec3 eye(0.0f, 0.5f, 6.0f);
    const glm::quat q = glm::quatLookAt(glm::normalize(glm::vec3(0.0f, 0.5f, 0.0f) - eye), glm::vec3(0, 1, 0));
    vxtest::WriteFile(project / "Models.vx", Project(eye, q, model));
    const fs::path shots = run.Folder().Path() / "shots";

    ASSERT_TRUE(run.Run({"-headless", "-frames", "180", "-project", (project / "Models.vx").string(), "-screenshot",
                         shots.string()},
                        180s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    EXPECT_NE(log.find("\"LeftSquare\" mesh built"), std::string::npos) << log;
    EXPECT_NE(log.find("\"RightSquare\" mesh built"), std::string::npos) << log;
    EXPECT_EQ(log.find("Parent asset missing"), std::string::npos) << log;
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
    // Each square's middle in its base colour, the gap between them in neither.
    EXPECT_GT(Red(at({-1.0f, 0.5f, 0.0f})), 150);
    EXPECT_GT(Green(at({1.0f, 0.5f, 0.0f})), 150);
    EXPECT_LT(Red(at({0.0f, 0.5f, 0.0f})), 50);
    EXPECT_LT(Green(at({0.0f, 0.5f, 0.0f})), 50);
}

TEST(ProgramModels, ABlankProjectGetsAPersonFromThePropsFolder)
{
    vxtest::ProgramRun run;
    vxtest::WriteFile(run.DataDir() / "props" / "person.obj",
                      "o Person\nv -0.25 0 0\nv 0.25 0 0\nv 0.25 1.8 0\nv -0.25 1.8 0\nf 1 2 3\nf 1 3 4\n");
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "60", "-screenshot", shots.string()}, 120s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog();
    EXPECT_NE(log.find("Creating blank project..."), std::string::npos) << log;
    EXPECT_NE(log.find("\"person.obj prop\" stands on the stage"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error loading object"), std::string::npos) << log;
}
