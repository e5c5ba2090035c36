#include "TimelineModelTestKit.h"

#include "core/util/ViewZoom.h"

#include <cmath>
#include <rapidjson/document.h>

using namespace tlmodeltest;

class TimelineJsonTest : public TimelineModelTest
{
protected:
    // The members of the written object in order, without the identity.
    static std::vector<std::string> Keys(const std::string& json)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        std::vector<std::string> keys;
        for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) keys.emplace_back(it->name.GetString());
        return keys;
    }
};

TEST_F(TimelineJsonTest, WrittenKeysComeInTheirOrderAndAReadCopyWritesTheSameText)
{
    VXTimeline* t = MakeTimeline(false, 1001);
    t->Name.SetText("Main show");
    t->Notes.SetText("Act one");
    t->Duration.SetSilently(120.0f);
    t->StartWarmup.SetSilently(2.0f);
    t->BehOnOpen.SetSilently(PlayheadMode_Play);
    t->DMX_U.SetSilently(3);
    t->DMX_Next.SetSilently(glm::ivec2(200, 250));
    t->FollowSectionsMode.SetSilently(1);
    t->followSections.Items().push_back(t->Sections.Items()[0]);
    t->ShowOffsetLabels = true;
    t->SpeedMultiplier.SetSilently(0.5f);
    t->View->pan = glm::vec2(-10.0f, -20.0f);
    t->View->zoom = 14.0f;
    VLayer* intro = AddLayer(t, 1.0f, 20.0f, 1.0f);
    intro->Name.SetText("Intro");
    intro->EditColor.SetSilently(glm::vec4(0.5f, 0.25f, 0.125f, 1.0f));
    VMarker* cue = AddMarker(t, 12.0f);
    cue->Name.SetText("Cue A");
    cue->Color.SetSilently(glm::vec3(0.5f, 0.25f, 0.125f));
    t->Sections.Items()[0]->Color.SetSilently(glm::vec3(0.25f, 0.5f, 0.75f));

    const std::string first = Write(*t);
    const std::vector<std::string> expected = {
        "VXId", "VXType", "Name", "Notes", "Duration", "PlayOnOpen", "PlayOnOpenTime", "StopCooldown",
        "StartWarmup", "MasterFade", "MasterVolume", "BehOnOpen", "OnNoTC", "AutoDuration", "Engaged",
        "DMX.U", "DMX.C", "DMX.PS", "DMX.Fade", "DMX.Vol", "DMX.Engaged", "DMX.CueX", "DMX.CueY",
        "DMX.CueZ", "DMX.Enables", "DMX.Play", "DMX.PlayPause", "DMX.PlayLoop", "DMX.Pause", "DMX.Stop",
        "DMX.Next", "DMX.Prev", "Video.Size", "Video.Mode", "Video.Time", "Video.Pre",
        "FollowSectionsMode", "followSections", "ShowOffsetLabels", "SpeedMultiplier", "SnapPlayhead",
        "PauseFade", "WinPanUni", "Zoom", "Lanes", "Layers", "Markers", "Sections", "OSC.Bind"};
    EXPECT_EQ(Keys(first), expected);

    // Read back under the same ids, the timeline writes the same text.
    RemoveObject(t);
    VXTimeline* back = Read(first, 1001);
    EXPECT_EQ(Write(*back), first);
    EXPECT_STREQ(back->Name.Text(), "Main show");
    EXPECT_EQ(back->Lanes.Size(), 3u);
    ASSERT_EQ(back->Layers.Size(), 1u);
    EXPECT_STREQ(back->Layers.Items()[0]->Name.Text(), "Intro");
    EXPECT_EQ(back->Layers.Items()[0]->OwningTimeline(), back);
    EXPECT_EQ(back->LayersByStart.size(), 1u);
    ASSERT_EQ(back->Markers.Size(), 1u);
    EXPECT_EQ(back->MarkersByTime.size(), 1u);
    ASSERT_EQ(back->Sections.Size(), 1u);
    EXPECT_EQ(back->followSections.Items(), back->Sections.Items());
    EXPECT_TRUE(back->ShowOffsetLabels);
    EXPECT_EQ(back->View->pan, glm::vec2(-10.0f, -20.0f));
    EXPECT_EQ(back->OscBindings.size(), 7u);
    EXPECT_TRUE(back->SectionsChanged);
    // Reading records nothing for undo.
    EXPECT_TRUE(undo->History().empty());
}

// Floats whose exact value needs more than the record's eight decimal places: read back they
// are the same floats, and a second save writes the same text.
TEST_F(TimelineJsonTest, SmallFloatsReadBackAsTheSameFloatsAndWriteTheSameText)
{
    VXTimeline* t = MakeTimeline(false, 1001);
    t->View->pan = glm::vec2(0.0036f, -0.081234567f);
    t->MasterVolume.SetSilently(0.0036f);
    t->MasterFade.SetSilently(0.081234567f);
    const std::string first = Write(*t);
    RemoveObject(t);
    VXTimeline* back = Read(first, 1001);
    EXPECT_EQ(back->View->pan, glm::vec2(0.0036f, -0.081234567f));
    EXPECT_EQ(back->MasterVolume.current, 0.0036f);
    EXPECT_EQ(back->MasterFade.current, 0.081234567f);
    EXPECT_EQ(Write(*back), first);
}

TEST_F(TimelineJsonTest, PanningIsNeverWrittenAndOlderPanKeysAreRead)
{
    struct Case
    {
        const char* json;
        glm::vec2 pan;
    };
    const Case cases[] = {
        {R"({"VXId": 0})", {-150.0f, -600.0f}},
        {R"({"Pan": [1, 2]})", {1.0f, 2.0f}},
        {R"({"Pan": [1, 2], "Panning": [3, 4]})", {3.0f, 4.0f}},
        {R"({"Panning": [3, 4], "WinPanUni": [5, 6]})", {5.0f, 6.0f}},
    };
    for (const Case& c : cases)
    {
        VXTimeline* t = Read(c.json);
        EXPECT_EQ(t->View->pan, c.pan) << c.json;
        const std::string written = Write(*t);
        EXPECT_EQ(written.find("\"Pan"), std::string::npos);
        RemoveObject(t);
    }
}

TEST_F(TimelineJsonTest, MissingDurationKeepsAPlayableLengthAndAutoDurationOff)
{
    VXTimeline* t = Read(R"({"VXId": 5, "Name": "Old"})", 5);
    EXPECT_FLOAT_EQ(t->Duration.current, 600.0f);
    EXPECT_FALSE(t->AutoDuration.current);
    EXPECT_EQ(t->PlayState, PlayheadMode_Pause);
}

TEST_F(TimelineJsonTest, OlderKeysAreUpgradedWithTheirLogLines)
{
    struct Case
    {
        const char* json;
        int behOnOpen;
        int followMode;
        bool autoDuration;
        int playState;
        const char* logged;  // null: nothing logged
    };
    const Case cases[] = {
        {R"({"OnOpen": 8, "BehOnOpen": 1})", PlayheadMode_Loop, 0, false, PlayheadMode_Pause, nullptr},
        {R"({"BehOnOpen": 0})", PlayheadMode_Stop, 0, false, PlayheadMode_Stop, nullptr},
        {R"({"DetachDuration": true, "AutoDuration": true})", PlayheadMode_Pause, 0, false, PlayheadMode_Pause, nullptr},
        {R"({"DetachDuration": false})", PlayheadMode_Pause, 0, true, PlayheadMode_Pause, nullptr},
        {R"({"followFullDuration": true, "FollowSectionsMode": 2})", PlayheadMode_Pause, 0, false, PlayheadMode_Pause,
         "Follow entire duration changed to \"Follow in all sections\""},
        {R"({"followFullDuration": false})", PlayheadMode_Pause, 1, false, PlayheadMode_Pause, nullptr},
        {R"({"FollowAllSections": false, "FollowSectionsMode": 2})", PlayheadMode_Pause, 1, false, PlayheadMode_Pause, nullptr},
        {R"({"NegativeTime": true})", PlayheadMode_Pause, 0, false, PlayheadMode_Pause, "Negative time is not supported anymore."},
        {R"({"CrossFade": 0})", PlayheadMode_Pause, 0, false, PlayheadMode_Pause, "Crossfade is not supported anymore."},
    };
    for (const Case& c : cases)
    {
        log.Reset();
        VXTimeline* t = Read(c.json);
        EXPECT_EQ(t->BehOnOpen.current, c.behOnOpen) << c.json;
        EXPECT_EQ(t->FollowSectionsMode.current, c.followMode) << c.json;
        EXPECT_EQ(t->AutoDuration.current, c.autoDuration) << c.json;
        EXPECT_EQ(t->PlayState, c.playState) << c.json;
        if (c.logged) EXPECT_TRUE(log.Contains(c.logged)) << c.json << "\n" << log.Text();
        else EXPECT_EQ(log.Text(), "") << c.json;
        RemoveObject(t);
    }
}

TEST_F(TimelineJsonTest, AStaticOffsetMovesOntoTheFirstSection)
{
    const std::string sections =
        R"("Sections": [{"VXId": 301, "VXType": 31, "Name": "A", "Pos": [0, 10]},
                        {"VXId": 302, "VXType": 31, "Name": "B", "Pos": [10, 10]}])";
    {
        VXTimeline* t = Read(R"({"Offset": [0, 1, 0, 12], "DynamicOffset": false, )" + sections + "}");
        ASSERT_EQ(t->Sections.Size(), 2u);
        EXPECT_FLOAT_EQ(t->Sections.Items()[0]->OffsetStart.current, 60.48f);
        EXPECT_EQ(t->Sections.Items()[0]->Mode.current, TimecodeOffset_Custom);
        EXPECT_EQ(t->Sections.Items()[1]->Mode.current, TimecodeOffset_Automatic);
        EXPECT_TRUE(log.Contains("Static offset is no longer supported. Adjusting properties."));
        RemoveObject(t);
    }
    log.Reset();
    {
        // Without "DynamicOffset" the old offset is ignored.
        VXTimeline* t = Read(R"({"Offset": [0, 1, 0, 12], )" + sections + "}");
        EXPECT_FLOAT_EQ(t->Sections.Items()[0]->OffsetStart.current, 0.0f);
        EXPECT_FALSE(log.Contains("Static offset"));
        RemoveObject(t);
    }
    {
        VXTimeline* t = Read(R"({"StaticOffset": 5.5, "nOffset": true, "DynamicOffset": 0, )" + sections + "}");
        EXPECT_FLOAT_EQ(t->Sections.Items()[0]->OffsetStart.current, 5.5f);
        EXPECT_TRUE(log.Contains("Negative static offset is no longer supported."));
        RemoveObject(t);
    }
}

TEST_F(TimelineJsonTest, OldDynamicOffsetEntriesMoveOntoTheirSectionsAndAreRemoved)
{
    const size_t before = MasterObjectCount();
    VXTimeline* t = Read(R"({"DynamicOffset": true,
        "Sections": [{"VXId": 401, "VXType": 31, "Name": "A", "Pos": [0, 10]}],
        "Markers": [{"VXId": 402, "VXType": 30, "Name": "M", "Pos": 3}],
        "DynamicOffsetList": [{"VXId": 410, "Parent": 401, "startTime": 12.5, "Type": 2},
                              {"VXId": 411, "Parent": 402, "OffsetStart": 1.0, "Type": 0},
                              {"VXId": 412, "Parent": 999}]})");
    VXSection* a = t->Sections.Items()[0];
    EXPECT_FLOAT_EQ(a->OffsetStart.current, 12.5f);
    EXPECT_EQ(a->Mode.current, TimecodeOffset_Custom);
    EXPECT_TRUE(log.Contains("Dynamic offsets reworked. Adjusting properties."));
    EXPECT_TRUE(log.Contains("Dynamic offset with Markers has been discontinued."));
    EXPECT_EQ(FindObjectById(410), nullptr);
    EXPECT_EQ(FindObjectById(411), nullptr);
    EXPECT_EQ(FindObjectById(412), nullptr);
    (void)before;
}

TEST_F(TimelineJsonTest, AnOldFileWithoutBindingsGetsTheSevenTransportAddresses)
{
    VXTimeline* t = Read(R"({"VXId": 77, "Name": "Old"})", 77);
    ASSERT_EQ(t->OscBindings.size(), 7u);
    EXPECT_EQ(t->OscBindings[0]->Address.current, "/vx/playctrl/timeline/77/play");
    EXPECT_EQ(t->OscBindings[6]->Address.current, "/vx/playctrl/timeline/77/jumpprev");
    EXPECT_EQ(t->OscBindings[6]->Label, "Jump to previous");
}

TEST_F(TimelineJsonTest, APastedTimelineAnswersItsOwnIdNotTheOriginals)
{
    VXTimeline* original = MakeTimeline(false, 1001);
    original->FollowSectionsMode.SetSilently(1);
    original->followSections.Items().push_back(original->Sections.Items()[0]);
    const std::string text = Write(*original);
    VXTimeline* copy = nullptr;
    {
        ScopedCreationScope scope;
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        copy = CreateTimelineObject(AllocateObjectId(&doc), &doc, true);
    }
    ASSERT_NE(copy->VXId(), 1001u);
    const std::string own = "/vx/playctrl/timeline/" + std::to_string(copy->VXId()) + "/";
    ASSERT_EQ(copy->OscBindings.size(), 7u);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(copy->OscBindings[i]->Address.current, own + kTimelineOscActionWords[i]);
        EXPECT_NE(copy->OscBindings[i], original->OscBindings[i]);
    }
    EXPECT_EQ(original->OscBindings[0]->Address.current, "/vx/playctrl/timeline/1001/play");
    // The copy's content is its own.
    ASSERT_EQ(copy->Sections.Size(), 1u);
    EXPECT_NE(copy->Sections.Items()[0], original->Sections.Items()[0]);
    EXPECT_EQ(copy->Sections.Items()[0]->OwningTimeline(), copy);
    // The copy follows its own copy of the section, not the original's.
    EXPECT_EQ(copy->followSections.Items(), copy->Sections.Items());
}

TEST_F(TimelineJsonTest, ATimelineLoadedUnderAPendingIdAnswersItsFinalIdOnceRelinked)
{
    VXTimeline* holder = MakeTimeline(true, 1001);
    (void)holder;
    VXTimeline* loaded = Read(R"({"VXId": 1001, "Name": "Second",
        "OSC.Bind": [{"VXId": 1100, "VXType": 10, "Address": "/vx/playctrl/timeline/1001/play", "Label": "Play"}]})",
                             1001);
    ASSERT_EQ(loaded->VXId(), kPendingObjectId);
    ASSERT_EQ(loaded->OscBindings.size(), 7u);
    EXPECT_EQ(loaded->OscBindings[3]->Label, "Pause");
    ResolvePendingObjectIds();
    loaded->RelinkLayerVariables();
    ASSERT_EQ(loaded->OscBindings.size(), 7u);
    EXPECT_EQ(loaded->OscBindings[0]->Address.current,
              "/vx/playctrl/timeline/" + std::to_string(loaded->VXId()) + "/play");
    EXPECT_EQ(loaded->OscBindings[4]->Address.current,
              "/vx/playctrl/timeline/" + std::to_string(loaded->VXId()) + "/stop");
}

TEST_F(TimelineJsonTest, BadInputGivesALogLineAndAPlayableTimeline)
{
    struct Case
    {
        const char* json;
        const char* logged;
    };
    const Case cases[] = {
        {R"({"Duration": "long"})", "\"Duration\" is not a number"},
        {R"({"Duration": 1e300})", "\"Duration\" is out of range"},
        {R"({"Duration": -5})", "negative duration"},
        {R"({"SpeedMultiplier": 1e39})", "\"SpeedMultiplier\" is out of range"},
        {R"({"Layers": 5})", "\"Layers\" is not a list"},
        {R"({"Sections": {"a": 1}})", "\"Sections\" is not a list"},
        {R"({"Layers": [5, {"Name": "no id"}]})", "Failed to unpack layer."},
        {R"({"Markers": ["x"]})", "Failed to unpack marker."},
        {R"({"Sections": [null]})", "Failed to unpack section."},
        {R"({"Lanes": [1]})", "Failed to unpack timeline lane."},
        {R"({"BehOnOpen": 99})", "behaviour on open 99 is no play state"},
        {R"({"OnNoTC": 6})", "play state on loss of timecode 6 is no play state"},
        {R"({"OnNoTC": 99})", "play state on loss of timecode 99 is no play state"},
        {R"({"OSC.Bind": 3})", "\"OSC.Bind\" is not a list"},
    };
    for (const Case& c : cases)
    {
        log.Reset();
        VXTimeline* t = Read(c.json);
        EXPECT_TRUE(log.Contains(c.logged)) << c.json << "\n" << log.Text();
        EXPECT_GT(t->Duration.current, 0.0f) << c.json;
        EXPECT_FLOAT_EQ(t->SpeedMultiplier.current, 1.0f) << c.json;
        EXPECT_GE(t->BehOnOpen.current, 0);
        EXPECT_LE(t->BehOnOpen.current, 6);
        EXPECT_GE(t->OnNoTC.current, 0);
        EXPECT_LE(t->OnNoTC.current, 5);
        EXPECT_EQ(t->OscBindings.size(), 7u) << c.json;
        RemoveObject(t);
    }

    // Not an object at all.
    rapidjson::Document doc;
    doc.Parse("[1, 2]");
    log.Reset();
    VXTimeline* t = CreateTimelineObject(AllocateObjectId(nullptr), &doc, true);
    EXPECT_TRUE(log.Contains("stored timeline is not an object"));
    EXPECT_EQ(t->OscBindings.size(), 7u);
    EXPECT_FLOAT_EQ(t->Duration.current, 600.0f);
}

TEST_F(TimelineJsonTest, FollowedSectionIdsThatNameNoSectionAreSkipped)
{
    VXTimeline* t = Read(R"({"FollowSectionsMode": 1, "followSections": [501, 9999, "x", 502],
        "Markers": [{"VXId": 502, "VXType": 30, "Name": "M", "Pos": 1}],
        "Sections": [{"VXId": 501, "VXType": 31, "Name": "A", "Pos": [0, 10]}]})");
    ASSERT_EQ(t->followSections.Size(), 1u);
    EXPECT_EQ(t->followSections.Items()[0]->VXId(), 501u);
}

TEST_F(TimelineJsonTest, FollowedSectionIdsOfAnotherTimelineAreSkipped)
{
    // A file whose list names a section of another timeline: that timeline alone clears its
    // sections from its own list when they go, so the reader keeps only the timeline's own.
    VXTimeline* other = MakeTimeline(true);
    VXSection* foreign = AddSection(other, 0.0f, 10.0f);
    const uint32_t foreignId = foreign->VXId();
    const std::string json = R"({"FollowSectionsMode": 1, "followSections": [)" + std::to_string(foreignId) +
                             R"(, 701], "Sections": [{"VXId": 701, "VXType": 31, "Name": "A", "Pos": [0, 10]}]})";
    VXTimeline* t = Read(json);
    ASSERT_EQ(t->followSections.Size(), 1u);
    EXPECT_EQ(t->followSections.Items()[0]->VXId(), 701u);
    EXPECT_EQ(t->followSections.Items()[0]->OwningTimeline(), t);

    // The other timeline's section going leaves the read timeline's list and its save whole.
    other->RemoveSection(foreign);
    EXPECT_EQ(t->GetFollowedSections().size(), 1u);
    EXPECT_NE(Write(*t).find("\"followSections\": [701]"), std::string::npos) << Write(*t);
}

TEST_F(TimelineJsonTest, AFollowedSectionListedTwiceIsFollowedOnceAndLeavesWithItsSection)
{
    VXTimeline* t = Read(R"({"FollowSectionsMode": 1, "followSections": [702, 702, 703, 702],
        "Sections": [{"VXId": 702, "VXType": 31, "Name": "A", "Pos": [0, 10]},
                     {"VXId": 703, "VXType": 31, "Name": "B", "Pos": [10, 10]}]})");
    ASSERT_EQ(t->followSections.Size(), 2u);
    EXPECT_EQ(t->followSections.Items()[0]->VXId(), 702u);
    EXPECT_EQ(t->followSections.Items()[1]->VXId(), 703u);
    // The removed section's one entry goes with it; none is left behind.
    t->RemoveSection(t->Sections.Items()[0]);
    ASSERT_EQ(t->followSections.Size(), 1u);
    EXPECT_EQ(t->followSections.Items()[0]->VXId(), 703u);
}

// A stored offset or zoom level beyond what the timeline can use leaves what it had: an offset
// beyond a float's range would give the first section an infinite timecode mark, and a zoom
// level outside the zoom table would leave the wheel unable to step it back.
TEST_F(TimelineJsonTest, OffsetsAndZoomLevelsBeyondTheirRangeAreNotTaken)
{
    const std::string sections = R"("Sections": [{"VXId": 311, "VXType": 31, "Name": "A", "Pos": [0, 10]}])";
    const char* offsets[] = {R"("StaticOffset": 1e39)", R"("Offset": [1e300, 0, 0, 0])", R"("Offset": [0, 0, 0, 1e300])"};
    for (const char* offset : offsets)
    {
        SCOPED_TRACE(offset);
        VXTimeline* t = Read(std::string("{") + offset + R"(, "DynamicOffset": false, )" + sections + "}");
        ASSERT_EQ(t->Sections.Size(), 1u);
        EXPECT_TRUE(std::isfinite(t->Sections.Items()[0]->OffsetStart.current));
        EXPECT_FLOAT_EQ(t->Sections.Items()[0]->OffsetStart.current, 0.0f);
        RemoveObject(t);
    }

    struct ZoomCase
    {
        const char* json;
        float zoom;
    };
    const ZoomCase zooms[] = {{R"({"Zoom": 30})", 24.0f}, {R"({"Zoom": -3})", 0.0f}, {R"({"Zoom": 1e30})", 24.0f},
                              {R"({"Zoom": 7})", 7.0f}, {R"({"Zoom": 0})", 0.0f}};
    for (const ZoomCase& c : zooms)
    {
        SCOPED_TRACE(c.json);
        VXTimeline* t = Read(c.json);
        EXPECT_FLOAT_EQ(t->View->zoom, c.zoom);
        // The wheel steps the stored level.
        int level = static_cast<int>(t->View->zoom);
        float pan = t->View->pan.x;
        EXPECT_TRUE(StepZoomLevel(level > 0 ? -1 : 1, 100.0f, 0.0f, level, pan));
        RemoveObject(t);
    }
}
