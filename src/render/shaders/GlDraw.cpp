#include "render/shaders/GlDraw.h"

#include "core/util/FrameBudget.h"
#include "platform/GlContextRelease.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <vector>

namespace
{
struct MatrixStacks
{
    std::vector<glm::mat4> modelView{glm::mat4(1.0f)};
    std::vector<glm::mat4> projection{glm::mat4(1.0f)};
};

MatrixStacks& Stacks()
{
    static MatrixStacks stacks;
    return stacks;
}

// One vertex array with one buffer of four vertices (position xyzw, texcoord stuvw), rewritten
// per draw; the rectangle is small enough that a buffer update costs less than a lookup.
struct QuadBuffers
{
    GLuint vao = 0, vbo = 0;
    const void* context = nullptr;  // the context the names belong to
};

QuadBuffers gQuad;

// A vertex array over one buffer of four such vertices; null data leaves the buffer to be
// filled per draw.
void CreateQuadBuffers(QuadBuffers& quad, const float* vertices, GLenum usage)
{
    glGenVertexArrays(1, &quad.vao);
    glGenBuffers(1, &quad.vbo);
    glBindVertexArray(quad.vao);
    glBindBuffer(GL_ARRAY_BUFFER, quad.vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(float) * 32, vertices, usage);
    glEnableVertexAttribArray(GlAttrib_Position);
    glVertexAttribPointer(GlAttrib_Position, 4, GL_FLOAT, GL_FALSE, sizeof(float) * 8, nullptr);
    glEnableVertexAttribArray(GlAttrib_TexCoord0);
    glVertexAttribPointer(GlAttrib_TexCoord0, 4, GL_FLOAT, GL_FALSE, sizeof(float) * 8,
                          reinterpret_cast<const void*>(sizeof(float) * 4));
}

QuadBuffers& Quad()
{
    QuadBuffers& quad = gQuad;
    // Names made in a context that is not this one stay with that context (or went with it):
    // they are forgotten, never bound here. A context made at the address of a gone one is
    // caught by its not knowing the vertex array.
    const void* context = CurrentGlContext();
    if (quad.vao && (quad.context != context || !glIsVertexArray(quad.vao))) quad = QuadBuffers{};
    if (!quad.vao)
    {
        CreateQuadBuffers(quad, nullptr, GL_DYNAMIC_DRAW);
        quad.context = context;
        vxplatform::AddGlContextReleaseStep(&ReleaseDrawResources);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    return quad;
}

// Triangle strip: upper-left, lower-left, upper-right, lower-right.
std::array<float, 32> QuadVertices(const GlRect& rect, const GlRect& tex)
{
    return {
        rect.x1, rect.y1, 0, 1, tex.x1, tex.y2, 0, 1,  //
        rect.x1, rect.y2, 0, 1, tex.x1, tex.y1, 0, 1,  //
        rect.x2, rect.y1, 0, 1, tex.x2, tex.y2, 0, 1,  //
        rect.x2, rect.y2, 0, 1, tex.x2, tex.y1, 0, 1,  //
    };
}
}  // namespace

namespace glmat
{
void SetMatricesWindow(int width, int height)
{
    MatrixStacks& s = Stacks();
    s.modelView.back() = glm::mat4(1.0f);
    s.projection.back() = glm::ortho(0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, -1.0f, 1.0f);
}
void PushModelView() { Stacks().modelView.push_back(Stacks().modelView.back()); }
void PopModelView()
{
    if (Stacks().modelView.size() > 1) Stacks().modelView.pop_back();
}
void PushProjection() { Stacks().projection.push_back(Stacks().projection.back()); }
void PopProjection()
{
    if (Stacks().projection.size() > 1) Stacks().projection.pop_back();
}
void SetModelView(const glm::mat4& m) { Stacks().modelView.back() = m; }
void SetProjection(const glm::mat4& m) { Stacks().projection.back() = m; }
void MultModelView(const glm::mat4& m) { Stacks().modelView.back() = Stacks().modelView.back() * m; }
void Translate(glm::vec2 offset) { MultModelView(glm::translate(glm::mat4(1.0f), glm::vec3(offset, 0.0f))); }
void Rotate(float radians) { MultModelView(glm::rotate(glm::mat4(1.0f), radians, glm::vec3(0, 0, 1))); }
void Scale(glm::vec2 factor) { MultModelView(glm::scale(glm::mat4(1.0f), glm::vec3(factor, 1.0f))); }
const glm::mat4& ModelView() { return Stacks().modelView.back(); }
const glm::mat4& Projection() { return Stacks().projection.back(); }
glm::mat4 ModelViewProjection() { return Projection() * ModelView(); }

void ApplyTo(const GlProgram& program)
{
    program.Uniform("ciModelViewProjection", ModelViewProjection());
    if (program.HasUniform("ciModelView")) program.Uniform("ciModelView", ModelView());
    if (program.HasUniform("ciModelMatrix")) program.Uniform("ciModelMatrix", ModelView());
    if (program.HasUniform("ciProjectionMatrix")) program.Uniform("ciProjectionMatrix", Projection());
    if (program.HasUniform("ciNormalMatrix"))
        program.Uniform("ciNormalMatrix", glm::inverseTranspose(glm::mat3(ModelView())));
}

ScopedMatrices::ScopedMatrices()
{
    PushModelView();
    PushProjection();
}
ScopedMatrices::~ScopedMatrices()
{
    PopModelView();
    PopProjection();
}
}  // namespace glmat

namespace
{
// The four vertices (position, texture coordinate) as a strip through the shared quad buffers.
void DrawStrip(const GlProgram& program, const std::array<float, 32>& v)
{
    program.Bind();
    glmat::ApplyTo(program);
    QuadBuffers& quad = Quad();
    glBindVertexArray(quad.vao);
    glBindBuffer(GL_ARRAY_BUFFER, quad.vbo);
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(v), v.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    CountFrameBudgetDraw();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
}
}  // namespace

void DrawTexturedRect(const GlProgram& program, const GlRect& rect, const GlRect& tex)
{
    DrawStrip(program, QuadVertices(rect, tex));
}

void DrawTexturedQuad(const GlProgram& program, const std::array<glm::vec2, 4>& corners,
                      const std::array<glm::vec2, 4>& tex, const std::array<float, 4>& third)
{
    // As a strip: corners 0, 1, 3, 2 make the two triangles of a convex quadrilateral.
    std::array<float, 32> v{};
    const int order[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i)
    {
        const glm::vec2 p = corners[static_cast<size_t>(order[i])], t = tex[static_cast<size_t>(order[i])];
        const float vertex[8] = {p.x, p.y, 0, 1, t.x, t.y, third[static_cast<size_t>(order[i])], 1};
        std::copy(vertex, vertex + 8, v.begin() + 8 * i);
    }
    DrawStrip(program, v);
}

void DrawTexturedRectInOwnVertexArray(const GlProgram& program, const GlRect& rect, const GlRect& tex)
{
    program.Bind();
    glmat::ApplyTo(program);
    const std::array<float, 32> v = QuadVertices(rect, tex);
    QuadBuffers own;
    CreateQuadBuffers(own, v.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    CountFrameBudgetDraw();
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteVertexArrays(1, &own.vao);
    glDeleteBuffers(1, &own.vbo);
}

const void* CurrentGlContext()
{
    if (const EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT) return egl;
    return glXGetCurrentContext();
}

void SetTargetViewport(int width, int height)
{
    glViewport(0, 0, width, height);
    glmat::SetMatricesWindow(width, height);
}

namespace
{
std::vector<void (*)()>& ReleaseSteps()
{
    static std::vector<void (*)()> steps;
    return steps;
}
}  // namespace

void ReleaseDrawResources()
{
    QuadBuffers& quad = gQuad;
    // Names belong to the context that made them; a later context makes its own.
    if (quad.context == CurrentGlContext())
    {
        if (quad.vao) glDeleteVertexArrays(1, &quad.vao);
        if (quad.vbo) glDeleteBuffers(1, &quad.vbo);
    }
    quad = QuadBuffers{};
    for (void (*step)() : ReleaseSteps()) step();
}

void AddDrawResourceReleaseStep(void (*step)())
{
    std::vector<void (*)()>& steps = ReleaseSteps();
    if (step && std::find(steps.begin(), steps.end(), step) == steps.end()) steps.push_back(step);
}
