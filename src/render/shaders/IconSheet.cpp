// Draws the icon sheet from the icon font with FreeType: each glyph scaled to fit its cell with
// a small margin and centred in it, white, its coverage as alpha.
#include "render/shaders/IconSheet.h"

#include "core/util/IconAtlasCells.h"
#include "core/util/LogMessage.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace
{
constexpr int kInk = kIconSheetCell - 4;  // the glyph's box inside a cell

struct FreeTypeFace
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FreeTypeFace()
    {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
        else if (FT_New_Face(library, IconFontFile(), 0, &face) != 0) face = nullptr;
    }
    ~FreeTypeFace()
    {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
};

// Renders the glyph so that its ink fits kInk x kInk; false when the font lacks it.
bool RenderGlyph(FT_Face face, std::uint32_t glyph, int quarterTurns)
{
    const FT_UInt index = FT_Get_Char_Index(face, glyph);
    if (index == 0) return false;
    FT_Matrix turn{0x10000, 0, 0, 0x10000};
    for (int t = 0; t < (quarterTurns & 3); ++t)
    {
        // A clockwise quarter turn in FreeType's y-up space, (x, y) -> (y, -x), after the turns so far.
        const FT_Matrix m = turn;
        turn = FT_Matrix{m.yx, m.yy, -m.xx, -m.xy};
    }
    for (int pixels = kInk; pixels >= 4; --pixels)
    {
        FT_Set_Transform(face, &turn, nullptr);
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) return false;
        const FT_Bitmap& b = face->glyph->bitmap;
        if (static_cast<int>(b.width) <= kInk && static_cast<int>(b.rows) <= kInk) return true;
    }
    return false;
}

// Lays the rendered glyph's coverage into the surface, centred in the cell at (x0, y0).
void PutGlyph(const FT_Bitmap& b, Surface8& s, int x0, int y0)
{
    const int ox = x0 + (kIconSheetCell - static_cast<int>(b.width)) / 2;
    const int oy = y0 + (kIconSheetCell - static_cast<int>(b.rows)) / 2;
    for (int r = 0; r < static_cast<int>(b.rows); ++r)
        for (int c = 0; c < static_cast<int>(b.width); ++c)
        {
            const int x = ox + c, y = oy + r;
            if (x < 0 || y < 0 || x >= s.width || y >= s.height) continue;
            s.pixels[(static_cast<std::size_t>(y) * s.width + x) * 4 + 3] = b.buffer[r * b.pitch + c];
        }
}

Surface8 WhiteTransparent(int width, int height)
{
    Surface8 s{width, height, 4, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4, 0)};
    for (std::size_t i = 0; i < s.pixels.size(); i += 4) s.pixels[i] = s.pixels[i + 1] = s.pixels[i + 2] = 255;
    return s;
}
}  // namespace

const char* IconFontFile() { return "/usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf"; }

Surface8 IconSheetSurface()
{
    FreeTypeFace font;
    if (!font.face)
    {
        LogMessage("OpenGL", LogLevel_Error, "Icon font \"%s\" could not be read", IconFontFile());
        return {};
    }
    Surface8 sheet = WhiteTransparent(kIconSheetWidth, kIconSheetHeight);
    int count = 0;
    const IconGlyph* table = IconGlyphTable(count);
    for (int i = 0; i < count; ++i)
    {
        int column = 0, row = 0;
        if (!IconAtlasCell(table[i].index, column, row)) continue;
        if (!RenderGlyph(font.face, table[i].glyph, table[i].quarterTurns))
        {
            LogMessage("OpenGL", LogLevel_Warning, "Icon %d: the icon font has no glyph U+%04X", table[i].index,
                       static_cast<unsigned>(table[i].glyph));
            continue;
        }
        PutGlyph(font.face->glyph->bitmap, sheet, column * kIconSheetCell, row * kIconSheetCell);
    }
    return sheet;
}
