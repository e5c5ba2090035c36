// Pin lookup of the node editor window (a pin's row index, the pin a dragged wire attaches to)
// and the straightening of wires between selected nodes.
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"

#include "core/object/UndoController.h"
#include "graph/nodes/NodeDrawing.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/PinRows.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <set>

namespace
{
constexpr int32_t kVxObjectType = 23;

template <class Pin>
VNodeInputOutput* FirstOfType(const std::vector<Pin*>& pins, int32_t type, int32_t kind)
{
    for (Pin* pin : pins)
    {
        if (!pin || pin->DataTypeId() != type) continue;
        if (type == kVxObjectType)
        {
            int32_t accepted = pin->AcceptedObjectKind();
            if (accepted != kAnyObjectKind && accepted != kind) continue;
        }
        return pin;
    }
    return nullptr;
}
} // namespace

int32_t GetPinIndex(const VNodeInputOutput* pin)
{
    if (!pin || !pin->ownerNode) return -1;
    const VLayerNode* node = pin->ownerNode;
    for (size_t i = 0; i < node->inputs.size(); ++i)
        if (node->inputs[i] == pin) return static_cast<int32_t>(i);
    for (size_t i = 0; i < node->outputs.size(); ++i)
        if (node->outputs[i] == pin) return static_cast<int32_t>(i);
    return -1;
}

VNodeInputOutput* FindPinForDataType(VLayerNode* node, bool wantInput, int32_t type, int32_t kind)
{
    if (!node) return nullptr;
    if (type == PinDataType_Lifeline)
    {
        if (wantInput && node->InLife) return node->InLife;
        if (!wantInput && node->OutLife) return node->OutLife;
    }
    if (node->nodeFlags & NodeFlag_AdaptivePins)
    {
        // The node's pin types are not chosen yet: the first conversion of its type that
        // takes (or gives) this type decides them.
        if (const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(node->TypeId()))
        {
            for (const NodeTypeConversion& c : entry->Conversions)
            {
                if ((wantInput ? c.From : c.To) != type) continue;
                node->RebuildPins(c.From, c.To);
                break;
            }
        }
    }
    return wantInput ? FirstOfType(node->inputs, type, kind) : FirstOfType(node->outputs, type, kind);
}

void VLayerWindow::StraightenWires()
{
    struct SortedWire
    {
        VNodeInputOutput* pin0;
        VNodeInputOutput* pin1;
        int32_t key;
    };
    std::vector<SortedWire> wires;
    for (VConnection* c : connections)
    {
        if (!c->pin0 || !c->pin1) continue;
        VNodeInputOutput* output = c->OutputPin();
        wires.push_back({c->pin0, c->pin1, GetPinIndex(output ? output : c->pin0)});
    }
    // Lifeline wires (index -1) come first.
    std::sort(wires.begin(), wires.end(), [](const SortedWire& a, const SortedWire& b) { return a.key < b.key; });

    std::vector<VLayerNode*> visitedOrder;
    std::set<const VLayerNode*> visited;
    // A pin row at UI scale 1 in canvas units; node positions are held in UI-scaled units, so a
    // row is this times the UI scale.
    const float rowHeight = kPinRowHeight * UiScale;

    // Depth first, on a stack of its own so that long chains need no call-stack depth: each
    // frame is a visited node and the next wire to look at.
    auto visit = [&](VLayerNode* root) {
        struct Frame
        {
            VLayerNode* node;
            size_t next;
        };
        std::vector<Frame> stack{{root, 0}};
        visited.insert(root);
        visitedOrder.push_back(root);
        while (!stack.empty())
        {
            Frame& f = stack.back();
            if (f.next >= wires.size())
            {
                stack.pop_back();
                continue;
            }
            const SortedWire& w = wires[f.next++];
            VNodeInputOutput* onN = nullptr;
            VNodeInputOutput* other = nullptr;
            if (w.pin1->ownerNode == f.node)
            {
                onN = w.pin1;
                other = w.pin0;
            }
            else if (w.pin0->ownerNode == f.node)
            {
                onN = w.pin0;
                other = w.pin1;
            }
            if (!onN) continue;
            VLayerNode* next = other->ownerNode;
            if (!next || !IsElementSelected(*next) || visited.count(next)) continue;
            glm::vec3 position = next->Position.Value();
            // Rows as drawn: past a collapsed group a pin's row is below its place in the list.
            position.y =
                f.node->Position.Value().y + rowHeight * static_cast<float>(PinCanvasRow(*onN) - PinCanvasRow(*other));
            // Written directly; the move is recorded once, below, against the committed value.
            next->Position.Store(position);
            visited.insert(next);
            visitedOrder.push_back(next);
            stack.push_back({next, 0});
        }
    };

    // Chains of event-driven nodes set the heights of what they reach before plain data
    // nodes are used as roots.
    for (VLayerNode* node : nodes)
        if (IsElementSelected(*node) && !visited.count(node) && node->InLife) visit(node);
    for (VLayerNode* node : nodes)
        if (IsElementSelected(*node) && !visited.count(node)) visit(node);

    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    for (VLayerNode* node : visitedOrder)
    {
        node->Position.Commit(PropFlag_Edit);
        node->DragAnchorPosition = glm::vec2(node->Position.Value());
        node->DragAnchorSize = glm::vec2(node->Size.Value());
    }
    if (opened) undo->EndTransaction(true);
}
