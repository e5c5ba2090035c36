#include "render/unreal/UnrealEngineBridge.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "render/unreal/LiveLinkPeer.h"

#include <algorithm>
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

void UnrealLaunchSettings::SetConfigPath(const std::string& path)
{
    configPath.fill(0);
    const size_t n = std::min(path.size(), configPath.size() - 1);
    std::memcpy(configPath.data(), path.data(), n);
    configPathHasBlank = ConfigPath().find(' ') != std::string::npos;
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
    log.Limit = kLogLineLimit;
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
    (void)level;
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
    ResetLaunchSettings();
    if (log.Running.load()) log.Clear();
}
