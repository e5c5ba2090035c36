#include "render/shaders/ScopedGlDrawState.h"

#include <epoxy/gl.h>

namespace
{
GLuint Framebuffer(int name) { return name != 0 && glIsFramebuffer(static_cast<GLuint>(name)) ? static_cast<GLuint>(name) : 0; }
GLuint Program(int name) { return name != 0 && glIsProgram(static_cast<GLuint>(name)) ? static_cast<GLuint>(name) : 0; }
GLuint Texture(int name) { return name != 0 && glIsTexture(static_cast<GLuint>(name)) ? static_cast<GLuint>(name) : 0; }
}  // namespace

ScopedGlDrawState::ScopedGlDrawState()
{
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, m_viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &m_program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &m_activeTexture);
    // Unit 0 stays active inside the scope: passes bind their first texture without choosing a
    // unit, and the caller's binding there is the one that comes back.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_texture);
    m_blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    glGetIntegerv(GL_BLEND_SRC_RGB, &m_blendSrcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &m_blendDstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &m_blendSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &m_blendDstAlpha);
}

ScopedGlDrawState::~ScopedGlDrawState()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, Framebuffer(m_drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffer(m_readFramebuffer));
    glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
    glUseProgram(Program(m_program));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, Texture(m_texture));
    glActiveTexture(static_cast<GLenum>(m_activeTexture));
    if (m_blend)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glBlendFuncSeparate(static_cast<GLenum>(m_blendSrcRgb), static_cast<GLenum>(m_blendDstRgb),
                        static_cast<GLenum>(m_blendSrcAlpha), static_cast<GLenum>(m_blendDstAlpha));
}
