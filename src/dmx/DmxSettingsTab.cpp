#include "dmx/DmxSettingsTab.h"

#include "catalogue/VLayerWindow.h"
#include "core/util/LogMessage.h"
#include "dmx/DmxController.h"
#include "dmx/DmxOutWindow.h"
#include "platform/NetworkInterfaces.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <cstdio>

namespace vxdmx
{
namespace
{
// The interface and the Art-Net type are stored with the project but take no undo record: the
// project is marked unsaved directly, so that closing it asks before they are lost.
void MarkProjectModified()
{
    if (const auto& sink = GetProjectModifiedSink()) sink();
}

// Asking the system for its interfaces walks every adapter twice; the page is drawn every frame,
// so it keeps the list it read and asks again when it is opened anew or after a short while.
constexpr double kInterfaceListRefreshSeconds = 2.0;
struct ShownInterfaceList
{
    std::vector<DmxInterfaceEntry> list;
    int lastFrame = -2;
    double readAt = 0.0;
};
int gInterfaceListReads = 0;
ShownInterfaceList& ShownInterfaces()
{
    static ShownInterfaceList shown;
    return shown;
}

const std::vector<DmxInterfaceEntry>& InterfacesToShow()
{
    ShownInterfaceList& shown = ShownInterfaces();
    const int frame = ImGui::GetFrameCount();
    const double now = ImGui::GetTime();
    const bool reopened = frame != shown.lastFrame && frame != shown.lastFrame + 1;
    if (reopened || now - shown.readAt >= kInterfaceListRefreshSeconds || now < shown.readAt)
    {
        shown.list = ListDmxInterfaces();
        shown.readAt = now;
    }
    shown.lastFrame = frame;
    return shown.list;
}
}  // namespace

int DmxInterfaceListReads() { return gInterfaceListReads; }

std::vector<DmxInterfaceEntry> ListDmxInterfaces()
{
    ++gInterfaceListReads;
    const auto adapters = vxplatform::ListNetworkAdapters();
    std::vector<DmxInterfaceEntry> list;
    for (const auto& nic : vxplatform::ListNetworkInterfaces())
    {
        DmxInterfaceEntry entry{nic.address, nic.description, {}};
        for (const auto& adapter : adapters)
            for (const std::string& ip : adapter.ipv4)
                if (ip == nic.address && entry.mac.empty()) entry.mac = adapter.mac;
        list.push_back(std::move(entry));
    }
    return list;
}

void SetNetworkInterface(DMXController& dmx, const DmxInterfaceEntry& entry)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(dmx.SendLock());
        DmxNetworkSettings& network = dmx.Network();
        changed = network.receiverIp != entry.address || network.receiverDescription != entry.description ||
                  network.receiverMac != entry.mac;
        network.receiverIp = entry.address;
        network.receiverDescription = entry.description;
        network.receiverMac = entry.mac;
    }
    LogMessage("Vornet", LogLevel_Info, "DMX NIC set to \"%s\"", entry.address.c_str());
    if (changed) MarkProjectModified();
}

bool DmxSettingsLocked(DMXController& dmx) { return DmxNodesLocked(dmx); }

void DrawDmxInterfaceList(DMXController& dmx, const std::vector<DmxInterfaceEntry>& interfaces)
{
    const std::string selected = dmx.Network().receiverIp;
    for (size_t i = 0; i < interfaces.size(); ++i)
    {
        // The description is the machine's own word, shown whole: a "##" in it is no label markup.
        const DmxInterfaceEntry& entry = interfaces[i];
        if (NameRadioButton(entry.address + " (" + entry.description + ")", static_cast<int>(i), entry.address == selected))
            SetNetworkInterface(dmx, entry);
    }
}

void DrawDmxSettingsTab()
{
    DMXController* dmx = GetDmxController();
    if (!dmx) return;
    DmxNetworkSettings& network = dmx->Network();
    const bool locked = DmxSettingsLocked(*dmx);
    if (locked)
    {
        TextPaletteColor(13, "%s", "Unable to change the NIC due to the activity in the DMX In and/or DMX Out windows.");
        ImGui::BeginDisabled();
    }
    ImGui::TextUnformatted("Network interface controller (NIC):");
    DrawDmxInterfaceList(*dmx, InterfacesToShow());

    SeparatorWithText("Art-Net");
    static const char* const kTypes[] = {"Unicast", "Multicast", "Broadcast"};
    // Named as the send goes: any stored type but broadcast reaches each node at its address.
    const int type = ArtNetBroadcasts(network) ? 2 : 0;
    const char* shown = kTypes[type];
    if (ImGui::BeginCombo("Transmission type##artnet", shown))
    {
        // Art-Net has no multicast: only the two types receivers take are offered.
        for (int choice : {0, 2})
            if (ImGui::Selectable(kTypes[choice], type == choice) && type != choice)
            {
                {
                    std::lock_guard<std::mutex> lock(dmx->SendLock());
                    network.artnetConnType = choice;
                }
                MarkProjectModified();
            }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered())
        DelayedTooltip(nullptr, "Determines the transmission type Art-Net is sent as.\nUnicast is the most efficient type.",
                       false);
    ImGui::TextUnformatted(ArtNetBroadcasts(network) ? "Target IP = 255.255.255.255" : "One-to-one transmission");

    SeparatorWithText("sACN");
    ImGui::TextUnformatted("sACN uses Multicast mode only");
    switch (network.sacnConnType)
    {
    case 0: ImGui::TextUnformatted("One-to-one transmission"); break;
    case 1: ImGui::TextUnformatted("Target IP = 239.255.uniHIGH.uniLOW"); break;
    default: ImGui::TextUnformatted("Target IP = 255.255.255.255"); break;
    }
    if (locked) ImGui::EndDisabled();
}
}  // namespace vxdmx
