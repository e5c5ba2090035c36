// Moving, turning and scaling the selection in world space across the parent hierarchy: the
// pivot, locked objects, children carried by their parents, uniform sizes and both coordinate
// systems.
#include "StageTestKit.h"
#include "stage/ObjectsWindow.h"
#include "stage/SelectionTransforms.h"
#include "stage/TransformGizmo.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <limits>

using namespace stagetest;

namespace
{
class SelectionTransformsTest : public StageTest
{
protected:
    void TearDown() override
    {
        GetObjectsWindow().ClearSelection();
        GetGizmoSettings() = GizmoSettings{};
        StageTest::TearDown();
    }
    TestObject* Placed(glm::vec3 position, bool select)
    {
        TestObject* o = Add(ViewportActorType_Primitive, position);
        o->Position.Accept();
        o->Size.Accept();
        if (select) GetObjectsWindow().SelectActor(o, false, false);
        return o;
    }
    void Refresh() { root->UpdateTransforms(); }
    static glm::vec3 World(const ViewportActor* a) { return glm::vec3(a->WorldMatrix[3]); }
};

void ExpectVecNear(glm::vec3 a, glm::vec3 b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST_F(SelectionTransformsTest, PivotIsTheMeanWithWorldAxesForSeveralAndTheObjectsOwnForOne)
{
    glm::mat4 pivot(0.0f);
    EXPECT_EQ(ComputeSelectionPivot(pivot), 0);
    TranslateSelection({1.0f, 0.0f, 0.0f});  // nothing selected: nothing happens

    TestObject* a = Placed({0.0f, 0.0f, 0.0f}, true);
    a->Rotation.SetSilently(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)));
    Refresh();
    ASSERT_EQ(ComputeSelectionPivot(pivot), 1);
    ExpectMatNear(pivot, a->WorldMatrix);

    TestObject* b = Placed({2.0f, 4.0f, 0.0f}, true);
    TestObject* hidden = Placed({50.0f, 0.0f, 0.0f}, true);
    hidden->Hidden.SetSilently(true);
    TestObject* canvas = Add(ViewportActorType_Canvas, {-50.0f, 0.0f, 0.0f});
    GetObjectsWindow().SelectActor(canvas, false, false);
    Refresh();
    ASSERT_EQ(ComputeSelectionPivot(pivot), 2);
    ExpectMatNear(pivot, glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 0.0f)));
    (void)b;
}

TEST_F(SelectionTransformsTest, ALockedChildStaysInTheWorldWhileItsParentMoves)
{
    TestObject* parent = Placed({1.0f, 0.0f, 0.0f}, true);
    TestObject* child = Placed({1.0f, 1.0f, 0.0f}, false);
    TestObject* freeChild = Placed({1.0f, 2.0f, 0.0f}, false);
    AttachActorToParent(child, parent, false);
    AttachActorToParent(freeChild, parent, false);
    child->Locked.SetSilently(true);
    parent->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)));
    Refresh();
    const glm::vec3 childWorld = World(child), freeWorld = World(freeChild);
    TranslateSelection({0.5f, 0.25f, 0.0f});
    Refresh();
    ExpectVecNear(World(parent), {1.5f, 0.25f, 0.0f});
    ExpectVecNear(World(child), childWorld);
    ExpectVecNear(World(freeChild), freeWorld + glm::vec3(0.5f, 0.25f, 0.0f));

    // Alone, a locked object is never moved, turned or scaled.
    GetObjectsWindow().ClearSelection();
    TestObject* locked = Placed({5.0f, 0.0f, 0.0f}, true);
    locked->Locked.SetSilently(true);
    Refresh();
    TranslateSelection({1.0f, 1.0f, 1.0f});
    RotateSelection(glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)), glm::vec3(0.0f));
    ScaleSelection({2.0f, 2.0f, 2.0f}, glm::vec3(0.0f));
    EXPECT_EQ(locked->Position.current, glm::vec3(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(locked->Size.current, glm::vec3(1.0f));
    EXPECT_EQ(locked->Rotation.current, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(SelectionTransformsTest, AMoveUnderAScaledParentIsTheWorldDistance)
{
    TestObject* parent = Placed({0.0f, 0.0f, 0.0f}, false);
    parent->Size.SetSilently({2.0f, 2.0f, 2.0f});
    TestObject* child = Placed({1.0f, 0.0f, 0.0f}, true);
    AttachActorToParent(child, parent, false);
    Refresh();
    const glm::vec3 before = World(child);
    TranslateSelection({1.0f, 0.0f, 0.0f});
    Refresh();
    ExpectVecNear(World(child), before + glm::vec3(1.0f, 0.0f, 0.0f));
}

TEST_F(SelectionTransformsTest, ScaleWorksFromTheStartOfTheEditAndUniformTakesTheLargest)
{
    TestObject* a = Placed({2.0f, 0.0f, 0.0f}, true);
    TestObject* uniform = Placed({0.0f, 0.0f, 2.0f}, true);
    uniform->Uniform.SetSilently(true);
    Refresh();
    MarkSelectionEditStart();
    // Repeated calls during one drag do not compound.
    ScaleSelection({1.5f, 1.0f, 1.0f}, glm::vec3(0.0f));
    Refresh();
    ScaleSelection({2.0f, 1.0f, 1.0f}, glm::vec3(0.0f));
    Refresh();
    EXPECT_EQ(a->Size.current, glm::vec3(2.0f, 1.0f, 1.0f));
    EXPECT_EQ(uniform->Size.current, glm::vec3(2.0f));
    ExpectVecNear(a->Position.current, {4.0f, 0.0f, 0.0f});
    ExpectVecNear(uniform->Position.current, {0.0f, 0.0f, 4.0f});
    // The pivot at the object's own place leaves it there.
    GetObjectsWindow().DeselectActor(uniform);
    uniform->Selected = false;
    MarkSelectionEditStart();
    ScaleSelection({3.0f, 3.0f, 3.0f}, a->Position.current);
    ExpectVecNear(a->Position.current, {4.0f, 0.0f, 0.0f});
}

TEST_F(SelectionTransformsTest, GlobalRotationOrbitsThePivotAndLocalTurnsInPlace)
{
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    struct Case
    {
        bool global;
        glm::vec3 position;
    };
    for (const Case& c : {Case{true, {0.0f, 0.0f, -1.0f}}, Case{false, {1.0f, 0.0f, 0.0f}}})
    {
        SCOPED_TRACE(c.global);
        GetObjectsWindow().ClearSelection();
        ClearStage();
        GetGizmoSettings().globalSystem = c.global;
        TestObject* a = Placed({1.0f, 0.0f, 0.0f}, true);
        Refresh();
        RotateSelection(quarter, glm::vec3(0.0f));
        ExpectVecNear(a->Position.current, c.position);
        EXPECT_NEAR(glm::degrees(glm::angle(a->Rotation.current)), 90.0f, 1e-3f);
    }
}

TEST_F(SelectionTransformsTest, TheProjectResetPutsTheGizmoBackToTranslateInTheGlobalSystem)
{
    GetGizmoSettings().mode = GizmoMode_Scale;
    SetGizmoGlobalSystem(false);
    int ran = 0;
    for (const Registrar::ResetEntry& entry : registrar->Resets())
        if (entry.step == 10 && entry.work)
        {
            entry.work();
            ++ran;
        }
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(GetGizmoSettings().mode, GizmoMode_Translate);
    EXPECT_TRUE(GetGizmoSettings().globalSystem);
}

TEST_F(SelectionTransformsTest, WorldPositionAndRotationAreReachedUnderATurnedScaledParent)
{
    TestObject* parent = Placed({1.0f, 2.0f, 3.0f}, false);
    parent->Size.SetSilently({2.0f, 2.0f, 2.0f});
    parent->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
    TestObject* child = Placed({0.0f, 0.0f, 0.0f}, true);
    AttachActorToParent(child, parent, false);
    Refresh();
    SetSelectionWorldPosition({4.0f, -1.0f, 0.5f});
    const glm::quat wanted = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
    SetSelectionWorldRotation(wanted);
    Refresh();
    ExpectVecNear(World(child), {4.0f, -1.0f, 0.5f});
    const glm::quat world = glm::quat_cast(glm::mat3(child->WorldMatrix));
    EXPECT_NEAR(std::fabs(glm::dot(world, wanted)), 1.0f, 1e-5f);
}

// Every scale of the selection (the gizmo's and the Offset panel's relative scale, the panel's
// absolute size) leaves a locked object's own size alone: locked itself, under a selected
// parent, or locked through its parent group or its folder.
TEST_F(SelectionTransformsTest, NoScaleOfTheSelectionResizesALockedObject)
{
    struct Case
    {
        const char* name;
        bool viaScale;  // the relative scale; otherwise the absolute size
    };
    for (const Case& c : {Case{"relative scale", true}, Case{"absolute size", false}})
    {
        SCOPED_TRACE(c.name);
        GetObjectsWindow().ClearSelection();
        // A locked child under a selected parent, the child not selected.
        TestObject* parent = Placed({1.0f, 0.0f, 0.0f}, true);
        TestObject* lockedChild = Placed({1.0f, 1.0f, 0.0f}, false);
        AttachActorToParent(lockedChild, parent, false);
        lockedChild->Locked.SetSilently(true);
        // A selected object whose (unselected) parent is locked.
        TestObject* lockedGroup = Placed({-4.0f, 0.0f, 0.0f}, false);
        lockedGroup->Locked.SetSilently(true);
        TestObject* underLockedGroup = Placed({-4.0f, 1.0f, 0.0f}, true);
        AttachActorToParent(underLockedGroup, lockedGroup, false);
        // A selected object in a locked folder.
        auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
        folder->Locked.SetSilently(true);
        ObjectCollectionList().push_back(folder);
        TestObject* inLockedFolder = Placed({6.0f, 0.0f, 0.0f}, true);
        inLockedFolder->Collection.SetSilently(folder);
        folder->Children.items.push_back(inLockedFolder);
        Refresh();
        MarkSelectionEditStart();

        if (c.viaScale)
            ScaleSelection({2.0f, 2.0f, 2.0f}, glm::vec3(0.0f));
        else
            SetSelectionSize({3.0f, 3.0f, 3.0f});
        Refresh();

        // The free parent takes the edit; nothing locked changes size.
        EXPECT_NE(parent->Size.current, glm::vec3(1.0f));
        EXPECT_EQ(lockedChild->Size.current, glm::vec3(1.0f));
        EXPECT_EQ(underLockedGroup->Size.current, glm::vec3(1.0f));
        EXPECT_EQ(inLockedFolder->Size.current, glm::vec3(1.0f));
    }
}

// A typed number too large for a float, or an expression such as 1/0, reaches these operations
// as an infinity (and a rotation made of one is not a number): the step is dropped and the
// object keeps its pose and size, as a position does, instead of a pose that draws nothing and
// saves as something else.
// A scale dragged through the pivot mirrors the object, but never flattens it: an axis sized 0
// could not be scaled back (every later factor multiplies 0) and draws and picks as nothing.
TEST_F(SelectionTransformsTest, AScaleThroughZeroKeepsTheLastSizeAndMirrorsPastIt)
{
    TestObject* a = Placed({2.0f, 0.0f, 0.0f}, true);
    a->Size.SetSilently(glm::vec3(2.0f));
    a->Size.Accept();
    Refresh();
    MarkSelectionEditStart();
    const struct
    {
        float factor;
        float size;
        float position;
    } steps[] = {
        {0.5f, 1.0f, 1.0f},    // halved towards the pivot at the origin
        {0.0f, 1.0f, 1.0f},    // nothing: the last step's size and place stay
        {-0.5f, -1.0f, -1.0f}, // past the pivot: mirrored
        {0.0f, -1.0f, -1.0f},
    };
    for (const auto& step : steps)
    {
        ScaleSelection({step.factor, 1.0f, 1.0f}, glm::vec3(0.0f));
        Refresh();
        EXPECT_EQ(a->Size.current, glm::vec3(step.size, 2.0f, 2.0f)) << "factor " << step.factor;
        ExpectVecNear(a->Position.current, {step.position, 0.0f, 0.0f});
    }
    // The next edit starts from a size it can still scale.
    MarkSelectionEditStart();
    ScaleSelection({-2.0f, 1.0f, 1.0f}, glm::vec3(0.0f));
    EXPECT_EQ(a->Size.current, glm::vec3(2.0f, 2.0f, 2.0f));
}

TEST_F(SelectionTransformsTest, NoEditOfTheSelectionStoresAValueThatIsNotFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const glm::quat turned = glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0));
    struct Case
    {
        const char* edit;
        std::function<void()> apply;
    };
    const Case cases[] = {
        {"offset move", [&] { TranslateSelection({inf, 0.0f, 0.0f}); }},
        {"offset turn (global)",
         [&] {
             GetGizmoSettings().globalSystem = true;
             RotateSelection(glm::quat(glm::vec3(inf, 0.0f, 0.0f)), glm::vec3(1.0f));
         }},
        {"offset turn (local)",
         [&] {
             GetGizmoSettings().globalSystem = false;
             RotateSelection(glm::quat(glm::vec3(0.0f, inf, 0.0f)), glm::vec3(1.0f));
         }},
        {"offset scale", [&] { ScaleSelection({inf, 1.0f, 1.0f}, glm::vec3(0.0f)); }},
        {"absolute position", [&] { SetSelectionWorldPosition({0.0f, -inf, 0.0f}); }},
        {"absolute rotation", [&] { SetSelectionWorldRotation(glm::quat(glm::vec3(0.0f, 0.0f, inf))); }},
        {"absolute size", [&] { SetSelectionSize({2.0f, inf, 2.0f}); }},
        {"absolute size, one axis -inf", [&] { SetSelectionSize({-inf, 1.0f, 1.0f}); }},
    };
    for (const Case& c : cases)
    {
        TestObject* parent = Placed({1.0f, 2.0f, 3.0f}, true);
        parent->Rotation.SetSilently(turned);
        parent->Size.SetSilently(glm::vec3(2.0f));
        parent->Size.Accept();
        Refresh();
        MarkSelectionEditStart();
        c.apply();
        Refresh();
        EXPECT_EQ(parent->Position.current, glm::vec3(1.0f, 2.0f, 3.0f)) << c.edit;
        EXPECT_EQ(parent->Size.current, glm::vec3(2.0f)) << c.edit;
        const glm::quat r = parent->Rotation.current;
        EXPECT_TRUE(r == turned) << c.edit << ": " << r.w << " " << r.x << " " << r.y << " " << r.z;
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row)
                EXPECT_TRUE(std::isfinite(parent->WorldMatrix[col][row])) << c.edit;
        GetObjectsWindow().ClearSelection();
    }
}

// A Locked child is held against its parent's move only while that parent moves: under a
// selected parent that is Locked itself, nothing carries the child, whatever lies above them.
TEST_F(SelectionTransformsTest, ALockedChildOfALockedSelectedParentStaysPut)
{
    struct Case
    {
        const char* name;
        bool grandparentLocked;
        bool parentLocked;
        bool parentMoves;
    };
    const Case cases[] = {
        {"parent locked", false, true, false},
        {"parent and grandparent locked", true, true, false},
        {"only the grandparent locked", true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetObjectsWindow().ClearSelection();
        TestObject* grandparent = Placed({0.0f, 0.0f, 0.0f}, false);
        TestObject* parent = Placed({1.0f, 0.0f, 0.0f}, true);
        TestObject* child = Placed({1.0f, 1.0f, 0.0f}, false);
        AttachActorToParent(parent, grandparent, false);
        AttachActorToParent(child, parent, false);
        grandparent->Locked.SetSilently(c.grandparentLocked);
        parent->Locked.SetSilently(c.parentLocked);
        child->Locked.SetSilently(true);
        Refresh();
        const glm::vec3 parentWorld = World(parent), childWorld = World(child);
        TranslateSelection({0.5f, 0.25f, 0.0f});
        Refresh();
        ExpectVecNear(World(parent), c.parentMoves ? parentWorld + glm::vec3(0.5f, 0.25f, 0.0f) : parentWorld);
        ExpectVecNear(World(child), childWorld);
    }
}
