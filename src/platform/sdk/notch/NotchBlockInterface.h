/* The C interface of a Notch block library as this program drives it: the stand-in records the
 * host hands across (in place of the Direct3D 11 device, context, texture and view, a GL
 * context's texture and framebuffer) and the signature of every "Demolition" export the host
 * calls. Plain C so that a block library can be built against it in any language. */
#ifndef VX_NOTCH_BLOCK_INTERFACE_H
#define VX_NOTCH_BLOCK_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Texture formats, by their DXGI numbers: what a block renders into. */
enum
{
    NotchFormat_RGBA16Float = 10, /* renderer colour depth above 8 bits */
    NotchFormat_RGBA8 = 28        /* 8 bits per channel */
};

/* Handed to DemolitionInitRenderDeviceD3D11 as "device": the host's render device. The GL
 * context is current on the calling thread whenever the host calls into the block. */
typedef struct NotchRenderDevice
{
    uint32_t structSize;
    int32_t textureFormat; /* NotchFormat_* of every texture the host shares */
} NotchRenderDevice;

/* Handed to DemolitionInitRenderDeviceD3D11 as "context". */
typedef struct NotchRenderContext
{
    uint32_t structSize;
    void* nativeContext; /* the platform's GL context handle, or null */
} NotchRenderContext;

/* Handed to DemolitionRenderFrameToRenderTarget as "texture". */
typedef struct NotchTargetTexture
{
    uint32_t structSize;
    uint32_t glTexture; /* GL_TEXTURE_2D name */
    int32_t width;
    int32_t height;
    int32_t format; /* NotchFormat_* */
} NotchTargetTexture;

/* Handed to DemolitionRenderFrameToRenderTarget as "render-target view". */
typedef struct NotchTargetView
{
    uint32_t structSize;
    uint32_t glFramebuffer; /* complete framebuffer with the texture as colour attachment 0 */
    const NotchTargetTexture* texture;
} NotchTargetView;

/* The block's log callback; the fifth argument is the terminated message text. */
typedef void (*NotchLogCallback)(int level, int category, const char* source, int line, const char* text);

/* Calls returning int report success with a non-zero value. */
typedef int (*DemolitionCreateFn)(const char* arguments);
typedef int (*DemolitionReleaseFn)(void);
typedef int (*DemolitionInitRenderDeviceD3D11Fn)(void* device, void* context);
typedef int (*DemolitionLoadDFXFn)(const char* utf8Path);
typedef int (*DemolitionInitialiseDFXFn)(void); /* the new instance's document handle, 0: failed */
typedef void (*DemolitionSetCurrentDocumentHandleFn)(int documentHandle);
typedef void (*DemolitionPurgeVRAMPoolFn)(void);
typedef int (*DemolitionSetTimeFn)(double time, double frameDuration);
typedef int (*DemolitionRenderFrameToRenderTargetFn)(void* texture, void* renderTargetView);
typedef int (*DemolitionHasExposedPropertiesChangedFn)(void);
typedef int (*DemolitionGetProjectWorkingColourSpaceFn)(void);
typedef void (*DemolitionSetLogCallbackCFn)(NotchLogCallback callback);

/* Exposed properties and layers. Every text buffer the host hands over holds
 * NOTCH_TEXT_BUFFER_BYTES bytes; the library writes a terminated text into it. Properties are
 * named by their unique id text. */
#define NOTCH_TEXT_BUFFER_BYTES 1024
typedef int (*DemolitionGetLayerGUIDFn)(char* out, int layerIndex);
typedef int (*DemolitionIsPropertyActiveInLayerFn)(const char* id, const char* layerGuid);
typedef int (*DemolitionGetNumPropertiesFn)(void);
typedef int (*DemolitionGetPropertyUniqueIdByIndexFn)(char* out, int index);
typedef int (*DemolitionGetPropertyTextByIdFn)(char* out, const char* id); /* name, group, type, enums */
typedef int (*DemolitionGetPropertyValueByIdFn)(char* out, const char* id);
typedef int (*DemolitionGetPropertyRangeByIdFn)(float* minimum, float* maximum, const char* id);
typedef int (*DemolitionGetPropertyIntByIdFn)(const char* id); /* DMX offset, DMX 16-bit, readable, array count */
typedef int (*DemolitionGetUnicodeStringPropertyValueByIdFn)(uint16_t* out, const char* id); /* 1024 units */
typedef int (*DemolitionGetFloatArrayPropertyValueByIdFn)(float* out, const char* id, int count);
typedef int (*DemolitionSetPropertyValueByIdFn)(const char* text, const char* id);
typedef int (*DemolitionSetFloatPropertyValueByIndexFn)(float value, int index);
typedef int (*DemolitionSetFloatPropertyValueByIdFn)(float value, const char* id);
typedef int (*DemolitionSetFloatArrayPropertyValueByIndexFn)(const float* values, int index, int count);
typedef int (*DemolitionSetFloatArrayPropertyValueByIdFn)(const float* values, const char* id, int count);
/* texture: a NotchTargetTexture naming the GL texture the block may sample this frame;
 * view: the same record (the shader-resource view and the texture are one here). */
typedef int (*DemolitionSetPropertyDX11TextureSRVValueByIdFn)(void* texture, void* view, const char* id);
typedef int (*DemolitionGetVRAMUsageFn)(void); /* bytes / 1024 */

#ifdef __cplusplus
}
#endif

#endif
