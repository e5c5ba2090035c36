// How long a stop of an Okul run holds the interface. The main thread raises the run's stop and
// waits for the run's threads (File > New: OkulController::ReleaseCaptures; a removed camera or
// projector: OkulController::StopRunAndWait, OKULControllerV2::StopRunOfSystem), so the hold is
// the time those calls take. Goal: at most 100 ms on this machine wherever the stop comes, at
// 1920 x 1080 and at 3840 x 2160.
//
// The rig is the Okul tests' stage: real projectors with their calibration output on a headless
// GL context, shown by an output each, and Okul cameras; the controllers are the program's own.
// The camera pictures are noisy, as a sensor's are (PNG files of noisy pictures take as long to
// write and read as a camera's).
//
// - BM_Step: one step of a run that cannot be broken into, alone: a camera picture read or
//   written as PNG, a blob picture written, a blob detection over the whole picture, the
//   Gray-code pattern set made, a projector calibration over a grid of points.
// - BM_CaptureStop (the capture thread of "Grab images"): File > New while the Gray-code patterns
//   are made and while the camera pictures are written; a removed camera (StopRunAndWait) while
//   they are written.
// - BM_CalibrationStop (the calibration worker over saved pictures): File > New while the image
//   sets are read, a removed camera while the masks are written, File > New and the controller's
//   end (~OkulController, as the program quits) while the projector is calibrated.
// - BM_PreviewStop (Okul v2's previews of four cameras): a removed camera (StopRunOfSystem) while
//   the pictures load, while the first camera's dots are detected (15 ms into it) and while its
//   blob picture is written.
#include "calibration/okul/OkulTestKit.h"
#include "support/StepUntil.h"

#include "calibration/okul/OkulCapture.h"
#include "calibration/okul/OkulGrayCodeDecoder.h"
#include "calibration/okul/OkulWorkerBinding.h"
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/PointCloudResolver.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/okul2/VorexaDotPattern.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "core/util/ProjectPath.h"

#if __has_include("calibration/okul/OkulDetachedStep.h")
#include "calibration/okul/OkulDetachedStep.h"
#define VX_BENCH_DETACHED_STEPS 1
#endif

#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace
{
const cv::Size kSizes[] = {{1920, 1080}, {3840, 2160}};

cv::Size SizeOf(const benchmark::State& state) { return kSizes[state.range(0)]; }

void Label(benchmark::State& state)
{
    const cv::Size size = SizeOf(state);
    state.SetLabel(std::to_string(size.width) + "x" + std::to_string(size.height));
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// What a camera makes of a picture: dimmer, lifted, a little soft, and the sensor's noise.
cv::Mat Seen(const cv::Mat& shown)
{
    cv::Mat grey, noise;
    if (shown.channels() == 4) cv::cvtColor(shown, grey, cv::COLOR_RGBA2GRAY);
    else grey = shown;
    grey.convertTo(grey, CV_8U, 0.75, 20.0);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 1.2);
    noise.create(grey.size(), CV_8SC1);
    cv::randn(noise, 0, 3);
    cv::add(grey, noise, grey, cv::noArray(), CV_8U);
    return grey;
}

// Steps the frame until the condition holds, the run's threads given the machine between frames
// as a rig's frame pacing would; false after a minute.
template <class Step, class Done>
bool Until(Step step, Done done)
{
    return vxtest::StepUntil(
        done,
        [&] {
            step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        },
        std::chrono::minutes(1));
}

// Steps a stop left running end before the next measure.
void LetStepsEnd()
{
#ifdef VX_BENCH_DETACHED_STEPS
    while (OkulDetachedStepsRunning() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
#endif
}

// The Okul tests' stage, set up and torn down by the bench.
class Rig : public okultest::OkulTest
{
public:
    Rig() { SetUp(); }
    ~Rig() override { TearDown(); }
    void TestBody() override {}

    // One frame of the program; a camera asked for a frame sees the watched projector's picture
    // through its sensor.
    void Step()
    {
        for (ViewportActor* a : OkulCameras(false))
            if (auto* camera = okultest::AsTestCamera(*a);
                camera && camera->capture.load() == OkulCamera_FrameRequested && camera->watched)
            {
                const cv::Mat seen = Seen(okultest::Picture(*camera->watched));
                {
                    std::lock_guard<std::mutex> lock(camera->frameMutex);
                    camera->lastFrame = seen;
                }
                ++camera->framesTaken;
                camera->capture = OkulCamera_Ready;
            }
        Frame();
    }
    VProjector* Projector(cv::Size size) { return AddMappedProjector("P1", {size.width, size.height}); }
    using OkulTest::root;
};

// ---- steps ------------------------------------------------------------------------------------

enum class StepKind
{
    ReadPicture,
    WritePicture,
    WriteBlobPicture,
    DetectBlobs,
    MakePatterns,
    Calibrate,
};

void BM_Step(benchmark::State& state, StepKind kind)
{
    Label(state);
    const cv::Size size = SizeOf(state);
    const fs::path file = fs::temp_directory_path() / ("vorexa_bench_okul_step_" + std::to_string(::getpid()) + ".png");
    const auto pattern = MakeDotPattern(size.width, size.height, 48);
    std::vector<cv::Mat> dots;
    pattern->Generate(dots);
    const cv::Mat seen = Seen(dots[2]);
    cv::Mat black = Seen(dots[0]);
    cv::Mat difference;
    cv::subtract(seen, black, difference);
    std::vector<cv::KeyPoint> keypoints;
    cv::SimpleBlobDetector::create(BlobDetectorParams(BlobDetectorSettings{}))->detect(difference, keypoints);
    cv::Mat blobs;
    cv::cvtColor(difference, blobs, cv::COLOR_GRAY2BGR);
    cv::drawKeypoints(blobs, keypoints, blobs, cv::Scalar(0, 255, 0),
                      cv::DrawMatchesFlags::DRAW_OVER_OUTIMG | cv::DrawMatchesFlags::DRAW_RICH_KEYPOINTS);
    cv::imwrite(file.string(), seen);
    // A projector seen as a plane, a point every 24 pixels.
    std::vector<cv::Point3f> objects;
    std::vector<cv::Point2f> images;
    for (int y = 12; y < size.height; y += 24)
        for (int x = 12; x < size.width; x += 24)
        {
            objects.emplace_back(0.001f * x, 0.001f * y, 0.01f * float((x * 7 + y * 3) % 11));
            images.emplace_back(float(x) + 0.3f * float((x + y) % 3), float(y));
        }
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        switch (kind)
        {
        case StepKind::ReadPicture: benchmark::DoNotOptimize(cv::imread(file.string(), cv::IMREAD_GRAYSCALE)); break;
        case StepKind::WritePicture: cv::imwrite(file.string(), seen); break;
        case StepKind::WriteBlobPicture: cv::imwrite(file.string(), blobs); break;
        case StepKind::DetectBlobs:
        {
            std::vector<cv::KeyPoint> found;
            cv::SimpleBlobDetector::create(BlobDetectorParams(BlobDetectorSettings{}))->detect(difference, found);
            break;
        }
        case StepKind::MakePatterns:
        {
            std::vector<cv::Mat> patterns;
            MakeGrayCodePatternList(size.width, size.height, patterns);
            break;
        }
        case StepKind::Calibrate:
        {
            const double w = size.width, h = size.height;
            cv::Mat k = (cv::Mat_<double>(3, 3) << w * 1.39626, 0, 0.5 * w, 0, w * 1.39626, 0.5 * h, 0, 0, 1);
            cv::Mat distortion;
            std::vector<cv::Mat> r, t;
            const int flags = cv::CALIB_USE_INTRINSIC_GUESS | cv::CALIB_FIX_ASPECT_RATIO | cv::CALIB_ZERO_TANGENT_DIST |
                              cv::CALIB_FIX_K1 | cv::CALIB_FIX_K2 | cv::CALIB_FIX_K3;
            cv::calibrateCamera(std::vector<std::vector<cv::Point3f>>{objects},
                                std::vector<std::vector<cv::Point2f>>{images}, size, k, distortion, r, t, flags,
                                cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 30, 0.0001));
            break;
        }
        }
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
    std::error_code error;
    fs::remove(file, error);
}

// ---- the capture thread ------------------------------------------------------------------------

enum class CaptureAt
{
    Patterns,          // File > New while the Gray-code patterns are made
    Pictures,          // File > New while the camera pictures are written
    PicturesRemoved,   // a camera removed (the run's stop and wait) while they are written
};

void BM_CaptureStop(benchmark::State& state, CaptureAt at)
{
    Label(state);
    const cv::Size size = SizeOf(state);
    Rig rig;
    VProjector* p = rig.Projector(size);
    rig.AddCamera("C1", p, {size.width, size.height});
    OkulController& okul = *rig.okul;
    const fs::path pictures = okul.WorkingFolder() / "Stage1_CameraImages";
    for (auto _ : state)
    {
        std::error_code error;
        fs::remove_all(okul.WorkingFolder(), error);
        okul.ProjectorStage = 0;
        okul.GrabState = OkulGrab_Requested;
        const bool reached = Until([&] { rig.Step(); }, [&] {
            if (at == CaptureAt::Patterns) return okul.ProjectorStage.load() == 2;
            return okul.ProjectorStage.load() == 5 && vxtest::CountEntriesIn(pictures) >= 3;
        });
        if (!reached)
        {
            state.SkipWithError("the capture never came to the stop");
            break;
        }
        // Into the making of the patterns, which takes longer than this.
        if (at == CaptureAt::Patterns) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Clock::time_point start = Clock::now();
        if (at == CaptureAt::PicturesRemoved) okul.StopRunAndWait();
        else okul.ReleaseCaptures();
        state.SetIterationTime(Seconds(Clock::now() - start));
        Until([&] { rig.Step(); }, [&] { return okul.GrabState.load() == OkulGrab_Idle; });
        LetStepsEnd();
    }
}

// ---- the calibration worker -------------------------------------------------------------------

enum class CalibrationAt
{
    Reading,      // File > New while the image sets are read
    Masks,        // a camera removed while the masks are written
    Calibrating,  // File > New while the projector is calibrated
    TornDown,     // the controller's end (the program quitting) while the projector is calibrated
};

void BM_CalibrationStop(benchmark::State& state, CalibrationAt at)
{
    Label(state);
    const cv::Size size = SizeOf(state);
    Rig rig;
    VProjector* p = rig.Projector(size);
    okultest::TestOkulCamera* camera = rig.AddCamera("C1", p, {size.width, size.height});
    // The controller as the fixture makes it; made again after each teardown.
    const fs::path folder = rig.okul->WorkingFolder();
    const auto make = [&] {
        rig.okul = std::make_unique<OkulController>();
        SetOkulController(rig.okul.get());
        rig.okul->workingFolderOverride = folder;
        rig.okul->waitLimitMs = 20000;
        BindOkulWorker(*rig.okul);
        rig.okul->ViewType = 2;  // saved pictures: the worker reads them, no capture comes first
    };
    rig.okul.reset();
    make();
    // The camera sees the projector pixel for pixel: a point every 24 px decodes.
    for (int y = 12; y < size.height; y += 24)
        for (int x = 12; x < size.width; x += 24)
        {
            OkulCameraPoint point;
            point.world = glm::vec3(float(x) * 0.001f, float(y) * 0.001f, 2.0f + float(x % 7) * 0.01f);
            point.position = {(x + 0.5f) / size.width, (y + 0.5f) / size.height};
            camera->automated.push_back(point);
        }
    const fs::path stage1 = folder / "Stage1_CameraImages";
    fs::create_directories(stage1);
    const std::vector<cv::Mat> shown = MakeGrayCodeImages(size.width, size.height);
    std::vector<cv::Mat> all = shown;
    all.push_back(cv::Mat(size, CV_8UC1, cv::Scalar(255)));
    all.push_back(cv::Mat(size, CV_8UC1, cv::Scalar(0)));
    for (size_t i = 0; i < all.size(); ++i)
    {
        char name[64];
        std::snprintf(name, sizeof name, "C%u_P%u_IMG%03d.png", camera->VXId(), p->VXId(), static_cast<int>(i));
        cv::imwrite((stage1 / name).string(), Seen(all[i]));
    }
    for (auto _ : state)
    {
        OkulController& okul = *rig.okul;
        if (!okul.StartCalibrationWorker(false))
        {
            state.SkipWithError("the calibration did not start");
            break;
        }
        const bool reached = Until([&] { rig.Step(); }, [&] {
            switch (at)
            {
            case CalibrationAt::Reading: return okul.CalibrationStage.load() == 4;
            case CalibrationAt::Masks: return okul.CameraStage.load() == 5;
            case CalibrationAt::Calibrating:
            case CalibrationAt::TornDown: return okul.ProjectorStage.load() == 7;
            }
            return true;
        });
        if (!reached || okul.CalibrationStage.load() == 0)
        {
            state.SkipWithError("the calibration never came to the stop");
            break;
        }
        // Into the reading of the sets, and into the calibration.
        if (at != CalibrationAt::Masks) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Clock::time_point start = Clock::now();
        if (at == CalibrationAt::Masks) okul.StopRunAndWait();
        else if (at == CalibrationAt::TornDown) rig.okul.reset();
        else okul.ReleaseCaptures();
        state.SetIterationTime(Seconds(Clock::now() - start));
        if (at == CalibrationAt::TornDown)
        {
            SetOkulController(nullptr);
            LetStepsEnd();
            make();
            // The controller's end let its session go with the projector still on its calibration
            // output (the program was ending): the projector is put back for the next measure.
            p->SetCalibrationOutputMode(OkulRequest_Stop);
            if (!Until([&] { rig.Step(); }, [&] { return p->CalibrationMode() == 0; }))
                std::fprintf(stderr, "the projector stayed in its calibration output\n");
            continue;
        }
        Until([&] { rig.Step(); }, [&] { return okul.CalibrationStage.load() == 0 && !okul.WorkerThread; });
        LetStepsEnd();
    }
}

// ---- Okul v2's previews ---------------------------------------------------------------------

void BM_PreviewStop(benchmark::State& state, const char* at, int intoMs)
{
    Label(state);
    const cv::Size size = SizeOf(state);
    Rig rig;
    CreateOkulControllerV2();
    OKULControllerV2& v2 = *GetOkulControllerV2();
    const fs::path project = rig.folders.DataDir() / "show" / "show.vxp";
    fs::create_directories(project.parent_path());
    SetCurrentProjectPath(project);
    VProjector* p = rig.Projector(size);
    auto* system = CreateObjectWithNewId<VXOkulSystem>(glm::vec3(0.0f));
    rig.root->AddActor(system);
    std::vector<ViewportActor*> observed{p};
    for (int i = 0; i < 4; ++i)
    {
        auto* camera = CreateObjectWithNewId<VOkulCamera>(glm::vec3(0.0f));
        camera->Name.SetText(("Cam" + std::to_string(i + 1)).c_str());
        rig.root->AddActor(camera);
        observed.push_back(camera);
    }
    system->TryAddObservedObjects(observed);
    system->DotBoxSize.SetSilently(48);
    v2.ParentSystem.Set(system);
    v2.BlobProjector.Set(p);
    v2.PreviewIndex = 3;
    // What a capture of the four cameras leaves in the project's "Okul" folder.
    const fs::path work = project.parent_path() / "Okul";
    for (const std::string& folder : v2.stageFolders) fs::create_directories(work / folder);
    const auto pattern = MakeDotPattern(size.width, size.height, 48);
    std::vector<cv::Mat> images;
    pattern->Generate(images);
    for (size_t k = 0; k < images.size(); ++k)
    {
        cv::imwrite((work / kPatternsFolder / ProjectorPatternFileName(size.width, size.height, int(k))).string(),
                    images[k]);
        const cv::Mat seen = Seen(images[k]);
        for (size_t c = 1; c < observed.size(); ++c)
            cv::imwrite((work / kCameraImagesFolder / CameraCaptureFileName(observed[c]->VXId(), p->VXId(), int(k)))
                            .string(),
                        seen);
    }
    for (auto _ : state)
    {
        v2.StartPreviews(true);
        const bool reached = Until([&] {
            v2.Update();
            rig.Step();
        }, [&] { return v2.LogText().find(at) != std::string::npos || v2.AllFlowsIdle(); });
        if (!reached || v2.AllFlowsIdle())
        {
            state.SkipWithError("the previews never came to the stop");
            break;
        }
        // Into the loading of the pictures, or the first camera's detection.
        std::this_thread::sleep_for(std::chrono::milliseconds(intoMs));
        const Clock::time_point start = Clock::now();
        v2.StopRunOfSystem(*system, nullptr, "bench");
        state.SetIterationTime(Seconds(Clock::now() - start));
        Until([&] {
            v2.Update();
            rig.Step();
        }, [&] { return v2.AllFlowsIdle(); });
        LetStepsEnd();
    }
    DestroyOkulControllerV2();
    SetCurrentProjectPath({});
}
}  // namespace

#define VX_SIZES ->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK_CAPTURE(BM_Step, read_picture, StepKind::ReadPicture) VX_SIZES->Iterations(5);
BENCHMARK_CAPTURE(BM_Step, write_picture, StepKind::WritePicture) VX_SIZES->Iterations(5);
BENCHMARK_CAPTURE(BM_Step, write_blob_picture, StepKind::WriteBlobPicture) VX_SIZES->Iterations(5);
BENCHMARK_CAPTURE(BM_Step, detect_blobs, StepKind::DetectBlobs) VX_SIZES->Iterations(3);
BENCHMARK_CAPTURE(BM_Step, make_patterns, StepKind::MakePatterns) VX_SIZES->Iterations(2);
BENCHMARK_CAPTURE(BM_Step, calibrate, StepKind::Calibrate) VX_SIZES->Iterations(3);
BENCHMARK_CAPTURE(BM_CaptureStop, release_captures_patterns, CaptureAt::Patterns) VX_SIZES->Iterations(2);
BENCHMARK_CAPTURE(BM_CaptureStop, release_captures_pictures, CaptureAt::Pictures) VX_SIZES->Iterations(2);
BENCHMARK_CAPTURE(BM_CaptureStop, stop_run_and_wait_pictures, CaptureAt::PicturesRemoved) VX_SIZES->Iterations(2);
BENCHMARK_CAPTURE(BM_CalibrationStop, release_captures_reading, CalibrationAt::Reading) VX_SIZES->Iterations(3);
BENCHMARK_CAPTURE(BM_CalibrationStop, stop_run_and_wait_masks, CalibrationAt::Masks) VX_SIZES->Iterations(3);
BENCHMARK_CAPTURE(BM_CalibrationStop, release_captures_calibrating, CalibrationAt::Calibrating) VX_SIZES->Iterations(3);
BENCHMARK_CAPTURE(BM_CalibrationStop, controller_end_calibrating, CalibrationAt::TornDown) VX_SIZES->Iterations(3);
BENCHMARK_CAPTURE(BM_PreviewStop, stop_run_of_system_loading, "Loading camera images ...", 10) VX_SIZES->Iterations(3);
BENCHMARK_CAPTURE(BM_PreviewStop, stop_run_of_system_detecting, "Building blob detector.", 15) VX_SIZES->Iterations(3);
BENCHMARK_CAPTURE(BM_PreviewStop, stop_run_of_system_blob_picture, "Exporting initial blob detection for", 0) VX_SIZES->Iterations(3);

BENCHMARK_MAIN();
