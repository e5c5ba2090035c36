// The process's live GL objects, counted in a real headless context: every kind the count
// names goes up with what a creation makes and back down with its deletion, whoever makes the
// call (the framebuffer helper or a plain GL call).
#include "core/util/GlObjectCount.h"
#include "core/util/GlFbo.h"

#include "render/RenderTestKit.h"

#include <epoxy/gl.h>

namespace
{
class GlObjectCount : public vxtest::GlTest
{
};

int64_t Total(const GlObjectCounts& c) { return c.textures + c.framebuffers + c.renderbuffers + c.buffers; }

TEST_F(GlObjectCount, EveryKindFollowsItsCreationsAndDeletions)
{
    ASSERT_TRUE(StartCountingGlObjects());
    EXPECT_TRUE(StartCountingGlObjects()) << "a second start keeps counting";
    const GlObjectCounts before = LiveGlObjects();

    GLuint textures[3] = {}, framebuffer = 0, renderbuffers[2] = {}, buffers[4] = {};
    glGenTextures(3, textures);
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(2, renderbuffers);
    glGenBuffers(4, buffers);
    GlObjectCounts made = LiveGlObjects();
    EXPECT_EQ(made.textures - before.textures, 3);
    EXPECT_EQ(made.framebuffers - before.framebuffers, 1);
    EXPECT_EQ(made.renderbuffers - before.renderbuffers, 2);
    EXPECT_EQ(made.buffers - before.buffers, 4);

    // A framebuffer with its colour texture, made by the program's helper.
    {
        GlFboRef target = vxtest::MakeTarget(16, 8);
        ASSERT_NE(target, nullptr);
        const GlObjectCounts withTarget = LiveGlObjects();
        EXPECT_GE(withTarget.framebuffers - made.framebuffers, 1);
        EXPECT_GE(withTarget.textures - made.textures, 1);
    }
    EXPECT_EQ(Total(LiveGlObjects()), Total(made)) << "the helper's framebuffer left objects behind";

    // Name 0 is no object: deleting it, as the GL allows, changes nothing.
    const GLuint none[2] = {0, 0};
    glDeleteTextures(2, none);
    glDeleteBuffers(2, none);
    EXPECT_EQ(Total(LiveGlObjects()), Total(made));

    glDeleteTextures(3, textures);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, renderbuffers);
    glDeleteBuffers(4, buffers);
    const GlObjectCounts after = LiveGlObjects();
    EXPECT_EQ(after.textures, before.textures);
    EXPECT_EQ(after.framebuffers, before.framebuffers);
    EXPECT_EQ(after.renderbuffers, before.renderbuffers);
    EXPECT_EQ(after.buffers, before.buffers);
    EXPECT_EQ(GlObjectsLine(GlObjectCounts{12, 4, 0, 9}),
              "GL objects: 12 textures, 4 framebuffers, 0 renderbuffers, 9 buffers");
}
}  // namespace
