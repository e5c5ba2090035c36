#include "stage/StageTestKit.h"

#include "core/util/ClusterLink.h"

#include "stage/ObjectsWindow.h"
#include "stage/SelectionTransforms.h"
#include "stage/StageModels.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "stage/objects/VThrower.h"
#include "ui/CapturedLog.h"

#include <glm/gtc/matrix_transform.hpp>
#include <cmath>
#include <limits>

using namespace stagetest;

namespace
{
class ThrowerTest : public StageTest
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        // The kit's stand-in kinds take every type; throwers are the real kind here.
        RegisterThrowerKind();
    }

    VThrower* AddThrower(int32_t shape = ThrowerShape_Perspective, int32_t preset = 2,
                         const glm::vec3& position = glm::vec3(0.0f))
    {
        VThrower* t = CreateObjectWithNewId<VThrower>(position, shape, preset);
        t->Color.SetSilently({0.3f, 0.55f, 0.8f});
        root->AddActor(t);
        return t;
    }

    static std::string WriteObject(ViewportActor& o)
    {
        std::string text;
        JsonWriter w(text, JsonWriter::UndoStyle());
        w.StartObject();
        WriteObjectIdentity(o, w);
        o.WriteJson(w);
        w.EndObject();
        return text;
    }
};

constexpr float kDeg = 0.017453292f;

void ExpectVecNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

// ---- lens and frustum ------------------------------------------------------------------------

TEST_F(ThrowerTest, ANewDeviceHasConsistentDefaultAnglesAndItsPropertiesInOrder)
{
    VThrower* t = AddThrower();
    EXPECT_FLOAT_EQ(t->HFov.current, 43.0214f);
    EXPECT_FLOAT_EQ(t->VFov.current, 25.0001f);
    EXPECT_NEAR(t->ThrowRatio.current, 1.2686f, 1e-4f);
    EXPECT_EQ(t->Resolution.current, glm::ivec2(1920, 1080));
    // The three angles agree at 1920 x 1080.
    EXPECT_NEAR(2.0f * std::atan(std::tan(t->HFov.current * kDeg / 2) / (1920.0f / 1080.0f)) / kDeg,
                t->VFov.current, 1e-3f);
    EXPECT_FALSE(t->LookAtMode);

    const std::vector<uint32_t> expected = {100, 110, 109, 112, 113, 115, 252, 253, 254, 114, 111, 116, 117,
                                            118, 119, 103, 187, 188, 189, 190, 191};
    std::vector<uint32_t> tail;
    for (size_t i = t->Properties.size() - expected.size(); i < t->Properties.size(); ++i)
        tail.push_back(t->Properties[i]->PropertyId);
    EXPECT_EQ(tail, expected);
}

// Lens cases: the projection matrix is the OpenGL frustum of the formulas, and the frustum
// mesh's corners at 0.25 m lie where the shifted image puts them.
TEST_F(ThrowerTest, FrustumCornersAndProjectionFollowTheLensFormulas)
{
    struct Case
    {
        float vfov;
        glm::ivec2 resolution;
        float hshift, vshift;
    };
    const Case cases[] = {
        {25.0001f, {1920, 1080}, 0, 0},   {25.0001f, {1920, 1080}, 100, 0}, {25.0001f, {1920, 1080}, 0, -100},
        {40.0f, {1920, 1200}, 30, 20},    {60.0f, {1024, 1024}, -50, 75},
    };
    VThrower* t = AddThrower();
    t->Near.SetSilently(0.1f);
    t->Far.SetSilently(50.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.vfov << " " << c.hshift << " " << c.vshift);
        t->Resolution.SetSilently(c.resolution);
        t->VFov.SetSilently(c.vfov);
        t->HShift.SetSilently(c.hshift);
        t->VShift.SetSilently(c.vshift);
        t->OnOwnPropertyChanged(PropId_VFov);

        const float aspect = float(c.resolution.x) / float(c.resolution.y);
        const float top0 = 0.1f * std::tan(c.vfov * kDeg / 2), right0 = top0 * aspect;
        const float s = c.vshift / 100, h = c.hshift / 100;
        const float top = s != 0 ? top0 * (1 + s) : top0, bottom = s != 0 ? -top0 * (1 - s) : -top0;
        const float right = h != 0 ? right0 * (1 + h) : right0, left = h != 0 ? -right0 * (1 - h) : -right0;
        ExpectMatNear(t->Camera.ProjectionMatrix(), glm::frustum(left, right, bottom, top, 0.1f, 50.0f), 1e-4f);

        ASSERT_TRUE(t->FrustumMesh);
        ASSERT_EQ(t->FrustumMesh->positions.size(), 5u);
        EXPECT_EQ(t->FrustumMesh->indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1}));
        const float H = 0.5f * std::tan(c.vfov * kDeg / 2), W = H * aspect;
        ExpectVecNear(t->FrustumMesh->positions[1], {-W / 2 + h * W / 2, H / 2 + s * H / 2, -0.25f});
        ExpectVecNear(t->FrustumMesh->positions[3], {W / 2 + h * W / 2, -H / 2 + s * H / 2, -0.25f});
        // The corners at 0.25 m are the near rectangle scaled out along the rays.
        const glm::vec3 nearTopLeft(left, top, -0.1f);
        ExpectVecNear(t->FrustumMesh->positions[1], nearTopLeft * 2.5f);
        float nearest = 1e9f;
        for (int i = 1; i <= 4; ++i) nearest = std::min(nearest, glm::length(t->FrustumMesh->positions[i]));
        EXPECT_FLOAT_EQ(t->FrustumFadeDistance, nearest);
    }
    // A shift of 100 puts the left edge on the axis; -100 the top edge.
    t->HShift.SetSilently(100);
    t->VShift.SetSilently(-100);
    t->UpdateCamera(true);
    EXPECT_NEAR(t->FrustumMesh->positions[1].x, 0.0f, 1e-6f);
    EXPECT_NEAR(t->FrustumMesh->positions[1].y, 0.0f, 1e-6f);
}

TEST_F(ThrowerTest, DerivedAnglesFollowEachEdit)
{
    VThrower* t = AddThrower();
    // A throw ratio of 0 is held at 0.01.
    t->ThrowRatio.Set(0.0f);
    t->OnOwnPropertyChanged(PropId_ThrowRatio);
    EXPECT_FLOAT_EQ(t->ThrowRatio.current, 0.01f);
    EXPECT_NEAR(t->HFov.current, 177.708f, 1e-3f);

    VThrower* u = AddThrower();
    u->Resolution.Set({1920, 1200});
    u->OnOwnPropertyChanged(PropId_Resolution);
    EXPECT_NEAR(u->HFov.current, 43.0214f, 1e-3f);
    EXPECT_NEAR(u->ThrowRatio.current, 1.2686f, 1e-4f);
    EXPECT_NEAR(u->VFov.current, 27.676f, 1e-3f);

    // Reading "VFov" 30 for a 1920 x 1080 device.
    VThrower* v = AddThrower();
    rapidjson::Document d = Parse(R"({"VFov": 30, "VFovLocked": true, "LockPP": 1, "VRange": [10, 90],
                                      "ReprojectionDelta": 4, "Near": 0.5})");
    v->ReadFrustumJson(d);
    EXPECT_NEAR(v->HFov.current, 50.942f, 1e-3f);
    EXPECT_NEAR(v->ThrowRatio.current, 1.0f / (2.0f * std::tan(v->HFov.current * kDeg / 2)), 1e-6f);
    EXPECT_TRUE(v->VFovLocked.current);
    EXPECT_FALSE(v->LockPP.current);  // only JSON true counts
    EXPECT_EQ(v->VRange.current, glm::vec2(10, 90));
    EXPECT_EQ(v->ReprojectionDelta.current, 4);
    EXPECT_FLOAT_EQ(v->Near.current, 0.5f);
    EXPECT_FLOAT_EQ(v->Far.current, 1000.0f);
    EXPECT_TRUE(v->CameraChanged);
}

TEST_F(ThrowerTest, LookAtAimsAtTheObservedObjectsAndTogglesTheMode)
{
    VThrower* t = AddThrower(ThrowerShape_Perspective, 2, {0, 0, 5});
    TestObject* target = Add(ViewportActorType_Primitive, {3, 0, 5});
    target->UpdateWorldMatrix();
    t->LookAtTarget();  // nothing observed: nothing happens
    EXPECT_FALSE(t->LookAtMode);
    t->AddObservedObjects({target});
    t->LookAtTarget();
    EXPECT_TRUE(t->LookAtMode);
    // The device now looks down its -Z axis at the target.
    const glm::vec3 forward = t->Rotation.current * glm::vec3(0, 0, -1);
    ExpectVecNear(forward, {1, 0, 0});

    // While the mode is on the lens follows a target that stays in the image, without an undo
    // record, and the peers of a running cluster get the turn as a live edit ...
    DefaultClusterLink().enabled = true;
    undo->DropAllLiveEdits();
    const size_t history = undo->History().size();
    target->Position.SetSilently({3, 0.3f, 5.2f});
    target->UpdateWorldMatrix();
    t->UpdateLookAt();
    ExpectVecNear(t->Rotation.current * glm::vec3(0, 0, -1), glm::normalize(glm::vec3(3, 0.3f, 0.2f)));
    EXPECT_EQ(undo->History().size(), history);
    ASSERT_EQ(undo->PendingLiveEdits().size(), 1u);
    EXPECT_EQ(undo->PendingLiveEdits()[0]->property, &t->Rotation);
    undo->DropAllLiveEdits();
    DefaultClusterLink().enabled = false;
    // ... and ignores one that leaves it.
    const glm::quat kept = t->Rotation.current;
    target->Position.SetSilently({-3, 0, 5});
    target->UpdateWorldMatrix();
    t->UpdateLookAt();
    EXPECT_EQ(t->Rotation.current, kept);

    t->LookAtTarget();
    EXPECT_FALSE(t->LookAtMode);
    EXPECT_EQ(t->Rotation.current, kept);
}

// ---- construction ----------------------------------------------------------------------------

TEST_F(ThrowerTest, EachShapeAndPresetGivesItsSizeFlagsAndModel)
{
    struct Case
    {
        int32_t shape, preset;
        glm::ivec2 resolution;
        glm::vec3 size;
        bool flip, uniform;
        size_t vertices;
    };
    const Case cases[] = {
        {ThrowerShape_Perspective, 2, {1920, 1080}, {1, 1, 1}, false, false, 32},
        {ThrowerShape_Cubic, 1, {1920, 1200}, {1, 1, 1}, false, true, 24},
        {ThrowerShape_Spherical, 9, {1920, 1080}, {1, 1, 1}, true, true, 325},
        {ThrowerShape_Ortho, 3, {1280, 720}, {1.28f, 0.72f, 0.01f}, false, false, 4},
        {ThrowerShape_Cylindrical, 0, {3840, 2160}, {1.2223f, 1.08f, 1.2223f}, false, false, 66},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        VThrower* t = AddThrower(c.shape, c.preset);
        EXPECT_EQ(t->Type, ViewportActorType_Thrower);
        EXPECT_EQ(t->CapabilityFlags, 0x1D);
        EXPECT_TRUE(t->ContentSources);
        EXPECT_TRUE(t->OverrideFrame);
        EXPECT_EQ(t->Resolution.current, c.resolution);
        ExpectVecNear(t->Size.current, c.size);
        EXPECT_EQ(t->Flip.current, c.flip);
        EXPECT_EQ(t->Uniform.current, c.uniform);
        EXPECT_EQ(std::string(t->Name.Text()), "Thrower " + std::to_string(n));
        EXPECT_EQ(std::string(t->ShareName.Text()), "VXThrow_" + std::to_string(n));
        ASSERT_TRUE(t->Mesh) << VThrower::ModelPath(c.shape);
        EXPECT_EQ(t->Mesh->VertexCount(), c.vertices);
        EXPECT_TRUE(t->MeshBuilt);
        ++n;
    }
    // Sizes stay in shape after scaling.
    VThrower* ortho = AddThrower(ThrowerShape_Ortho, 3);
    ortho->Size.Store({2.0f, 1.0f, 3.0f});
    ortho->ConstrainSize();
    EXPECT_EQ(ortho->Size.current, glm::vec3(2.0f, 1.0f, 0.01f));
    VThrower* cylinder = AddThrower(ThrowerShape_Cylindrical, 0);
    cylinder->Size.Store({2.0f, 1.0f, 3.0f});
    cylinder->ConstrainSize();
    EXPECT_EQ(cylinder->Size.current, glm::vec3(2.0f, 1.0f, 2.0f));
    stagetest::ExpectHeldSizeIsWhereTheNextEditStarts(*ortho, *undo, glm::vec3(2.0f, 1.0f, 3.0f));
    stagetest::ExpectHeldSizeIsWhereTheNextEditStarts(*cylinder, *undo, glm::vec3(2.0f, 1.0f, 3.0f));
}

// A scale drag from the gizmo or the properties window gives each frame the factor from the
// size the drag started at: the held depth does not make the start move with the drag.
TEST_F(ThrowerTest, AScaleDragOnAFlatOrRoundThrowerWorksFromTheSizeItStartedAt)
{
    VThrower* ortho = AddThrower(ThrowerShape_Ortho, 3);
    VThrower* cylinder = AddThrower(ThrowerShape_Cylindrical, 0, glm::vec3(4.0f, 0.0f, 0.0f));
    const glm::vec3 orthoStart = ortho->Size.current, cylinderStart = cylinder->Size.current;
    GetObjectsWindow().SelectActor(ortho, false, false);
    GetObjectsWindow().SelectActor(cylinder, false, false);
    MarkSelectionEditStart();
    for (float factor : {1.5f, 2.0f}) ScaleSelection(glm::vec3(factor, 1.0f, 1.0f), ortho->Position.current);
    EXPECT_EQ(ortho->Size.current, glm::vec3(2.0f * orthoStart.x, orthoStart.y, 0.01f));
    EXPECT_EQ(cylinder->Size.current, glm::vec3(2.0f * cylinderStart.x, cylinderStart.y, 2.0f * cylinderStart.x));
    GetObjectsWindow().ClearSelection();
}

TEST_F(ThrowerTest, ShareNamesStayUniqueAmongThrowers)
{
    VThrower* a = AddThrower();
    a->ShareName.SetText("VXThrow_1");
    // One thrower on the stage: "VXThrow_1" is the candidate, taken, so 8 capitals follow it.
    VThrower* b = AddThrower();
    const std::string share = b->ShareName.Text();
    ASSERT_EQ(share.size(), std::string("VXThrow_1_").size() + 8) << share;
    EXPECT_EQ(share.substr(0, 10), "VXThrow_1_");
    for (char c : share.substr(10)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << share;
    EXPECT_STREQ(b->Name.Text(), "Thrower 1");
}

TEST_F(ThrowerTest, TheCubeModelCarriesTheCrossCoordinatesOnePerVertex)
{
    std::shared_ptr<TriangleMesh> cube = LoadStageModel("models/thrower_cube.obj");
    ASSERT_TRUE(cube);
    ASSERT_EQ(cube->VertexCount(), 24u);
    EXPECT_EQ(cube->TriangleCount(), 12u);
    // The file's own coordinates are the cross, in the same vertex order.
    for (size_t i = 0; i < 24; ++i)
    {
        EXPECT_NEAR(cube->texCoords[i].x, kThrowerCubeMapTexCoords[i].x, 1e-5f) << i;
        EXPECT_NEAR(cube->texCoords[i].y, kThrowerCubeMapTexCoords[i].y, 1e-5f) << i;
    }
    VThrower* t = AddThrower(ThrowerShape_Cubic);
    ASSERT_TRUE(t->CubeMapMesh);
    EXPECT_EQ(t->CubeMapMesh->texCoords[13], kThrowerCubeMapTexCoords[13]);
    EXPECT_EQ(t->CubeMapMesh->positions, t->Mesh->positions);
    EXPECT_FALSE(AddThrower(ThrowerShape_Perspective)->CubeMapMesh);
    EXPECT_EQ(LoadStageModel("models/no_such_model.obj"), nullptr);
}

// ---- projection ------------------------------------------------------------------------------

// A thrower 2 m in front of a 2 x 1 m plane: the plane's corners land on the image corners
// when the lens is set to cover exactly that plane.
TEST_F(ThrowerTest, TheProjectionPutsThePlaneWhereTheFormulasSay)
{
    struct Case
    {
        int32_t shape;
        float hshift;
        glm::vec3 parentScale;
        float parentTurn;  // degrees about Y
    };
    const Case cases[] = {
        {ThrowerShape_Perspective, 0, {1, 1, 1}, 0},
        {ThrowerShape_Perspective, 50, {1, 1, 1}, 0},
        {ThrowerShape_Perspective, 0, {1, 1, 1}, 90},
        {ThrowerShape_Perspective, 0, {2, 2, 2}, 0},
        {ThrowerShape_Ortho, 0, {1, 1, 1}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.shape << " " << c.hshift << " " << c.parentTurn);
        TestObject* parent = Add(ViewportActorType_NullObject);
        parent->Size.SetSilently(c.parentScale);
        parent->Rotation.SetSilently(glm::angleAxis(glm::radians(c.parentTurn), glm::vec3(0, 1, 0)));
        VThrower* t = AddThrower(c.shape, 2, {0, 0, 2});
        AttachActorToParent(t, parent, false);
        // 2 x 1 m at 2 m: vertical angle 2 atan(0.25), aspect 2.
        t->Resolution.SetSilently({2000, 1000});
        t->Size.SetSilently({2, 1, 0.01f});
        t->VFov.SetSilently(2.0f * std::atan(0.25f) / kDeg);
        t->HShift.SetSilently(c.hshift);
        t->OnOwnPropertyChanged(PropId_VFov);
        parent->UpdateWorldMatrix();
        t->UpdateWorldMatrix();

        glm::mat4 view, projection;
        glm::vec3 eye;
        int32_t shape = -1;
        bool flip = true;
        t->GetThrowerProjection(view, projection, eye, shape, flip);
        EXPECT_EQ(shape, c.shape);
        EXPECT_FALSE(flip);
        ExpectVecNear(eye, glm::vec3(t->WorldMatrix[3]));
        // The plane's corners in the thrower's frame (the world matrix carries no scale).
        const float shiftX = c.hshift / 100.0f * 1.0f;  // half the image width is 1 m
        for (glm::vec2 corner : {glm::vec2(-1, -0.5f), glm::vec2(1, 0.5f), glm::vec2(-1, 0.5f)})
        {
            const glm::vec3 local(corner.x + shiftX, corner.y, -2.0f);
            const glm::vec4 world = t->WorldMatrix * glm::vec4(local, 1.0f);
            const glm::vec4 clip = projection * view * world;
            EXPECT_NEAR(clip.x / clip.w, corner.x, 1e-4f);
            EXPECT_NEAR(clip.y / clip.w, corner.y * 2.0f, 1e-4f);
        }
    }
}

TEST_F(ThrowerTest, CylindricalAndCubicShapesUseTheirOwnLens)
{
    VThrower* cylinder = AddThrower(ThrowerShape_Cylindrical, 0);
    glm::mat4 view, projection;
    glm::vec3 eye;
    int32_t shape;
    bool flip;
    cylinder->GetThrowerProjection(view, projection, eye, shape, flip);
    const glm::vec3 s = cylinder->Size.current;
    PerspectiveCamera expected;
    expected.SetPerspective(2.0f * std::atan(s.y / s.x) / kDeg, s.x / s.y, cylinder->Near.current,
                            cylinder->Far.current);
    ExpectMatNear(projection, expected.ProjectionMatrix());

    VThrower* sphere = AddThrower(ThrowerShape_Spherical);
    sphere->GetThrowerProjection(view, projection, eye, shape, flip);
    EXPECT_TRUE(flip);
    expected.SetPerspective(90.0f, 1.0f, sphere->Near.current, sphere->Far.current);
    ExpectMatNear(projection, expected.ProjectionMatrix());
}

// Clip planes on one distance, or the far one in front of the near one, reach a thrower from a
// file, from the "Set capture properties" node's pose and from peers; no inspector field keeps
// them apart. Every shape's projection stays finite with a depth range just past the near
// plane, so surfaces in front of the thrower take its picture and those behind it do not.
TEST_F(ThrowerTest, ClipPlanesOnOneDistanceStillGiveEveryShapeAFiniteProjection)
{
    struct Planes
    {
        float nearClip, farClip;
        bool byPose;
    };
    const Planes planes[] = {{5.0f, 5.0f, false}, {0.01f, 0.01f, false}, {80.0f, 40.0f, false}, {3.0f, 3.0f, true}};
    for (int32_t shape : {ThrowerShape_Perspective, ThrowerShape_Cubic, ThrowerShape_Spherical, ThrowerShape_Ortho,
                          ThrowerShape_Cylindrical})
        for (const Planes& p : planes)
        {
            SCOPED_TRACE(testing::Message() << "shape " << shape << " near " << p.nearClip << " far " << p.farClip
                                            << (p.byPose ? " by pose" : " from a file"));
            VThrower* t = nullptr;
            if (p.byPose)
            {
                t = AddThrower(shape, 3);
                CapturePose pose;
                pose.nearClip = p.nearClip;
                pose.farClip = p.farClip;
                EXPECT_FALSE(t->ApplyPose(pose, ApplyPose_Near | ApplyPose_Far));
            }
            else
            {
                std::string json = R"({"VXId":910,"VXType":0,"Type":3,"Data":{"Resolution":[1280,720],"Type":)" +
                                   std::to_string(shape) + R"(,"Capture":{"Near":)" + std::to_string(p.nearClip) +
                                   R"(,"Far":)" + std::to_string(p.farClip) + "}}}";
                t = dynamic_cast<VThrower*>(CreateActorFromJson(910, Parse(json)));
            }
            ASSERT_NE(t, nullptr);
            ASSERT_EQ(t->Shape, shape);
            EXPECT_FLOAT_EQ(t->Near.current, p.nearClip) << "the stored planes are kept";
            EXPECT_FLOAT_EQ(t->Far.current, p.farClip);
            t->UpdateWorldMatrix();
            glm::mat4 view, projection;
            glm::vec3 eye;
            int32_t s = -1;
            bool flip = false;
            t->GetThrowerProjection(view, projection, eye, s, flip);
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(projection[c][r])) << c << "," << r;
            // Straight ahead, just past the near plane: inside the depth range.
            const glm::vec4 ahead = projection * glm::vec4(0.0f, 0.0f, -(p.nearClip + 0.005f), 1.0f);
            EXPECT_GT(ahead.w, 0.0f);
            EXPECT_LE(std::abs(ahead.z / ahead.w), 1.0f);
            // A metre behind the eye: outside it.
            const glm::vec4 behind = projection * glm::vec4(0.0f, 0.0f, 1.0f, 1.0f);
            EXPECT_TRUE(behind.w <= 0.0f || behind.z / behind.w < -1.0f) << behind.z << " / " << behind.w;
            RemoveObject(t);
        }
}

// ---- poses -----------------------------------------------------------------------------------

TEST_F(ThrowerTest, ApplyPoseSetsOnlyTheFlaggedPartsAndSaysWhetherThePoseChanged)
{
    struct Case
    {
        uint32_t flags;
        float aspect;
        bool changed;
        glm::ivec2 resolution;
    };
    const Case cases[] = {
        {ApplyPose_Aspect, 1920.0f / 1080.0f, false, {1920, 1080}},
        {ApplyPose_Aspect, 2.0f, true, {1920, 960}},
        {ApplyPose_Near | ApplyPose_Far, 2.0f, false, {1920, 1080}},
        {ApplyPose_Position, 2.0f, true, {1920, 1080}},
        {ApplyPose_HFov, 2.0f, true, {1920, 1080}},
        {ApplyPose_HFov | ApplyPose_Aspect, 2.0f, true, {1920, 960}},
        // An aspect that gives no usable height (none at all, or more rows than any picture
        // has) leaves the resolution as it was.
        {ApplyPose_Aspect, std::numeric_limits<float>::infinity(), false, {1920, 1080}},
        {ApplyPose_Aspect, 1e9f, false, {1920, 1080}},
        {ApplyPose_Aspect, 1e-5f, false, {1920, 1080}},
        {ApplyPose_Aspect, 1e-9f, false, {1920, 1080}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        VThrower* t = AddThrower();
        const size_t steps = undo->History().size();
        CapturePose pose;
        pose.position = {1, 2, 3};
        pose.hfovDegrees = 60.0f;
        pose.aspect = c.aspect;
        pose.nearClip = 0.2f;
        pose.farClip = 80.0f;
        EXPECT_EQ(t->ApplyPose(pose, c.flags), c.changed);
        EXPECT_EQ(t->Resolution.current, c.resolution);
        EXPECT_FLOAT_EQ(t->Near.current, (c.flags & ApplyPose_Near) ? 0.2f : 0.01f);
        EXPECT_FLOAT_EQ(t->Far.current, (c.flags & ApplyPose_Far) ? 80.0f : 1000.0f);
        // The camera, which the capture-properties getter reads back, has the planes too.
        EXPECT_FLOAT_EQ(t->Camera.nearClip, t->Near.current);
        EXPECT_FLOAT_EQ(t->Camera.farClip, t->Far.current);
        EXPECT_EQ(t->Position.current, (c.flags & ApplyPose_Position) ? pose.position : glm::vec3(0.0f));
        if (c.flags & ApplyPose_HFov)
        {
            EXPECT_FLOAT_EQ(t->HFov.current, 60.0f);
            EXPECT_NEAR(t->ThrowRatio.current, 1.0f / (2.0f * std::tan(30.0f * kDeg)), 1e-5f);
        }
        // The vertical angle is the horizontal one's at the aspect the pose left: the picture
        // is as wide as the angle says, also when the aspect changed with it.
        const float aspect = static_cast<float>(c.resolution.x) / static_cast<float>(c.resolution.y);
        EXPECT_NEAR(t->VFov.current, 2.0f * std::atan(std::tan(t->HFov.current * 0.5f * kDeg) / aspect) / kDeg, 1e-3f);
        // Nothing of it is an undo step.
        EXPECT_EQ(undo->History().size(), steps);
        RemoveObject(t);
    }
}

// A pose from node pins may carry values a picture cannot have (a division by zero upstream):
// each such part is left as it was, the rest of the pose still applies, and nothing of it
// reaches the saved file.
TEST_F(ThrowerTest, APoseWithNonFiniteValuesLeavesThoseValuesAsTheyWere)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        uint32_t flags;
        CapturePose pose;
        bool changed;
        glm::vec3 position;
        float hfov;
        float nearClip;
        float farClip;
    };
    auto pose = [](glm::vec3 position, glm::quat rotation, float hfov, float nearClip, float farClip) {
        CapturePose p;
        p.position = position;
        p.rotation = rotation;
        p.hfovDegrees = hfov;
        p.nearClip = nearClip;
        p.farClip = farClip;
        return p;
    };
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    VThrower* fresh = AddThrower();
    const float hfov = fresh->HFov.current;
    RemoveObject(fresh);
    const uint32_t all = ApplyPose_Position | ApplyPose_Rotation | ApplyPose_HFov | ApplyPose_Near | ApplyPose_Far;
    const Case cases[] = {
        {"NaN position", ApplyPose_Position, pose({nan, 1, 2}, identity, 60, 0.2f, 80), false, glm::vec3(0.0f), hfov, 0.01f, 1000.0f},
        {"infinite position", ApplyPose_Position, pose({1, -inf, 2}, identity, 60, 0.2f, 80), false, glm::vec3(0.0f), hfov, 0.01f, 1000.0f},
        {"NaN rotation", ApplyPose_Rotation, pose({1, 2, 3}, glm::quat(nan, 0, 0, 0), 60, 0.2f, 80), false, glm::vec3(0.0f), hfov, 0.01f, 1000.0f},
        {"NaN angle", ApplyPose_HFov, pose({1, 2, 3}, identity, nan, 0.2f, 80), false, glm::vec3(0.0f), hfov, 0.01f, 1000.0f},
        {"NaN clip planes", ApplyPose_Near | ApplyPose_Far, pose({1, 2, 3}, identity, 60, nan, inf), false, glm::vec3(0.0f), hfov, 0.01f, 1000.0f},
        {"clip planes at and behind the eye", ApplyPose_Near | ApplyPose_Far, pose({1, 2, 3}, identity, 60, 0.0f, -5.0f), false, glm::vec3(0.0f), hfov, 0.01f, 1000.0f},
        {"good position, NaN angle", all, pose({1, 2, 3}, identity, nan, nan, 80), true, glm::vec3(1, 2, 3), hfov, 0.01f, 80.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VThrower* t = AddThrower();
        EXPECT_EQ(t->ApplyPose(c.pose, c.flags), c.changed);
        EXPECT_EQ(t->Position.current, c.position);
        EXPECT_EQ(t->Rotation.current, identity);
        EXPECT_FLOAT_EQ(t->HFov.current, c.hfov);
        EXPECT_FLOAT_EQ(t->Near.current, c.nearClip);
        EXPECT_FLOAT_EQ(t->Far.current, c.farClip);
        EXPECT_TRUE(std::isfinite(t->VFov.current));
        EXPECT_TRUE(std::isfinite(t->ThrowRatio.current));
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row) EXPECT_TRUE(std::isfinite(t->WorldMatrix[col][row]));
        RemoveObject(t);
    }
}

// ---- JSON ------------------------------------------------------------------------------------

TEST_F(ThrowerTest, AThrowerWrittenAndReadBackWritesTheSameBytes)
{
    VThrower* t = AddThrower(ThrowerShape_Cylindrical, 0, {1, 2, 3});
    t->Flip.SetSilently(true);
    t->HShift.SetSilently(12.5f);
    t->VFov.SetSilently(33.0f);
    t->ReprojectionDelta.SetSilently(7);
    t->GpuIndex.SetSilently(2);
    t->ShareName.SetText("WallThrow");
    t->OnOwnPropertyChanged(PropId_VFov);
    const std::string first = WriteObject(*t);
    rapidjson::Document d = Parse(first);
    ASSERT_FALSE(d.HasParseError()) << first;
    ASSERT_TRUE(d["Data"].IsObject());
    EXPECT_EQ(d["Data"]["Type"].GetInt(), 5);
    EXPECT_STREQ(d["Data"]["nDisplay"]["shareName"].GetString(), "WallThrow");
    EXPECT_EQ(d["Data"]["Capture"]["VRange"].Size(), 2u);

    const uint32_t id = t->VXId();
    RemoveObject(t);
    ViewportActor* back = CreateActorFromJson(id, d);
    auto* bt = dynamic_cast<VThrower*>(back);
    ASSERT_NE(bt, nullptr);
    EXPECT_EQ(bt->Shape, ThrowerShape_Cylindrical);
    EXPECT_EQ(bt->Mesh->VertexCount(), 66u);
    EXPECT_NEAR(bt->HFov.current, 2.0f * std::atan(3840.0f / 2160.0f * std::tan(33.0f * kDeg / 2)) / kDeg, 1e-3f);
    EXPECT_EQ(WriteObject(*bt), first);
}

TEST_F(ThrowerTest, OlderKeysWarnAndAnotherShapeRebuildsTheModelOnly)
{
    CapturedLog log;
    VThrower* t = AddThrower();
    rapidjson::Document d = Parse(R"({"Resolution": [1280, 720, 5], "Type": 2, "SourceType": 1,
                                      "Setup": {"a": 1}, "nDisplay": {"enabled": 1, "gpuIndex": 3}})");
    t->ReadDataJson(d);
    EXPECT_TRUE(log.Has("Texture share with thrower",
                        "Texture share functionality with thrower has been removed. Please use Set Texture."));
    EXPECT_TRUE(log.Has("Thrower", "Thrower setup was discontinued since v4.12. Please use Layer Layouts."));
    EXPECT_EQ(t->Resolution.current, glm::ivec2(1280, 720));
    EXPECT_EQ(t->Shape, ThrowerShape_Spherical);
    EXPECT_EQ(t->Mesh->VertexCount(), 325u);
    EXPECT_FALSE(t->Flip.current);
    EXPECT_FALSE(t->NDisplayEnabled.current);
    EXPECT_EQ(t->GpuIndex.current, 3);
    EXPECT_EQ(t->FrameSync.current, 1);

    // A resolution of zero pixels, or one of the wrong type, never reaches the content target.
    rapidjson::Document bad = Parse(R"({"Resolution": [0, -4]})");
    t->ReadDataJson(bad);
    EXPECT_EQ(t->Resolution.current, glm::ivec2(1, 1));
    rapidjson::Document text = Parse(R"({"Resolution": ["a", 3]})");
    t->ReadDataJson(text);
    EXPECT_EQ(t->Resolution.current, glm::ivec2(1920, 1080));
}

// ---- undo ------------------------------------------------------------------------------------

TEST_F(ThrowerTest, CreationAndLensEditsUndoAndRedo)
{
    VThrower* t = AddThrower(ThrowerShape_Ortho, 3);
    const std::string before = WriteObject(*t);
    const uint32_t id = t->VXId();
    rapidjson::Document d = Parse(before);
    RemoveObject(t);

    undo->BeginTransaction("Create");
    ViewportActor* made = CreateStageObject(d, false);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(root->AddActor(made));
    undo->EndTransaction(true);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(Redo());
    auto* back = dynamic_cast<VThrower*>(FindObjectById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Shape, ThrowerShape_Ortho);
    EXPECT_EQ(WriteObject(*back), before);

    // An HFov edit: undo brings the angle back and the derived values with it.
    const float vfov = back->VFov.current, ratio = back->ThrowRatio.current;
    undo->BeginTransaction("Lens");
    back->HFov.Set(70.0f);
    back->OnOwnPropertyChanged(PropId_HFov);
    undo->EndTransaction(true);
    EXPECT_NE(back->VFov.current, vfov);
    ASSERT_TRUE(Undo());
    EXPECT_NEAR(back->HFov.current, 43.0214f, 1e-4f);
    EXPECT_NEAR(back->VFov.current, vfov, 1e-4f);
    EXPECT_NEAR(back->ThrowRatio.current, ratio, 1e-5f);
    ASSERT_TRUE(Redo());
    EXPECT_FLOAT_EQ(back->HFov.current, 70.0f);
    EXPECT_NEAR(back->ThrowRatio.current, 1.0f / (2.0f * std::tan(35.0f * kDeg)), 1e-5f);
}

// ---- the project section ---------------------------------------------------------------------

TEST_F(ThrowerTest, AStageWithThrowersUnderAScaledTurnedParentSavesLoadsAndSavesTheSameBytes)
{
    TestObject* parent = Add(ViewportActorType_NullObject, {1, 0, -2}, "Rig");
    parent->Size.SetSilently({2, 1, 0.5f});
    parent->Rotation.SetSilently(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)));
    VThrower* a = AddThrower(ThrowerShape_Perspective, 2, {0, 3, 4});
    a->HShift.SetSilently(10.0f);
    AttachActorToParent(a, parent, false);
    VThrower* b = AddThrower(ThrowerShape_Ortho, 3, {2, 1, 0});
    b->AddObservedObjects({parent});
    const std::string first = WriteSection();

    ClearStage();
    rapidjson::Document d = Parse(first);
    ASSERT_FALSE(d.HasParseError()) << first;
    ASSERT_TRUE(ReadViewportSection(d));
    ResolveStageObjectsAfterLoad();
    std::vector<ViewportActor*> throwers;
    CollectActorsOfTypes(throwers, {ViewportActorType_Thrower});
    ASSERT_EQ(throwers.size(), 2u);
    for (ViewportActor* t : throwers) EXPECT_NE(dynamic_cast<VThrower*>(t), nullptr);
    EXPECT_EQ(WriteSection(), first);
}

// A device hung under a turned, moved group (a truss) aims at the target in the world, and its
// follow keeps a target that stays in its picture and lets one outside it go.
TEST_F(ThrowerTest, LookAtUnderATurnedGroupAimsAtTheTargetInTheWorld)
{
    TestObject* truss = Add(ViewportActorType_NullObject, {10, 2, 0}, "Truss");
    truss->Rotation.SetSilently(glm::angleAxis(90.0f * kDeg, glm::vec3(0, 1, 0)));
    truss->UpdateWorldMatrix();
    VThrower* t = AddThrower(ThrowerShape_Perspective, 2, {0, 0, 0});
    AttachActorToParent(t, truss, false);
    t->Position.SetSilently({0, 0, 1});
    t->Rotation.SetSilently(glm::quat(1, 0, 0, 0));
    t->UpdateWorldMatrix();
    t->UpdateCamera(true);
    const glm::vec3 eye(t->WorldMatrix[3]);
    ExpectVecNear(eye, {11, 2, 0});

    TestObject* target = Add(ViewportActorType_Primitive, {11, 2, -6}, "Target");
    target->UpdateWorldMatrix();
    t->AddObservedObjects({target});
    t->LookAtTarget();
    ASSERT_TRUE(t->LookAtMode);
    ExpectVecNear(glm::vec3(t->WorldMatrix[3]), eye);
    ExpectVecNear(glm::normalize(glm::mat3(t->WorldMatrix) * glm::vec3(0, 0, -1)), {0, 0, -1});

    // Moved a little, the target is still in the picture and the device follows it ...
    target->Position.SetSilently({11.5f, 2.5f, -6});
    target->UpdateWorldMatrix();
    t->UpdateLookAt();
    ExpectVecNear(glm::normalize(glm::mat3(t->WorldMatrix) * glm::vec3(0, 0, -1)),
                  glm::normalize(glm::vec3(0.5f, 0.5f, -6)));
    // Moved by a drag (its place set, its world matrix not yet), the device aims from where it
    // now stands: 1 m along the group's local x is 1 m towards world -z.
    t->Position.SetSilently({1, 0, 1});
    t->UpdateLookAt();
    ExpectVecNear(glm::vec3(t->WorldMatrix[3]), {11, 2, -1});
    ExpectVecNear(glm::normalize(glm::mat3(t->WorldMatrix) * glm::vec3(0, 0, -1)),
                  glm::normalize(glm::vec3(0.5f, 0.5f, -5)));
    // ... moved behind the device it is out of the picture, and the device keeps its aim.
    const glm::quat kept = t->Rotation.current;
    target->Position.SetSilently({11, 2, 6});
    target->UpdateWorldMatrix();
    t->UpdateLookAt();
    EXPECT_EQ(t->Rotation.current, kept);
}

// A device straight above or below what it observes (a projector hung over a floor) has no
// sideways direction from the world's up; it still aims along the line and keeps a sound turn.
TEST_F(ThrowerTest, LookAtStraightUpOrDownGivesAFiniteTurnAlongTheLine)
{
    struct Case
    {
        glm::vec3 device, target, forward;
    };
    const Case cases[] = {
        {{0, 5, 0}, {0, 0, 0}, {0, -1, 0}},
        {{1, -2, 3}, {1, 4, 3}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        VThrower* t = AddThrower(ThrowerShape_Perspective, 2, c.device);
        t->UpdateWorldMatrix();
        TestObject* target = Add(ViewportActorType_Primitive, c.target);
        target->UpdateWorldMatrix();
        t->AddObservedObjects({target});
        t->LookAtTarget();
        const glm::quat q = t->Rotation.current;
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w))
            << q.x << " " << q.y << " " << q.z << " " << q.w;
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        ExpectVecNear(q * glm::vec3(0, 0, -1), c.forward);
    }
}
