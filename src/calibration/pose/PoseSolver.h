// Solving the pose, field of view and lens shift of a projector or calibration camera from
// pairs of world points and the pixels where they appear in its view, with OpenCV.
// These are the value types and operations that need nothing but the pairs and the lens
// settings; the pose-estimation setup of a stage object feeds them and applies the result.
#pragma once

#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/util/LensAngles.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

// How the pairs are solved: ThreeDCalAlgorithm of the label tables ("Linear Projection",
// "Zhang Radial & Tangential", "Iterative LM (+RANSAC)"); any other value takes the last.
inline constexpr ThreeDCalAlgorithm ThreeDCalAlgorithm_IterativeLM = ThreeDCalAlgorithm_IterativeLMRANSAC;

// Result of a solve, shared by the editors and the calibration runs.
enum PoseSolveStatus : int32_t
{
    PoseSolveStatus_Solved = 0,
    PoseSolveStatus_NoPose = 1,           // shown as "Empty rotation matrix"
    PoseSolveStatus_EmptyTranslation = 2, // reserved; no solve produces it
    PoseSolveStatus_FovOutOfRange = 3,
    PoseSolveStatus_TooFewPoints = 4, // fewer than 6 point pairs
    PoseSolveStatus_NotSolved = 6,
};

// The solver's lock flags, with OpenCV's values.
enum PoseLockFlags : int32_t
{
    PoseLock_PrincipalPoint = 4,
    PoseLock_FocalLength = 16,
};

constexpr int kMinPosePairs = 6;

// One paired point: a world position and where it shows in the view, normalized 0..1, plus a
// pixel offset (used by marker cameras).
struct PoseCorrespondence
{
    glm::vec3 world{0.0f};
    float u = 0.0f;
    float v = 0.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // Position of the point in its own list. Unpaired points are not taken, so the index of an
    // adjusted point (which counts correspondences) finds its point through this, not by
    // assuming the two numberings agree.
    int32_t sourceIndex = -1;
};

// A point that the fix-up pass moved onto its reprojection; both positions normalized by the
// view size, the index counts in the list handed to the solver.
struct AdjustedPoint
{
    int32_t index = 0;
    glm::vec2 before{0.0f};
    glm::vec2 after{0.0f};
};

struct PoseSolveResult
{
    glm::vec3 position{0.0f};
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f}; // (x, y, z, w) = (0, 0, 0, 1)
    float vfov = 30.0f;  // degrees
    float vshift = 0.0f; // fraction; the owner's percent / 100
    float hshift = 0.0f;
    float error = -1.0f; // pixels
    std::vector<AdjustedPoint> adjustedPoints;
};

// The lens settings of the owner that the solve reads.
struct PoseSolveOptions
{
    glm::ivec2 resolution{1920, 1080};
    bool lockPrincipalPoint = false; // "LockPP"
    bool lockFocalLength = false;    // "LockFL"
    float hfovDegrees = 60.0f;
    float vshiftPercent = 0.0f;
    float hshiftPercent = 0.0f;
    bool fixProjectionPoints = false; // "FixProjectionPts"
    int32_t reprojectionDelta = 0;    // pixels
    glm::vec2 vrange{0.0f, 180.0f};   // valid HFOV, degrees
    float aspect = 16.0f / 9.0f;
    bool isCalibrationCamera = false; // Okul cameras clamp their shifts
    int32_t algorithm = ThreeDCalAlgorithm_LinearProjection;
};

// Pixel positions of the correspondences in a view of `viewSize`; true when there are at
// least six.
bool BuildPoseImagePoints(const std::vector<PoseCorrespondence>& pairs, glm::ivec2 viewSize,
                          std::vector<glm::vec2>& imagePoints, std::vector<glm::vec3>& objectPoints);

// The principal point a locked solve keeps, in whole pixels, from the shifts in percent.
glm::ivec2 LockedPrincipalPoint(glm::ivec2 resolution, float hshiftPercent, float vshiftPercent,
                                bool isCalibrationCamera);
// The focal length in pixels a locked solve keeps, from the horizontal field of view.
float LockedFocalPixels(int width, float hfovDegrees);

// The solve itself on the first min(object, image) pairs: 0 solved, 1 no pose. `lockFlags`
// holds PoseLockFlags; principalPoint and focalPixels are read only when locked.
int SolvePose(const std::vector<glm::vec3>& objectPoints, const std::vector<glm::vec2>& imagePoints,
              glm::ivec2 imageSize, int algorithm, int lockFlags, int fixThreshold, PoseSolveResult& result,
              glm::ivec2 principalPoint, float focalPixels);

// The whole solve of an owner's lens settings: locks, the solve, the logged reprojection error
// and the HFOV range check. Returns a PoseSolveStatus.
int SolvePoseWithOptions(const PoseSolveOptions& options, const std::vector<glm::vec2>& imagePoints,
                         const std::vector<glm::vec3>& objectPoints, PoseSolveResult& result);

// Where an adjusted point goes back: the position of its point in its own list and the new
// normalized value, the paired virtual point's projection for typed points, the marker value
// (less the marker's pixel offset) for marker points. The adjusted value is a fraction of
// solveSize (the owner's picture the solve ran at); a marker value is a fraction of pairSize,
// the marker camera's picture the pairs were built at. False for an index outside the
// correspondences, a correspondence without its point, or an empty size.
struct PoseWriteBack
{
    int32_t sourceIndex = -1;
    glm::vec2 value{0.0f};
};
bool AdjustedPointWriteBack(const AdjustedPoint& adjusted, const std::vector<PoseCorrespondence>& pairs,
                            glm::ivec2 solveSize, glm::ivec2 pairSize, bool markerPoints, PoseWriteBack& out);

// "Adjusted points:" and one line per entry, only in the support logging mode.
void LogAdjustedPoints(const PoseSolveResult& result);
