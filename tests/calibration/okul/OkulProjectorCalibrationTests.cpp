// A projector's pose and lens from world points and the projector pixels that light them.
#include "calibration/okul/OkulProjectorCalibration.h"
#include "calibration/okul/OkulRigKit.h"
#include "calibration/okul/OkulWorker.h"

#include <gtest/gtest.h>

namespace
{
using graycoderig::QuietHost;

// Points on the wall and the floor that the device sees, with its pixels (plus noise).
void PairsOf(const graycoderig::Device& device, double noise, std::vector<glm::vec3>& worlds,
             std::vector<glm::vec2>& pixels, int count = 200)
{
    cv::RNG rng(17);
    worlds.clear();
    pixels.clear();
    while (static_cast<int>(worlds.size()) < count)
    {
        const double u = rng.uniform(40.0, device.size.x - 40.0);
        const double v = rng.uniform(40.0, device.size.y - 40.0);
        const glm::dvec3 dir =
            device.orientation * glm::dvec3((u - device.cx) / device.focal, -(v - device.cy) / device.focal, -1.0);
        glm::dvec3 p;
        if (!graycoderig::Hit(device.position, dir, p)) continue;
        glm::dvec2 q;
        if (!device.Project(p, q)) continue;
        worlds.emplace_back(p);
        pixels.emplace_back(q.x + rng.gaussian(noise), q.y + rng.gaussian(noise));
    }
}

OkulWorkerProjector ProjectorOf(const graycoderig::Device& d)
{
    OkulWorkerProjector p;
    p.id = 7;
    p.name = "P7";
    p.resolution = d.size;
    return p;
}
} // namespace

// Pairs from a known pose give it back within 10 mm, 0.1° and 0.1° of horizontal angle.
TEST(OkulProjectorCalibration, PairsFromAKnownPoseGiveItBack)
{
    const graycoderig::Rig rig;
    const struct
    {
        const char* name;
        double noise;
        bool deltaFix;
        int delta;
    } cases[] = {{"exact, snapped", 0.0, true, 10},
                 {"exact, one pass", 0.0, false, 10},
                 {"0.25 px noise, snapped", 0.25, true, 10},
                 {"0.25 px noise, delta 0", 0.25, true, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<glm::vec3> worlds;
        std::vector<glm::vec2> pixels;
        PairsOf(rig.projector, c.noise, worlds, pixels);
        OkulWorkerSettings settings;
        settings.deltaFix = c.deltaFix;
        settings.delta = c.delta;
        QuietHost host;
        std::vector<OkulCalibrationResult> results;
        ASSERT_TRUE(CalibrateOkulProjector(ProjectorOf(rig.projector), settings, worlds, pixels, host, results));
        ASSERT_EQ(results.size(), 1u);
        const OkulCalibrationResult& r = results[0];
        const double position = glm::length(glm::dvec3(r.position) - rig.projector.position);
        const double angle = graycoderig::AngleBetweenDegrees(glm::dquat(r.orientation), rig.projector.orientation);
        const double hfov = std::abs(r.HorizontalFov() - rig.projector.HFovDegrees());
        std::printf("[ pairs    ] %s: reprojection %.3f px, position %.3f mm, angle %.5f deg, HFOV %.5f deg, "
                    "shifts %.5f / %.5f\n",
                    c.name, r.error, position * 1000.0, angle, hfov, std::abs(r.hshift - rig.projector.HShift()),
                    std::abs(r.vshift - rig.projector.VShift()));
        EXPECT_LT(position, 0.010);
        EXPECT_LT(angle, 0.1);
        EXPECT_LT(hfov, 0.1);
        EXPECT_NEAR(r.hshift, rig.projector.HShift(), 0.002);
        EXPECT_NEAR(r.vshift, rig.projector.VShift(), 0.002);
        EXPECT_EQ(r.status, 0);
        // Snapping logs a second reprojection error; one pass logs one.
        int logged = 0;
        for (const auto& line : host.Lines()) logged += line.text.rfind("Reprojection error = ", 0) == 0;
        EXPECT_EQ(logged, c.deltaFix && c.delta > 0 ? 2 : 1);
    }
}

// A locked principal point starts at the shifted centre and stays there; a locked focal length
// keeps the projector's angle.
TEST(OkulProjectorCalibration, LockedLensSettingsStayLocked)
{
    graycoderig::Rig rig;
    rig.projector.cx = 0.45 * 1920.0; // HShift 10 %
    rig.projector.cy = 540.0;
    std::vector<glm::vec3> worlds;
    std::vector<glm::vec2> pixels;
    PairsOf(rig.projector, 0.0, worlds, pixels);
    OkulWorkerProjector p = ProjectorOf(rig.projector);
    p.lockPrincipalPoint = true;
    p.hshiftPercent = 10.0f;
    QuietHost host;
    std::vector<OkulCalibrationResult> results;
    ASSERT_TRUE(CalibrateOkulProjector(p, OkulWorkerSettings{}, worlds, pixels, host, results));
    const cv::Mat& k = results[0].cameraMatrix;
    EXPECT_DOUBLE_EQ(k.at<double>(0, 2), 0.45 * 1920.0);
    EXPECT_DOUBLE_EQ(k.at<double>(1, 2), 540.0);
    EXPECT_NEAR(results[0].hshift, 0.1f, 1e-6f);
    EXPECT_NEAR(results[0].HorizontalFov(), rig.projector.HFovDegrees(), 0.01);

    p.lockPrincipalPoint = false;
    p.lockFocalLength = true;
    p.hfovDegrees = 50.0f;
    results.clear();
    ASSERT_TRUE(CalibrateOkulProjector(p, OkulWorkerSettings{}, worlds, pixels, host, results));
    EXPECT_NEAR(results[0].cameraMatrix.at<double>(0, 0), 960.0 / std::tan(25.0 * graycoderig::kPi / 180.0), 0.05);
}

// The accepted range holds horizontal angles, compared with the true horizontal angle of the
// fitted lens: a 92° lens at 16:9 is inside [20, 100] (a linear estimate from the vertical
// angle would read 107.6° and refuse it), a 53.6° lens is outside [20, 50].
TEST(OkulProjectorCalibration, RangeIsCheckedOnTheHorizontalAngle)
{
    const struct
    {
        double hfov;
        glm::vec2 range;
        bool outOfRange;
    } cases[] = {{92.0, {20.0f, 100.0f}, false}, {53.6, {20.0f, 50.0f}, true}, {53.6, {54.0f, 150.0f}, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hfov);
        graycoderig::Rig rig;
        rig.projector.focal = 960.0 / std::tan(0.5 * c.hfov * graycoderig::kPi / 180.0);
        std::vector<glm::vec3> worlds;
        std::vector<glm::vec2> pixels;
        PairsOf(rig.projector, 0.0, worlds, pixels);
        OkulWorkerSettings settings;
        settings.range = c.range;
        QuietHost host;
        std::vector<OkulCalibrationResult> results;
        ASSERT_TRUE(CalibrateOkulProjector(ProjectorOf(rig.projector), settings, worlds, pixels, host, results));
        EXPECT_NEAR(results[0].HorizontalFov(), c.hfov, 0.01);
        EXPECT_EQ(results[0].outOfRange, c.outOfRange);
    }
}

// Arrays that do not hold six pairs are refused with the calibration's error, and no result.
TEST(OkulProjectorCalibration, ShortArraysAreRefused)
{
    graycoderig::Rig rig;
    std::vector<glm::vec3> worlds;
    std::vector<glm::vec2> pixels;
    PairsOf(rig.projector, 0.0, worlds, pixels, 10);
    pixels.resize(4);
    QuietHost host;
    std::vector<OkulCalibrationResult> results;
    EXPECT_FALSE(CalibrateOkulProjector(ProjectorOf(rig.projector), OkulWorkerSettings{}, worlds, pixels, host, results));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(host.errorCode.load(), 1);
    EXPECT_FALSE(host.errorText.empty());
    bool logged = false;
    for (const auto& line : host.Lines()) logged |= line.text.rfind("ERROR: ", 0) == 0 && line.level == OkulLevel_Error;
    EXPECT_TRUE(logged);
}

// Snapping replaces every measured pixel closer than Delta to the first fit by its projection
// and leaves the others: the second calibration then fits the snapped points more closely. In
// remote-support mode each replacement is logged under one "Adjusted points:" heading, numbered
// from 1; otherwise none is.
TEST(OkulProjectorCalibration, SnappingReplacesOnlyPointsWithinDeltaAndLogsThemForSupport)
{
    const graycoderig::Rig rig;
    std::vector<glm::vec3> worlds;
    std::vector<glm::vec2> pixels;
    PairsOf(rig.projector, 0.5, worlds, pixels, 60);
    // Three pixels measured far off the picture's fit are not snapped.
    const size_t outliers[] = {4, 17, 41};
    for (size_t i : outliers) pixels[i] += glm::vec2(35.0f, -30.0f);
    for (const bool support : {true, false})
    {
        SCOPED_TRACE(support ? "remote support" : "plain");
        OkulWorkerSettings settings;
        settings.deltaFix = true;
        settings.delta = 10;
        settings.supportLogging = support;
        QuietHost host;
        std::vector<OkulCalibrationResult> results;
        ASSERT_TRUE(CalibrateOkulProjector(ProjectorOf(rig.projector), settings, worlds, pixels, host, results));
        std::vector<double> errors;
        int headings = 0;
        std::vector<std::string> adjusted;
        for (const auto& line : host.Lines())
        {
            double e = 0.0;
            if (std::sscanf(line.text.c_str(), "Reprojection error = %lf [px]", &e) == 1) errors.push_back(e);
            headings += line.text == "Adjusted points:";
            if (line.text.rfind("\t[", 0) == 0) adjusted.push_back(line.text);
        }
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_LT(errors[1], errors[0]);
        // The result keeps the pairs as measured.
        EXPECT_EQ(results[0].projectorPoints, pixels);
        if (!support)
        {
            EXPECT_EQ(headings, 0);
            EXPECT_TRUE(adjusted.empty());
            continue;
        }
        EXPECT_EQ(headings, 1);
        ASSERT_EQ(adjusted.size(), pixels.size() - 3);
        char first[64];
        std::snprintf(first, sizeof first, "\t[01]: (%.4f, %.4f) -> ", pixels[0].x, pixels[0].y);
        EXPECT_EQ(adjusted[0].rfind(first, 0), 0u) << adjusted[0];
        for (size_t i : outliers)
        {
            char number[16];
            std::snprintf(number, sizeof number, "\t[%02d]: ", static_cast<int>(i + 1));
            for (const std::string& line : adjusted) EXPECT_NE(line.rfind(number, 0), 0u) << line;
        }
    }
}
