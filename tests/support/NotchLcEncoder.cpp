/*
 * Turns an RGBA picture into a payload of 32-bit words and wraps it in a packet. The encoder fixes
 * the place of every control table first, then fills the tables while luma, chroma and alpha grow
 * as three separate streams. Each table entry holds a position within its own stream, so the
 * streams can be joined at the end: tables, chroma, alpha, luma. The picture generator at the
 * bottom makes input for it.
 */
#include "support/NotchLcEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vxtest
{
namespace
{
struct Yuv
{
    float y, u, v;  // each 0..1
};

// The inverse of the decoder's conversion (analogue YUV with U scaled by 0.436, V by 0.615).
Yuv ToYuv(float r, float g, float b)
{
    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
    // The divisors undo the 2.033 and 1.14 factors of NotchLcYuvToRgba8. Pure blue has y = 0.114,
    // so u = 0.886 / 2.033 = 0.436, which the next step maps to the top of 0..1.
    const float u = (b - y) / 2.033f;
    const float v = (r - y) / 1.14f;
    return {std::clamp(y, 0.0f, 1.0f), std::clamp((u / 0.436f + 1.0f) * 0.5f, 0.0f, 1.0f),
            std::clamp((v / 0.615f + 1.0f) * 0.5f, 0.0f, 1.0f)};
}

class Picture
{
public:
    Picture(const uint8_t* rgba, int width, int height) : m_rgba(rgba), m_width(width), m_height(height) {}
    const uint8_t* At(int x, int y) const
    {
        // Blocks may reach past the right and bottom edges, where the last column and row repeat:
        // at width 18 the fifth luma block asks for x 16 to 19, and 18 and 19 read pixel 17.
        x = std::clamp(x, 0, m_width - 1);
        y = std::clamp(y, 0, m_height - 1);
        return m_rgba + (static_cast<size_t>(y) * m_width + x) * 4;
    }
    Yuv YuvAt(int x, int y) const
    {
        const uint8_t* p = At(x, y);
        return ToYuv(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
    }
    int AlphaAt(int x, int y) const { return At(x, y)[3]; }

private:
    // Borrowed, so the caller's pixels must outlive the Picture.
    const uint8_t* m_rgba;
    int m_width, m_height;
};

// Bits appended low first into 32-bit words.
class BitWriter
{
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i)
        {
            // A word is opened only when its first bit arrives. Align moves m_bit to the end of
            // the last word, so the next Put opens a new one here, and a value may straddle two
            // words.
            if (m_bit % 32 == 0) m_words.push_back(0);
            m_words.back() |= ((value >> i) & 1u) << (m_bit % 32);
            ++m_bit;
        }
    }
    // Pads to the next word.
    void Align() { m_bit = static_cast<uint64_t>(m_words.size()) * 32; }
    uint64_t Bit() const { return m_bit; }
    const std::vector<uint32_t>& Words() const { return m_words; }

private:
    std::vector<uint32_t> m_words;
    uint64_t m_bit = 0;
};

// Maps lo to 0 and hi to levels, rounding to the nearest step: 250 in 100..400 with 3 levels gives
// 1.5, so 2. An empty range gives 0 and avoids dividing by zero.
int Quantise(float value, float lo, float hi, int levels)
{
    if (!(hi > lo)) return 0;
    return std::clamp(static_cast<int>(std::lround((value - lo) / (hi - lo) * levels)), 0, levels);
}

// One chroma set: the 4x4 control points spaced `spacing` pixels apart from (ox, oy).
void PutChromaSet(const Picture& picture, int ox, int oy, int spacing, bool flat, std::vector<uint32_t>& out)
{
    int u[16], v[16];
    int minU = 255, maxU = 0, minV = 255, maxV = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
        {
            const Yuv c = picture.YuvAt(ox + i * spacing, oy + j * spacing);
            u[j * 4 + i] = static_cast<int>(std::lround(c.u * 255.0f));
            v[j * 4 + i] = static_cast<int>(std::lround(c.v * 255.0f));
            minU = std::min(minU, u[j * 4 + i]);
            maxU = std::max(maxU, u[j * 4 + i]);
            minV = std::min(minV, v[j * 4 + i]);
            maxV = std::max(maxV, v[j * 4 + i]);
        }
    uint32_t weights = 0;
    if (flat)
    {
        // Adding 8 rounds the mean of 16 values to nearest. With minimum equal to maximum, both
        // range tests below fail and every weight becomes 0.
        int su = 0, sv = 0;
        for (int n = 0; n < 16; ++n) su += u[n], sv += v[n];
        minU = maxU = (su + 8) / 16;
        minV = maxV = (sv + 8) / 16;
    }
    for (int n = 0; n < 16; ++n)
    {
        // One weight serves both channels: the mean of where each sits in its range.
        float t = 0.0f, parts = 0.0f;
        // A channel without range is left out, so it neither divides by zero nor drags the mean
        // down. With U halfway and V at its maximum, t / parts is 0.75 and the weight is 2.
        if (maxU > minU) t += float(u[n] - minU) / float(maxU - minU), parts += 1.0f;
        if (maxV > minV) t += float(v[n] - minV) / float(maxV - minV), parts += 1.0f;
        const int w = parts > 0.0f ? std::clamp(static_cast<int>(std::lround(t / parts * 3.0f)), 0, 3) : 0;
        weights |= static_cast<uint32_t>(w) << (2 * n);
    }
    out.push_back(uint32_t(minU) | uint32_t(minV) << 8 | uint32_t(maxU) << 16 | uint32_t(maxV) << 24);
    out.push_back(weights);
}
}  // namespace

std::vector<uint8_t> EncodeNotchLcPayload(const uint8_t* rgba, int width, int height, const NotchLcEncodeOptions& options)
{
    const Picture picture(rgba, width, height);
    // Block counts round up, so partial blocks are coded too: 1920x1080 has 480x270 luma blocks
    // and 120x68 chroma blocks.
    const uint32_t bx = (width + 3) / 4, by = (height + 3) / 4;
    const uint32_t cx = (width + 15) / 16, cy = (height + 15) / 16, chromaBlocks = cx * cy;
    // Offsets count words from the payload's start, after ten header words. A 32x16 picture has 4
    // luma rows and 2 chroma blocks: chromaOffsets 14, lumaControl 16, alphaControl 48, and
    // chromaData 52 with alpha or 48 without.
    const uint32_t rowOffsets = 10, chromaOffsets = rowOffsets + by, lumaControl = chromaOffsets + chromaBlocks;
    const uint32_t alphaControl = lumaControl + 16 * chromaBlocks;
    const uint32_t chromaData = alphaControl + (options.alpha ? 2 * chromaBlocks : 0);

    std::vector<uint32_t> tables(chromaData, 0);
    // Luma: each block row a bit stream of its own, starting on a word.
    BitWriter luma;
    for (uint32_t row = 0; row < by; ++row)
    {
        luma.Align();
        // Counted in bytes from the start of the luma stream, unlike the word offsets of chroma
        // and alpha. At width 4 with mixed widths a row takes 40 bits, so the second row starts at
        // byte 8.
        tables[rowOffsets + row] = static_cast<uint32_t>(luma.Bit() / 8);
        for (uint32_t col = 0; col < bx; ++col)
        {
            int y12[16];
            int lo = 4095, hi = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i)
                {
                    const int v = static_cast<int>(
                        std::lround(picture.YuvAt(int(col * 4) + i, int(row * 4) + j).y * 4095.0f));
                    y12[j * 4 + i] = v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            int bits[4];
            for (int r = 0; r < 4; ++r)
                bits[r] = options.mixedLumaBits ? 1 + int((col * 7 + row * 3 + r) % 4) : 4;
            // Range in 12 bits each, then four widths less one in 2 bits each. Entries are packed
            // by row * bx + col; at 20x16 they fill 20 of the 32 words reserved, and the rest stay
            // zero.
            tables[lumaControl + row * bx + col] = uint32_t(lo) | uint32_t(hi) << 12 | uint32_t(bits[0] - 1) << 24 |
                                                   uint32_t(bits[1] - 1) << 26 | uint32_t(bits[2] - 1) << 28 |
                                                   uint32_t(bits[3] - 1) << 30;
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k)
                    luma.Put(uint32_t(Quantise(float(y12[r * 4 + k]), float(lo), float(hi), (1 << bits[r]) - 1)), bits[r]);
        }
    }
    luma.Align();

    // Chroma, block by block in row order.
    static const uint32_t kPatterns[] = {0u, 0b0101u, 0b1010u, 0b1111u};
    std::vector<uint32_t> chroma;
    for (uint32_t k = 0; k < chromaBlocks; ++k)
    {
        const int ox = int(k % cx) * 16, oy = int(k / cx) * 16;
        tables[chromaOffsets + k] = static_cast<uint32_t>(chroma.size());
        const uint32_t pattern = options.mixedChromaPatterns ? kPatterns[k % 4] : 0u;
        // The upper half flags quadrants of four 4x4 sets: readers that look at it find them,
        // readers that take any pattern bit clear as such are not misled.
        chroma.push_back(pattern | ((pattern != 0 && pattern != 0b1111u) ? 0x10000u : 0u));
        if (pattern == 0)
        {
            PutChromaSet(picture, ox, oy, 4, options.flatChroma, chroma);
            continue;
        }
        for (int q = 0; q < 4; ++q)
        {
            const int qx = ox + (q & 1) * 8, qy = oy + (q >> 1) * 8;
            if (pattern & (1u << q))
                PutChromaSet(picture, qx, qy, 2, options.flatChroma, chroma);
            else
                for (int s = 0; s < 4; ++s) PutChromaSet(picture, qx + (s & 1) * 4, qy + (s >> 1) * 4, 1, options.flatChroma, chroma);
        }
    }

    // Alpha: per chroma block sixteen 4x4 macro blocks, clear, opaque or coded.
    std::vector<uint32_t> alpha;
    if (options.alpha)
        for (uint32_t k = 0; k < chromaBlocks; ++k)
        {
            const int ox = int(k % cx) * 16, oy = int(k / cx) * 16;
            uint32_t codes = 0;
            // Where this block's first coded entry would go, written even if none follows. Clear
            // and opaque macro blocks add no data, so a reader finds an entry by counting the code
            // 2 blocks before it, two words each.
            tables[alphaControl + 2 * k + 1] = static_cast<uint32_t>(alpha.size());
            for (int m = 0; m < 16; ++m)
            {
                const int mx = ox + (m % 4) * 4, my = oy + (m / 4) * 4;
                int a[16], lo = 255, hi = 0;
                for (int n = 0; n < 16; ++n)
                {
                    a[n] = picture.AlphaAt(mx + n % 4, my + n / 4);
                    lo = std::min(lo, a[n]);
                    hi = std::max(hi, a[n]);
                }
                if (hi == 0) continue;  // code 0: clear
                if (lo == 255)
                {
                    codes |= 1u << (2 * m);
                    continue;
                }
                codes |= 2u << (2 * m);
                // Exactly 64 bits: two 8-bit limits and sixteen 3-bit steps. The last step is
                // shifted by 61, hence the 64-bit casts.
                uint64_t bits = uint64_t(lo) | uint64_t(hi) << 8;
                for (int n = 0; n < 16; ++n) bits |= uint64_t(Quantise(float(a[n]), float(lo), float(hi), 7)) << (16 + 3 * n);
                alpha.push_back(static_cast<uint32_t>(bits));
                alpha.push_back(static_cast<uint32_t>(bits >> 32));
            }
            tables[alphaControl + 2 * k] = codes;
        }

    const std::vector<uint32_t>& lumaWords = luma.Words();
    const uint32_t total = chromaData + uint32_t(chroma.size() + alpha.size() + lumaWords.size());
    // Units differ: entries 2 to 5 are word offsets, 7 and 8 word counts, 6 and 9 byte counts.
    // Luma has no offset of its own; it begins at entry 5 plus entries 7 and 8.
    tables[0] = uint32_t(width);
    tables[1] = uint32_t(height);
    tables[2] = chromaOffsets;
    tables[3] = lumaControl;
    tables[4] = alphaControl;
    tables[5] = chromaData;
    tables[6] = uint32_t(lumaWords.size() * 4);  // bytes
    tables[7] = uint32_t(chroma.size());
    tables[8] = uint32_t(alpha.size());
    tables[9] = total * 4;

    // This order must match the header, since the luma start is derived from the chroma and alpha
    // sizes.
    std::vector<uint32_t> words = tables;
    words.insert(words.end(), chroma.begin(), chroma.end());
    words.insert(words.end(), alpha.begin(), alpha.end());
    words.insert(words.end(), lumaWords.begin(), lumaWords.end());
    std::vector<uint8_t> bytes(words.size() * 4);
    // Shifting writes the low byte first whatever the host's byte order.
    for (size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    return bytes;
}

std::vector<uint8_t> NotchLcStoredPacket(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> packet(16 + payload.size());
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) packet[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(packet.data(), "1CLN", 4);  // "NLC1" read as a big-endian word
    put(4, static_cast<uint32_t>(payload.size()));
    // Equal to the payload size because nothing is compressed. NotchLcLz4Packet builds on this
    // packet and overwrites this word and the method.
    put(8, static_cast<uint32_t>(payload.size()));
    put(12, 2);
    std::memcpy(packet.data() + 16, payload.data(), payload.size());
    return packet;
}

std::vector<uint8_t> NotchLcTestPicture(int width, int height, int seed, bool coarseAlpha)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    // At least 1, so tiny pictures do not divide by a very small radius.
    const float cxf = width * 0.5f, cyf = height * 0.5f, radius = std::max(1.0f, std::min(cxf, cyf));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            // Bands are 9 pixels wide along x + y, and each seed step shifts them by 3.
            const int stripe = ((x + y + seed * 3) / 9) % 2;
            p[0] = static_cast<uint8_t>((x * 255) / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(stripe ? 200 : (y * 255) / std::max(1, height - 1));
            p[2] = static_cast<uint8_t>((seed * 40 + (width - x) * 128 / std::max(1, width)) & 0xff);
            // The coarse form measures from the block's centre, so all 16 pixels of an aligned 4x4
            // block share one distance and one alpha value.
            const float d = coarseAlpha ? std::hypot((x / 4) * 4 + 2 - cxf, (y / 4) * 4 + 2 - cyf) / radius
                                        : std::hypot(x - cxf, y - cyf) / radius;
            if (coarseAlpha)
            {
                p[3] = d < 0.6f ? 255 : 0;
                continue;
            }
            // 0.55 is the width of the ramp from 0.35 to 0.9: a distance of 0.79 gives 0.11 / 0.55
            // * 255 = 51.
            p[3] = d < 0.35f ? 255 : d > 0.9f ? 0 : static_cast<uint8_t>(std::lround((0.9f - d) / 0.55f * 255.0f));
        }
    return rgba;
}
}  // namespace vxtest
