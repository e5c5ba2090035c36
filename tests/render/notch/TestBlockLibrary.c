/* A small Notch block library for the host's tests: it fills the render target with one known
 * colour, records every call it gets (one line each), and fails any export the test names.
 * Built as a shared object of its own; the test reaches the recording through the extra
 * "TestBlock" exports of the same loaded module. Built once more without its block-loading
 * export (TEST_BLOCK_WITHOUT_LOAD) to stand for a library that lacks a required export. */
#include "platform/sdk/notch/NotchBlockInterface.h"

#include <epoxy/gl.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static char gCalls[16384];
static char gFailing[1024];
static char gCreateArgument[512];
static int gNextDocument = 1;
static int gCurrentDocument = 0;
static float gColour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
static NotchLogCallback gLog = NULL;

static void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));

static void Record(const char* format, ...)
{
    size_t used = strlen(gCalls);
    if (used + 2 >= sizeof(gCalls)) return;
    va_list args;
    va_start(args, format);
    vsnprintf(gCalls + used, sizeof(gCalls) - used - 1, format, args);
    va_end(args);
    strcat(gCalls, "\n");
}

/* Whether the test asked this export to fail: names are kept as ",Name," pieces. */
static int Failing(const char* name)
{
    char key[128];
    snprintf(key, sizeof(key), ",%s,", name);
    return strstr(gFailing, key) != NULL;
}

/* ---- what the test calls ---------------------------------------------------------------- */

EXPORT void TestBlockReset(void)
{
    gCalls[0] = 0;
    gFailing[0] = 0;
    gCreateArgument[0] = 0;
    gNextDocument = 1;
    gCurrentDocument = 0;
    gLog = NULL;
}

EXPORT const char* TestBlockCalls(void) { return gCalls; }
EXPORT const char* TestBlockCreateArgument(void) { return gCreateArgument; }

EXPORT void TestBlockFail(const char* exportName)
{
    if (strlen(gFailing) + strlen(exportName) + 3 >= sizeof(gFailing)) return;
    if (gFailing[0] == 0) strcat(gFailing, ",");
    strcat(gFailing, exportName);
    strcat(gFailing, ",");
}

EXPORT void TestBlockSetColour(float r, float g, float b, float a)
{
    gColour[0] = r;
    gColour[1] = g;
    gColour[2] = b;
    gColour[3] = a;
}

/* ---- the block interface ---------------------------------------------------------------- */

EXPORT int DemolitionCreate(const char* arguments)
{
    snprintf(gCreateArgument, sizeof(gCreateArgument), "%s", arguments ? arguments : "");
    Record("DemolitionCreate");
    return !Failing("DemolitionCreate");
}

EXPORT int DemolitionRelease(void)
{
    Record("DemolitionRelease");
    return !Failing("DemolitionRelease");
}

EXPORT void DemolitionSetLogCallbackC(NotchLogCallback callback)
{
    Record("DemolitionSetLogCallbackC");
    gLog = callback;
}

#ifndef TEST_BLOCK_WITHOUT_LOAD
EXPORT int DemolitionLoadDFX(const char* path)
{
    Record("DemolitionLoadDFX %s", path ? path : "(null)");
    if (gLog) gLog(0, 0, "test block", __LINE__, "test block loaded");
    return !Failing("DemolitionLoadDFX");
}
#endif

EXPORT int DemolitionInitRenderDeviceD3D11(void* device, void* context)
{
    const NotchRenderDevice* d = (const NotchRenderDevice*)device;
    const NotchRenderContext* c = (const NotchRenderContext*)context;
    const int sound = d && c && d->structSize == sizeof(*d) && c->structSize == sizeof(*c);
    Record("DemolitionInitRenderDeviceD3D11 format %d", sound ? d->textureFormat : -1);
    return sound && !Failing("DemolitionInitRenderDeviceD3D11");
}

EXPORT int DemolitionGetProjectWorkingColourSpace(void)
{
    Record("DemolitionGetProjectWorkingColourSpace");
    return 3;
}

EXPORT int DemolitionInitialiseDFX(void)
{
    Record("DemolitionInitialiseDFX");
    return Failing("DemolitionInitialiseDFX") ? 0 : gNextDocument++;
}

EXPORT void DemolitionSetCurrentDocumentHandle(int handle)
{
    Record("DemolitionSetCurrentDocumentHandle %d", handle);
    gCurrentDocument = handle;
}

EXPORT int DemolitionSetTime(double time, double frameDuration)
{
    Record("DemolitionSetTime %.4f %.4f", time, frameDuration);
    return !Failing("DemolitionSetTime");
}

EXPORT int DemolitionHasExposedPropertiesChanged(void)
{
    Record("DemolitionHasExposedPropertiesChanged");
    return 0;
}

EXPORT int DemolitionRenderFrameToRenderTarget(void* texture, void* renderTargetView)
{
    const NotchTargetTexture* t = (const NotchTargetTexture*)texture;
    const NotchTargetView* v = (const NotchTargetView*)renderTargetView;
    if (!t || !v || t->structSize != sizeof(*t) || v->structSize != sizeof(*v) || v->texture != t)
    {
        Record("DemolitionRenderFrameToRenderTarget (bad target)");
        return 0;
    }
    Record("DemolitionRenderFrameToRenderTarget %dx%d document %d", t->width, t->height, gCurrentDocument);
    if (Failing("DemolitionRenderFrameToRenderTarget")) return 0;
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, v->glFramebuffer);
    glViewport(0, 0, t->width, t->height);
    glClearColor(gColour[0], gColour[1], gColour[2], gColour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)previous);
    return 1;
}

EXPORT void DemolitionPurgeVRAMPool(void) { Record("DemolitionPurgeVRAMPool"); }

EXPORT int DemolitionReleaseDFXInstance(int handle)
{
    Record("DemolitionReleaseDFXInstance %d", handle);
    return 1;
}
