/*
 * Renders six face textures into one framebuffer with the shader program its subclass names, and
 * hands the result out as a node texture. Update makes the framebuffer when the wanted size is not
 * served, then calls Render, which binds the faces and lets ApplyExtraUniforms add a subclass's
 * own values before the draw. renderTarget and targetTexture are made and dropped as a pair:
 * Release lets both go after a frame in which the node did not run, and the next Update makes them
 * again.
 */
#include "texnodes/CubeMapNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/util/FramebufferHelpers.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "texnodes/TexturePinHelpers.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/DrawingHelpers.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <cstdio>

VCubeFacesNode::VCubeFacesNode(uint32_t id, const glm::vec2& position, int32_t typeId, int programId,
                               const char* outputName)
    : VLayerNode(id, typeId, position), m_programId(programId)
{
    resolutionPin = AddResolutionParameter(*this, "Resolution", {4096, 2048});
    // Index i stands for pin, sampler and texture unit alike in Render: facePins[2] is "Bottom",
    // read through texSides[2] on unit 2.
    for (int i = 0; i < 6; ++i)
        facePins[static_cast<size_t>(i)] = static_cast<VTextureInput*>(AddInput(PinDataType_Texture, kFaceNames[i]));
    outputPin = static_cast<VTextureOutput*>(AddOutput(PinDataType_Texture, outputName));
    nodeFlags = NodeFlag_PreviewIcon;
}

VCubeFacesNode::~VCubeFacesNode() { Release(); }

void VCubeFacesNode::Release()
{
    // OnFrameEnd comes here after every idle frame; only the call that finds a framebuffer does
    // any work.
    if (!renderTarget) return;
    renderTarget.reset();
    targetTexture.reset();
    if (outputPin) outputPin->SetValue(nullptr);
    UpdateVramUsage();
}

void VCubeFacesNode::UpdateVramUsage() { vramMB = renderTarget ? FboMemoryMegabytes(renderTarget.get()) : 0.0f; }

void VCubeFacesNode::OnFrameEnd()
{
    if (!ranThisFrame) Release();
}

void VCubeFacesNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    const glm::ivec2 size = resolutionPin->GetValue();
    if (size.x < 1 || size.y < 1) return;  // the output keeps what it had
    // A size the GPU refused is not asked for again until it changes: each try would let the
    // framebuffer go, make it again and log the refusal, frame after frame.
    if (!FboServesSize(renderTarget, size.x, size.y))
    {
        storedSize = size;
        renderTarget.reset();
        targetTexture.reset();
        EnsureFbo(size.x, size.y, renderTarget, 0);
        if (renderTarget) targetTexture = NodeTexture::OfFramebuffer(renderTarget);
        UpdateVramUsage();
    }
    // Still empty when EnsureFbo could not make the framebuffer; the output is cleared so that it
    // does not go on showing a texture of the former size.
    if (!renderTarget)
    {
        outputPin->SetValue(nullptr);
        return;
    }
    Render();
    outputPin->SetValue(targetTexture);
}

void VCubeFacesNode::Render()
{
    GlProgramRef program = UseBuiltinShader(m_programId);
    // Leaves before anything is bound or cleared: the target keeps its content and renderCount
    // does not move.
    if (!program) return;
    ScopedGlDrawState saved;
    glmat::ScopedMatrices matrices;
    renderTarget->Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SetTargetViewport(renderTarget->GetWidth(), renderTarget->GetHeight());
    // Without blending the shader's result replaces the clear colour, alpha included, instead of
    // being mixed with it.
    glDisable(GL_BLEND);
    program->Bind();
    const GlTextureRef& black = DefaultTextures().BlackTexture;
    for (int i = 0; i < 6; ++i)
    {
        // The longest name, "texSides[5]", takes 12 bytes with its end mark.
        char name[16];
        std::snprintf(name, sizeof name, "texSides[%d]", i);
        program->Uniform(name, i);
        NodeTextureRef face = facePins[static_cast<size_t>(i)]->ReadTexture();
        // Every unit is bound, to texture 0 if even the black one is missing, so that no face
        // samples what an earlier draw left there.
        BindTexture2D(face ? face->GetId() : black ? black->GetId() : 0u, i);
    }
    // Must stay between binding the program and drawing, or a subclass's uniforms would miss this
    // draw.
    ApplyExtraUniforms(*program);
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, static_cast<float>(renderTarget->GetWidth()),
                                      static_cast<float>(renderTarget->GetHeight())});
    // Counting down makes unit 0 the last one touched.
    for (int i = 5; i >= 0; --i) BindTexture2D(0, i);
    ++renderCount;
}

void VCubeFacesNode::DrawNodeUi()
{
    if (!ranThisFrame || !preview || !outputPin || !outputPin->texture || !outputPin->IsConnected()) return;
    const NodeTexture& t = *outputPin->texture;
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)t.GetId(), t.GetWidth(), t.GetHeight()};
    float width = contentWidth;
    // OpenGL stores the bottom row first while ImGui draws from the top, hence the flip.
    bool flip = true;
    ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec2 position = ImGui::GetCursorScreenPos();
    DrawTextureThumbnail(thumbnail, GetTypeName(), &flip, &width, &position, &tint);
}

VCubeMapToEquirectMapNode::VCubeMapToEquirectMapNode(uint32_t id, const glm::vec2& position)
    : VCubeFacesNode(id, position, kToEquirectangularMapNodeType, Shader_CubeToEquirect, "Equirectangular map")
{
    topPanPin = static_cast<VVec2Input*>(AddInput(PinDataType_Vec2, "TopPan"));
}

void VCubeMapToEquirectMapNode::ApplyExtraUniforms(const GlProgram& program)
{
    program.Uniform("topPan", topPanPin->GetValue());
}

// Needs nothing beyond the six faces, so the empty ApplyExtraUniforms of the base serves.
VToCubeMapNode::VToCubeMapNode(uint32_t id, const glm::vec2& position)
    : VCubeFacesNode(id, position, kToCubeMapNodeType, Shader_CrossToCubeFaces, "Cube map")
{
}

// startingPins has no effect: the constructors always make their pins.
VLayerNode* MakeToEquirectangularMapNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VCubeMapToEquirectMapNode>(requestedId, position);
}

VLayerNode* MakeToCubeMapNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;
    return CreateObject<VToCubeMapNode>(requestedId, position);
}
