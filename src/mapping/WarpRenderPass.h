// The frame the warp objects draw their picture in: one render target bound, cleared and set up
// for y-down drawing with premultiplied blending, everything put back when the pass ends; and
// the anti-aliasing step that follows it.
#pragma once

#include "core/util/GlFbo.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ScopedGlDrawState.h"

#include <memory>

class SMAA;

// How a warp object's frame ended: drawn into its output framebuffer; not drawn because nothing
// it reads changed since it last drew (the framebuffer still holds that picture); or not drawn
// because the warp leaves the picture as it is, so the caller hands its input on.
enum class WarpFrame
{
    Drawn,
    Unchanged,
    HandedOn,
};

class WarpRenderPass
{
public:
    // Binds the target; clears colour and depth to (0, 0, 0, 0) when transparent, else to
    // opaque black (unless `clear` is false: the caller writes every pixel); window matrices
    // and viewport of the target's size (origin upper left); blending one / one minus source
    // alpha.
    WarpRenderPass(const GlFbo& target, bool transparent, bool clear = true);
    // The draw state (bindings, viewport, program, blending) and matrices as they were before.
    ~WarpRenderPass() = default;
    WarpRenderPass(const WarpRenderPass&) = delete;
    WarpRenderPass& operator=(const WarpRenderPass&) = delete;

private:
    ScopedGlDrawState mSaved;  // first member: taken before the target is bound, put back last
    glmat::ScopedMatrices mMatrices;
};

// With anti-aliasing on and an intermediate target: the pass (made on first use) runs from the
// intermediate target into the output. Otherwise both the intermediate target and the pass go,
// so that a switched-off option gives its memory back.
void FinishWarpAntiAliasing(bool on, std::shared_ptr<SMAA>& pass, GlFboRef& intermediate, const GlFbo& output);
