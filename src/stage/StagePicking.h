// Picking points on the stage: a ray against stage objects' meshes (with the vertex-snap
// preference), a ray against the floor grid, and the wrappers that cast from a mouse position
// through a camera.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

class PerspectiveCamera;
class ViewportActor;

struct StageRay
{
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};
    glm::vec3 inverseDirection{0.0f};
    int sign[3] = {0, 0, 0};

    StageRay() { SetDirection(direction); }
    StageRay(const glm::vec3& o, const glm::vec3& d) : origin(o) { SetDirection(d); }
    void SetDirection(const glm::vec3& d);
    glm::vec3 At(float t) const { return origin + direction * t; }
};

// Centre and half extents.
struct StageBox
{
    glm::vec3 centre{0.0f};
    glm::vec3 halfExtents{0.0f};
};

struct TriangleRecord
{
    glm::vec3 v[3];
};
TriangleRecord& CopyTriangle(TriangleRecord& destination, const TriangleRecord& source);

// The axis-aligned box around a local box carried by `transform`.
StageBox TransformBox(const StageBox& local, const glm::mat4& transform);
// Slab test; true when the ray meets the box at t >= 0 (or starts inside it).
bool RayHitsBox(const StageRay& ray, const StageBox& box);
// Moller-Trumbore without a determinant tolerance; t gets the distance along the ray.
bool RayHitsTriangle(const StageRay& ray, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                     float& t);

// Nearest surface point of the listed objects along the ray; `out` is written only on a hit.
// With respectHidden, objects hidden themselves or through their folders and groups are skipped.
bool RaycastViewportActors(const StageRay& ray, std::vector<ViewportActor*> objects, glm::vec3& out,
                           bool respectHidden);

// The view a mouse pick casts through: the camera and the viewport's size in pixels.
struct PickView
{
    const PerspectiveCamera* camera = nullptr;
    glm::vec2 viewportSize{1.0f, 1.0f};
};
// The floor grid the grid pick lands on.
struct FloorGrid
{
    bool drawFloor = true;
    int tileSize = 1;
    int tileCount = 10;
};

// The ray through a mouse position (pixels, y down) of the view.
StageRay CameraRayAt(const PickView& view, glm::vec2 mouse);
bool PickActorsAtCursor(const PickView& view, glm::vec2 mouse, ViewportActor* object, glm::vec3& out);
bool PickGridPoint(const PickView& view, const FloorGrid& grid, glm::vec2 mouse, glm::vec3& out);
// The grid pick on an already made ray.
bool PickGridPointOnRay(const StageRay& ray, const FloorGrid& grid, glm::vec3& out);
