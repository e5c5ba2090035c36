#include "render/shaders/MarkBlocks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
// Samples a shape 4 x 4 times per pixel: mostly covered pixels are opaque, edge pixels get a
// faint digit. Every start draws both marks (some two million samples), so the shape is a
// plain callable the compiler can inline.
template <typename Coverage>
std::string BlockFrom(int width, int height, const Coverage& inside)
{
    std::string block(static_cast<std::size_t>(width) * height, ' ');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    if (inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f)) ++hits;
            char c = ' ';
            if (hits >= 8) c = '.';
            else if (hits > 0) c = static_cast<char>('0' + std::min(9, hits));
            block[static_cast<std::size_t>(y) * width + x] = c;
        }
    return block;
}

// Whether (px, py) lies closer than limit to the segment. The hypotenuse is never shorter than
// either side, so a side of limit or more settles it without the square root: the answer is
// the one std::hypot would give.
bool NearSegment(float px, float py, float ax, float ay, float bx, float by, float limit)
{
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    const float t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    if (std::fabs(ex) >= limit || std::fabs(ey) >= limit) return false;
    return std::hypot(ex, ey) < limit;
}

// The mark: a chevron followed by bars of falling length, inside a rounded frame.
auto Mark(float width, float height)
{
    return [width, height](float x, float y) {
        const float m = 6.0f, r = 18.0f, t = 4.0f;
        // Rounded frame outline. Inside the frame's straight part the distance is 0 and off
        // the outline; beyond r on either axis it is more than r: both without the root.
        const float cx = std::clamp(x, m + r, width - m - r), cy = std::clamp(y, m + r, height - m - r);
        const float fx = x - cx, fy = y - cy;
        if ((fx != 0.0f || fy != 0.0f) && std::fabs(fx) <= r && std::fabs(fy) <= r)
        {
            const float d = std::hypot(fx, fy);
            if (d <= r && d >= r - t) return true;
        }
        // Chevron.
        const float h = height - 2 * (m + 18.0f);
        const float top = m + 18.0f, left = m + 24.0f;
        if (NearSegment(x, y, left, top, left + h * 0.5f, top + h, 5.0f)) return true;
        if (NearSegment(x, y, left + h * 0.5f, top + h, left + h, top, 5.0f)) return true;
        // Bars.
        const float barsLeft = left + h + 20.0f;
        for (int i = 0; i < 3; ++i)
        {
            const float by = top + i * h / 2.5f;
            const float length = (width - m - 24.0f - barsLeft) * (1.0f - i * 0.25f);
            if (x >= barsLeft && x <= barsLeft + length && y >= by && y <= by + 8.0f) return true;
        }
        return false;
    };
}

}  // namespace

const std::string& SmallMarkBlock()
{
    static const std::string block = BlockFrom(300, 96, Mark(300, 96));
    return block;
}

const std::string& WideMarkBlock()
{
    static const std::string block = BlockFrom(960, 96, Mark(960, 96));
    return block;
}

const std::string& GrayRampBlock()
{
    static const std::string block = [] {
        std::string b(256 * 64, ' ');
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x) b[static_cast<std::size_t>(y) * 256 + x] = static_cast<char>(32 + (x * 94 + 127) / 255);
        return b;
    }();
    return block;
}
