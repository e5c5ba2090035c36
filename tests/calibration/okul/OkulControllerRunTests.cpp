// A whole Okul calibration through the controller: a real projector shows its Gray-code
// patterns, a camera photographs them, the bound worker decodes and calibrates, and the frame
// step applies the pose in one undo step. Built with the controller's tests (their stage kit).
#if __has_include("calibration/okul/OkulTestKit.h")

#include "calibration/okul/OkulTestKit.h"
#include "calibration/okul/OkulRigKit.h"
#include "calibration/okul/OkulDetachedStep.h"
#include "calibration/okul/OkulRegistration.h"
#include "calibration/okul/OkulWorkerBinding.h"
#include "core/wiring/Registrar.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "stage/ObjectsWindow.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include "support/StepUntil.h"

namespace
{
class OkulRunTest : public okultest::OkulTest
{
protected:
    // A stopped run's calibration goes on by itself on its own thread: it ends before the next
    // test, whose waits count the steps still running and would count it as their own.
    void TearDown() override
    {
        EXPECT_TRUE(vxtest::StepUntil([] { return OkulDetachedStepsRunning() == 0; },
                                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }))
            << "a calibration left running never ended";
        okultest::OkulTest::TearDown();
    }
    // Frames until the calibration has ended and been cleaned up; false when it never did.
    bool FramesUntilCalibrated()
    {
        return vxtest::StepUntil([&] { return okul->CalibrationStage.load() == 0 && !okul->WorkerThread; },
                                 [&] { Frame(); });
    }
    void DeleteDuringARun(bool camerasGo);
    // A run whose projector calibration lasts: a hundred thousand points. True once the
    // calibration runs (or, should it run on the worker's own thread, once its first answer is
    // logged). A step counted at stage 7 is the calibration: the picture written just before it
    // is off the count before the run goes on.
    bool StartALongCalibration();
    void StopDuringTheCalibration(bool tearDown);
    VProjector* projector = nullptr;
    glm::vec3 startPosition{0.4f, 1.8f, 6.0f};
};
} // namespace

// The camera sees the projector's picture pixel for pixel; its points lie on the rays of the
// true projector at depths from 3 to 7 m. The projector starts 20 cm and 3° off that pose and
// ends on it within 10 mm, 0.1° and 0.1° of horizontal angle; one undo puts it back.
TEST_F(OkulRunTest, CalibrationMovesTheProjectorOntoItsTruePoseInOneUndoStep)
{
    BindOkulWorker(*okul);
    const glm::ivec2 size{320, 180};
    VProjector* p = AddMappedProjector("P1", size);
    graycoderig::Device truth;
    truth.size = size;
    truth.focal = 0.5 * size.x / std::tan(0.5 * 50.0 * graycoderig::kPi / 180.0);
    truth.cx = 0.5 * size.x;
    truth.cy = 0.5 * size.y;
    truth.position = {0.4, 1.8, 6.0};
    truth.orientation = graycoderig::LookAt(truth.position, {0.0, 1.0, 0.0}, 1.0);

    const glm::vec3 startPosition = glm::vec3(truth.position) + glm::vec3(0.2f, 0.0f, 0.0f);
    const glm::quat startOrientation =
        glm::normalize(glm::quat(truth.orientation) * glm::angleAxis(glm::radians(3.0f), glm::vec3(0, 1, 0)));
    p->Position.SetSilently(startPosition);
    p->Rotation.SetSilently(startOrientation);
    p->HFov.SetSilently(60.0f);
    p->OnOwnPropertyChanged(PropId_HFov);
    p->UpdateWorldMatrix();

    okultest::TestOkulCamera* camera = AddCamera("C1", p, size);
    cv::RNG rng(3);
    for (int y = 14; y < size.y - 14; y += 12)
        for (int x = 14; x < size.x - 14; x += 12)
        {
            const double depth = rng.uniform(3.0, 7.0);
            const glm::dvec3 dir((x - truth.cx) / truth.focal, -(y - truth.cy) / truth.focal, -1.0);
            OkulCameraPoint point;
            point.world = glm::vec3(truth.position + truth.orientation * (dir * depth));
            point.position = {(x + 0.5f) / size.x, (y + 0.5f) / size.y};
            camera->automated.push_back(point);
        }

    const size_t historyBefore = undo->History().size();
    ASSERT_TRUE(okul->StartCalibrationWorker(true));
    ASSERT_TRUE(FramesUntilCalibrated());
    const std::string log = okul->LogText();
    EXPECT_NE(log.find("Success!"), std::string::npos) << log;
    EXPECT_NE(log.find("Calibration finished."), std::string::npos) << log;
    EXPECT_EQ(log.find("Error while calibrating"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(okul->WorkingFolder() / "Stage1_CameraImages" / "OkulCalibrationPairs.json"));

    const double position = glm::length(glm::dvec3(p->GetWorldPosition()) - truth.position);
    const double angle = graycoderig::AngleBetweenDegrees(glm::dquat(glm::quat_cast(glm::mat3(p->WorldMatrix))),
                                                      truth.orientation);
    std::printf("[ okul run ] position %.3f mm, angle %.4f deg, HFOV %.4f deg\n", position * 1000.0, angle,
                std::abs(p->HFov.current - truth.HFovDegrees()));
    EXPECT_LT(position, 0.010);
    EXPECT_LT(angle, 0.1);
    EXPECT_NEAR(p->HFov.current, truth.HFovDegrees(), 0.1);
    EXPECT_EQ(undo->History().size(), historyBefore + 1);
    EXPECT_EQ(p->CalibrationMode(), 0) << "the calibration output is off again";

    ASSERT_TRUE(undo->Undo());
    EXPECT_LT(glm::length(p->Position.current - startPosition), 1e-4f);
    EXPECT_NEAR(p->HFov.current, 60.0f, 1e-3f);
}

// The camera or the projector of a run deleted while the run captures, through the removal
// step the Okul registration plugs in: the run is stopped and waited for before the object is
// freed, the window says why (and blames no time-out), the projector keeps its pose and the
// program goes on. Under the
// sanitizer build the same runs are clean.
void OkulRunTest::DeleteDuringARun(bool camerasGo)
{
    Registrar registrar;
    RegisterOkulController(registrar);
    BindOkulWorker(*okul);
    const glm::ivec2 size{320, 180};
    VProjector* p = AddMappedProjector("P1", size);
    const glm::vec3 position(0.4f, 1.8f, 6.0f);
    p->Position.SetSilently(position);
    p->UpdateWorldMatrix();
    okultest::TestOkulCamera* camera = AddCamera("C1", p, size);
    for (int y = 14; y < size.y - 14; y += 24)
        for (int x = 14; x < size.x - 14; x += 24)
        {
            OkulCameraPoint point;
            point.world = glm::vec3(0.01f * x, 0.01f * y, 0.0f);
            point.position = {(x + 0.5f) / size.x, (y + 0.5f) / size.y};
            camera->automated.push_back(point);
        }
    ASSERT_TRUE(okul->StartCalibrationWorker(true)) << okul->LogText();
    for (int frame = 0; frame < 8; ++frame) Frame();
    ASSERT_TRUE(okul->WorkerRunning.load()) << "the run is still capturing";

    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(camerasGo ? static_cast<ViewportActor*>(camera) : static_cast<ViewportActor*>(p), false, false);
    const std::string name = camerasGo ? "C1" : "P1";
    DeleteSelectionAsUndoStep();
    EXPECT_FALSE(okul->WorkerRunning.load()) << "the run ended before the object went";
    ASSERT_TRUE(FramesUntilCalibrated());
    const std::string log = okul->LogText();
    EXPECT_NE(log.find("Run stopped: \"" + name + "\" was removed."), std::string::npos) << log;
    EXPECT_EQ(log.find("Timeout reached"), std::string::npos) << "a stop is no time-out\n" << log;
    EXPECT_EQ(log.find("Success!"), std::string::npos) << log;
    if (camerasGo)
    {
        EXPECT_LT(glm::length(p->Position.current - position), 1e-6f) << "the projector kept its pose";
    }
    objects.ClearSelection();
}

TEST_F(OkulRunTest, DeletingTheCameraOfARunStopsItAndTheWindowSaysWhy) { DeleteDuringARun(true); }

TEST_F(OkulRunTest, DeletingTheProjectorOfARunStopsItAndTheWindowSaysWhy) { DeleteDuringARun(false); }

bool OkulRunTest::StartALongCalibration()
{
    BindOkulWorker(*okul);
    const glm::ivec2 size{640, 360};
    projector = AddMappedProjector("P1", size);
    projector->Position.SetSilently(startPosition);
    projector->UpdateWorldMatrix();
    okultest::TestOkulCamera* camera = AddCamera("C1", projector, size);
    for (int y = 14; y < size.y - 14; y += 2)
        for (int x = 14; x < size.x - 14; ++x)
        {
            OkulCameraPoint point;
            point.world = glm::vec3(0.01f * x, 0.01f * y, 0.0f);
            point.position = {(x + 0.5f) / size.x, (y + 0.5f) / size.y};
            camera->automated.push_back(point);
        }
    okul->Kernel = 4;
    if (!okul->StartCalibrationWorker(true)) return false;
    return vxtest::StepUntil(
        [&] {
            return (okul->ProjectorStage.load() == 7 && OkulDetachedStepsRunning() > 0) ||
                   okul->LogText().find("Reprojection error") != std::string::npos || !okul->WorkerRunning.load();
        },
        [&] { Frame(); });
}

// A stop while the projector's calibration runs (OpenCV's, which cannot be broken into): File >
// New, through the project reset's steps as the Okul registration plugs them in, or the
// controller's own end (the program quitting). Either comes back while the calibration still
// runs, takes none of its answer and moves no projector; the calibration ends by itself.
void OkulRunTest::StopDuringTheCalibration(bool tearDown)
{
    CapturedLog captured;
    Registrar registrar;
    RegisterOkulController(registrar);
    ASSERT_TRUE(StartALongCalibration()) << okul->LogText();
    ASSERT_TRUE(okul->WorkerRunning.load()) << okul->LogText();
    std::vector<Registrar::ResetEntry> resets = registrar.Resets();
    std::stable_sort(resets.begin(), resets.end(), [](const auto& x, const auto& y) { return x.step < y.step; });
    if (tearDown)
    {
        okul.reset();
        SetOkulController(nullptr);
    }
    else
        for (const Registrar::ResetEntry& step : resets) step.work();
    EXPECT_GT(OkulDetachedStepsRunning(), 0) << "the stop waited for the calibration to end";
    if (!tearDown)
    {
        EXPECT_FALSE(okul->WorkerRunning.load());
        const std::string log = okul->LogText();
        EXPECT_EQ(log.find("Reprojection error"), std::string::npos) << "a calibration's answer was taken\n" << log;
        EXPECT_EQ(log.find("Success!"), std::string::npos) << log;
        ASSERT_TRUE(FramesUntilCalibrated());
    }
    EXPECT_LT(glm::length(projector->Position.current - startPosition), 1e-6f) << "the projector kept its pose";
    EXPECT_TRUE(vxtest::StepUntil([] { return OkulDetachedStepsRunning() == 0; },
                                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }))
        << "the calibration never ended";
    EXPECT_FALSE(captured.Has("Okul", "Reprojection error")) << "a calibration's answer was taken after the stop";
}

// A run of two projectors: the first one's group has too few points and is done at once, the
// second one's calibration lasts. The first projector is deleted while the second calibrates:
// the run stops, and the answer it already holds for the deleted projector is given to no
// object when the run ends; the deletion stays the last undo step and undoing it brings the
// projector back.
TEST_F(OkulRunTest, AProjectorDeletedAfterItsGroupWasDoneTakesNoAnswerOfTheStoppedRun)
{
    Registrar registrar;
    RegisterOkulController(registrar);
    BindOkulWorker(*okul);
    VProjector* first = AddMappedProjector("P1", {320, 180});
    const uint32_t firstId = first->VXId();
    okultest::TestOkulCamera* few = AddCamera("C1", first, {320, 180});
    for (int i = 0; i < 3; ++i)
    {
        OkulCameraPoint point;
        point.world = glm::vec3(0.1f * i, 0.0f, 0.0f);
        point.position = {0.25f + 0.2f * i, 0.5f};
        few->automated.push_back(point);
    }
    const glm::ivec2 size{640, 360};
    projector = AddMappedProjector("P2", size);
    okultest::TestOkulCamera* many = AddCamera("C2", projector, size);
    for (int y = 14; y < size.y - 14; y += 2)
        for (int x = 14; x < size.x - 14; ++x)
        {
            OkulCameraPoint point;
            point.world = glm::vec3(0.01f * x, 0.01f * y, 0.0f);
            point.position = {(x + 0.5f) / size.x, (y + 0.5f) / size.y};
            many->automated.push_back(point);
        }
    // Each camera sees its own projector.
    okul->Expert = true;
    few->seen = {first->VXId()};
    many->seen = {projector->VXId()};
    okul->Kernel = 4;
    ASSERT_TRUE(okul->StartCalibrationWorker(true)) << okul->LogText();
    ASSERT_TRUE(vxtest::StepUntil(
        [&] {
            return (okul->ProjectorStage.load() == 7 && OkulDetachedStepsRunning() > 0 &&
                    okul->LogText().find("Calibrating \"P2\".") != std::string::npos) ||
                   !okul->WorkerRunning.load();
        },
        [&] { Frame(); }));
    ASSERT_TRUE(okul->WorkerRunning.load()) << okul->LogText();
    ASSERT_NE(okul->LogText().find("Insufficient number of points found for \"P1\"."), std::string::npos)
        << okul->LogText();

    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(first, false, false);
    DeleteSelectionAsUndoStep();
    objects.ClearSelection();
    first = nullptr;
    ASSERT_EQ(FindObjectById(firstId), nullptr);
    const size_t history = undo->History().size();
    ASSERT_TRUE(FramesUntilCalibrated());
    const std::string log = okul->LogText();
    EXPECT_NE(log.find("Run stopped: \"P1\" was removed."), std::string::npos) << log;
    EXPECT_EQ(undo->History().size(), history) << "the stopped run recorded a step\n" << log;
    ASSERT_TRUE(undo->Undo());
    EXPECT_NE(dynamic_cast<VProjector*>(FindObjectById(firstId)), nullptr) << "undo brings the deleted projector back";
    EXPECT_TRUE(vxtest::StepUntil([] { return OkulDetachedStepsRunning() == 0; },
                                  [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }));
}

TEST_F(OkulRunTest, FileNewDuringTheProjectorsCalibrationComesBackWhileItRunsAndTakesNoneOfIt)
{
    StopDuringTheCalibration(false);
}

TEST_F(OkulRunTest, TheControllersEndDuringTheProjectorsCalibrationComesBackWhileItRuns)
{
    StopDuringTheCalibration(true);
}

#endif
