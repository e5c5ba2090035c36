// The real start-up, in a network of its own with two adapters (a veth pair, both ends here):
// the cluster runs on the second adapter, as the machine preference "NICData" names it, with a
// Vorsync session; a project reset (File > New, every open) leaves the cluster (its discovery
// channel and the Vorsync channel closed, the session ended, the switch off) and puts the fresh local entry back onto
// that adapter, not onto loopback, where the channel opens again once the cluster is switched
// on. And a show opened on a cluster machine: its announcement after the load carries the
// names and ports the show gives it, and its devices open on the machines it runs them on.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "cluster/DiscoveryPeerKit.h"
#include "cluster/MachineList.h"
#include "cluster/MulticastController.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetController.h"
#include "cluster/VorsyncController.h"
#include "core/util/Preferences.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/VDeviceNode.h"
#include "core/util/ProjectPath.h"
#include "platform_app/AppSettings.h"
#include "support/TestFolders.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class ResetProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        VornetController* vornet = GetVornetController();
        VorsyncController* vorsync = GetVorsyncController();
        ProjectManager* pm = GetProjectManager();
        const DeviceSourceList* sources = GetDeviceSources();
        if (!vornet || !vorsync || !pm || !sources) return;
        if (done)
        {
            // Off from the reset on; switched on again (as a show's "Vornet" section does), the
            // channel opens on the chosen adapter.
            ++framesAfter;
            if (framesAfter <= 5)
                stayedClosed = stayedClosed && !vornet->enabled && !vornet->discovery->IsOpen() && !vorsync->ChannelOpen();
            if (framesAfter == 5) vornet->enabled = true;
            if (!reopened && vornet->discovery->IsOpen())
            {
                reopened = true;
                reopenedOn = vornet->discovery->interfaceAddress;
            }
            return;
        }
        if (chosen.empty())
        {
            // The second adapter of the machine's list (the first is what a fresh entry would
            // take): chosen as the Preferences window chooses it.
            const std::vector<DeviceSource>& nics = *sources->GetFamilyList(DeviceFamily_Network);
            std::vector<std::string> own;
            for (const DeviceSource& nic : nics)
                if (nic.Addr.rfind("10.6", 0) == 0) own.push_back(nic.Addr);
            if (own.size() < 2 || pm->IsLoading()) return;
            chosen = own[1];
            SetPreferenceString("NICData", chosen);
            SetPreferenceString("NICSync", chosen);
            vornet->SelectNetworkInterface(chosen, 0);
            vornet->SelectNetworkInterface(chosen, 1);
            vorsync->Start(true);
            return;
        }
        const VorexaDeviceNode& local = GetMachineList().Local();
        if (!vornet->discovery->IsOpen() || !vorsync->Session()) return;
        before = local.DataAddr();
        pm->ClearProject();
        after = GetMachineList().Local().DataAddr();
        afterSync = GetMachineList().Local().info.SyncAddr;
        vornetOff = !vornet->discovery->IsOpen();
        switchOff = !vornet->enabled;
        vorsyncOff = vorsync->Session() == nullptr;
        syncChannelOff = !vorsync->ChannelOpen();
        done = true;
    }
    int updates = 0, framesAfter = 0;
    bool done = false, vornetOff = false, vorsyncOff = false, syncChannelOff = false, switchOff = false, stayedClosed = true,
         reopened = false;
    std::string chosen, before, after, afterSync, reopenedOn;
};
}  // namespace

namespace
{
// The runs happen in this test program started again inside a user and network namespace of
// its own (lo with multicast, then `network`): the whole program runs there, in a process of its
// own rather than a fork of this busy one. In the outer run: the inner run's exit status (77
// when this machine has no such namespace) and its output; -1 inside, where the test goes on.
int RunAgainInOwnNamespace(const char* inside, const char* test, const std::string& network, std::string& output)
{
    if (std::getenv(inside)) return -1;
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return 99;
    vxtest::TempFolder folder;
    const std::string out = (folder.Path() / "run.log").string();
    const std::string command = std::string(inside) +
                                "=1 /usr/bin/unshare -rn /bin/sh -c '"
                                "/usr/sbin/ip link set lo up && /usr/sbin/ip link set lo multicast on && "
                                "/usr/sbin/ip route add 224.0.0.0/4 dev lo" +
                                network + " || exit 77; exec \"$0\" --gtest_filter=" + test + "' \"" + self +
                                "\" >\"" + out + "\" 2>&1";
    const int status = std::system(command.c_str());
    output = vxtest::ReadFile(out).substr(0, 6000);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}
}  // namespace

// The run has a veth pair's two ends as its adapters.
TEST(ClusterProjectReset, TheResetStopsTheClusterAndKeepsTheChosenAdapter)
{
    std::string output;
    const std::string veth = " && /usr/sbin/ip link add vxnic0 type veth peer name vxnic1"
                             " && /usr/sbin/ip addr add 10.61.0.1/24 dev vxnic0 && /usr/sbin/ip addr add 10.62.0.1/24 dev vxnic1"
                             " && /usr/sbin/ip link set vxnic0 up && /usr/sbin/ip link set vxnic1 up";
    if (const int outer = RunAgainInOwnNamespace(
            "VX_CLUSTER_RESET_INSIDE", "ClusterProjectReset.TheResetStopsTheClusterAndKeepsTheChosenAdapter", veth, output);
        outer >= 0)
    {
        if (outer == 77) GTEST_SKIP() << "no user and network namespace with veth here";
        EXPECT_EQ(outer, 0) << output;
        return;
    }
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    ResetProbe app;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataClusterReset_" + std::to_string(getpid()), 200, {"-vornet"}), 0);
    ASSERT_TRUE(app.done) << "the cluster never ran on the chosen adapter";
    EXPECT_EQ(app.before, app.chosen);
    EXPECT_EQ(app.after, app.chosen) << "the fresh local entry is back on the chosen adapter";
    EXPECT_EQ(app.afterSync, app.chosen);
    EXPECT_TRUE(app.vornetOff) << "the discovery channel closed";
    EXPECT_TRUE(app.vorsyncOff) << "the session ended";
    EXPECT_TRUE(app.syncChannelOff) << "the Vorsync channel of the old project outlived the reset";
    EXPECT_TRUE(app.switchOff) << "the reset switches the cluster off";
    EXPECT_TRUE(app.stayedClosed) << "the switch came back on by itself after the reset";
    EXPECT_TRUE(app.reopened) << "the cluster, switched on, opened its channel again";
    EXPECT_EQ(app.reopenedOn, app.chosen);
}

namespace
{
// The discovery group and port the run's preferences give the cluster.
bool OwnDiscoveryChannel(const fs::path& configDir, std::string& group, int& port)
{
    rapidjson::Document prefs;
    prefs.Parse(vxtest::ReadFile(configDir / "preferences.json").c_str());
    if (!prefs.IsObject() || !prefs.HasMember("VornetCastAddr") || !prefs.HasMember("VornetCastPort")) return false;
    group = prefs["VornetCastAddr"].GetString();
    port = prefs["VornetCastPort"].GetInt();
    return true;
}

// A cluster machine opens a show once its channel runs; another machine on the group collects
// this machine's announcements and notices from then on.
class AnnouncementProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        VornetController* vornet = GetVornetController();
        ProjectManager* pm = GetProjectManager();
        if (!vornet || !pm || finished) return;
        if (!requested)
        {
            if (pm->IsLoading() || !vornet->discovery->IsOpen() || ++openFrames < 20) return;
            listener->Drain();
            requested = true;
            pm->RequestOpenProjectFile(show);
            return;
        }
        for (const std::string& datagram : listener->Drain("127.0.0.1")) Take(datagram);
        if (!loaded)
        {
            loaded = !pm->IsLoading() && !pm->finalizeAfterLoad && CurrentProjectPath() == show;
            return;
        }
        // Time after the load for an announcement and a notice to leave, one datagram a frame.
        if (++framesAfterLoad >= 120) finished = true;
    }
    void Take(const std::string& datagram)
    {
        if (datagram.size() < 13) return;
        const int type = datagram[9];
        if (type == 1 || type == 3)
        {
            const int index = static_cast<unsigned char>(datagram[10]), count = static_cast<unsigned char>(datagram[11]);
            if (index == 0) pieces.clear();
            if (index != static_cast<int>(pieces.size())) return;
            pieces.push_back(datagram.substr(13));
            if (static_cast<int>(pieces.size()) != count) return;
            std::string whole;
            for (const std::string& piece : pieces) whole += piece;
            announcements.push_back(whole);
            noticeAfterAnnouncement = false;
            pieces.clear();
        }
        else if (type == 7 && !announcements.empty())
            noticeAfterAnnouncement = true;
    }
    fs::path show;
    vxtest::GroupSocket* listener = nullptr;
    int openFrames = 0, framesAfterLoad = 0;
    bool requested = false, loaded = false, finished = false, noticeAfterAnnouncement = false;
    std::vector<std::string> pieces, announcements;
};
}  // namespace

TEST(ClusterProjectReset, AShowOpenedOnAClusterMachineIsAnnouncedWithItsNamesAndPorts)
{
    std::string output;
    if (const int outer = RunAgainInOwnNamespace("VX_CLUSTER_ANNOUNCE_INSIDE",
                                                 "ClusterProjectReset.AShowOpenedOnAClusterMachineIsAnnouncedWithItsNamesAndPorts", "", output);
        outer >= 0)
    {
        if (outer == 77) GTEST_SKIP() << "no user and network namespace here";
        EXPECT_EQ(outer, 0) << output;
        return;
    }
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    std::string group;
    int port = 0;
    ASSERT_TRUE(OwnDiscoveryChannel(folders.ConfigDir(), group, port));
    vxtest::GroupSocket listener(group.c_str(), port, "127.0.0.2");
    // The show makes this machine (127.0.0.1) the Secondary "stage-left" of "STAGE-A", listening
    // on ports of its own.
    const fs::path show = folders.Folder() / "Show" / "Show.vx";
    fs::create_directories(show.parent_path());
    vxtest::WriteFile(show, R"({"Vornet": {"Enabled": true}, "Devices": {"Nodes": [], "VornetNodes": [
      {"VXType": 11, "Type": 10021, "Name": "stage-a", "MachineName": "STAGE-A", "GroupName": "Group1",
       "DataAddr": "127.0.0.9", "SyncAddr": "127.0.0.9", "NodeRole": 0, "PortData": -1, "PortSync": -1},
      {"VXType": 11, "Type": 10021, "Name": "stage-left", "MachineName": "vxl", "GroupName": "STAGE-A",
       "DataAddr": "127.0.0.1", "SyncAddr": "127.0.0.1", "NodeRole": 1, "PortData": 47301, "PortSync": 47311}]}})");
    AnnouncementProbe app;
    app.show = show;
    app.listener = &listener;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataClusterAnnounce_" + std::to_string(getpid()), 600, {"-vornet"}), 0);
    ASSERT_TRUE(app.requested) << "the cluster's channel never opened";
    ASSERT_TRUE(app.loaded) << "the show was never opened";
    ASSERT_TRUE(app.finished);
    ASSERT_FALSE(app.announcements.empty()) << "nothing was announced after the open";
    // The last announcement says what the show made of this machine.
    rapidjson::Document last = vxtest::ParsePeer(app.announcements.back());
    ASSERT_TRUE(last.IsObject());
    EXPECT_STREQ(last["Name"].GetString(), "stage-left") << app.announcements.back();
    EXPECT_STREQ(last["GroupName"].GetString(), "STAGE-A");
    EXPECT_EQ(last["NodeRole"].GetInt(), 1);
    EXPECT_EQ(last["PortData"].GetInt(), 47301);
    EXPECT_EQ(last["PortSync"].GetInt(), 47311);
    EXPECT_STREQ(last["Project"].GetString(), "Show.vx") << "the open project's file name, as the Vornet window compares it";
    std::printf("[ announced ] %zu announcements after the open; a property notice after the last: %s\n",
                app.announcements.size(), app.noticeAfterAnnouncement ? "yes" : "no");
    // Every announcement after the open carries the show's identity: none of the one before.
    for (const std::string& text : app.announcements)
        EXPECT_NE(text.find("\"stage-left\""), std::string::npos) << text.substr(0, 400);
}

namespace
{
// A cluster machine opens a show whose devices run on the show's Primary; the devices' states
// are read once the load has ended and the cluster has had time to open them.
class RunOnProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        VornetController* vornet = GetVornetController();
        ProjectManager* pm = GetProjectManager();
        DeviceController* devices = GetDeviceController();
        if (!vornet || !pm || !devices || finished) return;
        if (!requested)
        {
            if (pm->IsLoading() || !vornet->discovery->IsOpen() || ++openFrames < 5) return;
            requested = true;
            pm->RequestOpenProjectFile(show);
            return;
        }
        if (!loaded)
        {
            loaded = !pm->IsLoading() && !pm->finalizeAfterLoad && CurrentProjectPath() == show;
            return;
        }
        if (++framesAfterLoad < 60) return;
        std::vector<VDeviceNode*> all;
        devices->CollectDevicesByType(all, {});
        for (VDeviceNode* device : all)
            states.push_back({device->NameText(), device->Running.Value(), device->RunsElsewhere()});
        clusterOn = vornet->enabled;
        finished = true;
    }
    struct State
    {
        std::string name;
        bool running = false, elsewhere = false;
    };
    fs::path show;
    int openFrames = 0, framesAfterLoad = 0;
    bool requested = false, loaded = false, finished = false, clusterOn = false;
    std::vector<State> states;
};
}  // namespace

// The show's devices are read before its cluster settings; each still opens where the show
// runs it: on its Primary, here only as running there (never opened here, never given up).
TEST(ClusterProjectReset, TheDevicesOfAShowOpenWhereTheShowRunsThem)
{
    std::string output;
    if (const int outer = RunAgainInOwnNamespace("VX_CLUSTER_RUNON_INSIDE",
                                                 "ClusterProjectReset.TheDevicesOfAShowOpenWhereTheShowRunsThem", "", output);
        outer >= 0)
    {
        if (outer == 77) GTEST_SKIP() << "no user and network namespace here";
        EXPECT_EQ(outer, 0) << output;
        return;
    }
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    // This machine (127.0.0.1) is the Secondary "stage-left" of the Primary "STAGE-A"; the show
    // has no "Vornet" section, so the cluster stays as this machine runs it. A FreeD receiver
    // takes its cameras on the Primary's adapter "va", an NDI sender (a device without a
    // source family) is ticked for the Primary alone.
    const auto device = [](int id, int type, const char* name, const char* workOn, const char* data) {
        return "{\"VXId\": " + std::to_string(id) + ", \"VXType\": 3, \"Type\": " + std::to_string(type) +
               ", \"Pos\": [100.0, 80.0], \"Name\": \"" + name + "\", \"Running\": true, \"WorkOn\": [\"" + workOn +
               "\"], \"ForwardData\": false, \"DMXIndex\": -1, \"Data\": " + data + "}";
    };
    const fs::path show = folders.Folder() / "Show" / "Show.vx";
    fs::create_directories(show.parent_path());
    vxtest::WriteFile(show, "{\"Devices\": {\"Nodes\": [" +
                                device(8001, 10017, "FreeD receiver 0", "va~127.0.0.9",
                                       R"({"Address": "", "Local Port": 30261, "Latency": 0})") +
                                ", " + device(8002, 10001, "NDI sender 0", "127.0.0.9", "{}") +
                                R"(], "VornetNodes": [
      {"VXType": 11, "Type": 10021, "Name": "stage-a", "MachineName": "STAGE-A", "GroupName": "Group1",
       "DataAddr": "127.0.0.9", "SyncAddr": "127.0.0.9", "NodeRole": 0, "PortData": -1, "PortSync": -1,
       "NIC0": [{"Addr": "127.0.0.9", "Name": "va", "Details": "02-00-00-00-00-09"}]},
      {"VXType": 11, "Type": 10021, "Name": "stage-left", "MachineName": "vxl", "GroupName": "STAGE-A",
       "DataAddr": "127.0.0.1", "SyncAddr": "127.0.0.1", "NodeRole": 1, "PortData": 47302, "PortSync": 47312}]}})");
    RunOnProbe app;
    app.show = show;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataClusterRunOn_" + std::to_string(getpid()), 600,
                                  {"-vornet", "-secondary"}), 0);
    ASSERT_TRUE(app.requested) << "the cluster's channel never opened";
    ASSERT_TRUE(app.loaded) << "the show was never opened";
    ASSERT_TRUE(app.finished);
    EXPECT_TRUE(app.clusterOn);
    ASSERT_EQ(app.states.size(), 2u);
    for (const RunOnProbe::State& state : app.states)
    {
        EXPECT_TRUE(state.running) << state.name << " was given up here";
        EXPECT_TRUE(state.elsewhere) << state.name << " opened here, not as running on the Primary";
    }
}
