// The frame of the main menu bar, the quit hand-over at its start, and the menus FILE, EDIT,
// WINDOW and TOOLS. HELP and the dialogs drawn after it are in HelpMenu.cpp and
// MainWindowDialogs.cpp.
#include "app/MainMenuBar.h"

#include "app/project/ProjectManager.h"
#include "assets/library/AssetSections.h"
#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/Preferences.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"
#include "ui/Buttons.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/WindowRegistry.h"
#include "panels/MenuOpenRequests.h"
#include "panels/TopStatusBar.h"
#include "panels/UiLock.h"
#include "panels/WorkspaceSelector.h"
#include "ui/workspace/FloatingWindowArrangement.h"

#include <imgui.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace
{
bool gNoVornetEntry = false;

// One entry of a WINDOW or TOOLS group.
struct WindowMenuEntry
{
    int index;
    const char* shortcut;
};

struct WindowMenuGroup
{
    const char* heading;
    std::vector<WindowMenuEntry> entries;
};

// The WINDOW menu, group by group, as the user finds the windows.
const std::vector<WindowMenuGroup>& WindowMenuGroups()
{
    static const std::vector<WindowMenuGroup> groups = {
        {"Essentials:", {{0, "F2"}, {23, nullptr}, {22, nullptr}, {21, nullptr}, {20, nullptr}, {19, nullptr},
                         {30, nullptr}, {18, nullptr}, {35, nullptr}, {34, nullptr}, {44, nullptr}}},
        {"In/Out:", {{2, "F7"}, {1, "F6"}, {16, "F5"}}},
        {"Vornet:", {{28, "F12"}, {39, nullptr}, {41, nullptr}}},
        {"Utilities:", {{7, "F1"}, {8, nullptr}, {13, nullptr}, {40, nullptr}, {42, nullptr}, {24, "F3"}}},
    };
    return groups;
}

const std::vector<WindowMenuGroup>& ToolsMenuGroups()
{
    static const std::vector<WindowMenuGroup> groups = {
        {"Projection:", {{14, "F8"}, {15, "F9"}, {26, nullptr}, {33, nullptr}, {29, "F10"}, {38, nullptr}}},
        {"DMX:", {{4, nullptr}, {5, nullptr}, {6, nullptr}, {32, nullptr}}},
        {"OSC:", {{27, nullptr}, {36, nullptr}}},
        {"MIDI:", {{37, nullptr}}},
    };
    return groups;
}

void DrawWindowGroups(const std::vector<WindowMenuGroup>& groups)
{
    for (std::size_t g = 0; g < groups.size(); ++g)
    {
        if (g > 0) ImGui::Separator();
        ImGui::TextUnformatted(groups[g].heading);
        for (const WindowMenuEntry& e : groups[g].entries) WindowMenuItem(e.index, e.shortcut, true);
    }
}

// A menu whose open request is pending drops down as if clicked; the request is used up.
bool BeginRequestedMenu(const char* label, bool& request)
{
    if (request)
    {
        request = false;
        ImGui::OpenPopup(label);
    }
    return ImGui::BeginMenu(label);
}

bool FinishingLoad(const ProjectManager& pm) { return pm.IsLoading(); }

// A Secondary or Backup never saves; an Editor only a project that already has its file.
bool MaySave()
{
    if (!GetClusterLink().IsEnabled() || IsLocalPrimary()) return true;
    return IsLocalRole(MachineRole_Editor) && !ProjectManager::CurrentPath().empty();
}

// A copy is made by saving first, so outside a cluster or on its Primary only.
bool MayCopy() { return !GetClusterLink().IsEnabled() || IsLocalPrimary(); }

void DrawRecentMenu(ProjectManager& pm)
{
    // A copy: choosing an entry changes the list.
    const std::vector<RecentProject> recent = pm.RecentProjects();
    const bool loading = FinishingLoad(pm);
    for (std::size_t i = 0; i < recent.size(); ++i)
    {
        if (NameMenuItem(recent[i].name, static_cast<int>(i), !loading)) pm.OpenRecentProject(recent[i].path);
        if (ImGui::IsItemHovered()) ShowTooltipWrapped(-1.0f, "%s", RecentProjectTooltip(recent[i].path).c_str());
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Clear list"))
    {
        pm.ClearRecentProjects();
        SetPreferenceString("Recent", "");
    }
}

void DrawQaGroup()
{
    MainMenuBarSeams& seams = GetMainMenuBarSeams();
    auto request = [](const std::function<void()>& action) {
        if (action) action();
    };
    ImGui::Separator();
    ImGui::TextUnformatted("QA:");
    bool noEntry = NoVornetEntry();
    if (ImGui::Checkbox("No Vornet Entry", &noEntry))
    {
        SetNoVornetEntry(noEntry);
        SetPreferenceBool("NVNE", noEntry);
    }
    bool noRepository = NoAssetRepository();
    if (ImGui::Checkbox("No Asset repository", &noRepository))
    {
        SetNoAssetRepository(noRepository);
        SetPreferenceBool("NAE", noRepository);
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Automated QA:");
    if (ImGui::MenuItem("Create test case")) request(seams.qaCreateTestCase);
    if (ImGui::MenuItem("Create test run")) request(seams.qaCreateTestRun);
    if (ImGui::MenuItem("Update test categories")) request(seams.qaUpdateTestCategories);
    ImGui::Separator();
    if (ImGui::MenuItem("Start single test")) request(seams.qaStartSingleTest);
    if (ImGui::MenuItem("Start test run")) request(seams.qaStartTestRun);
}

// The answer to a quit request raised since the last drawing: which question, or the exit.
void QuitHandOver(ProjectManager& pm, MainMenuFrame& frame)
{
    if (!pm.closeRequested) return;
    // A question opened beside the busy message would take its place for one frame and be
    // replaced by it in the next: the request waits for the message's end.
    if (pm.IsBusy()) return;
    if (pm.askSaveChanges)
    {
        // The save question opens from the project manager's own popup in this frame, which
        // takes the request.
        return;
    }
    // While the UI is locked, or its lock is asked for, the "Quit?" question waits for the
    // unlock, as the dialogs do.
    if (pm.askSaveNamed && IsUiLockShown()) return;
    if (pm.askSaveNamed)
        frame.openQuit = true;
    else
        pm.RequestExit();
    pm.closeRequested = false;
    pm.askSaveNamed = false;
    pm.askCloseOther = false;
}
}  // namespace

MainMenuBarSeams& GetMainMenuBarSeams()
{
    static MainMenuBarSeams seams;
    return seams;
}

std::string RecentProjectTooltip(const std::filesystem::path& path)
{
    // Cut between letters: a path cut inside a letter would end in a broken character.
    return CutTextAtCharacter(PathToUtf8(path), 255);
}

bool NoVornetEntry() { return gNoVornetEntry; }
void SetNoVornetEntry(bool on) { gNoVornetEntry = on; }

void WindowMenuItem(int index, const char* shortcutText, bool enabled)
{
    WindowRegistryEntry* entry = RegistryEntry(index);
    if (!entry || !entry->window) return;
    if (!ImGui::MenuItem(entry->displayName.c_str(), shortcutText, entry->window->open, enabled)) return;
    entry->window->open = true;
    // Served at the start of the next frame, when a window opened just now exists too.
    RequestWindowFocus(entry->title);
}

void DrawFileMenu(const MainMenuBarHost& host)
{
    ProjectManager* pm = GetProjectManager();
    if (!BeginRequestedMenu("FILE", GetMenuOpenRequests().file)) return;
    if (pm)
    {
        const bool loading = FinishingLoad(*pm);
        if (ImGui::MenuItem("New", "Ctrl+N", false, !loading)) pm->newProjectRequested = true;
        if (ImGui::MenuItem("Open", "Ctrl+O", false, !loading)) pm->ShowOpenProjectDialog();
        if (ImGui::BeginMenu("Recent", !pm->RecentProjects().empty()))
        {
            DrawRecentMenu(*pm);
            ImGui::EndMenu();
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Save", "Ctrl+S", false, MaySave())) pm->SaveProject(true);
        // A copy saves the project first: only where Ctrl+Shift+S would, so that no Secondary,
        // Backup or Editor rewrites the file its Primary keeps.
        if (ImGui::MenuItem("Save a copy ...", "Ctrl+Shift+S", false, pm->DisplayName() != "Untitled" && MayCopy()))
            pm->PrepareCopyDialog(true);
        ImGui::Separator();
        if (ImGui::MenuItem("Package for Support"))
        {
            if (ProjectManager::CurrentPath().empty())
                pm->AddNotification(LogLevel_Warning, "%s", "Save project first");
            else
            {
                int32_t idle = 0;
                pm->supportPackageState.compare_exchange_strong(idle, 1);
            }
        }
        DelayedTooltip(nullptr,
                       "This will package entire project folder except Assets folder\nso that you can send it to "
                       "Vorexa Support.",
                       false);
        ImGui::Separator();
        if (ImGui::MenuItem("Quit", "Ctrl+Q")) pm->RequestClose();
        if (host.qaMenu) DrawQaGroup();
    }
    ImGui::EndMenu();
}

void DrawEditMenu(const MainMenuBarHost& host)
{
    if (!BeginRequestedMenu("EDIT", GetMenuOpenRequests().edit)) return;
    UndoController* undo = GetUndoController();
    const int position = undo ? undo->Position() : -1;
    const int count = undo ? static_cast<int>(undo->History().size()) : 0;
    if (ImGui::MenuItem("Undo", "Ctrl+Z", false, position > 0)) Undo();
    if (ImGui::MenuItem("Redo", "Ctrl+Y", false, position >= 0 && position < count)) Redo();
    if (count > 0 && ImGui::BeginMenu("Undo stack"))
    {
        const auto& history = undo->History();
        for (auto it = history.rbegin(); it != history.rend(); ++it) ImGui::TextUnformatted(it->label.c_str());
        ImGui::EndMenu();
    }
    ImGui::Separator();
    WindowMenuItem(Window_ProjectSettings, nullptr, true);
    WindowMenuItem(Window_Preferences, nullptr, true);
    if (ImGui::MenuItem("Fullscreen", "F11") && host.setFullScreen)
        host.setFullScreen(!(host.isFullScreen && host.isFullScreen()));
    if (ImGui::MenuItem("Reset windows"))
    {
        // Every floating window is tidied, none in particular.
        VXWindowController& controller = GetWindowController();
        controller.requestedId = 0;
        controller.pending = true;
    }
    ImGui::EndMenu();
}

void DrawWindowMenu()
{
    if (!BeginRequestedMenu("WINDOW", GetMenuOpenRequests().window)) return;
    DrawWindowGroups(WindowMenuGroups());
    ImGui::EndMenu();
}

void DrawToolsMenu()
{
    if (!BeginRequestedMenu("TOOLS", GetMenuOpenRequests().tools)) return;
    DrawWindowGroups(ToolsMenuGroups());
    ImGui::EndMenu();
}

namespace
{
// What the last menu bar decided for its dialogs, until they are drawn after the windows.
std::optional<MainMenuFrame>& PendingDialogFrame()
{
    static std::optional<MainMenuFrame> frame;
    return frame;
}
}  // namespace

void DrawMainMenuBar(const MainMenuBarHost& host)
{
    PushUiSpacing(8.0f);
    if (!ImGui::BeginMainMenuBar())
    {
        PopUiSpacing();
        return;
    }
    MainMenuFrame frame;
    frame.projectQuestionsAllowed = ProjectFileQuestionsAllowed(host.transferFolderLaunch);
    ProjectManager* pm = GetProjectManager();
    if (pm) QuitHandOver(*pm, frame);

    DrawFileMenu(host);
    DrawEditMenu(host);
    DrawWindowMenu();
    DrawToolsMenu();
    MainMenuBarSeams& seams = GetMainMenuBarSeams();
    if (seams.drawNewWorkspacePopup) seams.drawNewWorkspacePopup();
    DrawHelpMenu();
    PendingDialogFrame() = frame;
    // After the menus: the UI lock, the status bar from the right edge leftwards, and the
    // workspace selector in the room between them.
    DrawUiLock();
    DrawStatusBarAndWorkspaceSelector(ImGui::GetCursorPosX());
    ImGui::EndMainMenuBar();
    PopUiSpacing();
}

void DrawMainMenuDialogs()
{
    // While the UI is locked, or "Lock the UI" asks for its password, the lock's dialog is the
    // only one: a question opened now would take its place (both stand at the main window's
    // level) and be answered behind the lock. The requests wait for the unlock.
    if (IsUiLockShown()) return;
    std::optional<MainMenuFrame> frame;
    frame.swap(PendingDialogFrame());
    ProjectManager* pm = GetProjectManager();
    if (frame && pm) DrawMainWindowDialogs(*pm, *frame);
}
