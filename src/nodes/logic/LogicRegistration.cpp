#include "nodes/logic/LogicRegistration.h"

#include "core/wiring/Registrar.h"
#include "graph/nodes/NodeFactories.h"
#include "nodes/logic/EventNodes.h"
#include "nodes/logic/FlowNodes.h"
#include "nodes/logic/VConverterNode.h"

#include <utility>

namespace
{
constexpr std::pair<int, LayerNodeMaker> kMakers[] = {
    {kOnLayerBeginNodeType, &MakeOnLayerBeginNode},
    {kOnTickNodeType, &MakeOnTickNode},
    {kOnLayerEndNodeType, &MakeOnLayerEndNode},
    {kOnShutdownNodeType, &MakeOnShutdownNode},
    {kForkNodeType, &MakeForkNode},
    {kIfNodeType, &MakeIfNode},
    {kRunOnceNodeType, &MakeRunOnceNode},
    {kRunEveryNodeType, &MakeRunEveryNode},
    {kDelayedTickNodeType, &MakeDelayedTickNode},
    {kCycleNodeType, &MakeCycleNode},
    {kForLoopNodeType, &MakeForLoopNode},
    {kConverterNodeType, &MakeConverterNode},
};
}

void RegisterLogicNodes(Registrar& registrar)
{
    (void)registrar;  // no program steps of their own yet: the nodes run inside node windows
    for (const auto& [typeId, maker] : kMakers) RegisterLayerNodeMaker(typeId, maker);
}

void UnregisterLogicNodes()
{
    for (const auto& [typeId, maker] : kMakers)
        if (FindLayerNodeMaker(typeId) == maker) RegisterLayerNodeMaker(typeId, nullptr);
}
