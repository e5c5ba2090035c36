// Calibrating a projector as a pinhole camera from the world points and projector pixels its
// calibration run found: the fixed intrinsic model (square pixels, no distortion), an
// optional second pass with measured points snapped onto the first model, and the pose, the
// vertical field of view and the lens shifts the stage uses.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

class VXObject;
class OkulWorkerHost;
struct OkulWorkerProjector;
struct OkulWorkerSettings;

// One projector's solution, kept until it is applied on the main thread.
struct OkulCalibrationResult
{
    // The projector by its id: it is found again when the result is applied, since the run's
    // end may come after the projector went (deleted, undone, a new project).
    uint32_t projectorId = 0;
    std::string projectorName;
    glm::ivec2 resolution{0, 0};
    std::vector<glm::vec2> projectorPoints;
    std::vector<glm::vec3> worldPoints;
    float error = 0.0f; // reprojection error in pixels; -1 with too few points
    glm::vec3 position{0.0f};
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f}; // (x, y, z, w) = (0, 0, 0, 1)
    float vfov = 30.0f; // degrees
    bool outOfRange = false;
    float hshift = 0.0f; // fractions, 1.0 = 100 %
    float vshift = 0.0f;
    int32_t status = 6; // PoseSolveStatus: 6 not solved, 4 too few points, 0 solved
    // The intrinsics and (released) distortion of the last calibration.
    cv::Mat cameraMatrix;
    cv::Mat distortion;

    // Horizontal field of view from the vertical one and the projector's aspect, degrees.
    float HorizontalFov() const;
};

constexpr int kOkulMinWorldPoints = 6;

// The result of a group with fewer than six world points: the projector's current pose and
// optics, error -1, status 4; logged.
OkulCalibrationResult InsufficientPointsResult(const OkulWorkerProjector& projector,
                                               const std::vector<glm::vec3>& worldPoints,
                                               const std::vector<glm::vec2>& projectorPoints, OkulWorkerHost& host);

// Calibrates the projector from matching world points and projector pixels and appends the
// result; false on a calibration error (ErrorText set through the host, result not added) or
// when the run is aborted meanwhile: each calibration runs as a detached step
// (OkulDetachedStep.h) while the worker looks at the abort, so that a stop never waits for it;
// one left so ends by itself and its answer is dropped.
bool CalibrateOkulProjector(const OkulWorkerProjector& projector, const OkulWorkerSettings& settings,
                            const std::vector<glm::vec3>& worldPoints, const std::vector<glm::vec2>& projectorPoints,
                            OkulWorkerHost& host, std::vector<OkulCalibrationResult>& results);

// The pose and lens of a solved pinhole model: rotation vector and translation of OpenCV's
// world-to-camera transform, intrinsics K and resolution.
void OkulPoseFromCalibration(const cv::Mat& rvec, const cv::Mat& tvec, const cv::Mat& cameraMatrix,
                             glm::ivec2 resolution, OkulCalibrationResult& result);
