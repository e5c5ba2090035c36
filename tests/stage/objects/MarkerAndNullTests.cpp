// Markers, null objects and fixture placements: their types and names, the marker's model and
// fixed size, the null object's box that keeps its size on screen, and their saved form.
#include "stage/objects/ObjectsTestKit.h"

#include "core/util/DragDropState.h"
#include "stage/ObjectsWindow.h"
#include "stage/SelectionTransforms.h"
#include "stage/StageDragDrop.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageHierarchy.h"
#include "stage/StageViewport.h"
#include "stage/objects/MarkerAndNull.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <cstdlib>
#include <glm/geometric.hpp>
#include <initializer_list>

using namespace objectstest;

namespace
{
class MarkerAndNullTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        RegisterMarkerAndNullKinds();
    }
    void TearDown() override
    {
        SetStageViewport(nullptr);
        ObjectsTest::TearDown();
        UnregisterMarkerAndNullKinds();
    }
};
}  // namespace

TEST_F(MarkerAndNullTest, AMarkerIsItsModelAtAFixedSize)
{
    auto* marker = CreateObjectWithNewId<VMarkerObject>(glm::vec3(1.0f, 0.0f, 2.0f));
    EXPECT_EQ(marker->Type, ViewportActorType_Marker);
    EXPECT_STREQ(marker->Name.Text(), "Marker 0");
    ASSERT_TRUE(marker->Mesh);
    EXPECT_TRUE(marker->MeshBuilt);
    // The double pyramid of models/marker.obj: eight faces, 0.4 m high, standing on its tip.
    EXPECT_EQ(marker->Mesh->TriangleCount(), 8u);
    EXPECT_NEAR(marker->BoundsHalfExtents.y, 0.2f, 1e-5f);
    EXPECT_NEAR(marker->BoundsCentre.y, 0.2f, 1e-5f);
    ASSERT_TRUE(AddStageObject(marker));
    EXPECT_STREQ(CreateObjectWithNewId<VMarkerObject>(glm::vec3(0.0f))->Name.Text(), "Marker 1");

    // A scale from the inspector or the gizmo snaps back, with nothing recorded.
    marker->Size.Set(glm::vec3(3.0f, 2.0f, 1.0f));
    marker->ConstrainSize();
    EXPECT_EQ(marker->Size.current, glm::vec3(1.0f));
    EXPECT_EQ(marker->Size.committed, glm::vec3(1.0f));
}

TEST_F(MarkerAndNullTest, AMarkerSizeSnappedBackLeavesNoStaleSizeForTheNextEditToRecord)
{
    auto* marker = CreateObjectWithNewId<VMarkerObject>(glm::vec3(0.0f));
    ASSERT_TRUE(AddStageObject(marker));
    undo->ClearHistory();

    // A size given in one step (a set-data node, a typed value) snaps back at once.
    marker->Size.Set(glm::vec3(3.0f, 2.0f, 1.0f));
    marker->ConstrainSize();
    EXPECT_EQ(marker->Size.previous, glm::vec3(1.0f));
    const std::size_t afterSet = undo->History().size();

    // A scale drag on it ends where it started: there is nothing to record.
    marker->Size.Store(glm::vec3(2.0f));
    marker->ConstrainSize();
    marker->Size.Commit();
    EXPECT_EQ(undo->History().size(), afterSet) << undo->History().back().record;

    // Redo brings the recorded size, which snaps back; a later release again records nothing.
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(marker->Size.current, glm::vec3(1.0f));
    EXPECT_EQ(marker->Size.previous, glm::vec3(1.0f));
    const std::size_t afterRedo = undo->History().size();
    marker->Size.Commit();
    EXPECT_EQ(undo->History().size(), afterRedo);
}

// The gizmo's scale and a typed size of the selection reach a marker as they reach the objects
// beside it: the marker keeps (1, 1, 1) through the drag, its commit, undo and redo, while a
// null object selected with it takes the new size.
TEST_F(MarkerAndNullTest, AGizmoScaleOrATypedSizeOfTheSelectionLeavesAMarkerItsSize)
{
    auto* marker = CreateObjectWithNewId<VMarkerObject>(glm::vec3(1.0f, 0.0f, 0.0f));
    auto* null = CreateObjectWithNewId<VNullObject>(glm::vec3(-1.0f, 0.0f, 0.0f), false);
    ASSERT_TRUE(AddStageObject(marker));
    ASSERT_TRUE(AddStageObject(null));
    root->UpdateTransforms();
    undo->ClearHistory();
    ObjectsWindow& objects = GetObjectsWindow();
    objects.SelectActor(marker, false, false);
    objects.SelectActor(null, false, false);
    const std::vector<ViewportActor*> selection{marker, null};
    struct Case
    {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"gizmo scale", [] {
             ScaleSelection({1.5f, 1.5f, 1.5f}, glm::vec3(0.0f));
             ScaleSelection({2.0f, 2.0f, 2.0f}, glm::vec3(0.0f));
         }},
        {"typed size", [] { SetSelectionSize({3.0f, 0.5f, 2.0f}); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const glm::vec3 nullBefore = null->Size.current;
        MarkSelectionEditStart();
        c.edit();
        EXPECT_EQ(marker->Size.current, glm::vec3(1.0f));
        EXPECT_NE(null->Size.current, nullBefore) << "the edit reached the selection";
        CommitTransformEdit(2, selection);
        EXPECT_EQ(marker->Size.current, glm::vec3(1.0f));
        EXPECT_EQ(marker->Size.committed, glm::vec3(1.0f));
        ASSERT_TRUE(Undo());
        EXPECT_EQ(null->Size.current, nullBefore);
        EXPECT_EQ(marker->Size.current, glm::vec3(1.0f));
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(marker->Size.current, glm::vec3(1.0f));
        root->UpdateTransforms();
        EXPECT_NEAR(glm::length(glm::vec3(marker->GetModelMatrix()[0])), 1.0f, 1e-5f) << "drawn at its own size";
    }
    objects.ClearSelection();
}

TEST_F(MarkerAndNullTest, AMarkerWithoutItsModelFileIsASmallCubeAndALogLine)
{
    vxtest::TempFolder empty;
    CapturedLog log;
    setenv("VOREXA_RESOURCE_DIR", empty.Path().c_str(), 1);
    auto* marker = CreateObjectWithNewId<VMarkerObject>(glm::vec3(0.0f));
    unsetenv("VOREXA_RESOURCE_DIR");
    ASSERT_TRUE(marker->Mesh);
    EXPECT_EQ(marker->Mesh->VertexCount(), 24u);
    EXPECT_NEAR(marker->BoundsHalfExtents.x, 0.1f, 1e-5f);
    EXPECT_TRUE(log.Has("3D model", "marker.obj")) << log.Text();
}

TEST_F(MarkerAndNullTest, ANullObjectsBoxKeepsItsSizeOnScreen)
{
    StageViewport viewport;
    viewport.LookAt({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 0.0f});
    SetStageViewport(&viewport);
    auto* null = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f), false);
    // Before its first frame step the distance counts as 1.
    EXPECT_NEAR(null->GetSize().x, 0.05f, 1e-6f);
    root->AddActor(null);
    root->UpdateTransforms();
    null->UpdateFrame();
    EXPECT_NEAR(null->GetSize().x, 0.5f, 1e-4f);
    EXPECT_NEAR(null->GetModelMatrix()[1][1], 0.5f, 1e-4f);
    viewport.LookAt({0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f});
    null->UpdateFrame();
    EXPECT_NEAR(null->GetSize().z, 0.1f, 1e-4f);
    // Its own Size stays (1, 1, 1): children are not scaled by the box.
    EXPECT_EQ(null->Size.current, glm::vec3(1.0f));
}

TEST_F(MarkerAndNullTest, FixturePlacementsAndNullObjectsAreCountedApart)
{
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(AddStageObject(CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f), true)));
    auto* placement = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f), true);
    EXPECT_EQ(placement->Type, ViewportActorType_FixturePlacement);
    EXPECT_STREQ(placement->Name.Text(), "Fixture placement 2");
    auto* null = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f), false);
    EXPECT_EQ(null->Type, ViewportActorType_NullObject);
    EXPECT_STREQ(null->Name.Text(), "Null object 0");
}

TEST_F(MarkerAndNullTest, FilesMakeEachKindByTypeIgnoreDataAndGiveBackTheSameBytes)
{
    struct Case
    {
        int32_t type;
        bool null;
    };
    const Case cases[] = {{7, true}, {9, true}, {13, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        const std::string json = R"({"VXId": )" + std::to_string(800 + c.type) + R"(, "VXType": 0, "Type": )" +
                                 std::to_string(c.type) +
                                 R"(, "Name": "Kept", "Pos": [1, 2, 3], "Data": {"Anything": [1, 2], "Size": 4}})";
        ViewportActor* made = Make(json);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Type, c.type);
        EXPECT_EQ(dynamic_cast<VNullObject*>(made) != nullptr, c.null);
        EXPECT_EQ(dynamic_cast<VMarkerObject*>(made) != nullptr, !c.null);
        EXPECT_STREQ(made->Name.Text(), "Kept");
        EXPECT_EQ(made->Position.current, glm::vec3(1.0f, 2.0f, 3.0f));
        const std::string written = Write(*made);
        EXPECT_NE(written.find(R"("Data": {})"), std::string::npos) << written;
        root->AddActor(made);
    }
    const std::string first = WriteSection();
    ClearStage();
    rapidjson::Document d = Parse(first);
    ReadViewportSection(d);
    EXPECT_EQ(root->ActorCollection.Size(), 3u);
    EXPECT_EQ(WriteSection(), first);
}

TEST_F(MarkerAndNullTest, ObjectsDroppedOnANullBecomeItsChildrenInOneUndoStep)
{
    auto* null = CreateObjectWithNewId<VNullObject>(glm::vec3(2.0f, 0.0f, 0.0f), false);
    auto* marker = CreateObjectWithNewId<VMarkerObject>(glm::vec3(3.0f, 1.0f, 0.0f));
    auto* other = CreateObjectWithNewId<VMarkerObject>(glm::vec3(-1.0f, 0.0f, 0.0f));
    for (ViewportActor* a : std::initializer_list<ViewportActor*>{null, marker, other}) ASSERT_TRUE(AddStageObject(a));
    root->UpdateTransforms();
    undo->ClearHistory();
    undo->BeginTransaction("Drop");
    std::vector<VDragDropItem*> items{marker, other};
    VDragDropItemCollection payload(items);
    DropItemsOnGroupActor(&payload, null);
    undo->EndTransaction(true);
    EXPECT_EQ(marker->Parent.current, null);
    EXPECT_EQ(other->Parent.current, null);
    root->UpdateTransforms();
    // The children keep their place in the world.
    EXPECT_NEAR(glm::length(marker->GetWorldPosition() - glm::vec3(3.0f, 1.0f, 0.0f)), 0.0f, 1e-4f);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(marker->Parent.current, nullptr);
    EXPECT_EQ(other->Parent.current, nullptr);
    EXPECT_FALSE(Undo());
}

TEST_F(MarkerAndNullTest, ANullObjectDrawsOnlyItsBoxAndThatOnlyWhileSelected)
{
    StageViewport viewport;
    viewport.Resize(320, 180);
    viewport.LookAt({0.4f, 1.3f, 3.0f}, {0.0f, 1.0f, 0.0f});
    SetStageViewport(&viewport);
    auto* null = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f, 1.0f, 0.0f), false);
    root->AddActor(null);
    // The strongest selection green within two pixels of the box's upper front corner.
    auto green = [&] {
        root->UpdateTransforms();
        null->UpdateFrame();
        viewport.DrawFrame();
        std::vector<unsigned char> pixels(320 * 180 * 4);
        glBindTexture(GL_TEXTURE_2D, viewport.GetImageTexture());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const float half = 0.5f * null->GetSize().x;
        glm::vec2 at;
        EXPECT_TRUE(viewport.ProjectToScreen(glm::vec3(half, 1.0f + half, half), at));
        int best = -1000;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const int x = static_cast<int>(at.x) + dx, y = 179 - (static_cast<int>(at.y) + dy);
                if (x < 0 || y < 0 || x >= 320 || y >= 180) continue;
                const unsigned char* p = pixels.data() + (y * 320 + x) * 4;
                best = std::max(best, p[1] - p[2]);
            }
        return best;
    };
    EXPECT_LT(green(), 40) << "unselected, nothing is drawn";
    null->Selected = true;
    EXPECT_GT(green(), 60) << "selected, its box";
}

TEST_F(MarkerAndNullTest, AMarkerUnderAScaledParentIsPickedWhereItIsDrawn)
{
    StageViewport viewport;
    viewport.Resize(320, 180);
    viewport.LookAt({0.0f, 0.2f, 4.0f}, {0.0f, 0.2f, 0.0f});
    SetStageViewport(&viewport);
    // A parent three times its size: the marker keeps its own fixed size under it.
    auto* parent = CreateObjectWithNewId<VNullObject>(glm::vec3(0.0f), false);
    parent->Size.SetSilently(glm::vec3(3.0f));
    auto* marker = CreateObjectWithNewId<VMarkerObject>(glm::vec3(0.0f));
    root->AddActor(parent);
    root->AddActor(marker);
    AttachActorToParent(marker, parent, false);
    ASSERT_EQ(marker->Parent.current, parent);
    root->UpdateTransforms();

    glm::vec2 tip(0.0f), beside(0.0f);
    // The marker's model stands 0.4 m high on its tip; 0.6 m up is empty space at its size
    // and inside it only at three times its size.
    ASSERT_TRUE(viewport.ProjectToScreen(glm::vec3(0.0f, 0.2f, 0.0f), tip));
    ASSERT_TRUE(viewport.ProjectToScreen(glm::vec3(0.0f, 0.6f, 0.0f), beside));
    viewport.ReadPickBuffer();
    ViewportActor* atMarker = viewport.PickActorAt(glm::ivec2(tip));
    ASSERT_NE(atMarker, nullptr);
    EXPECT_EQ(atMarker->VXId(), marker->VXId());
    EXPECT_EQ(viewport.PickActorAt(glm::ivec2(beside)), nullptr) << "the click beside the marker picks nothing";
    // The box drawn for the selection is the one clicked.
    EXPECT_NEAR(glm::length(glm::vec3(marker->GetModelMatrix()[1])), 1.0f, 1e-5f);
}

TEST_F(MarkerAndNullTest, AMarkerReadWithAnotherSizeKeepsItsOwnAndLeavesItsChildrenUnscaled)
{
    ViewportActor* made = Make(
        R"({"VXId": 913, "VXType": 0, "Type": 13, "Name": "Odd", "Pos": [0, 0, 0], "Size": [5, 5, 5], "Data": {}})");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Size.current, glm::vec3(1.0f));
    EXPECT_EQ(made->Size.committed, glm::vec3(1.0f));
    root->AddActor(made);
    auto* child = CreateObjectWithNewId<VMarkerObject>(glm::vec3(1.0f, 0.0f, 0.0f));
    root->AddActor(child);
    AttachActorToParent(child, made, false);
    root->UpdateTransforms();
    EXPECT_NEAR(glm::length(child->GetWorldPosition() - glm::vec3(1.0f, 0.0f, 0.0f)), 0.0f, 1e-4f);
    // The sizes above an object scale it: a marker's stays one.
    EXPECT_NEAR(child->ScaleMatrix[0][0], 1.0f, 1e-5f);
}
