#include "stage/StageViewport.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/LogMessage.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageQueries.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportPicking.h"
#include "stage/objects/VVideoScreen.h"

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace
{
StageViewport* gViewport = nullptr;

const char* kVertexShader = R"(#version 330 core
in vec3 ciPosition;
in vec3 ciColor;
uniform mat4 uViewProjection;
out vec3 vColour;
void main()
{
    vColour = ciColor;
    gl_Position = uViewProjection * vec4(ciPosition, 1.0);
}
)";

const char* kFragmentShader = R"(#version 330 core
in vec3 vColour;
uniform vec3 uColour;
out vec4 oColor;
void main() { oColor = vec4(vColour * uColour, 1.0); }
)";

// Both targets are RGB while they are made: the pick pass reads back exact codes.
struct PickFormatScope
{
    PickFormatScope() { SetPickingBufferFormat(true); }
    ~PickFormatScope() { SetPickingBufferFormat(false); }
};

GlFboRef MakeTarget(int width, int height, int samples)
{
    GlFbo::Format format;
    format.colourInternalFormat = FboColourInternalFormat();
    format.samples = samples;
    format.depthRenderbuffer = true;
    return GlFbo::Create(width, height, format);
}

bool IsDrawnHidden(const ViewportActor* a)
{
    if (a->Hidden.current) return true;
    bool inherited = false;
    return GetInheritedActorFlag(a, PropId_Hidden, inherited) && inherited;
}

// While surface points are placed, only their target is drawn, plainly.
void DrawActor(StageViewport& viewport, ViewportActor* a, const glm::mat4& viewProjection)
{
    if (!a || IsDrawnHidden(a)) return;
    const SurfacePointPlacingRecord& placing = SurfacePointPlacing();
    if (placing.mode == 1 && placing.target != a) return;
    a->DrawInViewport(placing.mode != 1);
    DrawSurfacePickMarker(*a, &viewport, viewProjection);
}
}  // namespace

StageViewport* GetStageViewport() { return gViewport; }
void SetStageViewport(StageViewport* viewport) { gViewport = viewport; }

ViewportAxisLabel MakeViewportAxisLabel(const glm::vec3& direction, const std::string& text)
{
    ViewportAxisLabel label;
    label.direction = direction;
    label.sameDirection = direction;
    label.absDirection = glm::abs(direction);
    label.text = text;
    label.positive = text.empty() || text[0] != '-';
    return label;
}

StageViewport::StageViewport()
{
    camera.SetPerspective(static_cast<float>(look.viewAngle), 16.0f / 9.0f, 0.01f, 1000.0f);
    axisLabels.push_back(MakeViewportAxisLabel({1, 0, 0}, "X"));
    axisLabels.push_back(MakeViewportAxisLabel({0, 1, 0}, "Y"));
    axisLabels.push_back(MakeViewportAxisLabel({0, 0, 1}, "Z"));
    axisLabels.push_back(MakeViewportAxisLabel({-1, 0, 0}, "-X"));
    axisLabels.push_back(MakeViewportAxisLabel({0, -1, 0}, "-Y"));
    axisLabels.push_back(MakeViewportAxisLabel({0, 0, -1}, "-Z"));
    ResetView();
    RebuildFloor();
    links.readPickBuffer = [this] { ReadPickBuffer(); };
}

StageViewport::~StageViewport()
{
    // GL names are only released while a context can be current; a process end skips them.
    if (mGridVao) glDeleteVertexArrays(1, &mGridVao);
    if (mFloorVao) glDeleteVertexArrays(1, &mFloorVao);
    const unsigned buffers[3] = {mGridVbo, mFloorVbo, mFloorIbo};
    for (unsigned b : buffers)
        if (b) glDeleteBuffers(1, &b);
}

// ---- camera --------------------------------------------------------------------------------

void StageViewport::LookAt(const glm::vec3& eye, const glm::vec3& target)
{
    camera.LookAt(eye, target);
    // A fresh controller for the camera, with the wheel reversed against the default.
    orbit = ViewportOrbitController(&camera);
    orbit.SetWheelMultiplier(-ViewportOrbitController::kDefaultWheelMultiplier);
    orbit.SetViewHeight(static_cast<float>(height));
}

void StageViewport::ViewAlongAxis(const glm::vec3& axis)
{
    glm::vec3 eye(0.0f), target(0.0f);
    if (axis.x != 0.0f)
    {
        eye = {10.0f * axis.x, 1.0f, 0.001f};
        target = {0.0f, 1.0f, 0.0f};
    }
    else if (axis.y != 0.0f)
        eye = {0.001f, 10.0f * axis.y, 0.0f};
    else if (axis.z != 0.0f)
    {
        eye = {0.001f, 1.0f, 10.0f * axis.z};
        target = {0.0f, 1.0f, 0.0f};
    }
    camera.LookAt(eye, target);
    orbit.SetCamera(&camera);
}

bool StageViewport::ProjectInFront(const glm::vec3& world, glm::vec2& at) const
{
    if (glm::dot(world - camera.eye, camera.ViewDirection()) < 0.0f) return false;
    glm::vec2 out;
    if (!camera.WorldToPixels(world, glm::vec2(width, height), out)) return false;
    if (!std::isfinite(out.x) || !std::isfinite(out.y)) return false;
    at = out;
    return true;
}

bool StageViewport::ProjectToScreen(const glm::vec3& world, glm::vec2& screen) const
{
    glm::vec2 out;
    if (!ProjectInFront(world, out)) return false;
    screen = out;
    return out.x >= 0.0f && out.x <= static_cast<float>(width) && out.y >= 0.0f && out.y <= static_cast<float>(height);
}

void StageViewport::SetStoredPose(const std::array<float, 3>* eye, const std::array<float, 4>* rotation)
{
    ResetView();
    if (eye) camera.eye = {(*eye)[0], (*eye)[1], (*eye)[2]};
    if (rotation)
    {
        const glm::quat q((*rotation)[3], (*rotation)[0], (*rotation)[1], (*rotation)[2]);
        // A zero or non-finite quaternion from a file keeps the default orientation.
        const float len = glm::length(q);
        if (std::isfinite(len) && len > 1e-6f) camera.orientation = q / len;
    }
}

void StageViewport::GetStoredPose(std::array<float, 3>& eye, std::array<float, 4>& rotation) const
{
    eye = {camera.eye.x, camera.eye.y, camera.eye.z};
    rotation = {camera.orientation.x, camera.orientation.y, camera.orientation.z, camera.orientation.w};
}

// ---- render targets ------------------------------------------------------------------------

void StageViewport::Resize(int newWidth, int newHeight)
{
    if (newWidth < kMinimumSide || newHeight < kMinimumSide) return;
    if (newWidth == width && newHeight == height && viewTarget) return;
    PickFormatScope rgb;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const int samples = std::max(0, std::min(kRequestedSamples, static_cast<int>(maxSamples)));
    // All three targets and the pick buffer of the new size, or none: when any cannot be had
    // (a size past the GPU's limit) the old targets, size and projection stay together.
    GlFboRef view = MakeTarget(newWidth, newHeight, samples);
    GlFboRef pick = view ? MakeTarget(newWidth, newHeight, 0) : nullptr;
    GlFboRef resolved = pick ? MakeTarget(newWidth, newHeight, 0) : nullptr;
    if (!view || !pick || !resolved) return;
    std::vector<uint8_t> pixels;
    try
    {
        pixels.assign(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight) * 4u, 0);
    }
    catch (const std::bad_alloc&)
    {
        return;
    }
    viewTarget = view;
    pickTarget = pick;
    mResolved = resolved;
    // The picture is shown pixel for pixel: sampled nearest, the software renderer copies it
    // instead of filtering every pixel.
    glBindTexture(GL_TEXTURE_2D, resolved->GetColourTexture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    pickPixels = std::move(pixels);
    camera.SetPerspective(static_cast<float>(look.viewAngle), static_cast<float>(newWidth) / static_cast<float>(newHeight),
                          0.01f, 1000.0f);
    width = newWidth;
    height = newHeight;
    orbit.SetViewHeight(static_cast<float>(height));
    if (links.readPickBuffer) links.readPickBuffer();
}

unsigned StageViewport::GetImageTexture() const { return mResolved ? mResolved->GetColourTexture() : 0u; }
int StageViewport::GetViewSamples() const { return viewTarget ? viewTarget->GetSamples() : 0; }

void StageViewport::DrawFrame()
{
    if (!viewTarget) return;
    const auto start = std::chrono::steady_clock::now();
    DrawFrameUntimed();
    lastDrawTime = std::chrono::steady_clock::now() - start;
    ++framesDrawn;
}

void StageViewport::DrawFrameUntimed()
{
    if (screenshotScale != 0)
    {
        const int scale = screenshotScale;
        const int oldWidth = width, oldHeight = height;
        Resize(scale * width, scale * height);
        screenshotScale = 0;
        // A size the GPU cannot render leaves the targets at the old size (or none): the
        // picture of that size is not the one asked for, and is not written in its place.
        if (width == scale * oldWidth && height == scale * oldHeight && viewTarget && mResolved)
        {
            DrawFrameUntimed();
            std::filesystem::path written;
            if (ExportTextureAsPng(GlTextureView{mResolved->GetColourTexture(), width, height}, "Viewport", written))
                ShellOpenPathOrNotify(written.parent_path());
        }
        else
        {
            LogMessage("Viewport", LogLevel_Warning, "No viewport screenshot: %d x %d pixels is more than this GPU can render",
                       scale * oldWidth, scale * oldHeight);
        }
        Resize(oldWidth, oldHeight);
    }
    Render(true);
    // Hovering, the surface-point marker and the object menu read the pixels between clicks,
    // so they follow every camera move. While a held button steers the camera the read waits
    // for its release, which reads them anyway.
    // Objects moved, hidden, made or removed by what is no gesture here (playback, cues, a
    // peer's record) are found the same way: the meshes the pick pass would draw now are
    // compared with those it drew for the last read, on the CPU, so that an unchanged stage
    // reads nothing back.
    const bool steering = mouseDown || lookMode;
    const bool cameraMoved = camera.ProjectionMatrix() * camera.ViewMatrix() != pickViewProjection;
    const bool stageChanged =
        !pickBufferStale && !steering && !cameraMoved && CollectPickDraws(&links, nullptr, look.hideVirtualObjects) != pickDraws;
    if (pickBufferStale || ((cameraMoved || stageChanged) && !steering))
    {
        pickBufferStale = false;
        ReadPickBuffer();
    }
}

bool StageViewport::EnsureDrawResources()
{
    if (!mProgram)
    {
        GlProgramSources sources;
        sources.vertex = kVertexShader;
        sources.fragment = kFragmentShader;
        sources.attribLocations = {{"ciColor", GlAttrib_Color}};
        mProgram = GlProgram::Build(sources);
        if (!mProgram) return false;
    }
    if (!mFloorDirty) return true;
    mFloorDirty = false;
    if (!mGridVao) glGenVertexArrays(1, &mGridVao);
    if (!mGridVbo) glGenBuffers(1, &mGridVbo);
    glBindVertexArray(mGridVao);
    glBindBuffer(GL_ARRAY_BUFFER, mGridVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gridLines.size() * sizeof(ViewportLineVertex)), gridLines.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(GlAttrib_Position);
    glVertexAttribPointer(GlAttrib_Position, 3, GL_FLOAT, GL_FALSE, sizeof(ViewportLineVertex), nullptr);
    glEnableVertexAttribArray(GlAttrib_Color);
    glVertexAttribPointer(GlAttrib_Color, 3, GL_FLOAT, GL_FALSE, sizeof(ViewportLineVertex),
                          reinterpret_cast<const void*>(sizeof(glm::vec3)));

    // The floor slab: its top face at y = 0, 0.1 m thick, white so that the colour tints it.
    const float half = static_cast<float>(look.tileSize * look.tileCount);
    const glm::vec3 lo(-half, -0.1f, -half), hi(half, 0.0f, half);
    std::vector<ViewportLineVertex> slab;
    std::vector<uint32_t> indices;
    auto face = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, float shade) {
        const uint32_t base = static_cast<uint32_t>(slab.size());
        for (const glm::vec3& p : {a, b, c, d}) slab.push_back({p, glm::vec3(shade)});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
    };
    face({lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, 1.0f);  // top
    face({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, 0.5f);  // bottom
    face({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, 0.7f);
    face({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, 0.7f);
    face({lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, 0.6f);
    face({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, 0.6f);
    if (!mFloorVao) glGenVertexArrays(1, &mFloorVao);
    if (!mFloorVbo) glGenBuffers(1, &mFloorVbo);
    if (!mFloorIbo) glGenBuffers(1, &mFloorIbo);
    glBindVertexArray(mFloorVao);
    glBindBuffer(GL_ARRAY_BUFFER, mFloorVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(slab.size() * sizeof(ViewportLineVertex)), slab.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mFloorIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(GlAttrib_Position);
    glVertexAttribPointer(GlAttrib_Position, 3, GL_FLOAT, GL_FALSE, sizeof(ViewportLineVertex), nullptr);
    glEnableVertexAttribArray(GlAttrib_Color);
    glVertexAttribPointer(GlAttrib_Color, 3, GL_FLOAT, GL_FALSE, sizeof(ViewportLineVertex),
                          reinterpret_cast<const void*>(sizeof(glm::vec3)));
    mFloorIndexCount = static_cast<int>(indices.size());
    glBindVertexArray(0);
    return true;
}

void StageViewport::RebuildFloor()
{
    const int tiles = std::max(1, look.tileCount);
    const int size = std::max(1, look.tileSize);
    const float half = static_cast<float>(size * tiles);
    gridLines.clear();
    // The two centre lines first: dark blue along z, dark red along x.
    gridLines.push_back({{0.0f, 0.0f, -half}, {0.0f, 0.0f, 0.25f}});
    gridLines.push_back({{0.0f, 0.0f, half}, {0.0f, 0.0f, 0.25f}});
    gridLines.push_back({{-half, 0.0f, 0.0f}, {0.25f, 0.0f, 0.0f}});
    gridLines.push_back({{half, 0.0f, 0.0f}, {0.25f, 0.0f, 0.0f}});
    for (int i = 0; i <= 2 * tiles; ++i)
    {
        if (i == tiles) continue;
        const float at = static_cast<float>(i * size) - half;
        gridLines.push_back({{at, 0.0f, -half}, look.gridColour});
        gridLines.push_back({{at, 0.0f, half}, look.gridColour});
        gridLines.push_back({{-half, 0.0f, at}, look.gridColour});
        gridLines.push_back({{half, 0.0f, at}, look.gridColour});
    }
    mFloorDirty = true;
    ++mFloorVersion;
    if (links.floorRebuilt) links.floorRebuilt();
}

std::shared_ptr<TriangleMesh> StageViewport::BuildFloorMesh() const
{
    const float half = static_cast<float>(std::max(1, look.tileSize) * std::max(1, look.tileCount));
    const glm::vec3 lo(-half, -0.1f, -half), hi(half, 0.0f, half);
    auto mesh = std::make_shared<TriangleMesh>();
    auto face = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec3 normal) {
        const uint32_t base = static_cast<uint32_t>(mesh->positions.size());
        for (const glm::vec3& p : {a, b, c, d})
        {
            mesh->positions.push_back(p);
            mesh->normals.push_back(normal);
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh->indices.push_back(base + i);
    };
    face({lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {0, 1, 0});
    face({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {0, -1, 0});
    face({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 0, 1});
    face({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {0, 0, -1});
    face({lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {-1, 0, 0});
    face({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {1, 0, 0});
    return mesh;
}

void StageViewport::ApplyLookPreferences(const float background[3], const float floor[3], const float grid[3],
                                         int tileCount, int tileSize, bool drawFloor)
{
    look.backgroundColour = {background[0], background[1], background[2]};
    look.floorColour = {floor[0], floor[1], floor[2]};
    look.gridColour = {grid[0], grid[1], grid[2]};
    look.tileCount = std::clamp(tileCount, 1, 64);
    look.tileSize = std::clamp(tileSize, 1, 10);
    look.drawFloor = drawFloor;
    RebuildFloor();
}

void StageViewport::ResolveView()
{
    if (!viewTarget || !mResolved) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, viewTarget->GetId());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, mResolved->GetId());
    mResolved->MarkWritten();
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

std::vector<float> StageViewport::ColourPassKey() const
{
    const glm::vec3 e = camera.eye;
    const glm::quat& q = camera.orientation;
    return {e.x, e.y, e.z, q.x, q.y, q.z, q.w, camera.verticalFovDegrees, camera.aspect,
            static_cast<float>(width), static_cast<float>(height), look.floorColour.r, look.floorColour.g,
            look.floorColour.b, look.backgroundColour.r, look.backgroundColour.g, look.backgroundColour.b,
            static_cast<float>(look.drawFloor), static_cast<float>(viewTarget ? viewTarget->GetId() : 0u),
            static_cast<float>(mFloorVersion & 0xFFFFu), static_cast<float>(mFloorVersion >> 16)};
}

void StageViewport::Render(bool colourPass)
{
    GlFboRef target = colourPass ? viewTarget : pickTarget;
    if (!target || width <= 0 || height <= 0) return;
    if (colourPass)
    {
        // The software renderer pays for every multisampled pass: a picture of the floor and
        // of objects that can say what their picture is drawn from, seen from the same place,
        // stays as it is.
        const SceneRoot* root = GetSceneRoot();
        std::vector<float> key = ColourPassKey();
        key.push_back(look.hideVirtualObjects ? 1.0f : 0.0f);
        // The helper sphere every sphere of the picture is drawn with (its radius preference).
        key.push_back(static_cast<float>(GetObjectsWindow().HelperSphereVersion()));
        bool keyed = gizmo.targetCount == 0 && SurfacePointPlacing().mode == 0 &&
                     !(links.projectionStudyActive && links.projectionStudyActive());
        // The calibration's helper spheres are drawn over every object: their sets change
        // (a rebuild, the last calibration camera gone) while the objects stay as they were.
        key.push_back(links.drawCalibrationHelpers ? 1.0f : 0.0f);
        if (links.drawCalibrationHelpers)
        {
            if (links.calibrationHelpersKey)
                links.calibrationHelpersKey(key);
            else
                keyed = false;
        }
        if (root)
            for (ViewportActor* a : root->ActorCollection.items)
            {
                if (!keyed) break;
                if (!a) continue;
                key.insert(key.end(), {static_cast<float>(a->Type), IsDrawnHidden(a) ? 1.0f : 0.0f});
                // Every object is drawn with its tracker-follow spheres (DrawActor).
                a->AppendTrackerFollowSphereKey(key);
                keyed = a->AppendViewportPictureKey(key);
            }
        if (keyed && key == mLastPassKey) return;
        if (keyed) mLastPassKey = std::move(key);
        else mLastPassKey.clear();
    }
    GLint previousFbo = 0, previousViewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    glGetIntegerv(GL_VIEWPORT, previousViewport);
    const GLboolean depthWas = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean blendWas = glIsEnabled(GL_BLEND);
    target->Bind();
    glViewport(0, 0, width, height);
    const glm::vec3 bg = colourPass ? look.backgroundColour : glm::vec3(0.0f);
    glClearColor(bg.r, bg.g, bg.b, colourPass ? 1.0f : 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (colourPass && EnsureDrawResources())
    {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        // The objects draw themselves under the viewport camera's matrices.
        glmat::ScopedMatrices keepMatrices;
        glmat::SetProjection(camera.ProjectionMatrix());
        glmat::SetModelView(camera.ViewMatrix());
        const bool study = links.projectionStudyActive && links.projectionStudyActive();
        if (study)
        {
            if (links.drawProjectionStudy) links.drawProjectionStudy();
            if (links.projectionStudyShowsProps && links.projectionStudyShowsProps())
            {
                std::vector<ViewportActor*> props;
                CollectActorsOfTypes(props, {ViewportActorType_Prop});
                for (ViewportActor* a : props) DrawActor(*this, a, camera.ProjectionMatrix() * camera.ViewMatrix());
            }
        }
        else
            DrawStageScene(blendWas);
        if (links.drawCalibrationHelpers) links.drawCalibrationHelpers();
    }
    if (!colourPass)
    {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        pickDraws = CollectPickDraws(&links, &pickStandIns, look.hideVirtualObjects);
        DrawPickDraws(camera.ProjectionMatrix() * camera.ViewMatrix(), pickDraws);
    }
    if (depthWas)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    if (colourPass && !gizmo.dragActive && SurfacePointPlacing().mode != 1 && links.drawGizmo) links.drawGizmo();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    if (colourPass) ResolveView();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    glViewport(previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
}

// The normal picture: floor and grid, then the solid objects in collection order, then the
// devices and masked screens farthest first.
void StageViewport::DrawStageScene(bool blendWas)
{
    const glm::mat4 viewProjection = camera.ProjectionMatrix() * camera.ViewMatrix();
    mProgram->Uniform("uViewProjection", viewProjection);
    mProgram->Bind();
    if (look.drawFloor)
    {
        // The slab is pushed back a little so that the grid on its top face wins the depth test.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
        mProgram->Uniform("uColour", look.floorColour);
        glBindVertexArray(mFloorVao);
        glDrawElements(GL_TRIANGLES, mFloorIndexCount, GL_UNSIGNED_INT, nullptr);
        glDisable(GL_POLYGON_OFFSET_FILL);
        mProgram->Uniform("uColour", glm::vec3(1.0f));
        glBindVertexArray(mGridVao);
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(gridLines.size()));
    }
    glBindVertexArray(0);
    glUseProgram(0);

    // Solid objects in collection order, then devices and masked screens farthest first.
    std::vector<int32_t> solidKinds = {ViewportActorType_Model3D,         ViewportActorType_Fixture,
                                       ViewportActorType_FixturePlacement, ViewportActorType_ZovAdaruSystem,
                                       ViewportActorType_Marker,           ViewportActorType_NullObject,
                                       ViewportActorType_Primitive,        ViewportActorType_Prop};
    std::vector<int32_t> sortedKinds = {ViewportActorType_Okul,           ViewportActorType_Projector,
                                        ViewportActorType_Thrower,        ViewportActorType_VortrackSensor,
                                        ViewportActorType_VortrackSystem, ViewportActorType_OkulSystem};
    if (look.hideVirtualObjects)
    {
        std::erase_if(solidKinds, IsVirtualObjectKind);
        std::erase_if(sortedKinds, IsVirtualObjectKind);
    }
    std::vector<ViewportActor*> solid, sorted;
    CollectActorsOfTypes(solid, solidKinds);
    CollectActorsOfTypes(sorted, sortedKinds);
    // A screen whose opacity mask shows is partly clear: it is drawn with the devices, after
    // what lies behind it, so that its clear parts show that instead of hiding it in the depth
    // buffer.
    std::vector<ViewportActor*> screens;
    CollectActorsOfTypes(screens, {ViewportActorType_VideoScreen});
    for (ViewportActor* s : screens)
    {
        const auto* screen = dynamic_cast<const VVideoScreen*>(s);
        (screen && screen->MaskActive ? sorted : solid).push_back(s);
    }
    glDisable(GL_BLEND);
    for (ViewportActor* a : solid) DrawActor(*this, a, viewProjection);
    if (blendWas) glEnable(GL_BLEND);
    const glm::vec3 eye = camera.eye;
    std::sort(sorted.begin(), sorted.end(), [&eye](ViewportActor* a, ViewportActor* b) {
        return glm::distance(eye, a->Position.current) > glm::distance(eye, b->Position.current);
    });
    for (ViewportActor* a : sorted) DrawActor(*this, a, viewProjection);
}

// ---- navigation ----------------------------------------------------------------------------

void StageViewport::OnMousePress(int button, glm::vec2 at)
{
    mouseDown = false;
    // Only a left drag moves a handle: a right or middle press on one would start a drag that
    // never steps, hiding the gizmo and stopping the wheel instead of looking or panning.
    if (button == 0)
    {
        const bool gizmoDrag = links.gizmoBeginDrag && links.gizmoBeginDrag(at);
        gizmo.pressTaken = gizmoDrag;
        if (gizmoDrag) return;
    }
    if (button == 1)
    {
        lookMode = true;
        if (smoothCamera)
        {
            yawRate = pitchRate = 0.0f;
            flyVelocity = glm::vec3(0.0f);
            lookStart = at;
        }
    }
    rectangleCorner = at;
    mLastDragCursor = at;
    mHaveLastDrag = true;
    orbit.MouseDown(at);
}

void StageViewport::OnMouseMove(glm::vec2 at)
{
    if (externalDrag && !(links.addStateHoldsItem && links.addStateHoldsItem()))
    {
        // The item's button was pressed in another window, so its release never reaches
        // OnMouseUp here: the drag mode it set goes back to idle with it, or the next click on
        // the picture would select nothing.
        externalDrag = false;
        if (dragMode == ViewportDrag_Object && !mouseDown) dragMode = ViewportDrag_None;
    }
    if (!mHaveLastDrag) mLastDragCursor = at;
    cursor = at;
    gizmo.cursor = at;
}

void StageViewport::OnMouseDrag(int button, glm::vec2 at, bool isLeft, bool isMiddle)
{
    if (isLeft) leftPressed = true;
    if (externalDrag) return;
    mouseDown = true;
    if (isLeft)
    {
        const bool stepped = links.gizmoDrag && links.gizmoDrag(at);
        if (dragMode == ViewportDrag_None)
        {
            const bool holdsItem = links.addStateHoldsItem && links.addStateHoldsItem();
            dragMode = (!stepped && !holdsItem) ? ViewportDrag_Rectangle : ViewportDrag_Object;
        }
    }
    if (lookMode)
    {
        // The look turns once a frame, with the right button's drag: every held button calls
        // here, and a second one beside the right would apply a smooth camera's kept rates again.
        if (button == 1)
        {
            MouseLook();
            mLastDragCursor = at;
        }
    }
    else if (isMiddle)
        orbit.MouseDrag(at, false, true, false);
}

void StageViewport::MouseLook()
{
    const glm::vec2 delta = cursor - mLastDragCursor;
    // Straight down or up the world's up axis the cross product has no direction (its
    // normalisation would turn the camera into NaN): the camera's own right axis stands in.
    const glm::vec3 across = glm::cross(camera.worldUp, glm::normalize(camera.ViewDirection()));
    const float acrossLength = glm::length(across);
    const glm::vec3 R = acrossLength > 1e-6f ? across / acrossLength : -glm::normalize(camera.Right());
    float yaw = 0.0f, pitch = 0.0f;
    if (!smoothCamera)
    {
        yaw = -delta.x / 100.0f;
        pitch = delta.y / 100.0f;
    }
    else
    {
        yawRate -= delta.x / 10000.0f;
        pitchRate += delta.y / 10000.0f;
        auto damp = [](float rate) {
            if (std::fabs(rate) <= 0.002f) return 0.0f;
            return rate > 0.0f ? rate - 0.002f : rate + 0.002f;
        };
        yaw = damp(yawRate);
        pitch = damp(pitchRate);
    }
    if (cameraMode == CameraMode_Pilot)
    {
        const glm::quat q = glm::angleAxis(yaw, camera.worldUp) * glm::angleAxis(pitch, R);
        camera.orientation = glm::normalize(q * camera.orientation);
        return;
    }
    const glm::vec3 pivot = gizmo.targetCount >= 1 ? gizmo.pivot : camera.eye + camera.ViewDirection() * camera.pivotDistance;
    if (camera.Up().y < 0.0f)
    {
        yaw = -yaw;
        pitch = -pitch;
    }
    const glm::quat q = glm::angleAxis(yaw, camera.worldUp) * glm::angleAxis(pitch, R);
    camera.eye = pivot + q * (camera.eye - pivot);
    camera.orientation = glm::normalize(q * camera.orientation);
}

void StageViewport::UpdateFlyMovement(const std::function<bool(char key)>& keyHeld)
{
    if (!lookMode || externalDrag || !keyHeld) return;
    const glm::mat4 view = camera.ViewMatrix();
    const glm::vec3 right(view[0][0], view[1][0], view[2][0]);
    const glm::vec3 up(view[0][1], view[1][1], view[2][1]);
    const glm::vec3 back(view[0][2], view[1][2], view[2][2]);
    const bool rise = keyHeld('e') || keyHeld(' ');
    glm::vec3 delta(0.0f);
    if (!smoothCamera)
    {
        const glm::vec3 forward = camera.ViewDirection();
        if (keyHeld('w')) delta += forward;
        if (keyHeld('s')) delta -= forward;
        if (keyHeld('a')) delta -= right;
        if (keyHeld('d')) delta += right;
        if (keyHeld('q')) delta -= camera.worldUp;
        if (rise) delta += camera.worldUp;
    }
    else
    {
        if (keyHeld('w')) flyVelocity.z -= 0.01f;
        if (keyHeld('s')) flyVelocity.z += 0.01f;
        if (keyHeld('a')) flyVelocity.x -= 0.01f;
        if (keyHeld('d')) flyVelocity.x += 0.01f;
        if (keyHeld('q')) flyVelocity.y -= 0.01f;
        if (rise) flyVelocity.y += 0.01f;
        delta = flyVelocity.x * right + flyVelocity.y * up + flyVelocity.z * back;
    }
    if (delta == glm::vec3(0.0f)) return;
    movedByKeys = true;
    camera.eye += delta * flySpeed;
}

void StageViewport::OnMouseWheel(float amount, bool ctrlHeld)
{
    if (externalDrag || gizmo.dragActive) return;
    if (lookMode)
    {
        const double speed = flySpeed;
        const double a = static_cast<double>(amount);
        double next = speed;
        // A whole notch or more scales by 1.1 times the notches; a touchpad's or smooth wheel's
        // part of a notch scales by 1.1 raised to it, so that scrolling up never slows down.
        if (a >= 1.0)
            next = speed * 1.1 * a;
        else if (a > 0.0)
            next = speed * std::pow(1.1, a);
        else if (a <= -1.0)
            next = speed / (1.1 * -a);
        else if (a < 0.0)
            next = speed / std::pow(1.1, -a);
        // Held within reach: a speed of nothing never grows again, an endless one flies to NaN.
        if (std::isfinite(next)) flySpeed = static_cast<float>(std::clamp(next, 1e-4, 1e4));
    }
    else
        orbit.MouseWheel(ctrlHeld ? amount * 0.1f : amount);
    if (links.readPickBuffer) links.readPickBuffer();
}

void StageViewport::OnMouseUp(glm::vec2 at, bool releaseLeft)
{
    (void)at;
    if (links.readPickBuffer) links.readPickBuffer();
    mouseDown = false;
    gizmo.dragging = false;
    gizmo.duplicatePending = false;
    if (gizmo.moved && links.commitTransformEdit) links.commitTransformEdit();
    gizmo.moved = false;
    gizmo.firstStepPending = true;
    gizmo.dragActive = false;
    movedByKeys = false;
    lookMode = false;
    if (dragMode == ViewportDrag_Rectangle && links.selectInRectangle)
    {
        glm::vec2 lo, hi;
        GetSelectionRectangle(lo, hi);
        links.selectInRectangle(lo, hi);
    }
    dragMode = ViewportDrag_None;
    orbit.MouseUp();
    mHaveLastDrag = false;
    if (releaseLeft) leftPressed = false;
}

void StageViewport::BeginExternalDrag()
{
    externalDrag = true;
    dragMode = ViewportDrag_Object;
    rectangleCorner = {static_cast<float>(width) + cursor.x, static_cast<float>(height) + cursor.y};
}

void StageViewport::EndExternalDrag()
{
    externalDrag = false;
    dragMode = ViewportDrag_Object;
}

bool StageViewport::IsRectangleSelectionActive() const
{
    if (dragMode != ViewportDrag_Rectangle) return false;
    glm::vec2 lo, hi;
    GetSelectionRectangle(lo, hi);
    return (hi.x - lo.x) * (hi.y - lo.y) >= 100.0f;
}

void StageViewport::GetSelectionRectangle(glm::vec2& min, glm::vec2& max) const
{
    min = glm::min(cursor, rectangleCorner);
    max = glm::max(cursor, rectangleCorner);
}

std::string StageViewport::FormatFlySpeed() const
{
    char text[64];
    std::snprintf(text, sizeof(text), "Speed: %.2f", flySpeed);
    return text;
}
