#include "graph/nodes/NodeFactories.h"

#include "core/object/MasterObjectList.h"
#include "core/util/LogMessage.h"
#include "graph/nodes/NodeTypeRecord.h"
#include "graph/nodes/VLayerNode.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <rapidjson/document.h>

namespace
{
std::array<LayerNodeMaker, kLayerNodeTypeCount>& Makers()
{
    static std::array<LayerNodeMaker, kLayerNodeTypeCount> makers{};
    return makers;
}

std::array<EditorNodeJsonMaker, kLayerNodeTypeCount>& EditorMakers()
{
    static std::array<EditorNodeJsonMaker, kLayerNodeTypeCount> makers{};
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

// The flow, comparison, arithmetic, typed-by-wire and variable-length node types.
constexpr int kWithoutStartingPins[] = {3,   5,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  22,
                                        23,  25,  29,  30,  31,  32,  33,  34,  36,  51,  52,  59,  61,  70,
                                        77,  79,  81,  83,  92,  93,  107, 108, 110, 117, 118, 120, 121, 138,
                                        151, 153, 158, 161, 162, 175, 178, 180, 195, 196, 203, 204, 207, 208};

// A type whose catalogue entry converts pin types rebuilds its pins from its wires and its
// saved pin list. Any other node keeps the pins its maker gave it (they are marked built in
// before a record is read, so pins a record adds later are not).
void MarkDynamicPins(VLayerNode* node)
{
    if (node->catalogueEntry && node->catalogueEntry->HasConversions()) node->nodeFlags |= NodeFlag_DynamicPins;
    if (!(node->nodeFlags & NodeFlag_DynamicPins)) node->MarkBuiltInPins();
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

void UnregisterLayerNodeMaker(int typeId, LayerNodeMaker maker)
{
    if (FindLayerNodeMaker(typeId) == maker) RegisterLayerNodeMaker(typeId, nullptr);
}

void ClearLayerNodeMakers()
{
    Makers().fill(nullptr);
    EditorMakers().fill(nullptr);
}

bool RegisterEditorNodeJsonMaker(int typeId, EditorNodeJsonMaker maker)
{
    if (!InTable(typeId)) return false;
    EditorMakers()[static_cast<size_t>(typeId)] = maker;
    return true;
}

EditorNodeJsonMaker FindEditorNodeJsonMaker(int typeId)
{
    return InTable(typeId) ? EditorMakers()[static_cast<size_t>(typeId)] : nullptr;
}

bool NodeTypeRecreatesWithoutStartingPins(int typeId)
{
    return std::find(std::begin(kWithoutStartingPins), std::end(kWithoutStartingPins), typeId) !=
           std::end(kWithoutStartingPins);
}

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
    if (EditorNodeJsonMaker editor = FindEditorNodeJsonMaker(typeId))
    {
        VLayerNode* node = editor(requestedId, json, position);
        if (!node)
        {
            LogMessage("Nodes", LogLevel_Warning, "Cannot create node: the record of type id %d lacks its editor data",
                       typeId);
            return nullptr;
        }
        MarkDynamicPins(node);
        node->window = window;
        // The editor's object was only made; the record fills it and the node, whatever else
        // holds reads back.
        node->ReadJson(json);
        return node;
    }
    LayerNodeMaker maker = MakerFor(typeId);
    if (!maker) return nullptr;
    VLayerNode* node = maker(requestedId, position, !NodeTypeRecreatesWithoutStartingPins(typeId));
    if (!node) return nullptr;
    // The flag is set before the record is read: a node with dynamic pins rebuilds them from it.
    MarkDynamicPins(node);
    node->window = window;
    if (SuppressReadJsonDepth() == 0) node->ReadJson(json);
    return node;
}

namespace
{
ReferenceNodeMaker& ReferenceMaker()
{
    static ReferenceNodeMaker maker = nullptr;
    return maker;
}
} // namespace

void RegisterReferenceNodeMaker(ReferenceNodeMaker maker) { ReferenceMaker() = maker; }

ReferenceNodeMaker FindReferenceNodeMaker() { return ReferenceMaker(); }

VLayerNode* CreateReferenceNode(const glm::vec2& position, LayerNodeWindow* window, VXObject* item, bool getter)
{
    ReferenceNodeMaker maker = ReferenceMaker();
    if (!maker)
    {
        LogMessage("Nodes", LogLevel_Error, "Cannot create node: no node class for reference nodes");
        return nullptr;
    }
    uint32_t id = FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr);
    VLayerNode* node = maker(id, position, item, getter);
    if (node) node->window = window;
    return node;
}
