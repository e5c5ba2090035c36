// The layer event nodes, made through the node factory with the makers the logic nodes'
// registration puts into its table, against the real node catalogue.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/pins/StructuralPins.h"
#include "logic/EventNodes.h"
#include "logicdata/LogicRegistration.h"
#include "support/ObjectRecordText.h"
#include "support/ObjectWorldKit.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <memory>
#include <rapidjson/document.h>
#include <set>
#include <string>
#include <vector>

namespace
{
// A node downstream of an event node: it has an in-life and counts its updates.
class CountingNode : public VLayerNode
{
public:
    CountingNode(uint32_t id) : VLayerNode(id, 4, glm::vec2(0.0f)) { CreateInLife(); }
    void Update(VLayerNode*) override { ++updates; }
    int updates = 0;
};

class EventNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
    }
    void TearDown() override
    {
        registrar.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }
    static std::string NodeJson(VLayerNode& node)
    {
        return vxtest::ObjectRecordText(node);
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    vxtest::LogCapture log;
};

const std::set<int> kEventTypes = {0, 1, 2, 205};
// Every type the logic nodes make: the event nodes and the Convert node.
const std::set<int> kRegisteredTypes = {0,   1,   2,   3,   4,   8,   10, 118,  12,  13,  14,  15,  16,  17,  18,  19,  25, 51,  74, 190, 191, 192, 193, 209,
                                         77,  99,  116, 138, 151, 153, 158, 174, 177, 194, 195, 202, 203, 205};
// The projector texture ends, the Trigger volume node, the two autoblend nodes and the
// projector's depth-image and projected-points nodes, made by the same registration.
const std::set<int> kOtherRegisteredTypes = {53, 54, 214, 95, 172, 168, 184};
// The timeline control, layer state and fade nodes.
const std::set<int> kTimelineNodeTypes = {50, 70, 85, 100, 101, 105, 114, 130, 132, 133, 136, 197, 210, 211};
// The nodes on the project's content: by index, names, transforms, Get data and Set data.
const std::set<int> kObjectDataTypes = {9, 21, 22, 52, 58, 59, 84, 89, 161, 162};
// The console, log, project-file, system, script, nDisplay, output and pin table nodes.
const std::set<int> kSystemNodeTypes = {82, 94, 96, 103, 143, 147, 148, 155, 159, 160, 167, 169, 183};
// JSON, texts, lists, Explode, Merge and Foreach.
const std::set<int> kDataShapingTypes = {11, 24, 76, 78, 81, 83, 108, 175, 207, 208};
// Field of view, camera records and offsets, coordinate systems.
const std::set<int> kCameraGeometryTypes = {63, 68, 119, 123, 128};

// The value generators and shapers and the Expression node.
const std::set<int> kValueRegisteredTypes = {26, 27, 56, 57, 64, 71, 72, 73, 75, 86, 106, 110, 117, 176, 204};

bool IsMadeType(int typeId)
{
    for (const std::set<int>* made : {&kRegisteredTypes, &kOtherRegisteredTypes, &kSystemNodeTypes, &kDataShapingTypes,
                                     &kValueRegisteredTypes, &kObjectDataTypes, &kTimelineNodeTypes, &kCameraGeometryTypes})
        if (made->count(typeId)) return true;
    return false;
}
}

TEST_F(EventNodeTest, EveryTypeWithAClassIsMadeByItsTypeIdAndNoOtherIs)
{
    for (int typeId = 0; typeId < kLayerNodeTypeCount; ++typeId)
    {
        SCOPED_TRACE(typeId);
        log.Reset();
        const size_t before = MasterObjectCount();
        VLayerNode* node = CreateNodeOfType(typeId, nullptr, glm::vec2(0.0f));
        if (IsMadeType(typeId))
        {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->TypeId(), typeId);
            EXPECT_EQ(MasterObjectCount(), before + 1);
            EXPECT_EQ(FindObjectById(node->VXId()), node);
            EXPECT_EQ(node->VXType, VXType_LayerElement);
        }
        else
        {
            EXPECT_EQ(node, nullptr);
            EXPECT_EQ(MasterObjectCount(), before);
            EXPECT_TRUE(log.Contains("no node class for type id " + std::to_string(typeId))) << log.Text();
        }
    }
}

TEST_F(EventNodeTest, NewEventNodesHaveOneRunLifelineNoLifelinePinsAndOfferBypass)
{
    struct Case
    {
        int typeId;
        const char* name;
    };
    const Case cases[] = {{0, "On Begin"}, {1, "Tick"}, {2, "On End"}, {205, "On Shutdown"}};  // the catalogue capitalises every word
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VLayerNode* node = CreateNodeOfType(c.typeId, nullptr, glm::vec2(48.0f, 24.0f));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetTypeName(), c.name);
        EXPECT_EQ(node->InLife, nullptr);
        EXPECT_EQ(node->OutLife, nullptr);
        EXPECT_FALSE(node->HasInLife());
        EXPECT_FALSE(node->HasOutLife());
        EXPECT_TRUE(node->inputs.empty());
        ASSERT_EQ(node->outputs.size(), 1u);
        EXPECT_EQ(node->outputs[0]->name, "Run");
        EXPECT_EQ(node->outputs[0]->DataTypeId(), PinDataType_Lifeline);
        EXPECT_NE(dynamic_cast<VLifeOutput*>(node->outputs[0]), nullptr);
        EXPECT_EQ(node->nodeFlags, static_cast<uint32_t>(NodeFlag_BypassIcon));
        EXPECT_EQ(node->nodeFlags & NodeFlag_DynamicPins, 0u);
    }
}

TEST_F(EventNodeTest, TriggerFiresRunUnlessBypassed)
{
    for (int typeId : kEventTypes)
    {
        SCOPED_TRACE(typeId);
        VLayerNode* node = CreateNodeOfType(typeId, nullptr, glm::vec2(0.0f));
        ASSERT_NE(node, nullptr);
        auto* next = CreateObjectWithNewId<CountingNode>();
        VNodeOutput* run = node->outputs.at(0);
        run->AddConnection(next->InLife);
        next->InLife->Connect(run);

        node->Trigger();
        EXPECT_EQ(next->updates, 1);
        next->ranThisFrame = false;
        node->Passthrough.SetSilently(true);
        node->Trigger();
        EXPECT_EQ(next->updates, 1);
        node->Passthrough.SetSilently(false);
        node->Trigger();
        EXPECT_EQ(next->updates, 2);
        // Unconnected, a trigger runs nothing.
        run->Disconnect(static_cast<VNodeInput*>(nullptr));
        next->InLife->Disconnect(static_cast<VNodeOutput*>(nullptr));
        next->ranThisFrame = false;
        node->Trigger();
        EXPECT_EQ(next->updates, 2);
    }
}

TEST_F(EventNodeTest, MakersTraceTheCreationAndKeepTheRequestedId)
{
    std::vector<std::string> lines;
    int handle = ConnectObjectTrace([&](const char* line) { lines.push_back(line); });
    VLayerNode* begin = CreateNodeOfType(0, nullptr, glm::vec2(0.0f));
    ASSERT_NE(begin, nullptr);
    EXPECT_EQ(begin->VXId(), 1u);
    EXPECT_EQ(ObjectIdCounter(), 1u);

    // A stored id in use gives the pending id; the node remembers what was asked for.
    rapidjson::Document empty;
    empty.SetObject();
    VLayerNode* clash = CreateNodeWithId(1, empty, 1, nullptr, glm::vec2(0.0f));
    ASSERT_NE(clash, nullptr);
    EXPECT_EQ(clash->VXId(), kPendingObjectId);
    EXPECT_EQ(clash->RequestedId, 1u);
    VLayerNode* free = CreateNodeWithId(17, empty, 2, nullptr, glm::vec2(0.0f));
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->VXId(), 17u);
    EXPECT_EQ(ObjectIdCounter(), 1u);  // a stored id does not move the counter
    DisconnectObjectTrace(handle);

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "vxob\tCreateObject {LayerElement (1) Added}");
    EXPECT_EQ(lines[1], "vxob\tCreateObject {LayerElement (4294967294) Added}");
    EXPECT_EQ(lines[2], "vxob\tCreateObject {LayerElement (17) Added}");
}

TEST_F(EventNodeTest, ASavedEventNodeComesBackWithItsSettingsAndItsRunPin)
{
    VLayerNode* tick = CreateNodeOfType(1, nullptr, glm::vec2(96.0f, 48.0f));
    ASSERT_NE(tick, nullptr);
    tick->Name.SetSilently("Main tick");
    tick->Passthrough.SetSilently(true);
    tick->outputs[0]->watch = true;
    const std::string runId = tick->outputs[0]->UidText();
    const std::string saved = NodeJson(*tick);
    const uint32_t id = tick->VXId();
    RemoveObject(tick);

    rapidjson::Document doc;
    doc.Parse(saved.c_str());
    ASSERT_FALSE(doc.HasParseError()) << saved;
    VLayerNode* back = CreateNodeWithId(id, doc, 1, nullptr, glm::vec2(0.0f));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(back->Name.Value(), "Main tick");
    EXPECT_TRUE(back->Passthrough.Value());
    EXPECT_EQ(glm::vec2(back->Position.current), glm::vec2(96.0f, 48.0f));
    ASSERT_EQ(back->outputs.size(), 1u);
    EXPECT_EQ(back->outputs[0]->name, "Run");
    EXPECT_TRUE(back->outputs[0]->watch);
    EXPECT_EQ(back->outputs[0]->idText, runId);
    EXPECT_EQ(NodeJson(*back), saved);
}

TEST_F(EventNodeTest, UnregisteringTakesTheMakersOutOfTheTable)
{
    EXPECT_NE(FindLayerNodeMaker(0), nullptr);
    registrar.reset();
    for (int typeId : kRegisteredTypes) EXPECT_EQ(FindLayerNodeMaker(typeId), nullptr) << typeId;
}

TEST_F(EventNodeTest, WhileLoadingANewNodeWaitsForItsIdAndGetsTheNextFreeOneLater)
{
    std::vector<std::string> lines;
    int handle = ConnectObjectTrace([&](const char* line) { lines.push_back(line); });
    CreateNodeOfType(1, nullptr, glm::vec2(0.0f));  // id 1
    EnterFreshIdScope();
    VLayerNode* pending = CreateNodeOfType(0, nullptr, glm::vec2(0.0f));
    LeaveFreshIdScope();
    DisconnectObjectTrace(handle);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->VXId(), kPendingObjectId);
    EXPECT_EQ(pending->RequestedId, kPendingObjectId);
    EXPECT_EQ(ObjectIdCounter(), 1u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "vxob\tCreateObject {LayerElement (4294967294) Added}");
    CreateObject<VOnTickNode>(2u, glm::vec2(0.0f));  // a stored id read meanwhile
    ResolvePendingObjectIds();
    EXPECT_EQ(pending->VXId(), 3u);
    EXPECT_EQ(FindObjectById(3), pending);
}
