// The one process-wide holder of the open project: its path and name, the staged load, the
// open, new, save and reset requests, the busy message and the notifications.
//
// Sections of the project file belong to their subsystems. Each registers a writer (for the
// save) and a reader (run by the staged load in that section's stage). A section read from a
// file that nobody reads or writes yet is kept as it was read and written back unchanged.
#pragma once

#include "app/project/ProjectFileFormat.h"
#include "app/project/TemplateProjects.h"
#include "core/util/CallbackSignal.h"
#include "dmx/export/GdtfExportDialog.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <rapidjson/fwd.h>
#include <string>
#include <thread>
#include <vector>

enum class VornetCommandOutcome;

using JsonValue = rapidjson::Value;

class FileDialogRequester;
class Registrar;
class VAsset;
class VXObject;

// Handlers run in connection order; connections live as long as the signal.
template <typename... Args>
using ProjectSignal = CallbackSignal<Args...>;
using PathList = std::vector<std::filesystem::path>;

struct Notification
{
    int level = 0;     // 0 info, 1 warning, 2 error, 3 success
    std::string text;  // at most 63 characters
};

struct RecentProject
{
    std::string name;
    std::filesystem::path path;
};

// Calls into subsystems that are built above the project manager. Empty hooks do nothing.
struct ProjectManagerHooks
{
    std::function<int64_t()> steadyNanos;                 // monotonic clock; default steady_clock
    std::function<std::time_t()> wallClock;               // time stamps in file and names; default time()
    std::function<void()> updateCrashDumpPath;
    // The QA runner: told when a project has finished loading; asked to start the test run or
    // the single test the launch options name (once, when the step has nothing else to do).
    std::function<void()> qaProjectLoaded;
    std::function<void()> qaStartLaunchTests;
    std::function<void()> openStartProjectBlank;          // default timeline group and one prop
    std::function<void(const std::filesystem::path&)> clearAutosave;
    std::function<bool()> showSaveAsDialog;               // true when the dialog was opened
    std::function<void(int bufferSize, double preload)> applyLegacyVideoSettings;
    // The end of a load: the timeline manager applies the on-open behaviours on its next step.
    std::function<void()> projectOpened;
    std::function<std::filesystem::path()> transferFolder; // configured transfer folder; empty: none
    std::function<void()> clusterFileAccessTest;
    std::function<void(const std::filesystem::path&)> notifyEdidFolder;  // empty path: none
    std::function<void(const std::filesystem::path&)> setCsvFixtureFile;
    // The fixture placement import's dialog: drawn while it is up, which it reports (true). The
    // dialog step calls it only when no question before it in the frame's order is up.
    std::function<bool()> drawFixturePlacementDialog;
    // Owned by subsystems not built yet (the program's seam table lists them as awaiting).
    // The end of a load: the viewport's view state back to its start (stage); the cluster's after-load flag; the
    // cluster's conversion of the machine-assignment lists of an older project, for every
    // stage object, then every device node of the scene root, then every layer of every
    // timeline group. The start or blank project: the cluster's enabled flag from
    // "VornetOnStartup" (the cluster stays on when its own launch options asked for it).
    std::function<void()> resetViewportView;
    // The pass over objectsToRecheck: whether the object carries the stage objects' removal
    // mark.
    std::function<bool(VXObject*)> markedForRemoval;
    // The end of a load: every stage object, in type order, resolves the references it read.
    std::function<void()> resolveStageObjects;
    // The end of a load: the projection study resyncs, then starts when the file had it on.
    std::function<void()> refreshProjectionStudy;
    // The end of a load waits while a 3D model of the stage can still get its mesh.
    std::function<bool()> modelLoadsOutstanding;
    // A blank project's person: a prop of a random people model standing at the point.
    std::function<void(float x, float y, float z)> addPersonProp;
    // A load the cluster asked for begins (its open request was taken): from here to the end
    // of that load the cluster counts the project as opened on its behalf.
    std::function<void()> beginClusterOpen;
    std::function<void()> setClusterAfterLoad;
    // This machine leads a running cluster: a Save that reaches it comes from a machine of its
    // group, never from a Primary whose project it follows.
    std::function<bool()> leadsCluster;
    // The end of a load whose project setting asks for it: the cluster's Primary tells the
    // machines of its group their roles and waits for them to connect.
    std::function<void()> assignClusterRoles;
    std::function<void()> convertLegacyMachineLists;
    std::function<void(bool enabled)> setClusterEnabled;
    // The welcome window's body, drawn by the dialog step each frame while startupDialogState
    // is 1. Unbound, there is no welcome window, and nothing waits on one.
    std::function<void()> drawWelcomeWindow;
    // While it says so, the autosave recovery dialog is up: the start-up dialogs wait for it.
    std::function<bool()> autosaveRecoveryOpen;
};


// A failed file operation that the "Access permission issue" dialog reports (a later report
// replaces an earlier one). Written from any thread; the dialog reads a copy.
struct AccessIssue
{
    int32_t kind = 0;  // 0 none, 1 creating a folder, 2 creating a file, 3 opening a file, 4 writing to a file
    std::filesystem::path path;
    std::string reason;  // the system's error text
    uint64_t serial = 0;  // which report this is: each report takes the next number
};
// The access dialog's two lines about the failure: "Reason: ... when ..." and "Folder: ...".
std::vector<std::string> AccessIssueLines(const AccessIssue& issue);

class ProjectManager
{
public:
    using SectionWriter = std::function<void(JsonWriter&, bool option)>;  // writes the value
    using SectionReader = std::function<void(const JsonValue&)>;   // gets the section's value
    using StageWork = std::function<void(const JsonValue&)>;       // gets the whole document
    using ResetStep = std::function<void()>;

    static constexpr int kStageCount = 26;
    static constexpr int kFramesPerStage = 4;

    ProjectManager();
    ~ProjectManager();
    ProjectManager(const ProjectManager&) = delete;
    ProjectManager& operator=(const ProjectManager&) = delete;

    // ---- start-up and frame -------------------------------------------------------------
    // Start-up call, after the project settings exist: registers the built-in sections and
    // binds the assets' requests to this project manager. While the start-up has not plugged
    // the assets subsystem in through its registrar (no assets controller exists yet) and
    // there is a scene root, the project manager registers the assets itself.
    void Startup();
    // Takes over the project-file sections, load-stage work and reset steps declared on the
    // start-up's registrar.
    void AdoptRegistrations(const Registrar& registrar);
    // The per-frame step (the application's update, at the project-manager place).
    void Update();
    // The first step of every frame: the assets and objects marked for a second look lose
    // what is missing, inside one undo step (nothing at all while none is marked).
    void CheckAssetVersions();
    // Objects that other parts mark for the version check's removal pass.
    std::vector<VXObject*> objectsToRecheck;
    // A start or a new project without a project to open: the welcome window comes up
    // (startupDialogState 1) when there is one; without it the state is left as it is, since
    // a state 1 that nothing draws or ends would turn every quit into an unasked one.
    void OpenWelcomeWindow();

    // ---- sections -----------------------------------------------------------------------
    // With `present`, the member is left out of the file while it answers no.
    void RegisterSectionWriter(const std::string& key, SectionWriter writer, std::function<bool()> present = nullptr);
    void RegisterSectionReader(const std::string& key, SectionReader reader);
    // Extra work of a stage that reads the whole document (assets, timelines, clean-up ...).
    void RegisterStageWork(int stage, StageWork work);
    // Subsystem reset steps, run by ClearProject in step order after the built-in ones before
    // them (step numbers as in the reset order; equal numbers keep registration order).
    void RegisterResetStep(int step, ResetStep work);
    // True when some body runs at this step of the reset order.
    bool HasResetStep(int step) const;
    static const char* StageText(int stage);
    // The section keys a stage reads (empty for stages that read none).
    static std::vector<std::string> StageSections(int stage);

    // ---- project file ------------------------------------------------------------------
    void WriteProject(JsonWriter& writer, bool option);
    std::string BuildProjectText(bool option);
    // Writes the project to the current path; on success the autosave folder is emptied and
    // the save time and edit count stamped.
    bool WriteProjectFile(bool option);
    bool CheckProjectFile(const std::filesystem::path& path);
    bool CheckProjectText(const std::string& text);
    // Puts the path into pendingOpenPath and runs the open-request step at once.
    void RequestOpenProjectFile(const std::filesystem::path& path);
    // The open request for a project held as text (a chosen template), opened as a new
    // untitled project by the staged load. The caller has checked the text.
    void RequestOpenProjectText(std::string text);
    // The open-request step, once per frame after Update: version check of pendingOpenPath
    // (and of chosenTemplateLink), the wait for the user's answer on the Primary, the backup
    // copy of an older file (older major "-backup", older minor "-vM.m") and the open request.
    void ProcessOpenRequests();
    // The open-request step takes pendingOpenPath: the open request, with the cluster's marks
    // when a cluster open asked for that path.
    void TakePendingOpenPath();
    // The user's answer to the version question: go ahead lets the next open-request step
    // back up and open; no drops the waiting path and template. False when nothing waited.
    bool AnswerVersionNotice(bool goAhead);
    // The version check of a template or sample project file; true when it may open now.
    bool CheckSampleFile(const std::filesystem::path& path);
    // The template chosen in the welcome window, opened as a new project from its text by the
    // open-request step. Set with its HTML character references decoded.
    std::string chosenTemplateLink;
    void SetChosenTemplateLink(const std::string& link);
    // The chosen template's text, cleaned as web texts are; false (and a log line) when its file
    // cannot be read.
    bool ReadChosenTemplate(std::string& text) const;
    // The welcome window's template and sample projects, from the web service's cached answer.
    std::vector<TemplateProjectItem> templateProjects;
    std::vector<SampleProjectItem> sampleProjects;
    static std::filesystem::path BackupPathFor(const std::filesystem::path& path, bool olderMajor,
                                               const VersionInfo& projectVersion);

    // ---- open, new, staged load ---------------------------------------------------------
    bool RequestOpen(const std::filesystem::path& path);
    // The one way a file is asked to be opened. A request for another file than the one whose
    // version question waits replaces that request: the question, its answer and the chosen
    // template it may stand for go, and the new file gets its own check.
    void SetPendingOpenPath(const std::filesystem::path& path);
    // An open the cluster asks for (the Primary's OpenProject, the QA runner's on an Editor):
    // the path waits as any other, and its cluster marks are set only when the open-request
    // step takes it, so that a load still running when it comes does not end as the cluster's.
    void RequestClusterOpen(const std::filesystem::path& path);
    void RequestOpenProject(const std::filesystem::path& path);
    void RequestOpenSample(const std::filesystem::path& path);
    void RequestNewProject(const std::filesystem::path& path, const std::string& name);
    void RequestExit();
    void OpenProjectFile();
    void StartStagedLoad();
    bool LoadProjectStage();
    bool IsLoading() const { return loadStage != 0; }
    // The "Please wait" popup is up (a load, a save, a step that holds the interface).
    bool IsBusy() const { return busyCount > 0 || busyMessageFading; }
    // The version number of the project or layer template being read; 0 outside a read or
    // when it is unknown.
    int32_t LoadingVersionNumber() const
    {
        if (readingTemplate) return templateVersionNumber > 0 ? templateVersionNumber : 0;
        return IsLoading() && projectVersionNumber > 0 ? projectVersionNumber : 0;
    }
    // The "VersionTag" of the project or layer template being read (0 for a file without one);
    // -1 outside a read, so that what is pasted or undone afterwards is read in this build's
    // layout, whatever file was opened last.
    int64_t ReadingVersionTag() const { return IsLoading() || readingTemplate ? projectVersionTag : -1; }
    // A layer template is read in the numbering of the build that saved it: its "VersionTag"
    // and the number of its "Version" text hold until the read ends; then no file is being
    // read (version tag -1).
    void BeginTemplateRead(int64_t versionTag, const std::string& versionText);
    void EndTemplateRead();

    // ---- save --------------------------------------------------------------------------
    void OpenStartProject();
    bool SaveProject(bool sendToCluster);
    bool CommitSave(bool sendToCluster, bool takeSnapshot, const std::string& snapshotName);
    bool SaveProjectFile();
    bool SaveCopyTo(const std::filesystem::path& path);
    // The project as it is open, written to target (which must not be there yet); the open
    // project keeps its own file. False, logged, when nothing was written.
    bool WriteProjectCopy(const std::filesystem::path& target);
    void SuggestCopyName(std::string& name);
    void PrepareCopyDialog(bool saveCopy);
    // A snapshot copy of the project file in the project's "Snapshots" folder; the file name
    // of the copy, or empty when none was made.
    std::string TakeSnapshot(const std::string& name);

    // ---- commands from cluster peers ----------------------------------------------------------
    // Save, snapshot and asset commands of a peer. Taken only from this machine's Primary;
    // names in the payload must be bare ".vx" file names. False when not carried out.
    bool HandleClusterCommand(int command, const std::string& payload, bool fromPrimary);
    // The same, telling a command refused (not this machine's to carry out, or a name that is
    // no bare project file) from one that was tried and failed.
    VornetCommandOutcome CarryOutClusterCommand(int command, const std::string& payload, bool fromPrimary);
    // A bare file name with the project extension: no separators, a stem that is not dots alone.
    static bool IsBareProjectFileName(const std::string& name);
    // A name a snapshot may be given: the machines' snapshot commands carry names between ";"
    // fields, so a name holding one would reach them in pieces.
    static bool FitsSnapshotCommands(const std::string& name);
    // Rebuilds snapshotList from the "Snapshots" folder beside the project file (oldest first)
    // and clears the selection; false when the project file or the folder is not there.
    bool RefreshSnapshotList();

    // ---- snapshots (project settings window) --------------------------------------------------
    // The "Snapshots" folder beside the open project file (empty without a project).
    static std::filesystem::path SnapshotFolder();
    // Saves the open project, copies the named snapshot over its file and tells the peers;
    // false (the file as it was, nothing sent) when the save or the copy fails.
    bool RestoreSnapshot(const std::string& name);
    // The file step of a restore: the named snapshot copied over the project file.
    bool RestoreSnapshotFile(const std::string& name);
    // Renames a snapshot inside the folder and tells the peers; a name that is not a bare
    // ".vx" file name, or one another snapshot already has, is refused with a log line.
    bool RenameSnapshot(const std::string& name, const std::string& newName);
    // Deletes a snapshot and tells the peers.
    bool RemoveSnapshot(const std::string& name);
    // The snapshots section and the remote repository section of the project settings window.
    void DrawSnapshotsPanel();
    void DrawRemoteRepositorySettings();
    // The folder dialog of the remote repository; its answer reaches remoteRepositoryDialogDone.
    bool ShowRemoteRepositoryDialog();
    // Whether a text typed into the rename dialog may become the selected snapshot's name: not
    // empty, no other snapshot's name, and a plain file name inside the folder.
    bool IsValidSnapshotRename(const char* text) const;
    int32_t selectedSnapshot = -1;  // index into snapshotList, -1 none
    char snapshotRenameText[128] = {};
    bool snapshotNameValid = true;
    bool earlyAccessOption = false;  // "-earlyaccess": the remote repository switch is shown
    bool reloadAllAssets = false;

    // ---- reset -------------------------------------------------------------------------
    void ClearProject();

    // ---- user messages -----------------------------------------------------------------
    void AddNotification(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void PushBusyMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PopBusyMessage();
    void SetBusyText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const std::vector<Notification>& Notifications() const { return notifications; }
    void DismissNotification();
    // The busy text for about two seconds, without counting a running step.
    void ShowTimedMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // ---- dialogs and the notification box (Dear ImGui, while the main window draws) -------
    // Once per frame: the notification timer, the disk-space warning, the busy popup, the
    // notification box and the copy and snapshot popups.
    void DrawDialogs();
    // Starts showing the first queued notification (state 1); state 0 when none is queued.
    void ShowNextNotification();
    // The notification box's timer: 0 idle, 1 sliding in, 2 shown, 3 sliding out.
    void StepNotificationTimer();
    void DrawNotificationBox();
    // "Please wait ..." while a step runs or its message fades; true when it was drawn.
    bool DrawBusyPopup();
    // "Insufficient disk space" while the start-up's free-space check asks for it.
    void DrawDiskSpaceWarning();
    void DrawCopyDialogs();
    // "New Vorexa Release" while the web service offers a newer release; with closeOnOutsideClick
    // (the start-up's showing) a click beside it ends the offer too.
    // False when the offer is held back this frame (nothing drawn).
    bool DrawUpdateAvailableDialog(bool closeOnOutsideClick);
    // "Access permission issue" while a failed file operation waits to be shown.
    void DrawAccessPermissionDialog();
    // Stores a failed file operation for the access dialog (any thread).
    void ReportAccessIssue(int kind, const std::filesystem::path& path, const std::string& reason);
    AccessIssue PendingAccessIssue() const;
    void ClearAccessIssue();
    // Clears the stored report only while it is still the one of that serial: a later report
    // stays for the dialog to show.
    void ClearAccessIssue(uint64_t serial);
    // The closing question while a close request waits on unsaved changes (the main menu bar
    // draws it each frame): save (then quit), quit without saving, or cancel.
    void DrawSaveChangesPopup();
    // Whether the contact-details question may be offered now (the caller holds the ask flag
    // that "CheckContactDetailsOnStart" starts): no version question pending, no start-up
    // dialog, no popup open (needs a frame) and no e-mail address given (empty or only "@").
    bool ShouldAskContactDetails() const;
    // The open-project file dialog; its answer reaches openDialogDone. Nothing while loading.
    bool ShowOpenProjectDialog();
    // The save-as file dialog; its answer reaches saveAsDialogDone. Nothing while loading.
    bool ShowSaveAsProjectDialog();
    // The import dialog: several files of any kind; the chosen ones reach the import signal,
    // whose start-up handler imports them. False while another dialog is open.
    bool ShowImportFilesDialog();
    int32_t notificationState = 0;
    uint32_t notificationFillColour = 0;  // packed colour; 0: the palette's default fill
    uint32_t notificationColour = 0;      // border and text, by the notification's level
    float notificationOffset = 0.0f;      // the box's slide, animated towards notificationTarget
    float notificationTarget = 0.0f;
    float notificationTweenFrom = 0.0f;
    int64_t notificationTweenStart = 0;
    int64_t notificationTime = 0;
    float notificationSize[2] = {0.0f, 0.0f};
    int32_t snapshotNameState = -1;  // -1 none, 0 empty name, 1 name taken
    bool diskSpaceWarning = false;

    // ---- recent projects and the close request ------------------------------------------
    // Fills the list from the "Recent" preference, dropping paths whose files are gone.
    void LoadRecentProjects();
    // Prunes the list, puts the open project first and stores the first 8 paths.
    void UpdateRecentProjects();
    // Takes the file out of the list and, with head, puts it first; drops the files that are
    // gone; stores the list.
    void EnterRecentProject(const std::filesystem::path& path, bool head);
    const std::vector<RecentProject>& RecentProjects() const { return recentProjects; }
    void ClearRecentProjects() { recentProjects.clear(); }
    // A recent entry chosen by the user: opened when its file is there; otherwise logged and
    // the list rebuilt without the files that went away.
    void OpenRecentProject(const std::filesystem::path& path);
    // The first step of quitting: decides which closing question the menu bar asks.
    void RequestClose();
    void MarkModified() { modifiedState = 2; }
    // Whether the project holds changes its file does not.
    bool HasUnsavedChanges() const;
    bool closeRequested = false;
    bool askSaveChanges = false;  // unsaved changes: ask whether to save them
    bool askSaveNamed = false;    // a named project without unsaved changes
    bool askCloseOther = false;   // cleared together with the two above
    // "New project?" is asked at the next drawing of the menu bar (FILE > New, Ctrl+N).
    bool newProjectRequested = false;
    // The About box, likewise (HELP > About).
    bool aboutRequested = false;

    // ---- start-up signal handlers ---------------------------------------------------------
    // The save-as dialog's answer (a cancelled dialog gives an empty list): the project moves
    // into a folder of its own name, is saved with a snapshot and followed by the watcher.
    void SaveAsChosen(const std::vector<std::filesystem::path>& paths);
    void RemoteRepositoryChosen(const std::vector<std::filesystem::path>& paths);
    // The project file a save-as choice leads to: D/Gala.vx (or D/Gala) gives D/Gala/Gala.vx.
    static std::filesystem::path SaveAsTarget(const std::filesystem::path& chosen);
    bool openedFromCommandLine = false;
    // The project the start-up step queued in such a session: only this open goes on without
    // the version question (and so without the backup copy); later opens are the operator's.
    std::filesystem::path unaskedStartupOpen;

    // Launch options the start-up carries out once (set from the command line before it).
    bool clearCacheOption = false;   // "-clear"
    bool mostRecentOption = false;   // "-most_recent"
    // Results of the file dialogs, connected by Startup.
    ProjectSignal<PathList> openDialogDone;
    ProjectSignal<PathList> saveAsDialogDone;
    ProjectSignal<PathList> importFilesChosen;
    ProjectSignal<PathList> remoteRepositoryDialogDone;
    ProjectSignal<PathList> csvFixtureDialogDone;
    // The program-data "cache" folder.
    static std::filesystem::path CacheFolder();
    // Empties the cache folder (sub-folders included) and logs the outcome ("Cache").
    bool ClearCache();

    // ---- layer templates ------------------------------------------------------------------
    // Rebuilds the layer template list: moves or removes files of the old layout, then loads
    // the stock and the user folder (each made when missing).
    void LoadLayerTemplates();
    // Set when a file of the old template layout could not be removed; the load reports it
    // with the reason and clears both.
    bool oldTemplateDeleteFailed = false;
    std::string oldTemplateDeleteError;

    // The project folder switch, whenever the project file path changes: the log and the
    // console log move into the project's "Logs", the EDID folder and the workspace list follow.
    void ApplyProjectFolder();

    // The process-wide CurrentProjectPath (core/util/ProjectPath.h).
    static const std::filesystem::path& CurrentPath();
    static void SetCurrentPath(const std::filesystem::path& path);
    // "Untitled" while the name is empty.
    std::string DisplayName() const;

    ProjectManagerHooks hooks;
    // The hooks that wait for a subsystem not built yet, for the start-up's wiring check.


    // ---- state (fields in the order of the record) ---------------------------------------
    bool finalizeAfterLoad = false;
    std::string origVersion;
    std::string origDate;
    VersionInfo projectVersion;
    int32_t loadStage = 0;
    int32_t stageCountdown = 0;
    // A test run's load ("VOREXA_TEST_LOAD=quick"): each stage's text and work in one frame,
    // and the "Please wait" popup gone in the frame after the load ends.
    bool quickLoad = false;
    // version flags: unused, newer, ask newer again, older major, ask again, older minor,
    // ask again, go-ahead given
    bool versionFlags[8] = {false, false, true, false, true, false, true, false};
    bool versionNoticePending = false;
    bool skipProjectCheck = false;
    std::string projectName;
    std::filesystem::path pendingOpenPath;
    // The pending path a cluster open asked for; its marks go with it only while pendingOpenPath
    // is still that path.
    std::filesystem::path pendingClusterOpenPath;
    // The open request handed over for the cluster; its load is marked as the cluster's only
    // once it starts, so that an open that never loads leaves no mark for the next load.
    std::filesystem::path clusterOpenProjectPath;
    std::string pendingOpenText;
    bool notifyVornetAfterLoad = false;
    bool legacyCleanupPending = false;
    // A stage of the running load failed: the load ends with the project detached from its
    // file, so that a save can never write the partial project over it.
    bool loadFailed = false;
    bool clearPathAfterLoad = false;
    bool sampleImport = false;
    bool startProjectMark = false;
    bool keepRoleMark = false;
    int64_t projectVersionTag = -1;
    int32_t projectVersionNumber = -1;
    bool readingTemplate = false;
    int32_t templateVersionNumber = -1;
    int32_t busyCount = 0;
    bool busyMessageFading = false;
    int64_t busyMessageEndTime = 0;
    std::string busyMessageText;
    // The id of the modal the busy message took the place of, opened again when it ends.
    uint32_t questionUnderBusyMessage = 0;
    int32_t startupDialogState = 0;
    std::filesystem::path newProjectPath;
    std::string newProjectName;
    int32_t exitImportState = 0;
    // The request machine's busy message is up: a request that takes the place of one still
    // on its way shows its own text under that message rather than pushing a second one.
    bool requestBusyShown = false;
    bool exitRequested = false;
    std::filesystem::path openProjectPath;
    std::filesystem::path sampleProjectPath;
    std::filesystem::path startupProjectPath;
    // The launch option "-transfer-proj": the start-up project path names a project inside the
    // transfer folder.
    bool transferFolderLaunch = false;
    bool quitAfterSave = false;
    int exitRequest = 0;
    bool showSaveCopy = false;
    bool showTakeSnapshot = false;
    std::string copyName;
    // The copy dialog that stood open when the dialogs were last drawn (1 "Save a copy", 2 "Take
    // a snapshot", 0 none), and whether one pushed aside by a question comes back next frame.
    int32_t copyDialogUp = 0;
    bool copyDialogReturnDue = false;
    int64_t lastSaveNanos = 0;
    int32_t savedEditCounter = 0;
    // 2 once an edit marked the project modified (deletions in node programs); 0 after a
    // save or a reset. Unsaved changes are this or undo edits since the last save.
    int32_t modifiedState = 0;
    // The file names of the "Snapshots" folder as of the last refresh, oldest first.
    std::vector<std::string> snapshotList;
    // The support package: 0 idle, 1 dialog shown, 2 start requested, 3 packing, 4 finished
    // (set by the worker); the folder is opened in the shell when the package is ready.
    std::atomic<int32_t> supportPackageState{0};
    std::filesystem::path supportPackageFolder;
    std::thread supportPackageWorker;
    // Whether the last package was made (set by the worker before state 4); raised to end a
    // running archiver when the project manager goes.
    std::atomic<bool> supportPackageMade{false};
    std::atomic<bool> supportPackageStop{false};
    // The request texts stay for the whole run, so that a cancelled dialog shows them again.
    std::string supportDescription;
    std::string supportExpected;
    std::string supportObserved;
    // The GDTF export and cache workers: a state of 2 or more means finished; the per-frame
    // step then joins them.
    std::atomic<int32_t> gdtfWorkerState{0};
    std::thread gdtfWorker;
    // The GDTF export overview's selection: the one object its opener put there. The lists
    // hold objects of the project; a removed object leaves them at once.
    GdtfExportSelection gdtfSelection;
    // The DMX personality sheet's worker: 0 idle, 1 running, 2 written, 3 failed (the worker
    // sets 2 or 3 as its last act); the per-frame step joins it and, after a success, opens
    // the sheet.
    std::atomic<int32_t> personalityPdfState{0};
    std::thread personalityPdfWorker;
    std::atomic<int32_t> cacheWorkerState{0};
    std::thread cacheWorker;

private:
    struct Impl;
    void RunStageWork(int stage);
    void ReadProjectHeader(const JsonValue& doc);
    void FinishLoad(bool asStage25);
    void DetachFailedLoad();
    void JumpToFinalStage();
    void KeepSections(const JsonValue& doc);
    void StepRequestMachine();
    // The open or sample request checked before the devices are stopped for it; false when
    // it is refused.
    bool CheckRequestedProject();
    // The end of a request, run or refused: its paths, its template text and the exit flag go.
    void ClearRequestPaths();
    bool ReadSampleText(const std::filesystem::path& path, std::string& text) const;
    void StepNewProject();
    void StepStartupProjectPath();
    void StepFinishAfterLoad();
    void StepSupportPackage();
    // The request dialog of FILE -> "Package for Support", drawn while the state is 1.
    void DrawSupportRequestDialog();
    void StepFinishedWorkers();
    // Stops the watcher and points it at the project's assets (the next frame starts it).
    void RestartFileWatcher();
    void PointFileWatcherAtAssets();
    bool ParseProjectFile(const std::filesystem::path& path);
    int64_t Now() const;
    std::time_t WallNow() const;

    void RunStartupSteps();
    void ConnectStartupSignals();
    void StartAssetsWithoutRegistrar();

    void StartNotificationTween(float target);
    std::shared_ptr<FileDialogRequester> mOpenRequester;
    std::shared_ptr<FileDialogRequester> mSaveAsRequester;
    std::shared_ptr<FileDialogRequester> mImportRequester;
    std::shared_ptr<FileDialogRequester> mRemoteRepositoryRequester;
    std::unique_ptr<Impl> mImpl;
    // The assets subsystem, plugged in by the project manager itself while the start-up runs
    // no registrar of its own.
    std::unique_ptr<Registrar> mOwnRegistrar;
    std::vector<Notification> notifications;
    std::vector<RecentProject> recentProjects;
    mutable std::mutex mAccessIssueMutex;
    AccessIssue mAccessIssue;
    uint64_t mAccessIssueSerial = 0;
    // The report the access dialog showed in the last frame drawn (kind 0: none), which is the
    // one the operator answers; main thread only.
    AccessIssue mAccessIssueShown;
};

// The process-wide project manager (null before start-up creates it).
ProjectManager* GetProjectManager();

// What follows the end of a DMX export's worker, after the per-frame step has joined it; bound
// by the DMX exports' registration. personalityPdfFinished is told whether the sheet was written.
struct ProjectExportHooks
{
    std::function<void()> gdtfExportFinished;
    std::function<void(bool written)> personalityPdfFinished;
};
ProjectExportHooks& GetProjectExportHooks();
void SetProjectManager(ProjectManager* manager);

// Reads "VideoBufferSize" and "VideoPreload" from a section and hands them on; nothing when
// the file carries no "VideoBufferSize" (a current file must not reset the timelines' own
// values) or when the size is -1337.
void ApplyLegacyVideoSettings(const JsonValue& section,
                              const std::function<void(int bufferSize, double preload)>& apply);
