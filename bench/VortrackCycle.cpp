// One people-tracker processing cycle over four 640 × 480 depth frames with eight people each
// (clean, threshold, morphology, preview, labels, blobs, floor mapping, farm merge), against the
// anchor of the same run: the same OpenCV calls made directly on the same frames, with nothing
// of ours around them (each blob's mean depth by OpenCV's masked mean). Goal: the cycle within 1.2x of the anchor; the ratio is printed after
// the table.
#include "trackpoints/VortrackPipeline.h"

#include "MedianReporter.h"

#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <vector>

namespace
{
constexpr int kW = 640, kH = 480, kSensors = 4, kPeople = 8;

const std::vector<cv::Mat>& Frames()
{
    static std::vector<cv::Mat> frames = [] {
        std::vector<cv::Mat> out;
        cv::RNG rng(57);
        for (int s = 0; s < kSensors; ++s)
        {
            cv::Mat m = cv::Mat::zeros(kH, kW, CV_8UC1);
            for (int p = 0; p < kPeople; ++p)
            {
                const int col = p % 4, row = p / 4;
                const cv::Point c(80 + col * 160 + rng.uniform(-10, 10), 120 + row * 240 + rng.uniform(-10, 10));
                cv::circle(m, c, 30, cv::Scalar(180 + 8 * p), cv::FILLED);
            }
            // Sensor noise: specks the morphology removes.
            for (int i = 0; i < 200; ++i) m.at<uint8_t>(rng.uniform(0, kH), rng.uniform(0, kW)) = 255;
            out.push_back(m);
        }
        return out;
    }();
    return frames;
}

VortrackFilterSettings Settings()
{
    VortrackFilterSettings s;
    s.threshold = 127;
    s.morphType = 3;
    s.morphSize = 2;
    s.maxResults = 128;
    s.fixedHeight = false;  // the labels and the heights are part of the cycle
    return s;
}

VortrackSensorView View(int i)
{
    VortrackSensorView v;
    v.sensorId = uint32_t(i + 1);
    v.world = glm::translate(glm::mat4(1.0f), glm::vec3(float(i) * 8.0f, 3.0f, 0.0f)) *
              glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1, 0, 0));
    v.hfovDegrees = 86.0428f;
    v.resolution = {kW, kH};
    v.aspect = float(kW) / float(kH);
    v.hasDepthRange = true;
    v.nearMetres = 0.5f;
    v.farMetres = 5.0f;
    return v;
}

void BM_VortrackCycle(benchmark::State& state)
{
    const VortrackFilterSettings s = Settings();
    auto detector = cv::SimpleBlobDetector::create(VortrackDetectorParams(s));
    VortrackFarm farm(kSensors);
    int32_t counter = 0;
    std::size_t points = 0;
    for (auto _ : state)
    {
        ++counter;
        int accepted = 0;
        for (int i = 0; i < kSensors; ++i)
            VortrackProcessFrame(farm, std::size_t(i), Frames()[std::size_t(i)], counter, View(i), s, *detector,
                                 accepted, nullptr);
        points = 0;
        for (const auto& e : farm) points += e.points.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(points);
}
BENCHMARK(BM_VortrackCycle)->UseRealTime();

void OpenCvCalls(benchmark::State& state, bool means)
{
    const VortrackFilterSettings s = Settings();
    auto detector = cv::SimpleBlobDetector::create(VortrackDetectorParams(s));
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5));
    std::vector<cv::Mat> images(kSensors);
    std::size_t blobs = 0;
    for (auto _ : state)
    {
        blobs = 0;
        for (int i = 0; i < kSensors; ++i)
        {
            const cv::Mat& frame = Frames()[std::size_t(i)];
            cv::Mat g = frame.clone(), b, labels, stats, centroids, inv;
            cv::threshold(g, b, s.threshold, 255, cv::THRESH_BINARY);
            cv::morphologyEx(b, b, cv::MORPH_OPEN, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                             cv::morphologyDefaultBorderValue());
            images[std::size_t(i)].create(b.size(), CV_8UC3);
            images[std::size_t(i)].setTo(cv::Scalar(128, 128, 128));
            images[std::size_t(i)].setTo(cv::Scalar(255, 255, 255), b != 0);
            cv::bitwise_not(b, inv);
            cv::connectedComponentsWithStats(inv, labels, stats, centroids, 8, CV_32S);
            std::vector<cv::KeyPoint> keypoints;
            detector->detect(b, keypoints);
            for (const cv::KeyPoint& k : keypoints)
            {
                const cv::Point at(cvRound(k.pt.x), cvRound(k.pt.y));
                cv::circle(images[std::size_t(i)], at, s.areaMin / 2, cv::Scalar(0, 255, 0), 1, cv::LINE_8);
                cv::circle(images[std::size_t(i)], at, s.areaMax / 2, cv::Scalar(0, 255, 0), 1, cv::LINE_8);
                cv::circle(images[std::size_t(i)], at, int(k.size * 0.5f), cv::Scalar(0, 0, 255), 4, cv::LINE_8);
            }
            // Each blob's mean depth over its label's pixels, as OpenCV computes it.
            for (const cv::KeyPoint& k : means ? keypoints : std::vector<cv::KeyPoint>())
            {
                const int label = labels.at<int>(int(k.pt.y), int(k.pt.x));
                benchmark::DoNotOptimize(cv::mean(g, labels == label)[0]);
            }
            blobs += keypoints.size();
        }
        benchmark::DoNotOptimize(blobs);
    }
    state.counters["blobs"] = double(blobs);
}
void BM_OpenCvAnchor(benchmark::State& state) { OpenCvCalls(state, true); }
BENCHMARK(BM_OpenCvAnchor)->UseRealTime();
// The same without the blobs' mean depths: what the cycle adds to the image calls alone.
void BM_OpenCvImageCallsOnly(benchmark::State& state) { OpenCvCalls(state, false); }
BENCHMARK(BM_OpenCvImageCallsOnly)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    MedianReporter reporter;
    RunRepeatedBenchmarks(argc, argv, 5, reporter);
    const double cycle = reporter.Median("BM_VortrackCycle");
    const double anchor = reporter.Median("BM_OpenCvAnchor");
    const double imageOnly = reporter.Median("BM_OpenCvImageCallsOnly");
    if (cycle > 0.0 && anchor > 0.0 && imageOnly > 0.0)
        std::printf("Vortrack cycle (medians, 1 thread, 4 sensors x 8 people): %.3f ms, OpenCV calls alone %.3f ms, "
                    "ratio %.3f (goal 1.2 at most); against the image calls without the mean depths (%.3f ms) "
                    "%.3f\n",
                    cycle / 1e6, anchor / 1e6, cycle / anchor, imageOnly / 1e6, cycle / imageOnly);
    benchmark::Shutdown();
    return 0;
}
