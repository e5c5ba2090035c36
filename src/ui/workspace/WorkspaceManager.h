// The owner of the workspaces: the folder holding the workspace files, the list shown to the
// user, the current workspace, switching, restoring built-in layouts, the choice at start-up
// and at each project change, and the edits of the list (carried out in the per-frame step).
#pragma once

#include "ui/workspace/WorkspaceLayout.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

enum WorkspaceAction
{
    WorkspaceAction_None = 0,
    WorkspaceAction_Duplicate = 1,
    WorkspaceAction_Remove = 2,  // takes the entry out of the list and deletes its file
    WorkspaceAction_Rename = 3,
    WorkspaceAction_ResetToBuiltin = 6,
    // A workspace that failed to load leaves the list; its file stays where it is, so a file
    // that could not be read for a passing reason is not lost.
    WorkspaceAction_Drop = 7,
};

struct WorkspaceEntry
{
    std::string name = "no name";  // the file name without ".xml"
    int index = 0;                 // built-ins listed without a file: -1 Basic, -2 Playback, -4 Mapping
    std::filesystem::path filePath;
    bool twoScreens = false;
};

// The main window's placement as the shell sees it, for SaveMainWindowGeometry.
struct MainWindowGeometry
{
    int x = 0, y = 0, w = 0, h = 0;
    int desktopLeft = 0, desktopTop = 0, desktopRight = 0, desktopBottom = 0;
    bool framed = true;  // the window has a caption or a sizing border
};

class WorkspaceManager
{
public:
    static constexpr int kNoPendingSwitch = -100;

    WorkspaceManager();

    void SetFolderToProgramData();
    std::filesystem::path ProgramDataWorkspacesFolder() const;
    std::filesystem::path WorkspaceFilePath(const std::string& name) const;
    std::string GetWorkspaceName(int index) const;
    // False with the reason in `message` (left unchanged when the name is accepted).
    bool ValidateWorkspaceName(const std::string& name, std::string& message) const;

    void ScanWorkspaceFolder();
    // `restoreName` is "Basic", "Playback", "Mapping" or empty (no restore).
    bool LoadWorkspace(const std::filesystem::path& path, const std::string& restoreName);
    void SwitchWorkspace(int index, const std::string& restoreName);
    bool RestoreAtStartup();
    // After the project folder changed (a project created, opened or closed).
    void LoadWorkspaceList();
    // Once per frame, outside the drawing: the pending list edit, then the pending switch.
    void FrameStep();
    // Writes the live layout into the current workspace's file.
    bool SaveCurrentWorkspace();
    // A project's "Workspace" value. The list is numbered by a scan of the folder, and saving a
    // project also writes the current workspace's file, so a built-in shown without its file
    // (-1, -2, -4) is listed under another number when the project is read again. The saved
    // number is the one the workspace has in the list of that read: its place among the
    // folder's workspace names with its own name added. A switch still pending (asked by a
    // read or the workspace bar) is the workspace saved. -1 when the workspace is neither
    // listed nor has its file in the folder.
    int SavedWorkspaceIndex() const;
    // The place the named workspace takes among the folder's workspace files once its file
    // is there; -1 for a name no workspace file can have.
    int ScannedIndexOf(const std::string& name) const;
    // The listed index a project's saved "Workspace" value stands for: a listed index as it
    // is; a built-in's number (files written before the numbering above) the listed entry of
    // that built-in's name when there is one.
    int ResolveSavedIndex(int index) const;
    // Stores the "WorkspaceWindow" preference; returns the stored text.
    std::string SaveMainWindowGeometry(const MainWindowGeometry& geometry);

    // List editing. One request slot: a later request replaces an earlier one.
    void RequestAction(WorkspaceEntry* target, WorkspaceAction action);
    // The caller has accepted the name with ValidateWorkspaceName.
    void RequestRename(WorkspaceEntry* target, const std::string& newName);
    void RequestSwitch(int index) { pendingSwitchIndex = index; }
    // The operator leaves the workspace shown for another (its button, the neighbour items of
    // its menu, Ctrl+Page Up / Page Down): the layout as it stands is written into the file of
    // the workspace left before the switch is asked for, so that nothing arranged in it is lost.
    void LeaveForWorkspace(int index);
    // A new workspace of this name, made by the next per-frame step from the live layout,
    // which it then shows. The caller has accepted the name with ValidateWorkspaceName.
    void RequestNewWorkspace(const std::string& name) { pendingNewName = name; }
    // A free name for a new workspace: "Workspace_1", "Workspace_2" ...
    std::string ProposeNewWorkspaceName() const;
    void ProcessPendingAction();
    // "Save in Preferences": makes a project's workspace available to every later project.
    void CopyToProgramData(const std::string& name);
    void ResetWorkspaceLayout(bool newStamp);
    void WriteDefaultLayoutFile();

    WorkspaceEntry* FindEntryByIndex(int index) const;
    WorkspaceEntry* FindEntryByName(const std::string& name) const;
    // The two-screen flag of the current workspace (false when it is not listed).
    bool CurrentTwoScreens() const;

    WorkspaceEntry* pendingTarget = nullptr;
    WorkspaceAction pendingAction = WorkspaceAction_None;
    std::filesystem::path folder;
    const std::string builtinNames[3] = {"Basic", "Playback", "Mapping"};
    std::vector<std::unique_ptr<WorkspaceEntry>> list;
    std::string nameBuffer;
    int currentIndex = -1;
    int pendingSwitchIndex = kNoPendingSwitch;
    // The new-workspace popup opens in the next frame (set by the selector's menu).
    bool newWorkspacePopupRequest = false;
    std::string pendingNewName;
    // What the workspace files carry besides the settings text.
    WorkspaceUiState uiState;

private:
    // The index of the listed workspace whose file `path` is. A file a load replaced by a
    // built-in layout stays that workspace's, so the layout arranged next is saved into it and
    // not over another workspace's file; `fallback` for a file no listed workspace has.
    int IndexOfWorkspaceFile(const std::filesystem::path& path, int fallback) const;
    void Renumber();
    void CreatePendingWorkspace();
    void RemoveEntry(WorkspaceEntry* target, bool deleteFile);
};

// Created on first use, never destroyed.
WorkspaceManager& GetWorkspaceManager();

// Places the next window (a dialog of the main window) at the main window's centre, anew each
// frame. On a workspace over two screens the centre falls between them: the dialog's quarter
// point goes to the window's quarter point instead, on the first screen.
void CentreNextWindow();

// The text rules of a name that becomes a file name (workspaces, layer templates): not empty,
// only letters, digits, blanks, "-" and "_". False with the reason in `message`.
bool ValidateFileNameText(const std::string& name, std::string& message);
