#include "stage/objects/SurfaceContent.h"

#include "core/object/UndoController.h"
#include "core/util/NodeTexture.h"
#include "contentoverride/ContentOverride.h"
#include "texnodes/RenderTextureNode.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ContentDrawing.h"
#include "stage/ViewportActor.h"

#include <imgui.h>

#include <algorithm>
#include <epoxy/gl.h>
#include <glm/gtc/quaternion.hpp>

namespace
{
// The draw framebuffer, viewport and blending as they were, put back when it goes.
class KeepTarget
{
public:
    KeepTarget()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_fbo);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_readFbo);
        glGetIntegerv(GL_VIEWPORT, m_viewport);
        m_blend = glIsEnabled(GL_BLEND);
        m_depth = glIsEnabled(GL_DEPTH_TEST);
        glGetIntegerv(GL_BLEND_SRC_RGB, &m_src);
        glGetIntegerv(GL_BLEND_DST_RGB, &m_dst);
    }
    ~KeepTarget()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_fbo));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(m_readFbo));
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        m_blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        m_depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        glBlendFunc(static_cast<GLenum>(m_src), static_cast<GLenum>(m_dst));
    }
    KeepTarget(const KeepTarget&) = delete;
    KeepTarget& operator=(const KeepTarget&) = delete;

private:
    GLint m_fbo = 0, m_readFbo = 0, m_src = GL_ONE, m_dst = GL_ZERO;
    GLint m_viewport[4] = {};
    GLboolean m_blend = GL_FALSE, m_depth = GL_FALSE;
};

bool Overridden(const ViewportActor& owner) { return owner.Override.current != ContentOverride_None; }
}  // namespace

SurfacePlacement PlacementOf(const ViewportActor& owner, std::shared_ptr<TriangleMesh> bakeMesh)
{
    SurfacePlacement p;
    p.bakeMesh = std::move(bakeMesh);
    p.scale = glm::vec3(owner.ScaleMatrix[0][0], owner.ScaleMatrix[1][1], owner.ScaleMatrix[2][2]);
    p.worldPosition = owner.GetWorldPosition();
    p.worldRotation = glm::normalize(glm::quat_cast(glm::mat3(owner.WorldMatrix)));
    return p;
}

// ---- buffers ---------------------------------------------------------------------------------

bool SurfaceContent::Ensure(glm::ivec2 size)
{
    size = glm::max(size, glm::ivec2(1));
    if (m_buffers && m_buffers->fbos[0] && m_buffers->fbos[1] && m_buffers->fbos[0]->GetWidth() == size.x &&
        m_buffers->fbos[0]->GetHeight() == size.y)
        return false;
    return EnsureDoubleFramebuffer(size.x, size.y, m_buffers);
}

glm::ivec2 SurfaceContent::Size() const
{
    const GlFboRef fbo = Current();
    return fbo ? glm::ivec2(fbo->GetWidth(), fbo->GetHeight()) : glm::ivec2(0);
}

GlFboRef SurfaceContent::Current() const { return m_buffers ? m_buffers->fbos[m_buffers->index & 1u] : nullptr; }

std::shared_ptr<NodeTexture> SurfaceContent::Texture() const
{
    const GlFboRef fbo = Current();
    return fbo ? NodeTexture::OfFramebuffer(fbo) : nullptr;
}

void SurfaceContent::Fill(const glm::vec4& colour)
{
    if (m_buffers) DoubleFramebuffer::Clear(m_buffers, colour);
}

void SurfaceContent::ClearCurrent(const glm::vec4& colour)
{
    const GlFboRef fbo = Current();
    if (!fbo) return;
    KeepTarget keep;
    fbo->Bind();
    glViewport(0, 0, fbo->GetWidth(), fbo->GetHeight());
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fbo->MarkWritten();
}

void SurfaceContent::Release()
{
    m_buffers.reset();
    m_shading.Release();
}

bool SurfaceContent::BeginDraw(ViewportActor& owner)
{
    if (!m_buffers || !m_buffers->fbos[0] || !m_buffers->fbos[1]) return false;
    if (owner.FrameRenderCount == 0) Fill(glm::vec4(0.0f));
    m_buffers->index ^= 1u;
    return true;
}

// ---- content operations ----------------------------------------------------------------------

void SurfaceContent::RenderTexture(ViewportActor& owner, const std::shared_ptr<NodeTexture>& texture,
                                   int resolutionWidth)
{
    if (Overridden(owner) || !texture || !BeginDraw(owner)) return;
    const GlFboRef current = Current();
    // What this frame already put on the surface (a thrower's light, an earlier picture) stays
    // underneath: the picture goes over it rather than replacing it.
    const GlFboRef previous = owner.FrameRenderCount > 0 ? m_buffers->fbos[(m_buffers->index ^ 1u) & 1u] : nullptr;
    {
        KeepTarget keep;
        glmat::ScopedMatrices matrices;
        ContentDrawRecord record;
        record.fitMode = ContentFitMode_Stretch;
        record.opacity = 1.0f;
        record.blendMode = previous ? 0 : -1;
        const float k = static_cast<float>(current->GetWidth()) / static_cast<float>(std::max(1, resolutionWidth));
        DrawContentTexture(record, texture.get(), previous.get(), *current, k);
    }
    ++owner.FrameRenderCount;
}

void SurfaceContent::RenderSource(ViewportActor& owner, VRenderToCanvasOrObjectNode& source, int resolutionWidth)
{
    if (Overridden(owner) || !BeginDraw(owner)) return;
    const GlFboRef current = Current();
    const GlFboRef previous = owner.FrameRenderCount > 0 ? m_buffers->fbos[(m_buffers->index ^ 1u) & 1u] : nullptr;
    const std::shared_ptr<NodeTexture> before = previous ? NodeTexture::OfFramebuffer(previous) : nullptr;
    {
        KeepTarget keep;
        glmat::ScopedMatrices matrices;
        const float k = static_cast<float>(current->GetWidth()) / static_cast<float>(std::max(1, resolutionWidth));
        DrawActorContentTexture(source, before.get(), *current, k);
    }
    ++owner.FrameRenderCount;
}

void SurfaceContent::RenderProjected(ViewportActor& owner, const SurfacePlacement& placement,
                                     const ProjectionSource& source)
{
    if (Overridden(owner) || !m_buffers) return;
    if (owner.FrameRenderCount == 0) Fill(glm::vec4(0.0f));
    ProjectOver(placement, {source});
    ++owner.FrameRenderCount;
}

void SurfaceContent::RenderAreas(ViewportActor& owner, bool overriddenOnly)
{
    if (Overridden(owner) || !m_buffers || !owner.ContentSources) return;
    KeepTarget keep;
    // Test pictures go over what the content shows already (thrower light is no draw the
    // count knows of); only a frame's first pass of every area starts from cleared buffers.
    int pass = overriddenOnly ? 1 : owner.FrameRenderCount;
    ContentDrawRecord record;
    record.fitMode = ContentFitMode_Stretch;
    // Each area goes over what the surface shows so far ("Normal"): without a blend mode an
    // area replaces the whole picture and leaves it transparent beside itself.
    record.blendMode = 0;
    for (OutputContentArea* area : owner.ContentSources->Blocks)
    {
        if (!area) continue;
        const ViewportActor* source = area->InputArea ? area->InputArea->Object : nullptr;
        if (overriddenOnly && (!source || source->ContentState != ContentState_Override)) continue;
        RenderActorContent(*area, record, *m_buffers, pass);
    }
    if (!overriddenOnly) owner.FrameRenderCount = pass;
}

// ---- per-frame helpers -----------------------------------------------------------------------

int SurfaceContent::ProjectOver(const SurfacePlacement& placement, const std::vector<ProjectionSource>& sources)
{
    const GlFboRef current = Current();
    if (!current || !placement.bakeMesh || sources.empty()) return 0;
    int baked = 0;
    std::shared_ptr<NodeTexture> projected;
    {
        KeepTarget keep;
        glmat::ScopedMatrices matrices;
        baked = m_shading.Bake(placement.bakeMesh, placement.scale, placement.worldPosition, placement.worldRotation,
                               sources, Size());
        projected = baked > 0 ? m_shading.Content() : nullptr;
    }
    if (projected) CompositeOver(*projected);
    return baked;
}

bool SurfaceContent::ProjectAll(const SurfacePlacement& placement, const std::vector<ProjectionSource>& sources,
                                int blending)
{
    const GlFboRef current = Current();
    if (!current || !placement.bakeMesh) return false;
    KeepTarget keep;
    glmat::ScopedMatrices matrices;
    const bool drawn = m_shading.BakeAll(placement.bakeMesh, placement.scale, placement.worldPosition,
                                         placement.worldRotation, sources, blending, *current);
    if (drawn) current->MarkWritten();
    return drawn;
}

void SurfaceContent::CompositeOver(const NodeTexture& texture)
{
    const GlFboRef fbo = Current();
    GlProgramRef program = fbo ? UseBuiltinShader(Shader_TextureMultiply) : nullptr;
    if (!program || !texture.GetId()) return;
    KeepTarget keep;
    glmat::ScopedMatrices matrices;
    fbo->Bind();
    SetTargetViewport(fbo->GetWidth(), fbo->GetHeight());
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    program->Uniform("tex0", 0);
    program->Uniform("uMultipliers", glm::vec4(1.0f));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", false);
    BindTexture2D(texture.GetId(), 0);
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, static_cast<float>(fbo->GetWidth()), static_cast<float>(fbo->GetHeight())});
    BindTexture2D(0, 0);
    fbo->MarkWritten();
}

// ---- content areas, throwers and the inspector -----------------------------------------------

bool CreateSurfaceContentSources(ViewportActor& owner, const std::vector<InputContentArea*>& areas,
                                 const glm::vec2* point)
{
    if (!owner.ContentSources) return false;
    if (areas.empty())
    {
        owner.ContentSources->RemoveAllAreas();
        return true;
    }
    for (InputContentArea* area : areas)
    {
        if (!area) continue;
        OutputContentArea* out =
            owner.ContentSources->CreateOutputArea(area, point ? *point : glm::vec2(0.0f), point != nullptr);
        if (out) owner.ContentSources->AddArea(out);
    }
    owner.ContentSources->RelabelAreas();
    return true;
}

bool IsObservableThrower(const ViewportActor& owner, const ViewportActor& object)
{
    return object.Type == ViewportActorType_Thrower && &object != &owner;
}

bool AddObservedThrowers(ViewportActor& owner, const std::vector<ViewportActor*>& objects)
{
    std::vector<ViewportActor*> kept;
    const auto& observed = owner.ObservedObjects.items;
    for (ViewportActor* a : objects)
    {
        if (!a || !IsObservableThrower(owner, *a)) continue;
        if (std::find(observed.begin(), observed.end(), a) != observed.end()) continue;
        if (std::find(kept.begin(), kept.end(), a) != kept.end()) continue;
        kept.push_back(a);
    }
    if (kept.empty()) return false;
    owner.AddObservedObjects(kept);
    return true;
}

bool AddSurfaceThrowers(ViewportActor& owner, const std::vector<ViewportActor*>& objects)
{
    // The throwers and the override switched off are one step: undone, both come back.
    UndoController* undo = GetUndoController();
    const bool own = undo && !undo->InTransaction();
    if (own) undo->BeginTransaction("Add thrower");
    const bool added = AddObservedThrowers(owner, objects);
    if (added && owner.HasCapability(CapabilityFlags_HasContentOverride) && owner.Override.current != ContentOverride_None)
    {
        owner.Override.Set(ContentOverride_None, PropFlag_Edit);
        if (owner.OverrideFrame) owner.OverrideFrame->ReleaseSourceFrame();
        owner.InvalidateContent();
    }
    if (own) undo->EndTransaction(added);
    return added;
}

bool RemoveObservedIfAny(ViewportActor& owner, const std::vector<ViewportActor*>& objects)
{
    const size_t before = owner.ObservedObjects.items.size();
    owner.RemoveObservedObjects(objects);
    return owner.ObservedObjects.items.size() != before;
}

void DrawSurfaceSourcesSection(ViewportActor& owner)
{
    if (!ImGui::CollapsingHeader("Sources", ImGuiTreeNodeFlags_DefaultOpen)) return;
    owner.DrawObservedObjectsTable({ViewportActorType_Thrower}, false);
    if (owner.ContentState == ContentState_Nodes) ImGui::TextUnformatted("This object's texture is controlled by nodes");
}
