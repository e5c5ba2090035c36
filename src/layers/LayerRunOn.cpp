// The machines a layer runs on in a cluster: Manual by its WorkOn list, Automatic by the
// machines of what its nodes render into; the redistribution pass that collects them, the
// "Run on:" text of the timeline editor and the "Run on" section of the properties panel.
#include "core/util/ClusterLink.h"
#include "core/util/MachineSelection.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "variables/VVariableSubList.h"

#include <algorithm>

namespace
{
bool ClusterEnabled() { return GetClusterLink().IsEnabled(); }

bool ListHas(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Appends the names the list lacks; true when it grew.
bool AppendMissing(std::vector<std::string>& list, const std::vector<std::string>& names)
{
    bool grew = false;
    for (const std::string& name : names)
    {
        if (ListHas(list, name)) continue;
        list.push_back(name);
        grew = true;
    }
    return grew;
}

int32_t FirstInputType(const VLayerNode* node)
{
    return node->inputs.empty() || !node->inputs.front() ? -1 : node->inputs.front()->DataTypeId();
}

// Node types that render into a canvas or a mapping named by their first input.
bool IsRenderTargetNode(const VLayerNode* node)
{
    const int32_t type = node->TypeId();
    const int32_t input = FirstInputType(node);
    return (type == 5 && (input == 17 || input == 89)) || (type == 161 && input == 89);
}

// Node types that play an asset named by their first input.
bool IsMediaAssetNode(const VLayerNode* node)
{
    static const int32_t types[] = {20, 30, 31, 60, 61, 161, 162, 196};
    const int32_t type = node->TypeId();
    return std::find(std::begin(types), std::end(types), type) != std::end(types) && FirstInputType(node) == 19;
}

} // namespace

void VLayer::CollectRunOnMachines()
{
    LayerHooks& hooks = GetLayerHooks();
    for (VLayerNode* node : nodes)
    {
        if (!node || !IsRenderTargetNode(node) || !hooks.renderTargetMachines) continue;
        std::vector<std::string> names;
        if (hooks.renderTargetMachines(node, names)) AppendMissing(automaticMachines, names);
    }
    for (VLayerNode* node : nodes)
    {
        if (!node || !IsMediaAssetNode(node) || !hooks.handMachinesToAsset) continue;
        hooks.handMachinesToAsset(node, ResolveRunOnMachines(automaticMachines, WorkOn.Items(), AutoWorkMode.current));
    }
}

void VLayer::TakeObjectMachines(const std::vector<std::string>& machines)
{
    AppendMissing(objectMachines, machines);
    if (AppendMissing(automaticMachines, machines)) CollectRunOnMachines();
}

void RedistributeLayerMachines(const std::vector<VLayer*>& layers, const std::vector<LayerMachineLink>& links)
{
    // The assets' lists are rebuilt by this pass as the layers' are: a machine a layer no longer
    // runs on would otherwise keep its assets for good.
    if (const auto& restart = GetLayerHooks().restartAssetMachines) restart();
    // What the stage handed in (the objects showing a layer's variables) stays: only the next
    // routing refresh replaces it.
    for (VLayer* layer : layers)
        if (layer) layer->automaticMachines = layer->objectMachines;
    for (VLayer* layer : layers)
        if (layer) layer->CollectRunOnMachines();
    // A layer feeding another runs wherever that one runs, also along a chain of layers: the
    // links are applied again until no list grows, which takes at most one round per link.
    for (size_t round = 0; round <= links.size(); ++round)
    {
        bool grew = false;
        for (const LayerMachineLink& link : links)
        {
            if (!link.source || !link.destination || link.source == link.destination) continue;
            if (!AppendMissing(link.source->automaticMachines, link.destination->automaticMachines)) continue;
            link.source->CollectRunOnMachines();
            grew = true;
        }
        if (!grew) break;
    }
}

bool VLayer::ComputeRunsHere() const
{
    if (!ClusterEnabled()) return true;
    const MachineEntry* local = GetLocalMachine();
    const std::string address = local ? local->DataAddr() : std::string();
    // Manual only for the Manual value, as the panel, the "Run on:" text and the redistribution
    // pass read it: a stored mode past the two would otherwise run the layer by its WorkOn list
    // while everything else shows and hands on the automatic one.
    const int32_t mode = AutoWorkMode.current == AutoWorkMode_Manual ? AutoWorkMode_Manual : AutoWorkMode_Automatic;
    return MatchesWorkOn(address, automaticMachines, WorkOn.Items(), mode, kWorkOnEmptySelectsAllLayer);
}

void VLayer::RebuildRunOnText()
{
    runOnText.clear();
    if (!ClusterEnabled()) return;
    runOnText = "Run on:";
    const std::vector<std::string>& shown =
        AutoWorkMode.current == AutoWorkMode_Manual ? WorkOn.Items() : automaticMachines;
    if (shown.empty())
    {
        runOnText += "\n\tEverywhere";
        return;
    }
    for (const std::string& name : shown)
    {
        const MachineEntry* found = FindMachineByDataAddress(name);
        runOnText += "\n\t";
        if (found)
            runOnText += found->Name() + " (" + MachineRoleLetter(found->NodeRole()) + ")";
        else
            runOnText += name;
    }
}

bool VLayer::GetRunOnText(std::string& out) const
{
    if (runOnText.empty()) return false;
    out = runOnText;
    return true;
}

void VLayer::DrawRunOnSection()
{
    if (!ClusterEnabled()) return;
    DrawRunOnSelector(WorkOn, automaticMachines, AutoWorkMode, LocalClusterKey(), kRunOnLayerFlags);
}

void VLayer::OnObjectRemoved(const RemovalPayload& payload)
{
    if (const auto* entry = std::any_cast<MachineEntry*>(&payload))
    {
        // An entry of another cluster can share a machine's address: the choice stays while
        // an entry still listed answers at it.
        if (*entry && !IsDataAddressStillListed(**entry))
        {
            // One undoable change: the first equal address goes.
            const std::vector<std::string>& items = WorkOn.Items();
            const auto at = std::find(items.begin(), items.end(), (*entry)->DataAddr());
            if (at != items.end())
            {
                WorkOn.BeginChange();
                WorkOn.current.erase(WorkOn.current.begin() + (at - items.begin()));
                WorkOn.EndChange();
            }
        }
        return;
    }
    // A variable or group of any list: its reference nodes in this program go with it, and
    // this layer's own list lets go of it.
    if (std::any_cast<VVariable*>(&payload) || std::any_cast<VVariableSubList*>(&payload))
    {
        RemoveReferenceNodesTo(payload);
        return;
    }
    if (const auto* object = std::any_cast<VXObject*>(&payload))
    {
        if (!*object) return;
        // Reference nodes let go of a variable announced this way, those waiting for the purge
        // too. A video output is announced this way as well, and a node's VX Object input or
        // its own setting ("Set video output state") may hold it: every node hears of it, as
        // the programs of projectors and output areas do.
        ForgetObjectInReferenceNodes(*object);
        TellNodesOfRemoval(payload);
        return;
    }
    // A timeline, group, layer, section or marker: every node of the program that holds it
    // (in a pin or a setting of its own) lets go of it before it is destroyed, also the nodes
    // still waiting for the next upkeep (a paste, the add-node menu), which join the lists first.
    if (ObjectAnnouncedByRemoval(payload)) TellNodesOfRemoval(payload);
}
