#include "ObjectTestKit.h"
#include <limits>
#include "core/object/LiveEdits.h"
#include "core/util/LogCapture.h"
#include "core/util/PlatformLogBridge.h"
#include "platform/PlatformLog.h"

class LiveEditsTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        DefaultClusterLink().enabled = true;
        global = CreateGlobalObject();
        rteFrames = std::make_unique<VXProperty<int32_t>>(global, 223, 2, RecordPropertyChange);
        global->AddProperty(rteFrames.get());
        t = CreateObject<TestThing>(8);
    }
    void TearDown() override
    {
        ObjectModelTest::TearDown();
        rteFrames.reset();
    }
    VXDummyObject* global = nullptr;
    std::unique_ptr<VXProperty<int32_t>> rteFrames;
    TestThing* t = nullptr;
};

TEST_F(LiveEditsTest, QueuedEditsGoTogetherAfterTheCountdown)
{
    t->Where.Store(glm::vec3(1.0f / 3.0f, 2, 3));
    t->Where.NotifyEdited();
    t->Level.Store(0.25f);
    t->Level.NotifyEdited();
    t->Level.NotifyEdited();  // already pending: nothing new
    EXPECT_EQ(undo->PendingLiveEdits().size(), 2u);
    undo->SendLiveEdits();
    undo->SendLiveEdits();
    EXPECT_TRUE(Sent().empty());
    t->Level.Store(0.5f);  // the value sent is the one current at send time
    undo->SendLiveEdits();
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].command, 5);
    EXPECT_EQ(Sent()[0].payload,
              "{\"Edits\": [{\"ObjectId\": 8,\"PropId\": 3,\"Data\": {\"Prev\": [0.0, 0.0, 0.0],"
              "\"Current\": [0.33333, 2.0, 3.0]}}, {\"ObjectId\": 8,\"PropId\": 2,\"Data\": "
              "{\"Prev\": 0.0,\"Current\": 0.5}}]}");
    EXPECT_TRUE(undo->PendingLiveEdits().empty());
}

TEST_F(LiveEditsTest, ZeroFramesSendsInTheSameFrame)
{
    rteFrames->SetSilently(0);
    t->Level.NotifyEdited();
    undo->SendLiveEdits();
    EXPECT_EQ(Sent().size(), 1u);
}

// "RTE.frames" comes from the project file: any value at or below 0 sends in the same frame,
// the lowest one a 32-bit number can hold included.
TEST_F(LiveEditsTest, AStoredDelayAtOrBelowZeroSendsInTheSameFrame)
{
    for (int32_t frames : {0, -1, -1000, std::numeric_limits<int32_t>::min()})
    {
        SCOPED_TRACE(frames);
        Sent().clear();
        rteFrames->SetSilently(frames);
        t->Level.Store(t->Level.current + 1.0f);
        t->Level.NotifyEdited();
        undo->SendLiveEdits();
        EXPECT_EQ(Sent().size(), 1u);
        EXPECT_TRUE(undo->PendingLiveEdits().empty());
    }
}

TEST_F(LiveEditsTest, CommitSupersedesAndRemovalDrops)
{
    t->Count.Store(4);
    t->Count.NotifyEdited();
    t->Count.Commit();
    EXPECT_TRUE(undo->PendingLiveEdits().empty());
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].command, 10);

    t->Level.NotifyEdited();
    RemoveObject(t);
    EXPECT_TRUE(undo->PendingLiveEdits().empty());
    for (int i = 0; i < 4; ++i) undo->SendLiveEdits();
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(LiveEditsTest, NothingQueuedWithoutCluster)
{
    DefaultClusterLink().enabled = false;
    t->Level.NotifyEdited();
    EXPECT_TRUE(undo->PendingLiveEdits().empty());
}

TEST_F(LiveEditsTest, ReceivedEditsApplyUntilTheFirstFailure)
{
    EXPECT_TRUE(ApplyLiveEditsMessage(
        R"({"Edits": [{"ObjectId": 8, "PropId": 1, "Data": {"Prev": 0, "Current": 6}}]})"));
    EXPECT_EQ(t->Count.current, 6);
    EXPECT_TRUE(undo->History().empty());  // applied with flag 1: not recorded
    EXPECT_FALSE(ApplyLiveEditsMessage(
        R"({"Edits": [{"ObjectId": 8, "PropId": 1, "Data": {"Current": 7}},
                      {"ObjectId": 555, "PropId": 1, "Data": {"Current": 1}},
                      {"ObjectId": 8, "PropId": 1, "Data": {"Current": 9}}]})"));
    EXPECT_EQ(t->Count.current, 7);
    EXPECT_TRUE(ApplyLiveEditsMessage(R"({"Edits": []})"));
    for (const char* bad : {"", "{", "{\"Edits\": 3}", "{\"Edits\": [1]}", "{}"})
        EXPECT_FALSE(ApplyLiveEditsMessage(bad)) << bad;
}

TEST_F(LiveEditsTest, RemoteValueRequestsOnlyReachVariables)
{
    class TestVariable : public TestThing
    {
    public:
        explicit TestVariable(uint32_t id)
            : TestThing(id, VXType_LayerVariable), Value(this, 147, 0.0f, RecordPropertyChange)
        {
            AddProperty(&Value);
        }
        VXProperty<float> Value;
    };
    auto* var = CreateObject<TestVariable>(40);
    int clamps = 0;
    GetObjectModelHooks().isVariable = [&](VXObject& o) { return &o == var; };
    GetObjectModelHooks().clampVariableToRange = [&](VXObject&) { ++clamps; };

    bool handled = false;
    EXPECT_FALSE(ApplyRemoteValueRequest(R"({"Playback": 1})", handled));
    EXPECT_FALSE(handled);
    EXPECT_TRUE(ApplyRemoteValueRequest(
        R"({"UndoRedo": [{"ObjectId": 40, "Data": {"Current": 0.75}},
                         {"ObjectId": 8, "Data": {"Current": 5}},
                         {"ObjectId": 999, "Data": {"Current": 1}}]})",
        handled));
    EXPECT_TRUE(handled);
    EXPECT_FLOAT_EQ(var->Value.current, 0.75f);
    EXPECT_EQ(clamps, 1);
    EXPECT_EQ(t->Count.current, 0);  // not a variable: left alone
    EXPECT_EQ(undo->History().size(), 1u);  // recorded like a local edit
}

// A browser's request that is no JSON is the WebUI's failure, logged under its category.
TEST_F(LiveEditsTest, AnUnreadableRemoteValueRequestIsLoggedByTheWebUi)
{
    vxtest::LogCapture log;
    ConnectPlatformLog();
    bool handled = false;
    EXPECT_FALSE(ApplyRemoteValueRequest(R"({"UndoRedo": [)", handled));
    vxplatform::SetPlatformLogSink(nullptr);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(log.Contains("][WebUI] remote value request")) << log.Text();
    EXPECT_FALSE(log.Contains("[Vornet]")) << log.Text();
}

// An id is a 32-bit number on the wire: a larger one names no object here, never the object
// whose id its low 32 bits happen to hold.
TEST_F(LiveEditsTest, AnIdBeyondThirtyTwoBitsNamesNoObject)
{
    class TestVariable : public TestThing
    {
    public:
        explicit TestVariable(uint32_t id)
            : TestThing(id, VXType_LayerVariable), Value(this, 147, 0.0f, RecordPropertyChange)
        {
            AddProperty(&Value);
        }
        VXProperty<float> Value;
    };
    auto* var = CreateObject<TestVariable>(40);
    GetObjectModelHooks().isVariable = [&](VXObject& o) { return &o == var; };

    struct Case
    {
        const char* objectId;
        const char* propId;
    };
    // 4294967304 = 2^32 + 8, 4294967297 = 2^32 + 1, -4294967288 = 8 - 2^32, 4294967336 = 2^32 + 40.
    const Case cases[] = {{"4294967304", "1"}, {"8", "4294967297"}, {"-4294967288", "1"}, {"8", "-1"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.objectId) + " " + c.propId);
        t->Count.SetSilently(0);
        const std::string message = std::string(R"({"Edits": [{"ObjectId": )") + c.objectId + R"(, "PropId": )" +
                                    c.propId + R"(, "Data": {"Prev": 0, "Current": 6}}]})";
        EXPECT_FALSE(ApplyLiveEditsMessage(message));
        EXPECT_EQ(t->Count.current, 0);
    }

    bool handled = false;
    EXPECT_TRUE(ApplyRemoteValueRequest(R"({"UndoRedo": [{"ObjectId": 4294967336, "Data": {"Current": 0.75}}]})",
                                        handled));
    EXPECT_TRUE(handled);
    EXPECT_FLOAT_EQ(var->Value.current, 0.0f);
    EXPECT_TRUE(undo->History().empty());
}
