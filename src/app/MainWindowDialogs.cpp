// The modal dialogs of the main window, opened after the HELP menu by the requests of the menus,
// the keyboard and the project manager: About, "New project?", "Quit?", "Save changes?", the
// project-file version warnings and the contact-details question.
#include "app/MainMenuBar.h"

#include "app/project/ProjectManager.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/MachineSelection.h"
#include "core/util/Preferences.h"
#include "core/util/StringHelpers.h"
#include "core/util/VersionInfo.h"
#include "core/util/WebLinks.h"
#include "remote_services/WebServices.h"
#include "ui/KeyboardState.h"
#include "ui/TextFields.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kAbout = "About";
constexpr const char* kNewProject = "New project?";
constexpr const char* kQuit = "Quit?";
constexpr const char* kOlderVersion = "Project file created with an older version";
constexpr const char* kOpenWarning = "Open project warning";
constexpr const char* kContact = "Can we get your contact details?";

// Version flags of the project manager: detected, then "not showing" (true while no dialog
// shows it).
constexpr int kNewer = 1, kNewerNotShowing = 2;
constexpr int kConversion = 3, kConversionNotShowing = 4;
constexpr int kOlder = 5, kOlderNotShowing = 6;

constexpr ImGuiWindowFlags kDialogFlags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize;

bool BeginDialog(const char* name)
{
    CentreNextWindow();
    return ImGui::BeginPopupModal(name, nullptr, kDialogFlags);
}

bool EscapePressed() { return ImGui::IsKeyPressed(UiKey_Escape, false); }

void SetNotShowing(ProjectManager& pm)
{
    pm.versionFlags[kNewerNotShowing] = true;
    pm.versionFlags[kConversionNotShowing] = true;
    pm.versionFlags[kOlderNotShowing] = true;
}

void DrawAbout()
{
    if (!BeginDialog(kAbout)) return;
    const VersionInfo& version = ProgramVersion();
    int colour = 2;
    const std::string line = AboutVersionLine(version.Major, version.Minor, version.Patch, BuildTagText(version), &colour);
    ImGui::PushFont(UiFont(UiFont_Main));
    TextPaletteColor(colour, "%s", line.c_str());
    ImGui::PopFont();
    ImGui::TextUnformatted("Vorexa is a trademark of its maker. All rights reserved.");
    ImGui::TextUnformatted("Read the end-user licence agreement");
    ImGui::SameLine(0.0f, ImGui::CalcTextSize(" ").x);
    // The link: a frameless button in the link colour, so that it reads as part of the line.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_ButtonHovered));
    const bool here = ImGui::Button("here");
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar();
    if (ImGui::IsItemHovered())
    {
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max, ImGui::GetColorU32(ImGuiCol_ButtonHovered));
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::TextUnformatted(".");
    if (here) OpenUrlAsync(BuildWebLink("eula"));
    if (DialogButtons(Dialog_Close, 256.0f * UiScale, "%s", "") != DialogResult_None || EscapePressed())
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void DrawNewProject(ProjectManager& pm)
{
    CentreNextWindow();
    if (YesNoDialog(kNewProject, "This action cannot be undone.\nWould you like to proceed?") != DialogResult_Yes) return;
    LogMessage("Project", LogLevel_Info, "Creating a new project ...");
    // The request machine's reset without the exit flag makes the new project.
    pm.exitImportState = 1;
}

void DrawQuit(ProjectManager& pm)
{
    CentreNextWindow();
    if (YesNoDialog(kQuit, "Are you sure you want to quit?") != DialogResult_Yes) return;
    LogMessage("Vorexa", LogLevel_Info, "Closing ...");
    pm.RequestExit();
}

// One project-file warning: Yes lets the opening go ahead, anything else cancels it.
void DrawVersionWarning(ProjectManager& pm, const char* name, bool allowed)
{
    CentreNextWindow();
    // A warning whose question went with its request (another file asked for meanwhile) closes:
    // its Yes would answer whatever was asked next.
    const bool older = std::strcmp(name, kOlderVersion) == 0;
    const bool asked = pm.versionNoticePending &&
                       (older ? pm.versionFlags[kOlder] : pm.versionFlags[kNewer] || pm.versionFlags[kConversion]);
    if (!allowed || !asked)
    {
        if (!ImGui::BeginPopupModal(name, nullptr, kDialogFlags)) return;
        SetNotShowing(pm);
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    if (!ImGui::IsPopupOpen(name)) return;
    char text[512];
    if (older)
        std::snprintf(text, sizeof text, "%s",
                      "This project file was created with an older version.\nIf you choose to proceed Vorexa will "
                      "upgrade the file\ninto the latest version and rename the original file.\nWould you like to "
                      "proceed?");
    else if (pm.versionFlags[kNewer])
        std::snprintf(text, sizeof text, "%s",
                      "This project file was generated with a newer version of Vorexa.\nWe suggest you upgrade Vorexa "
                      "to the latest version\nbefore trying to open this file.\nWould you like to proceed with "
                      "opening the file?");
    else
    {
        const VersionInfo& v = ProgramVersion();
        std::snprintf(text, sizeof text,
                      "This project file was created in an older version.\nIf you proceed with the opening it will be "
                      "converted\nto version (%d.%d.%d) and a backup copy of\nthe original created in the same "
                      "folder. This is a breaking\nchange and you might have difficulties opening it\nin the original "
                      "version again.\nWould you like to do this?",
                      v.Major, v.Minor, v.Patch);
    }
    // Escape counts as No: a warning left unanswered would only open again.
    const int result = YesNoDialog(name, text);
    if (result == DialogResult_None) return;
    pm.AnswerVersionNotice(result == DialogResult_Yes);
    SetNotShowing(pm);
}

bool ContactQuestionDue(const ProjectManager& pm)
{
    if (!AskForContactDetails()) return false;
    // The answer is checked with the maker's service; without it the question cannot be met.
    const WebServices* services = GetWebServices();
    if (!services || !services->Enabled()) return false;
    if (pm.IsLoading() || !pm.pendingOpenPath.empty()) return false;
    return pm.ShouldAskContactDetails();
}

void DrawContactQuestion(bool allowed)
{
    CentreNextWindow();
    if (!ImGui::BeginPopupModal(kContact, nullptr, kDialogFlags)) return;
    if (!allowed)
    {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    WebServices* services = GetWebServices();
    ContactDetails& contact = Contact();
    const char* intro = "Here's what we can offer you if you provide your contact details:";
    const float introWidth = ImGui::CalcTextSize(intro).x;
    ImGui::TextWrapped("%s", intro);
    ImGui::BulletText("%s", "BugSplat window will get automatically filled in with                \nyour contact "
                            "details. This means you will get faster                \nand better technical support.");
    ImGui::BulletText("%s", "You will be able to download software upgrades                \nwithout entering your "
                            "details on the website.");
    ImGui::Separator();
    // Edited in place at any length, as in the Preferences window: a fixed buffer would cut a
    // long name, which the e-mail check then stores.
    InputStdString("First name", contact.firstName);
    InputStdString("Last name", contact.lastName);
    EmailField(contact.email);

    const int state = services ? services->EmailState.load() : WebJob_Idle;
    const bool checking = state == WebJob_Requested || state == WebJob_Running;
    const bool checked = state >= WebJob_Failed;
    const bool satisfied = !checking && services && services->EmailMatched.load();
    if (checking)
        ImGui::TextWrapped("%s", "Checking...");
    else if (checked && !satisfied)
        TextPaletteColor(13, "%s", "Sorry, could not find your email in our database.");

    ImGui::Separator();
    const ImVec2 button(introWidth * 0.5f, 24.0f);
    const bool noItemActive = !ImGui::IsAnyItemActive();
    ImGui::SetItemDefaultFocus();
    const bool yes = ImGui::Button("Yes", button) || (noItemActive && ImGui::IsKeyPressed(UiKey_Enter, false));
    ImGui::SameLine();
    const bool no = ImGui::Button("No", button) || (noItemActive && EscapePressed());
    if (yes && services && services->EmailState.load() != WebJob_Running) services->EmailState = WebJob_Requested;
    if (no)
    {
        SetPreferenceBool("CheckContactDetailsOnStart", false);
        AskForContactDetails() = false;
        ImGui::CloseCurrentPopup();
    }
    else if (satisfied)
    {
        AskForContactDetails() = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The dialogs already open, drawn each frame; they open only from DrawMainWindowDialogs.
void DrawDialogSteps(ProjectManager& pm, const MainMenuFrame& frame)
{
    DrawAbout();
    DrawNewProject(pm);
    DrawQuit(pm);
    pm.DrawSaveChangesPopup();
    DrawVersionWarning(pm, kOpenWarning, frame.projectQuestionsAllowed);
    DrawVersionWarning(pm, kOlderVersion, frame.projectQuestionsAllowed);
    DrawContactQuestion(frame.projectQuestionsAllowed);
}
}  // namespace

bool ProjectFileQuestionsAllowed(bool transferFolderLaunch) { return IsLocalPrimary() && !transferFolderLaunch; }

bool& AskForContactDetails()
{
    static bool ask = [] {
        bool check = true;
        ReadBoolPreference("CheckContactDetailsOnStart", check);
        return check;
    }();
    return ask;
}

void DrawMainWindowDialogs(ProjectManager& pm, const MainMenuFrame& frame)
{
    // The busy message is drawn after these and reopens itself when another popup took its
    // place, so a question opened while it stands was gone the next frame: these requests wait
    // for its end (one already up when the message starts comes back after it). The
    // project-file warnings do not: the opening they belong to waits for them.
    const bool busy = pm.IsBusy();
    if (!busy && pm.aboutRequested)
    {
        pm.aboutRequested = false;
        ImGui::OpenPopup(kAbout);
    }
    if (!busy && pm.newProjectRequested)
    {
        pm.newProjectRequested = false;
        ImGui::OpenPopup(kNewProject);
    }
    if (!busy && frame.openQuit) ImGui::OpenPopup(kQuit);
    if (frame.projectQuestionsAllowed)
    {
        bool* f = pm.versionFlags;
        if (f[kNewer] && f[kNewerNotShowing])
        {
            f[kNewerNotShowing] = false;
            ImGui::OpenPopup(kOpenWarning);
        }
        else if (f[kConversion] && f[kConversionNotShowing])
        {
            f[kConversionNotShowing] = false;
            ImGui::OpenPopup(kOpenWarning);
        }
        // One modal at a time: a second warning waits until the first is answered.
        const bool anyOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
        if (f[kOlder] && f[kOlderNotShowing] && !anyOpen)
        {
            f[kOlderNotShowing] = false;
            ImGui::OpenPopup(kOlderVersion);
        }
        else if (!busy && !anyOpen && ContactQuestionDue(pm))
            ImGui::OpenPopup(kContact);
    }
    DrawDialogSteps(pm, frame);
}
