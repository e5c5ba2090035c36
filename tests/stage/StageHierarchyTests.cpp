#include "stage/StageTestKit.h"

#include "ui/CapturedLog.h"

using namespace stagetest;

class StageHierarchyTest : public StageTest
{
protected:
    VXObjectCollection* Folder(VXObjectCollection* parent = nullptr)
    {
        auto* f = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
        if (parent)
        {
            f->Parent.SetSilently(parent);
            parent->Collections.items.push_back(f);
        }
        ObjectCollectionList().push_back(f);
        return f;
    }
};

TEST_F(StageHierarchyTest, AttachAndDetachKeepTheWorldPlacementUnderMovedRotatedAndScaledGroups)
{
    struct Group
    {
        glm::vec3 position, size;
        float angle;
    };
    const Group groups[] = {{{1, 2, 3}, {1, 1, 1}, 90.0f}, {{-2, 0, 5}, {2, 3, 0.5f}, 35.0f}, {{0, 0, 0}, {4, 4, 4}, 0.0f}};
    for (const Group& g : groups)
    {
        TestObject* group = Add(ViewportActorType_NullObject, g.position);
        group->Size.SetSilently(g.size);
        group->Rotation.SetSilently(glm::angleAxis(glm::radians(g.angle), glm::normalize(glm::vec3(0.3f, 1, 0.2f))));
        TestObject* object = Add(ViewportActorType_Primitive, {4, -1, 2});
        object->Rotation.SetSilently(glm::angleAxis(glm::radians(20.0f), glm::vec3(1, 0, 0)));
        object->Size.SetSilently({2, 2, 2});
        object->UpdateWorldMatrix();
        const glm::mat4 world = object->WorldMatrix;

        AttachActorToParent(object, group, false);
        EXPECT_EQ(object->Parent.current, group);
        ASSERT_EQ(group->Children.Size(), 1u);
        object->UpdateWorldMatrix();
        ExpectMatNear(object->WorldMatrix, world, 1e-4f);
        EXPECT_GT(object->positionEdits, 0);

        object->DetachFromParent();
        EXPECT_EQ(object->Parent.current, nullptr);
        EXPECT_TRUE(group->Children.Empty());
        ExpectMatNear(object->WorldMatrix, world, 1e-4f);
        EXPECT_EQ(object->Size.current, glm::vec3(2.0f));
    }
}

TEST_F(StageHierarchyTest, AttachingTwiceChangesNothingAndAttachingLeavesTheFolder)
{
    TestObject* group = Add(ViewportActorType_NullObject);
    TestObject* object = Add(ViewportActorType_Primitive);
    VXObjectCollection* folder = Folder();
    folder->Children.items.push_back(object);
    object->Collection.SetSilently(folder);

    AttachActorToParent(object, group, false);
    EXPECT_TRUE(folder->Children.Empty());
    EXPECT_EQ(object->Collection.current, nullptr);
    AttachActorToParent(object, group, false);
    EXPECT_EQ(group->Children.Size(), 1u);
    object->DetachFromParent();
    EXPECT_EQ(object->Collection.current, nullptr);
}

TEST_F(StageHierarchyTest, AParentThatWouldContainItselfIsRefusedWithALogLine)
{
    CapturedLog log;
    TestObject* a = Add(ViewportActorType_NullObject, {}, "A");
    TestObject* b = Add(ViewportActorType_NullObject, {}, "B");
    TestObject* c = Add(ViewportActorType_NullObject, {}, "C");
    AttachActorToParent(b, a, false);
    AttachActorToParent(c, b, false);
    AttachActorToParent(a, c, false);
    AttachActorToParent(a, a, false);
    EXPECT_EQ(a->Parent.current, nullptr);
    EXPECT_TRUE(a->Children.Size() == 1 && c->Children.Empty());
    EXPECT_TRUE(log.Has("Viewport", "\"A\" cannot be placed under \"C\""));
    a->UpdateWorldMatrix();  // ends: the chain has no loop
}

TEST_F(StageHierarchyTest, FolderChainsPassTheirFlagsDown)
{
    VXObjectCollection* top = Folder();
    VXObjectCollection* inner = Folder(top);
    bool out = false;
    EXPECT_FALSE(IsCollectionChainDisabled(inner, out));
    EXPECT_FALSE(out);
    top->Disabled.SetSilently(true);
    EXPECT_TRUE(IsCollectionChainDisabled(inner, out));
    EXPECT_TRUE(out);

    top->ShownInOutputMaps = false;
    bool shown = true;
    EXPECT_TRUE(IsCollectionChainHiddenInOutputMap(inner, shown));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(IsCollectionChainHiddenInCanvasMap(inner, shown));

    TestObject* object = Add(ViewportActorType_Primitive);
    object->Collection.SetSilently(inner);
    inner->Children.items.push_back(object);
    bool hidden = false;
    EXPECT_FALSE(GetInheritedActorFlag(object, PropId_Hidden, hidden));
    object->Hidden.SetSilently(true);
    EXPECT_FALSE(GetInheritedActorFlag(object, PropId_Hidden, hidden));
    inner->Hidden.SetSilently(true);
    EXPECT_TRUE(GetInheritedActorFlag(object, PropId_Hidden, hidden));

    // A child in a group inherits through the group's folder.
    TestObject* group = Add(ViewportActorType_NullObject);
    group->Collection.SetSilently(inner);
    TestObject* child = Add(ViewportActorType_Primitive);
    AttachActorToParent(child, group, false);
    bool locked = false;
    EXPECT_FALSE(GetInheritedActorFlag(child, PropId_Locked, locked));
    top->Locked.SetSilently(true);
    EXPECT_TRUE(GetInheritedActorFlag(child, PropId_Locked, locked));
    // The group's own flags pass down to its child, whatever its folders say.
    inner->Hidden.SetSilently(false);
    bool groupHidden = false;
    EXPECT_FALSE(GetInheritedActorFlag(child, PropId_Hidden, groupHidden));
    group->Hidden.SetSilently(true);
    EXPECT_TRUE(GetInheritedActorFlag(child, PropId_Hidden, groupHidden));
    EXPECT_TRUE(groupHidden);

    // A search match deep inside marks every row above it.
    for (VXObjectCollection* f : {top, inner}) f->UpdateMarkers[1] = 0;
    child->SearchMatch[1] = 0;
    group->SearchMatch[1] = 0;
    MarkActorChainDirty(child, kSearchContextObjects);
    EXPECT_EQ(child->SearchMatch[1], 1);
    EXPECT_EQ(group->SearchMatch[1], 1);
    EXPECT_EQ(inner->UpdateMarkers[1], 1);
    EXPECT_EQ(top->UpdateMarkers[1], 1);
    EXPECT_EQ(top->UpdateMarkers[0], 1);
}

TEST_F(StageHierarchyTest, ALockedChildOfAMovedGroupMovesAgainstIt)
{
    TestObject* group = Add(ViewportActorType_NullObject);
    TestObject* locked = Add(ViewportActorType_Primitive);
    TestObject* free = Add(ViewportActorType_Primitive);
    AttachActorToParent(locked, group, false);
    AttachActorToParent(free, group, false);
    locked->Locked.SetSilently(true);
    group->Selected = true;
    float sign = 1.0f;
    EXPECT_TRUE(locked->IsSelectedForEditing(sign));
    EXPECT_EQ(sign, -1.0f);
    sign = 1.0f;
    EXPECT_FALSE(free->IsSelectedForEditing(sign));
    EXPECT_EQ(sign, 1.0f);
    EXPECT_TRUE(group->IsSelectedForEditing(sign));
    group->Locked.SetSilently(true);
    EXPECT_FALSE(locked->IsSelectedForEditing(sign));
    EXPECT_TRUE(IsAncestorSelected(free));
    EXPECT_FALSE(IsAncestorSelected(group));
}
