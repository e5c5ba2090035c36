#include "graph/nodes/NodeFactories.h"

#include "core/object/MasterObjectList.h"
#include "core/util/LogMessage.h"
#include "graph/nodes/VLayerNode.h"

#include <array>

namespace
{
std::array<LayerNodeMaker, kLayerNodeTypeCount>& Makers()
{
    static std::array<LayerNodeMaker, kLayerNodeTypeCount> makers{};
    return makers;
}

// Compared as unsigned so that negative ids fall outside too.
bool InTable(int typeId) { return static_cast<unsigned>(typeId) < static_cast<unsigned>(kLayerNodeTypeCount); }
}

bool RegisterLayerNodeMaker(int typeId, LayerNodeMaker maker)
{
    if (!InTable(typeId)) return false;
    Makers()[static_cast<size_t>(typeId)] = maker;
    return true;
}

LayerNodeMaker FindLayerNodeMaker(int typeId)
{
    return InTable(typeId) ? Makers()[static_cast<size_t>(typeId)] : nullptr;
}

void ClearLayerNodeMakers() { Makers().fill(nullptr); }

VLayerNode* CreateNodeOfType(int typeId, LayerNodeWindow* window, const glm::vec2& position)
{
    if (!InTable(typeId))
    {
        LogMessage("Nodes", LogLevel_Error, "Cannot create node: type id %d is not a node type", typeId);
        return nullptr;
    }
    LayerNodeMaker maker = Makers()[static_cast<size_t>(typeId)];
    if (!maker)
    {
        LogMessage("Nodes", LogLevel_Error, "Cannot create node: no node class for type id %d", typeId);
        return nullptr;
    }
    uint32_t id = FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr);
    VLayerNode* node = maker(id, position, true);
    if (node) node->window = window;
    return node;
}
