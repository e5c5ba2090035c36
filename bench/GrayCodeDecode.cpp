// Decoding every pixel of a 1080p Gray-code capture (a 1920 x 1080 projector: 44 patterns and
// their order of columns then rows) with the calibration's row-wise decoder, against its anchor
// measured in the same run on the same images: OpenCV's GrayCodePattern::getProjPixel called
// for every pixel. Both run on one thread. Before timing, both decode every pixel and must agree
// on every projector pixel and flag. Goal: the decoder at most 0.1x the anchor's time.
//
// The captures are the patterns seen through a homography (turned, tilted, shrunk a little),
// blurred and with noise, as a camera of the same resolution would take them.
#include "MedianReporter.h"

#include "calibration/okul/OkulGrayCodeDecoder.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/structured_light/graycodepattern.hpp>

#include <cstdio>
#include <vector>

namespace
{
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kWhiteThreshold = 40;
constexpr double kPixels = double(kWidth) * kHeight;

std::vector<cv::Mat>& Captures()
{
    static std::vector<cv::Mat> images = [] {
        auto generator = cv::structured_light::GrayCodePattern::create(kWidth, kHeight);
        std::vector<cv::Mat> patterns;
        generator->generate(patterns);
        const cv::Matx33d h(0.93, 0.04, 50.0, -0.03, 0.94, 30.0, 0.00001, -0.00001, 1.0);
        cv::RNG rng(5);
        std::vector<cv::Mat> out;
        for (const cv::Mat& p : patterns)
        {
            cv::Mat warped, f;
            cv::warpPerspective(p, warped, h, cv::Size(kWidth, kHeight), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                                cv::Scalar(0));
            warped.convertTo(f, CV_32F, 0.85, 14.0);
            cv::GaussianBlur(f, f, cv::Size(0, 0), 0.9);
            cv::Mat noise(f.size(), CV_32F);
            rng.fill(noise, cv::RNG::NORMAL, 0.0, 2.0);
            f += noise;
            cv::Mat grey;
            f.convertTo(grey, CV_8U);
            out.push_back(grey);
        }
        return out;
    }();
    return images;
}

cv::Ptr<cv::structured_light::GrayCodePattern> Reference()
{
    auto reference = cv::structured_light::GrayCodePattern::create(kWidth, kHeight);
    reference->setWhiteThreshold(kWhiteThreshold);
    return reference;
}

// Every pixel through both decoders; the count of pixels where they differ.
long long Disagreements()
{
    const std::vector<cv::Mat>& images = Captures();
    auto reference = Reference();
    OkulGrayCodeDecoder decoder(kWidth, kHeight);
    decoder.SetWhiteThreshold(kWhiteThreshold);
    cv::Mat columns, rows, flags;
    if (!decoder.DecodeAll(images, columns, rows, flags)) return -1;
    long long differ = 0;
    for (int y = 0; y < images[0].rows; ++y)
        for (int x = 0; x < images[0].cols; ++x)
        {
            cv::Point p;
            const bool flag = reference->getProjPixel(images, x, y, p);
            differ += flag != (flags.at<uint8_t>(y, x) != 0) || p.x != columns.at<uint16_t>(y, x) ||
                      p.y != rows.at<uint16_t>(y, x);
        }
    return differ;
}

void BM_GetProjPixelLoop(benchmark::State& state)
{
    const std::vector<cv::Mat>& images = Captures();
    auto reference = Reference();
    long long flagged = 0;
    for (auto _ : state)
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                cv::Point p;
                flagged += reference->getProjPixel(images, x, y, p);
                benchmark::DoNotOptimize(p);
            }
    }
    benchmark::DoNotOptimize(flagged);
}
// One pass takes over a second; one iteration a repetition is enough.
BENCHMARK(BM_GetProjPixelLoop)->Iterations(1)->UseRealTime();

void BM_OkulDecoder(benchmark::State& state)
{
    const std::vector<cv::Mat>& images = Captures();
    OkulGrayCodeDecoder decoder(kWidth, kHeight);
    decoder.SetWhiteThreshold(kWhiteThreshold);
    cv::Mat columns, rows, flags;
    for (auto _ : state)
    {
        decoder.DecodeAll(images, columns, rows, flags);
        benchmark::DoNotOptimize(flags.data);
    }
}
BENCHMARK(BM_OkulDecoder)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    cv::setNumThreads(1);
    const long long differ = Disagreements();
    std::printf("Gray-code decode: %lld of %.0f pixels differ from getProjPixel\n", differ, kPixels);
    if (differ != 0) return 1;
    MedianReporter reporter(kPixels);
    RunRepeatedBenchmarks(argc, argv, 5, reporter);
    const double anchor = reporter.Median("BM_GetProjPixelLoop");
    const double decoder = reporter.Median("BM_OkulDecoder");
    if (anchor > 0.0 && decoder > 0.0)
        std::printf("Gray-code decode (medians, 1 thread): %.2f ns a pixel, getProjPixel loop %.1f ns a pixel, "
                    "ratio %.4f (goal 0.1 at most)\n",
                    decoder, anchor, decoder / anchor);
    benchmark::Shutdown();
    return 0;
}
