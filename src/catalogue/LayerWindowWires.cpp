// The wires of a node editor window: linking and unlinking, the single-wire ends, the wire
// made when a dragged wire is dropped (directly, through a converter node, or to a pin of the
// same type), the pin filter of the add-node menu and the drawing of the window's wires.
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <imgui.h>

namespace
{
// The data type id of a pin; -1 for a pin without a type record.
int32_t PinType(const VNodeInputOutput* pin)
{
    if (!pin || !pin->dataType) return -1;
    return pin->DataTypeId();
}

// Closes, committed, the undo transaction that an operation opened for itself.
struct OwnTransaction
{
    UndoController* opened = nullptr;
    OwnTransaction()
    {
        UndoController* undo = GetUndoController();
        if (undo && !undo->InTransaction())
        {
            undo->BeginTransaction("");
            opened = undo;
        }
    }
    ~OwnTransaction()
    {
        if (opened) opened->EndTransaction(true);
    }
    OwnTransaction(const OwnTransaction&) = delete;
    OwnTransaction& operator=(const OwnTransaction&) = delete;
};

void SetTargets(VXDummyConnectionFarm& drag, VNodeInputOutput* target)
{
    for (WireDragEntry& entry : drag.entries) entry.target = target;
}

// Whether the node's catalogue entry lets its pins be made for a wire of this type on that
// side: an input taking it, or an output giving it (an entry's Wildcard, 0, names no type).
bool CatalogueTypesPin(const VLayerNode& node, bool input, int32_t type)
{
    const NodeCatalogueEntry* entry = type > 0 ? FindNodeCatalogueEntry(node.TypeId()) : nullptr;
    return entry && std::any_of(entry->Conversions.begin(), entry->Conversions.end(),
                                [&](const NodeTypeConversion& c) { return (input ? c.From : c.To) == type; });
}
} // namespace

VNodeInputOutput* SingleWireEnd(const VConnection& c)
{
    if (PinType(c.pin0) == PinDataType_Lifeline) return c.OutputPin();
    return c.InputPin();
}

void VLayerWindow::AddConnection(VConnection* c)
{
    if (!c) return;
    c->window = this;
    VNodeInputOutput* a = c->pin0;
    VNodeInputOutput* b = c->pin1;
    if (a && b)
    {
        // A lifeline output runs one node and a data input reads one output: the wire already
        // at the new wire's single-wire end goes first (undo-recorded), whatever queued or
        // stored both. Otherwise the canvas would show and save a wire that never runs, and
        // the pin it left would still count as connected.
        RemoveConnectionOfPin(SingleWireEnd(*c));
        if (a->isOutput)
        {
            a->AddConnection(static_cast<VNodeInput*>(b));
            b->Connect(static_cast<VNodeOutput*>(a));
        }
        else
        {
            a->Connect(static_cast<VNodeOutput*>(b));
            b->AddConnection(static_cast<VNodeInput*>(a));
        }
    }
    connections.push_back(c);
}

void VLayerWindow::RemoveConnection(VConnection* c)
{
    auto it = std::find(connections.begin(), connections.end(), c);
    if (it == connections.end()) return;
    if (InTransaction()) GetUndoController()->RecordObjectRemoved(*c);
    c->DetachFromPins();
    connections.erase(it);
    RemoveObject(c);
}

void VLayerWindow::RemoveConnectionOfPin(VNodeInputOutput* pin)
{
    if (!pin) return;
    for (auto it = connections.rbegin(); it != connections.rend(); ++it)
    {
        if ((*it)->pin0 == pin || (*it)->pin1 == pin)
        {
            RemoveConnection(*it);
            return;
        }
    }
}

void VLayerWindow::AddPendingConnection(VConnection* c)
{
    if (!c) return;
    c->window = this;
    pendingConnections.push_back(c);
    // A lifeline output drives one wire and a data input takes one: the wire that held the
    // new wire's single-wire end goes.
    RemoveConnectionOfPin(SingleWireEnd(*c));
    if (InTransaction()) GetUndoController()->RecordObjectCreated(*c);
}

bool VLayerWindow::CreateConnectionFromDrag(VNodeInputOutput* pin, int32_t dataType)
{
    (void)dataType;
    if (!pin || !wireDrag || wireDrag->entries.empty()) return false;
    OwnTransaction transaction;

    // Held here: typing a node whose placeholder the drag started from deletes that pin, which
    // ends the window's drag under this call.
    const std::shared_ptr<VXDummyConnectionFarm> held = wireDrag;
    VXDummyConnectionFarm& drag = *held;
    VNodeInputOutput* s = drag.entries.front().source;
    VNodeInputOutput* t = drag.entries.front().target ? drag.entries.front().target : pin;
    if (!s) return false;
    const int32_t sType = PinType(s);

    // An output that takes no part in wiring by hand (a blank output, which only keeps its row
    // free) is never the end of a dragged wire.
    auto handWirable = [](const VNodeInputOutput* out) { return !(out->flags & PinFlag_NoValue); };

    // Two pins of the same side cannot be joined directly; the dropped-on node may still
    // have a pin of the other side.
    if (s->isOutput != t->isOutput && handWirable(s->isOutput ? s : t))
    {
        VNodeInputOutput* o = s->isOutput ? s : t;
        VNodeInputOutput* i = s->isOutput ? t : s;
        const int32_t oType = PinType(o);
        const int32_t iType = PinType(i);
        // A node whose pins still wait for their type (a Sum or a Convert node added without a
        // wire, a "Texture resize" read from a file or made by "Recreate node" has its
        // placeholder input alone, a new "Get audio" its Float stand-in) takes the wire's type
        // first; its pins are remade, so the wire goes to the new pin of that type. A wire of
        // another type types it too when dropped on the placeholder or when the node's catalogue
        // entry takes that type: a Convert node in front of the placeholder would feed a pin the
        // typing never comes to, and the node would stay untyped, with no output.
        VLayerNode* dropped = t->ownerNode;
        if (dropped && dropped != s->ownerNode && (dropped->nodeFlags & NodeFlag_AdaptivePins) &&
            (oType == iType || IsTypingPlaceholder(*t) || CatalogueTypesPin(*dropped, !t->isOutput, sType)))
        {
            const bool wantInput = !t->isOutput;
            // The pin dropped on is about to go: the drag lets go of it first.
            SetTargets(drag, nullptr);
            VNodeInputOutput* typed = FindPinForDataType(dropped, wantInput, sType, 50);
            if (!typed) return false;
            SetTargets(drag, typed);
            AddPendingConnection(wantInput ? NewConnection(o, typed) : NewConnection(typed, i));
            return true;
        }
        // Dragged from such a placeholder, the wire types the node it started from the same
        // way. The drag's source goes with the retyping, so nothing below may read it.
        VLayerNode* start = s->ownerNode;
        if (start && start != dropped && drag.entries.size() == 1 && IsTypingPlaceholder(*s))
        {
            const bool wantInput = !s->isOutput;
            VNodeInputOutput* far = t;
            SetTargets(drag, nullptr);
            VNodeInputOutput* typed = FindPinForDataType(start, wantInput, PinType(far), 50);
            if (!typed) return false;
            AddPendingConnection(wantInput ? NewConnection(far, typed) : NewConnection(typed, far));
            return true;
        }
        if (oType == iType)
        {
            AddPendingConnection(NewConnection(o, i));
            return true;
        }
        if (QueryPinConversion(oType, iType, 0) != 0 && o->ownerNode && i->ownerNode)
        {
            // A converter is inserted only when one can be made and typed for the pair, with
            // an input and an output to wire; otherwise the drop is handled as for types
            // that do not convert. The converter's retyping decides, not the pairs its
            // catalogue entry lists for the add-node menu: that list leaves out pictures and
            // sound taken from devices, canvases and stage objects, which it carries all the same.
            glm::vec3 mid = (o->ownerNode->Position.Value() + i->ownerNode->Position.Value()) * 0.5f;
            VLayerNode* converter = CreateNodeOfType(WindowNodeType_Convert, this, glm::vec2(mid));
            if (converter && converter->RebuildPins(oType, iType) && !converter->inputs.empty() &&
                !converter->outputs.empty() && converter->inputs.front() && converter->outputs.front())
            {
                converter->Position.SetSilently(mid);
                // No converter starts at an Asset pin: the pin matrix carries an asset only to a
                // Texture or an Audio pin, which the wire does directly, so the converter's input
                // never needs the held asset's kind.
                QueueNode(converter);
                AddPendingConnection(NewConnection(o, converter->inputs.front()));
                AddPendingConnection(NewConnection(converter->outputs.front(), i));
                SetTargets(drag, nullptr);
                drag.carryingPickedUpWires = true;
                return true;
            }
            if (converter) RemoveObject(converter);
        }
    }

    VLayerNode* n = t->ownerNode;
    if (!n) return false;
    if (s->isOutput)
    {
        if (n->InLife && sType == PinDataType_Lifeline)
        {
            if (n->InLife->IsConnected())
            {
                SetTargets(drag, nullptr);
                drag.carryingPickedUpWires = true;
                return true;
            }
            SetTargets(drag, n->InLife);
            AddPendingConnection(NewConnection(s, n->InLife));
            return true;
        }
        auto it = std::find_if(n->inputs.begin(), n->inputs.end(),
                               [&](VNodeInput* in) { return in && PinType(in) == sType; });
        if (it == n->inputs.end()) return false;
        if ((*it)->IsConnected())
        {
            SetTargets(drag, nullptr);
            drag.carryingPickedUpWires = true;
            return true;
        }
        SetTargets(drag, *it);
        AddPendingConnection(NewConnection(s, *it));
        return true;
    }
    if (n->OutLife && sType == PinDataType_Lifeline)
    {
        AddPendingConnection(NewConnection(n->OutLife, s));
        return true;
    }
    auto it = std::find_if(n->outputs.begin(), n->outputs.end(),
                           [&](VNodeOutput* out) { return out && PinType(out) == sType && handWirable(out); });
    if (it == n->outputs.end()) return false;
    AddPendingConnection(NewConnection(*it, s));
    return true;
}

void VLayerWindow::CreateVariableFromDrag(VVariableSubList* group)
{
    const auto& add = GetLayerWindowVariableHooks().addVariableToGroup;
    if (!group || !add || !wireDrag || wireDrag->entries.empty()) return;
    VNodeInputOutput* s = wireDrag->entries.front().source;
    if (!s) return;
    const int32_t t = PinType(s);
    VXObject* variable = add(group, t);
    if (!variable) return;
    // A getter feeds a dragged input; a setter takes a dragged output.
    VLayerNode* reference = CreateReferenceNode(menuAnchor, this, variable, !s->isOutput);
    if (!reference) return;
    VNodeInputOutput* p = FindPinForDataType(reference, s->isOutput, t, 50);
    SetTargets(*wireDrag, p);
    if (!p)
    {
        // No pin to wire: the node goes, the new variable stays in its group.
        RemoveObject(reference);
        return;
    }
    // The node is queued (and recorded) before its wire: a redo makes the step's elements in
    // the order they were recorded, and a wire recorded first found no pin of the node yet and
    // was lost.
    QueueNode(reference);
    if (!CreateConnectionFromDrag(p, t))
    {
        // No wire could be made: the node goes, the new variable stays in its group.
        pendingNodes.erase(std::remove(pendingNodes.begin(), pendingNodes.end(), reference), pendingNodes.end());
        if (InTransaction()) GetUndoController()->RecordObjectRemoved(*reference);
        RemoveObject(reference);
        return;
    }
    AdoptPendingElements();
}

namespace
{
// What narrows the add-node menu for a wire dragged from the pin: the stage-object type of a
// "Viewport object" pin's object, the device type of a "Device" pin's device, an "Asset" pin's
// asset kind and a "VX Object" pin's object kind; `unchanged` when the pin names none.
int PinSubKind(const VNodeInputOutput& pin, int unchanged)
{
    switch (pin.DataTypeId())
    {
    case PinDataType_ViewportObject:
    {
        ViewportActor* actor = nullptr;
        if (const auto* out = dynamic_cast<const VFullElementOutput*>(&pin))
            actor = out->object;
        else if (const auto* in = dynamic_cast<const VFullElementInput*>(&pin))
            actor = in->reference.current;
        const auto& type = GetStagePinLinks().actorType;
        return actor && type ? type(actor) : unchanged;
    }
    case PinDataType_Device:
    {
        VDeviceNode* device = nullptr;
        if (const auto* out = dynamic_cast<const VDeviceOutput*>(&pin))
            device = out->object;
        else if (const auto* in = dynamic_cast<const VDeviceInput*>(&pin))
            device = in->reference.current;
        const auto& type = GetStagePinLinks().deviceType;
        return device && type ? type(device) : unchanged;
    }
    case PinDataType_Asset:
        if (const auto* out = dynamic_cast<const VAssetOutput*>(&pin)) return out->kind;
        if (const auto* in = dynamic_cast<const VAssetInput*>(&pin))
            return in->kind != 0 ? in->kind : AssetKindOfFilter(in->filter);
        return unchanged;
    case PinDataType_VXObject:
        return pin.AcceptedObjectKind() != kAnyObjectKind ? pin.AcceptedObjectKind() : unchanged;
    default:
        return unchanged;
    }
}
} // namespace

void VLayerWindow::GetPinFilter(int& dataType, bool& fromOutput, int& objectKind)
{
    dataType = 0;
    fromOutput = false;
    if (!wireDrag || !wireDrag->menuOpened || wireDrag->done || wireDrag->entries.empty()) return;
    VNodeInputOutput* s = wireDrag->entries.front().source;
    if (!s) return;
    fromOutput = s->isOutput;
    dataType = PinType(s);
    if (dataType == -1) return;
    objectKind = PinSubKind(*s, objectKind);
}

bool VLayerWindow::DrawConnections(ImDrawList* drawList, const glm::vec2& canvasMin, const glm::vec2& canvasMax,
                                   bool clicksAllowed)
{
    const bool imgui = ImGui::GetCurrentContext() != nullptr;
    glm::vec2 mouse{0.0f};
    if (imgui) mouse = {ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
    bool deleteRequested = false;
    // The list may change while it is walked (a click clears the selection); a copy is walked.
    std::vector<VConnection*> wires = connections;
    // The canvas pass has looked at every node's place already; other callers look here.
    if (!wireGeometryChecked)
    {
        bool moved = false;
        for (VLayerNode* node : nodes)
            if (node->TakeWireGeometryChange()) moved = true;
        if (moved) MarkWireGeometryChanged();
    }
    wireGeometryChecked = false;
    const NodeCanvasTransform& canvas = CurrentNodeCanvas();
    const WireCurveKey key{canvas.zoomLevel, UiScale,   canvas.pan, canvas.origin,
                           canvasMin,        canvasMax, WireGeometryGeneration()};
    const bool sameGeometry = key == wireCurveKey;
    wireCurveKey = key;
    wireCurves.resize(wires.size());
    for (size_t i = 0; i < wires.size(); ++i)
    {
        VConnection* c = wires[i];
        CachedWireCurve& cached = wireCurves[i];
        // A wire off the canvas in the last frame still is while no node moved, no wire went
        // and the view stayed (a wire's memory is only reused after one went): it is passed
        // without being looked at.
        if (sameGeometry && cached.wire == c && cached.offCanvas) continue;
        if (c->removed)
        {
            cached.wire = nullptr;
            continue;
        }
        // One curve per wire serves the three questions, and while nothing moved, the one of
        // the last frame.
        if (!sameGeometry || cached.wire != c || cached.pin0 != c->pin0 || cached.pin1 != c->pin1 || !c->pin0 ||
            !c->pin1)
            cached = {c, c->pin0, c->pin1, c->Curve(), false};
        const WireCurve& curve = cached.curve;
        c->visible = c->IntersectsRect(canvasMin, canvasMax, curve);
        // Only a wire with both ends fixed keeps its place from frame to frame.
        cached.offCanvas = !c->visible && c->pin0 && c->pin1;
        if (!c->visible)
        {
            c->hovered = false;
            continue;
        }
        c->hovered = c->HitTest(mouse, curve);
        c->Draw(drawList, curve);
        if (!c->hovered || !imgui || !clicksAllowed) continue;
        ImGui::PushID(c);
        ImGui::SetCursorScreenPos(ImVec2(mouse.x - 4.0f, mouse.y - 4.0f));
        bool clicked = ImGui::InvisibleButton("connection", ImVec2(8.0f, 8.0f));
        ImGui::PopID();
        if (!clicked) continue;
        if (!IsControlDown)
        {
            if (IsAltDown)
            {
                // Only this wire goes: the canvas deletes the selection, which is just it.
                ClearSelection();
                deleteRequested = true;
            }
            else if (!c->selected)
                ClearSelection();
        }
        c->selected = true;
    }
    return deleteRequested;
}
