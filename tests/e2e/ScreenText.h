// Finds a label on a screenshot of the running program: the label is drawn here with the
// program's own interface face (the same font file and size through the same FreeType
// rasteriser, filtered the way the GL back end samples it) and matched by correlation, so a menu item, a button or a
// context-menu entry is found where the program drew it, whatever the layout around it.
#pragma once

#include "e2e/PngImage.h"

#include <string>
#include <vector>

namespace vxtest
{
struct ScreenPoint
{
    int x = 0, y = 0;
};

// A rectangle in pixels; an empty one (w or h 0) stands for the whole picture.
struct ScreenBox
{
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    ScreenPoint Centre() const { return {x + w / 2, y + h / 2}; }
    bool Contains(ScreenPoint p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    ScreenBox Grown(int by) const { return {x - by, y - by, w + 2 * by, h + 2 * by}; }
};

struct TextMatch
{
    ScreenBox box;       // the label's ink-and-line box: its width is the text's advance
    double score = 0.0;  // correlation with the drawn label, 1 for the same pixels
};

// The interface face's pixel height at UI scale 1 ("DPIScale" 1.0). FindText takes 14 as the
// status bar's face and any other size as the text face that node canvases draw in by zoom.
constexpr float kInterfaceFontPixels = 16.0f;

// Every place in within (whole picture when empty) where label is drawn, light on a darker
// ground or dark on a lighter one, best first; places that overlap a better one are left out.
std::vector<TextMatch> FindText(const PngImage& picture, const std::string& label, ScreenBox within = {},
                                double minScore = 0.95, float fontPixels = kInterfaceFontPixels);

// The label's size in pixels as the program lays it out (advance width, line height).
ScreenPoint TextSize(const std::string& label, float fontPixels = kInterfaceFontPixels);
}
