// The MIDI controller: application of the bindings through the MIDI receivers, regeneration,
// removals and the "MIDIIn" section.
#include "devices/bindings/MIDIController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/AppHooks.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/bindings/BindingDeviceLinks.h"
#include "devices/bindings/BindingLists.h"
#include "devices/bindings/BindingTargets.h"
#include "devices/bindings/BindingValues.h"
#include "variables/VVariable.h"
#include "stage/SceneRoot.h"

#include <algorithm>
#include <memory>
#include <rapidjson/document.h>

namespace
{
// Holds the table of MIDI bindings and, on each ApplyBindings call, looks up every active
// binding's control in the running receivers and writes the value if it differs from the last one.
// The table is a property on the global object, and each binding remembers its own LastValue.
// Regenerate swaps the whole table inside one undo transaction, whereas ReadJson only appends, so
// emptying the table beforehand is left to Reset.
std::unique_ptr<MIDIController> gMidiController;

// The first running MIDI receiver whose latest message carries the control; its value.
bool FindControlValue(int32_t control, int32_t& value)
{
    const BindingDeviceLinks& links = GetBindingDeviceLinks();
    SceneRoot* root = GetSceneRoot();
    // The lookup is a link that may not be set; without it, or without a scene, no control has a
    // value. With several receivers the order of the device nodes decides which one answers.
    if (!root || !links.midiControlValue) return false;
    for (VDeviceNode* device : root->DeviceNodeCollection.Items())
    {
        if (!device || device->DeviceType() != DeviceType_MidiReceiver || !device->Running.Value()) continue;
        if (links.midiControlValue(*device, control, value)) return true;
    }
    return false;
}
} // namespace

MIDIController::MIDIController() : Bindings(GlobalObject(), kMidiBindingsPropertyId, RecordPropertyChange)
{
    if (VXDummyObject* global = GlobalObject())
    {
        global->AddProperty(&Bindings);
        // Remembers that the property was really added, so that the destructor detaches it only in
        // that case.
        mOnGlobalObject = true;
    }
}

MIDIController::~MIDIController()
{
    // The global object holds a pointer to this member, which must be gone before the member is
    // destroyed.
    if (mOnGlobalObject) DetachFromGlobal(&Bindings);
}

void MIDIController::ApplyBindings()
{
    for (MidiBinding* binding : Bindings.Items())
    {
        if (!binding) continue;
        VVariable* variable = binding->Variable.current;
        int32_t value = 0;
        // The order of the tests matters: the null check guards the InputSource read, and the
        // receivers are searched last, only for bindings that can use the answer.
        if (binding->Control.current < 0 || !variable || (variable->InputSource.current & InputSource_Midi) == 0 ||
            !FindControlValue(binding->Control.current, value))
        {
            binding->IdleStep();
            continue;
        }
        // Only the first receiver that carries the control is used, also when its value is
        // the one already written.
        const int32_t g = std::clamp(value, 0, 127);
        // Values 64, 64, 65 give a write, an idle step and a write. LastValue is set before the
        // write, so a value the variable refuses is not tried again until the control moves.
        if (g == binding->LastValue)
            binding->IdleStep();
        else
        {
            binding->LastValue = g;
            WriteMidiValueToVariable(*binding, g);
        }
        // Also reached after an idle step, so the frame stamp goes on for as long as the status
        // still says written.
        if (binding->BindStatus == BindStatus_Written)
            if (const auto& frame = GetAppHooks().applicationFrameNumber; frame)
                variable->lastMidiFrame = static_cast<int32_t>(frame());
    }
}

void MIDIController::WriteJson(JsonWriter& w) const
{
    w.StartObject();
    WriteBindingArray(w, "Table", Bindings.Items());
    w.EndObject();
}

void MIDIController::ReadJson(const JsonValue& section)
{
    if (!section.IsObject()) return;
    const JsonValue* table = FindJsonMember("Table", section);
    if (!table || !table->IsArray()) return;
    // Entries that are not objects or cannot be read are skipped, and the others keep their order.
    for (const JsonValue& element : table->GetArray())
        if (MidiBinding* binding = element.IsObject() ? ReadMidiBindingJson(element) : nullptr)
            Bindings.Items().push_back(binding);
}

void MIDIController::Reset() { RemoveListedBindings(Bindings.Items()); }

bool MIDIController::OnObjectRemoved(const RemovalPayload& removed) { return RemoveBindingsTakenBy(Bindings, removed); }

std::vector<MidiBinding*> MIDIController::MakeBindings(VVariable* variable)
{
    std::vector<MidiBinding*> made;
    if (!variable) return made;
    const int32_t last = LastBindableComponent(variable->dataType);
    // A negative last component leaves the list empty, which is how types that cannot be bound get
    // no binding.
    for (int32_t c = 0; c <= last; ++c)
    {
        MidiBinding* binding = CreateMidiBinding();
        binding->Variable.SetSilently(variable);
        binding->Component.SetSilently(c);
        made.push_back(binding);
    }
    return made;
}

int MIDIController::Regenerate()
{
    std::vector<MidiBinding*> made;
    for (const BindableVariable& where : CollectBindableVariables(InputSource_Midi))
        for (MidiBinding* binding : MakeBindings(where.variable)) made.push_back(binding);
    // With nothing to drop and nothing to add, no undo transaction is opened.
    if (!Bindings.Empty() || !made.empty())
    {
        UndoController* undo = GetUndoController();
        if (undo) undo->BeginTransaction("");
        // The loop walks a copy because DropTableBinding is given the table itself to work on.
        const std::vector<MidiBinding*> old = Bindings.Items();
        for (MidiBinding* binding : old) DropTableBinding(Bindings, binding, undo);
        for (size_t n = 0; n < made.size(); ++n)
        {
            // Numbers run on across variables: one with three components followed by one with a
            // single component get 0, 1, 2 and then 3. Setting them silently adds no undo record
            // besides the creation.
            made[n]->Control.SetSilently(static_cast<int32_t>(n));
            if (undo) undo->RecordObjectCreated(*made[n]);
            Bindings.PushBack(made[n]);
        }
        if (undo) undo->EndTransaction(true);
    }
    LogMessage("MIDI", LogLevel_Info, "%d new MIDI binds created", static_cast<int>(made.size()));
    return static_cast<int>(made.size());
}

MIDIController* GetMIDIController() { return gMidiController.get(); }

MIDIController* CreateMIDIController()
{
    // A second call returns the existing controller, bindings included.
    if (!gMidiController) gMidiController = std::make_unique<MIDIController>();
    return gMidiController.get();
}

void DestroyMIDIController() { gMidiController.reset(); }

void ApplyMidiBindings()
{
    if (MIDIController* controller = GetMIDIController()) controller->ApplyBindings();
}
