// GL state the video player sets around its drawings: the target it draws into, cleared with
// viewport and y-down matrices of its size, premultiplied-alpha blending, and the caller's
// target, viewport, blending and matrices put back afterwards.
#pragma once

#include "core/util/GlFbo.h"
#include "render/shaders/GlDraw.h"

#include <epoxy/gl.h>

namespace playergl
{
inline void PremultipliedBlending()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

inline void ClearTarget(const GlFbo& fbo, float r, float g, float b, float a)
{
    fbo.Bind();
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Binds the target, clears it to transparent black and sets viewport and matrices of its size.
inline void BeginTarget(const GlFbo& fbo)
{
    ClearTarget(fbo, 0, 0, 0, 0);
    SetTargetViewport(fbo.GetWidth(), fbo.GetHeight());
}

class ScopedDrawTarget
{
public:
    ScopedDrawTarget()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_fbo);
        glGetIntegerv(GL_VIEWPORT, m_viewport);
        glGetIntegerv(GL_BLEND_SRC_RGB, &m_src);
        glGetIntegerv(GL_BLEND_DST_RGB, &m_dst);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &m_srcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &m_dstAlpha);
        m_blend = glIsEnabled(GL_BLEND);
    }
    ~ScopedDrawTarget()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_fbo));
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        glBlendFuncSeparate(static_cast<GLenum>(m_src), static_cast<GLenum>(m_dst), static_cast<GLenum>(m_srcAlpha),
                            static_cast<GLenum>(m_dstAlpha));
        if (m_blend) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
    }
    ScopedDrawTarget(const ScopedDrawTarget&) = delete;
    ScopedDrawTarget& operator=(const ScopedDrawTarget&) = delete;

private:
    GLint m_fbo = 0;
    GLint m_viewport[4] = {0, 0, 0, 0};
    GLint m_src = GL_ONE, m_dst = GL_ZERO, m_srcAlpha = GL_ONE, m_dstAlpha = GL_ZERO;
    GLboolean m_blend = GL_FALSE;
    glmat::ScopedMatrices m_matrices;
};
}  // namespace playergl
