// Drawing textures into stage-object content: the record of one draw, the drawn size by fit
// mode, the draws through the fitting and blending program, the passes that put the mapped
// areas of a target into one framebuffer, the size of a render target after the downsampling
// rule, and the label that describes an object's content in editor lists. Main thread, with
// the GL context current.
#pragma once

#include "core/util/FramebufferHelpers.h"

#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <string>

class ContentSourceCollection;
class NodeTexture;
class OutputContentArea;
class ViewportActor;
class VRenderToCanvasOrObjectNode;
struct RenderPlacement;

enum ContentFitMode_ : int32_t
{
    ContentFitMode_PixelPerfect = 0,
    ContentFitMode_Fit = 1,
    ContentFitMode_Crop = 2,
    ContentFitMode_Stretch = 3,
};

// One draw of a texture into a target.
struct ContentDrawRecord
{
    int32_t x = 0;  // pixels
    int32_t y = 0;
    float opacity = 1.0f;
    float rotation = 0.0f;  // degrees
    bool centred = false;
    int32_t fitMode = ContentFitMode_PixelPerfect;
    glm::vec2 scale{1.0f, 1.0f};
    int32_t blendMode = -1;  // -1: the texture replaces what is there
    float blendOpacity = 1.0f;
};

// What the drawing reads of the project. Each hook left empty gives the stated default.
struct ContentDrawingHooks
{
    // The project setting "Fbo.DSPower": targets not shown on this machine are halved this
    // many times. Default: 1.
    std::function<int()> downsamplePower;
    // The project setting "RenderNodePixelEpsion": how far sampling keeps off the texture's
    // edge. Default: 0.
    std::function<float()> texelPrecision;
};
ContentDrawingHooks& GetContentDrawingHooks();

// The size the source is drawn at in the target. `k` scales pixel-perfect draws (its sign only
// selects the shader's corner path), `factors` multiply the source's own size there.
glm::vec2 FittedDrawSize(int32_t fitMode, glm::ivec2 source, glm::ivec2 target, float k, glm::vec2 factors);

// The framebuffer size of an object of `resolution`: halved `power` times when the local machine
// does not show it, unless it is smaller than 32 pixels on a side. Negative powers count as 0.
glm::ivec2 DownsampledSize(glm::ivec2 resolution, bool downsample, int power);

// In remote-support mode, the log line under "Downsampled" that a render target named `name` was
// made `to` pixels from `from` ("downsampled" when narrower, "upsampled" otherwise).
void LogRenderTargetResize(const std::string& name, glm::ivec2 from, glm::ivec2 to);

// The record as the fitting program's placement.
RenderPlacement ToPlacement(const ContentDrawRecord& record);

// The source fitted into the whole target by the record, blended over the previous frame's
// colour when one is given and the record has a blend mode.
void DrawContentTexture(const ContentDrawRecord& record, const NodeTexture* source, const GlFbo* previous,
                        const GlFbo& target, float k);

// A render-to-object node's settings.
struct ActorDrawSettings
{
    int32_t fitMode = ContentFitMode_PixelPerfect;
    int32_t blendMode = 0;
    float blendOpacity = 1.0f;
};
// A node drawing into a stage object or canvas: the node's fit and blend over the content so
// far (no blend without it). Objects pass k = drawn framebuffer width / resolution width, so a
// downsampled target gets a proportionally smaller picture.
void DrawActorContentTexture(const ActorDrawSettings& settings, const NodeTexture* source, const NodeTexture* previous,
                             const GlFbo& target, float k);
// A render-to-object node's picture drawn that way with the node's own settings; nothing
// before the node's first pass.
void DrawActorContentTexture(const VRenderToCanvasOrObjectNode& node, const NodeTexture* previous,
                             const GlFbo& target, float k);

// The object is disabled itself, or its folder or one of the folder's ancestors is.
bool IsContentSourceDisabled(const ViewportActor* object);

// One output-map area into a stage object's double framebuffer: the buffers swap, the first
// pass of a frame (pass 0) clears both and draws without a previous frame; pass counts the
// areas drawn. Nothing for a disabled source object or an area without a picture.
void RenderActorContent(OutputContentArea& area, const ContentDrawRecord& drawTemplate, DoubleFramebuffer& target,
                        int& pass);

// The area placed into the target by its position, size, rotation and flips, scaled from the
// resolution of the area's target to the framebuffer's width. True.
bool DrawAreaIntoFbo(const GlFbo& target, const GlFbo* previous, OutputContentArea& area,
                     const ContentDrawRecord& drawTemplate);
// The same over a picture given by its texture (0: none, the area replaces what is there).
bool DrawAreaIntoFbo(const GlFbo& target, unsigned previousTexture, OutputContentArea& area,
                     const ContentDrawRecord& drawTemplate);

// Every area of a target into one framebuffer cleared to the background (opaque black unless
// the target has a colour of its own where no area lies), in list order; areas of disabled
// source objects are left out. With applyOpacity each area's alpha is outputFade x its source
// object's Opacity. False without a framebuffer.
bool RenderActorsToFbo(const GlFbo* fbo, ContentSourceCollection& target, bool applyOpacity, float outputFade = 1.0f,
                       const glm::vec4& background = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));

// The areas whose source object shows its content override (state 5), in list order, each
// drawn at its place over the pair's current framebuffer (fbos[1 - index]) into the other one,
// which becomes current; so a test picture is seen over what the target drew otherwise. With
// below, the first area is drawn over that picture instead (one of the target's size that the
// target shows in place of its framebuffer, such as a picture a layer handed over whole).
// Returns how many were drawn.
int DrawOverriddenSourceAreas(ContentSourceCollection& areas, DoubleFramebuffer& pair,
                              const NodeTexture* below = nullptr);

// One area drawn as a plain textured rectangle at its place; false when it has no picture.
bool DrawAreaInOutput(const GlFbo& fbo, OutputContentArea& area, bool applyOpacity, float outputFade = 1.0f);

// The text of an object in content and output-map lists: name, "(Disabled)" or the source
// kind, the resolution. False without an object.
bool AppendActorSourceLabel(ViewportActor* object, std::string& text);

// Every canvas and every object with a content override lets go of its held override frame;
// then the local machine's colour goes to the front-panel display.
void ResetCanvasContentOverrides();
