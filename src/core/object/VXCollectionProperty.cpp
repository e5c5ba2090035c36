#include "core/object/VXCollectionProperty.h"

#include <rapidjson/document.h>

namespace
{
// A number outside 32 bits (a negative one too) names no object and no place in a list: cut to
// 32 bits it would name some other object, or erase some other entry.
bool ReadId(const JsonValue& v, uint32_t& out)
{
    if (!(v.IsUint() || v.IsInt() || v.IsUint64() || v.IsInt64())) return false;
    out = v.IsUint() ? v.GetUint() : kNullObjectRef;
    return true;
}
}

const JsonValue* CollectionRecordArray(const char* name, const JsonValue& json)
{
    const JsonValue* v = FindJsonMember(name, json);
    return v && v->IsArray() ? v : nullptr;
}

bool CollectionRecordIds(const JsonValue& array, std::vector<uint32_t>& out)
{
    out.clear();
    if (!array.IsArray()) return false;
    for (const JsonValue& v : array.GetArray())
    {
        uint32_t id = 0;
        // An element that is not a number names no object: it is looked up as none.
        out.push_back(ReadId(v, id) ? id : kNullObjectRef);
    }
    return true;
}

bool CollectionRecordChanges(const JsonValue& array, std::vector<CollectionRecordChange>& out)
{
    out.clear();
    if (!array.IsArray()) return false;
    for (const JsonValue& v : array.GetArray())
    {
        CollectionRecordChange c;
        if (v.IsObject())
        {
            auto kind = v.FindMember("Kind");
            if (kind != v.MemberEnd() && kind->value.IsInt64())
            {
                c.hasKind = true;
                c.kind = kind->value.GetInt64();
            }
            auto index = v.FindMember("Index");
            if (index != v.MemberEnd()) c.hasIndex = ReadId(index->value, c.index);
            auto item = v.FindMember("Item");
            if (item != v.MemberEnd()) c.hasItem = ReadId(item->value, c.item);
            auto items = v.FindMember("Items");
            if (items != v.MemberEnd() && items->value.IsArray())
                c.hasItems = CollectionRecordIds(items->value, c.itemList);
        }
        out.push_back(std::move(c));
    }
    return true;
}
