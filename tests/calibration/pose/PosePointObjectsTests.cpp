// A pose setup's points as objects of the master list: read from a project they are live objects
// in the setup's collections, with their stored ids and pairs, while the setup is written back
// as it was read; every edit is one undo step made of the points' own records (created,
// property changed, removed, the collection), and undo and redo put the setup back exactly.
#include "stage/objects/ProjectorTestKit.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/okul2/Okul2Points.h"
#include "calibration/pose/PoseSetupEditing.h"
#include "calibration/pose/PoseSetupModel.h"
#include "core/object/LiveEdits.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "core/util/ObjectHousekeeping.h"
#include "stage/ObjectsWindow.h"
#include "stage/objects/PoseEstimationSetup.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

using namespace projectortest;

namespace
{
// Numbers a float does not hold, whole numbers, the three forms of an unset pair, a key-only
// point and a member of a later version: what the setup must write back unchanged.
const char* const kSetup = R"({"CalOnChange":false,"AutoAssignType":0,"Helpers":false,"HelperLabels":false,)"
                           R"("MarkerLabels":true,"MarkerPopup":false,"Results.Error":-1,"SelectionMode":0,)"
                           R"("ResolveAlgorithm":0,"FilterVisiblePoints":false,)"
                           R"("Points.Optitrack":[{"VXId":7031,"VXType":42,"Name":"5","Nodes":[0.25,0.3,0.75,0.8],)"
                           R"("Active":false,"Offset":[3,-4],"VirtualPoint":7012}],)"
                           R"("Points.Projected":[{"VXId":7021,"VXType":41,"ScreenPos":[0.1234567890123,0.5],"VirtualPoint":7012},)"
                           R"({"VXId":7022,"VXType":41,"ScreenPos":[1,0],"VirtualPoint":-1},)"
                           R"({"VXId":7023,"VXType":41,"ScreenPos":[0.5,0.5],"VirtualPoint":null},)"
                           R"({"VXId":7024,"VXType":41,"ScreenPos":[0.5,0.5]}],)"
                           R"("Points.Virtual":[{"VXId":7011,"VXType":40,"WorldPos":[1.5,-2.25,3.0000000001],"Name":"Point 1","ZovAdaru":-1},)"
                           R"({"VXId":7012,"VXType":40,"WorldPos":[0,1,2],"Name":"Corner","ZovAdaru":901},)"
                           R"({"VXId":0,"VXType":40,"ID":"ABCDEFGHIJKLMNOP","WorldPos":[4,5,6],"Name":"Keyed","ZovAdaru":-1}],)"
                           R"("LaterMember":{"a":[1,2.5,"x"]}})";

class PosePointObjectsTest : public ProjectorFixture
{
protected:
    void SetUp() override
    {
        ProjectorFixture::SetUp();
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
        link = nullptr;
        for (int32_t kind : kPosePointKinds) RegisterObjectUndoHandlers(kind, CalibrationPointUndoHandlers(kind));
        p = AddProjector();
        rapidjson::Document doc;
        doc.Parse(kSetup);
        ASSERT_FALSE(doc.HasParseError());
        p->PoseSetup->ReadJson(doc);
        model = PoseModelOf(*p->PoseSetup);
        ASSERT_NE(model, nullptr);
        undo->ClearHistory();
    }
    void TearDown() override
    {
        for (int32_t kind : kPosePointKinds) UnregisterObjectUndoHandlers(kind);
        ProjectorFixture::TearDown();
    }
    std::string Written() { return p->PoseSetup->ContentJson(); }
    template <class T>
    T* Object(uint32_t id)
    {
        return dynamic_cast<T*>(FindObjectById(id));
    }
    // The kinds of the events of the newest history entry, as "stage/event/kind or property".
    std::multiset<std::string> LastStepEvents()
    {
        std::multiset<std::string> out;
        if (undo->History().empty()) return out;
        rapidjson::Document doc;
        doc.Parse(undo->History().back().record.c_str());
        for (const auto& e : doc["UndoRedo"].GetArray())
        {
            std::string text = std::to_string(e["Stage"].GetInt()) + "/" + std::to_string(e["Event"].GetInt()) + "/";
            if (e.HasMember("PropId")) text += "p" + std::to_string(e["PropId"].GetUint());
            else if (e["Data"].HasMember("VXType")) text += "k" + std::to_string(e["Data"]["VXType"].GetInt());
            out.insert(text);
        }
        return out;
    }

    VProjector* p = nullptr;
    PoseSetupModel* model = nullptr;
};
} // namespace

TEST_F(PosePointObjectsTest, StoredPointsAreObjectsOfTheSetupAndTheSetupIsWrittenAsRead)
{
    EXPECT_EQ(Written(), kSetup);
    // Every point is a live object of its kind with its stored id, listed in its collection.
    auto* corner = Object<PoseVirtualPoint>(7012);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->WorldPos.current, glm::vec3(0, 1, 2));
    EXPECT_STREQ(corner->Name.Text(), "Corner");
    EXPECT_EQ(corner->Setup, p->PoseSetup);
    auto* projected = Object<PoseProjectedPoint>(7021);
    ASSERT_NE(projected, nullptr);
    EXPECT_EQ(projected->VirtualPoint.current, corner);
    EXPECT_EQ(Object<PoseProjectedPoint>(7022)->VirtualPoint.current, nullptr);
    auto* marker = Object<OptitrackPoseProjectedPoint>(7031);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->VirtualPoint.current, corner);
    EXPECT_EQ(marker->Offset.current, glm::ivec2(3, -4));
    EXPECT_FALSE(marker->Active.current);
    const auto virtuals = model->PointObjects(0);
    ASSERT_EQ(virtuals.size(), 3u);
    EXPECT_EQ(virtuals[1], corner);
    EXPECT_STREQ(virtuals[2]->Key(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(model->PointObjects(1).size(), 4u);
    EXPECT_EQ(model->PointObjects(2).size(), 1u);
    for (uint32_t id : {kPoseSetupVirtualPointsId, kPoseSetupProjectedPointsId, kPoseSetupOptitrackPointsId})
        EXPECT_NE(p->PoseSetup->FindProperty(id), nullptr) << id;

    // A second projector read from the same text cannot take the ids (they are taken): its
    // points are objects with ids of their own, and it still writes the text it read.
    VProjector* copy = AddProjector();
    rapidjson::Document doc;
    doc.Parse(kSetup);
    copy->PoseSetup->ReadJson(doc);
    EXPECT_EQ(copy->PoseSetup->ContentJson(), kSetup);
    PoseSetupModel* other = PoseModelOf(*copy->PoseSetup);
    ASSERT_EQ(other->PointObjects(0).size(), 3u);
    EXPECT_NE(other->PointObjects(0)[1], corner);

    // Removing the projector takes its points with it.
    std::vector<VXObject*> points;
    for (int list = 0; list < 3; ++list)
        for (VXObject* point : other->PointObjects(list)) points.push_back(point);
    ASSERT_EQ(points.size(), 8u);
    auto& actors = root->ActorCollection.Items();
    actors.erase(std::remove(actors.begin(), actors.end(), copy), actors.end());
    RemoveObject(copy);
    for (VXObject* point : points) EXPECT_FALSE(IsObjectListed(point));
    EXPECT_EQ(Object<PoseVirtualPoint>(7012), corner) << "the first projector's points stay";
}

// Each edit is one undo step made of the points' own records; undo and redo give back the
// setup exactly as it was written before and after, numbers in their stored form included.
TEST_F(PosePointObjectsTest, EachEditIsOneStepOfThePointsOwnRecordsAndUndoGivesTheSetupBackExactly)
{
    struct Case
    {
        const char* name;
        std::function<void()> edit;
        std::multiset<std::string> events;
    };
    const std::string kCreated = "8/7/", kRemoved = "8/8/", kProperty = "0/6/p";
    const std::vector<Case> cases = {
        {"add a pair",
         [&] {
             model->AutoAssignType = 1;
             AddVirtualPoint(*model, {7, 8, 9}, {0.2f, 0.3f}, {1920, 1080});
             AddVirtualPoint(*model, {1, 1, 1}, {0.2f, 0.3f}, {1920, 1080});
             AddProjectedPoint(*model, {0.7f, 0.1f}, {1920, 1080});
             AddProjectedPoint(*model, {0.6f, 0.1f}, {1920, 1080});
             AddProjectedPoint(*model, {0.5f, 0.1f}, {1920, 1080});
         },
         {kCreated + "k40", kCreated + "k40", kCreated + "k41", kCreated + "k41", kCreated + "k41",
          kProperty + "220", kProperty + "121", kProperty + "122", kProperty + "225"}},
        {"drag a projected point",
         [&] {
             model->ProjectedPoints[0].screen[0] = PoseNumber(0.75f);
             model->ProjectedPoints[0].screen[1] = PoseNumber(0.25f);
         },
         {kProperty + "43"}},
        {"pair a point elsewhere", [&] { model->ProjectedPoints[1].virtualPointId = 7011; },
         {kProperty + "220"}},
        {"move a marker's offset", [&] { model->OptitrackPoints[0].offset[0] = 9; },
         {kProperty + "221"}},
        {"delete a paired virtual point",
         [&] { RemoveVirtualPoint(*model, 1); },
         {kProperty + "220", kProperty + "222", kProperty + "121", kRemoved + "k40"}},
        {"delete a projected point", [&] { RemoveProjectedPoint(*model, 0); },
         {kProperty + "122", kRemoved + "k41"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        undo->ClearHistory();
        const std::string before = Written();
        {
            PoseSetupEdit edit(*p->PoseSetup);
            c.edit();
        }
        const std::string after = Written();
        ASSERT_NE(after, before);
        ASSERT_EQ(undo->History().size(), 1u) << "one step";
        EXPECT_EQ(LastStepEvents(), c.events);
        EXPECT_EQ(undo->History().back().record.find("Points."), std::string::npos)
            << "the setup's own record holds no points";

        model->SolveStatus = PoseSolveStatus_Solved;
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(Written(), before);
        EXPECT_EQ(model->SolveStatus, PoseSolveStatus_NotSolved) << "the points changed after the solve";
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(Written(), after);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(Written(), before);
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(Written(), after);

        // The objects are what the records say.
        const auto virtuals = model->PointObjects(0);
        ASSERT_EQ(virtuals.size(), model->VirtualPoints.size());
        for (size_t i = 0; i < virtuals.size(); ++i)
            EXPECT_EQ(static_cast<PoseVirtualPoint*>(virtuals[i])->WorldPos.current, model->VirtualPoints[i].World());
        const auto projected = model->PointObjects(1);
        ASSERT_EQ(projected.size(), model->ProjectedPoints.size());
        for (size_t i = 0; i < projected.size(); ++i)
        {
            auto* q = static_cast<PoseProjectedPoint*>(projected[i]);
            const int v = model->FindVirtualPoint(model->ProjectedPoints[i].virtualPointId);
            EXPECT_EQ(q->VirtualPoint.current, v >= 0 ? virtuals[v] : nullptr) << i;
        }
    }
}

// An undo of an edit puts back the exact stored text of what it changed: a number a float does
// not hold, dragged and undone, and a deleted point read from the file, brought back.
TEST_F(PosePointObjectsTest, UndoPutsBackNumbersAsTheyWereStored)
{
    const std::string stored = Written();
    {
        PoseSetupEdit edit(*p->PoseSetup);
        model->ProjectedPoints[0].screen[0] = PoseNumber(0.9f);
        model->VirtualPoints[0].world[2] = PoseNumber(8.0f);
    }
    {
        PoseSetupEdit edit(*p->PoseSetup);
        RemoveVirtualPoint(*model, 0);
        RemoveProjectedPoint(*model, 0);
    }
    EXPECT_EQ(Object<PoseVirtualPoint>(7011), nullptr);
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Written(), stored);
    EXPECT_NE(Object<PoseVirtualPoint>(7011), nullptr);
}

// A peer's record of a point changes the point and, through it, the setup's records.
TEST_F(PosePointObjectsTest, ARecordAppliedOnAnotherMachineReachesTheSetup)
{
    std::string record;
    {
        PoseSetupEdit edit(*p->PoseSetup);
        model->VirtualPoints[1].world[0] = PoseNumber(42.0f);
        model->VirtualPoints[1].name = "Moved";
    }
    record = undo->History().back().record;
    const std::string moved = Written();
    ASSERT_TRUE(undo->Undo());
    ASSERT_NE(Written(), moved);
    // As a peer applies it: the record alone, not through this machine's history.
    ASSERT_TRUE(ApplyUndoRecord(record, false));
    EXPECT_EQ(Written(), moved);
    EXPECT_FLOAT_EQ(model->VirtualPoints[1].world[0], 42.0f);
}

// A removed tracker point is no longer followed by the virtual point's object either.
TEST_F(PosePointObjectsTest, ARemovedTrackerPointIsLetGoByTheObjects)
{
    auto* corner = Object<PoseVirtualPoint>(7012);
    ASSERT_NE(corner, nullptr);
    model->VirtualPoints[1].zovAdaruId = 901;
    EXPECT_TRUE(model->ForgetObject(901));
    EXPECT_EQ(corner->ZovAdaru.current, nullptr);
    EXPECT_EQ(model->VirtualPoints[1].zovAdaruId, -1);
}

// A point removed behind its setup's back (a record that failed half-way) is passed over: the
// setup's records drop it and the next edit goes on with the others.
TEST_F(PosePointObjectsTest, APointRemovedBehindTheSetupsBackIsPassedOver)
{
    RemoveObject(Object<PoseProjectedPoint>(7024));
    model->TakePointObjects();
    ASSERT_EQ(model->ProjectedPoints.size(), 3u);
    EXPECT_EQ(model->PointObjects(1).size(), 3u);
    {
        PoseSetupEdit edit(*p->PoseSetup);
        AddProjectedPoint(*model, {0.4f, 0.4f}, {1920, 1080});
    }
    ASSERT_EQ(model->PointObjects(1).size(), 4u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(model->ProjectedPoints.size(), 3u);
}

// A pasted projector's setup names its own points: each point of the copy is written under the
// id its object holds and its pairs join the copy's own points, so the copy's record, which
// a redo and the cluster peers make the copy from, brings back the points the later edits name.
TEST_F(PosePointObjectsTest, APastedProjectorsSetupNamesItsOwnPoints)
{
    ObjectsWindow& window = GetObjectsWindow();
    window.ClearSelection();
    window.SelectActor(p, false, false);
    window.CopySelectionToClipboard(false);
    ASSERT_FALSE(GetClipboardText().empty());
    {
        ScopedUndoStep step("Paste");
        window.PasteFromClipboard();
    }
    auto copyOf = [this]() -> VProjector* {
        for (ViewportActor* a : root->ActorCollection.Items())
            if (auto* projector = dynamic_cast<VProjector*>(a); projector && projector != p) return projector;
        return nullptr;
    };
    VProjector* copy = copyOf();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->PoseSetup, nullptr);
    PoseSetupModel* other = PoseModelOf(*copy->PoseSetup);
    ASSERT_NE(other, nullptr);
    const auto virtuals = other->PointObjects(0);
    const auto projected = other->PointObjects(1);
    const auto markers = other->PointObjects(2);
    ASSERT_EQ(virtuals.size(), 3u);
    ASSERT_EQ(projected.size(), 4u);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_NE(virtuals[1], Object<PoseVirtualPoint>(7012));
    EXPECT_EQ(static_cast<PoseProjectedPoint*>(projected[0])->VirtualPoint.current, virtuals[1]);
    EXPECT_EQ(static_cast<OptitrackPoseProjectedPoint*>(markers[0])->VirtualPoint.current, virtuals[1]);

    auto idsWritten = [](VProjector& projector) {
        rapidjson::Document written;
        written.Parse(projector.PoseSetup->ContentJson().c_str());
        EXPECT_FALSE(written.HasParseError());
        std::vector<uint32_t> ids;
        for (const char* list : {"Points.Virtual", "Points.Projected", "Points.Optitrack"})
            for (const auto& e : written[list].GetArray()) ids.push_back(e["VXId"].GetUint());
        ids.push_back(written["Points.Projected"][0]["VirtualPoint"].GetUint());
        ids.push_back(written["Points.Optitrack"][0]["VirtualPoint"].GetUint());
        return ids;
    };
    auto idsHeld = [](VProjector& projector) {
        PoseSetupModel* m = PoseModelOf(*projector.PoseSetup);
        std::vector<uint32_t> ids;
        for (int list : {0, 1, 2})
            for (VXObject* point : m->PointObjects(list)) ids.push_back(point->VXId());
        ids.push_back(m->PointObjects(0)[1]->VXId());
        ids.push_back(m->PointObjects(0)[1]->VXId());
        return ids;
    };
    EXPECT_EQ(idsWritten(*copy), idsHeld(*copy));
    const std::vector<uint32_t> held = idsHeld(*copy);

    // Undone and redone, the copy comes back from its record with the same points.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(copyOf(), nullptr);
    ASSERT_TRUE(undo->Redo());
    copy = copyOf();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(idsHeld(*copy), held);
    EXPECT_EQ(idsWritten(*copy), held);
    // The original keeps its stored points.
    EXPECT_EQ(Written(), kSetup);
}

// Points read in the older form have no stored id: they take the ids of their objects, so that
// the pairs between them are written by those ids and come back when the project is read again
// (or when an undo brings the projector back from its record).
TEST_F(PosePointObjectsTest, PointsReadInTheOlderFormKeepTheirPairsWhenWrittenAndReadAgain)
{
    const char* const older = R"({"Visualizer": [{"world_screen": [1, 2, 3, 0.5, 0.25]},)"
                              R"( {"world_screen": [4, 5, 6, 0.75, 0.5]}],)"
                              R"( "Stream": [{"screen": [0.1, 0.2]}, {"screen": [0.3, 0.4]}]})";
    VProjector* first = AddProjector();
    rapidjson::Document doc;
    doc.Parse(older);
    ASSERT_FALSE(doc.HasParseError());
    first->PoseSetup->ReadJson(doc);
    PoseSetupModel* read = PoseModelOf(*first->PoseSetup);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->BuildCorrespondences().size(), 2u);

    rapidjson::Document written;
    const std::string text = first->PoseSetup->ContentJson();
    written.Parse(text.c_str());
    ASSERT_FALSE(written.HasParseError()) << text;
    const auto virtuals = read->PointObjects(0);
    ASSERT_EQ(virtuals.size(), 2u);
    for (rapidjson::SizeType i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(written["Points.Virtual"][i]["VXId"].GetUint(), virtuals[i]->VXId()) << text;
        ASSERT_TRUE(written["Points.Projected"][i]["VirtualPoint"].IsUint()) << text;
        EXPECT_EQ(written["Points.Projected"][i]["VirtualPoint"].GetUint(), virtuals[i]->VXId()) << text;
    }

    VProjector* again = AddProjector();
    again->PoseSetup->ReadJson(written);
    PoseSetupModel* reread = PoseModelOf(*again->PoseSetup);
    ASSERT_NE(reread, nullptr);
    const auto pairs = reread->BuildCorrespondences();
    ASSERT_EQ(pairs.size(), 2u) << text;
    EXPECT_EQ(pairs[0].world, glm::vec3(1, 2, 3));
    EXPECT_EQ(pairs[1].world, glm::vec3(4, 5, 6));
}

// A point stored by its 16-letter key alone is written back with "VXId" 0 and its key; a pair
// made to it (by the automatic pairing as a projected point is added, or picked for a marker
// point) names it by that key, so that the pair comes back when the project is read again, in
// a second setup read from the same text too.
TEST_F(PosePointObjectsTest, APairToAPointStoredByItsKeyAloneIsWrittenAndReadAgain)
{
    const char* const keyed = R"({"Points.Virtual": [{"ID": "QRSTUVWXYZabcdef", "WorldPos": [1, 2, 3], "Name": "Keyed"},)"
                              R"( {"VXId": 7111, "WorldPos": [4, 5, 6], "Name": "Numbered"}],)"
                              R"( "Points.Optitrack": [{"VXId": 7131, "Name": "3"}]})";
    VProjector* first = AddProjector();
    rapidjson::Document doc;
    doc.Parse(keyed);
    ASSERT_FALSE(doc.HasParseError());
    first->PoseSetup->ReadJson(doc);
    PoseSetupModel* read = PoseModelOf(*first->PoseSetup);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->VirtualPoints.size(), 2u);
    read->AutoAssignType = 1;
    {
        PoseSetupEdit edit(*first->PoseSetup);
        AddProjectedPoint(*read, {0.25f, 0.5f}, {1920, 1080});
        read->OptitrackPoints[0].virtualPointId = -2; // the keyed point, as the marker list's pick names it
        read->OptitrackPoints[0].marker = {0.5f, 0.5f};
    }
    ASSERT_EQ(read->BuildCorrespondences().size(), 1u);

    const std::string text = first->PoseSetup->ContentJson();
    rapidjson::Document written;
    written.Parse(text.c_str());
    ASSERT_FALSE(written.HasParseError()) << text;
    // The keyed point stays as it was stored.
    EXPECT_EQ(written["Points.Virtual"][0]["VXId"].GetUint(), 0u) << text;
    EXPECT_STREQ(written["Points.Virtual"][0]["ID"].GetString(), "QRSTUVWXYZabcdef") << text;

    for (int copy = 0; copy < 2; ++copy)
    {
        SCOPED_TRACE(copy);
        VProjector* again = AddProjector();
        rapidjson::Document d;
        d.Parse(text.c_str());
        again->PoseSetup->ReadJson(d);
        PoseSetupModel* reread = PoseModelOf(*again->PoseSetup);
        ASSERT_NE(reread, nullptr);
        ASSERT_EQ(reread->ProjectedPoints.size(), 1u);
        ASSERT_EQ(reread->OptitrackPoints.size(), 1u);
        EXPECT_EQ(reread->FindVirtualPoint(reread->ProjectedPoints[0].virtualPointId), 0) << text;
        EXPECT_EQ(reread->FindVirtualPoint(reread->OptitrackPoints[0].virtualPointId), 0) << text;
        // Its objects are paired as well, and it writes the text it read.
        const auto virtuals = reread->PointObjects(0);
        ASSERT_EQ(virtuals.size(), 2u);
        EXPECT_EQ(static_cast<PoseProjectedPoint*>(reread->PointObjects(1)[0])->VirtualPoint.current, virtuals[0]);
        EXPECT_EQ(static_cast<OptitrackPoseProjectedPoint*>(reread->PointObjects(2)[0])->VirtualPoint.current,
                  virtuals[0]);
        EXPECT_EQ(again->PoseSetup->ContentJson(), text);
    }
}

// A peer's whole setup (a drag in progress arrives so) keeps the objects of the points it names:
// those with ids by their ids, one stored by its 16-letter key alone by that key, so that the
// same object keeps its key and its pairs, and no object is made for it again and again.
TEST_F(PosePointObjectsTest, APeersWholeSetupKeepsTheObjectOfAPointStoredByItsKeyAlone)
{
    const char* const paired = R"({"Points.Virtual": [{"VXId": 0, "ID": "QRSTUVWXYZabcdef", "WorldPos": [1, 2, 3], "Name": "Keyed"}],)"
                               R"( "Points.Projected": [{"VXId": 7141, "ScreenPos": [0.25, 0.5], "VirtualPoint": "QRSTUVWXYZabcdef"}]})";
    VProjector* follower = AddProjector();
    rapidjson::Document doc;
    doc.Parse(paired);
    ASSERT_FALSE(doc.HasParseError());
    follower->PoseSetup->ReadJson(doc);
    PoseSetupModel* read = PoseModelOf(*follower->PoseSetup);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->PointObjects(0).size(), 1u);
    VXObject* keyed = read->PointObjects(0)[0];
    ASSERT_STREQ(keyed->Key(), "QRSTUVWXYZabcdef");
    auto* projected = Object<PoseProjectedPoint>(7141);
    ASSERT_NE(projected, nullptr);
    ASSERT_EQ(projected->VirtualPoint.current, keyed);
    const std::string whole = follower->PoseSetup->ContentJson();
    const size_t objects = MasterObjectCount();
    for (int time = 0; time < 3; ++time)
    {
        SCOPED_TRACE(time);
        ASSERT_TRUE(ApplyLiveEditsMessage("{\"Edits\": [{\"ObjectId\": " + std::to_string(follower->PoseSetup->VXId()) +
                                          ", \"PropId\": " + std::to_string(kPoseSetupPointsRecordId) +
                                          ", \"Data\": {\"Prev\": " + whole + ", \"Current\": " + whole + "}}]}"));
        read = PoseModelOf(*follower->PoseSetup);
        ASSERT_EQ(read->PointObjects(0).size(), 1u);
        ASSERT_EQ(read->PointObjects(0)[0], keyed) << "the same object, found by its key";
        ASSERT_TRUE(IsObjectListed(keyed));
        EXPECT_STREQ(keyed->Key(), "QRSTUVWXYZabcdef");
        EXPECT_EQ(projected->VirtualPoint.current, keyed) << "the pair holds";
        EXPECT_EQ(MasterObjectCount(), objects) << "no object is made again";
        EXPECT_EQ(follower->PoseSetup->ContentJson(), whole);
    }
}
