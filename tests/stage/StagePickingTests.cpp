/*
 * Casts rays at flat quads, tracker-follow points and the floor grid, and checks whether something
 * is hit and which position comes back. Surface builds a quad that is ready to pick, and Down
 * sends a ray along -Z, so its x and y are also those of the hit. Vertex snap is a global switch,
 * so tests turn it on through SnapGuard, which turns it off again at the end of its scope. The
 * last test goes through a camera, where a mouse position in pixels decides the ray.
 */
#include "stage/StagePicking.h"

#include "stage/StageCamera.h"
#include "stage/StageTestKit.h"

#include "core/util/ObjectHousekeeping.h"

using namespace stagetest;

namespace
{
// A 2 x 2 quad in the object's XY plane, facing +Z.
std::shared_ptr<TriangleMesh> Quad()
{
    auto m = std::make_shared<TriangleMesh>();
    m->positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    // Two triangles share the diagonal from (-1, -1) to (1, 1). A ray at the quad's centre, or one
    // with equal local x and y, runs exactly through that edge and must still count as a hit.
    m->indices = {0, 1, 2, 0, 2, 3};
    return m;
}

// The destructor also runs when a failed ASSERT leaves the test early, so the switch cannot leak
// into the next test. It always sets the snap to off and does not restore an earlier state, so
// guards must not be nested.
struct SnapGuard
{
    explicit SnapGuard(bool on) { SetVertexSnap(on); }
    ~SnapGuard() { SetVertexSnap(false); }
};
}

class StagePickingTest : public StageTest
{
protected:
    // Mesh and bounds are filled in by hand and marked as built. The bounds have no thickness in
    // z, so the bounds check must accept a flat box. A test that changes the size or position
    // afterwards has to update the world matrix again.
    TestObject* Surface(const glm::vec3& position)
    {
        TestObject* o = Add(ViewportActorType_Primitive, position);
        o->Mesh = Quad();
        o->MeshBuilt = true;
        o->BoundsCentre = glm::vec3(0.0f);
        o->BoundsHalfExtents = glm::vec3(1.0f, 1.0f, 0.0f);
        o->UpdateWorldMatrix();
        return o;
    }
    // The ray starts at z = 10, so a surface has to lie below that to be hit.
    static StageRay Down(float x, float y) { return StageRay({x, y, 10.0f}, {0, 0, -1}); }
};

TEST_F(StagePickingTest, HiddenObjectsAndUnreadyMeshesAreSkippedAsAsked)
{
    struct Case
    {
        const char* what;
        bool ownHidden, folderHidden, meshReady, respectHidden, picked;
    };
    // The last case ignores hidden flags, so the unready mesh is the only thing that can stop the
    // pick.
    const Case cases[] = {
        {"plain", false, false, true, true, true},
        {"hidden, respected", true, false, true, true, false},
        {"hidden, ignored", true, false, true, false, true},
        {"in a hidden folder, respected", false, true, true, true, false},
        {"in a hidden folder, ignored", false, true, true, false, true},
        {"mesh not ready", false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        TestObject* o = Surface({0, 0, 0});
        o->Hidden.SetSilently(c.ownHidden);
        o->MeshBuilt = c.meshReady;
        if (c.folderHidden)
        {
            auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
            ObjectCollectionList().push_back(folder);
            folder->Hidden.SetSilently(true);
            // The link is made by hand from both sides. The object's own Hidden flag stays false,
            // so only the folder can hide it.
            o->Collection.SetSilently(folder);
            folder->Children.items.push_back(o);
        }
        // No hit in this test has a 7 in it, so an untouched point can be told from a written one.
        glm::vec3 out(7.0f);
        EXPECT_EQ(RaycastViewportActors(Down(0.25f, 0.5f), {o}, out, c.respectHidden), c.picked) << c.what;
        if (c.picked)
        {
            EXPECT_NEAR(out.x, 0.25f, 1e-5f) << c.what;
            EXPECT_NEAR(out.y, 0.5f, 1e-5f) << c.what;
            EXPECT_NEAR(out.z, 0.0f, 1e-5f) << c.what;
        }
        else
            EXPECT_EQ(out, glm::vec3(7.0f)) << c.what << ": a miss leaves the point alone";
        ClearStage();
    }
}

TEST_F(StagePickingTest, TheNearestSurfaceWinsAndTransformsAreApplied)
{
    TestObject* far = Surface({0, 0, -3});
    TestObject* near = Surface({0, 0, 2});
    near->Size.SetSilently({0.5f, 0.5f, 1.0f});
    near->UpdateWorldMatrix();
    glm::vec3 out(0.0f);
    // The far quad is first in the list, so taking the first hit would fail: it lies 13 along the
    // ray and the near one 8. The near quad is scaled to half and reaches 0.5 from its centre, so
    // x = 0.3 hits it and x = 0.8 passes it by.
    ASSERT_TRUE(RaycastViewportActors(Down(0.3f, 0.3f), {far, near}, out, true));
    EXPECT_NEAR(out.z, 2.0f, 1e-5f);
    // Outside the scaled-down near quad the ray reaches the far one.
    ASSERT_TRUE(RaycastViewportActors(Down(0.8f, 0.3f), {far, near}, out, true));
    EXPECT_NEAR(out.z, -3.0f, 1e-5f);
    EXPECT_FALSE(RaycastViewportActors(Down(3.0f, 0.0f), {far, near}, out, true));
    // A ray pointing away from a surface never hits it.
    EXPECT_FALSE(RaycastViewportActors(StageRay({0, 0, 10}, {0, 0, 1}), {far, near}, out, true));
}

// A tracker-follow point outside the object's bounds is picked as the point itself when the ray
// passes within its little sphere, though the ray misses the object; a ray beside it picks nothing.
// A point's score is its distance from the hit on its sphere, not from the eye, so a point behind
// the surface wins over the surface hit 10 units along the ray.
TEST_F(StagePickingTest, ATrackerFollowPointOutsideTheBoundsIsPickedAsItsPoint)
{
    TestObject* o = Surface({0, 0, 0});
    const glm::vec3 point(4.0f, 0.0f, 1.0f);
    const glm::vec3 behind(0.5f, -0.5f, -2.0f);
    // The object stands at the origin, so the points' coordinates can be compared directly with
    // world positions.
    ASSERT_NE(o->AddZovAdaruPoint(point), nullptr);
    ASSERT_NE(o->AddZovAdaruPoint(behind), nullptr);
    struct Case
    {
        const char* what;
        float x, y;
        bool picked;
        glm::vec3 expected;
    };
    // The second ray passes 0.005 from the point, the third 0.05, so the radius lies between the
    // two. The expected result is the centre of the point, not the spot where its sphere was hit.
    const Case cases[] = {
        {"through the point", 4.0f, 0.0f, true, point},
        {"within its radius", 4.004f, 0.003f, true, point},
        {"beside it", 4.05f, 0.0f, false, glm::vec3(7.0f)},
        {"on the surface", 0.5f, 0.25f, true, {0.5f, 0.25f, 0.0f}},
        {"behind the surface", 0.5f, -0.5f, true, behind},
    };
    for (const Case& c : cases)
    {
        glm::vec3 out(7.0f);
        EXPECT_EQ(RaycastViewportActors(Down(c.x, c.y), {o}, out, true), c.picked) << c.what;
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f) << c.what;
    }
}

TEST_F(StagePickingTest, VertexSnapReturnsTheCornerAndScoresOfKindsCompareDirectly)
{
    TestObject* o = Surface({0, 0, 0});
    {
        SnapGuard snap(true);
        glm::vec3 out(0.0f);
        ASSERT_TRUE(RaycastViewportActors(Down(0.9f, 0.85f), {o}, out, true));
        EXPECT_EQ(out, glm::vec3(1, 1, 0));
        // A near surface whose hit lies 0.7 from its nearest corner loses against a far one
        // whose hit lies 0.2 from a corner: snapped scores are distances to the hit point.
        TestObject* near = Surface({0.3f, 0.3f, 5});
        TestObject* far = Surface({0.2f, 0.0f, -5});
        // Both quads are hit at x = 1, y = 1. The near one's closest corner is at (1.3, 1.3),
        // about 0.42 away; the far one's is at (1.2, 1), 0.2 away, so the far one wins.
        ASSERT_TRUE(RaycastViewportActors(Down(1.0f, 1.0f), {near, far}, out, true));
        EXPECT_NEAR(out.x, 1.2f, 1e-5f);
        EXPECT_NEAR(out.y, 1.0f, 1e-5f);
        EXPECT_NEAR(out.z, -5.0f, 1e-5f);
    }
    glm::vec3 out(0.0f);
    // The guard's scope has ended, so the same ray now gives the hit itself instead of the corner.
    ASSERT_TRUE(RaycastViewportActors(Down(0.9f, 0.85f), {o}, out, true));
    EXPECT_NEAR(out.x, 0.9f, 1e-5f);
    EXPECT_NEAR(out.y, 0.85f, 1e-5f);
}

TEST_F(StagePickingTest, TheGridPickKeepsInsideTheGridAndSnapsToTiles)
{
    struct Case
    {
        float x;
        bool snap;
        bool result;
        float expectedX;
    };
    // The grid reaches 10 each way from the centre, and the edge itself is outside. Halves round
    // away from zero, so 2.5 gives 3 and -2.5 gives -3. Unlike the object raycast, a pick beyond
    // the edge returns false but still writes the point.
    const Case cases[] = {{9.99f, false, true, 9.99f}, {10.0f, false, false, 10.0f}, {-10.0f, false, false, -10.0f},
                          {2.5f, true, true, 3.0f},    {-2.5f, true, true, -3.0f},   {2.4f, true, true, 2.0f}};
    const FloorGrid grid;  // tile size 1, 10 tiles
    for (const Case& c : cases)
    {
        SnapGuard snap(c.snap);
        glm::vec3 out(0.0f);
        EXPECT_EQ(PickGridPointOnRay(StageRay({c.x, 2.0f, 0.5f}, {0, -1, 0}), grid, out), c.result) << c.x;
        EXPECT_FLOAT_EQ(out.x, c.expectedX) << c.x;
        EXPECT_FLOAT_EQ(out.y, 0.0f) << c.x;
    }
    glm::vec3 out(0.0f);
    EXPECT_FALSE(PickGridPointOnRay(StageRay({0, 2, 0}, {0, 1, 0}), grid, out)) << "looking up";
    // A level ray has no y part to divide by, so it must be turned down before the distance to the
    // floor is worked out.
    EXPECT_FALSE(PickGridPointOnRay(StageRay({0, 2, 0}, {1, 0, 0}), grid, out)) << "parallel";
    FloorGrid off;
    off.drawFloor = false;
    EXPECT_FALSE(PickGridPointOnRay(StageRay({0, 2, 0}, {0, -1, 0}), off, out)) << "no floor";
    FloorGrid wide;
    wide.tileSize = 2;
    wide.tileCount = 10;
    SnapGuard snap(true);
    // The position counts in tiles: 15.2 / 2 = 7.6 rounds to 8 and gives 16, and -3.1 / 2 = -1.55
    // rounds to -2 and gives -4. The reach grows with the tile size too, since 15.2 would be
    // outside a grid of ten tiles of size 1.
    ASSERT_TRUE(PickGridPointOnRay(StageRay({15.2f, 2, -3.1f}, {0, -1, 0}), wide, out));
    EXPECT_FLOAT_EQ(out.x, 16.0f);
    EXPECT_FLOAT_EQ(out.z, -4.0f);
}

TEST_F(StagePickingTest, PicksThroughTheCameraFromTheMousePosition)
{
    PerspectiveCamera camera;
    camera.eye = {0, 0, 5};
    camera.SetPerspective(60.0f, 2.0f, 0.1f, 100.0f);
    // The view keeps a pointer to the camera, so the changes made to the camera further down apply
    // to it as well. The viewport of 800 by 400 matches the aspect ratio of 2 set above.
    PickView view{&camera, {800.0f, 400.0f}};
    TestObject* o = Surface({0, 0, 0});
    glm::vec3 out(0.0f);
    ASSERT_TRUE(PickActorsAtCursor(view, {400.0f, 200.0f}, o, out));
    EXPECT_NEAR(glm::length(out), 0.0f, 1e-4f);
    // A point the camera projects to a pixel is picked back from that pixel.
    glm::vec2 pixel;
    ASSERT_TRUE(camera.WorldToPixels({0.5f, -0.25f, 0.0f}, view.viewportSize, pixel));
    ASSERT_TRUE(PickActorsAtCursor(view, pixel, o, out));
    EXPECT_NEAR(out.x, 0.5f, 1e-4f);
    EXPECT_NEAR(out.y, -0.25f, 1e-4f);
    o->Hidden.SetSilently(true);
    // This call takes no flag for hidden objects; it respects them by itself.
    EXPECT_FALSE(PickActorsAtCursor(view, {400.0f, 200.0f}, o, out));

    // Looking down at the floor from above.
    camera.eye = {0, 5, 0};
    // The camera looks along -Z when unturned. Turned -90 degrees about X it looks along -Y, so
    // the middle pixel meets the floor right below the eye, at the origin.
    camera.orientation = glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0));
    ASSERT_TRUE(PickGridPoint(view, FloorGrid{}, {400.0f, 200.0f}, out));
    EXPECT_NEAR(out.x, 0.0f, 1e-4f);
    EXPECT_NEAR(out.z, 0.0f, 1e-4f);
}
