// The shadow-map target as the study program samples it, in a real headless GL context: depths
// written through its framebuffer, read back through a comparison sampler.
#include "render/RenderTestKit.h"
#include "render/ShadowMap.h"

#include <string>

namespace
{
class ShadowMapSampling : public vxtest::GlTest
{
};

// A point sampled through a comparison sampler: (u, v, reference depth) in, the comparison's
// filtered result out.
constexpr const char* kVertex = R"(#version 150
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
})";
constexpr const char* kFragment = R"(#version 150
uniform sampler2DShadow uShadowMap;
uniform vec3 uLookup;
out vec4 oColor;
void main() { oColor = vec4(texture(uShadowMap, uLookup)); })";
}  // namespace

// Depth 0.5 in the left half of a 4 x 4 map and 1 in the right half: a reference at or in front
// of the stored depth gives 1, behind it 0; between texel centres the results are mixed
// linearly; outside the map the edge texels answer.
TEST_F(ShadowMapSampling, AReferenceNotBehindTheStoredDepthGivesOneFilteredLinearlyAndClampedAtTheEdges)
{
    ShadowMap map;
    map.Reset(4);
    ASSERT_TRUE(map.Held());
    glBindFramebuffer(GL_FRAMEBUFFER, map.Framebuffer());
    glViewport(0, 0, 4, 4);
    glEnable(GL_SCISSOR_TEST);
    for (const auto& [x, depth] : {std::pair{0, 0.5}, std::pair{2, 1.0}})
    {
        glScissor(x, 0, 2, 4);
        glClearDepth(depth);
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glClearDepth(1.0);

    std::string error;
    GlProgramSources sources;
    sources.vertex = kVertex;
    sources.fragment = kFragment;
    GlProgramRef p = GlProgram::Build(sources, &error);
    ASSERT_TRUE(p) << error;
    GlFboRef target = vxtest::MakeTarget(1, 1, GL_RGBA32F);
    ASSERT_TRUE(target);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    struct Case
    {
        const char* what;
        glm::vec3 lookup;
        float result;
    };
    const Case cases[] = {
        {"in front of the left depth", {0.125f, 0.5f, 0.4f}, 1.0f},
        {"at the left depth", {0.125f, 0.5f, 0.5f}, 1.0f},
        {"behind the left depth", {0.125f, 0.5f, 0.6f}, 0.0f},
        {"in front of the right depth", {0.875f, 0.5f, 0.6f}, 1.0f},
        {"half way between the halves' texels", {0.5f, 0.5f, 0.6f}, 0.5f},
        {"a quarter of the way to the right half", {0.4375f, 0.5f, 0.6f}, 0.25f},
        {"left of the map: the left edge", {-0.5f, 0.5f, 0.6f}, 0.0f},
        {"right of the map: the right edge", {1.5f, 0.5f, 0.6f}, 1.0f},
        {"above the map: the top row", {0.125f, 1.5f, 0.6f}, 0.0f},
    };
    for (const Case& c : cases)
    {
        vxtest::BeginTarget(*target);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, map.DepthTexture());
        p->Uniform("uShadowMap", 0);
        p->Uniform("uLookup", c.lookup);
        p->Bind();
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_NEAR(vxtest::ReadFboFloat(*target).front().r, c.result, 1.0f / 64.0f) << c.what;
    }
    glDeleteVertexArrays(1, &vao);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    map.Release();
}
