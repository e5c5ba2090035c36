// The "Run Okul calibration" node: what it passes to the controller from its pins (older pin
// layouts included), its status on a machine that is not the Primary and during a run, its
// "Completed" one frame after the run, and its Component pins.
#include "calibration/okul/OkulTestKit.h"

#include "calibration/okul/OkulRunNode.h"
#include "core/util/MachineEntry.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/ValuePins.h"
#include "support/StandInMachineEntry.h"
#include "support/StepUntil.h"
#include "core/object/UndoController.h"
#include "graph/GraphRegistration.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"

#include <algorithm>

using namespace okultest;

namespace
{
class OkulRunNodeTest : public OkulTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OkulTest::SetUp());
        MachineEntryList().push_back(&machine);
        node = static_cast<VXRunOkulCalibrationNode*>(MakeRunOkulCalibrationNode(AllocateObjectId(), glm::vec2(0.0f), true));
        ASSERT_NE(node, nullptr);
    }
    void TearDown() override
    {
        if (node) RemoveObject(node);
        MachineEntryList().clear();
        OkulTest::TearDown();
    }
    void Connect(int input, ViewportActor* object)
    {
        auto* pin = dynamic_cast<VFullElementInput*>(node->inputs[static_cast<size_t>(input)]);
        ASSERT_NE(pin, nullptr);
        pin->reference.SetSilently(object);
    }

    StandInMachineEntry machine;
    VXRunOkulCalibrationNode* node = nullptr;
};
}  // namespace

TEST_F(OkulRunNodeTest, PinsReachTheControllerAndCompletedFiresAfterTheRun)
{
    ASSERT_EQ(node->inputs.size(), 5u);
    VProjector* p = AddMappedProjector("P1", {64, 32});
    TestOkulCamera* c = AddCamera("C1", p);
    Connect(3, p);
    Connect(4, c);
    bool started = false;
    okul->calibrationWorker = [&started](OkulController& controller) {
        started = true;
        controller.CalibrationStage = 6;
    };
    struct Case
    {
        bool regenerate;
        int spacing;
        size_t grids;  // one per camera when the grid is laid
    };
    // Off, out of range and in range: only the last lays a grid.
    for (const Case& k : {Case{false, 16, 0}, Case{true, 4, 0}, Case{true, 16, 1}})
    {
        SCOPED_TRACE(k.spacing);
        static_cast<VBooleanInput*>(node->inputs[1])->value.SetSilently(k.regenerate);
        static_cast<VIntegerInput*>(node->inputs[2])->value.SetSilently(k.spacing);
        okul->OverrideGrids.clear();
        node->Update(nullptr);
        EXPECT_EQ(okul->OverrideGrids.size(), k.grids);
        EXPECT_EQ(okul->PendingNodes, std::vector<uint32_t>{node->VXId()});
        node->RefreshStatus();
        EXPECT_EQ(node->statusBits, 0x1000u) << "busy while the run goes on";
        node->Update(nullptr);
        EXPECT_EQ(okul->PendingNodes.size(), 1u) << "ignored while busy";
        vxtest::StepUntil([&] { return okul->CalibrationStage.load() == 0; }, [&] { Frame(); });  // the run ends
        EXPECT_TRUE(node->CalibrationCompleted);
        node->OnFrame();
        EXPECT_FALSE(node->CalibrationCompleted);
        node->RefreshStatus();
        EXPECT_EQ(node->statusBits, 0u);
    }
    EXPECT_TRUE(started);

    // A Secondary runs nothing.
    machine.SetRole(MachineRole_Secondary);
    node->RefreshStatus();
    EXPECT_EQ(node->statusBits, 0x200u);
    node->Update(nullptr);
    EXPECT_TRUE(okul->PendingNodes.empty());
}

TEST_F(OkulRunNodeTest, ComponentPinsComeAndGoButTheFirstStays)
{
    node->AddComponent();
    ASSERT_EQ(node->inputs.size(), 6u);
    EXPECT_EQ(node->inputs.back()->name, "Component 6");
    EXPECT_TRUE(node->RemoveComponent());
    EXPECT_TRUE(node->RemoveComponent());
    EXPECT_EQ(node->inputs.size(), 4u);
    EXPECT_FALSE(node->RemoveComponent()) << "Component 0 always stays";
    EXPECT_EQ(node->inputs.size(), 4u);
}

TEST_F(OkulRunNodeTest, ANodeOfAnOlderBuildReadsItsComponentsAndIsMarkedForRecreation)
{
    // Older nodes held only their components.
    auto* older = static_cast<VXRunOkulCalibrationNode*>(MakeRunOkulCalibrationNode(AllocateObjectId(), glm::vec2(0.0f), false));
    older->AddComponent();
    older->AddComponent();
    older->OnPropertyChanged(998);
    EXPECT_TRUE(older->legacyBuild);
    node->OnPropertyChanged(998);
    EXPECT_FALSE(node->legacyBuild);
    VProjector* p = AddMappedProjector("P1", {64, 32});
    TestOkulCamera* c = AddCamera("C1", p);
    static_cast<VFullElementInput*>(older->inputs[0])->reference.SetSilently(p);
    static_cast<VFullElementInput*>(older->inputs[1])->reference.SetSilently(c);
    int groups = 0;
    okul->calibrationWorker = [&groups](OkulController& controller) {
        groups = static_cast<int>(OkulSession()->groups.size());
        controller.CalibrationStage = 6;
    };
    older->Update(nullptr);
    vxtest::StepUntil([&] { return okul->CalibrationStage.load() == 0; }, [&] { Frame(); });
    EXPECT_EQ(groups, 1);
    EXPECT_TRUE(older->CalibrationCompleted);
    RemoveObject(older);
}

TEST_F(OkulRunNodeTest, EachAddedOrRemovedComponentIsOneUndoStep)
{
    // The graph core's undo handlers bring pins back, as in the program.
    registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    UndoController* undo = GetUndoController();
    ASSERT_NE(undo, nullptr);
    undo->ClearHistory();
    node->AddComponent();
    ASSERT_EQ(node->inputs.size(), 6u);
    EXPECT_EQ(undo->History().size(), 1u) << "the added pin is recorded";
    EXPECT_TRUE(node->RemoveComponent());
    EXPECT_TRUE(node->RemoveComponent());
    EXPECT_EQ(undo->History().size(), 3u);
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(node->inputs.size(), 6u);
    EXPECT_EQ(node->inputs.back()->name, "Component 6");
    // Undoing the addition takes the pin away again; redoing brings it back with its kinds.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->inputs.size(), 5u);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(node->inputs.size(), 6u);
    auto* added = dynamic_cast<VFullElementInput*>(node->inputs.back());
    ASSERT_NE(added, nullptr);
    std::vector<int32_t> kinds = added->acceptedTypes;
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<int32_t>{ViewportActorType_Projector, ViewportActorType_Okul}));
}

namespace
{
// The node's body drawn in real Dear ImGui frames, its buttons clicked as an operator does.
class OkulRunNodeBodyTest : public uitest::PanelHarness<OkulRunNodeTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(300, 200), [this] { node->DrawNodeUi(); });
    }
    void Press(const char* label)
    {
        const float y = FindItem(label, ImVec2(300, 200), 20.0f, 120.0f);
        ASSERT_GE(y, 0.0f) << label;
        Click(20.0f, y);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const VNodeInput* in : node->inputs) names.push_back(in->name);
        return names;
    }

    HeadlessImGui imgui;
};
}  // namespace

TEST_F(OkulRunNodeBodyTest, TheBodysButtonsAddAndRemoveComponentsButTheFirstStays)
{
    const std::vector<std::string> start = {"Clear export directory", "Regenerate virtual points", "Spacing [px]",
                                            "Component 0", "Component 1"};
    ASSERT_EQ(Names(), start);
    struct Step
    {
        const char* button;
        std::vector<std::string> after;
    };
    std::vector<std::string> added = start;
    added.push_back("Component 6");
    const std::vector<std::string> first(start.begin(), start.begin() + 4);
    const Step steps[] = {
        {"Add component", added},
        {"Remove component", start},
        {"Remove component", first},
        {"Remove component", first},  // Component 0 always stays
    };
    for (const Step& s : steps)
    {
        ASSERT_NO_FATAL_FAILURE(Press(s.button));
        EXPECT_EQ(Names(), s.after) << s.button;
    }
    auto* pin = dynamic_cast<VFullElementInput*>(node->inputs.back());
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->acceptedTypes, (std::vector<int32_t>{ViewportActorType_Okul, ViewportActorType_Projector}));
}

// A node that fires again while its run goes on leaves that run alone, its progress included.
TEST_F(OkulRunNodeTest, ASecondTriggerDuringTheRunLeavesItsProgress)
{
    VProjector* p = AddMappedProjector("P1", {64, 32});
    TestOkulCamera* c = AddCamera("C1", p);
    Connect(3, p);
    Connect(4, c);
    std::atomic<bool> release{false};
    okul->calibrationWorker = [&release](OkulController& controller) {
        controller.ProjectorStage = 3;
        controller.ProgressTotal = 10;
        controller.ProgressCurrent = 4;
        while (!release.load()) std::this_thread::yield();
        controller.CalibrationStage = 6;
    };
    node->Update(nullptr);
    ASSERT_TRUE(vxtest::StepUntil([&] { return okul->ProgressCurrent.load() == 4; }, [] {}));
    node->Update(nullptr);
    EXPECT_EQ(okul->ProjectorStage.load(), 3);
    EXPECT_EQ(okul->ProgressTotal.load(), 10);
    EXPECT_EQ(okul->ProgressCurrent.load(), 4);
    EXPECT_EQ(okul->PendingNodes.size(), 1u);
    release = true;
    vxtest::StepUntil([&] { return okul->CalibrationStage.load() == 0; }, [&] { Frame(); });
    EXPECT_EQ(okul->CalibrationStage.load(), 0);
}
