// The Deltacast conversions on the GPU, in the offscreen GL context: a 1080p UYVY buffer (made
// by ffmpeg) drawn into an upright RGB picture that agrees with ffmpeg's own decoding and with
// BT.709's maths (a pair's pixels share its chroma, each with its own luma); a picture packed for SDI
// against ffmpeg's packing with the matrix of its size (BT.709 at 1080p, BT.601 at 576 lines),
// white at 235/128/128, columns taken from the left for a narrower picture, and, at the card's
// size, fetched texel for texel byte for byte as the library's program samples it; HDMI
// receive and transmit with the channel copy's modes (red and blue exchanged, rows in the
// card's order), and byte for byte the CPU's BGR layout both ways
// at sizes whose rows and ends fall inside the four-byte texels; the first buffer after a reset
// only makes the targets, and a buffer of another size is ignored.
#include "devices/video/deltacast/DeltacastController.h"
#include "devices/video/deltacast/DeltacastConverter.h"
#include "devices/video/deltacast/DeltacastFrameConversion.h"

#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "support/TestFolders.h"
#include "support/TestMedia.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace deltacastgpu
{
using namespace deltacast;

constexpr int kW = 1920, kH = 1080;

std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// RGB24 top row first: the top half smooth colour ramps, the bottom half grey columns that
// alternate 50 and 200.
std::vector<uint8_t> Picture(int width, int height)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            if (y < height / 2)
            {
                p[0] = uint8_t(40 + 170 * x / width);
                p[1] = uint8_t(60 + 140 * y / height);
                p[2] = uint8_t(200 - 150 * x / width);
            }
            else
                p[0] = p[1] = p[2] = x % 2 ? 200 : 50;
        }
    return rgb;
}

// A texture upright in GL's sense (the picture's top row at the highest v) of RGB24 rows
// given top first.
NodeTextureRef UprightTexture(const std::vector<uint8_t>& rgb, int width, int height)
{
    NodeTextureRef t = NodeTexture::Create(width, height, GL_RGBA8);
    std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* s = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            uint8_t* d = &rows[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
            d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        }
    glBindTexture(GL_TEXTURE_2D, t->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// The receive picture of an HD picture's UYVY bytes by BT.709, limited range, RGB of pixel
// (x, row): the pair's chroma with the pixel's own luma sample (Y0 left, Y1 right).
std::array<double, 3> PartRgb(const std::vector<uint8_t>& uyvy, int width, int x, int row)
{
    const uint8_t* s = &uyvy[(size_t(row) * size_t(width) / 2 + size_t(x) / 2) * 4];
    const double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
    const double y = (s[x % 2 ? 3 : 1] - 16.0) * 255.0 / 219.0;
    const double pb = (s[0] - 128.0) * 255.0 / 224.0, pr = (s[2] - 128.0) * 255.0 / 224.0;
    return {y + 2.0 * (1.0 - kr) * pr, y - 2.0 * kb * (1.0 - kb) / kg * pb - 2.0 * kr * (1.0 - kr) / kg * pr,
            y + 2.0 * (1.0 - kb) * pb};
}

double Clamped(double v) { return std::clamp(v, 0.0, 255.0); }

class DeltacastGpuConversion : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(gl.Create(vxapp::RendererOptions{})); }
    vxapp::EglHeadlessContext gl;
    DeltacastConverter converter;
};

TEST_F(DeltacastGpuConversion, A1080pUyvyBufferBecomesAnUprightPictureAsFfmpegDecodesIt)
{
    vxtest::TempFolder folder;
    const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
    WriteAll(folder / "in.rgb", Picture(kW, kH));
    const std::string packed = (folder / "in.uyvy").string(), back = (folder / "back.rgb").string();
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-i", (folder / "in.rgb").string(),
                                   "-vf", "scale=out_color_matrix=bt709:out_range=tv", "-pix_fmt", "uyvy422", "-f",
                                   "rawvideo", packed}));
    ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "rawvideo", "-pix_fmt", "uyvy422", "-s", size, "-i", packed, "-vf",
                                   "scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+full_chroma_int,format=rgb24",
                                   "-f", "rawvideo", back}));
    const std::vector<uint8_t> uyvy = ReadAll(packed), theirs = ReadAll(back);
    ASSERT_EQ(uyvy.size(), UyvyFrameBytes(kW, kH));
    ASSERT_EQ(theirs.size(), size_t(kW) * kH * 3);

    // The first buffer only makes the half-width texture and the framebuffer: opaque black.
    converter.UploadUyvy(uyvy.data(), uyvy.size(), kW, kH);
    ASSERT_TRUE(converter.Texture());
    EXPECT_EQ(converter.Texture()->GetWidth(), 960);
    EXPECT_EQ(converter.Texture()->GetHeight(), 1080);
    ASSERT_TRUE(converter.OutputFramebuffer());
    EXPECT_EQ(converter.OutputFramebuffer()->GetWidth(), 1920);
    EXPECT_EQ(converter.OutputFramebuffer()->GetFormat().colourInternalFormat, unsigned(GL_RGBA8));
    std::vector<uint8_t> out;
    ASSERT_TRUE(converter.ReadOutput(out, true));
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{0, 0, 0, 255}));

    converter.UploadUyvy(uyvy.data(), uyvy.size(), kW, kH);
    ASSERT_TRUE(converter.ReadOutput(out, true));
    ASSERT_EQ(out.size(), size_t(kW) * kH * 4);
    int worstFfmpeg = 0, worstMaths = 0;
    for (int row = 0; row < kH; ++row)
        for (int x = 0; x < kW; ++x)
        {
            // Upright: the picture's top row is GL's last.
            const uint8_t* got = &out[(size_t(kH - 1 - row) * kW + size_t(x)) * 4];
            const std::array<double, 3> want = PartRgb(uyvy, kW, x, row);
            for (int c = 0; c < 3; ++c)
            {
                worstMaths = std::max(worstMaths, int(std::ceil(std::abs(got[c] - Clamped(want[c])))));
                worstFfmpeg = std::max(worstFfmpeg, std::abs(int(got[c]) - int(theirs[(size_t(row) * kW + size_t(x)) * 3 + c])));
            }
            ASSERT_EQ(got[3], 255);
        }
    EXPECT_LE(worstMaths, 1);
    EXPECT_LE(worstFfmpeg, 3) << "against ffmpeg's BT.709 decoding";
    // The grey columns of one pair keep their own levels, 50 and 200 (GL's row 0 is the
    // picture's bottom row).
    const uint8_t* dark = &out[(size_t(0) * kW + 10) * 4];
    const uint8_t* light = &out[(size_t(0) * kW + 11) * 4];
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(dark[c], 50, 2) << c;
        EXPECT_NEAR(light[c], 200, 2) << c;
    }

    // A buffer of another size leaves the picture as it was.
    std::vector<uint8_t> other(UyvyFrameBytes(1280, 720), 200);
    converter.UploadUyvy(other.data(), other.size(), 1280, 720);
    std::vector<uint8_t> again;
    ASSERT_TRUE(converter.ReadOutput(again, true));
    EXPECT_EQ(again, out);
    converter.Reset();
    EXPECT_FALSE(converter.Texture());
    EXPECT_FALSE(converter.OutputFramebuffer());
}

TEST_F(DeltacastGpuConversion, SdiTransmitPacksAsFfmpegDoesWithTheMatrixOfItsSizeAndWhiteIsTwoThirtyFive)
{
    struct Row
    {
        int width, height;
        const char* matrix;  // ffmpeg's name of the standard's matrix for that size
    };
    for (const Row& r : {Row{kW, kH, "bt709"}, Row{720, 576, "bt601"}})
    {
        const int w = r.width, h = r.height;
        vxtest::TempFolder folder;
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const std::vector<uint8_t> rgb = Picture(w, h);
        WriteAll(folder / "in.rgb", rgb);
        const std::string packed = (folder / "ffmpeg.uyvy").string();
        const std::string scale = std::string("scale=out_color_matrix=") + r.matrix + ":out_range=tv:flags=accurate_rnd";
        ASSERT_TRUE(vxtest::RunFfmpeg({"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-i",
                                       (folder / "in.rgb").string(), "-vf", scale, "-pix_fmt", "uyvy422", "-f", "rawvideo",
                                       packed}));
        const std::vector<uint8_t> theirs = ReadAll(packed);
        ASSERT_EQ(theirs.size(), UyvyFrameBytes(w, h));

        converter.PackForSdi(UprightTexture(rgb, w, h), w, h);
        ASSERT_TRUE(converter.OutputFramebuffer());
        EXPECT_EQ(converter.OutputFramebuffer()->GetWidth(), w / 2);
        std::vector<uint8_t> ours;
        ASSERT_TRUE(converter.ReadOutput(ours, true));
        ASSERT_EQ(ours.size(), theirs.size());
        // Row 0 read back is the picture's top; the smooth half within 2 of ffmpeg, lumas of the
        // grey columns kept apart.
        int worst = 0;
        for (size_t i = 0; i < ours.size() / 2; ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
        EXPECT_LE(worst, 2) << r.matrix;
        const size_t bottom = size_t(h - 1) * size_t(w) * 2;
        EXPECT_NEAR(ours[bottom + 1], 16 + 0.858823 * 50, 1) << r.matrix;
        EXPECT_NEAR(ours[bottom + 3], 16 + 0.858823 * 200, 1) << r.matrix;

        // Pure white packs to 235 with 128 chroma.
        const std::vector<uint8_t> white(size_t(w) * size_t(h) * 3, 255);
        converter.PackForSdi(UprightTexture(white, w, h), w, h);
        ASSERT_TRUE(converter.ReadOutput(ours, true));
        EXPECT_EQ((std::vector<int>{ours[0], ours[1], ours[2], ours[3]}), (std::vector<int>{128, 235, 128, 235}))
            << r.matrix;
    }

    // A narrower picture gives its columns from the left, one pair a texel (a 16 × 2 frame
    // takes BT.601's green weight).
    std::vector<uint8_t> narrow(size_t(8) * 2 * 3, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) narrow[(size_t(y) * 8 + size_t(x)) * 3 + 1] = uint8_t(x * 30);
    converter.PackForSdi(UprightTexture(narrow, 8, 2), 16, 2);
    std::vector<uint8_t> ours;
    ASSERT_TRUE(converter.ReadOutput(ours, true));
    ASSERT_EQ(ours.size(), size_t(8) * 2 * 4);
    for (int x = 0; x < 4; ++x)
    {
        EXPECT_NEAR(ours[size_t(x) * 4 + 1], 16 + 0.504129 * (2 * x) * 30, 1) << "column " << 2 * x;
        EXPECT_NEAR(ours[size_t(x) * 4 + 3], 16 + 0.504129 * (2 * x + 1) * 30, 1) << "column " << 2 * x + 1;
    }
}

TEST_F(DeltacastGpuConversion, AnSdiPictureOfTheCardsSizeFetchedWholePacksAsProgramTwentySevenSamplesIt)
{
    struct Size
    {
        int width, height;
    };
    for (const Size& size : {Size{kW, kH}, Size{6, 3}, Size{642, 5}})
    {
        const int w = size.width, h = size.height;
        const NodeTextureRef picture = UprightTexture(Picture(w, h), w, h);
        converter.PackForSdi(picture, w, h);
        std::vector<uint8_t> ours;
        ASSERT_TRUE(converter.ReadCardBuffer(ours));
        // The library's program 27 itself, sampling the same picture, as the reference.
        const GlFboRef reference = GlFbo::Create(w / 2, h, GlFbo::Format{});
        const GlProgramRef program = UseBuiltinShader(Shader_RgbToUyvy);
        ASSERT_TRUE(reference && program);
        reference->Bind();
        glmat::SetMatricesWindow(w / 2, h);
        glDisable(GL_BLEND);
        program->Bind();
        program->Uniform("rgbTex", 0);
        program->Uniform("rgbTexSize", glm::ivec2(w, h));
        const vxvideo::LumaWeights weights = vxvideo::WeightsForPicture(w, h);
        program->Uniform("uLumaWeights", glm::vec2(float(weights.kr), float(weights.kb)));
        glBindTexture(GL_TEXTURE_2D, picture->GetId());
        DrawTexturedRect(*program, GlRect{0.0f, 0.0f, float(w / 2), float(h)});
        std::vector<uint8_t> sampled(UyvyFrameBytes(w, h));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, reference->GetId());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w / 2, h, GL_RGBA, GL_UNSIGNED_BYTE, sampled.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_TRUE(ours == sampled) << w << " x " << h;
        converter.Reset();
    }
}

TEST_F(DeltacastGpuConversion, HdmiGoesThroughTheChannelCopyInTheCardsOrder)
{
    // Transmit, mode 2: red on top, green below; the card's BGR rows from the top.
    std::vector<uint8_t> rgb(size_t(4) * 4 * 3, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) rgb[(size_t(y) * 4 + size_t(x)) * 3 + (y < 2 ? 0 : 1)] = 255;
    converter.mode = 2;
    converter.PrepareRgbOutput(UprightTexture(rgb, 4, 4), 4, 4);
    std::vector<uint8_t> out;
    ASSERT_TRUE(converter.ReadCardBuffer(out));
    ASSERT_EQ(out.size(), 4u * 4 * 3);
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2]}), (std::vector<int>{0, 0, 255})) << "red as blue, green, red";
    EXPECT_EQ((std::vector<int>{out[36], out[37], out[38]}), (std::vector<int>{0, 255, 0}));
    // A picture of another size fills the frame.
    converter.PrepareRgbOutput(UprightTexture(rgb, 4, 4), 8, 8);
    ASSERT_TRUE(converter.ReadCardBuffer(out));
    ASSERT_EQ(out.size(), 8u * 8 * 3);
    EXPECT_EQ(int(out[(size_t(7) * 8 + 7) * 3 + 1]), 255) << "green reaches the bottom right";
    // Mode 0 copies without the flip: row 0 read back is GL's row 0, the picture's bottom.
    converter.mode = 0;
    converter.PrepareRgbOutput(UprightTexture(rgb, 4, 4), 8, 8);
    ASSERT_TRUE(converter.ReadCardBuffer(out));
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2]}), (std::vector<int>{0, 255, 0})) << "green, unexchanged";
    converter.Reset();

    // Receive, mode 3: the BGR buffer (top row first) becomes an upright RGB picture from the
    // second buffer on.
    std::vector<uint8_t> bgr(size_t(6) * 2 * 3, 0);
    for (int x = 0; x < 6; ++x) bgr[size_t(x) * 3] = 255;                    // top row blue
    for (int x = 0; x < 6; ++x) bgr[(size_t(6) + size_t(x)) * 3 + 2] = 255;  // bottom row red
    converter.mode = 3;
    converter.UploadBgr(bgr.data(), bgr.size(), 6, 2);
    ASSERT_TRUE(converter.OutputFramebuffer());
    EXPECT_EQ(converter.OutputFramebuffer()->GetFormat().colourInternalFormat, unsigned(GL_RGB8));
    ASSERT_TRUE(converter.ReadOutput(out, true));
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{0, 0, 0, 255})) << "nothing drawn yet";
    converter.UploadBgr(bgr.data(), bgr.size(), 6, 2);
    ASSERT_TRUE(converter.ReadOutput(out, true));
    EXPECT_EQ((std::vector<int>{out[0], out[1], out[2], out[3]}), (std::vector<int>{255, 0, 0, 255})) << "GL row 0: the bottom";
    EXPECT_EQ((std::vector<int>{out[24], out[25], out[26]}), (std::vector<int>{0, 0, 255})) << "GL's top row: blue";
    // A short buffer is never read.
    converter.UploadBgr(bgr.data(), bgr.size() - 1, 6, 2);
    std::vector<uint8_t> again;
    ASSERT_TRUE(converter.ReadOutput(again, true));
    EXPECT_EQ(again, out);
}

// An RGBA picture (top row first) upright in a texture: its top row at the highest v.
NodeTextureRef UprightRgbaTexture(const std::vector<uint8_t>& rgba, int width, int height)
{
    NodeTextureRef t = NodeTexture::Create(width, height, GL_RGBA8);
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> rows(rgba.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(&rgba[size_t(y) * row], row, &rows[size_t(height - 1 - y) * row]);
    glBindTexture(GL_TEXTURE_2D, t->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// Where two byte buffers first differ, as pixel and channel of a 3-byte or 4-byte layout.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int width, int perPixel)
{
    if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
        {
            const size_t pixel = i / size_t(perPixel);
            return "byte " + std::to_string(i) + " (x " + std::to_string(pixel % size_t(width)) + ", row " +
                   std::to_string(pixel / size_t(width)) + ", channel " + std::to_string(i % size_t(perPixel)) +
                   "): " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
        }
    return "";
}

TEST_F(DeltacastGpuConversion, BgrBuffersGoThroughFourByteTexelsByteForByteBothWays)
{
    // Sizes where a picture row begins inside a texel (3 × width no multiple of 4) and where
    // the buffer ends inside the byte texture's last row (3 × height no multiple of 4).
    struct Size
    {
        int width, height;
    };
    const Size sizes[] = {{1, 1}, {3, 5}, {7, 2}, {5, 4}, {8, 3}, {641, 7}, {1920, 1080}};
    // The levels at the ends of a byte and either side of its middle, three different ones
    // in every such pixel so that an exchange of channels shows; every third pixel hashed.
    const uint8_t edges[6] = {0, 1, 127, 128, 254, 255};
    // The converter sets its own row alignment: a caller's 8 must not pad the rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    for (const Size& size : sizes)
    {
        const int w = size.width, h = size.height;
        const std::string what = std::to_string(w) + " x " + std::to_string(h);
        std::vector<uint8_t> picture(RgbaFrameBytes(w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                uint8_t* p = &picture[(size_t(y) * size_t(w) + size_t(x)) * 4];
                const int j = x * 7 + y * 13;
                for (int c = 0; c < 3; ++c)
                    p[c] = (x + y) % 3 == 2 ? uint8_t(x * 31 + y * 17 + c * 59) : edges[(j + 2 * c) % 6];
                p[3] = 255;
            }
        std::vector<uint8_t> cardBytes, cpuPicture;
        ASSERT_TRUE(DeltacastConverter::Pack(picture.data(), picture.size(), w, h, w, h, false, cardBytes)) << what;
        ASSERT_TRUE(DeltacastConverter::Unpack(cardBytes.data(), cardBytes.size(), w, h, Encoding_Rgb24, cpuPicture)) << what;
        ASSERT_EQ(cpuPicture, picture) << what;

        // Send, as the HDMI transmit set-up has it (mode 2): the framebuffer read back is the
        // card's buffer.
        DeltacastConverter sender;
        sender.mode = 2;
        sender.PrepareRgbOutput(UprightRgbaTexture(picture, w, h), w, h);
        ASSERT_TRUE(sender.OutputFramebuffer()) << what;
        EXPECT_EQ(sender.OutputFramebuffer()->GetWidth(), w) << what;
        EXPECT_EQ(sender.OutputFramebuffer()->GetHeight(), (3 * h + 3) / 4) << what;
        std::vector<uint8_t> sent;
        ASSERT_TRUE(sender.ReadCardBuffer(sent)) << what;
        EXPECT_EQ(FirstDifference(sent, cardBytes, w, 3), "") << what << ": sent";

        // Receive, as the HDMI input has it (mode 3), from the CPU's buffer: the picture drawn
        // from the second buffer on, upright (the buffer's first row is GL's last).
        DeltacastConverter receiver;
        receiver.mode = 3;
        receiver.UploadBgr(cardBytes.data(), cardBytes.size(), w, h);
        receiver.UploadBgr(cardBytes.data(), cardBytes.size(), w, h);
        std::vector<uint8_t> drawn;
        ASSERT_TRUE(receiver.ReadOutput(drawn, true)) << what;
        ASSERT_EQ(drawn.size(), picture.size()) << what;
        std::vector<uint8_t> received(drawn.size());
        const size_t row = size_t(w) * 4;
        for (int y = 0; y < h; ++y) std::copy_n(&drawn[size_t(h - 1 - y) * row], row, &received[size_t(y) * row]);
        EXPECT_EQ(FirstDifference(received, cpuPicture, w, 4), "") << what << ": received";

        // And round the cable: what was sent comes back as the picture.
        receiver.UploadBgr(sent.data(), sent.size(), w, h);
        ASSERT_TRUE(receiver.ReadOutput(drawn, true)) << what;
        for (int y = 0; y < h; ++y) std::copy_n(&drawn[size_t(h - 1 - y) * row], row, &received[size_t(y) * row]);
        EXPECT_EQ(FirstDifference(received, picture, w, 4), "") << what << ": round trip";
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}
}  // namespace deltacastgpu
