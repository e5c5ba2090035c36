// The Okul calibration worker on rig captures: decoding, thresholds, the pairs file, the
// projector's pose from its pairs, and the run's failures.
#include "calibration/okul/OkulRigKit.h"
#include "calibration/okul/OkulWorker.h"

#include "support/TestFolders.h"

#include <limits>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <rapidjson/document.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
using graycoderig::QuietHost;

// A host that presses Abort when the worker selects a camera.
class AbortingHost : public QuietHost
{
public:
    void SelectCamera(int32_t, int32_t) override { userAbort = true; }
};

// A host whose capture of the missing images times out.
class TimingOutHost : public QuietHost
{
public:
    bool CaptureMissing(const std::vector<OkulMissingCapture>& missing) override
    {
        asked = missing;
        appAbort = true;
        return false;
    }
    std::vector<OkulMissingCapture> asked;
};

void WriteSet(const fs::path& stage1, uint32_t cameraId, uint32_t projectorId, const std::vector<cv::Mat>& images)
{
    fs::create_directories(stage1);
    for (size_t i = 0; i < images.size(); ++i)
    {
        char name[64];
        std::snprintf(name, sizeof name, "C%u_P%u_IMG%03d.png", cameraId, projectorId, static_cast<int>(i));
        ASSERT_TRUE(cv::imwrite((stage1 / name).string(), images[i]));
    }
}

rapidjson::Document ReadJsonFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document d;
    d.Parse(text.str().c_str());
    return d;
}

// The two rigs every test shares: clean and undistorted; noisy with a distorting lens.
struct RigCase
{
    graycoderig::Rig rig;
    std::vector<cv::Mat> images;
};

const RigCase& CleanRig()
{
    static RigCase c = [] {
        RigCase r;
        r.rig.Trace();
        r.images = r.rig.Capture(3);
        return r;
    }();
    return c;
}

const RigCase& NoisyDistortedRig()
{
    static RigCase c = [] {
        RigCase r;
        r.rig.noiseSigma = 3.0;
        r.rig.blurSigma = 1.2;
        // A moderately wide lens. Stronger barrel distortion (k1 -0.14) squeezes several projector
        // pixels into a camera pixel at the corners and moves the pose by about 12 mm.
        r.rig.camera.distortion = (cv::Mat_<double>(1, 5) << -0.08, 0.03, 0.0008, -0.0006, 0.0);
        r.rig.Trace();
        r.images = r.rig.Capture(5);
        return r;
    }();
    return c;
}

OkulWorkerInput RigInput(const RigCase& c, const fs::path& folder, bool inMemory, int spacing = 40)
{
    OkulWorkerInput input;
    input.workingFolder = folder;
    OkulWorkerGroup group;
    group.projector = c.rig.WorkerProjector(5);
    OkulWorkerCamera camera;
    camera.id = 3;
    camera.name = "Cam A";
    camera.resolution = c.rig.camera.size;
    camera.candidates = c.rig.Candidates(spacing);
    if (inMemory) camera.images = c.images;
    group.cameras.push_back(camera);
    input.groups.push_back(group);
    return input;
}

struct ProjectorPoseErrors
{
    double position = 0.0; // metres
    double angle = 0.0;    // degrees
    double hfov = 0.0;     // degrees
    double hshift = 0.0, vshift = 0.0;
};

ProjectorPoseErrors ErrorsOf(const OkulCalibrationResult& r, const graycoderig::Device& truth)
{
    ProjectorPoseErrors e;
    e.position = glm::length(glm::dvec3(r.position) - truth.position);
    e.angle = graycoderig::AngleBetweenDegrees(glm::dquat(r.orientation), truth.orientation);
    e.hfov = std::abs(r.HorizontalFov() - truth.HFovDegrees());
    e.hshift = std::abs(r.hshift - truth.HShift());
    e.vshift = std::abs(r.vshift - truth.VShift());
    return e;
}
} // namespace

// A camera seeing the projector's picture through a known homography (warped, blurred, noisy)
// gives every camera point the projector pixel the homography gives it, read from the pairs
// file written to disk; a point at the picture's left edge decodes from its lit pixels.
TEST(OkulWorker, HomographyViewDecodesToTheProjectorPixels)
{
    const cv::Size projector(1920, 1080), camera(1280, 720);
    // Projector pixels to camera pixels: a little turned, tilted and shrunk.
    const cv::Matx33d h(0.58, 0.05, 60.0, -0.03, 0.6, 40.0, 0.00002, -0.00001, 1.0);
    const std::vector<cv::Mat> patterns = MakeGrayCodeImages(projector.width, projector.height);
    cv::RNG rng(21);
    std::vector<cv::Mat> images;
    for (const cv::Mat& p : patterns)
    {
        cv::Mat warped, f;
        cv::warpPerspective(p, warped, h, camera, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        warped.convertTo(f, CV_32F, 0.85, 12.0);
        cv::GaussianBlur(f, f, cv::Size(0, 0), 0.9);
        cv::Mat noise(f.size(), CV_32F);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, 2.0);
        f += noise;
        cv::Mat out;
        f.convertTo(out, CV_8U);
        images.push_back(out);
    }
    vxtest::TempFolder folder;
    WriteSet(folder / "Stage1_CameraImages", 3, 5, images);

    OkulWorkerInput input;
    input.workingFolder = folder.Path();
    OkulWorkerGroup group;
    group.projector.id = 5;
    group.projector.name = "Front";
    group.projector.resolution = {projector.width, projector.height};
    OkulWorkerCamera cam;
    cam.id = 3;
    cam.name = "Cam A";
    const cv::Matx33d inverse = h.inv();
    std::vector<cv::Point2d> expected;
    const auto add = [&](int x, int y, bool edge) {
        const cv::Vec3d p = inverse * cv::Vec3d(x, y, 1.0);
        const cv::Point2d q(p[0] / p[2], p[1] / p[2]);
        // Grid points whose window would reach past the picture are left out.
        if (!edge && !(q.x > 24.0 && q.y > 24.0 && q.x < projector.width - 24.0 && q.y < projector.height - 24.0))
            return;
        OkulCandidatePoint c;
        c.u = (x + 0.5f) / camera.width;
        c.v = (y + 0.5f) / camera.height;
        c.world = {float(x) * 0.01f, float(y) * 0.01f, float((x * 7 + y * 3) % 11) * 0.1f};
        cam.candidates.push_back(c);
        expected.push_back(q);
    };
    for (int y = 80; y < 640; y += 70)
        for (int x = 100; x < 1150; x += 90) add(x, y, false);
    // Near the picture's left edge: half of its window sees no projector light.
    {
        const cv::Vec3d edge = h * cv::Vec3d(5.0, 500.0, 1.0);
        add(static_cast<int>(std::lround(edge[0] / edge[2])), static_cast<int>(std::lround(edge[1] / edge[2])), true);
    }
    group.cameras.push_back(cam);
    input.groups.push_back(group);

    QuietHost host;
    std::vector<OkulCalibrationResult> results;
    RunOkulCalibrationWorker(input, host, results);
    EXPECT_TRUE(host.Logged("All images loaded from drive successfully."));
    EXPECT_TRUE(host.Logged("All image sets for \"Front\" loaded."));
    EXPECT_TRUE(host.Logged("Calibration finished."));
    EXPECT_EQ(host.calibrationStage.load(), 6);

    rapidjson::Document pairs = ReadJsonFile(folder / "Stage1_CameraImages" / "OkulCalibrationPairs.json");
    ASSERT_TRUE(pairs.IsObject());
    ASSERT_TRUE(pairs.HasMember("Date"));
    ASSERT_EQ(pairs["Pairs"].Size(), 1u);
    const auto& pair = pairs["Pairs"][0];
    EXPECT_EQ(pair["PROJ.id"].GetUint(), 5u);
    EXPECT_STREQ(pair["CAM.name"].GetString(), "Cam A");
    EXPECT_EQ(pair["CAM.res"][0].GetInt(), 1280);
    EXPECT_TRUE(pair["AutoGenerated"].GetBool());
    const auto& pts = pair["PTS"];
    ASSERT_EQ(pts.Size(), cam.candidates.size()) << "every point decodes";
    EXPECT_EQ(pair["PTS.Count"].GetInt(), static_cast<int>(pts.Size()));
    double worst = 0.0, edgeError = 0.0;
    for (rapidjson::SizeType i = 0; i < pts.Size(); ++i)
    {
        const auto& p = pts[i];
        ASSERT_TRUE(p.HasMember("Thresholds(W+B)"));
        const double dx = p["Projector"][0].GetDouble() - expected[i].x;
        const double dy = p["Projector"][1].GetDouble() - expected[i].y;
        (i + 1 == pts.Size() ? edgeError : worst) = std::max(worst, std::sqrt(dx * dx + dy * dy));
    }
    // Decoded pixels are whole projector pixels (the one lit under the camera pixel's centre);
    // the homography over the window brings the point back to a small part of a pixel.
    EXPECT_LT(worst, 0.2);
    EXPECT_LT(edgeError, 1.0);
    EXPECT_GT(pts.Size(), 60u);
    EXPECT_TRUE(fs::exists(folder / "Stage2_Viewport" / "Mask_with_points_C3_P5.png"));
    EXPECT_TRUE(fs::exists(folder / "Stage3_ProjectorImages" / "Points_P5.png"));
}

// The rig's projector pose, lens angle and shifts come back within 10 mm, 0.1° and 0.1° of
// horizontal field of view, clean and with a noisy, distorting camera lens.
TEST(OkulWorker, RigGivesTheProjectorPoseBack)
{
    const struct
    {
        const char* name;
        const RigCase& rig;
        bool inMemory;
        bool deltaFix;
    } cases[] = {{"clean, from disk", CleanRig(), false, true},
                 {"noisy and distorted, in memory", NoisyDistortedRig(), true, true},
                 {"noisy and distorted, one pass", NoisyDistortedRig(), true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        vxtest::TempFolder folder;
        OkulWorkerInput input = RigInput(c.rig, folder.Path(), c.inMemory);
        input.settings.deltaFix = c.deltaFix;
        if (!c.inMemory) WriteSet(folder / "Stage1_CameraImages", 3, 5, c.rig.images);
        QuietHost host;
        std::vector<OkulCalibrationResult> results;
        RunOkulCalibrationWorker(input, host, results);
        ASSERT_EQ(results.size(), 1u);
        const OkulCalibrationResult& r = results[0];
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(r.outOfRange);
        EXPECT_GT(r.projectorPoints.size(), 100u);
        EXPECT_EQ(r.projectorPoints.size(), r.worldPoints.size());
        const ProjectorPoseErrors e = ErrorsOf(r, c.rig.rig.projector);
        std::printf("[ rig      ] %s: %zu points, reprojection %.3f px, position %.2f mm, angle %.4f deg, "
                    "HFOV %.4f deg, shifts %.5f / %.5f\n",
                    c.name, r.projectorPoints.size(), r.error, e.position * 1000.0, e.angle, e.hfov, e.hshift,
                    e.vshift);
        EXPECT_LT(e.position, 0.010);
        EXPECT_LT(e.angle, 0.1);
        EXPECT_LT(e.hfov, 0.1);
        EXPECT_LT(e.hshift, 0.002);
        EXPECT_LT(e.vshift, 0.002);
        EXPECT_LT(r.error, 1.0);
        EXPECT_TRUE(host.Logged("Success!"));
        EXPECT_TRUE(host.Logged("Calibration finished."));
        EXPECT_EQ(host.errorCode.load(), -1);
    }
}

// Five points are not enough: the projector keeps its pose, error -1, status 4.
TEST(OkulWorker, FewPointsGiveTheInsufficientResult)
{
    vxtest::TempFolder folder;
    OkulWorkerInput input = RigInput(CleanRig(), folder.Path(), true);
    input.groups[0].cameras[0].candidates.resize(5);
    input.groups[0].projector.position = {1.0f, 2.0f, 3.0f};
    input.groups[0].projector.hfovDegrees = 60.0f;
    input.groups[0].projector.hshiftPercent = 10.0f;
    QuietHost host;
    std::vector<OkulCalibrationResult> results;
    RunOkulCalibrationWorker(input, host, results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, 4);
    EXPECT_FLOAT_EQ(results[0].error, -1.0f);
    EXPECT_EQ(results[0].position, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(results[0].HorizontalFov(), 60.0f, 1e-3f);
    EXPECT_FLOAT_EQ(results[0].hshift, 0.1f);
    EXPECT_TRUE(host.Logged("Insufficient number of points found for \"Projector 5\"."));
}

// Missing, unreadable or miscounted image sets skip their group with the warning; a capture
// that times out, and an abort, fail the run: error text set, no "Calibration finished.",
// no pairs file, no result.
TEST(OkulWorker, BadImageSetsAndAbortsGiveNoResult)
{
    const RigCase& rig = CleanRig();
    enum Damage
    {
        MissingFile,
        UnreadableFile,
        WrongCountInMemory,
        CaptureTimesOut,
        UserAbort,
    };
    const struct
    {
        const char* name;
        Damage damage;
        bool finished;
        const char* error;
    } cases[] = {
        {"missing file", MissingFile, true, ""},
        {"unreadable file", UnreadableFile, true, ""},
        {"45 images in memory", WrongCountInMemory, true, ""},
        {"capture times out", CaptureTimesOut, false, "Calibration aborted by application"},
        {"user abort", UserAbort, false, "Calibration aborted by user"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        vxtest::TempFolder folder;
        const fs::path stage1 = folder / "Stage1_CameraImages";
        OkulWorkerInput input = RigInput(rig, folder.Path(), c.damage == WrongCountInMemory);
        std::unique_ptr<QuietHost> host = std::make_unique<QuietHost>();
        if (c.damage == MissingFile || c.damage == UnreadableFile || c.damage == UserAbort)
            WriteSet(stage1, 3, 5, rig.images);
        if (c.damage == MissingFile) fs::remove(stage1 / "C3_P5_IMG017.png");
        if (c.damage == UnreadableFile) std::ofstream(stage1 / "C3_P5_IMG020.png") << "not a picture";
        if (c.damage == WrongCountInMemory) input.groups[0].cameras[0].images.pop_back();
        if (c.damage == CaptureTimesOut) host = std::make_unique<TimingOutHost>();
        if (c.damage == UserAbort) host = std::make_unique<AbortingHost>();

        std::vector<OkulCalibrationResult> results;
        RunOkulCalibrationWorker(input, *host, results);
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(host->calibrationStage.load(), 6);
        EXPECT_EQ(host->Logged("Calibration finished."), c.finished);
        EXPECT_EQ(host->errorText, c.error);
        EXPECT_EQ(host->errorCode.load(), c.finished ? -1 : 1);
        if (c.finished)
        {
            EXPECT_TRUE(host->Logged("Failed to load all image sets for \"Projector 5\"."));
        }
        EXPECT_EQ(fs::exists(stage1 / "OkulCalibrationPairs.json"), c.finished);
        if (c.damage == MissingFile)
        {
            EXPECT_FALSE(host->Logged("All images loaded from drive successfully."));
        }
        if (c.damage == CaptureTimesOut)
        {
            const auto& asked = static_cast<TimingOutHost&>(*host).asked;
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].group, 0);
            EXPECT_EQ(asked[0].cameras, std::vector<int32_t>{0});
        }
    }
}

// Thresholding the camera points against the masked white and black captures.
TEST(OkulWorker, CameraPointsAreThresholded)
{
    cv::Mat white(10, 20, CV_8UC1, cv::Scalar(0)), black(10, 20, CV_8UC1, cv::Scalar(0));
    white.at<uint8_t>(2, 4) = 230; // lit
    black.at<uint8_t>(2, 4) = 30;
    white.at<uint8_t>(5, 10) = 180; // lit, dimmer than the manual black threshold 196
    black.at<uint8_t>(5, 10) = 40;
    white.at<uint8_t>(7, 15) = 25; // as dark with the projector as without
    black.at<uint8_t>(7, 15) = 25;
    const auto at = [](int x, int y) {
        OkulCandidatePoint c;
        c.u = (x + 0.5f) / 20.0f;
        c.v = (y + 0.5f) / 10.0f;
        c.world = {float(x), float(y), 1.0f};
        return c;
    };
    OkulWorkerCamera camera;
    camera.candidates = {at(4, 2), at(10, 5), at(15, 7), at(1, 1)};
    OkulCandidatePoint before;
    before.u = -0.02f; // left of the picture: not its first column
    before.v = 0.25f;
    camera.candidates.push_back(before);
    // Far right of the picture, and at no finite place: outside too (a stored point's text).
    for (float u : {1.0e12f, std::numeric_limits<float>::infinity()})
    {
        OkulCandidatePoint far;
        far.u = u;
        far.v = 0.25f;
        camera.candidates.push_back(far);
    }

    const struct
    {
        const char* name;
        bool autoThresholds;
        size_t accepted;
        int white, black;
    } cases[] = {{"automatic", true, 2, 180, 40}, {"manual", false, 1, 255, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        OkulWorkerSettings settings;
        settings.autoThresholds = c.autoThresholds;
        OkulPairRecord pair;
        QuietHost host;
        EXPECT_TRUE(ThresholdCameraPoints(camera, settings, pair, white, c.autoThresholds ? black : cv::Mat(), host));
        EXPECT_EQ(pair.points.size(), c.accepted);
        EXPECT_EQ(pair.whiteThreshold, c.white);
        EXPECT_EQ(pair.blackThreshold, c.black);
        ASSERT_FALSE(pair.points.empty());
        EXPECT_EQ(pair.points[0].camera, glm::vec2(4.0f, 2.0f));
        EXPECT_EQ(pair.points[0].white, c.autoThresholds ? 230 : -1);
        EXPECT_TRUE(host.Logged("Thresholding 7 possible points from captured images."));
    }

    // No accepted point: the thresholds stay at 255 and 0.
    OkulWorkerCamera dark;
    dark.candidates = {at(15, 7)};
    OkulPairRecord pair;
    QuietHost host;
    ThresholdCameraPoints(dark, OkulWorkerSettings{}, pair, white, black, host);
    EXPECT_TRUE(pair.points.empty());
    EXPECT_EQ(pair.whiteThreshold, 255);
    EXPECT_EQ(pair.blackThreshold, 0);

    // The camera's own calibration points join only when there are at least six.
    for (size_t count : {5u, 6u})
    {
        OkulWorkerCamera withPoints;
        for (size_t i = 0; i < count; ++i) withPoints.calibrationPoints.push_back({{4.7f, 2.2f}, {0.0f, 0.0f, 0.0f}});
        OkulPairRecord p;
        QuietHost h;
        ThresholdCameraPoints(withPoints, OkulWorkerSettings{}, p, white, black, h);
        EXPECT_EQ(p.points.size(), count >= 6 ? count : 0u);
    }
}

// The pairs file: one object per pair, "Thresholds(W+B)" only where they are known.
TEST(OkulWorker, PairsFileText)
{
    OkulPairRecord pair;
    pair.projectorId = 9;
    pair.projectorName = "P";
    pair.projectorResolution = {1920, 1080};
    pair.cameraId = 4;
    pair.cameraName = "C";
    pair.cameraResolution = {640, 480};
    pair.whiteThreshold = 200;
    pair.blackThreshold = 20;
    OkulPointRecord a;
    a.world = {1, 2, 3};
    a.camera = {10, 20};
    a.projector = {100.5f, 200.25f};
    a.white = 210;
    a.black = 15;
    OkulPointRecord b = a;
    b.white = b.black = -1;
    pair.points = {a, b};
    rapidjson::Document d;
    d.Parse(PairsFileText({pair}, "2026-12-28 10:00:00").c_str());
    ASSERT_TRUE(d.IsObject());
    EXPECT_STREQ(d["Date"].GetString(), "2026-12-28 10:00:00");
    const auto& p = d["Pairs"][0];
    EXPECT_EQ(p["CAM.thr.white"].GetUint(), 200u);
    EXPECT_EQ(p["CAM.thr.black"].GetUint(), 20u);
    EXPECT_EQ(p["PTS.Count"].GetInt(), 2);
    EXPECT_EQ(p["PTS"][0]["Thresholds(W+B)"][0].GetInt(), 210);
    EXPECT_FALSE(p["PTS"][1].HasMember("Thresholds(W+B)"));
    EXPECT_DOUBLE_EQ(p["PTS"][0]["Projector"][1].GetDouble(), 200.25);
    EXPECT_EQ(p["PROJ.res"][1].GetInt(), 1080);
}

// The saved image set is found by name, all of it or one picture.
TEST(OkulWorker, SavedImageSetsAreFoundByName)
{
    vxtest::TempFolder folder;
    const fs::path stage1 = folder / "Stage1_CameraImages";
    std::vector<fs::path> paths;
    EXPECT_FALSE(FindSavedImageSet(stage1, 5, {64, 32}, 3, paths, -1)); // no folder
    const int count = GrayCodeImageCount(64, 32);
    WriteSet(stage1, 3, 5, std::vector<cv::Mat>(count, cv::Mat(4, 4, CV_8UC1, cv::Scalar(9))));
    EXPECT_TRUE(FindSavedImageSet(stage1, 5, {64, 32}, 3, paths, -1));
    EXPECT_EQ(static_cast<int>(paths.size()), count);
    paths.clear();
    EXPECT_TRUE(FindSavedImageSet(stage1, 5, {64, 32}, 3, paths, 7));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].filename(), "C3_P5_IMG007.png");
    EXPECT_FALSE(FindSavedImageSet(stage1, 5, {64, 32}, 3, paths, count));
    EXPECT_FALSE(FindSavedImageSet(stage1, 5, {128, 32}, 3, paths, -1)); // a larger set is incomplete
}

namespace
{
// A small projector (64 x 32) seen twice as large by a small camera.
std::vector<cv::Mat> SmallCapture(double gain = 0.8, double offset = 20.0)
{
    const std::vector<cv::Mat> patterns = MakeGrayCodeImages(64, 32);
    std::vector<cv::Mat> out;
    for (const cv::Mat& p : patterns)
    {
        cv::Mat big, f, grey;
        cv::resize(p, big, cv::Size(128, 64), 0.0, 0.0, cv::INTER_NEAREST);
        big.convertTo(grey, CV_8U, gain, offset);
        out.push_back(grey);
    }
    return out;
}

OkulWorkerGroup SmallGroup(uint32_t projectorId, const std::vector<cv::Mat>& images)
{
    OkulWorkerGroup g;
    g.projector.id = projectorId;
    g.projector.name = "Small " + std::to_string(projectorId);
    g.projector.resolution = {64, 32};
    OkulWorkerCamera cam;
    cam.id = 2;
    cam.name = "Cam";
    cam.images = images;
    for (int y = 8; y < 64; y += 16)
        for (int x = 8; x < 128; x += 16)
            cam.candidates.push_back({(x + 0.5f) / 128.0f, (y + 0.5f) / 64.0f, {float(x), float(y), 0.0f}});
    g.cameras.push_back(cam);
    return g;
}
} // namespace

// Two groups of one resolution make the decoder once; in remote-support mode the patterns are
// exported to "Stage0_Patterns" and every thresholded point is logged; a group without a
// camera aborts the run.
TEST(OkulWorker, GroupsShareTheirDecoderAndSupportModeExportsPatterns)
{
    const std::vector<cv::Mat> images = SmallCapture();
    ASSERT_EQ(static_cast<int>(images.size()), GrayCodeImageCount(64, 32));
    vxtest::TempFolder folder;
    OkulWorkerInput input;
    input.workingFolder = folder.Path();
    input.settings.supportLogging = true;
    input.settings.kernel = 4;
    input.groups = {SmallGroup(5, images), SmallGroup(6, images)};
    QuietHost host;
    std::vector<OkulCalibrationResult> results;
    RunOkulCalibrationWorker(input, host, results);
    int generated = 0, pointLines = 0;
    for (const auto& line : host.Lines())
    {
        generated += line.text == "Generating graycodes (64x32 px)";
        pointLines += line.text.rfind("PT at ", 0) == 0;
    }
    EXPECT_EQ(generated, 1);
    EXPECT_EQ(pointLines, 2 * 32);
    EXPECT_TRUE(fs::exists(folder / "Stage0_Patterns" / "PATTERN_64x32_000.png"));
    EXPECT_TRUE(fs::exists(folder / "Stage0_Patterns" / "PATTERN_64x32_023.png"));
    EXPECT_TRUE(host.Logged("Calibration finished."));
    // Planar points of two projectors: both groups are calibrated (or refused) in turn and the
    // pairs file holds both pairs.
    rapidjson::Document pairs = ReadJsonFile(folder / "Stage1_CameraImages" / "OkulCalibrationPairs.json");
    ASSERT_TRUE(pairs.IsObject());
    ASSERT_EQ(pairs["Pairs"].Size(), 2u);
    EXPECT_EQ(pairs["Pairs"][1]["PROJ.id"].GetUint(), 6u);
    EXPECT_EQ(pairs["Pairs"][0]["PTS.Count"].GetInt(), 32);
    // Each camera pixel of the doubled picture decodes to half its position.
    const auto& p = pairs["Pairs"][0]["PTS"][5];
    EXPECT_NEAR(p["Projector"][0].GetDouble(), p["Camera"][0].GetDouble() / 2.0, 0.6);
    EXPECT_NEAR(p["Projector"][1].GetDouble(), p["Camera"][1].GetDouble() / 2.0, 0.6);

    OkulWorkerInput empty;
    empty.workingFolder = folder.Path();
    OkulWorkerGroup lone = SmallGroup(7, images);
    lone.cameras.clear();
    empty.groups = {lone};
    QuietHost other;
    results.clear();
    RunOkulCalibrationWorker(empty, other, results);
    EXPECT_EQ(other.errorText, "Calibration aborted by application");
    EXPECT_FALSE(other.Logged("Calibration finished."));
    EXPECT_TRUE(results.empty());
}

// Captures whose every stripe is sharp (black 0, white 255, as a rendered camera takes them)
// decode like dimmer ones: the window's pixels are not chosen by the faint-stripe flag, which
// no pixel of such a capture carries.
TEST(OkulWorker, SharpCapturesDecodeEveryPoint)
{
    for (double gain : {1.0, 0.8})
    {
        SCOPED_TRACE(gain);
        vxtest::TempFolder folder;
        OkulWorkerInput input;
        input.workingFolder = folder.Path();
        input.settings.kernel = 4;
        input.groups = {SmallGroup(5, SmallCapture(gain, gain == 1.0 ? 0.0 : 20.0))};
        QuietHost host;
        std::vector<OkulCalibrationResult> results;
        RunOkulCalibrationWorker(input, host, results);
        EXPECT_TRUE(host.Logged(gain == 1.0 ? "Thresholds: W == 255, B == 0" : "Thresholds: W == 224, B == 20"));
        EXPECT_TRUE(host.Logged("Found 32 world-camera-projector point combinations."));
        for (const auto& line : host.Lines()) EXPECT_NE(line.text.rfind("Pixel (", 0), 0u) << line.text;
    }
}

// A point decodes from the window of Kernel + 1 pixels a side around it when at least
// (Kernel / 2)^2 of them decode: a point at the capture's corner, whose window reaches past the
// picture, with only a block of pixels beside it lit (the rest show no stripes). Kernel 14 is a
// 15 x 15 window, 161 of its pixels outside the picture, and needs 49; Kernel 2 needs one pixel,
// which passes the count and leaves too few for a homography.
TEST(OkulWorker, AWindowAtTheBorderNeedsTheKernelsShareOfDecodedPixels)
{
    struct Case
    {
        int kernel;
        cv::Size lit;
        const char* skipped;  // null: the point decodes
    };
    const Case cases[] = {
        {14, {7, 7}, nullptr},
        {14, {8, 8}, nullptr},
        {14, {8, 6}, "Pixel (0, 0) skipped. ErrorCode: e161-016-000."},
        {14, {1, 1}, "Pixel (0, 0) skipped. ErrorCode: e161-063-000."},
        {2, {1, 1}, "Pixel (0, 0) skipped. ErrorCode: h001."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "Kernel " << c.kernel << ", " << c.lit.width << " x " << c.lit.height);
        std::vector<cv::Mat> images = SmallCapture();
        for (cv::Mat& image : images)
        {
            cv::Mat flat(image.size(), CV_8UC1, cv::Scalar(20));
            image(cv::Rect(cv::Point(0, 0), c.lit)).copyTo(flat(cv::Rect(cv::Point(0, 0), c.lit)));
            image = flat;
        }
        OkulWorkerGroup group = SmallGroup(5, images);
        group.cameras[0].candidates = {{0.5f / 128.0f, 0.5f / 64.0f, {1.0f, 2.0f, 3.0f}}};
        vxtest::TempFolder folder;
        OkulWorkerInput input;
        input.workingFolder = folder.Path();
        input.settings.kernel = c.kernel;
        input.groups = {group};
        QuietHost host;
        std::vector<OkulCalibrationResult> results;
        RunOkulCalibrationWorker(input, host, results);
        EXPECT_TRUE(host.Logged("Found 1 suitable points."));
        std::vector<std::string> skips;
        for (const auto& line : host.Lines())
            if (line.text.rfind("Pixel (", 0) == 0) skips.push_back(line.text);
        if (c.skipped)
        {
            EXPECT_EQ(skips, std::vector<std::string>{c.skipped});
            EXPECT_TRUE(host.Logged("Found 0 world-camera-projector point combinations."));
        }
        else
        {
            EXPECT_TRUE(skips.empty()) << skips.front();
            EXPECT_TRUE(host.Logged("Found 1 world-camera-projector point combinations."));
        }
    }
}

// A "Kernel" beyond what the settings window takes (a hand-edited project, a peer's) decodes
// with the largest window, 513 x 513 pixels, and the run ends; it used to walk a window of
// billions of pixels for every point and never finished.
TEST(OkulWorker, AHugeKernelDecodesWithTheLargestWindowAndTheRunEnds)
{
    for (int32_t kernel : {kOkulLargestKernel, 1 << 20, 2147483647})
    {
        SCOPED_TRACE(kernel);
        vxtest::TempFolder folder;
        OkulWorkerInput input;
        input.workingFolder = folder.Path();
        input.settings.kernel = kernel;
        input.groups = {SmallGroup(5, SmallCapture())};
        QuietHost host;
        std::vector<OkulCalibrationResult> results;
        RunOkulCalibrationWorker(input, host, results);
        EXPECT_TRUE(host.Logged("Calibration finished."));
        // The 128 x 64 capture lies inside every point's window; the rest of the window is
        // outside, and a window that needs 256 x 256 decoded pixels refuses every point.
        int skipped = 0;
        for (const auto& line : host.Lines())
            if (line.text.rfind("Pixel (", 0) == 0)
            {
                ++skipped;
                EXPECT_NE(line.text.find("ErrorCode: e254977-"), std::string::npos) << line.text;
            }
        EXPECT_EQ(skipped, 32);
    }
}

// Whatever is thrown inside the run ends it as failed, with the text, and never escapes the
// worker's thread.
TEST(OkulWorker, AThrowInsideTheRunFailsIt)
{
    class ThrowingHost : public QuietHost
    {
    public:
        void SelectCamera(int32_t, int32_t) override { throw std::runtime_error("camera gone"); }
    };
    vxtest::TempFolder folder;
    OkulWorkerInput input;
    input.workingFolder = folder.Path();
    input.groups = {SmallGroup(5, SmallCapture())};
    ThrowingHost host;
    std::vector<OkulCalibrationResult> results;
    EXPECT_NO_THROW(RunOkulCalibrationWorker(input, host, results));
    EXPECT_EQ(host.errorText, "camera gone");
    EXPECT_EQ(host.calibrationStage.load(), 6);
    EXPECT_TRUE(host.Logged("ERROR: camera gone"));
    EXPECT_FALSE(host.Logged("Calibration finished."));
}

// The white threshold acts on decoding: a window pixel the projector's white leaves under it
// is not read. A capture whose left half is lit at half the level: with the threshold between
// the two levels only the points of the bright half decode, under both levels every point does.
TEST(OkulWorker, TheWhiteThresholdKeepsDimPixelsOutOfTheDecoding)
{
    std::vector<cv::Mat> images = SmallCapture(0.9, 10.0);
    for (cv::Mat& image : images)
    {
        cv::Mat left = image(cv::Rect(0, 0, 64, 64));
        left.convertTo(left, CV_8U, 0.5);
    }
    struct Case
    {
        int white;
        const char* found;
    };
    const Case cases[] = {
        {160, "Found 16 world-camera-projector point combinations."},
        {100, "Found 32 world-camera-projector point combinations."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.white);
        vxtest::TempFolder folder;
        OkulWorkerInput input;
        input.workingFolder = folder.Path();
        input.settings.kernel = 4;
        input.settings.autoThresholds = false;
        input.settings.whiteThreshold = c.white;
        input.settings.blackThreshold = 20;
        input.groups = {SmallGroup(5, images)};
        QuietHost host;
        std::vector<OkulCalibrationResult> results;
        RunOkulCalibrationWorker(input, host, results);
        EXPECT_TRUE(host.Logged(c.found));
        EXPECT_TRUE(host.Logged("Thresholds: W == " + std::to_string(c.white) + ", B == 20"));
    }
}

// A camera that sees the projector's picture pixel for pixel: the projector pixel decoded for
// a point is the one at the point's own position on the camera's image, half a pixel short of
// the centre of the pixel it falls in, and not the centre of a pixel beside it. Positions on
// pixel corners, as the auto-generated points' cell centres are, of an image whose width is no
// power of two, so that some of them come out a hair short of their corner.
TEST(OkulWorker, TheProjectorPixelIsTheOneAtThePointsPositionOnTheCamerasImage)
{
    const int width = 96, height = 48;
    OkulWorkerGroup g;
    g.projector.id = 5;
    g.projector.name = "P";
    g.projector.resolution = {width, height};
    OkulWorkerCamera cam;
    cam.id = 2;
    cam.name = "Cam";
    cam.images = MakeGrayCodeImages(width, height);
    for (int y = 6; y < height - 6; y += 6)
        for (int x = 6; x < width - 6; x += 6)
            cam.candidates.push_back({float(x) / float(width), float(y) / float(height), {float(x), float(y), 0.0f}});
    g.cameras.push_back(cam);
    vxtest::TempFolder folder;
    OkulWorkerInput input;
    input.workingFolder = folder.Path();
    input.settings.kernel = 6;
    input.groups = {g};
    QuietHost host;
    std::vector<OkulCalibrationResult> results;
    RunOkulCalibrationWorker(input, host, results);
    const rapidjson::Document pairs = ReadJsonFile(folder / "Stage1_CameraImages" / "OkulCalibrationPairs.json");
    ASSERT_TRUE(pairs.IsObject());
    const auto& points = pairs["Pairs"][0]["PTS"];
    ASSERT_EQ(points.Size(), cam.candidates.size());
    for (const auto& p : points.GetArray())
    {
        // The world point names the corner it was taken at; a pixel index stands for its centre.
        const float x = p["World"][0].GetFloat(), y = p["World"][1].GetFloat();
        EXPECT_NEAR(p["Projector"][0].GetFloat(), x - 0.5f, 1e-3f) << x << ", " << y;
        EXPECT_NEAR(p["Projector"][1].GetFloat(), y - 0.5f, 1e-3f) << x << ", " << y;
    }
}

// A stop waits for one image at most: an abort raised as the group starts ends the run before
// any image of its sets is read, and one raised as a camera's masks are about to be written ends
// it before the first of them is written. File > New and a removed camera wait for the worker's
// end, on the main thread.
TEST(OkulWorker, AnAbortEndsTheRunBeforeTheNextImageIsReadOrWritten)
{
    const RigCase& rig = CleanRig();
    class AbortAtGroup : public QuietHost
    {
    public:
        void SelectGroup(int32_t) override { userAbort = true; }
    };
    class AbortAtMasks : public QuietHost
    {
    public:
        void SetCameraStage(int32_t stage) override
        {
            QuietHost::SetCameraStage(stage);
            if (stage == 5) userAbort = true;
        }
    };
    for (const bool atGroup : {true, false})
    {
        SCOPED_TRACE(atGroup ? "raised as the group starts" : "raised before the masks are written");
        vxtest::TempFolder folder;
        WriteSet(folder / "Stage1_CameraImages", 3, 5, rig.images);
        const OkulWorkerInput input = RigInput(rig, folder.Path(), false);
        std::unique_ptr<QuietHost> host;
        if (atGroup) host = std::make_unique<AbortAtGroup>();
        else host = std::make_unique<AbortAtMasks>();
        std::vector<OkulCalibrationResult> results;
        RunOkulCalibrationWorker(input, *host, results);
        EXPECT_TRUE(results.empty());
        EXPECT_EQ(host->calibrationStage.load(), 6);
        EXPECT_EQ(host->errorText, "Calibration aborted by user");
        if (atGroup)
        {
            EXPECT_FALSE(host->Logged("All image sets for \"Projector 5\" loaded.")) << "the sets were read whole";
        }
        for (const char* written : {"Mask+Viewport_C3_P5.png", "Mask_C3_P5.png", "Mask_with_points_C3_P5.png"})
            EXPECT_FALSE(fs::exists(folder / "Stage2_Viewport" / written)) << written;
    }
}
