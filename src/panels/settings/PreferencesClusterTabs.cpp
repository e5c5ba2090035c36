// The Preferences window's Vornet tab (cluster projects folder, start-up workflows, discovery
// and sync groups, the interfaces used for each) and its UE tab (the Unreal editor paths).
#include "panels/settings/PreferencesWindow.h"

#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/util/FileDialogService.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/Preferences.h"
#include "core/util/StringHelpers.h"
#include "platform/NetworkInterfaces.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int kWarningColour = 13;

void Tip(const char* text) { DelayedTooltip(nullptr, text, false); }

bool Section(const char* label) { return ImGui::CollapsingHeader(label, ImGuiTreeNodeFlags_DefaultOpen); }

// A text field on a string; true on the frame it is released after an edit.
bool TextReleased(const char* label, std::string& text, std::size_t capacity = 64)
{
    std::string buffer(capacity, '\0');
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), capacity - 1));
    if (ImGui::InputText(label, buffer.data(), capacity)) text.assign(buffer.c_str());
    return ImGui::IsItemDeactivatedAfterEdit();
}

// A stepper over the UDP ports (0 is none either channel can open); true when its edit ends:
// a typed port confirmed or left, a step button let go.
bool PortReleased(const char* label, int& port)
{
    return InputIntStepperReleased(label, &port, 1, 65535);
}

// The interface radio buttons; the list's last entry (the loopback "localhost") is never shown.
// Returns the clicked address when it is not the selected one, else empty.
std::string InterfaceList(const std::vector<PreferencesNetworkInterface>& list, const std::string& selected,
                          char kind)
{
    std::string chosen;
    // An interface's description is the machine's own word, shown whole: a "##" in it is no
    // label markup. The data and the sync lists keep their rows apart under their kind.
    const char scope[2] = {kind, '\0'};
    ImGui::PushID(scope);
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
    {
        const bool on = list[i].address == selected;
        const std::string name = list[i].address + " (" + list[i].description + ")";
        if (NameRadioButton(name, static_cast<int>(i), on) && !on) chosen = list[i].address;
    }
    ImGui::PopID();
    return chosen;
}

// The choice is stored and said set only once the cluster has taken it: a stored interface
// the machine does not use would be applied at the next start as if it had been all along.
bool ChooseInterface(const std::string& address, int kind)
{
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    const char* what = kind == 0 ? "DataNIC" : "SyncNIC";
    if (!links.selectNetworkInterface || !links.selectNetworkInterface(address, kind))
    {
        LogMessage("Vornet", LogLevel_Warning, "%s not set: \"%s\" is not an interface the cluster can use", what,
                   address.c_str());
        return false;
    }
    SetPreferenceString(kind == 0 ? "NICData" : "NICSync", address);
    LogMessage("Vornet", LogLevel_Info, "%s set to \"%s\"", what, address.c_str());
    if (links.requestDeviceRefresh) links.requestDeviceRefresh();
    return true;
}
}  // namespace

std::string VorsyncGroupWarning(const std::string& group)
{
    if (vxplatform::IsIpv4MulticastGroup(group)) return {};
    return "\"" + group + "\" is not a multicast address (224.0.0.0 to 239.255.255.255): no sync data is sent to it.";
}

void DrawPreferencesVornetTab()
{
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    ShellPreferencePointers& v = links.values;

    if (Section("General"))
    {
        ImGui::TextUnformatted("Vornet projects path:");
        // A field that grows with its text: a long stored path is shown and stored back whole.
        std::string path = *v.clusterProjectsPath;
        const int result = FilePathField("vornetPath", path);
        Tip("Determines the path to the Vornet projects folder.");
        if (result == FilePath_Edited || result == FilePath_Left)
        {
            *v.clusterProjectsPath = path;
            SetPreferenceString("VornetProjectsPath", *v.clusterProjectsPath);
        }
        else if (result == FilePath_Browse)
        {
            // The chosen folder goes to the cluster controller, which stores it; without one the
            // tab takes it itself.
            static std::shared_ptr<FileDialogRequester> requester = [] {
                auto r = std::make_shared<FileDialogRequester>();
                r->Connect([](const FileDialogPaths& paths) {
                    PreferencesWindowLinks& l = GetPreferencesWindowLinks();
                    if (l.clusterProjectsFolderChosen)
                        l.clusterProjectsFolderChosen(paths);
                    else if (!paths.empty())
                    {
                        *l.values.clusterProjectsPath = paths.front().string();
                        SetPreferenceString("VornetProjectsPath", *l.values.clusterProjectsPath);
                    }
                });
                return r;
            }();
            ShowFileDialogAsync(FileDialog_ChooseFolder, requester, {}, {});
        }
        else if (result == FilePath_Explorer)
            ShellOpenPathOrNotify(*v.clusterProjectsPath);

        SeparatorWithText("Workflows");
        if (ImGui::Checkbox("Enable on new project", v.clusterOnStartup))
            SetPreferenceBool("VornetOnStartup", *v.clusterOnStartup);
        Tip("If checked, Vornet will be enabled when Vorexa starts up.");
        if (ImGui::Checkbox("Combine cluster actions", v.clusterCombine))
            SetPreferenceBool("VornetCombine", *v.clusterCombine);
        Tip("Combine cluster actions into one button.");
        if (ImGui::Checkbox("Collapse GUI on Secondaries and Backups", v.clusterCollapseGui))
            SetPreferenceBool("VornetCollapseGUI", *v.clusterCollapseGui);
    }

    if (Section("Network"))
    {
        const bool syncRunning = links.syncSessionRunning && links.syncSessionRunning();
        const std::string dataAddress = links.localDataAddress ? links.localDataAddress() : std::string();
        const std::string syncAddress = links.localSyncAddress ? links.localSyncAddress() : std::string();
        const std::vector<PreferencesNetworkInterface> interfaces =
            links.networkInterfaces ? links.networkInterfaces() : std::vector<PreferencesNetworkInterface>{};

        SeparatorWithText("Vornet");
        bool discoveryWritten = false;
        if (TextReleased("Multicast address##vornet", *v.clusterCastAddress))
        {
            SetPreferenceString("VornetCastAddr", *v.clusterCastAddress);
            discoveryWritten = true;
        }
        Tip("Multicast address for communication between machines. Needs to be the same across the cluster.");
        if (PortReleased("Multicast port##vornet", *v.clusterCastPort))
        {
            SetPreferenceInt("VornetCastPort", *v.clusterCastPort);
            discoveryWritten = true;
        }
        Tip("Port for communication between machines. Needs to be the same across the cluster.");
        // A running cluster goes on with the new group and port; a stopped one only keeps them.
        if (discoveryWritten && links.clusterEnabled && links.clusterEnabled() && links.restartCluster)
            links.restartCluster();

        BeginSettingsPanel();
        ImGui::TextUnformatted("Network interface controller (NIC) for real-time edits:");
        ImGui::BeginDisabled(syncRunning);
        const std::string data = InterfaceList(interfaces, dataAddress, 'd');
        ImGui::EndDisabled();
        EndSettingsPanel();
        if (!data.empty()) ChooseInterface(data, 0);

        SeparatorWithText("Vorsync");
        BeginSettingsPanel();
        ImGui::BeginDisabled(syncRunning);
        bool syncWritten = false;
        if (TextReleased("Multicast address##vorsync", *v.syncCastAddress))
        {
            SetPreferenceString("VorsyncCastAddr", *v.syncCastAddress);
            syncWritten = true;
        }
        Tip("Multicast address for sync data exchange between machines. Needs to be the same across the cluster.");
        const std::string warning = VorsyncGroupWarning(*v.syncCastAddress);
        if (!warning.empty()) TextPaletteColor(kWarningColour, "%s", warning.c_str());
        if (PortReleased("Multicast port##vorsync", *v.syncCastPort))
        {
            SetPreferenceInt("VorsyncCastPort", *v.syncCastPort);
            syncWritten = true;
        }
        Tip("Port for sync data exchange between machines. Needs to be the same across the cluster.");
        if (syncWritten)
        {
            // The value is kept as typed, but the sync ports are opened again only on a
            // multicast group: datagrams to any other address would leave this network.
            if (!warning.empty())
                LogMessage("Vornet", LogLevel_Warning, "Sync ports not reopened: %s", warning.c_str());
            else if (links.reopenSyncPorts)
                links.reopenSyncPorts();
        }
        ImGui::TextUnformatted("Network interface controller (NIC) for output synchronization:");
        const std::string sync = InterfaceList(interfaces, syncAddress, 's');
        ImGui::EndDisabled();
        EndSettingsPanel();
        if (!sync.empty() && ChooseInterface(sync, 1) && links.stopSyncSession) links.stopSyncSession();
    }
}

void DrawPreferencesUeTab()
{
    for (std::size_t i = 0; i < UnrealEngineVersionList.size(); ++i)
    {
        UnrealEngineVersion* engine = UnrealEngineVersionList[i].get();
        if (!engine) continue;
        ImGui::PushID(static_cast<int>(i));
        ImGui::Text("%s path:", engine->name.c_str());
        static_assert(UnrealEngineVersion::EditorPathCapacity == 520);
        auto& path = *reinterpret_cast<char(*)[520]>(engine->editorPath.data());
        const int result = FilePathFieldBuffer("unrealEditorPath", path);
        DelayedTooltip("Path to <UnrealEditor>.exe", nullptr, false);
        if (result == FilePath_Edited || result == FilePath_Left)
            SetPreferenceString(engine->PreferenceName(), std::string(path, strnlen(path, sizeof path)));
        else if (result == FilePath_Browse && engine->pathRequester)
            ShowFileDialogAsync(FileDialog_OpenFile, engine->pathRequester, {"exe"}, {});
        else if (result == FilePath_Explorer)
            ShellOpenPathOrNotify(std::filesystem::path(path).parent_path());
        ImGui::PopID();
    }
    if (IconTextButton("Select UE version", ImVec2(-FLT_MIN, 0.0f), IconAtlasTexture, 67))
    {
        PreferencesWindowLinks& links = GetPreferencesWindowLinks();
        if (links.openProjectSettingsUeTab)
            links.openProjectSettingsUeTab();
        else if (WindowRegistryEntry* entry = RegistryEntry(Window_ProjectSettings); entry && entry->window)
        {
            // Without the Project settings window's own tab switch, it opens as it was left.
            entry->window->open = true;
            RequestWindowFocus(entry->title);
        }
    }
}
