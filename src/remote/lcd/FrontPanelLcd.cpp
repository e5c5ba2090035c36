// The front-panel display link: the two display models, their threads over the serial port,
// the page feed and the process-wide holder.
#include "remote/lcd/FrontPanelLcd.h"

#include "core/util/LcdStatusPages.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;

std::mutex gDeviceLock;
std::string gDevice;

// Between two attempts to open a display that is not there.
constexpr int kReopenWaitMs = 200;
// After the device hung up, before it is opened again.
constexpr int kLostWaitMs = 100;
// How long a display thread with nothing to do waits for input or a queued text.
constexpr int kIdleWaitMs = 20;
// The display's reports come a byte a millisecond at 9600 baud: a read goes on while the next
// byte follows within 50 ms, at most 10 ms a byte asked plus 50 ms, so that one report is read
// whole (read at its first byte, it would come in pieces that are each no report).
constexpr int kReadIntervalMs = 50;
constexpr int kReadPerByteMs = 10;
constexpr int kReadConstantMs = 50;

const char* kGreeting = "clr\r\nlogo 98 32 2\r\ntxtfc 'Hello...' 132 170 14 #e3e8f2 #000000\r\n";
const char* kGreetingPing = "\r\nsetping 1\r\n";
}  // namespace

void SetLcdDevicePath(const std::string& device)
{
    std::lock_guard lock(gDeviceLock);
    gDevice = device;
}

std::string LcdDevicePath()
{
    std::lock_guard lock(gDeviceLock);
    return gDevice;
}

std::string FindLcdPort() { return vxplatform::SerialPort::Resolve(LcdDevicePath()); }

// ---- LCDVX ----------------------------------------------------------------------------------

LCDVX::LCDVX() { LogDebug("Creating LCD display connection"); }

LCDVX::~LCDVX() = default;

size_t LCDVX::QueuedCount()
{
    std::lock_guard lock(queueLock);
    return queue.size();
}

bool LCDVX::OpenPort(bool dtr)
{
    connected = false;
    const std::string found = FindLcdPort();
    if (found.empty()) return false;
    portPath = found;
    vxplatform::SerialSettings settings;
    settings.baud = 9600;
    settings.dtr = dtr;
    switch (port.Open(portPath, settings))
    {
    case vxplatform::SerialOpenResult::Opened: break;
    case vxplatform::SerialOpenResult::Missing:
        LogDebug("LCD handle was not attached. Reason: %s not available.", portPath.c_str());
        return false;
    case vxplatform::SerialOpenResult::Unopenable: LogDebug("LCD ERROR"); return false;
    case vxplatform::SerialOpenResult::SettingsUnreadable:
        LogDebug("Failed to get current serial parameters for LCD");
        return false;
    case vxplatform::SerialOpenResult::SettingsRefused:
        LogDebug("LCD ALERT: Could not set Serial Port parameters");
        return false;
    }
    LogDebug("LCD Connected");
    noiseLogged = false;
    connected = true;
    return true;
}

void LCDVX::ClosePort()
{
    if (!port.IsOpen()) return;
    if (port.Close()) LogDebug("hSerial closed");
    else LogDebug("Failed to close hSerial");
}

bool LCDVX::StartWith(std::function<void()> body)
{
    running = false;
    if (Open())
    {
        running = true;
        thread = std::make_shared<std::thread>(std::move(body));
        return true;
    }
    ClosePort();
    return false;
}

void LCDVX::Halt()
{
    const bool wasRunning = running.exchange(false);
    queueWake.notify_all();
    if (thread && thread->joinable() && thread->get_id() != std::this_thread::get_id()) thread->join();
    thread.reset();
    if (wasRunning || port.IsOpen()) ClosePort();
    connected = false;
}

void LCDVX::Push(std::string text)
{
    {
        std::lock_guard lock(queueLock);
        // A copy: the kind is a view into the text, and a short text moved into the queue
        // below leaves its own characters cleared, so the view would match no waiting one.
        const std::string kind(StateKind(text));
        auto last = queue.end();
        size_t waiting = 0;
        if (!kind.empty())
            for (auto it = queue.begin(); it != queue.end(); ++it)
                if (StateKind(*it) == kind)
                {
                    last = it;
                    ++waiting;
                }
        // A display that is connected but has stopped asking (a model 1 takes a message only
        // for a byte it sends) takes nothing either: once its backlog of a kind is that long,
        // the older states of the kind go, as while it is away.
        const bool latestOnly = waiting > 0 && (!connected.load() || waiting >= kMaxWaitingOfAKind);
        if (latestOnly)
        {
            // The newest takes the place of the last one waiting, so that nothing of its kind
            // follows it; the ones before are dropped.
            *last = std::move(text);
            queue.erase(std::remove_if(queue.begin(), last, [&](const std::string& queued) { return StateKind(queued) == kind; }),
                        last);
        }
        else
            queue.push_back(std::move(text));
    }
    queueWake.notify_all();
}

bool LCDVX::PopFront(std::string& text)
{
    std::lock_guard lock(queueLock);
    if (queue.empty()) return false;
    text = std::move(queue.front());
    queue.pop_front();
    return true;
}

void LCDVX::Idle(int ms)
{
    std::unique_lock lock(queueLock);
    queueWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running.load() || !queue.empty(); });
}

void LCDVX::Pause(int ms)
{
    std::unique_lock lock(queueLock);
    queueWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running.load(); });
}

void LCDVX::Drain(bool perByte)
{
    // What was queued last (the normal status of a shut-down above all) still goes out, for
    // at most a second; a model-1 display takes one message for every byte it sends.
    if (!connected.load() || port.Lost()) return;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(1);
    std::string message;
    while (Clock::now() < deadline)
    {
        {
            std::lock_guard lock(queueLock);
            if (queue.empty()) return;
        }
        if (perByte)
        {
            if (port.BytesWaiting() < 1 && !port.WaitReadable(kIdleWaitMs)) continue;
            uint8_t byte = 0;
            if (port.Read(&byte, 1) != 1) continue;
        }
        if (!PopFront(message)) return;
        if (message.empty()) continue;
        if (!port.Write(perByte ? message : message + "\r\n"))
        {
            port.ClearErrors();
            return;
        }
    }
}

void LCDVX::NoteNoise(size_t bytes)
{
    if (noiseLogged) return;
    noiseLogged = true;
    // Information, not a warning: a noisy line must not turn the display's own light yellow.
    LogMessage("LCD display", LogLevel_Info,
               "The front-panel display sent %zu bytes that are no touch report; further ones are ignored until it "
               "reconnects",
               bytes);
}

// ---- model 1 --------------------------------------------------------------------------------

bool LCDV1::Open() { return OpenPort(true); }

void LCDV1::SetLine(int index, const std::string& text)
{
    if (index != 0 && index != 1) return;
    // A line feed starts a message and a NUL ends one: a name holding either would end the
    // line early or reach the display as a command of its own. Control bytes show as blanks.
    std::string shown = text;
    for (char& c : shown)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    std::string message = index == 0 ? "\n1" : "\n2";
    {
        std::lock_guard lock(queueLock);
        (index == 0 ? line1 : line2) = shown;
    }
    message += shown;
    message += '\0';
    Push(std::move(message));
}

void LCDV1::SetStatus(int code)
{
    const char* message = nullptr;
    switch (code)
    {
    case 0: message = "\n4s"; break;
    case 1: message = "\n4p"; break;
    case 2: message = "\n4p"; break;
    case 3: message = "\n3g"; break;
    case 4: message = "\n3y"; break;
    case 5: message = "\n3r"; break;
    case 6: message = "\n3w"; break;
    default: return;
    }
    Push(std::string(message, 3));
}

std::string_view LCDV1::StateKind(const std::string& text) const
{
    if (text.size() < 2 || text[0] != '\n' || text[1] < '1' || text[1] > '4') return {};
    return std::string_view(text).substr(0, 2);
}

void LCDV1::Run()
{
    while (running.load())
    {
        const std::string found = FindLcdPort();
        if (found != portPath || !connected.load() || port.Lost())
        {
            // A device that hung up is given a moment before it is opened again, so that one
            // which keeps failing is not reopened as fast as the loop runs.
            if (port.Lost()) Pause(kLostWaitMs);
            connected = false;
            ClosePort();
            Open();
            if (connected.load() && portPath == FindLcdPort())
            {
                std::string first, second;
                {
                    std::lock_guard lock(queueLock);
                    first = line1;
                    second = line2;
                }
                SetLine(0, first);
                SetLine(1, second);
            }
            else
                Pause(kReopenWaitMs);
            continue;
        }
        bool pending = false;
        {
            std::lock_guard lock(queueLock);
            pending = !queue.empty();
        }
        if (!pending)
        {
            Idle(kReopenWaitMs);
            continue;
        }
        // One message for every byte the display sends.
        if (port.BytesWaiting() < 1 && !port.WaitReadable(kIdleWaitMs)) continue;
        uint8_t byte = 0;
        if (port.Read(&byte, 1) != 1) continue;
        std::string message;
        if (!PopFront(message)) continue;
        if (!port.Write(message)) port.ClearErrors();
    }
    Drain(true);
}

// ---- model 2 --------------------------------------------------------------------------------

LCDV2::~LCDV2()
{
    if (running.load()) Stop();
    Halt();
}

bool LCDV2::Open()
{
    // A piece of a report from before is no start of what a display opened again sends.
    displayInput.Reset();
    return OpenPort(false);
}

bool LCDV2::Stop()
{
    if (!running.load()) return true;
    Halt();
    return true;
}

int LCDV2::GetCurrentPage()
{
    std::lock_guard lock(queueLock);
    return screens->currentPage;
}

void LCDV2::SetPageData(const std::string& text, int page)
{
    std::lock_guard lock(queueLock);
    if (page < 0 || page >= static_cast<int>(screens->pages.size())) return;
    screens->pages[static_cast<size_t>(page)]->pendingData = text;
}

void LCDV2::ApplyPageJson(const std::string& text)
{
    std::lock_guard lock(queueLock);
    ApplyPageJsonLocked(text);
}

void LCDV2::ApplyPageJsonLocked(const std::string& text)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, text) || !doc.IsObject()) return;
    auto source = doc.FindMember("Source");
    auto data = doc.FindMember("Data");
    if (source == doc.MemberEnd() || !source->value.IsString()) return;
    if (data == doc.MemberEnd() || !(data->value.IsObject() || data->value.IsArray())) return;
    const std::string name(source->value.GetString(), source->value.GetStringLength());
    int page = -1;
    if (name == "Overview") page = 0;
    else if (name == "Hardware") page = 1;
    if (page < 0) return;
    DisplayScreen& screen = *screens->pages[static_cast<size_t>(page)];
    const bool drawnWhole = !screen.fullRedraw;
    if (screen.ReadData(data->value) && screens->currentPage == page)
    {
        screens->render = true;
        // Rows that arrived move what is drawn below them (the hardware page's lines and its
        // memory row), and a full redraw writes over the screen without clearing it: the old
        // places would stay on it, so the whole screen goes again.
        if (drawnWhole && screen.fullRedraw) screens->redraw = true;
    }
}

std::string LCDV2::LedColourText()
{
    const float b = std::clamp(brightness, 0.0f, 1.0f);
    float r = ledRed, g = ledGreen, bl = ledBlue;
    if (ledState == 4) r = 1.0f, g = 1.0f, bl = 0.0f;
    else if (ledState == 5) r = 1.0f, g = 0.0f, bl = 0.0f;
    // Kept to 0..1 before it becomes a whole number: a huge component from a file or a peer
    // would not fit an int (it came out as 00); a NaN is none.
    auto byte = [b](float c) {
        const float v = b * c;
        if (!(v > 0.0f)) return 0;
        return v >= 1.0f ? 255 : static_cast<int>(v * 255.0f);
    };
    char text[16];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x", byte(r), byte(g), byte(bl));
    return text;
}

std::string_view LCDV2::StateKind(const std::string& text) const
{
    const std::string_view t(text);
    return t.starts_with("leds ") || t.starts_with("ledringlen ") ? std::string_view("led") : std::string_view();
}

void LCDV2::QueueLedCommand()
{
    std::string command;
    {
        std::lock_guard lock(queueLock);
        const std::string colour = LedColourText();
        if (ringMode == 0) command = "leds " + colour + "\r\n";
        else if (ringMode == 1) command = "ledringlen " + colour + " 25 25 6 0\r\n";
        else command = "ledringlen " + colour + " 40 25 1 1\r\n";
    }
    Push(std::move(command));
}

void LCDV2::SetStatus(int code)
{
    {
        std::lock_guard lock(queueLock);
        if (code >= 0 && code <= 2) ringMode = code;
        else if (code >= 3 && code <= 5) ledState = code;
    }
    QueueLedCommand();
}

void LCDV2::SetColour(float r, float g, float b)
{
    {
        std::lock_guard lock(queueLock);
        ledRed = r, ledGreen = g, ledBlue = b;
    }
    QueueLedCommand();
}

void LCDV2::SetBrightness(float value)
{
    {
        std::lock_guard lock(queueLock);
        brightness = value;
    }
    QueueLedCommand();
}

void LCDV2::AddLogLine(const std::string& time, int level, const std::string& message)
{
    std::lock_guard lock(queueLock);
    screens->Logs().AddLine(time, level, message);
}

bool LCDV2::ResetPages()
{
    std::lock_guard lock(queueLock);
    for (auto& page : screens->pages) page->Clear();
    // The rows just removed are still on the glass, and a page only clears the rows it still
    // has: the whole screen is cleared and the current page drawn again.
    screens->redraw = true;
    return true;
}

void LCDV2::Run()
{
    Clock::time_point lastWrite = Clock::now();
    bool greeted = false;
    while (running.load())
    {
        if (FindLcdPort() != portPath || !connected.load() || port.Lost())
        {
            if (port.Lost()) Pause(kLostWaitMs);
            connected = false;
            ClosePort();
            if (!Open())
                Pause(kReopenWaitMs);
            else
            {
                // A display plugged in again shows nothing of what it was sent before: the
                // whole current page goes out again.
                std::lock_guard lock(queueLock);
                screens->redraw = true;
            }
            continue;
        }
        std::string front;
        if (PopFront(front))
        {
            if (!front.empty() && !port.Write(front + "\r\n")) port.ClearErrors();
            lastWrite = Clock::now();
        }
        else
        {
            bool redraw = false;
            if (port.BytesWaiting() > 0 || port.WaitReadable(kIdleWaitMs))
            {
                uint8_t bytes[64];
                const int n = port.ReadBurst(bytes, sizeof(bytes), kReadIntervalMs, kReadPerByteMs, kReadConstantMs);
                if (n > 0)
                {
                    const DisplayInput input = displayInput.Read(bytes, static_cast<size_t>(n));
                    if (input.noiseBytes > 0) NoteNoise(input.noiseBytes);
                    std::lock_guard lock(queueLock);
                    for (const TouchReport& touch : input.touches)
                    {
                        touchX = touch.x, touchY = touch.y, touchZ = touch.z, touchT = touch.t;
                        if (ApplyTouch(*screens, touch.y)) redraw = true;
                    }
                }
            }
            if (!greeted)
            {
                greeted = true;
                Push(kGreeting);
                Push(kGreetingPing);
            }
            std::string rendered;
            bool haveRender = false;
            {
                std::lock_guard lock(queueLock);
                for (size_t i = 0; i < screens->pages.size(); ++i)
                {
                    DisplayScreen& page = *screens->pages[i];
                    if (page.pendingData.empty()) continue;
                    if (page.pendingData == "logs")
                    {
                        if (screens->currentPage == 2) screens->render = true;
                    }
                    else
                        ApplyPageJsonLocked(page.pendingData);
                    page.pendingData.clear();
                }
                if (redraw) screens->redraw = true;
                if (screens->redraw)
                {
                    queue.push_back("clr\r\n");
                    for (auto& page : screens->pages) page->fullRedraw = true;
                    screens->render = true;
                    screens->redraw = false;
                }
                if (screens->render)
                {
                    screens->pages[static_cast<size_t>(screens->currentPage)]->Render(rendered, screens->scrollOffset);
                    screens->render = false;
                    haveRender = true;
                }
            }
            if (haveRender) Push(std::move(rendered));
        }
        if (Clock::now() - lastWrite > std::chrono::nanoseconds(999'999'999)) Push("ping\r\n");
    }
    Drain(false);
}

// ---- the holder -----------------------------------------------------------------------------

FrontPanelLcd::~FrontPanelLcd() { CloseFrontPanelLcd(*this); }

std::shared_ptr<LCDVX> FrontPanelLcd::Display() const
{
    std::lock_guard lock(mLock);
    return display;
}

void FrontPanelLcd::SetLed(int code)
{
    if (auto d = Display()) d->SetStatus(code);
}

bool FrontPanelLcd::HasLogScreen() const { return model.load() == 2 && Display() != nullptr; }

void FrontPanelLcd::ShowLogLine(const std::string& timeText, int level, const std::string& message)
{
    if (auto d = Display()) d->AddLogLine(timeText, level, message);
}

void FrontPanelLcd::SetColour(float r, float g, float b)
{
    if (auto d = Display()) d->SetColour(r, g, b);
}

void FrontPanelLcd::SetPlayIndicator(int state)
{
    if (state < 0 || state > 2) return;
    if (auto d = Display()) d->SetStatus(state);
}

namespace
{
// The first model has no pages: its two lines show this machine's name and its project, sent
// again whenever either changes (the display thread resends both after a reconnection).
void FeedTextLines(LCDVX& display, std::array<std::string, 2>& sent, bool& anySent)
{
    const auto& source = GetLcdPageSources().overview;
    LcdOverviewFacts facts;
    if (!source || !source(facts) || !facts.hasLocalMachine) return;
    // A line of the panel holds 16 characters: a longer text keeps 13 and ends in "...".
    const auto fit = [](const std::string& text) { return text.size() <= 16 ? text : ShortenForDisplay(text, 13); };
    const std::array<std::string, 2> lines{fit(facts.machineName),
                                           fit(facts.projectName.empty() ? std::string("Untitled") : facts.projectName)};
    for (int i = 0; i < 2; ++i)
        if (!anySent || lines[size_t(i)] != sent[size_t(i)]) display.SetLine(i, lines[size_t(i)]);
    sent = lines;
    anySent = true;
}
}  // namespace

void FrontPanelLcd::RunPageFeed()
{
    int lastLogCount = 1000;
    std::array<std::string, 2> sentLines;
    bool linesSent = false;
    while (feedRunning.load())
    {
        bool stopped = false;
        for (int i = 0; i < 5 && !stopped; ++i)
        {
            std::unique_lock lock(mFeedLock);
            stopped = mFeedWake.wait_for(lock, std::chrono::milliseconds(200), [this] { return !feedRunning.load(); });
        }
        if (stopped) break;
        try
        {
            std::shared_ptr<LCDVX> d = Display();
            if (!d) continue;
            std::string document;
            switch (d->GetCurrentPage())
            {
            case 0:
                if (WriteLcdOverviewPage(document)) d->SetPageData(document, 0);
                break;
            case 1:
                if (WriteLcdHardwarePage(document)) d->SetPageData(document, 1);
                break;
            case 2:
                if (const Logger* logger = GetLogger(); logger && logger->LineCount() != lastLogCount)
                {
                    lastLogCount = logger->LineCount();
                    d->SetPageData("logs", 2);
                }
                break;
            default:
                if (d->GetModel() == 1) FeedTextLines(*d, sentLines, linesSent);
                break;
            }
        }
        catch (...)
        {
            // A page that could not be built this time is built again in a second.
        }
    }
}

bool CreateLcdDisplay(FrontPanelLcd& holder, int model)
{
    holder.model = model;
    std::shared_ptr<LCDVX> display;
    if (model == 1) display = std::make_shared<LCDV1>();
    else if (model == 2) display = std::make_shared<LCDV2>();
    else return false;
    {
        std::lock_guard lock(holder.mLock);
        holder.display = display;
    }
    if (!display->Start()) return false;
    holder.feedRunning = true;
    holder.feed = std::make_shared<std::thread>([&holder] { holder.RunPageFeed(); });
    return true;
}

bool CloseFrontPanelLcd(FrontPanelLcd& holder)
{
    if (GetFrontPanelDisplay() == &holder) SetFrontPanelDisplay(nullptr);
    if (holder.feed)
    {
        {
            std::lock_guard lock(holder.mFeedLock);
            holder.feedRunning = false;
        }
        holder.mFeedWake.notify_all();
        if (holder.feed->joinable()) holder.feed->join();
        holder.feed.reset();
    }
    std::shared_ptr<LCDVX> display;
    {
        std::lock_guard lock(holder.mLock);
        display = std::move(holder.display);
        holder.display.reset();
    }
    // The thread ends here, for either model: another thread may still hold the display for a
    // moment (one logging a warning sets its status light through it), and the display would
    // run on with its port open until that thread let go, and end on its own thread, which
    // cannot join itself, when it was the display's thread that let go last.
    if (display) display->Stop();
    display.reset();
    return true;
}

void SendLcdCommand(FrontPanelLcd& holder, const std::string& text)
{
    if (auto d = holder.Display()) d->SendCommand(text);
}

FrontPanelLcd& GetFrontPanelLcd()
{
    static FrontPanelLcd holder;
    return holder;
}

bool StartFrontPanelDisplay(const FrontPanelStart& start)
{
    FrontPanelLcd& holder = GetFrontPanelLcd();
    SetLcdDevicePath(start.device);
    if (start.device.empty() && !start.modelAsked) return false;
    LogDebug("Initializing Ostrel LCD");
    if (!CreateLcdDisplay(holder, start.model))
    {
        CloseFrontPanelLcd(holder);
        LogMessage("LCD display", LogLevel_Warning, "Failed to initialize LCD display");
        return false;
    }
    SetFrontPanelDisplay(&holder);
    LogMessage("LCD display", LogLevel_Success, "LCD display initialized");
    if (auto d = holder.Display()) d->SetBrightness(start.brightness);
    return true;
}

void ShutFrontPanelDisplay()
{
    FrontPanelLcd& holder = GetFrontPanelLcd();
    if (auto d = holder.Display()) d->SetStatus(3);
    CloseFrontPanelLcd(holder);
}
