// The main window's menu bar (File and Window menus, full screen) and the closing questions it asks while a
// close request waits on the project manager.
#include "app/Vorexa4App.h"

#include "app/project/ProjectManager.h"
#include "platform/app/KeyCodes.h"
#include "ui/WindowRegistry.h"
#include "ui/panels/TopStatusBar.h"
#include "ui/panels/UiLock.h"
#include "ui/panels/WorkspaceSelector.h"

#include <imgui.h>

void Vorexa4App::DrawMainMenuBar()
{
    // F11 switches full screen from anywhere in the main window, like the menu item.
    constexpr int kKeyF11 = KeyCode_F1 + 10;
    if (!IsUiLocked() && ImGui::IsKeyPressed(kKeyF11, false)) SetMainWindowFullScreen(!IsMainWindowFullScreen());
    if (ImGui::BeginMainMenuBar())
    {
        if (ImGui::BeginMenu("File"))
        {
            ProjectManager* pm = mProjectManager.get();
            if (ImGui::MenuItem("Open project...", nullptr, false, pm && !pm->IsLoading())) pm->ShowOpenProjectDialog();
            if (ImGui::MenuItem("Save project", nullptr, false, pm && !pm->IsLoading())) pm->SaveProject(true);
            ImGui::Separator();
            // Quitting asks the project manager first, like closing the main window.
            if (ImGui::MenuItem("Quit")) pm ? pm->RequestClose() : RequestQuit();
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu("Window"))
        {
            for (int i = 0; i < kWindowCount; ++i)
            {
                WindowRegistryEntry* entry = RegistryEntry(i);
                if (!entry || !entry->window) continue;
                // A window opened here comes to the front, also as a tab behind others.
                if (ImGui::MenuItem(entry->displayName.c_str(), nullptr, &entry->window->open) && entry->window->open)
                    RequestWindowFocus(entry->title);
            }
            ImGui::Separator();
            if (ImGui::MenuItem("Fullscreen", "F11")) SetMainWindowFullScreen(!IsMainWindowFullScreen());
            ImGui::EndMenu();
        }
        // After the menus: the UI lock, the status bar from the right edge leftwards, and the
        // workspace selector in the room between them.
        DrawUiLock();
        const float menusEnd = ImGui::GetCursorPosX();
        ImVec2 cursor(ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x, ImGui::GetCursorPosY());
        DrawTopStatusBar(menusEnd, cursor);
        DrawWorkspaceSelector(menusEnd, cursor.x);
        ImGui::EndMainMenuBar();
    }
    DrawClosingQuestions();
}

void Vorexa4App::DrawClosingQuestions()
{
    ProjectManager* pm = mProjectManager.get();
    if (!pm) return;
    // Unsaved changes are asked about; without any the close goes straight to the exit flow,
    // which ends in the quit once the project manager has let go of the project.
    pm->DrawSaveChangesPopup();
    if (pm->closeRequested && !pm->askSaveChanges)
    {
        pm->closeRequested = false;
        pm->RequestExit();
    }
    if (pm->exitRequest == 1) RequestQuit();
}

