/*
 * Builds the renderer's stock textures and keeps them in one shared set. Most are first painted as
 * top-down byte surfaces in memory and then uploaded by TextureFromSurface, which turns the rows
 * over; the transparency grid is instead drawn on the GPU. Creation needs a current GL context and
 * registers ReleaseDefaultTextures to run before that context goes. A texture that could not be
 * made stays null in the set.
 */
#include "render/shaders/DefaultTextures.h"

#include "core/util/LogMessage.h"
#include "platform/GlContextRelease.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/IconSheet.h"
#include "render/shaders/MarkBlocks.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#define STB_EASY_FONT_IMPLEMENTATION
#include <stb/stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
// Never destroyed, like the program table: exit has no GL context to delete them in.
DefaultTextureSet& gTextures = *new DefaultTextureSet();

constexpr int kUnit = 24;  // the user interface's unit size: the stripes' period

GlTextureRef Solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    // One 1 x 1 surface, rewritten for each colour.
    static Surface8 one{1, 1, 4, std::vector<std::uint8_t>(4)};
    one.pixels = {r, g, b, a};
    return TextureFromSurface(one);
}

// The grid is drawn with the checkerboard program into its texture.
GlTextureRef MakeTransparencyGrid()
{
    constexpr int kSide = 1080;
    GlTextureRef grid = GlTexture::Create2D(kSide, kSide, nullptr);
    if (!grid) return nullptr;
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, grid->GetId(), 0);
    // This clear is also the fallback: without the checkerboard program the texture is still
    // returned, wholly transparent.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (GlProgramRef checker = UseBuiltinShader(Shader_Checkerboard))
    {
        glmat::ScopedMatrices matrices;
        SetTargetViewport(kSide, kSide);
        // The grid is made while other drawing may be under way: its blending is put back.
        const GLboolean blending = glIsEnabled(GL_BLEND);
        GLint blend[4] = {};
        glGetIntegerv(GL_BLEND_SRC_RGB, &blend[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &blend[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blend[3]);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        checker->Uniform("texRes", glm::vec2(kSide, kSide));
        checker->Uniform("rowsCols", glm::vec2(135, 135));
        checker->Uniform("col0", glm::vec4(0.4f, 0.4f, 0.4f, 1.0f));
        checker->Uniform("col1", glm::vec4(0.6f, 0.6f, 0.6f, 1.0f));
        DrawTexturedRect(*checker, GlRect{0, 0, kSide, kSide});
        // Colour and alpha factors are put back separately, since the caller may have set them
        // apart with glBlendFuncSeparate; a plain glBlendFunc would lose the alpha pair.
        glBlendFuncSeparate(static_cast<GLenum>(blend[0]), static_cast<GLenum>(blend[1]),
                            static_cast<GLenum>(blend[2]), static_cast<GLenum>(blend[3]));
        if (!blending) glDisable(GL_BLEND);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &fbo);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return grid;
}

// Arial where installed, else a metric-compatible or common sans face.
std::vector<unsigned char> LoadLabelFont()
{
    const char* candidates[] = {
        "/usr/share/fonts/truetype/msttcorefonts/Arial.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    };
    // The first file that opens and is not empty wins. Whether it is a usable font is decided
    // later in NumberLabelsSurface, which goes to the line font on failure and not to the next
    // path.
    for (const char* path : candidates)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!data.empty()) return data;
    }
    return {};
}

// The labels run from "00" to "15", one below the other.
constexpr int kLabelCount = 16;
constexpr float kLabelPixels = 32.0f;

// Without a font file the labels come from the built-in line font, scaled to the same height.
Surface8 NumberLabelsFromLineFont()
{
    constexpr float scale = kLabelPixels / 12.0f;
    const int lineHeight = static_cast<int>(kLabelPixels);
    Surface8 s;
    s.width = static_cast<int>(std::ceil(stb_easy_font_width(const_cast<char*>("00")) * scale)) + 2;
    s.height = lineHeight * kLabelCount;
    s.pixels.assign(static_cast<std::size_t>(s.width) * s.height * 4, 0);
    // Every texel is white and only alpha draws the digits, so filtering at an edge does not mix
    // in a dark colour.
    for (std::size_t i = 0; i < s.pixels.size(); i += 4) s.pixels[i] = s.pixels[i + 1] = s.pixels[i + 2] = 255;
    static char quads[16 * 1024];
    for (int n = 0; n < kLabelCount; ++n)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%02d", n);
        const int count = stb_easy_font_print(0, 0, text, nullptr, quads, sizeof quads);
        for (int q = 0; q < count; ++q)
        {
            // stb_easy_font writes four vertices of 16 bytes for each quad, hence the step of 64.
            // Counted in floats, a vertex is four long, so v[0] and v[1] are the first corner and
            // v[8] and v[9] the opposite one. Label 3 is moved down by 3 * 32 = 96 rows.
            const float* v = reinterpret_cast<const float*>(quads + q * 64);
            const int x0 = static_cast<int>(v[0] * scale), y0 = static_cast<int>(v[1] * scale) + n * lineHeight;
            const int x1 = static_cast<int>(v[8] * scale), y1 = static_cast<int>(v[9] * scale) + n * lineHeight;
            for (int y = std::max(y0, 0); y < std::min(y1, s.height); ++y)
                for (int x = std::max(x0, 0); x < std::min(x1, s.width); ++x)
                    s.pixels[(static_cast<std::size_t>(y) * s.width + x) * 4 + 3] = 255;
        }
    }
    return s;
}
}  // namespace

DefaultTextureSet& DefaultTextures() { return gTextures; }

// Reads one character for each texel, row by row from the top, into the alpha of a white surface.
// A dot is opaque, a digit is a faint step of 1/64 (a 9 gives 9 / 64 * 255, cut to 35), and other
// characters are transparent. A block that is too short is filled up as if with blanks.
Surface8 MarkSurfaceFromBlock(const std::string& block, int width, int height)
{
    Surface8 s{width, height, 4, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 255)};
    for (int i = 0; i < width * height; ++i)
    {
        const char c = i < static_cast<int>(block.size()) ? block[static_cast<std::size_t>(i)] : ' ';
        int alpha = 0;
        if (c == '.') alpha = 255;
        else if (c >= '0' && c <= '9') alpha = static_cast<int>((c - '0') / 64.0 * 255.0);
        s.pixels[static_cast<std::size_t>(i) * 4 + 3] = static_cast<std::uint8_t>(alpha);
    }
    return s;
}

Surface8 GreySurfaceFromBlock(const std::string& block, int width, int height)
{
    Surface8 s{width, height, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 0)};
    for (int i = 0; i < width * height && i < static_cast<int>(block.size()); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(block[static_cast<std::size_t>(i)]);
        // An unprintable character leaves its texel black but still uses up its place, so the
        // texels after it do not shift.
        if (c < 32 || c > 126) continue;
        // Maps the blank to 0 and the tilde to 94 / 95 * 255, cut to 252, so full white is not
        // reached.
        const auto grey = static_cast<std::uint8_t>((c - 32) / 95.0 * 255.0);
        for (int k = 0; k < 3; ++k) s.pixels[static_cast<std::size_t>(i) * 3 + k] = grey;
    }
    return s;
}

// Paints diagonal black and white stripes: each row is the one above shifted by one texel, with 12
// white and 12 black in turn. The height is one period and the width is 80 periods (1920 / 24), so
// the picture repeats without a seam in both directions. Another width should stay a multiple of
// kUnit.
Surface8 StripeSurface()
{
    Surface8 s{1920, kUnit, 4, std::vector<std::uint8_t>(static_cast<std::size_t>(1920) * kUnit * 4)};
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
        {
            const std::uint8_t v = (x + y) % kUnit < kUnit / 2 ? 255 : 0;
            std::uint8_t* p = &s.pixels[(static_cast<std::size_t>(y) * s.width + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return s;
}

// Draws the labels in two passes, the first to find the width and the second to paint. Both
// advance x in the same way, without kerning, and must stay alike or digits would be clipped at
// the right edge. The font bytes have to outlive info, which refers to them and does not copy
// them.
Surface8 NumberLabelsSurface()
{
    std::vector<unsigned char> font = LoadLabelFont();
    stbtt_fontinfo info;
    if (font.empty() || !stbtt_InitFont(&info, font.data(), stbtt_GetFontOffsetForIndex(font.data(), 0)))
        return NumberLabelsFromLineFont();
    const float scale = stbtt_ScaleForPixelHeight(&info, kLabelPixels);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const int baseline = static_cast<int>(std::ceil(ascent * scale));
    // stb_truetype gives descent as a negative number, so subtracting it adds the part below the
    // baseline. The scale makes ascent minus descent 32 pixels; a font's line gap comes on top, so
    // a label can be taller here than with the line font.
    const int lineHeight = static_cast<int>(std::ceil((ascent - descent + gap) * scale));
    // The widest line sets the width.
    int width = 1;
    for (int n = 0; n < kLabelCount; ++n)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%02d", n);
        float x = 0;
        for (const char* c = text; *c; ++c)
        {
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&info, *c, &advance, &bearing);
            x += advance * scale;
        }
        width = std::max(width, static_cast<int>(std::ceil(x)) + 1);
    }
    Surface8 s;
    s.width = width;
    s.height = lineHeight * kLabelCount;
    s.pixels.assign(static_cast<std::size_t>(s.width) * s.height * 4, 0);
    for (std::size_t i = 0; i < s.pixels.size(); i += 4) s.pixels[i] = s.pixels[i + 1] = s.pixels[i + 2] = 255;
    for (int n = 0; n < kLabelCount; ++n)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%02d", n);
        float x = 0;
        for (const char* c = text; *c; ++c)
        {
            int advance = 0, bearing = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetCodepointHMetrics(&info, *c, &advance, &bearing);
            stbtt_GetCodepointBitmapBox(&info, *c, scale, scale, &x0, &y0, &x1, &y1);
            const int gw = x1 - x0, gh = y1 - y0;
            if (gw > 0 && gh > 0)
            {
                std::vector<unsigned char> glyph(static_cast<std::size_t>(gw) * gh);
                stbtt_MakeCodepointBitmap(&info, glyph.data(), gw, gh, gw, scale, scale, *c);
                // The glyph box is relative to the pen on the baseline, with y0 negative for parts
                // above it. Adding the label's first row and the baseline turns it into a surface
                // position.
                const int ox = static_cast<int>(x) + x0, oy = n * lineHeight + baseline + y0;
                for (int gy = 0; gy < gh; ++gy)
                    for (int gx = 0; gx < gw; ++gx)
                    {
                        const int px = ox + gx, py = oy + gy;
                        if (px < 0 || py < 0 || px >= s.width || py >= s.height) continue;
                        std::uint8_t& a = s.pixels[(static_cast<std::size_t>(py) * s.width + px) * 4 + 3];
                        // Neighbouring glyph boxes may overlap, so the stronger coverage is kept;
                        // plain writing would let the empty edge of one box erase part of the
                        // digit before it.
                        a = std::max(a, glyph[static_cast<std::size_t>(gy) * gw + gx]);
                    }
            }
            x += advance * scale;
        }
    }
    return s;
}

// Uploads a surface with its rows in reverse order, because OpenGL takes the first row as the
// bottom one: with 64 rows, row 0 goes to row 63. The pixels must fill width * height * channels
// bytes. An empty surface gives null.
GlTextureRef TextureFromSurface(const Surface8& surface)
{
    if (surface.width < 1 || surface.height < 1) return nullptr;
    const std::size_t row = static_cast<std::size_t>(surface.width) * surface.channels;
    std::vector<std::uint8_t> flipped(surface.pixels.size());
    for (int y = 0; y < surface.height; ++y)
        std::copy_n(&surface.pixels[static_cast<std::size_t>(y) * row], row,
                    &flipped[static_cast<std::size_t>(surface.height - 1 - y) * row]);
    GlTexture::Format format;
    // Three channels need their own formats; other surfaces keep the defaults of
    // GlTexture::Format.
    if (surface.channels == 3)
    {
        format.internalFormat = GL_RGB8;
        format.dataFormat = GL_RGB;
    }
    return GlTexture::Create2D(surface.width, surface.height, flipped.data(), format);
}

void CreateBasicTextures()
{
    // Registered before the first texture is made, so a set that is only partly filled is released
    // as well.
    vxplatform::AddGlContextReleaseStep(&ReleaseDefaultTextures);
    DefaultTextureSet& t = gTextures;
    t.BlackTexture = Solid(0, 0, 0, 255);
    t.GreyTexture = Solid(128, 128, 128, 255);
    t.WhiteTexture = Solid(255, 255, 255, 255);
    t.TransparentTexture = Solid(0, 0, 0, 0);
    t.StripeTexture = TextureFromSurface(StripeSurface());
    t.SmallMarkTexture = TextureFromSurface(MarkSurfaceFromBlock(SmallMarkBlock(), 300, 96));
    t.TransparencyGridTexture = MakeTransparencyGrid();
}

// Makes the basic set first and adds the larger pictures. A failure does not stop the rest; the
// null entries are counted at the end and reported in one message.
void CreateDefaultTextures()
{
    CreateBasicTextures();
    DefaultTextureSet& t = gTextures;
    t.GrayRampTexture = TextureFromSurface(GreySurfaceFromBlock(GrayRampBlock(), 256, 64));
    t.WideMarkTexture = TextureFromSurface(MarkSurfaceFromBlock(WideMarkBlock(), 960, 96));
    t.NumberLabelsTexture = TextureFromSurface(NumberLabelsSurface());
    t.IconAtlasTexture = TextureFromSurface(IconSheetSurface());
    int missing = 0;
    for (const GlTextureRef* ref : {&t.BlackTexture, &t.GreyTexture, &t.WhiteTexture, &t.TransparentTexture,
                                    &t.StripeTexture, &t.TransparencyGridTexture, &t.SmallMarkTexture,
                                    &t.WideMarkTexture, &t.IconAtlasTexture, &t.GrayRampTexture,
                                    &t.NumberLabelsTexture})
        if (!*ref) ++missing;
    if (missing) LogMessage("OpenGL", LogLevel_Error, "%d default textures could not be made", missing);
}

// Assigning an empty set drops its references but keeps the set itself usable, so the textures can
// be created again afterwards.
void ReleaseDefaultTextures() { gTextures = DefaultTextureSet{}; }

// Makes the labels on first use, for callers that come before CreateDefaultTextures or do without
// it. After a failure the entry is still null, so the next call tries again, and the result may be
// null. The reference leads into the shared set and reads null once the textures are released.
const GlTextureRef& NumberLabelsTexture()
{
    GlTextureRef& labels = gTextures.NumberLabelsTexture;
    if (!labels)
    {
        vxplatform::AddGlContextReleaseStep(&ReleaseDefaultTextures);
        labels = TextureFromSurface(NumberLabelsSurface());
    }
    return labels;
}
