/*
 * Makes the logic nodes creatable by type id and fills the hooks through which other code asks
 * about reference nodes. Constexpr tables pair each id with its maker, and ForEachMaker walks them
 * for both registering and unregistering, so the two cannot drift apart. Unregistering empties the
 * query hooks, but takes back a maker only where the one from these tables is still registered.
 */
#include "nodes/logic/LogicRegistration.h"

#include "core/wiring/Registrar.h"
#include "graph/catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "nodes/logic/ArithmeticNodes.h"
#include "nodes/logic/EventNodes.h"
#include "nodes/logic/FlowNodes.h"
#include "nodes/logic/SessionEventNodes.h"
#include "nodes/logic/VConverterNode.h"
#include "graph/variables/VVariable.h"
#include "nodes/logic/VReferenceNode.h"
#include "graph/variables/VVariable.h"
#include "nodes/logic/ProjectorTextureNodes.h"
#include "nodes/logic/TriggerVolumeNode.h"
#include "nodes/logic/data/LayerFadeNodes.h"
#include "nodes/logic/data/TimelineControlNodes.h"

#include <array>
#include <iterator>
#include <utility>

namespace
{
// Each row is the only link between an id and its maker here, and both columns have the same types
// in every row, so a mismatched pair would still compile.
constexpr std::pair<int, LayerNodeMaker> kMakers[] = {
    {kOnLayerBeginNodeType, &MakeOnLayerBeginNode},
    {kOnTickNodeType, &MakeOnTickNode},
    {kOnLayerEndNodeType, &MakeOnLayerEndNode},
    {kOnShutdownNodeType, &MakeOnShutdownNode},
    {kReferenceNodeTypeId, &MakeReferenceNode},
    {kForkNodeType, &MakeForkNode},
    {kIfNodeType, &MakeIfNode},
    {kSwitchCaseNodeType, &MakeSwitchCaseNode},
    {kRunOnceNodeType, &MakeRunOnceNode},
    {kRunEveryNodeType, &MakeRunEveryNode},
    {kDelayedTickNodeType, &MakeDelayedTickNode},
    {kCycleNodeType, &MakeCycleNode},
    {kForLoopNodeType, &MakeForLoopNode},
    {kIncrementNodeType, &MakeIncrementNode},
    {kOnProjectLoadedNodeType, &MakeOnProjectLoadedNode},
    {kOnSyncSessionJoinNodeType, &MakeOnSyncSessionJoinNode},
    {kOnSyncSessionLeaveNodeType, &MakeOnSyncSessionLeaveNode},
    {kOnSyncSessionToPrimaryNodeType, &MakeOnSyncSessionToPrimaryNode},
    {kOnSyncSessionToSecondaryNodeType, &MakeOnSyncSessionToSecondaryNode},
    {kConverterNodeType, &MakeConverterNode},
    {kInputTextureNodeType, &MakeInputTextureNode},
    {kOutputTextureNodeType, &MakeOutputTextureNode},
    {kTriggerVolumeNodeType, &MakeTriggerVolumeNode},
};

// Nodes that steer timelines, and the layer state and fade nodes.
constexpr std::pair<int, LayerNodeMaker> kTimelineNodeMakers[] = {
    {kTimelinePlayNodeType, &MakeTimelinePlayNode},
    {kGoToMarkerNodeType, &MakeGoToMarkerNode},
    {kGoToSectionNodeType, &MakeGoToSectionNode},
    {kFadeInNodeType, &MakeFadeInNode},
    {kFadeOutNodeType, &MakeFadeOutNode},
    {kSetLayerStateNodeType, &MakeSetLayerStateNode},
    {kRunOnMarkerNodeType, &MakeRunOnMarkerNode},
    {kTimelineTimeNodeType, &MakeTimelineTimeNode},
    {kSetTimelineStateNodeType, &MakeSetTimelineStateNode},
    {kGetTimelineStateNodeType, &MakeGetTimelineStateNode},
    {kSetTimelineTimeNodeType, &MakeSetTimelineTimeNode},
    {kGoToLandmarkNodeType, &MakeGoToLandmarkNode},
    {kGetSectionNodeType, &MakeGetSectionNode},
    {kGetMarkerNodeType, &MakeGetMarkerNode},
};

// One maker per arithmetic type id, each handing its id to the shared maker.
template <int TypeId>
VLayerNode* MakeArithmeticOfType(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    // A LayerNodeMaker receives no type id, so the id is fixed as a template argument and each
    // arithmetic type gets a function of its own.
    return MakeArithmeticNode(TypeId, requestedId, position, startingPins);
}

// Expands to one pair per index at compile time: a list of three ids gives I = 0, 1, 2 and three
// pairs. The ids must be constant expressions because they serve as template arguments.
template <size_t... I>
constexpr std::array<std::pair<int, LayerNodeMaker>, sizeof...(I)> ArithmeticMakers(std::index_sequence<I...>)
{
    return {{{kArithmeticNodeTypes[I], &MakeArithmeticOfType<kArithmeticNodeTypes[I]>}...}};
}
// The length follows kArithmeticNodeTypes, so an id added to that list is registered without an
// edit here.
constexpr auto kArithmeticMakers = ArithmeticMakers(std::make_index_sequence<std::size(kArithmeticNodeTypes)>());

// A further table has to be walked here too; that one line then covers both registering and
// unregistering it.
template <class Visit>
void ForEachMaker(Visit visit)
{
    for (const auto& [typeId, maker] : kMakers) visit(typeId, maker);
    for (const auto& [typeId, maker] : kArithmeticMakers) visit(typeId, maker);
    for (const auto& [typeId, maker] : kTimelineNodeMakers) visit(typeId, maker);
}
} // namespace

void RegisterLogicNodes(Registrar& registrar)
{
    // The last stage of a project load: the loaded programs' On project loaded nodes fire in
    // their next evaluation.
    registrar.LoadStage(25, [](const rapidjson::Value&) { NotifyProjectLoadedNodes(); });
    ForEachMaker([](int typeId, LayerNodeMaker maker) { RegisterLayerNodeMaker(typeId, maker); });
    // Variables dropped on a node window become reference nodes; Event getters run every frame.
    RegisterReferenceNodeMaker(&MakeReferenceNodeForVariable);
    // The accessor hands out the stored hook itself, so assigning to the call's result binds it.
    // UnregisterLogicNodes must reset each hook bound this way.
    GetSelfRunningReferenceQuery() = &IsSelfRunningReferenceNode;
    // Null is the answer both for a node that is not a reference node and for a reference whose
    // Variable() is null.
    GetReferencedVariableQuery() = [](VLayerNode* node) -> VXObject* {
        auto* reference = dynamic_cast<VReferenceNode*>(node);
        return reference ? static_cast<VXObject*>(reference->Variable()) : nullptr;
    };
    // Repoint is reached only when the node is a reference node and the item a variable. A null
    // item fails its cast and gives false, so callers see the same answer as for a refused
    // repoint.
    GetReferenceRepointQuery() = [](VLayerNode& node, VXObject* item) {
        auto* reference = dynamic_cast<VReferenceNode*>(&node);
        auto* variable = dynamic_cast<VVariable*>(item);
        return reference && variable && reference->Repoint(variable);
    };
}

void UnregisterLogicNodes()
{
    SetSyncRoleProvider(nullptr);
    // A reference maker that has replaced this one in the meantime is left in place.
    if (FindReferenceNodeMaker() == &MakeReferenceNodeForVariable) RegisterReferenceNodeMaker(nullptr);
    GetSelfRunningReferenceQuery() = nullptr;
    GetReferencedVariableQuery() = nullptr;
    GetReferenceRepointQuery() = nullptr;
    ForEachMaker([](int typeId, LayerNodeMaker maker) {
        // The lookup guards each id in the same way: null is registered only over the maker from
        // the tables, so an id since taken over by another maker keeps working.
        if (FindLayerNodeMaker(typeId) == maker) RegisterLayerNodeMaker(typeId, nullptr);
    });
}
