// Limited-range YUV from the luma weights of each standard, one matrix for both directions so
// that a picture sent and received again comes back as it left.
#include "devices/video/deltacast/DeltacastFrameConversion.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace deltacast
{
namespace
{
struct Weights
{
    float kr, kg, kb;
};

// The three luma weights, green's from the standard's two.
Weights AllWeightsOf(YuvMatrix m)
{
    const vxvideo::LumaWeights w = vxvideo::WeightsOf(m);
    return {float(w.kr), float(1.0 - w.kr - w.kb), float(w.kb)};
}

// Normalised luma and colour differences (Y' in 0..1, Pb and Pr in -0.5..0.5) of an RGB byte
// triple.
struct Ypp
{
    float y, pb, pr;
};

Ypp ToYpp(const Weights& w, const uint8_t* rgb)
{
    const float r = rgb[0] / 255.0f, g = rgb[1] / 255.0f, b = rgb[2] / 255.0f;
    const float y = w.kr * r + w.kg * g + w.kb * b;
    return {y, (b - y) / (2.0f * (1.0f - w.kb)), (r - y) / (2.0f * (1.0f - w.kr))};
}

uint8_t Byte(float v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

void FromYpp(const Weights& w, float y, float pb, float pr, uint8_t* rgba)
{
    const float r = y + 2.0f * (1.0f - w.kr) * pr;
    const float b = y + 2.0f * (1.0f - w.kb) * pb;
    const float g = (y - w.kr * r - w.kb * b) / w.kg;
    rgba[0] = Byte(r * 255.0f);
    rgba[1] = Byte(g * 255.0f);
    rgba[2] = Byte(b * 255.0f);
    rgba[3] = 255;
}

// 10-bit limited-range codes.
uint32_t Luma10(float y) { return uint32_t(std::clamp(std::lround(64.0f + 876.0f * y), 4L, 1019L)); }
uint32_t Chroma10(float p) { return uint32_t(std::clamp(std::lround(512.0f + 896.0f * p), 4L, 1019L)); }
float LumaOf10(uint32_t v) { return (float(v) - 64.0f) / 876.0f; }
float ChromaOf10(uint32_t v) { return (float(v) - 512.0f) / 896.0f; }

uint32_t ReadWord(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void WriteWord(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

bool Fits(size_t have, size_t need) { return need != 0 && have >= need; }

// The same matrices in 16.16 fixed point over 8-bit codes, for the per-frame UYVY paths.
struct FixedTables
{
    int32_t y[256], rv[256], gu[256], gv[256], bu[256];  // decode: contributions in 1/65536 of a level
    int32_t yr, yg, yb;                                   // encode: luma weights
    int32_t ur, ug, ub, vr, vg, vb;                       // encode: chroma weights
};

int32_t Fixed(double v) { return int32_t(std::lround(v * 65536.0)); }

FixedTables MakeTables(YuvMatrix m)
{
    const Weights w = AllWeightsOf(m);
    const double kr = w.kr, kg = w.kg, kb = w.kb;
    FixedTables t{};
    for (int i = 0; i < 256; ++i)
    {
        const double y = 255.0 * (i - 16) / 219.0, p = 255.0 * (i - 128) / 224.0;
        t.y[i] = Fixed(y);
        t.rv[i] = Fixed(2.0 * (1.0 - kr) * p);
        t.bu[i] = Fixed(2.0 * (1.0 - kb) * p);
        t.gu[i] = Fixed(-kb * 2.0 * (1.0 - kb) / kg * p);
        t.gv[i] = Fixed(-kr * 2.0 * (1.0 - kr) / kg * p);
    }
    const double ys = 219.0 / 255.0, cs = 224.0 / 255.0;
    t.yr = Fixed(ys * kr), t.yg = Fixed(ys * kg), t.yb = Fixed(ys * kb);
    const double cb = cs / (2.0 * (1.0 - kb)), cr = cs / (2.0 * (1.0 - kr));
    t.ur = Fixed(-cb * kr), t.ug = Fixed(-cb * kg), t.ub = Fixed(cb * (1.0 - kb));
    t.vr = Fixed(cr * (1.0 - kr)), t.vg = Fixed(-cr * kg), t.vb = Fixed(-cr * kb);
    return t;
}

const FixedTables& TablesOf(YuvMatrix m)
{
    static const FixedTables k601 = MakeTables(YuvMatrix::Bt601), k709 = MakeTables(YuvMatrix::Bt709);
    return m == YuvMatrix::Bt709 ? k709 : k601;
}

inline uint8_t ClampFixed(int32_t v)
{
    v = (v + 32768) >> 16;
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
}  // namespace

size_t UyvyFrameBytes(int width, int height)
{
    return width > 0 && height > 0 && width % 2 == 0 ? size_t(width) * 2 * size_t(height) : 0;
}

size_t V210RowBytes(int width) { return width > 0 && width % 2 == 0 ? (size_t(width) + 47) / 48 * 128 : 0; }

size_t V210FrameBytes(int width, int height) { return height > 0 ? V210RowBytes(width) * size_t(height) : 0; }

size_t BgrFrameBytes(int width, int height) { return width > 0 && height > 0 ? size_t(width) * 3 * size_t(height) : 0; }

size_t RgbaFrameBytes(int width, int height) { return width > 0 && height > 0 ? size_t(width) * 4 * size_t(height) : 0; }

bool UyvyToRgba(const uint8_t* src, size_t srcBytes, int width, int height, YuvMatrix matrix, uint8_t* dst,
                size_t dstBytes)
{
    if (!src || !dst || !Fits(srcBytes, UyvyFrameBytes(width, height)) || !Fits(dstBytes, RgbaFrameBytes(width, height)))
        return false;
    const FixedTables& t = TablesOf(matrix);
    const size_t pairs = size_t(width / 2) * size_t(height);
    for (size_t i = 0; i < pairs; ++i)
    {
        const uint8_t* s = src + i * 4;
        const int32_t r = t.rv[s[2]], g = t.gu[s[0]] + t.gv[s[2]], b = t.bu[s[0]];
        uint8_t* d = dst + i * 8;
        for (int k = 0; k < 2; ++k, d += 4)
        {
            const int32_t y = t.y[s[1 + 2 * k]];
            d[0] = ClampFixed(y + r);
            d[1] = ClampFixed(y + g);
            d[2] = ClampFixed(y + b);
            d[3] = 255;
        }
    }
    return true;
}

bool RgbaToUyvy(const uint8_t* src, size_t srcBytes, int width, int height, YuvMatrix matrix, uint8_t* dst,
                size_t dstBytes)
{
    if (!src || !dst || !Fits(srcBytes, RgbaFrameBytes(width, height)) || !Fits(dstBytes, UyvyFrameBytes(width, height)))
        return false;
    const FixedTables& t = TablesOf(matrix);
    const size_t pairs = size_t(width / 2) * size_t(height);
    for (size_t i = 0; i < pairs; ++i)
    {
        const uint8_t* a = src + i * 8;
        const uint8_t* b = a + 4;
        const int32_t r = a[0] + b[0], g = a[1] + b[1], bl = a[2] + b[2];  // pair sums for the shared chroma
        uint8_t* d = dst + i * 4;
        d[0] = ClampFixed((128 << 16) + (t.ur * r + t.ug * g + t.ub * bl) / 2);
        d[1] = ClampFixed((16 << 16) + t.yr * a[0] + t.yg * a[1] + t.yb * a[2]);
        d[2] = ClampFixed((128 << 16) + (t.vr * r + t.vg * g + t.vb * bl) / 2);
        d[3] = ClampFixed((16 << 16) + t.yr * b[0] + t.yg * b[1] + t.yb * b[2]);
    }
    return true;
}

bool V210ToRgba(const uint8_t* src, size_t srcBytes, int width, int height, YuvMatrix matrix, uint8_t* dst,
                size_t dstBytes)
{
    if (!src || !dst || !Fits(srcBytes, V210FrameBytes(width, height)) || !Fits(dstBytes, RgbaFrameBytes(width, height)))
        return false;
    const Weights w = AllWeightsOf(matrix);
    const size_t rowBytes = V210RowBytes(width);
    std::vector<uint32_t> y(size_t(width) + 6), cb(size_t(width) / 2 + 3), cr(size_t(width) / 2 + 3);
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* s = src + size_t(row) * rowBytes;
        // Unpack the row's samples in order: Cb Y Cr Y, pair by pair.
        size_t yi = 0, ci = 0;
        for (int block = 0; block * 6 < width; ++block)
        {
            uint32_t v[12];
            for (int k = 0; k < 4; ++k)
            {
                const uint32_t word = ReadWord(s + block * 16 + k * 4);
                v[k * 3] = word & 0x3FF;
                v[k * 3 + 1] = (word >> 10) & 0x3FF;
                v[k * 3 + 2] = (word >> 20) & 0x3FF;
            }
            for (int pair = 0; pair < 3; ++pair)
            {
                cb[ci] = v[pair * 4];
                y[yi] = v[pair * 4 + 1];
                cr[ci] = v[pair * 4 + 2];
                y[yi + 1] = v[pair * 4 + 3];
                ++ci;
                yi += 2;
            }
        }
        uint8_t* d = dst + size_t(row) * size_t(width) * 4;
        for (int x = 0; x < width; ++x)
            FromYpp(w, LumaOf10(y[size_t(x)]), ChromaOf10(cb[size_t(x) / 2]), ChromaOf10(cr[size_t(x) / 2]), d + x * 4);
    }
    return true;
}

bool RgbaToV210(const uint8_t* src, size_t srcBytes, int width, int height, YuvMatrix matrix, uint8_t* dst,
                size_t dstBytes)
{
    if (!src || !dst || !Fits(srcBytes, RgbaFrameBytes(width, height)) || !Fits(dstBytes, V210FrameBytes(width, height)))
        return false;
    const Weights w = AllWeightsOf(matrix);
    const size_t rowBytes = V210RowBytes(width);
    const size_t padded = rowBytes / 128 * 48;
    std::vector<uint32_t> y(padded), cb(padded / 2), cr(padded / 2);
    for (int row = 0; row < height; ++row)
    {
        const uint8_t* s = src + size_t(row) * size_t(width) * 4;
        std::fill(y.begin(), y.end(), 64u);
        std::fill(cb.begin(), cb.end(), 512u);
        std::fill(cr.begin(), cr.end(), 512u);
        for (int x = 0; x < width; x += 2)
        {
            const Ypp a = ToYpp(w, s + x * 4), b = ToYpp(w, s + x * 4 + 4);
            y[size_t(x)] = Luma10(a.y);
            y[size_t(x) + 1] = Luma10(b.y);
            cb[size_t(x) / 2] = Chroma10((a.pb + b.pb) * 0.5f);
            cr[size_t(x) / 2] = Chroma10((a.pr + b.pr) * 0.5f);
        }
        uint8_t* d = dst + size_t(row) * rowBytes;
        for (size_t block = 0; block * 6 < padded; ++block)
        {
            const size_t p = block * 6, c = block * 3;
            WriteWord(d + block * 16, cb[c] | y[p] << 10 | cr[c] << 20);
            WriteWord(d + block * 16 + 4, y[p + 1] | cb[c + 1] << 10 | y[p + 2] << 20);
            WriteWord(d + block * 16 + 8, cr[c + 1] | y[p + 3] << 10 | cb[c + 2] << 20);
            WriteWord(d + block * 16 + 12, y[p + 4] | cr[c + 2] << 10 | y[p + 5] << 20);
        }
    }
    return true;
}

bool BgrToRgba(const uint8_t* src, size_t srcBytes, int width, int height, uint8_t* dst, size_t dstBytes)
{
    if (!src || !dst || !Fits(srcBytes, BgrFrameBytes(width, height)) || !Fits(dstBytes, RgbaFrameBytes(width, height)))
        return false;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
    {
        dst[i * 4] = src[i * 3 + 2];
        dst[i * 4 + 1] = src[i * 3 + 1];
        dst[i * 4 + 2] = src[i * 3];
        dst[i * 4 + 3] = 255;
    }
    return true;
}

bool RgbaToBgr(const uint8_t* src, size_t srcBytes, int width, int height, uint8_t* dst, size_t dstBytes)
{
    if (!src || !dst || !Fits(srcBytes, RgbaFrameBytes(width, height)) || !Fits(dstBytes, BgrFrameBytes(width, height)))
        return false;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i)
    {
        dst[i * 3] = src[i * 4 + 2];
        dst[i * 3 + 1] = src[i * 4 + 1];
        dst[i * 3 + 2] = src[i * 4];
    }
    return true;
}
}  // namespace deltacast
