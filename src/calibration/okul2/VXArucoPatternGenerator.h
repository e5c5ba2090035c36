// The images a projector shows for its ArUco calibration: a board of markers on white, then the
// gray-code column and row patterns, then a white and a black image, all at its resolution.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

class VXArucoPatternGenerator
{
public:
    // Lays out the board for the resolution: ten cells along the longer side.
    VXArucoPatternGenerator(int32_t width, int32_t height);

    int32_t width = 0;
    int32_t height = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t cellSize = 0;
    int32_t markerSize = 0;
    int32_t margin = 0;
    int32_t grayColumnBits = 0;
    int32_t grayRowBits = 0;
    int32_t grayImageCount = 0;

    int ImageCount() const { return grayImageCount + 3; }
    int MarkerCount() const { return columns * rows; }
    // The top-left corner of marker `id` (row by row) in the board image.
    cv::Point MarkerOrigin(int id) const;

    // Resizes the list to ImageCount(): [board, gray-code patterns ..., white, black]. False
    // (logged, list empty) when the resolution is too small for a marker or OpenCV refuses.
    bool Generate(std::vector<cv::Mat>& images) const;
};
