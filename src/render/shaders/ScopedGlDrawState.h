// The draw state of the GL context, put back when a scope ends: passes that draw into targets
// of their own in the middle of someone else's frame (texture nodes, warps, content areas,
// canvas composites) leave the frame as they found it.
#pragma once

// Saves the draw and read framebuffer bindings, the viewport, the program, the active texture
// unit with the 2D texture bound on unit 0, and blending (switch and factors); puts them back
// when it ends. Unit 0 is the active unit while the scope lasts. A saved name the scope deleted comes back as 0, so that restoring never binds
// a name GL no longer knows.
class ScopedGlDrawState
{
public:
    ScopedGlDrawState();
    ~ScopedGlDrawState();
    ScopedGlDrawState(const ScopedGlDrawState&) = delete;
    ScopedGlDrawState& operator=(const ScopedGlDrawState&) = delete;

private:
    int m_drawFramebuffer = 0;
    int m_readFramebuffer = 0;
    int m_viewport[4] = {0, 0, 0, 0};
    int m_program = 0;
    int m_texture = 0;
    int m_activeTexture = 0;
    bool m_blend = false;
    int m_blendSrcRgb = 0, m_blendDstRgb = 0, m_blendSrcAlpha = 0, m_blendDstAlpha = 0;
};
