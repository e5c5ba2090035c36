// The icon sheet of the editor: one glyph of the installed icon font per atlas index, drawn
// white with alpha into the cell of the 25 x 8 grid that the index maps to.
#pragma once

#include "render/shaders/DefaultTextures.h"

#include <cstdint>

constexpr int kIconSheetWidth = 800;
constexpr int kIconSheetHeight = 256;
constexpr int kIconSheetCell = 32;  // pixels of a cell, both ways

struct IconGlyph
{
    int index;              // atlas index
    std::uint32_t glyph;    // code point in the icon font
    int quarterTurns;       // turned clockwise by this many quarter turns
    const char* what;       // where the index is shown
};

// The table, one row per small atlas index 0 to 101, in index order.
const IconGlyph* IconGlyphTable(int& count);
// The icon font's file.
const char* IconFontFile();
// The sheet, top row first; an empty surface when the icon font cannot be read.
Surface8 IconSheetSurface();
