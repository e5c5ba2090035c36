// The list properties of the warp objects: the control points of a mesh warp (an object
// collection of AdvancedWarpNode), a list of numbers (soft edge), and the point and blend-edge
// edits of a warp-and-blend object, which write their own change records for undo.
#pragma once

#include "core/object/VXCollectionProperty.h"
#include "core/object/VXPrimitiveCollectionProperty.h"
#include "mapping/warping/AdvancedWarpNode.h"
#include "mapping/warping/WarpPerspective.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

using AdvancedWarpNodeCollectionProperty = VXObjectCollectionProperty<AdvancedWarpNode>;
using FloatCollectionProperty = VXCollectionProperty<float>;

// Point edits of a warp-and-blend object's WarpPerspectiveBilinear. The owner snapshots the
// points before an edit, moves them through the warp, and commits after it; the change type
// (1 moves, 2 everything) travels as the callback's change-data number.
class WarpPointCollectionProperty : public VXCallbackPropertyBase
{
public:
    static constexpr intptr_t kChangeMoves = 1;
    static constexpr intptr_t kChangeAll = 2;

    struct PointEntry
    {
        int32_t index = 0;
        bool selected = false;
        bool secondState = false;
    };
    struct PreviousValue
    {
        float x = 0, y = 0;
        int32_t index = 0;
    };

    WarpPointCollectionProperty(VXObject* owner, uint32_t id, PropertyCallback callback,
                                PropertyCallback second = {});

    // One entry per control point of the warp, in grid order, flags false.
    void BuildEntries();
    // Previous ← {raw value, index} of the selected entries that are corner (or grid) indices.
    void SnapshotSelected(bool corners);
    // Previous ← every entry's raw value.
    void SnapshotAll();
    // Change type 1 when there is a snapshot; nothing otherwise. Empties the snapshot.
    void CommitMoves();
    // Change type 2 always. Empties the snapshot.
    void CommitAll();

    void SerializeChange(JsonWriter& writer, void* change) override;
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override;
    bool ReadAndCommit(const JsonValue&, bool) override { return false; }

    std::vector<PointEntry> Entries;
    std::vector<PreviousValue> Previous;
    // The grid (columns, rows) that SnapshotAll took the values of.
    glm::ivec2 PreviousGrid{0};
    warping::WarpPerspectiveBilinearRef Warp;

private:
    const PointEntry* FindEntry(int32_t index) const;
};

// The four blend boundaries of a warp-and-blend object in normalised coordinates: 0 left (end
// of the left ramp), 1 top, 2 right (start of the right ramp), 3 bottom.
class BlendPointCollectionProperty : public VXCallbackPropertyBase
{
public:
    struct BlendPoint
    {
        bool selected = false;
        bool secondState = false;
        float value = 0;
        int32_t index = 0;
    };

    BlendPointCollectionProperty(VXObject* owner, uint32_t id, PropertyCallback callback,
                                 PropertyCallback second = {});

    // The warp's stored edges ← the four values clamped to 0..1.
    void ApplyToWarp();
    // Change callback (no change data), then previous ← current.
    void Commit();
    std::array<float, 4> Values() const;

    void SerializeChange(JsonWriter& writer, void* change) override;
    // Reads "Previous" (undo) or "Current" (redo): four numbers, else the read fails and
    // nothing changes.
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override;
    bool ReadAndCommit(const JsonValue&, bool) override { return false; }

    std::array<BlendPoint, 4> Points;
    std::array<float, 4> PreviousValues{0.0f, 0.0f, 1.0f, 1.0f};
    warping::WarpPerspectiveBilinearRef Warp;
};
