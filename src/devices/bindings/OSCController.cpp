// The OSC controller: its lists, the value lookup through the OSC receivers, the per-frame
// dispatch, regeneration, removals and the "OSC" section.
#include "devices/bindings/OSCController.h"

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
#include "devices/network/OscMessage.h"
#include "layers/VLayer.h"
#include "variables/VVariable.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/SceneRoot.h"
#include "stage/ViewportActor.h"
#include "timeline/OscCues.h"
#include "timeline/TimelineDmxControl.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <rapidjson/document.h>

namespace
{
// Routes OSC messages to bound variables, the master faders, timeline transport and cues, and
// maintains the bindings that do so. Update runs the passes, and each goes through FetchFresh,
// which finds the message by address and lets a binding act once per device frame. Lookups are
// cached for the length of one Update. Variable bindings live in the table on the global object,
// master bindings in a separate list whose order decides their role, and the timeline, marker and
// section bindings belong to their timeline elements.
std::unique_ptr<OSCController> gOscController;

// The first argument as the bindings use it; false for a kind they do not read (the receiver
// then counts as holding nothing).
bool FirstArgument(const OscMessage& message, OscBindValue& out)
{
    // The result is cleared first, so a message without arguments counts as found but has kind
    // None, and the writers then leave the variable alone.
    out = OscBindValue();
    if (message.arguments.empty()) return true;
    const OscArgument& a = message.arguments.front();
    switch (a.type)
    {
    case 'N': return true;
    case 'i':
        out.kind = OscBindValue::Int32;
        out.i = static_cast<int32_t>(a.integer);
        return true;
    case 'f':
        out.kind = OscBindValue::Float;
        out.f = static_cast<float>(a.number);
        return true;
    case 's':
        out.kind = OscBindValue::String;
        out.s = a.text;
        return true;
    default: return false;
    }
}

void StampOscInput(VVariable* variable)
{
    // The frame counter is a hook that may not be set; the stamp is then left out.
    const auto& frame = GetAppHooks().applicationFrameNumber;
    if (variable && frame) variable->lastOscFrame = static_cast<int32_t>(frame());
}
} // namespace

void SanitizeOscAddress(std::string& text)
{
    // The slash is not in the set, so the path survives: "/vx/gv/Key Light_2" becomes
    // "/vx/gv/KeyLight2". Names that differ only in these characters end up with the same address.
    for (char c : std::string(" #*,.?[]{}@_-"))
        text.erase(std::remove(text.begin(), text.end(), c), text.end());
}

OSCController::OSCController()
    : Bindings(GlobalObject(), kOscBindingsPropertyId, RecordPropertyChange),
      ControlEnable(GlobalObject(), kOscControlEnablePropertyId, false, RecordPropertyChange)
{
    // The master bindings exist even without a global object; only the two properties depend on
    // it.
    CreateMasterBindings();
    if (VXDummyObject* global = GlobalObject())
    {
        global->AddProperty(&Bindings);
        global->AddProperty(&ControlEnable);
        mOnGlobalObject = true;
    }
}

OSCController::~OSCController()
{
    // Only properties that the constructor added are taken off again.
    if (!mOnGlobalObject) return;
    DetachFromGlobal(&Bindings);
    DetachFromGlobal(&ControlEnable);
}

void OSCController::CreateMasterBindings()
{
    const struct
    {
        uint32_t id;
        const char* address;
        // The order is binding: UpdateMasterBindings treats position 0 as opacity and position 1
        // as volume.
        const char* label;
    } masters[] = {{kMasterFadeBindingId, kMasterFadeAddress, "Master fade"},
                   {kMasterVolumeBindingId, kMasterVolumeAddress, "Master volume"}};
    for (const auto& m : masters)
    {
        // The ids are fixed and the bindings are appended, so the list has to be empty before this
        // is called; ReadJson and Reset both clear it first.
        OscBinding* binding = CreateObject<OscBinding>(m.id);
        binding->Address.SetSilently(m.address);
        binding->Label = m.label;
        MasterBindings.push_back(binding);
    }
}

// ---- lookup and dispatch ------------------------------------------------------------------

bool OSCController::GetOscValue(const std::string& address, OscBindValue& out)
{
    // Misses are cached as well as hits, so an address that no receiver holds is searched for only
    // once per pass, however many bindings share it.
    if (auto it = mFrameLookups.find(address); it != mFrameLookups.end())
    {
        out = it->second.value;
        return it->second.found;
    }
    Lookup lookup;
    const BindingDeviceLinks& links = GetBindingDeviceLinks();
    SceneRoot* root = GetSceneRoot();
    if (root && links.findOscMessage)
        for (VDeviceNode* device : root->DeviceNodeCollection.Items())
        {
            if (!device || device->DeviceType() != DeviceType_OscReceiver || !device->Running.Value()) continue;
            OscMessage message;
            if (!FindReceiverMessage(*device, address, message)) continue;
            // A first argument of an unsupported type does not end the search: the next running
            // receiver may hold the same address with a usable one. FirstArgument has already
            // reset the value, so nothing of the refused message remains.
            if (!FirstArgument(message, lookup.value)) continue;
            lookup.found = true;
            break;
        }
    mFrameLookups.emplace(address, lookup);
    out = lookup.value;
    return lookup.found;
}

bool OSCController::FindReceiverMessage(VDeviceNode& receiver, const std::string& address, OscMessage& out)
{
    const BindingDeviceLinks& links = GetBindingDeviceLinks();
    return links.findOscMessage && links.findOscMessage(receiver, address, out);
}

bool OSCController::FetchFresh(OscBinding& binding, const std::string& address, OscBindValue& out)
{
    // Each binding carries its own mark, so two bindings on one address both receive the message.
    // If Update runs twice while the device frame count is 7, the second run is idle; at 8 the
    // binding may act again.
    if (address.empty() || !GetOscValue(address, out) || binding.LastHandledDeviceFrame == mDeviceFrames)
    {
        binding.IdleStep();
        return false;
    }
    // Marked before the caller looks at the value, so a message that is then refused or empty is
    // also used up for this device frame.
    binding.LastHandledDeviceFrame = mDeviceFrames;
    return true;
}

void OSCController::UpdateVariableBindings()
{
    for (OscBinding* binding : Bindings.Items())
    {
        if (!binding) continue;
        VVariable* variable = binding->Variable.current;
        // A variable that does not have OSC among its input sources keeps its binding, but the
        // binding stays idle and its address is not looked up.
        if (!variable || (variable->InputSource.current & InputSource_Osc) == 0)
        {
            binding->IdleStep();
            continue;
        }
        OscBindValue value;
        if (!FetchFresh(*binding, binding->Address.current, value)) continue;
        // A message without argument (or with nil) changes nothing, not even the status.
        WriteOscValueToVariable(*binding, value);
        if (binding->BindStatus == BindStatus_Written) StampOscInput(variable);
    }
}

void OSCController::UpdateMasterBindings()
{
    VideoOutputController* outputs = GetVideoOutputController();
    for (size_t i = 0; i < MasterBindings.size(); ++i)
    {
        OscBinding* binding = MasterBindings[i];
        OscBindValue value;
        if (!binding || !FetchFresh(*binding, binding->Address.current, value)) continue;
        // Only floats move a master: an OSC integer 1 is marked as refused.
        if (value.kind != OscBindValue::Float)
        {
            binding->MarkHandled(false);
            continue;
        }
        // NaN is caught first because its comparisons are all false and std::clamp would hand it
        // back unchanged.
        const float v = std::isnan(value.f) ? 0.0f : std::clamp(value.f, 0.0f, 1.0f);
        // The role follows the position in the list, not the address.
        VXProperty<float>* target = !outputs ? nullptr
                                    : i == 0 ? &outputs->MasterOpacity
                                    : i == 1 ? &outputs->MasterVolume
                                             : nullptr;
        if (target)
        {
            // The silent set makes no undo record, so NotifySecond has to be called by hand
            // afterwards.
            target->SetSilently(v);
            target->NotifySecond();
        }
        // Marked as written even when no target exists, because the message itself was acceptable.
        binding->MarkHandled(true);
    }
}

void OSCController::UpdateTimelineBindings()
{
    TimelineManager* manager = GetTimelineManager();
    if (!manager) return;
    for (VXTimeline* timeline : manager->AllTimelines())
    {
        for (size_t k = 0; k < timeline->OscBindings.size(); ++k)
        {
            // The position k in the timeline's list selects the transport action, so reordering
            // this list changes what each address does.
            OscBinding* binding = timeline->OscBindings[k];
            OscBindValue value;
            if (!binding || !FetchFresh(*binding, binding->Address.current, value)) continue;
            // Any message does: its value does not matter.
            binding->MarkHandled(true);
            ApplyTimelineDmxControl(*timeline, TransportActionDmxValue(*timeline, static_cast<int>(k)));
        }
        // Markers first, then sections.
        for (VMarker* marker : timeline->GetMarkers(false))
            if (marker && marker->Binding && FetchCue(*marker->Binding, marker->Cue.current, marker->CueAddress()))
                TriggerMarkerCue(*timeline, *marker);
        // FetchCue comes last in the condition, so the status of a section's binding changes only
        // when both the section and its binding exist.
        for (VXSection* section : timeline->GetSections(false))
            if (section && section->Binding && FetchCue(*section->Binding, section->Cue.current, section->CueAddress()))
                TriggerSectionCue(*timeline, *section);
    }
}

bool OSCController::FetchCue(OscBinding& binding, bool isCue, const std::string& address)
{
    OscBindValue value;
    // The cue test comes before the lookup, so the message is not used up while the element is not
    // a cue.
    if (!isCue)
    {
        // An element that is not used as a cue is not triggered by OSC.
        binding.IdleStep();
        return false;
    }
    if (!FetchFresh(binding, address, value)) return false;
    binding.MarkHandled(true);
    return true;
}

void OSCController::Update()
{
    // Each address is asked of the receivers once per frame.
    mFrameLookups.clear();
    // Variable bindings work whether or not control by OSC is enabled; the switch covers only the
    // masters and the timelines.
    UpdateVariableBindings();
    if (ControlEnable.current)
    {
        UpdateMasterBindings();
        UpdateTimelineBindings();
    }
    // Cleared again so that a GetOscValue call made after this pass asks the receivers instead of
    // reading results kept from it.
    mFrameLookups.clear();
}

// ---- project section --------------------------------------------------------------------

void OSCController::WriteJson(JsonWriter& w) const
{
    w.StartObject();
    WriteBindingArray(w, "Table", Bindings.Items());
    w.Key("Control.Enable");
    w.Bool(ControlEnable.current);
    // Written in list order, which has to be kept because the position says which master a binding
    // drives.
    WriteBindingArray(w, "Control.Master", MasterBindings);
    w.EndObject();
}

void OSCController::ReadJson(const JsonValue& section)
{
    // The present masters go first; otherwise the ones read below would be appended behind them
    // and positions 0 and 1 would still be the old pair.
    RemoveListedBindings(MasterBindings);
    if (!section.IsObject())
    {
        // A section that is not an object still leaves the two default masters, while the table
        // and the enable switch stay as they were.
        CreateMasterBindings();
        return;
    }

    auto& items = Bindings.Items();
    const JsonValue* older = nullptr;
    // When this key is found, "Table" is not read, even if both are present.
    if (FindJsonContainerMember("Table state", section, older))
    {
        // Older projects hold the table as an array or as an object of elements.
        for (const JsonValue* each : JsonContainerElements(*older))
        {
            const JsonValue& element = *each;
            // An element without a valid timeline reference is passed over; the rest of the
            // section is still read.
            const JsonValue* sequence = element.IsObject() ? FindJsonMember("Sequence", element) : nullptr;
            // The reference only has to be valid; the timeline it names is not used for the rows.
            if (!sequence || !ReadObjectRefValue(*sequence).valid)
            {
                LogMessage("OSC", LogLevel_Warning, "An older OSC table entry without a timeline was skipped.");
                continue;
            }
            const JsonValue* rows = FindJsonMember("Rows", element);
            if (!rows || !rows->IsArray()) continue;
            for (const JsonValue& row : rows->GetArray())
            {
                OscBinding* binding = row.IsObject() ? ReadOscBindingJson(row) : nullptr;
                // Unlike an entry of "Table", a row that yields no binding is not dropped: it gets
                // a binding with a new id, which then reads the row's keys.
                if (!binding)
                {
                    binding = CreateOscBinding();
                    binding->ReadJson(row);
                }
                items.push_back(binding);
            }
        }
    }
    else if (const JsonValue* table = FindJsonMember("Table", section); table && table->IsArray())
    {
        for (const JsonValue& element : table->GetArray())
            if (OscBinding* binding = element.IsObject() ? ReadOscBindingJson(element) : nullptr)
                items.push_back(binding);
    }

    // A missing key leaves the switch alone; a value other than true turns it off.
    if (const JsonValue* enable = FindJsonMember("Control.Enable", section)) ControlEnable.SetSilently(enable->IsTrue());
    if (const JsonValue* master = FindJsonMember("Control.Master", section); master && master->IsArray())
        for (const JsonValue& element : master->GetArray())
            if (OscBinding* binding = element.IsObject() ? ReadOscBindingJson(element) : nullptr)
                MasterBindings.push_back(binding);
    // Defaults come back only when no master could be read. A list with a single readable entry
    // stays at one, and that entry has position 0.
    if (MasterBindings.empty()) CreateMasterBindings();
}

void OSCController::Reset()
{
    RemoveListedBindings(Bindings.Items());
    // The masters stay absent until CreateMasterBindings runs, which the registration does in a
    // later reset step.
    RemoveListedBindings(MasterBindings);
    ControlEnable.SetSilently(false);
}

bool OSCController::OnObjectRemoved(const RemovalPayload& removed) { return RemoveBindingsTakenBy(Bindings, removed); }

bool OSCController::LetGoOfBinding(OscBinding& binding)
{
    // Refuses to give up a master binding. For any other binding the answer is true, whether or
    // not it was in the table.
    if (std::find(MasterBindings.begin(), MasterBindings.end(), &binding) != MasterBindings.end()) return false;
    auto& items = Bindings.Items();
    items.erase(std::remove(items.begin(), items.end(), &binding), items.end());
    return true;
}

// ---- regeneration -------------------------------------------------------------------------

std::vector<OscBinding*> OSCController::MakeBindings(VVariable* variable, const std::string& prefix)
{
    std::vector<OscBinding*> made;
    if (!variable) return made;
    const std::string base = prefix + variable->NameText();
    auto make = [&](const std::string& address, int32_t component) {
        OscBinding* binding = CreateOscBinding();
        std::string text = address;
        SanitizeOscAddress(text);
        binding->Address.SetSilently(text);
        binding->Component.SetSilently(component);
        binding->Variable.SetSilently(variable);
        made.push_back(binding);
    };
    // A variable of one component is bound by its bare name; the others by name and label.
    const int32_t last = LastBindableComponent(variable->dataType);
    // A negative last component passes this test and the loop below runs zero times, so types that
    // cannot be bound return an empty list.
    if (last == 0)
    {
        make(base, 0);
        return made;
    }
    // A colour named "Tint" in the global list gets "/vx/gv/Tint/R" for component 0,
    // "/vx/gv/Tint/G" for component 1 and so on.
    for (int32_t c = 0; c <= last; ++c) make(base + "/" + BindComponentLabel(variable->dataType, c), c);
    return made;
}

int OSCController::Regenerate()
{
    std::vector<OscBinding*> staying, removing;
    for (OscBinding* binding : Bindings.Items())
    {
        if (!binding) continue;
        const VVariable* variable = binding->Variable.current;
        // A binding stays only if its variable still accepts OSC and its Regenerate flag is off,
        // so addresses edited by hand survive as long as the flag is not set.
        const bool keep = variable && (variable->InputSource.current & InputSource_Osc) != 0 && !binding->Regenerate.current;
        (keep ? staying : removing).push_back(binding);
    }
    // One staying binding is enough to hold its variable, whichever component it covers; such a
    // variable gets no new bindings.
    auto held = [&staying](const VVariable* variable) {
        for (const OscBinding* b : staying)
            if (b->Variable.current == variable) return true;
        return false;
    };
    std::vector<OscBinding*> made;
    for (const BindableVariable& where : CollectBindableVariables(InputSource_Osc))
    {
        if (held(where.variable)) continue;
        // Names go in unfiltered, since MakeBindings cleans the complete address. Layer "Back
        // Wall" on timeline "Main" gives the prefix "/vx/lv/Main/BackWall/" in the end.
        std::string prefix;
        if (where.layer)
            prefix = std::string("/vx/lv/") + where.timeline->Name.Text() + "/" + where.layer->Name.Text() + "/";
        else if (where.object)
            prefix = std::string("/vx/ob/") + where.object->Name.Text() + "/";
        else
            prefix = "/vx/gv/";
        for (OscBinding* binding : MakeBindings(where.variable, prefix)) made.push_back(binding);
    }
    // Bindings were only sorted and created up to here; the table changes inside the transaction,
    // so one undo covers both removals and additions. If neither list has entries, no step is
    // recorded.
    if (!removing.empty() || !made.empty())
    {
        UndoController* undo = GetUndoController();
        if (undo) undo->BeginTransaction("");
        for (OscBinding* binding : removing) DropTableBinding(Bindings, binding, undo);
        for (OscBinding* binding : made)
        {
            if (undo) undo->RecordObjectCreated(*binding);
            Bindings.PushBack(binding);
        }
        if (undo) undo->EndTransaction(true);
    }
    LogMessage("OSC", LogLevel_Info, "%d new OSC binds created", static_cast<int>(made.size()));
    return static_cast<int>(made.size());
}

OSCController* GetOSCController() { return gOscController.get(); }

OSCController* CreateOSCController()
{
    // Calling this again keeps the existing controller and its bindings.
    if (!gOscController) gOscController = std::make_unique<OSCController>();
    return gOscController.get();
}

void DestroyOSCController() { gOscController.reset(); }
