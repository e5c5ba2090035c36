// What a drag field owes the other machines: while it is dragged its property's edit waits to be
// sent to them as a live edit, with nothing in the history yet; its release commits one undo
// entry, which takes the live edit's place.
#pragma once

#include "core/object/UndoController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace liveedit
{
inline void ExpectLiveEditUntilReleased(const UndoController& undo, const VXCallbackPropertyBase& property,
                                        const std::function<void()>& release)
{
    const auto& pending = undo.PendingLiveEdits();
    EXPECT_TRUE(std::any_of(pending.begin(), pending.end(),
                            [&](const auto& edit) { return edit->property == &property; }));
    EXPECT_EQ(undo.History().size(), 0u);
    release();
    EXPECT_TRUE(undo.PendingLiveEdits().empty());
    EXPECT_EQ(undo.History().size(), 1u);
}
}  // namespace liveedit
