/*
 * Sets up a framebuffer for a warp's draw, then resolves anti-aliasing into the output or frees
 * its resources.
 */
#include "mapping/WarpRenderPass.h"

#include "render/shaders/Smaa.h"

#include <epoxy/gl.h>

WarpRenderPass::WarpRenderPass(const GlFbo& target, bool transparent, bool clear)
{
    target.Bind();
    if (clear)
    {
        glClearColor(0.0f, 0.0f, 0.0f, transparent ? 0.0f : 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glmat::SetMatricesWindow(target.GetWidth(), target.GetHeight());
    SetTargetViewport(target.GetWidth(), target.GetHeight());
    glEnable(GL_BLEND);
    // Expects premultiplied colour; over the opaque clear, a source alpha of 0.5 leaves 0.5 + 1 ×
    // 0.5 = 1.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void FinishWarpAntiAliasing(bool on, std::shared_ptr<SMAA>& pass, GlFboRef& intermediate, const GlFbo& output)
{
    if (on && intermediate)
    {
        if (!pass) pass = std::make_shared<SMAA>();
        pass->Apply(output, *intermediate);
        return;
    }
    // Also reached when on without an intermediate: the perspective warp then drew straight into
    // the output.
    intermediate.reset();
    pass.reset();
}
