// Mesh drawing of the 3D view in a real headless GL context: a mesh is uploaded once and drawn
// from its own buffers after that, with the same picture; the buffers go with the mesh, with
// the context's draw resources and when its arrays are declared changed.
#include "render/RenderTestKit.h"
#include "stage/TriangleMesh.h"
#include "stage/ViewportDrawing.h"

#include <glm/mat4x4.hpp>

#include <memory>

namespace
{
class ViewportDrawingTest : public vxtest::GlTest
{
protected:
    static constexpr int kSide = 64;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GlTest::SetUp());
        target = vxtest::MakeTarget(kSide, kSide);
        ASSERT_TRUE(target);
    }
    void TearDown() override
    {
        target.reset();
        GlTest::TearDown();
    }

    // A triangle over the left half of the target (y-down pixels), with normals.
    static TriangleMesh LeftTriangle()
    {
        TriangleMesh m;
        m.positions = {{0.0f, 0.0f, 0.0f}, {32.0f, 0.0f, 0.0f}, {0.0f, 64.0f, 0.0f}};
        m.normals.assign(3, glm::vec3(0.0f, 0.0f, 1.0f));
        m.indices = {0, 1, 2};
        return m;
    }

    // The target cleared to black with the mesh drawn in green.
    vxtest::Pixels8 Draw(const TriangleMesh& mesh)
    {
        vxtest::BeginTarget(*target, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
        GlProgramRef program = UseBuiltinShader(Shader_FlatColorSurface);
        EXPECT_TRUE(program);
        if (!program) return {};
        program->Bind();
        ApplyViewportMatrices(*program, glm::mat4(1.0f));
        program->Uniform("uShaded", false);
        program->Uniform("uColor", glm::vec3(0.0f, 1.0f, 0.0f));
        DrawTriangleMeshNow(mesh);
        return vxtest::ReadFbo8(*target);
    }

    GlFboRef target;
};

bool Green(const vxtest::Pixels8& p, int x, int y) { return p.AtTop(x, y)[1] > 200 && p.AtTop(x, y)[0] < 50; }
}  // namespace

TEST_F(ViewportDrawingTest, ASecondDrawShowsTheSamePictureWithoutMakingBuffers)
{
    const TriangleMesh mesh = LeftTriangle();
    const uint64_t before = MeshBufferUploadCount();
    const vxtest::Pixels8 first = Draw(mesh);
    EXPECT_EQ(MeshBufferUploadCount(), before + 1);
    EXPECT_TRUE(mesh.drawBuffers.Held());
    ASSERT_TRUE(Green(first, 4, 8)) << "inside the triangle";
    EXPECT_FALSE(Green(first, 60, 56)) << "outside it";

    const vxtest::Pixels8 second = Draw(mesh);
    EXPECT_EQ(MeshBufferUploadCount(), before + 1) << "no buffer made by the second draw";
    EXPECT_EQ(second.data, first.data);
}

TEST_F(ViewportDrawingTest, TheBuffersGoWithTheMeshAndWithTheContextsDrawResources)
{
    const size_t heldBefore = MeshBuffersHeld();
    auto mesh = std::make_shared<TriangleMesh>(LeftTriangle());
    Draw(*mesh);
    EXPECT_EQ(MeshBuffersHeld(), heldBefore + 1);
    mesh.reset();
    EXPECT_EQ(MeshBuffersHeld(), heldBefore) << "freed with the mesh";

    const TriangleMesh kept = LeftTriangle();
    const vxtest::Pixels8 before = Draw(kept);
    ReleaseDrawResources();  // what a context's end runs
    EXPECT_EQ(MeshBuffersHeld(), 0u);
    EXPECT_FALSE(kept.drawBuffers.Held());
    const uint64_t uploads = MeshBufferUploadCount();
    EXPECT_EQ(Draw(kept).data, before.data) << "drawn again from a fresh upload";
    EXPECT_EQ(MeshBufferUploadCount(), uploads + 1);
}

TEST_F(ViewportDrawingTest, ACopyHasItsOwnBuffersAndAChangedMeshUploadsAgain)
{
    TriangleMesh mesh = LeftTriangle();
    Draw(mesh);
    const TriangleMesh copy = mesh;
    EXPECT_FALSE(copy.drawBuffers.Held());
    EXPECT_TRUE(Green(Draw(copy), 4, 8));
    EXPECT_NE(copy.drawBuffers.vao, mesh.drawBuffers.vao);

    // Edited in place: moved to the right half, then declared changed.
    for (glm::vec3& p : mesh.positions) p.x = 63.0f - p.x;
    mesh.ContentChanged();
    const vxtest::Pixels8 moved = Draw(mesh);
    EXPECT_TRUE(Green(moved, 59, 8));
    EXPECT_FALSE(Green(moved, 4, 8));

    // Arrays replaced by larger ones are noticed without being declared.
    mesh.positions.push_back({0.0f, 63.0f, 0.0f});
    mesh.normals.push_back({0.0f, 0.0f, 1.0f});
    mesh.indices.insert(mesh.indices.end(), {1, 3, 2});
    const uint64_t uploads = MeshBufferUploadCount();
    const vxtest::Pixels8 grown = Draw(mesh);
    EXPECT_EQ(MeshBufferUploadCount(), uploads + 1);
    EXPECT_TRUE(Green(grown, 40, 60));
}
