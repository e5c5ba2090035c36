#include "platform_text/TextLayout.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>
#include <utility>
#include <strings.h>

namespace
{
TextLayoutWork gWork;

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

const TextLayoutWork& TextLayoutWorkDone() { return gWork; }

std::optional<FontFace> DefaultFontFace() { return Match("sans-serif"); }

std::optional<FontFace> ArialOrMetricCompatibleFace()
{
    if (std::optional<FontFace> arial = FindFontFamily("Arial")) return arial;
    if (std::optional<FontFace> liberation = FindFontFamily("Liberation Sans")) return liberation;
    return DefaultFontFace();
}

// ---- an opened face --------------------------------------------------------------------------

namespace
{
// One distinct glyph of a line at the line's size: the same glyph at the same size gives the same
// picture wherever it stands, so it is loaded (and rasterised) once however often it is used.
struct Shape
{
    bool loaded = false;  // false: the glyph could not be loaded and takes no place
    int left = 0, top = 0;  // bitmap_left, bitmap_top
    int width = 0, rows = 0;
    FT_Pos advance = 0;  // 26.6
    std::vector<uint8_t> coverage;
};

struct Placed
{
    int x = 0, y = 0;  // the bitmap's top-left, pixels from the line's origin (y down)
    size_t shape = 0;
};

struct LineLayout
{
    int width = 0, height = 0;
    std::vector<Shape> shapes;
    std::vector<Placed> glyphs;
};

// What the renderer would refuse to rasterise: a bitmap box beyond 16-bit coordinates.
bool BoxTooLarge(const FT_GlyphSlot slot)
{
    const long left = slot->bitmap_left, top = slot->bitmap_top;
    const long right = left + static_cast<long>(slot->bitmap.width), bottom = top - static_cast<long>(slot->bitmap.rows);
    return left < -0x8000 || right > 0x7FFF || bottom < -0x8000 || top > 0x7FFF;
}
}

struct OpenedFontFace::Impl
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int pixelSize = 0;  // the size set on the face, 0 for none

    bool SetSize(int size)
    {
        size = std::max(size, 1);
        if (size == pixelSize) return true;
        pixelSize = 0;
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) return false;
        pixelSize = size;
        return true;
    }

    // The line laid out at the size: every glyph's place and the line's size. With draw the
    // shapes carry their coverage; without, the glyphs' metrics are read and nothing is
    // rasterised (the loader gives the bitmap box a rendering would have).
    bool Layout(const std::string& text, int size, bool draw, LineLayout& line)
    {
        if (!face || !SetSize(size)) return false;
        const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        const int descender = static_cast<int>(-((-face->size->metrics.descender + 63) >> 6));
        std::vector<std::pair<FT_UInt, size_t>> known;  // glyph index -> shape, few per line
        FT_Pos pen = 0;  // 26.6
        FT_UInt previous = 0;
        int inkRight = 0;
        for (size_t i = 0; i < text.size();)
        {
            const int32_t cp = NextCodePoint(text, i);
            if (cp < 0) continue;
            const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(cp));
            if (previous && index && FT_HAS_KERNING(face))
            {
                FT_Vector kerning{};
                if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kerning) == 0) pen += kerning.x;
            }
            previous = index;
            auto at = std::find_if(known.begin(), known.end(), [index](const auto& k) { return k.first == index; });
            if (at == known.end())
            {
                known.emplace_back(index, line.shapes.size());
                at = known.end() - 1;
                line.shapes.push_back(LoadShape(index, draw));
            }
            const Shape& shape = line.shapes[at->second];
            if (!shape.loaded) continue;
            Placed g;
            g.x = static_cast<int>(pen >> 6) + shape.left;
            g.y = ascender - shape.top;
            g.shape = at->second;
            inkRight = std::max(inkRight, g.x + shape.width);
            pen += shape.advance;
            if (draw) line.glyphs.push_back(g);
        }
        line.width = std::max(static_cast<int>((pen + 63) >> 6), inkRight);
        line.height = ascender - descender;
        return true;
    }

    Shape LoadShape(FT_UInt index, bool draw)
    {
        Shape shape;
        // Unhinted: the outlines as designed, the same at every size and on every machine.
        if (draw) ++gWork.glyphsRasterised;
        if (FT_Load_Glyph(face, index, (draw ? FT_LOAD_RENDER : 0) | FT_LOAD_NO_HINTING) != 0) return shape;
        const FT_GlyphSlot slot = face->glyph;
        if (!draw && slot->format == FT_GLYPH_FORMAT_OUTLINE && BoxTooLarge(slot)) return shape;
        shape.loaded = true;
        shape.left = slot->bitmap_left;
        shape.top = slot->bitmap_top;
        shape.width = static_cast<int>(slot->bitmap.width);
        shape.rows = static_cast<int>(slot->bitmap.rows);
        shape.advance = slot->advance.x;
        // A glyph that cannot be read leaves a gap of its own width.
        if (draw && !ReadCoverage(library, slot->bitmap, shape.width, shape.rows, shape.coverage))
            shape.width = shape.rows = 0;
        return shape;
    }
};

OpenedFontFace::OpenedFontFace(const FontFace& face) : mImpl(std::make_unique<Impl>())
{
    if (FT_Init_FreeType(&mImpl->library) != 0)
    {
        mImpl->library = nullptr;
        return;
    }
    if (FT_New_Face(mImpl->library, face.file.c_str(), face.index, &mImpl->face) != 0)
    {
        mImpl->face = nullptr;
        return;
    }
    ++gWork.facesOpened;
}

OpenedFontFace::~OpenedFontFace()
{
    if (mImpl->face) FT_Done_Face(mImpl->face);
    if (mImpl->library) FT_Done_FreeType(mImpl->library);
}

bool OpenedFontFace::IsOpen() const { return mImpl->face != nullptr; }

TextSize OpenedFontFace::Measure(const std::string& text, int pixelSize)
{
    LineLayout line;
    if (!mImpl->Layout(text, pixelSize, false, line) || line.width < 1 || line.height < 1) return {};
    return {line.width, line.height};
}

TextImage OpenedFontFace::Render(const std::string& text, int pixelSize, const TextColor& textColor,
                                 const TextColor& background, int maxSide)
{
    TextImage image;
    LineLayout line;
    if (!mImpl->Layout(text, pixelSize, true, line)) return image;
    image.width = line.width;
    image.height = line.height;
    if (image.width < 1 || image.height < 1) return TextImage{};
    if (maxSide > 0 && (image.width > maxSide || image.height > maxSide)) return image;
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    std::vector<float> cover(count, 0.0f);
    for (size_t first = 0; first < line.glyphs.size();)
    {
        // A run of the same glyph in the same place (marks stacked on a letter) is laid down
        // pixel by pixel, each pixel taking the run's coverage as often as the run is long, until
        // it is full: the sums are those of laying the glyphs one by one.
        const Placed& g = line.glyphs[first];
        size_t last = first + 1;
        while (last < line.glyphs.size() && line.glyphs[last].shape == g.shape && line.glyphs[last].x == g.x &&
               line.glyphs[last].y == g.y)
            ++last;
        const size_t times = last - first;
        const Shape& shape = line.shapes[g.shape];
        for (int r = 0; r < shape.rows; ++r)
            for (int c = 0; c < shape.width; ++c)
            {
                const int x = g.x + c, y = g.y + r;
                if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
                const uint8_t v = shape.coverage[static_cast<size_t>(r) * shape.width + c];
                if (v == 0) continue;
                float& a = cover[static_cast<size_t>(y) * image.width + x];
                for (size_t k = 0; k < times && a < 1.0f; ++k) a = std::min(1.0f, a + v / 255.0f);
            }
        first = last;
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

TextImage RenderTextLine(const std::string& text, const FontFace& face, int pixelSize, const TextColor& textColor,
                         const TextColor& background, int maxSide)
{
    OpenedFontFace opened(face);
    return opened.Render(text, pixelSize, textColor, background, maxSide);
}
