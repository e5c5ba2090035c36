#include "stage/StageTestKit.h"

#include "core/object/LiveEdits.h"
#include "stage/ObjectsWindow.h"
#include "stage/SelectionTransforms.h"
#include "stage/objects/StageObjectInsertion.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutputController.h"
#include "ui/CapturedLog.h"

using namespace stagetest;

class StageObjectEditingTest : public StageTest
{
};

TEST_F(StageObjectEditingTest, ACreatedObjectIsOneUndoStepAndComesBackWithItsId)
{
    rapidjson::Document d = Parse(R"({"VXId": 4242, "Type": 11, "Name": "Floor", "Pos": [1, 0, 2]})");
    undo->BeginTransaction("Create");
    ViewportActor* o = CreateStageObject(d, false);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(root->AddActor(o));
    undo->EndTransaction(true);
    ASSERT_EQ(root->ActorCollection.Size(), 1u);

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(root->ActorCollection.Empty());
    EXPECT_EQ(FindObjectById(4242), nullptr);
    ASSERT_TRUE(Redo());
    ASSERT_EQ(root->ActorCollection.Size(), 1u);
    ViewportActor* back = root->ActorCollection.items[0];
    EXPECT_EQ(back->VXId(), 4242u);
    EXPECT_STREQ(back->Name.Text(), "Floor");
    EXPECT_EQ(back->Position.current, glm::vec3(1, 0, 2));
}

TEST_F(StageObjectEditingTest, OnlyKnownTypesEnterTheSceneAndCanvasesTakeTheirOwnList)
{
    TestObject* odd = CreateObjectWithNewId<TestObject>(glm::vec3(0.0f), ViewportActorType_Group);
    EXPECT_FALSE(root->AddActor(odd));
    EXPECT_TRUE(root->ActorCollection.Empty());
    TestObject* canvas = Add(ViewportActorType_Canvas);
    EXPECT_TRUE(root->ActorCollection.Empty());
    ASSERT_EQ(root->CanvasCollection.Size(), 1u);
    EXPECT_EQ(CollectEveryActor().front(), canvas);
    // A removed canvas leaves its list even without a record.
    RemoveObject(canvas);
    EXPECT_TRUE(root->CanvasCollection.Empty());
}

// A new object enters the scene through one step: it is filed in its list, its creation is one
// undo step while recording is on (none while it is off), and an object that offers content gets
// one entry in the output maps, except a 3D model, which shows the content mapped onto it.
TEST_F(StageObjectEditingTest, AnAddedObjectJoinsTheSceneAndTheOutputMapsWhenItOffersContent)
{
    RegisterOutputClasses();
    VideoOutputController* maps = CreateVideoOutputController(nullptr);
    ASSERT_NE(maps, nullptr);
    struct Case
    {
        const char* name;
        int32_t type;
        bool recording;
        bool listedBefore;
        size_t sources;
        size_t undoSteps;
    } cases[] = {
        {"projector", ViewportActorType_Projector, true, false, 1, 1},
        {"projector while recording is off", ViewportActorType_Projector, false, false, 1, 0},
        {"projector listed already", ViewportActorType_Projector, true, true, 1, 1},
        {"3D model offering content", ViewportActorType_Model3D, true, false, 0, 1},
        {"fixture", ViewportActorType_Fixture, true, false, 0, 1},
        {"primitive", ViewportActorType_Primitive, true, false, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t caps = c.type == ViewportActorType_Model3D ? CapabilityFlags_OffersContent : TestCapabilities(c.type);
        TestObject* o = CreateObjectWithNewId<TestObject>(glm::vec3(0.0f), c.type, caps);
        if (c.listedBefore)
        {
            ASSERT_NE(maps->AddContentSourceFor(o), nullptr);
        }
        const size_t steps = undo->History().size();
        const size_t sources = maps->ContentSources.size() - (c.listedBefore ? 1 : 0);
        if (c.recording) undo->BeginTransaction("Add");
        EXPECT_TRUE(AddStageObject(o));
        if (c.recording) undo->EndTransaction(true);

        EXPECT_EQ(root->ActorCollection.items.back(), o);
        EXPECT_EQ(maps->ContentSources.size(), sources + c.sources);
        EXPECT_EQ(o->SourceEntry != nullptr, c.sources == 1);
        EXPECT_EQ(undo->History().size(), steps + c.undoSteps);
        maps->OnObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(o)));
        RemoveObject(o);
    }
    DestroyVideoOutputController();
    UnregisterOutputClasses();
}

TEST_F(StageObjectEditingTest, UndoingAParentChangeKeepsTheObjectWhereItStands)
{
    TestObject* group = Add(ViewportActorType_NullObject, {3, 0, 0});
    group->Size.SetSilently({2, 2, 2});
    group->Rotation.SetSilently(glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 0, 1)));
    TestObject* object = Add(ViewportActorType_Primitive, {1, 1, 0});
    object->UpdateWorldMatrix();
    const glm::mat4 world = object->WorldMatrix;

    undo->BeginTransaction("Group");
    AttachActorToParent(object, group, false);
    undo->EndTransaction(true);
    ExpectMatNear(object->WorldMatrix, world, 1e-4f);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(object->Parent.current, nullptr);
    EXPECT_TRUE(group->Children.Empty());
    object->UpdateWorldMatrix();
    ExpectMatNear(object->WorldMatrix, world, 1e-4f);
    EXPECT_EQ(object->PreviousParent, nullptr);

    ASSERT_TRUE(Redo());
    EXPECT_EQ(object->Parent.current, group);
    ASSERT_EQ(group->Children.Size(), 1u);
    object->UpdateWorldMatrix();
    ExpectMatNear(object->WorldMatrix, world, 1e-4f);
}

TEST_F(StageObjectEditingTest, APeerEditThatWouldMakeALoopIsRefusedAndTheObjectStaysOnTop)
{
    CapturedLog log;
    TestObject* a = Add(ViewportActorType_NullObject, {}, "A");
    TestObject* b = Add(ViewportActorType_NullObject, {}, "B");
    AttachActorToParent(b, a, false);
    for (uint32_t target : {b->VXId(), a->VXId()})
    {
        const std::string edit = R"({"Edits": [{"ObjectId": )" + std::to_string(a->VXId()) +
                                 R"(, "PropId": 63, "Data": {"Prev": 4294967295, "Current": )" + std::to_string(target) +
                                 "}}]}";
        ApplyLiveEditsMessage(edit);
        EXPECT_EQ(a->Parent.current, nullptr) << target;
        EXPECT_EQ(b->Parent.current, a);
    }
    EXPECT_TRUE(log.Has("Viewport", "\"A\" cannot be placed under \"B\""));
    a->UpdateWorldMatrix();
    b->UpdateWorldMatrix();
}

TEST_F(StageObjectEditingTest, RemovalEventsNeedATypeAndALiveStageObject)
{
    TestObject* o = Add(ViewportActorType_Primitive, {}, "Box");
    const std::string id = std::to_string(o->VXId());
    EXPECT_FALSE(ApplyActorUndoEvent(Parse(R"({"VXId": )" + id + "}")));
    EXPECT_FALSE(ApplyActorUndoEvent(Parse(R"({"Type": -1, "VXId": )" + id + "}")));
    EXPECT_FALSE(ApplyActorUndoEvent(Parse(R"({"Type": 11, "VXId": 99999})")));
    EXPECT_FALSE(ApplyActorUndoEvent(Parse(R"({"Type": 11, "VXId": )" + std::to_string(kGlobalObjectId) + "}")));
    CapturedLog log;
    EXPECT_TRUE(ApplyActorUndoEvent(Parse(R"({"Type": 11, "VXId": )" + id + "}")));
    EXPECT_TRUE(log.Has("Viewport", "\"Box\" removed"));
    EXPECT_TRUE(root->ActorCollection.Empty());
}

TEST_F(StageObjectEditingTest, ATransformCommitRecordsOnlyObjectsWithoutASelectedAncestor)
{
    TestObject* group = Add(ViewportActorType_NullObject);
    TestObject* child = Add(ViewportActorType_Primitive);
    AttachActorToParent(child, group, false);
    group->Selected = child->Selected = true;
    group->Position.Store({1, 0, 0});
    group->Rotation.Store(glm::angleAxis(1.0f, glm::vec3(0, 1, 0)));
    child->Position.Store({0, 5, 0});
    const size_t before = undo->History().size();
    CommitTransformEdit(1, {group, child});
    ASSERT_EQ(undo->History().size(), before + 1);
    const std::string& record = undo->History().back().record;
    EXPECT_NE(record.find(R"("PropId": 43)"), std::string::npos);
    EXPECT_NE(record.find(R"("PropId": 45)"), std::string::npos);
    EXPECT_EQ(record.find("\"ObjectId\": " + std::to_string(child->VXId())), std::string::npos) << record;
}

// A selected object under a selected parent that is Locked is turned on its own (the Locked
// parent carries nothing), together with a free object that gives the gizmo its place: the
// edit's undo step takes both back.
TEST_F(StageObjectEditingTest, ATransformCommitRecordsAChildItsLockedParentDoesNotCarry)
{
    TestObject* group = Add(ViewportActorType_NullObject, {2, 0, 0});
    TestObject* child = Add(ViewportActorType_Primitive, {3, 0, 0});
    TestObject* free = Add(ViewportActorType_Primitive, {-3, 0, 0});
    AttachActorToParent(child, group, false);
    group->Locked.SetSilently(true);
    for (ViewportActor* a : std::initializer_list<ViewportActor*>{free, group, child})
        GetObjectsWindow().SelectActor(a, false, false);
    root->UpdateTransforms();
    glm::mat4 pivot(1.0f);
    ASSERT_EQ(ComputeSelectionPivot(pivot), 1);
    const glm::quat start = child->Rotation.current;
    RotateSelection(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)), glm::vec3(pivot[3]));
    ASSERT_NE(child->Rotation.current, start);
    ASSERT_NE(free->Rotation.current, start);
    CommitTransformEdit(1, GetObjectsWindow().SelectedObjects);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(free->Rotation.current, start);
    EXPECT_EQ(child->Rotation.current, start);
    EXPECT_EQ(group->Rotation.current, start);
    GetObjectsWindow().ClearSelection();
}

TEST_F(StageObjectEditingTest, OlderFilesFindCanvasAreasByName)
{
    TestObject* canvas = Add(ViewportActorType_Canvas, {}, "Main");
    TestObject* other = Add(ViewportActorType_Canvas, {}, "Side");
    auto mainSource = std::make_unique<ContentSource>(canvas);
    auto sideSource = std::make_unique<ContentSource>(other);
    canvas->SourceEntry = mainSource.get();
    other->SourceEntry = sideSource.get();
    mainSource->DefaultArea->IdText = "Main full";
    InputContentArea* strip = sideSource->AddAreaAt({0, 0}, {10, 10});
    strip->IdText = "Strip";
    EXPECT_EQ(FindCanvasAreaByName(""), nullptr);
    EXPECT_EQ(FindCanvasAreaByName("Main full"), mainSource->DefaultArea);
    EXPECT_EQ(FindCanvasAreaByName("Side"), sideSource->DefaultArea);
    EXPECT_EQ(FindCanvasAreaByName("Strip"), strip);
    EXPECT_EQ(FindCanvasAreaByName("Nowhere"), nullptr);
    EXPECT_TRUE(GetContentSourceHooks().findCanvasInputAreaByText);
    canvas->SourceEntry = other->SourceEntry = nullptr;
}

// An older file's text names an area by its id before any canvas by its name, and a canvas's
// name picks its default area only when no other canvas has that name: a canvas named like
// another canvas's area, or two canvases of one name, never take an output area that may be
// another's.
TEST_F(StageObjectEditingTest, OlderFilesPreferAreaIdsAndTakeOnlyUniqueCanvasNames)
{
    TestObject* first = Add(ViewportActorType_Canvas, {}, "Strip");
    TestObject* second = Add(ViewportActorType_Canvas, {}, "Side");
    TestObject* twinA = Add(ViewportActorType_Canvas, {}, "Twin");
    TestObject* twinB = Add(ViewportActorType_Canvas, {}, "Twin");
    std::vector<std::unique_ptr<ContentSource>> sources;
    for (TestObject* c : {first, second, twinA, twinB})
    {
        sources.push_back(std::make_unique<ContentSource>(c));
        c->SourceEntry = sources.back().get();
    }
    InputContentArea* strip = sources[1]->AddAreaAt({0, 0}, {10, 10});
    strip->IdText = "Strip";
    twinB->SetKey("qwertyuiopasdfgh");  // as an older file gave it
    const auto& find = GetContentSourceHooks().findCanvasInputAreaByText;
    ASSERT_TRUE(find);
    const std::pair<std::string, InputContentArea*> cases[] = {
        {"Strip", strip},                      // an area's id, though the first canvas has that name
        {"Side", sources[1]->DefaultArea},     // a name no other canvas has
        {"Twin", nullptr},                     // two canvases of the name: neither is taken
        {twinB->Key(), sources[3]->DefaultArea},  // the canvas's own key tells them apart
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(find(text), expected) << text;
    for (TestObject* c : {first, second, twinA, twinB}) c->SourceEntry = nullptr;
}
