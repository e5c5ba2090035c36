// Camera and pose geometry for tracking and projection set-ups: a field of view from lens data,
// a camera-properties record from its parts, offsets applied to a camera and to a pose, and the
// conversion of positions and rotations to and from other engines' frames. Rotations on pins
// are Euler angles in degrees.
#pragma once

#include "core/object/VXProperty.h"
#include "graph/nodes/VLayerNode.h"

inline constexpr int32_t kCreateCameraPropertiesNodeType = 63;
inline constexpr int32_t kCalculateFovNodeType = 68;
inline constexpr int32_t kCameraOffsetNodeType = 119;
inline constexpr int32_t kPoseOffsetNodeType = 123;
inline constexpr int32_t kCoordinateSystemTransformNodeType = 128;

class VCreateCapturePropertiesNode : public VLayerNode
{
public:
    VCreateCapturePropertiesNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void DrawSettings() override;
    // Puts the six inputs' own values back to their defaults in one undo step; wired values
    // still win over them.
    void ResetToDefaults();
};

class VCalcFOVNode : public VLayerNode
{
public:
    VCalcFOVNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

class VCameraOffsetNode : public VLayerNode
{
public:
    VCameraOffsetNode(uint32_t id, const glm::vec2& position);
    // "Local" works in the camera's own frame (rotation after the camera's, position offset
    // turned with it); "Global" in the world's (rotation before, position offset as given).
    void Update(VLayerNode* loopSource) override;
    void ReadData(const JsonValue& value) override;
};

class VPoseOffsetNode : public VLayerNode
{
public:
    VPoseOffsetNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void DrawNodeUi() override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    VXProperty<bool> LocalTransform;  // id 103
    bool PinsReordered = true;

private:
    // Older nodes list the offset first and the input pose last.
    void AssignPinRoles();
    VNodeInput* inputPosition = nullptr;
    VNodeInput* inputRotation = nullptr;
    VNodeInput* offsetPosition = nullptr;
    VNodeInput* offsetRotation = nullptr;
};

class VCoordinateSystemTransformNode : public VLayerNode
{
public:
    VCoordinateSystemTransformNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void ReadData(const JsonValue& value) override;
};

VLayerNode* MakeCreateCapturePropertiesNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeCalcFOVNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeCameraOffsetNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakePoseOffsetNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeCoordinateSystemTransformNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
