#include "mapping/WarpRenderPass.h"

#include "render/shaders/Smaa.h"

#include <epoxy/gl.h>

WarpRenderPass::WarpRenderPass(const GlFbo& target, bool transparent)
{
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mFramebuffer);
    glGetIntegerv(GL_VIEWPORT, mViewport);
    mBlend = glIsEnabled(GL_BLEND) == GL_TRUE;
    glGetIntegerv(GL_BLEND_SRC_RGB, &mBlendFactors[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &mBlendFactors[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &mBlendFactors[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &mBlendFactors[3]);

    target.Bind();
    if (transparent)
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    else
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glmat::SetMatricesWindow(target.GetWidth(), target.GetHeight());
    SetTargetViewport(target.GetWidth(), target.GetHeight());
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

WarpRenderPass::~WarpRenderPass()
{
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(mFramebuffer));
    glViewport(mViewport[0], mViewport[1], mViewport[2], mViewport[3]);
    if (mBlend)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glBlendFuncSeparate(static_cast<GLenum>(mBlendFactors[0]), static_cast<GLenum>(mBlendFactors[1]),
                        static_cast<GLenum>(mBlendFactors[2]), static_cast<GLenum>(mBlendFactors[3]));
}

void FinishWarpAntiAliasing(bool on, std::shared_ptr<SMAA>& pass, GlFboRef& intermediate, const GlFbo& output)
{
    if (on && intermediate)
    {
        if (!pass) pass = std::make_shared<SMAA>();
        pass->Apply(output, *intermediate);
        return;
    }
    intermediate.reset();
    pass.reset();
}
