#include "mapping/VSoftedgeWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "mapping/SoftedgeBase.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kObjectKey = "Softedge";
constexpr int kOverridePalette = 13;

ImVec2 Im(glm::vec2 p) { return ImVec2(p.x, p.y); }

// The neighbour of a corner across the quadrilateral: horizontal (0-1, 2-3) or vertical (0-3, 1-2),
// within the outer (0..3) or inner (4..7) set.
int32_t CornerNeighbour(int32_t corner, bool vertical)
{
    const int32_t base = corner >= 4 ? 4 : 0, k = corner - base;
    static constexpr int32_t kHorizontal[4] = {1, 0, 3, 2};
    static constexpr int32_t kVertical[4] = {3, 2, 1, 0};
    return base + (vertical ? kVertical[k] : kHorizontal[k]);
}

// The edge a Ctrl + arrow moves to from the warp's selected point: vertical keys swap 0-3 and
// 1-2, horizontal ones step 0 → 1 → 3 → 2 → 0.
int32_t PerspectiveNeighbour(uint32_t point, bool vertical)
{
    static constexpr int32_t kVertical[4] = {3, 2, 1, 0};
    static constexpr int32_t kHorizontal[4] = {1, 3, 0, 2};
    return vertical ? kVertical[point % 4] : kHorizontal[point % 4];
}

bool ArrowPressed(int key) { return ImGui::IsKeyPressed(key, false); }

void ListFlush(VXCollectionProperty<glm::vec2>& list)
{
    if (list.HasOpenBatch()) list.FlushChanges();
}
}  // namespace

// ---- shared canvas pieces ------------------------------------------------------------------------

float EditorHandleRadius() { return 3.0f * UiScale; }

EditorHandleState EditorHandle(const char* name, int id, const glm::vec2& centre, float r)
{
    EditorHandleState s;
    ImGui::PushID(id);
    ImGui::SetCursorScreenPos(ImVec2(centre.x - r, centre.y - r));
    ImGui::InvisibleButton(name, ImVec2(2.0f * r, 2.0f * r));
    s.hovered = ImGui::IsItemHovered();
    s.active = ImGui::IsItemActive();
    s.activated = ImGui::IsItemActivated();
    s.deactivated = ImGui::IsItemDeactivated();
    ImGui::PopID();
    return s;
}

void PressSelection(std::vector<int32_t>& selection, int32_t index, bool control)
{
    auto it = std::find(selection.begin(), selection.end(), index);
    if (control)
    {
        if (it != selection.end())
            selection.erase(it);
        else
            selection.push_back(index);
    }
    else if (it == selection.end())
        selection.assign(1, index);
}

glm::vec2 EditorDragDelta()
{
    if (!ImGui::IsMouseDragging(ImGuiMouseButton_Left)) return glm::vec2(0.0f);
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    return glm::vec2(d.x, d.y);
}

bool ArrowKeyHeld()
{
    for (int key : {UiKey_Up, UiKey_Down, UiKey_Right, UiKey_Left})
        if (ImGui::IsKeyDown(key)) return true;
    return false;
}

// ---- the window ------------------------------------------------------------------------------------

VSoftedgeWindow::VSoftedgeWindow(SoftedgeBase* object) : VSetupWindow("Softedge setup"), Object(object) {}

VSoftedgeWindow::~VSoftedgeWindow()
{
    // At shut-down every object is released at once and the object goes by itself.
    if (Object && IsObjectListed(Object))
    {
        Object->ReleaseGpuResources();
        RemoveObject(Object);
    }
    Object = nullptr;
    Selection.clear();
}

bool VSoftedgeWindow::IsOverlayRendered() { return Object && Object->DrawHandles.Value(); }

void VSoftedgeWindow::WriteJson(JsonWriter& writer)
{
    writer.StartObject();
    if (Object)
    {
        writer.Key(kObjectKey);
        writer.StartObject();
        WriteObjectIdentity(*Object, writer);
        Object->WriteJson(writer);
        writer.EndObject();
    }
    writer.EndObject();
}

void VSoftedgeWindow::ReadJson(const JsonValue& value)
{
    if (!value.IsObject() || !Object) return;
    if (const JsonValue* stored = FindJsonMember(kObjectKey, value); stored && (stored->IsObject() || stored->IsArray()))
        Object->ReadJson(*stored);
}

bool VSoftedgeWindow::Placement(glm::vec2& origin, glm::vec2& size) const
{
    if (!Input || Input->GetHeight() < 1 || !view) return false;
    const float z = CanvasScale();
    const float H = std::trunc(static_cast<float>(Input->GetHeight()) * z);
    const float W = std::trunc(static_cast<float>(Input->GetWidth()) / static_cast<float>(Input->GetHeight()) * H);
    origin = CanvasOrigin - view->pan;
    size = glm::vec2(W, H);
    return W > 0.0f && H > 0.0f;
}

// ---- side panel ------------------------------------------------------------------------------------

void VSoftedgeWindow::DrawSidePanel(unsigned options)
{
    (void)options;
    if (!Object) return;
    ImGui::PushID(uniqueId);
    if (ImGui::CollapsingHeader("UI"))
    {
        glm::vec3 colour = Object->EditCol.Value();
        if (ImGui::ColorEdit3("Edit color", &colour.x))
        {
            Object->EditCol.Store(colour);
            Object->EditCol.InvokeCallback(true);
            Object->EditCol.NotifySecond();
        }
        if (ImGui::IsItemDeactivatedAfterEdit()) Object->EditCol.Commit(PropFlag_Edit);
    }
    Object->DrawSetup(Overridden);
    ImGui::PopID();
}

// ---- canvas ----------------------------------------------------------------------------------------

void VSoftedgeWindow::DrawCanvas(const glm::vec2& canvasPosition, const glm::vec2& canvasSize, ImDrawList* dl)
{
    CanvasOrigin = canvasPosition;
    if (dl->_Splitter._Count > 1)
    {
        dl->ChannelsSetCurrent(0);
        dl->ChannelsMerge();
    }
    if (!Object) return;
    const float s = UiScale;
    const float line = ImGui::GetTextLineHeightWithSpacing();
    if (!Input)
    {
        dl->AddText(Im(canvasPosition), PaletteColorU32(kOverridePalette), "Connect node and set resolution");
        return;
    }
    glm::vec2 O(0.0f), size(0.0f);
    const bool placed = Placement(O, size);
    if (Overridden)
        dl->AddText(ImVec2(O.x, O.y - line), PaletteColorU32(kOverridePalette),
                    "One or more handles overridden with values on node input pins");
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(Input->GetId())), Im(O), Im(O + size), ImVec2(0, 1),
                 ImVec2(1, 0), IM_COL32_WHITE);
    dl->AddRect(Im(O), Im(O + size), PaletteColorU32(2), 0.0f, 0, 1.0f);

    if (!Active)
        dl->AddText(ImVec2(O.x, O.y - (line + 8.0f * s)), PaletteColorU32(kOverridePalette), "Bypass enabled");
    // A picture without area takes no edits: its deltas would divide by zero.
    else if (placed)
    {
        const glm::vec3 c = Object->EditCol.Value();
        const ImU32 colour = ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, 1.0f));
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        if (Object->Mode.Value() == SoftedgeMode_Free)
            DrawFreeMode(O, size, dl, colour);
        else if (Object->Mode.Value() == SoftedgeMode_Simple)
            DrawSimpleMode(O, size, dl, colour);
        if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) HandleFreeModeKeys(size.x, size.y);
        ImGui::SetCursorScreenPos(cursor);
    }

    // The quick tips of this node.
    if (canvasSize.x > 24.0f * s)
    {
        const ImVec2 cursor = ImGui::GetCursorPos();
        ImGui::SetCursorPos(ImVec2(ImGui::GetWindowWidth() - 23.0f * s, 5.0f * s));
        ImGui::PushID("vp_info");
        if (IconButton("#image", IconAtlasTexture, ImVec2(18.0f * s, 18.0f * s), ImVec2(0, 0), 47, UiPalette.floats[28]) &&
            QuickTipsOpener)
            QuickTipsOpener("Softedge Node");
        if (ImGui::IsItemHovered()) DelayedTooltipLines("Info", {"Click for quick tips"}, true, UiPalette.packed[30]);
        ImGui::PopID();
        ImGui::SetCursorPos(cursor);
    }
}

void VSoftedgeWindow::PressCorner(int32_t index) { PressSelection(Selection, index, IsControlDown); }

void VSoftedgeWindow::DrawFreeMode(const glm::vec2& O, const glm::vec2& size, ImDrawList* dl, unsigned colour)
{
    const float r = EditorHandleRadius();
    const ImU32 overrideColour = PaletteColorU32(kOverridePalette);
    auto screen = [&](glm::vec2 p) { return O + p * size; };
    auto corners = [&](bool inner) {
        const auto& list = inner ? Object->Inner.items : Object->Outer.items;
        const char* name = inner ? "advanced_inner_warp_point" : "advanced_outer_warp_point";
        for (int k = 0; k < 4 && static_cast<size_t>(k) < list.size(); ++k)
        {
            const int32_t index = (inner ? 4 : 0) + k;
            const glm::vec2 p = screen(list[static_cast<size_t>(k)]);
            const EditorHandleState h = EditorHandle(name, index, p, r);
            const int handle = SoftedgeBase::kLoopHandle[static_cast<size_t>(k)] + (inner ? 0 : 4);
            const ImU32 col = Object->HandleOverride[static_cast<size_t>(handle)] ? overrideColour : colour;
            if (h.activated) PressCorner(index);
            if (h.deactivated) EndFreeModeDrag();
            if (h.active) DragFreeModePoints(size.x, size.y);
            const bool selected = std::find(Selection.begin(), Selection.end(), index) != Selection.end();
            if (h.hovered)
                dl->AddCircleFilled(Im(p), 1.5f * r, col);
            else if (h.active || selected)
            {
                dl->AddCircleFilled(Im(p), 1.5f * r, col);
                dl->AddCircle(Im(p), 2.0f * r, col, 0, 2.0f);
            }
            else
                dl->AddCircle(Im(p), r, col, 0, 2.0f);
        }
        for (size_t k = 0; k < 4 && list.size() >= 4; ++k)
            dl->AddLine(Im(screen(list[k])), Im(screen(list[(k + 1) % 4])), colour, 1.0f);
    };
    corners(false);
    corners(true);
    for (size_t k = 0; k < 4 && k < Object->Outer.items.size() && k < Object->Inner.items.size(); ++k)
        dl->AddLine(Im(screen(Object->Outer.items[k])), Im(screen(Object->Inner.items[k])), colour, 1.0f);
}

void VSoftedgeWindow::DrawSimpleMode(const glm::vec2& O, const glm::vec2& size, ImDrawList* dl, unsigned colour)
{
    const float r = EditorHandleRadius();
    auto& edges = Object->Nodes;
    auto screen = [&](glm::vec2 p) { return O + p * size; };
    for (size_t i = 0; i < edges.items.size(); ++i)
    {
        const float v = edges.items[i];
        glm::vec2 h, a;
        switch (i)
        {
        case 0: h = {v, 0.5f}, a = {0.0f, 0.5f}; break;
        case 1: h = {0.5f, v}, a = {0.5f, 0.0f}; break;
        case 2: h = {1.0f - v, 0.5f}, a = {1.0f, 0.5f}; break;
        default: h = {0.5f, 1.0f - v}, a = {0.5f, 1.0f}; break;
        }
        const size_t edge = std::min<size_t>(i, 3);
        const ImU32 col = Object->EdgeOverride[edge] ? PaletteColorU32(kOverridePalette) : colour;
        const glm::vec2 hs = screen(h), as = screen(a);
        const EditorHandleState state = EditorHandle("warp_point", static_cast<int>(i), hs, r);
        if (state.activated)
        {
            SelectedEdge = static_cast<int32_t>(i);
            edges.BeginBatch();
        }
        if (state.deactivated && edges.HasOpenBatch()) edges.FlushChanges();
        if (state.active)
        {
            const glm::vec2 d = EditorDragDelta();
            float step = 0.0f;
            switch (edge)
            {
            case 0: step = d.x / size.x; break;
            case 1: step = d.y / size.y; break;
            case 2: step = -d.x / size.x; break;
            default: step = -d.y / size.y; break;
            }
            if (step != 0.0f)
            {
                const float value = edges.items[i] + step;
                edges.SetAt(i, value);
                if (Object->EdgeOverride[edge]) Object->SavedEdge[edge] = value;
                Object->UpdateRectUniforms();
                edges.NotifySecond();
            }
        }
        if (state.hovered || state.active)
        {
            dl->AddCircleFilled(Im(as), 1.5f * r, col);
            dl->AddCircleFilled(Im(hs), 1.5f * r, col);
        }
        else
        {
            dl->AddCircle(Im(as), r, col, 0, 2.0f);
            dl->AddCircle(Im(hs), r, col, 0, 2.0f);
        }
        dl->AddLine(Im(as), Im(hs), col, 2.0f);
        if (static_cast<int32_t>(i) == SelectedEdge) dl->AddCircle(Im(hs), 2.0f * r, col, 0, 2.0f);
    }
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) HandleSimpleModeKeys();
}

void VSoftedgeWindow::HandleSimpleModeKeys()
{
    auto& edges = Object->Nodes;
    const size_t edge = static_cast<size_t>(std::clamp(SelectedEdge, 0, 3));
    if (ArrowKeyHeld() && !IsControlDown)
    {
        if (!EdgeNudgeOpen)
        {
            edges.BeginBatch();
            EdgeNudgeOpen = true;
        }
        ImVec2 d;
        if (GetArrowKeyNudge(d) && Input && edge < edges.items.size())
        {
            // One step is one pixel of the input, whatever the zoom.
            const float w = static_cast<float>(Input->GetWidth()), h = static_cast<float>(Input->GetHeight());
            const float step = edge == 0 ? d.x / w : edge == 1 ? d.y / h : edge == 2 ? -d.x / w : -d.y / h;
            if (step != 0.0f)
            {
                edges.SetAt(edge, edges.items[edge] + step);
                Object->UpdateRectUniforms();
                edges.NotifySecond();
            }
        }
    }
    else if (EdgeNudgeOpen)
    {
        edges.FlushChanges();
        Object->UpdateRectUniforms();
        EdgeNudgeOpen = false;
    }
    else if (IsControlDown && Object->Warp)
    {
        const bool vertical = ArrowPressed(UiKey_Up) || ArrowPressed(UiKey_Down);
        const bool horizontal = ArrowPressed(UiKey_Left) || ArrowPressed(UiKey_Right);
        const uint32_t p = Object->Warp->GetSelectedControlPoint();
        if ((vertical || horizontal) && p != warping::Warp::kNoPoint)
        {
            const int32_t next = PerspectiveNeighbour(p, vertical);
            SelectedEdge = next;
            Object->Warp->SelectControlPoint(static_cast<uint32_t>(next));
            arrowKeysUsedThisFrame = true;
        }
    }
}

void VSoftedgeWindow::DragFreeModePoints(float width, float height)
{
    const glm::vec2 d = EditorDragDelta();
    if (d == glm::vec2(0.0f) || Selection.empty() || !Object || width <= 0.0f || height <= 0.0f) return;
    if (!DragOpen)
    {
        Object->Inner.BeginBatch();
        Object->Outer.BeginBatch();
        DragOpen = true;
    }
    const glm::vec2 step = d / glm::vec2(width, height);
    bool inner = false, outer = false;
    for (int32_t e : Selection)
    {
        auto& list = e < 4 ? Object->Outer : Object->Inner;
        const size_t k = static_cast<size_t>(e < 4 ? e : e - 4);
        if (e < 0 || e > 7 || k >= list.items.size()) continue;
        list.SetAt(k, list.items[k] + step);
        (e < 4 ? outer : inner) = true;
    }
    Object->Dirty = true;
    if (inner) Object->Inner.NotifySecond();
    if (outer) Object->Outer.NotifySecond();
}

void VSoftedgeWindow::EndFreeModeDrag()
{
    if (!DragOpen || !Object) return;
    {
        ScopedUndoStep step("");
        ListFlush(Object->Inner);
        ListFlush(Object->Outer);
    }
    DragOpen = false;
}

void VSoftedgeWindow::HandleFreeModeKeys(float width, float height)
{
    if (DragOpen || !Object) return;
    if (ArrowKeyHeld() && !IsControlDown)
    {
        if (!QuadNudgeOpen)
        {
            Object->Inner.BeginBatch();
            Object->Outer.BeginBatch();
            QuadNudgeOpen = true;
        }
    }
    else if (QuadNudgeOpen)
    {
        {
            ScopedUndoStep step("");
            ListFlush(Object->Inner);
            ListFlush(Object->Outer);
        }
        QuadNudgeOpen = false;
    }
    else if (Selection.size() == 1)
    {
        const bool vertical = ArrowPressed(UiKey_Up) || ArrowPressed(UiKey_Down);
        const bool horizontal = ArrowPressed(UiKey_Left) || ArrowPressed(UiKey_Right);
        if ((vertical || horizontal) && Selection[0] >= 0 && Selection[0] < 8)
        {
            Selection[0] = CornerNeighbour(Selection[0], vertical);
            arrowKeysUsedThisFrame = true;
        }
    }
    ImVec2 d;
    if (QuadNudgeOpen && width > 0.0f && height > 0.0f && GetArrowKeyNudge(d))
    {
        const glm::vec2 step = glm::vec2(d.x, d.y) / glm::vec2(width, height);
        bool inner = false, outer = false;
        for (int32_t e : Selection)
        {
            auto& list = e < 4 ? Object->Outer : Object->Inner;
            const size_t k = static_cast<size_t>(e < 4 ? e : e - 4);
            if (e < 0 || e > 7 || k >= list.items.size()) continue;
            list.SetAt(k, list.items[k] + step);
            (e < 4 ? outer : inner) = true;
        }
        if (inner || outer) Object->Dirty = true;
        if (inner) Object->Inner.NotifySecond();
        if (outer) Object->Outer.NotifySecond();
    }
}

void VSoftedgeWindow::SelectRect(const glm::vec2& a, const glm::vec2& b)
{
    // A bypassed node's editor takes no handle input, a rubber band included.
    if (!Object || Object->Mode.Value() != SoftedgeMode_Free || !Input || !Active) return;
    Selection.clear();
    glm::vec2 O(0.0f), size(0.0f);
    if (!Placement(O, size)) return;
    const glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);
    auto take = [&](const std::vector<glm::vec2>& list, int32_t base) {
        for (size_t k = 0; k < list.size() && k < 4; ++k)
        {
            const glm::vec2 p = O + list[k] * size;
            const int32_t index = base + static_cast<int32_t>(k);
            if (p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y &&
                std::find(Selection.begin(), Selection.end(), index) == Selection.end())
                Selection.push_back(index);
        }
    };
    take(Object->Outer.items, 0);
    take(Object->Inner.items, 4);
}
