// The component runtime the TouchDesigner player calls: instances that load one component
// file, report what they are doing through two callbacks on threads of their own, list their
// input and output links, take and give values and exchange OpenGL textures with the host.
//
// On machines without the vendor's runtime the default library stands in: every instance
// creation fails with TEResultNotAvailable. VOREXA_TOUCHENGINE=test installs the test runtime,
// which runs components of our own: a component file is a JSON text listing its links (see
// TouchEngineTestComponent below) and each frame computes the outputs from the inputs, so the
// player and its node run their whole logic in tests and in the built program.
//
// Objects are reference counted: a call that hands one out passes a reference the caller owns
// and gives back with TERelease.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxte
{
using TEResult = int32_t;
inline constexpr TEResult TEResultSuccess = 0;
inline constexpr TEResult TEResultBadUsage = 5;
inline constexpr TEResult TEResultFileError = 7;
inline constexpr TEResult TEResultInternalError = 8;
inline constexpr TEResult TEResultComponentError = 11;
// A configure event with this result is a notice of a configure still under way.
inline constexpr TEResult TEResultCancelled = 12;
inline constexpr TEResult TEResultNotAvailable = 20;

enum TESeverity : int32_t
{
    TESeverityNone = 0,
    TESeverityWarning = 1,
    TESeverityError = 2,
};
TESeverity TEResultGetSeverity(TEResult result);
// A text for the result, or null when the runtime has none.
const char* TEResultGetDescription(TEResult result);

enum TEEvent : int32_t
{
    TEEventGeneral = 0,
    TEEventInstanceDidConfigure = 1,
    TEEventInstanceDidLoad = 2,
    TEEventInstanceDidUnload = 3,
    TEEventFrameDidFinish = 4,
};

enum TELinkEvent : int32_t
{
    TELinkEventLayoutDidChange = 0,
    TELinkEventValueDidChange = 6,
};

enum TEScope : int32_t
{
    TEScopeInput = 0,
    TEScopeOutput = 1,
};

enum TELinkType : int32_t
{
    TELinkTypeGroup = 0,
    TELinkTypeBoolean = 3,
    TELinkTypeDouble = 4,
    TELinkTypeInt = 5,
    TELinkTypeString = 6,
    TELinkTypeTexture = 7,
    TELinkTypeFloatBuffer = 8,
};

// Which value of a link a read asks for.
enum TELinkValue : int32_t
{
    TELinkValueMinimum = 2,
    TELinkValueMaximum = 3,
    TELinkValueDefault = 4,
    TELinkValueCurrent = 5,
};

enum TETextureType : int32_t
{
    TETextureTypeNone = 0,
    TETextureTypeOpenGL = 2,
};

enum TETextureOrigin : int32_t
{
    TETextureOriginBottomLeft = 1,
    TETextureOriginTopLeft = 2,
};

enum TETextureComponent : int32_t
{
    TETextureComponentZero = 0,
    TETextureComponentOne = 1,
    TETextureComponentRed = 2,
    TETextureComponentGreen = 3,
    TETextureComponentBlue = 4,
    TETextureComponentAlpha = 5,
};

// The event a texture's release callback is called with once the runtime lets go of it.
inline constexpr int32_t TEObjectEventRelease = 2;

struct TEObject
{
    virtual ~TEObject() = default;
    int32_t references = 1;  // guarded by the runtime's lock
};
void TERetain(TEObject* object);
void TERelease(TEObject* object);
struct TEInstance;
struct TEOpenGLContext;
void TERetain(TEInstance* instance);
void TERelease(TEInstance* instance);
void TERetain(TEOpenGLContext* context);
void TERelease(TEOpenGLContext* context);
// Releases and forgets the reference.
template <class T>
void TERelease_(T*& object)
{
    if (object) TERelease(object);
    object = nullptr;
}

struct TEStringArray : TEObject
{
    std::vector<std::string> strings;
};

struct TELinkInfo : TEObject
{
    std::string identifier;
    std::string name;
    TEScope scope = TEScopeInput;
    TELinkType type = TELinkTypeGroup;
    int32_t count = 0;  // components of a value (values per channel of a float buffer)
};

struct TEFloatBuffer : TEObject
{
    int32_t valueCount = 0;                   // values per channel
    std::vector<std::vector<float>> channels;  // each valueCount long
};

struct TEObjectValue : TEObject
{
    std::vector<std::string> fields;
};

struct TETexture : TEObject
{
    TETextureType type = TETextureTypeNone;
};

using TEOpenGLTextureReleaseCallback = void (*)(uint32_t glName, int32_t event, void* info);

struct TEOpenGLTexture : TETexture
{
    ~TEOpenGLTexture() override;
    uint32_t name = 0;
    uint32_t target = 0;
    uint32_t internalFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
    TETextureOrigin origin = TETextureOriginBottomLeft;
    TETextureComponent map[4] = {TETextureComponentRed, TETextureComponentGreen, TETextureComponentBlue,
                                 TETextureComponentAlpha};
    TEOpenGLTextureReleaseCallback release = nullptr;
    void* releaseInfo = nullptr;
    bool locked = false;
};

using TEInstanceEventCallback = void (*)(TEInstance* instance, TEEvent event, TEResult result, int64_t startTime,
                                         int32_t timeScale, void* info);
using TEInstanceLinkCallback = void (*)(TEInstance* instance, TELinkEvent event, const char* identifier, void* info);

// ---- instances ----
TEResult TEInstanceCreate(TEInstanceEventCallback eventCallback, TEInstanceLinkCallback linkCallback, void* info,
                          TEInstance** out);
TEResult TEInstanceAssociateGraphicsContext(TEInstance* instance, TEOpenGLContext* context);
TEResult TEInstanceConfigure(TEInstance* instance, const char* path, int32_t mode);
TEResult TEInstanceSetFrameRate(TEInstance* instance, int64_t numerator, int32_t denominator);
TEResult TEInstanceLoad(TEInstance* instance);
TEResult TEInstanceResume(TEInstance* instance);
// Renders the component's outputs for the time (in units of 1/timeScale seconds); the frame's
// finish event follows on the runtime's thread.
TEResult TEInstanceStartFrameAtTime(TEInstance* instance, int64_t time, int32_t timeScale, bool discontinuity);
TEObject* TEInstanceAsObject(TEInstance* instance);

// ---- links ----
TEResult TEInstanceGetLinkGroups(TEInstance* instance, TEScope scope, TEStringArray** groups);
TEResult TEInstanceLinkGetInfo(TEInstance* instance, const char* identifier, TELinkInfo** info);
TEResult TEInstanceLinkGetChildren(TEInstance* instance, const char* identifier, TEStringArray** children);
TEResult TEInstanceLinkGetDoubleValue(TEInstance* instance, const char* identifier, TELinkValue which, double* values,
                                      int32_t count);
TEResult TEInstanceLinkSetDoubleValue(TEInstance* instance, const char* identifier, const double* values, int32_t count);
TEResult TEInstanceLinkGetIntValue(TEInstance* instance, const char* identifier, TELinkValue which, int32_t* values,
                                   int32_t count);
TEResult TEInstanceLinkSetIntValue(TEInstance* instance, const char* identifier, const int32_t* values, int32_t count);
TEResult TEInstanceLinkGetBooleanValue(TEInstance* instance, const char* identifier, TELinkValue which, bool* value);
TEResult TEInstanceLinkSetBooleanValue(TEInstance* instance, const char* identifier, bool value);
TEResult TEInstanceLinkSetStringValue(TEInstance* instance, const char* identifier, const char* value);
TEResult TEInstanceLinkGetObjectValue(TEInstance* instance, const char* identifier, TELinkValue which,
                                      TEObjectValue** value);
TEResult TEInstanceLinkGetFloatBufferValue(TEInstance* instance, const char* identifier, TELinkValue which,
                                           TEFloatBuffer** value);
TEResult TEInstanceLinkGetTextureValue(TEInstance* instance, const char* identifier, TELinkValue which,
                                       TETexture** value);
TEResult TEInstanceLinkSetTextureValue(TEInstance* instance, const char* identifier, TETexture* texture,
                                       TEOpenGLContext* context);

// ---- OpenGL ----
// A context for the host's current OpenGL context (the handles are the host's window system's
// and may be null where it has none).
TEResult TEOpenGLContextCreate(void* deviceContext, void* glContext, TEOpenGLContext** out);
TEObject* TEOpenGLContextAsObject(TEOpenGLContext* context);
bool TEOpenGLContextSupportsTexturesForInstance(TEOpenGLContext* context, TEInstance* instance);
TEOpenGLTexture* TEOpenGLTextureCreate(uint32_t glName, uint32_t target, uint32_t internalFormat, int32_t width,
                                       int32_t height, TETextureOrigin origin, const TETextureComponent map[4],
                                       TEOpenGLTextureReleaseCallback release, void* info);
TEResult TEOpenGLContextGetTexture(TEOpenGLContext* context, TETexture* source, TEOpenGLTexture** out);
TEResult TEOpenGLTextureLock(TEOpenGLTexture* texture);
TEResult TEOpenGLTextureUnlock(TEOpenGLTexture* texture);

// ---- the runtime in use ----
inline constexpr const char* kTouchEngineVariable = "VOREXA_TOUCHENGINE";
inline constexpr const char* kTouchEngineNotAvailable = "TouchEngine runtime not available";
// Installs the test runtime (true) or the absent one (false).
void UseTestTouchEngine(bool test);
bool TestTouchEngineInUse();
// The start-up switch; returns the line the program logs.
std::string SelectTouchEngineFromEnvironment();

// The test runtime's component file, a JSON object:
//   {"inputs":  [{"group": "Parameters", "links": [LINK, ...]}, ...],
//    "outputs": [{"group": "Results",    "links": [LINK, ...]}, ...]}
// LINK: {"id": "Speed", "type": "double"|"int"|"bool"|"string"|"texture"|"floatbuffer",
//        "count": 1, "channels": 1, "value": [...], "min": [...], "max": [...], "text": "...",
//        "size": [w, h] (texture outputs), "source": "input id" (outputs)}
// Each frame an output takes its source input's current value; a texture output is filled
// with its source colour input (a 4-component double) or shows its source texture input.
// What a component text declares, read as the test runtime reads it when an instance is
// configured: the link groups and the link ids of each scope (inputs first).
struct TestComponentOutline
{
    std::vector<std::string> groups[2];
    std::vector<std::string> links[2];
};
// False, with the reason, for a text that is no component.
bool ReadTestComponentOutline(const std::string& text, TestComponentOutline& outline, std::string& reason);

// Counters of what the test runtime did, for tests.
struct TestTouchEngineCounters
{
    int instancesAlive = 0;
    int framesStarted = 0;
    int texturesAlive = 0;
};
TestTouchEngineCounters GetTestTouchEngineCounters();
// Waits (up to timeoutMs) until the test runtime's thread has delivered every event queued so
// far; false on a time-out.
bool WaitForTestTouchEngineIdle(int timeoutMs);
}  // namespace vxte
