/* A small Notch block library for the host's tests: it fills the render target with the colour
 * of its "Tint" property (an image handed to its "Overlay" property goes over the top-left
 * quarter), exposes a property of every kind across two layers, records every call it gets
 * (one line each; property reads are not recorded), and fails any export the test names.
 * Built as a shared object of its own; the test reaches the recording through the extra
 * "TestBlock" exports of the same loaded module. Built once more without its block-loading
 * export (TEST_BLOCK_WITHOUT_LOAD) to stand for a library that lacks a required export, and once
 * with only the property exports every library has (TEST_BLOCK_REQUIRED_ONLY): no readable flag,
 * array count, DMX figures, layer membership or float setters, as an older library offers. */
#include "platform/sdk/notch/NotchBlockInterface.h"

#include <epoxy/gl.h>

#include <stdarg.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static char gCalls[262144];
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


/* ---- exposed properties ------------------------------------------------------------------- */

typedef struct Property
{
    const char* id;
    const char* name;
    const char* group;
    const char* type;
    const char* enums;
    const char* initial;
    int readable;
    int arrayCount;
    int hasRange;
    float minimum, maximum;
    int layers; /* bit 0: layer "Main", bit 1: layer "Second" */
    char value[1024];
} Property;

/* Set 0: every kind, on two layers. */
static const Property kFullSet[] = {
    {"layerlayerlayer", "Layer", "", "enum", "Main, Second", "0", 0, 0, 0, 0, 0, 3, ""},
    {"speed", "Speed (m/s)", "Motion", "float", "", "0.5", 0, 0, 1, 0.0f, 1.0f, 3, ""},
    {"tint", "Tint", "Look", "colour", "", "0.2, 0.4, 0.6, 1.0", 0, 0, 0, 0, 0, 3, ""},
    {"count", "Count", "", "int", "", "3", 0, 0, 0, 0, 0, 1, ""},
    {"mode", "Mode", "", "enum", "Soft, Hard", "1", 0, 0, 0, 0, 0, 1, ""},
    {"single", "Single", "", "enum", "Only", "0", 0, 0, 0, 0, 0, 1, ""},
    {"title", "Title", "", "string", "", "Hello", 0, 0, 0, 0, 0, 1, ""},
    {"overlay", "Overlay", "", "image", "", "", 0, 0, 0, 0, 0, 1, ""},
    {"pool", "Pool", "", "resource", "", "7", 0, 0, 0, 0, 0, 1, ""},
    {"cam", "Cam (main)", "", "posquat", "", "0, 0, 0, 0, 0, 0, 1", 0, 0, 0, 0, 0, 1, ""},
    {"camera", "Camera", "", "cameraparams", "", "0, 0, 0, 0, 0, 0, 1, 1, 1, 0.1, 300, 0, 0", 0, 0, 0, 0, 0, 1, ""},
    {"targets", "Targets", "", "posrotscale", "", "", 0, 4, 0, 0, 0, 1, ""},
    {"pqs", "Pqs", "", "posquatscale", "", "0, 0, 0, 0, 0, 0, 1, 1, 1, 1", 0, 0, 0, 0, 0, 1, ""},
    {"matrix", "Matrix", "", "matrix4x4", "", "", 0, 2, 0, 0, 0, 1, ""},
    {"points", "Points", "", "float3", "", "", 0, 6, 0, 0, 0, 1, ""},
    {"odd", "Odd", "", "quaternionish", "", "1", 0, 0, 0, 0, 0, 1, ""},
    {"level", "Level", "Lights", "float", "", "0.75", 1, 0, 0, 0, 0, 3, ""},
    {"seen", "Seen", "", "string", "", "", 1, 0, 0, 0, 0, 1, ""},
    {"view", "View", "", "cameraparams", "", "1, 2, 3, 1, 0, 0, 0, 45, 1.5, 0.1, 100", 1, 0, 0, 0, 0, 1, ""},
};
/* Set 1: no layers, a few properties. */
static const Property kSmallSet[] = {
    {"speed", "Speed (m/s)", "Motion", "float", "", "0.5", 0, 0, 1, 0.0f, 1.0f, 3, ""},
    {"tint", "Tint", "Look", "colour", "", "0.2, 0.4, 0.6, 1.0", 0, 0, 0, 0, 0, 3, ""},
    {"level", "Level", "Lights", "float", "", "0.75", 1, 0, 0, 0, 0, 3, ""},
};
/* Set 2: no layers; groups whose names hold the characters pin lookups by name treat apart. */
static const Property kGroupNameSet[] = {
    {"shoulder", "Shoulder", "Rig/Arm", "float", "", "0.1", 0, 0, 0, 0, 0, 3, ""},
    {"elbow", "Elbow", "Rig/Arm", "float", "", "0.2", 0, 0, 0, 0, 0, 3, ""},
    {"wrist", "Wrist", "Hand [Left]", "float", "", "0.3", 0, 0, 0, 0, 0, 3, ""},
    {"thumb", "Thumb", "Hand [Right]", "float", "", "0.4", 0, 0, 0, 0, 0, 3, ""},
    {"knee", "Knee", "Arm", "float", "", "0.5", 0, 0, 0, 0, 0, 3, ""},
};

#define MAX_PROPERTIES 32
static Property gProperties[MAX_PROPERTIES];
static int gPropertyCount = 0;
static int gPropertiesChanged = 0;
static unsigned gImageTexture = 0;
static int gImageWidth = 0, gImageHeight = 0;

static void ResetProperties(int set)
{
    const Property* source = set == 0 ? kFullSet : set == 1 ? kSmallSet : set == 2 ? kGroupNameSet : NULL;
    const int n = set == 0   ? (int)(sizeof(kFullSet) / sizeof(kFullSet[0]))
                  : set == 1 ? (int)(sizeof(kSmallSet) / sizeof(kSmallSet[0]))
                  : set == 2 ? (int)(sizeof(kGroupNameSet) / sizeof(kGroupNameSet[0]))
                             : 0;
    gPropertyCount = n;
    for (int i = 0; i < n; ++i)
    {
        gProperties[i] = source[i];
        snprintf(gProperties[i].value, sizeof(gProperties[i].value), "%s", source[i].initial);
    }
    gImageTexture = 0;
    gImageWidth = gImageHeight = 0;
}

static Property* Find(const char* id)
{
    for (int i = 0; i < gPropertyCount; ++i)
        if (id && strcmp(gProperties[i].id, id) == 0) return &gProperties[i];
    return NULL;
}

static int CopyOut(char* out, const char* text)
{
    if (!out) return 0;
    snprintf(out, NOTCH_TEXT_BUFFER_BYTES, "%s", text);
    return 1;
}

/* The block's own work at each frame: its readable properties follow what it was given. */
static void UpdateReadables(void)
{
    Property* level = Find("level");
    Property* speed = Find("speed");
    if (level && speed) snprintf(level->value, sizeof(level->value), "%.4f", 2.0 * strtod(speed->value, NULL));
    Property* seen = Find("seen");
    Property* title = Find("title");
    if (seen && title) snprintf(seen->value, sizeof(seen->value), "%s", title->value);
}

static void ParseTint(float out[4])
{
    const Property* tint = Find("tint");
    if (!tint) return;
    const char* at = tint->value;
    for (int i = 0; i < 4 && at && *at; ++i)
    {
        char* end = NULL;
        out[i] = strtof(at, &end);
        at = end && *end == ',' ? end + 1 : NULL;
    }
}

EXPORT void TestBlockUseProperties(int set) { ResetProperties(set); }
EXPORT void TestBlockSetPropertiesChanged(int changed) { gPropertiesChanged = changed; }
EXPORT const char* TestBlockValue(const char* id)
{
    const Property* p = Find(id);
    return p ? p->value : "";
}
EXPORT void TestBlockSetArrayCount(const char* id, int count)
{
    Property* p = Find(id);
    if (p) p->arrayCount = count;
}
EXPORT void TestBlockSetValue(const char* id, const char* text)
{
    Property* p = Find(id);
    if (p) snprintf(p->value, sizeof(p->value), "%s", text);
}

EXPORT int DemolitionGetNumProperties(void)
{
    Record("DemolitionGetNumProperties");
    return gPropertyCount;
}

EXPORT int DemolitionGetPropertyUniqueIdByIndex(char* out, int index)
{
    if (index < 0 || index >= gPropertyCount) return 0;
    return CopyOut(out, gProperties[index].id);
}

#define TEXT_GETTER(fn, field)                                                                                \
    EXPORT int fn(char* out, const char* id)                                                                  \
    {                                                                                                         \
        const Property* p = Find(id);                                                                         \
        return p ? CopyOut(out, p->field) : 0;                                                                \
    }
TEXT_GETTER(DemolitionGetPropertyNameById, name)
TEXT_GETTER(DemolitionGetPropertyGroupNameById, group)
TEXT_GETTER(DemolitionGetPropertyTypeById, type)
TEXT_GETTER(DemolitionGetPropertyEnumsById, enums)
TEXT_GETTER(DemolitionGetPropertyValueById, value)

EXPORT int DemolitionGetPropertyRangeById(float* minimum, float* maximum, const char* id)
{
    const Property* p = Find(id);
    if (!p || !p->hasRange) return 0;
    *minimum = p->minimum;
    *maximum = p->maximum;
    return 1;
}

#ifndef TEST_BLOCK_REQUIRED_ONLY
EXPORT int DemolitionGetPropertyReadable(const char* id)
{
    const Property* p = Find(id);
    return p ? p->readable : 0;
}

EXPORT int DemolitionGetPropertyArrayElementCount(const char* id)
{
    const Property* p = Find(id);
    return p ? p->arrayCount : 0;
}

EXPORT int DemolitionGetPropertyDMXOffset(const char* id) { return Find(id) ? 12 : -1; }
EXPORT int DemolitionGetPropertyDMX16Bit(const char* id) { return Find(id) ? 1 : 0; }
#endif

EXPORT int DemolitionGetLayerGUID(char* out, int index)
{
    if (!Find("layerlayerlayer") || index < 0 || index > 1) return 0;
    return CopyOut(out, index == 0 ? "guid-main" : "guid-second");
}

#ifndef TEST_BLOCK_REQUIRED_ONLY
EXPORT int DemolitionIsPropertyActiveInLayer(const char* id, const char* guid)
{
    const Property* p = Find(id);
    if (!p || !guid) return 0;
    const int bit = strcmp(guid, "guid-main") == 0 ? 1 : strcmp(guid, "guid-second") == 0 ? 2 : 0;
    return (p->layers & bit) != 0;
}
#endif

EXPORT int DemolitionSetPropertyValueById(const char* text, const char* id)
{
    Property* p = Find(id);
    Record("DemolitionSetPropertyValueById %s %s", id ? id : "(null)", text ? text : "(null)");
    if (!p || !text) return 0;
    snprintf(p->value, sizeof(p->value), "%s", text);
    return 1;
}

#ifndef TEST_BLOCK_REQUIRED_ONLY
EXPORT int DemolitionSetFloatPropertyValueByIndex(float value, int index)
{
    Record("DemolitionSetFloatPropertyValueByIndex %d %.4f", index, value);
    if (index < 0 || index >= gPropertyCount) return 0;
    snprintf(gProperties[index].value, sizeof(gProperties[index].value), "%.4f", value);
    return 1;
}

static void StoreArray(Property* p, const float* values, int count)
{
    size_t used = 0;
    p->value[0] = 0;
    for (int i = 0; i < count && used + 32 < sizeof(p->value); ++i)
        used += (size_t)snprintf(p->value + used, sizeof(p->value) - used, i ? ", %.4f" : "%.4f", values[i]);
}

EXPORT int DemolitionSetFloatArrayPropertyValueByIndex(const float* values, int index, int count)
{
    Record("DemolitionSetFloatArrayPropertyValueByIndex %d %d", index, count);
    if (index < 0 || index >= gPropertyCount || !values) return 0;
    StoreArray(&gProperties[index], values, count);
    return 1;
}
#endif

EXPORT int DemolitionSetPropertyDX11TextureSRVValueById(void* texture, void* view, const char* id)
{
    const NotchTargetTexture* t = (const NotchTargetTexture*)texture;
    (void)view;
    if (!Find(id) || !t || t->structSize != sizeof(*t))
    {
        Record("DemolitionSetPropertyDX11TextureSRVValueById (bad texture)");
        return 0;
    }
    Record("DemolitionSetPropertyDX11TextureSRVValueById %s %dx%d", id, t->width, t->height);
    gImageTexture = t->glTexture;
    gImageWidth = t->width;
    gImageHeight = t->height;
    return 1;
}

/* Kilobytes of video memory the block reports; a test may change it as a block's grows. */
static int gVramKilobytes = 2048;
EXPORT int DemolitionGetVRAMUsage(void) { return gVramKilobytes; }
EXPORT void TestBlockSetVramKilobytes(int kilobytes) { gVramKilobytes = kilobytes; }

/* ---- what the test calls ---------------------------------------------------------------- */

EXPORT void TestBlockReset(void)
{
    gCalls[0] = 0;
    gFailing[0] = 0;
    gVramKilobytes = 2048;
    gCreateArgument[0] = 0;
    gNextDocument = 1;
    gCurrentDocument = 0;
    gLog = NULL;
    ResetProperties(0);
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
    Property* tint = Find("tint");
    if (tint) snprintf(tint->value, sizeof(tint->value), "%.4f, %.4f, %.4f, %.4f", r, g, b, a);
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
    const int changed = gPropertiesChanged;
    gPropertiesChanged = 0;
    return changed;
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
    ParseTint(gColour);
    glClearColor(gColour[0], gColour[1], gColour[2], gColour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    if (gImageTexture && glIsTexture(gImageTexture))
    {
        GLint previousRead = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
        GLuint source = 0;
        glGenFramebuffers(1, &source);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gImageTexture, 0);
        glBlitFramebuffer(0, 0, gImageWidth, gImageHeight, 0, 0, t->width / 2, t->height / 2, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)previousRead);
        glDeleteFramebuffers(1, &source);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)previous);
    UpdateReadables();
    return 1;
}

EXPORT void DemolitionPurgeVRAMPool(void) { Record("DemolitionPurgeVRAMPool"); }

EXPORT int DemolitionReleaseDFXInstance(int handle)
{
    Record("DemolitionReleaseDFXInstance %d", handle);
    return 1;
}

/* A block loaded by the program itself (no test to reset it) starts with its full set, or with
 * the set VX_TEST_BLOCK_SET names ("1": the small set without layers). */
__attribute__((constructor)) static void StartWithFullSet(void)
{
    const char* set = getenv("VX_TEST_BLOCK_SET");
    ResetProperties(set && strcmp(set, "1") == 0 ? 1 : 0);
}
