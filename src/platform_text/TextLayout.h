// Text in installed fonts: the families fontconfig knows, the file of one family, and one line
// of text rasterised by FreeType into a straight-alpha RGBA picture exactly as large as the
// laid-out line. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FontFace
{
    std::string family;  // the family name fontconfig gives the file
    std::string file;
    int index = 0;       // the face inside the file
};

// Every installed family name, sorted, each once; read once and kept (as the font list of the
// face drop-down is).
const std::vector<std::string>& InstalledFontFamilies();
// True when the name is one of InstalledFontFamilies (exact, case-sensitive).
bool IsFontFamilyInstalled(const std::string& family);
// The installed face of the family; none when fontconfig would substitute another family.
std::optional<FontFace> FindFontFamily(const std::string& family);
// The face drawn when neither a family nor its fallback is installed: the system's sans-serif.
std::optional<FontFace> DefaultFontFace();
// Arial where it is installed, else Liberation Sans (drawn to Arial's metrics), else the
// system's sans-serif.
std::optional<FontFace> ArialOrMetricCompatibleFace();

struct TextImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // straight alpha, top row first
};

using TextColor = std::array<float, 4>;  // RGBA, 0..1

// One left-aligned line of UTF-8 text at pixelSize pixels per em: width is the pen advance
// (or the ink, when a glyph reaches further), height the face's ascender to descender. The
// background fills the picture, the text is laid over it. Bytes that are no UTF-8 character
// (a cut one at the end) are skipped. Empty picture when the font cannot be opened. A line
// wider or taller than maxSide (when above 0) is measured but not drawn: its size comes back
// with no pixels.
TextImage RenderTextLine(const std::string& text, const FontFace& face, int pixelSize, const TextColor& textColor,
                         const TextColor& background, int maxSide = 0);

struct TextSize
{
    int width = 0;
    int height = 0;
};

// A face opened once for many lines: the lines of a block, or every size a fitting tries. A
// line is laid out, rendered and measured as RenderTextLine does it.
class OpenedFontFace
{
public:
    explicit OpenedFontFace(const FontFace& face);
    ~OpenedFontFace();
    OpenedFontFace(const OpenedFontFace&) = delete;
    OpenedFontFace& operator=(const OpenedFontFace&) = delete;

    bool IsOpen() const;
    // RenderTextLine on this face.
    TextImage Render(const std::string& text, int pixelSize, const TextColor& textColor, const TextColor& background,
                     int maxSide = 0);
    // The size Render gives the line, from the glyphs' metrics: nothing is rasterised. 0 x 0
    // where Render gives an empty picture.
    TextSize Measure(const std::string& text, int pixelSize);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

// The work text layout has done since the program started: font faces opened and glyphs
// rasterised. Main thread only, as the layout is.
struct TextLayoutWork
{
    uint64_t facesOpened = 0;
    uint64_t glyphsRasterised = 0;
};
const TextLayoutWork& TextLayoutWorkDone();
