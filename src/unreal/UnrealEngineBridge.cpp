#include "unreal/UnrealEngineBridge.h"

#include "assets/AssetFileLocation.h"
#include "cluster/VornetController.h"
#include "cluster/VorsyncController.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/util/AppHooks.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "unreal/LiveLinkPeer.h"
#include "unreal/UnrealBlocks.h"
#include "stage/SceneRoot.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"
#include "timeline/VXTimelineGroup.h"

#include <algorithm>
#include <iterator>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
UnrealEngineBridge* gBridge = nullptr;
UnrealProcessLinks gProcessLinks;
}  // namespace

UnrealProcessLinks& GetUnrealProcessLinks() { return gProcessLinks; }
UnrealEngineBridge* GetUnrealEngineBridge() { return gBridge; }
void SetUnrealEngineBridge(UnrealEngineBridge* bridge) { gBridge = bridge; }

std::string UnrealLaunchSettings::ConfigPath() const
{
    return std::string(configPath.data(), strnlen(configPath.data(), configPath.size()));
}

bool UnrealLaunchSettings::SetConfigPath(const std::string& path)
{
    // A path cut to fit would name another file, which the launch would hand the engine: one
    // too long for the buffer is refused and the path held before stays.
    if (path.size() >= configPath.size())
    {
        LogMessage("nDisplay", LogLevel_Error, "nDisplay config path of %zu bytes not taken (at most %zu): %.64s...",
                   path.size(), configPath.size() - 1, path.c_str());
        return false;
    }
    configPath.fill(0);
    std::memcpy(configPath.data(), path.data(), path.size());
    configPathHasBlank = ConfigPath().find(' ') != std::string::npos;
    return true;
}

UnrealEngineBridge::UnrealEngineBridge()
    : renderSyncPolicy(GlobalObject(), Prop_RenderSyncPolicy, kDefaultRenderSyncPolicy, RecordPropertyChange),
      parentTimeline(GlobalObject(), Prop_ParentTimeline, nullptr, RecordPropertyChange),
      genlockUnreal(GlobalObject(), Prop_GenlockUnreal, false, RecordPropertyChange),
      sendTimecode(GlobalObject(), Prop_SendTimecode, false, RecordPropertyChange),
      waitForTexture(GlobalObject(), Prop_WaitForTexture, false, RecordPropertyChange),
      waitTimeMs(GlobalObject(), Prop_WaitTimeMs, kDefaultWaitTimeMs, RecordPropertyChange),
      projectAsset(GlobalObject(), Prop_ProjectAsset, nullptr, RecordPropertyChange),
      liveLinkEnabled(GlobalObject(), Prop_LiveLinkEnabled, false, RecordPropertyChange),
      liveLinkAddress(GlobalObject(), Prop_LiveLinkAddress, kDefaultLiveLinkAddress, RecordPropertyChange),
      liveLinkUdpPort(GlobalObject(), Prop_LiveLinkUdpPort, kDefaultLiveLinkUdpPort, RecordPropertyChange),
      liveLinkTcpPort(GlobalObject(), Prop_LiveLinkTcpPort, kDefaultLiveLinkTcpPort, RecordPropertyChange),
      liveLinkOrigin(GlobalObject(), Prop_LiveLinkOrigin, glm::vec3(0.0f), RecordPropertyChange)
{
    if (VXDummyObject* global = GlobalObject())
    {
        for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
                 &renderSyncPolicy, &parentTimeline, &genlockUnreal, &sendTimecode, &waitForTexture, &waitTimeMs,
                 &projectAsset, &liveLinkEnabled, &liveLinkAddress, &liveLinkUdpPort, &liveLinkTcpPort,
                 &liveLinkOrigin})
            global->AddProperty(p);
        mOnGlobalObject = true;
    }
    // The log's limit counts characters: it holds 1,024 of the bridge's lines at their longest,
    // where 1,024 characters held four, and the lines of one nDisplay file went before it ended.
    log.Limit = kLogLineLimit * kLogLineBytes;
    if (gProcessLinks.killLeftoverInstance) gProcessLinks.killLeftoverInstance(*this);
}

UnrealEngineBridge::~UnrealEngineBridge()
{
    liveLink.reset();
    if (mOnGlobalObject)
        if (VXDummyObject* global = GlobalObject())
        {
            auto& list = global->Properties;
            for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
                     &renderSyncPolicy, &parentTimeline, &genlockUnreal, &sendTimecode, &waitForTexture,
                     &waitTimeMs, &projectAsset, &liveLinkEnabled, &liveLinkAddress, &liveLinkUdpPort,
                     &liveLinkTcpPort, &liveLinkOrigin})
                list.erase(std::remove(list.begin(), list.end(), p), list.end());
        }
    if (gBridge == this) gBridge = nullptr;
}

void UnrealEngineBridge::ResetLaunchSettings() { launchSettings = UnrealLaunchSettings{}; }

void UnrealEngineBridge::Log(int level, const char* format, ...)
{
    char text[260];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (IsRemoteSupportMode()) LogMessage("nDisplay", level, "%s", text);
    log.AppendLine("%s\n", text);
}

// ---- actions -----------------------------------------------------------------------------------

bool UnrealEngineBridge::GenerateConfigFile()
{
    if (!gProcessLinks.generateConfigFile)
    {
        Log(2, "nDisplay configuration files are not available in this build");
        return false;
    }
    return gProcessLinks.generateConfigFile(*this);
}

bool UnrealEngineBridge::GenerateCommand()
{
    if (!gProcessLinks.generateCommand)
    {
        Log(2, "The Unreal Engine command line is not available in this build");
        return false;
    }
    return gProcessLinks.generateCommand(*this);
}

bool UnrealEngineBridge::Launch()
{
    // The window's launch runs the command as it stands (it may be edited by hand).
    if (gProcessLinks.launch) return gProcessLinks.launch(*this);
    return LaunchWithArguments(launchSettings.commandLineArguments, launchSettings.consoleCommands);
}

bool UnrealEngineBridge::LaunchWithArguments(const std::string& lineArgs, const std::string& consoleCommands)
{
    if (!gProcessLinks.launchWithArguments)
    {
        Log(2, "Starting Unreal Engine is not available in this build");
        return false;
    }
    return gProcessLinks.launchWithArguments(*this, lineArgs, consoleCommands);
}

void UnrealEngineBridge::RequestKill() { killRequested = true; }

void UnrealEngineBridge::KillProcess()
{
    if (gProcessLinks.killProcess) gProcessLinks.killProcess(*this);
    else process.reset();
}

void UnrealEngineBridge::UpdateStopRequest()
{
    if (!killRequested) return;
    KillProcess();
    killRequested = false;
}

// ---- project -----------------------------------------------------------------------------------

void UnrealEngineBridge::Reset()
{
    ResetLaunchSettings();
    sendTimecode.SetSilently(false);
    timecodeProvider.reset();
    renderSyncPolicy.SetSilently(kDefaultRenderSyncPolicy);
    parentTimeline.SetSilently(nullptr);
    projectAsset.SetSilently(nullptr);
    genlockUnreal.SetSilently(false);
    waitForTexture.SetSilently(false);
    liveLinkEnabled.SetSilently(false);
    waitTimeMs.SetSilently(kDefaultWaitTimeMs);
    liveLinkAddress.SetText(kDefaultLiveLinkAddress);
    liveLinkUdpPort.SetSilently(kDefaultLiveLinkUdpPort);
    liveLinkTcpPort.SetSilently(kDefaultLiveLinkTcpPort);
    liveLinkOrigin.SetSilently(glm::vec3(0.0f));
    pendingTimeline = PendingTimeline{};
    liveLinkSubjects.clear();
    // The cleared project's peer goes with it: the next project's LiveLink opens on its own
    // address and ports.
    liveLink.reset();
    mLiveLinkOpenFailed = false;
    ResetLaunchSettings();
    if (log.Running.load()) log.Clear();
}

// ---- shared memory -----------------------------------------------------------------------------

namespace
{
int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The project rate, 0/1 when the settings hold none.
void ProjectRate(int32_t& numerator, int32_t& denominator)
{
    if (!ProjectFrameRateFraction(numerator, denominator))
    {
        numerator = 0;
        denominator = 1;
    }
}

// Not the Primary of an enabled cluster while a Vorsync session runs.
bool FollowsSyncSession()
{
    const VornetController* cluster = GetVornetController();
    const VorsyncController* sync = GetVorsyncController();
    return cluster && cluster->enabled && !VornetController::LocalIsPrimary() && sync && sync->InSession();
}

// The timeline whose timecode LiveLink carries: the parent timeline, else the first timeline of
// the first group that has any.
VXTimeline* FirstTimeline()
{
    const auto& groups = GetTimelineGroupHooks().allGroups;
    if (!groups) return nullptr;
    for (VXTimelineGroup* group : groups())
        if (group && !group->Timelines.items.empty()) return group->Timelines.items.front();
    return nullptr;
}
}  // namespace

void UnrealEngineBridge::UpdateTimecode()
{
    if (sendTimecode.Value())
    {
        if (!timecodeProvider)
        {
            timecodeProvider = std::make_shared<UnrealEngineTimecodeProvider>();
            timecodeProvider->timecode = vxplatform::SharedMemory::OpenOrCreate(blockNames.timecode, kTimecodeBlockSize);
            timecodeProvider->timeline = parentTimeline.Value();
            if (!timecodeProvider->timecode) Log(2, "Could not open the shared timecode block");
            return;
        }
        if (!timecodeProvider->timecode) return;
        // The source is whatever the parent timeline is now: an undo, a redo or a peer's edit
        // changes it without going through the window.
        timecodeProvider->timeline = parentTimeline.Value();
        const timecodeHMSF tc = CurrentTimecode();
        int32_t num = 0, den = 1;
        ProjectRate(num, den);
        const auto record = BuildTimecodeRecord(tc.hours, tc.minutes, tc.seconds, tc.frames, num, den);
        if (!timecodeProvider->timecode->WriteBytes(0, record.data(), record.size())) timecodeProvider->timecode.reset();
    }
    else if (timecodeProvider)
    {
        timecodeProvider.reset();
    }
}

timecodeHMSF UnrealEngineBridge::CurrentTimecode() const
{
    timecodeHMSF tc{};
    if (timecodeProvider && timecodeProvider->timeline) tc = timecodeProvider->timeline->PlayheadTimecode;
    return tc;
}

void UnrealEngineBridge::UpdateGenlock()
{
    if (genlockUnreal.Value())
    {
        if (!genlockProvider)
        {
            genlockProvider = std::make_shared<UnrealEngineGenlockProvider>();
            genlockProvider->timestep = vxplatform::SharedMemory::OpenOrCreate(blockNames.timestep, kTimestepBlockSize);
            if (!runtimeBlock) runtimeBlock = vxplatform::SharedMemory::OpenOrCreate(blockNames.runtime, kRuntimeBlockSize);
            if (!ueRealtimeBlock && !vxRealtimeBlock)
            {
                ueRealtimeBlock = vxplatform::SharedMemory::OpenOrCreate(blockNames.ueRealtime, kUeRealtimeBlockSize);
                vxRealtimeBlock = vxplatform::SharedMemory::OpenOrCreate(blockNames.vxRealtime, kVxRealtimeBlockSize);
            }
            if (!genlockProvider->timestep) Log(2, "Could not open the shared timestep block");
        }
        else
        {
            const auto now = std::chrono::system_clock::now();
            const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
            std::tm utc{};
            gmtime_r(&seconds, &utc);
            const int ms = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
            microsecondsInHour = MicrosecondsInHour(utc.tm_min, utc.tm_sec, ms);
            const uint32_t frame = static_cast<uint32_t>(ApplicationFrameNumber());
            if (vxRealtimeBlock)
            {
                const auto record = BuildRealtimeRecord(frame, microsecondsInHour);
                if (!vxRealtimeBlock->WriteBytes(0, record.data(), record.size())) vxRealtimeBlock.reset();
            }
            if (genlockProvider->timestep)
            {
                const auto record = BuildTimestepRecord(frame);
                if (!genlockProvider->timestep->WriteBytes(0, record.data(), record.size()))
                    genlockProvider->timestep.reset();
            }
        }
    }
    else if (genlockProvider)
    {
        genlockProvider.reset();
        runtimeBlock.reset();
        ueRealtimeBlock.reset();
        vxRealtimeBlock.reset();
        realtimeMapped = false;
    }
    // A machine that follows another's Vorsync session takes its pace from there.
    if (waitForTexture.Value() && !FollowsSyncSession()) lastTimestepWriteNs = SteadyNowNs();
}

void UnrealEngineBridge::MapRealtimeView()
{
    // A copy of the record each frame: nothing stays mapped beyond the block itself. A block
    // made here holds zeros until a plugin writes its record (a plugin always writes its frame
    // rate), so a record of zeros is nobody's and the status shows no engine figures for it.
    uint8_t bytes[kUeRealtimeRecordSize];
    realtimeMapped = ueRealtimeBlock && ueRealtimeBlock->ReadBytes(0, bytes, sizeof bytes) &&
                     std::any_of(std::begin(bytes), std::end(bytes), [](uint8_t b) { return b != 0; }) &&
                     ParseRealtimeRecord(bytes, sizeof bytes, realtimeView);
}

void UnrealEngineBridge::ReadRuntimeInfo()
{
    if (!runtimeBlock) return;
    std::array<uint8_t, kRuntimeBlockSize> bytes{};
    if (!runtimeBlock->ReadBytes(0, bytes.data(), bytes.size()))
    {
        runtimeInfo.valid = false;
        return;
    }
    if (ParseRuntimeInfo(bytes.data(), bytes.size(), publishedPluginVersion, runtimeInfo) == RuntimeParse::Invalid)
        Log(2, "The plugin reported a version that is no dotted number: \"%s\"", runtimeInfo.pluginVersion.c_str());
}

// ---- the link step -----------------------------------------------------------------------------

void UnrealEngineBridge::ResolvePendingTimeline(bool endOfLoad)
{
    if (!pendingTimeline.pending) return;
    VXObject* found = pendingTimeline.id != 0 ? FindObjectById(pendingTimeline.id)
                                              : FindObjectByKey(pendingTimeline.key.c_str());
    if (VXTimeline* timeline = dynamic_cast<VXTimeline*>(found))
    {
        parentTimeline.SetSilently(timeline);
        if (timecodeProvider) timecodeProvider->timeline = timeline;
        pendingTimeline.pending = false;
        return;
    }
    if (!endOfLoad) return;
    pendingTimeline.pending = false;
    Log(1, "The timecode source the project names (%s) is no timeline of the project",
        pendingTimeline.id != 0 ? std::to_string(pendingTimeline.id).c_str() : pendingTimeline.key.c_str());
}

void UnrealEngineBridge::UpdateLink()
{
    ResolvePendingTimeline(false);
    if (genlockProvider)
    {
        MapRealtimeView();
        const int64_t now = SteadyNowNs();
        if (now - lastRuntimeReadNs > 5'999'999'999LL)
        {
            ReadRuntimeInfo();
            lastRuntimeReadNs = now;
        }
    }
    UpdateLiveLink();
}

void UnrealEngineBridge::SetParentTimeline(VXTimeline* timeline, bool recorded)
{
    if (recorded) parentTimeline.Set(timeline);
    else parentTimeline.SetSilently(timeline);
    if (timecodeProvider) timecodeProvider->timeline = timeline;
}

// ---- LiveLink ----------------------------------------------------------------------------------

bool UnrealEngineBridge::OpenLiveLink()
{
    // The settled text: the field's buffer holds what is being typed until the edit ends.
    const std::string address(liveLinkAddress.committed.data(),
                              strnlen(liveLinkAddress.committed.data(), liveLinkAddress.committed.size()));
    mLiveLinkAddressOpened = address;
    mLiveLinkUdpPortOpened = liveLinkUdpPort.Value();
    mLiveLinkTcpPortOpened = liveLinkTcpPort.Value();
    if (!IsIpv4Address(address))
    {
        Log(2, "LiveLink address \"%s\" is no IPv4 address", address.c_str());
        return false;
    }
    // The ports arrive from the window, a project, an undo record or a cluster peer's live edit:
    // one outside 1..65535, cut to 16 bits, would open another port (70000 is 4464) and send
    // there or listen there. It is refused; the peer in place, if any, stays.
    for (const auto& [kind, port] : {std::pair<const char*, int32_t>{"UDP", liveLinkUdpPort.Value()},
                                     std::pair<const char*, int32_t>{"TCP", liveLinkTcpPort.Value()}})
        if (port < 1 || port > 65535)
        {
            Log(2, "LiveLink %s port %d is no port (1 to 65535); LiveLink is not opened", kind, port);
            return false;
        }
    liveLink.reset();
    try
    {
        liveLink = std::make_unique<LiveLinkPeer>(address, static_cast<uint16_t>(liveLinkUdpPort.Value()),
                                                  static_cast<uint16_t>(liveLinkTcpPort.Value()));
    }
    catch (const std::exception& e)
    {
        Log(2, "LiveLink could not open %s (UDP %d, TCP %d): %s", address.c_str(), liveLinkUdpPort.Value(),
            liveLinkTcpPort.Value(), e.what());
        liveLink.reset();
        return false;
    }
    Log(0, "LiveLink sends to %s:%d, listens on TCP %d", address.c_str(), liveLinkUdpPort.Value(),
        liveLinkTcpPort.Value());
    return true;
}

void UnrealEngineBridge::CollectLiveLinkSubjects()
{
    liveLinkSubjects.clear();
    SceneRoot* root = GetSceneRoot();
    if (!root) return;
    for (ViewportActor* actor : root->ActorCollection.items)
    {
        if (auto* projector = dynamic_cast<VProjector*>(actor))
        {
            if (projector->NDisplayEnabled.Value()) liveLinkSubjects.push_back(actor);
        }
        else if (auto* thrower = dynamic_cast<VThrower*>(actor))
        {
            if (thrower->NDisplayEnabled.Value()) liveLinkSubjects.push_back(actor);
        }
    }
}

void UnrealEngineBridge::UpdateLiveLink()
{
    liveLinkSubjects.clear();
    if (!liveLinkEnabled.Value())
    {
        // Switched off, LiveLink holds no socket: its TCP port, open to the network for an engine
        // on another machine, would go on taking connections the operator turned off. Switched
        // on again, it opens afresh (a failed open is tried once more).
        liveLink.reset();
        mLiveLinkOpenFailed = false;
        return;
    }
    // A peer that could not be opened is tried again only when the address or a port changed
    // since (a taken port is put right in the window), not at every frame.
    if (!liveLink && (!mLiveLinkOpenFailed || liveLinkUdpPort.Value() != mLiveLinkUdpPortOpened ||
                      liveLinkTcpPort.Value() != mLiveLinkTcpPortOpened))
        mLiveLinkOpenFailed = !OpenLiveLink();
    // An address settled since the peer was opened (an undo or redo of the field's edit, a
    // cluster peer's live edit) moves it, as the window's own edit does; text that is no IPv4
    // address leaves the peer where it is.
    else if (const std::string settled(liveLinkAddress.committed.data(),
                                       strnlen(liveLinkAddress.committed.data(), liveLinkAddress.committed.size()));
             settled != mLiveLinkAddressOpened && IsIpv4Address(settled))
        mLiveLinkOpenFailed = !OpenLiveLink();
    CollectLiveLinkSubjects();
    if (!liveLink) return;

    LiveLinkSubjectData base;
    VXTimeline* source = parentTimeline.Value() ? parentTimeline.Value() : FirstTimeline();
    if (source)
    {
        base.hours = source->PlayheadTimecode.hours;
        base.minutes = source->PlayheadTimecode.minutes;
        base.seconds = source->PlayheadTimecode.seconds;
        base.frames = source->PlayheadTimecode.frames;
    }
    ProjectRate(base.rateNumerator, base.rateDenominator);
    for (ViewportActor* actor : liveLinkSubjects)
    {
        auto* device = static_cast<VpCaptureDevice*>(actor);
        LiveLinkSubjectData s = base;
        s.subjectId = ObjectCaster<ViewportActor>::ToObject(actor)->VXId();
        // The turn in the world, as the position is: inside a group the object's own rotation
        // is only its turn within the group, and Unreal's camera would face elsewhere than the
        // one the nDisplay file gave it.
        const glm::quat worldTurn = glm::quat_cast(glm::mat3(actor->WorldMatrix));
        s.transform = LiveLinkTransform(actor->GetWorldPosition() + liveLinkOrigin.Value(), worldTurn);
        const glm::ivec2 resolution = device->GetResolution();
        s.width = resolution.x;
        s.height = resolution.y;
        s.hfovDegrees = device->HFov.Value();
        s.hShiftPercent = device->HShift.Value();
        s.vShiftPercent = device->VShift.Value();
        const auto packet = BuildLiveLinkPacket(s);
        liveLink->SendDatagram(packet.data(), packet.size());
        for (const std::string& gone : liveLink->PruneClosed())
            std::printf("[TCP] Peer %s connection was forcibly closed by remote host\n", gone.c_str());
    }
}

void UnrealEngineBridge::CommitLiveLinkAddress()
{
    liveLinkAddress.Commit();
    // While LiveLink is off the address only waits: the link step that finds it on opens there.
    if (!liveLinkEnabled.Value() || !IsIpv4Address(liveLinkAddress.Text())) return;
    mLiveLinkOpenFailed = !OpenLiveLink();
}

// ---- removal -----------------------------------------------------------------------------------

void UnrealEngineBridge::OnObjectRemoved(VXObject* removed)
{
    if (!removed) return;
    if (auto* timeline = dynamic_cast<VXTimeline*>(removed))
    {
        if (timeline != parentTimeline.Value()) return;
        VXTimeline* next = nullptr;
        if (const auto& groups = GetTimelineGroupHooks().allGroups)
            for (VXTimelineGroup* group : groups())
                for (VXTimeline* t : group->Timelines.items)
                    if (t != timeline)
                    {
                        next = t;
                        break;
                    }
        SetParentTimeline(next, false);
        return;
    }
    if (auto* asset = dynamic_cast<VUEAsset*>(removed))
    {
        if (asset == projectAsset.Value()) projectAsset.SetSilently(nullptr);
        return;
    }
    liveLinkSubjects.erase(std::remove_if(liveLinkSubjects.begin(), liveLinkSubjects.end(),
                                          [removed](ViewportActor* a) {
                                              return ObjectCaster<ViewportActor>::ToObject(a) == removed;
                                          }),
                           liveLinkSubjects.end());
}

// ---- project file ------------------------------------------------------------------------------

namespace
{
// The project's engine choice (project setting 220 on the global object).
VXProperty<int32_t>* EngineChoice()
{
    VXDummyObject* global = GlobalObject();
    return global ? dynamic_cast<VXProperty<int32_t>*>(global->FindProperty(220)) : nullptr;
}

bool IsTrue(const JsonValue& object, const char* key)
{
    const JsonValue* v = FindJsonMember(key, object);
    return v && v->IsBool() && v->GetBool();
}

void ReadBool(const JsonValue& object, const char* key, bool& into)
{
    if (FindJsonMember(key, object)) into = IsTrue(object, key);
}

bool ReadInt(const JsonValue& object, const char* key, int32_t& into)
{
    const JsonValue* v = FindJsonMember(key, object);
    if (!v || !v->IsInt()) return false;
    into = v->GetInt();
    return true;
}
}  // namespace

void UnrealEngineBridge::WriteJson(JsonWriter& w) const
{
    const UnrealLaunchSettings& l = launchSettings;
    w.StartObject();
    w.Key("Engine");
    const VXProperty<int32_t>* engine = EngineChoice();
    const char* engineName = engine ? UnrealEngineVersionName(engine->Value()) : nullptr;
    w.String(engineName ? engineName : "");
    w.Key("UpdateEnabled");
    w.Bool(l.updateEnabled);
    w.Key("UpdateXYZ");
    w.Bool(l.updateXYZ);
    w.Key("UpdatePYR");
    w.Bool(l.updatePYR);
    w.Key("UpdateSize");
    w.Bool(l.updateSize);
    w.Key("Advanced");
    w.StartArray();
    w.Bool(l.outputLogs);
    w.Bool(l.enableMultiGpu);
    w.Int(l.renderApi);
    w.Int(l.communicationType);
    w.String(l.udpMessagingAddress);
    w.Int(l.udpMessagingPort);
    w.EndArray();
    w.Key("Cores");
    w.Bool(l.useAllCores);
    w.Key("Offscreen");
    w.Bool(l.renderOffscreen);
    w.Key("TextureStreaming");
    w.Bool(l.noTextureStreaming);
    w.Key("LaunchCmd");
    w.String(l.generatedCommand);
    w.Key("Commands");
    w.String(l.commandLineArguments);
    w.Key("ExeCommands");
    w.String(l.consoleCommands);
    const std::string cfg = l.ConfigPath();
    std::error_code ec;
    if (!cfg.empty() && std::filesystem::exists(cfg, ec))
    {
        w.Key("CFG");
        w.String(cfg);
    }
    if (const VUEAsset* asset = projectAsset.Value())
    {
        w.Key("Selected");
        w.Uint(asset->VXId());
    }
    w.Key("SendGenlock");
    w.Bool(genlockUnreal.Value());
    w.Key("SendTimecode");
    w.Bool(sendTimecode.Value());
    w.Key("WaitUE");
    w.Bool(waitForTexture.Value());
    w.Key("WaitUEDelay");
    w.Int(WaitTimeMs());
    w.Key("RenderSyncPolicy");
    const int policy = renderSyncPolicy.Value();
    w.String(policy >= 0 && policy < 3 ? kRenderSyncPolicyNames[policy] : kRenderSyncPolicyNames[2]);
    if (const VXTimeline* timeline = parentTimeline.Value())
    {
        w.Key("Timeline");
        w.Uint(timeline->VXId());
    }
    w.Key("LiveLink");
    w.StartObject();
    w.Key("Enabled");
    w.Bool(liveLinkEnabled.Value());
    w.Key("Address");
    w.String(liveLinkAddress.Text());
    w.Key("UDPport");
    w.Int(liveLinkUdpPort.Value());
    w.Key("TCPport");
    w.Int(liveLinkTcpPort.Value());
    w.Key("Origin");
    w.StartArray();
    const glm::vec3 origin = liveLinkOrigin.Value();
    w.Float(origin.x);
    w.Float(origin.y);
    w.Float(origin.z);
    w.EndArray();
    w.EndObject();
    w.EndObject();
}

void UnrealEngineBridge::ReadJson(const JsonValue& s)
{
    if (!s.IsObject()) return;
    UnrealLaunchSettings& l = launchSettings;
    std::string text;
    if (ReadJsonString("Engine", s, text))
        if (VXProperty<int32_t>* engine = EngineChoice())
            for (int i = 0; i < UnrealEngineVersionCount; ++i)
                if (const char* name = UnrealEngineVersionName(i); name && text == name) engine->SetSilently(i);
    ReadBool(s, "UpdateEnabled", l.updateEnabled);
    ReadBool(s, "UpdateXYZ", l.updateXYZ);
    ReadBool(s, "UpdatePYR", l.updatePYR);
    ReadBool(s, "UpdateSize", l.updateSize);
    ReadBool(s, "Cores", l.useAllCores);
    ReadBool(s, "Offscreen", l.renderOffscreen);
    ReadBool(s, "TextureStreaming", l.noTextureStreaming);
    // Only the elements present, each of its own type; the rest keep their values.
    if (const JsonValue* a = FindJsonMember("Advanced", s); a && a->IsArray())
    {
        const rapidjson::SizeType n = a->Size();
        if (n > 0) l.outputLogs = (*a)[0].IsBool() && (*a)[0].GetBool();
        if (n > 1 && (*a)[1].IsBool()) l.enableMultiGpu = (*a)[1].GetBool();
        if (n > 2 && (*a)[2].IsInt()) l.renderApi = (*a)[2].GetInt();
        if (n > 3 && (*a)[3].IsInt()) l.communicationType = (*a)[3].GetInt();
        if (n > 4 && (*a)[4].IsString()) l.udpMessagingAddress = (*a)[4].GetString();
        if (n > 5 && (*a)[5].IsInt()) l.udpMessagingPort = (*a)[5].GetInt();
    }
    ReadJsonString("LaunchCmd", s, l.generatedCommand);
    ReadJsonString("Commands", s, l.commandLineArguments);
    ReadJsonString("ExeCommands", s, l.consoleCommands);
    if (ReadJsonString("CFG", s, text))
    {
        // A project moved to another folder or machine finds its config file among the
        // project's Unreal files; not found there, the stored path stays.
        std::filesystem::path path(text);
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) LocateProjectFile("_UE", path);
        // Refused as too long, the path of a project read before must not stay in its place.
        if (!l.SetConfigPath(path.string())) l.SetConfigPath(std::string());
    }
    if (const JsonValue* sel = FindJsonMember("Selected", s))
    {
        VXObject* o = nullptr;
        if (sel->IsUint()) o = FindObjectById(sel->GetUint());
        else if (sel->IsString() && sel->GetStringLength() == kObjectKeyLength) o = FindObjectByKey(sel->GetString());
        projectAsset.SetSilently(dynamic_cast<VUEAsset*>(o));
    }
    ReadBool(s, "SendGenlock", *genlockUnreal.ValuePtr());
    genlockUnreal.Accept();
    ReadBool(s, "SendTimecode", *sendTimecode.ValuePtr());
    sendTimecode.Accept();
    ReadBool(s, "WaitUE", *waitForTexture.ValuePtr());
    waitForTexture.Accept();
    int32_t value = 0;
    if (ReadInt(s, "WaitUEDelay", value)) waitTimeMs.SetSilently(std::clamp(value, 0, kMaxWaitTimeMs));
    if (ReadJsonString("RenderSyncPolicy", s, text))
        for (int i = 0; i < 3; ++i)
            if (text == kRenderSyncPolicyNames[i]) renderSyncPolicy.SetSilently(i);
    if (const JsonValue* t = FindJsonMember("Timeline", s))
    {
        if (t->IsUint())
        {
            pendingTimeline = PendingTimeline{t->GetUint(), {}, true};
        }
        else if (t->IsString() && t->GetStringLength() == kObjectKeyLength)
        {
            pendingTimeline = PendingTimeline{0, t->GetString(), true};
        }
    }
    if (const JsonValue* link = FindJsonMember("LiveLink", s); link && link->IsObject())
    {
        ReadBool(*link, "Enabled", *liveLinkEnabled.ValuePtr());
        liveLinkEnabled.Accept();
        if (ReadJsonString("Address", *link, text))
        {
            // At most 16 characters, and only an IPv4 address: anything else keeps the default,
            // so that the peer is never opened on a name or a malformed text.
            text = text.substr(0, 16);
            if (IsIpv4Address(text)) liveLinkAddress.SetText(text);
            else Log(2, "LiveLink \"Address\" \"%s\" is no IPv4 address; %s kept", text.c_str(), liveLinkAddress.Text());
        }
        auto port = [this](const JsonValue& o, const char* key, VXProperty<int32_t>& into) {
            int32_t p = 0;
            if (!ReadInt(o, key, p)) return;
            if (p < 0 || p > 65535)
            {
                Log(2, "LiveLink \"%s\" %d is no port; %d kept", key, p, into.Value());
                return;
            }
            into.SetSilently(p);
        };
        port(*link, "UDPport", liveLinkUdpPort);
        port(*link, "TCPport", liveLinkTcpPort);
        if (const JsonValue* o = FindJsonMember("Origin", *link); o && o->IsArray() && o->Size() >= 3)
        {
            glm::vec3 origin = liveLinkOrigin.Value();
            // Element by element; one that is no number, or none a float holds, keeps its value.
            for (rapidjson::SizeType i = 0; i < 3; ++i)
            {
                float v = 0.0f;
                if (JsonNumberAsFloat((*o)[i], v)) origin[static_cast<int>(i)] = v;
            }
            liveLinkOrigin.SetSilently(origin);
        }
    }
    // A peer opened before this read sends to what was there before: the next link step opens
    // one on what was read.
    liveLink.reset();
    mLiveLinkOpenFailed = false;
}
