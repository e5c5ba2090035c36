// Which machines a layer runs on: the "Run on:" text, whether it runs here, the redistribution
// pass through render targets, media assets and layer connections, and a removed machine.
#include "layers/LayerTestKit.h"

#include "core/util/ClusterLink.h"
#include "core/util/MachineSelection.h"
#include "layers/RunOnAssignment.h"
#include "ui/UiTestKit.h"

#include <algorithm>

#include <rapidjson/document.h>

using namespace layertest;

namespace
{
class TestMachine : public MachineEntry
{
public:
    TestMachine(std::string machineName, std::string displayName, int32_t role, std::string address,
                std::string group = "Group1")
        : mMachineName(std::move(machineName)), mName(std::move(displayName)), mRole(role), mAddress(std::move(address)),
          mGroup(std::move(group))
    {
    }
    int32_t NodeRole() const override { return mRole; }
    const std::string& MachineName() const override { return mMachineName; }
    std::string GroupName() const override { return mGroup; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mAddress; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    std::string mMachineName, mName;
    int32_t mRole;
    std::string mAddress;
    std::string mGroup;
};

// A node whose first input names a canvas (data type 17) or an asset (19).
class TargetNode : public VLayerNode
{
public:
    TargetNode(uint32_t id, int32_t typeId, int32_t inputType) : VLayerNode(id, typeId, glm::vec2(0.0f))
    {
        AppendInput(std::make_unique<VNodeInput>(inputType, "Target", this));
    }
};

class LayerRunOnTest : public LayerTest
{
protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        saved = MachineEntryList();
        MachineEntryList() = {&a, &b, &c};
        DefaultClusterLink().enabled = true;
        timeline = MakeTimeline();
    }
    void TearDown() override
    {
        DefaultClusterLink().enabled = false;
        MachineEntryList() = saved;
        LayerTest::TearDown();
    }
    TargetNode* AddTarget(VLayer* layer, int32_t type, int32_t inputType)
    {
        TargetNode* node = CreateObjectWithNewId<TargetNode>(type, inputType);
        EXPECT_TRUE(layer->AddNode(node));
        return node;
    }
    std::string Text(VLayer* layer)
    {
        layer->RebuildRunOnText();
        std::string text;
        layer->GetRunOnText(text);
        return text;
    }

    TestMachine a{"A", "Stage A", MachineRole_Primary, "10.0.0.1"};
    TestMachine b{"B", "Stage B", MachineRole_Secondary, "10.0.0.2"};
    TestMachine c{"C", "Booth", MachineRole_Editor, "10.0.0.3"};
    std::vector<MachineEntry*> saved;
    TestTimeline* timeline = nullptr;
};
} // namespace

TEST_F(LayerRunOnTest, WithTheClusterOffEveryLayerRunsHereAndHasNoText)
{
    DefaultClusterLink().enabled = false;
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    layer->WorkOn.AppendSilently("B");
    Frame({layer});
    EXPECT_TRUE(layer->runsHere);
    std::string text = "untouched";
    EXPECT_FALSE(layer->GetRunOnText(text));
    EXPECT_EQ(text, "untouched");
}

TEST_F(LayerRunOnTest, TheTextAndTheMachineFollowTheSettings)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        std::vector<std::string> workOn, automatic;
        std::string text;
        bool runsOnA;
    };
    const Case cases[] = {
        {"manual, nothing chosen", AutoWorkMode_Manual, {}, {}, "Run on:\n\tEverywhere", true},
        {"manual, chosen", AutoWorkMode_Manual, {"10.0.0.1", "X"}, {"10.0.0.2"}, "Run on:\n\tStage A (P)\n\tX", true},
        {"manual, elsewhere", AutoWorkMode_Manual, {"10.0.0.2", "10.0.0.3"}, {}, "Run on:\n\tStage B (S)\n\tBooth (E)", false},
        {"manual, by machine name", AutoWorkMode_Manual, {"A"}, {}, "Run on:\n\tA", false},
        {"automatic, no list", AutoWorkMode_Automatic, {"10.0.0.2"}, {}, "Run on:\n\tEverywhere", true},
        {"automatic, listed", AutoWorkMode_Automatic, {}, {"10.0.0.2"}, "Run on:\n\tStage B (S)", false},
    };
    uint32_t id = 100;
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f, id++);
        layer->AutoWorkMode.SetSilently(k.mode);
        for (const std::string& name : k.workOn) layer->WorkOn.AppendSilently(name);
        layer->automaticMachines = k.automatic;
        layer->UpdateTargetState();
        EXPECT_EQ(Text(layer), k.text);
        EXPECT_EQ(layer->runsHere, k.runsOnA);
    }
}

// A stored mode past the two the layer knows reads as Automatic everywhere: the panel, the
// "Run on:" text, the redistribution pass and whether the layer runs here agree.
TEST_F(LayerRunOnTest, AStoredModePastTheTwoRunsWhereTheTextSays)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    rapidjson::Document record;
    record.Parse(R"({"AutoWorkMode": 2, "WorkOn": ["10.0.0.2"]})");
    layer->ReadJson(record);
    layer->automaticMachines = {"10.0.0.1"};
    layer->UpdateTargetState();
    EXPECT_EQ(Text(layer), "Run on:\n\tStage A (P)");
    EXPECT_EQ(ResolveRunOnMachines(layer->automaticMachines, layer->WorkOn.Items(), layer->AutoWorkMode.current),
              layer->automaticMachines);
    EXPECT_TRUE(layer->runsHere) << "the automatic list names this machine";
}

TEST_F(LayerRunOnTest, ARenderTargetGivesTheLayerItsMachinesWhichTheLayersAssetsGetOnce)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    TargetNode* render = AddTarget(layer, 5, 17);
    TargetNode* video = AddTarget(layer, 60, 19);
    AddTarget(layer, 20, 17);  // a texture node without an asset input hands nothing on
    std::vector<std::string> assetList;
    GetLayerHooks().renderTargetMachines = [&](VLayerNode* node, std::vector<std::string>& machines) {
        if (node != render) return false;
        machines = {"A", "B"};
        return true;
    };
    int handed = 0;
    GetLayerHooks().handMachinesToAsset = [&](VLayerNode* node, const std::vector<std::string>& machines) {
        EXPECT_EQ(node, video);
        ++handed;
        for (const std::string& name : machines)
            if (std::find(assetList.begin(), assetList.end(), name) == assetList.end()) assetList.push_back(name);
    };
    layer->AutoWorkMode.SetSilently(AutoWorkMode_Automatic);

    RedistributeLayerMachines({layer}, {});
    RedistributeLayerMachines({layer}, {});
    EXPECT_EQ(layer->automaticMachines, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(assetList, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(handed, 2);

    // A manual layer hands its own choice on.
    layer->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    layer->WorkOn.AppendSilently("C");
    RedistributeLayerMachines({layer}, {});
    EXPECT_EQ(assetList, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(LayerRunOnTest, AnAutomaticLayerWithoutRenderNodesRunsEverywhere)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->AutoWorkMode.SetSilently(AutoWorkMode_Automatic);
    layer->automaticMachines = {"stale"};
    RedistributeLayerMachines({layer}, {});
    EXPECT_TRUE(layer->automaticMachines.empty());
    layer->UpdateTargetState();
    EXPECT_TRUE(layer->runsHere);
    EXPECT_EQ(Text(layer), "Run on:\n\tEverywhere");
}

TEST_F(LayerRunOnTest, AFeedingLayerRunsWhereverTheLayersItFeedRunAlongAChain)
{
    VLayer* l1 = MakeLayer(timeline, 0.0f, 10.0f, 101);
    VLayer* l2 = MakeLayer(timeline, 0.0f, 10.0f, 102);
    VLayer* l3 = MakeLayer(timeline, 0.0f, 10.0f, 103);
    TargetNode* render = AddTarget(l3, 5, 89);
    TargetNode* render2 = AddTarget(l2, 161, 89);
    GetLayerHooks().renderTargetMachines = [&](VLayerNode* node, std::vector<std::string>& machines) {
        if (node == render) machines = {"C"};
        else if (node == render2) machines = {"B"};
        else return false;
        return true;
    };
    // Visited in chain order, the first link runs before the second has filled its source.
    RedistributeLayerMachines({l1, l2, l3}, {{l1, l2}, {l2, l3}});
    EXPECT_EQ(l3->automaticMachines, (std::vector<std::string>{"C"}));
    EXPECT_EQ(l2->automaticMachines, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(l1->automaticMachines, (std::vector<std::string>{"B", "C"}));
}

TEST_F(LayerRunOnTest, RemovingAMachineTakesItOutOfTheChosenListAsOneUndoableChange)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->WorkOn.AppendSilently("10.0.0.1");
    layer->WorkOn.AppendSilently("10.0.0.2");
    MachineEntry* removed = &b;
    layer->OnObjectRemoved(RemovalPayload(removed));
    EXPECT_EQ(layer->WorkOn.Items(), (std::vector<std::string>{"10.0.0.1"}));
    MachineEntry* other = &c;
    layer->OnObjectRemoved(RemovalPayload(other));
    EXPECT_EQ(layer->WorkOn.Items(), (std::vector<std::string>{"10.0.0.1"}));
    layer->OnObjectRemoved(RemovalPayload(std::string("not an object")));

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(layer->WorkOn.Items(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(layer->WorkOn.Items(), (std::vector<std::string>{"10.0.0.1"}));
}

// A hand-picked list changed by undo or redo (or by a peer's record) hands the layer's assets on
// again, as a change in the panel does: the machine chosen again gets what the layer plays.
TEST_F(LayerRunOnTest, UndoingAChangeOfTheChosenMachinesSchedulesTheRedistribution)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    layer->WorkOn.AppendSilently("10.0.0.2");
    MachineEntry* removed = &b;
    layer->OnObjectRemoved(RemovalPayload(removed));
    int scheduled = 0;
    GetLayerHooks().scheduleRunOnRedistribution = [&] { ++scheduled; };
    EXPECT_TRUE(undo->Undo());
    EXPECT_EQ(layer->WorkOn.Items(), (std::vector<std::string>{"10.0.0.2"}));
    EXPECT_EQ(scheduled, 1);
    EXPECT_TRUE(undo->Redo());
    EXPECT_EQ(scheduled, 2);
    GetLayerHooks().scheduleRunOnRedistribution = nullptr;
}

// The chosen list names machines by address, which an entry of another cluster can share: the
// going of that entry leaves the choice of the machine still listed at the address.
TEST_F(LayerRunOnTest, RemovingAnEntryWhoseAddressAnotherStillHasKeepsTheChoice)
{
    TestMachine alias{"D", "Elsewhere", MachineRole_Backup, "10.0.0.1", "Other"};
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->WorkOn.AppendSilently("10.0.0.1");
    const size_t steps = undo->History().size();
    // The machine list lets go of an entry before it announces it.
    MachineEntry* removed = &alias;
    layer->OnObjectRemoved(RemovalPayload(removed));
    EXPECT_EQ(layer->WorkOn.Items(), (std::vector<std::string>{"10.0.0.1"})) << "A is still at 10.0.0.1";
    EXPECT_EQ(undo->History().size(), steps);
    MachineEntryList() = {&b, &c};
    removed = &a;
    layer->OnObjectRemoved(RemovalPayload(removed));
    EXPECT_TRUE(layer->WorkOn.Items().empty()) << "no entry is left at 10.0.0.1";
}

// An address that an entry of another cluster shares names the machine of this machine's cluster,
// wherever the other entry stands in the list; an address only another cluster has names that one.
TEST_F(LayerRunOnTest, TheTextNamesTheMachineOfThisClusterAtASharedAddress)
{
    // A is the Primary of its cluster (its key is its machine name); B joined A's group "A".
    TestMachine primary{"A", "Stage A", MachineRole_Primary, "10.0.0.1"};
    TestMachine second{"B", "Stage B", MachineRole_Secondary, "10.0.0.2", "A"};
    TestMachine alias{"D", "Elsewhere", MachineRole_Backup, "10.0.0.2", "Other"};
    TestMachine remote{"E", "Far", MachineRole_Secondary, "10.0.0.9", "Other"};
    MachineEntryList() = {&primary, &alias, &remote, &second};
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    layer->WorkOn.AppendSilently("10.0.0.2");
    layer->WorkOn.AppendSilently("10.0.0.9");
    EXPECT_EQ(Text(layer), "Run on:\n\tStage B (S)\n\tFar (S)");
    EXPECT_EQ(FindMachineByDataAddress("10.0.0.2"), &second);
    const std::vector<RunOnSummaryItem> summary =
        BuildRunOnSummary(layer->WorkOn.Items(), {"10.0.0.2"}, AutoWorkMode_Manual, kWorkOnEmptySelectsAllLayer);
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary[0].machine, &second);
}

TEST_F(LayerRunOnTest, AManualChoiceOfNothingResolvesToEveryMachineOfTheLocalClusterByAddress)
{
    // A is the Primary of its cluster (its key is its machine name); B and C joined A's group
    // "A", the alias keeps the default group and belongs to no cluster of A's.
    TestMachine primary{"A", "Stage A", MachineRole_Primary, "10.0.0.1"};
    TestMachine second{"B", "Stage B", MachineRole_Secondary, "10.0.0.2", "A"};
    TestMachine editor{"C", "Booth", MachineRole_Editor, "10.0.0.3", "A"};
    TestMachine stranger{"D", "Elsewhere", MachineRole_Backup, "10.0.0.1"};
    MachineEntryList() = {&primary, &second, &stranger, &editor};
    EXPECT_EQ(ResolveRunOnMachines({"Z"}, {}, AutoWorkMode_Manual),
              (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(ResolveRunOnMachines({"Z"}, {"10.0.0.2"}, AutoWorkMode_Manual), (std::vector<std::string>{"10.0.0.2"}));
    EXPECT_EQ(ResolveRunOnMachines({"Z"}, {"10.0.0.2"}, AutoWorkMode_Automatic), (std::vector<std::string>{"Z"}));
    MachineEntryList().clear();
    EXPECT_TRUE(ResolveRunOnMachines({"Z"}, {}, AutoWorkMode_Manual).empty());
}

TEST_F(LayerRunOnTest, TheNodeWindowsStatusBlockEndsWithWhereTheLayerRuns)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    layer->WorkOn.AppendSilently("10.0.0.1");
    Frame({layer});
    const VLayerWindow& window = *layer;
    std::vector<VLayerWindow::StatusLine> lines = window.StatusOwnerLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2].text, "Enabled");
    EXPECT_EQ(lines.back().text, "Run on:\n\tStage A (P)");
    EXPECT_EQ(lines.back().colour, VLayerWindow::kStatusDisabledColour);

    // Outside a cluster the summary is empty and its line goes.
    DefaultClusterLink().enabled = false;
    Frame({layer});
    lines = window.StatusOwnerLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, "Enabled");
}

// The side panel of a layer's node window offers the layer's "Run on" choice while the cluster
// is on, as the layer's properties do; outside a cluster, and for windows of other owners, it
// offers none.
TEST_F(LayerRunOnTest, TheNodeWindowsSidePanelOffersWhereTheLayerRuns)
{
    VLayer* layer = MakeLayer(timeline, 0.0f, 10.0f);
    layer->CreateNewLayerVariables();
    layer->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    ImGuiContext* context = CreateHeadlessUiContext();
    auto panel = [&](VLayerWindow& window) {
        return DrawnWindowText("side panel", ImVec2(400, 1200), [&] { window.DrawSidePanel(0); });
    };
    std::string text = panel(*layer);
    EXPECT_NE(text.find("Run on"), std::string::npos) << text;
    EXPECT_NE(text.find("Stage A"), std::string::npos) << text;

    VLayerWindow unowned;
    EXPECT_EQ(panel(unowned).find("Run on"), std::string::npos);
    DefaultClusterLink().enabled = false;
    text = panel(*layer);
    EXPECT_EQ(text.find("Run on"), std::string::npos) << text;
    ImGui::DestroyContext(context);
}
