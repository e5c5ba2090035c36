// Conversions between OpenCV's pose results and the program's column-major 4×4 float
// matrices, and the camera part of a calibration pose record.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core.hpp>

#include <cstdint>

// [R t; 0 0 0 1] as a column-major float matrix: it maps a point of the object's frame into
// the frame in which OpenCV expressed the pose. `rotation` is a 3×3 matrix or a rotation
// vector of three elements; `translation` holds three elements. No axis flip and no unit
// change: the translation keeps the unit of the calibration input. Single-precision inputs
// are widened; any other element type or shape gives the identity (and false from the Try
// form), so a bad input never reads past the matrix it was given.
bool TryPoseToMatrix(cv::Mat rotation, cv::Mat translation, glm::mat4& out);
glm::mat4 PoseToMatrix(cv::Mat rotation, cv::Mat translation);

// Where a camera that OpenCV posed (a world point x seen at R x + t in its frame) stands on the
// stage: its centre -Rᵀ t and the orientation a stage camera or projector takes to look the
// same way. The view rotation is R turned from OpenCV's camera frame (looking down +z, rows
// going down) into the stage's (looking down -z, y up); the orientation is its inverse.
void StagePoseOfCamera(const cv::Matx33d& R, const cv::Vec3d& t, glm::vec3& position, glm::quat& orientation);

// The stage lens of OpenCV's intrinsics K for an image of `size` pixels (rows going down): the
// vertical field of view 2 atan(h / 2 fy) in degrees and the shifts (w - 2 cx) / w and
// (2 cy - h) / h, fractions of the image with 0 for a centred principal point.
void StageLensOfCamera(const cv::Matx33d& K, glm::ivec2 size, float& vfovDegrees, float& hshift, float& vshift);

// A pose record of the calibration. Only the camera part is filled here; the rest belongs to
// the calibration that owns the record.
struct PoseRecord
{
    cv::Mat cameraMatrix;
    int32_t imageSize[2] = {0, 0}; // width, height
    double scalar = 0.0;

    // The record shares the pixels of `matrix` (OpenCV assignment); callers pass the
    // intrinsic camera matrix, the image size and 0.0.
    void Assign(cv::Mat matrix, cv::Size size, double value);
};
