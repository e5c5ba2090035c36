// The stage viewport in the running program: a headless run of a project with a stored camera
// leaves "Viewport.png", whose grid centre lines sit where that camera projects them.
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"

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
// The largest margin of one channel over green within two pixels of a point.
int Margin(const vxtest::PngImage& image, glm::vec2 at, int channel)
{
    int best = -255;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
        {
            const int x = static_cast<int>(at.x) + dx, y = static_cast<int>(at.y) + dy;
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
            const unsigned char* p = image.At(x, y);
            best = std::max(best, static_cast<int>(p[channel]) - static_cast<int>(p[1]));
        }
    return best;
}
}  // namespace

TEST(ProgramViewport, TheScreenshotShowsTheGridFromTheStoredCamera)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Deck";
    fs::create_directories(project);
    const glm::vec3 eye(-3.0f, 4.0f, 5.0f);
    const glm::quat q = glm::quatLookAt(glm::normalize(glm::vec3(0.5f, 0.0f, 0.0f) - eye), glm::vec3(0, 1, 0));
    char text[512];
    std::snprintf(text, sizeof(text),
                  R"({"Version": "4.0.0-dev", "ProjectSettings": {"Camera.pos": [%.6f, %.6f, %.6f],)"
                  R"( "Camera.rot": [%.6f, %.6f, %.6f, %.6f]}, "Viewport": {"Objects": []}})",
                  eye.x, eye.y, eye.z, q.x, q.y, q.z, q.w);
    vxtest::WriteFile(project / "Deck.vx", text);
    const fs::path shots = run.Folder().Path() / "shots";

    ASSERT_TRUE(run.Run({"-headless", "-frames", "40", "-project", (project / "Deck.vx").string(), "-screenshot",
                         shots.string()},
                        120s))
        << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const vxtest::PngImage image = vxtest::LoadPng(shots / "Viewport.png");
    ASSERT_GT(image.width, 0);
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(q));
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), w / h, 0.01f, 1000.0f);
    auto pixel = [&](glm::vec3 p) {
        const glm::vec4 c = projection * view * glm::vec4(p, 1.0f);
        return glm::vec2((c.x / c.w * 0.5f + 0.5f) * w, (0.5f - c.y / c.w * 0.5f) * h);
    };
    // Dark red along x, dark blue along z; a tile's middle is neither.
    for (float t : {-1.5f, 1.5f, 2.5f})
    {
        EXPECT_GT(Margin(image, pixel({t, 0, 0}), 0), 20) << "x axis at " << t;
        EXPECT_GT(Margin(image, pixel({0, 0, t}), 2), 20) << "z axis at " << t;
    }
    EXPECT_LT(Margin(image, pixel({1.5f, 0, 0.5f}), 0), 8);
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    EXPECT_EQ(log.find("Wiring"), std::string::npos) << log;
}
