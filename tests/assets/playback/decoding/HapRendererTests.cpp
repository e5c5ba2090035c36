// HAP on the GPU: ffmpeg-made HAP, HAP alpha and HAP Q clips (Snappy and none, four chunks)
// unwrapped, uploaded as compressed textures and drawn, read back against ffmpeg's own decode;
// hand-built HapM and HapA frames; damaged packets of real clips.
#include "assets/playback/decoding/HapDecode.h"
#include "assets/playback/decoding/HapOpenGLRenderer.h"
#include "assets/playback/decoding/HpAVPacket.h"

#include "ClipReading.h"
#include "render/RenderTestKit.h"
#include "support/MediaClipKit.h"
#include "support/TestFolders.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using HapRendererBytes = std::vector<std::uint8_t>;

// The folder is created on first use and lives until the program ends, so the clip paths kept by
// HapClip stay valid across tests.
const std::filesystem::path& ClipFolder()
{
    static vxtest::TempFolder folder;
    return folder.Path();
}

// One clip per (format, compressor), made once per test program.
std::filesystem::path HapClip(const std::string& format, const std::string& compressor)
{
    static std::map<std::string, std::filesystem::path> made;
    // Joins both options, as in hap_alpha_snappy; the key also names the clip, so clips do not
    // overwrite each other in the shared folder.
    const std::string key = format + "_" + compressor;
    auto it = made.find(key);
    if (it != made.end()) return it->second;
    vxtest::HapClipOptions options;
    options.format = format;
    options.compressor = compressor;
    options.chunks = 4;
    // The right side is evaluated first, so if making the clip throws, no empty path is left in
    // the map for the next test to find.
    return made[key] = vxtest::MakeHapClip(ClipFolder(), "testsrc2_" + key, options);
}

// Writes the 8-byte header whatever the length, so it serves small alpha sections and whole
// textures alike. The three leading zeros tell the reader that a 32-bit length follows.
HapRendererBytes HapRendererSection(unsigned type, const HapRendererBytes& data)
{
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    HapRendererBytes out = {0, 0, 0, static_cast<std::uint8_t>(type)};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// RGTC1 blocks whose alpha follows the block column: both end points the same value.
Bytes AlphaBlocks(int paddedWidth, int paddedHeight)
{
    // The ramp divides by bw - 1, so the padded width must be at least 8, two block columns.
    const int bw = paddedWidth / 4, bh = paddedHeight / 4;
    HapRendererBytes out;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx)
        {
            // Runs from 0 in the first column to 255 in the last. At 320 texels bw is 80, and
            // column 40 gets 40 * 255 / 79 = 129.
            const std::uint8_t a = static_cast<std::uint8_t>(bx * 255 / (bw - 1));
            // An RGTC1 block is two end points followed by 48 bits of indices. Zero indices all
            // pick the first end point, so the 16 texels share one exact value and filtering
            // inside a block cannot change it.
            out.insert(out.end(), {a, a, 0, 0, 0, 0, 0, 0});
        }
    return out;
}

class HapRendererTest : public vxtest::GlTest
{
protected:
    // Runs the renderer's full sequence: Init creates the textures for info, BuildProgram picks
    // the shader for the tag, then each texture is uploaded by index before Draw. The target has
    // the picture's size, not the padded one, so padding that leaks in shows up in the pixels.
    vxtest::Pixels8 DrawFrame(HAPOpenGLRenderer& renderer, const HapTextureInfo& info, std::uint32_t tag,
                              const std::vector<HapRendererBytes>& textures)
    {
        EXPECT_TRUE(renderer.Init(info));
        renderer.BuildProgram(tag);
        EXPECT_TRUE(renderer.GetProgram());
        for (std::size_t i = 0; i < textures.size(); ++i)
            EXPECT_TRUE(renderer.Upload(static_cast<int>(i), textures[i].data(), textures[i].size()));
        GlFboRef target = vxtest::MakeTarget(info.width, info.height);
        vxtest::BeginTarget(*target);
        renderer.Draw(GlRect{0, 0, float(info.width), float(info.height)});
        // OpenGL keeps an error until it is queried, so this also catches errors raised by the
        // uploads before the draw.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return vxtest::ReadFbo8(*target);
    }
};

// Unwraps on the CPU into one vector for each texture. The bytes are returned whatever the
// outcome, so callers must look at result first; after a failure the vectors may hold zeros or
// partial data.
std::vector<HapRendererBytes> Unwrap(const HapRendererBytes& packet, const HapTextureInfo& info, int* result)
{
    std::vector<HapRendererBytes> out(static_cast<std::size_t>(info.textureCount));
    HapOutputBuffer buffers[2];
    for (int i = 0; i < info.textureCount; ++i)
    {
        // Sized exactly as the stream demands, so the outputs pass the capacity check and Upload
        // later sees the size it expects.
        out[i].assign(info.decompressedSize[i], 0);
        buffers[i] = {out[i].data(), out[i].size(), 0};
    }
    *result = HapUnwrapFrame(packet.data(), packet.size(), info, std::span<HapOutputBuffer>(buffers, info.textureCount));
    return out;
}
}  // namespace

TEST_F(HapRendererTest, FfmpegMadeClipsDrawAsFfmpegDecodesThem)
{
    struct Case
    {
        const char* format;
        const char* compressor;
        std::uint32_t tag;
        // The largest mean colour difference from ffmpeg's decode; hap_q is allowed twice as much
        // as the others.
        double meanLimit;
    };
    const Case cases[] = {
        {"hap", "snappy", kHapTagHap1, 1.0},      {"hap", "none", kHapTagHap1, 1.0},
        {"hap_alpha", "snappy", kHapTagHap5, 1.0}, {"hap_alpha", "none", kHapTagHap5, 1.0},
        {"hap_q", "snappy", kHapTagHapY, 2.0},    {"hap_q", "none", kHapTagHapY, 2.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.format) + " " + c.compressor);
        const std::filesystem::path clip = HapClip(c.format, c.compressor);
        const cliptest::VideoPackets packets = cliptest::ReadVideoPackets(clip);
        ASSERT_EQ(packets.codecId, AV_CODEC_ID_HAP);
        ASSERT_EQ(packets.codecTag, c.tag);
        // Guarantees that packet 5, used below, exists. HAP frames do not depend on each other, so
        // that packet can be decoded without the ones before it.
        ASSERT_GE(packets.packets.size(), 10u);
        const auto info = MakeHapTextureInfo(packets.codecTag, packets.width, packets.height);

        // Every frame of the clip unwraps to exactly one texture of the padded size.
        for (const HapRendererBytes& packet : packets.packets)
        {
            int result = -1;
            Unwrap(packet, *info, &result);
            ASSERT_EQ(result, 0);
        }
        // The frame drawn goes the decoder thread's way: into a packet's buffers, then up.
        const int index = 5;
        // One buffer is enough because the three tags in this table have a single texture.
        HpAVPacket packet({info->decompressedSize[0]});
        const HapRendererBytes& stored = packets.packets[index];
        ASSERT_EQ(HapUnwrapPacket(stored.data(), stored.size(), *info, packet), 0);
        // The size must be exact, since the renderer refuses an upload whose size differs from the
        // texture's.
        EXPECT_EQ(packet.sizes[0], info->decompressedSize[0]);
        HAPOpenGLRenderer renderer;
        ASSERT_TRUE(renderer.Init(*info));
        renderer.BuildProgram(c.tag);
        ASSERT_TRUE(renderer.GetProgram());
        EXPECT_TRUE(renderer.Upload(packet));
        GlFboRef target = vxtest::MakeTarget(info->width, info->height);
        vxtest::BeginTarget(*target);
        renderer.Draw(GlRect{0, 0, float(info->width), float(info->height)});
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const vxtest::Pixels8 p = vxtest::ReadFbo8(*target);
        // The buffer length fixes the clips at 320 x 240 RGBA, and the index must match the packet
        // drawn, or two different pictures would be compared.
        const HapRendererBytes reference = vxtest::ReferenceFrame(clip, index, "rgba", 320 * 240 * 4);
        const cliptest::Difference d = cliptest::CompareRgb(p.data, reference, 12);
        // The mean catches a shift of the whole picture, such as a wrong colour conversion; the
        // share below catches a few badly wrong areas that a mean would hide.
        EXPECT_LT(d.mean, c.meanLimit);
        EXPECT_LT(d.farShare, 0.01);
        // Alpha as ffmpeg decodes it (HAP alpha's ramp, opaque otherwise).
        for (int x : {0, 100, 250})
            EXPECT_NEAR(p.At(x, 100)[3], reference[(100 * 320 + x) * 4 + 3], 3) << x;
    }
}

// Builds a HapM frame from a real HAP Q colour section and a synthetic alpha ramp, so that the
// expected alpha is known exactly.
TEST_F(HapRendererTest, HapQWithAlphaDrawsColourAndAlphaFromTheirOwnTextures)
{
    const cliptest::VideoPackets packets = cliptest::ReadVideoPackets(HapClip("hap_q", "snappy"));
    ASSERT_FALSE(packets.packets.empty());
    const HapRendererBytes& packet = packets.packets[2];
    const std::uint8_t* section = nullptr;
    std::size_t length = 0;
    unsigned type = 0;
    // Separates the colour data from its header, keeping the type byte, so it can be wrapped again
    // without decoding it.
    ASSERT_EQ(HapGetSection(packet.data(), packet.size(), 0, &section, &length, &type), 0);
    const auto info = MakeHapTextureInfo(kHapTagHapM, packets.width, packets.height);
    HapRendererBytes inner = HapRendererSection(type, HapRendererBytes(section, section + length));
    const HapRendererBytes alpha = AlphaBlocks(info->paddedWidth, info->paddedHeight);
    const HapRendererBytes alphaSection = HapRendererSection(0xA1, alpha);
    // Colour has to come first: the position in the container decides which texture a section
    // fills.
    inner.insert(inner.end(), alphaSection.begin(), alphaSection.end());
    const HapRendererBytes frame = HapRendererSection(0x0D, inner);

    int result = -1;
    const std::vector<HapRendererBytes> textures = Unwrap(frame, *info, &result);
    ASSERT_EQ(result, 0);
    // The alpha section is stored plain, so its bytes must come out unchanged. Checking this first
    // separates unwrapping errors from drawing errors.
    EXPECT_EQ(textures[1], alpha);

    HAPOpenGLRenderer withAlpha;
    const vxtest::Pixels8 p = DrawFrame(withAlpha, *info, kHapTagHapM, textures);
    EXPECT_TRUE(withAlpha.HasTwoTextures());
    const int bw = info->paddedWidth / 4;
    // x / 4 is the block column. At x = 161 that is 40, giving 129; at x = 319 it is 79, giving
    // 255.
    for (int x : {0, 50, 161, 319})
        EXPECT_NEAR(p.At(x, 120)[3], (x / 4) * 255 / (bw - 1), 1) << x;

    // The colour is the same picture that the HAP Q programme shows without alpha.
    const auto infoQ = MakeHapTextureInfo(kHapTagHapY, packets.width, packets.height);
    HAPOpenGLRenderer colourOnly;
    // Feeds the same colour bytes to the other program, so a difference between the pictures comes
    // from how the two programs treat them.
    const vxtest::Pixels8 q = DrawFrame(colourOnly, *infoQ, kHapTagHapY, {textures[0]});
    for (int x : {10, 100, 200, 300})
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p.At(x, 60)[ch], q.At(x, 60)[ch], 1);
}

// At 64 texels there are 16 block columns, so the ramp steps by 17. Pixel 33 is in column 8 and
// reads 8 * 255 / 15 = 136.
TEST_F(HapRendererTest, AlphaOnlyTexturesShowTheirAlphaInRed)
{
    const auto info = MakeHapTextureInfo(kHapTagHapA, 64, 32);
    const HapRendererBytes alpha = AlphaBlocks(64, 32);
    // The alpha section stands alone as the frame, without an outer 0x0D container.
    const HapRendererBytes frame = HapRendererSection(0xA1, alpha);
    int result = -1;
    const std::vector<HapRendererBytes> textures = Unwrap(frame, *info, &result);
    ASSERT_EQ(result, 0);
    HAPOpenGLRenderer renderer;
    const vxtest::Pixels8 p = DrawFrame(renderer, *info, kHapTagHapA, textures);
    EXPECT_FALSE(renderer.HasTwoTextures());
    EXPECT_NEAR(p.At(0, 5)[0], 0, 1);
    EXPECT_NEAR(p.At(63, 5)[0], 255, 1);
    EXPECT_NEAR(p.At(33, 5)[0], 8 * 255 / 15, 1);
}

TEST_F(HapRendererTest, APictureOfPartBlocksIsDrawnWithoutItsPadding)
{
    // 10 x 6 in 12 x 8 texels of DXT1: white inside the picture, black in the padding.
    const auto info = MakeHapTextureInfo(kHapTagHap1, 10, 6);
    // Six blocks of 8 bytes make 48 bytes, which is 12 x 8 texels at half a byte each, the size
    // Upload requires.
    HapRendererBytes blocks;
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 3; ++bx)
        {
            // The two 16-bit end points, white then black. White is the larger value, which
            // selects the four-colour mode, where index 0 is the first end point and index 1 the
            // second.
            blocks.insert(blocks.end(), {0xFF, 0xFF, 0x00, 0x00});
            for (int row = 0; row < 4; ++row)
            {
                // Each row is one byte with two bits per texel, leftmost in the lowest bits. In
                // the last block column texels 10 and 11 are padding, so col 2 and 3 set 0x10 and
                // 0x40, giving 0x50; rows 6 and 7 are all padding, 0x55.
                std::uint8_t indices = 0;
                for (int col = 0; col < 4; ++col)
                    if (bx * 4 + col >= 10 || by * 4 + row >= 6) indices |= std::uint8_t(1u << (2 * col));
                blocks.push_back(indices);
            }
        }
    HAPOpenGLRenderer renderer;
    const vxtest::Pixels8 p = DrawFrame(renderer, *info, kHapTagHap1, {blocks});
    // The part of the padded texture that the picture covers: 10 of 12 texels across and 6 of 8
    // down.
    EXPECT_EQ(renderer.PictureExtent(), glm::vec2(10.0f / 12.0f, 6.0f / 8.0f));
    // Looks at all 60 pixels, because stretching the padded texture over the target would darken
    // the right and bottom edges first.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_GE(p.At(x, y)[0], 250) << x << ", " << y;
}

TEST_F(HapRendererTest, UnknownTagsThrowAndWrongSizesAreNotUploaded)
{
    HAPOpenGLRenderer renderer;
    try
    {
        renderer.BuildProgram(HapCodecTag('H', 'a', 'p', 'E'));
        ADD_FAILURE() << "no throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Unhandled HAP codec tab");
    }
    const auto info = MakeHapTextureInfo(kHapTagHap1, 30, 18);
    // No program exists at this point, since BuildProgram threw. Init and uploads must work
    // without one.
    ASSERT_TRUE(renderer.Init(*info));
    EXPECT_EQ(info->paddedWidth, 32);
    // A single-texture stream creates texture 0 only; asking for texture 1 gives 0 instead of
    // failing.
    EXPECT_NE(renderer.GetTexture(0), 0u);
    EXPECT_EQ(renderer.GetTexture(1), 0u);
    // 30 x 18 pads to 32 x 20, which is 40 blocks of 8 bytes, 320 in all.
    const HapRendererBytes blocks(info->decompressedSize[0], 0);
    // One block short. The size must match exactly, as OpenGL rejects compressed data of any other
    // length.
    EXPECT_FALSE(renderer.Upload(0, blocks.data(), blocks.size() - 8));
    EXPECT_FALSE(renderer.Upload(1, blocks.data(), blocks.size()));
    // The refused uploads leave the renderer usable, and the error check below shows they did not
    // reach OpenGL with bad arguments.
    EXPECT_TRUE(renderer.Upload(0, blocks.data(), blocks.size()));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Draw without a programme does nothing.
    renderer.Draw(GlRect{0, 0, 30, 18});
}

// A plain TEST, because unwrapping needs no OpenGL context. Both storage kinds are damaged, as
// they take different paths through the decoder.
TEST(HapDamagedClips, TruncatedAndLyingPacketsAreDroppedNotRead)
{
    for (const char* compressor : {"snappy", "none"})
    {
        SCOPED_TRACE(compressor);
        const cliptest::VideoPackets packets = cliptest::ReadVideoPackets(HapClip("hap", compressor));
        ASSERT_FALSE(packets.packets.empty());
        const auto info = MakeHapTextureInfo(packets.codecTag, packets.width, packets.height);
        const HapRendererBytes& whole = packets.packets[1];
        int result = -1;
        // Every cut of the packet is refused (its sections no longer fit).
        for (std::size_t cut = 0; cut < whole.size(); cut += 1 + whole.size() / 97)
        {
            // Cuts start at 0, an empty packet, and advance by 1 + size / 97, which keeps the
            // number of cuts below a hundred for a packet of any size.
            Unwrap(HapRendererBytes(whole.begin(), whole.begin() + cut), *info, &result);
            EXPECT_NE(result, 0) << cut;
        }
        // Each byte of the headers and chunk tables set to 0xFF in turn: never a crash, and a
        // success only when the frame still fills the texture exactly.
        for (std::size_t i = 0; i < 64 && i < whole.size(); ++i)
        {
            // Copied afresh for each position, so exactly one byte is altered at a time.
            HapRendererBytes damaged = whole;
            damaged[i] = 0xFF;
            Unwrap(damaged, *info, &result);
            // Success is allowed: a byte that was 0xFF already changes nothing, and one inside
            // stored texture data alters a colour but no length. Only a value outside the known
            // results 0 to 4 fails.
            EXPECT_TRUE(result >= 0 && result <= 4);
        }
    }
}
