#include "dmx/DmxController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineSelection.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/Timecode.h"
#include "dmx/DmxControlProperties.h"
#include "variables/VariableDmxInput.h"
#include "platform/NetworkInterfaces.h"
#include "timeline/VXTimeline.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <rapidjson/document.h>

namespace vxdmx
{
bool TakeControlChannel(const char* key, int32_t value, int& channel)
{
    if (value >= 1 && value <= kUniverseSize)
    {
        channel = value;
        return true;
    }
    if (value != channel)
        LogMessage("DMX", LogLevel_Warning, "The \"%s\" channel %d is outside 1..512: it stays %d.", key, value, channel);
    return false;
}

namespace
{
DMXController* gController = nullptr;

// A stored start channel of the control universe.
void ReadControlChannel(const char* key, const JsonValue& channels, int& channel)
{
    int stored = channel;
    if (ReadJsonInt(key, channels, stored)) TakeControlChannel(key, stored, channel);
}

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
    : mNodes(GlobalObject(), kDmxNodesPropertyId,
             [this](VXCallbackPropertyBase& property, void* change, int flags) {
                 RecordPropertyChange(property, change, flags);
                 // Undo and redo rebuild the list itself: the send thread's view follows.
                 if (flags & PropFlag_FromRecord)
                 {
                     std::lock_guard<std::mutex> lock(mSendLock);
                     RebuildNodeView();
                 }
             })
{
    // Undo, redo and a peer's record put the list together again: the send thread's view is
    // rebuilt with it, under the lock the send thread holds for its pass.
    mNodes.GuardRecordedRebuilds(&mSendLock, [this] { RebuildNodeView(); });
    if (VXDummyObject* global = GlobalObject())
    {
        global->AddProperty(&mNodes);
        mNodesOnGlobalObject = true;
    }
    mControlProperties = std::make_unique<DmxControlProperties>(
        GlobalObject(), [this](VXCallbackPropertyBase& property, void* change, int flags) {
            RecordPropertyChange(property, change, flags);
            if (mControlProperties) mControlProperties->Push(mControl);
        });
    dmxStreamController::Shared shared;
    shared.universes = &mUniverses;
    shared.sendLock = &mSendLock;
    shared.queueLock = &mQueueLock;
    shared.queue = &mQueue;
    shared.nodes = &mNodeView;
    shared.settings = &mNetwork;
    mEngine = std::make_unique<dmxStreamController>(shared);
    mEngine->sacnInPorts = {1};
    mEngine->timecodeSource = [this](uint8_t hmsf[4], uint8_t& type) {
        const uint64_t packed = mTimecode.load();
        type = uint8_t(packed >> 32);
        if (!(packed >> 40 & 1)) return false;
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
    ClearNodes();
    mControlProperties.reset();
    if (mNodesOnGlobalObject)
        if (VXDummyObject* global = GlobalObject())
        {
            auto& list = global->Properties;
            list.erase(std::remove(list.begin(), list.end(), &mNodes), list.end());
        }
    if (gController == this) gController = nullptr;
}

void DMXController::QueueWrite(int32_t universe, int32_t channelIndex, int32_t value)
{
    // Keyed as the DMX step stores it: writes it would put on one channel replace each other,
    // so a program that writes every frame while sending is off holds one entry per channel.
    universe = std::clamp(universe, 0, kUniverseCount - 1);
    channelIndex = std::clamp(channelIndex, 0, kUniverseSize - 1);
    const uint32_t key = uint32_t(universe) << 9 | uint32_t(channelIndex);
    std::lock_guard<std::mutex> lock(mQueueLock);
    if (mQueue.empty()) mQueueIndex.clear();
    const auto [at, added] = mQueueIndex.try_emplace(key, mQueue.size());
    if (!added && at->second < mQueue.size())
    {
        DmxQueuedWrite& queued = mQueue[at->second];
        if (queued.universe == universe && queued.channelIndex == channelIndex)
        {
            queued.value = value;
            return;
        }
    }
    at->second = mQueue.size();
    mQueue.push_back({universe, channelIndex, value});
}

std::size_t DMXController::QueuedWriteCount()
{
    std::lock_guard<std::mutex> lock(mQueueLock);
    return mQueue.size();
}

void DMXController::RebuildNodeView()
{
    mNodeView.clear();
    for (DmxNodeWrapper* node : mNodes.Items())
        if (node) mNodeView.push_back(&node->Record());
}

void DMXController::AppendNode(DmxNodeWrapper* node, bool recorded)
{
    if (!node) return;
    std::lock_guard<std::mutex> lock(mSendLock);
    if (recorded) mNodes.PushBack(node);
    else mNodes.Items().push_back(node);
    RebuildNodeView();
}

void DMXController::EraseNode(DmxNodeWrapper* node, bool recorded)
{
    std::lock_guard<std::mutex> lock(mSendLock);
    EraseFromList(mNodes, node, recorded);
    RebuildNodeView();
}

void DMXController::ClearNodes()
{
    std::vector<DmxNodeWrapper*> old;
    {
        std::lock_guard<std::mutex> lock(mSendLock);
        old.swap(mNodes.Items());
        RebuildNodeView();
    }
    // A project reset may have removed them already with the project's other objects.
    for (DmxNodeWrapper* node : old)
        if (node && IsObjectListed(node)) RemoveObject(node);
}

bool DMXController::FollowsPrimary() { return GetClusterLink().IsEnabled() && !IsLocalPrimary(); }

bool DMXController::StartNodeScan()
{
    if (FollowsPrimary())
    {
        LogMessage("DMX", LogLevel_Warning, "%s", kScanOnPrimaryNotice);
        return false;
    }
    return mEngine->StartScan();
}

int DMXController::AddDiscoveredNodes(std::vector<PollReplyNode> found)
{
    // The Primary's scan reaches a follower as the Primary's undo record, with the Primary's ids.
    if (FollowsPrimary()) return 0;
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    int added = 0, nothingToFeed = 0;
    for (const PollReplyNode& reply : MergeNodeReplies(found))
    {
        const auto& nodes = mNodes.Items();
        const bool known = std::any_of(nodes.begin(), nodes.end(),
                                       [&reply](const DmxNodeWrapper* n) { return n && n->Record().ip == reply.ip; });
        if (known) continue;
        // The machines of this cluster answer as the receivers they are, but each takes its
        // show from the Primary: fed DMX of the show's own, a follower's show control would act
        // on the Primary's outgoing levels.
        if (GetClusterLink().IsEnabled() && FindMachineByDataAddress(reply.ip)) continue;
        if (reply.universes.empty())
        {
            ++nothingToFeed;
            continue;
        }
        DmxNodeRecord record;
        record.name = reply.name;
        record.ip = reply.ip;
        record.portUniverses = reply.universes;
        // The node answered this machine's poll, so this machine reaches it; every machine of a
        // cluster feeding it would give it one source per machine, each with that machine's
        // levels. The node's "Run on" can still be widened by hand.
        if (GetClusterLink().IsEnabled())
            if (const MachineEntry* local = GetLocalMachine(); local && !local->DataAddr().empty())
                record.workOn = {local->DataAddr()};
        DmxNodeWrapper* node = CreateDmxNodeWrapperWithNewId(record);
        if (undo && undo->InTransaction()) undo->RecordObjectCreated(*node);
        AppendNode(node, true);
        ++added;
    }
    // Nothing found: no history entry.
    if (opened) undo->EndTransaction(added > 0);
    if (nothingToFeed > 0)
        LogMessage("DMX", LogLevel_Info, "%d Art-Net node%s without DMX output ports left out.", nothingToFeed,
                   nothingToFeed == 1 ? "" : "s");
    return added;
}

void DMXController::Update()
{
    // The ArtTimeCode source's timecode is taken here, on the main thread, once a frame; a
    // source that has gone since (its removal clears it too) sends zeros. The Type tells a
    // receiver the rate the frames count in: the project's timecode rate, which only the main
    // thread reads. The timeline's frames are turned into the Type's, so that every field stays
    // within the Type's range (a 50 or 60 fps timeline counts past 29).
    const double rate = GetProjectTimecodeRate();
    ArtTimeCodeFields fields;
    fields.type = ArtTimeCodeTypeForRate(rate);
    bool has = false;
    if (mTimelineId != 0)
        if (VXObject* object = FindObjectById(mTimelineId); object && object->VXType == VXType_Timeline)
        {
            const timecodeHMSF& tc = static_cast<VXTimeline*>(object)->PlayheadTimecode;
            fields = ArtTimeCodeForTimeline(tc.hours, tc.minutes, tc.seconds, tc.frames, rate);
            has = true;
        }
    mTimecode = uint64_t(has) << 40 | uint64_t(fields.type) << 32 | uint64_t(fields.hours) << 24 |
                uint64_t(fields.minutes) << 16 | uint64_t(fields.seconds) << 8 | uint64_t(fields.frames);
    mEngine->Restart();
    if (mEngine->ScanState() == 0 && mEngine->HasDiscoveredNodes())
    {
        const int n = AddDiscoveredNodes(mEngine->TakeDiscoveredNodes());
        if (n > 0) LogMessage("DMX", LogLevel_Info, "Found %d new DMX nodes.", n);
    }
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
    mTimecodeInputs.PruneRecentSenders(now);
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
    // A scan keeps sending and Art-Net receiving alive by itself: it ends here, so that the
    // Restart below stops every thread before the buffers they write are zeroed or freed.
    mEngine->AbandonScan();
    mEngine->Restart();
    if (keepBuffers)
    {
        std::lock_guard<std::mutex> lock(mSendLock);
        if (!mUniverses.IsAllocated()) mUniverses.Allocate();
        else mUniverses.ZeroAll();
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
    {
        // Writes queued for the project that is going must not reach the next one.
        std::lock_guard<std::mutex> lock(mQueueLock);
        mQueue.clear();
        mQueueIndex.clear();
    }
    mControl = DmxControlChannels{};
    if (mControlProperties) mControlProperties->Pull(mControl);
    mTimecodeInputs.Clear();
    mShowControl.reset();
    {
        std::lock_guard<std::mutex> lock(mSendLock);
        mTimelineId = 0;
    }
    mReadTimelineId = 0;
}

void DMXController::ResolveReadTimeline()
{
    const uint32_t id = std::exchange(mReadTimelineId, 0);
    if (id == 0) return;
    VXObject* object = FindObjectById(id);
    if (!object || object->VXType != VXType_Timeline) return;
    std::lock_guard<std::mutex> lock(mSendLock);
    mTimelineId = id;
}

void DMXController::ReadNodes(const JsonValue& nodes)
{
    for (const JsonValue& json : nodes.GetArray())
        if (DmxNodeWrapper* node = ReadDmxNodeWrapper(json)) AppendNode(node, false);
}

void DMXController::ReadSettings(const JsonValue& dmx)
{
    if (!dmx.IsObject())
    {
        LogMessage("DMX", LogLevel_Warning, "The DMX settings are not an object: they were skipped.");
        return;
    }
    // A whole number; a hand-edited or damaged file must not make the send thread flood the
    // network (or pace nothing): the rate is held to what a lighting network takes, and said once.
    if (const JsonValue* rate = FindJsonMember("Framerate", dmx); rate && (rate->IsInt64() || rate->IsUint64()))
    {
        const double asked = rate->IsInt64() ? double(rate->GetInt64()) : double(rate->GetUint64());
        const int held = ClampDmxFramerate(SaturatingInt32(asked));
        if (asked != double(held))
            LogMessage("DMX", LogLevel_Warning, "DMX Framerate %.0f is outside %d..%d: sending %d times a second.",
                       asked, kDmxFramerateMin, kDmxFramerateMax, held);
        mNetwork.framerate = held;
    }
    std::string ip;
    const bool hasIp = ReadJsonString("ReceiverIp", dmx, ip);
    const auto interfaces = hasIp ? vxplatform::ListNetworkInterfaces() : std::vector<vxplatform::NetworkInterfaceInfo>{};
    int artnetType = mNetwork.artnetConnType;
    ReadJsonInt("ArtnetConnType", dmx, artnetType);
    int sacnType = 1;
    if (ReadJsonInt("SacnConnType", dmx, sacnType) && sacnType != 1)
        LogMessage("sACN", LogLevel_Warning, "Swithcing sACN mode to \"Multicast\"");
    {
        // The send thread reads the interface and the transmission type every pass.
        std::lock_guard<std::mutex> lock(mSendLock);
        if (hasIp)
        {
            if (!interfaces.empty()) mNetwork.receiverIp = interfaces.front().address;
            for (const auto& nic : interfaces)
                if (nic.address == ip) mNetwork.receiverIp = ip;
        }
        mNetwork.artnetConnType = artnetType;
        mNetwork.sacnConnType = 1;
    }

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
            if (const JsonValue* ports = Array("Ports", *artnet))
            {
                std::vector<int32_t> list = ReadUniverseList(*ports, "DMX");
                // The send pass advertises these ports in its poll replies.
                std::lock_guard<std::mutex> lock(mSendLock);
                mEngine->artNetInPorts = std::move(list);
            }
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
                std::lock_guard<std::mutex> lock(mSendLock);
                mEngine->sacnInPorts = std::move(list);
            }
            ReadFlag("ReadSAcn", *sacn, mEngine->ReadSAcn);
        }
    }
    if (const JsonValue* control = Object("Control", dmx))
        if (const JsonValue* channels = Object("Channels", *control))
        {
            ReadJsonInt("Universe", *channels, mControl.universe);
            ReadJsonBool("CMD.Enable", *channels, mControl.cmdEnable);
            ReadControlChannel("CMD", *channels, mControl.cmd);
            ReadJsonBool("Outputfade.Enable", *channels, mControl.outputfadeEnable);
            ReadControlChannel("Outputfade", *channels, mControl.outputfade);
            ReadJsonBool("Globals.Enable", *channels, mControl.globalsEnable);
            ReadControlChannel("Globals", *channels, mControl.globals);
            if (FindJsonMember("Timeline.Enable", *channels))
                LogMessage("DMX", LogLevel_Warning, "Timeline and Cue controls were moved to individual objects.");
            if (mControlProperties) mControlProperties->Pull(mControl);
        }
    // Only a timeline becomes the source. A project's timelines are read after this section,
    // so an id that names nothing yet waits for them (ResolveReadTimeline).
    unsigned timeline = 0;
    if (ReadJsonUint("Timeline", dmx, timeline) && timeline > 0)
    {
        mReadTimelineId = uint32_t(timeline);
        if (FindObjectById(mReadTimelineId)) ResolveReadTimeline();
    }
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
    for (DmxNodeWrapper* node : mNodes.Items())
    {
        if (!node) continue;
        w.StartObject();
        WriteObjectIdentity(*node, w);
        node->WriteJson(w);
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
