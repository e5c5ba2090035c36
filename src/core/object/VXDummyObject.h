// The global settings object: the fixed owner (id 20000000) of project-wide settings, so that
// their edits are undone and mirrored to peers like any other property.
#pragma once

#include "core/object/VXObject.h"

class VXDummyObject : public VXObject
{
public:
    explicit VXDummyObject(uint32_t id) : VXObject(id, VXType_GlobalObject) {}

    // Each owning controller writes its own settings into its own section.
    void WriteJson(JsonWriter&) override {}
    // Applies the side effects of a setting changed outside its own callback.
    void OnPropertyChanged(int propertyId) override;

    // Applies the project frame rate from settings 16 and 17; false (and a warning) when
    // either is not positive, in which case the last valid rate stays.
    bool ApplyFrameRate();
};

// Creates the global object once during start-up (requested id 20000000).
VXDummyObject* CreateGlobalObject();

// The project frame rate as the project settings hold it (settings 16 and 17 of the global
// object), 30000 / 1001 where the timecode rate has only 29.97; false when there is no global
// object or either part is missing or not positive.
bool ProjectFrameRateFraction(int32_t& numerator, int32_t& denominator);
