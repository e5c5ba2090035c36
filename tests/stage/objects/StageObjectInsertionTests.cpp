// A new stage object entering the scene: which kinds bring a content source of the output maps
// along, that none is made twice, and that an object added while edits are not recorded leaves
// no creation record for an undo to take back.
#include "stage/objects/ObjectsTestKit.h"

#include "core/object/UndoController.h"
#include "core/wiring/Registrar.h"
#include "stage/objects/StageObjectInsertion.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutputController.h"

#include <algorithm>

using namespace objectstest;

namespace
{
class StageObjectInsertionTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        registrar->Register(Subsystem_Outputs, [](Registrar& r) { RegisterOutputs(r, nullptr); }, UnregisterOutputs);
        ASSERT_TRUE(registrar->Run(ControllerRow::VideoOutputController));
        maps = GetVideoOutputController();
        ASSERT_NE(maps, nullptr);
    }
    size_t SourcesOf(const ViewportActor* actor) const
    {
        return static_cast<size_t>(std::count_if(maps->ContentSources.begin(), maps->ContentSources.end(),
                                                 [&](const ContentSource* s) { return s && s->Object == actor; }));
    }
    bool OnStage(const ViewportActor* actor) const
    {
        const auto& items = root->ActorCollection.items;
        return std::find(items.begin(), items.end(), actor) != items.end();
    }
    VideoOutputController* maps = nullptr;
};

TEST_F(StageObjectInsertionTest, OnlyContentObjectsOtherThanModelsGetOneSource)
{
    const struct
    {
        int32_t type;
        int32_t capabilities;
        size_t sources;
    } cases[] = {
        {ViewportActorType_Projector, CapabilityFlags_OffersContent, 1},
        {ViewportActorType_Thrower, CapabilityFlags_OffersContent, 1},
        {ViewportActorType_VideoScreen, CapabilityFlags_OffersContent, 1},
        {ViewportActorType_Model3D, CapabilityFlags_OffersContent, 0},
        {ViewportActorType_Fixture, 0, 0},
        {ViewportActorType_Primitive, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        auto* actor = CreateObjectWithNewId<stagetest::TestObject>(glm::vec3(0.0f), c.type, c.capabilities);
        undo->BeginTransaction("");
        ASSERT_TRUE(AddStageObject(actor));
        undo->EndTransaction(true);
        EXPECT_TRUE(OnStage(actor));
        EXPECT_EQ(SourcesOf(actor), c.sources);
        // Asked again for an object that already has its source, the output maps make none.
        maps->AddContentSourceFor(actor);
        EXPECT_EQ(SourcesOf(actor), c.sources);
    }
}

TEST_F(StageObjectInsertionTest, AnObjectAddedWhileEditsAreNotRecordedStaysThroughAnUndo)
{
    auto* projector = CreateObjectWithNewId<stagetest::TestObject>(glm::vec3(0.0f), ViewportActorType_Projector,
                                                                   CapabilityFlags_OffersContent);
    undo->BeginTransaction("");
    {
        ScopedUndoSuppress quiet;
        ASSERT_TRUE(AddStageObject(projector));
    }
    undo->EndTransaction(true);
    EXPECT_TRUE(OnStage(projector));
    EXPECT_EQ(SourcesOf(projector), 1u);
    undo->Undo();
    EXPECT_TRUE(OnStage(projector)) << "no creation record, so nothing for an undo to take back";
    EXPECT_EQ(SourcesOf(projector), 1u);
}
}  // namespace

namespace
{
TEST_F(StageObjectInsertionTest, AnObjectTheSceneRefusesLeavesNoCreationRecord)
{
    undo->BeginTransaction("");
    undo->EndTransaction(true);
    const size_t emptyStep = undo->History().size();
    undo->ClearHistory();
    auto* camera = CreateObjectWithNewId<stagetest::TestObject>(glm::vec3(0.0f), ViewportActorType_Camera, 0);
    undo->BeginTransaction("");
    EXPECT_FALSE(AddStageObject(camera));
    undo->EndTransaction(true);
    EXPECT_FALSE(OnStage(camera));
    EXPECT_EQ(undo->History().size(), emptyStep);
}
}  // namespace

namespace
{
// Undoing the insertion takes the object's entry in the output maps away with it, and a redo
// gives the object made again exactly one entry.
TEST_F(StageObjectInsertionTest, AnUndoneInsertionTakesItsContentSourceAlongAndARedoBringsOneBack)
{
    const size_t before = maps->ContentSources.size();
    auto* screen = CreateObjectWithNewId<stagetest::TestObject>(glm::vec3(0.0f), ViewportActorType_VideoScreen,
                                                                CapabilityFlags_OffersContent);
    const uint32_t id = screen->VXId();
    undo->BeginTransaction("");
    ASSERT_TRUE(AddStageObject(screen));
    undo->EndTransaction(true);
    ASSERT_EQ(maps->ContentSources.size(), before + 1);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(maps->ContentSources.size(), before);

    ASSERT_TRUE(undo->Redo());
    auto* again = dynamic_cast<ViewportActor*>(FindObjectById(id));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(OnStage(again));
    EXPECT_EQ(SourcesOf(again), 1u);
    EXPECT_EQ(maps->ContentSources.size(), before + 1);
}
}  // namespace
