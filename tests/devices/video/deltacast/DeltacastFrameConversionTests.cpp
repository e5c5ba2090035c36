// The card layouts against ffmpeg: pictures packed to UYVY and v210 by us and by ffmpeg agree
// within 2/255, and ffmpeg's packed frames unpack to the RGB ffmpeg makes of them, for an HD
// picture (BT.709) and an SD one (BT.601). The pictures hold smooth colour ramps and grey
// columns that alternate dark and light, which only survive when each pixel keeps its own
// luma sample.
#include "devices/video/deltacast/DeltacastConverter.h"
#include "devices/video/deltacast/DeltacastFrameConversion.h"

#include "support/TestFolders.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace
{
using namespace deltacast;

// An unopened or missing file gives an empty vector instead of an error, so callers compare the
// size with what they expect before indexing into the result.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
{
    // Binary mode matters on Windows, where text mode would translate line-end bytes inside the
    // pixel data and change the length.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // The stream closes when the function returns, so the bytes are flushed before ffmpeg is
    // started on the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// RGB24, top half colour ramps, bottom half grey columns 50 / 200.
std::vector<uint8_t> TestPictureRgb(int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            if (y < height / 2)
            {
                // Integer steps keep the ramps shallow: at width 1280 red runs from 40 to 209 and
                // blue from 200 down to 51, so neighbouring pixels differ by at most one level.
                // 4:2:2 shares one chroma pair between two pixels, and with so little change
                // across a pair the sharing costs almost nothing.
                p[0] = uint8_t(40 + 170 * x / width);
                p[1] = uint8_t(60 + 140 * y / height);
                p[2] = uint8_t(200 - 150 * x / width);
            }
            else
                p[0] = p[1] = p[2] = x % 2 ? 200 : 50;
        }
    return rgb;
}

// Adds an opaque alpha byte to each pixel, so that ffmpeg's RGB24 input and our RGBA input hold
// the same picture.
std::vector<uint8_t> RgbToRgba(const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> rgba(rgb.size() / 3 * 4);
    for (size_t i = 0; i < rgb.size() / 3; ++i)
    {
        std::copy_n(&rgb[i * 3], 3, &rgba[i * 4]);
        rgba[i * 4 + 3] = 255;
    }
    return rgba;
}

// The largest difference between two RGB24 pictures and an RGBA one (alpha left out).
int MaxRgbDifference(const std::vector<uint8_t>& rgb, const std::vector<uint8_t>& rgba)
{
    int worst = 0;
    // The pixel count comes from the RGB24 side, so the RGBA buffer must hold at least as many
    // pixels.
    for (size_t i = 0; i < rgb.size() / 3; ++i)
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(rgb[i * 3 + c]) - int(rgba[i * 4 + c])));
    return worst;
}

// 10-bit samples of a v210 frame, in order, padding left out.
std::vector<int> V210Samples(const std::vector<uint8_t>& bytes, int width, int height)
{
    std::vector<int> out;
    const size_t row = V210RowBytes(width);
    for (int y = 0; y < height; ++y)
    {
        size_t taken = 0;
        // A row carries width * 2 samples (one luma per pixel, plus Cb and Cr per pair), but v210
        // pads rows to 128-byte blocks. At width 1280 a row is 3456 bytes or 864 words, while its
        // 2560 samples end in word 854; counting the samples stops the loop before the padding.
        for (size_t w = 0; w < row / 4 && taken < size_t(width) * 2; ++w)
        {
            const uint8_t* p = &bytes[size_t(y) * row + w * 4];
            const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            // Three 10-bit samples sit in each little-endian word, lowest bits first, and the mask
            // drops the two unused top bits. The word 0x20010200 gives 512, 64, 512: neutral
            // chroma around a black luma. The second bound matters when a row ends inside a word.
            for (int k = 0; k < 3 && taken < size_t(width) * 2; ++k, ++taken) out.push_back(int((v >> (10 * k)) & 0x3FF));
        }
    }
    return out;
}

// One picture size and layout to run the whole comparison on; the name becomes the suffix of the
// test's name.
struct Case
{
    const char* name;
    int width, height;
    bool v210;
    const char* matrix;  // ffmpeg's name of the matrix the picture size calls for
};

class DeltacastConversion : public ::testing::TestWithParam<Case>
{
};

TEST_P(DeltacastConversion, PacksAndUnpacksAsFfmpegDoesWithinTwoLevels)
{
    const Case c = GetParam();
    // Both sides are booleans, so a bt601 case also fails if the size is mapped to BT.709.
    EXPECT_EQ(MatrixForPicture(c.width, c.height) == YuvMatrix::Bt709, std::string(c.matrix) == "bt709");
    const YuvMatrix matrix = MatrixForPicture(c.width, c.height);
    vxtest::TempFolder folder;
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::vector<uint8_t> rgb = TestPictureRgb(c.width, c.height);
    const std::vector<uint8_t> rgba = RgbToRgba(rgb);
    WriteAll(folder / "in.rgb", rgb);

    // ffmpeg packs the picture.
    const std::string packed = (folder / "ffmpeg.yuv").string();
    // For v210 the scale filter itself converts to planar 10-bit 4:2:2, so matrix and range are
    // applied at full depth before the encoder merely packs the samples.
    if (c.v210)
        ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-i", (folder / "in.rgb").string(),
                                       "-vf", std::string("scale=out_color_matrix=") + c.matrix + ":out_range=tv,format=yuv422p10le",
                                       "-c:v", "v210", "-f", "rawvideo", packed}));
    else
        ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-i", (folder / "in.rgb").string(),
                                       "-vf", std::string("scale=out_color_matrix=") + c.matrix + ":out_range=tv",
                                       "-pix_fmt", "uyvy422", "-f", "rawvideo", packed}));
    const std::vector<uint8_t> theirs = ReadAll(packed);
    const size_t frameBytes = c.v210 ? V210FrameBytes(c.width, c.height) : UyvyFrameBytes(c.width, c.height);
    // Guards the loops below, which index ffmpeg's bytes by the length of our own buffer.
    ASSERT_EQ(theirs.size(), frameBytes);

    // We pack it: every sample within 2/255 of ffmpeg's.
    std::vector<uint8_t> ours(frameBytes);
    ASSERT_TRUE(c.v210 ? RgbaToV210(rgba.data(), rgba.size(), c.width, c.height, matrix, ours.data(), ours.size())
                       : RgbaToUyvy(rgba.data(), rgba.size(), c.width, c.height, matrix, ours.data(), ours.size()));
    int worstPacked = 0;
    if (c.v210)
    {
        // v210 is compared sample by sample, since a byte of a packed word mixes bits of two
        // samples and a one-code difference could look large.
        const std::vector<int> a = V210Samples(ours, c.width, c.height), b = V210Samples(theirs, c.width, c.height);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) worstPacked = std::max(worstPacked, std::abs(a[i] - b[i]));
        // Two levels of 255 are eight 10-bit codes, as each 8-bit level spans four.
        EXPECT_LE(worstPacked, 8) << "10-bit codes";
    }
    else
    {
        for (size_t i = 0; i < ours.size(); ++i) worstPacked = std::max(worstPacked, std::abs(int(ours[i]) - int(theirs[i])));
        EXPECT_LE(worstPacked, 2);
    }

    // ffmpeg's packed frame back to RGB, by ffmpeg and by us.
    const std::string back = (folder / "back.rgb").string();
    // The v210 demuxer implies its pixel format, while raw video has to be told that it holds
    // uyvy422.
    std::vector<std::string> unpack = {"-f", c.v210 ? "v210" : "rawvideo"};
    if (!c.v210) unpack.insert(unpack.end(), {"-pix_fmt", "uyvy422"});
    unpack.insert(unpack.end(), {"-s", size, "-i", packed, "-vf",
                                 std::string("scale=in_color_matrix=") + c.matrix +
                                     ":in_range=tv:flags=accurate_rnd+full_chroma_int,format=rgb24",
                                 "-f", "rawvideo", back});
    ASSERT_TRUE(vxtest::RunFfmpeg(unpack));
    const std::vector<uint8_t> theirRgb = ReadAll(back);
    ASSERT_EQ(theirRgb.size(), rgb.size());
    std::vector<uint8_t> unpacked(RgbaFrameBytes(c.width, c.height));
    // Unpacks ffmpeg's frame and not ours, so a packing error cannot be cancelled by a matching
    // unpacking error.
    ASSERT_TRUE(c.v210 ? V210ToRgba(theirs.data(), theirs.size(), c.width, c.height, matrix, unpacked.data(), unpacked.size())
                       : UyvyToRgba(theirs.data(), theirs.size(), c.width, c.height, matrix, unpacked.data(), unpacked.size()));
    EXPECT_LE(MaxRgbDifference(theirRgb, unpacked), 2);

    // Our own round trip keeps the picture, the grey columns included.
    std::vector<uint8_t> round(rgba.size());
    ASSERT_TRUE(c.v210 ? V210ToRgba(ours.data(), ours.size(), c.width, c.height, matrix, round.data(), round.size())
                       : UyvyToRgba(ours.data(), ours.size(), c.width, c.height, matrix, round.data(), round.size()));
    EXPECT_LE(MaxRgbDifference(rgb, round), 2);
    // Column 10 of the last row is even and so dark; four bytes on is column 11, which is light.
    // If a pair shared its luma, both would come out near 125.
    const size_t darkColumn = (size_t(c.height - 1) * size_t(c.width) + 10) * 4;
    EXPECT_NEAR(round[darkColumn], 50, 2);
    EXPECT_NEAR(round[darkColumn + 4], 200, 2);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DeltacastConversion,
                         ::testing::Values(Case{"UyvyHd", 1280, 720, false, "bt709"},
                                           Case{"UyvySd", 720, 576, false, "bt601"},
                                           Case{"V210Hd", 1280, 720, true, "bt709"},
                                           Case{"V210Sd", 720, 576, true, "bt601"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeltacastConversionLimits, WhiteAndBlackSitAtTheLimitedRangeEnds)
{
    // Two pixels make one UYVY group: U, first luma, V, second luma. Greys give 128 for chroma and
    // the same luma under either matrix, so one set of numbers serves both.
    const std::vector<uint8_t> rgba = {255, 255, 255, 255, 0, 0, 0, 255};
    for (YuvMatrix m : {YuvMatrix::Bt601, YuvMatrix::Bt709})
    {
        uint8_t uyvy[4] = {};
        ASSERT_TRUE(RgbaToUyvy(rgba.data(), rgba.size(), 2, 1, m, uyvy, sizeof uyvy));
        EXPECT_EQ(uyvy[0], 128);
        EXPECT_EQ(uyvy[1], 235);
        EXPECT_EQ(uyvy[2], 128);
        EXPECT_EQ(uyvy[3], 16);
    }
}

TEST(DeltacastConversionLimits, FramesThatDoNotFitTheirBuffersAreRefused)
{
    std::vector<uint8_t> big(1 << 16, 7), out(1 << 16, 0);
    struct Bad
    {
        const char* what;
        int width, height;
        size_t src, dst;
    };
    // Each entry breaks one condition and leaves the buffers ample otherwise. A 64 × 64 UYVY frame
    // takes 8192 bytes and its RGBA 16384, so the short ones miss by a single byte.
    const Bad cases[] = {
        {"odd width", 3, 2, big.size(), out.size()},
        {"no rows", 4, 0, big.size(), out.size()},
        {"negative width", -4, 2, big.size(), out.size()},
        {"short source", 64, 64, 64 * 64 * 2 - 1, out.size()},
        {"short target", 64, 64, big.size(), 64 * 64 * 4 - 1},
    };
    for (const Bad& b : cases)
    {
        EXPECT_FALSE(UyvyToRgba(big.data(), b.src, b.width, b.height, YuvMatrix::Bt709, out.data(), b.dst)) << b.what;
        EXPECT_FALSE(V210ToRgba(big.data(), b.src, b.width, b.height, YuvMatrix::Bt709, out.data(), b.dst)) << b.what;
    }
    // A v210 row of 64 pixels pads to 256 bytes, so the frame needs 16384 and the short source
    // above is far below that; this checks the exact edge.
    EXPECT_FALSE(V210ToRgba(big.data(), V210FrameBytes(64, 64) - 1, 64, 64, YuvMatrix::Bt709, out.data(), out.size()));
    EXPECT_FALSE(RgbaToUyvy(big.data(), 64 * 64 * 4, 64, 64, YuvMatrix::Bt709, out.data(), 64 * 64 * 2 - 1));
    EXPECT_FALSE(BgrToRgba(big.data(), 10, 4, 4, out.data(), out.size()));
    EXPECT_EQ(out[0], 0) << "nothing written for a refused frame";
    // 100 bytes would be plenty for a 2 × 2 frame, so only the null pointer can cause the refusal.
    EXPECT_FALSE(UyvyToRgba(nullptr, 100, 2, 2, YuvMatrix::Bt601, out.data(), out.size()));
}

TEST(DeltacastConversionLimits, PackingFitsOtherPictureSizesFromTheTopLeft)
{
    // A 4 × 2 red picture into a 6 × 2 BGR frame: red, then black padding.
    std::vector<uint8_t> rgba(4 * 2 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 255, rgba[i + 3] = 255;
    std::vector<uint8_t> out;
    ASSERT_TRUE(DeltacastConverter::Pack(rgba.data(), rgba.size(), 4, 2, 6, 2, false, out));
    ASSERT_EQ(out.size(), 6u * 2 * 3);
    EXPECT_EQ((std::vector<uint8_t>{out[0], out[1], out[2]}), (std::vector<uint8_t>{0, 0, 255})) << "blue, green, red";
    // Bytes 15 to 17 are the sixth pixel of the first row, beyond the four columns the picture
    // covers.
    EXPECT_EQ((std::vector<uint8_t>{out[15], out[16], out[17]}), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_FALSE(DeltacastConverter::Pack(rgba.data(), rgba.size() - 1, 4, 2, 6, 2, false, out));
}
}  // namespace
