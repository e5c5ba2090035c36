// The timeline part of the project file: written and read back byte for byte, the older
// layouts read and written in the current form, the focus, the editor settings and the WebUI
// list. Key order is checked with jq on the written text.
#include "ManagerTestKit.h"

#include "core/object/LiveEdits.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"
#include "timeline/editor/TimelineProjectFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>

using managertest::ManagerTest;

namespace
{
// The timeline part as the project writer puts it into the project root.
std::string WritePart()
{
    std::string out;
    JsonWriter w(out, JsonWriter::CompactStyle());
    w.StartObject();
    w.Key("TimelineBase");
    WriteTimelineEditorState(w);
    w.EndObject();
    return out;
}

// Runs jq with a filter over the text; its output without the last line feed.
std::string Jq(const std::string& filter, const std::string& text)
{
    vxtest::TempFolder folder;
    const std::filesystem::path file = folder / "in.json";
    std::ofstream(file, std::ios::binary) << text;
    return vxtest::Jq(filter, file);
}
} // namespace

TEST_F(ManagerTest, TimelinePartRoundTripIsByteIdentical)
{
    VXTimelineGroup* first = AddGroup(2, "Show");
    AddGroup(1, "Backup");
    first->PlayOne.SetSilently(true);
    VXTimeline* focused = first->Timelines.Items()[1];
    focused->Name.SetText("Act \"2\" \xc3\xa9");
    manager->FocusTimeline(focused);
    manager->ShowCueNumbers = true;
    TimelineEditorZoom() = 12.0f;
    TimelineEditorPan() = -321.5f;

    const std::string written = WritePart();
    // The three members in their order, and the nine settings in theirs.
    EXPECT_EQ(Jq("keys_unsorted", written), R"(["TimelineBase","Groups","Focused"])");
    EXPECT_EQ(Jq(".TimelineBase | keys_unsorted", written),
              R"(["Scroll","Editor.Zoom","Editor.Pan","Curves.Expand","Curves.Extra","ShowTrackNames",)"
              R"("showPlayTimes","showCueNumbers","pasteOnPlayhead"])");
    EXPECT_EQ(Jq(".Groups[0] | keys_unsorted | .[0:2]", written), R"(["VXId","VXType"])");
    EXPECT_EQ(Jq(".Focused", written), std::to_string(focused->VXId()));

    const rapidjson::Document doc = Parse(written);
    manager->RemoveAllGroups();
    ReleaseAllObjects();
    CreateGlobalObject();
    registrar.reset();
    registrar = std::make_unique<Registrar>();
    registrar->Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
    registrar->Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
    registrar->Run(ControllerRow::TimelineManager);
    manager = GetTimelineManager();
    TimelineEditorZoom() = 1.0f;
    ReadTimelinePartOfProject(doc);
    ASSERT_EQ(manager->Groups.Size(), 2u);
    ASSERT_NE(manager->GetFocusedTimeline(), nullptr);
    EXPECT_STREQ(manager->GetFocusedTimeline()->Name.Text(), "Act \"2\" \xc3\xa9");
    EXPECT_FLOAT_EQ(TimelineEditorZoom(), 12.0f);
    EXPECT_TRUE(manager->ShowCueNumbers);
    EXPECT_EQ(WritePart(), written);
}

TEST_F(ManagerTest, AProjectWithoutTimelinePartHasNoGroups)
{
    AddGroup(1);
    ReadTimelinePartOfProject(Parse(R"({"Version": "4.0.0"})"));
    EXPECT_EQ(manager->Groups.Size(), 0u);
    EXPECT_EQ(manager->GetFocusedTimeline(), nullptr);
    EXPECT_EQ(Jq(".Focused", WritePart()), "null") << "no focus, no member";
}

TEST_F(ManagerTest, EditorSettingsReadOnlyTrueAsTrue)
{
    manager->ShowTrackNames = true;
    manager->PasteOnPlayhead = false;
    TimelinePlayheadLock() = true;
    ReadTimelineEditorState(Parse(R"({"ShowTrackNames": 1, "pasteOnPlayhead": true, "Editor.Pan": "x"})"));
    EXPECT_FALSE(manager->ShowTrackNames) << "1 is not the literal true";
    EXPECT_TRUE(manager->PasteOnPlayhead);
    EXPECT_FALSE(TimelinePlayheadLock()) << "a project's editor state clears the lock";
    TimelineEditorZoom() = std::numeric_limits<float>::infinity();
    const std::string written = WritePart();
    EXPECT_NE(written.find("\"Editor.Zoom\":1.0,"), std::string::npos) << written;
    TimelineEditorZoom() = 10.0f;
}

// An older file: timelines at the top level with their group's settings, no "Groups".
TEST_F(ManagerTest, LegacyTimelinesFindOrMakeTheirGroups)
{
    SetProjectTimecodeRate(25.0f);
    const rapidjson::Document doc = Parse(R"({
        "TimelineGroups": [{"VXId": 40, "Name": "Kept group", "Timelines": []}],
        "Timelines": [
            {"VXId": 101, "Name": "In kept", "ParentGroupID": 40, "GraceOnBail": 125, "TC.Provider": 4, "eGrace": false},
            {"VXId": 102, "Name": "Orphan A", "ParentGroupID": 77, "Grace": [0, 1, 2, 3]},
            {"VXId": 103, "Name": "Orphan B", "TC.Timeline": 101}
        ]})");
    ReadTimelinePartOfProject(doc);
    ASSERT_EQ(manager->Groups.Size(), 3u);
    VXTimelineGroup* kept = manager->Groups.Items()[0];
    EXPECT_STREQ(kept->Name.Text(), "Kept group");
    ASSERT_EQ(kept->Timelines.Size(), 1u);
    EXPECT_STREQ(kept->Timelines.Items()[0]->Name.Text(), "In kept");
    EXPECT_EQ(kept->Grace.current, (timecodeHMSF{0, 0, 5, 0}));
    EXPECT_FALSE(kept->eGrace.current);
    EXPECT_EQ(static_cast<int>(kept->TCProvider.current), 4);

    VXTimelineGroup* a = manager->Groups.Items()[1];
    VXTimelineGroup* b = manager->Groups.Items()[2];
    EXPECT_STREQ(a->Name.Text(), "Group 2");
    EXPECT_STREQ(b->Name.Text(), "Group 3");
    EXPECT_EQ(a->Grace.current, (timecodeHMSF{0, 1, 2, 3}));
    EXPECT_TRUE(a->eGrace.current) << "missing eGrace is on";
    EXPECT_EQ(static_cast<int>(b->TCProvider.current), 0);
    EXPECT_TRUE(b->pendingSourceTimeline.pending);
    EXPECT_EQ(b->pendingSourceTimeline.id, 101);
    // The pending source resolves to the timeline's group on the next frame.
    manager->Update();
    EXPECT_EQ(b->TCTimelineGroup.Value(), kept);

    // Read back in the current form: groups only, no top-level timelines.
    const std::string written = WritePart();
    EXPECT_EQ(Jq("keys_unsorted", written), R"(["TimelineBase","Groups","Focused"])");
    EXPECT_EQ(Jq("[.Groups[].Timelines | length]", written), "[1,1,1]");
    EXPECT_STREQ(manager->GetFocusedTimeline()->Name.Text(), "In kept");
}

// An older file's group settings are held to what a group file of today may carry: a timecode
// source kind the program does not know is no source, and a negative part of the grace time
// counts as none, as they do when read from "Groups".
TEST_F(ManagerTest, LegacyGroupSettingsKeepToWhatAGroupMayHold)
{
    const rapidjson::Document doc = Parse(R"({"Timelines": [
        {"VXId": 121, "Name": "Unknown source", "TC.Provider": 9, "Grace": [0, -1, 90, -3]},
        {"VXId": 122, "Name": "Device source", "TC.Provider": 4, "Grace": [0, 0, 1, 2]}]})");
    ReadTimelinePartOfProject(doc);
    ASSERT_EQ(manager->Groups.Size(), 2u);
    VXTimelineGroup* unknown = manager->Groups.Items()[0];
    VXTimelineGroup* device = manager->Groups.Items()[1];
    EXPECT_EQ(static_cast<int>(unknown->TCProvider.current), 0);
    EXPECT_TRUE(log.Contains("timecode source kind 9 unknown"));
    EXPECT_EQ(unknown->Grace.current, (timecodeHMSF{0, 0, 90, 0}));
    EXPECT_EQ(static_cast<int>(device->TCProvider.current), 4);
    EXPECT_EQ(device->Grace.current, (timecodeHMSF{0, 0, 1, 2}));
    EXPECT_EQ(Jq("[.Groups[][\"TC.Provider\"]]", WritePart()), "[0,4]");
}

TEST_F(ManagerTest, FocusOfAGoneTimelineFallsToTheFirstGroupWithOne)
{
    AddGroup(0, "Empty");
    VXTimelineGroup* second = AddGroup(2, "Full");
    const std::string written = WritePart();
    ReadFocusedTimeline(Parse(R"({"Focused": 99999})"));
    EXPECT_EQ(manager->GetFocusedTimeline(), second->Timelines.Items()[0]);
    ReadFocusedTimeline(Parse("{\"Focused\": " + std::to_string(second->Timelines.Items()[1]->VXId()) + "}"));
    EXPECT_EQ(manager->GetFocusedTimeline(), second->Timelines.Items()[1]);
    (void)written;
}

TEST_F(ManagerTest, LegacyVideoSettingsReachEveryTimeline)
{
    VXTimelineGroup* group = AddGroup(2);
    ApplyLegacyVideoSettingsToTimelines(12, 7.5);
    for (VXTimeline* t : group->Timelines.Items())
    {
        EXPECT_EQ(t->Video_Size.current, 12);
        EXPECT_EQ(t->Video_Mode.current, 0);
        EXPECT_FLOAT_EQ(t->Video_Time.current, 7.5f);
    }
}

TEST_F(ManagerTest, WebUiListRateIsTheProjectFrameRateAsTheSettingsHoldIt)
{
    AddGroup(1);
    // The project settings keep their frame rate on the global object as settings 16 and 17.
    VXObject* settings = GlobalObject();
    ASSERT_NE(settings, nullptr);
    VXProperty<int32_t> numerator(settings, 16, 30000, RecordPropertyChange);
    VXProperty<int32_t> denominator(settings, 17, 1001, RecordPropertyChange);
    settings->AddProperty(&numerator);
    settings->AddProperty(&denominator);
    SetProjectTimecodeRate(30000.0f / 1001.0f);
    auto rate = [] {
        std::string out;
        JsonWriter w(out, JsonWriter::CompactStyle());
        w.StartObject();
        WriteTimelineStatusList(w);
        w.EndObject();
        return Jq(".Timelines[0].Rate", out);
    };
    EXPECT_EQ(rate(), "[30000,1001]");
    numerator.SetSilently(25);
    denominator.SetSilently(1);
    EXPECT_EQ(rate(), "[25,1]");
    std::erase_if(settings->Properties, [&](VXCallbackPropertyBase* p) { return p == &numerator || p == &denominator; });
}

TEST_F(ManagerTest, WebUiListGoesFromTheLastTimelineOfEachGroup)
{
    VXTimelineGroup* group = AddGroup(2);
    group->Timelines.Items()[0]->Name.SetText("One");
    group->Timelines.Items()[1]->Name.SetText("Two");
    manager->FocusTimeline(group->Timelines.Items()[0]);
    std::string out;
    JsonWriter w(out, JsonWriter::CompactStyle());
    w.StartObject();
    WriteTimelineStatusList(w);
    w.EndObject();
    EXPECT_EQ(Jq("[.Timelines[].Name]", out), R"(["Two","One"])");
    EXPECT_EQ(Jq("[.Timelines[].Focused]", out), "[false,true]");
    EXPECT_EQ(Jq(".Timelines[0] | keys_unsorted", out), R"(["VXId","Name","State","Time","Rate","Focused"])");
    EXPECT_EQ(Jq(".Timelines[0].Rate", out), "[30,1]");
}

// A lane far beyond any timeline's, or below lane 0, from a hand-made project file or from a
// peer's live edit of a layer's place: the layer's lane is a whole number within the lanes a
// layer may take, never a float cut to an int it does not fit.
TEST_F(ManagerTest, ALaneFromAFileOrAPeerIsHeldWithinTheLanesALayerMayTake)
{
    const rapidjson::Document doc = Parse(R"({"Groups": [{"VXId": 7010, "VXType": 38, "Name": "Shows", "Timelines": [
        {"VXId": 7020, "VXType": 19, "Name": "Main", "Duration": 600.0,
         "Lanes": [{"VXId": 7031, "VXType": 16, "Name": "Track 1"}, {"VXId": 7032, "VXType": 16, "Name": "Track 2"}],
         "Layers": [
          {"VXId": 7041, "VXType": 29, "Name": "Far", "Timeline": 7020, "Pos": [0.0, 1e300], "Size": 5},
          {"VXId": 7042, "VXType": 29, "Name": "Below", "Timeline": 7020, "Pos": [10.0, -1e30], "Size": 5},
          {"VXId": 7043, "VXType": 29, "Name": "Float top", "Timeline": 7020, "Pos": [20.0, 3e38], "Size": 5},
          {"VXId": 7044, "VXType": 29, "Name": "Plain", "Timeline": 7020, "Pos": [30.0, 1.0], "Size": 5}]}]}],
        "Focused": 7020})");
    ReadTimelinePartOfProject(doc);
    ASSERT_EQ(manager->Groups.Size(), 1u);
    VXTimeline* timeline = manager->Groups.Items()[0]->Timelines.Items()[0];
    std::map<std::string, VLayer*> layers;
    for (VLayer* layer : timeline->Layers.Items()) layers[layer->Name.Text()] = layer;
    ASSERT_EQ(layers.size(), 4u);
    const struct
    {
        const char* name;
        int lane;
    } read[] = {{"Far", 10000}, {"Below", 0}, {"Float top", 10000}, {"Plain", 1}};
    for (const auto& row : read)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(layers[row.name]->Lane(), row.lane);
    }

    const struct
    {
        const char* lane;
        int expected;
    } edits[] = {{"1e30", 10000}, {"-1e30", 0}, {"3.4e38", 10000}, {"-0.5", 0}, {"2", 2}};
    VLayer* plain = layers["Plain"];
    for (const auto& edit : edits)
    {
        SCOPED_TRACE(edit.lane);
        const std::string message = "{\"Edits\": [{\"ObjectId\": " + std::to_string(plain->VXId()) +
                                    ", \"PropId\": 43, \"Data\": {\"Prev\": [30.0, 1.0, 0.0], \"Current\": [30.0, " +
                                    edit.lane + ", 0.0]}}]}";
        ASSERT_TRUE(ApplyLiveEditsMessage(message)) << message;
        EXPECT_EQ(plain->Lane(), edit.expected);
    }
}
