// What the logic-node tests share: a node window with the real logic makers registered, wires
// made as the window makes them, a frame step, and a probe node that records each run.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/AppHooks.h"
#include "core/util/LogCapture.h"
#include "core/util/SteadyClock.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "graph/GraphRegistration.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/nodes/VLayerNode.h"
#include "core/util/JsonWriter.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "graph/wires/VConnection.h"
#include "logic/LogicNodeSupport.h"
#include "logicdata/LogicRegistration.h"
#include "ui/UiStyle.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace logictest
{
// A node with an in-life and an Integer input: each run appends its name and the integer it
// reads to a shared log.
class ProbeNode : public VLayerNode
{
public:
    ProbeNode(uint32_t id, std::string label, std::vector<std::string>* log)
        : VLayerNode(id, 71, glm::vec2(0.0f)), label(std::move(label)), log(log)
    {
        CreateInLife();
        AddInput(PinDataType_Integer, "Value");
    }
    void Update(VLayerNode*) override
    {
        ++runs;
        const auto* in = static_cast<VIntegerInput*>(inputs[0]);
        log->push_back(label + ":" + std::to_string(in->GetValue()));
    }
    std::string label;
    std::vector<std::string>* log;
    int runs = 0;
};

class LogicNodesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar = std::make_unique<Registrar>();
        // The graph core's undo handlers bring pins back; the logic makers make the nodes.
        registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        window = std::make_unique<VLayerWindow>();
        SetLogicClock(&clock);
        GetAppHooks().applicationFrameNumber = [this] { return frameNumber.load(); };
    }
    void TearDown() override
    {
        GetAppHooks().applicationFrameNumber = nullptr;
        SetLogicClock(nullptr);
        window.reset();
        registrar.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }
    // A node of the type through the node factory, added to the window.
    VLayerNode* Make(int32_t type)
    {
        VLayerNode* node = CreateNodeOfType(type, window.get(), glm::vec2(0.0f));
        EXPECT_NE(node, nullptr) << type;
        if (node)
        {
            EXPECT_TRUE(window->AddNode(node));
        }
        return node;
    }
    ProbeNode* Probe(const std::string& label)
    {
        auto* probe = CreateObjectWithNewId<ProbeNode>(label, &log);
        window->AddNode(probe);
        return probe;
    }
    // A wire from an output to an input, linked as the window links its wires.
    void Wire(VNodeInputOutput* output, VNodeInputOutput* input)
    {
        ASSERT_NE(output, nullptr);
        ASSERT_NE(input, nullptr);
        window->AddConnection(CreateObjectWithNewId<VConnection>(output, input));
    }
    // A wire dropped on a wildcard node's input side: the node takes the wire's type first.
    void WireTyped(VNodeOutput* output, VLayerNode* node, size_t inputIndex = 0)
    {
        ASSERT_NE(FindPinForDataType(node, true, output->DataTypeId(), 50), nullptr);
        ASSERT_LT(inputIndex, node->inputs.size());
        Wire(output, node->inputs[inputIndex]);
    }
    // One frame of the window: status, then evaluation.
    void Frame()
    {
        ++frameNumber;
        for (VLayerNode* n : window->nodes)
        {
            n->ranThisFrame = false;
            n->ResetFrameFlags();
        }
        window->ApplyPendingEdits();
        window->UpdateNodeStatus();
        window->EvaluateNodes();
    }
    static VLifeOutput* Life(VLayerNode* node, size_t i) { return dynamic_cast<VLifeOutput*>(node->outputs.at(i)); }
    static void SetInt(VLayerNode* node, size_t i, int32_t v)
    {
        static_cast<VIntegerInput*>(node->inputs.at(i))->value.SetSilently(v);
    }
    static void SetFloat(VLayerNode* node, size_t i, float v)
    {
        static_cast<VXFloatInput*>(node->inputs.at(i))->value.SetSilently(v);
    }
    static void SetBool(VLayerNode* node, size_t i, bool v)
    {
        static_cast<VBooleanInput*>(node->inputs.at(i))->value.SetSilently(v);
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    std::unique_ptr<VLayerWindow> window;
    SteppedClock clock;
    // Read by the nodes' worker threads as the application frame.
    std::atomic<int64_t> frameNumber{100};
    std::vector<std::string> log;
    vxtest::LogCapture logCapture;
};
} // namespace logictest
