// The Okul v2 reconstruction and alignment on a rig in numbers: poses of three projectors and two
// cameras recovered to the millimetre and the hundredth of a degree, with and without noise and
// lens distortion; the similarity and the pose record; refused input leaves no result.
#include "OkulRigSupport.h"

#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using namespace okulrig;
namespace fs = std::filesystem;

namespace
{
struct Accuracy
{
    PoseErrors worst;
    std::map<uint32_t, PoseErrors> byDevice;
    int results = 0;
};

void Keep(PoseErrors& worst, const PoseErrors& e)
{
    worst.positionMm = std::max(worst.positionMm, e.positionMm);
    worst.angleDeg = std::max(worst.angleDeg, e.angleDeg);
    worst.hfovDeg = std::max(worst.hfovDeg, e.hfovDeg);
    worst.hshift = std::max(worst.hshift, e.hshift);
    worst.vshift = std::max(worst.vshift, e.vshift);
    worst.reprojection = std::max(worst.reprojection, e.reprojection);
}

// Reconstructs every projector unit of the rig, aligns with the given world points and measures
// the projectors' results against their true poses.
Accuracy Calibrate(Rig& rig, const std::vector<glm::dvec3>& worldPoints, AlignmentSettings settings = {},
                   std::map<uint32_t, ProjectorLensState> lenses = {})
{
    Accuracy accuracy;
    UnitGeometryCache cache;
    for (size_t p = 0; p < rig.projectors.size(); ++p)
    {
        const UnitGeometryResult unit = ReconstructUnit(rig.Unit(p), {}, cache);
        EXPECT_EQ(unit.outcome, UnitOutcome::Baked) << rig.projectors[p].name;
    }
    EXPECT_GE(RefineUnitsJointly(cache), 0.0);
    AlignmentInput input;
    input.cache = &cache;
    for (const glm::dvec3& w : worldPoints) input.references.push_back(rig.Reference(w));
    settings.exportPointCloud = false;
    input.settings = settings;
    input.projectorLenses = std::move(lenses);
    std::vector<CalibrationPoseResult> results;
    EXPECT_EQ(AlignToWorld(input, results), kCalibrationDone);
    accuracy.results = int(results.size());
    for (const CalibrationPoseResult& result : results)
    {
        if (!result.projector) continue;
        for (const Device& truth : rig.projectors)
            if (truth.id == result.objectId)
            {
                const PoseErrors e = ErrorsOf(result, truth);
                accuracy.byDevice[truth.id] = e;
                Keep(accuracy.worst, e);
            }
    }
    return accuracy;
}

const std::vector<glm::dvec3> kWorldPoints = {
    {-3.2, 3.1, -3.83}, // on the screen, left, high
    {0.6, 0.0, -1.6},   // on the floor
    {3.4, 2.5, -3.67},  // on the screen, right
    {0.0, 1.0, -5.0},   // a fourth one, not used
};
} // namespace

TEST(OkulAlignment, ProjectorPosesFromTheRigMeetTheGoals)
{
    // Noise on the dot centres and, separately, on the world points' clicked positions; the
    // last row is a coarse detection, held to wider bounds.
    struct Case
    {
        const char* name;
        double noise, clickNoise;
        bool distortion;
        double mm, degrees, hfov, shift;
    };
    const Case cases[] = {
        {"exact", 0.0, 0.0, false, 10.0, 0.1, 0.1, 0.002},
        {"distortion", 0.0, 0.0, true, 10.0, 0.1, 0.1, 0.002},
        {"noise 0.1 px", 0.1, 0.1, false, 10.0, 0.1, 0.1, 0.002},
        {"noise 0.1 px and distortion", 0.1, 0.1, true, 10.0, 0.1, 0.1, 0.002},
        {"noise 0.25 px and distortion", 0.25, 0.25, true, 30.0, 0.3, 0.2, 0.006},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        Rig rig = StandardRig(c.noise, c.distortion, c.clickNoise);
        const Accuracy a = Calibrate(rig, kWorldPoints);
        EXPECT_EQ(a.results, 5) << log.Text();
        ASSERT_EQ(a.byDevice.size(), 3u) << log.Text();
        std::printf("[rig] %-30s position %.3f mm, angle %.4f deg, HFOV %.4f deg, shift h %.5f v %.5f, "
                    "reprojection %.3f px\n",
                    c.name, a.worst.positionMm, a.worst.angleDeg, a.worst.hfovDeg, a.worst.hshift, a.worst.vshift,
                    a.worst.reprojection);
        EXPECT_LT(a.worst.positionMm, c.mm);
        EXPECT_LT(a.worst.angleDeg, c.degrees);
        EXPECT_LT(a.worst.hfovDeg, c.hfov);
        EXPECT_LT(a.worst.hshift, c.shift);
        EXPECT_LT(a.worst.vshift, c.shift);
        EXPECT_TRUE(log.Has("Okul", "Umeyama Transform Calculated. Scale: ")) << log.Text();
    }
}

namespace
{
// Keeps every n-th of a camera's dots (none for n = 0): a camera that sees a unit's dots poorly
// or not at all.
void KeepEvery(DotObservations& observations, int n)
{
    DotObservations kept;
    int i = 0;
    for (const auto& [id, p] : observations)
        if (n > 0 && i++ % n == 0) kept[id] = p;
    observations = kept;
}

// The rig with camera C; the unit of projector p sees through camera index c only every
// keep[p][c]-th dot (1 all, 0 none). Each unit is reconstructed into one cache, then all are
// refined together.
UnitGeometryCache Reconstructed(Rig& rig, const std::vector<std::vector<int>>& keep, std::vector<uint32_t>& roots)
{
    UnitGeometryCache cache;
    for (size_t p = 0; p < rig.projectors.size(); ++p)
    {
        UnitGeometryInput unit = rig.Unit(p);
        for (size_t c = 0; c < unit.cameras.size(); ++c)
            if (keep[p][c] != 1) KeepEvery(unit.cameras[c].observations, keep[p][c]);
        const UnitGeometryResult result = ReconstructUnit(unit, {}, cache);
        EXPECT_EQ(result.outcome, UnitOutcome::Baked) << rig.projectors[p].name;
        roots.push_back(result.rootCamera);
    }
    EXPECT_GE(RefineUnitsJointly(cache), 0.0);
    return cache;
}
} // namespace

// Each unit is reconstructed in the frame of the first camera and its root camera. Camera C
// sees the left projector's dots poorly and camera B the right one's, so the left unit takes B
// as its root and the right one C: the earlier units join the frame of the later ones over the
// three cameras they share, and every projector ends on its true pose (the noisy row is held
// to wider bounds: two of the three cameras see a third of the dots of one unit).
TEST(OkulAlignment, UnitsAboutDifferentRootCamerasAreCalibratedInOneFrame)
{
    struct Case
    {
        const char* name;
        double noise;
        bool distortion;
        double mm, degrees, hfov, shift;
    };
    const Case cases[] = {
        {"exact", 0.0, false, 0.1, 0.001, 0.001, 1e-5},
        {"noise 0.1 px and distortion", 0.1, true, 15.0, 0.15, 0.1, 0.005},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        Rig rig = StandardRig(c.noise, c.distortion, c.noise);
        rig.cameras.push_back(ThirdCamera());
        std::vector<uint32_t> roots;
        UnitGeometryCache cache = Reconstructed(rig, {{1, 1, 3}, {1, 1, 1}, {1, 3, 1}}, roots);
        ASSERT_EQ(roots.size(), 3u);
        EXPECT_EQ(roots[0], 1u) << log.Text();
        EXPECT_EQ(roots[2], 2u) << log.Text();
        EXPECT_TRUE(log.Has("Okul", "\"Projector L\" joined the frame of \"Projector ")) << log.Text();

        AlignmentInput input;
        input.cache = &cache;
        for (const glm::dvec3& w : kWorldPoints) input.references.push_back(rig.Reference(w));
        input.settings.exportPointCloud = false;
        std::vector<CalibrationPoseResult> results;
        ASSERT_EQ(AlignToWorld(input, results), kCalibrationDone);
        EXPECT_FALSE(log.Has("Okul", "Skipping.")) << log.Text();
        Accuracy a;
        for (const CalibrationPoseResult& result : results)
            for (const Device& truth : rig.projectors)
                if (result.projector && truth.id == result.objectId)
                {
                    a.byDevice[truth.id] = ErrorsOf(result, truth);
                    Keep(a.worst, a.byDevice[truth.id]);
                }
        ASSERT_EQ(a.byDevice.size(), 3u) << log.Text();
        std::printf("[rig] roots B and C, %-28s position %.3f mm, angle %.4f deg, HFOV %.4f deg, shift h %.5f v %.5f\n",
                    c.name, a.worst.positionMm, a.worst.angleDeg, a.worst.hfovDeg, a.worst.hshift, a.worst.vshift);
        EXPECT_LT(a.worst.positionMm, c.mm);
        EXPECT_LT(a.worst.angleDeg, c.degrees);
        EXPECT_LT(a.worst.hfovDeg, c.hfov);
        EXPECT_LT(a.worst.hshift, c.shift);
        EXPECT_LT(a.worst.vshift, c.shift);
    }
}

// Only camera A is registered by both units (B never sees the right projector, C never the
// left one): one camera cannot fix the scale between the frames, so the left projector stays
// in its own, the log names it and says why, and the right one is calibrated.
TEST(OkulAlignment, AProjectorThatCannotJoinTheLastUnitsFrameIsNamedWithItsReason)
{
    CapturedLog log;
    Rig rig = StandardRig(0.0, false);
    rig.cameras.push_back(ThirdCamera());
    rig.projectors = {rig.projectors[0], rig.projectors[2]};
    std::vector<uint32_t> roots;
    UnitGeometryCache cache = Reconstructed(rig, {{1, 1, 0}, {1, 0, 1}}, roots);
    const std::string why = "1 registered camera in common, 2 needed";
    EXPECT_TRUE(log.Has("Okul", "\"Projector L\" cannot join the frame of \"Projector R\": " + why + "."))
        << log.Text();

    AlignmentInput input;
    input.cache = &cache;
    for (const glm::dvec3& w : kWorldPoints) input.references.push_back(rig.Reference(w));
    input.settings.exportPointCloud = false;
    std::vector<CalibrationPoseResult> results;
    ASSERT_EQ(AlignToWorld(input, results), kCalibrationDone);
    EXPECT_TRUE(log.Has("Okul", "\"Projector L\" is not in the last unit's frame: " + why + ". Skipping."))
        << log.Text();
    std::vector<uint32_t> projectors;
    for (const CalibrationPoseResult& result : results)
        if (result.projector)
        {
            projectors.push_back(result.objectId);
            const PoseErrors e = ErrorsOf(result, rig.projectors[1]);
            EXPECT_LT(e.positionMm, 10.0);
            EXPECT_LT(e.angleDeg, 0.1);
        }
    EXPECT_EQ(projectors, std::vector<uint32_t>{rig.projectors[1].id});
}

TEST(OkulAlignment, FixedLensesTakeTheProjectorsSettings)
{
    // The projectors' own lens values (HFOV, shifts) are kept when fixed; the pose still comes
    // from the dots.
    CapturedLog log;
    Rig rig = StandardRig(0.1, true, 0.1);
    std::map<uint32_t, ProjectorLensState> lenses;
    for (const Device& p : rig.projectors)
        lenses[p.id] = {{1920, 1080}, float(p.HShift() * 100.0), float(p.VShift() * 100.0), float(p.Hfov())};
    AlignmentSettings settings;
    settings.fixFocalLengthProjector = true;
    settings.fixPrincipalPointProjector = true;
    const Accuracy a = Calibrate(rig, kWorldPoints, settings, lenses);
    ASSERT_EQ(a.byDevice.size(), 3u) << log.Text();
    std::printf("[rig] %-30s position %.3f mm, angle %.4f deg, HFOV %.4f deg, shift h %.5f v %.5f\n", "fixed lenses",
                a.worst.positionMm, a.worst.angleDeg, a.worst.hfovDeg, a.worst.hshift, a.worst.vshift);
    EXPECT_LT(a.worst.positionMm, 10.0);
    EXPECT_LT(a.worst.angleDeg, 0.1);
    EXPECT_LT(a.worst.hfovDeg, 1e-3);
    EXPECT_LT(a.worst.hshift, 1e-3);
    EXPECT_LT(a.worst.vshift, 1e-3);
}

TEST(OkulAlignment, WithoutThreeWorldPointsTheFirstCamerasStagePoseAndBaselinePlaceTheRig)
{
    // Two world points seen by both cameras: the fall-back, scaled by the stage baseline.
    CapturedLog log;
    Rig rig = StandardRig(0.0, false);
    const Accuracy a = Calibrate(rig, {kWorldPoints[0], kWorldPoints[1]});
    EXPECT_TRUE(log.Has("Okul", "Fewer than 3 control points. Falling back to Virtual Baseline scaling.")) << log.Text();
    const double baseline = glm::length(rig.cameras[0].position - rig.cameras[1].position);
    char line[64];
    std::snprintf(line, sizeof(line), "Fallback Transform Calculated. Scale: %.4f", baseline);
    EXPECT_TRUE(log.Has("Okul", line)) << log.Text();
    ASSERT_EQ(a.byDevice.size(), 3u);
    std::printf("[rig] %-30s position %.3f mm, angle %.4f deg, HFOV %.4f deg\n", "stage baseline fall-back",
                a.worst.positionMm, a.worst.angleDeg, a.worst.hfovDeg);
    EXPECT_LT(a.worst.positionMm, 10.0);
    EXPECT_LT(a.worst.angleDeg, 0.1);
}

TEST(OkulAlignment, CamerasAreCalibratedToo)
{
    CapturedLog log;
    Rig rig = StandardRig(0.1, true, 0.1);
    UnitGeometryCache cache;
    for (size_t p = 0; p < rig.projectors.size(); ++p) ReconstructUnit(rig.Unit(p), {}, cache);
    RefineUnitsJointly(cache);
    AlignmentInput input;
    input.cache = &cache;
    for (const glm::dvec3& w : kWorldPoints) input.references.push_back(rig.Reference(w));
    input.settings.calibrateProjectorsWithCameras = false;
    input.settings.exportPointCloud = false;
    std::vector<CalibrationPoseResult> results;
    ASSERT_EQ(AlignToWorld(input, results), kCalibrationDone);
    EXPECT_FALSE(log.Has("Okul", "Calibrating Virtual Projectors...")) << log.Text();
    ASSERT_EQ(results.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(results[i].projector);
        EXPECT_EQ(results[i].objectId, rig.cameras[i].id);
        // The cameras' dots carry their distortion out already; a pinhole fits them.
        const PoseErrors e = ErrorsOf(results[i], rig.cameras[i]);
        std::printf("[rig] camera %u: position %.3f mm, angle %.4f deg, reprojection %.3f px\n", results[i].objectId,
                    e.positionMm, e.angleDeg, e.reprojection);
        EXPECT_LT(e.positionMm, 10.0);
        EXPECT_LT(e.angleDeg, 0.1);
        EXPECT_TRUE(log.Has("Okul", results[i].name + " reprojection error: ")) << log.Text();
    }
}

TEST(OkulAlignment, SimilarityIsRecoveredAndRefusedWhereItIsUndetermined)
{
    const glm::mat4 truth = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, -2.0f, 0.5f)) *
                            glm::mat4_cast(glm::angleAxis(0.7f, glm::normalize(glm::vec3(0.3f, 1.0f, -0.2f)))) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(2.5f));
    const std::vector<glm::vec3> source = {{0, 0, 0}, {1, 0, 0}, {0, 2, 1}, {-1, 1, 3}};
    std::vector<glm::vec3> target;
    for (const glm::vec3& s : source) target.push_back(glm::vec3(truth * glm::vec4(s, 1.0f)));
    const glm::mat4 M = EstimateSimilarityUmeyama(source, target);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(M[c][r], truth[c][r], 1e-4) << c << "," << r;
    // A mirrored target still gives a proper rotation.
    std::vector<glm::vec3> mirrored;
    for (const glm::vec3& s : source) mirrored.push_back({-s.x, s.y, s.z});
    EXPECT_GT(glm::determinant(glm::mat3(EstimateSimilarityUmeyama(source, mirrored))), 0.0f);

    struct Case
    {
        std::vector<glm::vec3> source, target;
    };
    const Case identity[] = {
        {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {2, 0, 0}}},                     // two points
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 0, 0}}},          // counts differ
        {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, // one spot
    };
    for (const Case& c : identity) EXPECT_EQ(EstimateSimilarityUmeyama(c.source, c.target), glm::mat4(1.0f));

    EXPECT_TRUE(SpansPlane({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_FALSE(SpansPlane({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}));
    EXPECT_FALSE(SpansPlane({{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}));
    EXPECT_FALSE(SpansPlane({{0, 0, 0}, {1, 0, 0}}));
}

TEST(OkulAlignment, PoseRecordOfTheOpenCvIdentityIsAHalfTurnAboutX)
{
    const CalibrationPoseResult r =
        PoseResultOf(cv::Matx33d(1000, 0, 960, 0, 1000, 540, 0, 0, 1), cv::Matx33d::eye(), {0, 0, 0}, {1920, 1080});
    EXPECT_EQ(r.position, glm::vec3(0.0f));
    EXPECT_NEAR(std::abs(r.orientation.x), 1.0f, 1e-6f);
    EXPECT_NEAR(r.orientation.y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.orientation.z, 0.0f, 1e-6f);
    EXPECT_NEAR(r.orientation.w, 0.0f, 1e-6f);
    EXPECT_NEAR(r.vfov, 2.0 * Deg(std::atan(540.0 / 1000.0)), 1e-4);
    EXPECT_FLOAT_EQ(r.hshift, 0.0f);
    EXPECT_FLOAT_EQ(r.vshift, 0.0f);
    const CalibrationPoseResult shifted =
        PoseResultOf(cv::Matx33d(1000, 0, 864, 0, 1000, 648, 0, 0, 1), cv::Matx33d::eye(), {0, 0, 0}, {1920, 1080});
    EXPECT_NEAR(shifted.hshift, 0.1f, 1e-6f);
    EXPECT_NEAR(shifted.vshift, 0.2f, 1e-6f);
}

TEST(OkulAlignment, RefusedInputGivesItsMessageAndNoResult)
{
    Rig rig = StandardRig(0.0, false);
    UnitGeometryCache baked;
    ReconstructUnit(rig.Unit(1), {}, baked);
    ASSERT_TRUE(baked.baked);
    UnitGeometryCache oneCamera = baked;
    oneCamera.cameras.erase(std::prev(oneCamera.cameras.end()));

    std::vector<WorldPointReference> collinear;
    for (double s : {0.0, 0.5, 1.0})
        collinear.push_back(rig.Reference(glm::dvec3(-2.0, 0.0, -1.0) + s * glm::dvec3(4.0, 0.0, -1.0)));

    struct Case
    {
        const char* name;
        const UnitGeometryCache* cache;
        std::vector<WorldPointReference> references;
        const char* line;
    };
    UnitGeometryCache empty;
    UnitGeometryCache noLens = baked;
    noLens.cameras.begin()->second.K = cv::Mat();
    std::vector<WorldPointReference> spread;
    for (const glm::dvec3& w : kWorldPoints) spread.push_back(rig.Reference(w));
    // Cameras A and B left at one place on the stage: the fall-back has no length to scale by.
    UnitGeometryCache onePlace = baked;
    onePlace.virtualBaseline = 0.0f;
    const std::vector<WorldPointReference> two(spread.begin(), spread.begin() + 2);
    const Case cases[] = {
        {"cameras at one place, two world points", &onePlace, two,
         "Fewer than 3 control points, and the cameras stand at one place on the stage."},
        {"no lens for camera A", &noLens, spread, "The world points could not be placed from Okul camera A and Okul camera B."},
        {"no cache", nullptr, {}, "Cannot refine: Unit geometry has not been baked yet."},
        {"not baked", &empty, {}, "Cannot refine: Unit geometry has not been baked yet."},
        {"one camera", &oneCamera, {}, "Insufficient cameras in cache to perform alignment."},
        {"collinear world points", &baked, collinear, "The three world points lie on one line or one spot."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        AlignmentInput input;
        input.cache = c.cache;
        input.references = c.references;
        input.settings.exportPointCloud = false;
        std::vector<CalibrationPoseResult> results;
        EXPECT_EQ(AlignToWorld(input, results), kCalibrationFailed);
        EXPECT_TRUE(results.empty());
        EXPECT_TRUE(log.Has("Okul", c.line)) << log.Text();
    }
}

TEST(OkulAlignment, DevicesWithTooFewDotsOrMismatchedListsAreSkipped)
{
    Rig rig = StandardRig(0.0, false);
    UnitGeometryCache cache;
    ReconstructUnit(rig.Unit(1), {}, cache);
    ASSERT_EQ(cache.cameras.size(), 2u);
    ASSERT_EQ(cache.projectors.size(), 1u);
    CachedProjectorGeometry& projector = cache.projectors.begin()->second;

    // Camera B keeps the ids of six dots, then five; the projector's lists disagree.
    struct Case
    {
        size_t cameraDots;
        bool cameraCalibrated;
    };
    for (const Case c : {Case{6, true}, Case{5, false}})
    {
        SCOPED_TRACE(c.cameraDots);
        UnitGeometryCache trimmed = cache;
        auto& observations = std::prev(trimmed.cameras.end())->second.observations;
        while (observations.size() > c.cameraDots) observations.erase(std::prev(observations.end()));
        CachedProjectorGeometry& p = trimmed.projectors.begin()->second;
        p.pixels.pop_back();
        CapturedLog log;
        AlignmentInput input;
        input.cache = &trimmed;
        for (const glm::dvec3& w : kWorldPoints) input.references.push_back(rig.Reference(w));
        input.settings.exportPointCloud = false;
        std::vector<CalibrationPoseResult> results;
        EXPECT_EQ(AlignToWorld(input, results), kCalibrationDone);
        ASSERT_EQ(results.size(), c.cameraCalibrated ? 2u : 1u) << log.Text();
        for (const CalibrationPoseResult& r : results) EXPECT_FALSE(r.projector);
        EXPECT_TRUE(log.Has("Okul", "\"Projector C\" has " + std::to_string(projector.points.size()) + " dots for " +
                                        std::to_string(projector.points.size() - 1) + " pixels. Skipping."))
            << log.Text();
    }

    // A field of view outside the valid range drops the projector with its line.
    CapturedLog log;
    AlignmentInput input;
    input.cache = &cache;
    for (const glm::dvec3& w : kWorldPoints) input.references.push_back(rig.Reference(w));
    input.settings.exportPointCloud = false;
    input.settings.validFovRange = {20.0f, 40.0f};
    std::vector<CalibrationPoseResult> results;
    EXPECT_EQ(AlignToWorld(input, results), kCalibrationDone);
    EXPECT_EQ(results.size(), 2u);
    EXPECT_TRUE(log.Has("Okul", "\"Projector C\"'s FOV out of range. Skipping.")) << log.Text();
}

TEST(OkulAlignment, OnlyTheFirstThreeQualifyingWorldPointsPlaceTheRigAndTheCloudIsExported)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vxp");
    CapturedLog log;
    Rig rig = StandardRig(0.0, false);
    UnitGeometryCache cache;
    for (size_t p = 0; p < rig.projectors.size(); ++p) ReconstructUnit(rig.Unit(p), {}, cache);
    AlignmentInput input;
    input.cache = &cache;
    input.okulSystemId = 77;
    input.colour = {1.0f, 0.5f, 0.0f};
    input.projectFile = folder / "show.vxp";
    // A reference seen by one camera only does not qualify; the fourth qualifying one is wrong
    // on purpose and must not matter.
    WorldPointReference single = rig.Reference({0.0, 1.5, -5.0});
    single.streams.resize(1);
    input.references = {single, rig.Reference(kWorldPoints[0]), rig.Reference(kWorldPoints[1]),
                        rig.Reference(kWorldPoints[2])};
    input.references.push_back(rig.Reference(kWorldPoints[3]));
    input.references.back().world += glm::vec3(5.0f, 0.0f, 0.0f);
    std::vector<CalibrationPoseResult> results;
    ASSERT_EQ(AlignToWorld(input, results), kCalibrationDone);
    ASSERT_EQ(results.size(), 5u);
    for (const CalibrationPoseResult& r : results)
        if (r.projector)
            for (const Device& d : rig.projectors)
                if (d.id == r.objectId)
                {
                    EXPECT_LT(ErrorsOf(r, d).positionMm, 1.0);
                }
    EXPECT_TRUE(log.Has("Okul", "Umeyama Transform Calculated. Scale: 1.9")) << log.Text();
    EXPECT_TRUE(log.Has("Okul", "Point cloud file exported ...")) << log.Text();
    const fs::path cloud = folder / "Okul" / "Stage3_PointClouds" / "77_DOTPC.ply";
    std::ifstream in(cloud, std::ios::binary);
    ASSERT_TRUE(in) << cloud;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("element vertex " + std::to_string(cache.dotCloud.size()) + "\r\n"), std::string::npos);
    EXPECT_NE(text.find(" 255 127 0\r\n"), std::string::npos);
    SetCurrentProjectPath({});
}

TEST(OkulAlignment, AFixedLensWithoutAFiniteFocalLengthIsSkipped)
{
    // A projector whose held angle has no finite positive focal length (0°, 180° and beyond,
    // negative, not a number: a typed or loaded value) is left as it is, with a message; the
    // others are still calibrated from their dots.
    const float angles[] = {0.0f, 180.0f, 200.0f, -30.0f, NAN};
    for (float bad : angles)
    {
        SCOPED_TRACE(bad);
        CapturedLog log;
        Rig rig = StandardRig(0.0, false);
        std::map<uint32_t, ProjectorLensState> lenses;
        for (const Device& p : rig.projectors)
            lenses[p.id] = {{1920, 1080}, float(p.HShift() * 100.0), float(p.VShift() * 100.0), float(p.Hfov())};
        lenses[rig.projectors[0].id].hfovDegrees = bad;
        AlignmentSettings settings;
        settings.fixFocalLengthProjector = true;
        const Accuracy a = Calibrate(rig, kWorldPoints, settings, lenses);
        EXPECT_EQ(a.byDevice.count(rig.projectors[0].id), 0u) << log.Text();
        EXPECT_EQ(a.byDevice.size(), rig.projectors.size() - 1) << log.Text();
        EXPECT_TRUE(log.Has("Okul", "\"" + rig.projectors[0].name + "\"'s held field of view is out of range. Skipping."))
            << log.Text();
        for (const auto& [id, e] : a.byDevice) EXPECT_LT(e.positionMm, 10.0) << id;
    }
}

// The valid range holds the projector's horizontal angle with both bounds taken in: a bound a
// hundredth of a degree past the fitted angle skips it, one a hundredth short keeps it.
TEST(OkulAlignment, TheFieldOfViewRangeTakesInBothBounds)
{
    Rig rig = StandardRig(0.0, false);
    UnitGeometryCache cache;
    ReconstructUnit(rig.Unit(1), {}, cache);
    ASSERT_EQ(cache.projectors.size(), 1u);
    const CachedProjectorGeometry& projector = cache.projectors.begin()->second;
    const auto run = [&](glm::vec2 range, std::vector<CalibrationPoseResult>& results, CapturedLog& log) {
        AlignmentInput input;
        input.cache = &cache;
        for (const glm::dvec3& w : kWorldPoints) input.references.push_back(rig.Reference(w));
        input.settings.exportPointCloud = false;
        input.settings.validFovRange = range;
        results.clear();
        EXPECT_EQ(AlignToWorld(input, results), kCalibrationDone) << log.Text();
    };

    // The fitted angle, from a range that holds any lens.
    double hfov = 0.0;
    {
        CapturedLog log;
        std::vector<CalibrationPoseResult> results;
        run({1.0f, 179.0f}, results, log);
        const auto found = std::find_if(results.begin(), results.end(),
                                        [](const CalibrationPoseResult& r) { return r.projector; });
        ASSERT_NE(found, results.end()) << log.Text();
        const double w = projector.resolution.width, h = projector.resolution.height;
        hfov = 2.0 * std::atan((w / h) * std::tan(double(found->vfov) / 57.29578 / 2.0)) * 57.29578;
    }

    const struct
    {
        const char* name;
        double low, high;
        bool kept;
    } cases[] = {
        {"bounds a hundredth around the angle", hfov - 0.01, hfov + 0.01, true},
        {"upper bound a hundredth short", hfov - 10.0, hfov - 0.01, false},
        {"lower bound a hundredth past", hfov + 0.01, hfov + 10.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        std::vector<CalibrationPoseResult> results;
        run({float(c.low), float(c.high)}, results, log);
        const bool kept = std::any_of(results.begin(), results.end(),
                                      [](const CalibrationPoseResult& r) { return r.projector; });
        EXPECT_EQ(kept, c.kept) << log.Text();
        EXPECT_EQ(log.Has("Okul", "\"" + projector.name + "\"'s FOV out of range. Skipping."), !c.kept) << log.Text();
        // The cameras are calibrated whatever the projectors' range.
        EXPECT_EQ(std::count_if(results.begin(), results.end(),
                                [](const CalibrationPoseResult& r) { return !r.projector; }),
                  2);
    }
}
