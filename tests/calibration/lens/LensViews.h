// Pictures of a flat calibration target as a camera of known intrinsics and lens distortion
// sees it from chosen poses: the target's image is laid on the plane z = 0 (centred on the
// origin, metresPerPixel per target pixel) and every camera pixel looks it up through the lens
// (undistorted ray, then the plane's homography) with cv::remap.
#pragma once

#include <opencv2/aruco/charuco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace lenstest
{
struct LensCamera
{
    cv::Matx33d K;
    cv::Mat D;  // 1 x 5
    cv::Size size;
};

inline LensCamera DefaultCamera()
{
    LensCamera camera;
    camera.K = cv::Matx33d(1000.0, 0.0, 640.0, 0.0, 985.0, 480.0, 0.0, 0.0, 1.0);
    camera.D = (cv::Mat_<double>(1, 5) << -0.21, 0.09, 0.0008, -0.0006, 0.0);
    camera.size = cv::Size(1280, 960);
    return camera;
}

class TargetViews
{
public:
    // target: grey picture of the target; blurred a little so that the camera's coarser
    // pixels do not alias its edges.
    TargetViews(const cv::Mat& target, double metresPerPixel, const LensCamera& camera)
        : mCamera(camera), mScale(metresPerPixel)
    {
        cv::GaussianBlur(target, mTarget, cv::Size(0, 0), 1.0);
        std::vector<cv::Point2f> pixels;
        pixels.reserve(static_cast<std::size_t>(camera.size.area()));
        for (int y = 0; y < camera.size.height; ++y)
            for (int x = 0; x < camera.size.width; ++x) pixels.emplace_back(static_cast<float>(x), static_cast<float>(y));
        // The ideal (normalised) ray of every camera pixel, once for every view.
        cv::undistortPoints(pixels, mRays, cv::Mat(camera.K), camera.D);
    }

    // The camera's grey picture with the target at rotation rvec (Rodrigues) and translation tvec
    // (metres, camera frame).
    cv::Mat View(const cv::Vec3d& rvec, const cv::Vec3d& tvec) const
    {
        cv::Matx33d R;
        cv::Rodrigues(rvec, R);
        const cv::Matx33d plane(R(0, 0), R(0, 1), tvec[0], R(1, 0), R(1, 1), tvec[1], R(2, 0), R(2, 1), tvec[2]);
        const double w = mTarget.cols, h = mTarget.rows;
        const cv::Matx33d pixelToPlane(mScale, 0.0, -0.5 * w * mScale, 0.0, mScale, -0.5 * h * mScale, 0.0, 0.0, 1.0);
        const cv::Matx33d rayToPixel = (plane * pixelToPlane).inv();
        std::vector<cv::Point2f> lookup;
        cv::perspectiveTransform(mRays, lookup, cv::Mat(rayToPixel));
        cv::Mat map(mCamera.size, CV_32FC2, lookup.data());
        cv::Mat out;
        cv::remap(mTarget, out, map, cv::noArray(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
        return out;
    }

    // The i-th of a spread of poses that cover the picture, corners included, tilted up to
    // about 25 degrees each way.
    static void Pose(int i, double distance, cv::Vec3d& rvec, cv::Vec3d& tvec, double spread = 1.0)
    {
        const double deg = CV_PI / 180.0;
        rvec = cv::Vec3d(22.0 * deg * std::sin(i * 1.3), 22.0 * deg * std::cos(i * 0.9), 12.0 * deg * std::sin(i * 0.7));
        tvec = cv::Vec3d(0.35 * spread * distance * std::sin(i * 2.1), 0.25 * spread * distance * std::cos(i * 1.7),
                         distance * (1.0 + 0.15 * std::sin(i * 0.5)));
    }

private:
    LensCamera mCamera;
    double mScale;
    cv::Mat mTarget;
    std::vector<cv::Point2f> mRays;
};

// A board of the lens calibrator's kind (squares of 35 mm, 21 mm markers, 6x6 dictionary of 250;
// by default its 7 x 5 squares) as a picture with a white border, 4 pixels per millimetre.
inline cv::Mat CharucoTarget(double& metresPerPixel, int squaresX = 7, int squaresY = 5)
{
    auto dictionary = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_6X6_250);
    auto board = cv::aruco::CharucoBoard::create(squaresX, squaresY, 0.035f, 0.021f, dictionary);
    const int perMetre = 4000;
    const int width = static_cast<int>(squaresX * 0.035 * perMetre), height = static_cast<int>(squaresY * 0.035 * perMetre);
    const int margin = 80;
    cv::Mat inner;
    board->draw(cv::Size(width, height), inner, 0, 1);
    cv::Mat target(height + 2 * margin, width + 2 * margin, CV_8UC1, cv::Scalar(255));
    inner.copyTo(target(cv::Rect(margin, margin, width, height)));
    metresPerPixel = 1.0 / perMetre;
    return target;
}

// An asymmetric grid of `rows` rows of `perRow` black circles on white: circle k of row j at
// ((2k + j mod 2) * spacing, j * spacing), 4 pixels per millimetre.
inline cv::Mat CirclesTarget(int rows, int perRow, double spacing, double diameter, double& metresPerPixel)
{
    const double perMetre = 4000.0;
    const double margin = 2.0 * spacing;
    const int width = static_cast<int>(((2 * (perRow - 1) + 1) * spacing + 2 * margin) * perMetre);
    const int height = static_cast<int>(((rows - 1) * spacing + 2 * margin) * perMetre);
    cv::Mat target(height, width, CV_8UC1, cv::Scalar(255));
    const int shift = 4;
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < perRow; ++k)
        {
            const double x = ((2 * k + j % 2) * spacing + margin) * perMetre;
            const double y = (j * spacing + margin) * perMetre;
            cv::circle(target, cv::Point(static_cast<int>(x * (1 << shift)), static_cast<int>(y * (1 << shift))),
                       static_cast<int>(0.5 * diameter * perMetre * (1 << shift)), cv::Scalar(0), cv::FILLED, cv::LINE_AA,
                       shift);
        }
    metresPerPixel = 1.0 / perMetre;
    return target;
}
}  // namespace lenstest
