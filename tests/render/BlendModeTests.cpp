// The 21 node blending modes of the blend and fitted-blend programs against a CPU reference of
// the mode table, on float framebuffers: the programs that take the mode as a uniform and the
// ones built for a single mode.
#include "render/RenderTestKit.h"

#include <algorithm>
#include <cmath>

namespace
{
using glm::vec3;
using glm::vec4;

// Hue is a fraction of a turn, from 0 up to but not including 1. Orange (1, 0.5, 0) has M = 1, d =
// 1 and h = 0.5, and comes out as (0.0833, 1, 1).
vec3 RgbToHsv(vec3 c)
{
    const float M = std::max({c.r, c.g, c.b}), m = std::min({c.r, c.g, c.b}), d = M - m;
    // Black and greys leave here, before the divisions by d and M that would be by zero. They get
    // hue 0, the same as red.
    if (M <= 0 || d <= 0) return vec3(0, 0, M);
    float h = M == c.r ? (c.g - c.b) / d : M == c.g ? 2 + (c.b - c.r) / d : 4 + (c.r - c.g) / d;
    // h is negative when red is largest and blue exceeds green; the added turn lets fmod wrap it
    // into range.
    return vec3(std::fmod(h / 6 + 1, 1.0f), d / M, M);
}

vec3 HsvToRgb(vec3 hsv)
{
    // Undoes RgbToHsv: hue 0.0833 with full saturation and value gives H = 0.5, C = 1, X = 0.5, m
    // = 0, so orange is (1, 0.5, 0) again.
    const float H = 6 * hsv.x, C = hsv.y * hsv.z, X = C * (1 - std::abs(std::fmod(H, 2.0f) - 1)), m = hsv.z - C;
    vec3 rgb = H < 1 ? vec3(C, X, 0) : H < 2 ? vec3(X, C, 0) : H < 3 ? vec3(0, C, X) : H < 4 ? vec3(0, X, C) : H < 5 ? vec3(X, 0, C) : vec3(C, 0, X);
    return rgb + vec3(m);
}

// The mode table, channel by channel. L's alpha already carries the strength.
vec4 Reference(int mode, vec4 B, vec4 L)
{
    const vec3 Bc(B), Lc(L);
    const float Ba = B.a, La = L.a;
    // The three result alphas the modes choose from. With Ba = 0.6 and La = 0.8, over is 0.92, cut
    // is 0.28 and sum is held at 1. A transparent base always makes cut 0.
    const float over = La + Ba * (1 - La), cut = std::max(Ba - La * (1 - Ba), 0.0f), sum = std::min(La + Ba, 1.0f);
    if (mode < 0 || mode > 20) mode = 0;
    // x and y are multiplied by their alpha, Bc and Lc are not. Modes differ in which pair they
    // use, so the two are not interchangeable.
    const vec3 x = Bc * Ba, y = Lc * La;
    // A result without alpha loses its colour too. The colour argument is worked out before the
    // call, so modes that divide by the alpha still need their own test for zero.
    auto zeroOr = [](float a, vec3 c) { return a <= 0 ? vec4(0) : vec4(c, a); };
    switch (mode)
    {
    // Over a fully transparent base the blend comes through untouched, even when its own alpha is
    // 0. Otherwise the mix is divided by the result alpha to give a straight colour.
    case 0: return Ba == 0 ? L : zeroOr(over, over > 0 ? (y + x * (1 - La)) / over : vec3(0));
    case 1: return Ba == 0 ? L : vec4(glm::min(y + x, vec3(1)), sum);
    case 2: return zeroOr(cut, cut > 0 ? glm::max(Bc - Lc * La / cut, vec3(0)) : vec3(0));
    // No zeroOr here: a blend with alpha 0 still leaves the product as colour, (0.24, 0.12, 0.08,
    // 0) for the fifth pair.
    case 3: return vec4(Bc * Lc, Ba * La);
    case 4: return zeroOr(cut, glm::abs(Bc - Lc) * La + x * (1 - La));
    case 5: return zeroOr(cut, glm::max(x, y));
    // With La = 0, y is black and the minimum would blacken the base, so the base is returned as
    // it is.
    case 6: return cut <= 0 ? vec4(0) : La == 0 ? B : vec4(glm::min(x, y), cut);
    case 7: return zeroOr(over, (x + y) / 2.0f);
    // The 0.001 here and in the next mode keeps the divisor above zero, at y = 0 here and at y = 1
    // there.
    case 8: return zeroOr(over, vec3(1) - glm::min(vec3(1), (vec3(1) - x) / (y + 0.001f)));
    case 9: return zeroOr(over, glm::min(x / (vec3(1) - y + 0.001f), vec3(1)));
    case 10: return zeroOr(cut, x + y - 2.0f * x * y);
    case 11:
    {
        vec3 c;
        // y = 1 would divide by zero, so that channel is taken as it stands.
        for (int i = 0; i < 3; ++i) c[i] = y[i] == 1 ? y[i] : std::min(x[i] * x[i] / (1 - y[i]), 1.0f);
        return zeroOr(over, c);
    }
    case 12:
    case 13:
    {
        vec3 m;
        for (int i = 0; i < 3; ++i)
        {
            // Same two formulas, different switch: the base chooses in mode 12, the blend in 13.
            // Base 0.2 with blend 0.9 gives 0.36 in mode 12 and 0.84 in mode 13.
            const bool low = mode == 12 ? Bc[i] < 0.5f : Lc[i] < 0.5f;
            m[i] = low ? 2 * Bc[i] * Lc[i] : 1 - 2 * (1 - Bc[i]) * (1 - Lc[i]);
        }
        return zeroOr(mode == 12 ? over : cut, m * La + x * (1 - La));
    }
    case 14: return zeroOr(cut, (vec3(1) - 2.0f * Lc) * Bc * Bc + 2.0f * Lc * Bc);
    case 15: return zeroOr(cut, vec3(1) - (vec3(1) - x) * (vec3(1) - y));
    case 16: return zeroOr(over, glm::min(Bc, Lc) - glm::max(Bc, Lc) + vec3(1));
    case 17: return zeroOr(over, vec3(1) - glm::abs(vec3(1) - x - y));
    case 18: return zeroOr(sum, y + Bc * (1 - La));
    // Only 19 and 20 get here, as other values became 0 above. Mode 19 takes the blend's hue, mode
    // 20 its saturation; the rest stays the base's.
    default:
    {
        const vec3 hb = RgbToHsv(Bc), hl = RgbToHsv(Lc);
        const vec3 mixed = mode == 19 ? HsvToRgb(vec3(hl.x, hb.y, hb.z)) : HsvToRgb(vec3(hb.x, hl.y, hb.z));
        return zeroOr(cut, cut > 0 ? (mixed * La + x * (1 - La)) / cut : vec3(0));
    }
    }
}

GlTextureRef FloatTexel(vec4 v)
{
    // Float storage keeps the table's fractions from being rounded to 8 bits before the shader
    // reads them.
    GlTexture::Format f;
    f.internalFormat = GL_RGBA32F;
    f.dataType = GL_FLOAT;
    f.minFilter = f.magFilter = GL_NEAREST;
    return GlTexture::Create2D(1, 1, &v, f);
}

class BlendModes : public vxtest::GlTest
{
};

struct Pair
{
    vec4 base, blend;
    // Multiplies the blend's alpha, not its colour: the third pair reaches Reference with alpha
    // 0.5 * 0.75 = 0.375.
    float strength;
};
const Pair kPairs[] = {
    {{0.5f, 0.25f, 1.0f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}, 0.5f},
    {{0.2f, 0.7f, 0.4f, 0.6f}, {0.9f, 0.1f, 0.6f, 0.8f}, 1.0f},
    {{0.8f, 0.8f, 0.8f, 0.3f}, {0.3f, 0.6f, 0.9f, 0.5f}, 0.75f},
    {{0.1f, 0.9f, 0.3f, 0.0f}, {0.6f, 0.2f, 0.7f, 0.9f}, 1.0f},  // transparent base
    {{0.6f, 0.3f, 0.2f, 1.0f}, {0.4f, 0.4f, 0.4f, 0.0f}, 1.0f},  // transparent blend (a grey)
    {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f},  // nothing at all
};

void ExpectVec(vec4 got, vec4 want, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
    {
        // A fatal check ends only this helper; the calling loop goes on to the next mode.
        ASSERT_TRUE(std::isfinite(got[c])) << what;
        EXPECT_NEAR(got[c], want[c], 2e-3f) << what << " channel " << c;
    }
}
}  // namespace

TEST_F(BlendModes, TextureBlendMatchesTheReferenceForEveryMode)
{
    GlFboRef target = vxtest::MakeTarget(1, 1, GL_RGBA32F);
    GlProgramRef uniform = UseBuiltinShader(Shader_TextureBlend);
    ASSERT_TRUE(target && uniform);
    for (const Pair& pair : kPairs)
    {
        GlTextureRef base = FloatTexel(pair.base), blend = FloatTexel(pair.blend);
        for (int mode = -1; mode <= 21; ++mode)
            for (bool fixed : {false, true})
        {
            // A mode outside the list is drawn by the "Normal" program, as the node picks it.
            GlProgramRef p = fixed ? UseBuiltinShaderVariant(Shader_TextureBlend, mode >= 0 && mode <= 20 ? mode : 0) : uniform;
            ASSERT_TRUE(p) << mode;
            vxtest::BeginTarget(*target);
            base->Bind(0);
            blend->Bind(1);
            p->Uniform("tex0", 0);
            p->Uniform("tex1", 1);
            // The raw number is sent, so -1 and 21 also test how the uniform program treats a mode
            // outside the list.
            p->Uniform("uMode", mode);
            p->Uniform("texSize", vec4(-1, 0, 0, 0));
            p->Uniform("uOpacity", pair.strength);
            vxtest::DrawFull(*target, *p);
            const vec4 want = Reference(mode, pair.base, vec4(vec3(pair.blend), pair.blend.a * pair.strength));
            ExpectVec(vxtest::ReadFboFloat(*target)[0], want, (fixed ? "fixed mode " : "mode ") + std::to_string(mode));
        }
    }
}

// The fitted blend uses the same modes with the content's alpha times the opacity, then the
// strength.
TEST_F(BlendModes, FittedBlendMatchesTheReferenceForEveryMode)
{
    GlFboRef target = vxtest::MakeTarget(1, 1, GL_RGBA32F);
    GlProgramRef uniform = UseBuiltinShader(Shader_FittedTextureBlend);
    ASSERT_TRUE(target && uniform);
    for (const Pair& pair : kPairs)
    {
        GlTextureRef base = FloatTexel(pair.base), content = FloatTexel(pair.blend);
        for (int mode = 0; mode <= 22; ++mode)
            for (bool fixed : {false, true})
        {
            GlProgramRef p = fixed ? UseBuiltinShaderVariant(Shader_FittedTextureBlend, mode <= 20 ? mode : 0) : uniform;
            ASSERT_TRUE(p) << mode;
            vxtest::BeginTarget(*target);
            base->Bind(0);
            content->Bind(1);
            p->Uniform("tex0", 0);
            p->Uniform("tex1", 1);
            p->Uniform("tex0Size", glm::vec2(1, 1));
            p->Uniform("tex1Size", glm::vec2(1, 1));
            p->Uniform("texFlip", glm::vec2(0));
            p->Uniform("texScale", glm::vec2(1));
            p->Uniform("tex1Offset", vec3(0));
            // Strength and 0.8 both scale the content's alpha, so the third pair arrives as 0.5 *
            // 0.8 * 0.75 = 0.3. A factor other than 1 makes a dropped one visible.
            p->Uniform("tex1Render", vec3(1, pair.strength, 0.8f));
            p->Uniform("blendMode", mode);
            p->Uniform("texel_precision", 0.0f);
            vxtest::DrawFull(*target, *p);
            const vec4 want = Reference(mode, pair.base, vec4(vec3(pair.blend), pair.blend.a * 0.8f * pair.strength));
            ExpectVec(vxtest::ReadFboFloat(*target)[0], want, (fixed ? "fixed mode " : "mode ") + std::to_string(mode));
        }
    }
}
