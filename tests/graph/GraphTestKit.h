// A node class that records what the pins ask of it, a layer whose state tests set, and a
// fixture with a fresh master list, undo controller and pin data-type table.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/NodeTypeRecord.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <memory>
#include <rapidjson/document.h>
#include <stdexcept>
#include <string>
#include <vector>

struct TestLayer : LayerState
{
    bool active = true;
    bool playing = true;
    bool IsActive() const override { return active; }
    bool IsPlaying() const override { return playing; }
};

class TestNode : public VLayerNode
{
public:
    TestNode(uint32_t id, int32_t typeId = 1, glm::vec2 position = glm::vec2(0.0f))
        : VLayerNode(id, VXType_LayerElement, typeId, position)
    {
    }
    void WriteJson(JsonWriter& w) override { WriteJsonBase(w); }
    void Execute(VLayerNode* loopSource) override
    {
        executions.push_back(loopSource);
        if (firingSeen) *firingSeen = out && out->firing;
    }
    LayerState* OwningLayer() override { return layer; }
    void RemoveConnectionOfPin(VNodeInputOutput* pin) override { removedPins.push_back(pin); }
    bool ApplyPinUndo(const JsonValue& record, bool remove) override
    {
        pinUndo.push_back({record.IsObject() && record.HasMember("ID") ? record["ID"].GetString() : "", remove});
        return true;
    }
    void Update(VLayerNode*) override
    {
        ++updates;
        if (throwInUpdate) throw std::runtime_error("update failed");
    }

    std::vector<VLayerNode*> executions;
    std::vector<VNodeInputOutput*> removedPins;
    std::vector<std::pair<std::string, bool>> pinUndo;
    LayerState* layer = nullptr;
    VLifeOutput* out = nullptr;  // the pin whose firing mark Execute samples
    bool* firingSeen = nullptr;
    int updates = 0;
    bool throwInUpdate = false;
};

struct TestVariable : PinOwnerVariable
{
    uint32_t id = 777;
    LayerState* layer = nullptr;
    uint32_t VariableObjectId() const override { return id; }
    LayerState* OwningLayer() override { return layer; }
};

class GraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        BuildPinDataTypeTable();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        UiScale = 1.0f;
        gLayerTemplateWriteDepth = 0;
        NodeTypeRecords().clear();
        GetObjectEventSender() = nullptr;
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        UiScale = 1.0f;
        gLayerTemplateWriteDepth = 0;
        NodeTypeRecords().clear();
        GetObjectEventSender() = nullptr;
    }
    TestNode* MakeNode(int32_t typeId = 1, glm::vec2 position = glm::vec2(0.0f))
    {
        return CreateObjectWithNewId<TestNode>(typeId, position);
    }
    static std::string PinJson(VNodeInputOutput& pin)
    {
        std::string out;
        JsonWriter w(out);
        pin.WriteJson(w);
        return out;
    }
    static rapidjson::Document Parse(const std::string& text)
    {
        rapidjson::Document d;
        d.Parse(text.c_str());
        return d;
    }

    std::unique_ptr<UndoController> undo;
};
