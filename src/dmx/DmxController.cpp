#include "dmx/DmxController.h"

#include "core/object/MasterObjectList.h"
#include "core/util/AppHooks.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "graph/variables/VariableDmxInput.h"
#include "platform/NetworkInterfaces.h"
#include "timeline/VXTimeline.h"

#include <algorithm>
#include <chrono>
#include <rapidjson/document.h>

namespace vxdmx
{
namespace
{
DMXController* gController = nullptr;

// A list of universes as the section stores it: whole numbers within 0..65535, sorted, each
// once. Anything else is logged and dropped.
std::vector<int32_t> ReadUniverseList(const JsonValue& array, const char* category)
{
    std::vector<int32_t> out;
    for (const JsonValue& v : array.GetArray())
    {
        if (!v.IsNumber())
        {
            LogMessage(category, LogLevel_Warning, "A port universe that is not a number was dropped.");
            continue;
        }
        const int32_t u = SaturatingInt32(v.GetDouble());
        if (!IsUniverse(u))
        {
            LogMessage(category, LogLevel_Warning, "Universe %d is outside 0..65535: dropped.", u);
            continue;
        }
        out.push_back(u);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void WriteIntArray(JsonWriter& w, const std::vector<int32_t>& values)
{
    w.StartArray();
    for (int32_t v : values) w.Int(v);
    w.EndArray();
}

const JsonValue* Object(const char* name, const JsonValue& parent)
{
    const JsonValue* v = FindJsonMember(name, parent);
    if (v && !v->IsObject())
    {
        LogMessage("DMX", LogLevel_Warning, "\"%s\" of the DMX settings is not an object: it was skipped.", name);
        return nullptr;
    }
    return v;
}

const JsonValue* Array(const char* name, const JsonValue& parent)
{
    const JsonValue* v = FindJsonMember(name, parent);
    if (v && !v->IsArray())
    {
        LogMessage("DMX", LogLevel_Warning, "\"%s\" of the DMX settings is not an array: it was skipped.", name);
        return nullptr;
    }
    return v;
}

void ReadFlag(const char* name, const JsonValue& parent, std::atomic<bool>& flag)
{
    if (const JsonValue* v = FindJsonMember(name, parent)) flag = v->IsBool() && v->GetBool();
}
}  // namespace

DMXController* GetDmxController() { return gController; }
void SetDmxController(DMXController* controller) { gController = controller; }

DMXController::DMXController()
{
    dmxStreamController::Shared shared;
    shared.universes = &mUniverses;
    shared.sendLock = &mSendLock;
    shared.queueLock = &mQueueLock;
    shared.queue = &mQueue;
    shared.nodes = &mNodeView;
    shared.settings = &mNetwork;
    mEngine = std::make_unique<dmxStreamController>(shared);
    mEngine->sacnInPorts = {1};
    mEngine->timecodeSource = [this](uint8_t hmsf[4]) {
        if (!mHasTimecode.load()) return false;
        const uint32_t packed = mTimecode.load();
        for (int i = 0; i < 4; ++i) hmsf[i] = uint8_t(packed >> (24 - 8 * i));
        return true;
    };
    mEngine->timecodeIntake = [this](const uint8_t* packet, std::size_t size, const std::string& sender) {
        OnArtTimeCode(packet, size, sender);
    };
    const auto interfaces = vxplatform::ListNetworkInterfaces();
    if (!interfaces.empty()) mNetwork.receiverIp = interfaces.front().address;
    mUniverses.Allocate();
}

DMXController::~DMXController()
{
    mEngine.reset();  // joins every thread before the buffers go
    if (gController == this) gController = nullptr;
}

void DMXController::QueueWrite(int32_t universe, int32_t channelIndex, int32_t value)
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    mQueue.push_back({universe, channelIndex, value});
}

void DMXController::RebuildNodeView()
{
    mNodeView.clear();
    for (const DmxOutputNode& node : mNodes) mNodeView.push_back(node.record.get());
}

void DMXController::AddNode(DmxOutputNode node)
{
    std::lock_guard<std::mutex> lock(mSendLock);
    mNodes.push_back(std::move(node));
    RebuildNodeView();
}

void DMXController::ClearNodes()
{
    std::lock_guard<std::mutex> lock(mSendLock);
    mNodes.clear();
    RebuildNodeView();
}

int DMXController::AddDiscoveredNodes(std::vector<PollReplyNode> found)
{
    int added = 0;
    for (const PollReplyNode& reply : found)
    {
        const bool known = std::any_of(mNodes.begin(), mNodes.end(),
                                       [&reply](const DmxOutputNode& n) { return n.record->ip == reply.ip; });
        if (known) continue;
        DmxOutputNode node;
        node.id = AllocateObjectId(nullptr);
        node.record->name = reply.name;
        node.record->ip = reply.ip;
        node.record->portUniverses.assign(reply.universes.begin(), reply.universes.begin() + reply.portCount);
        AddNode(std::move(node));
        ++added;
    }
    return added;
}

// Universes that arrived since the last frame are handed to the variables' DMX-in copy, whose
// own counters then grow by one per frame that brought news.
void DMXController::MirrorInputForVariables()
{
    if (!mUniverses.IsAllocated()) return;
    VariableDmxInput& variables = GetVariableDmxInput();
    uint8_t levels[kUniverseSize];
    for (int u = 0; u < kUniverseCount; ++u)
    {
        const uint8_t counter = mUniverses.Counter(u);
        if (counter == mMirroredCounters[std::size_t(u)]) continue;
        mMirroredCounters[std::size_t(u)] = counter;
        for (int c = 0; c < kUniverseSize; ++c) levels[c] = mUniverses.In(u, c);
        variables.ReceiveUniverse(u, levels);
    }
}

void DMXController::Update()
{
    // The ArtTimeCode source is looked up here, on the main thread, once a frame; a reference
    // that is no timeline (or none any more) sends zeros.
    bool has = false;
    if (mTimelineId != 0)
        if (VXObject* object = FindObjectById(mTimelineId); object && object->VXType == VXType_Timeline)
        {
            const timecodeHMSF& tc = static_cast<VXTimeline*>(object)->PlayheadTimecode;
            mTimecode = uint32_t(tc.hours & 0xFF) << 24 | uint32_t(tc.minutes & 0xFF) << 16 |
                        uint32_t(tc.seconds & 0xFF) << 8 | uint32_t(tc.frames & 0xFF);
            has = true;
        }
    mHasTimecode = has;
    mEngine->Restart();
    if (mEngine->ScanState() == 0 && mEngine->HasDiscoveredNodes())
    {
        const int n = AddDiscoveredNodes(mEngine->TakeDiscoveredNodes());
        if (n > 0) LogMessage("DMX", LogLevel_Info, "Found %d new DMX nodes.", n);
    }
    MirrorInputForVariables();
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    mTimecodeInputs.BeginFrame(uint32_t(ApplicationFrameNumber()), now);
    ApplyDmxControl();
}

bool DMXController::OnArtTimeCode(const uint8_t* packet, std::size_t size, const std::string& sender)
{
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    mTimecodeInputs.OnArtTimeCode(packet, size, sender, now);
    return true;
}

void DMXController::Reset(bool keepBuffers)
{
    mEngine->SendDMX = false;
    mEngine->ReadDMX = false;
    mEngine->ReadSAcn = false;
    mEngine->Restart();
    if (keepBuffers)
    {
        std::lock_guard<std::mutex> lock(mSendLock);
        if (!mUniverses.IsAllocated()) mUniverses.Allocate();
        else mUniverses.ZeroAll();
        std::fill(mMirroredCounters.begin(), mMirroredCounters.end(), 0);
        GetVariableDmxInput().Clear();
    }
    else
    {
        mEngine->StopSending();
        std::lock_guard<std::mutex> lock(mSendLock);
        mUniverses.Free();
    }
    mEngine->StopStatsTimer();
    mEngine->FreeHistories();
    if (keepBuffers) mEngine->AllocateHistories();
    ClearNodes();
    mControl = DmxControlChannels{};
    mTimecodeInputs.Clear();
    mShowControl.reset();
    mTimelineId = 0;
}

void DMXController::ReadNodes(const JsonValue& nodes)
{
    for (const JsonValue& json : nodes.GetArray())
    {
        if (!json.IsObject())
        {
            LogMessage("DMX", LogLevel_Warning, "A DMX node that is not an object was skipped.");
            continue;
        }
        DmxOutputNode node;
        int id = 0;
        node.id = ReadJsonInt("VXId", json, id) && id > 0 ? uint32_t(id) : AllocateObjectId(nullptr);
        DmxNodeRecord& r = *node.record;
        if (const JsonValue* workOn = Array("WorkOn", json))
            for (const JsonValue& a : workOn->GetArray())
                if (a.IsString()) r.workOn.emplace_back(a.GetString(), a.GetStringLength());
        if (ReadJsonInt("Protocol", json, r.protocol))
        {
            if (r.protocol != 0 && r.protocol != 1)
            {
                LogMessage("DMX", LogLevel_Warning, "DMX node protocol %d is unknown: read as Art-Net.", r.protocol);
                r.protocol = 0;
            }
            if (const JsonValue* ports = Array("PortUniverses", json))
                for (const JsonValue& v : ports->GetArray())
                {
                    if (!v.IsNumber()) continue;
                    const int32_t u = SaturatingInt32(v.GetDouble());
                    // Kept as stored (the send skips it); said once so that it can be found.
                    if (!IsUniverse(u))
                        LogMessage("DMX", LogLevel_Warning, "DMX node port universe %d is outside 0..65535: it is not sent.", u);
                    r.portUniverses.push_back(u);
                }
            ReadJsonString("Name", json, r.name);
            ReadJsonString("Ip", json, r.ip);
            if (const JsonValue* enabled = FindJsonMember("Enabled", json)) r.enabled = enabled->IsBool() && enabled->GetBool();
        }
        AddNode(std::move(node));
    }
}

void DMXController::ReadSettings(const JsonValue& dmx)
{
    if (!dmx.IsObject())
    {
        LogMessage("DMX", LogLevel_Warning, "The DMX settings are not an object: they were skipped.");
        return;
    }
    int framerate = mNetwork.framerate;
    if (ReadJsonInt("Framerate", dmx, framerate)) mNetwork.framerate = framerate;
    std::string ip;
    if (ReadJsonString("ReceiverIp", dmx, ip))
    {
        const auto interfaces = vxplatform::ListNetworkInterfaces();
        if (!interfaces.empty()) mNetwork.receiverIp = interfaces.front().address;
        for (const auto& nic : interfaces)
            if (nic.address == ip) mNetwork.receiverIp = ip;
    }
    ReadJsonInt("ArtnetConnType", dmx, mNetwork.artnetConnType);
    int sacnType = 1;
    if (ReadJsonInt("SacnConnType", dmx, sacnType) && sacnType != 1)
        LogMessage("sACN", LogLevel_Warning, "Swithcing sACN mode to \"Multicast\"");
    mNetwork.sacnConnType = 1;

    if (const JsonValue* out = Object("Out", dmx))
    {
        ReadFlag("SendDMX", *out, mEngine->SendDMX);
        ReadFlag("artSync", *out, mEngine->artSync);
        ReadFlag("SendArtNetTC", *out, mEngine->SendArtNetTC);
        if (const JsonValue* nodes = Array("Nodes", *out)) ReadNodes(*nodes);
    }
    if (const JsonValue* in = Object("In", dmx))
    {
        if (const JsonValue* artnet = Object("ArtNet", *in))
        {
            if (const JsonValue* ports = Array("Ports", *artnet)) mEngine->artNetInPorts = ReadUniverseList(*ports, "DMX");
            ReadFlag("ReadDMX", *artnet, mEngine->ReadDMX);
            if (const JsonValue* timecodes = Array("Timecodes", *artnet)) mTimecodeInputs.Read(*timecodes);
        }
        if (const JsonValue* sacn = Object("sACN", *in))
        {
            if (const JsonValue* ports = Array("Ports", *sacn))
            {
                std::vector<int32_t> list = ReadUniverseList(*ports, "DMX");
                // sACN has no universe 0: a list that starts there was stored one lower.
                if (!list.empty() && list.front() == 0)
                {
                    for (int32_t& u : list) ++u;
                    if (!IsUniverse(list.back())) list.pop_back();
                }
                mEngine->sacnInPorts = list;
            }
            ReadFlag("ReadSAcn", *sacn, mEngine->ReadSAcn);
        }
    }
    if (const JsonValue* control = Object("Control", dmx))
        if (const JsonValue* channels = Object("Channels", *control))
        {
            ReadJsonInt("Universe", *channels, mControl.universe);
            ReadJsonBool("CMD.Enable", *channels, mControl.cmdEnable);
            ReadJsonInt("CMD", *channels, mControl.cmd);
            ReadJsonBool("Outputfade.Enable", *channels, mControl.outputfadeEnable);
            ReadJsonInt("Outputfade", *channels, mControl.outputfade);
            ReadJsonBool("Globals.Enable", *channels, mControl.globalsEnable);
            ReadJsonInt("Globals", *channels, mControl.globals);
            if (FindJsonMember("Timeline.Enable", *channels))
                LogMessage("DMX", LogLevel_Warning, "Timeline and Cue controls were moved to individual objects.");
        }
    int timeline = 0;
    if (ReadJsonInt("Timeline", dmx, timeline) && timeline > 0) mTimelineId = uint32_t(timeline);
}

void DMXController::WriteSettings(JsonWriter& w) const
{
    w.StartObject();
    w.Key("Framerate");
    w.Int(mNetwork.framerate);
    w.Member("ReceiverIp", mNetwork.receiverIp);
    w.Key("ArtnetConnType");
    w.Int(mNetwork.artnetConnType);
    w.Key("SacnConnType");
    w.Int(mNetwork.sacnConnType);

    w.Key("Out");
    w.StartObject();
    w.Key("SendDMX");
    w.Bool(mEngine->SendDMX);
    w.Key("artSync");
    w.Bool(mEngine->artSync);
    w.Key("SendArtNetTC");
    w.Bool(mEngine->SendArtNetTC);
    w.Key("Nodes");
    w.StartArray();
    for (const DmxOutputNode& node : mNodes)
    {
        const DmxNodeRecord& r = *node.record;
        w.StartObject();
        w.Key("VXId");
        w.Uint(node.id);
        w.Key("VXType");
        w.Int(9);
        w.Key("WorkOn");
        w.StartArray();
        for (const std::string& a : r.workOn) w.String(a);
        w.EndArray();
        w.Key("Protocol");
        w.Int(r.protocol);
        w.Member("Name", r.name);
        w.Member("Ip", r.ip);
        w.Key("PortUniverses");
        WriteIntArray(w, r.portUniverses);
        w.Key("Enabled");
        w.Bool(r.enabled);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();

    w.Key("In");
    w.StartObject();
    w.Key("ArtNet");
    w.StartObject();
    w.Member("Name", "VX.ArtNet.In");
    w.Key("Ports");
    WriteIntArray(w, mEngine->artNetInPorts);
    w.Key("ReadDMX");
    w.Bool(mEngine->ReadDMX);
    w.Key("Timecodes");
    mTimecodeInputs.Write(w);
    w.EndObject();
    w.Key("sACN");
    w.StartObject();
    w.Member("Name", "VX.sACN.In");
    w.Key("Ports");
    WriteIntArray(w, mEngine->sacnInPorts);
    w.Key("ReadSAcn");
    w.Bool(mEngine->ReadSAcn);
    w.EndObject();
    w.EndObject();

    w.Key("Control");
    w.StartObject();
    w.Key("Channels");
    w.StartObject();
    w.Key("Universe");
    w.Int(mControl.universe);
    w.Key("CMD.Enable");
    w.Bool(mControl.cmdEnable);
    w.Key("CMD");
    w.Int(mControl.cmd);
    w.Key("Outputfade.Enable");
    w.Bool(mControl.outputfadeEnable);
    w.Key("Outputfade");
    w.Int(mControl.outputfade);
    w.Key("Globals.Enable");
    w.Bool(mControl.globalsEnable);
    w.Key("Globals");
    w.Int(mControl.globals);
    w.EndObject();
    w.EndObject();
    if (mTimelineId != 0)
    {
        w.Key("Timeline");
        w.Uint(mTimelineId);
    }
    w.EndObject();
}
}  // namespace vxdmx
