// OSC bindings: one OSC address that an outside sender drives, with the makers and the reader
// that give a binding its id, the cue bindings of sections and markers, and the reader of
// three-number colour arrays that sections, markers and many other readers share.
#pragma once

#include "core/object/VXProperty.h"
#include "timeline/DataBind.h"

#include <cstdint>
#include <functional>
#include <string>

class VVariable;

inline constexpr uint32_t kOscAddressPropertyId = 150;
// Cue bindings start with this root; the element's cue label follows it unless the binding is
// a legacy one that carries the whole address.
inline constexpr const char* kCueAddressRoot = "/vx/playctrl/cue/";

class OscBinding : public DataBind
{
public:
    explicit OscBinding(uint32_t id);

    // "Address" (a whole address) or "Address.root", then "Label", "Variable", "Component" and
    // "Regenerate". The owner writes "VXId" and "VXType" first.
    void WriteJson(JsonWriter& writer) override;
    // Fills the binding from its JSON object; false when the value is not an object.
    bool ReadJson(const JsonValue& json);

    VXProperty<std::string> Address;  // 150
    // The address is whole; otherwise it is a root that a cue label completes.
    bool IsFullAddress = false;
    // Read from the older "OSC.Bind" key of a section or marker, and written back under it.
    bool LegacyBinding = false;
    // The device frame whose delivered message this binding last acted on: a delivered frame
    // stays readable for every application frame until the next device frame, and one message
    // acts once.
    uint64_t LastHandledDeviceFrame = UINT64_MAX;
};

// A binding the program makes: the next free id, or the pending id while ids are deferred (a
// load or paste resolves it later).
OscBinding* CreateOscBinding();
// A binding from its JSON object by the readers' id rule: null when the object carries no
// reference, or when the binding's own reader fails.
OscBinding* ReadOscBindingJson(const JsonValue& json);
// A new binding whose address is the cue root, set without a change record.
OscBinding* CreateCueBinding();

// The address a cue binding answers: empty when the binding or its address is empty; the
// address as it stands for a legacy binding; else the address followed by the cue label.
std::string CueAddressOf(const OscBinding* binding, const std::string& cueLabel);

// The cue label of three DMX cue numbers: "-1.-1.-1" when all are -1, else the numbers that
// are not -1, in order, joined by ".".
std::string FormatCueLabel(int32_t x, int32_t y, int32_t z);

// "OSC.Bind" (legacy) or "OSC.BindV2" with the binding's identity and members; nothing
// without a binding.
void WriteElementBinding(JsonWriter& writer, const OscBinding* binding);
// Replaces an element's binding from its JSON: the old one is removed; "OSC.Bind" gives a
// legacy binding, else "OSC.BindV2" an ordinary one; without either (or when neither reads)
// a fresh cue binding is made that never takes a stored id.
void ReadElementBinding(const JsonValue& json, OscBinding*& binding);
// Removes an element's binding as the element goes. At shut-down every object is released at
// once, the binding (made after its element) first: only a binding still listed is removed.
void ReleaseElementBinding(OscBinding*& binding);

// The holders of OSC bindings besides the elements (the OSC control's table and its master
// list), asked when a record takes a binding away: true when the binding may go, once every
// list that held it has let go of it; false when it must stay. Unbound, every binding may go.
std::function<bool(OscBinding&)>& OscBindingReleaseHook();
// The hook's answer for the binding.
bool ReleaseRecordedOscBinding(OscBinding& binding);

// "DMX.CueX", "DMX.CueY" and "DMX.CueZ": the DMX cue numbers of a section or marker.
void WriteCueNumbers(JsonWriter& writer, int32_t x, int32_t y, int32_t z);
// Each cue number the JSON holds, set silently; true when any was read, so that the caller
// rebuilds its cue label and the label never disagrees with the numbers.
bool ReadCueNumbers(const JsonValue& json, VXProperty<int32_t>& x, VXProperty<int32_t>& y, VXProperty<int32_t>& z);
// The one cue number of older files, "DMX.Value", read as the third, with a log line that the
// patching has changed; true when it was there.
bool ReadLegacyCueNumber(const JsonValue& json, VXProperty<int32_t>& z);
// The play state a section or marker enters as a cue, as stored: every play state, "Loop"
// included, is kept as it is (the transport decides what it does with it). A number that
// names no play state at all is logged (on `channel`, for the element `name`) and kept as
// "No change", so that no label lookup runs past the table.
int32_t StorableCueState(int32_t state, const char* channel, const char* name);

// A JSON member that is literally true or not: false, out unchanged, when it is missing.
bool ReadLiteralBool(const char* key, const JsonValue& json, bool& out);
// An integer member set silently into `property`; false, property unchanged, when missing.
bool ReadIntSilently(const char* key, const JsonValue& json, VXProperty<int32_t>& property);

// The first three numbers of an array member; false, out unchanged, when the member is
// missing, not an array or holds fewer than three numbers.
bool ReadJsonColor3(const char* key, const JsonValue& json, float out[3]);
