// The GL draw-state scope (every binding and blend setting it saves comes back, names the scope
// deleted come back as nothing) and the shared rectangle's vertex array across contexts: a
// context made after another one went still draws.
#include "render/RenderTestKit.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/ScopedGlDrawState.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace
{
GLint Get(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

GLint BoundTexture(GLenum unit)
{
    const GLint active = Get(GL_ACTIVE_TEXTURE);
    glActiveTexture(unit);
    const GLint t = Get(GL_TEXTURE_BINDING_2D);
    glActiveTexture(static_cast<GLenum>(active));
    return t;
}

class GlDrawStateTest : public vxtest::GlTest
{
};
}  // namespace

TEST_F(GlDrawStateTest, TheScopePutsBackBindingsViewportProgramTextureAndBlending)
{
    GlFboRef outer = vxtest::MakeTarget(8, 8), read = vxtest::MakeTarget(8, 8), inner = vxtest::MakeTarget(4, 4);
    GlProgramRef program = UseBuiltinShader(Shader_SolidColor);
    ASSERT_TRUE(program);
    GlTextureRef texture = vxtest::SolidTexture(2, 2, {1, 2, 3, 4});
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outer->GetId());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read->GetId());
    glViewport(1, 2, 5, 6);
    glUseProgram(program->GetId());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->GetId());
    glActiveTexture(GL_TEXTURE3);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    {
        ScopedGlDrawState saved;
        EXPECT_EQ(Get(GL_ACTIVE_TEXTURE), GL_TEXTURE0);  // unit 0 while the scope lasts
        inner->Bind();  // both bindings
        glViewport(0, 0, 4, 4);
        glUseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
    }
    EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(outer->GetId()));
    EXPECT_EQ(Get(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(read->GetId()));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[1], 2);
    EXPECT_EQ(viewport[2], 5);
    EXPECT_EQ(viewport[3], 6);
    EXPECT_EQ(Get(GL_CURRENT_PROGRAM), static_cast<GLint>(program->GetId()));
    EXPECT_EQ(Get(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_EQ(BoundTexture(GL_TEXTURE0), static_cast<GLint>(texture->GetId()));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Get(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Get(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(Get(GL_BLEND_SRC_ALPHA), GL_ONE);
    EXPECT_EQ(Get(GL_BLEND_DST_ALPHA), GL_ZERO);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glUseProgram(0);
}

TEST_F(GlDrawStateTest, NamesDeletedInsideTheScopeComeBackAsNone)
{
    GLuint fbo = 0, texture = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    {
        ScopedGlDrawState saved;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(1, &texture);
    }
    EXPECT_EQ(Get(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(Get(GL_READ_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(BoundTexture(GL_TEXTURE0), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));  // nothing unknown was bound
}

TEST_F(GlDrawStateTest, TheRectangleDrawsInAContextMadeAfterTheOneThatFirstDrewItWent)
{
    // A run of tests (or of windows) makes one context after another; the rectangle's vertex
    // array of a gone context must not be bound in the next one. The resources are kept
    // between the two contexts on purpose, as a caller that does not release them would.
    auto drawRed = [](int size) {
        GlFboRef target = vxtest::MakeTarget(size, size);
        vxtest::BeginTarget(*target);
        GlProgramRef solid = UseBuiltinShader(Shader_SolidColor);
        solid->Uniform("color", glm::vec4(1, 0, 0, 1));
        vxtest::DrawFull(*target, *solid);
        return vxtest::ReadFbo8(*target).AtTop(size / 2, size / 2);
    };
    EXPECT_EQ(drawRed(8), (std::array<int, 4>{255, 0, 0, 255}));
    ReleaseBuiltinShaders();  // programs are not what this case is about
    m_context.Destroy();
    ASSERT_TRUE(m_context.Create(vxapp::RendererOptions{}));
    EXPECT_EQ(drawRed(6), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// What the process-wide caches make in a GL context goes with that context: a context made
// afterwards gets programs, vertex arrays and textures of its own, never the names of a gone
// one (which it does not know, or knows as other objects of its own).
namespace
{
// A program of the library drawn over a small target must colour it: a name the context does
// not know draws nothing.
bool DrawsInThisContext(const GlProgramRef& program)
{
    if (!program || !glIsProgram(program->GetId())) return false;
    GlFboRef target = vxtest::MakeTarget(8, 8);
    vxtest::BeginTarget(*target, glm::vec4(0.0f));
    program->Bind();
    program->Uniform("color", glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    vxtest::DrawFull(*target, *program);
    return vxtest::ReadFbo8(*target).At(4, 4)[0] == 255;
}
}  // namespace

TEST(GlContextRelease, TheLibrarysProgramsAndDrawBuffersGoWithTheirContext)
{
    {
        vxapp::EglHeadlessContext first;
        ASSERT_TRUE(first.Create(vxapp::RendererOptions{}));
        ASSERT_TRUE(DrawsInThisContext(UseBuiltinShader(Shader_SolidColor)));
        CreateDefaultTextures();
        ASSERT_TRUE(DefaultTextures().WhiteTexture);
        // The context goes with nothing released by hand.
    }
    vxapp::EglHeadlessContext second;
    ASSERT_TRUE(second.Create(vxapp::RendererOptions{}));
    EXPECT_FALSE(DefaultTextures().WhiteTexture) << "the gone context's textures are still held";
    EXPECT_TRUE(DrawsInThisContext(UseBuiltinShader(Shader_SolidColor)))
        << "the library hands out a program of the gone context";
    ReleaseBuiltinShaders();
    ReleaseDrawResources();
    ReleaseDefaultTextures();
}
