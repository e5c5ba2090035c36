// Device source discovery: the adapter list as family 1 sees it, "-omit", the audio scans'
// new and removed devices, source look-up by key and the cluster's refresh requests.
#include "devices/DeviceSourceList.h"

#include "support/StandInMachineEntry.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace
{
using vxplatform::NetworkAdapterInfo;

NetworkAdapterInfo Adapter(const char* name, std::vector<std::string> v4, std::vector<std::string> v6 = {},
                           bool up = true, bool loopback = false)
{
    NetworkAdapterInfo a;
    a.name = name;
    a.mac = "0A-0B-0C-0D-0E-0F";
    a.up = up;
    a.loopback = loopback;
    a.ipv4 = std::move(v4);
    a.ipv6 = std::move(v6);
    return a;
}

std::vector<std::string> Addresses(const std::vector<DeviceSource>& list)
{
    std::vector<std::string> out;
    for (const DeviceSource& s : list) out.push_back(s.Addr);
    return out;
}

TEST(DeviceSourceList, AdapterSourcesFollowTheRulesOfFamilyOne)
{
    struct Case
    {
        const char* what;
        std::vector<NetworkAdapterInfo> adapters;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        {"no adapter up: localhost alone", {Adapter("eth0", {"10.0.0.2"}, {}, false)}, {"127.0.0.1"}},
        {"the loop-back adapter is left out", {Adapter("lo", {"127.0.0.1"}, {"::1"}, true, true)}, {"127.0.0.1"}},
        {"an adapter whose only address is 0.0.0.0", {Adapter("eth0", {"0.0.0.0"})}, {"127.0.0.1"}},
        {"an adapter without any address", {Adapter("eth0", {})}, {"127.0.0.1"}},
        {"IPv4 wins over IPv6 listed first", {Adapter("eth0", {"10.0.0.2"}, {"fe80::1"})}, {"10.0.0.2", "127.0.0.1"}},
        {"IPv6 when there is no IPv4", {Adapter("eth0", {}, {"fe80::1", "fd00::2"})}, {"fd00::2", "127.0.0.1"}},
        {"the last IPv4 address", {Adapter("eth0", {"10.0.0.2", "10.0.0.3"})}, {"10.0.0.3", "127.0.0.1"}},
        {"adapters in order", {Adapter("eth0", {"10.0.0.2"}), Adapter("eth1", {"192.168.1.4"})},
         {"10.0.0.2", "192.168.1.4", "127.0.0.1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Addresses(NetworkAdapterSources(c.adapters, "host")), c.addresses) << c.what;

    const std::vector<DeviceSource> list = NetworkAdapterSources({Adapter("eth0", {"10.0.0.2"})}, "studio-pc");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "eth0");
    EXPECT_EQ(list[0].Details, "0A-0B-0C-0D-0E-0F");
    EXPECT_EQ(list[1].Name, "localhost");
    EXPECT_EQ(list[1].Details, "studio-pc");
}

// The system's own list, read for real: localhost last, and every IPv4 adapter the cluster
// settings list appears with its address.
TEST(DeviceSourceList, TheNetworkScanReadsThisComputersAdapters)
{
    CapturedLog log;
    DeviceSourceList sources;
    sources.Refresh(DeviceFamily_Network);
    const std::vector<DeviceSource>& list = *sources.GetFamilyList(DeviceFamily_Network);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().Name, "localhost");
    EXPECT_EQ(list.back().Addr, "127.0.0.1");
    EXPECT_EQ(list.back().Details, GetComputerNameText());
    const std::vector<std::string> found = Addresses(list);
    for (const auto& nic : vxplatform::ListNetworkInterfaces())
    {
        const bool sameAdapterHasAnother = std::any_of(list.begin(), list.end(), [&](const DeviceSource& s) {
            return s.Name == nic.description;
        });
        EXPECT_TRUE(sameAdapterHasAnother) << nic.description;
    }
    EXPECT_TRUE(log.Has("Devices", "Loading NIC ..."));
    EXPECT_TRUE(log.Has("Devices", std::to_string(list.size()) + " NIC found ..."));
}

TEST(DeviceSourceList, OmittedFamiliesAreNeverScanned)
{
    CapturedLog log;
    DeviceSourceList sources((1u << 8) | (1u << 14));
    sources.adapterSource = [] { return std::vector<NetworkAdapterInfo>{}; };
    sources.Refresh(DeviceFamily_All, DeviceSourceList::Reason::Asked);
    sources.Refresh(DeviceFamily_Blackmagic);
    sources.Refresh(DeviceFamily_DirectShow);
    EXPECT_FALSE(log.Has("Devices", "BLACKMAGIC"));
    EXPECT_FALSE(log.Has("Devices", "DirectShowCapture"));
    EXPECT_EQ(sources.blackmagicState, -1);
    for (const char* scanned : {"Loading NIC ...", "Loading SPOUT ...", "Loading MIDI ...", "Loading MIDI OUT ...",
                                "Loading AUDIO OUT ...", "Loading AUDIO IN ...", "Loading ZED ...",
                                "Loading RealSense ...", "Loading OAK ...", "Loading Prime ...",
                                "Loading SickVIsionary ..."})
        EXPECT_TRUE(log.Has("Devices", scanned)) << scanned;
}

class ScannerSlots : public ::testing::Test
{
protected:
    void TearDown() override { GetDeviceSourceScanners() = DeviceSourceScanners(); }
};

TEST_F(ScannerSlots, AudioScansLogNewAndRemovedDevicesOnce)
{
    std::vector<std::pair<std::string, std::string>> devices{{"Speakers", "k1"}, {"Headphones", "k2"}};
    GetDeviceSourceScanners().audioOutputs = [&] { return devices; };
    DeviceSourceList sources;
    {
        CapturedLog log;
        sources.Refresh(DeviceFamily_AudioOut);
        EXPECT_TRUE(log.Has("Audio sender", "New device: \"Speakers\""));
        EXPECT_TRUE(log.Has("Audio sender", "New device: \"Headphones\""));
        EXPECT_FALSE(log.Has("Audio sender", "\"None\""));
        EXPECT_TRUE(log.Has("Devices", "3 AUDIO OUT sources found ..."));
    }
    {
        CapturedLog log;
        sources.Refresh(DeviceFamily_AudioOut);
        EXPECT_FALSE(log.Has("Audio sender", "New device"));
        EXPECT_FALSE(log.Has("Audio sender", "Device removed"));
    }
    devices.erase(devices.begin());
    {
        CapturedLog log;
        sources.Refresh(DeviceFamily_AudioOut);
        EXPECT_TRUE(log.Has("Audio sender", "Device removed: \"Speakers\""));
        EXPECT_FALSE(log.Has("Audio sender", "New device"));
    }
    const std::vector<DeviceSource>& list = *sources.GetFamilyList(DeviceFamily_AudioOut);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Name, "None");
    EXPECT_EQ(list[0].Details, "-1");
    EXPECT_EQ(list[1].Name, "Headphones");
    EXPECT_EQ(list[1].Details, "k2");
    EXPECT_EQ(list[1].Addr, LocalDataAddress());
}

TEST_F(ScannerSlots, FindSourceMatchesNameAloneOrNameAndDetails)
{
    GetDeviceSourceScanners().audioInputs = [] {
        return std::vector<std::pair<std::string, std::string>>{{"Line in", "{a}"}, {"Line in", "{b}"}, {"Mic", "{c}"}};
    };
    GetDeviceSourceScanners().midiInputs = [] { return std::vector<std::string>{"Port A 0", "Port B 1"}; };
    DeviceSourceList sources;
    sources.Refresh(DeviceFamily_AudioIn);
    sources.Refresh(DeviceFamily_MidiIn);
    struct Case
    {
        const char* key;
        int family;
        int index;
    };
    for (const Case c : {Case{"Line in~{b}", 6, 2}, Case{"Line in~{a}", 6, 1}, Case{"Line in", 6, 1},
                         Case{"Line in~{z}", 6, -1}, Case{"Mic~{c}", 6, 3}, Case{"Port B 1", 3, 1},
                         Case{"Port B 1", 4, -1}, Case{"anything", 0, -1}, Case{"anything", 17, -1}})
        EXPECT_EQ(sources.FindSource(c.key, c.family), c.index) << c.key << " in " << c.family;
    EXPECT_EQ((*sources.GetFamilyList(DeviceFamily_MidiIn))[1].Details, "1");
}

// A Spout source names its sender and tells the size and format it shares, in the words the
// run-on list shows after the name.
TEST_F(ScannerSlots, SpoutSourcesCarryTheSendersSizeAndFormat)
{
    GetDeviceSourceScanners().spoutSenders = [] {
        std::vector<SpoutSenderRecord> senders;
        for (uint32_t format : {0u, 21u, 22u, 28u, 87u, 88u, 10u})
            senders.push_back({"Sender " + std::to_string(format), 1920, 1080, format});
        return senders;
    };
    DeviceSourceList sources;
    CapturedLog log;
    sources.Refresh(DeviceFamily_Spout);
    const std::vector<DeviceSource>& list = *sources.GetFamilyList(DeviceFamily_Spout);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Sender 0", "1920x1080px (DirectX: Unknown)"},  {"Sender 21", "1920x1080px (DirectX 9: ARGB)"},
        {"Sender 22", "1920x1080px (DirectX 9: XRGB)"},  {"Sender 28", "1920x1080px (DirectX 11: RGBA)"},
        {"Sender 87", "1920x1080px (DirectX 11: BGRA)"}, {"Sender 88", "1920x1080px (DirectX 11: BGRX)"},
        {"Sender 10", "1920x1080px (Unknown format)"}};
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(list[i].Name, expected[i].first);
        EXPECT_EQ(list[i].Details, expected[i].second);
        EXPECT_EQ(list[i].Addr, LocalDataAddress());
    }
    EXPECT_TRUE(log.Has("Devices", "7 SPOUT sources found ..."));
}

// A capture layer that fails while it lists its devices: the scan says so, still tells its count,
// and the family is not scanned again for the rest of the run.
TEST_F(ScannerSlots, AFailingCaptureScanSwitchesTheFamilyOffAndSaysSo)
{
    int listings = 0;
    GetDeviceSourceScanners().attachedCameras = [&](int family) -> std::vector<DeviceSource> {
        if (family != DeviceFamily_DirectShow) return {};
        ++listings;
        throw std::runtime_error("capture layer gone");
    };
    DeviceSourceList sources;
    {
        CapturedLog log;
        EXPECT_NO_THROW(sources.Refresh(DeviceFamily_DirectShow));
        EXPECT_TRUE(log.Has("DirectShow", "Failed to scan for DirectShowCapture sources ..."));
        EXPECT_TRUE(log.Has("Devices", "0 DirectShowCapture sources found ..."));
    }
    EXPECT_TRUE(sources.IsOmitted(DeviceFamily_DirectShow));
    EXPECT_TRUE(sources.GetFamilyList(DeviceFamily_DirectShow)->empty());
    EXPECT_NO_THROW(sources.Refresh(DeviceFamily_AllButNetwork));
    EXPECT_EQ(listings, 1);
    EXPECT_FALSE(sources.IsOmitted(DeviceFamily_Oak)) << "the other camera families scan on";
}

TEST_F(ScannerSlots, ACameraScanStillRunningIsNotStartedAgain)
{
    int starts = 0;
    bool running = false;
    GetDeviceSourceScanners().startCameraScan = [&](int, std::vector<DeviceSource>& list) {
        ++starts;
        running = true;
        list.push_back({"", "Prime 13", "127.0.0.1"});
    };
    GetDeviceSourceScanners().cameraScanRunning = [&](int) { return running; };
    DeviceSourceList sources;
    sources.RefreshFamily(DeviceFamily_Prime);
    sources.RefreshFamily(DeviceFamily_Prime);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(sources.GetFamilyList(DeviceFamily_Prime)->size(), 1u);
    EXPECT_TRUE(sources.IsScanning(DeviceFamily_Prime));
    running = false;
    sources.RefreshFamily(DeviceFamily_Prime);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(sources.GetFamilyList(DeviceFamily_Prime)->size(), 1u);
}

// A cluster machine that is not the Primary announces its changed sources, except for the
// adapters; a request in an active cluster goes to the other machines as DRT.
TEST_F(ScannerSlots, RefreshesInAClusterAreAnnouncedAndRequested)
{
    StandInMachineEntry local;
    local.SetRole(MachineRole_Secondary);
    MachineEntryList().insert(MachineEntryList().begin(), &local);
    RecordingClusterLink& cluster = DefaultClusterLink();
    cluster.enabled = true;
    cluster.sent.clear();
    std::vector<std::string> announced;
    GetDeviceSourceScanners().announceDevicesChanged = [&](const std::string& who) { announced.push_back(who); };

    DeviceSourceList sources;
    sources.adapterSource = [] { return std::vector<NetworkAdapterInfo>{}; };
    sources.Refresh(DeviceFamily_Network);
    EXPECT_TRUE(announced.empty());
    sources.Refresh(DeviceFamily_All);
    EXPECT_EQ(announced, std::vector<std::string>{local.DataAddr()});
    EXPECT_TRUE(cluster.sent.empty());

    sources.RequestRefresh(DeviceFamily_MidiIn);
    ASSERT_EQ(cluster.sent.size(), 1u);
    EXPECT_EQ(cluster.sent[0].command, VornetCommand_DRT);
    EXPECT_EQ(cluster.sent[0].payload, "{\"Data\":{\"Type\":3}}");
    EXPECT_EQ(announced.size(), 2u);

    local.SetRole(MachineRole_Primary);
    sources.Refresh(DeviceFamily_AllButNetwork);
    EXPECT_EQ(announced.size(), 2u);

    cluster.enabled = false;
    cluster.sent.clear();
    sources.RequestRefresh(DeviceFamily_MidiIn);
    EXPECT_TRUE(cluster.sent.empty());
    MachineEntryList().erase(MachineEntryList().begin());
}
}  // namespace
