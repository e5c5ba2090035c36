// Loading a run's images from the stage folders and finding the dots: a dot grid seen through a
// known homography with blur and noise, every dot found and identified (last column and row
// included); the decoder's limits; missing and broken images logged without a crash.
#include "calibration/okul2/PointCloudResolver.h"
#include "calibration/okul2/OkulWorkerLog.h"

#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Maps projector pixels to camera pixels. A 960 x 540 picture stays wholly inside the 1280 x 720
// view: its far corner (959, 539) lands near (1095, 600). Changing these numbers or the picture
// sizes can push dots out of view and break the tests that expect every dot to be found.
const cv::Matx33d kHomography(1.1, 0.05, 40.0, 0.02, 1.05, 30.0, 2e-5, 1e-5, 1.0);
const cv::Size kCameraSize(1280, 720);

cv::Point2f Through(const cv::Matx33d& h, cv::Point2f p)
{
    // The result is homogeneous, so both coordinates are divided by the third. For the dot centre
    // (945, 525) the product is (1105.75, 600.15, 1.02415), which gives about (1079.7, 586.0).
    const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
    return {float(q[0] / q[2]), float(q[1] / q[2])};
}

// What a camera would store of one projector image: warped, dimmed above a black level,
// softened and noisy.
cv::Mat SeenByCamera(const cv::Mat& projected, int seed)
{
    cv::Mat warped;
    // Without WARP_INVERSE_MAP, OpenCV takes the matrix as source to destination and inverts it
    // itself. That is the same direction as Through, so positions predicted there can be compared
    // with dots found in this image.
    cv::warpPerspective(projected, warped, cv::Mat(kHomography), kCameraSize, cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(0));
    cv::Mat seen;
    // Black becomes 20 and white 0.75 * 255 + 20 = 211.25. The area outside the projection was
    // filled with 0, so it also ends up at the black level of 20. Staying in float keeps the
    // negative half of the noise until the final conversion rounds and clamps to 0..255.
    warped.convertTo(seen, CV_32F, 0.75, 20.0);
    cv::GaussianBlur(seen, seen, cv::Size(5, 5), 1.2);
    cv::Mat noise(seen.size(), CV_32F);
    // The seed makes the noise differ from image to image and repeat exactly from run to run.
    // Adding 1 keeps the state non-zero for image 0, as cv::RNG replaces a zero state with a fixed
    // value of its own.
    cv::RNG rng(uint64_t(seed) + 1);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
    seen += noise;
    cv::Mat out;
    seen.convertTo(out, CV_8U);
    return out;
}

// Writes the projector's pattern set and, for each camera id, its captures, named as a capture
// session stores them.
void WriteRun(const fs::path& work, int width, int height, int box, uint32_t projectorId,
              const std::vector<uint32_t>& cameraIds)
{
    // ASSERT macros return from the function they stand in, which is why this helper is void. A
    // failure here marks the test as failed and ends the helper, but the calling test goes on to
    // its next line.
    const auto pattern = MakeDotPattern(width, height, box);
    ASSERT_NE(pattern, nullptr);
    std::vector<cv::Mat> images;
    ASSERT_TRUE(pattern->Generate(images));
    // Folders that already exist are accepted, so a test can call this twice on one work folder.
    // Pattern names carry only the resolution and index, so a second projector of the same size
    // rewrites the same pattern files, while its captures are kept apart by projector id.
    fs::create_directories(work / kPatternsFolder);
    fs::create_directories(work / kCameraImagesFolder);
    for (size_t k = 0; k < images.size(); ++k)
    {
        ASSERT_TRUE(cv::imwrite((work / kPatternsFolder / ProjectorPatternFileName(width, height, int(k))).string(),
                                images[k]));
        // The image index is also the noise seed, so all cameras of a run store identical pixels
        // for the same pattern.
        for (uint32_t camera : cameraIds)
            ASSERT_TRUE(cv::imwrite(
                (work / kCameraImagesFolder / CameraCaptureFileName(camera, projectorId, int(k))).string(),
                SeenByCamera(images[k], int(k))));
    }
}

// Describes to the loader what WriteRun stored. Projector id, resolution and camera ids must match
// that call, because the file names are built from them. The camera matrix is the identity and the
// distortion is zero, so the group adds no lens effects.
ResolverUnitInput Group(uint32_t projectorId, const std::string& name, int width, int height,
                        const std::vector<uint32_t>& cameraIds)
{
    ResolverUnitInput group;
    group.projectorId = projectorId;
    group.projectorName = name;
    group.width = width;
    group.height = height;
    for (uint32_t id : cameraIds)
    {
        ResolverCameraInput camera;
        camera.cameraId = id;
        camera.name = "Cam" + std::to_string(id);
        camera.K = cv::Mat::eye(3, 3, CV_64F);
        camera.D = cv::Mat::zeros(1, 5, CV_64F);
        group.cameras.push_back(camera);
    }
    return group;
}

// 960 x 540 with boxes of 30 gives 32 x 18 = 576 dots. Columns and rows take 5 code planes each,
// and three further images make a set of 13.
TEST(PointCloudResolver, EveryDotFoundAndIdentifiedThroughAWarpedNoisyView)
{
    CapturedLog log;
    vxtest::TempFolder folder;
    const fs::path work = folder / "Okul";
    WriteRun(work, 960, 540, 30, 3, {7});

    PointCloudResolver resolver;
    ResolverLoadProgress progress;
    ASSERT_TRUE(LoadPatternImages(work, 30, {Group(3, "Proj", 960, 540, {7})}, resolver, &progress)) << log.Text();
    // 13 pattern files plus 13 captures of the single camera make 26, while the progress counters
    // checked next end at 13.
    EXPECT_TRUE(log.Has("Okul", "Expected number of images found (26)")) << log.Text();
    EXPECT_EQ(progress.done.load(), 13);
    EXPECT_EQ(progress.total.load(), 13);
    ASSERT_EQ(resolver.units.size(), 1u);
    ResolverUnit& unit = resolver.units[0];
    ASSERT_EQ(unit.dotColumns, 32);
    ASSERT_EQ(unit.dotRows, 18);
    ASSERT_EQ(unit.dotGrid.size(), 32u * 18u);
    // The grid is stored row by row, index = column + row * 32, and each point is the centre of
    // its box: half a box plus whole boxes. The last dot is at 15 + 31 * 30 = 945 and 15 + 17 * 30
    // = 525.
    EXPECT_EQ(unit.dotGrid[31 + 17 * 32], cv::Point2f(15 + 31 * 30, 15 + 17 * 30));
    ASSERT_EQ(unit.patternImages.size(), 13u);
    ASSERT_EQ(unit.cameras.size(), 1u);
    ResolverCamera& camera = unit.cameras[0];
    EXPECT_EQ(camera.codeCaptures.size(), 10u);
    EXPECT_EQ(camera.allDots.size(), kCameraSize);

    const fs::path store = work / kPointCloudsFolder;
    // The camera is passed as a modifiable object: besides returning the dots, detection leaves
    // its annotated picture in camera.blobImage, which is checked further down. Giving a store
    // folder also has that picture written to disk.
    const CameraDetection found =
        DetectCameraDots(camera, unit.projectorId, *unit.pattern, BlobDetectorSettings{}, DetectionUse::Reconstruction, store);
    EXPECT_EQ(found.candidates, 32 * 18);
    ASSERT_EQ(found.dots.size(), size_t(32 * 18)) << log.Text();
    EXPECT_TRUE(log.Has("Okul", "Cam7: Detected 576 candidates. Filtering ...")) << log.Text();
    EXPECT_TRUE(log.Has("Okul", "Cam7: Detected 576 valid, high-precision blobs.")) << log.Text();

    std::set<int> ids;
    // The edges are checked by name because the last column is a special code: with 32 columns and
    // 5 bits, code 32 does not fit and reads as all bits off. A decoder that took this for "no
    // dot" would lose column 31.
    bool lastColumn = false, lastRow = false;
    for (const DecodedDot& dot : found.dots)
    {
        ASSERT_TRUE(dot.valid);
        EXPECT_EQ(dot.id, dot.row * 32 + dot.column);
        // The set drops duplicates, so its size of 576 later proves that no two blobs were given
        // the same identity.
        ids.insert(dot.id);
        lastColumn = lastColumn || dot.column == 31;
        lastRow = lastRow || dot.row == 17;
        // The id doubles as the index into the dot grid, so a wrongly decoded dot is compared with
        // another dot's position, at least a box away, and fails the 0.6 pixel limit.
        const cv::Point2f expected = Through(kHomography, unit.dotGrid[size_t(dot.id)]);
        EXPECT_LT(cv::norm(dot.position - expected), 0.6) << "dot " << dot.column << "," << dot.row;
    }
    EXPECT_EQ(ids.size(), size_t(32 * 18));
    EXPECT_TRUE(lastColumn);
    EXPECT_TRUE(lastRow);
    EXPECT_EQ(ObservationsOf(found).size(), size_t(32 * 18));

    // The blob picture is written once for the reconstruction and kept on the next run.
    const fs::path blob = store / BlobPreviewFileName(7, 3);
    ASSERT_TRUE(fs::is_regular_file(blob));
    EXPECT_EQ(camera.blobImage.type(), CV_8UC3);
    const cv::Mat written = cv::imread(blob.string(), cv::IMREAD_COLOR);
    EXPECT_EQ(written.size(), kCameraSize);
    EXPECT_TRUE(log.Has("Okul", "Exporting initial blob detection for Cam7"));
    // A fresh log is needed here, since the first one already holds the export line from the
    // earlier call.
    CapturedLog again;
    DetectCameraDots(camera, unit.projectorId, *unit.pattern, BlobDetectorSettings{}, DetectionUse::Reconstruction, store);
    EXPECT_FALSE(again.Has("Okul", "Exporting initial blob detection")) << again.Text();
}

// Preview index 3 runs the blob detection, while 1 and 2 list other previews. A projector id that
// matches no group still succeeds with an empty list, but id 0 means nothing is selected and gives
// false.
TEST(PointCloudResolver, BlobPreviewListsWhatExists)
{
    vxtest::TempFolder folder;
    const fs::path work = folder / "Okul";
    WriteRun(work, 640, 360, 40, 2, {5, 6});
    const std::vector<ResolverUnitInput> groups = {Group(2, "Proj", 640, 360, {5, 6})};

    struct Case
    {
        int previewIndex;
        uint32_t projector;
        bool ok;
        size_t listed;
        const char* line;
    };
    const Case cases[] = {
        {3, 2, true, 2, "Found 2 blob detection previews in"},
        {1, 2, true, 2, "Found 2 previews in"},
        {2, 9, true, 0, "Found 0 previews in"},
        {3, 0, false, 0, "No Projector selected. Cancelling loading of camera images ..."},
    };
    for (const Case& c : cases)
    {
        // The expected line names the case in failure output, as the struct has no name field of
        // its own.
        SCOPED_TRACE(c.line);
        CapturedLog log;
        BlobPreviewRequest request;
        request.blobProjectorId = c.projector;
        request.previewIndex = c.previewIndex;
        request.dotBoxSize = 40;
        std::vector<std::pair<uint32_t, std::string>> previews;
        EXPECT_EQ(PreviewBlobs(work, groups, request, previews), c.ok) << log.Text();
        EXPECT_EQ(previews.size(), c.listed);
        EXPECT_TRUE(log.Has("Okul", c.line)) << log.Text();
        if (c.listed)
        {
            EXPECT_TRUE(fs::is_regular_file(previews[0].second));
        }
        if (c.previewIndex == 3 && c.ok)
        {
            EXPECT_TRUE(log.Has("Okul", "valid, high-precision blobs.")) << log.Text();
        }
    }
}

TEST(PointCloudResolver, LoadingFailuresAreLoggedOnce)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because none of the lambdas capture anything; what
        // they need arrives through the work folder.
        void (*spoil)(const fs::path& work);
        int box;
        const char* line;
    };
    // Sets for 640 x 360 with boxes of 40 hold 11 images, numbered 0 to 10. Removing number 10
    // therefore also catches a loader that stops one short. In the last case the files are intact
    // and only the box size is at fault: the largest size dividing both 640 and 360 is 40, so 41
    // has nothing to move up to.
    const Case cases[] = {
        {"no patterns folder", [](const fs::path& w) { fs::remove_all(w / kPatternsFolder); }, 40,
         "Working patterns directory does not exist."},
        {"no camera folder", [](const fs::path& w) { fs::remove_all(w / kCameraImagesFolder); }, 40,
         "Working patterns directory does not exist."},
        {"a pattern missing",
         [](const fs::path& w) { fs::remove(w / kPatternsFolder / ProjectorPatternFileName(640, 360, 10)); }, 40,
         "Not all patterns for Proj found."},
        {"a capture missing",
         [](const fs::path& w) { fs::remove(w / kCameraImagesFolder / CameraCaptureFileName(5, 2, 10)); }, 40,
         "Failed to load images. Grab them again. Canceling ..."},
        {"a broken pattern file",
         [](const fs::path& w) { std::ofstream(w / kPatternsFolder / ProjectorPatternFileName(640, 360, 4)) << "x"; },
         40, "Not all patterns for Proj found."},
        {"no box size divides", [](const fs::path&) {}, 41, "No dot pattern for Proj"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and a full run, so the damage done by one case can't cause
        // the failure expected of the next.
        vxtest::TempFolder folder;
        const fs::path work = folder / "Okul";
        WriteRun(work, 640, 360, 40, 2, {5});
        c.spoil(work);
        // Capturing starts after the files are written and spoiled, so the log holds only what
        // loading has to say.
        CapturedLog log;
        PointCloudResolver resolver;
        EXPECT_FALSE(LoadPatternImages(work, c.box, {Group(2, "Proj", 640, 360, {5})}, resolver));
        EXPECT_TRUE(log.Has("Okul", c.line)) << log.Text();
        EXPECT_FALSE(log.Has("Okul", "Expected number of images found")) << log.Text();
    }
}

// The settings panel offers a threshold step of 0, which the detector cannot walk: it is taken as
// the finest step there is, and every dot is still found (the run is not failed).
TEST(PointCloudResolver, AThresholdStepOfNoneIsTheFinestStep)
{
    CapturedLog log;
    vxtest::TempFolder folder;
    const fs::path work = folder / "Okul";
    WriteRun(work, 640, 360, 40, 2, {5});
    PointCloudResolver resolver;
    ASSERT_TRUE(LoadPatternImages(work, 40, {Group(2, "A", 640, 360, {5})}, resolver)) << log.Text();
    for (float step : {1.0f, 0.0f, -3.0f})
    {
        SCOPED_TRACE(step);
        BlobDetectorSettings settings;
        settings.thresholdStep = step;
        // Declared outside the macro because EXPECT_NO_THROW puts its statement in a block of its
        // own, and the count is checked after it.
        std::vector<DecodedDot> dots;
        EXPECT_NO_THROW(dots = DetectCameraDots(resolver.units[0].cameras[0], 2, *resolver.units[0].pattern, settings,
                                                DetectionUse::Reconstruction)
                                   .dots);
        EXPECT_EQ(dots.size(), size_t(16 * 9));
    }
}

TEST(PointCloudResolver, SameResolutionSharesTheLayoutAndBrokenCapturesFindNothing)
{
    CapturedLog log;
    vxtest::TempFolder folder;
    const fs::path work = folder / "Okul";
    WriteRun(work, 640, 360, 40, 2, {5});
    WriteRun(work, 640, 360, 40, 4, {5});
    // A capture that exists but does not decode becomes an empty image, without a message.
    std::ofstream(work / kCameraImagesFolder / CameraCaptureFileName(5, 4, 2)) << "not an image";

    PointCloudResolver resolver;
    ASSERT_TRUE(LoadPatternImages(work, 40, {Group(2, "A", 640, 360, {5}), Group(4, "B", 640, 360, {5})}, resolver))
        << log.Text();
    // One pattern set (11) and two camera runs of 11.
    EXPECT_TRUE(log.Has("Okul", "Expected number of images found (33)")) << log.Text();
    ASSERT_EQ(resolver.units.size(), 2u);
    // This compares pointers, so both units must hold the very same pattern object and not merely
    // an equal one. The dot grids on the next line are compared by value.
    EXPECT_EQ(resolver.units[0].pattern, resolver.units[1].pattern);
    EXPECT_EQ(resolver.units[0].dotGrid, resolver.units[1].dotGrid);
    EXPECT_EQ(resolver.units[1].dotColumns, 16);
    EXPECT_EQ(resolver.units[1].dotRows, 9);

    // A broken capture is treated more gently than a broken pattern file: loading succeeds, the
    // dot image is left empty, and detection answers with zero candidates instead of an error.
    ResolverCamera& broken = resolver.units[1].cameras[0];
    EXPECT_TRUE(broken.allDots.empty());
    const CameraDetection none = DetectCameraDots(broken, 4, *resolver.units[1].pattern, BlobDetectorSettings{},
                                                  DetectionUse::Reconstruction);
    EXPECT_EQ(none.candidates, 0);
    EXPECT_TRUE(none.dots.empty());

    const CameraDetection found = DetectCameraDots(resolver.units[0].cameras[0], 2, *resolver.units[0].pattern,
                                                   BlobDetectorSettings{}, DetectionUse::Preview);
    EXPECT_EQ(found.dots.size(), size_t(16 * 9));

    // Without its code captures every blob is a candidate and none is a valid dot, in the preview too.
    ResolverCamera uncoded = resolver.units[0].cameras[0];
    uncoded.codeCaptures.clear();
    CapturedLog preview;
    const CameraDetection unread =
        DetectCameraDots(uncoded, 2, *resolver.units[0].pattern, BlobDetectorSettings{}, DetectionUse::Preview);
    EXPECT_EQ(unread.candidates, 16 * 9);
    EXPECT_TRUE(unread.dots.empty());
    EXPECT_TRUE(preview.Has("Okul", "Cam5: Detected 0 valid, high-precision blobs.")) << preview.Text();
    // A preview logs only the count of valid dots. The line about candidates being filtered
    // belongs to the reconstruction run.
    EXPECT_FALSE(preview.Has("Okul", "candidates")) << preview.Text();

    // No group at all still loads, with nothing counted.
    CapturedLog empty;
    PointCloudResolver nothing;
    EXPECT_TRUE(LoadPatternImages(work, 40, {}, nothing));
    EXPECT_TRUE(empty.Has("Okul", "Expected number of images found (0)")) << empty.Text();
}

// The cases fit a code of index + 1 with the lowest bit first: bits 1,0 are code 1 and index 0,
// bits 0,1 are code 2 and index 1. Index 3 has code 4, which doesn't fit two bits and reads as
// 0,0, so all bits off must decode to 3.
TEST(PointCloudResolver, DecoderLimits)
{
    // 4 x 4 dots: two column planes and two row planes, code 4 reading as no bit.
    const VorexaDotPattern pattern(40, 40, 10);
    ASSERT_EQ(pattern.columnBits, 2);
    ASSERT_EQ(pattern.rowBits, 2);
    const cv::Size size(8, 8);
    // Uniform images have the same value at every pixel, so a case depends on its grey values and
    // on whether the position is inside, not on which pixel is read.
    auto plain = [&](int value) { return cv::Mat(size, CV_8UC1, cv::Scalar(value)); };

    struct Case
    {
        const char* name;
        // Grey values of the black capture and the all-dots capture. Their difference is the
        // contrast, which must be at least 15 for a dot to be read, and the halfway value
        // separates 0 from 1: with 50 and 70 a capture of 60 is 0 and one of 61 is 1.
        int black, all;
        int bits[4]; // capture values: column 0, column 1, row 0, row 1
        cv::Point2f at;
        bool valid;
        int column, row;
    };
    // The three position cases use good contrast and readable bits, so only the position can make
    // them invalid. Pixels run from 0 to 7. The value -0.6 matters because a plain cast to int
    // would turn it into 0, a pixel inside the image.
    const Case cases[] = {
        {"14 above black", 50, 64, {255, 0, 255, 0}, {3, 3}, false, -1, -1},
        {"15 above black", 50, 65, {65, 0, 65, 0}, {3, 3}, true, 0, 0},
        {"equal to the threshold is 0", 50, 70, {60, 61, 61, 0}, {3, 3}, true, 1, 0},
        {"last column and row", 10, 200, {0, 0, 0, 0}, {3, 3}, true, 3, 3},
        {"outside the image", 10, 200, {200, 0, 200, 0}, {8.6f, 3}, false, -1, -1},
        {"negative position", 10, 200, {200, 0, 200, 0}, {-0.6f, 3}, false, -1, -1},
        {"not a number", 10, 200, {200, 0, 200, 0}, {NAN, 3}, false, -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<cv::Mat> codes;
        for (int v : c.bits) codes.push_back(plain(v));
        const DecodedDot dot = DecodeDotIdentity(c.at, codes, pattern, plain(c.all), plain(c.black));
        EXPECT_EQ(dot.valid, c.valid);
        // An invalid dot's column and row are not compared, so the -1 entries in the table are
        // only placeholders.
        if (!c.valid) continue;
        EXPECT_EQ(dot.column, c.column);
        EXPECT_EQ(dot.row, c.row);
        EXPECT_EQ(dot.id, c.row * 4 + c.column);
    }

    // Too few code captures, or one smaller than the dot image, give no identity instead of a
    // read past the image.
    std::vector<cv::Mat> three = {plain(200), plain(0), plain(200)};
    EXPECT_FALSE(DecodeDotIdentity({3, 3}, three, pattern, plain(200), plain(10)).valid);
    // The third capture is 2 x 2, so (5, 5) is inside the 8 x 8 dot image but outside this
    // capture. A check against the dot image alone would not catch it.
    std::vector<cv::Mat> small = {plain(200), plain(0), cv::Mat(2, 2, CV_8UC1, cv::Scalar(200)), plain(0)};
    EXPECT_FALSE(DecodeDotIdentity({5, 5}, small, pattern, plain(200), plain(10)).valid);
}

TEST(PointCloudResolver, RefinedCentre)
{
    cv::Mat image = cv::Mat::zeros(40, 40, CV_8UC1);
    cv::Mat spot(40, 40, CV_32F);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            spot.at<float>(y, x) = 200.f * std::exp(-((x - 20.3f) * (x - 20.3f) + (y - 17.6f) * (y - 17.6f)) / 8.f);
    spot.convertTo(image, CV_8U);

    // The start is about 1.4 pixels from the true centre, and the window still covers the bright
    // part of the spot.
    const cv::Point2f refined = RefineBlobCentre(image, {19.f, 18.f}, 5.f);
    EXPECT_LT(cv::norm(refined - cv::Point2f(20.3f, 17.6f)), 0.15);
    // A window cut at the border still refines; a window off the image or on black keeps the point.
    const cv::Point2f atCorner = RefineBlobCentre(image, {1.f, 1.f}, 3.f);
    EXPECT_GE(atCorner.x, 0.f);
    // Exact equality is intended in these three checks: with nothing to measure, the given point
    // must come back unchanged, not as NaN or a rounded value.
    EXPECT_EQ(RefineBlobCentre(image, {-50.f, -50.f}, 3.f), cv::Point2f(-50.f, -50.f));
    EXPECT_EQ(RefineBlobCentre(cv::Mat::zeros(40, 40, CV_8UC1), {10.f, 10.f}, 3.f), cv::Point2f(10.f, 10.f));
    EXPECT_EQ(RefineBlobCentre(cv::Mat(), {10.f, 10.f}, 3.f), cv::Point2f(10.f, 10.f));
}
}

namespace
{
// The requested box of 48 divides 1920 but not 1080 (22.5 boxes), so the layout moves up to 60,
// the next size dividing both. That gives 32 x 18 dots, with the first centre at 30 and the last
// at 30 + 31 * 60 = 1890 and 30 + 17 * 60 = 1050.
TEST(PointCloudResolver, FullHdLayoutAndStrayPatternFiles)
{
    CapturedLog log;
    vxtest::TempFolder folder;
    const fs::path work = folder / "Okul";
    const auto pattern = MakeDotPattern(1920, 1080, 48);
    ASSERT_NE(pattern, nullptr);
    std::vector<cv::Mat> images;
    ASSERT_TRUE(pattern->Generate(images));
    fs::create_directories(work / kPatternsFolder);
    fs::create_directories(work / kCameraImagesFolder);
    // All captures are black and only 160 x 90. Loading accepts them, so a capture need not have
    // the projector's resolution.
    const cv::Mat small = cv::Mat::zeros(90, 160, CV_8UC1);
    for (size_t k = 0; k < images.size(); ++k)
    {
        ASSERT_TRUE(cv::imwrite((work / kPatternsFolder / ProjectorPatternFileName(1920, 1080, int(k))).string(), images[k]));
        ASSERT_TRUE(cv::imwrite((work / kCameraImagesFolder / CameraCaptureFileName(1, 8, int(k))).string(), small));
    }
    // Files of another run or another resolution lie beside them and are left alone.
    ASSERT_TRUE(cv::imwrite((work / kPatternsFolder / ProjectorPatternFileName(1920, 1080, 99)).string(), small));
    ASSERT_TRUE(cv::imwrite((work / kPatternsFolder / ProjectorPatternFileName(1280, 720, 0)).string(), small));
    std::ofstream(work / kPatternsFolder / "Pattern_1920x1080_IMG_old.png") << "x";

    PointCloudResolver resolver;
    ASSERT_TRUE(LoadPatternImages(work, 48, {Group(8, "Wide", 1920, 1080, {1})}, resolver)) << log.Text();
    ASSERT_EQ(resolver.units.size(), 1u);
    const ResolverUnit& unit = resolver.units[0];
    EXPECT_EQ(unit.pattern->cellSize, 60);
    EXPECT_EQ(unit.dotColumns, 32);
    EXPECT_EQ(unit.dotRows, 18);
    ASSERT_EQ(unit.dotGrid.size(), 32u * 18u);
    EXPECT_EQ(unit.dotGrid[0], cv::Point2f(30, 30));
    EXPECT_EQ(unit.dotGrid[32 * 18 - 1], cv::Point2f(1890, 1050));
    EXPECT_EQ(unit.patternImages[2].size(), cv::Size(1920, 1080));
    EXPECT_TRUE(log.Has("Okul", "Expected number of images found (26)")) << log.Text();

    // A camera that saw nothing of the dots finds nothing and still gets its picture.
    ResolverCamera camera = unit.cameras[0];
    const CameraDetection none =
        DetectCameraDots(camera, 8, *unit.pattern, BlobDetectorSettings{}, DetectionUse::Reconstruction);
    EXPECT_TRUE(none.dots.empty());
    EXPECT_EQ(camera.blobImage.size(), small.size());
}
}

namespace
{
TEST(PointCloudResolver, WorkingDirectoryMadeOrRefused)
{
    vxtest::TempFolder folder;
    {
        // Missing: made, and then the patterns folder is what is missing.
        CapturedLog log;
        PointCloudResolver resolver;
        // The group list is empty, yet loading fails: the folders are checked even when there is
        // nothing to load from them.
        EXPECT_FALSE(LoadPatternImages(folder / "Okul", 48, {}, resolver));
        EXPECT_TRUE(fs::is_directory(folder / "Okul"));
        EXPECT_TRUE(log.Has("Okul", "Working patterns directory does not exist.")) << log.Text();
    }
    {
        // A file in the way: refused, by the loader and by the preview.
        std::ofstream(folder / "Blocked") << "x";
        CapturedLog log;
        PointCloudResolver resolver;
        // The parent of the requested folder is a regular file, so the directory can't be created
        // on any platform, whatever the user's rights are.
        EXPECT_FALSE(LoadPatternImages(folder / "Blocked" / "Okul", 48, {}, resolver));
        std::vector<std::pair<uint32_t, std::string>> previews;
        EXPECT_FALSE(PreviewBlobs(folder / "Blocked" / "Okul", {}, BlobPreviewRequest{}, previews));
        EXPECT_TRUE(log.Has("Okul", "Working directory does not exist.")) << log.Text();
        EXPECT_TRUE(previews.empty());
    }
}
}

// A camera removed while the previews load stops them; the main thread waits for the worker,
// so the preview looks at its stop before every image it reads or writes, every camera and every
// step of a camera's detection: raised at any of those points, it reads, detects and writes
// nothing more (the blob picture about to be written included), says so and gives false.
TEST(PointCloudResolver, ThePreviewEndsAtTheNextImageCameraOrStepOnceItsStopIsRaised)
{
    vxtest::TempFolder folder;
    const fs::path work = folder / "Okul";
    WriteRun(work, 960, 540, 30, 3, {7, 8});
    const std::vector<ResolverUnitInput> groups = {Group(3, "Proj", 960, 540, {7, 8})};
    const fs::path blobs = work / kPointCloudsFolder;
    struct Case
    {
        const char* raisedAt;  // the log line on which the stop is raised
        bool loaded;           // the images were all read
        bool first, second;    // the cameras' blob images were written
    };
    // The rows follow the order of a run: reading images, before the first camera, after its
    // detection, and between announcing its picture and writing it. The stop comes before any
    // picture is stored in each of them, so no row expects a blob file.
    const Case cases[] = {
        {"Loading camera images ...", false, false, false},
        {"Building blob detector.", true, false, false},
        {"Cam7: Detected 576 valid, high-precision blobs.", true, false, false},
        {"Exporting initial blob detection for Cam7", true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.raisedAt);
        std::error_code error;
        // Clears pictures left by an earlier case, which would otherwise look like output of this
        // one. The form taking an error code reports a failure there instead of throwing.
        fs::remove_all(blobs, error);
        // Atomic because the flag is meant to be raised from another thread than the one reading
        // it. The request keeps only its address, so it must outlive the PreviewBlobs call.
        std::atomic<bool> stop{false};
        std::vector<std::string> lines;
        {
            // Raising the stop from the log line ties it to an exact step of the work, with no
            // sleeps or timing. The inner block ends the sink before the collected lines are
            // examined.
            ScopedOkulLogSink sink([&](int, const char* text) {
                lines.push_back(text);
                // rfind with start position 0 can only match at the very beginning, so this is a
                // "starts with" test.
                if (std::string(text).rfind(c.raisedAt, 0) == 0) stop = true;
            });
            BlobPreviewRequest request;
            request.blobProjectorId = 3;
            request.dotBoxSize = 30;
            request.stop = &stop;
            std::vector<std::pair<uint32_t, std::string>> previews;
            EXPECT_FALSE(PreviewBlobs(work, groups, request, previews));
            EXPECT_TRUE(previews.empty());
        }
        // Searches anywhere in a line, unlike the trigger above, which must match from the start.
        const auto logged = [&](const std::string& part) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
        };
        EXPECT_TRUE(logged("Previews stopped.")) << testing::PrintToString(lines);
        // The image count is logged only once loading is complete, so its absence shows that a
        // stop during loading took effect before the end.
        EXPECT_EQ(logged("Expected number of images found"), c.loaded);
        EXPECT_FALSE(logged("Cam8: Detected")) << "the second camera was detected";
        EXPECT_EQ(fs::exists(blobs / BlobPreviewFileName(7, 3)), c.first);
        EXPECT_EQ(fs::exists(blobs / BlobPreviewFileName(8, 3)), c.second);
    }
}
