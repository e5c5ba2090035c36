#include "graph/nodes/VSimpleShaderNodeBase.h"

#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "graph/pins/TexturePins.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/DrawingHelpers.h"

#include <epoxy/gl.h>
#include <imgui.h>

void WindowMatrix(float width, float height, float m[16])
{
    for (int i = 0; i < 16; ++i) m[i] = 0.0f;
    // glOrtho(0, width, height, 0, -1, 1)
    m[0] = 2.0f / width;
    m[5] = -2.0f / height;
    m[10] = -1.0f;
    m[12] = -1.0f;
    m[13] = 1.0f;
    m[15] = 1.0f;
}

void DrawProgramRectangle(unsigned program, float targetWidth, float targetHeight, float x0, float y0, float x1,
                          float y1, float u0, float v0, float u1, float v1)
{
    if (program == 0 || targetWidth <= 0.0f || targetHeight <= 0.0f) return;
    const float vertices[] = {x0, y0, u0, v0, x0, y1, u0, v1, x1, y0, u1, v0, x1, y1, u1, v1};
    float matrix[16];
    WindowMatrix(targetWidth, targetHeight, matrix);
    GLint mvp = glGetUniformLocation(program, "ciModelViewProjection");
    if (mvp >= 0) glUniformMatrix4fv(mvp, 1, GL_FALSE, matrix);
    GLint position = glGetAttribLocation(program, "ciPosition");
    GLint coordinate = glGetAttribLocation(program, "ciTexCoord0");

    GLint previousVao = 0, previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    GLuint vao = 0, buffer = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
    if (position >= 0)
    {
        glEnableVertexAttribArray(static_cast<GLuint>(position));
        glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    }
    if (coordinate >= 0)
    {
        glEnableVertexAttribArray(static_cast<GLuint>(coordinate));
        glVertexAttribPointer(static_cast<GLuint>(coordinate), 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                              reinterpret_cast<const void*>(2 * sizeof(float)));
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    CountFrameBudgetDraw();
    glBindVertexArray(static_cast<GLuint>(previousVao));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
}

GlProgramRef BeginTextureDraw(const GlFbo& target, unsigned texture)
{
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    if (!program) return nullptr;
    target.Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetTargetViewport(target.GetWidth(), target.GetHeight());
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program->Uniform("tex0", 0);
    program->Uniform("uMultipliers", glm::vec4(1.0f));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", false);
    BindTexture2D(texture, 0);
    return program;
}

bool DrawTextureIntoTarget(const GlFbo& target, unsigned texture, const GlRect& area)
{
    ScopedGlDrawState saved;
    glmat::ScopedMatrices matrices;
    GlProgramRef program = BeginTextureDraw(target, texture);
    if (!program) return false;
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, static_cast<float>(target.GetWidth()), static_cast<float>(target.GetHeight())},
                     area);
    return true;
}

VSimpleShaderNodeBase::VSimpleShaderNodeBase(uint32_t id, const glm::vec2& position, int32_t typeId)
    : VLayerNode(id, typeId, position)
{
    inputPin = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, "Input"));
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Output"));
    nodeFlags = NodeFlag_BypassIcon | NodeFlag_PreviewIcon;
}

VSimpleShaderNodeBase::~VSimpleShaderNodeBase() { ReleaseRenderTarget(); }

void VSimpleShaderNodeBase::ReleaseRenderTarget()
{
    if (!renderTarget) return;
    renderTarget.reset();
    targetTexture.reset();
    if (outputPin) outputPin->SetValue(nullptr);
    UpdateVramUsage();
}

NodeTextureRef VSimpleShaderNodeBase::GetPreviewTexture() { return outputPin ? outputPin->texture : nullptr; }

void VSimpleShaderNodeBase::UpdateVramUsage() { vramMB = renderTarget ? FboMemoryMegabytes(renderTarget.get()) : 0.0f; }

void VSimpleShaderNodeBase::OnFrameEnd()
{
    if (!ranThisFrame) ReleaseRenderTarget();
}

void VSimpleShaderNodeBase::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!inputPin || !outputPin) return;
    NodeTextureRef texture = inputPin->ReadTexture();
    int32_t counter = inputPin->changeCounter;
    // A texture without pixels can neither be drawn nor sized for: nothing is rendered and
    // the node says why.
    bool zeroSized = texture && (texture->GetWidth() < 1 || texture->GetHeight() < 1);
    if (zeroSized) SetStatusBits(NodeStatus_InvalidInputOutput);
    else if (statusBits & NodeStatus_InvalidInputOutput) ClearStatusBits(NodeStatus_InvalidInputOutput);
    if (!texture || zeroSized)
    {
        if (outputPin->texture) outputPin->texture.reset();
        // A bypassed node holds no framebuffer, also when its input went in the frame the
        // bypass came on (the output is empty already, so its counter stays).
        if (Passthrough.Value()) ReleaseRenderTarget();
        // The output is empty now: the next picture is drawn even when it is the one drawn
        // last (a wire taken off and put back on a still picture keeps its counter).
        renderPending = true;
        return;
    }
    if (Passthrough.Value())
    {
        ReleaseRenderTarget();
        outputPin->SetValueWithCounter(texture, counter);
        renderPending = true;
        return;
    }
    bool remade = false;
    if (!renderTarget || renderTarget->GetWidth() != texture->GetWidth() ||
        renderTarget->GetHeight() != texture->GetHeight())
    {
        GlFbo* before = renderTarget.get();
        EnsureFbo(texture->GetWidth(), texture->GetHeight(), renderTarget, 0);
        if (renderTarget.get() != before)
        {
            targetTexture = NodeTexture::OfFramebuffer(renderTarget);
            remade = true;
        }
        UpdateVramUsage();
    }
    bool changed;
    if (counter != lastCounter)
    {
        lastCounter = counter;
        changed = true;
    }
    else
        changed = renderPending;
    // Always asked, so that the node's parameter cache stays current.
    if (ParametersChanged()) changed = true;
    if (!changed && !remade) return;
    if (!renderTarget) return;
    if (RenderShader(*texture)) outputPin->SetValue(targetTexture);
    renderPending = false;
}

bool VSimpleShaderNodeBase::RenderShader(const NodeTexture& texture)
{
    if (!renderTarget) return false;
    ScopedGlDrawState saved;
    unsigned program = ApplyUniforms();
    if (program == 0) return false;
    const float w = static_cast<float>(renderTarget->GetWidth());
    const float h = static_cast<float>(renderTarget->GetHeight());
    renderTarget->Bind();
    glViewport(0, 0, renderTarget->GetWidth(), renderTarget->GetHeight());
    // Marked once the target is bound: a timestamp marked before lands in the target bound before.
    FrameBudgetPass pass(renderTarget->GetWidth(), renderTarget->GetHeight(), "%s node %u",
                         GetFrameBudget() && GetFrameBudget()->IsOn() ? GetTypeName().c_str() : "",
                         static_cast<unsigned>(VXId()));
    // The rectangle covers every pixel of the target, so it is drawn without blending: what
    // the program gives replaces the previous frame (premultiplied blending over a kept target
    // would let it show through every pixel with alpha below 1, and a new target starts
    // undefined). Over a target cleared to transparent this is the same picture, one full
    // pass cheaper.
    glDisable(GL_BLEND);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.GetId());
    // The target has the input's size: a program that reads each texel at its own pixel
    // centre gets the same value from nearest sampling as from linear filtering, at a fraction
    // of the cost on a software renderer. One that moves its samples between texels (a lens)
    // reads bilinear and held at the picture's edges, whichever node made it: a framebuffer's
    // own picture takes the nearest texel where the program shrinks it and repeats past its
    // edges. A sampler object leaves the shared texture's own filter and wrap alone.
    {
        ScopedSampler sampler(0, SamplesPixelCentres() ? GL_NEAREST : GL_LINEAR, GL_CLAMP_TO_EDGE);
        DrawProgramRectangle(program, w, h, 0.0f, 0.0f, w, h);
    }
    ++renderCount;
    return true;
}

void VSimpleShaderNodeBase::DrawNodeUi()
{
    if (!ranThisFrame || !preview || !outputPin || !outputPin->texture || !outputPin->IsConnected()) return;
    const NodeTexture& t = *outputPin->texture;
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)t.GetId(), t.GetWidth(),
                               t.GetHeight()};
    float width = contentWidth;
    bool flip = true;
    ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec2 position = ImGui::GetCursorScreenPos();
    DrawTextureThumbnail(thumbnail, GetTypeName(), &flip, &width, &position, &tint);
}
