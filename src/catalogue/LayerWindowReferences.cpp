// Reference nodes for items dropped on a node window (assets, canvases, stage objects, devices),
// with the ready-made chains that put them to use, and the lookup and removal of the reference
// nodes of a variable or a variable group.
#include "catalogue/DroppedItems.h"
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/VLayerWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
enum ChainNodeType : int32_t
{
    Chain_RenderTexture = 5,
    Chain_ColorToTexture = 6,
    Chain_Convert = 10,
    Chain_GetTexture = 20,
    Chain_PlayAudio = 30,
    Chain_SetObjectTransform = 58,
    Chain_PlayVideo = 60,
    Chain_TextureLabel = 87,
    Chain_GetName = 89,
    Chain_TextureResolution = 90,
};

enum ItemKind : int32_t
{
    Item_Asset = 1,
    Item_Canvas = 2,
    Item_StageObject = 3,
    Item_Collection = 5,
    Item_Device = 10,
};

constexpr int32_t kGraphicsAssetKind = 2;
constexpr int32_t kAudioAssetKind = 8;
constexpr int32_t kStillImageMode = 4;

// New elements of these operations are recorded only inside an edit that records (a layer being
// made for a timeline drop records itself as a whole instead).
bool Recording() { return InTransaction() && UndoSuppressDepth() == 0; }

VNodeInput* NthInput(VLayerNode* node, size_t n)
{
    if (!node) return nullptr;
    size_t seen = 0;
    for (VNodeInput* pin : node->inputs)
    {
        if (!pin) continue;
        if (seen++ == n) return pin;
    }
    return nullptr;
}

VNodeOutput* FirstOutput(VLayerNode* node)
{
    if (!node) return nullptr;
    for (VNodeOutput* pin : node->outputs)
        if (pin) return pin;
    return nullptr;
}

bool LayerWindowReferencesJoinable(VNodeInputOutput* out, VNodeInputOutput* in)
{
    return out && in && out->isOutput && !in->isOutput && dynamic_cast<VNodeOutput*>(out) && dynamic_cast<VNodeInput*>(in);
}

// Builds nodes and wires of one drop into the window's pending lists. A node is recorded for
// undo only once it is finished (retyped, bypassed, given its resolution and its place), and its
// wires after all nodes: a redo makes the nodes again from their records, so a record taken as
// the node was made would bring back its untyped pins, without the wires to the typed ones.
class DropBuilder
{
public:
    explicit DropBuilder(VLayerWindow& w) : window(w) {}
    ~DropBuilder() { Finish(); }

    VLayerNode* Node(int32_t type, glm::vec2 position)
    {
        VLayerNode* node = CreateNodeOfType(type, &window, position);
        if (!node)
        {
            // A node type whose maker is not registered (a build without its subsystem): the
            // rest of the chain is still made, without the wires to the missing node.
            LogMessage("LayerLayouts", LogLevel_Warning,
                       "Node type %d is not available: the dropped item's chain is made without it", type);
            return nullptr;
        }
        Queue(node);
        return node;
    }
    VLayerNode* Reference(VXObject* variable, glm::vec2 position)
    {
        VLayerNode* node = CreateReferenceNode(position, &window, variable, true);
        if (node) Queue(node);
        return node;
    }
    void Queue(VLayerNode* node)
    {
        node->window = &window;
        window.pendingNodes.push_back(node);
        made.push_back(node);
    }
    void Wire(VNodeInputOutput* out, VNodeInputOutput* in)
    {
        if (!LayerWindowReferencesJoinable(out, in)) return;
        wires.emplace_back(out, in);
    }
    // Records the finished nodes, then makes and records their wires.
    void Finish()
    {
        if (Recording())
            for (VLayerNode* node : made) GetUndoController()->RecordObjectCreated(*node);
        made.clear();
        for (const auto& [out, in] : wires) window.AddPendingConnection(NewConnection(out, in));
        wires.clear();
    }
    void Wire(VLayerNode* from, VLayerNode* to, size_t input = 0) { Wire(FirstOutput(from), NthInput(to, input)); }
    // The Tick node starts lifelines from its "Run" output (an event node has no out-life pin).
    void TickTo(VLayerNode* node, bool withTemplates)
    {
        VLayerNode* tick = window.tickNode;
        if (!withTemplates || !tick || !node) return;
        VNodeInputOutput* run = tick->OutLife;
        for (VNodeOutput* out : tick->outputs)
            if (!run && out && out->DataTypeId() == PinDataType_Lifeline) run = out;
        Wire(run, node->InLife);
    }

    VLayerWindow& window;
    std::vector<VLayerNode*> made;
    std::vector<std::pair<VNodeInputOutput*, VNodeInputOutput*>> wires;
};

void Retype(VLayerNode* node, int32_t from, int32_t to)
{
    if (node && (node->nodeFlags & NodeFlag_AdaptivePins)) node->RebuildPins(from, to);
}

void SetResolution(VLayerNode* node, glm::ivec2 resolution)
{
    if (!node || resolution.x <= 0 || resolution.y <= 0) return;
    size_t at = node->FindInput("Resolution");
    if (at >= node->inputs.size()) return;
    if (auto* pin = dynamic_cast<VXResolutionInput*>(node->inputs[at])) pin->value.SetSilently(resolution);
}

void SetBypass(VLayerNode* node, bool on)
{
    if (node) node->Passthrough.SetSilently(on);
}

int32_t QueryInt(const std::function<int32_t(VDragDropItem*)>& query, VDragDropItem* item, int32_t fallback)
{
    return query ? query(item) : fallback;
}
} // namespace

ReferencedVariableQuery& GetReferencedVariableQuery()
{
    static ReferencedVariableQuery query;
    return query;
}

DroppedItemQueries& GetDroppedItemQueries()
{
    static DroppedItemQueries queries;
    return queries;
}

void VLayerWindow::CreateNodesForPayload(VDragDropItem* item, bool withTemplates)
{
    if (!item) return;
    glm::vec2 position = withTemplates ? glm::vec2(256.0f, -384.0f) : menuAnchor;
    if (item->DragKind != Item_Collection)
    {
        CreateNodesForItem(item, position, withTemplates);
        return;
    }
    auto* collection = dynamic_cast<VDragDropItemCollection*>(item);
    if (!collection) collection = dynamic_cast<VDragDropItemCollection*>(DragDropState().payload);
    if (!collection) return;
    // A copy: making variables can reach code that changes the drag record.
    const std::vector<VDragDropItem*> items = collection->items;
    bool first = true;
    for (VDragDropItem* each : items)
    {
        CreateNodesForItem(each, position, withTemplates && first);
        first = false;
        position.y += 196.0f;
    }
}

void VLayerWindow::CreateNodesForItem(VDragDropItem* item, glm::vec2 p, bool withTemplates)
{
    LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();
    if (!item || !hooks.createVariablesForItem) return;
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    const std::vector<ItemVariable> vars = hooks.createVariablesForItem(*this, item);
    if (vars.empty())
    {
        if (opened) undo->EndTransaction(false);
        return;
    }
    const float u = UiScale > 0.0f ? UiScale : 1.0f;
    const DroppedItemQueries& queries = GetDroppedItemQueries();
    DropBuilder b(*this);

    switch (item->DragKind)
    {
    case Item_Asset:
    {
        VLayerNode* r = b.Reference(vars[0].variable, p);
        if (!r) break;
        const glm::vec2 at = glm::vec2(r->Position.current);
        const int32_t kind = QueryInt(queries.assetKind, item, 0);
        if (kind == kGraphicsAssetKind)
        {
            if (QueryInt(queries.assetMode, item, -1) == kStillImageMode)
            {
                VLayerNode* g = b.Node(Chain_GetTexture, at + glm::vec2(256.0f * u, 0.0f));
                Retype(g, 19, 7);
                b.Wire(r, g);
                if (withTemplates)
                {
                    const glm::vec2 gAt = g ? glm::vec2(g->Position.current) : at + glm::vec2(256.0f * u, 0.0f);
                    VLayerNode* t = b.Node(Chain_RenderTexture, gAt + glm::vec2(256.0f * u, 0.0f));
                    Retype(t, 89, 89);
                    if (g && t) b.Wire(FirstOutput(g), NthInput(t, 1));
                    b.TickTo(t, true);
                }
            }
            else if (withTemplates)
            {
                VLayerNode* v = b.Node(Chain_PlayVideo, at + glm::vec2(256.0f * u, 0.0f));
                const glm::vec2 vAt = at + glm::vec2(256.0f * u, 0.0f);
                VLayerNode* t = b.Node(Chain_RenderTexture, vAt + glm::vec2(384.0f * u, 0.0f));
                Retype(t, 89, 89);
                b.Wire(r, v);
                if (v && t) b.Wire(FirstOutput(v), NthInput(t, 1));
                b.TickTo(t, true);
            }
        }
        else if (kind == kAudioAssetKind)
        {
            VLayerNode* a = b.Node(Chain_PlayAudio, at + glm::vec2(256.0f * u, 0.0f));
            Retype(a, 19, 15);
            b.Wire(r, a);
        }
        break;
    }
    case Item_Canvas:
    {
        VLayerNode* r = b.Reference(vars[0].variable, p);
        if (!r) break;
        const glm::vec2 at = glm::vec2(r->Position.current);
        VLayerNode* t = b.Node(Chain_RenderTexture, at + glm::vec2(768.0f * u, 0.0f));
        Retype(t, 89, 89);
        VLayerNode* c = b.Node(Chain_ColorToTexture, at + glm::vec2(0.0f, 128.0f * u));
        SetResolution(c, queries.resolution ? queries.resolution(item) : glm::ivec2(0));
        b.Wire(r, t, 0);
        b.Wire(c, t, 1);
        b.TickTo(t, withTemplates);
        break;
    }
    case Item_StageObject:
    {
        struct Remembered
        {
            VLayerNode* node;
            int32_t dataType;
        };
        std::vector<Remembered> made;
        glm::vec2 at = p;
        for (const ItemVariable& v : vars)
        {
            if (VLayerNode* n = b.Reference(v.variable, at)) made.push_back({n, v.dataType});
            at.y += 256.0f * u;
        }
        if (!withTemplates) break;
        VLayerNode* lastRender = nullptr;
        for (size_t i = 0; i < made.size(); ++i)
        {
            VLayerNode* n = made[i].node;
            const glm::vec2 nAt = glm::vec2(n->Position.current);
            if (made[i].dataType == 89)
            {
                VLayerNode* t = b.Node(Chain_RenderTexture, nAt + glm::vec2(1024.0f * u, 0.0f));
                SetBypass(t, i != 0);
                const glm::vec2 qAt = nAt + glm::vec2(256.0f * u, -64.0f * u);
                VLayerNode* q = b.Node(Chain_TextureResolution, qAt);
                Retype(q, 89, 21);
                VLayerNode* k = b.Node(Chain_Convert, qAt + glm::vec2(256.0f * u, 64.0f * u));
                Retype(k, 21, 4);
                VLayerNode* l = b.Node(Chain_TextureLabel, qAt + glm::vec2(512.0f * u, 0.0f));
                VLayerNode* m = b.Node(Chain_GetName, nAt + glm::vec2(256.0f * u, 128.0f * u));
                Retype(m, 89, 4);
                b.Wire(n, q);
                b.Wire(n, t, 0);
                b.Wire(n, m);
                b.Wire(q, k);
                b.Wire(q, l, 0);
                b.Wire(m, l, 1);
                b.Wire(k, l, 2);
                b.Wire(l, t, 1);
                b.TickTo(t, true);
                if (t) lastRender = t;
            }
            else if (made[i].dataType == 16)
            {
                if (lastRender)
                {
                    const glm::vec3 tAt = lastRender->Position.current;
                    n->Position.SetSilently(glm::vec3(tAt.x - 256.0f * u, tAt.y + 768.0f * u, n->Position.current.z));
                    n->BeginDrag();
                }
                VLayerNode* s = b.Node(Chain_SetObjectTransform, glm::vec2(n->Position.current) + glm::vec2(256.0f * u, 0.0f));
                SetBypass(s, i != 0);
                b.Wire(n, s);
                if (s && lastRender) b.Wire(lastRender->OutLife, s->InLife);
                else b.TickTo(s, true);
            }
        }
        break;
    }
    case Item_Device: b.Reference(vars[0].variable, p); break;
    default: break;
    }
    b.Finish();

    if (opened) undo->EndTransaction(true);
    AdoptPendingElements();
}

void VLayerWindow::CreateObjectReferenceVariable(glm::vec2 p, VDragDropItem* item, int32_t dataType, bool withNodes)
{
    LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();
    if (!item || !hooks.createObjectReferenceVariable || (dataType != 89 && dataType != 16)) return;
    VXObject* variable = hooks.createObjectReferenceVariable(*this, item, dataType);
    if (!variable) return;
    const float u = UiScale > 0.0f ? UiScale : 1.0f;
    DropBuilder b(*this);
    VLayerNode* r = b.Reference(variable, p);
    if (!r || !withNodes) return;
    const glm::vec2 at = glm::vec2(r->Position.current);
    if (dataType == 89)
    {
        VLayerNode* t = b.Node(Chain_RenderTexture, at + glm::vec2(512.0f * u, 0.0f));
        Retype(t, 89, 89);
        VLayerNode* c = b.Node(Chain_ColorToTexture, at + glm::vec2(0.0f, 128.0f * u));
        const DroppedItemQueries& queries = GetDroppedItemQueries();
        SetResolution(c, queries.resolution ? queries.resolution(item) : glm::ivec2(0));
        b.Wire(r, t, 0);
        b.Wire(c, t, 1);
    }
    else
    {
        VLayerNode* s = b.Node(Chain_SetObjectTransform, at + glm::vec2(256.0f * u, 0.0f));
        SetBypass(s, true);
        b.Wire(r, s);
    }
}

std::vector<VLayerNode*> VLayerWindow::FindReferenceNodesTo(VXObject* object)
{
    std::vector<VLayerNode*> found;
    const ReferencedVariableQuery& referenced = GetReferencedVariableQuery();
    if (!object || !referenced) return found;
    for (VLayerNode* node : nodes)
        if (node && node->TypeId() == WindowNodeType_Reference && referenced(node) == object) found.push_back(node);
    return found;
}

void VLayerWindow::SelectNodes(const std::vector<VLayerNode*>& selected)
{
    for (VLayerNode* node : selected)
        if (node && std::find(nodes.begin(), nodes.end(), node) != nodes.end()) SetElementSelected(*node, true);
}

int VLayerWindow::MarkRemovedWithWires(const std::vector<VLayerNode*>& going)
{
    UndoController* undo = Recording() ? GetUndoController() : nullptr;
    int count = 0;
    for (VLayerNode* node : going) node->markedForRemoval = true;
    for (VConnection* c : connections)
    {
        if (c->removed) continue;
        const bool touches = (c->pin0 && c->pin0->ownerNode && c->pin0->ownerNode->markedForRemoval) ||
                             (c->pin1 && c->pin1->ownerNode && c->pin1->ownerNode->markedForRemoval);
        if (!touches) continue;
        if (undo) undo->RecordObjectRemoved(*c);
        c->removed = true;
        ++count;
    }
    for (VLayerNode* node : going)
    {
        if (undo) undo->RecordObjectRemoved(*node);
        ++count;
    }
    if (!going.empty()) removalPending = true;
    return count;
}

void VLayerWindow::RemoveReferenceNodesTo(const RemovalPayload& payload)
{
    // Nodes still waiting for the next upkeep (a reference from the add-node menu, a variable
    // dropped on the canvas) would be adopted holding the deleted variable: they join the
    // lists first and go with the others.
    AdoptPendingElements();
    LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();
    std::vector<VLayerNode*> found;
    const ReferencedVariableQuery& referenced = GetReferencedVariableQuery();
    const std::vector<VXObject*> going = hooks.variablesOfPayload ? hooks.variablesOfPayload(payload) : std::vector<VXObject*>{};
    if (referenced)
    {
        for (VLayerNode* node : nodes)
        {
            if (!node || node->markedForRemoval || node->TypeId() != WindowNodeType_Reference) continue;
            VXObject* v = referenced(node);
            if (v && std::find(going.begin(), going.end(), v) != going.end()) found.push_back(node);
        }
    }
    // Recorded before the nodes hear of the removal, so that undoing it brings them back with
    // their reference. A node that goes lets go of the variable unrecorded: its removal record
    // holds the reference already, and an edit recorded after that record would name a node
    // that undo has not made again yet and redo has deleted already.
    if (!found.empty()) MarkRemovedWithWires(found);
    auto tell = [](VLayerNode& node, const RemovalPayload& what) {
        if (!node.markedForRemoval)
        {
            node.NotifyObjectRemoved(what);
            return;
        }
        ScopedUndoSuppress quiet;
        node.NotifyObjectRemoved(what);
    };
    for (VLayerNode* node : std::vector<VLayerNode*>(nodes))
        if (node) tell(*node, payload);
    // A group goes with its variables: no node may keep one of them until the purge (a node
    // already told of its variable lets the repeat pass).
    for (VXObject* v : going)
        for (VLayerNode* node : std::vector<VLayerNode*>(nodes))
            if (node) tell(*node, RemovalPayload(v));
    if (hooks.removeItem && variables) hooks.removeItem(*this, payload);
}

void VLayerWindow::TellNodesOfRemoval(const RemovalPayload& payload)
{
    AdoptPendingElements();
    for (VLayerNode* node : std::vector<VLayerNode*>(nodes))
        if (node && !node->markedForRemoval) node->NotifyObjectRemoved(payload);
    // The program's own variables hold objects in their pins as its nodes do.
    LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();
    if (hooks.removeItem && variables) hooks.removeItem(*this, payload);
}

std::vector<VLayerNode*> CreateReferenceNodesForDrop(glm::vec2 position, VLayerWindow* window, VDragDropItem* dragged,
                                                     bool getter)
{
    std::vector<VLayerNode*> made;
    if (!dragged || !window) return made;
    std::vector<VXObject*> variables;
    if (dragged->DragKind == 4)
    {
        if (auto* v = dynamic_cast<VXObject*>(dragged)) variables.push_back(v);
    }
    else if (dragged->DragKind == 11)
    {
        const auto& ofGroup = GetLayerWindowVariableHooks().variablesOfGroupItem;
        if (ofGroup) variables = ofGroup(dragged);
    }
    const float u = UiScale > 0.0f ? UiScale : 1.0f;
    for (VXObject* v : variables)
    {
        if (VLayerNode* node = CreateReferenceNode(position, window, v, getter)) made.push_back(node);
        position.y += 96.0f * u;
    }
    return made;
}
