// The Art-Net timecode inputs: the input objects, their JSON, the packet intake of the receive
// thread and the panel's edits as undo steps.
#include "dmx/DmxTimecodeContainer.h"

#include "core/object/MasterObjectList.h"
#include "core/object/PropertyValueForms.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/AppHooks.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "dmx/DmxController.h"

#include <algorithm>
#include <rapidjson/document.h>

namespace vxdmx
{
namespace
{
// ArtTimeCode: frames, seconds, minutes, hours and type at bytes 14 to 18.
constexpr std::size_t kTimeCodeFieldsEnd = 19;

std::unique_lock<std::mutex> LockInputs()
{
    DmxTimecodeInputs* inputs = GetDmxTimecodeInputs();
    return inputs ? std::unique_lock<std::mutex>(inputs->Lock()) : std::unique_lock<std::mutex>();
}

void Warn(const char* key)
{
    LogMessage("DMX", LogLevel_Warning, "\"%s\" of an Art-Net timecode input has the wrong type: it was skipped.", key);
}
}  // namespace

const char* TimecodeTypeLabel(int32_t type)
{
    static const char* const kLabels[] = {"Film (24FPS)", "EBU (25FPS)", "DF (29.97FPS)", "SMPTE (30FPS)"};
    return type >= 0 && type < 4 ? kLabels[type] : "UNKNOWN";
}

// Drop-frame counting is not modelled: 29.97 counts as 30 whole frames.
int TimecodeTypeWholeRate(int32_t type)
{
    if (type == ArtNetTimecode_Ebu) return 25;
    if (type == ArtNetTimecode_DropFrame || type == ArtNetTimecode_Smpte) return 30;
    return 24;
}

DmxTimecodeOffsetProperty::DmxTimecodeOffsetProperty(VXObject* owner, uint32_t id, VXProperty<bool>& negative,
                                                     PropertyCallback callback)
    : VXProperty<timecodeHMSF>(owner, id, timecodeHMSF{}, std::move(callback)), mNegative(negative)
{
}

void DmxTimecodeOffsetProperty::SerializeChange(JsonWriter& w, void*)
{
    w.StartObject();
    w.Key("Prev");
    WriteValueForm(w, previous, mNegative.previous);
    w.Key("Current");
    WriteValueForm(w, current, mNegative.current);
    w.EndObject();
}

bool DmxTimecodeOffsetProperty::ReadOffsetSide(const JsonValue& json, bool usePrevious)
{
    const JsonValue* side = FindJsonMember(usePrevious ? "Prev" : "Current", json);
    if (!side || !side->IsArray() || side->Size() < 4 || side->Size() > 5) return false;
    for (rapidjson::SizeType i = 0; i < 4; ++i)
        if (!(*side)[i].IsInt()) return false;
    if (side->Size() == 5 && !(*side)[4].IsBool()) return false;
    // The Art-Net receive thread adds the offset to each packet under the timecode-sender lock:
    // a record (undo, redo, a peer's edit) puts it in place under that lock too.
    auto lock = LockInputs();
    current = timecodeHMSF{(*side)[0].GetInt(), (*side)[1].GetInt(), (*side)[2].GetInt(), (*side)[3].GetInt()};
    if (side->Size() == 5) mNegative.SetSilently((*side)[4].GetBool());
    return true;
}

bool DmxTimecodeOffsetProperty::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    if (!ReadOffsetSide(json, usePrevious)) return false;
    CallChange(nullptr, PropFlag_FromRecord);
    previous = committed = current;
    return true;
}

bool DmxTimecodeOffsetProperty::ReadAndCommit(const JsonValue& json, bool usePrevious)
{
    if (!ReadOffsetSide(json, usePrevious)) return false;
    Commit(PropFlag_Edit);
    return true;
}

DMXTimecodeContainer::DMXTimecodeContainer(uint32_t id)
    : VXObject(id, VXType_DMXTimecodeContainer),
      Name(this, kTimecodeInputNameId, "", RecordPropertyChange),
      // A tick of the sign is recorded as a change of the offset.
      OffsetNegative(this, kTimecodeInputOffsetId, false,
                     [this](VXCallbackPropertyBase&, void* change, int flags) { RecordPropertyChange(Offset, change, flags); }),
      Offset(this, kTimecodeInputOffsetId, OffsetNegative, RecordPropertyChange),
      OldThreshold(this, kTimecodeInputOldThresholdId, kDefaultOldThreshold, RecordPropertyChange)
{
    AddProperty(&Name);
    AddProperty(&Offset);
    AddProperty(&OldThreshold);
}

void DMXTimecodeContainer::WriteJson(JsonWriter& w)
{
    w.Member("Address", Address);
    w.Member("Name", Name.Text());
    w.Key("Offset");
    w.StartArray();
    const timecodeHMSF& o = Offset.current;
    w.Int(o.hours);
    w.Int(o.minutes);
    w.Int(o.seconds);
    w.Int(o.frames);
    w.Bool(OffsetNegative.current);
    w.EndArray();
    w.Key("OldThreshold");
    w.Int(OldThreshold.current);
}

void DMXTimecodeContainer::ReadJson(const JsonValue& json)
{
    if (const JsonValue* v = FindJsonMember("Address", json))
    {
        if (v->IsString()) Address.assign(v->GetString(), v->GetStringLength());
        else Warn("Address");
    }
    if (const JsonValue* v = FindJsonMember("Name", json))
    {
        if (v->IsString()) Name.SetText(std::string(v->GetString(), v->GetStringLength()));
        else Warn("Name");
    }
    if (const JsonValue* v = FindJsonMember("Offset", json))
    {
        // Four whole numbers and the sign; anything else keeps the offset as it is.
        const bool shaped = v->IsArray() && v->Size() == 5 && (*v)[0].IsInt() && (*v)[1].IsInt() && (*v)[2].IsInt() &&
                            (*v)[3].IsInt() && (*v)[4].IsBool();
        if (shaped)
        {
            Offset.SetSilently(timecodeHMSF{(*v)[0].GetInt(), (*v)[1].GetInt(), (*v)[2].GetInt(), (*v)[3].GetInt()});
            OffsetNegative.SetSilently((*v)[4].GetBool());
        }
        else
            Warn("Offset");
    }
    if (const JsonValue* v = FindJsonMember("OldThreshold", json))
    {
        if (v->IsInt()) OldThreshold.SetSilently(v->GetInt());
        else Warn("OldThreshold");
    }
}

std::mutex* DMXTimecodeContainer::TimecodeOffsetLock()
{
    DmxTimecodeInputs* inputs = GetDmxTimecodeInputs();
    return inputs ? &inputs->Lock() : nullptr;
}

DmxReceivedTimecode DMXTimecodeContainer::Received() const
{
    auto lock = LockInputs();
    return received;
}

bool DMXTimecodeContainer::HasReceived() const { return Received().received; }
int64_t DMXTimecodeContainer::LastPacketFrame() const { return Received().receiptFrame; }
int32_t DMXTimecodeContainer::TimecodeType() const { return Received().type; }

TimecodeReading DMXTimecodeContainer::LastTimecode() const
{
    const DmxReceivedTimecode r = Received();
    TimecodeReading out;
    out.hours = r.time.hours;
    out.minutes = r.time.minutes;
    out.seconds = r.time.seconds;
    out.frames = r.time.frames;
    ArtNetTimecodeRate(r.type, out.rateNumerator, out.rateDenominator);
    out.negative = r.negative;
    return out;
}

bool DMXTimecodeContainer::IsCurrent(const DmxReceivedTimecode& r, uint32_t frame, int32_t oldThreshold)
{
    return r.received && oldThreshold >= 0 && uint32_t(frame - r.receiptFrame) <= uint32_t(oldThreshold);
}

void DMXTimecodeContainer::ApplyPacket(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, int32_t type,
                                       uint32_t frame)
{
    timecodeHMSF time{hours, minutes, seconds, frames};
    bool negative = false;
    time.Add(negative, Offset.current, TimecodeTypeWholeRate(type), OffsetNegative.current);
    received.time = time;
    received.negative = negative;
    received.type = type;
    received.receiptFrame = frame;
    received.received = true;
}

DMXTimecodeContainer* CreateDMXTimecodeContainer(uint32_t requestedId)
{
    return CreateObject<DMXTimecodeContainer>(requestedId);
}

DMXTimecodeContainer* CreateDMXTimecodeContainerFromJson(const JsonValue& json)
{
    if (!json.IsObject()) return nullptr;
    DMXTimecodeContainer* input = CreateObjectFromJson<DMXTimecodeContainer>(json);
    if (input && SuppressReadJsonDepth() == 0) input->ReadJson(json);
    return input;
}

// ---- the controller's inputs -------------------------------------------------------------------

DmxTimecodeInputs::DmxTimecodeInputs(std::mutex& lock)
    : Timecodes(GlobalObject(), kTimecodesPropertyId, RecordPropertyChange), mLock(lock)
{
    // The receive thread walks the inputs under this lock: undo, redo and a peer's record
    // replace the list under it too.
    Timecodes.GuardRecordedRebuilds(&lock);
    if (VXDummyObject* global = GlobalObject())
    {
        global->AddProperty(&Timecodes);
        mOnGlobalObject = true;
    }
}

DmxTimecodeInputs::~DmxTimecodeInputs()
{
    if (!mOnGlobalObject) return;
    if (VXDummyObject* global = GlobalObject())
    {
        auto& list = global->Properties;
        list.erase(std::remove(list.begin(), list.end(), &Timecodes), list.end());
    }
}

void DmxTimecodeInputs::OnArtTimeCode(const uint8_t* packet, std::size_t size, const std::string& sender, int64_t nowNs)
{
    if (!packet || size < kTimeCodeFieldsEnd) return;
    const int32_t frames = int8_t(packet[14]), seconds = int8_t(packet[15]), minutes = int8_t(packet[16]),
                  hours = int8_t(packet[17]), type = int8_t(packet[18]);
    // The frame counter as it is now: a packet taken early in a frame, before the timelines
    // read their inputs, is that frame's. The DMX step comes late in a frame, so a count it
    // kept would make such a packet a frame old (and never current with a grace period of 0).
    const uint32_t frame = uint32_t(ApplicationFrameNumber());
    std::lock_guard<std::mutex> lock(mLock);
    for (DMXTimecodeContainer* input : Timecodes)
        if (input && input->Address == sender)
        {
            input->ApplyPacket(hours, minutes, seconds, frames, type, frame);
            return;
        }
    for (DmxRecentTimecodeSender& r : recent)
        if (r.address == sender)
        {
            r.hours = hours;
            r.minutes = minutes;
            r.seconds = seconds;
            r.frames = frames;
            r.type = type;
            r.receiptNs = nowNs;
            return;
        }
    if (recent.size() >= kMaxRecentTimecodeSenders) return;
    // The first packet of a sender only lists it; its time comes with the next one.
    DmxRecentTimecodeSender fresh;
    fresh.address = sender;
    fresh.receiptNs = nowNs;
    recent.push_back(std::move(fresh));
}

void DmxTimecodeInputs::PruneRecentSenders(int64_t nowNs)
{
    std::lock_guard<std::mutex> lock(mLock);
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [nowNs](const DmxRecentTimecodeSender& r) {
                                    return (nowNs - r.receiptNs) / 1000000000 > kRecentSenderSeconds;
                                }),
                 recent.end());
}

void DmxTimecodeInputs::Read(const JsonValue& array)
{
    for (const JsonValue& element : array.GetArray())
    {
        if (!element.IsObject())
        {
            LogMessage("DMX", LogLevel_Warning, "An Art-Net timecode input that is not an object was skipped.");
            continue;
        }
        DMXTimecodeContainer* input = CreateDMXTimecodeContainerFromJson(element);
        if (!input) continue;
        std::lock_guard<std::mutex> lock(mLock);
        Timecodes.Items().push_back(input);
    }
}

void DmxTimecodeInputs::Write(JsonWriter& w) const
{
    w.StartArray();
    for (DMXTimecodeContainer* input : Timecodes)
    {
        if (!input) continue;
        w.StartObject();
        WriteObjectIdentity(*input, w);
        input->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
}

void DmxTimecodeInputs::Clear()
{
    std::vector<DMXTimecodeContainer*> inputs;
    {
        std::lock_guard<std::mutex> lock(mLock);
        inputs.swap(Timecodes.Items());
        recent.clear();
    }
    // Each input is announced as removed before it goes, as the panel's removal does: a
    // timeline group following one otherwise kept the freed input until the groups themselves
    // went, and any removal notice in between (a later reset step's, the shut-down's) reached
    // the group, which looked at it. Nothing here is an edit: no undo record, nothing for peers.
    ScopedUndoSuppress quiet;
    for (DMXTimecodeContainer* input : inputs)
        if (input && IsObjectListed(input))
        {
            NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(input)));
            RemoveObject(input);
        }
}

void DmxTimecodeInputs::RemoveInput(DMXTimecodeContainer* input)
{
    const auto& items = Timecodes.Items();
    const auto at = std::find(items.begin(), items.end(), input);
    if (!input || at == items.end()) return;
    const std::size_t index = std::size_t(at - items.begin());
    UndoController* undo = GetUndoController();
    const bool recording = undo && !undo->InTransaction();
    if (recording) undo->BeginTransaction("");
    NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(input)));
    {
        std::lock_guard<std::mutex> lock(mLock);
        Timecodes.Erase(index);
    }
    if (undo && undo->InTransaction()) undo->RecordObjectRemoved(*input);
    if (recording) undo->EndTransaction(true);
    RemoveObject(input);
}

DMXTimecodeContainer* DmxTimecodeInputs::CreateReference(std::size_t senderIndex)
{
    DmxRecentTimecodeSender sender;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (senderIndex >= recent.size()) return nullptr;
        sender = recent[senderIndex];
    }
    UndoController* undo = GetUndoController();
    const bool recording = undo && !undo->InTransaction();
    if (recording) undo->BeginTransaction("");
    DMXTimecodeContainer* input = CreateObjectWithNewId<DMXTimecodeContainer>();
    input->Address = sender.address;
    input->received.type = sender.type;
    input->Name.SetText(sender.address + " (Art-Net TC)");
    if (undo && undo->InTransaction()) undo->RecordObjectCreated(*input);
    {
        std::lock_guard<std::mutex> lock(mLock);
        Timecodes.PushBack(input);
        // The record goes now; the sender no longer refreshes it once the input names it.
        const auto at = std::find_if(recent.begin(), recent.end(),
                                     [&](const DmxRecentTimecodeSender& r) { return r.address == sender.address; });
        if (at != recent.end()) recent.erase(at);
    }
    if (recording) undo->EndTransaction(true);
    return input;
}

std::vector<ArtNetTimecodeSource*> DmxTimecodeInputs::Sources() const
{
    std::vector<ArtNetTimecodeSource*> out;
    for (DMXTimecodeContainer* input : Timecodes)
        if (input) out.push_back(input);
    return out;
}

DmxTimecodeInputs* GetDmxTimecodeInputs()
{
    DMXController* dmx = GetDmxController();
    return dmx ? &dmx->TimecodeInputs() : nullptr;
}
}  // namespace vxdmx
