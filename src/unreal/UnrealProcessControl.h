// The bridge's nDisplay files and engine process: the actions of the "UnrealLink" window, the
// cluster commands and the nDisplay nodes, built on the config file writer and reader and on
// the owned engine process. InstallUnrealProcessLinks puts them behind the bridge's process
// links; the start-up does so before the bridge is made.
#pragma once

#include "unreal/NDisplayConfig.h"
#include "unreal/UnrealProcess.h"

#include <string>

class UnrealEngineBridge;
class ViewportActor;

// The running engine, held by the bridge while it runs.
struct UnrealProcessState
{
    UnrealProcess process;
};

// A projector's or thrower's nDisplay settings; false for every other object.
struct NDisplayViewportInfo
{
    std::string shareName;
    int32_t frameSyncPolicy = 0;
    int32_t textureSyncPolicy = 0;
    int32_t gpuIndex = -1;
};
bool GetNDisplayViewport(ViewportActor* object, NDisplayViewportInfo& info, bool& enabled);

// What the export reads of the program: the stage's exported projectors and throwers, the
// cluster's machines (this one first), the engine choice and the render sync policy.
NDisplayExportInput CollectNDisplayExportInput(const UnrealEngineBridge& bridge);
// What the launch command is built from: the selected asset, the engine's editor path, this
// machine and the launch settings.
UnrealLaunchInputs CollectUnrealLaunchInputs(const UnrealEngineBridge& bridge);

// The actions, each reporting through the bridge's log.
bool GenerateNDisplayConfigFile(UnrealEngineBridge& bridge);
bool GenerateUnrealCommand(UnrealEngineBridge& bridge);
bool LaunchUnrealEngine(UnrealEngineBridge& bridge);
bool LaunchUnrealWithArguments(UnrealEngineBridge& bridge, const std::string& arguments,
                               const std::string& consoleCommands);
void KillUnrealProcess(UnrealEngineBridge& bridge);
void KillLeftoverUnrealInstance(UnrealEngineBridge& bridge);
// Opens the save dialog for the config path; the chosen path reaches the bridge's settings.
void BrowseNDisplayConfigPath(UnrealEngineBridge& bridge);
// The dialog's answer: the first path, with ".ndisplay" unless it ends so (empty: unchanged).
void OnNDisplayConfigPathChosen(UnrealEngineBridge& bridge, const std::vector<std::filesystem::path>& paths);

void InstallUnrealProcessLinks();
