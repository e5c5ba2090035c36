// Every edit that moves, cuts, adds or removes timeline elements is undone whole and redone
// whole: after the undo the saved project places every layer, section, marker and lane as before
// the edit, and after the redo as the edit left them.
#include "TimelineEditingTestKit.h"

#include <functional>
#include <set>
#include <sstream>

using namespace tledittest;

namespace
{
class EditRoundTripTest : public TimelineEditingTest
{
protected:
    // Where everything lies in the saved project: lanes in order, then layers, sections and
    // markers by name, and the duration.
    std::string SavedPlacement()
    {
        rapidjson::Document doc = SavedProject();
        const auto& t = doc["Groups"][0]["Timelines"][0];
        std::multiset<std::string> elements;
        std::ostringstream out;
        if (t.HasMember("Lanes"))
            for (const auto& l : t["Lanes"].GetArray()) out << "lane " << l["Name"].GetString() << "\n";
        for (const SavedLayer& l : SavedLayers())
        {
            std::ostringstream e;
            e << "layer " << l;
            elements.insert(e.str());
        }
        if (t.HasMember("Sections"))
            for (const auto& s : t["Sections"].GetArray())
            {
                std::ostringstream e;
                e << "section " << s["Name"].GetString() << " " << s["Pos"][0].GetFloat() << "+" << s["Pos"][1].GetFloat();
                elements.insert(e.str());
            }
        if (t.HasMember("Markers"))
            for (const auto& m : t["Markers"].GetArray())
            {
                std::ostringstream e;
                e << "marker " << m["Name"].GetString() << " " << m["Pos"].GetFloat();
                elements.insert(e.str());
            }
        for (const std::string& e : elements) out << e << "\n";
        out << "duration " << t["Duration"].GetFloat() << "\n";
        return out.str();
    }
    // The editor's gestures that end in a drag's confirmation, in their own transaction.
    void InTransaction(const std::function<void()>& edit)
    {
        undo->BeginTransaction("Edit");
        edit();
        undo->EndTransaction(true);
    }
};
} // namespace

TEST_F(EditRoundTripTest, EachEditIsUndoneAndRedoneWhole)
{
    struct Case
    {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"split at the playhead",
         [this] {
             Select({LayerNamed("A"), LayerNamed("C")});
             timeline->SnappedPlayhead = 14.0;
             timeline->SplitSelectedAtPlayhead();
         }},
        {"time inserted",
         [this] {
             float at = 10.0f, amount = 5.0f;
             timeline->InsertTime(&at, &amount);
         }},
        {"time removed over whole elements",
         [this] {
             float at = 9.0f, amount = -12.0f;
             timeline->InsertTime(&at, &amount);
         }},
        {"a lane removed with its layers",
         [this] { InTransaction([&] { timeline->RemoveLane(1); }); }},
        {"a lane moved", [this] { timeline->MoveLane(0, 2); }},
        {"a layer dragged onto another's lane",
         [this] {
             VLayer* a = LayerNamed("A");
             Select({a});
             a->Position.Store(glm::vec3(12.0f, 1.0f, 0.0f));
             InTransaction([&] { timeline->FinishElementDrag(false); });
         }},
        {"a layer dropped over part of another",
         [this] {
             VLayer* c = LayerNamed("C");
             Select({c});
             c->Position.Store(glm::vec3(4.0f, 0.0f, 0.0f));
             InTransaction([&] { timeline->FinishElementDrag(true); });
         }},
        {"a section dragged over another",
         [this] {
             VXSection* s = timeline->Sections.Items().front();
             Select({s});
             s->Position.Store(glm::vec3(25.0f, s->Duration(), 0.0f));
             InTransaction([&] { timeline->ResolveSectionOverlaps(); });
         }},
        {"room rippled for a new layer",
         [this] {
             InTransaction([&] {
                 float time = 2.0f, length = 10.0f;
                 int lane = 0;
                 timeline->MakeRoomForLayer(&time, &lane, &length, true, true);
                 timeline->CreateLayerAt(nullptr, time, length, lane);
             });
         }},
        {"the selection deleted",
         [this] {
             Select({LayerNamed("B"), timeline->Markers.Items().front(), timeline->Sections.Items().back()});
             InTransaction([&] { timeline->DeleteSelected({VXType_Layer, VXType_Marker, VXType_Section}); });
         }},
        {"a marker added", [this] { InTransaction([&] { timeline->AddMarkerAt(33.0); }); }},
        {"the duration fitted", [this] { InTransaction([&] { timeline->FitDurationToContent(); }); }},
    };
    for (const Case& c : cases)
    {
        // Fresh content for each edit, placed without records.
        for (VLayer* l : std::vector<VLayer*>(timeline->Layers.Items())) RemoveObject(l);
        timeline->Layers.Items().clear();
        for (VMarker* m : std::vector<VMarker*>(timeline->Markers.Items())) RemoveObject(m);
        timeline->Markers.Items().clear();
        DropDefaultSection();
        Layer("A", 0.0f, 20.0f, 0);
        Layer("B", 10.0f, 8.0f, 1);
        Layer("C", 12.0f, 6.0f, 2);
        Section("S1", 0.0f, 20.0f);
        Section("S2", 20.0f, 20.0f);
        Marker("M1", 12.0f);
        timeline->ClearSelection();
        undo->ClearHistory();

        const std::string before = SavedPlacement();
        c.edit();
        const std::string after = SavedPlacement();
        EXPECT_NE(after, before) << c.name;
        ASSERT_TRUE(Undo()) << c.name;
        EXPECT_EQ(SavedPlacement(), before) << c.name;
        ASSERT_TRUE(Redo()) << c.name;
        EXPECT_EQ(SavedPlacement(), after) << c.name;
        ASSERT_TRUE(Undo()) << c.name;
        EXPECT_EQ(SavedPlacement(), before) << c.name;
    }
}
