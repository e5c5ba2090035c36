// The QA windows, the test-case search, the test-run file and the QA labels.
//
// Contents: labels (load, download) - test cases and test runs - the recorder's windows - the
// runner's windows.
#include "app/qa/QAWindows.h"

#include "core/util/FileDialogService.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/OutsideFile.h"
#include "core/util/Paths.h"
#include "core/util/ProjectPath.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextFileWriter.h"
#include "platform/OutsideJson.h"
#include "app/qa/AqaFormat.h"
#include "app/qa/QARecorder.h"
#include "app/qa/QATestRunFile.h"
#include "app/qa/QATestRunner.h"
#include "remote_services/WebServices.h"
#include "ui/DrawingHelpers.h"
#include "ui/TextFields.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// All four windows share this size, which BeginQaWindow sets again on each frame.
constexpr float kWindowWidth = 512.0f, kWindowHeight = 256.0f;
// The labels file is a short list; a larger file is no list of labels.
constexpr uint64_t kMaxLabelsBytes = 4u * 1024u * 1024u;

// ---- small widgets ------------------------------------------------------------------------


bool FullWidthButton(const char* label) { return ImGui::Button(label, ImVec2(-FLT_MIN, 0.0f)); }

// A path row: the text shows the value (typed edits are not kept), "..." opens the dialog and
// "Show in Explorer" opens the path.
void PathRow(const char* id, const std::string& value, int dialogKind,
             const std::shared_ptr<FileDialogRequester>& requester, const std::vector<std::string>& filters)
{
    // The field edits this copy, which is dropped on return; value changes only when the
    // requester's handler stores a dialog's answer.
    std::string shown = value;
    switch (FilePathField(id, shown))
    {
    // No path comes back from this call. The answer arrives later through the requester, for the
    // case folder in the handler that ConnectQaRecorderDialogs sets.
    case FilePath_Browse: ShowFileDialogAsync(dialogKind, requester, filters, fs::path(value)); break;
    case FilePath_Explorer: ShellOpenPathOrNotify(fs::path(value)); break;
    default: break;
    }
}

// A list row that shows its text as it is: as a widget label, "##" in a file name or a label
// would hide the rest of it. The row is known by its place (the caller's id scope).
bool TextRow(const std::string& text, bool selected)
{
    // The position is taken before the Selectable, which moves the cursor on to the next row. Each
    // row has the same "##row" label, so a caller with several rows must push an id of its own for
    // each, or their clicks would be confused.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable("##row", selected);
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
    return clicked;
}

// Returns what ImGui::Begin returns: false when there is nothing to draw. The caller must call
// ImGui::End in both cases, which is why each window function has an End in its early return too.
// The close button clears *open.
bool BeginQaWindow(const char* title, bool* open)
{
    ImGui::SetNextWindowSize(ImVec2(kWindowWidth, kWindowHeight), ImGuiCond_Always);
    return ImGui::Begin(title, open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse);
}

// False for an empty path, a folder and a path that can't be queried, as the error_code overload
// reports instead of throwing. The runner's Start buttons use it, so a click without an existing
// file does nothing and leaves the window open.
bool FileExists(const std::string& utf8)
{
    if (utf8.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(fs::path(utf8), ec);
}

// The labels' state line under "Load categories": why there are none.
void DrawLabelsStatus()
{
    // The checks run from the general to the particular: no client at all, a client that is
    // switched off, then the state of the label job. A job in another state than those tested
    // below draws no line.
    const WebServices* services = GetWebServices();
    if (!services)
    {
        ImGui::TextDisabled("No web services in this run.");
        return;
    }
    if (!services->Enabled())
    {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextDisabled("%s", services->Status().c_str());
        ImGui::PopTextWrapPos();
        return;
    }
    const int state = services->QaLabelsState;
    if (state == WebJob_Requested || state == WebJob_Running) ImGui::TextDisabled("Downloading labels ...");
    else if (state == WebJob_ClosedFailed) ImGui::TextDisabled("Failed to download the categories.");
}
}  // namespace

// ---- labels ---------------------------------------------------------------------------------

fs::path QaLabelsPath() { return GetProgramDataPath() / "cache" / "qaLabels.data"; }

// Runs at start-up and again from the web-service hook after a download. A missing, unreadable or
// damaged file leaves the current labels alone; a well-formed array replaces them. Elements that
// aren't strings are skipped, so ["UI", 3, "Audio"] gives two labels.
void QARecorder::LoadQaLabels()
{
    const fs::path path = QaLabelsPath();
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    std::string text;
    if (!ReadOutsideFile(path, text, kMaxLabelsBytes).Ok()) return;
    rapidjson::Document doc;
    // A damaged file keeps the labels there are, with a line saying why.
    vxplatform::JsonParseFailure failure;
    if (!vxplatform::ParseOutsideJson(doc, text, &failure))
    {
        LogMessage("QA", LogLevel_Warning, "%s",
                   vxplatform::DescribeJsonFailure("\"qaLabels.data\"", failure).c_str());
        return;
    }
    // Clearing waits until the text has parsed, so a damaged file can't empty the list. It comes
    // before the array test, so valid JSON of another type leaves no labels and the test-case
    // window offers "Load categories" again.
    labels.clear();
    if (!doc.IsArray())
    {
        LogMessage("QA", LogLevel_Warning, "\"qaLabels.data\" holds no list of labels; it is deleted");
        DeleteFileLogged(path);
        return;
    }
    for (const rapidjson::Value& label : doc.GetArray())
        if (label.IsString()) labels.emplace_back(label.GetString(), label.GetStringLength());
    LogMessage("QA", LogLevel_Info, "%d QA labels found", static_cast<int>(labels.size()));
}

// Only raises a request; the labels are unchanged on return and are replaced later by
// LoadQaLabels.
void QARecorder::DownloadQaLabels()
{
    // The web-service client downloads on its worker (never on the main thread) and calls the
    // loader through its hook once the body is stored.
    WebServices* services = GetWebServices();
    if (!services)
    {
        LogMessage("getjiralabels", LogLevel_Error, "Failed to download getjiralabels [no web services]");
        return;
    }
    // A request that is waiting or running is left as it is, so repeated clicks don't ask twice.
    // After a finished or failed job a new request is accepted.
    const int state = services->QaLabelsState;
    if (state == WebJob_Requested || state == WebJob_Running) return;
    services->QaLabelsState = WebJob_Requested;
}

// ---- test cases and test runs ---------------------------------------------------------------

void FindTestCases(QARecorder& recorder, const fs::path& folder)
{
    // The error_code overloads keep an unreadable folder from throwing. The return ends only this
    // level of the recursion, and the calling level goes on with its next entry.
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return;
    for (; it != end; it.increment(ec))
    {
        if (ec) return;
        const fs::path path = it->path();
        std::error_code typeEc;
        // Links to folders are not followed: a link back up the tree would never end.
        if (it->is_directory(typeEc) && !it->is_symlink(typeEc))
        {
            FindTestCases(recorder, path);
            continue;
        }
        if (path.extension() != ".vx") continue;
        // For "a/Song.vx" this is "a/QA". Two project files in one folder share that "QA" folder,
        // so each gets a group with the same recordings.
        const fs::path qa = path.parent_path() / "QA";
        if (!fs::is_directory(qa, typeEc)) continue;
        QACaseGroup group;
        group.projectPath = path;
        std::error_code qaEc;
        // Takes the recordings directly in "QA", not those in folders below it. A read error ends
        // the loop and keeps the paths gathered so far.
        for (fs::directory_iterator r(qa, qaEc); !qaEc && r != fs::directory_iterator(); r.increment(qaEc))
            if (r->path().extension() == ".aqa" && !r->is_directory(typeEc)) group.aqaPaths.push_back(r->path());
        // Groups without recordings are dropped, so each group added here has at least one path.
        if (!group.aqaPaths.empty()) recorder.foundCases.push_back(std::move(group));
    }
}

bool WriteTestRunJson(QARecorder& recorder, const std::vector<fs::path>& paths)
{
    // An answer without a path writes nothing and leaves the found list as it is.
    if (paths.empty() || paths.front().empty()) return false;
    fs::path path = paths.front();
    // Replaces the last extension or adds one: "run" and "run.txt" both become "run.json".
    path.replace_extension(".json");
    std::vector<TestRunFileEntry> entries;
    // The groups are flattened to one entry per recording, with the project path repeated: groups
    // of 3 and 1 recordings give 4 entries.
    for (const QACaseGroup& group : recorder.foundCases)
        for (const fs::path& aqa : group.aqaPaths) entries.push_back({group.projectPath.string(), aqa.string()});
    if (!WriteTextFile(path, FormatTestRunJson(FormatLocalTime("%Y%m%d_%H%M%S"), entries))) return false;
    ShellOpenPathOrNotify(path.parent_path());
    return true;
}

std::string QaCaseGroupRowText(const QACaseGroup& group)
{
    // Three recordings of "Song.vx" give "Song.vx (3 test cases)". The cut applies to the whole
    // text, so a very long file name loses the count at the end.
    const size_t count = group.aqaPaths.size();
    std::string text = group.projectPath.filename().string() + " (" + std::to_string(count) + " test case" +
                       (count >= 2 ? "s" : "") + ")";
    return CutTextAtCharacter(text, 127);
}

// Both handlers hold a reference to the recorder, so it must outlive any answer that can still
// reach them.
void ConnectQaRecorderDialogs(QARecorder& recorder)
{
    recorder.caseFolderRequester->Connect([&recorder](const FileDialogPaths& paths) {
        // An empty answer keeps the folder chosen before.
        if (!paths.empty() && !paths.front().empty()) recorder.caseFolder = paths.front().string();
    });
    recorder.testRunSaveRequester->Connect(
        [&recorder](const FileDialogPaths& paths) { WriteTestRunJson(recorder, paths); });
}

// ---- the recorder's windows -------------------------------------------------------------------

namespace
{
void DrawCreateTestCase(QARecorder& recorder)
{
    if (!BeginQaWindow("Create a new test case", &recorder.createTestCaseWindowOpen))
    {
        ImGui::End();
        return;
    }
    InputStdString("Name", recorder.name, ImGuiInputTextFlags_AutoSelectAll);
    InputStdString("Author", recorder.author, ImGuiInputTextFlags_AutoSelectAll);
    if (!recorder.labels.empty())
    {
        // Keeps the category one of the current labels: after a reload that no longer holds it, or
        // before a first choice, the first label is taken.
        if (std::find(recorder.labels.begin(), recorder.labels.end(), recorder.category) == recorder.labels.end())
            recorder.category = recorder.labels.front();
        if (ImGui::BeginCombo("Category", recorder.category.c_str()))
        {
            for (size_t i = 0; i < recorder.labels.size(); ++i)
            {
                const std::string& label = recorder.labels[i];
                // The index serves as the id, so two equal labels still make two separate rows.
                ImGui::PushID(static_cast<int>(i));
                // The current category is shown selected but disabled, so only a different label
                // can be clicked.
                if (label == recorder.category)
                {
                    ImGui::BeginDisabled();
                    TextRow(label, true);
                    ImGui::EndDisabled();
                }
                else if (TextRow(label, false))
                {
                    recorder.category = label;
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    else
    {
        // The request is raised before the status line is drawn, so an enabled service shows
        // "Downloading labels ..." in the same frame as the click.
        if (ImGui::SmallButton("Load categories")) recorder.DownloadQaLabels();
        DrawLabelsStatus();
    }
    ImGui::TextUnformatted("Description:");
    InputStdStringMultiline("##desc", recorder.description, ImVec2(-FLT_MIN, ImGui::GetTextLineHeight() * 4.0f));
    // A recording is tied to a project file, so without a project path a disabled button stands in
    // place of "Start".
    if (CurrentProjectPath().empty())
    {
        ImGui::BeginDisabled();
        FullWidthButton("Save project first");
        ImGui::EndDisabled();
    }
    else if (FullWidthButton("Start"))
    {
        recorder.projectPath = CurrentProjectPath();
        // The start command, the layout reset and the view reset follow only when the recorder has
        // really begun. If it has not, nothing is sent and the layout stays.
        if (recorder.BeginReferenceRecording())
        {
            SendQaRecorderCommand(QaCommand_StartRecording, -1);
            GetWorkspaceManager().ResetWorkspaceLayout(true);
            ResetViewForReplay();
        }
        // The window closes whether or not the recording began.
        recorder.createTestCaseWindowOpen = false;
    }
    ImGui::End();
}

void DrawCreateTestRun(QARecorder& recorder)
{
    if (!BeginQaWindow("Create test run", &recorder.createTestRunWindowOpen))
    {
        ImGui::End();
        return;
    }
    ImGui::TextUnformatted("Select parent folder:");
    PathRow("case_path", recorder.caseFolder, FileDialog_ChooseFolder, recorder.caseFolderRequester, {});
    if (FullWidthButton("Find all test cases"))
    {
        std::error_code ec;
        // An empty or invalid folder leaves the earlier results in the list.
        if (!recorder.caseFolder.empty() && fs::is_directory(fs::path(recorder.caseFolder), ec))
        {
            // FindTestCases appends, so without this a second search would list each group twice.
            recorder.foundCases.clear();
            FindTestCases(recorder, fs::path(recorder.caseFolder));
        }
    }
    ImGui::Separator();
    if (recorder.foundCases.empty())
    {
        ImGui::TextDisabled("No cases");
    }
    else
    {
        // EndListBox belongs inside the condition: unlike ImGui::End, it may be called only when
        // BeginListBox returned true.
        if (ImGui::BeginListBox("##qacases", ImVec2(-FLT_MIN, ImGui::GetTextLineHeightWithSpacing() * 4.0f)))
        {
            for (size_t i = 0; i < recorder.foundCases.size(); ++i)
            {
                ImGui::PushID(static_cast<int>(i));
                // The rows are for reading only; a click on one is ignored.
                TextRow(QaCaseGroupRowText(recorder.foundCases[i]), false);
                ImGui::PopID();
            }
            ImGui::EndListBox();
        }
        // Only opens the dialog. WriteTestRunJson writes the groups found at the time of the
        // answer, so a search made in between changes what is saved.
        if (FullWidthButton("Save test run"))
            ShowFileDialogAsync(FileDialog_SaveFile, recorder.testRunSaveRequester, {"json"},
                                fs::path(recorder.caseFolder));
    }
    ImGui::End();
}

// ---- the runner's windows ---------------------------------------------------------------------

void DrawStartSingleTest(QATestRunner& runner)
{
    if (!BeginQaWindow("Start single test", &runner.singleTestWindowOpen))
    {
        ImGui::End();
        return;
    }
    ImGui::TextUnformatted("Select macro file:");
    PathRow("macro_path", runner.chosenMacroPath, FileDialog_OpenFiles, runner.macroFileRequester, {"aqa"});
    ImGui::TextUnformatted("Select project file:");
    PathRow("project_path", runner.chosenProjectPath, FileDialog_OpenFiles, runner.projectFileRequester, {"vx"});
    // The button stands first in the condition so that it is drawn whatever the path. Only the
    // macro file is checked here; the project path is passed on as it stands, even when empty.
    if (FullWidthButton("Start") && FileExists(runner.chosenMacroPath))
    {
        runner.singleTestWindowOpen = false;
        runner.StartSingleTest(fs::path(runner.chosenMacroPath), fs::path(runner.chosenProjectPath));
    }
    ImGui::End();
}

void DrawStartTestRun(QATestRunner& runner)
{
    if (!BeginQaWindow("Start test run", &runner.testRunWindowOpen))
    {
        ImGui::End();
        return;
    }
    ImGui::TextUnformatted("Select autorun json file:");
    PathRow("autorun_path", runner.chosenTestRunPath, FileDialog_OpenFiles, runner.testRunFileRequester, {"json"});
    SeparatorWithText("Testmo");
    // testmoMode holds both choices: -1 submits nothing, 0 is a major release and 1 a patch or
    // minor one. Ticking the box selects 0, so unticking and ticking again turns a 1 into 0.
    bool submit = runner.testmoMode != -1;
    if (ImGui::Checkbox("Submit results", &submit)) runner.testmoMode = submit ? 0 : -1;
    // Tests the mode rather than the checkbox's copy, so the radio buttons follow a click within
    // the same frame.
    if (runner.testmoMode != -1)
    {
        if (ImGui::RadioButton("Major release", runner.testmoMode == 0)) runner.testmoMode = 0;
        if (ImGui::RadioButton("Patch/minor release", runner.testmoMode == 1)) runner.testmoMode = 1;
    }
    ImGui::Separator();
    if (FullWidthButton("Start") && FileExists(runner.chosenTestRunPath))
    {
        runner.testRunWindowOpen = false;
        runner.StartTestRun(fs::path(runner.chosenTestRunPath));
    }
    ImGui::End();
}
}  // namespace

void DrawQaRecorderWindows()
{
    QARecorder* recorder = GetQARecorder();
    // The open flags are kept while a recording runs, so a window asked for in that time appears
    // once the recording has ended.
    if (!recorder || recorder->recording) return;
    if (recorder->createTestCaseWindowOpen) DrawCreateTestCase(*recorder);
    if (recorder->createTestRunWindowOpen) DrawCreateTestRun(*recorder);
}

void DrawQaRunnerWindows()
{
    // There is no runner before registration or after shut-down. Unlike the recorder's windows,
    // these are drawn during a recording too.
    QATestRunner* runner = GetQATestRunner();
    if (!runner) return;
    if (runner->singleTestWindowOpen) DrawStartSingleTest(*runner);
    if (runner->testRunWindowOpen) DrawStartTestRun(*runner);
}
