// The sizing rules of drawing a texture into stage-object content: the record of one draw, the
// drawn size by fit mode, and the size of a render target after the downsampling rule.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>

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

// The size the source is drawn at in the target. `k` scales pixel-perfect draws (its sign only
// selects the shader's corner path), `factors` multiply the source's own size there.
glm::vec2 FittedDrawSize(int32_t fitMode, glm::ivec2 source, glm::ivec2 target, float k, glm::vec2 factors);

// The framebuffer size of an object of `resolution`: halved `power` times when the local machine
// does not show it, unless it is smaller than 32 pixels on a side. Negative powers count as 0.
glm::ivec2 DownsampledSize(glm::ivec2 resolution, bool downsample, int power);
