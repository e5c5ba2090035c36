// The dot grid a projector shows during an Okul v2 run: black, white, every dot, then bit planes
// that give each dot its column and row code, plus the look-up that turns the bits read back at a
// dot into its column and row.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class VorexaDotPattern
{
public:
    // The record as the capture, the image loading and the reconstruction rebuild it; cellSize
    // must be positive (the makers below check it).
    VorexaDotPattern(int32_t width, int32_t height, int32_t cellSize);

    int32_t width = 0;
    int32_t height = 0;
    int32_t cellSize = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t columnBits = 0;
    int32_t rowBits = 0;

    // Black, white, all dots, the column planes, the row planes.
    int DotImageCount() const { return columnBits + rowBits + 3; }
    int ColumnPlaneImage(int bit) const { return 3 + bit; }
    int RowPlaneImage(int bit) const { return 3 + columnBits + bit; }

    cv::Point DotCentre(int column, int row) const;
    int DotRadius() const { return cellSize / 4; }

    // Codes start at 1 so that a dot lit in no plane is still told apart from the background in
    // every column but one; plane 0 holds the least significant bit.
    static int CodeOf(int index) { return index + 1; }

    // The bits read back at a dot (column planes, resp. row planes, plane b giving bit b) to the
    // column or row index, -1 when no column/row carries them. The planes hold the code modulo
    // 2^bits: when the count is a power of two, the last column's code has no bit among the
    // planes and reads as 0, which is still its own, unique value. Every code 1..columns
    // (1..rows) is accepted.
    int ColumnOfBits(int bits) const { return IndexOfBits(bits, columnBits, columns); }
    int RowOfBits(int bits) const { return IndexOfBits(bits, rowBits, rows); }

    // Resizes the list to DotImageCount() and fills it with height x width 8-bit images.
    bool Generate(std::vector<cv::Mat>& images) const;

private:
    static int IndexOfBits(int bits, int planeCount, int count);
    void DrawDot(cv::Mat& image, int column, int row) const;
};

// Cell size: the smallest value at or above the request that divides both width and height.
// Refused (logged, null) for a non-positive or oversized resolution and for a request that is
// not positive or above the greatest common divisor of width and height, where no such value
// exists.
std::shared_ptr<VorexaDotPattern> MakeDotPattern(int32_t width, int32_t height, int32_t requestedCellSize);
// The cell size as given, for a size already searched. Refused for a non-positive cell size or
// a non-positive or oversized resolution.
std::shared_ptr<VorexaDotPattern> MakeDotPatternExact(int32_t width, int32_t height, int32_t cellSize);

// The largest projector side the generators accept: the largest texture an output shows, and
// beyond it an image list would not fit in memory.
constexpr int32_t kMaxPatternSide = 16384;
