// One Primary per cluster, on the discovery channel with real datagrams: a machine that is
// Primary by its own account (its show turns the cluster on) listens before it takes the role,
// and of two Primaries of one cluster that hear each other the one outranked joins the other
// as its Backup. The other Primary is a plain socket on another loopback address, announcing
// itself as the program does.
#include "cluster/DiscoveryPeerKit.h"
#include "cluster/MachineList.h"
#include "cluster/MulticastController.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetController.h"

#include "support/OwnMulticastChild.h"

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <string>
#include <vector>

namespace primaryclaim
{
namespace asip = boost::asio::ip;

constexpr const char* kClaimGroup = "239.18.7.11";
constexpr int kClaimPort = 24449;
std::string g_address = kClaimGroup;
int g_port = kClaimPort;
std::string g_projects;
constexpr int64_t kSecond = 1'000'000'000;

struct Peer : vxtest::GroupSocket
{
    explicit Peer(const std::string& address) : GroupSocket(kClaimGroup, kClaimPort, address, true) {}
    void Send(int32_t type, const std::string& payload, uint8_t index = 0, uint8_t count = 0, uint8_t sender = 0)
    {
        char buffer[MulticastController::kBufferSize];
        const int n = MulticastController::BuildDatagram(buffer, type, index, count, sender, payload);
        socket.send_to(boost::asio::buffer(buffer, 13 + static_cast<size_t>(n)),
                       asip::udp::endpoint(asip::make_address_v4(kClaimGroup), static_cast<uint16_t>(kClaimPort)));
    }
};

// The machine at 127.0.0.2 announcing itself as a Primary, with "Listening" while it has not
// claimed the role.
std::string PrimaryAnnouncement(const std::string& machineName, bool listening)
{
    return R"({"DataAddr": "127.0.0.2", "SyncAddr": "127.0.0.2", "MachineName": ")" + machineName +
           R"(", "GroupName": "Group1", "NodeRole": 0, "Name": "Other", "PortData": -1, "PortSync": -1)" +
           (listening ? R"(, "Listening": true})" : "}");
}

// This machine's show: the cluster on, this machine the Primary "host", the other machine an
// entry of it (a member of this cluster or of another one), each covering the other or not.
struct Show
{
    std::string localAddress = "127.0.0.1";
    bool localCovers = false;   // this machine's failover candidates list the other
    bool otherCovers = false;   // the other's entry lists this machine
    std::string otherGroup = "host";
};

void ReadShow(VornetController& c, const Show& show)
{
    MachineList& list = GetMachineList();
    list.ResetForStart();
    VorexaDeviceNode& local = list.Local();
    local.info.DataAddr = local.info.SyncAddr = show.localAddress;
    local.info.MachineName = "host";
    local.SetName("Host");
    local.SetFailoverCandidates(show.localCovers ? std::vector<std::string>{"127.0.0.2"} : std::vector<std::string>{});
    VorexaDeviceNode& other = list.Append();
    other.info.DataAddr = other.info.SyncAddr = "127.0.0.2";
    other.info.MachineName = "other";
    other.info.role = MachineRole_Backup;
    other.SetName("Other");
    other.SetGroupName(show.otherGroup);
    other.SetFailoverCandidates(show.otherCovers ? std::vector<std::string>{show.localAddress} : std::vector<std::string>{});
    rapidjson::Document section;
    section.Parse(R"({"Enabled": true})");
    c.ReadSettings(section);
}

// Whether this machine sent a connect instruction for the machine at the address.
bool AskedForLink(Peer& peer, const std::string& from, const std::string& address)
{
    for (const std::string& d : peer.Drain(from))
        if (d.size() > 13 && d[9] == DiscoveryMessage_ConnectInstruction &&
            d.substr(13).find("\"For\": \"" + address + "\"") != std::string::npos)
            return true;
    return false;
}

struct Case
{
    const char* what;
    Show show;
    bool localClaimed;      // this machine has taken the role before it hears the other
    bool otherListening;    // the other still listens
    const char* otherName;  // the other's MachineName, as it announces it
    bool joins;             // this machine gives way and joins the other as its Backup
};

int RunCase(const Case& k)
{
    std::fprintf(stderr, "case: %s\n", k.what);
    vxtest::LogText log;
    VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
    int64_t now = 100 * kSecond;
    c.nowNs = [&] { return now; };
    SetVornetController(&c);
    MachineList& list = GetMachineList();
    VorexaDeviceNode& local = list.Local();
    ReadShow(c, k.show);
    Peer other("127.0.0.2");
    const std::string self = k.show.localAddress;

    // Before the channel is open, and while it listens: no role claimed.
    CHILD_CHECK(c.PrimaryClaimHeld());
    // The channel opens and its scan goes out, one piece a frame.
    vxtest::DiscoveryFrames(c, 12);
    CHILD_CHECK(c.discovery->IsOpen());
    CHILD_CHECK(log.Has("Listening for a Primary of this cluster before taking the role."));
    // A show that knows no other machine of its cluster has nobody to wait for.
    const bool member = k.show.otherGroup == "host" || k.show.otherCovers;
    CHILD_CHECK(c.PrimaryClaimHeld() == member);
    if (member)
    {
        // Its announcement says that it listens.
        bool saidListening = false;
        for (const std::string& d : other.Drain(self))
            saidListening = saidListening || d.find("\"Listening\"") != std::string::npos;
        CHILD_CHECK(saidListening);
    }
    if (k.localClaimed && member)
    {
        // Nobody of its cluster answered: it takes the role once the listening has run out.
        now += VornetController::kClaimListenNs + 1;
        vxtest::DiscoveryFrames(c, 1);
        CHILD_CHECK(!c.PrimaryClaimHeld() && c.claim.state == VornetController::Claim_Claimed);
        CHILD_CHECK(log.Has("No other Primary runs in this cluster: taking the role of \"Primary\"."));
    }

    other.Send(DiscoveryMessage_Answer, PrimaryAnnouncement(k.otherName, k.otherListening), 0, 1, 2);
    vxtest::DiscoveryFrames(c, 3);
    const bool joined = local.info.role == MachineRole_Backup;
    CHILD_CHECK(joined == k.joins);
    if (!k.joins)
    {
        CHILD_CHECK(local.info.role == MachineRole_Primary);
        // It claims once the listening has run out, if it has not already.
        now += VornetController::kClaimListenNs + 1;
        vxtest::DiscoveryFrames(c, 1);
        CHILD_CHECK(c.claim.state == VornetController::Claim_Claimed && local.info.role == MachineRole_Primary);
        CHILD_CHECK(!log.Has("is already Primary of this cluster"));
        SetVornetController(nullptr);
        return 0;
    }
    CHILD_CHECK(log.Has("\"Other (127.0.0.2)\" is already Primary of this cluster: joining it as \"Backup\"."));
    CHILD_CHECK(local.GroupName() == k.otherName);
    CHILD_CHECK(c.claim.joinedLabel == "Other (127.0.0.2)");
    // The other took this machine's place when it covers it: now this one covers the other.
    CHILD_CHECK(c.claim.joinedReplacement == k.show.otherCovers);
    if (k.show.otherCovers)
        CHILD_CHECK(local.AutoFailover() && local.FailoverCandidates() == std::vector<std::string>{"127.0.0.2"});
    // It listens for its new Primary and asks it for a link, once its announcement is out.
    CHILD_CHECK(local.IsConnecting(false) && local.IsConnecting(true));
    vxtest::DiscoveryFrames(c, 12);
    CHILD_CHECK(!AskedForLink(other, self, "127.0.0.2"));
    now += 2 * kSecond;
    vxtest::DiscoveryFrames(c, 3);
    CHILD_CHECK(AskedForLink(other, self, "127.0.0.2"));
    SetVornetController(nullptr);
    return 0;
}
// The role assignment a Primary that this one outranks sends after its load.
int RunRoleAssignment()
{
    vxtest::LogText log;
    VornetController c(false, VornetSettingValues{&g_address, &g_port, &g_projects});
    int64_t now = 100 * kSecond;
    c.nowNs = [&] { return now; };
    SetVornetController(&c);
    Show covering;
    covering.localCovers = true;
    ReadShow(c, covering);
    Peer other("127.0.0.2");
    vxtest::DiscoveryFrames(c, 3);
    now += VornetController::kClaimListenNs + 1;
    vxtest::DiscoveryFrames(c, 1);
    CHILD_CHECK(c.claim.state == VornetController::Claim_Claimed);
    other.Send(DiscoveryMessage_Answer, PrimaryAnnouncement("other", false), 0, 1, 2);
    vxtest::DiscoveryFrames(c, 3);
    other.Send(DiscoveryMessage_RoleAssignment,
               R"({"Nodes": [{"DataAddr": "127.0.0.1", "NodeRole": 2, "GroupName": "other", "PortData": 47501,)"
               R"( "PortSync": 47511}]})");
    vxtest::DiscoveryFrames(c, 3);
    CHILD_CHECK(GetMachineList().Local().info.role == MachineRole_Primary);
    CHILD_CHECK(log.Has("A role assignment from \"Other (127.0.0.2)\" refused: this machine is Primary of the cluster."));
    SetVornetController(nullptr);
    return 0;
}
}  // namespace primaryclaim

using primaryclaim::Case;
using primaryclaim::Show;

TEST(PrimaryClaim, OfTwoPrimariesOfOneClusterTheOutrankedOneJoinsTheOtherAsItsBackup)
{
    Show covered;
    covered.otherCovers = true;
    Show covering;
    covering.localCovers = true;
    Show higher;
    higher.localAddress = "127.0.0.3";
    Show elsewhere;
    elsewhere.otherGroup = "other";
    const Case cases[] = {
        {"back from its show, it hears the Backup that replaced it", covered, false, false, "other", true},
        {"claimed, it hears the machine it replaced come back, still listening", covering, true, true, "other", false},
        {"both listening: the one covered gives way", covered, false, true, "other", true},
        {"both listening: the one covering stays", covering, false, true, "other", false},
        {"both listening, neither covers: the lower address stays", Show{}, false, true, "host", false},
        {"both listening, neither covers: the higher address gives way", higher, false, true, "host", true},
        {"both claimed: the one covered gives way", covered, true, false, "other", true},
        {"both claimed: the one covering stays", covering, true, false, "other", false},
        {"a Primary of another cluster is no rival", elsewhere, false, false, "other", false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([&] { return primaryclaim::RunCase(k); }));
    }
}

// The Backup that took over stays Primary when the machine it replaced, back from its saved show,
// sends the role assignment of its load: only a Primary that outranks it gives it a role.
TEST(PrimaryClaim, APrimaryTakesNoRoleAssignmentFromAPrimaryItOutranks)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] { return primaryclaim::RunRoleAssignment(); }));
}
