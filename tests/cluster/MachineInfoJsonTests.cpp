// What machines tell each other about themselves: source lists, displays, the project
// information and the play time of free-running media nodes.
#include "cluster/MachineInfoJson.h"
#include "cluster/MachineEntry.h"
#include "core/util/ClusterLink.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"

#include "cluster/PeerDocumentKit.h"

#include <gtest/gtest.h>

// DeviceSource is initialised as details, name, address, while the JSON has Addr, Name, Details,
// so the values appear in reverse order in the expected text.
TEST(MachineInfoJson, SourceEntriesRoundTripAndAppend)
{
    std::string out;
    JsonWriter w(out);
    w.StartObject();
    WriteSourceEntries(w, "MIDI0In", {{"0", "Port 1", "10.0.0.5"}, {"1", "Port | 2", "10.0.0.5"}});
    // An empty list still writes its key, with an empty array.
    WriteSourceEntries(w, "BMD0", {});
    w.EndObject();
    EXPECT_EQ(out, R"({"MIDI0In": [{"Addr": "10.0.0.5","Name": "Port 1","Details": "0"}, )"
                   R"({"Addr": "10.0.0.5","Name": "Port | 2","Details": "1"}],"BMD0": []})");
    const auto doc = vxtest::ParsePeer(out);
    // The list starts with one element because reading appends: a caller that wants to replace a
    // list has to clear it first.
    std::vector<DeviceSource> list{{"d", "kept", "a"}};
    EXPECT_EQ(ReadSourceEntries(doc["MIDI0In"], list), 0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Name, "kept");
    EXPECT_EQ(list[2].Name, "Port | 2");
    EXPECT_EQ(list[2].Details, "1");

    list.clear();
    // The return value counts the faults, not the entries. The array in Addr and the null make 2;
    // the object with the bad Addr is still added with that member empty, the null isn't, so two
    // entries remain.
    EXPECT_EQ(ReadSourceEntries(vxtest::ParsePeer(R"([{"Name": "only a name"}, {"Addr": ["x"]}, null])"), list), 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Addr, "");
    EXPECT_EQ(list[0].Details, "");
    // A value that isn't an array counts as one fault and leaves the list alone.
    EXPECT_EQ(ReadSourceEntries(vxtest::ParsePeer(R"({"Addr": "x"})"), list), 1);
    EXPECT_EQ(list.size(), 2u);
}

TEST(MachineInfoJson, MachineSourcesAlwaysHoldAllThirteenKeysInOrder)
{
    DeviceSourceList sources(~0u);
    sources.GetFamilyList(DeviceFamily_AudioIn)->push_back({"key", "Mic", "10.0.0.5"});
    std::string out;
    JsonWriter w(out);
    w.StartObject();
    WriteMachineSourcesJson(w, &sources);
    w.EndObject();
    const auto doc = vxtest::ParsePeer(out);
    ASSERT_EQ(doc.MemberCount(), 13u);
    // rapidjson keeps members in the order they were written, so walking both sequences together
    // checks the order as well as the names.
    auto it = doc.MemberBegin();
    for (const MachineSourceKey& k : MachineSourceKeys()) EXPECT_STREQ((it++)->name.GetString(), k.key);
    EXPECT_EQ(doc["AUDIO0In"].Size(), 1u);
    EXPECT_EQ(doc["NIC0"].Size(), 0u);
    EXPECT_EQ(sources.GetFamilyList(DeviceFamily_AudioIn)->size(), 1u) << "a copy is consumed, not the list";
}

TEST(MachineInfoJson, ProjectInformationForPeers)
{
    VorexaDeviceNode local(0, true, 0);
    local.info.DataAddr = "10.0.0.5";
    // Set to Backup so that the 0 expected in NodeRole can't simply be the entry's own role.
    local.info.role = MachineRole_Backup;
    ProjectInfoInputs in;
    in.fullVersionName = "4.6.1";
    in.notes = "rack 2";
    in.displays = {{0, 0, 1920, 1080, 60}};
    in.guiDisplay = 0;
    in.projectsFolder = "/srv/shows/Vornet/";
    in.discoveryDataAddress = "10.0.0.5";
    in.objectCount = 42;
    in.frameCounter = 900;
    in.assets = {{7, 2, 1}};
    std::string out;
    JsonWriter w(out);
    // Unlike the source writers above, this one opens and closes the object itself, so the test
    // calls neither StartObject nor EndObject.
    EXPECT_TRUE(WriteProjectInfoJson(w, local, in));
    const auto doc = vxtest::ParsePeer(out);
    EXPECT_EQ(doc["VXType"].GetInt(), 11);
    EXPECT_EQ(doc["Type"].GetInt(), 10021);
    EXPECT_EQ(doc["NodeRole"].GetInt(), 0) << "the cluster is not enabled";
    EXPECT_STREQ(doc["Project"].GetString(), "Untitled");
    EXPECT_STREQ(doc["Notes"].GetString(), "rack 2");
    EXPECT_STREQ(doc["VNPP"].GetString(), "\\\\10.0.0.5\\Vornet\\");
    // LeadVXId carries the object count and AssetsUpdateId the frame counter; the two inputs
    // differ, so a swap would show.
    EXPECT_EQ(doc["LeadVXId"].GetUint(), 42u);
    EXPECT_EQ(doc["AssetsUpdateId"].GetUint(), 900u);
    EXPECT_EQ(doc["Displays"][0]["Data"][2].GetInt(), 1920);
    EXPECT_EQ(doc["GUI"].GetInt(), 0);
    EXPECT_TRUE(doc["DSCapture0"].IsArray());
    EXPECT_EQ(doc["AssetList"][0]["Ld"].GetInt(), 2);

    // A peer's entry reads the information back.
    VorexaDeviceNode peer(1, false, 0);
    peer.ReadJson(doc, true);
    EXPECT_EQ(peer.info.DataAddr, "10.0.0.5");
    EXPECT_EQ(peer.info.VNPP, "\\\\10.0.0.5\\Vornet\\");
    ASSERT_EQ(peer.ReportedDisplays().size(), 1u);
    EXPECT_EQ(peer.ReportedGuiDisplay(), 0);

    // A drive path is cut to its last folder too. An empty address just leaves its place empty,
    // which is why three backslashes come before the folder name.
    EXPECT_EQ(ProjectsSharePath("D:\\Shows", "10.0.0.5"), "\\\\10.0.0.5\\Shows\\");
    EXPECT_EQ(ProjectsSharePath("/srv/Vornet", ""), "\\\\\\Vornet\\");
}

TEST(MachineInfoJson, FreeRunTime)
{
    // Two records share id 9 and the first one counts: 1 h, 2 min, 3 s and 15 frames at 30 per
    // second make 3600 + 120 + 3 + 0.5 = 3723.5.
    const std::vector<FreeRunRecord> records = {
        {5, 0, 0, 1, 0, 30, 1},
        {9, 1, 2, 3, 15, 30, 1},
        {9, 0, 0, 0, 0, 30, 1},
        {11, 0, 0, 4, 3, 0, 1},             // a peer's record without a rate
        {12, 2'000'000, 0, 0, 0, 30, 1},    // hours that would overflow 32-bit seconds
    };
    float s = -1.0f;
    EXPECT_TRUE(GetFreeRunTime(records, 9, s));
    EXPECT_FLOAT_EQ(s, 3723.5f);
    EXPECT_TRUE(GetFreeRunTime(records, 11, s));
    // A rate of 0 can't divide the 3 frames, so they are dropped and the 4 whole seconds remain.
    EXPECT_FLOAT_EQ(s, 4.0f);
    EXPECT_TRUE(GetFreeRunTime(records, 12, s));
    // 2,000,000 hours times 3600 is 7.2e9, more than a 32-bit integer holds.
    EXPECT_FLOAT_EQ(s, 7.2e9f);
    s = -1.0f;
    EXPECT_FALSE(GetFreeRunTime(records, 6, s));
    // When no record has the id, the output keeps the caller's value, so the return value must be
    // checked.
    EXPECT_EQ(s, -1.0f);
}

TEST(MachineInfoJson, FreeRunNodesAreListedOnceAndLoggedEachTime)
{
    vxtest::LogText log;
    // Nodes are told apart by address, so plain ints will do here. A repeated Register or
    // Unregister leaves the list as it is but still writes its log line.
    FreeRunNodeList list;
    int a = 0, b = 0, c = 0;
    list.Register(&a, "Clip A");
    list.Register(&b, "Clip B");
    list.Register(&a, "Clip A");
    list.Register(&c, "Clip C");
    EXPECT_EQ(list.Nodes(), (std::vector<const void*>{&a, &b, &c}));
    list.Unregister(&b, "Clip B");
    list.Unregister(&b, "Clip B");
    EXPECT_EQ(list.Nodes(), (std::vector<const void*>{&a, &c}));
    const std::string text = log.Text();
    size_t attaches = 0, detaches = 0;
    // Stepping `p` one past each hit keeps find from returning the same match forever.
    for (size_t p = 0; (p = text.find("Attaching \"Clip A\" to free run", p)) != std::string::npos; ++p) ++attaches;
    for (size_t p = 0; (p = text.find("Detaching \"Clip B\" from free run", p)) != std::string::npos; ++p) ++detaches;
    EXPECT_EQ(attaches, 2u);
    EXPECT_EQ(detaches, 2u);
}

// What SendObjectEvent sends is what a peer reads back; with the cluster off nothing leaves.
TEST(MachineInfoJson, ObjectEventsRoundTripFromTheSender)
{
    RecordingClusterLink link;
    SetClusterLink(&link);
    // The link isn't enabled yet, so this event must not be among the two counted below.
    SendObjectEvent(12, 3, "Trigger");
    link.enabled = true;
    SendObjectEvent(12, 3, "Trigger");
    SendObjectEvent(40, -1, "Kill | now");
    // `link` is a local, so it is taken out before the first ASSERT, which could return and leave
    // the global pointer aimed at a dead object.
    SetClusterLink(nullptr);
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[0].command, 20);
    ObjectEventRecord r;
    ASSERT_TRUE(ReadObjectEventJson(vxtest::ParsePeer(link.sent[0].payload), r));
    EXPECT_EQ(r.sender, 12u);
    EXPECT_EQ(r.pinIndex, 3);
    EXPECT_EQ(r.event, "Trigger");
    // A pin index of -1 is sent by leaving IO out. `r` still holds 3 from the first event, so
    // reading -1 back shows that the reader sets the index when the key is missing.
    EXPECT_EQ(link.sent[1].payload.find("\"IO\""), std::string::npos);
    ASSERT_TRUE(ReadObjectEventJson(vxtest::ParsePeer(link.sent[1].payload), r));
    EXPECT_EQ(r.pinIndex, -1);
    EXPECT_EQ(r.event, "Kill | now");

    vxtest::LogText log;
    for (const char* bad : {R"({"Sender": -1, "Event": "Trigger"})", R"({"Sender": 5, "Event": 1})",
                            R"({"Sender": 5, "Event": "Trigger", "IO": "2"})", R"({"Event": "Trigger"})", "[5]"})
    {
        // Filled beforehand to show that a refused record doesn't overwrite the caller's event.
        ObjectEventRecord kept{7, 1, "kept"};
        EXPECT_FALSE(ReadObjectEventJson(vxtest::ParsePeer(bad), kept)) << bad;
        EXPECT_EQ(kept.event, "kept") << bad;
    }
    EXPECT_TRUE(log.Has("Object event:"));
}
