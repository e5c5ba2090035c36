/*
 * Checks how the selection functions find the local machine, its peers and the Primaries, and how
 * work-on lists select a machine. The functions read a shared MachineEntryList and the installed
 * cluster link, so the fixture fills both before a test and takes them away afterwards. The first
 * machine added plays the local one, which makes the order of Add calls part of each scenario.
 * Tests then change fields or the link's enabled flag between calls and ask again. MatchesWorkOn
 * takes all its input as arguments and is tested from a table without the fixture.
 */
#include "core/util/MachineSelection.h"

#include "core/util/ClusterLink.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
// The interface's own test double: plain fields behind the MachineEntry operations.
struct TestMachine : MachineEntry
{
    // The defaults describe an unconnected Primary, so a test sets only what its case depends on.
    // The default group equals no machine name used below, so no Secondary belongs to a Primary by
    // accident.
    int32_t role = MachineRole_Primary;
    std::string machineName, groupName = "Group1", name, dataAddr;
    int32_t connection = 0;
    bool playStateEditing = false;

    // The getters read the fields at each call, so a change made after Add is seen by the next
    // query.
    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return machineName; }
    std::string GroupName() const override { return groupName; }
    std::string Name() const override { return name; }
    const std::string& DataAddr() const override { return dataAddr; }
    int32_t DataConnectionState() const override { return connection; }
    bool PlayStateEditing() const override { return playStateEditing; }
    // Fixed, since no test here depends on object counts.
    bool ObjectCountDiffers(uint32_t) const override { return false; }
};

// Fills MachineEntryList for one test and empties it again; the cluster starts disabled.
struct Machines : ::testing::Test
{
    // Held by pointer so that each machine keeps its address when the vector grows;
    // MachineEntryList and the references returned by Add rely on that.
    std::vector<std::unique_ptr<TestMachine>> owned;
    RecordingClusterLink link;

    void SetUp() override { SetClusterLink(&link); }
    void TearDown() override
    {
        // The list outlives the fixture and holds raw pointers into owned. Without this the next
        // test would start with dangling entries.
        MachineEntryList().clear();
        // The link is a member of the fixture, so it must be withdrawn before the fixture is
        // destroyed.
        SetClusterLink(nullptr);
    }
    // Appends a machine and returns a reference that stays valid for the whole test. The first
    // call of a test decides which machine is local.
    TestMachine& Add(int32_t role, std::string machineName, std::string dataAddr = {})
    {
        owned.push_back(std::make_unique<TestMachine>());
        TestMachine& m = *owned.back();
        m.role = role;
        m.machineName = std::move(machineName);
        m.dataAddr = std::move(dataAddr);
        MachineEntryList().push_back(&m);
        return m;
    }
};
}

TEST_F(Machines, EmptyListBehavesAsALonePrimaryWithoutConnection)
{
    link.enabled = true;
    EXPECT_EQ(GetLocalMachine(), nullptr);
    EXPECT_TRUE(IsLocalPrimary());
    EXPECT_TRUE(IsLocalRole(MachineRole_Primary));
    EXPECT_FALSE(IsLocalRole(MachineRole_Editor));
    EXPECT_FALSE(IsEditorPlayStateEditing());
    EXPECT_EQ(FindGroupPeer(), nullptr);
    EXPECT_EQ(FindMachineByName(""), nullptr);
    EXPECT_EQ(FindMachineByDataAddress(""), nullptr);
    // Put in the output vector beforehand to tell a function that clears it from one that appends
    // to it.
    TestMachine stale;
    std::vector<MachineEntry*> out{&stale};
    EXPECT_EQ(CollectConnectedEditors(out), 0);
    EXPECT_TRUE(out.empty());
    out = {&stale};
    // The result is the length of the vector after the call: the stale entry is still there and
    // nothing was added, hence 1. The second call reuses the vector and gets 1 again.
    EXPECT_EQ(CollectPrimaryMachines(out), 1);
    link.enabled = false;
    EXPECT_EQ(CollectPrimaryMachines(out), 1);
    WorkOnSelection assigned;
    // With no local machine there is no address to find in the list, so a filled automatic list
    // excludes, while an empty selection does not.
    assigned.automaticList = {"10.0.0.2"};
    EXPECT_TRUE(IsExcludedByWorkOn(assigned, true));
    EXPECT_FALSE(IsExcludedByWorkOn(WorkOnSelection{}, true));
}

TEST_F(Machines, LocalRoleQuestions)
{
    Add(MachineRole_Backup, "B");
    EXPECT_NE(GetLocalMachine(), nullptr);
    EXPECT_TRUE(IsLocalRole(MachineRole_Backup));
    EXPECT_FALSE(IsLocalPrimary());
}

TEST_F(Machines, EditorPlayStateEditing)
{
    TestMachine& local = Add(MachineRole_Editor, "E");
    EXPECT_FALSE(IsEditorPlayStateEditing());  // cluster disabled
    link.enabled = true;
    EXPECT_TRUE(IsEditorPlayStateEditing());   // lost its Primary
    local.connection = kDataConnectionConnected;
    EXPECT_FALSE(IsEditorPlayStateEditing());
    // Once connected, the machine's own flag decides. The role still counts: the same connected
    // machine with its flag set answers false as a Secondary.
    local.playStateEditing = true;
    EXPECT_TRUE(IsEditorPlayStateEditing());
    local.role = MachineRole_Secondary;
    EXPECT_FALSE(IsEditorPlayStateEditing());
}

TEST_F(Machines, GroupPeerOfAPrimaryIsASecondaryNamingIt)
{
    // A Secondary belongs to a Primary when its group name is that Primary's machine name. S1
    // comes earlier in the list but names STAGE-B, so it is passed over for S2.
    Add(MachineRole_Primary, "STAGE-A");
    TestMachine& other = Add(MachineRole_Secondary, "S1");
    other.groupName = "STAGE-B";
    TestMachine& peer = Add(MachineRole_Secondary, "S2");
    peer.groupName = "STAGE-A";
    EXPECT_EQ(FindGroupPeer(), &peer);
    link.enabled = true;
    EXPECT_EQ(FindGroupPeer(), &peer);
    peer.groupName = "stage-a";  // byte-exact
    EXPECT_EQ(FindGroupPeer(), nullptr);
}

TEST_F(Machines, TwoPrimariesOfTheSameNameArePeers)
{
    Add(MachineRole_Primary, "SAME");
    // The local entry stands first and bears the same name, so the search has to skip the machine
    // it starts from.
    TestMachine& twin = Add(MachineRole_Primary, "SAME");
    EXPECT_EQ(FindGroupPeer(), &twin);
}

TEST_F(Machines, SecondaryInAnEnabledClusterHasNoGroupPeer)
{
    // Two Secondaries of one group count as peers only while the cluster is disabled; enabling it
    // takes the peer away.
    TestMachine& local = Add(MachineRole_Secondary, "S1");
    local.groupName = "G";
    TestMachine& peer = Add(MachineRole_Secondary, "S2");
    peer.groupName = "G";
    link.enabled = true;
    EXPECT_EQ(FindGroupPeer(), nullptr);
    link.enabled = false;
    EXPECT_EQ(FindGroupPeer(), &peer);
}

TEST_F(Machines, FindByNamePrefersMachineNameAndByAddressIsExact)
{
    // The first entry matches by display name and the second by machine name. Getting the second
    // shows that machine names are tried over the whole list before any display name.
    TestMachine& first = Add(MachineRole_Primary, "P", "10.0.0.1");
    first.name = "Render";
    TestMachine& second = Add(MachineRole_Secondary, "Render", "10.0.0.2");
    EXPECT_EQ(FindMachineByName("Render"), &second);
    EXPECT_EQ(FindMachineByName("P"), &first);
    second.machineName = "R2";
    EXPECT_EQ(FindMachineByName("Render"), &first);  // second pass by display name
    EXPECT_EQ(FindMachineByName("render"), nullptr);
    EXPECT_EQ(FindMachineByDataAddress("10.0.0.2"), &second);
    EXPECT_EQ(FindMachineByDataAddress("10.0.0.2 "), nullptr);
}

TEST_F(Machines, CollectConnectedEditors)
{
    TestMachine& local = Add(MachineRole_Primary, "P");
    TestMachine& e1 = Add(MachineRole_Editor, "E1");
    e1.connection = kDataConnectionConnected;
    Add(MachineRole_Editor, "E2");  // not connected
    TestMachine& e3 = Add(MachineRole_Editor, "E3");
    e3.connection = kDataConnectionConnected;
    TestMachine stale;
    std::vector<MachineEntry*> out{&stale};
    EXPECT_EQ(CollectConnectedEditors(out), 2);
    // The stale entry is gone and the editors keep their list order; E2 is left out for lack of a
    // connection.
    EXPECT_EQ(out, (std::vector<MachineEntry*>{&e1, &e3}));

    // A local machine that is not Primary returns 0 before the vector is touched, so the old
    // content stays. A caller must go by the count, not by the vector.
    local.role = MachineRole_Secondary;
    out = {&stale};
    EXPECT_EQ(CollectConnectedEditors(out), 0);
    EXPECT_EQ(out, (std::vector<MachineEntry*>{&stale}));
}

TEST_F(Machines, CollectPrimaryMachinesAppendsAndCounts)
{
    TestMachine& local = Add(MachineRole_Secondary, "S");
    TestMachine& p1 = Add(MachineRole_Primary, "P1");
    TestMachine& p2 = Add(MachineRole_Primary, "P2");
    TestMachine stale;
    std::vector<MachineEntry*> out{&stale};
    // With the cluster disabled the local machine stands in for the Primaries, even as a
    // Secondary. The count of 2 includes the stale entry.
    EXPECT_EQ(CollectPrimaryMachines(out), 2);
    EXPECT_EQ(out, (std::vector<MachineEntry*>{&stale, &local}));
    link.enabled = true;
    out = {&stale};
    // Now the real Primaries are appended instead: stale, P1 and P2 make 3.
    EXPECT_EQ(CollectPrimaryMachines(out), 3);
    EXPECT_EQ(out, (std::vector<MachineEntry*>{&stale, &p1, &p2}));
}

struct MatchCase
{
    // Also becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* what;
    // 0 is automatic; the other values used, 1 and 7, both read the manual list.
    int32_t mode;
    std::vector<std::string> automatic;
    std::vector<std::string> workOn;
    // Matters only in automatic mode with an empty list: bit 0x08 or 0x10 then selects the
    // machine, while 0 or 0x07 does not. In autoNotListed the list is filled, so 0x08 does not
    // help.
    uint32_t flags;
    bool expected;
};

class WorkOnMatch : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(WorkOnMatch, Selects)
{
    // The address is the same for every case; only the lists, the mode and the flags vary.
    const MatchCase& c = GetParam();
    EXPECT_EQ(MatchesWorkOn("10.0.0.5", c.automatic, c.workOn, c.mode, c.flags), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkOnMatch,
    ::testing::Values(MatchCase{"manualEmptyAnyFlags", 1, {"10.0.0.9"}, {}, 0, true},
                      MatchCase{"manualEmptyLayer", 1, {}, {}, 0x08, true},
                      MatchCase{"manualListed", 1, {}, {"10.0.0.1", "10.0.0.5"}, 0, true},
                      MatchCase{"manualNotListed", 1, {"10.0.0.5"}, {"10.0.0.1"}, 0x10, false},
                      MatchCase{"otherModeIsManual", 7, {}, {"10.0.0.5"}, 0, true},
                      MatchCase{"autoEmptyLayer", 0, {}, {"10.0.0.1"}, 0x08, true},
                      MatchCase{"autoEmptyStageObject", 0, {}, {}, 0x10 | 0x01, true},
                      MatchCase{"autoEmptyAsset", 0, {}, {}, 0, false},
                      MatchCase{"autoEmptyOtherBits", 0, {}, {}, 0x07, false},
                      MatchCase{"autoListed", 0, {"10.0.0.5"}, {}, 0, true},
                      MatchCase{"autoNotListed", 0, {"10.0.0.4"}, {"10.0.0.5"}, 0x08, false},
                      MatchCase{"trailingBlank", 0, {"10.0.0.5 "}, {}, 0, false},
                      MatchCase{"caseDiffers", 1, {}, {"HOST"}, 0, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(WorkOnMatchText, CaseIsNotFolded)
{
    // The two texts differ in nothing but case, so case alone makes this false.
    EXPECT_FALSE(MatchesWorkOn("host", {}, {"HOST"}, AutoWorkMode_Manual, 0));
    EXPECT_TRUE(MatchesWorkOn("HOST", {}, {"HOST"}, AutoWorkMode_Manual, 0));
}

TEST_F(Machines, ExcludedByWorkOn)
{
    Add(MachineRole_Primary, "P", "10.0.0.1");
    WorkOnSelection s;
    s.automaticList = {"10.0.0.2"};
    EXPECT_FALSE(IsExcludedByWorkOn(s, false));  // takes no part in the distribution
    EXPECT_TRUE(IsExcludedByWorkOn(s, true));    // even with the cluster disabled
    s.automaticList.push_back("10.0.0.1");
    EXPECT_FALSE(IsExcludedByWorkOn(s, true));
    s.automaticList.clear();
    // Differs from MatchesWorkOn, which answers false for an empty automatic list without flags:
    // here an empty list excludes nobody.
    EXPECT_FALSE(IsExcludedByWorkOn(s, true));   // empty list
    s.autoWorkMode = AutoWorkMode_Manual;
    s.automaticList = {"10.0.0.2"};
    EXPECT_FALSE(IsExcludedByWorkOn(s, true));   // manual mode reads WorkOn, which is empty
    s.workOn = {"10.0.0.3"};
    EXPECT_TRUE(IsExcludedByWorkOn(s, true));
}

// A hand-picked list of machine names is compared with the machine's name, the automatic list
// of data addresses with its address; never one kind with the other.
TEST_F(Machines, NamedWorkOnComparesLikeWithLike)
{
    // Name and address differ, so each result shows which of the two was compared.
    TestMachine& local = Add(MachineRole_Primary, "StageLeft", "10.0.0.5");
    struct Case { const char* what; int32_t mode; std::vector<std::string> automatic, workOn; bool expected; };
    const Case cases[] = {
        {"manual list names this machine", AutoWorkMode_Manual, {}, {"Other", "StageLeft"}, true},
        {"manual list holds only its address", AutoWorkMode_Manual, {}, {"10.0.0.5"}, false},
        {"manual list names another machine", AutoWorkMode_Manual, {"10.0.0.5"}, {"Other"}, false},
        {"manual list is empty", AutoWorkMode_Manual, {}, {}, true},
        {"automatic list holds its address", AutoWorkMode_Automatic, {"10.0.0.5"}, {"Other"}, true},
        {"automatic list holds only its name", AutoWorkMode_Automatic, {"StageLeft"}, {}, false},
        {"automatic list is empty (an asset)", AutoWorkMode_Automatic, {}, {"StageLeft"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesNamedWorkOn(local, c.automatic, c.workOn, c.mode, 0), c.expected) << c.what;
}
