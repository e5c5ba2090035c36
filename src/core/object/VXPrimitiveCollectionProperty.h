// Ordered lists of plain values held as properties (numbers, vectors): every edit reaches the
// change callback with a change record (kinds 0 insert, 1 erase, 2 modify, 3 clear) that holds
// the old values, so undo and redo rebuild the list from the record alone.
#pragma once

#include "core/object/VXCollectionProperty.h"

#include <rapidjson/document.h>

template <class T>
class VXPrimitiveCollectionProperty : public VXCollectionPropertyBase<T>
{
public:
    using Record = CollectionChangeRecord<T>;
    using Change = CollectionSingleChange<T>;

    VXPrimitiveCollectionProperty(VXObject* owner, uint32_t id, PropertyCallback callback,
                                  PropertyCallback second = {})
        : VXCollectionPropertyBase<T>(owner, id, std::move(callback), std::move(second))
    {
    }

    virtual const std::vector<T>& Items() const = 0;
    virtual std::vector<T>& Items() = 0;
    size_t Size() const { return Items().size(); }
    const T& At(size_t index) const { return Items()[index]; }

    void PushBack(const T& value)
    {
        Change c{CollectionChange_Insert, {}, static_cast<uint32_t>(Items().size())};
        this->Apply(std::move(c), [&] { Items().push_back(value); });
    }
    void InsertAt(const T& value, size_t index)
    {
        if (index > Items().size()) return;
        Change c{CollectionChange_Insert, {}, static_cast<uint32_t>(index)};
        this->Apply(std::move(c), [&] { Items().insert(Items().begin() + static_cast<std::ptrdiff_t>(index), value); });
    }
    void Erase(size_t index)
    {
        if (index >= Items().size()) return;
        Change c{CollectionChange_Erase, {Items()[index]}, static_cast<uint32_t>(index)};
        this->Apply(std::move(c), [&] { Items().erase(Items().begin() + static_cast<std::ptrdiff_t>(index)); });
    }
    // Records only a real change; inside a batch a repeated modify of an index is kept once
    // (see ReplacedInBatch).
    void SetAt(size_t index, const T& value)
    {
        if (index >= Items().size() || ValueFormEqual(Items()[index], value)) return;
        if (this->ReplacedInBatch(index))
        {
            Items()[index] = value;
            return;
        }
        Change c{CollectionChange_Replace, {Items()[index]}, static_cast<uint32_t>(index)};
        this->Apply(std::move(c), [&] { Items()[index] = value; });
    }
    void Clear()
    {
        Change c{CollectionChange_Clear, Items(), 0};
        this->Apply(std::move(c), [&] { Items().clear(); });
    }

    // Undo inverts the changes (last made first); redo takes "After". A record of the wrong
    // shape fails and leaves the list as it was.
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override
    {
        const JsonValue* isChange = FindJsonMember("IsChange", json);
        bool incremental = true;
        if (isChange) incremental = isChange->IsBool() && isChange->GetBool();
        std::vector<T> result;
        if (!incremental || !usePrevious)
        {
            const JsonValue* side = FindJsonMember(!incremental && usePrevious ? "Before" : "After", json);
            if (!side || !ReadList(*side, result)) return false;
        }
        else
        {
            const JsonValue* changes = FindJsonMember("Changes", json);
            const JsonValue* after = FindJsonMember("After", json);
            if (!changes || !changes->IsArray() || !after || !ReadList(*after, result)) return false;
            for (const JsonValue& c : changes->GetArray())
            {
                if (!c.IsObject()) return false;
                const JsonValue* kind = FindJsonMember("Kind", c);
                const JsonValue* index = FindJsonMember("Index", c);
                if (!kind || !kind->IsInt64() || !index || !index->IsUint()) return false;
                const size_t n = index->GetUint();
                T item{};
                const JsonValue* itemJson = FindJsonMember("Item", c);
                switch (kind->GetInt64())
                {
                case CollectionChange_Insert:
                    if (n >= result.size()) return false;
                    result.erase(result.begin() + static_cast<std::ptrdiff_t>(n));
                    break;
                case CollectionChange_Erase:
                    if (!itemJson || !ReadValueForm(*itemJson, item) || n > result.size()) return false;
                    result.insert(result.begin() + static_cast<std::ptrdiff_t>(n), item);
                    break;
                case CollectionChange_Replace:
                    if (!itemJson || !ReadValueForm(*itemJson, item) || n >= result.size()) return false;
                    result[n] = item;
                    break;
                case CollectionChange_Clear: {
                    std::vector<T> restored;
                    const JsonValue* items = FindJsonMember("Items", c);
                    if (!items || !ReadList(*items, restored)) return false;
                    result.insert(result.end(), restored.begin(), restored.end());
                    break;
                }
                default: break;
                }
            }
        }
        // A list of a fixed length (the four edges of a soft edge) refuses a record of any other.
        if (RequiredSize != 0 && result.size() != RequiredSize) return false;
        // A bounded list keeps the front of a longer record, as its file reader does.
        if (MostItems != 0 && result.size() > MostItems)
        {
            if (OnCut) OnCut(result.size());
            result.resize(MostItems);
        }
        Items() = std::move(result);
        this->CallChange(nullptr, PropFlag_FromRecord);
        return true;
    }

    // When not 0, records that would leave the list at another length fail.
    size_t RequiredSize = 0;
    // When not 0, a record that would leave more items keeps the first MostItems; OnCut, when
    // set, is told how many the record held.
    size_t MostItems = 0;
    void (*OnCut)(size_t had) = nullptr;

private:
    static void WriteList(JsonWriter& w, const std::vector<T>& list)
    {
        w.StartArray();
        for (const T& item : list) WriteValueForm(w, item);
        w.EndArray();
    }
    static bool ReadList(const JsonValue& array, std::vector<T>& out)
    {
        if (!array.IsArray()) return false;
        out.clear();
        for (const JsonValue& v : array.GetArray())
        {
            T item{};
            if (!ReadValueForm(v, item)) return false;
            out.push_back(item);
        }
        return true;
    }

protected:
    const std::vector<T>& CurrentItems() const override { return Items(); }
    void WriteItems(JsonWriter& w, const std::vector<T>& list) const override { WriteList(w, list); }
    // An erase or replace carries the value it took away.
    void WriteChangedItem(JsonWriter& w, const Change& change) const override
    {
        if (change.items.empty()) return;
        w.Key("Item");
        WriteValueForm(w, change.items.front());
    }
};

// The value collection that owns its items.
template <class T>
class VXCollectionProperty : public VXPrimitiveCollectionProperty<T>
{
public:
    using VXPrimitiveCollectionProperty<T>::VXPrimitiveCollectionProperty;
    const std::vector<T>& Items() const override { return items; }
    std::vector<T>& Items() override { return items; }
    std::vector<T> items;
};
