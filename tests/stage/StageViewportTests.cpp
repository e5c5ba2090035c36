// The stage viewport in a real headless GL context: its render targets, the floor and grid it
// draws from a stored camera, the camera operations and the navigation of mouse, wheel and fly
// keys.
#include "stage/StageViewport.h"
#include "stage/ViewportRegistration.h"

#include "core/util/LogCapture.h"
#include "core/util/ProjectPath.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include "support/TestFolders.h"

#include <filesystem>
#include <fstream>

#include <array>
#include <cmath>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace
{
class StageViewportTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(context.Create(vxapp::RendererOptions{})); }

    // The resolved picture, top row first, as 8-bit RGBA.
    std::vector<unsigned char> ReadPicture(const StageViewport& viewport)
    {
        std::vector<unsigned char> pixels(static_cast<size_t>(viewport.width) * viewport.height * 4);
        glBindTexture(GL_TEXTURE_2D, viewport.GetImageTexture());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<unsigned char> flipped(pixels.size());
        const size_t row = static_cast<size_t>(viewport.width) * 4;
        for (int y = 0; y < viewport.height; ++y)
            std::copy_n(pixels.data() + (viewport.height - 1 - y) * row, row, flipped.data() + y * row);
        return flipped;
    }

    vxapp::EglHeadlessContext context;
};

// The strongest red-over-green (or blue-over-green) margin within two pixels of a point.
int LineMargin(const std::vector<unsigned char>& rgba, int width, int height, glm::vec2 at, int channel)
{
    int best = -255;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
        {
            const int x = static_cast<int>(at.x) + dx, y = static_cast<int>(at.y) + dy;
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            const unsigned char* p = rgba.data() + (static_cast<size_t>(y) * width + x) * 4;
            best = std::max(best, static_cast<int>(p[channel]) - static_cast<int>(p[1]));
        }
    return best;
}
}  // namespace

TEST_F(StageViewportTest, TargetsAreMadeFromSixteenPixelsWithEightSamplesOrTheMost)
{
    StageViewport viewport;
    viewport.Resize(15, 1000);
    EXPECT_FALSE(viewport.viewTarget);
    EXPECT_EQ(viewport.width, 0);
    viewport.Resize(16, 16);
    ASSERT_TRUE(viewport.viewTarget);
    ASSERT_TRUE(viewport.pickTarget);
    EXPECT_EQ(viewport.pickPixels.size(), 1024u);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    EXPECT_EQ(viewport.GetViewSamples(), std::min(8, static_cast<int>(maxSamples)));
    EXPECT_EQ(viewport.pickTarget->GetSamples(), 0);
    // Both targets are RGB, so the pick codes read back exactly.
    EXPECT_TRUE(viewport.viewTarget->GetFormat().colourInternalFormat == GL_RGB16 ||
                viewport.viewTarget->GetFormat().colourInternalFormat == GL_RGB8);
    viewport.Resize(64, 32);
    EXPECT_FLOAT_EQ(viewport.camera.aspect, 2.0f);
    EXPECT_EQ(viewport.pickPixels.size(), 64u * 32u * 4u);
}

// A size the GPU cannot make leaves every target, the size and the projection as they were: the
// viewport goes on drawing and picking at its old size.
TEST_F(StageViewportTest, ASizeTheGpuCannotMakeKeepsTheOldTargetsAndSize)
{
    StageViewport viewport;
    viewport.Resize(64, 32);
    ASSERT_TRUE(viewport.viewTarget && viewport.pickTarget);
    const GlFbo* view = viewport.viewTarget.get();
    const GlFbo* pick = viewport.pickTarget.get();
    const unsigned image = viewport.GetImageTexture();
    GLint maxSize = 0, maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    viewport.Resize(std::max(maxSize, maxRenderbuffer) + 16, 32);
    EXPECT_EQ(viewport.viewTarget.get(), view);
    EXPECT_EQ(viewport.pickTarget.get(), pick);
    EXPECT_EQ(viewport.GetImageTexture(), image);
    EXPECT_EQ(viewport.width, 64);
    EXPECT_EQ(viewport.pickPixels.size(), 64u * 32u * 4u);
    EXPECT_FLOAT_EQ(viewport.camera.aspect, 2.0f);
    viewport.DrawFrame();
    EXPECT_TRUE(viewport.viewTarget);
}

TEST_F(StageViewportTest, GridCentreLinesLandWhereTheStoredCameraProjectsThem)
{
    StageViewport viewport;
    viewport.Resize(320, 200);
    // A stored pose as a project keeps it: eye and orientation (x, y, z, w).
    const glm::vec3 eye(4.0f, 3.0f, 6.0f);
    const glm::quat q = glm::quatLookAt(glm::normalize(-eye), glm::vec3(0, 1, 0));
    const std::array<float, 3> pos{eye.x, eye.y, eye.z};
    const std::array<float, 4> rot{q.x, q.y, q.z, q.w};
    viewport.SetStoredPose(&pos, &rot);
    viewport.DrawFrame();
    const std::vector<unsigned char> picture = ReadPicture(viewport);

    // Pixels from the pose alone, with the viewport's own lens (60 degrees, near 0.01).
    const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(q));
    const glm::mat4 projection = glm::perspective(glm::radians(60.0f), 320.0f / 200.0f, 0.01f, 1000.0f);
    auto pixel = [&](glm::vec3 p) {
        const glm::vec4 c = projection * view * glm::vec4(p, 1.0f);
        return glm::vec2((c.x / c.w * 0.5f + 0.5f) * 320.0f, (0.5f - c.y / c.w * 0.5f) * 200.0f);
    };
    for (float t : {-2.5f, -1.5f, 1.5f, 2.5f})
    {
        EXPECT_GT(LineMargin(picture, 320, 200, pixel({t, 0, 0}), 0), 20) << "x axis at " << t;
        EXPECT_GT(LineMargin(picture, 320, 200, pixel({0, 0, t}), 2), 20) << "z axis at " << t;
    }
    // A tile's middle shows the floor, blue-grey but far from either line.
    EXPECT_LT(LineMargin(picture, 320, 200, pixel({0.5f, 0, 0.5f}), 0), 4);
    EXPECT_LT(LineMargin(picture, 320, 200, pixel({0.5f, 0, 0.5f}), 2), 14);
}

TEST_F(StageViewportTest, TurningTheFloorOffHidesTheGridToo)
{
    StageViewport viewport;
    viewport.Resize(64, 64);
    viewport.look.drawFloor = false;
    viewport.LookAt({0.001f, 10.0f, 0.0f}, {0, 0, 0});
    viewport.DrawFrame();
    const std::vector<unsigned char> picture = ReadPicture(viewport);
    std::set<std::array<unsigned char, 3>> colours;
    for (size_t i = 0; i < picture.size(); i += 4) colours.insert({picture[i], picture[i + 1], picture[i + 2]});
    EXPECT_EQ(colours.size(), 1u);
}

// A colour editor changes the grid colour, or a stepper the tiles, in one frame after the other
// while it is dragged: the picture after the last change is the one a viewport drawn with those
// values shows.
TEST_F(StageViewportTest, FloorChangesInFramesOneAfterTheOtherAllReachThePicture)
{
    const std::array<float, 3> pos{4.0f, 3.0f, 6.0f};
    const glm::quat q = glm::quatLookAt(glm::normalize(-glm::vec3(4.0f, 3.0f, 6.0f)), glm::vec3(0, 1, 0));
    const std::array<float, 4> rot{q.x, q.y, q.z, q.w};
    struct Case
    {
        const char* what;
        std::function<void(ViewportFloorLook&, int step)> change;
    };
    const Case cases[] = {
        {"grid colour", [](ViewportFloorLook& look, int step) { look.gridColour = glm::vec3(0.1f * step, 0.9f, 0.2f); }},
        {"tile count", [](ViewportFloorLook& look, int step) { look.tileCount = 2 + step; }},
        {"tile size", [](ViewportFloorLook& look, int step) { look.tileSize = 1 + step; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StageViewport dragged;
        dragged.Resize(160, 100);
        dragged.SetStoredPose(&pos, &rot);
        dragged.DrawFrame();
        for (int step = 1; step <= 3; ++step)
        {
            c.change(dragged.look, step);
            dragged.RebuildFloor();
            dragged.DrawFrame();
        }
        dragged.DrawFrame();

        StageViewport drawnAtOnce;
        drawnAtOnce.Resize(160, 100);
        drawnAtOnce.SetStoredPose(&pos, &rot);
        c.change(drawnAtOnce.look, 3);
        drawnAtOnce.RebuildFloor();
        drawnAtOnce.DrawFrame();
        EXPECT_TRUE(ReadPicture(dragged) == ReadPicture(drawnAtOnce));
    }
}

// The settings menu's screenshot: the next frame is drawn at the chosen multiple of the
// viewport's size, written as "Viewport-<time>.png" into the project's Exports folder, and the
// viewport returns to its size. Without a project nothing is written and the size still returns.
TEST_F(StageViewportTest, AScreenshotIsDrawnAtItsScaleIntoTheExportsFolderAndTheSizeReturns)
{
    struct Case
    {
        bool project;
        int scale;
    };
    for (const Case c : {Case{true, 2}, Case{true, 3}, Case{false, 2}})
    {
        SCOPED_TRACE(testing::Message() << "project " << c.project << " scale " << c.scale);
        vxtest::TempFolder folder;
        const fs::path file = folder.Path() / "Show" / "Show.vx";
        fs::create_directories(file.parent_path());
        SetCurrentProjectPath(c.project ? file : fs::path());
        StageViewport viewport;
        viewport.Resize(64, 40);
        viewport.screenshotScale = c.scale;
        viewport.DrawFrame();
        EXPECT_EQ(viewport.screenshotScale, 0);
        EXPECT_EQ(viewport.width, 64);
        EXPECT_EQ(viewport.height, 40);
        EXPECT_EQ(viewport.pickPixels.size(), 64u * 40u * 4u);

        std::vector<fs::path> written;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(folder.Path(), ec))
            if (entry.path().extension() == ".png") written.push_back(entry.path());
        if (!c.project)
        {
            EXPECT_TRUE(written.empty());
            continue;
        }
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].parent_path(), file.parent_path() / "Exports");
        EXPECT_EQ(written[0].filename().string().rfind("Viewport-", 0), 0u) << written[0];
        // The picture's size from the PNG header (width and height, big-endian, at 16 and 20).
        std::ifstream in(written[0], std::ios::binary);
        std::array<unsigned char, 24> head{};
        in.read(reinterpret_cast<char*>(head.data()), head.size());
        auto word = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
        EXPECT_EQ(word(16), 64 * c.scale);
        EXPECT_EQ(word(20), 40 * c.scale);
        // A frame after it draws at the viewport's own size again and writes nothing more.
        viewport.DrawFrame();
        size_t pictures = 0;
        for (const auto& entry : fs::directory_iterator(written[0].parent_path(), ec))
            pictures += entry.path().extension() == ".png";
        EXPECT_EQ(pictures, 1u);
    }
    SetCurrentProjectPath(fs::path());
}

// A screenshot larger than the GPU can render writes no picture at a smaller size in its place:
// nothing is written, a warning says why, and the viewport keeps its size and picture.
TEST_F(StageViewportTest, AScreenshotTooLargeForTheGpuWritesNothing)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    GLint maxRenderbuffer = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    const int wide = std::min(maxSize, maxRenderbuffer) / 2 + 16;  // twice this is past the limit
    vxtest::TempFolder folder;
    const fs::path file = folder.Path() / "Show" / "Show.vx";
    fs::create_directories(file.parent_path());
    SetCurrentProjectPath(file);
    {
        StageViewport viewport;
        viewport.Resize(wide, 16);
        ASSERT_TRUE(viewport.viewTarget);
        vxtest::LogCapture log;
        viewport.screenshotScale = 2;
        viewport.DrawFrame();
        EXPECT_EQ(viewport.screenshotScale, 0);
        EXPECT_EQ(viewport.width, wide);
        EXPECT_EQ(viewport.height, 16);
        EXPECT_TRUE(viewport.viewTarget);
        EXPECT_NE(viewport.GetImageTexture(), 0u);
        EXPECT_TRUE(log.Contains("screenshot")) << log.Text();
        std::error_code ec;
        size_t pictures = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder.Path(), ec))
            pictures += entry.path().extension() == ".png";
        EXPECT_EQ(pictures, 0u);
    }
    SetCurrentProjectPath(fs::path());
}

TEST_F(StageViewportTest, WhileTheProjectionStudyRunsItDrawsInPlaceOfTheFloorAndObjects)
{
    StageViewport viewport;
    viewport.Resize(64, 64);
    viewport.LookAt({0.001f, 10.0f, 0.0f}, {0, 0, 0});
    int studyDraws = 0;
    bool studyRuns = true;
    viewport.links.projectionStudyActive = [&] { return studyRuns; };
    viewport.links.drawProjectionStudy = [&] {
        ++studyDraws;
        // It draws under the viewport camera's matrices, into the view target.
        EXPECT_EQ(glmat::Projection(), viewport.camera.ProjectionMatrix());
        EXPECT_EQ(glmat::ModelView(), viewport.camera.ViewMatrix());
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    viewport.DrawFrame();
    EXPECT_EQ(studyDraws, 1);
    std::set<std::array<unsigned char, 3>> colours;
    const std::vector<unsigned char> study = ReadPicture(viewport);
    for (size_t i = 0; i < study.size(); i += 4) colours.insert({study[i], study[i + 1], study[i + 2]});
    EXPECT_EQ(colours, (std::set<std::array<unsigned char, 3>>{{255, 0, 255}})) << "no floor or grid over the study";

    // Stopped: the floor and grid are back.
    studyRuns = false;
    viewport.LookAt({0.002f, 10.0f, 0.0f}, {0, 0, 0});
    viewport.DrawFrame();
    EXPECT_EQ(studyDraws, 1);
    colours.clear();
    const std::vector<unsigned char> normal = ReadPicture(viewport);
    for (size_t i = 0; i < normal.size(); i += 4) colours.insert({normal[i], normal[i + 1], normal[i + 2]});
    EXPECT_GT(colours.size(), 2u);
    EXPECT_EQ(colours.count({255, 0, 255}), 0u);
}

TEST(StageViewportFloor, OneTileGivesTheCentreLinesAndTheBorder)
{
    StageViewport viewport;
    viewport.look.tileCount = 1;
    viewport.look.tileSize = 1;
    viewport.RebuildFloor();
    ASSERT_EQ(viewport.gridLines.size(), 12u);
    EXPECT_EQ(viewport.gridLines[0].position, glm::vec3(0, 0, -1));
    EXPECT_EQ(viewport.gridLines[0].colour, glm::vec3(0, 0, 0.25f));
    EXPECT_EQ(viewport.gridLines[2].position, glm::vec3(-1, 0, 0));
    EXPECT_EQ(viewport.gridLines[2].colour, glm::vec3(0.25f, 0, 0));
    EXPECT_EQ(viewport.gridLines[4].position, glm::vec3(-1, 0, -1));
    EXPECT_EQ(viewport.gridLines[11].position, glm::vec3(1, 0, 1));
}

TEST(StageViewportCamera, AxisViewsAndLabels)
{
    StageViewport viewport;
    ASSERT_EQ(viewport.axisLabels.size(), 6u);
    EXPECT_EQ(viewport.axisLabels[4].text, "-Y");
    EXPECT_FALSE(viewport.axisLabels[4].positive);
    EXPECT_EQ(viewport.axisLabels[4].absDirection, glm::vec3(0, 1, 0));
    EXPECT_EQ(viewport.camera.eye, glm::vec3(5, 2, 5));
    EXPECT_FLOAT_EQ(viewport.orbit.GetWheelMultiplier(), -1.2f);
    struct Case
    {
        glm::vec3 axis, eye, target;
    };
    const Case cases[] = {
        {{1, 0, 0}, {10, 1, 0.001f}, {0, 1, 0}},
        {{0, -1, 0}, {0.001f, -10, 0}, {0, 0, 0}},
        {{0, 0, -1}, {0.001f, 1, -10}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        viewport.ViewAlongAxis(c.axis);
        EXPECT_EQ(viewport.camera.eye, c.eye);
        const glm::vec3 towards = glm::normalize(c.target - c.eye);
        EXPECT_NEAR(glm::dot(viewport.camera.ViewDirection(), towards), 1.0f, 1e-5f);
    }
}

TEST(StageViewportCamera, ProjectionEdgesAndPointsBehind)
{
    StageViewport viewport;
    viewport.width = 200;
    viewport.height = 100;
    viewport.camera.SetPerspective(60.0f, 2.0f, 0.01f, 1000.0f);
    viewport.LookAt({0, 0, 5}, {0, 0, 0});
    glm::vec2 out(-7.0f);
    EXPECT_FALSE(viewport.ProjectToScreen({0, 0, 6}, out));
    EXPECT_EQ(out, glm::vec2(-7.0f));  // left untouched
    ASSERT_TRUE(viewport.ProjectToScreen({0, 0, 0}, out));
    EXPECT_NEAR(out.x, 100.0f, 1e-3f);
    EXPECT_NEAR(out.y, 50.0f, 1e-3f);
    // The right border itself still counts as inside.
    const float halfWidth = 5.0f * std::tan(glm::radians(30.0f)) * 2.0f;
    EXPECT_TRUE(viewport.ProjectToScreen({halfWidth * 0.99999f, 0, 0}, out));
    EXPECT_FALSE(viewport.ProjectToScreen({halfWidth * 1.01f, 0, 0}, out));
}

TEST(StageViewportDrop, AFileDropLandsOnTheFloorUnderTheCursor)
{
    StageViewport viewport;
    SetStageViewport(&viewport);
    viewport.width = 200;
    viewport.height = 100;
    viewport.screenOrigin = {30, 40};
    viewport.camera.SetPerspective(60.0f, 2.0f, 0.01f, 1000.0f);
    viewport.LookAt({2.0f, 5.0f, 0.001f}, {2.0f, 0.0f, 0.0f});
    const std::array<float, 3> centre = StageDropPoint(30.0f + 100.0f, 40.0f + 50.0f);
    EXPECT_NEAR(centre[0], 2.0f, 1e-2f);
    EXPECT_NEAR(centre[1], 0.0f, 1e-4f);
    EXPECT_NEAR(centre[2], 0.0f, 1e-2f);
    // Looking at the sky (no floor below the cursor) falls back to the origin.
    viewport.LookAt({0.0f, 1.0f, 0.0f}, {0.0f, 2.0f, 0.5f});
    EXPECT_EQ(StageDropPoint(130.0f, 90.0f), (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    SetStageViewport(nullptr);
}

TEST(StageViewportFloor, StoredTilesAreHeldToTheirRanges)
{
    struct Case
    {
        int count, size, expectedCount, expectedSize;
    };
    const Case cases[] = {{0, 0, 1, 1}, {-5, -3, 1, 1}, {65, 11, 64, 10}, {64, 10, 64, 10}, {3, 2, 3, 2}};
    const float background[3] = {0.6f, 0.64f, 0.69f}, floor[3] = {0.1f, 0.2f, 0.3f}, grid[3] = {1.0f, 0.5f, 0.0f};
    for (const Case& c : cases)
    {
        StageViewport viewport;
        viewport.ApplyLookPreferences(background, floor, grid, c.count, c.size, true);
        EXPECT_EQ(viewport.look.tileCount, c.expectedCount) << c.count;
        EXPECT_EQ(viewport.look.tileSize, c.expectedSize) << c.size;
        // Two centre lines plus four vertices per grid step on each side.
        EXPECT_EQ(viewport.gridLines.size(), 4u + 8u * static_cast<size_t>(c.expectedCount)) << c.count;
        EXPECT_EQ(viewport.gridLines.back().colour, glm::vec3(1.0f, 0.5f, 0.0f));
    }
}
