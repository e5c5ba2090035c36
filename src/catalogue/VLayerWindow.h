// The node editor window: the container and editor of one node program (a layer's, a
// projector's or an output content area's). It holds the nodes, the wires between their pins,
// the comment boxes and the event nodes that start the program; new elements wait in pending
// lists and removed ones are purged at one point of the owner's frame, so that interface code
// never changes the lists that evaluation walks. Main thread only.
#pragma once

#include "core/object/VMovableElement.h"
#include "core/object/VXObject.h"
#include "core/util/ObjectHousekeeping.h"
#include "graph/GraphLinks.h"
#include "graph/wires/VConnection.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <rapidjson/fwd.h>
#include <string>
#include <vector>

class JsonWriter;
class VDragDropItem;
class VLayerNode;
class VMovableElement;
class VNodeInputOutput;
class VDragDropItem;
class VFloatVariable;
class VIntegerVariable;
class VLayerWindow;
class VVariableList;
class VVariableSubList;
using JsonValue = rapidjson::Value;

// Catalogue type ids the window treats specially.
enum WindowNodeType : int32_t
{
    WindowNodeType_OnBegin = 0,
    WindowNodeType_Tick = 1,
    WindowNodeType_OnEnd = 2,
    WindowNodeType_Reference = 8,
    WindowNodeType_Convert = 10,
    WindowNodeType_OnShutdown = 205,
};
inline constexpr int32_t kOnBeginNodeType = WindowNodeType_OnBegin;
inline constexpr int32_t kTickNodeType = WindowNodeType_Tick;
inline constexpr int32_t kOnEndNodeType = WindowNodeType_OnEnd;
inline constexpr int32_t kReferenceNodeType = WindowNodeType_Reference;
inline constexpr int32_t kConvertNodeType = WindowNodeType_Convert;

// Whether nodes of the type run every frame on their own, before the Tick lifeline. Reference
// nodes (type 8) are decided by the reference node itself and are not in this table.
bool IsSelfRunningNodeType(int32_t typeId);

// How a value of one pin data type reaches another: 0 when it cannot. The node catalogue's
// registration installs the pin conversion matrix; without it no pair converts and a wire
// between different types goes to a pin of the dropped-on node's own type instead.
using PinConversionQuery = std::function<int(int32_t fromType, int32_t toType, int32_t mode)>;
PinConversionQuery& GetPinConversionQuery();
// The installed query's answer; 0 when none is installed.
int QueryPinConversion(int32_t fromType, int32_t toType, int32_t mode);

// Whether a reference node runs every frame (a getter of an Event variable). The reference
// nodes install it; until then no reference node is self-running.
using SelfRunningReferenceQuery = std::function<bool(VLayerNode* referenceNode)>;
SelfRunningReferenceQuery& GetSelfRunningReferenceQuery();

// The variable a reference node (type 8) refers to; null when none is set or the node is no
// reference node. The reference nodes install it.
using ReferencedVariableQuery = std::function<VXObject*(VLayerNode* node)>;
ReferencedVariableQuery& GetReferencedVariableQuery();

// Points a reference node at a variable dropped on its header; false when the window may not
// reference that variable (another layer's or object's). The reference nodes install it.
using ReferenceRepointQuery = std::function<bool(VLayerNode& referenceNode, VXObject* variable)>;
ReferenceRepointQuery& GetReferenceRepointQuery();

// Marks the project modified; the project manager installs it.
std::function<void()>& GetProjectModifiedSink();


// Whether the drag in progress may be dropped on a node window (true when an outline is to be
// drawn; accepted then tells green from red). The stage fills it; unset, no outline.
struct LayerWindowDropHooks
{
    std::function<bool(bool& accepted)> canDrop;
};
LayerWindowDropHooks& GetLayerWindowDropHooks();
// What a drag over the window's canvas would do, for its drop indicator: a variable is taken
// unless it belongs to another window, a variable group only when it is of the window's own
// list, a new object never; anything else as the stage says for node windows (canDrop). False
// when nothing is decided (no indicator).
bool CanDropOnLayerWindow(const VLayerWindow& window, bool& accepted);


class VLayerWindow : public VScrollableNodesWindow, public LayerNodeWindow
{
public:
    VLayerWindow();
    // Removes the variable list and every element. Virtual, so that deleting a window
    // through either base is sound.
    ~VLayerWindow() override;
    VLayerWindow(const VLayerWindow&) = delete;
    VLayerWindow& operator=(const VLayerWindow&) = delete;
    // When every object is released at once (shut-down), the window's nodes, wires and comment
    // boxes go too, newer ones before their window: an owner's destructor calls this so that
    // the window forgets the elements no longer listed instead of removing them a second time.
    void ForgetReleasedElements();

    // ---- window slots ------------------------------------------------------------------
    // "Layouts editor": the window's name and quick-tips topic.
    const char* GetName() override;
    std::string GetTitle() override;
    // The window's frame: begins the window and draws canvas, splitter and side panel.
    void Draw();
    // Set by Ctrl+F in the timeline editor: the window takes the keyboard focus on its next draw.
    bool ContentFocusRequest = false;
    void DrawSidePanel(unsigned int options) override;
    // The canvas pass: grid, wires, nodes and comments, with their mouse and key handling.
    void DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList) override;
    void AddComment(const glm::vec2& contentPosition) override;
    void SelectRect(const glm::vec2& start, const glm::vec2& end) override;
    // Unselects every node, wire and comment.
    void ClearSelection() override;
    void GetPinFilter(int& dataType, bool& fromOutput, int& objectKind) override;
    bool IsConnectionDragActive() override { return wireDrag != nullptr; }
    // Deletes every wire, comment and node at once, without undo records; the pending lists
    // and the variable list stay.
    virtual void ClearContent();

    // ---- LayerNodeWindow ------------------------------------------------------------------
    LayerState* OwnerLayer() override { return ownerLayerState; }
    // Removes the later wire of the list that has the pin at either end (undo-recorded).
    void RemoveConnectionOfPin(VNodeInputOutput* pin) override;
    void ForgetPin(VNodeInputOutput* pin) override;
    uint32_t OwnerObjectId() override;
    VXObject* OwnerObject() override;

    // Binds the owner by its object kind: 29 a layer, 0 a stage object, 20 a content polygon;
    // any other kind binds nothing.
    void BindOwner(VXObject* owner);

    // ---- element lists, adoption and removal --------------------------------------------
    // Registers a node in the live lists at once: its event slot or the self-running list,
    // then the node list. A second event node of a type that already has one is refused and
    // released (false).
    bool AddNode(VLayerNode* node);
    // Queues a new node for the next adoption; the window owns it from now on.
    void QueueNode(VLayerNode* node);
    // Queues a new comment box for the next adoption.
    void QueueComment(VMovableElement* comment);
    // Comments, nodes (selected, the last one in focus), then wires.
    void AdoptPendingElements();
    // Deletes the elements marked removed; nothing unless removalPending is set.
    void PurgeRemovedElements();
    // Deletes the selection now (not the undeletable nodes), with every wire touching a
    // deleted node; returns the number of elements deleted.
    int DeleteSelection();
    // For a variable that moves to another list: unselects every node, then empties the object
    // reference of every reference node that refers to the variable.
    void DetachReferenceNodesFrom(VXObject* object);
    // For an object removed anywhere: the reference nodes that refer to it let go of it; the
    // selection stays as the user made it.
    void ForgetObjectInReferenceNodes(VXObject* object);
    // Lists in the side panel's "Search" the nodes whose text holds the search text.
    void ApplyNodeSearch();
    // Selects the nodes (others stay selected) and fits the view around them.
    void FrameNodes(std::vector<VLayerNode*> list);

    // ---- per-frame evaluation and upkeep -----------------------------------------------
    // Status texts, purge, adoption.
    void ApplyPendingEdits();
    // Status of every node (reference nodes first) and the four counters, the selected wires
    // among them.
    void UpdateNodeStatus();
    // Self-running nodes, every node's OnFrame, the Tick lifeline, then the forced node.
    void EvaluateNodes();
    // Every node's after-frame step (OnFrameEnd), once the program's frame is over: a node that
    // did not run lets go of what it holds (a player parks, a render target goes) and a node's
    // per-frame outputs (a player's Buffer and Missed) are kept.
    void EndNodeFrame();
    // Built-in and user variables of a layer window.
    void UpdateVariables();
    // Pushes the layer's DMX start address into its variable list.
    void ApplyDmxAddress();
    // The palette colour of the owner's bar: 14 with errors, 13 with warnings; false when
    // neither.
    bool GetStatusColorIndex(int& index) const;
    // What the program's nodes show outside the canvas: the editor windows of the nodes whose
    // editor is open. Runs every frame, whether the node window itself is open or not.
    void RenderNodeOutputs();

    // ---- wires -----------------------------------------------------------------------------
    // Links a wire and appends it, after removing the wire that held its single-wire end; the
    // caller hands over only wires of this window's pins.
    void AddConnection(VConnection* connection);
    // Removes one wire of the list (undo-recorded); a wire not in the list is left alone.
    void RemoveConnection(VConnection* connection);
    // Queues a new wire and removes the wire that held its single-wire end.
    void AddPendingConnection(VConnection* connection);
    // Makes the wire of the first end of the drag to the chosen pin: directly, through a new
    // "Convert" node, or to a pin of the same type on the target's node. One undo step.
    bool CreateConnectionFromDrag(VNodeInputOutput* pin, int32_t dataType);
    // A variable of the dragged pin's type in the group, and its reference node wired to it.
    void CreateVariableFromDrag(VVariableSubList* group);
    // The visible wires are hit-tested and drawn; a click on a hovered wire selects it (Ctrl
    // adds it to the selection, Alt removes it). Called by the canvas pass.
    // Returns true when an Alt-click asked for a wire to go: it is then the only selected wire.
    // Clicks are ignored when clicksAllowed is false.
    bool DrawConnections(ImDrawList* drawList, const glm::vec2& canvasMin, const glm::vec2& canvasMax,
                         bool clicksAllowed = true);
    // The curves DrawConnections worked out, by position in `connections`, and what they were
    // worked out for: a frame with the same view and wire geometry reuses a wire's curve as
    // long as the wire and its two pins are the same.
    struct CachedWireCurve
    {
        VConnection* wire = nullptr;
        VNodeInputOutput* pin0 = nullptr;
        VNodeInputOutput* pin1 = nullptr;
        WireCurve curve;
        bool offCanvas = false;
    };
    struct WireCurveKey
    {
        float zoom = -1.0f, uiScale = 0.0f;
        glm::vec2 pan{0.0f}, origin{0.0f}, canvasMin{0.0f}, canvasMax{0.0f};
        uint64_t generation = 0;
        bool operator==(const WireCurveKey&) const = default;
    };
    std::vector<CachedWireCurve> wireCurves;
    WireCurveKey wireCurveKey;
    // Set by the canvas pass once it has asked every node whether it moved this frame.
    bool wireGeometryChecked = false;

    // ---- the canvas: selection, headers, comment handles, moves and commands --------------
    // Everything inside a selected comment box is carried with it (nothing while Shift is
    // held).
    void MarkCommentContents();
    // The title row of one node: selection, drag, tooltip, double click and its menu. Returns
    // whether it is hovered.
    bool DrawNodeHeader(VLayerNode& node, bool& clicked, bool& headerActive, bool& deleteRequested);
    void DrawCommentHandles(int handleFlags, bool& clicked, bool& headerActive, bool& commentResizing);
    // Drop frame, end of a wire drag, right click and the keys of the canvas.
    void HandleCanvasInput(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList);
    // Drops on the canvas, the context menu with the add-node menu and the variable popups.
    void DrawCanvasMenus(int nodeFlags, const glm::vec2& origin, const glm::vec2& size);
    // The owner's lines at the top of the canvas's status block, with their palette colours: a
    // thrower's incompatibility warning, "Active" or "Inactive", and for a layer "Preview only",
    // "Disabled" or "Enabled", then the machines it runs on in the disabled text colour.
    static constexpr int kStatusDisabledColour = -1;
    struct StatusLine
    {
        int colour;
        std::string text;
    };
    std::vector<StatusLine> StatusOwnerLines() const;
    // The counts line of the canvas's status block: nodes and connections, and how many of
    // each are selected when any are.
    std::string StatusCountText() const;
    // Re-anchors the selected and carried elements where they stand, as a drag begins.
    void AnchorSelection();
    // A node of the type chosen in the add-node menu, for the pin types the chosen row matched,
    // queued in one undo step; with a wire dragged to the menu, wired to it. A node that
    // cannot take those pin types is released again. Null when nothing was added.
    VLayerNode* AddNodeFromMenu(int32_t typeId, int32_t matchedFrom, int32_t matchedTo);
    // W: the Watch state of the outputs of the selected nodes, inverted as one.
    void ToggleWatchOfSelection();
    // Ctrl+A: every element selected; everything carried.
    void SelectAll();
    // The local and global variables sections of the side panel.
    void DrawNodeSearchList();
    void DrawLocalVariablesPanel();

    // ---- variable groups of nodes and node re-creation -----------------------------------
    // Turns the node's inputs into variables of a group named after its type (one getter
    // reference node wired to every unconnected input); a dynamic group stays bound to the
    // node. False when the window's owner has no variable list for it. The caller holds the
    // undo transaction.
    bool CreateNodeVariableGroup(VLayerNode* node, bool dynamic);
    // Announces the removal of the variables of the group bound to the node, so that their
    // reference nodes and wires are marked removed; false when no group is bound to it.
    bool ReleaseNodeVariableGroup(VLayerNode* node);
    // Replaces the nodes by fresh nodes of their types at their places and restores their
    // wires by pin name; wires between two of the nodes join the two new nodes.
    void RecreateNodes(std::vector<VLayerNode*> recreated);

    // ---- reference nodes for dropped items ------------------------------------------------
    // A dropped item (or every item of a dropped collection, 196 units apart): its variables
    // and reference nodes, with templates also the chains that put it to use. With templates
    // the nodes start at (256, -384), without at the menu anchor.
    void CreateNodesForPayload(VDragDropItem* item, bool withTemplates);
    void CreateNodesForItem(VDragDropItem* item, glm::vec2 position, bool withTemplates);
    // A "Mapping" (89) or "Viewport object" (16) variable of the dropped object, its getter
    // node at the position and, with nodes, the node that puts it to use.
    void CreateObjectReferenceVariable(glm::vec2 position, VDragDropItem* item, int32_t dataType, bool withNodes);
    // The reference nodes whose reference is set and is the object, in list order.
    std::vector<VLayerNode*> FindReferenceNodesTo(VXObject* object);
    // A variable or group (a removal payload) goes: the reference nodes that use it and their
    // wires are marked removed (undo-recorded), and the window's list lets go of the item.
    void RemoveReferenceNodesTo(const RemovalPayload& payload);
    // Something else goes (a stage object, device, asset, timeline element): every node of the
    // program, also those waiting for the next upkeep, lets go of it.
    void TellNodesOfRemoval(const RemovalPayload& payload);
    // Selects the nodes (their flags only; nothing else is unselected).
    void SelectNodes(const std::vector<VLayerNode*>& selected);

    // ---- clipboard ---------------------------------------------------------------------------
    // The selection (from the pending lists when fromPending) as the internal clipboard text
    // {"Source": "LayerLayouts", "Data": ...}; nothing while a text field has the keyboard.
    void CopySelectionToClipboard(bool fromPending);
    // The same without the keyboard check, for the context menu's "Copy": the add-node menu's
    // search field beside it holds the keyboard whenever the menu is open.
    void WriteSelectionToClipboard(bool fromPending);
    // The clipboard's copy at the menu anchor, with fresh ids, in one undo step; the clipboard
    // then describes the pasted copies.
    void PasteClipboard();
    void PasteFromClipboard(const JsonValue& data);

    // ---- pin lookup and straightening --------------------------------------------------
    // Moves selected nodes so that the wires between them run level; one undo step.
    void StraightenWires();

    // ---- the "Setup" JSON of the program -----------------------------------------------
    void WriteSetupJson(JsonWriter& writer);
    void WriteElementsJson(JsonWriter& writer);
    void ReadSetupJson(const JsonValue& setup, VXObject* owner);
    // The warning for a stored wire between the pins of these stored ids that is dropped, and why.
    void ReportDroppedWire(const std::string& id0, const std::string& id1, const char* why);
    void ReadElementsJson(const JsonValue& setup);
    VConnection* ConnectionFromJson(const JsonValue& json);
    // A comment box of this window from its record by the readers' id rule; null when the
    // record holds no usable reference.
    VMovableElement* CommentFromJson(const JsonValue& json);
    bool RemoveElementByJson(const JsonValue& json);
    bool CreateElementFromJson(const JsonValue& json);
    void BindLayerVariables();

    // ---- fields ----------------------------------------------------------------------------
    // Curve bits of Duration, Start, Channel and Universe as last seen.
    bool lastCurveBits[4] = {false, false, false, false};
    VFloatVariable* startVariable = nullptr;     // not owned
    VFloatVariable* durationVariable = nullptr;  // not owned
    VFloatVariable* fadeInVariable = nullptr;    // not owned
    VFloatVariable* fadeOutVariable = nullptr;   // not owned
    VMovableElement* focusElement = nullptr;     // not owned: the element made selected last
    std::vector<VLayerNode*> pendingNodes;       // owned
    std::vector<VConnection*> pendingConnections;  // owned
    // Comment boxes are placed elements; owned.
    std::vector<VMovableElement*> pendingComments;
    // The content position chosen for new elements by the canvas menus.
    glm::vec2 menuAnchor{0.0f};
    std::string newGroupName = "Custom";
    // Set while a header drag moved elements, and when an arrow key nudged them; the move is
    // committed as one undo step once it is over.
    bool movedByDrag = false;
    bool nudged = false;
    // Which group list the "Create ... variable" entry of the context menu asked for: 0 none,
    // 1 the window's own, 2 the global one.
    int variableGroupRequest = 0;
    // The object id of the item dropped on the canvas while "local_reference_context_menu"
    // asks how to reference it (looked up again when chosen, so a removed item makes nothing),
    // and the reference kinds the popup offers (30 variable).
    uint32_t referenceItemId = kNullObjectRef;
    std::vector<int32_t> referenceKinds;
    // Nodes whose header menu asked for them to be made again, this frame.
    std::vector<VLayerNode*> recreateRequests;
    // The comment box whose corner handle is held, and which corner (1 top-left, 2 bottom-right).
    VMovableElement* resizeComment = nullptr;
    int resizeMode = 0;
    float tickMilliseconds = 0.0f;
    int32_t selectedNodeCount = 0;
    int32_t selectedConnectionCount = 0;
    int32_t warningNodeCount = 0;
    int32_t errorNodeCount = 0;
    std::string searchText;
    VLayerNode* onBeginNode = nullptr;     // not owned; also in nodes
    VLayerNode* tickNode = nullptr;
    VLayerNode* onEndNode = nullptr;
    VLayerNode* onShutdownNode = nullptr;
    VIntegerVariable* channelVariable = nullptr;   // not owned
    VIntegerVariable* universeVariable = nullptr;  // not owned
    std::vector<VLayerNode*> selfRunningNodes;     // not owned; also in nodes
    VVariableList* variables = nullptr;            // owned
    // Until the variable lists exist, the setup's "VXId" and stored "Variables" value, kept as
    // read so that a written program is the one that was read.
    uint32_t storedVariablesId = kPendingObjectId;
    std::string storedVariablesJson;
    VXObject* ownerLayer = nullptr;                // not owned; object kind 29
    VXObject* ownerStageObject = nullptr;          // not owned; object kind 0
    VXObject* ownerContentPolygon = nullptr;       // not owned; object kind 20
    LayerState* ownerLayerState = nullptr;         // the owning layer's state, when it has one
    std::shared_ptr<VXDummyConnectionFarm> wireDrag;
    bool removalPending = false;
    std::vector<VLayerNode*> nodes;                // owned; adoption, evaluation and drawing order
    std::vector<VConnection*> connections;         // owned
    std::vector<VMovableElement*> comments;        // owned
    std::string sourceTemplateName;
    bool newerTemplateAvailable = false;

private:
    // Clears the event slot that holds the node.
    void ClearEventSlot(VLayerNode* node);
    void EraseSelfRunning(VLayerNode* node);
    // Deletes the queued wires that end on one of the nodes.
    void DropPendingWiresOf(const std::vector<VLayerNode*>& going);
    // The queued wires and the wire drag that touch a pin `going` names are let go.
    void LetGoOfPins(const std::function<bool(const VNodeInputOutput*)>& going);
    std::vector<VLayerNode*> MarkedNodes() const;
    // Marks removed (undo-recorded) every wire touching a marked node and the given nodes.
    int MarkRemovedWithWires(const std::vector<VLayerNode*>& going);
};

// ---- pin lookup --------------------------------------------------------------------------
// The end of the wire that holds no other wire: the output of a lifeline wire, the input of
// any other wire.
VNodeInputOutput* SingleWireEnd(const VConnection& connection);
// The position of a pin in its node's inputs (or outputs); -1 for the lifeline pins.
int32_t GetPinIndex(const VNodeInputOutput* pin);
// The pin of a node that a wire of the data type should attach to, retyping a node whose pin
// types are not chosen yet; for "VX Object" (23) the pin's object kind must be 50 or kind.
VNodeInputOutput* FindPinForDataType(VLayerNode* node, bool wantInput, int32_t dataType, int32_t objectKind);

// ---- nodes from the "Setup" JSON ---------------------------------------------------------
VLayerNode* CreateNodeFromJson(const JsonValue& json, VLayerWindow* window);
VLayerNode* CreateNodeFromJsonWithId(uint32_t requestedId, const JsonValue& json, VLayerWindow* window);
VNodeInputOutput* FindPinByKey(const std::string& id, std::vector<VLayerNode*> nodes, bool compareReadIds);

// ---- reference nodes for a dragged variable or group --------------------------------------
// One reference node for a dragged variable (drag kind 4) at the position; one per variable of
// a dragged group (kind 11), each 96 x the UI scale below the previous. Not queued: the caller
// places them. Empty for any other drag kind.
std::vector<VLayerNode*> CreateReferenceNodesForDrop(glm::vec2 position, VLayerWindow* window, VDragDropItem* dragged,
                                                     bool getter);
