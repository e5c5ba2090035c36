/*
 * Builds small stages and checks which objects the stage's queries, frame pass, machine
 * propagation and resource release reach, and in what order. The first suite works on TestObject
 * kinds, whose counters and static updateOrder and releaseOrder logs record the calls they
 * receive; the base fixture clears both logs before each test. The second suite puts real models
 * and screens on video outputs owned by test machines. There a rebuild by the output controller
 * carries machine addresses from the outputs to the objects they show, and from those to the
 * assets the objects use.
 */
#include "stage/StageTestKit.h"

#include "assets/VBatchAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "core/util/MachineEntry.h"
#include "outputs/VideoOutputTestKit.h"
#include "stage/objects/ObjectsTestKit.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VVideoScreen.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"

using namespace stagetest;

class StageQueriesTest : public StageTest
{
};

TEST_F(StageQueriesTest, QueriesListCanvasesFirstByCollectionOrderAndNeverDeduplicate)
{
    std::vector<ViewportActor*> out;
    // On an empty stage the query answers false and appends nothing.
    EXPECT_FALSE(CollectActorsOfTypes(out, {0}));

    TestObject* p1 = Add(ViewportActorType_Projector);
    TestObject* t1 = Add(ViewportActorType_Thrower);
    TestObject* c1 = Add(ViewportActorType_Canvas);
    TestObject* p2 = Add(ViewportActorType_Projector);
    TestObject* c2 = Add(ViewportActorType_Canvas);
    // Canvases have a collection of their own, so the five objects split into two and three
    // although they were added interleaved.
    ASSERT_EQ(root->CanvasCollection.Size(), 2u);
    ASSERT_EQ(root->ActorCollection.Size(), 3u);

    // The type list only selects and does not order: 4 is named before 0, yet the canvases come
    // out first because their collection is walked first.
    EXPECT_TRUE(CollectActorsOfTypes(out, {4, 0}));
    EXPECT_EQ(out, (std::vector<ViewportActor*>{c1, c2, p1, p2}));
    // A second call appends again and answers true even when it finds nothing.
    EXPECT_TRUE(CollectActorsOfTypes(out, {12}));
    EXPECT_TRUE(CollectActorsOfTypes(out, {3}));
    // The four from the first call stay, type 12 adds none and type 3 adds t1, which makes five. A
    // caller that wants a fresh result must clear the vector itself.
    EXPECT_EQ(out.size(), 5u);

    std::vector<ViewportActor*> all;
    // Despite the similar names, CollectAllActors leaves the canvases out and CollectEveryActor
    // puts them in front.
    CollectAllActors(all);
    EXPECT_EQ(all, (std::vector<ViewportActor*>{p1, t1, p2}));
    EXPECT_EQ(CollectEveryActor(), (std::vector<ViewportActor*>{c1, c2, p1, t1, p2}));

    std::vector<ViewportActor*> ordered;
    // Here the order of the types does count: both projectors come before the thrower, although t1
    // was added between them.
    CollectActorsByTypeOrder(ordered, {4, 3});
    EXPECT_EQ(ordered, (std::vector<ViewportActor*>{p1, p2, t1}));

    EXPECT_EQ(FindActorByVXId(c2->VXId()), c2);
    EXPECT_EQ(FindActorByVXId(t1->VXId()), t1);
    EXPECT_EQ(FindActorByVXId(123456), nullptr);
    EXPECT_EQ(CountViewportActorsOfType(0), 2u);
    EXPECT_EQ(CountViewportActorsOfType(4), 2u);
}

TEST_F(StageQueriesTest, TheFramePassStepsThrowersFirstAndCollectsWarnings)
{
    // The objects are added in an order unlike the expected one, so the result can come only from
    // the pass's ranking by type and not from insertion.
    TestObject* other = Add(ViewportActorType_Marker, {}, "m");
    TestObject* projector = Add(ViewportActorType_Projector, {}, "p");
    TestObject* screen = Add(ViewportActorType_VideoScreen, {}, "s");
    TestObject* thrower = Add(ViewportActorType_Thrower, {}, "t");
    TestObject* fixture = Add(ViewportActorType_Fixture, {}, "f");
    TestObject* model = Add(ViewportActorType_Model3D, {}, "3d");
    // A test canvas would log itself in updateOrder too if this pass stepped it. Its absence from
    // the expected list shows that it does not.
    Add(ViewportActorType_Canvas);
    // TestObject reports only a nonzero warning, so the screen is the one object that yields an
    // entry.
    screen->warning = 7;
    root->UpdateTransforms();
    EXPECT_EQ(TestObject::updateOrder,
              (std::vector<ViewportActor*>{thrower, model, screen, fixture, projector, other}));
    ASSERT_EQ(StageWarnings().size(), 1u);
    EXPECT_EQ(StageWarnings()[0].code, 7);
    EXPECT_EQ(StageWarnings()[0].objectName, "s");

    // The frame start resets every object's content, canvases included.
    screen->FrameRenderCount = 4;
    root->BeginFrame();
    // The cast holds because Add creates nothing but TestObject and its subclass TestCanvas.
    for (ViewportActor* a : CollectEveryActor()) EXPECT_EQ(static_cast<TestObject*>(a)->resets, 1);
    EXPECT_EQ(screen->FrameRenderCount, 0);
}

TEST_F(StageQueriesTest, MachinesReachObservedObjectsOnceEvenThroughLoops)
{
    TestObject* projector = Add(ViewportActorType_Projector);
    TestObject* screen = Add(ViewportActorType_VideoScreen);
    TestObject* thrower = Add(ViewportActorType_Thrower);
    projector->ObservedObjects.items = {screen};
    screen->ObservedObjects.items = {thrower};
    // A loop as a file may hold it: the thrower observes the projector.
    thrower->ObservedObjects.items = {projector};
    projector->AutoWorkMode.SetSilently(AutoWorkMode_Automatic);
    screen->AutoWorkMode.SetSilently(AutoWorkMode_Automatic);
    thrower->AutoWorkMode.SetSilently(AutoWorkMode_Automatic);
    // The repeated address is deliberate: the projector must end with two entries, not three.
    AddActorMachine(projector, "10.0.0.2");
    AddActorMachine(projector, "10.0.0.2");
    AddActorMachine(projector, "10.0.0.3");
    // The addresses travel from projector to screen to thrower, and the thrower points back at the
    // projector. The walk has to stop there, and the way back must not list an address a second
    // time.
    PropagateAllMachines();
    const std::vector<std::string> both{"10.0.0.2", "10.0.0.3"};
    EXPECT_EQ(projector->ShownOnMachines, both);
    EXPECT_EQ(screen->ShownOnMachines, both);
    EXPECT_EQ(thrower->ShownOnMachines, both);
}

TEST_F(StageQueriesTest, AThrowerTextureReachesOnlyTheSurfacesThatListIt)
{
    // Records who sent a texture and with which clip mode. The clip starts at -1, so a surface
    // that was never called cannot pass for one that got a real mode.
    struct Surface : TestObject
    {
        using TestObject::TestObject;
        void RenderTextureToContentArea(const RenderPlacement& record, ViewportActor* from,
                                        std::shared_ptr<NodeTexture>) override
        {
            got.push_back(from);
            clip = record.clipMode;
        }
        std::vector<ViewportActor*> got;
        int32_t clip = -1;
    };
    TestObject* thrower = Add(ViewportActorType_Thrower);
    auto* listing = CreateObjectWithNewId<Surface>(glm::vec3(0.0f), ViewportActorType_Model3D);
    auto* other = CreateObjectWithNewId<Surface>(glm::vec3(0.0f), ViewportActorType_VideoScreen);
    auto* projector = CreateObjectWithNewId<Surface>(glm::vec3(0.0f), ViewportActorType_Projector);
    // Add can create only the plain test kinds, so these surfaces are made directly and must be
    // put on the stage by hand.
    for (ViewportActor* a : std::initializer_list<ViewportActor*>{listing, other, projector}) root->AddActor(a);
    listing->ObservedObjects.items = {thrower};
    // The projector lists the thrower just as the model does, yet must receive nothing: observing
    // is not enough, the type of the receiver counts as well.
    projector->ObservedObjects.items = {thrower};
    // Node and texture are null because only the routing is checked; Surface never looks at the
    // texture.
    ForwardThrowerTextureFromNode(thrower, nullptr, nullptr);
    EXPECT_EQ(listing->got, std::vector<ViewportActor*>{thrower});
    EXPECT_EQ(listing->clip, ClipMode_Stretch);
    EXPECT_TRUE(other->got.empty());
    EXPECT_TRUE(projector->got.empty());
}

// Opening a video output's window (as its inspector's enable does) lets every stage object's
// drawing resources go, canvases first.
TEST_F(StageQueriesTest, EnablingAVideoOutputReleasesEveryObjectsResourcesCanvasesFirst)
{
    TestObject* p1 = Add(ViewportActorType_Projector);
    TestObject* c1 = Add(ViewportActorType_Canvas);
    TestObject* t1 = Add(ViewportActorType_Thrower);
    TestObject* c2 = Add(ViewportActorType_Canvas);

    // The direct call fixes the expected order first. Despite its name it releases the other
    // objects as well, after the canvases.
    ReleaseAllCanvasResources();
    EXPECT_EQ(TestObject::releaseOrder, (std::vector<ViewportActor*>{c1, c2, p1, t1}));

    // The log is static and keeps growing, so without this the check after Enable would see eight
    // entries instead of four.
    TestObject::releaseOrder.clear();
    RegisterOutputClasses();
    VideoOutputEnvironment env;  // no window layer: the output opens no window
    VideoOutput* output = CreateVideoOutput(AllocateObjectId(), &env, {64, 32});
    ASSERT_NE(output, nullptr);
    output->Enable();
    EXPECT_EQ(TestObject::releaseOrder, (std::vector<ViewportActor*>{c1, c2, p1, t1}));
    UnregisterOutputClasses();
}

namespace
{
// The same queries over the real model and screen kinds, with the output maps that show them.
class ShownObjectSourcesTest : public objectstest::ObjectsTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base setup ends this one too, before outputs are registered on a
        // half-built stage.
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        RegisterOutputClasses();
        controller = CreateVideoOutputController(nullptr);
        // The list holds plain pointers to members of this fixture, so TearDown empties it before
        // they go.
        MachineEntryList() = {&local, &second, &third};
    }
    void TearDown() override
    {
        MachineEntryList().clear();
        DestroyVideoOutputController();
        // The output areas were created from the DefaultArea of these sources, so the sources are
        // kept until the controller is gone.
        sources.clear();
        UnregisterOutputClasses();
        ObjectsTest::TearDown();
    }
    // An output of the machine showing the objects.
    void ShowOn(vxtest::TestMachine& machine, const std::vector<ViewportActor*>& objects)
    {
        VideoOutput* output = controller->AddVideoOutput(64, 32);
        output->Owner.SetSilently(&machine);
        output->Mapped.SetSilently(true);
        for (ViewportActor* object : objects)
        {
            // The fixture owns the sources through pointers, so a source keeps its address when
            // the vector grows.
            sources.push_back(std::make_unique<ContentSource>(object));
            output->AddArea(output->CreateOutputArea(sources.back()->DefaultArea, {0, 0}, false));
        }
    }

    vxtest::TestMachine local{"127.0.0.1", MachineRole_Primary};
    vxtest::TestMachine second{"10.0.0.2", MachineRole_Secondary};
    vxtest::TestMachine third{"10.0.0.3", MachineRole_Secondary};
    VideoOutputController* controller = nullptr;
    std::vector<std::unique_ptr<ContentSource>> sources;
};
}  // namespace

TEST_F(ShownObjectSourcesTest, TheMachinesThatShowAModelOrAMaskedScreenListTheirAssets)
{
    // A model and a masked screen shown on the second machine's output; a model that only a
    // projector shown on the third machine's output projects onto.
    auto* modelAsset = CreateObjectWithNewId<VBatchAsset>("stage.obj");
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), modelAsset, -1);
    auto* maskAsset = CreateObjectWithNewId<VXGraphicsAsset>("mask.png");
    auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(64, 32));
    screen->TranMask.SetSilently(true);
    screen->TranMaskAsset.SetSilently(maskAsset);
    auto* projectedAsset = CreateObjectWithNewId<VBatchAsset>("set.obj");
    auto* projected = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), projectedAsset, -1);
    TestObject* projector = Add(ViewportActorType_Projector);
    // The projected model is on no output of its own. It can get a machine only through the
    // projector that observes it.
    projector->ObservedObjects.items = {projected};
    for (ViewportActor* object : std::vector<ViewportActor*>{model, screen, projected})
    {
        object->AutoWorkMode.SetSilently(AutoWorkMode_Automatic);
        root->AddActor(object);
    }
    ShowOn(second, {model, screen});
    ShowOn(third, {projector});
    // The second machine told the Primary it lacks the model's file.
    modelAsset->missingMachines.push_back({"Machine 10.0.0.2", "10.0.0.2"});
    // The second machine lacks the file, but no rebuild has run and autoWorkOn is still empty, so
    // the missing copy does not count yet.
    modelAsset->UpdateWorkOnState();
    ASSERT_EQ(modelAsset->ClusterPresence, 3) << "not needed there yet";

    // One call refreshes the whole chain: ShownOnMachines of the objects, then autoWorkOn and
    // ClusterPresence of their assets. The second machine is now both wanted and missing for the
    // model's file, which turns 3 into 14.
    controller->RebuildObjectMachineLists();
    EXPECT_EQ(model->ShownOnMachines, std::vector<std::string>{"10.0.0.2"});
    EXPECT_EQ(modelAsset->autoWorkOn, std::vector<std::string>{"10.0.0.2"});
    EXPECT_EQ(modelAsset->ClusterPresence, 14) << "missing where the model is shown";
    EXPECT_EQ(maskAsset->autoWorkOn, std::vector<std::string>{"10.0.0.2"});
    EXPECT_EQ(projected->ShownOnMachines, std::vector<std::string>{"10.0.0.3"});
    EXPECT_EQ(projectedAsset->autoWorkOn, std::vector<std::string>{"10.0.0.3"});

    // A second refresh adds nothing twice.
    controller->RebuildObjectMachineLists();
    EXPECT_EQ(modelAsset->autoWorkOn, std::vector<std::string>{"10.0.0.2"});
    EXPECT_EQ(maskAsset->autoWorkOn, std::vector<std::string>{"10.0.0.2"});

    // The model's output goes to the third machine: its file is wanted there, and no longer on
    // the second machine.
    controller->Outputs.front()->Owner.SetSilently(&third);
    controller->RebuildObjectMachineLists();
    EXPECT_EQ(modelAsset->autoWorkOn, std::vector<std::string>{"10.0.0.3"});
    EXPECT_EQ(maskAsset->autoWorkOn, std::vector<std::string>{"10.0.0.3"});
    // The second machine is still in missingMachines, but it is no longer in autoWorkOn, so the
    // state falls back from 14 to 3.
    EXPECT_EQ(modelAsset->ClusterPresence, 3) << "no longer needed where it is missing";
}
