// The people tracker's image steps on synthetic depth frames: bright discs (people seen from
// above) on a dark floor, through the real OpenCV cleaning, blob detection and floor mapping of
// a sensor 3 m up looking straight down.
#include "trackpoints/VortrackPipeline.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// A sensor at (sx, height, sz) turned −90° about x (looking along −y), 90° × 90° field of view
// unless told, with the given picture size.
VortrackSensorView DownwardSensor(uint32_t id, glm::vec3 at, glm::ivec2 resolution, float hfov = 90.0f,
                                  float vfov = 90.0f)
{
    VortrackSensorView v;
    v.sensorId = id;
    v.world = glm::translate(glm::mat4(1.0f), at) * glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1, 0, 0));
    v.hfovDegrees = hfov;
    v.vfovDegrees = vfov;
    v.resolution = resolution;
    v.aspect = resolution.y != 0 ? float(resolution.x) / float(resolution.y)
                                 : std::tan(glm::radians(hfov) * 0.5f) / std::tan(glm::radians(vfov) * 0.5f);
    v.editColour = {0.2f, 0.4f, 0.6f};
    return v;
}

cv::Mat DiscFrame(int w, int h, const std::vector<cv::Point>& centres, int radius, int value = 200)
{
    cv::Mat m = cv::Mat::zeros(h, w, CV_8UC1);
    for (const cv::Point& c : centres) cv::circle(m, c, radius, cv::Scalar(value), cv::FILLED, cv::LINE_8);
    return m;
}

struct Detector
{
    explicit Detector(const VortrackFilterSettings& s) : ptr(cv::SimpleBlobDetector::create(VortrackDetectorParams(s))) {}
    cv::Ptr<cv::SimpleBlobDetector> ptr;
};
}  // namespace

TEST(VortrackPipeline, FloorMappingOfADownwardSensor)
{
    // No picture yet: 512 × 512/aspect stands in; a 90° sensor 3 m up sees 6 m × 6 m.
    const VortrackSensorView v = DownwardSensor(1, {1.0f, 3.0f, -2.0f}, {0, 0});
    const glm::vec2 extent = VortrackFloorExtent(v);
    EXPECT_NEAR(extent.x, 6.0f, 1e-4f);
    EXPECT_NEAR(extent.y, 6.0f, 1e-4f);
    const glm::vec3 centre = VortrackImageToStage(v, 256.0f, 256.0f);
    EXPECT_NEAR(centre.x, 1.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.z, -2.0f, 1e-4f);
    // The picture's left edge lies 3 m to the sensor's left, its top row 3 m along the
    // sensor's up, which looking down from an upright stand is -z.
    const glm::vec3 corner = VortrackImageToStage(v, 0.0f, 0.0f);
    EXPECT_NEAR(corner.x, -2.0f, 1e-4f);
    EXPECT_NEAR(corner.y, 0.0f, 1e-4f);
    EXPECT_NEAR(corner.z, -5.0f, 1e-4f);
}

TEST(VortrackPipeline, PeopleAreFoundAtTheDiscsFloorPoints)
{
    const int w = 640, h = 480;
    const VortrackSensorView v = DownwardSensor(12, {0.0f, 3.0f, 0.0f}, {w, h});
    const std::vector<cv::Point> discs = {{100, 100}, {500, 120}, {320, 400}, {200, 300}};
    const cv::Mat frame = DiscFrame(w, h, discs, 30);

    VortrackFilterSettings s;
    s.inward = false;  // the points stay at the discs' centres
    s.maxResults = 10;
    Detector d(s);
    VortrackFarm farm(1);
    farm[0].sensorId = 12;
    int accepted = 0;
    std::vector<VortrackPoint> written;
    VortrackProcessFrame(farm, 0, frame, 7, v, s, *d.ptr, accepted, &written);

    ASSERT_EQ(farm[0].points.size(), discs.size());
    EXPECT_EQ(accepted, int(discs.size()));
    EXPECT_EQ(written.size(), discs.size());
    EXPECT_EQ(farm[0].lastFrame, 7);
    for (const cv::Point& c : discs)
    {
        const glm::vec3 want = VortrackImageToStage(v, float(c.x), float(c.y));
        const auto hit = std::find_if(farm[0].points.begin(), farm[0].points.end(), [&](const VortrackPoint& p) {
            return std::hypot(p.x - want.x, p.z - want.z) < 0.02f;
        });
        ASSERT_NE(hit, farm[0].points.end()) << "disc at " << c.x << "," << c.y;
        EXPECT_EQ(hit->sensorId, 12);
        EXPECT_EQ(hit->frame, 7);
        EXPECT_NEAR(hit->height, 2.95f, 1e-5f);  // fixed height: the sensor's less 5 cm
        // A 60 px disc over a 640 px picture of a 6 m floor: 0.28 m radius, give or take a pixel.
        EXPECT_NEAR(hit->radius, 30.0f * 6.0f / 640.0f, 0.02f);
    }
    // The preview: floor in the half colour, blobs white, the red ring at each point.
    ASSERT_EQ(farm[0].image.type(), CV_8UC3);
    EXPECT_EQ(farm[0].image.at<cv::Vec3b>(5, 5), cv::Vec3b(77, 51, 26));
    EXPECT_EQ(farm[0].image.at<cv::Vec3b>(100, 100), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(farm[0].image.at<cv::Vec3b>(100, 100 + 29), cv::Vec3b(0, 0, 255));
}

TEST(VortrackPipeline, CapsDuplicatesAndInwardOffset)
{
    const int w = 640, h = 480;
    const VortrackSensorView v = DownwardSensor(3, {0.0f, 3.0f, 0.0f}, {w, h});
    struct Case
    {
        const char* name;
        std::vector<cv::Point> discs;
        int maxResults;
        int minDistance;
        bool inward;
        std::size_t points;
    };
    const Case cases[] = {
        {"cap at max results", {{100, 100}, {300, 100}, {500, 100}, {100, 350}, {300, 350}}, 3, 50, false, 3},
        // The detector keeps blobs 50 px apart; the floor test drops a second one within 150 px.
        {"close blobs of one frame merge", {{200, 240}, {300, 240}}, 10, 150, false, 1},
        {"inward keeps both far blobs", {{100, 240}, {540, 240}}, 10, 50, true, 2},
    };
    for (const Case& c : cases)
    {
        VortrackFilterSettings s;
        s.maxResults = c.maxResults;
        s.minDistance = 50;
        s.inward = c.inward;
        Detector d(s);
        s.minDistance = c.minDistance;
        VortrackFarm farm(1);
        int accepted = 0;
        VortrackProcessFrame(farm, 0, DiscFrame(w, h, c.discs, 30), 1, v, s, *d.ptr, accepted, nullptr);
        EXPECT_EQ(farm[0].points.size(), c.points) << c.name;
    }

    // A blob of diameter 20 at (420, 240) of a 640 × 480 frame moves to (409, 240).
    VortrackFilterSettings s;
    s.useArea = true;
    s.areaMin = 10;
    s.areaMax = 100;
    s.inward = true;
    s.inwardFactor = 1.1f;
    Detector d(s);
    VortrackFarm farm(1);
    int accepted = 0;
    VortrackProcessFrame(farm, 0, DiscFrame(w, h, {{420, 240}}, 10), 1, v, s, *d.ptr, accepted, nullptr);
    ASSERT_EQ(farm[0].points.size(), 1u);
    // The detector measures the disc's diameter as about 20 px.
    EXPECT_NEAR(farm[0].points[0].imageX, 409.0f, 1.0f);
    EXPECT_NEAR(farm[0].points[0].imageY, 240.0f, 0.5f);
}

TEST(VortrackPipeline, CleaningSteps)
{
    cv::Mat frame = (cv::Mat_<uint8_t>(1, 4) << 0, 10, 130, 250);
    struct Case
    {
        const char* name;
        cv::Mat input;
        bool invert;
        int threshold;
        std::vector<int> a, b;  // empty: no images
    };
    cv::Mat bgr, bgra, two;
    cv::cvtColor(frame, bgr, cv::COLOR_GRAY2BGR);
    cv::cvtColor(frame, bgra, cv::COLOR_GRAY2BGRA);
    cv::merge(std::vector<cv::Mat>{frame, frame}, two);
    const Case cases[] = {
        {"grey, threshold 127", frame, false, 127, {0, 10, 130, 250}, {0, 0, 255, 255}},
        {"threshold 0 skips", frame, false, 0, {0, 10, 130, 250}, {0, 10, 130, 250}},
        {"invert leaves no-reading pixels", frame, true, 127, {0, 245, 125, 5}, {0, 255, 0, 0}},
        {"BGR frame", bgr, false, 127, {0, 10, 130, 250}, {0, 0, 255, 255}},
        {"BGRA frame", bgra, false, 127, {0, 10, 130, 250}, {0, 0, 255, 255}},
        {"two channels give nothing", two, false, 127, {}, {}},
    };
    for (const Case& c : cases)
    {
        VortrackFilterSettings s;
        s.invert = c.invert;
        s.threshold = c.threshold;
        s.morphType = 0;
        cv::Mat a, b;
        const bool ok = VortrackCleanFrame(c.input, s, a, b);
        EXPECT_EQ(ok, !c.a.empty()) << c.name;
        if (c.a.empty()) continue;
        ASSERT_EQ(a.total(), c.a.size()) << c.name;
        for (int i = 0; i < int(c.a.size()); ++i)
        {
            EXPECT_EQ(int(a.at<uint8_t>(0, i)), c.a[std::size_t(i)]) << c.name << " A " << i;
            EXPECT_EQ(int(b.at<uint8_t>(0, i)), c.b[std::size_t(i)]) << c.name << " B " << i;
        }
    }

    // Opening removes a speck smaller than the kernel; closing fills a pinhole.
    cv::Mat speck = cv::Mat::zeros(40, 40, CV_8UC1);
    speck.at<uint8_t>(5, 5) = 255;
    cv::circle(speck, {25, 25}, 10, cv::Scalar(255), cv::FILLED);
    speck.at<uint8_t>(25, 25) = 0;
    VortrackFilterSettings s;
    s.morphSize = 2;
    cv::Mat a, b;
    s.morphType = 3;
    ASSERT_TRUE(VortrackCleanFrame(speck, s, a, b));
    EXPECT_EQ(b.at<uint8_t>(5, 5), 0);
    EXPECT_EQ(a.at<uint8_t>(5, 5), 255);  // A keeps what the morphology took from B
    s.morphType = 4;
    ASSERT_TRUE(VortrackCleanFrame(speck, s, a, b));
    EXPECT_EQ(b.at<uint8_t>(25, 25), 255);
}

TEST(VortrackPipeline, FarmMergeKeepsTheNewerFrame)
{
    auto point = [](float x, float z, int frame) {
        VortrackPoint p;
        p.x = x;
        p.z = z;
        p.frame = frame;
        return p;
    };
    struct Case
    {
        const char* name;
        int frame;
        bool duplicate;
        std::size_t left;  // points left in the other entry
    };
    const Case cases[] = {
        {"an older frame is dropped", 4, true, 2},
        {"the same frame is dropped", 5, true, 2},
        {"a newer frame replaces", 6, false, 1},
    };
    for (const Case& c : cases)
    {
        VortrackFarm farm(2);
        farm[0].points = {point(0.0f, 0.0f, 5), point(3.0f, 0.0f, 5)};
        EXPECT_EQ(VortrackIsDuplicatePoint(farm, 0.1f, 0.0f, c.frame, 0.5f), c.duplicate) << c.name;
        EXPECT_EQ(farm[0].points.size(), c.left) << c.name;
    }
    VortrackFarm farm(1);
    farm[0].points = {point(0.0f, 0.0f, 5)};
    EXPECT_FALSE(VortrackIsDuplicatePoint(farm, 0.6f, 0.0f, 1, 0.5f)) << "far points stay";
    EXPECT_EQ(farm[0].points.size(), 1u);
}

TEST(VortrackPipeline, HeightFromTheDepthRange)
{
    // Without a fixed height, the blob's mean depth over the labelled pixels gives the height:
    // value 200 of 255 over a 1..5 m range is 1 + 0.784·4 m from a sensor 6 m up.
    const int w = 320, h = 240;
    VortrackSensorView v = DownwardSensor(1, {0.0f, 6.0f, 0.0f}, {w, h});
    v.hasDepthRange = true;
    v.nearMetres = 1.0f;
    v.farMetres = 5.0f;
    v.sourceInverted = true;  // labels on B itself (the source's invert differs from ours)
    VortrackFilterSettings s;
    s.fixedHeight = false;
    s.inward = false;
    s.areaMin = 10;
    Detector d(s);
    VortrackFarm farm(1);
    int accepted = 0;
    VortrackProcessFrame(farm, 0, DiscFrame(w, h, {{160, 120}}, 20, 200), 2, v, s, *d.ptr, accepted, nullptr);
    ASSERT_EQ(farm[0].points.size(), 1u);
    const float t = 1.0f - 200.0f / 255.0f;  // the inverted source reads the other way
    EXPECT_NEAR(farm[0].points[0].height, 6.0f - (1.0f + t * 4.0f), 1e-3f);
}
