// Window begin with the editor's window rules and the state kept per ImGui window.
#include "ui/VWindowBase.h"

#include "ui/UiStyle.h"
#include "ui/WindowRegistry.h"
#include "ui/dock/DockLayer.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

VWindowBase* CurrentWindow = nullptr;
std::string LayoutResetStamp;
std::function<void(unsigned int)> WindowArrangementSignal;
ImTextureID IconAtlasTexture = nullptr;
ImTextureID GrayRampTexture = nullptr;
ImTextureID WideMarkTexture = nullptr;

float UiUnit() { return 24.0f * UiScale; }

VWindowBase::VWindowBase() : view(new WindowView())
{
    GenerateUniqueId(uniqueId);
    UpdateDpiMetrics();
}

VWindowBase::~VWindowBase()
{
    // The window begun last stays current until the next one begins: the arrow keys' nudge and
    // the zoom read it between two windows, and must not reach a window that is gone.
    if (CurrentWindow == this) CurrentWindow = nullptr;
    // A rubber band this window was drawing goes with it: left owned, a window made later at
    // the same address would take it over and select with it when the button comes up.
    if (GetSelectionDrag().owner == this) GetSelectionDrag() = SelectionDrag{};
    ReleaseUniqueId(uniqueId);
    delete view;
}

void VWindowBase::UpdateDpiMetrics()
{
    const float u = UiUnit();
    view->pan = glm::vec2(-4.0f * u, -12.0f * u);
    view->secondPan = view->pan;
    view->zoomLevel = 8.0f;
    view->secondZoomLevel = 8.0f;
}

namespace
{
ImVec2 ThreeQuarterSize() { return ImGui::GetMainViewport()->Size * 0.75f; }

// ---- a window's pin and fold place in the settings text ----------------------------------------
struct StoredWindowState
{
    std::string name;
    bool pinned = false;
    ImVec2 foldPos{0.0f, 0.0f};
};
// Read from the settings text for windows not made yet, by context and window id; a window
// takes its entry at its first Begin.
std::unordered_map<ImGuiContext*, std::unordered_map<ImGuiID, StoredWindowState>>& PendingWindowStates()
{
    static auto* pending = new std::unordered_map<ImGuiContext*, std::unordered_map<ImGuiID, StoredWindowState>>();
    return *pending;
}

bool HoldsWindowState(const ImGuiWindow* w)
{
    return !(w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup)) &&
           !(w->Flags & ImGuiWindowFlags_NoSavedSettings);
}

// The entry into the window's state storage. A window shown folded by the settings keeps the
// fold place it came with: its next Begin must not take the fold as a new one and remember the
// folded title bar's place instead.
void ApplyWindowState(ImGuiWindow* window, const StoredWindowState& state)
{
    ImGuiStorage& st = window->StateStorage;
    st.SetBool(WindowStateKey(window, "##is_pinned"), state.pinned);
    if (state.foldPos.x != 0.0f || state.foldPos.y != 0.0f)
    {
        st.SetFloat(WindowStateKey(window, "##winposx"), state.foldPos.x);
        st.SetFloat(WindowStateKey(window, "##winposy"), state.foldPos.y);
        st.SetBool(WindowStateKey(window, "##was_collapsed"), window->Collapsed);
    }
}

void TakePendingWindowState(ImGuiWindow* window)
{
    auto& pending = PendingWindowStates();
    const auto context = pending.find(ImGui::GetCurrentContext());
    if (context == pending.end()) return;
    const auto it = context->second.find(window->ID);
    if (it == context->second.end()) return;
    ApplyWindowState(window, it->second);
    context->second.erase(it);
}

void WindowStateReadInit(ImGuiContext* ctx, ImGuiSettingsHandler*) { PendingWindowStates()[ctx].clear(); }

void* WindowStateReadOpen(ImGuiContext* ctx, ImGuiSettingsHandler*, const char* name)
{
    StoredWindowState& state = PendingWindowStates()[ctx][ImHashStr(name)];
    state = StoredWindowState{};
    state.name = name;
    return &state;
}

void WindowStateReadLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line)
{
    auto* state = static_cast<StoredWindowState*>(entry);
    int pinned = 0;
    float x = 0.0f, y = 0.0f;
    if (std::sscanf(line, "Pinned=%d", &pinned) == 1)
        state->pinned = pinned != 0;
    else if (std::sscanf(line, "FoldPos=%f,%f", &x, &y) == 2 && std::isfinite(x) && std::isfinite(y))
        state->foldPos = ImVec2(x, y);
}

// Windows that are there already take their entry now; a window the text does not name is
// unpinned, as the workspace has it. The others keep theirs until they begin.
void WindowStateApplyAll(ImGuiContext* ctx, ImGuiSettingsHandler*)
{
    auto& pending = PendingWindowStates()[ctx];
    for (ImGuiWindow* window : ctx->Windows)
    {
        if (!HoldsWindowState(window)) continue;
        const auto it = pending.find(window->ID);
        if (it == pending.end())
        {
            window->StateStorage.SetBool(WindowStateKey(window, "##is_pinned"), false);
            continue;
        }
        ApplyWindowState(window, it->second);
        pending.erase(it);
    }
}

void WriteWindowState(ImGuiTextBuffer* out, const char* name, bool pinned, ImVec2 foldPos)
{
    const bool folded = foldPos.x != 0.0f || foldPos.y != 0.0f;
    if (!pinned && !folded) return;
    out->appendf("[%s][%s]\n", kWindowStateSettingsType, name);
    if (pinned) out->appendf("Pinned=1\n");
    if (folded) out->appendf("FoldPos=%.9g,%.9g\n", foldPos.x, foldPos.y);
    out->append("\n");
}

void WindowStateWriteAll(ImGuiContext* ctx, ImGuiSettingsHandler*, ImGuiTextBuffer* out)
{
    for (ImGuiWindow* window : ctx->Windows)
    {
        if (!HoldsWindowState(window)) continue;
        const ImGuiStorage& st = window->StateStorage;
        WriteWindowState(out, window->Name, st.GetBool(WindowStateKey(window, "##is_pinned"), false),
                         ImVec2(st.GetFloat(WindowStateKey(window, "##winposx"), 0.0f),
                                st.GetFloat(WindowStateKey(window, "##winposy"), 0.0f)));
    }
    // Read for windows that have not begun since: a save in between keeps them.
    const auto context = PendingWindowStates().find(ctx);
    if (context == PendingWindowStates().end()) return;
    for (const auto& [id, state] : context->second)
        if (!ImGui::FindWindowByID(id)) WriteWindowState(out, state.name.c_str(), state.pinned, state.foldPos);
}

void EmitArrangement(unsigned int value)
{
    if (WindowArrangementSignal) WindowArrangementSignal(value);
}

bool MouseOverTitleBar(ImGuiWindow* w)
{
    if (!w) return false;
    const ImRect bar = w->TitleBarRect();
    return bar.Contains(ImGui::GetIO().MousePos);
}

// Docked in the dock layer of this context: a docked window is placed by its leaf, so none of
// the floating rules (maximise, collapse, remembered position) apply to it.
bool IsDocked(ImGuiWindow* w)
{
    const DockLayer* dock = DockLayer::Current();
    return w && dock && dock->IsDocked(w->ID);
}
}  // namespace

ImVec2 FirstFloatingSpot()
{
    const ImVec2 offset(72.0f * UiScale + 128.0f, 16.0f * UiScale);
    const WindowRegistryEntry* viewport = RegistryEntry(Window_Viewport);
    const ImGuiWindow* anchor = ImGui::FindWindowByName(viewport ? viewport->title.c_str() : "VIEWPORT");
    return (anchor ? anchor->Pos : ImGui::GetMainViewport()->WorkPos) + offset;
}

void FitInWorkArea(ImVec2& pos, ImVec2& size)
{
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    if (vp->WorkSize.x <= 0.0f || vp->WorkSize.y <= 0.0f) return;  // a minimised main window
    size = ImMin(size, vp->WorkSize);
    pos = ImClamp(pos, vp->WorkPos, vp->WorkPos + vp->WorkSize - size);
}

bool BeginWindowEx(const char* name, bool* open, ImGuiWindowFlags flags)
{
    VWindowBase* cw = CurrentWindow;
    if (cw)
    {
        if (cw->maximised) flags |= ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse;
        cw->arrowKeysUsedPrevFrame = cw->arrowKeysUsedThisFrame;
        cw->arrowKeysUsedThisFrame = false;
        if (cw->arrowKeysUsedPrevFrame) flags |= ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
    }
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    const ImGuiViewport* vp = ImGui::GetMainViewport();

    // Leaving maximised by dragging the title bar: shrink to 75 % under the pointer.
    if (cw && window && cw->maximised && ImGui::IsMouseDragging(0) && g.MovingWindow == window &&
        !IsDocked(window))
    {
        const float W = vp->Size.x * 0.75f;
        const float workW = vp->WorkSize.x;
        float& off = g.ActiveIdClickOffset.x;
        if (W * 0.5f > workW - off)
            off -= (workW - W);
        else if (off > W * 0.5f)
            off = W * 0.5f;  // keep the pointer over the middle of the shrunken window
        ImGui::SetWindowPos(window, ImGui::GetIO().MousePos - g.ActiveIdClickOffset);
        ImGui::SetWindowSize(window, ThreeQuarterSize());
        cw->maximised = false;
    }

    // A double click on the title bar maximises the window or brings it back. Dear ImGui would
    // fold the window on the same double click; folding it, even for one frame, would store its
    // place, tell the window arrangement it was folded and so fold every other floating window.
    // The click is read before the window begins so that Dear ImGui leaves the fold alone.
    const bool titleDoubleClick = cw && window && !IsDocked(window) &&
                                  !(flags & ImGuiWindowFlags_NoTitleBar) && g.HoveredWindow == window &&
                                  g.HoveredId == 0 && g.HoveredIdPreviousFrame == 0 && MouseOverTitleBar(window) &&
                                  ImGui::IsMouseDoubleClicked(0);
    // A folded window still unfolds on it, and comes up maximised.
    if (titleDoubleClick && !window->Collapsed) flags |= ImGuiWindowFlags_NoCollapse;

    if (cw) cw->sizeReset = false;
    bool result = ImGui::Begin(name, open, flags);
    window = ImGui::GetCurrentWindow();

    if (cw && !IsDocked(window))
    {
        if (titleDoubleClick)
        {
            if (cw->maximised)
            {
                ImGui::SetWindowPos(window, ImVec2(60, 60));
                ImGui::SetWindowSize(window, ThreeQuarterSize());
                cw->maximised = false;
            }
            else
            {
                ImGui::SetWindowPos(window, vp->WorkPos);
                ImGui::SetWindowSize(window, vp->WorkSize);
                cw->maximised = true;
            }
        }
    }
    if (cw && cw->maximised)
    {
        if (open && !*open)
            cw->maximised = false;
        else if (window->Size.x != vp->WorkSize.x || window->Size.y != vp->WorkSize.y)
        {
            ImGui::SetWindowPos(window, vp->WorkPos);
            ImGui::SetWindowSize(window, vp->WorkSize);
        }
    }
    if (cw)
    {
        if (window->Collapsed)
        {
            result = false;
            if (!cw->collapsedSizeSaved)
            {
                cw->savedSize = cw->farCorner - cw->contentOrigin;
                ImGui::SetWindowSize(window, ImVec2(128.0f, 0.0f));
                cw->collapsedSizeSaved = true;
            }
        }
        else if (cw->collapsedSizeSaved)
        {
            cw->collapsedSizeSaved = false;
            if (cw->savedSize.x == 0.0f && cw->savedSize.y == 0.0f)
            {
                ImGui::SetWindowSize(window, ThreeQuarterSize());
                cw->sizeReset = true;
            }
            else
                ImGui::SetWindowSize(window, cw->savedSize);
        }
        cw->contentOrigin = ImGui::GetCursorScreenPos();
        cw->farCorner = cw->contentOrigin + window->Size;
        cw->windowPosition = glm::vec2(window->Pos.x, window->Pos.y);
        cw->windowMaximum = glm::vec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
    }
    return result;
}

bool VWindowBase::Begin(const char* windowName, ImGuiWindowFlags flags, int options)
{
    if (name.empty()) name = windowName;
    if (!open) return false;
    if (options & 3)
    {
        // Placed where the window arrangement puts a new window, and kept inside the main
        // window: beside a viewport docked far right, or in a small main window, three
        // quarters of the viewport would reach past its edges.
        ImVec2 pos = FirstFloatingSpot(), size = ThreeQuarterSize();
        // A new view shows the canvas origin some way below the canvas top, and a program's
        // nodes start there: in a short main window three quarters would cut them off.
        if (options & 4)
            size.y = std::max(size.y, ImGui::GetFrameHeight() + 2.0f * std::max(0.0f, -view->pan.y));
        FitInWorkArea(pos, size);
        // A place the caller gave for this frame stands.
        if (!(GImGui->NextWindowData.Flags & ImGuiNextWindowDataFlags_HasPos))
            ImGui::SetNextWindowPos(pos, ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
    }
    CurrentWindow = this;
    if (!LayoutResetStamp.empty())
        ImGui::SetNextWindowPos(ImVec2(72.0f * UiScale + 128.0f, 16.0f * UiScale), ImGuiCond_Appearing);

    // A docked window is placed on its leaf; one that is a tab behind another is not begun.
    DockLayer* dock = DockLayer::Current();
    const DockLayer::Placement placement = dock ? dock->PrepareBegin(windowName, flags) : DockLayer::Placement::Floating;
    if (placement == DockLayer::Placement::HiddenTab)
    {
        // The place and size set for this window above (and any the caller set) were meant for
        // it alone: left standing, Dear ImGui would give them to whichever window begins next,
        // a dialog opening this frame coming up at three quarters of the screen in the corner.
        GImGui->NextWindowData.ClearFlags();
        return false;
    }
    const bool docked = placement == DockLayer::Placement::Docked;

    const bool visible = BeginWindowEx(windowName, &open, flags);
    // A right click on the title bar collapses a floating window, so the dock layer's title-bar
    // menu stays off; a floating tool window docks by being dragged onto a drop target.
    if (dock) dock->FinishBegin(windowName, placement, visible, false);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    TakePendingWindowState(window);
    if (docked && visible)
    {
        contentOrigin = ImGui::GetCursorScreenPos();
        farCorner = contentOrigin + window->Size;
        windowPosition = glm::vec2(window->Pos.x, window->Pos.y);
        windowMaximum = glm::vec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
    }
    ImGuiStorage* st = ImGui::GetStateStorage();
    const ImGuiID wasCollapsedId = ImGui::GetID("##was_collapsed");
    const ImGuiID wasFocusedId = ImGui::GetID("##was_focused");
    const ImGuiID posXId = ImGui::GetID("##winposx");
    const ImGuiID posYId = ImGui::GetID("##winposy");
    const ImGuiID resetId = ImGui::GetID("##winsizeresety");
    const bool rightClickOnTitle = !docked &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && MouseOverTitleBar(window) &&
        ImGui::IsMouseClicked(1);

    if (!visible)
    {
        const bool was = st->GetBool(wasCollapsedId, false);
        const bool now = window->Collapsed;
        st->SetBool(wasCollapsedId, now);
        if (now && !was)
        {
            st->SetFloat(posXId, window->Pos.x);
            st->SetFloat(posYId, window->Pos.y);
            EmitArrangement(1);
        }
        else if (rightClickOnTitle)
            ImGui::SetWindowCollapsed(false);
        ImGui::End();
        return false;
    }

    const bool wasCollapsed = st->GetBool(wasCollapsedId, false);
    st->SetBool(wasCollapsedId, window->Collapsed);
    const bool justExpanded = wasCollapsed && !window->Collapsed;
    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
    const bool justFocused = focused && !st->GetBool(wasFocusedId, false);
    st->SetBool(wasFocusedId, focused);
    const bool appearing = ImGui::IsWindowAppearing();
    bool emitted = false;
    if ((justExpanded || appearing) && !docked)
    {
        const ImVec2 pos(st->GetFloat(posXId, 0.0f), st->GetFloat(posYId, 0.0f));
        if (pos.x != 0.0f || pos.y != 0.0f) ImGui::SetWindowPos(pos);
        if (st->GetBool(resetId, false)) ImGui::SetWindowSize(ThreeQuarterSize());
        st->SetBool(resetId, false);
        if (justExpanded)
        {
            EmitArrangement(window->ID);
            emitted = true;
        }
    }
    if (!emitted && (justFocused || appearing)) EmitArrangement(window->ID);

    bool showPin = !(window->Flags & ImGuiWindowFlags_NoTitleBar);
    if (docked)
    {
        const DockNode* leaf = dock->DockedLeaf(window->ID);
        showPin = leaf && leaf->windows.size() < 2 && !leaf->Has(DockNodeFlag_HiddenTabBar) &&
                  !leaf->Has(DockNodeFlag_NoTabBar);
    }
    if (showPin)
    {
        const ImGuiID pinId = ImGui::GetID("##is_pinned");
        const bool pinned = st->GetBool(pinId, false);
        if (PinWindowButton(pinned ? 98 : 97, 1)) st->SetBool(pinId, !pinned);
    }

    if (rightClickOnTitle)
    {
        if (maximised)
        {
            ImGui::SetWindowPos(ImVec2(60, 60));
            st->SetBool(resetId, true);
            maximised = false;
        }
        ImGui::SetWindowCollapsed(true);
    }
    return true;
}

bool PinWindowButton(int iconIndex, int slot)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float h = ImGui::GetFrameHeight();
    const ImVec2 min(window->Pos.x + window->Size.x - (slot + 1) * h, window->Pos.y);
    const ImRect bb(min, min + ImVec2(h, h));
    const ImGuiID id = window->GetID("#PIN");
    ImGui::PushClipRect(window->Rect().Min, window->Rect().Max, false);
    ImGui::ItemAdd(bb, id);
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    ImDrawList* dl = window->DrawList;
    if (hovered || held)
        dl->AddCircleFilled(bb.GetCenter(), std::max(2.0f, ImGui::GetFontSize() * 0.5f + 1.0f),
                            ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered), 12);
    if (IconAtlasTexture)
    {
        const float pad = ImGui::GetStyle().FramePadding.y;
        const ImVec2 uv0 = IconUv(iconIndex);
        dl->AddImage(IconAtlasTexture, bb.Min + ImVec2(pad, pad), bb.Max - ImVec2(pad, pad), uv0,
                     uv0 + IconUvSize(false));
    }
    ImGui::PopClipRect();
    return pressed;
}

bool BeginRegistryWindow(int index, ImGuiWindowFlags flags, int options)
{
    WindowRegistryEntry* e = RegistryEntry(index);
    if (!e || !e->window) return false;
    return e->window->Begin(e->title.c_str(), flags, options);
}

ImGuiID WindowStateKey(const ImGuiWindow* window, const char* key) { return ImHashStr(key, 0, window->ID); }

void InstallWindowStateSettings(ImGuiContext* context)
{
    if (!context) return;
    PendingWindowStates()[context].clear();
    const ImGuiID hash = ImHashStr(kWindowStateSettingsType);
    for (const ImGuiSettingsHandler& h : context->SettingsHandlers)
        if (h.TypeHash == hash) return;
    ImGuiSettingsHandler handler;
    handler.TypeName = kWindowStateSettingsType;
    handler.TypeHash = hash;
    handler.ReadInitFn = WindowStateReadInit;
    handler.ReadOpenFn = WindowStateReadOpen;
    handler.ReadLineFn = WindowStateReadLine;
    handler.ApplyAllFn = WindowStateApplyAll;
    handler.WriteAllFn = WindowStateWriteAll;
    context->SettingsHandlers.push_back(handler);
}

void RemoveWindowStateSettings(ImGuiContext* context)
{
    if (!context) return;
    PendingWindowStates().erase(context);
    const ImGuiID hash = ImHashStr(kWindowStateSettingsType);
    for (int i = 0; i < context->SettingsHandlers.Size; ++i)
        if (context->SettingsHandlers[i].TypeHash == hash)
        {
            context->SettingsHandlers.erase(context->SettingsHandlers.Data + i);
            break;
        }
}
