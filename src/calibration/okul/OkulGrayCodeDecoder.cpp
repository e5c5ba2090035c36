// Row-at-a-time Gray-code decoding; see the header.
#include "calibration/okul/OkulGrayCodeDecoder.h"

#include <opencv2/structured_light/graycodepattern.hpp>

#include <algorithm>
#include <cmath>

int GrayCodeBits(int size)
{
    if (size <= 1) return 0;
    // The same expression as the pattern generator's, so that the counts agree at powers of 2.
    return static_cast<int>(std::ceil(std::log(static_cast<double>(size)) / std::log(2.0)));
}

int GrayCodeImageCount(int width, int height) { return 2 * (GrayCodeBits(width) + GrayCodeBits(height)) + 2; }

std::vector<cv::Mat> MakeGrayCodeImages(int width, int height)
{
    std::vector<cv::Mat> images;
    if (width <= 0 || height <= 0) return images;
    const cv::Ptr<cv::structured_light::GrayCodePattern> generator =
        cv::structured_light::GrayCodePattern::create(width, height);
    if (!generator || !generator->generate(images)) return {};
    cv::Mat black, white;
    generator->getImagesForShadowMasks(black, white);
    images.push_back(white);
    images.push_back(black);
    return images;
}

OkulGrayCodeDecoder::OkulGrayCodeDecoder(int width, int height)
    : m_width(width), m_height(height), m_columnBits(GrayCodeBits(width)), m_rowBits(GrayCodeBits(height))
{
}

bool OkulGrayCodeDecoder::CanDecode(const std::vector<cv::Mat>& patterns) const
{
    if (static_cast<int>(patterns.size()) < PatternImageCount() || PatternImageCount() == 0) return false;
    // More than 16 bits a side does not fit the 16-bit codes.
    if (m_columnBits > 16 || m_rowBits > 16) return false;
    const cv::Size size = patterns[0].size();
    for (int i = 0; i < PatternImageCount(); ++i)
    {
        const cv::Mat& image = patterns[i];
        if (image.empty() || image.type() != CV_8UC1 || image.size() != size) return false;
    }
    return true;
}

namespace
{
// Binary from Gray code: each bit is the XOR of itself and every higher bit.
inline uint32_t OkulGrayToBinary(uint32_t gray)
{
    gray ^= gray >> 1;
    gray ^= gray >> 2;
    gray ^= gray >> 4;
    gray ^= gray >> 8;
    return gray;
}
} // namespace

bool OkulGrayCodeDecoder::DecodePixel(const std::vector<cv::Mat>& patterns, int x, int y, cv::Point& projector) const
{
    bool flag = false;
    uint32_t column = 0;
    uint32_t row = 0;
    const int threshold = m_whiteThreshold;
    for (int bit = 0; bit < m_columnBits; ++bit)
    {
        const int a = patterns[2 * bit].ptr<uint8_t>(y)[x];
        const int b = patterns[2 * bit + 1].ptr<uint8_t>(y)[x];
        if (std::abs(a - b) < threshold) flag = true;
        column = (column << 1) | (a > b ? 1u : 0u);
    }
    const int rowBase = 2 * m_columnBits;
    for (int bit = 0; bit < m_rowBits; ++bit)
    {
        const int a = patterns[rowBase + 2 * bit].ptr<uint8_t>(y)[x];
        const int b = patterns[rowBase + 2 * bit + 1].ptr<uint8_t>(y)[x];
        if (std::abs(a - b) < threshold) flag = true;
        row = (row << 1) | (a > b ? 1u : 0u);
    }
    const int px = static_cast<int>(OkulGrayToBinary(column));
    const int py = static_cast<int>(OkulGrayToBinary(row));
    if (py >= m_height || px >= m_width) flag = true;
    projector = cv::Point(px, py);
    return flag;
}

bool OkulGrayCodeDecoder::DecodeRect(const std::vector<cv::Mat>& patterns, cv::Rect rect, cv::Mat& columns,
                                     cv::Mat& rows, cv::Mat& flags) const
{
    if (!CanDecode(patterns)) return false;
    rect &= cv::Rect(0, 0, patterns[0].cols, patterns[0].rows);
    columns.create(rect.height, rect.width, CV_16UC1);
    rows.create(rect.height, rect.width, CV_16UC1);
    flags.create(rect.height, rect.width, CV_8UC1);
    if (rect.empty()) return true;

    // A pattern and its inverse differ by less than the threshold when |a - b| < t; with t of
    // 256 or more every pixel is flagged, with t of 0 or less none is.
    const int threshold = std::clamp(m_whiteThreshold, 0, 256);
    const int n = rect.width;
    std::vector<uint16_t> code(n);
    std::vector<uint8_t> low(n);
    const auto accumulate = [&](int first, int bits, int y, uint16_t* out) {
        std::fill(code.begin(), code.end(), uint16_t(0));
        for (int bit = 0; bit < bits; ++bit)
        {
            const uint8_t* a = patterns[first + 2 * bit].ptr<uint8_t>(y) + rect.x;
            const uint8_t* b = patterns[first + 2 * bit + 1].ptr<uint8_t>(y) + rect.x;
            uint16_t* c = code.data();
            uint8_t* l = low.data();
            for (int i = 0; i < n; ++i)
            {
                const int av = a[i];
                const int bv = b[i];
                const int d = av > bv ? av - bv : bv - av;
                l[i] |= static_cast<uint8_t>(d < threshold);
                c[i] = static_cast<uint16_t>((c[i] << 1) | static_cast<uint16_t>(av > bv));
            }
        }
        for (int i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(OkulGrayToBinary(code[i]));
    };
    for (int r = 0; r < rect.height; ++r)
    {
        const int y = rect.y + r;
        std::fill(low.begin(), low.end(), uint8_t(0));
        uint16_t* cx = columns.ptr<uint16_t>(r);
        uint16_t* cy = rows.ptr<uint16_t>(r);
        accumulate(0, m_columnBits, y, cx);
        accumulate(2 * m_columnBits, m_rowBits, y, cy);
        uint8_t* f = flags.ptr<uint8_t>(r);
        for (int i = 0; i < n; ++i)
            f[i] = static_cast<uint8_t>(low[i] | (cx[i] >= m_width) | (cy[i] >= m_height));
    }
    return true;
}

bool OkulGrayCodeDecoder::DecodeAll(const std::vector<cv::Mat>& patterns, cv::Mat& columns, cv::Mat& rows,
                                    cv::Mat& flags) const
{
    if (patterns.empty()) return false;
    return DecodeRect(patterns, cv::Rect(0, 0, patterns[0].cols, patterns[0].rows), columns, rows, flags);
}
