#include "core/util/GlObjectCount.h"

#include <epoxy/gl.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace
{
std::atomic<int64_t> gTextures{0}, gFramebuffers{0}, gRenderbuffers{0}, gBuffers{0};
std::atomic<bool> gCounting{false};

// A name of 0 is no object (a failed creation leaves it, deleting it does nothing).
void AddNames(std::atomic<int64_t>& count, GLsizei n, const GLuint* names, int64_t sign)
{
    if (!names || n <= 0) return;
    int64_t live = 0;
    for (GLsizei i = 0; i < n; ++i)
        if (names[i] != 0) ++live;
    count.fetch_add(sign * live, std::memory_order_relaxed);
}

// The resolved entry points behind the counting ones: every creation and deletion entry point
// of these kinds has the one signature of its side.
using GenNames = void(GLAPIENTRY*)(GLsizei, GLuint*);
using DeleteNames = void(GLAPIENTRY*)(GLsizei, const GLuint*);
GenNames gGenTextures, gGenFramebuffers, gGenRenderbuffers, gGenBuffers;
DeleteNames gDeleteTextures, gDeleteFramebuffers, gDeleteRenderbuffers, gDeleteBuffers;

template <GenNames* Real, std::atomic<int64_t>* Count>
void GLAPIENTRY CountedGen(GLsizei n, GLuint* names)
{
    (*Real)(n, names);
    AddNames(*Count, n, names, 1);
}

template <DeleteNames* Real, std::atomic<int64_t>* Count>
void GLAPIENTRY CountedDelete(GLsizei n, const GLuint* names)
{
    AddNames(*Count, n, names, -1);
    (*Real)(n, names);
}
}  // namespace

bool StartCountingGlObjects()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // libepoxy's pointers start at a resolver that replaces the pointer with the real entry
        // point on its first call: a call that makes nothing resolves each one before it is
        // taken, so the resolver can never write over the counting call later.
        glGenTextures(0, nullptr);
        glDeleteTextures(0, nullptr);
        glGenFramebuffers(0, nullptr);
        glDeleteFramebuffers(0, nullptr);
        glGenRenderbuffers(0, nullptr);
        glDeleteRenderbuffers(0, nullptr);
        glGenBuffers(0, nullptr);
        glDeleteBuffers(0, nullptr);
        gGenTextures = epoxy_glGenTextures;
        gDeleteTextures = epoxy_glDeleteTextures;
        gGenFramebuffers = epoxy_glGenFramebuffers;
        gDeleteFramebuffers = epoxy_glDeleteFramebuffers;
        gGenRenderbuffers = epoxy_glGenRenderbuffers;
        gDeleteRenderbuffers = epoxy_glDeleteRenderbuffers;
        gGenBuffers = epoxy_glGenBuffers;
        gDeleteBuffers = epoxy_glDeleteBuffers;
        if (!gGenTextures || !gDeleteTextures || !gGenFramebuffers || !gDeleteFramebuffers || !gGenRenderbuffers ||
            !gDeleteRenderbuffers || !gGenBuffers || !gDeleteBuffers)
            return;
        epoxy_glGenTextures = CountedGen<&gGenTextures, &gTextures>;
        epoxy_glDeleteTextures = CountedDelete<&gDeleteTextures, &gTextures>;
        epoxy_glGenFramebuffers = CountedGen<&gGenFramebuffers, &gFramebuffers>;
        epoxy_glDeleteFramebuffers = CountedDelete<&gDeleteFramebuffers, &gFramebuffers>;
        epoxy_glGenRenderbuffers = CountedGen<&gGenRenderbuffers, &gRenderbuffers>;
        epoxy_glDeleteRenderbuffers = CountedDelete<&gDeleteRenderbuffers, &gRenderbuffers>;
        epoxy_glGenBuffers = CountedGen<&gGenBuffers, &gBuffers>;
        epoxy_glDeleteBuffers = CountedDelete<&gDeleteBuffers, &gBuffers>;
        gCounting = true;
    });
    return gCounting;
}

bool CountingGlObjects()
{
    return gCounting;
}

GlObjectCounts LiveGlObjects()
{
    GlObjectCounts c;
    c.textures = gTextures.load(std::memory_order_relaxed);
    c.framebuffers = gFramebuffers.load(std::memory_order_relaxed);
    c.renderbuffers = gRenderbuffers.load(std::memory_order_relaxed);
    c.buffers = gBuffers.load(std::memory_order_relaxed);
    return c;
}

std::string GlObjectsLine(const GlObjectCounts& c)
{
    char text[160];
    std::snprintf(text, sizeof text, "GL objects: %lld textures, %lld framebuffers, %lld renderbuffers, %lld buffers",
                  static_cast<long long>(c.textures), static_cast<long long>(c.framebuffers),
                  static_cast<long long>(c.renderbuffers), static_cast<long long>(c.buffers));
    return text;
}
