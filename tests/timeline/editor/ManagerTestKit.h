// What the timeline manager tests share: a fresh object model with the global object, an undo
// controller, the node catalogue, and the real registrations of the variables, the logic nodes,
// the timeline model and the timeline manager (which make the manager in its controller row).
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "graph/catalogue/NodeCatalogue.h"
#include "graph/layers/LayerHooks.h"
#include "graph/layers/VLayer.h"
#include "graph/nodes/NodeFactories.h"
#include "graph/variables/VariablesRegistration.h"
#include "nodes/logic/LogicRegistration.h"
#include "timeline/TimelineRegistration.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditorRegistration.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <memory>
#include <rapidjson/document.h>
#include <string>

namespace managertest
{
class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        GetLayerHooks() = LayerHooks{};
        SetProjectTimecodeRate(30.0f);
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        registrar->Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
        registrar->Run(ControllerRow::TimelineManager);
        manager = GetTimelineManager();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        registrar.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
        GetLayerHooks() = LayerHooks{};
        SetProjectTimecodeRate(60.0f);
    }

    // A group with `count` timelines, listed in the manager without change records.
    VXTimelineGroup* AddGroup(int count, const std::string& name = std::string())
    {
        VXTimelineGroup* group = manager->MakeGroup(name);
        for (int i = 0; i < count; ++i) group->Timelines.items.push_back(group->CreateTimeline(std::string()));
        manager->Groups.items.push_back(group);
        return group;
    }

    static rapidjson::Document Parse(const std::string& text)
    {
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        EXPECT_FALSE(doc.HasParseError()) << text;
        return doc;
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    TimelineManager* manager = nullptr;
    vxtest::LogCapture log;
};
} // namespace managertest
