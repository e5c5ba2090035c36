/*
 * Builds an OpenGL context that has no surface and takes it down again. Create opens the display,
 * tries the pixel-format candidates in order, then creates the context and makes it current; each
 * failure after the display is stored goes through Destroy, which leaves the object empty and
 * ready for another Create. Destroy needs the context current for a moment to run the release
 * steps, and afterwards gives the thread back whichever other context it had.
 */
#include "platform_app/EglHeadlessContext.h"

#include "core/util/LogMessage.h"
#include "platform/GlContextRelease.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <vector>

namespace vxapp
{
namespace
{
// EGL's size attributes select configs with at least the asked bits; the search wants the
// bits it asks for, as the desktop's exact formats give them.
bool ConfigMatches(EGLDisplay display, EGLConfig config, const PixelFormatRequest& request)
{
    EGLint red = 0, depth = 0, stencil = 0, alpha = 0;
    eglGetConfigAttrib(display, config, EGL_RED_SIZE, &red);
    eglGetConfigAttrib(display, config, EGL_ALPHA_SIZE, &alpha);
    eglGetConfigAttrib(display, config, EGL_DEPTH_SIZE, &depth);
    eglGetConfigAttrib(display, config, EGL_STENCIL_SIZE, &stencil);
    // Drops configs that merely exceed the request: one with 10 red bits satisfies a minimum of 8
    // but fails here. Red stands for all three colour channels.
    if (red != request.colourBits || depth != request.depthBits || stencil != request.stencilBits)
        return false;
    // A request for 0 alpha bits accepts whatever alpha the config has.
    return request.alphaBits == 0 || alpha == request.alphaBits;
}

bool ChooseConfig(EGLDisplay display, const PixelFormatRequest& request, EGLConfig& out)
{
    // The surface type must be given as 0, because EGL's default asks for window support and would
    // filter out configs that lack it.
    std::vector<EGLint> attributes = {
        EGL_SURFACE_TYPE, 0, // surfaceless: no surface kind is needed
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, request.colourBits,
        EGL_GREEN_SIZE, request.colourBits,
        EGL_BLUE_SIZE, request.colourBits,
    };
    if (request.alphaBits > 0)
        attributes.insert(attributes.end(), {EGL_ALPHA_SIZE, request.alphaBits});
    attributes.insert(attributes.end(), {EGL_DEPTH_SIZE, request.depthBits, EGL_STENCIL_SIZE,
                                         request.stencilBits});
    // A negative sample count leaves multisampling out of the search; 4 asks for 4 samples and one
    // sample buffer, 0 for none of either.
    if (request.samples >= 0)
        attributes.insert(attributes.end(), {EGL_SAMPLES, request.samples, EGL_SAMPLE_BUFFERS,
                                             request.samples > 0 ? 1 : 0});
    attributes.push_back(EGL_NONE);

    // The first call only counts the matches, so the array can be sized before the second call
    // fills it. The second also rewrites the count, which bounds the loop.
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes.data(), nullptr, 0, &count) || count <= 0)
        return false;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglChooseConfig(display, attributes.data(), configs.data(), count, &count))
        return false;
    for (EGLint i = 0; i < count; ++i)
    {
        if (ConfigMatches(display, configs[static_cast<size_t>(i)], request))
        {
            out = configs[static_cast<size_t>(i)];
            return true;
        }
    }
    return false;
}
}

EglHeadlessContext::~EglHeadlessContext()
{
    Destroy();
}

bool EglHeadlessContext::Create(const RendererOptions& options)
{
    // A repeated Create starts from nothing: the earlier context is released first.
    Destroy();
    // This is a client extension, so it is queried without a display, before one is opened.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    {
        LogMessage("OpenGL", LogLevel_Error, "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
        return false;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        LogMessage("OpenGL", LogLevel_Error, "Failed to open the EGL surfaceless display (0x%x)", eglGetError());
        return false;
    }
    // Stored only once initialised; from here on a failure has something for Destroy to reset.
    m_display = display;
    if (!eglBindAPI(EGL_OPENGL_API))
    {
        LogMessage("OpenGL", LogLevel_Error, "EGL does not offer desktop OpenGL");
        Destroy();
        return false;
    }

    EGLConfig config = nullptr;
    bool found = false;
    // The first candidate with an exact config wins and is kept as the chosen format, so the order
    // of the candidates is the order of preference.
    for (const PixelFormatRequest& request : PixelFormatCandidates(options))
    {
        if (ChooseConfig(display, request, config))
        {
            m_chosen = request;
            found = true;
            break;
        }
    }
    if (!found)
    {
        LogMessage("OpenGL", LogLevel_Error, "Failed to find suitable EGL pixel format");
        Destroy();
        return false;
    }

    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, options.majorVersion,
        EGL_CONTEXT_MINOR_VERSION, options.minorVersion,
        EGL_CONTEXT_OPENGL_PROFILE_MASK,
        options.coreProfile ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
        EGL_CONTEXT_OPENGL_DEBUG, options.debugContext ? EGL_TRUE : EGL_FALSE,
        EGL_NONE,
    };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
    {
        LogMessage("OpenGL", LogLevel_Error, "Failed to create the OpenGL context (0x%x)", eglGetError());
        Destroy();
        return false;
    }
    // Stored before MakeCurrent, which binds the member, and so that Destroy can free the context
    // if binding fails.
    m_context = context;
    if (!MakeCurrent())
    {
        LogMessage("OpenGL", LogLevel_Error, "Failed to make the OpenGL context current (0x%x)", eglGetError());
        Destroy();
        return false;
    }
    return true;
}

bool EglHeadlessContext::MakeCurrent()
{
    if (!m_context)
        return false;
    // Skips the EGL call when this thread already has the context.
    if (eglGetCurrentContext() == m_context)
        return true;
    return eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE;
}

void EglHeadlessContext::Destroy()
{
    if (m_display)
    {
        if (m_context)
        {
            // What the process-wide caches made in this context goes with it, here, while the
            // context is current: a later context would otherwise be handed names it never
            // made (and could delete its own objects of the same names).
            const EGLContext before = eglGetCurrentContext();
            // The release steps are left out when the context can't be made current, since their
            // GL calls would then reach another context or none.
            if (before == m_context ||
                eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context) == EGL_TRUE)
                vxplatform::RunGlContextReleaseSteps();
            if (before != m_context && before != EGL_NO_CONTEXT)
                eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, before);
            // Unbinds the context when it was current on entry or the restore did not replace it;
            // EGL puts off destroying a context for as long as it is current.
            if (eglGetCurrentContext() == m_context)
                eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_display, m_context);
        }
        // The display is shared by every context of the process; terminating it would pull
        // the ground from under another live context, so it stays initialised.
    }
    // With both handles null a second Destroy does nothing, as when the destructor follows a
    // failed Create.
    m_context = nullptr;
    m_display = nullptr;
}
}
