#include "render/shaders/Smaa.h"

#include "core/util/LogMessage.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "render/shaders/SmaaTables.h"

#include <epoxy/gl.h>
#include <glm/vec4.hpp>

namespace
{
GlProgramRef BuiltProgram(int id)
{
    GlProgramRef& entry = BuiltinShaderPrograms()[static_cast<size_t>(id)];
    if (!entry) EnsureShader(id);
    return entry;
}

GlTextureRef LookupTexture(int width, int height, const unsigned char* data, bool twoChannels)
{
    GlTexture::Format format;
    format.internalFormat = twoChannels ? GL_RG8 : GL_R8;
    format.dataFormat = twoChannels ? GL_RG : GL_RED;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GlTextureRef texture = GlTexture::Create2D(width, height, data, format);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (!texture) return nullptr;
    const GLint swizzle[4] = {GL_RED, twoChannels ? GL_GREEN : GL_RED, twoChannels ? GL_ZERO : GL_RED, GL_ONE};
    glBindTexture(GL_TEXTURE_2D, texture->GetId());
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// The passes read the intermediate pictures between texels (the searches fetch two pixels at
// once), so their colour textures filter linearly and stop at the edges.
void LinearClampedColour(const GlFbo& fbo)
{
    glBindTexture(GL_TEXTURE_2D, fbo.GetColourTexture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

glm::vec4 Metrics(int width, int height)
{
    return {1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height), static_cast<float>(width),
            static_cast<float>(height)};
}

// One rectangle over a target of width x height, (0, 1) at its upper-left corner.
void DrawFull(const GlProgram& program, int width, int height)
{
    DrawTexturedRect(program, GlRect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
}

// The caller's framebuffer bindings and viewport come back when the pass is done: the read
// and the draw binding each as it was, since a caller may hold them apart (a blit around it).
class ScopedTargetState
{
public:
    ScopedTargetState()
    {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_readFramebuffer);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_drawFramebuffer);
        glGetIntegerv(GL_VIEWPORT, m_viewport);
        m_blend = glIsEnabled(GL_BLEND);
    }
    ~ScopedTargetState()
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(m_readFramebuffer));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_drawFramebuffer));
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        if (m_blend) glEnable(GL_BLEND);
        glActiveTexture(GL_TEXTURE0);
    }
    ScopedTargetState(const ScopedTargetState&) = delete;
    ScopedTargetState& operator=(const ScopedTargetState&) = delete;

private:
    GLint m_readFramebuffer = 0;
    GLint m_drawFramebuffer = 0;
    GLint m_viewport[4] = {0, 0, 0, 0};
    GLboolean m_blend = GL_FALSE;
    glmat::ScopedMatrices m_matrices;
};
}  // namespace

SMAA::SMAA()
{
    m_edges = BuiltProgram(Shader_SmaaEdges);
    m_weights = BuiltProgram(Shader_SmaaWeights);
    m_blend = BuiltProgram(Shader_SmaaNeighbourhoodBlend);
    m_areaTex = LookupTexture(kSmaaAreaWidth, kSmaaAreaHeight, kSmaaAreaTable, true);
    m_searchTex = LookupTexture(kSmaaSearchWidth, kSmaaSearchHeight, kSmaaSearchTable, false);
    LogMessage("SMAA", LogLevel_Info, "Ready!");
}

void SMAA::EnsureFramebuffers(int width, int height)
{
    bool remade = false;
    if (!m_edgeFbo || m_edgeFbo->GetWidth() != width || m_edgeFbo->GetHeight() != height)
    {
        GlFbo::Format format;
        format.depthRenderbuffer = true;
        format.stencilRenderbuffer = true;
        m_edgeFbo = GlFbo::Create(width, height, format);
        if (m_edgeFbo) LinearClampedColour(*m_edgeFbo);
        remade = true;
    }
    if (remade || !m_blendFbo || m_blendFbo->GetWidth() != width || m_blendFbo->GetHeight() != height)
    {
        m_blendFbo = GlFbo::Create(width, height, GlFbo::Format{});
        if (m_blendFbo) LinearClampedColour(*m_blendFbo);
        // The weights pass tests against the stencil the edge pass wrote, so that its long
        // searches run on the edge pixels alone; the rest keep the cleared weights of zero,
        // which is what the pass would write there. Without the shared stencil every pixel
        // runs the pass, with the same result.
        m_blendStencil = m_blendFbo && m_edgeFbo && m_blendFbo->ShareDepthStencilOf(*m_edgeFbo);
    }
}

void SMAA::EdgePass(const GlFbo& source)
{
    const int w = source.GetWidth(), h = source.GetHeight();
    m_edgeFbo->Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    SetTargetViewport(w, h);
    glDisable(GL_BLEND);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glStencilMask(0xFF);
    m_edges->Bind();
    BindTexture2D(source.GetColourTexture(), 0);
    m_edges->Uniform("uColorTex", 0);
    m_edges->Uniform("SMAA_RT_METRICS", Metrics(w, h));
    DrawFull(*m_edges, w, h);
    glDisable(GL_STENCIL_TEST);
}

void SMAA::BlendWeightPass()
{
    const int w = m_blendFbo->GetWidth(), h = m_blendFbo->GetHeight();
    m_blendFbo->Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Only the colour: the stencil is the edge pass's marks, shared with the edge framebuffer.
    glClear(GL_COLOR_BUFFER_BIT);
    SetTargetViewport(w, h);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 1, 0xFF);
    glStencilMask(0x00);
    m_weights->Bind();
    BindTexture2D(m_edgeFbo->GetColourTexture(), 0);
    m_areaTex->Bind(1);
    m_searchTex->Bind(2);
    m_weights->Uniform("uEdgesTex", 0);
    m_weights->Uniform("uAreaTex", 1);
    m_weights->Uniform("uSearchTex", 2);
    m_weights->Uniform("SMAA_RT_METRICS", Metrics(w, h));
    DrawFull(*m_weights, w, h);
    glStencilMask(0xFF);
    glDisable(GL_STENCIL_TEST);
}

// Without its programs or framebuffers the pass cannot run; the picture still reaches the
// target, unsmoothed, so that nothing goes dark on stage.
void SMAA::CopyUnfiltered(const GlFbo& target, const GlFbo& source)
{
    if (!m_copyLogged)
    {
        LogMessage("SMAA", LogLevel_Error, "Anti-aliasing is not available; the picture is passed on unfiltered");
        m_copyLogged = true;
    }
    GLint readBinding = 0, drawBinding = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source.GetId());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.GetId());
    target.MarkWritten();
    glBlitFramebuffer(0, 0, source.GetWidth(), source.GetHeight(), 0, 0, target.GetWidth(), target.GetHeight(),
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readBinding));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
}

void SMAA::Apply(const GlFbo& target, const GlFbo& source)
{
    if (!m_edges || !m_weights || !m_blend || !m_areaTex || !m_searchTex)
    {
        CopyUnfiltered(target, source);
        return;
    }
    const int w = source.GetWidth(), h = source.GetHeight();
    ScopedTargetState restore;
    EnsureFramebuffers(w, h);
    if (!m_edgeFbo || !m_blendFbo)
    {
        CopyUnfiltered(target, source);
        return;
    }
    EdgePass(source);
    BlendWeightPass();

    target.Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetTargetViewport(target.GetWidth(), target.GetHeight());
    glDisable(GL_BLEND);
    m_blend->Bind();
    BindTexture2D(source.GetColourTexture(), 0);
    BindTexture2D(m_blendFbo->GetColourTexture(), 1);
    m_blend->Uniform("uColorTex", 0);
    m_blend->Uniform("uBlendTex", 1);
    m_blend->Uniform("SMAA_RT_METRICS", Metrics(w, h));
    DrawFull(*m_blend, target.GetWidth(), target.GetHeight());
}
