#include "devices/cameras/sick/SickDepthImage.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

cv::Mat SickCorrectionImage(int rows, int cols, const SickDepthSettings& s)
{
    constexpr double kPi = 3.14159265358979323846;
    const double fx = cols / (2.0 * std::tan(s.hfovDeg * kPi / 180.0 / 2.0));
    const double fy = rows / (2.0 * std::tan(s.vfovDeg * kPi / 180.0 / 2.0));
    const double cx = cols * double(s.cx);
    const double cy = rows * double(s.cy);
    cv::Mat correction(rows, cols, CV_16UC1);
    for (int i = 0; i < rows; ++i)
    {
        uint16_t* row = correction.ptr<uint16_t>(i);
        for (int j = 0; j < cols; ++j)
        {
            const double x = (j - cx) / fx;
            const double y = (i - cy) / fy;
            const double value = std::cos(std::sqrt(x * x + y * y)) * 65535.0;
            row[j] = static_cast<uint16_t>(std::clamp(value, 0.0, 65535.0));
        }
    }
    return correction;
}

cv::Mat SickDepthToGrey(const cv::Mat& distance, const SickDepthSettings& s, cv::Mat& correction)
{
    CV_Assert(distance.type() == CV_16UC1);
    cv::Mat d = distance;  // the caller's frame, never written
    if (s.circular)
    {
        if (correction.rows != distance.rows || correction.cols != distance.cols)
            correction = SickCorrectionImage(distance.rows, distance.cols, s);
        cv::Mat planar;
        cv::multiply(distance, correction, planar, 1.0 / 65535.0, CV_16UC1);
        d = planar;
    }
    else
    {
        correction.release();
    }

    cv::Mat out;
    if (s.maxMm == s.minMm)
    {
        // An empty range holds nothing.
        out = cv::Mat::zeros(d.size(), CV_8UC1);
    }
    else
    {
        cv::Mat m;
        // (D - 4 min) / (4 (max - min)), in two steps so that the range's ends come out exact.
        d.convertTo(m, CV_32FC1, 1.0, -4.0 * s.minMm);
        m /= 4.0 * (double(s.maxMm) - double(s.minMm));
        const cv::Mat valid = (m >= 0.0f) & (m <= 1.0f);
        cv::min(m, 1.0, m);
        cv::max(m, 0.0, m);
        m.convertTo(out, CV_8UC1, -254.0, 255.0);  // (1 - M) x 254 + 1, rounded
        out.setTo(0, ~valid);
    }
    if (s.invert) cv::subtract(cv::Scalar(255), out, out);
    return out;
}
