#include "cluster/MachineList.h"

#include "cluster/MachineInfoJson.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetSyncConnection.h"
#include "core/object/UndoController.h"
#include "core/object/UndoRecordSender.h"
#include "core/util/ConsolePrint.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace
{
constexpr const char* kLog = "Vornet";

void UndoLine(const char* text) { ConsolePrint("%s\t%s", "Undo", text); }
}

MachineList::MachineList()
{
    mEntries.push_back(std::make_unique<VorexaDeviceNode>(0, true, Now()));
    mLocal.store(mEntries.front().get(), std::memory_order_release);
    mLocalRole.store(mEntries.front()->info.role, std::memory_order_release);
}

void MachineList::SetLocalRole(int32_t role)
{
    Local().info.role = role;
    mLocalRole.store(role, std::memory_order_release);
}

int64_t MachineList::Now() const
{
    if (nowNs) return nowNs();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

VorexaDeviceNode* MachineList::FindByDataAddr(const std::string& address)
{
    for (auto& e : mEntries)
        if (e->info.DataAddr == address) return e.get();
    return nullptr;
}

VorexaDeviceNode& MachineList::Append()
{
    mEntries.push_back(std::make_unique<VorexaDeviceNode>(static_cast<int>(mEntries.size()), false, Now()));
    if (propertyHook) mEntries.back()->SetPropertyHook(propertyHook);
    Publish();
    return *mEntries.back();
}

void MachineList::Forget(VorexaDeviceNode& entry)
{
    // Readers of the published list never see an entry that is being destroyed, and whatever
    // points at it (the outputs it owns) lets go first.
    if (!mPublished) return;
    std::vector<MachineEntry*>& shown = MachineEntryList();
    shown.erase(std::remove(shown.begin(), shown.end(), &entry), shown.end());
    NotifyObjectRemoved(static_cast<MachineEntry*>(&entry));
}

void MachineList::ClearPeers()
{
    for (size_t k = 1; k < mEntries.size(); ++k) Forget(*mEntries[k]);
    mEntries.resize(1);
    // A list read again from a project starts small; its storage is not kept for peers gone.
    mEntries.shrink_to_fit();
    Publish();
}

void MachineList::SetPublished(bool on)
{
    std::vector<MachineEntry*>& shown = MachineEntryList();
    for (const auto& e : mEntries) shown.erase(std::remove(shown.begin(), shown.end(), e.get()), shown.end());
    mPublished = on;
    Publish();
}

void MachineList::Publish()
{
    if (!mPublished) return;
    std::vector<MachineEntry*>& shown = MachineEntryList();
    shown.clear();
    for (const auto& e : mEntries) shown.push_back(e.get());
}

void MachineList::ResetForStart()
{
    ClearPeers();
    VorexaDeviceNode& local = Local();
    local.SetWantConnected(false);
    if (local.dataConnection) local.dataConnection->Close();
    if (local.syncConnection) local.syncConnection->Close();
    SetLocalRole(MachineRole_Primary);
    local.info.PortData = local.info.PortSync = -1;
    local.inVorsyncSession = false;
    local.disconnectMemo = 0;
    std::lock_guard<std::mutex> lock(mMutex);
    mPending.clear();
    mPendingFullLogged = false;
}

void MachineList::RenewLocal()
{
    ClearPeers();
    const int32_t role = mEntries.front()->info.role;
    const bool follow = mEntries.front()->WantConnected();
    const glm::vec3 colour = mEntries.front()->EditColor();
    if (mPublished) Forget(*mEntries.front());
    else NotifyObjectRemoved(static_cast<MachineEntry*>(mEntries.front().get()));
    // The fresh entry is whole before the list points at it. The old one is freed below with
    // nothing waiting for a thread that looked it up earlier and still holds it: none may. The
    // threads that reach the local entry are ended before this row of the reset (the cluster's
    // stop ends the Vorsync session, whose follower member is this entry, and joins the
    // multicast receive thread, which is handed the sync link rather than the entry), and the
    // old entry's own connection threads are closed by its destructor. The fresh entry's
    // connections only listen once the upkeep opens them, after the old entry's have closed.
    auto fresh = std::make_unique<VorexaDeviceNode>(0, true, Now(), colour);
    if (propertyHook) fresh->SetPropertyHook(propertyHook);
    // No address until the reset makes the machine's identity again (the device controller's
    // local entry, then the preferred interfaces): the fresh entry is not yet on any adapter.
    fresh->info.DataAddr.clear();
    fresh->info.SyncAddr.clear();
    fresh->info.role = role;
    if (role != MachineRole_Primary) fresh->SetWantConnected(follow);
    std::unique_ptr<VorexaDeviceNode> old = std::exchange(mEntries.front(), std::move(fresh));
    mLocal.store(mEntries.front().get(), std::memory_order_release);
    mLocalRole.store(role, std::memory_order_release);
    // Freed only now that the list no longer finds it; its connections close with it.
    old.reset();
    Publish();
}

void MachineList::WriteProjectEntries(JsonWriter& writer) const
{
    writer.StartArray();
    for (const auto& e : mEntries) e->WriteJson(writer);
    writer.EndArray();
}

namespace
{
// An entry read from a document takes its addresses from the older "Address" key when it is
// there, whatever "DataAddr" says (older files have only that key). The document is found and
// judged by its "DataAddr", so an "Address" beside it must name the same machine: otherwise
// the entry would move onto another machine's address, this one's or a member's, and two
// entries would answer for it. The address it names otherwise goes into `named`.
bool AddressAgrees(const JsonValue& doc, const std::string& dataAddr, std::string& named)
{
    const JsonValue* address = PeerMember(doc, "Address");
    if (!address) return true;
    named = PeerText(address);
    return named == dataAddr;
}

// Whether a stored entry says its data connection was up: "Connected" as an object holding
// "Data", or as an array whose first object holding "Data" counts.
bool SavedConnected(const JsonValue& element)
{
    const JsonValue* connected = PeerMember(element, "Connected");
    if (!connected) return false;
    if (connected->IsObject())
    {
        const JsonValue* data = PeerMember(*connected, "Data");
        return data && data->IsTrue();
    }
    if (connected->IsArray())
        for (const JsonValue& e : connected->GetArray())
            if (e.IsObject())
                if (const JsonValue* data = PeerMember(e, "Data")) return data->IsTrue();
    return false;
}
}  // namespace

void MachineList::ReadProjectEntries(const JsonValue& entries, const std::vector<std::string>& ownAddresses)
{
    if (!entries.IsArray())
    {
        LogMessage(kLog, 1, "Machine entries: not an array; none read.");
        return;
    }
    ClearPeers();
    VorexaDeviceNode& local = Local();
    // Only a machine started on no chosen interface (127.0.0.1) takes an adapter's entry for
    // its own, and only from a list that does not name it already: with "-nic" the operator
    // chose the address, and two instances on one computer (each on an adapter of its own)
    // must not take each other's entries.
    bool localListed = false;
    for (const JsonValue& element : entries.GetArray())
        localListed = localListed || PeerText(PeerMember(element, "DataAddr")) == local.info.DataAddr;
    const bool mayTakeAdapterEntry = !localListed && local.info.DataAddr == "127.0.0.1";
    bool first = true;
    for (const JsonValue& element : entries.GetArray())
    {
        const bool firstElement = first;
        first = false;
        const std::string dataAddr = PeerText(PeerMember(element, "DataAddr"));
        if (!IsDottedIPv4(dataAddr))
        {
            LogMessage(kLog, 1, "Machine entries: an entry without a dotted IPv4 \"DataAddr\"; left out.");
            continue;
        }
        std::string named;
        if (!AddressAgrees(element, dataAddr, named))
        {
            LogMessage(kLog, 1, "Machine entries: the entry of %s names \"%s\" as its \"Address\"; left out.",
                       dataAddr.c_str(), named.c_str());
            continue;
        }
        // The first entry of a show saved on this computer is this computer's own also when
        // the cluster ran on one of its adapters and this start is on another address: read
        // as a peer, the machine would stand in the list twice and lose its stored settings.
        // Every computer has 127.0.0.1: an entry there says nothing of which one saved it.
        const bool savedHere = mayTakeAdapterEntry && firstElement && dataAddr != "127.0.0.1" &&
                               std::find(ownAddresses.begin(), ownAddresses.end(), dataAddr) != ownAddresses.end();
        if (dataAddr == local.info.DataAddr || savedHere)
        {
            // This machine's own entry, wherever the list has it: its role, ports, rights and
            // connection wish are the show's, so that a Secondary listens where its Primary
            // connects. Only its machine name stays this computer's.
            const std::string machineName = local.info.MachineName;
            const std::string address = local.info.DataAddr;
            const int32_t portData = local.info.PortData, portSync = local.info.PortSync;
            local.ReadJson(element, true);
            // An entry that names no sync address of its own keeps both on one adapter.
            if (savedHere && local.info.SyncAddr == address) local.info.SyncAddr = local.info.DataAddr;
            SetLocalRole(local.info.role);
            local.info.MachineName = machineName;
            local.UpdateLabel();
            // Listening already on ports of its own choosing (a follower between the reset and
            // this read), or on another address, it moves to the stored ones, where its
            // Primary connects.
            if ((local.info.PortData != portData || local.info.PortSync != portSync || local.info.DataAddr != address) &&
                (local.IsConnecting(false) || local.IsConnecting(true) || local.IsConnected(false) || local.IsConnected(true)))
                local.Disconnect();
            continue;
        }
        if (FindByDataAddr(dataAddr)) continue;  // a second entry of one address adds nothing
        if (dataAddr == "127.0.0.1") LogMessage(kLog, LogLevel_Info, "Adding node with localhost address");
        VorexaDeviceNode& entry = Append();
        entry.ReadJson(element, true);
        entry.UpdateLabel();
        entry.connectMark = SavedConnected(element);
    }
}

void MachineList::SetLocalIdentity(const std::string& address, const std::string& mac, const std::string& computerName)
{
    VorexaDeviceNode& local = Local();
    if (!computerName.empty()) local.info.MachineName = computerName;
    if (IsDottedIPv4(address)) local.info.DataAddr = local.info.SyncAddr = address;
    if (!mac.empty()) local.info.DataMac = local.info.SyncMac = mac;
}

bool MachineList::IsKnownMember(const std::string& source) const
{
    if (source.empty()) return false;
    for (size_t k = 1; k < mEntries.size(); ++k)
    {
        const VorexaDeviceNode& e = *mEntries[k];
        if (InLocalGroup(e) && (e.info.DataAddr == source || e.info.SyncAddr == source)) return true;
    }
    return false;
}

bool MachineList::IsFromPrimary(const std::string& source) const
{
    if (source.empty()) return false;
    for (size_t k = 1; k < mEntries.size(); ++k)
    {
        const VorexaDeviceNode& e = *mEntries[k];
        if (e.info.role == MachineRole_Primary && InLocalGroup(e) &&
            (e.info.DataAddr == source || e.info.SyncAddr == source))
            return true;
    }
    return false;
}

bool MachineList::QueueDiscoveryDocument(std::string_view text, const std::string& source)
{
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    auto document = std::make_unique<rapidjson::Document>();
    if (!ParsePeerJson(*document, text, "Discovery announcement from " + (source.empty() ? std::string("?") : source)))
        return false;
    std::lock_guard<std::mutex> lock(mMutex);
    // The queue waits out every open undo transaction (a long drag), while peers go on
    // announcing and anyone on the network may send: it keeps one document per sender, the
    // newest (each announcement says all a machine says of itself), in the order the senders
    // were first heard, and only so many senders that are not yet machines of the list.
    // A machine already listed always gets in, so a flood of strangers never hides it.
    size_t strangers = 0;
    for (PendingDocument& p : mPending)
    {
        if (p.source == source)
        {
            p.document = std::move(document);
            return true;
        }
        if (!FindByDataAddr(p.source)) ++strangers;
    }
    if (strangers >= kPendingNewSenders && !FindByDataAddr(source))
    {
        if (!mPendingFullLogged)
            LogMessage(kLog, 1, "Discovery announcements from more than %d new senders wait at once; the others are dropped.",
                       static_cast<int>(kPendingNewSenders));
        mPendingFullLogged = true;
        return false;
    }
    mPending.push_back(PendingDocument{std::move(document), source});
    return true;
}

size_t MachineList::PendingDiscoveryCount()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mPending.size();
}

int MachineList::HandleDiscovery(bool undoTransactionOpen, bool establishmentWaiting)
{
    UndoController* undo = GetUndoController();
    if (undoTransactionOpen || (undo && undo->InTransaction())) return 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mPending.empty()) return 0;
    }
    if (undo) undo->BeginTransaction("");
    int added = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        added = TakePendingDocuments(establishmentWaiting, undo);
    }
    // Ended after the lock: a kept record goes to the peers.
    if (undo) undo->EndTransaction(added > 0);
    return added;
}

void MachineList::NoteAnnouncement(VorexaDeviceNode& entry, const JsonValue& doc)
{
    ++entry.announcements;
    const JsonValue* listening = PeerMember(doc, "Listening");
    entry.listeningForPrimary = listening && listening->IsTrue();
}

size_t MachineList::OtherClusterCount() const
{
    size_t n = 0;
    for (size_t k = 1; k < mEntries.size(); ++k) n += InLocalGroup(*mEntries[k]) ? 0 : 1;
    return n;
}

bool MachineList::RoomForNewcomer(const JsonValue& doc, bool fromPrimary, size_t otherClusters)
{
    // Anyone on the network may announce itself, from spoofed addresses by the thousand: the
    // list holds only so many machines of other clusters (listed to be invited) and so many
    // entries in all, so that a flood neither grows it without end nor keeps a member of this
    // cluster out. A machine listed already is always heard; each limit is told once.
    if (mEntries.size() >= kMaxMachineEntries)
    {
        if (!mEntriesFullLogged)
            LogMessage(kLog, 1, "Discovery: %d machine entries are listed; announcements of further machines are dropped.",
                       static_cast<int>(mEntries.size()));
        mEntriesFullLogged = true;
        return false;
    }
    if (otherClusters < kMaxOtherClusterEntries) return true;
    // Which cluster the newcomer names, read as its entry would read it.
    VorexaDeviceNode probe(0, false, Now());
    probe.ReadJson(doc, true, fromPrimary);
    if (InLocalGroup(probe)) return true;
    if (!mOtherClustersFullLogged)
        LogMessage(kLog, 1, "Discovery: %d machines of other clusters are listed; announcements of further ones are dropped.",
                   static_cast<int>(otherClusters));
    mOtherClustersFullLogged = true;
    return false;
}

int MachineList::TakePendingDocuments(bool establishmentWaiting, UndoController* undo)
{
    int added = 0;
    size_t otherClusters = OtherClusterCount();
    if (mEntries.size() < kMaxMachineEntries) mEntriesFullLogged = false;
    if (otherClusters < kMaxOtherClusterEntries) mOtherClustersFullLogged = false;
    for (PendingDocument& p : mPending)
    {
        const JsonValue& doc = *p.document;
        const JsonValue* addr = PeerMember(doc, "DataAddr");
        if (!addr) continue;
        const std::string dataAddr = PeerText(addr);
        if (!IsDottedIPv4(dataAddr))
        {
            LogMessage(kLog, 1, "Discovery announcement from %s: \"DataAddr\" is not a dotted IPv4 address; refused.",
                       p.source.empty() ? "?" : p.source.c_str());
            continue;
        }
        // A machine speaks for itself only: one host announcing another's address would take
        // over that entry's role, ports and rights.
        if (p.source != dataAddr)
        {
            LogMessage(kLog, 1, "Discovery announcement from %s speaks for %s; refused.",
                       p.source.empty() ? "?" : p.source.c_str(), dataAddr.c_str());
            continue;
        }
        if (std::string named; !AddressAgrees(doc, dataAddr, named))
        {
            LogMessage(kLog, 1, "Discovery announcement from %s speaks for %s; refused.",
                       p.source.empty() ? "?" : p.source.c_str(), named.c_str());
            continue;
        }
        if (VorexaDeviceNode* existing = FindByDataAddr(dataAddr))
        {
            if (establishmentWaiting || existing->IsLocal()) continue;
            // The ports go through the entry's own take, which moves a connect under way to them.
            const int32_t portData = existing->info.PortData, portSync = existing->info.PortSync;
            existing->ReadJson(doc, false, IsFromPrimary(p.source));
            const int32_t reportedData = std::exchange(existing->info.PortData, portData);
            const int32_t reportedSync = std::exchange(existing->info.PortSync, portSync);
            existing->TakeReportedPorts(reportedData, reportedSync);
            NoteAnnouncement(*existing, doc);
            existing->UpdateLabel();
            LogMessage(kLog, 0, "Vornet device \"%s (%s)\" updated.", existing->Name().c_str(), dataAddr.c_str());
            continue;
        }
        if (!RoomForNewcomer(doc, IsFromPrimary(p.source), otherClusters)) continue;
        VorexaDeviceNode& entry = Append();
        entry.ReadJson(doc, true, IsFromPrimary(p.source));
        if (!InLocalGroup(entry)) ++otherClusters;
        NoteAnnouncement(entry, doc);
        entry.UpdateLabel();
        if (undo) undo->RecordDataEvent(UndoStage_Objects, UndoEvent_Create, EntryRecord(entry));
        ++added;
        LogMessage(kLog, 0, "Vornet device \"%s (%s)\" discovered.", entry.Name().c_str(), entry.info.DataAddr.c_str());
    }
    mPending.clear();
    mPendingFullLogged = false;
    return added;
}

bool MachineList::IsInvite(std::string_view text, const std::string& source)
{
    // A Primary of another cluster asks this machine into its own ("Invite to" in its cluster
    // window): the one update taken from outside this cluster is this machine's group set to
    // that Primary's name, and only from a machine known as a Primary.
    const VorexaDeviceNode* primary = FindByDataAddr(source);
    if (!primary || primary->IsLocal() || primary->info.role != MachineRole_Primary) return false;
    rapidjson::Document doc;
    if (!ParsePeerJson(doc, text, "Property update from " + source)) return false;
    const JsonValue* host = PeerMember(doc, "Host");
    const JsonValue* prop = PeerMember(doc, "PropId");
    const JsonValue* data = PeerMember(doc, "Data");
    const JsonValue* current = data && data->IsObject() ? PeerMember(*data, "Current") : nullptr;
    return host && host->IsString() && PeerText(host) == Local().info.DataAddr && prop && prop->IsInt() &&
           prop->GetInt() == MachineProp_GroupName && current && current->IsString() &&
           PeerText(current) == primary->info.MachineName;
}

bool MachineList::HandlePropertyUpdate(std::string_view text, const std::string& source)
{
    if (!IsKnownMember(source) && IsInvite(text, source))
    {
        const VorexaDeviceNode& primary = *FindByDataAddr(source);
        LogMessage(kLog, 0, "Invited into the cluster of \"%s (%s)\".", primary.Name().c_str(), source.c_str());
    }
    else if (!IsKnownMember(source))
    {
        LogMessage(kLog, 1, "Property update from %s, which is no member of this cluster; refused.",
                   source.empty() ? "?" : source.c_str());
        return false;
    }
    rapidjson::Document doc;
    if (!ParsePeerJson(doc, text, "Property update from " + source)) return false;
    const JsonValue* host = PeerMember(doc, "Host");
    const JsonValue* prop = PeerMember(doc, "PropId");
    const JsonValue* data = PeerMember(doc, "Data");
    if (!host || !host->IsString() || !prop || !prop->IsInt() || !data || !(data->IsObject() || data->IsArray()))
    {
        LogMessage(kLog, 1, "Property update from %s lacks \"Host\", \"PropId\" or \"Data\"; refused.", source.c_str());
        return false;
    }
    VorexaDeviceNode* entry = FindByDataAddr(PeerText(host));
    if (!entry) return false;
    const glm::vec3 colour = entry->EditColor();
    const bool applied = entry->ApplyPropertyUpdate(*data, prop->GetInt(), IsFromPrimary(source));
    if (entry->IsLocal() && prop->GetInt() == MachineProp_EditColor && entry->EditColor() != colour && localColourChanged)
        localColourChanged();
    return applied;
}

bool MachineList::HandleUpdateDeviceProperty(const JsonValue& record, bool usePrevious)
{
    const JsonValue* host = PeerMember(record, "Host");
    if (!host || !host->IsString())
    {
        UndoLine("UpdateDeviceProperty: !Host field");
        return false;
    }
    VorexaDeviceNode* entry = FindByDataAddr(PeerText(host));
    if (!entry)
    {
        ConsolePrint("%s\t%s%s", "Undo", "UpdateDeviceProperty: !Coundn't find ", PeerText(host).c_str());
        return false;
    }
    const JsonValue* prop = PeerMember(record, "PropId");
    if (!prop || !prop->IsInt())
    {
        UndoLine("UpdateDeviceProperty: !PropId field");
        return false;
    }
    const JsonValue* data = PeerMember(record, "Data");
    if (!data || !(data->IsObject() || data->IsArray()))
    {
        UndoLine("UpdateDeviceProperty: !Data field");
        return false;
    }
    const JsonValue* value = PeerMember(*data, usePrevious ? "Prev" : "Current");
    switch (prop->GetInt())
    {
    case MachineProp_FailoverCandidates:
    case MachineProp_AutoFailover:
    {
        // A Backup sets its own failover in its cluster window; nobody else's.
        const MachineEntry* sender = CurrentUndoRecordSender();
        if (RecordMayGrantRights() || (sender && sender->DataAddr() == PeerText(host))) break;
        LogMessage(kLog, 1, "Record of property %d of \"%s\" not from the Primary; refused.", prop->GetInt(),
                   PeerText(host).c_str());
        mRightsRefused = true;
        return false;
    }
    case MachineProp_PlayStateEditing:
    case MachineProp_ProjectTransferRequest:
    case MachineProp_AssetTransferRequest:
        if (RecordMayGrantRights()) break;
        LogMessage(kLog, 1, "Record of property %d of \"%s\" not from the Primary; refused.", prop->GetInt(),
                   PeerText(host).c_str());
        mRightsRefused = true;
        return false;
    default:
        break;
    }
    switch (prop->GetInt())
    {
    case MachineProp_EditColor:
        UndoLine("UpdateDeviceProperty: Edit color change");
        if (value && value->IsArray() && value->Size() >= 3 && (*value)[0].IsNumber() && (*value)[1].IsNumber() &&
            (*value)[2].IsNumber())
            entry->SetEditColor(glm::vec3((*value)[0].GetFloat(), (*value)[1].GetFloat(), (*value)[2].GetFloat()));
        return true;
    case MachineProp_Notes:
        UndoLine("UpdateDeviceProperty: Notes change");
        if (value && value->IsString()) entry->SetNotes(PeerText(value));
        return true;
    case MachineProp_Name:
        UndoLine("UpdateDeviceProperty: Custom name change");
        if (value && value->IsString()) entry->SetName(PeerText(value));
        return true;
    case MachineProp_GroupName:
        UndoLine("UpdateDeviceProperty: Cluster group ID change");
        if (value && value->IsString()) entry->SetGroupName(PeerText(value));
        return true;
    case MachineProp_FailoverCandidates:
        if (value && value->IsArray())
        {
            std::vector<std::string> list;
            for (const JsonValue& item : value->GetArray())
                if (item.IsString()) list.push_back(PeerText(&item));
            entry->SetFailoverCandidates(std::move(list));
        }
        return true;
    case MachineProp_AutoFailover:
        if (value && value->IsBool()) entry->SetAutoFailover(value->GetBool());
        return true;
    case MachineProp_PlayStateEditing:
        if (value && value->IsBool()) entry->SetPlayStateEditing(value->GetBool());
        return true;
    case MachineProp_ProjectTransferRequest:
        if (value && value->IsBool()) entry->SetProjectTransferRequest(value->GetBool());
        return true;
    case MachineProp_AssetTransferRequest:
        if (value && value->IsBool()) entry->SetAssetTransferRequest(value->GetBool());
        return true;
    default:
        return true;
    }
}

bool MachineList::RecordMayGrantRights() const
{
    // This machine's own history, or the Primary it follows; on the Primary every record that
    // comes in is a member's.
    const MachineEntry* sender = CurrentUndoRecordSender();
    return !sender || (sender->NodeRole() == MachineRole_Primary && Local().info.role != MachineRole_Primary);
}

namespace
{
// An entry record's failover settings and transfer rights that differ from the entry's, taken
// out of the record; true when any differed.
bool StripRights(rapidjson::Document& record, const VorexaDeviceNode& entry)
{
    bool differs = false;
    const auto flag = [&](const char* key, bool current) {
        const auto it = record.FindMember(key);
        if (it == record.MemberEnd()) return;
        if (it->value.IsTrue() != current) differs = true;
        record.RemoveMember(it);
    };
    flag("AutoFailover", entry.AutoFailover());
    flag("PlayStateEditing", entry.PlayStateEditing());
    flag("ProjectTransferRequest", entry.ProjectTransferRequest());
    flag("AssetTransferRequest", entry.AssetTransferRequest());
    const auto list = record.FindMember("FailoverCandidates");
    if (list != record.MemberEnd())
    {
        std::vector<std::string> named;
        if (list->value.IsArray())
            for (const JsonValue& e : list->value.GetArray())
                if (e.IsString() && IsDottedIPv4(e.GetString())) named.push_back(PeerText(&e));
        if (named != entry.FailoverCandidates()) differs = true;
        record.RemoveMember(list);
    }
    return differs;
}
}  // namespace

bool MachineList::ReadMachineEntry(const JsonValue& object)
{
    const JsonValue* addr = PeerMember(object, "DataAddr");
    if (!addr) return false;
    const std::string dataAddr = PeerText(addr);
    if (!IsDottedIPv4(dataAddr))
    {
        LogMessage(kLog, 1, "Machine entry: \"DataAddr\" is not a dotted IPv4 address; not read.");
        return false;
    }
    if (std::string named; !AddressAgrees(object, dataAddr, named))
    {
        LogMessage(kLog, 1, "Machine entry of %s names \"%s\" as its \"Address\"; not read.", dataAddr.c_str(),
                   named.c_str());
        return false;
    }
    VorexaDeviceNode* entry = FindByDataAddr(dataAddr);
    // This machine's own entry is its identity, never rebuilt from a record: a create record
    // that names it (the Primary relays those of the entries its discovery made) is another
    // machine's view of this one. It stays as it is, as a removal record leaves it too.
    if (entry && entry->IsLocal()) return true;
    if (!entry) entry = &Append();
    // This machine's own undo and redo bring an entry back whole.
    if (!CurrentUndoRecordSender() || !object.IsObject())
    {
        entry->ReadJson(object, true);
        return true;
    }
    rapidjson::Document record;
    record.CopyFrom(object, record.GetAllocator());
    // Another machine's record says whether that machine is linked to the entry's; whom this
    // machine links to is its own wish, kept as it is.
    record.RemoveMember("Connected");
    if (!RecordMayGrantRights() && StripRights(record, *entry))
    {
        LogMessage(kLog, 1, "Machine entry record of %s not from the Primary; its failover settings and rights refused.",
                   dataAddr.c_str());
        mRightsRefused = true;
    }
    entry->ReadJson(record, true);
    return true;
}

std::string MachineList::EntryRecord(const VorexaDeviceNode& entry)
{
    std::string text;
    JsonWriter writer(text);
    entry.WriteJson(writer);
    return text;
}

bool MachineList::RemoveMachineEntry(const JsonValue& object)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const JsonValue* addr = PeerMember(object, "DataAddr");
    if (!addr || !addr->IsString()) return false;
    for (size_t k = 0; k < mEntries.size(); ++k)
    {
        if (mEntries[k]->info.DataAddr != PeerText(addr)) continue;
        if (mEntries[k]->IsLocal()) return true;
        // Another machine's record (its undo of what it discovered) never takes away a
        // machine this one is linked to: that link is this machine's own.
        if (CurrentUndoRecordSender() && (mEntries[k]->IsConnected(false) || mEntries[k]->IsConnected(true)))
        {
            LogMessage(kLog, 1, "A record of another machine removes \"%s (%s)\", which is linked to this machine; kept.",
                       mEntries[k]->Name().c_str(), mEntries[k]->info.DataAddr.c_str());
            return true;
        }
        EraseAt(k);
        return true;
    }
    return false;
}

bool MachineList::Remove(VorexaDeviceNode& entry)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (size_t k = 1; k < mEntries.size(); ++k)
    {
        if (mEntries[k].get() != &entry) continue;
        EraseAt(k);
        return true;
    }
    return false;
}

void MachineList::EraseAt(size_t k)
{
    if (leaveSession) leaveSession(*mEntries[k]);
    // Whatever points at the entry lets go before it is destroyed, published or not; a record
    // it sent that is being applied goes on for a copy of its identity.
    UndoRecordSenderDeparts(*mEntries[k]);
    if (mPublished) Forget(*mEntries[k]);
    else NotifyObjectRemoved(static_cast<MachineEntry*>(mEntries[k].get()));
    mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(k));
    Publish();
}

MachineList& GetMachineList()
{
    static MachineList list;
    return list;
}
