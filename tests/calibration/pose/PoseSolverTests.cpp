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
            EXPECT_NEAR(HorizontalFovFromVertical(result.vfov, options.aspect), device.HFovDegrees(), 0.1);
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

namespace
{
PoseSolveOptions LockedOptions(const TrueDevice& device, int algorithm)
{
    PoseSolveOptions options;
    options.algorithm = algorithm;
    options.lockFocalLength = true;
    options.lockPrincipalPoint = true;
    options.hfovDegrees = static_cast<float>(device.HFovDegrees());
    options.hshiftPercent = static_cast<float>((1.0 - 2.0 * device.cx / device.size.x) * 100.0);
    options.vshiftPercent = static_cast<float>((2.0 * device.cy / device.size.y - 1.0) * 100.0);
    return options;
}
} // namespace

// The solved principal point gives the lens shifts as fractions: centred is no shift, a
// principal point three quarters down is half the image up.
TEST(PoseSolver, ShiftsFromThePrincipalPoint)
{
    struct Case
    {
        double cx, cy, hshift, vshift;
    };
    const Case cases[] = {{960, 540, 0.0, 0.0}, {960, 810, 0.0, 0.5}, {480, 270, 0.5, -0.5}, {1152, 540, -0.2, 0.0}};
    const std::vector<glm::vec3> world = RoomPoints();
    for (const Case& c : cases)
    {
        TrueDevice device = MakeDevice();
        device.cx = c.cx;
        device.cy = c.cy;
        PoseSolveResult result;
        ASSERT_EQ(SolvePoseWithOptions(PoseSolveOptions{}, ImagePoints(device, world, 0.0, 1), world, result),
                  PoseSolveStatus_Solved);
        EXPECT_NEAR(result.hshift, c.hshift, 1e-4) << c.cx << ", " << c.cy;
        EXPECT_NEAR(result.vshift, c.vshift, 1e-4) << c.cx << ", " << c.cy;
        EXPECT_LT(glm::length(glm::dvec3(result.position) - device.position), 0.001);
    }
}

TEST(PoseSolver, LockedLensValues)
{
    EXPECT_NEAR(LockedFocalPixels(1920, 60.0f), 1662.77f, 0.01f);
    struct Case
    {
        float hs, vs;
        bool calibrationCamera;
        glm::ivec2 expected;
    };
    const Case cases[] = {
        {10.0f, -20.0f, false, {864, 432}},
        {0.0f, 0.0f, false, {960, 540}},
        {-150.0f, 150.0f, false, {1920, 1080}}, // a projector's shift is kept, the point clamped
        {-150.0f, 150.0f, true, {1919, 1079}},  // a camera's shift is clamped below ±100 %
        {150.0f, -150.0f, false, {0, 0}},
        // Shifts far past any lens (a typed or loaded value) land on the same edges.
        {-1e10f, 1e10f, false, {1920, 1080}},
        {1e10f, -1e10f, false, {0, 0}},
        {-3e38f, 3e38f, false, {1920, 1080}},
        {NAN, NAN, false, {960, 540}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LockedPrincipalPoint({1920, 1080}, c.hs, c.vs, c.calibrationCamera), c.expected)
            << c.hs << ", " << c.vs << ", " << c.calibrationCamera;
    EXPECT_NEAR(HorizontalFovFromVertical(58.7155f, 16.0f / 9.0f), 90.0f, 0.01f); // not 16/9 × 58.7 = 104.4
}

TEST(PoseSolver, PixelPositionsOfTheCorrespondences)
{
    std::vector<PoseCorrespondence> pairs;
    for (int i = 0; i < 6; ++i)
        pairs.push_back({{float(i), 1.0f, 2.0f}, 0.1f * i, 0.5f, i == 2 ? 3.0f : 0.0f, i == 2 ? -4.0f : 0.0f});
    std::vector<glm::vec2> image;
    std::vector<glm::vec3> object;
    EXPECT_TRUE(BuildPoseImagePoints(pairs, {1000, 800}, image, object));
    ASSERT_EQ(image.size(), 6u);
    EXPECT_EQ(image[1], glm::vec2(100.0f, 400.0f));
    EXPECT_EQ(image[2], glm::vec2(203.0f, 396.0f));
    EXPECT_EQ(object[5], glm::vec3(5.0f, 1.0f, 2.0f));

    pairs.pop_back();
    image.clear();
    object.clear();
    EXPECT_FALSE(BuildPoseImagePoints(pairs, {1000, 800}, image, object));
    EXPECT_EQ(image.size(), 5u);
}

// A point clicked a few pixels off is moved onto its reprojection and listed; one within a
// pixel, or as far off as the threshold, stays where it is.
TEST_F(PoseSolverLog, FixesPointsNearTheirReprojection)
{
    struct Case
    {
        float offsetPixels;
        bool adjusted;
    };
    const Case cases[] = {{3.0f, true}, {0.5f, false}, {20.0f, false}};
    const TrueDevice device = MakeDevice();
    const std::vector<glm::vec3> world = RoomPoints();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offsetPixels);
        std::vector<glm::vec2> image = ImagePoints(device, world, 0.0, 1);
        const glm::vec2 truth = image[4];
        image[4].x += c.offsetPixels;
        PoseSolveOptions options = LockedOptions(device, ThreeDCalAlgorithm_LinearProjection);
        options.fixProjectionPoints = true;
        options.reprojectionDelta = 5;
        PoseSolveResult result;
        ASSERT_EQ(SolvePoseWithOptions(options, image, world, result), PoseSolveStatus_Solved);
        if (!c.adjusted)
        {
            // A far point pulls the first solve, so that others may come within the threshold;
            // the far one itself is never moved.
            for (const AdjustedPoint& p : result.adjustedPoints)
            {
                EXPECT_NE(p.index, 4);
            }
            if (c.offsetPixels < 1.0f)
            {
                EXPECT_TRUE(result.adjustedPoints.empty());
            }
            continue;
        }
        ASSERT_EQ(result.adjustedPoints.size(), 1u);
        const AdjustedPoint& p = result.adjustedPoints[0];
        EXPECT_EQ(p.index, 4);
        EXPECT_NEAR(p.before.x * 1920.0f, truth.x + c.offsetPixels, 1e-3f);
        EXPECT_NEAR(p.before.y * 1080.0f, truth.y, 1e-3f);
        EXPECT_NEAR(p.after.x * 1920.0f, truth.x, 1.0f);
        EXPECT_NEAR(p.after.y * 1080.0f, truth.y, 1.0f);
        EXPECT_LT(glm::length(glm::dvec3(result.position) - device.position), 0.010);
    }

    // Without the threshold nothing moves; the "Adjusted points" lines appear only in the
    // support logging mode.
    std::vector<glm::vec2> image = ImagePoints(device, world, 0.0, 1);
    image[4].x += 3.0f;
    PoseSolveOptions options = LockedOptions(device, ThreeDCalAlgorithm_LinearProjection);
    options.fixProjectionPoints = true;
    options.reprojectionDelta = 0;
    PoseSolveResult plain;
    ASSERT_EQ(SolvePoseWithOptions(options, image, world, plain), PoseSolveStatus_Solved);
    EXPECT_TRUE(plain.adjustedPoints.empty());

    options.reprojectionDelta = 5;
    PoseSolveResult fixed;
    ASSERT_EQ(SolvePoseWithOptions(options, image, world, fixed), PoseSolveStatus_Solved);
    LogAdjustedPoints(fixed);
    EXPECT_EQ(LogText().find("Adjusted points:"), std::string::npos);
    SetRemoteSupportMode(true);
    LogAdjustedPoints(fixed);
    EXPECT_NE(LogText().find("Adjusted points:"), std::string::npos);
    EXPECT_NE(LogText().find("\t[4]: ("), std::string::npos) << LogText();
}

// Failures come back as a status, never as an exception out of OpenCV, and leave the error at
// -1 for the logged line.
TEST_F(PoseSolverLog, FailuresComeBackAsStatus)
{
    const TrueDevice device = MakeDevice();
    const std::vector<glm::vec3> world = RoomPoints();
    const std::vector<glm::vec2> image = ImagePoints(device, world, 0.0, 1);

    struct Case
    {
        const char* name;
        PoseSolveOptions options;
        std::vector<glm::vec2> image;
        std::vector<glm::vec3> world;
        int expected;
    };
    std::vector<Case> cases;
    {
        // Seven of twelve points thrown far off: fewer than six inliers at 8 px.
        std::vector<glm::vec2> scattered = image;
        for (int i = 0; i < 7; ++i)
            scattered[i] += glm::vec2(40.0f + 25.0f * i, -30.0f * i - 35.0f);
        cases.push_back({"ransac, five inliers", LockedOptions(device, 2), scattered, world, PoseSolveStatus_NoPose});
    }
    cases.push_back({"five pairs", PoseSolveOptions{}, std::vector<glm::vec2>(image.begin(), image.begin() + 5),
                     world, PoseSolveStatus_NoPose});
    {
        std::vector<glm::vec3> bad = world;
        bad[3].y = std::nanf("");
        cases.push_back({"not a number", PoseSolveOptions{}, image, bad, PoseSolveStatus_NoPose});
    }
    {
        PoseSolveOptions options;
        options.resolution = {0, 1080};
        cases.push_back({"no resolution", options, image, world, PoseSolveStatus_NoPose});
    }
    for (int algorithm : {0, 1, 2})
    {
        PoseSolveOptions options;
        options.algorithm = algorithm;
        cases.push_back({"one point twelve times", options, std::vector<glm::vec2>(12, image[0]),
                         std::vector<glm::vec3>(12, world[0]), PoseSolveStatus_NoPose});
        std::vector<glm::vec3> line;
        for (int i = 0; i < 12; ++i)
            line.push_back(world[0] + float(i) * glm::vec3(0.2f, 0.1f, -0.1f));
        cases.push_back({"points on a line", options, ImagePoints(device, line, 0.0, 1), line, PoseSolveStatus_NoPose});
    }
    {
        PoseSolveOptions options;
        options.vrange = {10.0f, 30.0f}; // the device's 56° is outside
        cases.push_back({"hfov out of range", options, image, world, PoseSolveStatus_FovOutOfRange});
    }
    {
        PoseSolveOptions options = LockedOptions(device, 0);
        options.vrange = {10.0f, 30.0f}; // not checked with a locked focal length
        cases.push_back({"locked, range not checked", options, image, world, PoseSolveStatus_Solved});
    }
    for (float hfov : {0.0f, 180.0f, -5.0f})
    {
        PoseSolveOptions options = LockedOptions(device, 2);
        options.hfovDegrees = hfov;
        cases.push_back({"locked angle with no focal length", options, image, world, PoseSolveStatus_FovOutOfRange});
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PoseSolveResult result;
        int status = PoseSolveStatus_NotSolved;
        EXPECT_NO_THROW(status = SolvePoseWithOptions(c.options, c.image, c.world, result));
        EXPECT_EQ(status, c.expected);
        if (c.expected == PoseSolveStatus_NoPose)
        {
            EXPECT_EQ(result.position, glm::vec3(0.0f));
            EXPECT_EQ(result.vfov, 30.0f);
        }
    }
    EXPECT_NE(LogText().find("Reprojection error = -1.000 [px]"), std::string::npos) << LogText();
}

// The adjusted point's index counts correspondences; an unpaired point in front of it in its
// list does not shift where the new value goes.
TEST(PoseSolver, AdjustedPointsGoBackToTheirOwnPoints)
{
    std::vector<PoseCorrespondence> pairs;
    for (int source : {0, 2, 3}) // point 1 of the list is unpaired and was not taken
    {
        PoseCorrespondence pair;
        pair.sourceIndex = source;
        pair.offsetX = 19.2f;
        pair.offsetY = -10.8f;
        pairs.push_back(pair);
    }
    AdjustedPoint adjusted;
    adjusted.index = 1;
    adjusted.after = glm::vec2(0.5f, 0.25f);

    PoseWriteBack typed;
    ASSERT_TRUE(AdjustedPointWriteBack(adjusted, pairs, {1920, 1080}, {1920, 1080}, false, typed));
    EXPECT_EQ(typed.sourceIndex, 2);
    EXPECT_EQ(typed.value, glm::vec2(0.5f, 0.25f));

    PoseWriteBack marker;
    ASSERT_TRUE(AdjustedPointWriteBack(adjusted, pairs, {1920, 1080}, {1920, 1080}, true, marker));
    EXPECT_EQ(marker.sourceIndex, 2);
    EXPECT_NEAR(marker.value.x, 0.49f, 1e-6f);
    EXPECT_NEAR(marker.value.y, 0.26f, 1e-6f);
    // A marker camera of half the owner's size: the same pixels are twice its fraction.
    ASSERT_TRUE(AdjustedPointWriteBack(adjusted, pairs, {1920, 1080}, {960, 540}, true, marker));
    EXPECT_NEAR(marker.value.x, (960.0f - 19.2f) / 960.0f, 1e-6f);
    EXPECT_NEAR(marker.value.y, (270.0f + 10.8f) / 540.0f, 1e-6f);

    PoseWriteBack unused;
    adjusted.index = 3;
    EXPECT_FALSE(AdjustedPointWriteBack(adjusted, pairs, {1920, 1080}, {1920, 1080}, false, unused));
    adjusted.index = -1;
    EXPECT_FALSE(AdjustedPointWriteBack(adjusted, pairs, {1920, 1080}, {1920, 1080}, false, unused));
    adjusted.index = 0;
    EXPECT_FALSE(AdjustedPointWriteBack(adjusted, pairs, {0, 1080}, {1920, 1080}, true, unused));
    EXPECT_FALSE(AdjustedPointWriteBack(adjusted, pairs, {1920, 1080}, {960, 0}, true, unused));
    pairs[0].sourceIndex = -1;
    EXPECT_FALSE(AdjustedPointWriteBack(adjusted, pairs, {1920, 1080}, {1920, 1080}, false, unused));
}
