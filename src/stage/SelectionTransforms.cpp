#include "stage/SelectionTransforms.h"

#include "core/util/FiniteValues.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/TransformGizmo.h"
#include "stage/ViewportActor.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <vector>

namespace
{
bool HasCarryingAncestor(const ViewportActor* a)
{
    for (const ViewportActor* up : AncestorChain(a))
        if (up->Selected && !up->Locked.current) return true;
    return false;
}

bool InheritsFlag(const ViewportActor* a, uint32_t propertyId)
{
    bool on = false;
    return GetInheritedActorFlag(a, propertyId, on) && on;
}

// Shown, unlocked and not locked or hidden through groups and folders: what the pivot and the
// scale take.
bool IsShownAndFree(const ViewportActor* a)
{
    return !a->Hidden.current && !a->Locked.current && !InheritsFlag(a, PropId_Hidden) &&
           !InheritsFlag(a, PropId_Locked);
}

glm::mat3 RotationOf(const glm::mat4& m)
{
    glm::mat3 r(m);
    for (int c = 0; c < 3; ++c)
    {
        const float length = glm::length(r[c]);
        if (length > 0.0f) r[c] /= length;
    }
    return r;
}

// A parent's position is scaled by the sizes of the ancestors above the object, so a world
// offset is divided by them on the way into parent space; an axis sized 0 cannot move.
glm::vec3 DivideByAncestorScale(const ViewportActor* a, glm::vec3 v)
{
    const glm::vec3 scale = a->AncestorScale();
    for (int i = 0; i < 3; ++i) v[i] = scale[i] != 0.0f ? v[i] / scale[i] : 0.0f;
    return v;
}

// A world point in the parent's space, as Position holds it.
glm::vec3 WorldToParentPosition(const ViewportActor* a, const glm::vec3& world)
{
    const ViewportActor* parent = a->Parent.current;
    if (!parent) return world;
    const glm::vec3 local = glm::vec3(glm::inverse(parent->WorldMatrix) * glm::vec4(world, 1.0f));
    return DivideByAncestorScale(a, local);
}

// Where a position in the parent's space puts the object in the world (the inverse of
// WorldToParentPosition).
glm::vec3 ParentToWorldPosition(const ViewportActor* a, const glm::vec3& local)
{
    const ViewportActor* parent = a->Parent.current;
    if (!parent) return local;
    return glm::vec3(parent->WorldMatrix * glm::vec4(local * a->AncestorScale(), 1.0f));
}

glm::quat ParentWorldRotation(const ViewportActor* a)
{
    const ViewportActor* parent = a->Parent.current;
    return parent ? glm::normalize(glm::quat_cast(RotationOf(parent->WorldMatrix))) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

void StorePosition(ViewportActor* a, const glm::vec3& position)
{
    // A non-finite step would end up in the saved file; it is dropped instead.
    if (!IsFinite(position)) return;
    a->Position.Store(position);
    a->Position.NotifyEdited();
}

// A Locked object below a moving ancestor (the factor -1 of IsSelectedForEditing) and where it
// stood in the world before an edit that sets the ancestors' values outright.
struct HeldPose
{
    ViewportActor* actor;
    glm::mat4 world;
};

bool IsHeldInPlace(const ViewportActor* a)
{
    float sign = 1.0f;
    return a->IsSelectedForEditing(sign) && sign < 0.0f;
}

std::vector<HeldPose> PosesHeldInPlace()
{
    std::vector<HeldPose> held;
    for (ViewportActor* a : CollectEveryActor())
        if (IsHeldInPlace(a))
        {
            a->UpdateWorldMatrix();
            held.push_back({a, a->WorldMatrix});
        }
    return held;
}

// After the ancestors took their new values: each held object's local pose is worked out
// again under its moved parent, so it stays where it stood in the world.
void PutBackInPlace(const std::vector<HeldPose>& held)
{
    for (const HeldPose& h : held)
    {
        ViewportActor* a = h.actor;
        if (!a->Parent.current) continue;
        glm::vec3 position;
        glm::quat rotation;
        LocalPoseUnder(*a->Parent.current, h.world, position, rotation);
        if (position != a->Position.current)
        {
            StorePosition(a, position);
            a->OnPositionEdited();
        }
        const glm::quat& was = a->Rotation.current;
        if (rotation.x != was.x || rotation.y != was.y || rotation.z != was.z || rotation.w != was.w)
        {
            a->Rotation.Store(glm::normalize(rotation));
            a->Rotation.NotifyEdited();
            a->OnRotationEdited();
        }
        a->UpdateWorldMatrix();
    }
}
}  // namespace

bool IsTopLevelEditable(const ViewportActor* a)
{
    return a && a->Selected && !a->Locked.current && !HasCarryingAncestor(a);
}

void MarkSelectionEditStart()
{
    for (ViewportActor* a : CollectEveryActor())
    {
        if (!a->Selected) continue;
        a->Position.committed = a->Position.current;
        a->Size.committed = a->Size.current;
    }
}

int ComputeSelectionPivot(glm::mat4& out)
{
    glm::vec3 sum(0.0f);
    glm::quat orientation(1.0f, 0.0f, 0.0f, 0.0f);
    int count = 0;
    for (ViewportActor* a : CollectEveryActor())
    {
        if (!a->Selected || a->Type == ViewportActorType_Canvas) continue;
        if (HasCarryingAncestor(a) || !IsShownAndFree(a)) continue;
        sum += glm::vec3(a->WorldMatrix[3]);
        orientation = glm::normalize(glm::quat_cast(RotationOf(a->WorldMatrix)));
        ++count;
    }
    if (count == 0)
    {
        out = glm::mat4(1.0f);
        return 0;
    }
    const glm::vec3 pivot = sum / static_cast<float>(count);
    if (count > 1) orientation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    out = glm::translate(glm::mat4(1.0f), pivot) * glm::mat4_cast(orientation);
    return count;
}

void TranslateSelection(const glm::vec3& delta)
{
    for (ViewportActor* a : CollectEveryActor())
    {
        float sign = 1.0f;
        if (!a->IsSelectedForEditing(sign)) continue;
        // The object's own rotation times its inverse world rotation: the parent's inverse.
        const glm::mat3 toParent = glm::mat3_cast(a->Rotation.current) * glm::transpose(RotationOf(a->WorldMatrix));
        const glm::vec3 local = DivideByAncestorScale(a, toParent * delta);
        StorePosition(a, a->Position.current + local * sign);
        a->UpdateLookAt();
        a->OnPositionEdited();
        a->UpdateWorldMatrix();
    }
}

void SetSelectionWorldPosition(const glm::vec3& point)
{
    const std::vector<HeldPose> held = PosesHeldInPlace();
    for (ViewportActor* a : CollectEveryActor())
    {
        float sign = 1.0f;
        if (!a->IsSelectedForEditing(sign) || sign < 0.0f) continue;
        StorePosition(a, WorldToParentPosition(a, point));
        a->OnPositionEdited();
        a->UpdateWorldMatrix();
    }
    PutBackInPlace(held);
}

void RotateSelection(const glm::quat& q, const glm::vec3& pivot)
{
    // A turn made of an infinite angle (a typed 1e39, an expression such as 1/0) is no turn:
    // stored, it would leave every object without a rotation it can draw or save.
    if (!IsFinite(q) || !IsFinite(pivot)) return;
    const bool global = GetGizmoSettings().globalSystem;
    for (ViewportActor* a : CollectEveryActor())
    {
        if (!IsTopLevelEditable(a)) continue;
        if (global)
        {
            const glm::vec3 world(a->WorldMatrix[3]);
            StorePosition(a, WorldToParentPosition(a, pivot + q * (world - pivot)));
        }
        // q turns about a world axis; under a turned parent it is taken into the parent's frame.
        const glm::quat parent = ParentWorldRotation(a);
        const glm::quat turned = glm::normalize(glm::inverse(parent) * q * parent * a->Rotation.current);
        const glm::quat& was = a->Rotation.current;
        if (turned.x != was.x || turned.y != was.y || turned.z != was.z || turned.w != was.w)
        {
            a->Rotation.Store(turned);
            a->Rotation.NotifyEdited();
        }
        a->OnPositionEdited();
        a->OnRotationEdited();
        a->UpdateWorldMatrix();
    }
}

void SetSelectionWorldRotation(const glm::quat& q)
{
    if (!IsFinite(q)) return;
    const std::vector<HeldPose> held = PosesHeldInPlace();
    for (ViewportActor* a : CollectEveryActor())
    {
        float sign = 1.0f;
        if (!a->IsSelectedForEditing(sign) || sign < 0.0f) continue;
        a->Rotation.Store(glm::normalize(glm::inverse(ParentWorldRotation(a)) * q));
        a->Rotation.NotifyEdited();
        a->OnRotationEdited();
        a->UpdateWorldMatrix();
    }
    PutBackInPlace(held);
}

void SetSelectionSize(const glm::vec3& size)
{
    // Locked objects keep their size, locked through a group or a folder too, as under the
    // relative scale; a Locked child keeps its place while its parent's size, which scales the
    // child's offset, changes. A size that is not finite is dropped, as a position is.
    if (!IsFinite(size)) return;
    const std::vector<HeldPose> held = PosesHeldInPlace();
    for (ViewportActor* a : CollectEveryActor())
    {
        float sign = 1.0f;
        if (!a->IsSelectedForEditing(sign) || sign < 0.0f || InheritsFlag(a, PropId_Locked)) continue;
        a->Size.Store(size);
        a->Size.NotifyEdited();
        a->ConstrainSize();
        a->UpdateWorldMatrix();
    }
    PutBackInPlace(held);
}

std::vector<ViewportActor*> ObjectsHeldInPlace()
{
    std::vector<ViewportActor*> held;
    for (ViewportActor* a : CollectEveryActor())
        if (IsHeldInPlace(a)) held.push_back(a);
    return held;
}

void ScaleSelection(const glm::vec3& factors, const glm::vec3& pivot)
{
    for (ViewportActor* a : CollectEveryActor())
    {
        if (!IsTopLevelEditable(a) || !IsShownAndFree(a)) continue;
        glm::vec3 f = factors;
        if (a->Uniform.current) f = glm::vec3(std::max({f.x, f.y, f.z}));
        // A factor of 0 would flatten the axis for good (every later factor multiplies 0): the
        // axis keeps the size and place the last step gave it, and a factor past 0 mirrors.
        for (int i = 0; i < 3; ++i)
            if (f[i] == 0.0f && a->Size.committed[i] != 0.0f) f[i] = a->Size.current[i] / a->Size.committed[i];
        const glm::vec3 size = f * a->Size.committed;
        if (!IsFinite(size)) continue;
        a->Size.Store(size);
        a->ConstrainSize();
        // The spread from the pivot is a world offset: under a turned or sized parent it is
        // taken into the parent's space.
        const glm::vec3 startWorld = ParentToWorldPosition(a, a->Position.committed);
        StorePosition(a, WorldToParentPosition(a, pivot + (startWorld - pivot) * f));
        a->OnPositionEdited();
        a->Size.NotifyEdited();
        a->UpdateWorldMatrix();
    }
}
