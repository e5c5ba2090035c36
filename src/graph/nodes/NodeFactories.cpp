#include "graph/nodes/NodeFactories.h"

#include "core/object/MasterObjectList.h"
#include "core/util/LogMessage.h"
#include "graph/nodes/NodeTypeRecord.h"
#include "graph/nodes/VLayerNode.h"

#include <array>
#include <rapidjson/document.h>

namespace
{
std::array<LayerNodeMaker, kLayerNodeTypeCount>& Makers()
{
    static std::array<LayerNodeMaker, kLayerNodeTypeCount> makers{};
    return makers;
}

// Compared as unsigned so that negative ids fall outside too.
bool InTable(int typeId) { return static_cast<unsigned>(typeId) < static_cast<unsigned>(kLayerNodeTypeCount); }

// The maker of a type id, or null with a log line.
LayerNodeMaker MakerFor(int typeId)
{
    if (!InTable(typeId))
    {
        LogMessage("Nodes", LogLevel_Error, "Cannot create node: type id %d is not a node type", typeId);
        return nullptr;
    }
    LayerNodeMaker maker = Makers()[static_cast<size_t>(typeId)];
    if (!maker) LogMessage("Nodes", LogLevel_Error, "Cannot create node: no node class for type id %d", typeId);
    return maker;
}

// A type whose catalogue entry converts pin types rebuilds its pins from its wires and its
// saved pin list.
void MarkDynamicPins(VLayerNode* node)
{
    if (node->catalogueEntry && node->catalogueEntry->HasConversions()) node->nodeFlags |= NodeFlag_DynamicPins;
}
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
    LayerNodeMaker maker = MakerFor(typeId);
    if (!maker) return nullptr;
    uint32_t id = FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr);
    VLayerNode* node = maker(id, position, true);
    if (!node) return nullptr;
    node->window = window;
    MarkDynamicPins(node);
    return node;
}

VLayerNode* CreateNodeWithId(uint32_t requestedId, const JsonValue& json, int typeId, LayerNodeWindow* window,
                             const glm::vec2& position)
{
    LayerNodeMaker maker = MakerFor(typeId);
    if (!maker) return nullptr;
    VLayerNode* node = maker(requestedId, position, false);
    if (!node) return nullptr;
    // The flag is set before the record is read: a node with dynamic pins rebuilds them from it.
    MarkDynamicPins(node);
    node->window = window;
    if (SuppressReadJsonDepth() == 0) node->ReadJson(json);
    return node;
}
