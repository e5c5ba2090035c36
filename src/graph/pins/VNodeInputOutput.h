// Every input and output of a node is a pin: a data type, a name, an owner (a node or a
// variable that embeds it) and the pins at the other ends of its wires. The wire objects
// belong to the node window, which keeps these lists in step with them.
#pragma once

#include "core/util/ObjectHousekeeping.h"
#include "core/util/UniqueId.h"

#include <atomic>
#include <cstdint>
#include <rapidjson/fwd.h>
#include <string>
#include <vector>

class JsonWriter;
class VLayerNode;
class VNodeInput;
class VNodeOutput;
class VXGroupSeparatorInput;
class VXGroupSeparatorOutput;
class PinOwnerVariable;
class VXCallbackPropertyBase;
class VDragDropItem;
struct PinDataTypeInfo;
struct ImDrawList;
struct ImVec2;
using JsonValue = rapidjson::Value;

// Data type ids the pin base itself acts on.
inline constexpr int32_t PinDataType_Lifeline = 9;
inline constexpr int32_t PinDataType_GroupName = 22;
inline constexpr int32_t PinDataType_Blank = 83;
inline constexpr int32_t PinDataType_Event = 85;

enum PinFlags : uint32_t
{
    PinFlag_NoValue = 1,      // inputs draw no value widget; outputs take no part in wiring by hand
    PinFlag_NoConnector = 2,  // no connector, hover highlight or row button; label at the row edge
    PinFlag_Warning = 4,      // label in the warning colour
    PinFlag_LegacyWarning = 8 // only meaningful in the legacy "IOFlags" member
};

// Draw flag: leave out the hover row.
inline constexpr int PinDraw_NoHoverRow = 2;

class VNodeInputOutput
{
public:
    VNodeInputOutput(int32_t dataTypeId, std::string name, VLayerNode* owner);
    VNodeInputOutput(int32_t dataTypeId, std::string name, PinOwnerVariable* owner);
    // Releases the uid; the pins at the other ends are not touched.
    virtual ~VNodeInputOutput();
    VNodeInputOutput(const VNodeInputOutput&) = delete;
    VNodeInputOutput& operator=(const VNodeInputOutput&) = delete;

    virtual void ResolveReferences() {}
    virtual void RemoveConnections() {}
    virtual void AdoptValue(VNodeInputOutput* other) { (void)other; }
    virtual bool OnObjectRemoved(RemovalPayload payload) { (void)payload; return false; }
    virtual void HandleCommand(std::string command) { (void)command; }
    virtual bool IsConnected() const { return false; }
    virtual float GetWidgetWidth() const { return widgetWidth; }
    virtual bool IsUnconnected() const { return false; }
    virtual void DrawContextMenuItems() {}
    virtual void AddConnection(VNodeInput* input) { (void)input; }
    virtual void Connect(VNodeOutput* output) { (void)output; }
    virtual void Disconnect(VNodeInput* input) { (void)input; }
    virtual void Disconnect(VNodeOutput* output) { (void)output; }
    virtual void Pull(VLayerNode* loopSource) { (void)loopSource; }
    virtual void Fire(VLayerNode* loopSource) { (void)loopSource; }
    // The typed state, written into the open "Data" value; the base writes an empty object.
    virtual void WriteData(JsonWriter& writer);
    virtual void ReadData(const JsonValue& value) { (void)value; }
    virtual void ResetRange() {}
    // The object kind a "VX Object" pin accepts or holds; 50 accepts any kind.
    virtual int32_t AcceptedObjectKind() const { return 50; }
    // Appends the drag-and-drop items the pin holds: the object an object-reference pin refers
    // to or carries, then what the owner node ties to the pin (the variable a reference node's
    // pin stands for). The layer's Alt+click drag in the timeline editor gathers them.
    virtual void AppendHeldItems(std::vector<VDragDropItem*>& items) const;

    // ---- the pin's row on a node canvas (lengths in canvas units times the canvas scale) ----
    // Connector shapes: 0 circle, 1 square, 2 three dots, 4 triangle.
    void DrawConnector(ImDrawList* drawList, const ImVec2& point, bool filled, int shape);
    void DrawLabelText(ImDrawList* drawList, const ImVec2& position);
    void DrawRowHighlight(ImDrawList* drawList, const ImVec2& minimum, const ImVec2& maximum);
    void DrawWatchText(ImDrawList* drawList, const ImVec2& point, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // The width the row needs, in canvas units.
    float GetRowWidth();
    // The connector shape of the pin's kind.
    int ConnectorShape() const;

    // Sets idText to the text, or back to uid when the text is empty.
    void SetIdString(const std::string& text);
    void WriteJson(JsonWriter& writer);
    void ReadJson(const JsonValue& value);

    int32_t DataTypeId() const;
    // Counts pin destructions. Pointers to pins (and the casts made of them) that a node keeps
    // between frames stay valid while the count holds: no address among them can have been
    // taken by a new pin of another class.
    static uint64_t DestroyedCount() { return destroyedCount.load(std::memory_order_relaxed); }
    // Counts changes of inputs' connection lists (VNodeInput::Connect and Disconnect, the only
    // writers of those lists). While it and DestroyedCount hold, every input still has the
    // first connection it had, so a node that resolved its inputs need not look at them again.
    static uint64_t InputWiringCount() { return inputWiringCount.load(std::memory_order_relaxed); }
    std::string UidText() const { return uid.Text(); }
    const char* Uid() const { return uid.Data(); }  // 16 bytes, not terminated
    // The ImGui id scope named by the uid, as PushID(UidText().c_str()) names it, without
    // making the text.
    void PushUidIdScope() const;

    UniqueIdHolder uid;
    std::string idText;
    std::string attribute;
    int32_t displayType = 0;
    const PinDataTypeInfo* dataType = nullptr;
    VXGroupSeparatorInput* group = nullptr;
    VXGroupSeparatorOutput* outputGroup = nullptr;
    std::string pendingGroupId;
    std::string name;
    VLayerNode* ownerNode = nullptr;
    PinOwnerVariable* ownerVariable = nullptr;
    int32_t rowIndex = -1;
    std::string tooltip;
    bool isOutput = false;
    // One of the pins a node with a fixed pin set was made with: the node keeps pointers to
    // it, so no pin record (an undo step, a peer's edit) removes it.
    bool builtIn = false;
    bool highlighted = false;
    bool watch = false;
    bool updatedThisFrame = false;
    bool contextMenuOpen = false;
    // The pixel width of the name in the current font; the row's drawing asks several times a
    // frame, so it is measured again only when the name or the font changed.
    float NameWidth();
    std::string measuredName;
    const void* measuredFont = nullptr;
    float measuredFontSize = 0.0f;
    float measuredWidth = 0.0f;
    float widgetWidth = 60.0f;
    uint32_t flags = 0;

private:
    int32_t mDataTypeId = 0;  // kept also for ids without a table record
    static std::atomic<uint64_t> destroyedCount;

protected:
    static std::atomic<uint64_t> inputWiringCount;
};

class VNodeInput : public VNodeInputOutput
{
public:
    using VNodeInputOutput::VNodeInputOutput;

    void RemoveConnections() override;
    bool IsConnected() const override { return !connections.empty(); }
    // A Lifeline input appends; any other input holds only the newest output.
    void Connect(VNodeOutput* output) override;
    void Disconnect(VNodeOutput* output) override;
    // Runs the node of the first connected output; lifelines are fired, never pulled.
    void Pull(VLayerNode* loopSource) override;

    virtual void Draw(ImDrawList* drawList, const ImVec2& position, int drawFlags);
    virtual void ResetToDefault() {}
    virtual void DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags);
    virtual VXCallbackPropertyBase* GetValueProperty() { return nullptr; }

    // Draws the label right of the connector; returns where the value widget goes.
    ImVec2 DrawLabel(ImDrawList* drawList, const ImVec2& point);
    // The row's hit rectangle, in screen pixels.
    void GetRowRect(const ImVec2& point, ImVec2& minimum, ImVec2& maximum);
    void DrawHover(ImDrawList* drawList, const ImVec2& point);
    void DrawValueWidgetAt(ImDrawList* drawList, const ImVec2& position, int drawFlags);

    std::vector<VNodeOutput*> connections;
};

class VNodeOutput : public VNodeInputOutput
{
public:
    VNodeOutput(int32_t dataTypeId, std::string name, VLayerNode* owner);
    VNodeOutput(int32_t dataTypeId, std::string name, PinOwnerVariable* owner);

    void RemoveConnections() override;
    bool IsConnected() const override { return !connections.empty(); }
    // A Lifeline output holds only the newest input; any other output appends.
    void AddConnection(VNodeInput* input) override;
    void Disconnect(VNodeInput* input) override;

    virtual void Draw(ImDrawList* drawList, const ImVec2& position, int drawFlags);
    // The live value as the watch box shows it; empty for pins without one.
    virtual std::string WatchText() const { return {}; }

    void DrawLabel(ImDrawList* drawList, const ImVec2& point);
    void GetRowRect(const ImVec2& point, ImVec2& minimum, ImVec2& maximum);
    void DrawHover(ImDrawList* drawList, const ImVec2& point);

    std::vector<VNodeInput*> connections;
};
