// The node editor window's element lists: adoption of pending elements, removal and purge,
// the per-frame evaluation and upkeep, and the owner binding.
#include "catalogue/VLayerWindow.h"
#include "catalogue/LayerWindowVariables.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "graph/wires/VComment.h"

#include <algorithm>

namespace
{
template <class T>
void EraseAll(std::vector<T*>& list, const T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

bool TouchesRemovedNode(const VConnection* c)
{
    return (c->pin0 && c->pin0->ownerNode && c->pin0->ownerNode->markedForRemoval) ||
           (c->pin1 && c->pin1->ownerNode && c->pin1->ownerNode->markedForRemoval);
}
} // namespace

bool IsSelfRunningNodeType(int32_t t)
{
    return (t >= 34 && t <= 44) || t == 46 || t == 48 || t == 49 || t == 65 || t == 67 || t == 114 || t == 116 ||
           t == 120 || t == 139 || t == 157 || t == 164 || t == 165 || t == 170 || t == 171 || (t >= 190 && t <= 193) ||
           t == 209;
}

PinConversionQuery& GetPinConversionQuery()
{
    static PinConversionQuery query;
    return query;
}

int QueryPinConversion(int32_t fromType, int32_t toType, int32_t mode)
{
    PinConversionQuery& query = GetPinConversionQuery();
    return query ? query(fromType, toType, mode) : 0;
}

SelfRunningReferenceQuery& GetSelfRunningReferenceQuery()
{
    static SelfRunningReferenceQuery query;
    return query;
}

ReferenceRepointQuery& GetReferenceRepointQuery()
{
    static ReferenceRepointQuery query;
    return query;
}

std::function<void()>& GetProjectModifiedSink()
{
    static std::function<void()> sink;
    return sink;
}

VLayerWindow::VLayerWindow()
{
    nodeKindMask = 1;
    quickTipsButton = true;
}

void VLayerWindow::ForgetReleasedElements()
{
    auto forget = [](auto& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [](VXObject* o) { return !IsObjectListed(o); }),
                   list.end());
    };
    forget(connections);
    forget(pendingConnections);
    forget(comments);
    forget(pendingComments);
    forget(selfRunningNodes);
    forget(pendingNodes);
    forget(nodes);
    for (VLayerNode** slot : {&onBeginNode, &tickNode, &onEndNode, &onShutdownNode})
        if (*slot && std::find(nodes.begin(), nodes.end(), *slot) == nodes.end()) *slot = nullptr;
}

VLayerWindow::~VLayerWindow()
{
    ClearContent();
    if (variables)
        if (const auto& remove = GetLayerWindowVariableHooks().removeList) remove(*this);
    for (VConnection* c : pendingConnections) RemoveObject(c);
    for (VMovableElement* comment : pendingComments) RemoveObject(comment);
    for (VLayerNode* node : pendingNodes) RemoveObject(node);
    pendingConnections.clear();
    pendingComments.clear();
    pendingNodes.clear();
}

VXObject* VLayerWindow::OwnerObject()
{
    if (ownerLayer) return ownerLayer;
    if (ownerContentPolygon) return ownerContentPolygon;
    return ownerStageObject;
}

uint32_t VLayerWindow::OwnerObjectId()
{
    // A wire names the layer, else the stage object, else the content polygon.
    if (ownerLayer) return ownerLayer->VXId();
    if (ownerStageObject) return ownerStageObject->VXId();
    if (ownerContentPolygon) return ownerContentPolygon->VXId();
    return kNullObjectRef;
}

void VLayerWindow::BindOwner(VXObject* owner)
{
    if (!owner) return;
    switch (owner->VXType)
    {
    case VXType_Layer:
        ownerLayer = owner;
        ownerLayerState = dynamic_cast<LayerState*>(owner);
        break;
    case VXType_ViewportActor: ownerStageObject = owner; break;
    case VXType_ContentPolygon: ownerContentPolygon = owner; break;
    default: break;
    }
}

// ---- element lists, adoption and removal ------------------------------------------------

void VLayerWindow::ClearEventSlot(VLayerNode* node)
{
    for (VLayerNode** slot : {&onBeginNode, &tickNode, &onEndNode, &onShutdownNode})
        if (*slot == node) *slot = nullptr;
}

void VLayerWindow::EraseSelfRunning(VLayerNode* node) { EraseAll(selfRunningNodes, node); }

void VLayerWindow::LetGoOfPins(const std::function<bool(const VNodeInputOutput*)>& going)
{
    // A queued wire is linked only at adoption; one that ends on a pin about to be deleted
    // would then link a deleted pin, so it goes first.
    for (size_t i = 0; i < pendingConnections.size();)
    {
        VConnection* c = pendingConnections[i];
        if (!going(c->pin0) && !going(c->pin1))
        {
            ++i;
            continue;
        }
        pendingConnections.erase(pendingConnections.begin() + static_cast<std::ptrdiff_t>(i));
        RemoveObject(c);
    }
    // A wire dragged from or dropped on such a pin would keep its address past the deletion
    // (the canvas draws it, the add-node menu asks its type): the drag ends here.
    if (!wireDrag) return;
    for (const WireDragEntry& e : wireDrag->entries)
        if (going(e.source) || going(e.target))
        {
            wireDrag.reset();
            return;
        }
}

void VLayerWindow::DropPendingWiresOf(const std::vector<VLayerNode*>& going)
{
    LetGoOfPins([&](const VNodeInputOutput* pin) {
        return pin && pin->ownerNode && std::find(going.begin(), going.end(), pin->ownerNode) != going.end();
    });
}

void VLayerWindow::ForgetPin(VNodeInputOutput* pin)
{
    LetGoOfPins([pin](const VNodeInputOutput* p) { return p == pin; });
}

std::vector<VLayerNode*> VLayerWindow::MarkedNodes() const
{
    std::vector<VLayerNode*> marked;
    for (VLayerNode* node : nodes)
        if (node->markedForRemoval) marked.push_back(node);
    return marked;
}

bool VLayerWindow::AddNode(VLayerNode* node)
{
    if (!node) return false;
    const int32_t t = node->TypeId();
    VLayerNode** slot = nullptr;
    switch (t)
    {
    case WindowNodeType_OnBegin: slot = &onBeginNode; break;
    case WindowNodeType_Tick: slot = &tickNode; break;
    case WindowNodeType_OnEnd: slot = &onEndNode; break;
    case WindowNodeType_OnShutdown: slot = &onShutdownNode; break;
    default: break;
    }
    if (slot && *slot)
    {
        // A program holds one event node of each type. The refused node belongs to no list,
        // so it is released here rather than left in the master object list.
        LogMessage("LayerLayouts", LogLevel_Info, "A second \"%s\" node was not added to the node program",
                   node->GetTypeName().c_str());
        DropPendingWiresOf({node});
        RemoveObject(node);
        return false;
    }
    node->window = this;
    node->Position.Accept();
    if (slot)
        *slot = node;
    else if (t == WindowNodeType_Reference)
    {
        // Decided once, when the node is registered.
        SelfRunningReferenceQuery& query = GetSelfRunningReferenceQuery();
        if (query && query(node)) selfRunningNodes.push_back(node);
    }
    else if (IsSelfRunningNodeType(t))
        selfRunningNodes.push_back(node);
    nodes.push_back(node);
    return true;
}

void VLayerWindow::QueueNode(VLayerNode* node)
{
    if (!node) return;
    node->window = this;
    pendingNodes.push_back(node);
    if (InTransaction()) GetUndoController()->RecordObjectCreated(*node);
}

void VLayerWindow::QueueComment(VMovableElement* comment)
{
    if (!comment) return;
    pendingComments.push_back(comment);
    if (InTransaction()) GetUndoController()->RecordObjectCreated(*comment);
}

void VLayerWindow::AdoptPendingElements()
{
    if (!pendingComments.empty())
    {
        for (VMovableElement* comment : pendingComments)
        {
            comment->BeginDrag();
            comment->Position.Accept();
            comment->Size.Accept();
            comments.push_back(comment);
        }
        pendingComments.clear();
    }
    if (!pendingNodes.empty())
    {
        // Taken first: a refused node is released by AddNode, and nothing queued meanwhile
        // is lost.
        std::vector<VLayerNode*> adopted;
        adopted.swap(pendingNodes);
        for (VLayerNode* node : adopted)
        {
            if (!AddNode(node)) continue;
            SetElementSelected(*node, true);
            focusElement = node;
        }
        for (VLayerNode* node : nodes) node->ResetPinIds();
        ApplyNodeSearch();
    }
    if (!pendingConnections.empty())
    {
        std::vector<VConnection*> adopted;
        adopted.swap(pendingConnections);
        for (VConnection* c : adopted) AddConnection(c);
    }
}

void VLayerWindow::PurgeRemovedElements()
{
    if (!removalPending) return;
    focusElement = nullptr;
    int n = 0;
    DropPendingWiresOf(MarkedNodes());
    // A wire of a removed node goes with it even when it was not marked itself: it would
    // otherwise keep pointers to the node's deleted pins.
    for (size_t i = 0; i < connections.size();)
    {
        VConnection* c = connections[i];
        if (!c->removed && !TouchesRemovedNode(c))
        {
            ++i;
            continue;
        }
        c->DetachFromPins();
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
        RemoveObject(c);
        ++n;
    }
    for (size_t i = 0; i < nodes.size();)
    {
        VLayerNode* node = nodes[i];
        if (!node->markedForRemoval)
        {
            ++i;
            continue;
        }
        EraseSelfRunning(node);
        ClearEventSlot(node);
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
        RemoveObject(node);
        ++n;
    }
    LogMessage("LayerLayouts", LogLevel_Info, "%d nodes and connections removed", n);
    removalPending = false;
}

int VLayerWindow::DeleteSelection()
{
    focusElement = nullptr;
    for (VLayerNode* node : nodes)
        if (IsElementSelected(*node) && !(node->nodeFlags & NodeFlag_NoDelete)) node->markedForRemoval = true;

    // The variable groups the deleted nodes made go with them, after the nodes.
    std::vector<uint32_t> nodeGroups;
    if (const auto& find = GetLayerWindowVariableHooks().groupsOfNodes)
    {
        std::vector<uint32_t> ids;
        for (VLayerNode* node : MarkedNodes()) ids.push_back(node->VXId());
        if (!ids.empty()) nodeGroups = find(*this, ids);
    }

    UndoController* undo = InTransaction() ? GetUndoController() : nullptr;
    int count = 0;
    DropPendingWiresOf(MarkedNodes());
    for (size_t i = 0; i < connections.size();)
    {
        VConnection* c = connections[i];
        if (!c->selected && !TouchesRemovedNode(c))
        {
            ++i;
            continue;
        }
        if (undo) undo->RecordObjectRemoved(*c);
        c->DetachFromPins();
        connections.erase(connections.begin() + static_cast<std::ptrdiff_t>(i));
        RemoveObject(c);
        ++count;
    }
    for (size_t i = 0; i < nodes.size();)
    {
        VLayerNode* node = nodes[i];
        if (!node->markedForRemoval)
        {
            ++i;
            continue;
        }
        ClearEventSlot(node);
        if (undo) undo->RecordObjectRemoved(*node);
        EraseSelfRunning(node);
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
        RemoveObject(node);
        ++count;
    }
    if (!nodeGroups.empty())
        if (const auto& announce = GetLayerWindowVariableHooks().announceGroupsRemoved) announce(nodeGroups);
    for (size_t i = 0; i < comments.size();)
    {
        VMovableElement* comment = comments[i];
        if (!IsElementSelected(*comment))
        {
            ++i;
            continue;
        }
        if (undo) undo->RecordObjectRemoved(*comment);
        comments.erase(comments.begin() + static_cast<std::ptrdiff_t>(i));
        RemoveObject(comment);
        ++count;
    }
    // A delete is an edit of the program whatever it removed.
    if (std::function<void()>& modified = GetProjectModifiedSink()) modified();
    return count;
}

void VLayerWindow::ClearContent()
{
    // The nodes go as well, so the wires are not detached from their pins.
    std::vector<VConnection*> wires;
    wires.swap(connections);
    for (VConnection* c : wires) RemoveObject(c);
    std::vector<VMovableElement*> boxes;
    boxes.swap(comments);
    for (VMovableElement* comment : boxes) RemoveObject(comment);
    DropPendingWiresOf(nodes);
    std::vector<VLayerNode*> all;
    all.swap(nodes);
    selfRunningNodes.clear();
    onBeginNode = tickNode = onEndNode = onShutdownNode = nullptr;
    focusElement = nullptr;
    for (VLayerNode* node : all) RemoveObject(node);
}

void VLayerWindow::DetachReferenceNodesFrom(VXObject* object)
{
    AdoptPendingElements();
    for (VLayerNode* node : nodes) SetElementSelected(*node, false);
    ForgetObjectInReferenceNodes(object);
}

void VLayerWindow::ForgetObjectInReferenceNodes(VXObject* object)
{
    // Reference nodes empty their object reference through their removal handling; those
    // still waiting for the next upkeep join the lists first, so that none keeps the object.
    AdoptPendingElements();
    if (!object) return;
    for (VLayerNode* node : nodes)
        if (node->TypeId() == WindowNodeType_Reference) node->OnObjectRemoved(RemovalPayload(object));
}

void VLayerWindow::ClearSelection()
{
    for (VLayerNode* node : nodes)
    {
        SetElementSelected(*node, false);
        SetElementCarried(*node, false);
    }
    for (VConnection* c : connections) c->selected = false;
    for (VMovableElement* comment : comments)
    {
        SetElementSelected(*comment, false);
        SetElementCarried(*comment, false);
        SetElementResizing(*comment, false);
        if (auto* box = dynamic_cast<VComment*>(comment)) box->editingTitle = false;
    }
    focusElement = nullptr;
}

// ---- per-frame evaluation and upkeep ----------------------------------------------------

void VLayerWindow::ApplyPendingEdits()
{
    for (VLayerNode* node : nodes) node->RefreshStatusText();
    PurgeRemovedElements();
    AdoptPendingElements();
}

void VLayerWindow::EndNodeFrame()
{
    for (VLayerNode* node : nodes) node->OnFrameEnd();
}

void VLayerWindow::UpdateNodeStatus()
{
    selectedNodeCount = selectedConnectionCount = warningNodeCount = errorNodeCount = 0;
    auto count = [this](VLayerNode* node) {
        node->RefreshStatus();
        if (IsElementSelected(*node)) ++selectedNodeCount;
        if (node->statusBits & NodeStatusWarningMask) ++warningNodeCount;
        if (node->statusBits & NodeStatusErrorMask) ++errorNodeCount;
    };
    // Reference nodes re-resolve their references first: other nodes' status may read them.
    for (VLayerNode* node : nodes)
        if (node->TypeId() == WindowNodeType_Reference) count(node);
    for (VLayerNode* node : nodes)
        if (node->TypeId() != WindowNodeType_Reference) count(node);
    // The selected wires are counted with the nodes, whoever owns the window and whether it
    // runs or not, so that the status block's counts always follow the selection.
    for (const VConnection* c : connections)
        if (c->selected) ++selectedConnectionCount;
}

bool VLayerWindow::GetStatusColorIndex(int& index) const
{
    if (errorNodeCount != 0)
    {
        index = 14;
        return true;
    }
    if (warningNodeCount != 0)
    {
        index = 13;
        return true;
    }
    return false;
}

void VLayerWindow::EvaluateNodes()
{
    // A node's step can change the lists being walked: a node that switches its variables
    // makes reference nodes join or leave the self-running nodes, and a node can be added or
    // taken out. The self-running nodes are walked on the list the frame began with, each one
    // only while it is still listed (a node taken out meanwhile is not run, nor read); the
    // nodes are walked by index, so that a node added meanwhile gets its frame call too.
    const std::vector<VLayerNode*> selfRunning = selfRunningNodes;
    for (VLayerNode* node : selfRunning)
    {
        if (std::find(selfRunningNodes.begin(), selfRunningNodes.end(), node) == selfRunningNodes.end()) continue;
        node->ranThisFrame = true;
        node->RunTimedUpdate(nullptr);
    }
    VLayerNode* forced = nullptr;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        VLayerNode* node = nodes[i];
        if (node->EvaluateLast.Value()) forced = node;
        node->OnFrame();
    }
    if (tickNode) tickNode->Trigger();
    if (!forced || forced->ranThisFrame) return;
    if (!forced->inputs.empty())
    {
        for (VNodeInput* input : forced->inputs)
        {
            // A pull can reach the forced node through a loop and run it; then the rest of its
            // inputs are left alone.
            if (forced->ranThisFrame)
            {
                forced->closedLoop = true;
                continue;
            }
            if (!input) continue;
            input->updatedThisFrame = true;
            input->Pull(nullptr);
            forced->closedLoop = false;
        }
        if (!forced->ranThisFrame) forced->RunTimedUpdate(nullptr);
    }
    else
        forced->RunTimedUpdate(nullptr);
    forced->ranThisFrame = true;
    if (forced->OutLife) forced->OutLife->Fire(nullptr);
}

void VLayerWindow::UpdateVariables()
{
    if (const auto& update = GetLayerWindowVariableHooks().updateVariables; update && variables) update(*this);
}

void VLayerWindow::ApplyDmxAddress()
{
    if (const auto& apply = GetLayerWindowVariableHooks().applyDmxAddress; apply && variables) apply(*this);
}

void VLayerWindow::RenderNodeOutputs()
{
    for (VLayerNode* node : nodes)
        if (node->IsEditorOpen()) node->DrawEditor();
}
