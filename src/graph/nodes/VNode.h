// The common base of every node, in layer node windows and in the Devices window: its
// catalogue entry, status bits and the text built from them, display flags, the three
// node-level properties, the timing of its update and the shared part of its JSON record.
#pragma once

#include "core/object/VMovableElement.h"
#include "core/object/VXProperty.h"

#include <cstdint>
#include <glm/vec3.hpp>
#include <limits>
#include <string>

struct NodeTypeRecord;
struct ImDrawList;
class VLayerNode;

enum NodeStatusBits : uint32_t
{
    NodeStatus_IncompatibleDevice = 0x1,
    NodeStatus_IncompatibleObject = 0x2,
    NodeStatus_IncompatibleDataType = 0x4,
    NodeStatus_InvalidInputOutput = 0x8,
    NodeStatus_NoStreamingData = 0x10,
    NodeStatus_NoReferenceSelected = 0x20,
    NodeStatus_FailedToStartDevice = 0x40,
    NodeStatus_RenderingHelpers = 0x80,
    NodeStatus_AutoBlendMuted = 0x100,
    NodeStatus_PrimaryOnly = 0x200,
    NodeStatus_NoDeviceConnection = 0x400,
    NodeStatus_MissingPjlinkTwin = 0x800,
    NodeStatus_ContentsInUse = 0x1000,
    NodeStatus_ContentsLoadFailed = 0x2000,
    NodeStatus_ContentsSetupFailed = 0x4000,
    NodeStatus_NeedsUiRebuild = 0x10000,
    NodeStatus_Corrupted = 0x20000,
};
inline constexpr uint32_t NodeStatusWarningMask = 0x1fff;
inline constexpr uint32_t NodeStatusErrorMask = 0x3e000;

// The message of a status bit (0 to 17), or null for a bit without one.
const char* NodeStatusMessage(int bit);

enum NodeFlags : uint32_t
{
    NodeFlag_AdaptivePins = 0x1,
    NodeFlag_BypassIcon = 0x2,
    NodeFlag_Development = 0x4,
    NodeFlag_NoDelete = 0x8,
    NodeFlag_PreviewIcon = 0x10,
    NodeFlag_RemoteMachine = 0x80,
    NodeFlag_PerformanceHeavy = 0x100,
    NodeFlag_ParentLayerMuted = 0x200,
    NodeFlag_Busy = 0x400,
    NodeFlag_MutedBackup = 0x800,
    NodeFlag_DynamicPins = 0x1000,
};

// The grid step of node positions, in canvas units.
inline constexpr float NodeRowGrid = 24.0f;

// Commits a node's note whose field was left while another node (or none) came into the
// inspector: the field then is not drawn again to report its end. The side panels that show
// nodes call it once per frame; drawing a node's properties calls it as well.
class VNode;
void CommitLeftNodeNotes();
// Remembers that the active field edits the node's Name (71) or Notes (50), for the commit above.
void RememberNodeFieldEdit(const VNode& node, int propertyId);
// The node committed its field itself: nothing is left to commit for it.
void ForgetNodeFieldEdit(const VNode& node);

class VNode : public VMovableElement
{
public:
    VNode(uint32_t id, VXObjectType kind, int32_t typeId, const glm::vec2& position);

    virtual void DrawProperties() override;
    virtual void ResetFrameFlags() {}
    virtual int32_t GetDisplayType() { return 32; }
    virtual std::string GetTypeName();
    virtual void Draw(ImDrawList* drawList) { (void)drawList; }
    virtual void Update(VLayerNode* loopSource) { (void)loopSource; }
    virtual void OnFrame() {}
    virtual void RefreshStatus() {}
    virtual void OnPlayheadJump(double time) { (void)time; }
    virtual void DrawEditor() {}
    virtual bool IsEditorOpen() { return false; }
    virtual void PostUpdate() {}
    virtual void UpdateVramUsage() {}
    virtual void DrawInspector() {}
    virtual void DrawSettings() {}
    virtual bool HasInLife() { return false; }
    virtual bool HasOutLife() { return false; }
    virtual void PurgeContent(bool all) { (void)all; }
    virtual bool ApplyPinUndo(const JsonValue& record, bool remove) { (void)record; (void)remove; return false; }
    virtual bool ReadInnerObjectJson(const JsonValue& value) { (void)value; return false; }
    virtual bool ReadInnerObjectRef(const JsonValue& value) { (void)value; return false; }

    // Sets the bits; statusChanged tells whether this call changed them.
    void SetStatusBits(uint32_t bits);
    void ClearStatusBits(uint32_t bits);
    // Runs Update and measures it; returns updateMs.
    float RunTimedUpdate(VLayerNode* loopSource);
    // Rebuilds statusText from the catalogue entry, flags, marks and status bits.
    void StatusTooltip();
    // The status text's upkeep, once a frame wherever the node is shown: rebuilt when the
    // status bits changed, and also when a line that comes from the node's flags or marks
    // (a closed loop, a legacy build, busy, ...) came or went, which no status bit records.
    void RefreshStatusText();
    void WriteJsonBase(JsonWriter& writer);
    void ReadJsonBase(const JsonValue& value);
    // The Name and Notes members of every placed element.
    void WriteNameNotes(JsonWriter& writer);
    void ReadNameNotes(const JsonValue& value);

    int32_t TypeId() const { return typeId; }

    // ---- on the node canvas ----
    // The box, header, title, status frame and the marks around it, at the screen position.
    void DrawBody(ImDrawList* drawList);
    // The node's screen position on the canvas being drawn, from its canvas position.
    void ComputeScreenPosition();
    // Where content drawn inside the box starts on screen: below the header, inside the side
    // padding (after ComputeScreenPosition).
    glm::vec2 ContentScreenOrigin() const;
    // Makes the box (silently) tall enough to reach down to the screen height `bottom`, with
    // the box's bottom padding under it.
    void GrowBoxToScreenBottom(float bottom);
    bool IsSelectedOnCanvas() const { return EditorState[3]; }
    glm::vec2 screenPosition{0.0f};
    // Whether the node's position or width changed since the last call (true at the first):
    // the canvas asks once a frame, and the wires' curves are worked out again when one did.
    bool TakeWireGeometryChange();
    glm::vec3 wireGeometry{std::numeric_limits<float>::quiet_NaN()};
    // Set by the canvas on the element under the mouse this frame.
    bool hoveredMark = false;
    // The height of the pin-row block, in canvas units, from the last draw.
    float rowBlockHeight = 0.0f;

    VXProperty<std::string> Name;   // id 71
    VXProperty<std::string> Notes;  // id 50

    int32_t shownStatusBits = 0;
    // The flag and mark lines statusText was last built with (RefreshStatusText).
    uint32_t shownStatusMarks = 0;
    bool statusChanged = true;
    std::string statusText;
    const NodeTypeRecord* catalogueEntry = nullptr;
    uint32_t statusBits = 0;
    uint32_t nodeFlags = 0;
    bool preview = false;
    bool forcedBypass = false;
    VXProperty<bool> Passthrough;   // id 49
    VXProperty<bool> ShowNotes;     // id 51
    VXProperty<bool> EvaluateLast;  // id 55
    bool deleteRequested = false;
    bool markedForRemoval = false;
    bool ranThisFrame = false;
    bool legacyBuild = false;
    bool closedLoop = false;
    float updateMs = 0.0f;
    int32_t searchMatch = 1;
    float vramMB = 0.0f;

private:
    // The type id the node was made with; kept so that a node whose type is missing from
    // the catalogue still writes its type back.
    int32_t typeId = 0;
};
