// The Gray-code patterns a projector of w x h pixels shows in an Okul capture: OpenCV's
// structured-light Gray code (each pattern followed by its inverse, columns then rows), then
// the white and the black image. Camera image i of a projector holds pattern i.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

// 2 x (ceil(log2 w) + ceil(log2 h)) + 2.
int GrayCodePatternCount(int width, int height);
// False for an empty size.
bool MakeGrayCodePatternList(int width, int height, std::vector<cv::Mat>& patterns);
