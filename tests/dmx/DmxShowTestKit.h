// What the show-control and timecode-input tests share: a fresh object world with the global
// object, the variables, timelines and timeline manager registered as the program registers
// them, the video outputs for the master fade, a DMX controller on that world, and a desk that
// writes the controller's incoming universes the way the receive threads do.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/AppHooks.h"
#include "core/util/LogCapture.h"
#include "core/util/Timecode.h"
#include "dmx/DmxControlWindow.h"
#include "dmx/DmxController.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/SceneRoot.h"
#include "support/ObjectWorldKit.h"
#include "timeline/TimelineRegistration.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditorRegistration.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dmxshowtest
{
class DmxShowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        CreateGlobalObject();
        SetProjectTimecodeRate(25.0f);
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
        RegisterOutputClasses();
        outputs = CreateVideoOutputController(nullptr);
        registrar = worldtest::VariablesAndLogicRegistrar();
        registrar->Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
        registrar->Register(Subsystem_Dmx, vxdmx::RegisterDmxShowControl, vxdmx::UnregisterDmxShowControl);
        for (ControllerRow row : {ControllerRow::GlobalVariables, ControllerRow::TimelineManager}) registrar->Run(row);
        GetAppHooks().applicationFrameNumber = [this] { return frame; };
        dmx = std::make_unique<vxdmx::DMXController>();
        vxdmx::SetDmxController(dmx.get());
    }
    void TearDown() override
    {
        dmx->TimecodeInputs().Clear();
        vxdmx::SetDmxController(nullptr);
        dmx.reset();
        GetAppHooks().applicationFrameNumber = nullptr;
        // The groups let go of their timelines as they go: a timeline removed behind its
        // group's back stays in the group's list, where the next removal's notice reaches it.
        if (TimelineManager* manager = GetTimelineManager()) manager->RemoveAllGroups();
        for (VXObject* o : AllObjects())
            if (IsObjectListed(o) && o->VXType == VXType_Timeline) RemoveObject(o);
        DestroyVideoOutputController();
        UnregisterOutputClasses();
        worldtest::CloseObjectWorld(registrar, undo);
        SetSceneRoot(nullptr);
        scene.reset();
        for (int step = 0; step < static_cast<int>(RemovalStep::Count); ++step)
            SetRemovalListener(static_cast<RemovalStep>(step), {});
        SetProjectTimecodeRate(60.0f);
    }

    // One packet of the desk into a universe: the given channels (1-based) at their levels,
    // every other channel at 0, as a receive thread writes it.
    void Desk(int universe, const std::vector<std::pair<int, int>>& levels)
    {
        std::vector<uint8_t> bytes(512, 0);
        for (const auto& [channel, level] : levels) bytes[std::size_t(channel - 1)] = uint8_t(level);
        dmx->Universes().WriteIn(universe, bytes.data(), bytes.size());
    }
    // One application frame of show control.
    void Frame()
    {
        ++frame;
        dmx->ApplyDmxControl();
    }
    int Count(const std::string& text) const
    {
        const std::string all = log.Text();
        int n = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }
    VVariable* AddGlobalCue(const std::string& name)
    {
        VVariableList* list = GetGlobalVariableList();
        VVariable* v = list->AddVariableOfType(list->GroupList()[0], VariableType_Event);
        v->Name.SetText(name);
        v->AsCue.SetSilently(TriState_On);
        return v;
    }
    VXTimelineGroup* AddGroup(const std::string& name)
    {
        VXTimelineGroup* group = GetTimelineManager()->MakeGroup(name);
        GetTimelineManager()->Groups.Items().push_back(group);
        return group;
    }
    VXTimeline* AddTimeline(VXTimelineGroup* group, const std::string& name)
    {
        VXTimeline* timeline = group->CreateTimeline(name);
        group->Timelines.Items().push_back(timeline);
        return timeline;
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    std::unique_ptr<SceneRoot> scene;
    VideoOutputController* outputs = nullptr;
    std::unique_ptr<vxdmx::DMXController> dmx;
    int64_t frame = 1;
    vxtest::LogCapture log;
};
}  // namespace dmxshowtest
