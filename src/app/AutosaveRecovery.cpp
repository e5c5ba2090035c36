#include "app/AutosaveRecovery.h"

#include "app/project/ProjectFileFormat.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/TextConversion.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace fs = std::filesystem;

namespace vxautosave
{
AutosaveRecord* gRecord = nullptr;
constexpr const char* kDialog = "Autosave recovery";
constexpr const char* kIntro = "Some files were not saved correctly after exiting Vorexa.";

int64_t SecondsSince1970(fs::file_time_type time)
{
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}
}  // namespace vxautosave

AutosaveRecord* GetAutosaveRecord() { return vxautosave::gRecord; }
void SetAutosaveRecord(AutosaveRecord* record) { vxautosave::gRecord = record; }

fs::path AutosaveFolderOf(const fs::path& projectFile)
{
    if (projectFile.empty()) return {};
    return projectFile.parent_path() / "Autosave";
}

std::string AsctimeText(int64_t secondsSince1970)
{
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    if (!localtime_r(&t, &local)) return "?\n";
    char text[64];
    // asctime's own layout, without its fixed buffer.
    if (std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local) == 0) return "?\n";
    return text;
}

bool AutosaveRecord::Scan(const fs::path& projectFile)
{
    const fs::path folder = AutosaveFolderOf(projectFile);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return !entries.empty();
    ForEachFileInFolder(folder, [&](const fs::directory_entry& file) {
        // The project extension exactly, with its case; a name that is only ".vx" has none.
        if (file.path().extension() != kProjectExtension) return;
        std::error_code timeError;
        const fs::file_time_type written = file.last_write_time(timeError);
        if (timeError)
        {
            LogMessage("Filesystem", LogLevel_Error, "directory_entry::last_write_time: %s (\"%s\")",
                       timeError.message().c_str(), file.path().string().c_str());
            return;
        }
        const std::string name = PathToUtf8(file.path().filename());
        // A second scan of the same folder lists nothing twice.
        for (const AutosaveEntry& entry : entries)
            if (entry.folder == folder && entry.name == name) return;
        entries.push_back(AutosaveEntry{name, vxautosave::SecondsSince1970(written), folder});
    });
    return !entries.empty();
}

void AutosaveRecord::Clear(const fs::path& projectFile)
{
    const fs::path folder = AutosaveFolderOf(projectFile);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return;
    auto deleted = [&](const AutosaveEntry& entry) {
        if (entry.folder != folder) return false;
        const fs::path file = folder / Utf8ToPath(entry.name);
        std::error_code statError;
        const fs::file_status status = fs::symlink_status(file, statError);
        // Gone already: nothing to delete. Something other than a plain file or a link under
        // that name now (a folder): it is not what was listed, and it stays. A link is listed
        // like the file it leads to, so it goes like one; deleting it never touches its target.
        if (status.type() == fs::file_type::not_found) return true;
        if (status.type() != fs::file_type::regular && status.type() != fs::file_type::symlink) return false;
        return DeleteFileLogged(file);
    };
    entries.erase(std::remove_if(entries.begin(), entries.end(), deleted), entries.end());
    entries.shrink_to_fit();
}

bool CheckAutosaveAtStartup(AutosaveRecord& record, const fs::path& mostRecentProject)
{
    if (mostRecentProject.empty()) return false;
    record.recoveryProject = mostRecentProject;
    if (record.Scan(mostRecentProject)) record.dialogOpen = true;
    return record.dialogOpen;
}

void DrawAutosaveRecoveryDialog(AutosaveRecord& record, const std::function<void()>& afterDiscard)
{
    if (!record.dialogOpen) return;
    ImGui::OpenPopup(vxautosave::kDialog);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // A quarter of the main window wide, wider when its lines need it; as high as they are.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float textWidth = ImGui::CalcTextSize(vxautosave::kIntro).x;
    const float tableWidth = UiScale * 260.0f + ImGui::CalcTextSize("Wed Sep 30 21:49:08 2026").x + 4.0f * style.CellPadding.x;
    const float width = std::max(viewport->Size.x * 0.25f, std::max(textWidth, tableWidth) + 2.0f * style.WindowPadding.x);
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowFocus();
    if (!ImGui::BeginPopupModal(vxautosave::kDialog, nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoMove))
        return;
    ImGui::TextUnformatted(vxautosave::kIntro);
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (ImGui::BeginTable("files", 2))
    {
        ImGui::TableSetupColumn(" Name", ImGuiTableColumnFlags_WidthFixed, UiScale * 260.0f);
        ImGui::TableSetupColumn("Modified", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        for (std::size_t i = 0; i < record.entries.size(); ++i)
        {
            const AutosaveEntry& entry = record.entries[i];
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::Selectable("##box", false,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_Disabled |
                                  ImGuiSelectableFlags_DontClosePopups);
            ImGui::SameLine();
            ImGui::TextUnformatted(entry.name.c_str());
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(AsctimeText(entry.modified).c_str());
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    SeparatorWithText("%s", "How to recover");
    ImGui::TextWrapped("%s", "If you want to recover autosaved file, copy it into the original folder.");

    bool discard = false;
    if (ImGui::BeginTable("buttons", 2))
    {
        ImGui::TableSetupColumn("left", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("right", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        const ImVec2 size(-1.0f, UiMetrics[6]);
        if (IconTextButton("Show in Explorer", size, IconAtlasTexture, 67))
            // The folder the start-up looked into, not that of a project opened since.
            ShellOpenPathOrNotify(AutosaveFolderOf(record.recoveryProject));
        DelayedTooltip(nullptr, "Opens folder containing recovery files in Files Explorer (does not delete files).",
                       false);
        ImGui::TableSetColumnIndex(1);
        discard = ImGui::Button("Discard", size);
        DelayedTooltip(nullptr, "Deletes all recovery files.", false);
        ImGui::EndTable();
    }
    const bool escape = ImGui::IsKeyPressed(UiKey_Escape, false);
    if (discard || escape)
    {
        record.Clear(record.recoveryProject);
        record.dialogOpen = false;
        ImGui::CloseCurrentPopup();
        if (afterDiscard) afterDiscard();
    }
    ImGui::EndPopup();
}
