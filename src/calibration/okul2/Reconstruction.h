// The Okul v2 reconstruction: from the dots every camera of a projector unit saw, the cameras'
// poses relative to the unit's first camera, the triangulated dots, the poses refined against
// them, all baked into the Okul system's UnitGeometryCache for the alignment.
//
// How the Okul v2 controller calls it, on the worker of its reconstruction flow:
//   ReconstructionRequest request;              // working directory ("<project>/Okul"),
//   request.groups = ...;                       // one group per projector with its cameras
//   request.cameraStages[cameraId] = {...};     // each camera object's stage position and matrix
//   request.dotBoxSize / detector / storeCapturedImages from the Okul system and controller
//   const int state = RunReconstruction(request, okulSystem.cache, &progress);
// and sets its reconstruction state to the returned value (6 done, 7 clean-up without result).
// ReconstructUnit is the geometry of one unit on plain observations; the run calls it after the
// detection of each unit.
#pragma once

#include "calibration/okul2/PointCloudResolver.h"
#include "calibration/okul2/UnitGeometryCache.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Ends of a reconstruction run, as the controller's reconstruction state takes them.
constexpr int kReconstructionDone = 6;
constexpr int kReconstructionCleanUp = 7;

// Fewest shared dots for a camera pair's relative pose, fewest inliers for a root pair, fewest
// world-map points for a direct registration, fewest pairs for a refinement.
constexpr int kMinSharedDots = 10;
constexpr int kMinRootInliers = 10;
constexpr int kMinRegistrationPoints = 6;

// Both image positions undistorted with their camera's K and D, then triangulated with the two
// poses [R | t] (no K). Returns the Euclidean point; a point at infinity comes back as
// non-finite values.
cv::Point3f TriangulatePair(const cv::Matx34d& P1, const cv::Matx34d& P2, cv::Point2f point1, cv::Point2f point2,
                            const cv::Mat& K1, const cv::Mat& K2, const cv::Mat& D1, const cv::Mat& D2);

// Linear (DLT) triangulation of ideal pixel positions (camera index -> pixel) with the full
// projection matrices K [R | t] (camera index -> P). Nothing when the homogeneous weight is
// within 1e-8 of 0 or a camera has no matrix.
std::optional<cv::Point3f> TriangulateDlt(const std::map<int, cv::Point2f>& observations,
                                          const std::map<int, cv::Matx34d>& projections);

// [R | t] as one 3x4 matrix.
inline cv::Matx34d PoseMatrix(const cv::Matx33d& R, const cv::Vec3d& t)
{
    return cv::Matx34d(R(0, 0), R(0, 1), R(0, 2), t[0], R(1, 0), R(1, 1), R(1, 2), t[1], R(2, 0), R(2, 1), R(2, 2),
                       t[2]);
}

// The dot ids both cameras saw, ascending, with their positions in a and in b.
struct SharedDots
{
    std::vector<int> ids;
    std::vector<cv::Point2f> a, b;
};
SharedDots ShareDots(const DotObservations& a, const DotObservations& b);

// Five-point essential matrix with RANSAC (inlier threshold one pixel of camera a) on each
// camera's positions undistorted with its own K and D, then the cheirality test. R, t map a's
// frame into b's (|t| = 1); inliers counts the points that pass, flagged in mask. No pose
// (0 inliers) when OpenCV finds none. K must be 3x3 double.
struct RelativePose
{
    cv::Matx33d R = cv::Matx33d::eye();
    cv::Vec3d t{0.0, 0.0, 0.0};
    int inliers = 0;
    std::vector<uchar> mask;
};
RelativePose EstimateRelativePose(const SharedDots& shared, const cv::Mat& Ka, const cv::Mat& Da, const cv::Mat& Kb,
                                  const cv::Mat& Db);

// One camera of a unit as the geometry takes it.
struct UnitCamera
{
    uint32_t cameraId = 0;
    std::string name;
    cv::Mat K, D;
    cv::Size imageSize;
    // The camera object's stage position and world matrix (for the scale fall-back).
    glm::vec3 stagePosition{0.0f};
    glm::mat4 stageWorld{1.0f};
    DotObservations observations; // dot id -> refined blob centre (raw pixel)
    cv::Mat allDots;              // for the landmark picture; may be empty
};

struct UnitGeometryInput
{
    uint32_t projectorId = 0;
    std::string projectorName;
    cv::Size resolution;
    // Projector pixel of each dot id.
    std::vector<cv::Point2f> dotGrid;
    std::vector<UnitCamera> cameras;
};

struct UnitGeometryOptions
{
    // With a folder, each camera's landmark picture is written there once.
    bool storeCapturedImages = false;
    std::filesystem::path pointCloudFolder;
};

enum class UnitOutcome
{
    TooFewCameras, // fewer than two cameras: nothing logged, nothing baked
    NoStablePair,  // no root pair with the first camera: logged, nothing baked
    BadInput,      // a camera whose K, D or observations cannot be used: logged, nothing baked
    Baked,
};

// What one unit produced besides the cache: camera index -> pose of the registered cameras, and
// the dot cloud (reconstruction frame).
struct UnitGeometryResult
{
    UnitOutcome outcome = UnitOutcome::TooFewCameras;
    uint32_t rootCamera = 0; // index in the unit's list
    std::map<int, cv::Matx33d> R;
    std::map<int, cv::Vec3d> t;
    std::map<int, cv::Point3f> dotCloud;
};

// Steps of one unit after detection: pair diagnostics, root selection, the rig chain,
// triangulation, refinement and the bake. A unit whose frame (first camera and root camera)
// differs from the cache's carries the earlier units' projectors into its own over the cameras
// registered in both; one it cannot carry keeps its frame and the reason. Logged under "Okul".
UnitGeometryResult ReconstructUnit(const UnitGeometryInput& unit, const UnitGeometryOptions& options,
                                   UnitGeometryCache& cache);

// Bundle adjustment over every unit baked into the cache in its current frame: the cameras'
// poses (but the frame's first camera) and every projector's dots refined together on all their
// ideal pixel positions, the unit length kept. One unit alone leaves the two cameras' relative
// pose weakly held across the narrow part of the image its dots cover; the units together hold
// it. Updates the cameras, the projectors' points and the dot cloud; logged. Returns the RMS
// reprojection error after, in pixels, or -1 when there was nothing to refine.
double RefineUnitsJointly(UnitGeometryCache& cache, int iterations = 50);

// The camera object's stage state the controller hands over.
struct CameraStageState
{
    glm::vec3 position{0.0f};
    glm::mat4 world{1.0f};
};

struct ReconstructionRequest
{
    std::filesystem::path workingDirectory; // "<project>/Okul"; empty: no project folder
    std::vector<ResolverUnitInput> groups;
    std::map<uint32_t, CameraStageState> cameraStages; // by camera object id
    int dotBoxSize = 48;
    BlobDetectorSettings detector;
    bool storeCapturedImages = true;
};

// The whole run: images loaded, "Stage3_PointClouds" cleared, the dots of every camera of every
// unit detected, each unit reconstructed and baked, then all units refined together. Returns kReconstructionCleanUp when there
// was no working directory or the images did not load (cache untouched), else
// kReconstructionDone, also when single units failed.
int RunReconstruction(const ReconstructionRequest& request, UnitGeometryCache& cache,
                      ResolverLoadProgress* progress = nullptr);
