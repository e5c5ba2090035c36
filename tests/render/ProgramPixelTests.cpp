// Library programs drawn into real framebuffers and read back, against values worked out by
// hand from each program's maths.
#include "render/RenderTestKit.h"

#include <cmath>
#include <optional>

using vxtest::BeginTarget;
using vxtest::DrawFull;
using vxtest::MakeTarget;
using vxtest::ReadFbo8;

namespace
{
// Each test gets a fresh context and newly built programs, so no uniform value carries over from
// one test to the next. Within one test a program keeps its uniforms between draws, and the later
// draws here rely on that by setting just what changes.
class ProgramPixels : public vxtest::GlTest
{
};

// The tolerance is in 8-bit steps per channel. The checks are non-fatal, so one failure reports
// the whole colour and the remaining cases still run.
void ExpectNear(std::array<int, 4> got, std::array<int, 4> want, int tolerance, const char* what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c << " got " << got[0] << "," << got[1] << ","
                                                << got[2] << "," << got[3];
}

// 2 x 2 texture: row 0 (v = 0) red, green; row 1 blue, white.
GlTextureRef Quadrants()
{
    // Four bytes a texel, with the first row given landing at v = 0, the row that At(x, 0) reads
    // back after an upright draw.
    const std::uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GlTexture::Format f;
    // Nearest filtering keeps the four colours unmixed, so a flip shows up as exactly another
    // quadrant's colour.
    f.minFilter = f.magFilter = GL_NEAREST;
    return GlTexture::Create2D(2, 2, px, f);
}
}  // namespace

TEST_F(ProgramPixels, TextureMultiplyFlipsAndScalesChannels)
{
    GlTextureRef tex = Quadrants();
    GlFboRef target = MakeTarget(2, 2);
    GlProgramRef p = UseBuiltinShader(Shader_TextureMultiply);
    ASSERT_TRUE(tex && target && p);
    struct Case
    {
        bool flipX, flipY;
        glm::vec4 mult;
        std::array<int, 4> row0col0;
    };
    // The one pixel read names the quadrant that landed there: red for no flip, green for a flip
    // in x, blue in y, white for both. The last case also halves red: 255 * 0.5 = 127.5 may round
    // either way, hence the tolerance of 1.
    const Case cases[] = {
        {false, false, glm::vec4(1), {255, 0, 0, 255}},
        {true, false, glm::vec4(1), {0, 255, 0, 255}},
        {false, true, glm::vec4(1), {0, 0, 255, 255}},
        {true, true, glm::vec4(0.5f, 1, 1, 1), {128, 255, 255, 255}},
    };
    for (const Case& c : cases)
    {
        BeginTarget(*target);
        tex->Bind(0);
        p->Uniform("tex0", 0);
        p->Uniform("uFlipX", c.flipX);
        p->Uniform("uFlipY", c.flipY);
        p->Uniform("uMultipliers", c.mult);
        DrawFull(*target, *p);
        // Drawn upright, a texture's rows land on the framebuffer's rows.
        ExpectNear(ReadFbo8(*target).At(0, 0), c.row0col0, 1, "row 0 col 0");
    }
}

TEST_F(ProgramPixels, CheckerboardCellsAlternateFromTheUpperLeft)
{
    GlFboRef target = MakeTarget(40, 20);
    GlProgramRef p = UseBuiltinShader(Shader_Checkerboard);
    ASSERT_TRUE(target && p);
    BeginTarget(*target);
    p->Uniform("texRes", glm::vec2(40, 20));
    // The first component counts the cells across and the second the cells down, whatever the
    // name's order suggests: 40 / 4 and 20 / 2 give cells of 10 x 10 pixels. Pixel (39, 19) is in
    // column 3 of row 1, and 3 + 1 is even, so it has col0 again.
    p->Uniform("rowsCols", glm::vec2(4, 2));
    p->Uniform("col0", glm::vec4(1, 0, 0, 1));
    p->Uniform("col1", glm::vec4(0, 0, 1, 1));
    DrawFull(*target, *p);
    vxtest::Pixels8 px = ReadFbo8(*target);
    ExpectNear(px.AtTop(0, 0), {255, 0, 0, 255}, 0, "upper-left");
    ExpectNear(px.AtTop(10, 0), {0, 0, 255, 255}, 0, "second column");
    ExpectNear(px.AtTop(0, 10), {0, 0, 255, 255}, 0, "second row");
    ExpectNear(px.AtTop(39, 19), {255, 0, 0, 255}, 0, "lower-right");
    // No rows or columns: one cell, no division by zero.
    BeginTarget(*target);
    p->Uniform("rowsCols", glm::vec2(0, 0));
    DrawFull(*target, *p);
    ExpectNear(ReadFbo8(*target).AtTop(39, 19), {255, 0, 0, 255}, 0, "single cell");
}

// Base (0.5, 0.25, 1, 1), blend (1, 0.5, 0, 1) at opacity 0.5.
TEST_F(ProgramPixels, TextureBlendModesAndOutOfRangeModeIsNormal)
{
    GlTextureRef base = vxtest::SolidTexture(4, 4, {128, 64, 255, 255});
    GlTextureRef blend = vxtest::SolidTexture(4, 4, {255, 128, 0, 255});
    GlFboRef target = MakeTarget(4, 4);
    GlProgramRef p = UseBuiltinShader(Shader_TextureBlend);
    ASSERT_TRUE(base && blend && target && p);
    struct Case
    {
        int mode;
        std::array<int, 4> want;
    };
    // Worked in 8-bit steps for red. Normal: (128 + 255) / 2 = 191.5. Add: 255 * 0.5 + 128 =
    // 255.5, clamped to 255. Multiply: 128 * 255 / 255 = 128, so the opacity does not weaken the
    // colour and shows in the alpha alone, 255 * 0.5.
    const Case cases[] = {
        {0, {192, 96, 128, 255}},   // Normal: half of each
        {1, {255, 128, 255, 255}},  // Add: L La + B, clamped
        {3, {128, 32, 0, 128}},     // Multiply: component by component, alpha Ba La
        {25, {192, 96, 128, 255}},  // outside 0..20: Normal
        {-3, {192, 96, 128, 255}},
    };
    for (const Case& c : cases)
    {
        // This also turns GL blending off, so the pixel read is the program's own output and not a
        // mix with the cleared target.
        BeginTarget(*target);
        base->Bind(0);
        blend->Bind(1);
        p->Uniform("tex0", 0);
        p->Uniform("tex1", 1);
        p->Uniform("uMode", c.mode);
        // The negative size stands for no placed rectangle, so the blend texture reaches the pixel
        // read at (1, 1).
        p->Uniform("texSize", glm::vec4(-1, 0, 0, 0));
        p->Uniform("texOffset", glm::vec2(0));
        p->Uniform("uOpacity", 0.5f);
        DrawFull(*target, *p);
        ExpectNear(ReadFbo8(*target).At(1, 1), c.want, 2, "blend mode");
    }
    // A placed blend rectangle: outside it the base passes unchanged.
    BeginTarget(*target);
    p->Uniform("uMode", 0);
    // A 4 x 4 target with a 2 x 2 blend at offset 0, which sits in the upper-left corner. The
    // opacity of 0.5 and the texture units still hold from the loop.
    p->Uniform("texSize", glm::vec4(4, 4, 2, 2));
    DrawFull(*target, *p);
    vxtest::Pixels8 px = ReadFbo8(*target);
    ExpectNear(px.AtTop(0, 0), {192, 96, 128, 255}, 2, "inside the rectangle");
    ExpectNear(px.AtTop(3, 3), {128, 64, 255, 255}, 1, "outside the rectangle");
}

TEST_F(ProgramPixels, FittedBlendWithoutBackgroundIsTransparentOutsideTheContent)
{
    GlTextureRef content = vxtest::SolidTexture(2, 2, {0, 255, 0, 255});
    GlTextureRef background = vxtest::SolidTexture(2, 2, {255, 0, 0, 255});
    GlFboRef target = MakeTarget(10, 10);
    GlProgramRef p = UseBuiltinShader(Shader_FittedTextureBlend);
    ASSERT_TRUE(content && background && target && p);
    // Cleared to opaque white so that the transparent corner must have been written by the
    // program; a corner left undrawn would read as white.
    BeginTarget(*target, glm::vec4(1, 1, 1, 1));
    background->Bind(0);
    content->Bind(1);
    p->Uniform("tex0", 0);
    p->Uniform("tex1", 1);
    p->Uniform("tex0Size", glm::vec2(10, 10));
    // A 4 x 4 content centred in 10 x 10 covers pixels 3 to 6, so (5, 5) is inside it and (0, 0)
    // well outside.
    p->Uniform("tex1Size", glm::vec2(4, 4));
    p->Uniform("texFlip", glm::vec2(0));
    p->Uniform("texScale", glm::vec2(1));
    p->Uniform("tex1Offset", glm::vec3(0));
    p->Uniform("tex1Render", glm::vec3(1, 1, 1));
    p->Uniform("blendMode", -1);
    p->Uniform("texel_precision", 0.0f);
    DrawFull(*target, *p);
    vxtest::Pixels8 px = ReadFbo8(*target);
    ExpectNear(px.AtTop(5, 5), {0, 255, 0, 255}, 0, "centre: content");
    ExpectNear(px.AtTop(0, 0), {0, 0, 0, 0}, 0, "corner: nothing");
    // With a blend mode the background shows outside.
    BeginTarget(*target);
    p->Uniform("blendMode", 0);
    DrawFull(*target, *p);
    ExpectNear(ReadFbo8(*target).AtTop(0, 0), {255, 0, 0, 255}, 0, "corner: background");
    // A zero-sized target or content places nothing rather than dividing by zero.
    BeginTarget(*target);
    // The blend mode is still 0 here, so with no content placed the centre shows the background's
    // red.
    p->Uniform("tex1Size", glm::vec2(0, 0));
    DrawFull(*target, *p);
    ExpectNear(ReadFbo8(*target).AtTop(5, 5), {255, 0, 0, 255}, 0, "empty content");
}

// Outside the outer quad the gradient is 0; un-premultiplying there would divide by zero.
// Where the gradient is 0 the colour goes to black; only in alpha mode does the alpha go too
// (and with it the colour, as nothing is left to un-premultiply).
TEST_F(ProgramPixels, SoftEdgeIsBlackWhereTheGradientIsZeroAndTransparentInAlphaModeOnly)
{
    GlTextureRef tex = vxtest::SolidTexture(4, 4, {200, 100, 50, 255});
    // A float target keeps a NaN or an infinity for the read-back; an 8-bit one would turn it into
    // an ordinary byte and hide the division.
    GlFboRef target = MakeTarget(20, 20, GL_RGBA32F);
    GlProgramRef p = UseBuiltinShader(Shader_SoftEdgeQuad);
    ASSERT_TRUE(tex && target && p);
    // Both quads are symmetric about the centre, so the expected values hold whichever way v runs.
    const glm::vec2 inner[4] = {{0.4f, 0.4f}, {0.6f, 0.4f}, {0.6f, 0.6f}, {0.4f, 0.6f}};
    const glm::vec2 outer[4] = {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}};
    for (bool alpha : {true, false})
    {
        // Exponent 0 is the edge case: GLSL leaves pow(0, 0) undefined, yet the corner still has
        // to come out exactly black.
        for (float exponent : {1.0f, 2.0f, 0.0f})
        {
            BeginTarget(*target, glm::vec4(0.3f));
            tex->Bind(0);
            p->Uniform("tex0", 0);
            p->Uniform("uAlpha", alpha);
            p->Uniform("uExponent", exponent);
            p->Uniform("innerPolygonVertices", std::span<const glm::vec2>(inner, 4));
            p->Uniform("outerPolygonVertices", std::span<const glm::vec2>(outer, 4));
            DrawFull(*target, *p);
            std::vector<glm::vec4> px = vxtest::ReadFboFloat(*target);
            int zeros = 0;
            for (const glm::vec4& v : px)
            {
                // Fatal, so a bad program stops at its first bad value and does not report
                // hundreds of pixels.
                for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(v[c])) << "alpha " << alpha << " exp " << exponent;
                if (glm::vec3(v) == glm::vec3(0.0f)) ++zeros;
            }
            // Corner: outside the outer quad.
            EXPECT_EQ(px[0], alpha ? glm::vec4(0.0f) : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
            // The index is row * width + column. Pixel 10 of 20 has its centre at 0.525, between
            // the inner quad's 0.4 and 0.6, where the texture passes at full strength.
            EXPECT_NEAR(px[10 * 20 + 10].a, 1.0f, 1e-3f);    // centre: inside the inner quad
            EXPECT_NEAR(px[10 * 20 + 10].r, 200.0f / 255.0f, 1e-3f);
            // The outer quad covers pixels 4 to 15 each way, 144 of 400, which leaves 256 outside;
            // 100 is a loose lower bound.
            EXPECT_GT(zeros, 100);
        }
    }
}

TEST_F(ProgramPixels, InvertAndLumaKeys)
{
    GlTextureRef tex = vxtest::SolidTexture(2, 2, {255, 128, 0, 200});
    GlFboRef target = MakeTarget(2, 2);
    ASSERT_TRUE(tex && target);
    tex->Bind(0);
    GlProgramRef inv = UseBuiltinShader(Shader_InvertChannels);
    ASSERT_TRUE(inv);
    BeginTarget(*target);
    inv->Uniform("uTexture", 0);
    // Just the red and alpha flags are set. Uniforms start at zero after linking, so green and
    // blue pass unchanged, while red goes from 255 to 0 and alpha from 200 to 55.
    inv->Uniform("uInvRed", true);
    inv->Uniform("uInvAlpha", true);
    DrawFull(*target, *inv);
    ExpectNear(ReadFbo8(*target).At(0, 0), {0, 128, 0, 55}, 1, "invert red and alpha");
    // luma = 0.299 + 0.587 * 128 / 255 = 0.5937
    struct Case
    {
        int id;
        float lum, soft;
        int want;
    };
    // The hard key gives white while the luma is below uLum and black above it. The soft key ramps
    // down over uLum - uSoft to uLum + uSoft: (0.5 + 0.2 - 0.5937) / 0.4 = 0.266, or 68, and (0.7
    // + 0.2 - 0.5937) / 0.4 = 0.766, or 195.
    const Case cases[] = {
        {Shader_LumaKeyHard, 0.7f, 0, 255},
        {Shader_LumaKeyHard, 0.5f, 0, 0},
        {Shader_LumaKeySoft, 0.5f, 0.2f, 68},
        {Shader_LumaKeySoft, 0.7f, 0.2f, 195},
    };
    for (const Case& c : cases)
    {
        GlProgramRef p = UseBuiltinShader(c.id);
        ASSERT_TRUE(p);
        BeginTarget(*target);
        tex->Bind(0);
        p->Uniform("tex0", 0);
        p->Uniform("uLum", c.lum);
        p->Uniform("uSoft", c.soft);
        DrawFull(*target, *p);
        ExpectNear(ReadFbo8(*target).At(0, 0), {c.want, c.want, c.want, 255}, 1, BuiltinShaderName(c.id));
    }
}

// The nearest sampler stands in for linear filtering wherever a picture is drawn at its own
// size; drawn larger it would not, and the texture's own filter is left as it was.
TEST_F(ProgramPixels, ANearestSamplerAtThePicturesOwnSizeGivesTheLinearlyFilteredPixels)
{
    GlProgramRef p = UseBuiltinShader(Shader_TextureMultiply);
    ASSERT_TRUE(p);
    p->Uniform("tex0", 0);
    p->Uniform("uFlipX", false);
    p->Uniform("uFlipY", false);
    p->Uniform("uMultipliers", glm::vec4(1.0f));
    auto draw = [&](const GlTexture& texture, int w, int h, bool nearest) {
        GlFboRef target = MakeTarget(w, h);
        BeginTarget(*target);
        texture.Bind(0);
        // The optional lets the sampler exist in the nearest case alone and still live past the
        // if, through the draw. A sampler object bound to a unit overrides the filter of the
        // texture there without changing the texture.
        std::optional<ScopedNearestSampler> sampler;
        if (nearest) sampler.emplace(0);
        DrawFull(*target, *p);
        return ReadFbo8(*target).data;
    };
    // Sizes that are no powers of two, where a texel centre is no exact binary fraction.
    for (const std::array<int, 2> size : {std::array<int, 2>{1920, 1080}, {333, 171}, {7, 1}})
    {
        std::vector<std::uint8_t> noise(static_cast<std::size_t>(size[0]) * size[1] * 4);
        std::uint32_t state = 12345;
        // Noise makes neighbouring texels differ, so even a slight mix of two changes a byte. The
        // fixed seed repeats the same picture in each run, the unsigned product wraps by
        // definition, and the top byte is taken because the low bits of such a generator repeat
        // quickly.
        for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
        GlTextureRef texture = GlTexture::Create2D(size[0], size[1], noise.data());
        ASSERT_TRUE(texture);
        EXPECT_EQ(draw(*texture, size[0], size[1], true), draw(*texture, size[0], size[1], false))
            << size[0] << " x " << size[1];
        // Matching the source bytes as well rules out two draws that agree but are both wrong.
        EXPECT_EQ(draw(*texture, size[0], size[1], true), noise) << size[0] << " x " << size[1];
        if (size[0] < 10) continue;
        // The counter-check that the sampler takes effect at all. At double size pixel 1 has its
        // centre at 0.75 of a texel: linear filtering mixes texels 0 and 1 there, while nearest
        // takes texel 0 whole.
        EXPECT_NE(draw(*texture, size[0] * 2, size[1] * 2, true), draw(*texture, size[0] * 2, size[1] * 2, false));
        GLint filter = 0;
        texture->Bind(0);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        EXPECT_EQ(filter, GL_LINEAR);
    }
}
