// A start-timecode offset entry of older project files. It lives only while such a file's
// timeline is read: the reader moves its values onto the section it names and removes it.
#pragma once

#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"

class VXSection;

class VXTimelineOffsetContainer : public VXObject
{
public:
    explicit VXTimelineOffsetContainer(uint32_t id);

    // Entries are never written back.
    void WriteJson(JsonWriter&) override {}
    void OnPropertyChanged(int) override { dirty = true; }
    // "Parent" as a reference still to resolve, the offset from "startTime" or else
    // "OffsetStart", and "Type" (a stored value above 1 is "Custom", 0 and 1 "Automatic").
    void ReadJson(const JsonValue& json);

    VXObjectRefProperty<VXSection> Parent;  // 60
    VXProperty<float> OffsetStart;          // 44, seconds
    VXProperty<int32_t> Type;               // 220, DynamicTimecodeOffsetMode_
    ObjectRef PendingParent;
    bool dirty = true;
};
