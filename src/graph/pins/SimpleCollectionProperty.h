// An ordered list of plain values (texts, numbers) held as one property: an edit of the list
// reaches the change callback once, and its change record holds the whole list before and
// after, so undo and redo restore the list as it was.
#pragma once

#include "core/object/VXProperty.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <vector>

template <class T>
class VXSimpleCollectionProperty : public VXCallbackPropertyBase
{
public:
    VXSimpleCollectionProperty(VXObject* owner, uint32_t id, PropertyCallback callback, PropertyCallback second = {})
        : VXCallbackPropertyBase(owner, id, std::move(callback), std::move(second))
    {
    }

    const std::vector<T>& Items() const { return current; }
    size_t Size() const { return current.size(); }
    bool Empty() const { return current.empty(); }
    // The item at a position, or null outside the list.
    const T* At(size_t position) const { return position < current.size() ? &current[position] : nullptr; }

    // Replaces the list as one edit (no change: no callback).
    void Set(const std::vector<T>& items, int flags = PropFlag_Edit)
    {
        if (items == current) return;
        current = items;
        CallChange(nullptr, flags);
        previous = current;
    }
    // Replaces the list without a change record.
    void SetSilently(const std::vector<T>& items) { current = previous = items; }
    void AppendSilently(const T& item)
    {
        current.push_back(item);
        previous = current;
    }
    void ClearSilently()
    {
        current.clear();
        previous.clear();
    }
    bool Contains(const T& item) const
    {
        for (const T& value : current)
            if (value == item) return true;
        return false;
    }
    // Silent edits in place: no change record, no callback.
    void EraseAt(size_t position)
    {
        if (position >= current.size()) return;
        current.erase(current.begin() + static_cast<std::ptrdiff_t>(position));
        previous = current;
    }
    void PushBack(const T& item) { AppendSilently(item); }

    // One change made in steps: the list is remembered, the caller edits `current`, and
    // EndChange reports the whole edit once (nothing when the list came out the same).
    void BeginChange() { previous = current; }
    void EndChange(int flags = PropFlag_Edit)
    {
        if (previous == current) return;
        CallChange(nullptr, flags);
        previous = current;
    }

    void SerializeChange(JsonWriter& w, void*) override
    {
        w.StartObject();
        w.Key("Prev");
        WriteList(w, previous);
        w.Key("Current");
        WriteList(w, current);
        w.EndObject();
    }
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override
    {
        if (!ReadSide(json, usePrevious)) return false;
        CallChange(nullptr, PropFlag_FromRecord);
        previous = current;
        return true;
    }
    bool ReadAndCommit(const JsonValue& json, bool usePrevious) override
    {
        std::vector<T> before = current;
        if (!ReadSide(json, usePrevious)) return false;
        std::vector<T> after = current;
        current = before;
        Set(after, PropFlag_Edit);
        return true;
    }

    std::vector<T> current;
    std::vector<T> previous;

private:
    static void WriteList(JsonWriter& w, const std::vector<T>& items)
    {
        w.StartArray();
        for (const T& item : items) WriteValueForm(w, item);
        w.EndArray();
    }
    bool ReadSide(const JsonValue& json, bool usePrevious)
    {
        const JsonValue* side = FindJsonMember(usePrevious ? "Prev" : "Current", json);
        if (!side || !side->IsArray()) return false;
        std::vector<T> items;
        for (const JsonValue& element : side->GetArray())
        {
            T item{};
            if (!ReadValueForm(element, item)) return false;
            items.push_back(std::move(item));
        }
        current = std::move(items);
        return true;
    }
};
