// LUT readers against small files written here: whole, truncated, too long and oversized.
#include "core/util/LutFileReaders.h"

#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
// A .cube text of `declared` size with `rows` identity-ramp rows.
std::string CubeText(const std::string& sizeLine, int edge, long rows)
{
    // Red runs fastest, then green, then blue. With edge 17 the second row is therefore 1/16 0 0
    // and the last is 1 1 1. The size line is copied as given and is not tied to edge, so a case
    // can declare one size and hold the rows of another.
    std::ostringstream text;
    text << "TITLE \"test\"\n# comment\nDOMAIN_MIN 0 0 0\n" << sizeLine << "\n";
    // All three loops test this count, so the text can stop in the middle of the table: edge 17
    // with 4912 rows loses just the final row. Asking for more than edge cubed adds nothing.
    long written = 0;
    for (int b = 0; b < edge && written < rows; ++b)
        for (int g = 0; g < edge && written < rows; ++g)
            for (int r = 0; r < edge && written < rows; ++r, ++written)
                text << r / float(edge - 1) << ' ' << g / float(edge - 1) << ' ' << b / float(edge - 1) << "\r\n";
    return text.str();
}

std::filesystem::path WriteFile(const vxtest::TempFolder& folder, const std::string& name, const std::string& text)
{
    const std::filesystem::path path = folder / name;
    // Binary mode keeps the mix of "\n" and "\r\n" as built. The unnamed stream closes at the end
    // of the statement, so the text is on disk before a reader opens the path. An earlier file of
    // the same name is replaced.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}
} // namespace

TEST(LutFileReaders, CubeOfSize17)
{
    vxtest::TempFolder folder;
    unsigned size = 0;
    std::vector<glm::vec3> triples;
    ASSERT_TRUE(ReadCubeLut(WriteFile(folder, "a.cube", CubeText("LUT_3D_SIZE 17", 17, 4913)), size, triples));
    EXPECT_EQ(size, 17u);
    ASSERT_EQ(triples.size(), 4913u);
    EXPECT_FLOAT_EQ(triples[1].x, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(triples.back().z, 1.0f);
}

TEST(LutFileReaders, CubeSizesBelowFourReadAsFour)
{
    vxtest::TempFolder folder;
    // Both outputs start with leftovers, so the checks below show that a failed read resets them.
    unsigned size = 9;
    std::vector<glm::vec3> triples(3);
    // Eight rows of a size-2 table do not fill the 4 x 4 x 4 the size is raised to.
    EXPECT_FALSE(ReadCubeLut(WriteFile(folder, "two.cube", CubeText("LUT_3D_SIZE 2", 2, 8)), size, triples));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(triples.empty());
    // The same size line with 64 rows succeeds, and the size reported is the raised 4, not the
    // declared 2.
    ASSERT_TRUE(ReadCubeLut(WriteFile(folder, "two64.cube", CubeText("LUT_3D_SIZE 2", 4, 64)), size, triples));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(triples.size(), 64u);
}

TEST(LutFileReaders, CubeWithWrongRowCountFails)
{
    vxtest::TempFolder folder;
    struct Case { const char* name; std::string text; };
    const Case cases[] = {
        {"missing row", CubeText("LUT_3D_SIZE 17", 17, 4912)},
        {"extra row", CubeText("LUT_3D_SIZE 17", 17, 4913) + "0 0 0\n"},
        {"no rows", CubeText("LUT_3D_SIZE 4", 4, 0)},
        {"no size", "TITLE \"x\"\n0 0 0\n"},
        {"keyword without number", "LUT_3D_SIZE\n0 0 0\n"},
        {"empty", ""},
    };
    for (const Case& c : cases)
    {
        // Set anew for each case, so a reset made by an earlier failure cannot hide a missing one.
        unsigned size = 5;
        std::vector<glm::vec3> triples(2);
        EXPECT_FALSE(ReadCubeLut(WriteFile(folder, "x.cube", c.text), size, triples)) << c.name;
        EXPECT_EQ(size, 0u) << c.name;
        EXPECT_TRUE(triples.empty()) << c.name;
    }
    unsigned size = 5;
    std::vector<glm::vec3> triples;
    EXPECT_FALSE(ReadCubeLut(folder / "absent.cube", size, triples));
}

TEST(LutFileReaders, OversizedCubeIsRefusedBeforeItsRows)
{
    vxtest::TempFolder folder;
    unsigned size = 0;
    std::vector<glm::vec3> triples;
    // 2049^3 wraps to 12,589,057 in 32 bits; the cap refuses it whatever the rows say.
    EXPECT_FALSE(ReadCubeLut(WriteFile(folder, "big.cube", "LUT_3D_SIZE 2049\n0 0 0\n"), size, triples));
    // 100000 cubed is 10^15, past 32 bits, and the twenty-digit size on the next line does not fit
    // even in 64 bits.
    EXPECT_FALSE(ReadCubeLut(WriteFile(folder, "huge.cube", "LUT_3D_SIZE 100000\n0 0 0\n"), size, triples));
    EXPECT_FALSE(ReadCubeLut(WriteFile(folder, "over.cube", "LUT_3D_SIZE 99999999999999999999\n0 0 0\n"), size, triples));
    EXPECT_EQ(size, 0u);

    // The renderer lowers the cap to its largest 3D texture.
    EXPECT_EQ(MaxLutSize(), DefaultMaxLutSize);
    // The cap is shared state outside the reader. The file below is complete, so the lowered cap
    // alone can refuse it.
    SetMaxLutSize(16);
    EXPECT_FALSE(ReadCubeLut(WriteFile(folder, "a.cube", CubeText("LUT_3D_SIZE 17", 17, 4913)), size, triples));
    // Put back before the last check, which reads the same file with success, and so that later
    // tests in this process meet the default.
    SetMaxLutSize(DefaultMaxLutSize);
    EXPECT_TRUE(ReadCubeLut(folder / "a.cube", size, triples));
}

TEST(LutFileReaders, ThreeDlGridLineAndValues)
{
    // The second comment line holds digits, which must not be taken for the grid line.
    std::ostringstream text;
    text << "# header\n#another 1 2 3\n";
    // Seventeen grid values, 0, 64 and so on up to 960; the last would be 1024 and is held to
    // 1023.
    for (int i = 0; i < 17; ++i)
        text << (i * 64 > 1023 ? 1023 : i * 64) << (i < 16 ? " " : "\n");
    for (int i = 0; i < 17 * 17 * 17; ++i)
        text << (i == 0 ? "4095 0 0" : "0 2047.5 4095") << "\n";
    // One stream serves both calls: the size call uses up the comments and the grid line and
    // leaves the stream at the first row for the values call.
    std::istringstream stream(text.str());
    unsigned size = 0;
    ASSERT_TRUE(Read3dlLutSize(stream, size));
    EXPECT_EQ(size, 17u);
    std::vector<glm::vec3> triples;
    ASSERT_TRUE(Read3dlLutValues(stream, static_cast<int>(size), triples));
    ASSERT_EQ(triples.size(), 4913u);
    // 4095 gives 1.0 although the grid line ends at 1023, so the scale does not come from the grid
    // line.
    EXPECT_FLOAT_EQ(triples[0].x, 1.0f);
    EXPECT_FLOAT_EQ(triples[0].y, 0.0f);
    EXPECT_FLOAT_EQ(triples[1].z, 1.0f);
}

TEST(LutFileReaders, ThreeDlFailures)
{
    unsigned size = 3;
    std::istringstream onlyComments("# 0 64 128\n\n   \n");
    EXPECT_FALSE(Read3dlLutSize(onlyComments, size));
    EXPECT_EQ(size, 0u);

    // Three grid values give size 3, which needs 27 rows; two are present. The size call succeeds,
    // and the shortage shows when the values are read.
    std::istringstream truncated("0 512 1023\n0 0 0\n1 1 1\n");
    ASSERT_TRUE(Read3dlLutSize(truncated, size));
    EXPECT_EQ(size, 3u);
    std::vector<glm::vec3> triples(4);
    EXPECT_FALSE(Read3dlLutValues(truncated, 3, triples));
    EXPECT_TRUE(triples.empty());

    // Here the size comes straight from the caller, so the values call has to refuse zero,
    // negative and too large sizes by itself.
    std::istringstream rows("0 0 0\n");
    EXPECT_FALSE(Read3dlLutValues(rows, 0, triples));
    EXPECT_FALSE(Read3dlLutValues(rows, -2, triples));
    EXPECT_FALSE(Read3dlLutValues(rows, 2049, triples));

    // A grid line with more values than the renderer can hold is refused.
    std::string wide;
    for (int i = 0; i < 2049; ++i)
        wide += "1 ";
    std::istringstream wideGrid(wide + "\n");
    EXPECT_FALSE(Read3dlLutSize(wideGrid, size));
    EXPECT_EQ(size, 0u);
}
