#include "logicdata/CameraGeometryNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/CoordinateConversion.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "logicdata/ObjectDataPins.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <imgui.h>
#include <rapidjson/document.h>

#include <cmath>
#include <string>
#include <vector>

using namespace objectdata;

namespace
{
VVec3Input* AddVec3(VLayerNode& node, const char* name, const glm::vec3& value = glm::vec3(0.0f))
{
    auto* pin = dynamic_cast<VVec3Input*>(node.AddInput(PinDataType_Vec3, name));
    if (!pin) return nullptr;
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
    return pin;
}

VXFloatInput* AddFloat(VLayerNode& node, const char* name, float value)
{
    auto* pin = dynamic_cast<VXFloatInput*>(node.AddInput(PinDataType_Float, name));
    if (!pin) return nullptr;
    pin->value.SetSilently(value);
    pin->defaultValue.SetSilently(value);
    return pin;
}

VIntegerInput* AddDropdown(VLayerNode& node, const char* name, std::vector<std::string> labels)
{
    auto* pin = dynamic_cast<VIntegerInput*>(node.AddInput(PinDataType_Integer, name));
    if (!pin) return nullptr;
    pin->labels.SetSilently(std::move(labels));
    pin->mode.SetSilently(1);
    pin->value.SetSilently(0);
    pin->defaultValue.SetSilently(0);
    return pin;
}

void SetDropdown(VNodeInput* input, int32_t value)
{
    if (auto* pin = dynamic_cast<VIntegerInput*>(input))
    {
        pin->value.SetSilently(value);
        pin->defaultValue.SetSilently(value);
    }
}

CaptureProperties ReadCameraProperties(const VNodeInput* input)
{
    const auto* pin = dynamic_cast<const VCapturePropertiesInput*>(input);
    return pin ? pin->GetValue() : CaptureProperties{};
}

CaptureProperties* CameraPropertiesOutput(VNodeOutput* output)
{
    auto* pin = dynamic_cast<VCapturePropertiesOutput*>(output);
    return pin ? &pin->value : nullptr;
}

glm::quat QuatOf(const float q[4]) { return glm::quat(q[3], q[0], q[1], q[2]); }

void StoreQuat(const glm::quat& q, float out[4])
{
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

constexpr float kCameraDegToRad = 0.017453292f;
constexpr float kPi = 3.1415927f;

const glm::vec3 kCreateDefaultsPosition(0.0f), kCreateDefaultsRotation(0.0f);
constexpr float kCreateDefaultsFloats[4] = {35.0f, 1.7810761f, 0.01f, 100.0f};
} // namespace

// ---- Create camera properties ----------------------------------------------------------------------

VCreateCapturePropertiesNode::VCreateCapturePropertiesNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kCreateCameraPropertiesNodeType, position)
{
    AddVec3(*this, "Position", kCreateDefaultsPosition);
    AddVec3(*this, "Rotation", kCreateDefaultsRotation);
    AddFloat(*this, "H FOV [deg]", kCreateDefaultsFloats[0]);
    AddFloat(*this, "Aspect ratio", kCreateDefaultsFloats[1]);
    AddFloat(*this, "Near clip", kCreateDefaultsFloats[2]);
    AddFloat(*this, "Far clip", kCreateDefaultsFloats[3]);
    AddOutput(PinDataType_CameraProperties, "Properties");
}

void VCreateCapturePropertiesNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.size() < 6 || outputs.empty()) return;
    CaptureProperties* out = CameraPropertiesOutput(outputs[0]);
    if (!out) return;
    const glm::vec3 p = ReadVec3(inputs[0]);
    out->position[0] = p.x;
    out->position[1] = p.y;
    out->position[2] = p.z;
    StoreQuat(glm::quat(ReadVec3(inputs[1]) * kCameraDegToRad), out->rotation);
    out->fieldOfView = ReadFloat(inputs[2]);
    out->aspectRatio = ReadFloat(inputs[3]);
    out->nearClip = ReadFloat(inputs[4]);
    out->farClip = ReadFloat(inputs[5]);
}

void VCreateCapturePropertiesNode::ResetToDefaults()
{
    if (inputs.size() < 6) return;
    // One undo step of its own, or part of the step already open: opening a second one would
    // drop the open step's records and close it under its owner.
    ScopedUndoStep step("");
    if (auto* pin = dynamic_cast<VVec3Input*>(inputs[0])) pin->value.Set(kCreateDefaultsPosition);
    if (auto* pin = dynamic_cast<VVec3Input*>(inputs[1])) pin->value.Set(kCreateDefaultsRotation);
    for (size_t i = 0; i < 4; ++i)
        if (auto* pin = dynamic_cast<VXFloatInput*>(inputs[2 + i])) pin->value.Set(kCreateDefaultsFloats[i]);
}

void VCreateCapturePropertiesNode::DrawSettings()
{
    if (ImGui::Button("Reset", ImVec2(ImGui::GetContentRegionAvail().x, 0.0f))) ResetToDefaults();
}

// ---- Calculate FOV ---------------------------------------------------------------------------------

VCalcFOVNode::VCalcFOVNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kCalculateFovNodeType, position)
{
    AddFloat(*this, "Focal length [mm]", 35.0f);
    AddFloat(*this, "Film aperture height [mm]", 5.3848f);
    AddOutput(PinDataType_Float, "FOV [deg]");
}

void VCalcFOVNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.size() < 2 || outputs.empty()) return;
    const float focal = ReadFloat(inputs[0]);
    const float aperture = ReadFloat(inputs[1]);
    // The 1/3.14 factor is what existing set-ups were tuned against; a zero focal length gives
    // the half-turn limit of atan rather than an error.
    const float fov = 2.0f * std::atan(aperture * 0.5f / focal) * 180.0f * 0.31847134f;
    // Lens data that makes no angle (neither a focal length nor an aperture, or a wired value
    // that is no number) leaves the last field of view: a NaN would reach every camera after.
    if (std::isfinite(fov)) WriteFloat(outputs[0], fov);
}

// ---- Camera offset ---------------------------------------------------------------------------------

VCameraOffsetNode::VCameraOffsetNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kCameraOffsetNodeType, position)
{
    AddInput(PinDataType_CameraProperties, "Input");
    AddVec3(*this, "Position offset");
    AddVec3(*this, "Rotation offset");
    AddDropdown(*this, "Mode", {"Local", "Global"});
    AddOutput(PinDataType_CameraProperties, "Output");
    nodeFlags = NodeFlag_BypassIcon;
}

void VCameraOffsetNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.size() < 4 || outputs.empty()) return;
    CaptureProperties* out = CameraPropertiesOutput(outputs[0]);
    if (!out) return;
    const CaptureProperties in = ReadCameraProperties(inputs[0]);
    *out = in;
    if (Passthrough.Value()) return;
    const glm::quat q = QuatOf(in.rotation);
    const glm::vec3 d = ReadVec3(inputs[1]);
    const glm::quat r(ReadVec3(inputs[2]) * kCameraDegToRad);
    const bool local = ReadInteger(inputs[3]) == 0;
    // Position and rotation offsets share one frame: the camera's own in "Local", the world's
    // in "Global".
    StoreQuat(local ? q * r : r * q, out->rotation);
    const glm::vec3 shift = local ? q * d : d;
    for (int a = 0; a < 3; ++a) out->position[a] = in.position[a] + shift[a];
}

void VCameraOffsetNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject() || inputs.size() < 4) return;
    const auto it = value.FindMember("local");
    if (it == value.MemberEnd()) return;
    SetDropdown(inputs[3], it->value.IsBool() && it->value.GetBool() ? 0 : 1);
}

// ---- Pose offset -----------------------------------------------------------------------------------

VPoseOffsetNode::VPoseOffsetNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kPoseOffsetNodeType, position), LocalTransform(this, 103, true, RecordPropertyChange)
{
    AddProperty(&LocalTransform);
    AddVec3(*this, "Input Position");
    AddVec3(*this, "Input Rotation");
    AddVec3(*this, "Offset Position");
    AddVec3(*this, "Offset Rotation");
    AddOutput(PinDataType_Vec3, "Position");
    AddOutput(PinDataType_Vec3, "Rotation");
    nodeFlags = NodeFlag_BypassIcon;
    AssignPinRoles();
}

void VPoseOffsetNode::AssignPinRoles()
{
    if (inputs.size() < 4) return;
    const size_t pose = PinsReordered ? 0 : 2;
    const size_t offset = PinsReordered ? 2 : 0;
    inputPosition = inputs[pose];
    inputRotation = inputs[pose + 1];
    offsetPosition = inputs[offset];
    offsetRotation = inputs[offset + 1];
}

void VPoseOffsetNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!inputPosition || outputs.size() < 2) return;
    const glm::vec3 p = ReadVec3(inputPosition);
    const glm::vec3 r = ReadVec3(inputRotation);
    if (Passthrough.Value())
    {
        WriteVec3(outputs[0], p);
        WriteVec3(outputs[1], r);
        return;
    }
    const glm::vec3 op = ReadVec3(offsetPosition);
    const glm::vec3 orr = ReadVec3(offsetRotation);
    const glm::mat4 rotation = glm::mat4_cast(glm::quat(r * (kPi / 180.0f)));
    const glm::mat4 offsetRotationMatrix = glm::mat4_cast(glm::quat(orr * (kPi / 180.0f)));
    const glm::mat4 identity(1.0f);
    const glm::mat4 m = LocalTransform.Value()
                            ? glm::translate(identity, p + op) * offsetRotationMatrix * rotation
                            : glm::translate(identity, op) * offsetRotationMatrix * glm::translate(identity, p) * rotation;
    glm::vec3 scale, translation, skew;
    glm::vec4 perspective;
    glm::quat orientation;
    if (!glm::decompose(m, scale, orientation, translation, skew, perspective)) return;
    WriteVec3(outputs[0], translation);
    WriteVec3(outputs[1], glm::eulerAngles(orientation) * (180.0f / kPi));
}

void VPoseOffsetNode::DrawNodeUi()
{
    bool local = LocalTransform.Value();
    if (ImGui::Checkbox("Local transform", &local)) LocalTransform.Set(local);
}

void VPoseOffsetNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Local");
    writer.Bool(LocalTransform.Value());
    // A node read from older data keeps its older pin roles (the wires and values stay on the
    // same pins), so it says so again; a node written "true" would read its offset as the pose.
    writer.Key("Reorder");
    writer.Bool(PinsReordered);
    writer.EndObject();
}

void VPoseOffsetNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject()) return;
    if (const auto it = value.FindMember("Local"); it != value.MemberEnd())
        LocalTransform.SetSilently(it->value.IsBool() && it->value.GetBool());
    if (const auto it = value.FindMember("Reorder"); it != value.MemberEnd())
        PinsReordered = it->value.IsBool() && it->value.GetBool();
    AssignPinRoles();
}

// ---- Coordinate system transform -------------------------------------------------------------------

VCoordinateSystemTransformNode::VCoordinateSystemTransformNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kCoordinateSystemTransformNodeType, position)
{
    AddVec3(*this, "In.pos");
    AddOutput(PinDataType_Vec3, "Out.pos");
    AddVec3(*this, "In.rot");
    AddOutput(PinDataType_Vec3, "Out.rot");
    std::vector<std::string> labels;
    for (int c = 0; c < CoordinateConversion_Count; ++c) labels.emplace_back(CoordinateConversionLabel(c));
    AddDropdown(*this, "Conversion", std::move(labels));
    nodeFlags = NodeFlag_BypassIcon;
}

void VCoordinateSystemTransformNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (inputs.size() < 3 || outputs.size() < 2) return;
    const glm::vec3 p = ReadVec3(inputs[0]);
    const glm::vec3 r = ReadVec3(inputs[1]);
    glm::vec3 outP = p, outR = r;
    if (!Passthrough.Value() && !ConvertCoordinateSystem(p, r, ReadInteger(inputs[2]), outP, outR))
    {
        outP = p;
        outR = r;
    }
    WriteVec3(outputs[0], outP);
    WriteVec3(outputs[1], outR);
}

void VCoordinateSystemTransformNode::ReadData(const JsonValue& value)
{
    if (!value.IsObject() || inputs.size() < 3) return;
    if (const auto it = value.FindMember("Convert"); it != value.MemberEnd())
    {
        // Older files numbered the conversions differently.
        const int code = it->value.IsInt() ? it->value.GetInt() : 0;
        SetDropdown(inputs[2], code == 1 ? 1 : code == 3 ? 3 : code == 6 ? 2 : 0);
        return;
    }
    if (const auto it = value.FindMember("Type"); it != value.MemberEnd() && it->value.IsInt())
        SetDropdown(inputs[2], it->value.GetInt());
}

// ---- makers ----------------------------------------------------------------------------------------

VLayerNode* MakeCreateCapturePropertiesNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VCreateCapturePropertiesNode>(requestedId, position);
}
VLayerNode* MakeCalcFOVNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VCalcFOVNode>(requestedId, position);
}
VLayerNode* MakeCameraOffsetNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VCameraOffsetNode>(requestedId, position);
}
VLayerNode* MakePoseOffsetNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VPoseOffsetNode>(requestedId, position);
}
VLayerNode* MakeCoordinateSystemTransformNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VCoordinateSystemTransformNode>(requestedId, position);
}
