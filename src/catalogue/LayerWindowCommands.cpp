// The commands of the node editor window's canvas after its elements are drawn: the end of a
// wire drag, the right click and keys of the canvas, variables dropped on it, and its context
// menu with the add-node menu, the reference popup and the variable-group popups.
#include "catalogue/AddNodeMenu.h"
#include "catalogue/DroppedItems.h"
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/VLayerWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "graph/wires/VComment.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <algorithm>

namespace
{
constexpr int kKeyA = 97, kKeyC = 99, kKeyV = 118, kKeyX = 120, kKeyQ = 113, kKeyW = 119, kKeyDelete = 127, kKey1 = 49, kKey2 = 50;
constexpr int kVariableItem = 4, kVariableGroupItem = 11, kCanvasItem = 2, kStageObjectItem = 3;
constexpr int32_t kGetDmxNodeType = 92;
constexpr int kGlobalVariablesWindow = 42;
constexpr const char* kContextMenu = "layer_window_context_menu";
constexpr const char* kReferenceMenu = "local_reference_context_menu";
constexpr const char* kLocalGroupMenu = "local_var_group_popup";
constexpr const char* kGlobalGroupMenu = "global_var_group_popup";

// One user edit, committed unless told otherwise.
class Edit
{
public:
    Edit() : undo(GetUndoController())
    {
        own = undo && !undo->InTransaction();
        if (own) undo->BeginTransaction("");
    }
    ~Edit()
    {
        if (own) undo->EndTransaction(commit);
    }
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;
    void CommitOnlyIf(bool changed) { commit = changed; }

private:
    UndoController* undo;
    bool own = false;
    bool commit = true;
};

bool LayerWindowCommandsIsEventType(int32_t t)
{
    return t == WindowNodeType_OnBegin || t == WindowNodeType_Tick || t == WindowNodeType_OnEnd ||
           t == WindowNodeType_OnShutdown;
}

VLayerNode* EventNodeOf(VLayerWindow& w, int32_t t)
{
    switch (t)
    {
    case WindowNodeType_OnBegin: return w.onBeginNode;
    case WindowNodeType_Tick: return w.tickNode;
    case WindowNodeType_OnEnd: return w.onEndNode;
    case WindowNodeType_OnShutdown: return w.onShutdownNode;
    default: return nullptr;
    }
}

bool KeyPressed(int key) { return ImGui::IsKeyPressed(key, false); }

// Sets where the menu, a drop or a paste puts new things: the mouse, in canvas units.
void SetMenuAnchorAtMouse(VLayerWindow& w)
{
    const ImVec2 m = ImGui::GetIO().MousePos;
    w.menuAnchor = w.ScreenToContent(glm::vec2(m.x, m.y), w.canvasOrigin);
    w.menuPosition = w.menuAnchor;
}

void RebuildNodeMenu(VLayerWindow& w)
{
    if (NodeMenuBuilder) NodeMenuBuilder(w, w.nodeKindMask);
}

void ClearNodeMenuSearch()
{
    if (NodeMenuState* state = GetNodeMenuState()) state->searchText[0] = '\0';
}

VNodeInputOutput* DragSource(const VLayerWindow& w)
{
    if (!w.wireDrag || w.wireDrag->entries.empty()) return nullptr;
    return w.wireDrag->entries.front().source;
}

// Whatever Delete would take: nodes, comment boxes and wires selected on their own.
bool HasSelection(const VLayerWindow& w)
{
    for (const VLayerNode* n : w.nodes)
        if (IsElementSelected(*n)) return true;
    for (const VMovableElement* c : w.comments)
        if (IsElementSelected(*c)) return true;
    for (const VConnection* c : w.connections)
        if (c && c->selected) return true;
    return false;
}

// A variable of another layer's list, or of another projector's or content area's program,
// cannot be referenced in this window: a reference node here would name a variable that only
// its own window reads, and that owner's removal clears only its own window's nodes.
bool MayReference(const VLayerWindow& w, VXObject* variable)
{
    auto* owned = dynamic_cast<PinOwnerVariable*>(variable);
    if (!owned) return false;
    if (const LayerState* layer = owned->OwningLayer()) return layer == w.ownerLayerState;
    const LayerNodeWindow* program = owned->OwnerNodeWindow();
    return !program || program == static_cast<const LayerNodeWindow*>(&w);
}

// A group is taken when it holds variables and the window may reference each of them; the
// frame shown while it is held and the drop judge it the same way.
bool MayReferenceGroup(const VLayerWindow& w, VDragDropItem* item, std::vector<VXObject*>* variablesOut = nullptr)
{
    const auto& of = GetLayerWindowVariableHooks().variablesOfGroupItem;
    const std::vector<VXObject*> variables = of ? of(item) : std::vector<VXObject*>{};
    if (variablesOut) *variablesOut = variables;
    if (variables.empty()) return false;
    for (VXObject* v : variables)
        if (!MayReference(w, v)) return false;
    return true;
}

}  // namespace

bool CanDropOnLayerWindow(const VLayerWindow& window, bool& accepted)
{
    accepted = false;
    const DragDropRecord& drag = DragDropState();
    if (VDragDropItem* item = drag.payload)
    {
        if (item->DragKind == kVariableItem)
        {
            accepted = MayReference(window, dynamic_cast<VXObject*>(item));
            return true;
        }
        if (item->DragKind == kVariableGroupItem)
        {
            accepted = MayReferenceGroup(window, item);
            return true;
        }
    }
    if (drag.newObjectType != -1) return true;
    const auto& canDrop = GetLayerWindowDropHooks().canDrop;
    return canDrop && canDrop(accepted);
}

namespace
{
int32_t PinTypeOf(const VNodeInputOutput* pin) { return pin && pin->dataType ? pin->DataTypeId() : -1; }

// The reference nodes for a dropped variable or group (getter or setter) at the anchor, queued
// in one edit; the drop with a modifier and the reference popup both make them here.
std::vector<VLayerNode*> QueueReferenceNodesForDrop(VLayerWindow& w, VDragDropItem* item, bool getter)
{
    // The nodes and their queueing are one step.
    Edit edit;
    std::vector<VLayerNode*> made = CreateReferenceNodesForDrop(w.menuAnchor, &w, item, getter);
    for (VLayerNode* node : made) w.QueueNode(node);
    return made;
}

// A reference node per variable of the dropped item, added in one edit; the log line names
// what was added.
void AddReferenceNodes(VLayerWindow& w, VDragDropItem* item, bool getter, bool single)
{
    const std::vector<VLayerNode*> made = QueueReferenceNodesForDrop(w, item, getter);
    if (made.empty()) return;
    if (single)
        LogMessage("Timeline", LogLevel_Info, "\"%s\" node added", made.front()->GetTypeName().c_str());
    else
        LogMessage("Timeline", LogLevel_Info, getter ? "%d getter reference nodes added" : "%d setter reference nodes added",
                   static_cast<int>(made.size()));
}
}  // namespace

LayerWindowDropHooks& GetLayerWindowDropHooks()
{
    static LayerWindowDropHooks hooks;
    return hooks;
}

void VLayerWindow::SelectAll()
{
    for (VLayerNode* node : nodes)
    {
        SetElementSelected(*node, true);
        SetElementCarried(*node, true);
    }
    for (VConnection* c : connections) c->selected = true;
    for (VMovableElement* comment : comments)
    {
        SetElementSelected(*comment, true);
        SetElementCarried(*comment, true);
        if (auto* box = dynamic_cast<VComment*>(comment)) box->editingTitle = false;
    }
    if (!nodes.empty()) focusElement = nodes.back();
}

void VLayerWindow::ToggleWatchOfSelection()
{
    auto candidate = [](VLayerNode* n) { return IsElementSelected(*n) && (!n->outputs.empty() || n->OutLife); };
    VLayerNode* reference = nullptr;
    for (VLayerNode* node : nodes)
    {
        if (!candidate(node)) continue;
        if (!reference)
        {
            reference = node;
            continue;
        }
        // The node furthest up and left sets the new state for all.
        const glm::vec3 p = node->Position.Value(), r = reference->Position.Value();
        if (p.x < r.x && p.y < r.y) reference = node;
    }
    if (!reference) return;
    VNodeInputOutput* shown = reference->OutLife ? static_cast<VNodeInputOutput*>(reference->OutLife)
                                                 : static_cast<VNodeInputOutput*>(reference->outputs.front());
    const bool watch = !(shown && shown->watch);
    for (VLayerNode* node : nodes)
    {
        if (!candidate(node)) continue;
        for (VNodeOutput* out : node->outputs)
            if (out) out->watch = watch;
        if (node->OutLife) static_cast<VNodeInputOutput*>(node->OutLife)->watch = watch;
    }
}

VLayerNode* VLayerWindow::AddNodeFromMenu(int32_t typeId, int32_t matchedFrom, int32_t matchedTo)
{
    // The new node, its pins and its wire are one step.
    Edit edit;
    VLayerNode* node = CreateNodeOfType(typeId, this, menuPosition);
    if (!node) return nullptr;
    VNodeInputOutput* source = DragSource(*this);
    // Held here: typing the node whose placeholder the wire started from deletes that pin, which
    // ends the window's drag under this call.
    const std::shared_ptr<VXDummyConnectionFarm> drag = wireDrag;
    const bool wildcard = (node->nodeFlags & NodeFlag_AdaptivePins) != 0;
    bool keep = true;
    if (wildcard && !node->RebuildPins(matchedFrom, matchedTo))
    {
        // A node that cannot take the chosen pin types is not added half made.
        LogMessage("LayerLayouts", LogLevel_Warning, "\"%s\" could not be made for the chosen pin types",
                   node->GetTypeName().c_str());
        keep = false;
    }
    // A menu that was not opened for the drag makes nothing for it.
    if (wireDrag && !wireDrag->menuOpened) keep = false;
    if (!keep)
    {
        // Nothing was added: the step is dropped with it.
        RemoveObject(node);
        node = nullptr;
        edit.CommitOnlyIf(false);
    }
    else if (wireDrag && source)
    {
        int32_t sub = 50;
        if (PinTypeOf(source) == 23) sub = source->AcceptedObjectKind();
        QueueNode(node);
        if (!wildcard)
        {
            const int32_t matched = std::max(0, source->isOutput ? matchedFrom : matchedTo);
            if (VNodeInputOutput* pin = FindPinForDataType(node, source->isOutput, matched, sub))
            {
                for (WireDragEntry& e : wireDrag->entries) e.target = pin;
                CreateConnectionFromDrag(pin, matched);
            }
        }
        else
        {
            const int32_t t = PinTypeOf(source);
            VNodeInputOutput* pin = t >= 0 ? FindPinForDataType(node, source->isOutput, t, sub) : nullptr;
            if (pin && drag->entries.size() == 1 && IsTypingPlaceholder(*source))
            {
                // From the placeholder of a node still waiting for its type, the wire types that
                // node and joins its new pin, as a drop on a pin does: joined to the placeholder,
                // the node would stay untyped, with no output.
                for (WireDragEntry& e : drag->entries) e.target = pin;
                CreateConnectionFromDrag(pin, t);
            }
            else if (pin)
                AddPendingConnection(source->isOutput ? NewConnection(source, pin) : NewConnection(pin, source));
        }
    }
    else
        QueueNode(node);
    if (drag)
    {
        drag->done = true;
        ClearNodeMenuSearch();
        RebuildNodeMenu(*this);
    }
    return node;
}

void VLayerWindow::HandleCanvasInput(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (!hovered)
    {
        // A wire let go outside the canvas (over the side panel) ends there.
        if (wireDrag && !wireDrag->menuOpened && ImGui::IsMouseReleased(0)) wireDrag->done = true;
        return;
    }

    bool accepted = false;
    if (CanDropOnLayerWindow(*this, accepted))
        drawList->AddRect(ImVec2(origin.x, origin.y), ImVec2(origin.x + size.x, origin.y + size.y),
                          UiPalette.packed[accepted ? 3 : 14], 0.0f, ImDrawFlags_None, 1.0f);

    if (wireDrag && ImGui::IsMouseReleased(0))
    {
        std::vector<WireDragEntry> ends;
        for (const WireDragEntry& e : wireDrag->entries)
            if (e.source && e.target) ends.push_back(e);
        if (!ends.empty())
        {
            Edit edit;
            for (const WireDragEntry& e : ends)
            {
                VNodeInputOutput* out = e.source->isOutput ? e.source : e.target;
                VNodeInputOutput* in = e.source->isOutput ? e.target : e.source;
                AddPendingConnection(NewConnection(out, in));
            }
            wireDrag->done = true;
        }
        else if (!wireDrag->carryingPickedUpWires && !wireDrag->menuOpened)
        {
            // Let go on empty canvas: the add-node menu, offering what can take the wire.
            SetMenuAnchorAtMouse(*this);
            wireDrag->menuOpened = true;
            ClearNodeMenuSearch();
            RebuildNodeMenu(*this);
            ImGui::OpenPopup(kContextMenu);
        }
        else if (!wireDrag->menuOpened)
            wireDrag->done = true;
    }

    if (ImGui::IsMouseClicked(1, false) && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
    {
        SetMenuAnchorAtMouse(*this);
        RebuildNodeMenu(*this);
        ImGui::OpenPopup(kContextMenu);
    }

    // Keys act on the canvas only while no text field has the keyboard.
    if (ImGui::GetIO().WantTextInput) return;
    if (KeyPressed(kKeyDelete))
    {
        Edit edit;
        edit.CommitOnlyIf(DeleteSelection() > 0);
    }
    if (IsControlDown && KeyPressed(kKeyA)) SelectAll();
    if (IsControlDown && KeyPressed(kKeyC)) CopySelectionToClipboard(false);
    if (IsControlDown && KeyPressed(kKeyV))
    {
        SetMenuAnchorAtMouse(*this);
        PasteClipboard();
    }
    if (IsControlDown && KeyPressed(kKeyX) && HasSelection(*this))
    {
        // Cut: nothing selected leaves the clipboard as it was and makes no step.
        CopySelectionToClipboard(false);
        Edit edit;
        edit.CommitOnlyIf(DeleteSelection() > 0);
    }
    if (!IsControlDown && KeyPressed(kKeyQ)) StraightenWires();
    if (!IsControlDown && KeyPressed(kKeyW)) ToggleWatchOfSelection();
}

void VLayerWindow::DrawCanvasMenus(int nodeFlags, const glm::vec2& origin, const glm::vec2& size)
{
    // Shift+A on the canvas sets the base's menu position alone.
    menuAnchor = menuPosition;

    // ---- drops ------------------------------------------------------------------------------
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool overCanvas = mouse.x >= origin.x && mouse.y >= origin.y && mouse.x <= origin.x + size.x &&
                            mouse.y <= origin.y + size.y;
    DragDropRecord& drag = DragDropState();
    if (!(nodeFlags & 2) && overCanvas && ImGui::IsMouseReleased(0) && !drag.payload && drag.dmxUniverse != -1)
    {
        // A DMX channel out of the DMX window: a "Get DMX" node reading it.
        SetMenuAnchorAtMouse(*this);
        Edit edit;
        if (VLayerNode* node = CreateNodeOfType(kGetDmxNodeType, this, menuPosition))
        {
            const int32_t address[2] = {drag.dmxUniverse, drag.dmxChannel};
            for (size_t i = 0; i < 2 && i < node->inputs.size(); ++i)
                if (auto* pin = dynamic_cast<VIntegerInput*>(node->inputs[i]))
                {
                    pin->value.SetSilently(address[i]);
                    pin->defaultValue.SetSilently(address[i]);
                }
            QueueNode(node);
            const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(kGetDmxNodeType);
            LogMessage("Timeline", LogLevel_Info, "\"%s\" node added",
                       entry ? entry->Name.c_str() : node->GetTypeName().c_str());
        }
        ClearDragPayload();
    }
    if (!(nodeFlags & 2) && overCanvas && ImGui::IsMouseReleased(0) && drag.payload)
    {
        SetMenuAnchorAtMouse(*this);
        VDragDropItem* item = drag.payload;
        LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();
        const bool getter = IsShiftDown || ImGui::IsKeyDown(kKey1);
        const bool setter = !getter && (IsControlDown || ImGui::IsKeyDown(kKey2));
        if (item->DragKind == kVariableItem)
        {
            VXObject* variable = dynamic_cast<VXObject*>(item);
            const bool accepted = variable && MayReference(*this, variable);
            if (accepted && (getter || setter))
                AddReferenceNodes(*this, item, getter, true);
            else if (accepted)
            {
                referenceItemId = dynamic_cast<VXObject*>(item)->VXId();
                referenceKinds = {30};
                ImGui::OpenPopup(kReferenceMenu);
            }
        }
        else if (item->DragKind == kVariableGroupItem && hooks.variablesOfGroupItem)
        {
            const bool accepted = MayReferenceGroup(*this, item);
            if (accepted && (getter || setter))
                AddReferenceNodes(*this, item, getter, false);
            else if (accepted && dynamic_cast<VXObject*>(item))
            {
                referenceItemId = dynamic_cast<VXObject*>(item)->VXId();
                referenceKinds = {30};
                ImGui::OpenPopup(kReferenceMenu);
            }
        }
        else if (item->DragKind != kVariableItem && item->DragKind != kVariableGroupItem)
        {
            bool accepted = false;
            const auto& canDrop = GetLayerWindowDropHooks().canDrop;
            if (canDrop && canDrop(accepted) && accepted)
            {
                auto* object = dynamic_cast<VXObject*>(item);
                if (item->DragKind == kStageObjectItem && object)
                {
                    // A stage object that renders a picture can also be mapped.
                    const auto& type = GetDroppedItemQueries().actorType;
                    const int32_t t = type ? type(item) : -1;
                    referenceKinds.clear();
                    if (t == 0 || t == 1 || t == 3 || t == 4 || t == 6 || t == 12) referenceKinds.push_back(89);
                    referenceKinds.push_back(16);
                    referenceItemId = object->VXId();
                    ImGui::OpenPopup(kReferenceMenu);
                }
                else if (item->DragKind == kCanvasItem && object)
                {
                    referenceKinds = {89};
                    referenceItemId = object->VXId();
                    ImGui::OpenPopup(kReferenceMenu);
                }
                else
                {
                    // A collection, an asset, a device: their variables and reference nodes.
                    Edit edit;
                    CreateNodesForPayload(item, false);
                }
            }
        }
        ClearDragPayload();
    }

    // ---- the context menu -------------------------------------------------------------------
    PushUiSpacing(8.0f);
    if (popupAnchor.x != -1.0f || popupAnchor.y != -1.0f)
    {
        ImGui::SetNextWindowPos(ImVec2(popupAnchor.x, popupAnchor.y), ImGuiCond_Always);
        popupAnchor = glm::vec2(-1.0f, -1.0f);
    }
    if (ImGui::BeginPopup(kContextMenu, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav))
    {
        if (NodeMenuState* state = GetNodeMenuState())
        {
            if (KeyPressed(UiKey_Up)) state->highlightedRow = std::max(0, state->highlightedRow - 1);
            if (KeyPressed(UiKey_Down))
                state->highlightedRow = std::min(std::max(0, state->previousRowCount - 1), state->highlightedRow + 1);
        }
        VNodeInputOutput* source = DragSource(*this);
        NodeMenuPinPair pins;
        int dataType = 0, objectKind = -1;
        if (wireDrag)
        {
            // A wire from an input asks for a node that outputs its type, one from an output
            // for a node that takes it.
            const int32_t t = PinTypeOf(source);
            if (source && source->isOutput)
                pins.inputType = t;
            else
                pins.outputType = t;
            bool fromOutput = false;
            GetPinFilter(dataType, fromOutput, objectKind);
        }
        int32_t matchedFrom = -1, matchedTo = -1;
        VDragDropItem* reference = nullptr;
        const int r = DrawAddNodeMenu(*this, nodeKindMask, pins, matchedFrom, matchedTo, objectKind, reference);
        if (r == -2)
        {
            {
                Edit edit;
                CreateNodesForPayload(reference, false);
            }
            if (wireDrag) wireDrag->done = true;
            ImGui::CloseCurrentPopup();
        }
        else if (r >= 0)
        {
            ClearSelection();
            if (LayerWindowCommandsIsEventType(r) && EventNodeOf(*this, r))
            {
                // One event node of a kind per program: the one there is shown instead.
                FrameNodes({EventNodeOf(*this, r)});
                if (wireDrag)
                {
                    if (wireDrag->menuOpened)
                    {
                        ClearNodeMenuSearch();
                        RebuildNodeMenu(*this);
                    }
                    wireDrag->done = true;
                }
            }
            else
                AddNodeFromMenu(r, matchedFrom, matchedTo);
            ImGui::CloseCurrentPopup();
        }

        ImGui::Separator();
        if (ImGui::MenuItem("Add a comment", "."))
        {
            Edit edit;
            AddComment(menuAnchor);
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Copy", "Ctrl+c", false, selectedNodeCount > 0)) WriteSelectionToClipboard(false);
        if (ImGui::MenuItem("Paste", "Ctrl+v", false, !GetClipboardText().empty())) PasteClipboard();
        if (wireDrag && wireDrag->menuOpened && source)
        {
            const int32_t t = PinTypeOf(source);
            // Lifelines and string arrays have no variable kind.
            if (t > 0 && t != 5 && t != 9)
            {
                if (ImGui::MenuItem("Create layer variable")) variableGroupRequest = 1;
                if (ImGui::MenuItem("Create global variable")) variableGroupRequest = 2;
            }
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Return home") || (ImGui::IsItemFocused() && KeyPressed(UiKey_Enter)))
        {
            UpdateDpiMetrics();
            ImGui::CloseCurrentPopup();
        }
        if (KeyPressed(UiKey_Escape)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    // ---- how a dropped variable is referenced ----------------------------------------------
    if (ImGui::BeginPopup(kReferenceMenu, ImGuiWindowFlags_NoMove))
    {
        ImGui::TextDisabled("Add:");
        ImGui::Separator();
        VXObject* referenced = referenceItemId != kNullObjectRef ? FindObjectById(referenceItemId) : nullptr;
        VDragDropItem* referenceItem = dynamic_cast<VDragDropItem*>(referenced);
        for (int32_t kind : referenceKinds)
        {
            if ((kind == 89 || kind == 16) && referenceItem)
            {
                const char* plain = kind == 89 ? "Mapping reference" : "Viewport object reference";
                const char* withNodes = kind == 89 ? "Mapping reference with nodes" : "Viewport object reference with nodes";
                const bool one = ImGui::MenuItem(plain);
                const bool both = ImGui::MenuItem(withNodes);
                if (one || both)
                {
                    if (kind == 16) ClearSelection();
                    {
                        Edit edit;
                        CreateObjectReferenceVariable(menuAnchor, referenceItem, kind, both);
                    }
                    referenceItemId = kNullObjectRef;
                    ImGui::CloseCurrentPopup();
                    break;
                }
                continue;
            }
            if (kind != 30 || !referenceItem) continue;
            const bool getter = ImGui::MenuItem("Getter", "shift | 1") || IsShiftDown || ImGui::IsKeyDown(kKey1);
            const bool setter = !getter && (ImGui::MenuItem("Setter", "ctrl | 2") || IsControlDown || ImGui::IsKeyDown(kKey2));
            if (getter || setter)
            {
                ClearSelection();
                const std::vector<VLayerNode*> made = QueueReferenceNodesForDrop(*this, referenceItem, getter);
                if (!made.empty())
                {
                    const int n = static_cast<int>(made.size());
                    LogMessage("Timeline", LogLevel_Info, getter ? "%d getter node%s added" : "%d setter node%s added", n,
                               n == 1 ? "" : "s");
                }
                referenceItemId = kNullObjectRef;
                ImGui::CloseCurrentPopup();
                break;
            }
        }
        if (KeyPressed(UiKey_Escape)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    // ---- which group a new variable for the dragged wire goes into ---------------------------
    for (const bool global : {false, true})
    {
        if (!ImGui::BeginPopup(global ? kGlobalGroupMenu : kLocalGroupMenu,
                               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav))
            continue;
        ImGui::TextDisabled("Group:");
        ImGui::Separator();
        LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();
        if (hooks.groupLists && hooks.groupLabel)
        {
            const std::vector<VVariableSubList*> groups = hooks.groupLists(*this, global);
            // A layer's first two groups are its built-in ones.
            const size_t first = !global && ownerLayer ? 2 : 0;
            for (size_t i = first; i < groups.size(); ++i)
            {
                ImGui::PushID(groups[i]);
                if (ImGui::MenuItem(hooks.groupLabel(groups[i]).c_str()))
                {
                    Edit edit;
                    CreateVariableFromDrag(groups[i]);
                    ImGui::CloseCurrentPopup();
                }
                ImGui::PopID();
            }
        }
        if (KeyPressed(UiKey_Escape)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    // ---- the end of a wire drag that went to the menu ---------------------------------------
    // "Create layer variable" or "Create global variable" closed the menu this frame and opens
    // a group popup below: the drag waits for that popup, whose group gets the variable.
    const bool anyMenu = ImGui::IsPopupOpen(kContextMenu) || ImGui::IsPopupOpen(kReferenceMenu) ||
                         ImGui::IsPopupOpen(kLocalGroupMenu) || ImGui::IsPopupOpen(kGlobalGroupMenu) ||
                         variableGroupRequest != 0;
    if (!anyMenu && wireDrag)
    {
        if (wireDrag->menuOpened) wireDrag->done = true;
        if (wireDrag->done) wireDrag.reset();
    }
    if (variableGroupRequest == 1) ImGui::OpenPopup(kLocalGroupMenu);
    if (variableGroupRequest == 2) ImGui::OpenPopup(kGlobalGroupMenu);
    variableGroupRequest = 0;
    ImGui::PopStyleVar(2);
}
