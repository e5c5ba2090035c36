// Nodes that work on layers: Set layer state switches a chosen layer on or off, and Fade in /
// Fade out give a 0..1 ramp at the start or the end of the node's own layer, or up to or from
// a marker, for use as a fade multiplier.
//
// The fades run on the layer's local time: the frame playhead of its timeline minus the
// layer's start. A marker is measured from the layer's start as well, so a marker 2 s after the
// start of a layer is reached 2 s into it wherever the layer lies on the timeline.
#pragma once

#include "core/object/VXProperty.h"
#include "graph/nodes/VLayerNode.h"
#include "logicdata/TimelineControlNodes.h"

#include <cstdint>

class VLayer;
class VXFloatOutput;
class VXTimeline;

inline constexpr int32_t kFadeInNodeType = 100;
inline constexpr int32_t kFadeOutNodeType = 101;
inline constexpr int32_t kSetLayerStateNodeType = 105;

// The layer's local time and duration as the fades see them; false outside a layer.
bool FadeLayerTimes(VLayerNode& node, double& localTime, double& duration, VLayer** layer = nullptr);

class VFadeNode : public VLayerNode
{
public:
    VFadeNode(uint32_t id, int32_t typeId, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void ReadData(const JsonValue& value) override;

    bool FadesIn() const { return TypeId() == kFadeInNodeType; }
    // The "Marker" input's own value := the object, when it is a marker.
    void AdoptStoredMarker(VXObject* object);

    VXFloatOutput* valueOut = nullptr;
    PendingObjectReference PendingMarker;  // an older node's stored marker
};

class VFadeInNode : public VFadeNode
{
public:
    VFadeInNode(uint32_t id, const glm::vec2& position) : VFadeNode(id, kFadeInNodeType, position) {}
};

class VFadeOutNode : public VFadeNode
{
public:
    VFadeOutNode(uint32_t id, const glm::vec2& position) : VFadeNode(id, kFadeOutNodeType, position) {}
};

// "Enabled" false disables the chosen layer, true enables it (silently: no undo step).
class VSetLayerStateNode : public VLayerNode
{
public:
    VSetLayerStateNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void DrawSettings() override;
    void DrawNodeUi() override;
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    PendingObjectReference PendingTimeline;
    PendingObjectReference PendingLayer;
    VXObjectRefProperty<VXTimeline> TargetTimeline;  // id 220
    VXObjectRefProperty<VLayer> TargetLayer;         // id 221
};

VLayerNode* MakeFadeInNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeFadeOutNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSetLayerStateNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
