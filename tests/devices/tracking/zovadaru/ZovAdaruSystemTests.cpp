// The ZovAdaru system on a real BlackTrax receiver fed real RTTrP datagrams: its trackers
// follow the receiver's trackables (position, turn, LEDs, the lost state after a second
// without data), "Add tracker" and "Remove" as undo steps, its saved form read back byte for
// byte, a removed source device, and its inspector in real Dear ImGui frames.
#include "devices/DeviceTestKit.h"
#include "devices/tracking/TrackingRegistration.h"
#include "devices/tracking/antilatency/AntilatencyReceiverDeviceNode.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "platform/sdk/antilatency/AntilatencyTestSdk.h"
#include "devices/tracking/zovadaru/VXZovAdaruSystemObject.h"
#include "support/FedRttrpReceiver.h"

#include "core/object/UpwardClasses.h"
#include "stage/SceneRoot.h"
#include "stage/StageDragDrop.h"
#include "stage/StageObjectJson.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"
#include "ui/UiStyle.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace zovadaru_system_tests
{

using Packet = vxtest::RttrpPacket;

std::string Text(ViewportActor& object)
{
    std::string out;
    JsonWriter w(out, JsonWriter::UndoStyle());
    w.StartObject();
    WriteObjectIdentity(object, w);
    object.WriteJson(w);
    w.EndObject();
    return out;
}

class ZovAdaruSystemTest : public devtest::DeviceWorld
{
protected:
    void SetUp() override
    {
        DeviceWorld::SetUp();
        fed = std::make_unique<vxtest::FedRttrpReceiver>([this] { return nowMs; });
        receiver = fed->device;
        RegisterStageObjectClass<VXZovAdaruSystemObject>(ViewportActorType_ZovAdaruSystem);
        RegisterFollowerPointUndo();
        scene->DeviceNodeCollection.items.push_back(receiver);
    }
    void TearDown() override
    {
        receiver->Running.SetSilently(false);
        UnregisterStageObjectMaker(ViewportActorType_ZovAdaruSystem);
        UnregisterFollowerPointUndo();
        DeviceWorld::TearDown();
        fed.reset();
    }
    VXZovAdaruSystemObject* NewSystem()
    {
        auto* s = CreateObjectWithNewId<VXZovAdaruSystemObject>(glm::vec3(0.0f));
        scene->AddActor(s);
        s->clockMs = [this] { return nowMs; };
        return s;
    }
    // One receiver step at the test's clock with this packet just received.
    void Receive(const Packet& p) { ASSERT_TRUE(fed->Receive(p)); }
    std::unique_ptr<vxtest::FedRttrpReceiver> fed;
    RTTrPReceiverDeviceNode* receiver = nullptr;
    int64_t nowMs = 5000;
};

TEST_F(ZovAdaruSystemTest, NewSystemsAreNumberedAndTakeTheTenTrackerKinds)
{
    VXZovAdaruSystemObject* first = NewSystem();
    VXZovAdaruSystemObject* second = NewSystem();
    EXPECT_STREQ(first->Name.Text(), "ZovAdaru system 0");
    EXPECT_STREQ(second->Name.Text(), "ZovAdaru system 1");
    EXPECT_EQ(first->Type, ViewportActorType_ZovAdaruSystem);
    EXPECT_TRUE(first->Uniform.current);
    EXPECT_TRUE(first->HelperSphere.current);
    EXPECT_FLOAT_EQ(first->RenderScale.current, 0.5f);
    EXPECT_TRUE(first->BeaconCollection.items.empty());
    EXPECT_EQ(first->GetSourceDeviceTypes(),
              (std::vector<int32_t>{10013, 10018, 10017, 10015, 10019, 10016, 10025, 10026, 10023, 10033}));
    // A tracker device dropped on it feeds it; another kind of device does not.
    EXPECT_TRUE(DeviceFeedsActor(10015, *first));
    EXPECT_TRUE(DeviceFeedsActor(10033, *first));
    EXPECT_FALSE(DeviceFeedsActor(10014, *first));
    // The glyph is a pyramid of 16 vertices: apex at the origin, base 0.175·s behind it.
    ASSERT_TRUE(first->TrackerGlyph);
    EXPECT_EQ(first->TrackerGlyph->VertexCount(), 16u);
    EXPECT_EQ(first->TrackerGlyph->indices.size(), 18u);
    EXPECT_FLOAT_EQ(first->TrackerGlyph->positions[0].z, -0.175f * 0.5f);
    EXPECT_EQ(first->TrackerGlyph->positions[5], glm::vec3(0.0f));
    // The marker glyph: its base in the x-z plane through the marker, its apex below it.
    ASSERT_TRUE(first->MarkerGlyph);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(first->MarkerGlyph->positions[i].y, 0.0f, 1e-6f) << i;
    EXPECT_NEAR(first->MarkerGlyph->positions[5].y, -0.175f * 0.5f, 1e-6f);
    EXPECT_NEAR(first->MarkerGlyph->positions[5].z, 0.0f, 1e-6f);

    // Scale 0 entered in the panel becomes 0.0001, and the next frame builds the glyphs anew.
    first->RenderScale.Set(0.0f);
    EXPECT_FLOAT_EQ(first->RenderScale.current, 0.0001f);
    EXPECT_TRUE(first->ScaleChanged);
    first->UpdateFrame();
    EXPECT_FALSE(first->ScaleChanged);
    EXPECT_NEAR(first->TrackerGlyph->positions[0].z, -0.175f * 0.0001f, 1e-9f);

    // Markers come only from an Antilatency environment: an RTTrP source shows none.
    first->SetSourceDevice(receiver);
    first->HelperMarker.SetSilently(true);
    first->UpdateFrame();
    EXPECT_FALSE(first->HasMarkerBatch);
    EXPECT_TRUE(first->MarkerPositions.empty());
}

TEST_F(ZovAdaruSystemTest, AddAndRemoveTrackersAreUndoSteps)
{
    VXZovAdaruSystemObject* s = NewSystem();
    const std::size_t before = undo->History().size();
    for (const char* expected : {"0", "1", "2"}) EXPECT_STREQ(s->AddTracker()->Names.Text(), expected);
    EXPECT_EQ(undo->History().size(), before + 3);
    ASSERT_EQ(s->BeaconCollection.items.size(), 3u);
    SimpleFollowerPoint* middle = s->BeaconCollection.items[1];
    const uint32_t middleId = middle->VXId();
    EXPECT_EQ(middle->Parent, s);
    s->RemoveTracker(middle);
    EXPECT_EQ(FindObjectById(middleId), nullptr);
    ASSERT_EQ(s->BeaconCollection.items.size(), 2u);
    EXPECT_STREQ(s->BeaconCollection.items[1]->Names.Text(), "2");
    EXPECT_EQ(undo->History().size(), before + 4);

    // Undoing the removal brings the point back in its place, with its name and parent.
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(s->BeaconCollection.items.size(), 3u);
    SimpleFollowerPoint* back = s->BeaconCollection.items[1];
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->VXId(), middleId);
    EXPECT_STREQ(back->Names.Text(), "1");
    EXPECT_EQ(back->Parent, s);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(s->BeaconCollection.items.size(), 2u);
    EXPECT_EQ(FindObjectById(middleId), nullptr);
    // Undoing the last add removes that point.
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(s->BeaconCollection.items.size(), 2u);
    EXPECT_STREQ(s->BeaconCollection.items[1]->Names.Text(), "1");

    // The points go with their system.
    const uint32_t firstId = s->BeaconCollection.items[0]->VXId();
    auto& actors = scene->ActorCollection.items;
    actors.erase(std::remove(actors.begin(), actors.end(), s), actors.end());
    RemoveObject(s);
    EXPECT_EQ(FindObjectById(firstId), nullptr);
}

TEST_F(ZovAdaruSystemTest, TrackersFollowTheReceiversTrackablesAndTurnRedWithoutData)
{
    VXZovAdaruSystemObject* s = NewSystem();
    s->SetSourceDevice(receiver);
    EXPECT_EQ(s->Device.current, receiver);
    s->BeaconMultiplier.SetSilently(0.001f);  // millimetres into metres
    s->ShowLEDs.SetSilently(true);
    SimpleFollowerPoint* p = s->AddTracker();
    p->Names.SetText("Rigid1");

    Packet five = Packet::Start(1, 1).Trackable("Rigid1", 7).Centroid(1000, 2000, 3000).Euler(0, 90, 0);
    for (uint8_t i = 0; i < 5; ++i) five.Led(i, 100.0 * i, 0, 0);
    Receive(five);
    s->UpdateFrame();
    EXPECT_TRUE(p->HasTrackerBatch);
    EXPECT_FALSE(p->Lost);
    const glm::vec3 at(p->Transform[3]);
    EXPECT_NEAR(at.x, 1.0f, 1e-5f);
    EXPECT_NEAR(at.y, 2.0f, 1e-5f);
    EXPECT_NEAR(at.z, 3.0f, 1e-5f);
    glm::vec3 angles(0.0f);
    ASSERT_TRUE(receiver->GetTrackerOrientationByName("Rigid1", angles));
    EXPECT_NE(angles, glm::vec3(0.0f));
    const glm::mat4 turn = glm::mat4_cast(glm::quat(angles * 0.017453292f));
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(p->Transform[c][r], turn[c][r], 1e-5f) << c << r;
    // Five tracked points show three LEDs, indices kept to 2.
    EXPECT_EQ(p->ActiveLedCount, 3u);
    EXPECT_NEAR(p->Leds[2].position.x, 0.2f, 1e-5f);
    EXPECT_EQ(p->Leds[2].index, 2);

    // A name the receiver does not know: the tracker stays where it was and turns red after
    // more than a second; data restores it at once.
    p->Names.SetText("Elsewhere");
    struct Step
    {
        int64_t advance;
        bool lost;
    };
    for (const Step& step : {Step{500, false}, Step{500, false}, Step{1, true}})
    {
        nowMs += step.advance;
        s->UpdateFrame();
        EXPECT_EQ(p->Lost, step.lost) << nowMs;
    }
    EXPECT_NEAR(glm::vec3(p->Transform[3]).x, 1.0f, 1e-5f);
    p->Names.SetText("Rigid1");
    Receive(Packet::Start(2, 1).Trackable("Rigid1", 3).Centroid(1000, 2000, 3000).Led(0, 0, 0, 0).Led(1, 0, 0, 0));
    s->UpdateFrame();
    EXPECT_FALSE(p->Lost);

    // The LEDs not seen for a second are lost: two remain.
    nowMs += 1001;
    Receive(Packet::Start(3, 1).Trackable("Rigid1", 3).Centroid(1000, 2000, 3000).Led(0, 0, 0, 0).Led(1, 0, 0, 0));
    s->UpdateFrame();
    EXPECT_EQ(p->ActiveLedCount, 2u);

    // A selection rectangle takes the system by its tracker and by its live LEDs, raised 0.2 m.
    std::vector<glm::vec3> candidates;
    s->AppendRectangleCandidates(candidates);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_NEAR(candidates[0].y, 2.0f, 1e-5f);
    EXPECT_NEAR(candidates[1].y, 0.2f, 1e-5f);

    // What is picked is what is drawn: the tracker's pyramid at its pose and its live LEDs'
    // spheres, each LED giving its own point.
    std::vector<ExtraPickMesh> picks;
    s->AppendExtraPickMeshes(picks);
    ASSERT_EQ(picks.size(), 3u);
    EXPECT_EQ(picks[0].mesh, s->TrackerGlyph);
    EXPECT_NEAR(picks[0].transform[3].y, 2.0f, 1e-5f);
    EXPECT_FALSE(picks[0].givesItsPoint);
    EXPECT_EQ(picks[1].mesh, s->LedGlyph);
    EXPECT_TRUE(picks[1].givesItsPoint);

    // "Show trackers" off: no tracker is drawn, nor picked; the LEDs still are.
    s->HelperSphere.SetSilently(false);
    s->UpdateFrame();
    EXPECT_FALSE(p->HasTrackerBatch);
    picks.clear();
    s->AppendExtraPickMeshes(picks);
    ASSERT_EQ(picks.size(), 2u);
    for (const ExtraPickMesh& m : picks) EXPECT_EQ(m.mesh, s->LedGlyph);
}

// A trackable found without one of its two values (a source that sends only a turn, or only a
// place, in some packets): the receiver answers for it and leaves that value unwritten, and
// the tracker keeps its last place or turn instead of going to the system's origin or square.
TEST_F(ZovAdaruSystemTest, ATrackableWithoutAPlaceOrATurnKeepsTheOneItLacks)
{
    VXZovAdaruSystemObject* s = NewSystem();
    s->SetSourceDevice(receiver);
    SimpleFollowerPoint* p = s->AddTracker();
    p->Names.SetText("Rigid1");
    const double quarter = 1.5707963267948966;
    // The turn the receiver gives for a quarter turn, as the tracker takes it with its place.
    Receive(Packet::Start(1, 1).Trackable("Rigid1", 2).Centroid(1, 2, 3).Euler(0, quarter, 0));
    s->UpdateFrame();
    const glm::mat4 turned = p->Transform;
    const glm::mat4 square(1.0f);
    ASSERT_GT(std::fabs(turned[0][0] - 1.0f), 0.5f);
    struct Step
    {
        Packet packet;
        glm::vec3 at;
        const glm::mat4* turn;
    };
    const Step steps[] = {
        {Packet::Start(2, 1).Trackable("Rigid1", 1).Centroid(4, 5, 6), {4, 5, 6}, &turned},
        {Packet::Start(3, 1).Trackable("Rigid1", 1).Euler(0, 0, 0), {4, 5, 6}, &square},
        {Packet::Start(4, 1).Trackable("Rigid1", 1).Euler(0, quarter, 0), {4, 5, 6}, &turned},
    };
    for (const Step& step : steps)
    {
        Receive(step.packet);
        s->UpdateFrame();
        const glm::vec3 at(p->Transform[3]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], step.at[i], 1e-5f) << "packet " << int(step.packet.bytes[9]);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(p->Transform[c][r], (*step.turn)[c][r], 1e-5f) << "packet " << int(step.packet.bytes[9]);
        EXPECT_FALSE(p->Lost);
    }
}

TEST_F(ZovAdaruSystemTest, AScaleEditOrHidingTheTrackersLeavesEveryTrackerWhereAndAsItWas)
{
    // The glyph's size and whether the trackers are shown are drawing only: a tracker that
    // lost its data stays red where it was last seen, one whose source stopped stays at its
    // last pose, and an LED seen a moment ago stays shown.
    VXZovAdaruSystemObject* s = NewSystem();
    s->SetSourceDevice(receiver);
    s->BeaconMultiplier.SetSilently(0.001f);
    s->ShowLEDs.SetSilently(true);
    SimpleFollowerPoint* lost = s->AddTracker();
    lost->Names.SetText("Gone");
    SimpleFollowerPoint* live = s->AddTracker();
    live->Names.SetText("Here");
    Receive(Packet::Start(1, 2)
                .Trackable("Gone", 1).Centroid(1000, 2000, 3000)
                .Trackable("Here", 2).Centroid(-1000, 500, 0).Led(0, 0, 0, 0));
    s->UpdateFrame();
    nowMs += 1001;
    Receive(Packet::Start(2, 1).Trackable("Here", 2).Centroid(-1000, 500, 0).Led(0, 0, 0, 0));
    s->UpdateFrame();
    ASSERT_TRUE(lost->Lost);
    ASSERT_FALSE(live->Lost);
    ASSERT_EQ(live->ActiveLedCount, 1u);

    struct Case
    {
        const char* what;
        bool sourceRunning;
        bool rescale;  // else "Show trackers" off for a frame and on again
    };
    for (const Case& c : {Case{"rescaled, source running", true, true}, Case{"rescaled, source stopped", false, true},
                          Case{"hidden, source running", true, false}, Case{"hidden, source stopped", false, false}})
    {
        receiver->Running.SetSilently(c.sourceRunning);
        if (c.rescale)
        {
            s->RenderScale.Set(s->RenderScale.current * 2.0f);
            ASSERT_TRUE(s->ScaleChanged) << c.what;
        }
        else
        {
            s->HelperSphere.SetSilently(false);
            s->UpdateFrame();
            ASSERT_FALSE(live->HasTrackerBatch) << c.what;
            s->HelperSphere.SetSilently(true);
        }
        s->UpdateFrame();
        EXPECT_NEAR(s->TrackerGlyph->positions[0].z, -0.175f * s->RenderScale.current, 1e-6f) << c.what;
        EXPECT_TRUE(lost->Lost) << c.what;
        EXPECT_NEAR(glm::vec3(lost->Transform[3]).x, 1.0f, 1e-5f) << c.what;
        EXPECT_NEAR(glm::vec3(lost->Transform[3]).z, 3.0f, 1e-5f) << c.what;
        EXPECT_FALSE(live->Lost) << c.what;
        EXPECT_NEAR(glm::vec3(live->Transform[3]).x, -1.0f, 1e-5f) << c.what;
        EXPECT_EQ(live->ActiveLedCount, 1u) << c.what;
        EXPECT_TRUE(lost->HasTrackerBatch && live->HasTrackerBatch && live->HasLedBatch) << c.what;
    }

    // A tracker added now has no pose yet: it starts at the system's origin, not lost.
    SimpleFollowerPoint* added = s->AddTracker();
    s->UpdateFrame();
    EXPECT_EQ(added->Transform, glm::mat4(1.0f));
    EXPECT_FALSE(added->Lost);
}

TEST_F(ZovAdaruSystemTest, SavedFormReadsBackByteForByte)
{
    VXZovAdaruSystemObject* s = NewSystem();
    s->Device.SetSilently(receiver);
    s->BeaconMultiplier.SetSilently(0.25f);
    s->ShowLEDConnections.SetSilently(true);
    s->RenderScale.SetSilently(0.75f);
    s->AddTracker()->Names.SetText("Rigid1");
    s->AddTracker()->Visible.SetSilently(false);
    const std::string saved = Text(*s);
    const std::string data = saved.substr(saved.find("\"Data\""));
    const std::string receiverId = std::to_string(receiver->VXId());
    const std::string id = std::to_string(s->VXId());
    const std::string p0 = std::to_string(s->BeaconCollection.items[0]->VXId());
    const std::string p1 = std::to_string(s->BeaconCollection.items[1]->VXId());
    EXPECT_EQ(data, "\"Data\": {\"Device\": " + receiverId +
                        ",\"HelperSphere\": true,\"BeaconCollection\": [{\"VXId\": " + p0 +
                        ",\"VXType\": 28,\"Parent\": " + id + ",\"Names\": \"Rigid1\",\"Visible\": true}, {\"VXId\": " +
                        p1 + ",\"VXType\": 28,\"Parent\": " + id +
                        ",\"Names\": \"1\",\"Visible\": false}],\"BeaconMultiplier\": 0.25,\"HelperMarker\": false,"
                        "\"MarkerMultiplier\": 1.0,\"ShowLEDs\": false,\"ShowLEDConnections\": true,\"RenderScale\": 0.75}}");

    // Read back (the original gone, so the stored ids are free again) and written once more.
    auto& actors = scene->ActorCollection.items;
    actors.erase(std::remove(actors.begin(), actors.end(), s), actors.end());
    for (SimpleFollowerPoint* p : std::vector<SimpleFollowerPoint*>(s->BeaconCollection.items)) RemoveObject(p);
    s->BeaconCollection.items.clear();
    RemoveObject(s);
    rapidjson::Document doc;
    doc.Parse(saved.c_str());
    ASSERT_FALSE(doc.HasParseError());
    ViewportActor* read = CreateActorFromJson(static_cast<uint32_t>(std::stoul(id)), doc);
    ASSERT_NE(read, nullptr);
    auto* back = dynamic_cast<VXZovAdaruSystemObject*>(read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Device.current, receiver);
    ASSERT_EQ(back->BeaconCollection.items.size(), 2u);
    EXPECT_EQ(back->BeaconCollection.items[0]->Parent, back);
    EXPECT_FALSE(back->BeaconCollection.items[1]->Visible.current);
    EXPECT_EQ(Text(*back), saved);

    // An older project's "BeaconList": one point per entry; no collection reads as empty.
    VXZovAdaruSystemObject* old = NewSystem();
    rapidjson::Document list;
    list.Parse(R"({"BeaconList": "Rigid1,Rigid2"})");
    old->ReadDataJson(list);
    ASSERT_EQ(old->BeaconCollection.items.size(), 2u);
    EXPECT_STREQ(old->BeaconCollection.items[1]->Names.Text(), "Rigid2");
    VXZovAdaruSystemObject* empty = NewSystem();
    rapidjson::Document none;
    none.Parse(R"({"HelperSphere": false})");
    empty->ReadDataJson(none);
    EXPECT_TRUE(empty->BeaconCollection.items.empty());
    EXPECT_FALSE(empty->HelperSphere.current);

    // A source read before the devices exist is kept, written back as read, and taken once the
    // device is there.
    VXZovAdaruSystemObject* early = NewSystem();
    rapidjson::Document ahead;
    ahead.Parse(R"({"Device": 9999})");
    early->ReadDataJson(ahead);
    EXPECT_EQ(early->Device.current, nullptr);
    EXPECT_NE(Text(*early).find("\"Data\": {\"Device\": 9999,"), std::string::npos) << Text(*early);
    auto* late = CreateObject<RTTrPReceiverDeviceNode>(9999u, glm::vec2(0.0f));
    early->FinalizeAfterLoad();
    EXPECT_EQ(early->Device.current, late);
}

TEST_F(ZovAdaruSystemTest, AStoredTrackerTakesOnlyThePresentKeysOfTheirOwnKind)
{
    // What a hand-edited or older file holds for each followed tracker: a key of another kind
    // is no value, an absent one leaves the new tracker's (following "0", shown), and an
    // element without an id makes no tracker.
    VXZovAdaruSystemObject* s = NewSystem();
    const std::string id = std::to_string(s->VXId());
    rapidjson::Document doc;
    doc.Parse(("{\"BeaconCollection\": ["
               "{\"VXId\": 7001, \"VXType\": 28, \"Parent\": " + id + ", \"Names\": \"Rigid1\", \"Visible\": false},"
               "{\"VXId\": 7002, \"VXType\": 28, \"Names\": 5, \"Visible\": 1},"
               "{\"VXId\": 7003, \"VXType\": 28},"
               "{\"Names\": \"NoId\"},"
               "\"Rigid2\"],"
               "\"BeaconList\": \"A,,B\"}").c_str());
    ASSERT_FALSE(doc.HasParseError());
    s->ReadDataJson(doc);
    struct Expected
    {
        const char* names;
        bool visible;
    };
    const Expected expected[] = {{"A", true}, {"0", true}, {"B", true}, {"Rigid1", false}, {"0", false}, {"0", true}};
    ASSERT_EQ(s->BeaconCollection.items.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        const SimpleFollowerPoint* p = s->BeaconCollection.items[i];
        EXPECT_STREQ(p->Names.Text(), expected[i].names) << i;
        EXPECT_EQ(p->Visible.current, expected[i].visible) << i;
        EXPECT_EQ(p->Parent, s) << i;
    }
    EXPECT_EQ(s->BeaconCollection.items[3]->VXId(), 7001u);
    EXPECT_TRUE(s->Changed);

    // A "Parent" that names anything but a ZovAdaru system leaves the tracker's parent.
    rapidjson::Document stray;
    stray.Parse(("{\"VXId\": 7010, \"VXType\": 28, \"Parent\": " + std::to_string(receiver->VXId()) + "}").c_str());
    SimpleFollowerPoint* orphan = ReadSimpleFollowerPoint(stray, nullptr);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->Parent, nullptr);
    RemoveObject(orphan);
}

TEST_F(ZovAdaruSystemTest, AFileNumberNoFloatHoldsKeepsTheMultipliersAndTheScale)
{
    // A hand-edited or foreign file: a number beyond a float's range would be an infinity that
    // scales every tracker and glyph off the stage and that no later save can write back.
    struct Case
    {
        const char* key;
        const char* value;
        float expected;
    };
    const Case cases[] = {
        {"BeaconMultiplier", "1e300", 1.0f},  {"BeaconMultiplier", "-1e300", 1.0f},
        {"MarkerMultiplier", "1e300", 1.0f},  {"RenderScale", "1e300", 0.5f},
        {"RenderScale", "-1e39", 0.5f},       {"BeaconMultiplier", "0.001", 0.001f},
        {"RenderScale", "2.5", 2.5f},         {"MarkerMultiplier", "\"7\"", 1.0f},
    };
    for (const Case& c : cases)
    {
        VXZovAdaruSystemObject* s = NewSystem();
        rapidjson::Document doc;
        doc.Parse((std::string("{\"") + c.key + "\": " + c.value + "}").c_str());
        ASSERT_FALSE(doc.HasParseError()) << c.key << " " << c.value;
        s->ReadDataJson(doc);
        const float got = std::string(c.key) == "BeaconMultiplier"   ? s->BeaconMultiplier.current
                          : std::string(c.key) == "MarkerMultiplier" ? s->MarkerMultiplier.current
                                                                     : s->RenderScale.current;
        EXPECT_FLOAT_EQ(got, c.expected) << c.key << " " << c.value;
        // What was read writes back as a number a later load takes again.
        rapidjson::Document again;
        again.Parse(Text(*s).c_str());
        EXPECT_FALSE(again.HasParseError()) << c.key << " " << c.value << ": " << Text(*s);
    }
}

TEST_F(ZovAdaruSystemTest, ARemovedSourceDeviceIsClearedAsPartOfTheRemovalsStep)
{
    VXZovAdaruSystemObject* s = NewSystem();
    s->Device.SetSilently(receiver);
    s->AddTracker();
    s->UpdateFrame();
    ASSERT_TRUE(s->BeaconCollection.items[0]->HasTrackerBatch);
    undo->BeginTransaction("Remove device");
    s->HandleObjectRemoved(RemovalPayload(static_cast<VDeviceNode*>(receiver)));
    undo->EndTransaction(true);
    EXPECT_EQ(s->Device.current, nullptr);
    s->UpdateFrame();
    EXPECT_FALSE(s->BeaconCollection.items[0]->HasTrackerBatch);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(s->Device.current, receiver);
    // Another device's removal leaves the source alone.
    auto* other = CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f));
    s->HandleObjectRemoved(RemovalPayload(static_cast<VDeviceNode*>(other)));
    EXPECT_EQ(s->Device.current, receiver);
}


// An Antilatency receiver on the test SDK, made by the tracking devices' registration and
// started through the device frames, as the source of a system.
class ZovAdaruMarkerTest : public ZovAdaruSystemTest
{
protected:
    void SetUp() override
    {
        ZovAdaruSystemTest::SetUp();
        RegisterTrackingDeviceMakers();
        sdk.markers = {{1, 0, 2}, {-1, 0, 2}, {1, 0, -2}, {-1, 0, -2}};
        antilatency = Add<AntilatencyReceiverDeviceNode>(DeviceType_AntilatencyReceiver);
        ASSERT_NE(antilatency, nullptr);
        antilatency->Running.Set(true);
        controller->DeviceFrame();
        controller->DeviceFrame();
        ASSERT_TRUE(antilatency->IsOpened()) << antilatency->DataLogText();
    }
    void TearDown() override
    {
        antilatency->Running.SetSilently(false);
        controller->DeviceFrame();
        UnregisterTrackingDevices();
        ZovAdaruSystemTest::TearDown();
    }
    // The environment parsed again, as the receiver's "Parse" button asks at the next step.
    void Reparse()
    {
        antilatency->HandleCommand("ParseEnvironment");
        controller->DeviceFrame();
    }
    vxalt::AntilatencyTestSdk sdk;
    AntilatencyReceiverDeviceNode* antilatency = nullptr;
};

TEST_F(ZovAdaruMarkerTest, TheEnvironmentsMarkersAreShownScaledAndRebuiltWhenTheirNumberChanges)
{
    VXZovAdaruSystemObject* s = NewSystem();
    s->SetSourceDevice(antilatency);
    ASSERT_EQ(antilatency->Client().Markers().size(), 4u);

    // Off by default: no marker resources.
    s->UpdateFrame();
    EXPECT_FALSE(s->HasMarkerBatch);
    EXPECT_TRUE(s->MarkerPositions.empty());

    // On: one marker per environment marker, mirrored in x as the client gives them, times
    // the marker multiplier (and not the trackers' one).
    s->HelperMarker.SetSilently(true);
    s->MarkerMultiplier.SetSilently(2.0f);
    s->BeaconMultiplier.SetSilently(10.0f);
    s->UpdateFrame();
    ASSERT_TRUE(s->HasMarkerBatch);
    ASSERT_EQ(s->MarkerPositions.size(), 4u);
    const std::vector<glm::vec3> four = {{-2, 0, 4}, {2, 0, 4}, {-2, 0, -4}, {2, 0, -4}};
    EXPECT_EQ(s->MarkerPositions, four);

    // A new multiplier applies at the next frame.
    s->MarkerMultiplier.SetSilently(0.5f);
    s->UpdateFrame();
    EXPECT_EQ(s->MarkerPositions[0], glm::vec3(-0.5f, 0.0f, 1.0f));

    // An environment of another size: the markers are made again, as many as it has.
    sdk.markers = {{3, 1, 0}, {0, 1, 3}};
    Reparse();
    ASSERT_EQ(antilatency->Client().Markers().size(), 2u);
    s->UpdateFrame();
    const std::vector<glm::vec3> two = {{-1.5f, 0.5f, 0.0f}, {0.0f, 0.5f, 1.5f}};
    EXPECT_EQ(s->MarkerPositions, two);

    // A source that stops keeps the last markers; "Show Antilatency environment" off
    // releases them.
    antilatency->Running.Set(false);
    controller->DeviceFrame();
    sdk.markers = {{9, 9, 9}};
    Reparse();
    s->UpdateFrame();
    EXPECT_EQ(s->MarkerPositions, two);
    // So does a new Scale, which only resizes the marker glyph.
    s->RenderScale.Set(1.5f);
    s->UpdateFrame();
    EXPECT_EQ(s->MarkerPositions, two);
    EXPECT_NEAR(s->MarkerGlyph->positions[5].y, -0.175f * 1.5f, 1e-6f);
    s->HelperMarker.SetSilently(false);
    s->UpdateFrame();
    EXPECT_FALSE(s->HasMarkerBatch);
    EXPECT_TRUE(s->MarkerPositions.empty());
}

TEST_F(ZovAdaruMarkerTest, OnlyAnAntilatencySourceHasMarkers)
{
    // (source, whether markers are made)
    struct Case
    {
        VDeviceNode* source;
        bool markers;
    };
    for (const Case& c : {Case{receiver, false}, Case{nullptr, false}, Case{antilatency, true}})
    {
        VXZovAdaruSystemObject* s = NewSystem();
        s->HelperMarker.SetSilently(true);
        s->SetSourceDevice(c.source);
        s->UpdateFrame();
        EXPECT_EQ(s->HasMarkerBatch, c.markers) << (c.source ? c.source->NameText() : "none");
        EXPECT_EQ(s->MarkerPositions.size(), c.markers ? 4u : 0u);
    }
}

TEST_F(ZovAdaruMarkerTest, RemovingTheSourceReleasesTheMarkers)
{
    VXZovAdaruSystemObject* s = NewSystem();
    s->SetSourceDevice(antilatency);
    s->HelperMarker.SetSilently(true);
    s->UpdateFrame();
    ASSERT_TRUE(s->HasMarkerBatch);
    undo->BeginTransaction("Remove device");
    s->HandleObjectRemoved(RemovalPayload(static_cast<VDeviceNode*>(antilatency)));
    undo->EndTransaction(true);
    EXPECT_EQ(s->Device.current, nullptr);
    EXPECT_FALSE(s->HasMarkerBatch);
    s->UpdateFrame();
    EXPECT_TRUE(s->MarkerPositions.empty());
}

class ZovAdaruInspectorTest : public uitest::PanelHarness<ZovAdaruSystemTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(kSize, [&] { system->DrawInspector(); });
    }
    std::string PanelText()
    {
        std::string text;
        PanelFrame(kSize, [&] { text = TextDrawnBy([&] { system->DrawInspector(); }); });
        return text;
    }
    // Where the pointer meets an icon button of tracker row 0 (under the table's ID stack),
    // looked for down the panel at a few x across the row's end; (-1, -1) where it is not.
    ImVec2 FindRowItem(const char* label)
    {
        ImGuiID wanted = 0;
        PanelFrame(kSize, [&] {
            ImGui::PushID(static_cast<int>(system->VXId()));
            ImGui::PushOverrideID(ImGui::GetID("pointData"));
            ImGui::PushID(0);
            ImGui::PushID(label);  // an icon button's own image item
            wanted = ImGui::GetID("#image");
            ImGui::PopID();
            ImGui::PopID();
            ImGui::PopID();
            ImGui::PopID();
        });
        for (float x = kSize.x - 4.0f; x > kSize.x - 80.0f; x -= 6.0f)
            for (const auto& [id, y] : ItemsDown(x, 0.0f, 600.0f))
                if (id == wanted) return ImVec2(x, y + 2.0f);
        return ImVec2(-1.0f, -1.0f);
    }
    // The fixture's receiver and a second one of the scene, whose names agree over their first
    // 120 bytes.
    std::vector<VDeviceNode*> TwoLongNamedReceivers()
    {
        auto* other = CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f));
        scene->DeviceNodeCollection.items.push_back(other);
        const std::string common(120, 'r');
        receiver->Name.SetSilently(common + " left");
        other->Name.SetSilently(common + " right");
        return {receiver, other};
    }
    const ImVec2 kSize{420.0f, 1000.0f};
    HeadlessImGui imgui{ImVec2(1000, 1000)};
    VXZovAdaruSystemObject* system = nullptr;
};

// Every tracker device of the scene is its own entry of "Tracker device", however long its
// name: names that agree over their first hundred bytes are still told apart and each can be
// chosen, and "None" lets the chosen one go.
TEST_F(ZovAdaruInspectorTest, EveryTrackerDeviceIsAnEntryOfItsOwnAndCanBeChosen)
{
    system = NewSystem();
    const std::vector<VDeviceNode*> devices = TwoLongNamedReceivers();
    auto openList = [&] {
        Redraw();
        const float combo = FindItemUnder(static_cast<int>(system->VXId()), "Tracker device", 200.0f, kSize.y);
        EXPECT_GE(combo, 0.0f);
        Click(200.0f, combo + 4.0f);
        return PopupEntriesDown(200.0f, combo + 12.0f, 600.0f);
    };
    for (std::size_t pick = 0; pick < devices.size(); ++pick)
    {
        SCOPED_TRACE(pick);
        system->SetSourceDevice(nullptr);
        const auto entries = openList();
        ASSERT_EQ(entries.size(), devices.size() + 1);  // "None" and one per device
        Click(200.0f, entries[pick + 1].second + 2.0f);
        Mouse(0.0f, 0.0f, false);
        Redraw();
        EXPECT_EQ(system->Device.current, devices[pick]);
    }
    const auto entries = openList();
    ASSERT_FALSE(entries.empty());
    Click(200.0f, entries[0].second + 2.0f);
    Mouse(0.0f, 0.0f, false);
    Redraw();
    EXPECT_EQ(system->Device.current, nullptr);
}

// A stage object's own "Tracker device" (its ZovAdaru follow section, with the names and kinds
// the tracking registration gives it) tells long device names apart the same way.
class FollowSectionTest : public ZovAdaruInspectorTest
{
protected:
    void Redraw() override
    {
        PanelFrame(kSize, [&] {
            if (draw) return draw();
            ImGui::SetNextItemOpen(true);
            followed->DrawTrackerFollowSection();
        });
    }
    VXZovAdaruSystemObject* followed = nullptr;
    std::function<void()> draw;  // what the panel holds instead, when set
};

TEST_F(FollowSectionTest, AFollowedObjectsTrackerDeviceListTellsLongNamesApart)
{
    RegisterTrackingDeviceMakers();
    followed = NewSystem();
    const std::vector<VDeviceNode*> devices = TwoLongNamedReceivers();
    for (std::size_t pick = 0; pick < devices.size(); ++pick)
    {
        SCOPED_TRACE(pick);
        followed->TrackFolDevice.SetSilently(nullptr);
        Redraw();
        const float combo = FindItem("Tracker device", kSize, 200.0f, kSize.y);
        ASSERT_GE(combo, 0.0f);
        Click(200.0f, combo + 4.0f);
        const auto entries = PopupEntriesDown(200.0f, combo + 12.0f, 600.0f);
        ASSERT_EQ(entries.size(), devices.size() + 1);  // "None" and one per device
        Click(200.0f, entries[pick + 1].second + 2.0f);
        Mouse(0.0f, 0.0f, false);
        Redraw();
        EXPECT_EQ(followed->TrackFolDevice.current, devices[pick]);
    }
    UnregisterTrackingDevices();
}

// Device names are the operator's: the "Tracker device" combos of a ZovAdaru system and of a
// followed object list and preview one holding "##" whole, and two that agree up to it are two
// entries, each choosing its own device.
TEST_F(FollowSectionTest, TrackerDeviceNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    RegisterTrackingDeviceMakers();
    followed = NewSystem();
    system = followed;
    const std::vector<VDeviceNode*> devices = TwoLongNamedReceivers();
    devices[0]->Name.SetSilently("Tracker##left");
    devices[1]->Name.SetSilently("Tracker##right");
    const struct
    {
        const char* what;
        std::function<void()> draw;
        std::function<VDeviceNode*()> chosen;
        std::function<void()> clear;
        int rightRow;  // the id the second device's row is drawn under
    } cases[] = {
        {"system", [&] { system->DrawInspector(); }, [&] { return system->Device.current; },
         [&] { system->SetSourceDevice(nullptr); }, static_cast<int>(devices[1]->VXId())},
        {"followed object",
         [&] {
             ImGui::SetNextItemOpen(true);
             followed->DrawTrackerFollowSection();
         },
         [&] { return followed->TrackFolDevice.current; }, [&] { followed->TrackFolDevice.SetSilently(nullptr); }, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.clear();
        draw = c.draw;
        Redraw();
        // The system's combo is drawn in its inspector's scope, the section's straight in the panel.
        ImGuiID comboId = 0, plainId = 0;
        PanelFrame(kSize, [&] {
            plainId = ImGui::GetID("Tracker device");
            ImGui::PushID(static_cast<int>(system->VXId()));
            comboId = ImGui::GetID("Tracker device");
            ImGui::PopID();
        });
        float combo = -1.0f;
        for (const auto& [id, y] : ItemsDown(200.0f, 0.0f, kSize.y))
            if ((id == comboId || id == plainId) && combo < 0.0f) combo = y;
        ASSERT_GE(combo, 0.0f);
        Click(200.0f, combo + 4.0f);
        ImGuiWindow* list = GImGui->OpenPopupStack.empty() ? nullptr : GImGui->OpenPopupStack.back().Window;
        ASSERT_NE(list, nullptr);
        Redraw();  // the list as it stands once fitted to its rows
        const std::string listed = LettersDrawnInWindow(list);
        EXPECT_NE(listed.find("Tracker##left"), std::string::npos) << listed;
        EXPECT_NE(listed.find("Tracker##right"), std::string::npos) << listed;
        // The second device's row, as a name row (ui/Buttons.h NameSelectable) draws it.
        const ImGuiID wanted = NameRowId(list, c.rightRow);
        float entry = -1.0f;
        for (const auto& [id, y] : PopupEntriesDown(list->Pos.x + 20.0f, list->Pos.y, list->Pos.y + list->Size.y))
            if (id == wanted) entry = y;
        ASSERT_GE(entry, 0.0f) << "the entry of the second device was not found";
        Click(list->Pos.x + 20.0f, entry + 2.0f);
        Mouse(0.0f, 0.0f, false);
        Redraw();
        EXPECT_EQ(c.chosen(), devices[1]);
        const std::string preview = LettersDrawnInWindow(ImGui::FindWindowByName(uitest::kPanelWindow));
        EXPECT_NE(preview.find("Tracker##right"), std::string::npos) << preview;
    }
    UnregisterTrackingDevices();
}

// The tracker table's icon columns grow with the interface scale, as the icons in them do.
TEST_F(ZovAdaruInspectorTest, TheTrackerTablesIconColumnsFollowTheInterfaceScale)
{
    struct KeptScale
    {
        float before = UiScale;
        ~KeptScale() { UiScale = before; }
    } kept;
    for (float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        UiScale = scale;
        system = NewSystem();  // a table of its own, made at this scale
        system->SetSourceDevice(receiver);
        ASSERT_NE(system->AddTracker(), nullptr);
        ImGuiID table = 0;
        PanelFrame(kSize, [&] {
            ImGui::PushID(static_cast<int>(system->VXId()));
            table = ImGui::GetID("pointData");
            ImGui::PopID();
            system->DrawInspector();
        });
        Redraw();
        const ImGuiTable* drawn = ImGui::TableFindByID(table);
        ASSERT_NE(drawn, nullptr);
        for (int column : {1, 2}) EXPECT_FLOAT_EQ(drawn->Columns[column].WidthRequest, 24.0f * scale) << column;
    }
}

TEST_F(ZovAdaruInspectorTest, TheSourceAndTrackersAreChosenAndAddedInThePanel)
{
    system = NewSystem();
    std::string text = PanelText();
    EXPECT_NE(text.find("Tracker device"), std::string::npos) << text;
    EXPECT_EQ(text.find("Add tracker"), std::string::npos);  // nothing more without a source
    EXPECT_EQ(text.find("Show trackers"), std::string::npos);

    system->SetSourceDevice(receiver);
    text = PanelText();
    EXPECT_NE(text.find("No trackers ..."), std::string::npos) << text;
    EXPECT_NE(text.find("Position multiplier"), std::string::npos);
    EXPECT_NE(text.find("Show trackers"), std::string::npos);
    EXPECT_NE(text.find("Show LEDs"), std::string::npos);  // an RTTrP source

    const float y = FindItemUnder(static_cast<int>(system->VXId()), "Add tracker", 200.0f, kSize.y);
    ASSERT_GE(y, 0.0f);
    const std::size_t before = undo->History().size();
    Click(200.0f, y + 2.0f);
    ASSERT_EQ(system->BeaconCollection.items.size(), 1u);
    EXPECT_STREQ(system->BeaconCollection.items[0]->Names.Text(), "0");
    EXPECT_EQ(undo->History().size(), before + 1);
    Mouse(0, 0, false);
    text = PanelText();
    EXPECT_EQ(text.find("No trackers ..."), std::string::npos) << text;

    // The row's eye hides the tracker and its cross removes it, one undo step each.
    SimpleFollowerPoint* row = system->BeaconCollection.items[0];
    const ImVec2 eye = FindRowItem("Show/Hide##pp0");
    ASSERT_GE(eye.x, 0.0f);
    Click(eye.x, eye.y);
    EXPECT_FALSE(row->Visible.current);
    EXPECT_EQ(undo->History().size(), before + 2);
    const ImVec2 cross = FindRowItem("Remove##pp0");
    ASSERT_GE(cross.x, 0.0f);
    Click(cross.x, cross.y);
    EXPECT_TRUE(system->BeaconCollection.items.empty());
    EXPECT_EQ(undo->History().size(), before + 3);
    Mouse(0, 0, false);
    EXPECT_NE(PanelText().find("No trackers ..."), std::string::npos);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(system->BeaconCollection.items.size(), 1u);
    EXPECT_FALSE(system->BeaconCollection.items[0]->Visible.current);
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(system->BeaconCollection.items.empty());
}
}  // namespace zovadaru_system_tests

namespace zovadaru_system_tests
{
class ZovAdaruMarkerInspectorTest : public uitest::PanelHarness<ZovAdaruMarkerTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(kSize, [&] { system->DrawInspector(); });
    }
    std::string PanelText()
    {
        std::string text;
        PanelFrame(kSize, [&] { text = TextDrawnBy([&] { system->DrawInspector(); }); });
        return text;
    }
    const ImVec2 kSize{420.0f, 1000.0f};
    HeadlessImGui imgui{ImVec2(1000, 1000)};
    VXZovAdaruSystemObject* system = nullptr;
};

TEST_F(ZovAdaruMarkerInspectorTest, AnAntilatencySourceOffersItsEnvironmentAndItsMultiplier)
{
    system = NewSystem();
    system->SetSourceDevice(antilatency);
    std::string text = PanelText();
    EXPECT_NE(text.find("Show Antilatency environment"), std::string::npos) << text;
    EXPECT_EQ(text.find("Marker position multiplier"), std::string::npos);  // only while shown
    EXPECT_EQ(text.find("Show LEDs"), std::string::npos);                   // an RTTrP source's

    // Ticking the box is one undo step, and the multiplier shows.
    float y = -1.0f;
    for (float x = 12.0f; x < 60.0f && y < 0.0f; x += 6.0f)
        if ((y = FindItemUnder(static_cast<int>(system->VXId()), "Show Antilatency environment", x, kSize.y)) >= 0.0f)
        {
            const std::size_t before = undo->History().size();
            Click(x, y + 2.0f);
            EXPECT_TRUE(system->HelperMarker.current);
            EXPECT_EQ(undo->History().size(), before + 1);
        }
    ASSERT_GE(y, 0.0f);
    Mouse(0, 0, false);
    text = PanelText();
    EXPECT_NE(text.find("Marker position multiplier"), std::string::npos) << text;
    system->UpdateFrame();
    EXPECT_EQ(system->MarkerPositions.size(), 4u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(system->HelperMarker.current);
}
}  // namespace zovadaru_system_tests

#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"

#include <epoxy/gl.h>

namespace zovadaru_system_tests
{
// The system drawn into a real framebuffer under identity matrices.
class ZovAdaruMarkerDrawTest : public ZovAdaruMarkerTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        ZovAdaruMarkerTest::SetUp();
    }
    // The colour at these pixels of a 64 × 64 picture of the system.
    std::vector<std::array<unsigned char, 4>> Draw(VXZovAdaruSystemObject& s, const std::vector<glm::ivec2>& at)
    {
        GLuint fbo = 0, colour = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glViewport(0, 0, 64, 64);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        {
            glmat::ScopedMatrices keep;
            glmat::SetModelView(glm::mat4(1.0f));
            glmat::SetProjection(glm::mat4(1.0f));
            s.DrawInViewport(false);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::vector<std::array<unsigned char, 4>> out;
        for (const glm::ivec2& p : at)
        {
            std::array<unsigned char, 4> c{};
            glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c.data());
            out.push_back(c);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &colour);
        glDeleteFramebuffers(1, &fbo);
        return out;
    }
    vxapp::EglHeadlessContext gl;
};

TEST_F(ZovAdaruMarkerDrawTest, EachMarkerIsDrawnAsItsPyramidUnderItsPoint)
{
    // One marker 0.6 up the middle: its pyramid, four times the default size, hangs 0.7 below
    // it, so the point half-way down is covered; the corner stays clear.
    sdk.markers = {{0.0f, 0.6f, 0.0f}};
    Reparse();
    VXZovAdaruSystemObject* s = NewSystem();
    s->SetSourceDevice(antilatency);
    s->RenderScale.Set(4.0f);
    const std::vector<glm::ivec2> at = {{32, 40}, {2, 2}};

    s->UpdateFrame();  // markers off
    const auto off = Draw(*s, at);
    EXPECT_EQ(off[0][0] + off[0][1] + off[0][2], 0);

    s->HelperMarker.SetSilently(true);
    s->UpdateFrame();
    ASSERT_EQ(s->MarkerPositions.size(), 1u);
    const auto on = Draw(*s, at);
    EXPECT_GT(on[0][0] + on[0][1] + on[0][2], 60) << int(on[0][0]) << " " << int(on[0][1]) << " " << int(on[0][2]);
    EXPECT_EQ(on[1][0] + on[1][1] + on[1][2], 0);

    // Twice the multiplier lifts the marker to 1.2: its pyramid now spans 1.2 down to 0.5 and
    // leaves the point at 0.25 clear.
    s->MarkerMultiplier.SetSilently(2.0f);
    s->UpdateFrame();
    const auto lifted = Draw(*s, at);
    EXPECT_EQ(lifted[0][0] + lifted[0][1] + lifted[0][2], 0);
}
}  // namespace zovadaru_system_tests

#include "devices/tracking/TrackerTestWorld.h"
#include "devices/tracking/freed/FreeDCodec.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"

namespace zovadaru_system_tests
{
// A numeric receiver reads a tracker's Names text as its id: with a FreeD source opened on the
// loopback, the tracker named "1" follows camera 1 and the one named "2" camera 2, each placed by
// the Position multiplier and turned by the three angles its camera reports; a camera that sends
// nothing leaves its tracker where it was, red after more than a second.
class ZovAdaruFreeDTest : public trackertest::TrackerWorld
{
protected:
    void SetUp() override
    {
        TrackerWorld::SetUp();
        RegisterStageObjectClass<VXZovAdaruSystemObject>(ViewportActorType_ZovAdaruSystem);
        RegisterFollowerPointUndo();
    }
    void TearDown() override
    {
        UnregisterStageObjectMaker(ViewportActorType_ZovAdaruSystem);
        UnregisterFollowerPointUndo();
        TrackerWorld::TearDown();
    }
    void Feed(FreeDReceiverDeviceNode& r, uint8_t camera, glm::vec3 at, float pan)
    {
        FreeDPacket p;
        p.type = kD1Type;
        p.cameraId = camera;
        p.pan = pan;
        p.x = at.x;
        p.y = at.y;
        p.z = at.z;
        const std::vector<uint8_t> d = EncodeD1(p);
        r.ReceiveDatagram(d.data(), d.size(), d.size(), "test");
    }
    int64_t nowMs = 5000;
};

TEST_F(ZovAdaruFreeDTest, TrackersNamedByNumberFollowTheirCameraIds)
{
    auto* freed = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    scene->DeviceNodeCollection.items.push_back(freed);
    OpenOnLoopback(*freed);
    ASSERT_TRUE(freed->ReceivesHere());
    auto* s = CreateObjectWithNewId<VXZovAdaruSystemObject>(glm::vec3(0.0f));
    scene->AddActor(s);
    s->clockMs = [this] { return nowMs; };
    s->SetSourceDevice(freed);
    s->BeaconMultiplier.SetSilently(0.5f);
    SimpleFollowerPoint* first = s->AddTracker();
    SimpleFollowerPoint* second = s->AddTracker();
    SimpleFollowerPoint* silent = s->AddTracker();
    ASSERT_STREQ(first->Names.Text(), "0");
    first->Names.SetText("1");
    second->Names.SetText("2");
    silent->Names.SetText("7");

    Feed(*freed, 1, glm::vec3(1.0f, 2.0f, 3.0f), 90.0f);
    Feed(*freed, 2, glm::vec3(-4.0f, 0.5f, 6.0f), 0.0f);
    DeviceFrame(*freed);
    glm::vec3 one(0.0f), two(0.0f), turn(0.0f);
    ASSERT_TRUE(freed->GetTrackerPositionByName("1", one));
    ASSERT_TRUE(freed->GetTrackerPositionByName("2", two));
    ASSERT_TRUE(freed->GetTrackerOrientationByName("1", turn));
    ASSERT_NE(one, two);
    s->UpdateFrame();
    struct Case
    {
        SimpleFollowerPoint* point;
        glm::vec3 at;
    };
    for (const Case& c : {Case{first, one * 0.5f}, Case{second, two * 0.5f}, Case{silent, glm::vec3(0.0f)}})
    {
        const glm::vec3 placed(c.point->Transform[3]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(placed[k], c.at[k], 1e-5f) << c.point->Names.Text() << " " << k;
        EXPECT_FALSE(c.point->Lost) << c.point->Names.Text();
    }
    const glm::mat4 expected = glm::mat4_cast(glm::quat(turn * 0.017453292f));
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) EXPECT_NEAR(first->Transform[col][row], expected[col][row], 1e-5f);
    EXPECT_GT(glm::length(glm::vec3(first->Transform[1]) - glm::vec3(0.0f, 1.0f, 0.0f)), 1.0f)
        << "a turn of 90 degrees left the tracker square";

    // More than a second without camera 7: its tracker turns red while the others, fed again,
    // stay in their colour.
    nowMs += 1001;
    Feed(*freed, 1, glm::vec3(1.0f, 2.0f, 3.0f), 90.0f);
    Feed(*freed, 2, glm::vec3(-4.0f, 0.5f, 6.0f), 0.0f);
    DeviceFrame(*freed);
    s->UpdateFrame();
    EXPECT_FALSE(first->Lost);
    EXPECT_FALSE(second->Lost);
    EXPECT_TRUE(silent->Lost);
    freed->Running.SetSilently(false);
    freed->RefreshStatus();
}
}  // namespace zovadaru_system_tests
