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
