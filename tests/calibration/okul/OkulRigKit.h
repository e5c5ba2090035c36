// A small calibration rig on the CPU: a projector of known pose and lens throws OpenCV's
// Gray-code patterns onto a wall and a floor, and a camera of known pose, lens and
// distortion photographs them (cv::remap of each pattern through the scene, then blur and
// noise). It also gives the world positions that the camera's pixels see, for camera points.
#pragma once

#include "calibration/okul/OkulWorker.h"

#include <glm/gtc/quaternion.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/structured_light/graycodepattern.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace graycoderig
{
constexpr double kPi = 3.14159265358979323846;

// A pinhole device; its orientation turns its own frame (looking down -Z, +Y up) into the world.
struct Device
{
    glm::ivec2 size{1920, 1080};
    double focal = 1900.0;
    double cx = 960.0;
    double cy = 540.0;
    glm::dvec3 position{0.0};
    glm::dquat orientation{1.0, 0.0, 0.0, 0.0};
    cv::Mat distortion; // OpenCV's k1, k2, p1, p2, k3; empty: none

    cv::Matx33d K() const { return {focal, 0.0, cx, 0.0, focal, cy, 0.0, 0.0, 1.0}; }
    // OpenCV's image pixel of a world point (no distortion); false behind the device.
    bool Project(const glm::dvec3& world, glm::dvec2& pixel) const
    {
        const glm::dvec3 local = glm::inverse(orientation) * (world - position);
        if (local.z >= -1e-6) return false;
        const double x = local.x / -local.z;
        const double y = -local.y / -local.z;
        pixel = {focal * x + cx, focal * y + cy};
        return true;
    }
    double HFovDegrees() const { return 2.0 * std::atan(size.x / (2.0 * focal)) * 180.0 / kPi; }
    double VFovDegrees() const { return 2.0 * std::atan(size.y / (2.0 * focal)) * 180.0 / kPi; }
    double HShift() const { return (size.x - 2.0 * cx) / size.x; }
    double VShift() const { return (2.0 * cy - size.y) / size.y; }
};

// Aim a device at a point: yaw and pitch only, then a roll about its view axis.
inline glm::dquat LookAt(const glm::dvec3& from, const glm::dvec3& to, double rollDegrees)
{
    const glm::dvec3 d = glm::normalize(to - from);
    const double yaw = std::atan2(-d.x, -d.z);
    const double pitch = std::asin(d.y);
    return glm::angleAxis(yaw, glm::dvec3(0, 1, 0)) * glm::angleAxis(pitch, glm::dvec3(1, 0, 0)) *
           glm::angleAxis(rollDegrees * kPi / 180.0, glm::dvec3(0, 0, 1));
}

// The scene: a wall facing +z at z = 0 (above the floor) and the floor y = 0 (in front of the
// wall). Returns the nearest hit of the ray, false when it misses both.
inline bool Hit(const glm::dvec3& origin, const glm::dvec3& dir, glm::dvec3& point)
{
    double best = std::numeric_limits<double>::infinity();
    if (std::abs(dir.z) > 1e-12)
    {
        const double t = -origin.z / dir.z;
        const glm::dvec3 p = origin + t * dir;
        if (t > 0.0 && p.y >= 0.0 && p.y <= 6.0 && std::abs(p.x) <= 6.0) best = t;
    }
    if (std::abs(dir.y) > 1e-12)
    {
        const double t = -origin.y / dir.y;
        const glm::dvec3 p = origin + t * dir;
        if (t > 0.0 && t < best && p.z >= 0.0 && p.z <= 8.0 && std::abs(p.x) <= 6.0) best = t;
    }
    if (!std::isfinite(best)) return false;
    point = origin + best * dir;
    return true;
}

struct Rig
{
    Device projector;
    Device camera;
    double ambient = 18.0; // grey the camera sees without the projector
    double gain = 0.82;    // of the projector's 255
    double blurSigma = 0.8;
    double noiseSigma = 0.0;
    // Metres from the wall's foot kept free of camera points. A point whose decoding window
    // sees both planes is placed by the plane most of its window sees, off by up to a few
    // projector pixels: eight such points of two hundred move the pose by about 9 mm.
    double creaseClearance = 0.1;
    // World point and projector pixel per camera pixel (NaN where the camera sees nothing lit).
    cv::Mat worldX, worldY, worldZ, mapX, mapY;

    Rig()
    {
        projector.size = {1920, 1080};
        projector.focal = 1900.0;
        projector.cx = 960.0;
        projector.cy = 648.0; // lens shifted: the picture rises above the axis
        projector.position = {0.35, 2.1, 6.2};
        projector.orientation = LookAt(projector.position, {0.1, 1.1, 0.0}, 1.5);
        camera.size = {1280, 720};
        camera.focal = 980.0;
        camera.cx = 642.0;
        camera.cy = 357.0;
        camera.position = {-1.4, 2.9, 7.4};
        camera.orientation = LookAt(camera.position, {0.2, 0.9, 0.8}, -2.0);
    }

    // The camera's view of the scene, pixel by pixel (through its distortion).
    void Trace()
    {
        const int w = camera.size.x, h = camera.size.y;
        std::vector<cv::Point2f> pixels;
        pixels.reserve(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels.emplace_back(static_cast<float>(x), static_cast<float>(y));
        std::vector<cv::Point2f> normalized;
        cv::undistortPoints(pixels, normalized, camera.K(), camera.distortion.empty() ? cv::noArray() : camera.distortion);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        worldX.create(h, w, CV_32F);
        worldY.create(h, w, CV_32F);
        worldZ.create(h, w, CV_32F);
        mapX.create(h, w, CV_32F);
        mapY.create(h, w, CV_32F);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const cv::Point2f n = normalized[static_cast<size_t>(y) * w + x];
                const glm::dvec3 dir = camera.orientation * glm::dvec3(n.x, -n.y, -1.0);
                glm::dvec3 p;
                glm::dvec2 q;
                float wx = nan, wy = nan, wz = nan, mx = -10.0f, my = -10.0f;
                if (Hit(camera.position, dir, p))
                {
                    wx = float(p.x), wy = float(p.y), wz = float(p.z);
                    if (projector.Project(p, q)) mx = float(q.x), my = float(q.y);
                }
                worldX.at<float>(y, x) = wx;
                worldY.at<float>(y, x) = wy;
                worldZ.at<float>(y, x) = wz;
                mapX.at<float>(y, x) = mx;
                mapY.at<float>(y, x) = my;
            }
    }

    // The capture of one projector picture.
    cv::Mat Photograph(const cv::Mat& pattern, cv::RNG& rng) const
    {
        cv::Mat seen;
        cv::remap(pattern, seen, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::Mat f;
        seen.convertTo(f, CV_32F, gain, ambient);
        if (blurSigma > 0.0) cv::GaussianBlur(f, f, cv::Size(0, 0), blurSigma);
        if (noiseSigma > 0.0)
        {
            cv::Mat noise(f.size(), CV_32F);
            rng.fill(noise, cv::RNG::NORMAL, 0.0, noiseSigma);
            f += noise;
        }
        cv::Mat out;
        f.convertTo(out, CV_8U);
        return out;
    }

    // Every capture in the worker's order: patterns, then white, then black.
    std::vector<cv::Mat> Capture(uint64_t seed = 7) const
    {
        const std::vector<cv::Mat> patterns = MakeGrayCodeImages(projector.size.x, projector.size.y);
        cv::RNG rng(seed);
        std::vector<cv::Mat> out;
        for (const cv::Mat& p : patterns) out.push_back(Photograph(p, rng));
        return out;
    }

    // Camera points on a grid of `spacing` pixels where the camera sees the lit scene at least
    // `margin` projector pixels inside the picture.
    std::vector<OkulCandidatePoint> Candidates(int spacing, double margin = 24.0) const
    {
        std::vector<OkulCandidatePoint> out;
        for (int y = spacing / 2; y < camera.size.y; y += spacing)
            for (int x = spacing / 2; x < camera.size.x; x += spacing)
            {
                const float px = mapX.at<float>(y, x), py = mapY.at<float>(y, x);
                if (!(px >= margin && py >= margin && px < projector.size.x - margin && py < projector.size.y - margin))
                    continue;
                // Not where the window reaches over the wall's foot: two planes are not one
                // homography.
                if (std::max(worldY.at<float>(y, x), worldZ.at<float>(y, x)) < creaseClearance) continue;
                OkulCandidatePoint c;
                c.u = (x + 0.5f) / camera.size.x;
                c.v = (y + 0.5f) / camera.size.y;
                c.world = {worldX.at<float>(y, x), worldY.at<float>(y, x), worldZ.at<float>(y, x)};
                out.push_back(c);
            }
        return out;
    }

    OkulWorkerProjector WorkerProjector(uint32_t id = 5) const
    {
        OkulWorkerProjector p;
        p.id = id;
        p.name = "Projector " + std::to_string(id);
        p.resolution = projector.size;
        p.nearClip = 0.1f;
        p.farClip = 100.0f;
        p.hfovDegrees = 60.0f;
        return p;
    }
};

// A host that keeps its log to itself; runs are read from it.
class QuietHost : public OkulWorkerState
{
public:
    QuietHost() { forwardToLog = false; }
};

inline double AngleBetweenDegrees(const glm::dquat& a, const glm::dquat& b)
{
    const double d = std::min(1.0, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return 2.0 * std::acos(d) * 180.0 / kPi;
}
} // namespace graycoderig
