// The timeline part of a real project file through the real project manager: stage 12 reads it
// in any layout, stage 13 applies the older video buffer settings, stage 22 starts the
// timelines, the end of the load marks the manager, and a save writes the current layout back
// byte for byte.
#include "ProjectTestKit.h"

#include "app/project/ProjectTimelines.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/wiring/Registrar.h"
#include "core/util/Timecode.h"

#include <rapidjson/document.h>
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "timeline/TimelineRegistration.h"
#include "layers/VLayer.h"
#include "timeline/OscBinding.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditorRegistration.h"
#include "timeline/editor/TimelineManager.h"

namespace fs = std::filesystem;

namespace
{
class ProjectTimelineTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
        registrar->Run(ControllerRow::TimelineManager);
        manager = GetTimelineManager();
        ASSERT_NE(manager, nullptr);
        pm->AdoptRegistrations(*registrar);
        BindTimelinesToProject(*pm);
    }
    void TearDown() override
    {
        UnbindTimelinesFromProject(*pm);
        registrar.reset();
        FreeNodeCatalogue();
        ProjectTest::TearDown();
        SetProjectTimecodeRate(60.0f);
    }
    void Open(const fs::path& path)
    {
        pm->RequestOpenProjectFile(path);
        RunUntilIdle();
        // The end of the load runs once the asset queue is empty.
        for (int i = 0; i < 4; ++i) pm->Update();
    }

    std::unique_ptr<Registrar> registrar;
    TimelineManager* manager = nullptr;
};

template <class T>
std::vector<VXTimelineElement*> Elements(const std::vector<T*>& items)
{
    return std::vector<VXTimelineElement*>(items.begin(), items.end());
}

// An older project: editor settings under "SequenceList", timelines at the top level.
std::string LegacyProjectText()
{
    return "{\"Version\": \"4.5.2-0-g0000000\",\"VersionTag\": 202205301300,"
           "\"Timestamp\": \"15. Mar 26, 12:00:00\","
           "\"ProjectSettings\": {\"ApplicationFramerate\": [25, 1], \"VideoBufferSize\": 12, \"VideoPreload\": 7.5},"
           "\"SequenceList\": {\"Scroll\": false, \"showCueNumbers\": true},"
           "\"Timelines\": [{\"VXId\": 301, \"Name\": \"Legacy one\", \"GraceOnBail\": 125, \"PlayOnOpen\": true,"
           " \"PlayOnOpenTime\": 4.0},"
           "{\"VXId\": 302, \"Name\": \"Legacy two\"}],"
           "\"Focused\": 302}";
}
} // namespace

TEST_F(ProjectTimelineTest, LegacyLayoutIsSavedInTheCurrentFormAndThenRoundTripsByteForByte)
{
    const fs::path path = folder / "legacy.vx";
    WriteFile(path, LegacyProjectText());
    Open(path);
    ASSERT_EQ(manager->Groups.Size(), 2u);
    VXTimeline* one = manager->Groups.Items()[0]->Timelines.Items()[0];
    VXTimeline* two = manager->Groups.Items()[1]->Timelines.Items()[0];
    EXPECT_STREQ(one->Name.Text(), "Legacy one");
    EXPECT_EQ(manager->GetFocusedTimeline(), two);
    EXPECT_EQ(manager->Groups.Items()[0]->Grace.current, (timecodeHMSF{0, 0, 5, 0}));
    EXPECT_TRUE(manager->ShowCueNumbers);
    EXPECT_FALSE(TimelineScrollDuringPlay());
    // Stage 13: the older buffer settings reach every timeline.
    for (VXTimeline* t : {one, two})
    {
        EXPECT_EQ(t->Video_Size.current, 12);
        EXPECT_FLOAT_EQ(t->Video_Time.current, 7.5f);
    }
    // Stage 22 started the timeline that plays on open; the end of the load marked the manager.
    EXPECT_EQ(one->PlayState, PlayheadMode_Play);
    EXPECT_TRUE(manager->ProjectOpened);
    manager->Update();
    EXPECT_FALSE(manager->ProjectOpened);

    ASSERT_TRUE(pm->SaveProject(false));
    const std::string first = ReadFile(path);
    EXPECT_EQ(first.find("\"SequenceList\""), std::string::npos) << first;
    rapidjson::Document saved;
    saved.Parse(first.c_str());
    ASSERT_TRUE(saved.IsObject());
    EXPECT_FALSE(saved.HasMember("Timelines")) << "no top-level timelines";
    EXPECT_FALSE(saved.HasMember("SequenceList"));
    EXPECT_NE(first.find("\"TimelineBase\": {\"Scroll\": false"), std::string::npos) << first;
    EXPECT_NE(first.find("\"Groups\": [{\"VXId\": "), std::string::npos) << first;
    EXPECT_NE(first.find("\"Focused\": 302"), std::string::npos) << first;

    Open(path);
    ASSERT_EQ(manager->Groups.Size(), 2u);
    ASSERT_TRUE(pm->SaveProject(false));
    EXPECT_EQ(ReadFile(path), first);
}

TEST_F(ProjectTimelineTest, BlankProjectMakesTheDefaultGroupAndAResetRemovesIt)
{
    ASSERT_TRUE(pm->hooks.openStartProjectBlank);
    pm->hooks.openStartProjectBlank();
    ASSERT_EQ(manager->Groups.Size(), 1u);
    VXTimeline* timeline = manager->Groups.Items()[0]->Timelines.Items()[0];
    EXPECT_EQ(manager->GetFocusedTimeline(), timeline);
    pm->ClearProject();
    EXPECT_EQ(manager->Groups.Size(), 0u);
    EXPECT_EQ(manager->GetFocusedTimeline(), nullptr);
}

// A file that holds two timelines of one id: the second is read under a stand-in id and gets
// its own at the end of the load. Its transport addresses carry that id, in memory and in the
// file a save writes, as a timeline made in the program would.
TEST_F(ProjectTimelineTest, ASecondTimelineOfTheSameIdAnswersItsOwnIdOnceLoadedAndSaved)
{
    const fs::path path = folder / "twice.vx";
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0000000\",\"VersionTag\": 202205301300,"
                    "\"Timelines\": [{\"VXId\": 301, \"Name\": \"First\"}, {\"VXId\": 301, \"Name\": \"Second\"}]}");
    Open(path);
    ASSERT_EQ(manager->Groups.Size(), 2u);
    VXTimeline* first = manager->Groups.Items()[0]->Timelines.Items()[0];
    VXTimeline* second = manager->Groups.Items()[1]->Timelines.Items()[0];
    ASSERT_STREQ(second->Name.Text(), "Second");
    EXPECT_EQ(first->VXId(), 301u);
    ASSERT_NE(second->VXId(), 301u);
    ASSERT_NE(second->VXId(), kPendingObjectId);
    const auto expectAddresses = [](const VXTimeline& t, const char* where) {
        ASSERT_EQ(t.OscBindings.size(), 7u) << where;
        const std::string prefix = "/vx/playctrl/timeline/" + std::to_string(t.VXId()) + "/";
        for (const OscBinding* b : t.OscBindings)
        {
            ASSERT_NE(b, nullptr) << where;
            EXPECT_EQ(b->Address.current.rfind(prefix, 0), 0u) << where << ": " << b->Address.current;
        }
    };
    expectAddresses(*first, "loaded");
    expectAddresses(*second, "loaded");

    const uint32_t secondId = second->VXId();
    ASSERT_TRUE(pm->SaveProject(false));
    const std::string saved = ReadFile(path);
    EXPECT_EQ(saved.find(std::to_string(kPendingObjectId)), std::string::npos) << saved;
    EXPECT_NE(saved.find("/vx/playctrl/timeline/" + std::to_string(secondId) + "/play"), std::string::npos) << saved;
    Open(path);
    ASSERT_EQ(manager->Groups.Size(), 2u);
    expectAddresses(*manager->Groups.Items()[1]->Timelines.Items()[0], "read again");
}

// A transport address typed in "Control by OSC" is the address the dispatch answers, and a save
// keeps it: loaded again, it is the text that was saved, while an address in the program's own
// form follows the timeline's id (also a timeline read under a stand-in id).
TEST_F(ProjectTimelineTest, ATypedTransportAddressIsReadBackAsSaved)
{
    const fs::path path = folder / "transport.vx";
    const auto bindings = [](int firstBindingId, const char* play) {
        return std::string("\"OSC.Bind\": [{\"VXId\": ") + std::to_string(firstBindingId) +
               ", \"VXType\": 10, \"Address\": \"" + play + "\", \"Label\": \"Play\"}, {\"VXId\": " +
               std::to_string(firstBindingId + 1) +
               ", \"VXType\": 10, \"Address\": \"/vx/playctrl/timeline/301/playloop\", \"Label\": \"Play & loop\"}]";
    };
    WriteFile(path, "{\"Version\": \"4.5.2-0-g0000000\",\"VersionTag\": 202205301300,\"Timelines\": ["
                    "{\"VXId\": 301, \"Name\": \"First\", " + bindings(1100, "/show/go") + "}, "
                    "{\"VXId\": 301, \"Name\": \"Second\", " + bindings(1110, "/show/second/go") + "}]}");
    // (timeline, its typed play address)
    const auto expectAddresses = [&](const char* where) {
        ASSERT_EQ(manager->Groups.Size(), 2u) << where;
        const std::pair<VXTimeline*, const char*> rows[] = {
            {manager->Groups.Items()[0]->Timelines.Items()[0], "/show/go"},
            {manager->Groups.Items()[1]->Timelines.Items()[0], "/show/second/go"}};
        for (const auto& [t, typed] : rows)
        {
            ASSERT_EQ(t->OscBindings.size(), 7u) << where;
            const std::string own = "/vx/playctrl/timeline/" + std::to_string(t->VXId()) + "/";
            EXPECT_EQ(t->OscBindings[0]->Address.current, typed) << where << " " << t->Name.Text();
            for (int k = 1; k < 7; ++k)
                EXPECT_EQ(t->OscBindings[size_t(k)]->Address.current, own + kTimelineOscActionWords[k])
                    << where << " " << t->Name.Text();
        }
    };
    Open(path);
    expectAddresses("loaded");
    ASSERT_TRUE(pm->SaveProject(false));
    Open(path);
    expectAddresses("saved and loaded again");
}

// A marker, section or layer whose stored id an element read before it holds waits for the end
// of the load for its own id: a new id taken at once would be the next one the counter gives,
// which may be the stored id of an element read later in the same file. That element keeps
// its stored id, so that whatever names it by that id still finds it.
TEST_F(ProjectTimelineTest, AnElementWhoseStoredIdIsHeldTakesNoIdOfAnElementReadAfterIt)
{
    VXTimeline* (*const timelineOf)(TimelineManager&) = [](TimelineManager& m) -> VXTimeline* {
        return m.Groups.Size() && m.Groups.Items()[0]->Timelines.Size() ? m.Groups.Items()[0]->Timelines.Items()[0]
                                                                       : nullptr;
    };
    struct Row
    {
        const char* key;
        std::vector<VXTimelineElement*> (*elements)(VXTimeline&);
    };
    const Row rows[] = {
        {"Markers", [](VXTimeline& t) { return Elements(t.Markers.Items()); }},
        {"Sections", [](VXTimeline& t) { return Elements(t.Sections.Items()); }},
        {"Layers", [](VXTimeline& t) { return Elements(t.Layers.Items()); }},
    };
    for (const Row& row : rows)
    {
        const auto text = [&](uint32_t later) {
            const std::string l = std::to_string(later);
            return std::string("{\"VersionTag\": 202205301300, \"Timelines\": [{\"VXId\": 301, \"Name\": \"Show\", \"") +
                   row.key + "\": [{\"VXId\": 7000, \"Name\": \"First\", \"Time\": 1.0, \"Start\": 1.0, \"Length\": 1.0},"
                   " {\"VXId\": 7000, \"Name\": \"Twin\", \"Time\": 3.0, \"Start\": 3.0, \"Length\": 1.0},"
                   " {\"VXId\": " + l + ", \"Name\": \"Later\", \"Time\": 5.0, \"Start\": 5.0, \"Length\": 1.0}]}]}";
        };
        // The id the twin is handed in this program's load of such a file: the one its counter
        // gives, or the one given at the end.
        const fs::path probe = folder / "probe.vx";
        WriteFile(probe, text(90000));
        Open(probe);
        VXTimeline* timeline = timelineOf(*manager);
        ASSERT_NE(timeline, nullptr) << row.key;
        std::vector<VXTimelineElement*> read = row.elements(*timeline);
        ASSERT_EQ(read.size(), 3u) << row.key;
        const uint32_t handed = read[1]->VXId();
        ASSERT_NE(handed, 7000u) << row.key;

        // The same file with that id stored on the element read after the twin.
        const fs::path path = folder / "twin.vx";
        WriteFile(path, text(handed));
        Open(path);
        timeline = timelineOf(*manager);
        ASSERT_NE(timeline, nullptr) << row.key;
        read = row.elements(*timeline);
        ASSERT_EQ(read.size(), 3u) << row.key;
        EXPECT_EQ(read[0]->VXId(), 7000u) << row.key;
        EXPECT_EQ(read[2]->VXId(), handed) << row.key;
        EXPECT_EQ(FindObjectById(handed), static_cast<VXObject*>(read[2])) << row.key;
        const uint32_t own = read[1]->VXId();
        EXPECT_TRUE(own != kPendingObjectId && own != 7000u && own != handed) << row.key << ": " << own;
        EXPECT_EQ(FindObjectById(own), static_cast<VXObject*>(read[1])) << row.key;
    }
}
