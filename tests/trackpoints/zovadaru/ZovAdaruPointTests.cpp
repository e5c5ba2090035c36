// The tracker-follow point: its label parsing, its velocity-driven motion between samples, its
// saved form read back byte for byte, and edits of its properties as undo steps that reach the
// point's own reactions.
#include "trackpoints/zovadaru/ZovAdaruPoint.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>

namespace zovadaru_point_tests
{
constexpr int64_t kMs = 1000000;  // nanoseconds

class Owner : public VXObject
{
public:
    explicit Owner(uint32_t id) : VXObject(id, VXType_ViewportActor) {}
    void WriteJson(JsonWriter&) override {}
};

std::string Text(ZovAdaruPoint& point)
{
    std::string out;
    JsonWriter w(out, JsonWriter::UndoStyle());
    w.StartObject();
    WriteObjectIdentity(point, w);
    point.WriteJson(w);
    w.EndObject();
    return out;
}

void ExpectNear(const glm::vec3& got, const glm::vec3& want, const char* what)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << what << " component " << i;
}

class ZovAdaruPointTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
    }
    std::unique_ptr<UndoController> undo;
};

TEST_F(ZovAdaruPointTest, NewPointDefaults)
{
    ZovAdaruPoint* p = CreateObject<ZovAdaruPoint>(40);
    EXPECT_EQ(p->VXType, VXType_TransformCoordinator);
    EXPECT_TRUE(IsZovAdaruPoint(p));
    EXPECT_STREQ(p->Name.Text(), "<Name>");
    EXPECT_STREQ(p->Names.Text(), "0-0");
    EXPECT_EQ(p->TrackerName, "0");
    EXPECT_EQ(p->Index, 0);
    EXPECT_TRUE(p->HasName);
    EXPECT_TRUE(p->HasIndex);
    EXPECT_EQ(p->Pos.current, glm::vec3(0.0f));
    EXPECT_EQ(p->Window(), ZovAdaruPoint::kDefaultWindow);
    EXPECT_EQ(p->SampleCount(), 0u);
    EXPECT_FALSE(p->Valid);
    EXPECT_FALSE(p->Changed);
    EXPECT_EQ(p->Owner, nullptr);
    EXPECT_EQ(p->OwnerReference.id, -1);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_GE(p->EditColor.current[i], 0.0f);
        EXPECT_LE(p->EditColor.current[i], 1.0f);
    }
}

TEST_F(ZovAdaruPointTest, LabelsSplitIntoTrackableAndLed)
{
    struct Case
    {
        const char* names;
        const char* tracker;
        int index;
        bool hasName;
        bool hasIndex;
    };
    // A label that gives no tracker clears the previous one ("Before", index 7); one that gives
    // a tracker alone has no index.
    const Case cases[] = {
        {"Rigid1-2", "Rigid1", 2, true, true},
        {"Rigid1", "Rigid1", 0, true, false},
        {"a-b-c", "", 0, false, false},
        {"X-300", "X", 44, true, true},
        {"", "", 0, false, false},
        {"Wand--3", "Wand", 3, true, true},
        {"Head-x", "Head", 0, true, true},
    };
    for (const Case& c : cases)
    {
        ZovAdaruPoint* p = CreateObject<ZovAdaruPoint>(kPendingObjectId);
        p->TrackerName = "Before";
        p->Index = 7;
        p->Names.SetText(c.names);
        p->ParseLabel();
        EXPECT_EQ(p->TrackerName, c.tracker) << c.names;
        EXPECT_EQ(p->Index, c.index) << c.names;
        EXPECT_EQ(p->HasName, c.hasName) << c.names;
        EXPECT_EQ(p->HasIndex, c.hasIndex) << c.names;
        RemoveObject(p);
    }
}

TEST_F(ZovAdaruPointTest, MotionBetweenSamples)
{
    ZovAdaruPoint* p = CreateObject<ZovAdaruPoint>(41);
    // The first sample starts the estimate where the marker is, far from the point's origin:
    // no speed is measured from (0, 0, 0).
    p->SetMeasured(glm::vec3(5.0f, 5.0f, 5.0f), 1000 * kMs);
    EXPECT_TRUE(p->Valid);
    EXPECT_EQ(p->SampleCount(), 0u);
    ExpectNear(p->DampedVelocity(), glm::vec3(0.0f), "after the first sample");
    p->Valid = false;
    p->Interpolate(1.0f, 1100 * kMs);
    EXPECT_TRUE(p->Valid);
    ExpectNear(p->Current, glm::vec3(5.0f), "interpolated without a speed");

    // 1 m/s then 2 m/s along x: the weighted average (2·2 + 1) / 3, damped by 2/5 in a window of 5.
    p->SetMeasured(glm::vec3(5.1f, 5.0f, 5.0f), 1100 * kMs);
    p->SetMeasured(glm::vec3(5.3f, 5.0f, 5.0f), 1200 * kMs);
    EXPECT_EQ(p->SampleCount(), 2u);
    const float damped = 5.0f / 3.0f * 0.4f;
    ExpectNear(p->DampedVelocity(), glm::vec3(damped, 0, 0), "two samples in five");
    ExpectNear(p->Measured, glm::vec3(5.3f, 5.0f, 5.0f), "measured");
    ExpectNear(p->Current, glm::vec3(5.3f, 5.0f, 5.0f), "current after a sample");

    struct InterpolateCase
    {
        float multiplier;
        int64_t now;
        glm::vec3 current;
    };
    const InterpolateCase interpolations[] = {
        {1.0f, 1300 * kMs, {5.3f + damped * 0.1f, 5, 5}},
        {2.0f, 1300 * kMs, {5.3f + damped * 0.2f, 5, 5}},
        {1.0f, 1700 * kMs, {5.3f + damped * 0.5f, 5, 5}},
        {0.0f, 1700 * kMs, {5.3f, 5, 5}},
        {1.0f, 1200 * kMs, {5.3f, 5, 5}},
        // A clock read before the last sample carries the point nowhere.
        {1.0f, 1000 * kMs, {5.3f, 5, 5}},
    };
    for (const InterpolateCase& c : interpolations)
    {
        p->Interpolate(c.multiplier, c.now);
        ExpectNear(p->Current, c.current, "interpolate");
        ExpectNear(p->Measured, glm::vec3(5.3f, 5.0f, 5.0f), "measured stays");
    }

    p->Interpolate(1.0f, 1300 * kMs);
    const glm::vec3 current = p->Current;
    ExpectNear(p->Predict(0.0f), current, "predict 0 is the current position");
    ExpectNear(p->Predict(0.5f), current + glm::vec3(damped * 0.5f, 0, 0), "predict half a second");
    ExpectNear(p->Predict(-1.0f), current - glm::vec3(damped, 0, 0), "predict back");

    // A window of 2 holds both samples: no damping.
    p->SetWindow(2);
    ExpectNear(p->DampedVelocity(), glm::vec3(5.0f / 3.0f, 0, 0), "full window");
    // Narrowed to 1, the estimate is the newest sample's 2 m/s: the dropped one leaves it too.
    p->SetWindow(1);
    EXPECT_EQ(p->SampleCount(), 1u);
    ExpectNear(p->DampedVelocity(), glm::vec3(2.0f, 0, 0), "the sample kept");
}

TEST_F(ZovAdaruPointTest, SavedFormReadsBackByteForByte)
{
    Owner* owner = CreateObject<Owner>(12);
    ZovAdaruPoint* p = CreateObject<ZovAdaruPoint>(41);
    p->Name.SetText("Corner A");
    p->Names.SetText("Rigid1-3");
    p->Pos.SetSilently(glm::vec3(0.25f, -1.5f, 2.0f));
    p->EditColor.SetSilently(glm::vec3(0.5f, 0.75f, 0.125f));
    p->SetOwner(owner);
    const std::string saved = Text(*p);
    EXPECT_EQ(saved,
              "{\"VXId\": 41,\"VXType\": 21,\"Name\": \"Corner A\",\"Pos\": [0.25, -1.5, 2.0],"
              "\"EditColor\": [0.5, 0.75, 0.125],\"Names\": \"Rigid1-3\",\"Owner\": 12}");

    rapidjson::Document doc;
    doc.Parse(saved.c_str());
    ASSERT_FALSE(doc.HasParseError());
    ZovAdaruPoint* q = CreateObject<ZovAdaruPoint>(42);
    q->ReadJson(doc);
    EXPECT_EQ(q->TrackerName, "Rigid1");
    EXPECT_EQ(q->Index, 3);
    EXPECT_EQ(q->Owner, nullptr);
    EXPECT_TRUE(q->OwnerReference.byId);
    EXPECT_EQ(q->OwnerReference.id, 12);
    EXPECT_FALSE(q->Changed);  // read silently
    // Before the owner resolves it, the reference is written back as it came.
    AssignObjectId(q, 41);
    EXPECT_EQ(Text(*q), saved);
    EXPECT_EQ(q->ResolveOwner(), owner);
    EXPECT_EQ(q->Owner, owner);
    EXPECT_EQ(Text(*q), saved);

    // Without an owner there is no "Owner"; absent keys leave the members as they were.
    ZovAdaruPoint* r = CreateObject<ZovAdaruPoint>(43);
    r->EditColor.SetSilently(glm::vec3(1.0f, 0.0f, 0.0f));
    rapidjson::Document partial;
    partial.Parse("{\"Names\":\"Wand\",\"Pos\":[1,2]}");
    r->ReadJson(partial);
    EXPECT_EQ(Text(*r), "{\"VXId\": 43,\"VXType\": 21,\"Name\": \"<Name>\",\"Pos\": [0.0, 0.0, 0.0],"
                        "\"EditColor\": [1.0, 0.0, 0.0],\"Names\": \"Wand\"}");
    EXPECT_FALSE(r->HasIndex);
    EXPECT_EQ(r->ResolveOwner(), nullptr);

    // An older file names the owner by its 16-letter key.
    owner->SetKey("ABCDEFGHIJKLMNOP");
    rapidjson::Document byKey;
    byKey.Parse("{\"Owner\":\"ABCDEFGHIJKLMNOP\"}");
    r->ReadJson(byKey);
    EXPECT_FALSE(r->OwnerReference.byId);
    EXPECT_EQ(r->ResolveOwner(), owner);

    // A name longer than its 32 bytes is cut to 31 characters.
    rapidjson::Document longName;
    longName.Parse("{\"Name\":\"0123456789012345678901234567890123456789\"}");
    r->ReadJson(longName);
    EXPECT_STREQ(r->Name.Text(), "0123456789012345678901234567890");
}

// A position or colour with a number beyond a float's range (a hand-edited file, a peer's
// payload) is no value of the point: read as an infinity it would fail every fit of the owner
// and come back from the next save as 1.
TEST_F(ZovAdaruPointTest, NumbersBeyondAFloatKeepThePointsValues)
{
    const struct
    {
        const char* json;
        glm::vec3 pos, colour;
    } cases[] = {
        {R"({"Pos": [1e300, 0, 0], "EditColor": [0.5, 0.5, 0.5]})", {0.25f, -1.5f, 2.0f}, {0.5f, 0.5f, 0.5f}},
        {R"({"Pos": [1, 2, 3], "EditColor": [0, -1e39, 0]})", {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 1.0f}},
        {R"({"Pos": [0, 0, -3.5e38], "EditColor": [1e40, 1, 1]})", {0.25f, -1.5f, 2.0f}, {0.0f, 0.0f, 1.0f}},
        {R"({"Pos": [3.4e38, -3.4e38, 0], "EditColor": [1, 1, 1]})", {3.4e38f, -3.4e38f, 0.0f}, {1.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        ZovAdaruPoint* p = CreateObject<ZovAdaruPoint>(50);
        p->Pos.SetSilently(glm::vec3(0.25f, -1.5f, 2.0f));
        p->EditColor.SetSilently(glm::vec3(0.0f, 0.0f, 1.0f));
        rapidjson::Document doc;
        doc.Parse(c.json);
        ASSERT_FALSE(doc.HasParseError()) << c.json;
        p->ReadJson(doc);
        EXPECT_EQ(p->Pos.current, c.pos) << c.json;
        EXPECT_EQ(p->EditColor.current, c.colour) << c.json;
        RemoveObject(p);
    }
}

TEST_F(ZovAdaruPointTest, EditsAreUndoStepsThatReachThePoint)
{
    ZovAdaruPoint* p = CreateObject<ZovAdaruPoint>(41);
    p->Names.SetAndCommit("Rigid2-5");
    EXPECT_EQ(p->TrackerName, "Rigid2");
    EXPECT_EQ(p->Index, 5);
    p->Pos.Set(glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(p->Changed);
    EXPECT_EQ(undo->History().size(), 2u);

    p->Changed = false;
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(p->Pos.current, glm::vec3(0.0f));
    EXPECT_TRUE(p->Changed);
    ASSERT_TRUE(undo->Undo());
    EXPECT_STREQ(p->Names.Text(), "0-0");
    EXPECT_EQ(p->TrackerName, "0");
    EXPECT_EQ(p->Index, 0);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(p->TrackerName, "Rigid2");
    EXPECT_EQ(p->Index, 5);
}
}  // namespace zovadaru_point_tests
