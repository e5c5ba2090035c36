// A group's JSON: members in their order, read back to the same text, older members, and bad
// input that leaves a playable group with a clear log line; the timelines a group makes and
// the id rules of a timeline made from JSON.
#include "TimelineGroupTestKit.h"

#include "timeline/VXTimeline.h"

#include <rapidjson/document.h>

using grouptest::GroupFixture;

namespace
{
std::string GroupText(VXTimelineGroup& group)
{
    std::string out;
    JsonWriter w(out, JsonWriter::CompactStyle());
    w.StartObject();
    group.WriteJson(w);
    w.EndObject();
    return out;
}

std::vector<std::string> MemberNames(const std::string& text)
{
    rapidjson::Document d;
    d.Parse(text.c_str());
    std::vector<std::string> names;
    if (!d.IsObject()) return names;
    for (const auto& m : d.GetObject()) names.emplace_back(m.name.GetString());
    return names;
}

rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document d;
    d.Parse(text.c_str());
    return d;
}
}

TEST_F(GroupFixture, JsonMembersInOrderAndReadBackToTheSameText)
{
    VXTimelineGroup* source = MakeGroup("Source");
    VXTimelineGroup* group = MakeGroup("Stage left");
    group->Notes.SetText("front of house");
    VXTimeline* timeline = group->CreateTimeline("");
    group->Timelines.items.push_back(timeline);
    group->eGrace.SetSilently(false);
    group->Grace.SetSilently(timecodeHMSF{0, 1, 2, 3});
    group->Engaged.SetSilently(true);
    group->PlayOne.SetSilently(true);
    group->DMXU.SetSilently(3);
    group->DMXC.SetSilently(17);
    group->DMXPlay.SetSilently(glm::ivec2(1, 20));
    group->SetGroupSource(source);

    const std::string text = GroupText(*group);
    EXPECT_EQ(MemberNames(text),
              (std::vector<std::string>{"Name", "Notes", "Timelines", "eGrace", "Grace", "Engaged", "PlayOne",
                                        "DMX.U", "DMX.C", "DMX.PS", "DMX.Engaged", "DMX.Enables", "DMX.Play",
                                        "DMX.PlayPause", "DMX.PlayLoop", "DMX.Pause", "DMX.Stop", "DMX.Next",
                                        "DMX.Prev", "TC.Provider", "TC.TimelineGroup"}));
    rapidjson::Document d = Parse(text);
    const auto& first = d["Timelines"][0];
    EXPECT_EQ(first.MemberBegin()->name.GetString(), std::string("VXId"));
    EXPECT_EQ(first["VXId"].GetUint(), timeline->VXId());
    EXPECT_EQ(first["VXType"].GetInt(), VXType_Timeline);
    EXPECT_EQ(d["TC.TimelineGroup"].GetUint(), source->VXId());
    EXPECT_EQ(d["TC.Provider"].GetInt(), TimecodeProvider_TimelineGroup);

    // Read into a new project: same ids, the source group resolved once every group exists.
    const uint32_t sourceId = source->VXId();
    const uint32_t groupId = group->VXId();
    ReleaseAllObjects();
    auto* readGroup = CreateObject<VXTimelineGroup>(groupId);
    readGroup->ReadJson(d);
    ASSERT_EQ(readGroup->Timelines.Size(), 1u);
    EXPECT_EQ(readGroup->Timelines.Items()[0]->VXId(), d["Timelines"][0]["VXId"].GetUint());
    EXPECT_TRUE(readGroup->pendingSourceGroup.pending);
    EXPECT_EQ(readGroup->TCTimelineGroup.current, nullptr);
    auto* readSource = CreateObject<VXTimelineGroup>(sourceId);
    readSource->Name.SetText("Source");
    readGroup->ResolvePendingSources(nullptr);
    EXPECT_FALSE(readGroup->pendingSourceGroup.pending);
    EXPECT_EQ(readGroup->TCTimelineGroup.current, readSource);
    EXPECT_EQ(GroupText(*readGroup), text);
}

TEST_F(GroupFixture, OlderAndBadMembersAreLoggedAndLeaveAPlayableGroup)
{
    struct Row
    {
        const char* json;
        const char* logText;  // empty: nothing logged
    };
    const Row rows[] = {
        {R"({"Grace": [0, 0, 5]})", "\"Grace\" is not four numbers"},
        {R"({"Grace": "00:00:02:00"})", "\"Grace\" is not four numbers"},
        {R"({"TC.Provider": 99})", "timecode source kind 99 unknown"},
        {R"({"OnNoTC": 6, "Timelines": [{"VXId": 9001}]})", "behaviour on no timecode 6 ignored"},
        {R"({"OnNoTC": 99, "Timelines": [{"VXId": 9002}]})", "behaviour on no timecode 99 ignored"},
        {R"({"DMX.Play": [1]})", "\"DMX.Play\" is not a pair of numbers"},
        {R"({"Timelines": {"VXId": 5}})", "\"Timelines\" is not a list"},
        {R"({"Timelines": [{"Name": "no reference"}]})", "a timeline without an object reference was left out"},
        {R"({"Name": 12, "Engaged": 1, "DMX.U": 1e30})", ""},
    };
    for (const Row& row : rows)
    {
        log.Reset();
        VXTimelineGroup* group = MakeGroup("Read");
        rapidjson::Document d = Parse(row.json);
        ASSERT_TRUE(d.IsObject()) << row.json;
        group->ReadJson(d);
        if (*row.logText)
        {
            EXPECT_TRUE(log.Contains(row.logText)) << row.json << "\n" << log.Text();
        }
        EXPECT_EQ(group->Grace.current, (timecodeHMSF{0, 0, 2, 0})) << row.json;
        EXPECT_EQ(group->TCProvider.current, TimecodeProvider_None) << row.json;
        EXPECT_EQ(group->DMXPlay.current, glm::ivec2(0, 34));
        EXPECT_STREQ(group->Name.Text(), "Read");
        EXPECT_FALSE(group->Engaged.current);  // only the literal true is true
        EXPECT_TRUE(group->eGrace.current);
        for (VXTimeline* timeline : group->Timelines) EXPECT_EQ(timeline->OnNoTC.current, PlayheadMode_PlaySectionThenPause);
    }
    // A huge number is clamped, not converted with undefined results.
    VXTimelineGroup* group = MakeGroup("Huge");
    rapidjson::Document d = Parse(R"({"Grace": [1e40, -5, 2, 0], "DMX.Next": [1e12, -1e12]})");
    group->ReadJson(d);
    EXPECT_EQ(group->Grace.current, (timecodeHMSF{INT32_MAX, 0, 2, 0}));
    EXPECT_EQ(group->DMXNext.current, glm::ivec2(INT32_MAX, INT32_MIN));
    EXPECT_EQ(GraceFramesAt(group->Grace.current, 25.0f), INT32_MAX);
}

TEST_F(GroupFixture, OlderGroupBehaviourOnNoTimecodeReachesEveryTimeline)
{
    VXTimelineGroup* group = MakeGroup();
    rapidjson::Document d = Parse(R"({"OnNoTC": 0, "Timelines": [{"VXId": 7001}, {"VXId": 7002}]})");
    group->ReadJson(d);
    ASSERT_EQ(group->Timelines.Size(), 2u);
    for (VXTimeline* timeline : group->Timelines) EXPECT_EQ(timeline->OnNoTC.current, PlayheadMode_Stop);
}

TEST_F(GroupFixture, StoredSourcesAreLookedUpAndAMissingOneStaysEmpty)
{
    grouptest::ScriptedTimecodeDevice* device = MakeDevice();
    grouptest::ScriptedArtNetInput* input = MakeArtNet();
    VXTimelineGroup* other = MakeGroup("Other");
    struct Row
    {
        std::string json;
        bool device;
        bool artNet;
    };
    const std::string d = std::to_string(device->VXId());
    const std::string a = std::to_string(input->VXId());
    const std::string g = std::to_string(other->VXId());
    const Row rows[] = {
        {R"({"TC.Provider": 4, "TC.Device": )" + d + "}", true, false},
        {R"({"TC.Provider": 6, "TC.ArtNet": )" + a + "}", false, true},
        {R"({"TC.Device": 999999, "TC.ArtNet": )" + a + "}", false, false},  // a device reference that resolves to nothing
        {R"({"TC.Device": )" + g + "}", false, false},                       // an object of another kind
        {R"({"TC.ArtNet": "ABCDEFGHIJKLMNOP"})", false, false},
    };
    for (const Row& row : rows)
    {
        VXTimelineGroup* group = MakeGroup("Read");
        rapidjson::Document doc = Parse(row.json);
        group->ReadJson(doc);
        EXPECT_EQ(group->TCDevice.current != nullptr, row.device) << row.json;
        EXPECT_EQ(group->TCArtNet.current != nullptr, row.artNet) << row.json;
    }
    // A stored source timeline of older files becomes its group.
    VXTimelineGroup* group = MakeGroup("Follower");
    VXTimeline* timeline = other->CreateTimeline("");
    other->Timelines.items.push_back(timeline);
    group->pendingSourceTimeline.pending = true;
    group->pendingSourceTimeline.id = timeline->VXId();
    group->ResolvePendingSources([&](VXTimeline* t) { return t == timeline ? other : nullptr; });
    EXPECT_EQ(group->TCTimelineGroup.current, other);
    EXPECT_FALSE(group->pendingSourceTimeline.pending);
    group->pendingSourceGroup.pending = true;
    group->pendingSourceGroup.id = timeline->VXId();  // not a group: dropped
    group->ResolvePendingSources(nullptr);
    EXPECT_FALSE(group->pendingSourceGroup.pending);
    EXPECT_EQ(group->TCTimelineGroup.current, other);
}

TEST_F(GroupFixture, NewTimelinesAreNamedAsGivenOrNumbered)
{
    VXTimelineGroup* group = MakeGroup();
    struct Row
    {
        std::string given;
        const char* name;
    };
    const Row rows[] = {{"", "Timeline 1"}, {"", "Timeline 2"}, {"100% %s %d", "100% %s %d"}, {"", "Timeline 4"}};
    for (const Row& row : rows)
    {
        VXTimeline* timeline = group->CreateTimeline(row.given);
        EXPECT_STREQ(timeline->Name.Text(), row.name);
        EXPECT_NE(timeline->VXId(), kPendingObjectId);
        group->Timelines.items.push_back(timeline);
    }
    EnterFreshIdScope();
    EXPECT_EQ(group->CreateTimeline("")->VXId(), kPendingObjectId);
    LeaveFreshIdScope();
}

TEST_F(GroupFixture, TimelineCreatedInTheGroupIsOneUndoStep)
{
    VXTimelineGroup* group = MakeGroup();
    undo->BeginTransaction("Add timeline");
    VXTimeline* timeline = group->CreateTimelineInGroup("Main 50%");
    undo->EndTransaction(true);
    EXPECT_TRUE(log.Contains("Timeline \"Main 50%\" created."));
    ASSERT_EQ(group->Timelines.Size(), 1u);
    EXPECT_EQ(group->Timelines.Items()[0], timeline);
    ASSERT_EQ(undo->History().size(), 1u);
    const std::string& record = undo->History().front().record;
    EXPECT_NE(record.find("\"IsChange\""), std::string::npos) << record;
    EXPECT_NE(record.find(std::to_string(timeline->VXId())), std::string::npos) << record;
}

TEST_F(GroupFixture, TimelineFromJsonTakesItsIdByTheCreationRules)
{
    const uint32_t taken = MakeGroup("Holder")->VXId();
    struct Row
    {
        std::string json;
        int scope;     // 0 none, 1 creation scope, 2 deferred ids
        bool made;
        int64_t id;    // -1: any fresh id; otherwise this id
        const char* key;
    };
    const Row rows[] = {
        {R"({"VXId": 4242, "Name": "Stored"})", 0, true, 4242, ""},
        {R"({"VXId": )" + std::to_string(taken) + "}", 0, true, kPendingObjectId, ""},  // the id is held
        {R"({"ID": "QWERTYUIOPASDFGH"})", 0, true, kPendingObjectId, "QWERTYUIOPASDFGH"},
        {R"({"Name": "no reference"})", 0, false, 0, ""},
        {R"({"VXId": 4243})", 1, true, -1, ""},
        {R"({"VXId": 4244})", 2, true, kPendingObjectId, ""},
        {R"([1, 2])", 0, false, 0, ""},
    };
    for (const Row& row : rows)
    {
        rapidjson::Document d = Parse(row.json);
        if (row.scope == 1) BeginCreationScope();
        if (row.scope == 2) EnterFreshIdScope();
        VXTimeline* timeline = CreateTimelineFromJson(d);
        if (row.scope == 1)
        {
            ASSERT_NE(timeline, nullptr);
            uint32_t remapped = 0;
            EXPECT_TRUE(RemappedId(4243, remapped));
            EXPECT_EQ(remapped, timeline->VXId());
            ReleaseCreationScope();
        }
        if (row.scope == 2) LeaveFreshIdScope();
        EXPECT_EQ(timeline != nullptr, row.made) << row.json;
        if (!timeline) continue;
        if (row.id >= 0) EXPECT_EQ(timeline->VXId(), static_cast<uint32_t>(row.id)) << row.json;
        else EXPECT_NE(timeline->VXId(), 4243u);
        EXPECT_STREQ(timeline->Key(), row.key);
    }
    rapidjson::Document named = Parse(R"({"VXId": 4250, "Name": "Stored"})");
    EXPECT_STREQ(CreateTimelineFromJson(named)->Name.Text(), "Stored");
    {
        ScopedSuppressReadJson suppress;
        EXPECT_STRNE(CreateTimelineFromJson(Parse(R"({"VXId": 4251, "Name": "Unread"})"))->Name.Text(), "Unread");
    }
}

// A timeline whose stored id another timeline of the file holds waits under the pending id
// until the load ends: a fresh id taken while the file is still being read could be the stored
// id of a timeline read after it, which would then lose its own id and what names it by it.
TEST_F(GroupFixture, ATimelineWhoseStoredIdIsHeldTakesNoIdOfATimelineReadAfterIt)
{
    VXTimelineGroup* group = MakeGroup();
    auto freeFrom = [](uint32_t id) {
        while (IsObjectIdTaken(id)) ++id;
        return id;
    };
    // "later" is the id a fresh one taken now would be.
    const uint32_t later = freeFrom(ObjectIdCounter() + 1), first = freeFrom(later + 100);
    const std::string a = std::to_string(first), b = std::to_string(later);
    rapidjson::Document d = Parse(R"({"Name": "Read", "Timelines": [{"VXId": )" + a + R"(, "Name": "First"}, )"
                                  R"({"VXId": )" + a + R"(, "Name": "Twin"}, {"VXId": )" + b + R"(, "Name": "Later"}]})");
    group->ReadJson(d);
    ASSERT_EQ(group->Timelines.Size(), 3u);
    VXTimeline* twin = group->Timelines.Items()[1];
    VXTimeline* after = group->Timelines.Items()[2];
    EXPECT_EQ(group->Timelines.Items()[0]->VXId(), first);
    EXPECT_EQ(twin->VXId(), kPendingObjectId);
    EXPECT_EQ(after->VXId(), later);
    EXPECT_EQ(FindObjectById(later), after);
    ResolvePendingObjectIds();
    const uint32_t own = twin->VXId();
    EXPECT_TRUE(own != kPendingObjectId && own != first && own != later) << own;
    for (VXTimeline* t : {twin, after}) EXPECT_EQ(FindObjectById(t->VXId()), t) << t->Name.Text();
}
