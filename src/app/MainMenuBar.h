// The main window's menu bar: FILE, EDIT, WINDOW, TOOLS and HELP, the quit hand-over at its
// start, and the modal dialogs of the main window drawn inside it (MainWindowDialogs.cpp). The
// bar keeps no state of its own beyond one-shot requests; its answers go to the project
// manager, the undo controller and the window registry.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class ProjectManager;

// The workspace manager's new-workspace popup, and the QA harness's requests; an empty slot draws
// or does nothing (the program's seam table lists the ones still awaiting their part).
struct MainMenuBarSeams
{
    std::function<void()> drawNewWorkspacePopup;
    // The FILE menu's QA group (shown with -qa).
    std::function<void()> qaCreateTestCase;
    std::function<void()> qaCreateTestRun;
    std::function<void()> qaUpdateTestCategories;
    std::function<void()> qaStartSingleTest;
    std::function<void()> qaStartTestRun;
};
MainMenuBarSeams& GetMainMenuBarSeams();

// What the bar needs of the application that owns the main window.
struct MainMenuBarHost
{
    std::function<bool()> isFullScreen;
    std::function<void(bool)> setFullScreen;
    bool qaMenu = false;               // launch option -qa
    bool transferFolderLaunch = false; // launch option -transfer-proj
};

// Once per frame for the main window.
void DrawMainMenuBar(const MainMenuBarHost& host);
// The dialogs the menu bar decided on in this frame (About, New project, Quit?, the project
// file's questions), drawn after every window of the frame: a modal begun before a window that
// first appears later in its frame has ImGui fail an assertion (the window finds no modal to
// go behind), as happened when the contact question came up in a fresh start's first frame.
void DrawMainMenuDialogs();
void DrawFileMenu(const MainMenuBarHost& host);
void DrawEditMenu(const MainMenuBarHost& host);
void DrawWindowMenu();
void DrawToolsMenu();
// A menu entry that opens the registry window at index (checked while it is open) and brings
// it to the front; shortcutText is a label only.
void WindowMenuItem(int index, const char* shortcutText = nullptr, bool enabled = true);
// The one line a hovered recent project shows: its full path, at most 255 bytes of it.
std::string RecentProjectTooltip(const std::filesystem::path& path);

// The process-wide QA flag "No Vornet Entry" (preference "NVNE"): the local machine makes no
// cluster machine entry of its own.
bool NoVornetEntry();
void SetNoVornetEntry(bool on);

// ---- HELP menu and the dialogs (HelpMenu.cpp, MainWindowDialogs.cpp) ----------------------
// What the bar decided this frame for the dialogs drawn after the HELP menu.
struct MainMenuFrame
{
    bool openQuit = false;            // the quit hand-over chose "Quit?"
    bool projectQuestionsAllowed = false;
};
// "About" asks the project manager, which keeps the main window's one-shot dialog requests, for
// the About box (`ProjectManager::aboutRequested`).
void DrawHelpMenu();
// The version line of the About box for a version and its tag text ("Vorexa 4.1.0-3" or, for
// a tag of 11 and more, the next minor version's beta); its palette colour in colour.
std::string AboutVersionLine(int major, int minor, int patch, const std::string& tag, int* colour);
void DrawMainWindowDialogs(ProjectManager& pm, const MainMenuFrame& frame);
// Project-file warnings and the contact question are shown only on the Primary, and not when
// the project came from the transfer folder at start-up.
bool ProjectFileQuestionsAllowed(bool transferFolderLaunch);
// The ask-for-contact-details flag: true at start unless "CheckContactDetailsOnStart" is off;
// cleared when the user answers.
bool& AskForContactDetails();
