// The projection study's picture: a depth pass per active projector into its shadow map, then
// one draw of the floor and the surfaces from the viewport camera with the study program,
// which looks every fragment up in each projector's map and colours it by the study mode.
#include "stage/ProjectionStudy.h"

#include "core/util/AppHooks.h"
#include "core/util/NodeTexture.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportDrawing.h"
#include "stage/ViewportPicking.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "stage/objects/VProjector.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
std::string Indexed(const char* name, int i) { return std::string(name) + "[" + std::to_string(i) + "]"; }

void DrawMesh(const GlProgram& program, const TriangleMesh& mesh, const glm::mat4& model,
              const glm::mat4& viewProjection, bool studyProgram)
{
    program.Uniform("ciModelViewProjection", viewProjection * model);
    if (studyProgram) program.Uniform("ciModelMatrix", model);
    DrawTriangleMeshNow(mesh);
}
}  // namespace

// The white texture of a projector without content (and the blend factor 1 of illuminance):
// the default one, or the study's own before the default textures exist.
unsigned ProjectionStudyController::WhiteTextureId()
{
    if (const GlTextureRef& white = DefaultTextures().WhiteTexture) return white->GetId();
    if (!mWhite)
    {
        const uint8_t pixel[4] = {255, 255, 255, 255};
        mWhite = GlTexture::Create2D(1, 1, pixel);
    }
    return mWhite ? mWhite->GetId() : 0;
}

std::vector<uint8_t> LuxRampPixels()
{
    std::vector<uint8_t> pixels(128 * 3);
    for (int i = 0; i < 128; ++i)
    {
        const float c = static_cast<float>(i) / 128.0f;
        const float d = std::clamp((c - 0.5f) * 2.0f, 0.0f, 1.0f);
        const float e = std::clamp(2.0f * c, 0.0f, 1.0f);
        pixels[i * 3 + 0] = static_cast<uint8_t>(d * 255.0f);
        pixels[i * 3 + 1] = static_cast<uint8_t>((1.0f - d) * e * 255.0f);
        pixels[i * 3 + 2] = static_cast<uint8_t>((1.0f - d) * (1.0f - e) * 255.0f);
    }
    return pixels;
}

const GlTextureRef& ProjectionStudyController::GetLuxRamp()
{
    if (!mLuxRamp)
    {
        const std::vector<uint8_t> pixels = LuxRampPixels();
        GlTexture::Format format;
        format.internalFormat = GL_RGB8;
        format.dataFormat = GL_RGB;
        mLuxRamp = GlTexture::Create2D(128, 1, pixels.data(), format);
    }
    return mLuxRamp;
}

void ProjectionStudyController::DrawStudyGeometry(const GlProgram* program, const glm::mat4& viewProjection)
{
    GlProgramRef depthProgram;
    if (!program)
    {
        depthProgram = UseBuiltinShader(Shader_SolidColor);
        if (!depthProgram) return;
        depthProgram->Bind();
        depthProgram->Uniform("color", glm::vec4(1.0f));
        program = depthProgram.get();
    }
    const bool study = !depthProgram;
    if (showGround && GroundBatch) DrawMesh(*program, *GroundBatch, glm::mat4(1.0f), viewProjection, study);
    for (const std::shared_ptr<StudyBatch>& b : StudyObjects)
    {
        if (b->NeedsRebuild || !b->Batch || !b->Object) continue;
        DrawMesh(*program, *b->Batch, b->Object->GetModelMatrix(), viewProjection, study);
    }
}

void ProjectionStudyController::Render()
{
    if (StudyProjectors.empty()) return;
    GlProgramRef program = UseBuiltinShader(Shader_StudyRender);
    if (!program) return;
    const glm::mat4 cameraProjection = glmat::Projection();
    const glm::mat4 cameraView = glmat::ModelView();
    const glm::mat4 cameraViewProjection = cameraProjection * cameraView;
    GLint previousFbo = 0, previousViewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    glGetIntegerv(GL_VIEWPORT, previousViewport);
    const GLboolean blendWas = glIsEnabled(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(3.0f, 3.0f);

    // Shadow pass: the depth of the study geometry as each active projector sees it.
    struct Light
    {
        VProjector* projector;
        ShadowMap* map;
        glm::mat4 viewProjection;
        glm::vec3 eye;
    };
    std::vector<Light> lights;
    glDisable(GL_BLEND);
    for (const std::shared_ptr<StudyProjector>& p : StudyProjectors)
    {
        if (!p->Active || !p->Projector || !p->Shadow || !p->Shadow->Held()) continue;
        glm::mat4 projection(1.0f), view(1.0f);
        glm::vec3 eye(0.0f);
        p->Projector->ComputeViewProjection(projection, view, eye);
        lights.push_back({p->Projector, p->Shadow.get(), projection * view, eye});
        glBindFramebuffer(GL_FRAMEBUFFER, p->Shadow->Framebuffer());
        glViewport(0, 0, p->Shadow->Size(), p->Shadow->Size());
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawStudyGeometry(nullptr, projection * view);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);

    // Study pass: every sampler of the arrays on a unit of its own (a unit may not serve a
    // shadow and a colour sampler at once), the active projectors' textures on theirs.
    program->Bind();
    const int slots = StudyProjectorLimit();
    for (int i = 0; i < slots; ++i)
    {
        program->Uniform(Indexed("uShadowMap", i).c_str(), 2 * i);
        program->Uniform(Indexed("uContent", i).c_str(), 2 * i + 1);
    }
    const int k = std::min(static_cast<int>(lights.size()), slots);
    for (int i = 0; i < k; ++i)
    {
        const Light& l = lights[static_cast<size_t>(i)];
        VProjector& projector = *l.projector;
        // Illuminance reads a blend factor; without an automatic blend map it is 1. (Taken
        // before any binding: making the white texture binds it on the active unit.)
        unsigned content = 0;
        if (StudyMode != StudyMode_Illuminance)
        {
            if (std::shared_ptr<NodeTexture> texture = projector.GetContentTexture()) content = texture->GetId();
        }
        else if (ProjectorCalibrationLink& link = GetProjectorCalibrationLink(); !link.MuteAllAutoblendNodes())
        {
            // The projector's blend mask (its red channel) scales its light.
            if (std::shared_ptr<NodeTexture> map = link.AutoblendMap(projector)) content = map->GetId();
        }
        if (!content) content = WhiteTextureId();
        BindTexture2D(l.map->DepthTexture(), 2 * i);
        BindTexture2D(content, 2 * i + 1);
        const glm::ivec2 resolution = projector.GetResolution();
        const float aspect = projector.GetAspectRatio();
        const float h = glm::radians(projector.HFov.Value() * 0.5f);
        const float v = aspect > 0.0f ? 2.0f * std::atan(std::tan(h * 0.5f) / aspect) : h;
        program->Uniform(Indexed("uShadowMatrix", i).c_str(), l.viewProjection);
        program->Uniform(Indexed("uProperties", i).c_str(),
                         glm::vec4(static_cast<float>(resolution.x), static_cast<float>(resolution.y), v, h));
        program->Uniform(Indexed("uData", i).c_str(), glm::vec4(projector.Color.Value(), static_cast<float>(PixelSize)));
        // The program works in world space: the light sits at the projector's eye.
        program->Uniform(Indexed("uLightPos", i).c_str(), glm::vec4(l.eye, static_cast<float>(projector.Lumens.Value())));
    }
    program->Uniform("uSetup", glm::vec4(static_cast<float>(ShadowTechnique), static_cast<float>(StudyMode), DepthBias,
                                         static_cast<float>(k)));
    program->Uniform("uRandomSetup", glm::vec4(static_cast<float>(RandomSamples), RandomOffset,
                                               EnableNormSlopeOffset ? 1.0f : 0.0f, TargetLux));
    program->Uniform("uIgnoreNormals", IgnoreNormals);
    const auto& elapsed = GetAppHooks().applicationElapsedSeconds;
    program->Uniform("ciElapsedSeconds", elapsed ? static_cast<float>(elapsed()) : 0.0f);
    DrawStudyGeometry(program.get(), cameraViewProjection);
    for (int unit = 0; unit < 2 * k; ++unit) BindTexture2D(0, unit);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    if (blendWas) glEnable(GL_BLEND);

    // The projectors stay visible and pickable in the study's picture.
    StageViewport* viewport = GetStageViewport();
    for (int i = 0; i < k; ++i)
    {
        VProjector* projector = lights[static_cast<size_t>(i)].projector;
        projector->DrawInViewport(true);
        if (viewport) DrawSurfacePickMarker(*projector, viewport, cameraViewProjection);
    }
}
