// The OSC and MIDI bindings in the program: the two controllers at their places in the
// creation order, the per-frame dispatch, the "OSC" and "MIDIIn" sections with their reset
// steps, the removal listeners, the undo handlers of MIDI bindings and the bodies of the
// windows "OSC in", "Control by OSC" and "MIDI in".
#include "devices/bindings/BindingsRegistration.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXObject.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"
#include "devices/bindings/MIDIController.h"
#include "devices/bindings/OSCController.h"

#include <algorithm>
#include <rapidjson/document.h>

namespace
{
constexpr int kOscInWindow = 27;
constexpr int kControlByOscWindow = 36;
constexpr int kMidiInWindow = 37;
// Reset steps: the bindings are emptied before the objects are pruned, and the default master
// bindings come back after it.
constexpr int kResetEmptyBindings = 24;
constexpr int kResetDefaultMasters = 30;

// The key is written already: its value must follow even without a controller.
void WriteEmptySection(JsonWriter& w)
{
    w.StartObject();
    w.EndObject();
}

bool RecreateMidiBinding(const JsonValue& data) { return ReadMidiBindingJson(data) != nullptr; }

bool RemoveMidiBinding(const JsonValue& data)
{
    unsigned id = 0;
    if (!data.IsObject() || !ReadJsonUint("VXId", data, id)) return false;
    auto* binding = dynamic_cast<MidiBinding*>(FindObjectById(id));
    // Nothing to take away is a record that could not be applied in full, not a success.
    if (!binding) return false;
    // A binding still in the table keeps its place until the table's own record is undone.
    if (MIDIController* midi = GetMIDIController())
    {
        auto& items = midi->Bindings.Items();
        items.erase(std::remove(items.begin(), items.end(), binding), items.end());
    }
    RemoveObject(binding);
    return true;
}
} // namespace

void RegisterBindings(Registrar& r)
{
    r.Controller(ControllerRow::OscController, [] { CreateOSCController(); });
    r.Controller(ControllerRow::MidiController, [] { CreateMIDIController(); });

    // The receivers deliver a new frame on each device frame; a message acts once per frame.
    r.Update(UpdateRow::DeviceUpdates, [] {
        if (OSCController* osc = GetOSCController()) osc->NoteDeviceFrame();
    });
    r.Update(UpdateRow::OscAndBindings, [] {
        if (OSCController* osc = GetOSCController()) osc->Update();
        ApplyMidiBindings();
    });

    r.Section(
        "OSC",
        [](const JsonValue& section) {
            if (OSCController* osc = GetOSCController()) osc->ReadJson(section);
        },
        [](JsonWriter& w, bool) {
            if (OSCController* osc = GetOSCController())
                osc->WriteJson(w);
            else
                WriteEmptySection(w);
        });
    r.Section(
        "MIDIIn",
        [](const JsonValue& section) {
            if (MIDIController* midi = GetMIDIController()) midi->ReadJson(section);
        },
        [](JsonWriter& w, bool) {
            if (MIDIController* midi = GetMIDIController())
                midi->WriteJson(w);
            else
                WriteEmptySection(w);
        });
    r.Reset(kResetEmptyBindings, [] {
        if (OSCController* osc = GetOSCController()) osc->Reset();
        if (MIDIController* midi = GetMIDIController()) midi->Reset();
    });
    r.Reset(kResetDefaultMasters, [] {
        if (OSCController* osc = GetOSCController()) osc->CreateMasterBindings();
    });

    r.Removal(RemovalStep::OscController, [](const RemovalPayload& removed) {
        if (OSCController* osc = GetOSCController()) osc->OnObjectRemoved(removed);
    });
    r.Removal(RemovalStep::MidiController, [](const RemovalPayload& removed) {
        if (MIDIController* midi = GetMIDIController()) midi->OnObjectRemoved(removed);
    });
    r.UndoHandlers(VXType_MidiVariableBinding, ObjectUndoHandlers{RecreateMidiBinding, RemoveMidiBinding});
    // A record that takes an OSC binding away asks the controller's lists first.
    OscBindingReleaseHook() = [](OscBinding& binding) {
        OSCController* osc = GetOSCController();
        return !osc || osc->LetGoOfBinding(binding);
    };

    r.WindowBody(kOscInWindow, [] {
        if (OSCController* osc = GetOSCController()) osc->DrawBindingWindow();
    });
    r.WindowBody(kControlByOscWindow, [] {
        if (OSCController* osc = GetOSCController()) osc->DrawControlWindow();
    });
    r.WindowBody(kMidiInWindow, [] {
        if (MIDIController* midi = GetMIDIController()) midi->DrawWindow();
    });
}

void UnregisterBindings()
{
    OscBindingReleaseHook() = nullptr;
    DestroyMIDIController();
    DestroyOSCController();
}
