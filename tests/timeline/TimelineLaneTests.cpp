// Timeline lanes: their switches and their stored forms, current and older.
#include "core/object/MasterObjectList.h"
#include "core/util/JsonWriter.h"
#include "timeline/TimelineLane.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <string>

namespace
{
std::string Write(TimelineLane& lane)
{
    std::string out;
    JsonWriter w(out, JsonWriter::CompactStyle());
    w.StartObject();
    lane.WriteJson(w);
    w.EndObject();
    return out;
}
} // namespace

TEST(TimelineLane, ANewLaneIsAnEnabledTrack)
{
    TimelineLane lane(5);
    EXPECT_EQ(lane.VXType, VXType_SequenceTimelineLane);
    EXPECT_EQ(Write(lane), R"({"Name":"Track","States":[false,false,false],"Muted":false})");
    EXPECT_EQ(lane.FindProperty(kLaneMutedPropertyId), &lane.Muted);
    EXPECT_FALSE(lane.Flag(kLaneDisabledPropertyId));
    EXPECT_FALSE(lane.Flag(12345));
}

TEST(TimelineLane, StoredFormsAreReadSilently)
{
    struct Row
    {
        const char* json;
        bool disabled, locked, expanded, muted;
        const char* name;
    };
    const Row rows[] = {
        {R"({"Name":"Band","States":[true,false,true],"Muted":true})", true, false, true, true, "Band"},
        // Older files: element 0 is "enabled".
        {R"({"Flags":[true,false,true]})", false, false, true, false, "Track"},
        {R"({"Flags":[false,true,false]})", true, true, false, false, "Track"},
        {R"({"Flags":{"a":1,"b":true,"c":true}})", true, true, true, false, "Track"},
        // Booleans are true only for the literal true; a list of another length is ignored.
        {R"({"States":[1,"true",true]})", false, false, true, false, "Track"},
        {R"({"States":[true,true]})", false, false, false, false, "Track"},
        {R"({"States":"broken","Muted":1})", false, false, false, false, "Track"},
        {R"({"Name":"A name much longer than thirty-one characters"})", false, false, false, false,
         "A name much longer than thirty-"},
    };
    for (const Row& row : rows)
    {
        rapidjson::Document doc;
        doc.Parse(row.json);
        ASSERT_FALSE(doc.HasParseError()) << row.json;
        TimelineLane lane(1);
        lane.ReadJson(doc);
        EXPECT_EQ(lane.Disabled.Value(), row.disabled) << row.json;
        EXPECT_EQ(lane.Locked.Value(), row.locked) << row.json;
        EXPECT_EQ(lane.Expanded.Value(), row.expanded) << row.json;
        EXPECT_EQ(lane.Muted.Value(), row.muted) << row.json;
        EXPECT_STREQ(lane.Name.Text(), row.name) << row.json;
        // Silently: the values are the committed ones.
        EXPECT_EQ(lane.Disabled.committed, row.disabled);
    }
}

TEST(TimelineLane, WrittenLanesReadBackUnchanged)
{
    TimelineLane lane(1);
    lane.Name.SetText("Lights");
    lane.Locked.SetSilently(true);
    lane.Muted.SetSilently(true);
    const std::string text = Write(lane);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    TimelineLane back(2);
    back.ReadJson(doc);
    EXPECT_EQ(Write(back), text);
}
