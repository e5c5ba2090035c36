// The built-in shader library in a real headless GL context: every library program compiles
// and links on this driver, and a missing or broken source leaves its entry empty with a log line.
#include "core/util/Logger.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "render/RenderTestKit.h"
#include "support/TestFolders.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
class ShaderLibrary : public vxtest::GlTest
{
};
}

TEST_F(ShaderLibrary, EntriesStartEmptyAndBuildOnFirstUse)
{
    for (const GlProgramRef& p : BuiltinShaderPrograms()) EXPECT_EQ(p, nullptr);
    GlProgramRef p = UseBuiltinShader(Shader_TextureMultiply);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(BuiltinShaderPrograms()[Shader_TextureMultiply], p);
    EXPECT_TRUE(p->HasUniform("uMultipliers"));
}

// Every program of the library builds on this driver, the stage and projection programs and
// the three SMAA passes included.
TEST_F(ShaderLibrary, EveryLibraryProgramCompilesAndLinks)
{
    int built = 0;
    for (int id = 0; id < kBuiltinShaderCount; ++id)
    {
        EXPECT_TRUE(IsLibraryShader(id)) << id;
        EnsureShader(id);
        EXPECT_NE(BuiltinShaderPrograms()[id], nullptr) << id << " " << BuiltinShaderName(id);
        if (BuiltinShaderPrograms()[id]) ++built;
    }
    EXPECT_EQ(built, kBuiltinShaderCount);
}

TEST_F(ShaderLibrary, UniformNamesAreTheOnesCallersSet)
{
    struct Row
    {
        int id;
        std::vector<const char*> uniforms;
    };
    const std::vector<Row> rows = {
        {Shader_TextureMultiply, {"tex0", "uMultipliers", "uFlipX", "uFlipY", "ciModelViewProjection"}},
        {Shader_TextureBlend, {"uMode", "tex0", "tex1", "texSize", "texOffset", "uOpacity"}},
        {Shader_ColorAdjust, {"uTexture", "uHue", "uContrast", "uBrightness", "uSaturation", "uVibrance", "uGamma"}},
        {Shader_InvertChannels, {"uTexture", "uInvRed", "uInvGreen", "uInvBlue", "uInvAlpha"}},
        {Shader_LumaKeyHard, {"tex0", "uLum"}},
        {Shader_LumaKeySoft, {"tex0", "uLum", "uSoft"}},
        {Shader_BrownDistort, {"tex0", "k1", "k2", "k3", "p1", "p2", "uFisheye"}},
        {Shader_SoftEdgeQuad, {"tex0", "uAlpha", "uExponent", "innerPolygonVertices", "outerPolygonVertices"}},
        {Shader_SoftEdgeBand, {"tex0", "uAlpha", "uExponent"}},
        {Shader_FittedTextureBlend,
         {"tex0", "tex1", "tex0Size", "tex1Size", "texFlip", "texScale", "tex1Offset", "tex1Render", "blendMode",
          "texel_precision"}},
        {Shader_Checkerboard, {"texRes", "rowsCols", "col0", "col1"}},
        {Shader_ChannelMixer, {"uTex0", "uTex1", "uSrcRed", "uSrcGreen", "uSrcBlue", "uSrcAlpha", "uSize", "uOffset"}},
        {Shader_LensDistort, {"tex0", "k1", "k2", "k3", "k4", "p1", "p2", "uFisheye", "fx_n", "fy_n", "cx_n", "cy_n"}},
        {Shader_SmaaEdges, {"uColorTex", "SMAA_RT_METRICS"}},
        {Shader_SmaaWeights, {"uEdgesTex", "uAreaTex", "uSearchTex", "SMAA_RT_METRICS"}},
        {Shader_SmaaNeighbourhoodBlend, {"uColorTex", "uBlendTex", "SMAA_RT_METRICS"}},
    };
    for (const Row& row : rows)
    {
        GlProgramRef p = UseBuiltinShader(row.id);
        ASSERT_NE(p, nullptr) << row.id;
        for (const char* name : row.uniforms) EXPECT_TRUE(p->HasUniform(name)) << BuiltinShaderName(row.id) << " " << name;
    }
}

TEST_F(ShaderLibrary, IdsOutsideTheTableChangeNothingAndASecondBuildReplacesTheEntry)
{
    EnsureShader(kBuiltinShaderCount);
    EnsureShader(-1);
    EXPECT_EQ(UseBuiltinShader(kBuiltinShaderCount), nullptr);
    for (const GlProgramRef& p : BuiltinShaderPrograms()) EXPECT_EQ(p, nullptr);
    EnsureShader(Shader_SolidColor);
    const GlProgram* first = BuiltinShaderPrograms()[Shader_SolidColor].get();
    ASSERT_NE(first, nullptr);
    GlProgramRef kept = BuiltinShaderPrograms()[Shader_SolidColor];
    EnsureShader(Shader_SolidColor);
    EXPECT_NE(BuiltinShaderPrograms()[Shader_SolidColor].get(), first);
    EXPECT_EQ(BuiltinShaderName(Shader_FittedTextureBlend), std::string("FittedTextureBlend"));
    EXPECT_EQ(BuiltinShaderName(kBuiltinShaderCount), std::string(""));
}

// A source that is missing (or whose include is missing) or does not compile leaves the entry
// empty, says so in the log, and is tried again on the next call.
TEST_F(ShaderLibrary, MissingOrBrokenSourceLeavesTheEntryEmptyWithALogLine)
{
    vxtest::ScopedAppFolders folders;
    Logger logger;
    SetLogger(&logger);
    struct Case
    {
        int id;
        const char* file;
        const char* replacement;  // "" = missing
        const char* logged;
    };
    const Case cases[] = {
        {Shader_LumaKeyHard, "LumaKeyHard.frag", "", "source \"LumaKeyHard.frag\" not found"},
        {Shader_SolidColor, "Quad.vert", "", "source \"Quad.vert\" not found"},
        {Shader_TextureBlend, "BlendModes.glsl", "", "source \"BlendModes.glsl\" not found"},
        {Shader_Vignette, "Vignette.frag", "void main( {", "Shader 56 (Vignette) failed to build: fragment stage"},
        {Shader_InvertChannels, "InvertChannels.frag", "out vec4 oColor; void main() { oColor = undeclared; }",
         "Shader 24 (InvertChannels) failed to build"},
    };
    for (const Case& c : cases)
    {
        SetShaderSourceProvider([&c](const std::string& name) -> std::optional<std::string> {
            if (name == c.file) return std::string(c.replacement);
            return std::nullopt;
        });
        EXPECT_EQ(UseBuiltinShader(c.id), nullptr) << c.file;
        EXPECT_NE(logger.WindowText().find(c.logged), std::string::npos) << c.logged << "\n" << logger.WindowText();
        SetShaderSourceProvider(nullptr);
        EXPECT_NE(UseBuiltinShader(c.id), nullptr) << c.file;
    }
    SetLogger(nullptr);
}
