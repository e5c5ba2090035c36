/*
 * Checks what a marker does by itself, created without a timeline: its defaults, its reading and
 * writing as JSON, its cue label and its trigger bookkeeping. Reading a record only notes the ids
 * of the marker and section it points to; a separate resolve step, run once the targets exist,
 * turns them into pointers. The removal of a target clears the pointer again. Objects are found by
 * id, so markers alive at the same time in a test are given different ids.
 */
#include "CueTestKit.h"

#include "timeline/OscBinding.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"

#include <string>

using cuetest::CueTest;

namespace
{
class MarkerTest : public CueTest
{
protected:
    // The name matters to the tests that look for "Go" in a logged warning. A test that makes a
    // second marker while the first is alive passes an id of its own.
    VMarker* MakeMarker(float time, uint32_t id = 100)
    {
        VMarker* marker = CreateObject<VMarker>(id, nullptr, time);
        marker->Name.SetText("Go");
        return marker;
    }
    // Leaves the references unresolved, so that a test can look at the marker between reading and
    // resolving. A record without a name keeps the one from MakeMarker.
    VMarker* ReadMarker(const std::string& json, uint32_t id = 300)
    {
        VMarker* marker = MakeMarker(0.0f, id);
        rapidjson::Document doc = Parse(json);
        marker->ReadJson(doc);
        return marker;
    }
};
} // namespace

TEST_F(MarkerTest, ANewMarkerHasItsDefaultsAndACueBinding)
{
    VMarker* marker = MakeMarker(12.0f);
    EXPECT_EQ(marker->VXType, VXType_Marker);
    EXPECT_FLOAT_EQ(marker->Time(), 12.0f);
    EXPECT_EQ(marker->Mode.current, MarkerMode_NoChange);
    EXPECT_EQ(marker->State.current, PlayheadMode_NoChange);
    EXPECT_FALSE(marker->Cue.current);
    EXPECT_EQ(marker->GotoMarker.current, nullptr);
    EXPECT_EQ(marker->TriggerCount, -1);
    EXPECT_EQ(marker->TriggerGuard, 0);
    EXPECT_EQ(marker->CueLabel, "-1.-1.-1");
    ASSERT_NE(marker->Binding, nullptr);
    EXPECT_EQ(marker->CueAddress(), "/vx/playctrl/cue/-1.-1.-1");

    // The marker's own properties are compared as the last ten of the list, in order, so the
    // number of properties ahead of them does not matter.
    const uint32_t ids[] = {70, 221, 177, 179, 302, 220, 180, 225, 226, 227};
    const size_t first = marker->Properties.size() - std::size(ids);
    for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(marker->Properties[first + i]->PropertyId, ids[i]);

    GetTimelineElementHooks().defaultMarkerAsCue = [] { return true; };
    EXPECT_TRUE(MakeMarker(0.0f, 101)->Cue.current);

    // The id is taken before the removal, since the marker must not be used after it. The binding
    // has to go together with its marker.
    const uint32_t bindingId = marker->Binding->VXId();
    RemoveObject(marker);
    EXPECT_EQ(FindObjectById(bindingId), nullptr);
}

// The valid modes run from 0 to 4. A number on either side gives a null label, which a caller has
// to check before using it as text.
TEST_F(MarkerTest, ModeLabelsCoverTheFiveActions)
{
    EXPECT_STREQ(MarkerModeLabel(0), "GoTo next marker");
    EXPECT_STREQ(MarkerModeLabel(3), "GoTo selected section");
    EXPECT_STREQ(MarkerModeLabel(4), "No change");
    EXPECT_EQ(MarkerModeLabel(5), nullptr);
    EXPECT_EQ(MarkerModeLabel(-1), nullptr);
}

// The old key and the new one number the states differently: 3 is LoopSection as PlayAction but
// PlaySectionThenPause as State. When a record has both, PlayAction wins, so 4 beside a State of 0
// gives Pause. An unknown PlayAction becomes Play without a warning, while an unknown State
// becomes no change with one.
TEST_F(MarkerTest, OldPlayActionsAreRenumberedAndStrayStatesReadAsNoChange)
{
    struct Row
    {
        const char* json;
        int32_t state;
        bool warned;
    };
    const Row rows[] = {
        {R"({"PlayAction": 0})", PlayheadMode_NoChange, false},
        {R"({"PlayAction": 1})", PlayheadMode_Play, false},
        {R"({"PlayAction": 2})", PlayheadMode_PlaySectionThenPause, false},
        {R"({"PlayAction": 3})", PlayheadMode_LoopSection, false},
        {R"({"PlayAction": 4})", PlayheadMode_Pause, false},
        {R"({"PlayAction": 5})", PlayheadMode_Stop, false},
        {R"({"PlayAction": 9})", PlayheadMode_Play, false},
        {R"({"PlayAction": 4, "State": 0})", PlayheadMode_Pause, false},
        {R"({"State": 3})", PlayheadMode_PlaySectionThenPause, false},
        {R"({"State": 6})", PlayheadMode_Loop, false},
        {R"({"State": 99})", PlayheadMode_NoChange, true},
    };
    uint32_t id = 300;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.json);
        log.Reset();
        VMarker* marker = ReadMarker(row.json, id++);
        EXPECT_EQ(marker->State.current, row.state);
        EXPECT_EQ(log.Contains("\"Go\" has an unknown play state"), row.warned) << log.Text();
    }
}

TEST_F(MarkerTest, TheNextAndPreviousModesAreKeptWithAWarning)
{
    for (int mode : {0, 1, 2, 3, 4})
    {
        log.Reset();
        VMarker* marker = ReadMarker("{\"Mode\": " + std::to_string(mode) + "}", 300 + static_cast<uint32_t>(mode));
        EXPECT_EQ(marker->Mode.current, mode);
        EXPECT_EQ(log.Contains("\"GoTo next marker\" and \"GoTo previous marker\" will be discontinued in future version."),
                  mode < 2)
            << log.Text();
    }
}

// An id counts only if its object has the class the reference asks for: 40 is a marker and 41 a
// section, so swapping them leaves both pointers null. Resolving resets the pending ids to -1
// whether or not a target was found, and adds nothing to the undo history.
TEST_F(MarkerTest, GotoReferencesResolveToObjectsOfTheirClassOnly)
{
    VMarker* target = MakeMarker(30.0f, 40);
    VXSection* section = CreateObject<VXSection>(41, nullptr, 0.0f, 10.0f);
    struct Row
    {
        const char* json;
        VMarker* marker;
        VXSection* section;
    };
    const Row rows[] = {
        {R"({"Goto.marker": 40, "Goto.section": 41})", target, section},
        {R"({"Goto.marker": 41, "Goto.section": 40})", nullptr, nullptr},  // the wrong classes
        {R"({"Goto.marker": "ABCDEFGHIJKLMNOP"})", nullptr, nullptr},       // a key stays unresolved
        {R"({"Goto.marker": 9999})", nullptr, nullptr},
        {R"({})", nullptr, nullptr},
    };
    uint32_t id = 300;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.json);
        VMarker* marker = ReadMarker(row.json, id++);
        EXPECT_EQ(marker->GotoMarker.current, nullptr);  // nothing until resolved
        marker->ResolvePendingRefs();
        EXPECT_EQ(marker->GotoMarker.current, row.marker);
        EXPECT_EQ(marker->GotoSection.current, row.section);
        EXPECT_EQ(marker->PendingMarkerRef.id, -1);
        EXPECT_EQ(marker->PendingSectionRef.id, -1);
    }
    EXPECT_TRUE(undo->History().empty());
}

// The return value says whether a reference was cleared. It is false for an unrelated marker, for
// the marker's own id, and for the section once its reference is already gone. Clearing one
// reference leaves the other as it was.
TEST_F(MarkerTest, ARemovedTargetIsClearedAndReported)
{
    VMarker* target = MakeMarker(30.0f, 40);
    VXSection* section = CreateObject<VXSection>(41, nullptr, 0.0f, 10.0f);
    VMarker* marker = MakeMarker(5.0f, 42);
    marker->GotoMarker.SetSilently(target);
    marker->GotoSection.SetSilently(section);
    VMarker* other = MakeMarker(6.0f, 43);
    EXPECT_FALSE(marker->OnObjectRemoved(RemovalPayload(other)));
    EXPECT_FALSE(marker->OnObjectRemoved(RemovalPayload(42)));
    EXPECT_TRUE(marker->OnObjectRemoved(RemovalPayload(target)));
    EXPECT_EQ(marker->GotoMarker.current, nullptr);
    EXPECT_EQ(marker->GotoSection.current, section);
    EXPECT_TRUE(marker->OnObjectRemoved(RemovalPayload(static_cast<VXObject*>(section))));
    EXPECT_EQ(marker->GotoSection.current, nullptr);
    EXPECT_FALSE(marker->OnObjectRemoved(RemovalPayload(section)));
}

// The old single number goes into CueZ. After reading, the label joins with dots just the numbers
// that are set: 4 in CueY alone gives "4", and 1 in CueX then makes it "1.4".
TEST_F(MarkerTest, AnOldSingleCueNumberAndTheCueNumbersMakeTheLabel)
{
    VMarker* old = ReadMarker(R"({"DMX.Value": 12})");
    EXPECT_EQ(old->CueZ.current, 12);
    EXPECT_EQ(old->CueLabel, "12");
    EXPECT_TRUE(log.Contains("Patching was modified. Please adjust settings.")) << log.Text();
    VMarker* marker = ReadMarker(R"({"DMX.CueY": 4})", 301);
    EXPECT_EQ(marker->CueLabel, "4");
    marker->CueX.SetSilently(1);
    marker->OnPropertyChanged(kMarkerCueXId);
    EXPECT_EQ(marker->CueLabel, "1.4");
}

// The last timecode is set one frame early so that the next pass test sees the playhead reach the
// marker. At 25 fps, 10 s is frame 250, and frame 249 is 9 s and 24 frames. At 30 fps, 3723.5 s is
// 1:02:03 and 15 frames, which becomes 14.
TEST_F(MarkerTest, RefreshTimeDisarmsOrSetsTheLastTimecodeOneFrameBefore)
{
    VMarker* marker = MakeMarker(10.0f);
    VMarker::RefreshTime(marker, false);
    EXPECT_EQ(marker->TriggerGuard, -1);
    VMarker::RefreshTime(marker, true);
    EXPECT_EQ(marker->LastTimecode, (timecodeHMSF{0, 0, 9, 24}));  // 25 fps
    SetProjectTimecodeRate(30.0f);
    marker->Position.SetSilently(glm::vec3(3723.5f, 0.0f, 0.0f));
    VMarker::RefreshTime(marker, true);
    EXPECT_EQ(marker->LastTimecode, (timecodeHMSF{1, 2, 3, 14}));
    // A rate below one frame per second still divides by at least 1.
    SetProjectTimecodeRate(0.25f);
    VMarker::RefreshTime(marker, true);
    // A null marker is accepted and ignored; the call has only to return.
    VMarker::RefreshTime(nullptr, true);
}

TEST_F(MarkerTest, ADisabledMarkerNeitherActsNorCounts)
{
    VMarker* marker = MakeMarker(1.0f);
    marker->Hidden.SetSilently(true);
    marker->TriggerAction();
    EXPECT_EQ(marker->TriggerCount, -1);
    EXPECT_EQ(marker->TriggerGuard, 0);
    marker->Hidden.SetSilently(false);
    // Without a target an action only counts, once per frame.
    marker->Mode.SetSilently(MarkerMode_GoToSelectedMarker);
    marker->TriggerAction();
    // The guard, at 1 since the first call, stops this one, so the count stays at 0.
    marker->TriggerAction();
    EXPECT_EQ(marker->TriggerCount, 0);
    EXPECT_EQ(marker->TriggerGuard, 1);
}

TEST_F(MarkerTest, ARecordReadsBackIntoTheSameRecord)
{
    VMarker* target = MakeMarker(1.0f, 40);
    VXSection* section = CreateObject<VXSection>(41, nullptr, 0.0f, 10.0f);
    VMarker* marker = MakeMarker(7.5f, 42);
    marker->Notes.SetText("cue the band");
    // These fractions are exact in binary, so rounding cannot make the two records differ.
    marker->Color.SetSilently(glm::vec3(0.75f, 0.5f, 0.25f));
    marker->Mode.SetSilently(MarkerMode_GoToSelectedSection);
    marker->State.SetSilently(PlayheadMode_Pause);
    marker->Cue.SetSilently(true);
    marker->GotoMarker.SetSilently(target);
    marker->GotoSection.SetSilently(section);
    marker->Locked.SetSilently(true);
    marker->CueX.SetSilently(3);
    marker->RefreshCueLabel();
    const std::string record = Record(*marker);
    const char* keys[] = {"\"Name\"",        "\"Notes\"",        "\"Pos\":7.5", "\"Color\"",    "\"State\":2",
                          "\"Mode\":3",      "\"Cue\":true",     "\"Goto.marker\":40", "\"Goto.section\":41",
                          "\"Locked\":true", "\"Disabled\":false", "\"OSC.BindV2\"", "\"DMX.CueX\":3", "\"DMX.CueY\"",
                          "\"DMX.CueZ\""};
    // Each search starts where the last key was found, so the keys must stand in the record in the
    // order listed.
    size_t at = 0;
    for (const char* key : keys)
    {
        const size_t found = record.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in " << record;
        at = found;
    }
    rapidjson::Document doc = Parse(record);
    // The copy takes the stored ids, which the original gives up first.
    RemoveObject(marker);
    // Made at 0 s, so the 7.5 s in the second record can only come from reading the first.
    VMarker* copy = MakeMarker(0.0f, 42);
    copy->ReadJson(doc);
    copy->ResolvePendingRefs();
    EXPECT_EQ(copy->CueLabel, "3");
    EXPECT_EQ(Record(*copy), record);
}
