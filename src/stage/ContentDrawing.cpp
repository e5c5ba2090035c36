#include "stage/ContentDrawing.h"

#include "core/object/VXItemCollection.h"
#include "core/util/ClusterLink.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/NodeTexture.h"
#include "core/util/StageQueries.h"
#include "contentoverride/ContentOverride.h"
#include "texnodes/RenderTextureNode.h"
#include "stage/ObjectsWindow.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentObject.h"
#include "stage/outputs/ContentSource.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "stage/objects/VProjector.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

// The draw framebuffer, viewport and blending (switch and factors) as they were, restored when
// it goes.
class SavedTargetState
{
public:
    SavedTargetState()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_fbo);
        glGetIntegerv(GL_VIEWPORT, m_viewport);
        m_blend = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_BLEND_SRC_RGB, &m_factors[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &m_factors[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &m_factors[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &m_factors[3]);
    }
    ~SavedTargetState()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_fbo));
        glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        if (m_blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        glBlendFuncSeparate(static_cast<GLenum>(m_factors[0]), static_cast<GLenum>(m_factors[1]),
                            static_cast<GLenum>(m_factors[2]), static_cast<GLenum>(m_factors[3]));
    }
    SavedTargetState(const SavedTargetState&) = delete;
    SavedTargetState& operator=(const SavedTargetState&) = delete;

private:
    GLint m_fbo = 0;
    GLint m_viewport[4] = {};
    GLboolean m_blend = GL_FALSE;
    GLint m_factors[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
};

bool IsQuarterTurn(float degrees) { return degrees == 90.0f || degrees == 270.0f; }

// The object that shows the area's picture: the owner of its input area.
ViewportActor* SourceObjectOf(const OutputContentArea& area)
{
    return area.InputArea ? area.InputArea->Object : nullptr;
}

// The resolution the area's position and size are given in.
glm::ivec2 AreaTargetResolution(const OutputContentArea& area)
{
    glm::ivec2 r = area.Owner ? area.Owner->GetResolution() : glm::ivec2(1920, 1080);
    if (r.x < 1 || r.y < 1) r = glm::ivec2(1920, 1080);
    return r;
}
}  // namespace

ContentDrawingHooks& GetContentDrawingHooks()
{
    static ContentDrawingHooks hooks;
    return hooks;
}

glm::vec2 FittedDrawSize(int32_t fitMode, glm::ivec2 source, glm::ivec2 target, float k, glm::vec2 factors)
{
    return FittedContentSize(fitMode, source, target, factors, k);
}

glm::ivec2 DownsampledSize(glm::ivec2 resolution, bool downsample, int power)
{
    if (!downsample || resolution.x < 32 || resolution.y < 32) return resolution;
    const int divisor = 1 << (power < 0 ? 0 : power > 16 ? 16 : power);
    return resolution / divisor;
}

RenderPlacement ToPlacement(const ContentDrawRecord& record)
{
    RenderPlacement p;
    p.x = record.x;
    p.y = record.y;
    p.opacity = record.opacity;
    p.angle = record.rotation;
    p.anchorCenter = record.centred;
    p.clipMode = record.fitMode;
    p.scaleX = record.scale.x;
    p.scaleY = record.scale.y;
    p.blendMode = record.blendMode;
    p.blendStrength = record.blendOpacity;
    return p;
}

namespace
{
void DrawRecord(const ContentDrawRecord& record, const NodeTexture* source, unsigned background, const GlFbo& target,
                float k)
{
    if (!source) return;
    const auto& precision = GetContentDrawingHooks().texelPrecision;
    DrawTextureFitted(source, background, target, glm::vec2(0.0f), k, glm::vec2(1.0f), ToPlacement(record),
                      precision ? precision() : 0.0f);
}
}

void DrawContentTexture(const ContentDrawRecord& record, const NodeTexture* source, const GlFbo* previous,
                        const GlFbo& target, float k)
{
    DrawRecord(record, source, previous ? previous->GetColourTexture() : 0, target, k);
}

void DrawActorContentTexture(const ActorDrawSettings& settings, const NodeTexture* source, const NodeTexture* previous,
                             const GlFbo& target, float k)
{
    ContentDrawRecord record;
    record.fitMode = settings.fitMode;
    record.blendMode = previous ? settings.blendMode : -1;
    record.blendOpacity = settings.blendOpacity;
    DrawRecord(record, source, previous ? previous->GetId() : 0, target, k);
}

void DrawActorContentTexture(const VRenderToCanvasOrObjectNode& node, const NodeTexture* previous,
                             const GlFbo& target, float k)
{
    const NodeTextureRef picture = node.GetOutputTexture();
    if (!picture) return;
    ActorDrawSettings settings;
    settings.fitMode = node.placement.clipMode;
    settings.blendMode = node.placement.blendMode;
    settings.blendOpacity = node.placement.blendStrength;
    DrawActorContentTexture(settings, picture.get(), previous, target, k);
}

bool IsContentSourceDisabled(const ViewportActor* object)
{
    if (!object) return true;
    if (object->Disabled.Value()) return true;
    // A group's child has no folder of its own: it is in the folder of the group at the top of
    // its chain, and a disabled folder takes everything listed under it off the outputs.
    const VXObjectCollection* folder = ListedCollection(*object);
    if (!folder) return false;
    if (folder->Disabled.Value()) return true;
    bool chain = false;
    return IsCollectionChainDisabled(folder, chain) && chain;
}

void RenderActorContent(OutputContentArea& area, const ContentDrawRecord& drawTemplate, DoubleFramebuffer& target,
                        int& pass)
{
    if (IsContentSourceDisabled(SourceObjectOf(area))) return;
    const NodeTextureRef picture = area.GetTexture();
    if (!picture || picture->GetWidth() < 1 || picture->GetHeight() < 1) return;
    if (!target.fbos[0] || !target.fbos[1]) return;
    GlFboRef previous = target.fbos[target.index & 1u];
    target.index = 1u - (target.index & 1u);
    const GlFboRef current = target.fbos[target.index];
    if (pass == 0)
    {
        for (const GlFboRef& fbo : target.fbos)
        {
            fbo->Bind();
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        previous = nullptr;
    }
    DrawAreaIntoFbo(*current, previous.get(), area, drawTemplate);
    ++pass;
}

bool DrawAreaIntoFbo(const GlFbo& target, const GlFbo* previous, OutputContentArea& area,
                     const ContentDrawRecord& drawTemplate)
{
    return DrawAreaIntoFbo(target, previous ? previous->GetColourTexture() : 0u, area, drawTemplate);
}

bool DrawAreaIntoFbo(const GlFbo& target, unsigned previousTexture, OutputContentArea& area,
                     const ContentDrawRecord& drawTemplate)
{
    const NodeTextureRef picture = area.GetTexture();
    if (!picture || picture->GetWidth() < 1 || picture->GetHeight() < 1) return true;
    const glm::ivec2 R = AreaTargetResolution(area);
    const float d = static_cast<float>(target.GetWidth()) / static_cast<float>(R.x);
    const glm::ivec2 ul = area.UlDock.Value();
    const glm::ivec2 size = area.Resolution.Value();

    ContentDrawRecord record;
    record.x = static_cast<int32_t>(std::trunc(static_cast<float>(ul.x) * d));
    record.y = static_cast<int32_t>(std::trunc(static_cast<float>(ul.y) * d));
    record.opacity = drawTemplate.opacity;
    record.rotation = area.Rot.Value();
    record.centred = false;
    record.fitMode = ContentFitMode_PixelPerfect;
    record.blendMode = previousTexture != 0 ? drawTemplate.blendMode : -1;
    record.blendOpacity = drawTemplate.blendOpacity;

    const float W = static_cast<float>(size.x) * d;
    const float H = static_cast<float>(size.y) * d;
    const float sw = static_cast<float>(picture->GetWidth());
    const float sh = static_cast<float>(picture->GetHeight());
    glm::vec2 factors(W / sw, H / sh);
    float k = 1.0f;
    if (IsQuarterTurn(record.rotation))
    {
        factors = glm::vec2(H / sw, W / sh);
        k = -1.0f;
    }
    const glm::vec2 flip(area.FlipH.Value() ? 1.0f : 0.0f, area.FlipV.Value() ? 1.0f : 0.0f);
    const auto& precision = GetContentDrawingHooks().texelPrecision;
    DrawTextureFitted(picture.get(), previousTexture, target, flip, k, factors,
                      ToPlacement(record), precision ? precision() : 0.0f);
    return true;
}

bool RenderActorsToFbo(const GlFbo* fbo, ContentSourceCollection& target, bool applyOpacity, float outputFade,
                       const glm::vec4& background)
{
    if (!fbo) return false;
    SavedTargetState saved;
    fbo->Bind();
    glViewport(0, 0, fbo->GetWidth(), fbo->GetHeight());
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (OutputContentArea* area : target.Blocks)
    {
        if (!area || IsContentSourceDisabled(SourceObjectOf(*area))) continue;
        glmat::ScopedMatrices matrices;
        SetTargetViewport(fbo->GetWidth(), fbo->GetHeight());
        DrawAreaInOutput(*fbo, *area, applyOpacity, outputFade);
    }
    return true;
}

int DrawOverriddenSourceAreas(ContentSourceCollection& areas, DoubleFramebuffer& pair, const NodeTexture* below)
{
    if (!pair.fbos[0] || !pair.fbos[1]) return 0;
    ContentDrawRecord record;
    record.blendMode = 0;  // over what the target shows so far
    int drawn = 0;
    for (OutputContentArea* area : areas.Blocks)
    {
        const ViewportActor* source = area ? SourceObjectOf(*area) : nullptr;
        if (!source || source->ContentState != ContentState_Override || IsContentSourceDisabled(source)) continue;
        const NodeTextureRef picture = area->GetTexture();
        if (!picture || picture->GetWidth() < 1 || picture->GetHeight() < 1) continue;
        const GlFboRef previous = pair.fbos[1 - (pair.index & 1u)];
        pair.index = 1u - (pair.index & 1u);
        const GlFboRef current = pair.fbos[1 - pair.index];
        SavedTargetState saved;
        const unsigned under = drawn == 0 && below ? below->GetId() : previous->GetColourTexture();
        DrawAreaIntoFbo(*current, under, *area, record);
        ++drawn;
    }
    return drawn;
}

bool DrawAreaInOutput(const GlFbo& fbo, OutputContentArea& area, bool applyOpacity, float outputFade)
{
    float alpha = 1.0f;
    if (applyOpacity)
    {
        const ViewportActor* source = SourceObjectOf(area);
        alpha = outputFade * (source ? source->Opacity.Value() : 1.0f);
    }
    const NodeTextureRef picture = area.GetTexture();
    if (!picture || picture->GetWidth() < 1 || picture->GetHeight() < 1) return false;
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    if (!program) return false;

    const glm::ivec2 R = AreaTargetResolution(area);
    const float d = static_cast<float>(fbo.GetWidth()) / static_cast<float>(R.x);
    float W = static_cast<float>(area.Resolution.Value().x) * d;
    float H = static_cast<float>(area.Resolution.Value().y) * d;
    const float rotation = area.Rot.Value();
    if (IsQuarterTurn(rotation)) std::swap(W, H);

    SavedTargetState saved;
    glmat::ScopedMatrices matrices;
    fbo.Bind();
    glViewport(0, 0, fbo.GetWidth(), fbo.GetHeight());
    glmat::SetMatricesWindow(fbo.GetWidth(), fbo.GetHeight());
    glmat::Translate(glm::vec2(std::trunc(static_cast<float>(area.UlDock.Value().x) * d),
                               std::trunc(static_cast<float>(area.UlDock.Value().y) * d)));
    glmat::Rotate(rotation * kDegreesToRadians);
    if (rotation == 90.0f)
        glmat::Translate(glm::vec2(0.0f, -H));
    else if (rotation == 180.0f)
        glmat::Translate(glm::vec2(-W, -H));
    else if (rotation == 270.0f)
        glmat::Translate(glm::vec2(-W, 0.0f));

    // Straight alpha over what the earlier areas drew. The coverage adds up as "over" does
    // (a + ground x (1 - a)): blended by the same factors as the colour, a half-opaque area
    // left a picture laid on an opaque ground three quarters opaque, and every reader that lays
    // the object's picture down darkened it again.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program->Uniform("tex0", 0);
    program->Uniform("uMultipliers", glm::vec4(1.0f, 1.0f, 1.0f, alpha));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", false);
    BindTexture2D(picture->GetId(), 0);
    GlRect tex{0.0f, 0.0f, 1.0f, 1.0f};
    if (area.FlipH.Value()) std::swap(tex.x1, tex.x2);
    if (area.FlipV.Value()) std::swap(tex.y1, tex.y2);
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, W, H}, tex);
    return true;
}

glm::ivec2 ViewportActor::RenderTargetSize()
{
    glm::ivec2 size = GetResolution();
    if (!NeverDownsample.Value())
    {
        // Objects this machine does not show are kept at a fraction of their size. Without a
        // cluster, or with an empty list (shown everywhere), every machine shows them.
        WorkOnSelection selection{WorkOn.Items(), AutoWorkMode.Value(), ShownOnMachines};
        const bool elsewhere = GetClusterLink().IsEnabled() && IsExcludedByWorkOn(selection, true);
        const auto& power = GetContentDrawingHooks().downsamplePower;
        size = DownsampledSize(size, elsewhere, power ? power() : 1);
    }
    Downsampled = size != GetResolution();
    return size;
}

void LogRenderTargetResize(const std::string& name, glm::ivec2 from, glm::ivec2 to)
{
    if (!IsRemoteSupportMode()) return;
    char line[256];
    std::snprintf(line, sizeof line, "\"%s\" %s to %d x %d px", name.c_str(),
                  to.x < from.x ? "downsampled" : "upsampled", to.x, to.y);
    LogMessage("Downsampled", LogLevel_Info, "%s", line);
}

void ViewportActor::LogRenderTargetResize(glm::ivec2 from, glm::ivec2 to)
{
    ::LogRenderTargetResize(GetDragLabel(), from, to);
}

bool ViewportActor::ResizeRenderTarget(DoubleFramebufferRef& target)
{
    if (!target) return false;
    const glm::ivec2 size = RenderTargetSize();
    glm::ivec2 current(0, 0);
    if (const GlFboRef& fbo = target->fbos[target->index & 1u]) current = {fbo->GetWidth(), fbo->GetHeight()};
    if (size.x < 1 || size.y < 1 || current == size) return false;
    if (!EnsureDoubleFramebuffer(size.x, size.y, target)) return false;
    LogRenderTargetResize(current, size);
    return true;
}

bool AppendActorSourceLabel(ViewportActor* object, std::string& text)
{
    if (!object) return false;
    text += object->Name.Text();
    text += ' ';
    if (IsContentSourceDisabled(object))
        text += "(Disabled)";
    else
    {
        // A kind of the object's own (a projector showing its calibration points) comes before
        // what its content was drawn from.
        int32_t state = object->ContentState;
        object->GetOwnContentState(state);
        const char* kind = state == ContentState_None ? "None" : LabelOfValue(ContentSourceLabels, state);
        text += "(Src: ";
        text += kind ? kind : "None";
        text += ")";
    }
    const glm::ivec2 r = object->GetResolution();
    text += "\n" + std::to_string(r.x) + " x " + std::to_string(r.y) + " px";
    if (const NodeTextureRef content = object->GetContentTexture())
        if (content->GetWidth() < r.x) text += " (downsampled)";
    if (const auto* projector = dynamic_cast<const VProjector*>(object))
        text += projector->RenderViewport.Value() ? "\nViewport" : "\nCanvases (Legacy)";
    return true;
}

void ResetCanvasContentOverrides()
{
    // The canvases too: they live in their own collection, which the object lists leave out.
    for (ViewportActor* o : CollectEveryActor())
        if (o && (o->Type == ViewportActorType_Canvas || o->HasCapability(CapabilityFlags_HasContentOverride)) &&
            o->OverrideFrame)
            o->OverrideFrame->ReleaseSourceFrame();
    PushMachineColourToDisplay();
}
