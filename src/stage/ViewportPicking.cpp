#include "stage/ViewportPicking.h"

#include "core/util/GlFbo.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportMeasures.h"
#include "stage/objects/PrimitiveMeshes.h"
#include "trackpoints/zovadaru/ZovAdaruPoint.h"

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace
{
constexpr uint32_t kBase = 255u;
constexpr uint32_t kBaseSquared = kBase * kBase;  // 65025
// The sphere a tracker-follow point is clicked by: 10 mm, the helper-sphere radius default,
// whatever radius the viewport draws the points with.
constexpr float kHelperSphereRadius = 0.01f;

bool IsHiddenForPicking(const ViewportActor* a)
{
    if (a->Hidden.current) return true;
    bool inherited = false;
    return GetInheritedActorFlag(a, PropId_Hidden, inherited) && inherited;
}

// One mesh streamed into a vertex array made for the pass: the pick pass runs only on demand,
// and its names never outlive the context that drew them.
class MeshStreamer
{
public:
    MeshStreamer()
    {
        glGenVertexArrays(1, &mVao);
        glGenBuffers(2, mBuffers);
    }
    ~MeshStreamer()
    {
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(2, mBuffers);
        glDeleteVertexArrays(1, &mVao);
    }
    MeshStreamer(const MeshStreamer&) = delete;
    MeshStreamer& operator=(const MeshStreamer&) = delete;

    void Draw(const TriangleMesh& mesh)
    {
        if (mesh.Empty() || mesh.indices.empty()) return;
        glBindVertexArray(mVao);
        glBindBuffer(GL_ARRAY_BUFFER, mBuffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.positions.size() * sizeof(glm::vec3)),
                     mesh.positions.data(), GL_STREAM_DRAW);
        glEnableVertexAttribArray(GlAttrib_Position);
        glVertexAttribPointer(GlAttrib_Position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDisableVertexAttribArray(GlAttrib_TexCoord0);
        glVertexAttrib4f(GlAttrib_TexCoord0, 0.0f, 0.0f, 0.0f, 1.0f);
        glDisableVertexAttribArray(GlAttrib_Normal);
        glVertexAttrib3f(GlAttrib_Normal, 0.0f, 0.0f, 1.0f);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mBuffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(uint32_t)),
                     mesh.indices.data(), GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, nullptr);
    }

private:
    GLuint mVao = 0;
    GLuint mBuffers[2] = {0, 0};
};

const TriangleMesh& HelperSphere()
{
    static const TriangleMesh sphere = MakeSphereMesh(kHelperSphereRadius, 12);
    return sphere;
}

bool IsSurfaceMarkerType(int32_t type)
{
    return type == ViewportActorType_VideoScreen || type == ViewportActorType_Primitive ||
           type == ViewportActorType_Model3D;
}
}  // namespace

// ---- colour codes ------------------------------------------------------------------------------

PickColourBytes PickColourOf(uint32_t id)
{
    if (id == kPersonPropId) return {255, 255, 255};
    PickColourBytes c;
    c.r = static_cast<uint8_t>(std::min<uint32_t>(id / kBaseSquared, 254u));
    c.g = static_cast<uint8_t>((id % kBaseSquared) / kBase);
    c.b = static_cast<uint8_t>((id % kBaseSquared) % kBase);
    return c;
}

glm::vec4 PickColourCode(uint32_t id)
{
    const PickColourBytes c = PickColourOf(id);
    return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f, 1.0f};
}

uint32_t DecodePickColour(uint8_t r, uint8_t g, uint8_t b)
{
    if (r == 255 && g == 255 && b == 255) return kPersonPropId;
    return static_cast<uint32_t>(r) * kBaseSquared + static_cast<uint32_t>(g) * kBase + static_cast<uint32_t>(b);
}

// ---- the pick pass -----------------------------------------------------------------------------

bool IsVirtualObjectKind(int32_t type)
{
    switch (type)
    {
    case ViewportActorType_Model3D:
    case ViewportActorType_Fixture:
    case ViewportActorType_Primitive:
    case ViewportActorType_VideoScreen:
    case ViewportActorType_Okul:
    case ViewportActorType_Projector: return false;
    default: return true;
    }
}

std::vector<PickDraw> CollectPickDraws(const ViewportInteractionLinks* links, std::vector<PickStandIn>* standIns,
                                       bool hideVirtualObjects)
{
    if (standIns) standIns->clear();
    std::vector<PickDraw> draws;
    std::vector<ViewportActor*> objects;
    if (links && links->projectionStudyActive && links->projectionStudyActive())
    {
        const bool props = links->projectionStudyShowsProps && links->projectionStudyShowsProps();
        std::vector<int32_t> types = {ViewportActorType_Model3D, ViewportActorType_Primitive,
                                      ViewportActorType_Projector, ViewportActorType_VideoScreen};
        if (props) types.push_back(ViewportActorType_Prop);
        CollectActorsOfTypes(objects, types);
        std::erase_if(objects, [&](const ViewportActor* a) {
            if (!a) return true;
            if (a->Type == ViewportActorType_Prop) return false;
            return !links->projectionStudyContains || !links->projectionStudyContains(a);
        });
    }
    else
    {
        CollectActorsOfTypes(objects, AllActorTypes);
        // What the picture leaves out cannot be clicked, nor stand in front of what it shows.
        if (hideVirtualObjects)
            std::erase_if(objects, [](const ViewportActor* a) { return !a || IsVirtualObjectKind(a->Type); });
    }
    const SurfacePointPlacingRecord& placing = SurfacePointPlacing();
    // Ids past the code (a file may name any 32-bit id) borrow codes from the top of the range
    // down, passing over every id an object on the stage has, so that a borrowed code never
    // reads as another object's id; cut to the code instead, such ids picked nothing, or the
    // object whose id their cut bytes spelled.
    std::unordered_set<uint32_t> idsOnStage;
    uint32_t nextCode = kLargestPickCodeId;
    auto lendCode = [&](uint32_t id) -> uint32_t {
        if (idsOnStage.empty())
            if (const SceneRoot* root = GetSceneRoot())
                for (const ViewportActor* o : root->ActorCollection.items)
                    if (o) idsOnStage.insert(o->VXId());
        while (nextCode > 0 && idsOnStage.count(nextCode)) --nextCode;
        if (nextCode == 0) return 0;  // every code is an id: the object stays out of the buffer
        const uint32_t code = nextCode--;
        if (standIns) standIns->push_back({code, id});
        return code;
    };
    for (ViewportActor* a : objects)
    {
        if (!a || a->Type == ViewportActorType_Canvas || !a->MeshBuilt || !a->Mesh) continue;
        // While surface points are placed on one object, the others let the clicks through.
        if (placing.mode == 1 && placing.target != a) continue;
        if (IsHiddenForPicking(a)) continue;
        uint32_t code = a->VXId();
        if (code > kLargestPickCodeId && code != kPersonPropId && (code = lendCode(code)) == 0) continue;
        draws.push_back({code, a->GetPickModelMatrix(), a->Mesh.get(), a->Mesh->positions.size(), a->Mesh->indices.size(), a->Mesh});
        // What the object draws besides its mesh is clicked as the object: its tracker-follow
        // points (a helper sphere each, sized by the object) and the extra meshes it names (a
        // tracking system's trackers and LEDs).
        const TriangleMesh& sphere = HelperSphere();
        for (size_t i = 0; i < a->TrackFolObjPts.items.size(); ++i)
            if (const ZovAdaruPoint* point = a->FollowPoint(i))
                draws.push_back({code, glm::scale(glm::translate(a->WorldMatrix, point->Pos.current), a->Size.current),
                                 &sphere, sphere.positions.size(), sphere.indices.size(), nullptr});
        std::vector<ExtraPickMesh> extra;
        a->AppendExtraPickMeshes(extra);
        for (const ExtraPickMesh& e : extra)
            if (e.mesh) draws.push_back({code, e.transform, e.mesh.get(), e.mesh->positions.size(), e.mesh->indices.size(), e.mesh});
    }
    return draws;
}

void DrawPickDraws(const glm::mat4& viewProjection, const std::vector<PickDraw>& draws)
{
    GlProgramRef program = UseBuiltinShader(Shader_SolidColor);
    if (!program) return;
    const GLboolean blendWas = glIsEnabled(GL_BLEND);
    glDisable(GL_BLEND);
    MeshStreamer streamer;
    for (const PickDraw& d : draws)
    {
        program->Bind();
        program->Uniform("color", PickColourCode(d.code));
        program->Uniform("ciModelViewProjection", viewProjection * d.model);
        streamer.Draw(*d.mesh);
    }
    glUseProgram(0);
    if (blendWas) glEnable(GL_BLEND);
}

void StageViewport::ReadPickBuffer()
{
    if (!viewTarget || !pickTarget) return;
    Render(false);
    const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
    if (pickPixels.size() != expected || expected == 0) return;
    pickViewProjection = camera.ProjectionMatrix() * camera.ViewMatrix();
    GLint previousRead = 0, previousAlignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pickTarget->GetId());
    WaitForGlBeforeReadBack();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pickPixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
}

ViewportActor* StageViewport::PickActorAt(glm::ivec2 pixel) const
{
    if (pixel.x < 0 || pixel.x >= width || pixel.y < 0 || pixel.y >= height) return nullptr;
    const std::size_t offset =
        4u * (static_cast<std::size_t>(pixel.x) + static_cast<std::size_t>(height - 1 - pixel.y) * static_cast<std::size_t>(width));
    if (pickPixels.empty() || offset + 3 >= pickPixels.size()) return nullptr;
    uint32_t id = DecodePickColour(pickPixels[offset], pickPixels[offset + 1], pickPixels[offset + 2]);
    if (id == 0) return nullptr;
    for (const PickStandIn& s : pickStandIns)
        if (s.code == id)
        {
            id = s.id;
            break;
        }
    const SceneRoot* root = GetSceneRoot();
    if (!root) return nullptr;
    for (ViewportActor* a : root->ActorCollection.items)
        if (a && a->VXId() == id) return a;
    return nullptr;
}

glm::vec3 StageViewport::RayHitOnPlane(glm::vec2 pixel, glm::vec3 planePoint) const
{
    // (0, 1, 0) stands for "no point": a ray along the plane meets it nowhere, and one that
    // only just leans to it meets it too far off to place anything there.
    const glm::vec3 none(0.0f, 1.0f, 0.0f);
    if (width <= 0 || height <= 0) return none;
    const StageRay ray = CameraRayAt(ViewportPickView(*this), pixel);
    const float denominator = ray.direction.y;
    if (!std::isfinite(denominator) || std::fabs(denominator) < 1e-6f) return none;
    // A hit behind the camera is a point all the same (a camera under the plane looking up).
    const float t = (planePoint.y - ray.origin.y) / denominator;
    const glm::vec3 hit = ray.origin + t * ray.direction;
    if (!std::isfinite(hit.x) || !std::isfinite(hit.z)) return none;
    // On the plane exactly: what is placed there stands at the plane's own height.
    return glm::vec3(hit.x, planePoint.y, hit.z);
}

PickView ViewportPickView(const StageViewport& viewport)
{
    return PickView{&viewport.camera, glm::vec2(std::max(1, viewport.width), std::max(1, viewport.height))};
}

// ---- selection by rectangle ----------------------------------------------------------------------

void SelectActorsInRectangle()
{
    StageViewport* viewport = GetStageViewport();
    if (!viewport || !viewport->IsRectangleSelectionActive()) return;
    glm::vec2 lo, hi;
    viewport->GetSelectionRectangle(lo, hi);
    ObjectsWindow& window = GetObjectsWindow();
    // The rectangle replaces the selection, a selected measure's too; a measure being placed
    // goes on.
    window.DeselectAllObjects();
    GetMeasureList().selected = -1;
    std::vector<ViewportActor*> objects;
    CollectActorsOfTypes(objects, AllActorTypes);
    for (ViewportActor* a : objects)
    {
        if (!a || a->Type == ViewportActorType_Canvas || IsHiddenForPicking(a)) continue;
        if (viewport->look.hideVirtualObjects && IsVirtualObjectKind(a->Type)) continue;
        std::vector<glm::vec3> candidates{a->GetWorldPosition()};
        a->AppendRectangleCandidates(candidates);
        for (const glm::vec3& point : candidates)
        {
            glm::vec2 screen(0.0f);
            if (!viewport->ProjectToScreen(point, screen)) continue;
            if (screen.x >= lo.x && screen.x <= hi.x && screen.y >= lo.y && screen.y <= hi.y)
            {
                window.SelectActor(a, false, false);
                break;
            }
        }
    }
}

// ---- framing -----------------------------------------------------------------------------------

void GetSelectionBounds()
{
    StageViewport* viewport = GetStageViewport();
    if (!viewport) return;
    std::vector<ViewportActor*> objects;
    CollectActorsOfTypes(objects, AllActorTypes);
    std::vector<glm::vec3> centres, halves;
    // By the selected flag: what the canvas maps or the thumbnails picked is selected on the
    // stage too (its frame and gizmo show it), though it is not in the Objects window's list.
    for (ViewportActor* a : objects)
    {
        if (!a || a->Type == ViewportActorType_Canvas || !a->Selected) continue;
        glm::vec3 localCentre(0.0f), localHalf(0.0f);
        a->GetLocalBounds(localCentre, localHalf);
        const glm::mat4 m = a->WorldMatrix * a->ScaleMatrix;
        centres.push_back(glm::vec3(m * glm::vec4(localCentre, 1.0f)));
        glm::vec3 half(0.0f);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) half[row] += std::fabs(m[column][row]) * localHalf[column];
        halves.push_back(half);
    }
    if (centres.empty()) return;
    glm::vec3 centre(0.0f), size(0.0f);
    if (centres.size() == 1)
    {
        centre = centres.front();
        size = 2.0f * halves.front();
    }
    else
    {
        // The spread of the centres, measured from the first one, so that stages far from the
        // origin frame as well as those around it.
        glm::vec3 lo = centres.front(), hi = centres.front(), sum(0.0f);
        for (const glm::vec3& c : centres)
        {
            lo = glm::min(lo, c);
            hi = glm::max(hi, c);
            sum += c;
        }
        centre = sum / static_cast<float>(centres.size());
        size = glm::abs(hi - lo);
    }
    const float largest = std::max(size.x, std::max(size.y, size.z));
    const float halfAngle = viewport->camera.verticalFovDegrees * 0.017453292f * 0.5f;
    const float distance = std::max(2.0f, largest / std::tan(halfAngle));
    glm::vec3 away = viewport->camera.eye - centre;
    if (glm::length(away) < 1e-6f) away = glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec3 eye = centre + glm::normalize(away) * distance;
    viewport->camera.LookAt(eye, centre);
}

// ---- the surface pick marker ----------------------------------------------------------------------

bool DrawSurfacePickMarker(ViewportActor& object, StageViewport* viewport, const glm::mat4& viewProjection)
{
    // The points placed so far show as helper spheres, placing or not.
    const bool spheres = object.DrawTrackerFollowSpheres(viewProjection);
    if (!viewport) return spheres;
    const SurfacePointPlacingRecord& placing = SurfacePointPlacing();
    if (placing.mode != 1 || placing.target != &object || !IsSurfaceMarkerType(object.Type)) return spheres;
    const glm::vec2 mouse = viewport->cursor;
    if (viewport->PickActorAt(glm::ivec2(static_cast<int>(mouse.x), static_cast<int>(mouse.y))) != &object) return spheres;
    glm::vec3 hit(0.0f);
    if (!RaycastViewportActors(CameraRayAt(ViewportPickView(*viewport), mouse), {&object}, hit, true)) return spheres;
    GlProgramRef program = UseBuiltinShader(Shader_FlatColorSurface);
    if (!program) return spheres;
    program->Bind();
    program->Uniform("ciModelViewProjection", viewProjection * glm::translate(glm::mat4(1.0f), hit));
    program->Uniform("ciNormalMatrix", glm::mat3(1.0f));
    program->Uniform("uShaded", false);
    program->Uniform("uColor", object.PickMarkerColour());
    // The viewport's helper sphere, sized by its preference as the placed points' spheres are,
    // so that the marker shows the sphere a click there adds.
    MeshStreamer streamer;
    streamer.Draw(GetObjectsWindow().HelperSphere());
    glUseProgram(0);
    return true;
}
