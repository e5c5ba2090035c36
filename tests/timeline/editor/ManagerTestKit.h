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
#include "support/ObjectWorldKit.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "graph/nodes/NodeFactories.h"
#include "variables/VariablesRegistration.h"
#include "logicdata/LogicRegistration.h"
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
// The real registrations of the timelines, run up to their controller row: they make the
// timeline manager and give new timelines their names among all timelines.
inline std::unique_ptr<Registrar> RunTimelineRegistrations()
{
    std::unique_ptr<Registrar> registrar = worldtest::VariablesAndLogicRegistrar();
    registrar->Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
    registrar->Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
    registrar->Run(ControllerRow::TimelineManager);
    return registrar;
}

class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        CreateGlobalObject();
        SetProjectTimecodeRate(30.0f);
        registrar = RunTimelineRegistrations();
        manager = GetTimelineManager();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        worldtest::CloseObjectWorld(registrar, undo);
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
