// Machine entries: their JSON in the project file and between machines, older files' keys,
// and peers' documents of the wrong shape, which are logged and leave the entry as it was.
#include "cluster/MachineEntry.h"
#include "cluster/MachineInfoJson.h"
#include "cluster/VorsyncController.h"
#include "core/util/JsonWriter.h"

#include "cluster/PeerDocumentKit.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace
{
// JsonWriter appends to `out`, which is returned without any flush, so the whole text has to be in
// it when WriteJson comes back. Tests compare the result as text or parse it again.
std::string Written(const VorexaDeviceNode& entry)
{
    std::string out;
    JsonWriter w(out);
    entry.WriteJson(w);
    return out;
}

// The local machine's facts are one object for the whole process, and a test may put lambdas in it
// that hold references to the test's own locals. Resetting it in a destructor also covers an
// ASSERT that returns early, so that no later test calls into a dead frame.
struct FactsReset
{
    ~FactsReset() { GetLocalMachineFacts() = LocalMachineFacts{}; }
};
}

// Entry `a` reads the document and `b` reads what `a` writes. Equal texts alone would miss a
// member that reading drops, since both entries would then write the same default; the checks of
// single values on `b` are there for that.
TEST(MachineEntry, PeerEntryRoundTripsThroughItsJson)
{
    VorexaDeviceNode a(1, false, 0);
    const auto doc = vxtest::ParsePeer(R"({"Name": "Left wall", "GroupName": "stage-pc", "MachineName": "render-2",
        "DataAddr": "10.0.0.21", "SyncAddr": "10.0.1.21", "DataMac": "AA-BB-CC-DD-EE-01", "NodeRole": 2,
        "PortData": 7100, "PortSync": 7101, "FullVersionName": "4.6.1", "Project": "Show",
        "EditColor": [0.25, 0.5, 1], "Notes": "a | b \"quoted\"", "AutoFailover": true,
        "FailoverCandidates": ["10.0.0.22"], "ProjectTransferRequest": true,
        "Displays": [{"Data": [0, 0, 3840, 2160, 50]}, {"Data": [3840, 0, 5760, 1080]}], "GUI": 1,
        "NIC0": [{"Addr": "10.0.0.21", "Name": "eth0", "Details": "AA-BB-CC-DD-EE-01"}],
        "MIDI0In": [{"Addr": "10.0.0.21", "Name": "Port 1", "Details": "0"}], "VNPP": "\\\\10.0.0.21\\Vornet\\",
        "LeadVXId": 40})");
    a.ReadJson(doc, true);
    ASSERT_EQ(a.ReportedDisplays().size(), 2u);
    EXPECT_EQ(a.ReportedDisplays()[1].RefreshRate, 60) << "four numbers give refresh 60";

    VorexaDeviceNode b(2, false, 0);
    b.ReadJson(vxtest::ParsePeer(Written(a)), true);
    EXPECT_EQ(Written(b), Written(a));
    EXPECT_EQ(b.Name(), "Left wall");
    EXPECT_EQ(b.Notes(), "a | b \"quoted\"");
    EXPECT_EQ(b.NodeRole(), MachineRole_Backup);
    EXPECT_EQ(b.info.PortData, 7100);
    EXPECT_EQ(b.info.SyncAddr, "10.0.1.21");
    // 0.5 is exact in binary, so plain equality holds for the float here.
    EXPECT_EQ(b.EditColor().g, 0.5f);
    EXPECT_TRUE(b.AutoFailover());
    EXPECT_TRUE(b.ProjectTransferRequest());
    EXPECT_EQ(b.FailoverCandidates(), std::vector<std::string>{"10.0.0.22"});
    // The lists in `sources` are reached by position: MIDI0In is read into index 2 and NIC0 into
    // index 0. Reordering the keys would move what these tests look at.
    ASSERT_EQ(b.info.sources[2].size(), 1u);
    EXPECT_EQ(b.info.sources[2][0].Name, "Port 1");
    EXPECT_EQ(b.GetAddress(), "stage-pc") << "a Backup belongs to the group its GroupName names";
}

TEST(MachineEntry, OlderFilesKeysAndTheirPrecedence)
{
    struct Case
    {
        const char* json;
        int32_t portData;
        int32_t role;
        const char* dataAddr;
        const char* syncAddr;
    } cases[] = {
        {R"({"Port": 7000, "PortData": 7100})", 7000, 0, "127.0.0.1", "127.0.0.1"},
        {R"({"PortData": 7100})", 7100, 0, "127.0.0.1", "127.0.0.1"},
        {R"({"Role": "Master", "NodeRole": 2})", -1, 0, "127.0.0.1", "127.0.0.1"},
        {R"({"Role": "Primary"})", -1, 0, "127.0.0.1", "127.0.0.1"},
        {R"({"Role": "Secondary"})", -1, 1, "127.0.0.1", "127.0.0.1"},
        {R"({"NodeRole": 3})", -1, 3, "127.0.0.1", "127.0.0.1"},
        {R"({"Address": "10.0.0.9", "DataAddr": "10.0.0.8"})", -1, 0, "10.0.0.9", "10.0.0.9"},
        {R"({"DataAddr": "10.0.0.8", "SyncAddr": "10.0.1.8"})", -1, 0, "10.0.0.8", "10.0.1.8"},
    };
    for (const Case& c : cases)
    {
        VorexaDeviceNode e(1, false, 0);
        e.ReadJson(vxtest::ParsePeer(c.json), true);
        EXPECT_EQ(e.info.PortData, c.portData) << c.json;
        EXPECT_EQ(e.NodeRole(), c.role) << c.json;
        EXPECT_EQ(e.info.DataAddr, c.dataAddr) << c.json;
        EXPECT_EQ(e.info.SyncAddr, c.syncAddr) << c.json;
    }
}

// A peer's announcement is outside input: what is not of the type the entry keeps is logged
// and leaves the entry as it was; nothing else of the document is lost.
TEST(MachineEntry, WrongTypedMembersAreLoggedAndLeaveTheEntryAsItWas)
{
    struct Case
    {
        const char* json;
        // A piece of the expected message, looked up with find. Every document also carries Notes
        // "kept", which shows that reading went on past the bad member. 1e12 is a number, but
        // beyond 2147483647, so it is refused like a text.
        const char* logged;
    } cases[] = {
        {R"({"Name": 5, "Notes": "kept"})", "\"Name\" is not a text"},
        {R"({"PortData": "7100", "Notes": "kept"})", "\"PortData\" is not a 32-bit integer"},
        {R"({"PortData": 1e12, "Notes": "kept"})", "\"PortData\" is not a 32-bit integer"},
        {R"({"NodeRole": 7, "Notes": "kept"})", "\"NodeRole\" 7 is no role"},
        {R"({"AutoFailover": "yes", "Notes": "kept"})", "\"AutoFailover\" is not true or false"},
        {R"({"EditColor": [1, "x", 0], "Notes": "kept"})", "\"EditColor\" is not three numbers"},
        {R"({"Displays": {"Data": 1}, "Notes": "kept"})", "\"Displays\" is not an array"},
        {R"({"Displays": [{"Data": [0, 0, 1.5, 9]}], "Notes": "kept"})", "display record is not four or five"},
        {R"({"NIC0": [7, {"Addr": 3, "Name": "eth0"}], "Notes": "kept"})", "is not an object"},
        {R"({"FailoverCandidates": ["10.0.0.2/../x"], "Notes": "kept"})", "failover candidate is not a dotted IPv4"},
    };
    for (const Case& c : cases)
    {
        // The capture has to be open before ReadJson runs, and each case gets its own along with a
        // new entry, so that a message or value from one case can't satisfy the next.
        vxtest::LogText log;
        VorexaDeviceNode e(1, false, 0);
        e.ReadJson(vxtest::ParsePeer(c.json), true);
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.json << "\n" << log.Text();
        EXPECT_EQ(e.Notes(), "kept") << c.json;
        // These defaults are checked for every case, not just for the member that case spoils, so
        // a bad value that landed in another field would show as well.
        EXPECT_EQ(e.Name(), "");
        EXPECT_EQ(e.info.PortData, -1);
        EXPECT_EQ(e.NodeRole(), MachineRole_Primary);
        EXPECT_FALSE(e.AutoFailover());
        EXPECT_TRUE(e.ReportedDisplays().empty());
        EXPECT_TRUE(e.FailoverCandidates().empty());
    }
    // The loop above doesn't look at the source lists, so the NIC0 case is read once more: the 7
    // is dropped, while the object with a numeric Addr stays.
    VorexaDeviceNode e(1, false, 0);
    e.ReadJson(vxtest::ParsePeer(R"({"NIC0": [7, {"Addr": 3, "Name": "eth0"}]})"), true);
    ASSERT_EQ(e.info.sources[0].size(), 1u) << "the good element stays, its bad member reads empty";
    EXPECT_EQ(e.info.sources[0][0].Name, "eth0");
    EXPECT_EQ(e.info.sources[0][0].Addr, "");
}

TEST(MachineEntry, DataAddrAndSyncAddrAreDottedIPv4Only)
{
    // The texts cover three and five parts, an octet over 255, a sign, four digits in one part, a
    // trailing space, an empty text, a host name, and path or quote characters after or instead of
    // an address.
    const char* bad[] = {"10.0.0", "10.0.0.256", "10.0.0.1 ", "10.0.0.1\\share", "..\\..\\x", "010.0.0.1.5",
                         "host.local", "", "1.2.3.4\"", "-1.0.0.0", "0001.0.0.1"};
    for (const char* text : bad)
    {
        EXPECT_FALSE(IsDottedIPv4(text)) << text;
        vxtest::LogText log;
        VorexaDeviceNode e(1, false, 0);
        // Built by hand because some of the texts hold quotes and backslashes, which would need
        // escaping in a JSON literal. The allocator passed to Value makes rapidjson copy the text.
        rapidjson::Document doc;
        doc.SetObject();
        doc.AddMember("DataAddr", rapidjson::Value(text, doc.GetAllocator()), doc.GetAllocator());
        // Either key can set the data address, so both carry the bad text; if one of them were
        // accepted, the loopback default would be gone.
        doc.AddMember("Address", rapidjson::Value(text, doc.GetAllocator()), doc.GetAllocator());
        e.ReadJson(doc, true);
        EXPECT_EQ(e.info.DataAddr, "127.0.0.1") << text;
        EXPECT_EQ(e.info.SyncAddr, "127.0.0.1") << text;
        EXPECT_NE(log.Text().find("is not a dotted IPv4 address"), std::string::npos) << text;
    }
    // Both ends of the octet range, 0 and 255, are accepted.
    for (const char* text : {"10.0.0.5", "255.255.255.255", "0.0.0.0", "127.0.0.3"}) EXPECT_TRUE(IsDottedIPv4(text)) << text;
}

TEST(MachineEntry, LocalEntryWritesItsLiveFactsAndRoleOnlyWhileEnabled)
{
    FactsReset reset;
    bool enabled = false;
    // Captured by reference, so setting `enabled` further down changes the answer without
    // installing the fact again.
    GetLocalMachineFacts().clusterEnabled = [&] { return enabled; };
    GetLocalMachineFacts().versionText = [] { return std::string("4.6.1"); };
    VorexaDeviceNode local(0, true, 0);
    local.info.role = MachineRole_Secondary;
    // The stored version must lose to the one the versionText fact returns when the entry is
    // written.
    local.info.FullVersionName = "stale";

    const auto off = vxtest::ParsePeer(Written(local));
    // The entry's role is Secondary, which is 1, but it is written as 0 while the cluster is off.
    // The stored role isn't changed by that: the last check gets 1 from the same entry.
    EXPECT_EQ(off["NodeRole"].GetInt(), 0);
    EXPECT_STREQ(off["FullVersionName"].GetString(), "4.6.1");
    EXPECT_STREQ(off["Project"].GetString(), "Untitled");
    // Displays and GUI are left out when there is nothing to report, whereas every source key is
    // written as an array. A reader can index the source keys directly but has to test for these
    // two.
    EXPECT_FALSE(off.HasMember("Displays"));
    EXPECT_FALSE(off.HasMember("GUI"));
    for (const MachineSourceKey& k : MachineSourceKeys()) EXPECT_TRUE(off[k.key].IsArray()) << k.key;
    EXPECT_FALSE(off["Connected"]["Data"].GetBool());

    enabled = true;
    EXPECT_EQ(vxtest::ParsePeer(Written(local))["NodeRole"].GetInt(), 1);
}

TEST(MachineEntry, UpdateWithoutProjectInformationKeepsTheSources)
{
    VorexaDeviceNode e(1, false, 0);
    // The NIC's Details equal the entry's DataAddr, so its Addr "x" is replaced by 10.0.0.4.
    e.ReadJson(vxtest::ParsePeer(R"({"DataAddr": "10.0.0.4", "NIC0": [{"Addr": "x", "Name": "eth0", "Details": "10.0.0.4"}]})"), true);
    ASSERT_EQ(e.info.sources[0].size(), 1u);
    EXPECT_EQ(e.info.sources[0][0].Addr, "10.0.0.4") << "a NIC naming the entry's own address carries it";

    // With false as the second argument the empty NIC0 is ignored and the name is still taken. In
    // the next document LeadVXId is present, which makes it project information, and the same
    // empty list then clears the sources.
    e.ReadJson(vxtest::ParsePeer(R"({"Name": "renamed", "NIC0": []})"), false);
    EXPECT_EQ(e.Name(), "renamed");
    EXPECT_EQ(e.info.sources[0].size(), 1u);
    e.ReadJson(vxtest::ParsePeer(R"({"LeadVXId": 3, "NIC0": []})"), false);
    EXPECT_TRUE(e.info.sources[0].empty());

    // A device report replaces only the lists it names; one that is not an array keeps its list.
    e.ReadSourceLists(vxtest::ParsePeer(R"({"MIDI0In": [{"Name": "In 1"}], "AUDIO0In": {"Name": "x"}})"));
    ASSERT_EQ(e.info.sources[2].size(), 1u);
    EXPECT_EQ(e.info.sources[2][0].Name, "In 1");
    EXPECT_TRUE(e.info.sources[4].empty());
}

TEST(MachineEntry, LabelIsTheNameCutTo31Characters)
{
    VorexaDeviceNode e(4, false, 0);
    // Without a name the label is made from the entry's id, here 4.
    EXPECT_EQ(e.Label(), "VorexaNode_4");
    // The percent sign has to come through unchanged, which it wouldn't if the name were used as a
    // format string.
    e.SetName("100% wall, a name of forty characters..");
    e.UpdateLabel();
    EXPECT_EQ(e.Label(), std::string("100% wall, a name of forty characters..").substr(0, 31));
}

// A peer's name, group and notes in another script are cut before a letter that does not fit
// whole, however they arrive: typed here, in a peer's entry, in a peer's edit record.
TEST(MachineEntry, TextsCutToTheirRoomEndOnAWholeLetter)
{
    // A plain cut after 127 bytes would keep the byte C3 without its second half, so the whole
    // letter goes and 126 bytes stay.
    const std::string wide = std::string(126, 'a') + "\xC3\xA9";  // 128 bytes; the letter starts at 126
    const std::string kept(126, 'a');
    VorexaDeviceNode e(4, false, 0);
    e.SetName(wide);
    e.SetGroupName(wide);
    e.SetNotes(wide);
    EXPECT_EQ(e.Name(), kept);
    EXPECT_EQ(e.GroupName(), kept);
    EXPECT_EQ(e.Notes(), kept);
    // The label has its own, shorter limit: 30 letters and a three-byte sign make 33 bytes, and a
    // cut at 31 would split the sign, so the label ends at 30.
    e.SetName(std::string(30, 'w') + "\xE2\x82\xAC");
    e.UpdateLabel();
    EXPECT_EQ(e.Label(), std::string(30, 'w'));

    VorexaDeviceNode peer(5, false, 0);
    peer.ReadJson(vxtest::ParsePeer("{\"Name\": \"" + wide + "\", \"Notes\": \"" + wide + "\", \"NIC0\": []}"), true);
    EXPECT_EQ(peer.Name(), kept);
    EXPECT_EQ(peer.Notes(), kept);
    // An edit record holds the old and new value as Prev and Current; Current is the one applied,
    // and it's cut like a typed name.
    const rapidjson::Document record = vxtest::ParsePeer("{\"Prev\": \"\", \"Current\": \"" + wide + "\"}");
    peer.ApplyPropertyUpdate(record, MachineProp_GroupName, true);
    EXPECT_EQ(peer.GroupName(), kept);
    // A Backup that takes its Primary's group without a property update.
    VorexaDeviceNode backup(6, false, 0);
    backup.SetGroupNameUnreported(wide);
    EXPECT_EQ(backup.GroupName(), kept);
}

TEST(MachineEntry, ConsistencyVerdictWaitsHalfASecondAfterTheReport)
{
    VorexaDeviceNode e(1, false, 0);
    // An entry that has had no report isn't called inconsistent, whatever count it is compared
    // with.
    EXPECT_FALSE(e.IsStackInconsistent(11, 10'000'000'000));
    e.reportedObjectCount = 10;
    e.consistencyStartNs = 1'000'000'000;
    // Exactly 500 ms after the start still counts as waiting; one nanosecond more gives the
    // verdict. Equal counts are consistent even after the wait.
    EXPECT_FALSE(e.IsStackInconsistent(11, 1'500'000'000));
    EXPECT_TRUE(e.IsStackInconsistent(11, 1'500'000'001));
    EXPECT_FALSE(e.IsStackInconsistent(10, 1'600'000'000));
    // A machine never seen gives the largest 32-bit value instead of a time since zero. Once seen,
    // whole seconds are counted: 2.999999999 s gives 2.
    EXPECT_EQ(e.SecondsSinceSeen(5), 4'294'967'295u);
    e.lastSeenNs = 1'000'000'000;
    EXPECT_EQ(e.SecondsSinceSeen(3'999'999'999), 2u);
}

TEST(MachineEntry, GapHighlightFadesAndDueRevisionIsRaisedOnce)
{
    VorexaDeviceNode e(0, true, 0);
    EXPECT_EQ(e.GetGapHighlight(5), 0.0f);
    // Vorsync answers to an older frame than the one sent: a missed reply, the highlight's start.
    VorsyncMember member;
    member.machine = &e;
    member.MarkSent(3, 10, 500'000'000);
    member.OnReply(3, 9, -1, 1'000'000'000, true);
    // The reply came at 1.0 s, so a quarter of a second later 0.75 is left, and at 2.0 s the
    // highlight is gone and the gap flag is down.
    EXPECT_FLOAT_EQ(e.GetGapHighlight(1'250'000'000), 0.75f);
    EXPECT_EQ(e.CopyHistory(VorexaDeviceNode::History_Losses, 3), (std::vector<float>{1024.0f}));
    EXPECT_EQ(e.GetGapHighlight(2'000'000'000), 0.0f);
    EXPECT_FALSE(e.syncConnection->stats.gapSeen.load());

    std::vector<std::string> sent;
    e.SetPropertyHook([&](VorexaDeviceNode&, int32_t id, const std::string& r) { sent.push_back(std::to_string(id) + " " + r); });
    // The revision falls due 1 ms after the mark: at 10,999,999 ns it is still held back, at
    // 11,000,000 ns it is applied. Applying uses up the mark, so the much later third call does
    // nothing and the hook has recorded a single change from 0 to 1.
    e.MarkRevisionDue(10'000'000);
    EXPECT_FALSE(e.ApplyDueRevision(10'999'999));
    EXPECT_TRUE(e.ApplyDueRevision(11'000'000));
    EXPECT_FALSE(e.ApplyDueRevision(50'000'000));
    EXPECT_EQ(e.AssetsRevision(), 1);
    EXPECT_EQ(sent, std::vector<std::string>{"89 {\"Prev\": 0, \"Current\": 1}"});
}
