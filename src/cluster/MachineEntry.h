// One machine of the cluster, this one or a peer: its identity, what it reports about itself,
// the few properties users edit, and its two connections. Entries are written
// into the project file, exchanged with peers as JSON and made from discovery announcements.
#pragma once

#include "core/util/MachineEntry.h"
#include "core/util/TimingStats.h"
#include "devices/DeviceSourceList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <rapidjson/document.h>
#include <string>
#include <vector>

class JsonWriter;
class MachineList;
using JsonValue = rapidjson::Value;

// A port a peer may report for its entry: a TCP port, or -1 while it has not chosen one.
inline bool IsUsablePeerPort(int32_t port) { return port == -1 || (port >= 1 && port <= 65535); }
// The group a machine stands in until a cluster takes it in.
inline constexpr const char* kDefaultMachineGroup = "Group1";

// The two TCP connections of an entry; the cluster's connection classes fill these in.
class VornetDataConnection;
class VornetSyncConnection;

// Memo of an entry's disconnect (VorexaDeviceNode::disconnectMemo): the link was seen up; a
// disconnect was announced.
constexpr int32_t kMemoSeenUp = 2;
constexpr int32_t kMemoExpected = 5;

// Property ids as they appear in property updates and undo records: fixed numbers.
enum MachinePropertyId : int32_t
{
    MachineProp_AutoFailover = 49,
    MachineProp_Notes = 50,
    MachineProp_GroupName = 62,
    MachineProp_EditColor = 70,
    MachineProp_Name = 71,
    MachineProp_FailoverCandidates = 84,
    MachineProp_PlayStateEditing = 86,
    MachineProp_ProjectTransferRequest = 87,
    MachineProp_AssetTransferRequest = 88,
    MachineProp_AssetsRevision = 89,
};

// True for four decimal octets 0..255 separated by dots, nothing else ("10.0.0.5"). Peers'
// addresses end up in connection targets, share paths and log lines, so no other text is taken.
bool IsDottedIPv4(const std::string& text);

// The stored source lists of a peer, one per machine-source key ("OAK0" is not kept).
inline constexpr int kStoredSourceLists = 12;
const std::array<const char*, kStoredSourceLists>& StoredSourceKeys();

struct VorexaNodeInfo
{
    int32_t role = MachineRole_Primary;
    std::string MachineName = "DefaultName";
    std::string DataAddr = "127.0.0.1";
    std::string DataMac = "00-00-00-00-00-00";
    std::string SyncAddr = "127.0.0.1";
    std::string SyncMac = "00-00-00-00-00-00";
    std::string FullVersionName = "Unknown";
    std::string Project = "Unknown";
    // The displays the machine reports, and its GUI display, are kept by the MachineEntry
    // base (ReportedDisplays), which the outputs and the DisplaysInfo reader share.
    std::array<std::vector<DeviceSource>, kStoredSourceLists> sources;  // StoredSourceKeys order
    std::string VNPP;
    int32_t PortData = -1;
    int32_t PortSync = -1;
    bool DisabledEdit = false;
};

// What a local entry writes that only the application knows. Empty slots give the defaults.
struct LocalMachineFacts
{
    std::function<bool()> clusterEnabled;                  // default false
    std::function<std::string()> versionText;              // default "Unknown"
    std::function<std::string()> projectName;              // default empty ("Untitled")
    std::function<const DeviceSourceList*()> liveSources;  // default none: empty lists
};
LocalMachineFacts& GetLocalMachineFacts();

class VorexaDeviceNode : public MachineEntry
{
    static uint64_t NewEntrySerial()
    {
        static std::atomic<uint64_t> next{0};
        return ++next;
    }

public:
    // number: the entries in the machine list at creation, for the first label.
    VorexaDeviceNode(int number, bool isLocal, int64_t nowNs);
    // The same with a given colour rather than a random one.
    VorexaDeviceNode(int number, bool isLocal, int64_t nowNs, glm::vec3 colour);
    ~VorexaDeviceNode() override;

    // MachineEntry
    int32_t NodeRole() const override { return info.role; }
    const std::string& MachineName() const override { return info.MachineName; }
    std::string GroupName() const override { return mGroupName; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return info.DataAddr; }
    int32_t DataConnectionState() const override;
    bool PlayStateEditing() const override { return mPlayStateEditing; }
    bool ObjectCountDiffers(uint32_t localCount) const override
    {
        return reportedObjectCount != 0 && static_cast<uint32_t>(reportedObjectCount) != localCount;
    }

    const std::string& GetDragLabel() const { return mName; }
    // The text machines of one group share: a Primary's MachineName, anyone else's GroupName.
    std::string GetAddress() const { return info.role == MachineRole_Primary ? info.MachineName : mGroupName; }
    const std::string& Label() const { return mLabel; }
    void UpdateLabel();
    bool IsLocal() const { return mIsLocal; }

    void WriteIdentityJson(JsonWriter& writer) const;
    void WriteJson(JsonWriter& writer) const;
    // Reads an entry of the project file, a peer's announcement or an undo record. Members of
    // the wrong type count as absent and are logged; so is an address that is not dotted IPv4
    // (the entry keeps its address). isNew false without "LeadVXId" leaves the sources alone.
    // takeRights false leaves failover settings and transfer rights as they are: a machine's
    // own announcement does not grant it rights that only the Primary gives.
    void ReadJson(const JsonValue& object, bool isNew, bool takeRights = true);
    // Replaces each stored source list whose key the object holds (a peer's device report);
    // then NIC entries that name the entry's own data address carry it as their address.
    void ReadSourceLists(const JsonValue& object);

    // A peer's property update. Failover settings and transfer rights change only when the
    // update came from the Primary of this cluster; anything else is logged and refused.
    // Returns whether the update was applied (or had nothing to store).
    bool ApplyPropertyUpdate(const JsonValue& data, int32_t propId, bool fromPrimary);

    // Whether the machine's project is out of step: only after the consistency stopwatch has
    // run more than 500 ms since the last report is a new verdict taken.
    bool IsStackInconsistent(int32_t localObjectCount, int64_t nowNs);
    uint32_t SecondsSinceSeen(int64_t nowNs) const;
    // 1 just after a missed Vorsync reply or frame gap, fading to 0 over a second; 0 without.
    float GetGapHighlight(int64_t nowNs);

    // After an asset load the local entry's AssetsRevision is raised, at the earliest 1 ms
    // later, from the connection upkeep; the change reaches the Primary as a property update.
    void MarkRevisionDue(int64_t nowNs)
    {
        revisionDueNs = nowNs;
        revisionDue = true;
    }
    // Raises AssetsRevision when a due revision is at least 1 ms old; true when it did.
    bool ApplyDueRevision(int64_t nowNs);

    // Editable properties; each setter reports the change through the list's property hook.
    void SetName(const std::string& text);
    void SetGroupName(const std::string& text);
    void SetNotes(const std::string& text);
    void SetEditColor(glm::vec3 colour);
    void SetAutoFailover(bool on);
    void SetPlayStateEditing(bool on);
    void SetProjectTransferRequest(bool on);
    void SetAssetTransferRequest(bool on);
    void SetAssetsRevision(int32_t value);
    const std::string& Notes() const { return mNotes; }
    glm::vec3 EditColor() const override { return mEditColor; }
    bool AutoFailover() const { return mAutoFailover; }
    const std::vector<std::string>& FailoverCandidates() const { return mFailoverCandidates; }
    void SetFailoverCandidates(std::vector<std::string> list) { mFailoverCandidates = std::move(list); }
    // This machine's own group and failover coverage set without a property update, as it
    // joins a Primary as its Backup: its announcement carries the group to the others, and its
    // coverage is read only by its own takeover (failover settings travel from a Primary).
    void SetGroupNameUnreported(const std::string& text);
    void CoverUnreported(const std::string& address)
    {
        mAutoFailover = true;
        mFailoverCandidates = {address};
    }
    bool ProjectTransferRequest() const { return mProjectTransferRequest; }
    bool AssetTransferRequest() const { return mAssetTransferRequest; }
    int32_t AssetsRevision() const { return mAssetsRevision; }

    // Property changes leave through this: (entry, property id, change record {"Prev","Current"}).
    using PropertyHook = std::function<void(VorexaDeviceNode&, int32_t, const std::string&)>;
    void SetPropertyHook(PropertyHook hook) { mPropertyHook = std::move(hook); }

    // ---- the two connections ------------------------------------------------------------------
    bool IsConnected(bool sync) const;
    bool IsConnecting(bool sync) const;
    // False while the data connection is not up.
    bool SendMessage(const std::string& text);
    bool PopMessage(std::string& text);
    bool Connect();
    bool Disconnect();
    bool OpenPorts();
    // Gives both ports up so that new ones are chosen (this machine's own entry, not a
    // Primary). A connected machine in a Vorsync session ends the session first: the links go
    // only once it is over, on a later frame's UpdateConnections, so that the session's End
    // frame still leaves on the sync link and the frame of the request is not held up.
    void RegeneratePorts();
    // The ports the machine reports (empty: not reported). A connect still trying a port the
    // machine has left would try it for ever: it starts again at the new one.
    void TakeReportedPorts(std::optional<int32_t> dataPort, std::optional<int32_t> syncPort);
    // Per device frame; returns SecondsSinceSeen.
    uint32_t UpdateConnections();
    // The same at a given steady-clock time (tests step it).
    uint32_t UpdateConnections(int64_t nowNs);
    // Both connections' want-connected flag: a listen or connect is (re)started while it is set.
    void SetWantConnected(bool on);
    bool WantConnected() const;

    // The Vorsync statistics of this machine live with its sync connection (VorsyncStats), where
    // the Vorsync threads write them; these read them.
    static constexpr int kSyncFrameTypes = 8;
    enum HistoryBank : int
    {
        History_Timing = 0,
        History_Losses = 1,
    };
    // The sample window of one of them, oldest first; empty for a bank or type out of range.
    std::vector<float> CopyHistory(int bank, int frameType) const;
    // Whether the machine reported that its blocking load finished (Vorsync's Ready/Busy frames;
    // cleared by its status announcements).
    bool ContentReady() const;
    void ClearContentReady();
    // Started by the video outputs when an output of this machine changed; the upkeep stops it
    // once it has run for more than three seconds.
    void StartOutputsChanged(int64_t nowNs)
    {
        outputsChangedNs = nowNs;
        outputsChanged = true;
    }
    bool outputsChanged = false;
    int64_t outputsChangedNs = 0;

    VorexaNodeInfo info;
    // The performance monitor's figures of this machine (main thread): on the Primary the
    // histories of the frame rate and loop time the machine reports (at most 180 each); for the
    // local entry the frames the application advanced between two looks, and the last look.
    std::deque<float> frameRateHistory;
    std::deque<float> loopTimeHistory;
    TimingStats frameProgression{180};
    int64_t lastSeenFrame = 0;
    bool inVorsyncSession = false;
    int64_t lastSeenNs = -1;  // -1: never seen
    // How many of the machine's announcements were taken, and whether the machine, a Primary,
    // said in its last announcement or status that it still listens before it claims the role.
    uint32_t announcements = 0;
    bool listeningForPrimary = false;
    int32_t reportedObjectCount = 0;
    bool inconsistent = false;
    int64_t consistencyStartNs = 0;  // restarted with each report and group send
    // Since when the local and reported counts have compared as they do now (-1: not compared).
    int64_t countsComparedSinceNs = -1;
    bool countsDiffer = false;
    int32_t assetsUpdateId = 0;
    // Which entry this is, never given twice in a run: an entry made after another was freed
    // may take its place in memory, so a pointer kept across frames does not tell them apart.
    uint64_t serial = NewEntrySerial();
    int32_t frameRateState = 3;
    int32_t reportedRateFps = 0;
    float reportedRateLoop = 0.0f;
    bool accessGranted = false;
    bool needsDataGet = true;
    bool needsDataInfo = true;
    bool consistencyCheckPending = false;
    bool removeMark = false;
    // Set by the project read for a machine saved while its data connection was up; the load's
    // Vornet start connects it again on a Primary and clears every entry's mark.
    bool connectMark = false;
    // kMemoSeenUp once the link was seen up, kMemoExpected once its end was announced.
    int32_t disconnectMemo = 0;
    int64_t revisionDueNs = 0;
    bool revisionDue = false;

    // The two connections, made with the entry and closed when it goes. The connections own
    // their state; the entry's data connection state is theirs.
    std::shared_ptr<VornetDataConnection> dataConnection;
    std::shared_ptr<VornetSyncConnection> syncConnection;

private:
    void Changed(int32_t propId, const std::string& prev, const std::string& current);
    // A Boolean property set and reported.
    void SetFlag(bool& field, bool on, int32_t propId);

    bool mIsLocal = false;
    std::string mLabel;
    std::string mName;
    std::string mGroupName = kDefaultMachineGroup;
    std::string mNotes;
    glm::vec3 mEditColor{1.0f};
    bool mAutoFailover = false;
    std::vector<std::string> mFailoverCandidates;
    bool mPlayStateEditing = false;
    bool mProjectTransferRequest = false;
    bool mAssetTransferRequest = false;
    int32_t mAssetsRevision = 0;
    PropertyHook mPropertyHook;
    bool mRegeneratingPorts = false;  // waiting for the Vorsync session to end
    // Upkeeps a lost data link has waited for its last messages to be taken.
    int32_t lossHeldUpkeeps = 0;
    // Waiting, after "Disconnecting" went to the Primary, for the Primary's answer to close the
    // link (or for kLeaveWaitNs) before the ports are given up.
    bool mLeaving = false;
    int64_t mLeaveAskedNs = 0;
    static constexpr int64_t kLeaveWaitNs = 2'000'000'000;

    void GivePortsUp();
    // This machine's link to its Primary: says it is going and waits for the answer; false
    // when nothing could be said (the ports are then given up at once).
    bool AnnounceLeaving();
};
