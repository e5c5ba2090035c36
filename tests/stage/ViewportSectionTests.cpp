#include "stage/StageTestKit.h"

#include "stage/ViewportMeasures.h"
#include "ui/CapturedLog.h"

#include <map>

using namespace stagetest;

class ViewportSectionTest : public StageTest
{
protected:
    // Reads a section into an empty stage.
    void Load(const std::string& text)
    {
        ClearStage();
        rapidjson::Document d = Parse(text);
        ASSERT_FALSE(d.HasParseError()) << text;
        EXPECT_TRUE(ReadViewportSection(d));
        ResolveStageObjectsAfterLoad();
    }
    std::map<uint32_t, glm::mat4> ModelMatrices()
    {
        std::map<uint32_t, glm::mat4> out;
        for (ViewportActor* a : CollectEveryActor())
        {
            a->UpdateWorldMatrix();
            out[a->VXId()] = a->GetModelMatrix();
        }
        return out;
    }
};

TEST_F(ViewportSectionTest, AnEmptyStageWritesOnlyTheFolderArraysAndTheOptions)
{
    const std::string text = WriteSection();
    EXPECT_EQ(text, R"({"Collections": [],"CanCollections": [],"CamMode": 0,"CamSmooth": false,"CamAngle": 60,)"
                    R"("ShowLabels": false,"HideVirtual": false,"ViewAngle": 60,"Cols": 3})");
}

TEST_F(ViewportSectionTest, SaveLoadSaveGivesTheSameBytesAndMatricesForNestedScaledRotatedParents)
{
    TestObject* canvas = Add(ViewportActorType_Canvas, {0, 3, 0}, "Canvas 1");
    TestObject* top = Add(ViewportActorType_NullObject, {1, 2, 3}, "Top");
    top->Size.SetSilently({2, 0.5f, 3});
    top->Rotation.SetSilently(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)));
    TestObject* middle = Add(ViewportActorType_NullObject, {4, 0, 1}, "Middle");
    middle->Size.SetSilently({1.5f, 1.5f, 1.5f});
    middle->Rotation.SetSilently(glm::angleAxis(glm::radians(-70.0f), glm::normalize(glm::vec3(1, 1, 0))));
    TestObject* leaf = Add(ViewportActorType_Primitive, {-2, 1, 5}, "Leaf");
    leaf->Size.SetSilently({2, 1, 0.25f});
    AttachActorToParent(middle, top, false);
    AttachActorToParent(leaf, middle, false);
    TestObject* projector = Add(ViewportActorType_Projector, {0, 0, 8}, "Projector");
    projector->ObservedObjects.items = {leaf, canvas};
    VXObjectCollection* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    folder->Name.SetText("Rig");
    ObjectCollectionList().push_back(folder);
    folder->Children.items.push_back(projector);
    projector->Collection.SetSilently(folder);

    const uint32_t projectorId = projector->VXId();
    const auto before = ModelMatrices();
    const std::string first = WriteSection();
    ASSERT_NO_FATAL_FAILURE(Load(first));
    const std::string second = WriteSection();
    EXPECT_EQ(first, second);
    const auto after = ModelMatrices();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [id, m] : before)
    {
        ASSERT_TRUE(after.count(id)) << id;
        ExpectMatNear(after.at(id), m, 2e-5f);
    }
    auto* loadedProjector = FindActorByVXId(projectorId);
    ASSERT_NE(loadedProjector, nullptr);
    EXPECT_EQ(loadedProjector->ObservedObjects.Size(), 2u);
    ASSERT_NE(loadedProjector->Collection.current, nullptr);
    EXPECT_STREQ(loadedProjector->Collection.current->Name.Text(), "Rig");
    // Once more: a load of the second save keeps the bytes.
    ASSERT_NO_FATAL_FAILURE(Load(second));
    EXPECT_EQ(WriteSection(), first);
}

TEST_F(ViewportSectionTest, AChildListedBeforeItsParentIsAttachedAndKeepsItsWorldPose)
{
    ASSERT_NO_FATAL_FAILURE(Load(R"({"Objects": [
        {"VXId": 12, "VXType": 0, "Type": 11, "Name": "Child", "Parent": 11, "Pos": [5, 0, 0], "Rot": [0, 0, 0, 1]},
        {"VXId": 11, "VXType": 0, "Type": 9, "Name": "Group", "Pos": [1, 0, 0], "Size": [2, 2, 2],
         "Rot": [0, 0, 0.70710678, 0.70710678]}]})"));
    ViewportActor* child = FindActorByVXId(12);
    ViewportActor* group = FindActorByVXId(11);
    ASSERT_TRUE(child && group);
    EXPECT_EQ(child->Parent.current, group);
    child->UpdateWorldMatrix();
    EXPECT_NEAR(glm::distance(child->GetWorldPosition(), glm::vec3(5, 0, 0)), 0.0f, 1e-5f);
}

TEST_F(ViewportSectionTest, ObjectsTheirStoredIdDoesNotNameSaveTheirOwnPoseAgain)
{
    // Two stored with the pending id (a save made while a load was still giving out ids writes
    // them so) and two stored with one id, of which the second gets another one.
    const struct
    {
        const char* name;
        float pos[3];
        float rot[4];
    } stored[] = {
        {"First pending", {1, 2, 3}, {0, 0, 0, 1}},
        {"Second pending", {4, 5, 6}, {0, 0.38268343f, 0, 0.92387953f}},
        {"First of 31", {7, 8, 9}, {0, 0, 0, 1}},
        {"Second of 31", {-1, -2, -3}, {0.70710678f, 0, 0, 0.70710678f}},
    };
    ASSERT_NO_FATAL_FAILURE(Load(R"({"Objects": [
        {"VXId": 4294967294, "VXType": 0, "Type": 9, "Name": "First pending", "Pos": [1, 2, 3], "Rot": [0, 0, 0, 1]},
        {"VXId": 4294967294, "VXType": 0, "Type": 9, "Name": "Second pending", "Pos": [4, 5, 6],
         "Rot": [0, 0.38268343, 0, 0.92387953]},
        {"VXId": 31, "VXType": 0, "Type": 11, "Name": "First of 31", "Pos": [7, 8, 9], "Rot": [0, 0, 0, 1]},
        {"VXId": 31, "VXType": 0, "Type": 11, "Name": "Second of 31", "Pos": [-1, -2, -3],
         "Rot": [0.70710678, 0, 0, 0.70710678]}]})"));
    const rapidjson::Document saved = Parse(WriteSection());
    ASSERT_TRUE(saved.HasMember("Objects") && saved["Objects"].IsArray());
    for (const auto& s : stored)
    {
        const rapidjson::Value* found = nullptr;
        for (const rapidjson::Value& e : saved["Objects"].GetArray())
            if (std::string(e["Name"].GetString()) == s.name) found = &e;
        ASSERT_NE(found, nullptr) << s.name;
        for (rapidjson::SizeType i = 0; i < 3; ++i)
            EXPECT_NEAR((*found)["Pos"][i].GetDouble(), s.pos[i], 1e-6) << s.name << " Pos " << i;
        for (rapidjson::SizeType i = 0; i < 4; ++i)
            EXPECT_NEAR((*found)["Rot"][i].GetDouble(), s.rot[i], 1e-6) << s.name << " Rot " << i;
    }
}

// The Objects window lists the objects under groups, never under a canvas, whose own rows
// belong to the canvas browser. A file that puts an object under a canvas (listed before or
// after it) has the object kept at the top of the stage, where its world pose puts it, with
// a warning.
TEST_F(ViewportSectionTest, ACanvasIsNoParentOfAStageObject)
{
    for (const bool canvasFirst : {true, false})
    {
        SCOPED_TRACE(canvasFirst ? "canvas first" : "object first");
        CapturedLog log;
        const std::string canvas = R"({"VXId": 71, "VXType": 0, "Type": 0, "Name": "Wall", "Pos": [0, 2, 0]})";
        const std::string box = R"({"VXId": 72, "VXType": 0, "Type": 11, "Name": "Box", "Parent": 71, "Pos": [1, 0, 0]})";
        ASSERT_NO_FATAL_FAILURE(
            Load("{\"Objects\": [" + (canvasFirst ? canvas + ", " + box : box + ", " + canvas) + "]}"));
        ViewportActor* wall = FindActorByVXId(71);
        ViewportActor* object = FindActorByVXId(72);
        ASSERT_TRUE(wall && object);
        EXPECT_EQ(object->Parent.current, nullptr);
        EXPECT_TRUE(wall->Children.items.empty());
        const std::string warning = "\"Box\" cannot be placed under the canvas \"Wall\"";
        EXPECT_TRUE(log.Has("Viewport", warning)) << log.Text();
        const std::string text = log.Text();
        EXPECT_EQ(text.find(warning), text.rfind(warning)) << "warned once: " << text;
        UpdateStageObjects();
        EXPECT_NEAR(glm::distance(object->GetWorldPosition(), glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
        std::vector<ViewportActor*> top;
        CollectAllActors(top);
        EXPECT_NE(std::find(top.begin(), top.end(), object), top.end());
    }
}

TEST_F(ViewportSectionTest, ParentLoopsInAFileAreRefusedAndNothingElseIsLost)
{
    CapturedLog log;
    ASSERT_NO_FATAL_FAILURE(Load(R"({"Objects": [
        {"VXId": 21, "VXType": 0, "Type": 9, "Name": "A", "Parent": 22, "Pos": [1, 0, 0]},
        {"VXId": 22, "VXType": 0, "Type": 9, "Name": "B", "Parent": 21, "Pos": [0, 1, 0]},
        {"VXId": 23, "VXType": 0, "Type": 9, "Name": "Self", "Parent": 23, "Pos": [0, 0, 1]},
        {"VXId": 24, "VXType": 0, "Type": 2, "Name": "Label only"},
        {"VXType": 0, "Type": 9, "Name": "No reference"},
        {"VXId": 25, "VXType": 0, "Type": 13, "Name": "Marker", "Parent": 99}]})"));
    EXPECT_EQ(CollectEveryActor().size(), 4u);
    ViewportActor* a = FindActorByVXId(21);
    ViewportActor* b = FindActorByVXId(22);
    ViewportActor* self = FindActorByVXId(23);
    ASSERT_TRUE(a && b && self);
    // B names A, which is there already when B is read; A's parent B then would be a loop.
    EXPECT_EQ(b->Parent.current, a);
    EXPECT_EQ(a->Parent.current, nullptr);
    EXPECT_EQ(self->Parent.current, nullptr);
    EXPECT_TRUE(log.Has("Viewport", "\"A\" cannot be placed under \"B\""));
    EXPECT_TRUE(log.Has("Viewport", "\"Self\" cannot be placed under \"Self\""));
    UpdateStageObjects();
    EXPECT_NEAR(glm::distance(a->GetWorldPosition(), glm::vec3(1, 0, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(b->GetWorldPosition(), glm::vec3(0, 1, 0)), 0.0f, 1e-5f);
    EXPECT_EQ(FindActorByVXId(25)->Parent.current, nullptr);
}

TEST_F(ViewportSectionTest, OptionsAreTypeCheckedAndTheViewAngleIsReadLast)
{
    struct Case
    {
        const char* json;
        int32_t angle, cols, mode;
        bool smooth;
    };
    const Case cases[] = {
        {R"({"CamAngle": 40, "ViewAngle": 70, "Cols": 5, "CamMode": 1, "CamSmooth": true})", 70, 5, 1, true},
        {R"({"CamAngle": 40, "CamSmooth": 1, "Cols": 0})", 40, 1, 0, false},
        {R"({"ViewAngle": "wide", "Cols": 1000, "CamMode": 7})", 60, 32, 0, false},
        {R"({"Cols": -3.5, "CamMode": [1]})", 60, 1, 0, false},
    };
    for (const Case& c : cases)
    {
        GetViewportSectionOptions() = ViewportSectionOptions{};
        ASSERT_NO_FATAL_FAILURE(Load(c.json));
        const ViewportSectionOptions& o = GetViewportSectionOptions();
        EXPECT_EQ(o.viewAngle, c.angle) << c.json;
        EXPECT_EQ(o.columns, c.cols) << c.json;
        EXPECT_EQ(o.camMode, c.mode) << c.json;
        EXPECT_EQ(o.camSmooth, c.smooth) << c.json;
    }
    // A measure read without its keys comes back with its defaults.
    ClearMeasures();
    ASSERT_NO_FATAL_FAILURE(Load(R"({"Measures": [{"VXId": 3, "VXType": 27}]})"));
    EXPECT_NE(WriteSection().find(R"("Measures": [{"VXId": 3,"VXType": 27,"Name": "Measure 1","Visible": true,)"
                                  R"("Pt1": [0.0, 0.0, 0.0],"Pt2": [0.0, 0.0, 0.0]}])"),
              std::string::npos)
        << WriteSection();
    ClearMeasures();
}

// An angle the viewport cannot show (none at all, a half turn or more) is not taken from the
// file: the section keeps the angle it had, so the next save writes the angle the operator sees.
TEST_F(ViewportSectionTest, AViewAngleOutsideOneTo179IsNotTakenAndNotWrittenBack)
{
    for (const char* json : {R"({"CamAngle": 0, "ViewAngle": 0})", R"({"CamAngle": 180, "ViewAngle": 180})",
                             R"({"ViewAngle": 500})", R"({"CamAngle": -40})", R"({"CamAngle": 40, "ViewAngle": 1e12})"})
    {
        GetViewportSectionOptions() = ViewportSectionOptions{};
        GetViewportSectionOptions().viewAngle = 75;
        CapturedLog log;
        ASSERT_NO_FATAL_FAILURE(Load(json));
        EXPECT_EQ(GetViewportSectionOptions().viewAngle, std::string(json).find("40,") != std::string::npos ? 40 : 75)
            << json;
        EXPECT_TRUE(log.Has("Viewport", "view angle")) << json;
        const std::string text = WriteSection();
        EXPECT_EQ(text.find(R"("ViewAngle": 500)"), std::string::npos) << json;
        EXPECT_EQ(text.find(R"("CamAngle": 0,)"), std::string::npos) << json;
        EXPECT_EQ(text.find(R"("CamAngle": 180,)"), std::string::npos) << json;
    }
    // The edges are angles the viewport shows.
    ASSERT_NO_FATAL_FAILURE(Load(R"({"ViewAngle": 179})"));
    EXPECT_EQ(GetViewportSectionOptions().viewAngle, 179);
    ASSERT_NO_FATAL_FAILURE(Load(R"({"ViewAngle": 1})"));
    EXPECT_EQ(GetViewportSectionOptions().viewAngle, 1);
    GetViewportSectionOptions() = ViewportSectionOptions{};
}

TEST_F(ViewportSectionTest, FoldersNestAndPendingParentsResolveByTheFrameStep)
{
    ASSERT_NO_FATAL_FAILURE(Load(R"({"Collections": [
        {"VXId": 31, "VXType": 24, "Name": "Inner", "Parent": 30},
        {"VXId": 30, "VXType": 24, "Name": "Outer"}],
      "Objects": [{"VXId": 32, "VXType": 0, "Type": 11, "Collection": 31}]})"));
    ASSERT_EQ(ObjectCollectionList().size(), 2u);
    auto* inner = ObjectCollectionList()[0];
    auto* outer = ObjectCollectionList()[1];
    EXPECT_EQ(inner->Parent.current, outer);
    EXPECT_EQ(outer->Collections.items, std::vector<VXObjectCollection*>{inner});
    EXPECT_EQ(FindActorByVXId(32)->Collection.current, inner);

    // A folder made later with a pending parent is linked by the per-frame step.
    auto* late = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    late->PendingParent.valid = true;
    late->PendingParent.byId = true;
    late->PendingParent.id = 30;
    ObjectCollectionList().push_back(late);
    root->ResolveCollectionReferences();
    EXPECT_EQ(late->Parent.current, outer);
    EXPECT_FALSE(late->PendingParent.valid);
}

TEST_F(ViewportSectionTest, CollectionParentLoopsInAFileAreRefusedAndTheFoldersStayReachable)
{
    // A folder that names its own sub-folder as parent would drop out of the browser (no folder
    // of the ring is at the top) and every walk down the ring would never end.
    CapturedLog log;
    ASSERT_NO_FATAL_FAILURE(Load(R"({"Collections": [
        {"VXId": 40, "VXType": 24, "Name": "A", "Parent": 41},
        {"VXId": 41, "VXType": 24, "Name": "B", "Parent": 40},
        {"VXId": 42, "VXType": 24, "Name": "Self", "Parent": 42}],
      "Objects": [{"VXId": 43, "VXType": 0, "Type": 11, "Name": "Member", "Collection": 40}]})"));
    ASSERT_EQ(ObjectCollectionList().size(), 3u);
    VXObjectCollection* a = ObjectCollectionList()[0];
    VXObjectCollection* b = ObjectCollectionList()[1];
    VXObjectCollection* self = ObjectCollectionList()[2];
    // A is linked under B first; B under A then would close the ring.
    EXPECT_EQ(a->Parent.current, b);
    EXPECT_EQ(b->Parent.current, nullptr);
    EXPECT_TRUE(a->Collections.items.empty());
    EXPECT_EQ(self->Parent.current, nullptr);
    EXPECT_TRUE(log.Has("Viewport", "\"B\" cannot be placed in \"A\""));

    // Folders made later with pending parents that name each other: the per-frame step links one.
    auto* x = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    auto* y = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    for (auto [folder, parent] : {std::pair{x, y}, std::pair{y, x}})
    {
        folder->PendingParent.valid = true;
        folder->PendingParent.byId = true;
        folder->PendingParent.id = parent->VXId();
        ObjectCollectionList().push_back(folder);
    }
    root->ResolveCollectionReferences();
    EXPECT_EQ(x->Parent.current, y);
    EXPECT_EQ(y->Parent.current, nullptr);

    // Selecting a folder with its contents ends, and takes the member along.
    ObjectsWindow& w = GetObjectsWindow();
    w.ClearSelection();
    w.SelectCollection(b, true, false);
    EXPECT_EQ(w.SelectedCollections, (std::vector<VXObjectCollection*>{b, a}));
    ASSERT_EQ(w.SelectedObjects.size(), 1u);
    EXPECT_EQ(w.SelectedObjects.front()->VXId(), 43u);
    w.ClearSelection();
}

TEST_F(ViewportSectionTest, KindsThisProgramCannotMakeAreWrittenBackAsTheyCame)
{
    ASSERT_NO_FATAL_FAILURE(Load(R"({"Objects": [
        {"VXId": 41, "VXType": 0, "Type": 19, "Name": "Okul", "Data": {"Model": 3}},
        {"VXId": 42, "VXType": 0, "Type": 9, "Name": "Group"},
        {"VXId": 43, "VXType": 0, "Type": 2, "Name": "Label only"}], "GridColour": [1, 2, 3]})"));
    EXPECT_EQ(CollectEveryActor().size(), 1u);
    const std::string text = WriteSection();
    EXPECT_NE(text.find(R"({"VXId": 41,"VXType": 0,"Type": 19,"Name": "Okul","Data": {"Model": 3}})"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Label only"), std::string::npos);
    EXPECT_NE(text.find(R"("Cols": 3,"GridColour": [1, 2, 3]})"), std::string::npos) << text;
    // Read and written again, the element is still there once.
    ASSERT_NO_FATAL_FAILURE(Load(text));
    EXPECT_EQ(WriteSection(), text);
    ClearStage();
    GetViewportSectionOptions() = ViewportSectionOptions{};
    EXPECT_EQ(WriteSection().find("Person"), std::string::npos);
}

// Stage objects and their folders are one tree, canvases and canvas folders another: a file
// that names a folder of the other tree as a parent or collection (damaged or edited by hand)
// would put the object where neither browser draws it. Such a link is dropped and the object
// or folder stays at the top of its own tree.
TEST_F(ViewportSectionTest, AFolderOfTheOtherTreeIsNoParentOrCollection)
{
    ASSERT_NO_FATAL_FAILURE(Load(R"({"Collections": [{"VXId": 50, "VXType": 24, "Name": "Rig", "Parent": 60}],
      "CanCollections": [{"VXId": 60, "VXType": 47, "Name": "Walls", "Parent": 50}],
      "Objects": [{"VXId": 51, "VXType": 0, "Type": 11, "Name": "Box", "Collection": 60},
                  {"VXId": 61, "VXType": 0, "Type": 0, "Name": "Canvas", "Collection": 50}]})"));
    ASSERT_EQ(ObjectCollectionList().size(), 1u);
    ASSERT_EQ(CanvasCollectionList().size(), 1u);
    VXObjectCollection* rig = ObjectCollectionList()[0];
    VXObjectCollection* walls = CanvasCollectionList()[0];
    EXPECT_EQ(rig->Parent.current, nullptr);
    EXPECT_EQ(walls->Parent.current, nullptr);
    EXPECT_TRUE(rig->Collections.items.empty());
    EXPECT_TRUE(walls->Collections.items.empty());
    ViewportActor* box = FindActorByVXId(51);
    ViewportActor* canvas = FindActorByVXId(61);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(box->Collection.current, nullptr);
    EXPECT_EQ(canvas->Collection.current, nullptr);
    EXPECT_TRUE(rig->Children.items.empty());
    EXPECT_TRUE(walls->Children.items.empty());
}
