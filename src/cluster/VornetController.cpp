#include "cluster/VornetController.h"

#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/Preferences.h"
#include "core/util/StringHelpers.h"
#include "platform/NetworkInterfaces.h"
#include "ui/WindowRegistryTable.h"

#include <rapidjson/document.h>

namespace
{
VornetController* gController = nullptr;
constexpr int kVornetManagementWindow = 28;
constexpr int kTransferLogLimit = 4096;
}

VornetController::VornetController(bool enabledAtStartup, VornetSettingValues values) : enabled(enabledAtStartup)
{
    windowId = kWindowRegistryRows[kVornetManagementWindow].title;
    mValues.discoveryAddress = values.discoveryAddress ? values.discoveryAddress : &mOwnAddress;
    mValues.discoveryPort = values.discoveryPort ? values.discoveryPort : &mOwnPort;
    mValues.projectsPath = values.projectsPath ? values.projectsPath : &mOwnProjectsPath;
    // Nothing appends before the controller is handed out.
    transferLog.Limit = kTransferLogLimit;
    // The transfer window gives its log a section of its own, which the log fills.
    transferLog.Height = 0.0f;
    // A link lost without warning: a Backup takes over the Primary it lost, the Primary hands
    // a lost machine's role to a backup server.
    takeOver = [this](bool sessionRunning, VorexaDeviceNode* lost) { TakeOver(lost, sessionRunning); };
    forceBackup = [this](VorexaDeviceNode& lost) { ForceBackup(&lost, nullptr); };
}

void VornetController::ReadSettings(const rapidjson::Value& section)
{
    if (section.IsObject())
    {
        auto address = section.FindMember("CastAddr");
        if (address != section.MemberEnd() && address->value.IsString())
        {
            // Only a group can be joined: a host, a broadcast or no address at all would keep
            // the discovery channel shut and, stored, keep every later start off the cluster.
            const std::string group(address->value.GetString(), address->value.GetStringLength());
            if (vxplatform::IsIpv4MulticastGroup(group))
            {
                *mValues.discoveryAddress = group;
                SetPreferenceString("VornetCastAddr", group);
            }
            else
                LogMessage("Vornet", LogLevel_Warning,
                           "The project's discovery group \"%s\" is no multicast address; \"%s\" is kept",
                           CutTextAtCharacter(group, 64).c_str(), mValues.discoveryAddress->c_str());
        }
        auto port = section.FindMember("CastPort");
        if (port != section.MemberEnd() && port->value.IsInt())
        {
            // A UDP port is 16 bits: a larger or negative number would wrap to another port
            // and be stored for every later start; 0 is no port the discovery can open.
            const int value = port->value.GetInt();
            if (value >= 1 && value <= 65535)
            {
                *mValues.discoveryPort = value;
                SetPreferenceInt("VornetCastPort", value);
            }
            else
                LogMessage("Vornet", LogLevel_Warning, "The project's discovery port %d is no UDP port; %d is kept", value,
                           *mValues.discoveryPort);
        }
    }
    enabled = false;
    if (openedForCluster)
    {
        enabled = true;
        return;
    }
    if (!section.IsObject()) return;
    auto on = section.FindMember("Enabled");
    enabled = on != section.MemberEnd() && on->value.IsBool() && on->value.GetBool();
    // A show that names this machine Primary does not make it one while another runs.
    HoldPrimaryClaim();
}

void VornetController::WriteSettings(JsonWriter& writer, bool noVornetEntry) const
{
    writer.StartObject();
    writer.Key("Enabled");
    writer.Bool(enabled && !noVornetEntry);
    writer.EndObject();
}

void VornetController::OnProjectsFolderChosen(const std::vector<std::filesystem::path>& folders)
{
    if (folders.empty()) return;
    const std::string path = folders.front().string();
    *mValues.projectsPath = path;
    SetPreferenceString("VornetProjectsPath", path);
}

VornetController* GetVornetController() { return gController; }
void SetVornetController(VornetController* controller) { gController = controller; }
