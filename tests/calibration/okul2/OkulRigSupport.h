// A rig in numbers for the Okul v2 geometry: three 1920x1080 projectors throwing their dot grids
// onto a curved screen and the floor, two cameras of known K and distortion that see the dots
// through cv::projectPoints, optional pixel noise, and world points clicked in both cameras.
#pragma once

#include "calibration/okul2/Alignment.h"
#include "calibration/okul2/Reconstruction.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/calib3d.hpp>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace okulrig
{
constexpr double kPi = 3.14159265358979323846;
inline double Rad(double degrees) { return degrees * kPi / 180.0; }
inline double Deg(double radians) { return radians * 180.0 / kPi; }

// A device posed in the stage: y up, looking down its local -z.
struct Device
{
    uint32_t id = 0;
    std::string name;
    glm::dvec3 position{0.0};
    glm::dquat orientation{1.0, 0.0, 0.0, 0.0};
    cv::Size size{1920, 1080};
    cv::Matx33d K = cv::Matx33d::eye();
    cv::Mat D = cv::Mat::zeros(1, 5, CV_64F);

    // World to OpenCV camera frame.
    cv::Matx33d R() const
    {
        const glm::dmat3 q = glm::mat3_cast(orientation);
        cv::Matx33d Rt; // object -> world
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) Rt(r, c) = q[c][r];
        const cv::Matx33d F(1, 0, 0, 0, -1, 0, 0, 0, -1);
        return F * Rt.t();
    }
    cv::Vec3d t() const { return -(R() * cv::Vec3d(position.x, position.y, position.z)); }
    glm::mat4 World() const
    {
        return glm::mat4(glm::translate(glm::dmat4(1.0), position) * glm::dmat4(glm::mat4_cast(orientation)));
    }
    double Hfov() const { return Deg(2.0 * std::atan(size.width / (2.0 * K(0, 0)))); }
    double HShift() const { return (size.width - 2.0 * K(0, 2)) / size.width; }
    double VShift() const { return (2.0 * K(1, 2) - size.height) / size.height; }
};

// Yaw about y, then pitch about x, then roll about z (degrees).
inline glm::dquat Turn(double yaw, double pitch, double roll)
{
    return glm::angleAxis(Rad(yaw), glm::dvec3(0, 1, 0)) * glm::angleAxis(Rad(pitch), glm::dvec3(1, 0, 0)) *
           glm::angleAxis(Rad(roll), glm::dvec3(0, 0, 1));
}

inline Device Projector(uint32_t id, const std::string& name, glm::dvec3 position, glm::dquat orientation,
                        double hfov, double hshift, double vshift)
{
    Device d;
    d.id = id;
    d.name = name;
    d.position = position;
    d.orientation = orientation;
    const double f = 960.0 / std::tan(Rad(hfov) / 2.0);
    d.K = cv::Matx33d(f, 0, 1920.0 * (1.0 - hshift) / 2.0, 0, f, 1080.0 * (1.0 + vshift) / 2.0, 0, 0, 1);
    return d;
}

// The screen: a cylinder of radius 5 about the vertical axis, 0 to 4 high, in front (z < 0);
// and the floor, y = 0, inside the cylinder.
inline std::optional<glm::dvec3> HitSurface(glm::dvec3 origin, glm::dvec3 dir)
{
    double best = 1e30;
    // Cylinder x^2 + z^2 = 25.
    const double a = dir.x * dir.x + dir.z * dir.z;
    const double b = 2.0 * (origin.x * dir.x + origin.z * dir.z);
    const double c = origin.x * origin.x + origin.z * origin.z - 25.0;
    const double disc = b * b - 4 * a * c;
    if (a > 1e-12 && disc >= 0)
    {
        for (double s : {(-b - std::sqrt(disc)) / (2 * a), (-b + std::sqrt(disc)) / (2 * a)})
        {
            const glm::dvec3 p = origin + s * dir;
            if (s > 1e-6 && p.z < 0 && p.y >= 0 && p.y <= 4 && s < best) best = s;
        }
    }
    if (std::abs(dir.y) > 1e-12)
    {
        const double s = -origin.y / dir.y;
        const glm::dvec3 p = origin + s * dir;
        if (s > 1e-6 && p.x * p.x + p.z * p.z < 25.0 && s < best) best = s;
    }
    if (best >= 1e30) return std::nullopt;
    return origin + best * dir;
}

// Where the projector's pixel lands in the world.
inline std::optional<glm::dvec3> Throw(const Device& projector, cv::Point2f pixel)
{
    const cv::Vec3d ray = projector.K.inv() * cv::Vec3d(pixel.x, pixel.y, 1.0);
    const cv::Vec3d world = projector.R().t() * ray;
    return HitSurface(projector.position, glm::normalize(glm::dvec3(world[0], world[1], world[2])));
}

// The camera pixel of a world point (lens distortion included), if the camera sees it.
inline std::optional<cv::Point2f> See(const Device& camera, const glm::dvec3& X)
{
    const cv::Vec3d p = camera.R() * cv::Vec3d(X.x, X.y, X.z) + camera.t();
    if (p[2] <= 0.1) return std::nullopt;
    const double u = camera.K(0, 0) * p[0] / p[2] + camera.K(0, 2);
    const double v = camera.K(1, 1) * p[1] / p[2] + camera.K(1, 2);
    // The ideal pixel must already lie well inside: far outside, a distortion model folds back.
    if (u < 5 || v < 5 || u > camera.size.width - 5 || v > camera.size.height - 5) return std::nullopt;
    std::vector<cv::Point3d> in{cv::Point3d(X.x, X.y, X.z)};
    std::vector<cv::Point2d> out;
    cv::Mat rvec;
    cv::Rodrigues(cv::Mat(camera.R()), rvec);
    cv::projectPoints(in, rvec, cv::Mat(camera.t()), cv::Mat(camera.K), camera.D, out);
    const cv::Point2d q = out[0];
    if (q.x < 0 || q.y < 0 || q.x >= camera.size.width || q.y >= camera.size.height) return std::nullopt;
    return cv::Point2f(float(q.x), float(q.y));
}

struct Rig
{
    std::vector<Device> projectors;
    std::vector<Device> cameras;
    int cellSize = 60;
    double noise = 0.0;      // pixels, standard deviation, on the dots the cameras see
    double clickNoise = 0.0; // and on the world points' clicked positions
    bool distortion = false;
    std::mt19937 random{7};

    cv::Point2f Noisy(cv::Point2f p, double sigma)
    {
        if (sigma <= 0.0) return p;
        std::normal_distribution<double> n(0.0, sigma);
        return {float(p.x + n(random)), float(p.y + n(random))};
    }

    std::vector<cv::Point2f> DotGrid() const
    {
        std::vector<cv::Point2f> grid;
        const int columns = 1920 / cellSize, rows = 1080 / cellSize;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j)
                grid.emplace_back(float(cellSize / 2 + j * cellSize), float(cellSize / 2 + i * cellSize));
        return grid;
    }

    UnitGeometryInput Unit(size_t p)
    {
        const Device& projector = projectors[p];
        UnitGeometryInput unit;
        unit.projectorId = projector.id;
        unit.projectorName = projector.name;
        unit.resolution = projector.size;
        unit.dotGrid = DotGrid();
        for (const Device& camera : cameras)
        {
            UnitCamera cam;
            cam.cameraId = camera.id;
            cam.name = camera.name;
            cam.K = cv::Mat(camera.K).clone();
            cam.D = camera.D.clone();
            cam.imageSize = camera.size;
            cam.stagePosition = glm::vec3(camera.position);
            cam.stageWorld = camera.World();
            for (size_t id = 0; id < unit.dotGrid.size(); ++id)
            {
                const auto X = Throw(projector, unit.dotGrid[id]);
                if (!X) continue;
                const auto seen = See(camera, *X);
                if (seen) cam.observations[int(id)] = Noisy(*seen, noise);
            }
            unit.cameras.push_back(std::move(cam));
        }
        return unit;
    }

    WorldPointReference Reference(glm::dvec3 world)
    {
        WorldPointReference reference;
        reference.world = glm::vec3(world);
        for (const Device& camera : cameras)
            if (const auto seen = See(camera, world))
            {
                const cv::Point2f p = Noisy(*seen, clickNoise);
                reference.streams.push_back(
                    {cv::Point2f(p.x / float(camera.size.width), p.y / float(camera.size.height)), camera.id});
            }
        return reference;
    }
};

// The rig of the accuracy goals; the projectors' stage objects would start 20 cm and 3 degrees
// off these poses, which the calibration does not read.
inline Rig StandardRig(double noise, bool distortion, double clickNoise = 0.0)
{
    Rig rig;
    rig.noise = noise;
    rig.clickNoise = clickNoise;
    rig.distortion = distortion;
    rig.projectors = {
        Projector(11, "Projector L", {-1.6, 2.3, 1.0}, Turn(28, -14, 1.0), 46.0, 0.03, -0.12),
        Projector(12, "Projector C", {0.1, 2.5, 1.3}, Turn(-1, -16, -0.5), 44.0, 0.0, -0.2),
        Projector(13, "Projector R", {1.7, 2.2, 0.9}, Turn(-27, -13, 0.8), 48.0, -0.04, -0.1),
    };
    Device c0;
    c0.id = 3;
    c0.name = "Okul camera A";
    c0.position = {-0.9, 2.9, 2.1};
    c0.orientation = Turn(4, -15, 0.5);
    c0.K = cv::Matx33d(760, 0, 962, 0, 760, 537, 0, 0, 1);
    Device c1 = c0;
    c1.id = 4;
    c1.name = "Okul camera B";
    c1.position = {1.0, 2.7, 2.3};
    c1.orientation = Turn(-5, -13, -0.7);
    c1.K = cv::Matx33d(740, 0, 955, 0, 740, 546, 0, 0, 1);
    if (distortion)
    {
        c0.D = (cv::Mat_<double>(1, 5) << -0.11, 0.025, 0.0008, -0.0006, 0.0);
        c1.D = (cv::Mat_<double>(1, 5) << -0.07, 0.012, -0.0004, 0.0005, 0.0);
    }
    rig.cameras = {c0, c1};
    return rig;
}

// A third camera between and above the standard rig's two, wider than both.
inline Device ThirdCamera()
{
    Device c;
    c.id = 5;
    c.name = "Okul camera C";
    c.position = {0.2, 3.2, 2.6};
    c.orientation = Turn(1, -18, 0.2);
    c.K = cv::Matx33d(700, 0, 960, 0, 700, 540, 0, 0, 1);
    return c;
}

inline double AngleBetween(const glm::dquat& a, const glm::dquat& b)
{
    const double d = std::min(1.0, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return Deg(2.0 * std::acos(d));
}

struct PoseErrors
{
    double positionMm = 0, angleDeg = 0, hfovDeg = 0, hshift = 0, vshift = 0, reprojection = 0;
};

inline PoseErrors ErrorsOf(const CalibrationPoseResult& result, const Device& truth)
{
    PoseErrors e;
    e.positionMm = glm::length(glm::dvec3(result.position) - truth.position) * 1000.0;
    e.angleDeg = AngleBetween(glm::dquat(result.orientation), truth.orientation);
    const double aspect = double(truth.size.width) / truth.size.height;
    const double hfov = Deg(2.0 * std::atan(aspect * std::tan(Rad(result.vfov) / 2.0)));
    e.hfovDeg = std::abs(hfov - truth.Hfov());
    e.hshift = std::abs(result.hshift - truth.HShift());
    e.vshift = std::abs(result.vshift - truth.VShift());
    e.reprojection = result.error;
    return e;
}
} // namespace okulrig
