// One horizontal track of a timeline on which layers lie: a name and four switches (disabled,
// locked, expanded, muted), with the editor's two run-time fields.
#pragma once

#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kLaneNamePropertyId = 71;
inline constexpr uint32_t kLaneDisabledPropertyId = 46;
inline constexpr uint32_t kLaneLockedPropertyId = 48;
inline constexpr uint32_t kLaneExpandedPropertyId = 44;
inline constexpr uint32_t kLaneMutedPropertyId = 56;

class TimelineLane : public VXObject
{
public:
    explicit TimelineLane(uint32_t id);

    // "Name", "States" [Disabled, Locked, Expanded], "Muted" into the open object.
    void WriteJson(JsonWriter& writer) override;
    void OnPropertyChanged(int) override {}
    // Stored values are taken silently; older files' "Flags" are upgraded.
    void ReadJson(const JsonValue& json);

    // The flag property with this id (46, 48, 44, 56); false for any other id.
    bool Flag(int propertyId) const;

    VXSizedStringProperty<32> Name;  // 71
    VXProperty<bool> Disabled;       // 46: the layers on the lane do not run
    VXProperty<bool> Locked;         // 48: the editor leaves the lane's layers alone
    VXProperty<bool> Expanded;       // 44: drawn tall in the editor
    VXProperty<bool> Muted;          // 56: the editor's "Disable rendering of content"

    // The editor's run-time fields.
    float editorOffset = 0.0f;
    bool editorFlag = false;
};

// A lane with a new id named "Track n" (nothing recorded): the timeline's default lanes and
// AddLane.
TimelineLane* CreateNumberedLane(size_t number);
// A lane made from its JSON by the readers' id rule; null without a usable reference. Reads the
// JSON unless reading is suppressed.
TimelineLane* CreateLaneFromJson(const JsonValue& json);
