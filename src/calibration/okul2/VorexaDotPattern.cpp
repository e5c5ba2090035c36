// The Okul v2 dot grid: the record, its images and the code look-up.
#include "calibration/okul2/VorexaDotPattern.h"

#include "calibration/okul2/OkulWorkerLog.h"
#include "core/util/LogMessage.h"

#include <opencv2/imgproc.hpp>

#include <numeric>

namespace
{
// The smallest k >= 0 with 2^k >= count; 0 for one entry or none.
int32_t BitsFor(int32_t count)
{
    int32_t k = 0;
    while (k < 31 && (int64_t(1) << k) < count) ++k;
    return k;
}

bool ResolutionUsable(int32_t width, int32_t height)
{
    if (width > 0 && height > 0 && width <= kMaxPatternSide && height <= kMaxPatternSide) return true;
    OkulLog(LogLevel_Error, "Dot pattern: resolution %d x %d is not usable.", width, height);
    return false;
}
}

VorexaDotPattern::VorexaDotPattern(int32_t width_, int32_t height_, int32_t cellSize_)
    : width(width_), height(height_), cellSize(cellSize_)
{
    if (cellSize <= 0) return;
    columns = width / cellSize;
    rows = height / cellSize;
    columnBits = BitsFor(columns);
    rowBits = BitsFor(rows);
}

cv::Point VorexaDotPattern::DotCentre(int column, int row) const
{
    // Summed in float and truncated, as the stored pattern images were drawn.
    const int half = cellSize / 2;
    return {int(float(column * cellSize) + float(half)), int(float(row * cellSize) + float(half))};
}

void VorexaDotPattern::DrawDot(cv::Mat& image, int column, int row) const
{
    cv::circle(image, DotCentre(column, row), DotRadius(), cv::Scalar(255), cv::FILLED, cv::LINE_8);
}

int VorexaDotPattern::IndexOfBits(int bits, int planeCount, int count)
{
    const int64_t modulus = int64_t(1) << planeCount;
    if (bits < 0 || bits >= modulus || count <= 0) return -1;
    // Codes run 1..count <= modulus, so only the code equal to the modulus reads as 0.
    const int64_t code = bits == 0 ? modulus : bits;
    if (code > count) return -1;
    return int(code - 1);
}

bool VorexaDotPattern::Generate(std::vector<cv::Mat>& images) const
{
    images.clear();
    images.resize(size_t(DotImageCount()));
    const cv::Size size(width, height);
    images[0] = cv::Mat::zeros(size, CV_8UC1);
    images[1] = cv::Mat(size, CV_8UC1, cv::Scalar(255));
    images[2] = cv::Mat::zeros(size, CV_8UC1);
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) DrawDot(images[2], i, j);

    for (int b = 0; b < columnBits; ++b)
    {
        cv::Mat& plane = images[size_t(ColumnPlaneImage(b))];
        plane = cv::Mat::zeros(size, CV_8UC1);
        for (int i = 0; i < columns; ++i)
        {
            if ((CodeOf(i) & (1 << b)) == 0) continue;
            for (int j = 0; j < rows; ++j) DrawDot(plane, i, j);
        }
    }
    for (int b = 0; b < rowBits; ++b)
    {
        cv::Mat& plane = images[size_t(RowPlaneImage(b))];
        plane = cv::Mat::zeros(size, CV_8UC1);
        for (int j = 0; j < rows; ++j)
        {
            if ((CodeOf(j) & (1 << b)) == 0) continue;
            for (int i = 0; i < columns; ++i) DrawDot(plane, i, j);
        }
    }
    return true;
}

std::shared_ptr<VorexaDotPattern> MakeDotPattern(int32_t width, int32_t height, int32_t requestedCellSize)
{
    if (!ResolutionUsable(width, height)) return nullptr;
    const int32_t common = std::gcd(width, height);
    if (requestedCellSize <= 0 || requestedCellSize > common)
    {
        OkulLog(LogLevel_Error,
                   "Dot pattern: no dot box size from %d divides %d x %d (at most %d).",
                   requestedCellSize, width, height, common);
        return nullptr;
    }
    // Ends at the latest at the common divisor.
    int32_t cell = requestedCellSize;
    while (width % cell != 0 || height % cell != 0) ++cell;
    return std::make_shared<VorexaDotPattern>(width, height, cell);
}

std::shared_ptr<VorexaDotPattern> MakeDotPatternExact(int32_t width, int32_t height, int32_t cellSize)
{
    if (!ResolutionUsable(width, height)) return nullptr;
    if (cellSize <= 0)
    {
        OkulLog(LogLevel_Error, "Dot pattern: dot box size %d is not usable.", cellSize);
        return nullptr;
    }
    return std::make_shared<VorexaDotPattern>(width, height, cellSize);
}
