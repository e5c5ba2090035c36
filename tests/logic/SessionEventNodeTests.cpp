// The project and cluster event nodes and the Switch case node in a real node window: events
// mark nodes, the next evaluation fires each marked node once.
#include "LogicTestKit.h"

#include "graph/pins/VectorPins.h"
#include "logic/EventNodes.h"
#include "logic/FlowNodes.h"
#include "logic/SessionEventNodes.h"

#include <rapidjson/document.h>

using namespace logictest;

namespace
{
// Answers the role queries from plain fields that a test can set.
struct TestRoles : SyncRoleProvider
{
    int32_t SessionCounter() const override { return counter; }
    bool InSession() const override { return inSession; }
    int32_t Role() const override { return role; }
    int32_t counter = 0;
    bool inSession = false;
    int32_t role = 0;
};

class SessionEventNodesTest : public LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        SetSyncRoleProvider(&roles);
    }
    void TearDown() override
    {
        // Done first, so that the base teardown and later tests do not see the address of a roles
        // object that is about to go away.
        SetSyncRoleProvider(nullptr);
        LogicNodesTest::TearDown();
    }
    // Makes an event node and wires its first output to a new probe, so a firing shows up in the
    // log as the label with ":0" and in the probe's run count.
    ProbeNode* Watch(int32_t type, const char* label)
    {
        VLayerNode* node = Make(type);
        ProbeNode* probe = Probe(label);
        Wire(node->outputs.at(0), probe->InLife);
        return probe;
    }
    TestRoles roles;
};
} // namespace

TEST_F(SessionEventNodesTest, EachEventFiresItsNodesOnceInTheNextEvaluation)
{
    Watch(kOnProjectLoadedNodeType, "loaded");
    Watch(kOnSyncSessionJoinNodeType, "join");
    Watch(kOnSyncSessionLeaveNodeType, "leave");
    Watch(kOnSyncSessionToPrimaryNodeType, "primary");
    Watch(kOnSyncSessionToSecondaryNodeType, "secondary");
    EXPECT_EQ(window->selfRunningNodes.size(), 5u);
    Frame();
    EXPECT_TRUE(log.empty());

    // A load and a session join (as the timeline manager's frame start marks them) in one
    // frame: each node fires once, in the next evaluation.
    NotifyProjectLoadedNodes();
    // A second mark before the evaluation does not add up: the log below holds loaded:0 once.
    NotifyProjectLoadedNodes();
    NotifyEventNodesOfType(kOnSyncSessionJoinNodeType);
    EXPECT_TRUE(log.empty());
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"loaded:0", "join:0"}));
    log.clear();
    Frame();
    EXPECT_TRUE(log.empty());

    NotifyEventNodesOfType(kOnSyncSessionLeaveNodeType);
    // Role 0 marks the primary node and role 3 the secondary node. Leave and the first swap share
    // one evaluation; the second swap gets its own, which fixes its place in the log.
    NotifyRoleSwap(0);
    Frame();
    NotifyRoleSwap(3);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"leave:0", "primary:0", "secondary:0"}));
}

TEST_F(SessionEventNodesTest, TheLastLoadStageMarksTheLoadedProgramsNodes)
{
    ProbeNode* probe = Watch(kOnProjectLoadedNodeType, "loaded");
    // A node not in any window is not part of a program and stays quiet.
    VLayerNode* loose = CreateNodeOfType(kOnProjectLoadedNodeType, nullptr, glm::vec2(0.0f));
    int stageWorks = 0;
    rapidjson::Document doc;
    doc.Parse("{}");
    for (const auto& entry : registrar->LoadStages())
        if (entry.stage == 25)
        {
            ++stageWorks;
            entry.work(doc);
        }
    // Guards the loop: without a matching stage no work would have run, and a stage registered
    // twice would still give one probe run, since marks do not add up.
    EXPECT_EQ(stageWorks, 1);
    EXPECT_FALSE(static_cast<VXPendingEventNode*>(loose)->EventPending);
    Frame();
    EXPECT_EQ(probe->runs, 1);
}

TEST_F(SessionEventNodesTest, SwitchCaseFiresEveryEqualCaseOrDefault)
{
    auto* node = static_cast<VSwitchCaseNode*>(Make(kSwitchCaseNodeType));
    // Asking for an Integer pin types the untyped node: it then has the switch value as input 0
    // and one case as input 1.
    ASSERT_NE(FindPinForDataType(node, true, PinDataType_Integer, 50), nullptr);
    ASSERT_EQ(node->inputs.size(), 2u);
    EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[1])->value.Value(), 1);
    node->AddCase();
    node->AddCase();
    EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs[2])->value.Value(), 2);
    SetInt(node, 3, 2);  // cases 1, 2, 2
    Wire(Make(kOnTickNodeType)->outputs[0], node->InLife);
    const char* labels[] = {"default", "case1", "case2", "case3"};
    for (size_t i = 0; i < 4; ++i) Wire(Life(node, i), Probe(labels[i])->InLife);
    struct Case
    {
        int32_t input;
        bool bypass;
        std::vector<std::string> expected;
    };
    // 2 equals the second and third case, so both fire in output order; 7 equals none. The two
    // rows with input 1 differ in the bypass alone, which sends the pulse to the default although
    // case 1 matches.
    const Case cases[] = {
        {2, false, {"case2:0", "case3:0"}},
        {7, false, {"default:0"}},
        {1, true, {"default:0"}},
        {1, false, {"case1:0"}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        SetInt(node, 0, c.input);
        node->Passthrough.SetSilently(c.bypass);
        Frame();
        EXPECT_EQ(log, c.expected) << c.input;
    }
    // The wired last pair stays; two add-case steps were recorded.
    EXPECT_FALSE(node->RemoveCase());
    EXPECT_EQ(undo->History().size(), 2u);
}

TEST_F(SessionEventNodesTest, SwitchCaseOnFloatMatchesVec2RangesAndRefusesOtherTypes)
{
    auto* node = static_cast<VSwitchCaseNode*>(Make(kSwitchCaseNodeType));
    EXPECT_EQ(FindPinForDataType(node, true, PinDataType_Boolean, 50), nullptr);  // no Boolean pair
    ASSERT_NE(FindPinForDataType(node, true, PinDataType_Float, 50), nullptr);
    // Replace the Float case by two Vec2 range cases, as a stored node brings them.
    delete node->inputs[1];
    // Deleting the pin leaves its pointer in the list, so the entry must go too; it is the last of
    // two, which makes pop_back the right call.
    node->inputs.pop_back();
    node->AddInput(PinDataType_Vec2, "Switch");
    node->AddInput(PinDataType_Vec2, "Switch");
    // One added output is enough for two ranges, because the Case output of the removed Float pair
    // is still there.
    node->AddOutput(PinDataType_Lifeline, "Case");
    static_cast<VVec2Input*>(node->inputs[1])->value.SetSilently({0.0f, 1.0f});
    static_cast<VVec2Input*>(node->inputs[2])->value.SetSilently({1.0f, 2.0f});
    Wire(Make(kOnTickNodeType)->outputs[0], node->InLife);
    const char* labels[] = {"default", "low", "high"};
    for (size_t i = 0; i < 3; ++i) Wire(Life(node, i), Probe(labels[i])->InLife);
    // Both ends of a range belong to it: 1.0 lies in 0..1 and in 1..2 and fires both, 2.0 still
    // fires high, and 3.0 lies in neither.
    const std::pair<float, std::vector<std::string>> cases[] = {
        {0.5f, {"low:0"}}, {1.0f, {"low:0", "high:0"}}, {2.0f, {"high:0"}}, {3.0f, {"default:0"}}};
    for (const auto& [x, expected] : cases)
    {
        log.clear();
        SetFloat(node, 0, x);
        Frame();
        EXPECT_EQ(log, expected) << x;
    }
}
