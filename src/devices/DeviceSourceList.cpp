#include "devices/DeviceSourceList.h"

#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "devices/DeviceController.h"
#include "devices/DeviceTypes.h"

#include <algorithm>

#include <unistd.h>

namespace
{
const char* const kCategory = "Devices";
}

DeviceSourceScanners& GetDeviceSourceScanners()
{
    static DeviceSourceScanners scanners;
    return scanners;
}

std::string LocalDataAddress()
{
    const MachineEntry* local = GetLocalMachine();
    return local ? local->DataAddr() : std::string("127.0.0.1");
}

bool SplitCameraSourceText(const std::string& text, std::string& name, std::string& id)
{
    name.clear();
    id.clear();
    const size_t hash = text.rfind('#');
    if (hash == std::string::npos) return false;
    name = text.substr(0, hash);
    id = text.substr(hash + 1);
    return true;
}

// The host name; "Root Node" when the system gives none.
std::string GetComputerNameText()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "Root Node";
    return name;
}

std::vector<DeviceSource> NetworkAdapterSources(const std::vector<vxplatform::NetworkAdapterInfo>& adapters,
                                                const std::string& computerName)
{
    std::vector<DeviceSource> sources;
    for (const vxplatform::NetworkAdapterInfo& adapter : adapters)
    {
        if (!adapter.up || adapter.loopback) continue;
        // An IPv4 address wins over IPv6 whatever order the system lists them in.
        std::string address = !adapter.ipv4.empty() ? adapter.ipv4.back()
                              : !adapter.ipv6.empty() ? adapter.ipv6.back()
                                                      : std::string();
        if (address.empty() || address == "0.0.0.0") continue;
        sources.push_back({adapter.mac, adapter.name, address});
    }
    sources.push_back({computerName, "localhost", "127.0.0.1"});
    return sources;
}

DeviceSourceList::DeviceSourceList(uint32_t mask) : omitMask(mask), adapterSource(vxplatform::ListNetworkAdapters) {}

std::vector<DeviceSource>* DeviceSourceList::GetFamilyList(int family)
{
    return family >= 1 && family <= kDeviceFamilyCount ? &mLists[static_cast<size_t>(family - 1)] : nullptr;
}

const std::vector<DeviceSource>* DeviceSourceList::GetFamilyList(int family) const
{
    return family >= 1 && family <= kDeviceFamilyCount ? &mLists[static_cast<size_t>(family - 1)] : nullptr;
}

void DeviceSourceList::RequestRefresh(int family, Reason reason)
{
    ClusterLink& cluster = GetClusterLink();
    if (cluster.IsEnabled())
    {
        // The usual routing: from the Primary to every connected machine, from any other
        // machine to the Primary.
        const std::string payload = "{\"Data\":{\"Type\":" + std::to_string(family) + "}}";
        cluster.SendCommand(VornetCommand_DRT, payload, nullptr);
    }
    Refresh(family, reason);
}

bool DeviceSourceList::FamilyInUse(int family)
{
    const DeviceController* devices = GetDeviceController();
    if (!devices) return false;
    std::vector<int32_t> types;
    for (int32_t type = kFirstDeviceTypeId; type <= kLastDeviceTypeId; ++type)
        if (const DeviceTypeInfo* info = FindDeviceTypeInfo(type); info && info->family == family) types.push_back(type);
    std::vector<VDeviceNode*> found;
    return !types.empty() && devices->CollectDevicesByType(found, types) && !found.empty();
}

void DeviceSourceList::Refresh(int family, Reason reason)
{
    // Every family in turn, the adapters first when all are asked for. The SICK scan is a
    // broadcast out of every adapter: unasked, it runs only for a project that has the camera.
    if (family == DeviceFamily_AllButNetwork || family == DeviceFamily_All)
        for (int f = family == DeviceFamily_All ? DeviceFamily_Network : DeviceFamily_Spout; f <= DeviceFamily_DirectShow; ++f)
        {
            if (f == DeviceFamily_SickVisionary && reason == Reason::Automatic && !FamilyInUse(f)) continue;
            RefreshFamily(f);
        }
    else
        RefreshFamily(family);

    if (GetClusterLink().IsEnabled() && family != DeviceFamily_Network && !IsLocalPrimary())
        if (const auto& announce = GetDeviceSourceScanners().announceDevicesChanged) announce(LocalDataAddress());
}

void DeviceSourceList::RefreshFamily(int family)
{
    if (IsOmitted(family)) return;
    switch (family)
    {
    case DeviceFamily_Network: ScanNetworkInterfaces(); break;
    case DeviceFamily_Spout: ScanSpoutSenders(); break;
    case DeviceFamily_MidiIn: ScanMidiInputs(); break;
    case DeviceFamily_MidiOut: ScanMidiOutputs(); break;
    case DeviceFamily_AudioOut: ScanAudioOutputs(); break;
    case DeviceFamily_AudioIn: ScanAudioInputs(); break;
    case DeviceFamily_Blackmagic: ScanBlackmagicDevices(); break;
    case DeviceFamily_Zed: ScanZedCameras(); break;
    case DeviceFamily_RealSense: ScanRealSenseCameras(); break;
    case DeviceFamily_Oak: ScanOakCameras(); break;
    case DeviceFamily_DirectShow: ScanDirectShowDevices(); break;
    case DeviceFamily_Prime:
    case DeviceFamily_SickVisionary:
    {
        LogMessage(kCategory, LogLevel_Info, family == DeviceFamily_Prime ? "Loading Prime ..." : "Loading SickVIsionary ...");
        // A scan still running keeps its list; a new request waits until its thread is gone.
        if (IsScanning(family)) break;
        std::vector<DeviceSource>& list = *GetFamilyList(family);
        list.clear();
        if (const auto& start = GetDeviceSourceScanners().startCameraScan) start(family, list);
        break;
    }
    default: break;  // 7 and anything else: nothing to scan
    }
}

bool DeviceSourceList::IsScanning(int family) const
{
    const auto& running = GetDeviceSourceScanners().cameraScanRunning;
    return (family == DeviceFamily_Prime || family == DeviceFamily_SickVisionary) && running && running(family);
}

int DeviceSourceList::FindSource(const std::string& key, int family) const
{
    const std::vector<DeviceSource>* list = GetFamilyList(family);
    if (!list) return -1;
    const size_t tilde = key.rfind('~');
    const std::string name = tilde == std::string::npos ? key : key.substr(0, tilde);
    for (size_t i = 0; i < list->size(); ++i)
    {
        const DeviceSource& source = (*list)[i];
        if (source.Name != name) continue;
        if (tilde == std::string::npos || key.compare(tilde + 1, std::string::npos, source.Details) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool DeviceSourceList::HasZedSource(const std::string& name) const
{
    const std::vector<DeviceSource>& list = *GetFamilyList(DeviceFamily_Zed);
    return std::any_of(list.begin(), list.end(), [&name](const DeviceSource& s) { return s.Name == name; });
}

void DeviceSourceList::AddSource(int family, const std::string& address, const std::string& name)
{
    if (std::vector<DeviceSource>* list = GetFamilyList(family)) list->push_back({std::string(), name, address});
}

void DeviceSourceList::ScanNetworkInterfaces()
{
    LogMessage(kCategory, LogLevel_Info, "Loading NIC ...");
    // A list that cannot be read leaves the "localhost" entry alone.
    std::vector<vxplatform::NetworkAdapterInfo> adapters;
    if (adapterSource) adapters = adapterSource();
    std::vector<DeviceSource>& list = *GetFamilyList(DeviceFamily_Network);
    list = NetworkAdapterSources(adapters, GetComputerNameText());
    LogMessage(kCategory, LogLevel_Info, "%d NIC found ...", static_cast<int>(list.size()));
}

void DeviceSourceList::ScanNothing(int family, const char* label)
{
    LogMessage(kCategory, LogLevel_Info, "Loading %s ...", label);
    GetFamilyList(family)->clear();
    LogMessage(kCategory, LogLevel_Info, "0 %s sources found ...", label);
}

const char* SpoutFormatText(uint32_t format)
{
    switch (format)
    {
    case 0: return "DirectX: Unknown";
    case 21: return "DirectX 9: ARGB";
    case 22: return "DirectX 9: XRGB";
    case 28: return "DirectX 11: RGBA";
    case 87: return "DirectX 11: BGRA";
    case 88: return "DirectX 11: BGRX";
    default: return "Unknown format";
    }
}

std::string SpoutSourceDetails(const SpoutSenderRecord& sender)
{
    return std::to_string(sender.width) + "x" + std::to_string(sender.height) + "px (" + SpoutFormatText(sender.format) + ")";
}

// The video devices list the Spout senders, the cameras' own subsystem the attached cameras.
void DeviceSourceList::ScanSpoutSenders()
{
    const auto& lister = GetDeviceSourceScanners().spoutSenders;
    if (!lister) return ScanNothing(DeviceFamily_Spout, "SPOUT");
    LogMessage(kCategory, LogLevel_Info, "Loading %s ...", "SPOUT");
    std::vector<DeviceSource>& list = *GetFamilyList(DeviceFamily_Spout);
    list.clear();
    const std::string address = LocalDataAddress();
    for (const SpoutSenderRecord& sender : lister()) list.push_back({SpoutSourceDetails(sender), sender.name, address});
    LogMessage(kCategory, LogLevel_Info, "%d %s sources found ...", static_cast<int>(GetFamilyList(DeviceFamily_Spout)->size()), "SPOUT");
}
void DeviceSourceList::ScanZedCameras() { ScanAttachedCameras(DeviceFamily_Zed, "ZED"); }
void DeviceSourceList::ScanRealSenseCameras() { ScanAttachedCameras(DeviceFamily_RealSense, "RealSense"); }
void DeviceSourceList::ScanOakCameras() { ScanAttachedCameras(DeviceFamily_Oak, "OAK"); }
void DeviceSourceList::ScanDirectShowDevices()
{
    // A capture layer that fails while it lists its devices would fail the same way at every
    // later scan: the family is switched off for the rest of the run, and the scan's caller (a
    // device's constructor, a frame's refresh) goes on.
    try
    {
        ScanAttachedCameras(DeviceFamily_DirectShow, "DirectShowCapture");
    }
    catch (...)
    {
        LogMessage("DirectShow", LogLevel_Error, "Failed to scan for DirectShowCapture sources ...");
        omitMask |= 1u << DeviceFamily_DirectShow;
        GetFamilyList(DeviceFamily_DirectShow)->clear();
        LogMessage(kCategory, LogLevel_Info, "%d %s sources found ...", 0, "DirectShowCapture");
    }
}

void DeviceSourceList::ScanAttachedCameras(int family, const char* label)
{
    const auto& lister = GetDeviceSourceScanners().attachedCameras;
    if (!lister) return ScanNothing(family, label);
    LogMessage(kCategory, LogLevel_Info, "Loading %s ...", label);
    GetFamilyList(family)->clear();
    std::vector<DeviceSource>& list = *GetFamilyList(family);
    for (DeviceSource& source : lister(family)) list.push_back(std::move(source));
    LogMessage(kCategory, LogLevel_Info, "%d %s sources found ...", static_cast<int>(GetFamilyList(family)->size()), label);
}

void DeviceSourceList::ScanBlackmagicDevices()
{
    const auto& cards = GetDeviceSourceScanners().blackmagicCards;
    if (!cards)
    {
        ScanNothing(DeviceFamily_Blackmagic, "BLACKMAGIC");
        blackmagicState = 0;
        return;
    }
    LogMessage(kCategory, LogLevel_Info, "Loading BLACKMAGIC ...");
    std::vector<DeviceSource>& list = *GetFamilyList(DeviceFamily_Blackmagic);
    // Once the driver could not be reached the family stays off.
    if (blackmagicState == 2)
    {
        if (!blackmagicError.empty()) LogMessage(kCategory, LogLevel_Error, "%s", blackmagicError.c_str());
        else LogMessage(kCategory, LogLevel_Info, "0 BLACKMAGIC sources found ...");
        return;
    }
    list.clear();
    std::vector<std::string> names;
    std::string error;
    if (!cards(names, error))
    {
        blackmagicState = 2;
        blackmagicError = error;
        if (!error.empty()) LogMessage(kCategory, LogLevel_Error, "%s", error.c_str());
        else LogMessage(kCategory, LogLevel_Info, "0 BLACKMAGIC sources found ...");  // no driver here
        return;
    }
    const std::string address = LocalDataAddress();
    for (size_t i = 0; i < names.size(); ++i) list.push_back({std::to_string(i), names[i], address});
    blackmagicState = 0;
    LogMessage(kCategory, LogLevel_Info, "%d BLACKMAGIC sources found ...", static_cast<int>(list.size()));
}

void DeviceSourceList::ScanMidi(int family, const char* label, const std::function<std::vector<std::string>()>& ports)
{
    LogMessage(kCategory, LogLevel_Info, "Loading %s ...", label);
    std::vector<DeviceSource>& list = *GetFamilyList(family);
    list.clear();
    const std::string address = LocalDataAddress();
    if (ports)
    {
        const std::vector<std::string> names = ports();
        for (size_t i = 0; i < names.size(); ++i) list.push_back({std::to_string(i), names[i], address});
    }
    LogMessage(kCategory, LogLevel_Info, "%d %s sources found ...", static_cast<int>(list.size()), label);
}

void DeviceSourceList::ScanMidiInputs() { ScanMidi(DeviceFamily_MidiIn, "MIDI", GetDeviceSourceScanners().midiInputs); }
void DeviceSourceList::ScanMidiOutputs() { ScanMidi(DeviceFamily_MidiOut, "MIDI OUT", GetDeviceSourceScanners().midiOutputs); }

void DeviceSourceList::ScanAudio(int family, const char* label, const char* category,
                                 const std::function<std::vector<std::pair<std::string, std::string>>()>& devices)
{
    LogMessage(kCategory, LogLevel_Info, "Loading %s ...", label);
    std::vector<DeviceSource>& list = *GetFamilyList(family);
    std::vector<std::string> kept;
    for (const DeviceSource& s : list) kept.push_back(s.Name);
    list.clear();
    std::vector<std::pair<std::string, std::string>> pairs{{"None", "-1"}};
    if (devices)
        for (auto& pair : devices()) pairs.push_back(std::move(pair));
    const std::string address = LocalDataAddress();
    for (const auto& [name, key] : pairs)
    {
        list.push_back({key, name, address});
        auto found = std::find(kept.begin(), kept.end(), name);
        if (found != kept.end())
            kept.erase(found);
        else if (name != "None")
            LogMessage(category, LogLevel_Info, "New device: \"%s\"", name.c_str());
    }
    for (const std::string& name : kept)
        if (name != "None") LogMessage(category, LogLevel_Info, "Device removed: \"%s\"", name.c_str());
    LogMessage(kCategory, LogLevel_Info, "%d %s sources found ...", static_cast<int>(list.size()), label);
}

void DeviceSourceList::ScanAudioOutputs()
{
    ScanAudio(DeviceFamily_AudioOut, "AUDIO OUT", "Audio sender", GetDeviceSourceScanners().audioOutputs);
}

void DeviceSourceList::ScanAudioInputs()
{
    ScanAudio(DeviceFamily_AudioIn, "AUDIO IN", "Audio receiver", GetDeviceSourceScanners().audioInputs);
}
