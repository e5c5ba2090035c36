// NotchLC on the GPU: the payload header's layout and checks; frames of the tests' encoder
// decoded by the compute passes against ffmpeg's NotchLC decoder; hand-built frames whose
// chroma interpolation and alpha codes have known values; a clip with bad frames through the
// video player.
#include "assets/playback/decoding/NotchLcDecoder.h"
#include "assets/playback/decoding/NotchLcPayload.h"
#include "assets/playback/PlayerMessageBoxes.h"
#include "assets/playback/VideoPlayer.h"

#include "render/RenderTestKit.h"
#include "support/NotchLcClip.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using NlcBytes = std::vector<uint8_t>;

NlcBytes NlcFromWords(const std::vector<uint32_t>& words)
{
    NlcBytes bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

void NlcSetWord(NlcBytes& payload, size_t index, uint32_t value) { std::memcpy(payload.data() + index * 4, &value, 4); }

// The output texture, rows top first.
NlcBytes NlcReadOutput(const NotchLCDecompressorGPU_OpenGL& decoder)
{
    NlcBytes rgba(size_t(decoder.Width()) * decoder.Height() * 4);
    glBindTexture(GL_TEXTURE_2D, decoder.OutputTexture());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return rgba;
}

int NlcMaxDifference(const NlcBytes& a, const NlcBytes& b, int channels = 4)
{
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (int(i % 4) < channels) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return a.size() == b.size() ? worst : 256;
}

double NlcMeanDifference(const NlcBytes& a, const NlcBytes& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (i % 4 < 3) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / (double(a.size()) * 0.75);
}
}  // namespace

TEST(NotchLcPayload, LayoutOfTheHeaderAndItsChecks)
{
    // A 1080p header with room for its tables.
    auto header = [](uint32_t w, uint32_t h, bool alpha, uint32_t upload) {
        NlcBytes p(std::max<size_t>(upload, 40), 0);
        NlcSetWord(p, 0, w);
        NlcSetWord(p, 1, h);
        NlcSetWord(p, 4, 100);
        NlcSetWord(p, 5, alpha ? 200 : 100);
        NlcSetWord(p, 9, upload);
        return p;
    };
    NotchLcLayout l;
    NlcBytes opaque = header(1920, 1080, false, 600000);
    ASSERT_EQ(ParseNotchLcPayload(opaque.data(), opaque.size(), l), NotchLcPayload_Ok);
    EXPECT_EQ(std::vector<uint32_t>({l.blocksX, l.blocksY, l.chromaBlocksX, l.chromaBlocksY}),
              std::vector<uint32_t>({480, 270, 120, 68}));
    EXPECT_EQ(std::vector<uint32_t>({l.lumaRowDataOffset, l.chromaOffsetDataOffset, l.lumaControlDataOffset,
                                     l.alphaControlWordOffset, l.chromaDataOffset}),
              std::vector<uint32_t>({10, 280, 8440, 139000, 139000}));
    EXPECT_FALSE(l.hasAlpha);
    NlcBytes alpha = header(1920, 1080, true, 700000);
    ASSERT_EQ(ParseNotchLcPayload(alpha.data(), alpha.size(), l), NotchLcPayload_Ok);
    EXPECT_TRUE(l.hasAlpha);
    EXPECT_EQ(l.chromaDataOffset, 155320u);
    EXPECT_EQ(l.uploadBytes, 700000u);

    struct Case
    {
        const char* name;
        NlcBytes payload;
        size_t size;  // bytes offered; the payload's own size when 0
        NotchLcPayloadResult result;
    };
    NlcBytes shortUpload = header(64, 32, false, 1000);
    NlcSetWord(shortUpload, 9, 1001);
    NlcBytes huge = header(16384, 16384, true, 64);
    NlcSetWord(huge, 9, 0xffffffffu);
    const Case cases[] = {
        {"no bytes", {}, 0, NotchLcPayload_TooShort},
        {"39 bytes", header(64, 32, false, 1000), 39, NotchLcPayload_TooShort},
        {"zero width", header(0, 32, false, 1000), 0, NotchLcPayload_BadDimensions},
        {"zero height", header(64, 0, false, 1000), 0, NotchLcPayload_BadDimensions},
        {"too wide", header(16385, 32, false, 1000), 0, NotchLcPayload_BadDimensions},
        {"too high", header(64, 0x80000000u, false, 1000), 0, NotchLcPayload_BadDimensions},
        {"upload one byte past the payload", shortUpload, 0, NotchLcPayload_UploadPastData},
        {"upload past a truncated payload", header(64, 32, false, 1000), 999, NotchLcPayload_UploadPastData},
        {"upload beyond width x height x 4", header(8, 8, false, 257), 0, NotchLcPayload_UploadTooLarge},
        {"largest size, absurd upload", huge, 0, NotchLcPayload_UploadPastData},
        {"tables beyond the upload", header(64, 32, false, 600), 0, NotchLcPayload_TablesPastUpload},
        {"alpha tables beyond the upload", header(64, 32, true, 616), 0, NotchLcPayload_TablesPastUpload},
        {"tables just inside", header(64, 32, false, 616), 0, NotchLcPayload_Ok},
    };
    for (const Case& c : cases)
    {
        NotchLcLayout out;
        out.width = 77;
        const size_t size = c.size ? c.size : c.payload.size();
        EXPECT_EQ(ParseNotchLcPayload(c.payload.empty() ? nullptr : c.payload.data(), size, out), c.result) << c.name;
        if (c.result != NotchLcPayload_Ok)
        {
            EXPECT_EQ(out.width, 77u) << c.name << ": written on failure";
        }
    }
}

class NotchLcGpuTest : public vxtest::GlTest
{
};

TEST_F(NotchLcGpuTest, EncodedFramesMatchFfmpegsDecodeWithinTwoLevels)
{
    struct Case
    {
        int width, height;
        bool alpha, mixedBits, mixedPatterns;
    };
    const Case cases[] = {
        {64, 32, false, true, true},  {64, 32, false, false, false}, {50, 38, false, true, true},
        {96, 48, true, true, true},   {37, 21, true, true, false},   {320, 180, false, true, true},
    };
    for (const Case& c : cases)
    {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.alpha ? " alpha" : "");
        NotchLCDecompressorGPU_OpenGL decoder;
        ASSERT_TRUE(decoder.Ready());
        ASSERT_TRUE(decoder.InitTextures(c.width, c.height)) << name;
        vxtest::FfmpegNotchLc ffmpeg;
        ASSERT_TRUE(ffmpeg.Open());
        vxtest::NotchLcEncodeOptions options;
        options.alpha = c.alpha;
        options.mixedLumaBits = c.mixedBits;
        options.mixedChromaPatterns = c.mixedPatterns;
        options.flatChroma = true;
        // Two frames through one decoder: the second replaces the first everywhere.
        for (int seed = 0; seed < 2; ++seed)
        {
            const NlcBytes picture = vxtest::NotchLcTestPicture(c.width, c.height, seed, true);
            const NlcBytes payload = vxtest::EncodeNotchLcPayload(picture.data(), c.width, c.height, options);
            const NlcBytes reference = ffmpeg.DecodeRgba(vxtest::NotchLcLz4Packet(payload));
            ASSERT_FALSE(reference.empty()) << name << ": ffmpeg refused the frame";
            ASSERT_TRUE(decoder.DecodeFrame(payload.data(), payload.size(), VideoPlayer::kNotchLcOutputArrangement))
                << name << ": " << decoder.LastError();
            const NlcBytes decoded = NlcReadOutput(decoder);
            EXPECT_LE(NlcMaxDifference(decoded, reference), 2) << name << " frame " << seed;
            // Roughly the picture the encoder was given (its chroma flattened per set): a
            // decode that agrees with ffmpeg on garbage is no decode.
            EXPECT_LT(NlcMeanDifference(decoded, picture), 40.0) << name;
        }
    }
}

TEST_F(NotchLcGpuTest, OutputArrangementZeroLeavesRedAndBlueExchanged)
{
    const int w = 32, h = 16;
    const NlcBytes picture = vxtest::NotchLcTestPicture(w, h, 2);
    const NlcBytes payload = vxtest::EncodeNotchLcPayload(picture.data(), w, h, {});
    NotchLCDecompressorGPU_OpenGL decoder;
    ASSERT_TRUE(decoder.InitTextures(w, h));
    ASSERT_TRUE(decoder.DecodeFrame(payload.data(), payload.size(), 8));
    const NlcBytes swapped = NlcReadOutput(decoder);
    ASSERT_TRUE(decoder.DecodeFrame(payload.data(), payload.size(), 0));
    const NlcBytes plain = NlcReadOutput(decoder);
    for (size_t i = 0; i < plain.size(); i += 4)
    {
        ASSERT_EQ(plain[i], swapped[i + 2]);
        ASSERT_EQ(plain[i + 2], swapped[i]);
        ASSERT_EQ(plain[i + 1], swapped[i + 1]);
    }
}

namespace
{
// A 16x16 frame by hand: every luma block flat at luma, the one chroma block's words as
// given (pattern first), alpha (when alphaWord is set) one control word and its coded data.
NlcBytes NlcHandFrame(float luma, const std::vector<uint32_t>& chroma, const uint32_t* alphaWord = nullptr,
                const std::vector<uint32_t>& alphaData = {})
{
    const uint32_t y = uint32_t(std::lround(luma * 4095.0f));
    const bool alpha = alphaWord != nullptr;
    std::vector<uint32_t> w(10, 0);
    for (int row = 0; row < 4; ++row) w.push_back(uint32_t(row) * 8);  // luma row offsets (bytes)
    w.push_back(0);                                                      // chroma block 0 at 0
    for (int b = 0; b < 16; ++b) w.push_back(y | y << 12);               // 1 bit a value
    if (alpha) w.insert(w.end(), {*alphaWord, 0});
    const uint32_t chromaData = uint32_t(w.size());
    w.insert(w.end(), chroma.begin(), chroma.end());
    w.insert(w.end(), alphaData.begin(), alphaData.end());
    for (int i = 0; i < 8; ++i) w.push_back(0);  // luma bits: 4 rows x 8 bytes
    w[0] = 16;
    w[1] = 16;
    w[2] = 14;
    w[3] = 15;
    w[4] = 31;
    w[5] = chromaData;
    w[6] = 32;
    w[7] = uint32_t(chroma.size());
    w[8] = uint32_t(alphaData.size());
    w[9] = uint32_t(w.size() * 4);
    return NlcFromWords(w);
}

uint32_t NlcChromaRange(int minU, int minV, int maxU, int maxV)
{
    return uint32_t(minU) | uint32_t(minV) << 8 | uint32_t(maxU) << 16 | uint32_t(maxV) << 24;
}

std::array<int, 4> NlcExpected(float y, float u, float v, float a)
{
    uint8_t out[4];
    vxtest::NotchLcYuvToRgba8(y, u, v, a, out);
    return {out[0], out[1], out[2], out[3]};
}

std::array<int, 4> NlcPixel(const NlcBytes& rgba, int width, int x, int y)
{
    const size_t i = (size_t(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

void NlcExpectNear(const std::array<int, 4>& got, const std::array<int, 4>& want, const std::string& what)
{
    for (int c = 0; c < 4; ++c) EXPECT_LE(std::abs(got[c] - want[c]), 1) << what << " channel " << c;
}
}  // namespace

TEST_F(NotchLcGpuTest, ChromaControlPointsInterpolateAndTheLastRowContinuesItsSlope)
{
    NotchLCDecompressorGPU_OpenGL decoder;
    ASSERT_TRUE(decoder.InitTextures(16, 16));
    const float hi = 128.0f / 255.0f;
    // Weights by column (0, 1, 2, 3 in every row), then by row.
    const NlcBytes byColumn = NlcHandFrame(0.2f, {0, NlcChromaRange(0, 0, 128, 128), 0xE4E4E4E4u});
    ASSERT_TRUE(decoder.DecodeFrame(byColumn.data(), byColumn.size(), 8)) << decoder.LastError();
    NlcBytes out = NlcReadOutput(decoder);
    for (int x : {0, 1, 2, 5, 11, 12, 13, 15})
    {
        // Control points 4 pixels apart; past the last column the last one repeats.
        const float u = (x < 12 ? x / 12.0f : 1.0f) * hi;
        NlcExpectNear(NlcPixel(out, 16, x, 3), NlcExpected(0.2f, u, u, 1.0f), "column x=" + std::to_string(x));
    }
    const NlcBytes byRow = NlcHandFrame(0.2f, {0, NlcChromaRange(0, 0, 128, 128), 0xFFAA5500u});
    ASSERT_TRUE(decoder.DecodeFrame(byRow.data(), byRow.size(), 8));
    out = NlcReadOutput(decoder);
    for (int y : {0, 2, 7, 12, 14, 15})
    {
        // Past the last row the slope of rows 2 and 3 goes on: row 4 is 4/3.
        const float u = y / 12.0f * hi;
        NlcExpectNear(NlcPixel(out, 16, 9, y), NlcExpected(0.2f, u, u, 1.0f), "row y=" + std::to_string(y));
    }
}

TEST_F(NotchLcGpuTest, QuadrantPatternsFindEachSetOfTheBlock)
{
    // Pattern 0b0101: quadrants 0 and 2 one set each, 1 and 3 four sets each; every set one
    // colour of its own.
    std::vector<uint32_t> chroma = {0x10005u};
    auto flat = [&](int value) { chroma.insert(chroma.end(), {NlcChromaRange(value, 255 - value, value, 255 - value), 0}); };
    flat(10);
    for (int s = 0; s < 4; ++s) flat(20 + 10 * s);
    flat(80);
    for (int s = 0; s < 4; ++s) flat(100 + 10 * s);
    const NlcBytes frame = NlcHandFrame(0.5f, chroma);
    NotchLCDecompressorGPU_OpenGL decoder;
    ASSERT_TRUE(decoder.InitTextures(16, 16));
    ASSERT_TRUE(decoder.DecodeFrame(frame.data(), frame.size(), 8)) << decoder.LastError();
    const NlcBytes out = NlcReadOutput(decoder);
    struct Spot
    {
        int x, y, value;
    };
    const Spot spots[] = {{1, 1, 10},   {7, 6, 10},   {8, 0, 20},   {13, 2, 30},  {9, 5, 40},  {15, 7, 50},
                          {0, 8, 80},   {6, 15, 80},  {8, 8, 100},  {12, 9, 110}, {10, 13, 120}, {14, 14, 130}};
    for (const Spot& s : spots)
        NlcExpectNear(NlcPixel(out, 16, s.x, s.y), NlcExpected(0.5f, s.value / 255.0f, (255 - s.value) / 255.0f, 1.0f),
                   "pixel " + std::to_string(s.x) + "," + std::to_string(s.y));
}

TEST_F(NotchLcGpuTest, AlphaCodesClearOpaqueAndCodedMacroBlocks)
{
    // Macro blocks 0..4: clear, opaque, coded, opaque (code 3), coded; the rest opaque.
    uint32_t word = 0;
    const int codes[16] = {0, 1, 2, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (int m = 0; m < 16; ++m) word |= uint32_t(codes[m]) << (2 * m);
    // Coded block 2: 0 to 255, values i mod 8; coded block 4: 51 to 102, all 7.
    uint64_t ramp = 0 | 255u << 8, top = 51 | 102u << 8;
    for (int i = 0; i < 16; ++i)
    {
        ramp |= uint64_t(i % 8) << (16 + 3 * i);
        top |= uint64_t(7) << (16 + 3 * i);
    }
    const NlcBytes frame = NlcHandFrame(0.5f, {0, NlcChromaRange(128, 128, 128, 128), 0}, &word,
                                  {uint32_t(ramp), uint32_t(ramp >> 32), uint32_t(top), uint32_t(top >> 32)});
    NotchLCDecompressorGPU_OpenGL decoder;
    ASSERT_TRUE(decoder.InitTextures(16, 16));
    ASSERT_TRUE(decoder.DecodeFrame(frame.data(), frame.size(), 8)) << decoder.LastError();
    const NlcBytes out = NlcReadOutput(decoder);
    auto alpha = [&](int x, int y) { return int(out[(size_t(y) * 16 + x) * 4 + 3]); };
    EXPECT_EQ(alpha(1, 2), 0);
    EXPECT_EQ(alpha(5, 1), 255);
    EXPECT_EQ(alpha(13, 3), 255);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(alpha(8 + i % 4, i / 4), int(std::floor((i % 8) / 7.0f * 255.0f + 0.5f))) << "coded value " << i;
    EXPECT_EQ(alpha(2, 6), 102);
    EXPECT_EQ(alpha(15, 15), 255);
}

TEST_F(NotchLcGpuTest, RefusedPayloadsLeaveTheOutputAsItWas)
{
    const int w = 32, h = 32;
    const NlcBytes picture = vxtest::NotchLcTestPicture(w, h, 1);
    const NlcBytes good = vxtest::EncodeNotchLcPayload(picture.data(), w, h, {});
    NotchLCDecompressorGPU_OpenGL decoder;
    ASSERT_TRUE(decoder.InitTextures(w, h));
    ASSERT_TRUE(decoder.DecodeFrame(good.data(), good.size(), 8));
    const NlcBytes before = NlcReadOutput(decoder);
    struct Case
    {
        const char* name;
        std::function<void(NlcBytes&)> damage;
    };
    const Case cases[] = {
        {"upload size past the payload", [](NlcBytes& p) { NlcSetWord(p, 9, uint32_t(p.size() + 4)); }},
        {"another picture size", [](NlcBytes& p) { NlcSetWord(p, 0, 16); }},
        {"truncated", [](NlcBytes& p) { p.resize(36); }},
        {"size beyond the buffer", [](NlcBytes& p) { NlcSetWord(p, 9, 0xfffffff0u); }},
    };
    for (const Case& c : cases)
    {
        NlcBytes bad = good;
        c.damage(bad);
        EXPECT_FALSE(decoder.DecodeFrame(bad.data(), bad.size(), 8)) << c.name;
        EXPECT_FALSE(decoder.LastError().empty()) << c.name;
        EXPECT_EQ(NlcReadOutput(decoder), before) << c.name;
    }
    // Damaged bytes anywhere past the header (a fixed sequence of flips): each frame decodes
    // or is refused, and the GL is left without an error.
    uint32_t seed = 12345;
    for (int round = 0; round < 40; ++round)
    {
        NlcBytes damaged = good;
        for (int flip = 0; flip < 1 + round; ++flip)
        {
            seed = seed * 1664525u + 1013904223u;
            damaged[40 + seed % (damaged.size() - 40)] ^= uint8_t(seed >> 24);
        }
        decoder.DecodeFrame(damaged.data(), damaged.size(), 8);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "round " << round;
    }
    // Hostile offsets inside a well-sized payload read zeros on the GPU, never elsewhere.
    NlcBytes wild = good;
    for (size_t i = 10; i < wild.size() / 4; ++i) NlcSetWord(wild, i, 0xfffffff0u - uint32_t(i) * 977u);
    EXPECT_TRUE(decoder.DecodeFrame(wild.data(), wild.size(), 8));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(NotchLcGpuTest, ThePlayerShowsGoodFramesAndDropsBadOnes)
{
    vxtest::TempFolder folder;
    const int w = 64, h = 32;
    vxtest::NotchLcEncodeOptions options;
    options.flatChroma = true;
    std::vector<NlcBytes> payloads, packets;
    for (int i = 0; i < 6; ++i)
    {
        const NlcBytes picture = vxtest::NotchLcTestPicture(w, h, i);
        payloads.push_back(vxtest::EncodeNotchLcPayload(picture.data(), w, h, options));
    }
    NlcSetWord(payloads[2], 9, uint32_t(payloads[2].size() + 64));  // claims more than it has
    NlcSetWord(payloads[3], 1, 0);                                   // no height
    for (const NlcBytes& p : payloads) packets.push_back(vxtest::NotchLcLz4Packet(p));
    const std::filesystem::path clip = folder.Path() / "notchlc.mov";
    ASSERT_TRUE(vxtest::WriteNotchLcMovFile(clip, packets, w, h, 25));

    vxtest::FfmpegNotchLc ffmpeg;
    CapturedLog log;
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    ASSERT_TRUE(player.ScrollTo(0.0, 5000));
    auto shown = [&] {
        const vxtest::Pixels8 drawn = vxtest::ReadFbo8(*player.OutputFbo);
        NlcBytes top(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) top[(size_t(y) * w + x) * 4 + c] = uint8_t(drawn.AtTop(x, y)[c]);
        return top;
    };
    EXPECT_LE(NlcMaxDifference(shown(), ffmpeg.DecodeRgba(packets[0])), 2);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Frame 1 shows; 2 and 3 are dropped, frame 1 staying on show; 4 shows.
    for (int frame : {1, 2, 3, 4})
    {
        const double t = frame / 25.0;
        bool ready = false;
        int32_t skipped = 0;
        bool drawn = false;
        while (!(drawn = player.RenderFrame(t, ready, skipped)) && player.FrameTimeUs < int64_t(frame) * 40000 &&
               std::chrono::steady_clock::now() < giveUp)
        {
        }
        const bool bad = frame == 2 || frame == 3;
        EXPECT_EQ(drawn, !bad) << frame;
        EXPECT_LE(NlcMaxDifference(shown(), ffmpeg.DecodeRgba(packets[bad ? 1 : frame])), 2) << frame;
    }
    EXPECT_EQ(player.BadNotchLcFrames, 2);
    // One line for the run of two bad frames, naming the first one's fault.
    EXPECT_TRUE(log.Has("Video or image player", "NotchLC frame dropped: upload size beyond the payload")) << log.Text();
    EXPECT_EQ(log.Text().find("picture size out of range"), std::string::npos) << log.Text();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The frame that arrives while the player makes its output framebuffers (its first frame, or
// the first after they were released) is the one shown: making them must not lose the view of
// the picture the frame was just decoded into.
TEST_F(NotchLcGpuTest, AFrameDrawnIntoNewOutputFramebuffersShows)
{
    vxtest::TempFolder folder;
    const int w = 64, h = 32;
    vxtest::NotchLcEncodeOptions options;
    options.flatChroma = true;
    std::vector<NlcBytes> packets;
    for (int i = 0; i < 3; ++i)
    {
        const NlcBytes picture = vxtest::NotchLcTestPicture(w, h, i);
        packets.push_back(vxtest::NotchLcLz4Packet(vxtest::EncodeNotchLcPayload(picture.data(), w, h, options)));
    }
    const std::filesystem::path clip = folder.Path() / "notchlc.mov";
    ASSERT_TRUE(vxtest::WriteNotchLcMovFile(clip, packets, w, h, 25));
    vxtest::FfmpegNotchLc ffmpeg;
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    struct Case
    {
        const char* name;
        int frame;
        std::function<void()> before;
    };
    const Case cases[] = {
        {"the first frame after opening", 0, [] {}},
        // As the player's node does when a playing clip leaves its time range.
        {"the first frame after the framebuffers were released", 1, [&] { player.ReleaseFrameBuffers(true); }},
    };
    for (const Case& c : cases)
    {
        c.before();
        // The frame is waiting before the render, so the render that makes the framebuffers
        // is the one that takes it.
        while (!player.HasPendingFrame() && std::chrono::steady_clock::now() < giveUp)
        {
        }
        ASSERT_TRUE(player.HasPendingFrame()) << c.name;
        EXPECT_FALSE(player.OutputFbo) << c.name;
        bool ready = false;
        int32_t skipped = 0;
        ASSERT_TRUE(player.RenderFrame(c.frame / 25.0, ready, skipped)) << c.name;
        // Only a HAP frame or a still says ready: a NotchLC frame that was taken leaves it as it was.
        EXPECT_FALSE(ready) << c.name;
        EXPECT_EQ(player.FrameTimeUs, int64_t(c.frame) * 40000) << c.name;
        ASSERT_TRUE(player.OutputFbo) << c.name;
        const vxtest::Pixels8 drawn = vxtest::ReadFbo8(*player.OutputFbo);
        NlcBytes shown(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 4; ++k) shown[(size_t(y) * w + x) * 4 + k] = uint8_t(drawn.AtTop(x, y)[k]);
        EXPECT_LE(NlcMaxDifference(shown, ffmpeg.DecodeRgba(packets[size_t(c.frame)])), 2) << c.name;
    }
    EXPECT_EQ(player.BadNotchLcFrames, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace
{
// A 64 x 32 NotchLC clip of `frames` test pictures at 25 frames a second, in `folder`.
std::filesystem::path WriteNotchLcTestClip(const vxtest::TempFolder& folder, int frames)
{
    const int w = 64, h = 32;
    std::vector<NlcBytes> packets;
    for (int i = 0; i < frames; ++i)
    {
        const NlcBytes picture = vxtest::NotchLcTestPicture(w, h, i);
        packets.push_back(vxtest::NotchLcLz4Packet(vxtest::EncodeNotchLcPayload(picture.data(), w, h, {})));
    }
    const std::filesystem::path clip = folder.Path() / "notchlc.mov";
    return vxtest::WriteNotchLcMovFile(clip, packets, w, h, 25) ? clip : std::filesystem::path();
}

// Renders the clip's frame until it is drawn or the player's time has passed it; whether drawn.
bool PlayNotchLcFrame(VideoPlayer& player, int frame, std::chrono::steady_clock::time_point giveUp)
{
    bool ready = false;
    int32_t skipped = 0;
    while (std::chrono::steady_clock::now() < giveUp)
    {
        if (player.RenderFrame(frame / 25.0, ready, skipped)) return true;
        if (player.FrameTimeUs >= int64_t(frame) * 40000) return false;
    }
    return false;
}
}  // namespace

// A GL error that other drawing left pending when a clip's first frame comes is not the
// decoder's: the set-up goes ahead and the clip plays.
TEST_F(NotchLcGpuTest, AnErrorOtherDrawingLeftDoesNotKeepAClipFromPlaying)
{
    vxtest::TempFolder folder;
    const std::filesystem::path clip = WriteNotchLcTestClip(folder, 3);
    ASSERT_FALSE(clip.empty());
    ClearPlayerMessageBoxes();
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    glEnable(GLenum(0x7fff));  // leaves GL_INVALID_ENUM pending
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool drawn = false;
    for (int frame = 0; frame < 3; ++frame) drawn |= PlayNotchLcFrame(player, frame, giveUp);
    EXPECT_TRUE(drawn);
    EXPECT_FALSE(player.NotchLcSetUpRefused);
    EXPECT_EQ(player.BadNotchLcFrames, 0);
    EXPECT_TRUE(PendingPlayerMessageBoxes().empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The decoder's set-up failures reach the operator as message boxes (caption "Error") with the
// decoder's own texts and the GL log, not only as log lines: a programme that does not compile,
// and textures made while an error is pending. The set-up is tried again every frame, so a box
// already waiting is not queued twice.
TEST_F(NotchLcGpuTest, SetUpFailuresAreShownInMessageBoxes)
{
    ClearPlayerMessageBoxes();
    NotchLCDecompressorGPU_OpenGL decoder;
    ASSERT_TRUE(decoder.Ready());
    EXPECT_TRUE(PendingPlayerMessageBoxes().empty());
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(decoder.CompileProgram("void main() { NoSuchFunction(); }\n", "layout(local_size_x = 8) in;\n"), 0u);
    const std::deque<PlayerMessageBox>& boxes = PendingPlayerMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "Failed to compile shader.");
    EXPECT_EQ(boxes[1].caption, "Error");
    EXPECT_NE(boxes[1].text.find("NoSuchFunction"), std::string::npos) << boxes[1].text;
    ClearPlayerMessageBoxes();

    glEnable(GLenum(0x7fff));  // leaves GL_INVALID_ENUM pending
    EXPECT_FALSE(decoder.InitTextures(64, 32));
    ASSERT_EQ(PendingPlayerMessageBoxes().size(), 1u);
    EXPECT_EQ(PendingPlayerMessageBoxes()[0].text, "OpenGL error while initialising textures. (2)");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ClearPlayerMessageBoxes();
}

// A NotchLC clip on a GL without compute shaders (below 4.3) tells the operator once: the box
// answered, the frames that follow bring no second one, and the player keeps answering. GL's
// version is fixed when the process makes its first context, so the test runs itself again in a
// process whose GL is held at 4.2 without compute shaders; that run's outcome stands.
TEST_F(NotchLcGpuTest, ADecoderThatCannotBeSetUpShowsItsBoxOncePerFile)
{
    if (!std::getenv("VX_NOTCHLC_NO_COMPUTE"))
    {
        char self[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
        ASSERT_GT(n, 0);
        vxtest::TempFolder folder;
        const std::filesystem::path out = folder.Path() / "run.txt";
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string command = std::string("VX_NOTCHLC_NO_COMPUTE=1 MESA_GL_VERSION_OVERRIDE=4.2 "
                                                "MESA_EXTENSION_OVERRIDE=-GL_ARB_compute_shader '") +
                                    self + "' --gtest_filter=" + test->test_suite_name() + "." + test->name() +
                                    " > '" + out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream text(out);
        EXPECT_EQ(status, 0) << std::string(std::istreambuf_iterator<char>(text), {});
        return;
    }
    vxtest::TempFolder folder;
    const std::filesystem::path clip = WriteNotchLcTestClip(folder, 8);
    ASSERT_FALSE(clip.empty());
    ClearPlayerMessageBoxes();
    VideoPlayer player;
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto play = [&](int frame) { PlayNotchLcFrame(player, frame, giveUp); };
    play(0);
    ASSERT_FALSE(PendingPlayerMessageBoxes().empty()) << "no compute shaders here, so the set-up must fail";
    EXPECT_EQ(PendingPlayerMessageBoxes().front().caption, "Error");
    EXPECT_EQ(PendingPlayerMessageBoxes().front().text, "Failed to compile common shader.");
    ClearPlayerMessageBoxes();  // the operator's OK
    for (int frame = 1; frame < 8; ++frame) play(frame);
    EXPECT_TRUE(PendingPlayerMessageBoxes().empty()) << PendingPlayerMessageBoxes().front().text;
    EXPECT_GE(player.BadNotchLcFrames, 2);
    player.Close();

    // Opened anew, the file is tried again and says so again.
    ASSERT_EQ(player.OpenVideo(clip, 20, 1.0f, nullptr, nullptr, 1), 0);
    play(0);
    EXPECT_FALSE(PendingPlayerMessageBoxes().empty());
    ClearPlayerMessageBoxes();
}
