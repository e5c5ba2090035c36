// What the timeline editing tests share: a real object world with the undo handlers of the
// timeline objects, a manager with its default content focused (one group, one timeline with
// three lanes and a section over 600 s), elements placed without records, and the project's
// timeline part as the project writer saves it, read back as JSON.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "layers/VLayer.h"
#include "support/ObjectWorldKit.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"
#include "timeline/editor/TimelineObjectUndo.h"
#include "timeline/editor/TimelineProjectFile.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>
#include <memory>
#include <rapidjson/document.h>
#include <string>
#include <vector>

namespace tledittest
{
struct SavedLayer
{
    std::string name;
    float start, duration;
    int lane;
    bool operator==(const SavedLayer& o) const
    {
        return name == o.name && start == o.start && duration == o.duration && lane == o.lane;
    }
};
inline std::ostream& operator<<(std::ostream& os, const SavedLayer& l)
{
    return os << "{" << l.name << " " << l.start << "+" << l.duration << " lane " << l.lane << "}";
}

class TimelineEditingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        SetProjectTimecodeRate(25.0f);
        registrar = worldtest::VariablesAndLogicRegistrar();
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineObjectUndo);
        manager = CreateTimelineManager();
        ASSERT_NE(manager, nullptr);
        manager->CreateDefaultContent();
        timeline = manager->GetFocusedTimeline();
        ASSERT_NE(timeline, nullptr);
        // Zoomed in so far that snapping reaches less than a frame.
        timeline->View->zoom = 22.0f;
        undo->ClearHistory();
    }
    void TearDown() override
    {
        DestroyTimelineManager();
        ReleaseAllObjects();
        registrar.reset();
        SetUndoController(nullptr);
        undo.reset();
        FreeNodeCatalogue();
        SetProjectTimecodeRate(60.0f);
    }

    // A named layer on the timeline, without a record.
    VLayer* Layer(const char* name, float start, float duration, int lane)
    {
        VLayer* layer = CreateObject<VLayer>(AllocateObjectId(nullptr), timeline, start, duration, static_cast<float>(lane));
        layer->CreateNewLayerVariables();
        layer->Name.SetText(name);
        layer->BeginDrag();
        timeline->Layers.Items().push_back(layer);
        timeline->SortLayers();
        return layer;
    }
    VXSection* Section(const char* name, float start, float duration)
    {
        VXSection* section = CreateObject<VXSection>(AllocateObjectId(nullptr), timeline, start, duration);
        section->Name.SetText(name);
        section->BeginDrag();
        timeline->Sections.Items().push_back(section);
        timeline->SortSections();
        return section;
    }
    VMarker* Marker(const char* name, float time)
    {
        VMarker* marker = CreateObject<VMarker>(AllocateObjectId(nullptr), timeline, time);
        marker->Name.SetText(name);
        marker->BeginDrag();
        timeline->Markers.Items().push_back(marker);
        timeline->SortMarkers();
        return marker;
    }
    // The default section goes, so that sections of a test are the only ones.
    void DropDefaultSection()
    {
        for (VXSection* s : std::vector<VXSection*>(timeline->Sections.Items())) RemoveObject(s);
        timeline->Sections.Items().clear();
        timeline->SortSections();
    }
    void Select(std::initializer_list<VXTimelineElement*> elements)
    {
        timeline->ClearSelection();
        for (VXTimelineElement* e : elements) timeline->SelectElement(e);
    }

    // The timeline part of the project as saved: "Groups"[0]["Timelines"][0].
    rapidjson::Document SavedProject()
    {
        std::string text;
        {
            JsonWriter w(text);
            w.StartObject();
            w.Key("TimelineBase");
            WriteTimelineEditorState(w);
            w.EndObject();
        }
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        EXPECT_FALSE(doc.HasParseError()) << text;
        return doc;
    }
    // (name, start, duration, lane) of every saved layer, in saved order.
    std::vector<SavedLayer> SavedLayers()
    {
        std::vector<SavedLayer> result;
        rapidjson::Document doc = SavedProject();
        const auto& t = doc["Groups"][0]["Timelines"][0];
        if (!t.HasMember("Layers")) return result;
        for (const auto& l : t["Layers"].GetArray())
            result.push_back({l["Name"].GetString(), l["Pos"][0].GetFloat(), l["Size"].GetFloat(),
                              static_cast<int>(l["Pos"][1].GetFloat())});
        return result;
    }
    // The saved layers sorted by name, so that tests compare sets.
    std::vector<SavedLayer> SavedLayersByName()
    {
        std::vector<SavedLayer> result = SavedLayers();
        std::sort(result.begin(), result.end(), [](const SavedLayer& a, const SavedLayer& b) { return a.name < b.name; });
        return result;
    }
    VLayer* LayerNamed(const std::string& name)
    {
        for (VLayer* l : timeline->Layers.Items())
            if (name == l->Name.Text()) return l;
        return nullptr;
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    TimelineManager* manager = nullptr;
    VXTimeline* timeline = nullptr;
    vxtest::LogCapture log;
};

} // namespace tledittest
