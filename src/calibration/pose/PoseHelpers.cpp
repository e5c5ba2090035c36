// Pose conversions between OpenCV and the program's matrices.
#include "calibration/pose/PoseHelpers.h"

#include <opencv2/calib3d.hpp>

#include <cmath>

namespace
{
// The matrix as 64-bit floats, or empty when its element type is not a floating-point one.
cv::Mat AsDoubles(const cv::Mat& m)
{
    if (m.empty() || m.channels() != 1)
        return cv::Mat();
    if (m.depth() == CV_64F)
        return m;
    if (m.depth() != CV_32F)
        return cv::Mat();
    cv::Mat wide;
    m.convertTo(wide, CV_64F);
    return wide;
}
} // namespace

bool TryPoseToMatrix(cv::Mat rotation, cv::Mat translation, glm::mat4& out)
{
    out = glm::mat4(1.0f);
    cv::Mat r = AsDoubles(rotation);
    cv::Mat t = AsDoubles(translation);
    if (r.empty() || t.empty() || t.total() != 3)
        return false;

    cv::Mat rotationMatrix;
    if (r.rows == 3 && r.cols == 3)
        rotationMatrix = r; // shared, not copied
    else if (r.total() == 3)
        cv::Rodrigues(r, rotationMatrix);
    else
        return false;

    // Continuous copies so that the elements read in row-major order whatever the input's step.
    cv::Mat rc = rotationMatrix.isContinuous() ? rotationMatrix : rotationMatrix.clone();
    cv::Mat tc = t.isContinuous() ? t : t.clone();
    const double* R = rc.ptr<double>();
    const double* T = tc.ptr<double>();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out[column][row] = static_cast<float>(R[row * 3 + column]);
    out[3] = glm::vec4(static_cast<float>(T[0]), static_cast<float>(T[1]), static_cast<float>(T[2]), 1.0f);
    return true;
}

glm::mat4 PoseToMatrix(cv::Mat rotation, cv::Mat translation)
{
    glm::mat4 result;
    TryPoseToMatrix(std::move(rotation), std::move(translation), result);
    return result;
}

void StagePoseOfCamera(const cv::Matx33d& R, const cv::Vec3d& t, glm::vec3& position, glm::quat& orientation)
{
    const cv::Matx33d flip(1, 0, 0, 0, -1, 0, 0, 0, -1);
    const cv::Matx33d view = flip * R;
    glm::dmat3 v;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) v[column][row] = view(row, column);
    glm::dquat q = glm::quat_cast(v);
    // (-w, x, y, z) is minus the conjugate: the rotation that undoes the view's.
    q.w = -q.w;
    orientation = glm::normalize(glm::quat(q));
    const cv::Vec3d centre = -(R.t() * t);
    position = glm::vec3(static_cast<float>(centre[0]), static_cast<float>(centre[1]), static_cast<float>(centre[2]));
}

void StageLensOfCamera(const cv::Matx33d& K, glm::ivec2 size, float& vfovDegrees, float& hshift, float& vshift)
{
    const double w = size.x, h = size.y;
    const double fy = K(1, 1), cx = K(0, 2), cy = K(1, 2);
    vfovDegrees = static_cast<float>(2.0 * std::atan(h / (2.0 * fy)) * 180.0 / 3.14159265358979323846);
    hshift = static_cast<float>((w - 2.0 * cx) / w);
    vshift = static_cast<float>((2.0 * cy - h) / h);
}

void PoseRecord::Assign(cv::Mat matrix, cv::Size size, double value)
{
    cameraMatrix = matrix;
    imageSize[0] = size.width;
    imageSize[1] = size.height;
    scalar = value;
}
