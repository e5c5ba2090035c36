/*
 * Runs the mesh warp editor: it turns mouse and arrow-key gestures on the canvas, and settings in
 * the side panel, into edits of the held warp object. Point and handle positions are kept in grid
 * units; Offset and Scale are applied when they are drawn or handed to the engine. Gestures work
 * in two phases: MoveSelection stores live values each frame, then CommitSelection turns them into
 * one undo entry when the drag or nudge run ends. Both act on the ids in Selection, so an open run
 * must be committed before that selection changes. Panel edits and resets open their own undo step
 * directly.
 */
#include "mapping/VWarpWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "mapping/WarpBase.h"
#include "ui/KeyboardState.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VecConversions.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>

namespace
{
constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 6;
constexpr int kMinDownscale = 1;
constexpr int kMaxDownscale = 128;
constexpr int kBackgroundPalette = 14;
const char* const kModeLabels[] = {"Catmul-Rom", "Linear", "Bezier"};
const char* const kPointMenu = "mesh_point_menu";

bool IsBezier(const WarpBase& w) { return w.Mode.Value() == warping::WarpMode_Bezier; }

// The comparison is exact, so the smallest change of Offset or Scale enables the background option
// and the separate "Reset grid" button.
bool IsIdentity(const WarpBase& w) { return w.Offset.Value() == glm::vec2(0.0f) && w.Scale.Value() == glm::vec2(1.0f); }

// Whether a live move of the property awaits its commit.
bool IsPendingEdit(const VXProperty<glm::vec2>& p) { return p.current != p.previous; }

// The same for the point's position or any of its four handles.
bool HasPendingEdit(const AdvancedWarpNode& point)
{
    // A live move changes current and leaves previous alone until the commit, so a difference in
    // one of the five values is enough to make the point pending.
    bool pending = IsPendingEdit(point.Position);
    for (int k = 0; k < 4; ++k) pending |= IsPendingEdit(point.Handle(k));
    return pending;
}

void Tip(const char* text)
{
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, text, false);
}
}  // namespace

VWarpWindow::VWarpWindow(WarpBase* warp) : VSetupWindow("Mesh warp setup"), Warp(warp)
{
    quickTipsButton = true;
}

VWarpWindow::~VWarpWindow()
{
    // At shut-down every object is released at once and the object goes by itself.
    if (Warp && IsObjectListed(Warp))
    {
        // The GPU resources go first, while the object is still listed; after RemoveObject the
        // pointer is not used again and is cleared.
        Warp->ReleaseGpuResources();
        RemoveObject(Warp);
    }
    Warp = nullptr;
    Selection.Clear();
}

bool VWarpWindow::IsOverlayRendered() { return Warp && Warp->Render.Value(); }

void VWarpWindow::WriteJson(JsonWriter& writer)
{
    writer.StartObject();
    WriteEditColour(writer);
    if (Warp) WriteEditorObject(writer, "Warping", *Warp);
    writer.EndObject();
}

void VWarpWindow::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadEditColour(value);
    // The keys are read into the object the window already holds; without that object, or without
    // a "Warping" entry, just the edit colour is taken over.
    if (const JsonValue* warping = FindEditorObject(value, "Warping"); warping && Warp) Warp->ReadJson(*warping);
    // The loaded grid may have fewer points than the one the selection was made on, so ids that no
    // longer name anything are dropped.
    Selection.Keep([this](int32_t id) { return IsValidId(id); });
}

// ---- selection --------------------------------------------------------------------------------

bool VWarpWindow::IsValidId(int32_t id) const
{
    if (!Warp || id < 0) return false;
    // The smaller of the two counts is the limit because a selected index is used both on the
    // point list and on the engine's control points.
    const int32_t count = static_cast<int32_t>(std::min(Warp->Points().size(), Warp->Engine->GetNumControlPoints()));
    if (id < kHandleIdStride) return id < count;
    // Reverses kHandleIdStride x (i + 1) + j: 20003 gives point 20003 / 10000 - 1 = 1 and handle
    // 3, while 10004 gives handle 4 and is refused. The + 1 keeps the handles of point 0 apart
    // from the plain point indices, which holds as long as there are no more than 10000 points.
    const int32_t point = id / kHandleIdStride - 1, k = id % kHandleIdStride;
    return point < count && k < 4;
}

const std::vector<int32_t>& VWarpWindow::SelectedIds()
{
    // The reference returned is to the live list, not a copy: changing Selection while walking it
    // would invalidate the walk.
    Selection.Keep([this](int32_t id) { return IsValidId(id); });
    return Selection.ids;
}

void VWarpWindow::SelectRect(const glm::vec2& start, const glm::vec2& end)
{
    if (!Warp || !Warp->InputTexture) return;
    // The commit works on the selected ids, so it has to come before they are cleared; otherwise
    // the nudged points would keep uncommitted values.
    EndNudgeRun();
    Selection.Clear();
    // The rectangle is in screen coordinates, so the points are placed with the origin that the
    // last DrawCanvas stored.
    const MappingImage image = PlaceImage(CanvasOrigin);
    const size_t count = std::min(Warp->Points().size(), Warp->Engine->GetNumControlPoints());
    for (size_t i = 0; i < count; ++i)
        if (InsideSelectRect(GridToScreen(image, Warp->Points()[i]->Position.Value()), start, end))
            Selection.Add(static_cast<int32_t>(i));
    if (!IsBezier(*Warp)) return;
    // Hidden helpers too: a border point's outward handle still has a position.
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k)
            if (InsideSelectRect(GridToScreen(image, Warp->Points()[i]->Handle(k).Value()), start, end))
                Selection.Add(kHandleIdStride * (static_cast<int32_t>(i) + 1) + k);
}

void VWarpWindow::EndNudgeRun()
{
    // Does nothing without an open run, so callers can use it ahead of every selection change.
    if (!Nudge.open) return;
    CommitSelection();
    Nudge.open = false;
}

void VWarpWindow::EndPointEdits()
{
    // Without its picture the canvas sees neither the handle's release nor the key coming up:
    // what the drag or the run moved is committed now, as its own undo step.
    const bool dragOpen = DragOpen;
    // The flag is copied and then cleared before the commit, so the next frame without an active
    // handle does not commit the same drag again.
    DragOpen = false;
    EndCutShortEdit(Nudge, dragOpen, [this] { CommitSelection(); });
}

void VWarpWindow::ClearSelection()
{
    // With Ctrl down a click extends the selection, so clearing is refused. Code that must replace
    // the selection while Ctrl is held has to write to Selection directly, as the arrow-key walk
    // does.
    if (IsControlDown) return;
    EndNudgeRun();
    Selection.Clear();
    if (Warp) Warp->Engine->DeselectControlPoint();
}

// ---- geometry ---------------------------------------------------------------------------------

MappingImage VWarpWindow::PlaceImage(glm::vec2 canvasPosition) const
{
    // The conditional may yield a temporary; binding it to a const reference keeps it alive to the
    // end of the method. Without a warp or an input the image is placed with a size of 0 x 0.
    const NodeTextureRef& input = Warp ? Warp->InputTexture : NodeTextureRef();
    return PlaceMappingImage(*this, canvasPosition, input ? input->GetWidth() : 0, input ? input->GetHeight() : 0);
}

glm::vec2 VWarpWindow::GridToScreen(const MappingImage& image, glm::vec2 g) const
{
    // The transform comes before the image placement: with Offset (0.1, 0) and Scale (0.5, 1),
    // grid point (1, 1) lands at (0.6, 1) of the image.
    return image.ToScreen(Warp->Offset.Value() + Warp->Scale.Value() * g);
}

// The step is in grid units, before Offset and Scale. It stores live values without committing
// them, and the callers on the canvas follow it with PushNodes.
void VWarpWindow::MoveSelection(glm::vec2 step)
{
    if (!Warp) return;
    const std::vector<int32_t>& ids = SelectedIds();
    const glm::vec2 offset = Warp->Offset.Value(), scale = Warp->Scale.Value();
    for (int32_t id : ids)
    {
        if (id < kHandleIdStride)
        {
            AdvancedWarpNode* point = Warp->Points()[static_cast<size_t>(id)];
            point->Position.Store(point->Position.Value() + step);
            bool ownHelperSelected = false;
            // Handles follow their point unless one of them is selected itself. In that case the
            // selected handles move through their own ids and the others stay put; moving all four
            // here as well would shift the selected ones twice.
            for (int k = 0; k < 4; ++k) ownHelperSelected |= Selection.Contains(kHandleIdStride * (id + 1) + k);
            if (!ownHelperSelected)
                for (int k = 0; k < 4; ++k) point->Handle(k).Store(point->Handle(k).Value() + step);
            // The engine works with transformed positions, so Offset and Scale are applied here
            // and not stored in the point.
            Warp->Engine->SetControlPoint(static_cast<size_t>(id), offset + scale * point->Position.Value());
            point->Position.NotifySecond();
        }
        else
        {
            AdvancedWarpNode* point = Warp->Points()[static_cast<size_t>(id / kHandleIdStride - 1)];
            VXProperty<glm::vec2>& handle = point->Handle(id % kHandleIdStride);
            handle.Store(handle.Value() + step);
            handle.NotifySecond();
        }
    }
}

void VWarpWindow::CommitSelection()
{
    if (!Warp) return;
    const std::vector<int32_t>& ids = SelectedIds();
    if (ids.empty()) return;
    // A run that moved nothing (a nudge over an image without area) leaves no undo step.
    bool pending = false;
    // A first pass looks for changes without touching anything, because opening the undo step
    // before knowing would leave an empty entry. For a selected point its four handles count too,
    // since they may have travelled with it.
    for (int32_t id : ids)
    {
        const bool isPoint = id < kHandleIdStride;
        const AdvancedWarpNode* point = Warp->Points()[static_cast<size_t>(isPoint ? id : id / kHandleIdStride - 1)];
        pending |= isPoint ? HasPendingEdit(*point) : IsPendingEdit(point->Handle(id % kHandleIdStride));
    }
    if (!pending) return;
    const glm::vec2 offset = Warp->Offset.Value(), scale = Warp->Scale.Value();
    ScopedUndoStep step("");
    Warp->RaiseEditCounter();
    for (int32_t id : ids)
    {
        if (id < kHandleIdStride)
        {
            AdvancedWarpNode* point = Warp->Points()[static_cast<size_t>(id)];
            point->Position.Commit();
            bool ownHelperSelected = false;
            // The same test as in MoveSelection, so the handles committed with the point are the
            // ones that moved with it; selected handles are committed through their own ids.
            for (int k = 0; k < 4; ++k) ownHelperSelected |= Selection.Contains(kHandleIdStride * (id + 1) + k);
            if (!ownHelperSelected)
                for (int k = 0; k < 4; ++k) point->Handle(k).Commit();
            Warp->Engine->SetControlPoint(static_cast<size_t>(id), offset + scale * point->Position.Value());
            point->Position.NotifySecond();
        }
        else
            Warp->Points()[static_cast<size_t>(id / kHandleIdStride - 1)]->Handle(id % kHandleIdStride).Commit();
    }
    Warp->RaiseEditCounter();
}

// ---- canvas -----------------------------------------------------------------------------------

void VWarpWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    (void)size;
    PrepareMappingCanvas(drawList);
    // Kept for SelectRect, which runs outside this method and needs the same image placement.
    CanvasOrigin = origin;
    if (!Warp) return;
    WarpBase& w = *Warp;
    if (!w.InputTexture)
    {
        // From here on no handles are submitted and no keys are read, so a gesture still open
        // could not end in the normal way.
        EndPointEdits();
        DrawConnectMessage(drawList, origin, false);
        return;
    }
    const MappingImage image = PlaceImage(origin);
    DrawMappingImage(drawList, image, MappingTextureId(w.InputTexture->GetId()));
    if (!DrivenByNode)
    {
        // A bypassed node still shows its picture but offers no handles, so open gestures end here
        // as well.
        EndPointEdits();
        DrawBypassMessage(drawList, image);
        return;
    }
    SelectedIds();  // stale ids (after an undo that shrank the grid) go before anything uses them

    const float r = MappingHandleRadius();
    const ImU32 colour = EditColourU32(EditColour);
    const bool bezier = IsBezier(w);
    if (!IsIdentity(w) && w.Background.Value())
        drawList->AddRect(Im(GridToScreen(image, glm::vec2(0.0f))), Im(GridToScreen(image, glm::vec2(1.0f))),
                          PaletteColorU32(kBackgroundPalette), 0.0f, ImDrawFlags_None, 2.0f);

    // The grid: within each column between vertical neighbours, within each row between columns.
    const size_t R = static_cast<size_t>(std::max(1, w.RowCount)), C = static_cast<size_t>(std::max(1, w.ColumnCount));
    // Taking the smallest of the three counts keeps each index below valid for the point list, the
    // engine and the grid, even if they disagree for a frame.
    const size_t count = std::min({w.Points().size(), w.Engine->GetNumControlPoints(), R * C});
    auto at = [&](size_t i) { return GridToScreen(image, w.Points()[i]->Position.Value()); };
    const ImU32 inverse = InverseEditColourU32(EditColour);
    for (size_t i = 0; i < count; ++i)
    {
        // Points are stored column by column, so i + 1 is the next row and i + R the next column.
        // With R = 4, point 5 connects to 6 and 9, while point 3 ends its column and gets no line
        // to 4.
        if (i % R + 1 < R && i + 1 < count) drawList->AddLine(Im(at(i)), Im(at(i + 1)), inverse, 2.0f);
        if (i + R < count) drawList->AddLine(Im(at(i)), Im(at(i + R)), inverse, 2.0f);
    }
    if (bezier)
        for (size_t i = 0; i < count; ++i)
            for (int k = 0; k < 4; ++k)
                if (w.HasHandle(i, k))
                    drawList->AddLine(Im(at(i)), Im(GridToScreen(image, w.Points()[i]->Handle(k).Value())), colour, 2.0f);

    // The handles, then the gestures on them.
    const HandleLook pointLook{2.0f * r, 1.5f * r, 2.0f, 0.0f, 1.0f, true};
    const HandleLook helperLook{1.5f * r, r, 2.0f, 0.0f, 1.0f, true};
    // Read before the clicks below are handled, so the frame around a newly clicked point appears
    // one draw later.
    const uint32_t warpSelected = w.Engine->GetSelectedControlPoint();
    bool anyActive = false;
    int32_t menuRequest = -1;
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t id = static_cast<int32_t>(i);
        const glm::vec2 centre = at(i);
        ImGui::PushID(id);
        const HandleResponse h = SubmitMappingHandle(centre, r);
        ImGui::PopID();
        if (h.rightClicked) menuRequest = id;
        if (h.activated)
        {
            // The click may change the selection, so a nudge run is committed first, while its ids
            // are still selected.
            EndNudgeRun();
            // Ctrl toggles one id. A plain click on an unselected point replaces the selection,
            // while one on a selected point leaves it as it is, so that a whole group can be
            // dragged by any of its members.
            if (IsControlDown)
                Selection.Toggle(id);
            else if (!Selection.Contains(id))
            {
                ClearSelection();
                Selection.Add(id);
            }
            // Must follow ClearSelection, which also deselects the engine's control point.
            w.Engine->SelectControlPoint(static_cast<uint32_t>(i));
        }
        anyActive |= h.active;
        DrawMappingHandle(drawList, centre, h, Selection.Contains(id), pointLook, colour);
        if (warpSelected == i)
            drawList->AddRect(Im(centre - glm::vec2(2.5f * r)), Im(centre + glm::vec2(2.5f * r)), colour, 0.0f,
                              ImDrawFlags_None, 2.0f);
        if (!bezier) continue;
        for (int k = 0; k < 4; ++k)
        {
            // A handle that the grid does not show here can be neither seen nor clicked, though
            // SelectRect may still have selected it.
            if (!w.HasHandle(i, k)) continue;
            // Point 2, handle 1 gives 10000 x 3 + 1 = 30001. The same number serves as the ImGui
            // id, so it cannot clash with that of a point.
            const int32_t helperId = kHandleIdStride * (id + 1) + k;
            const glm::vec2 hc = GridToScreen(image, w.Points()[i]->Handle(k).Value());
            ImGui::PushID(helperId);
            const HandleResponse hh = SubmitMappingHandle(hc, r, "warp_helper_pointX");
            ImGui::PopID();
            if (hh.activated)
            {
                EndNudgeRun();
                if (IsControlDown)
                    Selection.Toggle(helperId);
                else if (!Selection.Contains(helperId))
                {
                    ClearSelection();
                    Selection.Add(helperId);
                }
                // Clicking a handle makes its owning point the engine's selected one.
                w.Engine->SelectControlPoint(static_cast<uint32_t>(i));
            }
            anyActive |= hh.active;
            DrawMappingHandle(drawList, hc, hh, Selection.Contains(helperId), helperLook, colour);
        }
    }
    if (menuRequest >= 0)
    {
        // The index outlives the frame because the popup is drawn again on each frame until it
        // closes.
        mMenuPoint = menuRequest;
        // ImGui derives a popup's id from the current id stack, so this call and BeginPopup in
        // DrawPointMenu must both run outside any PushID of a single handle.
        ImGui::OpenPopup(kPointMenu);
    }
    if (mMenuPoint >= 0) DrawPointMenu(static_cast<size_t>(mMenuPoint));

    // Mouse: live moves while a handle drags, one undo entry when it is let go.
    if (!anyActive)
    {
        // The first frame without an active handle is the release. DragOpen is set after a real
        // movement only, so a plain click commits nothing.
        if (DragOpen && !Selection.Empty()) CommitSelection();
        DragOpen = false;
    }
    else if (!SelectedIds().empty())
    {
        glm::vec2 step(0.0f);
        const glm::vec2 d = HandleDragDelta(true);
        // The mouse delta is in pixels, whereas MoveSelection adds to untransformed grid values,
        // so Scale takes part in the conversion. When no step can be worked out, nothing moves and
        // the drag does not count as open.
        if (d != glm::vec2(0.0f) && image.DeltaToUnits(d, step, w.Scale.Value()))
        {
            DragOpen = true;
            MoveSelection(step);
            // MoveSelection hands the engine the moved points but not the handles, so the whole
            // grid is pushed after each live step.
            w.PushNodes();
        }
    }

    // Arrow keys: a run of nudges is one undo entry; Ctrl moves a single selection instead.
    glm::vec2 n(0.0f);
    const bool canvasHovered = ImGui::IsWindowHovered();
    // A Step moves the points live, Commit closes the run as one undo entry, and None leaves the
    // arrows free for the Ctrl walk.
    switch (Nudge.Update(canvasHovered, n))
    {
    case ArrowNudgeRun::Action::Step:
    {
        glm::vec2 step(0.0f);
        if (n != glm::vec2(0.0f) && !SelectedIds().empty() && image.DeltaToUnits(n, step, w.Scale.Value()))
        {
            MoveSelection(step);
            w.PushNodes();
        }
        break;
    }
    case ArrowNudgeRun::Action::Commit: CommitSelection(); break;
    case ArrowNudgeRun::Action::None:
    {
        // Keys meant for another window (a word jump in a text field) leave the points alone.
        if (!canvasHovered) break;
        const ArrowKey key = CtrlArrowPressed();
        const std::vector<int32_t>& ids = SelectedIds();
        // The walk needs one definite starting point, so it ignores an empty or multiple selection
        // and a selected handle.
        if (key == ArrowKey::None || ids.size() != 1 || ids[0] >= kHandleIdStride) break;
        const int32_t total = static_cast<int32_t>(count), rows = static_cast<int32_t>(R);
        if (total <= 0) break;
        // Copied out, because ids refers to the list that is overwritten below.
        int32_t b = ids[0];
        switch (key)
        {
        case ArrowKey::Up: b -= 1; break;
        case ArrowKey::Down: b += 1; break;
        case ArrowKey::Left: b -= rows; break;
        case ArrowKey::Right: b += rows; break;
        default: break;
        }
        // In C++ the remainder of a negative number is negative, hence the added total. With 16
        // points in 4 rows, Left from 2 gives -2 and wraps to 14, the same row in the last column;
        // Up from 4 gives 3, the bottom of the previous column.
        b = ((b % total) + total) % total;
        // Written directly because ClearSelection does nothing while Ctrl is held.
        Selection.ids.assign(1, b);
        w.Engine->SelectControlPoint(static_cast<uint32_t>(b));
        break;
    }
    }
}

void VWarpWindow::DrawPointMenu(size_t index)
{
    const float s = UiScale;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * s, 8.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * s, 8.0f * s));
    const bool open = ImGui::BeginPopup(kPointMenu, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav);
    // The styles are popped before the early return so that the stack stays balanced whether or
    // not the popup is open.
    ImGui::PopStyleVar(2);
    if (!open)
    {
        // Covers a popup that ImGui closed by itself, for instance after a click outside it;
        // DrawCanvas then stops calling this method.
        mMenuPoint = -1;
        return;
    }
    if (ImGui::MenuItem("Reset point"))
    {
        ResetPoint(index);
        ImGui::CloseCurrentPopup();
        mMenuPoint = -1;
    }
    else if (ImGui::IsKeyPressed(UiKey_Escape, false))
    {
        ImGui::CloseCurrentPopup();
        mMenuPoint = -1;
    }
    ImGui::EndPopup();
}

// ---- edits ------------------------------------------------------------------------------------

void VWarpWindow::CommitSplits(int32_t widthLevel, int32_t heightLevel)
{
    if (!Warp) return;
    widthLevel = std::clamp(widthLevel, kMinLevel, kMaxLevel);
    heightLevel = std::clamp(heightLevel, kMinLevel, kMaxLevel);
    const int32_t w0 = Warp->SplitsW.Value(), h0 = Warp->SplitsH.Value();
    // The levels are compared after clamping, so asking for 9 when the level is already 6 leaves
    // no undo step and keeps the selection.
    if (widthLevel == w0 && heightLevel == h0) return;
    {
        ScopedUndoStep step("");
        // One axis per resampling step: the width first, then the height.
        if (widthLevel != w0)
        {
            Warp->SplitsW.Set(widthLevel, PropFlag_Edit);
            // The new level is set first and the previous levels are passed in. Going from 2 x 2
            // to 3 x 4 calls ResampleGrid(2, 2) with the width at 3, then ResampleGrid(3, 2) with
            // the height at 4.
            Warp->ResampleGrid(w0, h0);
        }
        if (heightLevel != h0)
        {
            Warp->SplitsH.Set(heightLevel, PropFlag_Edit);
            Warp->ResampleGrid(Warp->SplitsW.Value(), h0);
        }
    }
    // The points are new: ids of the old grid mean nothing any more.
    Selection.Clear();
}

void VWarpWindow::MovePoint(size_t index, glm::vec2 position)
{
    if (!Warp || index >= Warp->Points().size()) return;
    ScopedUndoStep step("");
    AdvancedWarpNode* point = Warp->Points()[index];
    // Measured before the position is overwritten. Moving a point from (0.2, 0.5) to (0.3, 0.5)
    // takes a handle at (0.25, 0.5) to (0.35, 0.5).
    const glm::vec2 delta = position - point->Position.Value();
    point->Position.Set(position, PropFlag_Edit);
    // The handles travel with their point.
    for (int k = 0; k < 4; ++k) point->Handle(k).Set(point->Handle(k).Value() + delta, PropFlag_Edit);
    Warp->PushNodes();
}

void VWarpWindow::ResetPoint(size_t i)
{
    if (!Warp) return;
    const std::vector<AdvancedWarpNode*>& p = Warp->Points();
    const size_t R = static_cast<size_t>(std::max(1, Warp->RowCount)), C = static_cast<size_t>(std::max(1, Warp->ColumnCount));
    // The neighbour indices below reach up to a column away, so a point list shorter than rows x
    // columns is refused.
    if (i >= p.size() || R * C > p.size()) return;
    // The column is i / R and the row i % R, as the points are stored column by column.
    const size_t c = i / R, q = i % R;
    auto pos = [&](size_t k) { return p[k]->Position.Value(); };
    glm::vec2 t(0.0f);
    // The corners are tested first because they lack the neighbours used further down. In a 4 x 4
    // grid point 8 is on the top border and takes the mean of 4 and 12, and point 5 the mean of 4,
    // 6, 1 and 9. The neighbours' present positions count, so beside moved points the result is
    // not the place in an even grid.
    if (i == 0)
        t = {0.0f, 0.0f};
    else if (i == R - 1)
        t = {0.0f, 1.0f};
    else if (i == R * (C - 1))
        t = {1.0f, 0.0f};
    else if (i == R * C - 1)
        t = {1.0f, 1.0f};
    else if (q == 0 || q == R - 1)
        t = (pos(i - R) + pos(i + R)) * 0.5f;
    else if (c == 0 || c == C - 1)
        t = (pos(i - 1) + pos(i + 1)) * 0.5f;
    else
        t = (pos(i - 1) + pos(i + 1) + pos(i - R) + pos(i + R)) * 0.25f;
    AdvancedWarpNode* point = p[i];
    const glm::vec2 d = t - point->Position.Value();
    // Stored live first, so that HasPendingEdit can tell whether the reset changes anything before
    // an undo step is opened.
    point->Position.Store(point->Position.Value() + d);
    for (int k = 0; k < 4; ++k) point->Handle(k).Store(point->Handle(k).Value() + d);
    // A point already in its place makes no undo step.
    if (HasPendingEdit(*point))
    {
        ScopedUndoStep step("");
        Warp->RaiseEditCounter();
        point->Position.Commit();
        for (int k = 0; k < 4; ++k) point->Handle(k).Commit();
        point->Position.NotifySecond();
        Warp->RaiseEditCounter();
    }
    Warp->PushNodes();
}

void VWarpWindow::ResetBezierHelpers()
{
    if (!Warp) return;
    {
        ScopedUndoStep step("");
        // One step around the loop makes the whole reset a single undo; the points themselves keep
        // their positions.
        for (size_t i = 0; i < Warp->Points().size(); ++i) Warp->InitHandles(Warp->Points(), i, false);
    }
    Warp->PushNodes();
}

void VWarpWindow::ResetGrid(bool resetTransform)
{
    if (!Warp) return;
    {
        ScopedUndoStep step("");
        Warp->ResetGrid(resetTransform);
    }
    ClearSelection();
    // With Ctrl held ClearSelection keeps the ids; the grid is new, so the stale ones go.
    Selection.Keep([this](int32_t id) { return IsValidId(id); });
}

// ---- settings panel ---------------------------------------------------------------------------

void VWarpWindow::DrawSidePanel(unsigned options)
{
    (void)options;
    // Lives to the end of the method, so the panel is also closed by the early return below.
    ScopedEditorPanel panel(*this);
    DrawEditColourUi();
    if (!Warp || !ImGui::CollapsingHeader("Setup", ImGuiTreeNodeFlags_DefaultOpen)) return;
    WarpBase& w = *Warp;
    const float s = UiScale;

    CheckboxProperty("Antialiasing", w.Smaa);
    Tip("Apply Anti-Aliasing.");

    // The split fields keep their own value while typed into and commit when left.
    const char* splitLabels[2] = {"Width splits##mwarp", "Height splits##mwarp"};
    const char* splitTips[2] = {"Adjust the number of mesh grid columns.", "Adjust the number of mesh grid rows."};
    for (int axis = 0; axis < 2; ++axis)
    {
        const int32_t current = axis == 0 ? w.SplitsW.Value() : w.SplitsH.Value();
        // While the field is not being edited it follows the property, which brings in undo,
        // loading and clamping: typing 12 commits level 6, and the next frame shows 6.
        if (!mSplitEditing[axis]) mSplitEdit[axis] = current;
        const bool changed = ImGui::InputInt(splitLabels[axis], &mSplitEdit[axis], 1, 6);
        mSplitEditing[axis] = ImGui::IsItemActive();
        // A typed value is committed when the field is left, since each commit resamples the grid
        // and clears the selection. The second condition catches a change that arrives while the
        // field is not active.
        if (ImGui::IsItemDeactivatedAfterEdit() || (changed && !mSplitEditing[axis]))
        {
            if (axis == 0)
                CommitSplits(mSplitEdit[0], w.SplitsH.Value());
            else
                CommitSplits(w.SplitsW.Value(), mSplitEdit[1]);
            mSplitEditing[axis] = false;
        }
        Tip(splitTips[axis]);
    }

    // The engine holds transformed positions, so a change of Offset or Scale means sending it the
    // whole grid again.
    if (DragVec2Property("Offset", w.Offset, 0.01f)) w.PushNodes();
    Tip("Adjust the offset of the entire grid.");
    if (DragVec2Property("Scale", w.Scale, 0.01f)) w.PushNodes();
    Tip("Adjust the scale of the entire grid.");
    CheckboxProperty("Draw background", w.Background, !IsIdentity(w));
    Tip("If checked, the original texture is going to be rendered underneath the warped one. Enabled only if "
        "Offset and Scale are adjusted.");

    // Keeps the index within the three labels; the property itself is not changed by this.
    int mode = std::clamp(w.Mode.Value(), 0, 2);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * s, 8.0f * s));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * s, 8.0f * s));
    const bool modeChosen = ImGui::Combo("Mode##wmode", &mode, kModeLabels, 3);
    ImGui::PopStyleVar(2);
    if (modeChosen)
    {
        ScopedUndoStep step("");
        w.Mode.Set(mode, PropFlag_Edit);
        // Inside the same undo step, so that undoing the mode change also takes back handles that
        // were filled in for it.
        w.InitHandlesIfUnset();
        // The engine keeps its own mode, so setting the property alone would not change the warp.
        w.Engine->SetMode(mode);
        w.Engine->SetDirty();
    }
    if (ImGui::IsItemHovered())
        DelayedTooltipLines("Warp mode",
                            {"Catmul-Rom is non-linear mode, Linear warps in a linear way and Bezier allows you to "
                             "adjust the curvature manually."},
                            false, PaletteColorU32(30));
    if (IsBezier(w) && ImGui::Button("Reset Bezier helpers", ImVec2(-1.0f, 24.0f * s))) ResetBezierHelpers();

    if (CheckboxProperty("Render mesh##mwarp", w.Render)) w.OnPropertyChanged(WarpBase::Prop_Render);
    Tip("If checked, the mesh grid is going to be rendered onto the texture.");
    if (w.Render.Value())
    {
        if (DragIntProperty("Helper size##mwarp", w.RenderSize, 1.0f, 1, 128)) w.OnPropertyChanged(WarpBase::Prop_RenderSize);
        Tip("Adjusts the size of the rendered grid points.");
    }

    int downscale = w.Downscale.Value();
    if (ImGui::InputInt("Details downsample", &downscale, 1, 128))
    {
        downscale = std::clamp(downscale, kMinDownscale, kMaxDownscale);
        // Stepping below 1 or above 128 clamps back to the present value and must not leave an
        // undo step.
        if (downscale != w.Downscale.Value())
        {
            ScopedUndoStep step("");
            w.Downscale.Set(downscale, PropFlag_Edit);
            w.OnPropertyChanged(WarpBase::Prop_Downscale);
        }
    }
    Tip("Controls the smoothness of warp curves. The lower the value, the smoother the curve, but also the longer "
        "the calculation time.");

    ImGui::Separator();
    // Read once, after the Offset and Scale fields, so both buttons follow the same state for this
    // frame even if the first one resets the grid.
    const bool identity = IsIdentity(w);
    if (!identity && ImGui::Button("Reset grid", ImVec2(-1.0f, 24.0f * s))) ResetGrid(false);
    if (ImGui::Button(identity ? "Reset" : "Reset everything", ImVec2(-1.0f, 24.0f * s))) ResetGrid(true);
}
