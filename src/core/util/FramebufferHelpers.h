// Render targets made one way: the project's colour format (16 bits per channel, 8 when the
// renderer runs at 8 bits), re-created only when the size changes, double-buffered pairs,
// and the video-memory estimates shown per node and object.
#pragma once

#include "core/util/GlFbo.h"

#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <memory>

// RGB instead of RGBA while set (the stage viewport's picking buffer).
void SetPickingBufferFormat(bool on);
bool IsPickingBufferFormat();
// The internal format every FBO made here gets.
unsigned FboColourInternalFormat();

bool CreateFbo(int width, int height, GlFboRef& fbo, int samples);
// True only when a new FBO of the requested size was made (callers then re-render it). A
// failed resize keeps a target of the previous size (or 1920 x 1080) and returns false; that
// stand-in is kept, and the refused size not asked for (nor its refusal logged) again, while
// the caller keeps asking for the same size.
bool EnsureFbo(int width, int height, GlFboRef& fbo, int samples);
// Whether fbo is what EnsureFbo leaves for this size: one made at it, or the stand-in kept after
// the GPU refused it. Owners that ask every frame re-make (and redraw) only when it is not.
bool FboServesSize(const GlFboRef& fbo, int width, int height);

struct DoubleFramebuffer
{
    std::uint32_t index = 0; // the FBO holding the previous frame
    std::array<GlFboRef, 2> fbos;

    // Clears colour and depth of both FBOs; false when either is missing. A pair already
    // cleared to the colour and not drawn into since (their generations say) is left as it
    // is: an idle object's target is not cleared again every frame.
    static bool Clear(const std::shared_ptr<DoubleFramebuffer>& ref, glm::vec4 colour);

    // The last size the GPU refused for this pair (0 x 0 when none): EnsureDoubleFramebuffer
    // does not ask for it again, nor log its refusal again, until another size is asked.
    std::array<int, 2> refusedSize{0, 0};

private:
    std::array<const GlFbo*, 2> mCleared{};
    std::array<std::uint64_t, 2> mClearedGeneration{};
    glm::vec4 mClearedColour{0.0f};
};
using DoubleFramebufferRef = std::shared_ptr<DoubleFramebuffer>;

DoubleFramebufferRef MakeDoubleFramebuffer();
bool EnsureDoubleFramebuffer(int width, int height, DoubleFramebufferRef& ref);

int BytesPerPixelOfFormat(unsigned internalFormat);
// Bytes of a texture: bytes per texel x width x height, plus a third when mipmapped.
float TextureMemorySize(unsigned internalFormat, int width, int height, bool mipmapped);
float TextureMemorySize(const GlFbo* fboColour);
float FboMemoryMegabytes(const GlFbo* fbo);
