// The project manager's popups and its notification box, drawn with Dear ImGui while the main
// window draws: the notification timer and box, the low disk-space warning, the busy popup,
// "Save a copy of project file" and "Take a snapshot"; and the save-changes question of a close,
// which the main menu bar draws.
#include "app/project/ProjectManager.h"
#include "remote/services/WebServices.h"
#include "assets/library/AssetManager.h"
#include "app/project/ProjectSettings.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ClusterLink.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/Preferences.h"
#include "core/util/ProjectPath.h"
#include "core/util/TextConversion.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui.h>

#include <cmath>
#include <cstring>

namespace fs = std::filesystem;

namespace
{
constexpr int64_t kNanosPerMilli = 1000000;
constexpr float kTweenSeconds = 0.5f;
constexpr float kPaddingX = 12.0f;
constexpr float kPaddingY = 8.0f;

// Border and text colour of the box by notification level: info, warning, error, success.
constexpr int kLevelPalette[4] = {11, 13, 14, 12};
constexpr int kDefaultFillPalette = 7;

// Penner's in-elastic easing with amplitude 1 and the given period, t in [0, 1].
float EaseInElastic(float t, float period)
{
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    constexpr float kTwoPi = 6.28318530718f;
    float s = period / 4.0f;
    t -= 1.0f;
    return -(std::pow(2.0f, 10.0f * t) * std::sin((t - s) * kTwoPi / period));
}

void CentreNextWindow()
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
}

// A text field over a std::string (ImGui keeps its own copy while the field is active).
bool InputString(const char* label, std::string& text)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    if (!ImGui::InputText(label, buffer, sizeof buffer)) return false;
    text = buffer;
    return true;
}

// The folder of the open project joined with a name whose extension becomes ".vx".
fs::path ProjectFileBeside(const fs::path& folder, const std::string& name)
{
    fs::path target = folder / fs::path(Utf8ToWide(name));
    target.replace_extension(kProjectExtension);
    return target;
}
}

// ---- notifications ------------------------------------------------------------------------

void ProjectManager::StartNotificationTween(float target)
{
    notificationTweenFrom = notificationOffset;
    notificationTarget = target;
    notificationTweenStart = Now();
}

void ProjectManager::ShowNextNotification()
{
    if (notifications.empty())
    {
        notificationState = 0;
        return;
    }
    const Notification& first = notifications.front();
    ImFont* font = ImGui::GetCurrentContext() ? UiFont(UiFont_Main) : nullptr;
    ImVec2 text = font ? font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, first.text.c_str()) : ImVec2(0, 0);
    notificationSize[0] = text.x + 2.0f * kPaddingX;
    notificationSize[1] = text.y + 2.0f * kPaddingY;
    if (notificationFillColour == 0) notificationFillColour = UiPalette.packed[kDefaultFillPalette];
    // A level outside the four keeps the colour the box had.
    if (first.level >= 0 && first.level <= 3) notificationColour = UiPalette.packed[kLevelPalette[first.level]];
    notificationState = 1;
    notificationTime = Now();
    StartNotificationTween(notificationSize[0]);
}

void ProjectManager::StepNotificationTimer()
{
    // The slide: from where the box was towards its target, over half a second.
    float t = static_cast<float>(Now() - notificationTweenStart) / (kTweenSeconds * 1e9f);
    t = std::fmax(0.0f, std::fmin(1.0f, t));
    notificationOffset = notificationTweenFrom + (notificationTarget - notificationTweenFrom) * EaseInElastic(t, 2.0f);
    int64_t elapsed = (Now() - notificationTime) / kNanosPerMilli;
    switch (notificationState)
    {
    case 0: ShowNextNotification(); break;
    case 1:
        if (elapsed > 500)
        {
            notificationTime = Now();
            notificationState = 2;
        }
        break;
    case 2:
        if (elapsed > 2000)
        {
            notificationTime = Now();
            StartNotificationTween(0.0f);
            notificationState = 3;
        }
        break;
    case 3:
        if (elapsed > 500)
        {
            DismissNotification();
            ShowNextNotification();
        }
        break;
    default: notificationState = 0; break;
    }
}

void ProjectManager::DrawNotificationBox()
{
    if (notificationState == 0 || notifications.empty()) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    const float width = notificationSize[0];
    const float height = notificationSize[1];
    const float left = viewport->WorkPos.x + padding.x + viewport->WorkSize.x - (2.0f * padding.x + notificationOffset);
    const float top = viewport->WorkPos.y + viewport->WorkSize.y - (padding.y + height);
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    ImU32 fill = notificationFillColour ? notificationFillColour : UiPalette.packed[kDefaultFillPalette];
    draw->AddRectFilled(ImVec2(left, top), ImVec2(left + width, top + height), fill);
    draw->AddRect(ImVec2(left, top), ImVec2(left + width, top + height), notificationColour, 0.0f, 0, 2.0f);
    ImFont* font = UiFont(UiFont_Main);
    const std::string& text = notifications.front().text;
    draw->AddText(font, font->FontSize, ImVec2(left + kPaddingX, top + kPaddingY), notificationColour,
                  text.data(), text.data() + text.size());
}

// ---- the frame's dialogs --------------------------------------------------------------------

bool ProjectManager::DrawBusyPopup()
{
    static const char* const kId = "Please wait ...###mainwait";
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoScrollbar;
    const bool busy = busyCount > 0 || busyMessageFading;
    if (!busy)
    {
        // The last step has ended and its message has faded: the popup goes away.
        if (ImGui::IsPopupOpen(kId) && ImGui::BeginPopupModal(kId, nullptr, flags))
        {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return false;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    if (!ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
    ImGui::SetNextWindowPos(viewport->GetCenter());
    if (ImGui::BeginPopupModal(kId, nullptr, flags))
    {
        // The text was formatted when it was set; a '%' in it is shown as it is.
        ImGui::TextUnformatted(busyMessageText.c_str());
        ImGui::EndPopup();
    }
    return true;
}

void ProjectManager::DrawDialogs()
{
    StepNotificationTimer();
    if (diskSpaceWarning)
    {
        ImGui::OpenPopup("Insufficient disk space");
        CentreNextWindow();
        if (ImGui::BeginPopupModal("Insufficient disk space", nullptr,
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar))
        {
            ImGui::PushTextWrapPos(256.0f * UiScale);
            ImGui::TextUnformatted("There is less than 1GB available space on current drive. It is recommended to "
                                   "increase free space to ensure normal performance.");
            ImGui::PopTextWrapPos();
            bool ok = ImGui::Button("OK", ImVec2(-FLT_MIN, 0.0f));
            if (ok || ImGui::IsKeyPressed(UiKey_Enter, false) || ImGui::IsKeyPressed(UiKey_Escape, false))
            {
                diskSpaceWarning = false;
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
    }
    else if (startupDialogState == 1)
    {
        if (hooks.drawWelcomeWindow) hooks.drawWelcomeWindow();
    }
    else if (startupDialogState == 2)
        // Held back for the one frame in which a start-up action was taken.
        startupDialogState = 0;
    if (supportPackageState.load() == 1) DrawSupportRequestDialog();
    if (DrawBusyPopup()) return;
    // An import question stands before the notification box.
    AssetManager* assets = GetAssetManager();
    const bool importQuestion = assets && assets->DrawImportDialogs();
    if (!importQuestion && notificationState != 0) DrawNotificationBox();
    DrawCopyDialogs();
    if (hooks.drawFixturePlacementDialog) hooks.drawFixturePlacementDialog();
}

void ProjectManager::DrawCopyDialogs()
{
    if (showSaveCopy)
    {
        ImGui::OpenPopup("Save a copy of project file");
        showSaveCopy = false;
    }
    if (showTakeSnapshot)
    {
        ImGui::OpenPopup("Take a snapshot");
        snapshotNameState = -1;
        showTakeSnapshot = false;
    }
    const float width = 256.0f * UiScale;
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove;
    CentreNextWindow();
    ImGui::SetNextWindowSize(ImVec2(width + 2.0f * ImGui::GetStyle().WindowPadding.x, 0.0f));
    if (ImGui::BeginPopupModal("Save a copy of project file", nullptr, flags))
    {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted("This will save the project first, then create a copy of the project file in the "
                               "same folder.");
        ImGui::PopTextWrapPos();
        InputString("Name##copyName", copyName);
        int result = DialogButtons(Dialog_OkCancel, width, "%s", "");
        if (result == DialogResult_Ok)
        {
            fs::path target = ProjectFileBeside(CurrentProjectPath().parent_path(), copyName);
            if (!CurrentProjectPath().empty() && CopyFileLogged(target, CurrentProjectPath(), false))
                LogMessage("Project", LogLevel_Info, "Project copy exported (\"%s.vx\")", copyName.c_str());
            ImGui::CloseCurrentPopup();
        }
        else if (result == DialogResult_Cancel)
            ImGui::CloseCurrentPopup();
        // Escape closes the dialog too; this also ends the popup.
        EndPopupOnEscape();
    }
    CentreNextWindow();
    ImGui::SetNextWindowSize(ImVec2(width + 2.0f * ImGui::GetStyle().WindowPadding.x, 0.0f));
    if (ImGui::BeginPopupModal("Take a snapshot", nullptr, flags))
    {
        InputString("Name##copyName", copyName);
        if (snapshotNameState == 0) TextPaletteColor(13, "%s", "Cannot have an empty name");
        else if (snapshotNameState == 1) TextPaletteColor(13, "%s", "Snapshot with this name already exists");
        int result = DialogButtons(Dialog_OkCancel, width, "%s", "");
        if (result == DialogResult_Ok)
        {
            fs::path target = ProjectFileBeside(CurrentProjectPath().parent_path() / "Snapshots", copyName);
            std::error_code ec;
            if (copyName.empty())
                snapshotNameState = 0;
            else if (fs::exists(target, ec))
                snapshotNameState = 1;
            else
            {
                std::string file = TakeSnapshot(WideToUtf8(target.filename().wstring()));
                if (!file.empty())
                {
                    RefreshSnapshotList();
                    ClusterLink& cluster = GetClusterLink();
                    // No project name: the peers make the same snapshot of their own file.
                    if (cluster.IsEnabled())
                        cluster.SendCommand(VornetCommand_Save, ";" + file,
                                            IsLocalPrimary() ? nullptr : GetLocalMachine());
                    LogMessage("Project", LogLevel_Info, "Project snapshot exported (\"%s.vx\")", copyName.c_str());
                }
                ImGui::CloseCurrentPopup();
            }
        }
        else if (result == DialogResult_Cancel)
            ImGui::CloseCurrentPopup();
        // Escape closes the dialog too; this also ends the popup.
        EndPopupOnEscape();
    }
}

void ProjectManager::DrawSaveChangesPopup()
{
    if (askSaveChanges && closeRequested)
    {
        ImGui::OpenPopup("Save changes?");
        closeRequested = false;
    }
    CentreNextWindow();
    if (!ImGui::BeginPopupModal("Save changes?", nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoCollapse))
        return;
    int result = DialogButtons(Dialog_SaveDontSaveCancel, 256.0f * UiScale, "%s", "Save changes before closing?");
    if (result == DialogResult_Save)
    {
        // The save ends the program once the file is written. An untitled project asks for
        // its path first (a cancelled dialog leaves the program open); a failed save of a
        // named project leaves it open too, and a later save does not quit.
        const bool named = !CurrentProjectPath().empty();
        quitAfterSave = true;
        askSaveChanges = false;
        if (!SaveProject(true) && named) quitAfterSave = false;
        ImGui::CloseCurrentPopup();
    }
    else if (result == DialogResult_DontSave)
    {
        askSaveChanges = false;
        exitRequest = 1;
        ImGui::CloseCurrentPopup();
    }
    else if (result == DialogResult_Cancel)
    {
        askSaveChanges = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

bool ProjectManager::ShouldAskContactDetails() const
{
    if (versionNoticePending || startupDialogState != 0) return false;
    if (ImGui::GetCurrentContext() &&
        ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        return false;
    const std::string& email = Contact().email;
    return email.empty() || email == "@";
}
