// The MIDI bindings: their collection, the per-frame application through the MIDI receivers,
// regeneration, removals and the "MIDIIn" project section. The window "MIDI in" is in
// MidiBindingWindow.cpp.
#pragma once

#include "core/object/VXCollectionProperty.h"
#include "core/util/ObjectHousekeeping.h"
#include "devices/bindings/MidiBinding.h"

#include <vector>

class JsonWriter;
class VVariable;

inline constexpr uint32_t kMidiBindingsPropertyId = 149;

class MIDIController
{
public:
    // Bindings joins the global object's properties.
    MIDIController();
    ~MIDIController();
    MIDIController(const MIDIController&) = delete;
    MIDIController& operator=(const MIDIController&) = delete;

    // The per-frame application of every binding (ApplyMidiBindings).
    void ApplyBindings();

    // The section's value: {"Table": [...]}.
    void WriteJson(JsonWriter& writer) const;
    void ReadJson(const JsonValue& section);
    // Project reset: every binding removed and the list emptied.
    void Reset();
    bool OnObjectRemoved(const RemovalPayload& removed);

    // One binding per component of the variable (components 0, 1, ...); none for other types.
    std::vector<MidiBinding*> MakeBindings(VVariable* variable);
    // The "Regenerate" command: every binding replaced, controls numbered from 0 in order; one
    // undo step. Returns the number of new bindings.
    int Regenerate();

    // The window body (MidiBindingWindow.cpp).
    void DrawWindow();

    VXObjectCollectionProperty<MidiBinding> Bindings;  // 149, on the global object

private:
    bool mOnGlobalObject = false;
};

MIDIController* GetMIDIController();
MIDIController* CreateMIDIController();
void DestroyMIDIController();
// Applies the MIDI bindings of the process-wide controller; nothing without one.
void ApplyMidiBindings();
