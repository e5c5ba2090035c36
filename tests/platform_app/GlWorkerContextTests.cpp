// A context for another thread's GL work beside the current one, on both window systems: EGL
// (the headless back end) and GLX (the desktop one, on an X display). The other thread sees the
// main context's textures and fences: it waits for the main context's draw with a fence and
// reads the texture the draw wrote. Without a current context none is made, with the reason.
#include "platform/GlWorkerContext.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/GlfwBackend.h"

#include "support/XvfbRerun.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace vxapp;

namespace
{
// With the main context current: clears a texture to a colour through a framebuffer, sets a
// fence after it, then reads the texture on another thread with a context made beside it.
void ReadOnAnotherThread()
{
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const GLsync drawn = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();

    std::string why;
    std::unique_ptr<vxplatform::GlWorkerContext> worker = vxplatform::GlWorkerContext::ShareCurrent(why);
    ASSERT_TRUE(worker) << why;
    bool current = false;
    GLenum waited = 0;
    std::vector<uint8_t> read(16 * 8 * 4, 0);
    std::thread other([&] {
        current = worker->MakeCurrent();
        if (!current) return;
        waited = glClientWaitSync(drawn, 0, 10'000'000'000);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        worker->Release();
    });
    other.join();
    worker.reset();
    ASSERT_TRUE(current);
    EXPECT_TRUE(waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED) << std::hex << waited;
    for (size_t i = 0; i < read.size(); i += 4)
    {
        EXPECT_NEAR(read[i], 51, 1) << i;
        EXPECT_NEAR(read[i + 1], 102, 1) << i;
        EXPECT_NEAR(read[i + 2], 153, 1) << i;
    }
    glDeleteSync(drawn);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}
}  // namespace

TEST(GlWorkerContext, AnotherThreadReadsWhatTheEglContextDrewAfterItsFence)
{
    EglHeadlessContext gl;
    ASSERT_TRUE(gl.Create(RendererOptions{}));
    ReadOnAnotherThread();
}

TEST(GlWorkerContext, AnotherThreadReadsWhatTheGlxContextDrewAfterItsFence)
{
    VX_RERUN_UNDER_XVFB_WITHOUT_DISPLAY();
    GlfwBackend backend;
    ASSERT_TRUE(backend.Initialise(RendererOptions{}));
    WindowFormat format;
    format.hidden = true;
    std::unique_ptr<AppWindow> main = backend.CreateAppWindow(format, 0);
    ASSERT_NE(main, nullptr);
    main->MakeContextCurrent();
    ReadOnAnotherThread();
}

TEST(GlWorkerContext, NoneIsMadeWithoutACurrentContext)
{
    std::string why;
    std::thread bare([&] { EXPECT_FALSE(vxplatform::GlWorkerContext::ShareCurrent(why)); });
    bare.join();
    EXPECT_EQ(why, "no GL context is current");
}
