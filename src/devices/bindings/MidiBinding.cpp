// The MIDI binding object, its makers and its JSON.
#include "devices/bindings/MidiBinding.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"

#include <rapidjson/document.h>

// Adds a control number to the shared binding data and carries both to and from JSON. The control
// starts at -1, which leaves a new binding disabled until a number is set or read.
MidiBinding::MidiBinding(uint32_t id)
    : DataBind(id, VXType_MidiVariableBinding), Control(this, kMidiControlPropertyId, -1, RecordPropertyChange)
{
    AddProperty(&Control);
}

void MidiBinding::WriteJson(JsonWriter& w)
{
    w.Key("Control");
    w.Int(Control.current);
    WriteBindJson(w);
}

bool MidiBinding::ReadJson(const JsonValue& json)
{
    if (!json.IsObject()) return false;
    // Starts from the current number, so a missing "Control" key leaves the binding's control as
    // it is.
    int control = Control.current;
    if (ReadJsonInt("Control", json, control)) Control.SetSilently(control);
    ReadBindJson(json);
    return true;
}

MidiBinding* CreateMidiBinding()
{
    return CreateObjectWithNewId<MidiBinding>();
}

MidiBinding* ReadMidiBindingJson(const JsonValue& json)
{
    // The object must exist before its keys can be read into it.
    MidiBinding* binding = CreateObjectFromJson<MidiBinding>(json);
    if (!binding) return nullptr;
    // A paste that only makes the objects reads their keys later.
    if (SuppressReadJsonDepth() == 0) binding->ReadJson(json);
    return binding;
}
