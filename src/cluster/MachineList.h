// The process-wide machine list: this machine's entry first, always, then every peer it knows,
// in the order they were learned. Peers' announcements and property updates arrive here; who
// sent them decides what they may change.
#pragma once

#include "cluster/MachineEntry.h"

#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class UndoController;

class MachineList
{
public:
    MachineList();

    // The local entry is never moved while it lives: the connections' and Vorsync's threads
    // reach it here without reading the list, which the main thread grows. Only the project
    // reset renews it, after those threads have stopped; even so the new entry is in place
    // before the old one is freed.
    VorexaDeviceNode& Local() { return *mLocal.load(std::memory_order_acquire); }
    const VorexaDeviceNode& Local() const { return *mLocal.load(std::memory_order_acquire); }
    // This machine's role as those threads read it: a copy the main thread hands over with
    // every change, since the entry's own field belongs to the main thread.
    int32_t LocalRole() const { return mLocalRole.load(std::memory_order_acquire); }
    // The one way this machine's role changes: the local entry's field and the threads' copy.
    void SetLocalRole(int32_t role);
    const std::vector<std::unique_ptr<VorexaDeviceNode>>& Entries() const { return mEntries; }
    size_t Size() const { return mEntries.size(); }

    VorexaDeviceNode* FindByDataAddr(const std::string& address);
    // A new peer entry appended to the list.
    VorexaDeviceNode& Append();
    // Drops every peer; the local entry stays (the project reader replacing the list).
    void ClearPeers();

    // The project file's "VornetNodes": every entry's JSON, this machine's first.
    void WriteProjectEntries(JsonWriter& writer) const;
    // Replaces the peers by the array's entries (each element needs a dotted-IPv4 "DataAddr";
    // others are logged and left out). The element of this machine's own address, first or
    // not, is read whole into the local entry (role, ports, rights, "Connected"); so is the
    // first element when it names one of `ownAddresses` (this computer's network adapters) but
    // 127.0.0.1, address and all, while the local entry is still at 127.0.0.1 and no element
    // names it: the show was saved here while the cluster ran on that adapter. The local entry
    // keeps this computer's machine name.
    void ReadProjectEntries(const JsonValue& entries, const std::vector<std::string>& ownAddresses = {});
    // The project reset's end of the local entry: a fresh one takes its place at the head of
    // the list, then the old one is destroyed (its connections closed, whatever points at it
    // told first).
    // The machine's role, its wish to follow its Primary and its colour (how its outputs and
    // front panel show it) are this machine's and carry over; the rest (names, addresses,
    // ports, rights) starts from the defaults.
    void RenewLocal();
    // This machine's identity as start-up found it: the computer name, and the first adapter's
    // address and MAC (an address that is not dotted IPv4 keeps the one the entry has).
    void SetLocalIdentity(const std::string& address, const std::string& mac, const std::string& computerName);

    // The machines of this group: entries whose match text equals the local entry's.
    bool InLocalGroup(const VorexaDeviceNode& entry) const { return entry.GetAddress() == Local().GetAddress(); }
    // Whether a datagram's source address is a peer of this group (its data or sync address).
    bool IsKnownMember(const std::string& source) const;
    // Whether it is this group's Primary (never the local entry: our own datagrams do not
    // come back to us).
    bool IsFromPrimary(const std::string& source) const;

    // An announcement as received: parsed (a leading byte-order mark skipped) and queued with
    // the address it came from.
    bool QueueDiscoveryDocument(std::string_view text, const std::string& source);
    // How many senders that are no entry yet may have an announcement waiting at once.
    static constexpr size_t kPendingNewSenders = 256;
    // How many machines of other clusters, and how many entries in all, discovery lists.
    static constexpr size_t kMaxOtherClusterEntries = 256;
    static constexpr size_t kMaxMachineEntries = 1024;
    // Turns the queued announcements into new or updated entries; nothing while an undo
    // transaction is open. An announcement whose "DataAddr" is not dotted IPv4, or that speaks
    // for an address other than the one it came from (or from no known address), is logged and
    // refused. One step is one undo transaction, kept when an entry was added (so that undo
    // removes what discovery added). Returns the number of entries added.
    int HandleDiscovery(bool undoTransactionOpen, bool establishmentWaiting);
    size_t PendingDiscoveryCount();

    // A property update a peer sent ({"Host", "PropId", "Data"}): only from a known member of
    // this group, or a Primary's invitation (IsInvite); failover and transfer settings only
    // from its Primary. False when refused.
    bool HandlePropertyUpdate(std::string_view text, const std::string& source);
    // Whether the update is a Primary's invitation of this machine into its cluster.
    bool IsInvite(std::string_view text, const std::string& source);

    // The undo and redo side of entries and their properties. ReadMachineEntry and
    // RemoveMachineEntry rebuild and remove the entry an undo record of its creation or
    // removal holds (EntryRecord); neither touches the local entry.
    // Failover settings and transfer rights come only from this machine's own undo and redo or
    // from its Primary's records: another machine's record that would change them is refused
    // (a property change fails; an entry made again keeps the rights it had) and noted for
    // TakeRefusedRights.
    bool HandleUpdateDeviceProperty(const JsonValue& record, bool usePrevious);
    bool ReadMachineEntry(const JsonValue& object);
    bool RemoveMachineEntry(const JsonValue& object);
    // Whether a record applied since the last call had rights refused; clears the note. The
    // Primary passes no such record on to its group.
    bool TakeRefusedRights() { return std::exchange(mRightsRefused, false); }
    // What an undo record keeps of an entry made or removed: its whole JSON.
    static std::string EntryRecord(const VorexaDeviceNode& entry);
    // The entry leaves its session, is announced removed and is destroyed; never the local one.
    bool Remove(VorexaDeviceNode& entry);

    // Steady-clock nanoseconds; tests step it. Default: the steady clock.
    std::function<int64_t()> nowNs;
    // Called before a peer's entry is destroyed, to take it out of a running Vorsync session.
    std::function<void(VorexaDeviceNode&)> leaveSession;
    // A peer changed this machine's colour: the canvases showing it are drawn again.
    std::function<void()> localColourChanged;
    // Given to every entry made here (the cluster's outgoing property updates).
    VorexaDeviceNode::PropertyHook propertyHook;

    std::mutex& Mutex() { return mMutex; }

    // While published, the program-wide list of machine entries (MachineEntryList, read by
    // the outputs, layers, devices and windows) holds exactly these entries, in this order.
    // Unpublishing empties it of them again.
    void SetPublished(bool on);
    bool Published() const { return mPublished; }
    // Back to a lone local entry as a fresh start finds it: peers dropped, every connection
    // closed, the local role Primary, nothing wanted connected.
    void ResetForStart();

private:
    int64_t Now() const;
    // HandleDiscovery's walk over the queued documents, under the lock; the entries added are
    // recorded as made when undo is given.
    int TakePendingDocuments(bool establishmentWaiting, UndoController* undo);
    size_t OtherClusterCount() const;
    // Whether a machine not listed yet may be added (see the source); logs a limit once.
    bool RoomForNewcomer(const JsonValue& doc, bool fromPrimary, size_t otherClusters);
    // When the entry's machine announced itself, and whether it said it still listens before
    // it claims the Primary's role ("Listening").
    void NoteAnnouncement(VorexaDeviceNode& entry, const JsonValue& doc);
    struct PendingDocument
    {
        std::unique_ptr<rapidjson::Document> document;
        std::string source;
    };
    void Publish();
    void Forget(VorexaDeviceNode& entry);
    void EraseAt(size_t index);
    std::vector<std::unique_ptr<VorexaDeviceNode>> mEntries;
    std::atomic<VorexaDeviceNode*> mLocal{nullptr};
    std::atomic<int32_t> mLocalRole{MachineRole_Primary};
    std::vector<PendingDocument> mPending;
    // Whether a sender was turned away since the queue was last taken (logged once).
    bool mPendingFullLogged = false;
    bool mEntriesFullLogged = false;
    bool mOtherClustersFullLogged = false;
    std::mutex mMutex;
    bool mPublished = false;
    bool mRightsRefused = false;
    // Whether the record being applied may change failover settings and transfer rights.
    bool RecordMayGrantRights() const;
};

MachineList& GetMachineList();
