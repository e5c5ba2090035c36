#include "e2e/DesktopDriver.h"

#include "support/TestFolders.h"

#include <algorithm>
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
    return HaveXvfb() && ::access("/usr/bin/xdotool", X_OK) == 0 && ::access("/usr/bin/ffmpeg", X_OK) == 0;
}

DesktopDriver::DesktopDriver() = default;

bool DesktopDriver::Fail(const std::string& what)
{
    mError = what;
    return false;
}

bool DesktopDriver::Start(const std::vector<std::string>& args, std::chrono::milliseconds timeout)
{
    if (!HaveDesktopDriverTools()) return Fail("xvfb-run, xdotool or ffmpeg is missing: scripts/setup installs them");
    const auto end = std::chrono::steady_clock::now() + timeout;
    // xvfb-run hands its display and cookie to its child only: a shell in between writes them
    // (and its own process id, which the program keeps through exec) where the driver reads them.
    const fs::path screenFile = mRun.Folder().Path() / "x-screen.txt";
    std::vector<std::string> wrapper = XvfbWrapper();
    wrapper.insert(wrapper.end(), {"/bin/sh", "-c",
                                   "printf '%s\\n%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" \"$$\" > \"$0.part\" && "
                                   "mv \"$0.part\" \"$0\" && exec \"$@\"",
                                   screenFile.string()});
    wrapper.insert(wrapper.end(), mProgramWrapper.begin(), mProgramWrapper.end());
    // The frame budget's line once a second tells the driver how long the program's frames
    // take, so that its gestures wait long enough on a loaded machine.
    std::vector<std::string> programArgs = args;
    if (std::find(args.begin(), args.end(), "-LogFrameBudget") == args.end()) programArgs.push_back("-LogFrameBudget");
    if (!mRun.StartWrapped(wrapper, programArgs)) return Fail("the program could not be started");

    std::vector<std::string> screen;
    while ((screen = Lines(ReadFile(screenFile))).size() < 3)
    {
        if (!mRun.Running() || mRun.Wait(0ms)) return Fail("the program ended before its screen was up: " + mRun.Err());
        if (std::chrono::steady_clock::now() >= end) return Fail("no virtual screen in time");
        std::this_thread::sleep_for(20ms);
    }
    mDisplay = screen[0];
    mAuthority = screen[1];
    mProgramPid = std::atoi(screen[2].c_str());

    // The main window: the program's visible window named after the program (output windows
    // carry their own names), else its largest.
    std::string ids;
    const auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()); };
    if (!RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(mProgramPid)}, &ids,
                 std::max(left(), 1000ms)))
        return Fail("the program's window did not show: " + mError);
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
    if (mWindowId.empty() || !RefreshWindow()) return Fail("no main window among: " + ids);
    // Keys go to the focused window; without a window manager the driver gives it the focus.
    RunTool({"xdotool", "windowfocus", mWindowId});
    mLastClick = {0, 0};
    if (!WaitForText("FILE", MenuBar(), std::max(left(), 1000ms))) return Fail("the menu bar did not show: " + mError);
    // The main window takes its stored or full-screen size in its first frames: the driver
    // starts once the size has held for a moment.
    ScreenBox held = mWindow;
    for (int same = 0; same < 3 && std::chrono::steady_clock::now() < end;)
    {
        std::this_thread::sleep_for(200ms);
        RefreshWindow();
        same = (mWindow.x == held.x && mWindow.y == held.y && mWindow.w == held.w && mWindow.h == held.h) ? same + 1 : 0;
        held = mWindow;
    }
    return true;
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
    if (!Type(typed)) return false;
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt)
    {
        if (!Key("Return")) return false;
        for (int i = 0; i < 20 && !closed; ++i)
        {
            closed = !RunTool({"xdotool", "search", "--onlyvisible", "--class", "zenity"});
            if (!closed) WaitFrames(2);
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

void DesktopDriver::Pace()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - mPacedAt < 500ms) return;
    mPacedAt = now;
    const std::string log = mRun.LatestLog();
    const std::string tag = "[Frame budget] ";
    const size_t at = log.rfind(tag);
    if (at == std::string::npos) return;
    const double fps = std::atof(log.c_str() + at + tag.size());
    if (fps <= 0.0) return;
    // Half a frame more than the program's frames take, never under the base wait.
    const auto frame = std::chrono::milliseconds(static_cast<int>(1500.0 / fps));
    mFrame = std::clamp(frame, mBaseFrame, std::chrono::milliseconds(500));
}

std::string DesktopDriver::Seconds(int frames) const
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", frames * mFrame.count() / 1000.0);
    return text;
}

std::vector<std::string> DesktopDriver::MoveCommand(ScreenPoint p) const
{
    return {"mousemove", "--sync", std::to_string(mWindow.x + p.x), std::to_string(mWindow.y + p.y)};
}

bool DesktopDriver::Xdotool(const std::vector<std::string>& commands)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), commands.begin(), commands.end());
    // A gesture's own waits grow with slow frames: the bound leaves room for them.
    return RunTool(argv, nullptr, 90s);
}

void DesktopDriver::WaitFrames(int frames) { std::this_thread::sleep_for(mFrame * frames); }

bool DesktopDriver::MoveTo(ScreenPoint p)
{
    Pace();
    RefreshWindow();
    std::vector<std::string> c = MoveCommand(p);
    c.insert(c.end(), {"sleep", Seconds(2)});
    return Xdotool(c);
}

bool DesktopDriver::Click(ScreenPoint p, int button)
{
    Pace();
    RefreshWindow();
    mLastClick = p;
    const std::string b = std::to_string(button);
    std::vector<std::string> c = MoveCommand(p);
    c.insert(c.end(), {"sleep", Seconds(2), "mousedown", b, "sleep", Seconds(2), "mouseup", b, "sleep", Seconds(2)});
    return Xdotool(c);
}

bool DesktopDriver::DoubleClick(ScreenPoint p)
{
    Pace();
    RefreshWindow();
    mLastClick = p;
    // Each edge is seen by a frame of its own, and both presses fall inside Dear ImGui's
    // double-click time (0.3 s).
    // Each edge is held a frame (at least 0.1 s): up to about seven frames a second the two
    // presses still fall inside the double-click time.
    char edge[16];
    std::snprintf(edge, sizeof(edge), "%.3f", std::max<long>(100, mFrame.count()) / 1000.0);
    std::vector<std::string> c = MoveCommand(p);
    c.insert(c.end(), {"sleep", Seconds(2), "mousedown", "1", "sleep", edge, "mouseup", "1", "sleep", edge,
                       "mousedown", "1", "sleep", edge, "mouseup", "1", "sleep", Seconds(2)});
    return Xdotool(c);
}

bool DesktopDriver::Drag(ScreenPoint from, ScreenPoint to, int steps, int button)
{
    Pace();
    RefreshWindow();
    mLastClick = to;
    const std::string b = std::to_string(button);
    std::vector<std::string> c = MoveCommand(from);
    c.insert(c.end(), {"sleep", Seconds(2), "mousedown", b, "sleep", Seconds(2)});
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i)
    {
        const ScreenPoint p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        const std::vector<std::string> move = MoveCommand(p);
        c.insert(c.end(), move.begin(), move.end());
        c.insert(c.end(), {"sleep", Seconds(1)});
    }
    c.insert(c.end(), {"sleep", Seconds(1), "mouseup", b, "sleep", Seconds(2)});
    return Xdotool(c);
}

bool DesktopDriver::Scroll(ScreenPoint p, int clicks)
{
    Pace();
    RefreshWindow();
    if (clicks == 0) return MoveTo(p);
    std::vector<std::string> c = MoveCommand(p);
    c.insert(c.end(), {"sleep", Seconds(2), "click", "--repeat", std::to_string(std::abs(clicks)), "--delay",
                       std::to_string(mFrame.count()), clicks > 0 ? "4" : "5", "sleep", Seconds(2)});
    return Xdotool(c);
}

bool DesktopDriver::Key(const std::string& chord)
{
    Pace();
    return Xdotool({"keydown", chord, "sleep", Seconds(2), "keyup", chord, "sleep", Seconds(2)});
}

bool DesktopDriver::KeyDown(const std::string& key)
{
    Pace();
    return Xdotool({"keydown", key, "sleep", Seconds(2)});
}

bool DesktopDriver::KeyUp(const std::string& key)
{
    Pace();
    return Xdotool({"keyup", key, "sleep", Seconds(2)});
}

bool DesktopDriver::Type(const std::string& text)
{
    Pace();
    // Everything after "--" is typed, so the wait after it is the driver's own.
    if (!Xdotool({"type", "--delay", std::to_string(mFrame.count()), "--", text})) return false;
    WaitFrames(2);
    return true;
}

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
    const fs::path path = NextShotPath();
    mLastShot = path;
    const std::string input = mDisplay + "+" + std::to_string(mWindow.x) + "," + std::to_string(mWindow.y);
    if (!RunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                  std::to_string(mWindow.w) + "x" + std::to_string(mWindow.h), "-i", input, "-frames:v", "1",
                  "-pix_fmt", "rgba", "-y", path.string()}))
        return {};
    if (!file.empty())
    {
        std::error_code ec;
        fs::copy_file(path, file, fs::copy_options::overwrite_existing, ec);
    }
    return LoadPng(path);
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
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const std::vector<TextMatch> matches = FindText(label, within);
        if (!matches.empty())
        {
            if (found) *found = matches.front();
            return true;
        }
        if (!mRun.Running() || mRun.Wait(0ms)) return Fail("the program ended while waiting for \"" + label + "\"");
        if (std::chrono::steady_clock::now() >= end)
            return Fail("\"" + label + "\" is not shown; last screenshot: " + mLastShot.string());
        WaitFrames(2);
    }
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

bool DesktopDriver::ClickMenuItem(const std::string& menu, const std::string& item)
{
    TextMatch title;
    if (!WaitForText(menu, MenuBar(), 10s, &title)) return false;
    // The menu drops from its title: items are searched below the bar, from a little left of
    // the title onwards. A click that only closed an open popup is made again.
    const ScreenBox bar = MenuBar();
    const ScreenBox drop{std::max(title.box.x - 24, 0), bar.h - 2, std::min(900, mWindow.w), mWindow.h - bar.h};
    TextMatch found;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (!Click(title.box.Centre())) return false;
        bool shown = false;
        for (const auto until = std::chrono::steady_clock::now() + (attempt == 0 ? 3s : 10s);
             !shown && std::chrono::steady_clock::now() < until;)
        {
            const std::vector<TextMatch> matches = FindWholeText(item, drop);
            if (!matches.empty()) found = matches.front(), shown = true;
            else WaitFrames(2);
        }
        if (!shown) continue;
        // A chosen item closes the menu; a click the program did not see leaves it open.
        for (int click = 0; click < 2; ++click)
        {
            if (!Click(found.box.Centre())) return false;
            const auto end = std::chrono::steady_clock::now() + 3s;
            while (std::chrono::steady_clock::now() < end)
            {
                const std::vector<TextMatch> still = FindText(item, found.box.Grown(4));
                if (still.empty()) return true;
                WaitFrames(2);
            }
        }
        return Fail("the menu stayed open after clicking \"" + item + "\"; last screenshot: " + mLastShot.string());
    }
    return Fail("\"" + item + "\" is not shown in the " + menu + " menu; last screenshot: " + mLastShot.string());
}

bool DesktopDriver::DismissPopup()
{
    // The menu bar's left padding, before "FILE", holds nothing: a click there only closes what
    // is open. (The bar's far end is the status bar's frame-rate button, which opens the
    // Performance window.)
    return Click({2, MenuBar().h / 2});
}

bool DesktopDriver::ClickPopupItem(const std::string& item, ScreenBox within)
{
    if (!within.Empty()) return ClickText(item, within);
    // A context menu opens at the pointer, unless the window's edge pushes it up or left.
    const ScreenBox belowRight{std::max(mLastClick.x - 8, 0), std::max(mLastClick.y - 8, 0), 900, mWindow.h};
    if (ClickText(item, belowRight, 1, 5s)) return true;
    return ClickText(item, {}, 1, 2s);
}

bool DesktopDriver::WaitForLog(const std::string& text, std::chrono::milliseconds timeout)
{
    return mRun.WaitForLog(text, timeout);
}

bool DesktopDriver::WaitForExit(std::chrono::milliseconds timeout) { return mRun.Wait(timeout); }
}
