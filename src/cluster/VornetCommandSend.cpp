// The command table and the ways a command leaves this machine: to one entry, to everybody
// concerned (a non-Primary's Primary, a Primary's connected group), the direct answers, the
// per-frame report of a non-Primary, undo records and relayed device data. Then what the
// Primary reads of the replies, and the checks that keep every machine's project the same.
#include "assets/VAsset.h"
#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/VornetConnection.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetPayloads.h"
#include "cluster/VornetSyncConnection.h"
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/MachineSelection.h"
#include "platform/OutsideJson.h"
#include "stage/SceneRoot.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr const char* kLog = "Vornet";

bool Connected(const VorexaDeviceNode& entry) { return entry.DataConnectionState() == kDataConnectionConnected; }

// The cluster's entry behind an entry of the shared list (which may still be the start-up's
// stand-in for this machine).
VorexaDeviceNode* NodeOf(MachineEntry* entry)
{
    if (!entry) return nullptr;
    if (auto* node = dynamic_cast<VorexaDeviceNode*>(entry)) return node;
    MachineList& list = GetMachineList();
    const std::vector<MachineEntry*>& shared = MachineEntryList();
    if (!shared.empty() && shared.front() == entry) return &list.Local();
    return list.FindByDataAddr(entry->DataAddr());
}

uint32_t LocalObjectCount() { return static_cast<uint32_t>(ProjectObjectCount()); }

void LogInconsistent(const VorexaDeviceNode& entry)
{
    LogMessage(kLog, LogLevel_Warning,
               "Project file (with \"%s (%s)\") is not consistent across the cluster. Transfer project first.",
               entry.Name().c_str(), entry.DataAddr().c_str());
}

void LogSending(int index, const VorexaDeviceNode& entry, bool localPrimary)
{
    const char* name = VornetCommandName(index);
    if (!localPrimary)
        LogMessage(kLog, LogLevel_Info, "Sending \"%s\" to \"%s\"", name, "Primary");
    else
        LogMessage(kLog, LogLevel_Info, "Sending \"%s\" to \"%s (%c) (%s)\"", name, entry.Name().c_str(),
                   MachineRoleLetter(entry.NodeRole()), entry.DataAddr().c_str());
}

const rapidjson::Value* MemberOf(const rapidjson::Value& object, const char* key)
{
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// A reported object count; counts that are not unsigned 32-bit numbers are no counts.
bool ReadCount(const rapidjson::Value& data, const char* key, uint32_t& count)
{
    const rapidjson::Value* v = MemberOf(data, key);
    if (!v || !v->IsUint()) return false;
    count = v->GetUint();
    return true;
}

void Restart(int64_t& stopwatch) { stopwatch = VornetNowNs(); }
}  // namespace

// ---- the table -----------------------------------------------------------------------------------

int VornetController::CommandIndex(std::string_view name)
{
    // A peer's name with a zero byte in it must not read as the name in front of the byte.
    int32_t command = 0;
    if (name.find('\0') == std::string_view::npos && FindVornetCommand(std::string(name).c_str(), command))
        return command;
    if (name == "U" || name == "R") return VornetCommand_Update;
    return VornetCommandCount;
}

// ---- sending -------------------------------------------------------------------------------------

bool VornetController::SendCommand(int index, const std::string& payload, VorexaDeviceNode* entry)
{
    if (!enabled) return false;
    std::string text, error;
    if (!vornet::BuildCommandText(index, payload, text, error))
    {
        const char* name = VornetCommandName(index);
        LogMessage(kLog, LogLevel_Warning, "Not sending \"%s\": %s.", name ? name : "?", error.c_str());
        return false;
    }
    const bool silent = vornet::IsSilentCommand(index);
    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    const bool localPrimary = local.NodeRole() == MachineRole_Primary;
    const int64_t now = VornetNowNs();
    const int32_t count = static_cast<int32_t>(LocalObjectCount());

    if (entry)
    {
        if (index == VornetCommand_Save && entry->IsStackInconsistent(count, now))
        {
            LogInconsistent(*entry);
            return true;
        }
        if (!silent) LogSending(index, *entry, localPrimary);
        if (entry->IsLocal())
        {
            // A report to the Primary: the counts compared there are fresh again.
            if (VorexaDeviceNode* peer = NodeOf(FindGroupPeer())) peer->consistencyStartNs = now;
            local.consistencyStartNs = now;
        }
        return entry->SendMessage(text);
    }

    std::vector<VorexaDeviceNode*> recipients;
    if (!localPrimary)
    {
        if (Connected(local)) recipients.push_back(&local);
    }
    else
    {
        bool anyInconsistent = false;
        for (const auto& e : list.Entries())
        {
            if (e.get() == &local || !list.InLocalGroup(*e) || !Connected(*e)) continue;
            if (index == VornetCommand_Save && e->IsStackInconsistent(count, now))
            {
                LogInconsistent(*e);
                anyInconsistent = true;
                continue;
            }
            recipients.push_back(e.get());
        }
        // One machine out of step keeps everybody from saving.
        if (anyInconsistent) return true;
    }
    bool ok = true;
    for (VorexaDeviceNode* r : recipients)
    {
        if (!silent) LogSending(index, *r, localPrimary);
        r->consistencyStartNs = now;
        if (Connected(*r) && !r->SendMessage(text)) ok = false;
    }
    return ok;
}

bool VornetController::SendSimpleCommand(int index, VorexaDeviceNode* entry)
{
    const VornetReplyFacts& facts = GetVornetReplyFacts();
    const std::string project = facts.projectName ? facts.projectName() : std::string();
    switch (index)
    {
    case VornetCommand_DataGet:
        return SendCommand(index, WriteEmptyDataPayload(), entry);
    case VornetCommand_OpenProject:
        return SendCommand(index, WriteProjectNamePayload(project), entry);
    case VornetCommand_Save:
        return SendCommand(index, project.empty() ? std::string("Untitled") : project, entry);
    default:
        return SendCommand(index, "empty", entry);
    }
}

bool VornetController::SendCommandDirect(int index, const std::string& payload, VorexaDeviceNode* entry)
{
    VorexaDeviceNode& target = entry ? *entry : GetMachineList().Local();
    if (!Connected(target)) return true;
    std::string text, error;
    if (!vornet::BuildCommandText(index, payload, text, error))
    {
        const char* name = VornetCommandName(index);
        LogMessage(kLog, LogLevel_Warning, "Not sending \"%s\": %s.", name ? name : "?", error.c_str());
        return false;
    }
    return target.SendMessage(text);
}

bool VornetController::SendMachineInfo(int index, VorexaDeviceNode* entry)
{
    const VornetReplyFacts& facts = GetVornetReplyFacts();
    std::string payload;
    switch (index)
    {
    case VornetCommand_DataInfo:
        payload = WriteDataInfo();
        break;
    case VornetCommand_DisplaysInfo:
    {
        std::vector<DisplayInfo> displays;
        int32_t gui = -1;
        if (facts.displays) facts.displays(displays, gui);
        payload = WriteDisplaysInfoPayload(displays, gui);
        break;
    }
    case VornetCommand_DevicesInfo:
        payload = WriteDevicesInfoPayload(facts.sources ? facts.sources() : nullptr);
        break;
    case VornetCommand_OpenConf:
        payload = WriteLeadIdPayload(LocalObjectCount());
        break;
    default:
        break;
    }
    return SendCommandDirect(index, payload, entry);
}

void VornetController::SendRealtimeInfo()
{
    VorexaDeviceNode& local = GetMachineList().Local();
    if (!enabled || local.NodeRole() == MachineRole_Primary || !Connected(local)) return;

    if (std::string report = TakePendingClusterMessage(); !report.empty()) pendingReport = std::move(report);
    if (!pendingReport.empty())
    {
        SendCommand(VornetCommand_Message, pendingReport, &local);
        pendingReport.clear();
    }
    if (projectLoadedNotice)
    {
        SendMachineInfo(VornetCommand_OpenConf, &local);
        projectLoadedNotice = false;
    }
    const VornetReplyFacts& facts = GetVornetReplyFacts();
    const int32_t setting = facts.heartbeatSetting ? facts.heartbeatSetting() : 2;
    const int64_t now = VornetNowNs();
    if (now - reportStartNs <= int64_t{vornet::HeartbeatPeriodMs(setting)} * 1'000'000) return;

    const double drawRate = facts.drawRate ? facts.drawRate() : 0.0;
    double loopRate = facts.loopRate ? facts.loopRate() : 1.0;
    if (!std::isfinite(loopRate)) loopRate = 1.0;
    std::string payload;
    {
        JsonWriter w(payload, JsonWriter::CompactStyle());
        w.StartObject();
        w.Key("Data");
        w.StartObject();
        w.Key("LeadVXId");
        w.Uint(LocalObjectCount());
        w.Key("RateFPS");
        w.Int(std::isfinite(drawRate) ? static_cast<int32_t>(std::lround(std::clamp(drawRate, -1e9, 1e9))) : 0);
        w.Key("RateLoop");
        w.Double(loopRate);
        w.EndObject();
        w.EndObject();
    }
    SendCommand(VornetCommand_RTI, payload, &local);
    reportStartNs = now;
}

bool VornetController::ForwardUndoRecord(const std::string& record, bool isUndo)
{
    std::string payload = isUndo ? "U|" : "R|";
    payload += std::to_string(LocalObjectCount());
    payload += '|';
    payload += record;
    VorexaDeviceNode& local = GetMachineList().Local();
    if (local.NodeRole() != MachineRole_Primary) return SendCommand(VornetCommand_Update, payload, &local);
    return SendCommand(VornetCommand_Update, payload, nullptr);
}

bool VornetController::RelayDeviceData(int64_t deviceId, const std::string& json)
{
    if (ConnectedMachineCount() < 1) return false;
    std::lock_guard lock(mutex);
    const std::string payload = std::to_string(deviceId) + "|" + json + "|\n";
    MachineList& list = GetMachineList();
    bool ok = true;
    for (const auto& e : list.Entries())
    {
        if (e.get() == &list.Local() || !Connected(*e)) continue;
        if (!SendCommand(VornetCommand_DDD, payload, e.get())) ok = false;
    }
    return ok;
}

bool VornetController::RequestDataFromAll()
{
    if (ConnectedMachineCount() < 1) return false;
    if (SceneRoot* root = GetSceneRoot())
        for (const auto* assets : {&root->DispersedAssets, &root->RepositoryAssets})
            for (VAsset* asset : assets->Items())
                if (asset) asset->ClearMissingMachines();
    SendSimpleCommand(VornetCommand_DataGet, nullptr);
    return true;
}

bool VornetController::HandleIdCheck(const std::string& payload)
{
    VorexaDeviceNode* peer = NodeOf(FindGroupPeer());
    if (!peer) return false;
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, payload, nullptr)) return false;
    uint32_t count = 0;
    if (!ReadCount(doc, "NewStackID", count)) return false;
    peer->reportedObjectCount = static_cast<int32_t>(count);
    Restart(peer->consistencyStartNs);
    return true;
}

// ---- replies and consistency ---------------------------------------------------------------------

bool VornetController::HandleMachineReply(int command, const std::string& payload, VorexaDeviceNode& entry)
{
    if (command == VornetCommand_Disconnecting)
    {
        // The machine leaves on its own (disconnect state 5, expected); the payload is not read.
        entry.disconnectMemo = 5;
        SendSimpleCommand(VornetCommand_Disconnecting, &entry);
        entry.SetWantConnected(false);
        LogMessage(kLog, LogLevel_Info, "\"%s (%s)\" disconnecting", entry.Name().c_str(), entry.DataAddr().c_str());
        return true;
    }
    rapidjson::Document doc;
    const rapidjson::Value* data = ReadPayloadData(doc, payload, false);
    if (!data) return false;

    switch (command)
    {
    case VornetCommand_DataInfo:
    case VornetCommand_DisplaysInfo:
    case VornetCommand_DevicesInfo:
    {
        // A machine describes itself: never the rights only the Primary grants, never this
        // machine's own identity, and never another address (the link says who it is).
        if (data->IsObject() && !entry.IsLocal())
        {
            // The older "Address" sets both of the entry's addresses when it is read: it must
            // name this machine too.
            const auto namesAnother = [&](const char* key) {
                const rapidjson::Value* address = MemberOf(*data, key);
                return address && (!address->IsString() || entry.DataAddr() != address->GetString());
            };
            if (namesAnother("DataAddr") || namesAnother("Address"))
                LogMessage(kLog, LogLevel_Warning,
                           "\"%s (%s)\" reports another data address; its entry is left as it was.",
                           entry.Name().c_str(), entry.DataAddr().c_str());
            else
                entry.ReadJson(*data, true, false);
        }
        CheckProjectConsistency(*data, entry);
        if (const rapidjson::Value* id = MemberOf(*data, "AssetsUpdateId"); id && id->IsInt())
            entry.assetsUpdateId = id->GetInt();
        else if (id && id->IsUint())
            entry.assetsUpdateId = static_cast<int32_t>(id->GetUint());
        CompareAssetList(*data, entry);
        break;
    }
    case VornetCommand_OpenProject:
        if (const rapidjson::Value* error = MemberOf(*data, "Error"))
        {
            const std::string why = error->IsString() ? std::string(error->GetString(), error->GetStringLength()) : "";
            LogMessage(kLog, LogLevel_Error, "Secondary \"%s (%s)\" couldn't open project: \"%s\"", entry.Name().c_str(),
                       entry.DataAddr().c_str(), why.c_str());
            transferLog.AppendLine("Couldn't open project on \"%s (%s)\" ...\n", entry.Name().c_str(), entry.DataAddr().c_str());
            // The transfer expected this machine to drop its link as it opened the project; it
            // keeps its show and its link instead, so a later loss of it is a failure again and
            // calls a backup rather than passing as the reopening.
            if (entry.consistencyCheckPending && entry.disconnectMemo == kMemoExpected)
            {
                entry.consistencyCheckPending = false;
                entry.disconnectMemo = entry.DataConnectionState() == VornetConnection_Connected ? kMemoSeenUp : 0;
            }
        }
        else
        {
            LogMessage(kLog, LogLevel_Info, "Secondary \"%s (%s)\" opening project", entry.Name().c_str(),
                       entry.DataAddr().c_str());
            transferLog.AppendLine("Opening project on \"%s (%s)\" ...\n", entry.Name().c_str(), entry.DataAddr().c_str());
        }
        break;
    case VornetCommand_OpenConf:
        LogMessage(kLog, LogLevel_Info, "Secondary \"%s (%s)\" opened project file", entry.Name().c_str(),
                   entry.DataAddr().c_str());
        CheckProjectConsistency(*data, entry);
        break;
    default:
        break;
    }
    return true;
}

void VornetController::CheckProjectConsistency(const rapidjson::Value& data, VorexaDeviceNode& entry)
{
    uint32_t reported = 0;
    if (!ReadCount(data, "LeadVXId", reported)) return;
    Restart(entry.consistencyStartNs);
    entry.reportedObjectCount = static_cast<int32_t>(reported);
    if (!entry.consistencyCheckPending) return;
    LogMessage(kLog, LogLevel_Info, "Checking for project inconsistency with \"%s (%s)\"", entry.Name().c_str(),
               entry.DataAddr().c_str());
    const uint32_t own = LocalObjectCount();
    if (reported == own)
        LogMessage(kLog, LogLevel_Success, "Project files matching");
    else if (reported < own)
        LogMessage(kLog, LogLevel_Warning, "Project files inconsistent. Reopen project file.");
    else
        LogMessage(kLog, LogLevel_Warning, "Project files inconsistent");
    entry.consistencyCheckPending = false;
}

void VornetController::CompareAssetList(const rapidjson::Value& data, VorexaDeviceNode& entry)
{
    const rapidjson::Value* list = MemberOf(data, "AssetList");
    if (!list || !list->IsArray()) return;
    for (const rapidjson::Value& element : list->GetArray())
    {
        const rapidjson::Value* id = MemberOf(element, "Id");
        const rapidjson::Value* ld = MemberOf(element, "Ld");
        const rapidjson::Value* st = MemberOf(element, "St");
        if (!id || !ld || !st || !id->IsUint() || !ld->IsInt() || !st->IsInt()) continue;
        auto* asset = dynamic_cast<VAsset*>(FindObjectById(id->GetUint()));
        if (!asset)
        {
            LogMessage(kLog, LogLevel_Warning, "Could not find asset with ID=%u.", id->GetUint());
            continue;
        }
        asset->ClearMissingMachines();
        if (st->GetInt() == 0)
        {
            asset->missingMachines.push_back({entry.Name(), entry.DataAddr(), ld->GetInt(), 0});
            LogMessage(kLog, LogLevel_Warning, "\"%s\" missing on \"%s (%s)\"", asset->Name.Text(), entry.Name().c_str(),
                       entry.DataAddr().c_str());
        }
        if (MatchesNamedWorkOn(entry, asset->autoWorkOn, asset->WorkOn.Items(), asset->AutoWorkMode.Value(), 0))
            asset->ClusterPresence = 14;
    }
}

bool VornetController::HandleRealtimeInfo(const std::string& payload, VorexaDeviceNode& entry)
{
    rapidjson::Document doc;
    const rapidjson::Value* data = ReadPayloadData(doc, payload, true);
    if (!data) return false;
    uint32_t count = 0;
    if (ReadCount(*data, "LeadVXId", count))
    {
        Restart(entry.consistencyStartNs);
        entry.reportedObjectCount = static_cast<int32_t>(count);
    }
    if (const rapidjson::Value* fps = MemberOf(*data, "RateFPS"); fps && fps->IsNumber())
    {
        const double value = fps->GetDouble();
        const int32_t rate = fps->IsInt() ? fps->GetInt()
                                          : static_cast<int32_t>(std::clamp(value, double(std::numeric_limits<int32_t>::min()),
                                                                            double(std::numeric_limits<int32_t>::max())));
        entry.reportedRateFps = rate;
        entry.SetReportedFrameRate(rate);
    }
    // The loop time is kept as a float: a number beyond its range is held at its largest
    // magnitude, as a rate beyond an int32 is above, so the graph never gets an infinity.
    if (const rapidjson::Value* loop = MemberOf(*data, "RateLoop"); loop && loop->IsNumber())
    {
        constexpr double kFloatMax = std::numeric_limits<float>::max();
        entry.reportedRateLoop = static_cast<float>(std::clamp(loop->GetDouble(), -kFloatMax, kFloatMax));
    }
    return true;
}

bool VornetController::ParseAssetTransferRequest(const std::string& payload, std::string& errorText)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, payload, nullptr) || !doc.IsObject())
    {
        errorText = "Erorr parsing request";
        return false;
    }
    uint32_t id = 0;
    if (!ReadCount(doc, "AID", id))
    {
        errorText = "Erorr parsing request (ID not found)";
        return false;
    }
    // The request is a transfer of assets alone: when its copies end, the machines are asked
    // for their asset presence rather than to reopen the project.
    if (id == 0)
    {
        transferFlagA = false;
        transferFlagB = true;
        StartTransfer({});
        return true;
    }
    VAsset* asset = dynamic_cast<VAsset*>(FindObjectById(id));
    if (!asset)
    {
        errorText = "Erorr parsing request (Asset not found)";
        return false;
    }
    transferFlagA = false;
    transferFlagB = true;
    LocalizeAssetPaths(*asset, {}, false);
    return true;
}

bool VornetController::RelayToGroup(int command, const std::string& payload, VorexaDeviceNode* origin)
{
    MachineList& list = GetMachineList();
    bool result = true;
    for (const auto& e : list.Entries())
    {
        if (e.get() == &list.Local() || e.get() == origin || !list.InLocalGroup(*e) || !Connected(*e)) continue;
        result = SendCommand(command, payload, e.get());
    }
    return result;
}
