// The polygon objects: their defaults, their JSON in both directions, the geometric operations
// the editors call and the tessellated mesh, drawn for real where the mesh is concerned.
#include "texnodes/PolygonObjects.h"

#include "TextureTestKit.h"
#include "support/ObjectRecordText.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/util/RandomFloat.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/CapturedLog.h"

#include <rapidjson/document.h>

using namespace texturetest;

namespace
{
class PolygonObjectTest : public TextureNodeTest
{
};

rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document d;
    d.Parse(text.c_str());
    return d;
}

std::string Written(VXObject& object) { return vxtest::ObjectRecordText(object); }

double MeshArea(const TriMesh& mesh)
{
    double area = 0.0;
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    {
        const glm::vec3 a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
                        c = mesh.positions[mesh.indices[t + 2]];
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * 0.5;
    }
    return area;
}
}

TEST_F(PolygonObjectTest, ANewSimplePolygonHasTwoCornersOnTheDiagonal)
{
    for (uint32_t seed : {1u, 7u, 12345u})
    {
        SeedRandomFloat(seed);
        auto* p = CreateObjectWithNewId<VXSimplePolygon>();
        ASSERT_EQ(p->Nodes.Size(), 2u);
        EXPECT_EQ(p->Nodes.At(0).x, p->Nodes.At(0).y);
        EXPECT_EQ(p->Nodes.At(1).x, p->Nodes.At(1).y);
        EXPECT_GE(p->Nodes.At(0).x, 0.15f);
        EXPECT_LT(p->Nodes.At(0).x, 0.45f);
        EXPECT_GE(p->Nodes.At(1).x, 0.55f);
        EXPECT_LT(p->Nodes.At(1).x, 0.85f);
        EXPECT_TRUE(p->Enabled.Value());
        EXPECT_EQ(p->VXType, VXType_SimplePolygon);
    }
}

TEST_F(PolygonObjectTest, ReadersTakePointsInPairsAndOnlyTheLiteralTrueAsTrue)
{
    struct Case
    {
        const char* json;
        size_t points;
        bool enabled;
        const char* name;
    } cases[] = {
        {R"({"Nodes": [0.1, 0.2, 0.3]})", 1, true, ""},
        {R"({"Nodes": []})", 0, true, ""},
        {R"({"Nodes": [1, 2, 3.5, 4]})", 2, true, ""},
        // A number no float holds ends the list as a non-number does.
        {R"({"Nodes": [0.1, 0.2, 1e39, 0.4, 0.5, 0.6]})", 1, true, ""},
        {R"({"Nodes": "not a list", "Enabled": 1})", 4, false, ""},
        {R"({"Enabled": true, "Name": "A name far longer than thirty-one characters"})", 4, true,
         "A name far longer than thirty-o"},
        {R"({"Enabled": "true", "Name": 5})", 4, false, ""},
    };
    for (const Case& c : cases)
    {
        auto* p = CreateObjectWithNewId<VPolygon>();
        p->meshDirty = p->renderDirty = false;
        p->ReadJson(Parse(c.json));
        EXPECT_EQ(p->Nodes.Size(), c.points) << c.json;
        EXPECT_EQ(p->Enabled.Value(), c.enabled) << c.json;
        EXPECT_STREQ(p->Name.Text(), c.name) << c.json;
        EXPECT_TRUE(p->meshDirty && p->renderDirty) << c.json;
    }
    auto* p = CreateObjectWithNewId<VPolygon>();
    p->ReadJson(Parse(R"({"Nodes": [0.1, 0.2, 0.3]})"));
    EXPECT_EQ(p->Nodes.At(0), glm::vec2(0.1f, 0.2f));
    EXPECT_EQ(undo->History().size(), 0u) << "reading records nothing";
}

TEST_F(PolygonObjectTest, AnOutlineFromAFileIsCutAtTheMostPointsAnyEditorDrawsWithALogLine)
{
    // A damaged or hostile file may hold millions of numbers: tessellating that many points
    // would hold up the frame. Drawn outlines stay far below the bound and are read whole.
    struct Case
    {
        size_t pointsInFile;
        size_t pointsRead;
        bool logged;
    } cases[] = {
        {4, 4, false},
        {kMostPolygonPoints, kMostPolygonPoints, false},
        {kMostPolygonPoints + 1, kMostPolygonPoints, true},
        {200000, kMostPolygonPoints, true},
    };
    for (const Case& c : cases)
    {
        std::string json = R"({"Nodes": [)";
        for (size_t i = 0; i < c.pointsInFile; ++i)
            json += (i ? "," : "") + std::to_string(0.5f + 0.25f * std::cos(i * 0.001f)) + "," +
                    std::to_string(0.5f + 0.25f * std::sin(i * 0.001f));
        json += "]}";
        CapturedLog log;
        for (VXObject* object : {static_cast<VXObject*>(CreateObjectWithNewId<VPolygon>()),
                                 static_cast<VXObject*>(CreateObjectWithNewId<VXSimplePolygon>())})
        {
            auto* polygon = dynamic_cast<VPolygon*>(object);
            auto* simple = dynamic_cast<VXSimplePolygon*>(object);
            if (polygon) polygon->ReadJson(Parse(json));
            if (simple) simple->ReadJson(Parse(json));
            const size_t read = polygon ? polygon->Nodes.Size() : simple->Nodes.Size();
            EXPECT_EQ(read, c.pointsRead) << c.pointsInFile << " points in the file";
        }
        EXPECT_EQ(log.Has("Polygon", "of " + std::to_string(c.pointsInFile) + " points dropped"), c.logged)
            << c.pointsInFile << " points in the file";
    }
}

TEST_F(PolygonObjectTest, APolygonWrittenAndReadBackKeepsItsStateButNotItsParent)
{
    auto* a = CreateObjectWithNewId<VPolygonCombiner>();
    a->parent = 77;
    a->Nodes.items = {{0.1f, 0.2f}, {0.9f, 0.1f}, {0.8f, 0.7f}};
    a->GradientStart.SetSilently({0.2f, 0.3f});
    a->GradientEnd.SetSilently({0.6f, 0.4f});
    a->Type.SetSilently(GradientType_Radial);
    a->Opacity.SetSilently(0.25f);
    a->Swap.SetSilently(true);
    a->Enabled.SetSilently(false);
    a->Name.SetText("Left");
    a->FlipY.SetSilently(true);
    const std::string text = Written(*a);
    EXPECT_EQ(Parse(text)["Parent"].GetUint(), 77u) << text;

    auto* b = CreateObjectWithNewId<VPolygonCombiner>();
    b->parent = 5;
    b->ReadJson(Parse(text));
    EXPECT_EQ(b->Nodes.items, a->Nodes.items);
    EXPECT_EQ(b->GradientStart.Value(), a->GradientStart.Value());
    EXPECT_EQ(b->GradientEnd.Value(), a->GradientEnd.Value());
    EXPECT_EQ(b->Type.Value(), GradientType_Radial);
    EXPECT_EQ(b->Opacity.Value(), 0.25f);
    EXPECT_TRUE(b->Swap.Value());
    EXPECT_FALSE(b->Enabled.Value());
    EXPECT_STREQ(b->Name.Text(), "Left");
    EXPECT_FALSE(b->FlipX.Value());
    EXPECT_TRUE(b->FlipY.Value());
    EXPECT_EQ(b->parent, 5u) << "the owner sets the parent when it adopts the polygon";

    a->Opacity.SetSilently(INFINITY);
    const rapidjson::Document infinite = Parse(Written(*a));
    ASSERT_TRUE(infinite.HasMember("Uniform"));
    EXPECT_EQ(infinite["Uniform"].GetDouble(), 1.0);
}

TEST_F(PolygonObjectTest, InsertNodeNearPicksTheNearestEdgeAndTiesGoToTheEarlierOne)
{
    struct Case
    {
        glm::vec2 p;
        size_t at;  // where the new point lands
    } cases[] = {
        {{0.5f, 0.2f}, 1},   // near the top edge (0 → 1)
        {{0.8f, 0.5f}, 2},   // near the right edge (1 → 2)
        {{0.2f, 0.5f}, 4},   // near the closing edge (3 → 0): appended
        {{0.5f, 0.5f}, 1},   // equally near all four: the first edge
        {{0.75f, 0.25f}, 1}, // on corner 1, shared by edges 0 and 1: the first
    };
    for (const Case& c : cases)
    {
        auto* p = CreateObjectWithNewId<VPolygon>();
        p->meshDirty = false;
        const size_t before = undo->History().size();
        p->InsertNodeNear(c.p);
        ASSERT_EQ(p->Nodes.Size(), 5u);
        EXPECT_EQ(p->Nodes.At(c.at), c.p) << c.p.x << ", " << c.p.y;
        EXPECT_TRUE(p->meshDirty);
        EXPECT_EQ(undo->History().size(), before + 1) << "one undo step";
    }
    // An outline at the most points a file keeps takes no more: what is saved reads back whole.
    auto* full = CreateObjectWithNewId<VPolygon>();
    full->Nodes.items.resize(kMostPolygonPoints);
    for (size_t i = 0; i < kMostPolygonPoints; ++i)
        full->Nodes.items[i] = glm::vec2(0.5f) + 0.25f * glm::vec2(std::cos(i * 0.001f), std::sin(i * 0.001f));
    full->meshDirty = false;
    const size_t before = undo->History().size();
    full->InsertNodeNear({0.9f, 0.5f});
    EXPECT_EQ(full->Nodes.Size(), kMostPolygonPoints);
    EXPECT_FALSE(full->meshDirty);
    EXPECT_EQ(undo->History().size(), before) << "nothing recorded";
}

TEST_F(PolygonObjectTest, TheConvexityTestFollowsTheSignsOfTheFourCornerProducts)
{
    const std::vector<glm::vec2> square = {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
    const std::vector<glm::vec2> mirrored = {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}};
    struct Case
    {
        const std::vector<glm::vec2>* quad;
        size_t corner;
        glm::vec2 candidate;
        bool convex;
    } cases[] = {
        {&square, 2, {0.75f, 0.75f}, true},   // unchanged: all four products are -0.25
        {&square, 2, {0.9f, 0.9f}, true},
        {&square, 2, {0.3f, 0.3f}, false},    // mixed signs
        {&square, 2, {0.5f, 0.5f}, false},    // one product exactly 0 while the others are negative
        {&mirrored, 2, {0.5f, 0.5f}, true},   // all positive: a 0 passes
        {&mirrored, 2, {0.3f, 0.3f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuadStaysConvex(*c.quad, c.corner, c.candidate, kQuadConvexTolerance), c.convex)
            << c.candidate.x << ", " << c.candidate.y;
    auto* p = CreateObjectWithNewId<VPolygonCombiner>();
    EXPECT_TRUE(p->CanMoveCorner(2, {0.9f, 0.9f}, kQuadConvexTolerance));
    EXPECT_FALSE(p->CanMoveCorner(2, {0.3f, 0.3f}, kQuadConvexTolerance));
}

TEST_F(PolygonObjectTest, ScalingAndFittingReshapeTheQuad)
{
    auto* p = CreateObjectWithNewId<VPolygon>();
    p->ScaleAboutCentroid(2.0f);
    const std::vector<glm::vec2> unit = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    EXPECT_EQ(p->Nodes.items, unit);
    p->ScaleAboutCentroid(0.5f);
    p->meshDirty = false;
    const size_t before = undo->History().size();
    p->ResetToUnitSquare();
    EXPECT_EQ(p->Nodes.items, unit);
    EXPECT_TRUE(p->meshDirty);
    EXPECT_EQ(undo->History().size(), before + 1);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(p->Nodes.At(0), glm::vec2(0.25f, 0.25f));
    EXPECT_TRUE(p->renderDirty) << "a change applied from a record marks the polygon dirty";
}

TEST_F(PolygonObjectTest, TheMeshCoversConvexAndConcaveOutlinesAndIsDrawnInsideOnly)
{
    struct Case
    {
        std::vector<glm::vec2> points;
        double area;  // in pixels of a 100 x 50 target
    } cases[] = {
        {{{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}}, 50.0 * 25.0},
        // An L, clockwise on screen: the concave corner must not be filled.
        {{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.0f}}, 5000.0 - 1250.0},
        {{{0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}}, 0.0},  // collinear
        {{}, 0.0},
        // A quad whose corner was dragged across the far edge: its two lobes, by the odd rule.
        {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}, 2.0 * 1250.0},
        // A pentagram: the points are inside once, the pentagon in the middle twice (not filled).
        {{{0.5f, 0.0f}, {0.8f, 1.0f}, {0.0f, 0.35f}, {1.0f, 0.35f}, {0.2f, 1.0f}}, -1.0},
    };
    for (const Case& c : cases)
    {
        auto* p = CreateObjectWithNewId<VPolygon>();
        p->Nodes.items = c.points;
        p->BuildMesh(100, 50);
        ASSERT_TRUE(p->mesh);
        if (c.area >= 0.0)
        {
            EXPECT_NEAR(MeshArea(*p->mesh), c.area, 1e-2);
        }
    }
    // Drawn with the solid-colour program: what lies outside the outline (or inside it an even
    // number of times) stays clear.
    auto drawn = [&](const std::vector<glm::vec2>& points) {
        auto* polygon = CreateObjectWithNewId<VPolygon>();
        polygon->Nodes.items = points;
        polygon->BuildMesh(100, 50);
        NodeTextureRef target = NodeTexture::Create(100, 50, GL_RGBA8);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->GetId(), 0);
        glViewport(0, 0, 100, 50);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        GlProgramRef program = UseBuiltinShader(Shader_SolidColor);
        EXPECT_TRUE(program);
        if (program)
        {
            program->Bind();
            program->Uniform("color", glm::vec4(1.0f, 1.0f, 0.0f, 1.0f));
            DrawPolygonMesh(program->GetId(), *polygon->mesh, 100, 50);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        return ReadBack(*target);
    };
    struct Sample
    {
        size_t shape;  // index into cases
        int x, y;      // pixel, y down
        float red;
        const char* where;
    } samples[] = {
        {1, 10, 40, 1.0f, "inside the L"},
        {1, 90, 40, 1.0f, "inside the L's foot"},
        {1, 10, 10, 1.0f, "inside the L's stem"},
        {1, 80, 10, 0.0f, "the L's cut-out corner"},
        {4, 50, 5, 1.0f, "the crossed quad's upper lobe"},
        {4, 50, 45, 1.0f, "the crossed quad's lower lobe"},
        {4, 5, 25, 0.0f, "left of the crossing, outside the outline"},
        {4, 95, 25, 0.0f, "right of the crossing, outside the outline"},
        {5, 50, 3, 1.0f, "the star's upper point"},
        {5, 50, 28, 0.0f, "the star's middle, inside twice"},
        {5, 5, 45, 0.0f, "beside the star's lower left point"},
    };
    std::vector<Picture> pictures;
    for (const Case& c : cases) pictures.push_back(drawn(c.points));
    for (const Sample& sample : samples)
        EXPECT_EQ(pictures[sample.shape].At(sample.x, sample.y)[0], sample.red) << sample.where;
}

TEST_F(PolygonObjectTest, AnOutlineFromAnUndoOrAPeersRecordIsCutAtTheSameBound)
{
    // A record may come from a peer of another build or a damaged file: it is held to the
    // bound of the file reader, with the same warning.
    const size_t held = kMostPolygonPoints + 904;
    const auto outline = [](size_t n) {
        std::vector<glm::vec2> points(n);
        for (size_t i = 0; i < n; ++i)
            points[i] = glm::vec2(0.5f + 0.25f * std::cos(i * 0.001f), 0.5f + 0.25f * std::sin(i * 0.001f));
        return points;
    };
    const std::string dropped = "of " + std::to_string(held) + " points dropped";
    for (bool simple : {false, true})
    {
        SCOPED_TRACE(simple ? "simple polygon" : "mask polygon");
        VXCollectionProperty<glm::vec2>& nodes = simple ? CreateObjectWithNewId<VXSimplePolygon>()->Nodes
                                                         : CreateObjectWithNewId<VPolygon>()->Nodes;
        undo->ClearHistory();

        // A peer's edit that leaves the outline longer than the bound.
        nodes.items = outline(4);
        nodes.BeginBatch();
        for (const glm::vec2& p : outline(held - 4)) nodes.PushBack(p);
        nodes.FlushChanges();
        ASSERT_EQ(undo->History().size(), 1u);
        const std::string record = undo->History().back().record;
        ASSERT_TRUE(undo->Undo());
        ASSERT_EQ(nodes.Size(), 4u);
        {
            CapturedLog log;
            EXPECT_TRUE(ApplyUndoRecord(record, false));
            EXPECT_EQ(nodes.Size(), kMostPolygonPoints) << "a peer's record";
            EXPECT_TRUE(log.Has("Polygon", dropped));
        }

        // The undo of a clear that took a longer outline away.
        undo->ClearHistory();
        nodes.items = outline(held);
        nodes.Clear();
        {
            CapturedLog log;
            ASSERT_TRUE(undo->Undo());
            EXPECT_EQ(nodes.Size(), kMostPolygonPoints) << "an undo record";
            EXPECT_TRUE(log.Has("Polygon", dropped));
        }
    }
}

TEST_F(PolygonObjectTest, ASimplePolygonIsMarkedChangedByRecordsOfItsPointsAndSwitchButNotItsName)
{
    auto* p = CreateObjectWithNewId<VXSimplePolygon>();
    undo->ClearHistory();
    p->Name.SetAndCommit("Door");
    p->Enabled.Set(false);
    p->Nodes.SetAt(0, glm::vec2(0.1f, 0.1f));
    ASSERT_EQ(undo->History().size(), 3u);
    EXPECT_FALSE(p->changed) << "the editor marks its own edits";
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(p->changed) << "points";
    p->changed = false;
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(p->changed) << "switch";
    EXPECT_TRUE(p->Enabled.Value());
    p->changed = false;
    ASSERT_TRUE(undo->Undo());
    EXPECT_FALSE(p->changed) << "name";
    EXPECT_STREQ(p->Name.Text(), "");
    const rapidjson::Document d = Parse(Written(*p));
    EXPECT_EQ(d["VXType"].GetInt(), VXType_SimplePolygon);
    ASSERT_TRUE(d["Nodes"].IsArray());
    EXPECT_EQ(d["Nodes"].Size(), 4u);
}
