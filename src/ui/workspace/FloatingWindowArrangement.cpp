// Collapsing and stacking floating tool windows beside the viewport.
#include "ui/workspace/FloatingWindowArrangement.h"

#include "core/util/Preferences.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "ui/dock/DockLayer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace {

constexpr const char* kNeverArranged[] = {"Main dock space", "Debug##undoController", "##MainMenuBar", "viewport_warnings"};

bool NeverArranged(const char* name)
{
    for (const char* n : kNeverArranged)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

const DockNode* DockedNode(const DockLayer* dock, const char* name)
{
    if (!dock)
        return nullptr;
    const ImGuiID id = dock->WindowDockId(name);
    return id ? dock->FindNode(id) : nullptr;
}

}  // namespace

void VXWindowController::RequestArrange(unsigned int windowId)
{
    if (!collapseUndocked)
        return;
    requestedId = windowId;
    pending = true;
}

VXWindowController& GetWindowController()
{
    static VXWindowController* controller = new VXWindowController();  // lives until the process ends
    return *controller;
}

void ConnectWindowArrangement(VXWindowController& controller)
{
    bool on = true;
    ReadBoolPreference("CollapseUndocked", on);
    controller.collapseUndocked = on;
    WindowArrangementSignal = [&controller](unsigned int id) { controller.RequestArrange(id); };
}

void ArrangeFloatingWindows(VXWindowController& controller, const DockLayer* dock)
{
    if (!controller.pending)
        return;
    controller.pending = false;
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g)
        return;

    const WindowRegistryEntry* viewport = RegistryEntry(Window_Viewport);
    // A closed viewport keeps its Dear ImGui window and that window's last place: there is no
    // viewport to stack beside, so the request is dropped as for a folded one.
    if (viewport && viewport->window && !viewport->window->open)
        return;
    ImGuiWindow* anchor = ImGui::FindWindowByName(viewport ? viewport->title.c_str() : "VIEWPORT");
    if (!anchor || anchor->Collapsed)
        return;

    ImGuiWindow* requested = ImGui::FindWindowByID(controller.requestedId);
    if (requested && DockedNode(dock, requested->Name))
        return;

    const float s = UiScale;
    const float frameHeight = ImGui::GetFrameHeight();
    ImVec2 stack = anchor->Pos + ImVec2(64.0f * s, 16.0f * s);
    if (const DockNode* node = DockedNode(dock, anchor->Name))
        if (!node->Has(DockNodeFlag_HiddenTabBar) && !node->Has(DockNodeFlag_NoTabBar))
            stack.y += frameHeight;

    for (ImGuiWindow* w : g->Windows)
    {
        if (w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup))
            continue;
        if (NeverArranged(w->Name) || w == anchor)
            continue;
        // Fixed parts of the main window (bars along its edges, hosts) cannot be collapsed by
        // the user and are never stacked either.
        if (w->Flags & (ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse))
            if (!DockedNode(dock, w->Name))
                continue;
        const DockNode* node = DockedNode(dock, w->Name);
        if (node && node->windows.size() > 1)
            continue;
        if (!w->Active || w->Hidden)
            continue;
        ImGuiStorage& st = w->StateStorage;
        const bool isRequested = w == requested;
        if (!isRequested && st.GetBool(WindowStateKey(w, "##is_pinned"), false))
            continue;
        // A docked window alone in its leaf moves with its leaf, not with the stack.
        if (node)
            continue;

        if (requested && !isRequested)
            for (int i = 0; i < kWindowCount; ++i)
                if (WindowRegistryEntry* e = RegistryEntry(i); e && e->window && e->title == w->Name)
                    e->window->resizeDragState = false;

        const ImGuiID posX = WindowStateKey(w, "##winposx");
        const ImGuiID posY = WindowStateKey(w, "##winposy");
        if (isRequested)
        {
            if (st.GetFloat(posX, 0.0f) == 0.0f && st.GetFloat(posY, 0.0f) == 0.0f)
            {
                // Never past the main window's edges or over its menu bar.
                ImVec2 place = FirstFloatingSpot(), size = w->SizeFull;
                FitInWorkArea(place, size);
                st.SetFloat(posX, place.x);
                st.SetFloat(posY, place.y);
                ImGui::SetWindowPos(w, place);
                if (size.x != w->SizeFull.x || size.y != w->SizeFull.y) ImGui::SetWindowSize(w, size);
            }
            continue;
        }
        const ImGuiID wasCollapsed = WindowStateKey(w, "##was_collapsed");
        if (!st.GetBool(wasCollapsed, false))
        {
            st.SetFloat(posX, w->Pos.x);
            st.SetFloat(posY, w->Pos.y);
        }
        ImGui::SetWindowPos(w, stack);
        ImGui::SetWindowCollapsed(w, true);
        st.SetBool(wasCollapsed, true);
        stack.y += frameHeight + 8.0f * s;
    }
}
