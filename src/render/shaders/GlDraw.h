// The matrix stack that fills the "ci*" matrix uniforms of every draw, and the textured
// rectangle, the one piece of geometry the texture passes draw. Main (rendering) thread only.
#pragma once

#include "render/shaders/GlProgram.h"

#include <array>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

struct GlRect
{
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float Width() const { return x2 - x1; }
    float Height() const { return y2 - y1; }
};

// Process-wide model-view and projection stacks (the rendering thread's).
namespace glmat
{
// Pixel space of a width x height target, origin at the upper left, y down; model-view identity.
void SetMatricesWindow(int width, int height);
void PushModelView();
void PopModelView();
void PushProjection();
void PopProjection();
void SetModelView(const glm::mat4& m);
void SetProjection(const glm::mat4& m);
void MultModelView(const glm::mat4& m);
void Translate(glm::vec2 offset);
void Rotate(float radians);  // about the z axis
void Scale(glm::vec2 factor);
const glm::mat4& ModelView();
const glm::mat4& Projection();
glm::mat4 ModelViewProjection();
// Sets "ciModelViewProjection", "ciModelView", "ciModelMatrix", "ciProjectionMatrix" and
// "ciNormalMatrix" on the program where it has them.
void ApplyTo(const GlProgram& program);
// Saves both stacks' tops and restores them when it goes.
class ScopedMatrices
{
public:
    ScopedMatrices();
    ~ScopedMatrices();
    ScopedMatrices(const ScopedMatrices&) = delete;
    ScopedMatrices& operator=(const ScopedMatrices&) = delete;
};
}

// Binds the program, applies the matrices and draws rect (in the current model-view's space)
// with texture coordinates tex: tex.x1/tex.y2 at the rect's upper-left corner (x1, y1), so the
// default (0, 0, 1, 1) shows a texture upright in a y-down window space. The texture
// coordinates reach "ciTexCoord0" as (s, t, 0, 1).
void DrawTexturedRect(const GlProgram& program, const GlRect& rect, const GlRect& tex = {0, 0, 1, 1});
// Draws the convex quadrilateral of the four corners (in loop order, in the current
// model-view's space) with the four texture coordinates at them; `third` is each corner's
// third texture component, for programs that interpolate a value of their own across the quad.
void DrawTexturedQuad(const GlProgram& program, const std::array<glm::vec2, 4>& corners,
                      const std::array<glm::vec2, 4>& tex, const std::array<float, 4>& third = {});
// The same draw for a context other than the one the shared vertex array was made in (a
// second window's context shares buffers but not vertex arrays): a vertex array of the
// current context is made for the draw and dropped after it.
void DrawTexturedRectInOwnVertexArray(const GlProgram& program, const GlRect& rect, const GlRect& tex = {0, 0, 1, 1});

// The GL context current on this thread (EGL on the headless back end, GLX on the desktop
// one); null for none. GL names kept between draws remember it: a vertex array is known only to
// the context that made it.
const void* CurrentGlContext();

// Viewport and matrices for drawing into a whole target of that size (y down, upper left).
void SetTargetViewport(int width, int height);
// Drops the shared vertex array and buffer (before the context goes), then runs the added
// release steps.
void ReleaseDrawResources();
// A release step of a library above this one that keeps GL names of its own between draws
// (the stage's mesh buffers): it runs in every ReleaseDrawResources, in the context that is
// about to go. Adding the same step twice keeps one.
void AddDrawResourceReleaseStep(void (*step)());
