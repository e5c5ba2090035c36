// The QA recorder: captures the main window's mouse and keyboard input into an .aqa recording
// while the keypad keys 1 to 3 trigger exports, and starts and stops along with the Primary on
// cluster Editor machines. One per process, on the main thread.
#pragma once

#include "platform/Signal.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class FileDialogRequester;
namespace vxapp
{
class AppWindow;
}

// The recordings found next to one project file: the project and its QA folder's .aqa files.
struct QACaseGroup
{
    std::filesystem::path projectPath;
    std::vector<std::filesystem::path> aqaPaths;  // at least one
};

// The commands of the recorder's cluster command (QAR) and the player's (QAP).
enum QaCommand : int
{
    QaCommand_StartRecording = 0,
    QaCommand_StopRecording = 1,
    QaCommand_Export = 2,
    QaCommand_StartPlayback = 3,
    QaCommand_Report = 5,
};

class QARecorder
{
public:
    QARecorder();
    ~QARecorder();
    QARecorder(const QARecorder&) = delete;
    QARecorder& operator=(const QARecorder&) = delete;

    // Requests of the FILE menu, drawn by the QA windows.
    bool createTestCaseWindowOpen = false;
    bool createTestRunWindowOpen = false;
    // True between a successful start and the stop.
    bool recording = false;
    // The QA windows' file dialogs: the case folder's folder dialog and the test run's save.
    std::shared_ptr<FileDialogRequester> caseFolderRequester;
    std::shared_ptr<FileDialogRequester> testRunSaveRequester;
    std::string caseFolder;              // UTF-8
    std::vector<std::string> labels;     // the categories
    std::vector<QACaseGroup> foundCases;
    // "Lock cursor to app" before the recording started.
    bool savedCursorLock = false;
    // The header of the next recording.
    std::string name = "Name";
    std::string author = "Author Author";
    std::string category;
    std::string description;
    // The file stem of the current recording, e.g. Reference-4-2-1-beta-20240501_140322.
    std::string qaStem;
    std::filesystem::path projectPath;
    // What the main window shows while recording.
    std::string overlayText;
    // The input handlers on the main window, disconnected together.
    std::vector<ScopedConnection> connections;

    // Starts a recording into the .aqa file and export folder; false while one runs or when
    // the export folder cannot be made.
    bool StartRecording(const std::filesystem::path& aqaPath, const std::filesystem::path& exportFolder);
    // A reference recording named after the project path (<project folder>/QA/<stem>.aqa).
    bool BeginReferenceRecording();
    // Ends the running recording and writes the .aqa file; nothing when none runs.
    void StopRecording();
    // The program ends while recording: what was recorded is written all the same (the
    // folder is not opened and the layout stays as it is).
    void FinishAtShutdown();
    // Runs the export a keypad marker asks for (257, 258, 259) into the export folder with its
    // kind's next index; false for any other key or when no recording runs.
    bool RunExportMarker(int keyCode);

    // The main window the handlers connect to; null: the application's main window.
    void SetWindow(vxapp::AppWindow* window) { mWindow = window; }

    // The recording so far (header not included), for tests.
    std::string BufferText() const { return mBuffer.str(); }
    const std::filesystem::path& AqaPath() const { return mAqaPath; }
    const std::filesystem::path& ExportFolder() const { return mExportFolder; }
    int32_t TextureExports() const { return mTextureExports; }
    int32_t DmxExports() const { return mDmxExports; }
    int32_t PerformanceExports() const { return mPerformanceExports; }

    // Labels: qaLabels.data in the program data's cache folder (wt111's part).
    void LoadQaLabels();
    void DownloadQaLabels();

private:
    void Connect(vxapp::AppWindow& window);
    void EndRecording();
    void WriteEventLine(const std::string& line);
    float Now() const;

    vxapp::AppWindow* mWindow = nullptr;
    // The single running recording.
    std::ostringstream mBuffer;
    int64_t mStartNs = 0;
    std::filesystem::path mAqaPath, mExportFolder;
    int32_t mTextureExports = 0, mDmxExports = 0, mPerformanceExports = 0;
};

// The process-wide recorder; null before start-up made it.
QARecorder* GetQARecorder();
void SetQARecorder(QARecorder* recorder);

// Editor side of the recorder's cluster command (QAR): start, stop, export. False for a payload
// that is not JSON or has no "Command".
bool HandleQaRecorderCommand(const std::string& payload);
// Sends the recorder command to every connected Editor (none on machines other than the
// Primary). With command 0 the recorder's header goes along.
void SendQaRecorderCommand(int command, int argument);
// A name a peer sent that becomes one path component: non-empty, not "." or "..", no
// separator, no NUL.
bool IsSingleFileNameComponent(const std::string& name);
