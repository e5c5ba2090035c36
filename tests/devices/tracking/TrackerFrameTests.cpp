// The tracker receivers' queues and shared getters: latency bounds of keyed frames and record
// batches, the frame-start rule, reading marks, relayed records and the id text.
#include "devices/tracking/TrackerFrame.h"
#include "devices/tracking/VReceiverTrackerDeviceNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace
{
struct Rec
{
    int camera = 0;
    float value = 0.0f;
};

bool SameCamera(const Rec& a, const Rec& b) { return a.camera == b.camera; }

TEST(TrackerFrame, KeyedRecordsReplaceTheirCameraAndLatencyBoundsTheQueue)
{
    for (int latency : {0, 1, 3})
    {
        KeyedFrameQueue<Rec> q;
        for (int step = 0; step < 10; ++step)
        {
            q.HandOver({1, float(step)}, SameCamera, 50 + step);
            q.HandOver({2, float(step)}, SameCamera, 50 + step);
            q.HandOver({1, float(step) + 0.5f}, SameCamera, 50 + step);  // same camera: replaced in place
            q.Step(latency);
            EXPECT_LE(q.QueuedCount(), size_t(latency + 1)) << "latency " << latency;
            ASSERT_EQ(q.queued.back().records.size(), 2u);
            EXPECT_EQ(q.queued.back().records[0].value, float(step) + 0.5f);
            EXPECT_EQ(q.queued.back().stamp, uint32_t(50 + step));
            EXPECT_TRUE(q.current.records.empty());
        }
        if (latency == 0)
        {
            EXPECT_EQ(q.Oldest()->records[0].value, 9.5f);  // only the newest
        }
    }
    KeyedFrameQueue<Rec> empty;
    empty.Step(0);
    EXPECT_EQ(empty.QueuedCount(), 0u);  // nothing received: nothing queued
}

TEST(TrackerFrame, UnreadFramesGoTwoFramesLaterReadOnesAtTheNextFrameStart)
{
    KeyedFrameQueue<Rec> q;
    q.HandOver({1, 1.0f}, SameCamera, 100);
    q.Step(5);
    q.FrameStart(101);
    EXPECT_EQ(q.QueuedCount(), 1u);
    q.FrameStart(102);
    EXPECT_EQ(q.QueuedCount(), 0u);

    q.HandOver({1, 1.0f}, SameCamera, 200);
    q.Step(0);
    q.MarkOldestRead(200);
    q.FrameStart(201);
    EXPECT_EQ(q.QueuedCount(), 0u);
}

// Behind a latency of L steps the queue is a delay line: while records keep coming the reader
// takes the frame L steps old, read or not, and once they stop the line drains a frame at
// each frame start.
TEST(TrackerFrame, ALatencyDelaysTheReadFrameByItsStepsAndDrainsWhenTheStreamStops)
{
    KeyedFrameQueue<Rec> q;
    uint32_t frame = 100;
    for (int step = 0; step < 10; ++step)
    {
        ++frame;
        q.FrameStart(frame);
        q.HandOver({1, float(step)}, SameCamera, frame);
        q.Step(3);
        ASSERT_NE(q.Oldest(), nullptr);
        EXPECT_EQ(q.Oldest()->records[0].value, float(std::max(0, step - 3))) << step;
        q.MarkOldestRead(frame);
    }
    EXPECT_EQ(q.QueuedCount(), 4u);
    for (int i = 0; i < 5; ++i)
    {
        ++frame;
        q.FrameStart(frame);
        q.Step(3);
    }
    EXPECT_EQ(q.QueuedCount(), 0u);
}

TEST(TrackerFrame, RelayedRecordsReplaceTheFirstRecordOrQueueAFrame)
{
    KeyedFrameQueue<Rec> q;
    q.TakeRelayed({7, 1.0f}, 10);
    ASSERT_EQ(q.QueuedCount(), 1u);
    EXPECT_EQ(q.Oldest()->stamp, 10u);
    q.TakeRelayed({8, 2.0f}, 11);
    ASSERT_EQ(q.QueuedCount(), 1u);
    EXPECT_EQ(q.Oldest()->records[0].camera, 8);
    EXPECT_EQ(q.Oldest()->stamp, 10u);  // the frame keeps its stamp
}

TEST(TrackerFrame, BatchesQueueEvenWhenEmptyAndKeepLatencyPlusOne)
{
    std::mutex m;
    RecordBatchQueue<Rec> q;
    q.Step(0, m);
    ASSERT_EQ(q.QueuedCount(), 1u);
    EXPECT_TRUE(q.Oldest()->empty());
    for (int i = 0; i < 6; ++i)
    {
        q.HandOver({0, float(i)});
        q.Step(2, m);
        EXPECT_LE(q.QueuedCount(), 4u);
    }
    q.Clear();
    EXPECT_EQ(q.QueuedCount(), 0u);
}

// A member that answers for id 7 only, to see the id text reach the integer getter.
class SevenTracker : public VReceiverTrackerDeviceNode
{
public:
    SevenTracker(uint32_t id, const glm::vec2& p) : VReceiverTrackerDeviceNode(id, 10017, p) {}
    bool ReadTrackerPosition(int id, glm::vec3& out) override
    {
        asked = id;
        if (id < 0 || id != 7) return false;
        out = glm::vec3(7.0f);
        return true;
    }
    bool ReadTrackerOrientation(int id, glm::vec3& out) override { return ReadTrackerPosition(id, out); }
    void WriteDeviceJson(JsonWriter&) override {}
    void ReadDeviceJson(const JsonValue&) override {}
    bool Open() override { return false; }
    void SetOpened(bool on) { opened = on; }
    int asked = -100;
};

TEST(TrackerFrame, IdTextsAreReadAsAtolDoes)
{
    ReleaseAllObjects();
    CreateGlobalObject();
    auto* t = CreateObjectWithNewId<SevenTracker>(glm::vec2(0.0f));
    t->SetOpened(true);
    glm::vec3 out(0.0f);
    struct Case
    {
        const char* text;
        int id;
        bool found;
    } cases[] = {{"7", 7, true}, {"  7abc", 7, true}, {"+7", 7, true}, {"abc", 0, false}, {"-3", -3, false}, {"", 0, false},
                 // Beyond 32 bits the number is held at the end of the id range, never cut to
                 // its low bits, which would name another tracker (2^32 + 7 is not tracker 7).
                 {"4294967303", INT_MAX, false}, {"-4294967289", INT_MIN, false},
                 {"99999999999999999999999", INT_MAX, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(t->GetTrackerPositionByName(c.text, out), c.found) << c.text;
        EXPECT_EQ(t->asked, c.id) << c.text;
        t->asked = -100;
        EXPECT_EQ(t->GetTrackerOrientationByName(c.text, out), c.found) << c.text;
        EXPECT_EQ(t->asked, c.id) << c.text;
    }
    EXPECT_EQ(t->PopMessage(), "");
    ReleaseAllObjects();
}

// Every reader goes through the four getters: a closed receiver hands on nothing, though
// its member would still answer from the frame it kept.
TEST(TrackerFrame, ClosedReceiverAnswersNoReader)
{
    ReleaseAllObjects();
    CreateGlobalObject();
    auto* t = CreateObjectWithNewId<SevenTracker>(glm::vec2(0.0f));
    glm::vec3 out(-1.0f);
    EXPECT_FALSE(t->GetTrackerPosition(7, out));
    EXPECT_FALSE(t->GetTrackerPositionByName("7", out));
    EXPECT_EQ(t->asked, -100);
    EXPECT_EQ(out, glm::vec3(-1.0f));
    t->SetOpened(true);
    EXPECT_TRUE(t->GetTrackerPosition(7, out));
    EXPECT_EQ(out, glm::vec3(7.0f));
    t->SetOpened(false);
    EXPECT_FALSE(t->GetTrackerPositionByName("7", out));
    ReleaseAllObjects();
}
}  // namespace

#include "devices/DeviceMakers.h"
#include "devices/ndi/NDIReceiverDeviceNode.h"
#include "devices/ndi/NdiRegistration.h"
#include "devices/tracking/TrackingRegistration.h"
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNSenderDeviceNode.h"
#include "stage/StageInspectorPieces.h"

namespace
{
// The makers the Devices window uses, and the tracker-follow section's view of the devices.
TEST(TrackingRegistration, MakersBuildTheDevicesAndTheStageNamesTheTrackers)
{
    ReleaseAllObjects();
    CreateGlobalObject();
    ClearDeviceMakers();
    RegisterTrackingDeviceMakers();
    RegisterNdiDeviceMakers();
    VDeviceNode* receiver = CreateDeviceNodeOfType(10013, glm::vec2(0.0f));
    VDeviceNode* sender = CreateDeviceNodeOfType(10028, glm::vec2(0.0f));
    VDeviceNode* ndi = CreateDeviceNodeOfType(10000, glm::vec2(0.0f));
    ASSERT_TRUE(dynamic_cast<PSNReceiverDeviceNode*>(receiver));
    ASSERT_TRUE(dynamic_cast<PSNSenderDeviceNode*>(sender));
    ASSERT_TRUE(dynamic_cast<NDIReceiverDeviceNode*>(ndi));
    EXPECT_EQ(receiver->Port.Value(), 56565);
    EXPECT_FALSE(receiver->IsSender);
    EXPECT_EQ(receiver->nodeFlags & 0x60u, 0x60u);
    EXPECT_EQ(sender->nodeFlags & 0x60u, 0x20u);
    const TrackerDeviceHooks& hooks = GetTrackerDeviceHooks();
    ASSERT_TRUE(hooks.name && hooks.type);
    EXPECT_EQ(hooks.type(*receiver), 10013);
    EXPECT_TRUE(IsTrackingDeviceType(hooks.type(*receiver)));
    EXPECT_EQ(hooks.name(*receiver), receiver->NameText());
    UnregisterTrackingDevices();
    EXPECT_FALSE(GetTrackerDeviceHooks().name);
    ClearDeviceMakers();
    ReleaseAllObjects();
}
}  // namespace
