/*
 * Builds an offset entry whose three properties share one change recorder, then fills it from
 * JSON, leaving the parent section as an unresolved reference.
 */
#include "timeline/VXTimelineOffsetContainer.h"

#include "core/object/TimelineTypes.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "timeline/VXSection.h"

#include <rapidjson/document.h>

VXTimelineOffsetContainer::VXTimelineOffsetContainer(uint32_t id)
    : VXObject(id, VXType_TimelineOffsetContainer),
      Parent(this, 60, nullptr, RecordPropertyChange),
      OffsetStart(this, 44, 0.0f, RecordPropertyChange),
      Type(this, 220, TimecodeOffset_Custom, RecordPropertyChange)
{
    AddProperty(&Parent);
    AddProperty(&OffsetStart);
    AddProperty(&Type);
}

void VXTimelineOffsetContainer::ReadJson(const JsonValue& json)
{
    if (!json.IsObject()) return;
    if (const JsonValue* parent = FindJsonMember("Parent", json)) PendingParent = ReadObjectRefValue(*parent);
    float offset = OffsetStart.current;
    // Reading stops at the first key that succeeds: startTime 2.5 beside OffsetStart 4 gives 2.5.
    if (ReadJsonFloat("startTime", json, offset) || ReadJsonFloat("OffsetStart", json, offset))
        OffsetStart.SetSilently(offset);
    int type = 0;
    // Without a readable Type the property keeps its value, Custom after construction; the local 0
    // is never applied.
    if (ReadJsonInt("Type", json, type))
        Type.SetSilently(type > 1 ? TimecodeOffset_Custom : TimecodeOffset_Automatic);
}
