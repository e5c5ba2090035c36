#include "cluster/MachineEntry.h"

#include "cluster/MachineInfoJson.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetSyncConnection.h"
#include "core/util/ColorHelpers.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"

#include <algorithm>
#include <charconv>

namespace
{
constexpr const char* kLog = "Vornet";
constexpr size_t kTextLimit = 127;  // the properties' 128-byte texts
constexpr size_t kLabelLimit = 31;

// Members of the wrong type count as absent; a peer sending them gets a log line.
const JsonValue* Member(const JsonValue& object, const char* key)
{
    const auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}
void Refuse(const char* key, const char* wanted)
{
    LogMessage(kLog, 1, "Machine entry: \"%s\" is not %s; left as it was.", key, wanted);
}
bool ReadText(const JsonValue& object, const char* key, std::string& out, size_t limit = std::string::npos)
{
    const JsonValue* v = Member(object, key);
    if (!v) return false;
    if (!v->IsString())
    {
        Refuse(key, "a text");
        return false;
    }
    out = CutTextAtCharacter(std::string_view(v->GetString(), v->GetStringLength()), limit);
    return true;
}
bool ReadInt(const JsonValue& object, const char* key, int32_t& out)
{
    const JsonValue* v = Member(object, key);
    if (!v) return false;
    if (!v->IsInt())
    {
        Refuse(key, "a 32-bit integer");
        return false;
    }
    out = v->GetInt();
    return true;
}
// A port a peer reports is outside input: one outside 1..65535 would send later connects to no
// port or a wrong one. -1 is how an entry says it has not chosen its port yet.
bool ReadPort(const JsonValue& object, const char* key, int32_t& out)
{
    int32_t port = out;
    if (!ReadInt(object, key, port)) return false;
    if (!IsUsablePeerPort(port))
    {
        LogMessage(kLog, LogLevel_Warning, "Machine entry: \"%s\" %d is no port; left as it was.", key, port);
        return true;
    }
    out = port;
    return true;
}
// Only the JSON value true is true; a non-bool is refused rather than read as false.
bool ReadBool(const JsonValue& object, const char* key, bool& out)
{
    const JsonValue* v = Member(object, key);
    if (!v) return false;
    if (!v->IsBool())
    {
        Refuse(key, "true or false");
        return false;
    }
    out = v->IsTrue();
    return true;
}
bool ReadAddress(const JsonValue& object, const char* key, std::string& out)
{
    std::string text;
    if (!ReadText(object, key, text)) return false;
    if (!IsDottedIPv4(text))
    {
        LogMessage(kLog, 1, "Machine entry: \"%s\" \"%.64s\" is not a dotted IPv4 address; left as it was.", key,
                   text.c_str());
        return false;
    }
    out = std::move(text);
    return true;
}
bool ReadColour(const JsonValue& value, glm::vec3& out)
{
    if (!value.IsArray() || value.Size() < 3) return false;
    for (rapidjson::SizeType k = 0; k < 3; ++k)
        if (!value[k].IsNumber()) return false;
    out = glm::vec3(value[0].GetFloat(), value[1].GetFloat(), value[2].GetFloat());
    return true;
}
std::string QuotedText(const std::string& text)
{
    std::string out;
    AppendJsonString(out, text);
    return out;
}
std::string BoolText(bool on) { return on ? "true" : "false"; }
std::string ColourText(glm::vec3 c)
{
    std::string out;
    JsonWriter w(out, JsonWriter::CompactStyle());
    w.StartArray();
    w.Float(c.r);
    w.Float(c.g);
    w.Float(c.b);
    w.EndArray();
    return out;
}
}

bool IsDottedIPv4(const std::string& text)
{
    int parts = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (parts < 4)
    {
        const char* start = p;
        while (p < end && *p >= '0' && *p <= '9' && p - start < 4) ++p;
        if (p == start || p - start > 3) return false;
        unsigned value = 0;
        std::from_chars(start, p, value);
        if (value > 255) return false;
        ++parts;
        if (parts < 4)
        {
            if (p == end || *p != '.') return false;
            ++p;
        }
    }
    return p == end;
}

const std::array<const char*, kStoredSourceLists>& StoredSourceKeys()
{
    static const std::array<const char*, kStoredSourceLists> keys = {
        "NIC0", "SPOUT0In+Out", "MIDI0In", "MIDI0Out", "AUDIO0In", "AUDIO0Out",
        "BMD0", "ZED0", "REALSENSE0", "PRI0", "SICK0", "DSCapture0"};
    return keys;
}

LocalMachineFacts& GetLocalMachineFacts()
{
    static LocalMachineFacts facts;
    return facts;
}

VorexaDeviceNode::VorexaDeviceNode(int number, bool isLocal, int64_t nowNs)
    : VorexaDeviceNode(number, isLocal, nowNs, RandomColor())
{
}

VorexaDeviceNode::VorexaDeviceNode(int number, bool isLocal, int64_t nowNs, glm::vec3 colour)
    : dataConnection(std::make_shared<VornetDataConnection>()),
      syncConnection(std::make_shared<VornetSyncConnection>()),
      mIsLocal(isLocal),
      mLabel("VorexaNode_" + std::to_string(number)),
      mEditColor(colour)
{
    syncConnection->stats.lastGapNs = nowNs;
}

VorexaDeviceNode::~VorexaDeviceNode()
{
    // The connections' threads end before the entry they serve goes.
    if (dataConnection) dataConnection->Close();
    if (syncConnection) syncConnection->Close();
    dataConnection.reset();
    syncConnection.reset();
}

int32_t VorexaDeviceNode::DataConnectionState() const
{
    return dataConnection ? dataConnection->State() : VornetConnection_Idle;
}

void VorexaDeviceNode::SetWantConnected(bool on)
{
    if (dataConnection) dataConnection->SetWantConnected(on);
    if (syncConnection) syncConnection->SetWantConnected(on);
}

bool VorexaDeviceNode::WantConnected() const { return dataConnection && dataConnection->WantConnected(); }

std::vector<float> VorexaDeviceNode::CopyHistory(int bank, int frameType) const
{
    static_assert(kSyncFrameTypes == vorsync::kFrameTypeSlots);
    if (frameType < 0 || frameType >= kSyncFrameTypes || !syncConnection) return {};
    const VorsyncStats& stats = syncConnection->stats;
    if (bank == History_Timing) return stats.roundTrip[static_cast<size_t>(frameType)].CopyWindow();
    if (bank == History_Losses) return stats.loss[static_cast<size_t>(frameType)].CopyWindow();
    return {};
}

bool VorexaDeviceNode::ContentReady() const { return syncConnection && syncConnection->stats.contentReady.load(); }

void VorexaDeviceNode::ClearContentReady()
{
    if (syncConnection) syncConnection->stats.contentReady = false;
}

void VorexaDeviceNode::UpdateLabel() { mLabel = CutTextAtCharacter(mName, kLabelLimit); }

void VorexaDeviceNode::WriteIdentityJson(JsonWriter& w) const
{
    const LocalMachineFacts& facts = GetLocalMachineFacts();
    const bool enabled = facts.clusterEnabled && facts.clusterEnabled();
    w.Key("VXType");
    w.Int(11);
    w.Key("Type");
    w.Int(10021);
    w.Member("Name", mName);
    w.Member("MachineName", info.MachineName);
    w.Member("GroupName", mGroupName);
    w.Member("DataAddr", info.DataAddr);
    w.Member("DataMac", info.DataMac);
    w.Member("SyncAddr", info.SyncAddr);
    w.Member("SyncMac", info.SyncMac);
    w.Key("NodeRole");
    // The local role means something to peers only while the cluster runs.
    w.Int(mIsLocal && !enabled ? 0 : info.role);
    w.Key("PortData");
    w.Int(info.PortData);
    w.Key("PortSync");
    w.Int(info.PortSync);
}

void VorexaDeviceNode::WriteJson(JsonWriter& w) const
{
    const LocalMachineFacts& facts = GetLocalMachineFacts();
    w.StartObject();
    WriteIdentityJson(w);
    if (mIsLocal)
    {
        w.Member("FullVersionName", facts.versionText ? facts.versionText() : std::string("Unknown"));
        std::string project = facts.projectName ? facts.projectName() : std::string();
        w.Member("Project", project.empty() ? std::string("Untitled") : project);
    }
    else
    {
        w.Member("FullVersionName", info.FullVersionName);
        w.Member("Project", info.Project);
    }
    w.Key("EditColor");
    w.StartArray();
    w.Float(mEditColor.r);
    w.Float(mEditColor.g);
    w.Float(mEditColor.b);
    w.EndArray();
    w.Member("Notes", mNotes);
    w.Key("AutoFailover");
    w.Bool(mAutoFailover);
    w.Key("FailoverCandidates");
    w.StartArray();
    for (const std::string& c : mFailoverCandidates) w.String(c);
    w.EndArray();
    w.Key("PlayStateEditing");
    w.Bool(mPlayStateEditing);
    w.Key("ProjectTransferRequest");
    w.Bool(mProjectTransferRequest);
    w.Key("AssetTransferRequest");
    w.Bool(mAssetTransferRequest);
    if (!ReportedDisplays().empty()) WriteDisplaysJson(w, ReportedDisplays(), ReportedGuiDisplay());
    if (mIsLocal)
        WriteMachineSourcesJson(w, facts.liveSources ? facts.liveSources() : nullptr);
    else
        // The stored capture-device list is not written back.
        for (int k = 0; k + 1 < kStoredSourceLists; ++k)
            if (!info.sources[k].empty()) WriteSourceEntries(w, StoredSourceKeys()[k], info.sources[k]);
    w.Member("VNPP", info.VNPP);
    w.Key("Connected");
    w.StartObject();
    w.Key("Data");
    w.Bool(DataConnectionState() == kDataConnectionConnected);
    w.EndObject();
    w.EndObject();
}

void VorexaDeviceNode::ReadJson(const JsonValue& o, bool isNew, bool takeRights)
{
    if (!o.IsObject())
    {
        LogMessage(kLog, 1, "Machine entry: not an object; nothing read.");
        return;
    }
    if (!ReadPort(o, "Port", info.PortData)) ReadPort(o, "PortData", info.PortData);
    if (!ReadPort(o, "SyncPort", info.PortSync)) ReadPort(o, "PortSync", info.PortSync);
    ReadText(o, "Name", mName, kTextLimit);
    ReadText(o, "GroupName", mGroupName, kTextLimit);
    ReadText(o, "MachineName", info.MachineName);

    std::string text;
    if (Member(o, "Address"))
    {
        if (ReadAddress(o, "Address", text)) info.DataAddr = info.SyncAddr = text;
    }
    else
    {
        ReadAddress(o, "DataAddr", info.DataAddr);
        ReadAddress(o, "SyncAddr", info.SyncAddr);
    }
    if (Member(o, "Mac"))
    {
        if (ReadText(o, "Mac", text)) info.DataMac = info.SyncMac = text;
    }
    else
    {
        ReadText(o, "DataMac", info.DataMac);
        ReadText(o, "SyncMac", info.SyncMac);
    }

    if (Member(o, "Role"))
    {
        if (ReadText(o, "Role", text))
            info.role = (text == "Master" || text == "Primary") ? MachineRole_Primary : MachineRole_Secondary;
    }
    else
    {
        int32_t role = info.role;
        if (ReadInt(o, "NodeRole", role))
        {
            if (role >= MachineRole_Primary && role <= MachineRole_Editor)
                info.role = role;
            else
                LogMessage(kLog, 1, "Machine entry: \"NodeRole\" %d is no role; left as it was.", role);
        }
    }
    ReadText(o, "FullVersionName", info.FullVersionName);
    ReadText(o, "Project", info.Project);

    if (const JsonValue* c = Member(o, "EditColor"))
    {
        if (!ReadColour(*c, mEditColor)) Refuse("EditColor", "three numbers");
    }
    ReadText(o, "Notes", mNotes, kTextLimit);
    if (!takeRights)
    {
        for (const char* key : {"AutoFailover", "PlayStateEditing", "ProjectTransferRequest", "AssetTransferRequest",
                                "FailoverCandidates"})
            if (Member(o, key))
                LogMessage(kLog, 1, "Machine entry %s: \"%s\" is the Primary's to set; left as it was.",
                           info.DataAddr.c_str(), key);
    }
    else
    {
        ReadBool(o, "AutoFailover", mAutoFailover);
        ReadBool(o, "PlayStateEditing", mPlayStateEditing);
        ReadBool(o, "ProjectTransferRequest", mProjectTransferRequest);
        ReadBool(o, "AssetTransferRequest", mAssetTransferRequest);
    }
    if (const JsonValue* list = takeRights ? Member(o, "FailoverCandidates") : nullptr)
    {
        if (!list->IsArray())
            Refuse("FailoverCandidates", "an array");
        else
        {
            std::vector<std::string> candidates;
            for (const JsonValue& e : list->GetArray())
            {
                if (e.IsString() && IsDottedIPv4(e.GetString()))
                    candidates.emplace_back(e.GetString(), e.GetStringLength());
                else
                    LogMessage(kLog, 1, "Machine entry: a failover candidate is not a dotted IPv4 address; left out.");
            }
            mFailoverCandidates = std::move(candidates);
        }
    }

    std::vector<DisplayInfo> displays = ReportedDisplays();
    int32_t gui = ReportedGuiDisplay();
    if (const JsonValue* list = Member(o, "Displays"))
    {
        if (!list->IsArray())
            Refuse("Displays", "an array");
        else
        {
            displays.clear();
            for (const JsonValue& e : list->GetArray())
            {
                const JsonValue* data = e.IsObject() ? Member(e, "Data") : nullptr;
                if (!data) continue;
                // Four integers at least; a record of anything else is left out, not read short.
                bool ok = data->IsArray() && data->Size() >= 4;
                for (rapidjson::SizeType k = 0; ok && k < std::min<rapidjson::SizeType>(data->Size(), 5); ++k)
                    ok = (*data)[k].IsInt();
                if (!ok)
                {
                    LogMessage(kLog, 1, "Machine entry: a display record is not four or five integers; left out.");
                    continue;
                }
                displays.push_back(DisplayInfo{(*data)[0].GetInt(), (*data)[1].GetInt(), (*data)[2].GetInt(),
                                               (*data)[3].GetInt(), data->Size() > 4 ? (*data)[4].GetInt() : 60});
            }
        }
    }
    ReadInt(o, "GUI", gui);
    SetReportedDisplays(std::move(displays), gui);
    ReadText(o, "VNPP", info.VNPP);

    if (const JsonValue* c = Member(o, "Connected"))
    {
        const JsonValue* data = nullptr;
        if (c->IsObject())
            data = Member(*c, "Data");
        else if (c->IsArray())
            for (const JsonValue& e : c->GetArray())
                if (e.IsObject() && (data = Member(e, "Data"))) break;
        if (data) SetWantConnected(data->IsTrue());
    }

    // An update without project information leaves the device sources as they were.
    if (!isNew && !Member(o, "LeadVXId")) return;
    ReadSourceLists(o);
}

void VorexaDeviceNode::ReadSourceLists(const JsonValue& o)
{
    if (!o.IsObject()) return;
    for (int k = 0; k < kStoredSourceLists; ++k)
    {
        const JsonValue* list = Member(o, StoredSourceKeys()[k]);
        if (!list) continue;
        std::vector<DeviceSource> read;
        ReadSourceEntries(*list, read);
        if (!list->IsArray()) continue;
        info.sources[k] = std::move(read);
    }
    // NIC entries that name this machine by its own data address carry it as their address.
    for (DeviceSource& s : info.sources[0])
        if (s.Details == info.DataAddr) s.Addr = info.DataAddr;
}

bool VorexaDeviceNode::ApplyPropertyUpdate(const JsonValue& data, int32_t propId, bool fromPrimary)
{
    const JsonValue* current = data.IsObject() ? Member(data, "Current") : nullptr;
    switch (propId)
    {
    case MachineProp_GroupName:
    case MachineProp_Name:
    case MachineProp_Notes:
    {
        if (!current || !current->IsString())
        {
            Refuse("Current", "a text");
            return true;
        }
        std::string text = CutTextAtCharacter(std::string_view(current->GetString(), current->GetStringLength()), kTextLimit);
        (propId == MachineProp_GroupName ? mGroupName : propId == MachineProp_Name ? mName : mNotes) = text;
        return true;
    }
    case MachineProp_EditColor:
        if (current) ReadColour(*current, mEditColor);
        return true;
    case MachineProp_AutoFailover:
    case MachineProp_FailoverCandidates:
    case MachineProp_PlayStateEditing:
    case MachineProp_ProjectTransferRequest:
    case MachineProp_AssetTransferRequest:
        // Who covers whom and who may edit or pull the project is the Primary's to say: an
        // Editor granting itself transfer rights, or a stranger rearranging failover, is refused.
        if (!fromPrimary)
        {
            LogMessage(kLog, 1, "Property update %d of \"%s\" not from the Primary; refused.", propId,
                       info.DataAddr.c_str());
            return false;
        }
        if (propId == MachineProp_FailoverCandidates)
        {
            std::vector<std::string> list;
            const JsonValue* items = current && current->IsArray() ? current : nullptr;
            if (!items)
            {
                Refuse("Current", "an array");
                return false;
            }
            for (const JsonValue& e : items->GetArray())
                if (e.IsString() && IsDottedIPv4(e.GetString())) list.emplace_back(e.GetString(), e.GetStringLength());
            mFailoverCandidates = std::move(list);
            return true;
        }
        {
            const bool on = current && current->IsTrue();
            if (propId == MachineProp_AutoFailover) mAutoFailover = on;
            if (propId == MachineProp_PlayStateEditing) mPlayStateEditing = on;
            if (propId == MachineProp_ProjectTransferRequest) mProjectTransferRequest = on;
            if (propId == MachineProp_AssetTransferRequest) mAssetTransferRequest = on;
        }
        return true;
    case MachineProp_AssetsRevision:
        // Nothing is stored: the Primary asks that machine for its data again.
        if (!mIsLocal) needsDataGet = true;
        return true;
    default:
        return true;
    }
}

bool VorexaDeviceNode::IsStackInconsistent(int32_t localObjectCount, int64_t nowNs)
{
    if (reportedObjectCount == 0)
    {
        countsComparedSinceNs = -1;
        return false;
    }
    const bool differ = localObjectCount != reportedObjectCount;
    if (countsComparedSinceNs < 0 || differ != countsDiffer)
    {
        countsDiffer = differ;
        countsComparedSinceNs = nowNs;
    }
    // A fresh report or send gives the counts half a second to settle. A machine that reports on
    // every heartbeat restarts that stopwatch sooner than half a second passes, so a comparison
    // that has held for half a second decides too: otherwise the verdict would never change.
    if (nowNs - consistencyStartNs <= 500'000'000 && nowNs - countsComparedSinceNs <= 500'000'000) return inconsistent;
    inconsistent = differ;
    return inconsistent;
}

uint32_t VorexaDeviceNode::SecondsSinceSeen(int64_t nowNs) const
{
    if (lastSeenNs < 0) return 4'294'967'295u;
    const int64_t s = (nowNs - lastSeenNs) / 1'000'000'000;
    return s < 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(s, 4'294'967'295LL));
}

float VorexaDeviceNode::GetGapHighlight(int64_t nowNs)
{
    if (!syncConnection || !syncConnection->stats.gapSeen.load()) return 0.0f;
    VorsyncStats& stats = syncConnection->stats;
    const double ms = static_cast<double>(nowNs - stats.lastGapNs.load()) / 1e6;
    if (ms >= 1000.0) stats.gapSeen = false;
    return static_cast<float>(std::clamp(1.0 - ms / 1000.0, 0.0, 1.0));
}

bool VorexaDeviceNode::ApplyDueRevision(int64_t nowNs)
{
    if (!revisionDue || nowNs - revisionDueNs < 1'000'000) return false;
    revisionDue = false;
    SetAssetsRevision(mAssetsRevision + 1);
    return true;
}

void VorexaDeviceNode::SetFlag(bool& field, bool on, int32_t propId)
{
    const bool prev = field;
    field = on;
    Changed(propId, BoolText(prev), BoolText(on));
}

void VorexaDeviceNode::Changed(int32_t propId, const std::string& prev, const std::string& current)
{
    if (!mPropertyHook) return;
    mPropertyHook(*this, propId, "{\"Prev\": " + prev + ", \"Current\": " + current + "}");
}

void VorexaDeviceNode::SetName(const std::string& text)
{
    std::string prev = mName;
    mName = CutTextAtCharacter(text, kTextLimit);
    Changed(MachineProp_Name, QuotedText(prev), QuotedText(mName));
}
void VorexaDeviceNode::SetGroupName(const std::string& text)
{
    std::string prev = mGroupName;
    mGroupName = CutTextAtCharacter(text, kTextLimit);
    Changed(MachineProp_GroupName, QuotedText(prev), QuotedText(mGroupName));
}
void VorexaDeviceNode::SetGroupNameUnreported(const std::string& text) { mGroupName = CutTextAtCharacter(text, kTextLimit); }
void VorexaDeviceNode::SetNotes(const std::string& text)
{
    std::string prev = mNotes;
    mNotes = CutTextAtCharacter(text, kTextLimit);
    Changed(MachineProp_Notes, QuotedText(prev), QuotedText(mNotes));
}
void VorexaDeviceNode::SetEditColor(glm::vec3 colour)
{
    const glm::vec3 prev = mEditColor;
    mEditColor = colour;
    Changed(MachineProp_EditColor, ColourText(prev), ColourText(colour));
}
void VorexaDeviceNode::SetAutoFailover(bool on) { SetFlag(mAutoFailover, on, MachineProp_AutoFailover); }
void VorexaDeviceNode::SetPlayStateEditing(bool on) { SetFlag(mPlayStateEditing, on, MachineProp_PlayStateEditing); }
void VorexaDeviceNode::SetProjectTransferRequest(bool on) { SetFlag(mProjectTransferRequest, on, MachineProp_ProjectTransferRequest); }
void VorexaDeviceNode::SetAssetTransferRequest(bool on) { SetFlag(mAssetTransferRequest, on, MachineProp_AssetTransferRequest); }
void VorexaDeviceNode::SetAssetsRevision(int32_t value)
{
    const int32_t prev = mAssetsRevision;
    mAssetsRevision = value;
    Changed(MachineProp_AssetsRevision, std::to_string(prev), std::to_string(value));
}
