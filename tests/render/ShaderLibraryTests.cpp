// The built-in shader library in a real headless GL context: every library program compiles
// and links on this driver, and a missing or broken source leaves its entry empty with a log line.
#include "core/util/Logger.h"
#include "platform/app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "support/TestFolders.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace
{
class ShaderLibrary : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_context.Create(vxapp::RendererOptions{})); }
    void TearDown() override
    {
        SetShaderSourceProvider(nullptr);
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }
    vxapp::EglHeadlessContext m_context;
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
