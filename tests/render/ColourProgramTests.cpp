// Colour adjustment and gradient programs on float framebuffers, against values worked out from
// their maths.
#include "render/RenderTestKit.h"

#include <cmath>

namespace
{
class ColourPrograms : public vxtest::GlTest
{
};

GlTextureRef ColourProgramFloatTexel(glm::vec4 v)
{
    GlTexture::Format f;
    f.internalFormat = GL_RGBA32F;
    f.dataType = GL_FLOAT;
    return GlTexture::Create2D(1, 1, &v, f);
}
}  // namespace

TEST_F(ColourPrograms, ColorAdjustStepsAndTheirNeutralValues)
{
    // An alpha of 0.5 would show up in the colours if the program multiplied or divided by it.
    GlTextureRef tex = ColourProgramFloatTexel({0.2f, 0.4f, 0.6f, 0.5f});
    GlFboRef target = vxtest::MakeTarget(1, 1, GL_RGBA32F);
    GlProgramRef p = UseBuiltinShader(Shader_ColorAdjust);
    ASSERT_TRUE(tex && target && p);
    struct Case
    {
        const char* what;
        float hue, contrast, brightness, saturation, vibrance, gamma;
        glm::vec3 want;
    };
    // These weights add up to 1 and give about 0.355. The vibrance row uses 0.3, 0.6 and 0.1
    // instead, which give 0.36, so the two greys must not share a constant.
    const float grey = 0.3086f * 0.2f + 0.6094f * 0.4f + 0.0820f * 0.6f;
    // Each row moves one setting away from neutral. Contrast 2 stretches around 0.5, so 0.2
    // becomes (0.2 - 0.5) * 2 + 0.5 = -0.1, which the float target keeps below zero. Gamma 2 is a
    // power of 1/2, and gamma 0 leaves the colour alone.
    const Case cases[] = {
        {"neutral", 0, 1, 0, 1, 0, 1, {0.2f, 0.4f, 0.6f}},
        {"brightness", 0, 1, 0.1f, 1, 0, 1, {0.3f, 0.5f, 0.7f}},
        {"contrast", 0, 2, 0, 1, 0, 1, {-0.1f, 0.3f, 0.7f}},
        {"saturation 0", 0, 1, 0, 0, 0, 1, {grey, grey, grey}},
        {"gamma 2", 0, 1, 0, 1, 0, 2, {std::sqrt(0.2f), std::sqrt(0.4f), std::sqrt(0.6f)}},
        {"full hue turn", 1, 1, 0, 1, 0, 1, {0.2f, 0.4f, 0.6f}},
        {"vibrance -1", 0, 1, 0, 1, -1, 1, glm::vec3(0.3f * 0.2f + 0.6f * 0.4f + 0.1f * 0.6f)},
        {"gamma 0 left out", 0, 1, 0, 1, 0, 0, {0.2f, 0.4f, 0.6f}},
    };
    for (const Case& c : cases)
    {
        vxtest::BeginTarget(*target);
        tex->Bind(0);
        p->Uniform("uTexture", 0);
        p->Uniform("uHue", c.hue);
        p->Uniform("uContrast", c.contrast);
        p->Uniform("uBrightness", c.brightness);
        p->Uniform("uSaturation", c.saturation);
        p->Uniform("uVibrance", c.vibrance);
        p->Uniform("uGamma", c.gamma);
        vxtest::DrawFull(*target, *p);
        const glm::vec4 got = vxtest::ReadFboFloat(*target)[0];
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-3f) << c.what << " channel " << i;
        EXPECT_NEAR(got.a, 0.5f, 1e-6f) << c.what;  // alpha never changes
    }
}

// Ten pixels wide: pixel x has its centre at x + 0.5.
TEST_F(ColourPrograms, GradientLinearRadialAndZeroLength)
{
    GlFboRef target = vxtest::MakeTarget(10, 1, GL_RGBA32F);
    GlProgramRef p = UseBuiltinShader(Shader_Gradient);
    ASSERT_TRUE(target && p);
    struct Case
    {
        const char* what;
        int mode;
        glm::vec2 p1, p2;
        int x;
        glm::vec4 want;
    };
    // From black to white the colour equals t: pixel 5 gives 5.5 / 10 = 0.55 and pixel 9 over a
    // length of 5 gives 1.9. The radial form stops at 1. With zero length, linear stays at the
    // first colour and radial at the second.
    const Case cases[] = {
        {"linear", 0, {0, 0}, {10, 0}, 5, glm::vec4(0.55f, 0.55f, 0.55f, 1)},
        {"linear beyond", 0, {0, 0}, {5, 0}, 9, glm::vec4(1.9f, 1.9f, 1.9f, 1)},  // t is not clamped
        {"radial", 1, {0, 0.5f}, {10, 0.5f}, 2, glm::vec4(0.25f, 0.25f, 0.25f, 1)},
        {"radial outside", 1, {0, 0.5f}, {2, 0.5f}, 5, glm::vec4(1)},
        {"linear of zero length", 0, {3, 0}, {3, 0}, 7, glm::vec4(0, 0, 0, 1)},
        {"radial of zero length", 1, {3, 0}, {3, 0}, 7, glm::vec4(1)},
        {"other mode", 2, {0, 0}, {10, 0}, 1, glm::vec4(0.3f, 0.3f, 0.3f, 1)},
    };
    for (const Case& c : cases)
    {
        vxtest::BeginTarget(*target);
        p->Uniform("uP1", c.p1);
        // Despite its name this takes the end point, not a difference: the zero-length rows pass
        // the same point as uP1.
        p->Uniform("uGradVec", c.p2);
        p->Uniform("uCol1", glm::vec4(0, 0, 0, 1));
        p->Uniform("uCol2", glm::vec4(1));
        p->Uniform("uResolution", glm::vec2(10, 1));
        p->Uniform("uMode", c.mode);
        // Only the "other mode" row shows this value, as its mix between the two colours; the
        // linear and radial rows expect results that do not depend on it.
        p->Uniform("uOpacity", 0.3f);
        vxtest::DrawFull(*target, *p);
        // The target is one row high, so the pixel's x is its index.
        const glm::vec4 got = vxtest::ReadFboFloat(*target)[static_cast<std::size_t>(c.x)];
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_TRUE(std::isfinite(got[i])) << c.what;
            EXPECT_NEAR(got[i], c.want[i], 1e-4f) << c.what << " channel " << i;
        }
    }
}
