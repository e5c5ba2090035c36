// What the timeline model tests share: a fresh master list, undo controller, node catalogue
// with the real event nodes, a captured log, and small makers of timelines and their
// elements.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/ObjectHousekeeping.h"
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
#include "timeline/OscBinding.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "ui/UiStyle.h"

#include <gtest/gtest.h>
#include <memory>
#include <rapidjson/document.h>
#include <string>
#include <vector>

namespace tlmodeltest
{
class TimelineModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        SetProjectTimecodeRate(25.0f);
        registrar = worldtest::VariablesAndLogicRegistrar();
    }
    void TearDown() override
    {
        // Timelines remove what they own, so they go before the rest.
        // A timeline frees its lanes and layers with it, later entries of the snapshot: only what
        // is still listed may be read.
        for (VXObject* o : AllObjects())
            if (IsObjectListed(o) && o->VXType == VXType_Timeline) RemoveObject(o);
        worldtest::CloseObjectWorld(registrar, undo);
        for (int step = 0; step < static_cast<int>(RemovalStep::Count); ++step)
            SetRemovalListener(static_cast<RemovalStep>(step), {});
        SetProjectTimecodeRate(60.0f);
    }

    VXTimeline* MakeTimeline(bool empty = false, uint32_t id = 0)
    {
        return CreateObject<VXTimeline>(id ? id : AllocateObjectId(nullptr), empty);
    }
    // A layer placed on the timeline without a change record.
    VLayer* AddLayer(VXTimeline* timeline, float start, float duration, float lane)
    {
        VLayer* layer = CreateObject<VLayer>(AllocateObjectId(nullptr), timeline, start, duration, lane);
        timeline->Layers.Items().push_back(layer);
        timeline->SortLayers();
        return layer;
    }
    VXSection* AddSection(VXTimeline* timeline, float start, float duration)
    {
        VXSection* section = CreateObject<VXSection>(AllocateObjectId(nullptr), timeline, start, duration);
        timeline->Sections.Items().push_back(section);
        timeline->SortSections();
        return section;
    }
    VMarker* AddMarker(VXTimeline* timeline, float time)
    {
        VMarker* marker = CreateObject<VMarker>(AllocateObjectId(nullptr), timeline, time);
        timeline->Markers.Items().push_back(marker);
        timeline->SortMarkers();
        return marker;
    }

    static std::string Write(VXTimeline& timeline)
    {
        std::string out;
        JsonWriter w(out);
        w.StartObject();
        WriteObjectIdentity(timeline, w);
        timeline.WriteJson(w);
        w.EndObject();
        return out;
    }
    // A timeline made from stored JSON as the group reader makes it: empty, then read.
    VXTimeline* Read(const std::string& json, uint32_t id = 0)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        EXPECT_FALSE(doc.HasParseError()) << json;
        return CreateTimelineObject(id ? id : AllocateObjectId(nullptr), &doc, true);
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    vxtest::LogCapture log;
};
} // namespace tlmodeltest
