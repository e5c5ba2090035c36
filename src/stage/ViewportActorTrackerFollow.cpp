// Following a tracker: the stage object's tracker-follow points, the per-frame fit of the
// object onto the markers they name, and the helper spheres that show where the points sit.
#include "stage/ViewportActor.h"

#include "assets/playback/VideoPlayer.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/RigidTransform.h"
#include "trackpoints/zovadaru/ZovAdaruPoint.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageInspectorPieces.h"
#include "stage/ViewportDrawing.h"

#include <epoxy/gl.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kRTTrPReceiverType = 10015;

// The trackers of these receivers are cameras (stYpe, FreeD, Mo-Sys, Ncam): one pose each, no
// markers on the object.
bool IsCameraTrackerType(int32_t type) { return type == 10016 || type == 10017 || type == 10018 || type == 10025; }

// A point averages its velocity over 1 to 60 frames: a larger window would never fill (its
// velocity stays damped to nothing) and would keep every sample the point ever took.
int ClampFollowWindow(int window) { return std::clamp(window, 1, 60); }

// Whether three points lie on one line (the third within 1/10000 of the longest distance
// between them off the line through the other two; points that coincide count), and the two
// farthest apart.
bool PointsInALine(const std::vector<glm::vec3>& p, size_t& a, size_t& b)
{
    float longest = -1.0f;
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j)
            if (const float d = glm::dot(p[j] - p[i], p[j] - p[i]); d > longest)
            {
                longest = d;
                a = i;
                b = j;
            }
    if (p.size() != 3 || !std::isfinite(longest)) return false;
    // Twice the triangle's area over the longest side squared: the third point's distance from
    // that side over the side's length.
    return glm::length(glm::cross(p[1] - p[0], p[2] - p[0])) <= 1e-4f * longest;
}

// The smallest turn that takes the unit direction from onto the unit direction to.
glm::quat SmallestTurn(const glm::vec3& from, const glm::vec3& to)
{
    const float c = glm::dot(from, to);
    if (c < -0.999999f)
    {
        // Opposite: half a turn about any axis across them.
        glm::vec3 axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), from);
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), from);
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    const glm::vec3 axis = glm::cross(from, to);
    const float s = std::sqrt((1.0f + c) * 2.0f);
    return glm::normalize(glm::quat(s * 0.5f, axis.x / s, axis.y / s, axis.z / s));
}

int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Recording()
{
    UndoController* undo = GetUndoController();
    return undo && undo->InTransaction() && UndoSuppressDepth() == 0;
}
}  // namespace

ZovAdaruPoint* ViewportActor::FollowPoint(size_t index) const
{
    if (index >= TrackFolObjPts.items.size()) return nullptr;
    VXObject* o = TrackFolObjPts.items[index];
    return IsZovAdaruPoint(o) ? static_cast<ZovAdaruPoint*>(o) : nullptr;
}

// ---- the per-frame fit ---------------------------------------------------------------------------

bool ViewportActor::ComputeFollowTransform(glm::vec3& position, glm::quat& rotation)
{
    return ComputeFollowTransformAt(position, rotation, SteadyNowNs());
}

bool ViewportActor::ComputeFollowTransformAt(glm::vec3& position, glm::quat& rotation, int64_t nowNs)
{
    if (!Apply.current || !TrackFolDevice.current) return false;
    const TrackerDeviceHooks& hooks = GetTrackerDeviceHooks();
    VDeviceNode& device = *TrackFolDevice.current;
    if (!hooks.running || !hooks.running(device)) return false;
    std::vector<ZovAdaruPoint*> points;
    for (size_t i = 0; i < TrackFolObjPts.items.size(); ++i)
        if (ZovAdaruPoint* p = FollowPoint(i)) points.push_back(p);
    if (points.size() < 3) return false;

    for (ZovAdaruPoint* p : points) p->Valid = false;
    // A point without a sample this frame is carried on from its last one; a point that never
    // had one has nothing to carry on from and stays out of the fit.
    const bool interpolate = InterpolateData.current;
    const float multiplier = InterpolateRate.current;
    auto carry = [&](ZovAdaruPoint& p) {
        if (interpolate && p.Sampled()) p.Interpolate(multiplier, nowNs);
    };
    auto measurePosition = [&](ZovAdaruPoint& p, const std::string& tracker) {
        glm::vec3 at(0.0f);
        if (hooks.positionByName && hooks.positionByName(device, tracker, at))
            p.SetMeasured(at, nowNs);
        else
            carry(p);
    };

    if (hooks.type && hooks.type(device) == kRTTrPReceiverType)
    {
        // The LEDs of each trackable named, read once for this frame.
        struct Trackable
        {
            std::string name;
            std::vector<TrackerLedReading> leds;
        };
        std::vector<Trackable> trackables;
        const bool hasData = hooks.hasTrackableData && hooks.hasTrackableData(device);
        for (ZovAdaruPoint* p : points)
        {
            if (!p->HasIndex)
            {
                measurePosition(*p, p->TrackerName);
                continue;
            }
            const Trackable* entry = nullptr;
            for (const Trackable& t : trackables)
                if (t.name == p->TrackerName)
                {
                    entry = &t;
                    break;
                }
            if (!entry && hasData && !p->TrackerName.empty() && hooks.trackableLeds)
            {
                Trackable read{p->TrackerName, {}};
                if (hooks.trackableLeds(device, read.name, read.leds))
                {
                    trackables.push_back(std::move(read));
                    entry = &trackables.back();
                }
            }
            bool measured = false;
            if (entry)
                for (const TrackerLedReading& led : entry->leds)
                    if (led.index == p->Index)
                    {
                        p->SetMeasured(led.position, nowNs);
                        measured = true;
                    }
            if (!measured) carry(*p);
        }
    }
    else if (hooks.type && IsCameraTrackerType(hooks.type(device)))
    {
        // A camera gives its whole pose: each point is measured where the camera's position
        // and turn put the point's place on the object, so the fit lays the object on the
        // camera (its origin at the camera, turned as the camera is). A camera that answers
        // with a position but no turn stands unturned.
        for (ZovAdaruPoint* p : points)
        {
            glm::vec3 at(0.0f), angles(0.0f);
            if (hooks.positionByName && hooks.positionByName(device, p->Names.Text(), at))
            {
                if (hooks.orientationByName) hooks.orientationByName(device, p->Names.Text(), angles);
                p->SetMeasured(at + TrackerAnglesToRotation(angles) * p->Pos.current, nowNs);
            }
            else
                carry(*p);
        }
    }
    else
    {
        for (ZovAdaruPoint* p : points) measurePosition(*p, p->Names.Text());
    }

    std::vector<glm::vec3> source, target;
    const float rate = ExtrapolateData.current ? ExtrapolateRate.current : 0.0f;
    for (ZovAdaruPoint* p : points)
    {
        if (!p->Valid) continue;
        source.push_back(p->Pos.current);
        target.push_back(p->Predict(rate));
        if (source.size() == 3) break;
    }
    if (source.size() < 3) return false;

    // A fit that fails (points that coincide, numbers that are not finite) keeps the pose as it
    // is. Points in a line fix the line but not the object's turn about it, which the rigid fit
    // would take from the measuring noise across the line (a half turn from one frame to the
    // next): the object follows the line and keeps the turn it has.
    position = Position.current;
    rotation = Rotation.current;
    glm::mat4 fit(1.0f);
    size_t a = 0, b = 1;
    if (PointsInALine(source, a, b))
    {
        const glm::vec3 along = source[b] - source[a], measured = target[b] - target[a];
        const float alongLength = glm::length(along), measuredLength = glm::length(measured);
        if (!(alongLength > 0.0f) || !(measuredLength > 0.0f) || !std::isfinite(measuredLength)) return true;
        // The object's present turn (its world matrix has no scale), then the smallest turn that
        // lays the line where it was measured.
        const glm::mat3 present(WorldMatrix);
        const glm::vec3 was = present * (along / alongLength);
        const glm::mat3 turn = glm::mat3_cast(SmallestTurn(glm::normalize(was), measured / measuredLength)) * present;
        glm::vec3 from(0.0f), to(0.0f);
        for (size_t i = 0; i < source.size(); ++i) from += source[i], to += target[i];
        from /= static_cast<float>(source.size());
        to /= static_cast<float>(source.size());
        fit = glm::mat4(turn);
        fit[3] = glm::vec4(to - turn * from, 1.0f);
    }
    else if (!EstimateRigidTransform(source, target, fit))
        return true;
    // The markers are where they are in the world; a child keeps its pose relative to its
    // parent (whose matrix has no scale; the ancestors' sizes scale the child's offset).
    if (const ViewportActor* parent = Parent.current)
    {
        const glm::vec3 sizes = AncestorScale();
        if (sizes.x == 0.0f || sizes.y == 0.0f || sizes.z == 0.0f) return true;
        fit = glm::inverse(parent->WorldMatrix) * fit;
        position = glm::vec3(fit[3]) / sizes;
    }
    else
        position = glm::vec3(fit[3]);
    rotation = glm::normalize(glm::quat_cast(glm::mat3(fit)));
    return true;
}

int ViewportActor::FollowWindow() const { return ClampFollowWindow(VelBufferSize.current); }

void ViewportActor::ApplyFollowWindow(int window)
{
    window = ClampFollowWindow(window);
    for (size_t i = 0; i < TrackFolObjPts.items.size(); ++i)
        if (ZovAdaruPoint* p = FollowPoint(i)) p->SetWindow(window);
}

// ---- adding, removing and reading points -------------------------------------------------------

ZovAdaruPoint* ViewportActor::AddZovAdaruPoint(const glm::vec3& worldPoint)
{
    if (!HasCapability(CapabilityFlags_TrackerFollow)) return nullptr;
    const glm::vec3 local(glm::inverse(WorldMatrix) * glm::vec4(worldPoint, 1.0f));
    ScopedUndoStep step("Add ZovAdaru point");
    auto* point = CreateObjectWithNewId<ZovAdaruPoint>();
    char name[32];
    std::snprintf(name, sizeof name, "CTP-%02d", static_cast<int>(TrackFolObjPts.items.size() + 1));
    point->Name.SetText(name);
    point->Pos.SetSilently(local);
    point->SetWindow(FollowWindow());
    point->SetOwner(this);
    if (Recording())
    {
        GetUndoController()->RecordObjectCreated(*point);
        TrackFolObjPts.PushBack(point);
    }
    else
        TrackFolObjPts.items.push_back(point);
    SpheresDirty = true;
    return point;
}

bool ViewportActor::RemoveZovAdaruPoint(size_t index)
{
    ZovAdaruPoint* point = FollowPoint(index);
    if (!point) return false;
    ScopedUndoStep step("Remove ZovAdaru point");
    // Whoever refers to the point lets go first (this object's own list among them).
    NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(point)));
    EraseFromList(TrackFolObjPts, static_cast<VXObject*>(point), Recording());
    if (Recording()) GetUndoController()->RecordObjectRemoved(*point);
    RemoveObject(point);
    SpheresDirty = true;
    return true;
}

ZovAdaruPoint* ViewportActor::ReadTrackFolPoint(const JsonValue& json)
{
    auto* point = CreateObjectFromJson<ZovAdaruPoint>(json);
    if (!point) return nullptr;
    point->ReadJson(json);
    point->SetWindow(FollowWindow());
    point->SetOwner(this);
    TrackFolObjPts.items.push_back(point);
    return point;
}

ObjectUndoHandlers ZovAdaruPointUndoHandlers()
{
    ObjectUndoHandlers handlers;
    // The owner's list takes the point back (or lets it go) through its own record; these
    // make and remove the object itself.
    handlers.recreate = [](const JsonValue& data) {
        unsigned id = 0;
        if (!ReadJsonUint("VXId", data, id) || FindObjectById(id)) return false;
        auto* point = CreateObject<ZovAdaruPoint>(id);
        point->ReadJson(data);
        if (ViewportActor* owner = AsViewportActor(point->ResolveOwner()))
        {
            point->SetOwner(owner);
            point->SetWindow(owner->FollowWindow());
            owner->SpheresDirty = true;
        }
        return true;
    };
    handlers.remove = [](const JsonValue& data) {
        unsigned id = 0;
        if (!ReadJsonUint("VXId", data, id)) return false;
        VXObject* found = FindObjectById(id);
        if (!IsZovAdaruPoint(found)) return false;
        auto* point = static_cast<ZovAdaruPoint*>(found);
        if (ViewportActor* owner = AsViewportActor(point->Owner))
        {
            EraseFromList(owner->TrackFolObjPts, found, false);
            owner->SpheresDirty = true;
        }
        RemoveObject(point);
        return true;
    };
    return handlers;
}

// ---- helper spheres ----------------------------------------------------------------------------

void ViewportActor::ReleaseSpheres()
{
    const bool existed = SpheresBuilt || SphereBuffer || SphereBatch;
    SphereBatch.reset();
    SphereBuffer.reset();
    SpherePositions.clear();
    SpheresBuilt = false;
    if (existed) SpheresDirty = true;
}

void ViewportActor::RebuildSpheres()
{
    if (TrackFolObjPts.items.empty()) return;
    SpherePositions.clear();
    for (size_t i = 0; i < TrackFolObjPts.items.size(); ++i)
        if (ZovAdaruPoint* p = FollowPoint(i))
        {
            SpherePositions.push_back(p->Pos.current);
            p->Changed = false;
        }
    // The GL buffer follows on the next draw, where a context is current.
    SphereBuffer.reset();
    SpheresBuilt = true;
}

void ViewportActor::AppendTrackerFollowSphereKey(std::vector<float>& key) const
{
    const bool shown = HasCapability(CapabilityFlags_TrackerFollow) && TrackFolRender.current &&
                       !TrackFolObjPts.items.empty() && SpheresBuilt && !SpherePositions.empty();
    key.push_back(shown ? static_cast<float>(SpherePositions.size()) : -1.0f);
    if (!shown) return;
    key.insert(key.end(), &WorldMatrix[0][0], &WorldMatrix[0][0] + 16);
    const glm::vec3 colour = PickMarkerColour();
    key.insert(key.end(), {colour.r, colour.g, colour.b});
    for (const glm::vec3& p : SpherePositions) key.insert(key.end(), {p.x, p.y, p.z});
}

bool ViewportActor::DrawTrackerFollowSpheres(const glm::mat4& viewProjection)
{
    if (!HasCapability(CapabilityFlags_TrackerFollow) || !TrackFolRender.current || TrackFolObjPts.items.empty() ||
        !SpheresBuilt || SpherePositions.empty())
        return false;
    const TriangleMesh& sphere = GetObjectsWindow().HelperSphere();
    GlProgramRef program = UseBuiltinShader(Shader_InstancedPoints);
    if (sphere.Empty() || !program) return false;
    program->Bind();
    const GLint instance = glGetAttribLocation(program->GetId(), "vInstancePosition");
    if (instance < 0) return false;
    if (!SphereBuffer)
    {
        GLuint name = 0;
        glGenBuffers(1, &name);
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(SpherePositions.size() * sizeof(glm::vec3)),
                     SpherePositions.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        SphereBuffer = std::shared_ptr<void>(new GLuint(name), [](void* held) {
            auto* buffer = static_cast<GLuint*>(held);
            // Released with the context gone (a late shut-down), the driver has freed it already.
            if (HasCurrentGlContext()) glDeleteBuffers(1, buffer);
            delete buffer;
        });
    }
    program->Uniform("ciModelViewProjection", viewProjection * WorldMatrix);
    program->Uniform("ciNormalMatrix", glm::mat3(1.0f));
    program->Uniform("uShade", false);
    const glm::vec3 colour = PickMarkerColour();
    glVertexAttrib4f(GlAttrib_Color, colour.r, colour.g, colour.b, 1.0f);
    DrawMeshInstances(sphere, instance, *static_cast<GLuint*>(SphereBuffer.get()), SpherePositions.size());
    glUseProgram(0);
    return true;
}
