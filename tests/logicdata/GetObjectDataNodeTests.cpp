// The Get data node over real timelines, sections, markers, layers, stage objects, outputs and
// assets: one row per kind and situation, what a misfit does, and stored nodes read back,
// including stored data of the wrong type.
#include "logicdata/ObjectDataTestKit.h"

#include "graph/GraphLinks.h"
#include "logicdata/ObjectDataPins.h"
#include "logicdata/VGetObjectDataNode.h"
#include "logic/SessionEventNodes.h"

#include <functional>

using namespace objectdatatest;

namespace
{
class GetObjectDataNodeTest : public ObjectDataTest
{
};

struct KindCase
{
    const char* label;
    int32_t source;
    int32_t kind;
    // Builds the content and returns the object the node reads (null for kinds without one).
    std::function<VXObject*(GetObjectDataNodeTest&)> make;
    std::map<std::string, std::string> expected;  // only the outputs named here are checked
};
} // namespace

TEST_F(GetObjectDataNodeTest, EveryKindReadsItsObjectIntoItsOutputs)
{
    const std::vector<KindCase> cases = {
        {"paused timeline", 23, 28,
         [](GetObjectDataNodeTest& t) -> VXObject* {
             VXTimeline* tl = t.Timeline("Main show");
             tl->Duration.SetSilently(600.0f);
             tl->StartWarmup.SetSilently(1.5f);
             tl->SetPlayState(PlayheadMode_Play);
             tl->JumpTo(12.52f);
             tl->SetPlayState(PlayheadMode_Pause);
             return tl;
         },
         {{"Name", "Main show"}, {"Duration", "0:10:0:0"}, {"Playing", "false"}, {"Paused", "true"},
          {"Stopped", "false"}, {"Time", "0:0:12:13"}, {"Fade in", "0:0:1:13"}, {"Is synced", "false"}}},
        {"stopped timeline", 23, 28,
         [](GetObjectDataNodeTest& t) -> VXObject* {
             VXTimeline* tl = t.Timeline();
             tl->SetPlayState(PlayheadMode_Stop);
             return tl;
         },
         {{"Playing", "false"}, {"Paused", "false"}, {"Stopped", "true"}}},
        {"section before its start", 23, 27,
         [](GetObjectDataNodeTest& t) -> VXObject* {
             VXTimeline* tl = t.Timeline();
             VXSection* s = t.Section(tl, 10.0f, 20.0f);
             s->Name.SetText("Act 2");
             s->MasterFade.SetSilently(0.5f);
             tl->JumpTo(4.0f);
             return s;
         },
         {{"Name", "Act 2"}, {"Start", "0:0:10:0"}, {"Duration", "0:0:20:0"}, {"Time", "0:0:0:0"},
          {"Time to", "0:0:6:0"}, {"Master fade", "0.500"}, {"Master volume", "1.000"}}},
        {"section after its start", 23, 27,
         [](GetObjectDataNodeTest& t) -> VXObject* {
             VXTimeline* tl = t.Timeline();
             VXSection* s = t.Section(tl, 10.0f, 20.0f);
             tl->JumpTo(14.0f);
             return s;
         },
         {{"Time", "0:0:4:0"}, {"Time to", "0:0:0:0"}}},
        {"marker ahead of the playhead", 23, 29,
         [](GetObjectDataNodeTest& t) -> VXObject* {
             VXTimeline* tl = t.Timeline();
             VMarker* m = t.Marker(tl, 20.0f);
             m->Name.SetText("Cue 7");
             m->State.SetSilently(PlayheadMode_LoopSection);
             tl->JumpTo(5.0f);
             return m;
         },
         {{"Name", "Cue 7"}, {"Time", "0:0:20:0"}, {"Time to", "0:0:15:0"}, {"Action on playhead pass", "4"}}},
        {"marker passed", 23, 29,
         [](GetObjectDataNodeTest& t) -> VXObject* {
             VXTimeline* tl = t.Timeline();
             VMarker* m = t.Marker(tl, 2.0f);
             tl->JumpTo(5.0f);
             return m;
         },
         {{"Time to", "0:0:0:0"}}},
        {"layer", 23, 30,
         [](GetObjectDataNodeTest& t) -> VXObject* {
             VXTimeline* tl = t.Timeline();
             tl->AddLane();
             tl->AddLane();
             VLayer* l = t.Layer(tl, 10.0f, 30.0f, 2);
             l->Name.SetText("Backdrop");
             l->MasterVol.SetSilently(0.25f);
             l->CrossingFade.SetSilently(2.0f);
             return l;
         },
         {{"Name", "Backdrop"}, {"Lane", "2"}, {"Start", "0:0:10:0"}, {"Duration", "0:0:30:0"}, {"Time", "0:0:0:0"},
          {"Master volume", "0.250"}, {"Cross fade time", "0:0:2:0"}}},
        {"video output", 23, 31,
         [](GetObjectDataNodeTest& t) -> VXObject* { return t.Output("Left wall"); },
         {{"Name", "Left wall"}, {"Enabled", "false"}, {"Content override", "false"}}},
        {"video screen", 16, 32,
         [](GetObjectDataNodeTest& t) -> VXObject* {
             ViewportActor* a = t.StageObject(1, "Screen A", 7);
             a->UpdateOrientationFromEuler(glm::vec3(0.0f, 90.0f, 0.0f), PropFlag_Intermediate);
             a->Opacity.SetSilently(0.75f);
             return a;
         },
         {{"Name", "Screen A"}, {"Index", "7"}, {"Position", "(1, 2, 3)"}, {"Rotation", "(0, 90, 0)"},
          {"Size", "(4, 5, 6)"}, {"Output opacity", "0.750"}, {"Content override", "false"}}},
        {"thrower", 16, 33,
         [](GetObjectDataNodeTest& t) -> VXObject* {
             VThrower* th = t.Thrower("Throw 1", 3);
             th->ThrowRatio.SetSilently(1.25f);
             th->VShift.SetSilently(0.1f);
             return th;
         },
         {{"Name", "Throw 1"}, {"Index", "3"}, {"Position", "(-1, 0.5, 2)"}, {"Throw ratio", "1.250"},
          {"Vertical shift", "0.100"}}},
        {"null object", 16, 40,
         [](GetObjectDataNodeTest& t) -> VXObject* { return t.StageObject(9, "Pivot", 1); },
         {{"Name", "Pivot"}, {"Size", "(4, 5, 6)"}}},
        {"canvas", 17, 26,
         [](GetObjectDataNodeTest& t) -> VXObject* { return t.Canvas("Canvas 1", 2, {800, 600}); },
         {{"Name", "Canvas 1"}, {"Resolution", "800x600"}, {"Index", "2"}, {"Output opacity", "1.000"}}},
        {"video asset", 19, 44,
         [](GetObjectDataNodeTest& t) -> VXObject* { return t.Video("intro", 5); },
         {{"Name", "intro"}, {"Path", "/media/clips/intro.mov"}, {"Index", "5"}, {"Resolution", "1280x720"},
          {"FPS", "50.000"}, {"Duration", "0:0:12:0"}}},
        {"audio asset", 19, 45,
         [](GetObjectDataNodeTest& t) -> VXObject* { return t.Audio("theme", 1); },
         {{"Name", "theme"}, {"Path", "/media/sound/theme.wav"}, {"Duration", "0:1:30:13"}}},
        {"mapping", 89, 89,
         [](GetObjectDataNodeTest& t) -> VXObject* { return t.Canvas("Canvas M", 0, {320, 240}); },
         {{"Name", "Canvas M"}, {"Resolution", "320x240"}}},
        {"machine", -1, 24,
         [](GetObjectDataNodeTest&) -> VXObject* {
             static StandInMachineEntry local;
             MachineEntryList().push_back(&local);
             return nullptr;
         },
         {{"Name", StandInMachineEntry::ComputerName()}, {"IP", "127.0.0.1"}, {"Primary", "true"}}},
        {"performance without a monitor", -1, 25, [](GetObjectDataNodeTest&) -> VXObject* { return nullptr; },
         {{"FPS", "0"}, {"Draw time", "0.000"}}},
    };
    for (const KindCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        VLayerNode* node = MakeTyped(kGetObjectDataNodeType, c.source, c.kind);
        ASSERT_NE(node, nullptr);
        if (VXObject* object = c.make(*this)) Pick(node, object);
        Pull(node);
        EXPECT_EQ(node->statusBits, 0u);
        const std::map<std::string, std::string> values = Values(node);
        for (const auto& [name, value] : c.expected)
        {
            ASSERT_TRUE(values.count(name)) << name;
            EXPECT_EQ(values.at(name), value) << name;
        }
        MachineEntryList().clear();
    }
}

TEST_F(GetObjectDataNodeTest, TimesAtTheNtscRateCountThirtyFramesASecond)
{
    SetProjectTimecodeRate(30000.0f / 1001.0f);
    VXTimeline* tl = Timeline();
    tl->JumpTo(100.0f);
    VLayerNode* node = MakeTyped(kGetObjectDataNodeType, 23, 28);
    Pick(node, tl);
    Pull(node);
    EXPECT_EQ(Values(node).at("Time"), "0:1:40:0");
}

// "Is synced" follows the machine's place in the cluster: a follower inside a frame-sync session
// is synced whether or not this frame's packet carried the timeline; alone, or on the Primary,
// it is the timeline's own synced flag.
TEST_F(GetObjectDataNodeTest, IsSyncedIsTrueOnAFollowerInASessionAndTheTimelinesOwnFlagElsewhere)
{
    struct Cluster : SyncRoleProvider
    {
        int32_t SessionCounter() const override { return 1; }
        bool InSession() const override { return session; }
        int32_t Role() const override { return role; }
        bool session = false;
        int32_t role = MachineRole_Primary;
    } cluster;
    SetSyncRoleProvider(&cluster);
    VXTimeline* tl = Timeline();
    VLayerNode* node = MakeTyped(kGetObjectDataNodeType, 23, 28);
    Pick(node, tl);
    struct Case
    {
        const char* what;
        int32_t role;
        bool session, ownFlag;
        const char* synced;
    };
    const Case cases[] = {
        {"Secondary in a session, no packet this frame", MachineRole_Secondary, true, false, "true"},
        {"Secondary in a session with its packet", MachineRole_Secondary, true, true, "true"},
        {"Secondary alone", MachineRole_Secondary, false, false, "false"},
        {"Primary chasing nothing", MachineRole_Primary, true, false, "false"},
        {"Primary chasing timecode", MachineRole_Primary, false, true, "true"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cluster.role = c.role;
        cluster.session = c.session;
        tl->SyncRecord.valid = c.ownFlag ? 1 : 0;
        node->ranThisFrame = false;
        Pull(node);
        EXPECT_EQ(Values(node).at("Is synced"), c.synced);
    }
    SetSyncRoleProvider(nullptr);
}

TEST_F(GetObjectDataNodeTest, TheRowsFollowTheKindAndTheObjectInputAcceptsOnlyIt)
{
    VLayerNode* node = Make(kGetObjectDataNodeType);
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->inputs[0]->DataTypeId(), PinDataType_Float);
    EXPECT_EQ(node->nodeFlags, 0x1001u);
    // A source type that no pair has is refused and nothing changes.
    EXPECT_FALSE(node->RebuildPins(PinDataType_Float, 28));
    EXPECT_EQ(node->inputs[0]->DataTypeId(), PinDataType_Float);

    ASSERT_TRUE(node->RebuildPins(23, 28));
    EXPECT_EQ(node->nodeFlags, 0x1000u);
    ASSERT_EQ(node->inputs.size(), 1u);
    EXPECT_EQ(node->inputs[0]->name, "Timeline");
    EXPECT_EQ(node->inputs[0]->AcceptedObjectKind(), VXType_Timeline);
    std::vector<std::string> names;
    for (VNodeOutput* out : node->outputs) names.push_back(out->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Duration", "Playing", "Paused", "Stopped", "Time", "Fade in",
                                                "Fade out", "Is synced"}));
    EXPECT_EQ(static_cast<VGetObjectDataNode*>(node)->AdaptivePinsQuery(), 28);

    // Every pair of the catalogue entry makes a node.
    const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(kGetObjectDataNodeType);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Conversions.size(), 29u);
    for (const NodeTypeConversion& pair : entry->Conversions)
    {
        SCOPED_TRACE(pair.To);
        VLayerNode* typed = Make(kGetObjectDataNodeType);
        EXPECT_TRUE(typed->RebuildPins(pair.From, pair.To));
        EXPECT_FALSE(typed->outputs.empty());
        if (pair.From != -1)
        {
            EXPECT_EQ(typed->inputs.at(0)->DataTypeId(), pair.From);
        }
    }
}

TEST_F(GetObjectDataNodeTest, AMisfitObjectShowsIncompatibleDataTypeAndClearsTheOutputs)
{
    VThrower* thrower = Thrower("Throw 1", 3);
    VLayerNode* node = MakeTyped(kGetObjectDataNodeType, 16, 33);
    Pick(node, thrower);
    Pull(node);
    EXPECT_EQ(Values(node).at("Name"), "Throw 1");
    // A video screen on a Thrower node: the frame's status says so and nothing of it is shown.
    Pick(node, StageObject(1, "Screen", 4));
    Pull(node);
    EXPECT_EQ(node->statusBits, static_cast<uint32_t>(NodeStatus_IncompatibleDataType));
    EXPECT_EQ(Values(node).at("Name"), "");
    EXPECT_EQ(Values(node).at("Position"), "(0, 0, 0)");
    // Nothing picked: no status, and the outputs stay reset.
    Pick(node, nullptr);
    Pull(node);
    EXPECT_EQ(node->statusBits, 0u);
    EXPECT_EQ(Values(node).at("Index"), "0");
}

TEST_F(GetObjectDataNodeTest, AStoredNodeComesBackWithItsKindAndReadsOnAfterTheRoundTrip)
{
    VXTimeline* tl = Timeline("Stored");
    tl->JumpTo(3.0f);
    VLayerNode* node = MakeTyped(kGetObjectDataNodeType, 23, 28);
    Pick(node, tl);
    const std::string setup = SetupText(*window);

    VLayerWindow copy;
    auto* read = dynamic_cast<VGetObjectDataNode*>(ReadSingleNode(setup, copy));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->DataKind, 28);
    EXPECT_FALSE(read->IsRefused);
    EXPECT_EQ(read->outputs.size(), 9u);
    EXPECT_FALSE(read->legacyBuild);
    copy.UpdateNodeStatus();
    read->Execute(nullptr);
    EXPECT_EQ(Values(read).at("Name"), "Stored");
    EXPECT_EQ(Values(read).at("Time"), "0:0:3:0");

    // Written back, the kind is the same.
    EXPECT_NE(SetupText(copy).find("\"Data\": {\"Type\": 28}"), std::string::npos);
}

TEST_F(GetObjectDataNodeTest, StoredDataOfTheWrongTypeLeavesTheNodeInertWithItsOutputsAndAStatus)
{
    VXTimeline* tl = Timeline("Stored");
    VLayerNode* node = MakeTyped(kGetObjectDataNodeType, 23, 28);
    Pick(node, tl);
    const std::string setup = SetupText(*window);
    const std::string good = "\"Data\": {\"Type\": 28}";
    ASSERT_NE(setup.find(good), std::string::npos) << setup;

    struct Row
    {
        const char* data;
        uint32_t status;
        bool logged;
    };
    const Row rows[] = {
        {"\"Data\": {\"Type\": \"Timeline\"}", NodeStatus_ContentsSetupFailed, true},
        {"\"Data\": {\"Type\": 28.5}", NodeStatus_ContentsSetupFailed, true},
        {"\"Data\": [28]", NodeStatus_ContentsSetupFailed, true},
        {"\"Data\": {}", NodeStatus_ContentsSetupFailed, true},
        {"\"Data\": {\"Type\": 28, \"VXObject\": 5}", NodeStatus_ContentsSetupFailed, false},
        {"\"Data\": {\"Type\": 99999}", NodeStatus_IncompatibleObject, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.data);
        std::string text = setup;
        text.replace(text.find(good), good.size(), row.data);
        logCapture.Reset();
        VLayerWindow copy;
        VLayerNode* read = ReadSingleNode(text, copy);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->outputs.size(), 9u);
        // Given values stay where they are: the node does not run.
        auto* name = dynamic_cast<VStringOutput*>(read->outputs[0]);
        ASSERT_NE(name, nullptr);
        name->value = "kept";
        for (int frame = 0; frame < 2; ++frame)
        {
            copy.UpdateNodeStatus();
            read->ranThisFrame = false;
            read->Execute(nullptr);
        }
        EXPECT_EQ(read->statusBits, row.status);
        EXPECT_EQ(name->value, "kept");
        EXPECT_EQ(logCapture.Contains("stored data"), row.logged) << logCapture.Text();
    }
}

TEST_F(GetObjectDataNodeTest, ANodeOfAnOlderShorterLayoutIsMarkedAsALegacyBuildAndStillReads)
{
    VideoOutput* output = Output("Wall");
    VLayerNode* node = MakeTyped(kGetObjectDataNodeType, 23, 31);
    Pick(node, output);
    std::string setup = SetupText(*window);
    // The older layout of this kind had no "Content override" output.
    rapidjson::Document doc;
    doc.Parse(setup.c_str());
    ASSERT_FALSE(doc.HasParseError());
    ASSERT_TRUE(doc["Setup"].HasMember("Nodes"));
    rapidjson::Value& element = doc["Setup"]["Nodes"][0];
    ASSERT_TRUE(element.HasMember("Outputs")) << setup;
    element["Outputs"].PopBack();

    VLayerWindow copy;
    VLayerNode* read = ReadSingleNode(doc, copy);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->outputs.size(), 2u);
    EXPECT_TRUE(read->legacyBuild);
    copy.UpdateNodeStatus();
    read->Execute(nullptr);
    EXPECT_EQ(Values(read).at("Name"), "Wall");
}

TEST_F(GetObjectDataNodeTest, RecreatingALegacyBuildGivesTheCurrentLayoutOfItsKind)
{
    VideoOutput* output = Output("Wall");
    VLayerNode* node = MakeTyped(kGetObjectDataNodeType, 23, 31);
    Pick(node, output);
    // The older layout of this kind had no "Content override" output.
    objectdata::RemovePin(node->outputs.back());
    node->outputs.pop_back();
    static_cast<VGetObjectDataNode*>(node)->legacyBuild = true;

    window->RecreateNodes({node});
    window->ApplyPendingEdits();
    ASSERT_EQ(window->nodes.size(), 1u);
    auto* made = dynamic_cast<VGetObjectDataNode*>(window->nodes[0]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->DataKind, 31);
    EXPECT_EQ(made->outputs.size(), 3u);
    EXPECT_FALSE(made->legacyBuild);
}

TEST_F(GetObjectDataNodeTest, AKindFromAFileBefore452IsNumberedLikeItsPins)
{
    Canvas("Front", 0);
    VLayerNode* node = MakeTyped(kGetObjectDataNodeType, PinDataType_Mapping, 89);
    const std::string setup = SetupText(*window);
    rapidjson::Document doc;
    doc.Parse(setup.c_str());
    ASSERT_FALSE(doc.HasParseError());
    rapidjson::Value& record = doc["Setup"]["Nodes"][0];
    // As the older program wrote it: the Mapping pin and kind one lower.
    record["Data"]["Type"].SetInt(88);
    record["Inputs"][0]["Type"].SetInt(88);
    for (auto [version, kind] : {std::pair{451, 89}, std::pair{452, 88}})
    {
        SCOPED_TRACE(version);
        GetLoadingProjectVersionSource() = [version = version] { return version; };
        VLayerWindow copy;
        copy.ReadSetupJson(doc["Setup"], nullptr);
        copy.ApplyPendingEdits();
        GetLoadingProjectVersionSource() = nullptr;
        ASSERT_EQ(copy.nodes.size(), 1u);
        EXPECT_EQ(static_cast<VGetObjectDataNode*>(copy.nodes[0])->DataKind, kind);
        copy.UpdateNodeStatus();
        EXPECT_EQ(copy.nodes[0]->statusBits, kind == 89 ? 0u : static_cast<uint32_t>(NodeStatus_IncompatibleObject));
    }
    (void)node;
}

TEST_F(GetObjectDataNodeTest, ASectionNodeSavedBeforeTheTimeOutputsExistedReadsOnWithItsOldOutputs)
{
    VXTimeline* tl = Timeline();
    VXSection* section = Section(tl, 2.0f, 8.0f);
    section->Name.SetText("Prologue");
    section->MasterVol.SetSilently(0.5f);
    VLayerNode* node = MakeTyped(kGetObjectDataNodeType, 23, 27);
    Pick(node, section);
    rapidjson::Document doc;
    doc.Parse(SetupText(*window).c_str());
    ASSERT_FALSE(doc.HasParseError());
    rapidjson::Value& outputs = doc["Setup"]["Nodes"][0]["Outputs"];
    ASSERT_EQ(outputs.Size(), 7u);
    // The older layout: Name, Start, Duration, Master fade, Master volume.
    outputs.Erase(outputs.Begin() + 3, outputs.Begin() + 5);

    VLayerWindow copy;
    VLayerNode* read = ReadSingleNode(doc, copy);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->outputs.size(), 5u);
    EXPECT_EQ(read->outputs[3]->DataTypeId(), PinDataType_Float);
    copy.UpdateNodeStatus();
    read->Execute(nullptr);
    const auto values = Values(read);
    EXPECT_EQ(values.at("Name"), "Prologue");
    EXPECT_EQ(values.at("Start"), "0:0:2:0");
    EXPECT_EQ(values.at("Master fade"), "1.000");
    EXPECT_EQ(values.at("Master volume"), "0.500");
    EXPECT_EQ(read->statusBits, 0u);
}

TEST_F(GetObjectDataNodeTest, TheAddNodeMenuMakesATypedNodeForItsPair)
{
    VLayerNode* node = window->AddNodeFromMenu(kGetObjectDataNodeType, 23, 30);
    ASSERT_NE(node, nullptr);
    window->ApplyPendingEdits();
    auto* typed = dynamic_cast<VGetObjectDataNode*>(node);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->DataKind, 30);
    EXPECT_EQ(typed->inputs.at(0)->name, "Layer");
    EXPECT_EQ(typed->outputs.size(), 8u);
    // A kind the node does not have is not added half made.
    EXPECT_EQ(window->AddNodeFromMenu(kGetObjectDataNodeType, 23, 61), nullptr);
    EXPECT_TRUE(logCapture.Contains("could not be made for the chosen pin types"));
}
