// The frame the warp objects draw their picture in: one render target bound, cleared and set up
// for y-down drawing with premultiplied blending, everything put back when the pass ends; and
// the anti-aliasing step that follows it.
#pragma once

#include "core/util/GlFbo.h"
#include "render/shaders/GlDraw.h"

#include <memory>

class SMAA;

class WarpRenderPass
{
public:
    // Binds the target; clears colour and depth to (0, 0, 0, 0) when transparent, else to
    // opaque black; window matrices and viewport of the target's size (origin upper left);
    // blending one / one minus source alpha.
    WarpRenderPass(const GlFbo& target, bool transparent);
    // Framebuffer binding, viewport, blending and matrices as they were before.
    ~WarpRenderPass();
    WarpRenderPass(const WarpRenderPass&) = delete;
    WarpRenderPass& operator=(const WarpRenderPass&) = delete;

private:
    int mFramebuffer = 0;
    int mViewport[4] = {0, 0, 0, 0};
    bool mBlend = false;
    int mBlendFactors[4] = {0, 0, 0, 0};  // source and destination of colour, then of alpha
    glmat::ScopedMatrices mMatrices;
};

// With anti-aliasing on and an intermediate target: the pass (made on first use) runs from the
// intermediate target into the output. Otherwise both the intermediate target and the pass go,
// so that a switched-off option gives its memory back.
void FinishWarpAntiAliasing(bool on, std::shared_ptr<SMAA>& pass, GlFboRef& intermediate, const GlFbo& output);
