// The controller's discovery channel: shut until the cluster is switched on, the scan it sends
// when it opens, peers' announcements becoming machine entries, the pending property update
// handed on, and the notices of other machines, which act only from a machine allowed to send
// them. Real datagrams from peer sockets on other loopback addresses.
#include "cluster/DiscoveryPeerKit.h"
#include "cluster/FreshObjectModel.h"
#include "cluster/MachineList.h"
#include "cluster/MulticastController.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "cluster/VornetDiscovery.h"
#include "cluster/VornetPayloads.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VornetTransfer.h"
#include "core/wiring/Registrar.h"
#include "devices/DeviceSourceList.h"
#include "stage/objects/MarkerAndNull.h"

#include "support/OwnMulticastChild.h"
#include "cluster/PeerDocumentKit.h"
#include "platform_app/AppNetworkContext.h"

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace asip = boost::asio::ip;
namespace fs = std::filesystem;

namespace
{
constexpr const char* kNoticeGroup = "239.18.7.8";
constexpr int kNoticePort = 24443;

// Another machine: a plain socket sending from its own loopback address, and listening.
struct Peer : vxtest::GroupSocket
{
    explicit Peer(const std::string& address) : GroupSocket(kNoticeGroup, kNoticePort, address, true) {}
    void Send(int32_t type, const std::string& payload, uint8_t index = 0, uint8_t count = 0, uint8_t sender = 0)
    {
        char buffer[MulticastController::kBufferSize];
        const int n = MulticastController::BuildDatagram(buffer, type, index, count, sender, payload);
        socket.send_to(boost::asio::buffer(buffer, 13 + static_cast<size_t>(n)),
                       asip::udp::endpoint(asip::make_address_v4(kNoticeGroup), static_cast<uint16_t>(kNoticePort)));
    }
};

void Frames(VornetController& c, int count) { vxtest::DiscoveryFrames(c, count); }

std::string g_address = kNoticeGroup;
int g_port = kNoticePort;
std::string g_projects;

// This machine at 127.0.0.1 as a Secondary of "main", whose Primary 127.0.0.2 it has heard.
int MakeCluster(VornetController& c, Peer& primary)
{
    MachineList& list = GetMachineList();
    list.SetLocalRole(MachineRole_Secondary);
    list.Local().SetGroupName("main");
    c.enabled = true;
    Frames(c, 6);  // opens, scans, the scan's pieces leave
    CHILD_CHECK(c.discovery->IsOpen());
    primary.Send(DiscoveryMessage_Answer,
                 R"({"DataAddr": "127.0.0.2", "MachineName": "main", "NodeRole": 0, "Name": "Main", "PortData": 7000})", 0,
                 1, 2);
    Frames(c, 2);
    CHILD_CHECK(list.FindByDataAddr("127.0.0.2") != nullptr);
    CHILD_CHECK(list.IsFromPrimary("127.0.0.2"));
    return 0;
}
}  // namespace

TEST(DiscoveryNotices, TheChannelOpensOnlyWithTheClusterAndAnnouncesThisMachine)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        vxtest::LogText log;
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
        Peer peer("127.0.0.2");
        Frames(c, 3);
        CHILD_CHECK(!c.discovery->IsOpen());
        CHILD_CHECK(peer.Drain("127.0.0.1").empty());

        c.enabled = true;
        Frames(c, 1);
        CHILD_CHECK(c.discovery->IsOpen());
        CHILD_CHECK(log.Has("Scanning network ..."));
        CHILD_CHECK(c.discovery->pendingRequest == DiscoveryMessage_Scan);
        // Piece by piece, this machine's announcement as a scan: every piece of type 1.
        Frames(c, 12);
        CHILD_CHECK(c.discovery->Scanning());
        std::vector<std::string> got = peer.Drain("127.0.0.1");
        CHILD_CHECK(!got.empty());
        std::string document;
        for (size_t k = 0; k < got.size(); ++k)
        {
            CHILD_CHECK(got[k][9] == DiscoveryMessage_Scan && got[k][10] == static_cast<char>(k));
            CHILD_CHECK(static_cast<size_t>(static_cast<unsigned char>(got[k][11])) == got.size());
            document += got[k].substr(13);
        }
        rapidjson::Document doc = vxtest::ParsePeer(document);
        CHILD_CHECK(doc["DataAddr"] == "127.0.0.1");
        CHILD_CHECK(doc["VNPP"].IsString() && doc.HasMember("AssetList"));

        // A machine-property change handed on as a notice: of two in one frame, the later one.
        c.SetPendingPropertyUpdate(R"({"Host": "127.0.0.1", "PropId": 50, "Data": {"Prev": "", "Current": "a"}})");
        c.SetPendingPropertyUpdate(R"({"Host": "127.0.0.1", "PropId": 50, "Data": {"Prev": "", "Current": "b"}})");
        Frames(c, 2);
        CHILD_CHECK(c.pendingPropertyUpdate.empty());
        got = peer.Drain("127.0.0.1");
        CHILD_CHECK(got.size() == 1 && got[0][9] == DiscoveryMessage_PropertyUpdate);
        CHILD_CHECK(got[0].find("\"Current\": \"b\"") != std::string::npos);

        // A role change for another machine; a scan follows it.
        c.SendRoleChange(MachineRole_Backup, "127.0.0.5");
        Frames(c, 1);
        got = peer.Drain("127.0.0.1");
        CHILD_CHECK(got.size() == 1 && got[0][9] == DiscoveryMessage_RoleChange);
        CHILD_CHECK(got[0].substr(13) == R"({"Who": "127.0.0.5","NewRole": 2})");

        // Switched off, the channel closes.
        c.enabled = false;
        Frames(c, 1);
        CHILD_CHECK(!c.discovery->IsOpen());
        return 0;
    }));
}

// A machine-property update waiting when the channel opens, or asked for in the frame a peer's
// scan wants an answer: the announcement goes out whole, and the update after it.
TEST(DiscoveryNotices, AnUpdateWaitingBesideAScanOrAnAnswerGoesOutAfterIt)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
        Peer peer("127.0.0.2");
        const std::string update = R"({"Host": "127.0.0.1", "PropId": 50, "Data": {"Prev": "", "Current": "x"}})";
        for (const int wanted : {DiscoveryMessage_Scan, DiscoveryMessage_Answer})
        {
            if (wanted == DiscoveryMessage_Scan)
            {
                // Left by the load before the switch came on.
                c.SetPendingPropertyUpdate(update);
                c.enabled = true;
            }
            else
            {
                Frames(c, 20);
                peer.Drain();
                // Another machine scans; in the frame that assembles it, an entry changes.
                peer.Send(DiscoveryMessage_Scan, R"({"DataAddr": "127.0.0.2", "NodeRole": 1})", 0, 1, 2);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                PollAppNetworkContext();
                c.SetPendingPropertyUpdate(update);
            }
            Frames(c, 30);
            const std::vector<std::string> got = peer.Drain("127.0.0.1");
            std::vector<int> types;
            int count = -1;
            for (const std::string& datagram : got)
                if (datagram.size() > 11 && datagram[9] != DiscoveryMessage_Status)
                {
                    types.push_back(datagram[9]);
                    if (count < 0) count = static_cast<unsigned char>(datagram[11]);
                }
            CHILD_CHECK(c.pendingPropertyUpdate.empty());
            // Every piece of the announcement, then the one notice.
            CHILD_CHECK(types.size() >= 2);
            CHILD_CHECK(types.back() == DiscoveryMessage_PropertyUpdate);
            for (size_t k = 0; k + 1 < types.size(); ++k) CHILD_CHECK(types[k] == wanted);
            CHILD_CHECK(count == static_cast<int>(types.size()) - 1);
        }
        return 0;
    }));
}

// The channel sends one datagram a frame, and several requests can come in one frame: a
// machine that gives way announces its new role while a resources update and a connect request
// are asked for, and a role change follows a notice. Each reaches the others, the announcement
// whole; a machine whose role announcement were lost would stay unknown to its Primary for good.
TEST(DiscoveryNotices, RequestsAskedForInOneFrameAllLeaveOneAfterAnother)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
        Peer peer("127.0.0.2");
        MachineList& list = GetMachineList();
        list.SetLocalRole(MachineRole_Primary);
        // Only a running cluster's machines announce their roles (this one runs in a child).
        GetLocalMachineFacts().clusterEnabled = [] { return true; };
        c.enabled = true;
        Frames(c, 20);  // opens; the scan's pieces leave
        peer.Drain();

        c.SetLocalRole(MachineRole_Backup, true);
        c.AnnounceSourcesRefresh();
        c.QueueDiscoveryMessage(DiscoveryMessage_ConnectInstruction, R"({"For": "127.0.0.2"})");
        c.SendRoleChange(MachineRole_Secondary, "127.0.0.5");
        Frames(c, 30);
        std::string answer;
        std::vector<int> notices;
        for (const std::string& d : peer.Drain("127.0.0.1"))
        {
            if (d[9] == DiscoveryMessage_Answer) answer += d.substr(13);
            else if (d[9] != DiscoveryMessage_Status) notices.push_back(d[9]);
        }
        rapidjson::Document doc = vxtest::ParsePeer(answer);
        CHILD_CHECK(doc.IsObject() && doc.HasMember("NodeRole") && doc["NodeRole"].IsInt() &&
                    doc["NodeRole"].GetInt() == MachineRole_Backup);
        const std::vector<int> expected = {DiscoveryMessage_ResourcesUpdate, DiscoveryMessage_ConnectInstruction,
                                           DiscoveryMessage_RoleChange};
        if (notices != expected)
            for (int n : notices) std::fprintf(stderr, "notice %d\n", n);
        CHILD_CHECK(notices == expected);
        return 0;
    }));
}

// A peer learns this machine's share ("VNPP") from its announcement and from its DataInfo: after
// the data adapter changes, the channel opens again on the new address and both name the share
// under that one address, as the announcement's own "DataAddr" does.
TEST(DiscoveryNotices, AfterAnAdapterChangeTheAnnouncementAndTheDataInfoNameOneShare)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        std::string projects = "/shows/Vornet";
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &projects});
        c.networkAdapters = [] {
            return std::vector<std::pair<std::string, std::string>>{{"127.0.0.1", "host"}, {"127.0.0.3", "AA-BB-CC-DD-EE-03"}};
        };
        const auto shares = [&] {
            rapidjson::Document announced = vxtest::ParsePeer(c.WriteAnnouncement());
            rapidjson::Document info = vxtest::ParsePeer(c.WriteDataInfo());
            return std::vector<std::string>{announced["DataAddr"].GetString(), announced["VNPP"].GetString(),
                                            info["Data"]["VNPP"].GetString()};
        };
        c.enabled = true;
        Frames(c, 2);
        CHILD_CHECK(c.discovery->IsOpen());
        CHILD_CHECK(shares() == (std::vector<std::string>{"127.0.0.1", "\\\\127.0.0.1\\Vornet\\", "\\\\127.0.0.1\\Vornet\\"}));

        CHILD_CHECK(c.SelectNetworkInterface("127.0.0.3", 0));
        Frames(c, 2);
        CHILD_CHECK(c.enabled && c.discovery->IsOpen() && c.discovery->interfaceAddress == "127.0.0.3");
        CHILD_CHECK(shares() == (std::vector<std::string>{"127.0.0.3", "\\\\127.0.0.3\\Vornet\\", "\\\\127.0.0.3\\Vornet\\"}));
        return 0;
    }));
}

// The local entry's address can move while the channel runs on another: a show saved on this
// computer's other adapter names it. The share ("VNPP") stays named under the address the channel
// was opened on, in the announcement and in the DataInfo alike, so that a peer reads one share.
TEST(DiscoveryNotices, AShowThatMovesTheLocalAddressLeavesTheShareOnTheChannelsAddress)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        std::string projects = "/shows/Vornet";
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &projects});
        c.enabled = true;
        Frames(c, 2);
        CHILD_CHECK(c.discovery->IsOpen() && c.discovery->interfaceAddress == "127.0.0.1");
        GetMachineList().ReadProjectEntries(vxtest::ParsePeer(R"([{"DataAddr": "127.0.0.3", "Name": "Stage left"}])"),
                                            {"127.0.0.1", "127.0.0.3"});
        CHILD_CHECK(GetMachineList().Local().info.DataAddr == "127.0.0.3");
        rapidjson::Document announced = vxtest::ParsePeer(c.WriteAnnouncement());
        rapidjson::Document info = vxtest::ParsePeer(c.WriteDataInfo());
        const std::vector<std::string> shares = {announced["VNPP"].GetString(), info["Data"]["VNPP"].GetString()};
        if (shares[1] != "\\\\127.0.0.1\\Vornet\\") std::fprintf(stderr, "DataInfo names %s\n", shares[1].c_str());
        CHILD_CHECK(shares == (std::vector<std::string>{"\\\\127.0.0.1\\Vornet\\", "\\\\127.0.0.1\\Vornet\\"}));
        return 0;
    }));
}

// A DataInfo asked for before the channel ever opened names the share under the local entry's
// data address, the one the channel's first open records: the Primary takes a machine's share
// only under that machine's address, and a share with no host would leave it no copy target.
TEST(DiscoveryNotices, BeforeTheChannelEverOpenedTheDataInfoNamesTheShareUnderTheLocalAddress)
{
    std::string projects = "/shows/Vornet";
    VornetController c(false, VornetSettingValues{&g_address, &g_port, &projects});
    VorexaDeviceNode& local = GetMachineList().Local();
    const std::string saved = local.info.DataAddr;
    local.info.DataAddr = "10.0.0.5";
    rapidjson::Document info = vxtest::ParsePeer(c.WriteDataInfo());
    local.info.DataAddr = saved;
    ASSERT_TRUE(info.IsObject() && info.HasMember("Data") && info["Data"].HasMember("VNPP"));
    EXPECT_EQ(std::string(info["Data"]["VNPP"].GetString()), "\\\\10.0.0.5\\Vornet\\");

    // The Primary's entry of that machine takes the share as a copy target.
    VorexaDeviceNode machine(1, false, 0);
    machine.info.DataAddr = "10.0.0.5";
    machine.info.VNPP = info["Data"]["VNPP"].GetString();
    std::string share;
    EXPECT_TRUE(MachineProjectsShare(machine, share));
    EXPECT_EQ(share, machine.info.VNPP);
}

TEST(DiscoveryNotices, AFailedOpenSwitchesTheClusterOff)
{
    std::string notAGroup = "167.29.28.64";
    vxtest::LogText log;
    VornetController c(true, VornetSettingValues{&notAGroup, &g_port, &g_projects});
    c.DiscoveryStep();
    EXPECT_FALSE(c.discovery->IsOpen());
    EXPECT_FALSE(c.enabled);
    EXPECT_TRUE(log.Has("\"167.29.28.64\" is not a multicast address")) << log.Text();
}

TEST(DiscoveryNotices, NoticesActOnlyFromMachinesAllowedToSendThem)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        vxtest::LogText log;
        const fs::path projects = fs::temp_directory_path() / ("vx-discovery-" + std::to_string(getpid()));
        fs::create_directories(projects / "Show");
        g_projects = projects.string();
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
        Peer primary("127.0.0.2"), stranger("127.0.0.3");
        CHILD_CHECK(MakeCluster(c, primary) == 0);
        MachineList& list = GetMachineList();
        VorexaDeviceNode& main = *list.FindByDataAddr("127.0.0.2");

        // A status speaks for its sender only; the Primary's own moves its port.
        stranger.Send(DiscoveryMessage_Status, R"({"Who": "127.0.0.2", "Data": {"PortData": 6666}})");
        Frames(c, 1);
        CHILD_CHECK(main.info.PortData == 7000);
        primary.Send(DiscoveryMessage_Status, R"({"Who": "127.0.0.2", "Data": {"SyncSession": true, "PortData": 7100}})");
        Frames(c, 1);
        CHILD_CHECK(main.info.PortData == 7100 && main.inVorsyncSession && main.lastSeenNs > 0);
        CHILD_CHECK(log.Has("DataTCP port changed to \"7100\""));
        // A port that is none is not taken, whoever reports it.
        for (const char* port : {"0", "70000", "-7"})
        {
            primary.Send(DiscoveryMessage_Status,
                         std::string(R"({"Who": "127.0.0.2", "Data": {"PortData": )") + port + "}}");
            Frames(c, 1);
            CHILD_CHECK(main.info.PortData == 7100);
            CHILD_CHECK(log.Has(std::string("reports data port ") + port + ", which is no port"));
        }

        // Role changes come from a Primary: a stranger's is refused, the Primary's moves this
        // machine into its cluster.
        list.Local().SetGroupName("elsewhere");
        stranger.Send(DiscoveryMessage_RoleChange, R"({"Who": "127.0.0.1", "NewRole": 2})");
        Frames(c, 1);
        CHILD_CHECK(log.Has("A role change from 127.0.0.3 refused"));
        CHILD_CHECK(list.Local().GroupName() == "elsewhere");
        primary.Send(DiscoveryMessage_RoleChange, R"({"Who": "127.0.0.1", "NewRole": 2})");
        Frames(c, 1);
        CHILD_CHECK(list.Local().GroupName() == "main");

        // Property updates from a stranger are refused by the machine list.
        stranger.Send(DiscoveryMessage_PropertyUpdate,
                      R"({"Host": "127.0.0.1", "PropId": 87, "Data": {"Prev": false, "Current": true}})");
        Frames(c, 1);
        CHILD_CHECK(!list.Local().ProjectTransferRequest());
        CHILD_CHECK(log.Has("Property update from 127.0.0.3, which is no member of this cluster; refused."));

        // A QA start: only from this cluster's Primary, only a plain file name, only a file
        // that is there.
        const char* qa[][3] = {
            {"127.0.0.3", "Show.vx", "A QA project start from 127.0.0.3 refused"},
            {"127.0.0.2", "../Show.vx", "names no plain project file; refused."},
            {"127.0.0.2", "Show.vx", "does not exist!"},
        };
        for (const auto& row : qa)
        {
            Peer& from = std::string(row[0]) == "127.0.0.2" ? primary : stranger;
            from.Send(DiscoveryMessage_QaProjectStart,
                      std::string(R"({"Nodes": ["127.0.0.1"], "Project": ")") + row[1] + "\"}");
            Frames(c, 1);
            if (!log.Has(row[2])) std::fprintf(stderr, "missing: %s\n%s\n", row[2], log.Text().c_str());
            CHILD_CHECK(log.Has(row[2]));
        }
        { std::ofstream(projects / "Show" / "Show.vx") << "{}"; }
        // The found project goes to the QA runner with the recording's and the exports' names.
        std::string started;
        c.receivedLinks.qaProjectStart = [&](const fs::path& project, const std::string& aqa, const std::string& clicks) {
            started = project.filename().string() + "|" + aqa + "|" + clicks;
            return true;
        };
        primary.Send(DiscoveryMessage_QaProjectStart,
                     R"({"Nodes": ["127.0.0.1"], "Project": "Show.vx", "AQA": "case.aqa", "Clicks": "Testrun-1"})");
        Frames(c, 1);
        CHILD_CHECK(log.Has("found!"));
        CHILD_CHECK(started == "Show.vx|case.aqa|Testrun-1");

        // A resources update of the Primary marks it to be asked again.
        main.needsDataGet = false;
        primary.Send(DiscoveryMessage_ResourcesUpdate, R"({"Data": {"Who": "127.0.0.2"}})");
        Frames(c, 1);
        CHILD_CHECK(main.needsDataGet && log.Has("Resources update from \"Main (127.0.0.2)\""));
        fs::remove_all(projects);
        return 0;
    }));
}

// A role swap moves the run-on lists only to a machine this one knows: a member naming any
// other text as "To" would hand every list, and the outputs, to it.
TEST(DiscoveryNotices, ARoleSwapMovesTheRunOnListsOnlyToAKnownMachine)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        vxtest::LogText log;
        vxtest::FreshObjectModel objects;
        objects.SetUp();
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
        Peer primary("127.0.0.2");
        CHILD_CHECK(MakeCluster(c, primary) == 0);
        auto* actor = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f), false);
        CHILD_CHECK(objects.scene->AddActor(actor));
        struct Case
        {
            const char* to;
            std::vector<std::string> after;
            const char* logged;
        };
        const Case cases[] = {
            {"10.9.9.9", {"127.0.0.5"}, "names no machine of this cluster; refused."},
            {"anything at all", {"127.0.0.5"}, "names no machine of this cluster; refused."},
            {"", {"127.0.0.5"}, "names no machine of this cluster; refused."},
            {"127.0.0.2", {"127.0.0.2"}, nullptr},
            {"127.0.0.1", {"127.0.0.1"}, nullptr},
        };
        for (const Case& row : cases)
        {
            actor->WorkOn.SetSilently({"127.0.0.5"});
            primary.Send(DiscoveryMessage_RoleSwap, std::string(R"({"Data": {"From": "127.0.0.5", "To": ")") + row.to +
                                                        R"(", "NewRole": 1}})");
            Frames(c, 1);
            if (actor->WorkOn.Items() != row.after) std::fprintf(stderr, "To \"%s\"\n%s\n", row.to, log.Text().c_str());
            CHILD_CHECK(actor->WorkOn.Items() == row.after);
            if (row.logged) CHILD_CHECK(log.Has(row.logged));
        }
        objects.TearDown();
        return 0;
    }));
}

// A project name whose folder part would be "..": "...vx" names the folder ".." and the file
// "...vx" in it, one level above the projects folder. Refused like any name with a way up; the
// file beside the projects folder is not looked at, nor handed to the QA runner.
TEST(DiscoveryNotices, AQaProjectStartNeverLeavesTheProjectsFolder)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        const fs::path base = fs::temp_directory_path() / ("vx-discovery-up-" + std::to_string(getpid()));
        const fs::path projects = base / "Projects";
        fs::create_directories(projects);
        g_projects = projects.string();
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
        Peer primary("127.0.0.2");
        CHILD_CHECK(MakeCluster(c, primary) == 0);
        bool started = false;
        c.receivedLinks.qaProjectStart = [&](const fs::path&, const std::string&, const std::string&) {
            started = true;
            return true;
        };
        for (const char* name : {"...vx", "..."})
        {
            // The file the name reaches beside the projects folder.
            { std::ofstream(base / name) << "{}"; }
            vxtest::LogText log;
            primary.Send(DiscoveryMessage_QaProjectStart,
                         std::string(R"({"Nodes": ["127.0.0.1"], "Project": ")") + name + R"(", "AQA": "case.aqa"})");
            Frames(c, 1);
            if (!log.Has("names no plain project file; refused."))
                std::fprintf(stderr, "not refused: %s\n%s\n", name, log.Text().c_str());
            CHILD_CHECK(log.Has("names no plain project file; refused."));
            CHILD_CHECK(!log.Has("found!"));
            CHILD_CHECK(!started);
        }
        fs::remove_all(base);
        return 0;
    }));
}

TEST(DiscoveryNotices, TheScanButtonAsksOnlyAnOpenChannelAndClustersAreListedThisMachinesFirst)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        vxtest::LogText log;
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
        c.RequestScan();
        CHILD_CHECK(log.Has("Scanning for Vornet devices...") && !log.Has("Scanning network ..."));
        CHILD_CHECK(c.discovery->pendingRequest == DiscoveryMessage_None);

        MachineList& list = GetMachineList();
        list.SetLocalRole(MachineRole_Secondary);
        list.Local().SetGroupName("stage");
        // Peers in the order they were learned: another cluster's Primary, this cluster's
        // Primary, a member of the other cluster.
        const char* peers[][4] = {{"127.0.0.4", "booth", "0", ""}, {"127.0.0.2", "stage", "0", ""},
                                  {"127.0.0.5", "x", "1", "booth"}};
        for (const auto& p : peers)
        {
            VorexaDeviceNode& e = list.Append();
            e.info.DataAddr = p[0];
            e.info.MachineName = p[1];
            e.info.role = std::stoi(p[2]);
            if (*p[3]) e.SetGroupName(p[3]);
        }
        const std::vector<std::string> keys = c.ClusterKeys();
        CHILD_CHECK((keys == std::vector<std::string>{"stage", "booth"}));

        c.enabled = true;
        Frames(c, 3);  // opens; the first scan goes out
        log.logger.Clear();
        c.RequestScan();
        CHILD_CHECK(log.Has("Scanning network ...") && c.discovery->pendingRequest == DiscoveryMessage_Scan);
        return 0;
    }));
}

TEST(DiscoveryNotices, EditsOfMachineEntriesAndRefreshedSourcesReachTheChannelThroughTheRegistration)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
        SetVornetController(&c);
        Registrar r;
        RegisterDiscovery(r);
        Peer peer("127.0.0.2");
        MachineList& list = GetMachineList();
        // While the cluster is off an edit waits, and nothing is sent.
        list.Local().SetNotes("front of house");
        CHILD_CHECK(c.pendingPropertyUpdate ==
                    R"({"Host": "127.0.0.1","PropId": 50,"Data": {"Prev": "", "Current": "front of house"}})");
        c.CheckTakeover();
        CHILD_CHECK(!c.discovery->IsOpen() && !c.pendingPropertyUpdate.empty());

        c.enabled = true;
        for (int frame = 0; frame < 8; ++frame) Frames(c, 1);  // opens; the scan's pieces leave
        CHILD_CHECK(c.pendingPropertyUpdate.empty());
        // Made after the registration, a peer's entry reports its edits the same way.
        VorexaDeviceNode& other = list.Append();
        other.info.DataAddr = "127.0.0.9";
        other.SetName("Side");
        CHILD_CHECK(c.pendingPropertyUpdate.find(R"("Host": "127.0.0.9","PropId": 71)") != std::string::npos);
        Frames(c, 8);
        // The device sources were refreshed: the peers hear a resources update.
        GetDeviceSourceScanners().announceDevicesChanged("127.0.0.1");
        Frames(c, 2);
        bool sawUpdate = false, sawRefresh = false;
        for (const std::string& d : peer.Drain("127.0.0.1"))
        {
            sawUpdate = sawUpdate || (d[9] == DiscoveryMessage_PropertyUpdate && d.find("\"Side\"") != std::string::npos);
            sawRefresh = sawRefresh || (d[9] == DiscoveryMessage_ResourcesUpdate &&
                                        d.substr(13) == R"({"Data": {"Who": "127.0.0.1"}})");
        }
        CHILD_CHECK(sawUpdate && sawRefresh);
        UnregisterDiscovery();
        CHILD_CHECK(!GetDeviceSourceScanners().announceDevicesChanged);
        SetVornetController(nullptr);
        return 0;
    }));
}

// A takeover or a forced Primary renames the group of every machine in one frame: each machine
// hears its own change, and only a second change of the same property of the same machine
// replaces the first before it goes out.
TEST(DiscoveryNotices, EditsOfSeveralMachinesInOneFrameEachReachTheChannel)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
        SetVornetController(&c);
        Registrar r;
        RegisterDiscovery(r);
        Peer peer("127.0.0.2");
        MachineList& list = GetMachineList();
        c.enabled = true;
        Frames(c, 12);  // opens; the scan's pieces leave
        CHILD_CHECK(c.discovery->IsOpen() && c.discovery->OutgoingChunks().empty());
        peer.Drain();
        VorexaDeviceNode& left = list.Append();
        left.info.DataAddr = "127.0.0.7";
        VorexaDeviceNode& right = list.Append();
        right.info.DataAddr = "127.0.0.8";
        left.SetGroupName("spare");
        right.SetGroupName("spare");
        left.SetNotes("first");
        left.SetNotes("second");
        Frames(c, 8);
        std::vector<std::string> updates;
        for (const std::string& d : peer.Drain("127.0.0.1"))
            if (d.size() > 13 && d[9] == DiscoveryMessage_PropertyUpdate) updates.push_back(d.substr(13));
        const auto sent = [&](const std::string& part) {
            return std::count_if(updates.begin(), updates.end(),
                                 [&](const std::string& u) { return u.find(part) != std::string::npos; });
        };
        CHILD_CHECK(updates.size() == 3);
        CHILD_CHECK(sent(R"("Host": "127.0.0.7","PropId": 62)") == 1);
        CHILD_CHECK(sent(R"("Host": "127.0.0.8","PropId": 62)") == 1);
        CHILD_CHECK(sent(R"("Host": "127.0.0.7","PropId": 50)") == 1);
        CHILD_CHECK(sent(R"("Current": "second")") == 1 && sent(R"("Current": "first")") == 0);
        CHILD_CHECK(c.pendingPropertyUpdate.empty());
        UnregisterDiscovery();
        SetVornetController(nullptr);
        return 0;
    }));
}

// A Secondary that opens new ports after its Primary heard the old ones (it loaded its show in
// between) is connected where it now listens, whether its announcement or its status tells the
// Primary. A connect left on the old ports would retry them for ever.
TEST(DiscoveryNotices, APrimaryConnectsWhereAMovedSecondaryNowListens)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        for (const bool byStatus : {false, true})
        {
            VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
            SetVornetController(&c);
            MachineList& list = GetMachineList();
            list.ResetForStart();
            list.SetLocalRole(MachineRole_Primary);
            // The show's entry of the Secondary: wanted connected, its ports not known yet.
            VorexaDeviceNode& floor = list.Append();
            floor.info.DataAddr = floor.info.SyncAddr = "127.0.0.2";
            floor.info.role = MachineRole_Secondary;
            floor.SetName("Floor");
            floor.SetGroupName(list.Local().GetAddress());
            floor.SetWantConnected(true);
            Peer secondary("127.0.0.2");
            c.enabled = true;
            const auto frames = [&](int count) {
                for (int k = 0; k < count; ++k)
                {
                    Frames(c, 1);
                    for (const auto& entry : list.Entries()) entry->UpdateConnections();
                }
            };
            frames(6);
            const auto announce = [&](int32_t data, int32_t sync) {
                secondary.Send(DiscoveryMessage_Answer,
                               R"({"DataAddr": "127.0.0.2", "SyncAddr": "127.0.0.2", "MachineName": "floor", "NodeRole": 1,
                                   "Name": "Floor", "PortData": )" +
                                   std::to_string(data) + R"(, "PortSync": )" + std::to_string(sync) + "}",
                               0, 1, 2);
            };
            // The ports it listened on before its show loaded, shut by now.
            int32_t oldData = -1, oldSync = -1;
            {
                VornetDataConnection data;
                VornetSyncConnection sync;
                CHILD_CHECK(data.Listen("127.0.0.2", oldData) && sync.Listen("127.0.0.2", oldSync));
            }
            announce(oldData, oldSync);
            frames(4);
            CHILD_CHECK(floor.info.PortData == oldData && floor.IsConnecting(false));

            VornetDataConnection data;
            VornetSyncConnection sync;
            int32_t newData = -1, newSync = -1;
            CHILD_CHECK(data.Listen("127.0.0.2", newData) && sync.Listen("127.0.0.2", newSync));
            if (byStatus)
                secondary.Send(DiscoveryMessage_Status, R"({"Who": "127.0.0.2", "Data": {"PortData": )" +
                                                            std::to_string(newData) + R"(, "PortSync": )" +
                                                            std::to_string(newSync) + "}}");
            else
                announce(newData, newSync);
            const bool connected = vxtest::Eventually(
                [&] { return floor.IsConnected(false) && floor.IsConnected(true); },
                [&] {
                    frames(1);
                    data.Update();
                    sync.Update();
                });
            if (!connected)
                std::fprintf(stderr, "by its %s: not connected at %d/%d\n", byStatus ? "status" : "announcement", newData,
                             newSync);
            CHILD_CHECK(connected);
            for (const auto& entry : list.Entries()) entry->Disconnect();
            list.ResetForStart();
            SetVornetController(nullptr);
        }
        return 0;
    }));
}

// A role assignment moves only the machine it names, with the role, group and ports it gives;
// a connect instruction makes the machine it names (or, naming none, every listener) connect to
// the member of its cluster that sent it, and a Primary's instruction connects nobody.
TEST(DiscoveryNotices, ARoleAssignmentMovesTheMachineItNamesAndAConnectInstructionConnectsToItsSender)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        vxtest::LogText log;
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
        SetVornetController(&c);
        Peer primary("127.0.0.2"), right("127.0.0.3");
        CHILD_CHECK(MakeCluster(c, primary) == 0);
        MachineList& list = GetMachineList();
        VorexaDeviceNode& local = list.Local();

        const auto assign = [&](const char* address, int role) {
            primary.Send(DiscoveryMessage_RoleAssignment,
                         std::string(R"({"Nodes": [{"DataAddr": ")") + address + R"(", "NodeRole": )" +
                             std::to_string(role) + R"(, "GroupName": "main", "PortData": 47501, "PortSync": 47511}]})");
            Frames(c, 2);
        };
        assign("127.0.0.9", MachineRole_Editor);
        CHILD_CHECK(local.info.role == MachineRole_Secondary);
        CHILD_CHECK(local.info.PortData != 47501);
        assign("127.0.0.1", MachineRole_Backup);
        CHILD_CHECK(local.info.role == MachineRole_Backup);
        CHILD_CHECK(local.GroupName() == "main");
        CHILD_CHECK(local.info.PortData == 47501 && local.info.PortSync == 47511);

        // Another member of the cluster, heard announcing itself; its ports are not open, so an
        // instruction it sends leaves this machine's entry of it connecting.
        right.Send(DiscoveryMessage_Answer,
                   R"({"DataAddr": "127.0.0.3", "SyncAddr": "127.0.0.3", "MachineName": "right", "GroupName": "main",)"
                   R"( "NodeRole": 1, "Name": "Right", "PortData": 7300, "PortSync": 7301})",
                   0, 1, 3);
        Frames(c, 2);
        VorexaDeviceNode* entry = list.FindByDataAddr("127.0.0.3");
        CHILD_CHECK(entry != nullptr);
        VorexaDeviceNode* main = list.FindByDataAddr("127.0.0.2");
        struct Case
        {
            Peer* from;
            const char* payload;
            bool connects;
        };
        const Case cases[] = {
            {&right, R"({"For": "127.0.0.5"})", false},
            {&primary, R"({})", false},
            {&right, R"({"For": "127.0.0.1"})", true},
            {&right, R"({})", true},
        };
        for (const Case& k : cases)
        {
            for (VorexaDeviceNode* e : {entry, main})
            {
                e->Disconnect();
                e->needsDataGet = false;
            }
            k.from->Send(DiscoveryMessage_ConnectInstruction, k.payload);
            Frames(c, 2);
            VorexaDeviceNode* sender = k.from == &right ? entry : main;
            const bool connecting = sender->IsConnecting(false) || sender->IsConnected(false);
            if (connecting != k.connects) std::fprintf(stderr, "connect instruction %s\n%s\n", k.payload, log.Text().c_str());
            CHILD_CHECK(connecting == k.connects);
            CHILD_CHECK(sender->needsDataGet == k.connects);
        }
        for (const auto& e : list.Entries()) e->Disconnect();
        list.ResetForStart();
        SetVornetController(nullptr);
        return 0;
    }));
}

// A role assignment naming a port that is none (a stray or forged datagram) is refused whole:
// the machine keeps its role and the ports it listens on.
TEST(DiscoveryNotices, ARoleAssignmentWithAPortThatIsNoneIsRefused)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        vxtest::LogText log;
        VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
        SetVornetController(&c);
        Peer primary("127.0.0.2");
        CHILD_CHECK(MakeCluster(c, primary) == 0);
        VorexaDeviceNode& local = GetMachineList().Local();
        const int32_t data = local.info.PortData, sync = local.info.PortSync;
        struct Case
        {
            const char* data;
            const char* sync;
        };
        const Case cases[] = {{"0", "47511"}, {"70000", "47511"}, {"-7", "47511"},
                              {"47501", "0"}, {"47501", "70000"}, {"47501", "65536"}};
        for (const Case& k : cases)
        {
            primary.Send(DiscoveryMessage_RoleAssignment,
                         std::string(R"({"Nodes": [{"DataAddr": "127.0.0.1", "NodeRole": 2, "GroupName": "main", )") +
                             R"("PortData": )" + k.data + R"(, "PortSync": )" + k.sync + "}]}");
            Frames(c, 2);
            if (local.info.role != MachineRole_Secondary || local.info.PortData != data || local.info.PortSync != sync)
                std::fprintf(stderr, "ports %s %s: role %d, ports %d %d\n", k.data, k.sync, local.info.role,
                             local.info.PortData, local.info.PortSync);
            CHILD_CHECK(local.info.role == MachineRole_Secondary);
            CHILD_CHECK(local.info.PortData == data && local.info.PortSync == sync);
            CHILD_CHECK(log.Has("is no port"));
        }
        for (const auto& e : GetMachineList().Entries()) e->Disconnect();
        GetMachineList().ResetForStart();
        SetVornetController(nullptr);
        return 0;
    }));
}
