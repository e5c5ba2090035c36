// Decoding Gray-code captures into projector pixels: the patterns of OpenCV's structured-light
// Gray code (columns, then rows, each pattern followed by its inverse), read a whole row of
// pixels at a time. The answer at every pixel, projector pixel and flag alike, is the one
// OpenCV's GrayCodePattern::getProjPixel gives for the same images and white threshold.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

class OkulGrayCodeDecoder
{
public:
    OkulGrayCodeDecoder(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int ColumnBits() const { return m_columnBits; }
    int RowBits() const { return m_rowBits; }
    // Patterns and inverses, without the white and the black image.
    int PatternImageCount() const { return 2 * (m_columnBits + m_rowBits); }
    void SetWhiteThreshold(int value) { m_whiteThreshold = value; }
    int WhiteThreshold() const { return m_whiteThreshold; }

    // True when the images are PatternImageCount() 8-bit single-channel pictures of one size.
    bool CanDecode(const std::vector<cv::Mat>& patterns) const;

    // One pixel: the projector pixel and the flag getProjPixel returns (true where a pattern
    // and its inverse differ by less than the white threshold, or the pixel decodes outside
    // the pattern size).
    bool DecodePixel(const std::vector<cv::Mat>& patterns, int x, int y, cv::Point& projector) const;

    // Every pixel of `rect` (clipped to the images): projector column and row (CV_16U) and the
    // flag (CV_8U, 1 or 0), each of the rect's size. False when the images cannot be decoded.
    bool DecodeRect(const std::vector<cv::Mat>& patterns, cv::Rect rect, cv::Mat& columns, cv::Mat& rows,
                    cv::Mat& flags) const;
    bool DecodeAll(const std::vector<cv::Mat>& patterns, cv::Mat& columns, cv::Mat& rows, cv::Mat& flags) const;

private:
    int m_width = 0;
    int m_height = 0;
    int m_columnBits = 0;
    int m_rowBits = 0;
    int m_whiteThreshold = 5;
};

// The bit count OpenCV's Gray code gives a side of `size` pixels.
int GrayCodeBits(int size);

// The number of images of a projector's capture: the Gray-code patterns and their inverses
// for columns and rows, then the white and the black image.
int GrayCodeImageCount(int width, int height);

// A projector's capture as it is shown, GrayCodeImageCount(width, height) 8-bit images:
// OpenCV's Gray-code patterns (columns, then rows, each followed by its inverse), then white,
// then black. Empty when OpenCV refuses the size.
std::vector<cv::Mat> MakeGrayCodeImages(int width, int height);
