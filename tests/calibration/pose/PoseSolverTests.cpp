#include "calibration/pose/PoseSolver.h"

#include "core/util/LogMessage.h"
#include "core/util/Logger.h"

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <memory>
#include <string>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// A pinhole projector or camera of known pose and intrinsics. Its orientation turns the
// device's own frame (looking down -Z, +Y up) into the world, as the stage holds poses.
struct TrueDevice
{
    glm::ivec2 size{1920, 1080};
    double focal = 1800.0; // fx = fy, pixels
    double cx = 960.0;
    double cy = 540.0;
    glm::dvec3 position{0.4, 1.9, 3.0};
    glm::dquat orientation{1.0, 0.0, 0.0, 0.0};
    // Lens distortion: radial k1, k2 and tangential p1, p2.
    double k1 = 0.0, k2 = 0.0, p1 = 0.0, p2 = 0.0;

    glm::dvec2 Project(const glm::dvec3& world) const
    {
        glm::dvec3 local = glm::inverse(orientation) * (world - position);
        // Into OpenCV's camera frame: x right, y down, z forward.
        double x = local.x / -local.z, y = -local.y / -local.z;
        double r2 = x * x + y * y;
        double radial = 1.0 + k1 * r2 + k2 * r2 * r2;
        double xd = x * radial + 2.0 * p1 * x * y + p2 * (r2 + 2.0 * x * x);
        double yd = y * radial + p1 * (r2 + 2.0 * y * y) + 2.0 * p2 * x * y;
        return {focal * xd + cx, focal * yd + cy};
    }
    double VFovDegrees() const { return 2.0 * std::atan(size.y / (2.0 * focal)) * 180.0 / kPi; }
    double HFovDegrees() const { return 2.0 * std::atan(size.x / (2.0 * focal)) * 180.0 / kPi; }
};

TrueDevice MakeDevice()
{
    TrueDevice d;
    // Yawed 8° to the left, pitched 12° down, rolled 2°.
    d.orientation = glm::angleAxis(glm::radians(8.0), glm::dvec3(0, 1, 0)) *
                    glm::angleAxis(glm::radians(-12.0), glm::dvec3(1, 0, 0)) *
                    glm::angleAxis(glm::radians(2.0), glm::dvec3(0, 0, 1));
    return d;
}

// Twelve points on a room in front of the device: a back screen, the floor and a side wall,
// so that they span depth as a stage does.
std::vector<glm::vec3> RoomPoints()
{
    return {
        {-2.0f, 2.5f, -4.0f}, {0.0f, 2.8f, -4.0f}, {2.0f, 2.4f, -4.0f}, {-1.5f, 1.0f, -4.0f},
        {1.2f, 0.8f, -4.0f},  {-2.2f, 0.0f, -2.0f}, {0.5f, 0.0f, -1.0f}, {2.0f, 0.0f, -2.5f},
        {-1.0f, 0.0f, 0.0f},  {-2.6f, 1.5f, -1.0f}, {-2.6f, 2.2f, -2.5f}, {0.8f, 1.6f, -3.0f},
    };
}

std::vector<glm::vec2> ImagePoints(const TrueDevice& device, const std::vector<glm::vec3>& world, double noisePixels,
                                   uint64_t seed)
{
    cv::RNG rng(seed);
    std::vector<glm::vec2> image;
    for (const glm::vec3& w : world)
    {
        glm::dvec2 p = device.Project(glm::dvec3(w));
        p.x += rng.gaussian(noisePixels);
        p.y += rng.gaussian(noisePixels);
        image.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    return image;
}

// The angle of the rotation between two orientations, from the vector part of the relative
// quaternion (acos of a dot product near 1 loses the small angles that matter here).
double AngleBetweenDegrees(const glm::quat& a, const glm::dquat& b)
{
    glm::dquat relative = glm::inverse(b) * glm::normalize(glm::dquat(a));
    double sine = glm::length(glm::dvec3(relative.x, relative.y, relative.z));
    return 2.0 * std::asin(std::min(1.0, sine)) * 180.0 / kPi;
}

class PoseSolverLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logger = std::make_unique<Logger>();
        SetLogger(logger.get());
    }
    void TearDown() override
    {
        SetLogger(nullptr);
        SetRemoteSupportMode(false);
    }
    std::string LogText() const { return logger->WindowText(); }
    std::unique_ptr<Logger> logger;
};
} // namespace

// Pose within 10 mm and 0.1°, field of view within 0.1° for each algorithm, with exact pixels
// and with pixel noise. Algorithm 2 keeps its camera matrix, so it runs with the lens locked to
// the true one.
TEST_F(PoseSolverLog, SolvesTheTruePoseOfASyntheticDevice)
{
    struct Case
    {
        const char* name;
        int algorithm;
        double noise;
        bool lockFocal;
        bool lockCentre;
        bool distorted;
    };
    const Case cases[] = {
        {"linear, exact", 0, 0.0, false, false, false},
        {"linear, noisy", 0, 0.3, false, false, false},
        {"linear locked, noisy", 0, 0.3, true, true, false},
        {"zhang, exact", 1, 0.0, false, false, false},
        {"zhang, distorted", 1, 0.0, false, false, true},
        {"zhang centred, noisy", 1, 0.3, false, true, false},
        {"zhang centred, distorted, noisy", 1, 0.3, false, true, true},
        {"iterative LM, exact", 2, 0.0, true, true, false},
        {"iterative LM, noisy", 2, 0.3, true, true, false},
    };
    const std::vector<glm::vec3> world = RoomPoints();
    for (const Case& c : cases)
    {
        TrueDevice device = MakeDevice();
        device.cx = 1008.0; // a lens shifted off centre by whole pixels
        device.cy = 648.0;
        if (c.distorted)
        {
            device.k1 = -0.08;
            device.k2 = 0.02;
            device.p1 = 0.001;
            device.p2 = -0.0005;
        }
        for (uint64_t seed : {1u, 2u, 3u})
        {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            PoseSolveOptions options;
            options.algorithm = c.algorithm;
            options.aspect = 1920.0f / 1080.0f;
            if (c.lockFocal)
            {
                options.lockFocalLength = true;
                options.hfovDegrees = static_cast<float>(device.HFovDegrees());
            }
            if (c.lockCentre)
            {
                options.lockPrincipalPoint = true;
                options.hshiftPercent = static_cast<float>((1.0 - 2.0 * device.cx / 1920.0) * 100.0);
                options.vshiftPercent = static_cast<float>((2.0 * device.cy / 1080.0 - 1.0) * 100.0);
            }
            PoseSolveResult result;
            ASSERT_EQ(SolvePoseWithOptions(options, ImagePoints(device, world, c.noise, seed), world, result),
                      PoseSolveStatus_Solved);
            const double positionError = glm::length(glm::dvec3(result.position) - device.position);
            const double angleError = AngleBetweenDegrees(result.orientation, device.orientation);
            EXPECT_LT(positionError, 0.010);
            EXPECT_LT(angleError, 0.1);
            EXPECT_NEAR(result.vfov, device.VFovDegrees(), 0.1);
            // Shifts within 1e-4 exact, within 3 px of principal point under noise.
            const double shiftTolerance = c.noise == 0.0 ? 1e-4 : 3.0 / 540.0;
            EXPECT_NEAR(result.hshift, 1.0 - 2.0 * device.cx / 1920.0, shiftTolerance);
            EXPECT_NEAR(result.vshift, 2.0 * device.cy / 1080.0 - 1.0, shiftTolerance);
            EXPECT_GE(result.error, 0.0f);
            EXPECT_LT(result.error, c.noise == 0.0 ? 0.01f : 1.0f);
            EXPECT_TRUE(result.adjustedPoints.empty());
            std::printf("%-32s seed %d: position %.2f mm, angle %.4f deg, vfov %+.4f deg, error %.3f px\n", c.name,
                        static_cast<int>(seed), positionError * 1000.0, angleError,
                        result.vfov - device.VFovDegrees(), result.error);
        }
    }
    EXPECT_NE(LogText().find("Reprojection error = "), std::string::npos);
}
