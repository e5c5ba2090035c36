/*
 * Checks a section in three stretches: how it is built and named for cues, how it is read from
 * JSON and written back, and how its crossfade moves as the playhead enters and leaves it.
 * Sections come from two helpers, one that builds them directly and one that feeds them a JSON
 * text, and the tests then look at public fields, the captured log and the undo history. The
 * crossfade tests drive a fake clock: time is advanced first, then the section is told the
 * playhead position, because progress is worked out from elapsed time at that call. Object ids are
 * passed by hand, so sections alive together in one test need different ones.
 */
#include "CueTestKit.h"

#include "timeline/OscBinding.h"
#include "timeline/VXSection.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

using cuetest::CueTest;

namespace
{
// Adds two ways of making a section to the shared fixture, which supplies the object registry, the
// log, the undo history and the clock used below.
class SectionTest : public CueTest
{
protected:
    // The default id suits a test with one section; a second section made in the same test passes
    // its own, such as 201.
    VXSection* MakeSection(float start, float duration, uint32_t id = 200)
    {
        VXSection* section = CreateObject<VXSection>(id, nullptr, start, duration);
        section->Name.SetText("Intro");
        // Ties the section to the fixture's clock, so a ramp moves only by what AdvanceMs adds and
        // its values can be checked exactly.
        section->clock = [this] { return NowNs(); };
        return section;
    }
    // Starts from a section at 0 s lasting 10 s, so a value the reader refuses shows up later as
    // one of those two numbers. The clock is not replaced here, so a test that steps a crossfade
    // uses MakeSection instead.
    VXSection* ReadSection(const std::string& json, uint32_t id = 300)
    {
        VXSection* section = CreateObject<VXSection>(id, nullptr, 0.0f, 10.0f);
        rapidjson::Document doc = Parse(json);
        section->ReadJson(doc);
        return section;
    }
};
} // namespace

TEST_F(SectionTest, ANewSectionHasItsDefaultsAndACueBinding)
{
    // A negative duration asks for the default length: 600 s here, and 42 s further down once the
    // hook supplies that value.
    VXSection* section = MakeSection(5.0f, -1.0f);
    EXPECT_EQ(section->VXType, VXType_Section);
    EXPECT_FLOAT_EQ(section->Start(), 5.0f);
    EXPECT_FLOAT_EQ(section->Duration(), 600.0f);
    EXPECT_FLOAT_EQ(section->MasterFade.current, 1.0f);
    EXPECT_FLOAT_EQ(section->MasterVol.current, 1.0f);
    EXPECT_TRUE(section->Cue.current);
    EXPECT_EQ(section->State.current, PlayheadMode_NoChange);
    EXPECT_EQ(section->CFMode.current, SectionCrossfade_None);
    EXPECT_EQ(section->Mode.current, TimecodeOffset_Automatic);
    EXPECT_EQ(section->CueLabel, "-1.-1.-1");
    // Minus one means that no timecode mark has been worked out yet; GetTimecodeStart reports
    // failure while it stands.
    EXPECT_FLOAT_EQ(section->CachedTimecodeStart, -1.0f);
    EXPECT_EQ(section->OverlapMark, kSectionOverlapNone);
    ASSERT_NE(section->Binding, nullptr);
    EXPECT_EQ(section->Binding->Address.current, "/vx/playctrl/cue/");
    EXPECT_FLOAT_EQ(section->Crossfade.value, 1.0f);
    EXPECT_EQ(section->Crossfade.mode, LayerCrossfade_None);
    EXPECT_FALSE(section->Crossfade.active);

    // The properties follow the element's own, in this order, each findable by its id.
    const uint32_t ids[] = {52, 53, 299, 300, 14, 15, 70, 302, 220, 60, 226, 227, 228, 229, 230};
    // Counting back from the end pins these 15 ids as the last properties in the list, whatever
    // number the base element puts before them. A property added to the section at the end, or
    // moved, fails the comparison.
    const size_t first = section->Properties.size() - std::size(ids);
    for (size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(section->Properties[first + i]->PropertyId, ids[i]);

    // The default duration and crossfade come from the preferences and project settings.
    GetTimelineElementHooks().defaultSectionDuration = [] { return 42.0f; };
    // Both hooks must be in place before the next section is made, since the values are taken
    // while it is being constructed.
    GetTimelineElementHooks().defaultSectionCrossfade = [] { return 1.5f; };
    VXSection* other = MakeSection(0.0f, -1.0f, 201);
    EXPECT_FLOAT_EQ(other->Duration(), 42.0f);
    EXPECT_FLOAT_EQ(other->CrossFadeTime.current, 1.5f);
}

TEST_F(SectionTest, RemovingASectionRemovesItsBinding)
{
    VXSection* section = MakeSection(0.0f, 10.0f);
    // The id is copied out first because the section must not be read once it has been removed;
    // the registry lookup by number still works then.
    const uint32_t bindingId = section->Binding->VXId();
    ASSERT_NE(FindObjectById(bindingId), nullptr);
    RemoveObject(section);
    EXPECT_EQ(FindObjectById(bindingId), nullptr);
}

TEST_F(SectionTest, TheCueLabelFollowsTheCueNumbers)
{
    VXSection* section = MakeSection(0.0f, 10.0f);
    section->CueX.SetSilently(1);
    section->CueZ.SetSilently(3);
    // The label is rebuilt in this handler, so one call after both silent edits picks up both
    // numbers. CueY is still -1 and is left out: 1, -1, 3 gives "1.3", not "1.-1.3".
    section->OnPropertyChanged(kSectionCueZId);
    EXPECT_EQ(section->CueLabel, "1.3");
    EXPECT_EQ(section->CueAddress(), "/vx/playctrl/cue/1.3");
    section->CueX.SetSilently(-1);
    section->CueZ.SetSilently(-1);
    section->OnPropertyChanged(kSectionCueXId);
    // With no number set, the label spells out all three instead of becoming empty.
    EXPECT_EQ(section->CueLabel, "-1.-1.-1");
}

TEST_F(SectionTest, TheTimecodeStartIsUnknownUntilComputedThenFollowsTheMode)
{
    VXSection* section = MakeSection(20.0f, 10.0f);
    section->OffsetStart.SetSilently(3.0f);
    // A value that none of the modes would produce, so a failed call that still wrote to its
    // output would be noticed.
    float out = -5.0f;
    for (int32_t mode : {TimecodeOffset_Automatic, TimecodeOffset_Custom})
    {
        section->Mode.SetSilently(mode);
        // Custom mode fails too, although its 3 s offset is already set: the cached mark decides
        // whether an answer exists, the mode only decides which one.
        EXPECT_FALSE(section->GetTimecodeStart(out));
        EXPECT_FLOAT_EQ(out, -5.0f);
    }
    section->CachedTimecodeStart = 8.0f;
    struct Row
    {
        int32_t mode;
        float mark;
    };
    // With the cached mark at 8, the offset at 3 and the start at 20, automatic gives 8 and custom
    // gives 3. Mode 7 is neither, and falls back to the section's start, 20.
    for (const Row& row : {Row{TimecodeOffset_Automatic, 8.0f}, Row{TimecodeOffset_Custom, 3.0f}, Row{7, 20.0f}})
    {
        section->Mode.SetSilently(row.mode);
        ASSERT_TRUE(section->GetTimecodeStart(out));
        EXPECT_FLOAT_EQ(out, row.mark);
    }
}

TEST_F(SectionTest, OlderKeysAreUpgradedWithTheirWarnings)
{
    struct Row
    {
        const char* json;
        int32_t cfMode;
        int32_t mode;
        const char* warning;  // null: no warning at all
    };
    // Old numbers are translated, not copied: "CrossFadeMode" 1 becomes crossfade mode 2, "Type" 1
    // becomes mode 0, and "Type" 2 and -1 both become 1. Where keys compete, "CrossFadeMode" beats
    // "CFadeTime", which beats "CFMode"; so the third row ends at 0 despite its "CFMode" of 2.
    const Row rows[] = {
        {R"({"CrossFadeMode": 0})", 0, 0, nullptr},
        {R"({"CrossFadeMode": 1})", 2, 0, nullptr},
        {R"({"CFadeTime": 0, "CFMode": 2})", 0, 0, "\"Inherit\" crossfade mode is not supported anymore. Switching to \"None\""},
        {R"({"CFadeTime": 2})", 2, 0, nullptr},
        {R"({"CrossFadeMode": 1, "CFadeTime": 0})", 2, 0, nullptr},  // the oldest key wins
        {R"({"CFMode": 1})", 1, 0, nullptr},
        {R"({"Type": 1, "Mode": 1})", 0, 0, nullptr},  // "Type" wins over "Mode"
        {R"({"Type": 2})", 0, 1, nullptr},
        {R"({"Type": -1})", 0, 1, nullptr},
        {R"({"Mode": 1})", 0, 1, nullptr},
    };
    uint32_t id = 300;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.json);
        // Without this, the warning from the third row would still be in the log when the later
        // rows check that there is none.
        log.Reset();
        VXSection* section = ReadSection(row.json, id++);
        EXPECT_EQ(section->CFMode.current, row.cfMode);
        EXPECT_EQ(section->Mode.current, row.mode);
        if (row.warning)
        {
            EXPECT_TRUE(log.Contains(row.warning)) << log.Text();
        }
        else
        {
            // This looks only for the crossfade wording, so unrelated log lines do not fail a row.
            EXPECT_FALSE(log.Contains("crossfade mode")) << log.Text();
        }
    }
}

TEST_F(SectionTest, AnOldSingleCueNumberBecomesCueZWithAWarning)
{
    VXSection* section = ReadSection(R"({"DMX.Value": 12})");
    EXPECT_EQ(section->CueZ.current, 12);
    // The old number lands in CueZ while X and Y stay at -1, so the label is the bare "12".
    EXPECT_EQ(section->CueLabel, "12");
    EXPECT_TRUE(log.Contains("Patching was modified. Please adjust settings.")) << log.Text();
}

TEST_F(SectionTest, AStoredPlayStateOutsideThePlayStatesReadsAsNoChange)
{
    // Two values above the known states and one below them, so both ends of the range check are
    // covered.
    for (int state : {7, 99, -3})
    {
        log.Reset();
        VXSection* section = ReadSection("{\"Name\": \"Finale\", \"State\": " + std::to_string(state) + "}",
                                         400 + static_cast<uint32_t>(state + 10));
        // Adding 10 before the cast keeps the id positive for -3: the three states give ids 417,
        // 509 and 407.
        EXPECT_EQ(section->State.current, PlayheadMode_NoChange);
        EXPECT_TRUE(log.Contains("\"Finale\" has an unknown play state")) << log.Text();
    }
    VXSection* section = ReadSection(R"({"State": 4})", 450);
    EXPECT_EQ(section->State.current, PlayheadMode_LoopSection);
    // "Loop" is a play state: kept as it is, without a warning.
    log.Reset();
    VXSection* looping = ReadSection(R"({"Name": "Loops", "State": 6})", 451);
    EXPECT_EQ(looping->State.current, PlayheadMode_Loop);
    EXPECT_FALSE(log.Contains("unknown play state")) << log.Text();
}

TEST_F(SectionTest, ReadingIsSilentAndKeepsWhatIsMissing)
{
    // Mixes good values with two that are not booleans (1 and "yes") and leaves out "MasterVol",
    // so one read shows what is taken, what is turned to false and what is kept.
    VXSection* section = ReadSection(R"({"Name": "Verse", "Pos": [12.5, 30, 0], "Locked": 1, "Cue": "yes",
                                        "Fade.In": 2, "MasterFade": 0.5, "Color": [0.1, 0.2, 0.3]})");
    EXPECT_STREQ(section->Name.Text(), "Verse");
    EXPECT_FLOAT_EQ(section->Start(), 12.5f);
    EXPECT_FLOAT_EQ(section->Duration(), 30.0f);
    // The drag anchor holds start and duration and has to follow the loaded position; a stale one
    // would still describe the section as it was before the read.
    EXPECT_EQ(section->DragAnchorPosition, glm::vec2(12.5f, 30.0f));
    // Only the literal true is true.
    EXPECT_FALSE(section->Locked.current);
    // Cue is true on a new section, so false here proves that a stored non-boolean overwrites the
    // value, whereas a missing key, like "MasterVol" below, leaves it alone.
    EXPECT_FALSE(section->Cue.current);
    EXPECT_FALSE(section->Disabled());
    EXPECT_FLOAT_EQ(section->FadeIn.current, 2.0f);
    EXPECT_FLOAT_EQ(section->MasterFade.current, 0.5f);
    EXPECT_FLOAT_EQ(section->MasterVol.current, 1.0f);
    EXPECT_FLOAT_EQ(section->Color.current.g, 0.2f);
    // Loading a section is not an edit, so there must be nothing for the user to undo afterwards.
    EXPECT_TRUE(undo->History().empty());
}

TEST_F(SectionTest, ASectionWithoutAStoredBindingGetsAFreshCueBindingWrittenAsTheCurrentKey)
{
    CreateObject<VXSection>(77, nullptr, 0.0f, 1.0f);  // holds a low id
    VXSection* section = ReadSection(R"({"Name": "Bridge"})");
    ASSERT_NE(section->Binding, nullptr);
    EXPECT_EQ(section->Binding->Address.current, "/vx/playctrl/cue/");
    // Made while ids were deferred: it waits for the pending ids to be resolved.
    EXPECT_EQ(section->Binding->VXId(), kPendingObjectId);
    // Gives real ids to objects still holding the pending one. It has to run before the record is
    // written, or the binding would be saved without an id of its own.
    ResolvePendingObjectIds();
    EXPECT_NE(section->Binding->VXId(), kPendingObjectId);
    const std::string record = Record(*section);
    EXPECT_NE(record.find("\"OSC.BindV2\":{"), std::string::npos) << record;
    EXPECT_EQ(record.find("\"OSC.Bind\":"), std::string::npos) << record;
}

TEST_F(SectionTest, ALegacyBindingIsReadAndWrittenBackUnderItsOldKey)
{
    VXSection* section = ReadSection(R"({"OSC.Bind": {"VXId": 900, "Address": "/show/intro"}})");
    ASSERT_NE(section->Binding, nullptr);
    // This flag goes with a binding read from the old key, and the record below is written back
    // under "OSC.Bind" instead of "OSC.BindV2".
    EXPECT_TRUE(section->Binding->LegacyBinding);
    EXPECT_EQ(section->Binding->VXId(), 900u);
    EXPECT_EQ(section->CueAddress(), "/show/intro");
    const std::string record = Record(*section);
    EXPECT_NE(record.find("\"OSC.Bind\":{\"VXId\":900,\"VXType\":10,\"Address\":\"/show/intro\""), std::string::npos)
        << record;
    // The replaced binding is gone; only the read one is listed.
    size_t bindings = 0;
    // Each comparison adds 0 or 1. Construction already made a default binding, so a total of 2
    // would mean that reading left it behind in the registry.
    for (VXObject* o : AllObjects()) bindings += o->VXType == VXType_OscVariableBinding;
    EXPECT_EQ(bindings, 1u);
}

TEST_F(SectionTest, ARecordReadsBackIntoTheSameRecord)
{
    // The values are chosen away from the defaults, such as 0.8 for a master fade that starts at
    // 1, so a key lost in writing or reading changes the result. CueY stays at -1 on purpose, to
    // be skipped in the label "2.9".
    VXSection* section = MakeSection(4.25f, 61.0f, 210);
    section->Name.SetText("Chorus");
    section->Notes.SetText("two lines\nof notes");
    section->Locked.SetSilently(true);
    section->State.SetSilently(PlayheadMode_LoopSection);
    section->FadeIn.SetSilently(1.5f);
    section->FadeOut.SetSilently(0.75f);
    section->MasterFade.SetSilently(0.8f);
    section->MasterVol.SetSilently(0.3f);
    section->CFMode.SetSilently(SectionCrossfade_FadeHold);
    section->CrossFadeTime.SetSilently(2.5f);
    section->Color.SetSilently(glm::vec3(0.5f, 0.25f, 0.125f));
    section->OffsetStart.SetSilently(3600.0f);
    section->Mode.SetSilently(TimecodeOffset_Custom);
    section->CueX.SetSilently(2);
    section->CueY.SetSilently(-1);
    section->CueZ.SetSilently(9);
    const std::string record = Record(*section);
    const char* keys[] = {"\"Name\"",      "\"Notes\"",   "\"Pos\"",        "\"Locked\"",     "\"Cue\"",
                          "\"State\"",     "\"Fade.In\"", "\"Fade.Out\"",   "\"MasterFade\"", "\"MasterVol\"",
                          "\"CFMode\"",    "\"CrossFadeTime\"", "\"Color\"", "\"OffsetStart\"", "\"Mode\"",
                          "\"OSC.BindV2\"", "\"DMX.CueX\"", "\"DMX.CueY\"", "\"DMX.CueZ\""};
    // Each search starts where the last key was found, so the keys must appear in this order, not
    // merely be present. The quotes are part of the search text, which keeps "Mode" from matching
    // inside "CFMode".
    size_t at = 0;
    for (const char* key : keys)
    {
        const size_t found = record.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in " << record;
        at = found;
    }
    // The position is stored as start, duration and a third component, and whole numbers keep a
    // decimal: 61 is written as 61.0.
    EXPECT_NE(record.find("\"Pos\":[4.25,61.0,0.0]"), std::string::npos) << record;

    rapidjson::Document doc = Parse(record);
    // The copy takes the stored ids, which the original gives up first.
    RemoveObject(section);
    // Built with a different start and length and the same id, so that equal records can only come
    // from what was read.
    VXSection* copy = CreateObject<VXSection>(210, nullptr, 0.0f, 1.0f);
    copy->ReadJson(doc);
    EXPECT_EQ(copy->CueLabel, "2.9");
    // Comparing the whole text covers the fields that have no check of their own here, including
    // the binding's id and address.
    EXPECT_EQ(Record(*copy), record);
}

TEST_F(SectionTest, HostileRecordsChangeNothingTheyDoNotHold)
{
    // In turn: wrong types under known keys, a number too large for a float, a root that is an
    // array instead of an object, and bindings that are empty or carry no usable fields.
    const char* records[] = {
        R"({"Pos": "far", "CFMode": "x", "Fade.In": null, "DMX.CueX": [1], "OSC.BindV2": 5, "Color": [1]})",
        R"({"Pos": [1e39, 2]})",
        R"([])",
        R"({"Pos": [], "OSC.Bind": [], "OSC.BindV2": {"no": "reference"}})",
    };
    uint32_t id = 500;
    for (const char* json : records)
    {
        SCOPED_TRACE(json);
        VXSection* section = ReadSection(json, id++);
        EXPECT_EQ(section->CFMode.current, SectionCrossfade_None);
        EXPECT_FLOAT_EQ(section->FadeIn.current, 0.0f);
        EXPECT_EQ(section->CueX.current, -1);
        // The binding made at construction must survive a bad "OSC.Bind" or "OSC.BindV2", since
        // CueAddress and the record both depend on it.
        ASSERT_NE(section->Binding, nullptr);
        EXPECT_EQ(section->Binding->Address.current, "/vx/playctrl/cue/");
    }
}

// A stored position beyond a float's range is no position: the section keeps where it was
// rather than starting (or lasting) at infinity, which no later save could write back.
// A stored colour component no float holds is no colour: the section keeps its own.
TEST_F(SectionTest, AColourBeyondAFloatsRangeIsNotTaken)
{
    VXSection* section = ReadSection("{}", 540);
    const glm::vec3 own = section->Color.Value();
    // Only the middle component is out of range: 1e39 is a valid double but exceeds the largest
    // float, about 3.4e38. The colour is refused as a whole, so 0.25 and 0.5 are not taken either.
    section->ReadJson(Parse(R"({"Color": [0.25, 1e39, 0.5]})"));
    EXPECT_EQ(section->Color.Value(), own);
}

TEST_F(SectionTest, APositionBeyondAFloatsRangeIsNotTaken)
{
    // One record for each of the three components. In the second and third the start of 3 would
    // fit by itself, yet the section stays at 0, because a position is taken whole or not at all.
    const char* records[] = {R"({"Pos": [1e39, 2]})", R"({"Pos": [3, -1e39]})", R"({"Pos": [3, 5, 1e300]})"};
    uint32_t id = 520;
    for (const char* json : records)
    {
        SCOPED_TRACE(json);
        VXSection* section = ReadSection(json, id++);
        EXPECT_FLOAT_EQ(section->Start(), 0.0f);
        EXPECT_FLOAT_EQ(section->Duration(), 10.0f);
        EXPECT_TRUE(std::isfinite(section->Position.current.z));
    }
    // The counterpart with good values: two components are enough, and both are taken.
    VXSection* section = ReadSection(R"({"Pos": [3, 5]})", id);
    EXPECT_FLOAT_EQ(section->Start(), 3.0f);
    EXPECT_FLOAT_EQ(section->Duration(), 5.0f);
}

// A stored start or length is brought within a million seconds (a length to 0 and up), as a
// layer's is: beyond that a float no longer tells frames apart, and a start and length that
// each fit a float may still end at infinity, which the timeline's duration and every later
// save would take. A value brought in is logged with the section's name.
TEST_F(SectionTest, AStoredStartAndLengthAreBroughtWithinAMillionSeconds)
{
    // In the first case both numbers fit a float, but their sum of 6e38 does not, so checking each
    // for infinity would not be enough. Once limited, the end is at most 2 million seconds. The
    // third case shows that a negative length becomes 0 while its start of 20 is kept.
    struct Case
    {
        const char* json;
        float start, length;
    } cases[] = {
        {R"({"Name": "Intro", "Pos": [3e38, 3e38]})", 1.0e6f, 1.0e6f},
        {R"({"Name": "Intro", "Pos": [-3e38, 5]})", -1.0e6f, 5.0f},
        {R"({"Name": "Intro", "Pos": [20, -10]})", 20.0f, 0.0f},
        {R"({"Name": "Intro", "Pos": [2e6, 1e30]})", 1.0e6f, 1.0e6f},
    };
    uint32_t id = 560;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        log.Reset();
        VXSection* section = ReadSection(c.json, id++);
        EXPECT_FLOAT_EQ(section->Start(), c.start);
        EXPECT_FLOAT_EQ(section->Duration(), c.length);
        EXPECT_TRUE(std::isfinite(section->End()));
        EXPECT_TRUE(log.Contains("Section \"Intro\": the stored")) << log.Text();
    }
    log.Reset();
    // Values inside the limits pass unchanged and unlogged. A negative start is allowed, unlike a
    // negative length.
    VXSection* section = ReadSection(R"({"Name": "Intro", "Pos": [-5, 999999]})", id);
    EXPECT_FLOAT_EQ(section->Start(), -5.0f);
    EXPECT_FLOAT_EQ(section->Duration(), 999999.0f);
    EXPECT_FALSE(log.Contains("the stored")) << log.Text();
}

// ---- crossfades --------------------------------------------------------------------------------

TEST_F(SectionTest, EnteringAndLeavingStartRampsThatFollowTheClock)
{
    VXSection* section = MakeSection(10.0f, 10.0f);
    section->CFMode.SetSilently(SectionCrossfade_FadeDip);
    section->CrossFadeTime.SetSilently(2.0f);
    VXSection* next = MakeSection(20.0f, 10.0f, 201);
    next->CrossFadeTime.SetSilently(4.0f);  // its mode is None: its time still applies on leaving

    struct Step
    {
        double advanceMs;
        double playhead;
        const VXSection* current;
        bool active;
        bool rising;
        float value;
        int32_t timerMode;  // numbered as layer crossfades: the section's mode + 1
    };
    // Progress is elapsed time over the ramp's length. Entering uses the section's own 2 s: 500 ms
    // gives 0.25. Leaving uses the 4 s of the next section and runs downwards: 1000 ms gives 1 -
    // 0.25 = 0.75, and 3000 ms more completes it at 0. The first row puts the playhead before the
    // section, so that the second counts as entering.
    const Step steps[] = {
        {0, 5.0, nullptr, false, true, 1.0f, LayerCrossfade_None},     // nothing seen before
        {0, 10.0, section, true, true, 0.0f, LayerCrossfade_FadeDip},  // entering: rising from 0
        {500, 10.5, section, true, true, 0.25f, LayerCrossfade_FadeDip},
        {1500, 12.0, section, false, true, 1.0f, LayerCrossfade_FadeDip},  // 2 s passed: done at 1
        // Leaving into `next` takes its crossfade: its time, its mode None + 1.
        {0, 20.0, next, true, false, 1.0f, LayerCrossfade_None},
        {1000, 21.0, next, true, false, 0.75f, LayerCrossfade_None},
        {3000, 24.0, next, false, false, 0.0f, LayerCrossfade_None},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.playhead);
        // The rows build on one another: each advance adds to the time already passed, so 500 and
        // then 1500 make up the full 2 s.
        AdvanceMs(step.advanceMs);
        section->UpdateCrossfadeAt(step.playhead, false, step.current);
        EXPECT_EQ(section->Crossfade.active, step.active);
        EXPECT_EQ(section->Crossfade.rising, step.rising);
        EXPECT_NEAR(section->Crossfade.value, step.value, 1e-4);
        EXPECT_EQ(section->Crossfade.mode, step.timerMode);
        EXPECT_FLOAT_EQ(section->LastPlayhead, static_cast<float>(step.playhead));
    }
}

TEST_F(SectionTest, AHoldCrossfadeKeepsFullUntilItsEnd)
{
    VXSection* section = MakeSection(0.0f, 10.0f);
    section->CFMode.SetSilently(SectionCrossfade_FadeHold);
    section->CrossFadeTime.SetSilently(1.0f);
    section->UpdateCrossfadeAt(5.0, false, section);
    // With no section to take over, the ramp uses this section's own mode and its own 1 s.
    section->UpdateCrossfadeAt(12.0, false, nullptr);  // leaving with no section after
    EXPECT_EQ(section->Crossfade.mode, LayerCrossfade_FadeHold);
    // A hold does not slope: one millisecond before the end the value is still 1, and at exactly
    // 1000 ms it drops to 0 and the ramp ends.
    AdvanceMs(999);
    section->UpdateCrossfadeAt(12.0, false, nullptr);
    EXPECT_TRUE(section->Crossfade.active);
    EXPECT_FLOAT_EQ(section->Crossfade.value, 1.0f);
    AdvanceMs(1);
    section->UpdateCrossfadeAt(12.0, false, nullptr);
    EXPECT_FALSE(section->Crossfade.active);
    EXPECT_FLOAT_EQ(section->Crossfade.value, 0.0f);
}

TEST_F(SectionTest, NoRampStartsWithoutACrossfadeOrWhileStopped)
{
    struct Row
    {
        int32_t mode;
        float time;
        bool stopped;
    };
    // Each row has a single reason for no ramp: mode None despite a 3 s time, a zero time, a
    // negative time, and a stopped playhead with otherwise valid settings.
    const Row rows[] = {
        {SectionCrossfade_None, 3.0f, false},
        {SectionCrossfade_FadeDip, 0.0f, false},
        {SectionCrossfade_FadeHold, -2.0f, false},
        {SectionCrossfade_FadeDip, 3.0f, true},
    };
    uint32_t id = 300;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(id);
        VXSection* section = MakeSection(10.0f, 10.0f, id++);
        section->CFMode.SetSilently(row.mode);
        section->CrossFadeTime.SetSilently(row.time);
        // The section spans 10 s to 20 s, so these positions lie before, inside and after it,
        // which tries both an entry and an exit.
        for (double playhead : {0.0, 15.0, 35.0})
        {
            section->UpdateCrossfadeAt(playhead, row.stopped, nullptr);
            EXPECT_FALSE(section->Crossfade.active);
            // Full value is kept even after the playhead has left; dropping to 0 is the work of a
            // ramp, and none ran.
            EXPECT_FLOAT_EQ(section->Crossfade.value, 1.0f);
            // The playhead is followed in every case.
            EXPECT_FLOAT_EQ(section->LastPlayhead, static_cast<float>(playhead));
        }
    }
}

TEST_F(SectionTest, LeavingIntoASectionWithoutCrossfadeTimeEndsAtOnce)
{
    VXSection* section = MakeSection(10.0f, 10.0f);
    section->CFMode.SetSilently(SectionCrossfade_FadeDip);
    section->CrossFadeTime.SetSilently(3.0f);
    VXSection* next = MakeSection(20.0f, 10.0f, 201);
    // Places the playhead outside first, so the next call is seen as an entry and starts the 3 s
    // ramp.
    section->UpdateCrossfadeAt(0.0, false, nullptr);
    section->UpdateCrossfadeAt(15.0, false, section);
    EXPECT_TRUE(section->Crossfade.active);
    // Lets the entry ramp finish, so the exit starts from a settled value of 1.
    AdvanceMs(3000);
    section->UpdateCrossfadeAt(16.0, false, section);
    EXPECT_FLOAT_EQ(section->Crossfade.value, 1.0f);
    section->UpdateCrossfadeAt(20.0, false, next);
    // The length comes from the next section, which has no crossfade time, not from the 3 s set
    // here. A zero length has to finish within this same call, going straight to 0 without a
    // division by the duration.
    EXPECT_EQ(section->Crossfade.duration, 0);
    EXPECT_FALSE(section->Crossfade.active);
    EXPECT_FLOAT_EQ(section->Crossfade.value, 0.0f);
}

TEST_F(SectionTest, CrossfadeTimesBeyondTheCounterSaturate)
{
    struct Row
    {
        float seconds;
        int32_t ms;
    };
    // Seconds become whole milliseconds in a 32-bit integer, which ends at 2147483647. 3.0e6 s
    // would be 3000000000 ms and is held at the maximum, while 2147483 s just fits. A float cannot
    // hold 2147483000 exactly, so that row also needs the multiplication done in a wider type.
    const Row rows[] = {{FLT_MAX, INT_MAX}, {3.0e6f, INT_MAX}, {2147483.0f, 2147483000}, {1.25f, 1250}};
    uint32_t id = 300;
    for (const Row& row : rows)
    {
        VXSection* section = MakeSection(0.0f, 10.0f, id++);
        section->CFMode.SetSilently(SectionCrossfade_FadeDip);
        section->CrossFadeTime.SetSilently(row.seconds);
        // One second before the section's start, so the following call at 0 counts as entering it.
        section->UpdateCrossfadeAt(-1.0, false, nullptr);
        section->UpdateCrossfadeAt(0.0, false, section);
        EXPECT_EQ(section->Crossfade.duration, row.ms) << row.seconds;
        EXPECT_TRUE(section->Crossfade.active);
        // Even with the longest duration, the value must stay a usable fraction between 0 and 1.
        EXPECT_GE(section->Crossfade.value, 0.0f);
        EXPECT_LE(section->Crossfade.value, 1.0f);
    }
}
