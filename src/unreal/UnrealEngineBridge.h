// The one process-wide controller of the Unreal Engine link: the link's settings (undoable
// properties on the global object and a plain launch-settings record), the timecode and genlock
// exchange with the plugin through named shared memory, the LiveLink pose stream, the engine
// process (started and stopped through UnrealProcessLinks) and the bridge's own log.
// Made last among the controllers at start-up; everything runs on the main thread.
#pragma once

#include "core/util/Timecode.h"

#include "assets/PresenceAssets.h"
#include "core/object/VXProperty.h"
#include "devices/ScrollingLog.h"
#include "logicdata/NDisplayBridge.h"
#include "platform/SharedMemory.h"
#include "timeline/VXTimeline.h"

#include <glm/vec3.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class JsonWriter;
class LiveLinkPeer;
class ViewportActor;
class UnrealEngineBridge;
// The running engine process and what it takes to stop it; defined by the process control.
struct UnrealProcessState;

// The names of the nDisplay render sync policies, indexed by property 192.
inline constexpr const char* kRenderSyncPolicyNames[] = {"Ethernet", "NVIDIA", "None"};

// Plain launch values saved with the project; edits are not undoable.
struct UnrealLaunchSettings
{
    // Stored and restored only.
    bool updateEnabled = false;
    bool updateXYZ = true;
    bool updatePYR = true;
    bool updateSize = true;

    bool useAllCores = false;
    bool noTextureStreaming = false;
    bool renderOffscreen = true;

    std::string commandLineArguments;
    std::string consoleCommands;  // "ExecCmds"
    std::string generatedCommand;

    // UTF-8, at most 519 bytes and a terminator.
    std::array<char, 520> configPath{};
    // Set while the path holds a blank (the command line then needs quotes).
    bool configPathHasBlank = false;

    bool showAdvanced = false;
    bool outputLogs = true;
    bool enableMultiGpu = false;

    int32_t renderApi = 0;          // 0 dx12, 1 dx11
    int32_t communicationType = 0;  // 0 multicast, 1 unicast, 2 static
    std::string udpMessagingAddress = "230.0.0.1";
    int32_t udpMessagingPort = 6666;

    std::string ConfigPath() const;
    // False, logged, with the path held before kept, for a path that does not fit.
    bool SetConfigPath(const std::string& path);
};

// What the plugin reports of itself in its run-time block.
struct UnrealRuntimeInfo
{
    bool timecodeProviderReported = false;
    bool timestepProviderReported = false;
    bool valid = false;
    bool updateAvailable = false;
    std::string pluginVersion;
    std::string project;
    std::string level;
    std::string timecodeProvider;
    std::string timestepProvider;
    std::string processId = "-1";
};

// The first 16 bytes of the plugin's realtime block.
struct UnrealRealtimeRecord
{
    uint32_t tick = 0;
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    int32_t rateNumerator = 0;
    int32_t rateDenominator = 0;
};

// Present exactly while "Genlock Unreal Engine" is on: owns the timestep block.
struct UnrealEngineGenlockProvider
{
    std::unique_ptr<vxplatform::SharedMemory> timestep;
};

// Present exactly while "Send timecode to UE" is on: owns the timecode block and follows the
// parent timeline.
struct UnrealEngineTimecodeProvider
{
    std::unique_ptr<vxplatform::SharedMemory> timecode;
    VXTimeline* timeline = nullptr;
};

// The engine's configuration files, command line and process, supplied by the process control
// (each action reports through the bridge's log and returns false on failure). An empty entry
// says in the log that the action is not available.
struct UnrealProcessLinks
{
    std::function<bool(UnrealEngineBridge&)> generateConfigFile;
    std::function<bool(UnrealEngineBridge&)> generateCommand;
    // The launch command as it stands, without generating it again.
    std::function<bool(UnrealEngineBridge&)> launch;
    // (command-line arguments, console commands)
    std::function<bool(UnrealEngineBridge&, const std::string&, const std::string&)> launchWithArguments;
    std::function<void(UnrealEngineBridge&)> killProcess;
    // An engine left running by an earlier run of this program is stopped at start-up.
    std::function<void(UnrealEngineBridge&)> killLeftoverInstance;
};
UnrealProcessLinks& GetUnrealProcessLinks();

class UnrealEngineBridge : public NDisplayBridge
{
public:
    // Property ids on the global object.
    enum : uint32_t
    {
        Prop_RenderSyncPolicy = 192,
        Prop_ParentTimeline = 193,
        Prop_GenlockUnreal = 194,
        Prop_SendTimecode = 195,
        Prop_WaitForTexture = 196,
        Prop_WaitTimeMs = 197,
        Prop_ProjectAsset = 198,
        Prop_LiveLinkEnabled = 202,
        Prop_LiveLinkAddress = 203,
        Prop_LiveLinkUdpPort = 204,
        Prop_LiveLinkTcpPort = 205,
        Prop_LiveLinkOrigin = 206,
    };
    static constexpr int kDefaultRenderSyncPolicy = 2;
    static constexpr int kDefaultWaitTimeMs = 5;
    static constexpr int kMaxWaitTimeMs = 32767;
    static constexpr const char* kDefaultLiveLinkAddress = "127.0.0.1";
    static constexpr int kDefaultLiveLinkUdpPort = 20000;
    static constexpr int kDefaultLiveLinkTcpPort = 20001;
    static constexpr int kLogLineLimit = 1024;
    // The most a line of the log takes: 259 characters of its 260-byte text and the line break.
    static constexpr int kLogLineBytes = 260;

    // Registers the properties on the global object (when there is one).
    UnrealEngineBridge();
    ~UnrealEngineBridge() override;
    UnrealEngineBridge(const UnrealEngineBridge&) = delete;
    UnrealEngineBridge& operator=(const UnrealEngineBridge&) = delete;

    // ---- frame ----
    // Right after the timelines: the timecode block, then the genlock blocks.
    void UpdateTimecode();
    // The timecode the bridge hands Unreal: the parent timeline's playhead (zero without one).
    timecodeHMSF CurrentTimecode() const;
    void UpdateGenlock();
    // Later in the frame: pending parent timeline, realtime view and run-time read, LiveLink.
    void UpdateLink();
    // Takes the parent timeline a project named once it is there. The link's section is read
    // several load stages before the timelines, so a reference that names nothing yet stays
    // pending; at the end of the load (`endOfLoad`) one that still names no timeline is let go.
    void ResolvePendingTimeline(bool endOfLoad);
    // Late in the frame: a requested kill is carried out.
    void UpdateStopRequest();

    // ---- project ----
    void Reset();
    void ResetLaunchSettings();
    void WriteJson(JsonWriter& writer) const;
    // Reads the "UnrealLink" section's value; bad members keep their defaults and are logged.
    void ReadJson(const JsonValue& section);
    void OnObjectRemoved(VXObject* removed);

    // ---- actions ----
    bool GenerateConfigFile();
    bool GenerateCommand();
    bool Launch();
    bool LaunchWithArguments(const std::string& lineArgs, const std::string& consoleCommands) override;
    void RequestKill() override;
    void KillProcess();
    bool ProcessRunning() const { return process != nullptr; }

    // Sets property 193 (recorded or not) and points the timecode provider at it.
    void SetParentTimeline(VXTimeline* timeline, bool recorded);

    // ---- LiveLink ----
    // Closes the current peer and opens one on the address and ports; false (logged) when the
    // address is no IPv4 address or a socket could not be set up.
    bool OpenLiveLink();
    // The projectors and throwers marked for nDisplay, in the stage's order.
    void CollectLiveLinkSubjects();
    // One datagram per subject to the LiveLink target; with LiveLink off, the peer is closed.
    void UpdateLiveLink();
    // An edit of the address ended: committed, and a valid address reopens the peer while
    // LiveLink is on.
    void CommitLiveLinkAddress();

    // ---- shared memory ----
    void MapRealtimeView();
    void ReadRuntimeInfo();
    // The published plugin version (three numbers, all 0 until the update service answered).
    std::array<int, 3> publishedPluginVersion{0, 0, 0};

    // info 0, error 2; formatted into 260 characters, appended to the log with a line break.
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // ---- properties (global object, ids above) ----
    VXProperty<int32_t> renderSyncPolicy;
    VXObjectRefProperty<VXTimeline> parentTimeline;
    VXProperty<bool> genlockUnreal;
    VXProperty<bool> sendTimecode;
    VXProperty<bool> waitForTexture;
    VXProperty<int32_t> waitTimeMs;
    // The wait the texture-share step sleeps for and the project saves: held to
    // 0..kMaxWaitTimeMs however the value came (a peer's live edit or an undo record is no
    // field's value), since a huge one would hold the main thread at every frame.
    int32_t WaitTimeMs() const { return std::clamp<int32_t>(waitTimeMs.Value(), 0, kMaxWaitTimeMs); }
    VXObjectRefProperty<VUEAsset> projectAsset;
    VXProperty<bool> liveLinkEnabled;
    VXSizedStringProperty<17> liveLinkAddress;
    VXProperty<int32_t> liveLinkUdpPort;
    VXProperty<int32_t> liveLinkTcpPort;
    VXProperty<glm::vec3> liveLinkOrigin;

    UnrealLaunchSettings launchSettings;

    // ---- run-time state ----
    std::shared_ptr<UnrealProcessState> process;  // null: no engine started
    bool killRequested = false;

    // The names the blocks are shared under: the plugin's own, so only a run that must not meet
    // another on the same machine (a test beside another) gives others.
    struct BlockNames
    {
        std::string timestep = "VX2UETimestep2010";
        std::string vxRealtime = "VX2UERealtime2010";
        std::string timecode = "VX2UETimecode2010";
        std::string ueRealtime = "UE2VXRealtime2010";
        std::string runtime = "UE2VXRuntime2010";
    } blockNames;
    std::unique_ptr<vxplatform::SharedMemory> runtimeBlock;      // plugin -> system, JSON
    std::unique_ptr<vxplatform::SharedMemory> ueRealtimeBlock;   // plugin -> system, 128 bytes
    std::unique_ptr<vxplatform::SharedMemory> vxRealtimeBlock;   // system -> plugin, 8 bytes
    std::shared_ptr<UnrealEngineGenlockProvider> genlockProvider;
    std::shared_ptr<UnrealEngineTimecodeProvider> timecodeProvider;
    UnrealRealtimeRecord realtimeView;
    // Set while the view holds a record a plugin wrote.
    bool realtimeMapped = false;

    uint32_t microsecondsInHour = 0;
    int64_t lastRuntimeReadNs = 0;
    int64_t lastTimestepWriteNs = 0;
    UnrealRuntimeInfo runtimeInfo;

    // A parent timeline named by a project being loaded, taken by the first link step that
    // finds it (ResolvePendingTimeline).
    struct PendingTimeline
    {
        uint32_t id = 0;
        std::string key;
        bool pending = false;
    } pendingTimeline;

    std::unique_ptr<LiveLinkPeer> liveLink;  // open only while LiveLink is on
    std::vector<ViewportActor*> liveLinkSubjects;

    ScrollingLog log;

private:
    bool mOnGlobalObject = false;
    bool mLiveLinkOpenFailed = false;
    // The settled address the peer was last opened on (or tried on); empty while none is.
    std::string mLiveLinkAddressOpened;
    // The UDP and TCP ports of that opening: a failed one is tried again once they change.
    int32_t mLiveLinkUdpPortOpened = -1, mLiveLinkTcpPortOpened = -1;
};

// The bridge made at its start-up step; null before it and after shut-down.
UnrealEngineBridge* GetUnrealEngineBridge();
void SetUnrealEngineBridge(UnrealEngineBridge* bridge);
