#include "dmx/DmxOutFlags.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "dmx/DmxController.h"
#include "dmx/DmxNodeWrapper.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vxdmx
{
namespace
{
std::unique_ptr<DmxOutFlags> gFlags;
std::unique_ptr<DmxInSettings> gIn;
VXDummyObject* gFlagsOwner = nullptr;

std::vector<VXCallbackPropertyBase*> AttachedProperties()
{
    // One push per property into room reserved for both sets: no range insert, whose inlined
    // copy GCC 12 misreads as an overflow.
    std::vector<VXCallbackPropertyBase*> all;
    all.reserve(8);
    if (gFlags)
    {
        all.push_back(&gFlags->sendDmx);
        all.push_back(&gFlags->artSync);
        all.push_back(&gFlags->sendArtNetTc);
        all.push_back(&gFlags->timeline);
    }
    if (gIn)
    {
        all.push_back(&gIn->readDmx);
        all.push_back(&gIn->artNetInPorts);
        all.push_back(&gIn->readSacn);
        all.push_back(&gIn->sacnInPorts);
    }
    return all;
}
}  // namespace

VXForeignFlagProperty::VXForeignFlagProperty(VXObject* owner, uint32_t id, std::atomic<bool>* flag,
                                             PropertyCallback callback)
    : VXCallbackProperty<bool>(owner, id, flag->load(), std::move(callback), {}), mFlag(flag)
{
    committed = flag->load();
}

const bool* VXForeignFlagProperty::ValuePtr() const
{
    mShadow = mFlag->load();
    return &mShadow;
}

bool* VXForeignFlagProperty::ValuePtr()
{
    mShadow = mFlag->load();
    return &mShadow;
}

void VXForeignFlagProperty::Set(const bool& value, int flags)
{
    if (value == mFlag->load()) return;
    *mFlag = value;
    CallChange(nullptr, flags);
    previous = committed = value;
}

void VXForeignFlagProperty::SetSilently(const bool& value)
{
    *mFlag = value;
    previous = committed = value;
}

void VXForeignFlagProperty::Commit(int flags)
{
    if (mFlag->load() == committed) return;
    CallChange(nullptr, flags);
    previous = committed = mFlag->load();
}

void VXForeignFlagProperty::SerializeChange(JsonWriter& w, void*)
{
    w.StartObject();
    w.Key("Prev");
    w.Bool(committed);
    w.Key("Current");
    w.Bool(mFlag->load());
    w.EndObject();
}

bool VXForeignFlagProperty::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    const JsonValue* side = FindJsonMember(usePrevious ? "Prev" : "Current", json);
    bool value = false;
    if (!side || !ReadValueForm(*side, value)) return false;
    *mFlag = value;
    CallChange(nullptr, PropFlag_FromRecord);
    previous = committed = value;
    return true;
}

bool VXForeignFlagProperty::ReadAndCommit(const JsonValue& json, bool usePrevious)
{
    const JsonValue* side = FindJsonMember(usePrevious ? "Prev" : "Current", json);
    bool value = false;
    if (!side || !ReadValueForm(*side, value)) return false;
    *mFlag = value;
    Commit(PropFlag_Edit);
    return true;
}

namespace
{
uint32_t CurrentSource()
{
    DMXController* dmx = GetDmxController();
    return dmx ? dmx->TimelineId() : 0;
}

void StoreSource(uint32_t id)
{
    if (DMXController* dmx = GetDmxController())
    {
        std::lock_guard<std::mutex> lock(dmx->SendLock());
        dmx->SetTimelineId(id);
    }
}
}  // namespace

DmxTimecodeSourceProperty::DmxTimecodeSourceProperty(VXObject* owner, PropertyCallback callback)
    : VXCallbackPropertyBase(owner, kDmxTimelinePropertyId, std::move(callback), {})
{
}

void DmxTimecodeSourceProperty::Choose(uint32_t timelineId)
{
    mPrevious = CurrentSource();
    if (timelineId == mPrevious) return;
    StoreSource(timelineId);
    CallChange(nullptr, PropFlag_Edit);
}

void DmxTimecodeSourceProperty::SerializeChange(JsonWriter& w, void*)
{
    const auto ref = [](uint32_t id) { return id == 0 ? kNullObjectRef : id; };
    w.StartObject();
    w.Key("Prev");
    w.Uint(ref(mPrevious));
    w.Key("Current");
    w.Uint(ref(CurrentSource()));
    w.EndObject();
}

bool DmxTimecodeSourceProperty::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    const JsonValue* side = FindJsonMember(usePrevious ? "Prev" : "Current", json);
    if (!side || !side->IsUint()) return false;
    const uint32_t id = side->GetUint();
    // A timeline that is gone leaves no source.
    VXObject* object = id == kNullObjectRef ? nullptr : FindObjectById(id);
    const bool found = object && object->VXType == VXType_Timeline;
    StoreSource(found ? id : 0);
    CallChange(nullptr, PropFlag_FromRecord);
    return found || id == kNullObjectRef;
}

void AttachDmxSettingProperties()
{
    DMXController* dmx = GetDmxController();
    if (!dmx) return;
    DetachDmxSettingProperties();
    dmxStreamController& engine = dmx->Engine();
    VXDummyObject* global = GlobalObject();
    gFlags = std::unique_ptr<DmxOutFlags>(new DmxOutFlags{
        {global, kDmxSendDmxPropertyId, &engine.SendDMX, RecordPropertyChange},
        {global, kDmxArtSyncPropertyId, &engine.artSync, RecordPropertyChange},
        {global, kDmxSendArtNetTcPropertyId, &engine.SendArtNetTC, RecordPropertyChange},
        {global, RecordPropertyChange}});
    gIn = std::unique_ptr<DmxInSettings>(new DmxInSettings{
        {global, kDmxReadDmxPropertyId, &engine.ReadDMX, RecordPropertyChange},
        {global, kDmxReadSacnPropertyId, &engine.ReadSAcn, RecordPropertyChange},
        {global, kDmxArtNetInPortsPropertyId, &engine.artNetInPorts, DmxNodeGuard, RecordPropertyChange},
        {global, kDmxSacnInPortsPropertyId, &engine.sacnInPorts, DmxNodeGuard, RecordPropertyChange}});
    if (global)
    {
        for (VXCallbackPropertyBase* p : AttachedProperties()) global->AddProperty(p);
        gFlagsOwner = global;
    }
}

void DetachDmxSettingProperties()
{
    // The global object may have gone (shut-down releases it) or been made anew.
    if (gFlagsOwner && gFlagsOwner == GlobalObject())
    {
        auto& list = gFlagsOwner->Properties;
        for (VXCallbackPropertyBase* p : AttachedProperties())
            list.erase(std::remove(list.begin(), list.end(), p), list.end());
    }
    gFlagsOwner = nullptr;
    gFlags.reset();
    gIn.reset();
}

DmxOutFlags* GetDmxOutFlags() { return gFlags.get(); }
DmxInSettings* GetDmxInSettings() { return gIn.get(); }

void SetDmxFlag(VXForeignFlagProperty& flag, bool on)
{
    flag.Accept();
    flag.Set(on, PropFlag_Edit);
}

void SetDmxFlag(VXForeignFlagProperty* property, std::atomic<bool>& flag, bool on)
{
    if (property) SetDmxFlag(*property, on);
    else flag = on;
}
}  // namespace vxdmx
