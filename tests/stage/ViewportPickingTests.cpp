// Picking in the stage viewport with a real headless GL context: the id colours drawn into the
// pick target and read back, the pixel lookup, the ray on a plane, the rectangle selection,
// the framing of the selection and the surface pick marker.
#include "stage/ViewportPicking.h"

#include "render/RenderTestKit.h"

#include "core/util/ColourDepth.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageDragDrop.h"
#include "stage/StageHierarchy.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StageTestKit.h"
#include "stage/StageViewport.h"
#include "stage/ViewportMeasures.h"
#include "stage/ViewportSettings.h"
#include "stage/objects/StageObjectInsertion.h"

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <utility>

using namespace stagetest;

namespace
{
// A square of side 2 x half in the object's XY plane, facing +Z.
std::shared_ptr<TriangleMesh> Square(float half)
{
    auto m = std::make_shared<TriangleMesh>();
    m->positions = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
    m->indices = {0, 1, 2, 0, 2, 3};
    return m;
}

// An object that a selection rectangle also takes by a point of its own (as a tracking system
// by its trackers).
class PointedObject : public TestObject
{
public:
    PointedObject(uint32_t id, const glm::vec3& position, const glm::vec3& extra)
        : TestObject(id, position, ViewportActorType_ZovAdaruSystem), extra(extra)
    {
    }
    void AppendRectangleCandidates(std::vector<glm::vec3>& worldPoints) override { worldPoints.push_back(extra); }
    glm::vec3 extra;
};

// An object that notes each draw of the viewport's colour pass.
class DrawnObject : public TestObject
{
public:
    DrawnObject(uint32_t id, const glm::vec3& position, int32_t type) : TestObject(id, position, type) {}
    void DrawInViewport(bool) override { drawn.push_back(this); }
    bool AppendViewportPictureKey(std::vector<float>&) override { return false; }
    static inline std::vector<ViewportActor*> drawn;
};

// An object that draws a mesh of its own elsewhere (as a tracking system its trackers).
class GlyphedObject : public TestObject
{
public:
    GlyphedObject(uint32_t id, const glm::vec3& position, const glm::vec3& glyphAt)
        : TestObject(id, position, ViewportActorType_ZovAdaruSystem), glyphAt(glyphAt)
    {
    }
    void AppendExtraPickMeshes(std::vector<ExtraPickMesh>& meshes) override
    {
        meshes.push_back({Square(0.3f), glm::translate(glm::mat4(1.0f), glyphAt), false});
    }
    glm::vec3 glyphAt;
};

struct PlacingGuard
{
    PlacingGuard(ViewportActor* target) { SurfacePointPlacing() = {1, target}; }
    ~PlacingGuard() { SurfacePointPlacing() = {}; }
};
}  // namespace

class ViewportPickingTest : public StageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        StageTest::SetUp();
        viewport = GetStageViewport();
        ASSERT_NE(viewport, nullptr);
        viewport->Resize(320, 200);
        ASSERT_TRUE(viewport->pickTarget);
        // Looking down -z at the XY plane from 10 m.
        viewport->LookAt({0, 0, 10}, {0, 0, 0});
        GetObjectsWindow().ClearSelection();
    }
    void TearDown() override
    {
        GetObjectsWindow().ClearSelection();
        SurfacePointPlacing() = {};
        StageTest::TearDown();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    // A square with an explicit id (0: a fresh one) at a position, on the stage.
    TestObject* Panel(const glm::vec3& position, uint32_t id = 0, float half = 0.5f,
                      int32_t type = ViewportActorType_Primitive)
    {
        TestObject* o = id ? CreateObject<TestObject>(id, position, type, TestCapabilities(type))
                           : CreateObjectWithNewId<TestObject>(position, type, TestCapabilities(type));
        o->Mesh = Square(half);
        o->MeshBuilt = true;
        o->BoundsHalfExtents = glm::vec3(half, half, 0.0f);
        o->UpdateWorldMatrix();
        root->AddActor(o);
        return o;
    }
    glm::ivec2 PixelOf(const glm::vec3& world) const
    {
        glm::vec2 screen(0.0f);
        EXPECT_TRUE(viewport->ProjectToScreen(world, screen));
        return glm::ivec2(screen);
    }
    const uint8_t* BytesAt(glm::ivec2 pixel) const
    {
        const size_t offset = 4u * (static_cast<size_t>(pixel.x) +
                                    static_cast<size_t>(viewport->height - 1 - pixel.y) * viewport->width);
        return viewport->pickPixels.data() + offset;
    }

    vxapp::EglHeadlessContext context;
    StageViewport* viewport = nullptr;
};

TEST(PickColourCode, IdsSpellBase255AndTheReservedWhite)
{
    struct Case
    {
        uint32_t id;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {1, 0, 0, 1},          {254, 0, 0, 254},        {255, 0, 1, 0},  // 255 is 1 x 255 + 0, not blue 255
        {65025, 1, 0, 0},      {65026, 1, 0, 1},        {123456, 1, 229, 36},
        {kPersonPropId, 255, 255, 255},
    };
    for (const Case& c : cases)
    {
        const PickColourBytes bytes = PickColourOf(c.id);
        EXPECT_EQ(bytes.r, c.r) << c.id;
        EXPECT_EQ(bytes.g, c.g) << c.id;
        EXPECT_EQ(bytes.b, c.b) << c.id;
        EXPECT_EQ(DecodePickColour(c.r, c.g, c.b), c.id) << c.id;
        const glm::vec4 code = PickColourCode(c.id);
        EXPECT_FLOAT_EQ(code.a, 1.0f);
        EXPECT_FLOAT_EQ(code.g, c.g / 255.0f);
    }
    EXPECT_EQ(DecodePickColour(0, 0, 0), 0u);
    // No ordinary id reaches the reserved white.
    for (uint32_t id : {65024u, 16581374u})
    {
        const PickColourBytes bytes = PickColourOf(id);
        EXPECT_FALSE(bytes.r == 255 && bytes.g == 255 && bytes.b == 255) << id;
        EXPECT_EQ(DecodePickColour(bytes.r, bytes.g, bytes.b), id);
    }
}

TEST_F(ViewportPickingTest, DrawnCodesSurviveTheReadBackAndPickTheirObjects)
{
    struct Case
    {
        uint32_t id;
        glm::vec3 position;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {255, {-3, 0, 0}, 0, 1, 0},
        {65026, {0, 0, 0}, 1, 0, 1},
        {kPersonPropId, {3, 0, 0}, 255, 255, 255},
    };
    for (const Case& c : cases) Panel(c.position, c.id);
    const int depthBefore = ColourDepthInForce();
    // At either project colour depth the target is RGB and every code survives exactly.
    for (const auto& [depth, format] : {std::pair<int, unsigned>{16, GL_RGB16}, std::pair<int, unsigned>{8, GL_RGB8}})
    {
        SetColourDepths(depth, depth);
        viewport->Resize(320 + depth, 200);
        ASSERT_TRUE(viewport->pickTarget);
        EXPECT_EQ(viewport->pickTarget->GetFormat().colourInternalFormat, format);
        viewport->ReadPickBuffer();
        for (const Case& c : cases)
        {
            const glm::ivec2 pixel = PixelOf(c.position);
            const uint8_t* bytes = BytesAt(pixel);
            EXPECT_EQ(bytes[0], c.r) << c.id << " at " << depth << " bits";
            EXPECT_EQ(bytes[1], c.g) << c.id << " at " << depth << " bits";
            EXPECT_EQ(bytes[2], c.b) << c.id << " at " << depth << " bits";
            ViewportActor* picked = viewport->PickActorAt(pixel);
            ASSERT_NE(picked, nullptr) << c.id;
            EXPECT_EQ(picked->VXId(), c.id);
        }
        // Empty space is black and picks nothing.
        EXPECT_EQ(viewport->PickActorAt(PixelOf({0, 1.5f, 0})), nullptr);
    }
    SetColourDepths(depthBefore, depthBefore);
}

// Ids past what three base-255 bytes spell (a file may hold any 32-bit id) still pick their own
// object: never nothing, and never the object whose id their cut code would spell.
TEST_F(ViewportPickingTest, IdsBeyondTheColourCodePickTheirOwnObject)
{
    const uint32_t past = 255u * 65025u;  // the first id three bytes below white cannot spell
    struct Case
    {
        uint32_t id;
        glm::vec3 position;
    };
    const Case cases[] = {
        {past + 5u, {-3, 0, 0}},
        {254u * 65025u + 5u, {-1, 0, 0}},  // the id the first one's bytes spelled when cut
        {20000001u, {1, 0, 0}},
        {20000001u + 65025u, {3, 0, 0}},   // one red step further: the same cut bytes
        {16581374u, {0, 2, 0}},            // the largest id the code spells as it stands
        {kPersonPropId, {0, -2, 0}},
    };
    for (const Case& c : cases) Panel(c.position, c.id);
    viewport->ReadPickBuffer();
    for (const Case& c : cases)
    {
        ViewportActor* picked = viewport->PickActorAt(PixelOf(c.position));
        ASSERT_NE(picked, nullptr) << c.id;
        EXPECT_EQ(picked->VXId(), c.id);
    }
    EXPECT_EQ(viewport->PickActorAt(PixelOf({0, 1, 0})), nullptr) << "empty space";
    // Codes lent to such ids belong to the pass that drew them: the next pass lends them again.
    RemoveObject(root->ActorCollection.items.front());
    viewport->ReadPickBuffer();
    EXPECT_EQ(viewport->PickActorAt(PixelOf({-3, 0, 0})), nullptr);
    ASSERT_NE(viewport->PickActorAt(PixelOf({3, 0, 0})), nullptr);
    EXPECT_EQ(viewport->PickActorAt(PixelOf({3, 0, 0}))->VXId(), 20000001u + 65025u);
}

TEST_F(ViewportPickingTest, PixelRowsAreAddressedFromTheTopAndOutsidePixelsAreRejected)
{
    TestObject* top = Panel({0, 0, 0});
    TestObject* bottom = Panel({0, 0, 0});
    std::fill(viewport->pickPixels.begin(), viewport->pickPixels.end(), 0);
    const int w = viewport->width, h = viewport->height;
    auto write = [&](size_t offset, uint32_t id) {
        const PickColourBytes c = PickColourOf(id);
        viewport->pickPixels[offset] = c.r;
        viewport->pickPixels[offset + 1] = c.g;
        viewport->pickPixels[offset + 2] = c.b;
    };
    // The last row of the buffer is the top of the picture.
    write(4u * static_cast<size_t>((h - 1) * w), top->VXId());
    write(0, bottom->VXId());
    EXPECT_EQ(viewport->PickActorAt({0, 0}), top);
    EXPECT_EQ(viewport->PickActorAt({0, h - 1}), bottom);
    for (glm::ivec2 outside : {glm::ivec2(w, 0), glm::ivec2(-1, 0), glm::ivec2(0, h), glm::ivec2(0, -1)})
        EXPECT_EQ(viewport->PickActorAt(outside), nullptr) << outside.x << ", " << outside.y;
    StageViewport fresh;
    EXPECT_EQ(fresh.PickActorAt({0, 0}), nullptr) << "no buffer before the first resize";
}

TEST_F(ViewportPickingTest, HiddenObjectsAndOthersWhilePlacingPointsAreNotInTheBuffer)
{
    TestObject* shown = Panel({-2, 0, 0});
    TestObject* hidden = Panel({0, 0, 0});
    hidden->Hidden.SetSilently(true);
    TestObject* inFolder = Panel({2, 0, 0});
    auto* folder = CreateObjectWithNewId<VXObjectCollection>(VXType_ObjectCollection);
    ObjectCollectionList().push_back(folder);
    folder->Hidden.SetSilently(true);
    inFolder->Collection.SetSilently(folder);
    folder->Children.items.push_back(inFolder);
    viewport->ReadPickBuffer();
    EXPECT_EQ(viewport->PickActorAt(PixelOf({-2, 0, 0})), shown);
    EXPECT_EQ(viewport->PickActorAt(PixelOf({0, 0, 0})), nullptr);
    EXPECT_EQ(viewport->PickActorAt(PixelOf({2, 0, 0})), nullptr);

    // While points are placed on one object, the object behind another one is reached.
    TestObject* front = Panel({0, 2, 1});
    TestObject* back = Panel({0, 2, 0}, 0, 1.0f);
    viewport->ReadPickBuffer();
    EXPECT_EQ(viewport->PickActorAt(PixelOf({0, 2, 1})), front);
    {
        PlacingGuard placing(back);
        viewport->ReadPickBuffer();
        EXPECT_EQ(viewport->PickActorAt(PixelOf({0, 2, 1})), back);
        EXPECT_EQ(viewport->PickActorAt(PixelOf({-2, 0, 0})), nullptr);
    }
}

TEST_F(ViewportPickingTest, ClicksOnFollowPointsAndOnWhatAnObjectDrawsBesidesItsMeshReachTheObject)
{
    // A tiny panel whose tracker-follow point lies 6 m away: the point's helper sphere, sized by
    // the object, is in the buffer in the object's colour.
    TestObject* followed = Panel({-3, 0, 0}, 0, 0.01f);
    followed->Size.SetSilently(glm::vec3(20.0f));
    followed->UpdateWorldMatrix();
    ASSERT_NE(followed->AddZovAdaruPoint({3, 0, 0}), nullptr);
    auto* system = CreateObjectWithNewId<GlyphedObject>(glm::vec3(0, -2, 0), glm::vec3(0, 2, 0));
    system->Mesh = Square(0.2f);
    system->MeshBuilt = true;
    system->UpdateWorldMatrix();
    root->AddActor(system);
    viewport->ReadPickBuffer();
    struct Case
    {
        glm::vec3 at;
        ViewportActor* picked;
    };
    for (const Case& c : {Case{{-3, 0, 0}, followed}, Case{{3, 0, 0}, followed}, Case{{0, -2, 0}, system},
                          Case{{0, 2, 0}, system}, Case{{1.5f, 1.5f, 0}, nullptr}})
        EXPECT_EQ(viewport->PickActorAt(PixelOf(c.at)), c.picked) << c.at.x << ", " << c.at.y;

    // Hidden, neither the point nor the extra mesh is there to click.
    followed->Hidden.SetSilently(true);
    system->Hidden.SetSilently(true);
    viewport->ReadPickBuffer();
    EXPECT_EQ(viewport->PickActorAt(PixelOf({3, 0, 0})), nullptr);
    EXPECT_EQ(viewport->PickActorAt(PixelOf({0, 2, 0})), nullptr);
}

TEST_F(ViewportPickingTest, RayOnAPlaneTable)
{
    struct Case
    {
        const char* what;
        glm::vec3 eye, target, planePoint;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {"down onto the floor", {0, 5, 0.001f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"a metre above the floor", {0, 5, 0.001f}, {0, 0, 0}, {0, 1, 0}, {0, 1, 0}},
        {"level with the plane: parallel", {0, 1, 5}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}},
        // Level a metre above the floor: whatever rounding leaves of the ray's slope, no point.
        {"level above the plane", {0, 1, 5}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}},
        {"all but level above the plane", {0, 1, 5}, {0, 1.000001f, 0}, {0, 0, 0}, {0, 1, 0}},
        // Looking up from above the plane: the point behind the camera comes back.
        {"looking up from above", {0, 3, 0.001f}, {0, 6, 0}, {0, 1, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        viewport->LookAt(c.eye, c.target);
        const glm::vec3 hit = viewport->RayHitOnPlane({160.0f, 100.0f}, c.planePoint);
        EXPECT_NEAR(hit.x, c.expected.x, 1e-2f) << c.what;
        EXPECT_NEAR(hit.y, c.expected.y, 1e-4f) << c.what;
        EXPECT_NEAR(hit.z, c.expected.z, 1e-2f) << c.what;
        if (c.expected != glm::vec3(0, 1, 0))
        {
            EXPECT_EQ(hit.y, c.planePoint.y) << c.what << ": on the plane exactly";
        }
    }
}

TEST_F(ViewportPickingTest, RectangleSelectsVisibleObjectsWhosePositionLiesInside)
{
    TestObject* inside = Panel({0, 0, 0});
    TestObject* hidden = Panel({0.01f, 0, 0});
    hidden->Hidden.SetSilently(true);
    TestObject* outside = Panel({3, 0, 0});
    GetObjectsWindow().SelectActor(outside, false, false);
    const glm::ivec2 centre = PixelOf({0, 0, 0});
    struct Case
    {
        glm::vec2 size;
        bool replaced;
    };
    for (const Case& c : {Case{{10, 10}, true}, Case{{9, 11}, false}})
    {
        GetObjectsWindow().ClearSelection();
        GetObjectsWindow().SelectActor(outside, false, false);
        viewport->dragMode = ViewportDrag_Rectangle;
        viewport->rectangleCorner = glm::vec2(centre) - c.size * 0.5f;
        viewport->cursor = viewport->rectangleCorner + c.size;
        SelectActorsInRectangle();
        const std::vector<ViewportActor*>& selected = GetObjectsWindow().SelectedObjects;
        if (c.replaced)
        {
            ASSERT_EQ(selected.size(), 1u);
            EXPECT_EQ(selected[0], inside);
            EXPECT_TRUE(inside->Selected);
            EXPECT_FALSE(outside->Selected);
        }
        else
        {
            ASSERT_EQ(selected.size(), 1u) << "a rectangle under 100 square pixels changes nothing";
            EXPECT_EQ(selected[0], outside);
        }
    }
    viewport->dragMode = ViewportDrag_None;
}

TEST_F(ViewportPickingTest, RectangleAlsoTakesAnObjectByItsOwnCandidatePoints)
{
    auto* o = CreateObjectWithNewId<PointedObject>(glm::vec3(3, 0, 0), glm::vec3(-2, 1, 0));
    o->UpdateWorldMatrix();
    root->AddActor(o);
    struct Case
    {
        glm::vec3 centre;
        bool selected;
    };
    for (const Case& c : {Case{{-2, 1, 0}, true}, Case{{3, 0, 0}, true}, Case{{0, -2, 0}, false}})
    {
        GetObjectsWindow().ClearSelection();
        const glm::ivec2 centre = PixelOf(c.centre);
        viewport->dragMode = ViewportDrag_Rectangle;
        viewport->rectangleCorner = glm::vec2(centre) - glm::vec2(6.0f);
        viewport->cursor = viewport->rectangleCorner + glm::vec2(12.0f);
        SelectActorsInRectangle();
        EXPECT_EQ(o->Selected, c.selected) << c.centre.x << ", " << c.centre.y;
    }
    viewport->dragMode = ViewportDrag_None;
}

TEST_F(ViewportPickingTest, FramingTable)
{
    struct Case
    {
        const char* what;
        std::vector<glm::vec3> centres;
        float half;
        float distance;
    };
    const float tan30 = std::tan(glm::radians(30.0f));
    const Case cases[] = {
        {"one object of 10 m", {{0, 0, 0}}, 5.0f, 10.0f / tan30},
        {"one tiny object", {{1, 1, 1}}, 0.01f, 2.0f},
        {"two centres 10 m apart", {{0, 0, 0}, {10, 0, 0}}, 0.5f, 10.0f / tan30},
        // Far from the origin the spread is still measured between the centres themselves.
        {"two centres beyond 127 m", {{200, 0, 0}, {210, 0, 0}}, 0.5f, 10.0f / tan30},
        {"two centres below -127 m", {{-300, 0, 0}, {-306, 0, 0}}, 0.5f, 6.0f / tan30},
    };
    for (const Case& c : cases)
    {
        GetObjectsWindow().ClearSelection();
        glm::vec3 mean(0.0f);
        for (const glm::vec3& p : c.centres)
        {
            GetObjectsWindow().SelectActor(Panel(p, 0, c.half), false, false);
            mean += p;
        }
        mean /= static_cast<float>(c.centres.size());
        viewport->LookAt(mean + glm::vec3(0, 0, 50), mean);
        GetSelectionBounds();
        EXPECT_NEAR(glm::distance(viewport->camera.eye, mean), c.distance, 1e-2f) << c.what;
        EXPECT_NEAR(glm::dot(viewport->camera.ViewDirection(), glm::vec3(0, 0, -1)), 1.0f, 1e-4f) << c.what;
        GetObjectsWindow().ClearSelection();
        ClearStage();
    }
    // Nothing selected: the camera stays.
    viewport->LookAt({1, 2, 3}, {0, 0, 0});
    GetSelectionBounds();
    EXPECT_EQ(viewport->camera.eye, glm::vec3(1, 2, 3));
}

// A thrower picked in the canvas maps or the thumbnails is selected by its flag alone, outside
// the Objects window's list; framing the selection takes it all the same, with what that list
// holds.
TEST_F(ViewportPickingTest, FramingTakesWhatTheCanvasMapsSelectedToo)
{
    TestObject* picked = Panel({0, 0, 0}, 0, 5.0f, ViewportActorType_Thrower);
    const float tan30 = std::tan(glm::radians(30.0f));
    picked->Selected = true;  // as the canvas maps' selection marks it
    viewport->LookAt({0, 0, 50}, {0, 0, 0});
    GetSelectionBounds();
    EXPECT_NEAR(glm::distance(viewport->camera.eye, glm::vec3(0.0f)), 10.0f / tan30, 1e-2f) << "framed alone";

    TestObject* listed = Panel({10, 0, 0}, 0, 0.5f);
    GetObjectsWindow().SelectActor(listed, false, false);
    viewport->LookAt({5, 0, 50}, {5, 0, 0});
    GetSelectionBounds();
    EXPECT_NEAR(glm::distance(viewport->camera.eye, glm::vec3(5, 0, 0)), 10.0f / tan30, 1e-2f) << "framed with the list";
    picked->Selected = false;
}

TEST_F(ViewportPickingTest, SurfaceMarkerShowsOnlyOverItsTargetInTheTurnedColour)
{
    TestObject* target = Panel({0, 0, 0});
    target->Color.SetSilently({1, 0, 0});
    TestObject* other = Panel({3, 0, 0});
    const glm::vec3 marker = target->PickMarkerColour();
    EXPECT_NEAR(glm::distance(marker, glm::vec3(0, 1, 1)), 0.0f, 1e-5f) << "red turns to cyan";
    const glm::mat4 viewProjection = viewport->camera.ProjectionMatrix() * viewport->camera.ViewMatrix();
    viewport->cursor = glm::vec2(PixelOf({0, 0, 0}));
    EXPECT_FALSE(DrawSurfacePickMarker(*target, viewport, viewProjection)) << "not placing points";
    PlacingGuard placing(target);
    viewport->ReadPickBuffer();
    EXPECT_TRUE(DrawSurfacePickMarker(*target, viewport, viewProjection));
    EXPECT_FALSE(DrawSurfacePickMarker(*other, viewport, viewProjection));
    viewport->cursor = glm::vec2(PixelOf({3, 0, 0}));
    EXPECT_FALSE(DrawSurfacePickMarker(*target, viewport, viewProjection)) << "the mouse over another object";
    // A marker type only: a projector under the mouse shows none.
    TestObject* lens = Panel({0, 2, 0}, 0, 0.5f, ViewportActorType_Projector);
    SurfacePointPlacing() = {1, lens};
    viewport->ReadPickBuffer();
    viewport->cursor = glm::vec2(PixelOf({0, 2, 0}));
    EXPECT_EQ(viewport->PickActorAt(glm::ivec2(viewport->cursor)), lens);
    EXPECT_FALSE(DrawSurfacePickMarker(*lens, viewport, viewProjection));
}

// The marker that shows where a surface point would land is the helper sphere the viewport
// preference sizes, like the spheres of the points already placed: with a radius of 500 mm,
// seen from 10 m, it covers a disc of that radius on the screen.
TEST_F(ViewportPickingTest, TheSurfaceMarkerIsTheHelperSphereOfThePreferredRadius)
{
    TestObject* target = Panel({0, 0, 0}, 0, 2.0f);
    target->Color.SetSilently({1, 0, 0});
    const glm::mat4 viewProjection = viewport->camera.ProjectionMatrix() * viewport->camera.ViewMatrix();
    viewport->cursor = glm::vec2(PixelOf({0, 0, 0}));
    PlacingGuard placing(target);
    viewport->ReadPickBuffer();
    const int radiusBefore = HelperSphereRadius();
    HelperSphereRadius() = 500;
    GetObjectsWindow().BuildHelperSphere();
    const int w = viewport->width, h = viewport->height;
    GlFboRef picture = vxtest::MakeTarget(w, h);
    ASSERT_TRUE(picture);
    vxtest::BeginTarget(*picture);
    glViewport(0, 0, w, h);
    glDisable(GL_DEPTH_TEST);
    const bool drawn = DrawSurfacePickMarker(*target, viewport, viewProjection);
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    HelperSphereRadius() = radiusBefore;
    GetObjectsWindow().BuildHelperSphere();
    EXPECT_TRUE(drawn);
    int cyan = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i] < 40 && px[i + 1] > 215 && px[i + 2] > 215) ++cyan;
    const float radius = glm::distance(glm::vec2(PixelOf({0, 0, 0})), glm::vec2(PixelOf({0.5f, 0, 0})));
    const float disc = 3.14159265f * radius * radius;
    EXPECT_GT(static_cast<float>(cyan), 0.6f * disc) << "a disc of " << radius << " pixels' radius";
    EXPECT_LT(static_cast<float>(cyan), 1.4f * disc) << "a disc of " << radius << " pixels' radius";
}

TEST_F(ViewportPickingTest, AnObjectMadeFromItsRecordIsPickableFromTheNextFrame)
{
    viewport->ReadPickBuffer();
    EXPECT_FALSE(viewport->pickBufferStale);
    rapidjson::Document d = Parse(R"({"VXId": 4321, "VXType": 0, "Type": 11, "Name": "Made", "Pos": [0, 0, 0]})");
    ViewportActor* made = CreateStageObject(d, false);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(viewport->pickBufferStale);
    made->Mesh = Square(0.5f);
    made->MeshBuilt = true;
    made->UpdateWorldMatrix();
    root->AddActor(made);
    EXPECT_EQ(viewport->PickActorAt(PixelOf({0, 0, 0})), nullptr) << "not read back yet";
    viewport->DrawFrame();
    EXPECT_FALSE(viewport->pickBufferStale);
    EXPECT_EQ(viewport->PickActorAt(PixelOf({0, 0, 0})), made);
}

// An object the user adds (a menu, a toolbar, an import) can be picked from the next frame on,
// without a click first: the right-click menu, the drop targets and the measuring tool read the
// pick target as it stands.
TEST_F(ViewportPickingTest, AnAddedObjectIsPickableFromTheNextFrame)
{
    viewport->DrawFrame();
    ASSERT_FALSE(viewport->pickBufferStale);
    TestObject* added = CreateObjectWithNewId<TestObject>(glm::vec3(0.0f), ViewportActorType_Primitive,
                                                          TestCapabilities(ViewportActorType_Primitive));
    added->Mesh = Square(0.5f);
    added->MeshBuilt = true;
    added->UpdateWorldMatrix();
    ASSERT_TRUE(AddStageObject(added));
    EXPECT_EQ(viewport->PickActorAt(PixelOf({0, 0, 0})), nullptr) << "not read back yet";
    viewport->DrawFrame();
    EXPECT_EQ(viewport->PickActorAt(PixelOf({0, 0, 0})), added);
}

// What is hidden through a hidden group or a hidden folder is never taken by a rectangle,
// however near its position lies to the rectangle's centre.
TEST_F(ViewportPickingTest, RectangleLeavesWhatIsHiddenThroughAGroupOrAFolder)
{
    TestObject* group = Panel({3, 0, 0});
    group->Hidden.SetSilently(true);
    TestObject* child = Panel({0, 0, 0});
    AttachActorToParent(child, group, false);
    VXObjectCollection* folder = NewObjectCollection("Hidden folder");
    folder->Hidden.SetSilently(true);
    TestObject* filed = Panel({0.01f, 0, 0});
    MoveIntoObjectCollection(filed, *folder);
    TestObject* shown = Panel({-0.01f, 0, 0});
    root->UpdateTransforms();
    const glm::ivec2 centre = PixelOf({0, 0, 0});
    GetObjectsWindow().ClearSelection();
    viewport->dragMode = ViewportDrag_Rectangle;
    viewport->rectangleCorner = glm::vec2(centre) - glm::vec2(10.0f);
    viewport->cursor = viewport->rectangleCorner + glm::vec2(20.0f);
    SelectActorsInRectangle();
    viewport->dragMode = ViewportDrag_None;
    EXPECT_EQ(GetObjectsWindow().SelectedObjects, std::vector<ViewportActor*>{shown});
    EXPECT_FALSE(child->Selected);
    EXPECT_FALSE(filed->Selected);
}

// The colour pass draws the solid kinds in collection order and then the devices farthest from
// the eye first; Hide virtual objects leaves only 3D models, fixtures, primitives, screens,
// Okul cameras and projectors.
TEST_F(ViewportPickingTest, HideVirtualObjectsKeepsOnlyTheRealKindsAndDevicesDrawFarthestFirst)
{
    struct Kind
    {
        int32_t type;
        bool real;    // still drawn with Hide virtual objects on
        bool device;  // drawn after the solid kinds, farthest first
    };
    const Kind kinds[] = {
        {ViewportActorType_Model3D, true, false},       {ViewportActorType_Fixture, true, false},
        {ViewportActorType_FixturePlacement, false, false}, {ViewportActorType_ZovAdaruSystem, false, false},
        {ViewportActorType_Marker, false, false},        {ViewportActorType_NullObject, false, false},
        {ViewportActorType_Primitive, true, false},      {ViewportActorType_Prop, false, false},
        {ViewportActorType_VideoScreen, true, false},    {ViewportActorType_Okul, true, true},
        {ViewportActorType_Projector, true, true},       {ViewportActorType_Thrower, false, true},
        {ViewportActorType_VortrackSensor, false, true}, {ViewportActorType_VortrackSystem, false, true},
        {ViewportActorType_OkulSystem, false, true},
    };
    // The devices stand nearer to the eye (0, 0, 10) the later they are listed.
    std::vector<ViewportActor*> solid, devices;
    float z = -20.0f;
    for (const Kind& k : kinds)
    {
        auto* o = CreateObjectWithNewId<DrawnObject>(glm::vec3(0.0f, 0.0f, z), k.type);
        z += 1.0f;
        o->UpdateWorldMatrix();
        root->AddActor(o);
        (k.device ? devices : solid).push_back(o);
    }
    for (const bool hide : {false, true})
    {
        SCOPED_TRACE(hide ? "virtual objects hidden" : "everything shown");
        viewport->look.hideVirtualObjects = hide;
        DrawnObject::drawn.clear();
        viewport->DrawFrame();
        std::vector<ViewportActor*> expected;
        for (size_t i = 0, s = 0, d = 0; i < std::size(kinds); ++i)
        {
            ViewportActor* o = kinds[i].device ? devices[d++] : solid[s++];
            if (!kinds[i].device && (!hide || kinds[i].real)) expected.push_back(o);
        }
        for (size_t i = 0, d = 0; i < std::size(kinds); ++i)
            if (kinds[i].device)
            {
                ViewportActor* o = devices[d++];
                if (!hide || kinds[i].real) expected.push_back(o);
            }
        std::vector<std::string> names, expectedNames;
        for (ViewportActor* a : DrawnObject::drawn) names.push_back(std::to_string(a->Type));
        for (ViewportActor* a : expected) expectedNames.push_back(std::to_string(a->Type));
        EXPECT_EQ(names, expectedNames);
    }
    viewport->look.hideVirtualObjects = false;
    DrawnObject::drawn.clear();
}

// With Hide virtual objects on, what the picture leaves out is neither clicked nor taken by a
// rectangle: a click on a screen, model or primitive reaches it through a null, marker or
// thrower standing in front, as it would through a hidden object.
TEST_F(ViewportPickingTest, HiddenVirtualObjectsAreNeitherClickedNorTakenByARectangle)
{
    struct Kind
    {
        int32_t type;
        bool real;  // drawn with Hide virtual objects on
    };
    const Kind kinds[] = {
        {ViewportActorType_Model3D, true},           {ViewportActorType_Fixture, true},
        {ViewportActorType_FixturePlacement, false}, {ViewportActorType_ZovAdaruSystem, false},
        {ViewportActorType_Marker, false},           {ViewportActorType_NullObject, false},
        {ViewportActorType_Primitive, true},         {ViewportActorType_Prop, false},
        {ViewportActorType_VideoScreen, true},       {ViewportActorType_Okul, true},
        {ViewportActorType_Projector, true},         {ViewportActorType_Thrower, false},
        {ViewportActorType_VortrackSensor, false},   {ViewportActorType_VortrackSystem, false},
        {ViewportActorType_OkulSystem, false},
    };
    TestObject* wall = Panel({0, 0, 0}, 0, 3.0f);
    for (const Kind& k : kinds)
    {
        SCOPED_TRACE(k.type);
        TestObject* front = Panel({0, 0, 1}, 0, 0.5f, k.type);
        for (const bool hide : {false, true})
        {
            SCOPED_TRACE(hide ? "virtual objects hidden" : "everything shown");
            viewport->look.hideVirtualObjects = hide;
            viewport->ReadPickBuffer();
            const bool shown = !hide || k.real;
            EXPECT_EQ(viewport->PickActorAt(PixelOf({0, 0, 1})), shown ? front : wall);

            const glm::ivec2 centre = PixelOf({0, 0, 1});
            GetObjectsWindow().ClearSelection();
            viewport->dragMode = ViewportDrag_Rectangle;
            viewport->rectangleCorner = glm::vec2(centre) - glm::vec2(10.0f);
            viewport->cursor = glm::vec2(centre) + glm::vec2(10.0f);
            SelectActorsInRectangle();
            EXPECT_EQ(front->Selected, shown);
            viewport->dragMode = ViewportDrag_None;
        }
        GetObjectsWindow().ClearSelection();
        RemoveObject(front);
    }
    viewport->look.hideVirtualObjects = false;
}

// The measuring tool's point under the cursor, through the pick buffer the stage's registration
// binds: a surface kind gives the point of its face under the cursor, any other kind its own
// position, and a cursor over nothing (the sky above the floor) gives no point.
TEST_F(ViewportPickingTest, AMeasurePointSnapsToTheSurfaceOrThePositionOfWhatLiesUnderTheCursor)
{
    struct Case
    {
        const char* what;
        int32_t type;
        glm::vec3 position;
        glm::vec3 cursorAt;  // the world point the cursor is over
        glm::vec3 snapped;
    };
    const Case cases[] = {
        {"primitive: its face", ViewportActorType_Primitive, {-3, 0, 0}, {-2.7f, 0.2f, 0}, {-2.7f, 0.2f, 0}},
        {"video screen: its face", ViewportActorType_VideoScreen, {0, 0, 0}, {0.3f, -0.2f, 0}, {0.3f, -0.2f, 0}},
        {"projector: its position", ViewportActorType_Projector, {3, 0, 0}, {3.3f, 0.2f, 0}, {3, 0, 0}},
        {"marker: its position", ViewportActorType_Marker, {0, 3, 0}, {-0.2f, 3.3f, 0}, {0, 3, 0}},
    };
    for (const Case& c : cases) Panel(c.position, 0, 0.5f, c.type);
    viewport->ReadPickBuffer();
    for (const Case& c : cases)
    {
        glm::vec3 out(0.0f);
        ASSERT_TRUE(SnapMeasurePoint(*viewport, glm::vec2(PixelOf(c.cursorAt)), out)) << c.what;
        EXPECT_LT(glm::distance(out, c.snapped), 0.05f) << c.what << ": " << out.x << ", " << out.y << ", " << out.z;
    }
    glm::vec3 out(7.0f);
    EXPECT_FALSE(SnapMeasurePoint(*viewport, glm::vec2(PixelOf({0, 1.5f, 0})), out)) << "the sky holds no point";
}
