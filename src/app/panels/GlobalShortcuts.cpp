// The main window's keyboard shortcuts. They run in the application's update, between two
// main-window frames: Dear ImGui still holds the key state, the active item and the open
// popups of the frame just drawn, so each press counts exactly once.
#include "app/panels/GlobalShortcuts.h"

#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "core/object/UndoController.h"
#include "core/util/ClusterLink.h"
#include "core/util/DragDropState.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform_app/KeyCodes.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "stage/TransformGizmo.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportCameras.h"
#include "stage/ViewportPicking.h"
#include "stage/ViewportRegistration.h"
#include "stage/ViewportSection.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/KeyboardState.h"
#include "ui/WindowRegistry.h"
#include "panels/MenuOpenRequests.h"
#include "panels/ViewportToolbar.h"
#include "panels/ViewportWindow.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <glm/glm.hpp>

#include <algorithm>

namespace
{
constexpr int Letter(char c) { return KeyCode_A + (c - 'a'); }
constexpr int FunctionKey(int n) { return KeyCode_F1 + (n - 1); }

// A press that a window acted on in the frame just drawn is that window's alone.
bool Pressed(int key, bool repeat = false) { return ImGui::IsKeyPressed(key, repeat) && !IsKeyPressClaimed(key); }

// The F keys that open a tool window, by registry index.
struct FunctionKeyWindow
{
    int key;
    int window;
    bool repeat;
};
constexpr FunctionKeyWindow kFunctionKeyWindows[] = {
    {FunctionKey(1), 7, false},   // Logs
    {FunctionKey(2), 0, false},   // Canvas maps
    {FunctionKey(3), 24, false},  // Thumbnails
    {FunctionKey(5), 16, false},  // UnrealLink
    {FunctionKey(6), 1, false},   // Output maps
    {FunctionKey(7), 2, false},   // Devices
    {FunctionKey(8), 14, false},  // Autoblend
    {FunctionKey(9), 15, false},  // Okul 1.0
    {FunctionKey(10), 29, false}, // Projection study
    {FunctionKey(12), 28, true},  // Vornet management, also while held
};

bool IsAimingKind(int32_t type)
{
    return type == ViewportActorType_Thrower || type == ViewportActorType_Projector || type == ViewportActorType_Okul;
}

// The stage viewport is being navigated or dragged in.
bool ViewportBusy(const StageViewport* viewport) { return viewport && (viewport->lookMode || viewport->mouseDown); }

bool AnyPopupOpen() { return ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

// Some item holds the keyboard or the mouse: a text field being typed in, a slider being
// dragged, a widget reached by keyboard navigation.
bool UiItemTakesKeys()
{
    return ImGui::IsAnyItemActive() || ImGui::IsAnyItemFocused() || ImGui::GetIO().WantTextInput;
}

// The project manager's welcome window is up: the start-up state says it is due and its window
// was drawn in the last frame (a start-up state alone, with no window on the screen, must not
// leave the keys dead).
bool WelcomeWindowShowing()
{
    const ProjectManager* pm = GetProjectManager();
    if (!pm || pm->startupDialogState != 1) return false;
    const ImGuiWindow* window = ImGui::FindWindowByName(kWelcomeWindowTitle);
    return window && window->WasActive;
}

int32_t LocalRole()
{
    const MachineEntry* local = GetLocalMachine();
    return local ? local->NodeRole() : MachineRole_Primary;
}

// Ctrl+S and its Shift and Alt forms. In a running cluster the Primary saves, an Editor saves
// a named project with Ctrl+S alone, and the other machines do not save at all.
void SaveByKey()
{
    ProjectManager* pm = GetProjectManager();
    if (!pm || pm->IsLoading()) return;
    const bool clusterOn = GetClusterLink().IsEnabled();
    const int32_t role = LocalRole();
    if (clusterOn && role != MachineRole_Primary && role != MachineRole_Editor) return;
    const bool maySave = !clusterOn || role == MachineRole_Primary;
    const bool named = pm->DisplayName() != "Untitled";
    if (IsShiftDown)
    {
        if (maySave && named) pm->PrepareCopyDialog(true);
        return;
    }
    if (IsAltDown)
    {
        if (!maySave || !named) return;
        const ProjectSettings* settings = GetProjectSettings();
        if (settings && settings->snapshots.current)
            pm->PrepareCopyDialog(false);
        else
            pm->SaveProject(true);
        return;
    }
    // The Editor's limit holds in a running cluster only: outside one the role an earlier
    // cluster left limits nothing, as in the FILE menu.
    const bool clusterEditor = clusterOn && role == MachineRole_Editor;
    if (clusterEditor ? named : maySave) pm->SaveProject(true);
}

// Ctrl+Page Up / Page Down: the workspace before or after the current one in the list, left
// with its layout saved as its button leaves it.
void SwitchWorkspace(int step)
{
    WorkspaceManager& workspaces = GetWorkspaceManager();
    const auto& list = workspaces.list;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (!list[i] || list[i]->index != workspaces.currentIndex) continue;
        const long next = static_cast<long>(i) + step;
        if (next < 0 || next >= static_cast<long>(list.size()) || !list[static_cast<std::size_t>(next)]) return;
        workspaces.LeaveForWorkspace(list[static_cast<std::size_t>(next)]->index);
        return;
    }
}

// Keypad 0 without a recall: through the one selected thrower, projector or Okul camera, else
// the default view.
void LookThroughSelection(StageViewport& viewport)
{
    ViewportActor* single = GetObjectsWindow().GetSingleSelectedActor();
    if (single && IsAimingKind(single->Type))
    {
        const glm::vec3 position = single->GetWorldPosition();
        // The object looks along its own -z axis.
        glm::vec3 direction = -glm::vec3(single->WorldMatrix[2]);
        if (glm::length(direction) > 0.0f) direction = glm::normalize(direction);
        viewport.LookAt(position + 0.5f * direction, position + 1.5f * direction);
        return;
    }
    viewport.LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.0f, 0.0f});
}

// Ctrl+keypad +/-: one frame more or less of the one selected section's start offset.
void NudgeSectionOffset(VXTimeline& timeline, int frames)
{
    const std::vector<VXTimelineElement*>& selection = timeline.MultiSelection.Selection();
    if (selection.size() != 1) return;
    auto* section = dynamic_cast<VXSection*>(selection.front());
    if (!section || section->Mode.current != 1) return;
    const ProjectSettings* settings = GetProjectSettings();
    const int32_t num = settings ? settings->frameRateNum.current : 0;
    const int32_t den = settings ? settings->frameRateDen.current : 0;
    if (num <= 0 || den <= 0) return;
    const float offset = section->OffsetStart.current + static_cast<float>(frames) * static_cast<float>(den) / static_cast<float>(num);
    if (offset <= 0.0f) return;
    ScopedUndoStep step("");
    section->OffsetStart.Set(offset);
}

void EscapeByKey(StageViewport* viewport)
{
    GlobalShortcutsHooks& hooks = GetGlobalShortcutsHooks();
    if (hooks.qaEscape) hooks.qaEscape();
    if (DragDropState().payload)
    {
        ClearDragPayload();
        if (viewport)
        {
            if (viewport->externalDrag) viewport->EndExternalDrag();
            viewport->dragMode = ViewportDrag_None;
        }
    }
    // The guards let Escape through only while no popup is open: every selection goes (stage
    // objects, every timeline's elements, assets, output maps, global variables, canvas maps).
    ClearSelections(SelectionSet_Objects | SelectionSet_TimelineElements | SelectionSet_Assets |
                    SelectionSet_OutputMaps | SelectionSet_GlobalVariables | SelectionSet_CanvasMaps);
}
}  // namespace

GlobalShortcutsHooks& GetGlobalShortcutsHooks()
{
    static GlobalShortcutsHooks hooks;
    return hooks;
}

void HandleGlobalShortcuts()
{
    if (!ImGui::GetCurrentContext()) return;
    GlobalShortcutsHooks& hooks = GetGlobalShortcutsHooks();
    if (hooks.uiLocked && hooks.uiLocked()) return;
    StageViewport* viewport = GetStageViewport();
    if (ViewportBusy(viewport)) return;
    UpdateKeyboardState();
    if (UiItemTakesKeys() || AnyPopupOpen()) return;
    if (WelcomeWindowShowing()) return;

    const bool ctrl = IsControlDown, shift = IsShiftDown, alt = IsAltDown;
    // The gizmo keys act over the picture only.
    const bool overViewport = viewport && ViewportPictureHovered();
    MenuOpenRequests& menus = GetMenuOpenRequests();
    ObjectsWindow& objects = GetObjectsWindow();
    TimelineManager* timelines = GetTimelineManager();
    VXTimeline* focused = timelines ? timelines->GetFocusedTimeline() : nullptr;

    if (Pressed(Letter('f')))
    {
        if (shift)
        {
            ScopedUndoStep step("");
            for (ViewportActor* actor : std::vector<ViewportActor*>(objects.SelectedObjects))
                if (actor && IsAimingKind(actor->Type)) actor->LookAtTarget();
        }
        else if (alt)
            menus.file = true;
        else
            GetSelectionBounds();
    }
    if (Pressed(Letter('t')))
    {
        if (alt)
            menus.tools = true;
        else if (!ctrl && overViewport)
            GizmoMode() = 0;
    }
    if (Pressed(Letter('w')))
    {
        if (ctrl)
            objects.DuplicateSelection(true);
        else if (alt)
            menus.window = true;
    }
    if (Pressed(Letter('e')))
    {
        if (alt)
            menus.edit = true;
        else if (!ctrl && overViewport)
            GizmoMode() = 2;
    }
    for (const auto& [key, forward] : {std::pair{static_cast<int>(KeyCode_Comma), false}, std::pair{static_cast<int>(KeyCode_Period), true}})
    {
        if (!focused || !Pressed(key)) continue;
        focused->EnterSilentMode();
        // Layer starts (1) with Ctrl+Shift, markers (2) with Ctrl, section starts (4) otherwise.
        const int kinds = ctrl && shift ? 1 : ctrl ? 2 : 4;
        if (focused->JumpToAdjacent(forward, kinds, false)) focused->StoreJumpRequest(focused->GetPlayhead(true));
    }
    if (ctrl && Pressed(Letter('n')))
    {
        const ProjectManager* pm = GetProjectManager();
        if (pm && !pm->IsLoading() && hooks.requestNewProject) hooks.requestNewProject();
    }
    if (ctrl && Pressed(Letter('o')))
        if (ProjectManager* pm = GetProjectManager()) pm->ShowOpenProjectDialog();
    if (ctrl && Pressed(Letter('s'))) SaveByKey();
    if (ctrl && Pressed(Letter('z'))) Undo();
    if (ctrl && Pressed(Letter('y'))) Redo();
    // An undo or a redo may have removed the focused timeline (its creation undone, its
    // deletion redone): the keys below act on the timeline focused now.
    focused = timelines ? timelines->GetFocusedTimeline() : nullptr;
    if (ctrl && Pressed(Letter('q')))
        if (ProjectManager* pm = GetProjectManager()) pm->RequestClose();
    if (ctrl && Pressed(KeyCode_PageUp)) SwitchWorkspace(-1);
    if (ctrl && Pressed(KeyCode_PageDown)) SwitchWorkspace(+1);
    if (!ctrl && overViewport && Pressed(Letter('r'))) GizmoMode() = 1;

    // Ctrl+keypad n recalls stored camera position n; the highest key pressed wins.
    bool recalled = false;
    if (ctrl && viewport && !StoredCameraPositions().empty())
    {
        int highest = -1;
        for (int n = 0; n < kKeyRecalledCameras; ++n)
            if (Pressed(KeyCode_Keypad0 + n)) highest = n;
        if (highest >= 0)
        {
            recalled = true;
            ApplyStoredCamera(*viewport, highest);
        }
    }
    if (!recalled && viewport)
    {
        if (Pressed(KeyCode_Keypad0)) LookThroughSelection(*viewport);
        const bool qaRecording = hooks.qaRecording && hooks.qaRecording();
        if (!qaRecording && Pressed(KeyCode_Keypad0 + 1)) SetViewportCameraMode(viewport, CameraMode_Orbit);
        if (!qaRecording && Pressed(KeyCode_Keypad0 + 2)) SetViewportCameraMode(viewport, CameraMode_Pilot);
    }
    if (!ctrl && !alt && overViewport && Pressed(Letter('w')))
    {
        SetGizmoGlobalSystem(!GizmoAxesGlobal());
    }
    if (Pressed(KeyCode_Escape)) EscapeByKey(viewport);
    if (focused && Pressed(KeyCode_Space))
    {
        focused->EnterSilentMode();
        focused->TogglePlay();
    }
    if (focused && Pressed(KeyCode_Home))
    {
        focused->RearmMarkersExcept(nullptr);
        focused->JumpTo(0.0f);
        focused->StoreJumpRequest(focused->GetPlayhead(true));
        timelines->ScrollToTime(0.0f, focused->GetDuration());
    }
    if (focused && ctrl)
    {
        if (Pressed(KeyCode_KeypadPlus, true)) NudgeSectionOffset(*focused, +1);
        if (Pressed(KeyCode_KeypadMinus, true)) NudgeSectionOffset(*focused, -1);
    }
    for (const FunctionKeyWindow& f : kFunctionKeyWindows)
        if (Pressed(f.key, f.repeat)) ShowToolWindow(f.window);
    if (Pressed(FunctionKey(11))) SetMainWindowFullScreen(!IsMainWindowFullScreen());
}
