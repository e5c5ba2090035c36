// How long a stop holds the interface while an Okul run works: the main thread raises the
// run's stop and waits for its worker (a camera removed while the previews load, File > New
// during a calibration), so the hold is the time from the stop to the worker's end. Goal: at
// most 100 ms on this machine, wherever the stop comes.
//
// Previews (Okul v2): a 1920 x 1080 projector's dot patterns and four 1920 x 1080 cameras'
// captures on disk, the stop raised as the images begin to load, as the blob detection begins,
// and as the first camera's detection has found its dots; beside each, the same preview with its
// stop never looked at (how the previews ran before they looked at it: the wait lasts to their end).
//
// Calibration (Okul v1): a 1920 x 1080 projector's Gray-code sets of two 1920 x 1080 cameras on
// disk, the abort raised as the group starts (the sets are read), as the first camera's masks
// are about to be written, as the projector's first calibration has ended and 30 ms into it.
#include "calibration/okul/OkulGrayCodeDecoder.h"
#include "calibration/okul/OkulWorker.h"
#include "calibration/okul2/OkulWorkerLog.h"
#include "calibration/okul2/PointCloudResolver.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr int kWidth = 1920, kHeight = 1080;

fs::path Folder()
{
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("vorexa_bench_okul_stops_" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// ---- previews ------------------------------------------------------------------------------

const fs::path& PreviewRun()
{
    static const fs::path work = [] {
        const fs::path w = Folder() / "Okul";
        const auto pattern = MakeDotPattern(kWidth, kHeight, 48);
        std::vector<cv::Mat> images;
        pattern->Generate(images);
        fs::create_directories(w / kPatternsFolder);
        fs::create_directories(w / kCameraImagesFolder);
        for (size_t k = 0; k < images.size(); ++k)
        {
            cv::imwrite((w / kPatternsFolder / ProjectorPatternFileName(kWidth, kHeight, int(k))).string(), images[k]);
            cv::Mat seen;
            images[k].convertTo(seen, CV_8U, 0.75, 20.0);
            cv::GaussianBlur(seen, seen, cv::Size(5, 5), 1.2);
            for (uint32_t camera = 1; camera <= 4; ++camera)
                cv::imwrite((w / kCameraImagesFolder / CameraCaptureFileName(camera, 9, int(k))).string(), seen);
        }
        return w;
    }();
    return work;
}

std::vector<ResolverUnitInput> PreviewGroups()
{
    ResolverUnitInput group;
    group.projectorId = 9;
    group.projectorName = "Projector";
    group.width = kWidth;
    group.height = kHeight;
    for (uint32_t id = 1; id <= 4; ++id)
    {
        ResolverCameraInput camera;
        camera.cameraId = id;
        camera.name = "Cam" + std::to_string(id);
        camera.K = cv::Mat::eye(3, 3, CV_64F);
        camera.D = cv::Mat::zeros(1, 5, CV_64F);
        group.cameras.push_back(camera);
    }
    return {group};
}

// The preview on a worker thread; the stop raised when the line `at` is logged; the time from
// then to the worker's end.
void BM_PreviewStop(benchmark::State& state, const char* at, bool looked)
{
    const fs::path& work = PreviewRun();
    for (auto _ : state)
    {
        std::atomic<bool> stop{false};
        std::atomic<int64_t> raisedAt{0};
        std::thread worker([&] {
            ScopedOkulLogSink sink([&](int, const char* text) {
                if (!stop && std::string(text).rfind(at, 0) == 0)
                {
                    raisedAt = Clock::now().time_since_epoch().count();
                    stop = true;
                }
            });
            BlobPreviewRequest request;
            request.blobProjectorId = 9;
            request.stop = looked ? &stop : nullptr;
            std::vector<std::pair<uint32_t, std::string>> previews;
            PreviewBlobs(work, PreviewGroups(), request, previews);
        });
        worker.join();
        const int64_t end = Clock::now().time_since_epoch().count();
        if (raisedAt == 0)
        {
            state.SkipWithError("the stop was never raised");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::duration(end - raisedAt.load())).count());
    }
}

// ---- calibration ---------------------------------------------------------------------------

const fs::path& CalibrationRun()
{
    static const fs::path folder = [] {
        const fs::path f = Folder() / "okul";
        const fs::path stage1 = f / "Stage1_CameraImages";
        fs::create_directories(stage1);
        std::vector<cv::Mat> images = MakeGrayCodeImages(kWidth, kHeight);
        images.push_back(cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(235)));
        images.push_back(cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(20)));
        for (uint32_t camera : {1u, 2u})
            for (size_t i = 0; i < images.size(); ++i)
            {
                char name[64];
                std::snprintf(name, sizeof name, "C%u_P9_IMG%03d.png", camera, static_cast<int>(i));
                cv::imwrite((stage1 / name).string(), images[i]);
            }
        return f;
    }();
    return folder;
}

OkulWorkerInput CalibrationInput()
{
    OkulWorkerInput input;
    input.workingFolder = CalibrationRun();
    OkulWorkerGroup group;
    group.projector.id = 9;
    group.projector.name = "Projector";
    group.projector.resolution = {kWidth, kHeight};
    for (uint32_t id : {1u, 2u})
    {
        OkulWorkerCamera camera;
        camera.id = id;
        camera.name = "Cam" + std::to_string(id);
        camera.resolution = {kWidth, kHeight};
        // The camera sees the projector pixel for pixel: a point every 24 px decodes.
        for (int y = 12; y < kHeight; y += 24)
            for (int x = 12; x < kWidth; x += 24)
                camera.candidates.push_back({(x + 0.5f) / kWidth, (y + 0.5f) / kHeight,
                                             {float(x) * 0.001f, float(y) * 0.001f, 2.0f + float(x % 7) * 0.01f}});
        group.cameras.push_back(camera);
    }
    input.groups.push_back(group);
    return input;
}

enum class RaisedAt
{
    GroupStart,
    Masks,
    Calibrating,
    DuringCalibration,
};

class StopHost : public OkulWorkerState
{
public:
    explicit StopHost(RaisedAt at) : m_at(at) { forwardToLog = false; }
    void SelectGroup(int32_t) override
    {
        if (m_at == RaisedAt::GroupStart) Raise();
    }
    void SetCameraStage(int32_t stage) override
    {
        OkulWorkerState::SetCameraStage(stage);
        if (stage == 5 && m_at == RaisedAt::Masks) Raise();
    }
    // 30 ms into the projector's first calibration, which takes longer than that here.
    void SetProjectorStage(int32_t stage) override
    {
        OkulWorkerState::SetProjectorStage(stage);
        if (stage == 7 && m_at == RaisedAt::DuringCalibration && !m_raiser.joinable())
            m_raiser = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                Raise();
            });
    }
    // The first calibration of the projector has ended (its reprojection error is logged): the
    // second one and the pose come next.
    void Log(int32_t kind, int32_t level, const std::string& text) override
    {
        OkulWorkerState::Log(kind, level, text);
        if (m_at == RaisedAt::Calibrating && text.rfind("Reprojection error", 0) == 0) Raise();
    }
    ~StopHost()
    {
        if (m_raiser.joinable()) m_raiser.join();
    }
    void JoinRaiser()
    {
        if (m_raiser.joinable()) m_raiser.join();
    }
    Clock::time_point raised{};

private:
    void Raise()
    {
        if (userAbort) return;
        raised = Clock::now();
        userAbort = true;
    }
    RaisedAt m_at;
    std::thread m_raiser;
};

void BM_CalibrationStop(benchmark::State& state, RaisedAt at)
{
    const OkulWorkerInput input = CalibrationInput();
    for (auto _ : state)
    {
        StopHost host(at);
        std::vector<OkulCalibrationResult> results;
        std::thread worker([&] { RunOkulCalibrationWorker(input, host, results); });
        worker.join();
        const Clock::time_point end = Clock::now();
        host.JoinRaiser();
        if (host.raised == Clock::time_point{})
        {
            state.SkipWithError("the abort was never raised");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - host.raised).count());
    }
}
}  // namespace

BENCHMARK_CAPTURE(BM_PreviewStop, loading, "Loading camera images ...", true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PreviewStop, loading_not_looked_at, "Loading camera images ...", false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PreviewStop, detecting, "Building blob detector.", true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PreviewStop, detecting_not_looked_at, "Building blob detector.", false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PreviewStop, first_camera_found, "Cam1: Detected", true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PreviewStop, first_camera_found_not_looked_at, "Cam1: Detected", false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CalibrationStop, group_start, RaisedAt::GroupStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_CalibrationStop, masks, RaisedAt::Masks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_CalibrationStop, calibrating, RaisedAt::Calibrating)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_CalibrationStop, during_calibration, RaisedAt::DuringCalibration)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code error;
    fs::remove_all(Folder(), error);
    return 0;
}
