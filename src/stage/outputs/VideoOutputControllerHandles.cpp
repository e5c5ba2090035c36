// The output maps' area handles: what the mouse and the keyboard do to the areas drawn on the
// two panes. Handles are invisible buttons placed over the drawn areas each frame; the first
// one submitted under the mouse wins, so an owner's moving areas go first, topmost first.
// Every mouse gesture becomes one undo step when the button is released.
#include "stage/outputs/VideoOutputController.h"

#include "core/object/UndoController.h"
#include "core/util/DragDropState.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/ViewZoom.h"
#include "stage/outputs/AreaToolbar.h"
#include "stage/outputs/ContentObject.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/MapsPaneDrawing.h"
#include "stage/ContentDrawing.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageHierarchy.h"
#include "stage/ViewportActor.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace
{
// The handles' metrics grow with the user-interface scale, as the drawing does.
float ButtonSide() { return 20.0f * UiScale; }
float HandleHalf() { return 4.0f * UiScale; }
float LabelGap() { return 8.0f * UiScale; }
constexpr float kBandMinLength = 10.0f;
constexpr uint32_t kEverySelection = SelectionSet_Objects | SelectionSet_TimelineElements | SelectionSet_Assets |
                                     SelectionSet_OutputMaps | SelectionSet_GlobalVariables | SelectionSet_CanvasMaps;

ImVec2 V(glm::vec2 p) { return ImVec2(p.x, p.y); }
glm::vec2 G(ImVec2 p) { return glm::vec2(p.x, p.y); }

// The screen position of a relative point of an area's owner.
glm::vec2 OnScreen(glm::vec2 origin, const ContentArea& area, glm::vec2 p) { return origin + p * area.ViewScale; }

// Walk from the last area to the first: the moving ones first, then the others.
template <class Area>
std::vector<Area*> PriorityOrder(const std::vector<Area*>& areas)
{
    std::vector<Area*> first, second;
    for (auto it = areas.rbegin(); it != areas.rend(); ++it)
        ((*it)->HoverCode == 1 || (*it)->SelectMode == 1 ? first : second).push_back(*it);
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

void DragArrow()
{
    ImGuiIO& io = ImGui::GetIO();
    ImGui::GetForegroundDrawList()->AddLine(io.MouseClickedPos[0], io.MousePos, ImGui::GetColorU32(ImGuiCol_ButtonActive),
                                            2.0f);
}

bool MovedThisFrame()
{
    const ImVec2 d = ImGui::GetIO().MouseDelta;
    return ImGui::IsMouseDragging(ImGuiMouseButton_Left) && (d.x != 0.0f || d.y != 0.0f);
}

// The arrow that carries an area to the other pane, on its button's square: the atlas's arrow,
// or a drawn one where the program has no atlas.
void DrawAreaArrowIcon(ImDrawList* dl, ImVec2 lo, ImVec2 hi, ImU32 tint)
{
    // The square is drawn on the pane's own window, the list the atlas icon goes to.
    if (IconAtlasTexture)
    {
        DrawAtlasIcon(IconAtlasTexture, lo, hi - lo, ImVec2(0.0f, 0.0f), 51, tint);
        return;
    }
    dl->AddTriangleFilled(ImVec2(hi.x - 4, lo.y + 4), ImVec2(hi.x - 4, hi.y - 4), ImVec2(lo.x + 4, hi.y - 4), tint);
}

bool NoPopupOpen() { return !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

template <class Area>
void CollectSelected(const std::vector<Area*>& areas, std::vector<Area*>& out)
{
    for (Area* a : areas)
        if (a->SelectMode == 1) out.push_back(a);
}
}  // namespace

bool OutputMapObjectDisabled(const ViewportActor* object)
{
    return IsContentSourceDisabled(object);
}

// ---- snapping and drags ---------------------------------------------------------------------

namespace
{
void FillSnapPoints(std::vector<glm::vec2>& points, const std::vector<ContentArea*>& others)
{
    points = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}, {0.5f, 0.5f}};
    for (ContentArea* a : others)
    {
        if (a->SelectMode != 0) continue;
        for (const glm::vec2& c : a->CornerCache)
            if (std::find(points.begin(), points.end(), c) == points.end()) points.push_back(c);
    }
}
}  // namespace

void VideoOutputController::BuildTargetSnapPoints(VideoOutput& output, ContentArea& dragged)
{
    SnapGuideXShown = SnapGuideYShown = false;
    SnapTarget = &output;
    SnapSource = nullptr;
    std::vector<ContentArea*> others;
    for (OutputContentArea* a : output.Blocks)
        if (a != &dragged) others.push_back(a);
    FillSnapPoints(SnapPoints, others);
}

void VideoOutputController::BuildSourceSnapPoints(ContentSource& source, ContentArea& dragged)
{
    SnapGuideXShown = SnapGuideYShown = false;
    SnapSource = &source;
    SnapTarget = nullptr;
    std::vector<ContentArea*> others;
    for (InputContentArea* a : source.Areas)
        if (a != &dragged) others.push_back(a);
    FillSnapPoints(SnapPoints, others);
}

namespace
{
std::vector<ContentArea*> SnapOwnerAreas(ContentSource* source, VideoOutput* target)
{
    std::vector<ContentArea*> areas;
    if (source)
        for (InputContentArea* a : source->Areas) areas.push_back(a);
    else if (target)
        for (OutputContentArea* a : target->Blocks) areas.push_back(a);
    return areas;
}
}  // namespace

void VideoOutputController::ApplyHandleDrag(glm::vec2 delta, ContentArea& dragged)
{
    std::vector<std::pair<ContentArea*, glm::ivec2>> followers;
    for (ContentArea* a : SnapOwnerAreas(SnapSource, SnapTarget))
        if (a != &dragged && a->SelectMode != 0) followers.push_back({a, a->UlDock.Value() - dragged.UlDock.Value()});

    glm::vec2 moved(0.0f);
    AreaSnapResult snap;
    if (dragged.SelectMode == 1)
    {
        snap = dragged.MoveWithSnap(delta, SnapPoints, moved);
        for (auto& [a, offset] : followers)
        {
            a->UlDock.current = dragged.UlDock.Value() + offset;
            a->RefreshCorners();
        }
    }
    else if (dragged.SelectMode >= AreaHandle_TopLeft && dragged.SelectMode <= AreaHandle_Left)
        snap = dragged.ResizeByHandle(delta, dragged.SelectMode, SnapPoints, moved);
    SnapGuideXShown = snap.SnappedX;
    SnapGuideYShown = snap.SnappedY;
    if (snap.SnappedX) SnapGuideX = snap.GuideX;
    if (snap.SnappedY) SnapGuideY = snap.GuideY;
}

namespace
{
// Gesture tokens of area moves between outputs; the top bit keeps them apart from the held
// steppers' press counts.
uint64_t CrossTargetGestureToken(uint64_t press) { return press == 0 ? 0 : (uint64_t(1) << 63) | press; }

// The next undo step joins the one this gesture made before, when that is still the newest.
void JoinCrossTargetGesture(uint64_t press)
{
    if (UndoController* undo = GetUndoController(); undo && !undo->InTransaction())
        undo->JoinNextStepToGesture(CrossTargetGestureToken(press));
}
}  // namespace

void VideoOutputController::CommitHandleDrag()
{
    {
        // A drag of output areas may end over another output, which then takes them in the
        // same frame: one undo step puts them back where they were before the press.
        if (SnapTarget && HeldGrab.area) JoinCrossTargetGesture(HeldGesture);
        ScopedUndoStep step("");
        for (ContentArea* a : SnapOwnerAreas(SnapSource, SnapTarget))
        {
            if (a->SelectMode == 0) continue;
            a->UlDock.Commit(0);
            a->Resolution.Commit(0);
            a->UpdateRelativeRect();
        }
    }
    SnapPoints.clear();
    SnapSource = nullptr;
    SnapTarget = nullptr;
    SnapGuideXShown = SnapGuideYShown = false;
}

void VideoOutputController::LetGoOfRemovedHeldAreas()
{
    auto held = [&](const OutputContentArea* area) {
        for (const VideoOutput* o : Outputs)
            if (std::find(o->Blocks.begin(), o->Blocks.end(), area) != o->Blocks.end()) return true;
        return false;
    };
    if (HeldGrab.area && !held(HeldGrab.area))
    {
        HeldGrab = HeldArea{};
        HeldMembers.clear();
        return;
    }
    HeldMembers.erase(std::remove_if(HeldMembers.begin(), HeldMembers.end(),
                                     [&](const HeldArea& member) { return !member.area || !held(member.area); }),
                      HeldMembers.end());
}

void VideoOutputController::BeginCrossTargetDrag(OutputContentArea& area)
{
    ++HeldGesture;
    HeldGrab = HeldArea{&area, glm::vec2(area.UlDock.Value())};
    HeldMembers.clear();
    for (VideoOutput* output : Outputs)
        for (OutputContentArea* a : output->Blocks)
            if (a != &area && a->SelectMode == 1) HeldMembers.push_back(HeldArea{a, glm::vec2(a->UlDock.Value())});
}

// ---- keyboard and deletion ------------------------------------------------------------------

void VideoOutputController::NudgeSelectedAreas(glm::vec2 offset, bool inputSide)
{
    auto nudge = [&](ContentArea& a) {
        if (a.SelectMode != 1) return;
        a.MoveBy(offset);
        a.CornerCacheStale = true;
    };
    if (inputSide)
        for (ContentSource* s : ContentSources)
            for (InputContentArea* a : s->Areas) nudge(*a);
    else
        for (VideoOutput* o : Outputs)
            for (OutputContentArea* a : o->Blocks) nudge(*a);
}

void VideoOutputController::CommitNudgedAreas(bool inputSide)
{
    auto commit = [](ContentArea& a) {
        // Also an area that a click took out of the selection while the key was still held:
        // what the run moved it by is its step too, or the move would be in no undo step and
        // the area's next record would start from where it was before the run.
        if (a.SelectMode != 1 && a.UlDock.Value() == a.UlDock.committed) return;
        a.UlDock.Commit(0);
        a.UpdateRelativeRect();
    };
    if (inputSide)
        for (ContentSource* s : ContentSources)
            for (InputContentArea* a : s->Areas) commit(*a);
    else
        for (VideoOutput* o : Outputs)
            for (OutputContentArea* a : o->Blocks) commit(*a);
}

bool VideoOutputController::MarkSelectedAreasForDeletion(bool inputs, bool outputs)
{
    bool any = false;
    if (inputs)
        for (ContentSource* s : ContentSources)
            for (InputContentArea* a : s->Areas)
                if (a->SelectMode != 0) any = a->MarkedForDeletion = true;
    if (outputs)
        for (VideoOutput* o : Outputs)
            for (OutputContentArea* a : o->Blocks)
                if (a->SelectMode != 0) any = a->MarkedForDeletion = true;
    return any;
}

void VideoOutputController::DeleteSelectedAreas(bool inputs, bool outputs)
{
    if (MarkSelectedAreasForDeletion(inputs, outputs)) DeleteRequested = true;
    ClearSelections(kEverySelection);
}

// ---- rubber band and navigation -------------------------------------------------------------

void VideoOutputController::HandleRubberBand(ImDrawList* drawList, int32_t side)
{
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsMouseReleased(ImGuiMouseButton_Left)) BandSide = -1;
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return;
    const glm::vec2 mouse = G(ImGui::GetIO().MousePos);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered() && BandSide < 0)
    {
        BandSide = side;
        BandStart = BandCurrent = mouse;
    }
    if (BandSide != side) return;
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Left)) BandCurrent = mouse;
    const bool longEnough = glm::length(BandCurrent - BandStart) > kBandMinLength;
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left))
    {
        if (longEnough) SelectAreasInRect(BandStart, BandCurrent, side);
        BandSide = -1;
        return;
    }
    if (longEnough && drawList)
    {
        const glm::vec2 lo = glm::min(BandStart, BandCurrent), hi = glm::max(BandStart, BandCurrent);
        drawList->AddRectFilled(V(lo), V(hi), PaletteColorU32(3, 0.25f));
        drawList->AddRect(V(lo), V(hi), PaletteColorU32(3), 0.0f, 0, 1.0f);
    }
}

void VideoOutputController::HandlePaneNavigation(glm::vec2 paneOrigin, glm::vec2 paneSize, float& zoom, glm::vec2& pan)
{
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) return;
    ImGuiIO& io = ImGui::GetIO();
    if (io.MouseWheel != 0.0f)
    {
        // A level per whole notch: a touch pad's parts of a notch add up in the pane's child
        // window until they make one, and a frame's several notches take as many levels.
        float& rest = *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID("paneZoomWheelRest"), 0.0f);
        const int delta = TakeWheelNotches(io.MouseWheel, rest);
        int level = static_cast<int>(zoom);
        glm::vec2 pointer = G(io.MousePos);
        if (delta != 0 && ZoomCanvasAtPoint(delta, level, pan, paneSize, paneOrigin, pointer, IsAltDown))
            zoom = static_cast<float>(level);
    }
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle)) pan -= G(io.MouseDelta);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered() && !IsControlDown && !IsShiftDown)
        ClearSelection();
}

// ---- the OBJECTS pane's areas ---------------------------------------------------------------

void VideoOutputController::DrawContentSource(glm::vec2 origin, ImDrawList* dl, ContentSource& source)
{
    ViewportActor* o = source.Object;
    if (!o) return;
    const float lh = ImGui::GetTextLineHeightWithSpacing();
    const glm::vec2 R(ContentObjectResolution(o));
    const float s = ContentZoom / 24.0f;
    const glm::vec2 D = R * s;
    if (NodeTextureRef tex = o->GetContentTexture(); tex && tex->GetId() != 0)
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex->GetId())), V(origin), V(origin + D),
                     ImVec2(0, 1), ImVec2(1, 0));
    else dl->AddRectFilled(V(origin), V(origin + D), PaletteColorU32(0));

    const bool disabled = OutputMapObjectDisabled(o);
    if (ShowLabels)
    {
        std::string label;
        AppendActorSourceLabel(o, label);
        const ImVec2 T = ImGui::CalcTextSize(label.c_str());
        const float band = static_cast<float>(Padding) * lh * s;
        // Drawn 8 px above the picture, so only where the band under the row's header holds it.
        if (band + D.x > T.x && band >= T.y + LabelGap())
            dl->AddText(ImVec2(origin.x, origin.y - T.y - LabelGap()), PaletteColorU32(MapsSourceLabelPalette(o->ContentState, disabled)),
                        label.c_str());
    }
    auto upkeep = [&](ContentArea& a) {
        a.OwnerResolution = R;
        a.ViewScale = D;
        a.HoverCode = 0;
        if (a.CornerCacheStale) a.RefreshCorners();
        if (a.RelRectStale) a.UpdateRelativeRect();
    };
    if (source.DefaultArea) upkeep(*source.DefaultArea);
    for (InputContentArea* a : source.Areas) upkeep(*a);

    HandleContentSourceAreas(origin, source);

    // A source that this machine does not render shows so in its middle, where there is room.
    if (D.x > 2.0f * ButtonSide() && D.y > 2.0f * ButtonSide() &&
        IsExcludedByWorkOn(WorkOnSelection{o->WorkOn.Items(), o->AutoWorkMode.Value(), o->ShownOnMachines},
                           o->HasCapability(CapabilityFlags_RunOnMachines)))
        DrawAtlasIcon(IconAtlasTexture, V(origin + (D - glm::vec2(ButtonSide())) * 0.5f), ImVec2(ButtonSide(), ButtonSide()), ImVec2(0.0f, 0.0f),
                      45, PaletteColorU32(28));

    const glm::vec3 c = o->Color.Value();
    const ImU32 colour = ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, 1.0f));
    const bool thick = source.DefaultArea && (source.DefaultArea->SelectMode != 0 || source.DefaultArea->HighlightFromOutput);
    dl->AddRect(V(origin), V(origin + D), colour, 0.0f, 0, thick ? 2.0f : 1.0f);
    if (SnapSource == &source) DrawSnapGuides(origin, dl, R * s);
    DrawDefaultAreaDecorations(origin, dl, source);
    if (!disabled)
        for (InputContentArea* a : source.Areas) DrawInputAreaOutline(origin, dl, *a, colour);
}

void VideoOutputController::HandleContentSourceAreas(glm::vec2 origin, ContentSource& source)
{
    if (!OutputMapObjectDisabled(source.Object))
        for (InputContentArea* a : PriorityOrder(source.Areas))
        {
            HandleInputAreaHandles(origin, *a, source);
            if (a->HoverCode != 0) return;
        }
    HandleDefaultArea(origin, source);
}

namespace
{
// The vertex and edge handles of a selected area; true while one of them is hovered or held.
template <class OnActivated, class OnCommit, class OnDrag>
void RunResizeHandles(glm::vec2 origin, ContentArea& area, OnActivated&& activated, OnCommit&& commit, OnDrag&& drag)
{
    const float half = HandleHalf();
    for (int i = AreaHandle_TopLeft; i <= AreaHandle_BottomLeft; ++i)
    {
        const int k = i - AreaHandle_TopLeft;
        const glm::vec2 corner = OnScreen(origin, area, area.CornerCache[k]);
        const glm::vec2 edge = OnScreen(origin, area, (area.CornerCache[k] + area.CornerCache[(k + 1) % 4]) * 0.5f);
        const struct
        {
            int scope;
            const char* id;
            glm::vec2 at;
            int code;
        } handles[2] = {{i + 7, "vertexCornerButton", corner, i}, {i - 3, "cornerButton", edge, i + 4}};
        for (const auto& h : handles)
        {
            ImGui::PushID(h.scope);
            ImGui::SetCursorScreenPos(V(h.at - glm::vec2(half)));
            ImGui::InvisibleButton(h.id, ImVec2(2.0f * half, 2.0f * half));
            if (ImGui::IsItemHovered()) area.HoverCode = h.code;
            if (ImGui::IsItemActivated()) activated(h.code);
            if (ImGui::IsItemActive())
            {
                if (MovedThisFrame()) drag();
                area.HoverCode = h.code;
                ImGui::BeginTooltip();
                ImGui::TextDisabled("W: %d px\nH: %d px", area.Resolution.Value().x, area.Resolution.Value().y);
                ImGui::EndTooltip();
            }
            if (ImGui::IsItemDeactivated()) commit();
            ImGui::PopID();
        }
    }
}
}  // namespace

void VideoOutputController::HandleInputAreaHandles(glm::vec2 origin, InputContentArea& area, ContentSource& source)
{
    ImGui::PushID(&area);
    const glm::vec2 c2 = OnScreen(origin, area, area.CornerCache[2]);
    ImGui::SetCursorScreenPos(V(c2 - glm::vec2(ButtonSide())));
    ImGui::InvisibleButton("arrowButton", ImVec2(ButtonSide(), ButtonSide()));
    bool menu = false;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) menu = true;
    else if (ImGui::IsItemActivated()) SetDragPayload(&area, 1);
    if (ImGui::IsItemHovered()) area.HoverCode = 2;
    if (ImGui::IsItemActive())
    {
        area.HoverCode = 2;
        DragArrow();
    }

    if (area.SelectMode != 0)
        RunResizeHandles(
            origin, area,
            [&](int code) {
                if (!IsControlDown && area.SelectMode == 0) ClearSelection();
                for (InputContentArea* a : source.Areas)
                    if (a == &area || a->SelectMode != 0) a->SelectMode = code;
                BuildSourceSnapPoints(source, area);
            },
            [&] { CommitHandleDrag(); }, [&] { ApplyHandleDrag(G(ImGui::GetIO().MouseDelta), area); });

    if (area.HoverCode < 2 || area.HoverCode > 10)
    {
        const glm::vec2 size = glm::vec2(area.WholeSource ? ContentObjectResolution(area.Object) : area.Resolution.Value()) /
                               area.OwnerResolution * area.ViewScale;
        ImGui::SetCursorScreenPos(V(origin + glm::vec2(area.RelRect.x, area.RelRect.y) * area.ViewScale));
        ImGui::InvisibleButton("areaPoint", V(glm::max(size, glm::vec2(1.0f))));
        if (ImGui::IsItemActivated())
        {
            if (IsAltDown) SetDragPayload(&area, 1);
            else
            {
                if (!IsControlDown && area.SelectMode == 0) ClearSelection();
                area.SelectMode = 1;
                for (InputContentArea* a : source.Areas)
                    if (a->SelectMode != 0) a->SelectMode = 1;
                BuildSourceSnapPoints(source, area);
            }
        }
        if (ImGui::IsItemActive())
        {
            if (DragDropState().payload == &area) DragArrow();
            else if (MovedThisFrame() && area.SelectMode == 1) ApplyHandleDrag(G(ImGui::GetIO().MouseDelta), area);
            area.HoverCode = 1;
        }
        if (ImGui::IsItemHovered()) area.HoverCode = 1;
        if (ImGui::IsItemDeactivated() && SnapSource == &source) CommitHandleDrag();
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
        {
            area.SelectMode = 1;
            menu = true;
        }
    }
    if (menu && NoPopupOpen())
    {
        MenuInputAreas.clear();
        for (ContentSource* s : ContentSources)
            if (ShownInOutputMap(s->Object)) CollectSelected(s->Areas, MenuInputAreas);
        if (!MenuInputAreas.empty()) OpenContentAreaMenu = true;
    }
    ImGui::PopID();
}

void VideoOutputController::HandleDefaultArea(glm::vec2 origin, ContentSource& source)
{
    InputContentArea* area = source.DefaultArea;
    if (!area) return;
    ImGui::PushID(area);
    const glm::vec2 D = area->ViewScale;
    bool menu = false;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + D.x - ButtonSide(), origin.y + D.y));
    ImGui::InvisibleButton("arrowButton", ImVec2(ButtonSide(), ButtonSide()));
    if (ImGui::IsItemHovered())
    {
        area->HoverCode = 2;
        ImGui::SetTooltip("Drag");
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) menu = true;
    else if (ImGui::IsItemActivated()) SetDragPayload(area, 1);
    if (ImGui::IsItemActive())
    {
        area->HoverCode = 2;
        DragArrow();
    }

    if (area->HoverCode < 2 || area->HoverCode > 10)
    {
        auto select = [&] {
            if (!IsControlDown && area->SelectMode != 1) ClearSelection();
            area->SelectMode = 1;
        };
        ImGui::SetCursorScreenPos(V(origin));
        if (ImGui::InvisibleButton("defaultAreaPoint", V(glm::max(D, glm::vec2(1.0f)))) && CutArea != area &&
            !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left))
        {
            // A plain click selects the object itself.
            ClearSelections(kEverySelection);
            GetObjectsWindow().SelectActor(source.Object, false, false);
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
        {
            area->HoverCode = 1;
            VDragDropItem* payload = DragDropState().payload;
            if (ImGui::IsMouseReleased(ImGuiMouseButton_Left) && payload && payload->DragKind == kOutputTargetDragKind)
            {
                auto* target = static_cast<ContentSourceCollection*>(payload);
                if (std::find(Outputs.begin(), Outputs.end(), target->Output) != Outputs.end())
                {
                    ScopedUndoStep step("");
                    InputContentArea* input = source.AddAreaAt(glm::ivec2(0), target->GetResolution());
                    target->AddArea(target->CreateOutputArea(input, glm::vec2(0.0f), true));
                    target->RelabelAreas();
                }
                ClearDragPayload();
            }
        }
        if (ImGui::IsItemActivated())
        {
            if (IsAltDown)
            {
                SetDragPayload(area, 1);
                select();
            }
            else if (IsShiftDown)
            {
                CutArea = area;
                CutStart = CutCurrent = G(ImGui::GetIO().MousePos);
            }
            else select();
        }
        if (ImGui::IsItemActive())
        {
            if (DragDropState().payload == area) DragArrow();
            else
            {
                if (CutArea == area) CutCurrent = G(ImGui::GetIO().MousePos);
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) source.Object->OpenEditor();
            }
            area->HoverCode = 1;
        }
        if (ImGui::IsItemDeactivated() && CutArea == area)
        {
            const glm::vec2 O = origin, Vs = area->ViewScale, R = area->OwnerResolution;
            const float x0 = (std::min(CutStart.x, CutCurrent.x) - O.x) / Vs.x, x1 = (std::max(CutStart.x, CutCurrent.x) - O.x) / Vs.x;
            const float y0 = (std::min(CutStart.y, CutCurrent.y) - O.y) / Vs.y, y1 = (std::max(CutStart.y, CutCurrent.y) - O.y) / Vs.y;
            if (static_cast<int>((x1 - x0) * R.x) > 0 && static_cast<int>((y1 - y0) * R.y) > 0)
            {
                ScopedUndoStep step("");
                source.AddAreaRel({x0, y0}, {x1, y1});
            }
            CutArea = nullptr;
        }
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) menu = true;
    }
    if (menu && NoPopupOpen())
    {
        MenuInputAreas = {area};
        OpenContentAreaMenu = true;
    }
    ImGui::PopID();
}

void VideoOutputController::DrawInputAreaOutline(glm::vec2 origin, ImDrawList* dl, InputContentArea& area, unsigned colour)
{
    const bool highlighted = area.HoverCode == 1 || area.HoverCode == 2 || area.SelectMode == 1 || area.SelectMode == 2 ||
                             area.HighlightFromOutput;
    const ImU32 h = PaletteColorU32(area.SelectMode == 1 ? 2 : 28);
    ImVec2 q[4];
    for (int i = 0; i < 4; ++i) q[i] = V(OnScreen(origin, area, area.CornerCache[i]));
    dl->AddQuad(q[0], q[1], q[2], q[3], highlighted ? h : colour, highlighted ? 3.0f : 1.0f);
    if (area.HoverCode == 1 || area.HoverCode == 2 || area.SelectMode == 1 || area.SelectMode == 2)
        DrawAreaArrowIcon(dl, ImVec2(q[2].x - ButtonSide(), q[2].y - ButtonSide()), q[2], PaletteColorU32(area.HoverCode == 2 ? 3 : 28));
    if (area.HoverCode == 2) dl->AddRect(ImVec2(q[2].x - ButtonSide(), q[2].y - ButtonSide()), q[2], PaletteColorU32(3));
    if (IndicateTopLeft)
    {
        dl->PushClipRect(q[0], q[2], true);
        dl->AddCircleFilled(q[0], 6.0f, highlighted ? h : colour);
        dl->PopClipRect();
    }
    if (area.SelectMode == 0) return;
    for (int i = 0; i < 4; ++i)
    {
        const ImVec2 e((q[i].x + q[(i + 1) % 4].x) * 0.5f, (q[i].y + q[(i + 1) % 4].y) * 0.5f);
        const bool vActive = area.SelectMode == 3 + i, eActive = area.SelectMode == 7 + i;
        if (vActive) dl->AddCircleFilled(q[i], HandleHalf(), PaletteColorU32(3));
        else dl->AddCircle(q[i], HandleHalf(), area.HoverCode == 3 + i ? h : colour, 0, area.HoverCode == 3 + i ? 2.0f : 1.0f);
        const ImVec2 lo(e.x - HandleHalf(), e.y - HandleHalf()), hi(e.x + HandleHalf(), e.y + HandleHalf());
        if (eActive) dl->AddRectFilled(lo, hi, PaletteColorU32(3));
        else dl->AddRect(lo, hi, area.HoverCode == 7 + i ? h : colour, 0.0f, 0, area.HoverCode == 7 + i ? 2.0f : 1.0f);
    }
}

void VideoOutputController::DrawDefaultAreaDecorations(glm::vec2 origin, ImDrawList* dl, ContentSource& source)
{
    InputContentArea* area = source.DefaultArea;
    if (!area) return;
    if (CutArea == area) dl->AddRect(V(glm::min(CutStart, CutCurrent)), V(glm::max(CutStart, CutCurrent)), PaletteColorU32(3), 0.0f, 0, 2.0f);
    const ImVec2 lo(origin.x + area->ViewScale.x - ButtonSide(), origin.y + area->ViewScale.y);
    const ImVec2 hi(lo.x + ButtonSide(), lo.y + ButtonSide());
    const ImU32 tint = PaletteColorU32(area->HoverCode == 2 ? 3 : 28);
    DrawAreaArrowIcon(dl, lo, hi, tint);
    if (area->HoverCode == 2) dl->AddRect(lo, hi, PaletteColorU32(3));
}

void VideoOutputController::DrawSnapGuides(glm::vec2 origin, ImDrawList* dl, glm::vec2 S)
{
    for (const glm::vec2& p : SnapPoints)
    {
        dl->AddLine(ImVec2(origin.x + S.x * p.x, origin.y), ImVec2(origin.x + S.x * p.x, origin.y + S.y), PaletteColorU32(26));
        dl->AddLine(ImVec2(origin.x, origin.y + S.y * p.y), ImVec2(origin.x + S.x, origin.y + S.y * p.y), PaletteColorU32(26));
    }
    if (SnapGuideXShown)
        dl->AddLine(ImVec2(origin.x + S.x * SnapGuideX, origin.y), ImVec2(origin.x + S.x * SnapGuideX, origin.y + S.y),
                    PaletteColorU32(3), 2.0f);
    if (SnapGuideYShown)
        dl->AddLine(ImVec2(origin.x, origin.y + S.y * SnapGuideY), ImVec2(origin.x + S.x, origin.y + S.y * SnapGuideY),
                    PaletteColorU32(3), 2.0f);
}

// ---- the OUTPUTS pane's areas ---------------------------------------------------------------

OutputContentArea* VideoOutputController::DropInputArea(InputContentArea& input, VideoOutput& output, glm::vec2 r)
{
    ScopedUndoStep step("");
    OutputContentArea* area = output.CreateOutputArea(&input, r, true);
    output.AddArea(area);
    output.RelabelAreas();
    return area;
}

void VideoOutputController::HandleOutputTarget(glm::vec2 origin, VideoOutput& output)
{
    ContentArea* own = output.RootBlock;
    const glm::vec2 D = own ? own->ViewScale : glm::vec2(output.Resolution.Value()) * (OutputsZoom / 24.0f);
    ImGui::PushID(&output);
    auto arrow = [&](const char* popup, bool withTooltip) {
        ImGui::SetCursorScreenPos(ImVec2(origin.x + D.x, origin.y));
        ImGui::InvisibleButton("voPoint", ImVec2(ButtonSide(), ButtonSide()));
        if (ImGui::IsItemHovered())
        {
            if (own) own->HoverCode = 1;
            if (withTooltip) ImGui::SetTooltip("Click or Drag");
        }
        if (ImGui::IsItemActivated()) SetDragPayload(static_cast<ContentSourceCollection*>(&output), 1);
        if (ImGui::IsItemActive()) DragArrow();
        if (ImGui::IsItemDeactivated() && own && own->HoverCode == 1)
        {
            // A click without a drag: the output's inspector.
            if (!ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left)) ImGui::OpenPopup(popup);
            if (DragDropState().payload == static_cast<ContentSourceCollection*>(&output) && !ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left))
                ClearDragPayload();
        }
    };
    arrow("HandleOutputAreaArrowButton_custom_context_menu", false);
    for (const char* popup : {"HandleOutputAreaArrowButton_custom_context_menu", "HandleOutputAreaArrowButton_custom_context_menu_full"})
    {
        PushUiSpacing(8.0f);
        if (ImGui::BeginPopup(popup, ImGuiWindowFlags_NoMove))
        {
            output.DrawInspector();
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        PopUiSpacing();
    }

    bool areaHovered = false;
    for (OutputContentArea* a : PriorityOrder(output.Blocks))
    {
        HandleOutputAreaHandles(origin, *a, output);
        if (a->HoverCode != 0)
        {
            areaHovered = true;
            break;
        }
    }

    // Drops on the output.
    const glm::vec2 mouse = G(ImGui::GetIO().MousePos);
    const bool inside = mouse.x >= origin.x && mouse.y >= origin.y && mouse.x < origin.x + D.x && mouse.y < origin.y + D.y;
    if (inside && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
        ImGui::IsMouseReleased(ImGuiMouseButton_Left))
    {
        // A Ctrl+Z earlier in this frame may have taken a held area away.
        LetGoOfRemovedHeldAreas();
        VDragDropItem* payload = DragDropState().payload;
        if (payload && payload->DragKind == kInputAreaDragKind)
        {
            DropInputArea(*static_cast<InputContentArea*>(payload), output, (mouse - origin) / D);
            ClearDragPayload();
        }
        else if (HeldGrab.area)
        {
            if (HeldGrab.area->Owner != &output)
            {
                JoinCrossTargetGesture(HeldGesture);
                MoveHeldAreas(ClipboardScope(), HeldGrab, HeldMembers, (mouse - origin) / D, output);
                SnapPoints.clear();
                SnapSource = nullptr;
                SnapTarget = nullptr;
                SnapGuideXShown = SnapGuideYShown = false;
            }
            HeldGrab = HeldArea{};
            HeldMembers.clear();
        }
    }
    if (!areaHovered) arrow("HandleOutputAreaArrowButton_custom_context_menu_full", true);
    ImGui::PopID();
}

void VideoOutputController::HandleOutputAreaHandles(glm::vec2 origin, OutputContentArea& area, VideoOutput& output)
{
    ImGui::PushID(&area);
    if (area.SelectMode != 0)
        RunResizeHandles(
            origin, area,
            [&](int code) {
                if (!IsControlDown && area.SelectMode == 0) ClearSelection();
                for (OutputContentArea* a : output.Blocks)
                    if (a == &area || a->SelectMode != 0) a->SelectMode = code;
                BuildTargetSnapPoints(output, area);
            },
            [&] { CommitHandleDrag(); }, [&] { ApplyHandleDrag(G(ImGui::GetIO().MouseDelta), area); });

    if (area.SelectMode == 1)
    {
        const glm::vec2 c0 = OnScreen(origin, area, area.CornerCache[0]);
        const float top = c0.y - 1.5f * ButtonSide();
        int slot = 0;
        auto button = [&](const char* id, int code, const char* title, const char* line) {
            ImGui::SetCursorScreenPos(ImVec2(c0.x + slot * 1.25f * ButtonSide(), top));
            ++slot;
            const bool clicked = ImGui::InvisibleButton(id, ImVec2(ButtonSide(), ButtonSide()));
            if (ImGui::IsItemHovered())
            {
                area.HoverCode = code;
                DelayedTooltip(title, line, false);
            }
            return clicked;
        };
        int32_t pressed = 0;
        if (button("rotateCW", AreaToolbar_RotateClockwise, "Rotate clockwise", nullptr)) pressed = AreaToolbar_RotateClockwise;
        if (button("rotateCCW", AreaToolbar_RotateCounterClockwise, "Rotate counter clockwise", nullptr))
            pressed = AreaToolbar_RotateCounterClockwise;
        if (button("rotateFH", AreaToolbar_FlipHorizontal, "Flip", "Horizontal")) pressed = AreaToolbar_FlipHorizontal;
        if (button("rotateFV", AreaToolbar_FlipVertical, "Flip", "Vertical")) pressed = AreaToolbar_FlipVertical;
        if (area.HasLayout() &&
            button("Editor", AreaToolbar_Layout, "Layout", area.UseLayout.Value() ? "Disable layout" : "Enable layout"))
            pressed = AreaToolbar_Layout;
        if (button("resetEVE", AreaToolbar_Reset, "Reset", "Reset to defaults")) pressed = AreaToolbar_Reset;
        if (pressed) ApplyAreaToolbarButton(area, pressed);
    }

    if (area.HoverCode < 2 || area.HoverCode > 10)
    {
        const glm::vec2 size = glm::vec2(area.Resolution.Value()) / area.OwnerResolution * area.ViewScale;
        ImGui::SetCursorScreenPos(V(origin + glm::vec2(area.RelRect.x, area.RelRect.y) * area.ViewScale));
        ImGui::InvisibleButton("areaPoint", V(glm::max(size, glm::vec2(1.0f))));
        auto highlightInput = [&] {
            if (area.InputArea) area.InputArea->HighlightFromOutput = 1;
        };
        if (ImGui::IsItemActivated())
        {
            if (!IsControlDown && area.SelectMode == 0) ClearSelection();
            area.SelectMode = 1;
            for (OutputContentArea* a : output.Blocks)
                if (a->SelectMode != 0) a->SelectMode = 1;
            BuildTargetSnapPoints(output, area);
            BeginCrossTargetDrag(area);
        }
        if (ImGui::IsItemActive())
        {
            if (MovedThisFrame()) ApplyHandleDrag(G(ImGui::GetIO().MouseDelta), area);
            area.HoverCode = 1;
            highlightInput();
        }
        if (ImGui::IsItemHovered())
        {
            area.HoverCode = 1;
            highlightInput();
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && area.HasLayout()) area.OpenLayout();
        }
        if (ImGui::IsItemDeactivated() && SnapTarget == &output) CommitHandleDrag();
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
        {
            area.SelectMode = 1;
            if (NoPopupOpen())
            {
                MenuOutputAreas.clear();
                for (VideoOutput* o : Outputs) CollectSelected(o->Blocks, MenuOutputAreas);
                if (!MenuOutputAreas.empty()) OpenOutputAreaMenu = true;
            }
        }
    }
    ImGui::PopID();
}
