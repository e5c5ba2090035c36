// The nDisplay part of the "UnrealLink" window: the Unreal asset, the render sync policy, the
// config file, the launch command with its settings, and the launch and kill buttons. Property
// edits are undo steps; the launch settings change directly.
#include "unreal/UnrealLaunchPanel.h"

#include "assets/VAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/util/ClusterLink.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/StringHelpers.h"
#include "logicdata/ProcessNodes.h"
#include "unreal/UnrealEngineBridge.h"
#include "unreal/UnrealProcessControl.h"
#include "ui/Buttons.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <imgui.h>

namespace
{
// Cluster commands the Primary sends after its own action.
constexpr int kGenUEConfigFile = 12;
constexpr int kGenUECommand = 13;
constexpr int kLaunchUE = 14;
constexpr int kKillUE = 15;

const char* const kLaunchTooltip = "Modifies nDisplay launch custom command line parameter.\n\nFor more info on Unreal "
                                   "nDisplay, refer to Unreal documentation.";

// Does nothing on a machine that is outside a cluster or not its primary, so a button pressed
// there acts only locally.
void SendToCluster(int command)
{
    const NDisplayClusterState cluster = CurrentNDisplayClusterState();
    if (cluster.clustered && cluster.primary) GetClusterLink().SendCommand(command, "", nullptr);
}

// Scans the whole object list on each call and keeps what dynamic_cast accepts, in list order. The
// result is used within the same frame, so no pointer to a deleted asset is carried over to the
// next one.
std::vector<VUEAsset*> UnrealAssets()
{
    std::vector<VUEAsset*> assets;
    for (VXObject* o : AllObjects())
        if (auto* asset = dynamic_cast<VUEAsset*>(o)) assets.push_back(asset);
    return assets;
}

void DrawAssetChoice(UnrealEngineBridge& bridge)
{
    ImGui::TextUnformatted("Unreal Assets:");
    const std::vector<VUEAsset*> assets = UnrealAssets();
    if (assets.empty())
    {
        TextPaletteColor(13, "You need to import at least one Unreal Asset.");
        DelayedTooltip(nullptr,
                       "To import an Unreal Asset drag either an .uproject file or .exe file of a packaged project onto "
                       "Vorexa's window.",
                       false);
    }
    for (std::size_t i = 0; i < assets.size(); ++i)
    {
        // The second test drops a click on the asset that is already selected, which would
        // otherwise write the same value again as an undo step.
        if (NameRadioButton(assets[i]->GetName(), static_cast<int>(i), bridge.projectAsset.Value() == assets[i]) &&
            bridge.projectAsset.Value() != assets[i])
            bridge.projectAsset.Set(assets[i]);
    }
    if (VUEAsset* selected = bridge.projectAsset.Value())
        if (ImGui::Button("Show selected in Explorer##uelink")) ShowAssetFileFolder(*selected);
}

void DrawConfigFile(UnrealEngineBridge& bridge)
{
    UnrealLaunchSettings& l = bridge.launchSettings;
    // The clamp works on a copy to keep the combo's index within its three names. A stored 7 is
    // shown as entry 2, yet stays stored until the user picks an entry.
    int policy = std::clamp(bridge.renderSyncPolicy.Value(), 0, 2);
    if (ImGui::Combo("Render sync policy", &policy, kRenderSyncPolicyNames, 3) && policy != bridge.renderSyncPolicy.Value())
        bridge.renderSyncPolicy.Set(policy);

    ImGui::TextUnformatted("nDisplay Config file:");
    char path[520];
    // Copies all 520 bytes whatever the length of the text, so configPath must never be smaller
    // than this array. The zero written to the last byte ends the text even when the source fills
    // the whole buffer.
    std::memcpy(path, l.configPath.data(), sizeof path);
    path[sizeof path - 1] = '\0';
    // The field edits the local copy, so typed text reaches the settings only through
    // SetConfigPath, both while typing and when the field is left.
    switch (FilePathFieldBuffer("unrealConfigPath", path))
    {
    case FilePath_Edited:
    case FilePath_Left: (void)l.SetConfigPath(path); break;  // the field's buffer always fits
    case FilePath_Browse: BrowseNDisplayConfigPath(bridge); break;
    case FilePath_Explorer: ShellOpenPathOrNotify(std::filesystem::path(l.ConfigPath()).parent_path()); break;
    default: break;
    }
    // This is a warning only: the path stays in the field and the button below stays enabled.
    if (l.configPathHasBlank) TextPaletteColor(13, "There must be no empty spaces in your nDisplay Config file path.");

    // The && makes the cluster command depend on the local result: when generation fails here, the
    // other machines are not told to generate.
    if (ImGui::Button("Generate config file##uelink") && bridge.GenerateConfigFile()) SendToCluster(kGenUEConfigFile);
    DelayedTooltip(nullptr,
                   "(Re)Generates nDisplay config file and (re)generates launch command \nbased on the config file and "
                   "UnrealEditor's filepath.\n\nYou can set UnrealEditor's filepath in Preferences window.",
                   false);
}

// These fields are inputs for the next generation. Changing one leaves the command text shown
// further down as it is until a command is generated again.
void DrawAdvanced(UnrealLaunchSettings& l)
{
    ImGui::Checkbox("Use all available cores##uelink", &l.useAllCores);
    DelayedTooltip(nullptr, kLaunchTooltip, false);
    ImGui::Checkbox("Render offscreen##uelink", &l.renderOffscreen);
    ImGui::Checkbox("No texture streaming##uelink", &l.noTextureStreaming);
    DelayedTooltip(nullptr, kLaunchTooltip, false);
    ImGui::Checkbox("Output logs##uelink", &l.outputLogs);
    ImGui::Checkbox("Enable mGPU##uelink", &l.enableMultiGpu);
    DelayedTooltip(nullptr,
                   "Adds MaxGpuCount=2 to custom command line parameters.\nThis enables multiple GPUs.\n\nFor more info "
                   "on Unreal nDisplay, refer to Unreal documentation.",
                   false);
    static const char* const apis[] = {"dx12", "dx11"};
    // The list position is the stored value, so the order of the names must match
    // AppendLaunchArguments, where 1 gives -dx11 and 0 gives -dx12.
    int api = std::clamp(l.renderApi, 0, 1);
    if (ImGui::Combo("Render api", &api, apis, 2)) l.renderApi = api;
    DelayedTooltip(nullptr, kLaunchTooltip, false);
    static const char* const types[] = {"Multicast", "Unicast", "Static"};
    // The same holds here: 0, 1 and 2 index the multicast, unicast and static switches in
    // UdpMessaging, so reordering the names would select the wrong transport.
    int type = std::clamp(l.communicationType, 0, 2);
    if (ImGui::Combo("Communication type##uelink", &type, types, 3)) l.communicationType = type;
    DelayedTooltip(nullptr, kLaunchTooltip, false);
    InputStdString("Address##uelink", l.udpMessagingAddress);
    DelayedTooltip(nullptr, kLaunchTooltip, false);
    // The input accepts any integer, so the clamp brings it back to a port number: 70000 becomes
    // 65535 and -5 becomes 0.
    if (ImGui::InputInt("Port##uelink", &l.udpMessagingPort)) l.udpMessagingPort = std::clamp(l.udpMessagingPort, 0, 65535);
    DelayedTooltip(nullptr, kLaunchTooltip, false);
}

void DrawLaunchCommand(UnrealEngineBridge& bridge)
{
    UnrealLaunchSettings& l = bridge.launchSettings;
    ImGui::Separator();
    ImGui::TextUnformatted("Launch command");
    ImGui::Checkbox("Show advanced settings##uelink", &l.showAdvanced);
    if (l.showAdvanced) DrawAdvanced(l);

    InputStdString("Exec cmd line Arg", l.commandLineArguments);
    DelayedTooltip(nullptr,
                   "Adds additional command line arguments to the launch command.\n\nFor more info on Unreal nDisplay, "
                   "refer to Unreal documentation.",
                   false);
    InputStdString("Custom ExecCmds", l.consoleCommands);
    DelayedTooltip(nullptr,
                   "Additional console commands to be passed to the Engine.\n\nFor more info on Unreal nDisplay, refer "
                   "to Unreal documentation.",
                   false);
    // As with the config file, the cluster is told only after the command was built here.
    if (ImGui::Button("Generate command") && bridge.GenerateCommand()) SendToCluster(kGenUECommand);
    DelayedTooltip(nullptr,
                   "(Re)Generates launch command based on the above parameters.\n\nDoesn't (re)generate config file.",
                   false);

    ImGui::TextUnformatted("nDisplay Launch command:");
    ImGui::SetNextItemWidth(-1.0f);
    // The generated text can be edited by hand, and such an edit lasts until the next generation
    // replaces it. The ### prefix gives the field an id without a visible label.
    InputStdString("###generatedLaunchCommand", l.generatedCommand);
    if (ImGui::Button("Copy to clipboard")) SetClipboardText(l.generatedCommand);

    // Two buttons and the gap between them fill the row: with 408 pixels available and a spacing
    // of 8, each button is 200 wide.
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    ImGui::BeginDisabled(bridge.projectAsset.Value() == nullptr);
    if (ImGui::Button("Launch nDisplay", ImVec2(half, 0.0f)))
    {
        // An empty command is first filled by generating the config file, which builds the command
        // as well. A command that is already there, including one edited by hand, is launched
        // unchanged.
        if (l.generatedCommand.empty()) bridge.GenerateConfigFile();
        bridge.Launch();
        SendToCluster(kLaunchUE);
    }
    ImGui::EndDisabled();
    DelayedTooltip(nullptr,
                   "Launches nDisplay based on the above command.\nDoesn't (re)generate neither launch command or config "
                   "file.",
                   false);
    ImGui::SameLine();
    // Enabled only while the local bridge reports a running process, which also gates the kill
    // command to the cluster.
    ImGui::BeginDisabled(!bridge.ProcessRunning());
    if (ImGui::Button("Kill nDisplay", ImVec2(half, 0.0f)))
    {
        bridge.RequestKill();
        SendToCluster(kKillUE);
    }
    ImGui::EndDisabled();
    DelayedTooltip(nullptr, "Kills nDisplay.", false);
}
}  // namespace

void DrawUnrealLaunchSection(UnrealEngineBridge& bridge)
{
    // Puts the widget ids of the three parts under one scope, so that labels without a ## suffix,
    // such as "Generate command", cannot collide with equal ones elsewhere in the window. It needs
    // the matching PopID at the end.
    ImGui::PushID("unrealLaunch");
    DrawAssetChoice(bridge);
    DrawConfigFile(bridge);
    DrawLaunchCommand(bridge);
    ImGui::PopID();
}
