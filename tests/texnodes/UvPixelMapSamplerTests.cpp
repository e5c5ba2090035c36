// The sampler that reads a texture at the points of a CSV pixel map on the GPU: real files in a
// temporary folder, the real point-sampling program in the headless GL context.
#include "texnodes/UvPixelMapSampler.h"

#include "TextureTestKit.h"
#include "core/util/LogCapture.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"

#include <sys/stat.h>

#include <string>

using namespace texturetest;

namespace
{
class UvPixelMapSamplerTest : public TextureNodeTest
{
protected:
    std::filesystem::path Map(const std::string& text, const std::string& name = "map.csv")
    {
        const std::filesystem::path path = folder / name;
        vxtest::WriteFile(path, text);
        return path;
    }
    vxtest::TempFolder folder;
};

std::string Rows(const std::vector<std::array<int, 4>>& rows)
{
    std::string text = "x,y,universe,channel\n";
    for (const auto& r : rows)
        text += std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
                std::to_string(r[3]) + "\n";
    return text;
}
} // namespace

TEST_F(UvPixelMapSamplerTest, AHeaderOnlyOrMissingFileLoadsNothing)
{
    UvPixelMapSampler sampler;
    EXPECT_EQ(sampler.Load(Map("1,2,3,4\n"), 0, {8, 8}), -1);
    EXPECT_FALSE(sampler.loaded);
    EXPECT_TRUE(sampler.points.empty());
    EXPECT_TRUE(sampler.HasBuffers()) << "re-made empty";

    // A file found nowhere: only the paths change; the loaded points stay and are sampled.
    ASSERT_EQ(sampler.Load(Map(Rows({{1, 1, 1, 1}})), 0, {8, 8}), 0);
    EXPECT_EQ(sampler.Load(folder / "gone" / "nothing.csv", 0, {4, 4}), -1);
    EXPECT_TRUE(sampler.loaded);
    EXPECT_EQ(sampler.points.size(), 1u);
    EXPECT_EQ(sampler.targetResolution, glm::ivec2(8, 8));
    EXPECT_EQ(sampler.givenPath, folder / "gone" / "nothing.csv");
}

TEST_F(UvPixelMapSamplerTest, LoadCountsSkippedRowsAndLogsValuesOutOfRange)
{
    vxtest::LogCapture log;
    UvPixelMapSampler sampler;
    const int skipped =
        sampler.Load(Map("h\n1,2,3\n4,5,1,1\n4294967296,0,1,1\n\n2,9,2,3,\n"), 0, {16, 16});
    EXPECT_EQ(skipped, 4);
    ASSERT_EQ(sampler.points.size(), 1u);
    EXPECT_EQ(sampler.gridSize, glm::ivec2(5, 6));
    EXPECT_TRUE(log.Contains("1 row(s) with a value that is no whole number in range left out, the first in line 4"))
        << log.Text();
    // The universes as the file gives them are vacated once the owner moves the offset.
    EXPECT_EQ(sampler.vacatedUniverses, (std::set<int>{1}));
}

TEST_F(UvPixelMapSamplerTest, TexelCentresAndGridCellsWithInvalidPointsCounted)
{
    UvPixelMapSampler sampler;
    std::vector<std::array<int, 4>> rows;
    for (int x = 0; x < 10; ++x) rows.push_back({x, 0, 1, x + 1});
    rows.push_back({-1, 0, 1, 20});
    ASSERT_EQ(sampler.Load(Map(Rows(rows)), 0, {10, 4}), 0);
    EXPECT_EQ(sampler.invalidUvCount, 1);  // x = -1
    EXPECT_FLOAT_EQ(sampler.uvs[0].x, 0.05f);
    EXPECT_FLOAT_EQ(sampler.uvs[0].y, 0.125f);

    // A texture of 9 columns: x = 9 lies outside too.
    sampler.targetResolution = {9, 4};
    sampler.SetUseGridSize(false);
    EXPECT_EQ(sampler.invalidUvCount, 2);

    // Grid cells: 10 x 1 whatever the texture size.
    sampler.SetUseGridSize(true);
    for (int x = 0; x < 10; ++x) EXPECT_NEAR(sampler.uvs[static_cast<size_t>(x)].x, 0.05f + 0.1f * x, 1e-6f) << x;
    EXPECT_FLOAT_EQ(sampler.uvs[0].y, 0.5f);
    EXPECT_EQ(sampler.invalidUvCount, 1);
}

TEST_F(UvPixelMapSamplerTest, OffsetMovesSplitAndRestoreAddresses)
{
    UvPixelMapSampler sampler;
    ASSERT_EQ(sampler.Load(Map(Rows({{0, 0, 1, 512}, {0, 0, 1, 1}, {0, 0, 0, 511}, {0, 0, 0, 512}})), 0, {4, 4}), 0);
    // Held re-split as linear addresses: channel 512 of universe 1 is universe 2, channel 0.
    EXPECT_EQ(sampler.points[0].universe, 2);
    EXPECT_EQ(sampler.points[0].channel, 0);
    EXPECT_EQ(sampler.invalidAddressCount, 1);  // universe 0, channel 511
    sampler.vacatedUniverses.clear();

    sampler.SetDmxOffset(10);
    EXPECT_EQ(sampler.points[1].universe, 1);
    EXPECT_EQ(sampler.points[1].channel, 11);
    EXPECT_EQ(sampler.vacatedUniverses, (std::set<int>{0, 1, 2}));
    sampler.SetDmxOffset(0);
    EXPECT_EQ(sampler.points[1].universe, 1);
    EXPECT_EQ(sampler.points[1].channel, 1);

    // Below address 0: universe rounded toward zero, the channel what remains.
    sampler.SetDmxOffset(-1100);
    EXPECT_EQ(sampler.points[3].universe, -1);  // 512 - 1100 = -588
    EXPECT_EQ(sampler.points[3].channel, -76);
    EXPECT_EQ(sampler.invalidAddressCount, 4);
}

TEST_F(UvPixelMapSamplerTest, SamplesTheTextureAtEveryPointOnTheGpu)
{
    // 18 x 2: every pixel its own colour. The map's grid is 6 x 2 cells of 3 x 1 pixels.
    const Picture picture = MakePicture(18, 2, [](int x, int y) {
        return Rgba{x / 17.0f, static_cast<float>(y), static_cast<float>(x % 4) / 3.0f, 1.0f};
    });
    const NodeTextureRef texture = Upload(picture);
    UvPixelMapSampler sampler;
    ASSERT_EQ(sampler.Load(Map(Rows({{0, 0, 1, 1}, {3, 0, 1, 2}, {1, 1, 1, 3}, {-1, 0, 1, 4}, {5, 0, 1, 5}, {2, 1, 1, 6}})),
                           0, {18, 2}),
              0);
    ASSERT_EQ(sampler.colours, std::vector<glm::vec4>(6, glm::vec4(0.0f)));
    ASSERT_TRUE(sampler.dirty);

    // The pixel each point should read; x < 0 for a point outside the texture.
    const auto expect = [&](const std::vector<std::array<int, 2>>& at) {
        ASSERT_EQ(sampler.colours.size(), at.size());
        for (size_t i = 0; i < at.size(); ++i)
        {
            const Rgba want = at[i][0] < 0 ? Rgba{0, 0, 0, 0} : picture.At(at[i][0], at[i][1]);
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(sampler.colours[i][c], want[c], 1.0f / 255.0f) << i << " " << c;
        }
    };
    for (int pass = 0; pass < 3; ++pass)  // each pass reads the set the last one wrote
    {
        sampler.Sample(*texture);
        EXPECT_FALSE(sampler.dirty);
        expect({{0, 0}, {3, 0}, {1, 1}, {-1, 0}, {5, 0}, {2, 1}});
    }

    // Grid cells: the new coordinates reach the set that the next pass reads, and stay.
    sampler.SetUseGridSize(true);
    for (int pass = 0; pass < 2; ++pass)
    {
        sampler.Sample(*texture);
        expect({{1, 0}, {10, 0}, {4, 1}, {-1, 0}, {16, 0}, {7, 1}});
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(UvPixelMapSamplerTest, ANonRegularFileIsNotRead)
{
    vxtest::LogCapture log;
    UvPixelMapSampler sampler;
    const std::filesystem::path fifo = folder / "map.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(sampler.Load(fifo, 0, {4, 4}), -1);  // returns at once rather than waiting for a writer
    EXPECT_FALSE(sampler.loaded);
    EXPECT_TRUE(log.Contains("is not a regular file")) << log.Text();
}

TEST_F(UvPixelMapSamplerTest, AMapSavedOnAnotherMachineIsFoundInTheProjectByItsName)
{
    vxtest::LogCapture log;  // also clears the project path afterwards
    SetCurrentProjectPath(folder / "show" / "show.vx");
    std::filesystem::create_directories(folder / "show" / "_Other");
    vxtest::WriteFile(folder / "show" / "_Other" / "pixels.csv", Rows({{2, 3, 1, 1}}));
    UvPixelMapSampler sampler;
    EXPECT_EQ(sampler.Load("C:\\Shows\\Pixel maps\\pixels.csv", 0, {8, 8}), 0);
    EXPECT_EQ(sampler.storedPath, folder / "show" / "_Other" / "pixels.csv");
    EXPECT_EQ(sampler.givenPath, std::filesystem::path("C:\\Shows\\Pixel maps\\pixels.csv"));
    ASSERT_EQ(sampler.points.size(), 1u);
}
