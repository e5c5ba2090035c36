// The ".cube" and ".3dl" readers on small texts made for each case: the size line's quirks
// (the clamp, the character skipped after the keyword, a keyword ending its line), ignored
// keywords, entry counts, the fixed 12-bit scale of ".3dl", hostile sizes, and files the
// readers must not open.
#include "core/util/LutFiles.h"
#include "core/util/LutFileReaders.h"

#include "core/util/OutsideFile.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace
{
std::string Entries(int count, const char* line = "0.25 0.5 0.75")
{
    std::string s;
    for (int i = 0; i < count; ++i) s += std::string(line) + "\n";
    return s;
}

LutTable Cube(const std::string& text)
{
    std::istringstream in(text);
    return ReadCubeLut(in);
}

LutTable ThreeDl(const std::string& text)
{
    std::istringstream in(text);
    return ReadThreeDlLut(in);
}
}  // namespace

TEST(CubeLutReader, SizeLinesAndEntryCounts)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool valid;
        int size;
    } cases[] = {
        {"plain size 4", "TITLE \"t\"\nLUT_3D_SIZE 4\n" + Entries(64), true, 4},
        {"size 2 is read as 4 and needs 64 entries", "LUT_3D_SIZE 2\n" + Entries(8), false, 0},
        {"size 2 with 64 entries", "LUT_3D_SIZE 2\n" + Entries(64), true, 4},
        {"no separator loses the first digit: 33 reads 3, held to 4", "LUT_3D_SIZE33\n" + Entries(64), true, 4},
        {"domain lines around the size are skipped",
         "DOMAIN_MIN 0 0 0\nLUT_3D_SIZE 4\nDOMAIN_MAX 1 1 1\n# comment\n\n" + Entries(64), true, 4},
        {"keyword at the end of a line, size on a later keyword line", "LUT_3D_SIZE\nLUT_3D_SIZE 4\n" + Entries(64),
         true, 4},
        {"keyword at the end of the file", "LUT_3D_SIZE", false, 0},
        {"keyword and one character only", "LUT_3D_SIZE \n" + Entries(64), false, 0},
        {"entries before the size do not count", Entries(64) + "LUT_3D_SIZE 4\n", false, 0},
        {"one entry too many", "LUT_3D_SIZE 4\n" + Entries(65), false, 0},
        {"a 1D table only", "LUT_1D_SIZE 4\n" + Entries(4), false, 0},
        {"carriage returns and text after the numbers", "LUT_3D_SIZE 4\r\n" + Entries(64, "1 0 0 extra\r"), true, 4},
        {"a negative size is held to 4", "LUT_3D_SIZE -7\n" + Entries(64), true, 4},
    };
    for (const Case& c : cases)
    {
        const LutTable t = Cube(c.text);
        EXPECT_EQ(t.valid, c.valid) << c.name << ": " << t.problem;
        EXPECT_EQ(t.size, c.size) << c.name;
        EXPECT_EQ(t.rgb.size(), c.valid ? static_cast<size_t>(3 * c.size * c.size * c.size) : t.rgb.size()) << c.name;
        if (!c.valid)
        {
            EXPECT_FALSE(t.problem.empty()) << c.name;
        }
    }
}

TEST(CubeLutReader, EntriesKeepFileOrderAndValues)
{
    std::string text = "LUT_3D_SIZE 4\n";
    for (int k = 0; k < 64; ++k) text += std::to_string(k) + " " + std::to_string(-k) + " 1e-1\n";
    const LutTable t = Cube(text);
    ASSERT_TRUE(t.valid) << t.problem;
    EXPECT_FLOAT_EQ(t.rgb[3 * 37 + 0], 37.0f);
    EXPECT_FLOAT_EQ(t.rgb[3 * 37 + 1], -37.0f);
    EXPECT_FLOAT_EQ(t.rgb[3 * 37 + 2], 0.1f);
}

TEST(CubeLutReader, HugeSizesFailWithoutHoldingMoreThanTheFile)
{
    // 65536^3 entries cannot be in any file: the reader says so, it holds only what it read.
    for (const char* size : {"65536", "99999999999999999999999"})
    {
        const LutTable t = Cube(std::string("LUT_3D_SIZE ") + size + "\n" + Entries(10));
        EXPECT_FALSE(t.valid) << size;
        EXPECT_EQ(t.size, 0);
        EXPECT_NE(t.problem.find("65536"), std::string::npos) << t.problem;
        EXPECT_LE(t.rgb.capacity(), 64u);
    }
    EXPECT_EQ(LutEntryCount(65536), 281474976710656ull);
    EXPECT_EQ(LutEntryCount(2097152), 0u);  // its cube would not fit in 64 bits
    EXPECT_EQ(LutEntryCount(0), 0u);
}

TEST(ThreeDlLutReader, SizeLineCountsDigitRunsAndValuesUseTheTwelveBitScale)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool valid;
        int size;
    } cases[] = {
        {"shaper line of 2 numbers", "# made by hand\n\n0 4095\n" + Entries(8, "4095 0 1023"), true, 2},
        {"mesh header 4 12 gives 2", "Mesh 4 12\n" + Entries(64, "0 0 0"), false, 0},
        {"a decimal point splits a number", "0.5\n" + Entries(8, "0 0 0"), true, 2},
        {"17-number shaper line needs 4913 entries",
         "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\n" + Entries(4913, "1 2 3"), true, 17},
        {"no digit line at all", "# only\nwords\n", false, 0},
        {"count short by one", "0 1\n" + Entries(7), false, 0},
    };
    for (const Case& c : cases)
    {
        const LutTable t = ThreeDl(c.text);
        EXPECT_EQ(t.valid, c.valid) << c.name << ": " << t.problem;
        EXPECT_EQ(t.size, c.size) << c.name;
    }
    // Every file is divided by 4095, so a 10-bit file's full scale comes out at a quarter.
    const LutTable t = ThreeDl("0 1023\n" + Entries(8, "4095 0 1023"));
    ASSERT_TRUE(t.valid);
    EXPECT_FLOAT_EQ(t.rgb[0], 1.0f);
    EXPECT_FLOAT_EQ(t.rgb[1], 0.0f);
    EXPECT_NEAR(t.rgb[2], 1023.0f / 4095.0f, 1e-6f);
}

TEST(ThreeDlLutReader, AGridLineLongerThanTheRendererTakesIsRefused)
{
    // Three million digit runs would ask for more entries than 64 bits count.
    std::string runs;
    for (int i = 0; i < 3000000; ++i) runs += "1 ";
    const LutTable t = ThreeDl(runs + "\n" + Entries(8));
    EXPECT_FALSE(t.valid);
    EXPECT_FALSE(t.problem.empty());
}

TEST(LutFileReaders, MissingFilesFail)
{
    EXPECT_FALSE(ReadCubeLutFile("/nonexistent/grade.cube").valid);
    EXPECT_FALSE(ReadThreeDlLutFile("/nonexistent/grade.3dl").valid);
}

// A FIFO named like a grade would block the reader for good, and a file past the outside-file
// bound would be read line by line into memory: both are refused before they are opened.
TEST(LutFileReaders, FifosAndFilesPastTheBoundAreRefusedUnread)
{
    vxtest::TempFolder folder;
    const std::filesystem::path fifo = folder / "grade.cube";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path large = folder / "grade.3dl";
    {
        std::ofstream(large) << "0 64 128\n";
    }
    std::filesystem::resize_file(large, kOutsideFileLimit + 1);  // sparse: nothing is written
    const struct
    {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {{fifo, "cannot read the file (Not a regular file)"}, {large, "cannot read the file (File too large)"}};
    for (const auto& c : cases)
    {
        for (LutTable (*read)(const std::filesystem::path&) : {&ReadCubeLutFile, &ReadThreeDlLutFile})
        {
            const LutTable table = read(c.path);
            EXPECT_FALSE(table.valid) << c.path;
            EXPECT_EQ(table.problem, c.reason) << c.path;
        }
    }
}

// The LUT node reads ".cube" files through ReadCubeLutFile: a size above the renderer's largest
// 3D texture is refused at its size line, with the reason, before a row is read; at the cap and
// below the rows decide.
TEST(CubeLutReader, ASizeAboveTheRenderersLargestIsRefusedAtItsSizeLine)
{
    vxtest::TempFolder folder;
    const std::filesystem::path path = folder / "grade.cube";
    struct Case
    {
        unsigned cap;
        int size;
        int rows;
        bool valid;
    } cases[] = {
        {DefaultMaxLutSize, 2049, 10, false},
        {16, 17, 4913, false},
        {16, 16, 4096, true},
        {DefaultMaxLutSize, 17, 4913, true},
    };
    for (const Case& c : cases)
    {
        std::ofstream(path, std::ios::binary) << "LUT_3D_SIZE " << c.size << "\n" << Entries(c.rows);
        SetMaxLutSize(c.cap);
        const LutTable t = ReadCubeLutFile(path);
        SetMaxLutSize(DefaultMaxLutSize);
        EXPECT_EQ(t.valid, c.valid) << c.size << " under " << c.cap << ": " << t.problem;
        if (c.valid) continue;
        EXPECT_NE(t.problem.find("larger than"), std::string::npos) << t.problem;
        EXPECT_NE(t.problem.find(std::to_string(c.cap)), std::string::npos) << t.problem;
        EXPECT_EQ(t.rgb.capacity(), 0u) << "no row is read";
    }
}
