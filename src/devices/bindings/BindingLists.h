// What the MIDI and the OSC controllers do alike to their lists of bindings: leave the global
// object's properties, take bindings out of a table with their undo records, remove the listed
// bindings of a list, and write a list as a JSON array of objects.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXCollectionProperty.h"
#include "core/object/VXDummyObject.h"
#include "core/util/JsonWriter.h"
#include "devices/bindings/BindingTargets.h"

#include <algorithm>
#include <vector>

// Takes the property out of the global object's properties (a controller going away).
inline void DetachFromGlobal(VXCallbackPropertyBase* property)
{
    if (VXDummyObject* global = GlobalObject())
    {
        auto& list = global->Properties;
        list.erase(std::remove(list.begin(), list.end(), property), list.end());
    }
}

// Erases the binding's entry from the table (when it is there), then, for a binding, records
// its removal on `undo` (when given) and removes the object.
template <class Binding>
void DropTableBinding(VXObjectCollectionProperty<Binding>& table, Binding* binding, UndoController* undo)
{
    auto& items = table.Items();
    const auto it = std::find(items.begin(), items.end(), binding);
    if (it != items.end()) table.Erase(static_cast<size_t>(it - items.begin()));
    if (!binding) return;
    if (undo) undo->RecordObjectRemoved(*binding);
    RemoveObject(binding);
}

// The table's bindings whose variable goes with the removed object are erased, last first,
// each removed with an undo record. True when any went.
template <class Binding>
bool RemoveBindingsTakenBy(VXObjectCollectionProperty<Binding>& table, const RemovalPayload& removed)
{
    bool any = false;
    for (size_t i = table.Size(); i-- > 0;)
    {
        Binding* binding = table.Items()[i];
        if (!binding || !RemovalTakesBinding(*binding, removed)) continue;
        table.Erase(i);
        if (UndoController* undo = GetUndoController()) undo->RecordObjectRemoved(*binding);
        RemoveObject(binding);
        any = true;
    }
    return any;
}

// Every binding of the list still listed is removed (no undo record); the list is emptied.
template <class Binding>
void RemoveListedBindings(std::vector<Binding*>& list)
{
    for (Binding* binding : list)
        if (binding && IsObjectListed(binding)) RemoveObject(binding);
    list.clear();
}

// `key` and an array of the bindings, each an object of its identity and its own members.
template <class Binding>
void WriteBindingArray(JsonWriter& w, const char* key, const std::vector<Binding*>& list)
{
    w.Key(key);
    w.StartArray();
    for (Binding* binding : list)
    {
        if (!binding) continue;
        w.StartObject();
        WriteObjectIdentity(*binding, w);
        binding->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
}
