// The Okul v2 alignment: the reconstruction baked in the Okul system's UnitGeometryCache mapped
// into world space (a similarity from three user-placed world points, else the first camera's
// stage pose scaled by the stage baseline) and every cached camera and projector calibrated as
// a pinhole device against the mapped dots.
//
// How the Okul v2 controller calls it, on the worker of its calibration flow, after it has
// turned the Okul system's world points into references and copied its settings:
//   AlignmentInput input;
//   input.cache = &okulSystem.cache;
//   input.references = ...;          // world points with a ZovAdaru point and screen points
//   input.settings = ...;            // working copies of the Okul system's switches
//   input.projectorLenses[id] = ...; // each projector's current resolution, shifts and HFOV
//   input.okulSystemId / colour      // for the point-cloud file
//   const int state = AlignToWorld(input, controller.poseResults);
// and sets its calibration state to the returned value (6 done, 5 done with error). The results
// name their stage object by id; the flow applies them and empties the list.
#pragma once

#include "calibration/okul2/UnitGeometryCache.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

constexpr int kCalibrationDone = 6;
constexpr int kCalibrationFailed = 5;

// calibrateCamera's flags for a single-view pinhole: intrinsic guess, fixed aspect ratio, no
// tangential and no radial distortion.
constexpr int kPinholeCalibrationFlags = 235;

// One observation of a world point: where it shows in a camera's image, 0..1 across its width
// and height from the top-left corner.
struct WorldPointStream
{
    cv::Point2f normalised;
    uint32_t cameraId = 0;
};

struct WorldPointReference
{
    glm::vec3 world{0.0f};
    std::vector<WorldPointStream> streams;
};

// A calibrated device: the stage object it belongs to and the pose, lens and error to give it.
struct CalibrationPoseResult
{
    glm::vec3 position{0.0f};
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
    float vfov = 0.0f;   // degrees
    float vshift = 0.0f; // (2 cy - h) / h
    float hshift = 0.0f; // (w - 2 cx) / w
    float error = 0.0f;  // RMS reprojection error, pixels
    uint32_t objectId = 0;
    bool projector = false;
    std::string name;
};

struct AlignmentSettings
{
    bool fixPrincipalPointCamera = false;
    bool calibrateProjectorsWithCameras = true;
    bool fixPrincipalPointProjector = false;
    bool fixFocalLengthProjector = false;
    glm::vec2 validFovRange{20.0f, 150.0f}; // horizontal, degrees
    bool exportPointCloud = true;
};

// A projector's lens as its stage object holds it now, read only with the fixing switches.
struct ProjectorLensState
{
    glm::ivec2 resolution{1920, 1080};
    float hshiftPercent = 0.0f;
    float vshiftPercent = 0.0f;
    float hfovDegrees = 60.0f;
};

struct AlignmentInput
{
    const UnitGeometryCache* cache = nullptr;
    std::vector<WorldPointReference> references;
    AlignmentSettings settings;
    std::map<uint32_t, ProjectorLensState> projectorLenses;
    uint32_t okulSystemId = 0;
    glm::vec3 colour{1.0f};
    // The project file the run was started in: the cloud goes beside it.
    std::filesystem::path projectFile;
};

// Least-squares similarity (rotation, translation, uniform scale) with M source ~ target, after
// Umeyama. The identity for lists of different lengths or fewer than three points.
glm::mat4 EstimateSimilarityUmeyama(const std::vector<glm::vec3>& source, const std::vector<glm::vec3>& target);

// True when three or more points span a plane: collinear or coincident points leave the
// rotation of a similarity undetermined.
bool SpansPlane(const std::vector<glm::vec3>& points);

// The pose record of a calibrated pinhole from calibrateCamera's K, R, t and its image size.
CalibrationPoseResult PoseResultOf(const cv::Matx33d& K, const cv::Matx33d& R, const cv::Vec3d& t, cv::Size size);

// The whole alignment, logged under "Okul"; appends to results. Returns kCalibrationFailed when
// nothing was baked, fewer than two cameras are cached or the control points are degenerate,
// else kCalibrationDone. The cache is never changed.
int AlignToWorld(const AlignmentInput& input, std::vector<CalibrationPoseResult>& results);
