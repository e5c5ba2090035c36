// The Okul v2 reconstruction of one unit and of a whole run: the chain of cameras, the bake into
// the cache (each camera's observations those of the unit baked last), the unit failures, and a
// run over rendered capture files through the image loading and dot detection.
#include "OkulRigSupport.h"

#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace okulrig;
namespace fs = std::filesystem;

namespace
{
// The true pose of camera c in the reconstruction frame of camera 0, in baseline units.
void TruePoseInFrame(const Device& c0, const Device& c, double unit, cv::Matx33d& R, cv::Vec3d& t)
{
    // Both poses map stage points into their camera, x = R X + t. Putting X = R0^T (x0 - t0) into
    // camera c's equation gives R = Rc R0^T and t = tc - R t0. Only t is divided by the unit,
    // since a rotation has no length.
    R = c.R() * c0.R().t();
    t = (c.t() - R * c0.t()) * (1.0 / unit);
}

// Equal rotations make a * b^T the identity. The length of its Rodrigues vector is the angle still
// between them, so the result has no sign and does not depend on the axis.
double AngleOf(const cv::Matx33d& a, const cv::Matx33d& b)
{
    cv::Vec3d r;
    cv::Rodrigues(cv::Mat(a * b.t()), r);
    return Deg(cv::norm(r));
}

// Reprojection of the cached cloud into each cached camera against its cached observations.
double WorstCacheReprojection(const UnitGeometryCache& cache, size_t& pairs)
{
    // With nothing to compare the result stays 0.0, which would pass any upper bound. Callers
    // therefore also check pairs, which is reset here and need not be set beforehand.
    double worst = 0.0;
    pairs = 0;
    for (const auto& [id, camera] : cache.cameras)
        for (const auto& [dot, pixel] : camera.observations)
        {
            const auto X = cache.dotCloud.find(dot);
            // The huge value fails any pixel bound a test sets. The return is early, so pairs then
            // holds only the count up to that dot.
            if (X == cache.dotCloud.end()) return 1e9; // an observation of a dot the cloud lacks
            // The cached pose takes the dot into the camera, then K and the division by depth give
            // its pixel. No distortion is applied, so the error is small only when the cached
            // observations are pixels of an ideal pinhole camera.
            const cv::Vec3d p = camera.R * cv::Vec3d(X->second.x, X->second.y, X->second.z) + camera.t;
            const cv::Vec3d q = cv::Matx33d(camera.K) * p;
            worst = std::max(worst, cv::norm(cv::Point2d(q[0] / q[2], q[1] / q[2]) - cv::Point2d(pixel)));
            ++pairs;
        }
    return worst;
}
} // namespace

// Checks one noise-free unit at three levels: the relative pose, the cached data and each
// triangulated dot. The result is keyed by a camera's position in the unit (0, 1), the cache by
// its device id (3, 4).
TEST(OkulReconstruction, OneUnitGivesTheCamerasRelativePoseAndTheDots)
{
    CapturedLog log;
    Rig rig = StandardRig(0.0, true);
    UnitGeometryCache cache;
    const UnitGeometryInput unit = rig.Unit(0);
    const UnitGeometryResult result = ReconstructUnit(unit, {}, cache);
    ASSERT_EQ(result.outcome, UnitOutcome::Baked) << log.Text();
    EXPECT_TRUE(log.Has("Okul", "AUTONOMOUS ROOT SELECTED: Pair (0, 1) chosen with ")) << log.Text();
    EXPECT_TRUE(log.Has("Okul", "Baking Projector Geometry to Cache...")) << log.Text();

    // Camera 0 stays exactly the frame.
    EXPECT_EQ(cv::norm(cv::Mat(result.R.at(0)), cv::Mat(cv::Matx33d::eye())), 0.0);
    // Compared exactly, not within a tolerance: camera 0 defines the frame, so its pose must be
    // the identity and zero themselves and not an estimate close to them.
    EXPECT_EQ(cv::norm(result.t.at(0)), 0.0);
    // The reconstruction measures lengths in units of the distance between cameras 0 and 1. This
    // stage distance converts between the two scales below.
    const double baseline = glm::length(rig.cameras[0].position - rig.cameras[1].position);
    cv::Matx33d R;
    cv::Vec3d t;
    TruePoseInFrame(rig.cameras[0], rig.cameras[1], baseline, R, t);
    EXPECT_LT(AngleOf(result.R.at(1), R), 1e-3);
    EXPECT_LT(cv::norm(result.t.at(1) - t), 1e-4);

    // The cache: both cameras, the projector's dots paired with its pixels, the stage baseline.
    ASSERT_TRUE(cache.baked);
    ASSERT_EQ(cache.cameras.size(), 2u);
    EXPECT_NEAR(cache.virtualBaseline, baseline, 1e-5);
    EXPECT_EQ(cache.camera0World, rig.cameras[0].World());
    const CachedProjectorGeometry& projector = cache.projectors.at(11);
    EXPECT_EQ(projector.points.size(), projector.pixels.size());
    EXPECT_GT(projector.points.size(), 300u);
    EXPECT_EQ(cache.cameras.at(3).imageSize, cv::Size(1920, 1080));
    size_t pairs = 0;
    EXPECT_LT(WorstCacheReprojection(cache, pairs), 0.01);
    // More than 300 dots, each seen by two cameras, give more than 600 pairs. The count shows that
    // the small error above was not reached over a nearly empty cache.
    EXPECT_GT(pairs, 600u);

    // Every dot sits where the projector threw it (in baseline units, camera 0's frame).
    const cv::Matx33d R0 = rig.cameras[0].R();
    const cv::Vec3d t0 = rig.cameras[0].t();
    double worst = 0.0;
    for (const auto& [id, X] : result.dotCloud)
    {
        // A dot's id is its index in the unit's dot grid, so the projector pixel it came from can
        // be looked up and thrown onto the stage again.
        const auto thrown = Throw(rig.projectors[0], unit.dotGrid[size_t(id)]);
        ASSERT_TRUE(thrown);
        const cv::Vec3d expected = (R0 * cv::Vec3d(thrown->x, thrown->y, thrown->z) + t0) * (1.0 / baseline);
        // The difference is taken in baseline units and multiplied back to stage metres, so the
        // bound of 0.002 below means 2 mm whatever the camera spacing.
        worst = std::max(worst, cv::norm(cv::Vec3d(X.x, X.y, X.z) - expected) * baseline);
    }
    std::printf("[rig] unit dots: worst %.3f mm\n", worst * 1000.0);
    EXPECT_LT(worst, 0.002);
}

// Both units go into one cache. The projectors add up, while the observations and the dot cloud
// have to change together: a first-unit pixel left under a reused id would be compared with
// another dot's position and show up as a large reprojection error.
TEST(OkulReconstruction, EachCameraKeepsTheObservationsOfTheUnitBakedLast)
{
    // Dot ids are the projector's own: after the second unit the cached observations must pair
    // with the second unit's dots, not keep the first one's under the same ids.
    Rig rig = StandardRig(0.0, false);
    UnitGeometryCache cache;
    ReconstructUnit(rig.Unit(0), {}, cache);
    ReconstructUnit(rig.Unit(2), {}, cache);
    ASSERT_EQ(cache.projectors.size(), 2u);
    size_t pairs = 0;
    EXPECT_LT(WorstCacheReprojection(cache, pairs), 0.01);
    EXPECT_GT(pairs, 300u);
    for (const auto& [id, camera] : cache.cameras)
        for (const auto& entry : camera.observations) EXPECT_TRUE(cache.dotCloud.count(entry.first));
}

// The first unit bakes three cameras and the second only two, so an entry that is merely updated,
// and not removed, would leave the third camera behind with a pose and pixels of the earlier unit.
TEST(OkulReconstruction, ACameraNotRegisteredByTheLastUnitLeavesTheCache)
{
    Rig rig = StandardRig(0.0, false);
    rig.cameras.push_back(ThirdCamera());
    UnitGeometryCache cache;
    ASSERT_EQ(ReconstructUnit(rig.Unit(1), {}, cache).outcome, UnitOutcome::Baked);
    ASSERT_EQ(cache.cameras.size(), 3u);
    rig.cameras.pop_back();
    // Created after the first bake, so that the message checked below can only come from the
    // second unit.
    CapturedLog log;
    ASSERT_EQ(ReconstructUnit(rig.Unit(0), {}, cache).outcome, UnitOutcome::Baked);
    EXPECT_EQ(cache.cameras.size(), 2u);
    EXPECT_FALSE(cache.cameras.count(5));
    // The camera left out is named, so the user knows it was not calibrated.
    const std::string name = ThirdCamera().name;
    EXPECT_TRUE(log.Has("Okul", "\"" + name + "\" was not registered by the last unit: it leaves the cache and is not calibrated."))
        << log.Text();
}

// Camera 1 keeps all its dots and so overlaps both others. Camera 0 and camera 2 are cut down
// until they share exactly the number of dots the case asks for.
TEST(OkulReconstruction, ThirdCameraJoinsDirectlyOrThroughItsNeighbour)
{
    // Camera 0 sees the left 20 columns only; camera 2 the right ones plus some of column 19,
    // which decides how it joins: enough world-map dots, a scale bridge over three shared dots,
    // or neither.
    struct Case
    {
        int fromColumn19;
        const char* line;
        bool accurate;
    };
    const Case cases[] = {
        {18, "Rig Chain: Registered Camera 2 directly using ", true},
        {4, "Rig Chain: Registered Camera 2 via Neighbor Chain (Scale Bridge: YES).", true},
        {0, "Rig Chain: Registered Camera 2 via Neighbor Chain (Scale Bridge: NO).", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        CapturedLog log;
        Rig rig = StandardRig(0.0, false);
        rig.cameras.push_back(ThirdCamera());
        UnitGeometryInput unit = rig.Unit(1);
        // Dot ids run row by row, so id % columns is the column. With cells of 60 pixels there are
        // 32 columns, and id 83 lies in row 2, column 19.
        const int columns = 1920 / rig.cellSize;
        auto& first = unit.cameras[0].observations;
        for (auto it = first.begin(); it != first.end();)
            it = it->first % columns >= 20 ? first.erase(it) : std::next(it);
        auto& third = unit.cameras[2].observations;
        int kept19 = 0;
        for (auto it = third.begin(); it != third.end();)
        {
            const int column = it->first % columns;
            bool keep = column >= 20;
            // Only dots that camera 0 also kept are counted. As camera 0 has nothing from column
            // 20 on, fromColumn19 is the exact number of dots the two cameras share.
            if (column == 19 && first.count(it->first) && kept19 < c.fromColumn19)
            {
                keep = true;
                ++kept19;
            }
            it = keep ? std::next(it) : third.erase(it);
        }
        // Guards the setup: with too few visible dots in column 19 the case would test another way
        // of joining than the one it names.
        ASSERT_EQ(kept19, c.fromColumn19);
        UnitGeometryCache cache;
        const UnitGeometryResult result = ReconstructUnit(unit, {}, cache);
        ASSERT_EQ(result.outcome, UnitOutcome::Baked);
        EXPECT_TRUE(log.Has("Okul", c.line)) << log.Text();
        ASSERT_TRUE(result.R.count(2));
        // Without a scale bridge the length of the camera's translation is not tied to the rest of
        // the chain. That case only has to register the camera, and its pose is not compared.
        if (!c.accurate) continue;
        const double baseline = glm::length(rig.cameras[0].position - rig.cameras[1].position);
        cv::Matx33d R;
        cv::Vec3d t;
        TruePoseInFrame(rig.cameras[0], rig.cameras[2], baseline, R, t);
        EXPECT_LT(AngleOf(result.R.at(2), R), 0.01);
        EXPECT_LT(cv::norm(result.t.at(2) - t), 1e-3);
    }
}

// Each case spoils a fresh copy of a good unit in one way. The outcome alone does not tell how far
// the reconstruction got, so the log lines that must be absent show where it stopped: bad input,
// for example, ends before any pair is tried.
TEST(OkulReconstruction, UnitsThatCannotBeReconstructedLeaveTheCacheAlone)
{
    Rig rig = StandardRig(0.0, false);
    struct Case
    {
        const char* name;
        std::function<void(UnitGeometryInput&)> change;
        UnitOutcome outcome;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"one camera", [](UnitGeometryInput& u) { u.cameras.pop_back(); }, UnitOutcome::TooFewCameras, {},
         {"Pair (", "CRITICAL FAILURE"}},
        {"nine shared dots",
         [](UnitGeometryInput& u) {
             // Erasing from the end leaves the nine lowest ids. The other camera keeps all its
             // dots, so the pair shares exactly the nine that the log line reports.
             auto& o = u.cameras[1].observations;
             while (o.size() > 9) o.erase(std::prev(o.end()));
         },
         UnitOutcome::NoStablePair,
         {"Pair (0, 1): Insufficient shared blobs (9). Skipping.",
          "CRITICAL FAILURE: No mathematically stable pair found with Camera 0."},
         {"AUTONOMOUS ROOT"}},
        {"all dots on one spot",
         [](UnitGeometryInput& u) {
             // The number of shared dots stays high enough to pass the count check, but identical
             // pixels carry no geometry. The pair must fail on stability and not on too few dots.
             for (UnitCamera& c : u.cameras)
                 for (auto& entry : c.observations) entry.second = cv::Point2f(500, 500);
         },
         UnitOutcome::NoStablePair, {"CRITICAL FAILURE: No mathematically stable pair found with Camera 0."}, {}},
        {"no camera matrix", [](UnitGeometryInput& u) { u.cameras[1].K = cv::Mat::eye(2, 2, CV_64F); },
         UnitOutcome::BadInput, {"Okul camera B: No usable camera matrix or distortion. Skipping unit Projector L."},
         {"Pair ("}},
        {"three distortion terms", [](UnitGeometryInput& u) { u.cameras[0].D = cv::Mat::zeros(1, 3, CV_64F); },
         UnitOutcome::BadInput, {"Okul camera A: No usable camera matrix or distortion."}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        UnitGeometryInput unit = rig.Unit(0);
        c.change(unit);
        // A new cache for each case, so anything found in it afterwards was written by the failing
        // call itself.
        UnitGeometryCache cache;
        EXPECT_EQ(ReconstructUnit(unit, {}, cache).outcome, c.outcome);
        EXPECT_FALSE(cache.baked);
        EXPECT_TRUE(cache.cameras.empty());
        EXPECT_TRUE(cache.projectors.empty());
        EXPECT_TRUE(cache.dotCloud.empty());
        for (const std::string& line : c.lines) EXPECT_TRUE(log.Has("Okul", line)) << log.Text();
        for (const std::string& line : c.absent) EXPECT_FALSE(log.Has("Okul", line)) << log.Text();
    }
}

namespace
{
// Writes the run's files as the capture stores them: each projector pattern, and per camera
// what it saw of it: the dots lit in that pattern drawn where the rig's camera sees them.
void WriteRenderedRun(Rig& rig, const fs::path& work, size_t p, int box)
{
    // The box must match the spacing of the rig's dot grid: further down the pattern images are
    // sampled at the grid's pixels to learn which dots are lit.
    const auto pattern = MakeDotPattern(1920, 1080, box);
    ASSERT_NE(pattern, nullptr);
    std::vector<cv::Mat> images;
    ASSERT_TRUE(pattern->Generate(images));
    fs::create_directories(work / kPatternsFolder);
    fs::create_directories(work / kCameraImagesFolder);
    const std::vector<cv::Point2f> grid = rig.DotGrid();
    for (size_t k = 0; k < images.size(); ++k)
        ASSERT_TRUE(cv::imwrite((work / kPatternsFolder / ProjectorPatternFileName(1920, 1080, int(k))).string(),
                                images[k]));
    for (const Device& camera : rig.cameras)
    {
        // Where a dot lands does not depend on the pattern, so it is worked out once per camera.
        // Dots that miss the stage or the view keep an empty entry, so that the index stays the
        // dot id.
        std::vector<std::optional<cv::Point2f>> seen;
        for (const cv::Point2f& pixel : grid)
        {
            const auto X = Throw(rig.projectors[p], pixel);
            seen.push_back(X ? See(camera, *X) : std::nullopt);
        }
        for (size_t k = 0; k < images.size(); ++k)
        {
            // Drawn 4 times larger and shrunk, for sub-pixel dot centres.
            cv::Mat big(camera.size.height * 4, camera.size.width * 4, CV_8UC1, cv::Scalar(k == 1 ? 230 : 12));
            if (k >= 2)
                for (size_t id = 0; id < grid.size(); ++id)
                {
                    if (!seen[id]) continue;
                    if (images[k].at<uchar>(cv::Point(grid[id])) < 128) continue;
                    const cv::Point2f q = *seen[id];
                    // Small pixel i covers big pixels 4i .. 4i + 3; 4 fractional bits.
                    cv::circle(big, cv::Point(int(std::lround((q.x * 4 + 1.5f) * 16)),
                                              int(std::lround((q.y * 4 + 1.5f) * 16))),
                               16 * 16, cv::Scalar(230), cv::FILLED, cv::LINE_AA, 4);
                }
            cv::Mat small;
            // Area averaging turns each block of 4 by 4 pixels into one grey value, so a shift of
            // a fraction of a pixel survives in the grey levels at a dot's edge.
            cv::resize(big, small, camera.size, 0, 0, cv::INTER_AREA);
            ASSERT_TRUE(cv::imwrite(
                (work / kCameraImagesFolder / CameraCaptureFileName(camera.id, rig.projectors[p].id, int(k))).string(),
                small));
        }
    }
}

// Builds the request for one projector, with the camera ids and projector id that WriteRenderedRun
// puts into the file names. Both must get the same p and box, or the run looks for files that were
// not written.
ReconstructionRequest RequestFor(const Rig& rig, const fs::path& work, size_t p, int box)
{
    ReconstructionRequest request;
    request.workingDirectory = work;
    request.dotBoxSize = box;
    ResolverUnitInput group;
    group.projectorId = rig.projectors[p].id;
    group.projectorName = rig.projectors[p].name;
    group.width = 1920;
    group.height = 1080;
    for (const Device& camera : rig.cameras)
    {
        // Copying a cv::Mat shares its data, so the matrices are cloned to give the request its
        // own.
        group.cameras.push_back({camera.id, camera.name, cv::Mat(camera.K).clone(), camera.D.clone()});
        request.cameraStages[camera.id] = {glm::vec3(camera.position), camera.World()};
    }
    request.groups = {group};
    return request;
}
} // namespace

// Takes the whole path from image files to a projector pose: rendered captures, RunReconstruction
// into the cache, then AlignToWorld from the cache to the stage.
TEST(OkulReconstruction, RunOverCaptureFilesCalibratesTheProjector)
{
    CapturedLog log;
    vxtest::TempFolder folder;
    const fs::path work = folder / "Okul";
    Rig rig = StandardRig(0.0, true);
    WriteRenderedRun(rig, work, 1, 60);
    // A stale file of an earlier run goes when the run starts; the point clouds beside it stay:
    // a dense cloud placed there by hand and the dot cloud of another Okul system.
    fs::create_directories(work / kPointCloudsFolder);
    { std::ofstream(work / kPointCloudsFolder / "old.png") << "x"; }
    const std::vector<std::string> clouds{"7_GCPC.ply", "9_DOTPC.ply"};
    // The temporary stream closes at the end of the statement, so each file is complete on disk
    // before the run starts.
    for (const std::string& name : clouds) std::ofstream(work / kPointCloudsFolder / name) << "ply\r\n";

    UnitGeometryCache cache;
    ReconstructionRequest request = RequestFor(rig, work, 1, 60);
    ASSERT_EQ(RunReconstruction(request, cache), kReconstructionDone) << log.Text();
    EXPECT_TRUE(log.Has("Okul", "Looking for offline camera images in")) << log.Text();
    EXPECT_TRUE(log.Has("Okul", "Releasing unit resolver ...")) << log.Text();
    EXPECT_FALSE(fs::exists(work / kPointCloudsFolder / "old.png"));
    for (const std::string& name : clouds) EXPECT_TRUE(fs::is_regular_file(work / kPointCloudsFolder / name)) << name;
    EXPECT_TRUE(fs::is_regular_file(work / kPointCloudsFolder / "C3_svdUnifiedLandmarks_12.png"));
    EXPECT_TRUE(fs::is_regular_file(work / kPointCloudsFolder / BlobPreviewFileName(4, 12)));
    ASSERT_TRUE(cache.baked) << log.Text();
    ASSERT_EQ(cache.cameras.size(), 2u);

    AlignmentInput input;
    // The input holds only a pointer, so the cache must outlive the alignment call.
    input.cache = &cache;
    for (const glm::dvec3& w : {glm::dvec3(-2.2, 2.9, -4.46), glm::dvec3(0.6, 0.0, -1.6), glm::dvec3(2.4, 2.5, -4.37)})
        input.references.push_back(rig.Reference(w));
    input.settings.exportPointCloud = false;
    std::vector<CalibrationPoseResult> results;
    ASSERT_EQ(AlignToWorld(input, results), kCalibrationDone) << log.Text();
    ASSERT_EQ(results.size(), 3u) << log.Text();
    // The results list the two cameras first and the projector third, hence index 2. The rig's
    // projector is index 1, the one whose captures were rendered.
    const PoseErrors e = ErrorsOf(results[2], rig.projectors[1]);
    std::printf("[rig] %-30s position %.3f mm, angle %.4f deg, HFOV %.4f deg, shift h %.5f v %.5f, "
                "reprojection %.3f px\n",
                "from rendered captures", e.positionMm, e.angleDeg, e.hfovDeg, e.hshift, e.vshift, e.reprojection);
    // The limits are wider than for computed observations, because the dot centres here are
    // measured in 8-bit images.
    EXPECT_LT(e.positionMm, 10.0);
    EXPECT_LT(e.angleDeg, 0.1);
    EXPECT_LT(e.hfovDeg, 0.1);
}

// The cache is filled by a good unit first, so the checks can tell a cache left alone from one
// that was emptied. Both cases use that same cache in turn.
TEST(OkulReconstruction, RunWithoutImagesEndsInCleanUpAndKeepsTheCache)
{
    Rig rig = StandardRig(0.0, false);
    UnitGeometryCache cache;
    ReconstructUnit(rig.Unit(0), {}, cache);
    const size_t dots = cache.dotCloud.size();
    vxtest::TempFolder folder;
    struct Case
    {
        fs::path work;
        const char* line;
    };
    // An empty path is refused as a directory, while a path without captures gets as far as the
    // image loading. Both must end before the step that clears earlier output.
    const Case cases[] = {
        {fs::path(), "Working directory does not exist."},
        {folder / "Okul", "Failed to load images from directory. Canceling."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        CapturedLog log;
        ReconstructionRequest request = RequestFor(rig, c.work, 0, 60);
        EXPECT_EQ(RunReconstruction(request, cache), kReconstructionCleanUp);
        EXPECT_TRUE(log.Has("Okul", c.line)) << log.Text();
        EXPECT_FALSE(log.Has("Okul", "Clearing existing directories.")) << log.Text();
        EXPECT_EQ(cache.dotCloud.size(), dots);
        EXPECT_TRUE(cache.baked);
    }
}

TEST(OkulReconstruction, UnitsRefinedTogetherHoldTheCamerasBetterThanAnyOne)
{
    CapturedLog log;
    Rig rig = StandardRig(0.25, true);
    UnitGeometryCache cache;
    // With no unit baked there is nothing to refine, and the call answers -1.0, which cannot be
    // mistaken for an rms error.
    EXPECT_EQ(RefineUnitsJointly(cache), -1.0);
    // All units go into the one cache. After the loop the camera poses are those of the last unit
    // alone, the starting point the refinement has to improve on.
    for (size_t p = 0; p < rig.projectors.size(); ++p) ReconstructUnit(rig.Unit(p), {}, cache);
    const double baseline = glm::length(rig.cameras[0].position - rig.cameras[1].position);
    cv::Matx33d R;
    cv::Vec3d t;
    TruePoseInFrame(rig.cameras[0], rig.cameras[1], baseline, R, t);
    // Taken before the refinement, which overwrites the poses in the cache.
    const double before = AngleOf(cache.cameras.at(4).R, R);
    const double rms = RefineUnitsJointly(cache);
    const double after = AngleOf(cache.cameras.at(4).R, R);
    std::printf("[rig] camera pair at 0.25 px: last unit alone %.4f deg, all units %.4f deg, rms %.3f px\n", before,
                after, rms);
    EXPECT_GT(rms, 0.0);
    EXPECT_LT(rms, 0.25);
    // Two bounds: the error must at least halve, say from 0.06 to under 0.03 degrees, and must
    // also be small in itself, so a poor start cannot make a poor result pass.
    EXPECT_LT(after, 0.5 * before);
    EXPECT_LT(after, 0.05);
    // Scaling all dots and translations together leaves each reprojection unchanged, so the
    // refinement could drift in size. The distance between the cameras must stay 1, and camera 0
    // must stay the frame.
    EXPECT_NEAR(cv::norm(cache.cameras.at(4).t), 1.0, 1e-9);
    EXPECT_EQ(cache.cameras.at(3).R, cv::Matx33d::eye());
    // The dot cloud follows the refined dots of the unit baked last.
    const CachedProjectorGeometry& last = cache.projectors.at(cache.lastProjector);
    ASSERT_FALSE(last.dotIds.empty());
    // The dot ids and points of a projector run in parallel, so entry 0 of both is the same dot.
    // Equality is exact because the cloud must hold the refined point itself.
    EXPECT_EQ(cache.dotCloud.at(last.dotIds[0]), last.points[0]);
    EXPECT_TRUE(log.Has("Okul", "Refined all units together: reprojection ")) << log.Text();
}

TEST(OkulReconstruction, CamerasThatCannotJoinTheChainStayOut)
{
    // Camera 2 sees five dots only; camera 3 sees five world-map dots and, for the chain, would
    // need camera 2: both stay out, and the cache holds the two that joined.
    CapturedLog log;
    Rig rig = StandardRig(0.0, false);
    rig.cameras.push_back(ThirdCamera());
    Device fourth = ThirdCamera();
    fourth.id = 6;
    fourth.name = "Okul camera D";
    fourth.position = {-0.3, 3.0, 2.4};
    rig.cameras.push_back(fourth);
    UnitGeometryInput unit = rig.Unit(1);
    const int columns = 1920 / rig.cellSize;
    // Keeps the first n dots, in id order, that pass the test. They go into a second map because
    // the loop is still reading the first. A limit of 10000 is more than the grid holds and so
    // keeps all that pass.
    auto keepFirst = [](DotObservations& o, size_t n, const std::function<bool(int)>& wanted) {
        DotObservations kept;
        for (const auto& [id, p] : o)
            if (kept.size() < n && wanted(id)) kept[id] = p;
        o = kept;
    };
    // Camera 0 sees the left half; camera 3 five of those and then dots of the right half.
    keepFirst(unit.cameras[0].observations, 10000, [&](int id) { return id % columns < 16; });
    keepFirst(unit.cameras[2].observations, 5, [](int) { return true; });
    // Copied before the next call drops the right half. The loop below puts those dots back, so
    // camera 3 has plenty of dots but only five in the part camera 0 sees.
    DotObservations right = unit.cameras[3].observations;
    keepFirst(unit.cameras[3].observations, 5, [&](int id) { return id % columns < 16; });
    for (const auto& [id, p] : right)
        if (id % columns >= 16) unit.cameras[3].observations[id] = p;
    UnitGeometryCache cache;
    const UnitGeometryResult result = ReconstructUnit(unit, {}, cache);
    ASSERT_EQ(result.outcome, UnitOutcome::Baked) << log.Text();
    // The unit still counts as baked: a camera that cannot join is left out of the result and the
    // cache, and does not make the whole unit fail.
    EXPECT_FALSE(result.R.count(2));
    EXPECT_FALSE(result.R.count(3));
    EXPECT_FALSE(log.Has("Okul", "Registered Camera 2")) << log.Text();
    EXPECT_FALSE(log.Has("Okul", "Registered Camera 3")) << log.Text();
    EXPECT_EQ(cache.cameras.size(), 2u);
    EXPECT_FALSE(cache.cameras.count(5));
    EXPECT_FALSE(cache.cameras.count(6));
}

TEST(OkulReconstruction, EqualPartnersChooseTheFirstAsRoot)
{
    // Cameras 1 and 2 are the same device seen twice: equal inliers, and the first one wins.
    CapturedLog log;
    Rig rig = StandardRig(0.0, false);
    Device twin = rig.cameras[1];
    // The twin keeps the pose and lens of camera 1 and so sees the same dots. Only a different id
    // lets the last check tell which of the two was chosen.
    twin.id = 7;
    rig.cameras.push_back(twin);
    UnitGeometryCache cache;
    ASSERT_EQ(ReconstructUnit(rig.Unit(1), {}, cache).outcome, UnitOutcome::Baked);
    // 576 is the full grid of 32 by 18 dots (1920 / 60 by 1080 / 60). Both partners reach it, so a
    // later pair must have strictly more inliers to replace the first.
    EXPECT_TRUE(log.Has("Okul", "AUTONOMOUS ROOT SELECTED: Pair (0, 1) chosen with 576 inliers.")) << log.Text();
    EXPECT_TRUE(log.Has("Okul", "Rig Chain: Registered Camera 2 directly using ")) << log.Text();
    // The root partner is stored by device id, not by its position in the unit: 4 is camera 1,
    // while choosing the twin would give 7.
    EXPECT_EQ(cache.frameRoot, 4u);
}
