// What the timeline and timeline-group writers share: a DMX range as a pair of integers, and a
// list of objects each behind its own identity.
#pragma once

#include "core/object/VXObject.h"
#include "core/util/JsonWriter.h"

#include <glm/vec2.hpp>

#include <vector>

// `key` with the range as a two-integer array.
inline void WriteIntPair(JsonWriter& w, const char* key, const glm::ivec2& range)
{
    w.Key(key);
    w.StartArray();
    w.Int(range.x);
    w.Int(range.y);
    w.EndArray();
}

// `key` with an array of one object per item: its identity, then its own members. `object`
// gives the item's object; an item without one is left out.
template <class T, class ObjectOfItem>
void WriteObjectList(JsonWriter& w, const char* key, const std::vector<T*>& items, ObjectOfItem&& object)
{
    w.Key(key);
    w.StartArray();
    for (T* item : items)
    {
        VXObject* o = object(item);
        if (!o) continue;
        w.StartObject();
        WriteObjectIdentity(*o, w);
        o->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
}
