// The editing surface of the warp-and-blend object, run once per frame by its editor window:
// the settings panel ("Warping", "Softedge"), picking and dragging of warp points and blend
// boundaries, the rubber band, arrow-key nudges and navigation, and the canvas drawing. A drag
// or a nudge run is one undo step: one snapshot when it starts, one commit when it ends.
#include "mapping/WarpAndBlend.h"

#include "core/object/UndoController.h"
#include "ui/KeyboardState.h"
#include "ui/PropertyEditors.h"
#include "ui/NumericFields.h"
#include "ui/UiStyle.h"
#include "ui/windows/MappingEditorFrame.h"

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
const char* const kWarpAndBlendEditingModeLabels[] = {"Catmul-Rom", "Linear"};
constexpr int kUiLevelLimit = 32;

ImVec2 V(glm::vec2 p) { return ImVec2(p.x, p.y); }
glm::vec2 G(ImVec2 p) { return glm::vec2(p.x, p.y); }
ImU32 U32(const glm::vec4& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

bool KeyPressedOnce(int key) { return ImGui::IsKeyPressed(key, false); }
bool MouseMoved()
{
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    return d.x != 0.0f || d.y != 0.0f;
}
// The canvas window is hovered, also while one of its items (a handle) is held.
bool CanvasHovered() { return ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem); }

// The largest level of one axis whose grid, with the other axis at its level, stays within the
// engine's point limit; the steppers offer no more.
int LargestLevel(int otherLevel)
{
    int level = kUiLevelLimit;
    while (level > 0 && static_cast<size_t>(WarpAndBlend::PointsForLevel(level)) *
                                static_cast<size_t>(WarpAndBlend::PointsForLevel(otherLevel)) >
                            warping::Warp::kMaxControlPoints)
        --level;
    return level;
}
}  // namespace

// ---- selection ----------------------------------------------------------------------------------

void WarpAndBlend::ClearTarget()
{
    TargetEntry = -1;
    TargetIsBlend = false;
    Kind = EditKind_None;
}

void WarpAndBlend::EndOpenEdits()
{
    if (!Dragging && !Nudging) return;
    if (Kind == EditKind_Blend)
        BlendPoints.Commit();
    else if (Kind == EditKind_GridPoint || Kind == EditKind_CornerPoint)
        Points.CommitMoves();
    // The rest of a press whose drag ended here moves nothing.
    if (Dragging) HeldPressIgnored = true;
    Dragging = Nudging = false;
}

void WarpAndBlend::ClearSelections()
{
    // A click that clears the selection while an arrow key still runs a nudge ends the run
    // here, as its own undo step: without a target the nudge would never see its keys let go,
    // and would hold back every click, band and drag from then on.
    EndOpenEdits();
    for (auto& e : Points.Entries) e.selected = false;
    for (auto& b : BlendPoints.Points) b.selected = false;
    ClearTarget();
}

void WarpAndBlend::SelectAsTarget(size_t entry)
{
    if (entry >= Points.Entries.size()) return;
    Points.Entries[entry].selected = true;
    TargetEntry = static_cast<int32_t>(entry);
    TargetIsBlend = false;
    Kind = IsCorner(static_cast<size_t>(Points.Entries[entry].index)) ? EditKind_CornerPoint : EditKind_GridPoint;
}

void WarpAndBlend::SetBlendTarget(int k)
{
    TargetEntry = std::clamp(k, 0, 3);
    TargetIsBlend = true;
    Kind = EditKind_Blend;
}

int32_t WarpAndBlend::TargetIndex() const
{
    if (!TargetIsPoint() || static_cast<size_t>(TargetEntry) >= Points.Entries.size()) return -1;
    return Points.Entries[static_cast<size_t>(TargetEntry)].index;
}

bool WarpAndBlend::TargetIsCorner() const
{
    const int32_t index = TargetIndex();
    return index >= 0 && IsCorner(static_cast<size_t>(index));
}

glm::vec2 WarpAndBlend::Shown(glm::vec2 O, glm::vec2 S, size_t index) const
{
    return O + Engine->GetControlPoint(index) * S;
}

glm::vec2 WarpAndBlend::BlendHandle(int k) const
{
    const glm::vec4 e = Engine->Edges;
    switch (k)
    {
    case 0: return {e[0], 0.5f};
    case 1: return {0.5f, e[1]};
    case 2: return {e[2], 0.5f};
    default: return {0.5f, e[3]};
    }
}

glm::vec2 WarpAndBlend::BlendAnchor(int k)
{
    switch (k)
    {
    case 0: return {0.0f, 0.5f};
    case 1: return {0.5f, 0.0f};
    case 2: return {1.0f, 0.5f};
    default: return {0.5f, 1.0f};
    }
}

// ---- keys and the rubber band -------------------------------------------------------------------

void WarpAndBlend::HandleCanvasKeys(glm::vec2 O, glm::vec2 S)
{
    if (HeldPressIgnored && !ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsMouseReleased(ImGuiMouseButton_Left))
        HeldPressIgnored = false;
    if (RectanglePending)
    {
        ApplyRectSelection(O, S);
        RectanglePending = false;
        Interacted = true;
    }
    // Ctrl+A typed into a field selects the field's text: taking every point then would move the
    // target under the field, and the number typed next would land on another point. A drag or
    // an arrow-key run moves the points it took at its start and undoes only those: taking
    // every point in the middle of one would move points that no undo puts back.
    if (IsControlDown && !ImGui::GetIO().WantTextInput && !Dragging && !Nudging && KeyPressedOnce('a'))
        for (size_t e = 0; e < Points.Entries.size(); ++e) SelectAsTarget(e);

    // Shift with an arrow typed into a field is the field's (its text selection).
    if (!ImGui::IsWindowHovered() || !HasTarget() || Dragging || Nudging || IsControlDown || !IsShiftDown ||
        ArrowKeysTakenByField())
        return;
    const int keys[4] = {UiKey_Left, UiKey_Up, UiKey_Right, UiKey_Down};
    for (int k = 0; k < 4; ++k)
    {
        if (!KeyPressedOnce(keys[k])) continue;
        if (TargetIsBlend)
        {
            SetBlendTarget(k);
            continue;
        }
        const int32_t old = TargetIndex();
        const size_t oldEntry = static_cast<size_t>(TargetEntry);
        ClearSelections();
        if (old < 0) return;
        const size_t R = Rows(), C = Columns(), place = PlaceOf(static_cast<size_t>(old));
        const size_t c = place / R, r = place % R;
        long nc = static_cast<long>(c), nr = static_cast<long>(r);
        if (k == 0) --nc;
        if (k == 2) ++nc;
        if (k == 1) --nr;
        if (k == 3) ++nr;
        size_t chosen = oldEntry;
        if (nc >= 0 && nr >= 0 && static_cast<size_t>(nc) < C && static_cast<size_t>(nr) < R)
        {
            const size_t index = IndexAtPlace(static_cast<size_t>(nc) * R + static_cast<size_t>(nr));
            for (size_t e = 0; e < Points.Entries.size(); ++e)
                if (Points.Entries[e].index == static_cast<int32_t>(index)) chosen = e;
        }
        SelectAsTarget(chosen);
        return;
    }
}

void WarpAndBlend::ApplyRectSelection(glm::vec2 O, glm::vec2 S)
{
    if (Dragging || Nudging) return;
    if (!IsShiftDown && !IsControlDown) ClearSelections();
    const glm::vec2 a(SelectionRect[0], SelectionRect[1]), b(SelectionRect[2], SelectionRect[3]);
    for (size_t e = 0; e < Points.Entries.size(); ++e)
    {
        auto& entry = Points.Entries[e];
        if (!InsideSelectRect(Shown(O, S, static_cast<size_t>(entry.index)), a, b)) continue;
        if (IsControlDown)
        {
            if (!entry.selected) continue;
            entry.selected = false;
            if (TargetIsPoint() && TargetEntry == static_cast<int32_t>(e)) ClearTarget();
        }
        else
        {
            entry.selected = true;
            if (!HasTarget()) SelectAsTarget(e);
        }
    }
}

// ---- warp points --------------------------------------------------------------------------------

void WarpAndBlend::InteractWarpPoints(glm::vec2 O, glm::vec2 S)
{
    if (!Engine->WarpEnabled)
    {
        Interacted = false;
        return;
    }
    const float r = MappingHandleRadius();
    for (size_t e = 0; e < Points.Entries.size(); ++e)
    {
        auto& entry = Points.Entries[e];
        ImGui::PushID(static_cast<int>(e));
        const HandleResponse handle = SubmitMappingHandle(Shown(O, S, static_cast<size_t>(entry.index)), r);
        const bool hovered = handle.hovered;
        entry.secondState = hovered;
        if (!Dragging && !Nudging && !HeldPressIgnored)
        {
            const bool isTarget = TargetIsPoint() && TargetEntry == static_cast<int32_t>(e);
            if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left))
            {
                Interacted = true;
                if (!entry.selected)
                {
                    if (!IsShiftDown && !IsControlDown) ClearSelections();
                    SelectAsTarget(e);
                }
                else if (isTarget)
                {
                    entry.selected = false;
                    ClearTarget();
                }
                else
                    SelectAsTarget(e);
            }
            else if (handle.active && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
            {
                if (!entry.selected) ClearSelections();
                SelectAsTarget(e);
                Dragging = true;
                DragStart = G(ImGui::GetIO().MousePos);
                AppliedDrag = glm::vec2(0.0f);
                Points.SnapshotSelected(TargetIsCorner());
            }
        }
        ImGui::PopID();
    }
    if ((Kind == EditKind_GridPoint || Kind == EditKind_CornerPoint) && Dragging &&
        ImGui::IsMouseReleased(ImGuiMouseButton_Left))
    {
        Interacted = true;
        Points.CommitMoves();
        Dragging = false;
    }
    DragWarpPoints(S);
}

void WarpAndBlend::DragWarpPoints(glm::vec2 S)
{
    if (Kind != EditKind_GridPoint && Kind != EditKind_CornerPoint) return;
    // Moves the selected points of the target's class (corners or grid points) by d.
    auto moveSelected = [&](glm::vec2 d) {
        const bool corners = TargetIsCorner();
        bool moved = false;
        for (const auto& entry : Points.Entries)
        {
            if (!entry.selected || IsCorner(static_cast<size_t>(entry.index)) != corners) continue;
            Engine->MoveControlPoint(static_cast<size_t>(entry.index), d);
            moved = true;
        }
        if (moved) Points.NotifySecond();
    };
    // Arrows typed into a field move its text cursor only, also while the pointer rests over the
    // canvas; a run under way ends there as its own step, as when the canvas is left.
    if (!CanvasHovered() || (!Dragging && ArrowKeysTakenByField()))
    {
        if (Nudging)
        {
            Points.CommitMoves();
            Nudging = false;
        }
        return;
    }
    if (Dragging)
    {
        if (!MouseMoved() || S.x <= 0.0f || S.y <= 0.0f) return;
        glm::vec2 d = G(ImGui::GetMouseDragDelta(ImGuiMouseButton_Left)) / S;
        if (IsShiftDown) d = std::abs(d.y) <= std::abs(d.x) ? glm::vec2(d.x, 0.0f) : glm::vec2(0.0f, d.y);
        moveSelected(d - AppliedDrag);
        AppliedDrag = d;
        return;
    }
    ImVec2 nudge(0.0f, 0.0f);
    GetArrowKeyNudge(nudge);
    const bool zero = nudge.x == 0.0f && nudge.y == 0.0f;
    if (!Nudging)
    {
        if (zero || (IsShiftDown && !IsControlDown)) return;
        Points.SnapshotSelected(TargetIsCorner());
        Nudging = true;
    }
    if (zero)
    {
        if (AnyArrowKeyHeld()) return;
        Points.CommitMoves();
        Nudging = false;
        return;
    }
    const glm::vec2 pixels = OutputFbo ? glm::vec2(static_cast<float>(OutputFbo->GetWidth()), static_cast<float>(OutputFbo->GetHeight())) : S;
    if (pixels.x <= 0.0f || pixels.y <= 0.0f) return;
    moveSelected(G(nudge) / pixels);
}

// ---- blend boundaries ---------------------------------------------------------------------------

void WarpAndBlend::InteractBlendPoints(glm::vec2 O, glm::vec2 S)
{
    if (!SEnabled.Value()) return;
    const float R = BlendHandleRadius;
    ImGui::PushID("blend");
    for (int k = 0; k < 4; ++k)
    {
        auto& point = BlendPoints.Points[static_cast<size_t>(k)];
        ImGui::PushID(k);
        const HandleResponse handle = SubmitMappingHandle(O + BlendHandle(k) * S, R, "blend_point");
        const bool hovered = handle.hovered;
        point.secondState = hovered;
        if (!Dragging && !Nudging && !HeldPressIgnored)
        {
            if (hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left))
            {
                Interacted = true;
                if (!IsShiftDown && !IsControlDown)
                {
                    if (!point.selected) ClearSelections();
                    SetBlendTarget(k);
                }
            }
            else if (handle.active && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
            {
                if (!point.selected) ClearSelections();
                SetBlendTarget(k);
                Dragging = true;
                AppliedDrag = glm::vec2(0.0f);
            }
        }
        ImGui::PopID();
    }
    ImGui::PopID();
    if (Kind == EditKind_Blend && Dragging && ImGui::IsMouseReleased(ImGuiMouseButton_Left))
    {
        Interacted = true;
        Dragging = false;
        BlendPoints.Commit();
    }
    DragBlendPoints(S);
}

void WarpAndBlend::DragBlendPoints(glm::vec2 S)
{
    if (Kind != EditKind_Blend || !TargetIsBlend) return;
    const int k = std::clamp(TargetEntry, 0, 3);
    const bool horizontal = k == 0 || k == 2;
    float& v = BlendPoints.Points[static_cast<size_t>(k)].value;
    // As for the points: arrows typed into a field are the field's.
    if (!CanvasHovered() || (!Dragging && ArrowKeysTakenByField()))
    {
        if (Nudging)
        {
            BlendPoints.Commit();
            Nudging = false;
        }
        return;
    }
    if (Dragging)
    {
        if (!MouseMoved() || S.x <= 0.0f || S.y <= 0.0f) return;
        // Measured from the press, so that the frames before the drag threshold count too.
        const glm::vec2 d = G(ImGui::GetMouseDragDelta(ImGuiMouseButton_Left)) / S;
        const glm::vec2 step = d - AppliedDrag;
        AppliedDrag = d;
        v = std::clamp(v + (horizontal ? step.x : step.y), 0.0f, 1.0f);
    }
    else
    {
        ImVec2 nudge(0.0f, 0.0f);
        GetArrowKeyNudge(nudge);
        const bool zero = nudge.x == 0.0f && nudge.y == 0.0f;
        if (!Nudging)
        {
            if (zero || (IsShiftDown && !IsControlDown)) return;
            Nudging = true;
        }
        if (zero)
        {
            if (AnyArrowKeyHeld()) return;
            BlendPoints.Commit();
            Nudging = false;
            return;
        }
        const glm::vec2 pixels = OutputFbo ? glm::vec2(static_cast<float>(OutputFbo->GetWidth()), static_cast<float>(OutputFbo->GetHeight())) : S;
        if (pixels.x <= 0.0f || pixels.y <= 0.0f) return;
        v = std::clamp(v + (horizontal ? nudge.x / pixels.x : nudge.y / pixels.y), 0.0f, 1.0f);
    }
    BlendPoints.ApplyToWarp();
    BlendPoints.NotifySecond();
}

// ---- drawing --------------------------------------------------------------------------------------

void WarpAndBlend::DrawWarpPoints(ImDrawList* dl, glm::vec2 O, glm::vec2 S, const glm::vec4& colour)
{
    if (!Engine->WarpEnabled || !dl) return;
    const float r = MappingHandleRadius();
    const ImU32 C = U32(colour), highlight = PaletteColorU32(3);
    for (size_t e = 0; e < Points.Entries.size(); ++e)
    {
        const auto& entry = Points.Entries[e];
        const glm::vec2 P = Shown(O, S, static_cast<size_t>(entry.index));
        const bool marked = entry.selected || (TargetIsPoint() && TargetEntry == static_cast<int32_t>(e));
        if (!IsCorner(static_cast<size_t>(entry.index)))
        {
            if (marked)
                dl->AddRectFilled(V(P - glm::vec2(r + 1.0f)), V(P + glm::vec2(r + 1.0f)), highlight);
            else
                dl->AddRect(V(P - glm::vec2(r)), V(P + glm::vec2(r)), C, 0.0f, 0, entry.secondState ? 2.0f : 1.0f);
        }
        else if (marked)
            dl->AddCircleFilled(V(P), r + 2.0f, highlight);
        else if (entry.secondState)
            dl->AddCircle(V(P), r + 1.0f, C, 12, 2.0f);
        else
            dl->AddCircle(V(P), r + 1.0f, C, 0, 1.0f);
    }
    DrawMesh(dl, O, S, colour);
}

void WarpAndBlend::DrawMesh(ImDrawList* dl, glm::vec2 O, glm::vec2 S, const glm::vec4& colour)
{
    const size_t C = Columns(), R = Rows(), N = C * R;
    if (N < 4 || Engine->GetNumControlPoints() < N) return;
    auto at = [&](size_t place) { return V(Shown(O, S, IndexAtPlace(place))); };
    const ImU32 E = EditColourU32(Engine->EditColour);
    for (size_t c = 0; c < C; ++c)
        for (size_t r = 0; r + 1 < R; ++r) dl->AddLine(at(c * R + r), at(c * R + r + 1), E, 1.0f);
    for (size_t r = 0; r < R; ++r)
        for (size_t c = 0; c + 1 < C; ++c) dl->AddLine(at(c * R + r), at((c + 1) * R + r), E, 1.0f);
    const ImU32 quad = U32(colour);
    const size_t ul = 0, bl = R - 1, ur = N - R, br = N - 1;
    dl->AddLine(at(ul), at(bl), quad, 2.0f);
    dl->AddLine(at(ul), at(ur), quad, 2.0f);
    dl->AddLine(at(br), at(bl), quad, 2.0f);
    dl->AddLine(at(br), at(ur), quad, 2.0f);
}

void WarpAndBlend::DrawBlendPoints(ImDrawList* dl, glm::vec2 O, glm::vec2 S, const glm::vec4& colour)
{
    if (!SEnabled.Value() || !dl) return;
    const float r = MappingHandleRadius(), R = BlendHandleRadius;
    // The handles' colour inverted back: the edit colour itself.
    const ImU32 B = InverseEditColourU32(glm::vec3(colour));
    const ImU32 highlight = PaletteColorU32(3);
    for (int k = 0; k < 4; ++k)
    {
        const auto& point = BlendPoints.Points[static_cast<size_t>(k)];
        const ImVec2 anchor = V(O + BlendAnchor(k) * S), handle = V(O + BlendHandle(k) * S);
        dl->AddCircleFilled(anchor, r, B);
        dl->AddLine(handle, anchor, B, 1.0f);
        if (point.selected || (TargetIsBlend && TargetEntry == k))
            dl->AddCircleFilled(handle, R, highlight);
        else
            dl->AddCircle(handle, R, B, 0, point.secondState ? 2.0f : 1.0f);
    }
}

// ---- settings panel -----------------------------------------------------------------------------

void WarpAndBlend::ResetWarp()
{
    ScopedUndoStep step("");
    CommitSplits(glm::ivec2(0));
    Points.SnapshotAll();
    Bounds = {0.0f, 0.0f, 1.0f, 1.0f};
    const glm::vec2 corners[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (size_t i = 0; i < 4; ++i) Engine->SetControlPoint(i, corners[i]);
    Points.CommitAll();
}

void WarpAndBlend::ResetBlend()
{
    ScopedUndoStep step("");
    const float initial[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; ++k) BlendPoints.Points[static_cast<size_t>(k)].value = initial[k];
    BlendPoints.Commit();
    BlendPoints.ApplyToWarp();
    LuminanceValue.Set(0.5f, PropFlag_Edit);
    Engine->SetBlendLuminance(LuminanceValue.Value());
    Exponent.Set(2.0f, PropFlag_Edit);
    Engine->SetBlendExponent(std::clamp(Exponent.Value(), 1.0f, 100.0f));
}

void WarpAndBlend::DrawSettingsPanel()
{
    if (ImGui::CollapsingHeader("Warping", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (CheckboxProperty("Enable##warping", WEnabled))
        {
            Engine->WarpEnabled = WEnabled.Value();
            Engine->ShowGrid = WEnabled.Value() && Helpers.Value();
            RefreshWarp();
        }
        if (WEnabled.Value())
        {
            const glm::ivec2 s = Splits.Value();
            int width = s.x, height = s.y;
            const int lo = 0, hiX = LargestLevel(s.y), hiY = LargestLevel(s.x);
            if (InputIntStepper("Width splits", &width, &lo, &hiX, "%d")) CommitSplits({width, s.y});
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Adjust the number of mesh grid columns.");
            if (InputIntStepper("Height splits", &height, &lo, &hiY, "%d")) CommitSplits({Splits.Value().x, height});
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("Adjust the number of mesh grid rows.");

            int mode = std::clamp(Mode.Value(), 0, 1);
            if (ImGui::Combo("Mode##wmode", &mode, kWarpAndBlendEditingModeLabels, 2))
            {
                Mode.Set(mode, PropFlag_Edit);
                Engine->SetMode(mode);
                Engine->SetDirty();
            }
            if (ImGui::Button("Reset warp", ImVec2(-1.0f, 0.0f))) ResetWarp();
            if (CheckboxProperty("Render mesh", Helpers)) Engine->ShowGrid = WEnabled.Value() && Helpers.Value();
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("If checked, the mesh grid is going to be rendered onto the texture.");
            if (Helpers.Value())
            {
                if (DragIntProperty("Helper size##cap", HelpersSize, 1.0f, INT_MIN, INT_MAX))
                    Engine->MarkerRadius = HelpersSize.Value();
                if (ImGui::IsItemDeactivatedAfterEdit()) Engine->ReleaseControlPointBatch();
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("Adjusts the size of the rendered grid points.");
            }
            if (HasTarget())
            {
                ImGui::Separator();
                ImGui::TextUnformatted("Manual edit:");
                ImGui::PushID("ManualEdit");
                if (TargetIsBlend)
                {
                    auto& point = BlendPoints.Points[static_cast<size_t>(std::clamp(TargetEntry, 0, 3))];
                    if (ImGui::DragFloat("Value", &point.value, 0.01f, 0.0f, 1.0f, "%.3f")) BlendPoints.ApplyToWarp();
                    if (ImGui::IsItemDeactivatedAfterEdit()) BlendPoints.Commit();
                }
                else if (const int32_t index = TargetIndex(); index >= 0)
                {
                    glm::vec2 p = Engine->GetControlPoint(static_cast<size_t>(index));
                    const bool changed = ImGui::DragFloat2("XY", &p.x, 0.01f, 0.0f, 0.0f, "%.3f");
                    // Going from the x number straight to the y activates the pair again with
                    // no end of the first edit in between: the place before the first number
                    // stays the one the step undoes to, or the first number had no undo at all.
                    const bool pending =
                        ManualEditOpen && Points.Previous.size() == 1 && Points.Previous.front().index == index;
                    if (ImGui::IsItemActivated() && !pending)
                    {
                        const glm::vec2 raw = Engine->GetControlPointRaw(static_cast<size_t>(index));
                        Points.Previous = {{raw.x, raw.y, index}};
                        ManualEditOpen = false;
                    }
                    if (changed)
                    {
                        Engine->SetControlPoint(static_cast<size_t>(index), p);
                        ManualEditOpen = true;
                    }
                    if (ImGui::IsItemDeactivatedAfterEdit())
                    {
                        Points.CommitMoves();
                        ManualEditOpen = false;
                    }
                }
                ImGui::PopID();
            }
        }
    }
    if (ImGui::CollapsingHeader("Softedge", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (CheckboxProperty("Enable##softedge", SEnabled)) Engine->SoftEdge = SEnabled.Value();
        if (SEnabled.Value())
        {
            const bool luminance = DragFloatProperty("Luminance", LuminanceValue, 1.0f, nullptr, nullptr, "%.3f");
            if (luminance || ImGui::IsItemDeactivatedAfterEdit()) Engine->SetBlendLuminance(LuminanceValue.Value());
            const float lo = 0.0f, hi = 3.4028235e38f;
            const bool exponent = DragFloatProperty("Exponent", Exponent, 0.005f, &lo, &hi, "%.3f");
            if (exponent || ImGui::IsItemDeactivatedAfterEdit())
                Engine->SetBlendExponent(std::clamp(Exponent.Value(), 1.0f, 100.0f));
            if (ImGui::Button("Reset blend", ImVec2(-1.0f, 0.0f))) ResetBlend();
        }
    }
}
