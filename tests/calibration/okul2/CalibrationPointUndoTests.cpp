// The calibration points' creation and removal as undo events: every kind comes back with its
// id, members and references when its removal is undone and goes again on redo; a world point
// takes back its live screen points; a point erased from a list returns to its place; a record
// of one kind never removes an object of another.
#include "calibration/okul2/Okul2Points.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "stage/objects/MarkerAndNull.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>

namespace
{
class TrackerPoint : public VXObject
{
public:
    explicit TrackerPoint(uint32_t id) : VXObject(id, VXType_TransformCoordinator) {}
    void WriteJson(JsonWriter&) override {}
};

std::string Text(VXObject& object)
{
    std::string out;
    JsonWriter w(out, JsonWriter::UndoStyle());
    w.StartObject();
    WriteObjectIdentity(object, w);
    object.WriteJson(w);
    w.EndObject();
    return out;
}

class PointUndo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        for (int32_t kind : kPosePointKinds) RegisterObjectUndoHandlers(kind, CalibrationPointUndoHandlers(kind));
        for (int32_t kind : kOkul2PointKinds) RegisterObjectUndoHandlers(kind, CalibrationPointUndoHandlers(kind));
        tracker = CreateObject<TrackerPoint>(900);
        VNullObject* c = CreateObject<VNullObject>(901, glm::vec3(0.0f), false);
        c->Type = ViewportActorType_Okul;
        camera = c;
    }
    void TearDown() override
    {
        for (int32_t kind : kPosePointKinds) UnregisterObjectUndoHandlers(kind);
        for (int32_t kind : kOkul2PointKinds) UnregisterObjectUndoHandlers(kind);
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
    }
    std::unique_ptr<UndoController> undo;
    VXObject* tracker = nullptr;
    VXObject* camera = nullptr;
};
} // namespace

TEST_F(PointUndo, EveryKindComesBackWithItsIdMembersAndReferences)
{
    PoseVirtualPoint* pair = CreateObject<PoseVirtualPoint>(950);
    struct Case
    {
        const char* what;
        std::function<VXObject*()> make;
    };
    const Case cases[] = {
        {"virtual point",
         [&]() -> VXObject* {
             auto* p = CreateObject<PoseVirtualPoint>(10);
             p->WorldPos.SetSilently(glm::vec3(1.5f, -2.0f, 3.25f));
             p->Name.SetText("Corner");
             p->ZovAdaru.SetSilently(tracker);
             return p;
         }},
        {"projected point",
         [&]() -> VXObject* {
             auto* p = CreateObject<PoseProjectedPoint>(11);
             p->ScreenPos.SetSilently(glm::vec2(0.125f, 0.75f));
             p->VirtualPoint.SetSilently(pair);
             return p;
         }},
        {"marker point",
         [&]() -> VXObject* {
             auto* p = CreateObject<OptitrackPoseProjectedPoint>(12);
             p->Name.SetText("7");
             p->Active.SetSilently(false);
             p->Offset.SetSilently(glm::ivec2(3, -4));
             p->VirtualPoint.SetSilently(pair);
             return p;
         }},
        {"screen point",
         [&]() -> VXObject* {
             auto* p = CreateObject<OKUL2ScreenPoint>(13);
             p->Name.SetText("S");
             p->ScreenPos.SetSilently(glm::vec2(0.5f, 0.25f));
             p->Owner.SetSilently(camera);
             return p;
         }},
        {"world point",
         [&]() -> VXObject* {
             auto* p = CreateObject<OKUL2WorldPoint>(14);
             p->Name.SetText("W");
             p->ZovAdaru.SetSilently(tracker);
             return p;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VXObject* point = c.make();
        const uint32_t id = point->VXId();
        const std::string before = Text(*point);
        const size_t count = MasterObjectCount();
        {
            ScopedUndoStep step("Remove point");
            GetUndoController()->RecordObjectRemoved(*point);
            RemoveObject(point);
        }
        ASSERT_EQ(FindObjectById(id), nullptr);
        ASSERT_TRUE(Undo());
        VXObject* back = FindObjectById(id);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Text(*back), before);
        EXPECT_EQ(MasterObjectCount(), count);
        ASSERT_TRUE(Redo());
        EXPECT_EQ(FindObjectById(id), nullptr);
        EXPECT_EQ(MasterObjectCount(), count - 1);

        // Made in one step: undo takes it away, redo makes it again as it was.
        VXObject* made = nullptr;
        {
            ScopedUndoStep step("Add point");
            made = c.make();
            GetUndoController()->RecordObjectCreated(*made);
        }
        ASSERT_TRUE(Undo());
        EXPECT_EQ(FindObjectById(id), nullptr);
        ASSERT_TRUE(Redo());
        ASSERT_NE(FindObjectById(id), nullptr);
        EXPECT_EQ(Text(*FindObjectById(id)), before);
    }
}

TEST_F(PointUndo, AWorldPointTakesBackItsLiveScreenPoints)
{
    OKUL2WorldPoint* world = CreateObject<OKUL2WorldPoint>(20);
    OKUL2ScreenPoint* kept = CreateObject<OKUL2ScreenPoint>(21);
    OKUL2ScreenPoint* gone = CreateObject<OKUL2ScreenPoint>(22);
    kept->Owner.SetSilently(camera);
    gone->ScreenPos.SetSilently(glm::vec2(0.25f, 0.5f));
    world->ScreenPoints.Items() = {kept, gone};
    const std::string before = Text(*world);
    {
        // The world point goes alone; one of its screen points went earlier.
        ScopedUndoStep step("Remove world point");
        GetUndoController()->RecordObjectRemoved(*world);
        RemoveObject(world);
        RemoveObject(gone);
    }
    const size_t count = MasterObjectCount();
    ASSERT_TRUE(Undo());
    auto* back = dynamic_cast<OKUL2WorldPoint*>(FindObjectById(20));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->ScreenPoints.Size(), 2u);
    EXPECT_EQ(back->ScreenPoints.Items()[0], kept); // the same object, no copy
    EXPECT_EQ(kept->Owner.current, camera);
    EXPECT_EQ(back->ScreenPoints.Items()[1]->VXId(), 22u);
    EXPECT_EQ(MasterObjectCount(), count + 2);
    EXPECT_EQ(Text(*back), before);
}

TEST_F(PointUndo, AnErasedPointReturnsToItsPlaceInTheList)
{
    OKUL2WorldPoint* world = CreateObject<OKUL2WorldPoint>(30);
    for (uint32_t id : {31u, 32u, 33u}) world->ScreenPoints.Items().push_back(CreateObject<OKUL2ScreenPoint>(id));
    world->ScreenPoints.Items()[1]->Name.SetText("middle");
    {
        ScopedUndoStep step("Remove screen point");
        OKUL2ScreenPoint* point = world->ScreenPoints.Items()[1];
        world->ScreenPoints.Erase(1);
        GetUndoController()->RecordObjectRemoved(*point);
        RemoveObject(point);
    }
    ASSERT_EQ(world->ScreenPoints.Size(), 2u);
    ASSERT_TRUE(Undo());
    ASSERT_EQ(world->ScreenPoints.Size(), 3u);
    EXPECT_EQ(world->ScreenPoints.Items()[1]->VXId(), 32u);
    EXPECT_EQ(world->ScreenPoints.Items()[1]->Name.Text(), std::string("middle"));
    ASSERT_TRUE(Redo());
    EXPECT_EQ(world->ScreenPoints.Size(), 2u);
    EXPECT_EQ(FindObjectById(32), nullptr);
}

TEST_F(PointUndo, ARecordOfOneKindRemovesNothingOfAnother)
{
    CreateObject<OKUL2ScreenPoint>(40);
    CreateObject<PoseVirtualPoint>(41);
    rapidjson::Document record;
    record.Parse("{\"VXId\": 40, \"VXType\": 48}");
    EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, record, true));
    EXPECT_NE(FindObjectById(40), nullptr);
    record.Parse("{\"VXId\": 41, \"VXType\": 41}");
    EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, record, true));
    EXPECT_NE(FindObjectById(41), nullptr);
    record.Parse("{\"VXType\": 40}");
    EXPECT_FALSE(ApplyObjectUndoEvent(UndoEvent_Create, record, true));
    // Another kind is not these handlers' to answer.
    EXPECT_FALSE(ApplyCalibrationPointUndoEvent(record, VXType_TransformCoordinator, false));
    record.Parse("{\"VXId\": 40, \"VXType\": 49}");
    EXPECT_TRUE(ApplyObjectUndoEvent(UndoEvent_Create, record, true));
    EXPECT_EQ(FindObjectById(40), nullptr);
}
