// Snapshots of the project file and the remote asset repository, as the project settings
// window shows them: the list of the "Snapshots" folder beside the project file, its restore,
// rename and delete (each passed on to the cluster's machines), and the switch that points the
// file watcher at a network folder instead of the project's "Assets".
#include "app/project/ProjectManager.h"

#include "app/project/ProjectSettings.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/FileDialogService.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/FileWatcher.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/ProjectFileProbe.h"
#include "core/util/ProjectPath.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"
#include "core/util/TextFileWriter.h"
#include "ui/Buttons.h"
#include "ui/PropertyEditors.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace
{
constexpr int kIconExplorer = 67;
constexpr const char* kRestorePopup = "Restore snapshot";
constexpr const char* kRenamePopup = "snapshots_rename";
constexpr const char* kDeletePopup = "snapshots_delete";

// A machine that is not the Primary tells its Primary; the Primary tells every machine.
void SendSnapshotCommand(int command, const std::string& payload)
{
    ClusterLink& cluster = GetClusterLink();
    if (!cluster.IsEnabled()) return;
    cluster.SendCommand(command, payload, IsLocalPrimary() ? nullptr : GetLocalMachine());
}

// The rename field's text as the snapshot's file name: its extension becomes ".vx".
std::string RenamedFileName(const char* text)
{
    fs::path name = Utf8ToPath(text);
    name.replace_extension(kProjectExtension);
    return PathToUtf8(name);
}

// A typed name that would not stay a plain file inside the snapshot folder.
bool LeavesTheFolder(const char* text)
{
    const std::string typed(text);
    return typed == "." || typed == ".." || !ProjectManager::IsBareProjectFileName(RenamedFileName(text));
}

// The modal dialogs of the panel: placed like the program's other modal dialogs, centred on the
// main window, not movable, sized to their contents.
bool BeginSnapshotDialog(const char* name)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    const bool open = ImGui::BeginPopupModal(
        name, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(2);
    return open;
}
}  // namespace

bool ProjectManager::FitsSnapshotCommands(const std::string& name) { return name.find(';') == std::string::npos; }

fs::path ProjectManager::SnapshotFolder()
{
    const fs::path& project = CurrentProjectPath();
    return project.empty() ? fs::path() : project.parent_path() / "Snapshots";
}

bool ProjectManager::RestoreSnapshotFile(const std::string& name)
{
    const fs::path& project = CurrentProjectPath();
    if (project.empty() || !IsBareProjectFileName(name)) return false;
    const fs::path source = SnapshotFolder() / Utf8ToPath(name);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return false;
    // Written like a save, so that a failed copy leaves the project file whole.
    std::string text;
    return ReadWholeFile(source, text) && WriteTextFile(project, text);
}

bool ProjectManager::RestoreSnapshot(const std::string& name)
{
    if (!SaveProjectFile()) return false;
    UpdateRecentProjects();
    if (!RestoreSnapshotFile(name))
    {
        LogMessage("Project", LogLevel_Error, "Could not restore project snapshot \"%s\"", name.c_str());
        return false;
    }
    LogMessage("Project", LogLevel_Info, "Project snapshot \"%s\" restored", name.c_str());
    SendSnapshotCommand(VornetCommand_SnapshotsRestore, name + ";restore");
    selectedSnapshot = -1;
    return true;
}

bool ProjectManager::RenameSnapshot(const std::string& name, const std::string& newName)
{
    if (!IsBareProjectFileName(name) || !IsBareProjectFileName(newName) || !FitsSnapshotCommands(newName))
    {
        LogMessage("Project", LogLevel_Warning, "Refused snapshot name \"%s\"",
                   IsBareProjectFileName(name) ? newName.c_str() : name.c_str());
        return false;
    }
    const fs::path folder = SnapshotFolder();
    const fs::path from = folder / Utf8ToPath(name);
    const fs::path to = folder / Utf8ToPath(newName);
    std::error_code ec;
    // A rename never replaces another snapshot.
    if (name != newName && fs::exists(to, ec))
    {
        LogMessage("Project", LogLevel_Warning, "A project snapshot \"%s\" already exists", newName.c_str());
        return false;
    }
    if (!MoveFileLogged(to, from)) return false;
    SendSnapshotCommand(VornetCommand_SnapshotsRename, name + ";" + newName);
    selectedSnapshot = -1;
    return true;
}

bool ProjectManager::RemoveSnapshot(const std::string& name)
{
    if (!IsBareProjectFileName(name)) return false;
    if (!DeleteFileLogged(SnapshotFolder() / Utf8ToPath(name))) return false;
    SendSnapshotCommand(VornetCommand_SnapshotsDelete, name + ";remove");
    selectedSnapshot = -1;
    return true;
}

bool ProjectManager::IsValidSnapshotRename(const char* text) const
{
    if (!text || !text[0]) return false;
    for (int32_t i = 0; i < static_cast<int32_t>(snapshotList.size()); ++i)
        if (i != selectedSnapshot && snapshotList[i] == text) return false;
    return FitsSnapshotCommands(text) && !LeavesTheFolder(text);
}

void ProjectManager::DrawSnapshotsPanel()
{
    if (selectedSnapshot >= static_cast<int32_t>(snapshotList.size())) selectedSnapshot = -1;
    const bool selected = selectedSnapshot >= 0;
    const std::string selectedName = selected ? snapshotList[selectedSnapshot] : std::string();
    bool openRestore = false, openRename = false, openDelete = false;

    if (ImGui::BeginTable("snapshotsTable", 2))
    {
        ImGui::TableSetupColumn("snapList", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("snapBtn", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        if (ImGui::BeginListBox("##snapshotList", ImVec2(-FLT_MIN, 8.0f * ImGui::GetTextLineHeightWithSpacing())))
        {
            for (int32_t i = 0; i < static_cast<int32_t>(snapshotList.size()); ++i)
            {
                const bool isSelected = i == selectedSnapshot;
                // A file name is no label: a "##" in it is shown whole under the row's own id.
                if (NameSelectable(snapshotList[i], i, isSelected, ImGuiSelectableFlags_AllowDoubleClick))
                {
                    if (isSelected && ImGui::IsMouseDoubleClicked(0)) openRestore = true;
                    selectedSnapshot = i;
                }
            }
            ImGui::EndListBox();
        }
        ImGui::TableSetColumnIndex(1);
        const ImVec2 full(-FLT_MIN, 0.0f);
        if (ImGui::Button("Refresh list", full)) RefreshSnapshotList();
        if (!selected) ImGui::BeginDisabled();
        if (ImGui::Button("Restore", full)) openRestore = true;
        if (ImGui::Button("Rename", full))
        {
            CopyTextToBuffer(snapshotRenameText, sizeof snapshotRenameText, selectedName);
            snapshotNameValid = true;
            openRename = true;
        }
        if (ImGui::Button("Delete", full)) openDelete = true;
        if (!selected) ImGui::EndDisabled();
        ImGui::EndTable();
    }
    if (openRestore && selectedSnapshot >= 0) ImGui::OpenPopup(kRestorePopup);
    if (openRename) ImGui::OpenPopup(kRenamePopup);
    if (openDelete) ImGui::OpenPopup(kDeletePopup);

    // The dialogs act on the snapshot selected when they were opened; a refresh meanwhile
    // (a peer's command) clears the selection and leaves nothing to act on.
    const std::string target = selectedSnapshot >= 0 && selectedSnapshot < static_cast<int32_t>(snapshotList.size())
                                   ? snapshotList[selectedSnapshot]
                                   : std::string();
    const float width = 256.0f * UiScale;
    if (BeginSnapshotDialog(kRestorePopup))
    {
        const int result = DialogButtons(Dialog_YesNo, -1.0f, "%s",
                                         "This will overwrite current project file\nwith selected project "
                                         "snapshot.\nContinue?");
        if (result == DialogResult_Yes && !target.empty() && RestoreSnapshot(target))
            SetPendingOpenPath(CurrentProjectPath());
        if (result != DialogResult_None) ImGui::CloseCurrentPopup();
        EndPopupOnEscape();
    }
    if (BeginSnapshotDialog(kRenamePopup))
    {
        if (ImGui::InputText("Name", snapshotRenameText, sizeof snapshotRenameText))
            snapshotNameValid = IsValidSnapshotRename(snapshotRenameText);
        if (!snapshotNameValid) TextPaletteColor(13, "%s", "Invalid project snapshot name.");
        const int result = DialogButtons(Dialog_SaveCancel, width, "%s", "");
        if (result == DialogResult_Save)
        {
            if (!snapshotNameValid && snapshotRenameText[0] && LeavesTheFolder(snapshotRenameText))
                LogMessage("Project", LogLevel_Warning, "Refused snapshot name \"%s\"", snapshotRenameText);
            else if (snapshotNameValid && !target.empty())
            {
                const std::string renamed = RenamedFileName(snapshotRenameText);
                if (renamed != target && RenameSnapshot(target, renamed)) RefreshSnapshotList();
            }
        }
        if (result != DialogResult_None) ImGui::CloseCurrentPopup();
        EndPopupOnEscape();
    }
    if (BeginSnapshotDialog(kDeletePopup))
    {
        const int result = DialogButtons(Dialog_YesNo, -1.0f, "%s",
                                         "This will delete selected project snapshot.\nContinue?");
        if (result == DialogResult_Yes && !target.empty() && RemoveSnapshot(target)) RefreshSnapshotList();
        if (result != DialogResult_None) ImGui::CloseCurrentPopup();
        EndPopupOnEscape();
    }

    if (IconTextButton("Show in Explorer", ImVec2(-FLT_MIN, 0.0f), IconAtlasTexture, kIconExplorer))
    {
        std::error_code ec;
        const fs::path folder = SnapshotFolder();
        if (!CurrentProjectPath().empty() && fs::exists(CurrentProjectPath(), ec) && fs::is_directory(folder, ec))
            ShellOpenPathOrNotify(folder);
    }
}

bool ProjectManager::ShowRemoteRepositoryDialog()
{
    if (!mRemoteRepositoryRequester)
    {
        mRemoteRepositoryRequester = std::make_shared<FileDialogRequester>();
        mRemoteRepositoryRequester->Connect(
            [this](const FileDialogPaths& paths) { remoteRepositoryDialogDone.Emit(paths); });
    }
    return ShowFileDialogAsync(FileDialog_ChooseFolder, mRemoteRepositoryRequester, {}, fs::path());
}

void ProjectManager::DrawRemoteRepositorySettings()
{
    ProjectSettings* settings = GetProjectSettings();
    if (!settings) return;
    if (earlyAccessOption || settings->showRepositorySettings)
    {
        VXProperty<bool>& setting = settings->remoteRepository;
        // One undoable change per click; the watcher follows the new root at once.
        const bool changed = CheckboxProperty("Enable Remote repository", setting);
        DelayedTooltip(nullptr, "Select network path and attach file watch on that directory.", false);
        // The watcher stops and follows the repository folder or the project's "Assets".
        if (changed) RestartFileWatcher();
    }
    if (!settings->remoteRepository.current) return;

    std::string path = settings->remoteRepositoryPath.current;
    const int action = FilePathField("remoteRepositoryPath", path, ImGuiInputTextFlags_ReadOnly);
    if (action == FilePath_Browse) ShowRemoteRepositoryDialog();
    else if (action == FilePath_Explorer && !path.empty())
        ShellOpenPathOrNotify(Utf8ToPath(path));

    if (ImGui::Button("Check access"))
    {
        const char* message = "Remote repository prepared";
        std::error_code ec;
        if (path.empty())
            message = "Remote repository not set";
        else if (fs::status(Utf8ToPath(path), ec).type() == fs::file_type::not_found || ec)
            message = "Remote repository does not exist";
        PushBusyMessage("%s", message);
        PopBusyMessage();
    }
}
