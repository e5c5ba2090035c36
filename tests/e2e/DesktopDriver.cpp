#include "e2e/DesktopDriver.h"

#include "e2e/XwdImage.h"
#include "support/TestFolders.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vxtest
{
namespace
{
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

int ShellValue(const std::string& text, const std::string& name)
{
    for (const std::string& line : Lines(text))
        if (line.rfind(name + "=", 0) == 0) return std::atoi(line.c_str() + name.size() + 1);
    return 0;
}
}

bool HaveDesktopDriverTools()
{
    return HaveXvfb() && ::access("/usr/bin/xdotool", X_OK) == 0 && ::access("/usr/bin/xwd", X_OK) == 0;
}

DesktopDriver::DesktopDriver()
{
    // The virtual screen's framebuffer file is rewritten by every frame: on a disk the kernel
    // would write it back (and stall the server on pages under writeback), so it lives in
    // memory when the machine has a memory file system, else in the run's folder.
    std::string shm = "/dev/shm/vxtest-screen-XXXXXX";
    if (::access("/dev/shm", W_OK) == 0 && ::mkdtemp(shm.data())) mScreenFolder = shm;
    else mScreenFolder = mRun.Folder().Path() / "xvfb";
}

DesktopDriver::~DesktopDriver()
{
    // The program and its screen (one process group) end first; then the folder goes.
    mRun.Kill();
    std::error_code ignored;
    if (mScreenFolder != mRun.Folder().Path() / "xvfb") fs::remove_all(mScreenFolder, ignored);
}

bool DesktopDriver::Fail(const std::string& what)
{
    mError = what;
    // The screenshot a failure names is written now.
    if (!mLastSaved && !mLastShot.empty()) mLastSaved = SavePng(mLastImage, mLastShot);
    return false;
}

std::filesystem::path DesktopDriver::WriteStageProject(const std::string& name, int projectorId)
{
    const std::filesystem::path folder = mRun.Folder().Path() / name;
    std::filesystem::create_directories(folder);
    const std::filesystem::path project = folder / (name + ".vx");
    WriteFile(project, "{\n  \"Version\": \"4.0.0-dev\",\n  \"Viewport\": {\"Objects\": [\n    {\"VXId\": " +
                           std::to_string(projectorId) +
                           ", \"VXType\": 0, \"Type\": 0, \"Name\": \"Stage left\", \"Data\": {\"Res\": [1280, 720]}}]}\n}");
    return project;
}

bool DesktopDriver::StartOnStageProject(const std::string& name, int projectorId, std::filesystem::path& project)
{
    project = WriteStageProject(name, projectorId);
    return Start({"-project", project.string()});
}

bool DesktopDriver::Start(const std::vector<std::string>& args, std::chrono::milliseconds timeout)
{
    if (!HaveDesktopDriverTools()) return Fail("xvfb-run, xdotool or xwd is missing: scripts/setup installs them");
    const auto end = std::chrono::steady_clock::now() + timeout;
    // xvfb-run -a picks a free display number by looking for lock files: two runs starting at
    // once can pick the same one, and the program of the run that lost cannot open its display
    // and ends at once. Such a start is tried again on another number, a little later each
    // time (what failed one start on a busy machine may fail one made at once); a program that
    // ends early every time still fails, and the failure names every start and what the
    // servers printed.
    std::string starts;
    for (int attempt = 1;; ++attempt)
    {
        bool endedEarly = false;
        if (StartOnce(args, end, endedEarly)) return CloseWelcomeWindow(args);
        starts += "start " + std::to_string(attempt) + ": " + mError + "\n";
        if (!endedEarly || attempt == 4 || std::chrono::steady_clock::now() >= end)
        {
            const std::string servers = ReadFile(XvfbErrorFile());
            mError = starts + (servers.empty() ? "" : "the virtual screens printed:\n" + servers);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500 << attempt));
    }
}

bool DesktopDriver::CloseWelcomeWindow(const std::vector<std::string>& args)
{
    if (mKeepStartupDialogs || mClickWhenShownSet) return true;
    for (const char* opened : {"-project", "-most_recent", "-secondary", "-start-aqa_testrun", "-start-aqa_macro"})
        if (std::find(args.begin(), args.end(), opened) != args.end()) return true;
    // The window stands at the centre of the main window; its footer names the open dialog.
    const ScreenBox centre{mWindow.w / 4, mWindow.h / 4, mWindow.w / 2, mWindow.h / 2};
    if (!WaitForText("Open project ...", centre, std::chrono::seconds(5))) return true;
    if (!Key("Escape")) return false;
    return WaitFrames(3);
}

bool DesktopDriver::StartOnce(const std::vector<std::string>& args, std::chrono::steady_clock::time_point end,
                              bool& endedEarly)
{
    // xvfb-run hands its display and cookie to its child only: a shell in between writes them
    // (and its own process id, which the program keeps through exec) where the driver reads them.
    const fs::path screenFile = mRun.Folder().Path() / "x-screen.txt";
    std::error_code ignored;
    fs::remove(screenFile, ignored);
    // The server keeps its screen in a file of the screen folder: a screenshot reads it there.
    std::error_code madeScreen;
    fs::create_directories(mScreenFolder, madeScreen);
    std::vector<std::string> wrapper = XvfbWrapper(mScreenWidth, mScreenHeight, mScreenFolder, XvfbErrorFile());
    // xvfb-run lets the program start once the server listens, before it has made its screen
    // and keyboard: a server that fails there leaves a program that cannot open its display. A
    // first client waits until the server answers, and its failure ends this start early.
    const std::string answers = "xdotool getdisplaygeometry >/dev/null 2>\"$0.err\" || { echo \"the virtual screen "
                                "$DISPLAY did not answer: $(cat \"$0.err\")\" >&2; exit 97; }; ";
    // Kept up, the shell starts the program beside itself and stays when it ends: the screen
    // lives as long as the shell, whose process group the driver's run ends.
    const std::string start = answers + (mKeepScreen ? "\"$@\" & p=$!; printf '%s\\n%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" \"$p\" > "
                                            "\"$0.part\" && mv \"$0.part\" \"$0\"; wait $p; while :; do sleep 60; done"
                                          : "printf '%s\\n%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" \"$$\" > \"$0.part\" && "
                                            "mv \"$0.part\" \"$0\" && exec \"$@\"");
    wrapper.insert(wrapper.end(), {"/bin/sh", "-c", start, screenFile.string()});
    wrapper.insert(wrapper.end(), mProgramWrapper.begin(), mProgramWrapper.end());
    // Each frame's mark tells the driver which of its events the program has taken in.
    mMarkFile = mRun.Folder().Path() / "frame-mark";
    std::vector<std::string> programArgs = args;
    programArgs.insert(programArgs.end(), {"-FrameMark", mMarkFile.string()});
    if (!mRun.StartWrapped(wrapper, programArgs)) return Fail("the program could not be started");

    std::vector<std::string> screen;
    while ((screen = Lines(ReadFile(screenFile))).size() < 3)
    {
        if (!mRun.Running() || mRun.Wait(0ms))
        {
            endedEarly = true;
            return Fail("the program ended before its screen was up: " + mRun.Err());
        }
        if (std::chrono::steady_clock::now() >= end) return Fail("no virtual screen in time");
        std::this_thread::sleep_for(20ms);
    }
    mDisplay = screen[0];
    mAuthority = screen[1];
    mProgramPid = std::atoi(screen[2].c_str());
    if (!CatchFirstShow(end))
    {
        endedEarly = !mRun.Running() || mRun.Wait(0ms);
        return false;
    }
    // The mark appears with the main window's interface; its first record with the first frame.
    vxplatform::FrameMarkRecord first;
    while (!mMark.Open(mMarkFile) || !mMark.Read(first))
    {
        if (!mRun.Running() || mRun.Wait(0ms)) return Fail("the program ended before its first frame: " + mRun.Err());
        if (std::chrono::steady_clock::now() >= end) return Fail("the program drew no frame in time");
        std::this_thread::sleep_for(5ms);
    }

    // The main window: the program's visible window named after the program (output windows
    // carry their own names), else its largest.
    std::string ids;
    const auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()); };
    if (!RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(mProgramPid)}, &ids,
                 std::max(left(), 1000ms)))
        return Fail("the program's window did not show: " + mError);
    if (!ChooseMainWindow(ids)) return Fail("no main window among: " + ids);
    // Keys go to the focused window; without a window manager the driver gives it the focus.
    RunTool({"xdotool", "windowfocus", mWindowId});
    mLastClick = {0, 0};
    if (!WaitForText("FILE", MenuBar(), std::max(left(), 1000ms))) return Fail("the menu bar did not show: " + mError);
    // The project given is loaded behind a modal "Please wait" popup that takes every click.
    if (!WaitForMark([](const vxplatform::FrameMarkRecord& m) { return m.busy == 0; }, "the project to load"))
        return false;
    // The main window takes its stored or full-screen size in its first frames: the driver
    // starts once the size has held for a few frames.
    ScreenBox held = mWindow;
    for (int same = 0; same < 3 && std::chrono::steady_clock::now() < end;)
    {
        if (!WaitFrames(2)) return false;
        RefreshWindow();
        same = (mWindow.x == held.x && mWindow.y == held.y && mWindow.w == held.w && mWindow.h == held.h) ? same + 1 : 0;
        held = mWindow;
    }
    return true;
}

bool DesktopDriver::FocusMainWindow()
{
    if (mWindowId.empty()) return Fail("no main window to focus");
    return RunTool({"xdotool", "windowfocus", mWindowId}) && WaitFrames(2);
}

bool DesktopDriver::ChooseMainWindow(const std::string& ids)
{
    std::string best;
    int bestArea = -1;
    for (const std::string& id : Lines(ids))
    {
        std::string name;
        RunTool({"xdotool", "getwindowname", id}, &name);
        mWindowId = id;
        if (!RefreshWindow()) continue;
        const int area = mWindow.w * mWindow.h + (name.rfind("Vorexa", 0) == 0 ? 1 << 30 : 0);
        if (area > bestArea) bestArea = area, best = id;
    }
    mWindowId = best;
    return !mWindowId.empty() && RefreshWindow();
}

bool DesktopDriver::CatchFirstShow(std::chrono::steady_clock::time_point end)
{
    // Asked as often as xdotool answers: the first answer that names a window stops the program
    // in the moment it showed.
    std::string ids;
    while (!RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(mProgramPid)}, &ids) ||
           Lines(ids).empty())
    {
        if (!mRun.Running() || mRun.Wait(0ms)) return Fail("the program ended before its window showed: " + mRun.Err());
        if (std::chrono::steady_clock::now() >= end) return Fail("the program's window did not show in time");
    }
    ::kill(mProgramPid, SIGSTOP);
    vxplatform::FrameMarkRecord record;
    vxplatform::FrameMarkReader reader;
    mFramesBeforeShown = reader.Open(mMarkFile) && reader.Read(record) ? record.frame : 0;
    const bool chosen = ChooseMainWindow(ids);
    mFirstShown = mWindow;
    // A held program takes nothing in: the press and the release wait in its queue together.
    const bool clicked = !chosen || !mClickWhenShownSet ||
                         Xdotool({"mousemove", std::to_string(mWindow.x + mClickWhenShown.x),
                                  std::to_string(mWindow.y + mClickWhenShown.y), "mousedown", "1", "mouseup", "1"});
    ::kill(mProgramPid, SIGCONT);
    if (!chosen) return Fail("no main window among: " + ids);
    if (clicked && mClickWhenShownSet)
        mPointer = {mWindow.x + mClickWhenShown.x, mWindow.y + mClickWhenShown.y};
    return clicked;
}

bool DesktopDriver::RefreshWindow()
{
    std::string geometry;
    if (mWindowId.empty() || !RunTool({"xdotool", "getwindowgeometry", "--shell", mWindowId}, &geometry)) return false;
    const ScreenBox box{ShellValue(geometry, "X"), ShellValue(geometry, "Y"), ShellValue(geometry, "WIDTH"),
                        ShellValue(geometry, "HEIGHT")};
    if (box.Empty()) return false;
    mWindow = box;
    return true;
}

bool DesktopDriver::AnswerZenity(const std::string& typed, std::chrono::milliseconds timeout)
{
    std::string ids;
    if (!RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--class", "zenity"}, &ids, timeout))
        return Fail("no zenity dialog on the screen");
    const std::string dialog = ids.substr(0, ids.find('\n'));
    if (!RunTool({"xdotool", "windowfocus", "--sync", dialog})) return false;
    if (!OutsideType(typed)) return false;
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt)
    {
        if (!OutsideKey("Return")) return false;
        // The dialog writes its recent-files list before it closes, which a machine busy with
        // its disk can hold up for seconds: each Return gets 40 frames and at least 5 s.
        const uint64_t last = Mark().frame + 40;
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!closed)
        {
            closed = !RunTool({"xdotool", "search", "--onlyvisible", "--class", "zenity"});
            if (closed || (Mark().frame >= last && std::chrono::steady_clock::now() >= end)) break;
            if (!WaitFrames(2)) return false;
        }
    }
    if (!closed) return Fail("zenity's dialog stayed open");
    std::string windows;
    if (RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(mProgramPid)}, &windows))
        RunTool({"xdotool", "windowfocus", windows.substr(0, windows.find('\n'))});
    return true;
}

bool DesktopDriver::RunTool(const std::vector<std::string>& argv, std::string* output, std::chrono::milliseconds timeout)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("XAUTHORITY=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("DISPLAY=" + mDisplay);
    env.push_back("XAUTHORITY=" + mAuthority);
    std::vector<char*> cargv, cenv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);

    const std::string outPath = (mRun.Folder().Path() / "tool-out.txt").string();
    const std::string errPath = (mRun.Folder().Path() / "tool-err.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Fail(argv[0] + " could not be started");

    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;)
    {
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        if (std::chrono::steady_clock::now() >= end)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return Fail(argv[0] + " took too long: " + ReadFile(errPath));
        }
        std::this_thread::sleep_for(5ms);
    }
    if (output) *output = ReadFile(outPath);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::string line;
        for (const std::string& a : argv) line += a + " ";
        return Fail(line + "failed: " + ReadFile(errPath));
    }
    return true;
}

bool DesktopDriver::Xdotool(const std::vector<std::string>& commands)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), commands.begin(), commands.end());
    return RunTool(argv, nullptr, 30s);
}

vxplatform::FrameMarkRecord DesktopDriver::Mark() const
{
    vxplatform::FrameMarkRecord record;
    mMark.Read(record);
    return record;
}

template <typename Done> bool DesktopDriver::WaitForMark(Done done, const std::string& what)
{
    // The clock only bounds a wait: a program that drew no frame for 60 s has stopped, and
    // one that drew frames for 120 s without taking the event in never will.
    const auto start = std::chrono::steady_clock::now();
    vxplatform::FrameMarkRecord mark = Mark();
    uint64_t frame = mark.frame;
    auto stalledSince = start;
    while (!done(mark))
    {
        if (!mRun.Running() || mRun.Wait(0ms)) return Fail("the program ended while waiting for " + what);
        const auto now = std::chrono::steady_clock::now();
        if (mark.frame != frame) frame = mark.frame, stalledSince = now;
        const bool stalled = now - stalledSince > 60s;
        if (stalled || now - start > 120s)
        {
            Screenshot();
            const std::string log = mRun.LatestLog();
            return Fail(std::string(stalled ? "the program drew no frame for 60 s" : "120 s of frames passed") +
                        " while waiting for " + what + " (frame " + std::to_string(frame) + "); last screenshot: " +
                        mLastShot.string() + "\nlog ends:\n" + log.substr(log.size() > 3000 ? log.size() - 3000 : 0));
        }
        std::this_thread::sleep_for(1ms);
        mark = Mark();
    }
    return true;
}

bool DesktopDriver::WaitFrames(int frames)
{
    const uint64_t until = Mark().frame + static_cast<uint64_t>(std::max(frames, 0));
    return WaitForMark([until](const vxplatform::FrameMarkRecord& m) { return m.frame >= until; },
                       std::to_string(frames) + " frames");
}

bool DesktopDriver::WaitUntilLoaded()
{
    // The frame that logged the open had a load under way, and so has each after it until the
    // load's last stage: two frames on, the mark tells of a frame from then at the earliest.
    return WaitFrames(2) &&
           WaitForMark([](const vxplatform::FrameMarkRecord& m) { return m.busy == 0; }, "the project's load to end") &&
           WaitFrames(1);
}

bool DesktopDriver::Pointer(ScreenPoint p, bool held)
{
    const bool inside = p.x >= 0 && p.y >= 0 && p.x < mWindow.w && p.y < mWindow.h;
    auto there = [p](const vxplatform::FrameMarkRecord& m) {
        return std::lround(m.mouseX) == p.x && std::lround(m.mouseY) == p.y;
    };
    const ScreenPoint screen{mWindow.x + p.x, mWindow.y + p.y};
    if ((inside || held) && screen.x == mPointer.x && screen.y == mPointer.y && there(Mark())) return true;
    // No --sync: it waits for the pointer to move, which never comes when it is already there.
    if (!Xdotool({"mousemove", std::to_string(screen.x), std::to_string(screen.y)})) return false;
    mPointer = screen;
    if (!inside && !held) return WaitFrames(2);
    return WaitForMark(there, "the pointer at " + std::to_string(p.x) + "," + std::to_string(p.y));
}

bool DesktopDriver::Button(const std::string& action, int button)
{
    const vxplatform::FrameMarkRecord before = Mark();
    if (!Xdotool({action, std::to_string(button)})) return false;
    const bool down = action == "mousedown";
    return WaitForMark(
        [&](const vxplatform::FrameMarkRecord& m) {
            return down ? m.mouseDowns > before.mouseDowns : m.mouseUps > before.mouseUps;
        },
        action + " " + std::to_string(button));
}

namespace
{
// The keys of an xdotool chord ("ctrl+shift+s" is three).
uint32_t ChordKeys(const std::string& chord)
{
    return static_cast<uint32_t>(std::count(chord.begin(), chord.end(), '+') + 1);
}

uint32_t CodePoints(const std::string& text)
{
    uint32_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0u) != 0x80u;
    return n;
}
}

bool DesktopDriver::KeyboardIsWithAnotherProgram()
{
    std::string focused, pid;
    // No window has it (or the one under the pointer does): nothing to take back.
    if (mWindowId.empty() || !RunTool({"xdotool", "getwindowfocus"}, &focused)) return false;
    const std::vector<std::string> ids = Lines(focused);
    if (ids.empty() || ids.front() == mWindowId) return false;
    // A window of this program (an output) keeps it.
    return !RunTool({"xdotool", "getwindowpid", ids.front()}, &pid) || std::atoi(pid.c_str()) != mProgramPid;
}

bool DesktopDriver::Keys(const std::string& action, const std::string& chord)
{
    const bool down = action == "keydown";
    // The keys are for this program (the wait below counts them in its frames), and go to the
    // window that has the keyboard: a window of another program (a second machine's, coming up
    // on a busy machine) can have taken it since the last key. The main window gets it back.
    if (down && KeyboardIsWithAnotherProgram() && !FocusMainWindow()) return false;
    const vxplatform::FrameMarkRecord before = Mark();
    if (!Xdotool({action, chord})) return false;
    const uint32_t keys = ChordKeys(chord);
    return WaitForMark(
        [&](const vxplatform::FrameMarkRecord& m) {
            return m.keysWaiting == 0 &&
                   (down ? m.keyDowns >= before.keyDowns + keys : m.keyUps >= before.keyUps + keys);
        },
        action + " " + chord);
}

bool DesktopDriver::MoveTo(ScreenPoint p)
{
    RefreshWindow();
    return Pointer(p, false) && WaitFrames(1);
}

bool DesktopDriver::Click(ScreenPoint p, int button)
{
    RefreshWindow();
    mLastClick = p;
    // Held for a frame after the frame that took the press in, as a hand holds it: the
    // release comes two frames after the press.
    return Pointer(p, false) && Button("mousedown", button) && WaitFrames(1) && Button("mouseup", button) &&
           WaitFrames(1);
}

bool DesktopDriver::DoubleClick(ScreenPoint p)
{
    RefreshWindow();
    mLastClick = p;
    if (!Pointer(p, false)) return false;
    // Dear ImGui needs a frame with the button up between the presses, so they are at least
    // two frames apart by its clock: on frames slower than half the double-click time the
    // program takes two single clicks. Then, once the double-click time has passed on its
    // clock (so that the next press does not pair with the last), the gesture is made again.
    vxplatform::FrameMarkRecord after;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        const vxplatform::FrameMarkRecord before = Mark();
        // The second click goes out as soon as a frame has taken in the first press: its press
        // then lands two (at most three) frames after the first.
        if (!Xdotool({"mousedown", "1", "mouseup", "1"}) ||
            !WaitForMark([&](const vxplatform::FrameMarkRecord& m) { return m.mouseDowns > before.mouseDowns; },
                         "a double-click's first press") ||
            !Xdotool({"mousedown", "1", "mouseup", "1"}) ||
            !WaitForMark([&](const vxplatform::FrameMarkRecord& m) { return m.mouseUps >= before.mouseUps + 2; },
                         "a double-click's second release"))
            return false;
        after = Mark();
        if (after.doubleClicks > before.doubleClicks) return WaitFrames(1);
        const double apart = after.uiSeconds + after.doubleClickSeconds;
        if (!WaitForMark([apart](const vxplatform::FrameMarkRecord& m) { return m.uiSeconds > apart; },
                         "the double-click time to pass"))
            return false;
    }
    char text[200];
    std::snprintf(text, sizeof(text),
                  "the program took the two presses in %.3f s apart by its own clock (its frames are too slow); its "
                  "double-click time is %.3f s",
                  after.lastPressGap, after.doubleClickSeconds);
    return Fail(text);
}

bool DesktopDriver::Drag(ScreenPoint from, ScreenPoint to, int steps, int button)
{
    RefreshWindow();
    mLastClick = to;
    if (!Pointer(from, false) || !Button("mousedown", button)) return false;
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i)
        if (!Pointer({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, true)) return false;
    // One more frame at the end point before the release, as a hand would pause.
    return WaitFrames(1) && Button("mouseup", button) && WaitFrames(1);
}

bool DesktopDriver::Scroll(ScreenPoint p, int clicks)
{
    RefreshWindow();
    if (!Pointer(p, false)) return false;
    // One wheel step a frame, each taken in before the next.
    for (int i = 0; i < std::abs(clicks); ++i)
    {
        const uint32_t before = Mark().wheels;
        if (!Xdotool({"click", clicks > 0 ? "4" : "5"})) return false;
        if (!WaitForMark([before](const vxplatform::FrameMarkRecord& m) { return m.wheels > before; }, "a wheel step"))
            return false;
    }
    return WaitFrames(1);
}

bool DesktopDriver::Key(const std::string& chord) { return Keys("keydown", chord) && Keys("keyup", chord) && WaitFrames(1); }

bool DesktopDriver::KeyDown(const std::string& key) { return Keys("keydown", key); }

bool DesktopDriver::KeyUp(const std::string& key) { return Keys("keyup", key) && WaitFrames(1); }

bool DesktopDriver::Type(const std::string& text)
{
    const vxplatform::FrameMarkRecord before = Mark();
    // Everything after "--" is typed. Characters queue in the interface, so several may arrive
    // within one frame; the keys that typed them reach it one change per key a frame and may
    // come later: the next key waits for them, so that it is not taken for one of theirs.
    if (!Xdotool({"type", "--delay", "5", "--", text})) return false;
    const uint32_t n = CodePoints(text);
    return WaitForMark(
               [&](const vxplatform::FrameMarkRecord& m) {
                   return m.characters >= before.characters + n && m.keysWaiting == 0;
               },
               "the typed text \"" + text + "\"") &&
           WaitFrames(1);
}

bool DesktopDriver::OutsideKey(const std::string& chord) { return Xdotool({"key", "--delay", "20", chord}); }

bool DesktopDriver::OutsideType(const std::string& text) { return Xdotool({"type", "--delay", "20", "--", text}); }

fs::path DesktopDriver::ScreenFile() const { return mScreenFolder / "Xvfb_screen0"; }

fs::path DesktopDriver::NextShotPath()
{
    // VX_E2E_SHOTS names a folder that keeps every screenshot, for looking at a run afterwards
    // (one sub-folder per run, named after the run's own temporary folder).
    fs::path folder = mRun.Folder().Path() / "screen";
    if (const char* keep = std::getenv("VX_E2E_SHOTS"); keep && *keep)
        folder = fs::path(keep) / mRun.Folder().Path().filename();
    std::error_code ec;
    fs::create_directories(folder, ec);
    char name[32];
    std::snprintf(name, sizeof(name), "screen_%03d.png", mShots++);
    return folder / name;
}

PngImage DesktopDriver::Screenshot(const fs::path& file)
{
    RefreshWindow();
    // The whole screen as the server holds it, cut to the main window here: whatever lies over
    // the window (a dialog of another program) is in the picture, as a user sees it. The server
    // has drawn a frame once the program's buffer swap returned, before the frame's mark.
    PngImage image = LoadXwd(ScreenFile(), mWindow);
    const fs::path path = NextShotPath();
    mLastShot = path;
    // Written out only where someone will look: the test's own file, a kept run, a failure
    // (from the copy kept until the next screenshot).
    mLastSaved = false;
    mLastImage = CopyImage(image);
    if (!image.pixels) return image;
    if (const char* keep = std::getenv("VX_E2E_SHOTS"); keep && *keep) mLastSaved = SavePng(image, path);
    if (!file.empty()) SavePng(image, file);
    return image;
}

std::vector<TextMatch> DesktopDriver::FindText(const std::string& label, ScreenBox within)
{
    return vxtest::FindText(Screenshot(), label, within);
}

std::vector<TextMatch> DesktopDriver::FindWholeText(const std::string& label, ScreenBox within)
{
    const PngImage picture = Screenshot();
    std::vector<TextMatch> whole;
    for (const TextMatch& m : vxtest::FindText(picture, label, within))
    {
        // The strip just after the label's advance is ground only: the next glyph of a longer
        // label ("Save a copy ...") would start within it.
        const int x0 = m.box.x + m.box.w + 1, x1 = std::min(x0 + 7, picture.width);
        const int y1 = std::min(m.box.y + m.box.h, picture.height);
        if (x0 >= x1 || m.box.y < 0) continue;
        auto level = [&](int x, int y) {
            const unsigned char* p = picture.At(x, y);
            return (int{p[0]} + int{p[1]} + int{p[2]}) / 3;
        };
        const int ground = level(x0, std::max(m.box.y, 0));
        bool ink = false;
        for (int y = std::max(m.box.y, 0); y < y1 && !ink; ++y)
            for (int x = x0; x < x1 && !ink; ++x) ink = std::abs(level(x, y) - ground) > 40;
        if (!ink) whole.push_back(m);
    }
    return whole;
}

bool DesktopDriver::QuitProgram(std::chrono::milliseconds timeout)
{
    auto ended = [this] { return !mRun.Running() || mRun.Wait(0ms); };
    if (ended()) return true;
    // A click that ended the program leaves no menu to see closing.
    if (!ClickMenuItemRetrying("FILE", "Quit")) return ended() || WaitForExit(5s);
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        if (ended()) return true;
        // A named project asks first; unsaved changes are not kept.
        if (!FindText("Are you sure you want to quit?").empty())
        {
            const std::vector<TextMatch> yes = FindWholeText("Yes");
            if (!yes.empty()) Click(yes.front().box.Centre());
        }
        else if (!FindText("Save changes before closing?").empty())
        {
            // The button's width cuts its label short.
            const std::vector<TextMatch> dontSave = FindText("Don't sav");
            if (!dontSave.empty()) Click(dontSave.front().box.Centre());
        }
        WaitFrames(5);
    }
    return Fail("the program did not end after FILE > Quit; last screenshot: " + mLastShot.string());
}

bool DesktopDriver::WaitForText(const std::string& label, ScreenBox within, std::chrono::milliseconds timeout,
                                TextMatch* found)
{
    // A slow machine draws fewer frames in the same time: the wait also lasts until the program
    // has drawn enough frames to have shown the label.
    constexpr uint64_t kFramesToShow = 40;
    bool stopped = false;
    if (Shown(label, within, false, kFramesToShow, timeout, found, &stopped)) return true;
    if (!mRun.Running() || mRun.Wait(0ms)) return Fail("the program ended while waiting for \"" + label + "\"");
    // A frame wait that failed has said why.
    if (stopped) return false;
    return Fail("\"" + label + "\" is not shown; last screenshot: " + mLastShot.string());
}

bool DesktopDriver::ClickText(const std::string& label, ScreenBox within, int button, std::chrono::milliseconds timeout)
{
    TextMatch match;
    if (!WaitForText(label, within, timeout, &match)) return false;
    return Click(match.box.Centre(), button);
}

ScreenBox DesktopDriver::MenuBar() const
{
    // The bar is one line of the face plus the frame padding above and below it.
    return {0, 0, mWindow.w, static_cast<int>(kInterfaceFontPixels) + 8};
}

bool DesktopDriver::OpenMenu(const std::string& menu) { return ClickText(menu, MenuBar()); }

bool DesktopDriver::ClickMenuItemRetrying(const std::string& menu, const std::string& item, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (ClickMenuItem(menu, item)) return true;
        DismissPopup();
        WaitFrames(10);
    }
    return false;
}

bool DesktopDriver::ShowPropertiesPanel(ScreenBox& panel)
{
    TextMatch properties;
    if (!WaitForText("PROPERTIES", {}, 5s, &properties))
    {
        if (!ClickMenuItem("WINDOW", "Properties")) return false;
        if (!WaitForText("PROPERTIES", {}, 10s, &properties)) return false;
    }
    panel = {properties.box.x - 10, properties.box.y, mWindow.w - properties.box.x + 10, mWindow.h - properties.box.y};
    return true;
}

bool DesktopDriver::Shown(const std::string& label, ScreenBox within, bool whole, uint64_t frames,
                          std::chrono::milliseconds timeout, TextMatch* found, bool* stopped)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    const uint64_t last = Mark().frame + frames;
    for (;;)
    {
        const std::vector<TextMatch> matches = whole ? FindWholeText(label, within) : FindText(label, within);
        if (!matches.empty())
        {
            if (found) *found = matches.front();
            return true;
        }
        if (std::chrono::steady_clock::now() >= end && Mark().frame >= last) return false;
        if (!WaitFrames(2))
        {
            if (stopped) *stopped = true;
            return false;
        }
    }
}

bool DesktopDriver::ClickMenuItem(const std::string& menu, const std::string& item)
{
    TextMatch title;
    if (!WaitForText(menu, MenuBar(), 10s, &title)) return false;
    // The menu drops from its title: items are searched below the bar, from a little left of
    // the title onwards. A click that a modal popup took (the project still loading), or that
    // only closed an open popup, is made again once the program has drawn enough frames to have
    // opened the menu.
    const ScreenBox bar = MenuBar();
    const ScreenBox drop{std::max(title.box.x - 24, 0), bar.h - 2, std::min(900, mWindow.w), mWindow.h - bar.h};
    TextMatch found;
    bool shown = false;
    for (int attempt = 0; attempt < 4 && !shown; ++attempt)
    {
        if (!Click(title.box.Centre())) return false;
        shown = Shown(item, drop, true, 20, 0ms, &found);
    }
    if (!shown) return Fail("\"" + item + "\" is not shown in the " + menu + " menu; last screenshot: " + mLastShot.string());
    // A chosen item closes the menu in the frame that takes in the release.
    if (!Click(found.box.Centre()) || !WaitFrames(2)) return false;
    if (FindText(item, found.box.Grown(4)).empty()) return true;
    return Fail("the menu stayed open after clicking \"" + item + "\"; last screenshot: " + mLastShot.string());
}

bool DesktopDriver::DismissPopup()
{
    // The menu bar's left padding, before "FILE", holds nothing: a click there only closes what
    // is open. (The bar's far end is the status bar's frame-rate button, which opens the
    // Performance window.)
    return Click({2, MenuBar().h / 2});
}

bool DesktopDriver::OpenFloorAddMenu(int settle)
{
    TextMatch timelines;
    if (!WaitForText("TIMELINES", {}, 30s, &timelines)) return false;
    WaitFrames(settle);
    const ScreenPoint at{timelines.box.x + 700, timelines.box.y - 120};
    if (!MoveTo(at)) return false;
    WaitFrames(5);
    if (!RightClick(at)) return false;
    WaitFrames(10);
    return WaitForText("Add content objects:", {}, 10s);
}

bool DesktopDriver::ClickPopupItem(const std::string& item, ScreenBox within)
{
    if (!within.Empty()) return ClickText(item, within);
    // A context menu opens at the pointer, unless the window's edge pushes it up or left: then
    // it still spans the pointer's column (pushed up) or its row (pushed left), and pushed both
    // ways it still holds the pointer. The places are searched in that order on each screenshot.
    const int left = std::max(mLastClick.x - 8, 0), top = std::max(mLastClick.y - 8, 0);
    const ScreenBox places[] = {{left, top, 900, mWindow.h}, {left, 0, 900, mWindow.h}, {0, top, mWindow.w, mWindow.h}, {}};
    // A label outside the first place counts only once the menu has had the frames to show,
    // so that one standing elsewhere before the menu opened is not taken for its item.
    constexpr uint64_t kFramesToOpen = 3, kFramesToShow = 40;
    const uint64_t opened = Mark().frame + kFramesToOpen, last = Mark().frame + kFramesToShow;
    const auto end = std::chrono::steady_clock::now() + 7s;
    for (;;)
    {
        const uint64_t frame = Mark().frame;
        const PngImage shot = Screenshot();
        for (const ScreenBox& place : places)
        {
            if (&place != places && frame < opened) break;
            const std::vector<TextMatch> matches = vxtest::FindText(shot, item, place);
            if (!matches.empty()) return Click(matches.front().box.Centre());
        }
        if (std::chrono::steady_clock::now() >= end && frame >= last)
            return Fail("\"" + item + "\" is not shown; last screenshot: " + mLastShot.string());
        if (!WaitFrames(1)) return false;
    }
}

bool DesktopDriver::WaitForLog(const std::string& text, std::chrono::milliseconds timeout)
{
    return mRun.WaitForLog(text, timeout);
}

bool DesktopDriver::WaitForExit(std::chrono::milliseconds timeout) { return mRun.Wait(timeout); }
}
