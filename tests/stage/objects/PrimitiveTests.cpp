#include "stage/objects/ObjectsTestKit.h"
#include "ui/CapturedLog.h"
#include "stage/objects/VThrower.h"
#include "stage/objects/PrimitiveMeshes.h"

using namespace objectstest;

class PrimitiveTest : public ObjectsTest
{
};

TEST_F(PrimitiveTest, EachShapeStartsWithItsOwnValues)
{
    struct Case
    {
        int32_t type;
        int sub[4];
        float rad[2];
    };
    const Case cases[] = {
        {PrimitiveType_Plane, {1, 1, 1, 1}, {0.5f, 0.5f}},
        {PrimitiveType_Cube, {1, 1, 1, 1}, {0.5f, 0.5f}},
        {PrimitiveType_Sphere, {16, 1, 1, 1}, {0.5f, 0.5f}},
        {PrimitiveType_Cone, {16, 16, 16, 1}, {0.5f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        VPrimitive* p = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), c.type);
        SCOPED_TRACE(c.type);
        EXPECT_EQ(p->Type, ViewportActorType_Primitive);
        EXPECT_EQ(p->CapabilityFlags, CapabilityFlags_TrackerFollow);
        EXPECT_EQ(p->Sub0.Value(), c.sub[0]);
        EXPECT_EQ(p->Sub1.Value(), c.sub[1]);
        EXPECT_EQ(p->Sub2.Value(), c.sub[2]);
        EXPECT_EQ(p->Sub3.Value(), c.sub[3]);
        EXPECT_FLOAT_EQ(p->Rad0.Value(), c.rad[0]);
        EXPECT_FLOAT_EQ(p->Rad1.Value(), c.rad[1]);
        EXPECT_EQ(p->AllowedRenderModes, (std::vector<int32_t>{0, 1, 2}));
        EXPECT_TRUE(p->MeshBuilt);
        EXPECT_FALSE(p->ContentSources);
        EXPECT_FALSE(p->OverrideFrame);
        RemoveObject(p);
    }
}

TEST_F(PrimitiveTest, NamesCountThePrimitivesAlreadyOnTheStage)
{
    auto* first = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Cube);
    EXPECT_STREQ(first->Name.Text(), "Primitive 0");
    ASSERT_TRUE(AddStageObject(first));
    auto* second = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Sphere);
    EXPECT_STREQ(second->Name.Text(), "Primitive 1");
    RemoveObject(second);
}

TEST_F(PrimitiveTest, MeshesHaveTheirCountsAndBounds)
{
    struct Case
    {
        const char* name;
        TriangleMesh mesh;
        size_t vertices, triangles;
        glm::vec3 centre, half;
    };
    const Case cases[] = {
        {"plane 2 x 3", MakePlaneMesh(2, 3), 12, 12, {0, 0, 0}, {0.5f, 0, 0.5f}},
        {"plane 0 x -4 builds as 1 x 1", MakePlaneMesh(0, -4), 4, 2, {0, 0, 0}, {0.5f, 0, 0.5f}},
        // Faces of x-y (2 x 3 cells), x-z (2 x 1) and y-z (3 x 1), each twice.
        {"cube 2, 3, 1", MakeCubeMesh(2, 3, 1), 2 * (12 + 6 + 8), 2 * 2 * (6 + 2 + 3), {0, 0, 0}, {0.5f, 0.5f, 0.5f}},
        {"cube 1, 1, 1", MakeCubeMesh(1, 1, 1), 24, 12, {0, 0, 0}, {0.5f, 0.5f, 0.5f}},
        {"sphere 16", MakeSphereMesh(0.5f, 16), 17 * 9, 16 * 8 * 2, {0, 0, 0}, {0.5f, 0.5f, 0.5f}},
        // Four bands along the height and two caps of two rings, eight segments around.
        {"cone 8, 4, 2", MakeConeMesh(1.0f, 0.5f, 8, 4, 2), 4 * 18 + 2 * 27, 4 * 16 + 2 * 2 * 16, {0, 0.5f, 0},
         {1.0f, 0.5f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.mesh.VertexCount(), c.vertices);
        EXPECT_EQ(c.mesh.TriangleCount(), c.triangles);
        EXPECT_EQ(c.mesh.normals.size(), c.mesh.VertexCount());
        EXPECT_EQ(c.mesh.texCoords.size(), c.mesh.VertexCount());
        for (uint32_t i : c.mesh.indices) ASSERT_LT(i, c.mesh.VertexCount());
        glm::vec3 centre, half;
        MeshBounds(c.mesh, centre, half);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(centre[k], c.centre[k], 1e-5f);
            EXPECT_NEAR(half[k], c.half[k], 1e-5f);
        }
    }
}

TEST_F(PrimitiveTest, ThePlaneFacesUpAndAConeWithoutApexIsBuiltWithASmallOne)
{
    const TriangleMesh plane = MakePlaneMesh(1, 1);
    for (size_t t = 0; t < plane.TriangleCount(); ++t)
    {
        const glm::vec3 a = plane.positions[plane.indices[3 * t]], b = plane.positions[plane.indices[3 * t + 1]],
                        c = plane.positions[plane.indices[3 * t + 2]];
        EXPECT_GT(glm::cross(b - a, c - a).y, 0.0f);
    }
    VPrimitive* cone = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Cone);
    EXPECT_FLOAT_EQ(cone->Rad1.Value(), 0.0f);
    float top = 0.0f;
    for (const glm::vec3& p : cone->Mesh->positions)
        if (p.y > 0.99f) top = std::max(top, glm::length(glm::vec2(p.x, p.z)));
    EXPECT_NEAR(top, kMinPrimitiveRadius, 1e-5f);
    RemoveObject(cone);
}

TEST_F(PrimitiveTest, ParameterEditsRebuildAtTheNextFrameAndColourChangesOnlyTheTexel)
{
    VPrimitive* p = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
    ASSERT_TRUE(AddStageObject(p));
    // The inspector asks for the rebuild; an undo or redo of a parameter asks by itself.
    undo->BeginTransaction("Subdivisions");
    p->Sub0.Set(4);
    undo->EndTransaction(true);
    EXPECT_FALSE(p->RebuildWanted);
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Redo());
    EXPECT_TRUE(p->RebuildWanted);
    p->UpdateFrame();
    EXPECT_EQ(p->Mesh->TriangleCount(), 8u);
    // Stored as typed, built within the builder's range; beyond it the value is held to it.
    undo->BeginTransaction("Subdivisions");
    p->Sub1.Set(1000000);
    undo->EndTransaction(true);
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Redo());
    EXPECT_EQ(p->Sub1.Value(), kMaxPrimitiveSubdivisions);
    p->Sub1.Set(0);
    p->RequestMeshRebuild();
    p->UpdateFrame();
    EXPECT_EQ(p->Sub1.Value(), 0);
    EXPECT_EQ(p->Mesh->TriangleCount(), 8u);

    const TriangleMesh* mesh = p->Mesh.get();
    const uint32_t version = p->ColorTextureVersion;
    p->Color.Set({1.0f, 0.5f, 0.0f});
    p->UpdateFrame();
    EXPECT_EQ(p->ColorTextureVersion, version + 1);
    EXPECT_EQ(p->Mesh.get(), mesh);
    EXPECT_EQ(p->ColorTexel, (std::array<uint8_t, 3>{255, 127, 0}));
}

TEST_F(PrimitiveTest, TheViewportSectionGivesBackTheSameBytes)
{
    VPrimitive* cone = CreateObjectWithNewId<VPrimitive>(glm::vec3(1.0f, 2.0f, 3.0f), PrimitiveType_Cone);
    cone->Color.SetSilently({0.25f, 0.5f, 0.75f});
    cone->Rad0.SetSilently(0.75f);
    cone->Autoblend.SetSilently(true);
    ASSERT_TRUE(AddStageObject(cone));
    VPrimitive* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
    plane->Color.SetSilently({0.5f, 0.5f, 0.5f});
    plane->Sub0.SetSilently(3);
    ASSERT_TRUE(AddStageObject(plane));
    AttachActorToParent(plane, cone, false);

    const std::string first = WriteSection();
    ClearStage();
    rapidjson::Document d = Parse(first);
    ReadViewportSection(d);
    ASSERT_EQ(root->ActorCollection.Size(), 2u);
    auto* back = dynamic_cast<VPrimitive*>(root->ActorCollection.items[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->PrimitiveType, PrimitiveType_Cone);
    EXPECT_FLOAT_EQ(back->Rad0.Value(), 0.75f);
    EXPECT_TRUE(back->Autoblend.Value());
    EXPECT_EQ(WriteSection(), first);
}

TEST_F(PrimitiveTest, OlderFilesAreReadByTheirShapesKeysAndHugeCountsAreHeld)
{
    struct Case
    {
        const char* json;
        int32_t type;
        int sub[4];
        float rad[2];
    };
    const Case cases[] = {
        // A cone without "Radius.apex" keeps the plane's start value.
        {R"({"VXId": 900, "Type": 11, "Data": {"Type": 3, "Data": {"Subdivision.axis": 12, "Subdivision.cap": 2,
            "Subdivision.height": 3, "Radius.base": 2.0}}})",
         3, {12, 2, 3, 1}, {2.0f, 0.5f}},
        {R"({"VXId": 901, "Type": 11, "Data": {"Type": 0, "Data": {"Subdivisions.x": 5, "Subdivisions.y": 6}}})", 0,
         {5, 6, 1, 1}, {0.5f, 0.5f}},
        {R"({"VXId": 902, "Type": 11, "Data": {"Type": 2, "Data": {"Subdivision": 24, "Radius": 1.5}}})", 2,
         {24, 1, 1, 1}, {1.5f, 0.5f}},
        {R"({"VXId": 903, "Type": 11, "Data": {"Type": 7, "Data": {"Subdivisions": 5, "Subdivision.x": 2,
            "Subdivision.y": 3, "Subdivision.z": 4, "Radius": 1.0}}})",
         7, {5, 2, 3, 4}, {1.0f, 0.5f}},
        {R"({"VXId": 904, "Type": 11, "Data": {"Type": 0, "Data": {"UI": 1, "Sub0": 100000000, "Sub1": -3}}})", 0,
         {kMaxPrimitiveSubdivisions, 1, 1, 1}, {0.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        auto* p = dynamic_cast<VPrimitive*>(Make(c.json));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->PrimitiveType, c.type);
        EXPECT_EQ(p->Sub0.Value(), c.sub[0]);
        EXPECT_EQ(p->Sub1.Value(), c.sub[1]);
        EXPECT_EQ(p->Sub2.Value(), c.sub[2]);
        EXPECT_EQ(p->Sub3.Value(), c.sub[3]);
        EXPECT_FLOAT_EQ(p->Rad0.Value(), c.rad[0]);
        EXPECT_FLOAT_EQ(p->Rad1.Value(), c.rad[1]);
        EXPECT_TRUE(p->RebuildWanted);
        p->UpdateFrame();
        EXPECT_FALSE(p->RebuildWanted);
        RemoveObject(p);
    }
}

TEST_F(PrimitiveTest, AddingIsOneUndoStepAndRedoMakesItAgainFromItsJson)
{
    undo->BeginTransaction("Add primitive");
    VPrimitive* p = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 1.0f, 0.0f), PrimitiveType_Sphere);
    const uint32_t id = p->VXId();
    ASSERT_TRUE(AddStageObject(p));
    undo->EndTransaction(true);
    ASSERT_EQ(root->ActorCollection.Size(), 1u);

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(root->ActorCollection.Empty());
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(Redo());
    ASSERT_EQ(root->ActorCollection.Size(), 1u);
    auto* back = dynamic_cast<VPrimitive*>(root->ActorCollection.items[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(back->PrimitiveType, PrimitiveType_Sphere);
    EXPECT_EQ(back->Sub0.Value(), 16);
}

// A file whose primitive names itself, another primitive and a thrower among its "Throwers": a
// surface is lit only by throwers, so the others are left out with a warning.
TEST_F(PrimitiveTest, APrimitivesStoredThrowersKeepOnlyTheThrowers)
{
    CapturedLog log;
    RegisterThrowerKind();
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    auto* other = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
    root->AddActor(other);
    auto* p = dynamic_cast<VPrimitive*>(Make(R"({"VXId": 962, "VXType": 0, "Type": 11, "Data": {"Throwers": [962, )" +
                                             std::to_string(other->VXId()) + ", " +
                                             std::to_string(thrower->VXId()) + "]}}"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(root->AddActor(p));
    p->ResolvePendingReferences();
    ASSERT_EQ(p->ObservedObjects.Size(), 1u) << log.Text();
    EXPECT_EQ(p->ObservedObjects.Items()[0], thrower);
    const std::string self = p->Name.Text();
    for (const std::string& refused : {self, std::string(other->Name.Text())})
        EXPECT_TRUE(log.Has("ViewportActor", "\"" + self + "\" cannot observe \"" + refused + "\""))
            << refused << "\n" << log.Text();
}
