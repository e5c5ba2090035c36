// A binding of a variable component to one MIDI control-change number, with its makers and
// reader.
#pragma once

#include "timeline/DataBind.h"

#include <cstdint>

inline constexpr uint32_t kMidiControlPropertyId = 150;

class MidiBinding : public DataBind
{
public:
    explicit MidiBinding(uint32_t id);

    // "Control", then the shared binding members. The owner writes "VXId" and "VXType" first.
    void WriteJson(JsonWriter& writer) override;
    bool ReadJson(const JsonValue& json);

    // The last MIDI value (0..127) this binding wrote.
    int32_t LastValue = 0;
    // The control-change number; a negative number disables the binding.
    VXProperty<int32_t> Control;  // 150
};

// The next free id (the pending id while objects are loaded or pasted).
MidiBinding* CreateMidiBinding();
// A binding from its JSON object by the readers' id rule; null without a valid reference.
MidiBinding* ReadMidiBindingJson(const JsonValue& json);
