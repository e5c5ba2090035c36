// SMAA 1x, the three-pass morphological anti-aliasing of a rendered picture: luma edges, then
// blending weights from the patterns of the edge lines and of the diagonal staircases (through
// the area and search tables made at build time), then each pixel mixed with the neighbours
// the weights name. The mesh and
// perspective warps run it on their warped output and the projector on its picture of the
// stage, each holding its own object through a shared pointer. Main (rendering) thread only.
#pragma once

#include "core/util/GlFbo.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/GlTexture.h"

#include <memory>

class SMAA
{
public:
    // Setup: builds programs 52 to 54 when they are not built yet, makes the two lookup
    // textures and logs "Ready!" under "SMAA".
    SMAA();
    SMAA(const SMAA&) = delete;
    SMAA& operator=(const SMAA&) = delete;

    // Anti-aliases the colour texture of source into target. The edge and blend-weight
    // framebuffers follow the source's size; the last pass covers all of target, so a target
    // of another size gets the source scaled to it. While a program or framebuffer is missing
    // the source is copied across unfiltered (logged once).
    void Apply(const GlFbo& target, const GlFbo& source);
    // The first two passes, called by Apply.
    void EdgePass(const GlFbo& source);
    void BlendWeightPass();

    const GlFboRef& EdgeFramebuffer() const { return m_edgeFbo; }
    const GlFboRef& BlendWeightFramebuffer() const { return m_blendFbo; }
    // Whether the weights pass runs on the edge pixels alone (the edge stencil is shared).
    bool WeighsEdgePixelsOnly() const { return m_blendStencil; }
    const GlTextureRef& AreaTexture() const { return m_areaTex; }
    const GlTextureRef& SearchTexture() const { return m_searchTex; }

private:
    // Remakes both framebuffers when they are missing or of another size than width x height.
    void EnsureFramebuffers(int width, int height);
    void CopyUnfiltered(const GlFbo& target, const GlFbo& source);

    GlProgramRef m_edges;
    GlProgramRef m_weights;
    GlProgramRef m_blend;
    GlTextureRef m_areaTex;
    GlTextureRef m_searchTex;
    GlFboRef m_edgeFbo;   // with a stencil buffer marking the edge pixels
    GlFboRef m_blendFbo;  // RGBA, the edge framebuffer's stencil attached (m_blendStencil)
    bool m_blendStencil = false;
    bool m_copyLogged = false;
};

using SmaaRef = std::shared_ptr<SMAA>;
