// The bridge's nDisplay files and engine process, over the live stage, cluster and settings.
#include "unreal/UnrealProcessControl.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/util/ClusterLink.h"
#include "core/util/FileDialogService.h"
#include "core/util/MachineSelection.h"
#include "logicdata/ProcessNodes.h"
#include "platform/OutsideJson.h"
#include "platform/SharedMemory.h"
#include "unreal/UnrealBlocks.h"
#include "unreal/UnrealEngineBridge.h"
#include "stage/SceneRoot.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"

#include <cstring>
#include <rapidjson/document.h>
#include <unistd.h>

namespace
{
// Cluster commands the Primary passes on after its own action.
constexpr int kGenUECommand = 13;

UnrealLogFn BridgeLog(UnrealEngineBridge& bridge)
{
    return [&bridge](int level, const std::string& text) { bridge.Log(level, "%s", text.c_str()); };
}

int32_t EngineChoice()
{
    VXDummyObject* global = GlobalObject();
    auto* p = global ? dynamic_cast<VXProperty<int32_t>*>(global->FindProperty(220)) : nullptr;
    return p ? p->Value() : 0;
}

std::string LocalName()
{
    if (const MachineEntry* local = GetLocalMachine()) return local->MachineName();
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "DefaultName";
    return name;
}

std::string LocalAddress()
{
    const MachineEntry* local = GetLocalMachine();
    return local ? local->DataAddr() : std::string("127.0.0.1");
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

template <class T>
void CopyViewport(T& object, NDisplayViewportInfo& info, bool& enabled)
{
    info.shareName = object.ShareName.Text();
    info.frameSyncPolicy = object.FrameSync.Value();
    info.textureSyncPolicy = object.SurfaceSync.Value();
    info.gpuIndex = object.GpuIndex.Value();
    enabled = object.NDisplayEnabled.Value();
}

std::shared_ptr<FileDialogRequester>& ConfigPathRequester()
{
    static std::shared_ptr<FileDialogRequester> requester;
    return requester;
}
}  // namespace

bool GetNDisplayViewport(ViewportActor* object, NDisplayViewportInfo& info, bool& enabled)
{
    if (auto* projector = dynamic_cast<VProjector*>(object))
    {
        CopyViewport(*projector, info, enabled);
        return true;
    }
    if (auto* thrower = dynamic_cast<VThrower*>(object))
    {
        CopyViewport(*thrower, info, enabled);
        return true;
    }
    return false;
}

NDisplayExportInput CollectNDisplayExportInput(const UnrealEngineBridge& bridge)
{
    NDisplayExportInput in;
    in.engine = EngineChoice();
    in.renderSyncPolicy = bridge.renderSyncPolicy.Value();
    in.clusterEnabled = GetClusterLink().IsEnabled();
    for (const MachineEntry* m : MachineEntryList())
        if (m) in.machines.push_back({m->MachineName(), m->DataAddr(), m->NodeRole()});
    if (in.machines.empty()) in.machines.push_back({LocalName(), LocalAddress(), MachineRole_Primary});

    SceneRoot* root = GetSceneRoot();
    if (!root) return in;
    for (ViewportActor* actor : root->ActorCollection.items)
    {
        NDisplayViewportInfo info;
        bool enabled = false;
        if (!GetNDisplayViewport(actor, info, enabled) || !enabled) continue;
        auto* device = dynamic_cast<VpCaptureDevice*>(actor);
        if (!device) continue;
        NDisplayActorRecord a;
        a.objectName = actor->GetName();
        a.shareName = info.shareName;
        a.frameSync = info.frameSyncPolicy;
        a.textureSync = info.textureSyncPolicy;
        a.gpuIndex = info.gpuIndex;
        a.world = actor->WorldMatrix;
        // The near clip rectangle at 0.01 of the object's own camera, in world space: the lens
        // where the world matrix has it, since the device's camera is placed by the object's own
        // position and rotation, which inside a group are the group's, not the world's.
        PerspectiveCamera camera = device->Camera;
        camera.eye = glm::vec3(actor->WorldMatrix[3]);
        camera.orientation = glm::normalize(glm::quat_cast(glm::mat3(actor->WorldMatrix)));
        camera.nearClip = 0.01f;
        camera.farClip = 1.0f;
        const FrustumExtents e = camera.Extents();
        const glm::mat4 eye = camera.EyeTransform();
        const glm::vec3 corners[4] = {{e.left, e.top, -camera.nearClip},
                                      {e.right, e.top, -camera.nearClip},
                                      {e.left, e.bottom, -camera.nearClip},
                                      {e.right, e.bottom, -camera.nearClip}};
        for (int i = 0; i < 4; ++i) a.nearCorners[i] = glm::vec3(eye * glm::vec4(corners[i], 1.0f));
        a.aspect = camera.aspect;
        a.resolution = actor->GetResolution();
        a.machines = actor->WorkOn.Items();
        in.actors.push_back(std::move(a));
    }
    return in;
}

UnrealLaunchInputs CollectUnrealLaunchInputs(const UnrealEngineBridge& bridge)
{
    const UnrealLaunchSettings& l = bridge.launchSettings;
    UnrealLaunchInputs in;
    in.engine = EngineChoice();
    if (VUEAsset* asset = bridge.projectAsset.Value())
    {
        in.assetPath = asset->GetPath().string();
        in.assetName = asset->GetName();
    }
    if (in.engine >= 0 && static_cast<std::size_t>(in.engine) < UnrealEngineVersionList.size() &&
        UnrealEngineVersionList[static_cast<std::size_t>(in.engine)])
    {
        const auto& path = UnrealEngineVersionList[static_cast<std::size_t>(in.engine)]->editorPath;
        in.editorPath.assign(path.data(), strnlen(path.data(), path.size()));
    }
    in.machineName = LocalName();
    in.machineAddress = LocalAddress();
    in.configPath = l.ConfigPath();
    in.arguments = l.commandLineArguments;
    in.consoleCommands = l.consoleCommands;
    in.useAllCores = l.useAllCores;
    in.noTextureStreaming = l.noTextureStreaming;
    in.renderOffscreen = l.renderOffscreen;
    in.outputLogs = l.outputLogs;
    in.enableMGpu = l.enableMultiGpu;
    in.renderApi = l.renderApi;
    in.communicationType = l.communicationType;
    in.udpAddress = l.udpMessagingAddress;
    in.udpPort = l.udpMessagingPort;
    return in;
}

void OnNDisplayConfigPathChosen(UnrealEngineBridge& bridge, const std::vector<std::filesystem::path>& paths)
{
    const std::string path = ConfigPathFromDialog(paths);
    if (path.empty()) return;
    if (!bridge.launchSettings.SetConfigPath(path)) return;  // logged; the path held before stays
}

void BrowseNDisplayConfigPath(UnrealEngineBridge& bridge)
{
    auto next = std::make_shared<FileDialogRequester>();
    next->Connect([&bridge](const FileDialogPaths& paths) {
        // The bridge lives from start-up to exit; a result after it is gone finds no bridge.
        if (GetUnrealEngineBridge() == &bridge) OnNDisplayConfigPathChosen(bridge, paths);
    });
    // One dialog at a time: while one is open the ask is refused, and the open dialog's
    // requester is kept, so the path chosen there still lands.
    if (ShowFileDialogAsync(FileDialog_SaveFile, next, {"ndisplay"}, std::filesystem::path()))
        ConfigPathRequester() = std::move(next);
}

bool GenerateNDisplayConfigFile(UnrealEngineBridge& bridge)
{
    const std::string path = bridge.launchSettings.ConfigPath();
    if (!HasNDisplayExtension(path))
    {
        BrowseNDisplayConfigPath(bridge);
        return false;
    }
    std::string reason;
    if (!ExportNDisplayConfig(CollectNDisplayExportInput(bridge), path, reason, BridgeLog(bridge)))
    {
        bridge.Log(2, "Error exporting nDisplay file: %s", reason.c_str());
        return false;
    }
    bridge.Log(0, "nDisplay config file generated: %s", path.c_str());
    const UnrealLaunchInputs in = CollectUnrealLaunchInputs(bridge);
    if (FileExists(in.assetPath)) GenerateLaunchCommand(in, bridge.launchSettings.generatedCommand, BridgeLog(bridge));
    return true;
}

bool GenerateUnrealCommand(UnrealEngineBridge& bridge)
{
    const UnrealLaunchInputs in = CollectUnrealLaunchInputs(bridge);
    if (!FileExists(in.configPath))
    {
        bridge.Log(2, "nDisplay config file does not exist");
        return false;
    }
    return GenerateLaunchCommand(in, bridge.launchSettings.generatedCommand, BridgeLog(bridge));
}

bool LaunchUnrealEngine(UnrealEngineBridge& bridge)
{
    if (!bridge.process) bridge.process = std::make_shared<UnrealProcessState>();
    const bool launched =
        LaunchUnreal(bridge.process->process, CollectUnrealLaunchInputs(bridge), bridge.launchSettings.generatedCommand,
                     BridgeLog(bridge));
    if (!bridge.process->process.HasJob()) bridge.process.reset();
    return launched;
}

bool LaunchUnrealWithArguments(UnrealEngineBridge& bridge, const std::string& arguments,
                               const std::string& consoleCommands)
{
    UnrealLaunchSettings& l = bridge.launchSettings;
    const std::string keptCommand = l.generatedCommand;
    const std::string keptArguments = l.commandLineArguments;
    const std::string keptConsole = l.consoleCommands;
    l.commandLineArguments = arguments;
    l.consoleCommands = consoleCommands;
    bool result = GenerateUnrealCommand(bridge);
    if (result)
    {
        const NDisplayClusterState cluster = CurrentNDisplayClusterState();
        if (cluster.clustered && cluster.primary) GetClusterLink().SendCommand(kGenUECommand, "", nullptr);
        result = GenerateLaunchCommand(CollectUnrealLaunchInputs(bridge), l.generatedCommand, BridgeLog(bridge));
        if (result) result = LaunchUnrealEngine(bridge);
    }
    l.generatedCommand = keptCommand;
    l.commandLineArguments = keptArguments;
    l.consoleCommands = keptConsole;
    return result;
}

void KillUnrealProcess(UnrealEngineBridge& bridge)
{
    if (!bridge.process) return;
    const VUEAsset* asset = bridge.projectAsset.Value();
    bridge.process->process.KillProcess(asset ? const_cast<VUEAsset*>(asset)->GetName() : std::string(),
                                        BridgeLog(bridge));
    bridge.process.reset();
}

void KillLeftoverUnrealInstance(UnrealEngineBridge& bridge)
{
    // The plugin of an engine that is still running holds the block; when nobody does, this
    // makes an empty one and removes it again.
    std::unique_ptr<vxplatform::SharedMemory> block =
        vxplatform::SharedMemory::OpenOrCreate(bridge.blockNames.runtime, kRuntimeBlockSize);
    if (!block) return;
    const std::string bytes = block->ReadAll();
    block.reset();
    // The record the bridge reads every frame, read by the same rules.
    const std::string pid = RuntimeProcessId(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (pid.empty()) return;
    std::vector<std::filesystem::path> engines;
    for (const auto& version : UnrealEngineVersionList)
        if (version) engines.emplace_back(std::string(version->editorPath.data(), strnlen(version->editorPath.data(), version->editorPath.size())));
    if (VUEAsset* asset = bridge.projectAsset.Value()) engines.push_back(asset->GetPath());
    EndLeftoverUnreal(pid, engines, BridgeLog(bridge));
}

void InstallUnrealProcessLinks()
{
    UnrealProcessLinks& links = GetUnrealProcessLinks();
    links.generateConfigFile = GenerateNDisplayConfigFile;
    links.generateCommand = GenerateUnrealCommand;
    links.launch = LaunchUnrealEngine;
    links.launchWithArguments = LaunchUnrealWithArguments;
    links.killProcess = KillUnrealProcess;
    links.killLeftoverInstance = KillLeftoverUnrealInstance;
}
