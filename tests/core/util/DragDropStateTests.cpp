#include "core/util/DragDropState.h"

#include <gtest/gtest.h>
#include <cstring>

TEST(DragDropState, APressBecomesADragOnlyBeyondTenPixels)
{
    int window = 0;
    BeginDragTracking(&window, {100.0f, 100.0f});
    EXPECT_TRUE(IsDragTrackingActive());
    const struct
    {
        glm::vec2 to;
        bool drag;
    } rows[] = {{{100.0f, 100.0f}, false}, {{110.0f, 100.0f}, false}, {{106.0f, 108.0f}, false},
                {{110.01f, 100.0f}, true},  {{92.0f, 92.0f}, true}};
    for (const auto& row : rows)
    {
        EditorDragTracker().current = row.to;
        EXPECT_EQ(IsDragBeyondThreshold(), row.drag) << row.to.x << "," << row.to.y;
    }
    EditorDragTracker() = DragTracker{};
    EXPECT_FALSE(IsDragTrackingActive());
}

TEST(DragDropState, TargetsAndSeveralItemsAsOnePayload)
{
    ClearDragPayload();
    EXPECT_FALSE(HasThirdDropTarget());
    EXPECT_FALSE(IsDragActive());
    SetThirdDropTarget(4);
    EXPECT_TRUE(HasThirdDropTarget());
    EXPECT_FALSE(HasFirstDropTarget());
    EXPECT_TRUE(IsDragActive());  // a target alone counts as a drag
    ClearDragPayload();

    VDragDropItemCollection a({nullptr, nullptr});
    VDragDropItemCollection b({});
    EXPECT_EQ(a.DragKind, 5);
    EXPECT_EQ(a.items.size(), 2u);
    EXPECT_EQ(std::strlen(a.uniqueId), 16u);
    EXPECT_STRNE(a.uniqueId, b.uniqueId);
}

TEST(DragDropState, RunAndClearCallsOnceAndTextEditStateEmpties)
{
    int calls = 0;
    std::function<void()> callback = [&] { ++calls; };
    RunAndClear(callback);
    RunAndClear(callback);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(callback);

    TextEditRecord record{L"abc", 3, 7, "abc"};
    ResetTextEditState(record);
    EXPECT_TRUE(record.wide.empty());
    EXPECT_EQ(record.counter, 0);
    EXPECT_EQ(record.editedIndex, -1);
    EXPECT_TRUE(record.narrow.empty());
}

namespace
{
// A collection payload that tells when it is deleted.
class CountedCollection : public VDragDropItemCollection
{
public:
    CountedCollection(std::vector<VDragDropItem*> items, int& deleted)
        : VDragDropItemCollection(std::move(items)), mDeleted(deleted)
    {
    }
    ~CountedCollection() override { ++mDeleted; }

private:
    int& mDeleted;
};

class PlainItem : public VDragDropItem
{
public:
    explicit PlainItem(int32_t kind) : VDragDropItem(kind) {}
    std::string GetDragLabel() override { return "item"; }
};
}  // namespace

TEST(DragDropState, ACollectionPayloadBelongsToTheRecord)
{
    ClearDragPayload();
    int deleted = 0;
    PlainItem timeline(9), asset(1);
    SetDragPayload(new CountedCollection({&asset, &timeline}, deleted), 4);
    EXPECT_EQ(GetFirstDragItem(), &asset);
    EXPECT_FALSE(IsDraggingTimeline());
    DragDropState().newObjectType = 4;
    SetDragPayload(&timeline);
    EXPECT_EQ(deleted, 1) << "replacing it deletes it";
    EXPECT_EQ(DragDropState().newObjectType, 4) << "the integers stay";
    EXPECT_EQ(DragDropState().sourceWindow, -1);
    EXPECT_TRUE(IsDraggingTimeline());
    EXPECT_EQ(GetFirstDragItem(), &timeline);

    SetDragPayload(new CountedCollection({}, deleted));
    EXPECT_EQ(GetFirstDragItem(), nullptr) << "an empty collection has no first item";
    DragDropState().laneIndex = 2;
    DragDropState().released = true;
    ClearDragPayload();
    EXPECT_EQ(deleted, 2);
    const DragDropRecord& r = DragDropState();
    EXPECT_EQ(r.payload, nullptr);
    EXPECT_EQ(r.newObjectType, -1);
    EXPECT_EQ(r.newObjectVariant, -1);
    EXPECT_EQ(r.laneIndex, -1);
    EXPECT_EQ(r.dmxUniverse, -1);
    EXPECT_FALSE(r.released);
}

TEST(DragDropState, AReleaseClearsTheRecordAtTheEndOfTheNextFrame)
{
    ClearDragPayload();
    PlainItem item(3);
    EndDragFrame(true);
    EXPECT_FALSE(DragDropState().released) << "nothing held: nothing marked";
    SetDragPayload(&item);
    EndDragFrame(false);
    EXPECT_EQ(DragDropState().payload, &item);
    EndDragFrame(true);
    EXPECT_TRUE(DragDropState().released);
    EXPECT_EQ(DragDropState().payload, &item);
    EndDragFrame(false);
    EXPECT_EQ(DragDropState().payload, nullptr);
}

TEST(DragDropState, ADraggedTimeSnapsToTheNearestCandidateWithinTheThreshold)
{
    // 16 pixels at 8 pixels per unit: candidates closer than 2 units.
    struct Case
    {
        float time;
        std::vector<float> candidates;
        bool result;
        float snappedTo;
    };
    const Case cases[] = {
        {5.0f, {1.0f, 6.5f, 4.0f}, true, 4.0f},   // 1.0 and 1.5 away: the nearer
        {5.0f, {3.5f, 6.5f}, true, 3.5f},         // a tie keeps the first
        {5.0f, {2.0f, 7.5f}, false, 5.0f},        // nothing close enough
        {5.0f, {}, false, 5.0f},
    };
    for (const Case& c : cases)
    {
        TimeSnapRecord snap;
        EXPECT_EQ(SnapToNearest(c.time, c.candidates, 8.0f, snap), c.result) << c.time;
        EXPECT_EQ(snap.time, c.snappedTo);
        EXPECT_EQ(snap.snapped, c.result);
        EXPECT_EQ(snap.reserved, 0);
    }
    TimeSnapRecord held;
    held.held = true;
    EXPECT_TRUE(SnapToNearest(5.0f, {9.0f}, 8.0f, held)) << "a held snap stays";
    EXPECT_FALSE(held.snapped);
    SetTimeSnappingPixels(40);
    TimeSnapRecord wide;
    EXPECT_TRUE(SnapToNearest(5.0f, {9.0f}, 8.0f, wide));
    EXPECT_EQ(wide.target, 9.0f);
    SetTimeSnappingPixels(16);
}
