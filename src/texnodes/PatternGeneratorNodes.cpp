#include "texnodes/PatternGeneratorNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/ColorHelpers.h"
#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/pins/TexturePins.h"
#include "texnodes/TexturePinHelpers.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/DrawingHelpers.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>

void DrawNodeThumbnail(VLayerNode& node, const NodeTexture& texture, float opacity)
{
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)texture.GetId(), texture.GetWidth(), texture.GetHeight()};
    float width = node.contentWidth;
    bool flip = true;
    ImVec4 tint(1.0f, 1.0f, 1.0f, opacity);
    ImVec2 position = ImGui::GetCursorScreenPos();
    DrawTextureThumbnail(thumbnail, node.GetTypeName(), &flip, &width, &position, &tint);
}

namespace
{
// A resolution that cannot hold a picture is shown on the node instead of being drawn.
bool ResolutionUsable(VLayerNode& node, glm::ivec2 size)
{
    if (size.x < 1 || size.y < 1)
    {
        node.SetStatusBits(NodeStatus_InvalidInputOutput);
        return false;
    }
    if (node.statusBits & NodeStatus_InvalidInputOutput) node.ClearStatusBits(NodeStatus_InvalidInputOutput);
    return true;
}
}

// ---- checkerboard --------------------------------------------------------------------------

VXCheckerBoardNode::VXCheckerBoardNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kCheckerboardNodeType, position)
{
    resolutionPin = AddResolutionParameter(*this, "Resolution", {1920, 1080});
    columnsPin = AddIntegerParameter(*this, "Columns", 16);
    rowsPin = AddIntegerParameter(*this, "Rows", 9);
    color1Pin = AddColorParameter(*this, "Color 1", {0.0f, 0.0f, 0.0f, 1.0f});
    color2Pin = AddColorParameter(*this, "Color 2", {1.0f, 1.0f, 1.0f, 1.0f});
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Output"));
    nodeFlags = NodeFlag_BypassIcon | NodeFlag_PreviewIcon;
}

VXCheckerBoardNode::~VXCheckerBoardNode() { Release(); }

void VXCheckerBoardNode::Release()
{
    if (!framebuffer) return;
    framebuffer.reset();
    framebufferTexture.reset();
    UpdateVramUsage();
}

void VXCheckerBoardNode::UpdateVramUsage() { vramMB = framebuffer ? FboMemoryMegabytes(framebuffer.get()) : 0.0f; }

void VXCheckerBoardNode::RefreshStatus()
{
    if (Passthrough.Value()) Release();
}

NodeTextureRef VXCheckerBoardNode::GetPreviewTexture() const { return framebufferTexture; }

void VXCheckerBoardNode::DrawNodeUi()
{
    if (ranThisFrame && preview && framebufferTexture) DrawNodeThumbnail(*this, *framebufferTexture);
}

void VXCheckerBoardNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (Passthrough.Value())
    {
        outputPin->SetValue(nullptr);
        lastResolution = {-1, -1};  // the first update after the bypass renders
        return;
    }
    const glm::ivec2 size = resolutionPin->GetValue();
    if (!ResolutionUsable(*this, size)) return;
    bool render = false;
    // A size the GPU refused is not asked for again until it changes: each try would draw again,
    // frame after frame, into the stand-in EnsureFbo keeps for it.
    if (!FboServesSize(framebuffer, size.x, size.y))
    {
        GlFbo* before = framebuffer.get();
        EnsureFbo(size.x, size.y, framebuffer, 0);
        if (framebuffer.get() != before) framebufferTexture = NodeTexture::OfFramebuffer(framebuffer);
        UpdateVramUsage();
        render = true;
    }
    render |= CacheChanged(lastResolution, size);
    const int32_t columns = columnsPin->GetValue(), rows = rowsPin->GetValue();
    if (columns != lastColumns || rows != lastRows)
    {
        lastColumns = columns;
        lastRows = rows;
        render = true;
    }
    // A component that is no number (0 / 0 upstream) is the default's: it never equals the
    // colour last drawn, and the program would turn its cells to no colour.
    render |= CacheChanged(lastColor1, FiniteColor(color1Pin->GetValue(), color1Pin->defaultValue.Value()));
    render |= CacheChanged(lastColor2, FiniteColor(color2Pin->GetValue(), color2Pin->defaultValue.Value()));
    if (render && Render()) outputPin->SetValue(framebufferTexture);
}

bool VXCheckerBoardNode::Render()
{
    if (!framebuffer) return false;
    GlProgramRef program = UseBuiltinShader(Shader_Checkerboard);
    if (!program) return false;
    ScopedGlDrawState saved;
    const int w = framebuffer->GetWidth(), h = framebuffer->GetHeight();
    framebuffer->Bind();
    glViewport(0, 0, w, h);
    // Marked once the target is bound: a timestamp marked before lands in the target bound before.
    FrameBudgetPass pass(w, h, "Checkerboard node %u", static_cast<unsigned>(VXId()));
    // Every pixel is covered: drawn without blending instead of over a cleared target.
    glDisable(GL_BLEND);
    program->Bind();
    program->Uniform("texRes", glm::vec2(static_cast<float>(w), static_cast<float>(h)));
    // Zero or negative counts draw one cell on that axis; the stored values stay as given.
    program->Uniform("rowsCols", glm::vec2(static_cast<float>(std::max(lastColumns, 1)),
                                           static_cast<float>(std::max(lastRows, 1))));
    program->Uniform("col0", lastColor1);
    program->Uniform("col1", lastColor2);
    DrawProgramRectangle(program->GetId(), static_cast<float>(w), static_cast<float>(h), 0.0f, 0.0f,
                         static_cast<float>(w), static_cast<float>(h));
    if (lastColor1.a == 1.0f && lastColor2.a == 1.0f) framebuffer->MarkOpaque();
    ++renderCount;
    return true;
}

// ---- colour to texture ---------------------------------------------------------------------

VColorToTextureNode::VColorToTextureNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kColorToTextureNodeType, position)
{
    resolutionPin = AddResolutionParameter(*this, "Resolution", {1920, 1080});
    colorPin = AddColorParameter(*this, "Color", PinColor(RandomColor(), 1.0f));
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, "Texture"));
    nodeFlags = NodeFlag_PreviewIcon;
}

VColorToTextureNode::~VColorToTextureNode() { Release(); }

void VColorToTextureNode::Release()
{
    if (!framebuffer) return;
    framebuffer.reset();
    framebufferTexture.reset();
    outputPin->SetValue(nullptr);
    UpdateVramUsage();
}

void VColorToTextureNode::UpdateVramUsage() { vramMB = framebuffer ? FboMemoryMegabytes(framebuffer.get()) : 0.0f; }

void VColorToTextureNode::OnFrameEnd()
{
    if (!ranThisFrame) Release();
}

void VColorToTextureNode::DrawNodeUi()
{
    if (ranThisFrame && preview && outputPin->texture && outputPin->IsConnected())
        DrawNodeThumbnail(*this, *outputPin->texture);
}

void VColorToTextureNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;  // bypass does not apply: there is nothing to pass through
    const glm::ivec2 size = resolutionPin->GetValue();
    if (!ResolutionUsable(*this, size)) return;
    bool render = false;
    // A refused size is asked for once (see the checkerboard); the colour is then drawn into the
    // framebuffer the refusal left.
    if (!FboServesSize(framebuffer, size.x, size.y))
    {
        GlFbo* before = framebuffer.get();
        EnsureFbo(size.x, size.y, framebuffer, 0);
        UpdateVramUsage();
        if (!framebuffer) return;  // nothing to draw into: try again next frame
        if (framebuffer.get() != before)
        {
            framebufferTexture = NodeTexture::OfFramebuffer(framebuffer);
            render = true;
        }
    }
    colorRead = FiniteColor(colorPin->GetValue(), colorPin->defaultValue.Value());  // as the checkerboard's
    render |= CacheChanged(colorDrawn, colorRead);
    if (!render) return;
    ScopedGlDrawState saved;
    framebuffer->Bind();
    glViewport(0, 0, framebuffer->GetWidth(), framebuffer->GetHeight());
    // Marked once the target is bound: a timestamp marked before lands in the target bound before.
    FrameBudgetPass pass(framebuffer->GetWidth(), framebuffer->GetHeight(), "Color to texture node %u",
                         static_cast<unsigned>(VXId()));
    glClearColor(colorDrawn.r, colorDrawn.g, colorDrawn.b, colorDrawn.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ++renderCount;
    outputPin->SetValue(framebufferTexture);
}

// ---- makers --------------------------------------------------------------------------------

VLayerNode* MakeCheckerboardNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VXCheckerBoardNode>(requestedId, position);
}

VLayerNode* MakeColorToTextureNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VColorToTextureNode>(requestedId, position);
}
