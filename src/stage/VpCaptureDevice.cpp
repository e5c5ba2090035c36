#include "stage/VpCaptureDevice.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/FiniteValues.h"
#include "core/util/JsonReaders.h"
#include "core/util/LensAngles.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectJson.h"
#include "stage/TriangleMesh.h"
#include "stage/ViewportDrawing.h"
#include "stage/objects/PoseEstimationSetup.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <glm/gtc/matrix_transform.hpp>

VpCaptureDevice* AsCaptureDevice(VXObject* object) { return dynamic_cast<VpCaptureDevice*>(object); }

VpCaptureDevice::VpCaptureDevice(uint32_t id, const glm::vec3& position, const glm::vec3& colour)
    : ViewportActor(id, position, glm::vec3(1.0f)),
      Resolution(this, PropId_Resolution, glm::ivec2(1920, 1080), RecordPropertyChange),
      HFov(this, PropId_HFov, 43.0214f, RecordPropertyChange),
      VFov(this, PropId_VFov, 25.0001f, RecordPropertyChange),
      VShift(this, PropId_VShift, 0.0f, RecordPropertyChange),
      HShift(this, PropId_HShift, 0.0f, RecordPropertyChange),
      Frustum(this, PropId_Frustum, true, RecordPropertyChange),
      FixProjectionPts(this, PropId_FixProjectionPts, true, RecordPropertyChange),
      ReprojectionDelta(this, PropId_ReprojectionDelta, 10, RecordPropertyChange),
      VRange(this, PropId_VRange, glm::vec2(20.0f, 150.0f), RecordPropertyChange),
      ThrowRatio(this, PropId_ThrowRatio, 0.713f, RecordPropertyChange),
      VFovLocked(this, PropId_VFovLocked, false, RecordPropertyChange),
      Near(this, PropId_Near, 0.01f, RecordPropertyChange),
      Far(this, PropId_Far, 1000.0f, RecordPropertyChange),
      LockPP(this, PropId_LockPP, false, RecordPropertyChange),
      LockFL(this, PropId_LockFL, false, RecordPropertyChange)
{
    Color.SetSilently(colour);
    AddProperty(&Resolution);
    AddProperty(&HFov);
    AddProperty(&VFov);
    AddProperty(&VShift);
    AddProperty(&HShift);
    AddProperty(&Frustum);
    AddProperty(&FixProjectionPts);
    AddProperty(&ReprojectionDelta);
    AddProperty(&VRange);
    AddProperty(&ThrowRatio);
    AddProperty(&VFovLocked);
    AddProperty(&Near);
    AddProperty(&Far);
    AddProperty(&LockPP);
    AddProperty(&LockFL);
    UpdateThrowRatio();
}

VpCaptureDevice::~VpCaptureDevice()
{
    FrustumBatch.reset();
    FrustumMesh.reset();
}

// ---- lens rules ------------------------------------------------------------------------------

bool UsableRotation(const glm::quat& r)
{
    return IsFinite(r) && !(r.x == 0.0f && r.y == 0.0f && r.z == 0.0f && r.w == 0.0f);
}

uint32_t UsablePoseParts(const CapturePose& pose, uint32_t flags)
{
    if (!IsFinite(pose.position)) flags &= ~uint32_t(ApplyPose_Position);
    if (!UsableRotation(pose.rotation)) flags &= ~uint32_t(ApplyPose_Rotation);
    // An angle of 0, 180 degrees or beyond is no lens: it gives a throw ratio of infinity or
    // below 0 and a projection of NaN.
    if (!(pose.hfovDegrees > 0.0f && pose.hfovDegrees < 180.0f)) flags &= ~uint32_t(ApplyPose_HFov);
    if (!std::isfinite(pose.aspect) || pose.aspect <= 0.0f) flags &= ~uint32_t(ApplyPose_Aspect);
    // A clip plane at or behind the eye gives a projection of NaN, as a stored one would.
    if (!std::isfinite(pose.nearClip) || !(pose.nearClip > 0.0f)) flags &= ~uint32_t(ApplyPose_Near);
    if (!std::isfinite(pose.farClip) || !(pose.farClip > 0.0f)) flags &= ~uint32_t(ApplyPose_Far);
    return flags;
}

float HorizontalAngleOf(float vfovDegrees, float aspect)
{
    if (!(vfovDegrees > 0.0f && vfovDegrees < 180.0f) || !std::isfinite(aspect) || !(aspect > 0.0f))
        return std::numeric_limits<float>::quiet_NaN();
    return HorizontalFovFromVertical(vfovDegrees, aspect);
}

void VpCaptureDevice::UpdateThrowRatio()
{
    ThrowRatio.SetSilently(1.0f / (2.0f * std::tan(HFov.current * kDegToRad * 0.5f)));
}

void VpCaptureDevice::UpdateVerticalFov()
{
    const glm::ivec2 r = Resolution.current;
    if (r.x == 0 || r.y == 0) return;
    VFov.SetSilently(2.0f * std::atan(std::tan(HFov.current * kDegToRad * 0.5f) / GetCameraAspect()) * kRadToDeg);
}

void VpCaptureDevice::UpdateHorizontalFov(bool fromThrowRatio)
{
    if (fromThrowRatio)
    {
        HFov.SetSilently(2.0f * std::atan(1.0f / (2.0f * ThrowRatio.current)) * kRadToDeg);
        return;
    }
    const glm::ivec2 r = Resolution.current;
    if (r.x == 0 || r.y == 0) return;
    HFov.SetSilently(2.0f * std::atan(GetCameraAspect() * std::tan(VFov.current * kDegToRad * 0.5f)) * kRadToDeg);
}

bool VpCaptureDevice::TakeAspect(float aspect)
{
    const int width = std::max(1, Resolution.current.x);
    // In float, as the aspect is: 1920 / 1.6f gives 1200, not 1199; bounded before it becomes
    // an int.
    const float height = std::floor(static_cast<float>(width) / aspect);
    if (!(height >= 1.0f && height <= 65536.0f)) return false;
    Resolution.SetSilently(glm::ivec2(width, static_cast<int>(height)));
    UpdateVerticalFov();
    return true;
}

bool VpCaptureDevice::ApplyLensRule(int id)
{
    switch (id)
    {
    case PropId_Position:
    case PropId_Rotation: UpdateCamera(false); return true;
    case PropId_VFov:
        UpdateHorizontalFov(false);
        UpdateThrowRatio();
        UpdateCamera(true);
        return true;
    case PropId_HFov:
        UpdateVerticalFov();
        UpdateThrowRatio();
        UpdateCamera(true);
        return true;
    case PropId_VShift:
    case PropId_HShift: UpdateCamera(true); return true;
    case PropId_ThrowRatio:
        // A ratio below the floor would give an angle of 180 degrees or more. Only the value
        // is held: during a drag the one before it stays the one its release records from.
        if (ThrowRatio.current < kMinThrowRatio) ThrowRatio.Store(kMinThrowRatio);
        UpdateHorizontalFov(true);
        UpdateVerticalFov();
        UpdateCamera(true);
        return true;
    default: return false;
    }
}

float VpCaptureDevice::GetCameraAspect() const
{
    const glm::ivec2 r = Resolution.current;
    // A zero height with a non-zero width would divide by zero; the angles then give the aspect.
    if (r.x != 0 && r.y != 0) return static_cast<float>(r.x) / static_cast<float>(r.y);
    return std::tan(HFov.current * kDegToRad * 0.5f) / std::tan(VFov.current * kDegToRad * 0.5f);
}

void VpCaptureDevice::UpdateCamera(bool rebuildFrustum)
{
    Camera.eye = Position.current;
    Camera.orientation = Rotation.current;
    Camera.SetPerspective(VFov.current, GetCameraAspect(), Near.current, Far.current);
    Camera.lensShift = glm::vec2(HShift.current / 100.0f, VShift.current / 100.0f);
    if (rebuildFrustum) RebuildFrustumMesh();
    CameraChanged = true;
}

void VpCaptureDevice::RebuildFrustumMesh()
{
    FrustumBatch.reset();
    FrustumMesh.reset();
    constexpr float kDistance = 0.25f;
    const float H = 2.0f * kDistance * std::tan(VFov.current * kDegToRad * 0.5f);
    const float W = H * Camera.aspect;
    const float h = HShift.current / 100.0f;
    const float v = VShift.current / 100.0f;
    auto mesh = std::make_shared<TriangleMesh>();
    mesh->positions = {
        {0.0f, 0.0f, 0.0f},
        {-W / 2 + h * W / 2, H / 2 + v * H / 2, -kDistance},
        {W / 2 + h * W / 2, H / 2 + v * H / 2, -kDistance},
        {W / 2 + h * W / 2, -H / 2 + v * H / 2, -kDistance},
        {-W / 2 + h * W / 2, -H / 2 + v * H / 2, -kDistance},
    };
    // The colours of the mesh are all white; the normals slot carries them for the drawables.
    mesh->normals.assign(mesh->positions.size(), glm::vec3(1.0f));
    mesh->indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    FrustumFadeDistance = FLT_MAX;
    for (size_t i = 1; i < mesh->positions.size(); ++i)
        FrustumFadeDistance = std::min(FrustumFadeDistance, glm::length(mesh->positions[i]));
    FrustumMesh = std::move(mesh);
}

void VpCaptureDevice::DrawFrustumMesh(const glm::vec3& colour, const glm::mat4& model)
{
    if (!FrustumMesh) return;
    GlProgramRef program = UseBuiltinShader(Shader_WireframeOverlay);
    if (!program) return;
    program->Bind();
    ApplyViewportMatrices(*program, model);
    program->Uniform("uColor", glm::vec4(colour, 1.0f));
    program->Uniform("uViewportSize", CurrentViewportSize());
    DrawTriangleMeshNow(*FrustumMesh);
}

void VpCaptureDevice::DrawFrustumFade(const glm::vec3& colour, const glm::mat4& model)
{
    if (!FrustumMesh || !(FrustumFadeDistance > 0.0f)) return;
    GlProgramRef program = UseBuiltinShader(Shader_FrustumFade);
    if (!program) return;
    program->Bind();
    ApplyViewportMatrices(*program, model);
    program->Uniform("color", colour);
    program->Uniform("init", FrustumFadeDistance);
    // The fade lies on the faces just drawn, so equal depths pass; it blends over them.
    const GLboolean blendWas = glIsEnabled(GL_BLEND), cullWas = glIsEnabled(GL_CULL_FACE);
    GLint depthFunc = GL_LESS, cullFace = GL_BACK, blendSrc = GL_ONE, blendDst = GL_ZERO;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDst);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    DrawTriangleMeshNow(*FrustumMesh);
    glCullFace(GL_FRONT);
    DrawTriangleMeshNow(*FrustumMesh);
    glCullFace(static_cast<GLenum>(cullFace));
    if (!cullWas) glDisable(GL_CULL_FACE);
    glDepthFunc(static_cast<GLenum>(depthFunc));
    glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
    if (!blendWas) glDisable(GL_BLEND);
}

// ---- look-at ---------------------------------------------------------------------------------

void VpCaptureDevice::LookAtPoint(const glm::vec3& target, bool followOnly)
{
    // The target is a world point: it is seen from, and aimed at from, where the device stands
    // in the world, which under a moved or turned group is not its own local pose. A device
    // being dragged has its new place before its world matrix: that is brought up to date first.
    UpdateWorldMatrix();
    const glm::vec3 eye(WorldMatrix[3]);
    if (followOnly)
    {
        PerspectiveCamera seen = Camera;
        seen.eye = eye;
        seen.orientation = glm::normalize(glm::quat_cast(glm::mat3(WorldMatrix)));
        const glm::vec2 size(Resolution.current);
        glm::vec2 px;
        if (!seen.WorldToPixels(target, size, px)) return;
        if (px.x < 0.0f || px.x > size.x || px.y < 0.0f || px.y > size.y) return;
    }
    if (followOnly || !LookAtMode)
    {
        if (glm::length(target - eye) > 0.0f)
        {
            // Straight above or below the target the world's up gives no sideways direction
            // (the turn would be NaN): the device's own up, or failing that -Z, stands in.
            const glm::vec3 forward = glm::normalize(target - eye);
            glm::vec3 up(0.0f, 1.0f, 0.0f);
            if (glm::length(glm::cross(forward, up)) < 1e-6f)
                up = glm::normalize(glm::mat3(WorldMatrix) * glm::vec3(0.0f, 1.0f, 0.0f));
            if (!(glm::length(glm::cross(forward, up)) >= 1e-6f)) up = glm::vec3(0.0f, 0.0f, -1.0f);
            const glm::mat4 view = glm::lookAtRH(eye, target, up);
            glm::quat orientation = glm::inverse(glm::quat_cast(glm::mat3(view)));
            // The rotation is stored in the parent's space, so that the world turn is the aim.
            if (ViewportActor* parent = Parent.current)
            {
                glm::vec3 localPosition;
                LocalPoseUnder(*parent, glm::translate(glm::mat4(1.0f), eye) * glm::mat4_cast(orientation),
                               localPosition, orientation);
                orientation = glm::normalize(orientation);
            }
            if (followOnly)
            {
                // Following a tracked target makes no undo step, but the cluster's machines
                // take the same turn as a live edit rather than working it out themselves.
                Rotation.SetSilently(orientation);
                Rotation.NotifyEdited();
            }
            else
                Rotation.Set(orientation);
            UpdateCamera(false);
            // The next follow step sees from the new aim, whether or not a frame ran between.
            UpdateWorldMatrix();
        }
        if (followOnly) return;
    }
    LookAtMode = !LookAtMode;
    LogMessage("Frustum", LogLevel_Info, "Look at target for %s: %s", Name.Text(), LookAtMode ? "ON" : "OFF");
}

void VpCaptureDevice::LookAtTarget()
{
    glm::vec3 centre;
    if (!ComputeObservedCentroid(centre)) return;
    LookAtPoint(centre, false);
}

void VpCaptureDevice::OnPropertyChanged(int propertyId)
{
    // Undoing "Look at target" gives the rotation back; left on, the mode would aim the device
    // again at its next follow step, and the undo would seem to do nothing.
    if (static_cast<uint32_t>(propertyId) == PropId_Rotation && LookAtMode)
    {
        LookAtMode = false;
        LogMessage("Frustum", LogLevel_Info, "Look at target for %s: %s", Name.Text(), "OFF");
    }
    ViewportActor::OnPropertyChanged(propertyId);
}

void VpCaptureDevice::UpdateLookAt()
{
    if (!LookAtMode) return;
    glm::vec3 centre;
    if (!ComputeObservedCentroid(centre)) return;
    LookAtPoint(centre, true);
}

// ---- "Capture" JSON --------------------------------------------------------------------------

void VpCaptureDevice::WriteNDisplayJson(JsonWriter& w, bool enabled, const char* shareName, int32_t frameSync,
                                        int32_t surfaceSync, int32_t gpuIndex)
{
    w.Key("nDisplay");
    w.StartObject();
    w.Key("enabled");
    w.Bool(enabled);
    w.Key("shareName");
    w.String(shareName);
    w.Key("frameSync");
    w.Int(frameSync);
    w.Key("surfaceSync");
    w.Int(surfaceSync);
    w.Key("gpuIndex");
    w.Int(gpuIndex);
    w.EndObject();
}

void VpCaptureDevice::WriteFrustumJson(JsonWriter& w) const
{
    w.StartObject();
    w.Key("VFov");
    w.Float(VFov.current);
    w.Key("VFovLocked");
    w.Bool(VFovLocked.current);
    w.Key("VShift");
    w.Float(VShift.current);
    w.Key("HShift");
    w.Float(HShift.current);
    w.Key("Near");
    w.Float(Near.current);
    w.Key("Far");
    w.Float(Far.current);
    w.Key("LockPP");
    w.Bool(LockPP.current);
    w.Key("LockFL");
    w.Bool(LockFL.current);
    w.Key("Frustum");
    w.Bool(Frustum.current);
    w.Key("FixProjectionPts");
    w.Bool(FixProjectionPts.current);
    w.Key("ReprojectionDelta");
    w.Int(ReprojectionDelta.current);
    w.Key("VRange");
    w.StartArray();
    w.Float(VRange.current.x);
    w.Float(VRange.current.y);
    w.EndArray();
    w.EndObject();
}

namespace
{
// A number no float holds (a damaged 1e300) is no value of the field: it keeps the one it had.
// As an infinity a lens shift would give the projection no finite edge, and a save would write 1.
void ReadFloatInto(const char* key, const JsonValue& json, VXProperty<float>& property)
{
    const JsonValue* v = FindJsonMember(key, json);
    float value = 0.0f;
    if (v && JsonNumberAsFloat(*v, value)) property.SetSilently(value);
}

void ReadBoolInto(const char* key, const JsonValue& json, VXProperty<bool>& property)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (v) property.SetSilently(v->IsTrue());
}

// A clip plane lies in front of the eye at a distance a float holds: 0 or less, or a number past
// a float (a damaged 1e300), would give the camera a projection of NaN, and the device would
// draw, throw and project nothing. Such a stored plane is left out and the one held stays.
void ReadClipInto(const char* key, const JsonValue& json, VXProperty<float>& property)
{
    const JsonValue* v = FindJsonMember(key, json);
    float distance = 0.0f;
    if (!v || !JsonNumberAsFloat(*v, distance)) return;
    if (distance > 0.0f) property.SetSilently(distance);
}

// The first two elements of an array, or the first two member values of an object.
bool ReadNumberPair(const JsonValue& v, glm::vec2& out)
{
    const JsonValue* a = nullptr;
    const JsonValue* b = nullptr;
    if (v.IsArray() && v.Size() >= 2)
    {
        a = &v[0];
        b = &v[1];
    }
    else if (v.IsObject() && v.MemberCount() >= 2)
    {
        a = &v.MemberBegin()->value;
        b = &(v.MemberBegin() + 1)->value;
    }
    float first = 0.0f, second = 0.0f;
    if (!a || !JsonNumberAsFloat(*a, first) || !JsonNumberAsFloat(*b, second)) return false;
    out = glm::vec2(first, second);
    return true;
}
}  // namespace

void VpCaptureDevice::ReadFrustumJson(const JsonValue& json)
{
    if (!json.IsObject()) return;
    // An angle of 0 degrees or less, or of 180 or more, is no lens's: the horizontal angle and
    // the throw ratio derived from it would come out negative or wrapped. Such a stored value
    // (a damaged 1e30 too) is held to the field's ends; any angle between is taken as stored.
    if (const JsonValue* v = FindJsonMember("VFov", json); v && v->IsNumber())
    {
        const double degrees = v->GetDouble();
        VFov.SetSilently(degrees <= 0.0 ? 1.0f : degrees >= 180.0 ? 179.0f : static_cast<float>(degrees));
    }
    UpdateHorizontalFov(false);
    ReadBoolInto("VFovLocked", json, VFovLocked);
    ReadFloatInto("VShift", json, VShift);
    ReadFloatInto("HShift", json, HShift);
    ReadClipInto("Near", json, Near);
    ReadClipInto("Far", json, Far);
    ReadBoolInto("LockPP", json, LockPP);
    ReadBoolInto("LockFL", json, LockFL);
    ReadBoolInto("Frustum", json, Frustum);
    ReadBoolInto("FixProjectionPts", json, FixProjectionPts);
    if (const JsonValue* v = FindJsonMember("ReprojectionDelta", json); v && v->IsNumber())
        ReprojectionDelta.SetSilently(SaturatingInt32(v->GetDouble()));
    if (const JsonValue* v = FindJsonMember("VRange", json))
    {
        glm::vec2 range;
        if (ReadNumberPair(*v, range)) VRange.SetSilently(range);
    }
    UpdateThrowRatio();
    CameraChanged = true;
}

// ---- shared by the devices -------------------------------------------------------------------

float VpCaptureDevice::GetAspectRatio()
{
    const glm::ivec2 r = Resolution.current;
    return r.y != 0 ? static_cast<float>(r.x) / static_cast<float>(r.y) : 1.0f;
}

glm::mat4 VpCaptureDevice::BodyModelMatrix() const { return WorldMatrix * glm::scale(glm::mat4(1.0f), Size.current); }

void VpCaptureDevice::DrawBodyAndFrustum(const TriangleMesh* body, const glm::vec3& bodyColour, bool decorated)
{
    const glm::vec3 colour = Selected ? kViewportSelectionColour : Color.current;
    if (body)
        if (GlProgramRef program = UseBuiltinShader(Shader_FlatColorSurface))
        {
            program->Bind();
            ApplyViewportMatrices(*program, BodyModelMatrix());
            program->Uniform("uShaded", true);
            program->Uniform("uColor", bodyColour);
            DrawTriangleMeshNow(*body);
        }
    if (decorated && Selected)
    {
        glmat::PushModelView();
        glmat::MultModelView(GetModelMatrix());
        DrawBoundingBox(kViewportSelectionColour);
        glmat::PopModelView();
    }
    if (decorated && Frustum.current)
    {
        DrawFrustumMesh(colour, WorldMatrix);
        DrawFrustumFade(colour, WorldMatrix);
    }
}

void VpCaptureDevice::WritePoseSetupJson(JsonWriter& w, PoseEstimationSetup* setup)
{
    if (!setup) return;
    w.Key("PoseSetup");
    w.StartObject();
    WriteObjectIdentity(*setup, w);
    setup->WriteJson(w);
    w.EndObject();
}

PoseEstimationSetup* VpCaptureDevice::PoseSetupFromJson(const JsonValue& json, const char* damagedMessage,
                                                        PoseEstimationSetup* (*makeFresh)())
{
    const JsonValue* stored = FindJsonMember("PoseSetup", json);
    if (stored && stored->IsObject() && ReadObjectRef(*stored).valid)
    {
        if (PoseEstimationSetup* setup = CreateObjectFromJson<PoseEstimationSetup>(*stored))
        {
            setup->ReadJson(*stored);
            return setup;
        }
    }
    if (stored) LogMessage("3DCal", LogLevel_Error, damagedMessage);
    PoseEstimationSetup* setup = makeFresh();
    // Older files kept the point pairs inside "Data" as "3DCal".
    if (const JsonValue* data = FindJsonMember("Data", json); data && data->IsObject())
        if (const JsonValue* older = FindJsonMember("3DCal", *data); older && older->IsObject())
            setup->ReadJson(*older);
    return setup;
}

bool VpCaptureDevice::IsObservableSurface(const ViewportActor& object)
{
    return object.Type == ViewportActorType_VideoScreen || object.Type == ViewportActorType_Primitive ||
           object.Type == ViewportActorType_Model3D || object.Type == ViewportActorType_ZovAdaruSystem;
}

std::vector<ViewportActor*> VpCaptureDevice::NewObservableSurfaces(const std::vector<ViewportActor*>& objects) const
{
    std::vector<ViewportActor*> kept;
    const auto& observed = ObservedObjects.Items();
    for (ViewportActor* a : objects)
    {
        if (!a || !IsObservableSurface(*a)) continue;
        if (std::find(observed.begin(), observed.end(), a) != observed.end()) continue;
        if (std::find(kept.begin(), kept.end(), a) != kept.end()) continue;
        kept.push_back(a);
    }
    return kept;
}

bool VpCaptureDevice::RemoveObservedCounting(const std::vector<ViewportActor*>& objects)
{
    const size_t before = ObservedObjects.Size();
    RemoveObservedObjects(objects);
    return ObservedObjects.Size() != before;
}

void VpCaptureDevice::SetCalibratedPose(const glm::vec3& worldPosition, const glm::quat& worldOrientation,
                                        float hfovDegrees, float hShift, float vShift, bool undoable)
{
    // A stored fallback is outside input (a hand-edited file, a number past a float's range), and
    // a degenerate solve can give the same: a part no device can take keeps the device's own, so
    // that neither the stage nor the saved file holds a NaN or a lens without a focal length.
    const bool usePosition = IsFinite(worldPosition);
    const bool useRotation = UsableRotation(worldOrientation);
    const bool useHFov = hfovDegrees > 0.0f && hfovDegrees < 180.0f;
    const bool useHShift = std::isfinite(hShift);
    const bool useVShift = std::isfinite(vShift);
    // Under a parent the local position depends on the world position alone and the local turn
    // on the world turn alone, so a part left out takes no part in the other's.
    glm::vec3 position = usePosition ? worldPosition : glm::vec3(0.0f);
    glm::quat orientation = useRotation ? glm::normalize(worldOrientation) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (ViewportActor* parent = Parent.current)
        LocalPoseUnder(*parent, glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(orientation), position,
                       orientation);
    if (undoable)
    {
        UndoController* undo = GetUndoController();
        const bool own = undo && !undo->InTransaction();
        if (own) undo->BeginTransaction("Apply calibrated pose");
        // Each record starts from the value last stored, whatever a live edit left in between.
        // (`previous`, not `committed`: a property never edited has the type's default there.)
        const auto record = [](auto& property, const auto& value) {
            property.SetSilently(property.previous);
            property.Set(value, PropFlag_Edit);
        };
        if (usePosition) record(Position, position);
        if (useRotation) record(Rotation, orientation);
        if (useHFov)
        {
            record(HFov, hfovDegrees);
            UpdateVerticalFov();
            UpdateThrowRatio();
        }
        if (useHShift) record(HShift, hShift * 100.0f);
        if (useVShift) record(VShift, vShift * 100.0f);
        if (own) undo->EndTransaction(true);
    }
    else
    {
        if (usePosition) Position.SetSilently(position);
        if (useRotation) Rotation.SetSilently(orientation);
        if (useHFov)
        {
            HFov.SetSilently(hfovDegrees);
            UpdateVerticalFov();
            UpdateThrowRatio();
        }
        if (useHShift) HShift.SetSilently(hShift * 100.0f);
        if (useVShift) VShift.SetSilently(vShift * 100.0f);
    }
    UpdateCamera(true);
    UpdateWorldMatrix();
}

void VpCaptureDevice::WritePoseUndoState(JsonWriter& w, bool previous)
{
    if (previous)
    {
        w.StartObject();
        WriteObjectIdentity(*this, w);
        w.Key("Type");
        w.Int(Type);
    }
    w.Key(previous ? "Previous" : "Current");
    w.StartObject();
    w.Key("Base");
    w.StartArray();
    const glm::vec3 p = Position.current;
    const glm::quat q = Rotation.current;
    for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) w.Float(v);
    w.EndArray();
    w.Key("Capture");
    WriteFrustumJson(w);
    w.EndObject();
    if (!previous) w.EndObject();
}

bool VpCaptureDevice::ReadPoseUndoState(const JsonValue& json, bool previous, bool captureRequired)
{
    const JsonValue* state = FindJsonMember(previous ? "Previous" : "Current", json);
    if (!state || !state->IsObject()) return false;
    const JsonValue* base = FindJsonMember("Base", *state);
    // Seven numbers a float holds or nothing: a short or mistyped array is refused, and so is one
    // beyond a float, which would put the device at infinity (and be saved as 1), or a rotation
    // of four zeros, which turns no way and leaves the device's view without a direction.
    if (!base || !base->IsArray() || base->Size() < 7) return false;
    float v[7];
    for (rapidjson::SizeType i = 0; i < 7; ++i)
        if (!JsonNumberAsFloat((*base)[i], v[i])) return false;
    if (!UsableRotation(glm::quat(v[6], v[3], v[4], v[5]))) return false;
    const JsonValue* capture = FindJsonMember("Capture", *state);
    const bool captureUsable = capture && (capture->IsObject() || capture->IsArray());
    if (captureRequired && !captureUsable) return false;
    Position.SetSilently({v[0], v[1], v[2]});
    Rotation.SetSilently(glm::quat(v[6], v[3], v[4], v[5]));
    UpdateWorldMatrix();
    if (capture) ReadFrustumJson(*capture);
    UpdateCamera(true);
    return true;
}
