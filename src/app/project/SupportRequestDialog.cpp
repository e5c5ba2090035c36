// The request dialog of FILE -> "Package for Support": three texts the user writes for the
// support team, saved as the request summary in the project's "Logs" before the packing starts.
#include "app/project/ProjectManager.h"
#include "app/project/SupportPackage.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextFileWriter.h"
#include "ui/KeyboardState.h"
#include "ui/TextFields.h"
#include "ui/UiStyle.h"

#include <imgui.h>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kPopup = "Package for Support";
constexpr const char* kCategory = "Package for support";

// A labelled box of four text lines, as long as the user likes.
void RequestBox(const char* label, const char* id, std::string& text, float width)
{
    ImGui::TextUnformatted(label);
    const float height = ImGui::GetTextLineHeight() * 4.0f + ImGui::GetStyle().FramePadding.y * 2.0f;
    // Escape in a box cancels the dialog, and a cancelled dialog keeps what was written for the
    // next opening: the text field's own undo of the edit on Escape is taken back.
    const std::string written = text;
    InputStdStringMultiline(id, text, ImVec2(width, height), ImGuiInputTextFlags_AutoSelectAll);
    if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(UiKey_Escape, false)) text = written;
}
}

void ProjectManager::DrawSupportRequestDialog()
{
    if (!ImGui::IsPopupOpen(kPopup)) ImGui::OpenPopup(kPopup);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kPopup, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) return;

    // The dialog sizes itself to its contents, so the boxes set its width.
    const float width = 420.0f * UiScale;
    RequestBox("Description of the issue:", "##desc", supportDescription, width);
    RequestBox("Expected behaviour:", "##expected", supportExpected, width);
    RequestBox("Observed behaviour:", "##observed", supportObserved, width);

    bool ok = false;
    bool cancel = false;
    if (ImGui::BeginTable("pfptable", 2, ImGuiTableFlags_SizingStretchSame, ImVec2(width, 0.0f)))
    {
        ImGui::TableSetupColumn("_ok", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("_cancel", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        const ImVec2 button(128.0f * UiScale, ImGui::GetFrameHeight());
        ok = ImGui::Button("OK", button);
        ImGui::TableNextColumn();
        cancel = ImGui::Button("Cancel", button);
        ImGui::EndTable();
    }
    // Enter inside a box writes a line break there; only Enter outside every box submits.
    if (!ImGui::IsAnyItemActive())
    {
        ok = ok || ImGui::IsKeyPressed(UiKey_Enter, false);
        cancel = cancel || ImGui::IsKeyPressed(UiKey_Escape, false);
    }

    if (ok)
    {
        fs::path logs;
        if (!GetProjectSubfolder(logs, "Logs", true))
        {
            LogMessage(kCategory, LogLevel_Error, "Failed to process request");
            supportPackageState.store(0);
        }
        else
        {
            const std::string summary = ComposeSupportSummary(supportDescription, supportExpected, supportObserved);
            const fs::path file = logs / (FormatLocalTime("%Y%m%d_%H%M%S") + "_supportRequestSummary.txt");
            if (!WriteTextFile(file, summary)) LogMessage(kCategory, LogLevel_Error, "Failed to generate request file");
            supportDescription.clear();
            supportExpected.clear();
            supportObserved.clear();
            supportPackageState.store(2);
        }
        ImGui::CloseCurrentPopup();
    }
    else if (cancel)
    {
        supportPackageState.store(0);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
