// The project manager's popups and its notification box, drawn with Dear ImGui while the main
// window draws: the notification timer and box, the low disk-space warning, the busy popup,
// "Save a copy of project file" and "Take a snapshot"; and the save-changes question of a close,
// which the main menu bar draws.
#include "app/project/ProjectManager.h"
#include "core/util/StringHelpers.h"
#include "remote_services/WebServices.h"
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
#include "ui/workspace/WorkspaceManager.h"
#include "app/MainMenuBar.h"
#include "core/util/WebLinks.h"
#include "panels/UiLock.h"

#include <imgui.h>
#include <imgui_internal.h>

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

// A text field over a std::string (ImGui keeps its own copy while the field is active).
bool InputString(const char* label, std::string& text)
{
    char buffer[256];
    CopyTextToBuffer(buffer, sizeof buffer, text);
    if (!ImGui::InputText(label, buffer, sizeof buffer)) return false;
    text = buffer;
    return true;
}

// The folder of the open project joined with a name whose extension becomes ".vx".
fs::path ProjectFileBeside(const fs::path& folder, const std::string& name)
{
    fs::path target = folder / Utf8ToPath(name);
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
        // The question the message stood over comes back as it was, unless another has been
        // opened in its place meanwhile.
        if (questionUnderBusyMessage != 0 &&
            !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
            ImGui::OpenPopupEx(questionUnderBusyMessage, ImGuiPopupFlags_None);
        questionUnderBusyMessage = 0;
        return false;
    }
    if (!ImGui::IsPopupOpen(kId))
    {
        // One modal stands at the main window's level at a time: the message takes the place
        // of a question that is up when it starts (quit, new project, About, the contact
        // question, ...), which would otherwise be gone with no answer. It is remembered here,
        // once for every question, and opened again when the message ends.
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (!g.OpenPopupStack.empty() && g.OpenPopupStack[0].Window &&
            (g.OpenPopupStack[0].Window->Flags & ImGuiWindowFlags_Modal))
            questionUnderBusyMessage = g.OpenPopupStack[0].PopupId;
        ImGui::OpenPopup(kId);
    }
    // Its middle on the main window's middle, as the other dialogs: placed by its corner, a
    // long text ran off towards the lower right.
    CentreNextWindow();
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
    // The recovery of autosaved files asks before anything else of this step: two questions
    // opened side by side take each other's place every frame, and neither ever shows (a nearly
    // full disk at such a start left the window blocked with nothing to answer). The busy
    // message, the disk-space warning, the start-up dialogs and the import questions wait.
    if (hooks.autosaveRecoveryOpen && hooks.autosaveRecoveryOpen())
    {
        if (notificationState != 0) DrawNotificationBox();
        return;
    }
    // While the UI is locked, or its lock is asked for, the lock's dialog is the only modal: a
    // question, the busy message or the media player's message box opened now would take its
    // place every other frame, could be answered behind the lock and would keep the password
    // from being typed. They wait, with their state, for the unlock.
    if (IsUiLockShown())
    {
        if (notificationState != 0) DrawNotificationBox();
        return;
    }
    const bool busy = IsBusy();
    // The questions of the frame's order are modals of one level: one of them at a time, the
    // first that is due, and none over a busy message. Drawn beside another, each took the
    // other's place every frame and neither showed, leaving the window blocked with nothing to
    // answer. A question held back keeps its state and shows once those before it end; a release
    // offer that holds itself back (a transferred project) holds back no other.
    bool questionUp = false;
    if (diskSpaceWarning)
    {
        if (!busy)
        {
            DrawDiskSpaceWarning();
            questionUp = true;
        }
    }
    else
    {
        // One start-up dialog at a time.
        const WebServices* services = GetWebServices();
        const bool updateOffered = services && services->Release().NewReleaseAvailable;
        if (startupDialogState != 0)
        {
            if (updateOffered)
            {
                if (!busy) questionUp = DrawUpdateAvailableDialog(true);
            }
            else if (startupDialogState == 1)
            {
                if (hooks.drawWelcomeWindow) hooks.drawWelcomeWindow();
            }
            else if (startupDialogState == 2)
                // Held back for the one frame in which a start-up action was taken.
                startupDialogState = 0;
        }
        else if (!busy)
        {
            // The first question that is due, drawn; false when none is.
            const auto drawFirstDue = [&] {
                if (updateOffered && DrawUpdateAvailableDialog(false)) return true;
                if (PendingAccessIssue().kind != 0)
                {
                    DrawAccessPermissionDialog();
                    return true;
                }
                if (hooks.drawFixturePlacementDialog && hooks.drawFixturePlacementDialog()) return true;
                if (supportPackageState.load() != 1) return false;
                DrawSupportRequestDialog();
                return true;
            };
            questionUp = drawFirstDue();
        }
    }
    if (DrawBusyPopup()) return;
    // The import questions, then the copy dialogs, come after those and wait while one is up (a
    // copy dialog asked for meanwhile opens once it has gone). An import question stands before
    // the notification box.
    AssetManager* assets = GetAssetManager();
    const bool importQuestion = !questionUp && assets && assets->DrawImportDialogs();
    if (!importQuestion && notificationState != 0) DrawNotificationBox();
    if (!questionUp && !importQuestion) DrawCopyDialogs();
}

void ProjectManager::DrawDiskSpaceWarning()
{
    ImGui::OpenPopup("Insufficient disk space");
    CentreNextWindow();
    if (!ImGui::BeginPopupModal("Insufficient disk space", nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar))
        return;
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

void ProjectManager::DrawCopyDialogs()
{
    static const char* const kCopyDialogs[3] = {"", "Save a copy of project file", "Take a snapshot"};
    if (showSaveCopy)
    {
        ImGui::OpenPopup(kCopyDialogs[1]);
        showSaveCopy = false;
        copyDialogUp = 0;
    }
    if (showTakeSnapshot)
    {
        ImGui::OpenPopup(kCopyDialogs[2]);
        snapshotNameState = -1;
        showTakeSnapshot = false;
        copyDialogUp = 0;
    }
    // A question that comes up while a copy dialog is open takes its place (modals of one level
    // replace each other) and the dialog is not drawn while the question stands. Once no popup
    // is up the dialog comes back as it was, with its typed name; a frame later, so that the key
    // that answered the question does not answer the dialog too.
    if (copyDialogUp != 0 && !ImGui::IsPopupOpen(kCopyDialogs[copyDialogUp]))
    {
        if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
            copyDialogReturnDue = false;
        else if (!copyDialogReturnDue)
            copyDialogReturnDue = true;
        else
        {
            ImGui::OpenPopup(kCopyDialogs[copyDialogUp]);
            copyDialogReturnDue = false;
        }
    }
    // Which dialog stands once this one is drawn: it stays up, or its own buttons closed it.
    const auto noteShown = [this](int which) {
        if (ImGui::IsPopupOpen(kCopyDialogs[which])) copyDialogUp = which;
        else if (copyDialogUp == which) copyDialogUp = 0;
        copyDialogReturnDue = false;
    };
    const float width = 256.0f * UiScale;
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove;
    CentreNextWindow();
    ImGui::SetNextWindowSize(ImVec2(width + 2.0f * ImGui::GetStyle().WindowPadding.x, 0.0f));
    if (ImGui::BeginPopupModal(kCopyDialogs[1], nullptr, flags))
    {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted("This will save the project first, then create a copy of the project file in the "
                               "same folder.");
        ImGui::PopTextWrapPos();
        InputString("Name##copyName", copyName);
        int result = DialogButtons(Dialog_OkCancel, width, "%s", "");
        if (result == DialogResult_Ok)
        {
            // The copy goes beside the project: a name that is empty or holds a folder would
            // write a hidden ".vx" or a file somewhere else, so it writes nothing.
            const std::string typed = PathToUtf8(Utf8ToPath(copyName).replace_extension(kProjectExtension));
            fs::path target = ProjectFileBeside(CurrentProjectPath().parent_path(), copyName);
            if (!IsBareProjectFileName(typed))
                LogMessage("Project", LogLevel_Warning, "Project copy not exported: \"%s\" is no file name",
                           copyName.c_str());
            else if (!CurrentProjectPath().empty() && WriteProjectCopy(target))
                LogMessage("Project", LogLevel_Info, "Project copy exported (\"%s.vx\")", copyName.c_str());
            ImGui::CloseCurrentPopup();
        }
        else if (result == DialogResult_Cancel)
            ImGui::CloseCurrentPopup();
        // Escape closes the dialog too; this also ends the popup.
        EndPopupOnEscape();
        noteShown(1);
    }
    CentreNextWindow();
    ImGui::SetNextWindowSize(ImVec2(width + 2.0f * ImGui::GetStyle().WindowPadding.x, 0.0f));
    if (ImGui::BeginPopupModal(kCopyDialogs[2], nullptr, flags))
    {
        InputString("Name##copyName", copyName);
        if (snapshotNameState == 0) TextPaletteColor(13, "%s", "Cannot have an empty name");
        else if (snapshotNameState == 1) TextPaletteColor(13, "%s", "Snapshot with this name already exists");
        int result = DialogButtons(Dialog_OkCancel, width, "%s", "");
        if (result == DialogResult_Ok)
        {
            // The typed name, its extension made ".vx", is the snapshot's file name: the file
            // looked for is the one that would be written. A name that holds a folder is no
            // snapshot name; the snapshot refuses it with a log line and writes nothing.
            const std::string typed = PathToUtf8(Utf8ToPath(copyName).replace_extension(kProjectExtension));
            std::error_code ec;
            if (copyName.empty())
                snapshotNameState = 0;
            else if (IsBareProjectFileName(typed) && fs::exists(SnapshotFolder() / Utf8ToPath(typed), ec))
                snapshotNameState = 1;
            else
            {
                std::string file = TakeSnapshot(typed);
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
        noteShown(2);
    }
}

void ProjectManager::DrawSaveChangesPopup()
{
    // The save question waits for a busy message's end, as the other quit questions (one
    // already up when the message starts comes back after it, as every question does).
    if (askSaveChanges && closeRequested && !IsBusy())
    {
        ImGui::OpenPopup("Save changes?");
        closeRequested = false;
    }
    CentreNextWindow();
    const int result = YesNoDialog("Save changes?", "Save changes before closing?", Dialog_SaveDontSaveCancel,
                                   256.0f * UiScale,
                                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse);
    if (result == DialogResult_Save)
    {
        // The save ends the program once the file is written. An untitled project asks for
        // its path first (a cancelled dialog leaves the program open); a failed save of a
        // named project leaves it open too, and a later save does not quit.
        const bool named = !CurrentProjectPath().empty();
        quitAfterSave = true;
        askSaveChanges = false;
        if (!SaveProject(true) && named) quitAfterSave = false;
    }
    else if (result == DialogResult_DontSave)
    {
        askSaveChanges = false;
        exitRequest = 1;
    }
    else if (result == DialogResult_Cancel)
        askSaveChanges = false;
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

// ---- the release offer and the access problem ------------------------------------------------

bool ProjectManager::DrawUpdateAvailableDialog(bool closeOnOutsideClick)
{
    static const char* const kId = "New Vorexa Release";
    WebServices* services = GetWebServices();
    if (!services) return false;
    // Not over a project that came with its own version question, nor over the contact
    // question of the menu bar while that is due.
    if (openedFromCommandLine || versionNoticePending) return false;
    if (AskForContactDetails() && services->Enabled() && ShouldAskContactDetails()) return false;
    const ReleaseCheckResults release = services->Release();
    if (!release.NewReleaseAvailable) return false;
    if (!ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
    CentreNextWindow();
    if (!ImGui::BeginPopupModal(kId, nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar))
        return true;
    bool clear = false;
    const ImVec2 button(-FLT_MIN, UiMetrics[6]);
    ImGui::Text("A new Vorexa release is available (%s)", release.LatestReleaseText.c_str());
    ImGui::Separator();
    ImGui::TextUnformatted("Main improvements");
    for (const std::string& line : release.ReleaseSummary) ImGui::BulletText("%s", line.c_str());
    ImGui::Separator();
    ImGui::TextUnformatted("What would you like to do?");
    if (ImGui::Button("Just proceed", button)) clear = true;
    DelayedTooltip(nullptr, "You will be reminded next time you open Vorexa", false);
    if (ImGui::Button("Skip this release", button))
    {
        SetPreferenceString("SkipRelease", release.LatestReleaseText);
        services->SetSkippedRelease(release.LatestReleaseText);
        clear = true;
    }
    DelayedTooltip(nullptr, "You won't be reminded about this release again", false);
    // Every address here comes from the service's answer: OpenUrlAsync opens only web pages.
    if (release.UserDataMatch)
    {
        if (ImGui::Button("Download the latest release", button)) OpenUrlAsync(BuildWebLinkWithUser("downloadURL"));
        DelayedTooltip(nullptr, "Download the latest release of Vorexa", false);
    }
    else
    {
        if (ImGui::Button("Go to Download page", button)) OpenUrlAsync(GetWebLink("download"));
        DelayedTooltip(nullptr, "Open Vorexa Download page", false);
        ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(13));
        ImGui::TextWrapped("%s", "We could not find your contact details in our database. Please enter them in the "
                                 "Preferences window to receive a direct download link.");
        ImGui::PopStyleColor();
    }
    if (ImGui::Button("View Changelog", button)) OpenUrlAsync(BuildWebLink("releaseNotes"));
    DelayedTooltip(nullptr, "Read a detailed change log", false);
    if (ImGui::IsKeyPressed(UiKey_Escape, false)) clear = true;
    // Beside the dialog's rectangle (a press on one of its buttons is inside it).
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool inside = mouse.x >= pos.x && mouse.y >= pos.y && mouse.x < pos.x + size.x && mouse.y < pos.y + size.y;
    if (closeOnOutsideClick && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !inside) clear = true;
    if (clear) services->ClearNewReleaseAvailable();
    if (clear || !services->Release().NewReleaseAvailable) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return true;
}

void ProjectManager::ReportAccessIssue(int kind, const fs::path& path, const std::string& reason)
{
    std::lock_guard lock(mAccessIssueMutex);
    mAccessIssue = AccessIssue{kind, path, reason, ++mAccessIssueSerial};
}

AccessIssue ProjectManager::PendingAccessIssue() const
{
    std::lock_guard lock(mAccessIssueMutex);
    return mAccessIssue;
}

void ProjectManager::ClearAccessIssue()
{
    std::lock_guard lock(mAccessIssueMutex);
    mAccessIssue.kind = 0;
}

void ProjectManager::ClearAccessIssue(uint64_t serial)
{
    std::lock_guard lock(mAccessIssueMutex);
    if (mAccessIssue.serial == serial) mAccessIssue.kind = 0;
}

std::vector<std::string> AccessIssueLines(const AccessIssue& issue)
{
    const char* when = issue.kind == 1 ? "creating a folder." : issue.kind == 2 ? "creating file."
                     : issue.kind == 3 ? "opening a file."   : "writing to file.";
    // A folder that could not be made is named itself; otherwise the folder of the file.
    const fs::path folder = issue.kind == 1 ? issue.path.stem() : issue.path.parent_path().filename();
    return {"Reason: \"" + issue.reason + "\" when " + when, "Folder: \"" + PathToUtf8(folder) + "\""};
}

void ProjectManager::DrawAccessPermissionDialog()
{
    static const char* const kId = "Access permission issue";
    const AccessIssue issue = PendingAccessIssue();
    if (issue.kind == 0)
    {
        mAccessIssueShown = AccessIssue{};
        return;
    }
    if (!ImGui::IsPopupOpen(kId)) ImGui::OpenPopup(kId);
    CentreNextWindow();
    ImGui::SetNextWindowSizeConstraints(ImVec2(512.0f, 64.0f), ImVec2(512.0f, 512.0f));
    if (!ImGui::BeginPopupModal(kId, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove))
    {
        mAccessIssueShown = AccessIssue{};
        return;
    }
    // A button or key of this frame answers what the operator saw, the report drawn last frame.
    // A worker's failure reported since then is a report of its own: the answer must not clear
    // it, and the dialog shows it next.
    const AccessIssue answered = mAccessIssueShown.kind != 0 ? mAccessIssueShown : issue;
    mAccessIssueShown = issue;
    ImGui::TextUnformatted("Vorexa doesn't have access to program files.");
    for (const std::string& line : AccessIssueLines(issue)) ImGui::TextWrapped("%s", line.c_str());
    bool close = false;
    // As wide as the dialog's fixed width: a table in a window that fits its content would
    // otherwise shrink its columns to nothing.
    const float width = 512.0f - 2.0f * ImGui::GetStyle().WindowPadding.x;
    if (ImGui::BeginTable("access table buttons", 2, 0, ImVec2(width, 0.0f)))
    {
        ImGui::TableSetupColumn("Open", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Cancel", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        const bool idle = !ImGui::IsAnyItemActive();
        if (ImGui::Button("Open folder", ImVec2(-FLT_MIN, UiMetrics[6])) || (idle && ImGui::IsKeyPressed(UiKey_Enter, false)))
        {
            ShellOpenPathOrNotify(answered.path.parent_path());
            close = true;
        }
        ImGui::TableSetColumnIndex(1);
        if (ImGui::Button("Cancel", ImVec2(-FLT_MIN, UiMetrics[6])) || (idle && ImGui::IsKeyPressed(UiKey_Escape, false)))
            close = true;
        ImGui::EndTable();
    }
    if (close)
    {
        ClearAccessIssue(answered.serial);
        mAccessIssueShown = AccessIssue{};
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
