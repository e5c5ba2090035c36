// Small process-wide textures made once at start-up and shared for the rest of the run: solid
// 1 x 1 colours for missing textures, the warning stripes, the transparency grid behind
// thumbnails, the white marks, the icon sheet, a grey ramp and the number labels 00..15.
// Surfaces are built top row first and uploaded so that their top is at v = 1: drawn with the
// default texture coordinates they appear upright.
#pragma once

#include "render/shaders/GlTexture.h"

#include <cstdint>
#include <string>
#include <vector>

struct DefaultTextureSet
{
    GlTextureRef BlackTexture;             // 1 x 1 (0, 0, 0, 255)
    GlTextureRef GreyTexture;              // 1 x 1 (128, 128, 128, 255)
    GlTextureRef WhiteTexture;             // 1 x 1 (255, 255, 255, 255)
    GlTextureRef TransparentTexture;       // 1 x 1 (0, 0, 0, 0)
    GlTextureRef StripeTexture;            // 1920 x 24 diagonal black and white stripes
    GlTextureRef TransparencyGridTexture;  // 1080 x 1080 grey checkerboard, 8-pixel cells
    GlTextureRef SmallMarkTexture;         // 300 x 96 white with alpha
    GlTextureRef WideMarkTexture;          // 960 x 96 white with alpha
    GlTextureRef IconAtlasTexture;         // 800 x 256 white icons with alpha, 25 x 8 cells
    GlTextureRef GrayRampTexture;          // 256 x 64 RGB grey levels
    GlTextureRef NumberLabelsTexture;      // the lines "00" to "15", white, 32 px
};

// The set; empty handles until CreateDefaultTextures has run.
DefaultTextureSet& DefaultTextures();

// The whole set (needs a current GL context): the basic textures, then the ramp, the wide
// mark, the number labels and the icon sheet.
void CreateDefaultTextures();
// The 1 x 1 colours, the stripes, the small mark and the transparency grid.
void CreateBasicTextures();
// Drops every handle (process exit, and tests between GL contexts).
void ReleaseDefaultTextures();
// The number labels, made on first use where the whole set was not made; like the set, they go
// with the GL context that made them.
const GlTextureRef& NumberLabelsTexture();

// ---- the surfaces, for their own tests ------------------------------------------------------
struct Surface8
{
    int width = 0, height = 0, channels = 4;
    std::vector<std::uint8_t> pixels;  // top row first
};
// White with alpha from a character block, row by row: ' ' 0, '.' 255, digit d int(d / 64 * 255).
// Characters beyond the block (or any other character) give alpha 0.
Surface8 MarkSurfaceFromBlock(const std::string& block, int width, int height);
// RGB grey from a block of characters 32..126: int((c - 32) / 95 * 255); others give 0.
Surface8 GreySurfaceFromBlock(const std::string& block, int width, int height);
Surface8 StripeSurface();
// The lines "00".."15" in white on transparent, not premultiplied.
Surface8 NumberLabelsSurface();
// Uploads a surface with its top row at v = 1.
GlTextureRef TextureFromSurface(const Surface8& surface);
