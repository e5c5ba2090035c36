// The mask editor: polygon list, point, move and gradient handles, nudges, picking and JSON.
#include "nodes/texture/VMaskWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "nodes/texture/PolygonMask.h"
#include "nodes/texture/PolygonObjects.h"
#include "ui/KeyboardState.h"
#include "ui/PropertyEditors.h"
#include "ui/ScopedFlags.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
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
// A rubber band shorter than this (screen pixels) is a click, not a selection.
constexpr float kRubberBandMinimum = 10.0f;

ImVec2 Im(glm::vec2 v) { return ImVec2(v.x, v.y); }
glm::vec2 Gl(ImVec2 v) { return glm::vec2(v.x, v.y); }
ImU32 Rgb(const glm::vec3& c, float a = 1.0f) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, a)); }

// With Shift a movement keeps to the nearer axis, chosen anew for each frame's movement.
glm::vec2 AxisLocked(glm::vec2 d)
{
    // A movement of (3, -2) becomes (3, 0); on a tie such as (2, 2) the horizontal part is kept.
    if (!IsShiftDown) return d;
    return std::fabs(d.y) <= std::fabs(d.x) ? glm::vec2(d.x, 0.0f) : glm::vec2(0.0f, d.y);
}

// The last item is the one under the mouse: where handles overlap, the one submitted first
// keeps the hover, which ImGui's own rectangle test does not tell.
bool HoldsHover() { return ImGui::IsItemHovered() && ImGui::GetHoveredID() == ImGui::GetItemID(); }

// Tells whether a key is held, not whether it was just pressed: HandleArrowKeys takes the first
// call that finds none held as the end of a nudge.
bool AnyArrowKeyDown()
{
    for (int key : {UiKey_Up, UiKey_Down, UiKey_Right, UiKey_Left})
        if (ImGui::IsKeyDown(key)) return true;
    return false;
}

// Pressing a handle: without Ctrl it becomes the selection unless it is already part of it
// (so a group drags by any member); with Ctrl it toggles.
void PressIntoSelection(std::vector<int32_t>& selection, int32_t index)
{
    // With {1, 3} selected, pressing 3 changes nothing and pressing 5 gives {5}. With Ctrl,
    // pressing 5 gives {1, 3, 5} and pressing 3 gives {1}.
    auto it = std::find(selection.begin(), selection.end(), index);
    if (IsControlDown)
    {
        if (it != selection.end())
            selection.erase(it);
        else
            selection.push_back(index);
    }
    else if (it == selection.end())
        selection.assign(1, index);
}

// For changes to the outline. A change to the gradient or to Swap leaves the outline alone, so
// those places set renderDirty by itself.
void MarkMeshDirty(VPolygon& polygon)
{
    polygon.meshDirty = true;
    polygon.renderDirty = true;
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
    // JSON has no way to write infinity, so an infinite value is stored as 1.
    writer.Float(std::isinf(overlay) ? 1.0f : overlay);
    writer.Key("Labels");
    writer.Bool(labels);
    writer.Key("Mask");
    writer.StartObject();
    writer.Key("Polygons");
    writer.StartArray();
    // The list order is kept in the file and ReadJson creates the polygons in the same order. It
    // matters because PickPolygonAt searches from the end of the list.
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

// Members that are absent keep their present value. The polygons are replaced as a whole, and only
// when "Mask" is an object or an array.
void VMaskWindow::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadEditColour(value);
    if (const JsonValue* v = FindJsonMember("Overlay", value); v && v->IsNumber())
        overlay = static_cast<float>(v->GetDouble());
    // A "Labels" member of another type than boolean counts as false, while a missing one changes
    // nothing.
    if (const JsonValue* v = FindJsonMember("Labels", value)) labels = v->IsBool() && v->GetBool();
    const JsonValue* record = FindJsonMember("Mask", value);
    if (!record || !(record->IsObject() || record->IsArray())) return;
    while (!mask->polygons.empty()) mask->RemovePolygon(mask->polygons.back());
    // The selected indices belonged to polygons that are gone now. A "Mask" that is an array ends
    // after this with an empty list, since polygons are read from an object alone.
    ClearPointSelection();
    if (!record->IsObject()) return;
    const JsonValue* polygons = FindJsonMember("Polygons", *record);
    if (!polygons || !polygons->IsArray()) return;
    for (const JsonValue& entry : polygons->GetArray()) mask->CreatePolygonFromJson(entry);
}

// ---- edits ------------------------------------------------------------------------------------

VPolygon* VMaskWindow::SelectedPolygon() const
{
    // The pointer is merely compared with the list and not followed, so this works even if the
    // polygon no longer exists. currentPolygon is left as it is: should the same object return to
    // the list, it is the selected one again. Code here should go through this method and not use
    // currentPolygon directly.
    VPolygon* current = mask->currentPolygon;
    // A polygon taken away by undo leaves no dangling choice behind.
    if (current && std::find(mask->polygons.begin(), mask->polygons.end(), current) == mask->polygons.end())
        return nullptr;
    return current;
}

// The two gradient flags belong to the selection as much as the point indices do, because the
// arrow keys move both kinds together.
void VMaskWindow::ClearPointSelection()
{
    selection.clear();
    gradientStartSelected = gradientEndSelected = false;
}

// Point indices have a meaning for one polygon only, so each choice starts with no point selected,
// even when the same polygon is chosen again. Null selects nothing.
void VMaskWindow::SelectPolygon(VPolygon* polygon)
{
    mask->currentPolygon = polygon;
    ClearPointSelection();
}

// Removes indices past the end, which are left when the polygon got shorter: with {1, 4} selected
// and 4 points remaining, {1} is kept. Without a polygon the count is 0 and the selection empties.
// The gradient flags are not touched.
void VMaskWindow::DropStaleSelection()
{
    VPolygon* polygon = SelectedPolygon();
    const int32_t count = polygon ? static_cast<int32_t>(polygon->Nodes.Size()) : 0;
    selection.erase(std::remove_if(selection.begin(), selection.end(),
                                   [count](int32_t i) { return i < 0 || i >= count; }),
                    selection.end());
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
        // Recorded before RemovePolygon, while the polygon can still be read. The surrounding step
        // keeps the record and the removal together.
        if (UndoController* undo = GetUndoController(); undo && undo->InTransaction())
            undo->RecordObjectRemoved(*polygon);
        mask->RemovePolygon(polygon);
    }
    SelectPolygon(mask->polygons.empty() ? nullptr : mask->polygons.front());
}

// Deletes all the selected points or none. At least three must remain: 2 of 5 may go, but 2 of 4
// may not. The selection is cleared in either case.
void VMaskWindow::DeleteSelectedPoints()
{
    DropStaleSelection();
    VPolygon* polygon = SelectedPolygon();
    // Sorted and without duplicates, so that the loop below can correct for the shift: to remove 1
    // and 3 it erases index 1, then 3 - 1 = 2. Since stale and repeated indices are gone, the
    // unsigned subtraction in the size test cannot go below zero.
    std::vector<int32_t> doomed = selection;
    std::sort(doomed.begin(), doomed.end());
    doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
    if (polygon && !doomed.empty() && polygon->Nodes.Size() - doomed.size() > 2)
    {
        polygon->Nodes.BeginBatch();
        // Each removal shifts the later points down by one.
        for (size_t k = 0; k < doomed.size(); ++k) polygon->Nodes.Erase(static_cast<size_t>(doomed[k]) - k);
        polygon->Nodes.FlushChanges();
        MarkMeshDirty(*polygon);
    }
    ClearPointSelection();
}

// Takes the point as a fraction of the image, not in pixels. An insertion can shift the indices
// behind it, which is why both callers clear the point selection afterwards.
void VMaskWindow::AddPointAt(VPolygon& polygon, glm::vec2 p)
{
    if (polygon.Nodes.Size() >= 2)
        polygon.InsertNodeNear(p);
    else
    {
        // Too few points for an edge to be nearest: the point goes at the end.
        polygon.Nodes.BeginBatch();
        polygon.Nodes.PushBack(p);
        polygon.Nodes.FlushChanges();
    }
    MarkMeshDirty(polygon);
}

// ---- window -----------------------------------------------------------------------------------

void VMaskWindow::Draw()
{
    const std::string title = GetTitle();
    if (!Begin(title.c_str(), ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse, 1)) return;
    // Acts on the frame in which the button is released, and only for a band that this window
    // owns. A drag by (6, 8) is exactly 10 pixels long and still counts as a click.
    SelectionDrag& band = GetSelectionDrag();
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && band.owner == this &&
        glm::distance(band.start, band.end) > kRubberBandMinimum)
    {
        if (IsControlDown)
            SelectRectAdd(band.start, band.end);
        else
            SelectRect(band.start, band.end);
    }
    DrawBody(0);
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
    {
        // Keys typed into a field (a polygon's name) are the field's, not the canvas's.
        const bool fieldBusy = ImGui::IsAnyItemActive() || ImGui::GetIO().WantTextInput;
        // The second argument turns key repeat off, so holding the key deletes once. The polygon
        // is looked up after this call, which may have changed it.
        if (ImGui::IsKeyPressed(kKeyDelete, false) && !fieldBusy) DeleteSelectedPoints();
        VPolygon* polygon = SelectedPolygon();
        // Ctrl+S is left out, so that combination does not exchange the gradient's colours.
        if (ImGui::IsKeyPressed(kKeyS, false) && polygon && !fieldBusy && !IsControlDown)
        {
            polygon->Swap.Set(!polygon->Swap.Value());
            polygon->renderDirty = true;
        }
    }
    ImGui::End();
}

// ---- side panel -------------------------------------------------------------------------------

void VMaskWindow::DrawSidePanel(unsigned options)
{
    (void)options;
    const float s = UiScale;
    // Keeps the widgets apart from those of another mask window with the same labels.
    ImGui::PushID(uniqueId);
    if (ImGui::CollapsingHeader("UI"))
    {
        ImGui::ColorEdit3("Edit color", &EditColour.x, ImGuiColorEditFlags_NoAlpha);
        // The range given to DragFloat limits dragging but not a typed value, so the result is
        // clamped again. DrawCanvas divides it by 100 to get the alpha.
        if (ImGui::DragFloat("Opacity [%]", &overlay, 1.0f, 0.0f, 100.0f, "%.3f"))
            overlay = std::clamp(overlay, 0.0f, 100.0f);
        if (HoldsHover())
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
            for (VPolygon* polygon : mask->polygons)
            {
                // Identified by address, because two polygons may have the same name and ImGui
                // would then take their rows for one item.
                ImGui::PushID(polygon);
                if (ImGui::Selectable(polygon->Name.Text(), polygon == chosen)) SelectPolygon(polygon);
                if (HoldsHover() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
                {
                    SelectPolygon(polygon);
                    ImGui::OpenPopup("maskPolygon_menu");
                }
                ImGui::PopID();
            }
            // Opened from a row, so looked up in the list's scope.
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
        // Kept in a variable because the button between the two tests can delete the last polygon.
        // Asking again would then call EndDisabled without its BeginDisabled.
        const bool none = SelectedPolygon() == nullptr;
        if (none) ImGui::BeginDisabled();
        if (ImGui::Button("Delete", ImVec2(-1.0f, 24.0f * s))) DeleteSelectedPolygon();
        if (none) ImGui::EndDisabled();
        // Looked up afresh, since the buttons above may have added, deleted or changed the
        // selected polygon.
        if (VPolygon* polygon = SelectedPolygon();
            polygon && ImGui::CollapsingHeader("Edit", ImGuiTreeNodeFlags_DefaultOpen))
            polygon->DrawProperties();
    }
    ImGui::PopID();
}

// ---- canvas -----------------------------------------------------------------------------------

glm::vec2 VMaskWindow::ScreenDelta() const
{
    // Converts this frame's mouse movement from pixels into a fraction of the image, the unit the
    // points are stored in: 8 pixels on an image 400 wide are 0.02. Without an image size the
    // result is zero, which the drag code takes as no movement.
    const glm::vec2 d = AxisLocked(Gl(ImGui::GetIO().MouseDelta));
    if (mImageSize.x <= 0.0f || mImageSize.y <= 0.0f) return glm::vec2(0.0f);
    return d / mImageSize;
}

// Draws the mask picture and its overlays, then submits the handles. mImageSize and mImageOrigin
// are set on the way, and the handle methods need both to place and move points, so those methods
// must come after them.
void VMaskWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    (void)size;
    drawList->ChannelsSetCurrent(0);
    drawList->ChannelsMerge();
    NodeTextureRef image = mask->maskFramebuffer ? mask->MaskTexture() : nullptr;
    if (!image || image->GetHeight() <= 0)
    {
        drawList->AddText(Im(origin), PaletteColorU32(13), "Connect node and set resolution");
        return;
    }
    const float zoom = CanvasScale();
    const float texW = static_cast<float>(image->GetWidth()), texH = static_cast<float>(image->GetHeight());
    // The height is cut to whole pixels first and the width follows from it, so the proportions
    // hold: 1920 x 1080 at a zoom of 0.333 gives 359 high and 638 wide.
    const float h = std::trunc(texH * zoom);
    mImageSize = glm::vec2(std::trunc(texW / texH * h), h);
    mImageOrigin = origin - view->pan;
    const ImVec2 a = Im(mImageOrigin), b = Im(mImageOrigin + mImageSize);
    // Texture rows start at the bottom in GL and at the top on screen, so the v coordinate runs
    // from 1 down to 0.
    drawList->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(image->GetId())), a, b, ImVec2(0, 1),
                       ImVec2(1, 0));
    drawList->AddRect(a, b, PaletteColorU32(2));
    if (overlay != 0.0f && mask->helperTexture)
        drawList->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(mask->helperTexture->GetId())), a, b,
                           ImVec2(0, 1), ImVec2(1, 0),
                           ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f, 1.0f, 1.0f, overlay / 100.0f)));

    VPolygon* selected = SelectedPolygon();
    // The selected polygon is passed over because DrawPointHandles draws its outline itself,
    // together with the handles.
    for (VPolygon* polygon : mask->polygons)
    {
        if (polygon == selected || polygon->Nodes.Size() == 0) continue;
        std::vector<ImVec2> outline;
        for (const glm::vec2& p : polygon->Nodes.items) outline.push_back(Im(ToScreen(p)));
        drawList->AddPolyline(outline.data(), static_cast<int>(outline.size()), PaletteColorU32(5),
                              ImDrawFlags_Closed, 1.0f);
    }

    // DrawPointHandles only notes the point to remove here. Erasing inside its loop would shorten
    // the list while the loop still counts to the old size.
    mRemovePoint = -1;
    if (selected)
    {
        DropStaleSelection();
        if (selected->Nodes.Size() > 0) DrawPointHandles(*selected, drawList);
        if (ImGui::IsWindowHovered()) HandleArrowKeys(*selected);
        // No removal takes place during an arrow key nudge, which has its own batch open. The
        // index is compared with the size once more before it is used.
        if (mRemovePoint >= 0 && !nudgeOpen && static_cast<size_t>(mRemovePoint) < selected->Nodes.Size())
        {
            selected->Nodes.BeginBatch();
            selected->Nodes.Erase(static_cast<size_t>(mRemovePoint));
            selected->Nodes.FlushChanges();
            MarkMeshDirty(*selected);
            DropStaleSelection();
        }
        // Tested again because the move handle is placed at the first point and so needs one.
        if (selected->Nodes.Size() > 0) DrawMoveHandle(*selected, drawList);
        if (selected->Type.Value() != GradientType_Uniform) DrawGradientHandles(*selected, drawList);
        // Submitted after the handles on purpose: this button covers the whole image, and where
        // items overlap ImGui gives the hover to the earlier one. Placed first, it would keep the
        // handles from being grabbed.
        DrawImageArea(*selected);
    }

    // A click that no handle or image button took picks the polygon under it.
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    {
        // While a polygon is selected, a press on the image activates the button of DrawImageArea
        // and IsWindowHovered turns false, so such a press does not get here. A press beside the
        // image gives values outside 0 to 1, which PickPolygonAt clamps.
        lastClick = (Gl(ImGui::GetIO().MousePos) - mImageOrigin) / glm::max(mImageSize, glm::vec2(1.0f));
        PickPolygonAt(lastClick);
    }
}

void VMaskWindow::DrawPointHandles(VPolygon& polygon, ImDrawList* drawList)
{
    const float s = UiScale, r = 3.0f * s;
    const ImU32 colour = Rgb(EditColour);
    const size_t n = polygon.Nodes.Size();
    for (size_t i = 0; i < n; ++i)
    {
        const int32_t index = static_cast<int32_t>(i);
        // The handles share one label and differ by the pushed number. With 4 points the points
        // take 0 to 3, the move handle 4 and the gradient handles 5 and 6, so a new kind of handle
        // needs a number beyond these.
        ImGui::PushID(index);
        ImGui::SetCursorScreenPos(Im(ToScreen(polygon.Nodes.items[i]) - glm::vec2(r)));
        ImGui::InvisibleButton("warp_point", ImVec2(2.0f * r, 2.0f * r));
        const bool hot = HoldsHover() || ImGui::IsItemActive();
        // Opens the batch that the deactivation below closes with FlushChanges. A press without
        // any movement goes through both as well.
        if (ImGui::IsItemActivated())
        {
            PressIntoSelection(selection, index);
            polygon.Nodes.BeginBatch();
        }
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
        {
            const glm::vec2 d = ScreenDelta();
            if (d != glm::vec2(0.0f))
            {
                // Moves the whole selection by the same amount. If Ctrl has just taken the pressed
                // point out of the selection, the others move and this one stays.
                for (int32_t k : selection)
                    if (k >= 0 && static_cast<size_t>(k) < polygon.Nodes.Size())
                        polygon.Nodes.SetAt(static_cast<size_t>(k), polygon.Nodes.items[static_cast<size_t>(k)] + d);
                polygon.Nodes.NotifySecond();
                MarkMeshDirty(polygon);
            }
        }
        if (ImGui::IsItemDeactivated())
        {
            polygon.Nodes.FlushChanges();
            MarkMeshDirty(polygon);
        }
        // Needs four points or more, so that three remain after the removal.
        if (HoldsHover() && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && n >= 4) mRemovePoint = index;
        ImGui::PopID();

        // Read again after the drag above, so the drawing shows this frame's position. The first
        // point is joined to the last one, which closes the outline.
        const glm::vec2 p = ToScreen(polygon.Nodes.items[i]);
        const glm::vec2 prev = ToScreen(polygon.Nodes.items[i == 0 ? n - 1 : i - 1]);
        drawList->AddLine(Im(prev), Im(p), colour, 2.0f);
        if (hot)
            drawList->AddCircleFilled(Im(p), 1.5f * r, colour);
        else
            drawList->AddCircle(Im(p), r, colour, 0, 1.0f);
        if (std::find(selection.begin(), selection.end(), index) != selection.end())
            drawList->AddCircle(Im(p), 2.0f * r, colour, 0, 2.0f);
        if (labels)
        {
            char text[16];
            // Labels count from 1: index 0 shows as "01".
            snprintf(text, sizeof text, "%02d", index + 1);
            const glm::vec2 at = p + glm::vec2(12.0f * s, 8.0f * s);
            const glm::vec2 box = Gl(ImGui::CalcTextSize(text));
            // The background reaches a quarter of the text size beyond it on each side: text of 20
            // x 12 gets a box of 30 x 18 that starts 5 to the left and 3 above.
            drawList->AddRectFilled(Im(at - box * 0.25f), Im(at + box * 1.25f), PaletteColorU32(24));
            drawList->AddText(Im(at), PaletteColorU32(2), text);
        }
    }
}

// Works across frames. The first call with an arrow held opens a batch, further calls move the
// selection, and the first call with no arrow held, or with Ctrl down, closes it. nudgeOpen
// remembers which stage this is.
void VMaskWindow::HandleArrowKeys(VPolygon& polygon)
{
    const bool held = AnyArrowKeyDown();
    if (!held || IsControlDown)
    {
        if (nudgeOpen)
        {
            {
                // One step around all three, so that points and gradient ends moved by the same
                // nudge are undone together.
                ScopedUndoStep step("");
                polygon.GradientStart.Commit();
                polygon.GradientEnd.Commit();
                polygon.Nodes.FlushChanges();
            }
            MarkMeshDirty(polygon);
            nudgeOpen = false;
        }
        else if (IsControlDown && !selection.empty() && polygon.Nodes.Size() > 0)
        {
            // Ctrl with an arrow walks the selection round the outline.
            const int32_t n = static_cast<int32_t>(polygon.Nodes.Size());
            // Starts from the first selected point and ends with a single one. Among 4 points, Up
            // or Right goes from 3 to 0, and Down or Left from 0 to 3.
            int32_t w = selection.front();
            if (ImGui::IsKeyPressed(UiKey_Up) || ImGui::IsKeyPressed(UiKey_Right))
                w = w + 1 >= n ? 0 : w + 1;
            else if (ImGui::IsKeyPressed(UiKey_Down) || ImGui::IsKeyPressed(UiKey_Left))
                w = w - 1 < 0 ? n - 1 : w - 1;
            if (w != selection.front())
            {
                selection.assign(1, w);
                gradientStartSelected = gradientEndSelected = false;
                arrowKeysUsedThisFrame = true;
            }
        }
        return;
    }
    if (!nudgeOpen)
    {
        polygon.Nodes.BeginBatch();
        nudgeOpen = true;
    }
    ImVec2 step;
    // The batch stays open when a frame brings no step, since the keys are still held.
    if (!GetArrowKeyNudge(step) || mImageSize.x <= 0.0f || mImageSize.y <= 0.0f) return;
    // The nudge is given in pixels and becomes a fraction of the image, as in ScreenDelta.
    const glm::vec2 d = Gl(step) / mImageSize;
    bool movedPoints = false;
    for (int32_t k : selection)
        if (k >= 0 && static_cast<size_t>(k) < polygon.Nodes.Size())
        {
            polygon.Nodes.SetAt(static_cast<size_t>(k), polygon.Nodes.items[static_cast<size_t>(k)] + d);
            movedPoints = true;
        }
    for (auto [on, handle] : {std::pair{gradientStartSelected, &polygon.GradientStart},
                              std::pair{gradientEndSelected, &polygon.GradientEnd}})
    {
        if (!on) continue;
        // Stored without a commit while the keys are held; the branch above commits once, when the
        // nudge ends.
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

// Drags the polygon as a whole. The caller must make sure there is at least one point, because the
// handle hangs on the first.
void VMaskWindow::DrawMoveHandle(VPolygon& polygon, ImDrawList* drawList)
{
    const float s = UiScale, r = 3.0f * s;
    // The offset is 8 * 3 = 24 scaled pixels up and left and the handle measures 20, which leaves
    // a gap of 4 to the centre of the point. The point's own button reaches out 3, so the two do
    // not overlap.
    const glm::vec2 corner = ToScreen(polygon.Nodes.items.front()) - glm::vec2(8.0f * r);
    const glm::vec2 extent(20.0f * s);
    ImGui::PushID(static_cast<int>(polygon.Nodes.Size()));
    ImGui::SetCursorScreenPos(Im(corner));
    ImGui::InvisibleButton("warp_point", Im(extent));
    const bool hot = HoldsHover() || ImGui::IsItemActive();
    if (ImGui::IsItemActivated()) polygon.Nodes.BeginBatch();
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
    {
        const glm::vec2 d = ScreenDelta();
        if (d != glm::vec2(0.0f))
        {
            // The gradient ends travel with the points, so the gradient keeps its place within the
            // shape. This happens for a uniform polygon too, whose gradient handles are not shown.
            for (size_t k = 0; k < polygon.Nodes.Size(); ++k) polygon.Nodes.SetAt(k, polygon.Nodes.items[k] + d);
            polygon.GradientStart.Store(polygon.GradientStart.Value() + d);
            polygon.GradientEnd.Store(polygon.GradientEnd.Value() + d);
            polygon.Nodes.NotifySecond();
            polygon.GradientStart.NotifySecond();
            polygon.GradientEnd.NotifySecond();
            MarkMeshDirty(polygon);
        }
    }
    if (ImGui::IsItemDeactivated())
    {
        {
            // Three properties changed in one drag, and the step makes them a single undo.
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
    const float r = 3.0f * UiScale;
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
        ImGui::SetCursorScreenPos(Im(ToScreen(handle.Value()) - glm::vec2(r)));
        ImGui::InvisibleButton("warp_point", ImVec2(2.0f * r, 2.0f * r));
        const bool hot = HoldsHover() || ImGui::IsItemActive();
        if (ImGui::IsItemActivated())
        {
            // Ctrl toggles this handle and leaves the rest of the selection alone, so points and
            // gradient ends can be selected together. Without Ctrl this handle becomes the whole
            // selection.
            if (IsControlDown)
                chosen = !chosen;
            else
            {
                selection.clear();
                gradientStartSelected = which == 0;
                gradientEndSelected = which == 1;
            }
        }
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
        {
            const glm::vec2 d = ScreenDelta();
            if (d != glm::vec2(0.0f))
            {
                // A drag moves this handle alone, even when others are selected; moving a mixed
                // selection is left to the arrow keys.
                handle.Store(handle.Value() + d);
                handle.NotifySecond();
                polygon.renderDirty = true;
            }
        }
        if (ImGui::IsItemDeactivated())
        {
            // Committed once on release, while the drag itself only stores values. A single
            // property changes, so no undo step is put around it.
            handle.Commit();
            polygon.renderDirty = true;
        }
        ImGui::PopID();
        // The start is white on black, the end black on white; Swap exchanges them.
        const bool fillWhite = (which == 0) != swap;
        const ImU32 fill = fillWhite ? white : black, edge = fillWhite ? black : white;
        const glm::vec2 p = ToScreen(handle.Value());
        const float radius = hot ? 2.0f * r : 1.5f * r;
        drawList->AddCircleFilled(Im(p), radius, fill);
        drawList->AddCircle(Im(p), radius, edge, 0, 1.0f);
        if (chosen) drawList->AddCircle(Im(p), 3.0f * r, edge, 0, 1.0f);
    }
}

// Covers the image with one button that takes the clicks no handle wanted: a double click adds a
// point, a right click opens the menu.
void VMaskWindow::DrawImageArea(VPolygon& polygon)
{
    const float s = UiScale;
    ImGui::PushID("rootArea");
    ImGui::SetCursorScreenPos(Im(mImageOrigin));
    // ImGui does not accept a button of zero size, hence the minimum of one pixel. The division
    // below is protected the same way.
    ImGui::InvisibleButton("area_full", Im(glm::max(mImageSize, glm::vec2(1.0f))));
    const glm::vec2 at = (Gl(ImGui::GetIO().MousePos) - mImageOrigin) / glm::max(mImageSize, glm::vec2(1.0f));
    if (HoldsHover() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
    {
        lastClick = at;
        AddPointAt(polygon, lastClick);
        ClearPointSelection();
    }
    if (HoldsHover() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
    {
        // Remembered because the mouse has moved on to the menu by the time "Add point here" is
        // chosen; the point belongs where the menu was opened.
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

// Finds the polygon by reading one texel from the mask each polygon has drawn for itself, so the
// test matches the drawn shape and not just its corner points. The search goes from the last
// polygon to the first and stops at the first hit.
void VMaskWindow::PickPolygonAt(glm::vec2 uv)
{
    VPolygon* found = nullptr;
    if (mask->maskFramebuffer)
    {
        const int w = mask->maskFramebuffer->GetWidth(), h = mask->maskFramebuffer->GetHeight();
        // A click beside the image reads the nearest texel of the edge.
        const int x = std::clamp(static_cast<int>(static_cast<float>(w) * uv.x), 0, std::max(0, w - 1));
        // The position counts from the top but the rows from the bottom: at a height of 100, 0.25
        // reads row 75. The top edge gives 100, which is clamped to row 99.
        const int y = std::clamp(static_cast<int>(static_cast<float>(h) * (1.0f - uv.y)), 0, std::max(0, h - 1));
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        for (auto it = mask->polygons.rbegin(); it != mask->polygons.rend() && !found; ++it)
        {
            const GlFboRef& fbo = (*it)->maskFbo;
            // Masks of another size are passed over, since x and y were worked out for the size of
            // the common framebuffer.
            if (!fbo || fbo->GetWidth() != w || fbo->GetHeight() != h) continue;
            // Filled with 255 beforehand, so a read that fails and writes nothing is no hit: a hit
            // needs a third channel of 0.
            unsigned char texel[4] = {255, 255, 255, 255};
            glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
            if (texel[2] == 0) found = *it;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    }
    // With no hit, or no framebuffer to read, this selects null, so a click on an empty place ends
    // the selection.
    SelectPolygon(found);
}
