// The application base and its run loop. The real application derives from AppBase and
// overrides the hooks; the loop calls them on the main thread in this order:
//
//   setup                                   once, before the first frame
//   resize (per window), become-active      once, before the first frame
//   per frame: [vertical sync applied] beginFrame (pollNetwork) -> update signal, update
//              -> draw(id) for every window (draw signal, draw, post-draw signal)
//              -> postDraw -> swaps -> pacing wait -> frame counters -> frame-end signal
//              (the wait is the frame timer's: with limiting on, and in place of the vertical
//              blank that a headless or software-rendered swap does not wait for)
//              (a stop signal noted since the last frame goes to stopSignal first)
//   shutdown                                once, after the last frame (windows still open)
//   cleanup signal, cleanup                 once, last
//
// Window events reach the application through resize, fileDrop and the window signals (close
// request, caption press/release, focus, move, vertical sync). A stop signal from outside
// (SIGINT, SIGTERM, SIGHUP) reaches it through stopSignal, on the main thread before a frame.
#pragma once

#include "platform_app/AppSettings.h"
#include "platform_app/AppWindow.h"
#include "platform/Signal.h"

#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vxapp
{
class Clock;
class FramePacer;
class WindowBackend;

// The loop's own times of the last frame, whole microseconds (the frame profiler's slots).
struct LoopTimes
{
    int updateUs = 0;
    int drawUs = 0;
    int sleepUs = 0;
    int budgetUs = 0;
};

// The display of a list that holds the most of a rectangle in desktop pixels, the first of
// equals; -1 when the rectangle overlaps none (or is empty).
int DisplayIndexUnder(const std::vector<DisplayInfo>& displays, int x, int y, int width, int height);

class AppBase
{
public:
    AppBase();
    virtual ~AppBase();
    AppBase(const AppBase&) = delete;
    AppBase& operator=(const AppBase&) = delete;

    // --- Hooks of the real application -------------------------------------------------
    virtual void setup() {}
    virtual void update() {}
    virtual void draw(int windowIndex) { (void)windowIndex; }
    virtual void postDraw() {}
    // After the last frame, whichever way the loop ended (quit, -frames, last window closed),
    // while every window is still open. An application that already shut down inside its
    // last frame ignores the call.
    virtual void shutdown() {}
    virtual void cleanup() {}
    virtual void resize() {}
    virtual void fileDrop(const FileDropEvent& event) { (void)event; }
    // Called from beginFrame: runs pending network handlers on the main thread. An error it
    // throws ends the process through the terminate handler.
    virtual void pollNetwork() {}
    // A stop signal arrived (SIGINT from the terminal, SIGTERM from a service manager, SIGHUP
    // when the terminal went away). Called once, on the main thread at the start of the next
    // frame. The default quits; an application that asks before closing does that instead.
    virtual void stopSignal(int signalNumber);
    // The program could not start its windows (no display, no GL context): the reason, in
    // words for the user, already on stderr. Called once, before run returns 1; the
    // application writes it where its log goes.
    virtual void startFailed(const std::string& reason) { (void)reason; }

    // --- Running ------------------------------------------------------------------------
    // Opens the main window, runs setup, the frames and the shut-down. Returns the process
    // exit status: 0, or 1 when no window or GL context could be made.
    int run(AppSettings settings);

    // The launcher: fills the settings from the command line, lets the caller adjust them,
    // installs the terminate handler, builds the application and runs it.
    template <typename App, typename Prepare>
    static int main(int argc, char** argv, Prepare prepare)
    {
        IgnoreBrokenPipes();
        AppSettings settings;
        settings.arguments.assign(argv, argv + argc);
        ReadAppLayerOptions(settings);
        prepare(settings);
        InstallTerminateHandler();
        InstallStopSignalHandlers();
        App app;
        return app.run(std::move(settings));
    }
    static void InstallTerminateHandler();
    // A write to a socket or pipe whose reader has gone reports EPIPE where it is made, in
    // the program's code or a library's (the X client, OSC, DMX, HTTP), instead of ending
    // the process. Programs the launcher starts get the default action back.
    static void IgnoreBrokenPipes();
    // SIGINT, SIGTERM and SIGHUP only leave a note for the run loop, which hands it to
    // stopSignal between frames, so that the program closes in its own order. A further stop
    // signal after the first ends the process at once, with that signal's default action.
    static void InstallStopSignalHandlers();
    // Puts the reason on stderr and hands it to startFailed.
    void ReportStartFailure(std::string reason, const char* fallback);

    // The framework's quit request: granted when every should-quit slot agrees; the loop ends
    // at the end of the current frame.
    void quit();
    bool isQuitSet() const { return m_quit; }

    // --- Frame rate, limiting, sync ------------------------------------------------------
    float getFrameRate() const { return m_frameRate; }
    void setFrameRate(float rate);
    float getAverageFps() const { return m_averageFps; }
    void setFrameSyncMode(int mode) { m_frameSyncMode = mode; }
    int getFrameSyncMode() const { return m_frameSyncMode; }
    void enableFrameRateLimit() { m_limited = true; }
    void disableFrameRateLimit() { m_limited = false; }
    bool isFrameRateLimited() const { return m_limited; }
    void setVSyncMode(int mode) { m_vsyncMode = mode; }
    int getVSyncMode() const { return m_vsyncMode; }
    int getDrawPhaseCount() const { return m_drawPhase.load(); }
    // The frame number is an unsigned 32-bit count, as the cluster's sync frames carry it; it
    // wraps to 0 after 2^32 frames (about 828 days at 60 fps), never below zero.
    void setFrameNumber(uint32_t frame) { m_frameNumber.exchange(frame); }
    uint32_t getFrameNumber() const { return m_frameNumber.load(); }
    unsigned getElapsedFrames() const { return m_frameCount; }
    // Seconds since the application object was built (the application time).
    double getElapsedSeconds() const;
    LoopTimes getLoopTimes() const;
    double getNextFrameTime() const; // in application time

    // The cluster frame-sync thread waits here for the end of a frame: returns when the
    // draw-phase counter differs from the one given, or after the time-out.
    bool waitForFrameEnd(int seenDrawPhase, std::chrono::milliseconds timeout);
    bool waitForPostDraw(int seenDrawPhase, std::chrono::milliseconds timeout);
    // Moves the draw-phase counter on by one and wakes both kinds of waiter, as the end of a
    // frame does: the frame-sync thread's wait ends without a frame (its session is ending).
    void wakeFrameWaiters();

    // --- Windows ----------------------------------------------------------------------------
    // A new window (an output window) sharing the main window's GL objects; null on failure.
    AppWindow* createWindow(const WindowFormat& format);
    AppWindow* getWindow() const; // the main window (the first), or null
    AppWindow* getWindowById(int id) const;
    std::vector<AppWindow*> getWindows() const; // open windows in creation order
    std::size_t getNumWindows() const;
    void makeWindowContextCurrent(int windowIndex);
    std::vector<DisplayInfo> getDisplays() const;
    // The index in getDisplays() of the display under a window: the one holding the most of
    // it (the first of equals); -1 when the window lies on no display.
    int getDisplayIndexOf(const AppWindow& window) const;
    // Re-enumerates the displays at the start of the next frame.
    void markDisplaysChanged() { m_displayChangePending = true; }
    WindowBackend* getBackend() const { return m_backend.get(); }
    bool isHeadless() const;
    Clock& getClock() const { return *m_clock; }
    const AppSettings& getSettings() const { return m_settings; }

    // --- Signals ----------------------------------------------------------------------------
    Signal<void()>& getSignalUpdate() { return m_signalUpdate; }
    Signal<void()>& getSignalFrameEnd() { return m_signalFrameEnd; }
    Signal<void()>& getSignalCleanup() { return m_signalCleanup; }
    Signal<void()>& getSignalBecomeActive() { return m_signalBecomeActive; }
    Signal<void()>& getSignalResignActive() { return m_signalResignActive; }
    Signal<void()>& getSignalDisplaysChanged() { return m_signalDisplaysChanged; }
    Signal<bool(), AllSlotsAgree>& getSignalShouldQuit() { return m_signalShouldQuit; }

protected:
    // The loop's steps, callable by a derived class that needs them in its own order.
    void privateSetup();
    void beginFrame(bool makeMainContextCurrent);
    void privateUpdate();
    void stepTimelineAndRate();
    void emitFrameEnd();
    void notifyFrameEnd();
    void afterDraw();

private:
    void RunFrames();
    // Hands a stop signal noted since the last frame to stopSignal, once per process.
    void DeliverStopSignal();
    void ApplyVerticalSync();
    void DrawWindow(AppWindow& window);
    void RemoveClosedWindows();
    void OnWindowClosed(AppWindow& window);
    void AttachWindow(AppWindow& window);
    void WriteScreenshots();
    // The rate a synchronised swap would hold on the first display (60 when it gives none).
    float MainDisplayRefreshRate() const;
    void ReleaseWindows();

    AppSettings m_settings;
    std::shared_ptr<WindowBackend> m_backend;
    std::unique_ptr<Clock> m_ownClock;
    Clock* m_clock = nullptr;
    std::unique_ptr<FramePacer> m_pacer;
    double m_origin = 0.0;

    std::vector<std::unique_ptr<AppWindow>> m_windows;
    std::map<int, WindowImage> m_closedWindowFrames; // last frames of closed windows (screenshots)
    int m_nextWindowId = 0;

    float m_frameRate = 60.0f;
    float m_refreshRate = 60.0f;
    bool m_limited = true;
    int m_vsyncMode = 0;
    // Set by the frame-sync thread when a session starts or ends, read by the run loop each frame.
    std::atomic<int> m_frameSyncMode{0};
    bool m_quit = false;
    bool m_setupDone = false;
    bool m_displayChangePending = false;
    std::size_t m_appliedWindowCount = 1;
    int m_appliedVSyncMode = 0;
    bool m_vsyncApplied = false;
    int m_framesRun = 0;

    std::atomic<int> m_drawPhase{0};
    std::atomic<uint32_t> m_frameNumber{0};
    unsigned m_frameCount = 0;
    float m_averageFps = 0.0f;
    double m_sampleInterval = 0.1;
    double m_lastSampleTime = 0.0;
    unsigned m_lastSampleFrame = 0;

    std::atomic<int> m_updateUs{0}, m_drawUs{0}, m_sleepUs{0}, m_budgetUs{0};

    std::mutex m_framePhaseMutex;
    std::condition_variable m_postDrawCondition;
    std::condition_variable m_frameEndCondition;

    Signal<void()> m_signalUpdate, m_signalFrameEnd, m_signalCleanup, m_signalBecomeActive,
        m_signalResignActive, m_signalDisplaysChanged;
    Signal<bool(), AllSlotsAgree> m_signalShouldQuit;
};
}
