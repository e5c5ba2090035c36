// Nodes that read and steer timelines: the playhead as a time, the play state, the marker or
// section that lies next, jumps to markers, sections and landmarks, and play-state changes.
//
// A node acts on its own timeline (the one holding the layer whose program it is in) unless it
// names a timeline itself. Missing timelines, markers and sections, and modes out of range,
// leave everything as it is; the timeline's own transport writes the log lines of what it does.
#pragma once

#include "core/object/VXProperty.h"
#include "graph/nodes/VLayerNode.h"

#include <cstdint>
#include <string>

class VMarker;
class VXSection;
class VXTimeline;
class VXObjectOutput;
class VBooleanOutput;
class VXFloatOutput;

inline constexpr int32_t kTimelinePlayNodeType = 50;
inline constexpr int32_t kGoToMarkerNodeType = 70;
inline constexpr int32_t kGoToSectionNodeType = 85;
inline constexpr int32_t kRunOnMarkerNodeType = 114;
inline constexpr int32_t kTimelineTimeNodeType = 130;
inline constexpr int32_t kSetTimelineStateNodeType = 132;
inline constexpr int32_t kGetTimelineStateNodeType = 133;
inline constexpr int32_t kSetTimelineTimeNodeType = 136;
inline constexpr int32_t kGoToLandmarkNodeType = 197;
inline constexpr int32_t kGetSectionNodeType = 210;
inline constexpr int32_t kGetMarkerNodeType = 211;

// An object reference read from a node's stored data, kept until the next status pass finds
// the object: by number, or by the 16-letter key of older files.
struct PendingObjectReference
{
    int64_t id = -1;
    std::string key;
    bool byId = false;
    bool pending = false;

    // Reads a "Parent"-style member value; anything that is no reference leaves it empty.
    void Read(const JsonValue& value);
    // The object it names (by id or key); null when none or when nothing is pending.
    VXObject* Find() const;
    // The warning line for a stored reference that names nothing there is.
    void ReportMissing(VLayerNode& node, const char* what) const;
    void Clear() { *this = PendingObjectReference{}; }
};

// The timeline that holds the layer of the node's window; null outside a layer.
VXTimeline* OwnTimelineOf(VLayerNode& node);
// A jump as the nodes make it: a time beyond the timeline's end goes to the end, the editor is
// asked to follow the playhead when it is set to, then the playhead moves.
void JumpTimelineFromNode(VXTimeline& timeline, float seconds);
// The object a removal announces: a timeline, layer, section or marker, else whatever the
// object pins know of the payload; null when none.
VXObject* RemovedTimelineObjectOf(const RemovalPayload& payload);
// The frame playhead of the timeline as a float, the time nodes compare element times with.
float FramePlayhead(const VXTimeline& timeline);

// "Play?" true plays the own timeline, false pauses it.
class VSetTimelinePlayNode : public VLayerNode
{
public:
    VSetTimelinePlayNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

// Jumps to the next or previous marker of the own timeline, or to a chosen one, by performing
// that marker's action.
class VXGoToMarkerNode : public VLayerNode
{
public:
    VXGoToMarkerNode(uint32_t id, const glm::vec2& position, bool startingPins);
    void Update(VLayerNode* loopSource) override;
    void ReadData(const JsonValue& value) override;

    bool LegacyObjectPins = false;  // an older node: (timeline, marker) object pins
    bool TooManyInputs = false;
};

// Jumps to the next, previous or a chosen section and enters a play state.
class VXGoToSectionNode : public VLayerNode
{
public:
    VXGoToSectionNode(uint32_t id, const glm::vec2& position, bool startingPins);
    void Update(VLayerNode* loopSource) override;
    void ReadData(const JsonValue& value) override;

    bool LegacyObjectPins = false;
};

// Fires "Trigger" once for every time the chosen marker performed its action, one frame later.
class VRunOnMarkerNode : public VLayerNode
{
public:
    VRunOnMarkerNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void ReadData(const JsonValue& value) override;
    // The chosen marker leaving: one that comes back under its number (undo, a peer) is a
    // new object whose count starts again, taken as newly picked.
    bool OnObjectRemoved(RemovalPayload payload) override;

    PendingObjectReference PendingMarker;
    int32_t LastTriggerCount = -1;
    bool TriggerChanged = false;
    uint32_t seenMarkerId = 0xffffffffu;  // the marker whose counter LastTriggerCount is
};

// The own timeline's frame playhead as a timecode.
class VGetTimelineTimeNode : public VLayerNode
{
public:
    VGetTimelineTimeNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

// Puts a chosen timeline into a chosen play state.
class VSetTimelineStateNode : public VLayerNode
{
public:
    VSetTimelineStateNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void DrawSettings() override;
    void DrawNodeUi() override;
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    void RefreshStatus() override;

    VXObjectRefProperty<VXTimeline> TargetTimeline;  // id 180
    VXProperty<int32_t> TargetPlayState;             // id 178, a play state
    // A stored timeline not there yet when the node was read (one read later in the project).
    PendingObjectReference PendingTimeline;
};

// Whether a chosen timeline plays, is paused or stopped, and its exact playhead in seconds.
class VGetTimelineStateNode : public VLayerNode
{
public:
    VGetTimelineStateNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void DrawSettings() override;
    void DrawNodeUi() override;
    bool OnObjectRemoved(RemovalPayload payload) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    void RefreshStatus() override;

    VXObjectRefProperty<VXTimeline> TargetTimeline;  // id 180
    PendingObjectReference PendingTimeline;
    VBooleanOutput* playingOut = nullptr;
    VBooleanOutput* pausedOut = nullptr;
    VBooleanOutput* stoppedOut = nullptr;
    VXFloatOutput* timeOut = nullptr;
};

// Moves the playhead of the "Timeline" input to the "Time" input.
class VSetTimelineTimeNode : public VLayerNode
{
public:
    VSetTimelineTimeNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void ReadData(const JsonValue& value) override;

    PendingObjectReference PendingTimeline;
};

// Jumps the own timeline to the next or previous section start, marker or layer start.
class VXGoToLandmarkNode : public VLayerNode
{
public:
    VXGoToLandmarkNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void WriteData(JsonWriter& writer) override;
    void ReadData(const JsonValue& value) override;

    bool LegacyBooleanMode = false;  // an older node whose "Mode" is a Boolean (true = previous)
};

// The current, next or previous section of a timeline, optionally cues only.
class VXGetSectionNode : public VLayerNode
{
public:
    VXGetSectionNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

// The next or previous marker of a timeline, optionally cues only.
class VXGetMarkerNode : public VLayerNode
{
public:
    VXGetMarkerNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
};

VLayerNode* MakeTimelinePlayNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGoToMarkerNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGoToSectionNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeRunOnMarkerNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeTimelineTimeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSetTimelineStateNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetTimelineStateNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeSetTimelineTimeNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGoToLandmarkNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetSectionNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetMarkerNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
