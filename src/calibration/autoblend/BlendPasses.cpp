// The automatic blend's GPU passes: per pair of projectors a shadow map and a visibility
// image, per projector the mask pass over them; and the depth images.
#include "calibration/autoblend/BlendController.h"

#include "core/util/AppHooks.h"
#include "core/util/LogMessage.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportDrawing.h"
#include "stage/objects/VProjector.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;

struct LightCamera
{
    glm::mat4 projection{1.0f}, view{1.0f};
    glm::vec3 eye{0.0f};
};

LightCamera CameraOf(const ProjectorBlend& entry)
{
    LightCamera c;
    entry.projector->ComputeViewProjection(c.projection, c.view, c.eye);
    return c;
}

// A 3D model that is fully transparent neither casts shadows nor receives light.
bool Invisible(ViewportActor& object)
{
    return object.Type == ViewportActorType_Model3D && object.Opacity.current == 0.0f;
}

bool Observes(const ProjectorBlend& entry, const ViewportActor* object)
{
    const std::vector<ViewportActor*>& observed = entry.projector->ObservedObjects.items;
    return std::find(observed.begin(), observed.end(), object) != observed.end();
}

void SetObjectMatrices(const GlProgram& program, const LightCamera& camera, const glm::mat4& model)
{
    const glm::mat4 modelView = camera.view * model;
    program.Uniform("ciModelMatrix", model);
    program.Uniform("ciModelView", modelView);
    program.Uniform("ciModelViewProjection", camera.projection * modelView);
    program.Uniform("ciNormalMatrix", glm::inverseTranspose(glm::mat3(modelView)));
}

// "Ramp" (percent of the picture) as the share of the picture the shader ramps over. Past
// 100 % every pixel is ramped from all four edges and a wider edge only scales each light's
// factor by the same power of its width, which the shares cancel: held at the picture's width,
// a huge value (a hand-edited file, a peer's) cannot underflow every factor to nothing and turn
// each mask black.
float SoftEdgeShare(float rampPercent)
{
    if (std::isnan(rampPercent)) return 0.0f;
    return std::clamp(rampPercent, 0.0f, 100.0f) * 0.01f;
}

void Advance(uint32_t& version) { version = version >= 255 ? 0 : version + 1; }

std::string Indexed(const char* name, int i) { return std::string(name) + "[" + std::to_string(i) + "]"; }

// Binds the target for a pass that draws surfaces with depth testing.
void BeginSurfaceTarget(unsigned framebuffer, int width, int height, glm::vec4 clear)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
}

// Depth test and write as they were before a pass.
struct ScopedDepthState
{
    ScopedDepthState()
    {
        test = glIsEnabled(GL_DEPTH_TEST);
        cull = glIsEnabled(GL_CULL_FACE);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
        glGetIntegerv(GL_DEPTH_FUNC, &func);
    }
    ~ScopedDepthState()
    {
        test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        glDepthMask(write);
        glDepthFunc(static_cast<GLenum>(func));
    }
    GLboolean test = GL_FALSE, cull = GL_FALSE, write = GL_TRUE;
    GLint func = GL_LESS;
};
}  // namespace

void BlendController::RenderShadowMap(ProjectorBlend& target, ProjectorBlend& light)
{
    if (!calc || !target.shadow.Held()) return;
    GlProgramRef program = UseBuiltinShader(Shader_SolidColor);
    if (!program) return;
    ScopedGlDrawState keep;
    ScopedDepthState keepDepth;
    // The offset pushes the stored depths back a little, so that a lit surface does not
    // shadow itself where its depth and the map's round differently.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 2.0f);
    BeginSurfaceTarget(target.shadow.Framebuffer(), target.shadow.Size(), target.shadow.Size(), {1, 0, 0, 1});
    const LightCamera camera = CameraOf(light);
    program->Bind();
    program->Uniform("color", glm::vec4(1.0f));
    for (const std::unique_ptr<BlendSurface>& surface : calc->surfaces)
    {
        if (!surface->batch || Invisible(*surface->object)) continue;
        SetObjectMatrices(*program, camera, surface->object->GetModelMatrix());
        DrawTriangleMeshNow(*surface->batch);
    }
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glUseProgram(0);
}

// The set-up the visibility and depth-range programs share: the viewer's camera places the
// surfaces, the light's matrices and the viewer's shadow map (drawn from the light) say where
// and whether the light arrives.
static void SetLightUniforms(const GlProgram& program, const BlendSettings& settings, const LightCamera& light,
                             const ShadowMap& shadow, glm::vec4 cutoff)
{
    program.Bind();
    // The programs work in world space: the light sits at the projector's eye.
    program.Uniform("uLightPos", light.eye);
    program.Uniform("uProjectionMatrix", light.projection);
    program.Uniform("uViewMatrix", light.view);
    program.Uniform("uDepthBias", settings.depthBias);
    program.Uniform("flipCoordinates", false);
    program.Uniform("uShadowMap", 0);
    BindTexture2D(shadow.DepthTexture(), 0);
    const auto& elapsed = GetAppHooks().applicationElapsedSeconds;
    program.Uniform("ciElapsedSeconds", elapsed ? static_cast<float>(elapsed()) : 0.0f);
    program.Uniform("uUseSimpleComp", settings.shadowAlg);
    program.Uniform("uCutoffData", cutoff);
}

void BlendController::RenderVisibility(ProjectorBlend& viewer, ProjectorBlend& light, GlFbo& framebuffer)
{
    if (!calc || !viewer.shadow.Held()) return;
    GlProgramRef program = UseBuiltinShader(Shader_StudyLightPass);
    if (!program) return;
    ScopedGlDrawState keep;
    ScopedDepthState keepDepth;
    BeginSurfaceTarget(framebuffer.GetId(), framebuffer.GetWidth(), framebuffer.GetHeight(), {0, 0, 0, 1});
    const LightCamera eye = CameraOf(viewer);
    const LightCamera lamp = CameraOf(light);
    VProjector& source = *light.projector;
    const float mode = !settings.enableCutoff ? 0.0f : settings.cutoffLinear ? 2.0f : 1.0f;
    SetLightUniforms(*program, settings, lamp, viewer.shadow,
                     {mode, settings.angleCutoff * kDegreesToRadians, source.Near.current, source.Far.current});
    // The distance weighting of this viewer's mask: every light is measured with the viewer's
    // lens and lumens, so that the lights' shares differ by their distance to the point alone.
    // The cross-section 2 d tan(v/2) by 2 d tan(h/2) takes the half-angles, which stay below
    // 90 degrees for any lens.
    VProjector& lens = *viewer.projector;
    program->Uniform("uData", glm::vec3(lens.VFov.current * 0.5f * kDegreesToRadians,
                                        lens.HFov.current * 0.5f * kDegreesToRadians,
                                        static_cast<float>(lens.Lumens.current)));
    for (const std::unique_ptr<BlendSurface>& surface : calc->surfaces)
    {
        if (!surface->batch || Invisible(*surface->object) || !Observes(light, surface->object)) continue;
        SetObjectMatrices(*program, eye, surface->object->GetModelMatrix());
        DrawTriangleMeshNow(*surface->batch);
    }
    BindTexture2D(0, 0);
    glUseProgram(0);
}

void BlendController::RenderDepthRange(ProjectorBlend& viewer, ProjectorBlend& light, GlFbo& framebuffer)
{
    if (!calc || !viewer.shadow.Held()) return;
    GlProgramRef program = UseBuiltinShader(Shader_DepthRangePass);
    if (!program) return;
    ScopedGlDrawState keep;
    ScopedDepthState keepDepth;
    BeginSurfaceTarget(framebuffer.GetId(), framebuffer.GetWidth(), framebuffer.GetHeight(), {0, 0, 0, 1});
    const LightCamera eye = CameraOf(viewer);
    const LightCamera lamp = CameraOf(light);
    const float nearPlane = light.projector->Near.current, farPlane = light.projector->Far.current;
    SetLightUniforms(*program, settings, lamp, viewer.shadow,
                     {0.0f, settings.angleCutoff * kDegreesToRadians, nearPlane, farPlane});
    program->Uniform("uDepthRange", glm::vec2(viewer.projector->Near.current, viewer.projector->Far.current));
    for (const std::unique_ptr<BlendSurface>& surface : calc->surfaces)
    {
        if (!surface->depthBatch || Invisible(*surface->object)) continue;
        SetObjectMatrices(*program, eye, surface->object->GetModelMatrix());
        DrawTriangleMeshNow(*surface->depthBatch);
    }
    BindTexture2D(0, 0);
    glUseProgram(0);
}

void BlendController::RenderBlendPass(int mode)
{
    if (!calc) return;
    if (mode == kMaskPass)
    {
        if (settings.muteNodes) return;
        GlProgramRef program;
        for (const std::unique_ptr<ProjectorBlend>& mine : calc->projectors)
        {
            VProjector& projector = *mine->projector;
            if (!mine->HasTargets() || !projector.blendMask) continue;
            // The pass reads at most kMaxBlendSources images: the projector's own and the first
            // others in the stage's order. Further projectors are not read for this mask.
            const ProjectorBlend* own = nullptr;
            std::vector<const ProjectorBlend*> others;
            size_t skipped = 0;
            for (const std::unique_ptr<ProjectorBlend>& light : calc->projectors)
            {
                if (!light->HasTargets()) continue;
                if (light.get() != mine.get() && static_cast<int>(others.size()) >= kMaxBlendSources - 1)
                {
                    ++skipped;
                    continue;
                }
                RenderShadowMap(*mine, *light);
                RenderVisibility(*mine, *light, *light->visibilityFbo);
                if (light.get() == mine.get())
                    own = light.get();
                else
                    others.push_back(light.get());
            }
            if (skipped)
                LogMessage("Autoblend", LogLevel_Warning, "%s: %d projectors overlap; %zu of them are left out of its mask",
                           projector.Name.Text(), static_cast<int>(calc->projectors.size()), skipped);
            if (!own) continue;
            if (!program) program = UseBuiltinShader(Shader_StudyBlendWeights);
            if (!program) return;

            ScopedGlDrawState keep;
            ScopedDepthState keepDepth;
            glmat::ScopedMatrices keepMatrices;
            GlFbo& target = *projector.blendMask;
            target.Bind();
            SetTargetViewport(target.GetWidth(), target.GetHeight());
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            program->Bind();
            const int sources = 1 + static_cast<int>(others.size());
            for (int i = 0; i < kMaxBlendSources; ++i)
            {
                // Every array element gets a unit of its own; the ones past the sources read
                // nothing.
                program->Uniform(Indexed("uViewport", i).c_str(), i);
                const ProjectorBlend* source = i == 0 ? own : i < sources ? others[static_cast<size_t>(i - 1)] : nullptr;
                program->Uniform(Indexed("uViewportLumens", i).c_str(),
                                 source ? static_cast<float>(source->projector->Lumens.current) : 0.0f);
                BindTexture2D(source ? source->visibilityFbo->GetColourTexture() : 0, i);
            }
            program->Uniform("uApplyGamma", settings.applyGamma);
            program->Uniform("uApplyDistance", settings.blendWithDistance);
            program->Uniform("uGamma", settings.gamma);
            program->Uniform("uRampSize", SoftEdgeShare(settings.ramp));
            program->Uniform("uSources", sources);
            program->Uniform("flipCoordinates", false);
            // The default texture coordinates put (0, 1) at the upper left of the y-down target:
            // every mask pixel reads the visibility texels at its own place.
            DrawTexturedRect(*program, GlRect{0, 0, static_cast<float>(target.GetWidth()),
                                              static_cast<float>(target.GetHeight())});
            for (int i = kMaxBlendSources - 1; i >= 0; --i) BindTexture2D(0, i);
            glUseProgram(0);
            Advance(projector.blendVersion);
        }
        return;
    }
    if (mode == kDepthPass)
    {
        if (!calc->depthCalc) return;
        for (const std::unique_ptr<ProjectorBlend>& entry : calc->projectors)
        {
            VProjector& projector = *entry->projector;
            if (!entry->HasTargets() || !projector.depthImage) continue;
            // The result target has no depth buffer: the ramp is drawn with depth testing into
            // the entry's visibility target (same size) and copied over.
            RenderShadowMap(*entry, *entry);
            GlFbo& scratch = *entry->visibilityFbo;
            RenderDepthRange(*entry, *entry, scratch);
            GlFbo& target = *projector.depthImage;
            ScopedGlDrawState keep;
            target.Bind();
            glBindFramebuffer(GL_READ_FRAMEBUFFER, scratch.GetId());
            glBlitFramebuffer(0, 0, scratch.GetWidth(), scratch.GetHeight(), 0, 0, target.GetWidth(), target.GetHeight(),
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
            Advance(projector.depthVersion);
        }
    }
}
