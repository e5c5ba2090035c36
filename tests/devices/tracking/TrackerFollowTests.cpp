// A stage object that follows a BlackTrax trackable: its tracker-follow points name the
// trackable's LEDs, the real receiver parses the packets, and the object's per-frame step lays
// the points onto the LEDs. A case table of poses (the fit), the rules of the solve (first
// three valid points, interpolation carrying a point, prediction, a fit that fails keeps the
// pose), points that name trackers by position rather than LED, and a FreeD camera whose
// whole pose the object takes.
#include "devices/DeviceTestKit.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/DevicesRegistration.h"
#include "devices/tracking/TrackerTestWorld.h"
#include "devices/tracking/TrackingRegistration.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "trackpoints/zovadaru/ZovAdaruPoint.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageObjectJson.h"
#include "stage/ViewportActor.h"
#include "support/RttrpPacketWriter.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tracker_follow_tests
{
constexpr int64_t kMs = 1000 * 1000;

using Packet = vxtest::RttrpPacket;

// A stage object that can follow trackers (a primitive's capability).
class Followed : public ViewportActor
{
public:
    Followed(uint32_t id, const glm::vec3& position) : ViewportActor(id, position, glm::vec3(1.0f))
    {
        Type = ViewportActorType_Primitive;
        CapabilityFlags = CapabilityFlags_TrackerFollow;
    }
    void WriteJson(JsonWriter& w) override { ViewportActor::WriteJson(w); }
};

// Where the points sit on the object.
const glm::vec3 kLocal[4] = {{-0.25f, -0.25f, 0.25f}, {0.25f, -0.25f, 0.25f}, {0.25f, 0.25f, 0.25f}, {-0.25f, 0.25f, 0.25f}};

class TrackerFollowTest : public trackertest::TrackerWorld
{
protected:
    void SetUp() override
    {
        TrackerWorld::SetUp();
        RegisterTrackingDeviceMakers();
        device = CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f));
        device->clock = [this] { return now; };
        // The receiver keeps the LEDs, as a project that follows them sets it.
        rapidjson::Document settings;
        settings.Parse(R"({"Data types": [{"Position": true}, {"Orientation": true}, {"Acceleration": true},
                                          {"Velocity": true}, {"LEDs": true}]})");
        device->ReadDeviceJson(settings);
        OpenOnLoopback(*device);
        object = CreateObjectWithNewId<Followed>(glm::vec3(5.0f, 0.0f, 0.0f));
        object->TrackFolDevice.SetSilently(device);
        object->Apply.SetSilently(true);
    }
    void TearDown() override
    {
        UnregisterTrackingDevices();
        TrackerWorld::TearDown();
    }
    // A point at local position `at` naming the marker.
    ZovAdaruPoint* AddPoint(const glm::vec3& at, const std::string& marker)
    {
        ZovAdaruPoint* p = object->AddZovAdaruPoint(glm::vec3(object->WorldMatrix * glm::vec4(at, 1.0f)));
        p->Names.SetText(marker);
        p->ParseLabel();
        return p;
    }
    // One packet of trackable "Rig" with the LEDs given (index, world position), parsed and
    // taken as the receiver's current packet.
    void Send(const std::vector<std::pair<uint8_t, glm::vec3>>& leds, const glm::vec3& centroid = glm::vec3(0.0f))
    {
        Packet p = Packet::Start(++packetId, 1).Trackable("Rig", uint8_t(leds.size() + 1)).Centroid(centroid);
        for (const auto& [index, at] : leds) p.Led(index, at);
        ASSERT_TRUE(device->ParseDatagram(p.bytes.data(), p.bytes.size(), now));
        device->CollectPackets();
        device->SelectCurrentPacket(now);
    }
    // The LEDs of a rigid pose of the points kLocal[0..count).
    static std::vector<std::pair<uint8_t, glm::vec3>> Posed(const glm::mat4& pose, int count = 3)
    {
        std::vector<std::pair<uint8_t, glm::vec3>> leds;
        for (int i = 0; i < count; ++i) leds.push_back({uint8_t(i), glm::vec3(pose * glm::vec4(kLocal[i], 1.0f))});
        return leds;
    }
    RTTrPReceiverDeviceNode* device = nullptr;
    Followed* object = nullptr;
    uint32_t packetId = 0;
    int64_t now = 1000 * kMs;
};

void ExpectPose(const ViewportActor& o, const glm::mat4& pose, const char* what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(o.WorldMatrix[c][r], pose[c][r], 1e-4f) << what << " column " << c << " row " << r;
}

TEST_F(TrackerFollowTest, TheObjectLandsWhereItsPointsMeetTheTrackablesLeds)
{
    for (int i = 0; i < 3; ++i) AddPoint(kLocal[i], "Rig-" + std::to_string(i));
    undo->ClearHistory();
    struct Case
    {
        const char* what;
        glm::mat4 pose;
    };
    const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, -3.0f));
    const Case cases[] = {
        {"moved", moved},
        {"turned about the vertical", glm::rotate(moved, glm::radians(90.0f), glm::vec3(0, 1, 0))},
        {"tilted and turned", glm::rotate(glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(-2, 0.5f, 4)),
                                                      glm::radians(30.0f), glm::vec3(1, 0, 0)),
                                          glm::radians(-120.0f), glm::vec3(0, 0, 1))},
    };
    for (const Case& c : cases)
    {
        now += 20 * kMs;
        Send(Posed(c.pose));
        object->UpdateActor();
        ExpectPose(*object, c.pose, c.what);
        EXPECT_NEAR(glm::length(object->Position.current - glm::vec3(c.pose[3])), 0.0f, 1e-4f)
            << c.what << ": the fit is stored as the position";
    }
    EXPECT_TRUE(undo->History().empty()) << "following records no edits";
}

TEST_F(TrackerFollowTest, TheRulesOfTheSolve)
{
    const glm::mat4 start = object->WorldMatrix;
    const glm::mat4 pose = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0)), 0.5f, glm::vec3(0, 1, 0));
    glm::vec3 p(0.0f);
    glm::quat q(1, 0, 0, 0);

    // Two points are not enough, whatever the device sends.
    AddPoint(kLocal[0], "Rig-0");
    AddPoint(kLocal[1], "Rig-1");
    Send(Posed(pose));
    EXPECT_FALSE(object->ComputeFollowTransformAt(p, q, now));
    ZovAdaruPoint* third = AddPoint(kLocal[2], "Rig-2");

    // Nothing follows while Apply is off or the device is stopped.
    object->Apply.SetSilently(false);
    EXPECT_FALSE(object->ComputeFollowTransformAt(p, q, now));
    object->Apply.SetSilently(true);
    device->Running.SetSilently(false);
    EXPECT_FALSE(object->ComputeFollowTransformAt(p, q, now));
    device->Running.SetSilently(true);

    // A fourth point, far off, changes nothing while the first three are valid.
    ZovAdaruPoint* fourth = AddPoint(kLocal[3], "Rig-3");
    auto leds = Posed(pose);
    leds.push_back({3, glm::vec3(99.0f)});
    Send(leds);
    ASSERT_TRUE(object->ComputeFollowTransformAt(p, q, now));
    EXPECT_NEAR(glm::length(p - glm::vec3(pose[3])), 0.0f, 1e-4f);

    // The third LED goes missing: without interpolation the fourth (a wrong one) takes its
    // place; with interpolation the third is carried on from its last sample.
    leds = Posed(pose);
    leds.pop_back();
    leds.push_back({3, glm::vec3(pose * glm::vec4(kLocal[3], 1.0f))});
    now += 20 * kMs;
    Send(leds);
    ASSERT_TRUE(object->ComputeFollowTransformAt(p, q, now));
    EXPECT_FALSE(third->Valid);
    EXPECT_TRUE(fourth->Valid);
    object->InterpolateData.SetSilently(true);
    now += 20 * kMs;
    Send({leds[0], leds[1]});
    ASSERT_TRUE(object->ComputeFollowTransformAt(p, q, now)) << "two measured, one carried on";
    EXPECT_TRUE(third->Valid);
    EXPECT_NEAR(glm::length(p - glm::vec3(pose[3])), 0.0f, 1e-3f) << "the carried point stood still";
    object->InterpolateData.SetSilently(false);

    // A prediction rate of 0 is no prediction.
    Send(Posed(pose));
    glm::vec3 plain(0.0f), predicted(0.0f);
    glm::quat unused(1, 0, 0, 0);
    ASSERT_TRUE(object->ComputeFollowTransformAt(plain, unused, now));
    object->ExtrapolateData.SetSilently(true);
    object->ExtrapolateRate.SetSilently(0.0f);
    ASSERT_TRUE(object->ComputeFollowTransformAt(predicted, unused, now));
    EXPECT_EQ(plain, predicted);
    object->ExtrapolateData.SetSilently(false);

    // A packet with an LED at a position that is no number never reaches the fit: the receiver
    // drops it, and the object goes on following the last good packet.
    EXPECT_EQ(object->WorldMatrix, start) << "the direct calls above store nothing";
    leds = Posed(pose);
    leds[2].second.y = std::nanf("");
    Packet bad = Packet::Start(++packetId, 1).Trackable("Rig", uint8_t(leds.size() + 1)).Centroid(glm::vec3(0.0f));
    for (const auto& [index, at] : leds) bad.Led(index, at);
    EXPECT_FALSE(device->ParseDatagram(bad.bytes.data(), bad.bytes.size(), now));
    device->CollectPackets();
    device->SelectCurrentPacket(now);
    glm::vec3 keptPosition(-1.0f);
    glm::quat keptRotation(0, 0, 0, 0);
    EXPECT_TRUE(object->ComputeFollowTransformAt(keptPosition, keptRotation, now));
    EXPECT_NEAR(glm::length(keptPosition - glm::vec3(pose[3])), 0.0f, 1e-3f) << "the last good packet's pose";
    EXPECT_NEAR(std::fabs(glm::dot(keptRotation, glm::quat_cast(glm::mat3(pose)))), 1.0f, 1e-3f);
}

TEST_F(TrackerFollowTest, PointsWithoutAnLedNumberFollowTheTrackablePositionsByName)
{
    // Three trackables, one point on each, each read by its name.
    const glm::mat4 pose = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.0f, 2.0f));
    const char* names[3] = {"Left", "Right", "Top"};
    for (int i = 0; i < 3; ++i) AddPoint(kLocal[i], names[i]);
    Packet p = Packet::Start(1, 3);
    for (int i = 0; i < 3; ++i) p.Trackable(names[i], 1).Centroid(glm::vec3(pose * glm::vec4(kLocal[i], 1.0f)));
    ASSERT_TRUE(device->ParseDatagram(p.bytes.data(), p.bytes.size(), now));
    device->CollectPackets();
    device->SelectCurrentPacket(now);
    object->UpdateActor();
    ExpectPose(*object, pose, "by name");

    // A name the device does not know leaves that point out, and so does a label that names no
    // trackable at all: the point no longer follows the trackable its label named before.
    for (const char* label : {"Nobody", "", "Top-1-2"})
    {
        ZovAdaruPoint* point = object->FollowPoint(2);
        point->Names.SetText("Top");
        point->ParseLabel();
        glm::vec3 position(0.0f);
        glm::quat rotation(1, 0, 0, 0);
        ASSERT_TRUE(object->ComputeFollowTransformAt(position, rotation, now)) << label;
        point->Names.SetText(label);
        point->ParseLabel();
        EXPECT_FALSE(object->ComputeFollowTransformAt(position, rotation, now)) << '"' << label << '"';
        EXPECT_FALSE(point->Valid) << '"' << label << '"';
    }
}

TEST_F(TrackerFollowTest, AStoppedFitNeverStartsFromTheOriginOfAPointNeverSeen)
{
    // Interpolation carries points on from their last sample; a point that never had one is
    // left out rather than placed at its origin.
    object->InterpolateData.SetSilently(true);
    for (int i = 0; i < 3; ++i) AddPoint(kLocal[i], "Rig-" + std::to_string(i));
    Send(Posed(glm::mat4(1.0f), 2));
    glm::vec3 position(0.0f);
    glm::quat rotation(1, 0, 0, 0);
    EXPECT_FALSE(object->ComputeFollowTransformAt(position, rotation, now));
    EXPECT_FALSE(object->FollowPoint(2)->Valid);
}
}  // namespace tracker_follow_tests

namespace tracker_follow_tests
{
TEST_F(TrackerFollowTest, TheVelocityBufferSizeIsEveryPointsWindowThroughEditsAndUndo)
{
    object->VelBufferSize.SetSilently(10);
    for (int i = 0; i < 3; ++i) AddPoint(kLocal[i], "Rig-" + std::to_string(i));
    // Ten samples each, then the window lowered to three.
    for (int k = 0; k < 10; ++k)
    {
        now += 10 * kMs;
        Send(Posed(glm::translate(glm::mat4(1.0f), glm::vec3(0.01f * float(k), 0.0f, 0.0f))));
        object->UpdateActor();
    }
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(object->FollowPoint(i)->Window(), 10);
    EXPECT_GT(object->FollowPoint(0)->SampleCount(), 3u);
    undo->ClearHistory();
    {
        ScopedUndoStep step("Velocity buffer size");
        object->VelBufferSize.Set(3, PropFlag_Edit);
    }
    object->UpdateActor();
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(object->FollowPoint(i)->Window(), 3) << i;
        EXPECT_LE(object->FollowPoint(i)->SampleCount(), 3u) << i;
    }
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(object->VelBufferSize.current, 10);
    object->UpdateActor();
    EXPECT_EQ(object->FollowPoint(0)->Window(), 10) << "undo gives the points their window back";
}

// Three points in a line fix where the line is but not the object's turn about it: the object
// follows the line and keeps the turn it had, frame after frame, rather than taking whatever
// turn the measuring noise across the line gives (a half turn about it, one frame to the next).
TEST_F(TrackerFollowTest, PointsInALineMoveTheObjectButKeepItsTurnAboutTheLine)
{
    const glm::vec3 line[3] = {{-0.25f, 0.0f, 0.25f}, {0.05f, 0.0f, 0.25f}, {0.25f, 0.0f, 0.25f}};
    for (int i = 0; i < 3; ++i) AddPoint(line[i], "Rig-" + std::to_string(i));
    const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, -3.0f));
    const glm::mat4 turned = glm::rotate(moved, glm::radians(90.0f), glm::vec3(0, 1, 0));
    // A turn of the object about the line itself, which leaves the LEDs where they were.
    const glm::mat4 aboutTheLine = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 0.25f)) *
                                   glm::rotate(glm::mat4(1.0f), glm::radians(60.0f), glm::vec3(1, 0, 0)) *
                                   glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -0.25f));
    struct Case
    {
        const char* what;
        glm::mat4 sent;      // where the LEDs are put
        glm::vec3 noise;     // off the line, on the middle LED (local axes)
        glm::mat4 expected;  // where the object lands
    };
    const glm::mat4 further = glm::translate(moved, glm::vec3(0.5f, 0.0f, 0.0f));
    const Case cases[] = {
        {"moved", moved, {0.0f, 1e-5f, 0.0f}, moved},
        {"moved further", further, {0.0f, 0.0f, 1e-5f}, further},
        {"back", moved, {0.0f, -1e-5f, 0.0f}, moved},
        {"the line turned about the vertical", turned, {0.0f, 0.0f, -1e-5f}, turned},
        {"turned about the line", turned * aboutTheLine, {0.0f, 1e-5f, 1e-5f}, turned},
        {"the same line again", turned, {0.0f, -1e-5f, 1e-5f}, turned},
    };
    for (const Case& c : cases)
    {
        std::vector<std::pair<uint8_t, glm::vec3>> leds;
        for (int i = 0; i < 3; ++i)
            leds.push_back({uint8_t(i), glm::vec3(c.sent * glm::vec4(line[i] + (i == 1 ? c.noise : glm::vec3(0.0f)), 1.0f))});
        now += 20 * kMs;
        Send(leds);
        object->UpdateActor();
        ExpectPose(*object, c.expected, c.what);
    }
}

TEST_F(TrackerFollowTest, AChildLandsOnTheMarkersWhereverItsParentStands)
{
    // A turned parent, twice as large: the child's pose stays relative to it, the child's world
    // matrix meets the markers.
    Followed* parent = CreateObjectWithNewId<Followed>(glm::vec3(10.0f, 0.0f, 0.0f));
    parent->Rotation.SetSilently(glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)));
    parent->Size.SetSilently(glm::vec3(2.0f));
    parent->UpdateWorldMatrix();
    object->Parent.SetSilently(parent);
    object->UpdateWorldMatrix();
    for (int i = 0; i < 3; ++i) AddPoint(kLocal[i], "Rig-" + std::to_string(i));
    const glm::mat4 pose = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), 1.0f, glm::vec3(0, 0, 1));
    Send(Posed(pose));
    object->UpdateActor();
    ExpectPose(*object, pose, "child");
    object->Parent.SetSilently(nullptr);
}
}  // namespace tracker_follow_tests

namespace tracker_follow_tests
{
TEST_F(TrackerFollowTest, AFollowerOfACameraTrackerTakesTheCamerasWholePose)
{
    // A FreeD receiver open on this machine, fed real D1 datagrams; every point names camera 1.
    auto* camera = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    OpenOnLoopback(*camera);
    ASSERT_TRUE(camera->ReceivesHere());
    object->TrackFolDevice.SetSilently(camera);
    for (int i = 0; i < 3; ++i) AddPoint(kLocal[i], "1");
    const auto send = [this](FreeDReceiverDeviceNode* camera, uint8_t id, const glm::vec3& at, const glm::vec3& angles) {
        vxfreed::FreeDPacket p;
        p.type = vxfreed::kD1Type;
        p.cameraId = id;
        p.pan = angles.x, p.tilt = angles.y, p.roll = angles.z;
        p.x = at.x, p.y = at.y, p.z = at.z;
        const std::vector<uint8_t> d = vxfreed::EncodeD1(p);
        DeviceFrame(*camera);  // the earlier frame was read: it goes
        camera->ReceiveDatagram(d.data(), d.size(), d.size(), "test");
        camera->RefreshStatus();  // the device step queues it
    };
    struct Case
    {
        const char* what;
        glm::vec3 at, angles;
    };
    const Case cases[] = {
        {"moved, not turned", {1.0f, 2.0f, -3.0f}, {0.0f, 0.0f, 0.0f}},
        {"panned", {-2.0f, 1.5f, 4.0f}, {30.0f, 0.0f, 0.0f}},
        {"panned, tilted and rolled", {0.5f, 0.0f, -1.0f}, {10.5f, -20.25f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        send(camera, 1, c.at, c.angles);
        object->UpdateActor();
        // The turn the ZovAdaru system gives the camera's glyph.
        const glm::mat4 pose = glm::translate(glm::mat4(1.0f), c.at) * glm::mat4_cast(TrackerAnglesToRotation(c.angles));
        for (int col = 0; col < 4; ++col)
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(object->WorldMatrix[col][r], pose[col][r], 1e-3f) << c.what << " column " << col << " row " << r;
    }

    // A receiver with another camera only leaves the points without a sample: no fit, the
    // pose stays.
    const glm::mat4 before = object->WorldMatrix;
    auto* other = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
    OpenOnLoopback(*other);
    ASSERT_TRUE(other->ReceivesHere());
    object->TrackFolDevice.SetSilently(other);
    send(other, 2, glm::vec3(9.0f), glm::vec3(0.0f));
    glm::vec3 position(0.0f);
    glm::quat rotation(1, 0, 0, 0);
    EXPECT_FALSE(object->ComputeFollowTransformAt(position, rotation, now));
    object->UpdateActor();
    EXPECT_EQ(object->WorldMatrix, before);
}
}  // namespace tracker_follow_tests

namespace tracker_follow_tests
{
// The clipboard outlives the project, and ids start again in the next one: the device id a
// copied follower carries may name an unrelated device there. A paste takes the device of that
// id only when it is the copied device by its name; otherwise this project's device of that
// name, or none. Read as a project file is, the id alone decides.
TEST_F(TrackerFollowTest, AFollowerPastedIntoAnotherProjectNeverFollowsAnUnrelatedDevice)
{
    // The devices' seams as start-up binds them (the stage reaches devices only through them).
    auto devices = std::make_unique<Registrar>();
    devices->Register(Subsystem_Devices, [](Registrar& r) { RegisterDevices(r); }, UnregisterDevices);
    device->Name.SetSilently(std::string("Rig tracker"));
    std::string text;
    {
        JsonWriter w(text);
        w.StartObject();
        object->WriteJson(w);
        w.EndObject();
    }
    const uint32_t copiedId = device->VXId();
    object->TrackFolDevice.SetSilently(nullptr);
    RemoveObject(device);
    device = nullptr;
    rapidjson::Document json;
    json.Parse(text.c_str());
    ASSERT_TRUE(json.IsObject()) << text;

    struct Case
    {
        const char* what;
        bool otherTakesTheOldId;  // the next project's device of that id is another one
        bool nextHasTheRig;       // the next project has a device of the copied name
        bool pasted;              // read as a paste (else as a project file)
        const char* expected;     // the followed device's name, "" for none
    };
    const Case cases[] = {
        {"the old id names another device", true, false, true, ""},
        {"the old id names another device, the rig is there too", true, true, true, "Rig tracker"},
        {"the old id names nothing, the rig is there", false, true, true, "Rig tracker"},
        {"a project file goes by the id", true, false, false, "Studio camera"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<VDeviceNode*> made;
        if (c.otherTakesTheOldId)
        {
            auto* other = CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f));
            other->Name.SetSilently(std::string("Studio camera"));
            AssignObjectId(other, copiedId);
            made.push_back(other);
        }
        if (c.nextHasTheRig)
        {
            auto* rig = CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f));
            rig->Name.SetSilently(std::string("Rig tracker"));
            ASSERT_NE(rig->VXId(), copiedId);
            made.push_back(rig);
        }
        for (VDeviceNode* d : made) scene->DeviceNodeCollection.Items().push_back(d);

        auto* pasted = CreateObjectWithNewId<Followed>(glm::vec3(0.0f));
        if (c.pasted)
        {
            ScopedCreationScope scope;
            ReadJson(*pasted, json);
        }
        else
        {
            ReadJson(*pasted, json);
        }
        const std::string followed = pasted->TrackFolDevice.current ? pasted->TrackFolDevice.current->NameText() : "";
        EXPECT_EQ(followed, c.expected);

        RemoveObject(pasted);
        scene->DeviceNodeCollection.Items().clear();
        for (VDeviceNode* d : made) RemoveObject(d);
    }
}
}  // namespace tracker_follow_tests
