// An ordered list of texts held as a property (machine names chosen by hand): every edit is
// one change with the list before and after, so undo and redo restore the whole list.
#pragma once

#include "core/object/VXProperty.h"

#include <rapidjson/document.h>
#include <string>
#include <vector>

class TextListProperty : public VXCallbackPropertyBase
{
public:
    TextListProperty(VXObject* owner, uint32_t id, PropertyCallback callback, PropertyCallback second = {})
        : VXCallbackPropertyBase(owner, id, std::move(callback), std::move(second))
    {
    }

    const std::vector<std::string>& Items() const { return items; }
    bool Contains(const std::string& text) const
    {
        for (const std::string& item : items)
            if (item == text) return true;
        return false;
    }
    // Appends without a change record (readers).
    void AppendSilently(const std::string& text) { items.push_back(text); }

    // One change: the list is remembered, edited by the caller, then the callback runs once.
    void BeginChange() { before = items; changing = true; }
    void EndChange(int flags = PropFlag_Edit)
    {
        if (!changing) return;
        changing = false;
        if (before == items) return;
        CallChange(nullptr, flags);
        before = items;
    }
    // Erases the first equal text as one change; false when it is not in the list.
    bool EraseFirst(const std::string& text)
    {
        for (size_t i = 0; i < items.size(); ++i)
        {
            if (items[i] != text) continue;
            BeginChange();
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            EndChange();
            return true;
        }
        return false;
    }

    void SerializeChange(JsonWriter& w, void*) override
    {
        w.StartObject();
        w.Key("Prev");
        WriteList(w, before);
        w.Key("Current");
        WriteList(w, items);
        w.EndObject();
    }
    bool DeserializeChange(const JsonValue& json, bool usePrevious) override
    {
        const JsonValue* side = FindJsonMember(usePrevious ? "Prev" : "Current", json);
        if (!side || !side->IsArray()) return false;
        std::vector<std::string> list;
        for (const JsonValue& e : side->GetArray())
            if (e.IsString()) list.emplace_back(e.GetString(), e.GetStringLength());
        items = list;
        before = list;
        CallChange(nullptr, PropFlag_FromRecord);
        return true;
    }
    bool ReadAndCommit(const JsonValue&, bool) override { return false; }

    std::vector<std::string> items;

private:
    static void WriteList(JsonWriter& w, const std::vector<std::string>& list)
    {
        w.StartArray();
        for (const std::string& text : list) w.String(text);
        w.EndArray();
    }

    std::vector<std::string> before;
    bool changing = false;
};
