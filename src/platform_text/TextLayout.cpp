#include "platform_text/TextLayout.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace
{
bool EnsureFontconfig()
{
    static const bool ready = FcInit() == FcTrue;
    return ready;
}

std::optional<FontFace> Match(const char* family)
{
    if (!EnsureFontconfig()) return std::nullopt;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(""));
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    std::optional<FontFace> face;
    FcChar8* name = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
    {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        face = FontFace{reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(match);
    return face;
}

// The next character of UTF-8 text at i, or -1 for a byte that starts none (skipped).
int32_t NextCodePoint(const std::string& s, size_t& i)
{
    const auto b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) > s.size()) return -1;
    int32_t cp = b & (0x3F >> extra);
    for (int k = 0; k < extra; ++k)
    {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (c & 0x3F);
        ++i;
    }
    return cp;
}

struct Glyph
{
    int x = 0, y = 0;  // the bitmap's top-left, pixels from the line's origin (y down)
    int width = 0, rows = 0;
    std::vector<uint8_t> coverage;
};

float Straight(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The glyph's coverage, one byte per pixel (0 to 255), whatever the face hands over: outlines
// render to bytes, but bitmap faces and the small-size strikes some outline faces embed come as
// one bit per pixel (rows padded to whole bytes), colour glyphs as BGRA (their alpha is the
// coverage), and rows may run bottom-up (a negative pitch). False when the glyph cannot be read.
const uint8_t* RowOf(const FT_Bitmap& bitmap, int r)
{
    const ptrdiff_t pitch = bitmap.pitch;
    return pitch >= 0 ? bitmap.buffer + r * pitch : bitmap.buffer + (static_cast<ptrdiff_t>(bitmap.rows) - 1 - r) * -pitch;
}

bool ReadCoverage(FT_Library library, const FT_Bitmap& bitmap, int width, int rows, std::vector<uint8_t>& coverage)
{
    coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0);
    if (width == 0 || rows == 0) return true;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA)
    {
        for (int r = 0; r < rows; ++r)
        {
            const uint8_t* line = RowOf(bitmap, r);
            for (int c = 0; c < width; ++c) coverage[static_cast<size_t>(r) * width + c] = line[c * 4 + 3];
        }
        return true;
    }
    FT_Bitmap grey;
    FT_Bitmap_Init(&grey);
    // Alignment 1: rows of exactly width bytes, top row first.
    if (FT_Bitmap_Convert(library, &bitmap, &grey, 1) != 0 || grey.pixel_mode != FT_PIXEL_MODE_GRAY ||
        static_cast<int>(grey.width) != width || static_cast<int>(grey.rows) != rows)
    {
        FT_Bitmap_Done(library, &grey);
        return false;
    }
    // Converted bits and 2- or 4-bit levels keep their own scale (0..1, 0..3, 0..15).
    const int top = grey.num_grays > 1 ? grey.num_grays - 1 : 255;
    for (int r = 0; r < rows; ++r)
    {
        const uint8_t* line = RowOf(grey, r);
        for (int c = 0; c < width; ++c)
            coverage[static_cast<size_t>(r) * width + c] =
                static_cast<uint8_t>(std::min(255, (std::min<int>(line[c], top) * 255 + top / 2) / top));
    }
    FT_Bitmap_Done(library, &grey);
    return true;
}
}

const std::vector<std::string>& InstalledFontFamilies()
{
    static const std::vector<std::string> families = [] {
        std::vector<std::string> names;
        if (!EnsureFontconfig()) return names;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        if (set)
        {
            for (int i = 0; i < set->nfont; ++i)
            {
                FcChar8* name = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
                    names.emplace_back(reinterpret_cast<const char*>(name));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }();
    return families;
}

bool IsFontFamilyInstalled(const std::string& family)
{
    const auto& names = InstalledFontFamilies();
    return std::binary_search(names.begin(), names.end(), family);
}

std::optional<FontFace> FindFontFamily(const std::string& family)
{
    if (family.empty()) return std::nullopt;
    std::optional<FontFace> face = Match(family.c_str());
    // fontconfig always answers with some font; one of another family means this one is absent.
    if (!face || strcasecmp(face->family.c_str(), family.c_str()) != 0) return std::nullopt;
    return face;
}

std::optional<FontFace> DefaultFontFace() { return Match("sans-serif"); }

std::optional<FontFace> ArialOrMetricCompatibleFace()
{
    if (std::optional<FontFace> arial = FindFontFamily("Arial")) return arial;
    if (std::optional<FontFace> liberation = FindFontFamily("Liberation Sans")) return liberation;
    return DefaultFontFace();
}

TextImage RenderTextLine(const std::string& text, const FontFace& face, int pixelSize, const TextColor& textColor,
                         const TextColor& background, int maxSide)
{
    TextImage image;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return image;
    FT_Face ftFace = nullptr;
    if (FT_New_Face(library, face.file.c_str(), face.index, &ftFace) != 0 ||
        FT_Set_Pixel_Sizes(ftFace, 0, static_cast<FT_UInt>(std::max(pixelSize, 1))) != 0)
    {
        if (ftFace) FT_Done_Face(ftFace);
        FT_Done_FreeType(library);
        return image;
    }
    const int ascender = static_cast<int>((ftFace->size->metrics.ascender + 63) >> 6);
    const int descender = static_cast<int>(-((-ftFace->size->metrics.descender + 63) >> 6));
    std::vector<Glyph> glyphs;
    FT_Pos pen = 0;  // 26.6
    FT_UInt previous = 0;
    int inkRight = 0;
    for (size_t i = 0; i < text.size();)
    {
        const int32_t cp = NextCodePoint(text, i);
        if (cp < 0) continue;
        const FT_UInt index = FT_Get_Char_Index(ftFace, static_cast<FT_ULong>(cp));
        if (previous && index && FT_HAS_KERNING(ftFace))
        {
            FT_Vector kerning{};
            if (FT_Get_Kerning(ftFace, previous, index, FT_KERNING_DEFAULT, &kerning) == 0) pen += kerning.x;
        }
        previous = index;
        // Unhinted: the outlines as designed, the same at every size and on every machine.
        if (FT_Load_Glyph(ftFace, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
        const FT_GlyphSlot slot = ftFace->glyph;
        Glyph g;
        g.x = static_cast<int>(pen >> 6) + slot->bitmap_left;
        g.y = ascender - slot->bitmap_top;
        g.width = static_cast<int>(slot->bitmap.width);
        g.rows = static_cast<int>(slot->bitmap.rows);
        // A glyph that cannot be read leaves a gap of its own width.
        if (!ReadCoverage(library, slot->bitmap, g.width, g.rows, g.coverage)) g.width = g.rows = 0;
        inkRight = std::max(inkRight, g.x + g.width);
        pen += slot->advance.x;
        glyphs.push_back(std::move(g));
    }
    FT_Done_Face(ftFace);
    FT_Done_FreeType(library);

    image.width = std::max(static_cast<int>((pen + 63) >> 6), inkRight);
    image.height = ascender - descender;
    if (image.width < 1 || image.height < 1) return TextImage{};
    if (maxSide > 0 && (image.width > maxSide || image.height > maxSide)) return image;
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    std::vector<float> cover(count, 0.0f);
    for (const Glyph& g : glyphs)
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.width; ++c)
            {
                const int x = g.x + c, y = g.y + r;
                if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
                float& a = cover[static_cast<size_t>(y) * image.width + x];
                a = std::min(1.0f, a + g.coverage[static_cast<size_t>(r) * g.width + c] / 255.0f);
            }
    image.rgba.resize(count * 4);
    const float ba = Straight(background[3]);
    for (size_t p = 0; p < count; ++p)
    {
        // The text over the background, kept as straight (not premultiplied) colour.
        const float sa = Straight(textColor[3]) * cover[p];
        const float a = sa + ba * (1.0f - sa);
        for (int c = 0; c < 3; ++c)
        {
            const float v = a > 0.0f ? (Straight(textColor[c]) * sa + Straight(background[c]) * ba * (1.0f - sa)) / a
                                     : 0.0f;
            image.rgba[p * 4 + c] = static_cast<uint8_t>(std::lround(v * 255.0f));
        }
        image.rgba[p * 4 + 3] = static_cast<uint8_t>(std::lround(a * 255.0f));
    }
    return image;
}
