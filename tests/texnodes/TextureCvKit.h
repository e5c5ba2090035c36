// The texture tests' pictures as OpenCV matrices, for references computed on the CPU.
#pragma once

#include "TextureTestKit.h"

#include <opencv2/core.hpp>

#include <algorithm>

namespace texturetest
{
// The picture as a 4-channel float matrix, top row first, and back.
inline cv::Mat ToMat(const Picture& p)
{
    cv::Mat m(p.height, p.width, CV_32FC4);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
        {
            const Rgba c = p.At(x, y);
            m.at<cv::Vec4f>(y, x) = {c[0], c[1], c[2], c[3]};
        }
    return m;
}

inline Picture FromMat(const cv::Mat& m)
{
    return MakePicture(m.cols, m.rows, [&](int x, int y) {
        const cv::Vec4f c = m.at<cv::Vec4f>(y, x);
        return Rgba{std::clamp(c[0], 0.0f, 1.0f), std::clamp(c[1], 0.0f, 1.0f), std::clamp(c[2], 0.0f, 1.0f),
                    std::clamp(c[3], 0.0f, 1.0f)};
    });
}
}  // namespace texturetest
