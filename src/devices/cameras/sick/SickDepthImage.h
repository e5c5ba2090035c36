// The SICK Visionary depth frame as an 8-bit grey picture: near is bright (255), far is dim
// (1), anything outside the chosen range is 0; optionally inverted, optionally with the
// camera's radial distance corrected to planar depth first.
#pragma once

#include <opencv2/core.hpp>

struct SickDepthSettings
{
    int minMm = 0;
    int maxMm = 10000;
    bool invert = false;
    bool circular = true;  // radial distance -> planar depth
    float hfovDeg = 52.0f;
    float vfovDeg = 45.0f;
    float cx = 0.5f;
    float cy = 0.5f;
};

// The factor image cos(r) x 65535 (16-bit, rows x cols) for the settings' field of view.
cv::Mat SickCorrectionImage(int rows, int cols, const SickDepthSettings& settings);

// distance: 16-bit, quarter millimetres. correction: kept between frames by the caller, built
// here when empty and released when the correction is off.
cv::Mat SickDepthToGrey(const cv::Mat& distance, const SickDepthSettings& settings, cv::Mat& correction);
