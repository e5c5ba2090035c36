// The Okul tests' stage: real projectors with their calibration output on a headless GL
// context, an output window's record that shows each of them, the Okul controller as the
// program makes it, and an Okul camera of the tests that answers a frame request with the
// picture a projector's output holds (read back from GL), so that a capture photographs exactly
// what the projector shows.
#pragma once

#include "stage/objects/ProjectorTestKit.h"

#include "calibration/CalibrationRegistration.h"
#include "calibration/okul/OkulCameraLinks.h"
#include "calibration/okul/OkulController.h"
#include "calibration/okul/OkulSession.h"
#include "calibration/okul2/Okul2Points.h"
#include "core/object/UndoApplier.h"
#include "core/util/LogMessage.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/VpCaptureDevice.h"
#include "support/TestFolders.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/StepUntil.h"

namespace okultest
{
// A picture a run is to write, held while it is written: a named pipe stands where the file goes,
// its buffer already full, so that the run's write of that picture waits until the test lets it
// go. The pipe is not a file: what is written into it never lands on disk. Held() is true while
// the run has the pipe open to write; Release() ends the hold and the pipe is read to its end;
// HoldEnded() says whether the hold is over. So that a build whose stop waits for the write never
// hangs the test, the hold also ends by itself a few seconds after the write began.
class HeldPicture
{
public:
    explicit HeldPicture(const std::filesystem::path& file)
        : m_path(std::filesystem::weakly_canonical(file.parent_path()) / file.filename())
    {
        m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
        if (!m_made) return;
        m_read = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
        const int fill = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
        if (m_read < 0 || fill < 0)
        {
            if (fill >= 0) ::close(fill);
            m_made = false;
            return;
        }
        // One page of buffer, filled: the run's first write into the pipe waits.
        ::fcntl(fill, F_SETPIPE_SZ, 4096);
        const std::string filler(4096, '\0');
        m_filled = ::write(fill, filler.data(), filler.size()) == static_cast<ssize_t>(filler.size());
        ::close(fill);
        m_reader = std::thread([this] {
            std::unique_lock lock(m_mutex);
            // Until the test lets go, or a few seconds after the run began to write.
            while (!m_released)
            {
                if (m_writeBegan && std::chrono::steady_clock::now() - m_writeBegan.value() > std::chrono::seconds(5))
                    break;
                m_changed.wait_for(lock, std::chrono::milliseconds(5));
                if (!m_writeBegan && Held()) m_writeBegan = std::chrono::steady_clock::now();
            }
            lock.unlock();
            m_holdEnded = true;
            // Read to the end: the run's writer, if any, closes the pipe after its last byte.
            ::fcntl(m_read, F_SETFL, ::fcntl(m_read, F_GETFL) & ~O_NONBLOCK);
            char buffer[4096];
            while (::read(m_read, buffer, sizeof buffer) > 0)
            {
            }
            // A run that comes to the name later writes a file of its own.
            std::error_code error;
            std::filesystem::remove(m_path, error);
            m_drained = true;
        });
    }
    ~HeldPicture()
    {
        Release();
        if (m_reader.joinable()) m_reader.join();
        if (m_read >= 0) ::close(m_read);
        std::error_code error;
        if (m_made && !m_drained) std::filesystem::remove(m_path, error);
    }
    HeldPicture(const HeldPicture&) = delete;
    HeldPicture& operator=(const HeldPicture&) = delete;

    bool Ready() const { return m_made && m_filled; }
    // The run has the pipe open to write (this process holds it open more than once: the test's
    // own reading end and the run's writing one).
    bool Held() const
    {
        int open = 0;
        std::error_code error;
        for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
        {
            std::error_code link;
            if (std::filesystem::read_symlink(it->path(), link) == m_path) ++open;
        }
        return open > 1;
    }
    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }
    // Lets go and waits until the picture was read to its end.
    void ReleaseAndWait()
    {
        Release();
        if (m_reader.joinable()) m_reader.join();
    }
    // The hold is over (let go by the test or ended by itself): the writer may go on from here.
    bool HoldEnded() const { return m_holdEnded.load(); }

private:
    std::filesystem::path m_path;
    bool m_made = false, m_filled = false;
    int m_read = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    std::optional<std::chrono::steady_clock::time_point> m_writeBegan;
    std::atomic<bool> m_holdEnded{false}, m_drained{false};
    std::thread m_reader;
};

// A projector's picture with its first row at the top.
inline cv::Mat Picture(VProjector& p)
{
    GlFboRef fbo = p.CurrentFramebuffer();
    if (!fbo) return {};
    cv::Mat rgba(fbo->GetHeight(), fbo->GetWidth(), CV_8UC4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, fbo->GetWidth(), fbo->GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    cv::Mat flipped;
    cv::flip(rgba, flipped, 0);
    return flipped;
}

class TestOkulCamera : public VpCaptureDevice
{
public:
    TestOkulCamera(uint32_t id, const glm::vec3& position) : VpCaptureDevice(id, position, glm::vec3(0.2f, 0.8f, 0.4f))
    {
        Type = ViewportActorType_Okul;
    }
    // One frame step: a requested frame is the watched projector's picture, grey unless the
    // camera hands over colour frames.
    void Step()
    {
        if (capture.load() != OkulCamera_FrameRequested || !answers) return;
        cv::Mat picture = watched ? Picture(*watched) : cv::Mat();
        {
            std::lock_guard<std::mutex> lock(frameMutex);
            const bool blank =
                std::find(blankFrames.begin(), blankFrames.end(), framesTaken) != blankFrames.end();
            if (picture.empty() || delivers == 0 || blank)
                lastFrame.release();
            else if (delivers == 1)
                cv::cvtColor(picture, lastFrame, cv::COLOR_RGBA2GRAY);
            else if (delivers == 3)
                cv::cvtColor(picture, lastFrame, cv::COLOR_RGBA2BGR);
            else
                lastFrame = picture.clone();
        }
        ++framesTaken;
        capture = OkulCamera_Ready;
    }

    bool okul = true;
    int32_t device = OkulDevice_Streaming;
    bool answers = true;
    // The channels of the frames it hands over (0: it answers without a picture).
    int delivers = 1;
    // The frames (counted from 0) it answers without a picture, as a camera that dropped them.
    std::vector<int> blankFrames;
    std::atomic<int32_t> capture{0};
    std::mutex frameMutex;
    cv::Mat lastFrame;
    VProjector* watched = nullptr;
    int framesTaken = 0;
    std::vector<uint32_t> seen;
    std::vector<OkulCameraPoint> manual, automated;
    bool unprojects = true;
};

inline TestOkulCamera* AsTestCamera(ViewportActor& a) { return dynamic_cast<TestOkulCamera*>(&a); }

inline void BindTestCameraLinks()
{
    OkulCameraLinks& l = GetOkulCameraLinks();
    l.takesPart = [](ViewportActor& a) { return AsTestCamera(a) && AsTestCamera(a)->okul; };
    l.setTakesPart = [](ViewportActor& a, bool on) { if (auto* c = AsTestCamera(a)) c->okul = on; };
    l.commitTakesPart = l.setTakesPart;
    l.deviceState = [](ViewportActor& a) { return AsTestCamera(a) ? AsTestCamera(a)->device : 0; };
    l.setCaptureMode = [](ViewportActor&, bool) {};
    l.captureState = [](ViewportActor& a) -> std::atomic<int32_t>* { return AsTestCamera(a) ? &AsTestCamera(a)->capture : nullptr; };
    l.setFrameIndex = [](ViewportActor&, int32_t) {};
    l.copyLastFrame = [](ViewportActor& a, cv::Mat& out) {
        auto* c = AsTestCamera(a);
        if (!c) return false;
        std::lock_guard<std::mutex> lock(c->frameMutex);
        out = c->lastFrame.clone();
        return !out.empty();
    };
    l.takeVirtualRender = [](ViewportActor&, cv::Mat&) { return false; };
    l.projectors = [](ViewportActor& a) { return AsTestCamera(a) ? AsTestCamera(a)->seen : std::vector<uint32_t>{}; };
    l.setProjectors = [](ViewportActor& a, std::vector<uint32_t> ids) { if (auto* c = AsTestCamera(a)) c->seen = std::move(ids); };
    l.points = [](ViewportActor& a, bool manual) {
        auto* c = AsTestCamera(a);
        return c ? (manual ? c->manual : c->automated) : std::vector<OkulCameraPoint>{};
    };
    l.movePoint = [](ViewportActor& a, bool manual, int i, const OkulCameraPoint& p) {
        auto* c = AsTestCamera(a);
        auto& list = manual ? c->manual : c->automated;
        if (i < 0 || i >= static_cast<int>(list.size())) return false;
        list[static_cast<size_t>(i)] = p;
        return true;
    };
    l.addManualPoint = [](ViewportActor& a, const OkulCameraPoint& p) {
        AsTestCamera(a)->manual.push_back(p);
        return true;
    };
    l.removePoint = [](ViewportActor& a, bool manual, int i) {
        auto& list = manual ? AsTestCamera(a)->manual : AsTestCamera(a)->automated;
        if (i < 0 || i >= static_cast<int>(list.size())) return false;
        list.erase(list.begin() + i);
        return true;
    };
    l.clearPoints = [](ViewportActor& a, bool manual) { (manual ? AsTestCamera(a)->manual : AsTestCamera(a)->automated).clear(); };
    l.setAutoPoints = [](ViewportActor& a, const std::vector<OkulCameraPoint>& p) { AsTestCamera(a)->automated = p; };
    // The scene is the plane z = 0 seen straight on, one metre per image.
    l.unproject = [](ViewportActor& a, glm::vec2 n, glm::vec3& world, glm::vec2& corrected) {
        if (!AsTestCamera(a)->unprojects) return false;
        world = glm::vec3(n.x, n.y, 0.0f);
        corrected = n;
        return true;
    };
}

class OkulTest : public projectortest::ProjectorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProjectorFixture::SetUp());
        SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
        link = nullptr;
        // The points' own undo events, as the calibration's registration installs them.
        for (int32_t kind : kPosePointKinds) RegisterObjectUndoHandlers(kind, CalibrationPointUndoHandlers(kind));
        okul = std::make_unique<OkulController>();
        SetOkulController(okul.get());
        okul->workingFolderOverride = folders.DataDir() / "okul";
        okul->waitLimitMs = 20000;
        BindTestCameraLinks();
        outputs = CreateVideoOutputController(nullptr);
    }
    void TearDown() override
    {
        if (okul) okul->UserAbort = true;
        okul.reset();
        SetOkulController(nullptr);
        OkulSession().reset();
        ClearOkulProjectorBindings();
        RunOkulMainThreadCalls();
        GetOkulCameraLinks() = OkulCameraLinks{};
        sources.clear();
        DestroyVideoOutputController();
        ProjectorFixture::TearDown();
        for (int32_t kind : kPosePointKinds) UnregisterObjectUndoHandlers(kind);
    }

public:
    VProjector* AddPlainProjector()
    {
        VProjector* p = AddProjector();
        p->Okul.SetSilently(true);
        return p;
    }
    VProjector* AddMappedProjector(const char* name, glm::ivec2 resolution, bool bound = true)
    {
        VProjector* p = AddPlainProjector();
        p->Name.SetText(name);
        p->Resolution.SetSilently(resolution);
        p->UpdateFrame();
        VideoOutput* output = outputs->AddVideoOutput(resolution.x, resolution.y);
        sources.push_back(std::make_unique<ContentSource>(p));
        std::vector<InputContentArea*> inputs{sources.back()->DefaultArea};
        output->AddBlocks(inputs, glm::vec2(0.0f), false);
        output->Bound.SetSilently(bound);
        return p;
    }
    TestOkulCamera* AddCamera(const char* name, VProjector* watched, glm::ivec2 resolution = {64, 32})
    {
        auto* c = CreateObjectWithNewId<TestOkulCamera>(glm::vec3(0.0f));
        c->Name.SetText(name);
        c->Resolution.SetSilently(resolution);
        c->watched = watched;
        root->AddActor(c);
        return c;
    }
    // One frame of the program as far as a run needs it: the controller's step, every
    // projector's and camera's step, each output presenting its frame.
    void Frame()
    {
        okul->Update();
        for (VProjector* p : StageProjectors()) p->UpdateFrame();
        for (VideoOutput* o : outputs->Outputs)
            if (o) o->NotePresentedFrame();
        for (ViewportActor* c : OkulCameras(false))
            if (auto* t = AsTestCamera(*c)) t->Step();
    }
    // Frames until the capture has come back to idle; false when it never did.
    bool FramesUntilGrabIdle()
    {
        return vxtest::StepUntil([&] { return okul->GrabState.load() == OkulGrab_Idle; }, [&] { Frame(); });
    }

    vxtest::ScopedAppFolders folders;
    std::unique_ptr<OkulController> okul;
    VideoOutputController* outputs = nullptr;
    std::vector<std::unique_ptr<ContentSource>> sources;
};
}  // namespace okultest
