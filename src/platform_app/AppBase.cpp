#include "platform_app/AppBase.h"

#include "core/util/ColourDepth.h"
#include "core/util/ConsolePrint.h"
#include "core/util/CrashPackage.h"
#include "core/util/GlObjectCount.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "platform_app/Clock.h"
#include "platform_app/FramePacer.h"
#include "platform_app/WindowBackend.h"
#include "platform_app/WindowImagePng.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <system_error>

namespace vxapp
{
namespace
{
// Written by the stop-signal handler, so nothing but a lock-free atomic: the first stop
// signal's number, never cleared. Whether it was handed on is the main thread's own note.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
std::atomic<bool> gStopSignalDelivered{false};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnStopSignal(int signalNumber)
{
    int none = 0;
    if (gStopSignal.compare_exchange_strong(none, signalNumber))
        return;
    // The program was already closing and is asked again: it ends now, as the signal's
    // default would have ended it. The signal is blocked while this handler runs and is
    // delivered again as soon as it returns.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    raise(signalNumber);
}
}

void AppBase::InstallStopSignalHandlers()
{
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kStopSignals)
        sigaddset(&action.sa_mask, signalNumber);
    // Interrupted system calls carry on: the note is read between frames.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kStopSignals)
        sigaction(signalNumber, &action, nullptr);
}

void AppBase::IgnoreBrokenPipes()
{
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void AppBase::DeliverStopSignal()
{
    const int signalNumber = gStopSignalDelivered.load() ? 0 : gStopSignal.load();
    if (signalNumber == 0)
        return;
    gStopSignalDelivered = true;
    stopSignal(signalNumber);
}

void AppBase::stopSignal(int signalNumber)
{
    (void)signalNumber;
    quit();
}

AppBase::AppBase() : m_pacer(std::make_unique<FramePacer>()) {}

AppBase::~AppBase()
{
    ReleaseWindows();
}

void AppBase::InstallTerminateHandler()
{
    std::set_terminate([] {
        std::exception_ptr current = std::current_exception();
        if (current)
        {
            const std::type_info* type = abi::__cxa_current_exception_type();
            int status = 0;
            char* demangled = type ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr;
            std::string typeName = demangled ? demangled : (type ? type->name() : "?");
            std::free(demangled);
            std::string what;
            try
            {
                std::rethrow_exception(current);
            }
            catch (const std::exception& e)
            {
                what = e.what();
            }
            catch (...)
            {
            }
            LogMessage("AppBase::onTerminate", LogLevel_Error, "Terminating due to uncaught exception, type: %s, what: %s",
                       typeName.c_str(), what.c_str());
            // The process ends now: tell whoever started it too, and keep the log file whole.
            std::fprintf(stderr, "Terminating due to uncaught exception, type: %s, what: %s\n", typeName.c_str(),
                         what.c_str());
            ConsolePrint("Terminating due to uncaught exception, type: %s", typeName.c_str());
        }
        else
        {
            LogMessage("AppBase::onTerminate", LogLevel_Error, "Terminating due to unknown uncaught exception");
            std::fprintf(stderr, "Terminating due to unknown uncaught exception\n");
            ConsolePrint("Terminating due to unknown uncaught exception");
        }
        std::fflush(stderr);
        if (Logger* logger = GetLogger()) logger->FlushToFile();
        // With a crash package armed the end goes through SIGABRT, whose handler packs the
        // (now flushed) log and the project; whoever waits for the process sees the signal.
        if (CrashPackageArmed()) std::abort();
        std::_Exit(1);
    });
}

void AppBase::ReportStartFailure(std::string reason, const char* fallback)
{
    if (reason.empty()) reason = fallback;
    std::fprintf(stderr, "%s\n", reason.c_str());
    std::fflush(stderr);
    startFailed(reason);
}

int AppBase::run(AppSettings settings)
{
    m_settings = std::move(settings);
    m_frameRate = m_settings.frameRate > 0.0f ? m_settings.frameRate : 60.0f;
    m_limited = m_settings.frameRateLimited;
    if (m_settings.clock)
    {
        m_clock = m_settings.clock;
    }
    else
    {
        m_ownClock = std::make_unique<SteadyClock>();
        m_clock = m_ownClock.get();
    }
    m_origin = m_clock->Now();
    SetColourDepths(m_settings.renderer.colourBitsPerChannel, m_settings.renderer.colourBitsPerChannel);

    m_backend = m_settings.backend ? m_settings.backend : std::shared_ptr<WindowBackend>(MakeWindowBackend(m_settings.headless));
    if (!m_backend->Initialise(m_settings.renderer))
    {
        ReportStartFailure(m_backend->FailureReason(), "The window system did not start");
        m_backend.reset();
        return 1;
    }
    m_backend->SetDisplayChangeHandler([this] { markDisplaysChanged(); });
    // The main window shows once setup has placed and sized it (stored place, full screen):
    // shown at once, it would stand at its first size and grow a moment later.
    WindowFormat mainFormat = m_settings.mainWindow;
    mainFormat.hidden = true;
    AppWindow* main = createWindow(mainFormat);
    if (!main)
    {
        LogMessage("Application", LogLevel_Error, "Failed to create the main window");
        ReportStartFailure(m_backend->FailureReason(), "Cannot create the main window");
        m_backend.reset();
        return 1;
    }
    // From the first context on, every GL object the process makes is counted.
    StartCountingGlObjects();
    ConsolePrint("Windows: %s, GL %s%s", m_backend->GetName(), reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                 m_backend->SwapWaitsForVerticalBlank() ? "" : ", no vertical blank: the frame timer stands in");
    m_refreshRate = MainDisplayRefreshRate();

    // Before the first frame.
    privateSetup();
    m_setupDone = true;
    if (AppWindow* first = getWindow()) first->Show();
    m_signalBecomeActive();
    for (AppWindow* window : getWindows())
        window->DeliverResize();
    m_pacer->Start(getElapsedSeconds());
    // The mode chosen by setup takes effect before the first frame, and the windows' VSync
    // signal tells the application which one is in force.
    ApplyVerticalSync();

    RunFrames();

    // After the last frame.
    shutdown();
    WriteScreenshots();
    m_signalCleanup();
    cleanup();
    ReleaseWindows();
    m_backend.reset();
    return 0;
}

void AppBase::RunFrames()
{
    int previousFrameSyncMode = m_frameSyncMode;
    while (!m_quit)
    {
        RemoveClosedWindows();
        DeliverStopSignal();
        m_budgetUs = ComputeFrameBudgetUs(m_averageFps, m_updateUs, m_drawUs, m_sleepUs);

        const int frameSyncMode = m_frameSyncMode;
        if (frameSyncMode != previousFrameSyncMode)
            m_pacer->RequestReset();
        previousFrameSyncMode = frameSyncMode;

        if (m_displayChangePending)
        {
            m_displayChangePending = false;
            m_refreshRate = MainDisplayRefreshRate();
            m_signalDisplaysChanged();
        }
        if (m_windows.size() != m_appliedWindowCount || m_vsyncMode != m_appliedVSyncMode)
        {
            ApplyVerticalSync();
            m_pacer->RequestReset();
        }

        beginFrame(true);

        double t0 = m_clock->Now();
        privateUpdate();
        stepTimelineAndRate();
        m_updateUs = MicrosecondsBetween(t0, m_clock->Now());

        // Draw every window first, swap them all afterwards.
        // By index: a draw or its signals may open a window (the output windows are opened
        // from the main window's post-draw), which then draws in this frame too.
        int drawTotal = 0;
        for (std::size_t i = 0; i < m_windows.size(); ++i)
        {
            if (m_quit)
                break;
            if (!m_windows[i]->IsClosed())
                DrawWindow(*m_windows[i]);
        }
        // Where a swap waits for the vertical blank, the frame's GPU work is finished before
        // the windows swap, so that they all show it at the same blank. Without one (headless,
        // or a software GL under a virtual display) the work is only sent on: it is done while
        // the next frame is prepared, as a driver's queue would do it, and whatever needs a
        // picture (a swap, a read-back, an upload into a texture still being read) waits for it.
        if (m_backend->SwapWaitsForVerticalBlank())
            glFinish();
        else
            glFlush();
        // Summed wide: each window's time may already be the longest an int holds.
        int64_t drawSum = 0;
        for (const auto& window : m_windows)
            drawSum += window->GetDrawTimeUs();
        drawTotal = static_cast<int>(std::clamp<int64_t>(drawSum, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
        m_drawUs = drawTotal;

        m_drawPhase.fetch_add(1);
        afterDraw();

        // A window whose frame is the one it shows keeps it: no swap.
        bool synchronisedSwap = false;
        for (std::size_t i = 0; i < m_windows.size(); ++i)
        {
            if (m_quit)
                break;
            if (m_windows[i]->IsClosed() || m_windows[i]->TakeKeptShownFrame())
                continue;
            m_windows[i]->MakeContextCurrent();
            m_windows[i]->SwapBuffers();
            synchronisedSwap |= m_windows[i]->GetSwapInterval() == 1;
        }

        // Read once, here where it is used, so that a rate set during update takes effect
        // with the reset it causes. A synchronised swap that waited for no vertical blank
        // leaves the waiting to the timer, which then never catches up on missed periods; so
        // does a frame in which no synchronised window swapped.
        bool synchronised = false;
        for (AppWindow* window : getWindows())
            synchronised |= window->GetSwapInterval() == 1;
        const bool standIn =
            TimerStandsInForVerticalBlank(synchronised, m_backend->SwapWaitsForVerticalBlank() && synchronisedSwap);
        const double period = FramePeriod(m_frameRate, m_limited, standIn, m_refreshRate);
        const double now = getElapsedSeconds();
        const double next = m_pacer->Advance(now, period, m_limited || standIn);
        std::size_t openWindows = getNumWindows();
        if (!m_settings.unpacedFrames &&
            ShouldSleepOnTimer(now, next, m_limited, m_vsyncMode, static_cast<int>(openWindows), standIn))
        {
            m_sleepUs = MicrosecondsBetween(now, next);
            m_backend->WaitUntil(m_origin + next, *m_clock, [this] { return m_quit; });
        }
        else
        {
            m_sleepUs = 0;
            m_backend->PollEvents();
        }

        if (frameSyncMode != 1)
            m_frameNumber.fetch_add(1);
        m_drawPhase.fetch_add(1);
        notifyFrameEnd();
        emitFrameEnd();

        ++m_framesRun;
        if (m_settings.exitAfterFrames > 0 && m_framesRun >= m_settings.exitAfterFrames)
            m_quit = true;
    }
}

void AppBase::ApplyVerticalSync()
{
    std::vector<int> intervals = SwapIntervalsForMode(m_vsyncMode, m_windows.size());
    for (std::size_t i = 0; i < intervals.size() && i < m_windows.size(); ++i)
    {
        AppWindow& window = *m_windows[i];
        window.MakeContextCurrent();
        window.SetSwapInterval(intervals[i]);
        window.DeliverVSync(intervals[i]);
    }
    m_appliedWindowCount = m_windows.size();
    m_appliedVSyncMode = m_vsyncMode;
}

void AppBase::DrawWindow(AppWindow& window)
{
    if (!m_setupDone)
        return;
    window.MakeContextCurrent();
    double t0 = m_clock->Now();
    window.GetSignalDraw()();
    draw(window.GetId());
    window.GetSignalPostDraw()();
    window.SetDrawTimeUs(MicrosecondsBetween(t0, m_clock->Now()));
}

void AppBase::privateSetup()
{
    setup();
}

void AppBase::beginFrame(bool makeMainContextCurrent)
{
    ++m_frameCount;
    pollNetwork();
    if (makeMainContextCurrent && !m_windows.empty())
        m_windows.front()->MakeContextCurrent();
}

void AppBase::privateUpdate()
{
    m_signalUpdate();
    update();
}

void AppBase::stepTimelineAndRate()
{
    const double now = getElapsedSeconds();
    if (now - m_lastSampleTime > m_sampleInterval)
    {
        m_averageFps = static_cast<float>((m_frameCount - m_lastSampleFrame) / (now - m_lastSampleTime));
        m_lastSampleTime = now;
        m_lastSampleFrame = m_frameCount;
    }
}

void AppBase::emitFrameEnd()
{
    m_signalFrameEnd();
}

void AppBase::notifyFrameEnd()
{
    std::lock_guard<std::mutex> lock(m_framePhaseMutex);
    m_frameEndCondition.notify_all();
}

void AppBase::afterDraw()
{
    postDraw();
    std::lock_guard<std::mutex> lock(m_framePhaseMutex);
    m_postDrawCondition.notify_all();
}

void AppBase::wakeFrameWaiters()
{
    std::lock_guard<std::mutex> lock(m_framePhaseMutex);
    m_drawPhase.fetch_add(1);
    m_frameEndCondition.notify_all();
    m_postDrawCondition.notify_all();
}

bool AppBase::waitForFrameEnd(int seenDrawPhase, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_framePhaseMutex);
    return m_frameEndCondition.wait_for(lock, timeout, [&] { return m_drawPhase.load() != seenDrawPhase; });
}

bool AppBase::waitForPostDraw(int seenDrawPhase, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_framePhaseMutex);
    return m_postDrawCondition.wait_for(lock, timeout, [&] { return m_drawPhase.load() != seenDrawPhase; });
}

void AppBase::quit()
{
    if (m_signalShouldQuit())
        m_quit = true;
}

void AppBase::setFrameRate(float rate)
{
    if (!(rate > 0.0f))
    {
        LogMessage("Application", LogLevel_Warning, "Frame rate %g refused; keeping %g", static_cast<double>(rate),
                   static_cast<double>(m_frameRate));
        return;
    }
    m_frameRate = rate;
    m_pacer->RequestReset();
}

double AppBase::getElapsedSeconds() const
{
    return m_clock ? m_clock->Now() - m_origin : 0.0;
}

LoopTimes AppBase::getLoopTimes() const
{
    return LoopTimes{m_updateUs.load(), m_drawUs.load(), m_sleepUs.load(), m_budgetUs.load()};
}

double AppBase::getNextFrameTime() const
{
    return m_pacer->NextFrameTime();
}

AppWindow* AppBase::createWindow(const WindowFormat& format)
{
    if (!m_backend)
        return nullptr;
    const bool first = m_windows.empty();
    std::unique_ptr<AppWindow> window = m_backend->CreateAppWindow(format, m_nextWindowId);
    if (!window)
        return nullptr;
    ++m_nextWindowId;
    if (first)
        window->SetSwapInterval(1); // a desktop window starts synchronised
    if (!m_settings.screenshotFolder.empty())
        window->SetKeepShownFrame(true);
    AttachWindow(*window);
    m_windows.push_back(std::move(window));
    AppWindow* created = m_windows.back().get();
    if (m_setupDone)
        created->DeliverResize();
    return created;
}

void AppBase::AttachWindow(AppWindow& window)
{
    AppWindow::OwnerHooks hooks;
    hooks.resized = [this](AppWindow& resized) {
        // The default resize: the viewport covers the window's client area.
        resized.MakeContextCurrent();
        glViewport(0, 0, resized.GetWidth(), resized.GetHeight());
        resize();
    };
    hooks.filesDropped = [this](const FileDropEvent& event) { fileDrop(event); };
    hooks.closed = [this](AppWindow& closed) { OnWindowClosed(closed); };
    window.SetOwnerHooks(std::move(hooks));
}

void AppBase::OnWindowClosed(AppWindow& window)
{
    if (!m_settings.screenshotFolder.empty())
    {
        WindowImage image;
        if (window.ReadShownFrame(image))
            m_closedWindowFrames[window.GetId()] = std::move(image);
    }
    if (m_settings.quitOnLastWindowClose && getNumWindows() == 0)
        m_quit = true;
}

void AppBase::RemoveClosedWindows()
{
    for (auto it = m_windows.begin(); it != m_windows.end();)
    {
        if ((*it)->IsClosed())
            it = m_windows.erase(it);
        else
            ++it;
    }
}

void AppBase::ReleaseWindows()
{
    // Output windows first, the window that carries the shared context last.
    while (!m_windows.empty())
        m_windows.pop_back();
}

AppWindow* AppBase::getWindow() const
{
    for (const auto& window : m_windows)
        if (!window->IsClosed())
            return window.get();
    return nullptr;
}

AppWindow* AppBase::getWindowById(int id) const
{
    for (const auto& window : m_windows)
        if (window->GetId() == id && !window->IsClosed())
            return window.get();
    return nullptr;
}

std::vector<AppWindow*> AppBase::getWindows() const
{
    std::vector<AppWindow*> out;
    for (const auto& window : m_windows)
        if (!window->IsClosed())
            out.push_back(window.get());
    return out;
}

std::size_t AppBase::getNumWindows() const
{
    std::size_t count = 0;
    for (const auto& window : m_windows)
        if (!window->IsClosed())
            ++count;
    return count;
}

void AppBase::makeWindowContextCurrent(int windowIndex)
{
    if (AppWindow* window = getWindowById(windowIndex))
        window->MakeContextCurrent();
}

std::vector<DisplayInfo> AppBase::getDisplays() const
{
    return m_backend ? m_backend->GetDisplays() : std::vector<DisplayInfo>{};
}

int DisplayIndexUnder(const std::vector<DisplayInfo>& displays, int x, int y, int width, int height)
{
    int best = -1;
    long long bestArea = 0;
    for (std::size_t i = 0; i < displays.size(); ++i)
    {
        const DisplayInfo& d = displays[i];
        const long long w = std::min<long long>(1LL * x + width, 1LL * d.x + d.width) - std::max(x, d.x);
        const long long h = std::min<long long>(1LL * y + height, 1LL * d.y + d.height) - std::max(y, d.y);
        if (w <= 0 || h <= 0) continue;
        if (w * h > bestArea)
        {
            bestArea = w * h;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int AppBase::getDisplayIndexOf(const AppWindow& window) const
{
    return DisplayIndexUnder(getDisplays(), window.GetPosX(), window.GetPosY(), window.GetWidth(), window.GetHeight());
}

float AppBase::MainDisplayRefreshRate() const
{
    std::vector<DisplayInfo> displays = getDisplays();
    return !displays.empty() && displays.front().refreshRate > 0.0f ? displays.front().refreshRate : 60.0f;
}

bool AppBase::isHeadless() const
{
    return m_backend && m_backend->IsHeadless();
}

void AppBase::WriteScreenshots()
{
    if (m_settings.screenshotFolder.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(m_settings.screenshotFolder, error);
    if (error)
    {
        LogMessage("Filesystem", LogLevel_Error, "Cannot create \"%s\": %s",
                   m_settings.screenshotFolder.string().c_str(), error.message().c_str());
        return;
    }
    std::map<int, WindowImage> frames = std::move(m_closedWindowFrames);
    for (AppWindow* window : getWindows())
    {
        WindowImage image;
        if (window->ReadShownFrame(image))
            frames[window->GetId()] = std::move(image);
    }
    for (const auto& [id, image] : frames)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "window_%d.png", id);
        WriteWindowImagePng(m_settings.screenshotFolder / name, image);
    }
}
}
