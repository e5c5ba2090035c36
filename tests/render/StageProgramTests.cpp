// The stage and projection programs of the shader library in a real headless GL context: their
// uniforms carry the names the stage sets, the study arrays follow the projector limit, and the
// surface, wireframe, feedback and projection programs give the colours their maths predict.
#include "render/RenderTestKit.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using vxtest::BeginTarget;
using vxtest::MakeTarget;
using vxtest::ReadFbo8;

namespace
{
class StagePrograms : public vxtest::GlTest
{
};

void ExpectStageNear(std::array<int, 4> got, std::array<int, 4> want, int tolerance, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c << " got " << got[0] << "," << got[1] << ","
                                                << got[2] << "," << got[3];
}

struct Vertex
{
    glm::vec3 position;
    glm::vec2 uv;
    glm::vec3 normal;
    glm::vec4 colour{1.0f};
};

// The bound vertex array reads the buffer bound to GL_ARRAY_BUFFER as the stage's vertices.
void UseStageVertexLayout()
{
    auto attrib = [](unsigned location, int size, std::size_t offset) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offset));
    };
    attrib(GlAttrib_Position, 3, offsetof(Vertex, position));
    attrib(GlAttrib_TexCoord0, 2, offsetof(Vertex, uv));
    attrib(GlAttrib_Normal, 3, offsetof(Vertex, normal));
    attrib(GlAttrib_Color, 4, offsetof(Vertex, colour));
}

// A vertex array of triangles with the standard inputs at their fixed locations.
class TestMesh
{
public:
    explicit TestMesh(const std::vector<Vertex>& vertices) : m_count(static_cast<int>(vertices.size()))
    {
        glGenVertexArrays(1, &m_vao);
        glGenBuffers(1, &m_vbo);
        glBindVertexArray(m_vao);
        glBindBuffer(GL_ARRAY_BUFFER, m_vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                     GL_STATIC_DRAW);
        UseStageVertexLayout();
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~TestMesh()
    {
        glDeleteBuffers(1, &m_vbo);
        glDeleteVertexArrays(1, &m_vao);
    }
    void Draw(const GlProgram& program) const
    {
        program.Bind();
        glBindVertexArray(m_vao);
        glDrawArrays(GL_TRIANGLES, 0, m_count);
        glBindVertexArray(0);
    }

private:
    GLuint m_vao = 0, m_vbo = 0;
    int m_count = 0;
};

// The square [-1, 1]² in the XY plane at depth z, facing +Z, with u along x and v along y.
std::vector<Vertex> Square(float z, glm::vec3 normal = {0, 0, 1})
{
    auto v = [&](float x, float y) { return Vertex{{x, y, z}, {(x + 1) / 2, (y + 1) / 2}, normal}; };
    return {v(-1, -1), v(1, -1), v(1, 1), v(-1, -1), v(1, 1), v(-1, 1)};
}

// A top-down camera over the XZ plane: (x, 0, z) in [-1, 1]² fills the target, so a surface
// drawn by its texture coordinates fills it texel for texel (u right, v up).
glm::mat4 UnwrapCamera()
{
    glm::mat4 m(0.0f);
    m[0][0] = 1.0f;  // x -> x
    m[2][1] = 1.0f;  // z -> y
    m[3][3] = 1.0f;
    return m;
}

// 2 x 2 texture: row 0 (v = 0) red, green; row 1 blue, white.
GlTextureRef StageQuadrants()
{
    const std::uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GlTexture::Format f;
    f.minFilter = f.magFilter = GL_NEAREST;
    return GlTexture::Create2D(2, 2, px, f);
}

// A 4 x 3 cube-cross texture whose cell (column c, row r) is (60 c, 80 r, 200, 255).
GlTextureRef CrossCells()
{
    std::vector<std::uint8_t> px;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            for (std::uint8_t b : {std::uint8_t(60 * c), std::uint8_t(80 * r), std::uint8_t(200), std::uint8_t(255)})
                px.push_back(b);
    GlTexture::Format f;
    f.minFilter = f.magFilter = GL_NEAREST;
    return GlTexture::Create2D(4, 3, px.data(), f);
}
}  // namespace

TEST_F(StagePrograms, UniformNamesAreTheOnesTheStageSets)
{
    struct Row
    {
        int id;
        std::vector<const char*> uniforms;
    };
    const std::vector<Row> rows = {
        {Shader_InstancedPoints, {"ciModelViewProjection", "ciNormalMatrix", "uShade"}},
        {Shader_TexturedSurface, {"ciModelViewProjection", "ciNormalMatrix", "tex0", "uFlipX", "uFlipY", "uShaded",
                                  "uOpacity", "uMasked"}},
        {Shader_RangeShadedSurface, {"ciModelViewProjection", "uFlipY", "uShaded", "uRange"}},
        {Shader_FlatColorSurface, {"ciModelViewProjection", "uShaded", "uColor"}},
        {Shader_MultiSourceUvProjection,
         {"ciModelViewProjection", "ciModelMatrix", "uProjectionMatrix", "uViewMatrix", "uType", "uSources", "uContent",
          "uLightPos", "uApplyShading", "uMode", "flipCoordinates"}},
        {Shader_WireframeOverlay, {"ciModelViewProjection", "uViewportSize", "uColor"}},
        {Shader_FrustumFade, {"ciModelViewProjection", "init", "color"}},
        {Shader_SampleAtPoints, {"uTexture"}},
        {Shader_PlaneProjectPoints,
         {"uRootPos", "uRootRotation", "uRootSize", "uSources", "uSourceOrigins", "uSourceRotations", "uSourceSizes",
          "uSourceTextures"}},
        {Shader_InstancedColorModels, {"ciModelView", "ciProjectionMatrix"}},
        {Shader_StudyLightPass,
         {"ciModelViewProjection", "ciModelMatrix", "uProjectionMatrix", "uViewMatrix", "uShadowMap", "ciElapsedSeconds",
          "uUseSimpleComp", "uCutoffData", "uLightPos", "flipCoordinates", "uData", "uDepthBias"}},
        {Shader_StudyBlendWeights,
         {"uViewport", "uViewportLumens", "flipCoordinates", "uSources", "uRampSize", "uApplyGamma", "uApplyDistance",
          "uGamma"}},
        {Shader_StudyRender,
         {"ciModelMatrix", "ciModelViewProjection", "uSetup", "uShadowMatrix", "ciElapsedSeconds", "uRandomSetup",
          "uIgnoreNormals", "uLightPos", "uContent", "uShadowMap", "uData", "uProperties"}},
        {Shader_InstancedMarkers, {"ciModelViewProjection", "ciNormalMatrix"}},
        {Shader_SampleAtUvs, {"uTexture"}},
        {Shader_DepthRangePass, {"uShadowMap", "uCutoffData", "uDepthRange", "uLightPos", "uDepthBias"}},
        {Shader_SingleSourceUvProjection,
         {"ciModelViewProjection", "ciModelMatrix", "uProjectionMatrix", "uViewMatrix", "uType", "uContent", "uLightPos",
          "uApplyShading"}},
    };
    ASSERT_EQ(rows.size(), 17u);
    for (const Row& row : rows)
    {
        GlProgramRef p = UseBuiltinShader(row.id);
        ASSERT_NE(p, nullptr) << row.id;
        for (const char* name : row.uniforms) EXPECT_TRUE(p->HasUniform(name)) << BuiltinShaderName(row.id) << " " << name;
    }
    // The per-instance and feedback inputs sit where the stage binds them.
    struct Input
    {
        int id;
        const char* name;
        int location;  // -1: any location, as long as the input is active
    };
    const Input inputs[] = {
        {Shader_InstancedPoints, "vInstancePosition", -1}, {Shader_InstancedColorModels, "modelMatrix", -1},
        {Shader_InstancedColorModels, "modelColor", -1},   {Shader_InstancedMarkers, "vInstanceTM", -1},
        {Shader_InstancedMarkers, "vErrorCode", -1},       {Shader_SampleAtPoints, "VertexCoordinate", 0},
        {Shader_PlaneProjectPoints, "VertexCoordinate", 0}, {Shader_SampleAtUvs, "uvCoord", -1},
    };
    for (const Input& in : inputs)
    {
        const GLint location = glGetAttribLocation(BuiltinShaderPrograms()[in.id]->GetId(), in.name);
        if (in.location >= 0)
            EXPECT_EQ(location, in.location) << in.name;
        else
            EXPECT_GE(location, 0) << in.name;
    }
}

// The study render program's arrays are as long as the projector limit it was built with, and
// the limit stays within 1..16.
TEST_F(StagePrograms, StudyArraysFollowTheProjectorLimit)
{
    EXPECT_EQ(StudyProjectorLimit(), 16);
    struct Case
    {
        int asked, kept;
    };
    for (const Case& c : {Case{4, 4}, Case{40, 16}, Case{0, 1}, Case{16, 16}})
    {
        SetStudyProjectorLimit(c.asked);
        EXPECT_EQ(StudyProjectorLimit(), c.kept) << c.asked;
        EnsureShader(Shader_StudyRender);
        GlProgramRef p = BuiltinShaderPrograms()[Shader_StudyRender];
        ASSERT_NE(p, nullptr) << c.asked;
        const std::string last = "uShadowMatrix[" + std::to_string(c.kept - 1) + "]";
        const std::string beyond = "uShadowMatrix[" + std::to_string(c.kept) + "]";
        EXPECT_TRUE(p->HasUniform(last.c_str())) << last;
        EXPECT_FALSE(p->HasUniform(beyond.c_str())) << beyond;
        EXPECT_TRUE(p->HasUniform(("uProperties[" + std::to_string(c.kept - 1) + "]").c_str()));
    }
    SetStudyProjectorLimit(kMaxStudyProjectors);
}

// A surface facing the viewer shows its content with premultiplied colour; facing away it keeps
// a quarter of its light; the alpha is the opacity, or the content's own when masked.
TEST_F(StagePrograms, TexturedSurfaceShadesFlipsAndMasks)
{
    const std::uint8_t px[8] = {200, 100, 0, 128, 0, 0, 200, 255};  // left half-transparent orange, right blue
    GlTexture::Format f;
    f.minFilter = f.magFilter = GL_NEAREST;
    GlTextureRef tex = GlTexture::Create2D(2, 1, px, f);
    GlFboRef target = MakeTarget(2, 2);
    GlProgramRef p = UseBuiltinShader(Shader_TexturedSurface);
    ASSERT_TRUE(tex && target && p);
    struct Case
    {
        bool flipX, shaded, masked;
        glm::vec3 normal;
        std::array<int, 4> left;
    };
    const Case cases[] = {
        {false, false, false, {0, 0, 1}, {100, 50, 0, 64}},
        {false, false, true, {0, 0, 1}, {100, 50, 0, 128}},
        {true, false, false, {0, 0, 1}, {0, 0, 200, 64}},
        {false, true, false, {0, 0, -1}, {25, 13, 0, 64}},
        {false, true, false, {0, 0, 1}, {100, 50, 0, 64}},
    };
    for (const Case& c : cases)
    {
        TestMesh mesh(Square(0, c.normal));
        BeginTarget(*target);
        tex->Bind(0);
        p->Uniform("ciModelViewProjection", glm::mat4(1.0f));
        p->Uniform("ciNormalMatrix", glm::mat3(1.0f));
        p->Uniform("tex0", 0);
        p->Uniform("uFlipX", c.flipX);
        p->Uniform("uFlipY", false);
        p->Uniform("uShaded", c.shaded);
        p->Uniform("uMasked", c.masked);
        p->Uniform("uOpacity", 0.25f);
        mesh.Draw(*p);
        ExpectStageNear(ReadFbo8(*target).At(0, 0), c.left, 1, "left");
    }
}

// Near an edge of a triangle the line colour shows; well inside it the dark grey fill.
TEST_F(StagePrograms, WireframeOverlayDrawsEdgesOverDarkGrey)
{
    GlFboRef target = MakeTarget(64, 64);
    GlProgramRef p = UseBuiltinShader(Shader_WireframeOverlay);
    ASSERT_TRUE(target && p);
    TestMesh mesh(Square(0));
    BeginTarget(*target);
    p->Uniform("ciModelViewProjection", glm::mat4(1.0f));
    p->Uniform("uViewportSize", glm::vec2(32, 32));  // one unit is one pixel of this target
    p->Uniform("uColor", glm::vec4(0, 1, 0, 1));
    mesh.Draw(*p);
    vxtest::Pixels8 px = ReadFbo8(*target);
    // The square's outline and its diagonal are edges; (16, 48) is far from all of them.
    ExpectStageNear(px.At(0, 32), {0, 255, 0, 255}, 40, "on the left edge");
    ExpectStageNear(px.At(32, 32), {0, 255, 0, 255}, 40, "on the diagonal");
    ExpectStageNear(px.At(16, 48), {26, 26, 26, 255}, 2, "inside");
}

namespace
{
// Runs a vertex-only program over points of two floats each (at input `location`), with the
// texture on unit 0, and returns what it captured: one buffer per captured output, `components`
// floats per point each.
std::vector<std::vector<float>> CapturePoints(const GlProgram& p, const GlTexture& texture,
                                              const std::vector<float>& points, const std::vector<int>& components,
                                              unsigned location = 0)
{
    const int count = static_cast<int>(points.size() / 2);
    // A draw needs a complete framebuffer even while rasterising nothing; a new target binds
    // its own texture, so the sampled one is bound after it.
    GlFboRef bound = MakeTarget(1, 1);
    bound->Bind();
    texture.Bind(0);
    GLuint vao = 0, input = 0;
    std::vector<GLuint> captured(components.size());
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &input);
    glGenBuffers(static_cast<GLsizei>(captured.size()), captured.data());
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, input);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(float)), points.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    for (std::size_t i = 0; i < captured.size(); ++i)
    {
        glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, captured[i]);
        glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLsizeiptr>(count * components[i] * sizeof(float)),
                     nullptr, GL_STATIC_READ);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, static_cast<GLuint>(i), captured[i]);
    }
    p.Bind();
    GLuint query = 0;
    glGenQueries(1, &query);
    glEnable(GL_RASTERIZER_DISCARD);
    glBeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, query);
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, count);
    glEndTransformFeedback();
    glEndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    glDisable(GL_RASTERIZER_DISCARD);
    GLuint written = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &written);
    glDeleteQueries(1, &query);
    EXPECT_EQ(written, static_cast<GLuint>(count));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<std::vector<float>> out;
    for (std::size_t i = 0; i < captured.size(); ++i)
    {
        out.emplace_back(static_cast<std::size_t>(count * components[i]));
        glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, captured[i]);
        glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<GLsizeiptr>(out.back().size() * sizeof(float)),
                           out.back().data());
    }
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    glDeleteBuffers(static_cast<GLsizei>(captured.size()), captured.data());
    glDeleteBuffers(1, &input);
    glDeleteVertexArrays(1, &vao);
    return out;
}

void ExpectColours(const std::vector<float>& got, const std::vector<std::array<float, 4>>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size() * 4) << what;
    for (std::size_t i = 0; i < want.size(); ++i)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[i * 4 + c], want[i][c], 1e-3) << what << " point " << i << " channel " << c;
}
}  // namespace

// Points sampled by transform feedback: the texture's rows are counted from the top, and a
// point outside the texture gets zero.
TEST_F(StagePrograms, SampleAtPointsCapturesTextureColoursAtPoints)
{
    GlTextureRef tex = StageQuadrants();
    GlProgramRef p = UseBuiltinShader(Shader_SampleAtPoints);
    ASSERT_TRUE(tex && p);
    const std::vector<float> points = {0.25f, 0.25f, 0.75f, 0.75f, 1.5f, 0.5f, 0.75f, 0.25f};
    p->Uniform("uTexture", 0);
    std::vector<std::vector<float>> out = CapturePoints(*p, *tex, points, {2, 4});
    ASSERT_EQ(out.size(), 2u);
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_FLOAT_EQ(out[0][i], points[i]) << i;
    ExpectColours(out[1], {{0, 0, 1, 1}, {0, 1, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}}, "colours");
}

// Coordinates sampled as they are, rows counted from the bottom.
TEST_F(StagePrograms, SampleAtUvsCapturesTheTextureAtEachCoordinate)
{
    GlTextureRef tex = StageQuadrants();
    GlProgramRef p = UseBuiltinShader(Shader_SampleAtUvs);
    ASSERT_TRUE(tex && p);
    const GLint location = glGetAttribLocation(p->GetId(), "uvCoord");
    ASSERT_GE(location, 0);
    p->Uniform("uTexture", 0);
    std::vector<std::vector<float>> out =
        CapturePoints(*p, *tex, {0.25f, 0.25f, 0.75f, 0.75f}, {4}, static_cast<unsigned>(location));
    ASSERT_EQ(out.size(), 1u);
    ExpectColours(out[0], {{1, 0, 0, 1}, {1, 1, 1, 1}}, "colours");
}

// Points of a root plane carried onto a source plane along its normal take the source's colour
// where they land inside it; elsewhere they stay opaque black.
TEST_F(StagePrograms, PlaneProjectPointsTakesTheSourceColourInsideTheSource)
{
    GlTextureRef tex = StageQuadrants();
    GlProgramRef p = UseBuiltinShader(Shader_PlaneProjectPoints);
    ASSERT_TRUE(tex && p);
    // Root: 4 x 2 in the XZ plane at y = 0. Source: a 2 x 2 plane facing +Y (a quarter turn
    // about X), one unit above, so points project straight up onto it.
    const glm::mat4 faceUp = glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1, 0, 0));
    p->Uniform("uRootPos", glm::vec3(0));
    p->Uniform("uRootRotation", glm::mat4(1.0f));
    p->Uniform("uRootSize", glm::vec2(4, 2));
    p->Uniform("uSources", 1);
    p->Uniform("uSourceOrigins[0]", glm::vec3(0, 1, 0));
    p->Uniform("uSourceRotations[0]", faceUp);
    p->Uniform("uSourceSizes[0]", glm::vec2(2, 2));
    p->Uniform("uSourceTextures[0]", 0);
    // The source's local x is world x and its local y world -z. (0.375, 0.375) is x -0.5,
    // z -0.25: local (-0.5, 0.25), texture (0.25, 0.625), the upper left texel. (0.1, 0.5) is
    // x -1.6: outside. (0.625, 0.75) is x 0.5, z 0.5: texture (0.75, 0.25), the lower right.
    std::vector<std::vector<float>> out = CapturePoints(*p, *tex, {0.375f, 0.375f, 0.1f, 0.5f, 0.625f, 0.75f}, {2, 4});
    ASSERT_EQ(out.size(), 2u);
    ExpectColours(out[1], {{0, 0, 1, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}}, "colours");
}

namespace
{
// Draws the square at z = 0 through program 48 into a 4 x 4 unwrap target.
vxtest::Pixels8 BakeSingleSource(const GlProgram& p, const GlFbo& target, glm::vec2 type, const glm::mat4& projection,
                                 glm::vec3 light, bool shading)
{
    TestMesh mesh(Square(0));
    BeginTarget(target);
    p.Uniform("ciModelViewProjection", UnwrapCamera());
    p.Uniform("ciModelMatrix", glm::mat4(1.0f));
    p.Uniform("uProjectionMatrix", projection);
    p.Uniform("uViewMatrix", glm::mat4(1.0f));
    p.Uniform("uType", type);
    p.Uniform("uContent", 0);
    p.Uniform("uLightPos", light);
    p.Uniform("uApplyShading", shading);
    mesh.Draw(p);
    return ReadFbo8(target);
}
}  // namespace

// A single projection bakes the content into the surface's texture space where it reaches,
// and leaves (0, 0, 0, 0) where it misses or the surface faces away with shading off.
TEST_F(StagePrograms, SingleSourceProjectionBakesContentAndLeavesMissesEmpty)
{
    GlTextureRef tex = StageQuadrants();
    GlFboRef target = MakeTarget(4, 4);
    GlProgramRef p = UseBuiltinShader(Shader_SingleSourceUvProjection);
    ASSERT_TRUE(tex && target && p);
    tex->Bind(0);
    const glm::mat4 whole = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    const glm::mat4 rightHalf = glm::ortho(0.0f, 2.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    for (float type : {0.0f, 4.0f})
    {
        vxtest::Pixels8 px = BakeSingleSource(*p, *target, {type, 0}, whole, {0, 0, 5}, false);
        ExpectStageNear(px.At(0, 0), {255, 0, 0, 255}, 1, "lower left");
        ExpectStageNear(px.At(3, 0), {0, 255, 0, 255}, 1, "lower right");
        ExpectStageNear(px.At(0, 3), {0, 0, 255, 255}, 1, "upper left");
        ExpectStageNear(px.At(3, 3), {255, 255, 255, 255}, 1, "upper right");
        // The second value mirrors the content.
        ExpectStageNear(BakeSingleSource(*p, *target, {type, 1}, whole, {0, 0, 5}, false).At(0, 0), {0, 255, 0, 255}, 1,
                   "mirrored");
        px = BakeSingleSource(*p, *target, {type, 0}, rightHalf, {0, 0, 5}, false);
        ExpectStageNear(px.At(0, 1), {0, 0, 0, 0}, 0, "missed");
        ExpectStageNear(px.At(3, 1), {255, 0, 0, 255}, 1, "reached");
        px = BakeSingleSource(*p, *target, {type, 0}, whole, {0, 0, -5}, false);
        ExpectStageNear(px.At(1, 1), {0, 0, 0, 0}, 0, "faces away");
        // With shading on, a surface facing away is reached but dark.
        px = BakeSingleSource(*p, *target, {type, 0}, whole, {0, 0, -5}, true);
        ExpectStageNear(px.At(1, 1), {0, 0, 0, 255}, 0, "shaded dark");
    }
}

namespace
{
struct StageProgramSource
{
    glm::mat4 projection, view;
    glm::vec2 type;
    glm::vec3 light;
};

vxtest::Pixels8 BakeMultiSource(const GlProgram& p, const GlFbo& target, const std::vector<StageProgramSource>& sources, int mode,
                                bool flip = false, float surfaceZ = 0.0f)
{
    TestMesh mesh(Square(surfaceZ));
    BeginTarget(target);
    p.Uniform("ciModelViewProjection", UnwrapCamera());
    p.Uniform("ciModelMatrix", glm::mat4(1.0f));
    p.Uniform("uSources", static_cast<int>(sources.size()));
    const int units[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    p.Uniform("uContent", std::span<const int>(units, 16));
    for (std::size_t i = 0; i < sources.size(); ++i)
    {
        const std::string at = "[" + std::to_string(i) + "]";
        p.Uniform(("uProjectionMatrix" + at).c_str(), sources[i].projection);
        p.Uniform(("uViewMatrix" + at).c_str(), sources[i].view);
        p.Uniform(("uType" + at).c_str(), sources[i].type);
        p.Uniform(("uLightPos" + at).c_str(), sources[i].light);
    }
    p.Uniform("uApplyShading", false);
    p.Uniform("uMode", mode);
    p.Uniform("flipCoordinates", flip);
    mesh.Draw(p);
    return ReadFbo8(target);
}

// The two-source tests' bench: a red image on unit 0 and a green one on unit 1 (bound when all
// four were made), a 4 x 4 target and the multi-source projection program.
struct RedAndGreenBench
{
    GlTextureRef red, green;
    GlFboRef target;
    GlProgramRef program;
};
RedAndGreenBench RedAndGreenSources()
{
    RedAndGreenBench bench{vxtest::SolidTexture(2, 2, {100, 0, 0, 255}), vxtest::SolidTexture(2, 2, {0, 100, 0, 255}),
                           MakeTarget(4, 4), UseBuiltinShader(Shader_MultiSourceUvProjection)};
    if (bench.red && bench.green && bench.target && bench.program)
    {
        bench.red->Bind(0);
        bench.green->Bind(1);
    }
    return bench;
}
}  // namespace

// Mode 0 keeps only the last source that reaches a texel; any other mode adds the sources.
TEST_F(StagePrograms, MultiSourceProjectionReplacesInModeZeroAndAddsOtherwise)
{
    const auto [red, green, target, p] = RedAndGreenSources();
    ASSERT_TRUE(red && green && target && p);
    const glm::mat4 whole = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    const glm::mat4 rightHalf = glm::ortho(0.0f, 2.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    const std::vector<StageProgramSource> sources = {{whole, glm::mat4(1.0f), {0, 0}, {0, 0, 5}},
                                         {rightHalf, glm::mat4(1.0f), {0, 0}, {0, 0, 5}}};
    vxtest::Pixels8 replaced = BakeMultiSource(*p, *target, sources, 0);
    ExpectStageNear(replaced.At(0, 1), {100, 0, 0, 255}, 1, "only the first reaches");
    ExpectStageNear(replaced.At(3, 1), {0, 100, 0, 255}, 1, "the last wins");
    vxtest::Pixels8 added = BakeMultiSource(*p, *target, sources, 1);
    ExpectStageNear(added.At(0, 1), {100, 0, 0, 255}, 1, "only the first reaches");
    ExpectStageNear(added.At(3, 1), {100, 100, 0, 255}, 1, "both add");
    // No source: black.
    ExpectStageNear(BakeMultiSource(*p, *target, {}, 0).At(1, 1), {0, 0, 0, 255}, 0, "no source");
}

// Two sources laid edge to edge: the texel on the seam lies on the right edge of the first
// image and the left edge of the second. An image's right and top edges belong to the next
// one, so with the sources added the seam takes the second source alone, not both.
TEST_F(StagePrograms, MultiSourceSeamBelongsToTheImageThatStartsThere)
{
    const auto [red, green, target, p] = RedAndGreenSources();
    ASSERT_TRUE(red && green && target && p);
    // Texel column 2 has its centre at x = 0.25: the right edge of the first image, the left
    // edge of the second. Row 2 has its centre at y = 0.25, the top edge of the third.
    const glm::mat4 left = glm::ortho(-1.75f, 0.25f, -1.0f, 1.0f, -1.0f, 1.0f);
    const glm::mat4 right = glm::ortho(0.25f, 2.25f, -1.0f, 1.0f, -1.0f, 1.0f);
    const glm::mat4 below = glm::ortho(-1.0f, 1.0f, -1.75f, 0.25f, -1.0f, 1.0f);
    vxtest::Pixels8 px = BakeMultiSource(*p, *target,
                                         {{left, glm::mat4(1.0f), {0, 0}, {0, 0, 5}},
                                          {right, glm::mat4(1.0f), {0, 0}, {0, 0, 5}}},
                                         1);
    ExpectStageNear(px.At(1, 1), {100, 0, 0, 255}, 1, "inside the first image");
    ExpectStageNear(px.At(2, 1), {0, 100, 0, 255}, 1, "on the seam: the second image only");
    ExpectStageNear(px.At(3, 1), {0, 100, 0, 255}, 1, "inside the second image");
    // The top edge is left out the same way: row 2 lies on it and stays black.
    px = BakeMultiSource(*p, *target, {{below, glm::mat4(1.0f), {0, 0}, {0, 0, 5}}}, 0);
    ExpectStageNear(px.At(1, 1), {100, 0, 0, 255}, 1, "inside the image");
    ExpectStageNear(px.At(1, 2), {0, 0, 0, 255}, 1, "on the top edge: left out");
}

// A cube of cameras at the origin sees a square one unit in front of it through its first face
// only, and that face lands in the cross cell from 0.5 to 0.75 across, the middle row.
TEST_F(StagePrograms, MultiSourceCubeFaceLandsInItsCrossCell)
{
    GlTextureRef cross = CrossCells();
    GlFboRef target = MakeTarget(4, 4);
    GlProgramRef p = UseBuiltinShader(Shader_MultiSourceUvProjection);
    ASSERT_TRUE(cross && target && p);
    cross->Bind(0);
    const glm::mat4 face = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 10.0f);
    auto cell = [](int column, int row) { return std::array<int, 4>{60 * column, 80 * row, 200, 255}; };
    // Texel (1, 1) has face coordinate (0.375, 0.375): cross x = 0.75 - 0.25 x 0.375 = 0.656.
    vxtest::Pixels8 px = BakeMultiSource(*p, *target, {{face, glm::mat4(1.0f), {1, 0}, {0, 0, 0}}}, 0, false, -1.0f);
    ExpectStageNear(px.At(1, 1), cell(2, 1), 1, "face 0");
    ExpectStageNear(px.At(2, 2), cell(2, 1), 1, "face 0, other texel");
    // The second value mirrors u: 1 - 0.656 lies in column 1.
    px = BakeMultiSource(*p, *target, {{face, glm::mat4(1.0f), {1, 1}, {0, 0, 0}}}, 0, false, -1.0f);
    ExpectStageNear(px.At(1, 1), cell(1, 1), 1, "mirrored");
    // flipCoordinates turns v: the middle row stays the middle row at this texel.
    px = BakeMultiSource(*p, *target, {{face, glm::mat4(1.0f), {1, 0}, {0, 0, 0}}}, 0, true, -1.0f);
    ExpectStageNear(px.At(1, 1), cell(2, 1), 1, "flipped v");
}

namespace
{
// A depth texture read with comparison, every texel at `depth`.
GLuint ShadowMapAt(float depth, int size = 4)
{
    std::vector<float> texels(static_cast<std::size_t>(size * size), depth);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}
}  // namespace

// Where the light reaches the surface the pass writes the shadow-map coordinate and the
// brightness share; where it is blocked, outside the light's frustum or behind the light, black.
TEST_F(StagePrograms, StudyLightPassIsBlackWhereTheLightDoesNotReach)
{
    GlFboRef target = MakeTarget(4, 4);
    GlProgramRef p = UseBuiltinShader(Shader_StudyLightPass);
    ASSERT_TRUE(target && p);
    TestMesh mesh(Square(0));
    const GLuint open = ShadowMapAt(1.0f), blocked = ShadowMapAt(0.25f);
    const glm::mat4 whole = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    const glm::mat4 rightHalf = glm::ortho(0.0f, 2.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    // A light looking down -Z from z = 5 with a 90 degree field of view, and one at z = -5.
    const glm::mat4 spot = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 20.0f);
    const glm::mat4 inFront = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5));
    const glm::mat4 behind = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 5));
    auto draw = [&](GLuint map, const glm::mat4& projection, const glm::mat4& view) {
        BeginTarget(*target);
        BindTexture2D(map, 0);
        p->Uniform("ciModelViewProjection", glm::mat4(1.0f));
        p->Uniform("ciModelMatrix", glm::mat4(1.0f));
        p->Uniform("uProjectionMatrix", projection);
        p->Uniform("uViewMatrix", view);
        p->Uniform("uShadowMap", 0);
        p->Uniform("uUseSimpleComp", 0);
        p->Uniform("uCutoffData", glm::vec4(0.0f));
        p->Uniform("uLightPos", glm::vec3(0, 0, 5));
        p->Uniform("flipCoordinates", false);
        p->Uniform("uData", glm::vec3(0.5f, 0.5f, 1000.0f));
        p->Uniform("uDepthBias", 0.0f);
        mesh.Draw(*p);
        return ReadFbo8(*target);
    };
    // Texel (1, 1) sits at (-0.25, -0.25): shadow-map coordinate 0.375 both ways.
    const float d = std::sqrt(0.25f * 0.25f * 2.0f + 25.0f);
    const float area = std::tan(0.5f) * d * 2.0f * std::tan(0.5f) * d * 2.0f;
    const int share = static_cast<int>(std::lround(std::min(1000.0f / area, 1000.0f) / 1000.0f * 255.0f));
    ExpectStageNear(draw(open, whole, glm::mat4(1.0f)).At(1, 1), {96, 96, share, 255}, 1, "lit");
    ExpectStageNear(draw(blocked, whole, glm::mat4(1.0f)).At(1, 1), {0, 0, 0, 255}, 0, "blocked");
    vxtest::Pixels8 half = draw(open, rightHalf, glm::mat4(1.0f));
    ExpectStageNear(half.At(0, 1), {0, 0, 0, 255}, 0, "outside the frustum");
    EXPECT_GT(half.At(3, 1)[0], 0) << "inside the frustum";
    EXPECT_GT(draw(open, spot, inFront).At(1, 1)[0], 0) << "in front of the light";
    ExpectStageNear(draw(open, spot, behind).At(1, 1), {0, 0, 0, 255}, 0, "behind the light");
    glDeleteTextures(1, &open);
    glDeleteTextures(1, &blocked);
}

// A projector's blend weight is its share of the light over every projector that reaches the
// texel; a map that reaches nothing (black) counts for nothing.
TEST_F(StagePrograms, StudyBlendWeightsShareTheLightBetweenProjectors)
{
    GlFboRef target = MakeTarget(2, 2);
    GlProgramRef p = UseBuiltinShader(Shader_StudyBlendWeights);
    GlTextureRef reached = vxtest::SolidTexture(2, 2, {128, 128, 255, 255});
    GlTextureRef missed = vxtest::SolidTexture(2, 2, {0, 0, 0, 255});
    ASSERT_TRUE(target && p && reached && missed);
    struct Case
    {
        const char* what;
        const GlTexture* other;
        bool gamma;
        int value;
        float ramp = 0.1f;
        bool distance = true;
    };
    const Case cases[] = {
        {"a quarter of the light", reached.get(), false, 64},
        {"the other projector misses", missed.get(), false, 255},
        {"scaled by the gamma value", reached.get(), true, 32},
        {"missing with no ramp and no distance", missed.get(), false, 255, 0.0f, false},
        {"a quarter with no ramp and no distance", reached.get(), false, 64, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        BeginTarget(*target);
        reached->Bind(0);
        c.other->Bind(1);
        const int units[2] = {0, 1};
        p->Uniform("uViewport", std::span<const int>(units, 2));
        p->Uniform("uViewportLumens[0]", 1000.0f);
        p->Uniform("uViewportLumens[1]", 3000.0f);
        p->Uniform("uSources", 2);
        p->Uniform("uRampSize", c.ramp);
        p->Uniform("uApplyGamma", c.gamma);
        p->Uniform("uGamma", 0.5f);
        p->Uniform("uApplyDistance", c.distance);
        p->Uniform("flipCoordinates", false);
        vxtest::DrawFull(*target, *p);
        ExpectStageNear(ReadFbo8(*target).At(0, 0), {c.value, c.value, c.value, 255}, 1, c.what);
    }
}

// The study picture of one projector: its content where it reaches (display mode 0), its
// shadow alone in grey (mode 1), and in mode 2 a heat map of the illuminance that ignores the
// content's colours beyond the red that scales the light.
TEST_F(StagePrograms, StudyRenderShowsContentShadowOrAHeatMap)
{
    GlFboRef target = MakeTarget(4, 4);
    GlProgramRef p = UseBuiltinShader(Shader_StudyRender);
    GlTextureRef red = vxtest::SolidTexture(2, 2, {255, 0, 0, 255});
    GlTextureRef yellow = vxtest::SolidTexture(2, 2, {255, 255, 0, 255});
    GlTextureRef halfRed = vxtest::SolidTexture(2, 2, {128, 0, 0, 255});
    ASSERT_TRUE(target && p && red && yellow && halfRed);
    const GLuint open = ShadowMapAt(1.0f);
    TestMesh mesh(Square(0));
    // Every sampler on a unit of its own: contents on 0..15, shadow maps on 16..31.
    std::vector<int> contentUnits(static_cast<std::size_t>(StudyProjectorLimit())), shadowUnits(contentUnits.size());
    for (std::size_t i = 0; i < contentUnits.size(); ++i)
    {
        contentUnits[i] = static_cast<int>(i);
        shadowUnits[i] = static_cast<int>(i + contentUnits.size());
    }
    auto draw = [&](const GlTexture& content, float displayMode) {
        BeginTarget(*target);
        content.Bind(0);
        BindTexture2D(open, shadowUnits[0]);
        p->Uniform("uContent", std::span<const int>(contentUnits));
        p->Uniform("uShadowMap", std::span<const int>(shadowUnits));
        p->Uniform("ciModelViewProjection", glm::mat4(1.0f));
        p->Uniform("ciModelMatrix", glm::mat4(1.0f));
        p->Uniform("uShadowMatrix[0]", glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f));
        p->Uniform("uSetup", glm::vec4(0.0f, displayMode, 0.0f, 1.0f));
        p->Uniform("uRandomSetup", glm::vec4(8.0f, 1.0f, 0.0f, 4.0f));  // full scale: 4 lux
        p->Uniform("uIgnoreNormals", false);
        p->Uniform("uLightPos[0]", glm::vec4(0.0f, 0.0f, 5.0f, 30.0f));  // 30 lumens
        p->Uniform("uProperties[0]", glm::vec4(4.0f, 4.0f, 0.5f, 0.5f));
        p->Uniform("uData[0]", glm::vec4(1.0f, 1.0f, 1.0f, 1.0f));
        p->Uniform("ciElapsedSeconds", 0.0f);
        mesh.Draw(*p);
        return ReadFbo8(*target).At(1, 1);
    };
    ExpectStageNear(draw(*red, 0), {255, 0, 0, 255}, 1, "content");
    ExpectStageNear(draw(*yellow, 1), {255, 255, 255, 255}, 1, "shadow alone");
    // At texel (1, 1) 30 lumens spread over (tan 0.5 x 2d)² give about 1 lux: a quarter of full
    // scale, halfway from blue to green.
    const std::array<int, 4> heat = draw(*red, 2);
    ExpectStageNear(heat, {0, 128, 128, 255}, 2, "heat map");
    ExpectStageNear(draw(*yellow, 2), heat, 0, "the content's green is ignored");
    ExpectStageNear(draw(*halfRed, 2), {0, 64, 191, 255}, 2, "half the light");
    glDeleteTextures(1, &open);
}

// The depth-range pass greys the surface by its distance to the light over the range, 1 at the
// near end and 0 at the far end, where the light reaches it; black where the point lies outside
// the range, is blocked, falls outside the light's frustum or beyond the cut-off angle.
TEST_F(StagePrograms, DepthRangePassGreysTheLitRangeAndIsBlackElsewhere)
{
    GlFboRef target = MakeTarget(4, 4);
    GlProgramRef p = UseBuiltinShader(Shader_DepthRangePass);
    ASSERT_TRUE(target && p);
    TestMesh mesh(Square(0));
    const GLuint open = ShadowMapAt(1.0f), blocked = ShadowMapAt(0.25f);
    const glm::mat4 whole = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    const glm::mat4 rightHalf = glm::ortho(0.0f, 2.0f, -1.0f, 1.0f, -1.0f, 1.0f);
    // Texel (1, 1) sits at (-0.25, -0.25, 0), the light at (0, 0, 5) straight above.
    const float d = std::sqrt(0.25f * 0.25f * 2.0f + 25.0f);
    const float angle = std::acos(5.0f / d);
    auto grey = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
    struct Case
    {
        const char* what;
        GLuint map;
        const glm::mat4* projection;
        glm::vec2 range;
        glm::vec4 cutoff;
        int value;
    };
    const Case cases[] = {
        {"inside the range", open, &whole, {4, 6}, {0, 0, 0, 0}, grey(1.0f - (d - 4.0f) / 2.0f)},
        {"at a longer range", open, &whole, {0, 10}, {0, 0, 0, 0}, grey(1.0f - d / 10.0f)},
        {"nearer than the range", open, &whole, {5.5f, 8}, {0, 0, 0, 0}, 0},
        {"beyond the range", open, &whole, {1, 4}, {0, 0, 0, 0}, 0},
        {"blocked", blocked, &whole, {4, 6}, {0, 0, 0, 0}, 0},
        {"a hard cut-off wider than the angle", open, &whole, {4, 6}, {1, 0.5f, 0, 0}, grey(1.0f - (d - 4.0f) / 2.0f)},
        {"a hard cut-off narrower than the angle", open, &whole, {4, 6}, {1, 0.01f, 0, 0}, 0},
        {"a linear cut-off fades the ramp", open, &whole, {4, 6}, {2, 0, 0, 0},
         grey((1.0f - (d - 4.0f) / 2.0f) * (1.5708f - angle) / 1.5708f)},
        {"outside the light's frustum", open, &rightHalf, {4, 6}, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        BeginTarget(*target);
        BindTexture2D(c.map, 0);
        p->Uniform("ciModelViewProjection", glm::mat4(1.0f));
        p->Uniform("ciModelMatrix", glm::mat4(1.0f));
        p->Uniform("uProjectionMatrix", *c.projection);
        p->Uniform("uViewMatrix", glm::mat4(1.0f));
        p->Uniform("uShadowMap", 0);
        p->Uniform("uCutoffData", c.cutoff);
        p->Uniform("uDepthRange", c.range);
        p->Uniform("uLightPos", glm::vec3(0, 0, 5));
        p->Uniform("uDepthBias", 0.0f);
        mesh.Draw(*p);
        ExpectStageNear(ReadFbo8(*target).At(1, 1), {c.value, c.value, c.value, 255}, 1, c.what);
    }
    glDeleteTextures(1, &open);
    glDeleteTextures(1, &blocked);
}

// A surface of vertex colour scaled by a level running across its v range, lit from the viewer
// when shaded; and a flat colour lit the same way.
TEST_F(StagePrograms, RangeShadedAndFlatSurfacesFollowTheirLevelAndLight)
{
    GlFboRef target = MakeTarget(4, 4);
    GlProgramRef range = UseBuiltinShader(Shader_RangeShadedSurface);
    GlProgramRef flat = UseBuiltinShader(Shader_FlatColorSurface);
    ASSERT_TRUE(target && range && flat);
    auto level = [](float v) { return 0.2f + v * 0.8f; };
    struct Case
    {
        const char* what;
        bool flipY, shaded;
        glm::vec3 normal;
        float light;  // the diffuse factor the normal gives when shaded
    };
    const Case cases[] = {
        {"unshaded", false, false, {0, 0, -1}, 1.0f},
        {"flipped", true, false, {0, 0, 1}, 1.0f},
        {"shaded, facing the viewer", false, true, {0, 0, 1}, 1.0f},
        {"shaded, tilted", false, true, {0, 0.6f, 0.8f}, 0.8f},
        {"shaded, facing away", false, true, {0, 0, -1}, 0.0f},
    };
    const glm::vec3 colour(0.8f, 0.4f, 1.0f);
    for (const Case& c : cases)
    {
        std::vector<Vertex> square = Square(0, c.normal);
        for (Vertex& v : square) v.colour = glm::vec4(colour, 0.5f);
        TestMesh mesh(square);
        BeginTarget(*target);
        range->Uniform("ciModelViewProjection", glm::mat4(1.0f));
        range->Uniform("ciNormalMatrix", glm::mat3(1.0f));
        range->Uniform("uFlipX", false);
        range->Uniform("uFlipY", c.flipY);
        range->Uniform("uShaded", c.shaded);
        range->Uniform("uRange", glm::vec2(0.2f, 1.0f));
        mesh.Draw(*range);
        vxtest::Pixels8 px = ReadFbo8(*target);
        // Rows 0 and 3 sit at v = 0.125 and 0.875.
        for (int row : {0, 3})
        {
            const float v = (row + 0.5f) / 4.0f;
            const float k = level(c.flipY ? 1.0f - v : v) * c.light;
            ExpectStageNear(px.At(1, row),
                            {int(std::lround(colour.r * k * 255)), int(std::lround(colour.g * k * 255)),
                             int(std::lround(colour.b * k * 255)), 255},
                            1, std::string("range shaded, ") + c.what + ", row " + std::to_string(row));
        }

        BeginTarget(*target);
        flat->Uniform("ciModelViewProjection", glm::mat4(1.0f));
        flat->Uniform("ciNormalMatrix", glm::mat3(1.0f));
        flat->Uniform("uShaded", c.shaded);
        flat->Uniform("uColor", glm::vec3(0.2f, 0.6f, 1.0f));
        mesh.Draw(*flat);
        ExpectStageNear(ReadFbo8(*target).At(2, 2),
                        {int(std::lround(0.2f * c.light * 255)), int(std::lround(0.6f * c.light * 255)),
                         int(std::lround(1.0f * c.light * 255)), 255},
                        1, std::string("flat, ") + c.what);
    }
}

// Frustum lines keep their colour and fade out with their distance from the capture device's
// eye: a quarter of the fade as alpha, nothing past the fade length.
TEST_F(StagePrograms, FrustumFadeAlphaFallsWithDistanceFromTheEye)
{
    GlFboRef target = MakeTarget(4, 4);
    GlProgramRef p = UseBuiltinShader(Shader_FrustumFade);
    ASSERT_TRUE(target && p);
    // Every corner of the square lies sqrt(2) from the origin, so the fade is the same all over.
    TestMesh mesh(Square(0));
    const float corner = std::sqrt(2.0f);
    struct Case
    {
        const char* what;
        float init;
        int alpha;
    };
    const Case cases[] = {
        {"far from fading out", 1000.0f * corner, int(std::lround((1.0f - 0.001f) * 0.25f * 255))},
        {"half faded", 2.0f * corner, int(std::lround(0.5f * 0.25f * 255))},
        {"past the fade length", 0.5f * corner, 0},
    };
    for (const Case& c : cases)
    {
        BeginTarget(*target);
        p->Uniform("ciModelViewProjection", glm::mat4(1.0f));
        p->Uniform("init", c.init);
        p->Uniform("color", glm::vec3(1.0f, 0.5f, 0.0f));
        mesh.Draw(*p);
        ExpectStageNear(ReadFbo8(*target).At(1, 2), {255, 128, 0, c.alpha}, 1, c.what);
    }
}

namespace
{
// The triangles drawn once per instance. Each instance input (its name in the program and its
// float count: 1 to 4, or 16 for a matrix of four columns) advances once per instance; the
// instance data holds every input of one instance in turn, in the order given.
void DrawInstances(const GlProgram& program, const std::vector<Vertex>& vertices,
                   const std::vector<std::pair<const char*, int>>& inputs, const std::vector<float>& data, int instances)
{
    int stride = 0;
    for (const auto& in : inputs) stride += in.second;
    ASSERT_EQ(data.size(), static_cast<std::size_t>(stride * instances));
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    program.Bind();
    GLuint instanceVao = 0;
    glGenVertexArrays(1, &instanceVao);
    glBindVertexArray(instanceVao);
    GLuint vertexBuffer = 0;
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    UseStageVertexLayout();
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    int offset = 0;
    for (const auto& [name, count] : inputs)
    {
        const GLint location = glGetAttribLocation(program.GetId(), name);
        ASSERT_GE(location, 0) << name;
        const int columns = count == 16 ? 4 : 1, size = count == 16 ? 4 : count;
        for (int c = 0; c < columns; ++c)
        {
            const GLuint at = static_cast<GLuint>(location + c);
            glEnableVertexAttribArray(at);
            glVertexAttribPointer(at, size, GL_FLOAT, GL_FALSE, stride * static_cast<int>(sizeof(float)),
                                  reinterpret_cast<const void*>(static_cast<std::size_t>(offset + c * 4) * sizeof(float)));
            glVertexAttribDivisor(at, 1);
        }
        offset += count;
    }
    glDrawArraysInstanced(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()), instances);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteBuffers(1, &vertexBuffer);
    glDeleteVertexArrays(1, &instanceVao);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The square [-0.25, 0.25]² at the origin, facing along `normal`, in one vertex colour.
std::vector<Vertex> SmallSquare(glm::vec3 normal, glm::vec4 colour)
{
    std::vector<Vertex> square = Square(0, normal);
    for (Vertex& v : square)
    {
        v.position *= 0.25f;
        v.colour = colour;
    }
    return square;
}

std::vector<float> Floats(const glm::mat4& m)
{
    const float* f = &m[0][0];
    return std::vector<float>(f, f + 16);
}
}  // namespace

// Instanced points: one mesh at each instance's position, its vertex colour lit from the viewer
// when shading is on; nothing where no instance lies.
TEST_F(StagePrograms, InstancedPointsDrawTheMeshAtEachInstance)
{
    GlFboRef target = MakeTarget(8, 8);
    GlProgramRef p = UseBuiltinShader(Shader_InstancedPoints);
    ASSERT_TRUE(target && p);
    struct Case
    {
        const char* what;
        bool shade;
        glm::vec3 normal;
        float light;
    };
    const Case cases[] = {
        {"unshaded", false, {0, 0, -1}, 1.0f},
        {"shaded, facing the viewer", true, {0, 0, 1}, 1.0f},
        {"shaded, tilted", true, {0, 0.6f, 0.8f}, 0.8f},
        {"shaded, facing away", true, {0, 0, -1}, 0.0f},
    };
    for (const Case& c : cases)
    {
        BeginTarget(*target);
        p->Uniform("ciModelViewProjection", glm::mat4(1.0f));
        p->Uniform("ciNormalMatrix", glm::mat3(1.0f));
        p->Uniform("uShade", c.shade);
        DrawInstances(*p, SmallSquare(c.normal, {1.0f, 0.5f, 0.25f, 0.5f}), {{"vInstancePosition", 3}},
                      {-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f}, 2);
        vxtest::Pixels8 px = ReadFbo8(*target);
        const std::array<int, 4> lit = {int(std::lround(255 * c.light)), int(std::lround(128 * c.light)),
                                        int(std::lround(64 * c.light)), 255};
        // Pixels (2, 2) and (5, 5) lie at (-0.375, -0.375) and (0.375, 0.375), inside the two
        // instances; (5, 2) and the centre's (3, 4) inside neither.
        ExpectStageNear(px.At(2, 2), lit, 1, std::string(c.what) + ", first instance");
        ExpectStageNear(px.At(5, 5), lit, 1, std::string(c.what) + ", second instance");
        ExpectStageNear(px.At(5, 2), {0, 0, 0, 0}, 0, std::string(c.what) + ", no instance");
        ExpectStageNear(px.At(3, 4), {0, 0, 0, 0}, 0, std::string(c.what) + ", no instance at the origin");
    }
}

// Instanced models: each instance placed by its own matrix in its own colour, premultiplied by
// the colour's alpha and drawn opaque.
TEST_F(StagePrograms, InstancedColorModelsPlaceAndColourEachInstance)
{
    GlFboRef target = MakeTarget(8, 8);
    GlProgramRef p = UseBuiltinShader(Shader_InstancedColorModels);
    ASSERT_TRUE(target && p);
    BeginTarget(*target);
    p->Uniform("ciModelView", glm::mat4(1.0f));
    p->Uniform("ciProjectionMatrix", glm::mat4(1.0f));
    std::vector<float> data;
    for (const auto& [at, colour] : {std::pair{glm::vec3(-0.5f, -0.5f, 0), glm::vec4(1, 0, 0, 0.5f)},
                                     std::pair{glm::vec3(0.5f, 0.5f, 0), glm::vec4(0, 1, 0.5f, 1)}})
    {
        for (float f : Floats(glm::translate(glm::mat4(1.0f), at))) data.push_back(f);
        for (int k = 0; k < 4; ++k) data.push_back(colour[k]);
    }
    DrawInstances(*p, SmallSquare({0, 0, 1}, glm::vec4(1.0f)), {{"modelMatrix", 16}, {"modelColor", 4}}, data, 2);
    vxtest::Pixels8 px = ReadFbo8(*target);
    ExpectStageNear(px.At(2, 2), {128, 0, 0, 255}, 1, "first instance, half its red");
    ExpectStageNear(px.At(5, 5), {0, 255, 128, 255}, 1, "second instance");
    ExpectStageNear(px.At(5, 2), {0, 0, 0, 0}, 0, "no instance");
}

// Instanced markers: placed by their instance's matrix, lit from the viewer, and in the warning
// red when their error code is not 0.
TEST_F(StagePrograms, InstancedMarkersTurnRedOnAnErrorCode)
{
    GlFboRef target = MakeTarget(8, 8);
    GlProgramRef p = UseBuiltinShader(Shader_InstancedMarkers);
    ASSERT_TRUE(target && p);
    BeginTarget(*target);
    p->Uniform("ciModelViewProjection", glm::mat4(1.0f));
    p->Uniform("ciNormalMatrix", glm::mat3(1.0f));
    std::vector<float> data;
    const std::pair<glm::vec3, float> instances[] = {{{-0.5f, -0.5f, 0}, 0.0f}, {{0.5f, 0.5f, 0}, 3.0f}, {{0.5f, -0.5f, 0}, 0.0f}};
    for (const auto& [at, error] : instances)
    {
        glm::mat4 m = glm::translate(glm::mat4(1.0f), at);
        // The third marker is turned half round about the vertical: it faces away and stays dark.
        if (at.x > 0 && at.y < 0) m = glm::rotate(m, glm::radians(180.0f), glm::vec3(0, 1, 0));
        for (float f : Floats(m)) data.push_back(f);
        data.push_back(error);
    }
    DrawInstances(*p, SmallSquare({0, 0.6f, 0.8f}, {0.2f, 0.4f, 0.6f, 1}), {{"vInstanceTM", 16}, {"vErrorCode", 1}}, data,
                  3);
    vxtest::Pixels8 px = ReadFbo8(*target);
    ExpectStageNear(px.At(2, 2), {int(std::lround(0.2f * 0.8f * 255)), int(std::lround(0.4f * 0.8f * 255)),
                                  int(std::lround(0.6f * 0.8f * 255)), 255},
                    1, "a marker without error, lit at 0.8");
    ExpectStageNear(px.At(5, 5), {int(std::lround(0.93f * 0.8f * 255)), int(std::lround(0.11f * 0.8f * 255)),
                                  int(std::lround(0.14f * 0.8f * 255)), 255},
                    1, "a marker with an error code");
    ExpectStageNear(px.At(5, 2), {0, 0, 0, 255}, 0, "a marker facing away");
    ExpectStageNear(px.At(2, 5), {0, 0, 0, 0}, 0, "no marker");
}
