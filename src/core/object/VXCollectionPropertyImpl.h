// Out-of-line part of VXObjectCollectionProperty: reading change records back.
#pragma once

#include "core/util/JsonReaders.h"

// Small helpers over the array API, defined in VXCollectionProperty.cpp so that this header
// needs only the forward declarations of the JSON library.
bool CollectionRecordIds(const JsonValue& array, std::vector<uint32_t>& out);
// Each element of "Changes": kind, index, first "Item", "Items"; false entries are skipped.
struct CollectionRecordChange
{
    bool hasKind = false, hasIndex = false, hasItem = false, hasItems = false;
    int64_t kind = 0;
    uint32_t index = 0;
    uint32_t item = 0;
    std::vector<uint32_t> itemList;
};
bool CollectionRecordChanges(const JsonValue& array, std::vector<CollectionRecordChange>& out);
// Looks up a member and tells whether it is an array.
const JsonValue* CollectionRecordArray(const char* name, const JsonValue& json);

template <class T>
bool VXObjectCollectionProperty<T>::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    const JsonValue* isChange = FindJsonMember("IsChange", json);
    if (!isChange)
    {
        this->CallChange(nullptr, PropFlag_FromRecord);
        return true;
    }
    bool incremental = false;
    ReadJsonBool("IsChange", json, incremental);

    auto rebuildSkippingMissing = [&](const JsonValue& array) {
        std::vector<uint32_t> ids;
        CollectionRecordIds(array, ids);
        std::vector<T*> rebuilt;
        for (uint32_t id : ids)
            if (T* o = Lookup(id)) rebuilt.push_back(o);
        Install(std::move(rebuilt));
        return true;
    };

    if (!incremental)
    {
        const JsonValue* side = CollectionRecordArray(usePrevious ? "Before" : "After", json);
        if (!side) return false;
        return rebuildSkippingMissing(*side);
    }
    if (!usePrevious)
    {
        const JsonValue* after = CollectionRecordArray("After", json);
        if (!after) return false;
        return rebuildSkippingMissing(*after);
    }

    const JsonValue* changes = CollectionRecordArray("Changes", json);
    const JsonValue* after = CollectionRecordArray("After", json);
    if (!changes || !after) return false;

    // The list is put together aside and installed once, whichever way the record ends.
    std::vector<uint32_t> ids;
    CollectionRecordIds(*after, ids);
    std::vector<T*> list;
    for (uint32_t id : ids)
    {
        T* o = Lookup(id);
        if (!o)
        {
            Install(std::move(list));
            return false;
        }
        list.push_back(o);
    }

    std::vector<CollectionRecordChange> recorded;
    CollectionRecordChanges(*changes, recorded);
    auto undoChanges = [&]() -> bool {
        for (const CollectionRecordChange& c : recorded)
        {
            if (!c.hasKind || !c.hasIndex) continue;
            size_t n = c.index;
            switch (c.kind)
            {
            case CollectionChange_Insert:
                if (n >= list.size()) return false;
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(n));
                break;
            case CollectionChange_Erase:
            {
                if (!c.hasItem || n > list.size()) return false;
                T* o = Lookup(c.item);
                if (!o) return false;
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(n), o);
                break;
            }
            case CollectionChange_Replace:
            {
                if (!c.hasItem || n >= list.size()) return false;
                T* o = Lookup(c.item);
                if (!o) return false;
                list[n] = o;
                break;
            }
            case CollectionChange_Clear:
                if (!c.hasItems) return false;
                for (uint32_t id : c.itemList)
                {
                    T* o = Lookup(id);
                    if (!o) return false;
                    list.push_back(o);
                }
                break;
            default:
                break;
            }
        }
        return true;
    };
    const bool ok = undoChanges();
    Install(std::move(list));
    return ok;
}
