// The QA test runner: the queue of test cases, loading a recording and its project, the set-up
// with the cluster's machines, the replay of the recorded input at its pace, and the exports
// the recording asks for. The end of a test (comparisons, verdict, report) is FinishQaTest's.
#include "app/qa/QATestRunner.h"

#include "app/project/ProjectManager.h"
#include "app/project/ProjectUtilities.h"
#include "cluster/MachineEntry.h"
#include "cluster/VornetController.h"
#include "core/object/MasterObjectList.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/FileDialogService.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/ProjectPath.h"
#include "platform_app/InputInjector.h"
#include "app/qa/AqaFormat.h"
#include "app/qa/QAComparisons.h"
#include "app/qa/QARunnerLinks.h"
#include "app/qa/QAResults.h"
#include "app/qa/QATestRunFile.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace qa_runner
{
QATestRunner* gRunnerInstance = nullptr;
// The data addresses of the machines the Primary sent this test's QA open request to: only
// they have the test, so only they are started and waited for at its end.
std::vector<std::string> gBroughtIn;

// A recording larger than this is not a recording (an hour of input is a few megabytes).
constexpr std::uintmax_t kMaxAqaBytes = 256u * 1024u * 1024u;
// The latest time an event may have, in seconds.
constexpr float kMaxEventTime = 86400.0f;

// The farthest a replayed point may lie from the desktop's origin, in pixels.
constexpr int32_t kMaxCoordinate = 1000000;

std::string LocalTimeText(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, format, &local);
    return std::string(text, n);
}

bool FileExists(const fs::path& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

// The whole file, or nothing (with why) when it cannot be read.
bool ReadWholeFile(const fs::path& path, std::string& text, std::string& error)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec)
    {
        error = ec.message();
        return false;
    }
    if (size > kMaxAqaBytes)
    {
        error = "file too large";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot be opened";
        return false;
    }
    text.resize(static_cast<size_t>(size));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return true;
}

// The main window's desktop position and the virtual desktop, through the program's links.
QARunnerLinks& Links()
{
    static QARunnerLinks links;
    return links;
}

int64_t NowNs() { return (Links().clock ? Links().clock : &SteadyClock::Real())->NowNs(); }

void Send(const vxapp::InputRecord& record)
{
    if (vxapp::InputInjector* injector = vxapp::GetInputInjector()) injector->Send(record);
}

vxapp::DesktopRect Desktop()
{
    vxapp::InputInjector* injector = vxapp::GetInputInjector();
    return injector ? injector->GetVirtualDesktop() : vxapp::DesktopRect{};
}

vxapp::InputRecord MoveTo(int x, int y) { return vxapp::MakeAbsoluteMouseMove(x, y, Desktop()); }

vxapp::InputRecord MouseFlags(uint32_t flags, int32_t data = 0)
{
    vxapp::InputRecord record;
    record.type = vxapp::InputRecord_Mouse;
    record.flags = flags;
    record.mouseData = data;
    return record;
}

uint32_t DownFlag(int button)
{
    switch (button)
    {
    case 0: return vxapp::InputMouse_LeftDown;
    case 1: return vxapp::InputMouse_RightDown;
    case 2: return vxapp::InputMouse_MiddleDown;
    default: return 0;
    }
}

uint32_t UpFlag(int button)
{
    switch (button)
    {
    case 0: return vxapp::InputMouse_LeftUp;
    case 1: return vxapp::InputMouse_RightUp;
    case 2: return vxapp::InputMouse_MiddleUp;
    default: return 0;
    }
}

// The Primary's view of a peer for the connection check.
bool OutOfStep(VorexaDeviceNode& machine, const std::string& projectName, uint32_t objectCount)
{
    if (machine.IsConnected(false)) return machine.info.Project != projectName || machine.ObjectCountDiffers(objectCount);
    return machine.IsConnecting(false);
}

// A name a peer sends that becomes part of a path: one plain file-name component.
bool IsSingleComponent(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

void StepSetUp(QATestRunner& r);
void StepReplay(QATestRunner& r);
}  // namespace qa_runner

QARunnerLinks& GetQARunnerLinks() { return qa_runner::Links(); }

QATestRunner* GetQATestRunner() { return qa_runner::gRunnerInstance; }
void SetQATestRunner(QATestRunner* runner) { qa_runner::gRunnerInstance = runner; }

QATestRunner::QATestRunner()
    : macroFileRequester(std::make_shared<FileDialogRequester>()),
      projectFileRequester(std::make_shared<FileDialogRequester>()),
      testRunFileRequester(std::make_shared<FileDialogRequester>())
{
    // The runner windows' file dialogs answer here.
    macroFileRequester->Connect([this](const FileDialogPaths& paths) { OnMacroFileChosen(paths); });
    projectFileRequester->Connect([this](const FileDialogPaths& paths) { OnProjectFileChosen(paths); });
    testRunFileRequester->Connect([this](const FileDialogPaths& paths) { OnTestRunFileChosen(paths); });
}

QATestRunner::~QATestRunner()
{
    if (uploadThread && uploadThread->joinable()) uploadThread->join();
}

// ---- the queue --------------------------------------------------------------------------------

static fs::path ReportPathIn(const fs::path& folder)
{
    return folder / (qa_runner::LocalTimeText("%Y%m%d") + "-aqaTestResults.xml");
}

void QATestRunner::StartSingleTest(const fs::path& macro, const fs::path& project)
{
    if (queue.empty())
    {
        totalTime = 0.0f;
        records.clear();
    }
    reportPath = ReportPathIn(macro.parent_path());
    testmoMode = -1;
    queue.push_back({macro, project});
}

void QATestRunner::StartTestRun(const fs::path& testRunFile)
{
    const std::vector<QATestEntry> entries = ReadTestRunFile(testRunFile);
    if (entries.empty()) return;
    reportPath = ReportPathIn(testRunFile.parent_path());
    queue.insert(queue.end(), entries.begin(), entries.end());
}

void QATestRunner::EnqueueTest(const fs::path& macro, const fs::path& project) { queue.push_back({macro, project}); }

std::vector<QATestEntry> ReadTestRunFile(const fs::path& path)
{
    std::string text, error;
    if (!qa_runner::FileExists(path) || !qa_runner::ReadWholeFile(path, text, error)) return {};
    std::vector<TestRunFileEntry> stored;
    if (!ParseTestRunJson(text.data(), text.size(), stored)) return {};
    std::vector<QATestEntry> entries;
    for (const TestRunFileEntry& entry : stored)
    {
        const fs::path project(entry.project), aqa(entry.aqa);
        if (qa_runner::FileExists(project) && qa_runner::FileExists(aqa)) entries.push_back({aqa, project});
    }
    return entries;
}

// ---- loading a test case ----------------------------------------------------------------------

bool QATestRunner::StartTestCase(const QATestEntry& entry)
{
    if (entry.macroPath.empty())
    {
        LogMessage("QA", LogLevel_Error, "Empty aqa file");
        return false;
    }
    if (!qa_runner::FileExists(entry.macroPath))
    {
        LogMessage("QA", LogLevel_Error, "\"%s\" does not exist", entry.macroPath.string().c_str());
        return false;
    }
    // A Start kept from an earlier test case belongs to that one.
    startReceived = false;
    const fs::path output = entry.macroPath.parent_path() /
                            ("Testrun-" + FormatVersionDashed() + "-" + qa_runner::LocalTimeText("%Y%m%d_%H%M%S"));
    LoadTestCase(entry.projectPath, entry, output);
    return !events.empty();
}

bool QATestRunner::LoadTestCase(const fs::path& project, const QATestEntry& entry, const fs::path& output)
{
    qa_runner::gBroughtIn.clear();
    busyStopwatch = Stopwatch();
    projectPath = project;
    macroPath = entry.macroPath;
    outputFolder = output;
    auto record = std::make_unique<TestCaseRecord>();
    record->startTime = SteadyClock::Real().NowNs();
    records.push_back(std::move(record));
    TestCaseRecord& current = *records.back();

    std::string text, error;
    if (!qa_runner::ReadWholeFile(macroPath, text, error))
        LogMessage("QA", LogLevel_Error, "Failed to read \"%s\": %s", macroPath.string().c_str(), error.c_str());
    const AqaRecording recording = ParseAqaText(text.data(), text.size());
    if (recording.name) current.name = *recording.name;
    if (recording.author) current.properties.push_back({"author", *recording.author});
    if (recording.category) current.className = *recording.category;
    if (recording.description) current.properties.push_back({"description", *recording.description});
    if (recording.skippedLines > 0)
        LogMessage("QA", LogLevel_Warning, "%d unreadable lines in \"%s\"", recording.skippedLines, macroPath.string().c_str());

    // The recording's points are main-window coordinates; the replay moves the pointer on the
    // desktop, where the window is now.
    int windowX = 0, windowY = 0;
    if (const auto& position = qa_runner::Links().mainWindowPosition) position(windowX, windowY);
    events.clear();
    int dropped = 0;
    for (const AqaEventLine& line : recording.events)
    {
        // A time that is no number, negative or beyond a day would stall the replay (or break
        // its clock): such a line is left out.
        if (!std::isfinite(line.time) || line.time < 0.0f || line.time > qa_runner::kMaxEventTime)
        {
            ++dropped;
            continue;
        }
        ReplayEvent event = ToReplayEvent(line, windowX, windowY);
        // A point far off every screen is held where the absolute move can still say it.
        event.x = std::clamp(event.x, -qa_runner::kMaxCoordinate, qa_runner::kMaxCoordinate);
        event.y = std::clamp(event.y, -qa_runner::kMaxCoordinate, qa_runner::kMaxCoordinate);
        if (!std::isfinite(event.wheelDelta)) event.wheelDelta = 0.0f;
        event.wheelDelta = std::clamp(event.wheelDelta, -1000.0f, 1000.0f);
        events.push_back(event);
    }
    if (dropped > 0)
        LogMessage("QA", LogLevel_Warning, "%d events of \"%s\" have no usable time", dropped, macroPath.string().c_str());
    LogMessage("QA", LogLevel_Success, "Loaded %d events", static_cast<int>(events.size()));
    textureExports = dmxExports = performanceExports = 0;
    AddProperty("step", std::to_string(events.size()) + " commands loaded");

    if (projectPath.empty())
    {
        LogMessage("QA", LogLevel_Warning, "Empty vx file");
        state = RunnerState_Ready;
    }
    else if (!qa_runner::FileExists(projectPath))
    {
        LogMessage("QA", LogLevel_Warning, "\"%s\" does not exist", projectPath.string().c_str());
        state = RunnerState_Ready;
    }
    else
    {
        LogMessage("QA", LogLevel_Success, "Loading project file");
        state = RunnerState_OpeningProject;
        // A Secondary or a Backup never opens a test's project: it does not take part.
        if (IsLocalRole(MachineRole_Primary) || IsLocalRole(MachineRole_Editor))
            if (const auto& open = qa_runner::Links().openProject) open(projectPath, IsLocalRole(MachineRole_Editor));
    }
    return true;
}

// ---- the per-frame step -----------------------------------------------------------------------

// A test that cannot start is taken off the queue at once: left at the front it would be tried
// again on every frame. A recording without events still leaves its record, with the reason,
// so that the report shows it.
void QATestRunner::DropUnstartedEntry(const QATestEntry& entry)
{
    TestCaseRecord* record = CurrentRecord();
    if (record && macroPath == entry.macroPath && qa_runner::FileExists(entry.macroPath))
    {
        const std::string text = "Error: " + entry.macroPath.string() + " holds no events";
        AddProperty("step[failure]", text);
        AddFailure("No events", "LoadFail", text);
        record->duration = 0.0f;
    }
    if (!queue.empty()) queue.erase(queue.begin());
    state = RunnerState_Idle;
    // The run ends here when this was its last entry: its report goes out as after a test.
    if (queue.empty() && !records.empty()) ReportQaRun(*this);
}

void QATestRunner::Update()
{
    if (queue.empty()) return;
    if (!playing && events.empty())
    {
        const QATestEntry entry = queue.front();
        if (StartTestCase(entry)) return;
        DropUnstartedEntry(entry);
        return;
    }
    if (!playing)
    {
        qa_runner::StepSetUp(*this);
        return;
    }
    if (!events.empty())
    {
        qa_runner::StepReplay(*this);
        return;
    }
    // The overlay says "PLAYING" only while a test plays.
    if (FinishQaTest(*this) && !playing) overlayText.clear();
}

namespace qa_runner
{
void StepConnectionCheck(QATestRunner& r);
void StepReady(QATestRunner& r);

// The set-up before playback, one state a frame.
void StepSetUp(QATestRunner& r)
{
    switch (r.state)
    {
    case RunnerState_ProjectLoaded:
        LogMessage("QA", LogLevel_Success, "Project loaded, checking connections ...");
        r.connectionAttempts = 0;
        r.connectionStopwatch = Stopwatch(Links().clock);
        r.connectionStopwatch.Start();
        r.state = RunnerState_CheckingConnections;
        return;
    case RunnerState_CheckingConnections: StepConnectionCheck(r); return;
    case RunnerState_Ready: StepReady(r); return;
    case RunnerState_StartPlayback:
        // A modal wait (the busy message of the project just loaded) would take the first
        // replayed clicks: the start waits for it to go, but within a bound, since a busy
        // count left raised would otherwise hold this test and every one queued after it.
        if (const auto& busy = Links().interfaceBusy; busy && busy())
        {
            if (!r.busyStopwatch.IsRunning())
            {
                r.busyStopwatch = Stopwatch(Links().clock);
                r.busyStopwatch.Start();
            }
            else if (r.busyStopwatch.HasElapsed(kQaBusyWaitMs))
            {
                r.busyStopwatch = Stopwatch();
                const std::string text = "The busy message did not go within " + std::to_string(kQaBusyWaitMs / 1000) +
                                         " s: the replay did not start";
                FailQaTestBeforeReplay(r, {"Busy message never went", "BusyWait", text});
            }
            return;
        }
        r.busyStopwatch = Stopwatch();
        LogMessage("QA", LogLevel_Success, "Go time ...");
        r.state = RunnerState_Idle;
        LogMessage("QA", LogLevel_Info, "Playing QA test ...");
        r.playing = true;
        // The first event is due at once; each later one its recorded interval after the one
        // before it was replayed. The clock starts a whole millisecond at or past the first
        // event's time: the replay reads it in whole milliseconds, and a time between two of
        // them (the recorder writes hundred-thousandths) would otherwise wait a frame.
        r.playbackOrigin =
            NowNs() - static_cast<int64_t>(std::ceil(static_cast<double>(r.events.front().time) * 1000.0)) * 1'000'000;
        if (const auto& reset = Links().resetWorkspaceLayout) reset(true);
        ResetViewForReplay();
        r.overlayText = "PLAYING\nESC = stop";
        r.AddProperty("step", "Test started");
        return;
    case RunnerState_OpeningProject:
    {
        // An open can end without a load: a file that is no project, a version question
        // answered No. The project manager then never reports the project loaded, and the test
        // (and every one queued after it) would wait for ever, Escape being no help before the
        // replay. Only a machine that asked for the open is waiting for one.
        const auto& pending = Links().projectOpenPending;
        if (!pending || pending() || !(IsLocalRole(MachineRole_Primary) || IsLocalRole(MachineRole_Editor))) return;
        const std::string text = "\"" + r.projectPath.string() + "\" did not open: the test did not start";
        FailQaTestBeforeReplay(r, {"Project not opened", "LoadFail", text});
        return;
    }
    case RunnerState_WaitingForStart:
        if (!r.startWaitStopwatch.IsRunning() || !r.startWaitStopwatch.HasElapsed(kQaStartWaitMs)) return;
        r.startWaitStopwatch = Stopwatch();
        FailQaTestBeforeReplay(r, {"No start from the Primary", "StartWait",
                                   "No start came from the Primary within " + std::to_string(kQaStartWaitMs / 1000) +
                                       " s: the replay did not start"});
        return;
    default: return;
    }
}

void StepConnectionCheck(QATestRunner& r)
{
    if (!r.connectionStopwatch.HasElapsed(2500)) return;
    if (r.connectionAttempts == 6)
    {
        LogMessage("QA", LogLevel_Error, "Couldn't establish connection in time.");
        LogMessage("QA", LogLevel_Error, "Abandoning QA test.");
        r.state = RunnerState_Idle;
        r.events.clear();
        r.queue.clear();
        return;
    }
    bool ready = false;
    if (IsLocalRole(MachineRole_Primary))
    {
        const std::string projectName = CurrentProjectPath().filename().string();
        const uint32_t objectCount = static_cast<uint32_t>(ProjectObjectCount());
        std::vector<std::string> nodes;
        std::vector<MachineEntry*>& machines = MachineEntryList();
        for (size_t i = 1; i < machines.size(); ++i)
            if (auto* machine = dynamic_cast<VorexaDeviceNode*>(machines[i]);
                machine && OutOfStep(*machine, projectName, objectCount))
                nodes.push_back(machine->DataAddr());
        if (!nodes.empty())
        {
            LogMessage("QA", LogLevel_Info, "Sending open project to %d node%s ...", static_cast<int>(nodes.size()),
                       nodes.size() == 1 ? "" : "s");
            std::string payload = "{\"Nodes\": [";
            for (size_t i = 0; i < nodes.size(); ++i) payload += (i ? ", " : "") + QaJsonQuoted(nodes[i]);
            payload += "],\"Project\": " + QaJsonQuoted(projectName) +
                       ",\"AQA\": " + QaJsonQuoted(r.macroPath.filename().string()) +
                       ",\"Clicks\": " + QaJsonQuoted(r.outputFolder.stem().string()) + "}";
            if (const auto& post = Links().postQaOpenRequest) post(payload);
            for (const std::string& node : nodes)
                if (std::find(gBroughtIn.begin(), gBroughtIn.end(), node) == gBroughtIn.end()) gBroughtIn.push_back(node);
        }
        ready = nodes.empty();
    }
    else
    {
        const MachineEntry* local = GetLocalMachine();
        ready = local && local->DataConnectionState() == kDataConnectionConnected;
    }
    if (ready)
    {
        LogMessage("QA", LogLevel_Success, "Everything set up ...");
        r.state = RunnerState_Ready;
        return;
    }
    LogMessage("QA", LogLevel_Info, "Waiting for everyone a little more ...");
    r.connectionStopwatch.Start();
    ++r.connectionAttempts;
}

void StepReady(QATestRunner& r)
{
    if (IsLocalRole(MachineRole_Primary))
    {
        r.editorResults.clear();
        std::vector<MachineEntry*> editors;
        CollectConnectedEditors(editors);
        // An Editor that was in step all along got no open request: it has no test to run and
        // would never report, so it is neither started nor waited for.
        for (MachineEntry* editor : editors)
            if (auto* machine = dynamic_cast<VorexaDeviceNode*>(editor);
                machine && std::find(gBroughtIn.begin(), gBroughtIn.end(), machine->DataAddr()) != gBroughtIn.end())
            {
                EditorResult result;
                result.machine = machine;
                r.editorResults.push_back(std::move(result));
            }
        if (!r.editorResults.empty())
        {
            LogMessage("QA", LogLevel_Info, "Sending \"Start\" to editors ...");
            std::string payload;
            BuildQaCommandJson(payload, 3, -1);
            if (VornetController* vornet = GetVornetController())
                for (EditorResult& editor : r.editorResults) vornet->SendCommand(VornetCommand_QAP, payload, editor.machine);
        }
        r.state = RunnerState_StartPlayback;
    }
    else if (IsLocalRole(MachineRole_Editor))
    {
        if (r.startReceived)
        {
            r.startReceived = false;
            r.state = RunnerState_StartPlayback;
            return;
        }
        LogMessage("QA", LogLevel_Info, "Waiting for start command ...");
        r.state = RunnerState_WaitingForStart;
        r.startWaitStopwatch = Stopwatch(Links().clock);
        r.startWaitStopwatch.Start();
    }
}

// At most one event a frame, each when its time has come.
void StepReplay(QATestRunner& r)
{
    const int64_t now = NowNs();
    const float elapsed = static_cast<float>((now - r.playbackOrigin) / 1'000'000) / 1000.0f;
    const ReplayEvent event = r.events.front();
    if (elapsed < event.time) return;
    r.PlayEvent(event);
    r.events.pop_front();
    r.playbackOrigin = now - static_cast<int64_t>(std::trunc(event.time * 1000.0f)) * 1'000'000;
}

}  // namespace qa_runner

// ---- replaying one event ----------------------------------------------------------------------

void QATestRunner::PlayEvent(const ReplayEvent& event)
{
    using namespace vxapp;
    switch (event.type)
    {
    case AqaEvent_Pointer: qa_runner::Send(qa_runner::MoveTo(event.x, event.y)); break;
    case AqaEvent_MouseDown:
    {
        qa_runner::Send(qa_runner::MoveTo(event.x, event.y));
        const uint32_t flag = qa_runner::DownFlag(event.button);
        qa_runner::Send(flag ? qa_runner::MouseFlags(flag) : qa_runner::MoveTo(event.x, event.y));
        break;
    }
    case AqaEvent_MouseUp:
        qa_runner::Send(qa_runner::MouseFlags(qa_runner::UpFlag(event.button)));
        qa_runner::Send(qa_runner::MoveTo(event.x, event.y));
        break;
    case AqaEvent_MouseWheel:
        qa_runner::Send(qa_runner::MoveTo(event.x, event.y));
        qa_runner::Send(qa_runner::MouseFlags(InputMouse_Wheel, static_cast<int32_t>(std::trunc(event.wheelDelta)) * kInputWheelDelta));
        break;
    case AqaEvent_KeyDown:
    case AqaEvent_KeyUp:
    {
        const bool down = event.type == AqaEvent_KeyDown;
        if (event.keyCode == kAqaExportTexturesKey || event.keyCode == kAqaExportDmxKey ||
            event.keyCode == kAqaExportPerformanceKey)
        {
            if (!down) break;
            if (event.keyCode == kAqaExportTexturesKey) QAExportTextures(outputFolder, textureExports++);
            else if (event.keyCode == kAqaExportDmxKey) QAExportDmx(outputFolder, dmxExports++);
            else QAExportPerformance(outputFolder, performanceExports++);
            break;
        }
        if (event.keyCode == kAqaEscapeKey) break;
        InputRecord key;
        key.type = InputRecord_Keyboard;
        key.virtualKey = static_cast<uint16_t>(event.virtualKey);
        key.keyCode = event.keyCode;
        key.flags = down ? 0u : InputKey_Up;
        qa_runner::Send(key);
        break;
    }
    default: break;
    }
    if (event.type == AqaEvent_MouseDown || event.type == AqaEvent_MouseUp)
    {
        clickTime = SteadyClock::Real().NowNs();
        clickMarkerActive = true;
        int x = event.x, y = event.y;
        if (const auto& toClient = qa_runner::Links().mainWindowPosition)
        {
            int left = 0, top = 0;
            toClient(left, top);
            x -= left;
            y -= top;
        }
        clickX = x;
        clickY = y;
    }
}

// ---- records ----------------------------------------------------------------------------------

void QATestRunner::AddProperty(const std::string& name, const std::string& value)
{
    if (TestCaseRecord* record = CurrentRecord()) record->properties.push_back({name, value});
}

void QATestRunner::AddFailure(const std::string& message, const std::string& type, const std::string& text)
{
    if (TestCaseRecord* record = CurrentRecord()) record->failures.push_back({message, type, text});
}

// ---- the runner windows' file choices ---------------------------------------------------------

namespace qa_runner
{
// The first entry of the folder (not a folder) with the extension.
std::string FirstFileWithExtension(const fs::path& folder, const char* extension)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code typeError;
        if (!it->is_directory(typeError) && it->path().extension() == extension) found.push_back(it->path());
    }
    if (found.empty()) return {};
    return std::min_element(found.begin(), found.end())->string();
}
}  // namespace qa_runner

void QATestRunner::OnMacroFileChosen(const std::vector<fs::path>& paths)
{
    if (paths.empty() || paths.front().extension() != ".aqa") return;
    chosenMacroPath = paths.front().string();
    if (chosenProjectPath.empty()) chosenProjectPath = qa_runner::FirstFileWithExtension(paths.front().parent_path(), ".vx");
}

void QATestRunner::OnProjectFileChosen(const std::vector<fs::path>& paths)
{
    if (paths.empty() || paths.front().extension() != ".vx") return;
    chosenProjectPath = paths.front().string();
    if (chosenMacroPath.empty()) chosenMacroPath = qa_runner::FirstFileWithExtension(paths.front().parent_path(), ".aqa");
}

void QATestRunner::OnTestRunFileChosen(const std::vector<fs::path>& paths)
{
    if (paths.empty() || paths.front().extension() != ".json") return;
    chosenTestRunPath = paths.front().string();
}

void QATestRunner::StopPlayback()
{
    startReceived = false;
    if (!playing) return;
    queue.clear();
    events.clear();
    playing = false;
    overlayText.clear();
    if (const auto& reset = qa_runner::Links().resetWorkspaceLayout) reset(false);
}

// ---- comparisons ------------------------------------------------------------------------------

namespace qa_runner
{
QACompareSink SinkOf(QATestRunner& runner)
{
    return {[&runner](const std::string& n, const std::string& v) { runner.AddProperty(n, v); },
            [&runner](const std::string& m, const std::string& t, const std::string& x) { runner.AddFailure(m, t, x); }};
}
}  // namespace qa_runner

void QATestRunner::CompareTextures()
{
    std::shared_ptr<QACompareShader> shader = std::static_pointer_cast<QACompareShader>(compareShader);
    CompareTextureGroups({QAReferenceRoot(macroPath), outputFolder, textureExports}, shader, qa_runner::SinkOf(*this));
    compareShader = shader;
}

void QATestRunner::CompareDmx() { CompareDmxExports(qa_runner::SinkOf(*this)); }
void QATestRunner::ComparePerformance() { ComparePerformanceExports(qa_runner::SinkOf(*this)); }

// ---- the view a replay starts from ------------------------------------------------------------

void ResetViewForReplay()
{
    if (const auto& view = qa_runner::Links().resetViewportCamera) view();
    qa_runner::Send(qa_runner::MoveTo(256, 256));
}

// ---- a QA open request on an Editor -----------------------------------------------------------

bool StartQaTestFromPrimary(const fs::path& projectFile, const std::string& aqaName, const std::string& clicksName)
{
    QATestRunner* runner = GetQATestRunner();
    if (!runner) return false;
    // Names a peer sends become paths here: only plain file names inside the project's QA folder.
    if (!qa_runner::IsSingleComponent(aqaName) || (!clicksName.empty() && !qa_runner::IsSingleComponent(clicksName)))
    {
        LogMessage("QA", LogLevel_Warning, "QA open request with names that are no plain file names; refused.");
        return false;
    }
    if (!runner->queue.empty()) return false;
    const fs::path qaFolder = projectFile.parent_path() / "QA";
    const QATestEntry entry{qaFolder / aqaName, projectFile};
    // Checked before anything starts: a test this machine lacks leaves the last run's records,
    // its report's place and the choice to submit it as they were.
    if (!qa_runner::FileExists(entry.macroPath))
    {
        LogMessage("QA", LogLevel_Error, "\"%s\" does not exist", entry.macroPath.string().c_str());
        return false;
    }
    runner->StartSingleTest(entry.macroPath, entry.projectPath);
    const fs::path output = qaFolder / (clicksName.empty() ? "Testrun-" + FormatVersionDashed() : clicksName);
    runner->LoadTestCase(entry.projectPath, entry, output);
    // Loaded here already: a recording without events ends now, with its one record, rather
    // than being loaded (and recorded) a second time by the next frame's step.
    if (runner->events.empty()) runner->DropUnstartedEntry(entry);
    return true;
}
