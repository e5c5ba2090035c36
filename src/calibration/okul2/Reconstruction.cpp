// The Okul v2 reconstruction of camera poses and pattern dots, one projector unit at a time.
#include "calibration/okul2/Reconstruction.h"

#include "calibration/okul2/OkulWorkerLog.h"
#include "core/util/LogMessage.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// K as a 3x3 double matrix, or empty when it is not one.
cv::Mat CameraMatrixOf(const cv::Mat& K)
{
    // An empty matrix is the failure signal, which ReconstructUnit tests before it uses a camera.
    if (K.empty() || K.rows != 3 || K.cols != 3 || K.channels() != 1) return {};
    if (K.depth() != CV_64F && K.depth() != CV_32F) return {};
    cv::Mat k;
    K.convertTo(k, CV_64F);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!std::isfinite(k.at<double>(r, c))) return {};
    // Focal lengths must be positive because later steps divide by them: undistortPoints does, and
    // so does the RANSAC threshold of 1 / focal.
    if (k.at<double>(0, 0) <= 0.0 || k.at<double>(1, 1) <= 0.0) return {};
    return k;
}

// D as a row of doubles; empty is no distortion. False for a count OpenCV does not take.
bool DistortionOf(const cv::Mat& D, cv::Mat& out)
{
    if (D.empty())
    {
        // Five zero coefficients stand for a lens without distortion, so code further on can pass
        // D to OpenCV without a special case for empty input.
        out = cv::Mat::zeros(1, 5, CV_64F);
        return true;
    }
    const size_t n = D.total();
    if (D.channels() != 1 || (D.rows != 1 && D.cols != 1)) return false;
    if (n != 4 && n != 5 && n != 8 && n != 12 && n != 14) return false;
    if (D.depth() != CV_64F && D.depth() != CV_32F) return false;
    // A column of coefficients becomes a row here, so later code sees one layout whichever way the
    // caller stored them.
    D.reshape(1, 1).convertTo(out, CV_64F);
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(out.at<double>(int(i)))) return false;
    return true;
}

// Pixel to position on the plane at depth 1 in front of the camera, with the lens distortion
// removed. With no distortion, a focal length of 1000 and a centre at 640, pixel x = 740 gives
// (740 - 640) / 1000 = 0.1.
cv::Point2f Normalised(cv::Point2f point, const cv::Mat& K, const cv::Mat& D)
{
    std::vector<cv::Point2f> in{point}, out;
    cv::undistortPoints(in, out, K, D);
    return out[0];
}

// Where a camera with the same K but no distortion would see the dot. Passing K again as the new
// projection brings the result back to pixels, so a user of these positions must apply K alone and
// not D a second time.
cv::Point2f IdealPixel(cv::Point2f point, const cv::Mat& K, const cv::Mat& D)
{
    std::vector<cv::Point2f> in{point}, out;
    cv::undistortPoints(in, out, K, D, cv::noArray(), K);
    return out[0];
}

// The z coordinate of X in the frame of the camera with pose R, t; positive means in front of it.
double DepthIn(const cv::Matx33d& R, const cv::Vec3d& t, const cv::Point3f& X)
{
    return (R * cv::Vec3d(X.x, X.y, X.z) + t)[2];
}

// TriangulatePair divides by a homogeneous weight that can be zero, which gives infinities or NaN.
// Its callers use this test to keep such points out of the map and the depth sums.
bool Finite(const cv::Point3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double Distance(const glm::vec3& a, const glm::vec3& b)
{
    const glm::vec3 d = a - b;
    return std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
}

// A camera as the geometry uses it: checked K and D, finite observations only.
struct WorkCamera
{
    // Borrowed from the unit passed to ReconstructUnit, so it is valid only while that input
    // lives.
    const UnitCamera* input = nullptr;
    cv::Mat K, D;
    DotObservations observations;
};

// Marks the given raw pixel positions on a copy of the camera's all-dots image and saves it as a
// PNG. This is a diagnostic: a failed write is logged and the reconstruction goes on.
void WriteLandmarkPicture(const WorkCamera& camera, uint32_t projectorId, const std::vector<cv::Point2f>& points,
                          const fs::path& folder)
{
    const cv::Mat& allDots = camera.input->allDots;
    if (allDots.empty()) return;
    cv::Mat picture;
    // The dots are drawn in colour, so a grey image needs three channels first. In the other case
    // clone keeps the circles off the caller's image.
    if (allDots.channels() == 1) cv::cvtColor(allDots, picture, cv::COLOR_GRAY2BGR);
    else picture = allDots.clone();
    for (const cv::Point2f& p : points)
        cv::circle(picture, cv::Point(int(std::lround(p.x)), int(std::lround(p.y))), 4, cv::Scalar(255, 255, 0),
                   cv::FILLED);
    OkulLog(LogLevel_Info, "Exporting svdUnifiedLandmarks");
    char name[96];
    std::snprintf(name, sizeof(name), "C%u_svdUnifiedLandmarks_%u.png", camera.input->cameraId, projectorId);
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path file = folder / name;
    // An existing picture for the same camera and projector is kept rather than overwritten.
    // RunReconstruction clears the folder before it handles its units.
    if (fs::exists(file, error)) return;
    bool written = false;
    try
    {
        written = cv::imwrite(file.string(), picture);
    }
    catch (const cv::Exception&)
    {
        written = false;
    }
    if (!written) OkulLog(LogLevel_Error, "Could not write \"%s\".", file.string().c_str());
}
// Positions that spread at least kMinSpreadPixels (standard deviation) across their narrowest
// direction.
constexpr double kMinSpreadPixels = 2.0;
bool SpreadInBothDirections(const std::vector<cv::Point2f>& points)
{
    // One or two points lie on a line, whatever their positions.
    if (points.size() < 3) return false;
    double mx = 0, my = 0;
    for (const cv::Point2f& p : points)
    {
        mx += p.x;
        my += p.y;
    }
    mx /= double(points.size());
    my /= double(points.size());
    double xx = 0, yy = 0, xy = 0;
    for (const cv::Point2f& p : points)
    {
        const double dx = p.x - mx, dy = p.y - my;
        xx += dx * dx;
        yy += dy * dy;
        xy += dx * dy;
    }
    xx /= double(points.size());
    yy /= double(points.size());
    xy /= double(points.size());
    // The smaller eigenvalue of the 2x2 covariance.
    const double half = 0.5 * (xx + yy);
    // Example: variances 100 and 4 with no covariance give half = 52 and a root of sqrt(2704 -
    // 400) = 48, so the smaller eigenvalue is 4, just enough for a spread of 2 pixels. A diagonal
    // line with xx = yy = xy = 100 gives 100 - 100 = 0 and fails. The max guards against a
    // slightly negative value from rounding when both eigenvalues are equal.
    const double smaller = half - std::sqrt(std::max(0.0, half * half - (xx * yy - xy * xy)));
    return smaller >= kMinSpreadPixels * kMinSpreadPixels;
}

// The change of reconstruction frame between two units: X_new = s Q X_old + p. Both frames
// describe the same cameras (up to their unit of length), so every camera registered in both
// gives the turn Q (its orientation in either frame), and the camera centres give the scale and
// the shift. Two cameras with distinct centres are the fewest that fix the scale.
struct FrameChange
{
    cv::Matx33d Q = cv::Matx33d::eye();
    double s = 1.0;
    cv::Vec3d p{0.0, 0.0, 0.0};
    // Set even when the estimate fails, because ReconstructUnit reports the number in its warning.
    int sharedCameras = 0;

    cv::Point3f Apply(const cv::Point3f& X) const
    {
        const cv::Vec3d q = s * (Q * cv::Vec3d(X.x, X.y, X.z)) + p;
        return cv::Point3f(float(q[0]), float(q[1]), float(q[2]));
    }
};

// The centre C is the point the pose maps to zero: R C + t = 0, and the inverse of a rotation is
// its transpose.
cv::Vec3d CentreOf(const cv::Matx33d& R, const cv::Vec3d& t) { return -(R.t() * t); }

// From the cached cameras (the old frame) to the poses of this unit's registered cameras (by
// camera object id). False when fewer than two cameras are in both or their centres coincide.
bool EstimateFrameChange(const std::map<uint32_t, CachedCameraGeometry>& before,
                         const std::map<uint32_t, std::pair<cv::Matx33d, cv::Vec3d>>& now, FrameChange& change)
{
    std::vector<cv::Vec3d> oldCentres, newCentres;
    cv::Matx33d sum = cv::Matx33d::zeros();
    for (const auto& [id, pose] : now)
    {
        const auto cached = before.find(id);
        if (cached == before.end()) continue;
        // x_camera = R_new X_new + t_new = s (R_old X_old + t_old)  =>  R_new Q = R_old.
        sum += pose.first.t() * cached->second.R;
        oldCentres.push_back(CentreOf(cached->second.R, cached->second.t));
        newCentres.push_back(CentreOf(pose.first, pose.second));
    }
    change.sharedCameras = int(oldCentres.size());
    if (oldCentres.size() < 2) return false;
    // The nearest rotation to the mean of the cameras' turns.
    cv::Mat w, U, Vt;
    cv::SVD::compute(cv::Mat(sum), w, U, Vt);
    cv::Mat Q = U * Vt;
    // U * Vt can be a reflection, which has determinant -1. Flipping the direction of the smallest
    // singular value, which comes last, gives the closest proper rotation instead.
    if (cv::determinant(Q) < 0.0)
    {
        cv::Mat D = cv::Mat::eye(3, 3, CV_64F);
        D.at<double>(2, 2) = -1.0;
        Q = U * D * Vt;
    }
    change.Q = cv::Matx33d(Q);
    cv::Vec3d oldMean(0, 0, 0), newMean(0, 0, 0);
    for (size_t i = 0; i < oldCentres.size(); ++i)
    {
        oldMean += oldCentres[i];
        newMean += newCentres[i];
    }
    oldMean *= 1.0 / double(oldCentres.size());
    newMean *= 1.0 / double(newCentres.size());
    double along = 0.0, spread = 0.0;
    for (size_t i = 0; i < oldCentres.size(); ++i)
    {
        // Least squares for one scale: with a the turned old offset and b the new one, s =
        // sum(a.b) / sum(a.a). Two cameras at old offsets +1 and -1 and new offsets +2 and -2 on
        // the same axis give 4 / 2 = 2.
        const cv::Vec3d a = change.Q * (oldCentres[i] - oldMean);
        along += a.dot(newCentres[i] - newMean);
        spread += a.dot(a);
    }
    // Coinciding old centres carry no length to compare. Written as a negation so that NaN is
    // rejected too.
    if (!(spread > 1e-12)) return false;
    change.s = along / spread;
    // A scale of zero would collapse the earlier points into one, and a negative one would mirror
    // them.
    if (!(change.s > 0.0) || !std::isfinite(change.s)) return false;
    // The shift takes the mean of the old centres exactly onto the mean of the new ones.
    change.p = newMean - change.s * (change.Q * oldMean);
    return true;
}

// The relative pose polished on every inlier by least squares of the Sampson distance (the
// first-order geometric error of the epipolar constraint): RANSAC's answer comes from the five
// points of its best sample alone and is off by tenths of a degree at a quarter-pixel noise.
class SampsonCost : public cv::LMSolver::Callback
{
public:
    // The point lists are held by reference and must outlive the solver. The focal length turns
    // residuals from normalised units into approximate pixels.
    SampsonCost(const std::vector<cv::Point2f>& a, const std::vector<cv::Point2f>& b, double focal)
        : mA(a), mB(b), mFocal(focal)
    {
    }
    // Called by the solver with six parameters: a rotation vector in rows 0 to 2 and the
    // translation in rows 3 to 5. It fills one residual for each point pair and, when asked, the
    // Jacobian by forward differences.
    bool compute(cv::InputArray param, cv::OutputArray err, cv::OutputArray J) const override
    {
        const cv::Mat p = param.getMat();
        const int n = int(mA.size());
        err.create(n, 1, CV_64F);
        cv::Mat e = err.getMat();
        Residuals(p, e);
        if (J.needed())
        {
            J.create(n, 6, CV_64F);
            cv::Mat jac = J.getMat();
            cv::Mat shifted(n, 1, CV_64F);
            for (int k = 0; k < 6; ++k)
            {
                // Each column starts from a fresh copy, so that exactly one parameter differs from
                // the point where e was measured.
                cv::Mat q = p.clone();
                const double h = 1e-7;
                q.at<double>(k) += h;
                Residuals(q, shifted);
                jac.col(k) = (shifted - e) / h;
            }
        }
        return true;
    }

private:
    void Residuals(const cv::Mat& p, cv::Mat& out) const
    {
        cv::Mat R;
        cv::Rodrigues(p.rowRange(0, 3), R);
        cv::Vec3d t(p.at<double>(3), p.at<double>(4), p.at<double>(5));
        const double length = cv::norm(t);
        // The epipolar constraint says nothing about the length of the baseline, so it is divided
        // out here. The solver may let the length drift without changing a residual, and
        // PolishRelativePose normalises the final translation.
        if (length > 0) t /= length;
        // Multiplying by tx is the cross product with t, so tx * R is the essential matrix, for
        // which x2 . (E x1) is zero on a perfect match.
        const cv::Matx33d tx(0, -t[2], t[1], t[2], 0, -t[0], -t[1], t[0], 0);
        const cv::Matx33d E = tx * cv::Matx33d(R);
        for (size_t i = 0; i < mA.size(); ++i)
        {
            const cv::Vec3d x1(mA[i].x, mA[i].y, 1.0), x2(mB[i].x, mB[i].y, 1.0);
            const cv::Vec3d Ex1 = E * x1, Etx2 = E.t() * x2;
            const double r = x2.dot(Ex1);
            const double d = Ex1[0] * Ex1[0] + Ex1[1] * Ex1[1] + Etx2[0] * Etx2[0] + Etx2[1] * Etx2[1];
            // A zero denominator means the residual has no usable gradient there; the pair then
            // counts as zero instead of bringing a NaN into the solve.
            out.at<double>(int(i)) = d > 0 ? mFocal * r / std::sqrt(d) : 0.0;
        }
    }
    const std::vector<cv::Point2f>& mA;
    const std::vector<cv::Point2f>& mB;
    double mFocal;
};

// Refines R and t in place, starting from the RANSAC pose and using the pairs the mask marks. On
// each early return both are left as they came in, so the caller still has a usable pose.
void PolishRelativePose(const std::vector<cv::Point2f>& qa, const std::vector<cv::Point2f>& qb,
                        const std::vector<uchar>& mask, double focal, cv::Matx33d& R, cv::Vec3d& t)
{
    std::vector<cv::Point2f> a, b;
    for (size_t i = 0; i < qa.size() && i < mask.size(); ++i)
        if (mask[i])
        {
            a.push_back(qa[i]);
            b.push_back(qb[i]);
        }
    // Small inlier sets keep the RANSAC pose: the pose has five degrees of freedom, so fewer than
    // eight residuals would average out little noise.
    if (a.size() < 8) return;
    cv::Mat rvec;
    cv::Rodrigues(cv::Mat(R), rvec);
    cv::Mat param(6, 1, CV_64F);
    rvec.copyTo(param.rowRange(0, 3));
    param.at<double>(3) = t[0];
    param.at<double>(4) = t[1];
    param.at<double>(5) = t[2];
    cv::Ptr<cv::LMSolver> solver = cv::LMSolver::create(cv::makePtr<SampsonCost>(a, b, focal), 50);
    solver->run(param);
    cv::Mat Rm;
    cv::Rodrigues(param.rowRange(0, 3), Rm);
    cv::Vec3d polished(param.at<double>(3), param.at<double>(4), param.at<double>(5));
    const double length = cv::norm(polished);
    // Catches a translation that shrank to zero or became NaN, before it is used as a divisor.
    if (!(length > 0) || !std::isfinite(length)) return;
    // The polish must not flip the baseline the cheirality test chose.
    if (polished.dot(t) < 0) return;
    R = cv::Matx33d(Rm);
    t = polished / length;
}
} // namespace

// P1 and P2 are plain [R|t] matrices without K, because the pixels are first normalised through
// their own lens. The point comes out in the frame and unit of length of those poses. Rays that
// give w = 0 yield non-finite coordinates, so callers must check the result with Finite.
cv::Point3f TriangulatePair(const cv::Matx34d& P1, const cv::Matx34d& P2, cv::Point2f point1, cv::Point2f point2,
                            const cv::Mat& K1, const cv::Mat& K2, const cv::Mat& D1, const cv::Mat& D2)
{
    const cv::Point2f q1 = Normalised(point1, K1, D1);
    const cv::Point2f q2 = Normalised(point2, K2, D2);
    cv::Mat a = (cv::Mat_<double>(2, 1) << q1.x, q1.y);
    cv::Mat b = (cv::Mat_<double>(2, 1) << q2.x, q2.y);
    cv::Mat X;
    cv::triangulatePoints(cv::Mat(P1), cv::Mat(P2), a, b, X);
    // The element type is fixed to double so that the at<double> reads below match the storage.
    X.convertTo(X, CV_64F);
    const double w = X.at<double>(3, 0);
    return {float(X.at<double>(0, 0) / w), float(X.at<double>(1, 0) / w), float(X.at<double>(2, 0) / w)};
}

// Linear triangulation from two or more views. Unlike TriangulatePair it expects ideal pixels and
// projections that already contain K. A view whose camera has no projection makes the whole dot
// fail rather than being skipped.
std::optional<cv::Point3f> TriangulateDlt(const std::map<int, cv::Point2f>& observations,
                                          const std::map<int, cv::Matx34d>& projections)
{
    const int n = int(observations.size());
    if (n < 2) return std::nullopt;
    cv::Mat A = cv::Mat::zeros(2 * n, 4, CV_64F);
    int m = 0;
    for (const auto& [camera, pixel] : observations)
    {
        const auto found = projections.find(camera);
        if (found == projections.end()) return std::nullopt;
        const cv::Matx34d& P = found->second;
        for (int c = 0; c < 4; ++c)
        {
            // From x = (P0 . X) / (P2 . X) follows (x P2 - P0) . X = 0, and likewise for y with
            // P1, so each view adds two rows. Two views give four equations for the four
            // homogeneous coordinates.
            A.at<double>(2 * m, c) = double(pixel.x) * P(2, c) - P(0, c);
            A.at<double>(2 * m + 1, c) = double(pixel.y) * P(2, c) - P(1, c);
        }
        ++m;
    }
    cv::Mat w, u, vt;
    // The last row of vt is the unit vector X for which |A X| is smallest. A is overwritten in the
    // process, as it is not needed again.
    cv::SVD::compute(A, w, u, vt, cv::SVD::MODIFY_A | cv::SVD::FULL_UV);
    const double W = vt.at<double>(3, 3);
    // The solution has length 1, so W close to zero means a point practically at infinity, as from
    // parallel rays. Dividing by it would only blow up noise.
    if (!(std::abs(W) > 1e-8)) return std::nullopt;
    const cv::Point3f point(float(vt.at<double>(3, 0) / W), float(vt.at<double>(3, 1) / W),
                            float(vt.at<double>(3, 2) / W));
    if (!Finite(point)) return std::nullopt;
    return point;
}

// Pairs the dots both cameras saw. ids, a and b run in parallel: index k means the same dot in all
// three. The inlier mask of EstimateRelativePose uses that index too, so the lists must not be
// reordered between the two steps.
SharedDots ShareDots(const DotObservations& a, const DotObservations& b)
{
    SharedDots shared;
    for (const auto& [id, position] : a)
    {
        const auto other = b.find(id);
        if (other == b.end()) continue;
        shared.ids.push_back(id);
        shared.a.push_back(position);
        shared.b.push_back(other->second);
    }
    return shared;
}

// Pose of camera b relative to camera a, as x_b = R x_a + t with t of length 1, since two images
// alone do not reveal the scale. It runs RANSAC for the essential matrix, chooses the
// decomposition that puts points in front of both cameras, then polishes. Each failure returns a
// default RelativePose, so callers go by the inlier count.
RelativePose EstimateRelativePose(const SharedDots& shared, const cv::Mat& Ka, const cv::Mat& Da, const cv::Mat& Kb,
                                  const cv::Mat& Db)
{
    RelativePose pose;
    // The five-point solver behind findEssentialMat needs at least five pairs.
    if (shared.a.size() < 5) return pose;
    // Dots bunched on one spot or one line of either image leave the epipolar geometry open:
    // any pose would pass.
    if (!SpreadInBothDirections(shared.a) || !SpreadInBothDirections(shared.b)) return pose;
    try
    {
        // Each camera's positions through its own lens into normalised coordinates: taking a's
        // matrix for both and the raw pixels would bend the pose for cameras that differ or
        // distort. The inlier threshold stays one of a's pixels.
        std::vector<cv::Point2f> qa, qb;
        cv::undistortPoints(shared.a, qa, Ka, Da);
        cv::undistortPoints(shared.b, qb, Kb, Db);
        const cv::Mat identity = cv::Mat::eye(3, 3, CV_64F);
        const double focal = 0.5 * (Ka.at<double>(0, 0) + Ka.at<double>(1, 1));
        cv::Mat mask;
        // The points are in normalised units, so one pixel becomes 1 / focal: at a focal length of
        // 2000 the threshold is 0.0005.
        cv::Mat E = cv::findEssentialMat(qa, qb, identity, cv::RANSAC, 0.999, 1.0 / focal, mask);
        // Several solutions come stacked; the first is RANSAC's best.
        if (E.rows < 3 || E.cols != 3) return pose;
        if (E.rows > 3) E = E.rowRange(0, 3).clone();
        cv::Mat R, t;
        // The mask goes in with the RANSAC inliers and comes out with those that also lie in front
        // of both cameras. The returned count refers to that smaller set.
        const int inliers = cv::recoverPose(E, qa, qb, identity, R, t, mask);
        if (inliers <= 0 || R.empty() || t.empty()) return pose;
        R.convertTo(R, CV_64F);
        t.convertTo(t, CV_64F);
        pose.R = cv::Matx33d(R);
        pose.t = cv::Vec3d(t.at<double>(0), t.at<double>(1), t.at<double>(2));
        pose.inliers = inliers;
        pose.mask.assign(mask.begin<uchar>(), mask.end<uchar>());
        PolishRelativePose(qa, qb, pose.mask, focal, pose.R, pose.t);
    }
    catch (const cv::Exception&)
    {
        // An exception in the polish can arrive after the fields were filled, so the whole pose is
        // reset rather than returned half done.
        pose = RelativePose();
    }
    return pose;
}

// Places camera 0 and its best partner, registers the other cameras one after another,
// triangulates the dots, refines the poses against them and stores the outcome in the cache. The
// three failing outcomes return before the cache is touched, so the results of earlier units
// survive a failed one.
UnitGeometryResult ReconstructUnit(const UnitGeometryInput& unit, const UnitGeometryOptions& options,
                                   UnitGeometryCache& cache)
{
    UnitGeometryResult result;
    const int n = int(unit.cameras.size());

    std::vector<WorkCamera> cams(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        WorkCamera& cam = cams[size_t(i)];
        cam.input = &unit.cameras[size_t(i)];
        cam.K = CameraMatrixOf(cam.input->K);
        if (cam.K.empty() || !DistortionOf(cam.input->D, cam.D))
        {
            OkulLog(LogLevel_Error, "%s: No usable camera matrix or distortion. Skipping unit %s.",
                       cam.input->name.c_str(), unit.projectorName.c_str());
            result.outcome = UnitOutcome::BadInput;
            return result;
        }
        // Negative ids are dropped because an id later indexes the dot grid as an unsigned value.
        for (const auto& [id, p] : cam.input->observations)
            if (std::isfinite(p.x) && std::isfinite(p.y) && id >= 0) cam.observations[id] = p;
    }

    // Pair diagnostics.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
        {
            // These results go to the log alone; the root search below estimates its own pairs.
            const SharedDots shared = ShareDots(cams[size_t(i)].observations, cams[size_t(j)].observations);
            const int count = int(shared.ids.size());
            if (count < kMinSharedDots)
            {
                OkulLog(LogLevel_Info, "Pair (%d, %d): Insufficient shared blobs (%d). Skipping.", i, j,
                           count);
                continue;
            }
            const RelativePose pose = EstimateRelativePose(shared, cams[size_t(i)].K, cams[size_t(i)].D,
                                                           cams[size_t(j)].K, cams[size_t(j)].D);
            OkulLog(LogLevel_Info, "Pair (%d, %d): Successfully triangulated %d points.", i, j,
                       pose.inliers);
        }
    if (n < 2)
    {
        result.outcome = UnitOutcome::TooFewCameras;
        return result;
    }

    // Root selection: the partner of camera 0 with the most structural inliers.
    std::map<int, cv::Matx33d>& R = result.R;
    std::map<int, cv::Vec3d>& t = result.t;
    int root = -1;
    RelativePose rootPose;
    for (int j = 1; j < n; ++j)
    {
        const SharedDots shared = ShareDots(cams[0].observations, cams[size_t(j)].observations);
        if (int(shared.ids.size()) < kMinSharedDots) continue;
        const RelativePose pose =
            EstimateRelativePose(shared, cams[0].K, cams[0].D, cams[size_t(j)].K, cams[size_t(j)].D);
        OkulLog(LogLevel_Info, "Pair (0, %d) evaluated: %d valid structural inliers.", j, pose.inliers);
        // The comparison is strict, so on equal counts the camera with the lower index stays the
        // root.
        if (root < 0 || pose.inliers > rootPose.inliers)
        {
            root = j;
            rootPose = pose;
        }
    }
    if (root < 0 || rootPose.inliers < kMinRootInliers)
    {
        OkulLog(LogLevel_Error, "CRITICAL FAILURE: No mathematically stable pair found with Camera 0.");
        result.outcome = UnitOutcome::NoStablePair;
        return result;
    }
    OkulLog(LogLevel_Info, "AUTONOMOUS ROOT SELECTED: Pair (0, %d) chosen with %d inliers.", root,
               rootPose.inliers);
    result.rootCamera = uint32_t(root);
    // Camera 0 defines the frame: identity rotation, centre at the origin. The root's translation
    // has length 1, so the distance between these two cameras is the unit of length for everything
    // placed from here on.
    R[0] = cv::Matx33d::eye();
    t[0] = cv::Vec3d(0, 0, 0);
    R[root] = rootPose.R;
    t[root] = rootPose.t;
    // Taken from the stage positions and stored in the cache; the geometry in this function stays
    // in units of the root pair.
    const float baseline = float(Distance(unit.cameras[0].stagePosition, unit.cameras[size_t(root)].stagePosition));

    // The subscripts insert a missing entry, and registered() tests for presence in R. Calling P
    // for an unregistered camera would therefore make it look registered, so check first.
    auto P = [&](int c) { return PoseMatrix(R[c], t[c]); };
    auto registered = [&](int c) { return R.count(c) != 0; };

    // Dot id to position in the frame of camera 0. It grows with each registered camera and
    // supplies the 3D points for registering the next.
    std::map<int, cv::Point3f> worldMap;
    {
        const SharedDots shared = ShareDots(cams[0].observations, cams[size_t(root)].observations);
        for (size_t k = 0; k < shared.ids.size(); ++k)
        {
            // Pairs rejected by the relative pose stay out, since a wrong 3D point would pull the
            // cameras registered against it.
            if (k >= rootPose.mask.size() || !rootPose.mask[k]) continue;
            const cv::Point3f X = TriangulatePair(P(0), P(root), shared.a[k], shared.b[k], cams[0].K,
                                                  cams[size_t(root)].K, cams[0].D, cams[size_t(root)].D);
            if (Finite(X)) worldMap[shared.ids[k]] = X;
        }
    }

    // Rig chain.
    const cv::TermCriteria refineCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, FLT_EPSILON);
    // Index order matters: each camera adds its new dots to the map before the next one is tried,
    // and the neighbour chain below relies on camera j - 1 having had its turn.
    for (int j = 1; j < n; ++j)
    {
        if (j == root) continue;
        WorkCamera& cam = cams[size_t(j)];
        std::vector<cv::Point3f> objectPoints;
        std::vector<cv::Point2f> imagePoints;
        for (const auto& [id, p] : cam.observations)
        {
            const auto found = worldMap.find(id);
            if (found == worldMap.end()) continue;
            objectPoints.push_back(found->second);
            imagePoints.push_back(p);
        }
        if (int(objectPoints.size()) >= kMinRegistrationPoints)
        {
            // A solve that fails or throws leaves no entry for j in R, and the registered(j) test
            // below then skips the camera.
            try
            {
                cv::Mat rvec, tvec;
                // The map already has the common unit of length, so this pose needs no separate
                // scale, unlike the neighbour chain.
                if (cv::solvePnP(objectPoints, imagePoints, cam.K, cam.D, rvec, tvec, false, cv::SOLVEPNP_ITERATIVE))
                {
                    cv::solvePnPRefineLM(objectPoints, imagePoints, cam.K, cam.D, rvec, tvec, refineCriteria);
                    cv::Mat Rm;
                    cv::Rodrigues(rvec, Rm);
                    R[j] = cv::Matx33d(Rm);
                    t[j] = cv::Vec3d(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2));
                    OkulLog(LogLevel_Info, "Rig Chain: Registered Camera %d directly using %d world map points.",
                               j, int(objectPoints.size()));
                }
            }
            catch (const cv::Exception&)
            {
            }
        }
        else
        {
            // With too few map points the camera is attached to its predecessor by index, provided
            // that one was registered.
            const int k = j - 1;
            if (!registered(k)) continue;
            const SharedDots shared = ShareDots(cams[size_t(k)].observations, cam.observations);
            if (int(shared.ids.size()) < kMinSharedDots) continue;
            const RelativePose rel = EstimateRelativePose(shared, cams[size_t(k)].K, cams[size_t(k)].D, cam.K, cam.D);
            if (rel.inliers <= 0) continue;
            // Chaining x_j = rel.R x_k + s rel.t with x_k = R_k X + t_k gives R_j = rel.R R_k and
            // t_j = rel.R t_k + s rel.t. The length s is still unknown, as rel.t has length 1.
            const cv::Matx33d Rj = rel.R * R[k];
            const cv::Vec3d tjUnit = rel.R * t[k];
            const cv::Matx34d Pk = P(k);
            const cv::Matx34d Pj = PoseMatrix(Rj, tjUnit + rel.t);
            double scale = 1.0;
            bool bridged = false;
            // Looks for a registered camera b that sees dots in common with both k and j. The pair
            // (b, k) gives depths in the common unit, the pair (k, j) the same depths with s = 1.
            // The first b with at least three such dots decides.
            for (const auto& entry : R)
            {
                const int b = entry.first;
                if (b == k) continue;
                double sum1 = 0.0, sum2 = 0.0;
                int count = 0;
                for (const auto& [id, pb] : cams[size_t(b)].observations)
                {
                    const auto ok = cams[size_t(k)].observations.find(id);
                    const auto oj = cam.observations.find(id);
                    if (ok == cams[size_t(k)].observations.end() || oj == cam.observations.end()) continue;
                    const cv::Point3f X1 =
                        TriangulatePair(P(b), Pk, pb, ok->second, cams[size_t(b)].K, cams[size_t(k)].K,
                                        cams[size_t(b)].D, cams[size_t(k)].D);
                    const cv::Point3f X2 = TriangulatePair(Pk, Pj, ok->second, oj->second, cams[size_t(k)].K, cam.K,
                                                           cams[size_t(k)].D, cam.D);
                    if (!Finite(X1) || !Finite(X2)) continue;
                    // Depths seen from camera k, whose centre both triangulations share: the
                    // unscaled one is the true one divided by the scale there, and only there
                    // (k is not at the frame's origin unless it is camera 0).
                    sum1 += DepthIn(R[k], t[k], X1);
                    sum2 += DepthIn(R[k], t[k], X2);
                    ++count;
                }
                if (count >= 3 && sum2 > 0.0)
                {
                    // Depths of 6, 8 and 10 against unscaled 3, 4 and 5 give 24 / 12 = 2. Dividing
                    // sums rather than averaging ratios keeps one tiny depth from dominating.
                    // Without a bridge the scale stays 1, and the log line says so.
                    scale = sum1 / sum2;
                    bridged = true;
                    break;
                }
            }
            R[j] = Rj;
            t[j] = tjUnit + scale * rel.t;
            OkulLog(LogLevel_Info, "Rig Chain: Registered Camera %d via Neighbor Chain (Scale Bridge: %s).", j,
                       bridged ? "YES" : "NO");
        }
        if (!registered(j)) continue;
        for (const auto& entry : R)
        {
            const int b = entry.first;
            if (b == j) continue;
            for (const auto& [id, pb] : cams[size_t(b)].observations)
            {
                // The first triangulation of a dot stays; later cameras add dots but do not move
                // those already in the map.
                if (worldMap.count(id)) continue;
                const auto oj = cam.observations.find(id);
                if (oj == cam.observations.end()) continue;
                const cv::Point3f X = TriangulatePair(P(b), P(j), pb, oj->second, cams[size_t(b)].K, cam.K,
                                                      cams[size_t(b)].D, cam.D);
                if (Finite(X)) worldMap[id] = X;
            }
        }
    }

    // Ideal pixel positions of every dot seen at least twice, for the registered cameras.
    std::map<int, int> seen;
    for (const WorkCamera& cam : cams)
        for (const auto& entry : cam.observations) ++seen[entry.first];
    std::map<int, std::map<int, cv::Point2f>> undistorted; // dot id -> camera index -> ideal pixel
    for (int c = 0; c < n; ++c)
    {
        if (!registered(c)) continue;
        for (const auto& [id, p] : cams[size_t(c)].observations)
            if (seen[id] >= 2) undistorted[id][c] = IdealPixel(p, cams[size_t(c)].K, cams[size_t(c)].D);
    }

    // Rebuilt on each call from the current R and t, because the refinement below changes them. K
    // is included to match the ideal pixels.
    auto buildProjections = [&]() {
        std::map<int, cv::Matx34d> projections;
        for (const auto& entry : R)
            projections[entry.first] = cv::Matx33d(cams[size_t(entry.first)].K) * P(entry.first);
        return projections;
    };
    auto triangulateCloud = [&](const std::map<int, cv::Matx34d>& projections) {
        std::map<int, cv::Point3f> cloud;
        for (const auto& [id, views] : undistorted)
        {
            // The count in seen includes unregistered cameras, so a dot can still have a single
            // view here: seen by cameras 0 and 3 with 3 unregistered, it passes the count of two
            // but has one usable position.
            if (views.size() < 2) continue;
            if (const auto X = TriangulateDlt(views, projections)) cloud[id] = *X;
        }
        return cloud;
    };
    std::map<int, cv::Point3f> cloud = triangulateCloud(buildProjections());
    OkulLog(LogLevel_Info, "Compressed point cloud generated cleanly with zero-allocation inner loops.");

    // Refinement against the triangulated dots. The positions are ideal pixels already, so no
    // distortion is applied to them a second time.
    OkulLog(LogLevel_Info, "Refining camera positions against SVD truth...");
    const cv::Mat noDistortion = cv::Mat::zeros(1, 5, CV_64F);
    for (int c = 0; c < n; ++c)
    {
        if (!registered(c)) continue;
        std::vector<cv::Point3f> objectPoints;
        std::vector<cv::Point2f> imagePoints, rawPoints;
        for (const auto& [id, views] : undistorted)
        {
            const auto view = views.find(c);
            const auto X = cloud.find(id);
            if (view == views.end() || X == cloud.end()) continue;
            objectPoints.push_back(X->second);
            imagePoints.push_back(view->second);
            // The picture shows the image as captured, lens distortion included, so it needs the
            // raw positions and not the ideal ones.
            rawPoints.push_back(cams[size_t(c)].observations[id]);
        }
        if (options.storeCapturedImages && !options.pointCloudFolder.empty())
            WriteLandmarkPicture(cams[size_t(c)], unit.projectorId, rawPoints, options.pointCloudFolder);
        // Camera 0 is the origin of the frame and must not move; the check comes after the picture
        // so that camera 0 gets one as well.
        if (c == 0 || int(objectPoints.size()) < kMinRegistrationPoints) continue;
        try
        {
            cv::Mat rvec, Rm(R[c]);
            cv::Rodrigues(Rm, rvec);
            cv::Mat tvec = (cv::Mat_<double>(3, 1) << t[c][0], t[c][1], t[c][2]);
            // Starts from the current pose. All cameras are refined against the same cloud, which
            // is rebuilt only after the loop, so their order has no effect. The root moves too,
            // and its translation may leave length 1 until RefineUnitsJointly rescales it.
            cv::solvePnPRefineLM(objectPoints, imagePoints, cams[size_t(c)].K, noDistortion, rvec, tvec, refineCriteria);
            cv::Rodrigues(rvec, Rm);
            // Written back only after the solve succeeded; an exception leaves the earlier pose in
            // place.
            R[c] = cv::Matx33d(Rm);
            t[c] = cv::Vec3d(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2));
        }
        catch (const cv::Exception&)
        {
        }
    }

    OkulLog(LogLevel_Info, "Regenerating point cloud with refined camera poses...");
    cloud = triangulateCloud(buildProjections());
    result.dotCloud = cloud;

    OkulLog(LogLevel_Info, "Baking Camera Geometry to Cache...");
    const uint32_t frameCamera0 = unit.cameras[0].cameraId;
    const uint32_t frameRoot = unit.cameras[size_t(root)].cameraId;
    // A frame is identified by the ids of camera 0 and the root. This block must run before the
    // cached cameras and frame ids are overwritten below, because the change of frame is computed
    // from the old poses.
    if (cache.baked && (cache.frameCamera0 != frameCamera0 || cache.frameRoot != frameRoot))
    {
        // The projectors of earlier units are in the frame the cached cameras describe, which
        // this unit replaces: they move into this unit's frame with those cameras.
        std::map<uint32_t, std::pair<cv::Matx33d, cv::Vec3d>> now;
        for (const auto& entry : R) now[unit.cameras[size_t(entry.first)].cameraId] = {entry.second, t[entry.first]};
        FrameChange change;
        const bool carried = EstimateFrameChange(cache.cameras, now, change);
        for (auto& [pid, earlier] : cache.projectors)
        {
            // This unit's own projector entry is rewritten completely further down, so there is
            // nothing to carry over.
            if (pid == unit.projectorId) continue;
            // Projectors that were already left behind in some older frame are not described by
            // the cached cameras, so this change does not apply to them.
            if (earlier.frameCamera0 != cache.frameCamera0 || earlier.frameRoot != cache.frameRoot) continue;
            if (!carried)
            {
                char why[96];
                std::snprintf(why, sizeof(why), "%d registered camera%s in common, 2 needed", change.sharedCameras,
                              change.sharedCameras == 1 ? "" : "s");
                // The entry keeps its points and its old frame ids; RefineUnitsJointly compares
                // those ids and leaves out projectors of a different frame.
                earlier.notCarried = why;
                OkulLog(LogLevel_Warning, "\"%s\" cannot join the frame of \"%s\": %s.", earlier.name.c_str(),
                        unit.projectorName.c_str(), why);
                continue;
            }
            for (cv::Point3f& X : earlier.points) X = change.Apply(X);
            earlier.frameCamera0 = frameCamera0;
            earlier.frameRoot = frameRoot;
            earlier.notCarried.clear();
            OkulLog(LogLevel_Info, "\"%s\" joined the frame of \"%s\" over %d cameras.", earlier.name.c_str(),
                    unit.projectorName.c_str(), change.sharedCameras);
        }
    }
    cache.dotCloud = cloud;
    cache.camera0World = unit.cameras[0].stageWorld;
    cache.virtualBaseline = baseline;
    cache.frameCamera0 = frameCamera0;
    cache.frameRoot = frameRoot;
    // The cached cameras describe the frame of the dot cloud just baked: a camera this unit did
    // not register would otherwise keep another unit's pose and dots, which the alignment would
    // pair with this unit's cloud.
    std::set<uint32_t> bakedCameras;
    for (const auto& entry : R) bakedCameras.insert(unit.cameras[size_t(entry.first)].cameraId);
    for (auto it = cache.cameras.begin(); it != cache.cameras.end();)
    {
        if (bakedCameras.count(it->first))
        {
            ++it;
            continue;
        }
        // Said where the run is watched: the camera keeps its pose and is not calibrated.
        OkulLog(LogLevel_Warning, "\"%s\" was not registered by the last unit: it leaves the cache and is not calibrated.",
                it->second.name.c_str());
        // erase returns the next valid iterator, which is why the loop header does not advance it.
        it = cache.cameras.erase(it);
    }
    for (const auto& entry : R)
    {
        const int c = entry.first;
        const UnitCamera& input = unit.cameras[size_t(c)];
        CachedCameraGeometry& cached = cache.cameras[input.cameraId];
        cached.cameraId = input.cameraId;
        cached.name = input.name;
        cached.R = R[c];
        cached.t = t[c];
        // Cloned so the cache owns its matrices instead of sharing buffers with the working
        // cameras.
        cached.K = cams[size_t(c)].K.clone();
        cached.D = cams[size_t(c)].D.clone();
        cached.imageSize = input.imageSize;
        // Dot ids are the projector's own: observations of another unit name other dots.
        cached.observations.clear();
        for (const auto& [id, views] : undistorted)
        {
            const auto view = views.find(c);
            // These are ideal pixels, with the distortion already removed, even though D is cached
            // beside them.
            if (view != views.end()) cached.observations[id] = view->second;
        }
    }

    OkulLog(LogLevel_Info, "Baking Projector Geometry to Cache...");
    CachedProjectorGeometry& projector = cache.projectors[unit.projectorId];
    projector.projectorId = unit.projectorId;
    projector.name = unit.projectorName;
    projector.resolution = unit.resolution;
    projector.frameCamera0 = cache.frameCamera0;
    projector.frameRoot = cache.frameRoot;
    projector.notCarried.clear();
    projector.points.clear();
    projector.pixels.clear();
    projector.dotIds.clear();
    projector.views.clear();
    for (const auto& [id, views] : undistorted)
    {
        if (views.size() < 2) continue;
        const auto X = cloud.find(id);
        // An id beyond the dot grid has no projector pixel to pair with, so the dot is left out of
        // the projector entry although it stays in the cloud. points, pixels, dotIds and views
        // grow together below and share one index.
        if (X == cloud.end() || id >= int(unit.dotGrid.size())) continue;
        projector.points.push_back(X->second);
        projector.pixels.push_back(unit.dotGrid[size_t(id)]);
        projector.dotIds.push_back(id);
        std::map<uint32_t, cv::Point2f> byCamera;
        // Camera indices hold only within this unit; the object ids remain meaningful when
        // RefineUnitsJointly combines several units.
        for (const auto& [c, pixel] : views) byCamera[unit.cameras[size_t(c)].cameraId] = pixel;
        projector.views.push_back(std::move(byCamera));
    }
    cache.lastProjector = unit.projectorId;
    cache.baked = true;
    result.outcome = UnitOutcome::Baked;
    return result;
}

// Loads the pattern images, clears old output, then detects dots and reconstructs one unit after
// another into the shared cache, and finally refines them together. Unit order matters, because a
// later unit with another root pair moves the earlier projectors into its frame.
int RunReconstruction(const ReconstructionRequest& request, UnitGeometryCache& cache, ResolverLoadProgress* progress)
{
    const fs::path& work = request.workingDirectory;
    std::error_code error;
    // The error code is not examined: the folder test that follows decides whether creation
    // worked.
    if (!work.empty() && !fs::is_directory(work, error)) fs::create_directories(work, error);
    if (work.empty() || !fs::is_directory(work, error))
    {
        OkulLog(LogLevel_Error, "Working directory does not exist.");
        return kReconstructionCleanUp;
    }
    OkulLog(LogLevel_Info, "Looking for offline camera images in \"%s\"", work.string().c_str());
    auto resolver = std::make_unique<PointCloudResolver>();
    // Loading comes before clearing, so a failed load leaves the existing output untouched.
    if (!LoadPatternImages(work, request.dotBoxSize, request.groups, *resolver, progress))
    {
        resolver.reset();
        OkulLog(LogLevel_Error, "Failed to load images from directory. Canceling.");
        return kReconstructionCleanUp;
    }

    OkulLog(LogLevel_Info, "Clearing existing directories.");
    const fs::path clouds = work / kPointCloudsFolder;
    fs::create_directories(clouds, error);
    OkulLog(LogLevel_Info, "Clearing \"%s\" ...", clouds.string().c_str());
    for (fs::directory_iterator it(clouds, error), end; !error && it != end; it.increment(error))
    {
        // The point clouds stay: a dense cloud is only ever placed here by hand, and the dot
        // clouds of the other Okul systems are their alignments' results. This system's dot
        // cloud is replaced whole by its next alignment.
        std::error_code kindError;
        if (it->is_regular_file(kindError) && it->path().extension() == ".ply") continue;
        // Separate from the loop's own error code, so one entry that cannot be removed does not
        // end the iteration.
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }

    OkulLog(LogLevel_Info, "Building blob detector.");
    const fs::path storeFolder = request.storeCapturedImages ? clouds : fs::path();
    for (ResolverUnit& unit : resolver->units)
    {
        if (!unit.pattern) continue;
        UnitGeometryInput input;
        input.projectorId = unit.projectorId;
        input.projectorName = unit.projectorName;
        input.resolution = cv::Size(unit.width, unit.height);
        input.dotGrid = unit.dotGrid;
        for (ResolverCamera& camera : unit.cameras)
        {
            UnitCamera cam;
            cam.cameraId = camera.cameraId;
            cam.name = camera.name;
            cam.K = camera.K;
            cam.D = camera.D;
            cam.imageSize = camera.allDots.size();
            cam.allDots = camera.allDots;
            // A camera without a stage entry keeps the default position and world transform of
            // UnitCamera.
            const auto stage = request.cameraStages.find(camera.cameraId);
            if (stage != request.cameraStages.end())
            {
                cam.stagePosition = stage->second.position;
                cam.stageWorld = stage->second.world;
            }
            const CameraDetection found = DetectCameraDots(camera, unit.projectorId, *unit.pattern, request.detector,
                                                           DetectionUse::Reconstruction, storeFolder);
            cam.observations = ObservationsOf(found);
            input.cameras.push_back(std::move(cam));
        }
        UnitGeometryOptions options;
        options.storeCapturedImages = request.storeCapturedImages;
        options.pointCloudFolder = clouds;
        // The outcome is not examined here: a unit that fails logs its reason, leaves the cache as
        // it was, and the next unit still runs.
        ReconstructUnit(input, options, cache);
    }
    // Runs once after the loop, when the earlier projectors that could be carried share the final
    // frame with the last unit.
    RefineUnitsJointly(cache);
    OkulLog(LogLevel_Info, "Releasing unit resolver ...");
    resolver.reset();
    return kReconstructionDone;
}

namespace
{
// The matrix form of the cross product: Skew(v) * w equals v x w.
cv::Matx33d Skew(const cv::Vec3d& v) { return cv::Matx33d(0, -v[2], v[1], v[2], 0, -v[0], -v[1], v[0], 0); }

struct JointCamera
{
    uint32_t id = 0;
    cv::Matx33d R, K;
    cv::Vec3d t;
    int variable = -1; // index among the free cameras, -1 for the frame's camera
};

// One sighting of a dot by a camera. Both members are indices into the vectors RefineUnitsJointly
// builds, not object ids.
struct JointObservation
{
    int point = 0;
    int camera = 0;
    cv::Point2d pixel;
};

// Squared reprojection error in pixels, with the difference in r. A point at or behind the camera
// returns -1 and leaves r unset, so test the sign before using r. Example: focal length 1000,
// centre 640 and p = (0.2, 0, 2) project to x = 740; observed at 738 with y exact, r = (2, 0) and
// the result is 4.
double ResidualOf(const JointCamera& c, const cv::Vec3d& X, const cv::Point2d& pixel, cv::Vec2d& r)
{
    const cv::Vec3d p = c.R * X + c.t;
    if (!(p[2] > 1e-9)) return -1.0;
    r = cv::Vec2d(c.K(0, 0) * p[0] / p[2] + c.K(0, 1) * p[1] / p[2] + c.K(0, 2) - pixel.x,
                  c.K(1, 1) * p[1] / p[2] + c.K(1, 2) - pixel.y);
    return r.dot(r);
}

double TotalCost(const std::vector<JointCamera>& cameras, const std::vector<cv::Vec3d>& points,
                 const std::vector<JointObservation>& observations)
{
    double cost = 0.0;
    for (const JointObservation& o : observations)
    {
        cv::Vec2d r;
        const double e = ResidualOf(cameras[size_t(o.camera)], points[size_t(o.point)], o.pixel, r);
        // A point behind its camera counts like an error of 1000 pixels, so a step that pushes
        // points there tends to raise the cost and be rejected.
        cost += e < 0 ? 1e6 : e;
    }
    return cost;
}
} // namespace

// Bundle adjustment by Levenberg-Marquardt over the cached cameras and the dots of the projectors
// in the current frame. The points are eliminated first, so the linear system grows with the
// number of cameras and not of dots. Returns the root mean square reprojection error in pixels, or
// -1 with the cache unchanged when there is nothing to refine.
double RefineUnitsJointly(UnitGeometryCache& cache, int iterations)
{
    if (!cache.baked || cache.cameras.size() < 2 || !cache.cameras.count(cache.frameCamera0) ||
        !cache.cameras.count(cache.frameRoot))
        return -1.0;

    std::vector<JointCamera> cameras;
    std::map<uint32_t, int> cameraIndex;
    int freeCount = 0;
    for (const auto& [id, cached] : cache.cameras)
    {
        JointCamera c;
        c.id = id;
        c.R = cached.R;
        c.t = cached.t;
        c.K = cv::Matx33d(cached.K);
        // The frame's camera is held fixed, otherwise the whole scene could turn and shift without
        // changing any residual.
        c.variable = id == cache.frameCamera0 ? -1 : freeCount++;
        cameraIndex[id] = int(cameras.size());
        cameras.push_back(c);
    }

    // Every dot of every projector reconstructed in this frame, with its views.
    struct PointSource
    {
        uint32_t projector;
        size_t index;
    };
    std::vector<cv::Vec3d> points;
    std::vector<PointSource> sources;
    std::vector<JointObservation> observations;
    for (const auto& [pid, projector] : cache.projectors)
    {
        if (projector.frameCamera0 != cache.frameCamera0 || projector.frameRoot != cache.frameRoot) continue;
        // Views and points are read with the same index, so lists of unequal length cannot be
        // used.
        if (projector.views.size() != projector.points.size()) continue;
        for (size_t k = 0; k < projector.points.size(); ++k)
        {
            std::vector<JointObservation> seen;
            const int point = int(points.size());
            for (const auto& [cid, pixel] : projector.views[k])
            {
                // A later unit may have dropped a camera from the cache; its sightings are skipped
                // here.
                const auto c = cameraIndex.find(cid);
                if (c != cameraIndex.end()) seen.push_back({point, c->second, cv::Point2d(pixel)});
            }
            // One view leaves the depth open. Skipped dots also mean that the point index differs
            // from k, so sources records where each point came from.
            if (seen.size() < 2) continue;
            const cv::Point3f& X = projector.points[k];
            points.emplace_back(X.x, X.y, X.z);
            sources.push_back({pid, k});
            observations.insert(observations.end(), seen.begin(), seen.end());
        }
    }
    if (points.empty() || freeCount == 0) return -1.0;

    // Gross mismatches (a misread dot identity) are left out.
    std::vector<JointObservation> kept;
    for (const JointObservation& o : observations)
    {
        cv::Vec2d r;
        const double e = ResidualOf(cameras[size_t(o.camera)], points[size_t(o.point)], o.pixel, r);
        // The limit is 5 pixels, squared. An error of (3, 3) gives 18 and is kept; (3, 4) gives
        // exactly 25 and is dropped. This runs once with the starting poses, so later steps
        // compare costs over the same observations.
        if (e >= 0 && e < 25.0) kept.push_back(o);
    }
    observations.swap(kept);
    if (observations.empty()) return -1.0;
    // Holds indices into the filtered list, so it has to be built after the swap.
    std::vector<std::vector<int>> byPoint(points.size());
    for (size_t i = 0; i < observations.size(); ++i) byPoint[size_t(observations[i].point)].push_back(int(i));

    const int n = 6 * freeCount;
    double cost = TotalCost(cameras, points, observations);
    const double startCost = cost;
    double lambda = 1e-3;
    const int root = cameraIndex[cache.frameRoot];
    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        // The normal equations in blocks: U for the cameras, V for each point, W for each
        // camera-point pair, with gradients gc and gp. They are rebuilt in each iteration from the
        // last accepted state.
        cv::Mat U = cv::Mat::zeros(n, n, CV_64F), gc = cv::Mat::zeros(n, 1, CV_64F);
        std::vector<cv::Matx33d> V(points.size(), cv::Matx33d::zeros());
        std::vector<cv::Vec3d> gp(points.size(), cv::Vec3d(0, 0, 0));
        // Per observation: its camera block J_c^T J_p.
        std::vector<cv::Matx<double, 6, 3>> W(observations.size());
        for (size_t i = 0; i < observations.size(); ++i)
        {
            const JointObservation& o = observations[i];
            const JointCamera& c = cameras[size_t(o.camera)];
            const cv::Vec3d& X = points[size_t(o.point)];
            const cv::Vec3d RX = c.R * X;
            const cv::Vec3d p = RX + c.t;
            cv::Vec2d r;
            if (ResidualOf(c, X, o.pixel, r) < 0) continue;
            const double z = p[2];
            // Derivative of the projected pixel with respect to the point in camera coordinates.
            // The third column carries the division by depth, hence z squared.
            const cv::Matx23d A(c.K(0, 0) / z, c.K(0, 1) / z, -(c.K(0, 0) * p[0] + c.K(0, 1) * p[1]) / (z * z), 0,
                                c.K(1, 1) / z, -c.K(1, 1) * p[1] / (z * z));
            const cv::Matx23d Jp = A * c.R;
            V[size_t(o.point)] += Jp.t() * Jp;
            gp[size_t(o.point)] += Jp.t() * r;
            // The fixed camera still helps to locate the points, but has no rows of its own in the
            // system.
            if (c.variable < 0) continue;
            // The rotation step is applied from the left, R' = dR R, so a small turn w moves the
            // point by w x RX = -Skew(RX) w. It acts on RX and not on p, because t is updated
            // separately. This must match the way the trial cameras are updated below.
            const cv::Matx23d Jrot = A * (-Skew(RX));
            cv::Matx<double, 2, 6> Jc;
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 3; ++col)
                {
                    Jc(row, col) = Jrot(row, col);
                    Jc(row, col + 3) = A(row, col);
                }
            const int base = 6 * c.variable;
            const cv::Matx<double, 6, 6> JtJ = Jc.t() * Jc;
            const cv::Matx<double, 6, 1> Jtr = Jc.t() * r;
            for (int a = 0; a < 6; ++a)
            {
                gc.at<double>(base + a) += Jtr(a);
                for (int b = 0; b < 6; ++b) U.at<double>(base + a, base + b) += JtJ(a, b);
            }
            W[i] = Jc.t() * Jp;
        }
        // Damped reduced camera system.
        cv::Mat S = U.clone(), rhs = -gc;
        // Damping scales with the diagonal itself, so rotations and translations are treated alike
        // despite their different units. The 1e-9 adds some damping even where the diagonal is
        // zero.
        for (int a = 0; a < n; ++a) S.at<double>(a, a) += lambda * (U.at<double>(a, a) + 1e-9);
        std::vector<cv::Matx33d> Vinv(points.size());
        for (size_t k = 0; k < points.size(); ++k)
        {
            cv::Matx33d Vd = V[k];
            for (int a = 0; a < 3; ++a) Vd(a, a) += lambda * (V[k](a, a) + 1e-9);
            Vinv[k] = Vd.inv(cv::DECOMP_CHOLESKY);
            for (int i : byPoint[k])
            {
                const JointCamera& ci = cameras[size_t(observations[size_t(i)].camera)];
                if (ci.variable < 0) continue;
                // Eliminating the points turns the system into S = U - W V^-1 W^T with right side
                // -gc + W V^-1 gp. Each point couples the free cameras that see it, and the case i
                // = j corrects a camera's own block.
                const cv::Matx<double, 6, 3> WV = W[size_t(i)] * Vinv[k];
                const cv::Matx<double, 6, 1> sub = WV * gp[k];
                for (int a = 0; a < 6; ++a) rhs.at<double>(6 * ci.variable + a) += sub(a);
                for (int j : byPoint[k])
                {
                    const JointCamera& cj = cameras[size_t(observations[size_t(j)].camera)];
                    if (cj.variable < 0) continue;
                    const cv::Matx<double, 6, 6> block = WV * W[size_t(j)].t();
                    for (int a = 0; a < 6; ++a)
                        for (int b = 0; b < 6; ++b)
                            S.at<double>(6 * ci.variable + a, 6 * cj.variable + b) -= block(a, b);
                }
            }
        }
        cv::Mat step;
        // The overall scale is not fixed in these equations, which can leave S close to singular;
        // SVD copes with that. If it still fails, the last accepted state is the one written back.
        if (!cv::solve(S, rhs, step, cv::DECOMP_SVD)) break;

        // The step is tried on copies, so a rejected one needs no undoing.
        std::vector<JointCamera> trialCameras = cameras;
        for (JointCamera& c : trialCameras)
        {
            if (c.variable < 0) continue;
            const double* d = step.ptr<double>(6 * c.variable);
            cv::Mat dR;
            cv::Rodrigues(cv::Vec3d(d[0], d[1], d[2]), dR);
            c.R = cv::Matx33d(dR) * c.R;
            c.t += cv::Vec3d(d[3], d[4], d[5]);
        }
        std::vector<cv::Vec3d> trialPoints = points;
        for (size_t k = 0; k < points.size(); ++k)
        {
            // Back substitution: with the camera steps dc known, each point moves by V^-1 (-gp -
            // W^T dc).
            cv::Vec3d b = -gp[k];
            for (int i : byPoint[k])
            {
                const JointCamera& ci = cameras[size_t(observations[size_t(i)].camera)];
                if (ci.variable < 0) continue;
                cv::Matx<double, 6, 1> dc(step.ptr<double>(6 * ci.variable));
                b -= W[size_t(i)].t() * dc;
            }
            trialPoints[k] += Vinv[k] * b;
        }
        // The unit of length stays the first pair's baseline.
        const double length = cv::norm(trialCameras[size_t(root)].t);
        // Scaling all translations and points by the same factor leaves the projections unchanged,
        // because the fixed camera sits at the origin. A length of 1.02 is divided out everywhere,
        // which brings the root's translation back to 1.
        if (length > 1e-12)
        {
            for (JointCamera& c : trialCameras) c.t *= 1.0 / length;
            for (cv::Vec3d& X : trialPoints) X *= 1.0 / length;
        }
        const double trialCost = TotalCost(trialCameras, trialPoints, observations);
        if (trialCost < cost)
        {
            // An improvement below one part in 1e10 is still accepted, but ends the loop.
            const bool settled = cost - trialCost < 1e-10 * cost;
            cameras.swap(trialCameras);
            points.swap(trialPoints);
            cost = trialCost;
            lambda = std::max(1e-9, lambda * 0.1);
            if (settled) break;
        }
        else
        {
            // More damping gives a shorter, more cautious step from the same state. Starting at
            // 1e-3 it takes about a dozen rejections in a row to pass 1e8 and give up; rejected
            // attempts count as iterations too.
            lambda *= 10.0;
            if (lambda > 1e8) break;
        }
    }

    for (const JointCamera& c : cameras)
    {
        CachedCameraGeometry& cached = cache.cameras[c.id];
        cached.R = c.R;
        cached.t = c.t;
    }
    for (size_t k = 0; k < points.size(); ++k)
    {
        // The recorded source leads back to the right projector and index, as dots with too few
        // views were passed over when the points were collected.
        CachedProjectorGeometry& projector = cache.projectors[sources[k].projector];
        const cv::Vec3d& X = points[k];
        projector.points[sources[k].index] = cv::Point3f(float(X[0]), float(X[1]), float(X[2]));
    }
    const auto last = cache.projectors.find(cache.lastProjector);
    // The dot cloud belongs to the last unit reconstructed, so its entries are refreshed from that
    // projector by dot id to agree with the refined points.
    if (last != cache.projectors.end() && last->second.dotIds.size() == last->second.points.size())
        for (size_t k = 0; k < last->second.points.size(); ++k)
            cache.dotCloud[last->second.dotIds[k]] = last->second.points[k];

    const double count = double(observations.size());
    // Root mean square for each observation: a cost of 900 over 400 observations gives sqrt(2.25)
    // = 1.5 pixels. The count cannot be zero, since an empty list returned earlier.
    const double before = std::sqrt(startCost / count), after = std::sqrt(cost / count);
    OkulLog(LogLevel_Info, "Refined all units together: reprojection %.4f px -> %.4f px over %d dots.",
               before, after, int(points.size()));
    return after;
}
