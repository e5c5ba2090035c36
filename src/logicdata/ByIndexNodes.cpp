/*
 * Finds assets, stage objects and mappings by their number in the scene, and picks single elements
 * out of arrays. The three lookup nodes share one path: ShowIndex joins the Index and Collection
 * inputs into one number, FindInScene searches the scene root with it, and Update puts the result,
 * or null, on the output. Inputs are read by position, so Index, Collection and Filter must be
 * added in that order. The array node starts untyped; RebuildPins gives it its array input, Index
 * and output, and until then its Update does nothing.
 */
#include "logicdata/ByIndexNodes.h"

#include "assets/AssetKinds.h"
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "graph/pins/ArrayPins.h"
#include "graph/pins/AssetPins.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinConversion.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "logicdata/ObjectDataPins.h"
#include "stage/SceneRoot.h"
#include "stage/StageDmxIndex.h"
#include "stage/ViewportActor.h"
#include "timeline/editor/TimelineToolWindows.h"

#include <rapidjson/document.h>

#include <limits>

// The row position is the value of the Filter input: Filter 2 means Audio. Labels and lookups both
// follow this order, so moving or inserting a row changes what an already set Filter selects.
const std::array<AssetIndexFilter, 6> kAssetIndexFilters = {{
    {"Videos", AssetKind_Video},
    {"3D model", AssetKind_Batch},
    {"Audio", AssetKind_Audio},
    {"Notch block", AssetKind_Notch},
    {"Unreal", AssetKind_Unreal},
    {"TouchDesigner component", AssetKind_Tox},
}};

// Values outside the table, such as -1 or 6, count as Video. The negative test comes first because
// the cast to size_t would turn -1 into a huge number.
int32_t AssetKindOfIndexFilter(int32_t filter)
{
    if (filter < 0 || static_cast<size_t>(filter) >= kAssetIndexFilters.size()) return AssetKind_Video;
    return kAssetIndexFilters[static_cast<size_t>(filter)].assetKind;
}

// The reverse of AssetKindOfIndexFilter. A kind without a row gives 0, the same answer as for
// Video, so the result cannot tell the two apart.
int32_t IndexFilterOfAssetKind(int32_t assetKind)
{
    for (size_t i = 0; i < kAssetIndexFilters.size(); ++i)
        if (kAssetIndexFilters[i].assetKind == assetKind) return static_cast<int32_t>(i);
    return 0;
}

namespace
{
// Gives null if the added pin is no Integer input. Without labels the pin keeps the settings it
// was created with; with them, value and default both start at the first label.
VIntegerInput* AddLabelledInteger(VLayerNode& node, const char* name, std::vector<std::string> labels)
{
    auto* pin = dynamic_cast<VIntegerInput*>(node.AddInput(PinDataType_Integer, name));
    if (pin && !labels.empty())
    {
        pin->labels.SetSilently(labels);
        pin->mode.SetSilently(1);
        pin->value.SetSilently(0);
        pin->defaultValue.SetSilently(0);
    }
    return pin;
}

// Sets a Filter input's value and default, as an older file's conversion does.
void SetFilter(VLayerNode& node, int32_t value)
{
    // Filter is the third input, after Index and Collection. A node with fewer pins is left alone.
    if (node.inputs.size() < 3) return;
    if (auto* pin = dynamic_cast<VIntegerInput*>(node.inputs[2]))
    {
        pin->value.SetSilently(value);
        pin->defaultValue.SetSilently(value);
    }
}

// No scene root gives null, the same as an index that nothing holds, so callers need only one
// test. Callers that do not look for assets pass 0 as assetKind.
VXObject* FindInScene(int32_t index, int32_t objectKind, int32_t assetKind)
{
    SceneRoot* root = GetSceneRoot();
    return root ? FindByDmxIndex(*root, index, objectKind, assetKind) : nullptr;
}

// The older layout stored an asset kind or a stage-object type as "Filter".
bool ReadLegacyFilter(const JsonValue& value, int& stored)
{
    return value.IsObject() && ReadJsonInt("Filter", value, stored);
}
} // namespace

// ---- the index lookups --------------------------------------------------------------------------

void VIndexLookupNode::DrawNodeUi()
{
    if (NodeButton("Open Index manager window")) ShowToolWindow(kIndexManagerWindow);
}

// Each collection spans 256 numbers: Index 5 in Collection 2 is 5 + 2 * 256 = 517. Index is not
// limited to one collection, so Index 256 in Collection 0 equals Index 0 in Collection 1. A
// missing input counts as 0.
int32_t VIndexLookupNode::ShowIndex() const
{
    // Held in 64 bits so that the product cannot overflow. Collection 10000000 gives 2560000000,
    // beyond the 32-bit range, and is then cut to the largest int32_t instead of wrapping to a
    // negative index.
    const int64_t index = inputs.size() > 0 ? ReadIntegerInput(inputs[0]) : 0;
    const int64_t collection = inputs.size() > 1 ? ReadIntegerInput(inputs[1]) : 0;
    const int64_t show = index + collection * 256;
    if (show > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (show < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(show);
}

VAssetByIndexNode::VAssetByIndexNode(uint32_t id, const glm::vec2& position)
    : VIndexLookupNode(id, kAssetByIndexNodeType, position)
{
    AddInput(PinDataType_Integer, "Index");
    AddInput(PinDataType_Integer, "Collection");
    std::vector<std::string> labels;
    for (const AssetIndexFilter& f : kAssetIndexFilters) labels.push_back(f.label);
    AddLabelledInteger(*this, "Filter", labels);
    AddOutput(PinDataType_Asset, "Output");
}

void VAssetByIndexNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    auto* out = outputs.empty() ? nullptr : dynamic_cast<VAssetOutput*>(outputs.front());
    if (!out) return;
    const int32_t filter = inputs.size() > 2 ? ReadIntegerInput(inputs[2]) : 0;
    const int32_t kind = AssetKindOfIndexFilter(filter);
    VXObject* found = FindInScene(ShowIndex(), DmxObjectKind_Asset, kind);
    // The version advances only when a different object is found, including a change to or from
    // null. Advancing it on every update would make an unchanged asset look new to whoever
    // compares versions.
    if (found != out->object)
    {
        out->object = found;
        out->version = NextChangeCounter(out->version);
    }
    // Set on every update, outside the test above; with nothing found the output goes back to
    // having no kind.
    out->kind = found ? kind : 0;
}

// Older data holds the asset kind itself, while the pin holds a row position, so the number is
// translated: a stored AssetKind_Audio becomes 2. Without the old field the pin is not touched.
void VAssetByIndexNode::ReadData(const JsonValue& value)
{
    int stored = 0;
    if (!ReadLegacyFilter(value, stored)) return;
    if (stored == AssetKind_Image)
        ::LogMessage("Asset by index", LogLevel_Warning, "Image asset type is merged into Video asset");
    SetFilter(*this, IndexFilterOfAssetKind(stored == AssetKind_Image ? AssetKind_Video : stored));
}

VObjectByIndexNode::VObjectByIndexNode(uint32_t id, const glm::vec2& position)
    : VIndexLookupNode(id, kObjectByIndexNodeType, position)
{
    AddInput(PinDataType_Integer, "Index");
    AddInput(PinDataType_Integer, "Collection");
    // "No filter" takes position 0 and shifts the table by one: entry i of
    // IndexableObjectTypeLabels is Filter i + 1. Update subtracts that one again and ReadData adds
    // it.
    std::vector<std::string> labels{"No filter"};
    for (const VLabel& entry : IndexableObjectTypeLabels) labels.push_back(entry.label);
    AddLabelledInteger(*this, "Filter", labels);
    AddOutput(PinDataType_ViewportObject, "Output");
}

void VObjectByIndexNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    auto* out = outputs.empty() ? nullptr : dynamic_cast<VFullElementOutput*>(outputs.front());
    if (!out) return;
    ViewportActor* found = AsViewportActor(FindInScene(ShowIndex(), DmxObjectKind_StageObject, 0));
    const int32_t filter = inputs.size() > 2 ? ReadIntegerInput(inputs[2]) : 0;
    if (found && filter != 0)
    {
        // The range is checked before the table is indexed with filter - 1. A Filter beyond the
        // table matches no type, so it rejects whatever was found.
        const bool known = filter >= 1 && static_cast<size_t>(filter) <= IndexableObjectTypeLabels.size();
        if (!known || found->Type != IndexableObjectTypeLabels[static_cast<size_t>(filter - 1)].value)
        {
            // Raised only when an object holds the index but fails the filter; an index nobody
            // holds gives null without this status.
            SetStatusBits(NodeStatus_IncompatibleDataType);
            found = nullptr;
        }
    }
    out->object = found;
}

void VObjectByIndexNode::ReadData(const JsonValue& value)
{
    int stored = 0;
    if (!ReadLegacyFilter(value, stored)) return;
    // A type the table lacks stores no filter (position -1 + 1).
    SetFilter(*this, PositionOfValue(IndexableObjectTypeLabels, stored) + 1);
}

VXMappingByIndexNode::VXMappingByIndexNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VIndexLookupNode(id, kMappingByIndexNodeType, position)
{
    // Without starting pins the node is created bare, and Update returns early for as long as it
    // has no output.
    if (startingPins)
    {
        AddInput(PinDataType_Integer, "Index");
        AddInput(PinDataType_Integer, "Collection");
        AddOutput(PinDataType_Mapping, "Output");
    }
    nodeFlags = NodeFlag_DynamicPins;
}

void VXMappingByIndexNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    auto* out = outputs.empty() ? nullptr : dynamic_cast<VXMappingOutput*>(outputs.front());
    if (!out) return;
    out->object = AsViewportActor(FindInScene(ShowIndex(), DmxObjectKind_Mapping, 0));
}

// ---- Array item by index --------------------------------------------------------------------------

namespace
{
// This and ItemTypeOfArray must stay exact inverses, as RebuildPins goes through both. A new
// element type needs a case in each and one in VGetItemByIndexNode::Update.
int32_t ArrayTypeOfItem(int32_t itemType)
{
    switch (itemType)
    {
    case PinDataType_Vec2: return PinDataType_Vec2Array;
    case PinDataType_Vec3: return PinDataType_Vec3Array;
    case PinDataType_String: return PinDataType_StringArray;
    case PinDataType_Transform: return PinDataType_TransformArray;
    default: return -1;
    }
}

int32_t ItemTypeOfArray(int32_t arrayType)
{
    switch (arrayType)
    {
    case PinDataType_Vec2Array: return PinDataType_Vec2;
    case PinDataType_Vec3Array: return PinDataType_Vec3;
    case PinDataType_StringArray: return PinDataType_String;
    case PinDataType_TransformArray: return PinDataType_Transform;
    default: return -1;
    }
}

// The list an array input delivers, without copying it: the connected output's, else its own;
// null when the connected output carries another kind of list.
template <class T>
const std::vector<T>* ArrayOf(const VNodeInput* input)
{
    // The returned pointer leads into the pin's or the connected output's own vector, so it holds
    // only until that list changes. Use it at once and do not store it.
    const auto* in = dynamic_cast<const VArrayInput<T>*>(input);
    if (!in) return nullptr;
    if (in->connections.empty()) return &in->value;
    const auto* source = dynamic_cast<const VArrayOutput<T>*>(in->connections.front());
    return source ? &source->value : nullptr;
}

// Picks the element into the output; the zero value when the index is outside the list.
template <class T, class Out>
bool PickItem(const VNodeInput* input, VNodeOutput* output, int32_t index, const T& zero)
{
    // False means only an index outside a list that has elements. With three elements, 2 picks the
    // last, while 3 and -1 give zero and false. An empty or missing list also gives zero but
    // returns true, so the node is not flagged for it.
    auto* out = dynamic_cast<Out*>(output);
    if (!out) return true;
    const std::vector<T>* list = ArrayOf<T>(input);
    if (!list || list->empty())
    {
        out->value = zero;
        return true;
    }
    if (index < 0 || static_cast<size_t>(index) >= list->size())
    {
        out->value = zero;
        return false;
    }
    out->value = (*list)[static_cast<size_t>(index)];
    return true;
}
} // namespace

VGetItemByIndexNode::VGetItemByIndexNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kGetItemByIndexNodeType, position)
{
    // A single Float input stands in until a wire decides the array type; there is no output yet.
    if (startingPins) AddInput(PinDataType_Float, "Input");
    nodeFlags = NodeFlag_AdaptivePins | NodeFlag_DynamicPins;
}

bool VGetItemByIndexNode::RebuildPins(int32_t sourceType, int32_t itemType)
{
    // With sourceType 106 the array type is derived from the wanted element; otherwise sourceType
    // is the array itself and itemType must be its element. Vec3Array with Vec3 is accepted,
    // Vec3Array with Vec2 refused.
    const int32_t arrayType = sourceType == 106 ? ArrayTypeOfItem(itemType) : sourceType;
    const int32_t item = ItemTypeOfArray(arrayType);
    // Tested before any pin is removed, so a refused pair leaves the node as it was.
    if (item == -1 || (sourceType != 106 && item != itemType)) return false;
    for (VNodeInput* pin : inputs) objectdata::RemovePin(pin);
    inputs.clear();
    AddInput(arrayType, "Input");
    AddInput(PinDataType_Integer, "Index");
    AddOutput(item, "Value");
    // Once typed, the node stops adapting; the dynamic pins flag stays set.
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    return true;
}

int32_t VGetItemByIndexNode::AdaptivePinsQuery()
{
    return outputs.empty() || !outputs.back() ? -1 : outputs.back()->DataTypeId();
}

void VGetItemByIndexNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    // Covers the untyped node, which has one input and no output.
    if (inputs.size() < 2 || outputs.empty()) return;
    const VNodeInput* array = inputs[0];
    VNodeOutput* out = outputs.back();
    const int32_t index = ReadIntegerInput(inputs[1]);
    bool inRange = true;
    switch (array->DataTypeId())
    {
    case PinDataType_Vec2Array: inRange = PickItem<glm::vec2, VVec2Output>(array, out, index, glm::vec2(0.0f)); break;
    case PinDataType_Vec3Array: inRange = PickItem<glm::vec3, VVec3Output>(array, out, index, glm::vec3(0.0f)); break;
    case PinDataType_StringArray: inRange = PickItem<std::string, VStringOutput>(array, out, index, std::string()); break;
    case PinDataType_TransformArray: inRange = PickItem<transform3d, VXTransformOutput>(array, out, index, transform3d{}); break;
    default: return;
    }
    if (!inRange) SetStatusBits(NodeStatus_InvalidInputOutput);
}

void VGetItemByIndexNode::ReadJson(const JsonValue& value)
{
    // The base class goes first because the test below looks at the inputs as they are after
    // reading. The constructor has set the adaptive flag, so a node read back with an array input
    // must clear it again, while one still on its Float input keeps it.
    VLayerNode::ReadJson(value);
    if (inputs.size() >= 2 && ItemTypeOfArray(inputs[0]->DataTypeId()) != -1)
        nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

VLayerNode* MakeAssetByIndexNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VAssetByIndexNode>(requestedId, position);
}

VLayerNode* MakeObjectByIndexNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    return CreateObject<VObjectByIndexNode>(requestedId, position);
}

VLayerNode* MakeMappingByIndexNode(uint32_t requestedId, const glm::vec2& position, bool)
{
    // Passes true whatever the caller asked for, so a mapping node made here has its pins from the
    // start.
    return CreateObject<VXMappingByIndexNode>(requestedId, position, true);
}

VLayerNode* MakeGetItemByIndexNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VGetItemByIndexNode>(requestedId, position, startingPins);
}
