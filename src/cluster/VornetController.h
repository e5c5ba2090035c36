// This machine's one cluster controller: the switch that turns the cluster on and off, the
// small queues of texts the per-frame step sends on, the state the cluster's sequences and
// windows share, and the cluster settings of the project file and the preferences.
#pragma once

#include "devices/ScrollingLog.h"
#include "ui/windows/VScrollablePlainWindow.h"

#include <rapidjson/fwd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter;
class MulticastController;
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
    // The projects network path is a preference of at most this many characters.
    static constexpr std::size_t kProjectsPathLimit = 519;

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
    bool ParseAssetTransferRequest(const std::string& payload, std::string& errorText);
    // Every other connected member of this group but origin; the last send's result.
    bool RelayToGroup(int command, const std::string& payload, VorexaDeviceNode* origin);

    // ---- received commands ------------------------------------------------------------------
    // The Primary's handling of one message of a machine of its group.
    bool HandleMachineCommand(const std::string& message, VorexaDeviceNode& sender);
    // A non-Primary's handling of one message of its own Primary.
    bool HandlePrimaryCommand(std::string message, VorexaDeviceNode& primary);
    bool HandleObjectEvent(const std::string& payload);
    bool HandleMessageCommand(const std::string& payload, VorexaDeviceNode& entry);
    void ProcessPrimaryMessages();
    void MachineSyncStep();
    void CheckAssetPresence();

    // ---- connection upkeep and the local role -------------------------------------------------
    int ConnectedMachineCount();
    bool DisconnectEveryone();
    void SetLocalRole(int32_t role, bool announce);
    bool ApplyAnnouncedRole(int32_t role, const std::string& groupName, int32_t dataPort, int32_t syncPort);
    void DisableOutputsOfMachine(int32_t role, const std::string& address);

    // ---- discovery channel --------------------------------------------------------------------
    // Hands a text of the given message kind to the discovery channel; nothing while it is shut.
    void QueueDiscoveryMessage(int kind, const std::string& text);
    // Tells another machine its new role through the discovery channel.
    void SendRoleChange(int32_t role, const std::string& address);

    // ---- transfers ----------------------------------------------------------------------------
    // Builds the jobs for the machines (empty: the connected machines of this cluster).
    int StartTransfer(const std::vector<VorexaDeviceNode*>& machines);

    // ---- texts the per-frame step sends on --------------------------------------------------
    // A later machine-property update overwrites one that has not been sent yet.
    void SetPendingPropertyUpdate(std::string text) { pendingPropertyUpdate = std::move(text); }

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
    std::string windowId;
    // The latest machine-property update waiting to go out on the discovery channel.
    std::string pendingPropertyUpdate;

    // ---- discovery channel: the channel, its per-frame upkeep and what it receives ---------------
    std::shared_ptr<MulticastController> discovery = MakeDiscoveryChannel();
    // Opens the channel while the cluster is on (a failed open switches the cluster off) and
    // closes it while it is off; while it is open, its per-frame step and the status period.
    void UpdateDiscovery();
    // Discovery's share of the per-frame step: the upkeep, the pending machine-property update
    // handed on as a notice, then the announcements received turned into machine entries (none
    // while an undo transaction is open). Returns the number of entries added.
    int DiscoveryStep(bool undoTransactionOpen = false);
    // The device sources were refreshed: the other machines are told to ask for them again.
    void AnnounceSourcesRefresh();
    // A notice of the channel (kinds 5 to 12) from the machine at source.
    void HandleDiscoveryNotice(int32_t kind, const std::string& payload, const std::string& source);
    // This machine's announcement document and status payload as the channel sends them.
    std::string WriteAnnouncement();
    std::string WriteStatus();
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

    // ---- role swap and establishment: the cluster window's calls
    // A Backup dropped on this Primary's row takes over as Primary.
    void ForcePrimary(VorexaDeviceNode* target);
    // A Backup dropped on a Secondary's row takes that Secondary's place.
    void ForceBackup(VorexaDeviceNode* failing, VorexaDeviceNode* backup);
    // "Establish cluster": the establishment's first step.
    void EstablishCluster(int step);
    // Deletes the machine entries the window marked for deletion.
    void RemoveMarkedMachines();
    // The local role selector and machine colour beside this machine's name.
    void DrawMachineSettings();
    // "Access check": a write test into that machine's projects folder.
    void CheckProjectsDirectoryAccess(VorexaDeviceNode& machine);

private:
    std::string mOwnAddress = "233.86.79.82";
    int mOwnPort = 24442;
    std::string mOwnProjectsPath;
    VornetSettingValues mValues;
};

// The process-wide controller; null before its row of the creation order and after shut-down.
VornetController* GetVornetController();
void SetVornetController(VornetController* controller);
