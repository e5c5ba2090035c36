// The QA test runner: a queue of recorded test cases, each replayed against its project (with
// the cluster's Editor machines brought to the same project and started together), its exports
// compared with the reference and its result recorded; when the queue is empty the report is
// written and can be submitted. One per process; all of its work runs in Update, the last step
// of the application's per-frame update, on the main thread.
#pragma once

#include "core/util/Stopwatch.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class FileDialogRequester;
class VorexaDeviceNode;

// One failure of a test case: message, type and text.
struct QAFailure
{
    std::string message;
    std::string type;
    std::string text;
};

struct QAProperty
{
    std::string name;
    std::string value;
};

// The result record of one started test case.
struct TestCaseRecord
{
    int64_t startTime = 0;   // ns, when the record was made
    float duration = 0.0f;   // s, set when the test ends
    std::string name = "Name";
    std::string className = "ClassName";
    // "author", "description" and the progress lines "step", "step[passed]", "step[failure]".
    std::vector<QAProperty> properties;
    std::vector<QAFailure> failures;
    // When the Primary began to wait for the Editors' reports of this test; the wait belongs
    // to the record, so a test stopped while waiting leaves nothing for the next one.
    std::optional<std::chrono::steady_clock::time_point> reportWaitSince;
};

// An Editor machine taking part in the current test (Primary only).
struct EditorResult
{
    // Null once the entry has left the machine list (ForgetMachine): it is waited for no
    // longer, and `label` names it in the results.
    VorexaDeviceNode* machine = nullptr;
    std::vector<QAFailure> failures;
    bool reportReceived = false;
    std::string label;
};

// One event of a recording as replayed.
struct ReplayEvent
{
    float time = 0.0f;        // s from the start of the recording
    int32_t type = 0;         // AqaEventType
    int32_t x = 0, y = 0;     // desktop coordinates (re-based on the main window when loaded)
    int32_t button = 0;       // 0 left, 1 right, 2 middle
    int16_t keyCode = 0;      // the framework's key code as recorded
    int16_t virtualKey = 0;   // MapKeyCodeToVirtualKey(keyCode), 0 without a mapping
    float wheelDelta = 0.0f;  // notches
};

// A recording's event lines as the replay takes them: x and y re-based on the main window's
// desktop position (added, then truncated), keys with their virtual key looked up, in file
// order. The keyboard records the replay sends carry both codes (InputRecord::virtualKey and
// ::keyCode), so that keys sharing a virtual key stay apart.
ReplayEvent ToReplayEvent(const struct AqaEventLine& line, int windowX, int windowY);
std::list<ReplayEvent> ReplayEventsOf(const struct AqaRecording& recording, int windowX, int windowY);

struct QATestEntry
{
    std::filesystem::path macroPath;    // the .aqa file
    std::filesystem::path projectPath;  // may be empty
};

enum RunnerState : int32_t
{
    RunnerState_Idle = 0,  // also while playing
    RunnerState_OpeningProject = 1,
    RunnerState_ProjectLoaded = 2,
    RunnerState_CheckingConnections = 3,
    RunnerState_Ready = 4,
    RunnerState_WaitingForStart = 5,
    RunnerState_StartPlayback = 6,
};

enum UploadState : int32_t
{
    UploadState_Idle = 0,
    UploadState_Submitting = 1,
    UploadState_Submitted = 2,
    UploadState_Failed = 3,
};

// How long a test about to play waits for the program's busy message to go before it fails:
// the message of a finished load fades within about two seconds.
constexpr int64_t kQaBusyWaitMs = 5000;
// How long an Editor that is ready waits for the Primary's Start. The Primary starts its
// Editors at most about 15 s after its own load or abandons the test, and tells them nothing
// then: a wait without a bound would keep the test queued, and every later QA open request of
// the Primary refused, until the program ends.
constexpr int64_t kQaStartWaitMs = 60000;

class QATestRunner
{
public:
    QATestRunner();
    ~QATestRunner();
    QATestRunner(const QATestRunner&) = delete;
    QATestRunner& operator=(const QATestRunner&) = delete;

    // The click marker of the last replayed button event (main-window client coordinates).
    int32_t clickX = 0, clickY = 0;
    bool clickMarkerActive = false;
    int64_t clickTime = 0;  // ns
    // The texture comparison's compute program, built on first use (an opaque GL program).
    std::shared_ptr<void> compareShader;
    float totalTime = 0.0f;
    // In start order; the last is the current record.
    std::vector<std::unique_ptr<TestCaseRecord>> records;
    int32_t textureExports = 0, dmxExports = 0, performanceExports = 0;
    bool playing = false;
    std::vector<EditorResult> editorResults;
    std::list<ReplayEvent> events;
    int64_t playbackOrigin = 0;  // steady clock, ns
    std::filesystem::path reportPath, outputFolder, macroPath, projectPath;
    bool singleTestWindowOpen = false;
    bool testRunWindowOpen = false;
    // -1 do not submit, 0 "Major release", 1 "Patch/minor release".
    int32_t testmoMode = 0;
    std::shared_ptr<std::thread> uploadThread;
    std::atomic<int32_t> uploadState{UploadState_Idle};
    int32_t state = RunnerState_Idle;
    // An Editor's Start that came before this machine waited for it (its project still
    // opening): taken once the set-up reaches the wait. A new test case forgets it.
    bool startReceived = false;
    Stopwatch connectionStopwatch;
    int32_t connectionAttempts = 0;
    // Runs while a test about to play waits for the program's busy message to go.
    Stopwatch busyStopwatch;
    // Started when an Editor begins to wait for the Primary's Start.
    Stopwatch startWaitStopwatch;
    std::vector<QATestEntry> queue;
    // The runner windows' file dialogs: macro, project and test-run file chosen.
    std::shared_ptr<FileDialogRequester> macroFileRequester;
    std::shared_ptr<FileDialogRequester> projectFileRequester;
    std::shared_ptr<FileDialogRequester> testRunFileRequester;
    std::string chosenMacroPath, chosenProjectPath, chosenTestRunPath;  // UTF-8
    std::string overlayText;

    void StartSingleTest(const std::filesystem::path& macro, const std::filesystem::path& project);
    void StartTestRun(const std::filesystem::path& testRunFile);
    void EnqueueTest(const std::filesystem::path& macro, const std::filesystem::path& project);
    bool StartTestCase(const QATestEntry& entry);
    bool LoadTestCase(const std::filesystem::path& project, const QATestEntry& entry,
                      const std::filesystem::path& output);
    void Update();
    void PlayEvent(const ReplayEvent& event);
    void AddProperty(const std::string& name, const std::string& value);
    void AddFailure(const std::string& message, const std::string& type, const std::string& text);
    void OnMacroFileChosen(const std::vector<std::filesystem::path>& paths);
    void OnProjectFileChosen(const std::vector<std::filesystem::path>& paths);
    void OnTestRunFileChosen(const std::vector<std::filesystem::path>& paths);
    // Escape while playing: the queue and the events go, the layout is reset.
    void StopPlayback();

    // Comparisons at the end of a test.
    void CompareTextures();
    void CompareDmx();
    void ComparePerformance();

    // Takes the front entry, which could not start, off the queue, noting a recording without
    // events in its record; the run's report goes out when it was the last entry.
    void DropUnstartedEntry(const QATestEntry& entry);
    TestCaseRecord* CurrentRecord() { return records.empty() ? nullptr : records.back().get(); }
    // A machine entry is about to be destroyed: an Editor of the test under way lets go of it,
    // keeping its name and address for the results.
    void ForgetMachine(const VorexaDeviceNode* machine);
};

// The process-wide runner; null before start-up made it.
QATestRunner* GetQATestRunner();
void SetQATestRunner(QATestRunner* runner);

std::vector<QATestEntry> ReadTestRunFile(const std::filesystem::path& path);
// Points the viewport camera from (5, 2, 5) at the origin and the pointer to (256, 256).
void ResetViewForReplay();
// The Editors' failure report: {"Command": 5,"Failures": [...]}. Always true.
bool BuildQaReportJson(std::string& out, const TestCaseRecord* record);
// Both ends of the player's cluster command (QAP); sender null for a command without one.
bool HandleQapCommand(const std::string& payload, VorexaDeviceNode* sender);
