#include "mapping/VSoftedgeWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "mapping/SoftedgeBase.h"
#include "ui/KeyboardState.h"
#include "ui/VecConversions.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>

namespace
{
constexpr const char* kObjectKey = "Softedge";

// The neighbour of a corner across its quadrilateral: horizontal (0-1, 2-3) or vertical (0-3,
// 1-2), within the outer (0..3) or the inner (4..7) corners.
int32_t CornerNeighbour(int32_t corner, bool vertical)
{
    static constexpr int32_t kHorizontal[4] = {1, 0, 3, 2};
    static constexpr int32_t kVertical[4] = {3, 2, 1, 0};
    const int32_t base = corner >= 4 ? 4 : 0, k = corner - base;
    return base + (vertical ? kVertical[k] : kHorizontal[k]);
}

// The warp point a Ctrl + arrow moves to: vertical keys swap 0-3 and 1-2, horizontal ones step
// 0 → 1 → 3 → 2 → 0.
int32_t PerspectiveNeighbour(uint32_t point, bool vertical)
{
    static constexpr int32_t kVertical[4] = {3, 2, 1, 0};
    static constexpr int32_t kHorizontal[4] = {1, 3, 0, 2};
    return vertical ? kVertical[point % 4] : kHorizontal[point % 4];
}

bool Vertical(ArrowKey key) { return key == ArrowKey::Up || key == ArrowKey::Down; }

template <class List>
void FlushIfOpen(List& list)
{
    if (list.HasOpenBatch()) list.FlushChanges();
}

// A drag and a run of nudges may overlap; the one that starts second joins the batch the
// first opened, because a new batch would drop what the first recorded.
template <class List>
void JoinOrOpenBatch(List& list)
{
    if (!list.HasOpenBatch()) list.BeginBatch();
}
}  // namespace

VSoftedgeWindow::VSoftedgeWindow(SoftedgeBase* object) : VSetupWindow("Softedge setup"), Object(object)
{
    quickTipsButton = true;
}

VSoftedgeWindow::~VSoftedgeWindow()
{
    // At shut-down every object is released at once and the object goes by itself.
    if (Object && IsObjectListed(Object))
    {
        Object->ReleaseGpuResources();
        RemoveObject(Object);
    }
    Object = nullptr;
    Selection.Clear();
}

bool VSoftedgeWindow::IsOverlayRendered() { return Object && Object->DrawHandles.Value(); }

void VSoftedgeWindow::WriteJson(JsonWriter& writer)
{
    writer.StartObject();
    if (Object) WriteEditorObject(writer, kObjectKey, *Object);
    writer.EndObject();
}

void VSoftedgeWindow::ReadJson(const JsonValue& value)
{
    if (!value.IsObject() || !Object) return;
    if (const JsonValue* stored = FindEditorObject(value, kObjectKey)) Object->ReadJson(*stored);
}

MappingImage VSoftedgeWindow::Placement() const
{
    if (!Input) return MappingImage{};
    return PlaceMappingImage(*this, CanvasOrigin, Input->GetWidth(), Input->GetHeight());
}

// ---- side panel ------------------------------------------------------------------------------------

void VSoftedgeWindow::DrawSidePanel(unsigned options)
{
    (void)options;
    if (!Object) return;
    ScopedEditorPanel panel(*this);
    // The colour is the object's property: live while it changes, one undo entry when left.
    glm::vec3 colour = Object->EditCol.Value();
    if (DrawEditColourHeader(colour))
    {
        Object->EditCol.Store(colour);
        Object->EditCol.InvokeCallback(true);
        Object->EditCol.NotifySecond();
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) Object->EditCol.Commit(PropFlag_Edit);
    Object->DrawSetup(Overridden);
}

// ---- canvas ----------------------------------------------------------------------------------------

void VSoftedgeWindow::DrawCanvas(const glm::vec2& canvasPosition, const glm::vec2& canvasSize, ImDrawList* dl)
{
    (void)canvasSize;
    PrepareMappingCanvas(dl);
    CanvasOrigin = canvasPosition;
    if (!Object) return;
    if (!Input)
    {
        EndEdits();
        DrawConnectMessage(dl, canvasPosition, false);
        return;
    }
    const MappingImage image = Placement();
    if (Overridden) DrawOverriddenMessage(dl, image, false);
    DrawMappingImage(dl, image, MappingTextureId(Input->GetId()));
    if (!DrivenByNode)
    {
        EndEdits();
        DrawBypassMessage(dl, image);
        return;
    }
    // A picture without area takes no edits: its deltas would not be numbers.
    if (!image.HasArea())
    {
        EndEdits();
        return;
    }
    // The mode can change under a gesture without the operator's hand (a peer's edit, an undo
    // from the keyboard): the gesture of the mode no longer shown ends here as its own undo step,
    // where it would keep its batch open and the corner keys shut out.
    if (Object->Mode.Value() != SoftedgeMode_Free) EndFreeModeDrag();
    if (Object->Mode.Value() != SoftedgeMode_Simple)
        EndCutShortEdit(EdgeNudge, Object->Nodes.HasOpenBatch(), [&] {
            FlushIfOpen(Object->Nodes);
            Object->UpdateRectUniforms();
        });
    const ImU32 colour = EditColourU32(Object->EditCol.Value());
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (Object->Mode.Value() == SoftedgeMode_Free)
        DrawFreeMode(image, dl, colour);
    else if (Object->Mode.Value() == SoftedgeMode_Simple)
    {
        DrawSimpleMode(image, dl, colour);
        HandleSimpleModeKeys(hovered);
    }
    // Called unhovered too: a run of nudges the pointer leaves is over there, as one step.
    HandleFreeModeKeys(hovered, image.width, image.height);
    ImGui::SetCursorScreenPos(cursor);
}

void VSoftedgeWindow::DrawFreeMode(const MappingImage& image, ImDrawList* dl, ImU32 colour)
{
    const float r = MappingHandleRadius();
    const HandleLook look{1.5f * r, r, 2.0f, 2.0f * r, 2.0f, true};
    auto corners = [&](bool inner) {
        const auto& list = inner ? Object->Inner.items : Object->Outer.items;
        const char* name = inner ? "advanced_inner_warp_point" : "advanced_outer_warp_point";
        for (size_t k = 0; k < 4 && k < list.size(); ++k)
        {
            const int32_t index = (inner ? 4 : 0) + static_cast<int32_t>(k);
            const glm::vec2 p = image.ToScreen(list[k]);
            ImGui::PushID(index);
            const HandleResponse h = SubmitMappingHandle(p, r, name);
            ImGui::PopID();
            if (h.activated) Selection.Press(index, IsControlDown);
            if (h.deactivated) EndFreeModeDrag();
            if (h.active) DragFreeModePoints(image.width, image.height);
            const size_t handle = static_cast<size_t>(SoftedgeBase::kLoopHandle[k] + (inner ? 0 : 4));
            DrawMappingHandle(dl, p, h, Selection.Contains(index), look,
                              Object->HandleOverride[handle] ? OverriddenHandleU32() : colour);
        }
        for (size_t k = 0; k < 4 && list.size() >= 4; ++k)
            dl->AddLine(Im(image.ToScreen(list[k])), Im(image.ToScreen(list[(k + 1) % 4])), colour, 1.0f);
    };
    corners(false);
    corners(true);
    for (size_t k = 0; k < 4 && k < Object->Outer.items.size() && k < Object->Inner.items.size(); ++k)
        dl->AddLine(Im(image.ToScreen(Object->Outer.items[k])), Im(image.ToScreen(Object->Inner.items[k])), colour,
                    1.0f);
}

void VSoftedgeWindow::DrawSimpleMode(const MappingImage& image, ImDrawList* dl, ImU32 colour)
{
    const float r = MappingHandleRadius();
    const HandleLook look{1.5f * r, r, 2.0f, 2.0f * r, 2.0f, false};
    auto& edges = Object->Nodes;
    for (size_t i = 0; i < edges.items.size(); ++i)
    {
        const float v = edges.items[i];
        const size_t edge = std::min<size_t>(i, 3);
        // The handle h on the band's inner side, the anchor a on the picture's border.
        glm::vec2 h, a;
        switch (edge)
        {
        case 0: h = {v, 0.5f}, a = {0.0f, 0.5f}; break;
        case 1: h = {0.5f, v}, a = {0.5f, 0.0f}; break;
        case 2: h = {1.0f - v, 0.5f}, a = {1.0f, 0.5f}; break;
        default: h = {0.5f, 1.0f - v}, a = {0.5f, 1.0f}; break;
        }
        const ImU32 col = Object->EdgeOverride[edge] ? OverriddenHandleU32() : colour;
        const glm::vec2 hs = image.ToScreen(h), as = image.ToScreen(a);
        ImGui::PushID(static_cast<int>(i));
        const HandleResponse state = SubmitMappingHandle(hs, r);
        ImGui::PopID();
        if (state.activated)
        {
            SelectedEdge = static_cast<int32_t>(i);
            JoinOrOpenBatch(edges);
        }
        if (state.deactivated && edges.HasOpenBatch()) edges.FlushChanges();
        glm::vec2 units(0.0f);
        if (image.DeltaToUnits(HandleDragDelta(state.active), units))
        {
            const float step = edge == 0 ? units.x : edge == 1 ? units.y : edge == 2 ? -units.x : -units.y;
            if (step != 0.0f)
            {
                const float value = edges.items[i] + step;
                // A run of nudges that ended during the drag took the batch with it.
                JoinOrOpenBatch(edges);
                edges.SetAt(i, value);
                // A pin drives the edge meanwhile: the drawn width is what its end restores.
                if (Object->EdgeOverride[edge]) Object->SavedEdge[edge] = value;
                Object->UpdateRectUniforms();
                edges.NotifySecond();
            }
        }
        DrawMappingHandle(dl, as, state, false, look, col);
        DrawMappingHandle(dl, hs, state, static_cast<int32_t>(i) == SelectedEdge, look, col);
        dl->AddLine(Im(as), Im(hs), col, 2.0f);
    }
}

void VSoftedgeWindow::HandleSimpleModeKeys(bool hovered)
{
    auto& edges = Object->Nodes;
    const size_t edge = static_cast<size_t>(std::clamp(SelectedEdge, 0, 3));
    glm::vec2 d(0.0f);
    switch (EdgeNudge.Update(hovered, d))
    {
    case ArrowNudgeRun::Action::Step:
    {
        JoinOrOpenBatch(edges);
        // One step is one pixel of the input, whatever the zoom.
        const float w = static_cast<float>(Input->GetWidth()), h = static_cast<float>(Input->GetHeight());
        const float step = edge == 0 ? d.x / w : edge == 1 ? d.y / h : edge == 2 ? -d.x / w : -d.y / h;
        if (step != 0.0f && edge < edges.items.size())
        {
            edges.SetAt(edge, edges.items[edge] + step);
            // As after an undo: an edge a pin drives keeps the nudged width for the pin's end.
            Object->OnPropertyChanged(SoftedgeBase::Prop_Nodes);
            edges.NotifySecond();
        }
        break;
    }
    case ArrowNudgeRun::Action::Commit:
        if (edges.HasOpenBatch()) edges.FlushChanges();
        Object->UpdateRectUniforms();
        break;
    case ArrowNudgeRun::Action::None:
        if (!hovered || !Object->Warp) break;
        if (const ArrowKey key = CtrlArrowPressed(); key != ArrowKey::None)
        {
            const uint32_t p = Object->Warp->GetSelectedControlPoint();
            if (p == warping::Warp::kNoPoint) break;
            SelectedEdge = PerspectiveNeighbour(p, Vertical(key));
            Object->Warp->SelectControlPoint(static_cast<uint32_t>(SelectedEdge));
            arrowKeysUsedThisFrame = true;
        }
        break;
    }
}

bool VSoftedgeWindow::MoveSelectedCorners(glm::vec2 step)
{
    bool inner = false, outer = false;
    for (int32_t e : Selection.ids)
    {
        if (e < 0 || e > 7) continue;
        auto& list = e < 4 ? Object->Outer : Object->Inner;
        const size_t k = static_cast<size_t>(e < 4 ? e : e - 4);
        if (k >= list.items.size()) continue;
        list.SetAt(k, list.items[k] + step);
        (e < 4 ? outer : inner) = true;
    }
    if (inner || outer) Object->Dirty = true;
    if (inner) Object->Inner.NotifySecond();
    if (outer) Object->Outer.NotifySecond();
    return inner || outer;
}

void VSoftedgeWindow::DragFreeModePoints(float width, float height)
{
    if (!Object || Selection.Empty()) return;
    const MappingImage image{glm::vec2(0.0f), width, height};
    glm::vec2 step(0.0f);
    if (!image.DeltaToUnits(HandleDragDelta(true), step) || step == glm::vec2(0.0f)) return;
    JoinOrOpenBatch(Object->Inner);
    JoinOrOpenBatch(Object->Outer);
    DragOpen = true;
    MoveSelectedCorners(step);
}

void VSoftedgeWindow::EndFreeModeDrag()
{
    if (!DragOpen || !Object) return;
    {
        ScopedUndoStep step("");
        FlushIfOpen(Object->Inner);
        FlushIfOpen(Object->Outer);
    }
    DragOpen = false;
}

void VSoftedgeWindow::EndEdits()
{
    auto& edges = Object->Nodes;
    EndCutShortEdit(EdgeNudge, edges.HasOpenBatch(), [&] {
        FlushIfOpen(edges);
        Object->UpdateRectUniforms();
    });
    EndCutShortEdit(QuadNudge, DragOpen, [&] {
        ScopedUndoStep step("");
        FlushIfOpen(Object->Inner);
        FlushIfOpen(Object->Outer);
    });
    DragOpen = false;
}

void VSoftedgeWindow::HandleFreeModeKeys(bool hovered, float width, float height)
{
    if (DragOpen || !Object) return;
    glm::vec2 d(0.0f);
    switch (QuadNudge.Update(hovered, d))
    {
    case ArrowNudgeRun::Action::Step:
    {
        // Opened anew after a drag that ended while the keys were held took the run with it.
        JoinOrOpenBatch(Object->Inner);
        JoinOrOpenBatch(Object->Outer);
        const MappingImage image{glm::vec2(0.0f), width, height};
        glm::vec2 step(0.0f);
        if (image.DeltaToUnits(d, step) && step != glm::vec2(0.0f)) MoveSelectedCorners(step);
        break;
    }
    case ArrowNudgeRun::Action::Commit:
    {
        ScopedUndoStep step("");
        FlushIfOpen(Object->Inner);
        FlushIfOpen(Object->Outer);
        break;
    }
    case ArrowNudgeRun::Action::None:
        // Keys meant for another window (a word jump in a text field) leave the selection alone.
        if (!hovered || Selection.ids.size() != 1) break;
        if (const ArrowKey key = CtrlArrowPressed(); key != ArrowKey::None && Selection.ids[0] >= 0 && Selection.ids[0] < 8)
        {
            Selection.ids[0] = CornerNeighbour(Selection.ids[0], Vertical(key));
            arrowKeysUsedThisFrame = true;
        }
        break;
    }
}

void VSoftedgeWindow::ClearSelection()
{
    if (IsControlDown || !Object) return;
    // The run's own rule waits for the keys only while corners are selected: left open, its
    // moves would never be recorded.
    EndCutShortEdit(QuadNudge, false, [&] {
        ScopedUndoStep step("");
        FlushIfOpen(Object->Inner);
        FlushIfOpen(Object->Outer);
    });
    Selection.Clear();
}

void VSoftedgeWindow::SelectRect(const glm::vec2& a, const glm::vec2& b)
{
    // A bypassed node's editor takes no handle input, a rubber band included.
    if (!Object || Object->Mode.Value() != SoftedgeMode_Free || !Input || !DrivenByNode) return;
    Selection.Clear();
    const MappingImage image = Placement();
    auto take = [&](const std::vector<glm::vec2>& list, int32_t base) {
        for (size_t k = 0; k < list.size() && k < 4; ++k)
        {
            const int32_t index = base + static_cast<int32_t>(k);
            if (InsideSelectRect(image.ToScreen(list[k]), a, b) && !Selection.Contains(index)) Selection.Add(index);
        }
    };
    take(Object->Outer.items, 0);
    take(Object->Inner.items, 4);
}
