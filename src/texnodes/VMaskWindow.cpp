// The mask editor: polygon list, point, move and gradient handles, nudges, picking and JSON.
#include "texnodes/VMaskWindow.h"
#include "ui/NumericFields.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/GlFbo.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "texnodes/PolygonMask.h"
#include "texnodes/PolygonObjects.h"
#include "ui/KeyboardState.h"
#include "ui/PropertyEditors.h"
#include "ui/ScopedFlags.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "ui/VecConversions.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kKeyDelete = 127;
constexpr int kKeyS = 's';

// With Shift a movement keeps to the nearer axis, chosen anew for each frame's movement.
glm::vec2 AxisLocked(glm::vec2 d)
{
    if (!IsShiftDown) return d;
    return std::fabs(d.y) <= std::fabs(d.x) ? glm::vec2(d.x, 0.0f) : glm::vec2(0.0f, d.y);
}

void MarkMeshDirty(VPolygon& polygon)
{
    polygon.meshDirty = true;
    polygon.renderDirty = true;
}

// A drag or a run of nudges keeps the point list's batch open until it ends; a gesture that
// starts meanwhile joins that batch, because a new one would drop what the first recorded.
void JoinOrOpenBatch(VXCollectionProperty<glm::vec2>& points)
{
    if (!points.HasOpenBatch()) points.BeginBatch();
}

// An edit that is an undo step of its own (Delete, a right-click removal, an added point):
// made while a gesture holds the batch open, what the gesture changed so far is recorded
// first, and the rest of the gesture goes on in a batch of its own.
template <class Edit>
void EditOfItsOwn(VXCollectionProperty<glm::vec2>& points, Edit&& edit)
{
    const bool gestureOpen = points.HasOpenBatch();
    if (gestureOpen) points.FlushChanges();
    edit();
    if (gestureOpen) points.BeginBatch();
}
}  // namespace

VMaskWindow::VMaskWindow(uint32_t ownerId) : VSetupWindow("Mask setup"), mask(std::make_shared<MaskBase>(ownerId))
{
    quickTipsButton = true;
}

VMaskWindow::~VMaskWindow() = default;

// ---- JSON -------------------------------------------------------------------------------------

void VMaskWindow::WriteJson(JsonWriter& writer)
{
    writer.StartObject();
    WriteEditColour(writer);
    writer.Key("Overlay");
    writer.Float(std::isinf(overlay) ? 1.0f : overlay);
    writer.Key("Labels");
    writer.Bool(labels);
    writer.Key("Mask");
    writer.StartObject();
    writer.Key("Polygons");
    writer.StartArray();
    for (VPolygon* polygon : mask->polygons)
    {
        writer.StartObject();
        WriteObjectIdentity(*polygon, writer);
        polygon->WriteJson(writer);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    writer.EndObject();
}

void VMaskWindow::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadEditColour(value);
    if (const JsonValue* v = FindJsonMember("Overlay", value); v && v->IsNumber())
        overlay = static_cast<float>(v->GetDouble());
    if (const JsonValue* v = FindJsonMember("Labels", value)) labels = v->IsBool() && v->GetBool();
    const JsonValue* record = FindEditorObject(value, "Mask");
    if (!record) return;
    while (!mask->polygons.empty()) mask->RemovePolygon(mask->polygons.back());
    ClearPointSelection();
    if (!record->IsObject()) return;
    const JsonValue* polygons = FindJsonMember("Polygons", *record);
    if (!polygons || !polygons->IsArray()) return;
    for (const JsonValue& entry : polygons->GetArray()) mask->CreatePolygonFromJson(entry);
}

// ---- edits ------------------------------------------------------------------------------------

VPolygon* VMaskWindow::SelectedPolygon() const
{
    VPolygon* current = mask->currentPolygon;
    // A polygon taken away by undo leaves no dangling choice behind.
    if (current && std::find(mask->polygons.begin(), mask->polygons.end(), current) == mask->polygons.end())
        return nullptr;
    return current;
}

void VMaskWindow::ClearPointSelection()
{
    selection.Clear();
    gradientStartSelected = gradientEndSelected = false;
}

void VMaskWindow::SelectPolygon(VPolygon* polygon)
{
    // A run of nudges ends with the polygon it moved, as one step of that polygon.
    if (VPolygon* current = SelectedPolygon(); nudge.open && current != polygon)
    {
        if (current) CommitNudge(*current);
        nudge.open = false;
    }
    mask->currentPolygon = polygon;
    ClearPointSelection();
}

void VMaskWindow::DropStaleSelection()
{
    VPolygon* polygon = SelectedPolygon();
    selection.KeepBelow(polygon ? static_cast<int32_t>(polygon->Nodes.Size()) : 0);
}

void VMaskWindow::AddPolygon()
{
    mask->AddPolygon(nullptr);
    SelectPolygon(mask->polygons.empty() ? nullptr : mask->polygons.back());
}

void VMaskWindow::DeleteSelectedPolygon()
{
    VPolygon* polygon = SelectedPolygon();
    if (!polygon) return;
    {
        ScopedUndoStep step("");
        // The record keeps the polygon's place, so that its undo puts it back there.
        const auto place = std::find(mask->polygons.begin(), mask->polygons.end(), polygon) - mask->polygons.begin();
        if (UndoController* undo = GetUndoController(); undo && undo->InTransaction())
            undo->RecordObjectRemovedAt(*polygon, static_cast<uint32_t>(place));
        mask->RemovePolygon(polygon);
    }
    SelectPolygon(mask->polygons.empty() ? nullptr : mask->polygons.front());
}

void VMaskWindow::DeleteSelectedPoints()
{
    DropStaleSelection();
    VPolygon* polygon = SelectedPolygon();
    std::vector<int32_t> doomed = selection.ids;
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    if (polygon && !doomed.empty() && polygon->Nodes.Size() - doomed.size() > 2)
    {
        EditOfItsOwn(polygon->Nodes, [&] {
            polygon->Nodes.BeginBatch();
            // Each removal shifts the later points down by one.
            for (size_t k = 0; k < doomed.size(); ++k) polygon->Nodes.Erase(static_cast<size_t>(doomed[k]) - k);
            polygon->Nodes.FlushChanges();
        });
        MarkMeshDirty(*polygon);
    }
    ClearPointSelection();
}

void VMaskWindow::AddPointAt(VPolygon& polygon, glm::vec2 p)
{
    EditOfItsOwn(polygon.Nodes, [&] {
        if (polygon.Nodes.Size() >= 2)
            polygon.InsertNodeNear(p);
        else
        {
            // Too few points for an edge to be nearest: the point goes at the end.
            polygon.Nodes.BeginBatch();
            polygon.Nodes.PushBack(p);
            polygon.Nodes.FlushChanges();
        }
    });
    MarkMeshDirty(polygon);
}

// ---- window -----------------------------------------------------------------------------------

void VMaskWindow::DrawAfterBody()
{
    if (mPickPending)
    {
        mPickPending = false;
        if (!ImGui::IsAnyItemActive()) PickPolygonAt(lastClick);
    }
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
    {
        // Keys typed into a field (a polygon's name) are the field's, not the canvas's.
        const bool fieldBusy = ImGui::IsAnyItemActive() || ImGui::GetIO().WantTextInput;
        if (ImGui::IsKeyPressed(kKeyDelete, false) && !fieldBusy) DeleteSelectedPoints();
        VPolygon* polygon = SelectedPolygon();
        if (ImGui::IsKeyPressed(kKeyS, false) && polygon && !fieldBusy && !IsControlDown)
        {
            polygon->Swap.Set(!polygon->Swap.Value());
            polygon->renderDirty = true;
        }
    }
}

// ---- side panel -------------------------------------------------------------------------------

void VMaskWindow::DrawSidePanel(unsigned options)
{
    (void)options;
    const float s = UiScale;
    ScopedEditorPanel panel(*this);
    // The "UI" header, with the reference helper's opacity below the colour.
    if (ImGui::CollapsingHeader("UI"))
    {
        ColorEditFinite("Edit color", &EditColour.x, 3, ImGuiColorEditFlags_NoAlpha);
        if (ImGui::DragFloat("Opacity [%]", &overlay, 1.0f, 0.0f, 100.0f, "%.3f"))
            overlay = std::clamp(overlay, 0.0f, 100.0f);
        if (ImGui::IsItemHovered())
            DelayedTooltip("Opacity",
                           "Opacity of the Reference helper texture. If it's not connected, then this control "
                           "doesn't have an effect.",
                           false);
    }
    if (ImGui::CollapsingHeader("Setup", ImGuiTreeNodeFlags_DefaultOpen))
    {
        const float rows = 8.0f * ImGui::GetTextLineHeightWithSpacing();
        VPolygon* chosen = SelectedPolygon();
        if (ImGui::BeginListBox("Polygons", ImVec2(-1.0f, rows)))
        {
            bool openMenu = false;
            for (VPolygon* polygon : mask->polygons)
            {
                ImGui::PushID(polygon);
                if (ImGui::Selectable(polygon->Name.Text(), polygon == chosen)) SelectPolygon(polygon);
                if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
                {
                    SelectPolygon(polygon);
                    openMenu = true;
                }
                ImGui::PopID();
            }
            // Opened and begun in the list's scope, outside the rows' own ids, so that the
            // popup a row asks for is the one drawn below.
            if (openMenu) ImGui::OpenPopup("maskPolygon_menu");
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * s, 8.0f * s));
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * s, 8.0f * s));
            if (ImGui::BeginPopup("maskPolygon_menu"))
            {
                if (VPolygon* polygon = SelectedPolygon())
                {
                    InputSizedString32("Name", polygon->Name);
                    ImGui::Separator();
                    if (ImGui::Button("Delete", ImVec2(-1.0f, 24.0f * s)))
                    {
                        DeleteSelectedPolygon();
                        ImGui::CloseCurrentPopup();
                    }
                }
                EndPopupOnEscape();
            }
            ImGui::PopStyleVar(2);
            ImGui::EndListBox();
        }

        if (ImGui::Button("Add polygon", ImVec2(-1.0f, 24.0f * s))) AddPolygon();
        const bool none = SelectedPolygon() == nullptr;
        if (none) ImGui::BeginDisabled();
        if (ImGui::Button("Delete", ImVec2(-1.0f, 24.0f * s))) DeleteSelectedPolygon();
        if (none) ImGui::EndDisabled();
        if (VPolygon* polygon = SelectedPolygon();
            polygon && ImGui::CollapsingHeader("Edit", ImGuiTreeNodeFlags_DefaultOpen))
            polygon->DrawProperties();
    }
}

// ---- canvas -----------------------------------------------------------------------------------

glm::vec2 VMaskWindow::DragUnits(bool active) const
{
    glm::vec2 d(0.0f);
    if (!mImage.DeltaToUnits(AxisLocked(HandleDragDelta(active)), d)) return glm::vec2(0.0f);
    return d;
}

void VMaskWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    (void)size;
    PrepareMappingCanvas(drawList);
    CanvasOrigin = origin;
    mPickPending = false;
    NodeTextureRef image = mask->maskFramebuffer ? mask->MaskTexture() : nullptr;
    if (!image || image->GetHeight() <= 0)
    {
        EndEdits();
        mImage = MappingImage{};
        DrawConnectMessage(drawList, origin, false);
        return;
    }
    mImage = PlaceMappingImage(*this, origin, image->GetWidth(), image->GetHeight());
    DrawMappingImage(drawList, mImage, MappingTextureId(image->GetId()));
    if (overlay != 0.0f && mask->helperTexture)
        drawList->AddImage(MappingTextureId(mask->helperTexture->GetId()), Im(mImage.origin),
                           Im(mImage.origin + mImage.Size()), ImVec2(0, 1), ImVec2(1, 0),
                           ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f, 1.0f, 1.0f, overlay / 100.0f)));

    VPolygon* selected = SelectedPolygon();
    for (VPolygon* polygon : mask->polygons)
    {
        if (polygon == selected || polygon->Nodes.Size() == 0) continue;
        std::vector<ImVec2> outline;
        for (const glm::vec2& p : polygon->Nodes.items) outline.push_back(Im(ToScreen(p)));
        drawList->AddPolyline(outline.data(), static_cast<int>(outline.size()), PaletteColorU32(5),
                              ImDrawFlags_Closed, 1.0f);
    }

    mRemovePoint = -1;
    mHandleHeld = false;
    if (selected)
    {
        DropStaleSelection();
        if (selected->Nodes.Size() > 0) DrawPointHandles(*selected, drawList);
        HandleArrowKeys(*selected);
        if (mRemovePoint >= 0 && !nudge.open && static_cast<size_t>(mRemovePoint) < selected->Nodes.Size())
        {
            EditOfItsOwn(selected->Nodes, [&] {
                selected->Nodes.BeginBatch();
                selected->Nodes.Erase(static_cast<size_t>(mRemovePoint));
                selected->Nodes.FlushChanges();
            });
            MarkMeshDirty(*selected);
            DropStaleSelection();
        }
        if (selected->Nodes.Size() > 0) DrawMoveHandle(*selected, drawList);
        if (selected->Type.Value() != GradientType_Uniform) DrawGradientHandles(*selected, drawList);
        DrawImageArea(*selected);
    }

    // A click that no handle or image button took picks the polygon under it, once the whole
    // window is drawn: the canvas's quick-tips button comes after this drawing and may take it.
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    {
        lastClick = (Gl(ImGui::GetIO().MousePos) - mImage.origin) / glm::max(mImage.Size(), glm::vec2(1.0f));
        mPickPending = true;
    }
}

void VMaskWindow::DrawPointHandles(VPolygon& polygon, ImDrawList* drawList)
{
    const float s = UiScale, r = MappingHandleRadius();
    const ImU32 colour = EditColourU32(EditColour);
    const HandleLook look{1.5f * r, r, 1.0f, 2.0f * r, 2.0f};
    const size_t n = polygon.Nodes.Size();
    for (size_t i = 0; i < n; ++i)
    {
        const int32_t index = static_cast<int32_t>(i);
        ImGui::PushID(index);
        const HandleResponse h = SubmitMappingHandle(ToScreen(polygon.Nodes.items[i]), r);
        mHandleHeld = mHandleHeld || h.active;
        if (h.activated)
        {
            selection.Press(index, IsControlDown);
            JoinOrOpenBatch(polygon.Nodes);
        }
        if (const glm::vec2 d = DragUnits(h.active); d != glm::vec2(0.0f))
        {
            // A run of nudges that ended during the drag took the batch with it.
            JoinOrOpenBatch(polygon.Nodes);
            for (int32_t k : selection.ids)
                if (k >= 0 && static_cast<size_t>(k) < polygon.Nodes.Size())
                    polygon.Nodes.SetAt(static_cast<size_t>(k), polygon.Nodes.items[static_cast<size_t>(k)] + d);
            polygon.Nodes.NotifySecond();
            MarkMeshDirty(polygon);
        }
        if (h.deactivated)
        {
            polygon.Nodes.FlushChanges();
            MarkMeshDirty(polygon);
        }
        if (h.rightClicked && n >= 4) mRemovePoint = index;
        ImGui::PopID();

        const glm::vec2 p = ToScreen(polygon.Nodes.items[i]);
        const glm::vec2 prev = ToScreen(polygon.Nodes.items[i == 0 ? n - 1 : i - 1]);
        drawList->AddLine(Im(prev), Im(p), colour, 2.0f);
        DrawMappingHandle(drawList, p, h, selection.Contains(index), look, colour);
        if (labels)
        {
            char text[16];
            snprintf(text, sizeof text, "%02d", index + 1);
            const glm::vec2 at = p + glm::vec2(12.0f * s, 8.0f * s);
            const glm::vec2 box = Gl(ImGui::CalcTextSize(text));
            drawList->AddRectFilled(Im(at - box * 0.25f), Im(at + box * 1.25f), PaletteColorU32(24));
            drawList->AddText(Im(at), PaletteColorU32(2), text);
        }
    }
}

void VMaskWindow::HandleArrowKeys(VPolygon& polygon)
{
    const bool hovered = ImGui::IsWindowHovered();
    glm::vec2 step;
    switch (nudge.Update(hovered, step))
    {
    case ArrowNudgeRun::Action::Commit:
        CommitNudge(polygon);
        return;
    case ArrowNudgeRun::Action::None:
    {
        // Ctrl with an arrow walks a selection round the outline; keys meant for another
        // window (a word jump in a text field) leave it alone.
        if (!hovered) return;
        const ArrowKey key = CtrlArrowPressed();
        if (key == ArrowKey::None || selection.Empty() || polygon.Nodes.Size() == 0) return;
        const int32_t n = static_cast<int32_t>(polygon.Nodes.Size());
        const int32_t first = selection.ids.front();
        int32_t w = first;
        if (key == ArrowKey::Up || key == ArrowKey::Right)
            w = w + 1 >= n ? 0 : w + 1;
        else
            w = w - 1 < 0 ? n - 1 : w - 1;
        if (w != first)
        {
            selection.ids.assign(1, w);
            gradientStartSelected = gradientEndSelected = false;
            arrowKeysUsedThisFrame = true;
        }
        return;
    }
    case ArrowNudgeRun::Action::Step:
        break;
    }
    // Opened anew after a drag that ended while the keys were held took the run so far with it.
    JoinOrOpenBatch(polygon.Nodes);
    glm::vec2 d;
    if (!mImage.DeltaToUnits(step, d) || d == glm::vec2(0.0f)) return;
    bool movedPoints = false;
    for (int32_t k : selection.ids)
        if (k >= 0 && static_cast<size_t>(k) < polygon.Nodes.Size())
        {
            polygon.Nodes.SetAt(static_cast<size_t>(k), polygon.Nodes.items[static_cast<size_t>(k)] + d);
            movedPoints = true;
        }
    for (auto [on, handle] : {std::pair{gradientStartSelected, &polygon.GradientStart},
                              std::pair{gradientEndSelected, &polygon.GradientEnd}})
    {
        if (!on) continue;
        handle->Store(handle->Value() + d);
        handle->NotifySecond();
        polygon.renderDirty = true;
    }
    if (movedPoints)
    {
        polygon.Nodes.NotifySecond();
        MarkMeshDirty(polygon);
    }
}

void VMaskWindow::CommitNudge(VPolygon& polygon)
{
    {
        ScopedUndoStep undoStep("");
        polygon.GradientStart.Commit();
        polygon.GradientEnd.Commit();
        polygon.Nodes.FlushChanges();
    }
    MarkMeshDirty(polygon);
}

void VMaskWindow::EndEdits()
{
    VPolygon* polygon = SelectedPolygon();
    EndCutShortEdit(nudge, mHandleHeld || (polygon && polygon->Nodes.HasOpenBatch()), [&] {
        if (polygon) CommitNudge(*polygon);
    });
    mHandleHeld = false;
}

void VMaskWindow::DrawMoveHandle(VPolygon& polygon, ImDrawList* drawList)
{
    const float s = UiScale, r = MappingHandleRadius();
    const glm::vec2 corner = ToScreen(polygon.Nodes.items.front()) - glm::vec2(8.0f * r);
    const glm::vec2 extent(20.0f * s);
    ImGui::PushID(static_cast<int>(polygon.Nodes.Size()));
    ImGui::SetCursorScreenPos(Im(corner));
    ImGui::InvisibleButton("warp_point", Im(extent));
    const bool active = ImGui::IsItemActive();
    mHandleHeld = mHandleHeld || active;
    const bool hot = active || (ImGui::IsItemHovered() && ImGui::GetHoveredID() == ImGui::GetItemID());
    if (ImGui::IsItemActivated()) JoinOrOpenBatch(polygon.Nodes);
    if (const glm::vec2 d = DragUnits(active); d != glm::vec2(0.0f))
    {
        JoinOrOpenBatch(polygon.Nodes);
        for (size_t k = 0; k < polygon.Nodes.Size(); ++k) polygon.Nodes.SetAt(k, polygon.Nodes.items[k] + d);
        polygon.GradientStart.Store(polygon.GradientStart.Value() + d);
        polygon.GradientEnd.Store(polygon.GradientEnd.Value() + d);
        polygon.Nodes.NotifySecond();
        polygon.GradientStart.NotifySecond();
        polygon.GradientEnd.NotifySecond();
        MarkMeshDirty(polygon);
    }
    if (ImGui::IsItemDeactivated())
    {
        {
            ScopedUndoStep step("");
            polygon.Nodes.FlushChanges();
            polygon.GradientStart.Commit();
            polygon.GradientEnd.Commit();
        }
        MarkMeshDirty(polygon);
    }
    ImGui::PopID();
    drawList->AddRectFilled(Im(corner), Im(corner + extent), PaletteColorU32(0));
    const ImVec2 uv0 = IconUv(52), uvSize = IconUvSize(false);
    drawList->AddImage(IconAtlasTexture, Im(corner + glm::vec2(2.0f * s)), Im(corner + extent - glm::vec2(2.0f * s)),
                       uv0, ImVec2(uv0.x + uvSize.x, uv0.y + uvSize.y), PaletteColorU32(hot ? 3 : 2));
}

void VMaskWindow::DrawGradientHandles(VPolygon& polygon, ImDrawList* drawList)
{
    const float r = MappingHandleRadius();
    const bool swap = polygon.Swap.Value();
    const ImU32 black = IM_COL32(0, 0, 0, 255), white = IM_COL32(255, 255, 255, 255);
    drawList->AddLine(Im(ToScreen(polygon.GradientStart.Value())), Im(ToScreen(polygon.GradientEnd.Value())),
                      swap ? white : black, 2.0f);
    const int n = static_cast<int>(polygon.Nodes.Size());
    for (int which = 0; which < 2; ++which)
    {
        VXProperty<glm::vec2>& handle = which == 0 ? polygon.GradientStart : polygon.GradientEnd;
        bool& chosen = which == 0 ? gradientStartSelected : gradientEndSelected;
        ImGui::PushID(n + 1 + which);
        const HandleResponse h = SubmitMappingHandle(ToScreen(handle.Value()), r);
        mHandleHeld = mHandleHeld || h.active;
        if (h.activated)
        {
            if (IsControlDown)
                chosen = !chosen;
            else
            {
                selection.Clear();
                gradientStartSelected = which == 0;
                gradientEndSelected = which == 1;
            }
        }
        if (const glm::vec2 d = DragUnits(h.active); d != glm::vec2(0.0f))
        {
            handle.Store(handle.Value() + d);
            handle.NotifySecond();
            polygon.renderDirty = true;
        }
        if (h.deactivated)
        {
            handle.Commit();
            polygon.renderDirty = true;
        }
        ImGui::PopID();
        // The start is white on black, the end black on white; Swap exchanges them.
        const bool fillWhite = (which == 0) != swap;
        const ImU32 fill = fillWhite ? white : black, edge = fillWhite ? black : white;
        const glm::vec2 p = ToScreen(handle.Value());
        const float radius = (h.hovered || h.active) ? 2.0f * r : 1.5f * r;
        drawList->AddCircleFilled(Im(p), radius, fill);
        drawList->AddCircle(Im(p), radius, edge, 0, 1.0f);
        if (chosen) drawList->AddCircle(Im(p), 3.0f * r, edge, 0, 1.0f);
    }
}

void VMaskWindow::DrawImageArea(VPolygon& polygon)
{
    const float s = UiScale;
    ImGui::PushID("rootArea");
    ImGui::SetCursorScreenPos(Im(mImage.origin));
    ImGui::InvisibleButton("area_full", Im(glm::max(mImage.Size(), glm::vec2(1.0f))));
    // The handles were submitted first and keep the hover where they lie over the image.
    const bool hovered = ImGui::IsItemHovered() && ImGui::GetHoveredID() == ImGui::GetItemID();
    const glm::vec2 at = (Gl(ImGui::GetIO().MousePos) - mImage.origin) / glm::max(mImage.Size(), glm::vec2(1.0f));
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
    {
        lastClick = at;
        AddPointAt(polygon, lastClick);
        ClearPointSelection();
    }
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
    {
        lastClick = at;
        ImGui::OpenPopup("polygon_menu");
    }
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * s, 8.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * s, 8.0f * s));
    if (ImGui::BeginPopup("polygon_menu"))
    {
        if (ImGui::MenuItem("Add point here", "Double click"))
        {
            AddPointAt(polygon, lastClick);
            ClearPointSelection();
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Fit to full"))
        {
            polygon.ResetToUnitSquare();
            MarkMeshDirty(polygon);
            DropStaleSelection();
        }
        EndPopupOnEscape();
    }
    ImGui::PopStyleVar(2);
    ImGui::PopID();
}

void VMaskWindow::PickPolygonAt(glm::vec2 uv)
{
    VPolygon* found = nullptr;
    if (mask->maskFramebuffer)
    {
        const int w = mask->maskFramebuffer->GetWidth(), h = mask->maskFramebuffer->GetHeight();
        // A click beside the image reads the nearest texel of the edge.
        const int x = std::clamp(static_cast<int>(static_cast<float>(w) * uv.x), 0, std::max(0, w - 1));
        const int y = std::clamp(static_cast<int>(static_cast<float>(h) * (1.0f - uv.y)), 0, std::max(0, h - 1));
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        for (auto it = mask->polygons.rbegin(); it != mask->polygons.rend() && !found; ++it)
        {
            const GlFboRef& fbo = (*it)->maskFbo;
            if (!fbo || fbo->GetWidth() != w || fbo->GetHeight() != h) continue;
            unsigned char texel[4] = {255, 255, 255, 255};
            glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
            WaitForGlBeforeReadBack();
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
            if (texel[2] == 0) found = *it;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    }
    SelectPolygon(found);
}
