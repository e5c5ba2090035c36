// The DMX page of the Project settings window: the network interface DMX uses and the Art-Net
// and sACN transmission types of the project's DMX settings.
#pragma once

#include <string>
#include <vector>

namespace vxdmx
{
class DMXController;

// One entry of the interface list: the machine's IPv4 interfaces, the loopback entry last.
struct DmxInterfaceEntry
{
    std::string address;
    std::string description;
    std::string mac;  // empty when the adapter has none
};
std::vector<DmxInterfaceEntry> ListDmxInterfaces();
// How many times the machine's interface list has been read. The settings tab reads it when it is
// opened and again only every couple of seconds while it stays shown, not every frame.
int DmxInterfaceListReads();

// Makes the entry the DMX interface (address, description and hardware address) and logs it.
void SetNetworkInterface(DMXController& dmx, const DmxInterfaceEntry& entry);

// The interface radio buttons over `interfaces`; a click makes the clicked entry the DMX interface.
void DrawDmxInterfaceList(DMXController& dmx, const std::vector<DmxInterfaceEntry>& interfaces);

// While DMX In or DMX Out runs (sending, receiving, a scan) the tab is shown locked.
bool DmxSettingsLocked(DMXController& dmx);

// The tab's contents, drawn in the window's content region.
void DrawDmxSettingsTab();
}  // namespace vxdmx
