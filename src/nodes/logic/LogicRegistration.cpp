#include "nodes/logic/LogicRegistration.h"

#include "core/wiring/Registrar.h"
#include "graph/nodes/NodeFactories.h"
#include "nodes/logic/EventNodes.h"
#include "nodes/logic/ProjectorTextureNodes.h"

#include <utility>

namespace
{
constexpr std::pair<int, LayerNodeMaker> kMakers[] = {
    {kOnLayerBeginNodeType, &MakeOnLayerBeginNode},
    {kOnTickNodeType, &MakeOnTickNode},
    {kOnLayerEndNodeType, &MakeOnLayerEndNode},
    {kOnShutdownNodeType, &MakeOnShutdownNode},
    {kInputTextureNodeType, &MakeInputTextureNode},
    {kOutputTextureNodeType, &MakeOutputTextureNode},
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
