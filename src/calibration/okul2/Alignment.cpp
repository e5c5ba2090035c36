// Mapping the Okul v2 reconstruction into world space and calibrating its devices.
#include "calibration/okul2/Alignment.h"

#include "calibration/okul2/DotPointCloudExport.h"
#include "calibration/okul2/Reconstruction.h"
#include "calibration/pose/PoseHelpers.h"
#include "calibration/okul2/OkulWorkerLog.h"
#include "core/util/FiniteValues.h"
#include "core/util/LogMessage.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr double kInitialFocalPerWidth = 1.39626;
constexpr double kDegreesPerRadian = 57.29578;

glm::vec3 Mapped(const glm::mat4& M, const cv::Point3f& p)
{
    const glm::vec4 q = M * glm::vec4(p.x, -p.y, -p.z, 1.0f);
    return glm::vec3(q);
}

// One single-view pinhole calibration; false (logged) when OpenCV refuses the data.
bool CalibratePinhole(const std::string& name, const std::vector<cv::Point3f>& objectPoints,
                      const std::vector<cv::Point2f>& imagePoints, cv::Size size, cv::Matx33d& K, int flags,
                      cv::Matx33d& R, cv::Vec3d& t, double& rms)
{
    try
    {
        std::vector<std::vector<cv::Point3f>> objects{objectPoints};
        std::vector<std::vector<cv::Point2f>> images{imagePoints};
        cv::Mat k(K), d = cv::Mat::zeros(1, 8, CV_64F);
        std::vector<cv::Mat> rvecs, tvecs;
        rms = cv::calibrateCamera(objects, images, size, k, d, rvecs, tvecs, flags,
                                  cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, DBL_EPSILON));
        if (rvecs.empty() || tvecs.empty() || !std::isfinite(rms)) return false;
        cv::Mat Rm;
        cv::Rodrigues(rvecs[0], Rm);
        Rm.convertTo(Rm, CV_64F);
        cv::Mat tv;
        tvecs[0].convertTo(tv, CV_64F);
        k.convertTo(k, CV_64F);
        K = cv::Matx33d(k);
        R = cv::Matx33d(Rm);
        t = cv::Vec3d(tv.at<double>(0), tv.at<double>(1), tv.at<double>(2));
        return true;
    }
    catch (const cv::Exception&)
    {
        OkulLog(LogLevel_Error, "%s could not be calibrated from its dots.", name.c_str());
        return false;
    }
}
} // namespace

bool SpansPlane(const std::vector<glm::vec3>& points)
{
    if (points.size() < 3) return false;
    glm::dvec3 mean(0.0);
    for (const glm::vec3& p : points) mean += glm::dvec3(p);
    mean /= double(points.size());
    cv::Matx33d C = cv::Matx33d::zeros();
    double spread = 0.0;
    for (const glm::vec3& p : points)
    {
        const glm::dvec3 d = glm::dvec3(p) - mean;
        const cv::Vec3d v(d.x, d.y, d.z);
        C += v * v.t();
        spread += glm::dot(d, d);
    }
    if (!(spread > 1e-12)) return false;
    cv::Vec3d w;
    cv::SVD::compute(C, w);
    // The second spread direction must carry a noticeable share of the first.
    return w[1] > 1e-6 * w[0];
}

glm::mat4 EstimateSimilarityUmeyama(const std::vector<glm::vec3>& source, const std::vector<glm::vec3>& target)
{
    const size_t n = source.size();
    if (n != target.size() || n < 3) return glm::mat4(1.0f);
    glm::vec3 ms(0.0f), mt(0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        ms += source[i];
        mt += target[i];
    }
    ms /= float(n);
    mt /= float(n);
    cv::Mat S(3, int(n), CV_64F), T(3, int(n), CV_64F);
    double sigma2 = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const glm::vec3 s = source[i] - ms, t = target[i] - mt;
        for (int r = 0; r < 3; ++r)
        {
            S.at<double>(r, int(i)) = s[r];
            T.at<double>(r, int(i)) = t[r];
        }
        sigma2 += double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z;
    }
    sigma2 /= double(n);
    // Coincident source points give no scale: nothing to map.
    if (!(sigma2 > 0.0)) return glm::mat4(1.0f);
    const cv::Mat C = T * S.t() / double(n);
    cv::Mat w, U, Vt;
    cv::SVD::compute(C, w, U, Vt);
    cv::Mat D = cv::Mat::eye(3, 3, CV_64F);
    cv::Mat R = U * Vt;
    if (cv::determinant(R) < 0.0)
    {
        D.at<double>(2, 2) = -1.0;
        R = U * D * Vt;
    }
    double trace = 0.0;
    for (int i = 0; i < 3; ++i) trace += w.at<double>(i) * D.at<double>(i, i);
    const double c = trace / sigma2;
    const cv::Mat msv = (cv::Mat_<double>(3, 1) << ms.x, ms.y, ms.z);
    const cv::Mat tv = (cv::Mat_<double>(3, 1) << mt.x, mt.y, mt.z) - c * R * msv;
    glm::mat4 M(1.0f);
    for (int r = 0; r < 3; ++r)
    {
        for (int col = 0; col < 3; ++col) M[col][r] = float(c * R.at<double>(r, col));
        M[3][r] = float(tv.at<double>(r));
    }
    return M;
}

CalibrationPoseResult PoseResultOf(const cv::Matx33d& K, const cv::Matx33d& R, const cv::Vec3d& t, cv::Size size)
{
    CalibrationPoseResult result;
    StagePoseOfCamera(R, t, result.position, result.orientation);
    StageLensOfCamera(K, glm::ivec2(size.width, size.height), result.vfov, result.hshift, result.vshift);
    return result;
}

int AlignToWorld(const AlignmentInput& input, std::vector<CalibrationPoseResult>& results)
{
    const UnitGeometryCache* cache = input.cache;
    const AlignmentSettings& settings = input.settings;
    if (!cache || !cache->baked)
    {
        OkulLog(LogLevel_Error, "Cannot refine: Unit geometry has not been baked yet.");
        return kCalibrationFailed;
    }
    OkulLog(LogLevel_Info, "Refining global calibration from cached unit space...");
    if (cache->cameras.size() < 2)
    {
        OkulLog(LogLevel_Error, "Insufficient cameras in cache to perform alignment.");
        return kCalibrationFailed;
    }

    // Control points: references seen by both of the two lowest-numbered cameras.
    const CachedCameraGeometry& A = cache->cameras.begin()->second;
    const CachedCameraGeometry& B = std::next(cache->cameras.begin())->second;
    const cv::Matx34d PA = PoseMatrix(A.R, A.t), PB = PoseMatrix(B.R, B.t);
    struct Control
    {
        cv::Point2f a, b;
        glm::vec3 world;
    };
    std::vector<Control> controls;
    for (const WorldPointReference& reference : input.references)
    {
        const WorldPointStream* inA = nullptr;
        const WorldPointStream* inB = nullptr;
        for (const WorldPointStream& stream : reference.streams)
        {
            if (!inA && stream.cameraId == A.cameraId) inA = &stream;
            if (!inB && stream.cameraId == B.cameraId) inB = &stream;
        }
        if (!inA || !inB) continue;
        controls.push_back({cv::Point2f(inA->normalised.x * float(A.imageSize.width),
                                        inA->normalised.y * float(A.imageSize.height)),
                            cv::Point2f(inB->normalised.x * float(B.imageSize.width),
                                        inB->normalised.y * float(B.imageSize.height)),
                            reference.world});
        if (controls.size() == 3) break;
    }

    glm::mat4 M(1.0f);
    if (controls.size() == 3)
    {
        std::vector<glm::vec3> sources, targets;
        bool finite = true;
        for (const Control& control : controls)
        {
            cv::Point3f X(NAN, NAN, NAN);
            try
            {
                X = TriangulatePair(PA, PB, control.a, control.b, A.K, B.K, A.D, B.D);
            }
            catch (const cv::Exception&)
            {
                // A cache without usable lenses for A and B: no control point.
            }
            const glm::vec3 source(X.x, -X.y, -X.z);
            finite = finite && IsFinite(source);
            sources.push_back(source);
            targets.push_back(control.world);
        }
        if (!finite)
        {
            OkulLog(LogLevel_Error, "The world points could not be placed from %s and %s.",
                       A.name.c_str(), B.name.c_str());
            return kCalibrationFailed;
        }
        // Three points on a line (or on one spot) leave the turn about that line open.
        if (!SpansPlane(sources) || !SpansPlane(targets))
        {
            OkulLog(LogLevel_Error,
                       "The three world points lie on one line or one spot. Choose points that span a triangle.");
            return kCalibrationFailed;
        }
        M = EstimateSimilarityUmeyama(sources, targets);
        const float scale = glm::length(glm::vec3(M[0][0], M[1][0], M[2][0]));
        OkulLog(LogLevel_Info, "Umeyama Transform Calculated. Scale: %.4f", double(scale));
    }
    else
    {
        OkulLog(LogLevel_Info, "Fewer than 3 control points. Falling back to Virtual Baseline scaling.");
        const float s = cache->virtualBaseline;
        // Cameras left at one place on the stage give no length: every dot would map onto one
        // point and each device would be "calibrated" to a pose far from any truth.
        bool placed = s > 0.0f && std::isfinite(s);
        for (int c = 0; c < 4; ++c) placed = placed && IsFinite(glm::vec3(cache->camera0World[c]));
        if (!placed)
        {
            OkulLog(LogLevel_Error,
                    "Fewer than 3 control points, and the cameras stand at one place on the stage. Place them "
                    "where they stand or mark 3 world points.");
            return kCalibrationFailed;
        }
        M = cache->camera0World * glm::scale(glm::mat4(1.0f), glm::vec3(s));
        OkulLog(LogLevel_Info, "Fallback Transform Calculated. Scale: %.4f", double(s));
    }

    std::map<int, glm::vec3> mapped;
    std::vector<glm::vec3> mappedList;
    for (const auto& [id, p] : cache->dotCloud)
    {
        const glm::vec3 q = Mapped(M, p);
        mapped[id] = q;
        mappedList.push_back(q);
    }

    OkulLog(LogLevel_Info, "Calibrating Virtual Cameras...");
    for (const auto& [id, camera] : cache->cameras)
    {
        std::vector<cv::Point3f> objectPoints;
        std::vector<cv::Point2f> imagePoints;
        for (const auto& [dot, pixel] : camera.observations)
        {
            const auto found = mapped.find(dot);
            if (found == mapped.end() || !IsFinite(found->second)) continue;
            objectPoints.emplace_back(found->second.x, found->second.y, found->second.z);
            imagePoints.push_back(pixel);
        }
        if (objectPoints.size() <= 5 || camera.imageSize.width <= 0 || camera.imageSize.height <= 0) continue;
        const double w = camera.imageSize.width, h = camera.imageSize.height;
        cv::Matx33d K(kInitialFocalPerWidth * w, 0, w / 2, 0, kInitialFocalPerWidth * w, h / 2, 0, 0, 1);
        const int flags = kPinholeCalibrationFlags | (settings.fixPrincipalPointCamera ? cv::CALIB_FIX_PRINCIPAL_POINT : 0);
        cv::Matx33d R;
        cv::Vec3d t;
        double rms = 0.0;
        if (!CalibratePinhole(camera.name, objectPoints, imagePoints, camera.imageSize, K, flags, R, t, rms)) continue;
        OkulLog(LogLevel_Info, "%s reprojection error: %.5f px", camera.name.c_str(), rms);
        CalibrationPoseResult result = PoseResultOf(K, R, t, camera.imageSize);
        result.error = float(rms);
        result.objectId = id;
        result.projector = false;
        result.name = camera.name;
        results.push_back(result);
    }

    if (settings.calibrateProjectorsWithCameras)
    {
        OkulLog(LogLevel_Info, "Calibrating Virtual Projectors...");
        for (const auto& [id, projector] : cache->projectors)
        {
            if (projector.frameCamera0 != cache->frameCamera0 || projector.frameRoot != cache->frameRoot)
            {
                // Its dots are in a frame no cached camera describes any more.
                const std::string why =
                    projector.notCarried.empty() ? std::string("reconstructed with other cameras") : projector.notCarried;
                OkulLog(LogLevel_Warning, "\"%s\" is not in the last unit's frame: %s. Skipping.",
                        projector.name.c_str(), why.c_str());
                continue;
            }
            if (projector.points.size() != projector.pixels.size())
            {
                OkulLog(LogLevel_Warning, "\"%s\" has %d dots for %d pixels. Skipping.",
                           projector.name.c_str(), int(projector.points.size()), int(projector.pixels.size()));
                continue;
            }
            std::vector<cv::Point3f> objectPoints;
            std::vector<cv::Point2f> imagePoints;
            for (size_t k = 0; k < projector.points.size(); ++k)
            {
                const glm::vec3 q = Mapped(M, projector.points[k]);
                if (!IsFinite(q)) continue;
                objectPoints.emplace_back(q.x, q.y, q.z);
                imagePoints.push_back(projector.pixels[k]);
            }
            if (objectPoints.size() <= 5 || projector.resolution.width <= 0 || projector.resolution.height <= 0)
                continue;
            const double w = projector.resolution.width, h = projector.resolution.height;
            ProjectorLensState lens;
            lens.resolution = glm::ivec2(projector.resolution.width, projector.resolution.height);
            const auto found = input.projectorLenses.find(id);
            if (found != input.projectorLenses.end()) lens = found->second;
            const double W = lens.resolution.x, H = lens.resolution.y;
            double cx = w / 2, cy = h / 2;
            if (settings.fixPrincipalPointProjector)
            {
                cx = std::clamp(W / 2 - (double(lens.hshiftPercent) / 100.0) * W / 2, 0.0, W);
                cy = std::clamp(H / 2 + (double(lens.vshiftPercent) / 100.0) * H / 2, 0.0, H);
            }
            double f = kInitialFocalPerWidth * w;
            if (settings.fixFocalLengthProjector)
            {
                // A held angle of 0 or 180 degrees and beyond has no finite positive focal
                // length: the fixed solve would give the projector a pose metres off.
                if (!(lens.hfovDegrees > 0.0f && lens.hfovDegrees < 180.0f) || !(W > 0.0))
                {
                    OkulLog(LogLevel_Warning, "\"%s\"'s held field of view is out of range. Skipping.",
                            projector.name.c_str());
                    continue;
                }
                f = (W / 2) / std::tan(double(lens.hfovDegrees) / kDegreesPerRadian / 2);
            }
            cv::Matx33d K(f, 0, cx, 0, f, cy, 0, 0, 1);
            const int flags = kPinholeCalibrationFlags |
                              (settings.fixPrincipalPointProjector ? cv::CALIB_FIX_PRINCIPAL_POINT : 0) |
                              (settings.fixFocalLengthProjector ? cv::CALIB_FIX_FOCAL_LENGTH : 0);
            cv::Matx33d R;
            cv::Vec3d t;
            double rms = 0.0;
            if (!CalibratePinhole(projector.name, objectPoints, imagePoints, projector.resolution, K, flags, R, t, rms))
                continue;
            OkulLog(LogLevel_Info, "%s reprojection error: %.5f px", projector.name.c_str(), rms);
            CalibrationPoseResult result = PoseResultOf(K, R, t, projector.resolution);
            result.error = float(rms);
            result.objectId = id;
            result.projector = true;
            result.name = projector.name;
            if (!settings.fixFocalLengthProjector)
            {
                const double vfov = double(result.vfov) / kDegreesPerRadian;
                const double hfov = 2.0 * std::atan((w / h) * std::tan(vfov / 2.0)) * kDegreesPerRadian;
                if (hfov < settings.validFovRange.x || hfov > settings.validFovRange.y)
                {
                    OkulLog(LogLevel_Warning, "\"%s\"'s FOV out of range. Skipping.", projector.name.c_str());
                    continue;
                }
            }
            results.push_back(result);
        }
    }

    if (settings.exportPointCloud) ExportDotPointCloud(input.projectFile, input.okulSystemId, input.colour, std::move(mappedList));
    return kCalibrationDone;
}
