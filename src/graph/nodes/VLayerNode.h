// The base of every node that lives in a node window: it owns the node's pins (the lifeline
// pins, the inputs and the outputs), runs the node by pulling its inputs, updating once and
// firing its out-life pin, looks pins up by name and writes the node's log lines.
#pragma once

#include "core/util/NodeTexture.h"
#include "core/util/ObjectHousekeeping.h"
#include "graph/nodes/VNode.h"

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

class LayerNodeWindow;
class VDragDropItem;
class LayerState;
struct NodePullPlan;
class VLifeInput;
class VLifeOutput;
class VNodeInput;
class VNodeInputOutput;
class VNodeOutput;
struct ImVec2;

// Where a node that plays on a clock of its own stands, as the cluster's followers take it:
// the playhead as a timecode at the project rate, whether it is at or past 0, and the play
// state in the codes the timelines' entries use (0 Stop, 1 Play, 2 Pause).
struct LayerNodePlaybackInfo
{
    uint32_t objectId = 0;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t nonNegative = 1;
    int32_t state = 0;
};

class VLayerNode : public VNode
{
public:
    // A node of object kind LayerElement with no pins and no window.
    VLayerNode(uint32_t id, int32_t typeId, const glm::vec2& position);
    VLayerNode(uint32_t id, VXObjectType kind, int32_t typeId, const glm::vec2& position);
    // Disconnects and deletes every pin; the window removed the node's wires beforehand.
    ~VLayerNode() override;

    void ResetFrameFlags() override;
    int32_t GetDisplayType() override;
    void DrawInspector() override { DrawSettings(); }
    bool HasInLife() override { return InLife != nullptr; }
    bool HasOutLife() override { return OutLife != nullptr; }

    // Added operations, with the base behaviour.
    virtual int32_t AdaptivePinsQuery() { return -1; }
    virtual void DrawNodeUi() {}
    virtual void OnProjectLoaded() {}
    // False: the node has no playback of its own to report.
    virtual bool GetPlaybackInfo(LayerNodePlaybackInfo& out)
    {
        (void)out;
        return false;
    }
    // The picture this node hands out of its layer this frame (a "Render texture" node's
    // input), shown as the layer's thumbnail in the timeline editor; null when none.
    virtual NodeTextureRef GetLayerOutputPreview() const { return nullptr; }
    virtual bool IsPlaybackActive() { return false; }
    virtual void OnFrameEnd() {}
    virtual bool OnObjectRemoved(RemovalPayload payload) { (void)payload; return false; }
    virtual std::string GetOperationLabel() { return "Unknown"; }
    // Retypes the pins of a node whose pin types are chosen on creation, for one conversion
    // of its catalogue entry (from type, to type); false when the node refuses the pair.
    virtual bool RebuildPins(int32_t fromType, int32_t toType)
    {
        (void)fromType, (void)toType;
        return false;
    }
    virtual void StopWorker() {}
    virtual void Trigger() {}
    virtual void OpenEditor() {}
    virtual void WriteData(JsonWriter& writer);
    virtual void ReadData(const JsonValue& value) { (void)value; }
    virtual void OnPinsChanged() {}
    virtual std::vector<std::string> GetReferencedFiles() { return {}; }
    // Appends the drag-and-drop items the node ties to one of its pins beyond the pin's own
    // value; nothing by default.
    virtual void AppendHeldItemsOf(const VNodeInputOutput& pin, std::vector<VDragDropItem*>& items) const
    {
        (void)pin, (void)items;
    }

    // The node record inside its window's record: the caller has written "VXId" and "VXType".
    void WriteJson(JsonWriter& writer) override;
    // Reads the record back: the shared node part, bypass and preview, the lifelines, the
    // stored pins (matched to the constructor's pins by name, or rebuilt from the records by
    // a node with dynamic pins) and the class's "Data".
    virtual void ReadJson(const JsonValue& value);
    // The stored "Inputs" / "Outputs" of a record. trim (the undo path) removes pins beyond
    // the stored count; a plain read resolves group membership instead.
    void ReadInputs(const JsonValue& value, bool trim);
    void ReadOutputs(const JsonValue& value, bool trim);
    // Undo of the creation (remove true) or removal (false) of one pin, from its record.
    bool ApplyPinUndo(const JsonValue& record, bool remove) override;
    // Marks every pin the node has now as built in (VNodeInputOutput::builtIn).
    void MarkBuiltInPins();
    // Gives every pin its uid as id text again, once the loaded wires are bound to them.
    void ResetPinIds();

    // Pulls the inputs, updates once and fires the out-life pin. Long pull and fire chains
    // run on a work list of their own, not on the call stack; a pull that reaches a node
    // still in progress (a cycle of data wires) returns at once and the pulling node uses
    // that node's last output values.
    virtual void Execute(VLayerNode* loopSource);
    // What an input's pull runs: Execute, known to be reached through a data wire.
    void ExecuteForPull(VLayerNode* loopSource);
    // The layer of the node's window; null when the window belongs to a content area or a
    // projector, or when the node has no window.
    virtual LayerState* OwningLayer();
    // Removes, through the node's window, the last wire that has this pin at either end.
    virtual void RemoveConnectionOfPin(VNodeInputOutput* pin);

    // Makes a pin of the data type through the pin factories and appends it; a type the
    // factories do not know appends nothing. Returns the new pin or null.
    VNodeInput* AddInput(int32_t dataTypeId, const char* name, const char* tooltip = nullptr,
                         const char* attribute = nullptr);
    VNodeOutput* AddOutput(int32_t dataTypeId, const char* name, const char* tooltip = nullptr,
                           const char* attribute = nullptr);
    // The index a new input's property ids come from: the input count, unless a pin left the
    // middle and a remaining input holds those ids; then the lowest index whose ids all are free.
    int32_t NewInputIndex() const;
    // Appends a pin made elsewhere; the node owns it from now on.
    VNodeInput* AppendInput(std::unique_ptr<VNodeInput> pin);
    VNodeOutput* AppendOutput(std::unique_ptr<VNodeOutput> pin);
    void CreateInLife();
    void CreateOutLife();

    // The position of the last pin whose name matches (the end of the list when none), and
    // the number of matches. With groupNamesOnly only group-name pins count.
    size_t FindInput(const std::string& name, int* count = nullptr, bool groupNamesOnly = false) const;
    // Whether the input at the position answers to the name by the same rule.
    bool InputAnswersTo(size_t at, const std::string& name) const;
    size_t FindOutput(const std::string& name, int* count = nullptr) const;
    // Whether the output at the position answers to the name by the same rule.
    bool OutputAnswersTo(size_t at, const std::string& name) const;

    // Every input, then every output, then the node itself; the node's answer is returned.
    bool NotifyObjectRemoved(RemovalPayload payload);
    // A "Node" log line naming the node (and its layer).
    void LogMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The text LogMessage writes for an already formatted message.
    std::string LogLineText(const std::string& message);
    // The layer's fade with its timeline's fade factor; 0 without an active layer.
    float GetLayerFade();

    // ---- on the node canvas ----
    // The body, then the pin rows and icons with the canvas's draw flags.
    void Draw(ImDrawList* drawList) override;
    void DrawPinsAndIcons(ImDrawList* drawList, int drawFlags);
    // The mouse pass over the same geometry: pin rows and the header icons.
    void InteractPinsAndIcons();
    // The width the header needs, in canvas units.
    float GetHeaderWidth();
    // A button as wide as the node's content, one row high; for DrawNodeUi.
    bool NodeButton(const char* label);
    void InteractInputRow(VNodeInput* pin, const ImVec2& point);
    // True when it opened the pin's context menu this frame.
    bool InteractOutputRow(VNodeOutput* pin, const ImVec2& point);
    // The node flags the canvas draws the node with this frame.
    int32_t canvasDrawFlags = 0;
    // The node's content width in pixels, for its own controls.
    float contentWidth = 0.0f;
    // The rows shown (inputs, outputs) when the node was last laid out; -1 before its first
    // layout. Below the readable zoom that layout stands while the rows stay the same.
    int32_t laidOutInputRows = -1;
    int32_t laidOutOutputRows = -1;

    // Whether an Execute of this node has begun and not yet ended.
    bool IsInProgress() const { return activeRuns > 0; }

    // Set by node classes that keep Execute as it is here, make their pins only through the
    // pin factories and whose Update reads nothing but their inputs and writes nothing but
    // their outputs. The work list then pulls such a node's inputs from such nodes directly,
    // and times its update only while it is selected, the one place the time is shown (an
    // update this cheap measures 0 ms anyway).
    bool plainPullNode = false;

    bool deleteIconHovered = false;
    bool previewIconHovered = false;
    bool bypassIconHovered = false;
    LayerNodeWindow* window = nullptr;
    VLifeInput* InLife = nullptr;     // owned
    VLifeOutput* OutLife = nullptr;   // owned
    std::vector<VNodeInput*> inputs;  // owned, in row order
    std::vector<VNodeOutput*> outputs;

private:
    friend class NodeExecution;
    int32_t activeRuns = 0;    // Execute frames of this node on the work list
    int32_t firingRuns = 0;    // of those, the ones whose out-life is firing
    // The order in which a pull of this plain pull node runs the plain pull nodes upstream of
    // it, kept between frames while the wires it was made from stay.
    std::unique_ptr<NodePullPlan> pullPlan;
};

// Takes a pin out of its wires and its group (a group separator lets its members go) and
// deletes it; the caller removes it from its node's list.
void DestroyPin(VNodeInputOutput* pin);

// Whether the pin is the placeholder of a node that waits for its type: the lone pin of its
// side on such a node, which the node's typing replaces with a pin of the wire's type.
bool IsTypingPlaceholder(const VNodeInputOutput& pin);

// Binds, once a project has been read whole, the stored references that named objects not yet
// read when their pins were (a program of an output's area naming an output listed after it):
// every node of every node window, wherever its window belongs, gets its second chance.
void ResolveStoredReferencesOfAllNodes();
