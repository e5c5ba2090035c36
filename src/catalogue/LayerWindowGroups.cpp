// Operations that rebuild parts of a node program around one node: the node's variable group
// (made by the variables, which know the groups), its release, and the re-creation of nodes
// with their wires restored by pin name.
#include "catalogue/LayerWindowVariables.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"

#include <algorithm>

namespace
{
constexpr const char* kLifelineName = "LifelineX";

bool IsLifePin(const VNodeInputOutput* pin)
{
    return pin && pin->ownerNode && (pin == pin->ownerNode->InLife || pin == pin->ownerNode->OutLife);
}

std::string PinName(const VNodeInputOutput* pin) { return IsLifePin(pin) ? kLifelineName : pin->name; }

// The place of a pin among the pins of its side that share its name, 0 for the first: two
// inputs of a node may share a name ("Float to Vec2"), and only their order tells them apart.
int NameOrdinal(const VNodeInputOutput* pin)
{
    if (!pin || !pin->ownerNode || IsLifePin(pin)) return 0;
    auto place = [pin](const auto& pins) {
        int ordinal = 0;
        for (const VNodeInputOutput* other : pins)
        {
            if (other == pin) return ordinal;
            if (other && other->name == pin->name) ++ordinal;
        }
        return 0;
    };
    return pin->isOutput ? place(pin->ownerNode->outputs) : place(pin->ownerNode->inputs);
}

// One wire end of a recreated node. The far end is kept as a pin only when its node stays;
// a far end on another recreated node is kept by that node's place in the set and its pin's
// name, since the pin itself is deleted before the new nodes exist.
struct CapturedWireEnd
{
    std::string ownName;
    int ownOrdinal = 0;
    VNodeInputOutput* farPin = nullptr;
    int farIndex = -1;
    std::string farName;
    int farOrdinal = 0;
};

struct RecreatedNodeRecord
{
    int32_t typeId = -1;
    int32_t wildcardType = -1;
    glm::vec3 position{0.0f};
    bool bypass = false;
    bool preview = false;
    uint32_t boundGroup = 0;  // the id of the variable group bound to the node, 0 for none
    // A node typed from a placeholder (its adaptive pins built for a data type) and the types
    // of its pins in order, by which the new node is typed the same way.
    bool typed = false;
    std::vector<int32_t> inputTypes, outputTypes;
    std::vector<CapturedWireEnd> inputSide;
    std::vector<CapturedWireEnd> outputSide;
};

// The pin of a node by its saved name and its place among the pins of that name on the given
// side; null when the node has none.
VNodeInputOutput* PinByName(VLayerNode* node, const std::string& name, bool output, int ordinal)
{
    if (!node) return nullptr;
    if (name == kLifelineName) return output ? static_cast<VNodeInputOutput*>(node->OutLife) : node->InLife;
    auto find = [&](const auto& pins) -> VNodeInputOutput* {
        int seen = 0;
        for (auto* pin : pins)
            if (pin && pin->name == name && seen++ == ordinal) return pin;
        return nullptr;
    };
    return output ? find(node->outputs) : find(node->inputs);
}

std::vector<int32_t> PinTypes(const std::vector<VNodeInput*>& pins)
{
    std::vector<int32_t> types;
    for (const VNodeInput* pin : pins) types.push_back(pin ? pin->DataTypeId() : -1);
    return types;
}

std::vector<int32_t> PinTypes(const std::vector<VNodeOutput*>& pins)
{
    std::vector<int32_t> types;
    for (const VNodeOutput* pin : pins) types.push_back(pin ? pin->DataTypeId() : -1);
    return types;
}

// The same types on the pins both lists have, and pins on both sides or on neither (a node that
// grew pins, inputs or cases, has more of them than a fresh one).
bool SamePrefix(const std::vector<int32_t>& made, const std::vector<int32_t>& old)
{
    if (made.empty() != old.empty()) return false;
    const size_t n = std::min(made.size(), old.size());
    return std::equal(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(n), old.begin());
}

// Whether a freshly typed node has the pin layout the recreated one had.
bool SameTyping(const VLayerNode& node, const RecreatedNodeRecord& r)
{
    return SamePrefix(PinTypes(node.inputs), r.inputTypes) && SamePrefix(PinTypes(node.outputs), r.outputTypes);
}

// The typings a node of the type can be given: its catalogue entry's conversions, then each
// type its old pins had, on both sides (the nodes that take any type).
std::vector<std::pair<int32_t, int32_t>> TypingCandidates(const RecreatedNodeRecord& r)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    auto add = [&](int32_t from, int32_t to) {
        if (std::find(pairs.begin(), pairs.end(), std::make_pair(from, to)) == pairs.end()) pairs.emplace_back(from, to);
    };
    if (const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(r.typeId))
        for (const NodeTypeConversion& c : entry->Conversions) add(c.From, c.To);
    for (int32_t t : r.inputTypes)
        if (t > 0) add(t, t);
    for (int32_t t : r.outputTypes)
        if (t > 0) add(t, t);
    return pairs;
}

// The new node of a recreated one, typed as the old one was.
VLayerNode* RecreateNodeLike(VLayerWindow& window, const RecreatedNodeRecord& r)
{
    VLayerNode* node = CreateNodeOfType(r.typeId, &window, glm::vec2(r.position));
    if (!node || !(node->nodeFlags & NodeFlag_AdaptivePins)) return node;
    if (r.wildcardType != -1)
    {
        node->RebuildPins(106, r.wildcardType);
        return node;
    }
    if (!r.typed) return node;
    // A node typed on creation keeps no record of the pair it was typed for: the pair whose
    // pins are the ones it had is found again, each try on a node of its own.
    for (const auto& [from, to] : TypingCandidates(r))
    {
        if (!node) node = CreateNodeOfType(r.typeId, &window, glm::vec2(r.position));
        if (!node) break;
        if (node->RebuildPins(from, to) && SameTyping(*node, r)) return node;
        RemoveObject(node);
        node = nullptr;
    }
    if (!node) node = CreateNodeOfType(r.typeId, &window, glm::vec2(r.position));
    if (node)
        LogMessage("Recreate", LogLevel_Warning, "Couldn't give the new \"%s\" node the pin types of the old one",
                   node->GetTypeName().c_str());
    return node;
}
} // namespace

bool VLayerWindow::CreateNodeVariableGroup(VLayerNode* node, bool dynamic)
{
    const auto& create = GetLayerWindowVariableHooks().createNodeVariableGroup;
    return node && create && create(*this, node, dynamic);
}

bool VLayerWindow::ReleaseNodeVariableGroup(VLayerNode* node)
{
    const auto& announce = GetLayerWindowVariableHooks().announceNodeGroupRemoved;
    if (!node || !announce || !announce(*this, node)) return false;
    // The holders have marked, and recorded for undo, the reference nodes that used the
    // variables and their wires; the next purge deletes them.
    int count = 0;
    for (VConnection* c : connections)
    {
        const bool touches = (c->pin0 && c->pin0->ownerNode && c->pin0->ownerNode->markedForRemoval) ||
                             (c->pin1 && c->pin1->ownerNode && c->pin1->ownerNode->markedForRemoval);
        if (!touches) continue;
        if (!c->removed)
        {
            if (InTransaction()) GetUndoController()->RecordObjectRemoved(*c);
            c->removed = true;
        }
        ++count;
    }
    for (VLayerNode* n : nodes)
        if (n->markedForRemoval) ++count;
    LogMessage("LayerLayouts", LogLevel_Info, "Removing %d nodes and connections", count);
    if (!removalPending) removalPending = count > 0;
    return true;
}

void VLayerWindow::RecreateNodes(std::vector<VLayerNode*> recreated)
{
    recreated.erase(std::remove_if(recreated.begin(), recreated.end(),
                                   [this](VLayerNode* n) {
                                       return !n || std::find(nodes.begin(), nodes.end(), n) == nodes.end();
                                   }),
                    recreated.end());
    auto indexOf = [&](const VNodeInputOutput* pin) -> int {
        if (!pin || !pin->ownerNode) return -1;
        auto it = std::find(recreated.begin(), recreated.end(), pin->ownerNode);
        return it == recreated.end() ? -1 : static_cast<int>(it - recreated.begin());
    };
    auto capture = [&](std::vector<CapturedWireEnd>& into, VNodeInputOutput* own, VNodeInputOutput* far) {
        // A node already waiting to go (its variable or object went this frame) is deleted with
        // the recreated ones: its wires go with it, and its pins must not be kept.
        if (far && far->ownerNode && far->ownerNode->markedForRemoval && indexOf(far) < 0) return;
        CapturedWireEnd end;
        end.ownName = PinName(own);
        end.ownOrdinal = NameOrdinal(own);
        end.farIndex = indexOf(far);
        if (end.farIndex < 0) end.farPin = far;
        else
        {
            end.farName = PinName(far);
            end.farOrdinal = NameOrdinal(far);
        }
        into.push_back(end);
    };

    std::vector<RecreatedNodeRecord> records;
    const LayerWindowVariableHooks& hooks = GetLayerWindowVariableHooks();
    for (VLayerNode* node : recreated)
    {
        RecreatedNodeRecord r;
        // The variable group bound to the node belongs to the new node: it is let go of before
        // the delete, which would otherwise take it, its getters and their wires along.
        if (hooks.groupsOfNodes && hooks.bindGroupToNode)
        {
            const std::vector<uint32_t> groups = hooks.groupsOfNodes(*this, {node->VXId()});
            if (!groups.empty())
            {
                r.boundGroup = groups.front();
                hooks.bindGroupToNode(r.boundGroup, 0);
            }
        }
        r.typeId = node->TypeId();
        r.wildcardType = -1;
        // A node typed on creation names its typing even once its pins are built, so that the
        // new node gets the current layout of that typing rather than the placeholder.
        r.wildcardType = node->AdaptivePinsQuery();
        r.typed = !(node->nodeFlags & NodeFlag_AdaptivePins);
        r.inputTypes = PinTypes(node->inputs);
        r.outputTypes = PinTypes(node->outputs);
        r.position = node->Position.current;
        r.bypass = node->Passthrough.Value();
        r.preview = node->preview;
        if (node->InLife)
            for (VNodeOutput* far : node->InLife->connections) capture(r.inputSide, node->InLife, far);
        for (VNodeInput* in : node->inputs)
            if (in)
                for (VNodeOutput* far : in->connections) capture(r.inputSide, in, far);
        if (node->OutLife)
            for (VNodeInput* far : node->OutLife->connections) capture(r.outputSide, node->OutLife, far);
        for (VNodeOutput* out : node->outputs)
            if (out)
                for (VNodeInput* far : out->connections) capture(r.outputSide, out, far);
        node->markedForRemoval = true;
        records.push_back(std::move(r));
    }

    for (VLayerNode* node : nodes)
    {
        SetElementSelected(*node, false);
    }
    for (VConnection* c : connections) c->selected = false;
    for (VMovableElement* comment : comments) SetElementSelected(*comment, false);
    DeleteSelection();

    std::vector<VLayerNode*> made(records.size(), nullptr);
    for (size_t i = 0; i < records.size(); ++i)
    {
        const RecreatedNodeRecord& r = records[i];
        VLayerNode* node = RecreateNodeLike(*this, r);
        if (!node) continue;
        node->Passthrough.SetSilently(r.bypass);
        node->preview = r.preview;
        QueueNode(node);
        made[i] = node;
        if (r.boundGroup != 0 && hooks.bindGroupToNode) hooks.bindGroupToNode(r.boundGroup, node->VXId());
    }

    auto report = [](const std::string& name) {
        LogMessage("Recreate", LogLevel_Warning, "Couldn't create connection for \"%s\"", name.c_str());
    };
    for (size_t i = 0; i < records.size(); ++i)
    {
        VLayerNode* node = made[i];
        if (!node) continue;
        for (const CapturedWireEnd& end : records[i].inputSide)
        {
            // A wire from another recreated node is restored from that node's output side.
            if (end.farIndex >= 0) continue;
            VNodeInputOutput* target = PinByName(node, end.ownName, false, end.ownOrdinal);
            if (!target || !end.farPin) report(end.ownName);
            else AddPendingConnection(NewConnection(end.farPin, target));
        }
        for (const CapturedWireEnd& end : records[i].outputSide)
        {
            VNodeInputOutput* target = PinByName(node, end.ownName, true, end.ownOrdinal);
            VNodeInputOutput* far = end.farPin;
            if (end.farIndex >= 0)
            {
                VLayerNode* farNode = made[static_cast<size_t>(end.farIndex)];
                far = PinByName(farNode, end.farName, false, end.farOrdinal);
                if (!far && target)
                {
                    report(end.farName);
                    continue;
                }
            }
            if (!target || !far) report(end.ownName);
            else AddPendingConnection(NewConnection(target, far));
        }
    }
}
