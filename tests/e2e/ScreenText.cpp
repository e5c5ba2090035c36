#include "e2e/ScreenText.h"

#include "ui/UiFonts.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vxtest
{
namespace
{
// The face built the way the program builds it, with the program's own face table and Dear
// ImGui's FreeType rasteriser: the default face at 16 pixels, the status bar's narrow face at
// 14, and the text face at any other size (the sizes node canvases draw at by zoom).
// A label's characters, decoded from its UTF-8.
std::vector<unsigned> CharactersOf(const std::string& label)
{
    std::vector<unsigned> out;
    const char* at = label.c_str();
    const char* end = at + label.size();
    while (at < end)
    {
        unsigned c = 0;
        const int used = ImTextCharFromUtf8(&c, at, end);
        if (used <= 0) break;
        at += used;
        if (c != 0) out.push_back(c);
    }
    return out;
}

// The characters beyond Latin a label holds (a name in Chinese, say), as UTF-8: the face is
// built with them as the program's face holds them.
std::string WideCharactersOf(const std::string& label)
{
    std::string wide;
    for (unsigned c : CharactersOf(label))
        if (c > 0xFF)
        {
            char utf8[5] = {};
            ImTextCharToUtf8(utf8, c);
            if (wide.find(utf8) == std::string::npos) wide += utf8;
        }
    return wide;
}

struct InterfaceFace
{
    ImFontAtlas atlas;
    ImFont* font = nullptr;
    unsigned char* alpha = nullptr;
    int width = 0, height = 0;
    ImVector<ImWchar> ranges;

    InterfaceFace(float pixels, const std::string& wide)
    {
        atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
        const UiFontFile& file = pixels == kInterfaceFontPixels ? UiDefaultFontFile()
                                 : pixels == 14.0f              ? UiNarrowFontFile()
                                                                : UiTextFontFile();
        ImFontConfig cfg;
        cfg.SizePixels = pixels;
        cfg.FontNo = file.faceIndex;
        if (!wide.empty())
        {
            ImFontGlyphRangesBuilder builder;
            builder.AddRanges(atlas.GetGlyphRangesDefault());
            builder.AddText(wide.c_str());
            builder.BuildRanges(&ranges);
            cfg.GlyphRanges = ranges.Data;
        }
        font = atlas.AddFontFromFileTTF(file.path, pixels, &cfg);
        if (!font) font = atlas.AddFontDefault(&cfg);
        atlas.GetTexDataAsAlpha8(&alpha, &width, &height);
    }

    // The atlas sampled as GL_LINEAR samples it: texel centres at half steps, edges clamped.
    float Sample(float u, float v) const
    {
        const float tx = u * width - 0.5f, ty = v * height - 0.5f;
        const int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
        const float fx = tx - x0, fy = ty - y0;
        auto at = [this](int x, int y) {
            x = std::clamp(x, 0, width - 1);
            y = std::clamp(y, 0, height - 1);
            return alpha[y * width + x] / 255.0f;
        };
        const float top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
        const float bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
        return top * (1 - fy) + bottom * fy;
    }
};

const InterfaceFace& Face(float pixels, const std::string& label)
{
    static std::mutex lock;
    static std::map<std::pair<float, std::string>, std::unique_ptr<InterfaceFace>> faces;
    const std::string wide = WideCharactersOf(label);
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<InterfaceFace>& face = faces[{pixels, wide}];
    if (!face) face = std::make_unique<InterfaceFace>(pixels, wide);
    return *face;
}

float Advance(const InterfaceFace& face, const std::string& label)
{
    float x = 0.0f;
    for (unsigned c : CharactersOf(label))
        if (const ImFontGlyph* glyph = face.font->FindGlyph(static_cast<ImWchar>(c))) x += glyph->AdvanceX;
    return x;
}

// The label's coverage as the program draws it from a whole-pixel origin: each glyph's quad,
// sampled at pixel centres. The text starts one pixel in from the left edge.
struct Stamp
{
    int width = 0, height = 0;
    std::vector<float> coverage;
};

Stamp DrawLabel(const InterfaceFace& face, const std::string& label)
{
    Stamp stamp;
    stamp.width = static_cast<int>(std::ceil(Advance(face, label))) + 3;
    stamp.height = static_cast<int>(std::ceil(face.font->FontSize)) + 1;
    stamp.coverage.assign(static_cast<size_t>(stamp.width) * stamp.height, 0.0f);
    float x = 1.0f;
    for (unsigned c : CharactersOf(label))
    {
        const ImFontGlyph* glyph = face.font->FindGlyph(static_cast<ImWchar>(c));
        if (!glyph) continue;
        if (glyph->Visible)
        {
            const float qx0 = x + glyph->X0, qx1 = x + glyph->X1, qy0 = glyph->Y0, qy1 = glyph->Y1;
            for (int py = std::max(0, static_cast<int>(std::floor(qy0))); py < stamp.height; ++py)
            {
                const float cy = py + 0.5f;
                if (cy < qy0 || cy >= qy1) continue;
                const float v = glyph->V0 + (cy - qy0) / (qy1 - qy0) * (glyph->V1 - glyph->V0);
                for (int px = std::max(0, static_cast<int>(std::floor(qx0))); px < stamp.width; ++px)
                {
                    const float cx = px + 0.5f;
                    if (cx < qx0 || cx >= qx1) continue;
                    const float u = glyph->U0 + (cx - qx0) / (qx1 - qx0) * (glyph->U1 - glyph->U0);
                    float& a = stamp.coverage[static_cast<size_t>(py) * stamp.width + px];
                    a += face.Sample(u, v) * (1.0f - a);
                }
            }
        }
        x += glyph->AdvanceX;
    }
    return stamp;
}

bool Overlaps(const ScreenBox& a, const ScreenBox& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// A pixel of the label's stamp: where it lies from the place's corner, and how much ink it has.
struct Ink
{
    int offset;
    double coverage;
};

// Some of the stamp's pixels, whose correlation with a place is a cheap first judgement of it:
// a place passes when that correlation comes within the margin of the score the whole stamp
// must reach.
class Sample
{
public:
    Sample(std::vector<Ink> pixels, double margin) : mPixels(std::move(pixels)), mMargin(margin)
    {
        for (const Ink& i : mPixels) mSum += i.coverage, mSquares += i.coverage * i.coverage;
        mCount = static_cast<double>(mPixels.size());
        mSpread = mCount > 0.0 ? mSquares - mSum * mSum / mCount : 0.0;
    }

    // A sample without spread tells nothing and passes every place.
    bool Passes(const double* place, double minScore) const
    {
        if (mSpread <= 0.0) return true;
        double l = 0.0, ll = 0.0, tl = 0.0;
        for (const Ink& i : mPixels)
        {
            const double value = place[i.offset];
            l += value, ll += value * value, tl += i.coverage * value;
        }
        const double placeSpread = ll - l * l / mCount;
        return placeSpread > 0.0 && std::abs(tl - mSum * l / mCount) >= (minScore - mMargin) * std::sqrt(mSpread * placeSpread);
    }

private:
    std::vector<Ink> mPixels;
    double mMargin;
    double mSum = 0.0, mSquares = 0.0, mCount = 0.0, mSpread = 0.0;
};
}

ScreenPoint TextSize(const std::string& label, float fontPixels)
{
    const InterfaceFace& face = Face(fontPixels, label);
    return {static_cast<int>(std::ceil(Advance(face, label))), static_cast<int>(std::ceil(face.font->FontSize))};
}

std::vector<TextMatch> FindText(const PngImage& picture, const std::string& label, ScreenBox within,
                                double minScore, float fontPixels)
{
    std::vector<TextMatch> found;
    if (!picture.pixels || label.empty()) return found;
    const InterfaceFace& face = Face(fontPixels, label);
    const Stamp stamp = DrawLabel(face, label);

    ScreenBox area = within.Empty() ? ScreenBox{0, 0, picture.width, picture.height} : within;
    const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    const int x1 = std::min(area.x + area.w, picture.width), y1 = std::min(area.y + area.h, picture.height);
    const int w = x1 - x0, h = y1 - y0;
    if (w < stamp.width || h < stamp.height) return found;

    // Luminance of the area with summed tables of it and of its square, so that a place's
    // mean and spread cost four reads and flat ground is passed over at once.
    std::vector<double> lum(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const unsigned char* p = picture.At(x0 + x, y0 + y);
            lum[static_cast<size_t>(y) * w + x] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        }
    const int sw = w + 1;
    std::vector<double> sum(static_cast<size_t>(sw) * (h + 1), 0.0), sq(sum.size(), 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double l = lum[static_cast<size_t>(y) * w + x];
            const size_t i = static_cast<size_t>(y + 1) * sw + x + 1;
            sum[i] = l + sum[i - 1] + sum[i - sw] - sum[i - sw - 1];
            sq[i] = l * l + sq[i - 1] + sq[i - sw] - sq[i - sw - 1];
        }
    auto boxSum = [sw](const std::vector<double>& t, int x, int y, int bw, int bh) {
        return t[static_cast<size_t>(y + bh) * sw + x + bw] - t[static_cast<size_t>(y) * sw + x + bw] -
               t[static_cast<size_t>(y + bh) * sw + x] + t[static_cast<size_t>(y) * sw + x];
    };

    std::vector<Ink> ink;
    double st = 0.0, stt = 0.0;
    for (int y = 0; y < stamp.height; ++y)
        for (int x = 0; x < stamp.width; ++x)
        {
            const double c = stamp.coverage[static_cast<size_t>(y) * stamp.width + x];
            if (c <= 0.0) continue;
            ink.push_back({y * w + x, c});
            st += c;
            stt += c * c;
        }
    const double n = static_cast<double>(stamp.width) * stamp.height;
    const double stampSpread = stt - st * st / n;
    if (ink.empty() || stampSpread <= 0.0) return found;

    // A first look at a few of the label's pixels (its strongest ink and some of its ground)
    // passes over most places at a fraction of the full comparison's cost.
    std::vector<Ink> probe;
    {
        std::vector<Ink> strongest = ink;
        std::sort(strongest.begin(), strongest.end(), [](const Ink& a, const Ink& b) { return a.coverage > b.coverage; });
        const size_t step = std::max<size_t>(1, strongest.size() / 24);
        for (size_t i = 0; i < strongest.size(); i += step) probe.push_back(strongest[i]);
        const size_t inkCount = probe.size();
        for (int y = 0; y < stamp.height && probe.size() < inkCount * 2; y += 3)
            for (int x = (y / 3) % 4; x < stamp.width && probe.size() < inkCount * 2; x += 4)
                if (stamp.coverage[static_cast<size_t>(y) * stamp.width + x] == 0.0f) probe.push_back({y * w + x, 0.0});
    }
    // A glance before the look: every fourth of the probe's pixels (a quarter of its ink and of
    // its ground) with a looser bound turns most places away before the whole probe is read.
    std::vector<Ink> glancePixels;
    for (size_t i = 0; i < probe.size(); i += 4) glancePixels.push_back(probe[i]);
    const Sample glance(std::move(glancePixels), 0.45);
    const Sample look(std::move(probe), 0.25);

    std::vector<TextMatch> candidates;
    for (int y = 0; y + stamp.height <= h; ++y)
        for (int x = 0; x + stamp.width <= w; ++x)
        {
            const double sl = boxSum(sum, x, y, stamp.width, stamp.height);
            const double spread = boxSum(sq, x, y, stamp.width, stamp.height) - sl * sl / n;
            if (spread < n * 16.0) continue;  // a spread under 4 levels holds no text
            const double* base = lum.data() + static_cast<size_t>(y) * w + x;
            if (!glance.Passes(base, minScore) || !look.Passes(base, minScore)) continue;
            // Four sums side by side: one sum waits on each addition before the next.
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            size_t k = 0;
            for (; k + 4 <= ink.size(); k += 4)
            {
                s0 += ink[k].coverage * base[ink[k].offset];
                s1 += ink[k + 1].coverage * base[ink[k + 1].offset];
                s2 += ink[k + 2].coverage * base[ink[k + 2].offset];
                s3 += ink[k + 3].coverage * base[ink[k + 3].offset];
            }
            for (; k < ink.size(); ++k) s0 += ink[k].coverage * base[ink[k].offset];
            const double stl = (s0 + s1) + (s2 + s3);
            const double r = (stl - st * sl / n) / std::sqrt(stampSpread * spread);
            if (std::abs(r) >= minScore)
                candidates.push_back({{x0 + x + 1, y0 + y, stamp.width - 3, stamp.height - 1}, std::abs(r)});
        }
    std::sort(candidates.begin(), candidates.end(), [](const TextMatch& a, const TextMatch& b) { return a.score > b.score; });
    for (const TextMatch& c : candidates)
        if (std::none_of(found.begin(), found.end(), [&](const TextMatch& f) { return Overlaps(f.box, c.box); }))
            found.push_back(c);
    return found;
}
}
