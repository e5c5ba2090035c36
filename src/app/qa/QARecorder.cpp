#include "app/qa/QARecorder.h"

#include "app/Vorexa4App.h"
#include "app/project/ProjectUtilities.h"
#include "cluster/MachineEntry.h"
#include "cluster/VornetController.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/FileDialogService.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/Preferences.h"
#include "core/util/ProjectFileProbe.h"
#include "core/util/ProjectPath.h"
#include "core/util/SteadyClock.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextFileWriter.h"
#include "platform/OutsideJson.h"
#include "platform_app/AppWindow.h"
#include "app/qa/AqaFormat.h"
#include "panels/TopStatusBar.h"
#include "ui/workspace/WorkspaceManager.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <ctime>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
QARecorder* gRecorderInstance = nullptr;

constexpr const char* kRecordingOverlay =
    "RECORDING\nESC = stop\nNP1 = export textures\nNP2 = export DMX\nNP3 = export performance";

vxapp::AppWindow* MainWindow()
{
    Vorexa4App* app = GetApp();
    return app ? app->getWindow() : nullptr;
}

// The pointer in main-window pixels, as the window system reports it now (not the position an
// event carried); (0, 0) when it cannot tell.
void PointerInWindow(const vxapp::AppWindow& window, int& x, int& y)
{
    float fx = 0.0f, fy = 0.0f;
    window.GetPointerPosition(fx, fy);
    x = static_cast<int>(fx);
    y = static_cast<int>(fy);
}

// The button field of a mouse line: 1 right, 2 middle, else 0 (left).
int ButtonField(int button)
{
    if (button == 1) return 1;
    if (button == 2) return 2;
    return 0;
}

std::string JsonString(const rapidjson::Value& object, const char* key, const char* fallback, bool* present = nullptr)
{
    const auto it = object.FindMember(key);
    const bool ok = it != object.MemberEnd() && it->value.IsString();
    if (present) *present = ok;
    return ok ? std::string(it->value.GetString(), it->value.GetStringLength()) : std::string(fallback);
}

// The project file on this machine a Primary's recording belongs to: the open project when
// its file stem is the one named, else the project of that name in the cluster projects
// folder's sub-folder of that name (where the cluster keeps it); empty when neither exists.
// The recording goes into that file's folder.
fs::path LocalProjectFile(const std::string& projectStem)
{
    const fs::path& current = CurrentProjectPath();
    if (!current.empty() && current.stem().string() == projectStem) return current;
    std::string projects;
    if (!GetPreferenceString("VornetProjectsPath", projects, false) || projects.empty()) return {};
    const fs::path folder = fs::path(projects) / fs::path(projectStem);
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return folder / fs::path(projectStem + kProjectExtension);
    return {};
}
}  // namespace

QARecorder* GetQARecorder() { return gRecorderInstance; }
void SetQARecorder(QARecorder* recorder) { gRecorderInstance = recorder; }

QARecorder::QARecorder()
    : caseFolderRequester(std::make_shared<FileDialogRequester>()),
      testRunSaveRequester(std::make_shared<FileDialogRequester>())
{
}

QARecorder::~QARecorder() = default;

float QARecorder::Now() const { return AqaTimeFromNanoseconds(SteadyClock::Real().NowNs() - mStartNs); }

void QARecorder::WriteEventLine(const std::string& line) { mBuffer << line << '\n'; }

bool QARecorder::StartRecording(const fs::path& aqaPath, const fs::path& exportFolder)
{
    if (recording) return false;
    vxapp::AppWindow* window = mWindow ? mWindow : MainWindow();
    if (!window)
    {
        LogMessage("QA", LogLevel_Error, "No main window to record");
        return false;
    }
    std::error_code ec;
    const bool exists = fs::exists(exportFolder, ec);
    if ((ec || !exists) && !CreateDirectoriesLogged(exportFolder)) return false;
    // A file of that name would take none of the exports.
    if (!fs::is_directory(exportFolder, ec))
    {
        LogMessage("Filesystem", LogLevel_Error, "Failed to create directory \"%s\". Error: \"%s\".",
                   exportFolder.string().c_str(), "a file of that name exists");
        return false;
    }

    mAqaPath = aqaPath;
    mExportFolder = exportFolder;
    savedCursorLock = LockCursorToApp();
    LockCursorToApp() = true;
    Connect(*window);
    overlayText = kRecordingOverlay;
    mStartNs = SteadyClock::Real().NowNs();
    mBuffer.str(std::string());
    mBuffer.clear();
    mTextureExports = mDmxExports = mPerformanceExports = 0;
    mBuffer << FormatAqaTimeLine() << '\n';
    LogMessage("QA", LogLevel_Info, "Recording started");
    recording = true;
    return true;
}

void QARecorder::Connect(vxapp::AppWindow& window)
{
    connections.clear();
    vxapp::AppWindow* w = &window;
    // Mouse buttons and the wheel; drags and plain moves are left to the per-frame pointer
    // lines. Nothing here marks an event handled: the interface still receives all of them.
    connections.emplace_back(window.GetSignalMouse().connect([this, w](const vxapp::MouseEvent& e) {
        if (!recording) return;
        int x = 0, y = 0;
        PointerInWindow(*w, x, y);
        switch (e.kind)
        {
        case vxapp::MouseEvent_Down:
            WriteEventLine(FormatAqaMouseLine(Now(), AqaEvent_MouseDown, x, y, ButtonField(e.button)));
            break;
        case vxapp::MouseEvent_Up:
            WriteEventLine(FormatAqaMouseLine(Now(), AqaEvent_MouseUp, x, y, ButtonField(e.button)));
            break;
        case vxapp::MouseEvent_Wheel: WriteEventLine(FormatAqaWheelLine(Now(), x, y, e.wheelY)); break;
        case vxapp::MouseEvent_Move: break;
        }
    }));
    connections.emplace_back(window.GetSignalKeyDown().connect([this](const vxapp::KeyEvent& e) {
        if (!recording || e.code == kAqaEscapeKey) return;
        if (e.code == kAqaExportTexturesKey || e.code == kAqaExportDmxKey || e.code == kAqaExportPerformanceKey)
        {
            SendQaRecorderCommand(QaCommand_Export, e.code);
            RunExportMarker(e.code);
        }
        // Taken after an export, so the replay waits for it as the recording did.
        WriteEventLine(FormatAqaKeyLine(Now(), AqaEvent_KeyDown, e.code));
    }));
    connections.emplace_back(window.GetSignalKeyUp().connect([this](const vxapp::KeyEvent& e) {
        // Escape ends the recording and is never part of it: its key-up, which comes before
        // the shortcut handling has stopped the recording, is left out like its key-down.
        if (recording && e.code != kAqaEscapeKey) WriteEventLine(FormatAqaKeyLine(Now(), AqaEvent_KeyUp, e.code));
    }));
    connections.emplace_back(window.GetSignalDraw().connect([this, w] {
        if (!recording) return;
        int x = 0, y = 0;
        PointerInWindow(*w, x, y);
        WriteEventLine(FormatAqaPointerLine(Now(), x, y));
    }));
}

bool QARecorder::RunExportMarker(int keyCode)
{
    if (!recording) return false;
    switch (keyCode)
    {
    case kAqaExportTexturesKey: QAExportTextures(mExportFolder, mTextureExports++); return true;
    case kAqaExportDmxKey: QAExportDmx(mExportFolder, mDmxExports++); return true;
    case kAqaExportPerformanceKey: QAExportPerformance(mExportFolder, mPerformanceExports++); return true;
    default: return false;
    }
}

bool QARecorder::BeginReferenceRecording()
{
    if (recording) return false;
    if (projectPath.empty())
    {
        LogMessage("QA", LogLevel_Error, "No project to record a reference for");
        return false;
    }
    const std::string stem = "Reference-" + FormatVersionDashed() + "-" + FormatLocalTime("%Y%m%d_%H%M%S");
    const fs::path folder = projectPath.parent_path() / "QA";
    if (!StartRecording(folder / fs::path(stem + ".aqa"), folder / fs::path(stem))) return false;
    qaStem = stem;
    return true;
}

void QARecorder::EndRecording()
{
    std::string text = FormatAqaHeader(name, author, category, description, projectPath.string());
    text += mBuffer.str();
    text += FormatAqaTimeLine() + "\n";
    const bool written = WriteTextFile(mAqaPath, text);
    connections.clear();
    recording = false;
    LockCursorToApp() = savedCursorLock;
    overlayText.clear();
    if (written)
        LogMessage("QA", LogLevel_Info, "Recording stopped");
    else
        LogMessage("QA", LogLevel_Error, "Recording stopped, but it could not be written to \"%s\"", mAqaPath.string().c_str());
}

void QARecorder::StopRecording()
{
    if (!recording) return;
    EndRecording();
    ShellOpenPathOrNotify(mAqaPath.parent_path());
    GetWorkspaceManager().ResetWorkspaceLayout(false);
}

void QARecorder::FinishAtShutdown()
{
    if (recording) EndRecording();
}

bool IsSingleFileNameComponent(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
    return true;
}

bool HandleQaRecorderCommand(const std::string& payload)
{
    rapidjson::Document document;
    if (!vxplatform::ParseOutsideJson(document, payload, "QA", "QA recorder command") || !document.IsObject())
        return false;
    const auto command = document.FindMember("Command");
    if (command == document.MemberEnd() || !command->value.IsInt()) return false;
    // The command goes from the Primary to its Editors: the Primary takes it from nobody, so a
    // peer cannot start, export into or stop the Primary's recording.
    if (IsLocalRole(MachineRole_Primary)) return true;
    QARecorder* recorder = GetQARecorder();
    if (!recorder) return true;
    switch (command->value.GetInt())
    {
    case QaCommand_StopRecording: recorder->StopRecording(); return true;
    case QaCommand_Export:
    {
        const auto args = document.FindMember("Args");
        if (args != document.MemberEnd() && args->value.IsInt()) recorder->RunExportMarker(args->value.GetInt());
        return true;
    }
    case QaCommand_StartRecording:
    {
        // A start while a recording runs is refused whole: the running recording keeps the
        // header it will be written with.
        if (recorder->recording)
        {
            LogMessage("QA", LogLevel_Warning, "A recording runs already; the Primary's start is ignored");
            return true;
        }
        recorder->name = JsonString(document, "Name", "Name");
        recorder->author = JsonString(document, "Author", "Author Author");
        recorder->category = JsonString(document, "Category", "Core");
        recorder->description = JsonString(document, "Description", "Description");
        bool hasStem = false;
        const std::string qaStem = JsonString(document, "QAStem", "", &hasStem);
        if (!hasStem) return true;
        const std::string projectStem = JsonString(document, "ProjectStem", "");
        // Names from a peer become path components here: only plain file names are taken.
        if (!IsSingleFileNameComponent(qaStem) || !IsSingleFileNameComponent(projectStem))
        {
            LogMessage("QA", LogLevel_Error, "Refused a recording named \"%s\" for project \"%s\": not a plain file name",
                       qaStem.c_str(), projectStem.c_str());
            return true;
        }
        recorder->qaStem = qaStem;
        const fs::path project = LocalProjectFile(projectStem);
        if (project.empty())
        {
            LogMessage("QA", LogLevel_Warning, "No local project \"%s\" to record along", projectStem.c_str());
            return true;
        }
        const fs::path qa = project.parent_path() / "QA";
        // The recording's project line names this machine's project, not the one an earlier
        // create-test-case window here was opened for.
        if (recorder->StartRecording(qa / fs::path(qaStem + ".aqa"), qa / fs::path(qaStem))) recorder->projectPath = project;
        return true;
    }
    default: return true;
    }
}

void SendQaRecorderCommand(int command, int argument)
{
    std::vector<MachineEntry*> editors;
    if (CollectConnectedEditors(editors) == 0) return;
    VornetController* cluster = GetVornetController();
    if (!cluster) return;
    std::string payload;
    if (command == QaCommand_StartRecording)
    {
        const QARecorder* recorder = GetQARecorder();
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("Command");
        writer.Int(command);
        writer.Key("Args");
        writer.Int(argument);
        if (recorder)
        {
            const std::pair<const char*, std::string> fields[] = {
                {"Name", recorder->name},
                {"Author", recorder->author},
                {"Category", recorder->category},
                {"Description", recorder->description},
                {"ProjectStem", recorder->projectPath.stem().string()},
                {"QAStem", recorder->qaStem},
            };
            for (const auto& [key, value] : fields)
            {
                writer.Key(key);
                writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
            }
        }
        writer.EndObject();
        payload = QaSingleLineJson(buffer.GetString());
    }
    else
        BuildQaCommandJson(payload, command, argument);
    for (MachineEntry* entry : editors)
        if (auto* machine = dynamic_cast<VorexaDeviceNode*>(entry)) cluster->SendCommand(VornetCommand_QAR, payload, machine);
}
