// A damaged project inside the real application, run headless: what the load mended (a layer
// that reused its timeline's id, a layer far beyond the timeline with a negative length, a
// wire to a pin that does not exist) is what a save writes, and a second load of that save
// writes the same objects again. No pending id and no out-of-range value is ever written.
#include "app/ProjectOpenRun.h"
#include "app/project/SaveAndReopenApp.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "core/object/MasterObjectList.h"
#include "core/util/JsonWriter.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
const char* kDamaged = R"({
  "Version": "4.0.0-dev",
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Show", "Duration": 60.0, "AutoDuration": false,
     "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
     "Layers": [
      {"VXId": 5020, "VXType": 29, "Name": "Reused", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 30.0,
       "Setup": {"VXId": 5020, "Variables": [], "Nodes": [
         {"VXId": 1, "VXType": 2, "ElementType": 0, "Window": 5020, "Type": 1, "_name": "Tick", "Pos": [24.0, 24.0],
          "Inputs": [], "Outputs": [{"VXType": 26, "Parent": 1, "ID": "TickRunOutputAaa", "Type": 9,
          "Description": "Run", "IsOutput": true, "Data": {}}], "Data": {}}],
        "Connections": [{"VXId": 10, "VXType": 2, "ElementType": 1, "Type": 1, "Window": 5020,
          "Node0": "TickRunOutputAaa", "Node1": "NoSuchPinAaaaaaa"}], "Comments": []}},
      {"VXId": 5024, "VXType": 29, "Name": "Far", "Timeline": 5020, "Pos": [1e308, 1.0], "Size": -5,
       "Setup": {"VXId": 5024, "Variables": [], "Nodes": [], "Connections": [], "Comments": []}}]}]}],
  "Focused": 5020
})";

std::string GroupsOf(const std::string& project)
{
    rapidjson::Document d;
    d.Parse(project.c_str());
    if (!d.IsObject() || !d.HasMember("Groups")) return {};
    std::string text;
    JsonWriter w(text);
    WriteJsonValue(w, d["Groups"]);
    return text;
}

// The first load's save, as `savedText`, and what the second load of it saves.
class RoundTripApp : public vxtest::SaveAndReopenApp
{
public:
    std::string secondText;

protected:
    void OnSecondOpen(ProjectManager& pm) override { secondText = pm.BuildProjectText(false); }
};

void CollectIds(const rapidjson::Value& v, std::multiset<uint32_t>& ids)
{
    if (v.IsObject())
    {
        for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m)
        {
            // A node window's "Setup" names its owner; it is no object of its own.
            if (std::string(m->name.GetString()) == "VXId" && m->value.IsUint()) ids.insert(m->value.GetUint());
            if (std::string(m->name.GetString()) != "Setup") CollectIds(m->value, ids);
        }
    }
    else if (v.IsArray())
        for (const auto& e : v.GetArray()) CollectIds(e, ids);
}
}  // namespace

TEST(DamagedProjectRoundTrip, ASaveWritesWhatTheLoadKeptAndASecondLoadWritesTheSame)
{
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    RoundTripApp app;
    EXPECT_EQ(app.RunOn(folders.Folder().Path(), "Damaged.vx", kDamaged, "VXRunShDataDamagedRoundTrip"), 0);
    ASSERT_TRUE(app.done) << "the second load never finished";

    const std::string groups = GroupsOf(app.savedText);
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(GroupsOf(app.secondText), groups);
    for (const char* bad : {"4294967294", "e+308", "inf", "nan", "NoSuchPinAaaaaaa"})
        EXPECT_EQ(groups.find(bad), std::string::npos) << bad << "\n" << groups;

    rapidjson::Document d;
    d.Parse(groups.c_str());
    ASSERT_TRUE(d.IsArray());
    std::multiset<uint32_t> ids;
    CollectIds(d, ids);
    for (uint32_t id : ids) EXPECT_EQ(ids.count(id), 1u) << "id " << id << " written twice";
    const auto& layers = d[0]["Timelines"][0]["Layers"];
    ASSERT_EQ(layers.Size(), 2u);
    EXPECT_NE(layers[0]["VXId"].GetUint(), 5020u);
    EXPECT_STREQ(layers[0]["Name"].GetString(), "Reused");
    EXPECT_EQ(layers[0]["Setup"]["Connections"].Size(), 0u);
    EXPECT_EQ(layers[1]["Pos"][0].GetDouble(), 1.0e6);
    // The negative length is no length; the layer's own rules may then give it their least.
    EXPECT_GE(layers[1]["Size"].GetDouble(), 0.0);
    EXPECT_LE(layers[1]["Size"].GetDouble(), 1.0);
}
