// A projector's pose and lens from world points and the projector pixels that light them.
#include "calibration/okul/OkulProjectorCalibration.h"
#include "calibration/okul/OkulRigKit.h"
#include "calibration/okul/OkulWorker.h"

#include <gtest/gtest.h>

namespace
{
using okulrig::QuietHost;

// Points on the wall and the floor that the device sees, with its pixels (plus noise).
void PairsOf(const okulrig::Device& device, double noise, std::vector<glm::vec3>& worlds,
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
        if (!okulrig::Hit(device.position, dir, p)) continue;
        glm::dvec2 q;
        if (!device.Project(p, q)) continue;
        worlds.emplace_back(p);
        pixels.emplace_back(q.x + rng.gaussian(noise), q.y + rng.gaussian(noise));
    }
}

OkulWorkerProjector ProjectorOf(const okulrig::Device& d)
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
    const okulrig::Rig rig;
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
        const double angle = okulrig::AngleBetweenDegrees(glm::dquat(r.orientation), rig.projector.orientation);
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
