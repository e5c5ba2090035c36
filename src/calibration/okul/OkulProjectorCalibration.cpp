// A projector's pose and lens from its calibration pairs; see the header.
#include "calibration/okul/OkulProjectorCalibration.h"

#include "calibration/okul/OkulDetachedStep.h"
#include "calibration/okul/OkulWorker.h"
#include "calibration/pose/PoseHelpers.h"
#include "core/util/LogMessage.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <opencv2/calib3d.hpp>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>

namespace
{
constexpr double kOkulDegToRad = 0.0174533;
constexpr double kOkulRadToDeg = 57.2958;


struct OkulIntrinsics
{
    cv::Mat k;
    int flags = 0;
};

// The starting model: square pixels, no tangential or radial distortion; locks as the
// projector's lens settings ask.
OkulIntrinsics OkulInitialIntrinsics(const OkulWorkerProjector& projector)
{
    const double w = projector.resolution.x;
    const double h = projector.resolution.y;
    double cx = 0.5 * w;
    double cy = 0.5 * h;
    double f = w * 1.39626;
    int flags = cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_FIX_ASPECT_RATIO | cv::CALIB_ZERO_TANGENT_DIST |
                cv::CALIB_FIX_K1 | cv::CALIB_FIX_K2 | cv::CALIB_FIX_K3;
    if (projector.lockPrincipalPoint)
    {
        flags |= cv::CALIB_FIX_PRINCIPAL_POINT;
        cx = cx - (projector.hshiftPercent / 100.0) * cx;
        cy = cy + (projector.vshiftPercent / 100.0) * cy;
    }
    if (projector.lockFocalLength)
    {
        flags |= cv::CALIB_FIX_FOCAL_LENGTH;
        f = 0.5 * w / std::tan(0.5 * projector.hfovDegrees * kOkulDegToRad);
    }
    OkulIntrinsics out;
    out.k = (cv::Mat_<double>(3, 3) << f, 0.0, cx, 0.0, f, cy, 0.0, 0.0, 1.0);
    out.flags = flags;
    return out;
}

// OpenCV's calibration cannot be broken into, and with thousands of points it takes longer than
// a stop may hold the interface (a camera removed, File > New and the controller's teardown wait
// for the worker on the main thread). It runs as a detached step with its own copies of the
// points; an abort leaves it to end by itself, its answer dropped.
struct OkulCalibrationJob
{
    std::vector<std::vector<cv::Point3f>> objects;
    std::vector<std::vector<cv::Point2f>> images;
    cv::Size size;
    cv::Mat k, distortion;
    std::vector<cv::Mat> rvecs, tvecs;
    int flags = 0;
    cv::TermCriteria criteria;
    double error = 0.0;
};

// False when the run was aborted before the calibration ended; a failure of the calibration
// is thrown again here, on the worker's thread.
bool CalibrateAbortably(const std::shared_ptr<OkulCalibrationJob>& job, OkulWorkerHost& host)
{
    return RunOkulStepUnlessStopped(
        [job] {
            job->error = cv::calibrateCamera(job->objects, job->images, job->size, job->k, job->distortion, job->rvecs,
                                             job->tvecs, job->flags, job->criteria);
        },
        [&host] { return host.IsAborted(); });
}

void OkulLogReprojection(OkulWorkerHost& host, double error)
{
    host.Log(OkulLog_Okul, error > 1.0 ? OkulLevel_Warning : OkulLevel_Info,
             OkulFormat("Reprojection error = %.3f [px]", error));
}
} // namespace

float OkulCalibrationResult::HorizontalFov() const
{
    const float aspect = resolution.y > 0 ? static_cast<float>(resolution.x) / static_cast<float>(resolution.y) : 1.0f;
    return static_cast<float>(2.0 * std::atan(aspect * std::tan(0.5 * vfov * kOkulDegToRad)) * kOkulRadToDeg);
}

OkulCalibrationResult InsufficientPointsResult(const OkulWorkerProjector& projector,
                                               const std::vector<glm::vec3>& worldPoints,
                                               const std::vector<glm::vec2>& projectorPoints, OkulWorkerHost& host)
{
    OkulCalibrationResult r;
    r.projectorId = projector.id;
    r.projectorName = projector.name;
    r.resolution = projector.resolution;
    r.position = projector.position;
    r.orientation = projector.orientation;
    const double aspect =
        projector.resolution.y > 0 ? double(projector.resolution.x) / double(projector.resolution.y) : 1.0;
    r.vfov = static_cast<float>(2.0 * std::atan(std::tan(0.5 * projector.hfovDegrees * kOkulDegToRad) / aspect) *
                                kOkulRadToDeg);
    r.hshift = projector.hshiftPercent * 0.01f;
    r.vshift = projector.vshiftPercent * 0.01f;
    r.worldPoints = worldPoints;
    r.projectorPoints = projectorPoints;
    r.error = -1.0f;
    r.status = 4;
    host.Log(OkulLog_Okul, OkulLevel_Info,
             OkulFormat("Insufficient number of points found for \"%s\".", projector.name.c_str()));
    return r;
}

void OkulPoseFromCalibration(const cv::Mat& rvec, const cv::Mat& tvec, const cv::Mat& cameraMatrix,
                             glm::ivec2 resolution, OkulCalibrationResult& result)
{
    cv::Mat k;
    cameraMatrix.convertTo(k, CV_64F);
    StageLensOfCamera(cv::Matx33d(k), resolution, result.vfov, result.hshift, result.vshift);

    cv::Mat r64, t64, rotation;
    rvec.convertTo(r64, CV_64F);
    tvec.convertTo(t64, CV_64F);
    cv::Rodrigues(r64.reshape(1, 3), rotation);
    StagePoseOfCamera(cv::Matx33d(rotation), cv::Vec3d(t64.at<double>(0), t64.at<double>(1), t64.at<double>(2)),
                      result.position, result.orientation);
}

bool CalibrateOkulProjector(const OkulWorkerProjector& projector, const OkulWorkerSettings& settings,
                            const std::vector<glm::vec3>& worldPoints, const std::vector<glm::vec2>& projectorPoints,
                            OkulWorkerHost& host, std::vector<OkulCalibrationResult>& results)
{
    const size_t count = std::min(worldPoints.size(), projectorPoints.size());
    std::vector<cv::Point3f> objects;
    std::vector<cv::Point2f> images;
    objects.reserve(count);
    images.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        objects.emplace_back(worldPoints[i].x, worldPoints[i].y, worldPoints[i].z);
        images.emplace_back(projectorPoints[i].x, projectorPoints[i].y);
    }
    const cv::Size size(projector.resolution.x, projector.resolution.y);
    const bool support = settings.supportLogging || IsRemoteSupportMode();

    OkulIntrinsics start = OkulInitialIntrinsics(projector);
    cv::Mat k = start.k.clone();
    cv::Mat distortion;
    cv::Mat rvec, tvec;
    double error = 0.0;
    try
    {
        if (count < static_cast<size_t>(kOkulMinWorldPoints) || size.width <= 0 || size.height <= 0)
            throw cv::Exception(cv::Error::StsBadArg, "Too few points or no projector size.", __func__, __FILE__,
                                __LINE__);
        std::vector<std::vector<cv::Point3f>> objectViews{objects};
        std::vector<std::vector<cv::Point2f>> imageViews{images};
        std::vector<cv::Mat> rvecs, tvecs;
        const cv::TermCriteria first(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, std::max(settings.iterations, 1),
                                     std::max(static_cast<double>(settings.epsilon), 0.00001));
        // Each calibration runs abortably (CalibrateAbortably): an abort while it runs ends the run.
        const auto calibrate = [&](const cv::TermCriteria& criteria) {
            auto job = std::make_shared<OkulCalibrationJob>();
            job->objects = objectViews;
            job->images = imageViews;
            job->size = size;
            job->k = k.clone();
            job->distortion = distortion.clone();
            job->flags = start.flags;
            job->criteria = criteria;
            if (!CalibrateAbortably(job, host)) return false;
            k = job->k;
            distortion = job->distortion;
            rvecs = job->rvecs;
            tvecs = job->tvecs;
            error = job->error;
            return true;
        };
        if (!calibrate(first)) return false;
        OkulLogReprojection(host, error);
        if (!rvecs.empty()) rvec = rvecs[0].clone();
        if (!tvecs.empty()) tvec = tvecs[0].clone();

        // A second calibration is a wait of its own: an abort since the first ends the run here.
        if (host.IsAborted()) return false;
        if (settings.deltaFix && settings.delta > 0 && !rvec.empty() && !tvec.empty())
        {
            std::vector<cv::Point2f> projected;
            cv::projectPoints(objects, rvec, tvec, k, distortion, projected);
            bool logged = false;
            for (size_t i = 0; i < count; ++i)
            {
                const cv::Point2f d = projected[i] - images[i];
                if (std::sqrt(d.x * d.x + d.y * d.y) >= static_cast<float>(settings.delta)) continue;
                if (support)
                {
                    if (!logged) host.Log(OkulLog_Okul, OkulLevel_Info, "Adjusted points:");
                    logged = true;
                    host.Log(OkulLog_Okul, OkulLevel_Info,
                             OkulFormat("\t[%02d]: (%.4f, %.4f) -> (%.4f, %.4f)", static_cast<int>(i + 1), images[i].x,
                                        images[i].y, projected[i].x, projected[i].y));
                }
                images[i] = projected[i];
            }
            k = start.k.clone();
            distortion.release();
            imageViews[0] = images;
            rvecs.clear();
            tvecs.clear();
            const cv::TermCriteria second(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30,
                                          2.220446049250313e-16);
            if (!calibrate(second)) return false;
            OkulLogReprojection(host, error);
            if (rvecs.empty() || tvecs.empty())
            {
                host.SetError("Unknown error [2].");
                host.Log(OkulLog_Okul, OkulLevel_Error, "UNKNOWN ERROR [2]");
                return false;
            }
            rvec = rvecs[0].clone();
            tvec = tvecs[0].clone();
        }
    }
    catch (const cv::Exception& e)
    {
        host.SetError(e.what());
        host.Log(OkulLog_Okul, OkulLevel_Error, OkulFormat("ERROR: %s", e.what()));
        return false;
    }
    catch (...)
    {
        host.SetError("Unknown error.");
        host.Log(OkulLog_Okul, OkulLevel_Error, "UNKNOWN ERROR");
        return false;
    }
    if (rvec.empty() || tvec.empty() || rvec.total() != 3 || tvec.total() != 3)
    {
        host.SetError("Error obraining calibration results.");
        host.Log(OkulLog_Okul, OkulLevel_Error, "ERROR: Could not obtain calibration results");
        return false;
    }
    if (host.IsAborted()) return false;

    host.Log(OkulLog_Okul, OkulLevel_Info, "Calculating frustum and orientation.");
    host.SetProjectorStage(8);
    OkulCalibrationResult r;
    r.projectorId = projector.id;
    r.projectorName = projector.name;
    r.resolution = projector.resolution;
    OkulPoseFromCalibration(rvec, tvec, k, projector.resolution, r);
    // The range holds horizontal angles: compare the true horizontal angle of the fitted lens.
    const float hfov = r.HorizontalFov();
    if (!(hfov <= settings.range.y) || !(hfov >= settings.range.x)) r.outOfRange = true;
    r.projectorPoints = projectorPoints;
    r.worldPoints = worldPoints;
    r.error = static_cast<float>(error);
    r.status = 0;
    r.cameraMatrix = k.clone();
    r.distortion = distortion.clone();
    host.Log(OkulLog_Okul, OkulLevel_Success, "Success!");
    results.push_back(std::move(r));
    return true;
}
