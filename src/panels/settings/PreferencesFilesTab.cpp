// The Preferences window's Files tab: the download cache, the user's layer templates (duplicate,
// rename, delete, keywords, shortcut letter), the user's workspace layouts and options.ini.
#include "panels/settings/PreferencesWindow.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "core/util/StringHelpers.h"
#include "timeline/editor/LayerTemplateList.h"
#include "ui/Buttons.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

TemplatesEditState& GetTemplatesEditState()
{
    static TemplatesEditState state;
    return state;
}

WorkspacesEditState& GetWorkspacesEditState()
{
    static WorkspacesEditState state;
    return state;
}

namespace
{
constexpr int kPreferencesFilesTabWarningColour = 13;
constexpr const char* kShortcutTaken = "Shortcut taken##templates";
constexpr const char* kTemplateDuplicate = "template_duplicate##templates";
constexpr const char* kTemplateRename = "template_rename##templates";
constexpr const char* kTemplateDelete = "template_delete##templates";
constexpr const char* kWorkspaceRename = "workspace_rename##templates";
constexpr const char* kWorkspaceDelete = "workspace_delete##templates";

bool Exists(const fs::path& path)
{
    std::error_code error;
    return !path.empty() && fs::exists(path, error) && !error;
}

// Duplicates and renamed templates go where the loader reads user templates from.
fs::path UserTemplatesFolder()
{
    const auto& hook = GetLayerTemplateHooks().userFolder;
    return hook ? hook() : GetProgramDataPath() / "templates" / "user";
}

void ReloadTemplates()
{
    if (const auto& reload = GetLayerTemplateHooks().reload) reload();
}

bool WriteTemplate(const LayerTemplateInfo& info)
{
    const auto& write = GetPreferencesWindowLinks().writeTemplate;
    return write && write(info);
}

void ClearTemplateSelection(TemplatesEditState& edit)
{
    edit.selectedPath.clear();
    edit.shortcut = -1;
    edit.stock = false;
}

// The file's name without extension, cut to the 63 bytes the dialog's buffer holds.
void FillNameBuffer(TemplatesEditState& edit)
{
    CopyTextToBuffer(edit.name, sizeof edit.name, edit.selectedPath.stem().string());
}

// A list row that shows its name as it is: as a widget label, "##" in a name (a template file
// copied in by hand) would hide the rest of it. The row is known by its place (the caller's id
// scope).
bool NameRow(const char* id, const std::string& name, bool selected)
{
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable(id, selected);
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), name.data(), name.data() + name.size());
    return clicked;
}

// A modal dialog placed at the main window's centre each frame, not movable, auto-sized.
bool BeginDialog(const char* name, ImGuiWindowFlags extra = 0)
{
    CentreNextWindow();
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | extra))
        return false;
    PushUiSpacing(8.0f);
    return true;
}

void EndDialog()
{
    PopUiSpacing();
    EndPopupOnEscape();  // ends the popup as well
}

// The name field of the template dialogs; the check runs whenever the name changes.
void TemplateNameField(TemplatesEditState& edit, bool excludeSelected)
{
    if (ImGui::InputText("Name", edit.name, sizeof edit.name))
    {
        edit.nameError.clear();
        ValidateTemplateName(edit.name, excludeSelected, edit.nameError);
    }
    if (!edit.nameError.empty()) TextPaletteColor(kPreferencesFilesTabWarningColour, "%s", edit.nameError.c_str());
}

void DrawTemplateDialogs(TemplatesEditState& edit)
{
    const float width = 256.0f * UiScale;
    if (BeginDialog(kShortcutTaken, ImGuiWindowFlags_NoTitleBar))
    {
        ImGui::TextUnformatted("Shortcut taken. Pick another.");
        if (DialogButtons(Dialog_Ok, width, "%s", "") == DialogResult_Ok) ImGui::CloseCurrentPopup();
        EndDialog();
    }
    if (BeginDialog(kTemplateDuplicate))
    {
        TemplateNameField(edit, false);
        // While the name is refused, Save is disabled: neither its button nor Enter saves.
        const int result = DialogButtonsFirstEnabled(Dialog_SaveCancel, width, edit.nameError.empty());
        if (result == DialogResult_Save && edit.nameError.empty())
        {
            DuplicateSelectedTemplate(edit.name);
            ImGui::CloseCurrentPopup();
        }
        else if (result != DialogResult_None && result != DialogResult_Save)
            ImGui::CloseCurrentPopup();
        EndDialog();
    }
    if (BeginDialog(kTemplateRename))
    {
        TemplateNameField(edit, true);
        // While the name is refused, Save is disabled: neither its button nor Enter saves.
        const int result = DialogButtonsFirstEnabled(Dialog_SaveCancel, width, edit.nameError.empty());
        if (result == DialogResult_Save && edit.nameError.empty())
        {
            RenameSelectedTemplate(edit.name);
            ImGui::CloseCurrentPopup();
        }
        else if (result != DialogResult_None && result != DialogResult_Save)
            ImGui::CloseCurrentPopup();
        EndDialog();
    }
    if (BeginDialog(kTemplateDelete))
    {
        ImGui::Text("Are you sure you want to remove \"%s\"?", edit.selectedPath.filename().string().c_str());
        const int result = DialogButtons(Dialog_YesNo, -1.0f, "%s", "");
        if (result == DialogResult_Yes)
        {
            // A refused delete has logged its reason; the list is read again either way.
            const bool removed = DeleteFileLogged(edit.selectedPath);
            ClearTemplateSelection(edit);
            ReloadTemplates();
            if (removed) LogMessage("Template", LogLevel_Info, "Template removed");
            ImGui::CloseCurrentPopup();
        }
        else if (result == DialogResult_No)
            ImGui::CloseCurrentPopup();
        EndDialog();
    }
}

// False when another template already has the letter: then nothing changes.
bool ApplyShortcut(TemplatesEditState& edit, int shortcut)
{
    LayerTemplateList& list = GetLayerTemplates();
    if (shortcut >= 0)
        for (const auto& t : list)
            if (t && t->shortcut == shortcut) return false;
    edit.shortcut = shortcut;
    for (const auto& t : list)
        if (t && t->path == edit.selectedPath)
        {
            t->shortcut = shortcut;
            WriteTemplate(*t);
        }
    return true;
}

void DrawTemplatesSection()
{
    TemplatesEditState& edit = GetTemplatesEditState();
    LayerTemplateList& list = GetLayerTemplates();
    // Dialogs are opened after the table, in the id scope their BeginPopupModal runs in.
    const char* open = nullptr;
    if (ImGui::BeginTable("LayerTemplatesTable", 2))
    {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        const ImVec2 size(-FLT_MIN, 8.0f * ImGui::GetTextLineHeightWithSpacing());
        if (ImGui::BeginListBox("##LayerTemplatesList", size))
        {
            ImGui::TextUnformatted("User");
            for (std::size_t i = 0; i < list.size(); ++i)
            {
                const LayerTemplateInfo* t = list[i].get();
                if (!t || t->stock) continue;
                ImGui::PushID(static_cast<int>(i));
                // Shown as text: a name with a percent sign is not a format, and one with "##"
                // is not cut there.
                if (NameRow("##template", t->name, t->path == edit.selectedPath))
                {
                    edit.selectedPath = t->path;
                    edit.stock = t->stock;
                    edit.category = t->category;
                    edit.shortcut = t->shortcut;
                    edit.keywords = t->keywords;
                }
                ImGui::PopID();
            }
            ImGui::EndListBox();
        }

        ImGui::TableSetColumnIndex(1);
        const ImVec2 full(-FLT_MIN, 0.0f);
        if (ImGui::Button("Refresh list##templates", full))
        {
            ClearTemplateSelection(edit);
            ReloadTemplates();
        }
        const bool usable = Exists(edit.selectedPath);
        ImGui::BeginDisabled(!usable);
        if (ImGui::Button("Duplicate##templates", full))
        {
            FillNameBuffer(edit);
            edit.nameError.clear();
            // The buffer holds the source's own name, so Save starts disabled.
            ValidateTemplateName(edit.name, false, edit.nameError);
            open = kTemplateDuplicate;
        }
        if (ImGui::Button("Rename##templates", full))
        {
            FillNameBuffer(edit);
            edit.nameError.clear();
            ValidateTemplateName(edit.name, true, edit.nameError);
            open = kTemplateRename;
        }
        if (ImGui::Button("Delete##templates", full)) open = kTemplateDelete;
        ImGui::EndDisabled();

        // Edited in place at any length: a fixed buffer would cut long keywords, and the cut
        // would be written back into the template's file.
        InputStdString("Keywords", edit.keywords);
        if (ImGui::IsItemDeactivatedAfterEdit())
            for (const auto& t : list)
                if (t && t->path == edit.selectedPath)
                {
                    t->keywords = edit.keywords;
                    WriteTemplate(*t);
                }

        char preview[2] = {static_cast<char>('a' + std::clamp(edit.shortcut, 0, 25)), 0};
        if (ImGui::BeginCombo("Shortcut##tepmpates", edit.shortcut < 0 ? "None" : preview))
        {
            ImGui::BeginDisabled(edit.shortcut == -1);
            if (ImGui::Selectable("None", edit.shortcut == -1)) ApplyShortcut(edit, -1);
            ImGui::EndDisabled();
            for (int letter = 0; letter < 26; ++letter)
            {
                // "f" is taken by the editor itself.
                const bool locked = letter == edit.shortcut || letter == 'f' - 'a';
                const char text[2] = {static_cast<char>('a' + letter), 0};
                ImGui::BeginDisabled(locked);
                if (ImGui::Selectable(text, letter == edit.shortcut) && !locked && !ApplyShortcut(edit, letter))
                    open = kShortcutTaken;
                ImGui::EndDisabled();
            }
            ImGui::EndCombo();
        }
        ImGui::EndTable();
    }
    if (open) ImGui::OpenPopup(open);
    DrawTemplateDialogs(edit);
    ImGui::PushID("explorer.templates");
    if (ShowInExplorerButton(ImVec2(-FLT_MIN, 0.0f), IconAtlasTexture)) ShellOpenPathOrNotify(GetProgramDataPath() / "templates");
    ImGui::PopID();
}

void DrawWorkspacesSection()
{
    WorkspaceManager& manager = GetWorkspaceManager();
    WorkspacesEditState& edit = GetWorkspacesEditState();
    const auto selectedEntry = [&]() -> WorkspaceEntry* {
        for (const auto& e : manager.list)
            if (e && e->filePath == edit.selectedPath) return e.get();
        return nullptr;
    };
    const char* open = nullptr;
    if (ImGui::BeginTable("WorkspacesTable", 2))
    {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        const ImVec2 size(-FLT_MIN, 8.0f * ImGui::GetTextLineHeightWithSpacing());
        if (ImGui::BeginListBox("##WorkspaceList", size))
        {
            for (std::size_t i = 0; i < manager.list.size(); ++i)
            {
                const WorkspaceEntry* e = manager.list[i].get();
                if (!e || e->index < 0) continue;
                const bool inUse = e->index == manager.currentIndex;
                char label[320];
                std::snprintf(label, sizeof label, "%s%s##%zu", e->name.c_str(), inUse ? " (in use)" : "", i);
                if (ImGui::Selectable(label, inUse)) edit.selectedPath = e->filePath;
            }
            ImGui::EndListBox();
        }
        ImGui::TableSetColumnIndex(1);
        const ImVec2 full(-FLT_MIN, 0.0f);
        if (ImGui::Button("Refresh list##workspaces", full))
        {
            manager.ScanWorkspaceFolder();
            edit.selectedPath.clear();
        }
        ImGui::BeginDisabled(!Exists(edit.selectedPath));
        if (ImGui::Button("Duplicate##workspaces", full))
            if (WorkspaceEntry* e = selectedEntry()) manager.RequestAction(e, WorkspaceAction_Duplicate);
        if (ImGui::Button("Rename##workspaces", full))
        {
            manager.nameBuffer = edit.selectedPath.stem().string();
            edit.nameError.clear();
            open = kWorkspaceRename;
        }
        if (ImGui::Button("Delete##workspaces", full)) open = kWorkspaceDelete;
        ImGui::EndDisabled();
        ImGui::EndTable();
    }
    if (open) ImGui::OpenPopup(open);

    if (BeginDialog(kWorkspaceDelete))
    {
        ImGui::Text("Are you sure you want to remove \"%s\"?", edit.selectedPath.stem().string().c_str());
        const int result = DialogButtons(Dialog_YesNo, -1.0f, "%s", "");
        if (result == DialogResult_Yes)
        {
            if (WorkspaceEntry* e = selectedEntry()) manager.RequestAction(e, WorkspaceAction_Remove);
            ImGui::CloseCurrentPopup();
        }
        else if (result == DialogResult_No)
            ImGui::CloseCurrentPopup();
        EndDialog();
    }
    if (BeginDialog(kWorkspaceRename))
    {
        // Edited in place at any length: a fixed field would take no letter into a longer
        // name and rename the workspace to the part of its name that fitted.
        if (InputStdString("Name", manager.nameBuffer))
        {
            edit.nameError.clear();
            manager.ValidateWorkspaceName(manager.nameBuffer, edit.nameError);
        }
        if (!edit.nameError.empty()) TextPaletteColor(kPreferencesFilesTabWarningColour, "%s", edit.nameError.c_str());
        const int result = DialogButtonsFirstEnabled(Dialog_SaveCancel, 256.0f * UiScale, edit.nameError.empty());
        if (result == DialogResult_Save && edit.nameError.empty())
        {
            // The name it opened with is no rename: posted, it would find its own file taken
            // and move the workspace to its name followed by the time.
            WorkspaceEntry* e = selectedEntry();
            if (e && manager.nameBuffer != e->name && manager.ValidateWorkspaceName(manager.nameBuffer, edit.nameError))
                manager.RequestRename(e, manager.nameBuffer);
            if (edit.nameError.empty()) ImGui::CloseCurrentPopup();
        }
        else if (result != DialogResult_None && result != DialogResult_Save)
            ImGui::CloseCurrentPopup();
        EndDialog();
    }
    ImGui::PushID("explorer.workspaces");
    if (ShowInExplorerButton(ImVec2(-FLT_MIN, 0.0f), IconAtlasTexture)) ShellOpenPathOrNotify(GetProgramDataPath() / "workspaces");
    ImGui::PopID();
}
}  // namespace

bool ValidateTemplateName(const std::string& name, bool excludeSelected, std::string& message)
{
    if (!ValidateFileNameText(name, message)) return false;
    const TemplatesEditState& edit = GetTemplatesEditState();
    for (const auto& t : GetLayerTemplates())
    {
        if (!t || t->name != name) continue;
        if (excludeSelected && t->path == edit.selectedPath) continue;
        message = "Template with this name already exists";
        return false;
    }
    return true;
}

bool DuplicateSelectedTemplate(const std::string& name)
{
    TemplatesEditState& edit = GetTemplatesEditState();
    const fs::path target = UserTemplatesFolder() / (name + ".lay");
    // A failed copy leaves the list as it is: the list shows only what is on disk.
    if (!CopyFileLogged(target, edit.selectedPath, true)) return false;
    edit.selectedPath = target;
    auto info = std::make_unique<LayerTemplateInfo>();
    info->path = target;
    info->name = target.stem().string();
    info->stock = edit.stock;
    info->category = edit.category;
    info->keywords = edit.keywords;
    info->shortcut = edit.shortcut;
    info->loaded = true;
    GetLayerTemplates().push_back(std::move(info));
    LogMessage("Template", LogLevel_Info, "Template \"%s\" created", target.stem().string().c_str());
    return true;
}

bool RenameSelectedTemplate(const std::string& name)
{
    TemplatesEditState& edit = GetTemplatesEditState();
    const fs::path target = UserTemplatesFolder() / (name + ".lay");
    LayerTemplateInfo* found = nullptr;
    for (const auto& t : GetLayerTemplates())
        if (t && t->path == edit.selectedPath) found = t.get();
    if (target == edit.selectedPath) return true;
    // A move replaces an existing file on this system: another template's file is never lost.
    if (Exists(target))
    {
        LogMessage("Filesystem", LogLevel_Error, "Failed to move file \"%s\" to \"%s\". Destination file exists.",
                   edit.selectedPath.string().c_str(), target.string().c_str());
        return false;
    }
    if (!MoveFileLogged(target, edit.selectedPath)) return false;
    edit.selectedPath = target;
    if (found)
    {
        found->path = target;
        found->name = target.stem().string();
    }
    LogMessage("Template", LogLevel_Info, "Template renamed");
    return true;
}

void DrawPreferencesFilesTab()
{
    PreferencesWindowLinks& links = GetPreferencesWindowLinks();
    if (ImGui::CollapsingHeader("Cache", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (ImGui::BeginTable("cacheheader", 2))
        {
            ImGui::TableSetupColumn("clear");
            ImGui::TableSetupColumn("open");
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            if (ImGui::Button("Empty cache", ImVec2(-FLT_MIN, 0.0f)) && links.clearCache) links.clearCache();
            DelayedTooltip("Empty cache", "This will clear your \"cache\" folder.", false);
            ImGui::TableSetColumnIndex(1);
            if (IconTextButton("Open cache folder", ImVec2(-FLT_MIN, 0.0f), IconAtlasTexture, 67))
                ShellOpenPathOrNotify(GetProgramDataPath() / "cache");
            ImGui::EndTable();
        }
    }
    if (ImGui::CollapsingHeader("Layer templates", ImGuiTreeNodeFlags_DefaultOpen)) DrawTemplatesSection();
    if (ImGui::CollapsingHeader("Workspaces", ImGuiTreeNodeFlags_DefaultOpen)) DrawWorkspacesSection();
    if (ImGui::CollapsingHeader("Options", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::TextUnformatted("With options.ini file you can set project flags and launch arguments.");
        if (IconTextButton("Edit##options.ini.file", ImVec2(-FLT_MIN, 0.0f), IconAtlasTexture, 53))
        {
            const fs::path options = GetExecutableFolder() / "options.ini";
            if (Exists(options))
                ShellOpenPathOrNotify(options);
            else
                LogMessage("options.ini", LogLevel_Error, "options.ini file not found");
        }
    }
}
