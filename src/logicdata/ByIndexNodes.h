// The nodes that turn numbers into references: an asset, a stage object or a mapping by its
// show index (Index + Collection x 256), and one element of an array by its position.
#pragma once

#include "graph/nodes/VLayerNode.h"

#include <array>

inline constexpr int32_t kAssetByIndexNodeType = 9;
inline constexpr int32_t kObjectByIndexNodeType = 21;
inline constexpr int32_t kMappingByIndexNodeType = 22;
inline constexpr int32_t kGetItemByIndexNodeType = 52;

// The Asset by index filter: the position stored in files, its label and the asset kind it
// finds, one table for all three.
struct AssetIndexFilter
{
    const char* label;
    int32_t assetKind;
};
extern const std::array<AssetIndexFilter, 6> kAssetIndexFilters;
// The asset kind a stored Filter value finds; a value outside the table finds videos.
int32_t AssetKindOfIndexFilter(int32_t filter);
// The Filter position an older file's stored asset kind becomes (images merge into videos;
// kinds the table lacks become videos).
int32_t IndexFilterOfAssetKind(int32_t assetKind);

// The Viewport object by index filter after "No filter" is a position of the table of
// indexable stage-object types (IndexableObjectTypeLabels) plus one.

// The shared part of the three index lookups: Index and Collection inputs, the show index they
// give, and the button that opens the index manager window.
class VIndexLookupNode : public VLayerNode
{
public:
    using VLayerNode::VLayerNode;
    void DrawNodeUi() override;
    // Index + Collection x 256, saturated at the int32 range.
    int32_t ShowIndex() const;
};

class VAssetByIndexNode : public VIndexLookupNode
{
public:
    VAssetByIndexNode(uint32_t id, const glm::vec2& position);
    void Update(VLayerNode* loopSource) override;
    void ReadData(const JsonValue& value) override;
};

class VObjectByIndexNode : public VIndexLookupNode
{
public:
    VObjectByIndexNode(uint32_t id, const glm::vec2& position);
    // The status shows a filter mismatch only for the frame it happened in.
    void RefreshStatus() override { statusBits = 0; }
    void Update(VLayerNode* loopSource) override;
    void ReadData(const JsonValue& value) override;
};

class VXMappingByIndexNode : public VIndexLookupNode
{
public:
    VXMappingByIndexNode(uint32_t id, const glm::vec2& position, bool startingPins);
    void Update(VLayerNode* loopSource) override;
};

class VGetItemByIndexNode : public VLayerNode
{
public:
    VGetItemByIndexNode(uint32_t id, const glm::vec2& position, bool startingPins);
    // (array type, item type) of one of the node's pairs, or 106 with the item type.
    bool RebuildPins(int32_t sourceType, int32_t itemType) override;
    int32_t AdaptivePinsQuery() override;
    void RefreshStatus() override { statusBits = 0; }
    void Update(VLayerNode* loopSource) override;
    void ReadJson(const JsonValue& value) override;
};

VLayerNode* MakeAssetByIndexNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeObjectByIndexNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeMappingByIndexNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
VLayerNode* MakeGetItemByIndexNode(uint32_t requestedId, const glm::vec2& position, bool startingPins);
