// A persistent warp control point (object kind 43 "AdvancedWarpPoint"): a position and four
// Bezier handles, each an undoable two-float property, and the two-number JSON arrays they are
// written as. Handles are absolute positions in the warp's normalised space, not offsets.
#pragma once

#include "core/object/VXProperty.h"

#include <glm/vec2.hpp>

// [x, y] as doubles; an infinite component is written as 1.0 (a NaN as 0).
void WriteJsonVec2(JsonWriter& writer, const glm::vec2& value);
// False when the member is missing or not an array of two numbers; out is then unchanged.
bool ReadJsonVec2(const char* name, const JsonValue& object, glm::vec2& out);

class AdvancedWarpNode : public VXObject
{
public:
    // Property ids and JSON keys of the five points.
    static constexpr uint32_t kPositionId = 43;
    static constexpr uint32_t kHandle0Id = 220;  // towards the row above
    static constexpr uint32_t kHandle1Id = 221;  // towards the column to the right
    static constexpr uint32_t kHandle2Id = 222;  // towards the row below
    static constexpr uint32_t kHandle3Id = 223;  // towards the column to the left

    explicit AdvancedWarpNode(uint32_t id);
    ~AdvancedWarpNode() override;

    // "Node", "H0", "H1", "H2", "H3" into the open object.
    void WriteJson(JsonWriter& writer) override;
    // Present keys (arrays of two numbers) become current and accepted values, without
    // callbacks or undo records; the rest stay.
    void ReadJson(const JsonValue& json);
    void OnPropertyChanged(int propertyId) override;

    // Handle k (0 up, 1 right, 2 down, 3 left).
    VXProperty<glm::vec2>& Handle(int k);
    const VXProperty<glm::vec2>& Handle(int k) const;

    // Set by OnPropertyChanged; the owner reads and clears it.
    bool Changed = false;
    VXProperty<glm::vec2> Position;
    VXProperty<glm::vec2> Handle0;
    VXProperty<glm::vec2> Handle1;
    VXProperty<glm::vec2> Handle2;
    VXProperty<glm::vec2> Handle3;
};

// A point made from its JSON by the readers' id rules (a fresh id while loading, the pending id
// while pasting, else the stored id when free), which then reads its members; null when the
// JSON carries no valid reference.
AdvancedWarpNode* CreateAdvancedWarpNodeFromJson(const JsonValue& json);
