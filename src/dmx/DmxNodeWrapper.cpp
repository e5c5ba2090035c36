/*
 * Implements the output node as an object of the show: a record of plain fields, exposed as
 * properties that edit it in place under the controller's send lock. Nodes come from JSON, from a
 * manual add or from an undo, and the JSON written here is what the reader takes back. Adding and
 * deleting keep the node object, the controller's list and the undo records in step. A node leaves
 * the list before its object is removed, because the send thread walks the records of listed
 * nodes.
 */
#include "dmx/DmxNodeWrapper.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "dmx/DmxController.h"

#include <algorithm>
#include <rapidjson/document.h>

namespace vxdmx
{
namespace
{
// One undo step: opens a transaction unless the caller holds one open, and commits it.
class NodeEditStep
{
public:
    // mOpened is set only when this object began the transaction. Inside a caller's open
    // transaction it stays null, so the edits join that step and the destructor leaves it open.
    NodeEditStep()
    {
        UndoController* undo = GetUndoController();
        if (undo && !undo->InTransaction())
        {
            undo->BeginTransaction("");
            mOpened = undo;
        }
    }
    ~NodeEditStep()
    {
        // Asks again whether a transaction is open, since it may have been ended while this object
        // lived.
        if (mOpened && mOpened->InTransaction()) mOpened->EndTransaction(true);
    }
    NodeEditStep(const NodeEditStep&) = delete;
    NodeEditStep& operator=(const NodeEditStep&) = delete;
    UndoController* Undo() const { return GetUndoController(); }

private:
    UndoController* mOpened = nullptr;
};
}  // namespace

// Returns null while there is no controller; code that locks through it has to allow for that, as
// ReadRecordJson does.
std::mutex* DmxNodeGuard()
{
    DMXController* dmx = GetDmxController();
    return dmx ? &dmx->SendLock() : nullptr;
}

// Each property holds a pointer to a field of mRecord, so the record must stay at its address for
// the node's life; new contents are assigned into it.
DmxNodeWrapper::DmxNodeWrapper(uint32_t id, const DmxNodeRecord& record)
    : VXObject(id, VXType_DmxNode), mRecord(record),
      Enabled(this, kDmxNodeEnabledPropertyId, &mRecord.enabled, DmxNodeGuard, RecordPropertyChange),
      Name(this, kDmxNodeNamePropertyId, &mRecord.name, DmxNodeGuard, RecordPropertyChange),
      Ip(this, kDmxNodeIpPropertyId, &mRecord.ip, DmxNodeGuard, RecordPropertyChange),
      PortUniverses(this, kDmxNodePortsPropertyId, &mRecord.portUniverses, DmxNodeGuard, RecordPropertyChange),
      WorkOn(this, kDmxNodeWorkOnPropertyId, &mRecord.workOn, DmxNodeGuard, RecordPropertyChange)
{
    AddProperty(&Enabled);
    AddProperty(&Name);
    AddProperty(&Ip);
    AddProperty(&PortUniverses);
    AddProperty(&WorkOn);
}

void DmxNodeWrapper::WriteJson(JsonWriter& w)
{
    w.Key("WorkOn");
    w.StartArray();
    for (const std::string& address : mRecord.workOn) w.String(address);
    w.EndArray();
    // Must be written for the node to load in full: ReadRecordJson takes ports, name, address and
    // the enabled flag only when this member is present.
    w.Key("Protocol");
    w.Int(mRecord.protocol);
    w.Member("Name", mRecord.name);
    w.Member("Ip", mRecord.ip);
    w.Key("PortUniverses");
    w.StartArray();
    for (int32_t u : mRecord.portUniverses) w.Int(u);
    w.EndArray();
    w.Key("Enabled");
    w.Bool(mRecord.enabled);
}

void DmxNodeWrapper::ReadRecordJson(const JsonValue& json)
{
    // Parsing fills a copy, so the send lock is not held while the JSON is walked and messages are
    // logged, and a pass never sees a half-read record.
    DmxNodeRecord r = mRecord;
    if (const JsonValue* workOn = FindJsonMember("WorkOn", json))
    {
        if (!workOn->IsArray())
            LogMessage("DMX", LogLevel_Warning, "\"WorkOn\" of a DMX node is not an array: it was skipped.");
        else
            for (const JsonValue& a : workOn->GetArray())
            {
                // Only machines of this cluster can send to the node.
                if (a.IsString() && FindMachineByDataAddress(std::string_view(a.GetString(), a.GetStringLength())))
                    r.workOn.emplace_back(a.GetString(), a.GetStringLength());
                else
                    LogMessage("DMX", LogLevel_Warning, "A DMX node's \"Run on\" entry that names no machine was dropped.");
            }
    }
    const JsonValue* protocol = FindJsonMember("Protocol", json);
    // Without a protocol member the ports, name, address and enabled flag keep their present
    // values; only the machine list above is read regardless.
    if (protocol)
    {
        if (!protocol->IsInt() || (protocol->GetInt() != 0 && protocol->GetInt() != 1))
            LogMessage("DMX", LogLevel_Warning, "A DMX node's protocol is not 0 or 1: it is read as Art-Net.");
        // Exactly the integer 1 gives 1; 0, 7 or a text all give 0, the last two with the warning
        // above.
        r.protocol = protocol->IsInt() && protocol->GetInt() == 1 ? 1 : 0;
        // Cleared before the lookup, so a missing or malformed port list leaves the node with no
        // ports instead of the old ones.
        r.portUniverses.clear();
        if (const JsonValue* ports = FindJsonMember("PortUniverses", json))
        {
            if (!ports->IsArray())
                LogMessage("DMX", LogLevel_Warning, "\"PortUniverses\" of a DMX node is not an array: the node has no ports.");
            else
                for (const JsonValue& v : ports->GetArray())
                {
                    if (!v.IsNumber())
                    {
                        LogMessage("DMX", LogLevel_Warning, "A DMX node port universe that is not a number was dropped.");
                        continue;
                    }
                    // Read as a double and saturated, so a number beyond the 32-bit range lands on
                    // its limit and then fails the universe check.
                    const int32_t u = SaturatingInt32(v.GetDouble());
                    // Kept as stored (the send skips it); said once so that it can be found.
                    if (!IsUniverse(u))
                        LogMessage("DMX", LogLevel_Warning, "DMX node port universe %d is outside 0..65535: it is not sent.", u);
                    r.portUniverses.push_back(u);
                }
        }
        if (FindJsonMember("Name", json) && !ReadJsonString("Name", json, r.name))
            LogMessage("DMX", LogLevel_Warning, "\"Name\" of a DMX node is not a text: it was skipped.");
        if (FindJsonMember("Ip", json) && !ReadJsonString("Ip", json, r.ip))
            LogMessage("DMX", LogLevel_Warning, "\"Ip\" of a DMX node is not a text: it was skipped.");
        // A missing member keeps the flag, while a value that is not a boolean turns the node off.
        if (const JsonValue* enabled = FindJsonMember("Enabled", json)) r.enabled = enabled->IsBool() && enabled->GetBool();
    }
    {
        std::mutex* guard = DmxNodeGuard();
        std::unique_lock<std::mutex> held;
        if (guard) held = std::unique_lock<std::mutex>(*guard);
        // Taken again under the lock, because the copy was made before it and the live value may
        // have changed since; the move would otherwise put the old one back.
        r.editNumberOfPorts = mRecord.editNumberOfPorts;
        mRecord = std::move(r);
    }
    Enabled.Accept();
    Name.Accept();
    Ip.Accept();
}

DmxNodeWrapper* CreateDmxNodeWrapper(uint32_t id, const DmxNodeRecord& record)
{
    return CreateObject<DmxNodeWrapper>(id, record);
}

DmxNodeWrapper* CreateDmxNodeWrapperWithNewId(const DmxNodeRecord& record)
{
    return CreateObjectWithNewId<DmxNodeWrapper>(record);
}

DmxNodeWrapper* ReadDmxNodeWrapper(const JsonValue& json)
{
    if (!json.IsObject())
    {
        LogMessage("DMX", LogLevel_Warning, "A DMX node that is not an object was skipped.");
        return nullptr;
    }
    // The object starts from a default record and is filled in a second step, which is skipped
    // while JSON reading is suppressed. The result can be null, so it is tested before use.
    DmxNodeWrapper* node = CreateObjectFromJson<DmxNodeWrapper>(json, DmxNodeRecord{});
    if (node && SuppressReadJsonDepth() == 0) node->ReadRecordJson(json);
    return node;
}

DmxNodeWrapper* AddManualDmxNode(int32_t protocol)
{
    DMXController* dmx = GetDmxController();
    if (!dmx) return nullptr;
    // Refused before an object is made, so a following machine never asks for a new id.
    if (DMXController::FollowsPrimary())
    {
        LogMessage("DMX", LogLevel_Warning, "%s", kAddNodeOnPrimaryNotice);
        return nullptr;
    }
    DmxNodeRecord record;
    record.protocol = protocol == 1 ? 1 : 0;
    record.name = record.protocol == 1 ? "sACN.Manual" : "Art-Net.Manual";
    record.ip = dmx->Network().receiverIp;
    record.portUniverses = {1};
    DmxNodeWrapper* node = CreateDmxNodeWrapperWithNewId(record);
    NodeEditStep step;
    // Creation is recorded ahead of the list change and within the same step, so that undoing in
    // reverse order unlists the node before its object goes.
    if (UndoController* undo = step.Undo()) undo->RecordObjectCreated(*node);
    dmx->AppendNode(node, true);
    return node;
}

void DeleteDmxNode(DmxNodeWrapper* node)
{
    DMXController* dmx = GetDmxController();
    if (!dmx || !node) return;
    {
        // The inner scope commits the step before the object is removed. Within it the list change
        // comes first, and the removal is recorded while the node still exists.
        NodeEditStep step;
        dmx->EraseNode(node, true);
        if (UndoController* undo = step.Undo()) undo->RecordObjectRemoved(*node);
    }
    RemoveObject(node);
}

void SetDmxPortCount(VXForeignCollectionProperty<int32_t>& ports, int count)
{
    count = std::max(count, 0);
    // An unchanged count returns here, so no batch is opened for it.
    if (static_cast<int>(ports.Size()) == count) return;
    // Ports are dropped from the end and the kept ones retain their universes. A new port gets its
    // index plus one: {5, 9} grown to 4 becomes {5, 9, 3, 4}, and cut to 1 becomes {5}.
    ports.LockedBatch([count](VXForeignCollectionProperty<int32_t>& list) {
        while (static_cast<int>(list.Size()) > count) list.Erase(list.Size() - 1);
        while (static_cast<int>(list.Size()) < count) list.PushBack(static_cast<int32_t>(list.Size()) + 1);
    });
}

void SetDmxNodeRunOn(DmxNodeWrapper& node, const std::vector<std::string>& machines)
{
    // The comparison includes order. The same machines in another order pass it, but then nothing
    // is erased or added and the stored order stays.
    if (node.WorkOn.Items() == machines) return;
    const auto wanted = [&machines](const std::string& address) {
        return std::find(machines.begin(), machines.end(), address) != machines.end();
    };
    // Edits the list by difference instead of rewriting it: {A, B, C} with {C, D} wanted loses B
    // and A, keeps C and gains D at the end.
    node.WorkOn.LockedBatch([&](VXForeignCollectionProperty<std::string>& list) {
        // Runs from the back so that an erase does not shift the entries still to be visited;
        // testing before the decrement ends the unsigned index at zero.
        for (size_t i = list.Size(); i-- > 0;)
            if (!wanted(list.At(i))) list.Erase(i);
        for (const std::string& address : machines)
        {
            // Looks in the list as it now stands, so an address given twice is added once.
            const std::vector<std::string>& items = list.Items();
            if (std::find(items.begin(), items.end(), address) == items.end()) list.PushBack(address);
        }
    });
}

bool RecreateDmxNodeForUndo(const JsonValue& data)
{
    // The list's own record puts the node back in its place.
    return ReadDmxNodeWrapper(data) != nullptr;
}

bool RemoveDmxNodeForUndo(const JsonValue& data)
{
    unsigned id = 0;
    if (!data.IsObject() || !ReadJsonUint("VXId", data, id)) return false;
    // An id that belongs to another type of object gives null here, just like an unknown id.
    auto* node = dynamic_cast<DmxNodeWrapper*>(FindObjectById(id));
    // Nothing to take away is a record that could not be applied in full, not a success.
    if (!node) return false;
    // The send thread must not meet the record after it is gone.
    if (DMXController* dmx = GetDmxController()) dmx->EraseNode(node, false);
    // Comes after the node was taken off the list without a change record, since this call is
    // itself the replay of a recorded change.
    RemoveObject(node);
    return true;
}
}  // namespace vxdmx
