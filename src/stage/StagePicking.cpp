#include "stage/StagePicking.h"

#include "core/object/VMovableElement.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Preferences.h"
#include "trackpoints/zovadaru/ZovAdaruPoint.h"
#include "stage/StageCamera.h"
#include "stage/StageHierarchy.h"
#include "stage/ViewportActor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
// Tracker-follow points are picked through a small box (broad phase) and a small sphere.
constexpr float kPointRadius = 0.01f;

const TriangleMesh& PointSphere()
{
    static const TriangleMesh sphere = [] {
        TriangleMesh m;
        const int rings = 8;
        const int segments = 16;
        for (int r = 0; r <= rings; ++r)
        {
            const float phi = float(M_PI) * float(r) / float(rings);
            for (int s = 0; s <= segments; ++s)
            {
                const float theta = 2.0f * float(M_PI) * float(s) / float(segments);
                m.positions.push_back(kPointRadius * glm::vec3(std::sin(phi) * std::cos(theta), std::cos(phi),
                                                               std::sin(phi) * std::sin(theta)));
            }
        }
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s)
            {
                const uint32_t a = uint32_t(r * (segments + 1) + s);
                const uint32_t b = a + uint32_t(segments + 1);
                m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
            }
        return m;
    }();
    return sphere;
}

// The running best of one cast: lower scores win, the first of equals stays.
struct BestCandidate
{
    float score = FLT_MAX;
    glm::vec3 point{0.0f};
    void Offer(const glm::vec3& p, float s)
    {
        if (s < score)
        {
            score = s;
            point = p;
        }
    }
};

std::vector<glm::vec3> TrackerPoints(const ViewportActor& object)
{
    std::vector<glm::vec3> points;
    for (size_t i = 0; i < object.TrackFolObjPts.items.size(); ++i)
        if (const ZovAdaruPoint* p = object.FollowPoint(i)) points.push_back(p->Pos.current);
    return points;
}

enum class MeshKind
{
    Own,
    Point,
    // A glyph standing for a point: its first triangle hit gives the point, scored by its
    // distance from the eye.
    Glyph
};

void CastMesh(const StageRay& ray, const TriangleMesh& mesh, const glm::mat4& transform, MeshKind kind,
              BestCandidate& best)
{
    const bool snap = GetVertexSnap();
    const glm::vec3 pointWorld(transform[3]);
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
    {
        glm::vec3 v[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k)
        {
            const uint32_t index = mesh.indices[i + size_t(k)];
            if (index >= mesh.positions.size())
            {
                valid = false;
                break;
            }
            v[k] = glm::vec3(transform * glm::vec4(mesh.positions[index], 1.0f));
        }
        float t = 0.0f;
        if (!valid || !RayHitsTriangle(ray, v[0], v[1], v[2], t)) continue;
        const glm::vec3 hit = ray.At(t);
        if (kind == MeshKind::Glyph)
        {
            best.Offer(pointWorld, glm::distance(pointWorld, ray.origin));
            return;
        }
        if (kind == MeshKind::Point)
            best.Offer(pointWorld, glm::distance(pointWorld, hit));
        else if (snap)
            for (const glm::vec3& corner : v) best.Offer(corner, glm::distance(corner, hit));
        else
            best.Offer(hit, t);
    }
}
}

void StageRay::SetDirection(const glm::vec3& d)
{
    direction = d;
    for (int i = 0; i < 3; ++i)
    {
        inverseDirection[i] = 1.0f / d[i];  // +-inf for a zero component, as the slab test wants
        sign[i] = inverseDirection[i] < 0.0f ? 1 : 0;
    }
}

TriangleRecord& CopyTriangle(TriangleRecord& destination, const TriangleRecord& source)
{
    destination = source;
    return destination;
}

StageBox TransformBox(const StageBox& local, const glm::mat4& transform)
{
    StageBox out;
    out.centre = glm::vec3(transform * glm::vec4(local.centre, 1.0f));
    for (int row = 0; row < 3; ++row)
    {
        float extent = 0.0f;
        for (int col = 0; col < 3; ++col) extent += std::fabs(transform[col][row]) * local.halfExtents[col];
        out.halfExtents[row] = extent;
    }
    return out;
}

bool RayHitsBox(const StageRay& ray, const StageBox& box)
{
    const glm::vec3 lo = box.centre - box.halfExtents;
    const glm::vec3 hi = box.centre + box.halfExtents;
    float tmin = -FLT_MAX;
    float tmax = FLT_MAX;
    for (int i = 0; i < 3; ++i)
    {
        if (ray.direction[i] == 0.0f)
        {
            if (ray.origin[i] < lo[i] || ray.origin[i] > hi[i]) return false;
            continue;
        }
        float t0 = (lo[i] - ray.origin[i]) * ray.inverseDirection[i];
        float t1 = (hi[i] - ray.origin[i]) * ray.inverseDirection[i];
        if (t0 > t1) std::swap(t0, t1);
        tmin = std::max(tmin, t0);
        tmax = std::min(tmax, t1);
        if (tmin > tmax) return false;
    }
    return tmax >= 0.0f;
}

bool RayHitsTriangle(const StageRay& ray, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, float& t)
{
    const glm::vec3 e1 = b - a;
    const glm::vec3 e2 = c - a;
    const glm::vec3 p = glm::cross(ray.direction, e2);
    const float det = glm::dot(e1, p);
    if (det == 0.0f) return false;
    const float inv = 1.0f / det;
    const glm::vec3 s = ray.origin - a;
    const float u = glm::dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f) return false;
    const glm::vec3 q = glm::cross(s, e1);
    const float v = glm::dot(ray.direction, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return false;
    const float distance = glm::dot(e2, q) * inv;
    if (distance < 0.0f) return false;
    t = distance;
    return true;
}

bool RaycastViewportActors(const StageRay& ray, std::vector<ViewportActor*> objects, glm::vec3& out,
                           bool respectHidden)
{
    BestCandidate best;
    for (ViewportActor* object : objects)
    {
        if (!object || !object->MeshBuilt || !object->Mesh) continue;
        if (respectHidden)
        {
            if (object->Hidden.current) continue;
            bool inherited = false;
            if (GetInheritedActorFlag(object, PropId_Hidden, inherited) && inherited) continue;
        }
        const glm::mat4 model = object->WorldMatrix * object->ScaleMatrix;
        const std::vector<glm::vec3> points = TrackerPoints(*object);
        if (object->Type != ViewportActorType_ZovAdaruSystem)
        {
            StageBox local;
            if (!object->Mesh->Empty()) object->GetLocalBounds(local.centre, local.halfExtents);
            bool reached = RayHitsBox(ray, TransformBox(local, model));
            for (size_t i = 0; !reached && i < points.size(); ++i)
            {
                StageBox pointBox;
                pointBox.centre = glm::vec3(object->WorldMatrix * glm::vec4(points[i], 1.0f));
                pointBox.halfExtents = glm::vec3(kPointRadius);
                reached = RayHitsBox(ray, pointBox);
            }
            if (!reached) continue;
        }
        CastMesh(ray, *object->Mesh, model, MeshKind::Own, best);
        for (const glm::vec3& p : points)
        {
            const glm::mat4 transform = glm::scale(glm::translate(object->WorldMatrix, p), object->Size.current);
            CastMesh(ray, PointSphere(), transform, MeshKind::Point, best);
        }
        // What the object draws besides its own mesh: a tracker-follow system's trackers are
        // hit like its own surface, their LEDs give the LED's point.
        std::vector<ExtraPickMesh> extra;
        object->AppendExtraPickMeshes(extra);
        for (const ExtraPickMesh& e : extra)
            if (e.mesh) CastMesh(ray, *e.mesh, e.transform, e.givesItsPoint ? MeshKind::Glyph : MeshKind::Own, best);
    }
    if (best.score == FLT_MAX) return false;
    out = best.point;
    return true;
}

StageRay CameraRayAt(const PickView& view, glm::vec2 mouse)
{
    const float u = mouse.x / view.viewportSize.x;
    const float v = 1.0f - mouse.y / view.viewportSize.y;
    const glm::mat4 inverse = glm::inverse(view.camera->ProjectionMatrix() * view.camera->ViewMatrix());
    const glm::vec2 ndc(u * 2.0f - 1.0f, v * 2.0f - 1.0f);
    glm::vec4 nearPoint = inverse * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 farPoint = inverse * glm::vec4(ndc, 1.0f, 1.0f);
    nearPoint /= nearPoint.w;
    farPoint /= farPoint.w;
    return StageRay(view.camera->eye, glm::normalize(glm::vec3(farPoint) - glm::vec3(nearPoint)));
}

bool PickActorsAtCursor(const PickView& view, glm::vec2 mouse, ViewportActor* object, glm::vec3& out)
{
    if (!view.camera || !object) return false;
    return RaycastViewportActors(CameraRayAt(view, mouse), {object}, out, true);
}

bool PickGridPointOnRay(const StageRay& ray, const FloorGrid& grid, glm::vec3& out)
{
    if (!grid.drawFloor) return false;
    if (ray.direction.y == 0.0f) return false;
    const float t = -ray.origin.y / ray.direction.y;
    if (!(t >= 0.0f)) return false;
    const glm::vec3 p = ray.At(t);
    out = p;
    const float extent = float(grid.tileSize * grid.tileCount);
    if (!(std::fabs(p.x) < extent && std::fabs(p.z) < extent)) return false;
    if (GetVertexSnap() && grid.tileSize != 0)
    {
        const float tile = float(grid.tileSize);
        out.x = std::round(out.x / tile) * tile;
        out.z = std::round(out.z / tile) * tile;
    }
    return true;
}

bool PickGridPoint(const PickView& view, const FloorGrid& grid, glm::vec2 mouse, glm::vec3& out)
{
    if (!view.camera) return false;
    return PickGridPointOnRay(CameraRayAt(view, mouse), grid, out);
}
