// The pose solve: OpenCV's camera calibration on one view (algorithms 0 and 1) or RANSAC PnP
// refined by Levenberg-Marquardt (algorithm 2), then the OpenCV pose turned into the owner's
// position, orientation, vertical field of view and lens shifts.
#include "calibration/pose/PoseSolver.h"

#include "calibration/pose/PoseHelpers.h"

#include "core/util/LogMessage.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr const char* kLogCategory = "3DCal";
constexpr double kPi = 3.14159265358979323846;
// The focal guess of an unlocked solve, as a multiple of the view width.
constexpr float kFocalGuessPerWidth = 1.39626f;
// calibrateCamera flags on top of the locks: use the intrinsic guess and fix the aspect
// ratio; algorithm 0 also keeps the lens free of distortion (no tangential, k1, k2, k3).
constexpr int kLinearProjectionFlags = cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_FIX_ASPECT_RATIO |
                                       cv::CALIB_ZERO_TANGENT_DIST | cv::CALIB_FIX_K1 | cv::CALIB_FIX_K2 |
                                       cv::CALIB_FIX_K3; // 235
constexpr int kZhangFlags = cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_FIX_ASPECT_RATIO | cv::CALIB_FIX_K3; // 131

bool AllFinite(const cv::Mat& m)
{
    return !m.empty() && cv::checkRange(m);
}

// Fills the pose and lens of the result from an OpenCV camera and pose. The OpenGL view is
// the OpenCV camera with y and z flipped; the owner's orientation is its inverse rotation and
// its position the camera centre.
bool FillResult(const cv::Mat& cameraMatrix, const cv::Mat& rvec, const cv::Mat& tvec, glm::ivec2 size,
                PoseSolveResult& result)
{
    if (!AllFinite(cameraMatrix) || !AllFinite(rvec) || !AllFinite(tvec) || rvec.total() != 3 || tvec.total() != 3)
        return false;
    cv::Mat R, r64;
    rvec.reshape(1, 3).convertTo(r64, CV_64F);
    cv::Rodrigues(r64, R);
    cv::Mat t;
    tvec.reshape(1, 3).convertTo(t, CV_64F);

    const cv::Matx33d K(cameraMatrix);
    if (!(K(1, 1) > 0.0))
        return false;

    StagePoseOfCamera(cv::Matx33d(R), cv::Vec3d(t.at<double>(0), t.at<double>(1), t.at<double>(2)), result.position,
                      result.orientation);
    StageLensOfCamera(K, size, result.vfov, result.hshift, result.vshift);
    return true;
}

// True when the points span at least a plane: pairs that all sit on one point or one line
// fix no pose, yet the solvers return one for them with a tiny error.
bool SpansAPlane(cv::Mat points)
{
    cv::Mat m;
    points.reshape(1, static_cast<int>(points.total())).convertTo(m, CV_64F);
    cv::Mat mean;
    cv::reduce(m, mean, 0, cv::REDUCE_AVG);
    m -= cv::repeat(mean, m.rows, 1);
    cv::Mat singular;
    cv::SVD::compute(m, singular, cv::SVD::NO_UV);
    const double largest = singular.at<double>(0);
    return largest > 0.0 && singular.at<double>(1) > 1e-6 * largest;
}

cv::Mat InitialCameraMatrix(glm::ivec2 size, int lockFlags, glm::ivec2 principalPoint, float focalPixels)
{
    double focal = (lockFlags & PoseLock_FocalLength) ? focalPixels : static_cast<double>(size.x * kFocalGuessPerWidth);
    double cx = (lockFlags & PoseLock_PrincipalPoint) ? principalPoint.x : size.x * 0.5;
    double cy = (lockFlags & PoseLock_PrincipalPoint) ? principalPoint.y : size.y * 0.5;
    return (cv::Mat_<double>(3, 3) << focal, 0.0, cx, 0.0, focal, cy, 0.0, 0.0, 1.0);
}

int SolveByCalibration(const std::vector<cv::Point3f>& object, std::vector<cv::Point2f> image, glm::ivec2 size,
                       int algorithm, int lockFlags, int fixThreshold, const cv::Mat& initialCamera,
                       PoseSolveResult& result, cv::Mat& camera, cv::Mat& rvec, cv::Mat& tvec)
{
    const int flags = lockFlags | (algorithm == ThreeDCalAlgorithm_LinearProjection ? kLinearProjectionFlags : kZhangFlags);
    const cv::TermCriteria criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, DBL_EPSILON);
    const cv::Size imageSize(size.x, size.y);

    camera = initialCamera.clone();
    cv::Mat distortion = cv::Mat::zeros(8, 1, CV_64F);
    std::vector<cv::Mat> rvecs, tvecs;
    result.error = static_cast<float>(cv::calibrateCamera(std::vector<std::vector<cv::Point3f>>{object},
                                                          std::vector<std::vector<cv::Point2f>>{image}, imageSize,
                                                          camera, distortion, rvecs, tvecs, flags, criteria));
    if (rvecs.empty() || tvecs.empty())
        return PoseSolveStatus_NoPose;

    if (fixThreshold > 0)
    {
        // Points a little off their reprojection are taken as misplaced clicks: they are moved
        // onto it and the solve runs again from the initial camera.
        std::vector<cv::Point2f> projected;
        cv::projectPoints(object, rvecs[0], tvecs[0], camera, distortion, projected);
        camera = initialCamera.clone();
        distortion = cv::Mat::zeros(8, 1, CV_64F);
        for (size_t i = 0; i < image.size(); ++i)
        {
            const double d = cv::norm(image[i] - projected[i]);
            if (d >= 1.0 && d < fixThreshold)
            {
                AdjustedPoint adjusted;
                adjusted.index = static_cast<int32_t>(i);
                adjusted.before = glm::vec2(image[i].x / size.x, image[i].y / size.y);
                adjusted.after = glm::vec2(projected[i].x / size.x, projected[i].y / size.y);
                result.adjustedPoints.push_back(adjusted);
                image[i] = projected[i];
            }
        }
        rvecs.clear();
        tvecs.clear();
        result.error = static_cast<float>(cv::calibrateCamera(std::vector<std::vector<cv::Point3f>>{object},
                                                              std::vector<std::vector<cv::Point2f>>{image},
                                                              imageSize, camera, distortion, rvecs, tvecs, flags,
                                                              criteria));
        if (rvecs.empty() || tvecs.empty())
            return PoseSolveStatus_NoPose;
    }
    rvec = rvecs[0];
    tvec = tvecs[0];
    return PoseSolveStatus_Solved;
}

int SolveByRansac(const std::vector<cv::Point3f>& object, const std::vector<cv::Point2f>& image,
                  const cv::Mat& camera, PoseSolveResult& result, cv::Mat& rvec, cv::Mat& tvec)
{
    cv::Mat distortion = cv::Mat::zeros(8, 1, CV_64F);
    rvec = cv::Mat::zeros(3, 1, CV_64F);
    tvec = cv::Mat::zeros(3, 1, CV_64F);
    std::vector<int> inliers;
    bool found = cv::solvePnPRansac(object, image, camera, distortion, rvec, tvec, false, 2000, 8.0f, 0.99, inliers,
                                    cv::SOLVEPNP_ITERATIVE);
    if (!found || static_cast<int>(inliers.size()) < kMinPosePairs)
        return PoseSolveStatus_NoPose;

    std::vector<cv::Point3f> objectInliers;
    std::vector<cv::Point2f> imageInliers;
    for (int index : inliers)
    {
        if (index < 0 || index >= static_cast<int>(object.size()))
            return PoseSolveStatus_NoPose;
        objectInliers.push_back(object[index]);
        imageInliers.push_back(image[index]);
    }
    cv::solvePnPRefineLM(objectInliers, imageInliers, camera, distortion, rvec, tvec,
                         cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, FLT_EPSILON));
    std::vector<cv::Point2f> projected;
    cv::projectPoints(objectInliers, rvec, tvec, camera, distortion, projected);
    double sum = 0.0;
    for (size_t i = 0; i < projected.size(); ++i)
        sum += cv::norm(imageInliers[i] - projected[i]);
    result.error = static_cast<float>(sum / static_cast<double>(projected.size()));
    return PoseSolveStatus_Solved;
}
} // namespace

bool BuildPoseImagePoints(const std::vector<PoseCorrespondence>& pairs, glm::ivec2 viewSize,
                          std::vector<glm::vec2>& imagePoints, std::vector<glm::vec3>& objectPoints)
{
    for (const PoseCorrespondence& pair : pairs)
    {
        imagePoints.emplace_back(viewSize.x * pair.u + pair.offsetX, viewSize.y * pair.v + pair.offsetY);
        objectPoints.push_back(pair.world);
    }
    return static_cast<int>(imagePoints.size()) >= kMinPosePairs;
}

glm::ivec2 LockedPrincipalPoint(glm::ivec2 resolution, float hshiftPercent, float vshiftPercent,
                                bool isCalibrationCamera)
{
    float hs = hshiftPercent;
    float vs = vshiftPercent;
    if (isCalibrationCamera)
    {
        hs = std::clamp(hs, -99.999f, 99.999f);
        vs = std::clamp(vs, -99.999f, 99.999f);
    }
    // A shift that is no number is no shift.
    if (std::isnan(hs)) hs = 0.0f;
    if (std::isnan(vs)) vs = 0.0f;
    const int halfW = resolution.x / 2;
    const int halfH = resolution.y / 2;
    // Clamped before the cast: a shift far past any lens would not fit an int.
    const double cx = std::clamp(halfW - double(hs) / 100.0 * halfW, 0.0, double(std::max(0, resolution.x)));
    const double cy = std::clamp(halfH + double(vs) / 100.0 * halfH, 0.0, double(std::max(0, resolution.y)));
    return glm::ivec2(static_cast<int>(cx), static_cast<int>(cy));
}

float LockedFocalPixels(int width, float hfovDegrees)
{
    return static_cast<float>(width * 0.5 / std::tan(hfovDegrees * kPi / 180.0 * 0.5));
}

int SolvePose(const std::vector<glm::vec3>& objectPoints, const std::vector<glm::vec2>& imagePoints,
              glm::ivec2 imageSize, int algorithm, int lockFlags, int fixThreshold, PoseSolveResult& result,
              glm::ivec2 principalPoint, float focalPixels)
{
    const size_t n = std::min(objectPoints.size(), imagePoints.size());
    // OpenCV asserts on fewer points than its models need and on an empty view; both are a
    // "no pose" here, never an exception out of an editor's click.
    if (n < static_cast<size_t>(kMinPosePairs) || imageSize.x <= 0 || imageSize.y <= 0)
        return PoseSolveStatus_NoPose;
    if ((lockFlags & PoseLock_FocalLength) && !(std::isfinite(focalPixels) && focalPixels > 0.0f))
        return PoseSolveStatus_NoPose;

    std::vector<cv::Point3f> object;
    std::vector<cv::Point2f> image;
    object.reserve(n);
    image.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        const glm::vec3& w = objectPoints[i];
        const glm::vec2& p = imagePoints[i];
        if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z) || !std::isfinite(p.x) ||
            !std::isfinite(p.y))
            return PoseSolveStatus_NoPose;
        object.emplace_back(w.x, w.y, w.z);
        image.emplace_back(p.x, p.y);
    }

    if (!SpansAPlane(cv::Mat(object)) || !SpansAPlane(cv::Mat(image)))
    {
        LogMessage(kLogCategory, LogLevel_Warning, "The point pairs lie on one point or one line; no pose");
        return PoseSolveStatus_NoPose;
    }

    const cv::Mat initialCamera = InitialCameraMatrix(imageSize, lockFlags, principalPoint, focalPixels);
    cv::Mat camera = initialCamera;
    cv::Mat rvec, tvec;
    int status = PoseSolveStatus_NoPose;
    try
    {
        if (algorithm == ThreeDCalAlgorithm_LinearProjection || algorithm == ThreeDCalAlgorithm_ZhangRadialTangential)
            status = SolveByCalibration(object, image, imageSize, algorithm, lockFlags, fixThreshold, initialCamera,
                                        result, camera, rvec, tvec);
        else
            status = SolveByRansac(object, image, initialCamera, result, rvec, tvec);
    }
    catch (const cv::Exception& e)
    {
        LogMessage(kLogCategory, LogLevel_Warning, "Pose solve failed: %s", e.what());
        return PoseSolveStatus_NoPose;
    }
    if (status != PoseSolveStatus_Solved)
        return status;
    if (!FillResult(camera, rvec, tvec, imageSize, result))
        return PoseSolveStatus_NoPose;
    return PoseSolveStatus_Solved;
}

int SolvePoseWithOptions(const PoseSolveOptions& options, const std::vector<glm::vec2>& imagePoints,
                         const std::vector<glm::vec3>& objectPoints, PoseSolveResult& result)
{
    const int fixThreshold =
        (options.fixProjectionPoints && options.reprojectionDelta >= 1) ? options.reprojectionDelta : 0;
    const glm::ivec2 size = options.resolution;

    int lockFlags = 0;
    glm::ivec2 principalPoint(-1, -1);
    if (options.lockPrincipalPoint)
    {
        lockFlags = PoseLock_PrincipalPoint;
        principalPoint =
            LockedPrincipalPoint(size, options.hshiftPercent, options.vshiftPercent, options.isCalibrationCamera);
    }
    float focal = -1.0f;
    if (options.lockFocalLength)
    {
        // A locked angle of 0° or 180° and beyond has no finite positive focal length.
        if (!(options.hfovDegrees > 0.0f && options.hfovDegrees < 180.0f))
        {
            LogMessage(kLogCategory, LogLevel_Warning, "Locked field of view %.2f is out of range", options.hfovDegrees);
            return PoseSolveStatus_FovOutOfRange;
        }
        lockFlags |= PoseLock_FocalLength;
        focal = LockedFocalPixels(size.x, options.hfovDegrees);
    }

    int status =
        SolvePose(objectPoints, imagePoints, size, options.algorithm, lockFlags, fixThreshold, result, principalPoint, focal);
    LogMessage(kLogCategory, result.error > 1.0f ? LogLevel_Warning : LogLevel_Info, "Reprojection error = %.3f [px]",
               result.error);

    if (status == PoseSolveStatus_Solved && !options.lockFocalLength)
    {
        const float hfov = HorizontalFovFromVertical(result.vfov, options.aspect);
        if (hfov < options.vrange.x || hfov > options.vrange.y)
            status = PoseSolveStatus_FovOutOfRange;
    }
    return status;
}

bool AdjustedPointWriteBack(const AdjustedPoint& adjusted, const std::vector<PoseCorrespondence>& pairs,
                            glm::ivec2 solveSize, glm::ivec2 pairSize, bool markerPoints, PoseWriteBack& out)
{
    if (adjusted.index < 0 || adjusted.index >= static_cast<int32_t>(pairs.size()) || solveSize.x <= 0 ||
        solveSize.y <= 0 || pairSize.x <= 0 || pairSize.y <= 0)
        return false;
    const PoseCorrespondence& pair = pairs[adjusted.index];
    if (pair.sourceIndex < 0)
        return false;
    out.sourceIndex = pair.sourceIndex;
    out.value = adjusted.after;
    if (markerPoints)
    {
        // Back to the pixels the pair was made of, less the offset, as a fraction of the marker
        // camera's picture: the owner's own picture may be of another size.
        const glm::vec2 pixel = adjusted.after * glm::vec2(solveSize) - glm::vec2(pair.offsetX, pair.offsetY);
        out.value = pixel / glm::vec2(pairSize);
    }
    return true;
}

void LogAdjustedPoints(const PoseSolveResult& result)
{
    if (result.adjustedPoints.empty() || !IsRemoteSupportMode())
        return;
    LogMessage(kLogCategory, LogLevel_Info, "Adjusted points:");
    for (const AdjustedPoint& p : result.adjustedPoints)
        LogMessage(kLogCategory, LogLevel_Info, "\t[%d]: (%.4f, %.4f) -> (%.4f, %.4f)", p.index, p.before.x, p.before.y,
                   p.after.x, p.after.y);
}
