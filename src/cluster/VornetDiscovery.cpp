// The controller's side of the discovery channel: opening and closing it with the cluster
// switch, what it sends (this machine's announcement, its status, the notices other parts
// queue) and what it does with the notices of other machines. Every notice is outside input:
// it acts only when its sender is a machine this one knows, and the notices that change roles,
// ports or start projects only when that machine is a Primary.
#include "cluster/VornetDiscovery.h"

#include "cluster/MachineInfoJson.h"
#include "cluster/MachineList.h"
#include "cluster/MulticastController.h"
#include "cluster/VornetController.h"
#include "cluster/VornetPayloads.h"
#include "cluster/VorsyncController.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceSourceList.h"
#include "platform/OutsideJson.h"
#include "platform_app/AppNetworkContext.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>

namespace
{
constexpr const char* kLog = "Vornet";


int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A Primary the machine list knows at that address, of this cluster or another: role changes
// and role assignments come from a Primary gathering its cluster, whose members may not name
// it as their group yet.
VorexaDeviceNode* KnownPrimary(MachineList& list, const std::string& source)
{
    VorexaDeviceNode* entry = list.FindByDataAddr(source);
    if (!entry || entry->IsLocal() || entry->info.role != MachineRole_Primary) return nullptr;
    return entry;
}

// A file name a peer sent: no folder part, no way up. The project's folder is named after the
// name without its extension, so that stem is held to the same rule: "...vx" would name the
// folder "..", one level above the projects folder.
bool IsPlainFileName(const std::string& name)
{
    auto plain = [](const std::string& text) {
        if (text.empty() || text == "." || text == "..") return false;
        return text.find_first_of("/\\") == std::string::npos && text.find('\0') == std::string::npos &&
               text.find(':') == std::string::npos;
    };
    return plain(name) && plain(std::filesystem::path(name).stem().string());
}

void Refused(const char* what, const std::string& source)
{
    LogMessage(kLog, LogLevel_Warning, "%s from %s refused: it is not from a machine of this cluster that may send it.",
               what, source.c_str());
}
}  // namespace

std::shared_ptr<MulticastController> MakeDiscoveryChannel()
{
    return std::make_shared<MulticastController>(AppNetworkContext());
}

// ---- requests of other parts ----------------------------------------------------------------

void VornetController::QueueDiscoveryMessage(int kind, const std::string& text)
{
    if (!discovery || !discovery->IsOpen()) return;
    const bool announcement = kind == DiscoveryMessage_Scan || kind == DiscoveryMessage_Answer;
    if (!announcement && (kind < DiscoveryMessage_Status || kind > DiscoveryMessage_QaProjectStart)) return;
    discovery->Request(kind, announcement ? std::string() : text);
}

void VornetController::SendRoleChange(int32_t role, const std::string& address)
{
    // A machine made an Editor shows nothing: its outputs go before it is told.
    DisableOutputsOfMachine(role, address);
    LogMessage(kLog, LogLevel_Info, "Sending role change packet for \"%s\" (%s)", address.c_str(), MachineRoleName(role));
    if (!discovery || !discovery->IsOpen()) return;
    discovery->Request(DiscoveryMessage_RoleChange, address, role);
}

void VornetController::AnnounceSourcesRefresh()
{
    if (!enabled || !discovery) return;
    std::string text;
    JsonWriter writer(text);
    writer.StartObject();
    writer.Key("Data");
    writer.StartObject();
    writer.Member("Who", GetMachineList().Local().info.DataAddr);
    writer.EndObject();
    writer.EndObject();
    QueueDiscoveryMessage(DiscoveryMessage_ResourcesUpdate, text);
}

void VornetController::RequestScan()
{
    if (discovery && discovery->IsOpen())
    {
        LogMessage(kLog, LogLevel_Info, "Scanning network ...");
        discovery->Request(DiscoveryMessage_Scan);
    }
    LogMessage(kLog, LogLevel_Info, "Scanning for Vornet devices...");
}

std::vector<std::string> VornetController::ClusterKeys() const
{
    std::vector<std::string> keys;
    for (const auto& entry : GetMachineList().Entries())
    {
        const std::string key = entry->GetAddress();
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    return keys;
}

// ---- what this machine sends ----------------------------------------------------------------

std::string VornetController::ShareAddress() const
{
    return discoveryDataAddress.empty() ? GetMachineList().Local().info.DataAddr : discoveryDataAddress;
}

std::string VornetController::WriteDataInfo()
{
    const VorexaDeviceNode& local = GetMachineList().Local();
    ProjectInfoInputs inputs = GatherProjectInfo(local, ProjectsPath());
    // The local entry's address can move under a running channel (a show saved on another of
    // this computer's adapters names it): the share is still the one the announcement names.
    inputs.discoveryDataAddress = ShareAddress();
    return WriteDataInfoPayload(local, inputs);
}

std::string VornetController::WriteAnnouncement()
{
    const LocalMachineFacts& facts = GetLocalMachineFacts();
    VorexaDeviceNode& local = GetMachineList().Local();
    ProjectInfoInputs inputs;
    inputs.fullVersionName = facts.versionText ? facts.versionText() : std::string("Unknown");
    inputs.projectName = facts.projectName ? facts.projectName() : std::string();
    inputs.notes = local.Notes();
    inputs.displays = local.ReportedDisplays();
    inputs.guiDisplay = local.ReportedGuiDisplay();
    inputs.projectsFolder = ProjectsPath();
    inputs.discoveryDataAddress = ShareAddress();
    inputs.sources = facts.liveSources ? facts.liveSources() : nullptr;
    inputs.objectCount = static_cast<uint32_t>(ProjectObjectCount());
    // The machine's own displays, as its DisplaysInfo gives them: the entry of this machine
    // that a peer keeps is rewritten from every announcement.
    AddOwnReport(inputs);
    if (announcementFacts) announcementFacts(inputs);
    inputs.listeningForPrimary = PrimaryClaimHeld();
    std::string text;
    JsonWriter writer(text);
    WriteProjectInfoJson(writer, local, inputs);
    return text;
}

std::string VornetController::WriteStatus()
{
    const VorexaDeviceNode& local = GetMachineList().Local();
    VorsyncController* sync = GetVorsyncController();
    std::string text;
    JsonWriter writer(text);
    writer.StartObject();
    writer.Member("Who", local.info.DataAddr);
    writer.Key("Data");
    writer.StartObject();
    writer.Key("SyncSession");
    writer.Bool(sync && sync->Session());
    if (local.info.role == MachineRole_Primary)
    {
        ProjectInfoInputs inputs;
        inputs.objectCount = static_cast<uint32_t>(ProjectObjectCount());
        if (announcementFacts) announcementFacts(inputs);
        writer.Key("VXObj");
        writer.Uint(inputs.objectCount);
        if (PrimaryClaimHeld())
        {
            writer.Key("Listening");
            writer.Bool(true);
        }
    }
    else
    {
        writer.Key("PortData");
        writer.Int(local.info.PortData);
        writer.Key("PortSync");
        writer.Int(local.info.PortSync);
        writer.Key("DisabledEdit");
        writer.Bool(local.info.DisabledEdit);
    }
    writer.EndObject();
    writer.EndObject();
    return text;
}

// ---- the per-frame upkeep -------------------------------------------------------------------

void VornetController::UpdateDiscovery()
{
    if (!discovery) return;
    MulticastController& channel = *discovery;
    if (enabled && !channel.IsOpen())
    {
        // The port comes from the preferences as they were stored, perhaps by hand: one that
        // is no UDP port would be cut to 16 bits and name another, where this machine would
        // announce itself to nobody. The switch goes off as after any channel that cannot open.
        if (const int port = DiscoveryPort(); port <= 0 || port > 65535)
        {
            LogMessage(kLog, LogLevel_Warning,
                       "The discovery port %d is no UDP port (1 to 65535); Vornet stays off until a port is set "
                       "in the Preferences.",
                       port);
            enabled = false;
            return;
        }
        VorexaDeviceNode& local = GetMachineList().Local();
        channel.interfaceAddress = local.info.DataAddr;
        channel.groupAddress = DiscoveryAddress();
        channel.port = static_cast<uint16_t>(DiscoveryPort());
        channel.hooks.announcement = [this] { return WriteAnnouncement(); };
        channel.hooks.status = [this] { return WriteStatus(); };
        channel.hooks.announcementReceived = [](std::string_view text, const std::string& source) {
            GetMachineList().QueueDiscoveryDocument(text, source);
        };
        // A scanning machine wants to reach this one: a follower that is not connected opens
        // its ports for it.
        channel.hooks.scanReceived = [] {
            VorexaDeviceNode& self = GetMachineList().Local();
            if (self.info.role != MachineRole_Primary && !self.IsConnected(false) && !self.IsConnecting(false))
                self.OpenPorts();
        };
        channel.hooks.notice = [this](int32_t kind, const std::string& payload, const std::string& source) {
            HandleDiscoveryNotice(kind, payload, source);
        };
        UpdateDiscoverySenderId(local.info.DataAddr);
        if (channel.Open())
        {
            discoveryDataAddress = local.info.DataAddr;
            ListenBeforeClaiming();
            if (!channel.Scanning())
            {
                LogMessage(kLog, LogLevel_Info, "Scanning network ...");
                channel.Request(DiscoveryMessage_Scan);
            }
        }
        else
        {
            channel.Close();
            enabled = false;
        }
        return;
    }
    if (enabled && channel.IsOpen())
    {
        try
        {
            channel.Announce();
            discoverySendFailing = false;
        }
        catch (const std::exception& e)
        {
            // The notice or piece is lost; the channel stays open and tries the next one.
            if (!discoverySendFailing) LogMessage("Multicast", LogLevel_Warning, "%s", e.what());
            discoverySendFailing = true;
        }
        if (!channel.statusStopwatch.IsRunning()) channel.statusStopwatch.Start();
        // A notice already waiting goes first; the status follows on a later frame.
        else if (channel.statusStopwatch.HasElapsed(2000) && channel.pendingRequest == DiscoveryMessage_None &&
                 channel.WaitingRequests() == 0)
        {
            channel.pendingRequest = DiscoveryMessage_Status;
            channel.statusStopwatch.Start();
        }
        return;
    }
    if (!enabled && channel.IsOpen())
    {
        channel.Close();
        claim = PrimaryClaim{};
    }
}

int VornetController::DiscoveryStep(bool undoTransactionOpen)
{
    UpdateDiscovery();
    SendPendingPropertyUpdate();
    const int added = GetMachineList().HandleDiscovery(undoTransactionOpen, waitingForRoleAssignment);
    StepPrimaryClaim();
    return added;
}

namespace
{
// Which property of which machine an update changes ("Host" and "PropId"); an update that
// names neither is a key of its own.
std::string PropertyUpdateKey(const std::string& text)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, text) || !doc.IsObject()) return text;
    const JsonValue* host = PeerMember(doc, "Host");
    const JsonValue* prop = PeerMember(doc, "PropId");
    if (!host || !host->IsString() || !prop || !prop->IsInt()) return text;
    return std::to_string(prop->GetInt()) + "@" + PeerText(host);
}
}  // namespace

void VornetController::SetPendingPropertyUpdate(std::string text)
{
    if (!pendingPropertyUpdate.empty())
    {
        const std::string key = PropertyUpdateKey(text);
        if (PropertyUpdateKey(pendingPropertyUpdate) != key)
        {
            std::erase_if(earlierPropertyUpdates, [&](const std::string& u) { return PropertyUpdateKey(u) == key; });
            earlierPropertyUpdates.push_back(std::move(pendingPropertyUpdate));
        }
    }
    pendingPropertyUpdate = std::move(text);
}

void VornetController::ClearPendingPropertyUpdates()
{
    pendingPropertyUpdate.clear();
    earlierPropertyUpdates.clear();
}

void VornetController::SendPendingPropertyUpdate()
{
    if (!enabled || pendingPropertyUpdate.empty()) return;
    // The updates wait while the channel announces this machine (the scan of a channel just
    // opened, or the answer to a scan), so that they reach the others after the announcement;
    // meanwhile a later change of the same property still replaces its update.
    if (discovery && discovery->IsOpen() &&
        (discovery->pendingRequest != DiscoveryMessage_None || !discovery->OutgoingChunks().empty()))
        return;
    if (discovery)
    {
        for (const std::string& update : earlierPropertyUpdates) QueueDiscoveryMessage(DiscoveryMessage_PropertyUpdate, update);
        QueueDiscoveryMessage(DiscoveryMessage_PropertyUpdate, pendingPropertyUpdate);
    }
    ClearPendingPropertyUpdates();
}

// ---- notices of other machines --------------------------------------------------------------

void VornetController::HandleDiscoveryNotice(int32_t kind, const std::string& payload, const std::string& source)
{
    MachineList& list = GetMachineList();
    if (kind == DiscoveryMessage_PropertyUpdate)
    {
        // The list takes it only from a member of this cluster, and rights only from its Primary.
        if (!waitingForRoleAssignment) list.HandlePropertyUpdate(payload, source);
        return;
    }
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, payload) || !doc.IsObject()) return;
    VorexaDeviceNode& local = list.Local();

    switch (kind)
    {
    case DiscoveryMessage_Status:
    {
        if (waitingForRoleAssignment) return;
        // A machine reports its own state only.
        const std::string who = PeerText(PeerMember(doc, "Who"));
        if (who != source) return;
        VorexaDeviceNode* entry = list.FindByDataAddr(who);
        if (!entry || entry->IsLocal()) return;
        entry->lastSeenNs = list.nowNs ? list.nowNs() : NowNs();
        entry->ClearContentReady();
        const JsonValue* data = PeerMember(doc, "Data");
        if (!data || !(data->IsObject() || data->IsArray())) return;
        const JsonValue* session = PeerMember(*data, "SyncSession");
        entry->inVorsyncSession = session && session->IsBool() && session->GetBool();
        const JsonValue* portData = PeerMember(*data, "PortData");
        const JsonValue* portSync = PeerMember(*data, "PortSync");
        const auto reported = [](const JsonValue* port) {
            return port && port->IsInt() ? std::optional<int32_t>(port->GetInt()) : std::nullopt;
        };
        entry->TakeReportedPorts(reported(portData), reported(portSync));
        const JsonValue* disabled = PeerMember(*data, "DisabledEdit");
        if (disabled && disabled->IsBool()) entry->info.DisabledEdit = disabled->GetBool();
        const JsonValue* listening = PeerMember(*data, "Listening");
        entry->listeningForPrimary = listening && listening->IsTrue();
        return;
    }
    case DiscoveryMessage_RoleChange:
    {
        VorexaDeviceNode* sender = KnownPrimary(list, source);
        if (!sender)
        {
            Refused("A role change", source);
            return;
        }
        const JsonValue* role = PeerMember(doc, "NewRole");
        if (PeerText(PeerMember(doc, "Who")) != local.info.DataAddr || !role || !role->IsInt()) return;
        const int32_t newRole = role->GetInt();
        if (newRole < MachineRole_Primary || newRole > MachineRole_Editor || newRole == local.info.role) return;
        VorsyncController* sync = GetVorsyncController();
        const bool wasPrimary = local.info.role == MachineRole_Primary;
        if (wasPrimary || newRole == MachineRole_Primary)
        {
            if (sync && sync->Session()) sync->EndSession();
            // A Primary that steps down lets its members go; the takeover timers of the
            // per-frame step then see the new state on the next frame.
            if (wasPrimary) DisconnectEveryone();
        }
        else
            DisableOutputsOfMachine(newRole, local.info.DataAddr);
        // The Primary that moves this machine takes it into its cluster.
        if (newRole != MachineRole_Primary) local.SetGroupName(sender->info.MachineName);
        SetLocalRole(newRole, true);
        return;
    }
    case DiscoveryMessage_RoleSwap:
    {
        // Only the run-on lists follow the swap here; no role changes. Taken only from a
        // member of this cluster.
        if (!list.IsKnownMember(source))
        {
            Refused("A role swap", source);
            return;
        }
        int32_t newRole = 0;
        std::string from, to;
        if (!ParseRoleSwap(payload, newRole, from, to)) return;
        if (!RoleSwapTargetKnown(to, source)) return;
        ReplaceRunOnMachine(from, to);
        return;
    }
    case DiscoveryMessage_ResourcesUpdate:
    {
        const JsonValue* data = PeerMember(doc, "Data");
        if (!data || !data->IsObject()) return;
        const std::string who = PeerText(PeerMember(*data, "Who"));
        if (who != source) return;
        VorexaDeviceNode* entry = list.FindByDataAddr(who);
        if (!entry || entry->IsLocal()) return;
        LogMessage(kLog, LogLevel_Info, "Resources update from \"%s (%s)\"", entry->Name().c_str(), who.c_str());
        entry->needsDataGet = true;
        return;
    }
    case DiscoveryMessage_RoleAssignment:
    {
        VorexaDeviceNode* sender = KnownPrimary(list, source);
        if (!sender)
        {
            Refused("A role assignment", source);
            return;
        }
        // A Primary is told its role only by one that outranks it: a Primary that comes back
        // from its saved show does not make the Backup that replaced it step down.
        if (local.info.role == MachineRole_Primary && IsRivalPrimary(*sender) && !Outranks(*sender))
        {
            LogMessage(kLog, LogLevel_Warning,
                       "A role assignment from \"%s (%s)\" refused: this machine is Primary of the cluster.",
                       sender->Name().c_str(), source.c_str());
            return;
        }
        const JsonValue* nodes = PeerMember(doc, "Nodes");
        if (!nodes || !nodes->IsArray()) return;
        for (const JsonValue& node : nodes->GetArray())
        {
            if (PeerText(PeerMember(node, "DataAddr")) != local.info.DataAddr) continue;
            const JsonValue* portData = PeerMember(node, "PortData");
            const JsonValue* portSync = PeerMember(node, "PortSync");
            const JsonValue* role = PeerMember(node, "NodeRole");
            const JsonValue* group = PeerMember(node, "GroupName");
            if (!portData || !portData->IsInt() || !portSync || !portSync->IsInt() || !role || !role->IsInt() ||
                !group || !group->IsString())
                continue;
            ApplyAnnouncedRole(role->GetInt(), PeerText(group), portData->GetInt(), portSync->GetInt());
        }
        return;
    }
    case DiscoveryMessage_ConnectInstruction:
    {
        const JsonValue* target = PeerMember(doc, "For");
        if (target && PeerText(target) != local.info.DataAddr) return;
        if (!list.IsKnownMember(source))
        {
            Refused("A connect instruction", source);
            return;
        }
        VorexaDeviceNode* entry = list.FindByDataAddr(source);
        if (!entry || entry->IsLocal() || entry->info.role == MachineRole_Primary) return;
        entry->Connect();
        entry->needsDataGet = true;
        return;
    }
    case DiscoveryMessage_QaProjectStart:
    {
        const JsonValue* nodes = PeerMember(doc, "Nodes");
        if (!nodes || !nodes->IsArray()) return;
        bool named = false;
        for (const JsonValue& node : nodes->GetArray()) named = named || PeerText(&node) == local.info.DataAddr;
        if (!named) return;
        if (!list.IsFromPrimary(source))
        {
            Refused("A QA project start", source);
            return;
        }
        const std::string project = PeerText(PeerMember(doc, "Project"));
        if (!IsPlainFileName(project))
        {
            LogMessage(kLog, LogLevel_Warning, "QA project start from %s names no plain project file; refused.",
                       source.c_str());
            return;
        }
        const std::filesystem::path file =
            std::filesystem::path(ProjectsPath()) / std::filesystem::path(project).stem() / project;
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
        {
            LogMessage(kLog, LogLevel_Warning, "Project \"%s\" does not exist!", file.string().c_str());
            return;
        }
        LogMessage(kLog, LogLevel_Success, "Project \"%s\" found!", file.string().c_str());
        if (receivedLinks.qaProjectStart)
            receivedLinks.qaProjectStart(file, PeerText(PeerMember(doc, "AQA")), PeerText(PeerMember(doc, "Clicks")));
        return;
    }
    default:
        return;
    }
}

// ---- registration -----------------------------------------------------------------------------

void RegisterDiscovery(Registrar&)
{
    // Edits of machine entries reach the other machines as property updates; a later edit
    // overwrites one not sent yet.
    VorexaDeviceNode::PropertyHook hook = [](VorexaDeviceNode& entry, int32_t propId, const std::string& change) {
        VornetController* controller = GetVornetController();
        if (!controller) return;
        std::string text;
        JsonWriter writer(text);
        writer.StartObject();
        writer.Member("Host", entry.info.DataAddr);
        writer.Key("PropId");
        writer.Int(propId);
        writer.Key("Data");
        writer.RawValue(change);
        writer.EndObject();
        controller->SetPendingPropertyUpdate(std::move(text));
    };
    MachineList& list = GetMachineList();
    list.propertyHook = hook;
    for (const auto& entry : list.Entries()) entry->SetPropertyHook(hook);
    GetDeviceSourceScanners().announceDevicesChanged = [](const std::string&) {
        if (VornetController* controller = GetVornetController()) controller->AnnounceSourcesRefresh();
    };
}

void UnregisterDiscovery()
{
    GetDeviceSourceScanners().announceDevicesChanged = nullptr;
    MachineList& list = GetMachineList();
    list.propertyHook = nullptr;
    for (const auto& entry : list.Entries()) entry->SetPropertyHook(nullptr);
}
