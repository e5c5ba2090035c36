// This machine's one cluster controller: the switch that turns the cluster on and off, the
// small queues of texts the per-frame step sends on, the state the cluster's sequences and
// windows share, and the cluster settings of the project file and the preferences.
#pragma once

#include "cluster/TransferJob.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/Stopwatch.h"
#include "devices/ScrollingLog.h"
#include "ui/windows/VScrollablePlainWindow.h"

#include <glm/vec3.hpp>
#include <rapidjson/fwd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter;
class MulticastController;
class VAsset;
class VorexaDeviceNode;
struct ProjectInfoInputs;

// The discovery channel a new controller owns, on the application's network I/O context; no
// socket opens before the cluster is switched on.
std::shared_ptr<MulticastController> MakeDiscoveryChannel();

// Where the discovery group, its port and the projects network path live in memory: the
// preferences record the Preferences window edits. By default the controller's own values.
struct VornetSettingValues
{
    std::string* discoveryAddress = nullptr;
    int* discoveryPort = nullptr;
    std::string* projectsPath = nullptr;
};

class VornetController : public VPlainWindow
{
public:
    // enabledAtStartup: -vornet, -secondary or the preference "VornetOnStartup".
    explicit VornetController(bool enabledAtStartup = false, VornetSettingValues values = {});

    const char* GetName() override { return "Vornet"; }
    // The registry id of "Vornet management": the cluster window is drawn on its behalf.
    std::string GetTitle() override { return windowId; }
    void OnRectReleased(const glm::vec2&, const glm::vec2&) override {}

    // ---- project file -----------------------------------------------------------------------
    // The "Vornet" section (an object or an array; the loader skips anything else, and
    // `enabled` then keeps its value). "CastAddr" and "CastPort" become the discovery group
    // and port and are stored as preferences; the cluster is on when the load was asked for
    // by the cluster (openedForCluster), else exactly when "Enabled" is the JSON value true.
    void ReadSettings(const rapidjson::Value& section);
    // {"Enabled": bool}; false while the QA option "No Vornet Entry" is on.
    void WriteSettings(JsonWriter& writer, bool noVornetEntry) const;

    // ---- preferences ------------------------------------------------------------------------
    // The folder dialog of the projects-path preference: the first folder becomes the projects
    // network path and is stored as "VornetProjectsPath".
    void OnProjectsFolderChosen(const std::vector<std::filesystem::path>& folders);
    const std::string& DiscoveryAddress() const { return *mValues.discoveryAddress; }
    int DiscoveryPort() const { return *mValues.discoveryPort; }
    const std::string& ProjectsPath() const { return *mValues.projectsPath; }

    // ---- commands: the table and sending -----------------------------------------------------
    // The index of a command name in the table; "U" and "R" read as Update, anything else 46.
    static int CommandIndex(std::string_view name);
    // entry null: everybody concerned (a non-Primary's Primary, a Primary's connected group).
    bool SendCommand(int index, const std::string& payload, VorexaDeviceNode* entry = nullptr);
    bool SendSimpleCommand(int index, VorexaDeviceNode* entry = nullptr);
    bool SendCommandDirect(int index, const std::string& payload, VorexaDeviceNode* entry = nullptr);
    bool SendMachineInfo(int index, VorexaDeviceNode* entry = nullptr);
    void SendRealtimeInfo();
    bool ForwardUndoRecord(const std::string& record, bool isUndo);
    bool RelayDeviceData(int64_t deviceId, const std::string& json);
    bool RequestDataFromAll();
    bool HandleIdCheck(const std::string& payload);

    // ---- replies and consistency --------------------------------------------------------------
    bool HandleMachineReply(int command, const std::string& payload, VorexaDeviceNode& entry);
    bool HandleRealtimeInfo(const std::string& payload, VorexaDeviceNode& entry);
    // An Editor's AstTransferRequest: queues the copies of the asset it names ("AID", 0 for
    // every asset) to the group's machines as a transfer of assets alone; false with the
    // answer for the Editor when the request names no asset.
    bool ParseAssetTransferRequest(const std::string& payload, std::string& errorText);
    // Every other connected member of this group but origin; the last send's result.
    bool RelayToGroup(int command, const std::string& payload, VorexaDeviceNode* origin);
    // A reported "LeadVXId": the entry's count and stopwatch; the verdict when a check is due.
    void CheckProjectConsistency(const rapidjson::Value& data, VorexaDeviceNode& entry);
    // A reported "AssetList": each listed asset's presence is that machine's report.
    void CompareAssetList(const rapidjson::Value& data, VorexaDeviceNode& entry);

    // ---- received commands ------------------------------------------------------------------
    // The Primary's handling of one message of a machine of its group.
    bool HandleMachineCommand(const std::string& message, VorexaDeviceNode& sender);
    // A non-Primary's handling of one message of its own Primary.
    bool HandlePrimaryCommand(std::string message, VorexaDeviceNode& primary);
    bool HandleObjectEvent(const std::string& payload);
    bool HandleMessageCommand(const std::string& payload, VorexaDeviceNode& entry);
    void ProcessPrimaryMessages();
    // One message of the link to the Primary, from peer: handed on, held for the next step
    // (mayHold), or refused. False when the step ends with it.
    bool TakePrimaryMessage(std::string message, const std::string& peer, bool mayHold);
    void MachineSyncStep();
    void CheckAssetPresence();
    // The Primary's share of the frame step: every other machine's messages queued when it
    // begins, in order, handed to HandleMachineCommand (each taken under the controller mutex),
    // up to the first command that acts in a step of its own.
    void HandleGroupMessages();
    // The Primary's OpenProject request: the file of that name found in the projects folder
    // or one level below becomes projectToOpen; reply receives the answer's payload. False
    // only when the payload is not JSON.
    bool HandleOpenProjectRequest(const std::string& payload, std::string& reply);
    // Sends AssetPresence to the connected machines and waits for their answers (checked by
    // CheckAssetPresence); false when nobody was asked.
    bool StartAssetPresenceCheck();
    // The entry of this machine's own Primary at the address a message came from: a Primary
    // of this group, not the local entry; null for anybody else.
    VorexaDeviceNode* OwnPrimaryAt(const std::string& peerAddress);
    // A machine in no cluster yet (its group the default one, no Primary of that group known)
    // whose data link a discovered Primary opened joins that Primary's group: its entry, or null
    // when the peer is no Primary this machine heard announce itself.
    VorexaDeviceNode* JoinLinkedPrimary(const std::string& peerAddress);

    // ---- connection upkeep and the local role -------------------------------------------------
    int ConnectedMachineCount();
    bool DisconnectEveryone();
    void SetLocalRole(int32_t role, bool announce);
    bool ApplyAnnouncedRole(int32_t role, const std::string& groupName, int32_t dataPort, int32_t syncPort);
    void DisableOutputsOfMachine(int32_t role, const std::string& address);
    // Whether this machine is the Primary of its group (the local entry's role).
    static bool LocalIsPrimary();
    // What the upkeep hands on when a connection is lost without warning; empty, it is only
    // logged. takeOver: a non-Primary lost its Primary (whether a Vorsync session ran, the
    // entry of the lost Primary or null). forceBackup: the Primary lost a machine of its group.
    std::function<void(bool sessionRunning, VorexaDeviceNode* lost)> takeOver;
    std::function<void(VorexaDeviceNode& lost)> forceBackup;
    // The video outputs of the machine with this data address that are enabled, one by one:
    // (output name, close and disable it). Bound by the program to its outputs.
    std::function<void(const std::string& address)> disableOutputsOf;

    // ---- one Primary per cluster ----------------------------------------------------------------
    // A machine that is to be Primary by its own account (its show, or the switch turned on)
    // first listens on the discovery channel: while it does it links to no follower, starts no
    // frame sync, sends no role assignment and opens no output window. A Primary of its
    // cluster that outranks it makes it join that one as its Backup; otherwise it claims the
    // role once every machine of its cluster has announced itself, or after kClaimListenNs.
    static constexpr int64_t kClaimListenNs = 3'000'000'000;
    enum ClaimState : uint8_t
    {
        Claim_Unsettled = 0,  // no claim of its own under way (a follower, or the cluster off)
        Claim_Listening = 1,
        Claim_Claimed = 2,  // by the listening, by a takeover or by a role given to it
    };
    struct PrimaryClaim
    {
        uint8_t state = Claim_Unsettled;
        // When the listening began (the channel opened); -1 while the channel is not open yet.
        int64_t sinceNs = -1;
        // The machines of its cluster as the listening began, each with the number of its
        // announcements taken until then.
        std::vector<std::pair<std::string, uint32_t>> members;
        // The role assignment of the load waits for the claim.
        bool assignRoles = false;
        // The Primary this machine joined instead of claiming ("Name (address)"), and whether
        // that Primary had taken over this machine.
        std::string joinedLabel;
        bool joinedReplacement = false;
        // A machine back from its show as a follower, or one that joined a Primary, asks its
        // Primary for a link until one comes up (the Primary it joined, or the one of its group
        // once heard: address and label empty until then).
        bool requestLink = false;
        std::string linkAddress, linkLabel;
        int64_t nextLinkRequestNs = 0;
        int32_t linkRequests = 0;  // sent so far; the first is logged
    };
    PrimaryClaim claim;
    // Whether a project is being read: the claim is settled once the show is whole, so that a
    // machine joining as Backup hands on its whole show's run-on lists and outputs. Bound by
    // the program; empty, no load is under way.
    std::function<bool()> projectLoading;
    // Whether this machine is a Primary still listening before it claims the role.
    bool PrimaryClaimHeld() const;
    // The load turned the cluster on: a Primary listens before it claims; a follower asks its
    // Primary for a link should that one not link to it by itself.
    void HoldPrimaryClaim();
    // The discovery channel opened: a Primary that has not claimed the role listens from now.
    void ListenBeforeClaiming();
    // Per frame, after the announcements were taken: the listening Primary claims or joins,
    // a Primary that claimed yields to one that outranks it, and a machine that joined asks
    // its Primary for a link until one comes up.
    void StepPrimaryClaim();
    // Whether another Primary of this cluster outranks this one: one that claimed before one
    // still listening; then the one covering the other (the Backup that took its place); then
    // the lower data address.
    bool Outranks(const VorexaDeviceNode& other) const;
    // Whether the entry is a Primary, by its own announcement, of this machine's cluster: the
    // same group key, one of the two covering the other, or a machine of this cluster
    // following it now.
    bool IsRivalPrimary(const VorexaDeviceNode& other) const;
    // This machine gives up its claim and joins that Primary as its Backup.
    void JoinAsBackup(VorexaDeviceNode& primary);

    // ---- discovery channel --------------------------------------------------------------------
    // Hands a text of the given message kind to the discovery channel; nothing while it is shut.
    void QueueDiscoveryMessage(int kind, const std::string& text);
    // Tells another machine its new role through the discovery channel.
    void SendRoleChange(int32_t role, const std::string& address);

    // ---- transfers ----------------------------------------------------------------------------
    // Builds the jobs for the machines (empty: the connected machines of this cluster).
    int StartTransfer(const std::vector<VorexaDeviceNode*>& machines);
    // A transfer of the project: the project files are chosen and the assets left to follow on
    // request, whatever an assets-only transfer chose before; then StartTransfer.
    int StartProjectTransfer(const std::vector<VorexaDeviceNode*>& machines);
    // Appends a copy to the transfer queue; the first one of an empty queue begins a new
    // transfer (its result and failure start over).
    void QueueTransferJob(std::unique_ptr<TransferJob> job);
    // The project file, the Unreal configuration and the layers' files, copied into each
    // machine's project folder (empty: the connected non-Primaries of this group). Returns the
    // number of jobs queued.
    int CollectTransferFiles(std::vector<VorexaDeviceNode*> machines);
    // One asset's files for the machines that run it (empty: this machine and the connected
    // non-Primaries of this group); announce: the machines reload it once it is copied.
    int LocalizeAssetPaths(VAsset& asset, std::vector<VorexaDeviceNode*> machines, bool announce);
    // Per frame: runs the first job of each queue and acts on the finished ones; once the
    // cluster is switched off, first stops the copies and write tests for the machines.
    void TransferProjects();
    // The copies and write tests into other machines' shares are stopped and dropped (a copy
    // under way removes its part file); those into this machine's own folders go on. The
    // transfer then counts as failed and tells no machine to open the project.
    void StopMachineTransfers();
    // The transfer queue has just emptied: assets looked up again, the outcome told, then the
    // machines open the project (project files) or check their assets.
    void AllTransfersDone();
    // Queues a write test into the machine's shared projects folder.
    void CheckProjectsDirectoryAccess(VorexaDeviceNode& machine);
    // Empties the transfer log unless it is paused.
    void ClearTransferLog();
    // Per frame while the cluster is on: whether the machines' object counts match ours.
    void MonitorProjectConsistency();
    bool TransfersQueued() const { return !transferQueue.empty(); }
    // An asset's transfer state: 0 none yet, 2 copying, then 3, 6 or 14 (the jobs' results).
    int32_t AssetTransferState(uint32_t assetId) const;
    // While copies of the asset are under way: true, with the mean of their percentages.
    bool AssetTransferProgress(uint32_t assetId, float& meanPercent) const;
    // The outcome of the asset's last transfer has been seen: the asset is idle (2) again.
    void SettleAssetTransfer(uint32_t assetId);
    // The project is reset: its assets' transfer records go with it, copies still under way
    // included (the next project's objects count their ids afresh); those copies go on.
    void ForgetAssetTransfers();

    // ---- texts the per-frame step sends on --------------------------------------------------
    // Machine-property updates wait for the discovery channel one per property of a machine: a
    // later change of the same property replaces the one not sent yet, while the changes of
    // other properties and machines (a takeover renames every machine's group in one frame)
    // keep their place and go out too.
    void SetPendingPropertyUpdate(std::string text);
    void ClearPendingPropertyUpdates();

    // A log line waiting to be sent to the Primary.
    std::string pendingReport;
    // Set at the end of a load the cluster asked for; the per-frame step then tells the Primary.
    bool projectLoadedNotice = false;
    // The project chosen when the Primary asks this machine to open one.
    std::string projectToOpen;
    // Set by whoever opens a project on the cluster's behalf (the Primary's request, the QA
    // runner) for the length of that load: its "Vornet" section then turns the cluster on.
    bool openedForCluster = false;
    // Taken around every walk over the machine list that connects, disconnects, relays or
    // queues.
    std::mutex mutex;
    // Data addresses selected in the failover-coverage editor.
    std::vector<std::string> failoverSelection;
    // False while the machines' project files differ.
    bool projectsConsistent = true;
    // The next transfer's selection: the project files, the assets.
    bool transferFlagA = true, transferFlagB = true;
    ScrollingLog transferLog;
    // The cluster switch ("Enabled" in the cluster window and in the project file). While it
    // is off nothing of the cluster reaches other machines.
    bool enabled = false;
    // The switch as the last project reset found it: a load whose project has no "Vornet"
    // section gives it back at that section's stage.
    bool enabledBeforeReset = false;
    std::string windowId;
    // The newest machine-property update waiting to go out on the discovery channel, and the
    // earlier ones of other properties or machines, oldest first.
    std::string pendingPropertyUpdate;
    std::vector<std::string> earlierPropertyUpdates;

    // ---- discovery channel: the channel, its per-frame upkeep and what it receives ---------------
    std::shared_ptr<MulticastController> discovery = MakeDiscoveryChannel();
    // Opens the channel while the cluster is on (a failed open switches the cluster off) and
    // closes it while it is off; while it is open, its per-frame step and the status period.
    void UpdateDiscovery();
    // Discovery's share of the per-frame step: the upkeep, the pending machine-property update
    // handed on as a notice, then the announcements received turned into machine entries (none
    // while an undo transaction is open), and what they settle of the Primary's claim. Returns
    // the number of entries added.
    int DiscoveryStep(bool undoTransactionOpen = false);
    // A waiting machine-property update goes out as a notice while the cluster is on, once the
    // channel has nothing else to send: a scan or answer asked for, or the pieces of one going
    // out, come first and the update waits for them.
    void SendPendingPropertyUpdate();
    // The device sources were refreshed: the other machines are told to ask for them again.
    void AnnounceSourcesRefresh();
    // A notice of the channel (kinds 5 to 12) from the machine at source.
    void HandleDiscoveryNotice(int32_t kind, const std::string& payload, const std::string& source);
    // This machine's announcement document and status payload as the channel sends them.
    std::string WriteAnnouncement();
    std::string WriteStatus();
    // The "DataInfo" payload this machine answers "DataGet" with.
    std::string WriteDataInfo();
    // The host its projects share ("VNPP") is named under in the announcement and "DataInfo"
    // alike: the data address the channel was last opened on, the local entry's before that.
    std::string ShareAddress() const;
    // The cluster window's "Scan network" button: every machine is asked to announce itself
    // (when the channel is open); logged either way.
    void RequestScan();
    // The clusters the machine entries form, by their group key (a Primary's MachineName,
    // anyone else's GroupName), each once, in list order: this machine's cluster first.
    std::vector<std::string> ClusterKeys() const;
    // What only the application knows of the announcement (displays, object count, assets);
    // unset, those parts stay empty.
    std::function<void(ProjectInfoInputs&)> announcementFacts;
    // While the cluster's establishment waits for its role assignment, statuses and property
    // updates of the channel are not taken.
    bool waitingForRoleAssignment = false;
    // The data address the channel was last opened on (the projects share's host).
    std::string discoveryDataAddress;
    // A failing send is logged once until a send goes through again, not on every frame.
    bool discoverySendFailing = false;
    // ---- received commands: what their handling reaches outside the cluster --------------
    // Each link is bound by the program's registration; an empty one is not carried out.
    struct ReceivedCommandLinks
    {
        // The project manager's test, save, snapshot and asset commands (0, 6, 21-23, 34, 35).
        // fromPrimary: the command carries this cluster's Primary's authority.
        std::function<VornetCommandOutcome(int command, const std::string& payload, bool fromPrimary)> projectCommand;
        // The project the Primary asked this machine to open.
        std::function<void(const std::filesystem::path& path)> openProjectForCluster;
        // The QA recorder's remote command and the test runner's remote report (42, 43).
        std::function<bool(const std::string& payload)> qaRemoteCommand;
        std::function<bool(const std::string& payload, VorexaDeviceNode& sender)> qaRemoteReport;
        // The Primary's QA open request for this machine: its test's project file, and the
        // names of the recording and the replay's export folder inside the project's "QA".
        std::function<bool(const std::filesystem::path& project, const std::string& aqa, const std::string& clicks)>
            qaProjectStart;
        // Calibration requests: a machine's Okul request on the Primary, the Primary's
        // projector request elsewhere; the autoblend's "BlendScene".
        std::function<bool(const std::string& payload, VorexaDeviceNode& sender)> okulRequest;
        std::function<bool(const std::string& payload)> okulProjectorRequest;
        std::function<void()> blendScene;
        // The nDisplay commands 12 to 15; true when carried out.
        std::function<bool(int command)> nDisplayCommand;
    };
    ReceivedCommandLinks receivedLinks;
    // Messages of the link to the Primary from a sender this machine did not know when they
    // came, each with its address: the step turns announcements into entries after it took the
    // messages, so a Primary's first messages may come with its first announcement, or some
    // steps before it on a loaded machine. They are held until the sender is known, at most
    // kHeldPrimaryNs after the first of them was held, and at most kHeldPrimaryMessages of them.
    static constexpr size_t kHeldPrimaryMessages = 256;
    static constexpr int64_t kHeldPrimaryNs = 2'000'000'000;
    std::deque<std::pair<std::string, std::string>> heldPrimaryMessages;
    int64_t heldPrimarySinceNs = 0;
    // The machine whose object event is being handled; null outside that.
    const VorexaDeviceNode* objectEventSender = nullptr;
    // Set when the Primary applied a machine's record: its next sync step reports its count.
    bool idCheckRequested = false;
    struct PresenceRecord
    {
        VorexaDeviceNode* machine = nullptr;
        uint64_t machineSerial = 0;  // the entry's serial: another entry may take its place
        int32_t askedUpdateId = 0;
        bool answered = false;
    };
    struct AssetPresenceCheck
    {
        bool active = false;
        int rounds = 0;
        int64_t startNs = 0;
        std::vector<PresenceRecord> pending;
    };
    AssetPresenceCheck assetPresence;
    // Steady-clock nanoseconds for the presence check and the entries' stopwatches; tests
    // step it. Default: the steady clock.
    std::function<int64_t()> nowNs;
    // ---- the command set's own state -------------------------------------------------------
    // The local entry's report stopwatch: RTI goes to the Primary once per heartbeat period.
    int64_t reportStartNs = 0;

    // ---- the cluster window -------------------------------------------------------------------
    // The "Scan network" button and one table per cluster, this machine's first. True when a
    // row was marked for deletion (the window then removes the marked rows in one undo step).
    bool ScanNetwork(bool isPrimary);
    // The tables of the cluster this machine belongs to: its own row (with the control row on
    // a Primary) and the other machines of the cluster.
    bool DrawLocalCluster(bool isPrimary, const std::string& clusterKey);
    // The table of another cluster; nothing when no entry has that key.
    bool DrawOtherCluster(bool isPrimary, const std::string& clusterKey);
    // The line above a cluster's table: the group icon that takes dropped machines (when
    // acceptsDrop) and the cluster's key.
    void DrawClusterHeader(const std::string& clusterKey, bool acceptsDrop);
    // The text of the "Cluster ID" field of the machine popup (at most 127 characters).
    std::string clusterIdEdit;
    // The machine whose "Machine color" picker is being dragged (compared, never followed) and
    // its colour before the drag, recorded as one change when the mouse button is let go.
    const VorexaDeviceNode* colourEditEntry = nullptr;
    glm::vec3 colourEditBefore{1.0f};


private:
    std::string mOwnAddress = "233.86.79.82";
    int mOwnPort = 24442;
    std::string mOwnProjectsPath;
    VornetSettingValues mValues;

public:
    // ---- transfer state ------------------------------------------------------------------------
    // 0 while every transfer succeeded, 2 once one failed.
    int32_t transferResult = 0;
    // Why the first failed job of the running transfer failed, for the operator's notice.
    std::string transferFailure;
    // The queue holds the jobs of a transfer that chose the project files: once it is through,
    // the machines open the project, whatever a transfer of assets alone added behind them.
    bool projectFilesQueued = false;
    // The data addresses of the machines the queued project files go to: those, and only those,
    // are told to open the project once the queue is through.
    std::vector<std::string> projectFileTargets;
    // Checks left before a lasting difference of object counts is reported.
    int32_t consistencyCountdown = 3;
    Stopwatch consistencyStopwatch;
    // Only the first job of each queue runs.
    std::vector<std::unique_ptr<TransferJob>> transferQueue;
    std::vector<std::unique_ptr<TransferJob>> accessTestQueue;
    // Whether the cluster was on at the last TransferProjects: switching it off is seen there.
    bool transfersUnderCluster = false;
    // By object id, so that an asset removed meanwhile is simply not found.
    std::vector<uint32_t> assetsToAnnounce;
    struct AssetTransfer
    {
        int32_t state = 0;
        std::vector<const TransferJob*> jobs;
    };
    std::map<uint32_t, AssetTransfer> assetTransfers;

public:
    // ---- cluster establishment, role assignment after a load, sync ports' restart --------------
    // The "Establish cluster" press: refused with "Project not saved." while the project has no
    // name; otherwise the project is saved and the establishment starts at its first step.
    // False when refused.
    bool BeginEstablishment();
    // Enters a step of the establishment: 1 connect, 2 versions, 3 access, 4 transfer,
    // 5 Vorsync, 6 clean-up (0 idle). 1 gathers the machines of this group again.
    void EstablishCluster(int step);
    // Per frame: the establishment's current step, then the role assignment's.
    void StepEstablishment();
    void StepRoleAssignment();
    // A project has finished loading: on the Primary of an enabled cluster, the other machines
    // of this group are told their roles, group and ports until they have connected.
    void StartRoleAssignment();
    // The load's Vornet start: on a Primary with the cluster on, every entry carrying the
    // connect mark wants both connections and is connected; then, in every role, every mark
    // is cleared. Under the controller's mutex.
    void ConnectMarkedMachines();
    // The Vorsync port preference changed: the connected sync links are listened for anew.
    void RestartSyncPorts();
    // Both sequences back to idle and the assignment attempts to 0 (part of stopping Vornet).
    void ResetEstablishment();
    // The role assignment's discovery text for the listed machines: {"Nodes": [identity...]}.
    static std::string RoleAssignmentText(const std::vector<VorexaDeviceNode*>& machines);

    // The stopwatches of both sequences read the controller's nowNs (tests step it).
    class ControllerClock : public SteadyClock
    {
    public:
        explicit ControllerClock(const VornetController& owner) : mOwner(owner) {}
        int64_t NowNs() const override;

    private:
        const VornetController& mOwner;
    };
    ControllerClock establishmentClock{*this};
    uint8_t establishStep = 0;
    Stopwatch establishStopwatch{&establishmentClock};
    int32_t establishCounter = 0;
    std::vector<VorexaDeviceNode*> establishTargets;
    uint8_t assignmentState = 0;
    int32_t assignmentAttempts = 0;
    Stopwatch assignmentStopwatch{&establishmentClock};
    std::vector<VorexaDeviceNode*> assignmentList;
    // ---- the per-frame step, leaving the cluster and the local machine's settings -------------
    // The cluster's whole share of a frame, in order: presence check, transfers, consistency,
    // role assignment and establishment, the takeover timers, the warnings, discovery, then
    // the messages of the Primary (on a follower) or of the group (on the Primary), the
    // announcements received turned into entries, and last the step of the Primary's claim.
    void CheckTakeover();
    // Leaves the cluster: the others are told (unless this machine is opening a project its
    // Primary asked for), the switch goes off, discovery closes, the establishment forgets
    // its progress and every link of this machine is closed.
    void Stop();
    // Tells the machines linked to this one that it is leaving ("Disconnecting": a Primary to
    // every linked machine of its group, any other machine to its Primary), so that the loss of
    // the links that follows is expected there and sets off no takeover or failover. Nothing
    // while the switch is off.
    void AnnounceLeaving();
    // The discovery group or port changed while the cluster runs: it is left, and the switch
    // stays on, so the next frame step joins again on the group and port now set. Nothing
    // while the cluster is off.
    void RestartCluster();
    // which 0: the interface for cluster data, 1: the one for Vorsync. An address that is not
    // dotted IPv4, is the one in use or names no adapter of this machine changes nothing; a
    // running cluster is left and joined again around the change. True when it changed.
    bool SelectNetworkInterface(const std::string& address, int which);
    // The local machine's role combo and colour button.
    void DrawMachineSettings();
    // The top status bar's quick settings of this machine: its role (a role change releases
    // the genlock source as the role combo does) and its colour.
    void DrawQuickSettings();
    // Every entry the cluster window marked goes: disconnected, announced removed, destroyed.
    void RemoveMarkedMachines();
    // What the viewport's warnings panel shows for the cluster; rebuilt by every frame step.
    struct ClusterWarning
    {
        int kind = 0;
        std::string text;
    };
    std::vector<ClusterWarning> warnings;
    // The adapters SelectNetworkInterface looks the address up in (the device sources' adapter
    // list by default; tests give their own).
    std::function<std::vector<std::pair<std::string, std::string>>()> networkAdapters;

    // ---- role swap, failover and takeover ---------------------------------------------------
    // {"Data":{"From": address, "To": address, "NewRole": role}}; false (logged) otherwise.
    bool ParseRoleSwap(const std::string& payload, int32_t& newRole, std::string& from, std::string& to);
    // Every run-on list of the project: the machine at from gives way to the one at to.
    void ReplaceRunOnMachine(const std::string& from, const std::string& to);
    // The run-on lists rewritten; the machine named To takes the new role. A swap heard from
    // another machine (sender its address) is refused when To names no machine of the list.
    bool HandleRoleSwap(const std::string& payload, const std::string* sender = nullptr);
    // Whether a swap heard from sender names a machine of the list as To; warns when not.
    bool RoleSwapTargetKnown(const std::string& to, const std::string& sender);
    // The target becomes Primary: the group follows it, this machine hands its role over.
    void ForcePrimary(VorexaDeviceNode* target);
    // The backup (null: the first suitable one) takes the failing machine's role.
    void ForceBackup(VorexaDeviceNode* failing, VorexaDeviceNode* backup);
    // This Backup takes over the Primary it lost; the group is connected again after 3 s and
    // Vorsync, when it ran, is started again 2 s later.
    void TakeOver(VorexaDeviceNode* lostPrimary, bool vorsyncWasActive);
    // The first other Backup with its link up, AutoFailover on and the machine among its
    // candidates; null when there is none.
    VorexaDeviceNode* FindBackupServer(const VorexaDeviceNode& failing);
    // The takeover's timed steps, stepped by the frame step.
    void StepTakeoverTimers();
    // The clock of the frame step's timers: nowNs when a test steps it, else the machine
    // list's, else the steady clock.
    int64_t StepClockNs() const;
    // Set while the takeover waits to gather the group; deadlineNs is shared with the Vorsync
    // restart that follows.
    bool takeoverPending = false;
    bool restartVorsyncAfterTakeover = false;
    bool vorsyncRestartPending = false;
    int64_t takeoverDeadlineNs = 0;
};

// The process-wide controller; null before its row of the creation order and after shut-down.
VornetController* GetVornetController();
void SetVornetController(VornetController* controller);
