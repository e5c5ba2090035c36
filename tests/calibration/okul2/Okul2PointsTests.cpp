// The calibration point objects: a world point with its screen points written, removed and read
// back to the same text with its references resolved after the load; the marker point's odd
// inputs; list elements without a reference; undo of a screen-point erase and of references.
#include "calibration/okul2/Okul2Points.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "stage/objects/MarkerAndNull.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>

namespace
{
// The tracker point class is not in this program yet; an object of its kind stands for it.
class TrackerPointOfItsKind : public VXObject
{
public:
    explicit TrackerPointOfItsKind(uint32_t id) : VXObject(id, VXType_TransformCoordinator) {}
    void WriteJson(JsonWriter&) override {}
};

class PointWorld : public ::testing::Test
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
    VXObject* Camera(uint32_t id)
    {
        VNullObject* camera = CreateObject<VNullObject>(id, glm::vec3(0.0f), false);
        camera->Type = ViewportActorType_Okul;
        return camera;
    }
    std::unique_ptr<UndoController> undo;
};

template <class T>
std::string Write(T& object)
{
    std::string out;
    JsonWriter w(out, JsonWriter::UndoStyle());
    w.StartObject();
    WriteObjectIdentity(object, w);
    object.WriteJson(w);
    w.EndObject();
    return out;
}

rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}
} // namespace

TEST_F(PointWorld, WorldPointReadsBackToTheSameTextWithItsReferences)
{
    VXObject* tracker = CreateObject<TrackerPointOfItsKind>(300);
    VXObject* cameraA = Camera(301);
    VXObject* cameraB = Camera(302);
    OKUL2WorldPoint* world = CreateObject<OKUL2WorldPoint>(310);
    world->Name.SetText("Stage left");
    world->ZovAdaru.SetSilently(tracker);
    for (auto [id, camera, x] : {std::tuple{311u, cameraA, 0.25f}, std::tuple{312u, cameraB, 0.625f}})
    {
        OKUL2ScreenPoint* point = CreateObject<OKUL2ScreenPoint>(id);
        point->ScreenPos.SetSilently({x, 0.5f});
        point->Owner.SetSilently(camera);
        world->ScreenPoints.Items().push_back(point);
    }
    const std::string text = Write(*world);
    EXPECT_EQ(text, "{\"VXId\": 310,\"VXType\": 48,\"Name\": \"Stage left\",\"ZovAdaru\": 300,\"ScreenPoints\": ["
                    "{\"VXId\": 311,\"VXType\": 49,\"Name\": \"\",\"ScreenPos\": [0.25, 0.5],\"Owner\": 301,\"Mode\": 0}, "
                    "{\"VXId\": 312,\"VXType\": 49,\"Name\": \"\",\"ScreenPos\": [0.625, 0.5],\"Owner\": 302,\"Mode\": 0}]}");

    for (OKUL2ScreenPoint* point : world->ScreenPoints.Items()) RemoveObject(point);
    RemoveObject(world);

    const rapidjson::Document doc = Parse(text);
    OKUL2WorldPoint* read = CreateWorldPointFromJson(doc);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->VXId(), 310u);
    EXPECT_EQ(read->ZovAdaru.current, tracker); // there already: taken at once
    ASSERT_EQ(read->ScreenPoints.Size(), 2u);
    // The cameras are looked up only after the load.
    EXPECT_EQ(read->ScreenPoints.Items()[0]->Owner.current, nullptr);
    EXPECT_TRUE(read->ScreenPoints.Items()[0]->PendingOwner.pending);
    read->ResolvePendingReferences();
    EXPECT_EQ(read->ScreenPoints.Items()[0]->Owner.current, cameraA);
    EXPECT_EQ(read->ScreenPoints.Items()[1]->Owner.current, cameraB);
    EXPECT_EQ(Write(*read), text);
}

TEST_F(PointWorld, ReferencesThatDoNotResolveReadAsNone)
{
    VXObject* notACamera = CreateObject<TrackerPointOfItsKind>(400);
    struct Case
    {
        const char* text;
        bool zovAdaru;
        bool owner;
    };
    const Case cases[] = {
        {R"({"VXId":410,"Name":"no tracker","ScreenPoints":[]})", false, false},
        {R"({"VXId":410,"ZovAdaru":999,"ScreenPoints":[{"VXId":411,"Owner":998}]})", false, false},
        {R"({"VXId":410,"ZovAdaru":400,"ScreenPoints":[{"VXId":411,"Owner":400}]})", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const rapidjson::Document doc = Parse(c.text);
        OKUL2WorldPoint* point = CreateWorldPointFromJson(doc);
        ASSERT_NE(point, nullptr);
        point->ResolvePendingReferences();
        EXPECT_EQ(point->ZovAdaru.current, c.zovAdaru ? notACamera : nullptr);
        for (OKUL2ScreenPoint* screen : point->ScreenPoints.Items())
        {
            EXPECT_EQ(screen->Owner.current, nullptr);
            EXPECT_FALSE(screen->PendingOwner.pending);
        }
        if (!c.zovAdaru)
        {
            EXPECT_EQ(Write(*point).find("ZovAdaru"), std::string::npos);
        }
        for (OKUL2ScreenPoint* screen : point->ScreenPoints.Items()) RemoveObject(screen);
        RemoveObject(point);
    }
}

TEST_F(PointWorld, ListElementsWithoutAReferenceAreSkipped)
{
    CapturedLog log;
    const rapidjson::Document doc = Parse(
        R"({"VXId":500,"ScreenPoints":[{"Name":"nameless"},{"VXId":501,"Name":"kept"},7,{"ID":"ABCDEFGHIJKLMNOP"}]})");
    OKUL2WorldPoint* point = CreateWorldPointFromJson(doc);
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(point->ScreenPoints.Size(), 2u);
    EXPECT_STREQ(point->ScreenPoints.Items()[0]->Name.Text(), "kept");
    EXPECT_STREQ(point->ScreenPoints.Items()[1]->Key(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(CreateWorldPointFromJson(Parse(R"({"Name":"no id"})")), nullptr);
}

TEST_F(PointWorld, MarkerPointReadsItsNodesInPairs)
{
    OptitrackPoseProjectedPoint* fresh = CreateObject<OptitrackPoseProjectedPoint>(600);
    EXPECT_EQ(Write(*fresh), "{\"VXId\": 600,\"VXType\": 42,\"Name\": \"\",\"Nodes\": [0.25, 0.25, 0.75, 0.75],"
                             "\"Active\": true,\"Offset\": [0, 0]}");
    ASSERT_EQ(fresh->Properties.size(), 5u);
    EXPECT_EQ(fresh->Properties[1]->PropertyId, 43u);

    PoseVirtualPoint* target = CreateObject<PoseVirtualPoint>(601);
    struct Case
    {
        const char* text;
        size_t nodes;
        bool active;
        bool paired;
    };
    const Case cases[] = {
        {R"({"Nodes":[1,2,3],"Active":1})", 1, false, false},
        {R"({"Nodes":[0.5,0.25,0.75,1.0],"Active":true,"Offset":[3,-4],"VirtualPoint":601})", 2, true, true},
        {R"({"Nodes":[],"Active":false,"VirtualPoint":999})", 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        OptitrackPoseProjectedPoint* point = CreateObjectWithNewId<OptitrackPoseProjectedPoint>();
        point->ReadJson(Parse(c.text));
        EXPECT_EQ(point->Nodes.Size(), c.nodes);
        EXPECT_EQ(point->Active.current, c.active);
        EXPECT_EQ(point->VirtualPoint.current, c.paired ? target : nullptr);
        if (c.nodes == 1)
        {
            EXPECT_EQ(point->Nodes.At(0), glm::vec2(1.0f, 2.0f));
        }
        if (c.paired)
        {
            EXPECT_EQ(point->Offset.current, glm::ivec2(3, -4));
        }
        RemoveObject(point);
    }
}

TEST_F(PointWorld, PosePairsWriteAndReadTheirFormat)
{
    PoseVirtualPoint* virtualPoint = CreateObject<PoseVirtualPoint>(700);
    virtualPoint->ReadJson(Parse(R"({"WorldPos":[1,2.5,-3],"Name":"corner","ZovAdaru":"ABCDEFGHIJKLMNOP"})"));
    EXPECT_EQ(virtualPoint->WorldPos.current, glm::vec3(1.0f, 2.5f, -3.0f));
    EXPECT_TRUE(virtualPoint->PendingZovAdaru.pending);
    EXPECT_STREQ(virtualPoint->PendingZovAdaru.key, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(Write(*virtualPoint), "{\"VXId\": 700,\"VXType\": 40,\"WorldPos\": [1.0, 2.5, -3.0],\"Name\": \"corner\"}");

    PoseProjectedPoint* projected = CreateObject<PoseProjectedPoint>(701);
    projected->ReadJson(Parse(R"({"ScreenPos":[0.125,0.75],"VirtualPoint":700})"));
    EXPECT_EQ(projected->VirtualPoint.current, virtualPoint);
    EXPECT_EQ(Write(*projected), "{\"VXId\": 701,\"VXType\": 41,\"ScreenPos\": [0.125, 0.75],\"VirtualPoint\": 700}");
    EXPECT_EQ(virtualPoint->FindProperty(221), &virtualPoint->Name);
}

// A number no float holds (a hand-edited file) is no value of a point's position: it keeps the
// position it had, where as an infinity it was drawn nowhere and a save wrote it back as 1.
TEST_F(PointWorld, AStoredPositionBeyondAFloatKeepsThePoint)
{
    PoseVirtualPoint* virtualPoint = CreateObject<PoseVirtualPoint>(720);
    virtualPoint->WorldPos.SetSilently(glm::vec3(1.0f, 2.0f, 3.0f));
    virtualPoint->ReadJson(Parse(R"({"WorldPos":[4,1e39,6],"Name":"far"})"));
    EXPECT_EQ(virtualPoint->WorldPos.current, glm::vec3(1.0f, 2.0f, 3.0f));

    PoseProjectedPoint* projected = CreateObject<PoseProjectedPoint>(721);
    projected->ScreenPos.SetSilently(glm::vec2(0.25f, 0.5f));
    projected->ReadJson(Parse(R"({"ScreenPos":[1e39,0.75]})"));
    EXPECT_EQ(projected->ScreenPos.current, glm::vec2(0.25f, 0.5f));

    OKUL2ScreenPoint* screen = CreateObject<OKUL2ScreenPoint>(722);
    screen->ScreenPos.SetSilently(glm::vec2(0.125f, 0.625f));
    screen->ReadJson(Parse(R"({"ScreenPos":[0.5,-1e39],"Mode":0})"));
    EXPECT_EQ(screen->ScreenPos.current, glm::vec2(0.125f, 0.625f));
    RemoveObject(screen);
    RemoveObject(projected);
    RemoveObject(virtualPoint);
}

TEST_F(PointWorld, UndoPutsAnErasedScreenPointBackAndReferencesBack)
{
    VXObject* camera = Camera(800);
    OKUL2WorldPoint* world = CreateObject<OKUL2WorldPoint>(810);
    std::vector<OKUL2ScreenPoint*> points;
    for (uint32_t id : {811u, 812u, 813u})
    {
        points.push_back(CreateObject<OKUL2ScreenPoint>(id));
        world->ScreenPoints.Items().push_back(points.back());
    }
    {
        ScopedUndoStep step("Remove screen point");
        world->ScreenPoints.Erase(1);
    }
    ASSERT_EQ(world->ScreenPoints.Size(), 2u);
    ASSERT_TRUE(Undo());
    ASSERT_EQ(world->ScreenPoints.Size(), 3u);
    EXPECT_EQ(world->ScreenPoints.Items()[1], points[1]);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(world->ScreenPoints.Size(), 2u);

    {
        ScopedUndoStep step("Assign camera");
        points[0]->Owner.Set(camera);
    }
    ASSERT_TRUE(Undo());
    EXPECT_EQ(points[0]->Owner.current, nullptr);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(points[0]->Owner.current, camera);

    // A record naming an object of another class settles to none and reports it.
    VXObject* tracker = CreateObject<TrackerPointOfItsKind>(820);
    const rapidjson::Document record = Parse("{\"Prev\":4294967295,\"Current\":820}");
    EXPECT_FALSE(points[0]->Owner.DeserializeChange(record, false));
    EXPECT_EQ(points[0]->Owner.current, nullptr);
    EXPECT_TRUE(world->ZovAdaru.DeserializeChange(record, false));
    EXPECT_EQ(world->ZovAdaru.current, tracker);
    EXPECT_TRUE(world->ZovAdaru.DeserializeChange(record, true));
    EXPECT_EQ(world->ZovAdaru.current, nullptr);
}

TEST_F(PointWorld, WorldPointsWithTrackerAndCameraBecomeAlignmentReferences)
{
    VXObject* tracker = CreateObject<TrackerPointOfItsKind>(900);
    VXObject* camera = Camera(901);
    struct Case
    {
        bool tracker, owner, positioned;
        size_t references;
    };
    const Case cases[] = {{true, true, true, 1}, {false, true, true, 0}, {true, false, true, 0}, {true, true, false, 0}};
    for (const Case& c : cases)
    {
        OKUL2WorldPoint* world = CreateObjectWithNewId<OKUL2WorldPoint>();
        if (c.tracker) world->ZovAdaru.SetSilently(tracker);
        OKUL2ScreenPoint* screen = CreateObjectWithNewId<OKUL2ScreenPoint>();
        screen->ScreenPos.SetSilently({0.5f, 0.25f});
        if (c.owner) screen->Owner.SetSilently(camera);
        world->ScreenPoints.Items().push_back(screen);
        const auto references = WorldPointReferencesOf({world}, [&](VXObject* point, glm::vec3& position) {
            EXPECT_EQ(point, tracker);
            position = {1.0f, 2.0f, 3.0f};
            return c.positioned;
        });
        ASSERT_EQ(references.size(), c.references);
        if (c.references)
        {
            EXPECT_EQ(references[0].world, glm::vec3(1.0f, 2.0f, 3.0f));
            ASSERT_EQ(references[0].streams.size(), 1u);
            EXPECT_EQ(references[0].streams[0].cameraId, 901u);
            EXPECT_EQ(references[0].streams[0].normalised, cv::Point2f(0.5f, 0.25f));
        }
    }
}
