#include "stage/StageTestKit.h"

#include "core/object/ObjectModelHooks.h"
#include "core/object/VMovableElement.h"

using namespace stagetest;

class StageRegistrationTest : public StageTest
{
};

TEST_F(StageRegistrationTest, TheStageBindsItsStepsSectionAndObjectModelHooks)
{
    for (UpdateRow row : {UpdateRow::StageFrameStart, UpdateRow::StageNameList, UpdateRow::CollectionReferences,
                          UpdateRow::CanvasesAndTransforms})
        EXPECT_FALSE(registrar->Binding(row).bodies.empty()) << static_cast<int>(row);
    bool viewport = false;
    for (const Registrar::SectionEntry& s : registrar->Sections())
        if (s.key == "Viewport" && s.reader && s.writer) viewport = true;
    EXPECT_TRUE(viewport);
    EXPECT_TRUE(HasRemovalListener(RemovalStep::StageObjects));
    EXPECT_TRUE(GetObjectModelHooks().beforePropertyApply);
    EXPECT_TRUE(GetObjectModelHooks().afterOwnerNotified);
    EXPECT_TRUE(GetSelectionHooks().setSelected);

    // The rows run the stage's frame: the name list is emptied, then the pass fills it again.
    TestObject* o = Add(ViewportActorType_Primitive, {}, "Warned");
    o->warning = 3;
    StageWarnings().push_back({1, "stale"});
    registrar->Run(UpdateRow::StageFrameStart);
    registrar->Run(UpdateRow::StageNameList);
    EXPECT_TRUE(StageWarnings().empty());
    registrar->Run(UpdateRow::CanvasesAndTransforms);
    ASSERT_EQ(StageWarnings().size(), 1u);
    EXPECT_EQ(o->resets, 1);

    registrar.reset();
    EXPECT_FALSE(GetObjectModelHooks().beforePropertyApply);
    EXPECT_EQ(UpwardCast<ViewportActor>::fn, nullptr);
    EXPECT_FALSE(HasRemovalListener(RemovalStep::StageObjects));
}

// A new preview downsampling power rebuilds the content of objects that carry an override, and
// of no other.
TEST_F(StageRegistrationTest, APreviewDownsamplingChangeRebuildsOverriddenContent)
{
    TestObject* projector = Add(ViewportActorType_Projector, {}, "Lens");
    TestObject* primitive = Add(ViewportActorType_Primitive, {}, "Plane");
    ASSERT_TRUE(projector->HasCapability(CapabilityFlags_HasContentOverride));
    ASSERT_TRUE(GetObjectModelHooks().onPreviewDownsamplingChanged);
    GetObjectModelHooks().onPreviewDownsamplingChanged();
    EXPECT_EQ(projector->invalidations, 1);
    EXPECT_EQ(primitive->invalidations, 0);
    registrar.reset();
    EXPECT_FALSE(GetObjectModelHooks().onPreviewDownsamplingChanged);
}

// A folder's selection: without recursion only the folder is listed and no object is marked;
// with it the folder's objects are listed and marked, and one listed already is left as it is.
TEST_F(StageRegistrationTest, AFolderSelectionListsAndMarksItsObjectsOnlyWhenRecursive)
{
    auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    ObjectCollectionList().push_back(folder);
    TestObject* listed = Add(ViewportActorType_Primitive, {}, "Listed");
    TestObject* fresh = Add(ViewportActorType_Primitive, {}, "Fresh");
    folder->Children.items = {listed, fresh};
    std::vector<ViewportActor*> objects;
    std::vector<VXObjectCollection*> collections;
    CollectionSelection s{objects, collections};
    s.Add(folder, false);
    EXPECT_EQ(s.collections, (std::vector<VXObjectCollection*>{folder}));
    EXPECT_TRUE(s.objects.empty());
    EXPECT_FALSE(listed->Selected || fresh->Selected);
    s.objects.push_back(listed);
    s.Add(folder, true);
    EXPECT_EQ(s.collections.size(), 1u);
    EXPECT_EQ(s.objects, (std::vector<ViewportActor*>{listed, fresh}));
    EXPECT_FALSE(listed->Selected);
    EXPECT_TRUE(fresh->Selected);
    folder->Children.items.clear();
}
