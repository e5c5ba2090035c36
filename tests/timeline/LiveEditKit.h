// What a drag field owes the other machines: while it is dragged its property's edit waits to be
// sent to them as a live edit, with nothing in the history yet; its release commits one undo
// entry, which takes the live edit's place.
#pragma once

#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>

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

// The cluster link on for the scope, so that edits wait to be sent to the peers.
struct ClusterLinkOn
{
    ClusterLinkOn() { DefaultClusterLink().enabled = true; }
    ~ClusterLinkOn() { DefaultClusterLink().enabled = false; }
    ClusterLinkOn(const ClusterLinkOn&) = delete;
    ClusterLinkOn& operator=(const ClusterLinkOn&) = delete;
};

// A float drag field of an element's panel: its label, the property it edits and the value
// the property starts the drag from.
template <class Owner>
struct DragField
{
    const char* label;
    VXProperty<float> Owner::*property;
    float start;
};

// Each field dragged to the right from its start is a live edit while it is dragged and one undo
// step once released. `find` draws the panel and says where the field's label stands (negative
// when it is not drawn); `press` drags the field at that height and `release` lets it go.
template <class Owner>
void ExpectDraggedFieldsLiveUntilReleased(UndoController& undo, Owner& owner,
                                          std::initializer_list<DragField<Owner>> fields,
                                          const std::function<float(const char*)>& find,
                                          const std::function<void(float)>& press,
                                          const std::function<void(float)>& release)
{
    for (const DragField<Owner>& field : fields)
    {
        SCOPED_TRACE(field.label);
        VXProperty<float>& property = owner.*field.property;
        property.SetSilently(field.start);
        undo.ClearHistory();
        const float y = find(field.label);
        ASSERT_GT(y, 0.0f);
        press(y);
        ASSERT_GT(property.current, field.start);
        ExpectLiveEditUntilReleased(undo, property, [&] { release(y); });
    }
}
}  // namespace liveedit
