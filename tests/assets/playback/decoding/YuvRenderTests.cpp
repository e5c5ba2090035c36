// The YUV drawer in a real headless GL context: BT.601 limited and full range, multipliers,
// plane strides, odd and changing frame sizes, refused frames, and decoded H.264 frames read
// back against ffmpeg's own RGB picture of the same frame.
#include "assets/playback/decoding/YuvRender.h"

#include "ClipReading.h"
#include "render/RenderTestKit.h"
#include "support/MediaClipKit.h"
#include "support/TestFolders.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Three planes of one colour (or of a pattern when `pattern` is set) with the given strides.
struct PlaneSet
{
    // The planes point into these vectors, so a set must outlive every draw from it. Returning a
    // set by value keeps the pointers good, since a moved vector keeps its heap block; a copy
    // would still point at the set it was copied from.
    std::vector<std::uint8_t> bytes[3];
    yuv::Planes planes;
};

// The planes are laid out as 4:2:0 with halves rounded down, and strides are in bytes.
// limitedRange is left at its default, so a test that depends on the range sets it afterwards.
PlaneSet MakePlanes(int w, int h, std::array<int, 3> yuvValue, std::array<int, 3> strides, bool pattern = false)
{
    PlaneSet s;
    const int widths[3] = {w, w / 2, w / 2}, heights[3] = {h, h / 2, h / 2};
    for (int i = 0; i < 3; ++i)
    {
        s.bytes[i].assign(static_cast<std::size_t>(strides[i]) * heights[i], 0x55);  // stride tail poison
        // A stride shorter than the row (a frame the renderer must refuse) holds what fits.
        const int filled = std::min(widths[i], strides[i]);
        // Writing stops at the shorter of row and stride; past that, x would run into the next row
        // and, on the last one, off the end of the vector. With the pattern, luma climbs from 16
        // at the left: at x = 1900 of 1920 it is 16 + 197 = 213, while chroma stays neutral at
        // 128.
        for (int y = 0; y < heights[i]; ++y)
            for (int x = 0; x < filled; ++x)
                s.bytes[i][static_cast<std::size_t>(y) * strides[i] + x] =
                    static_cast<std::uint8_t>(pattern ? (i == 0 ? 16 + (x * 200 / widths[i]) : 128) : yuvValue[i]);
        s.planes.data[i] = s.bytes[i].data();
        s.planes.linesize[i] = strides[i];
    }
    s.planes.width = w;
    s.planes.height = h;
    return s;
}

cliptest::FramePtr MakeFrame(int w, int h, AVPixelFormat format, AVColorRange range, std::array<int, 3> value)
{
    cliptest::FramePtr frame(av_frame_alloc());
    frame->width = w;
    frame->height = h;
    frame->format = format;
    frame->color_range = range;
    // av_frame_get_buffer works out the planes from the format, width and height, so those are set
    // first. Alignment 0 lets it choose, so linesize may be larger than the row.
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    // 4:2:2 halves chroma across only, so its chroma planes have as many rows as luma: 16 for a
    // 32x16 frame, where 4:2:0 has 8.
    const int hs = (format == AV_PIX_FMT_YUV422P) ? h : h / 2;
    // Each row is filled over its whole linesize, padding included, so these frames are flat and
    // cannot show padding that leaks into the picture.
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < (i == 0 ? h : hs); ++y)
            std::memset(frame->data[i] + static_cast<std::size_t>(y) * frame->linesize[i], value[i], frame->linesize[i]);
    return frame;
}

// Gives the tests one way to draw: source may be a yuv::Planes or an AVFrame pointer, as Draw
// takes either. The render is the caller's, so a test can keep one over several draws and see what
// carries over from frame to frame.
class YuvRenderTest : public vxtest::GlTest
{
protected:
    // Draws into a fresh target of the frame's size and reads it back (row 0 = image top).
    template <class Source>
    vxtest::Pixels8 DrawToTarget(yuv::Render& render, const Source& source, int w, int h,
                                 glm::vec4 multipliers = glm::vec4(1.0f), bool* drawn = nullptr)
    {
        GlFboRef target = vxtest::MakeTarget(w, h);
        EXPECT_TRUE(target);
        vxtest::BeginTarget(*target);
        // Set up on the first draw only, or again after a Reset; later draws reuse what the render
        // already holds.
        if (!render.IsReady()) render.Init();
        const bool ok = render.Draw(source, multipliers);
        if (drawn) *drawn = ok;
        // Checked for refused frames as well: turning a frame down must not leave a GL error
        // behind.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Read back whether or not the draw took place, so a caller can also check that a refused
        // frame left the target untouched.
        return vxtest::ReadFbo8(*target);
    }
};

void ExpectNear(std::array<int, 4> got, std::array<int, 4> want, int tolerance, const char* what)
{
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}
}  // namespace

TEST_F(YuvRenderTest, RangesAndMultipliersGiveTheBt601Colours)
{
    struct Case
    {
        const char* name;
        std::array<int, 3> yuv;
        bool limited;
        glm::vec4 multipliers;
        std::array<int, 4> rgba;
    };
    // Limited red worked through: R = 1.164 * (81 - 16) + 1.596 * (240 - 128) = 254, while G and B
    // come out near -1 and clamp to 0. The multipliers scale alpha too, so "half" gives 128 in all
    // four channels.
    const Case cases[] = {
        {"limited black", {16, 128, 128}, true, glm::vec4(1), {0, 0, 0, 255}},
        {"limited white", {235, 128, 128}, true, glm::vec4(1), {255, 255, 255, 255}},
        {"full white", {255, 128, 128}, false, glm::vec4(1), {255, 255, 255, 255}},
        {"full black", {0, 128, 128}, false, glm::vec4(1), {0, 0, 0, 255}},
        {"full mid grey", {128, 128, 128}, false, glm::vec4(1), {128, 128, 128, 255}},
        {"limited red", {81, 90, 240}, true, glm::vec4(1), {255, 0, 0, 255}},
        {"red only", {235, 128, 128}, true, glm::vec4(1, 0, 0, 1), {255, 0, 0, 255}},
        {"half", {255, 128, 128}, false, glm::vec4(0.5f, 0.5f, 0.5f, 0.5f), {128, 128, 128, 128}},
    };
    // One render serves every case, so a range or multiplier left over from the case before would
    // show as a wrong colour.
    yuv::Render render;
    for (const Case& c : cases)
    {
        PlaneSet s = MakePlanes(16, 8, c.yuv, {16, 8, 8});
        s.planes.limitedRange = c.limited;
        const vxtest::Pixels8 p = DrawToTarget(render, s.planes, 16, 8, c.multipliers);
        ExpectNear(p.At(5, 3), c.rgba, 2, c.name);
    }
}

TEST_F(YuvRenderTest, UnspecifiedRangeConvertsAsLimitedAndJpegRangeAsFull)
{
    struct Case
    {
        AVPixelFormat format;
        AVColorRange range;
        int expected;  // grey level of Y 16
    };
    // Y 16 tells the ranges apart: limited puts black there and gives 0, full keeps it as grey 16.
    // The YUVJ format means full range by itself, even when the frame's range field says nothing.
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_UNSPECIFIED, 0},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, 0},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, 16},
        {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED, 16},
    };
    yuv::Render render;
    for (const Case& c : cases)
    {
        cliptest::FramePtr frame = MakeFrame(32, 16, c.format, c.range, {16, 128, 128});
        const vxtest::Pixels8 p = DrawToTarget(render, frame.get(), 32, 16);
        ExpectNear(p.At(10, 10), {c.expected, c.expected, c.expected, 255}, 1, av_color_range_name(c.range));
    }
}

TEST_F(YuvRenderTest, PlanesArePackedOnlyWhenTheirStrideDiffersFromTheirWidth)
{
    yuv::Render render;
    PlaneSet tight = MakePlanes(1920, 1080, {0, 0, 0}, {1920, 960, 960}, true);
    vxtest::Pixels8 p = DrawToTarget(render, tight.planes, 1920, 1080);
    EXPECT_EQ(render.GetLastPackedPlanes(), 0);
    // Copied because p is overwritten by the padded draw below.
    const vxtest::Pixels8 tightPixels = p;

    PlaneSet padded = MakePlanes(1920, 1080, {0, 0, 0}, {2048, 1024, 1024}, true);
    p = DrawToTarget(render, padded.planes, 1920, 1080);
    EXPECT_EQ(render.GetLastPackedPlanes(), 3);
    // The padding (poisoned bytes) never reaches the picture: both pictures are the same.
    EXPECT_EQ(p.data, tightPixels.data);
    // The pattern is a luma ramp from 16 at the left edge.
    EXPECT_NEAR(p.At(0, 500)[0], 0, 2);
    // Luma 213 at this column becomes 1.164 * (213 - 16) = 229 in limited range, the default that
    // the check for 0 at the left edge also relies on.
    EXPECT_GT(p.At(1900, 500)[0], 200);
}

TEST_F(YuvRenderTest, OddAndChangingFrameSizesReSizeThePlanes)
{
    yuv::Render render;
    // An odd width takes chroma planes of the integer half (960 for 1921).
    PlaneSet odd = MakePlanes(1921, 1081, {235, 128, 128}, {1921, 960, 960});
    odd.planes.limitedRange = true;
    vxtest::Pixels8 p = DrawToTarget(render, odd.planes, 1921, 1081);
    EXPECT_EQ(render.GetTextureWidth(), 1921);
    // The last column and row are the ones an odd size puts at risk: 960 chroma samples doubled
    // cover columns 0 to 1919 only, yet pixel 1920 must still be white.
    ExpectNear(p.At(1920, 1080), {255, 255, 255, 255}, 2, "odd corner");

    // A stream that grows mid-file: buffers and textures follow the new size.
    const int sizes[][2] = {{64, 48}, {320, 240}, {32, 16}};
    // The sizes go up and then down, so textures that could only grow would fail on 32x16. Every
    // stride is wider than its row, which makes all three planes need packing each time.
    for (const auto& size : sizes)
    {
        PlaneSet s = MakePlanes(size[0], size[1], {0, 0, 0}, {size[0] + 32, size[0] / 2 + 16, size[0] / 2 + 16}, true);
        p = DrawToTarget(render, s.planes, size[0], size[1]);
        EXPECT_EQ(render.GetTextureWidth(), size[0]);
        EXPECT_EQ(render.GetTextureHeight(), size[1]);
        EXPECT_EQ(render.GetLastPackedPlanes(), 3);
        EXPECT_NEAR(p.At(0, size[1] - 1)[0], 0, 3);
        EXPECT_GT(p.At(size[0] - 1, 0)[0], 180);
    }
    render.Reset();
    EXPECT_FALSE(render.IsReady());
    EXPECT_EQ(render.GetTexture(0), 0u);
}

// Luma that alternates from pixel to pixel: drawn at the frame's own size every pixel keeps
// its own sample (read without filtering), drawn larger the samples are filtered between.
TEST_F(YuvRenderTest, LumaAtTheFramesOwnSizeKeepsEachSampleAndDrawnLargerIsFiltered)
{
    const int w = 66, h = 34;
    PlaneSet s = MakePlanes(w, h, {0, 128, 128}, {w, w / 2, w / 2});
    // Only luma is rewritten. With chroma at 128 and full range, green equals the luma sample, so
    // each pixel should read exactly 0 or 255.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.bytes[0][static_cast<std::size_t>(y) * w + x] = ((x + y) & 1) ? 255 : 0;
    s.planes.limitedRange = false;
    yuv::Render render;
    const vxtest::Pixels8 own = DrawToTarget(render, s.planes, w, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wrong += std::abs(own.At(x, y)[1] - (((x + y) & 1) ? 255 : 0)) > 2;
    EXPECT_EQ(wrong, 0);

    // 133x69 is not a whole multiple of 66x34, so most pixels fall between sample centres. Without
    // filtering, green would still be only 0 or 255 and the count below would stay at zero.
    const vxtest::Pixels8 larger = DrawToTarget(render, s.planes, w * 2 + 1, h * 2 + 1);
    int between = 0;
    for (int y = 0; y < larger.height; ++y)
        for (int x = 0; x < larger.width; ++x) between += larger.At(x, y)[1] > 40 && larger.At(x, y)[1] < 215;
    EXPECT_GT(between, larger.width * larger.height / 4);
}

// The chroma planes go up interleaved in one texture: drawn at twice the frame's size (so
// that every chroma sample is filtered), the picture is the one that three single-channel
// planes filtered apart give, to the last bit.
TEST_F(YuvRenderTest, InterleavedChromaGivesWhatThreePlanesFilteredApartGive)
{
    // Chroma rows of 50 samples: whole blocks of sixteen and a tail.
    const int w = 100, h = 54;
    // The strides are 108, 54 and 50, so Y and U carry padding while V is tight: the interleaving
    // has to step through its two sources at different strides.
    PlaneSet s = MakePlanes(w, h, {0, 0, 0}, {w + 8, w / 2 + 4, w / 2});
    // A fixed start value gives the same noise on every run. The top byte is taken because the low
    // bits of such a generator repeat after short cycles.
    std::uint32_t state = 777;
    auto next = [&] { return static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24); };
    // The padding gets noise too, so reading any of it as picture would change the result.
    for (int i = 0; i < 3; ++i)
        for (std::uint8_t& b : s.bytes[i]) b = next();
    yuv::Render render;
    const vxtest::Pixels8 got = DrawToTarget(render, s.planes, w * 2, h * 2);

    // The same conversion from three planes, each its own single-channel texture.
    GlProgramSources sources;
    sources.vertex = "#version 150\n" + FindShaderSource("YuvQuad.vert").value_or("");
    // 0.062745098 is 16 / 255, the limited-range black level, so this reference matches planes
    // whose limitedRange is left at its default.
    sources.fragment = R"(#version 150
uniform sampler2D yTexture;
uniform sampler2D uTexture;
uniform sampler2D vTexture;
in vec2 texcoord;
out vec4 oColor;
void main()
{
    float y = texture(yTexture, texcoord).r - 0.062745098;
    float u = texture(uTexture, texcoord).r - 0.5;
    float v = texture(vTexture, texcoord).r - 0.5;
    oColor = vec4(1.164 * y + 1.596 * v, 1.164 * y - 0.392 * u - 0.813 * v, 1.164 * y + 2.017 * u, 1.0);
})";
    GlProgramRef reference = GlProgram::Build(sources);
    ASSERT_TRUE(reference);
    GLuint textures[3] = {0, 0, 0};
    glGenTextures(3, textures);
    // V rows are 50 bytes apart. Under GL's default alignment of 4 they would be read 52 apart,
    // and the plane would come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; ++i)
    {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // Row length counts pixels, not bytes; at one byte per pixel the linesize can be passed as
        // it is.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, s.planes.linesize[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, i ? w / 2 : w, i ? h / 2 : h, 0, GL_RED, GL_UNSIGNED_BYTE, s.planes.data[i]);
        // The default minifying filter expects mipmaps. With level 0 alone the texture would be
        // incomplete and would not give its samples.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The default wrap mode repeats, which would blend samples from the opposite edge into the
        // border pixels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Unpack settings belong to the context, not the texture, so they go back to GL's defaults
    // before anything else uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glActiveTexture(GL_TEXTURE0);
    GlFboRef target = vxtest::MakeTarget(w * 2, h * 2);
    vxtest::BeginTarget(*target);
    reference->Bind();
    reference->Uniform("yTexture", 0);
    reference->Uniform("uTexture", 1);
    reference->Uniform("vTexture", 2);
    for (int i = 0; i < 3; ++i) BindTexture2D(textures[i], i);
    // The drawer's full-target rectangle: clip space, texture coordinates (0, 0) to (1, 1).
    const float rect[] = {-1, -1, 0, 1, 0, 0, 0, 1, 1, -1, 0, 1, 1, 0, 0, 1, -1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof rect, rect, GL_STATIC_DRAW);
    glEnableVertexAttribArray(GlAttrib_Position);
    // Each vertex is eight floats, position then texture coordinate: a step of 32 bytes, with the
    // second attribute starting at byte 16.
    glVertexAttribPointer(GlAttrib_Position, 4, GL_FLOAT, GL_FALSE, sizeof(float) * 8, nullptr);
    glEnableVertexAttribArray(GlAttrib_TexCoord0);
    glVertexAttribPointer(GlAttrib_TexCoord0, 4, GL_FLOAT, GL_FALSE, sizeof(float) * 8, reinterpret_cast<const void*>(sizeof(float) * 4));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(3, textures);
    const vxtest::Pixels8 want = vxtest::ReadFbo8(*target);
    // The loop below indexes both pictures by the size of the first, so unequal sizes must stop
    // the test here.
    ASSERT_EQ(got.data.size(), want.data.size());
    int differing = 0;
    for (std::size_t i = 0; i < got.data.size(); ++i) differing += got.data[i] != want.data[i];
    EXPECT_EQ(differing, 0);
}

TEST_F(YuvRenderTest, FramesItCannotReadAreNotDrawn)
{
    yuv::Render render;
    bool drawn = true;
    cliptest::FramePtr wide = MakeFrame(32, 16, AV_PIX_FMT_YUV422P, AVCOL_RANGE_MPEG, {235, 128, 128});
    // drawn starts out true, so the false expected next can only come from Draw.
    vxtest::Pixels8 p = DrawToTarget(render, wide.get(), 32, 16, glm::vec4(1), &drawn);
    EXPECT_FALSE(drawn);
    // A drawn frame would be opaque; alpha 0 shows that the cleared target was left alone.
    EXPECT_EQ(p.At(3, 3)[3], 0);

    // U has 16 samples a row but a stride of 8, so its rows would overlap.
    PlaneSet shortStride = MakePlanes(32, 16, {235, 128, 128}, {32, 8, 16});
    DrawToTarget(render, shortStride.planes, 32, 16, glm::vec4(1), &drawn);
    EXPECT_FALSE(drawn);
    PlaneSet missing = MakePlanes(32, 16, {235, 128, 128}, {32, 16, 16});
    missing.planes.data[2] = nullptr;
    DrawToTarget(render, missing.planes, 32, 16, glm::vec4(1), &drawn);
    EXPECT_FALSE(drawn);
    // The cast picks the overload that takes a frame. The render was set up by the draws above, so
    // it is the null frame that gets refused.
    EXPECT_FALSE(render.Draw(static_cast<const AVFrame*>(nullptr), glm::vec4(1)));
}

TEST_F(YuvRenderTest, DecodedH264FramesMatchFfmpegsOwnPicture)
{
    vxtest::TempFolder folder;
    struct Case
    {
        const char* pixelFormat;
        int frameIndex;
    };
    const Case cases[] = {{"yuv420p", 0}, {"yuv420p", 7}, {"yuvj420p", 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pixelFormat);
        vxtest::H264ClipOptions options;
        options.pixelFormat = c.pixelFormat;
        options.frames = 12;
        // The frame index is part of the name because two cases share yuv420p; each gets a clip of
        // its own.
        const std::filesystem::path clip =
            vxtest::MakeH264Clip(folder.Path(), std::string("testsrc2_") + c.pixelFormat + std::to_string(c.frameIndex), options);
        // Decoding starts at the first frame, so frame 7 takes eight frames, and the one wanted is
        // the last.
        const std::vector<cliptest::FramePtr> frames = cliptest::DecodeFrames(clip, c.frameIndex + 1);
        ASSERT_EQ(static_cast<int>(frames.size()), c.frameIndex + 1);
        const AVFrame* frame = frames.back().get();
        yuv::Render render;
        const vxtest::Pixels8 p = DrawToTarget(render, frame, frame->width, frame->height);
        const std::vector<std::uint8_t> reference = vxtest::ReferenceFrame(clip, c.frameIndex, "rgba", 320 * 240 * 4);
        const cliptest::Difference d = cliptest::CompareRgb(p.data, reference, 24);
        // Chroma upsampling differs from ffmpeg's at colour edges (the bar edges and the text);
        // flat areas agree to rounding.
        EXPECT_LT(d.mean, 4.0);
        EXPECT_LT(d.farShare, 0.06);
        for (const auto& at : {std::array<int, 2>{30, 200}, {185, 215}, {100, 120}, {290, 200}})
        {
            // The reference is tightly packed RGBA, 320 pixels to a row: point (30, 200) starts at
            // byte (200 * 320 + 30) * 4 = 256120.
            const std::size_t i = (static_cast<std::size_t>(at[1]) * 320 + at[0]) * 4;
            ExpectNear(p.At(at[0], at[1]), {reference[i], reference[i + 1], reference[i + 2], 255}, 3, "flat bar");
        }
    }
}
